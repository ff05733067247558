// What a model instance draws besides its file's geosets: custom geosets
// (none for a model whose file still loads through the asynchronous
// reader), composite geosets merging the visible geosets of a material, and
// quads handed to the world's 2D projection.

#include <cstring>
#include <memory>
#include <vector>

#include "ModelTestUtil.h"
#include "RecordingDevice.h"
#include "model/scene/ModelScene.h"
#include "RigModel.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/build/Model.h"
#include "model/build/ModelCache.h"
#include "model/particles/WeaponTrails.h"
#include "textures/AsyncLoader.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

class AnimGeosetsTest : public modeltest::ModelSystemTest {
protected:
    void TearDown() override {
        ModelSetProject2dCallback(nullptr);
        ModelSystemTest::TearDown();
    }
};

// ---------------------------------------------------------------------------
// Custom geosets

struct CustomCall {
    HMODEL__* model;
    C44Matrix matrix;
    int tag;
};
std::vector<CustomCall> g_custom;

void DrawCustom(HMODEL__* model, const C44Matrix& matrix, void* userData) {
    g_custom.push_back({model, matrix, *static_cast<int*>(userData)});
}

}  // namespace

// While the file is read by the asynchronous reader, adds leave the caller's
// id alone and nothing of them, of a move or of a removal, appears once it
// has loaded. On the loaded model the geosets draw at their positions and a
// removal leaves the other ids alone.
TEST_F(AnimGeosetsTest, CustomGeosetsOnlyOnALoadedModel) {
    testsupport::TempFolder dir("custgeosets");
    QFile::SetBasePath((dir.Path() + "/").c_str());
    MDLFileInitialize();
    AsyncFileReadInitialize();
    AsyncFileReadHoldThreadForTest(1);
    std::unique_ptr<MDLDATA> parsed(modeltest::Parse(modeltest::BoxDescription(true)));
    testsupport::WriteBytes(dir.Path() + "/box.mdx", modeltest::AsString(MdlWriteBinary(*parsed)));
    QFile::RebuildHash();
    CStatus status;
    HMODEL__* model = ModelCreate("box.mdx", nullptr, &status);
    ASSERT_NE(model, nullptr) << modeltest::Texts(status);
    ASSERT_FALSE(ModelIsLoaded(model, 0));

    int tags[3] = {1, 2, 3};
    int32_t untouched = 77;
    EXPECT_EQ(ModelCustGeosetAdd(model, C3Vector(1, 0, 0), DrawCustom, &tags[0], &untouched), 0);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(ModelCustGeosetMove(model, 0, C3Vector(0, 4, 0)), 0);
    EXPECT_EQ(ModelCustGeosetRemove(model, 0), 0);

    while (AsyncFileReadStepForTest()) {
        AsyncFileReadPollHandler(nullptr, nullptr);
    }
    ASSERT_TRUE(ModelIsLoaded(model, 0)) << modeltest::Texts(status);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    ASSERT_TRUE(data->IsComplex());
    auto* complex = static_cast<CModelComplex*>(data);
    EXPECT_EQ(complex->m_custGeosets.Count(), 0u);
    C44Matrix placement;
    placement.Translate(C3Vector(10, 0, 0));
    g_custom.clear();
    AnimateAndRender(model, placement);
    EXPECT_TRUE(g_custom.empty());

    int32_t ids[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ModelCustGeosetAdd(model, C3Vector(float(i + 1), 0, 0), DrawCustom, &tags[i], &ids[i]), 1);
    }
    EXPECT_GE(ids[0], 0);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(ModelCustGeosetMove(model, ids[1], C3Vector(0, 4, 0)), 1);
    EXPECT_EQ(ModelCustGeosetRemove(model, ids[2]), 1);
    EXPECT_EQ(ModelCustGeosetAdd(model, C3Vector(), nullptr, nullptr, &untouched), 0);
    EXPECT_EQ(untouched, -1);
    ASSERT_EQ(complex->m_custGeosets.Count(), 2u);

    // Drawn at translation(position) × placement.
    g_custom.clear();
    AnimateAndRender(model, placement);
    ASSERT_EQ(g_custom.size(), 2u);
    EXPECT_EQ(g_custom[0].tag, 1);
    EXPECT_FLOAT_EQ(g_custom[0].matrix.m30, 11.0f);
    EXPECT_EQ(g_custom[1].tag, 2);
    EXPECT_FLOAT_EQ(g_custom[1].matrix.m30, 10.0f);
    EXPECT_FLOAT_EQ(g_custom[1].matrix.m31, 4.0f);
    EXPECT_EQ(g_custom[0].model, model);

    EXPECT_EQ(ModelCustGeosetRemove(model, ids[0]), 1);
    EXPECT_EQ(ModelCustGeosetRemove(model, ids[0]), 0);
    EXPECT_EQ(ModelCustGeosetMove(model, ids[1], C3Vector(5, 0, 0)), 1);
    g_custom.clear();
    AnimateAndRender(model, placement);
    ASSERT_EQ(g_custom.size(), 1u);
    EXPECT_EQ(g_custom[0].tag, 2);
    EXPECT_FLOAT_EQ(g_custom[0].matrix.m30, 15.0f);

    ModelHandleClose(model);
    ModelCacheFlush();
    EXPECT_EQ(ModelLiveCount(), 0u);
    GxuLightShutdown();
    AsyncFileReadHoldThreadForTest(0);
    AsyncFileReadDestroy();
    QFile::Destroy();
}

