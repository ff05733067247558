// Geoset and layer drawing.

#include "model/scene/GeosetRender.h"

#include <cmath>

#include "gx/Gx.h"
#include "model/anim/ModelAnimate.h"
#include "model/scene/Skinning.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

// Draws model geosets through the device, layer by layer. FillInRenderDataStruct gathers the
// arrays of either kind of model into a CModelRenderData, which the geoset functions then read. A
// draw looks up the material, lets the light callback choose lights, pushes the bone matrix of an
// unskinned geoset, sets vertex and index sources, then sends colours, states and textures before
// drawing the batches. The device's states and matrix stacks are shared by all of this, so pushes
// are paired with pops and the fog is saved around the light callback. A geoset marked for
// projection goes to a registered callback instead.
struct CSavedFog {
    int32_t mode = 0;
    float start = 0.0f, end = 0.0f, density = 0.0f;
    CImVector color;
};

// Fog of the current call: each call keeps its own, so nested draws cannot
// overwrite what an outer one restores.
void SaveFog(CSavedFog* f) {
    GxRsGet(GxRs_FogStyle, f->mode);
    GxRsGet(GxRs_FogStart, f->start);
    GxRsGet(GxRs_FogEnd, f->end);
    GxRsGet(GxRs_FogDensity, f->density);
    GxRsGet(GxRs_FogColor, f->color);
}

void RestoreFog(const CSavedFog& f) {
    GxRsSet(GxRs_FogStyle, f.mode);
    GxRsSet(GxRs_FogStart, f.start);
    GxRsSet(GxRs_FogEnd, f.end);
    GxRsSet(GxRs_FogDensity, f.density);
    GxRsSet(GxRs_FogColor, f.color);
}

CMaterial* MaterialAt(const CModelRenderData& rd, uint32_t id) {
    return id < rd.numMaterials ? MaterialFromHandle(rd.materials[id]) : nullptr;
}

const CGeosetColor* ColorRecord(const CModelRenderData& rd, const CGeosetShared* geo) {
    return geo->colorIndex < rd.numGeosetColors ? &rd.geosetColors[geo->colorIndex] : nullptr;
}

CImVector LayerColor(const CTexLayer& layer, const CGeosetColor* c) {
    if (c == nullptr) {
        return CImVector(uint32_t(layer.m_alpha) << 24 | 0xFFFFFFu);
    }
    // Adding 255 before the shift keeps full brightness exact: 255 × 255 + 255 is 65280, which
    // shifts to 255, and 0 stays 0. A plain shift of 255 × 255 would give 254.
    uint32_t r = (uint32_t(c->m_vertexColor.r()) * c->m_color.r() + 255) >> 8;
    uint32_t g = (uint32_t(c->m_vertexColor.g()) * c->m_color.g() + 255) >> 8;
    uint32_t b = (uint32_t(c->m_vertexColor.b()) * c->m_color.b() + 255) >> 8;
    // Alpha rounds down, so 128 with 128 gives 64, and two very low values can give 0, which
    // RenderOneUvMapping treats as invisible.
    uint32_t a = (uint32_t(layer.m_alpha) * c->m_color.a()) / 255;
    return CImVector(uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b));
}

struct CLightScope {
    bool selected = false;
    CSavedFog fog;
};

void SelectLights(const CModelRenderData& rd, const CGeosetShared* geo, CLightScope* scope) {
    CModelBase* data = rd.model->data;
    if (data->m_lightSelectCallback == nullptr) {
        return;
    }
    // Must come before the callback: saved afterwards, any fog the callback sets would be what
    // EndLights puts back.
    SaveFog(&scope->fog);
    scope->selected = true;
    C3Vector cam = ModelSceneCameraPos();
    // The model's transform gives positions relative to the camera, so the camera position is
    // added to get the world position of the geoset's centre.
    data->m_lightSelectCallback(data->m_lightSelectParam, cam + geo->center * data->m_transform, cam, 4);
}

void EndLights(const CLightScope& scope) {
    if (scope.selected) {
        RestoreFog(scope.fog);
    }
}

