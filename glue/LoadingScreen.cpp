// The loading screen: a screen layer above everything else while a map
// loads, with the map's background and a progress bar fed by the world
// load, the asynchronous reads and the interface loader. The main loop does
// not run during the load, so every progress report paints and presents.

#include "archive/Archive.h"
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "glue/GlueMgr.h"
#include "gx/Gx.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"

namespace {

struct BARELEMENT {
    const char* texture;
    bool fill;
    float x, y, width, height;
};
const BARELEMENT kBar[2] = {
    {"Interface\\Glues\\LoadingBar\\Loading-BarFill", true, 0.5f, 0.075f, 0.525f, 0.025f},
    {"Interface\\Glues\\LoadingBar\\Loading-BarBorder", false, 0.5f, 0.075f, 0.6f, 0.05f},
};
const EVENTID kEatenEvents[7] = {EVENTID(1),  EVENTID(8),  EVENTID(9), EVENTID(10),
                                 EVENTID(11), EVENTID(14), EVENTID(12)};

struct LoadingScreen {
    HLAYER layer = nullptr;
    int32_t mapId = -1;
    HTEXTURE__* background = nullptr;
    bool backgroundTried = false;
    HTEXTURE__* bar[2] = {};
    float progress = 0.0f;
    float world = 0.0f;
    float async = 0.0f;
    float xml = 0.0f;
};
LoadingScreen s_screen;

// The legs of every taxi path that stay on one map: per path the indices
// of its legs in the list of legs, built from the path tables when first
// asked for after the start-up.
struct SHIPLEG {
    int32_t first;
    int32_t last;
};
std::vector<std::vector<uint32_t>> s_pathLegs;
std::vector<SHIPLEG> s_legs;
bool s_legsBuilt = false;

void SaveLeg(int32_t path, int32_t first, int32_t last) {
    if (path < 0 || size_t(path) >= s_pathLegs.size()) {
        return;
    }
    s_pathLegs[size_t(path)].push_back(uint32_t(s_legs.size()));
    s_legs.push_back({first, last});
}

void BuildShipInfo() {
    if (s_legsBuilt) {
        return;
    }
    s_legsBuilt = true;
    s_pathLegs.clear();
    s_legs.clear();
    int32_t maxPath = g_taxiPathDB.GetMaxID();
    if (maxPath < 0 || maxPath > 0xFFFFF) {
        return;
    }
    s_pathLegs.resize(size_t(maxPath) + 1);
    const TaxiPathNodeRec* previous = nullptr;
    int32_t first = 0;
    int32_t last = 0;
    for (int32_t i = 0; i < g_taxiPathNodeDB.GetNumRecords(); ++i) {
        const TaxiPathNodeRec* node = g_taxiPathNodeDB.GetRecordByIndex(i);
        if (node == nullptr) {
            continue;
        }
        if (previous != nullptr && node->m_PathID != previous->m_PathID) {
            if (first > 0) {
                SaveLeg(previous->m_PathID, first, last);
            }
            first = 0;
        }
        if (uint32_t(node->m_Flags) & 1u) {
            SaveLeg(node->m_PathID, first, last);
            first = 0;
        } else if (previous != nullptr && previous->m_PathID == node->m_PathID &&
                   previous->m_ContinentID != node->m_ContinentID) {
            SaveLeg(previous->m_PathID, first, last);
            first = 0;
        } else if (uint32_t(node->m_Flags) & 2u) {
            last = node->m_ID;
            if (first == 0) {
                first = node->m_ID;
            }
        }
        previous = node;
    }
}

int EatEvent(const void*, void*) { return 0; }

void Recompute() {
    float p = s_screen.xml > 0.0f ? 0.15f * s_screen.world + 0.35f * s_screen.async + 0.5f * s_screen.xml
                                  : 0.3f * s_screen.world + 0.7f * s_screen.async;
    s_screen.progress = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
}

void DrawQuad(HTEXTURE__* texture, float x0, float y0, float x1, float y1) {
    CGxTex* tex = texture != nullptr ? TextureGetGxTex(texture, 1, nullptr) : nullptr;
    if (tex == nullptr) {
        return;
    }
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    C3Vector v[4] = {C3Vector(x0, y0, 0.0f), C3Vector(x1, y0, 0.0f), C3Vector(x0, y1, 0.0f), C3Vector(x1, y1, 0.0f)};
    C2Vector uv[4] = {C2Vector(0.0f, 1.0f), C2Vector(1.0f, 1.0f), C2Vector(0.0f, 0.0f), C2Vector(1.0f, 0.0f)};
    CImVector white(0xFFFFFFFFu);
    static const uint16_t indices[4] = {0, 1, 2, 3};
    GxPrimLockVertexPtrs(4, v, sizeof(C3Vector), nullptr, 0, &white, 0, nullptr, 0, uv, sizeof(C2Vector), nullptr, 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
}

// The map's loading image, or the default one; a map without either shows
// no background from then on.
void LoadBackground() {
    if (s_screen.backgroundTried || s_screen.mapId < 0) {
        return;
    }
    s_screen.backgroundTried = true;
    const char* file = "Interface\\Glues\\loading";
    if (const MapRec* map = g_mapDB.GetRecord(s_screen.mapId)) {
        const LoadingScreensRec* rec = g_loadingScreensDB.GetRecord(map->m_LoadingScreenID);
        if (rec != nullptr && rec->m_FileName != nullptr && QFileFileExists(rec->m_FileName)) {
            file = rec->m_FileName;
        }
    }
    CStatus status;
    s_screen.background = TextureCreate(file, CGxTexFlags(), &status, 0);
    if (s_screen.background == nullptr) {
        s_screen.mapId = -1;
    }
}

void Paint(void*, const RECTF*, const RECTF*, float) {
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_DepthTest, int32_t(0));
    GxRsSet(GxRs_DepthWrite, int32_t(0));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    LoadBackground();
    if (s_screen.mapId >= 0) {
        DrawQuad(s_screen.background, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    for (int i = 0; i < 2; ++i) {
        const BARELEMENT& e = kBar[i];
        float x0 = e.x - e.width / 2.0f;
        float x1 = e.fill ? x0 + s_screen.progress * e.width : e.x + e.width / 2.0f;
        DrawQuad(s_screen.bar[i], x0, e.y - e.height / 2.0f, x1, e.y + e.height / 2.0f);
    }
    GxRsPop();
}

void PaintAndPresent() {
    if (s_screen.layer == nullptr) {
        return;
    }
    Paint(nullptr, nullptr, nullptr, 0.0f);
    if (g_theGxDevicePtr != nullptr) {
        GxScenePresent(3);
    }
}

void Report(float& slot, float fraction) {
    if (!(fraction > slot)) {
        return;
    }
    slot = fraction;
    Recompute();
    PaintAndPresent();
}

void CloseTexture(HTEXTURE__*& texture) {
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
        texture = nullptr;
    }
}

}  // namespace

void LoadingScreenInitialize() {
    s_screen.mapId = -1;
    s_legsBuilt = false;
}

uint32_t LoadingScreenPathLegCount(uint32_t path) {
    BuildShipInfo();
    return path < s_pathLegs.size() ? uint32_t(s_pathLegs[path].size()) : 0;
}

bool LoadingScreenPathLeg(uint32_t path, uint32_t leg, int32_t* first, int32_t* last) {
    BuildShipInfo();
    if (path >= s_pathLegs.size() || leg >= s_pathLegs[path].size()) {
        return false;
    }
    const SHIPLEG& l = s_legs[s_pathLegs[path][leg]];
    *first = l.first;
    *last = l.last;
    return true;
}

void LoadingScreenShutdown() { LoadingScreenDisable(); }

/// Shows the loading screen for a map.
void LoadingScreenEnable(int32_t mapId) {
    if (s_screen.mapId != mapId) {
        CloseTexture(s_screen.background);
        s_screen.backgroundTried = false;
    }
    s_screen.mapId = mapId;
    if (s_screen.layer != nullptr) {
        ScrnLayerSetFlags(s_screen.layer, ScrnLayerGetFlags(s_screen.layer) & ~1u);
    }
    s_screen.world = 0.0f;
    s_screen.async = 0.0f;
    s_screen.xml = 0.0f;
    if (s_screen.layer == nullptr) {
        // Without a device (a headless run) there is nothing to draw with.
        for (int i = 0; i < 2 && g_theGxDevicePtr != nullptr; ++i) {
            if (s_screen.bar[i] == nullptr) {
                CStatus status;
                s_screen.bar[i] = TextureCreate(kBar[i].texture, CGxTexFlags(), &status, 0);
            }
        }
        const RECTF whole = {0.0f, 0.0f, 1.0f, 1.0f};
        ScrnLayerCreate(&whole, 9.0f, 6, nullptr, Paint, &s_screen.layer);
        for (EVENTID id : kEatenEvents) {
            EventRegisterEx(id, EatEvent, nullptr, 8.0f);
        }
    }
    Recompute();
    PaintAndPresent();
}

void LoadingScreenDisable() {
    if (s_screen.layer != nullptr) {
        ScrnLayerDestroy(s_screen.layer);
        s_screen.layer = nullptr;
        for (EVENTID id : kEatenEvents) {
            EventUnregister(id, EatEvent);
        }
    }
    CloseTexture(s_screen.bar[0]);
    CloseTexture(s_screen.bar[1]);
    CloseTexture(s_screen.background);
    s_screen.backgroundTried = false;
}

bool LoadingScreenDrawing() { return s_screen.layer != nullptr; }

void LoadingScreenSetTransparent(bool transparent) {
    if (s_screen.layer == nullptr) {
        return;
    }
    uint32_t flags = ScrnLayerGetFlags(s_screen.layer);
    ScrnLayerSetFlags(s_screen.layer, transparent ? flags | 1u : flags & ~1u);
}

void LoadingScreenWorldCallback(float fraction, void*) { Report(s_screen.world, fraction); }
void LoadingScreenAsyncCallback(float fraction, void*) { Report(s_screen.async, fraction); }
void LoadingScreenXMLCallback(float fraction, void*) { Report(s_screen.xml, fraction); }

float LoadingScreenProgress() { return s_screen.progress; }
int32_t LoadingScreenMapId() { return s_screen.mapId; }
