// Targeting mode: which kinds of target the pending cast still takes, the
// objects and terrain points under the cursor and clicked, the range check
// of the selected target with walking into range, the trade-window item,
// and the placement model of a spell that summons a game object.

#include "dbcache/DBCache.h"
#include "spells/SpellsInternal.h"
#include "world/World.h"

using namespace spellsinternal;

namespace {

// Collects targets for the pending cast and sends it when nothing is missing.
// s_spell.targetingFlags holds the kinds still wanted and currentCast.targetFlags the kinds
// already given; a click that fits clears bits in the first and sets one in the second, and an
// empty first mask lets the cast go to SendCast. The ray functions judge what is under the cursor
// without changing state. A target too far away may start tracking instead of a send, and
// Spell_C_AutoTrackComplete then sends the kept cast. The placement model is created from a
// game-object record that may arrive later.
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kFullTurn = 6.2831855f;
constexpr uint32_t kTradeSlot = 6;

uint16_t Mask() { return s_spell.targetingFlags; }
bool Has(uint32_t bits) { return (s_spell.targetingFlags & bits) != 0; }
void Remove(uint32_t bits) { s_spell.targetingFlags &= uint16_t(~bits); }

const SpellRec* CastSpellRec() { return SpellOf(s_spell.currentCast.spell); }
// A missing record counts as no restriction, so callers may pass null.
bool NotOnSelf(const SpellRec* spell) { return spell != nullptr && (spell->m_AttributesEx & 0x00080000u) != 0; }

bool InRange(int32_t spell, float distSq) {
    float minimum = 0.0f, maximum = 0.0f;
    Spell_C_GetMinMaxRange(spell, minimum, maximum);
    // Both ends count as in range, and squares are compared to avoid a root: for 8 to 35 the
    // square must lie from 64 to 1225, so distance 30 (900) passes and 5 (25) fails.
    return minimum * minimum <= distSq && distSq <= maximum * maximum;
}

// Health is read as signed, so a value with the top bit set also counts as dead.
bool IsDead(const CGUnit_C* unit) { return int32_t(unit->m_unit[UNIT_FIELD_HEALTH]) <= 0; }

// A game object fits an object-targeting cast only when its lock answers
// to the spell (or to the item the spell is cast from).
bool TakesObject(const CGObject_C* object) {
    return Has(0x4800) && object->IsA(TYPE_GAMEOBJECT) &&
           static_cast<const CGGameObject_C*>(object)->IsValidTargetForSpell(s_spell.currentCast.spell,
                                                                              s_spell.currentCast.casterSource);
}

// Creates the placement model from a game-object record at the caster.
void CreatePlacementModel(const GameObjectStats_C* stats) {
    const GameObjectDisplayInfoRec* display = g_gameObjectDisplayInfoDB.GetRecord(stats->m_displayId);
    CGObject_C* caster = s_spell.currentCast.caster != 0 ? OBJECT_PTR(s_spell.currentCast.caster) : nullptr;
    // An existing model is not replaced, so the pointer in s_spell is not lost;
    // DeletePlacementModel must run first.
    if (display == nullptr || caster == nullptr || display->m_ModelName == nullptr || s_spell.spellWorldModel) {
        return;
    }
    s_spell.spellWorldModel =
        CWorld::ObjectCreate(display->m_ModelName, caster->GetPosition(), 0.0f, nullptr, 0, 0, 1, 0);
    if (s_spell.spellWorldModel != nullptr) {
        // The model is just a preview and must not block anything in the world.
        CWorld::ObjectEnableCollision(s_spell.spellWorldModel, 0);
    }
}

void GameObjectStatsCallback(int32_t id, const uint64_t&, void* param, bool found) {
    // The record may arrive after the player has moved on to another spell; param carries the
    // spell ID of the request, and a reply for a different one is dropped.
    if (!found || int32_t(reinterpret_cast<intptr_t>(param)) != s_spell.currentCast.spell) {
        return;
    }
    if (const GameObjectStats_C* stats = g_gameObjectDBCache.GetRecord(id)) {
        CreatePlacementModel(stats);
    }
}

// Takes a unit as the cast's unit target.
void TakeUnit(CGUnit_C* unit, uint32_t removed) {
    s_spell.currentCast.unitTarget = unit->GetGUID();
    s_spell.currentCast.targetFlags |= TARGET_FLAG_UNIT;
    Remove(removed);
}

// Tries party, friend, enemy, unit and corpse in that order and takes the first that fits,
// clearing that kind and, in the first four, the dead bit of a dead unit. Kinds that remain keep
// the cast waiting. On false the cast is untouched.
bool ClickUnit(CGPlayer_C* player, CGUnit_C* unit, const SpellRec* spell) {
    const bool dead = IsDead(unit);
    // A dead unit needs the dead or corpse bit, or the spell's attribute bit 0x1; a living one is
    // refused while a dead target is wanted.
    if (dead && !Has(TARGET_FLAG_DEAD | TARGET_FLAG_CORPSE) && !(spell->m_AttributesExB & 0x1u)) {
        return false;
    }
    if (!dead && Has(TARGET_FLAG_DEAD)) {
        return false;
    }
    const uint32_t deadBit = dead ? uint32_t(TARGET_FLAG_DEAD) : 0u;
    if (Has(TARGET_FLAG_PARTY) && player->IsUnitInGroup(unit)) {
        TakeUnit(unit, TARGET_FLAG_PARTY | deadBit);
    } else if (Has(TARGET_FLAG_FRIEND) && player->CanAssist(unit)) {
        TakeUnit(unit, TARGET_FLAG_FRIEND | deadBit);
    } else if (Has(TARGET_FLAG_ENEMY) && player->CanAttack(unit)) {
        TakeUnit(unit, TARGET_FLAG_ENEMY | deadBit);
    } else if (Has(TARGET_FLAG_UNIT) && !(unit->GetUnitFlags() & 0x100u)) {
        TakeUnit(unit, TARGET_FLAG_UNIT | (dead ? uint32_t(TARGET_FLAG_DEAD | TARGET_FLAG_CORPSE) : 0u));
    } else if (Has(TARGET_FLAG_CORPSE) && dead && (unit->IsA(TYPE_PLAYER) || unit->m_unit[UNIT_FIELD_PETNUMBER] != 0) &&
               player->CanAssist(unit)) {
        TakeUnit(unit, TARGET_FLAG_CORPSE);
    } else {
        return false;
    }
    return true;
}

}  // namespace

