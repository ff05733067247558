// Frames: life cycle, the frame tree, visibility, alpha and scale, the hit
// rectangle, input registrations, draw layers and regions, names.

#include "ui/CSimpleFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Quarn.h"
#include "ui/CSimpleRegion.h"
#include "ui/CSimpleTop.h"
#include "ui/SimpleRegistry.h"

// Keeps a tree of screen rectangles in step with the UI root (m_top), which orders them, sends
// them input and asks for their drawing. Wishes such as m_shown, m_eventmask and
// m_drawlayerEnabled are stored on the frame at any time. ShowThis and HideThis turn them into
// registrations with the root and carry visibility down to the children. Stratum, alpha and scale
// changes also run down the tree. Regions are owned through m_regions and listed for drawing in
// m_drawlayers, from which OnFrameRender fills batches. CSimpleTop::s_instance has to exist before
// a frame is built.
FRAMESCRIPTMETHODTABLE CSimpleFrame::s_scriptMethods;
CSimpleFrame::HIGHLIGHTFACTORY CSimpleFrame::s_highlightFactory = nullptr;
CSimpleFrame::BACKDROPOPS CSimpleFrame::s_backdropOps = {nullptr, nullptr};

namespace {

// Reports a failed condition under this class's name and does nothing when it holds.
// SetFrameStrata and OnFrameRender still test the value themselves afterwards and return early on
// a bad one.
void FrameAssert(bool ok, const char* text, int line) {
    if (!ok) {
        QErrDisplayError(QERR_ASSERTION, "CSimpleFrame", line, text, false, 1);
    }
}

// Removes only the first match and keeps the order of the rest, which matters because regions are
// drawn in list order. The erase invalidates iterators, so callers must not be looping over the
// same list. A missing value is not an error and gives false.
template <class T>
bool EraseFirst(std::vector<T>& list, const T& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

}  // namespace

CSimpleFrame* Create_SimpleFrame(CSimpleFrame* parent) { return new CSimpleFrame(parent); }

/// Builds the frame, registers it with the UI root, attaches it to its
/// parent and shows it.
CSimpleFrame::CSimpleFrame(CSimpleFrame* parent) {
    m_top = CSimpleTop::s_instance;
    if (m_top == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "CSimpleTop", __LINE__, "s_instance", false, 1);
        return;
    }
    m_top->RegisterFrame(this);
    // With a null parent this returns at once, since m_parent is already null, and the member
    // defaults (medium stratum, level 0) stand. With a parent it takes over stratum, level, scale
    // and scroll state before anything is shown.
    SetParent(parent);
    for (uint32_t layer = 0; layer < DRAWLAYER_HIGHLIGHT; ++layer) {
        EnableDrawLayer(layer);
    }
    DisableDrawLayer(DRAWLAYER_HIGHLIGHT);
    m_shown = 1;
    // Virtual calls made during construction stay in this class, so a derived class's ShowThis or
    // OnLayerShow does not run here.
    ShowThis();
}

