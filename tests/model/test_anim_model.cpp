// One model from its file to the device: a sequence set while it loads,
// vertex alpha, time advance, animation under a placement, the scene's
// queues and passes drawn into a recording device; events, the finished
// handler, a model linked at an attachment point, and nothing left alive.

#include <cstring>
#include <memory>

#include "ModelTestUtil.h"
#include "RecordingDevice.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/build/Model.h"
#include "model/build/ModelCommands.h"
#include "model/scene/ModelScene.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

uint32_t g_clock = 0xFFFFF000u;  // just below the wrap
uint32_t g_frame = 100;
uint32_t Clock() { return g_clock; }
uint32_t Frame() { return g_frame; }

int g_events = 0;
std::string g_eventName;
void OnEvent(const char* name, const C3Vector&, void*, uint32_t) {
    ++g_events;
    g_eventName = name;
}

std::vector<uint32_t> g_finished;
int OnFinished(uint32_t seqId, void*) {
    g_finished.push_back(seqId);
    return 1;
}

// The records model building makes for a small rig: one blended geoset of
// a triangle on bone Root, which rises from 0 to 5 over the one-shot
// sequence Attack (1000..1500, after Stand 0..900), an attachment point
// Hand at pivot (1, 0, 0) and an event Step at 1200, both children of Root.
HANIM__* BuildRigAnimation() {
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
    d->obj.SetCount(3);
    d->objectOrder.SetCount(3);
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
    for (uint32_t i = 0; i < 3; ++i) {
        d->objectOrder[i] = i;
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
    a->status.SetCount(3);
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
HMODEL__* NewLoadingModel() {
    CModel* m = new CModel;
    m->state = CMODEL_ASYNC_WAIT;
    CModelShared* shared = CreateSharedModelData();
    m->shared = shared;
    HandleCreate(shared, "HMODELSHARED");
    return ModelHandleCreate(m);
}

void Finish(HMODEL__* handle) {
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
        g->vertices[i].position = pos[i];
        g->vertices[i].normal = C3Vector(0, 0, 1);
        g->vertices[i].weights[0] = 255;
        g->primitiveIndices[i] = uint16_t(i);
    }
    g->batches[0] = MDLBATCH();
    g->batches[0].m_indexCount = 3;
    g->batches[0].m_maxVertex = 2;
    g->radius = 1.0f;
    shared->m_geosets = g;
    shared->m_numGeosets = 1;
    shared->m_pivots.SetCount(3);
    shared->m_pivots[1] = C3Vector(1, 0, 0);
    shared->m_numMatrices = 1;
    shared->m_attachmentIds.SetCount(1);
    shared->m_attachmentIds[0] = 0;

    auto* data = new CModelComplex;
    data->m_geosetColors.SetCount(1);
    data->m_textures.SetCount(1);
    auto* ms = new CMaterialShared;
    ms->m_layers.SetCount(1);
    ms->m_layers[0].m_blendMode = GxBlend_Alpha;
    auto* mat = new CMaterial;
    mat->m_shared = MaterialSharedHandleCreate(ms);
    mat->m_layers.SetCount(1);
    mat->m_layers[0].m_blendMode = GxBlend_Alpha;
    mat->m_layers[0].m_disables = LAYER_DISABLE_DEPTHWRITE;
    mat->m_layers[0].m_vertexFormat = 3;
    *data->m_materials.New() = MaterialHandleCreate(mat);
    data->m_attachments.SetCount(1);
    data->m_attachmentState.SetCount(1);
    data->m_attachmentState[0] = 0;
    data->m_anim = BuildRigAnimation();
    m->data = data;
    m->state = CMODEL_LOADED;
    ExecuteQueuedActions(m);
}

class AnimModelTest : public testing::Test {
protected:
    void SetUp() override {
        AnimSetClockFunction(Clock);
        ModelSetFrameCounter(Frame);
        ModelInitialize();
    }
    void TearDown() override {
        ModelDestroy();
        AnimSetClockFunction(nullptr);
        ModelSetFrameCounter(nullptr);
    }
    static void Advance(HMODEL__* model, uint32_t ms) {
        g_clock += ms;
        ++g_frame;
        ModelAdvanceTime(model);
    }

    modeltest::RecordingDevice m_device;
};

}  // namespace

