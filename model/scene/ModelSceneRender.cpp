// The model scene: everything the visible models draw in a frame, queued
// by ModelAddToScene and drawn in an opaque pass (layers sorted so that
// layers of one geoset and equal render states follow each other) and a
// transparent pass (back to front within priority planes). Direct model
// rendering draws one model at once outside the queues.

#include <algorithm>
#include <cmath>

#include "model/scene/ModelScene.h"

#include "gx/Gx.h"
#include "model/anim/ModelAnimate.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"
#include "model/scene/GeosetRender.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

// Gathers loaded models, with their display and linked models, into an opaque and a transparent
// queue and draws each queue in sorted order. Both queues and the camera live in one static state,
// and queued distances depend on that camera, so the camera is placed before anything is added.
// Adding a model splits it into geoset layers, emitters, ribbons and custom geosets, and a record
// that names a model holds a reference to it. A render call sorts indices rather than records,
// draws, then closes those references and empties its queue. The direct path walks the same model
// tree but draws at once, in list order.
HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

// The order matters: kinds below SORT_CALLBACK belong to a model and may hold its reference, and
// both the release and the draw test for them with a less-than.
enum SORTABLES : int32_t {
    SORT_GEOSET = 0,
    SORT_EMITTER = 1,
    SORT_RIBBON = 2,
    SORT_CUSTOM = 3,
    SORT_CALLBACK = 4,
};

// One draw of one material layer. The low four bits of flags come from the caller, 0x1000 marks a
// skinned geoset and 0x2000 one of several visible layers. texLayer points into the material's own
// layer array, so that array must stay in place until the queue is released.
struct COpaqueLayer {
    CGeosetShared* geoShared = nullptr;
    HMODEL__* model = nullptr;  // one reference while queued
    uint32_t flags = 0;
    uint32_t layerIndex = 0;
    uint32_t passIndex = 0;
    CTexLayer* texLayer = nullptr;
    float distSq = 0.0f;
    int64_t distBucket = 0;  // distSq in steps of 0.1: a strict weak order
};

struct CTransparentObject {
    int32_t type = SORT_GEOSET;
    int32_t priorityPlane = 0;
    float distSq = 0.0f;
    HMODEL__* model = nullptr;  // kinds 0 to 3: one reference while queued
    SCENECALLBACK callback = nullptr;
    // What this points to depends on type: a shared geoset, an emitter, a ribbon, a custom geoset,
    // or the user data of a callback. It is borrowed and never freed here.
    void* object = nullptr;
    int param = 0;
    uint32_t order = 0;  // queue order, which breaks ties
};

struct CSceneState {
    C3Vector cameraPos;
    C3Vector cameraFacing;
    C4Vector frustumPlanes[6];
    float sharpness = -1.0f;
    TQGrowableArray<COpaqueLayer> opaque;
    TQGrowableArray<CTransparentObject> transparent;
    // Both passes use this one array, and each refills it with indices 0 to count - 1 before
    // sorting.
    TQGrowableArray<uint32_t> order;  // sort scratch
};

CSceneState& Scene() {
    static CSceneState s_scene;
    return s_scene;
}

// Closes the reference that AddGeoset took for each record. Every path that empties the opaque
// queue must come through here, or those references would stay open.
void ReleaseOpaque() {
    CSceneState& s = Scene();
    for (uint32_t i = 0; i < s.opaque.Count(); ++i) {
        if (s.opaque[i].model != nullptr) {
            HandleClose(H(s.opaque[i].model));
            s.opaque[i].model = nullptr;
        }
    }
    s.opaque.SetCount(0);
}

void ReleaseTransparent() {
    CSceneState& s = Scene();
    for (uint32_t i = 0; i < s.transparent.Count(); ++i) {
        CTransparentObject& t = s.transparent[i];
        if (t.type < SORT_CALLBACK && t.model != nullptr) {
            HandleClose(H(t.model));
        }
        t.model = nullptr;
    }
    s.transparent.SetCount(0);
}

