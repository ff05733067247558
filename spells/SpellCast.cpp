// The active player's cast: the request checks in their order, the choice
// between sending at once and targeting mode, the two cast messages with
// their target block, and the module's start and end.

#include <cstring>

#include "base/ConsoleOutput.h"
#include "base/String.h"
#include "base/os/Time.h"
#include "dbcache/DBCache.h"
#include "net/ClientServices.h"
#include "sound/Sound.h"
#include "spells/SpellsInternal.h"

namespace spellsinternal {

// One cast lives here at a time. Spell_C_CastSpell fills currentCast and the modal fields,
// Spell_C_TargetSpell puts the targets still missing in targetingFlags, and SendCast sends the
// message once no bit is left there. The getters further down hand out references into this
// object, so a value read through them changes with the next cast.
SpellState s_spell;
// Callbacks supplied by the interface. They may be null, so the code here tests a callback before
// calling it.
SPELLUIIMPORTS s_ui;

CGPlayer_C* ActivePlayer() { return ObjectOf<CGPlayer_C>(ClntObjMgrGetActivePlayer(), TYPE_PLAYER); }

void SendMessage(CDataStore& msg) {
    // Finalize comes before the send and after the last Put, so callers must have written the
    // whole message, id first, by now.
    msg.Finalize();
    ClientServices_Send(&msg);
}

void SendSpellMessage(uint32_t id, int32_t spell) {
    CDataStoreCache<16> msg;
    msg.Put(id);
    // The auto-repeat cancel goes out as a bare id with no spell after it, which is why its caller
    // can pass 0 as the spell.
    if (id != CMSG_CANCEL_AUTO_REPEAT_SPELL) {
        msg.Put(uint32_t(spell));
    }
    SendMessage(msg);
}

void RefreshSelections() {
    GameUIRefresh(GAMEUIREFRESH_SPELLBOOK_SELECTION);
    GameUIRefresh(GAMEUIREFRESH_ACTIONBAR_SELECTION);
}

void Refresh(uint32_t what) {
    if (s_ui.refresh != nullptr) {
        s_ui.refresh(what);
    }
}

// Squared distance, which spares a square root. Compare it with a squared range: (0,0,0) and
// (3,4,0) give 25, to be tested against 5 * 5 and not 5.
float DistanceSq(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b) { return (a - b).SquaredMag(); }

}  // namespace spellsinternal

using namespace spellsinternal;

namespace {

// One table drives registration, removal and Spell_C_HandleMessage, so a row added to it is
// covered in all three places.
struct HANDLERROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};
// The server's spell messages, in registration order.
const HANDLERROW kHandlers[] = {
    {SMSG_CAST_RESULT, CastResultHandler},
    {SMSG_SPELL_START, SpellStartHandler},
    {SMSG_SPELL_GO, SpellStartHandler},
    {SMSG_SPELL_FAILURE, SpellFailedHandler},
    {SMSG_PET_CAST_FAILED, PetSpellFailedHandler},
    {SMSG_SPELL_COOLDOWN, SpellCooldownHandler},
    {SMSG_ITEM_COOLDOWN, ItemCooldownHandler},
    {SMSG_COOLDOWN_EVENT, CooldownEvent},
    {SMSG_CLEAR_COOLDOWN, CooldownEvent},
    {SMSG_COOLDOWN_CHEAT, CooldownCheat},
    {SMSG_PET_TAME_FAILURE, PetTameFailure},
    {SMSG_SPELL_DELAYED, SpellDelayed},
    {SMSG_CHANNEL_START, SpellChannelStart},
    {SMSG_CHANNEL_UPDATE, SpellChannelUpdate},
    {SMSG_ADD_DYNAMIC_TARGET, SpellAddDynamicTarget},
    {SMSG_PLAY_SPELL_VISUAL_KIT, PlaySpellVisualKit},
    {SMSG_SET_FLAT_SPELL_MODIFIER, SetSpellModifier},
    {SMSG_SET_PCT_SPELL_MODIFIER, SetSpellModifier},
};

