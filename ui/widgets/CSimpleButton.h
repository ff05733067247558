#ifndef UI_WIDGETS_CSIMPLEBUTTON_H
#define UI_WIDGETS_CSIMPLEBUTTON_H

// The button: a frame the player clicks. Three states (disabled, normal,
// pushed), one texture per state of which only the current one shows, a
// normal, a disabled and a highlight text, a text offset while pushed, and a
// mask of the mouse buttons that click it on press or on release. The check
// button adds a checked value that every click flips and a check mark.

#include <cstdint>

#include "ui/CSimpleFrame.h"

class CSimpleTexture;
class CSimpleFontString;

enum CSimpleButtonState : uint32_t {
    BUTTONSTATE_DISABLED = 0,
    BUTTONSTATE_NORMAL = 1,
    BUTTONSTATE_PUSHED = 2,
    NUM_BUTTONSTATES = 3,
};

class CSimpleButton : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleButton(CSimpleFrame* parent);
    ~CSimpleButton() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerHide() override;
    void OnLayerCursorEnter() override;
    void OnLayerCursorExit(int reason) override;
    int OnLayerMouseDown(const CMouseEvent& event) override;
    int OnLayerMouseUp(const CMouseEvent& event) override;
    void OnDragStart(const CMouseEvent& event) override;
    void LockHighlight(int lock) override;
    virtual void Enable(int enable);
    virtual void OnClick(uint32_t button, int fromScript);
    virtual void SetButtonState(CSimpleButtonState state, int lock);

    CSimpleButtonState GetButtonState() const { return m_state; }
    bool IsEnabled() const { return m_state != BUTTONSTATE_DISABLED; }
    void SetClickAction(uint32_t mask) { m_clickMask = mask; }
    uint32_t GetClickAction() const { return m_clickMask; }
    static int HandlingPress() { return s_handlingPress; }
    void SetTextString(const char* text);
    void SetDisabledTextString(const char* text);
    void SetHighlightTextString(const char* text);
    void SetTextColor(const NVeltrax::CImVector& color);
    void SetDisabledTextColor(const NVeltrax::CImVector& color);
    void SetHighlightTextColor(const NVeltrax::CImVector& color);
    int SetStateTexture(CSimpleButtonState state, const char* file);
    void SetStateTexture(CSimpleButtonState state, CSimpleTexture* texture);
    CSimpleTexture* GetStateTexture(CSimpleButtonState state) const { return m_textures[state]; }
    CSimpleTexture* GetCurrentTexture() const { return m_currentTexture; }
    CSimpleFontString* GetNormalText() const { return m_normalText; }
    CSimpleFontString* GetDisabledText() const { return m_disabledText; }
    CSimpleFontString* GetHighlightText() const { return m_highlightText; }
    const C2Vector& GetPushedTextOffset() const { return m_pushedOffset; }
    void UpdateTextState(CSimpleButtonState state);

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

protected:
    void ReplaceText(CSimpleFontString*& slot, CSimpleFontString* text, uint32_t layer);

    CSimpleButtonState m_state = BUTTONSTATE_DISABLED;
    int32_t m_stateLocked = 0;
    uint32_t m_clickMask = 0x100;
    CSimpleFontString* m_disabledText = nullptr;
    CSimpleFontString* m_normalText = nullptr;
    CSimpleFontString* m_highlightText = nullptr;
    C2Vector m_pushedOffset = C2Vector(0.001f, -0.001f);
    CSimpleTexture* m_textures[NUM_BUTTONSTATES] = {};
    CSimpleTexture* m_currentTexture = nullptr;
    int32_t m_onClick = FRAMESCRIPT_NOHANDLER;

    static int s_handlingPress;
};

class CSimpleCheckbox : public CSimpleButton {
public:
    //                  interface
    explicit CSimpleCheckbox(CSimpleFrame* parent);
    ~CSimpleCheckbox() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void Enable(int enable) override;
    void OnClick(uint32_t button, int fromScript) override;

    void SetChecked(int checked, int force);
    int GetChecked() const { return m_checked; }
    int SetCheckedTexture(const char* file);
    int SetDisabledCheckedTexture(const char* file);
    CSimpleTexture* GetCheckedTexture() const { return m_checkedTexture; }
    CSimpleTexture* GetDisabledCheckedTexture() const { return m_disabledCheckedTexture; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    void UpdateCheckMark();
    int SetCheckTexture(CSimpleTexture*& slot, const char* file);

    int32_t m_checked = 0;
    CSimpleTexture* m_checkedTexture = nullptr;
    CSimpleTexture* m_disabledCheckedTexture = nullptr;
};

CSimpleFrame* Create_SimpleButton(CSimpleFrame* parent);
CSimpleFrame* Create_SimpleCheckButton(CSimpleFrame* parent);

// Colour of a script call: red, green and blue from argument `first` on
// (missing ones count as 0, values outside 0 to 1 are limited to it), alpha
// after them (1 when not a number).
NVeltrax::CImVector WidgetScriptColor(lua_State* L, int first);

// Images and fonts need a graphics device: a headless run (no device) makes
// the widgets' regions without images and reads no region elements.
bool WidgetCanDraw();
CSimpleRegion* WidgetLoadTexture(const XMLNode* node, CSimpleFrame* frame, CStatus* status);
CSimpleRegion* WidgetLoadString(const XMLNode* node, CSimpleFrame* frame, CStatus* status);
void WidgetSetTextureFile(CSimpleTexture* texture, const char* file);

#endif
