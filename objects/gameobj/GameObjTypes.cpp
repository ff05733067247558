// The game-object types: their property lists, the behaviour base with its
// default rules, the animation machine of GAMEOBJECT_STATE and one-shots,
// and the classes that change a few rules.

#include "objects/gameobj/GameObj.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/gameobj/GameObjTransport.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"
#include "screen/Screen.h"
#include "sound/Sound.h"

using namespace NVeltrax;

namespace {

struct GameObjectTypeRow {
    const char* name;
    uint8_t props[10];
    uint8_t count;
};

const GameObjectTypeRow kTypes[NUM_GAMEOBJECT_TYPE] = {
    {"door", {1, 4, 3}, 3},
    {"button", {1, 4, 3, 30}, 4},
    {"questgiver", {4, 5, 17, 38, 22}, 5},
    {"chest", {4, 6, 7, 8, 25, 26, 13, 30, 20, 31}, 10},
    {"binder", {}, 0},
    {"generic", {19, 18, 37}, 3},
    {"trap", {4, 31, 24, 10, 9, 23, 3, 32, 37, 46}, 10},
    {"chair", {11, 12}, 2},
    {"spellFocus", {14, 24, 30, 37}, 4},
    {"text", {15, 16, 17}, 3},
    {"goober", {4, 20, 21, 3, 22, 8, 23, 15, 16, 17}, 10},
    {"transport", {}, 0},
    {"areaDamage", {4, 24, 27, 28, 29, 3}, 6},
    {"camera", {4, 33, 21}, 3},
    {"mapobject", {}, 0},
    {"moTransport", {35, 36, 43, 44, 45}, 5},
    {"duelFlag", {}, 0},
    {"fishingNode", {}, 0},
    {"ritual", {34, 10, 39, 40}, 4},
    {"mailbox", {}, 0},
    {"auctionHouse", {41}, 1},
    {"guardPost", {42, 9}, 2},
};

// The animation of each state and its three substitute flags.
struct StateAnimInfo {
    uint32_t anim;
    bool reversed;
    bool fromEnd;
    bool noSubstitute;
};
const StateAnimInfo kStateAnim[GO_ANIM_STATES] = {
    {1, false, false, true},  {2, true, false, false},  {3, false, false, true},  {4, false, true, false},
    {5, true, true, false},   {6, false, false, true},  {7, false, true, false},  {8, true, true, false},
    {9, false, false, true},  {10, false, false, true}, {11, false, false, true}, {12, false, false, true},
    {13, false, false, true},
};
// The object's play flags of a state's animation: a random fidget of the
// sequence, started without a blend.
constexpr uint32_t kStatePlayFlags = 8;
const char* const kStatusString[GO_ANIM_STATES] = {
    "Closed", "Opening", "Open", "Closing", "Custom0", "Custom1", "Custom2", "Custom3", "Despawn", "", "", "", "",
};

bool IsDead(const CGUnit_C* unit) { return unit->GetUnitField(UNIT_FIELD_HEALTH) == 0; }

}  // namespace

int CGameObjectDef::GetPropNum(int type, int prop) {
    if (type < 0 || type >= int(NUM_GAMEOBJECT_TYPE) || prop < 0 || prop >= int(NUM_PROP)) {
        return -1;
    }
    const GameObjectTypeRow& row = kTypes[type];
    for (int i = 0; i < row.count; ++i) {
        if (row.props[i] == prop) {
            return i;
        }
    }
    return -1;
}

const char* CGameObjectDef::GetTypeName(int type) {
    return type >= 0 && type < int(NUM_GAMEOBJECT_TYPE) ? kTypes[type].name : "";
}

