#ifndef UI_WIDGETS_CSIMPLEMESSAGEFRAME_H
#define UI_WIDGETS_CSIMPLEMESSAGEFRAME_H

// The message frame: a short stack of text messages in fixed rows, newest
// in slot 0, each shown for a hold time and then faded out, or kept until
// newer messages push it out. Messages added before the frame has a
// rectangle wait in a queue and are placed at its next update.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/CSimpleFontString.h"
#include "ui/CSimpleFrame.h"

enum SimpleMessageFrameInsertMode : int32_t {
    MESSAGEFRAME_INSERT_TOP = 0,
    MESSAGEFRAME_INSERT_BOTTOM = 1,
};

class CSimpleMessageFrame : public CSimpleFrame {
public:
    // One row's message: its font string (single line flag set, no parent
    // frame until placed) and its timers.
    struct CSimpleMessageFrameLineNode {
        CSimpleMessageFrameLineNode();
        ~CSimpleMessageFrameLineNode();
        NVeltrax::CImVector color = NVeltrax::CImVector(0xFFFFFFFFu);
        CSimpleFontString* string = nullptr;
        float holdTime = 0.0f;
        float fadeTime = 0.0f;
        bool visible = false;
        bool keep = false;
    };
    struct CSimpleMessageFrameLine {
        float x = 0.0f;
        float y = 0.0f;
        std::unique_ptr<CSimpleMessageFrameLineNode> node = std::make_unique<CSimpleMessageFrameLineNode>();
    };
    struct MessageData {
        std::string text;
        NVeltrax::CImVector color;
        float holdTime;
        int32_t keep;
    };

    //                  interface
    explicit CSimpleMessageFrame(CSimpleFrame* parent);
    ~CSimpleMessageFrame() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void OnLayerUpdate(float elapsedSec) override;
    void OnFrameSizeChanged(const CRect& rect) override;
    using CSimpleFrame::OnFrameSizeChanged;
    virtual void AddMessage(const char* text, const NVeltrax::CImVector& color, float holdTime, int32_t keep);

    void SetInsertMode(SimpleMessageFrameInsertMode mode);
    SimpleMessageFrameInsertMode GetInsertMode() const { return m_insertMode; }
    void Clear();
    void ScrollMessages(int32_t first);
    void SetFadeDuration(float seconds) { m_fadeDuration = seconds; }
    float GetFadeDuration() const { return m_fadeDuration; }
    CSimpleFontStringAttributes& DefaultAttributes() { return m_attributes; }
    int32_t GetRows() const { return m_rows; }
    int32_t GetNumVisible() const { return m_numVisible; }
    const CSimpleMessageFrameLineNode& SlotNode(int32_t slot) const { return *m_lines[size_t(slot)].node; }
    size_t NumPending() const { return m_pending.size(); }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    void AddPendingMessage(const MessageData& message);
    void PlaceLine(int32_t slot, int32_t row);
    void HideNode(CSimpleMessageFrameLineNode& node);
    void ResizeAgain();

    int32_t m_rows = 0;
    int32_t m_numVisible = 0;
    CRect m_textRect;
    float m_insets[4] = {};  // bottom, left, top, right
    int32_t m_textLength = 0;
    CSimpleFontStringAttributes m_attributes;
    float m_fadeDuration = 3.0f;
    SimpleMessageFrameInsertMode m_insertMode = MESSAGEFRAME_INSERT_BOTTOM;
    std::vector<MessageData> m_pending;
    std::vector<CSimpleMessageFrameLine> m_lines;
};

CSimpleFrame* Create_SimpleMessageFrame(CSimpleFrame* parent);

// The settings of a FontString element, read through a font string of the
// frame made and destroyed again; false when none could be made.
bool WidgetReadFontString(const XMLNode* node, CSimpleFrame* frame, CSimpleFontStringAttributes& out, CStatus* status);
// A TextInsets element into bottom, left, top, right; false when it gives none.
bool WidgetReadTextInsets(const XMLNode* node, float insets[4], CStatus* status);

#endif
