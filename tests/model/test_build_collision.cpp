// Collision meshes and their segment test, hit-test shapes, and the
// procedural sphere and box meshes.

#include <cfloat>
#include <cmath>
#include <memory>

#include "ModelTestUtil.h"
#include "RecordingDevice.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "model/build/CollisionData.h"
#include "model/build/Model.h"
#include "model/build/ModelBuild.h"
#include "model/build/ModelMesh.h"
#include "model/IModel.h"
#include "model/anim/Anim.h"
#include "model/anim/ModelAnimate.h"
#include "textures/Textures.h"

namespace {

using modeltest::Parse;

// Fixture for the tests below. Suite setup brings up the device and then textures once for all of
// them, while TearDown runs after each test and demands that no model is left alive. A test must
// therefore close each model handle it opens, and those that load a record under a file name also
// flush the model cache before they end.
class CollisionTest : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        TextureInitialize();
    }
    static void TearDownTestSuite() {
        GxuLightShutdown();  // the light list keeps released records until then
        // Textures go down while the device is still up, because they were brought up after it.
        // The base class teardown must stay behind every call that releases textures or models.
        TextureCacheShutDown();
        TextureDestroy();
        ModelCacheFlush();
        GxDeviceTest::TearDownTestSuite();
        QRegDestroy();
    }
    void TearDown() override { EXPECT_EQ(ModelLiveCount(), 0u); }
};

TEST_F(CollisionTest, BoxCollisionHasOutwardNormalsAndSegmentHitsAtTheirFraction) {
    CAaBox box(C3Vector(-1, -1, 0), C3Vector(1, 1, 2));
    HCOLLISIONDATA__* handle = CollisionDataCreate(box);
    CCollisionData* data = CollisionFromHandle(handle);
    ASSERT_EQ(data->m_vertices.Count(), 8u);
    ASSERT_EQ(data->m_triIndices.Count(), 36u);
    // Twelve triangles use 12 * 3 = 36 indices into 8 shared corners. Normals are stored per
    // triangle and not per corner, so m_normals is indexed by the triangle number alone.
    ASSERT_EQ(data->m_normals.Count(), 12u);
    EXPECT_EQ(data->m_aaBox.b.z, 0.0f);  // the box it was made from
    EXPECT_EQ(data->m_aaBox.t.z, 2.0f);
    for (uint32_t t = 0; t < 12; ++t) {
        C3Vector a = data->m_vertices[data->m_triIndices[3 * t]];
        C3Vector n = data->m_normals[t];
        EXPECT_NEAR(n.Mag(), 1.0f, 1e-6f) << t;
        // Out of the box: from the centre to a corner of the face, along n.
        C3Vector out = a - box.Center();
        // The sign tells outward from inward. The centre is (0, 0, 1), so for corner (1, 1, 2) of
        // the top face out is (1, 1, 1), and the normal (0, 0, 1) gives +1 where an inward one
        // would give -1.
        EXPECT_GT(C3Vector::Dot(out, n), 0.0f) << t;
    }
    C44Matrix identity;
    // Here hit is the expected return value and fraction the expected output, which is written on
    // a miss too. In the third case the segment is 1 long and the top face is 3 away, so the call
    // returns 0 but still reports 3 / 1 = 3. FLT_MAX means that nothing lies ahead or that the
    // segment is too short to have a direction.
    struct Case {
        C3Vector start, end;
        int hit;
        float fraction;
    } cases[] = {
        {C3Vector(-3, 0, 1), C3Vector(3, 0, 1), 1, 2.0f / 6.0f},  // enters the x = -1 face
        {C3Vector(0, 0, 5), C3Vector(0, 0, 2), 1, 1.0f},          // hit exactly at the end
        {C3Vector(0, 0, 5), C3Vector(0, 0, 4), 0, 3.0f},          // nearest hit past the end
        {C3Vector(0, 0, 5), C3Vector(0, 0, 6), 0, FLT_MAX},       // pointing away
        {C3Vector(5, 5, 5), C3Vector(5, 5, 5), 0, FLT_MAX},       // no length
        {C3Vector(0, 0, 0), C3Vector(0, 0, 1e-7f), 0, FLT_MAX},  // shorter than 2^-22, on a face
    };
    for (const Case& c : cases) {
        float fraction = 0.0f;
        EXPECT_EQ(CollisionDataVectorIntersect(handle, identity, c.start, c.end, fraction), c.hit);
        // FLT_MAX is compared with zero tolerance because it is a marker stored as is. The other
        // fractions come from a division and get a small margin. Since fraction is reset to 0 for
        // each case, a value left from the case before cannot pass.
        EXPECT_NEAR(fraction, c.fraction, c.fraction == FLT_MAX ? 0.0f : 1e-5f);
    }
    // The placement moves the mesh, not the segment.
    C44Matrix moved;
    // After the move the box spans x = 9 to 11. The segment from -3 to 3 no longer reaches it,
    // while the one from 7 to 13 enters at 9, again 2 / 6 of its length.
    moved.Translate(C3Vector(10, 0, 0));
    float fraction = 0.0f;
    EXPECT_EQ(CollisionDataVectorIntersect(handle, moved, C3Vector(-3, 0, 1), C3Vector(3, 0, 1), fraction), 0);
    EXPECT_EQ(CollisionDataVectorIntersect(handle, moved, C3Vector(7, 0, 1), C3Vector(13, 0, 1), fraction), 1);
    EXPECT_NEAR(fraction, 2.0f / 6.0f, 1e-5f);
    // The data pointer was taken from this handle and is read up to here, so the close comes last.
    HandleClose(reinterpret_cast<HOBJECT__*>(handle));
}

