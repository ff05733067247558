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

// The process-wide resize queue: a frame stands before the queued frames
// anchored to it.
CLayoutFrame::RESIZEQUEUE& Queue() {
    static CLayoutFrame::RESIZEQUEUE s_resizeQueue;
    return s_resizeQueue;
}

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

/// The x this anchor gives, or unresolved while the relative has no rectangle.
float CFramePointRelative::X(float scale) const {
    CRect r;
    if (!m_relative->GetRect(&r)) {
        return kLayoutUnresolved;
    }
    if (m_relative->IsAttachmentOrigin()) {
        r = CRect(0.0f, 0.0f, r.maxy - r.miny, r.maxx - r.minx);
    }
    switch (m_relativePoint) {
        case FRAMEPOINT_TOPLEFT:
        case FRAMEPOINT_LEFT:
        case FRAMEPOINT_BOTTOMLEFT: return r.minx + m_offsetX * scale;
        case FRAMEPOINT_TOP:
        case FRAMEPOINT_CENTER:
        case FRAMEPOINT_BOTTOM: return (r.minx + r.maxx) * 0.5f + m_offsetX * scale;
        case FRAMEPOINT_TOPRIGHT:
        case FRAMEPOINT_RIGHT:
        case FRAMEPOINT_BOTTOMRIGHT: return r.maxx + m_offsetX * scale;
        default: return kLayoutUnresolved;
    }
}

/// The y this anchor gives, or unresolved.
float CFramePointRelative::Y(float scale) const {
    CRect r;
    if (!m_relative->GetRect(&r)) {
        return kLayoutUnresolved;
    }
    if (m_relative->IsAttachmentOrigin()) {
        r = CRect(0.0f, 0.0f, r.maxy - r.miny, r.maxx - r.minx);
    }
    switch (m_relativePoint) {
        case FRAMEPOINT_TOPLEFT:
        case FRAMEPOINT_TOP:
        case FRAMEPOINT_TOPRIGHT: return r.maxy + m_offsetY * scale;
        case FRAMEPOINT_LEFT:
        case FRAMEPOINT_CENTER:
        case FRAMEPOINT_RIGHT: return (r.miny + r.maxy) * 0.5f + m_offsetY * scale;
        case FRAMEPOINT_BOTTOMLEFT:
        case FRAMEPOINT_BOTTOM:
        case FRAMEPOINT_BOTTOMRIGHT: return r.miny + m_offsetY * scale;
        default: return kLayoutUnresolved;
    }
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

void CLayoutFrame::RemoveDependent(CLayoutFrame* frame) {
    for (auto it = m_dependents.begin(); it != m_dependents.end(); ++it) {
        if (it->frame == frame) {
            m_dependents.erase(it);
            return;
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
    DestroyPoint(point);
    m_points[point] = new CFramePointRelative(relative, relativePoint, offsetX, offsetY);
    relative->RegisterResize(this, 0xF);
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
    ClearAllPoints(0);
    m_points[FRAMEPOINT_TOPLEFT] = new CFramePointRelative(relative, FRAMEPOINT_TOPLEFT, 0.0f, 0.0f);
    m_points[FRAMEPOINT_BOTTOMRIGHT] = new CFramePointRelative(relative, FRAMEPOINT_BOTTOMRIGHT, 0.0f, 0.0f);
    relative->RegisterResize(this, 0xF);
    if (resize) {
        Resize(0);
    }
}

void CLayoutFrame::ClearAllPoints(int resize) {
    for (uint32_t i = 0; i < FRAMEPOINT_NUMPOINTS; ++i) {
        DestroyPoint(i);
    }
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

/// Records a dependent; one that would close a cycle is refused.
void CLayoutFrame::RegisterResize(CLayoutFrame* frame, uint32_t mask) {
    for (FRAMENODE& node : m_dependents) {
        if (node.frame == frame) {
            node.changed |= mask;
            return;
        }
    }
    if (IsResizeDependency(frame)) {
        RefuseArgument("!IsResizeDependency( frame )");
        return;
    }
    m_dependents.push_back(FRAMENODE{frame, mask});
}

/// True when this frame is anchored to `frame`, directly or through others.
/// A walk over the anchors with a visited set: anchor chains come from data.
bool CLayoutFrame::IsResizeDependency(CLayoutFrame* frame) const {
    std::vector<const CLayoutFrame*> pending{this};
    std::vector<const CLayoutFrame*> visited;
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
            bool seen = false;
            for (const CLayoutFrame* v : visited) {
                seen = seen || v == relative;
            }
            if (!seen) {
                visited.push_back(relative);
                pending.push_back(relative);
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Edges

float CLayoutFrame::GetFirstPointX(const FRAMEPOINT* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (const CFramePoint* point = m_points[points[i]]) {
            float x = point->X(m_layoutScale);
            if (Resolved(x)) {
                return x;
            }
        }
    }
    return kLayoutUnresolved;
}

float CLayoutFrame::GetFirstPointY(const FRAMEPOINT* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (const CFramePoint* point = m_points[points[i]]) {
            float y = point->Y(m_layoutScale);
            if (Resolved(y)) {
                return y;
            }
        }
    }
    return kLayoutUnresolved;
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
    RESIZEQUEUE& queue = Queue();
    auto at = queue.end();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        bool anchored = false;
        for (const CFramePoint* point : (*it)->m_points) {
            anchored = anchored || (point != nullptr && point->GetRelative() == this);
        }
        if (anchored) {
            at = it;
            break;
        }
    }
    m_resizeLink = queue.insert(at, this);
    m_queued = true;
}

/// One pass over the queue; the number of frames resolved.
uint32_t CLayoutFrame::ResizePending() {
    RESIZEQUEUE& queue = Queue();
    uint32_t resolved = 0;
    auto it = queue.begin();
    while (it != queue.end()) {
        CLayoutFrame* frame = *it;
        int ok = frame->OnFrameResize();
        auto next = std::next(it);
        if (ok) {
            ++resolved;
            queue.erase(it);
            frame->m_queued = false;
        } else if (--frame->m_resizePasses == 0) {
            queue.erase(it);
            frame->m_queued = false;
        }
        it = next;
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
    std::vector<FRAMENODE> dependents;
    dependents.swap(m_dependents);
    for (const FRAMENODE& node : dependents) {
        CLayoutFrame* dependent = node.frame;
        for (uint32_t i = 0; i < FRAMEPOINT_NUMPOINTS; ++i) {
            if (dependent->m_points[i] != nullptr && dependent->m_points[i]->GetRelative() == this) {
                delete dependent->m_points[i];
                dependent->m_points[i] = nullptr;
            }
        }
        dependent->Resize(0);
    }
    if (m_queued) {
        Queue().erase(m_resizeLink);
        m_queued = false;
    }
}

// ---------------------------------------------------------------------------

CSimpleTitleRegion::CSimpleTitleRegion(CLayoutFrame* layoutParent) : m_layoutParent(layoutParent) {}

CLayoutFrame* CSimpleTitleRegion::GetLayoutParent() { return m_layoutParent; }
