// One model from its file to the device: a sequence set while it loads,
// vertex alpha, time advance, animation under a placement, the scene's
// queues and passes drawn into a recording device; events, the finished
// handler, a model linked at an attachment point, and nothing left alive.

#include <cmath>
#include <cstring>
#include <memory>

#include "ModelTestUtil.h"
#include "RecordingDevice.h"
#include "RigModel.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/build/Model.h"
#include "model/build/Camera.h"
#include "model/build/ModelCache.h"
#include "model/build/ModelCommands.h"
#include "model/build/ModelParts.h"
#include "model/particles/RibbonEmitter.h"
#include "model/scene/GeosetRender.h"
#include "model/scene/ModelScene.h"
#include "textures/AsyncLoader.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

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

// The clock starts just below the wrap.
class AnimModelTest : public modeltest::ModelSystemTest {
protected:
    AnimModelTest() : ModelSystemTest(0xFFFFF000u, 100) {
        g_events = 0;
        g_eventName.clear();
        g_finished.clear();
    }
    static void Advance(HMODEL__* model, uint32_t ms) {
        s_clock += ms;
        ++s_frame;
        ModelAdvanceTime(model);
    }
    // One frame's placement of a model seen from the origin along +y.
    static void Place(HMODEL__* model, const C44Matrix& placement, float scale = 1.0f) {
        ModelAnimate(model, placement, scale, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    }
    // The description of a model of one material with `layers`, drawn on one
    // triangle (with `batch`, its index list).
    static std::string OneTriangle(const std::string& layers, const std::string& batch = "batch 3 0 1 2\n") {
        return "version 800\nmodel L\nbounds 1 -1 -1 0 1 1 1\ntexture 0 - 0\nmaterial 0\n" + layers +
               "geoset material=0 radius=1 min=-1,-1,0 max=1,1,1\n"
               "vertex 0 0 0 n=0,0,1 uv=0,0\nvertex 1 0 0 n=0,0,1 uv=1,0\nvertex 0 1 0 n=0,0,1 uv=0,1\n" +
               batch;
    }
    // A model built from the writer's description under `fileName`; null
    // (with the messages in `status`) when the build fails.
    static HMODEL__* FromDescription(const std::string& description, const char* fileName, CStatus* status) {
        std::unique_ptr<MDLDATA> parsed(modeltest::Parse(description));
        if (parsed == nullptr) {
            return nullptr;
        }
        QStrCopy(parsed->m_fileName, fileName, sizeof parsed->m_fileName);
        return ModelCreate(*parsed, nullptr, status);
    }
};

}  // namespace

namespace {

HMODEL__* FinishedRig() {
    HMODEL__* model = rigtest::NewLoadingModel();
    rigtest::Finish(model, rigtest::RigOptions());
    return model;
}

}  // namespace

TEST_F(AnimModelTest, LoadAnimateQueueAndDraw) {
    HMODEL__* model = rigtest::NewLoadingModel();
    HMODEL__* sword = rigtest::NewLoadingModel();
    ASSERT_FALSE(ModelIsLoaded(model, 0));
    EXPECT_EQ(ModelRender(model, nullptr, 0), 0);  // nothing to draw yet

    // Recorded while loading, replayed in order once loaded.
    EXPECT_EQ(ModelSetSequence(model, 1, 0), 1);
    ModelSetSeqFinishedHandler(model, OnFinished, nullptr);
    ModelSetEventCallback(model, OnEvent, nullptr, 0);
    EXPECT_EQ(ModelAddLink(model, 0, sword, 1.0f), 1);
    rigtest::Finish(model, rigtest::RigOptions());
    rigtest::Finish(sword, rigtest::RigOptions());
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
    EXPECT_EQ(ModelRender(model, nullptr, 0), 1);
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
    ++s_frame;
    EXPECT_EQ(MatrixDerefBones(data), nullptr);

    ModelHandleClose(sword);
    ModelHandleClose(model);
    EXPECT_EQ(ModelLiveCount(), 0u);
}

namespace {

HMODEL__* g_parent = nullptr;
HMODEL__* g_child = nullptr;

// Takes the child off its parent and drops the test's own handle to it,
// from inside the child's event callback.
void DropChildOnEvent(const char*, const C3Vector&, void*, uint32_t) {
    ModelRemoveLink(g_parent, 0, g_child);
    ModelHandleClose(g_child);
    g_child = nullptr;
    ++g_events;
}

// Closes the model whose sequence finished and stops its advance.
int CloseOnFinish(uint32_t, void* param) {
    ModelHandleClose(static_cast<HMODEL__*>(param));
    return 0;
}

}  // namespace

TEST_F(AnimModelTest, CallbacksMayRemoveLinksAndCloseModels) {
    g_events = 0;
    g_parent = rigtest::NewLoadingModel();
    g_child = rigtest::NewLoadingModel();
    rigtest::Finish(g_parent, rigtest::RigOptions());
    rigtest::Finish(g_child, rigtest::RigOptions());
    ASSERT_EQ(ModelAddLink(g_parent, 0, g_child, 1.0f), 1);
    ModelSetSequence(g_parent, 1, 0);
    ModelSetSequence(g_child, 1, 0);
    ModelSetEventCallback(g_child, DropChildOnEvent, nullptr, 0);
    Advance(g_parent, 250);  // advances the linked child too
    C44Matrix placement;
    C3Vector cam, camVec(0, 1, 0);
    ModelAnimate(g_parent, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    ModelProcessEvents(g_parent, placement);
    EXPECT_EQ(g_events, 1);
    EXPECT_EQ(g_child, nullptr);
    EXPECT_EQ(ModelLiveCount(), 1u);  // the child went with its last holder

    // A finished handler that closes its own model ends the advance safely.
    ModelSetSeqFinishedHandler(g_parent, CloseOnFinish, g_parent);
    Advance(g_parent, 1000);
    EXPECT_EQ(ModelLiveCount(), 0u);
    g_parent = nullptr;
}

TEST_F(AnimModelTest, BlendModesTexturesAndHiddenGeosets) {
    HMODEL__* model = rigtest::NewLoadingModel();
    // Recorded while loading: a blend mode and a texture for id 11.
    ModelSetBlendMode(model, GxBlend_Add, 0);
    HOBJECT__* texture = HandleCreate(new CHandleObject, "HTEXTURE");
    EXPECT_EQ(ModelReplaceTexture(model, 11, reinterpret_cast<HTEXTURE__*>(texture), 0), 1);
    CModel* object = ModelFromHandle(model);
    rigtest::Finish(model, rigtest::RigOptions());
    auto* data = static_cast<CModelComplex*>(object->data);
    CTexLayer& layer = MaterialFromHandle(data->m_materials[0])->m_layers[0];
    EXPECT_EQ(layer.m_blendMode, uint32_t(GxBlend_Add));
    EXPECT_EQ(data->m_textures[0].m_texture, nullptr);  // the slot has replaceable id 0
    data->m_textures[0].m_replaceableId = 11;
    EXPECT_EQ(ModelReplaceTexture(model, 11, reinterpret_cast<HTEXTURE__*>(texture), 0), 1);
    EXPECT_EQ(reinterpret_cast<HOBJECT__*>(data->m_textures[0].m_texture), texture);
    EXPECT_EQ(ModelReplaceTexture(model, 12, reinterpret_cast<HTEXTURE__*>(texture), 0), 0);
    // The stand-in is no texture object: the slot goes back to none before drawing.
    EXPECT_EQ(ModelReplaceTexture(model, 11, nullptr, 0), 1);
    EXPECT_EQ(data->m_textures[0].m_texture, nullptr);
    ModelRestoreBlendMode(model, 0);
    EXPECT_EQ(MaterialFromHandle(data->m_materials[0])->m_layers[0].m_blendMode, uint32_t(GxBlend_Alpha));

    // A second holder of the material: the change goes to a private copy.
    HMATERIAL__* shared =
        reinterpret_cast<HMATERIAL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(data->m_materials[0])));
    ModelSetBlendMode(model, GxBlend_Mod, 0);
    EXPECT_EQ(MaterialFromHandle(shared)->m_layers[0].m_blendMode, uint32_t(GxBlend_Alpha));
    EXPECT_EQ(MaterialFromHandle(data->m_materials[0])->m_layers[0].m_blendMode, uint32_t(GxBlend_Mod));
    HandleClose(reinterpret_cast<HOBJECT__*>(shared));

    // A hidden geoset is not queued.
    Advance(model, 10);
    Place(model, C44Matrix());
    ModelHideGeosets(model, 0, 1);
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelAddToScene(model, 0);
    EXPECT_EQ(ModelSceneOpaqueCount() + ModelSceneTransparentCount(), 0u);
    ModelHideGeosets(model, 0, 0);
    ModelAddToScene(model, 0);
    EXPECT_EQ(ModelSceneTransparentCount(), 1u);
    ModelRenderScene(nullptr);
    ModelHandleClose(model);
    HandleClose(texture);
}

namespace {

const char kRigFile[] =
    "version 800\n"
    "model Rig\n"
    "bounds 2 -1 -1 0 1 1 2\n"
    "sequence Stand 0 900\n"
    "sequence Attack 1000 1500 flags=1\n"
    "texture 1 - 0\n"
    "material 0\n"
    "layer filter=2 texture=0 alpha=1\n"
    "geoset material=0 radius=1 min=-1,-1,0 max=1,1,2\n"
    "vertex 0 0 0 n=0,0,1 uv=0,0 w=255,0,0,0 b=0,0,0,0\n"
    "vertex 1 0 0 n=0,0,1 uv=1,0 w=255,0,0,0 b=0,0,0,0\n"
    "vertex 0 1 0 n=0,0,1 uv=0,1 w=255,0,0,0 b=0,0,0,0\n"
    "batch 3 0 1 2\n"
    "bone Root geoset=-1\n"
    "pivot 0 0 0\n"
    "track translation linear\n"
    "key 1000 0,0,0\n"
    "key 1500 0,0,5\n"
    "event Step parent=Root times=1200\n"
    "pivot 0 0 0\n";

}  // namespace