// Takes an offset from the camera, not a world position. The square orders distances just as the
// distance itself would, without a root.
float DistSqOfOffset(const C3Vector& p) { return p.SquaredMag(); }

// Takes its own reference on the model, if there is one. The caller fills in callback and param
// where the kind needs them, and must do so before the next add, because a growing pool can move
// its records.
CTransparentObject* NewTransparent(int32_t type, int32_t plane, float distSq, HMODEL__* model, void* object) {
    CSceneState& s = Scene();
    CTransparentObject* t = s.transparent.New();
    t->type = type;
    t->priorityPlane = plane;
    t->distSq = distSq;
    t->model = model != nullptr ? reinterpret_cast<HMODEL__*>(HandleDuplicate(H(model))) : nullptr;
    t->object = object;
    t->order = s.transparent.Count() - 1;
    return t;
}

/// Texture of a stage in the owning instance, as a number that orders
/// handles by their full address.
uintptr_t StageTexture(const COpaqueLayer& l, int s) {
    CModel* m = ModelFromHandle(l.model);
    int32_t index = l.texLayer->m_stages[s].m_textureIndex;
    // A negative index, or one past the instance's table, counts as texture 0, so such stages
    // compare equal and sort ahead of real textures. The index alone would not do as a key, since
    // each instance has its own texture table.
    if (m == nullptr || m->data == nullptr || index < 0) {
        return 0;
    }
    CModelRenderData rd;
    FillInRenderDataStruct(m, 0, &rd);
    if (uint32_t(index) >= rd.numTextures) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(rd.textures[index].m_texture);
}

/// -1, 0, 1 for the render-state key of two layers.
int CompareStateKey(const COpaqueLayer& a, const COpaqueLayer& b) {
    const CTexLayer& x = *a.texLayer;
    const CTexLayer& y = *b.texLayer;
    if (int32_t(x.m_vertexFormat) != int32_t(y.m_vertexFormat)) {
        return int32_t(x.m_vertexFormat) < int32_t(y.m_vertexFormat) ? -1 : 1;
    }
    if (x.m_disables != y.m_disables) {
        return x.m_disables < y.m_disables ? -1 : 1;
    }
    if (int32_t(x.m_blendMode) != int32_t(y.m_blendMode)) {
        return int32_t(x.m_blendMode) < int32_t(y.m_blendMode) ? -1 : 1;
    }
    for (int s = 0; s < 2; ++s) {
        if (int32_t(x.m_stages[s].m_texBlend) != int32_t(y.m_stages[s].m_texBlend)) {
            return int32_t(x.m_stages[s].m_texBlend) < int32_t(y.m_stages[s].m_texBlend) ? -1 : 1;
        }
        uintptr_t tx = StageTexture(a, s);
        uintptr_t ty = StageTexture(b, s);
        if (tx != ty) {
            return tx < ty ? -1 : 1;
        }
    }
    return 0;
}

/// The opaque order: a strict weak order (distances compared in buckets).
bool OpaqueBefore(const COpaqueLayer& a, const COpaqueLayer& b) {
    // Skinned geosets with several visible layers come first as a group, because RenderOpaque
    // draws them by another routine and treats the states as changed afterwards.
    bool am = (a.flags & 0x3000) == 0x3000;
    bool bm = (b.flags & 0x3000) == 0x3000;
    if (am != bm) {
        return am;
    }
    uintptr_t ga = reinterpret_cast<uintptr_t>(a.geoShared);
    uintptr_t gb = reinterpret_cast<uintptr_t>(b.geoShared);
    if (ga != gb) {
        return ga < gb;
    }
    // The pass is compared before the distance, so when several instances share a geoset, their
    // first layers all go ahead of their second ones.
    if (a.passIndex != b.passIndex) {
        return a.passIndex < b.passIndex;
    }
    if (a.distBucket != b.distBucket) {
        return a.distBucket < b.distBucket;
    }
    // Two layers that both carry bit 0x2 skip the state key and are told apart by their low flag
    // bits alone.
    if (!((a.flags & 0x2) && (b.flags & 0x2))) {
        int c = CompareStateKey(a, b);
        if (c != 0) {
            return c < 0;
        }
    }
    return (a.flags & 0xF) > (b.flags & 0xF);
}

