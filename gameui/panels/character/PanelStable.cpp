// The stable window: the stable master's list of the active pet and the
// stabled pets, the slots bought, and the requests to stable, unstable,
// swap and buy a slot, each answered by a result code.

#include <cstring>

#include "base/String.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/models/Models.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/character/Character.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegistry.h"

using namespace panelinternal;
using namespace panelservices;
using namespace gameerror;

using Stable = CGStableInfo;

// Holds the state of the stable window and turns script calls into requests to the stable master.
// A list message fills the master, slot count, active pet and stabled pets and raises the show
// event; scripts then read that state by index, 0 being the active pet and 1 onwards the stabled
// ones. Requests leave this state alone; the result code that comes back leads to a fresh list, an
// update event or an error. Dragging goes through the cursor, which carries a zero-based position,
// or -1 for the active pet.
uint64_t Stable::m_stableMaster = 0;
Stable::StablePetInfo Stable::m_currentPetInfo = {};
Stable::StablePetInfo Stable::m_petList[Stable::MAX_STABLED_PETS] = {};
uint32_t Stable::m_numPets = 0;
uint32_t Stable::m_numSlots = 0;
// Holds a pet number, not an index: 0 means nothing is selected and -1 means the active pet.
int32_t Stable::m_selectedPet = 0;

namespace {

enum : uint32_t {
    MSG_LIST_STABLED_PETS = 621,
    CMSG_STABLE_PET = 622,
    CMSG_UNSTABLE_PET = 623,
    CMSG_BUY_STABLE_SLOT = 624,
    SMSG_STABLE_RESULT = 625,
    CMSG_STABLE_SWAP_PET = 627,
};
enum : uint32_t {
    EVENT_PET_STABLE_SHOW = 402,
    EVENT_PET_STABLE_UPDATE = 403,
    EVENT_PET_STABLE_UPDATE_PAPERDOLL = 404,
    EVENT_PET_STABLE_CLOSED = 405,
};
enum : uint8_t {
    STABLE_ERR_MONEY = 1,
    STABLE_SUCCESS_STABLE = 8,
    STABLE_SUCCESS_UNSTABLE = 9,
    STABLE_SUCCESS_BUY_SLOT = 10,
    STABLE_SUCCESS_SWAP = 11,
};
constexpr uint8_t kStabled = 0x2;
constexpr uint32_t kMaxSlots = 2;

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// A charmed unit counts as a pet out just as a summoned one does, so either blocks UnstablePet and
// allows StablePet.
bool HasPetOut(const CGPlayer_C* player) {
    return player->GetUnitGUID(UNIT_FIELD_CHARM) != 0 || player->GetUnitGUID(UNIT_FIELD_SUMMON) != 0;
}

// Creature id 0 is answered with null without a lookup. The callback serves a record that is not
// at hand yet; passing null, as PickupStablePet does, means no event follows.
CreatureStats_C* CreatureRecord(uint32_t creature, DBCACHECALLBACKFN callback) {
    return creature != 0 ? g_creatureDBCache.GetRecord(int32_t(creature), ClntObjMgrGetActivePlayer(), callback)
                         : nullptr;
}

}  // namespace

void Stable::InitializeGame() {
    ClientServices_SetMessageHandler(MSG_LIST_STABLED_PETS, OnStableList, nullptr);
    ClientServices_SetMessageHandler(SMSG_STABLE_RESULT, OnStableCommandResult, nullptr);
}

void Stable::ShutdownGame() {
    ClientServices_ClearMessageHandler(MSG_LIST_STABLED_PETS);
    ClientServices_ClearMessageHandler(SMSG_STABLE_RESULT);
}

// Clearing m_numPets is enough to retire m_petList, because the code here reads its entries just
// below that count.
void Stable::EnterWorld() {
    m_stableMaster = 0;
    m_numPets = 0;
    m_numSlots = 0;
    m_selectedPet = 0;
    m_currentPetInfo = {};
}

void Stable::CloseStables() {
    if (m_stableMaster == 0) {
        return;
    }
    // The guid is kept in a local because the field is zeroed before PanelsClearInteractTarget
    // runs. With the field at 0, a further CloseStables call returns at once and raises no second
    // closed event.
    const uint64_t old = m_stableMaster;
    Signal(EVENT_PET_STABLE_CLOSED);
    m_stableMaster = 0;
    PanelsClearInteractTarget(old);
}