/// The behaviour class of the type table; unknown types share the Null one.
CGGameObject_C_TypeBase* GameObjectMakeBehaviour(CGGameObject_C* owner, uint32_t type) {
    CGGameObject_C_TypeBase* b = nullptr;
    switch (type) {
        case GAMEOBJECT_TYPE_DOOR: return new CGGameObject_C_Type_Door(owner);
        case GAMEOBJECT_TYPE_BUTTON:
            b = new CGGameObject_C_TypeAnimated(owner);
            b->m_lockedError = GERR_BUTTON_LOCKED;
            return b;
        case GAMEOBJECT_TYPE_QUESTGIVER: return new CGGameObject_C_Type_QuestGiver(owner);
        case GAMEOBJECT_TYPE_CHEST:
        case GAMEOBJECT_TYPE_TRAP:
        case GAMEOBJECT_TYPE_GOOBER: return new CGGameObject_C_TypeAnimated(owner);
        case GAMEOBJECT_TYPE_BINDER:
            b = new CGGameObject_C_TypeBase(owner);
            b->m_useRange = 10.0f;
            return b;
        case GAMEOBJECT_TYPE_GENERIC: return new CGGameObject_C_Type_Generic(owner);
        case GAMEOBJECT_TYPE_CHAIR: return new CGGameObject_C_Type_Chair(owner);
        case GAMEOBJECT_TYPE_SPELL_FOCUS:
        case GAMEOBJECT_TYPE_DUEL_ARBITER: return new CGGameObject_C_Type_Showpiece(owner);
        case GAMEOBJECT_TYPE_TEXT: return new CGGameObject_C_Type_Text(owner);
        case GAMEOBJECT_TYPE_TRANSPORT: return new CGGameObject_C_Type_Transport(owner);
        case GAMEOBJECT_TYPE_AREADAMAGE:
            b = new CGGameObject_C_TypeAnimated(owner);
            b->m_useRange = 0.0f;
            return b;
        case GAMEOBJECT_TYPE_CAMERA: return new CGGameObject_C_TypeBase(owner);
        case GAMEOBJECT_TYPE_MAP_OBJECT: return new CGGameObject_C_Type_MapObj(owner);
        case GAMEOBJECT_TYPE_MO_TRANSPORT: return new CGGameObject_C_Type_MapObjTransport(owner);
        case GAMEOBJECT_TYPE_FISHINGNODE: return new CGGameObject_C_Type_FishingNode(owner);
        case GAMEOBJECT_TYPE_RITUAL: return new CGGameObject_C_Type_Ritual(owner);
        case GAMEOBJECT_TYPE_MAILBOX: return new CGGameObject_C_Type_Mailbox(owner);
        case GAMEOBJECT_TYPE_AUCTIONHOUSE: return new CGGameObject_C_Type_AuctionHouse(owner);
        default:
            SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "BADBASEGAMEOBJECT|%d", int32_t(type));
            return CGGameObject_C_Type_Null::Shared();
    }
}

/// The one Null behaviour, alive for the whole run.
CGGameObject_C_Type_Null* CGGameObject_C_Type_Null::Shared() {
    static CGGameObject_C_Type_Null s_null(nullptr);
    return &s_null;
}

// ---------------------------------------------------------------------------
// CGGameObject_C_TypeBase

CGGameObject_C_TypeBase::CGGameObject_C_TypeBase(CGGameObject_C* owner) : m_owner(owner) {}
CGGameObject_C_TypeBase::~CGGameObject_C_TypeBase() = default;

bool CGGameObject_C_TypeBase::CanBeSolid() { return true; }
bool CGGameObject_C_TypeBase::CanHighlight() { return CanUse(); }

/// Usable by a living player when no flag forbids it; a trap needs a lock,
/// anything else a reaction toward the player better than hostile.
bool CGGameObject_C_TypeBase::CanUse() {
    CGUnit_C* player = GameObjectActivePlayer();
    if (player == nullptr) {
        return false;
    }
    if (m_owner->GetGameObjectType() == GAMEOBJECT_TYPE_TRAP) {
        if (m_owner->GetLockRec() == nullptr) {
            return false;
        }
    } else if (m_owner->ObjectReaction(player) <= 1) {
        return false;
    }
    uint32_t flags = m_owner->GetFlags();
    if (flags & (GO_FLAG_IN_USE | GO_FLAG_NOT_SELECTABLE)) {
        return false;
    }
    if ((flags & GO_FLAG_INTERACT_COND) && !(m_owner->m_block[GAMEOBJECT_DYN_FLAGS] & 0x01)) {
        return false;
    }
    return true;
}

