#ifndef UI_CLAYOUTFRAME_H
#define UI_CLAYOUTFRAME_H

// The anchored rectangle beneath every element of the interface. Up to nine
// anchors tie points of the frame to points of other layout frames; with an
// explicit size and a layout scale they resolve the rectangle in screen
// units. A change queues the frame on the one resize queue, which the UI root
// drains in passes; a frame that cannot resolve is dropped after six passes.
// The queue keeps frames by anchor depth (a frame anchored to nothing is at
// depth 0, any other one level below its deepest relative), so one pass
// resolves every relative before the frames anchored to it; each relative
// indexes its dependents and counts their anchors, so anchoring, detaching
// and queueing cost the same with ten frames as with ten thousand.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "base/Quarn.h"
#include "math/Math.h"

class CStatus;
class XMLNode;
class CLayoutFrame;

using NVeltrax::C2Vector;
using NVeltrax::CRect;

enum FRAMEPOINT : int32_t {
    FRAMEPOINT_TOPLEFT = 0,
    FRAMEPOINT_TOP = 1,
    FRAMEPOINT_TOPRIGHT = 2,
    FRAMEPOINT_LEFT = 3,
    FRAMEPOINT_CENTER = 4,
    FRAMEPOINT_RIGHT = 5,
    FRAMEPOINT_BOTTOMLEFT = 6,
    FRAMEPOINT_BOTTOM = 7,
    FRAMEPOINT_BOTTOMRIGHT = 8,
    FRAMEPOINT_NUMPOINTS = 9,
};

// A coordinate that cannot be resolved.
extern const float kLayoutUnresolved;
// Edges, sizes and scales closer than this count as unchanged.
constexpr float kLayoutEpsilon = 2.384185791015625e-07f;
constexpr uint8_t kLayoutResizePasses = 6;

enum : uint32_t {
    LAYOUT_RECT_VALID = 0x1,
    LAYOUT_RESIZE_DEFERRED = 0x2,
    LAYOUT_RESIZE_PENDING = 0x4,
};

// One anchor: the x or y it gives, or kLayoutUnresolved.
class CFramePoint {
public:
    virtual ~CFramePoint() = default;
    virtual float X(float scale) const = 0;
    virtual float Y(float scale) const = 0;
    virtual CLayoutFrame* GetRelative() const { return nullptr; }
};

class CFramePointRelative : public CFramePoint {
public:
    CFramePointRelative(CLayoutFrame* relative, FRAMEPOINT relativePoint, float offsetX, float offsetY);
    float X(float scale) const override;
    float Y(float scale) const override;
    CLayoutFrame* GetRelative() const override { return m_relative; }

    CLayoutFrame* m_relative;
    FRAMEPOINT m_relativePoint;
    float m_offsetX;
    float m_offsetY;
};

class CLayoutFrame {
public:
    // A frame anchored to this one, with the change bits it listens to.
    struct FRAMENODE {
        CLayoutFrame* frame;
        uint32_t changed;
    };
    using RESIZEQUEUE = std::list<CLayoutFrame*>;

    //                  interface
    CLayoutFrame();
    virtual ~CLayoutFrame();
    virtual void OnFrameSizeChanged(const CRect& rect);
    virtual int OnFrameResize();
    virtual void LoadXML(const XMLNode* node, CStatus* status);
    virtual CLayoutFrame* GetLayoutParent();
    virtual void SetDeferredResize(int on);
    virtual int SetRect(const CRect& rect);
    virtual int GetRect(CRect* rect) const;
    virtual void SetLayoutScale(float scale, bool force);
    virtual float GetWidth();
    virtual float GetHeight();
    virtual bool IsAttachmentOrigin() const;
    virtual CLayoutFrame* GetLayoutFrameByName(const char* name);