/// The stabled pets fill at most the three records; the active pet is kept
/// apart, and pets past the records are read and dropped. A pet cut off by
/// the message's end is dropped.
int Stable::OnStableList(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t master = 0;
    uint8_t count = 0, slots = 0;
    msg->Get(master).Get(count).Get(slots);
    // Nothing is changed until the header has been read whole, so a short message leaves the
    // window's state as it was.
    if (msg->IsOverrun()) {
        return 1;
    }
    PanelsSetInteractTarget(master, PANEL_INTERACT_DIST_SQ);
    m_stableMaster = master;
    // A new list drops the selection, so scripts must select again after it.
    m_selectedPet = 0;
    m_numSlots = slots;
    m_currentPetInfo = {};
    m_numPets = 0;
    for (uint32_t i = 0; i < count; ++i) {
        StablePetInfo pet = {};
        msg->Get(pet.petNumber).Get(pet.creature).Get(pet.level);
        if (!ReadText(msg, pet.name, sizeof pet.name)) {
            break;
        }
        msg->Get(pet.loyalty).Get(pet.flags);
        if (msg->IsOverrun()) {
            break;
        }
        // The flag bit decides the place: without it the pet becomes the active one, and a later
        // such pet in the same message replaces it.
        if ((pet.flags & kStabled) == 0) {
            m_currentPetInfo = pet;
        } else if (m_numPets < MAX_STABLED_PETS) {
            m_petList[m_numPets++] = pet;
        }
    }
    Signal(EVENT_PET_STABLE_SHOW);
    return 1;
}

int Stable::OnStableCommandResult(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t code = 0;
    msg->Get(code);
    if (msg->IsOverrun()) {
        return 1;
    }
    switch (code) {
        case STABLE_ERR_MONEY: GameUIDisplayError(ERR_NOT_ENOUGH_MONEY); break;
        // The count is raised at once, then the list is asked for again, and its answer overwrites
        // m_numSlots with the server's figure. With no stable master set, no request is sent.
        case STABLE_SUCCESS_BUY_SLOT: ++m_numSlots; [[fallthrough]];
        case STABLE_SUCCESS_STABLE:
        case STABLE_SUCCESS_UNSTABLE:
            if (m_stableMaster != 0) {
                SendGuidRequest(MSG_LIST_STABLED_PETS, m_stableMaster);
            }
            break;
        case STABLE_SUCCESS_SWAP: Signal(EVENT_PET_STABLE_UPDATE); break;
        default: break;
    }
    return 1;
}

// The arrival of a record raises the general update, after which scripts can call GetStablePetInfo
// or GetStablePetFoodTypes again with the record at hand.
void Stable::CreatureStatsCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_PET_STABLE_UPDATE);
    }
}

// Kept apart from CreatureStatsCallback so that a record fetched for the model raises the
// paperdoll event alone.
void Stable::CreatureStatsSelectCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_PET_STABLE_UPDATE_PAPERDOLL);
    }
}

// ---------------------------------------------------------------------------
// Script functions

struct StableScript {
    // The pet of a script index: 0 or less the active pet, then the list.
    static const Stable::StablePetInfo* PetAt(int64_t index) {
        if (index <= 0) {
            return &Stable::m_currentPetInfo;
        }
        // Script indexes past 0 are one-based and the list is zero-based. With two pets stored,
        // index 2 gives entry 1 and index 3 gives null.
        return index <= int64_t(Stable::m_numPets) ? &Stable::m_petList[index - 1] : nullptr;
    }
    // A script's pet index, a non-number raising `usage`: false for NaN and
    // for numbers beyond a 32-bit integer, which name no pet.
    static bool IndexArg(lua_State* L, int position, const char* usage, int64_t* index) {
        if (!lua_isnumber(L, position)) {
            FrameScript_DisplayError(L, "%s", usage);
        }
        return FrameScript_ToInteger(lua_tonumber(L, position), INT32_MIN, INT32_MAX, index);
    }
    // Null covers each failure alike: no pet, no creature record yet, or no family record. A
    // family that is not null therefore proves the pet pointer is not null, which GetStablePetInfo
    // relies on when it reads the name.
    static const CreatureFamilyRec* Family(const Stable::StablePetInfo* pet, DBCACHECALLBACKFN callback) {
        const CreatureStats_C* creature = pet != nullptr ? CreatureRecord(pet->creature, callback) : nullptr;
        return creature != nullptr ? g_creatureFamilyDB.GetRecord(creature->m_family) : nullptr;
    }