// Lower planes draw first, then farther objects, then earlier queued ones. With squared distances
// 4 and 9 in plane 0 and 100 in plane 1, the drawing order is 9, 4, 100: the plane outranks the
// distance.
bool TransparentBefore(const CTransparentObject& a, const CTransparentObject& b) {
    if (a.priorityPlane != b.priorityPlane) {
        return a.priorityPlane < b.priorityPlane;
    }
    if (a.distSq != b.distSq) {
        return a.distSq > b.distSq;
    }
    return a.order < b.order;
}

// Decides which queue one geoset goes to, from its first visible layer and the caller's low flag
// bits, and adds its records there. A geoset with a zero colour alpha, or without a usable
// material, adds nothing.
void AddGeoset(HMODEL__* model, CModel* object, uint32_t flags, CGeosetShared* geo, const CModelRenderData& rd) {
    // A colour index past the instance's records means no own colour, and the geoset is still
    // drawn.
    const CGeosetColor* own = geo->colorIndex < rd.numGeosetColors ? &rd.geosetColors[geo->colorIndex] : nullptr;
    if (own != nullptr && own->m_color.a() == 0) {
        return;
    }
    if (geo->materialId >= rd.numMaterials) {
        // Built data names a material the instance does not have: skip it.
        return;
    }
    CMaterial* mat = MaterialFromHandle(rd.materials[geo->materialId]);
    if (mat == nullptr) {
        return;
    }
    for (uint32_t l = 0; l < mat->m_layers.Count(); ++l) {
        // One layer without fog, even an invisible one, clears the low three flag bits for the
        // whole geoset. This comes before the tests of bits 0x1 and 0x2 below, which therefore see
        // them as clear.
        if (mat->m_layers[l].m_disables & LAYER_DISABLE_FOG) {
            flags &= ~uint32_t(0x7);
            break;
        }
    }
    // The first layer with a non-zero alpha speaks for the whole geoset. If there is none, first
    // stays -1, the geoset passes as opaque, and the layer loop below then skips every layer, so
    // nothing is queued.
    int32_t first = -1;
    for (uint32_t l = 0; l < mat->m_layers.Count(); ++l) {
        if (mat->m_layers[l].m_alpha != 0) {
            first = int32_t(l);
            break;
        }
    }
    bool opaque = true;
    if (first >= 0) {
        const CTexLayer& fl = mat->m_layers[uint32_t(first)];
        // A layer that blends, or that leaves the depth buffer unwritten, needs the back-to-front
        // order and so makes the geoset transparent.
        opaque = int32_t(fl.m_blendMode) < GxBlend_Alpha && !(fl.m_disables & LAYER_DISABLE_DEPTHWRITE);
    }
    C3Vector center = geo->center * object->data->m_transform;
    if (!opaque) {
        if (!(flags & 0x3)) {
            C3Vector p = center;
            // Moves the sorting point by the radius along the camera's facing. With facing
            // (1,0,0), a centre at (10,0,0) and radius 2, flag 0x4 gives 8 and a key of 64, which
            // draws later; flag 0x8 gives 12 and a key of 144, which draws earlier. If both are
            // set, 0x4 wins.
            if (geo->flags & 0x4) {
                p -= Scene().cameraFacing * geo->radius;
            } else if (geo->flags & 0x8) {
                p += Scene().cameraFacing * geo->radius;
            }
            CMaterialShared* ms = mat->Shared();
            NewTransparent(SORT_GEOSET, ms != nullptr ? ms->m_priorityPlane : 0, DistSqOfOffset(p), model, geo);
        }
        // For a transparent geoset the low two flag bits choose the way: 0 has just queued it
        // whole, 2 goes on into the opaque queue below, and 1 or 3 drops it.
        if (!((flags & 0x2) && !(flags & 0x1))) {
            return;
        }
    }
    float distSq = DistSqOfOffset(center);
    bool skinned = (geo->flags & 0x20) != 0;
    uint32_t pass = 0;
    for (uint32_t l = 0; l < mat->m_layers.Count(); ++l) {
        if (mat->m_layers[l].m_alpha == 0) {
            continue;
        }
        // Looks ahead for another visible layer, because the first record must already know
        // whether it is one of several.
        bool more = false;
        for (uint32_t k = l + 1; k < mat->m_layers.Count(); ++k) {
            if (mat->m_layers[k].m_alpha != 0) {
                more = true;
                break;
            }
        }
        COpaqueLayer* o = Scene().opaque.New();
        o->geoShared = geo;
        o->model = reinterpret_cast<HMODEL__*>(HandleDuplicate(H(model)));
        o->flags = flags | (skinned ? 0x1000u : 0u);
        o->layerIndex = l;
        o->passIndex = pass;
        o->texLayer = &mat->m_layers[l];
        o->distSq = distSq;
        // Steps of 0.1 make near-equal distances compare equal, so the state key can group them:
        // 2.53 and 2.57 both fall in bucket 25. Comparing with a tolerance instead would not be
        // transitive, which a sort needs.
        o->distBucket = int64_t(std::floor(double(distSq) / 0.1));
        if (pass > 0 || ((flags & 0x2) == 0 && more)) {
            o->flags |= 0x2000;
        }
        // A skinned geoset, or one drawn with bit 0x2, gets a single record, for its first visible
        // layer. Others get one per visible layer: with alphas 255, 0 and 128, layer 0 becomes
        // pass 0 and layer 2 becomes pass 1, both marked 0x2000.
        if ((flags & 0x2) || skinned) {
            if (skinned && more && !(flags & 0x2)) {
                o->flags |= 0x2000;
            }
            break;
        }
        ++pass;
    }
}

