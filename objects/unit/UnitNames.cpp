// Unit names and name plates: which name a unit shows and which lines its
// name text has, when its name shows, and which units near the camera's
// target carry a name plate, where it sits and in which order the plates
// are laid out.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/Error.h"
#include "base/String.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/PlayerNames.h"
#include "screen/SysMsg.h"
#include "objects/unit/Unit_C.h"

using namespace NVeltrax;

namespace {

const char kUnknownBeing[] = "Unknown Being";
// Units within this squared distance of the camera's target have a plate.
constexpr float kNamePlateReach = 400.0f;
// The point plates are sorted around, in interface units: the middle of
// the 0.8 x 0.6 screen.
const C2Vector kSortPoint(0.4f, 0.3f);
// A plate's size in screen units when the world frame does not say.
constexpr float kPlateWidth = 0.12f;
constexpr float kPlateHeight = 0.03f;

enum : uint32_t { NAMEPLATES_RESORT = 0x2, NAMEPLATES_LEVELS = 0x4 };

struct NAMEPLATESTATE {
    uint32_t flags = 0;
    NAMEPLATELIST active;  // sorted by distance from the sort point
    NAMEPLATELIST freed;
    // Plates whose place changed since the order was last read, in the
    // order they moved; merged into `active` before anyone reads it.
    NAMEPLATELIST moved;
    std::vector<NAMEPLATE*> merging;
    bool layoutPending = false;
};
NAMEPLATESTATE s_plates;

float SortDistance(const C2Vector& p) {
    const float dx = p.x - kSortPoint.x;
    const float dy = p.y - kSortPoint.y;
    return dx * dx + dy * dy;
}

/// Sets a moved plate aside for the next merge into the active list. Each
/// plate that moves would otherwise walk the sorted list, and a moving
/// camera moves them all: plates squared a frame.
void InsertSortedNamePlate(NAMEPLATE* plate) {
    if (plate->m_link.IsLinked()) {
        s_plates.active.UnlinkNode(plate);
    }
    s_plates.moved.LinkNode(plate, LINK_BEFORE, nullptr);
}

/// Merges the moved plates into the active list in one walk, after a sort
/// of the moved ones alone. The order is what inserting each, in the order
/// they moved, before the first plate whose distance is not smaller gives:
/// a moved plate goes before the unmoved ones of its distance, and of moved
/// plates of one distance the one that moved last goes first.
void MergeMovedNamePlates() {
    if (s_plates.moved.Head() == nullptr) {
        return;
    }
    std::vector<NAMEPLATE*>& merging = s_plates.merging;
    merging.clear();
    for (NAMEPLATE* p = s_plates.moved.Tail(); p != nullptr; p = s_plates.moved.Tail()) {
        s_plates.moved.UnlinkNode(p);
        merging.push_back(p);
    }
    std::stable_sort(merging.begin(), merging.end(), [](const NAMEPLATE* a, const NAMEPLATE* b) {
        return SortDistance(a->screenPos) < SortDistance(b->screenPos);
    });
    NAMEPLATE* at = s_plates.active.Head();
    for (NAMEPLATE* plate : merging) {
        const float d = SortDistance(plate->screenPos);
        while (at != nullptr && SortDistance(at->screenPos) < d) {
            at = s_plates.active.Next(at);
        }
        s_plates.active.LinkNode(plate, LINK_BEFORE, at);
    }
    merging.clear();
}

uint64_t CameraTarget() {
    const UNITNAMEIMPORTS& imports = PlayerNameImports();
    return imports.cameraTarget != nullptr ? imports.cameraTarget() : MovementCameraTarget();
}

}  // namespace

NAMEPLATELIST& NamePlateActiveList() {
    MergeMovedNamePlates();
    return s_plates.active;
}

NAMEPLATELIST& NamePlateFreeList() { return s_plates.freed; }

//                      names

