// Lightning bolts and their manager.

#include "world/Lightning.h"

#include <cmath>

#include "gx/Gx.h"
#include "textures/Texture.h"

using namespace NVeltrax;

namespace {

// The bolts' own random generator, seeded with 0 at program start.
CRndSeed s_seed(0);
// The fresh stroke each update wanders towards (one for every bolt).
TQGrowableArray<C3Vector> s_scratch;
CLightningManager* s_manager = nullptr;

// Points drawn by one strip call: the device's vertex limit, two per point.
constexpr uint32_t kPointsPerDraw = Gx_MaxVertices / 2;

float Signed() { return CRandom::floatm11_(s_seed); }

void CloseTexture(HTEXTURE__*& texture) {
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
        texture = nullptr;
    }
}

// Segments of a bolt of a length: the whole part of 2 + length / segment
// length, the segment at least LIGHTNING_MIN_SEGMENT and the stroke at most
// LIGHTNING_MAX_POINTS points.
uint32_t SegmentCount(float length, float segmentLength) {
    if (!std::isfinite(length)) {
        return 2;
    }
    if (!(segmentLength >= LIGHTNING_MIN_SEGMENT)) {
        segmentLength = LIGHTNING_MIN_SEGMENT;
    }
    const double q = 2.0 + double(length) / double(segmentLength);
    if (!(q >= 2.0)) {
        return 2;
    }
    return q >= double(LIGHTNING_MAX_POINTS - 1) ? LIGHTNING_MAX_POINTS - 1 : uint32_t(q);
}

// The offset of a view-space segment: its direction turned a quarter in
// the view plane, normalised when it is long enough, times the width.
C3Vector SegmentOffset(const C3Vector& from, const C3Vector& to, float width) {
    const C3Vector d = to - from;
    const C3Vector o(-d.y, d.x, 0.0f);
    const float sq = o.x * o.x + o.y * o.y;
    if (std::isfinite(sq) && sq > 0.001f * 0.001f) {
        return o * (width / std::sqrt(sq));
    }
    return o * width;
}

}  // namespace

CLightning::~CLightning() { CloseTexture(m_texture); }

/// False while an end point, or the distance between them, is no finite
/// number: such a bolt has no stroke and draws nothing.
bool CLightning::HasFiniteEnds() const {
    const C3Vector d = m_destination - m_source;
    return std::isfinite(d.SquaredMag()) && std::isfinite(m_source.x + m_source.y + m_source.z) &&
           std::isfinite(m_destination.x + m_destination.y + m_destination.z);
}

/// Point 0 the source, point n the destination, the points between on the
/// straight line displaced by three random values times length × jitter.
void CLightning::BuildStroke(TQGrowableArray<C3Vector>& out) const {
    const C3Vector d = m_destination - m_source;
    if (!HasFiniteEnds()) {
        out.SetCount(0);
        return;
    }
    const float length = d.Mag();
    const uint32_t n = SegmentCount(length, m_segmentLength);
    out.SetCount(n + 1);
    out[0] = m_source;
    out[n] = m_destination;
    const float reach = std::isfinite(length * m_jitter) ? length * m_jitter : 0.0f;
    for (uint32_t i = 1; i < n; ++i) {
        const float r1 = Signed();
        const float r2 = Signed();
        const float r3 = Signed();
        out[i] = m_source + d * (float(i) / float(n)) + C3Vector(r1, r2, r3) * reach;
    }
}

