// Failure reports and cancels. Every refused or failed cast is reported
// here: the fizzle, the error shown with the reason's script text, the
// combat-log line, the undo of the shared cast cooldown and the end of the
// modal spell. The reason texts are script globals that add-ons may change,
// so they are only ever completed by the checked formatter.

#include <cstring>

#include "base/String.h"
#include "dbcache/DBCache.h"
#include "objects/Objects.h"
#include "sound/Sound.h"
#include "spells/SpellsInternal.h"

using namespace spellsinternal;

namespace {

// Indexed directly by the reason byte, so the position of each string is its reason number:
// counting from 0, entry 6 is SPELL_FAILED_BAD_IMPLICIT_TARGETS and entry 100 is
// SPELL_FAILED_TOTEMS. The bare case numbers in the switches below rely on these positions.
// Adding, removing or sorting an entry shifts the text of every reason after it.
const char* const kReasonKeys[NUM_SPELL_FAILED_REASONS] = {
    "SPELL_FAILED_AFFECTING_COMBAT",
    "SPELL_FAILED_ALREADY_HAVE_CHARM",
    "SPELL_FAILED_ALREADY_HAVE_SUMMON",
    "SPELL_FAILED_ALREADY_OPEN",
    "SPELL_FAILED_AURA_BOUNCED",
    "SPELL_FAILED_AUTOTRACK_INTERRUPTED",
    "SPELL_FAILED_BAD_IMPLICIT_TARGETS",
    "SPELL_FAILED_BAD_TARGETS",
    "SPELL_FAILED_CANT_BE_CHARMED",
    "SPELL_FAILED_CANT_BE_DISENCHANTED",
    "SPELL_FAILED_CANT_CAST_ON_TAPPED",
    "SPELL_FAILED_CANT_STEALTH",
    "SPELL_FAILED_CASTER_AURASTATE",
    "SPELL_FAILED_CASTER_DEAD",
    "SPELL_FAILED_CHEST_IN_USE",
    "SPELL_FAILED_CONFUSED",
    "SPELL_FAILED_DONT_REPORT",
    "SPELL_FAILED_EQUIPPED_ITEM",
    "SPELL_FAILED_EQUIPPED_ITEM_CLASS",
    "SPELL_FAILED_ERROR",
    "SPELL_FAILED_FIZZLE",
    "SPELL_FAILED_FLEEING",
    "SPELL_FAILED_HIGHLEVEL",
    "SPELL_FAILED_HUNGER_SATIATED",
    "SPELL_FAILED_INTERRUPTED",
    "SPELL_FAILED_INTERRUPTED_COMBAT",
    "SPELL_FAILED_ITEM_ALREADY_ENCHANTED",
    "SPELL_FAILED_ITEM_GONE",
    "SPELL_FAILED_ITEM_NOT_FOUND",
    "SPELL_FAILED_ITEM_NOT_READY",
    "SPELL_FAILED_LEVEL_REQUIREMENT",
    "SPELL_FAILED_LINE_OF_SIGHT",
    "SPELL_FAILED_LOWLEVEL",
    "SPELL_FAILED_LOW_CASTLEVEL",
    "SPELL_FAILED_MAINHAND_EMPTY",
    "SPELL_FAILED_MOVING",
    "SPELL_FAILED_NEED_AMMO",
    "SPELL_FAILED_NEED_AMMO_POUCH",
    "SPELL_FAILED_NEED_EXOTIC_AMMO",
    "SPELL_FAILED_NOPATH",
    "SPELL_FAILED_NOT_BEHIND",
    "SPELL_FAILED_NOT_FISHABLE",
    "SPELL_FAILED_NOT_HERE",
    "SPELL_FAILED_NOT_INFRONT",
    "SPELL_FAILED_NOT_KNOWN",
    "SPELL_FAILED_NOT_MOUNTED",
    "SPELL_FAILED_NOT_READY",
    "SPELL_FAILED_NOT_SHAPESHIFT",
    "SPELL_FAILED_NOT_STANDING",
    "SPELL_FAILED_NOT_TRADEABLE",
    "SPELL_FAILED_NOT_TRADING",
    "SPELL_FAILED_NOT_UNSHEATHED",
    "SPELL_FAILED_NOT_WHILE_GHOST",
    "SPELL_FAILED_NO_AMMO",
    "SPELL_FAILED_NO_CHARGES_REMAIN",
    "SPELL_FAILED_NO_COMBO_POINTS",
    "SPELL_FAILED_NO_ENDURANCE",
    "SPELL_FAILED_NO_FISH",
    "SPELL_FAILED_NO_ITEMS_WHILE_SHAPESHIFTED",
    "SPELL_FAILED_NO_MOUNTS_ALLOWED",
    "SPELL_FAILED_NO_PET",
    "SPELL_FAILED_NO_POWER",
    "SPELL_FAILED_ONLY_ABOVEWATER",
    "SPELL_FAILED_ONLY_DAYTIME",
    "SPELL_FAILED_ONLY_INDOORS",
    "SPELL_FAILED_ONLY_MOUNTED",
    "SPELL_FAILED_ONLY_NIGHTTIME",
    "SPELL_FAILED_ONLY_OUTDOORS",
    "SPELL_FAILED_ONLY_SHAPESHIFT",
    "SPELL_FAILED_ONLY_STEALTHED",
    "SPELL_FAILED_ONLY_UNDERWATER",
    "SPELL_FAILED_OUT_OF_RANGE",
    "SPELL_FAILED_PACIFIED",
    "SPELL_FAILED_REAGENTS",
    "SPELL_FAILED_REQUIRES_SPELL_FOCUS",
    "SPELL_FAILED_ROOTED",
    "SPELL_FAILED_SILENCED",
    "SPELL_FAILED_SPELL_IN_PROGRESS",
    "SPELL_FAILED_SPELL_LEARNED",
    "SPELL_FAILED_SPELL_UNAVAILABLE",
    "SPELL_FAILED_STUNNED",
    "SPELL_FAILED_TARGETS_DEAD",
    "SPELL_FAILED_TARGET_AFFECTING_COMBAT",
    "SPELL_FAILED_TARGET_AURASTATE",
    "SPELL_FAILED_TARGET_DUELING",
    "SPELL_FAILED_TARGET_ENEMY",
    "SPELL_FAILED_TARGET_ENRAGED",
    "SPELL_FAILED_TARGET_FRIENDLY",
    "SPELL_FAILED_TARGET_IN_COMBAT",
    "SPELL_FAILED_TARGET_IS_PLAYER",
    "SPELL_FAILED_TARGET_NOT_DEAD",
    "SPELL_FAILED_TARGET_NOT_IN_PARTY",
    "SPELL_FAILED_TARGET_NOT_LOOTED",
    "SPELL_FAILED_TARGET_NOT_PLAYER",
    "SPELL_FAILED_TARGET_NO_POCKETS",
    "SPELL_FAILED_TARGET_NO_WEAPONS",
    "SPELL_FAILED_TARGET_UNSKINNABLE",
    "SPELL_FAILED_THIRST_SATIATED",
    "SPELL_FAILED_TOO_CLOSE",
    "SPELL_FAILED_TOO_MANY_OF_ITEM",
    "SPELL_FAILED_TOTEMS",
    "SPELL_FAILED_TRAINING_POINTS",
    "SPELL_FAILED_TRY_AGAIN",
    "SPELL_FAILED_UNIT_NOT_BEHIND",
    "SPELL_FAILED_UNIT_NOT_INFRONT",
    "SPELL_FAILED_WRONG_PET_FOOD",
};

// Game errors of the reports.
enum : uint32_t {
    ERR_SPELL_FAILED_S = 38,
    ERR_ITEM_COOLDOWN = 39,
    ERR_POTION_COOLDOWN = 40,
    ERR_FOOD_COOLDOWN = 41,
    ERR_SPELL_COOLDOWN = 42,
    ERR_ABILITY_COOLDOWN = 43,
    ERR_HUNGER_SATIATED = 159,
    ERR_THIRST_SATIATED = 164,
    ERR_GENERIC_NO_TARGET = 179,
    ERR_SPELL_FAILED_TOTEMS = 203,
    ERR_SPELL_FAILED_REAGENTS = 204,
    ERR_SPELL_FAILED_EQUIPPED_ITEM = 205,
    ERR_SPELL_FAILED_EQUIPPED_ITEM_CLASS_S = 206,
    ERR_SPELL_FAILED_SHAPESHIFT_FORM_S = 207,
    ERR_SPELL_OUT_OF_RANGE = 294,
    ERR_NOAMMO_S = 296,
    ERR_INVALID_ITEM_TARGET = 305,
    ERR_SPELL_FAILED_NOTUNSHEATHED = 309,
    ERR_PET_SPELL_OUT_OF_RANGE = 319,
    ERR_PET_SPELL_NOT_BEHIND = 320,
    ERR_PET_SPELL_DEAD = 321,
};

// The numbers cannot be computed from the power type: 0 to 3 run from 276 to 279, but 4 jumps to
// 344 and -2 takes 280. A power type outside the list falls back to the general failure error.
uint32_t PowerError(int32_t powerType) {
    switch (powerType) {
        case 0: return 276;
        case 1: return 277;
        case 2: return 278;
        case 3: return 279;
        case 4: return 344;
        case -2: return 280;
        default: return ERR_SPELL_FAILED_S;
    }
}

// A global that is not found reads as an empty string, so callers can copy the result at once and
// test its first character to see whether a text exists.
const char* Text(const char* key) {
    const char* text = GameUIFindText(key);
    return text != nullptr ? text : "";
}

// Looks at the first effect slot only: effect 57 is enough alone, while effect 36 also needs
// implicit target 5. The result decides whether a report tries the "_PET" variant of its text
// first.
bool IsPetSpell(const SpellRec* spell) {
    return spell->m_Effect[0] == 57 || (spell->m_Effect[0] == 36 && spell->m_ImplicitTargetA[0] == 5);
}

// A name in the current language (empty when the text has none).
const char* Loc(const DBLocString& text) {
    // Turning null into an empty string lets FormNames read the first character without a null
    // test of its own.
    const char* name = text.Get();
    return name != nullptr ? name : "";
}

// The names of the shapeshift forms a spell allows, joined with ", ".
bool FormNames(const SpellRec* spell, bool firstOnly, char* out, uint32_t size) {
    // The buffer must start as an empty string because the names are appended to it, and because
    // its first character later tells whether a name was found.
    out[0] = '\0';
    const int32_t rows = g_spellShapeshiftFormDB.GetNumRecords();
    // The mask bit is the row index, not an id read from the record, so the order of the table
    // matters: a mask of 0x5 selects rows 0 and 2. The limit of 32 keeps the shift below the width
    // of the mask.
    for (int32_t row = 0; row < rows && row < 32; ++row) {
        const SpellShapeshiftFormRec* form = g_spellShapeshiftFormDB.GetRecordByIndex(row);
        // A form with an empty name is skipped before the separator is written, so it leaves no
        // stray comma in the list.
        if (form == nullptr || !(spell->m_ShapeshiftMask & (1u << row)) || Loc(form->m_Name)[0] == '\0') {
            continue;
        }
        if (out[0] != '\0') {
            QStrPack(out, ", ", size);
        }
        QStrPack(out, Loc(form->m_Name), size);
        if (firstOnly) {
            break;
        }
    }
    // False means that no allowed form has a name. Both callers then show no error.
    return out[0] != '\0';
}

// The item subclass name of a class and subclass mask.
const char* SubclassName(int32_t itemClass, int32_t mask) {
    // A row whose mask equals the wanted one exactly is preferred, since it can name a whole group
    // of subclasses. The second loop is the fallback and names a single subclass: for mask 0x6
    // without an exact row, the first row of the class with subclass 1 or 2 gives the name.
    for (int32_t row = 0; row < g_itemSubClassMaskDB.GetNumRecords(); ++row) {
        const ItemSubClassMaskRec* rec = g_itemSubClassMaskDB.GetRecordByIndex(row);
        if (rec != nullptr && rec->m_classID == itemClass && int32_t(rec->m_SubClassMask) == mask) {
            return Loc(rec->m_Name);
        }
    }
    for (int32_t row = 0; row < g_itemSubClassDB.GetNumRecords(); ++row) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(row);
        // The range test has to come before the shift, because shifting a 32-bit value by a
        // negative count or by 32 and more is undefined.
        if (rec != nullptr && rec->m_classID == itemClass && rec->m_subClassID >= 0 && rec->m_subClassID < 32 &&
            (uint32_t(mask) & (1u << rec->m_subClassID))) {
            return Loc(rec->m_DisplayName);
        }
    }
    // Null, unlike an empty name, makes the caller show the reason text as it stands instead of
    // completing it.
    return nullptr;
}

