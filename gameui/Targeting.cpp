// The target: set and cleared with the server told and the scripts' event
// fired, the nearest attackable units cycled, units found by name, and the
// script functions that target, assist and follow.

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <vector>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gameui/panels/character/Character.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;
using namespace gameerror;

namespace {

// Keeps the player's current target and runs the commands that choose one. Script functions
// resolve a token or a name to a GUID and hand it to Target, which clears the old target through
// ClearTarget, sends the new selection to the server, stores it and signals the scripts.
// Nearest-enemy cycling walks a distance-sorted list kept in s_nearest between key presses; a
// target chosen in another way drops that list, so the next step starts again at the nearest. The
// target, the last enemy and the other tracked GUIDs live in the shared State(), which
// TargetingReset zeroes.
constexpr uint32_t CMSG_SET_SELECTION = 0x13B;
// Used for two limits: how long a pause between steps keeps the cycle going, and how old the list
// may be when the cycle wraps past its end.
constexpr uint32_t kCycleKeepMs = 3000;
constexpr uint32_t kUnitFlagNotCycled = 0x4000;
constexpr uint32_t kCreatureTypeNotCycled = 0x1;

// The squared distance is enough for sorting and for the radius test, and it saves a square root
// per unit. It is taken once, when the list is built, so the order does not follow units that move
// later.
struct NearestEnemyData {
    uint64_t guid;
    float distanceSq;
};

// A buildTime or stepTime of 0 means "not set" and forces a rebuild. Real stamps are therefore
// stored as Now() | 1, which can never be 0 and is at most 1 ms off.
struct NEARESTLIST {
    std::vector<NearestEnemyData> list;
    uint32_t cursor = 0;
    uint32_t buildTime = 0;
    uint32_t stepTime = 0;
};
NEARESTLIST s_nearest;

// Whether `since` lies at least `ms` before now, on the wrapping clock.
bool Elapsed(uint32_t since, uint32_t ms) { return int32_t(Now() - since) >= int32_t(ms); }

// The player must be alive and not mounted, and the unit must have at least 1 health. Both fields
// are read as signed, so a negative mount id counts as unmounted and negative health as dead. Null
// for either one gives false, so callers may pass the results of lookups directly.
bool AttackableByPlayer(const CGPlayer_C* player, const CGUnit_C* unit) {
    return player != nullptr && unit != nullptr && !player->IsDeadOrGhost() &&
           int32_t(player->GetUnitField(UNIT_FIELD_MOUNTDISPLAYID)) <= 0 &&
           int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) >= 1 && player->CanAttack(unit);
}

// At most one tutorial for a new target: a player the first time, else
// one the player can work with (from level 5), talk to or fight.
void TargetTutorial(const CGPlayer_C* player, const CGUnit_C* unit) {
    if (player == nullptr) {
        return;
    }
    // The order decides which tutorial wins. A player target whose tutorial was already shown
    // falls through to the later tests, and so does a cooperative unit while the player is below
    // level 5.
    if (unit->IsA(TYPE_PLAYER) && !CGTutorial::IsShown(TUTORIAL_TARGET_PLAYER)) {
        CGTutorial::TriggerTutorial(TUTORIAL_TARGET_PLAYER);
    } else if (player->CanCooperate(unit) && player->GetUnitField(UNIT_FIELD_LEVEL) >= 5) {
        CGTutorial::TriggerTutorial(TUTORIAL_TARGET_COOPERATE);
    } else if (player->CanInteract(unit)) {
        CGTutorial::TriggerTutorial(TUTORIAL_TARGET_INTERACT);
    } else if (player->CanAttack(unit)) {
        CGTutorial::TriggerTutorial(TUTORIAL_TARGET_ATTACK);
    }
}

// Tested when the list is built and again at each step, since a unit may die or lose its
// attackable state in between.
bool Cyclable(const CGPlayer_C* player, const CGUnit_C* unit) {
    return AttackableByPlayer(player, unit) && (unit->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagNotCycled) == 0;
}