/// Scrolls the texture time; rebuilds the stroke when asked, then lets
/// every interior point wander a quarter of the way to a fresh stroke.
void CLightning::Update(float seconds) {
    if (!IsVisible()) {
        return;
    }
    if (m_texturePeriod == 0.0f || !std::isfinite(m_texturePeriod) || !std::isfinite(seconds)) {
        m_time = 0.0f;
    } else {
        m_time = std::fmod(m_time + seconds, m_texturePeriod);
        if (m_time < 0.0f) {
            m_time += std::fabs(m_texturePeriod);
        }
    }
    if (m_flags & FLAG_REBUILD) {
        BuildStroke(m_points);
        const uint32_t count = m_points.Count();
        m_flags &= ~uint32_t(FLAG_REBUILD);
        if (count == 0) {
            m_vertices.SetCount(0);
            return;
        }
        m_vertices.SetCount(2 * count);
        m_texCoords.SetCount(2 * count);
        m_indices.SetCount(2 * count);
        const float c = float(2 * count);
        for (uint32_t i = 0; i < count; ++i) {
            const float u = 2.0f * float(i) / (c - 2.0f);
            m_texCoords[2 * i] = C2Vector(u, 0.0f);
            m_texCoords[2 * i + 1] = C2Vector(u, 1.0f);
            m_indices[2 * i] = uint16_t(2 * i);
            m_indices[2 * i + 1] = uint16_t(2 * i + 1);
        }
        m_texCoords[0] = m_texCoords[1] = C2Vector(0.0f, 0.5f);
        m_texCoords[2 * count - 2] = m_texCoords[2 * count - 1] = C2Vector(1.0f, 0.5f);
    }
    if (m_points.Count() == 0) {
        return;
    }
    BuildStroke(s_scratch);
    const uint32_t count = m_points.Count() < s_scratch.Count() ? m_points.Count() : s_scratch.Count();
    for (uint32_t i = 1; i + 1 < count; ++i) {
        m_points[i] = m_points[i] * 0.75f + s_scratch[i] * 0.25f;
    }
}

/// The ribbon around the stroke in view space: two vertices per point, the
/// tips closed to a point.
bool CLightning::BuildRibbon(const C44Matrix& toView) {
    const uint32_t count = m_points.Count();
    if (count < 2 || m_vertices.Count() != 2 * count) {
        return false;
    }
    C3Vector prev = m_points[0] * toView;
    C3Vector here = m_points[1] * toView;
    m_vertices[0] = m_vertices[1] = prev;
    for (uint32_t i = 1; i + 1 < count; ++i) {
        const C3Vector next = m_points[i + 1] * toView;
        const C3Vector offset = (SegmentOffset(prev, here, m_width) + SegmentOffset(here, next, m_width)) * 0.5f;
        m_vertices[2 * i] = here + offset;
        m_vertices[2 * i + 1] = here - offset;
        prev = here;
        here = next;
    }
    m_vertices[2 * count - 2] = m_vertices[2 * count - 1] = here;
    return true;
}

/// Draws the bolt as a blended, camera-facing strip with its texture
/// scrolled by its time.
void CLightning::Render(uint32_t boltId, const C3Vector& cameraPos) {
    if (!IsVisible()) {
        return;
    }
    if (m_callback != nullptr) {
        C3Vector source = m_source;
        C3Vector destination = m_destination;
        m_callback(m_callbackParam, boltId, &source, &destination);
        SetSource(source);
        SetDestination(destination);
    }
    C44Matrix view;
    GxXformView(view);
    C44Matrix toView;
    toView.Translate(C3Vector(-cameraPos.x, -cameraPos.y, -cameraPos.z));
    toView = toView * view;
    if (!BuildRibbon(toView)) {
        return;
    }
    GxXformSetView(C44Matrix());
    GxXformPush(GxXform_World, C44Matrix());
    GxXformPush(GxXform_Tex0);
    const float period = m_texturePeriod != 0.0f ? m_texturePeriod : 1.0f;
    GxXformTranslate(GxXform_Tex0, C3Vector(-(m_time / period), 0.0f, 0.0f));
    GxRsPush();
    GxRsSet(GxRs_MatDiffuse, CImVector(m_color.value & 0xFF000000u));
    GxRsSet(GxRs_MatEmissive, m_color);
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    CGxTex* tex = m_texture != nullptr ? TextureGetGxTex(m_texture, 1, nullptr) : nullptr;
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    GxRsSet(GxRs_TexTransform0, 1);
    const C3Vector normal(0.0f, 0.0f, 1.0f);
    const CImVector color = GxDevFormatColor2(m_color);
    const uint32_t count = m_points.Count();
    for (uint32_t first = 0; first + 1 < count; first += kPointsPerDraw - 1) {
        const uint32_t points = count - first < kPointsPerDraw ? count - first : kPointsPerDraw;
        GxPrimVertexPtr(2 * points, &m_vertices[2 * first], sizeof(C3Vector), &normal, 0, &color, 0,
                        &m_texCoords[2 * first], sizeof(C2Vector), nullptr, 0);
        GxPrimIndexPtr(2 * points, m_indices.Ptr());
        CGxBatch batch(GxPrim_TriangleStrip, 0, 2 * points, 0, 2 * points - 1);
        GxPrimRender(&batch, 1);
    }
    GxRsPop();
    GxXformSetView(view);
    GxXformPop(GxXform_World);
    GxXformPop(GxXform_Tex0);
}

