// Ribbon emitters and their manager.

#include <cmath>

#include "model/particles/RibbonEmitter.h"

#include "gx/Gx.h"
#include "model/scene/ModelScene.h"
#include "textures/Textures.h"

using namespace NVeltrax;

// Turns the successive transforms of a moving point into a strip of edges held in a ring, and
// draws it. After Initialize, a frame runs SetPos, which shifts the current transform into the
// previous one, then Update, then Render. The slot at m_writePos is the uncommitted head;
// m_readPos equal to m_writePos means no edges. The manager holds its own reference, so an emitter
// passed to DeleteEmitter ages on in m_orphans until empty. UpdateEmitters belongs after the
// holders' Update calls, since m_updated prevents a second ageing.
RibbonManager* RibbonManager::s_instance = nullptr;

namespace {

HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. NaN ends as 0, and clamping precedes the cast
// because converting an out-of-range float is undefined.
uint8_t NearestByte(float v) {
    float x = v * 255.0f + 0.5f;
    if (!(x > 0.0f)) {
        return 0;
    }
    return x >= 255.0f ? 255 : uint8_t(x);
}

// A failed precondition of the caller: reported, and the call does nothing.
bool Check(bool ok, const char* text) {
    if (!ok) {
        QErrArgFatal("RibbonEmitter", __LINE__, text);
    }
    return ok;
}

// Does not keep order. A caller that goes on looping must walk down from the end, so the entry
// moved into i was already visited.
void SwapRemove(TQGrowableArray<CRibbonEmitter*>& list, uint32_t i) {
    uint32_t last = list.Count() - 1;
    list[i] = list[last];
    list.SetCount(last);
}

}  // namespace

/// A copy with every value, the edge ring included; textures are duplicated.
CRibbonEmitter::CRibbonEmitter(const CRibbonEmitter& s)
    : m_refCount(1),
      m_edges(s.m_edges),
      m_writePos(s.m_writePos),
      m_readPos(s.m_readPos),
      m_edgeFraction(s.m_edgeFraction),
      m_prevPos(s.m_prevPos),
      m_currPos(s.m_currPos),
      m_prevUp(s.m_prevUp),
      m_currUp(s.m_currUp),
      m_prevTangent(s.m_prevTangent),
      m_currTangent(s.m_currTangent),
      m_cameraPos(s.m_cameraPos),
      m_vertices(s.m_vertices),
      m_indices(s.m_indices),
      m_ooLifeSpan(s.m_ooLifeSpan),
      m_cellWidth(s.m_cellWidth),
      m_cellHeight(s.m_cellHeight),
      m_ooCellWidth(s.m_ooCellWidth),
      m_ooCellHeight(s.m_ooCellHeight),
      m_umin(s.m_umin),
      m_vmin(s.m_vmin),
      m_umax(s.m_umax),
      m_vmax(s.m_vmax),
      m_prevLower(s.m_prevLower),
      m_currLower(s.m_currLower),
      m_prevUpper(s.m_prevUpper),
      m_currUpper(s.m_currUpper),
      m_prevTanScaled(s.m_prevTanScaled),
      m_currTanScaled(s.m_currTanScaled),
      m_edgesPerSec(s.m_edgesPerSec),
      m_lifeSpan(s.m_lifeSpan),
      m_materials(s.m_materials),
      m_replaces(s.m_replaces),
      m_color(s.m_color),
      m_rect(s.m_rect),
      m_rows(s.m_rows),
      m_cols(s.m_cols),
      m_texSlot(s.m_texSlot),
      m_initialized(s.m_initialized),
      m_enabled(s.m_enabled),
      m_primed(s.m_primed),
      m_updated(false),
      m_above(s.m_above),
      m_below(s.m_below),
      m_gravity(s.m_gravity) {
    // The destructor closes every non-null handle, so the copy needs its own; shared ones would be
    // closed twice.
    m_textures.SetCount(s.m_textures.Count());
    for (uint32_t i = 0; i < s.m_textures.Count(); ++i) {
        m_textures[i] = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(s.m_textures[i])));
    }
}

