// Particle drawing: plain particles as head and tail quads in view space,
// written into one streamed vertex buffer and drawn with one indexed call
// per emitter; model particles as one small model drawn per particle.

#include <algorithm>
#include <cmath>

#include "model/particles/ParticleSystem2.h"

#include "gx/Gx.h"
#include "model/IModel.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

// The four corner tables are read with one index: left top, left bottom, right top, right bottom,
// with V running down as Y runs up. The index pattern in RenderParticles relies on this order to
// form two triangles of the same winding.
const float kCornerX[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
const float kCornerY[4] = {1.0f, -1.0f, 1.0f, -1.0f};
const float kCornerU[4] = {0.0f, 0.0f, 1.0f, 1.0f};
const float kCornerV[4] = {0.0f, 1.0f, 0.0f, 1.0f};

// Set by RenderParticles for the emitter being drawn and read by RenderParticle. The quad vectors
// are refreshed only for OPT_XYQUADS, so no other style may read them.
C44Matrix s_particleToView;
C3Vector s_quadVectors[4];
uint32_t s_maxParticles = 0;

struct CSortableParticleRecord {
    float depth;
    uint32_t slot;
};

// The depth-sort queue, reused by every draw (it only grows).
TQGrowableArray<CSortableParticleRecord>& SortQueue() {
    static TQGrowableArray<CSortableParticleRecord> s_queue;
    return s_queue;
}

/// Largest depth first; equal depths by slot, so the order is total.
bool FartherFirst(const CSortableParticleRecord& a, const CSortableParticleRecord& b) {
    // The exact comparison keeps this a strict ordering, as std::sort requires. Two particles at
    // depth 5 in slots 9 and 2 come out as 2, then 9, in every frame, so equal depths do not
    // flicker.
    if (a.depth != b.depth) {
        return a.depth > b.depth;
    }
    return a.slot < b.slot;
}

// Packs position, normal (lit only), colour and texture coordinates without gaps: 24 bytes unlit,
// 36 lit. The stride must belong to the format that matches `lit`, or later vertices land in the
// wrong place. The normal is constant because positions are already in view space.
void WriteVertex(uint8_t*& cursor, uint32_t stride, bool lit, const C3Vector& pos, uint32_t color, float u, float v) {
    std::memcpy(cursor, &pos, 12);
    uint32_t offset = 12;
    if (lit) {
        const C3Vector normal(0.0f, 0.0f, 1.0f);
        std::memcpy(cursor + offset, &normal, 12);
        offset += 12;
    }
    std::memcpy(cursor + offset, &color, 4);
    float uv[2] = {u, v};
    std::memcpy(cursor + offset + 4, uv, 8);
    cursor += stride;
}

// A constant added to slot numbers so that neighbouring slots twinkle apart.
constexpr uint32_t kTwinkleBase = 17;

}  // namespace

/// Draws this emitter and its children; nothing without live particles.
void CParticleEmitter2::Render() {
    // This return comes before the loop over the children, so they are not drawn by this call
    // either.
    if (m_live.Count() == 0) {
        return;
    }
    if (m_modelParticles) {
        RenderParticleModels();
    } else {
        RenderParticles();
    }
    for (uint32_t i = 0; i < m_numChildren; ++i) {
        m_children[i]->Render();
    }
}

/// The twinkle table index of a particle of `age` in `slot`; false when
/// twinkle hides it this frame.
bool CParticleEmitter2::Twinkle(float age, uint32_t slot, uint32_t& index) const {
    // Slot 200 at age 0.5 with a rate of 10 gives 217 + 5 = 222, and 222 % 128 = entry 94. Without
    // twinkle the index stays 0, which callers never look up because they read the table only when
    // the scale range is nonzero.
    uint32_t n = slot + kTwinkleBase;
    index = 0;
    if (m_twinkleOnFraction < 1.0f || m_twinkleScaleRange != 0.0f) {
        float sf = age * m_twinkleRate;
        // The clamp keeps the conversion to unsigned defined: negative or NaN products become 0
        // and large ones 255. From 255 on, the particle keeps one table entry.
        uint32_t s = sf > 0.0f ? uint32_t(sf < 255.0f ? sf : 255.0f) : 0u;
        index = (n + s) % 128;
        // With an on fraction of 0.25, an entry of 0.7 hides the particle and one of 0.2 shows it.
        if (m_twinkleOnFraction < 1.0f && m_rndTable[index] > m_twinkleOnFraction) {
            return false;
        }
    }
    return true;
}