TEST_F(CollisionTest, ModelCollisionAndItsDebugDisplay) {
    std::unique_ptr<MDLDATA> record(Parse(modeltest::BoxDescription(false)));
    QStrCopy(record->m_fileName, "collide.mdl", sizeof record->m_fileName);
    CStatus status;
    HMODEL__* model = ModelCreate(*record, nullptr, &status);
    ASSERT_NE(model, nullptr);
    float fraction = 0.0f;
    C44Matrix identity;
    // The file's one triangle lies in z = 0 over (0,0), (1,0), (0,1).
    EXPECT_EQ(
        ModelCollisionVectorIntersect(model, identity, C3Vector(0.25f, 0.25f, 1), C3Vector(0.25f, 0.25f, -1), fraction),
        1);
    // The segment runs from z = 1 to z = -1 and crosses the plane z = 0 halfway.
    EXPECT_NEAR(fraction, 0.5f, 1e-6f);
    // At (0.9, 0.9) the sum x + y is 1.8, past the triangle's long edge x + y = 1. The segment
    // crosses the plane but not the triangle, so there is no hit.
    EXPECT_EQ(
        ModelCollisionVectorIntersect(model, identity, C3Vector(0.9f, 0.9f, 1), C3Vector(0.9f, 0.9f, -1), fraction), 0);
    // Showing builds a separate model and keeps its handle in m_collisionDisplayModel. That handle
    // doubles as the shown state: the second call finds it and keeps it, and hiding sets it back
    // to null.
    ModelShowCollision(model, 1);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    HMODEL__* display = data->m_collisionDisplayModel;
    ASSERT_NE(display, nullptr);
    ModelShowCollision(model, 1);
    EXPECT_EQ(data->m_collisionDisplayModel, display);  // showing twice keeps one
    CModelShared* shared = nullptr;
    IModelDerefHandle(display, &shared);
    EXPECT_EQ(shared->m_geosets[0].numVertices, 3u);
    // Each corner carries its triangle's facet normal; drawn blended in
    // half-transparent white.
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_FLOAT_EQ(shared->m_geosets[0].vertices[v].normal.z, 1.0f) << v;
    }
    CModelBase* displayData = nullptr;
    ASSERT_TRUE(IModelDerefHandle(display, &displayData));
    auto* displaySimple = static_cast<CModelSimple*>(displayData);
    // The top byte 0x7F is the alpha, 127 of 255. Comparing handles works because asking again for
    // the same solid colour yields the same texture. The request also opens a reference of its
    // own, which has to be closed here.
    HTEXTURE__* halfWhite = TextureCreateSolid(CImVector(0x7FFFFFFFu), nullptr);
    EXPECT_EQ(displaySimple->m_textures[0].m_texture, halfWhite);
    HandleClose(reinterpret_cast<HOBJECT__*>(halfWhite));
    EXPECT_EQ(MaterialFromHandle(displaySimple->m_materials[0])->m_layers[0].m_blendMode, uint32_t(GxBlend_Alpha));
    ModelShowCollision(model, 0);
    // Hiding a second time finds no display model and must do nothing, so callers need not track
    // whether it is shown.
    ModelShowCollision(model, 0);
    EXPECT_EQ(data->m_collisionDisplayModel, nullptr);
    ModelHandleClose(model);
    ModelCacheFlush();
}