const char* CGUnit_C::GetUnitName() {
    const uint64_t guid = GetGUID();
    if (const uint32_t petNumber = m_unit[UNIT_FIELD_PETNUMBER]; petNumber != 0) {
        const uint32_t stamp = m_unit[UNIT_FIELD_PET_NAME_TIMESTAMP];
        const PetNameCache* pet = g_petNameCache.GetRecord(int32_t(petNumber), guid, NameQueryCallback, nullptr);
        if (pet != nullptr && pet->m_timestamp == stamp) {
            return pet->m_name;
        }
        // An old name is asked for again once per time-stamp value: a server
        // that keeps answering with another stamp would otherwise be asked
        // on every name request, every frame.
        if (pet != nullptr && !(m_petNameAsked && m_petNameAskedStamp == stamp)) {
            m_petNameAsked = true;
            m_petNameAskedStamp = stamp;
            g_petNameCache.Invalidate(int32_t(petNumber));
            g_petNameCache.GetRecord(int32_t(petNumber), guid, NameQueryCallback, nullptr);
        }
        return "";
    }
    return GetCreatureName();
}

const char* CGUnit_C::GetCreatureName() const {
    if (m_creatureStats != nullptr && m_creatureStats->m_name[0] != nullptr) {
        return m_creatureStats->m_name[0];
    }
    return kUnknownBeing;
}

/// A name arrived: the plate is made again with it and the interface told.
void CGUnit_C::NameQueryCallback(int32_t, const uint64_t& guid, void*, bool success) {
    if (!success) {
        return;
    }
    CGObject_C* object = OBJECT_PTR(guid);
    if (object == nullptr || !object->IsA(TYPE_UNIT)) {
        return;
    }
    auto* unit = static_cast<CGUnit_C*>(object);
    unit->NamePlateRelease();
    unit->UpdateUnitNameText();
    if (PlayerNameImports().unitNameUpdate != nullptr) {
        PlayerNameImports().unitNameUpdate(guid);
    }
}

const char* CGUnit_C::GetUnitTitle() const {
    if (m_creatureStats == nullptr || m_creatureStats->m_subName == nullptr || m_creatureStats->m_subName[0] == '\0') {
        return nullptr;
    }
    return m_creatureStats->m_subName;
}

int32_t CGUnit_C::GetCreatureType() const {
    const uint8_t form = FieldByte(m_unit, UNIT_FIELD_BYTES_1, 2);
    if (form > 0) {
        if (const SpellShapeshiftFormRec* rec = g_spellShapeshiftFormDB.GetRecord(form)) {
            return rec->m_CreatureType;
        }
    }
    if (m_creatureStats != nullptr) {
        return m_creatureStats->m_type;
    }
    const uint8_t race = FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0);
    if (race > 0) {
        if (const ChrRacesRec* rec = g_chrRacesDB.GetRecord(race)) {
            return rec->m_CreatureType;
        }
    }
    return 0;
}

int32_t CGUnit_C::GetCreatureFamily() const { return m_creatureStats != nullptr ? m_creatureStats->m_family : 0; }

int32_t CGUnit_C::GetCreaturePetPersonality() const {
    return m_creatureStats != nullptr ? m_creatureStats->m_petPersonality : 0;
}

void CGUnit_C::UpdateUnitNameText() { PlayerNameTriggerNameRegenerate(m_playerName); }

void CGUnit_C::UpdateUnitNameWorldText() { PlayerNameUpdateWorldText(m_playerName); }

void CGUnit_C::UpdateUnitNameColor() { PlayerNameTriggerColorUpdate(m_playerName); }

/// The name text follows the model's name pivot (the mounted one while
/// mounted and the model has it), or the top of a model without one, as the
/// record was made.
void CGUnit_C::UpdatePlayerName() {
    if (m_playerName == nullptr) {
        return;
    }
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    uint32_t object = 22;
    if (m_unit[UNIT_FIELD_MOUNTDISPLAYID] > 0 && ModelAnimHasObjectId(model, 23)) {
        object = 23;
    }
    const C3Vector pivot = PlayerNamePivot(model, object);
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
    PlayerNameChangeLocation(m_playerName, pivot);
    UpdateUnitNameColor();
}

void CGUnit_C::PlayerNameVisibilityChanged(bool visible) {
    if (m_interactIcon != nullptr) {
        ModelSetSequence(m_interactIcon, visible ? 1u : 0u, 0);
    }
}