/// One plain particle's quads; false when twinkle hides it this frame.
bool CParticleEmitter2::RenderParticle(const CParticle2& p, uint32_t slot, uint8_t*& cursor, uint32_t stride, bool lit,
                                       uint32_t& written) {
    uint32_t index;
    if (!Twinkle(p.age, slot, index)) {
        return false;
    }
    CImVector color;
    int32_t headCell, tailCell;
    float scale;
    // There are two keys; an index above 1 falls back to the second instead of reading past them.
    m_particleKeys[p.keyIndex < 2 ? p.keyIndex : 1].Interpolate(p.age, color, headCell, tailCell, scale);
    uint32_t c = GxDevFormatColor2(color).value;
    if (m_twinkleScaleRange != 0.0f) {
        scale *= m_twinkleScaleMin + m_twinkleScaleRange * m_rndTable[index];
    }
    if (Option(OPT_INHERITSCALE)) {
        scale *= m_transformScale;
    }
    C3Vector P = p.position * s_particleToView;
    // Splitting a cell by mask and shift needs a power-of-two column count, with m_columnShift as
    // its logarithm. With 4 columns and a shift of 2, cell 6 is column 2, row 1.
    uint32_t colMask = m_columns - 1;
    if (Option(OPT_HEAD)) {
        float cu = float(uint32_t(headCell) & colMask) * m_cellWidth;
        float cv = float(uint32_t(headCell) >> m_columnShift) * m_cellHeight;
        float a = p.age * m_rotation;
        // The base is odd, so it is the even slots that spin the other way.
        if (m_rotation != 0.0f && Option(OPT_TUMBLER) && ((slot + kTwinkleBase) & 1)) {
            a = -a;
        }
        float ca = std::cos(a), sa = std::sin(a);
        for (int i = 0; i < 4; ++i) {
            C3Vector pos;
            // Offsetting only view x and y makes the quad face the camera; XY quads instead use
            // corner vectors already turned by the emitter's transform.
            if (m_rotation == 0.0f && !Option(OPT_XYQUADS)) {
                pos = C3Vector(P.x + scale * kCornerX[i], P.y + scale * kCornerY[i], P.z);
            } else if (m_rotation == 0.0f) {
                pos = P + s_quadVectors[i] * scale;
            } else if (!Option(OPT_XYQUADS)) {
                pos = C3Vector(P.x + scale * (kCornerX[i] * ca - kCornerY[i] * sa),
                               P.y + scale * (kCornerX[i] * sa + kCornerY[i] * ca), P.z);
            } else {
                // The axis is the quad's own normal in view space, so the quad spins within its
                // plane.
                C33Matrix r = C33Matrix::Rotation(a, m_xyQuadAxis, true);
                pos = P + (s_quadVectors[i] * r) * scale;
            }
            WriteVertex(cursor, stride, lit, pos, c, cu + kCornerU[i] * m_cellWidth, cv + kCornerV[i] * m_cellHeight);
            ++written;
        }
    }
    if (Option(OPT_TAIL)) {
        float cu = float(uint32_t(tailCell) & colMask) * m_cellWidth;
        float cv = float(uint32_t(tailCell) >> m_columnShift) * m_cellHeight;
        float L = m_tailLength;
        // A growing tail reaches back no further than the particle's age: at speed 10, length 0.5
        // and age 0.2 it is 2 units long, not 5.
        if (Option(OPT_TAILGROWS) && p.age < L) {
            L = p.age;
        }
        // Velocity is a direction, so only the 3x3 part of the matrix applies. The minus sign
        // makes D point from the particle back along its path.
        C3Vector D = C44Matrix::mul3v33m_(-p.velocity, s_particleToView) * L;
        float d2 = D.x * D.x + D.y * D.y;
        // A tail seen almost end on has no usable direction in the view plane, and dividing by its
        // length would blow up. It is drawn as a plain camera-facing square with the tail cell.
        if (d2 <= 0.00077160494f) {
            for (int i = 0; i < 4; ++i) {
                C3Vector pos(P.x + scale * kCornerX[i], P.y + scale * kCornerY[i], P.z);
                WriteVertex(cursor, stride, lit, pos, c, cu + kCornerU[i] * m_cellWidth,
                            cv + kCornerV[i] * m_cellHeight);
                ++written;
            }
        } else {
            // o is perpendicular to D in the view plane and has length `scale`. For D = (3, 4) and
            // scale 2, k is 0.4 and o is (-1.6, 1.2).
            float k = scale / std::sqrt(d2);
            C3Vector o(-D.y * k, D.x * k, 0.0f);
            C3Vector E = P + D;
            // This order matches the corner tables: the cell's left edge lies at the particle, its
            // right edge at the tail's end.
            const C3Vector corners[4] = {P + o, P - o, E + o, E - o};
            for (int i = 0; i < 4; ++i) {
                WriteVertex(cursor, stride, lit, corners[i], c, cu + kCornerU[i] * m_cellWidth,
                            cv + kCornerV[i] * m_cellHeight);
                ++written;
            }
        }
    }
    return true;
}