// A loading model refuses the trail's custom geoset: no trail, and nothing
// left on the model once it has loaded. The loaded model takes one, with the
// blade between its first two pivots.
TEST_F(AnimGeosetsTest, WeaponTrailsNeedALoadedModel) {
    HMODEL__* model = rigtest::NewLoadingModel();
    EXPECT_EQ(WeaponTrailCreate(model), nullptr);
    EXPECT_EQ(ModelFromHandle(model)->commandQueue.Head(), nullptr);
    rigtest::Finish(model, rigtest::RigOptions());
    auto* complex = [&] {
        CModelBase* data = nullptr;
        EXPECT_TRUE(IModelDerefHandle(model, &data));
        return static_cast<CModelComplex*>(data);
    }();
    EXPECT_EQ(complex->m_custGeosets.Count(), 0u);

    WTOBJECT* trail = WeaponTrailCreate(model);
    ASSERT_NE(trail, nullptr);
    ASSERT_EQ(complex->m_custGeosets.Count(), 1u);
    EXPECT_EQ(complex->m_custGeosets[0].m_userData, trail);
    EXPECT_EQ(trail->base, C3Vector(0, 0, 0));
    EXPECT_EQ(trail->tip, C3Vector(1, 0, 0));
    WeaponTrailClose(trail);
    EXPECT_EQ(complex->m_custGeosets.Count(), 0u);
    ModelHandleClose(model);  // the refused trail held no reference
    EXPECT_EQ(ModelLiveCount(), 0u);
}

// ---------------------------------------------------------------------------
// Composite geosets

