// The taxi map: the route table, the map of a flight master's nodes on a
// square region of the world, the route lines, and the script functions.

#include "worldframe/maps/TaxiMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <lua.hpp>

#include <cstring>

#include "base/Handle.h"
#include "base/String.h"
#include "gx/Gx.h"
#include "db/ClientDB.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegistry.h"
#include "ui/widgets/CSimpleModel.h"
#include "ui/widgets/WidgetScript.h"

using namespace NVeltrax;

// Builds the flight map that scripts draw: a picture of the world, a square region of it, the
// nodes placed on that region and the route lines between them. SetupMap gathers the nodes of one
// continent, has TaxiMapUpdatePosition load the picture and settle the region, then publishes the
// node list and signals the event that opens the map. The script functions read that list and the
// state in s_taxi, while the calls to the game go out through s_imports. TaxiMapInitialize has to
// run first, since it builds the route table and the textures. A unit of 0 means that no map is
// open.
uint64_t CGTaxiMap::m_unit = 0;
// Keeps its last value after CloseMap, so it means something only while m_unit is set.
uint32_t CGTaxiMap::m_startNode = 0;
// Filled as the last step of a successful SetupMap and emptied by CloseMap; script slots count
// from 1 into this list.
std::vector<TAXINODE> CGTaxiMap::m_nodes;

namespace {

// The world runs from -kEdge to kEdge on both axes, and kSpan is that whole width.
constexpr float kEdge = 17066.666f;
constexpr float kSpan = 34133.332f;
// Bounds the route table only. The node masks reach 64, so node 64 can be listed on the map but
// has no route, cost or line.
constexpr uint32_t kMaxNode = 63;
constexpr uint32_t kPictureSize = 512;

struct TAXISTATE {
    // Indexed by [from - 1][to - 1], one direction per entry; null means no direct route. The
    // entries point at the database's own records, so they hold only as long as those stay loaded.
    const TaxiPathRec* routes[kMaxNode][kMaxNode] = {};
    CRect texRect;
    // The square of world shown, in world units; texRect is the same square in picture coordinates
    // from 0 to 1.
    CRect region;
    std::vector<TAXILINE> lines;
    // The map last asked for, whether or not its picture loaded; -1 is none, and loadedOk holds
    // the outcome.
    int32_t loadedMap = -1;
    bool loadedOk = false;
    uint32_t currentNode = 0;
    // Bit masks as made by Bit, always a subset of known.
    uint64_t reachable = 0;
    uint64_t known = 0;
    std::vector<uint32_t> pixels;  // the picture as uploaded, ARGB
    HTEXTURE__* texture = nullptr;
    HTEXTURE__* lineTexture = nullptr;  // the route model's
};
TAXISTATE s_taxi;
TAXIMAPIMPORTS s_imports;

CRect FullRect() {
    CRect r;
    r.minx = r.miny = 0.0f;
    r.maxx = r.maxy = 1.0f;
    return r;
}

void Signal(const char* event) {
    if (s_imports.signalEvent != nullptr) {
        s_imports.signalEvent(event);
    }
}

// Node 1 is bit 0 and node 64 is bit 63. Any other number gives 0, which keeps the shift within
// its range and makes each mask test on such a node fail.
uint64_t Bit(uint32_t node) { return node >= 1 && node <= 64 ? 1ull << (node - 1) : 0; }

// Bytes 255, 255, 0, 255 in every pixel: the picture of no map.
void ClearPicture() { s_taxi.pixels.assign(size_t(kPictureSize) * kPictureSize, 0xFF00FFFFu); }

// The device asks for the picture's pixels.
void TextureUpdateFunc(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void*, uint32_t& pitch,
                       const void*& bits) {
    // The device gets a pointer into s_taxi.pixels and not a copy, so the vector must keep its
    // storage while the device reads. The pitch is in bytes: 512 pixels make 2048.
    if (command == GxTex_GetLevel && !s_taxi.pixels.empty()) {
        pitch = width * 4;
        bits = s_taxi.pixels.data();
    }
}

// The whole picture uploaded again.
void UploadPicture() {
    if (s_taxi.texture == nullptr) {
        return;
    }
    if (CGxTex* tex = TextureGetGxTex(s_taxi.texture, 1, nullptr)) {
        // The corners are inclusive, hence 511 for a picture of 512.
        GxTexUpdate(tex, 0, 0, int32_t(kPictureSize) - 1, int32_t(kPictureSize) - 1, 1);
    }
}

bool UpdateTexture(int32_t mapId) {
    // Failure is remembered as well as success, so a map whose file is missing is not read from
    // disk again each time it is asked for in a row.
    if (mapId == s_taxi.loadedMap) {
        return s_taxi.loadedOk;
    }
    s_taxi.loadedMap = mapId;
    s_taxi.loadedOk = false;
    char path[260];
    // Map 1 reads TaxiMap01.ztx; the number is padded to two digits.
    std::snprintf(path, sizeof path, "Textures\\TaxiMaps\\TaxiMap%02d.ztx", mapId);
    uint32_t width = 0, height = 0, alphaBits = 0;
    PIXEL_FORMAT format = PIXEL_ARGB8888;
    int opaque = 0;
    CStatus status;
    MipBits* bits = TextureLoadImage(path, &width, &height, &format, &opaque, &status, &alphaBits);
    if (bits == nullptr) {
        return false;
    }
    if (width != kPictureSize || height != kPictureSize || format != PIXEL_ARGB8888) {
        TextureUnloadImage(bits);
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_UI, "TAXIMAPFILEWRONGSIZE|%s|%d|%d|%u|%u", path, kPictureSize,
                     kPictureSize, width, height);
        return false;
    }
    s_taxi.pixels.resize(size_t(kPictureSize) * kPictureSize);
    // Copied before the image is unloaded, because the device may ask for the pixels through
    // TextureUpdateFunc after this function has returned.
    std::memcpy(s_taxi.pixels.data(), MipLevel(bits, 0), s_taxi.pixels.size() * 4);
    TextureUnloadImage(bits);
    UploadPicture();
    s_taxi.loadedOk = true;
    return true;
}