void CParticleEmitter2::RenderParticles() {
    // A style without quads (or an unknown count of indices) draws nothing.
    if (m_vertsPerParticle == 0 || (m_indicesPerParticle != 6 && m_indicesPerParticle != 12)) {
        m_drawnParticles = 0;
        m_drawnIndices = 0;
        return;
    }
    // Both buffers are null until Init has run with a device. This return and the texture one
    // below come before any view or render state changes, so they have nothing to restore.
    CGxBuf* indexBuf = m_indicesPerParticle == 6 ? index6Buf : index12Buf;
    if (indexBuf == nullptr) {
        return;
    }
    C44Matrix view;
    GxXformView(view);
    C44Matrix T;
    T.m30 = -m_cameraPos.x;
    T.m31 = -m_cameraPos.y;
    T.m32 = -m_cameraPos.z;
    // Matrices apply from left to right: model-space particles go to world space first, then the
    // camera position is subtracted, then the view applies.
    s_particleToView = Option(OPT_MODELSPACE) ? m_worldTransform * T * view : T * view;
    if (Option(OPT_XYQUADS)) {
        // Either way Q contains the emitter's world transform exactly once, so XY quads follow the
        // emitter's orientation even when its particles live in world space.
        C44Matrix Q = Option(OPT_MODELSPACE) ? s_particleToView : m_worldTransform * s_particleToView;
        for (int i = 0; i < 4; ++i) {
            s_quadVectors[i] = C44Matrix::mul3v33m_(C3Vector(kCornerX[i], kCornerY[i], 0.0f), Q);
        }
        C3Vector axis(Q.m20, Q.m21, Q.m22);
        float len = axis.Mag();
        m_xyQuadAxis = len > CMath::kEpsilon ? axis * (1.0f / len) : C3Vector(0.0f, 0.0f, 1.0f);
    }
    // Without a device texture (none given, or still loading) nothing is drawn.
    CGxTex* tex = m_texture != nullptr ? TextureGetGxTex(m_texture, 0, nullptr) : nullptr;
    if (tex == nullptr) {
        return;
    }
    // Vertices are written in view space, so the view transform must not be applied again; the
    // saved one is put back at the end.
    GxXformSetView(C44Matrix());
    GxRsPush();
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    GxRsSet(GxRs_BlendingMode, int32_t(m_material.m_blendMode));
    GxRsSet(GxRs_Culling, int32_t(0));
    GxRsSet(GxRs_Lighting, int32_t((m_material.m_flags & CParticleMat::LIT) ? 1 : 0));
    GxRsSet(GxRs_Fogging, int32_t((m_material.m_flags & CParticleMat::FOGGED) ? 1 : 0));
    GxRsSet(GxRs_DepthWrite, int32_t((m_material.m_flags & CParticleMat::DEPTHWRITE) ? 1 : 0));
    // That is 4096 particles of 4 vertices or 2048 of 8. Both need at most 24576 indices, which
    // either index buffer holds, and vertex numbers stay within 16 bits.
    uint32_t limit = 16384 / m_vertsPerParticle;
    s_maxParticles = std::min(limit, m_live.Count());
    bool lit = (m_material.m_flags & CParticleMat::LIT) != 0;
    EGxVertexBufferFormat format = lit ? GxVBF_PNCT : GxVBF_PCT;
    uint32_t stride = GxVertexSize(format);
    CGxBuf* vbuf = GxBufStream(GxPoolTarget_Vertex, stride, m_vertsPerParticle * s_maxParticles);
    uint8_t* base = static_cast<uint8_t*>(GxBufLock(vbuf));
    uint8_t* cursor = base;
    uint32_t written = 0;
    // The first s_maxParticles entries are walked; one that twinkle hides
    // this frame still takes its place among them.
    if (!Option(OPT_SORTZ)) {
        for (uint32_t i = 0; i < s_maxParticles; ++i) {
            uint32_t slot = m_live.m_stack[i];
            RenderParticle(m_pool[slot], slot, cursor, stride, lit, written);
        }
    } else {
        TQGrowableArray<CSortableParticleRecord>& q = SortQueue();
        // All live particles are sorted before the limit cuts the list, so the ones with the
        // largest depth are kept.
        q.SetCount(m_live.Count());
        for (uint32_t i = 0; i < m_live.Count(); ++i) {
            uint32_t slot = m_live.m_stack[i];
            q[i].depth = (m_pool[slot].position * s_particleToView).z;
            q[i].slot = slot;
        }
        std::sort(q.Ptr(), q.Ptr() + q.Count(), FartherFirst);
        for (uint32_t i = 0; i < s_maxParticles; ++i) {
            RenderParticle(m_pool[q[i].slot], q[i].slot, cursor, stride, lit, written);
        }
        q.SetCount(0);
    }
    GxBufUnlock(vbuf, written * stride);
    // Hidden particles write nothing, so the count comes from the vertices. With 10 walked, 3
    // hidden and 8 vertices each, 56 / 8 gives 7 particles and 84 indices. The head and tail
    // options must therefore agree with m_vertsPerParticle.
    m_drawnParticles = written / m_vertsPerParticle;
    m_drawnIndices = m_drawnParticles * m_indicesPerParticle;
    // Skipping an empty draw also keeps `written - 1` below from wrapping around.
    if (m_drawnParticles != 0) {
        GxPrimVertexPtr(vbuf, format);
        // The indices never depend on the particles, so they are written only while the buffer is
        // not valid. Quad 1 becomes 4, 5, 6 and 7, 6, 5.
        if (!GxBufValid(indexBuf)) {
            uint16_t* idx = static_cast<uint16_t*>(GxBufLock(indexBuf));
            uint32_t count = m_indicesPerParticle == 6 ? 24576 : 32760;
            for (uint32_t q = 0, k = 0; k + 6 <= count; ++q, k += 6) {
                uint16_t b = uint16_t(4 * q);
                idx[k + 0] = b;
                idx[k + 1] = uint16_t(b + 1);
                idx[k + 2] = uint16_t(b + 2);
                idx[k + 3] = uint16_t(b + 3);
                idx[k + 4] = uint16_t(b + 2);
                idx[k + 5] = uint16_t(b + 1);
            }
            GxBufUnlock(indexBuf, count * 2);
            GxBufValidate(indexBuf);
        }
        GxPrimIndexPtr(indexBuf);
        CGxBatch batch(GxPrim_Triangles, 0, m_drawnIndices, 0, written - 1);
        GxPrimRender(&batch, 1);
    }
    GxRsPop();
    GxXformSetView(view);
}