namespace {

struct GeosetSpec {
    uint32_t material;
    uint32_t vertices;  // 3: one triangle; 4: two
    uint32_t flags = 0;
    uint8_t bone = 0;
    int32_t primType = 3;
};

// A complex model still loading; FinishGeosets loads it with shared geosets
// following `specs` (geoset i has selection group i, its centre at x = 10 i
// and vertex k at x = 10 i + k), `materials` opaque materials and the rig's
// animation, then replays what was recorded meanwhile.
HMODEL__* NewGeosetModel() { return rigtest::NewLoadingModel(); }

void FinishGeosets(HMODEL__* handle, const std::vector<GeosetSpec>& specs, uint32_t materials) {
    CModel* m = ModelFromHandle(handle);
    CModelShared* shared = m->shared;
    const uint32_t n = uint32_t(specs.size());
    const uint32_t records = (n * uint32_t(sizeof(CGeosetShared)) + 15) & ~15u;
    uint32_t bytes = records;
    for (const GeosetSpec& s : specs) {
        bytes += GetGeosetDataSize(s.vertices, 1, s.vertices == 4 ? 6 : 3);
    }
    auto* block = static_cast<uint8_t*>(IModelAllocA16(bytes, __FILE__, __LINE__));
    std::memset(block, 0, bytes);
    auto* geosets = reinterpret_cast<CGeosetShared*>(block);
    uint8_t* at = block + records;
    uint32_t bones = 1;
    for (uint32_t i = 0; i < n; ++i) {
        const GeosetSpec& s = specs[i];
        CGeosetShared* g = new (&geosets[i]) CGeosetShared;
        uint32_t indices = s.vertices == 4 ? 6 : 3;
        g->materialId = s.material;
        g->selectionGroup = i;
        g->colorIndex = i;
        g->flags = s.flags;
        g->numVertices = s.vertices;
        g->numBatches = 1;
        g->numPrimitiveIndices = indices;
        g->vertices = reinterpret_cast<ModelVertex*>(at);
        g->batches = reinterpret_cast<MDLBATCH*>(at + s.vertices * 48);
        g->primitiveIndices = reinterpret_cast<uint16_t*>(at + s.vertices * 48 + 16);
        at += GetGeosetDataSize(s.vertices, 1, indices);
        for (uint32_t k = 0; k < s.vertices; ++k) {
            g->vertices[k].position = C3Vector(float(10 * i + k), float(k & 1), 0);
            g->vertices[k].normal = C3Vector(0, 0, 1);
            g->vertices[k].weights[0] = 255;
            g->vertices[k].bones[0] = s.bone;
        }
        const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(g->primitiveIndices, list, indices * 2);
        g->batches[0] = MDLBATCH();
        g->batches[0].m_primitiveType = s.primType;
        g->batches[0].m_indexCount = uint16_t(indices);
        g->batches[0].m_maxVertex = uint16_t(s.vertices - 1);
        g->center = C3Vector(float(10 * i), 0, 0);
        g->radius = 1.0f;
        bones = s.bone + 1u > bones ? s.bone + 1u : bones;
    }
    shared->m_geosets = geosets;
    shared->m_numGeosets = n;
    shared->m_numMatrices = bones;
    shared->m_pivots.SetCount(3);

    auto* data = new CModelComplex;
    data->m_geosetColors.SetCount(n);
    data->m_textures.SetCount(1);
    for (uint32_t k = 0; k < materials; ++k) {
        auto* ms = new CMaterialShared;
        ms->m_layers.SetCount(1);
        auto* mat = new CMaterial;
        mat->m_shared = MaterialSharedHandleCreate(ms);
        mat->m_layers.SetCount(1);
        mat->m_layers[0].m_vertexFormat = 3;
        *data->m_materials.New() = MaterialHandleCreate(mat);
    }
    data->m_anim = rigtest::BuildRigAnimation(false);
    m->data = data;
    m->state = CMODEL_LOADED;
    ExecuteQueuedActions(m);
}

CModelComplex* Complex(HMODEL__* model) {
    CModelBase* data = nullptr;
    EXPECT_TRUE(IModelDerefHandle(model, &data));
    return static_cast<CModelComplex*>(data);
}

std::vector<uint32_t> DrawnIndexCounts(const modeltest::RecordingDevice& device) {
    std::vector<uint32_t> counts;
    for (const modeltest::DrawRecord& d : device.draws) {
        counts.push_back(d.batch.m_count);
    }
    return counts;
}

}  // namespace