void GenerateRouteInfo(uint64_t known, int32_t mapId) {
    if ((known & (known - 1)) == 0) {
        return;  // at most one node: no lines
    }
    // Drops nodes without a record and nodes on other continents, so both ends of a line lie on
    // the map shown.
    for (uint32_t node = 1; node <= 64; ++node) {
        const TaxiNodesRec* rec = g_taxiNodesDB.GetRecord(int32_t(node));
        if (rec == nullptr || rec->m_ContinentID != mapId) {
            known &= ~Bit(node);
        }
    }
    bool pairs[64][64] = {};
    for (int32_t i = g_taxiPathDB.GetNumRecords() - 1; i >= 0; --i) {
        const TaxiPathRec* path = g_taxiPathDB.GetRecordByIndex(i);
        if (path == nullptr) {
            continue;
        }
        // Ordering the ends folds both directions into one pair: paths 2 to 5 and 5 to 2 both mark
        // pairs[2][5] and give one line. A negative node turns into a huge number here, and Bit
        // then rejects it before it can index the array.
        const uint32_t a = uint32_t(std::min(path->m_FromTaxiNode, path->m_ToTaxiNode));
        const uint32_t b = uint32_t(std::max(path->m_FromTaxiNode, path->m_ToTaxiNode));
        if (b < 64 && (known & Bit(a)) && (known & Bit(b))) {
            pairs[a][b] = true;
        }
    }
    s_taxi.lines.clear();
    for (uint32_t a = 0; a < 64; ++a) {
        // Starting at a + 1 leaves out a path from a node to itself.
        for (uint32_t b = a + 1; b < 64; ++b) {
            const TaxiNodesRec* src = g_taxiNodesDB.GetRecord(int32_t(a));
            const TaxiNodesRec* dst = g_taxiNodesDB.GetRecord(int32_t(b));
            if (pairs[a][b] && src != nullptr && dst != nullptr) {
                s_taxi.lines.push_back(TAXILINE{C2Vector(src->m_X, src->m_Y), C2Vector(dst->m_X, dst->m_Y)});
            }
        }
    }
}