/// Alive, not locked against the player, not destroyed, and in range.
bool CGGameObject_C_TypeBase::CanUseNow(int32_t* error, float* range) {
    CGUnit_C* player = GameObjectActivePlayer();
    auto fail = [error](int32_t e) {
        if (error != nullptr) {
            *error = e;
        }
        return false;
    };
    if (player == nullptr || IsDead(player)) {
        return fail(GERR_PLAYER_DEAD);
    }
    CGGameObject_C::LOCKINFO info;
    const bool locked = m_owner->IsLocked(&info);
    if ((m_owner->GetFlags() & GO_FLAG_LOCKED) && locked) {
        return fail(m_lockedError);
    }
    if (range != nullptr) {
        *range = m_useRange;
    }
    // An opening spell reaches as far as the spell does.
    float limit = m_useRange;
    if (!locked && info.spell != 0 && info.item == 0) {
        limit = GameUISpellMaxRange(info.spell);
    } else if (m_owner->GetState() == GO_STATE_DESTROYED) {
        return fail(GERR_USE_DESTROYED);
    }
    C3Vector d = m_owner->GetPosition() - player->GetPosition();
    if (d.SquaredMag() > limit * limit) {
        return fail(GERR_USE_TOO_FAR);
    }
    return true;
}

/// Why the player cannot open the lock, from its first entry.
void CGGameObject_C_TypeBase::TellWhyLocked(const CGGameObject_C::LOCKINFO& info) const {
    const auto* lock = static_cast<const LockRec*>(m_owner->GetLockRec());
    if (lock == nullptr) {
        return;
    }
    if (!m_owner->IsValidOpenAction(lock->m_Action[0])) {
        if (m_owner->GetGameObjectType() == GAMEOBJECT_TYPE_CHEST && m_owner->GetState() == GO_STATE_ACTIVE) {
            GameUIDisplayError(GERR_CHEST_IN_USE);
        }
        return;
    }
    switch (lock->m_Type[0]) {
        case 1:
            // The key's name once the item cache has its record; asking for
            // a missing one sends its query, and nothing is shown meanwhile.
            if (const ItemStats_C* key =
                    g_itemDBCache.GetRecord(lock->m_Index[0], ClntObjMgrGetActivePlayer(), nullptr, nullptr)) {
                GameUIDisplayError(GERR_USE_LOCKED_WITH_ITEM, "%s", key->m_name[0] != nullptr ? key->m_name[0] : "");
            }
            break;
        case 2: {
            const LockTypeRec* type = g_lockTypeDB.GetRecord(lock->m_Index[0]);
            const char* name = type != nullptr && type->m_Name.Get() != nullptr ? type->m_Name.Get() : "UNKNOWN";
            int64_t required =
                lock->m_Skill[0] != 0 ? lock->m_Skill[0] : 5 * int64_t(int32_t(m_owner->m_block[GAMEOBJECT_LEVEL]));
            if (info.spell != 0) {
                GameUIDisplayError(GERR_USE_LOCKED_WITH_SPELL_KNOWN, "%s%d", name,
                                   int(std::clamp<int64_t>(required, INT32_MIN, INT32_MAX)));
            } else {
                GameUIDisplayError(GERR_USE_LOCKED_WITH_SPELL, "%s", name);
            }
            break;
        }
        default: GameUIDisplayError(GERR_USE_CANT_OPEN); break;
    }
}

