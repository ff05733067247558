// Unit reaction and relations: who is friend or foe, who may attack, help,
// cooperate with or talk to whom. The answers come from the faction
// templates, the active player's reputation, duels, the party and the unit
// flags. A template id without a row is neutral, never a fault.

#include "objects/unit/Unit_C.h"

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "objects/appearance/Corpse_C.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"

namespace {

// UNIT_FIELD_FLAGS bits read by the rules.
enum : uint32_t {
    UNITFLAG_NOT_ATTACKABLE_A = 0x2,
    UNITFLAG_PLAYER_CONTROLLED = 0x8,
    UNITFLAG_NOT_ATTACKABLE_B = 0x80,
    UNITFLAG_NOT_VS_PLAYERS = 0x100,
    UNITFLAG_NOT_VS_CREATURES = 0x200,
    UNITFLAG_PVP = 0x1000,
    UNITFLAG_NOT_ATTACKABLE_C = 0x100000,
    UNITFLAG_NOT_SELECTABLE = 0x2000000,
};
constexpr uint32_t kNotAttackable =
    UNITFLAG_NOT_ATTACKABLE_A | UNITFLAG_NOT_ATTACKABLE_B | UNITFLAG_NOT_ATTACKABLE_C | UNITFLAG_NOT_SELECTABLE;
// UNIT_NPC_FLAGS of a unit that offers something: bits 0 to 11 and 13.
constexpr uint32_t kNpcOffers = 0x2FFF;

UNITREACTIONIMPORTS s_imports = {};

int32_t StandingReaction(int32_t factionId) {
    return s_imports.getFactionStandingReaction != nullptr ? s_imports.getFactionStandingReaction(factionId)
                                                           : FactionStandingReaction(0);
}

bool IsAtWar(int32_t factionId) { return s_imports.isAtWar != nullptr && s_imports.isAtWar(factionId); }

/// Whether a template's faction keeps a reputation (a slot below 64).
bool HasReputation(const FactionTemplateRec* rec) {
    const FactionRec* faction = g_factionDB.GetRecord(rec->m_Faction);
    return faction != nullptr && faction->m_reputationIndex >= 0 &&
           faction->m_reputationIndex < int32_t(MAX_REPUTATION_FACTIONS);
}

// A player object, else null.
const CGObject_C* AsPlayer(const CGObject_C* object) {
    return object != nullptr && object->IsA(TYPE_PLAYER) ? object : nullptr;
}

// A word of a player's own block (the duel words are seen by every client).
uint32_t PlayerWord(const CGObject_C* player, uint32_t index) {
    return player->GetFields()[BlockStartWord(ID_PLAYER) + index];
}

uint64_t DuelArbiter(const CGObject_C* player) {
    return uint64_t(PlayerWord(player, PLAYER_DUEL_ARBITER)) |
           (uint64_t(PlayerWord(player, PLAYER_DUEL_ARBITER + 1)) << 32);
}

uint32_t DuelTeam(const CGObject_C* player) { return PlayerWord(player, PLAYER_DUEL_TEAM); }

/// Both players duel, under one arbiter.
bool InOneDuel(const CGObject_C* a, const CGObject_C* b) {
    return DuelTeam(a) != 0 && DuelTeam(b) != 0 && DuelArbiter(a) == DuelArbiter(b);
}

/// One owner is the active player and the other is in the player's party.
bool ActivePlayerAndPartyMember(const CGObject_C* a, const CGObject_C* b) {
    const uint64_t active = ClntObjMgrGetActivePlayer();
    return active != 0 && ((a->GetGUID() == active && GameUIIsPartyMember(b->GetGUID())) ||
                           (b->GetGUID() == active && GameUIIsPartyMember(a->GetGUID())));
}

/// The unit, or its controller's object when it has a controller, is the
/// active player.
bool ControlledByActivePlayer(const CGUnit_C* unit) {
    const CGObject_C* owner = unit->GetOwnerObject();
    const uint64_t active = ClntObjMgrGetActivePlayer();
    return owner != nullptr && active != 0 && owner->GetGUID() == active;
}

/// A template toward a unit, with the reputation of the template's faction
/// when the unit is the active player's.
int32_t TemplateTowardUnit(const FactionTemplateRec* source, const CGUnit_C* unit) {
    const FactionTemplateRec* destination = unit->GetEffectiveFactionTemplate();
    if (source == nullptr || destination == nullptr) {
        return REACTION_NEUTRAL;
    }
    if (HasReputation(source) && ControlledByActivePlayer(unit)) {
        return StandingReaction(source->m_Faction);
    }
    return FactionTemplateReaction(*source, *destination);
}

}  // namespace