// The rectangle is both input and output: it comes in as the box around the nodes and goes out as
// the square region really shown. On failure it is left as it was and the picture is cleared.
bool TaxiMapUpdatePosition(uint32_t startNode, uint64_t reachable, uint64_t known, CRect* rect) {
    const TaxiNodesRec* start = g_taxiNodesDB.GetRecord(int32_t(startNode));
    if (start == nullptr || !UpdateTexture(start->m_ContinentID)) {
        ClearPicture();
        UploadPicture();
        s_taxi.texRect = FullRect();
        return false;
    }
    s_taxi.known = known;
    s_taxi.currentNode = startNode;
    // A node marked reachable but not known loses its bit here, so TaxiNodeGetNodeType will not
    // report it as reachable, though SetupMap still lists it.
    s_taxi.reachable = reachable & known;
    // Has to come before the lines below, since the picture coordinates and the stored region must
    // describe the widened square.
    FixupRegionRect(rect);
    // The picture's columns run from the world's west (high y), its rows
    // from the north (high x), as the nodes are placed.
    s_taxi.texRect.miny = (kEdge - rect->maxx) / kSpan;
    // Minimum and maximum change places because the picture's axes run against the world's. A
    // region with x and y both from 0 to 17066.666 gives 0 to 0.5 in columns and in rows, the
    // north-west quarter.
    s_taxi.texRect.minx = (kEdge - rect->maxy) / kSpan;
    s_taxi.texRect.maxy = (kEdge - rect->minx) / kSpan;
    s_taxi.texRect.maxx = (kEdge - rect->miny) / kSpan;
    s_taxi.region = *rect;
    GenerateRouteInfo(known, start->m_ContinentID);
    return true;
}

// Turns the script's first argument into an index into m_nodes: slot 1 becomes 0. Gives -1 after
// reporting an error, and the callers then return no values to the script.
int32_t Slot(lua_State* L, const char* usage) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, usage);
        return -1;
    }
    uint32_t slot = 0;
    if (!FrameScript_ToIndex(lua_tonumber(L, 1), uint32_t(CGTaxiMap::m_nodes.size()), &slot)) {
        FrameScript_DisplayError(L, "Invalid taxi node slot");
        return -1;
    }
    return int32_t(slot - 1);
}

int Script_NumTaxiNodes(lua_State* L) {
    lua_pushnumber(L, double(CGTaxiMap::m_nodes.size()));
    return 1;
}

int Script_TaxiNodeName(lua_State* L) {
    const int32_t slot = Slot(L, "Usage: TaxiNodeName(slot)");
    if (slot < 0) {
        return 0;
    }
    const TaxiNodesRec* rec = g_taxiNodesDB.GetRecord(int32_t(CGTaxiMap::m_nodes[size_t(slot)].nodeID));
    lua_pushstring(L, rec != nullptr ? rec->m_Name.Get() : "");
    return 1;
}

int Script_TaxiNodePosition(lua_State* L) {
    const int32_t slot = Slot(L, "Usage: TaxiNodeTaxiNodeLocation(slot)");
    if (slot < 0) {
        return 0;
    }
    lua_pushnumber(L, CGTaxiMap::m_nodes[size_t(slot)].x);
    lua_pushnumber(L, CGTaxiMap::m_nodes[size_t(slot)].y);
    return 2;
}

int Script_TaxiNodeCost(lua_State* L) {
    const int32_t slot = Slot(L, "Usage: TaxiNodeCost(slot)");
    if (slot < 0) {
        return 0;
    }
    lua_pushnumber(L, TaxiNodeCost(CGTaxiMap::m_startNode, CGTaxiMap::m_nodes[size_t(slot)].nodeID));
    return 1;
}

// Checks the slot itself instead of calling Slot, so a slot out of range is ignored without an
// error message. The first test that fails decides which game error is shown: mounted, then same
// node, then no route. Only a direct route counts, and the reachable mask plays no part.
int Script_TakeTaxiNode(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: TakeTaxiNode(slot)");
        return 0;
    }
    uint32_t slot = 0;
    CGObject_C* player = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    if (!FrameScript_ToIndex(lua_tonumber(L, 1), uint32_t(CGTaxiMap::m_nodes.size()), &slot) || player == nullptr) {
        return 0;
    }
    const uint32_t node = CGTaxiMap::m_nodes[size_t(slot - 1)].nodeID;
    if (player->IsA(TYPE_UNIT) && static_cast<CGUnit_C*>(player)->IsMounted()) {
        if (s_imports.gameError != nullptr) {
            s_imports.gameError("ERR_TAXIPLAYERALREADYMOUNTED", -1);
        }
    } else if (node == CGTaxiMap::m_startNode) {
        if (s_imports.gameError != nullptr) {
            s_imports.gameError("ERR_TAXISAMENODE", -1);
        }
    } else if (!TaxiRouteExists(CGTaxiMap::m_startNode, node)) {
        if (s_imports.gameError != nullptr) {
            s_imports.gameError("ERR_TAXINOSUCHPATH", int32_t(node));
        }
    } else if (s_imports.startTaxi != nullptr) {
        s_imports.startTaxi(CGTaxiMap::m_unit, CGTaxiMap::m_startNode, node);
    }
    return 0;
}