// Hiding and optimising while loading replay in order; the composite takes
// the visible geosets of material 0, material 1's single geoset draws as it
// was; a second pass without showing again draws nothing of material 0, and
// showing everything and optimising merges all three.
// Geosets whose batch starts further into the model's shared index buffer
// (as every geoset after the first does once a device holds that buffer)
// merge all the same: a composite reads each geoset's own index list.
TEST_F(AnimGeosetsTest, GeosetsMergeWhereverTheirBatchStartsInTheSharedIndices) {
    HMODEL__* model = NewGeosetModel();
    FinishGeosets(model, {{0, 3}, {0, 3}}, 1);
    CModelShared* shared = ModelFromHandle(model)->shared;
    shared->m_geosets[1].batches[0].m_firstIndex = 3;
    ASSERT_EQ(ModelOptimizeVisibleGeosets(model), 1);
    CModelComplex* c = Complex(model);
    ASSERT_EQ(c->m_instanceGeosets.Count(), 1u);
    const uint16_t expected[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(c->m_instanceGeosets[0].primitiveIndices, expected, sizeof expected), 0);
    shared->m_geosets[1].batches[0].m_firstIndex = 0;
    ModelHandleClose(model);
    EXPECT_EQ(ModelLiveCount(), 0u);
}

TEST_F(AnimGeosetsTest, VisibleGeosetsOfAMaterialMergeIntoOne) {
    HMODEL__* model = NewGeosetModel();
    ModelHideGeosets(model, 3, 1);
    EXPECT_EQ(ModelOptimizeVisibleGeosets(model), 1);  // recorded
    FinishGeosets(model, {{0, 3}, {0, 4}, {1, 3}, {0, 3}}, 2);
    CModelComplex* c = Complex(model);

    ASSERT_EQ(c->m_instanceGeosets.Count(), 1u);
    ASSERT_EQ(c->m_geosetColors.Count(), 5u);
    const CGeosetShared& composite = c->m_instanceGeosets[0];
    EXPECT_EQ(composite.materialId, 0u);
    EXPECT_EQ(composite.colorIndex, 4u);
    EXPECT_EQ(composite.numVertices, 7u);
    ASSERT_EQ(composite.numPrimitiveIndices, 9u);
    ASSERT_EQ(composite.numBatches, 1u);
    EXPECT_EQ(composite.batches[0].m_primitiveType, 3);
    EXPECT_EQ(composite.batches[0].m_firstIndex, 0u);
    EXPECT_EQ(composite.batches[0].m_indexCount, 9);
    EXPECT_EQ(composite.batches[0].m_minVertex, 0);
    EXPECT_EQ(composite.batches[0].m_maxVertex, 6);
    const uint16_t expected[9] = {0, 1, 2, 3, 4, 5, 5, 4, 6};  // the second offset by 3
    EXPECT_EQ(std::memcmp(composite.primitiveIndices, expected, sizeof expected), 0);
    EXPECT_FLOAT_EQ(composite.vertices[3].position.x, 10.0f);
    EXPECT_FLOAT_EQ(composite.center.x, 5.0f);
    EXPECT_EQ(composite.flags & 0x20, 0u);
    const uint32_t hidden[5] = {1, 1, 0, 1, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c->m_geosetColors[i].m_hidden, hidden[i]) << i;
    }
    EXPECT_EQ(c->m_geosetColors[4].m_color.value, 0xFFFFFFFFu);

    C44Matrix placement;
    AnimateAndRender(model, placement);
    EXPECT_EQ(DrawnIndexCounts(m_device), (std::vector<uint32_t>{3, 9}));

    // The composite's colour record follows vertex alpha like the others.
    ModelSetVertexAlpha(model, 0.5f, GxBlend_Alpha, 0);
    EXPECT_EQ(c->m_geosetColors[4].m_color.a(), 127);

    // Its sources are hidden now: a second pass merges nothing.
    EXPECT_EQ(ModelOptimizeVisibleGeosets(model), 1);
    EXPECT_EQ(c->m_instanceGeosets.Count(), 0u);
    EXPECT_EQ(c->m_geosetColors.Count(), 4u);
    AnimateAndRender(model, placement);
    EXPECT_EQ(DrawnIndexCounts(m_device), (std::vector<uint32_t>{3}));

    ModelHideGeosetsRange(model, 0, 3, 0);
    EXPECT_EQ(ModelOptimizeVisibleGeosets(model), 1);
    ASSERT_EQ(c->m_instanceGeosets.Count(), 1u);
    EXPECT_EQ(c->m_instanceGeosets[0].numVertices, 10u);
    EXPECT_EQ(c->m_geosetColors[4].m_color.value, 0xFFFFFFFFu);
    AnimateAndRender(model, placement);
    EXPECT_EQ(DrawnIndexCounts(m_device), (std::vector<uint32_t>{3, 12}));

    ModelHandleClose(model);
    EXPECT_EQ(ModelLiveCount(), 0u);
}

