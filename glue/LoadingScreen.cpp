// The loading screen: a screen layer above everything else while a map
// loads, with the map's background and a progress bar fed by the world
// load, the asynchronous reads and the interface loader. The main loop does
// not run during the load, so every progress report paints and presents.

#include "archive/Archive.h"
#include <algorithm>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "glue/GlueMgr.h"
#include "gx/Gx.h"
#include "screen/Screen.h"
#include "textures/AsyncLoader.h"
#include "textures/Textures.h"
#include "math/Spline.h"
#include "objects/ObjMgr.h"
#include "objects/Object_C.h"
#include "objects/ObjectFields.h"
#include "objects/gameobj/GameObj.h"
#include "objects/gameobj/GameObjTransport.h"
#include "world/World.h"
#include "objects/unit/Unit_C.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "worldframe/maps/WorldMap.h"

namespace {

using NVeltrax::C3Spline;
using NVeltrax::C3Spline_CatmullRom;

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
struct LOADINGSCREENTAXIPATHINFO {
    int32_t first;
    int32_t last;
    bool Usable() const { return first > 0 && last > 0; }
};
struct PATHINFO {
    TQGrowableArray<uint32_t> legs;
};
template <class NODE>
struct CLoadingScreenShipInfo {
    TQGrowableArray<PATHINFO> paths;
    TQGrowableArray<LOADINGSCREENTAXIPATHINFO> legs;
    bool built = false;

    void Clear() {
        paths.Clear();
        legs.Clear();
        built = false;
    }
    void SaveLeg(int32_t path, int32_t first, int32_t last) {
        if (path < 0 || uint32_t(path) >= paths.Count()) {
            return;
        }
        *paths[uint32_t(path)].legs.New() = legs.Count();
        *legs.New() = {first, last};
    }
    // The legs of a path, or null for an unknown path.
    const PATHINFO* Path(uint32_t path) const { return path < paths.Count() ? &paths[path] : nullptr; }
};
CLoadingScreenShipInfo<TaxiPathNodeRec> s_ships;

void BuildShipInfo() {
    if (s_ships.built) {
        return;
    }
    s_ships.Clear();
    s_ships.built = true;
    int32_t maxPath = g_taxiPathDB.GetMaxID();
    if (maxPath < 0 || maxPath > 0xFFFFF) {
        return;
    }
    s_ships.paths.SetCount(uint32_t(maxPath) + 1);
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
                s_ships.SaveLeg(previous->m_PathID, first, last);
            }
            first = 0;
        }
        if (uint32_t(node->m_Flags) & 1u) {
            s_ships.SaveLeg(node->m_PathID, first, last);
            first = 0;
        } else if (previous != nullptr && previous->m_PathID == node->m_PathID &&
                   previous->m_ContinentID != node->m_ContinentID) {
            s_ships.SaveLeg(previous->m_PathID, first, last);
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

// One vertex of the route drawing: x and y in screen units, z 0.
struct DYNAMICELEMENTVERT {
    C3Vector pos;
    C2Vector tex;
    CImVector color;
};
TQGrowableArray<DYNAMICELEMENTVERT> s_route;
HTEXTURE__* s_routeTexture = nullptr;
HTEXTURE__* s_worldTextures[12] = {};
const char kRouteTexture[] = "Interface\\Glues\\LoadingScreens\\DynamicElements";

// The world map picture of 1002 x 668 pixels in 4 x 3 tiles of 256.
struct WORLDTILE {
    C3Vector pos[4];
    C2Vector tex[4];
};
WORLDTILE s_worldTiles[12];

void InitializeDynamicGeometry() {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            WORLDTILE& t = s_worldTiles[r * 4 + c];
            const float x0 = float(256 * c) / 1002.0f;
            const float x1 = float(std::min(256 * c + 256, 1002)) / 1002.0f;
            const float yTop = 1.0f - float(256 * r) / 668.0f;
            const float yBottom = 1.0f - float(std::min(256 * r + 256, 668)) / 668.0f;
            const float l = c == 3 ? float(1002 - 256 * c) / 256.0f : 1.0f;
            const float m = r == 2 ? float(668 - 256 * r) / 256.0f : 1.0f;
            t.pos[0] = C3Vector(x0, yBottom, 0.0f);
            t.pos[1] = C3Vector(x1, yBottom, 0.0f);
            t.pos[2] = C3Vector(x0, yTop, 0.0f);
            t.pos[3] = C3Vector(x1, yTop, 0.0f);
            t.tex[0] = C2Vector(0.0f, m);
            t.tex[1] = C2Vector(l, m);
            t.tex[2] = C2Vector(0.0f, 0.0f);
            t.tex[3] = C2Vector(l, 0.0f);
        }
    }
}

