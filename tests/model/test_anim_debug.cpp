// Debug meshes and displays: the box, cylinder and quad generators appended
// into shared arrays, the bounds display recorded while loading and drawn
// with its owner, and the hit-test display of one and of several shapes as
// the recording device sees it.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ModelTestUtil.h"
#include "RecordingDevice.h"
#include "RigModel.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/build/Model.h"
#include "model/build/ModelCache.h"
#include "model/scene/DebugMeshes.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

class AnimDebugTest : public modeltest::ModelSystemTest {};

struct Arrays {
    TQGrowableArray<C3Vector> positions, normals;
    TQGrowableArray<C2Vector> uvs;
    TQGrowableArray<uint16_t> indices;
    TQGrowableArray<MDLBATCH> batches;
};

// Distance of p from the line through a along the unit axis.
float FromAxis(const C3Vector& p, const C3Vector& a, const C3Vector& axis) {
    C3Vector d = p - a;
    float along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
    return (d - axis * along).Mag();
}

}  // namespace

// A cylinder, then a box, then a quad into the same arrays: every index and
// batch bound counts from the vertices already there.
TEST_F(AnimDebugTest, GeneratorsAppendAfterWhatTheArraysHold) {
    Arrays a;
    const C3Vector bottom(1, 2, 3), top(1, 2, 7);
    ASSERT_EQ(CreateCylinderGeometry(bottom, top, 0.5f, a.positions, a.normals, a.uvs, a.indices, a.batches), 1);
    ASSERT_EQ(a.positions.Count(), 66u);
    ASSERT_EQ(a.normals.Count(), 66u);
    ASSERT_EQ(a.uvs.Count(), 66u);
    ASSERT_EQ(a.indices.Count(), 192u);
    ASSERT_EQ(a.batches.Count(), 1u);
    EXPECT_EQ(a.batches[0].m_primitiveType, 3);
    EXPECT_EQ(a.batches[0].m_firstIndex, 0u);
    EXPECT_EQ(a.batches[0].m_indexCount, 192);
    EXPECT_EQ(a.batches[0].m_maxVertex, 65);
    // The b end comes first; rings lie on the radius in their end's plane.
    EXPECT_FLOAT_EQ(a.positions[0].z, 7.0f);
    EXPECT_FLOAT_EQ(a.positions[17].z, 3.0f);
    const C3Vector axis(0, 0, 1);
    for (uint32_t v : {1u, 16u, 18u, 33u, 34u, 49u, 50u, 65u}) {
        EXPECT_NEAR(FromAxis(a.positions[v], bottom, axis), 0.5f, 1e-5f) << v;
        EXPECT_FLOAT_EQ(a.positions[v].z, (v <= 16 || (v >= 34 && v <= 49)) ? 7.0f : 3.0f) << v;
    }
    EXPECT_FLOAT_EQ(a.normals[5].z, 1.0f);
    EXPECT_FLOAT_EQ(a.normals[20].z, -1.0f);
    EXPECT_NEAR(a.normals[40].z, 0.0f, 1e-6f);
    EXPECT_NEAR(a.normals[40].Mag(), 1.0f, 1e-5f);
    const uint16_t firstCap[3] = {2, 1, 0};
    EXPECT_EQ(std::memcmp(a.indices.Ptr(), firstCap, sizeof firstCap), 0);
    const uint16_t firstCapAtA[3] = {17, 18, 19};
    EXPECT_EQ(std::memcmp(a.indices.Ptr() + 48, firstCapAtA, sizeof firstCapAtA), 0);
    const uint16_t firstSide[6] = {51, 50, 34, 35, 51, 34};
    EXPECT_EQ(std::memcmp(a.indices.Ptr() + 96, firstSide, sizeof firstSide), 0);

    uint32_t prim = 0;
    const CAaBox box(C3Vector(-1, -2, -3), C3Vector(1, 2, 3));
    CreateBoxGeometry(box, a.positions, a.normals, a.uvs, a.indices, &prim);
    EXPECT_EQ(prim, 3u);
    ASSERT_EQ(a.positions.Count(), 90u);
    ASSERT_EQ(a.indices.Count(), 228u);
    const uint16_t firstFace[6] = {78, 84, 66, 66, 84, 72};  // minimum x, offset by 66
    EXPECT_EQ(std::memcmp(a.indices.Ptr() + 192, firstFace, sizeof firstFace), 0);
    const uint16_t lastFace[6] = {83, 89, 80, 80, 89, 86};  // maximum z
    EXPECT_EQ(std::memcmp(a.indices.Ptr() + 222, lastFace, sizeof lastFace), 0);
    for (uint32_t i = 192; i < 228; ++i) {
        EXPECT_GE(a.indices[i], 66);
        EXPECT_LE(a.indices[i], 89);
    }
    // Corners 5 (x max, y min, z max) and 2 (x min, y max, z min), each
    // three times, one normal per face.
    const struct {
        uint32_t c, k;
        C3Vector position, normal;
        C2Vector uv;
    } corners[6] = {{5, 0, C3Vector(1, -2, 3), C3Vector(1, 0, 0), C2Vector(0, 0)},
                    {5, 1, C3Vector(1, -2, 3), C3Vector(0, -1, 0), C2Vector(1, 0)},
                    {5, 2, C3Vector(1, -2, 3), C3Vector(0, 0, 1), C2Vector(0, 1)},
                    {2, 0, C3Vector(-1, 2, -3), C3Vector(-1, 0, 0), C2Vector(1, 1)},
                    {2, 1, C3Vector(-1, 2, -3), C3Vector(0, 1, 0), C2Vector(1, 1)},
                    {2, 2, C3Vector(-1, 2, -3), C3Vector(0, 0, -1), C2Vector(1, 0)}};
    for (const auto& c : corners) {
        uint32_t v = 66 + 3 * c.c + c.k;
        EXPECT_EQ(a.positions[v], c.position) << c.c << " " << c.k;
        EXPECT_EQ(a.normals[v], c.normal) << c.c << " " << c.k;
        EXPECT_EQ(a.uvs[v].x, c.uv.x) << c.c << " " << c.k;
        EXPECT_EQ(a.uvs[v].y, c.uv.y) << c.c << " " << c.k;
    }

    CreatePlanarQuadGeometry(C3Vector(0, 0, 1), 4.0f, 2.0f, a.positions, a.normals, a.uvs, a.indices, a.batches);
    ASSERT_EQ(a.positions.Count(), 94u);
    ASSERT_EQ(a.uvs.Count(), 94u);
    ASSERT_EQ(a.batches.Count(), 2u);
    EXPECT_EQ(a.batches[1].m_firstIndex, 228u);
    EXPECT_EQ(a.batches[1].m_indexCount, 6);
    EXPECT_EQ(a.batches[1].m_minVertex, 90);
    EXPECT_EQ(a.batches[1].m_maxVertex, 93);
    const uint16_t quad[6] = {90, 92, 91, 91, 92, 93};
    EXPECT_EQ(std::memcmp(a.indices.Ptr() + 228, quad, sizeof quad), 0);
    EXPECT_EQ(a.positions[90], C3Vector(-2, -1, 1));
    EXPECT_EQ(a.positions[93], C3Vector(2, 1, 1));
    EXPECT_EQ(a.normals[91], C3Vector(0, 0, 1));

    // A second cylinder after all of that: its batch starts at the indices
    // and spans the vertices it added.
    ASSERT_EQ(CreateCylinderGeometry(bottom, top, 0.5f, a.positions, a.normals, a.uvs, a.indices, a.batches), 1);
    ASSERT_EQ(a.batches.Count(), 3u);
    EXPECT_EQ(a.batches[2].m_firstIndex, 234u);
    EXPECT_EQ(a.batches[2].m_minVertex, 94);
    EXPECT_EQ(a.batches[2].m_maxVertex, 159);
    EXPECT_EQ(a.indices[234 + 2], 94);  // first cap triangle ends on the b centre
}

