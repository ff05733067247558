// Animation events of a unit's models: footsteps with their sounds,
// footprints and dust or spray, hand items to their sheathes, the release of
// a shot, breath, wing flaps, stand sounds; and the rings a unit leaves on
// the water it wades through.
//
// Event names come from model files: only their first four characters are
// the code, an optional decimal parameter follows, and a name the unit does
// not know is reported and otherwise ignored.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DBArea.h"
#include "events/Events.h"
#include "math/Math.h"
#include "model/IModel.h"
#include "objects/ObjMgr.h"
#include "objects/appearance/CharComponent.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"
#include "screen/Screen.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kFootprintsEnable = 0x400;
constexpr float kFootprintReach2 = 2500.0f;
constexpr float kParticleReach2 = 625.0f;
constexpr float kSplashDepth = 0.6666667f;
// The link of the arrow nocked on the string.
constexpr uint32_t kLinkNockedAmmo = 35;

// Event names compare by their four-character tags.
constexpr uint32_t Code(const char (&s)[5]) { return QFourCCLE(s); }

// Whether the zone at a place shows cold breath: the map object's area
// inside one, else the outdoor area's.
bool ZoneHasBreathParticles(CMapEntity* worldObject, const C3Vector& position) {
    if (worldObject == nullptr || !CWorld::QueryObjectInside(worldObject)) {
        return AreaBreathOutdoors(int32_t(CWorld::QueryAreaId(position)));
    }
    const WMOAreaTableRec* group = nullptr;
    const WMOAreaTableRec* root = nullptr;
    if (!CWorld::QueryMapObjAreaTable(worldObject, group, root)) {
        return false;
    }
    return AreaBreathIndoors(group, root);
}

bool CVarOn(const char* name) {
    CVar* var = CVar::Lookup(name);
    return var != nullptr && var->GetInt() != 0;
}

}  // namespace

void CGUnit_C::AnimEventCallback(const char* name, const C3Vector& position, void* unit, uint32_t param) {
    if (unit != nullptr && name != nullptr) {
        static_cast<CGUnit_C*>(unit)->HandleAnimEvent(name, position, param);
    }
}

void CGUnit_C::InstallAnimEvents(HMODEL__* model) {
    if (model != nullptr) {
        ModelSetEventCallback(model, AnimEventCallback, this, 0);
    }
}

void CGUnit_C::HandleAnimEvent(const char* name, const C3Vector& position, uint32_t param) {
    char c[4] = {};
    for (uint32_t i = 0; i < 4 && name[i] != '\0'; ++i) {
        c[i] = name[i];
    }
    const uint32_t code = QFourCCLEOf(name);
    const bool step = c[0] == '$' && (c[3] >= '0' && c[3] <= '3') &&
                      (c[1] == 'B' || c[1] == 'F' || c[1] == 'R' || c[1] == 'S' || c[1] == 'W');
    if (step && (c[2] == 'L' || c[2] == 'R')) {
        FootstepAnimEventHit(position, c[2] == 'L');
        return;
    }
    if (c[0] == '$' && c[1] == 'F' && c[2] == 'D' && ((c[3] >= '1' && c[3] <= '9') || c[3] == 'X')) {
        HandlePlayStandSound(code, name);
        return;
    }
    switch (code) {
        case Code("$FSD"): HandleFootfallAnimEvent(position); return;
        case Code("$AH0"):
        case Code("$AH1"):
        case Code("$AH2"):
        case Code("$AH3"):
        case Code("$BWP"):
        case Code("$CAH"):
        case Code("$CPP"):
        case Code("$CSS"):
        case Code("$DTH"):
            // The attacker's combat events: the impact, the death thud, the bow pull.
            HandleCombatAnimEvent(name, code, position, param);
            return;
        case Code("$SHR"):
        case Code("$SHL"): {
            const uint32_t hand = code == Code("$SHR") ? 0 : 1;
            UpdateHandItem(hand, true);
            VirtualItemInfo item;
            if (GetVirtualItemInfo(hand, &item)) {
                UnitSoundCalls().playSheathe(&item, m_sheathed != 0, position);
            }
            return;
        }
        case Code("$BWR"):
        case Code("$CSL"):
        case Code("$CSR"):
        case Code("$CST"): {
            // The shot leaves the hand: the fingers open, the nocked arrow
            // goes, the string goes slack.
            if (HMODEL__* model = GetCharacterModel()) {
                CCharacterComponent::ComponentOpenFingers(model, 0);
                ModelClearLink(model, kLinkNockedAmmo);
                HandleClose(reinterpret_cast<HOBJECT__*>(model));
            }
            SetRangedWeaponPullAnim(0);
            m_bowReleaseTime = EventGetTime();
            m_displayFlags &= ~uint32_t(UNITSTATE_BOW_DRAWN);
            CheckPendingMissileRelease(&position);
            CheckPendingImpactKit();
            return;
        }
        case Code("$BTH"):
            if (CVarOn("ShowBreath")) {
                const int32_t effect = DetermineBreathEffect();
                if (effect != -1) {
                    UnitPlayOneShotEffect(this, effect, false, nullptr, 0.0f, 1.0f,
                                          int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]) > 0);
                }
            }
            return;
        case Code("$WNG"): PlayUnitSound(UNITSOUND_WING, 0); return;
        case Code("$WGG"): PlayUnitSound(UNITSOUND_WING_GLIDE, 0); return;
        case Code("$TRD"): HandleSpellEventSound(); return;
        default: break;
    }
    // The name is model data: never a format.
    SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_MODELS, "OBSOLETEANIMEVENT|%s", name);
}

