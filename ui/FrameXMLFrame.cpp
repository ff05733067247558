// The XML vocabulary of layout elements (size, anchors) and of frames
// (attributes, title region, resize bounds, backdrop, hit insets, layers,
// scripts and child frames), read in the order the format gives.

#include <cstring>

#include "base/Quarn.h"
#include "ui/CSimpleFrame.h"
#include "ui/CSimpleRegion.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameXML.h"
#include "ui/SimpleRegistry.h"

namespace {

// LoadXML_Scripts looks up each script element's name in rows of this type. A row decides which
// slot receives the compiled script and whether having that script also switches on an input kind
// for the frame.
struct HANDLERNAME {
    const char* name;
    int slot;      // a FRAMEHANDLER, or -1 for OnEvent
    int32_t kind;  // the input kind it enables, or -1
};

// Keyboard rows carry -1, so an OnKeyDown or OnChar script alone brings no key input; the
// enableKeyboard attribute read in CSimpleFrame::LoadXML does that. The mouse rows enable their
// kind themselves. Indexes into m_handlers come straight from the slot column, so a new row needs
// a valid FRAMEHANDLER there.
const HANDLERNAME kHandlers[] = {
    {"OnLoad", FRAMEHANDLER_ONLOAD, -1},
    {"OnSizeChanged", FRAMEHANDLER_ONSIZECHANGED, -1},
    {"OnEvent", -1, -1},
    {"OnUpdate", FRAMEHANDLER_ONUPDATE, -1},
    {"OnShow", FRAMEHANDLER_ONSHOW, -1},
    {"OnHide", FRAMEHANDLER_ONHIDE, -1},
    {"OnEnter", FRAMEHANDLER_ONENTER, SIMPLE_EVENT_MOUSE},
    {"OnLeave", FRAMEHANDLER_ONLEAVE, SIMPLE_EVENT_MOUSE},
    {"OnMouseDown", FRAMEHANDLER_ONMOUSEDOWN, SIMPLE_EVENT_MOUSE},
    {"OnMouseUp", FRAMEHANDLER_ONMOUSEUP, SIMPLE_EVENT_MOUSE},
    {"OnMouseWheel", FRAMEHANDLER_ONMOUSEWHEEL, SIMPLE_EVENT_MOUSEWHEEL},
    {"OnDragStart", FRAMEHANDLER_ONDRAGSTART, SIMPLE_EVENT_MOUSE},
    {"OnDragStop", FRAMEHANDLER_ONDRAGSTOP, -1},
    {"OnReceiveDrag", FRAMEHANDLER_ONRECEIVEDRAG, -1},
    {"OnChar", FRAMEHANDLER_ONCHAR, -1},
    {"OnKeyDown", FRAMEHANDLER_ONKEYDOWN, -1},
    {"OnKeyUp", FRAMEHANDLER_ONKEYUP, -1},
};

// Makes an empty attribute count as a missing one, so alpha="" leaves the current alpha alone.
bool Present(const char* text) { return text != nullptr && text[0] != '\0'; }

// Adapter to the callback signature of FrameXML_ApplyInherits. The object travels as void*, so it
// must have been a CLayoutFrame* when passed in; a pointer to a derived class could have a
// different address.
void ApplyLayout(void* object, const XMLNode* node, CStatus* status) {
    static_cast<CLayoutFrame*>(object)->LoadXML(node, status);
}

// Reads one anchor child; a bad point or target is reported and skipped.
void LoadAnchor(CLayoutFrame* frame, const XMLNode* anchor, CStatus* status, bool titleRegion) {
    const char* pointText = anchor->GetAttributeByName("point");
    FRAMEPOINT point = FRAMEPOINT_CENTER;
    // CENTER is only an initial value, never a fallback: an anchor without a point attribute is
    // dropped. The message gets an empty string then, because %s must not receive null.
    if (pointText == nullptr || !StringToFramePoint(pointText, point)) {
        status->Add(STATUS_WARNING, "Invalid anchor point in frame: %s", pointText != nullptr ? pointText : "");
        return;
    }
    // Without relativePoint both ends use the same point: point="TOPLEFT" alone ties the frame's
    // TOPLEFT to the target's TOPLEFT.
    FRAMEPOINT relativePoint = point;
    const char* relativePointText = anchor->GetAttributeByName("relativePoint");
    if (relativePointText != nullptr && !StringToFramePoint(relativePointText, relativePoint)) {
        status->Add(STATUS_WARNING, "Invalid anchor point in frame: %s", relativePointText);
        return;
    }
    // The layout parent is the target only when relativeTo is absent. A name that isn't found
    // drops the anchor and doesn't fall back to the parent.
    CLayoutFrame* relative = frame->GetLayoutParent();
    const char* relativeTo = anchor->GetAttributeByName("relativeTo");
    if (relativeTo != nullptr) {
        // The qualified call runs CLayoutFrame's own lookup for a title region, whatever its class
        // may override.
        relative = titleRegion ? frame->CLayoutFrame::GetLayoutFrameByName(relativeTo)
                               : frame->GetLayoutFrameByName(relativeTo);
        if (relative == nullptr) {
            status->Add(STATUS_WARNING, "Couldn't find relative frame: %s", relativeTo);
            return;
        }
    }
    // Reached without relativeTo on a frame that has no layout parent; there is nothing to anchor
    // to, and no message is given.
    if (relative == nullptr) {
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (const XMLNode* offset = anchor->GetChildByName("Offset")) {
        LoadXML_Dimensions(offset, x, y, status);
    }
    frame->SetPoint(point, relative, relativePoint, x, y, 0);
}

}  // namespace

/// The layout vocabulary: inherits, Size, then Anchors or setAllPoints.
void CLayoutFrame::LoadXML(const XMLNode* node, CStatus* status) {
    // The template goes first so that the element's own values overwrite it: a template Size of
    // 100 by 20 followed by an own Size of 50 by 20 ends with a width of 50.
    FrameXML_ApplyInherits(node, status, ApplyLayout, this);
    if (const XMLNode* size = node->GetChildByName("Size")) {
        float x = 0.0f;
        float y = 0.0f;
        // A Size that can't be read leaves the width and height as they were, including those a
        // template set.
        if (LoadXML_Dimensions(size, x, y, status)) {
            SetWidth(x);
            SetHeight(y);
        }
    }
    const XMLNode* anchors = node->GetChildByName("Anchors");
    const char* setAllPoints = node->GetAttributeByName("setAllPoints");
    // Only the word true counts here; unlike the attributes read through StringToBOOL, any other
    // text, such as "1", means no.
    bool all = setAllPoints != nullptr && QStrCmpI(setAllPoints, "true") == 0;
    // The Anchors element wins by its mere presence, even when it has no children.
    if (all && anchors != nullptr) {
        status->Add(STATUS_WARNING, "SETALLPOINTS set to true in frame with anchors (ignored)");
    } else if (all) {
        if (CLayoutFrame* parent = GetLayoutParent()) {
            SetAllPoints(parent, 1);
        }
    }
    if (anchors != nullptr) {
        bool titleRegion = dynamic_cast<CSimpleTitleRegion*>(this) != nullptr;
        for (const XMLNode* anchor = anchors->GetChild(); anchor != nullptr; anchor = anchor->GetSibling()) {
            LoadAnchor(this, anchor, status, titleRegion);
        }
        // Runs once after the whole list, so the layout is worked out from the full set of anchors
        // and not from a partial one.
        Resize(0);
    }
}

/// Names and registers the frame, sets the loading flag and defers layout.
void CSimpleFrame::PreLoadXML(const XMLNode* node, CStatus* status) {
    const char* name = node->GetAttributeByName("name");
    if (Present(name)) {
        char resolved[1024];
        ResolveParentName(m_parent, name, resolved, sizeof resolved);
        SetFrameName(resolved, status);
    }
    // Stays set through LoadXML until PostLoadXML clears it just before OnLoad runs.
    m_loading = 1;
    SetDeferredResize(1);
}

void CSimpleFrame::LoadXML(const XMLNode* node, CStatus* status) {
    CLayoutFrame::LoadXML(node, status);
    // Three outcomes: absent keeps the current state, true hides, and false calls Show, which lets
    // an element undo a Hide that came before it.
    if (const char* hidden = node->GetAttributeByName("hidden"); Present(hidden)) {
        if (StringToBOOL(hidden)) {
            Hide();
        } else {
            Show();
        }
    }
    static const struct {
        const char* name;
        uint32_t flag;
    } kFlags[] = {
        {"toplevel", FRAME_FLAG_TOPLEVEL}, {"movable", FRAME_FLAG_MOVABLE}, {"resizable", FRAME_FLAG_RESIZABLE}};
    for (const auto& row : kFlags) {
        if (const char* value = node->GetAttributeByName(row.name); Present(value)) {
            SetFrameFlag(row.flag, StringToBOOL(value));
        }
    }
    if (const char* strata = node->GetAttributeByName("frameStrata"); Present(strata)) {
        int32_t value = 0;
        if (StringToFrameStrata(strata, value)) {
            SetFrameStrata(value);
        }
    }
    if (const char* level = node->GetAttributeByName("frameLevel"); Present(level)) {
        int32_t value = QStrToInt(level);
        // Levels start at 1, so frameLevel="0" is reported and the current level stays.
        if (value >= 1) {
            SetFrameLevel(value, 1);
        } else {
            status->Add(STATUS_WARNING, "Unknown frame level: %s", level);
        }
    }
    if (const char* alpha = node->GetAttributeByName("alpha"); Present(alpha)) {
        float value = QStrToFloat(alpha);
        // Written as a negated test so that NaN, which fails every comparison, becomes 0 along
        // with the negatives. Converting NaN or an out-of-range value to uint8_t below would be
        // undefined.
        if (!(value >= 0.0f)) {
            value = 0.0f;
        }
        if (value > 1.0f) {
            value = 1.0f;
        }
        // The conversion truncates: 0.5 gives 127.5 and is stored as 127, while 1.0 gives 255.
        SetAlpha(uint8_t(255.0f * value));
    }
    if (const char* id = node->GetAttributeByName("id"); Present(id)) {
        int32_t value = QStrToInt(id);
        if (value >= 0) {
            m_id = value;
        }
    }
    // The attribute can only switch mouse input on. With "false" nothing is disabled, and a mouse
    // handler under Scripts still enables it.
    if (const char* mouse = node->GetAttributeByName("enableMouse"); Present(mouse) && StringToBOOL(mouse)) {
        EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
    }
    if (const char* keys = node->GetAttributeByName("enableKeyboard"); Present(keys) && StringToBOOL(keys)) {
        EnableEvent(SIMPLE_EVENT_KEY, FRAME_PRIORITY_LEVEL);
        EnableEvent(SIMPLE_EVENT_CHAR, FRAME_PRIORITY_LEVEL);
    }
    // Remembered during the pass and handled after it, so child frames are created once this
    // frame's regions, scripts and title region exist, wherever Frames stands in the element.
    const XMLNode* frames = nullptr;
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        const char* name = child->GetName();
        if (QStrCmpI(name, "TitleRegion") == 0) {
            CSimpleTitleRegion* title = new CSimpleTitleRegion(this);
            SetTitleRegion(title);
            title->CLayoutFrame::LoadXML(child, status);
        } else if (QStrCmpI(name, "ResizeBounds") == 0) {
            // A missing minResize or maxResize leaves its pair at zero, and all four values are
            // passed on regardless.
            float minW = 0.0f, minH = 0.0f, maxW = 0.0f, maxH = 0.0f;
            if (const XMLNode* minimum = child->GetChildByName("minResize")) {
                LoadXML_Dimensions(minimum, minW, minH, status);
            }
            if (const XMLNode* maximum = child->GetChildByName("maxResize")) {
                LoadXML_Dimensions(maximum, maxW, maxH, status);
            }
            SetResizeBounds(minW, minH, maxW, maxH);
        } else if (QStrCmpI(name, "Backdrop") == 0) {
            if (BACKDROPLOADER loader = FrameXML_GetBackdropLoader()) {
                SetBackdrop(loader(child, this, status));
            }
        } else if (QStrCmpI(name, "HitRectInsets") == 0) {
            float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
            if (LoadXML_Insets(child, left, right, top, bottom, status)) {
                SetHitRectInsets(left, right, top, bottom);
            }
        } else if (QStrCmpI(name, "Layers") == 0) {
            LoadXML_Layers(child, status);
        } else if (QStrCmpI(name, "Scripts") == 0) {
            // The frame's name is the first part of each handler's chunk name, hence the refusal
            // for unnamed frames.
            if (m_name == nullptr) {
                status->Add(STATUS_WARNING, "An unnamed frame cannot have a 'Scripts' element");
            } else {
                LoadXML_Scripts(child, status);
            }
        } else if (QStrCmpI(name, "Frames") == 0) {
            frames = child;
        }
    }
    if (frames != nullptr) {
        for (const XMLNode* child = frames->GetChild(); child != nullptr; child = child->GetSibling()) {
            FrameXML_CreateFrame(child, this, status);
        }
    }
}