bool CGUnit_C::ShouldRenderUnitName(uint32_t mode) const {
    const uint64_t locked = GameUILockedTarget();
    const bool isLocked = locked != 0 && locked == GetGUID();
    const bool hidden = FieldByte(m_unit, UNIT_FIELD_BYTES_1, 3) & 0x3;
    if (hidden) {
        return isLocked;
    }
    if (GetUnitFlags() & 0x2000000) {
        return false;
    }
    switch (mode) {
        case 1:
        case 2: return isLocked;
        case 3: return isLocked || m_namePlate == nullptr;
        default: return false;
    }
}

/// Appends the lines the unit mask asks for: the name, a player's guild,
/// the title and the owner, each on a line of its own.
uint32_t CGUnit_C::UpdateUnitNameString(uint32_t, uint32_t unitMask, char* buffer, uint32_t size) const {
    QASSERT(buffer != nullptr && size != 0);
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const uint32_t mask = unitMask;
    uint32_t lines = 0;
    char work[260];
    // A player's away, busy and game-master marks lead the line.
    GetAFKText(work, sizeof work);
    PlayerNameAppend(buffer, work, size);
    GetDNDText(work, sizeof work);
    PlayerNameAppend(buffer, work, size);
    GetGMText(work, sizeof work);
    PlayerNameAppend(buffer, work, size);
    if (mask & UNITNAME_NAME) {
        const char* name = const_cast<CGUnit_C*>(this)->GetUnitName();
        QStrFormatText(work, sizeof work, "%s%s", "", name);
        PlayerNameAppend(buffer, work, size);
        ++lines;
    }
    if (mask & UNITNAME_GUILD) {
        if (UpdatePlayerGuildNameText(buffer, size, lines > 0)) {
            ++lines;
        }
    }
    if (mask & UNITNAME_TITLE) {
        if (const char* title = GetUnitTitle()) {
            // The title's wording is a localised text scripts can change: it
            // only ever formats the title.
            QStrFormatText(work, sizeof work, PlayerNameText("UNITNAME_TITLE"), title);
            PlayerNameAppend(buffer, lines > 0 ? "\n<" : "<", size);
            PlayerNameAppend(buffer, work, size);
            PlayerNameAppend(buffer, ">", size);
            ++lines;
        }
    }
    if ((mask & UNITNAME_OWNER) && PlayerNameImports().summonedByString != nullptr) {
        char owner[128] = {};
        PlayerNameImports().summonedByString(this, owner, sizeof owner);
        if (owner[0] != '\0') {
            PlayerNameAppend(buffer, lines > 0 ? "\n<" : "<", size);
            PlayerNameAppend(buffer, owner, size);
            PlayerNameAppend(buffer, ">", size);
            ++lines;
        }
    }
    return lines;
}

/// Once the model has loaded: its movement pose, the mover's collision box
/// (or the mount's seat checked), the selection radius, the name record at
/// the name pivot and the hand items.
int CGUnit_C::UpdateModelLoadStatus() {
    if (!CGObject_C::UpdateModelLoadStatus()) {
        return 0;
    }
    PlayMovementAnim();
    const bool mountShowing = (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) != 0;
    // The mover collides with the model's collision box at the unit's scale.
    if (!mountShowing && m_model != nullptr) {
        CAaBox box;
        ModelGetCollisionExtents(m_model, &box);
        const float scale = GetScale();
        if (!m_move.SetCollisionBox(box, scale)) {
            char text[512];
            if (std::fabs(scale) < 1.0f / 1048576.0f) {
                const char* name = GetUnitName();
                std::snprintf(text, sizeof text, "ZEROSCALEUNIT|%d|%s", int32_t(m_objectData[OBJECT_FIELD_ENTRY]),
                              name != nullptr ? name : "");
            } else {
                const char* file = GetModelFileName();
                std::snprintf(text, sizeof text, "NOCOLLISIONBOX|%s", file != nullptr ? file : "");
            }
            SysMsgAdd(text, SYSMSG_ERROR, SYSMSG_CAT_WORLD);
        }
        // Without the mount's head point the interaction icon hangs over the
        // head (link 18) even on a mount.
        if (ModelHasLinkPoint(m_model, 29)) {
            m_displayFlags &= ~uint32_t(UNITSTATE_NO_LINK_29);
        } else {
            m_displayFlags |= UNITSTATE_NO_LINK_29;
        }
    }
    if (mountShowing && m_model != nullptr && !ModelHasLinkPoint(m_model, ATTACH_MOUNTMAIN)) {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_MODELS, "MOUNTDISPLAYIDNOMOUNTATTACHMENT|%d",
                     int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]));
    }
    CAaSphere bounds;
    if (m_model != nullptr && ModelGetBounds(m_model, &bounds)) {
        m_selectionRadius = 0.5f * bounds.r;
    }
    if (m_playerName == nullptr) {
        m_playerName = PlayerNameCreate(this);
    }
    UpdatePlayerName();
    UpdateHandItem(0, false);
    UpdateHandItem(1, false);
    return 1;
}

