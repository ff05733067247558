// Drawing of map-object groups: the exterior path (lit, no vertex colours)
// and the interior path (baked vertex colours, with the transparent batches
// drawn lit then unlit, and exterior batches lit), materials with their
// blending, culling, fog and lighting switches, each batch culled by its own
// box and drawn at most once per frame however many portal frusta reach its
// group, geometry from the shared device pools (or the group's arrays when
// the pools have no room), and the water surface inside a group.

#include <cstring>
#include <vector>

#include "gx/Gx.h"
#include "map/CMapObj.h"
#include "map/MapObjRender.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

constexpr float kBlockSeconds = 30.0f;

// A batch box lies outside the frustum when its eight corners are behind
// one plane.
bool Culled(const CMapObjFrustum& fr, const SMOBatch& b) {
    for (uint32_t p = 0; p < fr.planeCount; ++p) {
        bool allBehind = true;
        for (int c = 0; c < 8 && allBehind; ++c) {
            C3Vector v(float((c & 1) ? b.maxBox[0] : b.minBox[0]), float((c & 2) ? b.maxBox[1] : b.minBox[1]),
                       float((c & 4) ? b.maxBox[2] : b.minBox[2]));
            allBehind = fr.planes[p].DistSigned(v) < 0.0f;
        }
        if (allBehind) {
            return true;
        }
    }
    return false;
}

void FillVertexVB(CMapObjGroup* g, bool exterior) {
    uint8_t* out = static_cast<uint8_t*>(GxBufLock(g->vertexVB->buf));
    if (!out) {
        return;
    }
    for (size_t i = 0; i < g->vertices.size(); ++i) {
        std::memcpy(out, &g->vertices[i], 12);
        std::memcpy(out + 12, &g->normals[i], 12);
        out += 24;
        if (!exterior) {
            CImVector c = GxDevFormatColor2(g->colors.empty() ? CImVector(0xFF808080u) : g->colors[i]);
            std::memcpy(out, &c.value, 4);
            out += 4;
        }
        std::memcpy(out, &g->texCoords[i], 8);
        out += 8;
    }
    GxBufUnlock(g->vertexVB->buf, g->vertexDataSize);
}

const std::vector<uint16_t>& DrawIndices(const CMapObjGroup* g) {
    return (CMapObj::enableTriangleStrips && !g->stripIndices.empty()) ? g->stripIndices : g->indices;
}

}  // namespace

/// Makes the group's vertices and indices the device's sources.
void MapObjRenderGroupPtrs(CMapObjGroup* g, bool exterior) {
    const EGxVertexBufferFormat format = exterior ? GxVBF_PNT : GxVBF_PNCT;
    if (!g->vertexVB && CMapObjGroup::vertexVBList.Pool()) {
        CMapObjGroup::vertexVBList.AllocVBB(&g->vertexVB, GxVertexSize(format), uint32_t(g->vertices.size()));
    }
    if (g->vertexVB) {
        g->vertexVB->ttl = kBlockSeconds;
        if (!GxBufValid(g->vertexVB->buf)) {
            FillVertexVB(g, exterior);
        }
        GxPrimVertexPtr(g->vertexVB->buf, format);
    } else {
        static std::vector<CImVector> s_white;
        const CImVector* colors = nullptr;
        if (!exterior) {
            if (g->colors.size() >= g->vertices.size()) {
                colors = g->colors.data();
            } else {
                s_white.assign(g->vertices.size(), CImVector(0xFF808080u));
                colors = s_white.data();
            }
        }
        GxPrimVertexPtr(uint32_t(g->vertices.size()), g->vertices.data(), 12, g->normals.data(), 12, colors,
                        colors ? 4 : 0, g->texCoords.data(), 8, nullptr, 0);
    }
    const std::vector<uint16_t>& idx = DrawIndices(g);
    if (!g->indexVB && CMapObjGroup::indexVBList.Pool()) {
        CMapObjGroup::indexVBList.AllocVBB(&g->indexVB, 2, uint32_t(idx.size()));
    }
    if (g->indexVB) {
        g->indexVB->ttl = kBlockSeconds;
        if (!GxBufValid(g->indexVB->buf)) {
            GxBufData(g->indexVB->buf, idx.data(), g->indexDataSize, 0);
        }
        GxPrimIndexPtr(g->indexVB->buf);
    } else {
        GxPrimIndexPtr(uint32_t(idx.size()), idx.data());
    }
}