/// A rigid geoset follows the bone of its first vertex.
bool PushRigid(const CModelRenderData& rd, const CGeosetShared* geo) {
    // Bit 0x20 marks a skinned geoset: LockVertices places its vertices with the bones, and a
    // pushed matrix would move them a second time. The result tells PopRigid whether there is a
    // matrix to take off.
    if ((geo->flags & 0x20) || geo->numVertices == 0 || geo->vertices == nullptr) {
        return false;
    }
    C44Matrix* bones = MatrixDerefBones(rd.model->data);
    if (bones == nullptr) {
        return false;
    }
    GxXformPush(GxXform_World, bones[GeosetRigidBone(*geo, rd.shared->m_numMatrices)]);
    return true;
}

void PopRigid(bool pushed) {
    if (pushed) {
        GxXformPop(GxXform_World);
    }
}

void StageCoords(const CTexLayerShared& shared) {
    for (int s = 0; s < 2; ++s) {
        uint32_t f = shared.m_stages[s].m_coordFlags;
        // Written for both stages whether or not the bit is set, so a sphere map of the previous
        // layer does not carry over.
        GxRsSet(EGxRenderState(GxRs_TexGen0 + s), int32_t((f & 1) ? GxTexGen_SphereMap : 0));
        if (f & 2) {
            GxRsSet(EGxRenderState(GxRs_TexLodBias0 + s), ModelSceneSharpness());
        }
    }
}

bool StageInUse(const CTexLayer& layer, const CTexLayerShared& shared, int s) {
    return layer.m_stages[s].m_textureIndex != -1 && shared.m_stages[s].m_coordId != -1;
}

/// Texture matrices of the stages in use; returns a mask of pushed stacks.
uint32_t PushTexTransforms(const CModelRenderData& rd, const CTexLayer& layer, const CTexLayerShared& shared) {
    if (rd.flags & 0x2) {
        return 0;
    }
    C44Matrix* tex = MatrixDerefTexBones(rd.model->data);
    uint32_t pushed = 0;
    for (int s = 0; s < 2; ++s) {
        if (!StageInUse(layer, shared, s)) {
            continue;
        }
        const CTexStageShared& st = shared.m_stages[s];
        int32_t id = st.m_texAnimId;
        // An animation id outside the model's texture matrices falls to the branch that turns the
        // transform off, which also clears what an earlier layer left on.
        if (st.m_texTransform != 0 && tex != nullptr && id >= 0 && uint32_t(id) < rd.shared->m_numTexMatrices) {
            GxRsSet(EGxRenderState(GxRs_TexTransform0 + s), int32_t(st.m_texTransform));
            GxXformPush(EGxXform(GxXform_Tex0 + s), tex[id]);
            // Bit s stands for stage s: a matrix on stage 1 alone gives 2, and PopTexTransforms
            // then pops only that stack.
            pushed |= 1u << s;
        } else {
            GxRsSet(EGxRenderState(GxRs_TexTransform0 + s), int32_t(0));
        }
    }
    return pushed;
}

void PopTexTransforms(uint32_t pushed) {
    for (int s = 0; s < 2; ++s) {
        if (pushed & (1u << s)) {
            GxXformPop(EGxXform(GxXform_Tex0 + s));
        }
    }
}

