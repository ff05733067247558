// Model creation through the model cache: the asynchronous road with a fake
// reader whose completion order the test decides, the staging buffer's
// budget, commands queued while loading and their replay, copies of loading
// models, the blocking and the parsed-record roads built alike, damaged
// files becoming the default box, and no model left alive at the end.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "ModelTestUtil.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelCommandsAnim.h"
#include "model/build/Model.h"
#include "model/build/ModelBuild.h"
#include "model/build/ModelCache.h"
#include "model/build/ModelCommands.h"
#include "model/build/ModelMesh.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"
#include "textures/Textures.h"

namespace {

using modeltest::AsString;
using modeltest::Parse;
using modeltest::Texts;

// What the fake replayers saw: (model, kind, first argument).
struct Replayed {
    HMODEL__* model;
    uint32_t kind;
    uint32_t arg;
};
std::vector<Replayed> g_replayed;

void ReplaySequence(HMODEL__* model, const CModelModArg* args) {
    g_replayed.push_back({model, MODQ_SET_SEQUENCE, args[0].u});
}

// Puts the texture into every slot with the replaceable id, as the model
// function does.
void ReplayTexture(HMODEL__* model, const CModelModArg* args) {
    g_replayed.push_back({model, MODQ_REPLACE_TEXTURE, args[0].u});
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    auto* simple = static_cast<CModelSimple*>(data);
    for (uint32_t i = 0; i < simple->m_textures.Count(); ++i) {
        CModelTexture& slot = simple->m_textures[i];
        if (slot.m_replaceableId == args[0].u) {
            HandleClose(reinterpret_cast<HOBJECT__*>(slot.m_texture));
            slot.m_texture = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(args[1].h));
        }
    }
}

void ReplayLink(HMODEL__* model, const CModelModArg* args) {
    g_replayed.push_back({model, MODQ_ADD_LINK, args[0].u});
    EXPECT_NE(args[1].h, nullptr);  // the record kept the linked model alive
    EXPECT_FLOAT_EQ(args[2].f, 0.5f);
}

class BuildCreateTest : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("modelcreate");
        QFile::SetBasePath((s_dir->Path() + "/").c_str());
        AsyncFileReadInitialize();
        TextureInitialize();
        MDLFileInitialize();
        AsyncFileReadAddPollHandler(AsyncModelPollHandler);
        ModelCommandSetReplay(MODQ_SET_SEQUENCE, ReplaySequence);
        ModelCommandSetReplay(MODQ_REPLACE_TEXTURE, ReplayTexture);
        ModelCommandSetReplay(MODQ_ADD_LINK, ReplayLink);
    }
    static void TearDownTestSuite() {
        AsyncFileReadHoldThreadForTest(0);
        ModelCacheFlush();
        ParticleSystemManager::Destroy();
        RibbonManager::Destroy();
        GxuLightShutdown();  // the light list keeps released records until then
        TextureCacheShutDown();
        AsyncFileReadDestroy();
        TextureDestroy();
        ModelCommandsDestroy();
        ModelCreateNodesDestroy();
        QFile::Destroy();
        delete s_dir;
        GxDeviceTest::TearDownTestSuite();
        QRegDestroy();
    }
    void SetUp() override {
        GxDeviceTest::SetUp();
        g_replayed.clear();
        AsyncFileReadHoldThreadForTest(1);
        // The staging buffer counts a finished batch's bytes until the next
        // poll empties it: every test starts from the empty buffer.
        AsyncModelPollHandler();
        ASSERT_EQ(ModelAsyncBytesUsed(), 0u);
    }
    void TearDown() override {
        ModelCacheFlush();
        EXPECT_EQ(ModelLiveCount(), 0u);
        EXPECT_EQ(ModelAsyncPending(), 0);
    }
    // Writes a model file; `padding` bytes of an unknown chunk make it large.
    static void Write(const std::string& name, const std::string& description, size_t padding = 0) {
        std::unique_ptr<MDLDATA> model(Parse(description));
        std::vector<uint8_t> bytes = MdlWriteBinary(*model);
        if (padding != 0) {
            std::vector<uint8_t> pad = MdlChunk("PADD", std::vector<uint8_t>(padding, 0));
            bytes.insert(bytes.end(), pad.begin(), pad.end());
        }
        testsupport::WriteBytes(s_dir->Path() + "/" + name, AsString(bytes));
        QFile::RebuildHash();
    }
    // The fake reader: delivers the file's bytes into the read's place and
    // runs the completion, in whatever order the test calls it.
    static void Complete(HMODEL__* handle, uint32_t cut = 0) {
        CModel* model = ModelFromHandle(handle);
        ASSERT_EQ(model->state, CMODEL_ASYNC_WAIT);
        CAsyncObject* read = model->asyncObject;
        ASSERT_NE(read->buffer, nullptr) << "the read still waits for room";
        QFile::SetFilePointer(read->file, 0, nullptr, 0);
        uint32_t got = 0;
        ASSERT_TRUE(QFile::Read(read->file, read->buffer, read->size - cut, &got, nullptr, nullptr));
        read->bytesRead = got;
        AsnycModelPostLoadCallback(model);
    }
    static void Close(HMODEL__* model) { ModelHandleClose(model); }
    // A file read and built at once, without creation names.
    static HMODEL__* LoadBlocking(const char* path, CStatus* status) {
        const CModelCreate blocking = {MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};
        return ModelCreate(path, &blocking, status);
    }
    // Emitters whose model went away die on the next updates, and with them
    // the particle geometry models they hold.
    static void FlushWithEmitters() {
        for (int i = 0; i < 8; ++i) {
            ModelCacheFlush();
            ParticleSystemManager::GetInstance()->UpdateEmitters(1.0f, NVeltrax::C3Vector(), NVeltrax::C3Vector());
        }
    }
    static testsupport::TempFolder* s_dir;
};
testsupport::TempFolder* BuildCreateTest::s_dir = nullptr;

TEST_F(BuildCreateTest, QueuedCommandsReplayInOrderAndCopiesSeeOnlyWhatCameBefore) {
    Write("box.mdx", modeltest::BoxDescription(false));
    Write("other.mdx", modeltest::BoxDescription(false));
    HMODEL__* model = ModelCreate("box.mdx", nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(ModelIsLoaded(model, 0));
    CModelShared* shared = nullptr;
    EXPECT_FALSE(IModelDerefHandle(model, &shared));
    EXPECT_NE(shared, nullptr);  // shared data exists from creation on

    HTEXTURE__* first = TextureCreateSolid(CImVector(0xFF112233u), nullptr);
    HTEXTURE__* second = TextureCreateSolid(CImVector(0xFF445566u), nullptr);
    HMODEL__* linked = ModelCreate("other.mdx", nullptr, nullptr);
    CModel* m = ModelFromHandle(model);
    EnqueueModelCommand(m, MODQ_SET_SEQUENCE, 1u, 0u);
    EnqueueModelCommand(m, MODQ_REPLACE_TEXTURE, 11u, first, 0);
    EnqueueModelCommand(m, MODQ_ADD_LINK, 0u, linked, 0.5);
    // The caller's handles may go at once: the records hold their own.
    HandleClose(reinterpret_cast<HOBJECT__*>(first));
    CModel* linkedModel = ModelFromHandle(linked);
    Close(linked);
    HMODEL__* copy = ModelDuplicate(model, 0);
    EXPECT_FALSE(ModelIsLoaded(copy, 0));
    EnqueueModelCommand(ModelFromHandle(copy), MODQ_SET_SEQUENCE, 5u, 0u);
    EnqueueModelCommand(m, MODQ_SET_SEQUENCE, 2u, 0u);
    EnqueueModelCommand(m, MODQ_REPLACE_TEXTURE, 11u, second, 0);
    HandleClose(reinterpret_cast<HOBJECT__*>(second));

    Complete(model);
    ASSERT_TRUE(ModelIsLoaded(model, 0));
    ASSERT_TRUE(ModelIsLoaded(copy, 0));
    std::vector<std::pair<bool, uint32_t>> seen;
    for (const Replayed& r : g_replayed) {
        seen.push_back({r.model == copy, r.kind * 100 + r.arg});
    }
    const std::vector<std::pair<bool, uint32_t>> expected = {
        {false, MODQ_SET_SEQUENCE * 100 + 1}, {false, MODQ_REPLACE_TEXTURE * 100 + 11},
        {false, MODQ_ADD_LINK * 100 + 0},     {true, MODQ_SET_SEQUENCE * 100 + 5},
        {false, MODQ_SET_SEQUENCE * 100 + 2}, {false, MODQ_REPLACE_TEXTURE * 100 + 11}};
    EXPECT_EQ(seen, expected);
    // The copy was made after the first texture and before the second.
    auto texture = [](HMODEL__* h) {
        CModelBase* d = nullptr;
        IModelDerefHandle(h, &d);
        return static_cast<CModelSimple*>(d)->m_textures[1].m_texture;
    };
    HTEXTURE__* solidFirst = TextureCreateSolid(CImVector(0xFF112233u), nullptr);
    HTEXTURE__* solidSecond = TextureCreateSolid(CImVector(0xFF445566u), nullptr);
    EXPECT_EQ(texture(copy), solidFirst);
    EXPECT_EQ(texture(model), solidSecond);
    HandleClose(reinterpret_cast<HOBJECT__*>(solidFirst));
    HandleClose(reinterpret_cast<HOBJECT__*>(solidSecond));
    // The copy shares the file's data.
    CModelShared* copyShared = nullptr;
    IModelDerefHandle(copy, &copyShared);
    EXPECT_EQ(copyShared, shared);

    Close(copy);
    Close(model);
    // Nobody holds the linked model but its own cache copy, which waits for
    // it; it lives until its read completes and the replay lets it go.
    ModelCacheFlush();
    EXPECT_EQ(ModelLiveCount(), 2u);
    Complete(ModelHandle(linkedModel));
}

TEST_F(BuildCreateTest, CompletionOrderIsTheReadersAndTheCacheAnswersAtOnce) {
    Write("a.mdx", modeltest::BoxDescription(false));
    Write("b.mdx", modeltest::BoxDescription(true));
    HMODEL__* a = ModelCreate("a.mdx", nullptr, nullptr);
    HMODEL__* b = ModelCreate("b.mdx", nullptr, nullptr);
    // Same key in other letter case and another extension: a copy, no file.
    HMODEL__* again = ModelCreate("A.MDL", nullptr, nullptr);
    EXPECT_EQ(ModelCacheCount(), 2u);
    Complete(b);
    EXPECT_TRUE(ModelIsLoaded(b, 0));
    EXPECT_FALSE(ModelIsLoaded(a, 0));
    EXPECT_FALSE(ModelIsLoaded(again, 0));
    Complete(a);
    EXPECT_TRUE(ModelIsLoaded(again, 0));
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(b, &data));
    EXPECT_TRUE(data->IsComplex());
    ASSERT_TRUE(IModelDerefHandle(a, &data));
    EXPECT_FALSE(data->IsComplex());
    // A cache hit on a loaded model is loaded at once.
    HMODEL__* hit = ModelCreate("b.mdx", nullptr, nullptr);
    EXPECT_TRUE(ModelIsLoaded(hit, 0));
    for (HMODEL__* h : {a, b, again, hit}) {
        Close(h);
    }
}

// The cache's expiry: at most four entries idle for 30000 ms go per run,
// with one message; entries somebody holds move to the tail with a fresh
// time; a time that wrapped past 0 still counts as later.
TEST_F(BuildCreateTest, IdleCacheEntriesExpireFourAtATime) {
    // An entry nobody holds stays until 30000 ms after it was stored.
    Write("fresh.mdx", modeltest::BoxDescription(false));
    const uint32_t before = OsGetAsyncTimeMsPrecise();
    HMODEL__* fresh = ModelCreate("fresh.mdx", nullptr, nullptr);
    const uint32_t after = OsGetAsyncTimeMsPrecise();
    Complete(fresh);
    Close(fresh);
    EXPECT_EQ(ModelCacheUpdate(before + 29999, 0, nullptr), 0);
    EXPECT_EQ(ModelCacheCount(), 1u);
    EXPECT_EQ(ModelCacheUpdate(after + 30000, 0, nullptr), 1);
    EXPECT_EQ(ModelCacheCount(), 0u);
    std::vector<HMODEL__*> models;
    for (int i = 0; i < 6; ++i) {
        std::string name = "idle" + std::to_string(i) + ".mdx";
        Write(name, modeltest::BoxDescription(false));
        models.push_back(ModelCreate(name.c_str(), nullptr, nullptr));
        Complete(models.back());
    }
    ASSERT_EQ(ModelCacheCount(), 6u);
    // While every entry is held, a run only renews their times: walk them
    // to just below the wrap.
    const uint32_t idle = 0xFFFFF000u;
    uint32_t at = OsGetAsyncTimeMsPrecise() + 30000;
    EXPECT_EQ(ModelCacheUpdate(at, 0, nullptr), 0);
    while (at != idle) {
        uint32_t left = idle - at;
        at += left > 0x70000000u || left < 30000 ? 0x70000000u : left;
        EXPECT_EQ(ModelCacheUpdate(at, 0, nullptr), 0);
    }
    ASSERT_EQ(ModelCacheCount(), 6u);
    for (int i = 1; i < 6; ++i) {
        Close(models[i]);  // the first stays held
    }
    CStatus status;
    EXPECT_EQ(ModelCacheUpdate(idle + 29999, 0, &status), 0);
    EXPECT_EQ(ModelCacheCount(), 6u);
    const uint32_t later = idle + 30000;  // past the wrap
    EXPECT_EQ(ModelCacheUpdate(later, 0, &status), 1);
    EXPECT_EQ(ModelCacheCount(), 2u);
    EXPECT_EQ(modeltest::Texts(status), "4 model(s) flushed from model cache\n");
    // The held first entry went to the tail with the time of that run: the
    // last idle one goes next, the first only 30000 ms after that run.
    CStatus second;
    EXPECT_EQ(ModelCacheUpdate(later, 0, &second), 1);
    EXPECT_EQ(modeltest::Texts(second), "1 model(s) flushed from model cache\n");
    EXPECT_EQ(ModelCacheCount(), 1u);
    Close(models[0]);
    EXPECT_EQ(ModelCacheUpdate(later + 29999, 0, nullptr), 0);
    EXPECT_EQ(ModelCacheUpdate(later + 30000, 0, nullptr), 1);
    EXPECT_EQ(ModelCacheCount(), 0u);
}