CLightningManager::~CLightningManager() {
    for (uint32_t i = 0; i < m_bolts.Count(); ++i) {
        delete m_bolts[i].bolt;
    }
    m_bolts.Clear();
    m_freeIds.Clear();
}

/// A bolt with its values: a freed slot (the most recent) is reused as it
/// was, otherwise a new one is appended.
uint32_t CLightningManager::Add(const C3Vector& source, const C3Vector& destination, float segmentLength, float width,
                                CImVector color, float jitter, float texturePeriod, float spare, HTEXTURE__* texture,
                                LIGHTNINGCALLBACK callback, void* callbackParam) {
    uint32_t id;
    if (m_freeIds.Count() != 0) {
        id = m_freeIds[m_freeIds.Count() - 1];
        m_freeIds.SetCount(m_freeIds.Count() - 1);
        m_bolts[id].free = false;
    } else {
        id = m_bolts.Count();
        Slot* slot = m_bolts.New();
        slot->bolt = new (__FILE__, __LINE__) CLightning;
        slot->free = false;
    }
    CLightning* bolt = m_bolts[id].bolt;
    bolt->SetSource(source);
    bolt->SetDestination(destination);
    bolt->m_segmentLength = segmentLength;
    bolt->m_width = width;
    bolt->m_color = color;
    bolt->m_jitter = jitter;
    bolt->m_texturePeriod = texturePeriod;
    bolt->m_spare = spare;
    CloseTexture(bolt->m_texture);
    if (texture != nullptr) {
        bolt->m_texture = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(texture)));
    }
    bolt->m_callback = callback;
    bolt->m_callbackParam = callbackParam;
    return id;
}

CLightning* CLightningManager::Bolt(uint32_t boltId) const {
    if (boltId == BADBOLT || boltId >= m_bolts.Count() || m_bolts[boltId].free) {
        return nullptr;
    }
    return m_bolts[boltId].bolt;
}

bool CLightningManager::Move(uint32_t boltId, const C3Vector* source, const C3Vector* destination) {
    CLightning* bolt = Bolt(boltId);
    if (source == nullptr && destination == nullptr) {
        QErrSetLastError(87);
        return false;
    }
    if (bolt == nullptr) {
        return false;
    }
    if (source != nullptr) {
        bolt->SetSource(*source);
    }
    if (destination != nullptr) {
        bolt->SetDestination(*destination);
    }
    return true;
}

bool CLightningManager::Remove(uint32_t boltId) {
    if (Bolt(boltId) == nullptr) {
        return false;
    }
    m_bolts[boltId].free = true;
    *m_freeIds.New() = boltId;
    return true;
}

void CLightningManager::SetBoltVisible(uint32_t boltId, bool visible) {
    if (CLightning* bolt = Bolt(boltId)) {
        bolt->m_flags = visible ? (bolt->m_flags | CLightning::FLAG_VISIBLE)
                                : (bolt->m_flags & ~uint32_t(CLightning::FLAG_VISIBLE));
    }
}

/// Every live bolt, from the last slot to the first.
void CLightningManager::Update(float seconds) {
    for (uint32_t i = m_bolts.Count(); i-- > 0;) {
        if (!m_bolts[i].free) {
            m_bolts[i].bolt->Update(seconds);
        }
    }
}

void CLightningManager::Render(const C3Vector& cameraPos) {
    for (uint32_t i = m_bolts.Count(); i-- > 0;) {
        if (!m_bolts[i].free) {
            m_bolts[i].bolt->Render(i, cameraPos);
        }
    }
}

CLightningManager& LightningManager() {
    if (s_manager == nullptr) {
        s_manager = new (__FILE__, __LINE__) CLightningManager;
    }
    return *s_manager;
}

void LightningUpdate(float seconds) {
    if (s_manager != nullptr) {
        s_manager->Update(seconds);
    }
}

void LightningRender(const C3Vector& cameraPos) {
    if (s_manager != nullptr) {
        s_manager->Render(cameraPos);
    }
}

void LightningShutdown() {
    delete s_manager;
    s_manager = nullptr;
    s_scratch.Clear();
}

void LightningSeed(uint32_t seed) { s_seed.SetSeed(seed); }