// This and the attack effect are compared with the spell's first effect only. Such spells leave
// Spell_C_CastSpell early and never reach SendCast from there.
constexpr uint32_t kTradeSkillEffect = 47;
constexpr uint32_t kAttackEffect = 78;
constexpr uint32_t kEquippedSlotRanged = 17;
constexpr uint32_t kEquippedSlotMainHand = 15;
// An item cast takes over the modal fields only if the item carries this flag; a cast without an
// item always does.
constexpr uint32_t kItemFlagModalCast = 0x00400000;
// In milliseconds, so 1000 seconds, or a little under 17 minutes.
constexpr uint32_t kCastVisualTimeoutMs = 1000000;

// The two extra values carry details for reasons that have some, such as the item class and
// subclass mask for a missing equipped item; -1 stands for no detail.
void Fail(int32_t spell, uint8_t reason, int32_t a = -1, int32_t b = -1) { Spell_C_SpellFailed(spell, reason, a, b); }

// The item in one of the player's own slots, or null.
CGItem_C* SlotItem(CGPlayer_C* player, uint32_t slot) {
    const uint64_t guid = player->m_inventory.GetItemGUID(slot);
    return ObjectOf<CGItem_C>(guid, TYPE_ITEM);
}

// The needed-targets mask a spell starts with.
uint16_t NeededTargets(const SpellRec* spell) {
    // Starts from the low 16 bits of the spell's own mask and adjusts them by its first implicit
    // target alone. A spell with m_Targets 0 and implicit target 6 ends up needing just
    // TARGET_FLAG_ENEMY. A result of 0 means that nothing has to be picked and the cast can go at
    // once.
    uint32_t mask = spell->m_Targets & 0xFFFFu;
    switch (spell->m_ImplicitTargetA[0]) {
        case 1: mask &= ~uint32_t(TARGET_FLAG_DEAD); break;
        case 5: mask &= ~uint32_t(TARGET_FLAG_CORPSE); break;
        case 6: mask |= TARGET_FLAG_ENEMY; break;
        case 21:
        case 45: mask |= TARGET_FLAG_FRIEND; break;
        case 23: mask |= TARGET_FLAG_OBJECT; break;
        case 25: mask |= TARGET_FLAG_UNIT; break;
        case 26: mask |= TARGET_FLAG_OBJECT_OR_ITEM; break;
        case 35: mask |= TARGET_FLAG_PARTY; break;
        default: break;
    }
    return uint16_t(mask);
}

// Where an item that casts sits: its container slot (255 for the player's
// own slots) and its slot in that container; false with the console line
// said when it cannot be placed.
bool PlaceItem(uint64_t itemGuid, int32_t spell, uint8_t& containerSlot, uint8_t& slot, uint8_t& spellIndex) {
    // The three output values are written only on success, so a caller must not use them after
    // false. Each failed lookup prints its own console line, which tells which step went wrong.
    CGItem_C* item = ObjectOf<CGItem_C>(itemGuid, TYPE_ITEM);
    if (item == nullptr) {
        ConsoleWrite("Casting item not found", DEFAULT_COLOR);
        return false;
    }
    CGObject_C* container = item->GetContainedIn() != 0 ? OBJECT_PTR(item->GetContainedIn()) : nullptr;
    if (container == nullptr) {
        ConsoleWrite("Casting item's container not found", DEFAULT_COLOR);
        return false;
    }
    const CGBag_C* bag = ObjectBag(container);
    int32_t index = -1;
    // A container that is not a bag gives a null pointer here. The loop is then skipped, index
    // stays -1 and the item is reported as not found in its container.
    for (uint32_t i = 0; bag != nullptr && i < bag->slotCount; ++i) {
        if (bag->GetItemGUID(i) == itemGuid) {
            index = int32_t(i);
            break;
        }
    }
    if (index < 0) {
        ConsoleWrite("Casting item not found in container", DEFAULT_COLOR);
        return false;
    }
    CGPlayer_C* owner = ObjectOf<CGPlayer_C>(item->GetOwner(), TYPE_PLAYER);
    if (owner == nullptr) {
        ConsoleWrite("Active player not found", DEFAULT_COLOR);
        return false;
    }
    const uint32_t bagSlot = owner->FindSlotIndex(container->GetGUID());
    // Accepts 0 to 43 and the special value 255. A container found at slot 20 passes, while 44 to
    // 254 are refused.
    if (bagSlot > 43 && bagSlot != 255) {
        ConsoleWrite("Object not in container belonging to active player", DEFAULT_COLOR);
        return false;
    }
    const ItemStats_C* stats = g_itemDBCache.GetRecord(item->GetEntryID());
    if (stats == nullptr) {
        ConsoleWrite("Casting item doesn't have stats", DEFAULT_COLOR);
        return false;
    }
    // The server is sent the position of the spell within the item, not its id, so the matching
    // entry must also have trigger 0. An item whose third entry matches yields spellIndex 2.
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        if (stats->m_spellID[i] == spell && stats->m_spellTrigger[i] == 0) {
            containerSlot = uint8_t(bagSlot);
            slot = uint8_t(index);
            spellIndex = uint8_t(i);
            return true;
        }
    }
    ConsoleWrite("Casting item doesn't have spell used", DEFAULT_COLOR);
    return false;
}

}  // namespace

