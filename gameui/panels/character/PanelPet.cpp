// The pet bar and the pet window: which unit is the player's pet, its ten
// actions with their autocast bits, its mode and order, and every command,
// each a message to the world server. The pet-spells message of the player
// module fills the bar.

#include <cstdio>
#include <cstring>

#include "base/String.h"
#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/SkillSeam.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelinternal;
using namespace panelservices;
using namespace gameerror;

// Keeps the player's pet and its bar in five static fields and turns clicks and script calls into
// messages to the world server. SetPet and SetAction store what the bar shows, and Signal tells
// the interface to read it again through the script functions in PetScript. Commands go the other
// way, through SendPetAction for orders, modes and casts and through SendActions for changes to
// the bar. The pet is kept as a GUID and looked up at each use, so a pet with no object on the
// client can still have a bar.
uint64_t CGPetInfo::m_pet = 0;
// Each entry packs one button: the id in bits 0-15, the type in bits 24-29 and the two autocast
// bits on top. 0 is an empty button, and so is a spell type with id 0.
uint32_t CGPetInfo::m_actions[CGPetInfo::NUM_PET_ACTIONS] = {};
// The mode is in the low byte and the standing order above it. 0x0101 is DEFENSIVE with FOLLOW.
uint32_t CGPetInfo::m_petMode = 0;
// The value of Now() at which the pet's time ends, with 0 reserved for a pet that has no time
// limit.
uint32_t CGPetInfo::m_expirationTime = 0;
// Worked out only when the pet's GUID changes, while the script function HasPetUI looks at the pet
// afresh on each call.
int32_t CGPetInfo::m_hasPetUI = 0;

namespace {

enum : uint32_t {
    CMSG_PET_SET_ACTION = 370,
    CMSG_PET_ACTION = 371,
    CMSG_PET_ABANDON = 372,
    CMSG_PET_RENAME = 373,
    CMSG_PET_CANCEL_AURA = 617,
    CMSG_PET_REQUEST_SPELLS = 631,
};
enum : uint32_t {
    EVENT_PET_BAR_UPDATE = 325,
    EVENT_PET_BAR_UPDATE_COOLDOWN = 326,
    EVENT_PET_BAR_SHOWGRID = 327,
    EVENT_PET_BAR_HIDEGRID = 328,
    EVENT_PET_DISMISS_START = 357,
    EVENT_PET_UI_UPDATE = 396,
    EVENT_PET_UI_CLOSE = 397,
};
enum : uint32_t {
    PETACTION_SPELL = 1,
    PETACTION_MODE = 6,
    PETACTION_ORDER = 7,
    PETACTION_AUTOCAST_ON = 0x40000000,
    PETACTION_AUTOCAST_ALLOWED = 0x80000000,
    // Leaves out the two autocast bits, so that an action with autocast switched on still compares
    // equal to the same action with it off.
    PETACTION_SAME_MASK = 0x3FFFFFFF,
};
enum : uint32_t { PET_ORDER_WAIT = 0, PET_ORDER_FOLLOW = 1, PET_ORDER_ATTACK = 2, PET_ORDER_DISMISS = 3 };
constexpr int32_t kPetTrainer = 3;  // the trainer type of a pet trainer
constexpr uint32_t kSpellPassive = 0x40;
constexpr uint32_t kUnitFlagRenameable = 0x10;
constexpr uint32_t kUnitFlagAbandonable = 0x20;
constexpr uint32_t kAuraSlots = 40;
constexpr uint32_t kMaxPetName = 47;

// Indexed by mode id. The tokens become part of the global string names that the bar uses, so
// their order and spelling both matter.
const char s_petModeTokens[3][32] = {"PASSIVE", "DEFENSIVE", "AGGRESSIVE"};
const char s_petOrdersTokens[4][32] = {"WAIT", "FOLLOW", "ATTACK", "DISMISS"};

// The mask 0x3F drops the autocast bits that share the top byte: 0xC1000ABC shifts down to 0xC1
// and gives type 1.
uint32_t TypeOf(uint32_t action) { return (action >> 24) & 0x3F; }
uint32_t IdOf(uint32_t action) { return action & 0xFFFF; }
// Types 1 to 5 all carry a spell id and are cast and drawn as spells, but SetAction applies its
// passive and autocast rules to type 1 alone.
bool IsSpellAction(uint32_t action) { return TypeOf(action) >= 1 && TypeOf(action) <= 5; }
bool Same(uint32_t a, uint32_t b) { return (a & PETACTION_SAME_MASK) == (b & PETACTION_SAME_MASK); }

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// Gives null when the GUID is 0, when no object is found for it or when the object is not a unit,
// so callers need only one test before they read unit fields.
CGUnit_C* PetUnit() {
    CGObject_C* o = OBJECT_PTR(CGPetInfo::Pet());
    return o != nullptr && o->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(o) : nullptr;
}

// The pet that has the pet window: a unit that can gain experience.
CGUnit_C* WindowPet() {
    CGUnit_C* pet = PetUnit();
    return pet != nullptr && pet->CanGainXP() ? pet : nullptr;
}

// The pet object, a unit summoned by the active player with a flag.
bool OwnPetHasFlag(uint32_t flag) {
    CGUnit_C* pet = PetUnit();
    const uint64_t player = ClntObjMgrGetActivePlayer();
    // The test for player 0 matters because a unit without a summoner holds 0 in that field and
    // would otherwise match when there is no active player.
    return pet != nullptr && player != 0 && pet->GetUnitGUID(UNIT_FIELD_SUMMONEDBY) == player &&
           (pet->GetUnitField(UNIT_FIELD_FLAGS) & flag) != 0;
}

const char* SpellIconTexture(int32_t icon) {
    const SpellIconRec* rec = g_spellIconDB.GetRecord(icon);
    return rec != nullptr ? rec->m_TextureFilename : nullptr;
}

// Sends one changed slot, or two when an action moved. The source pair goes first and is left out
// when sourceSlot is negative, so a plain change carries only the slot and its new action.
void SendActions(int32_t sourceSlot, uint32_t sourceAction, uint32_t slot, uint32_t action) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_PET_SET_ACTION)).Put(CGPetInfo::Pet());
    if (sourceSlot >= 0) {
        msg.Put(uint32_t(sourceSlot)).Put(sourceAction);
    }
    msg.Put(slot).Put(action);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// The icon a held pet action shows.