int Script_CloseTaxiMap(lua_State*) {
    CGTaxiMap::CloseMap();
    return 0;
}

// SetTaxiRoute(): the model frame "TaxiRouteMap" gets the route lines over
// its own rectangle, once: a frame that has a model keeps it.
int Script_SetTaxiRoute(lua_State*) {
    auto* frame = dynamic_cast<CSimpleModel*>(SimpleFrameRegistryGetEntry("TaxiRouteMap", 0));
    CRect rect;
    if (frame == nullptr || frame->GetModel() != nullptr || !frame->GetRect(&rect)) {
        return 0;
    }
    // The frame's rectangle is divided by its layout scale, so a width of 0.8 at scale 2 builds a
    // model 0.4 wide. A scale of zero or less counts as 1, which avoids dividing by zero.
    const float scale = frame->GetLayoutScale() > 0.0f ? frame->GetLayoutScale() : 1.0f;
    HMODEL__* model = TaxiGetRouteModel((rect.maxx - rect.minx) / scale, (rect.maxy - rect.miny) / scale);
    if (model != nullptr) {
        frame->SetModel(model);
        // The handle came from TaxiGetRouteModel for this function to release, and it must still
        // be open when the frame is given the model.
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
    return 0;
}

// SetTaxiMap(texture): the texture object shows the taxi map's picture.
int Script_SetTaxiMap(lua_State* L) {
    if (CSimpleTexture* texture = This<CSimpleTexture>(L)) {
        texture->SetTexture(s_taxi.texture);
    }
    return 0;
}

int Script_GetTextureCoordinates(lua_State* L) {
    // Scripts get left, right, top, bottom in that order, not the two corners one after the other.
    lua_pushnumber(L, s_taxi.texRect.minx);
    lua_pushnumber(L, s_taxi.texRect.maxx);
    lua_pushnumber(L, s_taxi.texRect.miny);
    lua_pushnumber(L, s_taxi.texRect.maxy);
    return 4;
}

int Script_TaxiNodeGetType(lua_State* L) {
    const int32_t slot = Slot(L, "Usage: TaxiNodeGetType(slot)");
    if (slot < 0) {
        return 0;
    }
    static const char* const kTypes[] = {"NONE", "CURRENT", "REACHABLE", "DISTANT"};
    // The order of the names must match the numbers TaxiNodeGetNodeType returns; the mask keeps
    // the index inside the four entries.
    lua_pushstring(L, kTypes[TaxiNodeGetNodeType(CGTaxiMap::m_nodes[size_t(slot)].nodeID) & 3]);
    return 1;
}

// Registering and unregistering both walk this table, so a new script function needs an entry only
// here. The script name may differ from the C++ one, as with TaxiGetTexCoords.
const struct {
    const char* name;
    lua_CFunction function;
} kFunctions[] = {
    {"SetTaxiMap", Script_SetTaxiMap},
    {"SetTaxiRoute", Script_SetTaxiRoute},
    {"NumTaxiNodes", Script_NumTaxiNodes},
    {"TaxiNodeName", Script_TaxiNodeName},
    {"TaxiNodePosition", Script_TaxiNodePosition},
    {"TaxiNodeCost", Script_TaxiNodeCost},
    {"TakeTaxiNode", Script_TakeTaxiNode},
    {"CloseTaxiMap", Script_CloseTaxiMap},
    {"TaxiGetTexCoords", Script_GetTextureCoordinates},
    {"TaxiNodeGetType", Script_TaxiNodeGetType},
};

}  // namespace

