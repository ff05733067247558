// Footprints: the ground facets under a landed foot with both texture
// projections worked out once, redrawn each frame with a fading alpha in one
// batch per footprint texture; and the fade texture shared with decals.

#include <algorithm>
#include <cmath>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "map/CMapObj.h"
#include "map/MapFootprint.h"
#include "map/MapInternal.h"
#include "map/MapQuery.h"
#include "map/MapRipple.h"
#include "map/MapScene.h"
#include "textures/Textures.h"

namespace {

// Keeps ground prints in fixed slots and draws them grouped by texture. InitializeFootprints loads
// the textures into a table indexed by record id, and must run before NewFootprint, which rejects
// ids outside that table. NewFootprint gathers the ground facets, takes the next slot of its ring
// and stores finished vertices. RenderFootprints then works in two passes: the first ages the
// slots and queues their indices on their texture, the second fills one vertex batch per queued
// texture and empties the queue. A slot with no vertices counts as free throughout.
struct CMapFootprintTexture {
    HTEXTURE__* texture = nullptr;
    TQGrowableArray<int32_t> drawList;
    uint32_t vertexTotal = 0;
};

CMapFootprint s_slots[MAP_FOOTPRINTS];
// Each cursor names the slot its ring overwrites next, whether or not the print there has finished
// fading.
uint32_t s_playerCursor = 0;
uint32_t s_otherCursor = MAP_PLAYER_FOOTPRINTS;
std::vector<CMapFootprintTexture> s_textures;
// Scratch for the facet query, emptied before each use and kept between prints.
CWFacetData s_facets;

CGxTex* s_fade = nullptr;
uint32_t s_fadePixels[64 * 8];

// Columns rise over the first sixth, stay full over the middle two thirds
// and fall over the last sixth; every row the same, colour white.
void FadeCallback(EGxTexCommand cmd, uint32_t w, uint32_t h, uint32_t, uint32_t level, void*, uint32_t& pitch,
                  const void*& pixels) {
    // Other commands, levels or sizes leave pitch and pixels untouched.
    if (cmd != GxTex_GetLevel || level != 0 || w != 64 || h != 8) {
        return;
    }
    for (uint32_t j = 0; j < 64; ++j) {
        // Maps columns 0 to 63 onto 0 to 12. Column 5 gives 0.952, so a is 0.476 and the alpha
        // byte 121. The max keeps rounding at the last column from going below zero, which must
        // not reach the unsigned cast.
        float x = float(j) / 63.0f * 12.0f;
        float a = x < 2.0f ? x / 2.0f : x < 10.0f ? 1.0f : std::max((12.0f - x) / 2.0f, 0.0f);
        uint32_t px = uint32_t(255.0f * a) << 24 | 0x00FFFFFFu;
        for (uint32_t y = 0; y < 8; ++y) {
            s_fadePixels[y * 64 + j] = px;
        }
    }
    pitch = 64 * 4;
    pixels = s_fadePixels;
}

}  // namespace

CGxTex* ProjectTex2dGetFade() {
    // Without a device nothing is made and null is returned; a later call tries again.
    if (s_fade == nullptr && g_theGxDevicePtr != nullptr) {
        CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        GxTexCreate(GxTex_2d, 64, 8, 0, GxTex_Argb8888, GxTex_Argb8888, flags, nullptr, FadeCallback, s_fade);
    }
    return s_fade;
}

void ProjectTex2dDestroyFade() {
    if (s_fade != nullptr) {
        GxTexDestroy(s_fade);
        s_fade = nullptr;
    }
}

CAaBox MakeCAaBox(const C2Vector& size, const C3Vector& position) {
    // Half the diagonal, so the print fits the box at any facing. A size of 0.3 by 0.4 gives 0.25,
    // a box 0.5 wide.
    float h = std::sqrt(size.x * size.x + size.y * size.y) * 0.5f;
    return CAaBox(position - C3Vector(h, h, 0.3f), position + C3Vector(h, h, 0.3f));
}

C44Matrix MakeBasis(int mirror, float facing, const C2Vector& size) {
    C44Matrix m;
    if (mirror != 0) {
        m.Scale(C3Vector(-1.0f, 1.0f, 1.0f));
    }
    // The longer side's axis is scaled by the ratio of the sides: 0.2 by 0.4 gives 2 on Y. The
    // tests above zero keep the division valid, and equal sides need no scale.
    if (size.y > size.x && size.x > 0.0f) {
        m.Scale(C3Vector(1.0f, size.y / size.x, 1.0f));
    } else if (size.y < size.x && size.y > 0.0f) {
        m.Scale(C3Vector(size.x / size.y, 1.0f, 1.0f));
    }
    m.Rotate(-facing, C3Vector(0.0f, 0.0f, 1.0f), true);
    return m;
}