void SetVertex(uint32_t i, const C3Vector& pos, float u, float v) {
    s_route[i].pos = pos;
    s_route[i].tex = C2Vector(u, v);
    s_route[i].color = CImVector(0xFFFFFFFFu);
}

// The start and end markers: vertices 0 to 3 and 4 to 7.
void InitializeEndPoints(const C3Vector& start, const C3Vector& end) {
    const float hx = 0.02f, hy = 0.0265f;
    const C3Vector at[2] = {start, end};
    const float left[2] = {0.5f, 0.0f};
    for (uint32_t m = 0; m < 2; ++m) {
        const float u0 = left[m], u1 = left[m] + 0.5f, vTop = 0.0f, vBottom = 0.5f;
        const C3Vector& p = at[m];
        SetVertex(4 * m + 0, C3Vector(p.x - hx, p.y - hy, 0.0f), u0, vBottom);
        SetVertex(4 * m + 1, C3Vector(p.x + hx, p.y - hy, 0.0f), u1, vBottom);
        SetVertex(4 * m + 2, C3Vector(p.x - hx, p.y + hy, 0.0f), u0, vTop);
        SetVertex(4 * m + 3, C3Vector(p.x + hx, p.y + hy, 0.0f), u1, vTop);
    }
}

// The dots along the spline, n + 1 of them from vertex 8 on.
void InitializeSegments(const C3Spline_CatmullRom& spline, uint32_t n) {
    float t = 0.0f;
    for (uint32_t i = 0; i <= n && 8 + 4 * i + 3 < s_route.Count(); ++i) {
        const float at = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        C3Vector p;
        if (at <= 0.0f) {
            p = spline.Point(0);
        } else if (at >= 1.0f) {
            p = spline.Point(spline.PointCount() - 1);
        } else {
            spline.Pos(at, p, C3Spline::Eval_Arclength);
        }
        const uint32_t v = 8 + 4 * i;
        SetVertex(v + 0, C3Vector(p.x - 0.01f, p.y - 0.015f, 0.0f), 0.0f, 1.0f);
        SetVertex(v + 1, C3Vector(p.x + 0.01f, p.y - 0.015f, 0.0f), 0.5f, 1.0f);
        SetVertex(v + 2, C3Vector(p.x - 0.01f, p.y + 0.015f, 0.0f), 0.0f, 0.5f);
        SetVertex(v + 3, C3Vector(p.x + 0.01f, p.y + 0.015f, 0.0f), 0.5f, 0.5f);
        t += 1.0f / float(n);
    }
}

const TaxiPathNodeRec* Node(int32_t id) { return id > 0 ? g_taxiPathNodeDB.GetRecord(id) : nullptr; }