/// Tears the frame down: root registration, name, regions, children, parent
/// link, backdrop and handlers, in that order.
CSimpleFrame::~CSimpleFrame() {
    // Set first, so that a DelayedDelete call arriving during the teardown trips its assertion.
    m_initialized_state = STATE_DELETED;
    // The layout goes before the children and regions: a frame anchored to
    // one of its own children is detached while that child still lives, and
    // no child's destruction calls back into this half-destroyed frame.
    DestroyLayout();
    if (m_top != nullptr) {
        m_top->UnregisterFrame(this);
        m_top->ValidateDeletedFrame(this);
    }
    ClearFrameName();
    delete m_titleRegion;
    m_titleRegion = nullptr;
    // The front is read afresh on each pass because deleting a region can change the list.
    // EraseFirst only compares the dead pointer's value and never follows it.
    while (!m_regions.empty()) {
        CSimpleRegion* region = m_regions.front();
        delete region;
        // A region always leaves the list as it goes; never spin on one.
        EraseFirst(m_regions, region);
    }
    // The draw lists do not own their regions, so by now each region must have taken itself out of
    // them as well as out of m_regions.
    for (uint32_t i = 0; i < NUM_SIMPLEFRAME_DRAWLAYERS; ++i) {
        FrameAssert(m_drawlayers[i].empty(), "m_drawlayers[i].IsEmpty()", __LINE__);
    }
    // These entries point into m_batches, a member of this frame, so there is nothing to delete.
    m_batchesInUse.clear();
    while (!m_children.empty()) {
        CSimpleFrame* child = m_children.front();
        // The child's destructor unlinks itself from m_children through m_parent, so the erase
        // below normally finds nothing.
        delete child;
        EraseFirst(m_children, child);
    }
    if (m_parent != nullptr) {
        EraseFirst(m_parent->m_children, this);
        m_parent = nullptr;
    }
    // Passing null hands the current backdrop to the installed destroy operation.
    SetBackdrop(nullptr);
    for (int32_t& handler : m_handlers) {
        if (handler != FRAMESCRIPT_NOHANDLER) {
            FrameScript_ReleaseFunction(handler);
            handler = FRAMESCRIPT_NOHANDLER;
        }
    }
    m_top = nullptr;
}

const char* CSimpleFrame::GetName() const { return m_name; }

// Looks the name up in the one method table that plain frames share, s_scriptMethods.
int CSimpleFrame::LookupScriptMethod(lua_State* L, const char* name) {
    return FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods);
}

/// Asks the UI root to destroy the frame at its next update; the names of
/// the frame and everything in it are free at once.
void CSimpleFrame::DelayedDelete() {
    FrameAssert(m_initialized_state != STATE_DELETED, "m_initialized_state != STATE_DELETED", __LINE__);
    // A second request while the first is pending changes nothing, so the frame is queued with the
    // root only once.
    if (m_initialized_state == FRAMESTATE_DELETE_PENDING) {
        return;
    }
    // Done now and not in the destructor, so that a new frame can take one of these names before
    // the root gets round to the deletion.
    ClearChildrenFromSimpleRegistry();
    m_top->RegisterForDelete(this);
    m_initialized_state = FRAMESTATE_DELETE_PENDING;
}

// A frame without a parent is laid out against the UI root itself.
CLayoutFrame* CSimpleFrame::GetLayoutParent() {
    if (m_parent != nullptr) {
        return m_parent;
    }
    return m_top;
}

// ---------------------------------------------------------------------------
// The tree and visibility

void CSimpleFrame::SetParent(CSimpleFrame* parent) {
    if (parent == m_parent) {
        return;
    }
    // Remembered before the frame is hidden below, because that clears m_visible and the frame has
    // to be shown again at the end.
    bool wasVisible = IsVisible();
    if (m_parent != nullptr) {
        EraseFirst(m_parent->m_children, this);
    }
    // A visible frame is hidden for the move, so its root registrations are dropped and its
    // subtree goes dark before stratum, level and scale change. The resize that SetLayoutScale
    // defers for an invisible frame is released again by ShowThis.
    if (wasVisible) {
        m_shown = 0;
        HideThis();
    }
    m_parent = parent;
    if (parent != nullptr) {
        SetFrameStrata(parent->m_strata);
        // A child sits one level above its parent: under a parent at level 4 it goes to level 5.
        // The 0 leaves the frame's own children at their levels.
        SetFrameLevel(parent->m_level + 1, 0);
        SetLayoutScale(parent->m_layoutScale, false);
        SetBeingScrolled((parent->m_flags & FRAME_FLAG_BEING_SCROLLED) != 0);
        parent->m_children.push_back(this);
    } else {
        SetFrameStrata(FRAME_STRATA_MEDIUM);
        SetFrameLevel(0, 0);
        SetLayoutScale(1.0f, false);
        SetBeingScrolled(0);
    }
    if (wasVisible && (parent == nullptr || parent->IsVisible())) {
        m_shown = 1;
        ShowThis();
    }
}