void AddAllGeosets(HMODEL__* model, CModel* object, uint32_t flags) {
    CModelBase* data = object->data;
    // Without bone matrices for this frame there is nothing to place the geosets with, so none are
    // queued.
    if (MatrixDerefBones(data) == nullptr) {
        return;
    }
    CModelRenderData rd;
    FillInRenderDataStruct(object, flags, &rd);
    for (uint32_t i = 0; i < rd.numGeosetColors; ++i) {
        if (rd.geosetColors[i].m_hidden) {
            continue;
        }
        CGeosetShared* geo = GeosetOfRecord(object, i);
        if (geo != nullptr) {
            AddGeoset(model, object, flags, geo, rd);
        }
    }
}

// Queues each custom geoset that has a callback, in plane 0 at its transformed position. The
// record points into the model's own list, so the list must not be resized before the transparent
// pass has run.
void AddCustomGeosets(HMODEL__* model, CModel* object) {
    CModelBase* data = object->data;
    CCustomGeoset* list = nullptr;
    uint32_t count = 0;
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        list = c->m_custGeosets.Count() ? c->m_custGeosets.Ptr() : nullptr;
        count = c->m_custGeosets.Count();
    } else {
        CModelSimple* s = static_cast<CModelSimple*>(data);
        list = s->m_custGeosets.Ptr();
        count = s->m_custGeosets.Count();
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i].m_callback == nullptr) {
            continue;
        }
        C3Vector p = list[i].m_position * data->m_transform;
        NewTransparent(SORT_CUSTOM, 0, DistSqOfOffset(p), model, &list[i]);
    }
}