// Collects one visible object into s_nearest. Every path returns 1, because a unit that does not
// qualify must not end the enumeration.
int TargetUpdateProc(uint64_t guid, void* param) {
    auto* player = static_cast<CGPlayer_C*>(param);
    CGUnit_C* unit = UnitOf(guid);
    if (unit == nullptr || !Cyclable(player, unit)) {
        return 1;
    }
    // Without the console variable the radius is 20. The comparison uses squares: at radius 20 a
    // unit with distanceSq 390 is kept and one with 410 is dropped.
    float radius = State().s_targetNearestDistance != nullptr ? State().s_targetNearestDistance->GetFloat() : 20.0f;
    float distanceSq = DistanceSq(player, unit);
    if (distanceSq > radius * radius) {
        return 1;
    }
    // The creature type is looked up only for plain units, so players pass without this test. A
    // type without a record passes as well.
    if (unit->GetTypeID() == ID_UNIT) {
        const CreatureTypeRec* type = g_creatureTypeDB.GetRecord(unit->GetCreatureType());
        if (type != nullptr && (uint32_t(type->m_Flags) & kCreatureTypeNotCycled) != 0) {
            return 1;
        }
    }
    s_nearest.list.push_back({guid, distanceSq});
    return 1;
}

// Rebuilds the list from the visible objects, nearest first; false when
// it is empty.
bool RebuildNearest(CGPlayer_C* player) {
    s_nearest.list.clear();
    s_nearest.cursor = 0;
    s_nearest.buildTime = 0;
    s_nearest.stepTime = 0;
    ClntObjMgrEnumVisibleObjects(TargetUpdateProc, player);
    if (s_nearest.list.empty()) {
        return false;
    }
    // The stable sort keeps units at equal distance in the order they were enumerated.
    std::stable_sort(s_nearest.list.begin(), s_nearest.list.end(),
                     [](const NearestEnemyData& a, const NearestEnemyData& b) { return a.distanceSq < b.distanceSq; });
    s_nearest.buildTime = Now() | 1u;
    return true;
}

// The search's input and its best result so far, passed through the enumeration as its void
// pointer. The field order matters, because ClosestObjectMatch fills it by position.
struct MATCH {
    uint32_t typeMask;
    const char* name;
    CGObject_C* player;
    uint64_t best;
    uint32_t bestLength;
    float bestDistanceSq;
    bool exact;
};

// Ranks names by how many leading letters they share with the search text, ignoring case, and
// breaks ties by distance. Searching "wolf", a "Wolfhound" scores 4 and a "Worg" scores 2, so the
// wolfhound wins however far away it is.
int ClosestObjectMatchProc(uint64_t guid, void* param) {
    auto* match = static_cast<MATCH*>(param);
    CGObject_C* object = ObjectOf(guid);
    if (object == nullptr || (object->GetType() & match->typeMask) == 0) {
        return 1;
    }
    const char* name = GetObjectName(guid);
    if (name == nullptr || name[0] == 0) {
        return 1;
    }
    // A full match ends the enumeration with 0, since no later object could beat it. Among several
    // objects of the same full name the first one enumerated is therefore taken, not the nearest.
    if (QStrCmpI(name, match->name) == 0) {
        match->best = guid;
        match->exact = true;
        return 0;
    }
    uint32_t length = 0;
    while (name[length] != 0 && match->name[length] != 0 &&
           std::toupper(static_cast<unsigned char>(name[length])) ==
               std::toupper(static_cast<unsigned char>(match->name[length]))) {
        ++length;
    }
    // bestLength starts at 1, so a name must share at least its first letter to be considered.
    if (length < match->bestLength) {
        return 1;
    }
    // Without a player every distance is 0, and the first object with the longest match stays.
    float distanceSq = match->player != nullptr ? DistanceSq(match->player, object) : 0.0f;
    if (length > match->bestLength || distanceSq < match->bestDistanceSq) {
        match->best = guid;
        match->bestLength = length;
        match->bestDistanceSq = distanceSq;
    }
    return 1;
}

