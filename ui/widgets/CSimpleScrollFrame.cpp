// The scroll frame: the scroll child and its anchor, the range measurement
// over the child's tree, the clipped drawing and its XML reader; the script
// methods are in ScrollFrameMethods.cpp.

#include "ui/widgets/CSimpleScrollFrame.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include <lua.hpp>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "ui/CSimpleRegion.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/FrameXML.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleHyperlinkedFrame.h"

// Shows one child frame through the rectangle of another and tells scripts how far it can be
// scrolled. Scrolling moves the child's single anchor; the range is the amount by which the union
// of the child's tree exceeds the frame. A new child or a new frame size only marks the range as
// out of date, and the next OnLayerUpdate measures it. Drawing is queued with the HIGHLIGHT layer,
// where a callback narrows the viewport to the frame, draws the child and restores the device
// state.
FRAMESCRIPTMETHODTABLE CSimpleScrollFrame::s_scriptMethods;

namespace {

// About 0.00000024. Range changes smaller than this count as rounding and do not run
// OnScrollRangeChanged.
constexpr float kEpsilon = 1.0f / 4194304.0f;

// Grows extent to the union of both rectangles: 0.2..0.5 widened by 0.4..0.9 gives 0.2..0.9.
void Widen(CRect& extent, const CRect& rect) {
    extent.minx = std::fmin(extent.minx, rect.minx);
    extent.miny = std::fmin(extent.miny, rect.miny);
    extent.maxx = std::fmax(extent.maxx, rect.maxx);
    extent.maxy = std::fmax(extent.maxy, rect.maxy);
}

// The child's rectangle, its shown regions' and those of its shown child
// frames, walked with a list of its own (no recursion on the tree's depth).
void GetScrollChildRect(CSimpleFrame* child, CRect& extent) {
    // The order of the walk does not matter, as a union comes out the same either way. The scroll
    // child itself is measured even when hidden.
    std::vector<CSimpleFrame*> todo{child};
    while (!todo.empty()) {
        CSimpleFrame* frame = todo.back();
        todo.pop_back();
        CRect rect;
        // A frame without a rectangle adds nothing itself, but its regions and children are still
        // looked at.
        if (frame->GetRect(&rect)) {
            Widen(extent, rect);
        }
        for (CSimpleRegion* region : frame->Regions()) {
            if (region->IsShown() && region->GetRect(&rect)) {
                Widen(extent, rect);
            }
        }
        for (CSimpleFrame* grandchild : frame->Children()) {
            // A hidden frame is left out together with everything below it.
            if (grandchild->IsShown()) {
                todo.push_back(grandchild);
            }
        }
    }
}

}  // namespace

CSimpleFrame* Create_SimpleScrollFrame(CSimpleFrame* parent) { return new CSimpleScrollFrame(parent); }

CSimpleScrollFrame::CSimpleScrollFrame(CSimpleFrame* parent) : CSimpleFrame(parent) {}

CSimpleScrollFrame::~CSimpleScrollFrame() {
    int32_t* slots[] = {&m_onHorizontalScroll, &m_onVerticalScroll, &m_onScrollRangeChanged};
    WidgetReleaseHandlers(slots, 3);
}

int CSimpleScrollFrame::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleScrollFrame::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    // Only the first element inside a ScrollChild is created, with this frame as its parent. If
    // there are several ScrollChild elements, the last one that yields a frame becomes the child.
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        if (QStrCmpI(child->GetName(), "ScrollChild") != 0) {
            continue;
        }
        if (child->GetChild() == nullptr) {
            status->Add(STATUS_WARNING, "Scroll frame created without scroll child");
            continue;
        }
        if (CSimpleFrame* frame = FrameXML_CreateFrame(child->GetChild(), this, status)) {
            SetScrollChild(frame);
        }
    }
}

void CSimpleScrollFrame::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    static const char* const kNames[] = {"OnHorizontalScroll", "OnVerticalScroll", "OnScrollRangeChanged"};
    // Slots are paired with the names above by position, so the two lists must change together.
    int32_t* slots[] = {&m_onHorizontalScroll, &m_onVerticalScroll, &m_onScrollRangeChanged};
    WidgetCompileHandlers(this, node, kNames, slots, 3);
}

void CSimpleScrollFrame::SetScrollChild(CSimpleFrame* child) {
    if (m_scrollChild != nullptr && m_scrollChild != child) {
        // The former child is only released from scrolling, not destroyed. Setting the same child
        // again skips this step.
        m_scrollChild->SetBeingScrolled(0);
    }
    m_scrollChild = child;
    if (child != nullptr) {
        child->SetBeingScrolled(1);
        // The present offsets are kept, so a new child appears at the scroll position of the one
        // before.
        AnchorChild();
    }
    m_updatePending = 1;
}

void CSimpleScrollFrame::AnchorChild() {
    if (m_scrollChild == nullptr) {
        return;
    }
    // Earlier anchors are removed first, so the offset top left point is the only one that places
    // the child; any anchors it was given elsewhere are lost.
    m_scrollChild->ClearAllPoints(0);
    m_scrollChild->SetPoint(FRAMEPOINT_TOPLEFT, this, FRAMEPOINT_TOPLEFT, m_hScroll, m_vScroll, 1);
}

void CSimpleScrollFrame::SetHorizontalScroll(float offset) {
    // The offset is taken as given, without being limited to m_hRange.
    m_hScroll = offset;
    AnchorChild();
    // The handler runs after the child has moved and gets the offset in pixels. It runs even when
    // the offset is unchanged, but not while the frame is loading.
    if (m_onHorizontalScroll != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        FrameScript_Execute(m_onHorizontalScroll, this, "%f", double(DDCToPixels(offset)));
    }
}

