// The minimap's points of interest and blips: the current map's landmarks
// and the three dynamic points (quest, gossip, corpse), which of them are
// near enough to show as icons, the objects near the player shown as blips,
// and the conversions between world positions and minimap frame points.

#include <cmath>
#include <cstring>

#include "base/String.h"

#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "world/World.h"
#include "worldframe/InputControl.h"
#include "worldframe/maps/Minimap.h"

using namespace NVeltrax;

namespace {

// Keeps one shared table of points, s_poi, with the map's rows in front and the dynamic slots at
// its end, and works out from it what the minimap shows. MinimapBuildPOITable fills it for a map;
// UpdatePointsOfInterest then sorts the points into icons, near ones without an icon, and up to
// three rim arrows. It raises change flags that MinimapGetPOI and MinimapGetDistantPOI clear when
// read. Party members and blips are not kept here: they are worked out from the visible objects on
// each call and written to the caller's arrays.
constexpr uint32_t kPOIShown = 0x1;
constexpr uint32_t kPOIIcon = 0x2;
// The share of the view radius that counts as near. With a radius of 200, a point 150 away (0.75)
// is near and one 170 away (0.85) is not.
constexpr float kNearFraction = 0.8f;
constexpr uint32_t kGossipSeconds = 480;
constexpr uint32_t kNameMax = 63;

// The arrays icon and nearby run parallel to pois and must be resized with it. iconPOIs points
// into pois, so its pointers end when pois is rebuilt or grows.
struct POISTATE {
    std::vector<MINIMAPPOI> pois;  // map rows (last row first), then the dynamic ones
    std::vector<uint8_t> icon;
    std::vector<uint8_t> nearby;
    std::vector<const MINIMAPPOI*> iconPOIs;
    // Stays raised until MinimapGetPOI reads it, so a change between two reads is not lost.
    int32_t changed = 0;
    uint32_t gossipExpiry = 0;
    // The rim arrows' points: their count, indices and facings.
    uint32_t numDistant = 0;
    int32_t distantIndex[3] = {-1, -1, -1};
    float distantFacing[3] = {-1.0f, -1.0f, -1.0f};
    int32_t distantChanged = 0;
};
constexpr float kDistantReach = 694.44446f;
POISTATE s_poi;

// Slots are counted from the end of the table: with 10 map rows and 3 slots the size is 13, and
// slot 1 is index 11. If no map has been built yet, the slots are made here, together with their
// parallel entries.
MINIMAPPOI* Dynamic(DYNAMIC_POI slot) {
    if (s_poi.pois.size() < NUM_DYNAMIC_POI) {
        s_poi.pois.resize(NUM_DYNAMIC_POI);
        s_poi.icon.assign(s_poi.pois.size(), 0);
        s_poi.nearby.assign(s_poi.pois.size(), 0);
    }
    return &s_poi.pois[s_poi.pois.size() - NUM_DYNAMIC_POI + slot];
}

std::string CutName(const char* name) {
    std::string out = name != nullptr ? name : "";
    if (out.size() > kNameMax) {
        out.resize(kNameMax);
    }
    return out;
}

// The map object and instance an object stands in (0 and 0 outside).
void MapObjOf(CGObject_C* object, uint32_t* mapObj, uint32_t* instance) {
    uint32_t group = 0;
    *mapObj = *instance = 0;
    // The pair is zeroed again when the query fails, so values it may have written do not count as
    // a building.
    if (object == nullptr || object->m_worldObject == nullptr ||
        !CWorld::QueryMapObjIDs(object->m_worldObject, *mapObj, *instance, group)) {
        *mapObj = *instance = 0;
    }
}

CGUnit_C* AsUnitOf(CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

}  // namespace

// World and frame axes are swapped and one is mirrored: a larger world x raises frame y, a larger
// world y lowers frame x. At scale 1, h is 0.054, so the centre lands on (0.054, 0.054) and a
// point one radius further along world x on (0.054, 0.108). The radius must not be zero.
C2Vector WorldPosToMinimapFrameCoords(const C3Vector& centre, float radius, float x, float y, float scale) {
    const float h = 0.108f * scale * 0.5f;
    const float vx = (x - centre.x) * h / radius, vy = (y - centre.y) * h / radius;
    return C2Vector(h - vy, h + vx);
}

// The exact reverse of WorldPosToMinimapFrameCoords: at scale 1 the point (0.054, 0.108) gives the
// centre moved by one radius along world x. A change to one function needs the same change in the
// other, and scale must not be zero here.
C2Vector MinimapFrameCoordsToWorldPos(const C3Vector& centre, float radius, const C2Vector& point, float scale) {
    const float h = 0.108f * scale * 0.5f;
    return C2Vector(centre.x + (point.y - h) * radius / h, centre.y + (h - point.x) * radius / h);
}

// Starts the table afresh for a map. The dynamic points of the previous map go as well, since
// their slots are added again as default entries.
void MinimapBuildPOITable(int32_t mapId) {
    s_poi.pois.clear();
    for (int32_t row = g_areaPOIDB.GetNumRecords() - 1; row >= 0; --row) {
        const AreaPOIRec* rec = g_areaPOIDB.GetRecordByIndex(row);
        if (rec == nullptr || rec->m_ContinentID != mapId || !(uint32_t(rec->m_Flags) & kPOIShown)) {
            continue;
        }
        MINIMAPPOI poi;
        poi.importance = rec->m_Importance;
        poi.icon = uint32_t(rec->m_Icon);
        poi.x = rec->m_X;
        poi.y = rec->m_Y;
        poi.flags = uint32_t(rec->m_Flags);
        poi.name = CutName(rec->m_Name.Get());
        s_poi.pois.push_back(std::move(poi));
    }
    // The dynamic slots have to come last, because Dynamic finds them from the end, and before the
    // two assigns, so that icon and nearby cover them too.
    s_poi.pois.resize(s_poi.pois.size() + NUM_DYNAMIC_POI);
    s_poi.icon.assign(s_poi.pois.size(), 0);
    s_poi.nearby.assign(s_poi.pois.size(), 0);
    s_poi.iconPOIs.clear();
    // Raised by hand so the next read reports a change even if the new map has no icon to show.
    s_poi.changed = 1;
    s_poi.gossipExpiry = 0;
    s_poi.numDistant = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        s_poi.distantIndex[i] = -1;
        s_poi.distantFacing[i] = -1.0f;
    }
    s_poi.distantChanged = 1;
}