/// Opens the object: by the opening spell or key that opens its lock (the
/// spell targeting then takes the object), else by the use request
/// (message 177).
bool CGGameObject_C_TypeBase::Use(uint64_t user) {
    if (!CanUseNow(nullptr, nullptr)) {
        return false;
    }
    CGGameObject_C::LOCKINFO info;
    if (m_owner->IsLocked(&info)) {
        TellWhyLocked(info);
        return false;
    }
    CGObject_C* by = user != 0 ? ClntObjMgrObjectPtr(user, __FILE__, __LINE__) : nullptr;
    if (by != nullptr && by->IsA(TYPE_UNIT) && (static_cast<CGUnit_C*>(by)->GetUnitFlags() & 0x80000000u) &&
        m_owner->GetGameObjectType() == GAMEOBJECT_TYPE_CHEST) {
        GameUIDisplayError(GERR_USE_CANT_IMMUNE);
        return false;
    }
    if (info.spell != 0) {
        if (!GameUICastSpell(info.spell, info.item, 0)) {
            return false;
        }
        GameUISpellTargetObject(m_owner->GetGUID());
        return true;
    }
    CDataStoreCache<16> msg;
    msg.Put(uint32_t(CMSG_GAMEOBJ_USE)).Put(m_owner->GetGUID());
    msg.Finalize();
    ClientServices_Send(&msg);
    return true;
}

/// A lock of a lock type shows that type's cursor (its "Unable" form while
/// the object cannot be used now, but for lock type 1); else the interact
/// cursor, or its "Unable" form.
int32_t CGGameObject_C_TypeBase::CanChangeCursor() {
    if (!CanUse()) {
        return GO_CURSOR_NONE;
    }
    const bool usableNow = CanUseNow(nullptr, nullptr);
    const auto* lock = static_cast<const LockRec*>(m_owner->GetLockRec());
    const LockTypeRec* type = lock != nullptr && lock->m_Type[0] == 2 ? g_lockTypeDB.GetRecord(lock->m_Index[0]) : nullptr;
    if (type != nullptr && type->m_CursorName != nullptr && type->m_CursorName[0] != '\0') {
        char name[33];
        if (type->m_ID == 1 || usableNow) {
            QStrCopy(name, type->m_CursorName, sizeof name);
        } else {
            QStrPrintf(name, sizeof name, "Unable%s", type->m_CursorName);
        }
        return GameUICursorFromName(name);
    }
    return usableNow ? GO_CURSOR_INTERACT : GO_CURSOR_UNABLE_INTERACT;
}

void CGGameObject_C_TypeBase::UpdateState(int32_t, int32_t) {}
void CGGameObject_C_TypeBase::HandleAnimEvent(const char*, const C3Vector&, uint32_t) {}
void CGGameObject_C_TypeBase::HandleAnimFinished() {}
void CGGameObject_C_TypeBase::ActivateOneShotAnim(uint32_t) {}
const char* CGGameObject_C_TypeBase::DebugStatus() { return ""; }
C3Vector CGGameObject_C_TypeBase::GetPosition() { return m_owner->GetFieldPosition(); }
float CGGameObject_C_TypeBase::GetFacing() { return m_owner->GetFieldFacing(); }
void CGGameObject_C_TypeBase::AddPassenger(CMovement*) {}
C3Vector CGGameObject_C_TypeBase::GetCurrentMoveVector() { return C3Vector(0.0f, 0.0f, 0.0f); }
bool CGGameObject_C_TypeBase::IsPointInside(const C3Vector&) { return false; }
CMapBaseObj* CGGameObject_C_TypeBase::GetMapObjectTransportID() { return nullptr; }
void CGGameObject_C_TypeBase::PostInit() {}
void CGGameObject_C_TypeBase::Reenable() {}
void CGGameObject_C_TypeBase::Disable() {}
void CGGameObject_C_TypeBase::PostReenable() {}
void CGGameObject_C_TypeBase::UpdateMovement(uint32_t, float) {}
void CGGameObject_C_TypeBase::ModelJustLoaded() {}
void CGGameObject_C_TypeBase::UpdateDisplay(uint32_t) {}
void CGGameObject_C_TypeBase::StartInteraction() {}
void CGGameObject_C_TypeBase::CloseInteraction() {}
void CGGameObject_C_TypeBase::ModelChanged() {}