void AddEmitters(HMODEL__* model, CModelComplex* complex, CModelShared* shared) {
    for (uint32_t i = 0; i < complex->m_emitters.Count(); ++i) {
        CParticleEmitter2* e = complex->m_emitters[i];
        if (e == nullptr) {
            continue;
        }
        C3Vector pivot;
        // Goes from emitter number to object number to pivot, with both steps checked against
        // their array. If either is out of range, the default pivot is used and the emitter is
        // still queued.
        if (i < shared->m_emitterObjects.Count() && shared->m_emitterObjects[i] < shared->m_pivots.Count()) {
            pivot = shared->m_pivots[shared->m_emitterObjects[i]];
        }
        NewTransparent(SORT_EMITTER, e->m_priorityPlane, DistSqOfOffset(pivot * complex->m_transform), model, e);
    }
    for (uint32_t i = 0; i < complex->m_ribbons.Count(); ++i) {
        CRibbonEmitter* r = complex->m_ribbons[i];
        if (r == nullptr) {
            continue;
        }
        C3Vector pivot;
        if (i < shared->m_ribbonObjects.Count() && shared->m_ribbonObjects[i] < shared->m_pivots.Count()) {
            pivot = shared->m_pivots[shared->m_ribbonObjects[i]];
        }
        NewTransparent(SORT_RIBBON, 0, DistSqOfOffset(pivot * complex->m_transform), model, r);
    }
}

int AddModel(HMODEL__* model, uint32_t flags, uint32_t depth);

// Queues a model and, by recursion, its display models and linked models. The depth limit stops a
// chain of links that runs too deep or leads back to itself. It returns 1 once the model has been
// walked, even if nothing in it was visible.
int AddModel(HMODEL__* model, uint32_t flags, uint32_t depth) {
    if (model == nullptr || depth > 16) {
        return 0;
    }
    CModel* object = ModelFromHandle(model);
    if (object->state != CMODEL_LOADED || object->data == nullptr || object->shared == nullptr) {
        return 0;
    }
    CModelBase* data = object->data;
    CModelRenderData rd;
    FillInRenderDataStruct(object, flags, &rd);
    // While a texture is still missing, the whole model is left out, along with everything linked
    // to it; a later frame can add it.
    if (!ModelCheckTextures(rd)) {
        return 0;
    }
    if (data->m_boundsDisplayModel != nullptr) {
        AddModel(data->m_boundsDisplayModel, 0, depth + 1);
    }
    if (data->m_collisionDisplayModel != nullptr) {
        AddModel(data->m_collisionDisplayModel, 0, depth + 1);
    }
    // Hiding a model suppresses its geosets, emitters and ribbons only. Its display models, custom
    // geosets and linked models are still queued.
    if (!(data->m_flags & MODEL_FLAG_HIDDEN)) {
        AddAllGeosets(model, object, flags);
        if (data->IsComplex() && !(flags & 0x2)) {
            AddEmitters(model, static_cast<CModelComplex*>(data), object->shared);
        }
    }
    AddCustomGeosets(model, object);
    if (data->IsComplex()) {
        CModelLinkSnapshot snap;
        // The loop walks a snapshot of the links rather than the live list, and the snapshot must
        // be released after it. Linked models start with flags 0, not with the caller's.
        ModelLinkSnapshotTake(data, false, &snap);
        for (uint32_t i = 0; i < snap.models.Count(); ++i) {
            AddModel(snap.models[i], 0, depth + 1);
        }
        ModelLinkSnapshotRelease(&snap);
    }
    return 1;
}