// Works in two passes: the first marks the points near the player, the second picks arrows among
// those the first left unmarked. Without a map nothing is touched.
void UpdatePointsOfInterest() {
    if (MinimapMapID() == -1) {
        return;
    }
    s_poi.iconPOIs.clear();
    const float radius = MinimapGetViewRadius();
    const C3Vector& p = MinimapPosition();
    for (size_t i = 0; i < s_poi.pois.size(); ++i) {
        const MINIMAPPOI& poi = s_poi.pois[i];
        uint8_t icon = 0, nearby = 0;
        // A position of (0, 0) means the point is not set; this is how a dynamic slot is switched
        // off.
        if (poi.x != 0.0f || poi.y != 0.0f) {
            const float d = std::sqrt((poi.x - p.x) * (poi.x - p.x) + (poi.y - p.y) * (poi.y - p.y));
            if (radius > 0.0f && d / radius <= kNearFraction) {
                if (poi.flags & kPOIIcon) {
                    s_poi.iconPOIs.push_back(&poi);
                    icon = 1;
                } else {
                    // A near point without the icon flag gets no icon, but the mark still keeps it
                    // from getting a rim arrow.
                    nearby = 1;
                }
            }
        }
        if (icon != s_poi.icon[i] || nearby != s_poi.nearby[i]) {
            s_poi.changed = 1;
        }
        s_poi.icon[i] = icon;
        s_poi.nearby[i] = nearby;
    }
    // The three points that get a rim arrow: far ones within reach (the
    // corpse at any distance), the most important first, then the nearest.
    const size_t corpse = s_poi.pois.size() - NUM_DYNAMIC_POI + DYNAMIC_POI_CORPSE;
    int32_t chosen[3] = {-1, -1, -1};
    float distance[3] = {0.0f, 0.0f, 0.0f};
    uint32_t count = 0;
    for (size_t i = 0; i < s_poi.pois.size(); ++i) {
        const MINIMAPPOI& poi = s_poi.pois[i];
        // Skips points already near and slots that are unset, here with a tiny tolerance around
        // zero instead of an exact test.
        if (s_poi.icon[i] || s_poi.nearby[i] || (std::fabs(poi.x) < 2.384186e-07f && std::fabs(poi.y) < 2.384186e-07f)) {
            continue;
        }
        const float d = std::sqrt((poi.x - p.x) * (poi.x - p.x) + (poi.y - p.y) * (poi.y - p.y));
        if (d > kDistantReach && i != corpse) {
            continue;
        }
        if (count < 3) {
            chosen[count] = int32_t(i);
            distance[count++] = d;
            continue;
        }
        // Names the chosen slot to give up first: the higher importance number loses, and among
        // equals the farther one. With importances 2, 5, 5 at distances 100, 300, 400 it is the
        // third; a new point of importance 5 at 350 then takes its place.
        auto worse = [&](uint32_t a, uint32_t b) {
            const int32_t ia = s_poi.pois[size_t(chosen[a])].importance, ib = s_poi.pois[size_t(chosen[b])].importance;
            return ia != ib ? (ia > ib ? a : b) : (distance[a] >= distance[b] ? a : b);
        };
        const uint32_t w = worse(worse(0, 1), 2);
        const int32_t iw = s_poi.pois[size_t(chosen[w])].importance;
        if (poi.importance < iw || (poi.importance == iw && d < distance[w])) {
            chosen[w] = int32_t(i);
            distance[w] = d;
        }
    }
    if (count != s_poi.numDistant) {
        s_poi.distantChanged = 1;
    }
    // Compared slot by slot, so the same three points in another order also count as a change; the
    // reader's entries follow slot order.
    for (uint32_t k = 0; k < 3; ++k) {
        if (chosen[k] != s_poi.distantIndex[k]) {
            s_poi.distantChanged = 1;
        }
        s_poi.distantIndex[k] = chosen[k];
        if (k < count) {
            const MINIMAPPOI& poi = s_poi.pois[size_t(chosen[k])];
            // The facing is renewed on each update even if the choice stays, since the player
            // moves. Points carry no height, so the player's own is used.
            s_poi.distantFacing[k] = CalculateFacingTo(p, C3Vector(poi.x, poi.y, p.z));
        }
    }
    s_poi.numDistant = count;
}