CRibbonEmitter::~CRibbonEmitter() {
    for (uint32_t i = 0; i < m_textures.Count(); ++i) {
        if (m_textures[i] != nullptr) {
            HandleClose(H(m_textures[i]));
        }
    }
}

CRibbonEmitter* CRibbonEmitter::AddRef() {
    ++m_refCount;
    return this;
}

void CRibbonEmitter::DecRef() {
    if (--m_refCount == 0) {
        delete this;
    }
}

/// Sizes the rings once: N = ceil(E x L) + 2 slots.
int CRibbonEmitter::Initialize(float edgesPerSec, float edgeLifeSpanInSec, CImVector color,
                               const TQGrowableArray<HTEXTURE__*>& textures,
                               const TQGrowableArray<CRibbonMat>& materials, const TQGrowableArray<uint32_t>& replaces,
                               const CRect& rect, uint32_t rows, uint32_t columns) {
    // All tests precede the first write, so a refused call changes nothing. NaN fails the range
    // tests, and the upper limits keep 4 * N within 32 bits.
    if (!Check(!m_initialized, "m_initialized == 0") ||
        !Check(edgesPerSec >= 1.0f && edgesPerSec < 1.0e4f, "edgesPerSec >= 1") ||
        !Check(edgeLifeSpanInSec > 0.0f && edgeLifeSpanInSec < 1.0e4f, "edgeLifeSpanInSec > 0") ||
        !Check(materials.Count() == textures.Count(), "materials.Count() == textures.Count()") ||
        !Check(textures.Count() == replaces.Count(), "textures.Count() == replaces.Count()") ||
        !Check(rows != 0 && columns != 0, "rows && columns")) {
        return 0;
    }
    float E = std::ceil(edgesPerSec);
    float L = edgeLifeSpanInSec > 0.25f ? edgeLifeSpanInSec : 0.25f;
    // E = 10 and L = 0.5 give 5 + 2 = 7 slots: at most 6 committed edges plus the head.
    uint32_t N = uint32_t(std::ceil(E * L)) + 2;
    // The doubled index ring must stay within 16-bit vertex numbers.
    if (!Check(4 * N <= 0x10000, "ring size")) {
        return 0;
    }
    m_edges.SetCount(N);
    for (uint32_t i = 0; i < N; ++i) {
        m_edges[i] = 0.0f;
    }
    m_writePos = m_readPos = 0;
    m_edgeFraction = 0.0f;
    m_primed = false;
    m_vertices.SetCount(2 * N);
    for (uint32_t i = 0; i < 2 * N; ++i) {
        m_vertices[i] = CRibbonVertex();
    }
    m_indices.SetCount(4 * N);
    // Numbers the vertices twice over, so a strip crossing the ring's end is still one contiguous
    // run. With N = 7, read 5 and write 2, it takes 10 entries from entry 10: vertices 10 to 13,
    // then 0 to 5.
    for (uint32_t k = 0; k < 4 * N; ++k) {
        m_indices[k] = uint16_t(k % (2 * N));
    }
    m_ooLifeSpan = 1.0f / L;
    m_cellWidth = (rect.maxx - rect.minx) / float(columns);
    m_cellHeight = (rect.maxy - rect.miny) / float(rows);
    m_ooCellWidth = m_cellWidth != 0.0f ? 1.0f / m_cellWidth : 0.0f;
    m_ooCellHeight = m_cellHeight != 0.0f ? 1.0f / m_cellHeight : 0.0f;
    m_edgesPerSec = E;
    m_lifeSpan = L;
    m_color = color;
    m_materials = materials;
    m_textures.SetCount(textures.Count());
    for (uint32_t i = 0; i < textures.Count(); ++i) {
        m_textures[i] = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(textures[i])));
    }
    m_replaces = replaces;
    m_rect = rect;
    m_rows = rows;
    m_cols = columns;
    m_enabled = true;
    m_texSlot = 0;
    m_umin = rect.minx;
    m_vmin = rect.miny;
    m_umax = m_umin + m_cellWidth;
    m_vmax = m_vmin + m_cellHeight;
    m_above = 10.0f;
    m_below = 10.0f;
    m_gravity = 0.0f;
    m_initialized = true;
    return 1;
}