TEST_F(CollisionTest, CollisionBoxFacesOutwardAndDrawsUnderTheModelMatrix) {
    // Every triangle of the box lies in one face, carries that face's
    // normal and is wound outward; each face takes two triangles.
    const CAaBox box(C3Vector(-1, -2, -3), C3Vector(4, 5, 6));
    // The box is given as its four edges along x, each with its low-x end first, and y changes
    // before z from one edge to the next. The 4 * 2 points are the eight corners, and the builder
    // relies on this order when it picks the corners of a face.
    const C3Vector edges[4][2] = {{C3Vector(-1, -2, -3), C3Vector(4, -2, -3)},
                                  {C3Vector(-1, 5, -3), C3Vector(4, 5, -3)},
                                  {C3Vector(-1, -2, 6), C3Vector(4, -2, 6)},
                                  {C3Vector(-1, 5, 6), C3Vector(4, 5, 6)}};
    const C3Vector faceNormals[6] = {C3Vector(1, 0, 0),  C3Vector(-1, 0, 0), C3Vector(0, 1, 0),
                                     C3Vector(0, -1, 0), C3Vector(0, 0, 1),  C3Vector(0, 0, -1)};
    C3Vector positions[24], normals[24];
    const uint16_t* indices = nullptr;
    // There are 24 vertices and not 8, because a corner belongs to three faces with different
    // normals and needs one copy for each: 6 faces * 4 corners. The index list comes back as a
    // pointer, with 12 * 3 entries read below.
    BuildDisplayBox(edges, faceNormals, positions, normals, &indices);
    ASSERT_NE(indices, nullptr);
    int perFace[6] = {0, 0, 0, 0, 0, 0};
    for (int t = 0; t < 12; ++t) {
        const C3Vector& a = positions[indices[3 * t]];
        const C3Vector& b = positions[indices[3 * t + 1]];
        const C3Vector& c = positions[indices[3 * t + 2]];
        const C3Vector& n = normals[indices[3 * t]];
        EXPECT_TRUE(n == normals[indices[3 * t + 1]] && n == normals[indices[3 * t + 2]]) << t;
        // The face's plane: the box's side that n points to.
        float side = C3Vector::Dot(n, n.x + n.y + n.z > 0 ? box.t : box.b);
        // Worked for n = (0, -1, 0): the components add up to -1, so box.b is used and side is
        // (-2) * (-1) = 2. A vertex on the face y = -2 gives the same 2, and one on any other
        // plane of constant y does not.
        EXPECT_FLOAT_EQ(C3Vector::Dot(a, n), side) << t;
        EXPECT_FLOAT_EQ(C3Vector::Dot(b, n), side) << t;
        EXPECT_FLOAT_EQ(C3Vector::Dot(c, n), side) << t;
        // The cross product of the edges, taken in index order, must point the same way as the
        // stored normal. Swapping two indices of a triangle would flip its sign.
        EXPECT_GT(C3Vector::Dot(C3Vector::Cross(b - a, c - a), n), 0.0f) << t;
        for (int f = 0; f < 6; ++f) {
            // The comparison adds 1 or 0. With twelve triangles, a count of two on each of the six
            // faces also proves that no triangle carries some other normal.
            perFace[f] += n == faceNormals[f];
        }
    }
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(perFace[f], 2) << f;
    }

    // Shown as the model's custom geoset, drawn half-transparent without
    // depth writes under the matrix it is given, states restored after.
    std::unique_ptr<MDLDATA> record(Parse(modeltest::BoxDescription(false)));
    QStrCopy(record->m_fileName, "boxed.mdl", sizeof record->m_fileName);
    CStatus status;
    HMODEL__* model = ModelCreate(*record, nullptr, &status);
    ASSERT_NE(model, nullptr);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    auto* simple = static_cast<CModelSimple*>(data);
    ModelShowCollisionAaBox(model, 1);
    // The box is not a model of its own but a custom geoset of this one, found again by its id.
    // 0xFFFFFFFF stands for no box shown.
    uint32_t id = data->m_collisionBoxGeosetId;
    ASSERT_NE(id, 0xFFFFFFFFu);
    ModelShowCollisionAaBox(model, 1);
    EXPECT_EQ(data->m_collisionBoxGeosetId, id);  // showing twice keeps one
    ASSERT_EQ(simple->m_custGeosets.Count(), 1u);
    ASSERT_EQ(simple->m_custGeosets[0].m_callback, &CollisionDataAABoxRenderCallback);
    {
        modeltest::RecordingDevice device;
        // The depth of the render state stack is taken before the draw. During the draw it must be
        // one deeper and afterwards the same again, which shows that the callback's push and pop
        // are balanced.
        uint32_t depth = GxRsStackOffset();
        C44Matrix placement;
        // m30 is the x translation. The draw must see 7 in the world matrix, and the matrix read
        // back after the callback must hold 0 again, so that later draws are not shifted.
        placement.m30 = 7.0f;
        // The callback is called directly, without rendering the model, so the one recorded draw
        // can only come from the box.
        simple->m_custGeosets[0].m_callback(model, placement, nullptr);
        ASSERT_EQ(device.draws.size(), 1u);
        const modeltest::DrawRecord& draw = device.draws[0];
        EXPECT_EQ(draw.batch.m_primType, GxPrim_Triangles);
        EXPECT_EQ(draw.batch.m_count, 36u);
        EXPECT_EQ(draw.blend, int32_t(GxBlend_Alpha));
        EXPECT_EQ(draw.depthWrite, 0);
        EXPECT_EQ(draw.stackDepth, depth + 1);
        EXPECT_FLOAT_EQ(draw.world.m30, 7.0f);
        EXPECT_EQ(GxRsStackOffset(), depth);
        C44Matrix world;
        GxXform(GxXform_World, world);
        EXPECT_FLOAT_EQ(world.m30, 0.0f);
    }
    // A copy has no custom geosets: it shows the box only when asked itself.
    HMODEL__* copy = ModelDuplicate(model, 0);
    CModelBase* copyData = nullptr;
    ASSERT_TRUE(IModelDerefHandle(copy, &copyData));
    EXPECT_EQ(copyData->m_collisionBoxGeosetId, 0xFFFFFFFFu);
    ModelShowCollisionAaBox(copy, 1);
    EXPECT_NE(copyData->m_collisionBoxGeosetId, 0xFFFFFFFFu);
    // Both boxes are the first custom geoset of their model, yet their ids differ. An id is
    // therefore not a position in m_custGeosets and must not be used as one.
    EXPECT_NE(copyData->m_collisionBoxGeosetId, id);
    ModelHandleClose(copy);
    ModelShowCollisionAaBox(model, 0);
    ModelShowCollisionAaBox(model, 0);
    EXPECT_EQ(data->m_collisionBoxGeosetId, 0xFFFFFFFFu);
    // After hiding, the entry may be gone or may remain with a null callback, and both are
    // accepted. Code that walks m_custGeosets has to check the callback before calling it.
    EXPECT_TRUE(simple->m_custGeosets.Count() == 0 || simple->m_custGeosets[0].m_callback == nullptr);
    ModelHandleClose(model);

    // A model without collision data never gets the box.
    HTEXTURE__* texture = TextureCreateSolid(CImVector(0xFFFFFFFFu), nullptr);
    const C3Vector p[3] = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(0, 1, 0)};
    const C3Vector n[3] = {C3Vector(0, 0, 1), C3Vector(0, 0, 1), C3Vector(0, 0, 1)};
    const C2Vector uv[3] = {C2Vector(0, 0), C2Vector(0, 0), C2Vector(0, 0)};
    const uint16_t tri[3] = {0, 1, 2};
    HMODEL__* mesh = ModelCreateSimpleMesh("plain", 3, p, n, uv, 3, tri, 3, texture, 0, 0, CImVector(0xFFFFFFFFu), 0);
    HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    // This mesh is made from plain arrays and carries no collision data, so the request is ignored
    // without an error and the id stays at its empty value.
    ModelShowCollisionAaBox(mesh, 1);
    CModelBase* meshData = nullptr;
    ASSERT_TRUE(IModelDerefHandle(mesh, &meshData));
    EXPECT_EQ(meshData->m_collisionBoxGeosetId, 0xFFFFFFFFu);
    ModelHandleClose(mesh);
    ModelCacheFlush();
}