// Returns 1 after rebuilding the list and 0 after renewing only the facings. The caller has to
// pass the same vector each time, because on 0 the names and kinds already in it are kept.
int MinimapGetDistantPOI(std::vector<POIDIRECTIONDATA>& out) {
    if (s_poi.distantChanged) {
        s_poi.distantChanged = 0;
        out.assign(s_poi.numDistant, POIDIRECTIONDATA());
        for (uint32_t k = 0; k < s_poi.numDistant; ++k) {
            const size_t i = size_t(s_poi.distantIndex[k]);
            const size_t first = s_poi.pois.size() - NUM_DYNAMIC_POI;
            QStrCopy(out[k].name, s_poi.pois[i].name.c_str(), sizeof out[k].name);
            out[k].facing = s_poi.distantFacing[k];
            // Dynamic points carry their slot number, map rows -2. With 13 points first is 10, so
            // index 12 gives kind 2 and index 4 gives -2.
            out[k].kind = i >= first ? int32_t(i - first) : -2;
            out[k].dynamic = out[k].kind == DYNAMIC_POI_GOSSIP || out[k].kind == DYNAMIC_POI_CORPSE ? 1 : 0;
        }
        return 1;
    }
    for (uint32_t k = 0; k < s_poi.numDistant && k < out.size(); ++k) {
        out[k].facing = s_poi.distantFacing[k];
    }
    return 0;
}

