// Floating combat text: the damage numbers, critical hits and miss words
// that rise over a unit the active player or its pet struck, shown through
// the unit's name display. Pet damage shows only while its switch is on;
// spell damage has its own colour.

#include "base/String.h"
#include "events/Events.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/PlayerNames.h"
#include "objects/combat/SpellFeedback.h"
#include "objects/unit/Unit_C.h"

using namespace NVeltrax;

namespace {

// Each miss text: its localised key and the world-text kind it rises as.
struct MISSTEXT {
    const char* key;
    WORLDTEXTTYPE type;
};
const MISSTEXT kMissTexts[WORLDTEXTMISS_NUMTYPES] = {
    {"EVADE_CAPS", WORLDTEXT_MISS},          {"DODGE_CAPS", WORLDTEXT_MISS},     {"PARRY_CAPS", WORLDTEXT_MISS},
    {"BLOCK_CAPS", WORLDTEXT_MISS},          {"DEFLECTED_CAPS", WORLDTEXT_MISS}, {"IMMUNE_CAPS", WORLDTEXT_MISS},
    {"IMMUNE_CAPS", WORLDTEXT_MISS},         {"MISS_CAPS", WORLDTEXT_MISS},      {"RESIST_CAPS", WORLDTEXT_MISS},
    {"ABSORB_CAPS", WORLDTEXT_DAMAGE_TAKEN},
};
// The miss text of each miss reason (none for MISS_NONE).
constexpr uint32_t kNoText = WORLDTEXTMISS_NUMTYPES;
const uint32_t kReasonTexts[] = {
    kNoText,
    WORLDTEXTMISS_MISS,
    WORLDTEXTMISS_RESIST,
    WORLDTEXTMISS_IMMUNE,
    WORLDTEXTMISS_EVADE,
    WORLDTEXTMISS_DODGE,
    WORLDTEXTMISS_PARRY,
    WORLDTEXTMISS_BLOCK,
    WORLDTEXTMISS_TEMPIMMUNE,
    WORLDTEXTMISS_DEFLECT,
};
// The miss text of a round's victim state; kNoText for the states that show
// their damage.
const uint32_t kStateTexts[NUM_VICTIMSTATES] = {
    kNoText,
    kNoText,
    WORLDTEXTMISS_DODGE,
    WORLDTEXTMISS_PARRY,
    kNoText,
    WORLDTEXTMISS_BLOCK,
    WORLDTEXTMISS_EVADE,
    WORLDTEXTMISS_IMMUNE,
    WORLDTEXTMISS_DEFLECT,
};

const CImVector kPetMeleeColor(0xFFFF8400u);
const CImVector kSpellColor(0xFFFFDE00u);

enum : uint32_t { HIT_ABSORBED = 0x10000, HIT_NO_MISS_TEXT = 0x20000 };

// A switch of the unit module's (on while it is not registered).
bool SwitchOn(const char* name) {
    const CVar* var = CVar::Lookup(name);
    return var == nullptr || var->GetInt() != 0;
}

/// The colour of a text by who struck and how; false when the text is not
/// shown at all (a pet's, with its switch off). A null colour is the
/// kind's own.
bool TextColor(bool byPlayer, bool melee, const CImVector** color) {
    *color = nullptr;
    if (melee) {
        if (byPlayer) {
            return true;
        }
        *color = &kPetMeleeColor;
        return SwitchOn("PetMeleeDamage");
    }
    *color = &kSpellColor;
    return byPlayer || SwitchOn("PetSpellDamage");
}

void AddNumber(CGUnit_C& unit, bool byPlayer, uint32_t amount, bool melee, WORLDTEXTTYPE type) {
    const CImVector* color = nullptr;
    if (amount == 0 || unit.m_playerName == nullptr || !TextColor(byPlayer, melee, &color)) {
        return;
    }
    char text[64];
    QStrFormatText(text, sizeof text, "%d", int32_t(amount));
    PlayerNameCreateText(unit.m_playerName, type, text, color);
}

}  // namespace