// Takes over what the candidate has selected. A player's selection lies in two 32-bit player
// fields, low word first, while other units carry theirs as a GUID in a unit field. A candidate
// with no target leaves the player's own target alone.
void Assist(CGUnit_C* candidate) {
    uint64_t target =
        candidate->IsA(TYPE_PLAYER)
            ? uint64_t(static_cast<CGPlayer_C*>(candidate)->GetPlayerField(PLAYER_SELECTION)) |
                  (uint64_t(static_cast<CGPlayer_C*>(candidate)->GetPlayerField(PLAYER_SELECTION + 1)) << 32)
            : candidate->GetUnitGUID(UNIT_FIELD_TARGET);
    if (target == 0) {
        return;
    }
    CGGameUI::Target(target, 0);
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr && State().s_assistAttackCVar != nullptr && State().s_assistAttackCVar->GetInt() != 0) {
        player->CombatModeEnter(target);
    }
}

void Follow(CGUnit_C* candidate) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        CGGameUI::DisplayError(ERR_GENERIC_NO_TARGET);
        return;
    }
    // Only players with a reaction of 4 or more can be followed, the same limit UnitIsFriend uses.
    if (candidate->IsA(TYPE_PLAYER) && candidate->UnitReaction(player) > 3) {
        player->SetTrackingTarget(candidate->GetGUID(), 2);
    } else {
        CGGameUI::DisplayError(ERR_INVALID_FOLLOW_TARGET);
    }
}

// The candidate of the by-name commands: the closest matching player, or
// the target without a name.
CGUnit_C* NamedCandidate(const char* name) {
    if (name != nullptr && name[0] != 0) {
        return UnitOf(CGGameUI::ClosestObjectMatch(name, TYPE_PLAYER));
    }
    return UnitOf(State().m_lockedTarget);
}

// Uses the same empty-name test as NamedCandidate, so the error fits the lookup that failed: a
// name nobody has, or no current target.
void NotFound(const char* name) {
    CGGameUI::DisplayError(name != nullptr && name[0] != 0 ? ERR_UNIT_NOT_FOUND : ERR_GENERIC_NO_TARGET);
}

// --- script functions ---------------------------------------------------------

const char* StringArg(lua_State* L, const char* usage) {
    // lua_isstring also accepts numbers, which lua_tostring then converts. luaL_error does not
    // return, so callers get a non-null string.
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "%s", usage);
    }
    return lua_tostring(L, 1);
}

int Script_TargetUnit(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(StringArg(L, "Usage: TargetUnit(\"unit\")"));
    // A party member is accepted without an object, so one out of range can still be targeted.
    if (guid != 0 && (ObjectOf(guid) != nullptr || CGGameUI::IsPartyMember(guid))) {
        CGGameUI::Target(guid, 0);
    }
    return 0;
}

int Script_TargetUnitsPet(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(StringArg(L, "Usage: TargetUnitsPet(\"unit\")"));
    if (unit != nullptr) {
        uint64_t charm = unit->GetUnitGUID(UNIT_FIELD_CHARM);
        // A charmed unit takes precedence over a summoned one when the unit has both.
        uint64_t pet = charm != 0 ? charm : unit->GetUnitGUID(UNIT_FIELD_SUMMON);
        if (pet != 0) {
            CGGameUI::Target(pet, 0);
        }
    }
    return 0;
}

// Tests the exact Lua type, so the string "0" is parsed as text and gives false. Types other than
// number and string, nil included, count as false.
bool ScriptBool(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        return lua_tonumber(L, index) != 0;
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* text = lua_tostring(L, index);
        return QStrCmpI(text, "true") == 0 || QStrToInt(text) != 0;
    }
    return false;
}

int Script_TargetNearestEnemy(lua_State* L) {
    CGGameUI::TargetNearestEnemy(ScriptBool(L, 1) ? 1 : 0);
    return 0;
}