// Fills each slot with a blip or an arrow, as its unit is near or far. Slots 0 to 3 are the party,
// the one after them the player's pet. If there is no active player the entries keep what they
// held before.
void MinimapGetPartyMembers(PARTYMEMBERINFO (&members)[NUM_PARTYMEMBERINFO]) {
    CGObject_C* object = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    CGUnit_C* player = AsUnitOf(object);
    if (player == nullptr) {
        return;
    }
    const float radius = MinimapGetViewRadius();
    const C3Vector& p = MinimapPosition();
    const MINIMAPIMPORTS& imports = MinimapImports();
    for (uint32_t slot = 0; slot < NUM_PARTYMEMBERINFO; ++slot) {
        PARTYMEMBERINFO& m = members[slot];
        m = PARTYMEMBERINFO();
        if (slot < 4) {
            m.guid = imports.partyMember != nullptr ? imports.partyMember(slot) : 0;
        } else {
            // A charmed unit comes before a summoned one when the player has both.
            m.guid = player->GetUnitGUID(UNIT_FIELD_CHARM);
            if (m.guid == 0) {
                m.guid = player->GetUnitGUID(UNIT_FIELD_SUMMON);
            }
        }
        CGUnit_C* unit = m.guid != 0 ? AsUnitOf(OBJECT_PTR(m.guid)) : nullptr;
        C3Vector at;
        if (unit != nullptr) {
            at = unit->GetPosition();
            const char* name = unit->GetUnitName();
            QStrCopy(m.name, name != nullptr ? name : "", sizeof m.name);
        } else if (slot < 4 && m.guid != 0 && imports.remoteMember != nullptr &&
                   imports.remoteMember(slot, MinimapMapID(), &at.x, &at.y, &at.z, m.name, sizeof m.name)) {
            // a member out of sight, by the position the party reports
        } else {
            // No position is known, so the slot gets neither arrow nor blip.
            continue;
        }
        const float d = std::sqrt((at.x - p.x) * (at.x - p.x) + (at.y - p.y) * (at.y - p.y));
        // The same border as for points, so a member moves from blip to arrow at 0.8 of the
        // radius. A radius of zero falls to the blip branch and avoids the division.
        if (radius > 0.0f && d / radius > kNearFraction) {
            m.arrow = 1;
            m.facing = CalculateFacingTo(p, at);
        } else {
            m.blip = 1;
            m.x = at.x;
            m.y = at.y;
        }
    }
}

uint32_t MinimapGossipExpiry() { return s_poi.gossipExpiry; }

// Answers true just once, on the call that clears the point; an expiry of 0 means no time is
// running. The icon and arrow lists follow at the next UpdatePointsOfInterest.
bool MinimapGossipExpired() {
    if (s_poi.gossipExpiry == 0 || OsGetTime() < s_poi.gossipExpiry) {
        return false;
    }
    MINIMAPPOI* gossip = Dynamic(DYNAMIC_POI_GOSSIP);
    gossip->x = gossip->y = 0.0f;
    s_poi.gossipExpiry = 0;
    return true;
}

void MinimapGossipProximity() {
    MINIMAPPOI* gossip = Dynamic(DYNAMIC_POI_GOSSIP);
    const C3Vector& p = MinimapPosition();
    const float dx = gossip->x - p.x, dy = gossip->y - p.y;
    // The limit is a squared distance, so the point goes once the player is less than 10 units
    // away: offsets 6 and 7 give 85 and clear it. An unset point is left alone.
    if ((gossip->x != 0.0f || gossip->y != 0.0f) && dx * dx + dy * dy < 100.0f) {
        gossip->x = gossip->y = 0.0f;
        s_poi.gossipExpiry = 0;
    }
}

// Reading clears the flag even when the caller passes null for it. The pointers returned are into
// the shared table and last until it is rebuilt.
const std::vector<const MINIMAPPOI*>& MinimapGetPOI(int32_t* changed) {
    if (changed != nullptr) {
        *changed = s_poi.changed;
    }
    s_poi.changed = 0;
    return s_poi.iconPOIs;
}

void MinimapSetDynamicPOI(DYNAMIC_POI slot, uint32_t flags, float x, float y, uint32_t icon, int32_t importance,
                          const char* name) {
    if (slot >= NUM_DYNAMIC_POI) {
        return;
    }
    MINIMAPPOI* poi = Dynamic(slot);
    poi->flags = flags;
    poi->x = x;
    poi->y = y;
    poi->icon = icon;
    poi->importance = importance;
    poi->name = CutName(name);
    if (slot == DYNAMIC_POI_GOSSIP) {
        // Setting the gossip point again starts its time anew.
        s_poi.gossipExpiry = OsGetTime() + kGossipSeconds;
    }
    UpdatePointsOfInterest();
    // The update compares only table indices, so a dynamic point renamed in the same arrow slot
    // would go unseen. Raising the flag afterwards makes the next read copy the names again.
    s_poi.distantChanged = 1;
}

const MINIMAPPOI& MinimapDynamicPOI(DYNAMIC_POI slot) {
    // A slot out of range gives the quest point rather than reading past the table.
    return *Dynamic(slot < NUM_DYNAMIC_POI ? slot : DYNAMIC_POI_QUEST);
}

