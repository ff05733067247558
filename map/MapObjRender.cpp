// Drawing of map-object groups: the exterior path (lit, no vertex colours)
// and the interior path (baked vertex colours, with the transparent batches
// drawn lit then unlit, and exterior batches lit), materials with their
// blending, culling, fog and lighting switches, each batch culled by its own
// box and drawn at most once per frame however many portal frusta reach its
// group, geometry from the shared device pools (or the group's arrays when
// the pools have no room), the pixel-shader passes (specular, metal,
// overbright, transparent), the second light-detail pass, the window
// colours of the sun, and the liquids inside a group (water outside and
// inside buildings, magma).

#include <cmath>
#include <cstring>
#include <vector>

#include "gx/Gx.h"
#include "map/CMapObj.h"
#include "map/Map.h"
#include "map/MapObjDef.h"
#include "map/MapObjRender.h"
#include "map/MapRender.h"
#include "map/MapScene.h"
#include "textures/Textures.h"

using namespace NVeltrax;

bool CMapObj::rOverbright = true;
int32_t CMapObj::lightLOD = 0;
bool CMapObj::enableSpecular = false;
bool CMapObj::enableMetal = false;
bool CMapObj::enableTrans = false;
CGxPixelShader* CMapObj::psOverbright = nullptr;
CGxPixelShader* CMapObj::psSpecular = nullptr;
CGxPixelShader* CMapObj::psMetal = nullptr;
CGxPixelShader* CMapObj::psExtWater0 = nullptr;
CGxPixelShader* CMapObj::psTransDiffuse = nullptr;
CGxPixelShader* CMapObj::psTransSpecular = nullptr;