// A model from the model writer's description, built by model building
// from the parsed record: its animation plays, animates and draws.
TEST_F(AnimModelTest, FromTheWritersRecordToTheDevice) {
    CStatus status;
    HMODEL__* model = FromDescription(kRigFile, "rig.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ASSERT_TRUE(ModelIsLoaded(model, 0));
    EXPECT_EQ(ModelSetSequence(model, 1, 0), 1);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    ASSERT_NE(data->m_anim, nullptr) << modeltest::Texts(status);
    uint32_t primary = 99;
    EXPECT_TRUE(AnimGetPrimarySequence(data->m_anim, &primary));
    EXPECT_EQ(primary, 1u);
    Advance(model, 250);
    C44Matrix placement;
    Place(model, placement);
    C44Matrix* bones = MatrixDerefBones(data);
    ASSERT_NE(bones, nullptr);
    EXPECT_NEAR(bones[0].m32, 2.5f, 1e-4f);
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    EXPECT_EQ(ModelAddToScene(model, 0), 1);
    m_device.draws.clear();
    uint32_t depth = GxRsStackOffset();
    ModelRenderScene(nullptr);
    EXPECT_EQ(GxRsStackOffset(), depth);
    EXPECT_FALSE(m_device.draws.empty());
    ModelHandleClose(model);
    ModelCacheFlush();
    EXPECT_EQ(ModelLiveCount(), 0u);
}

// The same description written as a binary and as a text file and loaded
// through the file layer (the binary one both blocking and by the
// asynchronous reader): the fast path and the text road animate alike,
// every bone at every time, and as the parsed record does.
TEST_F(AnimModelTest, BinaryAndTextFilesAnimateAsTheRecordDoes) {
    struct Case {
        const char* name;
        std::string description;
        uint32_t sequence;
    } cases[] = {
        {"rig", kRigFile, 1},
        // Hermite, linear rotation and a bezier scaling on a global sequence.
        {"box", modeltest::BoxDescription(true), 0},
        // A global sequence whose keys start late: their times are rebased.
        {"global",
         std::string(kRigFile) + "globalsequence 800\n"
                                 "bone Spin parent=Root geoset=-1\n"
                                 "pivot 0 0 1\n"
                                 "track translation linear globalseq=0\n"
                                 "key 200 0,0,0\n"
                                 "key 700 1,2,3\n"
                                 "track rotation linear globalseq=0\n"
                                 "key 200 0,0,0,1\n"
                                 "key 700 0,0,0.70710677,0.70710677\n",
         0},
    };
    testsupport::TempFolder dir("animroads");
    QFile::SetBasePath((dir.Path() + "/").c_str());
    MDLFileInitialize();
    AsyncFileReadInitialize();
    AsyncFileReadHoldThreadForTest(1);
    const CModelCreate blocking = {MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};
    const C44Matrix placement;
    for (const Case& c : cases) {
        std::unique_ptr<MDLDATA> parsed(modeltest::Parse(c.description));
        std::string name = c.name;
        std::string binary = modeltest::AsString(MdlWriteBinary(*parsed));
        testsupport::WriteBytes(dir.Path() + "/" + name + ".mdx", binary);
        testsupport::WriteBytes(dir.Path() + "/" + name + "-async.mdx", binary);
        testsupport::WriteBytes(dir.Path() + "/" + name + "-text.mdl", MdlWriteText(*parsed));
        QFile::RebuildHash();
        QStrCopy(parsed->m_fileName, (name + "-record.mdl").c_str(), sizeof parsed->m_fileName);
        CStatus status;
        const char* const roads[] = {"record", "binary file", "text file", "asynchronous read"};
        HMODEL__* models[4] = {ModelCreate(*parsed, nullptr, &status),
                               ModelCreate((name + ".mdx").c_str(), &blocking, &status),
                               ModelCreate((name + "-text.mdl").c_str(), &blocking, &status),
                               ModelCreate((name + "-async.mdx").c_str(), nullptr, &status)};
        while (AsyncFileReadStepForTest()) {
            AsyncFileReadPollHandler(nullptr, nullptr);
        }
        CModelBase* data[4] = {};
        CModelShared* shared[4] = {};
        for (uint32_t r = 0; r < 4; ++r) {
            ASSERT_NE(models[r], nullptr) << c.name << r << ": " << modeltest::Texts(status);
            ASSERT_TRUE(ModelIsLoaded(models[r], 0)) << c.name << r;
            ASSERT_TRUE(IModelDerefHandle(models[r], &data[r], &shared[r]));
            ASSERT_NE(data[r]->m_anim, nullptr) << c.name << r << ": " << modeltest::Texts(status);
            EXPECT_EQ(ModelSetSequence(models[r], c.sequence, 0), 1) << c.name << r;
        }
        uint32_t bones = shared[0]->m_numMatrices;
        ASSERT_NE(bones, 0u);
        bool moved = false;
        std::vector<C44Matrix> first;
        for (uint32_t t = 0; t < 4; ++t) {
            s_clock += 110;
            ++s_frame;
            for (uint32_t r = 0; r < 4; ++r) {
                ModelAdvanceTime(models[r]);
                Place(models[r], placement);
            }
            const C44Matrix* record = MatrixDerefBones(data[0]);
            ASSERT_NE(record, nullptr);
            if (t == 0) {
                first.assign(record, record + bones);
            } else {
                moved |= std::memcmp(first.data(), record, bones * sizeof(C44Matrix)) != 0;
            }
            for (uint32_t r = 1; r < 4; ++r) {
                ASSERT_EQ(shared[r]->m_numMatrices, bones) << c.name << r;
                const C44Matrix* matrices = MatrixDerefBones(data[r]);
                ASSERT_NE(matrices, nullptr) << c.name << r;
                for (uint32_t i = 0; i < bones; ++i) {
                    EXPECT_EQ(std::memcmp(&matrices[i], &record[i], sizeof(C44Matrix)), 0)
                        << c.name << ", " << roads[r] << ", bone " << i << " step " << t << ": z " << matrices[i].m32
                        << " against " << record[i].m32;
                }
            }
        }
        EXPECT_TRUE(moved) << c.name << ": the record road itself animates";
        for (HMODEL__* model : models) {
            ModelHandleClose(model);
        }
        ModelCacheFlush();
    }
    EXPECT_EQ(ModelLiveCount(), 0u);
    GxuLightShutdown();  // the box's lamp: the light list keeps released records until then
    AsyncFileReadHoldThreadForTest(0);
    AsyncFileReadDestroy();
    QFile::Destroy();
}

TEST_F(AnimModelTest, HitTestShapesAndBounds) {
    HMODEL__* model = rigtest::NewLoadingModel();
    float distance = -1.0f;
    EXPECT_EQ(ModelHitTestVolumes(model, 1.0f, C3Vector(), C3Vector(1, 0, 0), 0, &distance), 0);
    rigtest::Finish(model, rigtest::RigOptions());
    CModel* object = ModelFromHandle(model);
    auto* data = static_cast<CModelComplex*>(object->data);
    CModelShared* shared = object->shared;
    // A box at the origin and a cylinder standing at (5, 0, 0), their
    // pivots last, their matrices the identity.
    shared->m_hitTests.SetCount(2);
    shared->m_hitTests[0].m_shapeType = 0;
    shared->m_hitTests[0].m_pointA = C3Vector(0, 0, 0);
    shared->m_hitTests[0].m_pointB = C3Vector(1, 1, 1);
    shared->m_hitTests[1].m_shapeType = 1;
    shared->m_hitTests[1].m_pointA = C3Vector(0, 0, 0);
    shared->m_hitTests[1].m_pointB = C3Vector(0, 0, 2);
    shared->m_hitTests[1].m_radius = 0.5f;
    uint32_t n = shared->m_pivots.Count();
    TQFixedArray<C3Vector> pivots;
    pivots.SetCount(n + 2);
    for (uint32_t i = 0; i < n; ++i) {
        pivots[i] = shared->m_pivots[i];
    }
    pivots[n + 1] = C3Vector(5, 0, 0);
    shared->m_pivots = pivots;
    data->m_hitTestMatrices.SetCount(2);
    EXPECT_EQ(ModelHasHitTestVolumes(model), 1);
    struct Case {
        C3Vector start, end;
        float scale;
        int hit;
        float distance;
    } cases[] = {
        {C3Vector(-1, 0.5f, 0.5f), C3Vector(2, 0.5f, 0.5f), 1.0f, 1, 1.0f},    // through the box
        {C3Vector(0.5f, 0.5f, 0.5f), C3Vector(3, 0.5f, 0.5f), 1.0f, 1, 0.0f},  // starts inside
        {C3Vector(-1, 2, 0.5f), C3Vector(2, 2, 0.5f), 1.0f, 0, 0.0f},          // parallel, outside
        {C3Vector(4, 0.1f, -2), C3Vector(6, 0.1f, -1), 1.0f, 0, 0.0f},         // below the cylinder
        // Up through it: the fraction is the closest point on the axis seen
        // from above, which a vertical segment has at its start.
        {C3Vector(5.1f, 0, -1), C3Vector(5.1f, 0, 4), 1.0f, 1, 0.0f},
        {C3Vector(-1, 0.5f, 0.5f), C3Vector(6, 0.5f, 0.5f), 0.0f, 0, 0.0f},  // no scale: no frame
    };
    for (const Case& c : cases) {
        distance = -1.0f;
        int hit = ModelHitTestVolumes(model, c.scale, c.start, c.end, 0, &distance);
        EXPECT_EQ(hit, c.hit) << c.start.x << "," << c.start.y << "," << c.start.z;
        if (hit) {
            EXPECT_NEAR(distance, c.distance, 1e-5f);
        }
    }
    // A sphere is tested at its centre as stored; a box first moves by its
    // pivot; of two shapes met the nearer counts.
    shared->m_hitTests.SetCount(4);
    shared->m_hitTests[2].m_shapeType = 2;
    shared->m_hitTests[2].m_pointA = C3Vector(0, 0, 8);
    shared->m_hitTests[2].m_radius = 0.5f;
    shared->m_hitTests[3].m_shapeType = 0;
    shared->m_hitTests[3].m_pointA = C3Vector(0, 0, 0);
    shared->m_hitTests[3].m_pointB = C3Vector(1, 1, 1);
    pivots.SetCount(n + 4);
    for (uint32_t i = 0; i < n; ++i) {
        pivots[i] = shared->m_pivots[i];
    }
    pivots[n] = C3Vector();
    pivots[n + 1] = C3Vector(5, 0, 0);
    pivots[n + 2] = C3Vector(100, 0, 0);
    pivots[n + 3] = C3Vector(20, 0, 0);
    shared->m_pivots = pivots;
    data->m_hitTestMatrices.SetCount(4);
    const Case more[] = {
        {C3Vector(-1, 0, 8), C3Vector(1, 0, 8), 1.0f, 1, 1.0f},              // the sphere where it is stored
        {C3Vector(19, 0.5f, 0.5f), C3Vector(22, 0.5f, 0.5f), 1.0f, 1, 1.0f},   // the box at its pivot
        {C3Vector(30, 0.5f, 0.5f), C3Vector(-1, 0.5f, 0.5f), 1.0f, 1, 9.0f},   // from the far end: the moved box first
        {C3Vector(-1, 0.5f, 0.5f), C3Vector(30, 0.5f, 0.5f), 1.0f, 1, 1.0f},   // the nearest, though others follow
    };
    for (const Case& c : more) {
        distance = -1.0f;
        EXPECT_EQ(ModelHitTestVolumes(model, c.scale, c.start, c.end, 0, &distance), c.hit) << c.start.x;
        if (c.distance >= 0.0f) {
            EXPECT_NEAR(distance, c.distance, 1e-4f) << c.start.x;
        }
    }
    // Per-sequence boxes when the animation needs them, else the model's.
    shared->m_bounds.m_min = C3Vector(-9, -9, -9);
    shared->m_bounds.m_max = C3Vector(9, 9, 9);
    shared->m_sequenceBounds.SetCount(2);
    shared->m_sequenceBounds[1].m_min = C3Vector(-1, -1, 0);
    shared->m_sequenceBounds[1].m_max = C3Vector(1, 1, 3);
    CAaBox seqBox;
    if (AnimNeedsSequenceBounds(data->m_anim)) {
        ASSERT_EQ(ModelGetSeqExtents(model, 1, &seqBox), 1);
        EXPECT_EQ(seqBox.t.z, 3.0f);
        EXPECT_EQ(ModelGetSeqExtents(model, 2, &seqBox), 0);
    } else {
        ASSERT_EQ(ModelGetSeqExtents(model, 7, &seqBox), 1);
        EXPECT_EQ(seqBox.t.z, 9.0f);
    }
    shared->m_sequenceBounds.SetCount(0);
    // The bounding sphere of the rig's records: the model-wide one.
    shared->m_bounds.m_center = C3Vector(0, 0, 1);
    shared->m_bounds.m_radius = 2.0f;
    CAaSphere sphere;
    ASSERT_EQ(ModelGetBounds(model, &sphere), 1);
    EXPECT_FLOAT_EQ(sphere.r, 2.0f);
    EXPECT_EQ(ModelHitTestSphere(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(5, 0, 1), 0, &distance), 1);
    EXPECT_NEAR(distance, 5.0f, 1e-5f);
    EXPECT_EQ(ModelHitTestSphere(model, 1.0f, C3Vector(-5, 3, 1), C3Vector(5, 3, 1), 0, &distance), 0);
    // A segment that ends short of the centre: its end is the closest point.
    EXPECT_EQ(ModelHitTestSphere(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(-1.5f, 0, 1), 0, &distance), 1);
    EXPECT_NEAR(distance, 3.5f, 1e-5f);
    EXPECT_EQ(ModelHitTestSphere(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(-2.5f, 0, 1), 0, &distance), 0);
    ModelHandleClose(model);
}

TEST_F(AnimModelTest, MaterialFeaturesAndFullAlpha) {
    HMODEL__* model = rigtest::NewLoadingModel();
    ModelSetMaterialDisables(model, 0x20 | 0x01, 0x20, 0);  // recorded: fog named twice
    rigtest::Finish(model, rigtest::RigOptions());
    auto* data = static_cast<CModelComplex*>(ModelFromHandle(model)->data);
    CTexLayer& layer = MaterialFromHandle(data->m_materials[0])->m_layers[0];
    EXPECT_TRUE(layer.m_disables & LAYER_DISABLE_LIGHTING);
    EXPECT_FALSE(layer.m_disables & LAYER_DISABLE_FOG);  // switched on again wins
    ModelEnableFullAlpha(model, 0);
    EXPECT_EQ(layer.m_blendMode, uint32_t(GxBlend_AlphaKey));
    ModelEnableFullAlpha(model, 1);
    EXPECT_EQ(layer.m_blendMode, uint32_t(GxBlend_Alpha));
    ModelSetEmissiveColor(model, CImVector(0xFF102030u), 0);
    EXPECT_EQ(MaterialFromHandle(data->m_materials[0])->m_emissive.value, 0xFF102030u);
    ModelHandleClose(model);
}

TEST_F(AnimModelTest, CamerasByIdAndLights) {
    HMODEL__* model = rigtest::NewLoadingModel();
    EXPECT_EQ(ModelGetCamera(model, 0), nullptr);  // still loading
    rigtest::Finish(model, rigtest::RigOptions());
    auto* data = static_cast<CModelComplex*>(ModelFromHandle(model)->data);
    HOBJECT__* first = HandleCreate(new CHandleObject, "HCAMERA");
    HOBJECT__* second = HandleCreate(new CHandleObject, "HCAMERA");
    data->m_cameras.SetCount(2);
    data->m_cameras[0] = reinterpret_cast<HCAMERA__*>(first);
    data->m_cameras[1] = reinterpret_cast<HCAMERA__*>(second);
    HCAMERA__* got = ModelGetCamera(model, 0);
    EXPECT_EQ(reinterpret_cast<HOBJECT__*>(got), first);  // no table: the id is the index
    HandleClose(reinterpret_cast<HOBJECT__*>(got));
    data->m_cameraOrder.SetCount(1);
    data->m_cameraOrder[0] = 1;
    got = ModelGetCamera(model, 0);
    EXPECT_EQ(reinterpret_cast<HOBJECT__*>(got), second);
    HandleClose(reinterpret_cast<HOBJECT__*>(got));
    EXPECT_EQ(ModelGetCamera(model, 1), nullptr);  // past the table
    data->m_cameraOrder.SetCount(2);
    data->m_cameraOrder[1] = 0xFFFFFFFFu;  // a name the model lacks
    EXPECT_EQ(ModelGetCamera(model, 1), nullptr);
    data->m_cameraOrder.SetCount(0);
    EXPECT_EQ(ModelGetNumLights(model), 0u);
    EXPECT_EQ(ModelGetLight(model, 0), nullptr);
    // A light comes locked; past the count, or of a simple model, none.
    data->m_lights.SetCount(1);
    data->m_lights[0] = GxuLightCreate();
    CGxLight* light = ModelGetLight(model, 0);
    EXPECT_NE(light, nullptr);
    GxuLightUnlock(data->m_lights[0]);
    for (int on : {1, 0}) {
        ModelEnableLights(model, on);
        light = ModelGetLight(model, 0);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->m_isEnabled, on);
        GxuLightUnlock(data->m_lights[0]);
    }
    // The extents are the model's bounds.
    CModelShared* shared = ModelFromHandle(model)->shared;
    shared->m_bounds.m_min = C3Vector(-1, -2, -3);
    shared->m_bounds.m_max = C3Vector(4, 5, 6);
    CAaBox extents;
    ASSERT_EQ(ModelGetExtents(model, &extents), 1);
    EXPECT_EQ(extents.b, C3Vector(-1, -2, -3));
    EXPECT_EQ(extents.t, C3Vector(4, 5, 6));
    EXPECT_EQ(ModelGetLight(model, 1), nullptr);
    HMODEL__* box = ModelCreateBox(CAaBox(C3Vector(), C3Vector(1, 1, 1)), nullptr, 0);
    QErrSetLastError(0);
    EXPECT_EQ(ModelGetLight(box, 0), nullptr);
    EXPECT_EQ(QErrGetLastError(), 87u);
    EXPECT_EQ(ModelGetNumLights(box), 0u);
    ModelHandleClose(box);
    ModelHandleClose(model);  // closes the two cameras and the light it held
    GxuLightShutdown();
}