/// Regions of each Layer through the loaders their modules registered.
void CSimpleFrame::LoadXML_Layers(const XMLNode* node, CStatus* status) {
    for (const XMLNode* layer = node->GetChild(); layer != nullptr; layer = layer->GetSibling()) {
        if (QStrCmpI(layer->GetName(), "Layer") != 0) {
            status->Add(STATUS_WARNING, "Unknown child node in %s element: %s", "Layers", layer->GetName());
            continue;
        }
        // A Layer without a level attribute puts its regions in ARTWORK.
        uint32_t drawlayer = DRAWLAYER_ARTWORK;
        if (const char* level = layer->GetAttributeByName("level"); Present(level)) {
            StringToDrawLayer(level, drawlayer);
        }
        for (const XMLNode* child = layer->GetChild(); child != nullptr; child = child->GetSibling()) {
            REGIONLOADER loader = FrameXML_FindRegionLoader(child->GetName());
            if (loader == nullptr) {
                status->Add(STATUS_WARNING, "Unknown child node in %s element: %s", "Layer", child->GetName());
                continue;
            }
            if (CSimpleRegion* region = loader(child, this, status)) {
                // The region's own shown state is passed back in, so one that its loader left
                // hidden isn't shown by joining the layer.
                region->SetFrame(this, drawlayer, region->IsShown() ? 1 : 0);
            }
        }
    }
}