void ActionTexture(uint32_t action, char* out, uint32_t size) {
    // Emptied first, so an action with neither a spell type nor a known token leaves a valid empty
    // string for the cursor.
    out[0] = '\0';
    const uint32_t type = TypeOf(action), id = IdOf(action);
    if (IsSpellAction(action)) {
        const SpellRec* spell = g_spellDB.GetRecord(int32_t(id));
        const char* icon = spell != nullptr ? SpellIconTexture(spell->m_SpellIconID) : nullptr;
        QStrCopy(out, icon != nullptr ? icon : "", size);
        return;
    }
    const char* token = type == PETACTION_MODE    ? CGPetInfo::GetModeToken(id)
                        : type == PETACTION_ORDER ? CGPetInfo::GetOrdersToken(id)
                                                  : nullptr;
    if (token != nullptr) {
        char key[64];
        // Builds a name such as PET_ATTACK_TEXTURE and looks up its text here, while
        // GetPetActionInfo hands the bare name to the script.
        std::snprintf(key, sizeof key, "PET_%s_TEXTURE", token);
        QStrCopy(out, Text(key), size);
    }
}

}  // namespace

// Returns null for an id past the table, which callers take as an action with no name and show as
// an empty slot.
const char* CGPetInfo::GetModeToken(uint32_t mode) { return mode < 3 ? s_petModeTokens[mode] : nullptr; }
const char* CGPetInfo::GetOrdersToken(uint32_t order) { return order < 4 ? s_petOrdersTokens[order] : nullptr; }

// Resets the fields without any signal, unlike LeaveWorld, which goes through SetPet and so tells
// the interface that the pet is gone.
void CGPetInfo::InitializeGame() {
    m_pet = 0;
    m_expirationTime = 0;
    m_hasPetUI = 0;
}

// Leaving the world clears the pet, so on entry the client asks the server for the pet spells
// again, but only if the player's own fields name a charmed or summoned unit.
void CGPetInfo::EnterWorld() {
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr &&
        (player->GetUnitGUID(UNIT_FIELD_CHARM) != 0 || player->GetUnitGUID(UNIT_FIELD_SUMMON) != 0)) {
        CDataStore msg;
        msg.Put(uint32_t(CMSG_PET_REQUEST_SPELLS));
        msg.Finalize();
        ClientServices_Send(&msg);
    }
}

void CGPetInfo::LeaveWorld() { SetPet(0, 0); }