int Script_TargetLastEnemy(lua_State*) {
    if (State().m_lastEnemyTarget != 0) {
        CGGameUI::Target(State().m_lastEnemyTarget, 0);
    }
    return 0;
}

int Script_AttackTarget(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->OnAttackIconPressed();
    }
    return 0;
}

int Script_AssistUnit(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(StringArg(L, "Usage: AssistUnit(\"unit\")"));
    if (unit == nullptr) {
        CGGameUI::DisplayError(ERR_GENERIC_NO_TARGET);
        return 0;
    }
    Assist(unit);
    return 0;
}

int Script_AssistByName(lua_State* L) {
    CGGameUI::AssistByName(StringArg(L, "Usage: AssistByName(\"name\")"));
    return 0;
}

int Script_TargetByName(lua_State* L) {
    const char* name = StringArg(L, "Usage: TargetByName(\"name\")");
    uint64_t guid = name[0] != 0 ? CGGameUI::ClosestObjectMatch(name, TYPE_UNIT) : 0;
    if (guid == 0) {
        NotFound(name);
        return 0;
    }
    CGGameUI::Target(guid, 0);
    return 0;
}

int Script_FollowUnit(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(StringArg(L, "Usage: FollowUnit(\"unit\")"));
    if (unit == nullptr) {
        CGGameUI::DisplayError(ERR_GENERIC_NO_TARGET);
        return 0;
    }
    Follow(unit);
    return 0;
}

int Script_FollowByName(lua_State* L) {
    CGGameUI::FollowByName(StringArg(L, "Usage: FollowByName(\"name\")"));
    return 0;
}

int Script_ClearTarget(lua_State* L) {
    // Read before the call, because Target(0, 0) zeroes the stored target. The script gets 1 if
    // there was something to clear and nil otherwise.
    bool had = State().m_lockedTarget != 0;
    CGGameUI::Target(0, 0);
    if (had) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

}  // namespace

namespace gameui {

// Drops the state silently: unlike ClearTarget it sends nothing to the server, signals no event
// and touches no object.
void TargetingReset() {
    s_nearest = NEARESTLIST();
    State().m_lockedTarget = 0;
    State().m_lastEnemyTarget = 0;
    State().m_interactTarget = 0;
    State().m_currentObjectTrack = 0;
}

// The targeting rows of the game interface's own table.
extern const GAMEUISCRIPTFUNCTION kTargetingFunctions[] = {
    {"TargetUnit", Script_TargetUnit},
    {"TargetUnitsPet", Script_TargetUnitsPet},
    {"TargetNearestEnemy", Script_TargetNearestEnemy},
    {"TargetLastEnemy", Script_TargetLastEnemy},
    {"AttackTarget", Script_AttackTarget},
    {"AssistUnit", Script_AssistUnit},
    {"AssistByName", Script_AssistByName},
    {"TargetByName", Script_TargetByName},
    {"FollowUnit", Script_FollowUnit},
    {"FollowByName", Script_FollowByName},
    {"ClearTarget", Script_ClearTarget},
};
extern const uint32_t kTargetingFunctionCount = sizeof kTargetingFunctions / sizeof kTargetingFunctions[0];

}  // namespace gameui