// The struct is copied, so the caller need not keep it; null puts back the defaults.
void TaxiMapSetImports(const TAXIMAPIMPORTS* imports) { s_imports = imports != nullptr ? *imports : TAXIMAPIMPORTS(); }

const TAXIMAPIMPORTS& TaxiMapImports() { return s_imports; }

// Needs the path database loaded. It can run again, since the table is emptied and old textures
// are closed first. Without a graphics device the routes still work and both textures stay null.
void TaxiMapInitialize() {
    for (auto& row : s_taxi.routes) {
        std::fill(std::begin(row), std::end(row), nullptr);
    }
    // Walking backwards lets the lowest record win when two share both ends: if records 3 and 7
    // both go from 2 to 5, record 7 is stored first and record 3 replaces it.
    for (int32_t i = g_taxiPathDB.GetNumRecords() - 1; i >= 0; --i) {
        const TaxiPathRec* rec = g_taxiPathDB.GetRecordByIndex(i);
        if (rec == nullptr) {
            continue;
        }
        const int32_t from = rec->m_FromTaxiNode, to = rec->m_ToTaxiNode;
        if (from >= 1 && from <= int32_t(kMaxNode) && to >= 1 && to <= int32_t(kMaxNode)) {
            s_taxi.routes[from - 1][to - 1] = rec;
        }
    }
    s_taxi.texRect = FullRect();
    if (s_taxi.texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(s_taxi.texture));
        s_taxi.texture = nullptr;
    }
    // Done before the texture is created, so that TextureUpdateFunc has pixels to hand out from
    // the first request.
    ClearPicture();
    if (s_taxi.lineTexture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(s_taxi.lineTexture));
        s_taxi.lineTexture = nullptr;
    }
    if (g_theGxDevicePtr != nullptr) {
        CStatus status;
        s_taxi.lineTexture = TextureCreateSolid(CImVector(0x00404040u), &status);
        s_taxi.texture = TextureCreate(kPictureSize, kPictureSize, GxTex_Rgb565, PIXEL_ARGB8888,
                                       CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), nullptr, TextureUpdateFunc,
                                       "TaxiMap", 0);
    }
}

HTEXTURE__* TaxiMapGetTexture() { return s_taxi.texture; }

const std::vector<uint32_t>& TaxiMapPixels() { return s_taxi.pixels; }

void TaxiMapShutdown() {
    s_taxi.lines.clear();
    s_taxi.reachable = s_taxi.known = 0;
    s_taxi.currentNode = 0;
    // Forgetting the map makes the next UpdateTexture read the file afresh instead of answering
    // from the cache.
    s_taxi.loadedMap = -1;
    s_taxi.loadedOk = false;
    // Loops over the addresses of the handles so that each is also set to null, which makes a
    // second shutdown harmless.
    for (HTEXTURE__** texture : {&s_taxi.texture, &s_taxi.lineTexture}) {
        if (*texture != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(*texture));
            *texture = nullptr;
        }
    }
}

// Gives x from the west edge and y from the south edge, unlike texRect, whose rows start in the
// north. In a region of 0 to 1000 on both axes, world x 750 and y 250 gives (0.75, 0.75). A region
// without width or height gives 0 instead of dividing by zero.
C2Vector CalculateNormalizedCoords(const C2Vector& world) {
    const CRect& r = s_taxi.region;
    const float w = r.maxy - r.miny, h = r.maxx - r.minx;
    return C2Vector(w != 0.0f ? (r.maxy - world.y) / w : 0.0f, h != 0.0f ? (world.x - r.minx) / h : 0.0f);
}