// Takes the new pet, or 0 for none, and the time it will last, with 0 for no limit. The action
// slots are left untouched, which is why the script functions test m_pet before they read them.
void CGPetInfo::SetPet(uint64_t pet, uint32_t duration) {
    const bool changed = pet != m_pet;
    m_pet = pet;
    m_expirationTime = duration != 0 ? Now() + duration : 0;
    // The sum can wrap round to exactly 0, which would read as no time limit, so it is moved on by
    // one.
    if (duration != 0 && m_expirationTime == 0) {
        m_expirationTime = 1;
    }
    // Signalled even when the pet is the same, because the duration may have changed.
    Signal(EVENT_PET_BAR_UPDATE);
    if (changed) {
        // an open pet trainer lists again what the new pet can learn
        const uint64_t trainer = SkillsTrainer();
        if (trainer != 0 && SkillsTrainerType() == kPetTrainer && ClntObjMgrGetActivePlayer() != 0 &&
            OBJECT_PTR(ClntObjMgrGetActivePlayer()) != nullptr) {
            CGPlayer_C::TalkToTrainer(trainer);
        }
        // WindowPet reads m_pet, so this has to follow the assignment above. A pet without an
        // object at this moment counts as having no window.
        m_hasPetUI = WindowPet() != nullptr ? 1 : 0;
        Signal(m_hasPetUI != 0 ? EVENT_PET_UI_UPDATE : EVENT_PET_UI_CLOSE);
    }
}

void CGPetInfo::ClearActions() { std::memset(m_actions, 0, sizeof m_actions); }

// Puts an action in a slot. If another slot holds the same action the two slots swap, so an action
// does not appear twice. With notify 0 the change is only stored; otherwise it is also sent to the
// server and the bar is redrawn.
void CGPetInfo::SetAction(uint32_t index, uint32_t action, int notify) {
    if (index >= NUM_PET_ACTIONS || action == m_actions[index]) {
        return;
    }
    if (TypeOf(action) == PETACTION_SPELL) {
        const SpellRec* spell = g_spellDB.GetRecord(int32_t(IdOf(action)));
        // Passive spells are not put on the bar, and the slot keeps what it had.
        if (spell != nullptr && (spell->m_Attributes & kSpellPassive) != 0) {
            return;
        }
    }
    int32_t source = -1;
    // A spell type with id 0 is an emptied slot. Several slots may be in that state, so it must
    // not be matched with another one and swapped.
    if (!(TypeOf(action) == PETACTION_SPELL && IdOf(action) == 0)) {
        for (uint32_t i = 0; i < NUM_PET_ACTIONS; ++i) {
            if (i != index && Same(m_actions[i], action)) {
                source = int32_t(i);
                m_actions[i] = 0;
                break;
            }
        }
    }
    const uint32_t old = m_actions[index];
    // Mode and order buttons can be moved but not overwritten. With no source slot to take the old
    // button it would be lost, so the change is refused.
    if (source < 0 && (TypeOf(old) == PETACTION_MODE || TypeOf(old) == PETACTION_ORDER)) {
        return;
    }
    // A spell that is new to the bar starts with autocast on when the change is to be sent. One
    // that only moves keeps the bits it came with.
    if (notify != 0 && source < 0 && TypeOf(action) == PETACTION_SPELL) {
        action |= PETACTION_AUTOCAST_ON;
    }
    // Completes the swap. If slot 5 holds a spell and slot 0 holds ATTACK, dropping the spell on
    // slot 0 finds source 5, moves ATTACK there and stores the spell in slot 0.
    if (source >= 0) {
        m_actions[source] = old;
    }
    m_actions[index] = action;
    if (notify != 0) {
        // The source entry already holds the swapped action here, so the server gets the final
        // content of both slots in one message.
        SendActions(source, source >= 0 ? m_actions[source] : 0, index, action);
        Signal(EVENT_PET_BAR_UPDATE);
    }
}

// Tells whether the spell is switched on as an aura of the pet. Only spells with an active icon
// count as toggles; for others the answer is 0 even while their aura is present.
int CGPetInfo::IsToggledAction(int32_t spellId) {
    CGUnit_C* pet = PetUnit();
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (pet == nullptr || spell == nullptr || spell->m_ActiveIconID == 0) {
        return 0;
    }
    for (uint32_t slot = 0; slot < kAuraSlots; ++slot) {
        if (int32_t(pet->GetUnitField(UNIT_FIELD_AURA + slot)) != spellId) {
            continue;
        }
        // Each flags field covers eight aura slots with four bits each. Slot 13 is in field 1,
        // shifted by 20.
        const uint32_t nibble = (pet->GetUnitField(UNIT_FIELD_AURAFLAGS + slot / 8) >> ((slot % 8) * 4)) & 0xF;
        // The search goes on when this bit is clear, since the same spell may fill a later slot
        // that has it set.
        if ((nibble & 1) != 0) {
            return 1;
        }
    }
    return 0;
}