// ---------------------------------------------------------------------------
// CGGameObject_C_TypeAnimated

CGGameObject_C_TypeAnimated::~CGGameObject_C_TypeAnimated() {
    // The object goes with its lock; nothing to hand back to the manager.
    m_oneShotLock = false;
    StopLoopSound();
}

void CGGameObject_C_TypeAnimated::StopLoopSound() {
    if (m_loopSound != 0) {
        SndInterfaceSharedUnregister(m_loopSound);
        m_loopSound = 0;
    }
}

/// A sound entry that does not loop plays once; a looping one becomes the
/// loop sound unless that entry loops here already. No entry plays nothing.
void CGGameObject_C_TypeAnimated::PlayDisplaySound(int32_t soundId, const C3Vector& position) {
    bool looping = false;
    if (soundId <= 0 || !SoundInterfaceIsSoundLooping(soundId, &looping)) {
        return;
    }
    if (!looping) {
        SndInterfacePlaySound(soundId, position, 0, 1.0f);
        return;
    }
    if (m_loopSound != 0 && SndInterfaceSharedSoundID(m_loopSound) == soundId) {
        return;
    }
    StopLoopSound();
    m_loopSound = SndInterfaceSharedRegister(soundId, position);
}

/// The model's events: display-row sounds, one sound entry once, a loop
/// sound; the first four characters choose, the rest is the argument.
void CGGameObject_C_TypeAnimated::HandleAnimEvent(const char* name, const C3Vector& position, uint32_t data) {
    if (name == nullptr || std::strlen(name) < 4) {
        return;
    }
    long value = std::strtol(name + 4, nullptr, 10);
    int32_t arg = QSaturate<int32_t>(double(value));
    const GameObjectDisplayInfoRec* row =
        g_gameObjectDisplayInfoDB.GetRecord(int32_t(m_owner->m_block[GAMEOBJECT_DISPLAYID]));
    char digit = name[3];
    if (std::strncmp(name, "$GO", 3) == 0 && digit >= '0' && digit <= '5') {
        if (row != nullptr) {
            PlayDisplaySound(row->m_GOSoundID[digit - '0'], position);
        }
    } else if (std::strncmp(name, "$GC", 3) == 0 && digit >= '0' && digit <= '3') {
        if (row != nullptr) {
            PlayDisplaySound(row->m_GCSoundID[digit - '0'], position);
        }
    } else if (std::strncmp(name, "$DSO", 4) == 0) {
        if (arg > 0) {
            SndInterfacePlaySound(arg, position, 0, 1.0f);
        }
    } else if (std::strncmp(name, "$DSL", 4) == 0) {
        if (m_loopSound == 0 && arg > 0) {
            m_loopSound = SndInterfaceSharedRegister(arg, position);
        }
    } else if (std::strncmp(name, "$SHK", 4) == 0 || std::strncmp(name, "$SND", 4) == 0) {
        // The camera shake and the sound effect of a spell: the spell
        // visuals take the rest of the name as their argument.
        const float at[3] = {position.x, position.y, position.z};
        GameUISpellAnimEvent(QFourCCOf(name), name + 4, at, data);
    }
}

void CGGameObject_C_TypeAnimated::UpdateDisplay(uint32_t) {
    if (m_loopSound != 0) {
        SndInterfaceSharedSetPos(m_loopSound, m_owner->GetPosition());
    }
}

/// The steady state of a GAMEOBJECT_STATE value.
uint32_t CGGameObject_C_TypeAnimated::SteadyState(uint32_t goState, uint32_t fallback) const {
    switch (goState) {
        case GO_STATE_READY: return 1;
        case GO_STATE_ACTIVE: return 3;
        case GO_STATE_DESTROYED: return 6;
        default: return fallback;
    }
}