    void SetPoint(FRAMEPOINT point, CLayoutFrame* relative, FRAMEPOINT relativePoint, float offsetX, float offsetY,
                  int resize);
    void SetAllPoints(CLayoutFrame* relative, int resize);
    void ClearAllPoints(int resize);
    CFramePoint* GetPoint(uint32_t whichPoint) const;
    float Left();
    float Right();
    float Top();
    float Bottom();
    float CenterX();
    float CenterY();
    float GetFirstPointX(const FRAMEPOINT* points, uint32_t count);
    float GetFirstPointY(const FRAMEPOINT* points, uint32_t count);
    static float SynthesizeSide(float center, float opposite, float size);
    static float SynthesizeCenter(float low, float high, float size);
    int CalculateRect(CRect* rect);
    void Resize(int force);
    static uint32_t ResizePending();
    // Passes until one resolves nothing; the total resolved.
    static uint32_t ResizeAllPending();
    bool IsResizePending() const;
    bool IsResizeDependency(CLayoutFrame* frame) const;
    void SetWidth(float width);
    void SetHeight(float height);
    bool PtInFrameRect(const C2Vector& point) const;
    int DragBy(CLayoutFrame* top, float dx, float dy, FRAMEPOINT point, CRect* out = nullptr);
    int FlattenFrame(CLayoutFrame* top, float width, float height, float dx, float dy, CRect* out = nullptr);
    void DestroyLayout();
    float GetLayoutScale() const { return m_layoutScale; }
    uint32_t GetLayoutFlags() const { return m_layoutFlags; }
    void SetResizeBounds(float minWidth, float minHeight, float maxWidth, float maxHeight);
    // The raw rectangle, valid or not.
    const CRect& RawRect() const { return m_rect; }
    // The change bits between two rectangles (0x1 to 0x20).
    static uint32_t ChangeMask(const CRect& before, const CRect& after);

    CLayoutFrame(const CLayoutFrame&) = delete;
    CLayoutFrame& operator=(const CLayoutFrame&) = delete;

    CFramePoint* m_points[FRAMEPOINT_NUMPOINTS] = {};
    uint8_t m_resolving = 0;
    std::vector<FRAMENODE> m_dependents;
    uint8_t m_resizePasses = 0;
    uint32_t m_layoutFlags = 0;
    CRect m_rect;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_layoutScale = 1.0f;
    float m_minResize[2] = {0.0f, 0.0f};  // height, width
    float m_maxResize[2] = {0.0f, 0.0f};  // height, width
    bool m_queued = false;                // in the resize queue at m_resizeLink
    RESIZEQUEUE::iterator m_resizeLink;
    // 0 without anchors, else one more than the deepest relative's.
    uint32_t m_layoutDepth = 0;

private:
    // Adds one anchor of `frame`; false when refused as a cycle.
    bool RegisterResize(CLayoutFrame* frame, uint32_t mask);
    // Takes one anchor of `frame` away; the entry goes with the last one.
    void RemoveDependent(CLayoutFrame* frame);
    void DestroyPoint(uint32_t point);
    // The first of the points that resolves along an axis (CFramePoint::X or Y).
    float GetFirstPoint(const FRAMEPOINT* points, uint32_t count, float (CFramePoint::*axis)(float) const);
    uint32_t DepthFromPoints() const;
    // Recomputes the depth after an anchor change, and the dependents' with it.
    void UpdateDepth();
    void Enqueue();
    void Dequeue();

    // Each dependent's position in m_dependents, and its anchor count there.
    struct DEPENDENTENTRY {
        uint32_t at;
        uint32_t anchors;
    };
    std::unordered_map<CLayoutFrame*, DEPENDENTENTRY> m_dependentIndex;
    uint32_t m_queueSlot = 0;  // the depth list holding the frame, or a pass state
    uint32_t m_walkMark = 0;   // the last dependency walk that visited the frame
};

// The draggable title area of a frame: a layout frame whose anchors resolve
// against its frame.
class CSimpleTitleRegion : public CLayoutFrame {
public:
    explicit CSimpleTitleRegion(CLayoutFrame* layoutParent);
    CLayoutFrame* GetLayoutParent() override;

    CLayoutFrame* m_layoutParent;
};

#endif