// Runs a message through the same table without the network layer, passing null as the handler's
// first argument just as registration does. An id that is not in the table returns 0.
int Spell_C_HandleMessage(uint32_t msgId, uint32_t time, CDataStore* msg) {
    for (const HANDLERROW& row : kHandlers) {
        if (row.id == msgId) {
            return row.handler(nullptr, msgId, time, msg);
        }
    }
    return 0;
}

// Keeps a copy of the structure, so the caller need not keep its own alive. Null puts back an
// empty set, after which the null tests on the callbacks take effect.
void SpellUISetImports(const SPELLUIIMPORTS* imports) { s_ui = imports != nullptr ? *imports : SPELLUIIMPORTS(); }

const SPELLUIIMPORTS& SpellUIImports() { return s_ui; }

namespace {

// What the unit checks and the mover's tracker ask of the spells.
UNITSPELLIMPORTS UnitImports() {
    // The lambdas capture nothing and read s_ui when they are called, not when they are installed.
    // Interface callbacks set or replaced after Spell_C_Initialize are therefore picked up without
    // installing these again.
    UNITSPELLIMPORTS imports;
    imports.spellOnCooldown = [](int32_t spell, int pet) {
        return Spell_C_GetSpellCooldown(spell, pet != 0 ? SPELL_HISTORY_PET : SPELL_HISTORY_PLAYER, nullptr, nullptr,
                                        nullptr);
    };
    imports.itemOnCooldown = [](int32_t item) { return Spell_C_GetItemCooldown(item, nullptr, nullptr, nullptr); };
    imports.manaCost = [](const SpellRec* spell, int pet) {
        return spell != nullptr ? Spell_C_GetManaCost(spell->m_ID, pet) : 0;
    };
    imports.spellFailed = [](int32_t spell, uint32_t reason, int32_t a, int32_t b) {
        Spell_C_SpellFailed(spell, uint8_t(reason), a, b);
    };
    imports.petTameFailure = [](uint32_t reason) { Spell_C_PetTameFailure(uint8_t(reason)); };
    imports.cancels = [](const SpellRec* spell, SPELLCANCELKIND kind) {
        switch (kind) {
            case SPELLCANCEL_STUN: return Spell_C_CancelsStun(spell);
            case SPELLCANCEL_SILENCE: return Spell_C_CancelsSilence(spell);
            case SPELLCANCEL_PACIFY: return Spell_C_CancelsPacify(spell);
            case SPELLCANCEL_FEAR: return Spell_C_CancelsFear(spell);
            case SPELLCANCEL_CONFUSION: return Spell_C_CancelsConfuse(spell);
        }
        // Reached only for a kind the switch doesn't list, which then counts as cancelling
        // nothing.
        return false;
    };
    imports.playerPet = []() -> uint64_t { return s_ui.petGuid != nullptr ? s_ui.petGuid() : 0; };
    imports.knownSpellBits = [](uint32_t* bitCount) -> const uint8_t* {
        return s_ui.knownSpellBits != nullptr ? s_ui.knownSpellBits(bitCount) : nullptr;
    };
    imports.petSpells = []() -> const int32_t* { return s_ui.petSpells != nullptr ? s_ui.petSpells() : nullptr; };
    imports.gameMinutesOfDay = [](int32_t* minutes) {
        return s_ui.gameMinutesOfDay != nullptr && s_ui.gameMinutesOfDay(minutes);
    };
    // The tracker holds ids rather than objects, so the item is looked up afresh at the moment of
    // the cast. If the lookup gives null, the request runs as a cast of the player's own, without
    // an item. The result of the request is dropped.
    imports.trackedCast = [](int32_t spell, uint64_t item, uint64_t target) {
        Spell_C_CastSpell(spell, ObjectOf<CGItem_C>(item, TYPE_ITEM), target);
    };
    imports.autoTrackComplete = Spell_C_AutoTrackComplete;
    imports.raceClassInfo = SpellTableLookupInfo;
    imports.ability = SpellTableLookupAbility;
    imports.petAbility = SpellTableLookupPetAbility;
    return imports;
}

}  // namespace