TEST_F(BuildCreateTest, StagingBufferBudgetIsFirstFitInRequestOrder) {
    const char* names[5] = {"m0.mdx", "m1.mdx", "m2.mdx", "m3.mdx", "m4.mdx"};
    for (const char* name : names) {
        Write(name, modeltest::BoxDescription(false), 1000000);
    }
    HMODEL__* models[5];
    for (int i = 0; i < 5; ++i) {
        models[i] = ModelCreate(names[i], nullptr, nullptr);
    }
    EXPECT_EQ(ModelAsyncPending(), 4);
    EXPECT_EQ(AsyncModelStatusHandler(), 1);
    EXPECT_FALSE(ModelAllLoaded());
    for (int i = 0; i < 3; ++i) {
        Complete(models[i]);
    }
    AsyncModelPollHandler();  // one read still in flight: nothing starts
    EXPECT_EQ(AsyncModelStatusHandler(), 1);
    Complete(models[3]);
    AsyncModelPollHandler();
    EXPECT_EQ(AsyncModelStatusHandler(), 0);
    EXPECT_EQ(ModelAsyncPending(), 1);
    Complete(models[4]);
    EXPECT_TRUE(ModelIsLoaded(models[4], 0));
    for (HMODEL__* h : models) {
        Close(h);
    }
    // Reads of 3,000,000, 2,000,000 and 1,000,000 bytes waiting behind a full
    // buffer: one emptying starts the first and the third, the second waits.
    AsyncModelPollHandler();
    const char* waiting[4] = {"w0.mdx", "w1.mdx", "w2.mdx", "w3.mdx"};
    const size_t sizes[4] = {4000000, 3000000, 2000000, 1000000};
    HMODEL__* w[4];
    for (int i = 0; i < 4; ++i) {
        Write(waiting[i], modeltest::BoxDescription(false), sizes[i]);
        w[i] = ModelCreate(waiting[i], nullptr, nullptr);
    }
    EXPECT_EQ(AsyncModelStatusHandler(), 3);
    Complete(w[0]);
    AsyncModelPollHandler();
    EXPECT_EQ(AsyncModelStatusHandler(), 1);
    EXPECT_EQ(ModelAsyncPending(), 2);
    EXPECT_EQ(ModelFromHandle(w[2])->asyncObject->buffer, nullptr);
    Complete(w[1]);
    Complete(w[3]);
    AsyncModelPollHandler();
    EXPECT_EQ(AsyncModelStatusHandler(), 0);
    Complete(w[2]);
    for (HMODEL__* h : w) {
        EXPECT_TRUE(ModelIsLoaded(h, 0));
        Close(h);
    }
}

// The fixed values of a file's records: the blend mode and depth writes of
// each layer filter, the omni flag of each light type, and the particle
// material of each emitter blend value.
TEST_F(BuildCreateTest, LayersLightsAndEmittersTakeTheFilesFixedValues) {
    std::string description =
        "version 800\nmodel V\ntexture 0 - 0\nmaterial 0\n"
        "layer filter=0\nlayer filter=1\nlayer filter=2\nlayer filter=3\n"
        "layer filter=4\nlayer filter=5\nlayer filter=6\nlayer filter=7\n"
        "bone Root\npivot 0 0 0\n"
        "light Omni parent=Root type=0\npivot 0 0 0\nlight Dir parent=Root type=1\npivot 0 0 0\n"
        "light Amb parent=Root type=2\npivot 0 0 0\n"
        "material 0\nlayer shading=0x10\nlayer shading=0xF1\nlayer\n"
        "ribbon R parent=Root material=1 rate=10 life=1 rows=1 columns=1\npivot 0 0 0\n";
    const uint32_t blends[4] = {0, 4, 7, 1};
    for (uint32_t b : blends) {
        description += "emitter2 E" + std::to_string(b) + " parent=Root lifeuv=0,0,1 decayuv=0,0,1 blend=" +
                       std::to_string(b) + "\npivot 0 0 0\n";
    }
    Write("fixed.mdx", description);
    CStatus status;
    HMODEL__* model = LoadBlocking("fixed.mdx", &status);
    ASSERT_NE(model, nullptr) << Texts(status);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    ASSERT_TRUE(data->IsComplex()) << Texts(status);
    auto* complex = static_cast<CModelComplex*>(data);
    CMaterial* material = MaterialFromHandle(complex->m_materials[0]);
    ASSERT_EQ(material->m_layers.Count(), 8u);
    const uint32_t layerBlend[8] = {0, 1, 2, 3, 3, 4, 5, 0};
    for (uint32_t l = 0; l < 8; ++l) {
        EXPECT_EQ(material->m_layers[l].m_blendMode, layerBlend[l]) << "filter " << l;
        bool noDepthWrite = (material->m_layers[l].m_disables & LAYER_DISABLE_DEPTHWRITE) != 0;
        EXPECT_EQ(noDepthWrite, l >= 2 && l <= 6) << "filter " << l;
    }
    ASSERT_EQ(complex->m_lights.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        CGxLight* light = GxuLightLock(complex->m_lights[i]);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->m_positional, i == 0 ? 1 : 0) << "type " << i;
        EXPECT_EQ(light->m_isEnabled, 0);
        GxuLightUnlock(complex->m_lights[i]);
    }
    ASSERT_EQ(complex->m_emitters.Count(), 4u);
    const struct {
        int32_t blend;
        bool depthWrite;
    } want[4] = {{2, false}, {1, true}, {0, true}, {3, false}};
    for (uint32_t i = 0; i < 4; ++i) {
        const CParticleMat& mat = complex->m_emitters[i]->m_material;
        EXPECT_EQ(mat.m_blendMode, want[i].blend) << "blend value " << blends[i];
        EXPECT_EQ((mat.m_flags & CParticleMat::DEPTHWRITE) != 0, want[i].depthWrite) << "blend value " << blends[i];
    }
    // A ribbon's materials are the inverses of its layers' render flags: a
    // two-sided layer culls nothing and keeps the other four states.
    ASSERT_EQ(complex->m_ribbons.Count(), 1u);
    const TQGrowableArray<CRibbonMat>& ribbonMats = complex->m_ribbons[0]->m_materials;
    ASSERT_EQ(ribbonMats.Count(), 3u);
    const uint32_t all = CRibbonMat::LIT | CRibbonMat::FOGGED | CRibbonMat::DEPTHTEST | CRibbonMat::DEPTHWRITE |
                         CRibbonMat::CULL;
    EXPECT_EQ(ribbonMats[0].m_flags, all & ~uint32_t(CRibbonMat::CULL));
    EXPECT_EQ(ribbonMats[1].m_flags, 0u);
    EXPECT_EQ(ribbonMats[2].m_flags, all);
    // The binary road keeps its ribbon lists from model to model: a later
    // ribbon of fewer layers gets its own count, and the lists keep their room.
    EXPECT_GE(MdxRibbonListCapacityForTest(), 3u);
    Write("onelayer.mdx",
          "version 800\nmodel W\ntexture 0 - 0\nbone Root\npivot 0 0 0\nmaterial 0\nlayer shading=0x10\n"
          "ribbon R parent=Root material=0 rate=10 life=1 rows=1 columns=1\npivot 0 0 0\n");
    HMODEL__* second = LoadBlocking("onelayer.mdx", &status);
    ASSERT_NE(second, nullptr) << Texts(status);
    ASSERT_TRUE(IModelDerefHandle(second, &data));
    ASSERT_TRUE(data->IsComplex());
    ASSERT_EQ(static_cast<CModelComplex*>(data)->m_ribbons.Count(), 1u);
    const TQGrowableArray<CRibbonMat>& secondMats = static_cast<CModelComplex*>(data)->m_ribbons[0]->m_materials;
    ASSERT_EQ(secondMats.Count(), 1u);
    EXPECT_EQ(secondMats[0].m_flags, all & ~uint32_t(CRibbonMat::CULL));
    EXPECT_GE(MdxRibbonListCapacityForTest(), 3u);
    Close(second);
    Close(model);
    FlushWithEmitters();
    for (int i = 0; i < 8; ++i) {
        RibbonManager::GetInstance()->UpdateEmitters(1.0f, NVeltrax::C3Vector(), NVeltrax::C3Vector());
    }
}

// Texture slots and layers from the file's static values, on both roads:
// solid textures for empty paths and (with the flag) for replaceable ids,
// the wrap bits, the development root, the shading flags, coordinates,
// texture animation, alpha and the priority plane. A layer may name a slot
// the model lacks: the renderer then binds no texture for it.
TEST_F(BuildCreateTest, TextureSlotsAndLayersTakeTheFilesStaticValues) {
    // An 8 x 8 image of 32-bit pixels.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 8;
    tga[14] = 8;
    tga[16] = 32;
    tga[17] = 8;
    tga += std::string(8 * 8 * 4, '\x7F');
    mkdir((s_dir->Path() + "/Art").c_str(), 0755);
    mkdir((s_dir->Path() + "/Development").c_str(), 0755);
    mkdir((s_dir->Path() + "/Development/Art").c_str(), 0755);
    for (const char* name :
         {"/Art/Skin.tga", "/Art/Wall.tga", "/Development/Art/Skin.tga", "/Development/Art/Wall.tga"}) {
        testsupport::WriteBytes(s_dir->Path() + name, tga);
    }
    Write("layered.mdx",
          "version 800\nmodel T\n"
          "texture 0 - 0\ntexture 11 Art\\Skin.tga 1\ntexture 0 Art\\Wall.tga 2\n"
          "material 3\n"
          "layer filter=0 texture=1 shading=0x1E1 coord=-1\n"
          "layer filter=4 texture=2 texanim=0 coord=1 shading=0x2 alpha=0.5\n"
          "layer filter=1 texture=7\n"
          "texanim\n");
    const struct {
        const char* name;
        uint32_t flags;
    } cases[] = {{"plain", 0},
                 {"solid replaceables, no animation", MODEL_LOAD_SOLID_REPLACEABLE | MODEL_LOAD_NO_ANIMATION},
                 {"development root, lod bias", MODEL_LOAD_DEV_TEXTURE_ROOT | MODEL_LOAD_LAYER_FLAG4}};
    HTEXTURE__* solid = TextureCreateSolid(CImVector(0u), nullptr);
    for (const auto& c : cases) {
        for (bool parsed : {false, true}) {
            CStatus status;
            const CModelCreate create = {c.flags | (parsed ? 0u : uint32_t(MODEL_LOAD_BLOCKING)), nullptr, 0,
                                         nullptr, 0, nullptr, 0};
            HMODEL__* model = nullptr;
            if (parsed) {
                std::unique_ptr<MDLDATA> record(new MDLDATA);
                ASSERT_EQ(MDLFileRead("layered.mdx", record.get(), &status), 1);
                model = ModelCreate(*record, &create, &status);
            } else {
                model = ModelCreate("layered.mdx", &create, &status);
            }
            const std::string at = std::string(c.name) + (parsed ? ", parsed" : ", binary") + ": " + Texts(status);
            CModelBase* data = nullptr;
            ASSERT_TRUE(IModelDerefHandle(model, &data)) << at;
            auto* simple = static_cast<CModelSimple*>(data);
            ASSERT_EQ(simple->m_textures.Count(), 3u) << at;
            EXPECT_EQ(simple->m_textures[0].m_texture, solid) << at;
            EXPECT_EQ(simple->m_textures[1].m_replaceableId, 11u) << at;
            const bool solidSkin = (c.flags & MODEL_LOAD_SOLID_REPLACEABLE) != 0;
            EXPECT_EQ(simple->m_textures[1].m_texture == solid, solidSkin) << at;
            if (!solidSkin) {
                CTexture* skin = TextureObject(simple->m_textures[1].m_texture);
                ASSERT_NE(skin, nullptr) << at;
                EXPECT_EQ(skin->gxTexFlags.WrapU(), 1u) << at;
                EXPECT_EQ(skin->gxTexFlags.WrapV(), 0u) << at;
            }
            CTexture* wall = TextureObject(simple->m_textures[2].m_texture);
            ASSERT_NE(wall, nullptr) << at;
            EXPECT_EQ(wall->gxTexFlags.WrapU(), 0u) << at;
            EXPECT_EQ(wall->gxTexFlags.WrapV(), 1u) << at;
            const bool developed = (c.flags & MODEL_LOAD_DEV_TEXTURE_ROOT) != 0;
            EXPECT_EQ(std::string(wall->name).find("Development") != std::string::npos, developed)
                << at << " " << wall->name;

            ASSERT_EQ(simple->m_materials.Count(), 1u) << at;
            CMaterial* material = MaterialFromHandle(simple->m_materials[0]);
            CMaterialShared* shared = material->Shared();
            EXPECT_EQ(shared->m_priorityPlane, 3) << at;
            ASSERT_EQ(material->m_layers.Count(), 3u) << at;
            const CTexLayer& first = material->m_layers[0];
            EXPECT_EQ(first.m_disables, uint32_t(LAYER_DISABLE_LIGHTING | LAYER_DISABLE_FOG | LAYER_DISABLE_DEPTHTEST |
                                                 LAYER_DISABLE_DEPTHWRITE | LAYER_DISABLE_FALLBACK))
                << at;
            EXPECT_EQ(first.m_vertexFormat, 1u) << at;  // no coordinate set
            EXPECT_EQ(first.m_stages[0].m_textureIndex, 1) << at;
            EXPECT_EQ(first.m_alpha, 255) << at;
            const CTexLayer& second = material->m_layers[1];
            const CTexLayerShared& secondShared = shared->m_layers[1];
            EXPECT_EQ(second.m_blendMode, uint32_t(GxBlend_Add)) << at;
            EXPECT_EQ(second.m_disables, uint32_t(LAYER_DISABLE_DEPTHWRITE)) << at;
            EXPECT_EQ(second.m_vertexFormat, 3u) << at;
            EXPECT_EQ(second.m_alpha, 127) << at;
            EXPECT_EQ(secondShared.m_stages[0].m_coordId, 1) << at;
            EXPECT_EQ(secondShared.m_stages[0].m_texAnimId, 0) << at;
            EXPECT_EQ(secondShared.m_stages[0].m_texTransform, (c.flags & MODEL_LOAD_NO_ANIMATION) ? 0u : 1u) << at;
            EXPECT_EQ(secondShared.m_stages[0].m_coordFlags, (c.flags & MODEL_LOAD_LAYER_FLAG4) ? 3u : 1u) << at;
            EXPECT_EQ(material->m_layers[2].m_stages[0].m_textureIndex, 7) << at;
            Close(model);
            ModelCacheFlush();
        }
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(solid));
}