/// A state change plays its transition (or the steady state without one).
void CGGameObject_C_TypeAnimated::UpdateState(int32_t oldState, int32_t newState) {
    StopLoopSound();
    uint32_t state;
    switch (newState) {
        case 1: state = oldState == 0 ? 4u : (oldState == 2 ? 7u : 1u); break;
        case 0: state = oldState == 1 ? 2u : 3u; break;
        case 2: state = oldState == 1 ? 5u : 6u; break;
        default: return;
    }
    UpdateAnimState(state);
}

void CGGameObject_C_TypeAnimated::PostInit() {
    int32_t s = int32_t(m_owner->GetState());
    UpdateState(s, s);
}

/// Takes a state and plays it once the model is there; a state that plays
/// nothing falls back to the steady state.
void CGGameObject_C_TypeAnimated::UpdateAnimState(uint32_t state) {
    if (state >= GO_ANIM_STATES) {
        return;
    }
    m_animState = state;
    HMODEL__* model = m_owner->m_model;
    if (model == nullptr || !m_owner->IsObjectModelLoaded()) {
        return;
    }
    if (!SetSequence()) {
        m_animState = SteadyState(m_owner->GetState(), m_animState);
        SetSequence();
    }
}

/// Plays m_animState: its own animation, or its substitute with the
/// state's time scale and start.
bool CGGameObject_C_TypeAnimated::SetSequence() {
    HMODEL__* model = m_owner->m_model;
    if (model == nullptr) {
        return false;
    }
    const StateAnimInfo& info = kStateAnim[m_animState];
    if (m_substitute & (1u << m_animState)) {
        uint32_t sub = m_animState >= 5 ? 5u : 2u;
        uint32_t anim = (m_animPresent & (1u << sub)) ? kStateAnim[sub].anim : 0u;
        m_owner->ObjectModelSetSequence(model, anim, kStatePlayFlags, nullptr);
        float scale = anim != 0 && info.reversed ? -1.0f : 1.0f;
        ModelSetTimeScale(model, scale, 0);
        if (anim != 0 && info.fromEnd) {
            ModelForceSequenceTime(model, anim, 0x7FFFFFFF, 0);
        }
        m_playedAnim = anim;
        m_playedScale = scale;
        return true;
    }
    if (!(m_animPresent & (1u << m_animState))) {
        return false;
    }
    m_owner->ObjectModelSetSequence(model, info.anim, kStatePlayFlags, nullptr);
    ModelSetTimeScale(model, 1.0f, 0);
    m_playedAnim = info.anim;
    m_playedScale = 1.0f;
    return true;
}

/// The end of an animation: transitions go on to their steady state,
/// steady states loop, one-shots go back and let go of the object.
void CGGameObject_C_TypeAnimated::HandleAnimFinished() {
    switch (m_animState) {
        case 2: UpdateAnimState(3); break;
        case 4:
        case 7: UpdateAnimState(1); break;
        case 5: UpdateAnimState(6); break;
        case 1:
        case 3:
            if (!((m_substitute & (1u << m_animState)) && (m_animPresent & (1u << 2)))) {
                UpdateAnimState(m_animState);
            }
            break;
        case 6:
            if (!((m_substitute & (1u << 6)) && (m_animPresent & (1u << 5)))) {
                UpdateAnimState(6);
            }
            break;
        case 0:
        case 8:
        case 9:
        case 10:
        case 11:
            if (!m_owner->IsDisablePending()) {
                int32_t s = int32_t(m_owner->GetState());
                UpdateState(s, s);
            }
            ReleaseOneShotLock();
            break;
        case 12: ReleaseOneShotLock(); break;
        default: break;
    }
}

/// A one-shot the model has: played, with the object locked until its end.
void CGGameObject_C_TypeAnimated::ActivateOneShotAnim(uint32_t state) {
    if (state >= GO_ANIM_STATES || !(m_animPresent & (1u << state))) {
        return;
    }
    UpdateAnimState(state);
    if (!m_oneShotLock && !m_owner->IsObjectLocked()) {
        ClntObjMgrLockObject(m_owner->GetGUID());
        m_oneShotLock = true;
    }
}