namespace {

// The material's switches and texture; false when its texture is still
// loading (the batch waits for a later frame).
bool SetMaterial(const CMapObj* obj, const SMOMaterial& m, bool lit) {
    CGxTex* tex = nullptr;
    if (m.tex1) {
        tex = TextureGetGxTex(m.tex1, 0, nullptr);
        if (!tex) {
            return false;
        }
        CGxTexFlags flags;
        GxTexFlags(tex, flags);
        CGxTexFlags want(flags.Filter(), (m.flags & 0x40) ? 0 : 1, (m.flags & 0x80) ? 0 : 1,
                         flags.BaseMipOnly(), flags.GenerateMipMaps(), flags.RenderTarget(),
                         flags.MaxAnisotropy());
        GxTexSetFlags(tex, want);
    }
    (void)obj;
    GxRsSet(GxRs_Texture0, tex);
    GxRsSet(GxRs_Lighting, lit && !(m.flags & 0x1) ? 1 : 0);
    GxRsSet(GxRs_Fogging, (m.flags & 0x2) ? 0 : 1);
    GxRsSet(GxRs_Culling, (m.flags & 0x4) ? 0 : 1);
    GxRsSet(GxRs_MatEmissive, (m.flags & 0x10) ? m.emissive : CImVector(0u));
    GxRsSet(GxRs_MatDiffuse, m.color);
    GxRsSet(GxRs_BlendingMode, int32_t(m.blendMode));
    return true;
}

void Draw(const CMapObjGroup* g, const SMOBatch& b) {
    bool strip = CMapObj::enableTriangleStrips && (b.flags & 1) && !g->stripIndices.empty();
    CGxBatch batch(strip ? GxPrim_TriangleStrip : GxPrim_Triangles, b.startIndex, b.count, b.minIndex,
                   b.maxIndex);
    GxPrimRender(&batch);
}

// Whether the batch is drawn through this frustum: its drawn mark is
// cleared by the first frustum of the frame and set when it is drawn.
bool Visible(SMOBatch& b, const CMapObjFrustum& fr, uint32_t frustumNumber) {
    if (frustumNumber == 0) {
        b.flags &= 0x0F;
    }
    if (b.flags & 0xF0) {
        return false;
    }
    if (Culled(fr, b)) {
        return false;
    }
    b.flags |= 0xF0;
    return true;
}

}  // namespace

uint32_t g_mapObjBatchesDrawn = 0;

void MapObjRenderGroupExt(CMapObj* obj, CMapObjGroup* g, const CMapObjFrustum& fr, uint32_t number) {
    GxRsPush();
    MapObjRenderGroupPtrs(g, true);
    const uint32_t first = uint32_t(g->transBatchCount) + g->intBatchCount;
    for (uint32_t i = first; i < g->batches.size(); ++i) {
        SMOBatch& b = g->batches[i];
        if (!Visible(b, fr, number)) continue;
        if (!SetMaterial(obj, obj->materials[b.materialId], true)) continue;
        Draw(g, b);
        ++g_mapObjBatchesDrawn;
    }
    GxRsPop();
}

void MapObjRenderGroupInt(CMapObj* obj, CMapObjGroup* g, const CMapObjFrustum& fr, uint32_t number) {
    GxRsPush();
    MapObjRenderGroupPtrs(g, false);
    for (uint32_t i = 0; i < g->batches.size(); ++i) {
        SMOBatch& b = g->batches[i];
        if (!Visible(b, fr, number)) continue;
        const SMOMaterial& m = obj->materials[b.materialId];
        if (i < g->transBatchCount) {
            if (!SetMaterial(obj, m, true)) continue;
            GxRsSet(GxRs_Lighting, 1);
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_SrcAlphaOpaque));
            Draw(g, b);
            GxRsSet(GxRs_Lighting, 0);
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_InvSrcAlphaAdd));
            Draw(g, b);
            g_mapObjBatchesDrawn += 2;
        } else if (i < uint32_t(g->transBatchCount) + g->intBatchCount) {
            if (!SetMaterial(obj, m, false)) continue;
            GxRsSet(GxRs_Lighting, 0);
            Draw(g, b);
            ++g_mapObjBatchesDrawn;
        } else {
            if (!SetMaterial(obj, m, true)) continue;
            Draw(g, b);
            ++g_mapObjBatchesDrawn;
        }
    }
    GxRsPop();
}