void MinimapSetQuestPOI(float x, float y, int32_t importance, const char* name) {
    // With flags 0 the quest point never becomes an icon: it is either near and unmarked, or a
    // candidate for a rim arrow.
    MinimapSetDynamicPOI(DYNAMIC_POI_QUEST, 0, x, y, 5, importance, name);
}

void MinimapSetCorpsePOI(float x, float y, const char* name) {
    if (name == nullptr) {
        name = FrameScript_GetText("CORPSE", -1, FRAMESCRIPT_GENDER_NONE);
    }
    // Importance -1 ranks the corpse ahead of points with 0 or more when the three arrows are
    // chosen.
    MinimapSetDynamicPOI(DYNAMIC_POI_CORPSE, kPOIIcon, x, y, 7, -1, name);
}

// Empties the caller's lists, then walks the visible objects and sorts each one that passes the
// tests into a single category, with its place already in frame coordinates.
void MinimapCollectBlips(CGObject_C* player, const C3Vector& position, float radius, float scale,
                         std::vector<OBJINFO> (&out)[NUM_BLIPCATEGORIES]) {
    for (std::vector<OBJINFO>& list : out) {
        list.clear();
    }
    // The callback captures nothing, so all it needs travels in this struct through the void
    // pointer. It lives on the stack, which is enough as long as the enumeration ends before this
    // function returns.
    struct Context {
        C3Vector position;
        float radius;
        float scale;
        std::vector<OBJINFO>* out;
        uint64_t player;
        uint32_t mapObj;
        uint32_t instance;
    } context{position, radius, scale, out, ClntObjMgrGetActivePlayer(), 0, 0};
    MapObjOf(player, &context.mapObj, &context.instance);
    ClntObjMgrEnumVisibleObjects(
        [](uint64_t guid, void* param) {
            auto* c = static_cast<Context*>(param);
            CGObject_C* object = guid != c->player ? OBJECT_PTR(guid) : nullptr;
            if (object == nullptr) {
                return 1;
            }
            const C3Vector d = object->GetPosition() - c->position;
            // The distance includes height, so an object straight above the player can be out of
            // range. Squares are compared to spare the root.
            if (d.x * d.x + d.y * d.y + d.z * d.z > c->radius * c->radius) {
                return 1;
            }
            const MINIMAPIMPORTS& imports = MinimapImports();
            int32_t category = -1;
            if (CGUnit_C* unit = AsUnitOf(object)) {
                // Party members are left to MinimapGetPartyMembers; otherwise they could be shown
                // twice.
                if (unit->IsA(TYPE_PLAYER) && imports.isPartyMember != nullptr && imports.isPartyMember(guid)) {
                    return 1;
                }
                uint64_t owner = unit->GetUnitGUID(UNIT_FIELD_CHARMEDBY);
                if (owner == 0) {
                    owner = unit->GetUnitGUID(UNIT_FIELD_SUMMONEDBY);
                }
                // Tested before health, so the player's own pet keeps its blip even at zero
                // health, where other units are dropped.
                if (owner == c->player) {
                    category = BLIP_OWN_PET;
                } else if (int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) <= 0 ||
                           (unit->GetUnitField(UNIT_FIELD_BYTES_1) & 0x4)) {
                    return 1;
                } else if (imports.questGiverStatus != nullptr && imports.questGiverStatus(object) == 5) {
                    category = BLIP_QUEST_GIVER;
                } else if (imports.canTrack != nullptr && imports.canTrack(object)) {
                    category = BLIP_TRACKED_UNIT;
                }
            } else if (object->IsA(TYPE_GAMEOBJECT)) {
                if (imports.canTrack != nullptr && imports.canTrack(object)) {
                    category = BLIP_TRACKED_OBJECT;
                }
            }
            if (category < 0) {
                return 1;
            }
            // Inside a building only the objects of the same building show.
            uint32_t mapObj = 0, instance = 0;
            MapObjOf(object, &mapObj, &instance);
            if (c->mapObj != 0 && (mapObj != c->mapObj || instance != c->instance)) {
                return 1;
            }
            const C3Vector at = object->GetPosition();
            OBJINFO info;
            info.guid = guid;
            info.position = WorldPosToMinimapFrameCoords(c->position, c->radius, at.x, at.y, c->scale);
            // Can be 1 only while the player is outside: indoors, the test above has already
            // dropped objects of other buildings.
            info.otherMapObject = mapObj != c->mapObj ? 1 : 0;
            c->out[category].push_back(info);
            return 1;
        },
        &context);
}