TEST_F(AnimModelTest, LoadAnimateQueueAndDraw) {
    HMODEL__* model = NewLoadingModel();
    HMODEL__* sword = NewLoadingModel();
    ASSERT_FALSE(ModelIsLoaded(model, 0));

    // Recorded while loading, replayed in order once loaded.
    EXPECT_EQ(ModelSetSequence(model, 1, 0), 1);
    ModelSetSeqFinishedHandler(model, OnFinished, nullptr);
    ModelSetEventCallback(model, OnEvent, nullptr, 0);
    EXPECT_EQ(ModelAddLink(model, 0, sword, 1.0f), 1);
    Finish(model);
    Finish(sword);
    ASSERT_TRUE(ModelIsLoaded(model, 1));

    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data, &shared));
    ASSERT_NE(data->m_anim, nullptr);
    uint32_t primary = 99;
    ASSERT_TRUE(AnimGetPrimarySequence(data->m_anim, &primary));
    EXPECT_EQ(primary, 1u);  // Attack

    ModelSetVertexAlpha(model, 0.5f, GxBlend_Alpha, 0);
    auto* complex = static_cast<CModelComplex*>(data);
    ASSERT_GE(complex->m_geosetColors.Count(), 1u);
    EXPECT_EQ(complex->m_geosetColors[0].m_color.a(), 127);

    // 250 ms into Attack: the root has risen 2.5 and the event at 1200 fired.
    Advance(model, 250);
    C44Matrix placement;
    placement.Translate(C3Vector(10, 0, 0));
    C3Vector cam, camVec(0, 1, 0);
    ModelAnimate(model, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    ModelProcessEvents(model, placement);
    EXPECT_EQ(g_events, 1);
    EXPECT_EQ(g_eventName, "Step");
    C44Matrix* bones = MatrixDerefBones(data);
    ASSERT_NE(bones, nullptr);
    EXPECT_FLOAT_EQ(bones[0].m30, 10.0f);
    EXPECT_FLOAT_EQ(bones[0].m32, 2.5f);
    // The linked model sits at the attachment point: pivot (1, 0, 0) of the
    // attachment under the root's frame.
    CModelBase* swordData = nullptr;
    ASSERT_TRUE(IModelDerefHandle(sword, &swordData));
    EXPECT_FLOAT_EQ(swordData->m_transform.m30, 11.0f);
    EXPECT_FLOAT_EQ(swordData->m_transform.m32, 2.5f);

    // The blended geoset goes to the transparent queue; drawing leaves the
    // render-state stack as it was.
    ModelScenePlaceCamera(cam, camVec);
    EXPECT_EQ(ModelAddToScene(model, 0), 1);
    EXPECT_EQ(ModelSceneOpaqueCount(), 0u);
    EXPECT_GE(ModelSceneTransparentCount(), 1u);
    uint32_t depth = GxRsStackOffset();
    m_device.draws.clear();
    ModelRenderScene(nullptr);
    EXPECT_EQ(GxRsStackOffset(), depth);
    ASSERT_FALSE(m_device.draws.empty());
    EXPECT_EQ(m_device.draws[0].blend, GxBlend_Alpha);
    EXPECT_EQ(m_device.draws[0].batch.m_count, 3);
    EXPECT_EQ(ModelSceneTransparentCount(), 0u);

    // No further event; the one-shot sequence reports its end once.
    Advance(model, 100);
    ModelAnimate(model, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    ModelProcessEvents(model, placement);
    EXPECT_EQ(g_events, 1);
    EXPECT_TRUE(g_finished.empty());
    Advance(model, 400);
    Advance(model, 400);
    ASSERT_EQ(g_finished.size(), 1u);
    EXPECT_EQ(g_finished[0], 1u);

    // A matrix handle of an earlier frame is stale.
    ++g_frame;
    EXPECT_EQ(MatrixDerefBones(data), nullptr);

    ModelHandleClose(sword);
    ModelHandleClose(model);
    EXPECT_EQ(ModelLiveCount(), 0u);
}