// Cylinders without a usable axis: coincident ends give nothing; an axis
// along the (1, 1, 1) diagonal still gets rings of the radius.
TEST_F(AnimDebugTest, CylinderAxesThatNeedCare) {
    Arrays a;
    EXPECT_EQ(CreateCylinderGeometry(C3Vector(1, 1, 1), C3Vector(1, 1, 1), 1.0f, a.positions, a.normals, a.uvs,
                                     a.indices, a.batches),
              0);
    EXPECT_EQ(a.positions.Count(), 0u);
    EXPECT_EQ(a.indices.Count(), 0u);
    EXPECT_EQ(a.batches.Count(), 0u);
    ASSERT_EQ(CreateCylinderGeometry(C3Vector(), C3Vector(2, 2, 2), 0.25f, a.positions, a.normals, a.uvs, a.indices,
                                     a.batches),
              1);
    const float k = 1.0f / std::sqrt(3.0f);
    for (uint32_t v = 1; v < 66; ++v) {
        if (v == 17) {
            continue;
        }
        EXPECT_NEAR(FromAxis(a.positions[v], C3Vector(), C3Vector(k, k, k)), 0.25f, 1e-5f) << v;
    }
}

// The box model: with no texture it draws half-transparent cyan; a given
// texture is the one it draws with.
TEST_F(AnimDebugTest, BoxModels) {
    HMODEL__* plain = ModelCreateBox(CAaBox(C3Vector(), C3Vector(1, 2, 3)), nullptr, GxBlend_Alpha);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(ModelIsLoaded(plain, 0));
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    ASSERT_TRUE(IModelDerefHandle(plain, &data, &shared));
    ASSERT_FALSE(data->IsComplex());
    EXPECT_EQ(shared->m_numGeosets, 1u);
    EXPECT_EQ(shared->m_geosets[0].numVertices, 24u);
    EXPECT_EQ(shared->m_geosets[0].numPrimitiveIndices, 36u);
    auto* simple = static_cast<CModelSimple*>(data);
    HTEXTURE__* cyan = TextureCreateSolid(CImVector(0x7F00FFFFu), nullptr);
    EXPECT_EQ(simple->m_textures[0].m_texture, cyan);  // solid textures are shared by colour
    HandleClose(reinterpret_cast<HOBJECT__*>(cyan));

    HTEXTURE__* texture = TextureCreateSolid(CImVector(0xFF00FF00u), nullptr);
    ASSERT_NE(texture, nullptr);
    HMODEL__* textured = ModelCreateBox(CAaBox(C3Vector(), C3Vector(1, 1, 1)), texture, 0);
    ASSERT_TRUE(IModelDerefHandle(textured, &data));
    EXPECT_EQ(static_cast<CModelSimple*>(data)->m_textures[0].m_texture, texture);
    HandleClose(reinterpret_cast<HOBJECT__*>(texture));

    C44Matrix placement;
    placement.Translate(C3Vector(0, 0, 4));
    AnimateAndRender(plain, placement);
    ASSERT_EQ(m_device.draws.size(), 1u);
    EXPECT_EQ(m_device.draws[0].blend, GxBlend_Alpha);
    EXPECT_EQ(m_device.draws[0].batch.m_count, 36);
    EXPECT_EQ(m_device.draws[0].culling, 0);  // a see-through box shows its far faces too
    AnimateAndRender(textured, placement);
    ASSERT_EQ(m_device.draws.size(), 1u);
    EXPECT_NE(m_device.draws[0].culling, 0);
    ModelHandleClose(textured);
    ModelHandleClose(plain);
    EXPECT_EQ(ModelLiveCount(), 0u);
}