TEST_F(CollisionTest, CollisionNormalLinesGoOnlyToComplexModels) {
    std::unique_ptr<MDLDATA> record(Parse(modeltest::BoxDescription(true)));
    QStrCopy(record->m_fileName, "lines.mdl", sizeof record->m_fileName);
    CStatus status;
    HMODEL__* model = ModelCreate(*record, nullptr, &status);
    ASSERT_NE(model, nullptr);
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data, &shared));
    // The cast to CModelComplex below is unchecked, so the kind of the model is established first.
    // Passing true to BoxDescription yields a complex model, where the tests above pass false and
    // get a simple one.
    ASSERT_TRUE(data->IsComplex());
    const CCollisionData* collision = CollisionFromHandle(shared->m_collision);
    ASSERT_NE(collision, nullptr);
    auto* complex = static_cast<CModelComplex*>(data);
    // The new lines are appended to m_instanceGeosets, so the count before the call is also the
    // index of the added geoset.
    uint32_t before = complex->m_instanceGeosets.Count();
    ASSERT_EQ(CreateCollisionDisplayNormals(*collision, model), 1);
    ASSERT_EQ(complex->m_instanceGeosets.Count(), before + 1);
    // One triangle (0,0,0), (1,0,0), (0,1,0) with normal +z: one line from
    // its centre, as long as the box's smallest side but at least 1.
    const CGeosetShared& lines = complex->m_instanceGeosets[before];
    ASSERT_EQ(lines.numVertices, 2u);
    EXPECT_EQ(lines.batches[0].m_primitiveType, 1);
    EXPECT_NEAR(lines.vertices[0].position.x, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(lines.vertices[0].position.z, 0.0f, 1e-6f);
    // The triangle is flat, so the smallest side of its box is 0 in z, and the lower limit raises
    // the length to 1. The line starts at the centre (1/3, 1/3, 0) and ends at z = 0 + 1.
    EXPECT_NEAR(lines.vertices[1].position.z, 1.0f, 1e-6f);
    // The debug model is a simple mesh: it keeps its triangles alone.
    ModelShowCollision(model, 1);
    ASSERT_NE(data->m_collisionDisplayModel, nullptr);
    EXPECT_EQ(CreateCollisionDisplayNormals(*collision, data->m_collisionDisplayModel), 0);
    // The debug model is still shown at this point. Closing the model must release it too, or the
    // live count checked in TearDown would not reach zero.
    ModelHandleClose(model);
    ModelCacheFlush();
}