// Which geosets join and how the composite places its vertices.
TEST_F(AnimGeosetsTest, CompositeMembersAndPlacement) {
    struct Case {
        const char* name;
        std::vector<GeosetSpec> specs;
        uint32_t composites;
        uint32_t compositeVertices;
        bool skinned;
        uint32_t hidden;  // geosets merged (and so hidden)
    } cases[] = {
        {"rigid on one bone", {{0, 3, 0, 1}, {0, 3, 0, 1}}, 1, 6, false, 2},
        {"rigid on two bones", {{0, 3, 0, 0}, {0, 3, 0, 1}}, 1, 6, true, 2},
        {"one skinned", {{0, 3, 0x20, 0}, {0, 3, 0, 0}}, 1, 6, true, 2},
        {"a strip stays alone", {{0, 3}, {0, 3, 0, 0, 4}, {0, 4}}, 1, 7, false, 2},
        {"a projected quad stays alone", {{0, 4, 0x10}, {0, 3}}, 0, 0, false, 0},
        {"a material past the count stays alone", {{0, 3}, {5, 3}}, 0, 0, false, 0},
    };
    for (const Case& k : cases) {
        HMODEL__* model = NewGeosetModel();
        FinishGeosets(model, k.specs, 1);
        EXPECT_EQ(ModelOptimizeVisibleGeosets(model), 1) << k.name;
        CModelComplex* c = Complex(model);
        ASSERT_EQ(c->m_instanceGeosets.Count(), k.composites) << k.name;
        uint32_t hidden = 0;
        for (uint32_t i = 0; i < k.specs.size(); ++i) {
            hidden += c->m_geosetColors[i].m_hidden;
        }
        EXPECT_EQ(hidden, k.hidden) << k.name;
        if (k.composites != 0) {
            EXPECT_EQ(c->m_instanceGeosets[0].numVertices, k.compositeVertices) << k.name;
            EXPECT_EQ((c->m_instanceGeosets[0].flags & 0x20) != 0, k.skinned) << k.name;
        }
        ModelHandleClose(model);
    }
    // A simple model has no composites.
    HMODEL__* box = ModelCreateBox(CAaBox(C3Vector(), C3Vector(1, 1, 1)), nullptr, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ModelOptimizeVisibleGeosets(box), 0);
    ModelHandleClose(box);
    EXPECT_EQ(ModelLiveCount(), 0u);
}

// ---------------------------------------------------------------------------
// 2D projection

namespace {

struct Projection {
    CAaBox bounds;
    CImVector color;
    C44Matrix matrix;
};
std::vector<Projection> g_projections;

void Project(const CAaBox& bounds, CImVector color, const C44Matrix& matrix) {
    g_projections.push_back({bounds, color, matrix});
}

}  // namespace