// The route of a ship's leg on the world map: the spline from the end of
// the leg to the start of the next, through the control points of the
// path's spline record.
bool InitializeSpline(uint32_t path, uint32_t leg) {
    const LoadingScreenTaxiSplinesRec* rec = nullptr;
    for (int32_t i = 0; i < g_loadingScreenTaxiSplinesDB.GetNumRecords() && rec == nullptr; ++i) {
        const LoadingScreenTaxiSplinesRec* r = g_loadingScreenTaxiSplinesDB.GetRecordByIndex(i);
        if (r != nullptr && uint32_t(r->m_PathID) == path && uint32_t(r->m_LegIndex) == leg) {
            rec = r;
        }
    }
    const PATHINFO* info = s_ships.Path(path);
    if (rec == nullptr || info == nullptr || info->legs.Count() == 0 || leg >= info->legs.Count()) {
        return false;
    }
    const uint32_t n = info->legs.Count();
    const LOADINGSCREENTAXIPATHINFO& from = s_ships.legs[info->legs[leg]];
    const LOADINGSCREENTAXIPATHINFO& to = s_ships.legs[info->legs[(leg + 1) % n]];
    if (!from.Usable() || !to.Usable()) {
        return false;
    }
    const TaxiPathNodeRec* startNode = Node(from.last);
    const TaxiPathNodeRec* endNode = Node(to.first);
    float sx = 0, sy = 0, ex = 0, ey = 0;
    if (startNode == nullptr || endNode == nullptr ||
        !CGWorldMap::GetWorldPositionEx(startNode->m_X, startNode->m_Y, startNode->m_ContinentID, &sx, &sy) ||
        !CGWorldMap::GetWorldPositionEx(endNode->m_X, endNode->m_Y, endNode->m_ContinentID, &ex, &ey)) {
        return false;
    }
    C3Vector points[12];
    uint32_t count = 0;
    const C3Vector start(sx, sy, 0.0f), end(ex, ey, 0.0f);
    points[count++] = start;
    points[count++] = start;
    for (int k = 0; k < 8 && (rec->m_LocX[k] > 0.0f || rec->m_LocY[k] > 0.0f); ++k) {
        points[count++] = C3Vector(rec->m_LocX[k], rec->m_LocY[k], 0.0f);
    }
    points[count++] = end;
    points[count++] = end;
    // A record that puts a control point on the start, or two in one place,
    // gives no route: the destination is shown instead.
    if (!C3Spline_CatmullRom::TakesPoints(points, count)) {
        return false;
    }
    C3Spline_CatmullRom spline;
    spline.SetPoints(points, count);
    const float length = spline.Length();
    // The dots' vertices are indexed by 16 bits: a route longer than the
    // picture many times over keeps the most that fit.
    const float steps = length / 0.015f;
    const uint32_t dots = steps >= 1.0f ? (steps < 16000.0f ? uint32_t(steps) : 16000u) : 1u;
    s_route.SetCount(4 * dots + 12);
    for (uint32_t i = 0; i < s_route.Count(); ++i) {
        s_route[i] = DYNAMICELEMENTVERT{};
    }
    InitializeEndPoints(start, end);
    InitializeSegments(spline, dots);
    return true;
}

bool LoadDynamicBackground() {
    if (g_theGxDevicePtr == nullptr) {
        return true;  // a headless run: nothing to draw with
    }
    CStatus status;
    if (s_routeTexture == nullptr) {
        s_routeTexture = TextureCreate(kRouteTexture, CGxTexFlags(), &status, 0);
    }
    if (s_routeTexture == nullptr) {
        return false;
    }
    for (int k = 0; k < 12; ++k) {
        if (s_worldTextures[k] == nullptr) {
            char name[64];
            QStrPrintf(name, sizeof name, "Interface\\WorldMap\\World\\World%d", k + 1);
            s_worldTextures[k] = TextureCreate(name, CGxTexFlags(), &status, 0);
        }
        if (s_worldTextures[k] == nullptr) {
            return false;
        }
    }
    return true;
}

int EatEvent(const void*, void*) { return 0; }

void Recompute() {
    float p = s_screen.xml > 0.0f ? 0.15f * s_screen.world + 0.35f * s_screen.async + 0.5f * s_screen.xml
                                  : 0.3f * s_screen.world + 0.7f * s_screen.async;
    s_screen.progress = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
}