TEST_F(AnimModelTest, SpentMatrixPoolSkipsTheModelsFrame) {
    HMODEL__* big = rigtest::NewLoadingModel();
    HMODEL__* small = rigtest::NewLoadingModel();
    rigtest::Finish(big, rigtest::RigOptions());
    rigtest::Finish(small, rigtest::RigOptions());
    ModelFromHandle(big)->shared->m_numMatrices = 65535;
    ModelSetSequence(big, 0, 0);
    ModelSetSequence(small, 0, 0);
    ++s_frame;
    C44Matrix placement;
    C3Vector cam, camVec(0, 1, 0);
    ModelAnimate(big, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    ModelAnimate(small, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);  // takes the last one
    CModelBase* smallData = ModelFromHandle(small)->data;
    EXPECT_NE(MatrixDerefBones(smallData), nullptr);
    ModelAnimate(small, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);  // none left: skipped
    EXPECT_EQ(MatrixDerefBones(smallData), nullptr);
    ModelScenePlaceCamera(cam, camVec);
    EXPECT_EQ(ModelAddToScene(small, 0), 1);
    EXPECT_EQ(ModelSceneTransparentCount(), 0u);  // no matrices: no geosets this frame
    ++s_frame;                                    // the next frame serves it again
    ModelAnimate(small, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    EXPECT_NE(MatrixDerefBones(smallData), nullptr);
    ModelRenderScene(nullptr);
    // With 65534 taken, three are too many and two fit; a model whose
    // texture matrices find no room sits the frame out too.
    HMODEL__* three = FinishedRig();
    HMODEL__* two = FinishedRig();
    HMODEL__* textured = FinishedRig();
    ModelFromHandle(three)->shared->m_numMatrices = 3;
    ModelFromHandle(two)->shared->m_numMatrices = 2;
    ModelFromHandle(textured)->shared->m_numTexMatrices = 1;
    for (HMODEL__* m : {three, two, textured}) {
        ModelSetSequence(m, 0, 0);
    }
    ModelFromHandle(big)->shared->m_numMatrices = 65534;
    ++s_frame;
    ModelAnimate(big, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    ModelAnimate(three, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    EXPECT_EQ(MatrixDerefBones(ModelFromHandle(three)->data), nullptr);
    ModelAnimate(two, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    EXPECT_NE(MatrixDerefBones(ModelFromHandle(two)->data), nullptr);
    ModelFromHandle(big)->shared->m_numMatrices = 65535;
    ++s_frame;
    ModelAnimate(big, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    ModelAnimate(textured, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
    EXPECT_EQ(MatrixDerefBones(ModelFromHandle(textured)->data), nullptr);
    EXPECT_EQ(MatrixDerefTexBones(ModelFromHandle(textured)->data), nullptr);
    for (HMODEL__* m : {three, two, textured, big, small}) {
        ModelHandleClose(m);
    }
}

TEST_F(AnimModelTest, RecordedSequenceFamilyReplaysWithItsArguments) {
    HMODEL__* model = rigtest::NewLoadingModel();
    EXPECT_EQ(ModelSetSequenceFidget(model, 1, 0, 0, SEQ_SET_KEEP_SCALE), 1);
    EXPECT_EQ(ModelMarkFootstepSequence(model, 1), 1);
    EXPECT_EQ(ModelApplyObjectFaceDir(model, 0, C3Vector(0, 3, 0)), 1);
    EXPECT_EQ(ModelSetObjectTimeScale(model, 0, 2.0f, 0), 1);
    rigtest::Finish(model, rigtest::RigOptions());
    CAnim* unique = AnimFromHandle(ModelFromHandle(model)->data->m_anim);
    CAnimData* shared = unique->Data();
    EXPECT_EQ(unique->status[0]->base.seqIndex, 1);  // the split body of object 0
    EXPECT_TRUE(unique->flags & ANIM_SKIP_NEXT_ADVANCE);  // the fidget's flags came back too
    EXPECT_TRUE(shared->seq[1].flags & SEQ_FOOTSTEP);
    ASSERT_EQ(unique->lookAtTarget.Count(), 1u);
    EXPECT_FLOAT_EQ(unique->lookAtTarget[0].y, 1.0f);  // stored of unit length
    EXPECT_FLOAT_EQ(unique->seqInfo[1].timeScale, 2.0f);
    EXPECT_EQ(ModelRemoveObjectFaceDir(model, 0), 1);
    EXPECT_EQ(unique->lookAtTarget.Count(), 0u);
    float speed = -1.0f;
    EXPECT_EQ(ModelGetSequenceMoveSpeed(model, 1, &speed), 1);
    EXPECT_FLOAT_EQ(speed, 0.0f);
    EXPECT_TRUE(ModelIsSequenceNonLooping(model, 1));
    EXPECT_FALSE(ModelIsSequenceNonLooping(model, 0));
    ModelHandleClose(model);
}

TEST_F(AnimModelTest, CamerasFollowThePlacementUnlessInvisible) {
    HMODEL__* model = rigtest::NewLoadingModel();
    rigtest::Finish(model, rigtest::RigOptions());
    auto* data = static_cast<CModelComplex*>(ModelFromHandle(model)->data);
    CAnim* unique = AnimFromHandle(data->m_anim);
    CAnimData* shared = unique->Data();
    shared->cameras.SetCount(1);
    CAnimCameraObj& cam = shared->cameras[0];
    cam.position = C3Vector(0, -5, 1);
    cam.targetPosition = C3Vector(0, 0, 1);
    cam.visibility.m_interpType = TRACK_DONT_INTERP;
    cam.visibility.SetNumKeys(1);
    cam.visibility.AddKey(1000, 0.0f);  // hidden during Attack
    cam.roll.SetNumKeys(2);
    cam.roll.AddKey(0, 0.0f);
    cam.roll.AddKey(600, 0.6f);  // rolls over Stand
    for (CKeyFrameTrackBase* t : std::initializer_list<CKeyFrameTrackBase*>{&cam.visibility, &cam.translation,
                                                                            &cam.roll, &cam.targetTranslation}) {
        t->SetSequenceIndices(shared->seq);
    }
    unique->cameraStatus.SetCount(1);
    data->m_cameras.SetCount(1);
    data->m_cameras[0] = CameraCreate();
    ModelSetSequence(model, 0, 0);
    C44Matrix placement;
    placement.Translate(C3Vector(10, 0, 0));
    ModelAnimateCameras(model, placement);
    C3Vector pos, target;
    ASSERT_TRUE(DataMgrGetCoord(data->m_cameras[0], 7, &pos));
    ASSERT_TRUE(DataMgrGetCoord(data->m_cameras[0], 8, &target));
    EXPECT_FLOAT_EQ(pos.x, 10.0f);
    EXPECT_FLOAT_EQ(pos.y, -5.0f);
    EXPECT_FLOAT_EQ(target.z, 1.0f);
    EXPECT_FLOAT_EQ(DataMgrGetFloat(data->m_cameras[0], 5), 0.0f);
    // Its roll follows the roll track, between its keys.
    ASSERT_TRUE(ModelForceSequenceTime(model, 0, 300, 0));
    ModelAnimateCameras(model, placement);
    EXPECT_NEAR(DataMgrGetFloat(data->m_cameras[0], 5), 0.3f, 1e-5f);
    // In Attack the camera is invisible and keeps where it was.
    ModelSetSequence(model, 1, 0);
    C44Matrix moved;
    moved.Translate(C3Vector(50, 0, 0));
    ModelAnimateCameras(model, moved);
    ASSERT_TRUE(DataMgrGetCoord(data->m_cameras[0], 7, &pos));
    EXPECT_FLOAT_EQ(pos.x, 10.0f);
    EXPECT_NEAR(DataMgrGetFloat(data->m_cameras[0], 5), 0.3f, 1e-5f) << "and its roll";
    ModelHandleClose(model);
}

TEST_F(AnimModelTest, LinksNeverCloseACycleAndWalksStopAtTheirDepth) {
    HMODEL__* a = rigtest::NewLoadingModel();
    HMODEL__* b = rigtest::NewLoadingModel();
    // Recorded while both load: the second link would close the cycle when
    // it is replayed, and is refused then.
    EXPECT_EQ(ModelAddLink(a, 0, b, 1.0f), 1);
    EXPECT_EQ(ModelAddLink(b, 0, a, 1.0f), 1);
    rigtest::Finish(a, rigtest::RigOptions());
    rigtest::Finish(b, rigtest::RigOptions());
    EXPECT_EQ(ModelAddLink(b, 0, a, 1.0f), 0);  // loaded: refused at once
    EXPECT_EQ(QErrGetLastError(), uint32_t(QERR_INVALID_PARAM));
    int tag = 0;
    ModelSetLightSelectCallback(a, reinterpret_cast<void*>(&OnFinished), &tag, 1);
    void* callback = nullptr;
    void* param = nullptr;
    ASSERT_EQ(ModelGetLightSelectCallback(b, &callback, &param), 1);
    EXPECT_EQ(param, &tag);  // reached the link, and came back
    int own = 0;
    ModelSetLightSelectCallback(a, reinterpret_cast<void*>(&OnFinished), &own, 0);
    ASSERT_EQ(ModelGetLightSelectCallback(b, &callback, &param), 1);
    EXPECT_EQ(param, &tag);  // without the linked flag the link keeps its own
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(b, &data));
    EXPECT_EQ(static_cast<CModelComplex*>(data)->m_attachments[0].Head(), nullptr);

    // A chain as deep as a walk goes takes no further parent.
    std::vector<HMODEL__*> chain = {b};
    for (uint32_t i = 1; i <= MODEL_MAX_LINK_DEPTH; ++i) {
        HMODEL__* parent = rigtest::NewLoadingModel();
        rigtest::Finish(parent, rigtest::RigOptions());
        ASSERT_EQ(ModelAddLink(parent, 0, chain.back(), 1.0f), 1) << i;
        chain.push_back(parent);
    }
    HMODEL__* top = rigtest::NewLoadingModel();
    rigtest::Finish(top, rigtest::RigOptions());
    EXPECT_EQ(ModelAddLink(top, 0, chain.back(), 1.0f), 0);
    ModelSetLightSelectCallback(chain.back(), nullptr, nullptr, 1);
    ASSERT_EQ(ModelGetLightSelectCallback(b, &callback, &param), 1);
    EXPECT_EQ(param, nullptr);
    EXPECT_EQ(ModelAddLink(top, 0, chain[chain.size() - 2], 1.0f), 1);
    for (HMODEL__* m : chain) {
        ModelHandleClose(m);
    }
    ModelHandleClose(a);
    ModelHandleClose(top);
    EXPECT_EQ(ModelLiveCount(), 0u);
}

namespace {

void LightSelectNothing(void*, C3Vector, const C3Vector&, uint32_t) {}

}  // namespace

TEST_F(AnimModelTest, LinkPointsQueriedClearedAndRecordedWhileLoading) {
    HMODEL__* parent = rigtest::NewLoadingModel();
    HMODEL__* a = rigtest::NewLoadingModel();
    HMODEL__* b = rigtest::NewLoadingModel();
    rigtest::Finish(a, rigtest::RigOptions());
    rigtest::Finish(b, rigtest::RigOptions());
    EXPECT_EQ(ModelHasLinkPoint(parent, 0), 0);  // still loading
    uint32_t count = 7;
    EXPECT_EQ(ModelGetNumLinkedAtPoint(parent, 0, &count), 0);
    EXPECT_EQ(count, 0u);
    // Recorded in order: two links, the point cleared, three links.
    EXPECT_EQ(ModelAddLink(parent, 0, a, 1.0f), 1);
    EXPECT_EQ(ModelAddLink(parent, 0, b, 1.0f), 1);
    EXPECT_EQ(ModelClearLink(parent, 0), 1);
    EXPECT_EQ(ModelAddLink(parent, 0, a, 1.0f), 1);
    EXPECT_EQ(ModelAddLink(parent, 0, b, 1.0f), 1);
    EXPECT_EQ(ModelAddLink(parent, 0, a, 1.0f), 1);
    rigtest::Finish(parent, rigtest::RigOptions());
    EXPECT_EQ(ModelHasLinkPoint(parent, 0), 1);
    EXPECT_EQ(ModelHasLinkPoint(parent, 3), 0);
    ASSERT_EQ(ModelGetNumLinkedAtPoint(parent, 0, &count), 1);
    EXPECT_EQ(count, 3u);
    // Room for two of three: the two oldest, each with its own reference.
    HMODEL__* list[2] = {nullptr, nullptr};
    uint32_t room = 2;
    ASSERT_EQ(ModelGetLinkPoint(parent, 0, list, &room), 1);
    EXPECT_EQ(room, 2u);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    ModelHandleClose(list[0]);
    ModelHandleClose(list[1]);
    room = 2;
    EXPECT_EQ(ModelGetLinkPoint(parent, 4, list, &room), 0);
    EXPECT_EQ(room, 0u);
    // The same child twice: removing it takes the older link only.
    ASSERT_EQ(ModelRemoveLink(parent, 0, a), 1);
    ModelGetNumLinkedAtPoint(parent, 0, &count);
    EXPECT_EQ(count, 2u);
    room = 2;
    ModelGetLinkPoint(parent, 0, list, &room);
    EXPECT_EQ(list[0], b);
    ModelHandleClose(list[0]);
    ModelHandleClose(list[1]);
    EXPECT_EQ(ModelClearLink(parent, 9), 0);  // no such point
    // A child linked later lights itself by its parent's light selection.
    static int s_lightTag = 0;
    ModelSetLightSelectCallback(parent, reinterpret_cast<void*>(&LightSelectNothing), &s_lightTag, 0);
    HMODEL__* lit = FinishedRig();
    ASSERT_EQ(ModelAddLink(parent, 0, lit, 1.0f), 1);
    EXPECT_EQ(reinterpret_cast<void*>(ModelFromHandle(lit)->data->m_lightSelectCallback),
              reinterpret_cast<void*>(&LightSelectNothing));
    EXPECT_EQ(ModelFromHandle(lit)->data->m_lightSelectParam, &s_lightTag);
    ModelHandleClose(lit);
    ModelClearAllLinks(parent);
    ModelGetNumLinkedAtPoint(parent, 0, &count);
    EXPECT_EQ(count, 0u);
    // Clearing every link is recorded too while a model loads.
    HMODEL__* other = rigtest::NewLoadingModel();
    ModelAddLink(other, 0, a, 1.0f);
    ModelClearAllLinks(other);
    rigtest::Finish(other, rigtest::RigOptions());
    ModelGetNumLinkedAtPoint(other, 0, &count);
    EXPECT_EQ(count, 0u);
    // And removing one link.
    HMODEL__* third = rigtest::NewLoadingModel();
    ModelAddLink(third, 0, a, 1.0f);
    ModelAddLink(third, 0, b, 1.0f);
    EXPECT_EQ(ModelRemoveLink(third, 0, a), 1);
    rigtest::Finish(third, rigtest::RigOptions());
    ASSERT_EQ(ModelGetNumLinkedAtPoint(third, 0, &count), 1);
    EXPECT_EQ(count, 1u);
    room = 2;
    ModelGetLinkPoint(third, 0, list, &room);
    ASSERT_EQ(room, 1u);
    EXPECT_EQ(list[0], b);
    ModelHandleClose(list[0]);
    ModelHandleClose(third);
    for (HMODEL__* m : {parent, a, b, other}) {
        ModelHandleClose(m);
    }
    EXPECT_EQ(ModelLiveCount(), 0u);
}

// Object positions go through the animation's object ordering; the pivot of
// an attachment point is that of the attachment's own object.
TEST_F(AnimModelTest, ObjectPositionsAndAttachmentObjectsByTheOrdering) {
    HMODEL__* model = rigtest::NewLoadingModel();
    rigtest::Finish(model, rigtest::RigOptions());
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    HANIM__* anim = data->m_anim;
    EXPECT_EQ(AnimGetAttachmentObjId(anim, 0), 1u);  // Hand
    EXPECT_DEATH(AnimGetAttachmentObjId(anim, 1), "index < shared->modelObjs.Count\\(\\)");
    C3Vector p(9, 9, 9);
    ASSERT_EQ(ModelGetModelSpacePivot(model, 1, &p), 1);
    EXPECT_EQ(p.x, 1.0f);
    CArray<uint32_t>& order = AnimFromHandle(anim)->Data()->objectOrder;
    order[1] = 0xFFFFFFFFu;  // an id the ordering maps to no object
    QErrSetLastError(0);
    EXPECT_EQ(ModelGetModelSpacePivot(model, 1, &p), 0);
    EXPECT_EQ(QErrGetLastError(), 0u);
    order[2] = 3;  // past the three pivots
    EXPECT_EQ(ModelGetModelSpacePivot(model, 2, &p), 0);
    EXPECT_EQ(QErrGetLastError(), 87u);
    order[0] = 1;  // the ordering, not the id, picks the position
    ASSERT_EQ(ModelGetModelSpacePivot(model, 0, &p), 1);
    EXPECT_EQ(p.x, 1.0f);
    order[0] = 0;
    order[1] = 1;
    order[2] = 2;
    ModelHandleClose(model);
}

TEST_F(AnimModelTest, PlacementFormsAndAppearanceQueries) {
    HMODEL__* model = rigtest::NewLoadingModel();
    // While loading: the queries' loading answers, nothing drawn.
    EXPECT_EQ(ModelGetVertexAlpha(model), 255u);
    EXPECT_EQ(ModelHasGeoset(model, 0), 0);
    EXPECT_FALSE(ModelAnimHasObjectId(model, 0));
    rigtest::Finish(model, rigtest::RigOptions());
    CModel* object = ModelFromHandle(model);
    object->shared->m_geosets[0].selectionGroup = 7;
    EXPECT_EQ(ModelHasGeoset(model, 7), 1);
    EXPECT_EQ(ModelHasGeoset(model, 0), 0);
    ModelSetVertexAlpha(model, 128.0f / 255.0f, GxBlend_Alpha, 0);
    EXPECT_EQ(ModelGetVertexAlpha(model), 128u);
    EXPECT_TRUE(ModelAnimHasObjectId(model, 0));
    EXPECT_FALSE(ModelAnimHasObjectId(model, 99));
    C3Vector cam, camVec(0, 1, 0);
    ModelSetSequence(model, 1, 0);
    Advance(model, 250);
    C44Matrix placement;
    placement.Translate(C3Vector(10, 0, 0));
    ModelAnimate(model, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);

    // The events under a position, angle, axis and scale come where the
    // same placement as a matrix puts them.
    ModelSetEventCallback(model, OnEvent, nullptr, 0);
    g_events = 0;
    ModelProcessEvents(model, C3Vector(10, 0, 0), 0.0f, C3Vector(0, 0, 1), 1.0f);
    EXPECT_EQ(g_events, 1);

    // The frustum test by position agrees with the one by matrix.
    C44Matrix ortho;
    GxuXformCreateOrtho(-10.0f, 10.0f, -10.0f, 10.0f, -10.0f, 10.0f, ortho);
    GxXformSetProjection(ortho);
    GxXformSetView(C44Matrix());
    ModelSceneCalcFrustumPlanes();
    const C3Vector axis(0, 0, 1);
    int inside = 0;
    for (float x : {-30.0f, -11.0f, 0.0f, 9.0f, 12.0f, 40.0f}) {
        for (float angle : {0.0f, 1.5707964f}) {
            C44Matrix m;
            m.Translate(C3Vector(x, 0, 0));
            m.Rotate(angle, axis, true);
            m.Scale(2.0f);
            int byMatrix = ModelTestSphere(model, m, 2.0f, 0);
            EXPECT_EQ(ModelTestSphere(model, C3Vector(x, 0, 0), angle, axis, 2.0f, 0), byMatrix) << x << " " << angle;
            inside += byMatrix;
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, 12);

    // No log is kept: the toggles report logging off.
    EXPECT_EQ(ModelRenderSceneLogToggle("RenderLog.txt"), 0);
    EXPECT_EQ(ModelAnimateLogToggle("AnimLog.txt"), 0);
    RenderCollisionInfo();
    ModelHandleClose(model);
}

TEST_F(AnimModelTest, ACopiedAnimationKeepsItsLookAtTargets) {
    HMODEL__* model = rigtest::NewLoadingModel();
    rigtest::Finish(model, rigtest::RigOptions());
    ASSERT_EQ(ModelApplyObjectLookAt(model, 0, C3Vector(4, 5, 6)), 1);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    CAnim* from = AnimFromHandle(data->m_anim);
    ASSERT_EQ(from->lookAtTarget.Count(), 1u);
    HANIM__* copy = AnimDuplicate(data->m_anim, 1);
    CAnim* to = AnimFromHandle(copy);
    ASSERT_EQ(to->lookAtTarget.Count(), 1u);
    EXPECT_FLOAT_EQ(to->lookAtTarget[0].y, 5.0f);
    HandleClose(reinterpret_cast<HOBJECT__*>(copy));
    ModelHandleClose(model);
}

// A light's and a ribbon's keyed values reach the device's light and the
// ribbon clamped: colours and alpha to 0..1 (red from the colour's last
// component), intensities and heights not below zero.
TEST_F(AnimModelTest, LightAndRibbonValuesArriveClamped) {
    std::string d = modeltest::BoxDescription(false);
    d += "light Lantern parent=Root type=0 attstart=1 attend=5 color=1,1,1 intensity=1 "
         "ambcolor=1,1,1 ambintensity=1\n"
         "pivot 0 0 1\n"
         "track color linear\n"
         "key 0 2,0.5,-1\n"
         "key 1000 2,0.5,-1\n"
         "track intensity linear\n"
         "key 0 -3\n"
         "key 1000 -3\n"
         "track ambcolor linear\n"
         "key 0 -1,0.25,3\n"
         "key 1000 -1,0.25,3\n"
         "track ambintensity linear\n"
         "key 0 0.75\n"
         "key 1000 0.75\n"
         "ribbon Trail parent=Root above=1 below=1 alpha=1 color=1,1,1 rate=10 life=1 rows=1 "
         "columns=1 material=0\n"
         "pivot 0 0 0\n"
         "track above linear\n"
         "key 0 -2\n"
         "key 1000 -2\n"
         "track below linear\n"
         "key 0 3\n"
         "key 1000 3\n"
         "track alpha linear\n"
         "key 0 1.5\n"
         "key 1000 1.5\n"
         "track color linear\n"
         "key 0 2,0.5,-1\n"
         "key 1000 2,0.5,-1\n"
         "light Sun parent=Root type=1 color=1,1,1 intensity=1 ambcolor=1,1,1 ambintensity=1\n"
         "pivot 0 0 0\n"
         "light Dark parent=Root type=0 color=1,1,1 intensity=1 ambcolor=1,1,1 ambintensity=1\n"
         "pivot 0 0 0\n"
         "track visibility none\n"
         "key 0 0\n"
         "track color linear\n"
         "key 0 0,0,0\n"
         "ribbon Hidden parent=Root above=1 below=1 alpha=1 color=1,1,1 rate=10 life=1 rows=1 "
         "columns=1 material=0\n"
         "pivot 0 0 0\n"
         "track visibility none\n"
         "key 0 0\n"
         "event SndTap parent=Root times=10\n"
         "pivot 0 0 2\n";
    CStatus status;
    HMODEL__* model = FromDescription(d, "lantern.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ASSERT_EQ(ModelSetSequence(model, 0, 0), 1);
    Advance(model, 250);
    // Placed away from the origin and turned a quarter about x: the
    // positional light sits at its place in the world, the directional one
    // points along the turned -z, the event stays in model space.
    C44Matrix placement;
    placement.Translate(C3Vector(3, 4, 5));
    placement.Rotate(1.5707964f, C3Vector(1, 0, 0), true);
    Place(model, placement);

    CGxLight* light = ModelGetLight(model, 0);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_isEnabled, 1);
    EXPECT_EQ(light->m_dirColor.r(), 0);
    EXPECT_EQ(light->m_dirColor.g(), 127);
    EXPECT_EQ(light->m_dirColor.b(), 255);
    EXPECT_EQ(light->m_dirIntensity, 0.0f);
    EXPECT_EQ(light->m_ambColor.r(), 255);
    EXPECT_EQ(light->m_ambColor.g(), 63);
    EXPECT_EQ(light->m_ambColor.b(), 0);
    EXPECT_FLOAT_EQ(light->m_ambIntensity, 0.75f);
    // Root has risen 0.25 by now: the lantern's pivot (0, 0, 1) rides with it.
    C3Vector lantern = C3Vector(0, 0, 1.25f) * placement;
    EXPECT_NEAR(light->m_position.x, lantern.x, 1e-4f);
    EXPECT_NEAR(light->m_position.y, lantern.y, 1e-4f);
    EXPECT_NEAR(light->m_position.z, lantern.z, 1e-4f);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    auto* complex = static_cast<CModelComplex*>(data);
    GxuLightUnlock(complex->m_lights[0]);  // the light comes locked
    CGxLight* sun = ModelGetLight(model, 1);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->m_isEnabled, 1);
    EXPECT_NEAR(sun->m_position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(sun->m_position.y, 1.0f, 1e-5f);  // -z turned a quarter about x
    EXPECT_NEAR(sun->m_position.z, 0.0f, 1e-5f);
    GxuLightUnlock(complex->m_lights[1]);
    // A light its visibility hides is off and keeps its colour.
    CGxLight* dark = ModelGetLight(model, 2);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->m_isEnabled, 0);
    EXPECT_EQ(dark->m_dirColor.r(), 255);
    GxuLightUnlock(complex->m_lights[2]);
    CAnim* anim = AnimFromHandle(complex->m_anim);
    ASSERT_EQ(anim->eventStatus.Count(), 1u);
    EXPECT_NEAR(anim->eventStatus[0].position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(anim->eventStatus[0].position.z, 2.25f, 1e-4f);

    ASSERT_EQ(complex->m_ribbons.Count(), 2u);
    const CRibbonEmitter* ribbon = complex->m_ribbons[0];
    ASSERT_NE(ribbon, nullptr);
    EXPECT_TRUE(ribbon->m_enabled);
    EXPECT_FLOAT_EQ(ribbon->m_currPos.x, 3.0f);  // placed where the model is
    EXPECT_FLOAT_EQ(ribbon->m_currPos.z, 5.0f);
    ASSERT_NE(complex->m_ribbons[1], nullptr);
    EXPECT_FALSE(complex->m_ribbons[1]->m_enabled);
    EXPECT_EQ(ribbon->m_above, 0.0f);
    EXPECT_EQ(ribbon->m_below, 3.0f);
    EXPECT_EQ(ribbon->m_color.a(), 255);
    EXPECT_EQ(ribbon->m_color.r(), 0);
    EXPECT_EQ(ribbon->m_color.b(), 255);
    ModelHandleClose(model);
    ModelCacheFlush();
    GxuLightShutdown();
}

// A squirting emitter never emits on its own: it bursts once each time its
// emission rate rises above 0 from 0.
TEST_F(AnimModelTest, ASquirtingEmitterBurstsWhenItsRateRises) {
    std::string d = modeltest::BoxDescription(false);
    d += "emitter2 Puff parent=Root lifeuv=0,0,1 decayuv=0,0,1 life=10 speed=1 squirt=1\n"
         "pivot 0 0 0\n"
         "track rate none\n"
         "key 0 0\nkey 100 5\nkey 200 5\nkey 300 0\nkey 400 3\n";
    CStatus status;
    HMODEL__* model = FromDescription(d, "puff.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ASSERT_EQ(ModelSetSequence(model, 0, 0), 1);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    ASSERT_EQ(static_cast<CModelComplex*>(data)->m_emitters.Count(), 1u);
    const CParticleEmitter2* e = static_cast<CModelComplex*>(data)->m_emitters[0];
    std::vector<uint32_t> live;
    for (uint32_t step : {50u, 100u, 100u, 100u, 100u}) {
        Advance(model, step);
        Place(model, C44Matrix());
        live.push_back(e->LiveCount());
        EXPECT_FALSE(e->Option(CParticleEmitter2::OPT_ENABLED));
    }
    EXPECT_EQ(live[0], 0u);
    EXPECT_GT(live[1], live[0]);   // 0 -> 5
    EXPECT_EQ(live[2], live[1]);   // 5 -> 5
    EXPECT_EQ(live[3], live[2]);   // 5 -> 0
    EXPECT_GT(live[4], live[3]);   // 0 -> 3
    ModelHandleClose(model);
}

// The scaled flag is set by a scale that differs from 1 by 2^-20 or more.
TEST_F(AnimModelTest, TheScaledFlagFollowsTheScaleArgument) {
    CStatus status;
    HMODEL__* model = FromDescription(modeltest::BoxDescription(false), "scaled.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    const struct {
        float scale;
        bool scaled;
    } cases[] = {{1.0f, false}, {1.0000005f, false}, {1.00001f, true}, {0.5f, true}, {1.0f, false}};
    for (const auto& c : cases) {
        ++s_frame;
        Place(model, C44Matrix(), c.scale);
        EXPECT_EQ((data->m_flags & MODEL_FLAG_SCALED) != 0, c.scaled) << c.scale;
    }
    ModelHandleClose(model);
}

namespace {

std::vector<int> g_drawnOrder;
void DrawCallback(void*, int param) { g_drawnOrder.push_back(param); }

}  // namespace

// The transparent pass draws by priority plane, lowest first, and within a
// plane from far to near.
TEST_F(AnimModelTest, TransparentObjectsDrawByPlaneThenFarToNear) {
    g_drawnOrder.clear();
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelAddToScene(C3Vector(0, 1, 0), 1, DrawCallback, nullptr, 1);  // plane 1, near
    ModelAddToScene(C3Vector(0, 2, 0), 0, DrawCallback, nullptr, 2);  // plane 0, nearer
    ModelAddToScene(C3Vector(0, 9, 0), 0, DrawCallback, nullptr, 3);  // plane 0, far
    ModelAddToScene(C3Vector(0, 5, 0), -1, DrawCallback, nullptr, 4);
    ModelRenderSceneTransparent(nullptr);
    EXPECT_EQ(g_drawnOrder, (std::vector<int>{4, 3, 2, 1}));
}

// The second and later blended layers of a geoset draw with opaque black fog
// colour, so that fog is not added once per layer; the first keeps the
// frame's fog colour.
TEST_F(AnimModelTest, LaterBlendedLayersDrawWithBlackFog) {
    const char kLayers[] =
        "version 800\nmodel Layers\nbounds 1 -1 -1 0 1 1 1\ntexture 0 - 0\n"
        "material 0\nlayer filter=2 texture=0\nlayer filter=3 texture=0\nlayer filter=2 texture=0\n"
        "geoset material=0 radius=1 min=-1,-1,0 max=1,1,1\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0\nvertex 1 0 0 n=0,0,1 uv=1,0\nvertex 0 1 0 n=0,0,1 uv=0,1\n"
        "batch 3 0 1 2\n";
    CStatus status;
    HMODEL__* model = FromDescription(kLayers, "layers.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    GxRsSet(GxRs_FogColor, CImVector(0xFF123456u));
    AnimateAndRender(model, C44Matrix());
    ASSERT_EQ(m_device.draws.size(), 3u);
    EXPECT_EQ(m_device.draws[0].fogColor.value, 0xFF123456u);
    EXPECT_EQ(m_device.draws[1].fogColor.value, 0xFF000000u);
    EXPECT_EQ(m_device.draws[2].fogColor.value, 0xFF000000u);
    ModelHandleClose(model);
}

// A model whose animation file animates nothing has no animation, yet its
// own points still carry what is linked to them: a linked model stands where
// the model is placed, not at the origin.
TEST_F(AnimModelTest, ModelsLinkedToAStillModelStandAtItsPlace) {
    const std::string body =
        "version 800\nmodel Still\nbounds 1 -1 -1 0 1 1 1\ntexture 0 - 0\nmaterial 0\nlayer texture=0\n"
        "geoset material=0 radius=1 min=-1,-1,0 max=1,1,1\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0\nvertex 1 0 0 n=0,0,1 uv=1,0\nvertex 0 1 0 n=0,0,1 uv=0,1\n"
        "batch 3 0 1 2\nbone Root geoset=0\npivot 0 0 0\n";
    testsupport::TempFolder dir("stillanim");
    QFile::SetBasePath((dir.Path() + "/").c_str());
    std::unique_ptr<MDLDATA> still(modeltest::Parse(body));
    testsupport::WriteBytes(dir.Path() + "/stillanim.mdx", modeltest::AsString(MdlWriteBinary(*still)));
    QFile::RebuildHash();
    CStatus status;
    HMODEL__* parent = FromDescription(body + "animationfile stillanim.mdx\nattachment Grip parent=Root id=0\n"
                                              "pivot 0 0 0\n",
                                       "still.mdl", &status);
    ASSERT_NE(parent, nullptr) << modeltest::Texts(status);
    HMODEL__* child = FromDescription(body, "stillchild.mdl", &status);
    ASSERT_NE(child, nullptr) << modeltest::Texts(status);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(parent, &data));
    ASSERT_TRUE(data->IsComplex());
    ASSERT_EQ(data->m_anim, nullptr) << "its animation file animates nothing";
    ASSERT_EQ(ModelAddLink(parent, 0, child, 2.0f), 1);
    C44Matrix placement;
    placement.Translate(C3Vector(10.0f, -4.0f, 2.0f));
    Advance(parent, 10);
    Place(parent, placement);
    CModelBase* childData = nullptr;
    ASSERT_TRUE(IModelDerefHandle(child, &childData));
    EXPECT_FLOAT_EQ(childData->m_transform.m30, 10.0f);
    EXPECT_FLOAT_EQ(childData->m_transform.m31, -4.0f);
    EXPECT_FLOAT_EQ(childData->m_transform.m32, 2.0f);
    // The link's scale sizes the child; the scaled flag is the parent's.
    EXPECT_FLOAT_EQ(childData->m_transform.m00, 2.0f);
    EXPECT_FALSE(childData->m_flags & MODEL_FLAG_SCALED);
    // Without animation every bone matrix is the placement.
    C44Matrix* bones = MatrixDerefBones(data);
    ASSERT_NE(bones, nullptr);
    EXPECT_FLOAT_EQ(bones[0].m30, 10.0f);
    C44Matrix grown = placement;
    grown.Scale(3.0f);
    Place(parent, grown, 3.0f);
    EXPECT_TRUE(childData->m_flags & MODEL_FLAG_SCALED);
    EXPECT_FLOAT_EQ(childData->m_transform.m00, 6.0f);
    ModelHandleClose(child);
    ModelHandleClose(parent);
    ModelCacheFlush();
    QFile::Destroy();
}

// The opaque layers of a rigid geoset draw one after another from the one
// vertex and index setup of the first: later layers fill no vertex buffer
// and draw the same vertices.
TEST_F(AnimModelTest, LaterOpaqueLayersOfAGeosetDrawFromItsFirstSetup) {
    const char kLayers[] =
        "version 800\nmodel Layers\nbounds 1 -1 -1 0 1 1 1\ntexture 0 - 0\n"
        "material 0\nlayer filter=0 texture=0\nlayer filter=1 texture=0\nlayer filter=0 texture=0\n"
        "geoset material=0 radius=1 min=-1,-1,0 max=1,1,1\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0\nvertex 1 0 0 n=0,0,1 uv=1,0\nvertex 0 1 0 n=0,0,1 uv=0,1\n"
        "batch 3 0 1 2\n";
    CStatus status;
    HMODEL__* model = FromDescription(kLayers, "opaque.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    for (int frame = 0; frame < 2; ++frame) {  // the first fills the shared buffers
        Advance(model, 10);
        Place(model, C44Matrix());
        ModelAddToScene(model, 0);
        ASSERT_EQ(ModelSceneOpaqueCount(), 3u);
        m_device.draws.clear();
        m_device.vertexLocks = 0;
        ModelRenderScene(nullptr);
    }
    ASSERT_EQ(m_device.draws.size(), 3u);
    EXPECT_EQ(m_device.vertexLocks, 1u);
    ASSERT_FALSE(m_device.draws[0].vertices.empty());
    for (const modeltest::DrawRecord& d : m_device.draws) {
        EXPECT_EQ(d.vertices, m_device.draws[0].vertices);
    }
    ModelHandleClose(model);
}

// Taking a complex child off its point switches its lights off; a private
// copy of a material keeps its layers, its shared half and its emissive
// colour.
TEST_F(AnimModelTest, RemovedLinksDarkenTheChildAndCopiesKeepTheirGlow) {
    HMODEL__* parent = rigtest::NewLoadingModel();
    HMODEL__* child = rigtest::NewLoadingModel();
    rigtest::Finish(parent, rigtest::RigOptions());
    rigtest::Finish(child, rigtest::RigOptions());
    auto* c = static_cast<CModelComplex*>(ModelFromHandle(child)->data);
    c->m_lights.SetCount(1);
    c->m_lights[0] = GxuLightCreate();
    ASSERT_EQ(ModelAddLink(parent, 0, child, 1.0f), 1);
    ModelEnableLights(child, 1);
    CGxLight* light = ModelGetLight(child, 0);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_isEnabled, 1);
    GxuLightUnlock(c->m_lights[0]);
    ASSERT_EQ(ModelRemoveLink(parent, 0, child), 1);
    light = ModelGetLight(child, 0);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_isEnabled, 0);
    GxuLightUnlock(c->m_lights[0]);

    ModelSetEmissiveColor(child, CImVector(0xFF204060u), 0);
    HMATERIAL__* source = c->m_materials[0];
    HMATERIAL__* copy = MaterialDuplicate(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(MaterialFromHandle(copy)->m_emissive.value, 0xFF204060u);
    EXPECT_EQ(MaterialFromHandle(copy)->m_layers.Count(), MaterialFromHandle(source)->m_layers.Count());
    EXPECT_EQ(MaterialFromHandle(copy)->Shared(), MaterialFromHandle(source)->Shared());
    HandleClose(reinterpret_cast<HOBJECT__*>(copy));
    ModelHandleClose(parent);
    ModelHandleClose(child);
    GxuLightShutdown();
}

namespace {

CAnim* RigAnim(HMODEL__* model) { return AnimFromHandle(ModelFromHandle(model)->data->m_anim); }

}  // namespace

// The commands a model passes on to the models at its visible attachment
// points: the forced times (a sequence id becomes 0 for the links), the time
// scales and the callback removal reach the whole tree; a pause, a global
// reset and an event callback go one level down, the callback to hidden
// points too. A loaded model without animation refuses with last error 3.
TEST_F(AnimModelTest, CommandsReachTheLinkedModelsAsFarAsTheyShould) {
    HMODEL__* parent = FinishedRig();
    HMODEL__* child = FinishedRig();
    HMODEL__* grand = FinishedRig();
    ASSERT_EQ(ModelAddLink(parent, 0, child, 1.0f), 1);
    ASSERT_EQ(ModelAddLink(child, 0, grand, 1.0f), 1);
    CAnim* p = RigAnim(parent);
    CAnim* c = RigAnim(child);
    CAnim* g = RigAnim(grand);
    ASSERT_EQ(ModelSetSequence(parent, 1, 0), 1);  // Attack
    ASSERT_EQ(ModelSetSequence(child, 0, 0), 1);   // Stand
    ASSERT_EQ(ModelSetSequence(grand, 0, 0), 1);
    EXPECT_EQ(ModelForceSequenceTime(parent, 1, 200, 1), 1);
    EXPECT_EQ(p->seqInfo[1].time, 1200);
    EXPECT_EQ(c->seqInfo[0].time, 200);
    EXPECT_EQ(g->seqInfo[0].time, 200);
    EXPECT_EQ(ModelForceCurrentSequenceTime(parent, 300, 1), 1);
    EXPECT_EQ(c->seqInfo[0].time, 300);
    EXPECT_EQ(g->seqInfo[0].time, 300);
    ModelSetTimeScale(parent, 2.0f, 1);
    EXPECT_FLOAT_EQ(c->seqInfo[0].timeScale, 2.0f);
    EXPECT_FLOAT_EQ(g->seqInfo[0].timeScale, 2.0f);
    EXPECT_EQ(ModelSetObjectTimeScale(parent, 0, 3.0f, 1), 1);
    EXPECT_FLOAT_EQ(p->seqInfo[1].timeScale, 3.0f);
    EXPECT_FLOAT_EQ(c->seqInfo[0].timeScale, 3.0f);
    EXPECT_FLOAT_EQ(g->seqInfo[0].timeScale, 3.0f);
    ModelPauseTime(parent, 1, 1);
    EXPECT_TRUE(c->flags & ANIM_PAUSED);
    EXPECT_FALSE(g->flags & ANIM_PAUSED);
    ModelPauseTime(parent, 0, 1);
    for (CAnim* a : {c, g}) {
        a->Data()->globalSeqDuration.SetCount(1);
        a->Data()->globalSeqDuration[0] = 1000;
        a->globalSeqTime.SetCount(1);
        a->globalSeqTime[0] = 77;
    }
    EXPECT_EQ(ModelResetGlobalSequenceTimes(parent, 1), 1);
    EXPECT_EQ(c->globalSeqTime[0], 0u);
    EXPECT_EQ(g->globalSeqTime[0], 77u);
    for (HMODEL__* m : {child, grand}) {
        ModelSetSeqFinishedHandler(m, OnFinished, nullptr);
        ModelSetSeqFinishedHandler(m, 0, OnFinished, nullptr);
    }
    ModelRemoveAllAnimCallbacks(parent, 1);
    for (CAnim* a : {c, g}) {
        EXPECT_EQ(a->seqFinishedHandler, nullptr);
        EXPECT_EQ(a->seqInfo[0].finishedHandler, nullptr);
    }
    // The parent's hand hidden: a time scale stops there, an event callback does not.
    p->modelStatus[0].visibility = 0.0f;
    auto* pd = static_cast<CModelComplex*>(ModelFromHandle(parent)->data);
    for (uint32_t i = 0; i < pd->m_attachmentState.Count(); ++i) {
        pd->m_attachmentState[i] = 0;
    }
    ModelSetTimeScale(parent, 5.0f, 1);
    EXPECT_FLOAT_EQ(c->seqInfo[0].timeScale, 3.0f);
    ModelSetEventCallback(parent, OnEvent, nullptr, 1);
    EXPECT_NE(c->eventCallback, nullptr);
    EXPECT_EQ(g->eventCallback, nullptr);
    // Without its animation a loaded model refuses the sequence calls.
    HMODEL__* bare = FinishedRig();
    CModelBase* bd = ModelFromHandle(bare)->data;
    HandleClose(reinterpret_cast<HOBJECT__*>(bd->m_anim));
    bd->m_anim = nullptr;
    QErrSetLastError(0);
    EXPECT_EQ(ModelSetSequence(bare, 0, 0), 0);
    EXPECT_EQ(QErrGetLastError(), 3u);
    QErrSetLastError(0);
    EXPECT_EQ(ModelLockObjectSequence(bare, 0, 1), 0);
    EXPECT_EQ(QErrGetLastError(), 0u);
    for (HMODEL__* m : {bare, grand, child, parent}) {
        ModelHandleClose(m);
    }
}

namespace {

C3Vector g_eventPlace;
void OnEventPlace(const char*, const C3Vector& position, void*, uint32_t) { g_eventPlace = position; }

}  // namespace

// An object's position is its pivot under the last placement.
TEST_F(AnimModelTest, AnObjectsPositionIsItsPivotUnderThePlacement) {
    HMODEL__* model = FinishedRig();
    C44Matrix placement;
    placement.Translate(C3Vector(10, 0, 0));
    ModelSetSequence(model, 0, 0);
    Place(model, placement);
    C3Vector at;
    ASSERT_EQ(ModelGetObjectPosition(model, 1, &at), 1);  // Hand at (1, 0, 0)
    EXPECT_FLOAT_EQ(at.x, 11.0f);
    ASSERT_EQ(ModelGetModelSpacePivot(model, 1, &at), 1);
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    ModelHandleClose(model);
}

// A linked model's events are placed by its own last world matrix, and its
// event object's position is given in the world unless asked for locally.
TEST_F(AnimModelTest, ALinkedModelsEventsArePlacedByItsOwnMatrix) {
    HMODEL__* parent = FinishedRig();
    HMODEL__* child = FinishedRig();
    ASSERT_EQ(ModelAddLink(parent, 0, child, 1.0f), 1);
    CModelBase* cd = ModelFromHandle(child)->data;
    cd->m_transform = C44Matrix();
    cd->m_transform.Translate(C3Vector(5.0f, 0.0f, 0.0f));
    RigAnim(child)->eventStatus[0].position = C3Vector(0.0f, 1.0f, 0.0f);
    ModelSetEventCallback(child, OnEventPlace, nullptr, 0);
    ASSERT_EQ(ModelSetSequence(child, 1, 0), 1);  // Attack, the Step at 1200
    RigAnim(child)->seqInfo[1].time = 1199;
    Advance(child, 0);
    ModelProcessEvents(parent, C44Matrix());
    Advance(child, 5);
    g_eventPlace = C3Vector(-1, -1, -1);
    ModelProcessEvents(parent, C44Matrix());
    EXPECT_FLOAT_EQ(g_eventPlace.x, 5.0f);
    EXPECT_FLOAT_EQ(g_eventPlace.y, 1.0f);
    C3Vector at;
    ASSERT_EQ(ModelGetEventObjectPosition(child, 2, 0, &at), 1);
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    ASSERT_EQ(ModelGetEventObjectPosition(child, 2, 1, &at), 1);
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    ModelHandleClose(child);
    ModelHandleClose(parent);
}

// What a pass writes back: the layers' animated alpha into the materials;
// and each pass asks
// again whether an attachment point shows, so a hidden hand stops moving
// what it holds.
TEST_F(AnimModelTest, APassWritesBackAlphasHitShapesAndAsksTheHandsAgain) {
    CStatus status;
    HMODEL__* box = FromDescription(modeltest::BoxDescription(true), "writeback.mdl", &status);
    ASSERT_NE(box, nullptr) << modeltest::Texts(status);
    ASSERT_EQ(ModelSetSequence(box, 0, 0), 1);
    Advance(box, 250);
    C44Matrix placement;
    placement.Translate(C3Vector(4, 0, 0));
    Place(box, placement);
    auto* data = static_cast<CModelComplex*>(ModelFromHandle(box)->data);
    CMaterial* material = MaterialFromHandle(data->m_materials[0]);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->m_layers[0].m_alpha, 159);  // 1 toward 0.25, halfway to 500 ms
    ModelHandleClose(box);
    ModelCacheFlush();
    // Loaded with its hit-test shape, the shape's matrix is the last bone's.
    std::unique_ptr<MDLDATA> parsed(modeltest::Parse(modeltest::BoxDescription(true)));
    QStrCopy(parsed->m_fileName, "writebackhit.mdl", sizeof parsed->m_fileName);
    CModelCreate create{};
    create.loadFlags = MODEL_LOAD_HIT_TESTS;
    HMODEL__* hit = ModelCreate(*parsed, &create, &status);
    ASSERT_NE(hit, nullptr) << modeltest::Texts(status);
    ASSERT_EQ(ModelSetSequence(hit, 0, 0), 1);
    Place(hit, placement);
    auto* hitData = static_cast<CModelComplex*>(ModelFromHandle(hit)->data);
    ASSERT_EQ(hitData->m_hitTestMatrices.Count(), 1u);
    C44Matrix* bones = MatrixDerefBones(hitData);
    ASSERT_NE(bones, nullptr);
    uint32_t last = ModelFromHandle(hit)->shared->m_numMatrices - 1;
    EXPECT_EQ(std::memcmp(&hitData->m_hitTestMatrices[0], &bones[last], sizeof(C44Matrix)), 0);
    EXPECT_FLOAT_EQ(hitData->m_hitTestMatrices[0].m30, 4.0f);
    ModelHandleClose(hit);
    ModelCacheFlush();

    HMODEL__* parent = FinishedRig();
    HMODEL__* held = FinishedRig();
    ASSERT_EQ(ModelAddLink(parent, 0, held, 1.0f), 1);
    ModelSetSequence(parent, 0, 0);
    ModelSetSequence(held, 0, 0);
    Place(parent, placement);
    CModelBase* heldData = ModelFromHandle(held)->data;
    EXPECT_FLOAT_EQ(heldData->m_transform.m30, 5.0f);  // the hand at (1, 0, 0)
    RigAnim(parent)->modelStatus[0].visibility = 0.0f;
    C44Matrix moved;
    moved.Translate(C3Vector(40, 0, 0));
    Place(parent, moved);
    EXPECT_FLOAT_EQ(heldData->m_transform.m30, 5.0f);
    ModelHandleClose(held);
    ModelHandleClose(parent);
    GxuLightShutdown();  // the box's light
}

// A layer's texture-id key moves it to the slot it names, unless that slot
// holds the very texture the layer shows already.
TEST_F(AnimModelTest, ATextureFlipMovesTheLayerUnlessTheTextureIsTheSame) {
    std::string d = modeltest::BoxDescription(false);
    const std::string alphaKeys = "key 500 0.25\n";
    d.insert(d.find(alphaKeys) + alphaKeys.size(), "track textureid none\nkey 0 1\n");
    CStatus status;
    HMODEL__* model = FromDescription(d, "flip.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ASSERT_EQ(ModelSetSequence(model, 0, 0), 1);
    auto* simple = static_cast<CModelSimple*>(ModelFromHandle(model)->data);
    CMaterial* material = MaterialFromHandle(simple->m_materials[0]);
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(simple->m_textures.Count(), 2u);
    // Both slots of this file name no texture: the layer stays.
    ASSERT_EQ(simple->m_textures[0].m_texture, simple->m_textures[1].m_texture);
    Place(model, C44Matrix());
    EXPECT_EQ(material->m_layers[0].m_stages[0].m_textureIndex, 0);
    // Another texture in slot 1 (a stand-in never drawn): the layer moves.
    HTEXTURE__* kept = simple->m_textures[1].m_texture;
    alignas(16) static uint8_t standIn[16];
    simple->m_textures[1].m_texture = reinterpret_cast<HTEXTURE__*>(standIn);
    ASSERT_EQ(ModelSetSequence(model, 0, SEQ_SET_RESET), 1);
    Place(model, C44Matrix());
    EXPECT_EQ(material->m_layers[0].m_stages[0].m_textureIndex, 1);
    simple->m_textures[1].m_texture = kept;
    material->m_layers[0].m_stages[0].m_textureIndex = 0;
    ModelHandleClose(model);
    ModelCacheFlush();
}

// The standing matrix: the model's own ground-track basis, the position and
// the scale; forced toward another kind by a weight, the element-wise mix.
TEST_F(AnimModelTest, StandingMatricesFollowTheGroundTrackAndItsWeight) {
    HMODEL__* model = FinishedRig();
    ModelFromHandle(model)->shared->m_groundTrack = 0;
    const C3Vector slope(0, 0.6f, 0.8f);
    C44Matrix out;
    ASSERT_NE(ModelGetStandingMatrix(model, C3Vector(1, 2, 3), slope, 0.0f, 2.0f, &out), 0);
    EXPECT_FLOAT_EQ(out.m00, 2.0f);  // upright: x along the facing, scaled
    EXPECT_FLOAT_EQ(out.m22, 2.0f);
    EXPECT_FLOAT_EQ(out.m31, 2.0f);
    ASSERT_NE(ModelForceStandingMatrix(model, C3Vector(1, 2, 3), slope, 0.0f, 1.0f, 2, 0.5f, &out), 0);
    // Mean of (0, 1, 0 | 0, 0, 1) and (0, 0.8, -0.6 | 0, 0.6, 0.8).
    EXPECT_NEAR(out.m11, 0.9f, 1e-6f);
    EXPECT_NEAR(out.m12, -0.3f, 1e-6f);
    EXPECT_NEAR(out.m21, 0.3f, 1e-6f);
    EXPECT_NEAR(out.m22, 0.9f, 1e-6f);
    EXPECT_FLOAT_EQ(out.m33, 1.0f);
    EXPECT_FLOAT_EQ(out.m32, 3.0f);
    // A weight of 0 keeps the model's own kind; of 1 takes the other.
    ASSERT_NE(ModelForceStandingMatrix(model, C3Vector(), slope, 0.0f, 1.0f, 2, 0.0f, &out), 0);
    EXPECT_FLOAT_EQ(out.m22, 1.0f);
    ASSERT_NE(ModelForceStandingMatrix(model, C3Vector(), slope, 0.0f, 1.0f, 2, 1.0f, &out), 0);
    EXPECT_NEAR(out.m22, 0.8f, 1e-6f);
    // A model still loading leaves the matrix as it was.
    HMODEL__* loading = rigtest::NewLoadingModel();
    out.m00 = 42.0f;
    EXPECT_EQ(ModelGetStandingMatrix(loading, C3Vector(), slope, 0.0f, 1.0f, &out), 0);
    EXPECT_FLOAT_EQ(out.m00, 42.0f);
    ModelHandleClose(loading);
    ModelHandleClose(model);
}

// What one geoset queues, by its layers and the add flags: opaque layers one
// record each (only the first under 0x2), a first visible layer that blends
// or writes no depth makes the geoset transparent (none under 0x1 or 0x2,
// and under 0x2 alone its layers also go opaque), an unfogged layer clears
// 0x1, 0x2 and 0x4, and a material without a visible layer queues nothing.
TEST_F(AnimModelTest, WhatAGeosetQueuesFollowsItsLayersAndTheAddFlags) {
    const struct {
        const char* what;
        const char* layers;
        uint32_t flags;
        uint32_t opaque, transparent;
    } rows[] = {
        {"opaque", "layer filter=0 texture=0\n", 0, 1, 0},
        {"two opaque", "layer filter=0 texture=0\nlayer filter=1 texture=0\n", 0, 2, 0},
        {"two opaque, first only", "layer filter=0 texture=0\nlayer filter=1 texture=0\n", 2, 1, 0},
        {"blended", "layer filter=2 texture=0\n", 0, 0, 1},
        {"blended, no transparent", "layer filter=2 texture=0\n", 1, 0, 0},
        {"blended, first layer only", "layer filter=2 texture=0\n", 2, 1, 0},
        {"blended, both", "layer filter=2 texture=0\n", 3, 0, 0},
        {"no depth write", "layer filter=0 shading=128 texture=0\n", 0, 0, 1},
        {"unfogged keeps it whole", "layer filter=2 shading=32 texture=0\n", 7, 0, 1},
        {"nothing visible", "layer filter=0 texture=0 alpha=0\n", 0, 0, 0},
        {"a hidden first layer", "layer filter=2 texture=0 alpha=0\nlayer filter=0 texture=0\n", 0, 1, 0},
    };
    int n = 0;
    for (const auto& row : rows) {
        CStatus status;
        std::string name = "queue" + std::to_string(n++) + ".mdl";
        HMODEL__* model = FromDescription(OneTriangle(row.layers), name.c_str(), &status);
        ASSERT_NE(model, nullptr) << row.what << modeltest::Texts(status);
        ++s_frame;
        Place(model, C44Matrix());
        ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
        EXPECT_EQ(ModelAddToScene(model, row.flags), 1) << row.what;
        EXPECT_EQ(ModelSceneOpaqueCount(), row.opaque) << row.what;
        EXPECT_EQ(ModelSceneTransparentCount(), row.transparent) << row.what;
        ModelRenderScene(nullptr);
        ModelHandleClose(model);
    }
    ModelCacheFlush();
}

// A hidden model queues none of its own geosets or emitters but still its
// links; emitters are left out under 0x2; a linked model is queued with its
// parent.
TEST_F(AnimModelTest, HiddenModelsEmittersAndLinksInTheScene) {
    rigtest::RigOptions withEmitter;
    withEmitter.emitter = true;
    HMODEL__* parent = rigtest::NewLoadingModel();
    rigtest::Finish(parent, withEmitter);
    HMODEL__* child = FinishedRig();
    ModelSetSequence(parent, 0, 0);
    ModelSetSequence(child, 0, 0);
    auto queue = [&](uint32_t flags, uint32_t* opaque, uint32_t* transparent) {
        ++s_frame;
        Place(parent, C44Matrix());
        ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
        ModelAddToScene(parent, flags);
        *opaque = ModelSceneOpaqueCount();
        *transparent = ModelSceneTransparentCount();
        ModelRenderScene(nullptr);
    };
    uint32_t op = 0, tr = 0, op2 = 0, tr2 = 0;
    queue(0, &op, &tr);
    queue(2, &op2, &tr2);
    EXPECT_EQ(tr2 + 1, tr);  // the emitter
    ASSERT_EQ(ModelAddLink(parent, 0, child, 1.0f), 1);
    uint32_t opLinked = 0, trLinked = 0;
    queue(0, &opLinked, &trLinked);
    EXPECT_GT(opLinked + trLinked, op + tr);
    ModelFromHandle(parent)->data->m_flags |= MODEL_FLAG_HIDDEN;
    uint32_t opHidden = 0, trHidden = 0;
    queue(0, &opHidden, &trHidden);
    EXPECT_EQ(opHidden + trHidden, opLinked + trLinked - (op + tr));  // only the child's
    ModelHandleClose(child);
    ModelHandleClose(parent);
}

// The opaque pass draws the layers of one shared geoset together, every
// instance's first layer before any second one, nearer instances first, and
// sends a layer's states whenever its key differs from the last one drawn;
// the transparent pass sorts a geoset by its near or far side when it asks.
TEST_F(AnimModelTest, TheScenesOrderOfLayersAndSides) {
    const std::string twoLayers = OneTriangle("layer filter=0 texture=0\nlayer filter=1 texture=0\n");
    CStatus status;
    HMODEL__* near = FromDescription(twoLayers, "order.mdl", &status);
    ASSERT_NE(near, nullptr) << modeltest::Texts(status);
    HMODEL__* far = ModelDuplicate(near, 0);
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(ModelFromHandle(near)->shared, ModelFromHandle(far)->shared);
    C44Matrix atNear, atFar;
    atNear.Translate(C3Vector(0, 2, 0));
    atFar.Translate(C3Vector(0, 10, 0));
    ++s_frame;
    Place(far, atFar);
    Place(near, atNear);
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelAddToScene(far, 0);
    ModelAddToScene(near, 0);
    m_device.draws.clear();
    ModelRenderSceneOpaque(nullptr);
    ASSERT_EQ(m_device.draws.size(), 4u);
    const struct {
        float y;
        int32_t blend;
    } want[] = {{2, GxBlend_Opaque}, {10, GxBlend_Opaque}, {2, GxBlend_AlphaKey}, {10, GxBlend_AlphaKey}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(m_device.draws[i].world.m31, want[i].y) << i;
        EXPECT_EQ(m_device.draws[i].blend, want[i].blend) << i;
    }
    ModelHandleClose(far);
    ModelHandleClose(near);

    // Two blended geosets at one distance: the one sorted by its near side
    // comes after the one sorted by its far side.
    HMODEL__* nearSide = FromDescription(OneTriangle("layer filter=2 texture=0\n"), "nearside.mdl", &status);
    HMODEL__* farSide =
        FromDescription(OneTriangle("layer filter=2 texture=0\n", "batch 3 0 1 2 2 1 0\n"), "farside.mdl", &status);
    ASSERT_NE(nearSide, nullptr) << modeltest::Texts(status);
    ASSERT_NE(farSide, nullptr) << modeltest::Texts(status);
    ModelFromHandle(nearSide)->shared->m_geosets[0].flags |= 0x4;
    ModelFromHandle(farSide)->shared->m_geosets[0].flags |= 0x8;
    C44Matrix at;
    at.Translate(C3Vector(0, 5, 0));
    ++s_frame;
    Place(nearSide, at);
    Place(farSide, at);
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelAddToScene(nearSide, 0);
    ModelAddToScene(farSide, 0);
    m_device.draws.clear();
    ModelRenderSceneTransparent(nullptr);
    ASSERT_EQ(m_device.draws.size(), 2u);
    EXPECT_EQ(m_device.draws[0].batch.m_count, 6u);  // the far side first
    EXPECT_EQ(m_device.draws[1].batch.m_count, 3u);
    ModelHandleClose(farSide);
    ModelHandleClose(nearSide);
    ModelCacheFlush();
    // The sharpness is the bias less one, within -1..1.
    for (const auto& row : {std::pair<float, float>{0.5f, -0.5f}, {3.0f, 1.0f}, {-2.0f, -1.0f}, {1.25f, 0.25f}}) {
        ModelSceneSetSharpness(row.first);
        EXPECT_FLOAT_EQ(ModelSceneSharpness(), row.second) << row.first;
    }
    ModelSceneSetSharpness(0.0f);
}

// A skinned geoset queues one record for all its visible layers, and the
// opaque pass draws every one of them from it.
TEST_F(AnimModelTest, ASkinnedGeosetDrawsAllItsLayersFromOneRecord) {
    const std::string d =
        "version 800\nmodel S\nbounds 1 -1 -1 0 1 1 1\nsequence Stand 0 1000\ntexture 0 - 0\nmaterial 0\n"
        "layer filter=0 texture=0\nlayer filter=1 texture=0\n"
        "geoset material=0 flags=0x20 radius=1 min=-1,-1,0 max=1,1,1\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0 w=255,0,0,0 b=0,0,0,0\n"
        "vertex 1 0 0 n=0,0,1 uv=1,0 w=128,127,0,0 b=0,1,0,0\n"
        "vertex 0 1 0 n=0,0,1 uv=0,1 w=255,0,0,0 b=1,0,0,0\n"
        "batch 3 0 1 2\n"
        "bone Root geoset=0\npivot 0 0 0\ntrack translation linear\nkey 0 0,0,0\nkey 1000 0,0,1\n"
        "bone Arm parent=Root geoset=0\npivot 1 0 0\n";
    CStatus status;
    HMODEL__* model = FromDescription(d, "skinned.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ASSERT_TRUE(ModelFromHandle(model)->shared->m_geosets[0].flags & 0x20) << "skinned";
    ASSERT_EQ(ModelSetSequence(model, 0, 0), 1);
    ++s_frame;
    Place(model, C44Matrix());
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelAddToScene(model, 0);
    EXPECT_EQ(ModelSceneOpaqueCount(), 1u);
    m_device.draws.clear();
    ModelRenderSceneOpaque(nullptr);
    ASSERT_EQ(m_device.draws.size(), 2u);
    EXPECT_EQ(m_device.draws[0].blend, GxBlend_Opaque);
    EXPECT_EQ(m_device.draws[1].blend, GxBlend_AlphaKey);
    // A second instance elsewhere is skinned afresh, not drawn with the
    // first one's vertices.
    HMODEL__* other = ModelDuplicate(model, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(ModelSetSequence(other, 0, 0), 1);
    C44Matrix away;
    away.Translate(C3Vector(0, 7, 0));
    ++s_frame;
    Place(model, C44Matrix());
    Place(other, away);
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelAddToScene(model, 0);
    ModelAddToScene(other, 0);
    m_device.draws.clear();
    ModelRenderSceneOpaque(nullptr);
    ASSERT_EQ(m_device.draws.size(), 4u);
    ASSERT_FALSE(m_device.draws[0].vertices.empty());
    EXPECT_NE(m_device.draws[0].vertices, m_device.draws[2].vertices);
    ModelHandleClose(other);
    ModelHandleClose(model);
    ModelCacheFlush();
}

// How a layer reaches the device: its colour from the vertex and geoset
// colours and its alpha, its coordinate flags (sphere map, the scene's
// sharpness), its disables against the add flags, normal normalising for a
// scaled model, an untextured opaque layer under 0x2, and a whole geoset
// drawn directly skipping a geoset of no alpha.
TEST_F(AnimModelTest, ALayersStatesReachTheDevice) {
    CStatus status;
    ModelSceneSetSharpness(1.5f);
    // Sphere-mapped (shading 2), unlit (1), two-sided (16), no depth test (64).
    HMODEL__* model = FromDescription(OneTriangle("layer filter=0 shading=83 texture=0 alpha=0.5\n") +
                                          "geosetanim 0 alpha=0.5 color=1,1,0.5\n",
                                      "states.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    AnimateAndRender(model, C44Matrix());
    ASSERT_EQ(m_device.draws.size(), 1u);
    const modeltest::DrawRecord& d = m_device.draws[0];
    EXPECT_EQ(d.texGen0, int32_t(GxTexGen_SphereMap));
    EXPECT_EQ(d.lighting, 0);
    EXPECT_EQ(d.culling, 0);
    EXPECT_EQ(d.depthTest, 0);
    EXPECT_EQ(d.fogging, 1);
    EXPECT_EQ(d.normalize, 0);
    // Layer alpha 127 of geoset alpha 127.
    EXPECT_EQ(d.diffuse.a(), 63);
    ModelHandleClose(model);
    ModelCacheFlush();
    // A plain layer with the add flags: lighting and fog off by 0x4 and 0x8,
    // and a scaled model normalises its normals while drawn lit.
    model = FromDescription(OneTriangle("layer filter=0 texture=0\n"), "plain.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ++s_frame;
    C44Matrix grown;
    grown.Scale(2.0f);
    Place(model, grown, 2.0f);
    const struct {
        uint32_t flags;
        int32_t lighting, fogging, normalize;
    } rows[] = {{0, 1, 1, 1}, {0x4, 0, 1, 0}, {0x8, 1, 0, 1}};
    for (const auto& row : rows) {
        m_device.draws.clear();
        ModelRender(model, nullptr, row.flags);
        ASSERT_EQ(m_device.draws.size(), 1u) << row.flags;
        EXPECT_EQ(m_device.draws[0].lighting, row.lighting) << row.flags;
        EXPECT_EQ(m_device.draws[0].fogging, row.fogging) << row.flags;
        EXPECT_EQ(m_device.draws[0].normalize, row.normalize) << row.flags;
    }
    int32_t after = 1;
    GxRsGet(GxRs_NormalizeNormals, after);
    EXPECT_EQ(after, 0);  // switched off again after the draw
    // The geoset's colour record hidden by an alpha of 0: drawn directly, nothing.
    CModelRenderData rd;
    FillInRenderDataStruct(ModelFromHandle(model), 0, &rd);
    ASSERT_GE(rd.numGeosetColors, 1u);
    rd.geosetColors[0].m_color.a(0);
    m_device.draws.clear();
    ModelRender(model, nullptr, 0);
    EXPECT_TRUE(m_device.draws.empty());
    rd.geosetColors[0].m_color.a(255);
    ModelHandleClose(model);
    ModelCacheFlush();
    ModelSceneSetSharpness(0.0f);
}

// Which layers draw, and from which path: under 0x1 a blended layer ends the
// layers, under 0x2 the first draw does; layers of different alphas draw
// each with its own colour (the second, blended, with black fog), in the
// scene's opaque pass too.
TEST_F(AnimModelTest, WhichLayersDrawAndWithWhatColour) {
    CStatus status;
    HMODEL__* same = FromDescription(OneTriangle("layer filter=0 texture=0\nlayer filter=2 texture=0\n"),
                                     "samealpha.mdl", &status);
    ASSERT_NE(same, nullptr) << modeltest::Texts(status);
    ++s_frame;
    Place(same, C44Matrix());
    for (const auto& row : {std::pair<uint32_t, size_t>{0, 2}, {0x1, 1}, {0x2, 1}}) {
        m_device.draws.clear();
        ModelRender(same, nullptr, row.first);
        EXPECT_EQ(m_device.draws.size(), row.second) << row.first;
    }
    ModelHandleClose(same);
    HMODEL__* mixed = FromDescription(OneTriangle("layer filter=0 texture=0\nlayer filter=2 texture=0 alpha=0.5\n"),
                                      "mixedalpha.mdl", &status);
    ASSERT_NE(mixed, nullptr) << modeltest::Texts(status);
    GxRsSet(GxRs_FogColor, CImVector(0xFF123456u));
    ++s_frame;
    Place(mixed, C44Matrix());
    m_device.draws.clear();
    ModelRender(mixed, nullptr, 0);
    ASSERT_EQ(m_device.draws.size(), 2u);
    EXPECT_EQ(m_device.draws[0].diffuse.a(), 255);
    EXPECT_EQ(m_device.draws[1].diffuse.a(), 127);
    EXPECT_EQ(m_device.draws[0].fogColor.value, 0xFF123456u);
    EXPECT_EQ(m_device.draws[1].fogColor.value, 0xFF000000u);
    // The same geoset through the scene: its layers go to the opaque pass.
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelAddToScene(mixed, 0);
    m_device.draws.clear();
    ModelRenderScene(nullptr);
    ASSERT_EQ(m_device.draws.size(), 2u);
    EXPECT_EQ(m_device.draws[1].diffuse.a(), 127);
    EXPECT_EQ(m_device.draws[1].blend, GxBlend_Alpha);
    EXPECT_EQ(m_device.draws[1].fogColor.value, 0xFF000000u);
    ModelHandleClose(mixed);
    ModelCacheFlush();
}

// Direct rendering: nothing without this frame's bone matrices; a hidden
// model draws none of its own geosets but still its links; the linked models
// draw with it; the caller's render states come back after.
TEST_F(AnimModelTest, DirectRenderingHiddenModelsLinksAndStates) {
    HMODEL__* parent = FinishedRig();
    HMODEL__* child = FinishedRig();
    ModelSetSequence(parent, 0, 0);
    ModelSetSequence(child, 0, 0);
    EXPECT_EQ(ModelRender(parent, nullptr, 0), 0);  // not animated this frame
    ++s_frame;
    Place(parent, C44Matrix());
    m_device.draws.clear();
    ASSERT_EQ(ModelRender(parent, nullptr, 0), 1);
    size_t alone = m_device.draws.size();
    ASSERT_GT(alone, 0u);
    ASSERT_EQ(ModelAddLink(parent, 0, child, 1.0f), 1);
    ++s_frame;
    Place(parent, C44Matrix());
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    m_device.draws.clear();
    ASSERT_EQ(ModelRender(parent, nullptr, 0), 1);
    EXPECT_EQ(m_device.draws.size(), 2 * alone);
    int32_t blend = 0;
    GxRsGet(GxRs_BlendingMode, blend);
    EXPECT_EQ(blend, int32_t(GxBlend_Add));
    ModelFromHandle(parent)->data->m_flags |= MODEL_FLAG_HIDDEN;
    m_device.draws.clear();
    ASSERT_EQ(ModelRender(parent, nullptr, 0), 1);
    EXPECT_EQ(m_device.draws.size(), alone);  // the child's only
    ModelHandleClose(child);
    ModelHandleClose(parent);
}

namespace {

CMaterial* FirstMaterial(HMODEL__* model) {
    auto* simple = static_cast<CModelSimple*>(ModelFromHandle(model)->data);
    return MaterialFromHandle(simple->m_materials[0]);
}

}  // namespace

// Vertex alpha fades a geoset by its animated alpha, forces the given blend
// on the layers that do not blend and gives the file's back at full alpha;
// the same alpha again changes nothing. Each change makes the instance's
// material its own, copied whole; the full-alpha switch leaves a layer that
// may not fall back alone; geosets are found by their id.
TEST_F(AnimModelTest, VertexAlphaColourFullAlphaAndGeosetIds) {
    const std::string d =
        "version 800\nmodel V\nbounds 1 -1 -1 0 1 1 1\ntexture 0 - 0\nmaterial 0\n"
        "layer filter=0 texture=0 alpha=0.5\nlayer filter=3 texture=0\n"
        "layer filter=2 texture=0\nlayer filter=2 shading=256 texture=0\n"
        "geoset material=0 group=4 radius=1 min=-1,-1,0 max=1,1,1\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0\nvertex 1 0 0 n=0,0,1 uv=1,0\nvertex 0 1 0 n=0,0,1 uv=0,1\n"
        "batch 3 0 1 2\ngeosetanim 0 alpha=0.5 color=1,1,1\n";
    CStatus status;
    HMODEL__* model = FromDescription(d, "fade.mdl", &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    HMODEL__* twin = ModelDuplicate(model, 0);
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(FirstMaterial(model), FirstMaterial(twin));
    auto* simple = static_cast<CModelSimple*>(ModelFromHandle(model)->data);
    ModelSetVertexAlpha(model, 128.0f / 255.0f, GxBlend_Alpha, 0);
    CMaterial* own = FirstMaterial(model);
    EXPECT_NE(own, FirstMaterial(twin));
    EXPECT_EQ(own->m_layers[0].m_blendMode, uint32_t(GxBlend_Alpha));
    EXPECT_EQ(own->m_layers[1].m_blendMode, 3u);  // blends already: kept
    EXPECT_EQ(own->m_layers[0].m_alpha, 127);       // the copy keeps every field
    EXPECT_EQ(FirstMaterial(twin)->m_layers[0].m_blendMode, uint32_t(GxBlend_Opaque));
    EXPECT_EQ(simple->m_geosetColors[0].m_color.a(), 64);  // 128 of the animated half
    EXPECT_EQ(ModelGetVertexAlpha(model), 128u);
    ModelSetVertexAlpha(model, 128.0f / 255.0f, 4, 0);
    EXPECT_EQ(own->m_layers[0].m_blendMode, uint32_t(GxBlend_Alpha));
    // Full vertex alpha over the animated half is still 127: the forced
    // blend stays; once the animation is whole, the file's modes return.
    ModelSetVertexAlpha(model, 1.0f, GxBlend_Alpha, 0);
    EXPECT_EQ(simple->m_geosetColors[0].m_color.a(), 127);
    EXPECT_EQ(own->m_layers[0].m_blendMode, uint32_t(GxBlend_Alpha));
    simple->m_geosetColors[0].m_animAlpha = 1.0f;
    ModelSetVertexAlpha(model, 0.5f, GxBlend_Alpha, 0);
    ModelSetVertexAlpha(model, 1.0f, GxBlend_Alpha, 0);
    EXPECT_EQ(simple->m_geosetColors[0].m_color.a(), 255);
    EXPECT_EQ(own->m_layers[0].m_blendMode, uint32_t(GxBlend_Opaque));
    EXPECT_EQ(own->m_layers[1].m_blendMode, 3u);
    // A vertex colour makes the twin's material its own too.
    CMaterial* shared = FirstMaterial(twin);
    HMODEL__* third = ModelDuplicate(twin, 0);  // a second holder of the twin's material
    ModelSetVertexColor(twin, 10, 20, 30, 0);
    EXPECT_NE(FirstMaterial(twin), shared);
    // Without full alpha the blending layers key, unless one may not.
    ModelEnableFullAlpha(model, 0);
    EXPECT_EQ(own->m_layers[2].m_blendMode, uint32_t(GxBlend_AlphaKey));
    EXPECT_EQ(own->m_layers[3].m_blendMode, uint32_t(GxBlend_Alpha));
    ModelEnableFullAlpha(model, 1);
    EXPECT_EQ(own->m_layers[2].m_blendMode, uint32_t(GxBlend_Alpha));
    EXPECT_EQ(ModelHasGeoset(model, 4), 1);
    EXPECT_EQ(ModelHasGeoset(model, 5), 0);
    ModelHandleClose(third);
    ModelHandleClose(twin);
    ModelHandleClose(model);
    ModelCacheFlush();
}

// A recorded call keeps its own reference to a model it names: the child
// of a queued link outlives its creator's handle until the link holds it,
// and a model closed before it loaded lets go of what its queue held.
TEST_F(AnimModelTest, RecordedCallsHoldTheModelsTheyName) {
    HMODEL__* parent = rigtest::NewLoadingModel();
    HMODEL__* child = FinishedRig();
    ASSERT_EQ(ModelAddLink(parent, 0, child, 1.0f), 1);
    ModelHandleClose(child);  // the queue keeps it
    rigtest::Finish(parent, rigtest::RigOptions());
    uint32_t count = 0;
    ASSERT_EQ(ModelGetNumLinkedAtPoint(parent, 0, &count), 1);
    EXPECT_EQ(count, 1u);
    HMODEL__* linked[1] = {nullptr};
    uint32_t room = 1;
    ASSERT_EQ(ModelGetLinkPoint(parent, 0, linked, &room), 1);
    ASSERT_NE(linked[0], nullptr);
    EXPECT_TRUE(ModelIsLoaded(linked[0], 0));
    ModelHandleClose(linked[0]);
    ModelHandleClose(parent);
    EXPECT_EQ(ModelLiveCount(), 0u);
    HMODEL__* never = rigtest::NewLoadingModel();
    HMODEL__* held = FinishedRig();
    ModelAddLink(never, 0, held, 1.0f);
    ModelHandleClose(held);
    ModelHandleClose(never);
    EXPECT_EQ(ModelLiveCount(), 0u);
}