//                      name plates

void CGUnit_C::NamePlateShow(bool show) { s_namePlatesShown = show; }

void CGUnit_C::NamePlateSetResortAll(bool resort) {
    s_plates.flags = resort ? (s_plates.flags | NAMEPLATES_RESORT) : (s_plates.flags & ~uint32_t(NAMEPLATES_RESORT));
}

void CGUnit_C::NamePlateUpdateLevels(bool update) {
    s_plates.flags = update ? (s_plates.flags | NAMEPLATES_LEVELS) : (s_plates.flags & ~uint32_t(NAMEPLATES_LEVELS));
}

void CGUnit_C::NamePlateDisableCursorEvent(bool disable) {
    const UNITNAMEIMPORTS& imports = PlayerNameImports();
    for (NAMEPLATE* p = s_plates.active.Head(); p != nullptr; p = s_plates.active.Next(p)) {
        if (p->frame != nullptr && imports.plateDisableEvent != nullptr) {
            imports.plateDisableEvent(p->frame, disable);
        }
    }
}

bool CGUnit_C::NamePlateLayoutPending() { return s_plates.layoutPending; }

/// Each frame for a drawn unit: a plate while it is near the camera's
/// target, none for the dead, the unselectable, own pets when
/// "PetNamePlates" is off, or when plates are hidden. A unit first drawn
/// this frame waits a frame for its plate: the plate goes where the last
/// frame drew the unit.
void CGUnit_C::NamePlateUpdate() {
    // Hidden plates are asked first: then no drawn unit reads its fields.
    if (!s_namePlatesShown || int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0 ||
        (GetUnitFlags() & 0x2000000) || !(m_renderFlags & UNITRENDER_DRAWN_LAST_FRAME)) {
        return;
    }
    CGObject_C* target = OBJECT_PTR(CameraTarget());
    if (target == nullptr) {
        return;
    }
    const uint64_t active = ClntObjMgrGetActivePlayer();
    uint64_t creator = 0;
    if (GetUnitGUID(UNIT_FIELD_CHARMEDBY) == 0 && GetUnitGUID(UNIT_FIELD_SUMMONEDBY) == 0) {
        creator = GetUnitGUID(UNIT_FIELD_CREATEDBY);
    }
    bool own = creator != 0 && (creator == active || GameUIIsPartyMember(creator));
    if (CGObject_C* player = OBJECT_PTR(active); player != nullptr && player->IsA(TYPE_UNIT)) {
        const auto* p = static_cast<const CGUnit_C*>(player);
        const uint64_t charm = p->GetUnitGUID(UNIT_FIELD_CHARM);
        own = own || (charm != 0 ? charm : p->GetUnitGUID(UNIT_FIELD_SUMMON)) == GetGUID();
    }
    const CVar* pets = CVar::Lookup("PetNamePlates");
    if (own && (pets == nullptr || pets->GetInt() == 0)) {
        NamePlateRelease();
        return;
    }
    const C3Vector d = GetPosition() - target->GetPosition();
    if (d.x * d.x + d.y * d.y + d.z * d.z <= kNamePlateReach) {
        NamePlateAddOrUpdate();
    } else {
        NamePlateRelease();
    }
}