// A picture over the area, drawn with `blend`.
void DrawQuad(HTEXTURE__* texture, float x0, float y0, float x1, float y1, EGxBlend blend) {
    CGxTex* tex = texture != nullptr ? TextureGetGxTex(texture, 1, nullptr) : nullptr;
    if (tex == nullptr) {
        return;
    }
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    GxRsSet(GxRs_BlendingMode, int32_t(blend));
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
        // An empty file name names no image: the default one stands in.
        if (rec != nullptr && rec->m_FileName != nullptr && rec->m_FileName[0] != '\0' &&
            QFileFileExists(rec->m_FileName)) {
            file = rec->m_FileName;
        }
    }
    CStatus status;
    s_screen.background = TextureCreate(file, CGxTexFlags(), &status, 0);
    if (s_screen.background == nullptr) {
        s_screen.mapId = -1;
    }
}

// One tile of the world map picture, opaque: it is the screen's background.
void DrawStrip(HTEXTURE__* texture, const C3Vector* pos, const C2Vector* tex) {
    CGxTex* gx = texture != nullptr ? TextureGetGxTex(texture, 1, nullptr) : nullptr;
    if (gx == nullptr) {
        return;
    }
    GxRsSet(GxRs_Texture0, static_cast<void*>(gx));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
    CImVector white(0xFFFFFFFFu);
    static const uint16_t indices[4] = {0, 1, 2, 3};
    GxPrimLockVertexPtrs(4, pos, sizeof(C3Vector), nullptr, 0, &white, 0, nullptr, 0, tex, sizeof(C2Vector), nullptr, 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
}

// The dots reached by the progress, then the two markers.
void DrawRoute() {
    CGxTex* gx = s_routeTexture != nullptr ? TextureGetGxTex(s_routeTexture, 1, nullptr) : nullptr;
    const uint32_t count = s_route.Count();
    if (gx == nullptr || count < 16 || count % 4 != 0) {
        return;
    }
    const uint32_t d = (count - 8) / 4;
    uint32_t drawn = d > 1 ? 1 + uint32_t(s_screen.progress * float(d - 1)) : d;
    drawn = std::min(drawn, d);
    std::vector<uint16_t> indices;
    indices.reserve(6 * drawn + 12);
    for (uint32_t i = 0; i < drawn; ++i) {
        const uint32_t v = 8 + 4 * i;
        for (uint32_t k = 0; k < 4; ++k) {
            s_route[v + k].color = CImVector(0xFFFFFFFFu);
        }
        const uint16_t tri[6] = {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2),
                                 uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2)};
        indices.insert(indices.end(), tri, tri + 6);
    }
    const uint16_t markers[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    indices.insert(indices.end(), markers, markers + 12);
    GxRsSet(GxRs_Texture0, static_cast<void*>(gx));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    const DYNAMICELEMENTVERT* v = s_route.Ptr();
    GxPrimLockVertexPtrs(count, &v->pos, sizeof(DYNAMICELEMENTVERT), nullptr, 0, &v->color, sizeof(DYNAMICELEMENTVERT),
                         nullptr, 0, &v->tex, sizeof(DYNAMICELEMENTVERT), nullptr, 0);
    GxPrimDrawElements(GxPrim_Triangles, uint32_t(indices.size()), indices.data());
    GxPrimUnlockVertexPtrs();
}

}  // namespace