// Shown while loading, the sphere appears with the load; the box on a
// loading model shows nothing; each show replaces the other; the display
// draws after its owner under the owner's placement, and hiding drops it.
TEST_F(AnimDebugTest, BoundsDisplay) {
    HMODEL__* model = rigtest::NewLoadingModel();
    CModelShared* shared = ModelFromHandle(model)->shared;
    shared->m_bounds.m_center = C3Vector(0, 0, 1);
    shared->m_bounds.m_radius = 2.0f;
    shared->m_bounds.m_min = C3Vector(-1, -1, 0);
    shared->m_bounds.m_max = C3Vector(1, 1, 2);
    ModelShowBoundingSphere(model);
    EXPECT_EQ(ModelIsShowingBoundingSphere(model), 0);
    rigtest::RigOptions opaque;
    opaque.blend = GxBlend_Opaque;
    rigtest::Finish(model, opaque);
    EXPECT_EQ(ModelIsShowingBoundingSphere(model), 1);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    ASSERT_NE(data->m_boundsDisplayModel, nullptr);

    C44Matrix placement;
    placement.Translate(C3Vector(7, 0, 0));
    AnimateAndRender(model, placement);
    ASSERT_EQ(m_device.draws.size(), 2u);
    EXPECT_EQ(m_device.draws[0].blend, GxBlend_Opaque);
    EXPECT_EQ(m_device.draws[1].blend, GxBlend_Alpha);
    EXPECT_FLOAT_EQ(m_device.draws[1].world.m30, 7.0f);

    ModelShowBoundingBox(model);
    EXPECT_EQ(ModelIsShowingBoundingSphere(model), 0);
    CModelShared* boxShared = nullptr;
    ASSERT_TRUE(IModelDerefHandle(data->m_boundsDisplayModel, &boxShared));
    ASSERT_EQ(boxShared->m_geosets[0].numVertices, 24u);
    EXPECT_EQ(boxShared->m_geosets[0].vertices[0].position, C3Vector(-1, -1, 0));
    EXPECT_EQ(boxShared->m_geosets[0].vertices[23].position, C3Vector(1, 1, 2));
    // A sequence change builds it again in the shape it has.
    EXPECT_EQ(ModelSetSequence(model, 1, 0), 1);
    EXPECT_NE(data->m_boundsDisplayModel, nullptr);
    EXPECT_EQ(ModelIsShowingBoundingSphere(model), 0);
    AnimateAndRender(model, placement);
    ASSERT_EQ(m_device.draws.size(), 2u);
    EXPECT_EQ(m_device.draws[1].batch.m_count, 36);

    ModelShowBoundingSphere(model);
    EXPECT_EQ(ModelIsShowingBoundingSphere(model), 1);
    ModelHideBounds(model);
    EXPECT_EQ(ModelIsShowingBoundingSphere(model), 0);
    EXPECT_EQ(data->m_boundsDisplayModel, nullptr);
    ModelHideBounds(model);  // nothing to hide
    AnimateAndRender(model, placement);
    EXPECT_EQ(m_device.draws.size(), 1u);

    // The box on a loading model is not recorded.
    HMODEL__* loading = rigtest::NewLoadingModel();
    ModelShowBoundingBox(loading);
    rigtest::Finish(loading, opaque);
    ASSERT_TRUE(IModelDerefHandle(loading, &data));
    EXPECT_EQ(data->m_boundsDisplayModel, nullptr);

    ModelHandleClose(loading);
    ModelHandleClose(model);
    EXPECT_EQ(ModelLiveCount(), 0u);
}

