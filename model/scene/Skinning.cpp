// The plain skinning routines (the vector-unit bit is clear on this target).

#include "model/scene/Skinning.h"

using namespace NVeltrax;

// Turns skinned vertices into device vertices on the processor. The three public routines share
// one template loop, which blends a matrix per vertex, transforms position and normal, and leaves
// the layout to a small writer passed in by each. All read a file-wide bone limit, which must suit
// the matrix array of the current draw, so it is set before skinning.
SKINFUNC s_skinVerticesPNT0 = SkinVerticesPNT0_cpp;

namespace {

// Starts at the maximum, so practically no index is replaced until a limit is set.
uint32_t s_boneLimit = 0xFFFFFFFFu;

/// The blend matrix of one vertex's weights (the first always, later ones
/// up to the first zero).
inline void BlendMatrix(const ModelVertex& v, const C44Matrix* bones, C44Matrix& m) {
    const float kScale = 0.003921569f;  // 1/255
    // With a limit of 30, index 42 falls back to bone 0. The array must therefore hold at least
    // one matrix.
    uint32_t b0 = v.bones[0] < s_boneLimit ? v.bones[0] : 0;
    float w = float(v.weights[0]) * kScale;
    const float* src = &bones[b0].m00;
    float* dst = &m.m00;
    for (int i = 0; i < 16; ++i) {
        dst[i] = src[i] * w;
    }
    // Weights are not normalised: 128 and 127 add up to 1, while a smaller sum shrinks the result.
    // A weight after a zero one is ignored.
    for (int k = 1; k < 4 && v.weights[k] != 0; ++k) {
        uint32_t bk = v.bones[k] < s_boneLimit ? v.bones[k] : 0;
        float wk = float(v.weights[k]) * kScale;
        const float* s = &bones[bk].m00;
        for (int i = 0; i < 16; ++i) {
            dst[i] += s[i] * wk;
        }
    }
}

// Copying the bytes lets four be compared at once without breaking alignment or aliasing rules.
inline uint32_t Group(const uint8_t (&bytes)[4]) {
    uint32_t g;
    std::memcpy(&g, bytes, 4);
    return g;
}

template <class Out, class Write>
void Skin(uint32_t count, const ModelVertex* v, const C44Matrix* bones, Out* out, Write write) {
    if (count == 0) {
        return;
    }
    C44Matrix m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    // The complement can never equal the first vertex's bytes, so the first pass always builds a
    // matrix.
    uint32_t lastW = ~Group(v[0].weights);
    uint32_t lastB = ~Group(v[0].bones);
    for (uint32_t i = 0; i < count; ++i) {
        const ModelVertex& src = v[i];
        uint32_t w = Group(src.weights);
        uint32_t b = Group(src.bones);
        if (w != lastW || b != lastB) {
            BlendMatrix(src, bones, m);
            lastW = w;
            lastB = b;
        }
        const C3Vector& p = src.position;
        const C3Vector& n = src.normal;
        C3Vector pp(p.x * m.m00 + p.y * m.m10 + p.z * m.m20 + m.m30, p.x * m.m01 + p.y * m.m11 + p.z * m.m21 + m.m31,
                    p.x * m.m02 + p.y * m.m12 + p.z * m.m22 + m.m32);
        // Normals leave out the translation row and are not brought back to unit length.
        C3Vector nn(n.x * m.m00 + n.y * m.m10 + n.z * m.m20, n.x * m.m01 + n.y * m.m11 + n.z * m.m21,
                    n.x * m.m02 + n.y * m.m12 + n.z * m.m22);
        write(out[i], pp, nn, src);
    }
}

}  // namespace

uint32_t SkinBoneLimit() { return s_boneLimit; }

void SkinSetBoneLimit(uint32_t count) { s_boneLimit = count; }

void SkinVerticesPN(uint32_t count, const ModelVertex* v, const C44Matrix* bones, CGxVertexPN* out) {
    Skin(count, v, bones, out, [](CGxVertexPN& o, const C3Vector& p, const C3Vector& n, const ModelVertex&) {
        o.p = p;
        o.n = n;
    });
}

void SkinVerticesPNT0_cpp(uint32_t count, const ModelVertex* v, const C44Matrix* bones, CGxVertexPNT0* out) {
    Skin(count, v, bones, out, [](CGxVertexPNT0& o, const C3Vector& p, const C3Vector& n, const ModelVertex& s) {
        o.p = p;
        o.n = n;
        o.t0 = s.texCoords[0];
    });
}

void SkinVerticesPNT0T1(uint32_t count, const ModelVertex* v, const C44Matrix* bones, CGxVertexPNT0T1* out) {
    Skin(count, v, bones, out, [](CGxVertexPNT0T1& o, const C3Vector& p, const C3Vector& n, const ModelVertex& s) {
        o.p = p;
        o.n = n;
        o.t0 = s.texCoords[0];
        o.t1 = s.texCoords[1];
    });
}

/// The vector-unit routine exists only on processors that have the unit;
/// this target reports none, so the plain routine serves every layout.
void ModelRenderInitialize() { s_skinVerticesPNT0 = SkinVerticesPNT0_cpp; }

void ModelRenderDestroy() { ModelRenderSceneLogStop(); }