// The common path for casts, modes and orders. It updates the local mode and order at once,
// without waiting for an answer, and then sends the action. A target of 0 is replaced by the
// locked target.
void CGPetInfo::SendPetAction(uint32_t action, uint64_t target) {
    if (target == 0) {
        target = GameUILockedTarget();
    }
    const uint32_t id = IdOf(action);
    if (IsSpellAction(action)) {
        // Using a spell that is already switched on turns it off: the aura is cancelled and no
        // cast is sent.
        if (IsToggledAction(int32_t(id)) != 0) {
            SendGuidRequest(CMSG_PET_CANCEL_AURA, m_pet, {id});
            return;
        }
    } else if (TypeOf(action) == PETACTION_MODE) {
        // mode ids live in one byte; a larger one changes nothing here
        if (id < 256) {
            // Replaces the low byte and keeps the order: 0x0100 with mode 2 becomes 0x0102.
            m_petMode = (m_petMode & ~0xFFu) | id;
            Signal(EVENT_PET_BAR_UPDATE);
        }
    } else if (TypeOf(action) == PETACTION_ORDER) {
        // Attack is checked on the client first, so a missing or invalid target shows an error and
        // sends nothing. The type test must come before the cast to a unit.
        if (id == PET_ORDER_ATTACK) {
            if (CGPlayer_C* player = ActivePlayer()) {
                CGObject_C* victim = OBJECT_PTR(target);
                if (victim == nullptr) {
                    GameUIDisplayError(ERR_NO_ATTACK_TARGET);
                    return;
                }
                if (!victim->IsA(TYPE_UNIT) || !player->CanAttack(static_cast<CGUnit_C*>(victim))) {
                    GameUIDisplayError(ERR_INVALID_ATTACK_TARGET);
                    return;
                }
            }
        } else if (id == PET_ORDER_WAIT || id == PET_ORDER_FOLLOW) {
            // Only WAIT and FOLLOW are remembered as standing orders. ATTACK and DISMISS are sent
            // but leave m_petMode as it was.
            m_petMode = (m_petMode & 0xFFu) | (id << 8);
            Signal(EVENT_PET_BAR_UPDATE);
        }
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_PET_ACTION)).Put(m_pet).Put(action).Put(target);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// Builds the action 0x07000002. A target of 0 falls back to the locked target in SendPetAction.
void CGPetInfo::PetAttackTarget(uint64_t target) { SendPetAction((PETACTION_ORDER << 24) | PET_ORDER_ATTACK, target); }

// Each test returns with its own error, so the first that fails decides what the player sees: no
// pet, not the player's pet, not renameable, then an empty name.
void CGPetInfo::PetRename(const char* name) {
    CGUnit_C* pet = PetUnit();
    if (pet == nullptr) {
        GameUIDisplayError(ERR_NO_PET);
        return;
    }
    if (pet->GetUnitGUID(UNIT_FIELD_SUMMONEDBY) != ClntObjMgrGetActivePlayer()) {
        GameUIDisplayError(ERR_NOTYOURPET);
        return;
    }
    if ((pet->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagRenameable) == 0) {
        GameUIDisplayError(ERR_PET_NOT_RENAMEABLE);
        return;
    }
    if (name == nullptr || name[0] == '\0') {
        GameUIDisplayError(ERR_NULL_PETNAME);
        return;
    }
    // Holds 47 bytes and the terminator, so a longer name is cut before it is sent.
    char kept[kMaxPetName + 1];
    QStrCopy(kept, name, sizeof kept);
    CDataStore msg;
    msg.Put(uint32_t(CMSG_PET_RENAME)).Put(m_pet).PutString(kept);
    msg.Finalize();
    ClientServices_Send(&msg);
}

void CGPetInfo::ShowGrid() { Signal(EVENT_PET_BAR_SHOWGRID); }
void CGPetInfo::HideGrid() { Signal(EVENT_PET_BAR_HIDEGRID); }
void CGPetInfo::UpdateCooldowns() { Signal(EVENT_PET_BAR_UPDATE_COOLDOWN); }

// ---------------------------------------------------------------------------
// Script functions