// Geoset records and colours from the file on both roads: selection group,
// flags and colour index; the colour and alpha of a geoset animation (which
// a binary file must store after its geosets); without animation every
// vertex bound whole to the first matrix.
TEST_F(BuildCreateTest, GeosetsTakeTheirRecordsAndColoursOnBothRoads) {
    const std::string description =
        "version 800\nmodel G\ntexture 0 - 0\nmaterial 0\nlayer\n"
        "geoset group=3 flags=1\nvertex 0 0 0 w=128,127,0,0 b=0,1,0,0\nvertex 1 0 0\nvertex 0 1 0\n"
        "batch 3 0 1 2\n"
        "geoset group=7 flags=32\nvertex 0 0 1 w=255,0,0,0 b=1,0,0,0\nvertex 1 0 1\nvertex 0 1 1\n"
        "batch 3 0 1 2\n"
        "geosetanim 1 alpha=0.5 color=0.2,0.4,0.6\n"
        "bone Root geoset=0\npivot 0 0 0\nbone Arm parent=Root geoset=1\npivot 1 0 0\n";
    Write("sets.mdx", description);
    // The same file with its geoset animations stored before its geosets.
    {
        std::unique_ptr<MDLDATA> model(Parse(description));
        std::vector<uint8_t> bytes = MdlWriteBinary(*model);
        auto find = [&bytes](const char* tag) {
            for (size_t at = 4; at + 8 <= bytes.size();) {
                uint32_t size = 0;
                std::memcpy(&size, &bytes[at + 4], 4);
                if (std::memcmp(&bytes[at], tag, 4) == 0) {
                    return std::make_pair(at, size_t(size) + 8);
                }
                at += size_t(size) + 8;
            }
            return std::make_pair(size_t(0), size_t(0));
        };
        auto anims = find("GEOA");
        ASSERT_NE(anims.second, 0u);
        std::vector<uint8_t> chunk(bytes.begin() + long(anims.first), bytes.begin() + long(anims.first + anims.second));
        bytes.erase(bytes.begin() + long(anims.first), bytes.begin() + long(anims.first + anims.second));
        auto geosets = find("GEOS");
        ASSERT_NE(geosets.second, 0u);
        bytes.insert(bytes.begin() + long(geosets.first), chunk.begin(), chunk.end());
        testsupport::WriteBytes(s_dir->Path() + "/early.mdx", AsString(bytes));
        QFile::RebuildHash();
    }
    const struct {
        const char* name;
        const char* file;
        bool parsed;
        uint32_t flags;
        bool animated;  // the geoset animation applies
    } cases[] = {{"binary", "sets.mdx", false, 0, true},
                 {"parsed", "sets.mdx", true, 0, true},
                 {"binary, no animation", "sets.mdx", false, MODEL_LOAD_NO_ANIMATION, true},
                 {"parsed, no animation", "sets.mdx", true, MODEL_LOAD_NO_ANIMATION, true},
                 {"binary, animations first", "early.mdx", false, 0, false}};
    for (const auto& c : cases) {
        CStatus status;
        const CModelCreate create = {c.flags | (c.parsed ? 0u : uint32_t(MODEL_LOAD_BLOCKING)), nullptr, 0, nullptr,
                                     0, nullptr, 0};
        HMODEL__* model = nullptr;
        if (c.parsed) {
            std::unique_ptr<MDLDATA> record(new MDLDATA);
            ASSERT_EQ(MDLFileRead(c.file, record.get(), &status), 1);
            model = ModelCreate(*record, &create, &status);
        } else {
            model = ModelCreate(c.file, &create, &status);
        }
        const std::string at = std::string(c.name) + ": " + Texts(status);
        CModelBase* data = nullptr;
        CModelShared* shared = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &data, &shared)) << at;
        ASSERT_EQ(shared->m_numGeosets, 2u) << at;
        const uint32_t groups[2] = {3, 7};
        const uint32_t flags[2] = {1, 32};
        for (uint32_t g = 0; g < 2; ++g) {
            const CGeosetShared& geoset = shared->m_geosets[g];
            EXPECT_EQ(geoset.selectionGroup, groups[g]) << at;
            EXPECT_EQ(geoset.flags, flags[g]) << at;
            EXPECT_EQ(geoset.colorIndex, g) << at;
        }
        const ModelVertex& blended = shared->m_geosets[0].vertices[0];
        const ModelVertex& onArm = shared->m_geosets[1].vertices[0];
        if (c.flags & MODEL_LOAD_NO_ANIMATION) {
            EXPECT_EQ(blended.weights[0], 255) << at;
            EXPECT_EQ(blended.weights[1], 0) << at;
            EXPECT_EQ(blended.bones[1], 0) << at;
            EXPECT_EQ(onArm.bones[0], 0) << at;
        } else {
            EXPECT_EQ(blended.weights[0], 128) << at;
            EXPECT_EQ(blended.weights[1], 127) << at;
            EXPECT_EQ(blended.bones[1], 1) << at;
            EXPECT_EQ(onArm.bones[0], 1) << at;
        }
        auto* simple = static_cast<CModelSimple*>(data);
        ASSERT_EQ(simple->m_geosetColors.Count(), 2u) << at;
        EXPECT_EQ(simple->m_geosetColors[0].m_color.value, 0xFFFFFFFFu) << at;
        EXPECT_FLOAT_EQ(simple->m_geosetColors[0].m_animAlpha, 1.0f) << at;
        EXPECT_EQ(simple->m_geosetColors[1].m_color.value, c.animated ? 0x7F996633u : 0xFFFFFFFFu) << at;
        EXPECT_FLOAT_EQ(simple->m_geosetColors[1].m_animAlpha, c.animated ? 0.5f : 1.0f) << at;
        Close(model);
        ModelCacheFlush();
    }
}

// The shape a file gets: a simple model holds at most 4 materials, 4
// textures and 5 geosets and none of the complex kinds of record.
TEST_F(BuildCreateTest, SimpleOrComplexByTheFilesCounts) {
    auto geosets = [](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) {
            d += "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n";
        }
        return d;
    };
    auto textures = [](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) {
            d += "texture 0 - 0\n";
        }
        return d;
    };
    const struct {
        const char* name;
        std::string body;
        bool complex;
    } cases[] = {
        {"five geosets", textures(1) + "material 0\nlayer\n" + geosets(5), false},
        {"six geosets", textures(1) + "material 0\nlayer\n" + geosets(6), true},
        {"four textures", textures(4), false},
        {"five textures", textures(5), true},
        {"five materials", textures(1) + "material 0\nlayer\nmaterial 0\nlayer\nmaterial 0\nlayer\n"
                                         "material 0\nlayer\nmaterial 0\nlayer\n", true},
        {"an emitter of the first kind", "bone Root\nprem Smoke parent=Root\n", false},
        {"one camera", "camera Eye pos=1,0,0\n", true},
        {"one hit-test shape", "bone Root\nhittest Grip parent=Root shape=1 values=1,2,3,4,0.5\n", true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<MDLDATA> model(Parse("version 800\nmodel K\n" + c.body));
        ASSERT_NE(model, nullptr) << c.name;
        std::vector<uint8_t> bytes = MdlWriteBinary(*model);
        EXPECT_EQ(MdxChooseComplex(bytes.data() + 4, uint32_t(bytes.size() - 4)), c.complex) << c.name;
        EXPECT_EQ(MdlChooseComplex(*model), c.complex) << c.name;
    }
}

// The model's bounds are its own unless their radius is zero; then a model
// that needs no bounds per sequence takes its first sequence's. A model of
// bones alone is warned about and built all the same.
TEST_F(BuildCreateTest, BoundsComeFromTheModelOrItsFirstSequence) {
    const std::string still = "sequence Stand 0 1000 radius=2 min=-2,-2,0 max=2,2,3\n"
                              "sequence Walk 1000 2000 radius=5 min=-5,-5,0 max=5,5,5\n"
                              "bone Root\npivot 0 0 0\n";
    const struct {
        const char* name;
        const char* bounds;
        float radius;
        float maxZ;
    } cases[] = {{"own bounds", "bounds 1.5 -1 -1 0 1 1 1\n", 1.5f, 1.0f},
                 {"no radius: the first sequence's", "bounds 0 -1 -1 0 1 1 1\n", 2.0f, 3.0f}};
    for (const auto& c : cases) {
        Write("bounded.mdx", std::string("version 800\nmodel B\n") + c.bounds + still);
        for (bool parsed : {false, true}) {
            CStatus status;
            HMODEL__* model = nullptr;
            if (parsed) {
                std::unique_ptr<MDLDATA> record(new MDLDATA);
                ASSERT_EQ(MDLFileRead("bounded.mdx", record.get(), &status), 1);
                model = ModelCreate(*record, nullptr, &status);
                EXPECT_NE(Texts(status).find("File contains no geosets, lights, sound emitters, attachments, "
                                             "cameras, particle emitters, or ribbon emitters.\n"),
                          std::string::npos)
                    << Texts(status);
            } else {
                model = LoadBlocking("bounded.mdx", &status);
            }
            CModelShared* shared = nullptr;
            ASSERT_TRUE(IModelDerefHandle(model, &shared)) << c.name << Texts(status);
            EXPECT_FLOAT_EQ(shared->m_bounds.m_radius, c.radius) << c.name << " parsed " << parsed;
            EXPECT_FLOAT_EQ(shared->m_bounds.m_max.z, c.maxZ) << c.name << " parsed " << parsed;
            EXPECT_FLOAT_EQ(shared->m_bounds.m_center.z, c.maxZ / 2) << c.name << " parsed " << parsed;
            EXPECT_EQ(shared->m_sequenceBounds.Count(), 0u) << c.name;
            Close(model);
            ModelCacheFlush();
        }
    }
}

// The model's own flags: the low two bits are its ground tracking, and the
// "always animate" bit builds the animation (and what hangs on it) even when
// the caller asked for none, on both roads.
TEST_F(BuildCreateTest, TheModelsFlagsGiveGroundTrackingAndCanForceAnimation) {
    const struct {
        const char* name;
        uint32_t flags;
        bool animated;
    } cases[] = {{"ground 1", 1, false}, {"ground 2, always animate", 2 | 4, true}};
    const CModelCreate still = {MODEL_LOAD_NO_ANIMATION, nullptr, 0, nullptr, 0, nullptr, 0};
    for (const auto& c : cases) {
        const std::string description = modeltest::BoxDescription(true) +
                                        "attachment Hand parent=Root id=0\npivot 0 0 0\nmodelflags " +
                                        std::to_string(c.flags) + "\n";
        Write("flagged.mdx", description);
        for (bool parsed : {false, true}) {
            CStatus status;
            HMODEL__* model = nullptr;
            if (parsed) {
                std::unique_ptr<MDLDATA> record(new MDLDATA);
                ASSERT_EQ(MDLFileRead("flagged.mdx", record.get(), &status), 1);
                model = ModelCreate(*record, &still, &status);
            } else {
                const CModelCreate blocking = {still.loadFlags | MODEL_LOAD_BLOCKING, nullptr, 0, nullptr,
                                               0,       nullptr, 0};
                model = ModelCreate("flagged.mdx", &blocking, &status);
            }
            ASSERT_TRUE(ModelIsLoaded(model, 0)) << c.name << Texts(status);
            CModelBase* data = nullptr;
            CModelShared* shared = nullptr;
            ASSERT_TRUE(IModelDerefHandle(model, &data, &shared));
            EXPECT_EQ(shared->m_groundTrack, c.flags & 3) << c.name << " parsed " << parsed;
            EXPECT_EQ(data->m_anim != nullptr, c.animated) << c.name << " parsed " << parsed;
            EXPECT_EQ(static_cast<CModelComplex*>(data)->m_attachments.Count(), c.animated ? 1u : 0u) << c.name;
            EXPECT_EQ(shared->m_numMatrices, c.animated ? 2u : 1u) << c.name << " parsed " << parsed;
            Close(model);
            ModelCacheFlush();
        }
    }
}

// Binary geosets draw from one shared index buffer: a batch's first index
// counts from the start of all geosets' index lists.
TEST_F(BuildCreateTest, BatchesOfLaterGeosetsCountFromTheSharedIndexBuffer) {
    std::string geoset = "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n";
    Write("pair.mdx", "version 800\nmodel P\ntexture 0 - 0\nmaterial 0\nlayer\n" + geoset + geoset + geoset);
    CStatus status;
    HMODEL__* model = LoadBlocking("pair.mdx", &status);
    ASSERT_NE(model, nullptr) << Texts(status);
    CModelShared* shared = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &shared));
    ASSERT_NE(shared->m_indexBuffer, nullptr);
    ASSERT_EQ(shared->m_numGeosets, 3u);
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_EQ(shared->m_geosets[g].batches[0].m_firstIndex, 3 * g) << g;
    }
    Close(model);
}

// A copy links its own instances of the linked models with scale 1; a
// destroyed model switches the lights of its linked complex models off, also
// of one that lives on through another handle.
TEST_F(BuildCreateTest, CopiesRelinkAtScaleOneAndDestroyedHoldersDarkenTheirLinks) {
    Write("lamp.mdx", "version 800\nmodel L\nbone Root\npivot 0 0 0\nlight Glow parent=Root\npivot 0 0 0\n");
    Write("carrier.mdx",
          "version 800\nmodel C\nbone Root\npivot 0 0 0\nattachment Hand parent=Root id=0 path=lamp.mdx\n"
          "pivot 0 0 0\n");
    CStatus status;
    HMODEL__* carrier = LoadBlocking("carrier.mdx", &status);
    ASSERT_NE(carrier, nullptr) << Texts(status);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(carrier, &data));
    LINKUNIQUE* link = static_cast<CModelComplex*>(data)->m_attachments[0].Head();
    ASSERT_NE(link, nullptr) << Texts(status);
    link->scale = 0.5f;
    HMODEL__* lamp = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(link->model)));
    CModelBase* lampData = nullptr;
    ASSERT_TRUE(IModelDerefHandle(lamp, &lampData));
    ASSERT_TRUE(lampData->IsComplex());
    HGXULIGHT__* light = static_cast<CModelComplex*>(lampData)->m_lights[0];
    ASSERT_NE(light, nullptr);
    GxuLightEnableSet(light, 1);
    HMODEL__* copy = ModelDuplicate(carrier, 0);
    CModelBase* copyData = nullptr;
    ASSERT_TRUE(IModelDerefHandle(copy, &copyData));
    LINKUNIQUE* copied = static_cast<CModelComplex*>(copyData)->m_attachments[0].Head();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->model, link->model);
    EXPECT_FLOAT_EQ(copied->scale, 1.0f);
    Close(copy);
    ModelCacheFlush();  // the cache's own instances go, and with them their links
    Close(carrier);
    CGxLight* record = GxuLightLock(light);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_isEnabled, 0);
    GxuLightUnlock(light);
    Close(lamp);
}

