#ifndef UI_WIDGETS_CSIMPLESLIDER_H
#define UI_WIDGETS_CSIMPLESLIDER_H

// The slider (a value between a minimum and a maximum, optionally in steps,
// shown by a thumb the player drags) and the status bar (a bar filled from
// its left edge in proportion to its value).

#include <cstdint>

#include "ui/CSimpleFrame.h"

class CSimpleTexture;

class CSimpleSlider : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleSlider(CSimpleFrame* parent);
    ~CSimpleSlider() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerHide() override;
    void OnLayerUpdate(float elapsedSec) override;
    int OnLayerTrackUpdate(const CMouseEvent& event) override;
    void OnFrameSizeChanged(const CRect& rect) override;
    int OnLayerMouseDown(const CMouseEvent& event) override;
    int OnLayerMouseUp(const CMouseEvent& event) override;

    // A minimum above the maximum, a negative step or a value that is no
    // number is refused (false) and changes nothing.
    bool SetMinMaxValues(float min, float max);
    bool SetValueStep(float step);
    bool SetValue(float value);
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    float GetValue() const { return m_value; }
    float GetValueStep() const { return m_step; }
    CSimpleTexture* GetThumb() const { return m_thumb; }
    ORIENTATION GetOrientation() const { return m_orientation; }
    void PlaceThumb();

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    int32_t m_placeThumb = 0;
    int32_t m_rangeSet = 0;
    int32_t m_valueSet = 0;
    int32_t m_dragging = 0;
    float m_min = 0.0f;
    float m_range = 0.0f;  // max - min, which a range over half of a float's overflows
    float m_max = 0.0f;
    float m_value = 0.0f;
    float m_step = 0.0f;
    CSimpleTexture* m_thumb = nullptr;
    ORIENTATION m_orientation = ORIENTATION_VERTICAL;
    int32_t m_onValueChanged = FRAMESCRIPT_NOHANDLER;
};

class CSimpleStatusBar : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleStatusBar(CSimpleFrame* parent);
    ~CSimpleStatusBar() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerUpdate(float elapsedSec) override;
    // A value before the range, or a range with its minimum above its
    // maximum, is refused (false).
    virtual bool SetValue(float value);
    virtual void SetStatusBarColor(const NVeltrax::CImVector& color);
    virtual float GetAnimValue() const;

    bool SetMinMaxValues(float min, float max);
    int SetBarTexture(const char* file, uint32_t drawlayer);
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    float GetValue() const { return m_value; }
    CSimpleTexture* GetBarTexture() const { return m_bar; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    int32_t m_updateFill = 0;
    int32_t m_rangeSet = 0;
    int32_t m_valueSet = 0;
    float m_min = 0.0f;
    float m_max = 0.0f;
    float m_value = 0.0f;
    CSimpleTexture* m_bar = nullptr;
    int32_t m_onValueChanged = FRAMESCRIPT_NOHANDLER;
};

CSimpleFrame* Create_SimpleSlider(CSimpleFrame* parent);
CSimpleFrame* Create_SimpleStatusBar(CSimpleFrame* parent);

#endif