void RenderOpaque(CStatus* status) {
    CSceneState& s = Scene();
    if (s.opaque.Count() == 0) {
        return;
    }
    uint32_t depth = GxRsStackOffset();
    GxRsPush();
    s.order.SetCount(s.opaque.Count());
    for (uint32_t i = 0; i < s.order.Count(); ++i) {
        s.order[i] = i;
    }
    // Sorts indices, so the records stay where they are and prev can point at one of them. Being
    // stable, the sort keeps the queue order of layers that compare equal.
    std::stable_sort(s.order.Ptr(), s.order.Ptr() + s.order.Count(),
                     [&s](uint32_t a, uint32_t b) { return OpaqueBefore(s.opaque[a], s.opaque[b]); });
    const COpaqueLayer* prev = nullptr;
    for (uint32_t k = 0; k < s.order.Count(); ++k) {
        COpaqueLayer& l = s.opaque[s.order[k]];
        CModel* object = ModelFromHandle(l.model);
        if (l.geoShared == nullptr || object == nullptr || object->data == nullptr) {
            continue;
        }
        // A skinned geoset counts as new every time, because its vertices depend on the bone
        // matrices of the instance being drawn, even when the previous record names the same
        // geoset.
        bool newGeoset = prev == nullptr || prev->geoShared != l.geoShared || (l.flags & 0x1000) != 0;
        CModelRenderData rd;
        FillInRenderDataStruct(object, l.flags, &rd);
        if ((l.flags & 0x3000) == 0x3000) {
            RenderSortedGeoset(&rd, l.geoShared, l.layerIndex, newGeoset, status);
        } else {
            // After a record drawn by RenderSortedGeoset the states count as changed whatever the
            // key says. Otherwise an equal key and equal low flag bits let the layer go out as
            // unchanged.
            bool changed = prev == nullptr || (prev->flags & 0x3000) == 0x3000 || CompareStateKey(*prev, l) != 0 ||
                           (prev->flags & 0xF) != (l.flags & 0xF);
            RenderGeosetSingleLayer(&rd, l.geoShared, l.layerIndex, changed ? 1 : 0, newGeoset ? 1 : 0, status);
        }
        prev = &l;
    }
    GxRsPop();
    QASSERT(depth == GxRsStackOffset());
}

void RenderTransparent(CStatus* status) {
    CSceneState& s = Scene();
    if (s.transparent.Count() == 0) {
        return;
    }
    uint32_t depth = GxRsStackOffset();
    s.order.SetCount(s.transparent.Count());
    for (uint32_t i = 0; i < s.order.Count(); ++i) {
        s.order[i] = i;
    }
    // This sort is not stable, but the queue order inside the comparison already settles every
    // tie. The indices are fixed here, so an object that a callback adds during the pass is not
    // drawn in it and is released with the rest.
    std::sort(s.order.Ptr(), s.order.Ptr() + s.order.Count(),
              [&s](uint32_t a, uint32_t b) { return TransparentBefore(s.transparent[a], s.transparent[b]); });
    for (uint32_t k = 0; k < s.order.Count(); ++k) {
        // Copy: a callback may add to the pool, which can move its records.
        CTransparentObject t = s.transparent[s.order[k]];
        CModel* object = t.type < SORT_CALLBACK ? ModelFromHandle(t.model) : nullptr;
        switch (t.type) {
            case SORT_GEOSET: {
                if (object == nullptr || object->data == nullptr) {
                    break;
                }
                GxRsPush();
                CModelRenderData rd;
                FillInRenderDataStruct(object, 0, &rd);
                RenderGeosetWhole(&rd, static_cast<CGeosetShared*>(t.object), status);
                GxRsPop();
                break;
            }
            case SORT_EMITTER: {
                if (object == nullptr || object->data == nullptr) {
                    break;
                }
                CModelBase* data = object->data;
                // The selected lights are meant for this emitter only, so the push and pop keep
                // its states from reaching the next object. The transform holds an offset from the
                // camera, and adding the camera position gives the callback a world position.
                if (data->m_lightSelectCallback != nullptr) {
                    GxRsPush();
                    C3Vector at =
                        C3Vector(data->m_transform.m30, data->m_transform.m31, data->m_transform.m32) + s.cameraPos;
                    data->m_lightSelectCallback(data->m_lightSelectParam, at, s.cameraPos, 4);
                    static_cast<CParticleEmitter2*>(t.object)->Render();
                    GxRsPop();
                } else {
                    static_cast<CParticleEmitter2*>(t.object)->Render();
                }
                break;
            }
            case SORT_RIBBON: static_cast<CRibbonEmitter*>(t.object)->Render(); break;
            case SORT_CUSTOM: {
                if (object == nullptr || object->data == nullptr) {
                    break;
                }
                CCustomGeoset* g = static_cast<CCustomGeoset*>(t.object);
                C44Matrix m;
                m.m30 = g->m_position.x;
                m.m31 = g->m_position.y;
                m.m32 = g->m_position.z;
                // The local offset is applied first and the model's placement second, which
                // matches the position that AddCustomGeosets sorted by.
                m = m * object->data->m_transform;
                g->m_callback(t.model, m, g->m_userData);
                break;
            }
            case SORT_CALLBACK:
                GxRsPush();
                t.callback(t.object, t.param);
                GxRsPop();
                break;
            default: break;
        }
    }
    QASSERT(depth == GxRsStackOffset());
}