    static int ClosePetStables(lua_State*) {
        Stable::CloseStables();
        return 0;
    }
    static int StablePet(lua_State*) {
        CGPlayer_C* player = ActivePlayer();
        if (player != nullptr && HasPetOut(player) && Stable::m_stableMaster != 0) {
            SendGuidRequest(CMSG_STABLE_PET, Stable::m_stableMaster);
        }
        return 0;
    }
    static int UnstablePet(lua_State* L) {
        int64_t index = 0;
        if (!IndexArg(L, 1, "Usage: UnstablePet(index)", &index)) {
            return 0;
        }
        CGPlayer_C* player = ActivePlayer();
        // A pet already out blocks this request; trading it for a stabled one goes through the
        // swap in ClickStablePet. Index 0 names the active pet and is turned away by the range
        // test.
        if (player != nullptr && !HasPetOut(player) && index >= 1 && index <= int64_t(Stable::m_numPets)) {
            SendGuidRequest(CMSG_UNSTABLE_PET, Stable::m_stableMaster, {Stable::m_petList[index - 1].petNumber});
        }
        return 0;
    }
    static int BuyStableSlot(lua_State*) {
        CGPlayer_C* player = ActivePlayer();
        if (player == nullptr || Stable::m_stableMaster == 0 || Stable::m_numSlots >= kMaxSlots) {
            return 0;
        }
        // Price records are keyed by the number of the slot to buy: with 1 slot owned, record 2
        // gives the cost. With 2 owned the call has already ended at kMaxSlots.
        const StableSlotPricesRec* price = g_stableSlotPricesDB.GetRecord(int32_t(Stable::m_numSlots) + 1);
        if (price == nullptr || player->GetPlayerField(PLAYER_FIELD_COINAGE) < uint32_t(price->m_Cost)) {
            return 0;
        }
        SendGuidRequest(CMSG_BUY_STABLE_SLOT, Stable::m_stableMaster);
        return 0;
    }
    static int GetNumStablePets(lua_State* L) {
        lua_pushnumber(L, Stable::m_numPets);
        return 1;
    }
    static int GetNumStableSlots(lua_State* L) {
        lua_pushnumber(L, Stable::m_numSlots);
        return 1;
    }
    static int GetStablePetInfo(lua_State* L) {
        int64_t index = 0;
        const Stable::StablePetInfo* pet =
            IndexArg(L, 1, "Usage: GetStablePetInfo(index)", &index) ? PetAt(index) : nullptr;
        // If the creature record is still on its way, the empty values are pushed now and
        // CreatureStatsCallback raises an update when it arrives.
        const CreatureFamilyRec* family = Family(pet, Stable::CreatureStatsCallback);
        // Both paths push five values in the order icon, name, level, family name and loyalty
        // name.
        if (family == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 0);
            lua_pushnil(L);
            lua_pushnil(L);
            return 5;
        }
        if (family->m_IconFile != nullptr) {
            lua_pushstring(L, family->m_IconFile);
        } else {
            lua_pushnil(L);
        }
        lua_pushstring(L, pet->name);
        lua_pushnumber(L, pet->level);
        lua_pushstring(L, family->m_DisplayName.Get());
        const PetLoyaltyRec* loyalty = g_petLoyaltyDB.GetRecord(int32_t(pet->loyalty));
        if (loyalty != nullptr) {
            lua_pushstring(L, loyalty->m_Name.Get());
        } else {
            lua_pushnil(L);
        }
        return 5;
    }
    static int GetNextStableSlotCost(lua_State* L) {
        const StableSlotPricesRec* price = g_stableSlotPricesDB.GetRecord(int32_t(Stable::m_numSlots) + 1);
        // A missing price record reads as a cost of 0, so scripts can't tell it from a slot that
        // is free.
        lua_pushnumber(L, price != nullptr ? price->m_Cost : 0);
        return 1;
    }
    static int ClickStablePet(lua_State* L) {
        int64_t index = 0;
        if (!IndexArg(L, 1, "Usage: ClickStablePet(index)", &index)) {
            return 0;
        }
        // Position is the zero-based list entry, so index 0, the active pet, becomes -1.
        // PickupPetOut puts that same value on the cursor, which lets held and position be
        // compared directly.
        const int64_t position = index - 1;
        const CURSORCONTENTS& cursor = CursorContents();
        // With no stable pet on the cursor the click selects: index 0 stores -1, a listed index
        // its pet number, and anything else 0.
        if (cursor.type != UICURSOR_STABLEPET) {
            if (index == 0) {
                Stable::m_selectedPet = -1;
            } else {
                const Stable::StablePetInfo* pet = index >= 1 ? PetAt(index) : nullptr;
                Stable::m_selectedPet = pet != nullptr ? int32_t(pet->petNumber) : 0;
            }
            return 0;
        }
        const int64_t held = cursor.stablePet;
        const uint64_t master = Stable::m_stableMaster;
        // Dropping a pet where it came from sends nothing, and neither does moving one stabled pet
        // onto another, since no branch below matches.
        if (held != position && master != 0) {
            if (held == -1 && position >= 0) {
                // With one pet stored and two slots, dropping the active pet on position 0 swaps
                // the two, on position 1 stables it, and on position 2 sends nothing.
                if (position < int64_t(Stable::m_numPets) && Stable::m_petList[position].petNumber != 0) {
                    SendGuidRequest(CMSG_STABLE_SWAP_PET, master, {Stable::m_petList[position].petNumber});
                } else if (position < int64_t(Stable::m_numSlots)) {
                    SendGuidRequest(CMSG_STABLE_PET, master);
                }
            } else if (position == -1 && held >= 0 && held < int64_t(Stable::m_numPets) &&
                       Stable::m_petList[held].petNumber != 0) {
                // A stabled pet dropped on the active place trades with the pet out if there is
                // one; otherwise it is simply unstabled.
                SendGuidRequest(CGPetInfo::Pet() != 0 ? CMSG_STABLE_SWAP_PET : CMSG_UNSTABLE_PET, master,
                                {Stable::m_petList[held].petNumber});
            }
        }
        CursorClear(1);
        return 0;
    }
    /// The pet out goes on the cursor while its unit is here, can gain
    /// experience and its family has a record; the cursor is emptied first
    /// either way.
    static int PickupPetOut() {
        const CGObject_C* object = OBJECT_PTR(CGPetInfo::Pet());
        const CGUnit_C* unit =
            object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<const CGUnit_C*>(object) : nullptr;
        const CreatureFamilyRec* family =
            unit != nullptr && unit->CanGainXP() ? g_creatureFamilyDB.GetRecord(unit->GetCreatureFamily()) : nullptr;
        if (family == nullptr) {
            CursorClear(1);
            return 0;
        }
        CursorSetStablePet(-1, family->m_IconFile);
        return 0;
    }
    static int PickupStablePet(lua_State* L) {
        int64_t index = 0;
        if (!IndexArg(L, 1, "Usage: PickupStablePet(index)", &index)) {
            return 0;
        }
        // With no pet out, index 0 falls through, finds no list entry and leaves the cursor as it
        // is.
        if (index == 0 && CGPetInfo::Pet() != 0) {
            return PickupPetOut();
        }
        const Stable::StablePetInfo* pet = nullptr;
        int32_t position = 0;
        if (index >= 1 && index <= int64_t(Stable::m_numPets) && Stable::m_petList[index - 1].petNumber != 0) {
            pet = &Stable::m_petList[index - 1];
            position = int32_t(index - 1);
        }
        if (pet == nullptr) {
            return 0;
        }
        // The cursor is emptied first; a pet whose creature names no family
        // record is not picked up.
        const CreatureFamilyRec* family = Family(pet, nullptr);
        if (family == nullptr) {
            CursorClear(1);
            return 0;
        }
        // The cursor takes the zero-based position, not the pet number. ClickStablePet checks it
        // against the list again, since a new list may have come in after the pickup.
        CursorSetStablePet(position, family->m_IconFile);
        return 0;
    }
    // Turns the stored pet number back into a script index: 0 for the active pet, 1 onwards for
    // the list, and -1 for no selection or a number the list does not hold.
    static int GetSelectedStablePet(lua_State* L) {
        if (Stable::m_selectedPet == -1) {
            lua_pushnumber(L, 0);
            return 1;
        }
        for (uint32_t i = 0; Stable::m_selectedPet != 0 && i < Stable::m_numPets; ++i) {
            if (int32_t(Stable::m_petList[i].petNumber) == Stable::m_selectedPet) {
                lua_pushnumber(L, i + 1);
                return 1;
            }
        }
        lua_pushnumber(L, -1);
        return 1;
    }
    /// Shows the selected pet on the named character model frame: the pet
    /// out, while its unit is here and can gain experience, else the pet's
    /// creature record; a record still on its way comes with
    /// PET_STABLE_UPDATE_PAPERDOLL, and the scripts ask again.
    static int SetPetStablePaperdoll(lua_State* L) {
        if (!lua_isstring(L, 1)) {
            FrameScript_DisplayError(L, "Usage: SetPetStablePaperdoll(\"modelFrame\")");
        }
        auto* frame = dynamic_cast<CGCharacterModelBase*>(SimpleFrameRegistryGetEntry(lua_tostring(L, 1), 0));
        if (frame == nullptr) {
            return 0;
        }
        uint32_t creature = 0;
        if (Stable::m_selectedPet == -1) {
            CGObject_C* pet = OBJECT_PTR(CGPetInfo::Pet());
            if (pet != nullptr && pet->IsA(TYPE_UNIT) && static_cast<CGUnit_C*>(pet)->CanGainXP()) {
                frame->SetUnit(CGPetInfo::Pet());
                return 0;
            }
            // The pet's unit can't be shown, so the creature id from the last list stands in for
            // it.
            creature = Stable::m_currentPetInfo.creature;
        } else {
            for (uint32_t i = 0; Stable::m_selectedPet != 0 && i < Stable::m_numPets; ++i) {
                if (int32_t(Stable::m_petList[i].petNumber) == Stable::m_selectedPet) {
                    creature = Stable::m_petList[i].creature;
                    break;
                }
            }
        }
        // With nothing selected the creature stays 0, no record is found and this call leaves the
        // frame as it is.
        if (const CreatureStats_C* record = CreatureRecord(creature, Stable::CreatureStatsSelectCallback)) {
            frame->SetCreature(record);
        }
        return 0;
    }
    static int GetStablePetFoodTypes(lua_State* L) {
        int64_t index = 0;
        const Stable::StablePetInfo* pet =
            IndexArg(L, 1, "Usage: GetStablePetFoodTypes(index)", &index) ? PetAt(index) : nullptr;
        const CreatureFamilyRec* family = Family(pet, Stable::CreatureStatsCallback);
        // Without a family the script gets no values at all, not even a nil.
        return family != nullptr ? PushPetFoodNames(L, family->m_PetFoodMask) : 0;
    }

    static constexpr FrameScript_Method kRows[] = {
        {"ClosePetStables", ClosePetStables},
        {"StablePet", StablePet},
        {"UnstablePet", UnstablePet},
        {"BuyStableSlot", BuyStableSlot},
        {"GetNumStablePets", GetNumStablePets},
        {"GetNumStableSlots", GetNumStableSlots},
        {"GetStablePetInfo", GetStablePetInfo},
        {"GetNextStableSlotCost", GetNextStableSlotCost},
        {"ClickStablePet", ClickStablePet},
        {"PickupStablePet", PickupStablePet},
        {"GetSelectedStablePet", GetSelectedStablePet},
        {"SetPetStablePaperdoll", SetPetStablePaperdoll},
        {"GetStablePetFoodTypes", GetStablePetFoodTypes},
    };
};

void Stable::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(StableScript::kRows);
}

void Stable::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(StableScript::kRows);
}