// Registers the server's spell messages and starts the casting state empty.
void Spell_C_Initialize() {
    for (const HANDLERROW& row : kHandlers) {
        ClientServices_SetMessageHandler(row.id, row.handler, nullptr);
    }
    const UNITSPELLIMPORTS imports = UnitImports();
    UnitSpellSetImports(&imports);
    s_spell.modalSpell = 0;
    s_spell.modalItem = 0;
    s_spell.prevModalSpell = 0;
    s_spell.prevModalItem = 0;
    s_spell.targetingFlags = 0;
    s_spell.autoRepeatingSpell = 0;
    s_spell.stringTarget[0] = '\0';
    Spell_C_ClearSpellModifiers();
}

// Removes the message handlers and forgets every cooldown.
void Spell_C_Destroy() {
    // Goes through the table used for registration, so each handler set by Spell_C_Initialize is
    // cleared again.
    for (const HANDLERROW& row : kHandlers) {
        ClientServices_ClearMessageHandler(row.id);
    }
    UnitSpellSetImports(nullptr);
    DeletePlacementModel();
    s_spell.targetingFlags = 0;
    Spell_C_ClearCooldowns();
}

// Zero means that no modal spell is set, the same test that Spell_C_IsModal makes.
int32_t Spell_C_GetModalSpell() { return s_spell.modalSpell; }
const uint64_t& Spell_C_GetModalItem() { return s_spell.modalItem; }
bool Spell_C_IsModal() { return s_spell.modalSpell != 0; }
int32_t Spell_C_GetAutoRepeatingSpell() { return s_spell.autoRepeatingSpell; }
const uint64_t& Spell_C_GetCurrentCaster() { return s_spell.currentCast.casterSource; }
const uint64_t& Spell_C_GetCurrentTarget() { return s_spell.currentCast.unitTarget; }
// Gives write access to the cast being built. Changes made before SendCast runs go into the
// message, so targetFlags has to be kept in step with the target fields.
SpellCast& Spell_C_CurrentCast() { return s_spell.currentCast; }

// Appends the target block: the flags, then only the fields they name.
void SpellPutCastTargets(const SpellCast& cast, CDataStore& msg) {
    // The order of the fields is the wire format and must stay the same as in SpellGetCastTargets.
    // Several flags can share one field, which is still written once: 0x0002 and 0x8002 both put
    // unitTarget a single time after the flags.
    const uint16_t flags = cast.targetFlags;
    msg.Put(flags);
    if (flags & 0x8802) {
        msg.Put(cast.unitTarget);
    }
    if (flags & 0x1010) {
        msg.Put(cast.itemTarget);
    }
    if (flags & TARGET_FLAG_SOURCE_LOCATION) {
        msg.Put(cast.source.x).Put(cast.source.y).Put(cast.source.z);
    }
    if (flags & TARGET_FLAG_DEST_LOCATION) {
        msg.Put(cast.destination.x).Put(cast.destination.y).Put(cast.destination.z);
    }
    if (flags & TARGET_FLAG_STRING) {
        // The text goes out at its full fixed size, whatever its length, and the reader takes the
        // same number of bytes.
        msg.PutData(cast.text, SPELL_STRING_TARGET_SIZE);
    }
}