void CGUnit_C::NamePlateAddOrUpdate() {
    const UNITNAMEIMPORTS& imports = PlayerNameImports();
    NAMEPLATE* plate = GetNamePlate();
    C2Vector anchor;
    if (plate != nullptr) {
        if ((s_plates.flags & NAMEPLATES_LEVELS) && plate->frame != nullptr && imports.plateUpdateLevel != nullptr) {
            imports.plateUpdateLevel(plate->frame);
        }
        anchor = CalculateScreenSortOrder();
        const float dx = anchor.x - plate->screenPos.x;
        const float dy = anchor.y - plate->screenPos.y;
        if (!(s_plates.flags & NAMEPLATES_RESORT) && dx * dx + dy * dy == 0.0f) {
            return;
        }
    } else {
        plate = s_plates.freed.Head();
        if (plate != nullptr) {
            s_plates.freed.UnlinkNode(plate);
        } else {
            plate = new NAMEPLATE();
            if (imports.plateCreate != nullptr) {
                plate->frame = imports.plateCreate();
            }
        }
        m_namePlate = plate;
        plate->unit = GetGUID();
        plate->bound = true;
        if (plate->frame != nullptr) {
            if (imports.plateBind != nullptr) {
                imports.plateBind(plate->frame, GetGUID());
            }
            if (imports.plateShow != nullptr) {
                imports.plateShow(plate->frame, true);
            }
        }
        anchor = CalculateScreenSortOrder();
    }
    plate->screenPos = anchor;
    InsertSortedNamePlate(plate);
    s_plates.layoutPending = true;
}

/// The screen position of the plate's anchor, in interface units held on
/// the screen: the unit's position raised by its height at its current
/// scale.
C2Vector CGUnit_C::CalculateScreenSortOrder() const {
    C3Vector p = GetPosition();
    p.z += m_objectHeight * GetCurrentRenderScale();
    const UNITNAMEIMPORTS& imports = PlayerNameImports();
    if (imports.plateScreenCoordinates != nullptr) {
        return imports.plateScreenCoordinates(p);
    }
    C2Vector out(0.0f, 0.0f);
    if (imports.screenCoordinates != nullptr) {
        imports.screenCoordinates(p, out);
    } else {
        WorldTextScreenCoordinates(p, out);
    }
    const C2Vector screen = SmartScreenRectScreenSize();
    const float x = std::isfinite(out.x) ? out.x * screen.x : 0.0f;
    const float y = std::isfinite(out.y) ? out.y * screen.y : 0.0f;
    return C2Vector(std::clamp(x, 0.0f, screen.x), std::clamp(y, 0.0f, screen.y));
}

void CGUnit_C::NamePlateRelease() {
    NAMEPLATE* plate = GetNamePlate();
    if (plate == nullptr) {
        return;
    }
    if (plate->m_link.IsLinked()) {
        s_plates.active.UnlinkNode(plate);
    }
    s_plates.freed.LinkNode(plate, LINK_BEFORE, nullptr);
    plate->bound = false;
    plate->unit = 0;
    const UNITNAMEIMPORTS& imports = PlayerNameImports();
    if (plate->frame != nullptr && imports.plateShow != nullptr) {
        imports.plateShow(plate->frame, false);
    }
    m_namePlate = nullptr;
}

/// Lays the plates out in their order in grid 0: earlier plates get their
/// places first.
void CGUnit_C::UnitNameplatesReposition() {
    MergeMovedNamePlates();
    s_plates.layoutPending = false;
    SmartScreenRectClearGrid(SRECTGRID_NAMEPLATES);
    const UNITNAMEIMPORTS& imports = PlayerNameImports();
    for (NAMEPLATE* p = s_plates.active.Head(); p != nullptr; p = s_plates.active.Next(p)) {
        float width = kPlateWidth;
        float height = kPlateHeight;
        if (p->frame != nullptr && imports.plateSize != nullptr) {
            imports.plateSize(p->frame, width, height);
        }
        // The anchor is in interface units, the grid's own.
        SmartScreenRectGetGridPos(SRECTGRID_NAMEPLATES, width, height, p->screenPos, p->placed);
        if (p->frame != nullptr && imports.platePlace != nullptr) {
            imports.platePlace(p->frame, p->placed.x, p->placed.y);
        }
    }
}

void CGUnit_C::NamePlateShutdown() {
    s_plates.layoutPending = false;
    const UNITNAMEIMPORTS& imports = PlayerNameImports();
    while (NAMEPLATE* p = s_plates.freed.Head()) {
        s_plates.freed.UnlinkNode(p);
        if (p->frame != nullptr && imports.plateDestroy != nullptr) {
            imports.plateDestroy(p->frame);
        }
        delete p;
    }
}