// Edges already laid keep ageing. Clearing m_primed stops new edges being swept from the
// switch-off position to the one where the emitter is enabled again.
void CRibbonEmitter::SetEnabled(int enabled) {
    m_enabled = enabled != 0;
    if (!m_enabled) {
        m_primed = false;
    }
}

void CRibbonEmitter::SetAbove(float above) {
    if (Check(above >= 0.0f, "above >= 0.0f")) {
        m_above = above;
    }
}

void CRibbonEmitter::SetBelow(float below) {
    if (Check(below >= 0.0f, "below >= 0.0f")) {
        m_below = below;
    }
}

/// An animated slot beyond the grid keeps the current cell.
void CRibbonEmitter::SetTexSlot(uint32_t slot) {
    if (slot >= m_rows * m_cols || slot == m_texSlot) {
        return;
    }
    m_texSlot = slot;
    // With 4 columns, slot 6 is row 1, column 2. Update rewrites the coordinates of all committed
    // edges, so old ones change cell too.
    uint32_t row = slot / m_cols;
    uint32_t col = slot % m_cols;
    m_umin = m_rect.minx + float(col) * m_cellWidth;
    m_vmin = m_rect.miny + float(row) * m_cellHeight;
    m_umax = m_umin + m_cellWidth;
    m_vmax = m_vmin + m_cellHeight;
}

void CRibbonEmitter::SetColor(float r, float g, float b) {
    m_color.r(NearestByte(r));
    m_color.g(NearestByte(g));
    m_color.b(NearestByte(b));
}

void CRibbonEmitter::SetAlpha(float a) { m_color.a(NearestByte(a)); }

void CRibbonEmitter::SetPos(const C44Matrix& transform, const C3Vector& cameraPos) {
    if (!m_enabled) {
        return;
    }
    // The transform is camera-relative; stored positions are not, so edges stay put while the
    // camera moves. Camera x 100 and offset 3 store 103, which Render draws at 2 once the camera
    // is at 101.
    C3Vector P = cameraPos + C3Vector(transform.m30, transform.m31, transform.m32);
    C3Vector up(transform.m10, transform.m11, transform.m12);
    C3Vector tangent(transform.m20, transform.m21, transform.m22);
    if (m_primed) {
        m_prevPos = m_currPos;
        m_prevUp = m_currUp;
        m_prevTangent = m_currTangent;
    } else {
        // With both ends equal, edges laid in the next Update all fall on this point.
        m_prevPos = P;
        m_prevUp = up;
        m_prevTangent = tangent;
        m_edgeFraction = 0.0f;
        m_primed = true;
    }
    m_currPos = P;
    m_currUp = up;
    m_currTangent = tangent;
    m_cameraPos = cameraPos;
}

uint32_t CRibbonEmitter::CommittedEdges() const {
    uint32_t N = m_edges.Count();
    if (N == 0) {
        return 0;
    }
    return m_writePos >= m_readPos ? m_writePos - m_readPos : m_writePos + N - m_readPos;
}

// Scaling the tangents by the distance covered makes the bend grow with the step; a point that
// stood still gets none.
void CRibbonEmitter::InitInterpDeltas() {
    float d = (m_currPos - m_prevPos).Mag();
    m_prevLower = m_prevPos - m_prevUp * m_below;
    m_currLower = m_currPos - m_currUp * m_below;
    m_prevUpper = m_prevPos + m_prevUp * m_above;
    m_currUpper = m_currPos + m_currUp * m_above;
    m_prevTanScaled = m_prevTangent * d;
    m_currTanScaled = m_currTangent * d;
}