// Reads a target block; the text is kept terminated within its 128 bytes.
bool SpellGetCastTargets(SpellCast& cast, CDataStore& msg) {
    // Fields whose flags are not set keep what the cast held before, so pass a fresh SpellCast if
    // old targets must not show through. The overrun test comes last, which means that the cast
    // may already be partly overwritten when this returns false.
    uint16_t flags = 0;
    msg.Get(flags);
    cast.targetFlags = flags;
    if (flags & 0x8802) {
        msg.Get(cast.unitTarget);
    }
    if (flags & 0x1010) {
        msg.Get(cast.itemTarget);
    }
    if (flags & TARGET_FLAG_SOURCE_LOCATION) {
        msg.Get(cast.source.x).Get(cast.source.y).Get(cast.source.z);
    }
    if (flags & TARGET_FLAG_DEST_LOCATION) {
        msg.Get(cast.destination.x).Get(cast.destination.y).Get(cast.destination.z);
    }
    if (flags & TARGET_FLAG_STRING) {
        msg.GetData(cast.text, SPELL_STRING_TARGET_SIZE);
        cast.text[SPELL_STRING_TARGET_SIZE - 1] = '\0';
    }
    return !msg.IsOverrun();
}

// Sends the cast (or the item use) with its targets, then starts the cast
// visuals, the shared cast cooldown and auto-repeat as the spell asks.
void SendCast(SpellCast& cast, bool silent) {
    // A source that differs from the caster means an item is casting. Spell_C_CastSpell stores the
    // player's own id as the source when there is no item, which gives 0 here and selects
    // CMSG_CAST_SPELL.
    const uint64_t item = cast.casterSource != cast.caster ? cast.casterSource : 0;
    // The placement model and targeting cursor are removed before the checks that can return
    // early, so targeting mode's display ends even when no message goes out.
    DeletePlacementModel();
    GameUISetCursorMode(0);
    CGUnit_C* caster = UnitOf(cast.caster);
    if (caster == nullptr) {
        return;
    }
    CDataStoreCache<256> msg;
    if (item != 0) {
        uint8_t containerSlot = 0, slot = 0, spellIndex = 0;
        // When the item cannot be placed, nothing is sent and the visuals, modal fields and
        // cooldown below are left alone.
        if (!PlaceItem(item, cast.spell, containerSlot, slot, spellIndex)) {
            return;
        }
        msg.Put(uint32_t(CMSG_USE_ITEM)).Put(containerSlot).Put(slot).Put(spellIndex);
    } else {
        msg.Put(uint32_t(CMSG_CAST_SPELL)).Put(uint32_t(cast.spell));
    }
    SpellPutCastTargets(cast, msg);
    SendMessage(msg);

    const bool isActive = caster->GetGUID() == ClntObjMgrGetActivePlayer();
    // Cast visuals are for the active player only. A cast that is not modal shows them only if the
    // unit is not already casting, so using an item doesn't replace the visuals of a cast in
    // progress.
    if (isActive && !silent && (s_spell.castIsModal || caster->m_castingSpell == 0)) {
        SpellVisualsHandleCastStart(cast.spell, cast, caster, kCastVisualTimeoutMs);
    }
    // A cast that is not modal must not stay recorded as the modal spell, so the pair saved before
    // it is put back.
    if (!s_spell.castIsModal && cast.spell == s_spell.modalSpell) {
        s_spell.modalSpell = s_spell.prevModalSpell;
        s_spell.modalItem = s_spell.prevModalItem;
        RefreshSelections();
    }
    const SpellRec* spell = SpellOf(cast.spell);
    if (spell == nullptr) {
        return;
    }
    // Comes after the send, so a cast that stopped at one of the returns above records nothing in
    // the history.
    SpellHistoryCastSent(spell, OsGetAsyncTimeMsPrecise());
    if (spell->m_AttributesExB & 0x20u) {
        s_spell.autoRepeatingSpell = cast.spell;
        GameUISignalEvent(SPELLEVENT_START_AUTOREPEAT);
        if (isActive) {
            // The cast to CGPlayer_C is valid because isActive has established that this unit is
            // the active player.
            static_cast<CGPlayer_C*>(caster)->CombatModeLeave();
        }
    }
}