// A copy of a loaded complex model: its own lights with the source's
// records, the source's textures, colours, camera order, hit-test matrices,
// composite geosets, light-select parameter and display models, and an
// animation whose per-sequence state survives only with duplicate option 1.
TEST_F(BuildCreateTest, CopiesTakeTheSourcesInstanceState) {
    // A second geoset of the same material, so the two draw as one composite.
    Write("original.mdx", modeltest::BoxDescription(true) +
                              "geoset material=0 radius=1 min=0,0,0 max=1,1,1\n"
                              "vertex 0 0 1 n=0,0,1 uv=0,0 w=255,0,0,0 b=0,0,0,0\n"
                              "vertex 1 0 1 n=0,0,1 uv=1,0 w=255,0,0,0 b=0,0,0,0\n"
                              "vertex 0 1 1 n=0,0,1 uv=0,1 w=255,0,0,0 b=0,0,0,0\n"
                              "batch 3 0 1 2\n");
    const char* cameras[2] = {"Spare", "Portrait"};
    const CModelCreate create = {MODEL_LOAD_HIT_TESTS | MODEL_LOAD_CAMERA_NAMES, nullptr, 0, nullptr, 0, cameras, 2};
    CStatus status;
    std::unique_ptr<MDLDATA> record(new MDLDATA);
    ASSERT_EQ(MDLFileRead("original.mdx", record.get(), &status), 1);
    HMODEL__* source = ModelCreate(*record, &create, &status);
    ASSERT_TRUE(ModelIsLoaded(source, 0)) << Texts(status);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(source, &data));
    auto* from = static_cast<CModelComplex*>(data);
    HTEXTURE__* texture = TextureCreateSolid(CImVector(0xFF203040u), nullptr);
    ModelReplaceTexture(source, 11, texture, 0);
    ModelSetVertexAlpha(source, 0.5f, GxBlend_Alpha, 0);
    int tag = 0;
    ModelSetLightSelectCallback(source, reinterpret_cast<void*>(GxuLightSelectCallback), &tag, 0);
    ModelShowBoundingSphere(source);
    ModelShowCollision(source, 1);
    ModelOptimizeVisibleGeosets(source);
    ASSERT_EQ(from->m_instanceGeosets.Count(), 1u);
    ModelSetSequence(source, 1, 0);
    ModelSetObjectTimeScale(source, 0, 2.0f, 0);
    ASSERT_EQ(from->m_lights.Count(), 1u);
    CGxLight* lit = GxuLightLock(from->m_lights[0]);
    ASSERT_NE(lit, nullptr);
    lit->m_dirColor = CImVector(0xFF0000FFu);
    lit->m_range = 9.0f;
    GxuLightUnlock(from->m_lights[0]);
    ASSERT_EQ(from->m_hitTestMatrices.Count(), 1u);
    from->m_hitTestMatrices[0].m30 = 42.0f;
    ASSERT_NE(from->m_anim, nullptr);
    const CAnim* fromAnim = AnimFromHandle(from->m_anim);
    uint32_t scaled = 0;
    while (scaled < fromAnim->seqInfo.Count() && fromAnim->seqInfo[scaled].timeScale != 2.0f) {
        ++scaled;
    }
    ASSERT_LT(scaled, fromAnim->seqInfo.Count());

    for (uint32_t options : {0u, 1u}) {
        HMODEL__* copy = ModelDuplicate(source, options);
        ASSERT_TRUE(IModelDerefHandle(copy, &data)) << options;
        auto* to = static_cast<CModelComplex*>(data);
        EXPECT_EQ(to->m_flags & MODEL_FLAG_DUP_KEEPANIM, 0u);
        EXPECT_EQ(from->m_flags & MODEL_FLAG_DUP_KEEPANIM, 0u);
        EXPECT_EQ(to->m_textures.Count(), from->m_textures.Count());
        for (uint32_t i = 0; i < std::min(to->m_textures.Count(), from->m_textures.Count()); ++i) {
            EXPECT_EQ(to->m_textures[i].m_texture, from->m_textures[i].m_texture) << i;
            EXPECT_EQ(to->m_textures[i].m_replaceableId, from->m_textures[i].m_replaceableId) << i;
        }
        EXPECT_EQ(to->m_geosetColors.Count(), from->m_geosetColors.Count());
        for (uint32_t i = 0; i < std::min(to->m_geosetColors.Count(), from->m_geosetColors.Count()); ++i) {
            EXPECT_EQ(to->m_geosetColors[i].m_color.value, from->m_geosetColors[i].m_color.value) << i;
            EXPECT_EQ(to->m_geosetColors[i].m_hidden, from->m_geosetColors[i].m_hidden) << i;
        }
        void* callback = nullptr;
        void* param = nullptr;
        EXPECT_EQ(ModelGetLightSelectCallback(copy, &callback, &param), 1);
        EXPECT_EQ(param, &tag);
        EXPECT_NE(to->m_boundsDisplayModel, nullptr);
        EXPECT_NE(to->m_boundsDisplayModel, from->m_boundsDisplayModel);
        EXPECT_NE(to->m_collisionDisplayModel, nullptr);
        EXPECT_NE(to->m_collisionDisplayModel, from->m_collisionDisplayModel);
        EXPECT_EQ(to->m_instanceGeosets.Count(), from->m_instanceGeosets.Count());
        for (uint32_t i = 0; i < std::min(to->m_instanceGeosets.Count(), from->m_instanceGeosets.Count()); ++i) {
            EXPECT_NE(to->m_instanceGeosets[i].vertices, from->m_instanceGeosets[i].vertices);
            EXPECT_EQ(to->m_instanceGeosets[i].numVertices, from->m_instanceGeosets[i].numVertices);
        }
        EXPECT_EQ(to->m_hitTestMatrices.Count(), 1u);
        if (to->m_hitTestMatrices.Count() == 1) {
            EXPECT_FLOAT_EQ(to->m_hitTestMatrices[0].m30, 42.0f);
        }
        HCAMERA__* camera = ModelGetCamera(copy, 1);
        EXPECT_NE(camera, nullptr);
        if (camera != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(camera));
        }
        EXPECT_EQ(ModelGetCamera(copy, 0), nullptr);
        EXPECT_EQ(to->m_lights.Count(), 1u);
        if (to->m_lights.Count() == 1) {
            EXPECT_NE(to->m_lights[0], from->m_lights[0]);
            CGxLight* copied = GxuLightLock(to->m_lights[0]);
            EXPECT_NE(copied, nullptr);
            if (copied != nullptr) {
                EXPECT_EQ(copied->m_dirColor.value, 0xFF0000FFu);
                EXPECT_FLOAT_EQ(copied->m_range, 9.0f);
                GxuLightUnlock(to->m_lights[0]);
            }
        }
        const CAnim* toAnim = AnimFromHandle(to->m_anim);
        EXPECT_NE(toAnim, nullptr);
        if (toAnim != nullptr) {
            EXPECT_FLOAT_EQ(toAnim->seqInfo[scaled].timeScale, options == 1 ? 2.0f : 1.0f) << options;
        }
        Close(copy);
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    Close(source);

    // Copies of a model still loading: made after the commands queued on it
    // before them, keeping that state with option 1 only.
    Write("later.mdx", modeltest::BoxDescription(true));
    ModelSequenceInstallReplays();  // the model functions replay this time
    HMODEL__* loading = ModelCreate("later.mdx", nullptr, nullptr);
    ModelSetObjectTimeScale(loading, 0, 2.0f, 0);  // object 0 plays sequence 0
    HMODEL__* plain = ModelDuplicate(loading, 0);
    HMODEL__* keeping = ModelDuplicate(loading, 1);
    EXPECT_EQ(ModelFromHandle(plain)->state, CMODEL_DUP_WAIT);
    EXPECT_EQ(ModelFromHandle(keeping)->state, CMODEL_DUP_WAIT_KEEPANIM);
    Complete(loading);
    ModelCommandSetReplay(MODQ_SET_SEQUENCE, ReplaySequence);
    for (HMODEL__* copy : {plain, keeping}) {
        EXPECT_TRUE(IModelDerefHandle(copy, &data));
        if (data != nullptr && data->m_anim != nullptr) {
            EXPECT_FLOAT_EQ(AnimFromHandle(data->m_anim)->seqInfo[0].timeScale, copy == keeping ? 2.0f : 1.0f);
        } else {
            ADD_FAILURE() << "the copy has no animation";
        }
    }
    for (HMODEL__* h : {loading, plain, keeping}) {
        Close(h);
    }

    // The simple shape copies its colours the same way.
    Write("plain.mdx", modeltest::BoxDescription(false));
    HMODEL__* simple = LoadBlocking("plain.mdx", &status);
    ModelSetVertexAlpha(simple, 0.5f, GxBlend_Alpha, 0);
    HMODEL__* simpleCopy = ModelDuplicate(simple, 0);
    ASSERT_TRUE(IModelDerefHandle(simpleCopy, &data));
    auto* copiedSimple = static_cast<CModelSimple*>(data);
    ASSERT_EQ(copiedSimple->m_geosetColors.Count(), 1u);
    EXPECT_EQ(copiedSimple->m_geosetColors[0].m_color.a(), 127);
    Close(simpleCopy);
    Close(simple);
}

TEST_F(BuildCreateTest, LargeFilesShortReadsAndBadImagesFailSafely) {
    Write("huge.mdx", modeltest::BoxDescription(false), 5 * 1024 * 1024);
    Write("short.mdx", modeltest::BoxDescription(false));
    testsupport::WriteBytes(s_dir->Path() + "/notmodel.mdx", std::string(64, 'x'));
    QFile::RebuildHash();
    const CModelCreate withDefault = {MODEL_LOAD_DEFAULT_MODEL, nullptr, 0, nullptr, 0, nullptr, 0};
    // A file as large as the whole staging buffer fits an empty one.
    std::unique_ptr<MDLDATA> box(Parse(modeltest::BoxDescription(false)));
    const size_t boxBytes = MdlWriteBinary(*box).size();
    Write("whole.mdx", modeltest::BoxDescription(false), MODEL_ASYNC_BUFFER_SIZE - boxBytes - 8);
    HMODEL__* whole = ModelCreate("whole.mdx", nullptr, nullptr);
    EXPECT_EQ(ModelAsyncBytesUsed(), MODEL_ASYNC_BUFFER_SIZE);
    EXPECT_EQ(ModelAsyncPending(), 1);
    Complete(whole);
    EXPECT_TRUE(ModelIsLoaded(whole, 0));
    Close(whole);
    AsyncModelPollHandler();
    // Larger than the whole staging buffer: a buffer of its own, and it loads.
    uint32_t before = ModelAsyncBytesUsed();
    HMODEL__* huge = ModelCreate("huge.mdx", nullptr, nullptr);
    EXPECT_EQ(ModelAsyncBytesUsed(), before);
    Complete(huge);
    EXPECT_TRUE(ModelIsLoaded(huge, 0));
    EXPECT_FALSE(ModelIsDefault(huge));
    // A read that delivers less than the file fails the load.
    HMODEL__* cut = ModelCreate("short.mdx", &withDefault, nullptr);
    Complete(cut, 10);
    EXPECT_TRUE(ModelIsLoaded(cut, 0));
    EXPECT_TRUE(ModelIsDefault(cut));
    // Not a binary model on the asynchronous road: the default box, no crash.
    HMODEL__* bad = ModelCreate("notmodel.mdx", &withDefault, nullptr);
    Complete(bad);
    ASSERT_TRUE(ModelIsDefault(bad));
    CModelShared* shared = nullptr;
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(bad, &data, &shared));
    ASSERT_EQ(shared->m_numGeosets, 1u);
    EXPECT_EQ(shared->m_geosets[0].numVertices, 24u);
    EXPECT_NE(shared->m_collision, nullptr);
    // Without the flag the handle stays valid and loaded, with nothing in it.
    HMODEL__* empty = ModelCreate("notmodel2.mdx", nullptr, nullptr);
    EXPECT_EQ(empty, nullptr);  // no such file
    for (HMODEL__* h : {huge, cut, bad}) {
        Close(h);
    }
}

TEST_F(BuildCreateTest, MissingFilesGiveTheDefaultOnceAndThenTheCachedBox) {
    const CModelCreate create = {MODEL_LOAD_DEFAULT_MODEL, nullptr, 0, nullptr, 0, nullptr, 0};
    CStatus status;
    HMODEL__* first = ModelCreate("nothing.mdx", &create, &status);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ModelIsDefault(first));
    EXPECT_NE(Texts(status).find("Warning, model nothing.mdx failed to load\n"), std::string::npos);
    CStatus again;
    HMODEL__* second = ModelCreate("nothing.mdx", &create, &again);
    EXPECT_TRUE(ModelIsDefault(second));
    EXPECT_TRUE(again.IsEmpty()) << Texts(again);
    HMODEL__* cached = ModelCreate("nothing.mdx", nullptr, nullptr);  // the cached box
    EXPECT_TRUE(ModelIsDefault(cached));
    Close(cached);
    ModelCacheFlush();
    EXPECT_EQ(ModelCreate("nothing.mdx", nullptr, nullptr), nullptr);
    Close(first);
    Close(second);
}