/// One model particle: twinkle, key, then the particle model drawn at once.
bool CParticleEmitter2::RenderModelParticle(const CParticle2_Model& p, uint32_t slot) {
    uint32_t index;
    if (!Twinkle(p.age, slot, index)) {
        return false;
    }
    CImVector color;
    int32_t headCell, tailCell;
    float scale;
    m_particleKeys[p.keyIndex < 2 ? p.keyIndex : 1].Interpolate(p.age, color, headCell, tailCell, scale);
    if (m_twinkleScaleRange != 0.0f) {
        scale *= m_twinkleScaleMin + m_twinkleScaleRange * m_rndTable[index];
    }
    if (Option(OPT_INHERITSCALE)) {
        scale *= m_transformScale;
    }
    C33Matrix r(p.orientation);
    C44Matrix M(r.m00 * scale, r.m01 * scale, r.m02 * scale, 0.0f, r.m10 * scale, r.m11 * scale, r.m12 * scale, 0.0f,
                r.m20 * scale, r.m21 * scale, r.m22 * scale, 0.0f, p.position.x, p.position.y, p.position.z, 1.0f);
    if (Option(OPT_MODELSPACE)) {
        M = M * m_worldTransform;
    }
    // The camera position is in world space, so it is subtracted only after a model-space particle
    // has been moved there.
    M.m30 -= m_cameraPos.x;
    M.m31 -= m_cameraPos.y;
    M.m32 -= m_cameraPos.z;
    C3Vector zero;
    ModelAnimate(m_model, M, 1.0f, zero, zero, 0xFFFFFFFFu);
    // All particles of the emitter share one model, so pose, colour and alpha must be set again
    // before each render.
    ModelSetVertexColor(m_model, color.r(), color.g(), color.b(), 0);
    ModelSetVertexAlpha(m_model, float(color.a()) * kColorByteScale, GxBlend_Alpha, 1);
    ModelRender(m_model, nullptr, 0);
    return true;
}