// Blends a line running forward from the previous transform with one running back from the
// current: t = 0 gives the previous points, t = 1 the current ones. Relies on InitInterpDeltas
// having run for this pair.
void CRibbonEmitter::InterpEdge(float age, float t, uint32_t advance) {
    uint32_t N = m_edges.Count();
    float s = 1.0f - t;
    CRibbonVertex& lo = m_vertices[2 * m_writePos];
    CRibbonVertex& hi = m_vertices[2 * m_writePos + 1];
    lo.position = s * (m_prevLower + t * m_prevTanScaled) + t * (m_currLower - s * m_currTanScaled);
    hi.position = s * (m_prevUpper + t * m_prevTanScaled) + t * (m_currUpper - s * m_currTanScaled);
    m_edges[m_writePos] = age;
    if (advance != 0) {
        uint32_t next = (m_writePos + 1) % N;
        // The read position must give way, because equal positions would make a full ring count as
        // empty.
        if (next == m_readPos) {
            // The ring is full: the oldest edge goes a little early.
            m_readPos = (m_readPos + 1) % N;
        }
        m_writePos = next;
    }
}

void CRibbonEmitter::Update(float dt, int noNewEdges) {
    if (!Check(m_initialized, "m_initialized")) {
        return;
    }
    uint32_t N = m_edges.Count();
    // The negated test also turns NaN into a zero step.
    if (!(dt > 0.0f)) {
        dt = 0.0f;
    }
    // Bounds the edges laid after a stall: with 10 edges per second and a life span of 0.5, a 5
    // second step lays at most 5, not 50.
    if (dt > m_lifeSpan) {
        dt = m_lifeSpan;
    }
    // The oldest edge comes first, so the scan stops at the first survivor. Dropping before ageing
    // keeps u from running past the cell.
    while (m_readPos != m_writePos && m_edges[m_readPos] + dt > m_lifeSpan) {
        m_readPos = (m_readPos + 1) % N;
    }
    if (noNewEdges == 0 && m_enabled && m_primed) {
        float f0 = m_edgeFraction;
        float a = dt * m_edgesPerSec + f0;
        if (a >= 1.0f) {
            uint32_t n = uint32_t(std::floor(a));
            InitInterpDeltas();
            for (uint32_t k = 1; k <= n; ++k) {
                // The share of the step at which edge k falls due. With f0 = 0.25 and dt *
                // m_edgesPerSec = 2, a is 2.25, the edges land at 0.375 and 0.875, and 0.25
                // carries over.
                float g = (float(k) - f0) / (a - f0);
                // Negative because the loop below adds dt to each committed edge: one laid at g =
                // 0.375 ends aged 0.625 * dt.
                InterpEdge(-dt * g, g, 1);
            }
        }
        m_edgeFraction = a - std::floor(a);
        // Repeated for steps that laid no edge. The head is pinned to the current transform and
        // stays outside the ageing loop.
        InitInterpDeltas();
        InterpEdge(0.0f, 1.0f, 0);
        m_vertices[2 * m_writePos].texCoord = C2Vector(m_umin, m_vmin);
        m_vertices[2 * m_writePos + 1].texCoord = C2Vector(m_umin, m_vmax);
    }
    float uscale = m_cellWidth / m_lifeSpan;
    for (uint32_t i = m_readPos; i != m_writePos; i = (i + 1) % N) {
        float A = m_edges[i];
        // The change in gravity times age squared over the step, so one long step moves an edge as
        // far as several short ones. Gravity 1, A = 1 and dt = 1 give 3, which is 4 - 1.
        float dz = m_gravity * dt * (2.0f * A + dt);
        m_vertices[2 * i].position.z += dz;
        m_vertices[2 * i + 1].position.z += dz;
        A += dt;
        m_edges[i] = A;
        float u = m_umin + uscale * A;
        m_vertices[2 * i].texCoord = C2Vector(u, m_vmin);
        m_vertices[2 * i + 1].texCoord = C2Vector(u, m_vmax);
    }
    m_updated = true;
}