int RenderDirect(HMODEL__* model, CStatus* status, uint32_t flags, uint32_t depth);

/// 0 when the model is not loaded or has no bone matrices this frame.
int RenderDirect(HMODEL__* model, CStatus* status, uint32_t flags, uint32_t depth) {
    // This limit also ends the recursion when links form a loop.
    if (depth > MODEL_MAX_LINK_DEPTH) {
        return 0;
    }
    CModel* object = ModelFromHandle(model);
    if (object == nullptr || object->state != CMODEL_LOADED || object->data == nullptr ||
        MatrixDerefBones(object->data) == nullptr) {
        return 0;
    }
    CModelBase* data = object->data;
    // Holds the model through the whole draw: a callback below may close the caller's handle while
    // data is still in use. It is closed only after the last access.
    HOBJECT__* hold = HandleDuplicate(H(model));
    GxRsPush();
    CModelRenderData rd;
    FillInRenderDataStruct(object, flags, &rd);
    if (!(data->m_flags & MODEL_FLAG_HIDDEN)) {
        // Nothing is sorted here: geosets draw in record order, then emitters, then ribbons.
        for (uint32_t i = 0; i < rd.numGeosetColors; ++i) {
            if (rd.geosetColors[i].m_hidden) {
                continue;
            }
            CGeosetShared* geo = GeosetOfRecord(object, i);
            if (geo != nullptr) {
                RenderGeosetCheckVis(&rd, geo, status);
            }
        }
        if (data->IsComplex() && !(flags & 0x2)) {
            CModelComplex* c = static_cast<CModelComplex*>(data);
            for (uint32_t i = 0; i < c->m_emitters.Count(); ++i) {
                if (c->m_emitters[i] != nullptr) {
                    c->m_emitters[i]->Render();
                }
            }
            for (uint32_t i = 0; i < c->m_ribbons.Count(); ++i) {
                if (c->m_ribbons[i] != nullptr) {
                    c->m_ribbons[i]->Render();
                }
            }
        }
    }
    if (data->m_boundsDisplayModel != nullptr) {
        // Display and linked models are drawn without the caller's status and flags, and their
        // results do not affect the value returned.
        RenderDirect(data->m_boundsDisplayModel, nullptr, 0, depth + 1);
    }
    if (data->m_collisionDisplayModel != nullptr) {
        RenderDirect(data->m_collisionDisplayModel, nullptr, 0, depth + 1);
    }
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        for (uint32_t i = 0; i < c->m_custGeosets.Count(); ++i) {
            CCustomGeoset& g = c->m_custGeosets[i];
            if (g.m_callback == nullptr) {
                continue;
            }
            C44Matrix m;
            m.m30 = g.m_position.x;
            m.m31 = g.m_position.y;
            m.m32 = g.m_position.z;
            g.m_callback(model, m * data->m_transform, g.m_userData);
        }
        {
            CModelLinkSnapshot snap;
            ModelLinkSnapshotTake(data, false, &snap);
            for (uint32_t i = 0; i < snap.models.Count(); ++i) {
                RenderDirect(snap.models[i], nullptr, 0, depth + 1);
            }
            ModelLinkSnapshotRelease(&snap);
        }
    }
    GxRsPop();
    HandleClose(hold);
    return 1;
}

}  // namespace