namespace {

constexpr float kBlockSeconds = 30.0f;
constexpr float kSpecularExp = 14.0f;

MAPOBJLIGHTING s_lighting;
bool s_liquidTextures = false;
CGxTex* s_white = nullptr;  // the texture of untextured materials under a program
uint32_t s_whiteTexels[64];

struct ShaderFile {
    CGxPixelShader** slot;
    const char* name;
};
const ShaderFile kShaders[6] = {{&CMapObj::psOverbright, "Shaders\\Pixel\\MapObjOverbright.zsd"},
                                {&CMapObj::psSpecular, "Shaders\\Pixel\\MapObjSpecular.zsd"},
                                {&CMapObj::psMetal, "Shaders\\Pixel\\MapObjMetal.zsd"},
                                {&CMapObj::psExtWater0, "Shaders\\Pixel\\MapObjExtWater0.zsd"},
                                {&CMapObj::psTransDiffuse, "Shaders\\Pixel\\MapObjTransDiffuse.zsd"},
                                {&CMapObj::psTransSpecular, "Shaders\\Pixel\\MapObjTransSpecular.zsd"}};

bool Usable(CGxPixelShader* shader) { return shader != nullptr && shader->Valid() != 0; }

void WhiteFill(EGxTexCommand cmd, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& pitch, const void*& pixels) {
    if (cmd == GxTex_GetLevel) {
        pitch = 32;
        pixels = s_whiteTexels;
    }
}

// The sun on light 0 with the given colours.
void ApplySun(const NVeltrax::CImVector& direct, const NVeltrax::CImVector& ambient) {
    CGxLight sun;
    sun.m_isEnabled = 1;
    sun.m_positional = 0;
    sun.m_position = s_lighting.sunDirection;
    sun.m_dirColor = direct;
    sun.m_ambColor = ambient;
    GxLightSet(0, sun, NVeltrax::C3Vector(), 1);
}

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
// loading (the batch waits for a later frame). *textured tells whether the
// material has a texture of its own.
bool SetMaterial(const SMOMaterial& m, bool lit, bool* textured = nullptr) {
    CGxTex* tex = nullptr;
    if (m.tex1) {
        tex = TextureGetGxTex(m.tex1, 0, nullptr);
        if (!tex) {
            return false;
        }
        CGxTexFlags flags;
        GxTexFlags(tex, flags);
        CGxTexFlags want(flags.Filter(), (m.flags & 0x40) ? 0 : 1, (m.flags & 0x80) ? 0 : 1, flags.BaseMipOnly(),
                         flags.GenerateMipMaps(), flags.RenderTarget(), flags.MaxAnisotropy());
        GxTexSetFlags(tex, want);
    }
    if (textured != nullptr) {
        *textured = tex != nullptr;
    }
    GxRsSet(GxRs_Texture0, tex);
    GxRsSet(GxRs_Lighting, lit && !(m.flags & 0x1) ? 1 : 0);
    GxRsSet(GxRs_Fogging, (m.flags & 0x2) ? 0 : 1);
    GxRsSet(GxRs_Culling, (m.flags & 0x4) ? 0 : 1);
    GxRsSet(GxRs_MatEmissive, (m.flags & 0x10) ? m.emissive : CImVector(0u));
    GxRsSet(GxRs_MatDiffuse, m.color);
    GxRsSet(GxRs_BlendingMode, int32_t(m.blendMode));
    return true;
}

// Binds a pixel program; a material without a texture gets the white one,
// since the programs always read unit 0 (the fixed path colours such a
// material by its colour alone, which white keeps).
void SetShader(CGxPixelShader* shader, bool textured) {
    GxRsSet(GxRs_PixelShader, static_cast<void*>(shader));
    if (shader != nullptr && !textured && s_white != nullptr) {
        GxRsSet(GxRs_Texture0, s_white);
    }
}

void SetSpecular(bool on) {
    GxRsSet(GxRs_MatSpecular, CImVector(on ? 0xFFFFFFFFu : 0u));
    GxRsSet(GxRs_MatSpecularExp, on ? kSpecularExp : 0.0f);
}

void Draw(const CMapObjGroup* g, const SMOBatch& b) {
    bool strip = CMapObj::enableTriangleStrips && (b.flags & 1) && !g->stripIndices.empty();
    CGxBatch batch(strip ? GxPrim_TriangleStrip : GxPrim_Triangles, b.startIndex, b.count, b.minIndex, b.maxIndex);
    GxPrimRender(&batch);
    ++g_mapObjBatchesDrawn;
    if (g_mapObjDrawObserver != nullptr) {
        g_mapObjDrawObserver(g, b);
    }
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
void (*g_mapObjDrawObserver)(const CMapObjGroup* group, const SMOBatch& batch) = nullptr;
uint32_t g_mapObjFoggedGroups = 0;

namespace {

// Inside the fog of the building the camera stands in, that building's
// groups (and their liquids) draw with it.
void ApplyBuildingFog(const CMapObj* obj) {
    const MAPVIEW& view = MapView();
    const CMapObjDef* def = static_cast<const CMapObjDef*>(view.camMapObjDef);
    if (!view.insideMapObjFog || def == nullptr || def->mapObj != obj) {
        return;
    }
    GxRsSet(GxRs_FogStart, view.mapObjFogStart);
    GxRsSet(GxRs_FogEnd, view.mapObjFogEnd);
    GxRsSet(GxRs_FogColor, view.mapObjFogColor);
    ++g_mapObjFoggedGroups;
}

}  // namespace

/// The world's day and night colours for the frame's map objects.
void MapObjSetLighting(const MAPOBJLIGHTING& lighting) { s_lighting = lighting; }

const MAPOBJLIGHTING& MapObjLighting() { return s_lighting; }

/// The shader switches of a loaded map: each pass takes its program only
/// when pixel shaders are on and the program loaded.
void MapObjSelectShaders(bool pixelShaders, bool specular) {
    CMapObj::enableOverbright = pixelShaders && CMapObj::rOverbright && Usable(CMapObj::psOverbright);
    CMapObj::enableSpecular = pixelShaders && specular && Usable(CMapObj::psSpecular);
    CMapObj::enableMetal = pixelShaders && specular && Usable(CMapObj::psMetal);
    CMapObj::enableTrans = pixelShaders && Usable(CMapObj::psTransDiffuse) && Usable(CMapObj::psTransSpecular);
}

void MapObjRenderUseLiquidTextures(bool on) { s_liquidTextures = on; }

/// Exterior groups: lit, without vertex colours; specular materials take
/// the specular program when it is on.
void MapObjRenderGroupExt(CMapObj* obj, CMapObjGroup* g, const CMapObjFrustum& fr, uint32_t number) {
    GxRsPush();
    MapObjRenderGroupPtrs(g, true);
    const uint32_t first = uint32_t(g->transBatchCount) + g->intBatchCount;
    for (uint32_t i = first; i < g->batches.size(); ++i) {
        SMOBatch& b = g->batches[i];
        if (!Visible(b, fr, number)) {
            continue;
        }
        const SMOMaterial& m = obj->materials[b.materialId];
        bool textured = false;
        if (!SetMaterial(m, true, &textured)) {
            continue;
        }
        // Shader values above 2 are refused when the root file is read; metal
        // outside is drawn as diffuse, as exterior batches know only specular.
        bool specular = m.shader == 1 && CMapObj::enableSpecular;
        if (specular) {
            SetShader(CMapObj::psSpecular, textured);
            SetSpecular(true);
        }
        Draw(g, b);
        if (specular) {
            GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
            SetSpecular(false);
        }
    }
    GxRsPop();
}

/// Interior groups: transparent batches lit then unlit, interior batches by
/// their baked colours (overbright under its program) with the optional
/// additive light-detail pass, exterior batches lit; window materials see
/// the sun in the window colours.
void MapObjRenderGroupInt(CMapObj* obj, CMapObjGroup* g, const CMapObjFrustum& fr, uint32_t number) {
    GxRsPush();
    ApplyBuildingFog(obj);
    MapObjRenderGroupPtrs(g, false);
    for (uint32_t i = 0; i < g->batches.size(); ++i) {
        SMOBatch& b = g->batches[i];
        if (!Visible(b, fr, number)) {
            continue;
        }
        const SMOMaterial& m = obj->materials[b.materialId];
        bool window = (m.flags & 0x20) != 0;
        bool textured = false;
        if (i < g->transBatchCount) {
            if (!SetMaterial(m, true, &textured)) {
                continue;
            }
            if (window) {
                ApplySun(s_lighting.windowDirectColor, s_lighting.windowAmbientColor);
            }
            CGxPixelShader* ps = nullptr;
            if (CMapObj::enableTrans) {
                ps = m.shader == 1 ? CMapObj::psTransSpecular : CMapObj::psTransDiffuse;
            }
            SetShader(ps, textured);
            GxRsSet(GxRs_Lighting, 1);
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_SrcAlphaOpaque));
            Draw(g, b);
            GxRsSet(GxRs_Lighting, 0);
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_InvSrcAlphaAdd));
            Draw(g, b);
            GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
        } else if (i < uint32_t(g->transBatchCount) + g->intBatchCount) {
            if (!SetMaterial(m, false, &textured)) {
                continue;
            }
            if (window) {
                ApplySun(s_lighting.windowDirectColor, s_lighting.windowAmbientColor);
            }
            GxRsSet(GxRs_Lighting, 0);
            SetShader(CMapObj::enableOverbright ? CMapObj::psOverbright : nullptr, textured);
            Draw(g, b);
            if (CMapObj::lightLOD == 1) {
                // The light detail: the lights over the baked colours, added.
                GxRsSet(GxRs_Lighting, 1);
                GxLightEnable(0, 0);
                CGxPixelShader* ps = nullptr;
                if (m.shader == 1 && CMapObj::enableSpecular) {
                    ps = CMapObj::psSpecular;
                } else if (m.shader == 2 && CMapObj::enableMetal) {
                    ps = CMapObj::psMetal;
                }
                SetShader(ps, textured);
                SetSpecular(ps != nullptr);
                GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_NoAlphaAdd));
                GxRsSet(GxRs_DepthWrite, 0);
                Draw(g, b);
                GxRsSet(GxRs_DepthWrite, 1);
                SetSpecular(false);
                GxLightEnable(0, 1);
            }
            GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
        } else {
            if (!SetMaterial(m, true)) {
                continue;
            }
            if (window) {
                ApplySun(s_lighting.windowDirectColor, s_lighting.windowAmbientColor);
            }
            // An interior group's exterior batch is always lit: the unlit
            // material flag belongs to exterior groups.
            GxRsSet(GxRs_Lighting, 1);
            Draw(g, b);
        }
        if (window) {
            ApplySun(s_lighting.directColor, s_lighting.ambientColor);
        }
    }
    GxRsPop();
}

