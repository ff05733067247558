// A right click on a unit in the world: an order to the possessed unit,
// talking to an NPC, attacking, looting the corpse or skinning it; and
// whether a unit may be highlighted or looted.

#include "base/Error.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

using namespace gameerror;

namespace {

// NPC flags that make a unit interactive (0x1000 alone does not).
constexpr uint32_t kInteractiveNpcFlags = 0x2FFF;

// Hooks into other modules, set through UnitInteractSetImports. An entry may be null, so
// OnRightClick tests each one before calling it.
UNITINTERACTIMPORTS s_interact;

int AutoInteract() {
    const CVar* var = CVar::Lookup("AutoInteract");
    return var != nullptr ? var->GetInt() : 0;
}

// Health is compared as a signed number, so zero and values with the top bit set both count as
// dead.
bool Alive(const CGUnit_C* unit) { return int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) > 0; }

}  // namespace

void UnitInteractSetImports(const UNITINTERACTIMPORTS* imports) {
    // The table is copied whole, so the caller's struct need not outlive the call; null puts back
    // a default table.
    s_interact = imports != nullptr ? *imports : UNITINTERACTIMPORTS();
}
const UNITINTERACTIMPORTS& UnitInteractImports() { return s_interact; }

// Levels up to 10 need 1, level 11 needs 10, level 19 needs 90 and level 20 needs 100. Both
// formulas give 100 at level 20, so the curve has no jump there.
int32_t CGUnit_C::SkinningRequiredSkill(int32_t level) {
    if (level <= 10) {
        return 1;
    }
    if (level < 20) {
        return level * 10 - 100;
    }
    return level * 5;
}

bool CGUnit_C::CanHighlight() const { return !(GetUnitFlags() & 0x2000000); }

bool CGUnit_C::CanBeLooted(uint32_t now) const {
    // The signed difference keeps the time test right when the millisecond clock wraps: an end
    // time of 0xFFFFFFFB and a now of 5 differ by 10, so the end has passed.
    return !Alive(this) && (m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED) && int32_t(now - m_deathAnimEndTime) >= 0 &&
           (m_unit[UNIT_DYNAMIC_FLAGS] & 0x1);
}

/// What a right click on this unit means for the active player.
void CGUnit_C::OnRightClick() {
    CGObject_C* object = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    if (object == nullptr || !object->IsA(TYPE_PLAYER)) {
        return;
    }
    auto* player = static_cast<CGUnit_C*>(object);
    if (!Alive(player)) {
        return;
    }
    {
        const uint64_t possessed = PlayerPossessedUnit();
        if (possessed != 0) {
            CGObject_C* pet = OBJECT_PTR(possessed);
            if (Alive(this) && pet != nullptr && pet->IsA(TYPE_UNIT)) {
                auto* unit = static_cast<CGUnit_C*>(pet);
                if (Alive(unit) && !unit->IsGhost() && !unit->IsMounted() && unit->CanAttack(this) &&
                    s_interact.petAttack != nullptr) {
                    s_interact.petAttack(GetGUID());
                }
            }
            // While a unit is possessed the click ends here even if no attack order went out, so
            // the player does not talk, fight or loot in its place.
            return;
        }
    }
    const bool standing = player->GetStandState() == 0;
    if (Alive(this)) {
        // A ghost can use only a creature whose stats carry the ghost flag; stats that are not
        // there count as a no.
        const bool usable = !player->IsGhost() ||
                            (m_creatureStats != nullptr && (m_creatureStats->m_flags & CREATURE_FLAG_GHOST_INTERACT));
        if (usable && !(GetUnitFlags() & 0x2000000) && (m_unit[UNIT_NPC_FLAGS] & kInteractiveNpcFlags) &&
            UnitReaction(player) > 2 && player->UnitReaction(this) > 2) {
            PlayerHandleInteraction(this, AutoInteract());
        } else if (player->CanAttack(this)) {
            if (!standing) {
                GameUIDisplayError(ERR_CANTATTACK_NOTSTANDING);
            } else if (!player->IsGhost() && !player->IsMounted()) {
                PlayerCombatModeEnter(GetGUID());
            }
        }
        return;
    }
    // Looting comes before skinning: for an unmounted player a lootable corpse returns from this
    // branch, even when only the not-standing error is shown.
    if (!player->IsMounted() && CanBeLooted(OsGetAsyncTimeMsPrecise())) {
        if (!standing) {
            GameUIDisplayError(ERR_LOOT_NOTSTANDING);
        } else {
            PlayerLootUnit(GetGUID(), AutoInteract());
        }
        return;
    }
    const int32_t spell = s_interact.skinningSpell != nullptr ? s_interact.skinningSpell() : 0;
    if ((GetUnitFlags() & 0x4000000) && spell != 0) {
        const int32_t skill = s_interact.skinningSkill != nullptr ? s_interact.skinningSkill(spell) : 0;
        const int32_t required = SkinningRequiredSkill(int32_t(m_unit[UNIT_FIELD_LEVEL]));
        // Equal skill is enough: a level 30 corpse needs 150, so 149 shows the error. Without the
        // skill hook the skill is 0, below the lowest requirement of 1.
        if (skill < required) {
            GameUIDisplayError(ERR_USE_LOCKED_WITH_SPELL_KNOWN_SI, "%s%d",
                               s_interact.spellName != nullptr ? s_interact.spellName(spell) : "", int(required));
        } else {
            GameUICastSpell(spell, 0, GetGUID());
        }
    }
}