/// The fourth state word is clear, or a plain hit without the third.
bool ShouldShowFeedback(const ATTACKROUNDINFO& round) {
    return round.stateValues[2] == 0 || (round.stateValues[1] == 0 && round.newVictimState == VICTIMSTATE_HIT);
}

/// The name plate of a unit that took damage flashes.
void CGUnit_C::TriggerDamageFeedback() {
    if (GetNamePlate() != nullptr) {
        GameUINamePlateDamageFeedback(GetGUID());
    }
}

/// The text a round of the active player or its pet shows over this unit,
/// its victim: the miss word of its state, else its damage, else "ABSORB"
/// or "MISS" (never over the player itself or its charm).
void CGUnit_C::ShowWorldText(const ATTACKROUNDINFO* round) {
    if (round == nullptr || round->stateValues[1] != 0) {
        return;
    }
    bool byPlayer = false;
    if (!IsPlayerSide(round->attacker, &byPlayer)) {
        return;
    }
    uint32_t type = round->newVictimState < NUM_VICTIMSTATES ? kStateTexts[round->newVictimState] : kNoText;
    if (type == kNoText) {
        if (round->totalDamage != 0) {
            if (round->hitInfo & HITINFO_CRITICAL) {
                AddWorldCritText(byPlayer, uint32_t(round->totalDamage), true);
            } else {
                AddWorldDamageText(byPlayer, uint32_t(round->totalDamage), true);
            }
            return;
        }
        const uint64_t active = ClntObjMgrGetActivePlayer();
        const CGUnit_C* player = UnitFromGUID(active);
        uint64_t charm = player != nullptr ? player->GetUnitGUID(UNIT_FIELD_CHARM) : 0;
        if (charm == 0 && player != nullptr) {
            charm = player->GetUnitGUID(UNIT_FIELD_SUMMON);
        }
        if (GetGUID() == active || (charm != 0 && GetGUID() == charm) || (round->hitInfo & HIT_NO_MISS_TEXT)) {
            return;
        }
        type = (round->hitInfo & HIT_ABSORBED) ? WORLDTEXTMISS_ABSORB : WORLDTEXTMISS_MISS;
    }
    AddWorldText(byPlayer, WORLDTEXTMISSTYPE(type), true);
}

/// A miss word over this unit, in the colour of who struck and how.
void CGUnit_C::AddWorldText(bool byPlayer, WORLDTEXTMISSTYPE type, bool melee) {
    const CImVector* color = nullptr;
    if (type >= WORLDTEXTMISS_NUMTYPES || m_playerName == nullptr || !TextColor(byPlayer, melee, &color)) {
        return;
    }
    char text[64];
    QStrCopy(text, GameUIGetText(kMissTexts[type].key), sizeof text);
    PlayerNameCreateText(m_playerName, kMissTexts[type].type, text, color);
}

void CGUnit_C::AddWorldText(bool byPlayer, MISS_REASON reason, bool melee) {
    const uint32_t adjusted = AdjustVictimState(reason);
    const uint32_t type = adjusted < sizeof kReasonTexts / sizeof kReasonTexts[0] ? kReasonTexts[adjusted] : kNoText;
    if (type < WORLDTEXTMISS_NUMTYPES) {
        AddWorldText(byPlayer, WORLDTEXTMISSTYPE(type), melee);
    }
}

void CGUnit_C::AddWorldDamageText(bool byPlayer, uint32_t amount, bool melee) {
    AddNumber(*this, byPlayer, amount, melee, WORLDTEXT_DAMAGE);
}

void CGUnit_C::AddWorldCritText(bool byPlayer, uint32_t amount, bool melee) {
    AddNumber(*this, byPlayer, amount, melee, WORLDTEXT_CRITICAL);
}
