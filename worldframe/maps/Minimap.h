#ifndef WORLDFRAME_MAPS_MINIMAP_H
#define WORLDFRAME_MAPS_MINIMAP_H

// The minimap module: per map it reads the tile-name translation file, and
// per frame it cuts the square around the player out of a 2 x 2 block of
// terrain tile pictures, keeps the map's points of interest and the blips
// of tracked objects, and converts world positions to minimap frame
// coordinates. The minimap frame (MinimapFrame.h) draws what it prepares.

#include <cstdint>
#include <string>
#include <vector>

#include "math/Math.h"

class CGObject_C;
struct HTEXTURE__;
struct AreaPOIRec;

// A terrain tile of the 64 x 64 grid (x from world y, y from world x).
struct MINIMAPAREA {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MINIMAPAREA& o) const { return x == o.x && y == o.y; }
};

constexpr float kMinimapTileSize = 533.33333f;
constexpr float kMinimapWorldEdge = 17066.666f;
constexpr float kMinimapBlockSize = 1066.6666f;
constexpr uint32_t NUM_ZOOMS = 6;
constexpr uint32_t MAX_QUADDATA = 1024;

// The interior picture: whether the player is inside a map object, the
// render target the interior is drawn into, the request to draw it again,
// and the radius, origin and matrices of the interior built last.
class CGxTex;
struct MinimapTexParams {
    int32_t indoor = 0;
    CGxTex* target = nullptr;
    int32_t update = 0;
    float radius = 10.0f;
    NVeltrax::C3Vector origin;
    NVeltrax::C44Matrix matrix;
    NVeltrax::C44Matrix inverse;
};

// One textured quad: corners bottom-left, bottom-right, top-left, top-right.
// Outdoor tile quads use the corners and coordinates; interior quads the box
// in map-object space, the cell (in the area fields), the group, the sort
// key and the drawing list's link.
struct QUADDATA {
    enum : uint32_t { DRAWN = 0x1, IN_USE = 0x2, LOADING = 0x4 };
    NVeltrax::C3Vector vertices[4];
    NVeltrax::C2Vector tileCoords[4];
    NVeltrax::C2Vector maskCoords[4];
    NVeltrax::CAaBox box;
    QUADDATA* next = nullptr;
    float sortKey = 0.0f;
    HTEXTURE__* texture = nullptr;  // owned
    uint32_t flags = 0;
    MINIMAPAREA area;
    int32_t group = 0;

    void UpdateData(uint32_t quad, const NVeltrax::C2Vector& centre, float radius, float scale);
    void GenerateVertTexInfo(const NVeltrax::CRect& clipped, uint32_t quad, const NVeltrax::C2Vector& centre,
                             float radius, const NVeltrax::CRect& view, float scale);
    static NVeltrax::CRect NormalizeToQuad(uint32_t quad, const NVeltrax::CRect& rect);
    // Draws the quad offset to the frame's corner, masked by `mask`.
    void Render(const NVeltrax::C2Vector& origin, const NVeltrax::CImVector& color, HTEXTURE__* mask) const;
};
QUADDATA* MinimapQuads();

//                      interface: tiles and names
MINIMAPAREA CoordinateToArea(const NVeltrax::C3Vector& position);
NVeltrax::C3Vector AreaToCoordinate(const MINIMAPAREA& area);
int MinimapInitialize(int32_t mapId);
void MinimapShutdown();
// Once per frame; nonzero when the picture changed.
int MinimapUpdate(CGObject_C* player, int32_t mapId, const NVeltrax::C3Vector& position, NVeltrax::C2Vector* centre,
                  float* radius, QUADDATA* quads, MinimapTexParams& params, int force);
int MinimapUpdatePosition(int32_t mapId, const NVeltrax::C3Vector& position, NVeltrax::C2Vector* centre, float* radius,
                          QUADDATA* quads);
// The translation file "md5translate.txt" of the minimap folder.
void LoadMD5Names();
// The lines of a translation file's text (plain name, tab, stored name);
// stored names that would leave the minimap folder are refused.
void MinimapParseMD5Names(const char* text, uint32_t size);
void MinimapClearMD5Names();
// The stored name of a plain name (any case), or null.
const char* MinimapLookupMD5Name(const char* plain);
// The tile's picture path in the minimap folder (false and an empty path
// without a map directory or a translation).
bool BuildPathName(const MINIMAPAREA& tile, char* buffer, uint32_t size);
void SetupTextureHandles(const MINIMAPAREA& upperLeft, bool mapChanged, QUADDATA* quads);
// The tiles of the current block (upper left, lower right).
void MinimapCurrentArea(MINIMAPAREA* upperLeft, MINIMAPAREA* lowerRight);
int32_t MinimapMapID();
const NVeltrax::C3Vector& MinimapPosition();
// Marks the picture for a rebuild.
void MinimapSetRebuild();

//                      interface: interiors
struct CMapObjMinimapQuad;
// The map object the player entered: its matrices and its name.
void SetupMapObj(CGObject_C* player);
void SetupQuad(int32_t firstGroup, QUADDATA* quad, const CMapObjMinimapQuad& record, float height,
               const char* name);
// The map object's name for its interior pictures ("World\" and the
// extension cut off).
const char* MinimapMapObjName();
// The box around the player for which the interior quads are valid.
const NVeltrax::CAaBox& MinimapInteriorBox();
// The interior quads in use, lowest sort key first (later quads first among
// equal keys), linked through their `next`.
QUADDATA* RenderInsideSortQuads(QUADDATA* quads);