// Fills the targets the spell can take without the player, and sends the
// cast when none is left; true when the cast went or the object tried was
// taken (further targets may still be needed).
bool Spell_C_TargetSpell(CGUnit_C* caster, const SpellRec* spell, uint64_t target) {
    // Holds the targets still to be supplied. Bits are cleared as targets are filled in, and zero
    // is the signal to send.
    s_spell.targetingFlags = NeededTargets(spell);
    // A text stored beforehand is used up here: it is copied into the cast and then emptied, so it
    // cannot slip into a later spell. Without one, the bit stays set and Spell_C_SetStringTarget
    // can supply the text later.
    if ((s_spell.targetingFlags & TARGET_FLAG_STRING) && s_spell.stringTarget[0] != '\0') {
        QStrPrintf(s_spell.currentCast.text, SPELL_STRING_TARGET_SIZE, "%s", s_spell.stringTarget);
        s_spell.currentCast.targetFlags |= TARGET_FLAG_STRING;
        s_spell.stringTarget[0] = '\0';
        s_spell.targetingFlags &= uint16_t(~TARGET_FLAG_STRING);
    }
    RefreshSelections();
    if (s_spell.targetingFlags == 0) {
        SendCast(s_spell.currentCast, false);
        return true;
    }
    // For this implicit target no object is tried, and false sends Spell_C_CastSpell on to its
    // targeting mode.
    if (spell->m_ImplicitTargetA[0] == 16) {
        return false;
    }
    // An explicit target wins. Without one, a player's spell with attribute 0x200 tries the
    // main-hand item, and other spells try the locked target. The choice then goes through the
    // same function as a click on an object, so both follow the same rules.
    uint64_t tryGuid = target;
    if (tryGuid == 0) {
        if (caster->IsA(TYPE_PLAYER) && (spell->m_Attributes & 0x200u)) {
            tryGuid = static_cast<CGPlayer_C*>(caster)->m_inventory.GetItemGUID(kEquippedSlotMainHand);
        } else {
            tryGuid = GameUILockedTarget();
        }
    }
    CGObject_C* object = tryGuid != 0 ? OBJECT_PTR(tryGuid) : nullptr;
    return Spell_C_HandleSpriteClick(object);
}

// Stores a text for the spell that waits for one and resolves its targets
// again, so that a text-target spell never stays in targeting mode for
// want of a way to enter the text.
bool Spell_C_SetStringTarget(const char* text) {
    // Refused unless the current spell is waiting for a text, so a stray call cannot alter the
    // cast.
    if (!(s_spell.targetingFlags & TARGET_FLAG_STRING) || text == nullptr) {
        return false;
    }
    QStrCopy(s_spell.currentCast.text, text, SPELL_STRING_TARGET_SIZE);
    s_spell.currentCast.targetFlags |= TARGET_FLAG_STRING;
    s_spell.targetingFlags &= uint16_t(~TARGET_FLAG_STRING);
    RefreshSelections();
    // With other targets still open the text is kept in the cast and the player goes on choosing.
    // The call returns true either way.
    if (s_spell.targetingFlags == 0) {
        SendCast(s_spell.currentCast, false);
    }
    return true;
}