void CRibbonEmitter::SingletonMgrUpdate(float dt, const C3Vector& unused, int noNewEdges) {
    (void)unused;
    // Skips an emitter its holder already updated; clearing the flag below readies it for the next
    // pass.
    if (!m_updated && m_initialized) {
        Update(dt, noNewEdges);
    }
    m_updated = false;
}

/// One triangle strip over the committed edges and the head, per layer.
int CRibbonEmitter::Render() {
    if (!m_initialized || m_readPos == m_writePos) {
        return 0;
    }
    uint32_t N = m_edges.Count();
    C44Matrix world;
    world.m30 = -m_cameraPos.x;
    world.m31 = -m_cameraPos.y;
    world.m32 = -m_cameraPos.z;
    GxXformPush(GxXform_World, world);
    // Covers the whole ring, since a wrapped strip uses vertices at both ends.
    GxPrimLockVertexPtrs(2 * N, &m_vertices[0].position, sizeof(CRibbonVertex), nullptr, 0, &m_color, 0, nullptr, 0,
                         &m_vertices[0].texCoord, sizeof(CRibbonVertex), nullptr, 0);
    GxPrimLockIndexPtr(GxPrim_TriangleStrip, StripCount(), &m_indices[StripStart()]);
    for (uint32_t i = 0; i < m_materials.Count(); ++i) {
        const CRibbonMat& mat = m_materials[i];
        GxRsPush();
        GxRsSet(GxRs_Lighting, int32_t((mat.m_flags & CRibbonMat::LIT) ? 1 : 0));
        GxRsSet(GxRs_Fogging, int32_t((mat.m_flags & CRibbonMat::FOGGED) ? 1 : 0));
        GxRsSet(GxRs_DepthTest, int32_t((mat.m_flags & CRibbonMat::DEPTHTEST) ? 1 : 0));
        GxRsSet(GxRs_DepthWrite, int32_t((mat.m_flags & CRibbonMat::DEPTHWRITE) ? 1 : 0));
        GxRsSet(GxRs_Culling, int32_t((mat.m_flags & CRibbonMat::CULL) ? 1 : 0));
        GxRsSet(GxRs_BlendingMode, int32_t(mat.m_blendMode));
        CGxTex* tex = m_textures[i] != nullptr ? TextureGetGxTex(m_textures[i], 1, nullptr) : nullptr;
        GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
        GxPrimDrawElements();
        GxRsPop();
    }
    GxPrimUnlockIndexPtr();
    GxPrimUnlockVertexPtrs();
    GxXformPop(GxXform_World);
    return 1;
}

uint32_t CRibbonEmitter::ReplaceTexture(uint32_t replaceId, HTEXTURE__* texture) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_textures.Count() && i < m_replaces.Count(); ++i) {
        if (m_replaces[i] != replaceId) {
            continue;
        }
        // Taken before the old handle is closed, in case that one is the last reference to the
        // same texture.
        HTEXTURE__* held = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(texture)));
        if (m_textures[i] != nullptr) {
            HandleClose(H(m_textures[i]));
        }
        m_textures[i] = held;
        ++n;
    }
    return n;
}

// Zero sets the bit on every layer, even one created without it; the original flags are not
// remembered.
void CRibbonEmitter::MaterialDisableLight(int disable) {
    for (uint32_t i = 0; i < m_materials.Count(); ++i) {
        if (disable == 0) {
            m_materials[i].m_flags |= CRibbonMat::LIT;
        } else {
            m_materials[i].m_flags &= uint8_t(~CRibbonMat::LIT);
        }
    }
}