/// The stored lines stay in world units; each build converts them afresh.
HMODEL__* TaxiGetRouteModel(float width, float height) {
    const size_t n = s_taxi.lines.size();
    // 16-bit indices: 2n of them.
    if (n == 0 || 2 * n > 0xFFFF) {
        // No model is not an error: the caller leaves its frame without one, so a later call can
        // still supply it.
        return nullptr;
    }
    std::vector<C3Vector> positions(2 * n), normals(2 * n, C3Vector(0.0f, 0.0f, 1.0f));
    std::vector<C2Vector> uvs(2 * n);
    std::vector<uint16_t> indices(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const C2Vector a = CalculateNormalizedCoords(s_taxi.lines[i].start);
        const C2Vector b = CalculateNormalizedCoords(s_taxi.lines[i].end);
        // Line i owns vertices 2i and 2i + 1, its start and its end, so three lines use vertices 0
        // to 5.
        positions[2 * i] = C3Vector(a.x * width, a.y * height, 0.0f);
        positions[2 * i + 1] = C3Vector(b.x * width, b.y * height, 0.0f);
        uvs[2 * i] = C2Vector(0.0f, 0.0f);
        uvs[2 * i + 1] = C2Vector(1.0f, 1.0f);
    }
    for (size_t i = 0; i < 2 * n; ++i) {
        // Lines share no vertices, so the indices simply count up; the size check above keeps them
        // within 16 bits.
        indices[i] = uint16_t(i);
    }
    return ModelCreateSimpleMesh("TaxiRouteMap", uint32_t(2 * n), positions.data(), normals.data(), uvs.data(),
                                 GxPrim_Lines, indices.data(), uint32_t(2 * n), s_taxi.lineTexture, GxBlend_Opaque,
                                 0x21, CImVector(0xFFFFFFFFu), 0);
}

// Makes the box a square around its centre with the longer side as its length, so that both axes
// have one scale, then moves it inside the world.
void FixupRegionRect(CRect* rect) {
    // A single node, or nodes all at one point, still get a region to be
    // placed on: never an empty one.
    const float cx = 0.5f * (rect->minx + rect->maxx), cy = 0.5f * (rect->miny + rect->maxy);
    float side = std::max(rect->maxx - rect->minx, rect->maxy - rect->miny);
    if (!(side >= kTaxiMinRegion)) {
        side = kTaxiMinRegion;
    }
    rect->minx = cx - 0.5f * side;
    rect->maxx = cx + 0.5f * side;
    rect->miny = cy - 0.5f * side;
    rect->maxy = cy + 0.5f * side;
    // Shifts the range instead of cutting it, which keeps the square's side. A range of 15066.666
    // to 19066.666 is 2000 too high and becomes 13066.666 to 17066.666. One shift is enough only
    // for a side no longer than kSpan.
    auto inside = [](float& lo, float& hi) {
        if (hi > kEdge) {
            lo -= hi - kEdge;
            hi = kEdge;
        } else if (lo < -kEdge) {
            hi += -kEdge - lo;
            lo = -kEdge;
        }
    };
    inside(rect->minx, rect->maxx);
    inside(rect->miny, rect->maxy);
}

// Returns 0 both for a missing route and for a route whose cost is 0; TaxiRouteExists tells them
// apart.
uint32_t TaxiNodeCost(uint32_t from, uint32_t to) {
    if (from == 0 || to == 0 || from > kMaxNode || to > kMaxNode) {
        return 0;
    }
    const TaxiPathRec* rec = s_taxi.routes[from - 1][to - 1];
    return rec != nullptr ? uint32_t(rec->m_Cost) : 0;
}

bool TaxiRouteExists(uint32_t from, uint32_t to) {
    return from != 0 && to != 0 && from <= kMaxNode && to <= kMaxNode && s_taxi.routes[from - 1][to - 1] != nullptr;
}

// The tests run in order of rank, so the current node is reported as 1 even when its reachable bit
// is set. A known node that cannot be reached gives 3 only on the current node's continent; the
// rest give 0.
uint32_t TaxiNodeGetNodeType(uint32_t node) {
    const TaxiNodesRec* rec = g_taxiNodesDB.GetRecord(int32_t(node));
    if (rec != nullptr && node == s_taxi.currentNode) {
        return 1;
    }
    if (s_taxi.reachable & Bit(node)) {
        return 2;
    }
    const TaxiNodesRec* current = g_taxiNodesDB.GetRecord(int32_t(s_taxi.currentNode));
    if (current == nullptr) {
        return 0;
    }
    return (s_taxi.known & Bit(node)) && rec != nullptr && rec->m_ContinentID == current->m_ContinentID ? 3 : 0;
}

const CRect& TaxiMapGetRect() { return s_taxi.texRect; }

const CRect& TaxiMapRegion() { return s_taxi.region; }

const std::vector<TAXILINE>& TaxiMapRouteLines() { return s_taxi.lines; }

