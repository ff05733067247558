// A small rig built straight from the records model building makes, for the
// model tests that need a whole model without a model file.
#pragma once

#include <cstring>

#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/build/Model.h"
#include "model/build/ModelCommands.h"
#include "model/particles/ParticleSystem2.h"
#include "textures/Textures.h"

namespace rigtest {

using namespace NVeltrax;

struct RigOptions {
    int32_t blend = GxBlend_Alpha;  // of the one layer
    float scale = 1.0f;             // of the triangle
    bool lit = false;
    bool fogged = false;
    bool emitter = false;  // a plane emitter under Root at pivot (0, 1, 0)
};

// The records model building makes for a small rig: one blended geoset of
// a triangle on bone Root, which rises from 0 to 5 over the one-shot
// sequence Attack (1000..1500, after Stand 0..900), an attachment point
// Hand at pivot (1, 0, 0) and an event Step at 1200, both children of Root.
inline HANIM__* BuildRigAnimation(bool emitter) {
    CAnimData* d = new CAnimData;
    d->seq.SetCount(2);
    d->seq[0].start = 0;
    d->seq[0].end = 900;
    QStrCopy(d->seq[0].name, "Stand", 80);
    d->seq[1].start = 1000;
    d->seq[1].end = 1500;
    d->seq[1].flags = SEQ_NON_LOOPING;
    QStrCopy(d->seq[1].name, "Attack", 80);
    d->bones.SetCount(1);
    d->modelObjs.SetCount(1);
    d->events.SetCount(1);
    uint32_t objects = emitter ? 4 : 3;
    d->emitters.SetCount(emitter ? 1 : 0);
    d->obj.SetCount(objects);
    d->objectOrder.SetCount(objects);
    CAnimBoneObj& root = d->bones[0];
    root.type = OBJ_TYPE_BONE;
    root.visibleGeoset = 255;
    root.objIndex = 0;
    QStrCopy(root.name, "Root", 80);
    root.translation.SetNumKeys(2);
    root.translation.AddKey(1000, C3Vector(0, 0, 0));
    root.translation.AddKey(1500, C3Vector(0, 0, 5));
    CAnimModelObj& hand = d->modelObjs[0];
    hand.type = OBJ_TYPE_MODEL;
    hand.objIndex = 1;
    QStrCopy(hand.name, "Hand", 80);
    CAnimEventObj& step = d->events[0];
    step.type = OBJ_TYPE_EVENT;
    step.objIndex = 2;
    QStrCopy(step.name, "Step", 80);
    step.eventTrack.SetNumKeys(1, sizeof(CKeyFrame));
    step.eventTrack.AddKey(1200);
    d->obj[0] = &root;
    d->obj[1] = &hand;
    d->obj[2] = &step;
    for (uint32_t i = 0; i < objects; ++i) {
        d->objectOrder[i] = i;
    }
    if (emitter) {
        CAnimEmitter2Obj& e = d->emitters[0];
        e.type = OBJ_TYPE_EMITTER2;
        e.objIndex = 3;
        QStrCopy(e.name, "Sparks", 80);
        d->obj[3] = &e;
        *root.children.New() = &e;
        e.visibility.SetSequenceIndices(d->seq);
    }
    *d->roots.New() = &root;
    *root.children.New() = &hand;
    *root.children.New() = &step;
    root.translation.SetSequenceIndices(d->seq);
    root.rotation.SetSequenceIndices(d->seq);
    root.scaling.SetSequenceIndices(d->seq);
    hand.visibility.SetSequenceIndices(d->seq);
    step.eventTrack.SetSequenceIndices(d->seq);
    d->flags = FLAG_INITIALIZED | FLAG_MOVES;
    CAnim* a = new CAnim;
    a->shared = HandleCreate(d, "HANIMDATA");
    a->seqInfo.SetCount(2);
    a->status.SetCount(objects);
    a->emitterStatus.SetCount(emitter ? 1 : 0);
    a->boneStatus.SetCount(1);
    a->modelStatus.SetCount(1);
    a->eventStatus.SetCount(1);
    a->ResolveStatusPtrs();
    HANIM__* h = AnimHandleCreate(a);
    AnimSetSequenceOrderingDefault(h);
    return h;
}

// A complex model still loading; Finish gives it the rig's built records
// and replays what was recorded meanwhile, as the load's completion does.
inline HMODEL__* NewLoadingModel() {
    CModel* m = new CModel;
    m->state = CMODEL_ASYNC_WAIT;
    CModelShared* shared = CreateSharedModelData();
    m->shared = shared;
    HandleCreate(shared, "HMODELSHARED");
    return ModelHandleCreate(m);
}

inline void Finish(HMODEL__* handle, const RigOptions& opt) {
    CModel* m = ModelFromHandle(handle);
    CModelShared* shared = m->shared;
    // One block: the geoset record, then its vertices, batch and indices.
    uint32_t recordBytes = (sizeof(CGeosetShared) + 15) & ~15u;
    uint32_t bytes = recordBytes + GetGeosetDataSize(3, 1, 3);
    auto* block = static_cast<uint8_t*>(IModelAllocA16(bytes, __FILE__, __LINE__));
    std::memset(block, 0, bytes);
    CGeosetShared* g = new (block) CGeosetShared;
    g->numVertices = 3;
    g->numBatches = 1;
    g->numPrimitiveIndices = 3;
    g->vertices = reinterpret_cast<ModelVertex*>(block + recordBytes);
    g->batches = reinterpret_cast<MDLBATCH*>(block + recordBytes + 3 * 48);
    g->primitiveIndices = reinterpret_cast<uint16_t*>(block + recordBytes + 3 * 48 + 16);
    const C3Vector pos[3] = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(0, 1, 0)};
    for (int i = 0; i < 3; ++i) {
        g->vertices[i].position = pos[i] * opt.scale;
        g->vertices[i].normal = C3Vector(0, 0, 1);
        g->vertices[i].weights[0] = 255;
        g->primitiveIndices[i] = uint16_t(i);
    }
    g->batches[0] = MDLBATCH();
    g->batches[0].m_indexCount = 3;
    g->batches[0].m_maxVertex = 2;
    g->radius = opt.scale;
    shared->m_geosets = g;
    shared->m_numGeosets = 1;
    shared->m_pivots.SetCount(opt.emitter ? 4 : 3);
    shared->m_pivots[1] = C3Vector(1, 0, 0);
    if (opt.emitter) {
        shared->m_pivots[3] = C3Vector(0, opt.scale, 0);
        shared->m_emitterObjects.SetCount(1);
        shared->m_emitterObjects[0] = 3;
    }
    shared->m_numMatrices = 1;
    shared->m_attachmentIds.SetCount(1);
    shared->m_attachmentIds[0] = 0;