/// Copies the table; null clears it.
void UnitReactionSetImports(const UNITREACTIONIMPORTS* imports) {
    s_imports = imports != nullptr ? *imports : UNITREACTIONIMPORTS{};
}

const UNITREACTIONIMPORTS& UnitReactionImports() { return s_imports; }

/// The controller's object when the unit has a controller (null when it is
/// not live), else the unit itself.
const CGObject_C* CGUnit_C::GetOwnerObject() const {
    const uint64_t controller = GetOwnerGUID();
    return controller != 0 ? OBJECT_PTR(controller) : this;
}

/// The controller's template when the controller is a live unit, else the
/// unit's own; null without a row.
const FactionTemplateRec* CGUnit_C::GetEffectiveFactionTemplate() const {
    return g_factionTemplateDB.GetRecord(int32_t(GetFactionTemplate()));
}

/// The template rule of source toward destination; neutral when either row
/// is missing.
int32_t CGUnit_C::UnitReaction(const FactionTemplateRec* source, const FactionTemplateRec* destination) {
    if (source == nullptr || destination == nullptr) {
        return REACTION_NEUTRAL;
    }
    return FactionTemplateReaction(*source, *destination);
}

/// A template id toward a unit; neutral when either row is missing.
int32_t CGUnit_C::UnitReaction(int32_t factionTemplate, const CGUnit_C* unit, int32_t) {
    return TemplateTowardUnit(g_factionTemplateDB.GetRecord(factionTemplate), unit);
}

/// This unit's reaction toward other: duels and the party between players,
/// the active player's reputation, then the template rule.
int32_t CGUnit_C::UnitReaction(const CGUnit_C* other) const {
    if (other == this) {
        return REACTION_FRIENDLY;
    }
    if (IsPlayerControlled() && other->IsPlayerControlled()) {
        const CGObject_C* mine = AsPlayer(GetOwnerObject());
        const CGObject_C* theirs = AsPlayer(other->GetOwnerObject());
        if (mine == nullptr || theirs == nullptr) {
            return REACTION_FRIENDLY;
        }
        if (InOneDuel(mine, theirs)) {
            return DuelTeam(mine) == DuelTeam(theirs) ? REACTION_FRIENDLY : REACTION_HOSTILE;
        }
        if (ActivePlayerAndPartyMember(mine, theirs)) {
            return REACTION_FRIENDLY;
        }
    }
    const FactionTemplateRec* theirTemplate = other->GetEffectiveFactionTemplate();
    if (IsPlayerControlled() && theirTemplate != nullptr && HasReputation(theirTemplate) &&
        ControlledByActivePlayer(this)) {
        return IsAtWar(theirTemplate->m_Faction) ? REACTION_HOSTILE : REACTION_FRIENDLY;
    }
    const FactionTemplateRec* myTemplate = GetEffectiveFactionTemplate();
    if (myTemplate == nullptr || theirTemplate == nullptr) {
        return REACTION_NEUTRAL;
    }
    if (HasReputation(myTemplate) && ControlledByActivePlayer(other)) {
        return StandingReaction(myTemplate->m_Faction);
    }
    return FactionTemplateReaction(*myTemplate, *theirTemplate);
}