struct PetScript {
    using P = CGPetInfo;

    // A slot argument 1 to 10 (the invalid-slot error outside), as an index.
    static uint32_t SlotArg(lua_State* L, const char* usage, const char* invalid) {
        const uint32_t slot = CheckIndex(L, 1, usage);
        if (slot < 1 || slot > P::NUM_PET_ACTIONS) {
            FrameScript_DisplayError(L, "%s", invalid);
        }
        return slot - 1;
    }
    // Takes what the cursor holds: a pet spell becomes a spell action.
    static uint32_t TakeCursor() {
        const CURSORCONTENTS& c = CursorContents();
        uint32_t held = 0;
        if (c.type == UICURSOR_PETSPELL && c.spell > 0) {
            held = (PETACTION_SPELL << 24) | (uint32_t(c.spell) & 0xFFFF);
        } else if (c.type == UICURSOR_PETACTION) {
            held = c.petAction;
        }
        // The contents are held by reference, so the action has to be worked out before the cursor
        // is cleared.
        CursorClear(1);
        return held;
    }
    // Places a held action, taking the autocast bits of the slot that holds
    // the same action.
    static void Place(uint32_t index, uint32_t action) {
        for (uint32_t i = 0; i < P::NUM_PET_ACTIONS; ++i) {
            if (Same(P::m_actions[i], action)) {
                action = (action & PETACTION_SAME_MASK) |
                         (P::m_actions[i] & (PETACTION_AUTOCAST_ON | PETACTION_AUTOCAST_ALLOWED));
                break;
            }
        }
        P::SetAction(index, action, 1);
    }
    // Packs type and id into an action and returns 0, the count of script results, so that the
    // short commands below can return it directly.
    static int Order(uint32_t type, uint32_t id, uint64_t target = 0) {
        P::SendPetAction((type << 24) | id, target);
        return 0;
    }