void CRibbonEmitter::MaterialDisableFog(int disable) {
    for (uint32_t i = 0; i < m_materials.Count(); ++i) {
        if (disable == 0) {
            m_materials[i].m_flags |= CRibbonMat::FOGGED;
        } else {
            m_materials[i].m_flags &= uint8_t(~CRibbonMat::FOGGED);
        }
    }
}

RibbonManager* RibbonManager::GetInstance() {
    if (s_instance == nullptr) {
        s_instance = new (__FILE__, __LINE__) RibbonManager;
    }
    return s_instance;
}

CRibbonEmitter* RibbonManager::CreateEmitter() {
    CRibbonEmitter* e = new (__FILE__, __LINE__) CRibbonEmitter;
    // Makes two references: the caller's, returned through DeleteEmitter, and the one m_live
    // holds.
    e->AddRef();
    *m_live.New() = e;
    return e;
}

CRibbonEmitter* RibbonManager::DuplicateEmitter(const CRibbonEmitter* source) {
    if (!Check(source != nullptr, "emitter != 0")) {
        return nullptr;
    }
    CRibbonEmitter* e = new (__FILE__, __LINE__) CRibbonEmitter(*source);
    e->AddRef();
    *m_live.New() = e;
    return e;
}

void RibbonManager::DeleteEmitter(CRibbonEmitter* emitter) {
    if (!Check(emitter != nullptr, "emitter != 0")) {
        return;
    }
    // Returns the caller's reference; the list's own carries the emitter into m_orphans. After
    // Flush this may delete it, and the search then only compares addresses.
    emitter->DecRef();
    for (uint32_t i = m_live.Count(); i-- > 0;) {
        if (m_live[i] == emitter) {
            *m_orphans.New() = emitter;
            SwapRemove(m_live, i);
            return;
        }
    }
}

void RibbonManager::UpdateEmitters(float dt, const C3Vector& a, const C3Vector& b) {
    (void)a;
    for (uint32_t i = m_live.Count(); i-- > 0;) {
        // The 1 bars new edges, so an emitter its holder did not update only ages.
        m_live[i]->SingletonMgrUpdate(dt, b, 1);
    }
    for (uint32_t i = m_orphans.Count(); i-- > 0;) {
        CRibbonEmitter* e = m_orphans[i];
        e->SingletonMgrUpdate(dt, b, 1);
        // Tested after ageing, so an orphan goes in the same pass as its last edge.
        if (e->IsDead()) {
            SwapRemove(m_orphans, i);
            e->DecRef();
        }
    }
}

// Queues orphans only; drawing live emitters is left to their holders. The pointer carries no
// added reference, so callbacks must run before UpdateEmitters or Flush can release it.
void RibbonManager::RenderEmitters() {
    for (uint32_t i = m_orphans.Count(); i-- > 0;) {
        CRibbonEmitter* e = m_orphans[i];
        ModelAddToScene(e->Position(), 0, RenderEmitter, e, 0);
    }
}

void RibbonManager::RenderEmitter(void* emitter, int unused) {
    (void)unused;
    static_cast<CRibbonEmitter*>(emitter)->Render();
}

// Drops only the manager's references: an emitter still held elsewhere survives, but is no longer
// updated here. Shrinking the list before DecRef keeps deleted pointers out of it.
void RibbonManager::Flush() {
    for (uint32_t i = m_live.Count(); i-- > 0;) {
        CRibbonEmitter* e = m_live[i];
        m_live.SetCount(i);
        e->DecRef();
    }
    for (uint32_t i = m_orphans.Count(); i-- > 0;) {
        CRibbonEmitter* e = m_orphans[i];
        m_orphans.SetCount(i);
        e->DecRef();
    }
}

void RibbonManager::Destroy() {
    if (s_instance == nullptr) {
        return;
    }
    s_instance->Flush();
    delete s_instance;
    s_instance = nullptr;
}