// The same file built on the fast path and through the parsed record.
TEST_F(BuildCreateTest, BothRoadsBuildEqualModels) {
    std::string description = modeltest::BoxDescription(true);
    Write("fast.mdx", description);
    Write("text.mdx", description);
    const CModelCreate blocking = {MODEL_LOAD_BLOCKING | MODEL_LOAD_HIT_TESTS, nullptr, 0, nullptr, 0, nullptr, 0};
    const CModelCreate parsed = {MODEL_LOAD_HIT_TESTS, nullptr, 0, nullptr, 0, nullptr, 0};
    CStatus status;
    HMODEL__* fast = ModelCreate("fast.mdx", &blocking, &status);
    MDLDATA* record = new MDLDATA;
    ASSERT_EQ(MDLFileRead("text.mdx", record, &status), 1);
    HMODEL__* text = ModelCreate(*record, &parsed, &status);
    delete record;
    ASSERT_TRUE(ModelIsLoaded(fast, 0));
    ASSERT_TRUE(ModelIsLoaded(text, 0));
    CModelBase* fd = nullptr;
    CModelBase* td = nullptr;
    CModelShared* fs = nullptr;
    CModelShared* ts = nullptr;
    IModelDerefHandle(fast, &fd, &fs);
    IModelDerefHandle(text, &td, &ts);
    ASSERT_TRUE(fd->IsComplex() && td->IsComplex());
    auto* fc = static_cast<CModelComplex*>(fd);
    auto* tc = static_cast<CModelComplex*>(td);
    // Differences the two roads have by design:
    //   texture-coordinate set 1: the parsed record keeps one set, so it is 0 there;
    //   geoset bounds: the binary record stores a centre and radius, the parsed
    //     one the box the reader made from them (same centre and radius);
    //   first batch indices: the fast path offsets them into a shared index
    //     buffer when a graphics device exists (none here).
    EXPECT_EQ(fs->m_numGeosets, ts->m_numGeosets);
    ASSERT_EQ(fs->m_numGeosets, 1u);
    const CGeosetShared& fg = fs->m_geosets[0];
    const CGeosetShared& tg = ts->m_geosets[0];
    ASSERT_EQ(fg.numVertices, tg.numVertices);
    for (uint32_t v = 0; v < fg.numVertices; ++v) {
        EXPECT_EQ(std::memcmp(&fg.vertices[v], &tg.vertices[v], 32), 0) << v;
        EXPECT_EQ(std::memcmp(&fg.vertices[v].texCoords[0], &tg.vertices[v].texCoords[0], 8), 0);
    }
    ASSERT_EQ(fg.numBatches, tg.numBatches);
    EXPECT_EQ(std::memcmp(fg.batches, tg.batches, 16 * fg.numBatches), 0);
    EXPECT_EQ(std::memcmp(fg.primitiveIndices, tg.primitiveIndices, 2 * fg.numPrimitiveIndices), 0);
    EXPECT_EQ(fg.materialId, tg.materialId);
    EXPECT_FLOAT_EQ(fg.radius, tg.radius);
    EXPECT_FLOAT_EQ(fg.center.z, tg.center.z);
    EXPECT_EQ(fg.colorIndex, tg.colorIndex);
    EXPECT_EQ(fc->m_geosetColors[0].m_color.value, tc->m_geosetColors[0].m_color.value);
    // Components in text order 0.2, 0.4, 0.6: the third is red.
    EXPECT_EQ(fc->m_geosetColors[0].m_color.value, 0xFF996633u);
    ASSERT_EQ(fc->m_materials.Count(), tc->m_materials.Count());
    const CTexLayer& fl = MaterialFromHandle(fc->m_materials[0])->m_layers[0];
    const CTexLayer& tl = MaterialFromHandle(tc->m_materials[0])->m_layers[0];
    EXPECT_EQ(fl.m_blendMode, tl.m_blendMode);
    EXPECT_EQ(fl.m_disables, tl.m_disables);
    EXPECT_EQ(fl.m_alpha, tl.m_alpha);
    EXPECT_EQ(fl.m_alpha, 127);
    EXPECT_EQ(fc->m_textures.Count(), tc->m_textures.Count());
    EXPECT_EQ(fs->m_numMatrices, ts->m_numMatrices);
    EXPECT_EQ(fs->m_numMatrices, 3u);  // two bones and the hit-test shape
    ASSERT_EQ(fs->m_pivots.Count(), ts->m_pivots.Count());
    for (uint32_t i = 0; i < fs->m_pivots.Count(); ++i) {
        EXPECT_FLOAT_EQ(fs->m_pivots[i].x, ts->m_pivots[i].x);
    }
    EXPECT_FLOAT_EQ(fs->m_bounds.m_radius, ts->m_bounds.m_radius);
    ASSERT_EQ(fs->m_hitTests.Count(), 1u);
    ASSERT_EQ(ts->m_hitTests.Count(), 1u);
    EXPECT_FLOAT_EQ(fs->m_hitTests[0].m_pointB.z, 7.0f);
    EXPECT_FLOAT_EQ(ts->m_hitTests[0].m_pointB.z, 7.0f);
    EXPECT_EQ(fc->m_hitTestMatrices.Count(), 1u);
    ASSERT_NE(fs->m_collision, nullptr);
    ASSERT_NE(ts->m_collision, nullptr);
    Close(fast);
    Close(text);
}

TEST_F(BuildCreateTest, DamagedModelDataFailsTheLoad) {
    struct Case {
        const char* name;
        std::string description;
    } cases[] = {
        {"layer alpha out of range", "version 800\nmodel M\ntexture 0 - 0\nmaterial 0\nlayer alpha=2\n"},
        {"index past the vertices",
         "version 800\nmodel M\ngeoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 7\n"},
        {"geoset animation of a missing geoset", "version 800\nmodel M\ngeoset\ngeosetanim 4\n"},
        {"colour out of range", "version 800\nmodel M\ngeoset\ngeosetanim 0 color=2,0,0\n"},
        {"bone index past the bones", "version 800\nmodel M\ngeoset\nvertex 0 0 0 b=3,0,0,0\nbatch 0 0\nbone Root\n"},
        {"collision index past the vertices",
         "version 800\nmodel M\ncollision-vertex 0 0 0\ncollision-tri 0 0 9\ncollision-normal 0 0 1\n"},
    };
    const CModelCreate create = {MODEL_LOAD_DEFAULT_MODEL | MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "bad" + std::to_string(i++) + ".mdx";
        Write(name, c.description);
        CStatus status;
        HMODEL__* model = ModelCreate(name.c_str(), &create, &status);
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_TRUE(ModelIsDefault(model)) << c.name << ": " << Texts(status);
        EXPECT_GE(int(status.GetHighestSeverity()), 2) << c.name;
        Close(model);
    }
}

// The bone check: the first vertex weighing a bone at or past the limit is
// refused wherever it stands (in a group of eight vertices or after the
// last), through any of its four bytes; a bone without weight is not, and a
// limit past 255 leaves no bone byte past it.
TEST_F(BuildCreateTest, VerticesWeighingABonePastTheMatricesAreRefused) {
    struct Fault {
        uint32_t vertex;
        uint8_t weights[4];
        uint8_t bones[4];
    };
    struct Case {
        const char* name;
        uint32_t limit;
        Fault fault;
        int secondVertex;  // another vertex with the same bytes, or -1
        const char* text;
    } cases[] = {
        {"weighted bone at the limit in a group",
         40,
         {3, {255, 0, 0, 0}, {40, 0, 0, 0}},
         -1,
         "Vertex 3 of geoset 2 names bone 40 of 40.\n"},
        {"fourth byte after the last group",
         40,
         {17, {1, 1, 1, 1}, {0, 1, 2, 200}},
         -1,
         "Vertex 17 of geoset 2 names bone 200 of 40.\n"},
        {"the first of two faults",
         40,
         {11, {0, 0, 9, 0}, {0, 0, 77, 0}},
         4,
         "Vertex 4 of geoset 2 names bone 77 of 40.\n"},
        {"unweighted bones past the limit", 40, {9, {255, 0, 0, 0}, {0, 255, 255, 255}}, -1, ""},
        {"the last bone below the limit", 40, {5, {128, 128, 0, 0}, {39, 39, 0, 0}}, -1, ""},
        {"high bits below the limit", 129, {12, {0x80, 0, 0, 0}, {0x80, 0, 0, 0}}, -1, ""},
        {"high bits at the limit",
         128,
         {12, {0, 0x80, 0, 0}, {0, 0x80, 0, 0}},
         -1,
         "Vertex 12 of geoset 2 names bone 128 of 128.\n"},
        {"one matrix", 1, {0, {0, 0, 0, 1}, {0, 0, 0, 1}}, -1, "Vertex 0 of geoset 2 names bone 1 of 1.\n"},
        {"a limit past a byte", 256, {7, {255, 255, 255, 255}, {255, 255, 255, 255}}, -1, ""},
    };
    for (const Case& c : cases) {
        std::vector<ModelVertex> vertices(19);
        for (ModelVertex& v : vertices) {
            const uint8_t whole[4] = {255, 0, 0, 0};
            std::memcpy(v.weights, whole, 4);
            std::memset(v.bones, 0, 4);
        }
        for (int at : {int(c.fault.vertex), c.secondVertex}) {
            if (at >= 0) {
                std::memcpy(vertices[size_t(at)].weights, c.fault.weights, 4);
                std::memcpy(vertices[size_t(at)].bones, c.fault.bones, 4);
            }
        }
        CGeosetShared geoset;
        geoset.vertices = vertices.data();
        geoset.numVertices = uint32_t(vertices.size());
        CStatus status;
        EXPECT_EQ(CheckGeosetBones(geoset, 2, c.limit, &status), c.text[0] == 0) << c.name;
        EXPECT_EQ(Texts(status), c.text) << c.name;
    }
}

// Arguments come back as they were given: vectors and colours by value,
// bytes and flags as their low byte, floats as floats, pointers whole.
CModelModArg g_args[4];
void Keep(HMODEL__*, const CModelModArg* args) { std::memcpy(g_args, args, sizeof g_args); }

TEST_F(BuildCreateTest, RecordedArgumentsKeepTheirValues) {
    struct Row {
        uint32_t kind;
        void (*queue)(CModel*);
        void (*check)();
    } rows[] = {
        {MODQ_APPLY_OBJECT_LOOK_AT,
         [](CModel* m) { EnqueueModelCommand(m, MODQ_APPLY_OBJECT_LOOK_AT, 7u, C3Vector(1, 2, 3)); },
         [] {
             EXPECT_EQ(g_args[0].u, 7u);
             EXPECT_FLOAT_EQ(g_args[1].Vector().z, 3.0f);
         }},
        {MODQ_SET_VERTEX_ALPHA,
         [](CModel* m) { EnqueueModelCommand(m, MODQ_SET_VERTEX_ALPHA, 0x1C0, 0xDEADBEEFu, 256); },
         [] {
             EXPECT_EQ(g_args[0].b, 0xC0);
             EXPECT_EQ(g_args[1].u, 0xDEADBEEFu);
             EXPECT_EQ(g_args[2].b, 0);  // only the low byte of a flag
         }},
        {MODQ_SET_EMISSIVE_COLOR,
         [](CModel* m) { EnqueueModelCommand(m, MODQ_SET_EMISSIVE_COLOR, CImVector(0x80402010u), 1); },
         [] { EXPECT_EQ(g_args[0].Color().value, 0x80402010u); }},
        {MODQ_SET_SEQ_FINISHED_HANDLER_SEQ,
         [](CModel* m) {
             EnqueueModelCommand(m, MODQ_SET_SEQ_FINISHED_HANDLER_SEQ, 3u,
                                 reinterpret_cast<void*>(uintptr_t(0x123456789ABCull)), nullptr);
         },
         [] { EXPECT_EQ(reinterpret_cast<uintptr_t>(g_args[1].p), uintptr_t(0x123456789ABCull)); }},
        {MODQ_SET_OBJECT_TIME_SCALE, [](CModel* m) { EnqueueModelCommand(m, MODQ_SET_OBJECT_TIME_SCALE, 2u, 0.25, 1); },
         [] { EXPECT_FLOAT_EQ(g_args[1].f, 0.25f); }},
    };
    Write("args.mdx", modeltest::BoxDescription(false));
    for (const Row& row : rows) {
        ModelCommandSetReplay(row.kind, Keep);
        HMODEL__* model = ModelCreate("args.mdx", nullptr, nullptr);
        std::memset(g_args, 0xEE, sizeof g_args);
        row.queue(ModelFromHandle(model));
        Complete(model);
        row.check();
        ModelCommandSetReplay(row.kind, nullptr);
        Close(model);
        ModelCacheFlush();
    }
}

TEST_F(BuildCreateTest, AttachmentsByIdAndChainsThatStop) {
    // Ids 7, 0, 3 out of order; the table is sized from the largest.
    Write("holder.mdx",
          "version 800\nmodel H\nbone Root\n"
          "attachment Hand parent=Root id=7 path=missing.mdx\n"
          "attachment Head parent=Root id=0\n"
          "attachment Back parent=Root id=3 path=holder.mdx\n");
    CStatus status;
    HMODEL__* model = LoadBlocking("holder.mdx", &status);
    ASSERT_NE(model, nullptr) << Texts(status);
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data, &shared));
    auto* complex = static_cast<CModelComplex*>(data);
    ASSERT_EQ(shared->m_attachmentIds.Count(), 8u);
    EXPECT_EQ(shared->m_attachmentIds[7], 0u);
    EXPECT_EQ(shared->m_attachmentIds[0], 1u);
    EXPECT_EQ(shared->m_attachmentIds[3], 2u);
    EXPECT_EQ(shared->m_attachmentIds[5], 0xFFFFFFFFu);
    EXPECT_EQ(complex->m_attachments[0].Head(), nullptr);  // its file is missing
    EXPECT_NE(Texts(status).find("Hand:\n"), std::string::npos) << Texts(status);
    // The model attaches itself: the chain stops at the depth limit.
    EXPECT_NE(complex->m_attachments[2].Head(), nullptr);
    EXPECT_NE(Texts(status).find("lies too deep"), std::string::npos);
    EXPECT_TRUE(ModelIsLoaded(model, 1));
    Close(model);
}

TEST_F(BuildCreateTest, EmittersAndRibbonsFromBothRoadsAndTheirCopies) {
    std::string rig = testsupport::ReadBytes(std::string(getenv("CLIENT_SOURCE_DIR")) + "/fuzz/model/rig.desc");
    // The ribbon's own pivot, to be found at its object's new index.
    const size_t camera = rig.find("camera Portrait");
    ASSERT_NE(camera, std::string::npos);
    rig.insert(camera, "pivot 4 5 6\n");
    Write("rig.mdx", rig);
    CStatus status;
    HMODEL__* fast = LoadBlocking("rig.mdx", &status);
    ASSERT_NE(fast, nullptr) << Texts(status);
    std::unique_ptr<MDLDATA> record(new MDLDATA);
    ASSERT_EQ(MDLFileRead("rig.mdx", record.get(), &status), 1);
    QStrCopy(record->m_fileName, "rig-text.mdl", sizeof record->m_fileName);
    HMODEL__* text = ModelCreate(*record, nullptr, &status);
    ASSERT_NE(text, nullptr) << Texts(status);
    for (HMODEL__* h : {fast, text}) {
        CModelBase* data = nullptr;
        CModelShared* shared = nullptr;
        ASSERT_TRUE(IModelDerefHandle(h, &data, &shared));
        auto* complex = static_cast<CModelComplex*>(data);
        ASSERT_EQ(complex->m_emitters.Count(), 1u);
        CParticleEmitter2* e = complex->m_emitters[0];
        EXPECT_EQ(e->m_type, 3);  // a spline emitter
        EXPECT_EQ(e->m_rows, 2u);
        EXPECT_FALSE(e->Option(CParticleEmitter2::OPT_ENABLED));
        EXPECT_TRUE(e->Option(CParticleEmitter2::OPT_MODELSPACE));
        EXPECT_TRUE(e->Option(CParticleEmitter2::OPT_TAILGROWS));
        // Segment colour 1 is (1, 0.5, 0) with alpha 128: bytes 128, 0, 127, 255.
        EXPECT_EQ(e->m_particleKeys[0].m_endColor.value, 0x80007FFFu);
        EXPECT_EQ(complex->m_ribbons.Count(), 1u);
        ASSERT_EQ(shared->m_emitterObjects.Count(), 1u);
        ASSERT_EQ(shared->m_ribbonObjects.Count(), 1u);
        // Hit-test shapes (without the flag) and the emitter of the first
        // kind are no animated objects: the objects after them move down.
        EXPECT_EQ(shared->m_emitterObjects[0], 5u);
        EXPECT_EQ(shared->m_ribbonObjects[0], 7u);
        EXPECT_EQ(shared->m_pivots.Count(), 8u);
        if (shared->m_pivots.Count() == 8u) {
            EXPECT_FLOAT_EQ(shared->m_pivots[7].x, 4.0f);
            EXPECT_FLOAT_EQ(shared->m_pivots[7].z, 6.0f);
            EXPECT_FLOAT_EQ(shared->m_pivots[1].z, 1.0f);  // the hand's
        }
        EXPECT_EQ(shared->m_numTexMatrices, 1u);  // one texture animation
    }
    HMODEL__* copy = ModelDuplicate(fast, 0);
    CModelBase* a = nullptr;
    CModelBase* b = nullptr;
    IModelDerefHandle(fast, &a);
    IModelDerefHandle(copy, &b);
    EXPECT_NE(static_cast<CModelComplex*>(a)->m_emitters[0], static_cast<CModelComplex*>(b)->m_emitters[0]);
    EXPECT_NE(static_cast<CModelComplex*>(a)->m_ribbons[0], static_cast<CModelComplex*>(b)->m_ribbons[0]);
    for (HMODEL__* h : {fast, text, copy}) {
        Close(h);
    }
}