/// Model particles wait until their model has loaded: a loading model
/// would only queue commands every frame.
void CParticleEmitter2::RenderParticleModels() {
    if (m_model == nullptr || !ModelIsLoaded(m_model, 0)) {
        return;
    }
    if (!Option(OPT_SORTZ)) {
        for (uint32_t i = 0; i < m_live.Count(); ++i) {
            uint32_t slot = m_live.m_stack[i];
            RenderModelParticle(m_modelPool[slot], slot);
        }
        return;
    }
    C44Matrix view;
    GxXformView(view);
    // The camera offset is left out here: it would shift every depth by the same amount and leave
    // the order unchanged.
    C44Matrix W = Option(OPT_MODELSPACE) ? m_worldTransform * view : view;
    TQGrowableArray<CSortableParticleRecord>& q = SortQueue();
    q.SetCount(m_live.Count());
    for (uint32_t i = 0; i < m_live.Count(); ++i) {
        uint32_t slot = m_live.m_stack[i];
        q[i].depth = (m_modelPool[slot].position * W).z;
        q[i].slot = slot;
    }
    std::sort(q.Ptr(), q.Ptr() + q.Count(), FartherFirst);
    for (uint32_t i = 0; i < q.Count(); ++i) {
        RenderModelParticle(m_modelPool[q[i].slot], q[i].slot);
    }
    q.SetCount(0);
}