namespace {

// The liquid grid's vertices and its strip (shared tiles only when this
// group draws them); false when no strip comes out.
struct LiquidMesh {
    std::vector<C3Vector> pos;
    std::vector<C3Vector> normal;
    std::vector<CImVector> color;
    std::vector<C2Vector> tex;
    std::vector<uint16_t> idx;
};

bool BuildLiquid(const CMapObjGroup* g, LiquidMesh& mesh) {
    const int32_t vx = g->liquidVerts.x, vy = g->liquidVerts.y;
    size_t n = size_t(vx) * size_t(vy);
    mesh.pos.resize(n);
    mesh.idx.clear();
    for (int32_t j = 0; j < vy; ++j) {
        for (int32_t i = 0; i < vx; ++i) {
            size_t k = size_t(j) * size_t(vx) + size_t(i);
            mesh.pos[k] = C3Vector(g->liquidCorner.x + 4.1666665f * float(i), g->liquidCorner.y + 4.1666665f * float(j),
                                   g->liquidVertList[k].height);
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
                    mesh.idx.insert(mesh.idx.end(), {uint16_t(b + i), uint16_t(b + i), uint16_t(t + i)});
                    inRun = true;
                }
                mesh.idx.insert(mesh.idx.end(), {uint16_t(b + i + 1), uint16_t(t + i + 1)});
                last = uint16_t(t + i + 1);
            } else if (inRun) {
                mesh.idx.push_back(last);
                inRun = false;
            }
        }
    }
    return mesh.idx.size() >= 3;
}

