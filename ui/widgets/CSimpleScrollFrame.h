#ifndef UI_WIDGETS_CSIMPLESCROLLFRAME_H
#define UI_WIDGETS_CSIMPLESCROLLFRAME_H

// The scroll frame: shows one child frame, the scroll child, through its own
// rectangle. The child hangs at the scroll position from the frame's
// top-left corner; the frame measures how far the child's content reaches
// beyond its own size (the scroll ranges), tells scripts when they change,
// and draws the child clipped to its rectangle through a viewport.

#include <cstdint>

#include "ui/CSimpleFrame.h"

class CSimpleScrollFrame : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleScrollFrame(CSimpleFrame* parent);
    ~CSimpleScrollFrame() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerUpdate(float elapsedSec) override;
    void OnFrameRender(CRenderBatch* batch, uint32_t layer) override;
    using CSimpleFrame::OnFrameRender;
    void OnFrameSizeChanged(float width, float height) override;
    using CSimpleFrame::OnFrameSizeChanged;

    void SetScrollChild(CSimpleFrame* child);
    CSimpleFrame* GetScrollChild() const { return m_scrollChild; }
    void SetHorizontalScroll(float offset);
    void SetVerticalScroll(float offset);
    float GetHorizontalScroll() const { return m_hScroll; }
    float GetVerticalScroll() const { return m_vScroll; }
    float GetHorizontalScrollRange() const { return m_hRange; }
    float GetVerticalScrollRange() const { return m_vRange; }
    void UpdateScrollChildRect(float width, float height);
    void RequestUpdate() { m_updatePending = 1; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    static void RenderScrollChild(void* param);
    void AnchorChild();

    int32_t m_updatePending = 0;
    CSimpleFrame* m_scrollChild = nullptr;
    float m_hRange = 0.0f;
    float m_vRange = 0.0f;
    float m_hScroll = 0.0f;
    float m_vScroll = 0.0f;
    int32_t m_onHorizontalScroll = FRAMESCRIPT_NOHANDLER;
    int32_t m_onVerticalScroll = FRAMESCRIPT_NOHANDLER;
    int32_t m_onScrollRangeChanged = FRAMESCRIPT_NOHANDLER;
};

CSimpleFrame* Create_SimpleScrollFrame(CSimpleFrame* parent);

#endif