    auto* data = new CModelComplex;
    data->m_geosetColors.SetCount(1);
    data->m_textures.SetCount(1);
    auto* ms = new CMaterialShared;
    ms->m_layers.SetCount(1);
    ms->m_layers[0].m_blendMode = uint32_t(opt.blend);
    auto* mat = new CMaterial;
    mat->m_shared = MaterialSharedHandleCreate(ms);
    mat->m_layers.SetCount(1);
    mat->m_layers[0].m_blendMode = uint32_t(opt.blend);
    mat->m_layers[0].m_disables = (opt.blend >= GxBlend_Alpha ? LAYER_DISABLE_DEPTHWRITE : 0u) |
                                  (opt.lit ? 0u : LAYER_DISABLE_LIGHTING) | (opt.fogged ? 0u : LAYER_DISABLE_FOG);
    mat->m_layers[0].m_vertexFormat = 3;
    *data->m_materials.New() = MaterialHandleCreate(mat);
    data->m_attachments.SetCount(1);
    data->m_attachmentState.SetCount(1);
    data->m_attachmentState[0] = 0;
    data->m_anim = BuildRigAnimation(opt.emitter);
    if (opt.emitter) {
        // Orange quads of 2/5 of the rig's size, a burst of 12 then 40 a second.
        CParticleEmitter2* e = ParticleSystemManager::GetInstance()->CreateQuadEmitter();
        e->SetEmissionRate(40.0f);
        e->SetLifeSpan(5.0f);
        e->SetVelocity(opt.scale * 0.5f);
        e->SetParticleStyle(1, 0, 1.0f, false);
        e->SetLatitude(0.6f);
        e->SetLongitude(3.1f);
        CParticleKey key;
        key.SetColors(CImVector(0xFFFF8000u), CImVector(0xFFFF8000u));
        key.SetScales(opt.scale * 0.1f, opt.scale * 0.1f);
        key.SetLifeSpan(5.0f);
        e->SetKey(0, key);
        e->SetKey(1, key);
        CParticleMat mat;
        mat.m_flags = 0;
        mat.m_blendMode = GxBlend_Add;
        // A white texture: particles draw only with one, and it keeps their colour.
        HTEXTURE__* white = TextureCreateSolid(CImVector(0xFFFFFFFFu), nullptr);
        e->SetMaterial(mat, white);
        HandleClose(reinterpret_cast<HOBJECT__*>(white));
        data->m_emitters.SetCount(1);
        data->m_emitters[0] = e;
    }
    m->data = data;
    m->state = CMODEL_LOADED;
    ExecuteQueuedActions(m);
}


}  // namespace rigtest