C3Vector ModelSceneCameraPos() { return Scene().cameraPos; }

float ModelSceneSharpness() { return Scene().sharpness; }

const C4Vector* ModelSceneFrustumPlanes() { return Scene().frustumPlanes; }

// Shifts the bias down by one and limits it: 0 gives -1, the starting value, 1 gives 0, and 2 or
// more gives 1.
void ModelSceneSetSharpness(float bias) { Scene().sharpness = CMath::clamp_(bias - 1.0f, -1.0f, 1.0f); }

/// Places the scene camera; a scene not rendered yet is dropped first.
void ModelScenePlaceCamera(const C3Vector& position, const C3Vector& facing) {
    CSceneState& s = Scene();
    // Queued distances were measured from the old camera and would sort wrongly against new ones,
    // so leftovers are released. Place the camera before adding anything for the frame.
    if (s.opaque.Count() != 0 || s.transparent.Count() != 0) {
        ReleaseOpaque();
        ReleaseTransparent();
    }
    s.cameraPos = position;
    s.cameraFacing = facing;
}

// Reads the device's current view and projection, so both must be set first.
// ModelSceneFrustumPlanes returns this same storage, and a pointer kept from it sees the new
// planes after each call.
void ModelSceneCalcFrustumPlanes() {
    C44Matrix vp;
    GxXformViewProj(vp);
    GxuXformCalcFrustumPlanes(vp, Scene().frustumPlanes);
}

// Returns 0 when the model is not queued, for example because it is not loaded yet or lacks a
// texture.
int ModelAddToScene(HMODEL__* model, uint32_t flags) {
    QARGCHECK(model != nullptr, "ModelRender", __LINE__, "modelptr", 0);
    return AddModel(model, flags, 0);
}

// A null callback is ignored. The user data is only borrowed and must stay valid until the
// transparent pass or until the queue is dropped.
void ModelAddToScene(const C3Vector& position, int32_t priorityPlane, SCENECALLBACK callback, void* userData,
                     int param) {
    if (callback == nullptr) {
        return;
    }
    CTransparentObject* t =
        NewTransparent(SORT_CALLBACK, priorityPlane, (position - Scene().cameraPos).SquaredMag(), nullptr, userData);
    t->callback = callback;
    t->param = param;
}

void ModelRenderSceneOpaque(CStatus* status) {
    RenderOpaque(status);
    ReleaseOpaque();
}

void ModelRenderSceneTransparent(CStatus* status) {
    RenderTransparent(status);
    ReleaseTransparent();
}

// Opaque layers go first, so that transparent objects can blend over them and be tested against
// their depth.
void ModelRenderScene(CStatus* status) {
    ModelRenderSceneOpaque(status);
    ModelRenderSceneTransparent(status);
}

uint32_t ModelSceneOpaqueCount() { return Scene().opaque.Count(); }

uint32_t ModelSceneTransparentCount() { return Scene().transparent.Count(); }

// Leaves the queues alone, so it can be used without a scene being built.
int ModelRender(HMODEL__* model, CStatus* status, uint32_t flags) {
    QARGCHECK(model != nullptr, "ModelRender", __LINE__, "modelptr", 0);
    return RenderDirect(model, status, flags, 0);
}

void RenderCollisionInfo() {}

// This system keeps no render or animation log: the toggles answer that
// logging is off.
int ModelRenderSceneLogToggle(const char* fileName) {
    (void)fileName;
    return 0;
}

int ModelAnimateLogToggle(const char* fileName) {
    (void)fileName;
    return 0;
}

void ModelRenderSceneLogStop() {}

// Closes the references of anything queued but never rendered. The static state itself remains and
// can be filled again.
void ModelSceneDestroy() {
    ReleaseOpaque();
    ReleaseTransparent();
}