    static int PetHasActionBar(lua_State* L) { return FrameScript_PushFlag(L, P::m_pet != 0); }
    // Pushes seven values in each case: name, subtext, texture, a mark for token names, whether
    // the button is active, and the allowed and enabled autocast flags.
    static int GetPetActionInfo(lua_State* L) {
        const uint32_t slot = CheckIndex(L, 1, "Usage: GetPetActionInfo(index)");
        // A slot out of range or a missing pet reads as action 0 and raises no error. The pet test
        // hides actions left in the array after the pet is gone.
        const uint32_t action = slot >= 1 && slot <= P::NUM_PET_ACTIONS && P::m_pet != 0 ? P::m_actions[slot - 1] : 0;
        const uint32_t type = TypeOf(action), id = IdOf(action);
        const char* token =
            type == PETACTION_MODE ? P::GetModeToken(id) : (type == PETACTION_ORDER ? P::GetOrdersToken(id) : nullptr);
        const SpellRec* spell = IsSpellAction(action) ? g_spellDB.GetRecord(int32_t(id)) : nullptr;
        if (action == 0 || (!IsSpellAction(action) && token == nullptr)) {
            // empty slots, and values no token names
            for (int i = 0; i < 7; ++i) {
                lua_pushnil(L);
            }
            return 7;
        }
        if (IsSpellAction(action) && spell == nullptr) {
            // a spell the tables lack still shows its autocast bits
            for (int i = 0; i < 5; ++i) {
                lua_pushnil(L);
            }
        } else if (spell != nullptr) {
            lua_pushstring(L, spell->m_Name.Get());
            lua_pushstring(L, spell->m_NameSubtext.Get());
            const char* icon =
                SpellIconTexture(P::IsToggledAction(int32_t(id)) != 0 ? spell->m_ActiveIconID : spell->m_SpellIconID);
            if (icon != nullptr) {
                lua_pushstring(L, icon);
            } else {
                lua_pushnil(L);
            }
            lua_pushnil(L);
            lua_pushnil(L);
        } else {
            char key[64];
            // Mode 1 gives PET_MODE_DEFENSIVE and order 2 gives PET_ACTION_ATTACK. These are names
            // of global strings, and the 1 pushed as the fourth value sets them apart from the
            // plain text of a spell.
            std::snprintf(key, sizeof key, type == PETACTION_MODE ? "PET_MODE_%s" : "PET_ACTION_%s", token);
            lua_pushstring(L, key);
            lua_pushnil(L);
            std::snprintf(key, sizeof key, "PET_%s_TEXTURE", token);
            lua_pushstring(L, key);
            lua_pushnumber(L, 1);
            // Compares with the half of m_petMode that fits the type: at 0x0101 both the DEFENSIVE
            // and the FOLLOW buttons are active.
            FrameScript_PushFlag(L, type == PETACTION_MODE ? id == (P::m_petMode & 0xFF) : id == (P::m_petMode >> 8));
        }
        FrameScript_PushFlag(L, (action & PETACTION_AUTOCAST_ALLOWED) != 0);
        FrameScript_PushFlag(L, (action & PETACTION_AUTOCAST_ON) != 0);
        return 7;
    }
    static int GetPetActionCooldown(lua_State* L) {
        const uint32_t slot = CheckIndex(L, 1, "Usage: GetPetActionCooldown(index)");
        const uint32_t action = slot >= 1 && slot <= P::NUM_PET_ACTIONS && P::m_pet != 0 ? P::m_actions[slot - 1] : 0;
        uint32_t duration = 0, start = 0;
        int enabled = 0;
        // Modes, orders and empty slots skip the lookup and report three zeros.
        if (IsSpellAction(action)) {
            Spell_C_GetSpellCooldown(int32_t(IdOf(action)), SPELL_HISTORY_PET, &duration, &start, &enabled);
        }
        // The script gets seconds, so a duration of 1500 is pushed as 1.5.
        lua_pushnumber(L, double(start) / 1000.0);
        lua_pushnumber(L, double(duration) / 1000.0);
        lua_pushnumber(L, enabled);
        return 3;
    }
    // With a pet action on the cursor this drops it in the slot; otherwise it picks up what the
    // slot holds.
    static int PickupPetAction(lua_State* L) {
        const uint32_t index = SlotArg(L, "Usage: PickupPetAction(index)", "Invalid slot in PickupPetAction");
        const uint32_t held = TakeCursor();
        if (held != 0) {
            Place(index, held);
            return 0;
        }
        if (P::m_pet == 0) {
            return 0;
        }
        const uint32_t action = P::m_actions[index];
        if (TypeOf(action) == PETACTION_SPELL) {
            if (IdOf(action) == 0) {
                return 0;
            }
            CursorSetSpell(int32_t(IdOf(action)), 1);
            // Picking up a spell clears its id but keeps its type, so the slot becomes an emptied
            // spell slot. SetAction also tells the server.
            P::SetAction(index, action & ~0xFFFFu, 1);
        } else if (TypeOf(action) >= 2 && TypeOf(action) <= 7) {
            char texture[260];
            ActionTexture(action, texture, sizeof texture);
            // A mode or order goes on the cursor as a copy and stays in its slot. The move happens
            // at the drop, when SetAction finds the old slot and swaps.
            CursorSetPetAction(action, texture);
        }
        return 0;
    }
    static int TogglePetAutocast(lua_State* L) {
        const uint32_t index = SlotArg(L, "Usage: TogglePetAutocast(index)", "Invalid slot in TogglePetAutocast");
        const uint32_t held = TakeCursor();
        if (held != 0 && index >= 1) {
            Place(index, held);
            return 0;
        }
        // Changed in place and not through SetAction, which would set the autocast bit again for a
        // spell that has no other slot, so autocast could not be turned off.
        uint32_t& action = P::m_actions[index];
        if ((action & PETACTION_AUTOCAST_ALLOWED) != 0) {
            action ^= PETACTION_AUTOCAST_ON;
            // The source slot -1 leaves out the first pair, so only this slot is sent.
            SendActions(-1, 0, index, action);
            Signal(EVENT_PET_BAR_UPDATE);
        }
        return 0;
    }
    static int CastPetAction(lua_State* L) {
        const uint32_t index = SlotArg(L, "Usage: CastPetAction(index)", "Invalid slot in CastPetAction");
        const uint32_t held = TakeCursor();
        if (held != 0 && index >= 1) {
            Place(index, held);
            return 0;
        }
        if (P::m_pet != 0) {
            // Target 0 makes SendPetAction use the locked target.
            P::SendPetAction(P::m_actions[index], 0);
            gameui::PlayInterfaceSound("GAMEABILITYACTIVATE");
        }
        return 0;
    }
    static int PetPassiveMode(lua_State*) { return Order(PETACTION_MODE, 0); }
    static int PetDefensiveMode(lua_State*) { return Order(PETACTION_MODE, 1); }
    static int PetAggressiveMode(lua_State*) { return Order(PETACTION_MODE, 2); }
    static int PetWait(lua_State*) { return Order(PETACTION_ORDER, PET_ORDER_WAIT); }
    static int PetFollow(lua_State*) { return Order(PETACTION_ORDER, PET_ORDER_FOLLOW); }
    static int PetAttack(lua_State*) { return Order(PETACTION_ORDER, PET_ORDER_ATTACK, GameUILockedTarget()); }
    static int PetAbandon(lua_State*) {
        SendGuidRequest(CMSG_PET_ABANDON, P::m_pet);
        return 0;
    }
    static int PetDismiss(lua_State*) {
        Order(PETACTION_ORDER, PET_ORDER_DISMISS);
        // Sent to the interface after the order, with 10000 as the event's argument. The pet stays
        // set here until SetPet changes it.
        Signal(EVENT_PET_DISMISS_START, 10000);
        return 0;
    }
    static int PetRename(lua_State* L) {
        // Any argument that is not a string or number becomes null and ends in the empty-name
        // error, provided the earlier tests pass.
        P::PetRename(lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr);
        return 0;
    }
    static int PetCanBeAbandoned(lua_State* L) { return FrameScript_PushFlag(L, OwnPetHasFlag(kUnitFlagAbandonable)); }
    static int PetCanBeRenamed(lua_State* L) { return FrameScript_PushFlag(L, OwnPetHasFlag(kUnitFlagRenameable)); }
    static int GetPetTimeRemaining(lua_State* L) {
        if (P::m_expirationTime == 0) {
            lua_pushnil(L);
            return 1;
        }
        // The unsigned difference read as signed stays right when the clock wraps: an end of 0x10
        // with Now() at 0xFFFFFFF0 leaves 32. A time already past gives 0, while nil means no
        // limit.
        const int32_t left = int32_t(P::m_expirationTime - Now());
        lua_pushnumber(L, left > 0 ? left : 0);
        return 1;
    }
    static int HasPetUI(lua_State* L) { return FrameScript_PushFlag(L, WindowPet() != nullptr); }
    static int GetPetLoyalty(lua_State* L) {
        CGUnit_C* pet = WindowPet();
        // The loyalty level is the third byte of the field: 0x00030000 gives 3. Level 0 has no
        // name and returns nil, as does having no window pet.
        const uint32_t level = pet != nullptr ? (pet->GetUnitField(UNIT_FIELD_BYTES_1) >> 16) & 0xFF : 0;
        const PetLoyaltyRec* rec = level != 0 ? g_petLoyaltyDB.GetRecord(int32_t(level)) : nullptr;
        if (rec == nullptr) {
            lua_pushnil(L);
        } else {
            lua_pushstring(L, rec->m_Name.Get());
        }
        return 1;
    }
    static int GetPetTrainingPoints(lua_State* L) {
        CGUnit_C* pet = WindowPet();
        const uint32_t points = pet != nullptr ? pet->GetUnitField(UNIT_TRAINING_POINTS) : 0;
        // Two 16-bit counts share one field, the low half pushed first: 0x0005000C gives 12 and
        // then 5.
        lua_pushnumber(L, points & 0xFFFF);
        lua_pushnumber(L, points >> 16);
        return 2;
    }
    static int GetPetExperience(lua_State* L) {
        CGUnit_C* pet = WindowPet();
        lua_pushnumber(L, pet != nullptr ? pet->GetUnitField(UNIT_FIELD_PETEXPERIENCE) : 0);
        lua_pushnumber(L, pet != nullptr ? pet->GetUnitField(UNIT_FIELD_PETNEXTLEVELEXP) : 0);
        return 2;
    }
    static int GetPetHappiness(lua_State* L) {
        CGUnit_C* pet = WindowPet();
        const PetPersonalityRec* rec = nullptr;
        if (pet != nullptr) {
            rec = g_petPersonalityDB.GetRecord(pet->GetCreaturePetPersonality());
            // A pet whose personality has no row uses row 1. If that is missing too, the neutral
            // values 0, 100 and 0 are returned, as for no pet.
            if (rec == nullptr) {
                rec = g_petPersonalityDB.GetRecord(1);
            }
        }
        if (rec == nullptr) {
            lua_pushnumber(L, 0);
            lua_pushnumber(L, 100);
            lua_pushnumber(L, 0);
            return 3;
        }
        const int32_t h = int32_t(pet->GetUnitField(UNIT_FIELD_POWER5));
        // The level is the index of the first threshold that lies above the pet's value, or 3 when
        // the value reaches all three. This relies on the thresholds rising.
        int level = 3;
        for (int i = 0; i < 3; ++i) {
            if (h < rec->m_HappinessThreshold[i]) {
                level = i;
                break;
            }
        }
        lua_pushnumber(L, level);
        // Level 0 has no entry in the scale and factor arrays, so it returns fixed values. Levels
        // 1 to 3 read entries 0 to 2, and a scale of 0.75 is pushed as 75.
        if (level == 0) {
            lua_pushnumber(L, 100);
            lua_pushnumber(L, 0);
        } else {
            lua_pushnumber(L, 100.0 * double(rec->m_HappinessScale[level - 1]));
            lua_pushnumber(L, double(rec->m_HappinessFactor[level - 1]));
        }
        return 3;
    }
    static int GetPetFoodTypes(lua_State* L) {
        CGUnit_C* pet = WindowPet();
        const CreatureFamilyRec* family =
            pet != nullptr ? g_creatureFamilyDB.GetRecord(pet->GetCreatureFamily()) : nullptr;
        // Returns one string for each food, so a script gets no values at all, not nil, when there
        // is no pet or no family row.
        return family != nullptr ? PushFoodNames(L, family->m_PetFoodMask) : 0;
    }
    static int GetPetIcon(lua_State* L) {
        CGUnit_C* pet = WindowPet();
        const CreatureFamilyRec* family =
            pet != nullptr ? g_creatureFamilyDB.GetRecord(pet->GetCreatureFamily()) : nullptr;
        if (family == nullptr || family->m_IconFile == nullptr) {
            lua_pushnil(L);
        } else {
            lua_pushstring(L, family->m_IconFile);
        }
        return 1;
    }
    /// The names of the food rows whose bit (id - 1) the mask holds.
    static int PushFoodNames(lua_State* L, uint32_t mask) {
        int pushed = 0;
        for (int32_t i = 0; i < g_itemPetFoodDB.GetNumRecords(); ++i) {
            const ItemPetFoodRec* food = g_itemPetFoodDB.GetRecordByIndex(i);
            // Ids outside 1 to 32 are skipped before the shift, which is undefined for a 32-bit
            // value outside 0 to 31. A mask of 5 selects the foods with ids 1 and 3.
            if (food == nullptr || food->m_ID < 1 || food->m_ID > 32 || (mask & (1u << (food->m_ID - 1))) == 0) {
                continue;
            }
            // The number of names depends on the table, so stack room is asked for before each
            // push.
            lua_checkstack(L, 1);
            lua_pushstring(L, food->m_Name.Get());
            ++pushed;
        }
        return pushed;
    }