// Searches item class 6 for the subclass; null again means that the reason text is shown without
// completion.
const char* ExoticAmmoName(int32_t subclass) {
    for (int32_t row = 0; row < g_itemSubClassDB.GetNumRecords(); ++row) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(row);
        if (rec != nullptr && rec->m_classID == 6 && rec->m_subClassID == subclass) {
            return Loc(rec->m_DisplayName);
        }
    }
    return nullptr;
}

// A missing record and a record without a first name both give null, so callers need one test for
// the two cases.
const char* ItemName(const ItemStats_C* stats) {
    return stats != nullptr && stats->m_name[0] != nullptr ? stats->m_name[0] : nullptr;
}

}  // namespace

// Returns the key of the script global, not the text to show; callers pass it through Text. A byte
// beyond the table gets a fixed key instead of reading past the array.
const char* GetStringReason(uint8_t reason) {
    return reason < NUM_SPELL_FAILED_REASONS ? kReasonKeys[reason] : "SPELL_FAILED_UNKNOWN";
}

// Reports a refused or failed cast of the active player.
void Spell_C_SpellFailed(int32_t spellId, uint8_t reason, int32_t a, int32_t b) {
    // The record may be null for an unknown id. The report still goes on, with the general error
    // and without the choices that need the record.
    const SpellRec* spell = SpellOf(spellId);
    GameUISignalEvent(SPELLEVENT_UPDATE_SHAPESHIFT_FORMS);
    uint32_t error = ERR_SPELL_FAILED_S;
    bool pet = false;
    if (spell != nullptr) {
        // the fizzle at the player (none without one)
        const CGPlayer_C* player = ActivePlayer();
        const NVeltrax::C3Vector at = player != nullptr ? player->GetPosition() : NVeltrax::C3Vector();
        // The sound comes before the test for SPELL_FAILED_DONT_REPORT, so a failure that shows no
        // text still fizzles.
        SndInterfacePlaySpellFizzleSound(spellId, player != nullptr ? &at : nullptr);
        // The category outranks the attribute bit: a spell of category 4 gets the potion error
        // even when bit 0x10 is set. That bit only separates abilities from spells among the
        // remaining categories.
        if (reason == SPELL_FAILED_NOT_READY) {
            const int32_t category = spell->m_Category;
            error = (category == 10 || category == 11)   ? ERR_FOOD_COOLDOWN
                    : (category == 4 || category == 9)   ? ERR_POTION_COOLDOWN
                    : (spell->m_Attributes & 0x10u) != 0 ? ERR_ABILITY_COOLDOWN
                                                         : ERR_SPELL_COOLDOWN;
        }
        // The case numbers are positions in kReasonKeys, for example 29 for
        // SPELL_FAILED_ITEM_NOT_READY and 71 for SPELL_FAILED_OUT_OF_RANGE. A reason without a
        // case keeps the error chosen so far, which is how the cooldown errors set above survive.
        switch (reason) {
            case 29: error = ERR_ITEM_COOLDOWN; break;
            case 23: error = ERR_HUNGER_SATIATED; break;
            case 97: error = ERR_THIRST_SATIATED; break;
            case 100: error = ERR_SPELL_FAILED_TOTEMS; break;
            case 73: error = ERR_SPELL_FAILED_REAGENTS; break;
            case 17: error = ERR_SPELL_FAILED_EQUIPPED_ITEM; break;
            case 18: error = ERR_SPELL_FAILED_EQUIPPED_ITEM_CLASS_S; break;
            case 6: error = ERR_GENERIC_NO_TARGET; break;
            case 71: error = ERR_SPELL_OUT_OF_RANGE; break;
            case 36: error = ERR_NOAMMO_S; break;
            case 68: error = ERR_SPELL_FAILED_SHAPESHIFT_FORM_S; break;
            case 7:
                // Bad targets get the item error only when the spell's target mask has bit 0x10;
                // otherwise the general error carries the reason text.
                if (spell->m_Targets & 0x10u) {
                    error = ERR_INVALID_ITEM_TARGET;
                }
                break;
            case 51: error = ERR_SPELL_FAILED_NOTUNSHEATHED; break;
            default: break;
        }
        pet = IsPetSpell(spell);
    }
    CGPlayer_C* player = ActivePlayer();
    // This also stands before the silent return, so a failure that is not reported still clears
    // the tracking target.
    if (player != nullptr && player->IsTracking(1)) {
        player->ClearTrackingTarget(false, false);
    }
    // From here on nothing happens for a silent failure: no history update, no log line, no error
    // and no cancel of the modal spell.
    if (reason == SPELL_FAILED_DONT_REPORT) {
        return;
    }
    char text[128] = {};
    if (pet) {
        // The longest key in the table has 40 characters, so with "_PET" and the terminator it
        // needs 45 of the 64 bytes.
        char key[64];
        QStrPrintf(key, sizeof key, "%s_PET", GetStringReason(reason));
        QStrCopy(text, Text(key), sizeof text);
    }
    // Covers ordinary spells as well as pet spells whose "_PET" text is missing or empty.
    if (text[0] == '\0') {
        QStrCopy(text, Text(GetStringReason(reason)), sizeof text);
    }
    // The history keeps the shared cooldown of a spell that is not ready.
    SpellHistoryCastFailed(spellId, reason);

    // Stays null for reasons that need no name and for failed lookups; the reason text is then
    // shown uncompleted. The names buffer is declared outside the switch because name may still
    // point into it afterwards.
    const char* name = nullptr;
    char names[512];
    switch (reason) {
        case SPELL_FAILED_EQUIPPED_ITEM_CLASS: name = SubclassName(a, b); break;
        case SPELL_FAILED_NEED_EXOTIC_AMMO: name = ExoticAmmoName(a); break;
        case SPELL_FAILED_ONLY_SHAPESHIFT:
            if (spell == nullptr || !FormNames(spell, false, names, sizeof names)) {
                return;
            }
            name = names;
            break;
        case SPELL_FAILED_REAGENTS:
        case SPELL_FAILED_TOTEMS: {
            // The spell id fills the low 32 bits under a fixed high part, so spell 5 gives
            // 0xB000000000000005. The cast to uint32_t keeps a negative id from spreading its sign
            // into the high part.
            const uint64_t guid = 0xB000000000000000ull | uint32_t(spellId);
            const ItemStats_C* stats =
                g_itemDBCache.GetRecord(a, guid, SpellMissingItemCallback, reinterpret_cast<void*>(uintptr_t(reason)));
            // The item is not available yet. SpellMissingItemCallback raises the error once the
            // record arrives, using the reason packed into the parameter pointer.
            if (stats == nullptr) {
                return;
            }
            name = ItemName(stats);
            break;
        }
        case SPELL_FAILED_REQUIRES_SPELL_FOCUS:
            if (const SpellFocusObjectRec* focus = g_spellFocusObjectDB.GetRecord(a)) {
                name = Loc(focus->m_Name);
            }
            break;
        case SPELL_FAILED_NO_POWER: {
            // The error is displayed first because the log line is taken from the last error
            // string, read right after it.
            GameUIDisplayError(PowerError(spell != nullptr ? spell->m_PowerType : 0));
            const char* last = s_ui.lastErrorString != nullptr ? s_ui.lastErrorString() : "";
            UnitCombatLogSpellFail(player, spellId, last != nullptr ? last : "");
            return;
        }
        default: break;
    }
    if (name != nullptr) {
        char complete[256];
        QStrFormatText(complete, sizeof complete, text, name);
        UnitCombatLogSpellFail(player, spellId, complete);
        // The text is passed as an argument and not as the format, so a percent sign in a script
        // text or a name is printed instead of being interpreted.
        GameUIDisplayError(error, "%s", complete);
        return;
    }
    UnitCombatLogSpellFail(player, spellId, text);
    GameUIDisplayError(error, "%s", text);
    // Spell_C_CancelSpell raises the failure event itself when the active player is the caster, so
    // this branch raises none. The event is signalled here only when no modal spell exists; when a
    // different spell is modal, neither branch runs and that cast continues.
    if (spellId != 0 && spellId == s_spell.modalSpell) {
        Spell_C_CancelSpell(true, true, reason);
    } else if (s_spell.modalSpell == 0 && reason != SPELL_FAILED_SPELL_IN_PROGRESS) {
        GameUISignalEvent(reason == SPELL_FAILED_INTERRUPTED || reason == SPELL_FAILED_INTERRUPTED_COMBAT
                              ? SPELLEVENT_CAST_INTERRUPTED
                              : SPELLEVENT_CAST_FAILED);
    }
}