// The request: 1 when it was taken (sent, waiting for targets, or
// auto-repeat switched off), else 0 with its reason reported.
int Spell_C_CastSpell(int32_t spellId, CGItem_C* item, uint64_t target) {
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr || (spell->m_Attributes & 0x40u)) {
        return 0;
    }
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return 0;
    }
    // Asking again for the repeating spell switches it off. This comes before the other checks, so
    // being dead or out of range cannot prevent stopping, and the local state is cleared without
    // waiting for a reply.
    if (spellId == s_spell.autoRepeatingSpell) {
        SendSpellMessage(CMSG_CANCEL_AUTO_REPEAT_SPELL, 0);
        s_spell.autoRepeatingSpell = 0;
        GameUISignalEvent(SPELLEVENT_STOP_AUTOREPEAT);
        return 1;
    }
    // The message carries the id of the channelled spell, not of the new one. The request then
    // carries on, so the channel is cancelled even if a later check refuses the new spell.
    if (player->m_unit[UNIT_CHANNEL_SPELL] != 0) {
        SendSpellMessage(CMSG_CANCEL_CHANNELLING, int32_t(player->m_unit[UNIT_CHANNEL_SPELL]));
    }
    // The attack spell only acts as a press of the attack icon. The result is 0 because no cast is
    // started.
    if (spell->m_Effect[0] == int32_t(kAttackEffect)) {
        player->OnAttackIconPressed();
        return 0;
    }
    if (spell->m_Effect[0] == int32_t(kTradeSkillEffect)) {
        if (player->IsDeadOrGhost()) {
            Fail(spellId, SPELL_FAILED_CASTER_DEAD);
        } else if (spell->m_EffectMiscValue[0] != 0) {
            if (s_ui.setCraftType != nullptr) {
                s_ui.setCraftType(spell->m_EffectMiscValue[0]);
            }
        } else {
            const uint32_t bytes0 = player->m_unit[UNIT_FIELD_BYTES_0];
            // The lowest byte and the one above it are the lookup keys: a field value of 0x0401
            // gives 1 and 4. The second is the byte read as the class id further down.
            const SkillLineAbilityRec* ability =
                SpellTableLookupAbility(bytes0 & 0xFFu, (bytes0 >> 8) & 0xFFu, uint32_t(spellId));
            const SkillLineRec* line = ability != nullptr ? g_skillLineDB.GetRecord(ability->m_SkillLine) : nullptr;
            if (line != nullptr && s_ui.setSkillLine != nullptr) {
                s_ui.setSkillLine(line->m_ID);
            }
        }
        return 0;
    }
    // Repeating the spell that is already modal only plays a sound, with no failure reported.
    if (spellId == s_spell.modalSpell) {
        SndInterfacePlayInterfaceSound("igPlayerInviteDecline");
        return 0;
    }
    // While an earlier spell still waits for a target, a new one is refused and does not replace
    // it. Paths that give up targeting must therefore zero these flags, or later requests would
    // stop here.
    if (s_spell.targetingFlags != 0) {
        Fail(spellId, SPELL_FAILED_SPELL_IN_PROGRESS);
        return 0;
    }
    const bool modal = item == nullptr || (item->GetItemFlags() & kItemFlagModalCast) != 0;
    // A modal spell blocks any further request, item uses included, unless it is one that waits
    // for the next swing. Such a spell can be overlaid, and its fields are saved below.
    if (s_spell.modalSpell != 0 && !OnNextSwing(SpellOf(s_spell.modalSpell))) {
        Fail(spellId, SPELL_FAILED_SPELL_IN_PROGRESS);
        return 0;
    }
    if (player->IsDeadOrGhost() && !(spell->m_Attributes & 0x00800000u)) {
        Fail(spellId, SPELL_FAILED_CASTER_DEAD);
        return 0;
    }
    if (!Spell_C_HaveSpellTokens(player, spell, true) || !Spell_C_HaveEquippedSpellItems(player, spell, true)) {
        return 0;
    }
    if ((spell->m_Attributes & 0x2u) && SlotItem(player, kEquippedSlotRanged) == nullptr) {
        Fail(spellId, SPELL_FAILED_EQUIPPED_ITEM, spell->m_EquippedItemClass,
             int32_t(spell->m_EquippedItemSubclassMask));
        return 0;
    }
    // These spells need a nonzero low byte in the player's field. The class id changes only which
    // reason is reported, not whether the spell is refused.
    if ((spell->m_AttributesEx & 0x00500000u) && (player->GetPlayerField(PLAYER_FIELD_BYTES) & 0xFFu) == 0) {
        const uint32_t classId = (player->m_unit[UNIT_FIELD_BYTES_0] >> 8) & 0xFFu;
        Fail(spellId, classId == 4 ? SPELL_FAILED_NO_COMBO_POINTS : SPELL_FAILED_CASTER_AURASTATE);
        return 0;
    }
    const uint64_t itemGuid = item != nullptr ? item->GetGUID() : 0;
    if (!RangeCheckSelected(player, spell, itemGuid)) {
        return 0;
    }
    if (!player->CheckAndReportSpellInhibitFlags(spell, item)) {
        return 0;
    }
    // Starts attacking for spells that need it. It follows the other checks because it changes the
    // player's state, and a refused attack ends the request before any cast field is touched.
    if ((OnNextSwing(spell) || (spell->m_AttributesEx & 0x200u)) && !CGPlayer_C::IsInCombatMode()) {
        if (player->OnAttackIconPressed() == 0) {
            return 0;
        }
    }
    if (item != nullptr) {
        const ItemStats_C* stats = item->GetStats();
        SndInterfacePlayItemSound(2, stats != nullptr ? stats->m_displayInfoID : 0, false);
    } else {
        SndInterfacePlayInterfaceSound((spell->m_Attributes & 0x10u) ? "GAMEABILITYACTIVATE" : "GAMESPELLACTIVATE");
    }
    player->PendingPrecastInterrupt(0);

    // Starting from an empty SpellCast drops the targets, flags and text of the previous cast. It
    // must come before Spell_C_TargetSpell, which adds to targetFlags instead of resetting them.
    s_spell.currentCast = SpellCast();
    s_spell.currentCast.spell = spellId;
    s_spell.currentCast.casterSource = itemGuid != 0 ? itemGuid : player->GetGUID();
    s_spell.currentCast.caster = player->GetGUID();
    s_spell.castIsModal = modal;
    // Set before targeting, since SendCast may run inside Spell_C_TargetSpell and reads these
    // fields. If spell 100 waits for the next swing and spell 200 is cast, 100 moves to
    // prevModalSpell and 200 becomes modal.
    if (modal) {
        s_spell.prevModalSpell = s_spell.modalSpell;
        s_spell.prevModalItem = s_spell.modalItem;
        s_spell.modalSpell = spellId;
        s_spell.modalItem = itemGuid;
        RefreshSelections();
    }
    UnitEffectPreloadSpellEffects(spellId);
    if (Spell_C_TargetSpell(player, spell, target)) {
        RefreshSelections();
        return 1;
    }
    // The main-hand item was not accepted. Such a spell doesn't fall back to letting the player
    // pick a target, so it fails and the flags are zeroed for the next request.
    if (spell->m_Attributes & 0x200u) {
        s_spell.targetingFlags = 0;
        Fail(spellId, SPELL_FAILED_MAINHAND_EMPTY);
        RefreshSelections();
        return 0;
    }
    // A missing enemy target also fails at once. The reason depends on whether something is
    // locked: a locked but unsuitable target gives SPELL_FAILED_BAD_TARGETS, none at all gives
    // SPELL_FAILED_BAD_IMPLICIT_TARGETS.
    if (s_spell.targetingFlags & TARGET_FLAG_ENEMY) {
        s_spell.targetingFlags = 0;
        Fail(spellId, GameUILockedTarget() != 0 ? SPELL_FAILED_BAD_TARGETS : SPELL_FAILED_BAD_IMPLICIT_TARGETS);
        RefreshSelections();
        return 0;
    }
    // Enters targeting mode with targetingFlags still set, and the request counts as taken
    // although nothing has been sent. SendCast later sets the cursor mode back to 0 and deletes
    // the placement model.
    GameUISetCursorMode(1);
    if (s_ui.cursorModelSetSequence != nullptr) {
        s_ui.cursorModelSetSequence(16);
    }
    PreparePlacementModel();
    RefreshSelections();
    return 1;
}
