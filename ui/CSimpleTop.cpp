// The UI root: strata and levels, frame registration, input queues, the
// update and render passes from the interface's screen layer, raising and
// occlusion.

#include "ui/CSimpleTop.h"

#include <algorithm>
#include <vector>

#include "base/Quarn.h"
#include "model/IModel.h"
#include "ui/Coordinate.h"

// Keeps frames in lists by stratum and level, and lets most changes set dirty marks that the next
// paint consumes. Registration and layer changes mark batches, while movement marks levels and the
// mouse. PaintScreen runs OnLayerUpdate, which deletes, lays out and calls handlers, then
// OnLayerRender, which compacts levels, refreshes occlusion and rebuilds marked batches before
// drawing. The input queues are separate from the level lists, so moving a frame between levels
// has to keep both in step. Frames hold links back into these lists (m_strataNode, m_strataLink,
// m_updateSlot, m_deleteSlot), and code that edits a list must keep those links true.
CSimpleTop* CSimpleTop::s_instance = nullptr;

namespace {

// AddFrame, RemoveFrame and the paint callbacks test the same condition again after this report,
// so they do not depend on it ending the program.
void TopAssert(bool ok, const char* text, int line) {
    if (!ok) {
        QErrDisplayError(QERR_ASSERTION, "CSimpleTop", line, text, false, 1);
    }
}

struct INPUTHANDLER {
    EVENTID id;
    EVENTHANDLER handler;
};

// The constructor registers from this table and the destructor unregisters from it, so a row added
// here is handled at both ends.
const INPUTHANDLER kInputHandlers[] = {
    {EVENT_ID_CHAR, CSimpleTop::OnChar},
    {EVENT_ID_IME, CSimpleTop::OnIme},
    {EVENT_ID_KEYDOWN, CSimpleTop::OnKeyDown},
    {EVENT_ID_KEYUP, CSimpleTop::OnKeyUp},
    {EVENT_ID_KEYDOWN_REPEAT, CSimpleTop::OnKeyDownRepeat},
    {EVENT_ID_MOUSEMOVE, CSimpleTop::OnMouseMove},
    {EVENT_ID_MOUSEMOVE_RELATIVE, CSimpleTop::OnMouseMoveRelative},
    {EVENT_ID_MOUSEDOWN, CSimpleTop::OnMouseDown},
    {EVENT_ID_MOUSEUP, CSimpleTop::OnMouseUp},
    {EVENT_ID_MOUSEWHEEL, CSimpleTop::OnMouseWheel},
    {EVENT_ID_SIZE, CSimpleTop::OnDisplaySizeChanged},
};

// The comparisons are strict: rectangles that share just an edge do not overlap. With a.maxx and
// b.minx both 0.5 the intersection has no width and the result is false.
bool Overlaps(const CRect& a, const CRect& b) {
    CRect i = CRect::Intersection(a, b);
    return i.miny < i.maxy && i.minx < i.maxx;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sorted input queue

void CSimpleSortedArray::Insert(const FRAMEPRIORITY& entry) {
    uint32_t at = 0;
    // Passing over equal priorities puts the new entry behind them: inserting 3 into 5, 3, 3, 1
    // gives position 3.
    while (at < m_entries.size() && m_entries[at].priority >= entry.priority) {
        ++at;
    }
    m_entries.insert(m_entries.begin() + at, entry);
    // With the cursor at 2, an insertion at 1 pushes the next unvisited entry to 3, so the cursor
    // follows. An insertion exactly at the cursor leaves it alone, and the new entry is the next
    // one visited.
    if (at < m_cursor) {
        ++m_cursor;
    }
}

// Removes one entry per call, so a frame entered twice keeps its second entry. The false result
// lets UnregisterForEvent skip its cleanup for a frame that was not queued.
bool CSimpleSortedArray::RemoveFirst(const CSimpleFrame* frame) {
    for (uint32_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].frame == frame) {
            m_entries.erase(m_entries.begin() + i);
            if (i < m_cursor) {
                --m_cursor;
            }
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Strata and levels

int CFrameStrataNode::AddFrame(CSimpleFrame* frame) {
    TopAssert(frame->m_strataNode != this, "!frames.IsLinked(frame)", __LINE__);
    if (frame->m_strataNode == this) {
        return m_batchDirty != 0;
    }
    // The stored iterator belongs to the old level's list, so the erase must go through that node,
    // before the link is overwritten. List iterators survive other insertions and erasures, which
    // makes removal possible without a search.
    if (frame->m_strataNode != nullptr) {
        frame->m_strataNode->frames.erase(frame->m_strataLink);
    }
    frame->m_strataLink = frames.insert(frames.end(), frame);
    frame->m_strataNode = this;
    // BuildBatches leaves scrolled frames out, so adding one changes no batch here. For other
    // frames all layer bits are set.
    if ((frame->GetFrameFlags() & FRAME_FLAG_BEING_SCROLLED) == 0) {
        m_batchDirty = 0xFFFFFFFFu;
    }
    if (frame->IsVisible()) {
        frame->RegisterForEvents();
    }
    return m_batchDirty != 0;
}

void CFrameStrataNode::RemoveFrame(CSimpleFrame* frame) {
    TopAssert(frame->m_strataNode == this, "frames.IsLinked(frame)", __LINE__);
    if (frame->m_strataNode != this) {
        return;
    }
    frames.erase(frame->m_strataLink);
    // The update walk compares this pointer with the level that listed the frame, so a frame
    // unlinked by a handler is passed over.
    frame->m_strataNode = nullptr;
    if ((frame->GetFrameFlags() & FRAME_FLAG_BEING_SCROLLED) == 0) {
        m_batchDirty = 0xFFFFFFFFu;
    }
    if (frame->IsVisible()) {
        frame->UnregisterForEvents();
    }
}

/// Rebuilds the dirty batches of the level and its list of non-empty ones.
int CFrameStrataNode::BuildBatches() {
    if (m_batchDirty == 0) {
        return 0;
    }
    // The list is refilled from all layers, clean ones included, so that drawing keeps layer order
    // even when just one batch was rebuilt.
    m_renderList.clear();
    for (uint32_t layer = 0; layer < NUM_SIMPLEFRAME_DRAWLAYERS; ++layer) {
        CRenderBatch& batch = m_batches[layer];
        // One bit stands for one layer: a mask of 0x4 rebuilds layer 2 and leaves the other
        // batches as they were.
        if (m_batchDirty & (1u << layer)) {
            batch.Clear();
            for (CSimpleFrame* frame : frames) {
                if (frame->IsVisible() && (frame->GetFrameFlags() & FRAME_FLAG_BEING_SCROLLED) == 0) {
                    frame->OnFrameRender(&batch, layer);
                }
            }
            batch.Finish();
        }
        if (batch.ItemCount() != 0) {
            m_renderList.push_back(&batch);
        }
    }
    m_batchDirty = 0;
    return 0;
}

// The levels are owned, the frames in them are not; frames have to be gone or unlinked before this
// runs.
CFrameStrata::~CFrameStrata() {
    for (CFrameStrataNode* node : m_levels) {
        delete node;
    }
}

// Creates the missing levels up to the one asked for, so Level(3) on an empty stratum makes four.
// It leaves m_levelCount alone, which is why m_levels can be longer than the used range. Nodes are
// allocated singly, so the pointers frames keep to them survive growth of the vector.
CFrameStrataNode* CFrameStrata::Level(uint32_t level) {
    while (m_levels.size() <= level) {
        m_levels.push_back(new CFrameStrataNode());
    }
    return m_levels[level];
}

/// Removes empty levels so that the used ones run from 0.
void CFrameStrata::CompressLevels() {
    // Example: with levels 0, 3 and 4 used and a count of 5, the gap starts at 1 and ends at 3.
    // The shift is 2, so level 3 becomes 1, level 4 becomes 2 and the count becomes 3.
    uint32_t level = 0;
    int64_t gapStart = -1;
    while (level < m_levelCount) {
        bool empty = m_levels[level]->frames.empty();
        if (empty) {
            if (gapStart < 0) {
                gapStart = level;
            }
            ++level;
            continue;
        }
        if (gapStart >= 0) {
            uint32_t shift = level - uint32_t(gapStart);
            uint32_t count = m_levelCount;
            for (uint32_t l = level; l < count; ++l) {
                // The list is copied because changing a frame's level can relink it and break a
                // walk over the live list.
                std::vector<CSimpleFrame*> frames(m_levels[l]->frames.begin(), m_levels[l]->frames.end());
                for (CSimpleFrame* frame : frames) {
                    frame->SetFrameLevel(int32_t(l - shift), 0);
                }
            }
            m_levelCount = count - shift;
            // The scan resumes where the gap began, since those levels now hold the shifted frames
            // and further gaps may follow.
            level = uint32_t(gapStart);
            gapStart = -1;
            continue;
        }
        ++level;
    }
    // A gap that reaches the end needs no moves, just a smaller count; a stratum with no frames at
    // all ends at 0.
    if (gapStart >= 0) {
        m_levelCount = uint32_t(gapStart);
    }
}

bool CFrameStrata::IsOccluded(CSimpleFrame* frame) const {
    CRect own;
    // A frame without a resolved rectangle counts as uncovered.
    if (!frame->GetRect(&own)) {
        return false;
    }
    // The search starts at the frame's own level, whatever the order within it, so two unrelated
    // overlapping frames on one level each count as covered by the other. The second bound guards
    // against a count beyond the created levels.
    for (uint32_t l = uint32_t(frame->GetFrameLevel()); l < m_levelCount && l < m_levels.size(); ++l) {
        for (CSimpleFrame* other : m_levels[l]->frames) {
            if (other == frame || !other->IsVisible() || other->IsAncestor(frame)) {
                continue;
            }
            CRect rect;
            if (other->GetRect(&rect) && Overlaps(own, rect)) {
                return true;
            }
        }
    }
    return false;
}

// Refreshes the flag that RaiseFrame trusts when called without a check. Hidden toplevel frames
// keep their previous flag. Each test walks the frames at and above a level, so the render pass
// runs this just for strata marked m_levelsDirty.
void CFrameStrata::CheckOcclusion() {
    for (uint32_t l = 0; l < m_levelCount && l < m_levels.size(); ++l) {
        for (CSimpleFrame* frame : m_levels[l]->frames) {
            if ((frame->GetFrameFlags() & FRAME_FLAG_TOPLEVEL) && frame->IsVisible()) {
                frame->SetFrameFlag(FRAME_FLAG_OCCLUDED, IsOccluded(frame));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Construction

CSimpleTop::CSimpleTop() {
    TopAssert(s_instance == nullptr, "!s_instance", __LINE__);
    s_instance = this;
    ScrnLayerCreate(nullptr, 1.0f, SCRN_LAYER_FULLVIEWPORT, nullptr, PaintScreen, &m_screenLayer);
    ScrnLayerCreate(nullptr, 8.0f, SCRN_LAYER_FULLVIEWPORT | SCRN_LAYER_TRANSPARENT, nullptr, PaintCursor,
                    &m_cursorLayer);
    for (const INPUTHANDLER& row : kInputHandlers) {
        // The root is passed as the parameter that the static input handlers cast back.
        EventRegisterEx(row.id, row.handler, this, 1.0f);
    }
    float right = 0.0f;
    float top = 0.0f;
    NDCToDDC(1.0f, 1.0f, &right, &top);
    // The root's rectangle is set directly from the window's upper corner, vertical before
    // horizontal, and marked valid instead of being resolved from anchors.
    m_rect = CRect(0.0f, 0.0f, top, right);
    m_layoutFlags |= LAYOUT_RECT_VALID;
    // The strata must exist before a frame registers, because RegisterFrame indexes this array
    // without a null test.
    for (CFrameStrata*& strata : m_strata) {
        strata = new CFrameStrata();
    }
    float x = 0.0f;
    float y = 0.0f;
    // The position is stored in NDC, the form MouseRecord and DrawCursor convert from. As
    // m_mouseDirty starts at 1, the first update finds the frame under the mouse before it has
    // moved.
    EventInputGetMousePosition(&x, &y);
    DDCToNDC(x, y, &m_lastMouseEvent.x, &m_lastMouseEvent.y);
    m_lastInputTime = OsGetAsyncTimeMsPrecise();
    m_lastMouseEvent.time = m_lastInputTime;
}

void CSimpleTop::DestroyWithFrames(CSimpleTop* top) {
    if (top == nullptr) {
        return;
    }
    // The roots are collected first because deleting frames changes the lists being enumerated.
    // The root object goes last, since departing frames still unregister through its strata and
    // queues.
    std::vector<CSimpleFrame*> roots;
    top->EnumerateFrames(
        [](CSimpleFrame* frame, void* param) {
            if (frame->GetParent() == nullptr) {
                static_cast<std::vector<CSimpleFrame*>*>(param)->push_back(frame);
            }
            return 1;
        },
        &roots);
    for (CSimpleFrame* frame : roots) {
        delete frame;
    }
    delete top;
}

CSimpleTop::~CSimpleTop() {
    SetCursor(nullptr);
    // Waiting frames must go while the strata exist, because UnregisterFrame reads them.
    DeleteListed();
    for (CFrameStrata*& strata : m_strata) {
        delete strata;
        strata = nullptr;
    }
    for (uint32_t i = 0; i < NUM_SIMPLE_EVENTS; ++i) {
        for (int32_t s = 0; s < NUM_FRAME_STRATA; ++s) {
            TopAssert(m_eventqueue[i][s].Count() == 0, "m_eventqueue[i][strata].Count() == 0", __LINE__);
        }
    }
    for (const INPUTHANDLER& row : kInputHandlers) {
        EventUnregisterEx(row.id, row.handler, this, 0xFFFFFFFFu);
    }
    // The layers are destroyed before s_instance is cleared, as their paint callbacks reach the
    // root through it.
    if (m_screenLayer != nullptr) {
        ScrnLayerDestroy(m_screenLayer);
    }
    if (m_cursorLayer != nullptr) {
        ScrnLayerDestroy(m_cursorLayer);
    }
    s_instance = nullptr;
}

// ---------------------------------------------------------------------------
// Registration

void CSimpleTop::RegisterFrame(CSimpleFrame* frame) {
    CFrameStrata* strata = m_strata[frame->GetFrameStrata()];
    uint32_t level = uint32_t(frame->GetFrameLevel());
    CFrameStrataNode* node = strata->Level(level);
    // The count is one past the highest used level. Registering at level 4 with a count of 2 makes
    // it 5, and the empty levels between stay until CompressLevels runs.
    if (level >= strata->m_levelCount) {
        strata->m_levelCount = level + 1;
    }
    if (node->AddFrame(frame)) {
        strata->m_batchDirty = 1;
    }
    strata->m_levelsDirty = 1;
}

// Finds the level from the frame's present stratum and level, so a caller changing either must
// unregister first and assign afterwards.
void CSimpleTop::UnregisterFrame(CSimpleFrame* frame) {
    CFrameStrata* strata = m_strata[frame->GetFrameStrata()];
    CFrameStrataNode* node = strata->Level(uint32_t(frame->GetFrameLevel()));
    node->RemoveFrame(frame);
    if (node->m_batchDirty != 0) {
        strata->m_batchDirty = 1;
    }
    strata->m_levelsDirty = 1;
    if (frame->m_initialized_state == STATE_DELETED) {
        // A frame destroyed directly leaves every place that names it.
        if (frame->m_updateSlot != 0 && frame->m_updateSlot <= m_updateWalk.size()) {
            // Slots hold the index plus one, with 0 for none: slot 3 names entry 2. The entry is
            // nulled and not erased, so other frames' slots stay right and a running walk keeps
            // its place.
            m_updateWalk[frame->m_updateSlot - 1].first = nullptr;
            frame->m_updateSlot = 0;
        }
        if (frame->m_deleteSlot != 0 && frame->m_deleteSlot <= m_deleteList.size()) {
            m_deleteList[frame->m_deleteSlot - 1] = nullptr;
            frame->m_deleteSlot = 0;
        }
        if (m_moveResizeFrame == frame) {
            StopMoveOrResizeFrame();
        }
        if (m_mouseFocus == frame) {
            m_mouseFocus = nullptr;
            m_mouseDirty = 1;
        }
        if (m_mouseCapture == frame) {
            m_mouseCapture = nullptr;
        }
        // One frame may own several held keys, so all slots are searched.
        for (CSimpleFrame*& slot : m_keydownFrames) {
            if (slot == frame) {
                slot = nullptr;
            }
        }
    }
}

// m_deleteSlot can name a single entry, so a frame must be listed at most once at a time.
void CSimpleTop::RegisterForDelete(CSimpleFrame* frame) {
    m_deleteList.push_back(frame);
    frame->m_deleteSlot = uint32_t(m_deleteList.size());
}

/// Destroys the listed frames in the order they were listed, and those
/// listed while it runs. A frame destroyed with another (a child with its
/// parent) has cleared its entry.
void CSimpleTop::DeleteListed() {
    // Index and size are read afresh each turn because a destructor may append to the list and
    // move its storage.
    for (size_t i = 0; i < m_deleteList.size(); ++i) {
        CSimpleFrame* frame = m_deleteList[i];
        if (frame == nullptr) {
            continue;
        }
        // The entry and slot are cleared before the delete, so that UnregisterFrame finds no slot
        // to clean while the frame is being destroyed.
        m_deleteList[i] = nullptr;
        frame->m_deleteSlot = 0;
        delete frame;
    }
    m_deleteList.clear();
}

/// Enters a visible, live frame in the queue of a kind; TOOLTIP frames take
/// no input.
void CSimpleTop::RegisterForEvent(CSimpleFrame* frame, CSimpleEventType kind, uint32_t priority) {
    TopAssert(kind < NUM_SIMPLE_EVENTS, "event < NUM_SIMPLE_EVENTS", __LINE__);
    TopAssert(frame->IsVisible(), "frame->IsVisible()", __LINE__);
    // A frame waiting for deletion can still be shown by a script; it just
    // takes no input.
    if (!frame->IsInitialized() || kind >= NUM_SIMPLE_EVENTS) {
        return;
    }
    // The level is copied at registration; a later level change reaches the queue order only by
    // registering again.
    if (priority == FRAME_PRIORITY_LEVEL) {
        priority = uint32_t(frame->GetFrameLevel());
    }
    if (frame->GetFrameStrata() == FRAME_STRATA_TOOLTIP) {
        return;
    }
    m_eventqueue[kind][frame->GetFrameStrata()].Insert(FRAMEPRIORITY{frame, priority});
    // A new entry may lie under a still mouse, so the next update searches again.
    if (kind == SIMPLE_EVENT_MOUSE) {
        m_mouseDirty = 1;
    }
}

void CSimpleTop::UnregisterForEvent(CSimpleFrame* frame, CSimpleEventType kind) {
    if (kind >= NUM_SIMPLE_EVENTS) {
        return;
    }
    // A frame not in the queue has no input state to give up here, so a repeated call changes
    // nothing.
    if (!m_eventqueue[kind][frame->GetFrameStrata()].RemoveFirst(frame)) {
        return;
    }
    if (kind == SIMPLE_EVENT_KEY) {
        for (CSimpleFrame*& slot : m_keydownFrames) {
            if (slot == frame) {
                slot = nullptr;
            }
        }
    }
    if (kind == SIMPLE_EVENT_MOUSE) {
        if (m_mouseCapture == frame) {
            m_mouseCapture = nullptr;
        }
        // Focus is cleared before the exit call, so a handler that asks for the focus no longer
        // finds this frame. A frame already being destroyed gets no call.
        if (m_mouseFocus == frame) {
            m_mouseFocus = nullptr;
            m_mouseDirty = 1;
            if (frame->m_initialized_state != STATE_DELETED) {
                frame->OnLayerCursorExit(1);
            }
        }
    }
}

void CSimpleTop::NotifyFrameLayerChanged(CSimpleFrame* frame, uint32_t layer) {
    // A scrolled frame is absent from its level's batches, so it updates its own batch instead.
    if (frame->GetFrameFlags() & FRAME_FLAG_BEING_SCROLLED) {
        frame->OnUpdateBatch(layer);
        return;
    }
    CFrameStrata* strata = m_strata[frame->GetFrameStrata()];
    // Both marks are needed: the render pass looks at levels just when the stratum is marked, and
    // BuildBatches then checks each level's own bits.
    strata->Level(uint32_t(frame->GetFrameLevel()))->m_batchDirty |= 1u << layer;
    strata->m_batchDirty = 1;
}

void CSimpleTop::NotifyFrameMovedOrResized(CSimpleFrame* frame) {
    m_strata[frame->GetFrameStrata()]->m_levelsDirty = 1;
    // During a drag the dragged frame is raised on a move of any frame. Passing 0 relies on the
    // flag from the last occlusion pass and avoids a full test for each step.
    if (m_moveResizeFrame != nullptr) {
        RaiseFrame(m_moveResizeFrame, 0);
    }
    m_mouseDirty = 1;
}

/// Brings the frame's toplevel frame above its stratum when it is covered.
int CSimpleTop::RaiseFrame(CSimpleFrame* frame, int check) {
    // The result is 0 when there is no toplevel frame and 1 otherwise, even if nothing had to be
    // raised.
    CSimpleFrame* toplevel = frame->GetToplevelFrame();
    if (toplevel == nullptr) {
        return 0;
    }
    CFrameStrata* strata = m_strata[toplevel->GetFrameStrata()];
    if (check) {
        CRect rect;
        // Occlusion compares rectangles, so a missing or pending one is resolved first.
        if (!toplevel->GetRect(&rect) || toplevel->IsResizePending()) {
            toplevel->Resize(1);
        }
        toplevel->SetFrameFlag(FRAME_FLAG_OCCLUDED, strata->IsOccluded(toplevel));
    }
    if (toplevel->GetFrameFlags() & FRAME_FLAG_OCCLUDED) {
        // Changing the level takes the frame out of the mouse queue and back, and
        // UnregisterForEvent drops the capture on the way. Restoring it keeps a press in progress
        // with its frame.
        CSimpleFrame* capture = m_mouseCapture;
        // The count is one past the top: with levels 0 to 2 used the frame goes to 3. The level it
        // leaves may become a gap, which a later compaction closes.
        toplevel->SetFrameLevel(int32_t(strata->m_levelCount), 1);
        m_mouseCapture = capture;
        toplevel->SetFrameFlag(FRAME_FLAG_OCCLUDED, 0);
    }
    return 1;
}

void CSimpleTop::EnumerateFrames(ENUMCALLBACK callback, void* param) {
    for (CFrameStrata* strata : m_strata) {
        for (uint32_t l = 0; l < strata->m_levels.size(); ++l) {
            // The copy lets the callback relink frames, but it holds plain pointers, so a callback
            // must not destroy frames still to be visited. A frame moved to a later level is
            // visited again.
            std::vector<CSimpleFrame*> frames(strata->m_levels[l]->frames.begin(), strata->m_levels[l]->frames.end());
            for (CSimpleFrame* frame : frames) {
                if (!callback(frame, param)) {
                    return;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The passes

/// Deferred deletions, layout, OnUpdate of every visible frame, layout
/// again, and a new search for the frame under a still mouse.
void CSimpleTop::OnLayerUpdate(float elapsedSec) {
    DeleteListed();
    CLayoutFrame::ResizeAllPending();
    // The walk is over the frames listed when it starts: a handler may
    // destroy a frame (its entry is cleared) or move it to another level
    // (it then waits for the next walk), and a new frame waits too. A walk
    // under way (its list not empty) is not begun again from a handler.
    if (m_updateWalk.empty()) {
        for (CFrameStrata* strata : m_strata) {
            for (uint32_t l = 0; l < strata->m_levelCount && l < strata->m_levels.size(); ++l) {
                CFrameStrataNode* node = strata->m_levels[l];
                for (CSimpleFrame* frame : node->frames) {
                    m_updateWalk.emplace_back(frame, node);
                    // Taken after the append, so this is the index plus one that UnregisterFrame
                    // expects.
                    frame->m_updateSlot = uint32_t(m_updateWalk.size());
                }
            }
        }
        for (size_t i = 0; i < m_updateWalk.size(); ++i) {
            CSimpleFrame* frame = m_updateWalk[i].first;
            if (frame != nullptr && frame->m_strataNode == m_updateWalk[i].second && frame->IsVisible()) {
                frame->OnLayerUpdate(elapsedSec);
            }
        }
        // Left-over slots would make a later UnregisterFrame clear another frame's entry in the
        // next walk.
        for (const auto& entry : m_updateWalk) {
            if (entry.first != nullptr) {
                entry.first->m_updateSlot = 0;
            }
        }
        m_updateWalk.clear();
    }
    // Handlers may have moved frames, and the mouse search below needs current rectangles.
    CLayoutFrame::ResizeAllPending();
    if (m_mouseDirty) {
        // Cleared before the call, so marks set by enter and leave handlers last until the next
        // update.
        m_mouseDirty = 0;
        // OnMouseMove copies the event's time into m_lastInputTime. With a key at 500 and the last
        // mouse event at 300, sending the old time would turn the input clock back to 300.
        m_lastMouseEvent.time = m_lastInputTime;
        OnMouseMove(&m_lastMouseEvent, this);
    }
}

/// Per stratum: compaction and occlusion when needed, batch rebuild, drawing.
void CSimpleTop::OnLayerRender() {
    CameraSetupScreenProjection(m_rect, C2Vector(0.0f, 0.0f), 0.0f);
    for (CFrameStrata* strata : m_strata) {
        if (strata->m_levelsDirty) {
            // Compaction moves frames through the mouse queue, which would drop the capture, so it
            // waits while a button press is held by a frame.
            if (m_mouseCapture == nullptr) {
                strata->CompressLevels();
            }
            strata->CheckOcclusion();
            // Compaction registers frames again and sets this mark itself, so clearing it earlier
            // would repeat the work on the next render.
            strata->m_levelsDirty = 0;
        }
        if (strata->m_batchDirty) {
            strata->m_batchDirty = 0;
            for (CFrameStrataNode* node : strata->m_levels) {
                node->BuildBatches();
            }
        }
        // Drawing runs by stratum, then level, then layer, each from low to high, so later batches
        // land on top.
        for (uint32_t l = 0; l < strata->m_levelCount && l < strata->m_levels.size(); ++l) {
            for (CRenderBatch* batch : strata->m_levels[l]->m_renderList) {
                CSimpleRender::DrawBatch(batch);
            }
        }
    }
}

void CSimpleTop::PaintScreen(void*, const RECTF*, const RECTF*, float elapsed) {
    TopAssert(s_instance != nullptr, "s_instance", __LINE__);
    if (s_instance != nullptr) {
        // Updating first means the drawing shows this pass's layout and script changes.
        s_instance->OnLayerUpdate(elapsed);
        s_instance->OnLayerRender();
    }
}

void CSimpleTop::PaintCursor(void*, const RECTF*, const RECTF*, float) {
    TopAssert(s_instance != nullptr, "s_instance", __LINE__);
    if (s_instance != nullptr) {
        s_instance->DrawCursor();
    }
}

// The root keeps a duplicate handle of its own and closes it on replacement; null removes the
// cursor model.
void CSimpleTop::SetCursor(HMODEL__* model) {
    if (m_cursorModel != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_cursorModel));
    }
    m_cursorModel =
        model != nullptr ? reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model))) : nullptr;
}

void CSimpleTop::DrawCursor() {
    if (m_cursorModel == nullptr || m_cursorShown == 0) {
        return;
    }
    CameraSetupScreenProjection(m_rect, C2Vector(0.0f, 0.0f), 0.0f);
    float x = 0.0f;
    float y = 0.0f;
    // The stored mouse position is in NDC, while the projection set above works in the units of
    // m_rect.
    NDCToDDC(m_lastMouseEvent.x, m_lastMouseEvent.y, &x, &y);
    const NVeltrax::C3Vector zero(0.0f, 0.0f, 0.0f);
    ModelAnimate(m_cursorModel, NVeltrax::C3Vector(x, y, 0.0f), 0.0f, NVeltrax::C3Vector(0.0f, 0.0f, 1.0f), 1.0f, zero,
                 zero, 0xFFFFFFFFu);
    ModelAddToScene(m_cursorModel, 0);
    ModelRenderScene(nullptr);
}