void CGTaxiMap::CloseMap() {
    // A second close does nothing, so the closed event is not sent twice for one map.
    if (m_unit == 0) {
        return;
    }
    if (s_imports.clearInteractTarget != nullptr) {
        s_imports.clearInteractTarget(m_unit);
    }
    m_unit = 0;
    m_nodes.clear();
    // Sent last, so that script handlers already find the unit cleared and the node list empty.
    Signal("TAXIMAP_CLOSED");
}

void CGTaxiMap::SetupMap(uint64_t unit, uint32_t startNode, uint64_t reachable, uint64_t known) {
    // A repeated call for the unit already shown changes nothing, even with new masks; the map
    // must be closed first.
    if (unit == 0 || unit == m_unit) {
        return;
    }
    // The old unit is released as interact target before the new one is set.
    CloseMap();
    if (s_imports.setInteractTarget != nullptr) {
        s_imports.setInteractTarget(unit);
    }
    // Set before the start node is checked, because CloseMap returns early without a unit and
    // would not release the target just set.
    m_unit = unit;
    m_startNode = startNode;
    m_nodes.clear();
    const TaxiNodesRec* start = g_taxiNodesDB.GetRecord(int32_t(startNode));
    if (start == nullptr) {
        CloseMap();
        return;
    }
    CRect box;
    bool any = false;
    // Collected aside and moved to m_nodes at the end, so scripts never see nodes that have no
    // position yet.
    std::vector<TAXINODE> nodes;
    for (uint32_t id = 1; id <= 64; ++id) {
        const TaxiNodesRec* rec = g_taxiNodesDB.GetRecord(int32_t(id));
        if (rec == nullptr || rec->m_ContinentID != start->m_ContinentID || !((reachable | known) & Bit(id))) {
            continue;
        }
        // Written as a negated comparison so that a coordinate that is not a number is dropped
        // too, along with those outside the world.
        if (!(std::fabs(rec->m_X) <= kEdge) || !(std::fabs(rec->m_Y) <= kEdge)) {
            continue;
        }
        if (!any) {
            box.minx = box.maxx = rec->m_X;
            box.miny = box.maxy = rec->m_Y;
            any = true;
        }
        box.minx = std::min(box.minx, rec->m_X);
        box.maxx = std::max(box.maxx, rec->m_X);
        box.miny = std::min(box.miny, rec->m_Y);
        box.maxy = std::max(box.maxy, rec->m_Y);
        nodes.push_back(TAXINODE{id, 0.0f, 0.0f});
    }
    if (!any) {
        return;
    }
    // A tenth of the extent is added on each side: a box of 1000 by 500 grows to 1200 by 600, and
    // FixupRegionRect later makes it at least 1200 square. Clipping to the world edge keeps the
    // side within kSpan.
    const float mx = 0.1f * (box.maxx - box.minx), my = 0.1f * (box.maxy - box.miny);
    box.minx = std::max(box.minx - mx, -kEdge);
    box.maxx = std::min(box.maxx + mx, kEdge);
    box.miny = std::max(box.miny - my, -kEdge);
    box.maxy = std::min(box.maxy + my, kEdge);
    if (!TaxiMapUpdatePosition(startNode, reachable, known, &box)) {
        return;
    }
    // Must be read after TaxiMapUpdatePosition, which has changed the box. Here w spans world x
    // and h world y, the reverse of the names in CalculateNormalizedCoords.
    const float w = box.maxx - box.minx, h = box.maxy - box.miny;
    for (TAXINODE& node : nodes) {
        const TaxiNodesRec* rec = g_taxiNodesDB.GetRecord(int32_t(node.nodeID));
        // Uses the same mapping as the route lines, so the line ends meet the nodes. With a box of
        // 0 to 2000 on both axes, a node at x 500 and y 1500 lands at (0.25, 0.25).
        node.x = (box.maxy - rec->m_Y) / h;
        node.y = (rec->m_X - box.minx) / w;
    }
    m_nodes = std::move(nodes);
    Signal("TAXIMAP_OPENED");
}

void CGTaxiMap::RegisterScriptFunctions() {
    for (const auto& f : kFunctions) {
        FrameScript_RegisterFunction(f.name, f.function);
    }
}

void CGTaxiMap::UnregisterScriptFunctions() {
    for (const auto& f : kFunctions) {
        FrameScript_UnregisterFunction(f.name);
    }
}