// The item cache delivered the item a reagent or tool report names.
void SpellMissingItemCallback(int32_t itemId, const uint64_t&, void* param, bool) {
    // Undoes the packing done by Spell_C_SpellFailed: the reason travelled as the pointer's value,
    // so the parameter must not be dereferenced.
    const uint8_t reason = uint8_t(reinterpret_cast<uintptr_t>(param));
    char text[128];
    QStrCopy(text, Text(GetStringReason(reason)), sizeof text);
    const uint32_t error = reason == SPELL_FAILED_REAGENTS ? ERR_SPELL_FAILED_REAGENTS
                           : reason == SPELL_FAILED_TOTEMS ? ERR_SPELL_FAILED_TOTEMS
                                                           : ERR_SPELL_FAILED_S;
    const char* name = ItemName(g_itemDBCache.GetRecord(itemId));
    char complete[256];
    QStrFormatText(complete, sizeof complete, text, name != nullptr ? name : "UNKNOWN");
    GameUIDisplayError(error, "%s", complete);
}

namespace spellsinternal {

// The pet's failure, shown as an error only.
int PetSpellFailedHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t spellId = 0;
    uint8_t unused = 0, reason = 0;
    // The reads follow the message layout of a 32-bit id and two bytes. The middle byte has to be
    // read, though it is not used, to reach the reason behind it.
    msg->Get(spellId).Get(unused).Get(reason);
    const SpellRec* spell = SpellOf(int32_t(spellId));
    // The overrun test covers all three reads at once, so a message that is too short is dropped
    // before its reason is used.
    if (msg->IsOverrun() || spell == nullptr) {
        return 1;
    }
    switch (reason) {
        case SPELL_FAILED_CASTER_DEAD: GameUIDisplayError(ERR_PET_SPELL_DEAD); break;
        // Position 40 in kReasonKeys is SPELL_FAILED_NOT_BEHIND.
        case 40: GameUIDisplayError(ERR_PET_SPELL_NOT_BEHIND); break;
        case SPELL_FAILED_NOT_READY:
            GameUIDisplayError((spell->m_Attributes & 0x10u) ? ERR_ABILITY_COOLDOWN : ERR_SPELL_COOLDOWN);
            break;
        case SPELL_FAILED_NO_POWER: GameUIDisplayError(PowerError(spell->m_PowerType)); break;
        case SPELL_FAILED_ONLY_SHAPESHIFT: {
            char name[128];
            // Asks for the first named form only, whereas the player's report lists all that the
            // spell allows.
            if (FormNames(spell, true, name, sizeof name)) {
                char complete[256];
                QStrFormatText(complete, sizeof complete, Text(GetStringReason(reason)), name);
                GameUIDisplayError(ERR_SPELL_FAILED_SHAPESHIFT_FORM_S, "%s", complete);
            }
            break;
        }
        case SPELL_FAILED_OUT_OF_RANGE: GameUIDisplayError(ERR_PET_SPELL_OUT_OF_RANGE); break;
        default: GameUIDisplayError(ERR_SPELL_FAILED_S, "%s", Text(GetStringReason(reason))); break;
    }
    return 1;
}

}  // namespace spellsinternal