// The search starts at the frame itself, so a toplevel frame answers with itself. Null means that
// neither it nor an ancestor carries the flag.
CSimpleFrame* CSimpleFrame::GetToplevelFrame() {
    for (CSimpleFrame* frame = this; frame != nullptr; frame = frame->m_parent) {
        if (frame->m_flags & FRAME_FLAG_TOPLEVEL) {
            return frame;
        }
    }
    return nullptr;
}

// True when the given frame lies somewhere above this one. A frame is not its own ancestor.
bool CSimpleFrame::IsAncestor(const CSimpleFrame* frame) const {
    for (const CSimpleFrame* p = m_parent; p != nullptr; p = p->m_parent) {
        if (p == frame) {
            return true;
        }
    }
    return false;
}

/// Makes a shown frame visible when its parent is; 1 when visible after.
int CSimpleFrame::ShowThis() {
    if (m_shown == 0 || (m_parent != nullptr && !m_parent->IsVisible())) {
        return 0;
    }
    if (IsVisible()) {
        return 1;
    }
    // A resize put off while the frame was invisible is released before it becomes visible.
    if (m_layoutFlags & LAYOUT_RESIZE_DEFERRED) {
        SetDeferredResize(0);
    }
    // Has to come before the walk over the children, since each child's ShowThis asks whether its
    // parent is visible.
    m_visible = 1;
    RegisterForEvents();
    for (uint32_t layer = 0; layer < NUM_SIMPLEFRAME_DRAWLAYERS; ++layer) {
        m_top->NotifyFrameLayerChanged(this, layer);
    }
    // A copy, so that a child added, removed or moved while another is being shown does not upset
    // the loop. Children whose own m_shown is 0 refuse and stay invisible.
    std::vector<CSimpleFrame*> children = m_children;
    for (CSimpleFrame* child : children) {
        child->ShowThis();
    }
    if (m_flags & FRAME_FLAG_TOPLEVEL) {
        m_top->RaiseFrame(this, 1);
    }
    // Runs after the children, so the frame's show notice comes when its shown descendants are
    // already visible.
    OnLayerShow();
    return 1;
}

/// Makes the frame and its subtree invisible, leaving their shown flags.
int CSimpleFrame::HideThis() {
    if (!IsVisible()) {
        return 1;
    }
    // A frame under the mouse gets its leave while it is still visible. The focus is tested again
    // after the call because the leave itself may have moved it.
    if (m_top->m_mouseFocus == this) {
        OnLayerCursorExit(1);
        // The frame has had its leave: giving up mouse input below must not
        // send a second one.
        if (m_top->m_mouseFocus == this) {
            m_top->m_mouseFocus = nullptr;
            m_top->m_mouseDirty = 1;
        }
    }
    UnregisterForEvents();
    for (uint32_t layer = 0; layer < NUM_SIMPLEFRAME_DRAWLAYERS; ++layer) {
        m_top->NotifyFrameLayerChanged(this, layer);
    }
    m_visible = 0;
    std::vector<CSimpleFrame*> children = m_children;
    for (CSimpleFrame* child : children) {
        child->HideThis();
    }
    OnLayerHide();
    return 1;
}

// Under an invisible parent only m_shown changes; the frame then appears when the parent's
// ShowThis reaches it.
void CSimpleFrame::Show() {
    m_shown = 1;
    ShowThis();
}

// Clearing m_shown keeps the frame hidden when its parent is next shown. HideThis alone would let
// it come back.
void CSimpleFrame::Hide() {
    m_shown = 0;
    HideThis();
}

void CSimpleFrame::SetFrameFlag(uint32_t mask, int on) {
    if (on) {
        m_flags |= mask;
    } else {
        m_flags &= ~mask;
    }
}

// Marks the whole subtree, which TestHitRect relies on when it climbs to the scroll frame. Turning
// it on sets bits 0 to 4 of m_batchDirty, one for each of the five draw layers, so that
// OnFrameRender rebuilds every batch on its first pass.
void CSimpleFrame::SetBeingScrolled(int on) {
    SetFrameFlag(FRAME_FLAG_BEING_SCROLLED, on);
    if (on) {
        m_batchDirty |= 0x1F;
    }
    for (CSimpleFrame* child : m_children) {
        child->SetBeingScrolled(on);
    }
}