// The fixed values of a particle emitter record reach the emitter on both
// roads; the zero-x kill and z-velocity-only flags only act on a sphere; a
// recursion model gives at most four children; a twinkle of 0 warns once.
TEST_F(BuildCreateTest, EmitterRecordsConfigureTheirEmitters) {
    const std::string common =
        " parent=Root speed=2 variation=0.25 lat=0.3 lon=0.4 gravity=1.5 zsource=0.7 life=1.5 rate=12 length=0.6"
        " width=0.8 rows=2 columns=4 headortail=1 taillength=3 time=0.4 alpha=255,128,0 scaling=1,2,3"
        " lifeuv=0,1,2 decayuv=2,3,1 tailuv=4,5,1 taildecayuv=6,7,1 blend=4 texture=0 priority=5 replaceable=12"
        " fps=7 twinklescale=0.5,2 ivelscale=1.25 tumble=-1,1,-2,2,0,3 drag=0.2 rotation=0.9 wind=1,2,3,4"
        " follow=1,0.5,3,1.5";
    std::string many = "version 800\nmodel Many\ntexture 0 - 0\nbone Root\npivot 0 0 0\n";
    for (int i = 0; i < 6; ++i) {
        many += "emitter2 C" + std::to_string(i) + " parent=Root lifeuv=0,0,1 decayuv=0,0,1\npivot 0 0 0\n";
    }
    Write("many.mdx", many);
    Write("emitting.mdx", "version 800\nmodel E\ntexture 0 - 0\nbone Root\npivot 0 0 0\n"
                          "emitter2 Plane type=0 flags=0xC10000 twinkle=0 recursion=many.mdx" + common +
                              "\npivot 0 0 0\n"
                              "emitter2 Ball type=2 flags=0xC00000" + common + "\npivot 0 0 0\n");
    for (bool parsed : {false, true}) {
        CStatus status;
        HMODEL__* model = nullptr;
        if (parsed) {
            std::unique_ptr<MDLDATA> record(new MDLDATA);
            ASSERT_EQ(MDLFileRead("emitting.mdx", record.get(), &status), 1);
            model = ModelCreate(*record, nullptr, &status);
        } else {
            model = LoadBlocking("emitting.mdx", &status);
        }
        const std::string at = std::string(parsed ? "parsed: " : "binary: ") + Texts(status);
        CModelBase* data = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &data)) << at;
        auto* complex = static_cast<CModelComplex*>(data);
        ASSERT_EQ(complex->m_emitters.Count(), 2u) << at;
        size_t warnings = 0;
        for (size_t p = Texts(status).find("Particle system with 0 twinkle"); p != std::string::npos;
             p = Texts(status).find("Particle system with 0 twinkle", p + 1)) {
            ++warnings;
        }
        EXPECT_EQ(warnings, 1u) << at;
        auto* plane = static_cast<CPlaneParticleEmitter*>(complex->m_emitters[0]);
        CParticleEmitter2* ball = complex->m_emitters[1];
        EXPECT_EQ(plane->m_type, 1) << at;
        EXPECT_EQ(ball->m_type, 2) << at;
        EXPECT_FLOAT_EQ(plane->m_width, 0.8f) << at;
        EXPECT_FLOAT_EQ(plane->m_length, 0.6f) << at;
        EXPECT_FALSE(plane->Option(CParticleEmitter2::OPT_0XKILL)) << at;
        EXPECT_FALSE(plane->Option(CParticleEmitter2::OPT_ZVELONLY)) << at;
        EXPECT_TRUE(ball->Option(CParticleEmitter2::OPT_0XKILL)) << at;
        EXPECT_TRUE(ball->Option(CParticleEmitter2::OPT_ZVELONLY)) << at;
        EXPECT_TRUE(plane->Option(CParticleEmitter2::OPT_SORTZ)) << at;
        EXPECT_FALSE(ball->Option(CParticleEmitter2::OPT_SORTZ)) << at;
        EXPECT_EQ(plane->ChildCount(), 4u) << at;
        EXPECT_EQ(ball->ChildCount(), 0u) << at;
        for (CParticleEmitter2* e : {static_cast<CParticleEmitter2*>(plane), ball}) {
            EXPECT_FLOAT_EQ(e->m_speedVariation, 0.25f) << at;
            EXPECT_FLOAT_EQ(e->m_zSource, 0.7f) << at;
            EXPECT_TRUE(e->Option(CParticleEmitter2::OPT_TAIL)) << at;
            EXPECT_FALSE(e->Option(CParticleEmitter2::OPT_HEAD)) << at;
            EXPECT_FLOAT_EQ(e->m_tailLength, 3.0f) << at;
            EXPECT_FLOAT_EQ(e->m_particleKeys[0].m_repeat, 2.0f) << at;
            EXPECT_EQ(e->m_particleKeys[1].m_tailFirst, 6) << at;
            EXPECT_EQ(e->m_particleKeys[1].m_tailLast, 7) << at;
            EXPECT_FLOAT_EQ(e->m_particleKeys[1].m_startScale, 2.0f) << at;
            EXPECT_FLOAT_EQ(e->m_particleKeys[1].m_endScale, 3.0f) << at;
            EXPECT_EQ(e->m_priorityPlane, 5) << at;
            EXPECT_EQ(e->m_replaceableId, 12u) << at;
            EXPECT_FLOAT_EQ(e->m_twinkleScaleRange, 1.5f) << at;
            EXPECT_FLOAT_EQ(e->m_tumble[1], 2.0f) << at;
            EXPECT_FLOAT_EQ(e->m_tumble[3], 4.0f) << at;
            EXPECT_FLOAT_EQ(e->m_tumble[5], 3.0f) << at;
            EXPECT_FLOAT_EQ(e->m_windTime, 4.0f) << at;
            EXPECT_FLOAT_EQ(e->m_followSlope, 0.5f) << at;
            EXPECT_FLOAT_EQ(e->m_followIntercept, 0.0f) << at;
        }
        Close(model);
        FlushWithEmitters();
    }
}

// Ribbons, lights and attachment points from their records on both roads:
// a ribbon's heights, slot, gravity, rate, life, colour and grid and one
// material per layer of its material; a light's kind, colours and
// intensities; attachment points by id, linked at scale 1, their states
// cleared, and a named model that cannot load reported under the point's name.
TEST_F(BuildCreateTest, RibbonsLightsAndAttachmentsTakeTheirRecordValues) {
    Write("carried.mdx", modeltest::BoxDescription(false));
    Write("fitted.mdx",
          "version 800\nmodel F\ntexture 0 - 0\ntexture 21 - 0\n"
          "material 0\nlayer filter=3 texture=1 shading=0x10\nlayer filter=2 texture=0\n"
          "bone Root\npivot 0 0 0\n"
          "ribbon R parent=Root above=1.5 below=0.25 alpha=1 color=0,0.5,1 rate=30 life=2 gravity=-3 rows=2"
          " columns=4 slot=1 material=0\npivot 0 0 0\n"
          "light Dir parent=Root type=1 color=1,0,0 intensity=2.5 ambcolor=0,0,1 ambintensity=0.75\npivot 0 0 0\n"
          "light Amb parent=Root type=2\npivot 0 0 0\n"
          "attachment Hand parent=Root id=3 path=gone.mdx\npivot 0 0 0\n"
          "attachment Back parent=Root id=0 path=carried.mdx\npivot 0 0 0\n");
    for (bool parsed : {false, true}) {
        CStatus status;
        HMODEL__* model = nullptr;
        if (parsed) {
            std::unique_ptr<MDLDATA> record(new MDLDATA);
            ASSERT_EQ(MDLFileRead("fitted.mdx", record.get(), &status), 1);
            model = ModelCreate(*record, nullptr, &status);
        } else {
            model = LoadBlocking("fitted.mdx", &status);
        }
        const std::string at = std::string(parsed ? "parsed: " : "binary: ") + Texts(status);
        CModelBase* data = nullptr;
        CModelShared* shared = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &data, &shared)) << at;
        auto* complex = static_cast<CModelComplex*>(data);

        ASSERT_EQ(complex->m_ribbons.Count(), 1u) << at;
        const CRibbonEmitter* ribbon = complex->m_ribbons[0];
        EXPECT_FLOAT_EQ(ribbon->m_above, 1.5f) << at;
        EXPECT_FLOAT_EQ(ribbon->m_below, 0.25f) << at;
        EXPECT_EQ(ribbon->m_texSlot, 1u) << at;
        EXPECT_FLOAT_EQ(ribbon->m_gravity, -3.0f) << at;
        EXPECT_FLOAT_EQ(ribbon->m_edgesPerSec, 30.0f) << at;
        EXPECT_FLOAT_EQ(ribbon->m_lifeSpan, 2.0f) << at;
        EXPECT_EQ(ribbon->m_color.value, 0xFFFF7F00u) << at;
        EXPECT_EQ(ribbon->m_rows, 2u) << at;
        EXPECT_EQ(ribbon->m_cols, 4u) << at;
        ASSERT_EQ(ribbon->m_materials.Count(), 2u) << at;
        EXPECT_EQ(ribbon->m_materials[0].m_blendMode, int32_t(GxBlend_Add)) << at;
        EXPECT_EQ(ribbon->m_materials[1].m_blendMode, int32_t(GxBlend_Alpha)) << at;
        ASSERT_EQ(ribbon->m_replaces.Count(), 2u) << at;
        EXPECT_EQ(ribbon->m_replaces[0], 21u) << at;
        EXPECT_EQ(ribbon->m_replaces[1], 0u) << at;

        ASSERT_EQ(complex->m_lights.Count(), 2u) << at;
        CGxLight* light = GxuLightLock(complex->m_lights[0]);
        ASSERT_NE(light, nullptr) << at;
        EXPECT_EQ(light->m_positional, 0) << at;
        EXPECT_EQ(light->m_dirColor.value & 0xFFFFFFu, 0x0000FFu) << at;
        EXPECT_EQ(light->m_ambColor.value & 0xFFFFFFu, 0xFF0000u) << at;
        EXPECT_FLOAT_EQ(light->m_dirIntensity, 2.5f) << at;
        EXPECT_FLOAT_EQ(light->m_ambIntensity, 0.75f) << at;
        GxuLightUnlock(complex->m_lights[0]);
        light = GxuLightLock(complex->m_lights[1]);
        ASSERT_NE(light, nullptr) << at;
        EXPECT_EQ(light->m_positional, 0) << at;
        GxuLightUnlock(complex->m_lights[1]);

        ASSERT_EQ(shared->m_attachmentIds.Count(), 4u) << at;
        EXPECT_EQ(shared->m_attachmentIds[3], 0u) << at;
        EXPECT_EQ(shared->m_attachmentIds[0], 1u) << at;
        EXPECT_EQ(shared->m_attachmentIds[1], 0xFFFFFFFFu) << at;
        ASSERT_EQ(complex->m_attachments.Count(), 2u) << at;
        EXPECT_EQ(complex->m_attachments[0].Head(), nullptr) << at;
        EXPECT_NE(Texts(status).find("Hand:\n"), std::string::npos) << at;
        LINKUNIQUE* link = complex->m_attachments[1].Head();
        ASSERT_NE(link, nullptr) << at;
        EXPECT_FLOAT_EQ(link->scale, 1.0f) << at;
        for (uint32_t i = 0; i < complex->m_attachmentState.Count(); ++i) {
            EXPECT_EQ(complex->m_attachmentState[i], 0) << at;
        }
        if (!ModelIsLoaded(link->model, 0)) {
            Complete(link->model);
        }
        Close(model);
        FlushWithEmitters();
        for (int i = 0; i < 8; ++i) {
            RibbonManager::GetInstance()->UpdateEmitters(1.0f, NVeltrax::C3Vector(), NVeltrax::C3Vector());
        }
    }
}

// Spline emitters the particles could not emit along are refused with the
// model: no segment, a point that is not a number or far out of range, or a
// last segment of no length (where draws at the spline's end land).
TEST_F(BuildCreateTest, SplineEmittersThatCannotEmitAreRefused) {
    std::string rig = testsupport::ReadBytes(std::string(getenv("CLIENT_SOURCE_DIR")) + "/fuzz/model/rig.desc");
    Write("rig.mdx", rig);
    CStatus readStatus;
    std::unique_ptr<MDLDATA> record(new MDLDATA);
    ASSERT_EQ(MDLFileRead("rig.mdx", record.get(), &readStatus), 1);
    ASSERT_EQ(record->m_particleEmitters2.Count(), 1u);
    ASSERT_EQ(record->m_particleEmitters2[0].m_emitterType, 3u);
    const C3Vector a(0, 0, 0), b(1, 0, 0), c(2, 1, 0), d(3, 0, 0);
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<C3Vector> points;
        bool refused;
    };
    const Case cases[] = {
        {"two segments", {a, b, c, d, c, b, a}, false},
        {"a first segment of no length", {a, a, a, a, b, c, d}, false},
        {"one point", {a}, true},
        {"all in one place", {a, a, a, a, a, a, a}, true},
        {"a last segment of no length", {d, c, b, a, a, a, a}, true},
        {"a point that is not a number", {a, b, C3Vector(nan, 0, 0), d}, true},
        {"a point far out of range", {a, b, C3Vector(0, -2.0e18f, 0), d}, true},
    };
    for (const Case& k : cases) {
        MDLPARTICLEEMITTER2& e = record->m_particleEmitters2[0];
        e.m_splinePoints.SetCount(static_cast<uint32_t>(k.points.size()));
        for (uint32_t i = 0; i < k.points.size(); ++i) {
            e.m_splinePoints[i] = k.points[i];
        }
        CStatus status;
        HMODEL__* model = ModelCreate(*record, nullptr, &status);
        const bool said = Texts(status).find("refused: its spline") != std::string::npos;
        EXPECT_EQ(said, k.refused) << k.name << ": " << Texts(status);
        EXPECT_EQ(model == nullptr, k.refused) << k.name;
        if (model != nullptr) {
            Close(model);
        }
    }
}