namespace {

// Stealthed units and ghosts leave no steps.
bool StepsHidden(const CGUnit_C& unit) {
    if (FieldByte(unit.m_unit, UNIT_FIELD_BYTES_1, 3) & 0x02) {
        return true;
    }
    return unit.IsGhost();
}

}  // namespace

void CGUnit_C::HandleFootfallAnimEvent(const C3Vector& position) {
    if (StepsHidden(*this)) {
        return;
    }
    const int32_t id = GetSoundID(GetSoundData(), UNITSOUND_FOOTSTEP);
    if (id != 0 && CVarOn("FootstepSounds")) {
        UnitSoundCalls().playFootstep(id, position, uint32_t(m_groundType), IsSplashing(position), GetUnitSize() >= 3);
    }
    PlayFoleySound();
}

bool CGUnit_C::QueryUnitLiquid(uint32_t* type, float* level) const { return UnitLiquidAt(GetPosition(), type, level); }

void CGUnit_C::FootstepAnimEventHit(const C3Vector& position, bool left) {
    if (StepsHidden(*this)) {
        return;
    }
    const C3Vector d = CWorldScene::camPos - position;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(d2 <= kFootprintReach2)) {
        return;
    }
    const bool mounted = int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]) > 0;
    if (CWorld::enables & kFootprintsEnable) {
        // The mount's print while the unit rides it, else its own.
        int32_t texture = m_footprintTexture;
        C2Vector size = m_footprintSize;
        if (mounted && (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) && m_mountFootprintTexture > 0) {
            texture = m_mountFootprintTexture;
            size = C2Vector(m_mountFootprintSize[0], m_mountFootprintSize[1]);
        }
        if (texture > 0) {
            CWorld::NewFootprint(uint32_t(texture), size, position, GetFacing(), !left, uint32_t(m_groundType),
                                 GetGUID() == ClntObjMgrGetActivePlayer());
        }
    }
    if (m_modelData == nullptr) {
        return;
    }
    if (m_modelData->m_FootstepShakeID != 0) {
        UnitEffectPlayCameraShake(uint32_t(m_modelData->m_FootstepShakeID), position);
    }
    if (d2 > kParticleReach2) {
        return;
    }
    if ((m_move.m_moveFlags & MOVEFLAG_BACKWARD) || (m_modelData->m_Flags & 0x1) || !CVarOn("showfootprintparticles")) {
        return;
    }
    const bool slow = GetCurrentSpeed() <= 2.0f * m_move.m_walkSpeed;
    const float scale = m_footprintScale * GetCurrentRenderScale();
    uint32_t type = 0;
    float level = 0.0f;
    if (QueryUnitLiquid(&type, &level)) {
        const float depth = level - GetPosition().z;
        if ((type & 3) == 2 || depth >= 0.5f * m_move.m_collisionHeight) {
            return;
        }
        C3Vector surface = position;
        surface.z += depth;
        UnitPlayOneShotEffect(this, slow ? UNITEFFECT_WATER_WALK_SPRAY : UNITEFFECT_WATER_RUN_SPRAY, false, &surface,
                              GetFacing(), scale, mounted);
        return;
    }
    const TerrainTypeRec* terrain = m_groundType >= 0 ? g_terrainTypeDB.GetRecord(m_groundType) : nullptr;
    if (terrain != nullptr) {
        UnitPlayOneShotEffect(this, slow ? terrain->m_FootstepSprayWalk : terrain->m_FootstepSprayRun, true, &position,
                              GetFacing(), scale, mounted);
    }
}

bool CGUnit_C::IsSplashing(const C3Vector& position) const {
    uint32_t type = 0;
    float level = 0.0f;
    if (!QueryUnitLiquid(&type, &level) || (type & 3) == 2) {
        return false;
    }
    const float depth = level - position.z;
    return depth > 0.0f && depth < kSplashDepth;
}

int32_t CGUnit_C::GetUnitSize() const {
    int32_t size = 0;
    if (m_displayInfo != nullptr && m_displayInfo->m_SizeClass != -1) {
        size = m_displayInfo->m_SizeClass;
    } else if (m_modelData != nullptr) {
        size = m_modelData->m_SizeClass;
    }
    if (size < 0 || size >= DB_NUM_SIZECLASSES) {
        // Table data: clamped, with a message once per unit display.
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_OBJECTS, "Unit size class %d out of range 0..4", size);
        size = std::clamp(size, 0, DB_NUM_SIZECLASSES - 1);
    }
    return size;
}