/// Compiles each known handler into its slot under "<frame>:<handler>".
void CSimpleFrame::LoadXML_Scripts(const XMLNode* node, CStatus* /*status*/) {
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        for (const HANDLERNAME& handler : kHandlers) {
            if (QStrCmpI(child->GetName(), handler.name) != 0) {
                continue;
            }
            // For a frame named MyFrame the OnLoad chunk becomes "MyFrame:OnLoad". The handler
            // part comes from the table, not from the spelling in the document.
            char chunk[1024];
            QStrCopy(chunk, m_name != nullptr ? m_name : "", sizeof chunk);
            QStrPack(chunk, ":", sizeof chunk);
            QStrPack(chunk, handler.name, sizeof chunk);
            // OnEvent has its own member outside m_handlers, and its -1 must be caught before it
            // is used as an index.
            int32_t& slot = handler.slot < 0 ? m_onEvent : m_handlers[handler.slot];
            FrameScript_Object::SetEventScript(slot, child->GetBody(), chunk);
            // An element without a body enables no input, so an empty OnEnter doesn't make the
            // frame take the mouse.
            if (handler.kind >= 0 && child->GetBody() != nullptr) {
                EnableEvent(CSimpleEventType(handler.kind), FRAME_PRIORITY_LEVEL);
            }
            break;
        }
    }
}

/// Clears the loading flag, runs OnLoad, and OnShow when the frame is visible.
void CSimpleFrame::PostLoadXML(const XMLNode* /*node*/, CStatus* /*status*/) {
    m_loading = 0;
    RunHandler(FRAMEHANDLER_ONLOAD);
    // Tested after OnLoad has run, so a frame that its OnLoad script hides gets no OnShow here.
    if (IsVisible()) {
        // Ends the deferral begun in PreLoadXML before OnShow runs. A frame that isn't visible
        // skips this and keeps its layout deferred.
        if (m_layoutFlags & LAYOUT_RESIZE_DEFERRED) {
            SetDeferredResize(0);
        }
        RunHandler(FRAMEHANDLER_ONSHOW);
    }
}