/// Undoes this behaviour's own lock only; an object whose leaving waited
/// for it leaves now.
void CGGameObject_C_TypeAnimated::ReleaseOneShotLock() {
    if (!m_oneShotLock) {
        return;
    }
    m_oneShotLock = false;
    if (m_owner->IsObjectLocked()) {
        ClntObjMgrUnlockObject(m_owner->GetGUID());
    }
}

/// Which states the model can play; then the current state again. A
/// one-shot of the model before it ends with it.
void CGGameObject_C_TypeAnimated::ModelJustLoaded() {
    ReleaseOneShotLock();
    m_animPresent = 0;
    m_substitute = 0;
    HMODEL__* model = m_owner->m_model;
    for (uint32_t n = 0; n < GO_ANIM_STATES; ++n) {
        if (model != nullptr && ModelHasSequenceId(model, kStateAnim[n].anim)) {
            m_animPresent |= 1u << n;
        } else if (!kStateAnim[n].noSubstitute) {
            m_substitute = uint16_t(m_substitute | (1u << n));
        }
    }
    UpdateAnimState(m_animState);
}

void CGGameObject_C_TypeAnimated::ModelChanged() {
    ReleaseOneShotLock();
    m_animPresent = 0;
}

/// Out of range: a one-shot that has not ended lets go of the object
/// without asking the manager again (it is taking the object away).
void CGGameObject_C_TypeAnimated::Disable() {
    if (m_oneShotLock) {
        m_oneShotLock = false;
        m_owner->SetObjectLocked(false);
    }
    StopLoopSound();
}

const char* CGGameObject_C_TypeAnimated::DebugStatus() {
    return m_animState < GO_ANIM_STATES ? kStatusString[m_animState] : "";
}

// ---------------------------------------------------------------------------
// The types

CGGameObject_C_Type_Door::CGGameObject_C_Type_Door(CGGameObject_C* owner) : CGGameObject_C_TypeAnimated(owner) {
    m_lockedError = GERR_DOOR_LOCKED;
}

/// A self-closing door standing away from its rest waits to return.
bool CGGameObject_C_Type_Door::CanUseNow(int32_t* error, float* range) {
    if (m_owner->GetPropValue(GO_PROP_AUTO_CLOSE) != 0) {
        bool restsOpen = m_owner->GetPropValue(GO_PROP_START_OPEN) != 0;
        if (m_animState == (restsOpen ? 1u : 3u)) {
            if (error != nullptr) {
                *error = GERR_USE_OBJECT_MOVING;
            }
            return false;
        }
    }
    return CGGameObject_C_TypeAnimated::CanUseNow(error, range);
}

/// A door blocks the way only while closed.
void CGGameObject_C_Type_Door::UpdateAnimState(uint32_t state) {
    CGGameObject_C_TypeAnimated::UpdateAnimState(state);
    m_owner->m_solidCollidable = m_animState == 1;
}

CGGameObject_C_Type_QuestGiver::CGGameObject_C_Type_QuestGiver(CGGameObject_C* owner)
    : CGGameObject_C_TypeAnimated(owner) {
    m_useRange = 5.5555558f;
}

void CGGameObject_C_Type_QuestGiver::StartInteraction() {
    int32_t anim = m_owner->GetPropValue(GO_PROP_INTERACT_ANIM);
    if (anim == 0) {
        UpdateAnimState(2);
    } else if (anim >= 1 && anim <= 4) {
        m_owner->RequestOneShot(anim + 1);
    }
}

void CGGameObject_C_Type_QuestGiver::CloseInteraction() {
    if (m_owner->GetPropValue(GO_PROP_INTERACT_ANIM) == 0) {
        UpdateAnimState(4);
    }
}

CGGameObject_C_Type_Text::CGGameObject_C_Type_Text(CGGameObject_C* owner) : CGGameObject_C_TypeAnimated(owner) {
    m_useRange = 5.5555558f;
}

int32_t CGGameObject_C_Type_Text::CanChangeCursor() {
    if (!CanUse()) {
        return GO_CURSOR_NONE;
    }
    return CanUseNow(nullptr, nullptr) ? GO_CURSOR_INSPECT : GO_CURSOR_UNABLE_INSPECT;
}