// The alpha of a liquid vertex from its depth byte: 128 to 255.
uint8_t WaterAlpha(const SMOLiquidVert& v) { return uint8_t(128 + v.raw[0] / 2); }

void DrawLiquid(const LiquidMesh& mesh) {
    GxPrimVertexPtr(uint32_t(mesh.pos.size()), mesh.pos.data(), 12, mesh.normal.empty() ? nullptr : mesh.normal.data(),
                    mesh.normal.empty() ? 0 : 12, mesh.color.data(), 4, mesh.tex.data(), 8, nullptr, 0);
    GxPrimIndexPtr(uint32_t(mesh.idx.size()), mesh.idx.data());
    CGxBatch batch(GxPrim_TriangleStrip, 0, uint32_t(mesh.idx.size()), 0, uint32_t(mesh.pos.size() - 1));
    GxPrimRender(&batch);
}

// Water seen outside: the day's deep-water colour with the depth as alpha,
// under the exterior water program when specular lighting is on.
void RenderExteriorWater(const CMapObjGroup* g, LiquidMesh& mesh) {
    bool shader = CMap::enableSpecular != 0 && Usable(CMapObj::psExtWater0);
    if (shader) {
        GxRsSet(GxRs_PixelShader, static_cast<void*>(CMapObj::psExtWater0));
        GxRsSet(GxRs_MatSpecular, CImVector(0xFFFFFFFFu));
        GxRsSet(GxRs_MatSpecularExp, 6.0f);
        if (!s_liquidTextures && s_white != nullptr) {
            GxRsSet(GxRs_Texture0, s_white);
        }
    }
    const CImVector deep = s_lighting.deepWaterColor;
    const int32_t vx = g->liquidVerts.x;
    mesh.normal.assign(mesh.pos.size(), C3Vector(0.0f, 0.0f, 1.0f));
    mesh.color.resize(mesh.pos.size());
    mesh.tex.resize(mesh.pos.size());
    for (size_t k = 0; k < mesh.pos.size(); ++k) {
        mesh.color[k] = CImVector(WaterAlpha(g->liquidVertList[k]), deep.r(), deep.g(), deep.b());
        mesh.tex[k] = C2Vector(float(int32_t(k) % vx), float(int32_t(k) / vx));
    }
    GxRsSet(GxRs_Lighting, 0);
    DrawLiquid(mesh);
    if (shader) {
        GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
        GxRsSet(GxRs_MatSpecular, CImVector(0u));
        GxRsSet(GxRs_MatSpecularExp, 0.0f);
    }
    GxRsSet(GxRs_MatDiffuse, CImVector(0xFFFFFFFFu));
}

// Water inside: tinted by the liquid material's third colour.
void RenderInteriorWater(const CMapObj* obj, const CMapObjGroup* g, LiquidMesh& mesh) {
    const SMOMaterial* m = g->liquidMaterial < obj->materials.size() ? &obj->materials[g->liquidMaterial] : nullptr;
    const CImVector tint = m ? m->diffColor : CImVector(0xFF3060A0u);
    const int32_t vx = g->liquidVerts.x;
    mesh.normal.clear();
    mesh.color.resize(mesh.pos.size());
    mesh.tex.resize(mesh.pos.size());
    for (size_t k = 0; k < mesh.pos.size(); ++k) {
        mesh.color[k] = CImVector(WaterAlpha(g->liquidVertList[k]), tint.r(), tint.g(), tint.b());
        mesh.tex[k] = C2Vector(float(int32_t(k) % vx), float(int32_t(k) / vx));
    }
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 1);
    DrawLiquid(mesh);
}