/// Moves the frame and its whole subtree to a stratum.
void CSimpleFrame::SetFrameStrata(int32_t strata) {
    if (strata < 0 || strata >= NUM_FRAME_STRATA) {
        FrameAssert(false, "strata >= 0 && strata < NUM_FRAME_STRATA", __LINE__);
        return;
    }
    if (strata == m_strata) {
        return;
    }
    // The root must drop the frame while it still carries the old stratum and list it again once
    // the new one is stored.
    m_top->UnregisterFrame(this);
    m_strata = strata;
    m_top->RegisterFrame(this);
    std::vector<CSimpleFrame*> children = m_children;
    for (CSimpleFrame* child : children) {
        child->SetFrameStrata(strata);
    }
}

/// Moves the frame to a level; a negative level, or one above the highest a
/// stratum holds, is refused.
void CSimpleFrame::SetFrameLevel(int32_t level, int shiftChildren) {
    if (level < 0 || level > kMaxFrameLevel || level == m_level) {
        return;
    }
    // Children keep their distance from the frame: moving it from 3 to 5 gives a delta of 2, and a
    // child at 4 goes to 6. Children in another stratum are left alone, as is a child whose new
    // level would be out of range.
    int32_t delta = level - m_level;
    m_top->UnregisterFrame(this);
    m_level = level;
    m_top->RegisterFrame(this);
    if (shiftChildren) {
        std::vector<CSimpleFrame*> children = m_children;
        for (CSimpleFrame* child : children) {
            if (child->m_strata == m_strata) {
                child->SetFrameLevel(child->m_level + delta, 1);
            }
        }
    }
}

void CSimpleFrame::Raise() { m_top->RaiseFrame(this, 1); }

void CSimpleFrame::Lower() { m_top->LowerFrame(this); }

// ---------------------------------------------------------------------------
// Alpha, scale, size

void CSimpleFrame::SetAlpha(uint8_t alpha) {
    if (alpha == m_alpha) {
        return;
    }
    // Stored before the regions are told, so that they can read the new value. Children receive
    // the same absolute alpha, not a product: a child at 128 under a frame set to 200 becomes 200.
    m_alpha = alpha;
    for (CSimpleRegion* region : m_regions) {
        region->OnGxColorChanged(false);
    }
    for (CSimpleFrame* child : m_children) {
        child->SetAlpha(alpha);
    }
}

void CSimpleFrame::SetLayoutScale(float scale, bool force) {
    // Differences below kLayoutEpsilon count as no change unless force is set, which spares the
    // walk over regions and children.
    if (!force && std::fabs(scale - m_layoutScale) < kLayoutEpsilon) {
        return;
    }
    // An invisible frame puts its resize off until ShowThis, so scaling a hidden tree does not
    // resize it at once.
    if (!IsVisible()) {
        SetDeferredResize(1);
    }
    CLayoutFrame::SetLayoutScale(scale, force);
    for (CSimpleRegion* region : m_regions) {
        region->SetLayoutScale(scale, force);
    }
    for (CSimpleFrame* child : m_children) {
        child->SetLayoutScale(scale, force);
    }
}

// Regions follow the frame's setting but children do not; each child has its own flag, released by
// its own ShowThis.
void CSimpleFrame::SetDeferredResize(int on) {
    if (on) {
        m_layoutFlags |= LAYOUT_RESIZE_DEFERRED;
    } else {
        m_layoutFlags &= ~LAYOUT_RESIZE_DEFERRED;
    }
    for (CSimpleRegion* region : m_regions) {
        region->SetDeferredResize(on);
    }
    CLayoutFrame::SetDeferredResize(on);
}