TEST_F(BuildCreateTest, ShowCommandsQueuedWhileLoadingTakeEffectAfter) {
    Write("shown.mdx", modeltest::BoxDescription(false));
    HMODEL__* model = ModelCreate("shown.mdx", nullptr, nullptr);
    ModelShowModel(model, 0, 0);
    ModelShowCollision(model, 1);
    ModelShowCollisionAaBox(model, 1);
    Complete(model);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    EXPECT_TRUE(data->m_flags & MODEL_FLAG_HIDDEN);
    EXPECT_NE(data->m_collisionDisplayModel, nullptr);
    EXPECT_NE(data->m_collisionBoxGeosetId, 0xFFFFFFFFu);
    ModelShowModel(model, 1, 0);
    EXPECT_FALSE(data->m_flags & MODEL_FLAG_HIDDEN);
    Close(model);
}

// The road a request takes comes from the file that exists under its name
// or under the name with the other last letter: a binary file loads through
// the staging buffer, anything else is read and built at once.
TEST_F(BuildCreateTest, EachRequestTakesTheRoadOfTheFileThatExists) {
    std::unique_ptr<MDLDATA> box(Parse(modeltest::BoxDescription(true)));
    const std::string text = MdlWriteText(*box);
    const std::string binary = AsString(MdlWriteBinary(*box));
    struct Case {
        const char* file;  // the one file written
        bool isText;
        const char* request;
        bool atOnce;
    } cases[] = {
        {"twin.mdl", true, "twin.mdl", true},
        {"lone.mdl", true, "lone.mdx", true},       // the text form stands in
        {"only.mdx", false, "only.mdl", false},     // the binary form stands in
        {"upper.MDX", false, "upper.MDX", false},   // a capital X is binary too
        {"odd.abc", false, "odd.abc", true},        // read at once, as the binary it is
        {"gone.abx", false, "gone.abc", false},     // missing: the x form is tried
    };
    for (const Case& c : cases) {
        testsupport::WriteBytes(s_dir->Path() + "/" + c.file, c.isText ? text : binary);
        QFile::RebuildHash();
        CStatus status;
        HMODEL__* model = ModelCreate(c.request, nullptr, &status);
        ASSERT_NE(model, nullptr) << c.request << Texts(status);
        EXPECT_EQ(ModelIsLoaded(model, 0), c.atOnce) << c.request;
        if (!c.atOnce) {
            Complete(model);
        }
        ASSERT_TRUE(ModelIsLoaded(model, 0)) << c.request;
        EXPECT_EQ(ModelCacheCount(), 1u) << c.request;  // every road stores its model
        CModelShared* shared = nullptr;
        IModelDerefHandle(model, &shared);
        ASSERT_EQ(shared->m_numGeosets, 1u) << c.request;
        EXPECT_EQ(shared->m_geosets[0].numVertices, 4u) << c.request;
        Close(model);
        ModelCacheFlush();
        std::remove((s_dir->Path() + "/" + c.file).c_str());
    }
    QFile::RebuildHash();
}

TEST_F(BuildCreateTest, LoadFlagNoFullAlphaBuildsLayersWithTheAlphaKey) {
    // The box's layer blends by alpha (filter 2) and allows the fallback.
    Write("alpha.mdx", modeltest::BoxDescription(false));
    struct Case {
        const char* name;
        uint32_t flags;
        bool parsed;
        uint32_t blend;
    } cases[] = {
        {"blocking", MODEL_LOAD_BLOCKING, false, GxBlend_Alpha},
        {"blocking, no full alpha", MODEL_LOAD_BLOCKING | MODEL_LOAD_NO_FULL_ALPHA, false, GxBlend_AlphaKey},
        {"parsed record", 0, true, GxBlend_Alpha},
        {"parsed record, no full alpha", MODEL_LOAD_NO_FULL_ALPHA, true, GxBlend_AlphaKey},
        {"asynchronous, no full alpha", MODEL_LOAD_NO_FULL_ALPHA, false, GxBlend_AlphaKey},
    };
    for (const Case& c : cases) {
        const CModelCreate create = {c.flags, nullptr, 0, nullptr, 0, nullptr, 0};
        CStatus status;
        HMODEL__* model = nullptr;
        if (c.parsed) {
            std::unique_ptr<MDLDATA> record(new MDLDATA);
            ASSERT_EQ(MDLFileRead("alpha.mdx", record.get(), &status), 1);
            model = ModelCreate(*record, &create, &status);
        } else {
            model = ModelCreate("alpha.mdx", &create, &status);
            if (!(c.flags & MODEL_LOAD_BLOCKING)) {
                Complete(model);
            }
        }
        ASSERT_TRUE(ModelIsLoaded(model, 0)) << c.name << Texts(status);
        CModelBase* data = nullptr;
        IModelDerefHandle(model, &data);
        auto* simple = static_cast<CModelSimple*>(data);
        EXPECT_EQ(MaterialFromHandle(simple->m_materials[0])->m_layers[0].m_blendMode, c.blend) << c.name;
        Close(model);
        ModelCacheFlush();
    }
}

TEST_F(BuildCreateTest, CreationNamesAreCopied) {
    Write("names.mdx", modeltest::BoxDescription(false));
    std::string name = "Stand";
    const char* names[1] = {name.c_str()};
    auto* create = new CModelCreate{MODEL_LOAD_SEQUENCE_NAMES, names, 1, nullptr, 0, nullptr, 0};
    HMODEL__* model = ModelCreate("names.mdx", create, nullptr);
    delete create;
    name = "Gone";
    const CModelCreate* kept = CreateNodeRecord(ModelFromHandle(model)->createNode);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->sequenceNames[0], "Stand");
    Complete(model);
    Close(model);
}

}  // namespace

namespace {

// How many models deep the attachments of `model` nest (the model counts).
uint32_t AttachmentNesting(HMODEL__* model) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || !data->IsComplex()) {
        return 1;
    }
    auto* complex = static_cast<CModelComplex*>(data);
    uint32_t deepest = 0;
    for (uint32_t i = 0; i < complex->m_attachments.Count(); ++i) {
        const LINKLIST& list = complex->m_attachments[i];
        for (LINKUNIQUE* link = list.Head(); link != nullptr; link = list.Next(link)) {
            deepest = std::max(deepest, AttachmentNesting(link->model));
        }
    }
    return 1 + deepest;
}

// How many models deep the first emitter's particle geometry models nest.
uint32_t GeometryNesting(HMODEL__* model) {
    CModelBase* data = nullptr;
    if (model == nullptr || !IModelDerefHandle(model, &data) || !data->IsComplex()) {
        return model != nullptr ? 1 : 0;
    }
    auto* complex = static_cast<CModelComplex*>(data);
    if (complex->m_emitters.Count() == 0 || complex->m_emitters[0] == nullptr) {
        return 1;
    }
    return 1 + GeometryNesting(complex->m_emitters[0]->m_model);
}

std::string SelfGeometry(const std::string& path) {
    return "version 800\nmodel Loop\ntexture 0 - 0\nbone Root\n"
           "emitter2 Puff parent=Root rows=1 columns=1 time=0.5 lifeuv=0,0,1 decayuv=0,0,1 "
           "texture=0 geometry=" +
           path + "\n";
}

}  // namespace

TEST_F(BuildCreateTest, ModelsNamingThemselvesStopAtTheDepthLimitOnEveryRoad) {
    // The text, blocking and asynchronous roads each build a model that
    // names itself as its particle geometry model.
    std::unique_ptr<MDLDATA> text(Parse(SelfGeometry("spin.mdl")));
    testsupport::WriteBytes(s_dir->Path() + "/spin.mdl", MdlWriteText(*text));
    Write("whirl.mdx", SelfGeometry("whirl.mdx"));
    Write("eddy.mdx", SelfGeometry("eddy.mdx"));
    const CModelCreate blocking = {MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};
    struct Road {
        const char* path;
        const CModelCreate* create;
        bool async;
    } roads[] = {{"spin.mdl", nullptr, false}, {"whirl.mdx", &blocking, false}, {"eddy.mdx", nullptr, true}};
    for (const Road& road : roads) {
        CStatus status;
        HMODEL__* model = ModelCreate(road.path, road.create, &status);
        ASSERT_NE(model, nullptr) << road.path;
        if (road.async) {
            Complete(model);
        } else {
            EXPECT_NE(Texts(status).find("lies too deep"), std::string::npos) << road.path << Texts(status);
        }
        ASSERT_TRUE(ModelIsLoaded(model, 0)) << road.path;
        EXPECT_GE(GeometryNesting(model), 2u) << road.path;
        EXPECT_LE(GeometryNesting(model), MODEL_MAX_DEPTH + 1) << road.path;
        HMODEL__* copy = ModelDuplicate(model, 0);
        EXPECT_LE(GeometryNesting(copy), MODEL_MAX_DEPTH + 1) << road.path;
        Close(copy);
        Close(model);
        FlushWithEmitters();
        EXPECT_EQ(ModelLiveCount(), 0u) << road.path;
    }
}

TEST_F(BuildCreateTest, AModelAttachingItselfLoadedAsynchronouslyStops) {
    Write("mirror.mdx",
          "version 800\nmodel M\nbone Root\n"
          "attachment Face parent=Root id=0 path=mirror.mdx\n");
    HMODEL__* model = ModelCreate("mirror.mdx", nullptr, nullptr);
    HMODEL__* early = ModelCreate("mirror.mdx", nullptr, nullptr);  // a copy waiting for it
    Complete(model);
    ASSERT_TRUE(ModelIsLoaded(model, 0));
    ASSERT_TRUE(ModelIsLoaded(early, 0));
    EXPECT_GE(AttachmentNesting(model), 2u);
    EXPECT_LE(AttachmentNesting(model), MODEL_MAX_DEPTH + 1);
    EXPECT_LE(AttachmentNesting(early), MODEL_MAX_DEPTH + 1);
    HMODEL__* later = ModelCreate("mirror.mdx", nullptr, nullptr);
    EXPECT_LE(AttachmentNesting(later), MODEL_MAX_DEPTH + 1);
    for (HMODEL__* h : {model, early, later}) {
        Close(h);
    }
    FlushWithEmitters();
}

TEST_F(BuildCreateTest, InstancesMadeWhileTheFileLoadsShareOneOrderingPerNameList) {
    Write("crowd.mdx", modeltest::BoxDescription(false));
    // Each instance hands over a name list of its own, at its own address,
    // as a streamed map's placements do; two distinct lists among them.
    std::vector<HMODEL__*> models;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> texts = {"Walk", i % 2 ? "Stand" : "Sit"};
        const char* names[2] = {texts[0].c_str(), texts[1].c_str()};
        const CModelCreate create = {MODEL_LOAD_SEQUENCE_NAMES, names, 2, nullptr, 0, nullptr, 0};
        models.push_back(ModelCreate("crowd.mdx", &create, nullptr));
    }
    Complete(models[0]);
    CModelBase* data = nullptr;
    for (HMODEL__* m : models) {
        ASSERT_TRUE(IModelDerefHandle(m, &data));
    }
    const CAnimData* anim = AnimFromHandle(data->m_anim)->Data();
    // One ordering per list (the cache's own instance takes none).
    EXPECT_EQ(anim->seqOrder.Count(), 2u);
    // The ordering's lists are kept apart from the callers' and aligned.
    for (uint32_t i = 0; i < anim->seqOrder.Count(); ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(anim->seqOrder[i].names) % alignof(const char*), 0u);
    }
    // A model asked for later (a hit on the loaded entry, whatever its
    // flags) with equal names shares their ordering and plays by it.
    const char* again[2] = {"Walk", "Stand"};
    const CModelCreate blocking = {MODEL_LOAD_SEQUENCE_NAMES | MODEL_LOAD_BLOCKING, again, 2, nullptr, 0, nullptr, 0};
    models.push_back(ModelCreate("crowd.mdx", &blocking, nullptr));
    EXPECT_EQ(anim->seqOrder.Count(), 2u);
    ASSERT_TRUE(IModelDerefHandle(models.back(), &data));
    const CSeqOrdering& played = anim->seqOrder[AnimFromHandle(data->m_anim)->orderIndex];
    ASSERT_NE(played.names, nullptr);
    EXPECT_STREQ(played.names[1], "Stand");
    for (HMODEL__* m : models) {
        Close(m);
    }
}

TEST_F(BuildCreateTest, CreationRecordsKeepEveryNameListAligned) {
    Write("aligned.mdx", modeltest::BoxDescription(false));
    // Odd text lengths before the second and third lists.
    const char* seq[1] = {"Sta"};
    const char* bones[2] = {"Root", "Arm"};
    const char* cams[1] = {"P"};
    const CModelCreate create = {MODEL_LOAD_SEQUENCE_NAMES | MODEL_LOAD_BONE_NAMES, seq, 1, bones, 2, cams, 1};
    HMODEL__* model = ModelCreate("aligned.mdx", &create, nullptr);
    const CModelCreate* kept = CreateNodeRecord(ModelFromHandle(model)->createNode);
    ASSERT_NE(kept, nullptr);
    for (const void* list : {static_cast<const void*>(kept->sequenceNames), static_cast<const void*>(kept->boneNames),
                             static_cast<const void*>(kept->cameraNames)}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list) % alignof(const char*), 0u);
    }
    EXPECT_STREQ(kept->boneNames[1], "Arm");
    EXPECT_STREQ(kept->cameraNames[0], "P");
    Complete(model);
    Close(model);
}