TEST_F(CollisionTest, HitTestShapesFromTheBinaryImage) {
    // The meaning of the values depends on the shape: two corners for 0, then base, height and
    // radius for 1, and centre and radius for 2. Shape 3 takes just two numbers, the first of
    // which lands in m_pointA.x.
    std::string description =
        "version 800\nmodel H\nbone Root\n"
        "hittest Box parent=Root shape=0 values=-1,-2,-3,1,2,3\n"
        "hittest Cyl parent=Root shape=1 values=1,2,3,4,0.5\n"
        "hittest Ball parent=Root shape=2 values=1,2,3,4\n"
        "hittest Flat parent=Root shape=3 values=5,6\n";
    std::unique_ptr<MDLDATA> record(Parse(description));
    std::vector<uint8_t> file = MdlWriteBinary(*record);
    CModelComplex model;
    CModelShared shared;
    CStatus status;
    // The reader gets the image from behind its first four bytes, and the size shrinks by the same
    // four so that it does not run past the end.
    ASSERT_TRUE(MdxReadHitTestData(file.data() + 4, uint32_t(file.size() - 4), &model, &shared, &status));
    ASSERT_EQ(shared.m_hitTests.Count(), 4u);
    // The shapes go into the shared part, while the matrices belong to the single model, one for
    // each shape. Both arrays must keep the same length.
    EXPECT_EQ(model.m_hitTestMatrices.Count(), 4u);
    EXPECT_FLOAT_EQ(shared.m_hitTests[0].m_pointA.y, -2.0f);
    EXPECT_FLOAT_EQ(shared.m_hitTests[0].m_pointB.z, 3.0f);
    // The cylinder's base is at z = 3 and its height is 4, so the top point is stored at 3 + 4 =
    // 7. The height itself is not kept as a number.
    EXPECT_FLOAT_EQ(shared.m_hitTests[1].m_pointB.z, 7.0f);  // base raised by the height
    EXPECT_FLOAT_EQ(shared.m_hitTests[1].m_radius, 0.5f);
    EXPECT_FLOAT_EQ(shared.m_hitTests[2].m_radius, 4.0f);
    EXPECT_FLOAT_EQ(shared.m_hitTests[3].m_pointA.x, 5.0f);
    EXPECT_FLOAT_EQ(shared.m_hitTests[3].m_pointB.x, 0.0f);
    // A record whose type has no shape: the chunk is damaged, the load fails.
    record->m_hitTestShapes[2].m_shapeType = 7;
    std::vector<uint8_t> bad = MdlWriteBinary(*record);
    CModelComplex model2;
    CModelShared shared2;
    // The damaged record is the third of four, so two good ones are read before the failure. A
    // fresh model and shared part keep the first result out of it, while status is reused and must
    // rise to fatal.
    EXPECT_FALSE(MdxReadHitTestData(bad.data() + 4, uint32_t(bad.size() - 4), &model2, &shared2, &status));
    EXPECT_EQ(status.GetHighestSeverity(), STATUS_FATAL);
}

TEST_F(CollisionTest, SphereMeshFollowsItsStrip) {
    TQGrowableArray<C3Vector> positions, normals;
    TQGrowableArray<C2Vector> uvs;
    TQGrowableArray<uint16_t> indices;
    TQGrowableArray<MDLBATCH> batches;
    CAaSphere sphere(C3Vector(1, 2, 3), 2.0f);
    ASSERT_EQ(CreateSphereGeometry(sphere, positions, normals, uvs, indices, batches), 1);
    // The sphere is cut into 16 bands from pole to pole, which leaves 15 rings between them, each
    // with 15 vertices. With the two poles that makes 15 * 15 + 2 = 227: vertex 0 is the top, 1 to
    // 15 the first ring and 226 the bottom.
    ASSERT_EQ(positions.Count(), 227u);
    ASSERT_EQ(indices.Count(), 527u);
    EXPECT_FLOAT_EQ(positions[0].z, 5.0f);
    EXPECT_FLOAT_EQ(positions[226].z, 1.0f);
    float s = float(std::sin(3.1415927 / 16)), c = float(std::cos(3.1415927 / 16));
    // Vertex 1 lies one step of pi / 16 below the top, turned towards +y. With radius 2 and centre
    // (1, 2, 3) that gives y = 2 + 2 * 0.195 = 2.39 and z = 3 + 2 * 0.981 = 4.96.
    EXPECT_NEAR(positions[1].y, 2 + 2 * s, 1e-5f);
    EXPECT_NEAR(positions[1].z, 3 + 2 * c, 1e-5f);
    EXPECT_NEAR(normals[1].y, s, 1e-6f);
    // The strip circles the top cap by returning to vertex 0 after each ring vertex. Every second
    // triangle then has two equal corners and covers nothing. After 15 the ring closes through 1,
    // and the repeated zeros lead on to the next band, which zigzags between ring two (16, 17) and
    // ring one (1, 2).
    const uint16_t head[38] = {1, 0,  2, 0,  3, 0,  4, 0,  5, 0,  6, 0, 7, 0, 8, 0,  9, 0,  10,
                               0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 0, 1, 0, 0, 0, 16, 1, 17, 2};
    for (int i = 0; i < 38; ++i) {
        EXPECT_EQ(indices[i], head[i]) << i;
    }
    // The bottom cap mirrors this around vertex 226. The last ring is 211 to 225, so 211 follows
    // 225 to close it. The last of the 527 indices is at 520 + 6.
    const uint16_t tail[7] = {226, 224, 226, 225, 226, 211, 226};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(indices[520 + i], tail[i]) << i;
    }
    EXPECT_EQ(batches[0].m_primitiveType, 4);
    EXPECT_EQ(batches[0].m_indexCount, 527);
    // A second sphere into the same arrays offsets its indices and batch.
    ASSERT_EQ(CreateSphereGeometry(sphere, positions, normals, uvs, indices, batches), 1);
    EXPECT_EQ(indices[527], 1 + 227);
    EXPECT_EQ(batches[1].m_firstIndex, 527u);
    EXPECT_EQ(batches[1].m_minVertex, 227);
    // The range is inclusive: the second sphere takes vertices 227 to 227 + 226 = 453.
    EXPECT_EQ(batches[1].m_maxVertex, 453);
    // A radius of zero gives no model at all, so callers must be ready for a null handle.
    EXPECT_EQ(ModelCreateSolidSphere(0.0f, nullptr), nullptr);
    HMODEL__* model = ModelCreateSolidSphere(1.0f, nullptr);
    ASSERT_NE(model, nullptr);
    CModelShared* shared = nullptr;
    IModelDerefHandle(model, &shared);
    EXPECT_EQ(shared->m_geosets[0].numPrimitiveIndices, 527u);
    EXPECT_FLOAT_EQ(shared->m_bounds.m_min.z, -1.0f);
    EXPECT_FLOAT_EQ(shared->m_bounds.m_max.z, 1.0f);
    ModelHandleClose(model);
}