/// The new rectangle (the stored one is still the old): dependents, hit
/// rectangle, backdrop, OnSizeChanged and the root's notice.
void CSimpleFrame::OnFrameSizeChanged(const CRect& rect) {
    // Copied before the base class call, so the comparisons below see the old edges whatever that
    // call stores.
    CRect old = m_rect;
    CLayoutFrame::OnFrameSizeChanged(rect);
    auto moved = [](float a, float b) { return std::fabs(a - b) >= kLayoutEpsilon; };
    if (!moved(old.minx, rect.minx) && !moved(old.maxx, rect.maxx) && !moved(old.miny, rect.miny) &&
        !moved(old.maxy, rect.maxy)) {
        return;
    }
    // CRect takes bottom, left, top, right. Positive insets shrink the rectangle: edges 0.10 to
    // 0.30 with insets 0.02 left and 0.01 right give a hit range of 0.12 to 0.29.
    m_hitRect = CRect(rect.miny + m_hitRectInsets.miny, rect.minx + m_hitRectInsets.minx,
                      rect.maxy - m_hitRectInsets.maxy, rect.maxx - m_hitRectInsets.maxx);
    float width = rect.maxx - rect.minx;
    float height = rect.maxy - rect.miny;
    // A pure move stops short of this block. The hit rectangle and the root's notice still follow,
    // but the backdrop is not regenerated and no size handler runs.
    if (moved(old.maxx - old.minx, width) || moved(old.maxy - old.miny, height)) {
        if (m_backdrop != nullptr && s_backdropOps.generate != nullptr) {
            s_backdropOps.generate(m_backdrop, rect);
        }
        OnFrameSizeChanged(width, height);
    }
    m_top->NotifyFrameMovedOrResized(this);
}

void CSimpleFrame::OnFrameSizeChanged(float width, float height) {
    RunHandler(FRAMEHANDLER_ONSIZECHANGED, "%f%f", double(width), double(height));
}

/// Whether the point hits the frame, edges included; a scrolled frame is hit
/// only inside its scroll frame.
bool CSimpleFrame::TestHitRect(const C2Vector& point) {
    if ((m_layoutFlags & LAYOUT_RECT_VALID) == 0) {
        return false;
    }
    CRect hit = m_hitRect;
    // The flag covers a whole scrolled subtree, so the first ancestor without it is the scroll
    // frame. The hit area is cut to that frame's, which keeps parts scrolled out of view from
    // being hit.
    if (m_flags & FRAME_FLAG_BEING_SCROLLED) {
        CSimpleFrame* holder = m_parent;
        while (holder != nullptr && (holder->m_flags & FRAME_FLAG_BEING_SCROLLED)) {
            holder = holder->m_parent;
        }
        if (holder == nullptr) {
            return false;
        }
        hit = CRect::Intersection(holder->m_hitRect, hit);
    }
    return point.x >= hit.minx && point.x <= hit.maxx && point.y >= hit.miny && point.y <= hit.maxy;
}

int CSimpleFrame::GetHitRect(CRect* rect) const {
    // Without a valid layout the caller's rectangle is left untouched, so the return value must be
    // checked first.
    if ((m_layoutFlags & LAYOUT_RECT_VALID) == 0) {
        return 0;
    }
    *rect = m_hitRect;
    return 1;
}

void CSimpleFrame::SetHitRectInsets(float left, float right, float top, float bottom) {
    // The arguments come as left, right, top, bottom but are stored in CRect's order. Before the
    // first layout they are only kept, and OnFrameSizeChanged applies them later.
    m_hitRectInsets = CRect(bottom, left, top, right);
    if (m_layoutFlags & LAYOUT_RECT_VALID) {
        m_hitRect = CRect(m_rect.miny + bottom, m_rect.minx + left, m_rect.maxy - top, m_rect.maxx - right);
    }
}

// ---------------------------------------------------------------------------
// Input kinds

