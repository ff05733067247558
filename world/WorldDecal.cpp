// Projected decals: the triangles of the world query in a box, streamed
// vertex by vertex relative to the camera, with texture coordinates made
// from positions by the decal's two texture transforms.

#include <algorithm>
#include <vector>

#include "world/World.h"
#include "world/WorldDecal.h"

namespace {

// Queries the world's triangles once per decal, then draws each usable batch with its own call,
// between one push and one pop of the render states and transforms. Lit and unlit decals differ in
// how the colour travels: in the material beside a normal stream, or in a vertex colour stream
// filled by ProjectTexRenderVerticesPC. The staging arrays, the batch counter and the static batch
// list of CWTriData are shared by all calls, so one decal must be finished before the next begins.
uint32_t s_lastBatches = 0;
PROJECTTEXOBSERVER s_projectObserver = nullptr;

// The vertex and index staging of the decal batches, grown as needed and
// kept: decals are drawn every frame (main thread only).
struct DecalStaging {
    std::vector<C3Vector> pos, nrm;
    std::vector<CImVector> col;
    std::vector<uint16_t> idx;
};

DecalStaging& Staging() {
    static DecalStaging s_staging;
    return s_staging;
}

}  // namespace

void ProjectTexDestroy() { ProjectTex2dDestroyFade(); }

uint32_t ProjectTexLastBatches() { return s_lastBatches; }

void ProjectTexRenderVerticesPC(const CWTriData::Batch& batch, CImVector color) {
    // The same position array serves the lit path of ProjectTex2d. The device is given raw
    // pointers into the staging, so nothing may resize it before the batch is rendered.
    std::vector<C3Vector>& pos = Staging().pos;
    std::vector<CImVector>& col = Staging().col;
    pos.resize(batch.indexCount);
    col.assign(batch.indexCount, color);
    for (uint32_t i = 0; i < batch.indexCount; ++i) {
        pos[i] = batch.vertices[batch.vertexIndices[i]];
    }
    GxPrimVertexPtr(batch.indexCount, pos.data(), sizeof(C3Vector), nullptr, 0, col.data(), sizeof(CImVector), nullptr,
                    0, nullptr, 0);
}

void ProjectTexSetObserver(PROJECTTEXOBSERVER observer) { s_projectObserver = observer; }

void ProjectTex2d(const CAaBox& box, CImVector color, const C44Matrix* extra, float fadeOffset, uint32_t flags) {
    // Told ahead of the query, so the observer also sees decals that find no triangles.
    if (s_projectObserver != nullptr) {
        s_projectObserver(box, color, extra, fadeOffset, flags);
    }
    // Cleared ahead of the early return, so an empty query reports 0 instead of the previous
    // decal's count.
    s_lastBatches = 0;
    CWTriData::Reset();
    CWTriData tris;
    if (!CWorld::GetTris(box, tris, flags) || CWTriData::nBatches == 0) {
        return;
    }
    C44Matrix t0, t1;
    ProjectTex2dMakeMatrices(t0, t1, box, extra, fadeOffset, 0);
    GxXformPush(GxXform_Tex0, t0);
    GxXformPush(EGxXform(GxXform_Tex0 + 1), t1);
    GxRsPush();
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(ProjectTex2dGetFade()));
    GxRsSet(GxRs_PolygonOffset, 3.0518044e-05f);
    GxRsSet(GxRs_TexGen0, int32_t(GxTexGen_WorldPos));
    GxRsSet(EGxRenderState(GxRs_TexGen0 + 1), int32_t(GxTexGen_WorldPos));
    GxRsSet(GxRs_TexTransform0, int32_t(GxTS_Transform));
    GxRsSet(EGxRenderState(GxRs_TexTransform0 + 1), int32_t(GxTS_Transform));
    int32_t lighting = 0;
    GxRsGet(GxRs_Lighting, lighting);
    if (lighting == 1) {
        GxRsSet(GxRs_MatDiffuse, color);
    } else {
        // Unlit colour goes straight into the vertex stream, so it has to be in the device's own
        // channel order.
        color = GxDevFormatColor2(color);
    }
    C44Matrix toCamera;
    toCamera.Translate(C3Vector(0.0f, 0.0f, 0.0f) - MapView().camPos);
    GxXformPush(GxXform_World);
    std::vector<C3Vector>& pos = Staging().pos;
    std::vector<C3Vector>& nrm = Staging().nrm;
    std::vector<uint16_t>& idx = Staging().idx;
    for (uint32_t b = 0; b < CWTriData::nBatches; ++b) {
        const CWTriData::Batch& batch = CWTriData::GetBatch(b);
        // 10,922 indices pass (3 x 10,922 = 32,766). Skipping empty batches also keeps indexCount
        // - 1 below from wrapping.
        if (3u * batch.indexCount > 32768u || batch.matrix == nullptr || batch.vertices == nullptr ||
            batch.vertexIndices == nullptr || batch.indexCount == 0) {
            continue;
        }
        // Vectors multiply from the left: the batch's matrix places the vertex in the world first,
        // then the camera position is taken off.
        GxXformSet(GxXform_World, *batch.matrix * toCamera);
        if (lighting == 1) {
            pos.resize(batch.indexCount);
            nrm.assign(batch.indexCount, C3Vector(0.0f, 0.0f, 1.0f));
            for (uint32_t i = 0; i < batch.indexCount; ++i) {
                pos[i] = batch.vertices[batch.vertexIndices[i]];
            }
            GxPrimVertexPtr(batch.indexCount, pos.data(), sizeof(C3Vector), nrm.data(), sizeof(C3Vector), nullptr, 0,
                            nullptr, 0, nullptr, 0);
        } else {
            ProjectTexRenderVerticesPC(batch, color);
        }
        // The vertices were already unrolled through vertexIndices, so the indices simply count
        // up: two triangles give 0 to 5.
        idx.resize(batch.indexCount);
        for (uint32_t i = 0; i < batch.indexCount; ++i) {
            idx[i] = uint16_t(i);
        }
        GxPrimIndexPtr(batch.indexCount, idx.data());
        CGxBatch draw(GxPrim_Triangles, 0, batch.indexCount, 0, uint16_t(batch.indexCount - 1));
        GxPrimRender(&draw, 1);
        ++s_lastBatches;
    }
    GxXformPop(GxXform_World);
    GxXformPop(EGxXform(GxXform_Tex0 + 1));
    GxXformPop(GxXform_Tex0);
    GxRsPop();
}