/// Makes the GUID the target (0 clears it), telling the server and the
/// scripts; cycling is 1 only from the nearest-enemy cycling. A spell
/// waiting for its target takes the object instead.
void CGGameUI::Target(uint64_t guid, int cycling) {
    // A GUID of 0 skips this branch, so the target can be cleared while a spell waits. With an
    // object absent the call does nothing, and the current target stays in either case.
    if (guid != 0 && Spell_C_IsTargeting()) {
        if (CGObject_C* object = ObjectOf(guid)) {
            Spell_C_HandleSpriteClick(object);
        }
        return;
    }
    // An object that may not be selected is refused; an absent one passes,
    // so a party member out of range can still be named.
    if (CGObject_C* present = ObjectOf(guid); present != nullptr && !CanBeTargetted(present)) {
        return;
    }
    GAMEUISTATE& s = State();
    // Comes before the same-target return below, so picking the current target again by hand also
    // restarts the cycle at the nearest enemy.
    if (cycling == 0) {
        s_nearest.buildTime = 0;
    }
    if (guid == s.m_lockedTarget) {
        return;
    }
    CGPlayer_C* player = ActivePlayer();
    CGUnit_C* old = UnitOf(s.m_lockedTarget);
    // Must be worked out before ClearTarget, which leaves combat mode and forgets the old target.
    // It is what lets an attack carry over to the new target.
    bool attacking =
        player != nullptr && CGPlayer_C::IsInCombatMode() && old != nullptr && AttackableByPlayer(player, old);
    // Passes notify 0 because the selection message sent next already tells the server, for a new
    // target and for 0 alike. Switching targets signals the change event twice, first for the
    // clear and then for the new target.
    ClearTarget(s.m_lockedTarget, 0);
    SendGuidMessage(CMSG_SET_SELECTION, guid);
    if (guid == 0) {
        return;
    }
    s.m_lockedTarget = guid;
    if (CGObject_C* object = ObjectOf(guid)) {
        object->ShowHighlightType(HIGHLIGHT_TARGET);
        if (object->IsA(TYPE_UNIT)) {
            auto* unit = static_cast<CGUnit_C*>(object);
            unit->UpdatePlayerName();
            CGUnitRegisterScript(guid);
            if (AttackableByPlayer(player, unit)) {
                s.m_lastEnemyTarget = guid;
            }
            TargetTutorial(player, unit);
        }
    } else {
        // Reached when the client holds no object for the GUID, as for a party member out of
        // range, where there is nothing to highlight.
        PlayInterfaceSound("igCharacterSelect");
    }
    if (s.initialized) {
        FrameScript_SignalEvent(EVENT_PLAYER_TARGET_CHANGED);
    }
    // Resumes the attack on the new target, except when players have selected themselves.
    if (attacking && player != nullptr && s.m_lockedTarget != player->GetGUID()) {
        player->CombatModeEnter(s.m_lockedTarget);
    }
}

/// Clears the target when the GUID is 0 or the target; notify tells the
/// server.
void CGGameUI::ClearTarget(uint64_t guid, int notify) {
    GAMEUISTATE& s = State();
    // A GUID other than the target is ignored, so a caller can pass any object without first
    // checking whether it is the target.
    if (s.m_lockedTarget == 0 || (guid != 0 && guid != s.m_lockedTarget)) {
        return;
    }
    // The target is taken before the loot closes: the close deselects a
    // looted corpse itself, and that nested clear must find nothing to clear,
    // so the event fires and the unit's watch is given up once.
    const uint64_t target = s.m_lockedTarget;
    s.m_lockedTarget = 0;
    if (CGLootInfo::Object() == target) {
        CGLootInfo::CloseLoot(1, 0);
    }
    if (CGObject_C* object = ObjectOf(target)) {
        object->HideHighlightType(HIGHLIGHT_TARGET);
        if (object->IsA(TYPE_UNIT)) {
            static_cast<CGUnit_C*>(object)->UpdatePlayerName();
        }
    }
    // The watch is dropped even when the unit is gone: its count follows
    // the target, not the object.
    CGUnitUnregisterScript(target);
    if (CGPlayer_C* player = ActivePlayer()) {
        player->CombatModeLeave();
    }
    if (notify != 0) {
        SendGuidMessage(CMSG_SET_SELECTION, 0);
    }
    if (s.initialized) {
        FrameScript_SignalEvent(EVENT_PLAYER_TARGET_CHANGED);
    }
}