// A flag-0x10 quad goes to the world's callback with its world box widened
// by 3 in z, instead of to the device; a transform that shrinks it to a
// tenth of its square size hands nothing on; without a callback it draws
// as triangles.
TEST_F(AnimGeosetsTest, ProjectedQuadsReachTheWorldsCallback) {
    HMODEL__* model = NewGeosetModel();
    FinishGeosets(model, {{0, 4, 0x10}, {0, 3}}, 1);
    ModelSetProject2dCallback(Project);
    ModelSetVertexColor(model, 255, 0, 0, 0);

    C44Matrix placement;
    placement.Translate(C3Vector(100, 200, 5));
    g_projections.clear();
    AnimateAndRender(model, placement);
    ASSERT_EQ(g_projections.size(), 1u);
    EXPECT_EQ(DrawnIndexCounts(m_device), (std::vector<uint32_t>{3}));
    const Projection& p = g_projections[0];
    // The quad spans x 0..3, y 0..1 at z 0, moved by the placement.
    EXPECT_FLOAT_EQ(p.bounds.b.x, 100.0f);
    EXPECT_FLOAT_EQ(p.bounds.t.x, 103.0f);
    EXPECT_FLOAT_EQ(p.bounds.b.y, 200.0f);
    EXPECT_FLOAT_EQ(p.bounds.t.y, 201.0f);
    EXPECT_FLOAT_EQ(p.bounds.b.z, 2.0f);
    EXPECT_FLOAT_EQ(p.bounds.t.z, 8.0f);
    EXPECT_EQ(p.color.r(), 255);
    EXPECT_EQ(p.color.g(), 0);
    EXPECT_EQ(p.color.a(), 255);
    // Unrotated and unscaled, the matrix maps the quad's own extent onto the
    // box: x and y swap twice and y is mirrored, so it is a pure scale of
    // (box width / own width) = 1 in x and -1 in y.
    EXPECT_NEAR(p.matrix.m00, 1.0f, 1e-5f);
    EXPECT_NEAR(p.matrix.m11, -1.0f, 1e-5f);
    EXPECT_NEAR(p.matrix.m01, 0.0f, 1e-5f);
    EXPECT_NEAR(p.matrix.m10, 0.0f, 1e-5f);

    // Doubled in size, the box doubles and the matrix still maps the
    // quad's own extent onto it; a scene camera away from the origin moves
    // the box to the world.
    C44Matrix grown = placement;
    grown.Scale(2.0f);
    ModelScenePlaceCamera(C3Vector(1000, 0, 0), C3Vector(0, 1, 0));
    g_projections.clear();
    AnimateAndRender(model, grown);
    ModelRenderScene(nullptr);
    ASSERT_EQ(g_projections.size(), 1u);
    EXPECT_FLOAT_EQ(g_projections[0].bounds.b.x, 1100.0f);
    EXPECT_FLOAT_EQ(g_projections[0].bounds.t.x, 1106.0f);
    EXPECT_NEAR(g_projections[0].matrix.m00, 1.0f, 1e-5f);
    EXPECT_NEAR(g_projections[0].matrix.m11, -1.0f, 1e-5f);
    ModelScenePlaceCamera(C3Vector(), C3Vector(0, 1, 0));
    ModelRenderScene(nullptr);

    C44Matrix shrunk = placement;
    shrunk.Scale(0.3f);
    g_projections.clear();
    AnimateAndRender(model, shrunk);
    EXPECT_TRUE(g_projections.empty());
    EXPECT_EQ(DrawnIndexCounts(m_device), (std::vector<uint32_t>{3}));

    ModelSetProject2dCallback(nullptr);
    AnimateAndRender(model, placement);
    EXPECT_EQ(DrawnIndexCounts(m_device), (std::vector<uint32_t>{6, 3}));
    EXPECT_TRUE(g_projections.empty());

    ModelHandleClose(model);
    EXPECT_EQ(ModelLiveCount(), 0u);
}