// Ends the pending or waiting cast: targeting mode without a message, a
// modal spell with the cancel message when asked; the previous modal pair
// comes back.
void Spell_C_CancelSpell(bool report, bool tellServer, uint8_t reason) {
    // Looked up at the start because the caster is needed for the visuals and the event, and its
    // guid is cleared at the end. The result may be null, hence the tests below.
    CGUnit_C* caster = UnitOf(s_spell.currentCast.caster);
    // Targeting mode takes precedence: while it is active only the flags are cleared, and no
    // cancel message or visual stop is issued even if tellServer is set.
    if (s_spell.targetingFlags != 0) {
        s_spell.targetingFlags = 0;
        RefreshSelections();
    } else if (s_spell.modalSpell != 0) {
        if (tellServer) {
            SendSpellMessage(CMSG_CANCEL_CAST, s_spell.modalSpell);
        }
        // Position 5 in kReasonKeys is SPELL_FAILED_AUTOTRACK_INTERRUPTED; for it the cast visuals
        // are left running.
        if (caster != nullptr && reason != 5) {
            SpellVisualsHandleCastStop(s_spell.modalSpell, caster, 2, reason);
        }
    }
    // Runs for both branches, after the message and visuals have used the old id. With modal spell
    // 100 and previous spell 200, the modal spell becomes 200 and the previous one 0; without a
    // previous pair both end at 0.
    s_spell.modalSpell = s_spell.prevModalSpell;
    s_spell.modalItem = s_spell.prevModalItem;
    s_spell.prevModalSpell = 0;
    s_spell.prevModalItem = 0;
    RefreshSelections();
    DeletePlacementModel();
    GameUISetCursorMode(0);
    // The events describe the active player's own cast, so a cast by another unit ends without
    // them and keeps its caster guid.
    if (caster != nullptr && caster->GetGUID() == ClntObjMgrGetActivePlayer()) {
        CGUnit_C::SpellCancelled(s_spell.currentCast.spell);
        if (!report) {
            GameUISignalEvent(SPELLEVENT_CAST_STOP);
        } else {
            GameUISignalEvent(reason == SPELL_FAILED_INTERRUPTED || reason == SPELL_FAILED_INTERRUPTED_COMBAT
                                  ? SPELLEVENT_CAST_INTERRUPTED
                                  : SPELLEVENT_CAST_FAILED);
        }
        s_spell.currentCast.caster = 0;
    }
}