/// Whether this unit may attack other: the flags that forbid it first, then
/// hostility, with the stricter rules between player-controlled units.
bool CGUnit_C::CanAttack(const CGUnit_C* other) const {
    const uint32_t s = GetUnitFlags();
    const uint32_t t = other->GetUnitFlags();
    const bool mine = (s & UNITFLAG_PLAYER_CONTROLLED) != 0;
    const bool theirs = (t & UNITFLAG_PLAYER_CONTROLLED) != 0;
    if (t & kNotAttackable) {
        return false;
    }
    if ((mine && (t & UNITFLAG_NOT_VS_PLAYERS)) || (!mine && (t & UNITFLAG_NOT_VS_CREATURES)) ||
        ((s & UNITFLAG_NOT_VS_PLAYERS) && theirs) || ((s & UNITFLAG_NOT_VS_CREATURES) && !theirs)) {
        return false;
    }
    if (!mine && !theirs) {
        return UnitReaction(other) <= REACTION_HOSTILE || other->UnitReaction(this) <= REACTION_HOSTILE;
    }
    if (mine != theirs) {
        if (UnitReaction(other) <= REACTION_NEUTRAL) {
            return true;
        }
        return !mine && other->UnitReaction(this) <= REACTION_NEUTRAL;
    }
    if (UnitReaction(other) >= REACTION_FRIENDLY) {
        return false;
    }
    const CGObject_C* me = AsPlayer(GetOwnerObject());
    const CGObject_C* them = AsPlayer(other->GetOwnerObject());
    if (me == nullptr || them == nullptr) {
        return false;
    }
    return InOneDuel(me, them) || (static_cast<const CGUnit_C*>(them)->GetUnitFlags() & UNITFLAG_PVP) != 0;
}

/// Whether this unit may help other.
bool CGUnit_C::CanAssist(const CGUnit_C* other) const {
    if (UnitReaction(other) <= REACTION_HOSTILE) {
        return false;
    }
    if (other->IsPlayerControlled()) {
        const CGObject_C* me = AsPlayer(GetOwnerObject());
        const CGObject_C* them = AsPlayer(other->GetOwnerObject());
        if (me != nullptr && them != nullptr && (DuelTeam(me) != 0 || DuelTeam(them) != 0)) {
            return DuelArbiter(me) == DuelArbiter(them) && DuelTeam(me) == DuelTeam(them);
        }
        return true;
    }
    if (IsPlayerControlled()) {
        // Barred by 0x100, else the PvP flag of the controller (or the unit).
        return GetPVPEnabled();
    }
    return true;
}

/// Whether this unit may help the owner of a corpse: the corpse's template
/// is not hostile to this unit's.
bool CGUnit_C::CanAssist(const CGCorpse_C* corpse) const {
    const FactionTemplateRec* mine = GetEffectiveFactionTemplate();
    const FactionTemplateRec* theirs = g_factionTemplateDB.GetRecord(corpse->GetFactionTemplate());
    return UnitReaction(mine, theirs) > REACTION_HOSTILE;
}

/// Whether the two units share a faction group; never with itself.
bool CGUnit_C::CanCooperate(const CGUnit_C* other) const {
    if (other == this) {
        return false;
    }
    const FactionTemplateRec* mine = GetEffectiveFactionTemplate();
    const FactionTemplateRec* theirs = other->GetEffectiveFactionTemplate();
    return mine != nullptr && theirs != nullptr && mine->m_FactionGroup == theirs->m_FactionGroup;
}

/// Whether this unit may talk to or trade with other: a ghost only with
/// creatures that serve ghosts; other must offer something, and neither may
/// be hostile to the other.
bool CGUnit_C::CanInteract(const CGUnit_C* other) const {
    if (IsGhost() &&
        (other->m_creatureStats == nullptr || !(other->m_creatureStats->m_flags & CREATURE_FLAG_GHOST_INTERACT))) {
        return false;
    }
    if ((other->GetUnitFlags() & UNITFLAG_NOT_SELECTABLE) || !(other->GetUnitField(UNIT_NPC_FLAGS) & kNpcOffers)) {
        return false;
    }
    return other->UnitReaction(this) > 2 && UnitReaction(other) > 2;
}

/// Whether other counts as in this unit's group: itself, or player-controlled
/// units whose owners are out of sight, not players, or the active player and
/// a party member.
bool CGUnit_C::IsUnitInGroup(const CGUnit_C* other) const {
    if (other == this) {
        return true;
    }
    if (!IsPlayerControlled() || !other->IsPlayerControlled()) {
        return false;
    }
    const CGObject_C* mine = GetOwnerObject();
    const CGObject_C* theirs = other->GetOwnerObject();
    if (AsPlayer(mine) == nullptr || AsPlayer(theirs) == nullptr) {
        return true;
    }
    return ActivePlayerAndPartyMember(mine, theirs);
}

/// The template of the owner's race: byte 1 of CORPSE_FIELD_BYTES_1 names
/// the race row.
int32_t CGCorpse_C::GetFactionTemplate() const {
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(FieldByte(m_block, CORPSE_FIELD_BYTES_1, 1));
    return race != nullptr ? race->m_FactionID : 0;
}