namespace spellsinternal {

void DeletePlacementModel() {
    if (s_spell.spellWorldModel != nullptr) {
        CWorld::ObjectDelete(s_spell.spellWorldModel);
        s_spell.spellWorldModel = nullptr;
    }
}

// Asks for the game-object record of the first summoning effect; the
// model appears now or when the record arrives.
void PreparePlacementModel() {
    DeletePlacementModel();
    s_spell.worldObjectFacing = 0.0f;
    s_spell.worldObjectHousing = false;
    const SpellRec* spell = CastSpellRec();
    if (spell == nullptr) {
        return;
    }
    // The first matching effect decides; later ones are not looked at. If the lookup returns no
    // record now, GameObjectStatsCallback may get it later, with the spell ID in param.
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t kind = spell->m_Effect[i];
        if (kind == 50 || kind == 76 || kind == 81 || (kind >= 104 && kind <= 107)) {
            s_spell.worldObjectHousing = kind == 81;
            const uint64_t guid = 0xB000000000000000ull | uint32_t(spell->m_ID);
            void* param = reinterpret_cast<void*>(intptr_t(spell->m_ID));
            if (const GameObjectStats_C* stats =
                    g_gameObjectDBCache.GetRecord(spell->m_EffectMiscValue[i], guid, GameObjectStatsCallback, param)) {
                CreatePlacementModel(stats);
            }
            return;
        }
    }
}

}  // namespace spellsinternal

bool Spell_C_IsTargeting() { return Mask() != 0; }
// Outside targeting mode this is 0 even if currentCast still names a spell.
int32_t Spell_C_GetTargettingSpell() { return Mask() != 0 ? s_spell.currentCast.spell : 0; }
uint16_t Spell_C_GetTargetingFlags() { return Mask(); }
bool Spell_C_CanTargetTerrain() { return Has(0x0060); }
bool Spell_C_CanTargetObjects() { return Has(0x4800); }
bool Spell_C_CanTargetUnits() { return Has(0x858a); }
bool Spell_C_CanTargetMe() { return Has(0x050a) && !NotOnSelf(CastSpellRec()); }
bool Spell_C_CanTargetParty() { return Has(0x0408); }
bool Spell_C_CanTargetFriends() { return Has(0x0500); }
bool Spell_C_CanTargetEnemies() { return Has(0x0480); }
bool Spell_C_CanTargetDead() { return Has(0x8400); }
bool Spell_C_CanTargetCorpses() { return Has(0x8000); }
bool Spell_C_CanTargetItems() { return Has(0x4010); }
bool Spell_C_WaitingForStringInput() { return Has(TARGET_FLAG_STRING); }