/// The water inside a group: one strip of its liquid tiles (shared tiles
/// only when this group draws them), alpha from each vertex's depth, tinted
/// by the liquid material's third colour.
void MapObjRenderLiquid(CMapObj* obj, CMapObjGroup* g) {
    if (g->liquidTileFlags.empty() || g->GetLiquidType() == LIQUID_NONE) {
        return;
    }
    const uint32_t kind = g->GetLiquidType();
    if (kind != 0 && kind != 4 && kind != 8) {
        return;  // magma and slime surfaces of buildings are left to the terrain's liquid code
    }
    const int32_t vx = g->liquidVerts.x, vy = g->liquidVerts.y;
    static std::vector<C3Vector> s_pos;
    static std::vector<CImVector> s_col;
    static std::vector<C2Vector> s_tex;
    static std::vector<uint16_t> s_idx;
    s_pos.resize(size_t(vx) * size_t(vy));
    s_col.resize(s_pos.size());
    s_tex.resize(s_pos.size());
    s_idx.clear();
    const SMOMaterial* m = g->liquidMaterial < obj->materials.size() ? &obj->materials[g->liquidMaterial] : nullptr;
    const CImVector tint = m ? m->diffColor : CImVector(0xFF3060A0u);
    for (int32_t j = 0; j < vy; ++j) {
        for (int32_t i = 0; i < vx; ++i) {
            size_t k = size_t(j) * size_t(vx) + size_t(i);
            s_pos[k] = C3Vector(g->liquidCorner.x + 4.1666665f * float(i), g->liquidCorner.y + 4.1666665f * float(j),
                                g->liquidVertList[k].height);
            uint8_t alpha = uint8_t(128 + g->liquidVertList[k].raw[0] / 2);
            s_col[k] = CImVector(alpha, tint.r(), tint.g(), tint.b());
            s_tex[k] = C2Vector(float(i), float(j));
        }
    }
    for (int32_t j = 0; j < g->liquidTiles.y; ++j) {
        uint16_t b = uint16_t(j * vx), t = uint16_t(b + vx);
        bool inRun = false;
        uint16_t last = 0;
        for (int32_t i = 0; i <= g->liquidTiles.x; ++i) {
            bool takes = false;
            if (i < g->liquidTiles.x) {
                uint8_t f = g->liquidTileFlags[size_t(j) * size_t(g->liquidTiles.x) + size_t(i)];
                takes = (f & 0x0F) != LIQUID_NONE && (!(f & 0x80) || CMapObjGroup::rDrawSharedLiquidToggle);
            }
            if (takes) {
                if (!inRun) {
                    s_idx.insert(s_idx.end(), {uint16_t(b + i), uint16_t(b + i), uint16_t(t + i)});
                    inRun = true;
                }
                s_idx.insert(s_idx.end(), {uint16_t(b + i + 1), uint16_t(t + i + 1)});
                last = uint16_t(t + i + 1);
            } else if (inRun) {
                s_idx.push_back(last);
                inRun = false;
            }
        }
    }
    if (s_idx.size() < 3) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Texture0, static_cast<CGxTex*>(nullptr));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_DepthWrite, 0);
    GxPrimVertexPtr(uint32_t(s_pos.size()), s_pos.data(), 12, nullptr, 0, s_col.data(), 4, s_tex.data(), 8,
                    nullptr, 0);
    GxPrimIndexPtr(uint32_t(s_idx.size()), s_idx.data());
    CGxBatch batch(GxPrim_TriangleStrip, 0, uint32_t(s_idx.size()), 0, uint32_t(s_pos.size() - 1));
    GxPrimRender(&batch);
    GxRsPop();
}

/// Draws one group once per frustum (in the building's space), then its
/// water; a group that is not loaded is skipped.
void CMapObjRenderGroup(CMapObj* obj, uint32_t index, int sharedTileFlag, const CMapObjFrustum* frusta,
                        uint32_t count) {
    CMapObjGroup* g = obj->GetGroup(index, 0);
    if (!g) {
        return;
    }
    for (uint32_t n = 0; n < count; ++n) {
        if (SMOGroupIsExterior(g->flags)) {
            MapObjRenderGroupExt(obj, g, frusta[n], n);
        } else {
            MapObjRenderGroupInt(obj, g, frusta[n], n);
        }
    }
    if (g->flags & SMOGroup_Liquid) {
        CMapObjGroup::rDrawSharedLiquidToggle = sharedTileFlag;
        MapObjRenderLiquid(obj, g);
    }
}

/// The two shared device pools of group geometry.
void MapObjBuffersInitialize() {
    if (!CMapObjGroup::vertexVBList.Pool() && g_theGxDevicePtr) {
        CMapObjGroup::vertexVBList.Initialize(GxPoolTarget_Vertex, 1, 4194304);
        CMapObjGroup::indexVBList.Initialize(GxPoolTarget_Index, 1, 699050);
    }
}

void MapObjBuffersDestroy() {
    CMapObjGroup::vertexVBList.Destroy();
    CMapObjGroup::indexVBList.Destroy();
}