// Chooses the vertex source for the coming draws. An unskinned geoset is given as pointers into
// its own vertex array, leaving the matrix from PushRigid to place it. A skinned one is
// transformed on the processor into a stream buffer, in the smallest of three layouts that holds
// the coordinate sets in use.
void LockVertices(const CModelRenderData& rd, const CGeosetShared* geo, const CTexLayer& layer,
                  const CTexLayerShared& shared) {
    if (geo->numVertices == 0 || geo->vertices == nullptr) {
        return;
    }
    bool t0 = StageInUse(layer, shared, 0);
    bool t1 = StageInUse(layer, shared, 1);
    const ModelVertex* v = geo->vertices;
    if (!(geo->flags & 0x20)) {
        // Stage 1 alone still sends the first coordinate set, so that the second one keeps its
        // place as set 1.
        GxPrimVertexPtr(geo->numVertices, &v->position, sizeof(ModelVertex), &v->normal, sizeof(ModelVertex), nullptr,
                        0, (t0 || t1) ? &v->texCoords[0] : nullptr, (t0 || t1) ? sizeof(ModelVertex) : 0,
                        t1 ? &v->texCoords[1] : nullptr, t1 ? sizeof(ModelVertex) : 0);
        return;
    }
    C44Matrix* bones = MatrixDerefBones(rd.model->data);
    if (bones == nullptr) {
        return;
    }
    SkinSetBoneLimit(rd.shared->m_numMatrices > 1 ? rd.shared->m_numMatrices : 1);
    uint32_t n = geo->numVertices;
    if (t1) {
        CGxBuf* buf = GxBufStream(GxPoolTarget_Vertex, sizeof(CGxVertexPNT0T1), n);
        SkinVerticesPNT0T1(n, v, bones, static_cast<CGxVertexPNT0T1*>(GxBufLock(buf)));
        GxBufUnlock(buf, n * sizeof(CGxVertexPNT0T1));
        GxPrimVertexPtr(buf, GxVBF_PNT2);
    } else if (!t0) {
        CGxBuf* buf = GxBufStream(GxPoolTarget_Vertex, sizeof(CGxVertexPN), n);
        SkinVerticesPN(n, v, bones, static_cast<CGxVertexPN*>(GxBufLock(buf)));
        GxBufUnlock(buf, n * sizeof(CGxVertexPN));
        GxPrimVertexPtr(buf, GxVBF_PN);
    } else {
        CGxBuf* buf = GxBufStream(GxPoolTarget_Vertex, sizeof(CGxVertexPNT0), n);
        s_skinVerticesPNT0(n, v, bones, static_cast<CGxVertexPNT0*>(GxBufLock(buf)));
        GxBufUnlock(buf, n * sizeof(CGxVertexPNT0));
        GxPrimVertexPtr(buf, GxVBF_PNT);
    }
}

// Prefers the index buffer shared by the model's geosets; without it, or with a colorIndex not
// below the shared geoset count, the geoset's own list is used. DrawBatches adds no offset, so a
// batch's first index has to count from the start of the source chosen here.
void IndexSetup(const CModelRenderData& rd, const CGeosetShared* geo) {
    CModelShared* shared = rd.shared;
    if (shared->m_indexBuffer != nullptr && geo->colorIndex < shared->m_numGeosets) {
        // The buffer is filled whenever it is not valid. The lists are packed back to back in
        // geoset order: after one of 30 indices the next starts at index 30, and with 12 more the
        // unlock reports 84 bytes.
        if (!GxBufValid(shared->m_indexBuffer)) {
            uint16_t* out = static_cast<uint16_t*>(GxBufLock(shared->m_indexBuffer));
            uint32_t written = 0;
            for (uint32_t i = 0; i < shared->m_numGeosets; ++i) {
                const CGeosetShared& g = shared->m_geosets[i];
                std::memcpy(out + written, g.primitiveIndices, g.numPrimitiveIndices * 2);
                written += g.numPrimitiveIndices;
            }
            GxBufUnlock(shared->m_indexBuffer, written * 2);
            GxBufValidate(shared->m_indexBuffer);
        }
        GxPrimIndexPtr(shared->m_indexBuffer);
        return;
    }
    if (geo->numPrimitiveIndices != 0) {
        GxPrimIndexPtr(geo->numPrimitiveIndices, geo->primitiveIndices);
    }
}

void DrawBatches(const CGeosetShared* geo) {
    for (uint32_t i = 0; i < geo->numBatches; ++i) {
        const MDLBATCH& b = geo->batches[i];
        if (b.m_indexCount == 0) {
            continue;
        }
        CGxBatch batch(EGxPrim(b.m_primitiveType), b.m_firstIndex, b.m_indexCount, b.m_minVertex, b.m_maxVertex);
        GxPrimRender(&batch, 1);
    }
}

// Relies on the order of the blend modes: GxBlend_Alpha and those numbered above it count as
// blended.
bool Blended(const CTexLayer& l) { return int32_t(l.m_blendMode) >= GxBlend_Alpha; }

MODELPROJECT2DCALLBACK s_project2dCallback = nullptr;

/// A geoset the world projects onto the ground instead of drawing it.
bool Projected(const CGeosetShared* geo) { return (geo->flags & 0x10) && s_project2dCallback != nullptr; }

void SendColors(const CMaterial& mat, CImVector color) {
    GxRsSet(GxRs_MatDiffuse, color);
    GxRsSet(GxRs_MatEmissive, mat.m_emissive);
}