TEST_F(CollisionTest, BoxMeshAndAddedGeosets) {
    CModelShared shared;
    CModelSimple data;
    FillBoxMesh(&data, &shared, CAaBox(C3Vector(-0.5f, -0.5f, 0), C3Vector(0.5f, 0.5f, 1)), nullptr, 0);
    ASSERT_EQ(shared.m_numGeosets, 1u);
    const CGeosetShared& g = shared.m_geosets[0];
    // Each of the 6 faces has 4 vertices of its own, so that its normal stays flat, and 2
    // triangles with 6 indices: 24 vertices and 36 indices.
    EXPECT_EQ(g.numVertices, 24u);
    EXPECT_EQ(g.numPrimitiveIndices, 36u);
    EXPECT_EQ(g.batches[0].m_primitiveType, 3);
    EXPECT_FLOAT_EQ(shared.m_bounds.m_center.z, 0.5f);
    // Each triangle winds so its face normal is the vertices' normal.
    for (uint32_t t = 0; t < 12; ++t) {
        const ModelVertex& a = g.vertices[g.primitiveIndices[3 * t]];
        const ModelVertex& b = g.vertices[g.primitiveIndices[3 * t + 1]];
        const ModelVertex& c = g.vertices[g.primitiveIndices[3 * t + 2]];
        C3Vector n = C3Vector::Cross(b.position - a.position, c.position - a.position);
        EXPECT_GT(C3Vector::Dot(n, a.normal), 0.0f) << t;
    }
    EXPECT_EQ(MaterialFromHandle(data.m_materials[0])->m_layers.Count(), 1u);
}

// Frame number handed to the animation code. It stays at 1 throughout, so a model animated once
// counts as animated this frame for the rest of its test.
uint32_t g_frame = 1;
uint32_t Frame() { return g_frame; }

TEST_F(CollisionTest, GeometryRayTestsSkinTheAnimatedModel) {
    ModelAnimateInitialize();
    ModelSetFrameCounter(Frame);
    // The model is put together by hand: an empty object, its mesh, the loaded state, and only
    // then registration as a handle. The calls that follow go through the handle and expect a
    // finished, loaded model.
    CModel* object = IModelCreateSimpleEmpty("box");
    FillBoxMesh(static_cast<CModelSimple*>(object->data), object->shared,
                CAaBox(C3Vector(-1, -1, 0), C3Vector(1, 1, 2)), nullptr, 0);
    object->state = CMODEL_LOADED;
    HMODEL__* model = ModelHandle(object);
    HandleCreate(object, "HMODEL");
    float distance = -1.0f;
    // Not animated this frame: never hit.
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(5, 0, 1), 0, &distance), 0);
    C44Matrix placement;
    // The ray test works on the vertices as the last animation placed them, so this call must come
    // before the first expected hit.
    ModelAnimate(model, placement, 1.0f, C3Vector(0, -10, 0), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(5, 0, 1), 0, &distance), 1);
    // The start is at x = -5 and the face it meets at x = -1, so the distance is 4. A fraction of
    // the 10 unit segment would be 0.4.
    EXPECT_NEAR(distance, 4.0f, 1e-5f);  // world units from the start, not a fraction
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(-5, 5, 1), C3Vector(5, 5, 1), 0, &distance), 0);
    // A miss overwrites distance with infinity, so the 4 from the hit before does not survive.
    // CollisionDataVectorIntersect reports FLT_MAX in the same place.
    EXPECT_TRUE(std::isinf(distance));
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(1, 1, 1), C3Vector(1, 1, 1), 0, &distance), 0);
    // A hidden geoset and a transparent one are never hit.
    CModelBase* data = nullptr;
    IModelDerefHandle(model, &data);
    auto* simple = static_cast<CModelSimple*>(data);
    // Each reason to skip the geoset is set alone and undone before the next, so each miss has a
    // single cause. The hit at the end shows that everything was restored.
    simple->m_geosetColors[0].m_hidden = 1;
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(5, 0, 1), 0, &distance), 0);
    simple->m_geosetColors[0].m_hidden = 0;
    simple->m_geosetColors[0].m_color = CImVector(0x00FFFFFFu);
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(5, 0, 1), 0, &distance), 0);
    // Nor is one flagged unselectable.
    simple->m_geosetColors[0].m_color = CImVector(0xFFFFFFFFu);
    CModelShared* shared = object->shared;
    // Bit 0x1 of the flags marks the geoset as unselectable. It sits in the shared part, unlike
    // the colour and the hidden mark above, which belong to the single model.
    shared->m_geosets[0].flags |= 0x1;
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(5, 0, 1), 0, &distance), 0);
    shared->m_geosets[0].flags &= ~0x1u;
    EXPECT_EQ(ModelHitTestGeometry(model, 1.0f, C3Vector(-5, 0, 1), C3Vector(5, 0, 1), 0, &distance), 1);
    ModelHandleClose(model);
    // The counter is a pointer to a function of this test, so it is taken back before the
    // animation code goes down.
    ModelSetFrameCounter(nullptr);
    ModelAnimateDestroy();
}