CMapFootprint* MapFootprintSlot(uint32_t index) { return index < MAP_FOOTPRINTS ? &s_slots[index] : nullptr; }

void CMap::InitializeFootprints() {
    s_playerCursor = 0;
    s_otherCursor = MAP_PLAYER_FOOTPRINTS;
    int32_t maxId = g_footprintTexturesDB.GetMaxID();
    // One entry more than the highest id, so an id is its own index. With no records the table is
    // empty and no print is accepted.
    s_textures.resize(maxId >= 0 && g_footprintTexturesDB.GetNumRecords() > 0 ? size_t(maxId) + 1 : 0);
    // Runs from the last record down. An entry that already has a texture is skipped, so of two
    // usable records with one id the later one wins.
    for (int32_t i = g_footprintTexturesDB.GetNumRecords() - 1; i >= 0; --i) {
        const FootprintTexturesRec* rec = g_footprintTexturesDB.GetRecordByIndex(i);
        if (rec == nullptr || rec->m_ID < 0 || size_t(rec->m_ID) >= s_textures.size() ||
            s_textures[size_t(rec->m_ID)].texture != nullptr || rec->m_TexturePath == nullptr ||
            rec->m_TexturePath[0] == '\0') {
            continue;
        }
        CStatus status;
        s_textures[size_t(rec->m_ID)].texture =
            TextureCreate(rec->m_TexturePath, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), &status, 0);
    }
}

void CMap::ClearFootprints() {
    for (CMapFootprint& slot : s_slots) {
        slot.vertices.SetCount(0);
    }
}

void CMap::DestroyFootprints() {
    // Slots refer to the texture table by index, so they are emptied before the table goes.
    ClearFootprints();
    for (CMapFootprintTexture& t : s_textures) {
        if (t.texture != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(t.texture));
            t.texture = nullptr;
        }
    }
    s_textures.clear();
    s_facets.Empty();
    ProjectTex2dDestroyFade();
}

void CMap::NewFootprint(uint32_t textureId, const C2Vector& size, const C3Vector& position, float facing, int mirror,
                        uint32_t terrainType, int player) {
    if (textureId >= s_textures.size()) {
        return;
    }
    const TerrainTypeRec* type = g_terrainTypeDB.GetRecord(int32_t(terrainType));
    // Ids above 0x7FFFFFFF do not fit the signed lookup and are refused whatever it returned. Bit
    // 0 of the terrain flags must be set for a print to be left.
    if (terrainType > 0x7FFFFFFFu || type == nullptr || (type->m_Flags & 1) == 0) {
        return;
    }
    for (float v : {size.x, size.y, position.x, position.y, position.z, facing}) {
        if (!std::isfinite(v)) {
            return;
        }
    }
    // Off the map there is no ground to take the print.
    if (std::fabs(position.x) > MAP_CENTER || std::fabs(position.y) > MAP_CENTER ||
        !(size.x > 0.0f && size.y > 0.0f && size.x < 100.0f && size.y < 100.0f)) {
        return;
    }
    CAaBox box = MakeCAaBox(size, position);
    s_facets.Empty();
    // Leaving here, before a cursor moves, means a print without ground uses up no slot.
    if (!CMapQuery::GetFacets(box, &s_facets, 0x122, nullptr) || s_facets.facets.Count() == 0) {
        return;
    }
    uint32_t index = 0;
    if (player) {
        index = s_playerCursor;
        // The player's ring wraps from 63 to 0, the other from 575 to 64, so a crowd cannot push
        // out the player's prints.
        s_playerCursor = s_playerCursor + 1 >= MAP_PLAYER_FOOTPRINTS ? 0 : s_playerCursor + 1;
    } else {
        index = s_otherCursor;
        s_otherCursor = s_otherCursor + 1 >= MAP_FOOTPRINTS ? MAP_PLAYER_FOOTPRINTS : s_otherCursor + 1;
    }
    CMapFootprint& slot = s_slots[index];
    slot.position = position;
    slot.textureId = textureId;
    slot.created = EventGetTime();
    C44Matrix basis = MakeBasis(mirror, facing, size);
    C44Matrix m0, m1;
    ProjectTex2dMakeMatrices(m0, m1, box, &basis, 0.5f, 1);
    // A vertex batch stays below 65,536 entries.
    uint32_t n = std::min(s_facets.facets.Count(), 21845u);
    slot.vertices.SetCount(3 * n);
    for (uint32_t f = 0; f < n; ++f) {
        for (uint32_t k = 0; k < 3; ++k) {
            const C3Vector& p = s_facets.facets[f].vertices[k];
            // Both projections are stored with the vertex, so drawing needs neither the box nor
            // the basis again.
            C3Vector a = p * m0, b = p * m1;
            slot.vertices[3 * f + k] = CGxVertexPT0T1{p, C2Vector(a.x, a.y), C2Vector(b.x, b.y)};
        }
    }
}