void RenderUniformLayers(const CModelRenderData& rd, const CGeosetShared* geo, const CMaterial& mat,
                         const CMaterialShared& ms, CImVector color, CStatus* status) {
    CModelBase* data = rd.model->data;
    // A scale in the matrix also changes the length of the normals, which would falsify the
    // lighting. Bit 0x4 turns lighting off, so nothing needs correcting then.
    bool normalize = (data->m_flags & MODEL_FLAG_SCALED) && !(rd.flags & 0x4);
    if (normalize) {
        GxRsSet(GxRs_NormalizeNormals, int32_t(1));
    }
    uint32_t drawn = 0;
    for (uint32_t l = 0; l < mat.m_layers.Count(); ++l) {
        const CTexLayer& layer = mat.m_layers[l];
        if (layer.m_alpha == 0) {
            continue;
        }
        // Bit 0x1 keeps to the opaque layers at the front: the first visible blended layer ends
        // the loop, even if an opaque one follows.
        if (Blended(layer) && (rd.flags & 0x1)) {
            break;
        }
        SendColors(mat, color);
        if (l < ms.m_layers.Count()) {
            StageCoords(ms.m_layers[l]);
        }
        SendLayerStates(rd, layer, status);
        // The first layer drawn takes the scene's fog colour. Blended layers over it fog towards
        // black, so that colour is not added a second time. Drawn layers are counted, not indices,
        // so an invisible layer 0 passes the role on to layer 1.
        bool pushed = drawn > 0 && Blended(layer);
        if (pushed) {
            GxRsPush();
            GxRsSet(GxRs_FogColor, CImVector(0xFF000000u));
        }
        if (Projected(geo)) {
            Project2d(geo, color);
        } else {
            DrawBatches(geo);
        }
        if (pushed) {
            GxRsPop();
        }
        ++drawn;
        if (rd.flags & 0x2) {
            break;
        }
    }
    if (normalize) {
        GxRsSet(GxRs_NormalizeNormals, int32_t(0));
    }
}