/// Shows the object's page text; false when there is no panel to show it.
/// A sign whose text shows already shows it again, as it reads now.
void CGGameObject_C_Type_Text::PostInit() {
    CGGameObject_C_TypeAnimated::PostInit();
    if (GameUIItemTextItem() == m_owner->GetGUID()) {
        GameUISetItemText(m_owner->GetGUID(), 1);
    }
}

/// The page text is asked for; the use is done whether or not a window
/// shows it.
bool CGGameObject_C_Type_Text::Use(uint64_t) {
    GameUISetItemText(m_owner->GetGUID(), 0);
    return true;
}
void CGGameObject_C_Type_Text::StartInteraction() { UpdateAnimState(2); }
void CGGameObject_C_Type_Text::CloseInteraction() { UpdateAnimState(4); }

/// Property 11, kept within the seat storage.
uint32_t CGGameObject_C_Type_Chair::SeatCount() const {
    int32_t slots = m_owner->GetPropValue(GO_PROP_CHAIR_SLOTS);
    return slots < 1 ? 1u : (slots > int32_t(MAX_CHAIR_SLOTS) ? MAX_CHAIR_SLOTS : uint32_t(slots));
}

/// Seats one yard apart along the local y axis, centred on the origin.
void CGGameObject_C_Type_Chair::PostInit() {
    m_seats = SeatCount();
    const C44Matrix& m = m_owner->GetMatrix();
    for (uint32_t i = 0; i < m_seats; ++i) {
        C3Vector local(0.0f, float(i) - 0.5f * float(m_seats - 1), 0.0f);
        m_seatPoints[i] = local * m;
    }
}

bool CGGameObject_C_Type_Chair::CanUseNow(int32_t* error, float* range) {
    CGUnit_C* player = GameObjectActivePlayer();
    if (player == nullptr || IsDead(player)) {
        if (error != nullptr) {
            *error = GERR_PLAYER_DEAD;
        }
        return false;
    }
    if (range != nullptr) {
        *range = 3.0f;
    }
    C3Vector p = player->GetPosition();
    for (uint32_t i = 0; i < m_seats; ++i) {
        if ((m_seatPoints[i] - p).SquaredMag() < 9.0f) {
            return true;
        }
    }
    if (error != nullptr) {
        *error = GERR_USE_TOO_FAR;
    }
    return false;
}

bool CGGameObject_C_Type_Generic::CanHighlight() { return m_owner->GetPropValue(GO_PROP_HIGHLIGHT) != 0; }

CGGameObject_C_Type_FishingNode::CGGameObject_C_Type_FishingNode(CGGameObject_C* owner)
    : CGGameObject_C_TypeAnimated(owner) {
    m_useRange = 100.0f;
}

/// Only the player who channels on the bobber.
bool CGGameObject_C_Type_FishingNode::CanUse() {
    CGUnit_C* player = GameObjectActivePlayer();
    if (player == nullptr || player->GetUnitGUID(UNIT_FIELD_CHANNEL_OBJECT) != m_owner->GetGUID()) {
        return false;
    }
    return CGGameObject_C_TypeAnimated::CanUse();
}

int32_t CGGameObject_C_Type_Mailbox::CanChangeCursor() {
    if (!CanUse()) {
        return GO_CURSOR_NONE;
    }
    return CanUseNow(nullptr, nullptr) ? GO_CURSOR_MAIL : GO_CURSOR_UNABLE_MAIL;
}

/// Opens the mail panel for this mailbox; false when there is none.
/// The mail window is asked for this mailbox; the use is done whether or
/// not a window shows it.
bool CGGameObject_C_Type_Mailbox::Use(uint64_t) {
    GameUISetMailObject(m_owner->GetGUID());
    return true;
}
void CGGameObject_C_Type_Mailbox::StartInteraction() { m_owner->RequestOneShot(2); }