//                      interface: zoom
uint32_t MinimapGetZoomLevels();
uint32_t MinimapGetZoom();
void MinimapSetZoom(uint32_t level);
bool MinimapInside();
float MinimapGetViewRadius();
float MinimapGetWorldRadius();

//                      interface: points of interest and blips
enum DYNAMIC_POI : uint32_t {
    DYNAMIC_POI_QUEST = 0,
    DYNAMIC_POI_GOSSIP = 1,
    DYNAMIC_POI_CORPSE = 2,
    NUM_DYNAMIC_POI = 3
};
enum BLIPCATEGORY : uint32_t {
    BLIP_TRACKED_OBJECT = 0,
    BLIP_TRACKED_UNIT = 1,
    BLIP_OWN_PET = 2,
    BLIP_QUEST_GIVER = 3,
    BLIP_PARTY_MEMBER = 4,
    NUM_BLIPCATEGORIES = 5,
};
// One point of interest of the current map (map rows and dynamic ones).
struct MINIMAPPOI {
    int32_t importance = 0;
    uint32_t icon = 0;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t flags = 0;
    std::string name;
};
struct POIINFO {
    uint32_t icon = 0;
    NVeltrax::C3Vector corners[4];
    NVeltrax::C2Vector position;
    std::string name;
};
struct OBJINFO {
    uint64_t guid = 0;
    NVeltrax::C2Vector position;
    uint8_t otherMapObject = 0;
};
// One rim arrow towards a distant point of interest.
struct POIDIRECTIONDATA {
    char name[64] = "";
    float facing = 0.0f;
    int32_t dynamic = 0;  // the gossip or the corpse point
    int32_t kind = -2;    // the dynamic slot, -2 for a map point
};
// A party member (slots 0 to 3) or the player's pet (slot 4): a blip
// inside the minimap, an arrow at its rim outside it.
struct PARTYMEMBERINFO {
    uint64_t guid = 0;
    char name[48] = "";
    int32_t arrow = 0;
    int32_t blip = 0;
    float x = 0.0f, y = 0.0f;
    float facing = 0.0f;
};
constexpr uint32_t NUM_PARTYMEMBERINFO = 5;
// The rim arrows: 1 when the set changed and `out` was rebuilt, 0 when
// only the facings were refreshed.
int MinimapGetDistantPOI(std::vector<POIDIRECTIONDATA>& out);
void MinimapGetPartyMembers(PARTYMEMBERINFO (&members)[NUM_PARTYMEMBERINFO]);

// The minimap centre (h, h) with h = 0.054 x scale; world +x up, +y left.
NVeltrax::C2Vector WorldPosToMinimapFrameCoords(const NVeltrax::C3Vector& centre, float radius, float x, float y,
                                                float scale);
// The inverse: a point of the minimap frame back to world x and y.
NVeltrax::C2Vector MinimapFrameCoordsToWorldPos(const NVeltrax::C3Vector& centre, float radius,
                                                const NVeltrax::C2Vector& point, float scale);
void MinimapBuildPOITable(int32_t mapId);
// The gossip point at its end time: cleared (true when it just ended).
bool MinimapGossipExpired();
// When the gossip point ends, in seconds of the clock (0: none).
uint32_t MinimapGossipExpiry();
// Indoors, the gossip point goes once the player comes within 10 units.
void MinimapGossipProximity();
void UpdatePointsOfInterest();
// The near points of interest drawn as icons; `changed` reports a new set.
const std::vector<const MINIMAPPOI*>& MinimapGetPOI(int32_t* changed);
// A dynamic point as it was last set (quest, gossip or corpse).
const MINIMAPPOI& MinimapDynamicPOI(DYNAMIC_POI slot);
void MinimapSetQuestPOI(float x, float y, int32_t importance, const char* name);
// The corpse marker; (0, 0) removes it. Named by the interface's "CORPSE"
// text unless a name is given.
void MinimapSetCorpsePOI(float x, float y, const char* name = nullptr);
void MinimapSetDynamicPOI(DYNAMIC_POI slot, uint32_t flags, float x, float y, uint32_t icon, int32_t importance,
                          const char* name);
// The blips around a position within a radius, by category.
void MinimapCollectBlips(CGObject_C* player, const NVeltrax::C3Vector& position, float radius, float scale,
                         std::vector<OBJINFO> (&out)[NUM_BLIPCATEGORIES]);

// What the minimap needs of the game interface (null entries: no).
struct MINIMAPIMPORTS {
    bool (*canTrack)(const CGObject_C* object) = nullptr;
    bool (*isPartyMember)(uint64_t guid) = nullptr;
    int32_t (*questGiverStatus)(const CGObject_C* object) = nullptr;
    // the party's four member GUIDs (0: empty slot)
    uint64_t (*partyMember)(uint32_t index) = nullptr;
    // a ping sent to the party (message 0x1D3 with the world x and y)
    void (*sendPing)(float x, float y) = nullptr;
    // a party slot's position and name as the party reports it, when the
    // member is on the given map
    bool (*remoteMember)(uint32_t slot, int32_t mapId, float* x, float* y, float* z, char* name,
                         uint32_t size) = nullptr;
};
void MinimapSetImports(const MINIMAPIMPORTS* imports);
const MINIMAPIMPORTS& MinimapImports();

#endif