// Tells whether the visible layers can share one vertex setup and one colour. Each is compared
// with the first visible layer, for alpha and for the coordinate sets of both stages: alphas 255,
// 0, 255 can pass because the middle layer is ignored, while 255, 128 fail.
bool SingleUvMapping(const CMaterial& mat, const CMaterialShared& ms) {
    if (mat.m_layers.Count() <= 1) {
        return true;
    }
    int32_t first = -1;
    for (uint32_t l = 0; l < mat.m_layers.Count(); ++l) {
        if (mat.m_layers[l].m_alpha == 0) {
            continue;
        }
        if (first < 0) {
            first = int32_t(l);
            continue;
        }
        const CTexLayer& a = mat.m_layers[uint32_t(first)];
        const CTexLayer& b = mat.m_layers[l];
        if (a.m_alpha != b.m_alpha) {
            return false;
        }
        if (uint32_t(first) < ms.m_layers.Count() && l < ms.m_layers.Count()) {
            for (int s = 0; s < 2; ++s) {
                if (ms.m_layers[uint32_t(first)].m_stages[s].m_coordId != ms.m_layers[l].m_stages[s].m_coordId) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Gives a default entry for a layer the shared material lacks; it is static so that the returned
// reference stays valid.
const CTexLayerShared& SharedLayer(const CMaterialShared& ms, uint32_t l) {
    static const CTexLayerShared s_default;
    return l < ms.m_layers.Count() ? ms.m_layers[l] : s_default;
}

// Takes colour, texture matrices and vertices from the first visible layer and holds them for the
// whole geoset. That suits layers that pass SingleUvMapping, or a draw that bit 0x2 stops after
// one layer.
void RenderOneUvMapping(const CModelRenderData& rd, CGeosetShared* geo, const CMaterial& mat, const CMaterialShared& ms,
                        CStatus* status) {
    int32_t first = -1;
    for (uint32_t l = 0; l < mat.m_layers.Count(); ++l) {
        if (mat.m_layers[l].m_alpha != 0) {
            first = int32_t(l);
            break;
        }
    }
    if (first < 0) {
        return;
    }
    const CTexLayer& layer = mat.m_layers[uint32_t(first)];
    CImVector color = LayerColor(layer, ColorRecord(rd, geo));
    if (color.a() == 0) {
        return;
    }
    // A projected geoset needs no vertex or index source, since Project2d reads the four corners
    // from the geoset itself.
    if (Projected(geo)) {
        RenderUniformLayers(rd, geo, mat, ms, color, status);
        return;
    }
    uint32_t pushed = PushTexTransforms(rd, layer, SharedLayer(ms, uint32_t(first)));
    LockVertices(rd, geo, layer, SharedLayer(ms, uint32_t(first)));
    IndexSetup(rd, geo);
    RenderUniformLayers(rd, geo, mat, ms, color, status);
    PopTexTransforms(pushed);
}

// Repeats the colour, texture matrix, vertex and index setup for every visible layer, so a skinned
// geoset is skinned once per layer.
void RenderMultiUvMapping(const CModelRenderData& rd, CGeosetShared* geo, const CMaterial& mat,
                          const CMaterialShared& ms, CStatus* status) {
    CModelBase* data = rd.model->data;
    bool normalize = (data->m_flags & MODEL_FLAG_SCALED) != 0;
    if (normalize) {
        GxRsSet(GxRs_NormalizeNormals, int32_t(1));
    }
    uint32_t drawn = 0;
    for (uint32_t l = 0; l < mat.m_layers.Count(); ++l) {
        const CTexLayer& layer = mat.m_layers[l];
        if (layer.m_alpha == 0) {
            continue;
        }
        const CTexLayerShared& sl = SharedLayer(ms, l);
        SendColors(mat, LayerColor(layer, ColorRecord(rd, geo)));
        StageCoords(sl);
        uint32_t pushedTex = PushTexTransforms(rd, layer, sl);
        LockVertices(rd, geo, layer, sl);
        IndexSetup(rd, geo);
        SendLayerStates(rd, layer, status);
        bool pushed = drawn > 0 && int32_t(sl.m_blendMode) >= GxBlend_Alpha;
        if (pushed) {
            GxRsPush();
            GxRsSet(GxRs_FogColor, CImVector(0xFF000000u));
        }
        DrawBatches(geo);
        if (pushed) {
            GxRsPop();
        }
        PopTexTransforms(pushedTex);
        ++drawn;
    }
    if (normalize) {
        GxRsSet(GxRs_NormalizeNormals, int32_t(0));
    }
}

}  // namespace

void ModelSetProject2dCallback(MODELPROJECT2DCALLBACK callback) { s_project2dCallback = callback; }

/// Hands a 2D-projected quad to the world: its world box (widened by 3 in
/// z), the colour, and the matrix that maps the quad's own extent onto
/// that box. A quad of another vertex count, or under a transform that
/// shrinks it to nearly nothing (x axis shorter than about 0.316), is
/// passed over.
void Project2d(const CGeosetShared* geo, const CImVector& color) {
    if (s_project2dCallback == nullptr || geo->numVertices != 4 || geo->vertices == nullptr) {
        return;
    }
    C44Matrix w;
    // Reads the world matrix as it stands, so the bone matrix from PushRigid has to be on the
    // stack by now. Positions under it are relative to the camera, hence the camera position added
    // below.
    GxXform(GxXform_World, w);
    C3Vector cam = ModelSceneCameraPos();
    C3Vector world[4], local[4];
    for (uint32_t i = 0; i < 4; ++i) {
        local[i] = geo->vertices[i].position;
        world[i] = local[i] * w + cam;
    }
    CAaBox bounds = CAaBox::Bounding(world, 4);
    bounds.b.z -= 3.0f;
    bounds.t.z += 3.0f;
    CAaBox own = CAaBox::Bounding(local, 4);
    // Squared length of the x axis, taken as the scale of all three, so the transform is expected
    // to scale evenly. The negated test also drops a value that is not a number.
    float q = w.m00 * w.m00 + w.m01 * w.m01 + w.m02 * w.m02;
    if (!(q >= 0.1f)) {
        return;
    }
    float s = q;
    // A value this close to 1 needs no square root or division. Otherwise the nine elements are
    // divided by the scale, leaving a rotation: q = 4 gives s = 2 and a factor of 0.5.
    if (std::fabs(q - 1.0f) >= 1.0f / 4194304.0f) {
        s = std::sqrt(q);
        float inv = 1.0f / s;
        w.m00 *= inv;
        w.m01 *= inv;
        w.m02 *= inv;
        w.m10 *= inv;
        w.m11 *= inv;
        w.m12 *= inv;
        w.m20 *= inv;
        w.m21 *= inv;
        w.m22 *= inv;
    }
    const C3Vector up(0.0f, 0.0f, 1.0f);
    const float halfPi = 1.5707964f;
    C44Matrix rp = C44Matrix::Rotation(halfPi, up, true);
    C44Matrix s1;
    s1.m00 = bounds.t.x - bounds.b.x;
    s1.m11 = bounds.t.y - bounds.b.y;
    // The transpose of the rotation, which is its inverse now that the scale is gone.
    C44Matrix t(w.m00, w.m10, w.m20, 0.0f, w.m01, w.m11, w.m21, 0.0f, w.m02, w.m12, w.m22, 1.0f, 0.0f, 0.0f, 0.0f,
                1.0f);
    C44Matrix s2;
    float lx = s * (own.t.x - own.b.x);
    float ly = s * (own.t.y - own.b.y);
    // A quad with no extent on an axis gets 0 there instead of a division by zero. For an unturned
    // quad the two scales cancel: a 2-unit side at scale 5 gives 1/10 here, against a world box 10
    // wide.
    s2.m00 = lx != 0.0f ? 1.0f / lx : 0.0f;
    s2.m11 = ly != 0.0f ? 1.0f / ly : 0.0f;
    C44Matrix rm = C44Matrix::Rotation(-halfPi, up, true);
    C44Matrix f;
    f.m11 = -1.0f;
    // Matrix products do not commute, so the order is part of the result: the quarter turns stand
    // on either side of the scales and the inverse rotation, and the flip of y comes last.
    s_project2dCallback(bounds, color, rp * s1 * t * s2 * rm * f);
}

// Numbers the shared geosets first and a complex model's own geosets after them: with 5 shared
// ones, index 6 is the model's own second. An index past both gives null, as does one past the
// shared geosets on a simple model.
CGeosetShared* GeosetOfRecord(CModel* model, uint32_t i) {
    CModelShared* shared = model->shared;
    if (i < shared->m_numGeosets) {
        return &shared->m_geosets[i];
    }
    if (model->data != nullptr && model->data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(model->data);
        uint32_t j = i - shared->m_numGeosets;
        if (j < c->m_instanceGeosets.Count()) {
            return &c->m_instanceGeosets[j];
        }
    }
    return nullptr;
}

// Stores pointers into the model's arrays and copies no elements, so the result holds only until
// one of those arrays is resized or the model goes away. The model must already have its data.
void FillInRenderDataStruct(CModel* model, uint32_t flags, CModelRenderData* out) {
    CModelBase* data = model->data;
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        out->numGeosetColors = c->m_geosetColors.Count();
        out->geosetColors = out->numGeosetColors ? c->m_geosetColors.Ptr() : nullptr;
        out->numMaterials = c->m_materials.Count();
        out->materials = out->numMaterials ? c->m_materials.Ptr() : nullptr;
        out->numTextures = c->m_textures.Count();
        out->textures = out->numTextures ? c->m_textures.Ptr() : nullptr;
    } else {
        CModelSimple* s = static_cast<CModelSimple*>(data);
        out->numGeosetColors = s->m_geosetColors.Count();
        out->geosetColors = s->m_geosetColors.Ptr();
        out->numMaterials = s->m_materials.Count();
        out->materials = s->m_materials.Ptr();
        out->numTextures = s->m_textures.Count();
        out->textures = s->m_textures.Ptr();
    }
    out->model = model;
    out->shared = model->shared;
    out->flags = flags;
}

/// A slot without a texture counts as ready: it draws untextured.
bool ModelCheckTextures(const CModelRenderData& rd) {
    for (uint32_t i = 0; i < rd.numTextures; ++i) {
        HTEXTURE__* t = rd.textures[i].m_texture;
        if (t != nullptr && TextureGetGxTex(t, 0, nullptr) == nullptr) {
            return false;
        }
    }
    return true;
}

bool ModelCheckTextures(CModelBase* data, int wait) {
    QARGCHECK(data != nullptr, "ModelRender", __LINE__, "modelptr", false);
    const CModelTexture* slots;
    uint32_t count;
    if (data->IsComplex()) {
        auto* c = static_cast<CModelComplex*>(data);
        slots = c->m_textures.Count() != 0 ? c->m_textures.Ptr() : nullptr;
        count = c->m_textures.Count();
    } else {
        auto* s = static_cast<CModelSimple*>(data);
        slots = s->m_textures.Ptr();
        count = s->m_textures.Count();
    }
    for (uint32_t i = 0; i < count; ++i) {
        HTEXTURE__* t = slots[i].m_texture;
        if (t != nullptr && TextureGetGxTex(t, wait, nullptr) == nullptr) {
            return false;
        }
    }
    return true;
}

// Each on/off state is written either way, so nothing carries over from the previous layer. The
// draw's flags and the layer's disables both count: lighting needs bit 0x4 and
// LAYER_DISABLE_LIGHTING clear.
void SendLayerStates(const CModelRenderData& rd, const CTexLayer& layer, CStatus* status) {
    uint32_t d = layer.m_disables;
    GxRsSet(GxRs_Lighting, int32_t(!(rd.flags & 0x4) && !(d & LAYER_DISABLE_LIGHTING)));
    GxRsSet(GxRs_Fogging, int32_t(!(rd.flags & 0x8) && !(d & LAYER_DISABLE_FOG)));
    GxRsSet(GxRs_DepthTest, int32_t(!(d & LAYER_DISABLE_DEPTHTEST)));
    GxRsSet(GxRs_DepthWrite, int32_t(!(d & LAYER_DISABLE_DEPTHWRITE)));
    GxRsSet(GxRs_Culling, int32_t(!(d & LAYER_DISABLE_CULLING)));
    GxRsSet(GxRs_BlendingMode, int32_t(layer.m_blendMode));
    for (int s = 0; s < 2; ++s) {
        int32_t index = layer.m_stages[s].m_textureIndex;
        CGxTex* tex = nullptr;
        bool none = index < 0 || (layer.m_blendMode == GxBlend_Opaque && (rd.flags & 0x2));
        if (!none && uint32_t(index) < rd.numTextures) {
            GxRsSet(EGxRenderState(GxRs_TexBlend0 + s), int32_t(layer.m_stages[s].m_texBlend));
            HTEXTURE__* t = rd.textures[index].m_texture;
            tex = t != nullptr ? TextureGetGxTex(t, 1, status) : nullptr;
        }
        // A stage without a texture is still written, with null; otherwise the previous layer's
        // texture would stay bound.
        GxRsSet(EGxRenderState(GxRs_Texture0 + s), static_cast<void*>(tex));
    }
}

void RenderGeosetWhole(CModelRenderData* rd, CGeosetShared* geo, CStatus* status) {
    CMaterial* mat = MaterialAt(*rd, geo->materialId);
    CMaterialShared* ms = mat != nullptr ? mat->Shared() : nullptr;
    if (mat == nullptr || ms == nullptr) {
        return;
    }
    CLightScope lights;
    SelectLights(*rd, geo, &lights);
    bool rigid = PushRigid(*rd, geo);
    // Bit 0x2 stops after one drawn layer, so differences between layers do not matter and the
    // single setup will do.
    if (SingleUvMapping(*mat, *ms) || (rd->flags & 0x2)) {
        RenderOneUvMapping(*rd, geo, *mat, *ms, status);
    } else {
        RenderMultiUvMapping(*rd, geo, *mat, *ms, status);
    }
    PopRigid(rigid);
    EndLights(lights);
}

void RenderGeosetCheckVis(CModelRenderData* rd, CGeosetShared* geo, CStatus* status) {
    const CGeosetColor* c = ColorRecord(*rd, geo);
    // Drops a fully transparent geoset before any light selection or skinning is spent on it.
    if (c != nullptr && c->m_color.a() == 0) {
        return;
    }
    RenderGeosetWhole(rd, geo, status);
}

// Draws one layer per call. Zero for statesChanged or newGeoset is the caller's promise that the
// device still holds the right states or sources from the last draw; colours, coordinate
// generation and texture matrices are handled on every call.
void RenderGeosetSingleLayer(CModelRenderData* rd, CGeosetShared* geo, uint32_t layerIndex, int statesChanged,
                             int newGeoset, CStatus* status) {
    CMaterial* mat = MaterialAt(*rd, geo->materialId);
    CMaterialShared* ms = mat != nullptr ? mat->Shared() : nullptr;
    if (mat == nullptr || ms == nullptr || layerIndex >= mat->m_layers.Count()) {
        return;
    }
    CLightScope lights;
    SelectLights(*rd, geo, &lights);
    bool rigid = PushRigid(*rd, geo);
    const CTexLayer& layer = mat->m_layers[layerIndex];
    const CTexLayerShared& sl = SharedLayer(*ms, layerIndex);
    CImVector color = LayerColor(layer, ColorRecord(*rd, geo));
    uint32_t pushedTex = PushTexTransforms(*rd, layer, sl);
    // The device keeps its vertex and index sources from draw to draw: a
    // later layer of the geoset just drawn (a rigid one: a skinned geoset is
    // always new) draws from them again.
    if (newGeoset) {
        LockVertices(*rd, geo, layer, sl);
        IndexSetup(*rd, geo);
    }
    bool normalize = (rd->model->data->m_flags & MODEL_FLAG_SCALED) && !(rd->flags & 0x4);
    if (normalize) {
        GxRsSet(GxRs_NormalizeNormals, int32_t(1));
    }
    SendColors(*mat, color);
    StageCoords(sl);
    if (statesChanged) {
        SendLayerStates(*rd, layer, status);
    }
    bool pushed = layerIndex > 0 && int32_t(sl.m_blendMode) >= GxBlend_Alpha;
    if (pushed) {
        GxRsPush();
        GxRsSet(GxRs_FogColor, CImVector(0xFF000000u));
    }
    if (Projected(geo)) {
        Project2d(geo, color);
    } else {
        DrawBatches(geo);
    }
    if (pushed) {
        GxRsPop();
    }
    if (normalize) {
        GxRsSet(GxRs_NormalizeNormals, int32_t(0));
    }
    PopRigid(rigid);
    EndLights(lights);
    PopTexTransforms(pushedTex);
}

void RenderSortedGeoset(CModelRenderData* rd, CGeosetShared* geo, uint32_t layerIndex, int newGeoset, CStatus* status) {
    (void)layerIndex;
    (void)newGeoset;
    RenderGeosetWhole(rd, geo, status);
}

// Used by both PushRigid and GeosetPlaceVertices, so drawn and computed positions follow the same
// bone. A bone number outside the matrices falls back to 0: with 4 matrices bone 7 becomes 0, and
// a matrix count of 0 is taken as 1.
uint32_t GeosetRigidBone(const CGeosetShared& geo, uint32_t numMatrices) {
    const uint32_t count = numMatrices > 1 ? numMatrices : 1;
    const uint32_t b = geo.numVertices != 0 && geo.vertices != nullptr ? geo.vertices[0].bones[0] : 0;
    return b < count ? b : 0;
}

// Computes on the processor where the bones put each vertex, without adding a camera position. The
// list is cleared first, so a false result leaves it empty.
bool GeosetPlaceVertices(const CGeosetShared& geo, const C44Matrix* bones, uint32_t numMatrices,
                         std::vector<C3Vector>* out) {
    out->clear();
    if (geo.numVertices == 0 || geo.vertices == nullptr || bones == nullptr) {
        return false;
    }
    if (!(geo.flags & 0x20)) {
        const C44Matrix& bone = bones[GeosetRigidBone(geo, numMatrices)];
        for (uint32_t v = 0; v < geo.numVertices; ++v) {
            out->push_back(geo.vertices[v].position * bone);
        }
        return true;
    }
    // SkinVerticesPN writes normals as well, so a temporary array takes its output and only the
    // positions are kept.
    std::vector<CGxVertexPN> skinned(geo.numVertices);
    SkinSetBoneLimit(numMatrices > 1 ? numMatrices : 1);
    SkinVerticesPN(geo.numVertices, geo.vertices, bones, skinned.data());
    for (const CGxVertexPN& v : skinned) {
        out->push_back(v.p);
    }
    return true;
}