void CSimpleFrame::RegisterForEvents() {
    // m_eventmask outlives hiding, so showing the frame brings back each kind it had asked for.
    // These registrations use FRAME_PRIORITY_LEVEL and not the priority once given to EnableEvent.
    for (uint32_t kind = 0; kind < NUM_SIMPLE_EVENTS; ++kind) {
        if (m_eventmask & (1u << kind)) {
            m_top->RegisterForEvent(this, CSimpleEventType(kind), FRAME_PRIORITY_LEVEL);
        }
    }
}

void CSimpleFrame::UnregisterForEvents() {
    for (uint32_t kind = 0; kind < NUM_SIMPLE_EVENTS; ++kind) {
        if (m_eventmask & (1u << kind)) {
            m_top->UnregisterForEvent(this, CSimpleEventType(kind));
        }
    }
}

void CSimpleFrame::EnableEvent(CSimpleEventType kind, uint32_t priority) {
    FrameAssert(kind < 32, "event < sizeof(m_eventmask)*8", __LINE__);
    // A kind already in the mask is left as it is, so a repeated call neither registers twice nor
    // changes the priority.
    if (kind >= NUM_SIMPLE_EVENTS || (m_eventmask & (1u << kind))) {
        return;
    }
    // An invisible frame only records the wish in the mask, and ShowThis registers it later. The
    // two together keep root registrations to visible frames.
    if (IsVisible()) {
        m_top->RegisterForEvent(this, kind, priority);
    }
    m_eventmask |= 1u << kind;
}

void CSimpleFrame::DisableEvent(CSimpleEventType kind) {
    if (kind >= NUM_SIMPLE_EVENTS || (m_eventmask & (1u << kind)) == 0) {
        return;
    }
    if (IsVisible()) {
        m_top->UnregisterForEvent(this, kind);
    }
    m_eventmask &= ~(1u << kind);
}

// ---------------------------------------------------------------------------
// Draw layers and regions

void CSimpleFrame::EnableDrawLayer(uint32_t layer) {
    FrameAssert(layer < NUM_SIMPLEFRAME_DRAWLAYERS, "layer < NUM_SIMPLEFRAME_DRAWLAYERS", __LINE__);
    m_drawlayerEnabled[layer] = 1;
    // No notice is needed while invisible, because ShowThis reports every layer to the root. The
    // same holds for the other layer changes below.
    if (m_top != nullptr && IsVisible()) {
        m_top->NotifyFrameLayerChanged(this, layer);
    }
}

void CSimpleFrame::DisableDrawLayer(uint32_t layer) {
    FrameAssert(layer < NUM_SIMPLEFRAME_DRAWLAYERS, "layer < NUM_SIMPLEFRAME_DRAWLAYERS", __LINE__);
    m_drawlayerEnabled[layer] = 0;
    if (m_top != nullptr && IsVisible()) {
        m_top->NotifyFrameLayerChanged(this, layer);
    }
}

bool CSimpleFrame::IsDrawLayerEnabled(uint32_t layer) const {
    return layer < NUM_SIMPLEFRAME_DRAWLAYERS && m_drawlayerEnabled[layer] != 0;
}

void CSimpleFrame::LockHighlight(int lock) {
    if (lock == m_highlightLocked) {
        return;
    }
    m_highlightLocked = lock;
    if (lock) {
        EnableDrawLayer(DRAWLAYER_HIGHLIGHT);
    } else if (m_top->m_mouseFocus != this) {
        DisableDrawLayer(DRAWLAYER_HIGHLIGHT);
    }
}

int CSimpleFrame::SetHighlight(const char* texturePath, EGxBlend blend) {
    if (s_highlightFactory == nullptr) {
        return 0;
    }
    return s_highlightFactory(this, texturePath, blend) != nullptr ? 1 : 0;
}

// Listing a region here hands it to the frame, whose destructor deletes whatever is still in
// m_regions. Drawing is separate and needs AddFrameRegion.
void CSimpleFrame::RegisterRegion(CSimpleRegion* region) {
    if (region == nullptr) {
        QErrArgFatal("CSimpleFrame", __LINE__, "region");
        return;
    }
    m_regions.push_back(region);
}

