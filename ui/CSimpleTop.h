#ifndef UI_CSIMPLETOP_H
#define UI_CSIMPLETOP_H

// The root of the interface, one at a time: a layout frame over the whole
// window that keeps every frame sorted into eight strata and numbered levels,
// updates and draws them from its screen layer, decides which frame is on top
// and dispatches input to them from the event engine.

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "events/Events.h"
#include "screen/Screen.h"
#include "ui/CLayoutFrame.h"
#include "ui/CRenderBatch.h"
#include "ui/CSimpleFrame.h"
#include "ui/UITypes.h"

struct HMODEL__;

struct FRAMEPRIORITY {
    CSimpleFrame* frame;
    uint32_t priority;
};

// Entries sorted by priority, highest first, equal ones in arrival order. An
// insertion or removal before the cursor moves the cursor with it, so a
// dispatch walk neither skips nor repeats an entry while handlers register
// or unregister frames.
class CSimpleSortedArray {
public:
    //                  interface
    void Insert(const FRAMEPRIORITY& entry);
    bool RemoveFirst(const CSimpleFrame* frame);
    uint32_t Count() const { return uint32_t(m_entries.size()); }
    const FRAMEPRIORITY& operator[](uint32_t index) const { return m_entries[index]; }

    uint32_t m_cursor = 0;

private:
    std::vector<FRAMEPRIORITY> m_entries;
};

class CFrameStrataNode {
public:
    //                  interface
    int AddFrame(CSimpleFrame* frame);
    void RemoveFrame(CSimpleFrame* frame);
    int BuildBatches();

    std::list<CSimpleFrame*> frames;  // registration order
    CRenderBatch m_batches[NUM_SIMPLEFRAME_DRAWLAYERS];
    uint32_t m_batchDirty = 0;
    std::vector<CRenderBatch*> m_renderList;
};

class CFrameStrata {
public:
    //                  interface
    ~CFrameStrata();
    CFrameStrataNode* Level(uint32_t level);
    void CompressLevels();
    void CheckOcclusion();
    // True when the frame is covered by another visible frame at its level or
    // above that is not one of its descendants.
    bool IsOccluded(CSimpleFrame* frame) const;

    int32_t m_batchDirty = 0;
    int32_t m_levelsDirty = 0;
    uint32_t m_levelCount = 0;
    std::vector<CFrameStrataNode*> m_levels;
};

enum MOVERESIZE_REASON : int32_t {
    MOVERESIZE_NONE = 0,
    MOVERESIZE_MODIFIER = 1,
    MOVERESIZE_TITLE = 2,
    MOVERESIZE_SCRIPT = 3,
};

// Kind codes of the event records the root builds.
enum : uint32_t {
    UIEVENT_CHAR = 0x40060067u,
    UIEVENT_IME = 0x40060068u,
    UIEVENT_KEYDOWN = 0x40060064u,
    UIEVENT_KEYDOWN_REPEAT = 0x40060065u,
    UIEVENT_KEYUP = 0x40060066u,
    UIEVENT_MOUSEDOWN = 0x400500C8u,
    UIEVENT_MOUSEUP = 0x400500C9u,
    UIEVENT_MOUSEMOVE = 0x400500CAu,
    UIEVENT_MOUSEMOVE_RELATIVE = 0x400500CBu,
    UIEVENT_MOUSEWHEEL = 0x400500CDu,
    UIEVENT_SIZE = 0x40040064u,
};

constexpr uint32_t kKeydownSlots = 780;

class CSimpleTop : public CLayoutFrame {
public:
    using MOUSEDOWNFILTER = int (*)(const CMouseEvent& event);
    using DISPLAYSIZECALLBACK = int (*)(const CSizeEvent& event);
    using ENUMCALLBACK = int (*)(CSimpleFrame* frame, void* param);

    //                  interface
    CSimpleTop();
    ~CSimpleTop() override;
    static CSimpleTop* s_instance;

    void RegisterFrame(CSimpleFrame* frame);
    void UnregisterFrame(CSimpleFrame* frame);
    void RegisterForDelete(CSimpleFrame* frame);
    void ValidateDeletedFrame(CSimpleFrame*) {}
    void RegisterForEvent(CSimpleFrame* frame, CSimpleEventType kind, uint32_t priority);
    void UnregisterForEvent(CSimpleFrame* frame, CSimpleEventType kind);
    void NotifyFrameLayerChanged(CSimpleFrame* frame, uint32_t layer);
    void NotifyFrameMovedOrResized(CSimpleFrame* frame);
    int RaiseFrame(CSimpleFrame* frame, int check);
    int LowerFrame(CSimpleFrame*) { return 0; }
    void EnumerateFrames(ENUMCALLBACK callback, void* param);
    // Deletes every frame without a parent (each takes its children), then
    // the root itself: the end of an interface.
    static void DestroyWithFrames(CSimpleTop* top);
    void OnLayerUpdate(float elapsedSec);
    void OnLayerRender();
    static void PaintScreen(void* param, const RECTF* rect, const RECTF* visible, float elapsed);
    static void PaintCursor(void* param, const RECTF* rect, const RECTF* visible, float elapsed);