/// One step of the nearest-enemy cycle; reverse steps backwards.
void CGGameUI::TargetNearestEnemy(int reverse) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    // The second pass is for one case: the cycle wrapped and the list was too old, so it is
    // rebuilt and the nearest unit chosen. Pass 1 always rebuilds and never asks for another
    // restart.
    for (int pass = 0; pass < 2; ++pass) {
        bool kept = s_nearest.buildTime != 0 && s_nearest.stepTime != 0 && !Elapsed(s_nearest.stepTime, kCycleKeepMs) &&
                    !s_nearest.list.empty();
        if (!kept || pass == 1) {
            if (!RebuildNearest(player)) {
                return;
            }
        } else {
            uint32_t count = uint32_t(s_nearest.list.size());
            // With three units, a backward step from 0 goes to 2 and a forward step from 2 goes
            // back to 0. Only the forward wrap checks the list's age: at 1000 ms it goes round
            // again, at 4000 ms it is rebuilt.
            if (reverse != 0) {
                s_nearest.cursor = s_nearest.cursor == 0 ? count - 1 : s_nearest.cursor - 1;
            } else if (++s_nearest.cursor >= count) {
                s_nearest.cursor = 0;
                if (Elapsed(s_nearest.buildTime, kCycleKeepMs)) {
                    s_nearest.buildTime = 0;
                    reverse = 0;
                    continue;
                }
            }
        }
        s_nearest.stepTime = Now() | 1u;
        uint32_t count = uint32_t(s_nearest.list.size());
        uint32_t start = s_nearest.cursor < count ? s_nearest.cursor : 0;
        uint32_t at = start;
        bool restart = false;
        for (;;) {
            CGUnit_C* unit = UnitOf(s_nearest.list[at].guid);
            // Units that have vanished, died or stopped being attackable since the build are
            // passed over but stay in the list.
            if (unit != nullptr && Cyclable(player, unit)) {
                s_nearest.cursor = at;
                // The 1 marks the call as cycling; with 0, Target would zero buildTime and each
                // step would begin again at the nearest unit.
                Target(s_nearest.list[at].guid, 1);
                return;
            }
            if (++at >= count) {
                at = 0;
                if (pass == 0 && Elapsed(s_nearest.buildTime, kCycleKeepMs)) {
                    restart = true;
                    break;
                }
            }
            // A full round found nothing usable. Emptying the list makes the next step rebuild it.
            if (at == start) {
                s_nearest.list.clear();
                s_nearest.cursor = 0;
                return;
            }
        }
        if (!restart) {
            return;
        }
        reverse = 0;
    }
}

/// The visible object of a type in the mask whose name best matches.
uint64_t CGGameUI::ClosestObjectMatch(const char* name, uint32_t typeMask) {
    if (name == nullptr || ClntObjMgrGetCurrent() == nullptr) {
        return 0;
    }
    // Starts with no match, a minimum of one shared letter and the largest distance, so the first
    // candidate that shares a letter is accepted.
    MATCH match{typeMask, name, ActivePlayer(), 0, 1, FLT_MAX, false};
    ClntObjMgrEnumVisibleObjects(ClosestObjectMatchProc, &match);
    return match.best;
}

void CGGameUI::AssistByName(const char* name) {
    CGUnit_C* candidate = NamedCandidate(name);
    if (candidate == nullptr) {
        NotFound(name);
        return;
    }
    Assist(candidate);
}

void CGGameUI::FollowByName(const char* name) {
    CGUnit_C* candidate = NamedCandidate(name);
    if (candidate == nullptr) {
        NotFound(name);
        return;
    }
    Follow(candidate);
}

uint64_t CGGameUI::GetLockedTarget() { return State().m_lockedTarget; }

// Clearing the target leaves this GUID in place, which is what lets TargetLastEnemy return to it.
uint64_t CGGameUI::GetLastEnemyTarget() { return State().m_lastEnemyTarget; }

uint64_t CGGameUI::GetInteractTarget() { return State().m_interactTarget; }

uint64_t CGGameUI::GetCurrentObjectTrack() { return State().m_currentObjectTrack; }

void CGGameUI::SetCurrentObjectTrack(uint64_t guid) { State().m_currentObjectTrack = guid; }