int32_t CGUnit_C::DetermineBreathEffect() const {
    if (ClntObjMgrGetPlayerType() == 1 || m_modelData == nullptr || (m_modelData->m_Flags & 0x2)) {
        return -1;
    }
    if (float(std::min<uint32_t>((GetPlayerField(PLAYER_BYTES_3) >> 8) & 0xFF, 100)) / 100.0f >= 0.5f) {
        return UNITEFFECT_INEBRIATED_BUBBLES;
    }
    uint32_t type = 0;
    float level = 0.0f;
    if (QueryUnitLiquid(&type, &level) && level - GetPosition().z > 5.0f + m_objectHeight * GetCurrentRenderScale()) {
        return UNITEFFECT_BREATH_UNDERWATER;
    }
    // cold breath where the zone shows it
    if (ZoneHasBreathParticles(m_worldObject, GetPosition())) {
        return UNITEFFECT_BREATH_COLD;
    }
    return -1;
}

void CGUnit_C::CreateRipple(int32_t kindArgument) { CreateRipple(kindArgument, EventGetTime()); }

/// A ripple where the unit stands in shallow liquid, when one is due (a
/// next time of 0 is due at once, whatever the clock reads). The frame's
/// ripple asks for the liquid only then; a kind's ripple resets the time
/// first when there is liquid.
void CGUnit_C::CreateRipple(int32_t kindArgument, uint32_t now) {
    if (kindArgument == 0 && !RippleDue(now)) {
        return;
    }
    uint32_t type = 0;
    float level = 0.0f;
    if (UnitLiquidAt(GetPosition(), &type, &level)) {
        CreateRippleInLiquid(kindArgument, type, level, now);
    }
}

/// The ripple of CreateRipple once the unit stands in liquid of a type and
/// level (apart, so that the ask of every frame stays small).
void CGUnit_C::CreateRippleInLiquid(int32_t kindArgument, uint32_t type, float level, uint32_t now) {
    if (kindArgument != 0) {
        m_nextRippleTime = 0;
    }
    const uint32_t flags = m_move.m_moveFlags;
    int32_t kind = 0;
    if (kindArgument == 201) {
        kind = 3;
    } else if (kindArgument == 0) {
        kind = (flags & 0x0F) ? 2 : (flags & 0x30) ? 1 : 0;
    }
    const bool moving = kind == 2;
    const float reach = std::max(3.0f * m_move.m_collisionHeight, 1.0f);
    const C3Vector p = GetPosition();
    const float depth = level - p.z;
    if ((type & 0xF) > 1 || depth >= reach || !RippleDue(now)) {
        return;
    }
    const C3Vector at(p.x, p.y, level);
    float interval = 1.0f;
    const float speed = GetCurrentSpeed();
    if (moving && speed > 0.0001f) {
        interval = 2.5f / std::min(speed, 20.0f);
    }
    float size = std::clamp(GetCurrentRenderScale() / 3.0f * (0.9f + 0.2f * CRandom::float01_(g_rndSeed)), 1.0f / 3.0f,
                            5.0f / 3.0f);
    float life = 0.65f + (0.1f * CRandom::float01_(g_rndSeed) - 0.05f);
    float strength = 1.0f / 6.0f;
    float growth = (3.75f + (1.5f * CRandom::float01_(g_rndSeed) - 0.75f)) * 12.0f / 36.0f / interval;
    float fade = 1.0f;
    if (depth > reach / 2.0f) {
        fade = 0.5f * (reach - depth) / (reach - reach / 2.0f) + 0.5f;
        strength *= fade;
        life *= fade;
        size *= fade;
    }
    if (kind == 0) {
        strength *= 0.8f;
        growth *= 0.25f;
        size *= 0.6f;
    }
    float angle = 0.0f;
    if (!moving) {
        angle = 6.2831855f * CRandom::float01_(g_rndSeed);
    } else {
        angle = GetFacing();
        const bool fwd = flags & MOVEFLAG_FORWARD, back = flags & MOVEFLAG_BACKWARD;
        const bool strafeL = flags & MOVEFLAG_STRAFE_LEFT, strafeR = flags & MOVEFLAG_STRAFE_RIGHT;
        const float side = fwd ? 0.7853982f : back ? 2.3561945f : 1.5707964f;
        if (strafeL && !strafeR) {
            angle += side;
        } else if (strafeR && !strafeL) {
            angle -= side;
        } else if (back && !fwd) {
            angle += 3.1415927f;
        }
    }
    CWorld::WaterRipple(at, angle, size, life, strength, growth, 1.0f / 18.0f, moving ? 1 : 0,
                        GetGUID() == m_activeMover ? 1 : 0);
    if (moving) {
        m_nextRippleTime = now + uint32_t(int32_t(1000.0f * 0.25f * interval * fade));
    } else {
        m_nextRippleTime = now + 450 - CRandom::dice_(50, g_rndSeed);
    }
}