// One shape: an unskinned red geoset placed by that shape's bone. Two
// shapes: skinned, each shape's vertices on its own bone, the plane a flat
// quad about its pivot. Hiding drops the geoset and its colour record but
// keeps the texture slot and material; a simple model shows nothing.
TEST_F(AnimDebugTest, HitTestDisplay) {
    struct Case {
        const char* name;
        std::string extra;
        uint32_t vertices;
        bool skinned;
    } cases[] = {
        {"one cylinder", "", 66, false},
        {"cylinder and plane", "hittest Plate parent=Root shape=3 values=2,1\npivot 0 0 1\n", 70, true},
    };
    const CModelCreate create = {MODEL_LOAD_HIT_TESTS, nullptr, 0, nullptr, 0, nullptr, 0};
    for (const Case& k : cases) {
        std::unique_ptr<MDLDATA> parsed(modeltest::Parse(modeltest::BoxDescription(true) + k.extra));
        QStrCopy(parsed->m_fileName, k.skinned ? "hit2.mdl" : "hit1.mdl", sizeof parsed->m_fileName);
        CStatus status;
        HMODEL__* model = ModelCreate(*parsed, &create, &status);
        ASSERT_NE(model, nullptr) << modeltest::Texts(status);
        CModelBase* data = nullptr;
        CModelShared* shared = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &data, &shared)) << k.name;
        auto* c = static_cast<CModelComplex*>(data);
        const uint32_t shapes = shared->m_hitTests.Count();
        ASSERT_EQ(shapes, k.skinned ? 2u : 1u) << k.name;
        const uint32_t colors = c->m_geosetColors.Count();
        const uint32_t textures = c->m_textures.Count();
        const uint32_t materials = c->m_materials.Count();

        ModelShowHitTestGeometry(model);
        ModelShowHitTestGeometry(model);  // shown already: nothing more
        EXPECT_EQ(ModelIsShowingHitTestGeometry(model), 1) << k.name;
        ASSERT_EQ(c->m_instanceGeosets.Count(), 1u) << k.name;
        EXPECT_EQ(c->m_geosetColors.Count(), colors + 1) << k.name;
        EXPECT_EQ(c->m_textures.Count(), textures + 1) << k.name;
        EXPECT_EQ(c->m_materials.Count(), materials + 1) << k.name;
        HTEXTURE__* red = TextureCreateSolid(CImVector(0x7FFF0000u), nullptr);
        EXPECT_EQ(c->m_textures[textures].m_texture, red) << k.name;  // solid textures are shared by colour
        HandleClose(reinterpret_cast<HOBJECT__*>(red));
        const CGeosetShared& g = c->m_instanceGeosets[0];
        ASSERT_EQ(g.numVertices, k.vertices) << k.name;
        EXPECT_EQ((g.flags & 0x20) != 0, k.skinned) << k.name;
        EXPECT_EQ(g.colorIndex, colors) << k.name;
        const uint32_t firstBone = shared->m_numMatrices - shapes;
        for (uint32_t v = 0; v < g.numVertices; ++v) {
            uint32_t shape = v < 66 ? 0 : 1;
            ASSERT_EQ(g.vertices[v].bones[0], firstBone + shape) << k.name << v;
            ASSERT_EQ(g.vertices[v].weights[0], 255) << k.name << v;
            ASSERT_EQ(g.vertices[v].weights[1], 0) << k.name << v;
        }
        if (k.skinned) {
            // The plane: length 2 along x, width 1 along y, about pivot (0, 0, 1).
            EXPECT_EQ(g.vertices[66].position, C3Vector(-1, -0.5f, 1)) << k.name;
            EXPECT_EQ(g.vertices[69].position, C3Vector(1, 0.5f, 1)) << k.name;
        }

        C44Matrix placement;
        placement.Translate(C3Vector(0, 3, 0));
        AnimateAndRender(model, placement);
        const modeltest::DrawRecord* cylinder = nullptr;
        for (const modeltest::DrawRecord& d : m_device.draws) {
            if (d.batch.m_count == 192) {
                cylinder = &d;
            }
        }
        ASSERT_NE(cylinder, nullptr) << k.name;
        EXPECT_EQ(cylinder->blend, GxBlend_Alpha) << k.name;
        if (!k.skinned) {
            const C44Matrix* bones = MatrixDerefBones(data);
            ASSERT_NE(bones, nullptr);
            EXPECT_EQ(std::memcmp(&cylinder->world, &bones[firstBone], sizeof(C44Matrix)), 0) << k.name;
        }

        ModelHideHitTestGeometry(model);
        EXPECT_EQ(ModelIsShowingHitTestGeometry(model), 0) << k.name;
        EXPECT_EQ(c->m_instanceGeosets.Count(), 0u) << k.name;
        EXPECT_EQ(c->m_geosetColors.Count(), colors) << k.name;
        EXPECT_EQ(c->m_textures.Count(), textures + 1) << k.name;
        ModelShowHitTestGeometry(model);
        EXPECT_EQ(c->m_textures.Count(), textures + 2) << k.name;
        EXPECT_EQ(c->m_materials.Count(), materials + 2) << k.name;
        EXPECT_EQ(c->m_instanceGeosets.Count(), 1u) << k.name;
        ModelHandleClose(model);
    }
    HMODEL__* box = ModelCreateBox(CAaBox(C3Vector(), C3Vector(1, 1, 1)), nullptr, 0);
    ModelShowHitTestGeometry(box);
    EXPECT_EQ(ModelIsShowingHitTestGeometry(box), 0);
    ModelHideHitTestGeometry(box);
    ModelHandleClose(box);
    ModelCacheFlush();
    GxuLightShutdown();
    EXPECT_EQ(ModelLiveCount(), 0u);
}