// The layer's paint: a square-unit area fitted to the screen, then the
// world map and the route, or the map's background and the bar.
void LoadingScreenPaint(void*, const RECTF*, const RECTF*, float) {
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    float saved[6];
    GxXformViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    C44Matrix savedView, savedProjection;
    GxXformView(savedView);
    GxXformProjection(savedProjection);
    const float c = CoordinateGetAspectCompensation();
    if (c > 1.0f) {
        const float x = (1.0f - 1.0f / c) / 2.0f;
        GxXformSetViewport(x, x + 1.0f / c, 0.0f, 1.0f, 0.0f, 1.0f);
    } else if (c < 1.0f && c > 0.0f) {
        const float y = (1.0f - c) / 2.0f;
        GxXformSetViewport(0.0f, 1.0f, y, y + c, 0.0f, 1.0f);
    } else {
        GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    }
    C44Matrix ortho;
    GxuXformCreateOrtho(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 500.0f, ortho);
    GxXformSetView(C44Matrix());
    GxXformSetProjection(ortho);
    GxRsPush();
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_Fogging, int32_t(0));
    GxRsSet(GxRs_DepthTest, int32_t(0));
    GxRsSet(GxRs_DepthWrite, int32_t(0));
    // Every vertex of the screen is opaque white, so each pixel is its
    // texel as it is: taken so, a software renderer spares the colour's
    // interpolation and product over the whole screen at every progress
    // step.
    GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Opaque));
    if (s_route.Count() != 0) {
        for (int k = 0; k < 12; ++k) {
            DrawStrip(s_worldTextures[k], s_worldTiles[k].pos, s_worldTiles[k].tex);
        }
        DrawRoute();
    } else {
        LoadBackground();
        // The background covers the screen: what was drawn before it
        // does not show through, whatever blending was in force.
        if (s_screen.mapId >= 0) {
            DrawQuad(s_screen.background, 0.0f, 0.0f, 1.0f, 1.0f, GxBlend_Opaque);
        }
        for (int i = 0; i < 2; ++i) {
            const BARELEMENT& e = kBar[i];
            float x0 = e.x - e.width / 2.0f;
            float x1 = e.fill ? x0 + s_screen.progress * e.width : e.x + e.width / 2.0f;
            DrawQuad(s_screen.bar[i], x0, e.y - e.height / 2.0f, x1, e.y + e.height / 2.0f, GxBlend_Alpha);
        }
    }
    GxRsPop();
    GxXformSetView(savedView);
    GxXformSetProjection(savedProjection);
    GxXformSetViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
}

namespace {

void PaintAndPresent() {
    if (s_screen.layer == nullptr) {
        return;
    }
    LoadingScreenPaint(nullptr, nullptr, nullptr, 0.0f);
    if (g_theGxDevicePtr != nullptr) {
        GxScenePresent(3);
    }
}

// A loader's value is kept between 0 and 1: a fraction past the end (the
// interface loader counts its comment lines as read too) is the end, and
// once a loader is at its end its further reports paint nothing.
void Report(float& slot, float fraction) {
    fraction = fraction > 1.0f ? 1.0f : fraction;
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
    s_ships.built = false;
    BuildShipInfo();
    InitializeDynamicGeometry();
    // A ship crossing into a leg on another map shows its route while the
    // world around the rider loads.
    SHIPLEGSCREEN legScreen;
    legScreen.show = [](uint32_t entry, uint32_t leg) {
        AsyncFileReadProgressCallback(LoadingScreenAsyncCallback, nullptr);
        CWorld::SetLoadProgressCallback(LoadingScreenWorldCallback, nullptr);
        LoadingScreenEnableShipLeg(entry, leg);
    };
    legScreen.hide = [] {
        LoadingScreenDisable();
        CWorld::SetLoadProgressCallback(nullptr, nullptr);
        AsyncFileReadProgressCallback(nullptr, nullptr);
    };
    TransportSetLegScreen(&legScreen);
}

uint32_t LoadingScreenPathLegCount(uint32_t path) {
    BuildShipInfo();
    const PATHINFO* info = s_ships.Path(path);
    return info != nullptr ? info->legs.Count() : 0;
}

bool LoadingScreenPathLeg(uint32_t path, uint32_t leg, int32_t* first, int32_t* last) {
    BuildShipInfo();
    const PATHINFO* info = s_ships.Path(path);
    if (info == nullptr || leg >= info->legs.Count()) {
        return false;
    }
    const LOADINGSCREENTAXIPATHINFO& l = s_ships.legs[info->legs[leg]];
    *first = l.first;
    *last = l.last;
    return true;
}

void LoadingScreenShutdown() {
    TransportSetLegScreen(nullptr);
    LoadingScreenDisable();
}

namespace {

void SetLoadingMap(int32_t mapId) {
    if (s_screen.mapId != mapId) {
        CloseTexture(s_screen.background);
        s_screen.backgroundTried = false;
    }
    s_screen.mapId = mapId;
}

void FreeRoute() {
    s_route.Clear();
    CloseTexture(s_routeTexture);
    for (HTEXTURE__*& t : s_worldTextures) {
        CloseTexture(t);
    }
}

void Enable() {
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
        ScrnLayerCreate(&whole, 9.0f, 6, nullptr, LoadingScreenPaint, &s_screen.layer);
        for (EVENTID id : kEatenEvents) {
            EventRegisterEx(id, EatEvent, nullptr, 8.0f);
        }
    }
    Recompute();
    PaintAndPresent();
}

// The taxi path of the transport the active player rides, when its entry
// is the given one; -1 otherwise.
int32_t RiddenTransportPath(uint32_t entry) {
    CGObject_C* player = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    if (player == nullptr || !player->IsA(TYPE_UNIT)) {
        return -1;
    }
    const uint64_t transportGuid = static_cast<CGUnit_C*>(player)->m_move.m_transport;
    CGObject_C* transport = transportGuid != 0 ? OBJECT_PTR(transportGuid) : nullptr;
    if (transport == nullptr || !transport->IsA(TYPE_GAMEOBJECT) ||
        transport->m_objectData[OBJECT_FIELD_ENTRY] != entry) {
        return -1;
    }
    return static_cast<CGGameObject_C*>(transport)->GetPropValue(GO_PROP_TAXI_PATH);
}

}  // namespace

