#ifndef UI_CSIMPLEFRAME_H
#define UI_CSIMPLEFRAME_H

// The frame of the interface: a script-visible object that is also an
// anchored rectangle. It has a parent and ordered children, a stratum and a
// level in the UI root's drawing order, five draw layers of regions, an
// alpha, a hit rectangle, the input kinds it asks for, and the compiled script
// handlers its input and life cycle run.

#include <cstdint>
#include <list>
#include <vector>

#include "events/Events.h"
#include "gx/Gx.h"
#include "ui/CLayoutFrame.h"
#include "ui/CRenderBatch.h"
#include "ui/FrameScriptHost.h"
#include "ui/UITypes.h"

class CSimpleTop;
class CSimpleRegion;
class CBackdropGenerator;
class CStatus;
class XMLNode;

// Input event records: a header (kind code) and a copy of the event data.
class CEvent {
public:
    explicit CEvent(uint32_t kind = 0xFFFFFFFFu) : m_kind(kind) {}
    virtual ~CEvent() = default;

    uint32_t m_reserved0 = 0;
    uint32_t m_kind;
    uint32_t m_reserved1 = 0;
};

class CMouseEvent : public CEvent {
public:
    explicit CMouseEvent(uint32_t kind = 0xFFFFFFFFu) : CEvent(kind), data() {}
    EVENT_DATA_MOUSE data;  // x and y in screen units
};

class CKeyEvent : public CEvent {
public:
    explicit CKeyEvent(uint32_t kind = 0xFFFFFFFFu) : CEvent(kind), data() {}
    EVENT_DATA_KEY data;
};

class CCharEvent : public CEvent {
public:
    explicit CCharEvent(uint32_t kind = 0xFFFFFFFFu) : CEvent(kind), data() {}
    EVENT_DATA_CHAR data;
};

class CImeEvent : public CEvent {
public:
    explicit CImeEvent(uint32_t kind = 0xFFFFFFFFu) : CEvent(kind), data() {}
    EVENT_DATA_IME data;
};

class CSizeEvent : public CEvent {
public:
    explicit CSizeEvent(uint32_t kind = 0xFFFFFFFFu) : CEvent(kind) {}
    int32_t w = 0;
    int32_t h = 0;
};

// The frame's script handler slots, in this order; OnEvent is the script
// object's own slot.
enum FRAMEHANDLER : uint32_t {
    FRAMEHANDLER_ONLOAD = 0,
    FRAMEHANDLER_ONSIZECHANGED,
    FRAMEHANDLER_ONUPDATE,
    FRAMEHANDLER_ONSHOW,
    FRAMEHANDLER_ONHIDE,
    FRAMEHANDLER_ONENTER,
    FRAMEHANDLER_ONLEAVE,
    FRAMEHANDLER_ONMOUSEDOWN,
    FRAMEHANDLER_ONMOUSEUP,
    FRAMEHANDLER_ONMOUSEWHEEL,
    FRAMEHANDLER_ONDRAGSTART,
    FRAMEHANDLER_ONDRAGSTOP,
    FRAMEHANDLER_ONRECEIVEDRAG,
    FRAMEHANDLER_ONCHAR,
    FRAMEHANDLER_ONKEYDOWN,
    FRAMEHANDLER_ONKEYUP,
    NUM_FRAMEHANDLERS,
};

enum FRAMESTATE : int32_t {
    FRAMESTATE_LIVE = 1,
    FRAMESTATE_DELETE_PENDING = 2,
    STATE_DELETED = 3,
};

class CFrameStrataNode;