bool Spell_C_CanTargetObject(CGObject_C* object) { return object != nullptr && TakesObject(object); }

bool Spell_C_CanTargetCorpse(CGObject_C* object) {
    CGPlayer_C* player = ActivePlayer();
    if (!Has(TARGET_FLAG_CORPSE) || object == nullptr || !object->IsA(TYPE_CORPSE) || player == nullptr) {
        return false;
    }
    const CGCorpse_C* corpse = static_cast<const CGCorpse_C*>(object);
    return !corpse->IsClaimed() && player->CanAssist(corpse);
}

CMapBaseObj* Spell_C_WorldObjectCursor() { return s_spell.spellWorldModel; }

// Whether the object under the cursor would be taken (and, with the flag,
// is in range).
bool Spell_C_HandleSpriteRay(uint64_t guid, bool checkRange) {
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    CGPlayer_C* player = ActivePlayer();
    if (object == nullptr || player == nullptr) {
        return false;
    }
    const SpellRec* spell = CastSpellRec();
    if (object->GetGUID() == s_spell.currentCast.caster && NotOnSelf(spell)) {
        return false;
    }
    bool accepted = false;
    if (object->IsA(TYPE_UNIT)) {
        CGUnit_C* unit = static_cast<CGUnit_C*>(object);
        // The unit must match the wanted state: living when the dead bit is off, dead when it is
        // on.
        if (IsDead(unit) == Has(TARGET_FLAG_DEAD)) {
            accepted = (Has(TARGET_FLAG_PARTY) && player->IsUnitInGroup(unit)) ||
                       (Has(TARGET_FLAG_FRIEND) && player->CanAssist(unit)) ||
                       (Has(TARGET_FLAG_ENEMY) && player->CanAttack(unit)) || Has(0x0062);
        }
        if (accepted && spell != nullptr && spell->m_TargetCreatureType != 0) {
            const int32_t type = unit->GetCreatureType();
            // Types count from 1 and map to bit type - 1, so type 7 tests 0x40. The bounds keep
            // the shift within 32 bits, and a unit of type 0 does not fit a spell that names
            // types.
            accepted = type > 0 && type <= 32 && (spell->m_TargetCreatureType & (1u << (type - 1))) != 0;
        }
    } else if (object->IsA(TYPE_ITEM)) {
        accepted = Has(0x4010);
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        accepted = TakesObject(object);
    }
    if (!accepted || !checkRange) {
        return accepted;
    }
    return InRange(s_spell.currentCast.spell, DistanceSq(player->GetPosition(), object->GetPosition()));
}