    // Stands after the functions because the initializer of a static member can only use names
    // already declared in the class. A new script function needs a row here to be registered and
    // removed.
    static constexpr FrameScript_Method kRows[] = {
        {"PetHasActionBar", PetHasActionBar},
        {"GetPetActionInfo", GetPetActionInfo},
        {"GetPetActionCooldown", GetPetActionCooldown},
        {"PickupPetAction", PickupPetAction},
        {"TogglePetAutocast", TogglePetAutocast},
        {"CastPetAction", CastPetAction},
        {"PetPassiveMode", PetPassiveMode},
        {"PetDefensiveMode", PetDefensiveMode},
        {"PetAggressiveMode", PetAggressiveMode},
        {"PetWait", PetWait},
        {"PetFollow", PetFollow},
        {"PetAttack", PetAttack},
        {"PetAbandon", PetAbandon},
        {"PetDismiss", PetDismiss},
        {"PetRename", PetRename},
        {"PetCanBeAbandoned", PetCanBeAbandoned},
        {"PetCanBeRenamed", PetCanBeRenamed},
        {"GetPetTimeRemaining", GetPetTimeRemaining},
        {"HasPetUI", HasPetUI},
        {"GetPetLoyalty", GetPetLoyalty},
        {"GetPetTrainingPoints", GetPetTrainingPoints},
        {"GetPetExperience", GetPetExperience},
        {"GetPetHappiness", GetPetHappiness},
        {"GetPetFoodTypes", GetPetFoodTypes},
        {"GetPetIcon", GetPetIcon},
    };
};

namespace panelservices {

// Lets other panels push the same food names without access to PetScript, which is local to the
// pet code.
int PushPetFoodNames(lua_State* L, uint32_t mask) { return PetScript::PushFoodNames(L, mask); }

}  // namespace panelservices

void CGPetInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(PetScript::kRows);
}

void CGPetInfo::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(PetScript::kRows);
}