void CMap::RenderFootprints() {
    if ((MapWorldParams().enables & WORLD_ENABLE_FOOTPRINTS) == 0) {
        return;
    }
    uint32_t now = EventGetTime();
    bool any = false;
    for (uint32_t i = 0; i < MAP_FOOTPRINTS; ++i) {
        CMapFootprint& slot = s_slots[i];
        if (slot.vertices.Count() == 0) {
            continue;
        }
        // The unsigned difference stays right when the millisecond clock wraps past zero.
        float fade = 1.0f - float(now - slot.created) / 6000.0f;
        if (fade < 0.0f || slot.textureId >= s_textures.size()) {
            slot.vertices.SetCount(0);
            continue;
        }
        // The cap holds alpha at 127 for about the first three seconds, after which it falls: at
        // 4500 ms the fade is 0.25 and alpha 63.
        slot.alpha = std::min(uint32_t(std::floor(255.0f * fade)), 127u);
        CMapFootprintTexture& t = s_textures[slot.textureId];
        // Indices are 16 bits wide, hence the limit. A slot left out keeps its vertices and is
        // tried again next frame.
        if (t.vertexTotal + slot.vertices.Count() >= 0x10000u) {
            continue;  // this frame's batch of the texture is full
        }
        *t.drawList.New() = int32_t(i);
        t.vertexTotal += slot.vertices.Count();
        any = true;
    }
    if (!any) {
        return;
    }
    GxRsPush();
    // The fade texture is common to the batches and set once; the footprint texture changes inside
    // the loop.
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(ProjectTex2dGetFade()));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_PolygonOffset, 3.0518044e-05f);
    C44Matrix world;
    // Vertices are stored in world coordinates; this shift makes them relative to the camera.
    world.Translate(C3Vector(0.0f, 0.0f, 0.0f) - MapView().camPos);
    GxXformPush(GxXform_World, world);
    TQGrowableArray<C3Vector> pos, nrm;
    TQGrowableArray<CImVector> col;
    TQGrowableArray<C2Vector> tc0, tc1;
    TQGrowableArray<uint16_t> idx;
    for (CMapFootprintTexture& t : s_textures) {
        if (t.vertexTotal == 0) {
            continue;
        }
        pos.SetCount(t.vertexTotal);
        nrm.SetCount(t.vertexTotal);
        col.SetCount(t.vertexTotal);
        tc0.SetCount(t.vertexTotal);
        tc1.SetCount(t.vertexTotal);
        idx.SetCount(t.vertexTotal);
        // n runs on across the slots of a texture, so their triangles join into one batch with
        // rising indices.
        uint32_t n = 0;
        for (uint32_t d = 0; d < t.drawList.Count(); ++d) {
            const CMapFootprint& slot = s_slots[t.drawList[d]];
            CImVector c = GxDevFormatColor2(CImVector(slot.alpha << 24 | 0x00FFFFFFu));
            for (uint32_t v = 0; v < slot.vertices.Count(); ++v, ++n) {
                pos[n] = slot.vertices[v].pos;
                nrm[n] = C3Vector(0.0f, 0.0f, 1.0f);
                col[n] = c;
                tc0[n] = slot.vertices[v].tc0;
                tc1[n] = slot.vertices[v].tc1;
                idx[n] = uint16_t(n);
            }
        }
        GxRsSet(GxRs_Texture0,
                static_cast<void*>(t.texture != nullptr ? TextureGetGxTex(t.texture, 1, nullptr) : nullptr));
        GxPrimVertexPtr(n, pos.Ptr(), sizeof(C3Vector), nrm.Ptr(), sizeof(C3Vector), col.Ptr(), sizeof(CImVector),
                        tc0.Ptr(), sizeof(C2Vector), tc1.Ptr(), sizeof(C2Vector));
        GxPrimIndexPtr(n, idx.Ptr());
        // The vertex range is inclusive, hence n - 1; n is above zero because textures with an
        // empty queue were skipped.
        CGxBatch batch(GxPrim_Triangles, 0, n, 0, uint16_t(n - 1));
        GxPrimRender(&batch, 1);
        // The queue must be empty before the next frame, or its slots would be drawn twice and
        // count towards the limit again.
        t.drawList.SetCount(0);
        t.vertexTotal = 0;
    }
    GxXformPop(GxXform_World);
    GxRsPop();
}