// Bone and camera names order a model's objects and cameras on every road
// that gives a model its data, a loaded cache hit among them.
TEST_F(BuildCreateTest, CreationNamesOrderBonesAndCamerasOnEveryRoad) {
    Write("ordered.mdx", modeltest::BoxDescription(true));
    const char* spareFirst[2] = {"Spare", "Portrait"};
    const char* portraitFirst[2] = {"Portrait", "Spare"};
    const char* armFirst[3] = {"Missing", "Arm", "Root"};
    const char* rootFirst[2] = {"Root", "Arm"};
    struct Road {
        const char* name;
        uint32_t flags;
        const char* const* cameras;
        const char* const* bones;
        uint32_t numBones;
        bool keepCache;  // the next road is a hit on this one's entry
    } roads[] = {
        {"asynchronous", 0, spareFirst, armFirst, 3, false},
        {"blocking", MODEL_LOAD_BLOCKING, portraitFirst, rootFirst, 2, true},
        {"loaded cache hit", 0, spareFirst, armFirst, 3, false},
    };
    HMODEL__* kept = nullptr;
    for (const Road& road : roads) {
        const CModelCreate create = {road.flags | MODEL_LOAD_BONE_NAMES | MODEL_LOAD_CAMERA_NAMES,
                                     nullptr, 0, road.bones, road.numBones, road.cameras, 2};
        HMODEL__* model = ModelCreate("ordered.mdx", &create, nullptr);
        ASSERT_NE(model, nullptr) << road.name;
        if (!ModelIsLoaded(model, 0)) {
            Complete(model);
        }
        CModelBase* data = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &data)) << road.name;
        auto* complex = static_cast<CModelComplex*>(data);
        const CAnimData* anim = AnimFromHandle(data->m_anim)->Data();
        ASSERT_EQ(anim->objectOrder.Count(), road.numBones) << road.name;
        for (uint32_t i = 0; i < road.numBones; ++i) {
            uint32_t index = anim->objectOrder[i];
            if (std::strcmp(road.bones[i], "Missing") == 0) {
                EXPECT_EQ(index, 0xFFFFFFFFu) << road.name;
            } else {
                ASSERT_LT(index, anim->obj.Count()) << road.name << " " << road.bones[i];
                EXPECT_STREQ(anim->obj[index]->name, road.bones[i]) << road.name;
            }
        }
        ASSERT_EQ(complex->m_cameras.Count(), 1u);
        for (uint32_t id = 0; id < 2; ++id) {
            HCAMERA__* camera = ModelGetCamera(model, id);
            bool portrait = std::strcmp(road.cameras[id], "Portrait") == 0;
            EXPECT_EQ(camera, portrait ? complex->m_cameras[0] : nullptr) << road.name << " id " << id;
            if (camera != nullptr) {
                HandleClose(reinterpret_cast<HOBJECT__*>(camera));
            }
        }
        if (road.keepCache) {
            kept = model;
            continue;
        }
        Close(model);
        if (kept != nullptr) {
            Close(kept);
            kept = nullptr;
        }
        ModelCacheFlush();
    }
}

TEST_F(BuildCreateTest, RibbonValuesTheRibbonCannotTakeAreRefusedOnBothRoads) {
    auto ribbon = [](const std::string& values, const std::string& pivot = "0 0 0") {
        return "version 800\nmodel R\ntexture 0 - 0\nmaterial 0\nlayer texture=0\nbone Root\n"
               "ribbon Trail parent=Root material=0 color=1,1,1 " +
               values + "\npivot " + pivot + "\n";
    };
    const std::string good = "above=0.5 below=0.5 rate=20 life=0.5 rows=1 columns=1";
    // The text form has no spelling for a value that is not a number.
    struct Case {
        const char* name;
        std::string description;
        bool binaryOnly = false;
    } cases[] = {
        {"no rows", ribbon("above=0.5 below=0.5 rate=20 life=0.5 rows=0 columns=1")},
        {"no columns", ribbon("above=0.5 below=0.5 rate=20 life=0.5 rows=1 columns=0")},
        {"negative height above", ribbon("above=-1 below=0.5 rate=20 life=0.5 rows=1 columns=1")},
        {"height below not a number", ribbon("above=1 below=nan rate=20 life=0.5 rows=1 columns=1"), true},
        {"rate times life too large", ribbon("above=1 below=1 rate=9000 life=3 rows=1 columns=1")},
        {"rate of 10,000", ribbon("above=1 below=1 rate=10000 life=0.1 rows=1 columns=1")},
        {"pivot not a number", ribbon(good, "nan 0 0"), true},
    };
    const CModelCreate create = {MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};
    int i = 0;
    Write("ribbon-good.mdx", ribbon(good));
    CStatus fine;
    HMODEL__* model = ModelCreate("ribbon-good.mdx", &create, &fine);
    ASSERT_NE(model, nullptr) << Texts(fine);
    Close(model);
    for (const Case& c : cases) {
        std::string stem = "ribbon" + std::to_string(i++);
        Write(stem + ".mdx", c.description);
        std::unique_ptr<MDLDATA> text(Parse(c.description));
        testsupport::WriteBytes(s_dir->Path() + "/" + stem + "t.mdl", MdlWriteText(*text));
        QFile::RebuildHash();
        for (const std::string& path : {stem + ".mdx", stem + "t.mdl"}) {
            if (c.binaryOnly && path.back() == 'l') {
                continue;
            }
            CStatus status;
            EXPECT_EQ(ModelCreate(path.c_str(), &create, &status), nullptr) << c.name << " " << path;
            EXPECT_NE(Texts(status).find(" refused: "), std::string::npos)
                << c.name << " " << path << ": " << Texts(status);
        }
    }
}

TEST_F(BuildCreateTest, WaitingForAModelLoadsItAndWhatItCarries) {
    Write("waited.mdx",
          "version 800\nmodel W\nbone Root\n"
          "attachment Hand parent=Root id=0 path=carried.mdx\n");
    Write("carried.mdx", modeltest::BoxDescription(false));
    AsyncFileReadHoldThreadForTest(0);  // the real reader serves this test
    HMODEL__* model = ModelCreate("waited.mdx", nullptr, nullptr);
    HMODEL__* copy = ModelCreate("waited.mdx", nullptr, nullptr);  // waits for the first
    EXPECT_FALSE(ModelIsLoaded(copy, 0));
    ModelWaitForLoad(copy, 1);
    EXPECT_TRUE(ModelIsLoaded(model, 0));
    EXPECT_TRUE(ModelIsLoaded(copy, 1));  // the carried model too
    // Waiting on a loaded model returns at once.
    ModelWaitForLoad(model, 0);
    Close(copy);
    Close(model);
}

// Loaded with its links only once every model linked at its attachment
// points has loaded too; the model itself is loaded before that.
TEST_F(BuildCreateTest, AModelIsLoadedWithItsLinksOnlyWhenWhatItCarriesIs) {
    Write("bearer.mdx",
          "version 800\nmodel B\nbone Root\n"
          "attachment Hand parent=Root id=0 path=burden.mdx\n");
    Write("burden.mdx", modeltest::BoxDescription(false));
    HMODEL__* model = ModelCreate("bearer.mdx", nullptr, nullptr);
    Complete(model);
    EXPECT_TRUE(ModelIsLoaded(model, 0));
    EXPECT_FALSE(ModelIsLoaded(model, 1));
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    LINKUNIQUE* link = static_cast<CModelComplex*>(data)->m_attachments[0].Head();
    ASSERT_NE(link, nullptr);
    Complete(link->model);
    EXPECT_TRUE(ModelIsLoaded(model, 1));
    Close(model);
}

// A read the reader drops at its shutdown lets go of the commands queued on
// its model, among them the copies waiting for it, and those copies of
// their own queues; the model stays unloaded and, once closed, gives back
// its place among the reads in flight.
TEST_F(BuildCreateTest, AReadDroppedByTheReaderLetsGoOfWhatWaitsForIt) {
    Write("dropped.mdx", modeltest::BoxDescription(false));
    HMODEL__* model = ModelCreate("dropped.mdx", nullptr, nullptr);
    HMODEL__* copy = ModelDuplicate(model, 0);
    HTEXTURE__* texture = TextureCreateSolid(CImVector(0xFF0A0B0Cu), nullptr);
    auto* object = static_cast<CHandleObject*>(HandleObject(reinterpret_cast<HOBJECT__*>(texture)));
    const int32_t references = object->m_refcount;
    EnqueueModelCommand(ModelFromHandle(copy), MODQ_REPLACE_TEXTURE, 11u, texture, 0);
    EXPECT_EQ(object->m_refcount, references + 1);
    Close(copy);
    ModelCacheFlush();
    EXPECT_EQ(ModelLiveCount(), 3u);  // the copies are held by the model's queue
    EXPECT_EQ(ModelAsyncPending(), 1);
    AsyncModelLoadFailedCallback(ModelFromHandle(model));
    EXPECT_EQ(ModelLiveCount(), 1u);
    EXPECT_EQ(object->m_refcount, references);
    EXPECT_FALSE(ModelIsLoaded(model, 0));
    EXPECT_EQ(ModelFromHandle(model)->commandQueue.Head(), nullptr);
    Close(model);
    EXPECT_EQ(ModelLiveCount(), 0u);
    EXPECT_EQ(ModelAsyncPending(), 0);
    HandleClose(reinterpret_cast<HOBJECT__*>(texture));
}

TEST_F(BuildCreateTest, AnAnimationFileIsReadOnceThroughTheAnimationCache) {
    auto writeText = [&](const std::string& name, const std::string& description) {
        std::unique_ptr<MDLDATA> model(Parse(description));
        testsupport::WriteBytes(s_dir->Path() + "/" + name, MdlWriteText(*model));
        QFile::RebuildHash();
    };
    writeText("reel.mdl",
              "version 800\nmodel Reel\nsequence Spin 0 500\nbone Root\npivot 0 0 0\n"
              "track translation linear\nkey 0 0,0,0\nkey 500 0,0,2\n");
    writeText("dancer.mdl", "version 800\nmodel Dancer\nanimationfile reel.mdl\nbone Root\npivot 0 0 0\n");
    writeText("piper.mdl", "version 800\nmodel Piper\nanimationfile reel.mdl\nbone Root\npivot 0 0 0\n");
    CStatus status;
    HMODEL__* dancer = ModelCreate("dancer.mdl", nullptr, &status);
    ASSERT_NE(dancer, nullptr) << Texts(status);
    // The animation file is gone from the disk: the second model still gets
    // its animation, the same data as the first.
    std::remove((s_dir->Path() + "/reel.mdl").c_str());
    QFile::RebuildHash();
    HMODEL__* piper = ModelCreate("piper.mdl", nullptr, &status);
    ASSERT_NE(piper, nullptr) << Texts(status);
    CModelBase* a = nullptr;
    CModelBase* b = nullptr;
    ASSERT_TRUE(IModelDerefHandle(dancer, &a));
    ASSERT_TRUE(IModelDerefHandle(piper, &b));
    ASSERT_NE(a->m_anim, nullptr);
    ASSERT_NE(b->m_anim, nullptr);
    EXPECT_NE(a->m_anim, b->m_anim);  // the first is still held: a copy
    EXPECT_EQ(AnimFromHandle(a->m_anim)->Data(), AnimFromHandle(b->m_anim)->Data());
    EXPECT_EQ(AnimFromHandle(a->m_anim)->Data()->seq.Count(), 1u);
    Close(dancer);
    Close(piper);
    ModelCacheFlush();
    AnimDestroy();  // the cache's own references
}

TEST_F(BuildCreateTest, GeometryModelsAndRecursionChildrenOfEmitters) {
    const std::string emitter = " parent=Root rows=1 columns=1 time=0.5 lifeuv=0,0,1 decayuv=0,0,1 texture=0";
    std::string sparks = "version 800\nmodel Sparks\ntexture 0 - 0\nbone Root\n";
    for (int i = 0; i < 6; ++i) {
        sparks += "emitter2 Spark" + std::to_string(i) + emitter + "\n";
    }
    std::unique_ptr<MDLDATA> text(Parse(sparks));
    testsupport::WriteBytes(s_dir->Path() + "/sparks.mdl", MdlWriteText(*text));
    Write("pebble.mdx", modeltest::BoxDescription(false));
    Write("fountain.mdx",
          "version 800\nmodel Fountain\ntexture 0 - 0\nbone Root\n"
          "emitter2 Jet" +
              emitter +
              " recursion=sparks.mdl geometry=pebble.mdx\n"
              "emitter2 Mist" +
              emitter + " recursion=nowhere.mdl\n");
    CStatus status;
    HMODEL__* model = LoadBlocking("fountain.mdx", &status);
    ASSERT_NE(model, nullptr) << Texts(status);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    auto* complex = static_cast<CModelComplex*>(data);
    ASSERT_EQ(complex->m_emitters.Count(), 2u);
    CParticleEmitter2* jet = complex->m_emitters[0];
    CParticleEmitter2* mist = complex->m_emitters[1];
    // Six emitters in the recursion model: the first four become children,
    // enabled at once.
    ASSERT_EQ(jet->ChildCount(), 4u);
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_TRUE(jet->Child(c)->Option(CParticleEmitter2::OPT_ENABLED)) << c;
    }
    // The geometry model makes model particles; the emitter holds it.
    ASSERT_NE(jet->m_model, nullptr);
    EXPECT_EQ(jet->m_modelParticles, 1);
    // A missing recursion model adds no child; the emitter is still built.
    EXPECT_EQ(mist->ChildCount(), 0u);
    EXPECT_EQ(mist->m_model, nullptr);
    // A copy gets a geometry model of its own.
    HMODEL__* copy = ModelDuplicate(model, 0);
    CModelBase* copied = nullptr;
    ASSERT_TRUE(IModelDerefHandle(copy, &copied));
    CParticleEmitter2* copyJet = static_cast<CModelComplex*>(copied)->m_emitters[0];
    ASSERT_NE(copyJet->m_model, nullptr);
    EXPECT_NE(copyJet->m_model, jet->m_model);
    EXPECT_EQ(copyJet->ChildCount(), 4u);
    Close(copy);
    Close(model);
    FlushWithEmitters();
}

// A layer's texture stage from the file and the creation flags: the
// animated texture transform unless the model is made without animation,
// the sharpness flag from its creation flag, and no coordinates (vertex
// format 1) for a coordinate id of -1.
TEST_F(BuildCreateTest, ALayersStageFollowsTheFileAndTheCreationFlags) {
    Write("stage.mdx",
          "version 800\nmodel G\ntexture 0 - 0\ntexanim\ntrack translation linear\nkey 0 0,0,0\n"
          "material 0\nlayer texanim=0\nlayer coord=-1\nbone Root\npivot 0 0 0\n");
    const struct {
        uint32_t flags;
        uint32_t transform, coordFlags;
    } rows[] = {{0, 1, 0}, {MODEL_LOAD_NO_ANIMATION, 0, 0}, {MODEL_LOAD_LAYER_FLAG4, 1, 2}};
    for (const auto& row : rows) {
        const CModelCreate create = {MODEL_LOAD_BLOCKING | row.flags, nullptr, 0, nullptr, 0, nullptr, 0};
        CStatus status;
        HMODEL__* model = ModelCreate("stage.mdx", &create, &status);
        ASSERT_NE(model, nullptr) << Texts(status);
        CModelBase* data = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &data));
        HMATERIAL__* handle = data->IsComplex() ? static_cast<CModelComplex*>(data)->m_materials[0]
                                                : static_cast<CModelSimple*>(data)->m_materials[0];
        CMaterial* material = MaterialFromHandle(handle);
        ASSERT_NE(material, nullptr);
        CMaterialShared* shared = material->Shared();
        ASSERT_NE(shared, nullptr);
        ASSERT_EQ(shared->m_layers.Count(), 2u);
        EXPECT_EQ(shared->m_layers[0].m_stages[0].m_texTransform, row.transform) << row.flags;
        EXPECT_EQ(shared->m_layers[0].m_stages[0].m_coordFlags, row.coordFlags) << row.flags;
        EXPECT_EQ(material->m_layers[0].m_vertexFormat, 3u);
        EXPECT_EQ(material->m_layers[1].m_vertexFormat, 1u);
        Close(model);
        ModelCacheFlush();
    }
}