    // Input (registered with the event engine at priority 1.0).
    static int OnChar(const void* data, void* param);
    static int OnIme(const void* data, void* param);
    static int OnKeyDown(const void* data, void* param);
    static int OnKeyUp(const void* data, void* param);
    static int OnKeyDownRepeat(const void* data, void* param);
    static int OnMouseMove(const void* data, void* param);
    static int OnMouseMoveRelative(const void* data, void* param);
    static int OnMouseDown(const void* data, void* param);
    static int OnMouseUp(const void* data, void* param);
    static int OnMouseWheel(const void* data, void* param);
    static int OnDisplaySizeChanged(const void* data, void* param);

    int StartMoveOrResizeFrame(const CMouseEvent& event, MOVERESIZE_REASON reason, int resize);
    int StartMoveOrResizeFrame(CSimpleFrame* frame, MOVERESIZE_REASON reason, float x, float y, int resize);
    int StartMoveOrResizeFrame(CSimpleFrame* frame, MOVERESIZE_REASON reason, float x, float y, FRAMEPOINT point);
    void StopMoveOrResizeFrame();
    // The grab zone of a point within a rectangle (3 x 3 quarters).
    static FRAMEPOINT GrabZone(const CRect& rect, float x, float y);
    void SetCursor(HMODEL__* model);
    void DrawCursor();

    CFrameStrata* Strata(int32_t strata) const { return m_strata[strata]; }
    CSimpleFrame* GetMouseFocus() const { return m_mouseFocus; }
    CSimpleFrame* GetMouseCapture() const { return m_mouseCapture; }
    CSimpleFrame* GetKeydownFrame(uint32_t key) const { return key < kKeydownSlots ? m_keydownFrames[key] : nullptr; }
    const CSimpleSortedArray& EventQueue(CSimpleEventType kind, int32_t strata) const {
        return m_eventqueue[kind][strata];
    }
    CSimpleFrame* GetMoveResizeFrame() const { return m_moveResizeFrame; }
    FRAMEPOINT GetMoveResizePoint() const { return m_moveResizePoint; }

    HLAYER m_screenLayer = nullptr;
    HLAYER m_cursorLayer = nullptr;
    HMODEL__* m_cursorModel = nullptr;
    int32_t m_cursorShown = 1;
    CSimpleFrame* m_mouseFocus = nullptr;
    CSimpleFrame* m_mouseCapture = nullptr;
    CSimpleFrame* m_keydownFrames[kKeydownSlots] = {};
    std::vector<CSimpleFrame*> m_deleteList;
    CFrameStrata* m_strata[NUM_FRAME_STRATA] = {};
    int32_t m_layoutMode = 0;
    CSimpleFrame* m_moveResizeFrame = nullptr;
    MOVERESIZE_REASON m_moveResizeReason = MOVERESIZE_NONE;
    FRAMEPOINT m_moveResizePoint = FRAMEPOINT_CENTER;
    float m_moveResizeLast[2] = {0.0f, 0.0f};
    CSimpleSortedArray m_eventqueue[NUM_SIMPLE_EVENTS][NUM_FRAME_STRATA];
    uint32_t m_lastInputTime = 0;
    int32_t m_mouseDirty = 1;
    EVENT_DATA_MOUSE m_lastMouseEvent = {};
    MOUSEDOWNFILTER m_mouseDownFilter = nullptr;
    DISPLAYSIZECALLBACK m_displaySizeCallback = nullptr;
    // The frames of the running update walk with the levels that listed
    // them (empty between walks); a frame destroyed during the walk leaves a
    // null entry.
    std::vector<std::pair<CSimpleFrame*, CFrameStrataNode*>> m_updateWalk;

private:
    // Destroys the frames waiting in m_deleteList; the list is then empty.
    void DeleteListed();
    // Offers the event to the frames of one input kind, top stratum first;
    // the frame that took it, or null.
    template <class EVENT>
    CSimpleFrame* Dispatch(CSimpleEventType kind, const EVENT& event, int (CSimpleFrame::*handler)(const EVENT&));
};

#endif