void CSimpleFrame::UnregisterRegion(CSimpleRegion* region) {
    if (region == nullptr) {
        QErrArgFatal("CSimpleFrame", __LINE__, "region");
        return;
    }
    EraseFirst(m_regions, region);
}

void CSimpleFrame::AddFrameRegion(CSimpleRegion* region, uint32_t layer) {
    // A region joining late takes the frame's current scale, since SetLayoutScale only reaches
    // regions when the scale changes. Being appended, it is drawn after those already in the
    // layer.
    region->SetLayoutScale(m_layoutScale, false);
    m_drawlayers[layer].push_back(region);
    if (m_top != nullptr && IsVisible()) {
        m_top->NotifyFrameLayerChanged(this, layer);
    }
}

void CSimpleFrame::RemoveFrameRegion(CSimpleRegion* region, uint32_t layer) {
    auto& list = m_drawlayers[layer];
    auto it = std::find(list.begin(), list.end(), region);
    if (it == list.end()) {
        return;
    }
    // The root is told before the region leaves the list. The notice must not alter this list, or
    // the iterator used below would go stale.
    if (m_top != nullptr && IsVisible()) {
        m_top->NotifyFrameLayerChanged(this, layer);
    }
    list.erase(it);
}

void CSimpleFrame::NotifyDrawLayerChanged(uint32_t layer) {
    if (m_top != nullptr && IsVisible()) {
        m_top->NotifyFrameLayerChanged(this, layer);
    }
}

// One bit per layer: layer 2 sets 4. OnFrameRender clears the mask once the batches are rebuilt.
void CSimpleFrame::OnUpdateBatch(uint32_t layer) { m_batchDirty |= 1u << layer; }

/// Puts one draw layer of the frame into a batch.
void CSimpleFrame::OnFrameRender(CRenderBatch* batch, uint32_t layer) {
    FrameAssert(layer < NUM_SIMPLEFRAME_DRAWLAYERS, "layer < NUM_SIMPLEFRAME_DRAWLAYERS", __LINE__);
    if (layer >= NUM_SIMPLEFRAME_DRAWLAYERS || !m_drawlayerEnabled[layer]) {
        return;
    }
    for (CSimpleRegion* region : m_drawlayers[layer]) {
        region->Draw(batch);
    }
}

/// Draws a frame that another frame draws (a scrolled frame): its own dirty
/// batches rebuilt, then drawn, then its visible children.
void CSimpleFrame::OnFrameRender() {
    if (m_batchDirty != 0) {
        m_batchesInUse.clear();
        for (uint32_t layer = 0; layer < NUM_SIMPLEFRAME_DRAWLAYERS; ++layer) {
            CRenderBatch& batch = m_batches[layer];
            // Only marked layers are refilled: a mask of 4 rebuilds layer 2 and leaves the other
            // batches as they were. A disabled layer that is marked ends up empty, as filling it
            // adds nothing.
            if (m_batchDirty & (1u << layer)) {
                batch.Clear();
                OnFrameRender(&batch, layer);
                batch.Finish();
            }
            if (batch.ItemCount() != 0) {
                m_batchesInUse.push_back(&batch);
            }
        }
        m_batchDirty = 0;
    }
    for (const CRenderBatch& batch : m_batches) {
        CSimpleRender::DrawBatch(&batch);
    }
    for (CSimpleFrame* child : m_children) {
        if (child->IsVisible()) {
            child->OnFrameRender();
        }
    }
}

// The frame owns its title region, so the previous one is deleted here and the last one by the
// destructor.
void CSimpleFrame::SetTitleRegion(CSimpleTitleRegion* region) {
    delete m_titleRegion;
    m_titleRegion = region;
}

void CSimpleFrame::SetBackdrop(CBackdropGenerator* backdrop) {
    // Setting the same backdrop again must not destroy it, hence the comparison.
    if (m_backdrop != nullptr && m_backdrop != backdrop && s_backdropOps.destroy != nullptr) {
        s_backdropOps.destroy(m_backdrop);
    }
    m_backdrop = backdrop;
}

// ---------------------------------------------------------------------------
// Names