void CSimpleScrollFrame::SetVerticalScroll(float offset) {
    // Follows the same steps as SetHorizontalScroll, for the other axis.
    m_vScroll = offset;
    AnchorChild();
    if (m_onVerticalScroll != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        FrameScript_Execute(m_onVerticalScroll, this, "%f", double(DDCToPixels(offset)));
    }
}

void CSimpleScrollFrame::UpdateScrollChildRect(float width, float height) {
    if (m_scrollChild == nullptr) {
        return;
    }
    float hBefore = m_hRange;
    float vBefore = m_vRange;
    // Starts inside out, with the minima at the largest float, so the first rectangle replaces
    // them. If nothing has a rectangle, the size comes out negative and the range becomes 0.
    CRect extent(FLT_MAX, FLT_MAX, 0.0f, 0.0f);
    GetScrollChildRect(m_scrollChild, extent);
    float scale = GetLayoutScale();
    // A child 0.8 wide in a frame 0.5 wide leaves 0.3, and at a layout scale of 0.5 the range is
    // 0.3 / 0.5 = 0.6. A child that fits gives 0.
    m_hRange = std::fmax(0.0f, (extent.maxx - extent.minx) - width) / scale;
    m_vRange = std::fmax(0.0f, (extent.maxy - extent.miny) - height) / scale;
    // Both ranges are already stored when the script runs, so it can read the new values. A change
    // of either one sends both.
    if ((std::fabs(m_hRange - hBefore) >= kEpsilon || std::fabs(m_vRange - vBefore) >= kEpsilon) &&
        m_onScrollRangeChanged != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        FrameScript_Execute(m_onScrollRangeChanged, this, "%f%f", double(DDCToPixels(m_hRange)),
                            double(DDCToPixels(m_vRange)));
    }
}

void CSimpleScrollFrame::OnFrameSizeChanged(float width, float height) {
    CSimpleFrame::OnFrameSizeChanged(width, height);
    // Measuring is put off to the next update, so several size changes in between cost a single
    // walk of the child's tree.
    m_updatePending = 1;
}

void CSimpleScrollFrame::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    CRect rect;
    // Without a rectangle there is no size to compare with. The mark is dropped all the same, and
    // a later size change sets it again.
    if (m_updatePending && GetRect(&rect)) {
        UpdateScrollChildRect(rect.maxx - rect.minx, rect.maxy - rect.miny);
    }
    m_updatePending = 0;
}

void CSimpleScrollFrame::OnFrameRender(CRenderBatch* batch, uint32_t layer) {
    // The base class queues the frame's own content of this layer first, and the child is queued
    // after it.
    CSimpleFrame::OnFrameRender(batch, layer);
    if (layer == DRAWLAYER_HIGHLIGHT) {
        batch->QueueCallback(RenderScrollChild, this);
    }
}

// A hit rectangle reaching beyond the screen gives a viewport moved onto the
// screen with its size kept; one larger than the screen is cut to it.
void CSimpleScrollFrame::RenderScrollChild(void* param) {
    auto* frame = static_cast<CSimpleScrollFrame*>(param);
    CRect rect;
    // The hit rectangle serves as the clipping window. All checks come before any device state is
    // touched, so this return has nothing to restore.
    if (!frame->GetHitRect(&rect) || frame->m_scrollChild == nullptr || !frame->m_scrollChild->IsVisible()) {
        return;
    }
    C44Matrix projection;
    C44Matrix view;
    float vp[6];
    GxXformProjection(projection);
    GxXformView(view);
    GxXformViewport(vp[0], vp[1], vp[2], vp[3], vp[4], vp[5]);
    // The projection uses the full rectangle; only the viewport computed below is fitted to the
    // screen.
    CameraSetupScreenProjection(rect, C2Vector(0.0f, 0.0f), 0.0f);
    float minx = 0.0f, miny = 0.0f, maxx = 0.0f, maxy = 0.0f;
    DDCToNDC(rect.minx, rect.miny, &minx, &miny);
    DDCToNDC(rect.maxx, rect.maxy, &maxx, &maxy);
    // Works on one axis in the 0..1 range: -0.1..0.4 is moved to 0..0.5, and 0.8..1.2 to 0.6..1.0.
    // A span of 1 or more becomes exactly 0..1.
    auto onto = [](float& lo, float& hi) {
        float size = hi - lo;
        if (size >= 1.0f) {
            lo = 0.0f;
            hi = 1.0f;
        } else if (lo < 0.0f) {
            hi -= lo;
            lo = 0.0f;
        } else if (hi > 1.0f) {
            lo -= hi - 1.0f;
            hi = 1.0f;
        }
    };
    onto(minx, maxx);
    onto(miny, maxy);
    // An empty viewport skips the child but still falls through to the restoring calls.
    if (maxx - minx > 0.0f && maxy - miny > 0.0f) {
        GxXformSetViewport(minx, maxx, miny, maxy, 0.0f, 1.0f);
        // The child draws while the viewport is narrowed. A model frame inside it saves and
        // restores this viewport, not the whole screen's.
        frame->m_scrollChild->OnFrameRender();
    }
    GxXformSetProjection(projection);
    GxXformSetView(view);
    GxXformSetViewport(vp[0], vp[1], vp[2], vp[3], vp[4], vp[5]);
}