// Only asks the server; no local channel state changes here.
void Spell_C_CancelChannelSpell(int32_t spell) { SendSpellMessage(CMSG_CANCEL_CHANNELLING, spell); }

void Spell_C_CancelAutoRepeat() {
    // The guard makes repeated calls harmless: the id is cleared after the first message, so
    // neither the message nor the event is sent twice.
    if (s_spell.autoRepeatingSpell != 0) {
        SendSpellMessage(CMSG_CANCEL_AUTO_REPEAT_SPELL, 0);
        s_spell.autoRepeatingSpell = 0;
        GameUISignalEvent(SPELLEVENT_STOP_AUTOREPEAT);
    }
}

void Spell_C_CancelCombatSpell() {
    // Only a modal spell that waits for the next swing is cancelled, and without a report, so the
    // player's event is a stop and not a failure.
    if (OnNextSwing(SpellOf(s_spell.modalSpell))) {
        Spell_C_CancelSpell(false, true, SPELL_FAILED_ERROR);
    }
    // Tested after the cancel above, which may already have moved the previous pair into the modal
    // place. Otherwise this drops a waiting swing spell from beneath the modal one, which stays
    // untouched.
    if (OnNextSwing(SpellOf(s_spell.prevModalSpell))) {
        // The cancel message is sent only when the previous spell has no item with it; the local
        // pair is cleared either way.
        if (s_spell.prevModalItem == 0) {
            SendSpellMessage(CMSG_CANCEL_CAST, s_spell.prevModalSpell);
        }
        s_spell.prevModalSpell = 0;
        s_spell.prevModalItem = 0;
    }
}

// An id without a record does nothing: the callers pass ids a script or
// the server chose.
void Spell_C_CancelAura(int32_t spellId) {
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        return;
    }
    // Bit 0x2000 without bit 0x4 selects the far sight toggle in place of the aura message: 0x2000
    // toggles, while 0x2004 goes on to the message. This path returns even when there is no active
    // player.
    if ((spell->m_AttributesEx & 0x2000u) && !(spell->m_AttributesEx & 0x4u)) {
        if (CGPlayer_C* player = ActivePlayer()) {
            player->ToggleFarSight();
        }
        return;
    }
    SendSpellMessage(CMSG_CANCEL_AURA, spellId);
}