// Shows the route of (path, leg) in place of the map's background.
bool LoadingScreenShowRoute(int32_t path, int32_t leg) {
    BuildShipInfo();
    if (path >= 0 && leg >= 0 && InitializeSpline(uint32_t(path), uint32_t(leg)) && LoadDynamicBackground()) {
        SetLoadingMap(-1);
        return true;
    }
    FreeRoute();
    return false;
}

/// Shows the loading screen for a map.
void LoadingScreenEnable(int32_t mapId) {
    SetLoadingMap(mapId);
    Enable();
}

void LoadingScreenEnableShip(uint32_t entry, int32_t legMapId, int32_t destinationMapId) {
    SetLoadingMap(destinationMapId);
    const int32_t path = RiddenTransportPath(entry);
    int32_t leg = -1;
    if (const PATHINFO* info = path >= 0 ? (BuildShipInfo(), s_ships.Path(uint32_t(path))) : nullptr) {
        for (uint32_t i = 0; i < info->legs.Count(); ++i) {
            const LOADINGSCREENTAXIPATHINFO& l = s_ships.legs[info->legs[i]];
            if (!l.Usable()) {
                break;
            }
            const TaxiPathNodeRec* first = Node(l.first);
            if (first != nullptr && first->m_ContinentID == legMapId) {
                leg = int32_t(i);
                break;
            }
        }
    }
    LoadingScreenShowRoute(path, leg);
    Enable();
}

void LoadingScreenEnableShipLeg(uint32_t entry, uint32_t leg) {
    LoadingScreenShowRoute(RiddenTransportPath(entry), leg > 0x7FFFFFFFu ? -1 : int32_t(leg));
    Enable();
}

bool LoadingScreenShowingRoute() { return s_route.Count() != 0; }
uint32_t LoadingScreenRouteVertexCount() { return s_route.Count(); }
bool LoadingScreenRouteVertex(uint32_t i, C3Vector* pos, C2Vector* tex) {
    if (i >= s_route.Count()) {
        return false;
    }
    *pos = s_route[i].pos;
    *tex = s_route[i].tex;
    return true;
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
    FreeRoute();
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
