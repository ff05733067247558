// Layout frames: anchors resolved into rectangles in screen units, the
// resize queue drained in passes, and the drag arithmetic of moving and
// sizing with the mouse.

#include "ui/CLayoutFrame.h"

#include <cmath>
#include <limits>

#include "ui/CSimpleFrame.h"
#include "ui/CSimpleRegion.h"
#include "ui/SimpleRegistry.h"

const float kLayoutUnresolved = std::numeric_limits<float>::infinity();

namespace {

// The process-wide resize queue: one list per anchor depth, drained from
// depth 0 down, so a frame is resolved after every queued relative of its.
struct RESIZEQUEUES {
    std::vector<CLayoutFrame::RESIZEQUEUE> depths;
    size_t waiting = 0;  // frames in the depth lists
    // Frames a pass left unresolved: they wait for the next pass.
    CLayoutFrame::RESIZEQUEUE retry;
};

RESIZEQUEUES& Queues() {
    static RESIZEQUEUES s_resizeQueue;
    return s_resizeQueue;
}

// Queue slots beside the depths: resolving now, or waiting for the next pass.
constexpr uint32_t kSlotRetry = 0xFFFFFFFEu;
constexpr uint32_t kSlotActive = 0xFFFFFFFFu;
// Deeper than any interface nests; a bound on the depth walk all the same.
constexpr uint32_t kMaxLayoutDepth = 1u << 20;

uint32_t s_dependencyWalk = 0;

constexpr FRAMEPOINT kLeftPoints[] = {FRAMEPOINT_TOPLEFT, FRAMEPOINT_LEFT, FRAMEPOINT_BOTTOMLEFT};
constexpr FRAMEPOINT kCenterXPoints[] = {FRAMEPOINT_TOP, FRAMEPOINT_CENTER, FRAMEPOINT_BOTTOM};
constexpr FRAMEPOINT kRightPoints[] = {FRAMEPOINT_TOPRIGHT, FRAMEPOINT_RIGHT, FRAMEPOINT_BOTTOMRIGHT};
constexpr FRAMEPOINT kTopPoints[] = {FRAMEPOINT_TOPLEFT, FRAMEPOINT_TOP, FRAMEPOINT_TOPRIGHT};
constexpr FRAMEPOINT kCenterYPoints[] = {FRAMEPOINT_LEFT, FRAMEPOINT_CENTER, FRAMEPOINT_RIGHT};
constexpr FRAMEPOINT kBottomPoints[] = {FRAMEPOINT_BOTTOMLEFT, FRAMEPOINT_BOTTOM, FRAMEPOINT_BOTTOMRIGHT};

enum : uint8_t {
    GUARD_LEFT = 0x80,
    GUARD_TOP = 0x40,
    GUARD_RIGHT = 0x20,
    GUARD_BOTTOM = 0x10,
    GUARD_CENTERX = 0x08,
    GUARD_CENTERY = 0x04,
};

bool Resolved(float v) { return v != kLayoutUnresolved; }

bool Moved(float a, float b) { return std::fabs(a - b) >= kLayoutEpsilon; }

void RefuseArgument(const char* text) {
    (void)text;
    QErrSetLastError(QERR_INVALID_PARAM);
}

// Clamps a size to non-zero bounds.
float Clamp(float value, float minimum, float maximum) {
    if (minimum != 0.0f && value < minimum) {
        return minimum;
    }
    if (maximum != 0.0f && value > maximum) {
        return maximum;
    }
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------

CFramePointRelative::CFramePointRelative(CLayoutFrame* relative, FRAMEPOINT relativePoint, float offsetX, float offsetY)
    : m_relative(relative), m_relativePoint(relativePoint), m_offsetX(offsetX), m_offsetY(offsetY) {}

namespace {

// A point's place along one axis of the relative's rectangle: its first
// edge, its middle or its last edge, plus the scaled offset. Points run in
// rows from the top left, so the column is the place from the left edge and
// the row the place from the top edge.
float AxisPlace(uint32_t place, float first, float last, float offset) {
    switch (place) {
        case 0: return first + offset;
        case 1: return (first + last) * 0.5f + offset;
        case 2: return last + offset;
        default: return kLayoutUnresolved;
    }
}

// The relative's rectangle as its anchors read it (an attachment origin's
// moved to have its left and bottom at 0), false while it has none.
bool RelativeRect(CLayoutFrame* relative, CRect* r) {
    if (!relative->GetRect(r)) {
        return false;
    }
    if (relative->IsAttachmentOrigin()) {
        *r = CRect(0.0f, 0.0f, r->maxy - r->miny, r->maxx - r->minx);
    }
    return true;
}

bool IsPoint(FRAMEPOINT point) { return point >= FRAMEPOINT_TOPLEFT && point < FRAMEPOINT_NUMPOINTS; }

}  // namespace

/// The x this anchor gives, or unresolved while the relative has no rectangle.
float CFramePointRelative::X(float scale) const {
    CRect r;
    if (!RelativeRect(m_relative, &r) || !IsPoint(m_relativePoint)) {
        return kLayoutUnresolved;
    }
    return AxisPlace(uint32_t(m_relativePoint) % 3, r.minx, r.maxx, m_offsetX * scale);
}

/// The y this anchor gives, or unresolved.
float CFramePointRelative::Y(float scale) const {
    CRect r;
    if (!RelativeRect(m_relative, &r) || !IsPoint(m_relativePoint)) {
        return kLayoutUnresolved;
    }
    return AxisPlace(uint32_t(m_relativePoint) / 3, r.maxy, r.miny, m_offsetY * scale);
}

// ---------------------------------------------------------------------------

CLayoutFrame::CLayoutFrame() = default;

CLayoutFrame::~CLayoutFrame() { DestroyLayout(); }

/// Queues the dependents whose change bits the new rectangle touches.
void CLayoutFrame::OnFrameSizeChanged(const CRect& rect) {
    uint32_t mask = ChangeMask(m_rect, rect);
    // Resizing a dependent only queues it, so the list stays as it is.
    for (size_t i = 0; i < m_dependents.size(); ++i) {
        if ((m_dependents[i].changed & mask) != 0) {
            m_dependents[i].frame->Resize(0);
        }
    }
}

/// The change bits between two rectangles; a first resolution (old width or
/// height 0) moves every edge.
uint32_t CLayoutFrame::ChangeMask(const CRect& before, const CRect& after) {
    bool left = Moved(before.minx, after.minx);
    bool right = Moved(before.maxx, after.maxx);
    bool top = Moved(before.maxy, after.maxy);
    bool bottom = Moved(before.miny, after.miny);
    float oldW = before.maxx - before.minx;
    float oldH = before.maxy - before.miny;
    uint32_t mask = 0;
    if (top || left) {
        mask |= 0x1;
    }
    if (top || right) {
        mask |= 0x2;
    }
    if (left || bottom) {
        mask |= 0x4;
    }
    if (right || bottom) {
        mask |= 0x8;
    }
    if (Moved(oldW, after.maxx - after.minx)) {
        mask |= 0x10;
    }
    if (Moved(oldH, after.maxy - after.miny)) {
        mask |= 0x20;
    }
    if (oldW == 0.0f || oldH == 0.0f) {
        mask |= 0xF;
    }
    return mask;
}

/// Resolves and stores the rectangle; 1 on success.
int CLayoutFrame::OnFrameResize() {
    CRect rect;
    if (CalculateRect(&rect)) {
        m_layoutFlags |= LAYOUT_RECT_VALID;
        SetRect(rect);
        return 1;
    }
    m_layoutFlags &= ~LAYOUT_RECT_VALID;
    return 0;
}

CLayoutFrame* CLayoutFrame::GetLayoutParent() { return nullptr; }

/// Enters or leaves the deferred state; leaving it with a pending resize
/// un-defers deferred relatives and queues the frame.
void CLayoutFrame::SetDeferredResize(int on) {
    if (on) {
        m_layoutFlags |= LAYOUT_RESIZE_DEFERRED;
        return;
    }
    m_layoutFlags &= ~LAYOUT_RESIZE_DEFERRED;
    if (m_layoutFlags & LAYOUT_RESIZE_PENDING) {
        for (CFramePoint* point : m_points) {
            CLayoutFrame* relative = point != nullptr ? point->GetRelative() : nullptr;
            if (relative != nullptr && (relative->m_layoutFlags & LAYOUT_RESIZE_DEFERRED)) {
                relative->SetDeferredResize(0);
            }
        }
        Resize(0);
    }
}

int CLayoutFrame::SetRect(const CRect& rect) {
    m_layoutFlags |= LAYOUT_RECT_VALID;
    OnFrameSizeChanged(rect);
    m_rect = rect;
    return 1;
}

int CLayoutFrame::GetRect(CRect* rect) const {
    if ((m_layoutFlags & LAYOUT_RECT_VALID) == 0) {
        return 0;
    }
    *rect = m_rect;
    return 1;
}

/// Changes the scale; the same scale (within the tolerance) without force
/// does nothing.
void CLayoutFrame::SetLayoutScale(float scale, bool force) {
    if (scale == 0.0f) {
        RefuseArgument("scale");
        return;
    }
    if (!force && std::fabs(scale - m_layoutScale) < kLayoutEpsilon) {
        return;
    }
    m_layoutScale = scale;
    m_rect = CRect();
    m_layoutFlags &= ~LAYOUT_RECT_VALID;
    Resize(0);
}

float CLayoutFrame::GetWidth() { return m_width; }

float CLayoutFrame::GetHeight() { return m_height; }

bool CLayoutFrame::IsAttachmentOrigin() const { return false; }

/// The layout frame of the frame, font string or texture of that name.
CLayoutFrame* CLayoutFrame::GetLayoutFrameByName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    if (CSimpleFrame* frame = SimpleFrameRegistryGetEntry(name, 0)) {
        return static_cast<CLayoutFrame*>(frame);
    }
    if (CSimpleRegion* string = SimpleFontStringRegistryGetEntry(name, 0)) {
        return string;
    }
    if (CSimpleRegion* texture = SimpleTextureRegistryGetEntry(name, 0)) {
        return texture;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Anchors

bool CLayoutFrame::RegisterResize(CLayoutFrame* frame, uint32_t mask) {
    auto found = m_dependentIndex.find(frame);
    if (found != m_dependentIndex.end()) {
        m_dependents[found->second.at].changed |= mask;
        ++found->second.anchors;
        return true;
    }
    if (IsResizeDependency(frame)) {
        RefuseArgument("!IsResizeDependency( frame )");
        return false;
    }
    m_dependentIndex.emplace(frame, DEPENDENTENTRY{uint32_t(m_dependents.size()), 1});
    m_dependents.push_back(FRAMENODE{frame, mask});
    return true;
}

void CLayoutFrame::RemoveDependent(CLayoutFrame* frame) {
    auto found = m_dependentIndex.find(frame);
    if (found == m_dependentIndex.end() || --found->second.anchors != 0) {
        return;
    }
    uint32_t at = found->second.at;
    m_dependentIndex.erase(found);
    uint32_t last = uint32_t(m_dependents.size() - 1);
    if (at != last) {
        m_dependents[at] = m_dependents[last];
        m_dependentIndex[m_dependents[at].frame].at = at;
    }
    m_dependents.pop_back();
}

uint32_t CLayoutFrame::DepthFromPoints() const {
    uint32_t depth = 0;
    for (const CFramePoint* point : m_points) {
        CLayoutFrame* relative = point != nullptr ? point->GetRelative() : nullptr;
        if (relative != nullptr && relative->m_layoutDepth + 1 > depth) {
            depth = relative->m_layoutDepth + 1;
        }
    }
    return depth < kMaxLayoutDepth ? depth : kMaxLayoutDepth;
}

void CLayoutFrame::UpdateDepth() {
    std::vector<CLayoutFrame*> pending{this};
    while (!pending.empty()) {
        CLayoutFrame* frame = pending.back();
        pending.pop_back();
        uint32_t depth = frame->DepthFromPoints();
        if (depth == frame->m_layoutDepth) {
            continue;
        }
        frame->m_layoutDepth = depth;
        if (frame->m_queued && frame->m_queueSlot < kSlotRetry) {
            frame->Dequeue();
            frame->Enqueue();
        }
        for (const FRAMENODE& node : frame->m_dependents) {
            pending.push_back(node.frame);
        }
    }
}

void CLayoutFrame::DestroyPoint(uint32_t point) {
    CFramePoint* old = m_points[point];
    if (old == nullptr) {
        return;
    }
    if (CLayoutFrame* relative = old->GetRelative()) {
        relative->RemoveDependent(this);
    }
    delete old;
    m_points[point] = nullptr;
}

/// Replaces the anchor of one point.
void CLayoutFrame::SetPoint(FRAMEPOINT point, CLayoutFrame* relative, FRAMEPOINT relativePoint, float offsetX,
                            float offsetY, int resize) {
    if (relative == nullptr || relative == this || uint32_t(point) >= FRAMEPOINT_NUMPOINTS) {
        RefuseArgument(relative == nullptr ? "relative" : "relative != this");
        return;
    }
    // A refused anchor leaves the point as it was: an anchor without its
    // dependency entry would outlive its relative.
    if (!relative->RegisterResize(this, 0xF)) {
        return;
    }
    DestroyPoint(point);
    m_points[point] = new CFramePointRelative(relative, relativePoint, offsetX, offsetY);
    UpdateDepth();
    if (resize) {
        Resize(0);
    }
}

/// Anchors TOPLEFT and BOTTOMRIGHT to the same points of the relative.
void CLayoutFrame::SetAllPoints(CLayoutFrame* relative, int resize) {
    if (relative == nullptr || relative == this) {
        RefuseArgument(relative == nullptr ? "relative" : "relative != this");
        return;
    }
    // The first anchor is counted before the old ones go, so that clearing
    // them never drops the entry this one needs.
    if (!relative->RegisterResize(this, 0xF)) {
        return;
    }
    ClearAllPoints(0);
    m_points[FRAMEPOINT_TOPLEFT] = new CFramePointRelative(relative, FRAMEPOINT_TOPLEFT, 0.0f, 0.0f);
    m_points[FRAMEPOINT_BOTTOMRIGHT] = new CFramePointRelative(relative, FRAMEPOINT_BOTTOMRIGHT, 0.0f, 0.0f);
    relative->RegisterResize(this, 0xF);
    UpdateDepth();
    if (resize) {
        Resize(0);
    }
}

void CLayoutFrame::ClearAllPoints(int resize) {
    for (uint32_t i = 0; i < FRAMEPOINT_NUMPOINTS; ++i) {
        DestroyPoint(i);
    }
    UpdateDepth();
    if (resize) {
        Resize(0);
    }
}

CFramePoint* CLayoutFrame::GetPoint(uint32_t whichPoint) const {
    if (whichPoint >= FRAMEPOINT_NUMPOINTS) {
        RefuseArgument("whichPoint < FRAMEPOINT_NUMPOINTS");
        return nullptr;
    }
    return m_points[whichPoint];
}

/// True when this frame is anchored to `frame`, directly or through others.
/// A walk over the anchors that marks what it visited (anchor chains come
/// from data) and skips relatives no deeper than `frame`, which cannot lead
/// to it; a frame nothing is anchored to is nobody's relative.
bool CLayoutFrame::IsResizeDependency(CLayoutFrame* frame) const {
    if (frame == nullptr || frame->m_dependents.empty() || m_layoutDepth <= frame->m_layoutDepth) {
        return false;
    }
    if (++s_dependencyWalk == 0) {
        ++s_dependencyWalk;
    }
    std::vector<const CLayoutFrame*> pending{this};
    while (!pending.empty()) {
        const CLayoutFrame* current = pending.back();
        pending.pop_back();
        for (const CFramePoint* point : current->m_points) {
            CLayoutFrame* relative = point != nullptr ? point->GetRelative() : nullptr;
            if (relative == nullptr) {
                continue;
            }
            if (relative == frame) {
                return true;
            }
            if (relative->m_walkMark != s_dependencyWalk && relative->m_layoutDepth > frame->m_layoutDepth) {
                relative->m_walkMark = s_dependencyWalk;
                pending.push_back(relative);
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Edges

/// The first of the points that resolves along an axis, or unresolved.
float CLayoutFrame::GetFirstPoint(const FRAMEPOINT* points, uint32_t count, float (CFramePoint::*axis)(float) const) {
    for (uint32_t i = 0; i < count; ++i) {
        if (const CFramePoint* point = m_points[points[i]]) {
            float v = (point->*axis)(m_layoutScale);
            if (Resolved(v)) {
                return v;
            }
        }
    }
    return kLayoutUnresolved;
}

float CLayoutFrame::GetFirstPointX(const FRAMEPOINT* points, uint32_t count) {
    return GetFirstPoint(points, count, &CFramePoint::X);
}

float CLayoutFrame::GetFirstPointY(const FRAMEPOINT* points, uint32_t count) {
    return GetFirstPoint(points, count, &CFramePoint::Y);
}

float CLayoutFrame::SynthesizeSide(float center, float opposite, float size) {
    if (Resolved(center) && Resolved(opposite)) {
        return center + (center - opposite);
    }
    if (Resolved(opposite) && size != 0.0f) {
        return opposite + size;
    }
    if (Resolved(center) && size != 0.0f) {
        return center + size * 0.5f;
    }
    return kLayoutUnresolved;
}

float CLayoutFrame::SynthesizeCenter(float low, float high, float size) {
    if (Resolved(low) && Resolved(high)) {
        return (low + high) * 0.5f;
    }
    if (Resolved(low) && size != 0.0f) {
        return low + size * 0.5f;
    }
    if (Resolved(high) && size != 0.0f) {
        return high - size * 0.5f;
    }
    return kLayoutUnresolved;
}

#define LAYOUT_EDGE(NAME, GUARD, POINTS, AXIS, FALLBACK) \
    float CLayoutFrame::NAME() {                         \
        if (m_resolving & GUARD) {                       \
            return kLayoutUnresolved;                    \
        }                                                \
        m_resolving |= GUARD;                            \
        float v = GetFirstPoint##AXIS(POINTS, 3);        \
        if (!Resolved(v)) {                              \
            FALLBACK;                                    \
        }                                                \
        m_resolving &= uint8_t(~GUARD);                  \
        return v;                                        \
    }

LAYOUT_EDGE(Left, GUARD_LEFT, kLeftPoints, X, v = SynthesizeSide(CenterX(), Right(), -(m_layoutScale* GetWidth())))
LAYOUT_EDGE(Right, GUARD_RIGHT, kRightPoints, X, v = SynthesizeSide(CenterX(), Left(), m_layoutScale* GetWidth()))
LAYOUT_EDGE(CenterX, GUARD_CENTERX, kCenterXPoints, X, v = SynthesizeCenter(Left(), Right(), m_layoutScale* GetWidth()))
LAYOUT_EDGE(Bottom, GUARD_BOTTOM, kBottomPoints, Y, v = SynthesizeSide(CenterY(), Top(), -(m_layoutScale* GetHeight())))
LAYOUT_EDGE(Top, GUARD_TOP, kTopPoints, Y, v = SynthesizeSide(CenterY(), Bottom(), m_layoutScale* GetHeight()))
LAYOUT_EDGE(CenterY, GUARD_CENTERY, kCenterYPoints, Y,
            v = SynthesizeCenter(Bottom(), Top(), m_layoutScale* GetHeight()))

#undef LAYOUT_EDGE

/// Resolves left, bottom, right and top in that order; 1 when all resolve.
int CLayoutFrame::CalculateRect(CRect* rect) {
    float left = Left();
    if (!Resolved(left)) {
        return 0;
    }
    rect->minx = left;
    float bottom = Bottom();
    if (!Resolved(bottom)) {
        return 0;
    }
    rect->miny = bottom;
    float right = Right();
    if (!Resolved(right)) {
        return 0;
    }
    rect->maxx = right;
    float top = Top();
    if (!Resolved(top)) {
        return 0;
    }
    rect->maxy = top;
    return 1;
}

// ---------------------------------------------------------------------------
// The resize queue

/// Asks for re-resolution: at once with force, else through the queue.
void CLayoutFrame::Resize(int force) {
    if (force && OnFrameResize()) {
        return;
    }
    if (m_layoutFlags & LAYOUT_RESIZE_DEFERRED) {
        bool undeferredDependent = false;
        for (const FRAMENODE& node : m_dependents) {
            undeferredDependent = undeferredDependent || (node.frame->m_layoutFlags & LAYOUT_RESIZE_DEFERRED) == 0;
        }
        if (undeferredDependent) {
            // A dependent waits on this frame: it leaves the deferred state,
            // and the request is queued below.
            SetDeferredResize(0);
        } else {
            m_layoutFlags |= LAYOUT_RESIZE_PENDING;
            return;
        }
    }
    m_resizePasses = kLayoutResizePasses;
    if (m_queued) {
        return;
    }
    Enqueue();
}

void CLayoutFrame::Enqueue() {
    RESIZEQUEUES& queues = Queues();
    if (queues.depths.size() <= m_layoutDepth) {
        queues.depths.resize(size_t(m_layoutDepth) + 1);
    }
    RESIZEQUEUE& list = queues.depths[m_layoutDepth];
    m_resizeLink = list.insert(list.end(), this);
    m_queueSlot = m_layoutDepth;
    m_queued = true;
    ++queues.waiting;
}

void CLayoutFrame::Dequeue() {
    if (!m_queued) {
        return;
    }
    RESIZEQUEUES& queues = Queues();
    if (m_queueSlot == kSlotRetry) {
        queues.retry.erase(m_resizeLink);
    } else if (m_queueSlot != kSlotActive) {
        queues.depths[m_queueSlot].erase(m_resizeLink);
        --queues.waiting;
    }
    m_queued = false;
}

/// One pass over the queue, depth by depth; the number of frames resolved.
/// A frame stays queued while it resolves, so a request it makes of itself
/// then is the one being served.
uint32_t CLayoutFrame::ResizePending() {
    RESIZEQUEUES& queues = Queues();
    uint32_t resolved = 0;
    for (size_t depth = 0; depth < queues.depths.size() && queues.waiting != 0; ++depth) {
        while (!queues.depths[depth].empty()) {
            CLayoutFrame* frame = queues.depths[depth].front();
            queues.depths[depth].pop_front();
            --queues.waiting;
            frame->m_queueSlot = kSlotActive;
            if (frame->OnFrameResize()) {
                ++resolved;
                frame->m_queued = false;
            } else if (--frame->m_resizePasses == 0) {
                frame->m_queued = false;
            } else {
                frame->m_resizeLink = queues.retry.insert(queues.retry.end(), frame);
                frame->m_queueSlot = kSlotRetry;
            }
        }
    }
    while (!queues.retry.empty()) {
        CLayoutFrame* frame = queues.retry.front();
        queues.retry.pop_front();
        frame->Enqueue();
    }
    return resolved;
}

uint32_t CLayoutFrame::ResizeAllPending() {
    uint32_t total = 0;
    while (uint32_t count = ResizePending()) {
        total += count;
    }
    return total;
}

bool CLayoutFrame::IsResizePending() const { return m_queued; }

void CLayoutFrame::SetWidth(float width) {
    m_width = width;
    Resize(0);
}

void CLayoutFrame::SetHeight(float height) {
    m_height = height;
    Resize(0);
}

void CLayoutFrame::SetResizeBounds(float minWidth, float minHeight, float maxWidth, float maxHeight) {
    m_minResize[0] = minHeight;
    m_minResize[1] = minWidth;
    m_maxResize[0] = maxHeight;
    m_maxResize[1] = maxWidth;
}

/// True when the rectangle is valid and holds the point, edges included.
bool CLayoutFrame::PtInFrameRect(const C2Vector& point) const {
    return (m_layoutFlags & LAYOUT_RECT_VALID) != 0 && point.x >= m_rect.minx && point.x <= m_rect.maxx &&
           point.y >= m_rect.miny && point.y <= m_rect.maxy;
}

// ---------------------------------------------------------------------------
// Dragging

/// Moves (CENTER) or sizes the frame by a drag of the given point, within its
/// resize bounds, then flattens it onto `top`.
int CLayoutFrame::DragBy(CLayoutFrame* top, float dx, float dy, FRAMEPOINT point, CRect* out) {
    if (top == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "CLayoutFrame", __LINE__, "top", false, 1);
        return 0;
    }
    float w = GetWidth();
    float h = GetHeight();
    float s = m_layoutScale;
    const float minW = m_minResize[1], maxW = m_maxResize[1];
    const float minH = m_minResize[0], maxH = m_maxResize[0];
    // The left or top edge follows the mouse; clamping corrects the shift.
    auto dragLeft = [&]() {
        float w2 = w - dx / s;
        if (minW != 0.0f && w2 < minW) {
            dx -= s * (minW - w2);
            w2 = minW;
        } else if (maxW != 0.0f && w2 > maxW) {
            dx += s * (w2 - maxW);
            w2 = maxW;
        }
        w = w2;
    };
    auto dragTop = [&]() {
        float h2 = h + dy / s;
        if (minH != 0.0f && h2 < minH) {
            dy += s * (minH - h2);
            h2 = minH;
        } else if (maxH != 0.0f && h2 > maxH) {
            dy -= s * (h2 - maxH);
            h2 = maxH;
        }
        h = h2;
    };
    switch (point) {
        case FRAMEPOINT_TOPLEFT:
            dragLeft();
            dragTop();
            break;
        case FRAMEPOINT_TOP:
            dragTop();
            dx = 0.0f;
            break;
        case FRAMEPOINT_TOPRIGHT:
            w = Clamp(w + dx / s, minW, maxW);
            dragTop();
            dx = 0.0f;
            break;
        case FRAMEPOINT_LEFT:
            dragLeft();
            dy = 0.0f;
            break;
        case FRAMEPOINT_CENTER: break;
        case FRAMEPOINT_RIGHT:
            w = Clamp(w + dx / s, minW, maxW);
            dx = dy = 0.0f;
            break;
        case FRAMEPOINT_BOTTOMLEFT:
            dragLeft();
            h = Clamp(h - dy / s, minH, maxH);
            dy = 0.0f;
            break;
        case FRAMEPOINT_BOTTOM:
            h = Clamp(h - dy / s, minH, maxH);
            dx = dy = 0.0f;
            break;
        case FRAMEPOINT_BOTTOMRIGHT:
            w = Clamp(w + dx / s, minW, maxW);
            h = Clamp(h - dy / s, minH, maxH);
            dx = dy = 0.0f;
            break;
        default:
            QErrDisplayError(QERR_ASSERTION, "CLayoutFrame", __LINE__, "!\"Unhandled frame point\"", false, 1);
            return 0;
    }
    return FlattenFrame(top, w, h, dx, dy, out);
}

/// Re-anchors the frame to `top` by its top-left corner with an explicit size.
int CLayoutFrame::FlattenFrame(CLayoutFrame* top, float width, float height, float dx, float dy, CRect* out) {
    if (m_queued) {
        Resize(1);
    }
    CRect own;
    CRect root;
    if (!GetRect(&own) || !top->GetRect(&root)) {
        return 0;
    }
    float s = m_layoutScale;
    ClearAllPoints(0);
    SetPoint(FRAMEPOINT_TOPLEFT, top, FRAMEPOINT_TOPLEFT, (own.minx + dx - root.minx) / s,
             (own.maxy + dy - root.maxy) / s, 0);
    if (width == 0.0f) {
        width = GetWidth();
    }
    SetWidth(width);
    if (height == 0.0f) {
        height = GetHeight();
    }
    SetHeight(height);
    Resize(1);
    if (out != nullptr) {
        *out = CRect(own.miny + dy, own.minx + dx, own.miny + dy + height, own.minx + dx + width);
    }
    return 1;
}

/// Detaches the frame from its relatives, its dependents and the queue.
void CLayoutFrame::DestroyLayout() {
    for (uint32_t i = 0; i < FRAMEPOINT_NUMPOINTS; ++i) {
        DestroyPoint(i);
    }
    m_layoutDepth = 0;
    std::vector<FRAMENODE> dependents;
    dependents.swap(m_dependents);
    m_dependentIndex.clear();
    for (const FRAMENODE& node : dependents) {
        CLayoutFrame* dependent = node.frame;
        for (uint32_t i = 0; i < FRAMEPOINT_NUMPOINTS; ++i) {
            if (dependent->m_points[i] != nullptr && dependent->m_points[i]->GetRelative() == this) {
                delete dependent->m_points[i];
                dependent->m_points[i] = nullptr;
            }
        }
        dependent->UpdateDepth();
        dependent->Resize(0);
    }
    Dequeue();
}

// ---------------------------------------------------------------------------

CSimpleTitleRegion::CSimpleTitleRegion(CLayoutFrame* layoutParent) : m_layoutParent(layoutParent) {}

CLayoutFrame* CSimpleTitleRegion::GetLayoutParent() { return m_layoutParent; }