// Takes the clicked object as a target when it fits; sends the cast once
// nothing more is needed. An object out of range puts everything back.
bool Spell_C_HandleSpriteClick(CGObject_C* object) {
    const uint16_t savedMask = s_spell.targetingFlags;
    const uint16_t savedFlags = s_spell.currentCast.targetFlags;
    if (Mask() == 0 || object == nullptr) {
        return false;
    }
    CGPlayer_C* player = ActivePlayer();
    const SpellRec* spell = CastSpellRec();
    if (player == nullptr || spell == nullptr) {
        return false;
    }
    if (object->GetGUID() == s_spell.currentCast.caster && NotOnSelf(spell)) {
        return false;
    }
    bool taken = false;
    if (object->IsA(TYPE_UNIT)) {
        taken = ClickUnit(player, static_cast<CGUnit_C*>(object), spell);
    } else if (object->IsA(TYPE_ITEM)) {
        if (Has(0x4010)) {
            s_spell.currentCast.itemTarget = object->GetGUID();
            s_spell.currentCast.targetFlags |= TARGET_FLAG_ITEM;
            Remove(0x4010);
            taken = true;
        }
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        if (Has(0x4800)) {
            s_spell.currentCast.unitTarget = object->GetGUID();
            s_spell.currentCast.targetFlags |= TARGET_FLAG_OBJECT;
            Remove(0x4800);
            taken = true;
        }
    } else if (object->IsA(TYPE_CORPSE)) {
        CGCorpse_C* corpse = static_cast<CGCorpse_C*>(object);
        if (Has(TARGET_FLAG_CORPSE) && !corpse->IsClaimed() && player->CanAssist(corpse)) {
            s_spell.currentCast.unitTarget = object->GetGUID();
            s_spell.currentCast.targetFlags |= TARGET_FLAG_CORPSE;
            Remove(TARGET_FLAG_CORPSE);
            taken = true;
        }
    }
    // The range is checked after the target was taken, and just for a cast with a unit target;
    // taking an item, game object or corpse sets another flag.
    if (taken && (s_spell.currentCast.targetFlags & TARGET_FLAG_UNIT) && s_spell.currentCast.unitTarget != 0) {
        if (CGObject_C* target = OBJECT_PTR(s_spell.currentCast.unitTarget)) {
            float minimum = 0.0f, maximum = 0.0f;
            Spell_C_GetMinMaxRange(spell->m_ID, minimum, maximum);
            const float distSq = DistanceSq(player->GetPosition(), target->GetPosition());
            if (distSq < minimum * minimum || distSq > maximum * maximum) {
                if (distSq > maximum * maximum) {
                    // A source other than the caster is the item the spell is cast from; 0 means
                    // there is none.
                    const uint64_t item = s_spell.currentCast.casterSource != s_spell.currentCast.caster
                                              ? s_spell.currentCast.casterSource
                                              : 0;
                    // Walking helps against too far, not too near. On success the target and the
                    // reduced mask are kept, and true is returned without sending;
                    // Spell_C_AutoTrackComplete can send the cast later.
                    if (player->SetTrackingSpellObject(target->GetGUID(), maximum, spell->m_ID, item,
                                                       CGUnit_C::TRACK_SPELL_OBJECT)) {
                        return true;
                    }
                }
                // The report comes before the restore, so targeting mode is on again afterwards
                // and the player can click another target. unitTarget is set to 0, not to an
                // earlier value.
                Spell_C_SpellFailed(spell->m_ID, SPELL_FAILED_OUT_OF_RANGE, -1, -1);
                s_spell.targetingFlags = savedMask;
                s_spell.currentCast.targetFlags = savedFlags;
                s_spell.currentCast.unitTarget = 0;
                return false;
            }
        }
    }
    // Bits still set mean that another target is needed, and the cast stays pending.
    if (taken && Mask() == 0) {
        RefreshSelections();
        SendCast(s_spell.currentCast, false);
    }
    return taken;
}

bool Spell_C_HandleTerrainRay(const NVeltrax::C3Vector& point, bool checkRange) {
    if (!Has(0x0060)) {
        return false;
    }
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return false;
    }
    return !checkRange || InRange(s_spell.currentCast.spell, DistanceSq(player->GetPosition(), point));
}

bool Spell_C_HandleTerrainClick(const NVeltrax::C3Vector& point) {
    if (Mask() == 0) {
        return false;
    }
    bool taken = false;
    // The source point is taken before the destination, one per click: a cast that needs both
    // takes the first click as source, keeps a nonzero mask and goes out on the second.
    if (Has(TARGET_FLAG_SOURCE_LOCATION)) {
        s_spell.currentCast.source = point;
        s_spell.currentCast.targetFlags |= TARGET_FLAG_SOURCE_LOCATION;
        Remove(TARGET_FLAG_SOURCE_LOCATION);
        taken = true;
    } else if (Has(TARGET_FLAG_DEST_LOCATION)) {
        s_spell.currentCast.destination = point;
        s_spell.currentCast.targetFlags |= TARGET_FLAG_DEST_LOCATION;
        Remove(TARGET_FLAG_DEST_LOCATION);
        taken = true;
        const SpellRec* spell = CastSpellRec();
        CGPlayer_C* player = ActivePlayer();
        // Walking into range applies to a spell whose target mask is exactly 0x40 and whose caster
        // is the player. As with objects, true is returned without sending, and the point is kept
        // for Spell_C_AutoTrackComplete. If the walk does not start, the click goes on as usual.
        if (spell != nullptr && player != nullptr && spell->m_Targets == 0x40u && CGUnit_C::CanAutoInteract() &&
            s_spell.currentCast.caster == player->GetGUID()) {
            float minimum = 0.0f, maximum = 0.0f;
            Spell_C_GetMinMaxRange(spell->m_ID, minimum, maximum);
            if (DistanceSq(player->GetPosition(), point) > maximum * maximum &&
                player->SetTrackingSpellPos(spell->m_ID, point, maximum)) {
                return true;
            }
        }
    }
    RefreshSelections();
    if (taken && Mask() == 0) {
        SendCast(s_spell.currentCast, false);
    }
    return taken;
}