// Magma: white, its texture coordinates from the vertices; kinds 6 and 7
// scroll once every ten seconds.
void RenderMagma(const CMapObjGroup* g, uint32_t kind, LiquidMesh& mesh) {
    mesh.normal.clear();
    mesh.color.assign(mesh.pos.size(), CImVector(0xFFFFFFFFu));
    mesh.tex.resize(mesh.pos.size());
    for (size_t k = 0; k < mesh.pos.size(); ++k) {
        const uint8_t* raw = g->liquidVertList[k].raw;
        int16_t u = int16_t(uint16_t(raw[0] | raw[1] << 8));
        int16_t v = int16_t(uint16_t(raw[2] | raw[3] << 8));
        mesh.tex[k] = C2Vector(float(u) / 256.0f, float(v) / 256.0f);
    }
    bool scroll = (kind & 0xC) == 4;
    if (scroll) {
        C44Matrix m;
        m.m31 = std::fmod(MapWorldParams().curTimeSec, 10.0f) / 10.0f;
        GxXformPush(GxXform_Tex0, m);
        GxRsSet(GxRs_TexTransform0, int32_t(GxTS_Transform));
    }
    GxRsSet(GxRs_Lighting, 0);
    DrawLiquid(mesh);
    if (scroll) {
        GxXformPop(GxXform_Tex0);
        GxRsSet(GxRs_TexTransform0, int32_t(GxTS_PassThru));
    }
}

}  // namespace

/// The liquid inside a group: water (outside or inside colours) or magma,
/// one strip of its liquid tiles with the map's liquid texture.
void MapObjRenderLiquid(CMapObj* obj, CMapObjGroup* g) {
    if (g->liquidTileFlags.empty() || g->GetLiquidType() == LIQUID_NONE) {
        return;
    }
    const uint32_t kind = g->GetLiquidType();
    bool water = kind == 0 || kind == 4 || kind == 8;
    bool magma = kind == 2 || kind == 3 || kind == 6 || kind == 7;
    if (!water && !magma) {
        return;
    }
    CGxTex* tex = nullptr;
    if (s_liquidTextures) {
        // The map's texture of the group's own kind (slime is not lava).
        bool loaded = false;
        HTEXTURE__* h = MapGetLiquidTexture(kind, &loaded);
        tex = h != nullptr && loaded ? TextureGetGxTex(h, 0, nullptr) : nullptr;
        if (tex == nullptr) {
            return;  // still loading: drawn on a later frame
        }
    }
    static LiquidMesh s_mesh;
    if (!BuildLiquid(g, s_mesh)) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_Culling, 0);
    ApplyBuildingFog(obj);
    GxRsSet(GxRs_Texture0, tex);
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_DepthWrite, 0);
    if (water) {
        GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Add));
        if (SMOGroupIsExterior(g->flags)) {
            RenderExteriorWater(g, s_mesh);
        } else {
            RenderInteriorWater(obj, g, s_mesh);
        }
    } else {
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
        GxRsSet(GxRs_DepthWrite, 1);
        RenderMagma(g, kind, s_mesh);
    }
    GxRsPop();
}

/// Draws one group once per frustum (in the building's space), then its
/// liquid; a group that is not loaded is skipped.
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

/// The two shared device pools of group geometry, the six map-object
/// programs and the white texture the programs read for untextured
/// materials.
void MapObjBuffersInitialize() {
    if (!CMapObjGroup::vertexVBList.Pool() && g_theGxDevicePtr) {
        CMapObjGroup::vertexVBList.Initialize(GxPoolTarget_Vertex, 1, 4194304);
        CMapObjGroup::indexVBList.Initialize(GxPoolTarget_Index, 1, 699050);
    }
    if (g_theGxDevicePtr && CMapObj::psOverbright == nullptr) {
        for (const ShaderFile& f : kShaders) {
            GxPixelShaderCreate(*f.slot, f.name);
        }
    }
    if (g_theGxDevicePtr && s_white == nullptr) {
        for (uint32_t& t : s_whiteTexels) {
            t = 0xFFFFFFFFu;
        }
        CGxTexFlags flags(GxTex_Linear, 1, 1, 0, 0, 0, 1);
        GxTexCreate(GxTex_2d, 8, 8, 0, GxTex_Argb8888, GxTex_Argb8888, flags, nullptr, WhiteFill, s_white);
        if (s_white != nullptr) {
            GxTexUpdate(s_white, 0, 0, 8, 8, 1);
        }
    }
}

void MapObjBuffersDestroy() {
    CMapObjGroup::vertexVBList.Destroy();
    CMapObjGroup::indexVBList.Destroy();
    for (const ShaderFile& f : kShaders) {
        if (*f.slot != nullptr) {
            GxPixelShaderDestroy(*f.slot);
            *f.slot = nullptr;
        }
    }
    if (s_white != nullptr) {
        GxTexDestroy(s_white);
        s_white = nullptr;
    }
    CMapObj::enableOverbright = CMapObj::enableSpecular = CMapObj::enableMetal = false;
    CMapObj::enableTrans = false;
}