class CSimpleFrame : public FrameScript_Object, public CLayoutFrame {
public:
    //                  interface
    explicit CSimpleFrame(CSimpleFrame* parent);
    ~CSimpleFrame() override;
    const char* GetName() const override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    virtual void DelayedDelete();
    virtual void PreLoadXML(const XMLNode* node, CStatus* status);
    void LoadXML(const XMLNode* node, CStatus* status) override;
    virtual void LoadXML_Scripts(const XMLNode* node, CStatus* status);
    void LoadXML_Layers(const XMLNode* node, CStatus* status);
    virtual void PostLoadXML(const XMLNode* node, CStatus* status);
    CLayoutFrame* GetLayoutParent() override;
    virtual void SetAlpha(uint8_t alpha);
    virtual int FrameDefPostInitialize(uint32_t, void*) { return 1; }
    void SetDeferredResize(int on) override;
    void SetLayoutScale(float scale, bool force) override;
    virtual bool TestHitRect(const C2Vector& point);
    virtual void OnLayerShow();
    virtual void OnLayerHide();
    virtual void OnLayerUpdate(float elapsedSec);
    virtual int OnLayerTrackUpdate(const CMouseEvent& event);
    virtual void OnFrameRender(CRenderBatch* batch, uint32_t layer);
    virtual void OnFrameRender();
    void OnFrameSizeChanged(const CRect& rect) override;
    virtual void OnFrameSizeChanged(float width, float height);
    virtual void OnLayerCursorEnter();
    virtual void OnLayerCursorExit(int reason);
    virtual int OnLayerIme(const CImeEvent& event);
    virtual int OnLayerKeyDownRepeat(const CKeyEvent& event);
    virtual int OnLayerChar(const CCharEvent& event);
    virtual int OnLayerKeyDown(const CKeyEvent& event);
    virtual int OnLayerKeyUp(const CKeyEvent& event);
    virtual int OnLayerMouseDown(const CMouseEvent& event);
    virtual int OnLayerMouseUp(const CMouseEvent& event);
    virtual int OnLayerMouseWheel(const CMouseEvent& event);
    virtual int OnLayerMouseMoveRelative(const CMouseEvent& event);
    virtual void OnDragStart(const CMouseEvent& event);
    virtual void OnDragStop(const CMouseEvent& event);
    virtual void OnReceiveDrag(const CMouseEvent& event);
    virtual void LockHighlight(int lock);
    CLayoutFrame* GetLayoutFrameByName(const char* name) override;
    virtual int HideThis();
    virtual int ShowThis();
    virtual void ClearChildrenFromSimpleRegistry();