// The trading partner's item in slot 6 as the item target (the slot
// number, never a GUID).
bool Spell_C_TargetTradeItem() {
    // tradeTargetItem is an optional hook, tested before it is called; false from it means there
    // is nothing to target.
    if (!Has(0x4010) || s_ui.tradeTargetItem == nullptr || !s_ui.tradeTargetItem()) {
        return false;
    }
    Remove(0x4010);
    s_spell.currentCast.itemTarget = kTradeSlot;
    s_spell.currentCast.targetFlags |= TARGET_FLAG_TRADE_ITEM;
    RefreshSelections();
    if (Mask() == 0) {
        // The send reads currentCast, so it must precede the cancel, which ends the local cast
        // without reporting a failure.
        SendCast(s_spell.currentCast, true);
        Spell_C_CancelSpell(false, false, SPELL_FAILED_DONT_REPORT);
    }
    return true;
}

void Spell_C_StopTargeting() {
    if (Mask() != 0) {
        Spell_C_CancelSpell(true, true, SPELL_FAILED_ERROR);
    }
}

// The request-time check of the selected target: false when the request
// must stop (reported, or the player walks into range).
bool RangeCheckSelected(CGPlayer_C* player, const SpellRec* spell, const uint64_t& item) {
    CGObject_C* target = GameUILockedTarget() != 0 ? OBJECT_PTR(GameUILockedTarget()) : nullptr;
    if (target == nullptr) {
        return true;
    }
    const bool isUnit = target->IsA(TYPE_UNIT);
    CGUnit_C* unit = isUnit ? static_cast<CGUnit_C*>(target) : nullptr;
    bool ofKind = false;
    // The first implicit target says what kind of object the range applies to. A kind not listed,
    // or a selected object that does not fit the kind, lets the request go on without a range
    // check.
    switch (spell->m_ImplicitTargetA[0]) {
        case 6: ofKind = isUnit && player->CanAttack(unit); break;
        case 21:
        case 45: ofKind = isUnit && player->CanAssist(unit); break;
        case 23:
        case 26: ofKind = target->IsA(TYPE_GAMEOBJECT); break;
        case 25: ofKind = true; break;
        case 35: ofKind = isUnit && player->IsUnitInGroup(unit); break;
        default: return true;
    }
    if (!ofKind) {
        return true;
    }
    float minimum = 0.0f, maximum = 0.0f;
    Spell_C_GetMinMaxRange(spell->m_ID, minimum, maximum);
    const float distSq = DistanceSq(player->GetPosition(), target->GetPosition());
    if (minimum * minimum <= distSq && distSq <= maximum * maximum) {
        return true;
    }
    // With a range of 8 to 30, distance 40 (1600 over 900) starts the walk or reports out of
    // range, while distance 5 (25 under 64) goes straight to too close, as walking up cannot help.
    const bool tooFar = distSq > maximum * maximum;
    if (tooFar && player->GetGUID() == ClntObjMgrGetActivePlayer() &&
        player->SetTrackingSpellObject(target->GetGUID(), maximum, spell->m_ID, item, CGUnit_C::TRACK_SPELL_RANGE)) {
        return false;
    }
    Spell_C_SpellFailed(spell->m_ID, tooFar ? SPELL_FAILED_OUT_OF_RANGE : SPELL_FAILED_TOO_CLOSE, -1, -1);
    return false;
}

void Spell_C_AutoTrackComplete(int32_t spell) {
    // Sends just if no target is missing and the spell is still the modal one, so that a walk
    // finished after the cast was replaced by another spell sends nothing.
    if (Mask() == 0 && spell != 0 && spell == s_spell.modalSpell) {
        RefreshSelections();
        SendCast(s_spell.currentCast, false);
    }
}

bool Spell_C_WorldObjectHousing() { return s_spell.worldObjectHousing; }

// Reading the facing also updates it: without housing it follows the caster, with housing it keeps
// what Spell_C_WorldObjectRotate made of it. If the caster is not found, the last value stays.
float Spell_C_WorldObjectFacing() {
    if (!s_spell.worldObjectHousing) {
        if (CGObject_C* caster = s_spell.currentCast.caster != 0 ? OBJECT_PTR(s_spell.currentCast.caster) : nullptr) {
            s_spell.worldObjectFacing = caster->GetFacing();
        }
    }
    return s_spell.worldObjectFacing;
}

void Spell_C_WorldObjectRotate() {
    float facing = s_spell.worldObjectFacing + kQuarterTurn;
    // Keeps the facing below a full turn: from 0, the fourth quarter turn reaches kFullTurn and
    // wraps to 0.
    if (facing >= kFullTurn) {
        facing -= kFullTurn;
    }
    s_spell.worldObjectFacing = facing;
}