// A complex model: the index cursor passes line batches, hidden geosets
// are skipped, no hit leaves infinity, and with recursion the models linked
// at its attachment points count too.
TEST_F(CollisionTest, GeometryRayTestsOfComplexModelsAndTheirLinks) {
    ModelAnimateInitialize();
    ModelSetFrameCounter(Frame);
    // Builds an upright square at x = 0 with y from -1 to 1 and z from 0 to 2. A line batch comes
    // before its two triangles, and an attachment point lies 2 units towards -x. The parsed record
    // is freed on return, so the model must not depend on it.
    auto make = [](const char* name) {
        std::unique_ptr<MDLDATA> record(
            Parse("version 800\nmodel W\ntexture 0 - 0\nmaterial 0\nlayer\n"
                  "geoset\nvertex 0 -1 0\nvertex 0 1 0\nvertex 0 -1 2\nvertex 0 1 2\n"
                  "batch 1 0 1\nbatch 3 0 1 2 2 1 3\n"
                  "bone Root geoset=0\npivot 0 0 0\n"
                  "attachment Hand parent=Root id=0\npivot -2 0 0\n"));
        QStrCopy(record->m_fileName, name, sizeof record->m_fileName);
        CStatus status;
        return ModelCreate(*record, nullptr, &status);
    };
    HMODEL__* wall = make("wall.mdl");
    HMODEL__* carried = make("carried.mdl");
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(ModelAddLink(wall, 0, carried, 1.0f), 1);
    C44Matrix placement;
    // Only the wall is animated. The linked model has to be brought up to date along with it, or
    // the recursive test below could not hit it.
    ModelAnimate(wall, placement, 1.0f, C3Vector(0, -10, 0), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    float distance = -1.0f;
    const C3Vector start(-5, 0, 1), end(5, 0, 1);
    EXPECT_EQ(ModelHitTestGeometry(wall, 1.0f, start, end, 0, &distance), 1);
    // The indices are 0 1 for the line, then 0 1 2 2 1 3. If the cursor did not skip the first
    // two, the triangles would read as (0, 1, 0) and (1, 2, 2), which have no area, and the ray
    // would miss.
    EXPECT_NEAR(distance, 5.0f, 1e-5f);  // the triangles after the line batch
    EXPECT_EQ(ModelHitTestGeometry(wall, 1.0f, start, end, 1, &distance), 1);
    // The attachment point moves the linked square to x = -2, so it is 3 away from the start,
    // against 5 for the wall. Recursion keeps the smaller distance.
    EXPECT_NEAR(distance, 3.0f, 1e-5f);  // the linked model is nearer
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(wall, &data));
    static_cast<CModelComplex*>(data)->m_geosetColors[0].m_hidden = 1;
    EXPECT_EQ(ModelHitTestGeometry(wall, 1.0f, start, end, 0, &distance), 0);
    EXPECT_TRUE(std::isinf(distance));
    // Hiding the wall's geoset affects neither the walk over its links nor the other model's
    // colours, so the carried square is still found at 3.
    EXPECT_EQ(ModelHitTestGeometry(wall, 1.0f, start, end, 1, &distance), 1);
    EXPECT_NEAR(distance, 3.0f, 1e-5f);
    ModelHandleClose(carried);
    ModelHandleClose(wall);
    ModelCacheFlush();
    ModelSetFrameCounter(nullptr);
    ModelAnimateDestroy();
}