void CSimpleFrame::ResolveParentName(const CSimpleFrame* start, const char* text, char* out, uint32_t size) {
    // Seven is the length of "$parent"; text without that prefix is copied unchanged.
    if (QStrCmpI(text, "$parent", 7) != 0) {
        QStrCopy(out, text, size);
        return;
    }
    const char* parentName = "Top";
    // The search includes start itself and skips unnamed frames. With a nearest name of "Bag",
    // "$parentSlot1" becomes "BagSlot1"; with no named frame it becomes "TopSlot1".
    for (const CSimpleFrame* frame = start; frame != nullptr; frame = frame->m_parent) {
        if (frame->m_name != nullptr && frame->m_name[0] != '\0') {
            parentName = frame->m_name;
            break;
        }
    }
    QStrCopy(out, parentName, size);
    QStrPack(out, text + 7, size);
}

/// Registers the frame under a resolved name and binds the script global;
/// a taken name leaves the frame unnamed.
int CSimpleFrame::SetFrameName(const char* resolved, CStatus* status) {
    // The old name goes first, so a refused or empty new name leaves the frame with none. For the
    // same reason the argument must not be the frame's own m_name, which is freed here.
    ClearFrameName();
    if (resolved == nullptr || resolved[0] == '\0') {
        return 0;
    }
    if (!SimpleFrameRegistryAddEntry(resolved, this, 0)) {
        if (status != nullptr) {
            status->Add(STATUS_WARNING, "Frame named '%s' already registered", resolved);
        }
        return 0;
    }
    // The frame keeps its own copy, freed by ClearFrameName, so the caller's buffer may be
    // temporary.
    m_name = QStrDup(resolved);
    m_nameContext = 0;
    RegisterScriptObject(m_name);
    return 1;
}

void CSimpleFrame::ClearFrameName() {
    if (m_name == nullptr) {
        return;
    }
    // The script global is unbound only while a script context exists and the object is still
    // registered there; the registry entry is removed either way.
    if (FrameScript_HasContext() && lua_registered > 0) {
        UnregisterScriptObject(m_name);
    }
    // Needs the name's text, so it comes before the free.
    SimpleFrameRegistryRemoveEntry(m_name, m_nameContext);
    QFREE(m_name);
    m_name = nullptr;
}

// Frees the names of the frame, its regions and all descendants without destroying them.
void CSimpleFrame::ClearChildrenFromSimpleRegistry() {
    ClearFrameName();
    for (CSimpleRegion* region : m_regions) {
        region->ClearFromSimpleRegistry();
    }
    for (CSimpleFrame* child : m_children) {
        child->ClearChildrenFromSimpleRegistry();
    }
}

/// The layout frame of a name, "$parent" resolved against the ancestors.
CLayoutFrame* CSimpleFrame::GetLayoutFrameByName(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    char resolved[1024];
    // Resolution starts at m_parent, so "$parent" never means this frame. Names longer than 1023
    // characters are cut to fit the buffer.
    ResolveParentName(m_parent, name, resolved, sizeof resolved);
    // The qualified call reaches the base class lookup; an unqualified one would come back to this
    // override.
    return CLayoutFrame::GetLayoutFrameByName(resolved);
}

// ---------------------------------------------------------------------------
// Handlers

void CSimpleFrame::RunHandler(FRAMEHANDLER which) {
    // An empty slot is normal and makes the call a no-op, so callers need not test for a handler
    // first.
    if (m_handlers[which] != FRAMESCRIPT_NOHANDLER) {
        FrameScript_Execute(m_handlers[which], this);
    }
}

// The format must match the arguments that follow, as in printf: OnFrameSizeChanged passes two
// doubles for "%f%f".
void CSimpleFrame::RunHandler(FRAMEHANDLER which, const char* format, ...) {
    if (m_handlers[which] == FRAMESCRIPT_NOHANDLER) {
        return;
    }
    va_list args;
    va_start(args, format);
    FrameScript_ExecuteV(m_handlers[which], this, format, args);
    va_end(args);
}