    // Tree and visibility.
    void SetParent(CSimpleFrame* parent);
    CSimpleFrame* GetParent() const { return m_parent; }
    CSimpleFrame* GetToplevelFrame();
    bool IsAncestor(const CSimpleFrame* frame) const;
    bool IsVisible() const { return m_visible != 0; }
    bool IsShown() const { return m_shown != 0; }
    bool IsInitialized() const { return m_initialized_state == FRAMESTATE_LIVE; }
    void Show();  // the script methods' Show and Hide
    void Hide();
    void SetFrameFlag(uint32_t mask, int on);
    uint32_t GetFrameFlags() const { return m_flags; }
    void SetBeingScrolled(int on);
    void SetFrameStrata(int32_t strata);
    void SetFrameLevel(int32_t level, int shiftChildren);
    int32_t GetFrameStrata() const { return m_strata; }
    int32_t GetFrameLevel() const { return m_level; }
    uint8_t GetAlpha() const { return m_alpha; }
    void Raise();
    void Lower();
    int GetHitRect(CRect* rect) const;
    void SetHitRectInsets(float left, float right, float top, float bottom);
    // Input kinds.
    void RegisterForEvents();
    void UnregisterForEvents();
    void EnableEvent(CSimpleEventType kind, uint32_t priority);
    void DisableEvent(CSimpleEventType kind);
    uint32_t GetEventMask() const { return m_eventmask; }
    void RegisterForDrag(uint32_t buttons) { m_dragButtons = buttons; }
    // Draw layers and regions.
    void EnableDrawLayer(uint32_t layer);
    void DisableDrawLayer(uint32_t layer);
    bool IsDrawLayerEnabled(uint32_t layer) const;
    int SetHighlight(const char* texturePath, EGxBlend blend);
    void RegisterRegion(CSimpleRegion* region);
    void UnregisterRegion(CSimpleRegion* region);
    void AddFrameRegion(CSimpleRegion* region, uint32_t layer);
    void RemoveFrameRegion(CSimpleRegion* region, uint32_t layer);
    void NotifyDrawLayerChanged(uint32_t layer);
    void OnUpdateBatch(uint32_t layer);
    const std::vector<CSimpleRegion*>& Regions() const { return m_regions; }
    const std::vector<CSimpleRegion*>& DrawLayerRegions(uint32_t layer) const { return m_drawlayers[layer]; }
    const std::vector<CSimpleFrame*>& Children() const { return m_children; }
    CSimpleTitleRegion* GetTitleRegion() const { return m_titleRegion; }
    void SetTitleRegion(CSimpleTitleRegion* region);
    CBackdropGenerator* GetBackdrop() const { return m_backdrop; }
    void SetBackdrop(CBackdropGenerator* backdrop);
    // Names: the registered name, set by the loader (PreLoadXML) or by code.
    int SetFrameName(const char* resolved, CStatus* status);
    void ClearFrameName();
    // "$parent" at the start of `text` replaced by the nearest named ancestor
    // from `start` upward ("Top" when none); at most size - 1 characters.
    static void ResolveParentName(const CSimpleFrame* start, const char* text, char* out, uint32_t size);
    // Handler slots.
    int32_t& HandlerSlot(FRAMEHANDLER which) { return m_handlers[which]; }
    int32_t GetHandler(FRAMEHANDLER which) const { return m_handlers[which]; }
    void RunHandler(FRAMEHANDLER which);
    void RunHandler(FRAMEHANDLER which, const char* format, ...);
    bool IsLoading() const { return m_loading != 0; }
    void SetLoading(int on) { m_loading = on; }
    int32_t GetID() const { return m_id; }
    void SetID(int32_t id) { m_id = id; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;
    // Makes and attaches the texture that SetHighlight uses (installed by the
    // texture module); without one SetHighlight answers 0.
    using HIGHLIGHTFACTORY = CSimpleRegion* (*)(CSimpleFrame* frame, const char* path, EGxBlend blend);
    static HIGHLIGHTFACTORY s_highlightFactory;
    // The backdrop generator's operations the frame calls (installed by the
    // backdrop module).
    struct BACKDROPOPS {
        void (*generate)(CBackdropGenerator* backdrop, const CRect& rect);
        void (*destroy)(CBackdropGenerator* backdrop);
    };
    static BACKDROPOPS s_backdropOps;

    CSimpleTop* m_top = nullptr;
    CSimpleFrame* m_parent = nullptr;
    CSimpleTitleRegion* m_titleRegion = nullptr;
    int32_t m_initialized_state = FRAMESTATE_LIVE;
    int32_t m_id = 0;
    char* m_name = nullptr;
    uint32_t m_nameContext = 0;
    uint32_t m_flags = 0;
    int32_t m_strata = FRAME_STRATA_MEDIUM;
    int32_t m_level = 0;
    // The root's level that lists the frame, and its place in that list.
    CFrameStrataNode* m_strataNode = nullptr;
    std::list<CSimpleFrame*>::iterator m_strataLink;
    // The frame's entry in the root's running update walk, plus one; 0
    // outside it. A frame destroyed during the walk clears its entry.
    uint32_t m_updateSlot = 0;
    // The frame's entry in the root's list of delayed deletions, plus one;
    // 0 outside it. A frame destroyed otherwise clears its entry.
    uint32_t m_deleteSlot = 0;
    uint8_t m_alpha = 255;
    uint32_t m_eventmask = 0;
    int32_t m_shown = 0;
    int32_t m_visible = 0;
    CRect m_hitRect;
    CRect m_hitRectInsets;  // bottom, left, top, right
    int32_t m_highlightLocked = 0;
    uint32_t m_dragButtons = 0;
    int32_t m_dragArmed = 0;
    int32_t m_dragging = 0;
    uint32_t m_dragButton = 0;
    C2Vector m_dragStart;
    int32_t m_loading = 0;
    int32_t m_handlers[NUM_FRAMEHANDLERS] = {};
    int32_t m_drawlayerEnabled[NUM_SIMPLEFRAME_DRAWLAYERS] = {1, 1, 1, 1, 0};
    CBackdropGenerator* m_backdrop = nullptr;
    std::vector<CSimpleRegion*> m_regions;
    std::vector<CSimpleRegion*> m_drawlayers[NUM_SIMPLEFRAME_DRAWLAYERS];
    uint32_t m_batchDirty = 0;
    CRenderBatch m_batches[NUM_SIMPLEFRAME_DRAWLAYERS];
    std::vector<CRenderBatch*> m_batchesInUse;
    std::vector<CSimpleFrame*> m_children;
};

// The frame kind Frame of the XML format.
CSimpleFrame* Create_SimpleFrame(CSimpleFrame* parent);

// Writes the UTF-8 form of a code point and a terminating zero; returns the
// zero's position (the buffer for the empty text), null for a null buffer.
char* sputu8(uint32_t code, char* buffer);
const char* FrameMouseButtonName(uint32_t button);
// The key's name; formatted names live in one shared buffer until the next.
const char* FrameKeyName(int32_t key);

#endif