// Geosets added to a loaded complex model take the next texture slot,
// material and geoset colour, and the bounds are made again from the
// geosets' vertices; a simple model takes none.
// Showing or hiding with recursion reaches the models at enabled points,
// however deep, and leaves those at disabled points alone.
TEST_F(CollisionTest, AddedGeosetsAndShowingWhatHangsAtEnabledPoints) {
    // The bounds written in the file reach from -5 to 5, well beyond the geosets' vertices, so
    // that bounds made again from the vertices can be told from the file's own.
    auto make = [](const char* name) {
        std::unique_ptr<MDLDATA> record(
            Parse("version 800\nmodel P\nbounds 9 -5 -5 -5 5 5 5\nsequence Stand 0 1000\ntexture 0 - 0\nmaterial 0\nlayer\n"
                  "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n"
                  "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n"
                  "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n"
                  "bone Root geoset=0\npivot 0 0 0\ntrack translation linear\nkey 0 0,0,0\nkey 1000 0,0,1\n"
                  "attachment A parent=Root id=0\npivot 0 0 0\nattachment B parent=Root id=1\npivot 0 0 0\n"));
        QStrCopy(record->m_fileName, name, sizeof record->m_fileName);
        CStatus status;
        return ModelCreate(*record, nullptr, &status);
    };
    HMODEL__* parent = make("parent.mdl");
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    ASSERT_TRUE(IModelDerefHandle(parent, &data, &shared));
    auto* complex = static_cast<CModelComplex*>(data);
    ASSERT_EQ(complex->m_geosetColors.Count(), 3u);
    // The counts before the call serve as the expected indices of the new texture slot and
    // material, since both are appended.
    const uint32_t textures = complex->m_textures.Count();
    const uint32_t materials = complex->m_materials.Count();
    const C3Vector positions[3] = {C3Vector(0, 0, 50), C3Vector(1, 0, 50), C3Vector(0, 1, 50)};
    const uint16_t indices[3] = {0, 1, 2};
    // The geoset comes without normals, texture coordinates or a texture handle. Its texture slot
    // is still created and carries the replaceable id 7 instead.
    ASSERT_EQ(ModelGeosetAdd(parent, 3, positions, nullptr, nullptr, 3, indices, 3, nullptr, 0, 0,
                             CImVector(0x80112233u), 7),
              1);
    EXPECT_EQ(complex->m_textures.Count(), textures + 1);
    EXPECT_EQ(complex->m_textures[textures].m_replaceableId, 7u);
    EXPECT_EQ(complex->m_materials.Count(), materials + 1);
    ASSERT_EQ(complex->m_instanceGeosets.Count(), 1u);
    // The file's three geosets use colours 0 to 2, so the added one takes 3. The index must match
    // the entry appended to m_geosetColors.
    EXPECT_EQ(complex->m_instanceGeosets[0].colorIndex, 3u);
    EXPECT_EQ(complex->m_instanceGeosets[0].materialId, materials);
    ASSERT_EQ(complex->m_geosetColors.Count(), 4u);
    EXPECT_EQ(complex->m_geosetColors[3].m_color.value, 0x80112233u);
    // The bounds are made again from the file's geosets (not the file's own).
    EXPECT_FLOAT_EQ(shared->m_bounds.m_max.x, 1.0f);
    EXPECT_FLOAT_EQ(shared->m_bounds.m_min.z, 0.0f);
    HMODEL__* box = ModelCreateBox(CAaBox(C3Vector(), C3Vector(1, 1, 1)), nullptr, 0);
    EXPECT_EQ(ModelGeosetAdd(box, 3, positions, nullptr, nullptr, 3, indices, 3, nullptr, 0, 0,
                             CImVector(0xFFFFFFFFu), 0),
              0);
    ModelHandleClose(box);

    HMODEL__* atA = make("a.mdl");
    HMODEL__* atB = make("b.mdl");
    HMODEL__* deeper = make("deeper.mdl");
    // The links form a tree: a and b hang at the parent's points 0 and 1, and deeper hangs at
    // point 0 of a. It can be reached only through a.
    ASSERT_EQ(ModelAddLink(parent, 0, atA, 1.0f), 1);
    ASSERT_EQ(ModelAddLink(parent, 1, atB, 1.0f), 1);
    ASSERT_EQ(ModelAddLink(atA, 0, deeper, 1.0f), 1);
    CAnim* anim = AnimFromHandle(complex->m_anim);
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(anim->modelStatus.Count(), 2u);
    // The visibility is written straight into the animation state, which holds one entry for each
    // attachment point. No ModelAnimate call follows, so nothing recomputes it before the models
    // are hidden.
    anim->modelStatus[0].visibility = 1.0f;
    anim->modelStatus[1].visibility = 0.0f;  // point B is not shown now
    auto hidden = [](HMODEL__* m) {
        CModelBase* d = nullptr;
        IModelDerefHandle(m, &d);
        return (d->m_flags & MODEL_FLAG_HIDDEN) != 0;
    };
    ModelShowModel(parent, 0, 1);
    EXPECT_TRUE(hidden(parent));
    EXPECT_TRUE(hidden(atA));
    EXPECT_TRUE(hidden(deeper));
    EXPECT_FALSE(hidden(atB));
    // The enabled point ends at 3 and the disabled one at 1, so bit 0x2 is what sets them apart.
    EXPECT_EQ(complex->m_attachmentState[0], 3);
    EXPECT_EQ(complex->m_attachmentState[1], 1);
    ModelShowModel(parent, 1, 0);  // without recursion only the model itself
    EXPECT_FALSE(hidden(parent));
    EXPECT_TRUE(hidden(atA));
    // Linked models are closed before those that carry them, with the parent last.
    for (HMODEL__* m : {deeper, atB, atA, parent}) {
        ModelHandleClose(m);
    }
    ModelCacheFlush();
}

}  // namespace
