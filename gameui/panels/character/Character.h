// The character room of the game panels: the loot window, the bags, the
// talents, the pet bar, the stable and the reputation (the paper doll has
// PanelCharacter.h, the loot buttons LootButton.h). This room alone changes
// their state; another room asks them through character/CharacterSeam.h.
#pragma once

#include <cstdint>
#include <vector>

class CDataStore;
struct GAMEUIIMPORTS;
struct lua_State;

// The loot window: coins and up to 16 items of a corpse, object or item.
class CGLootInfo {
public:
    static constexpr uint32_t MAX_LOOT = 16;
    struct Entry {
        int32_t pending;
        uint32_t itemId;
        uint32_t displayId;
        uint32_t quantity;
        int32_t seed;
        uint32_t randomPropertiesId;
        uint8_t serverSlot;
    };

    static void InitializeGame();
    static void LeaveWorld();
    // Opens on an object (null GUID: closes); the items come from the
    // player's loot table.
    static void SetObject(uint64_t object, uint32_t copper, uint32_t lootType);
    static void ClearSlot(uint32_t serverSlot);
    static void CoinsCleared();
    // A pick by window slot from 0 (a click), or the confirmation of a
    // bind-on-pickup entry by entry index.
    static void LootSlot(uint32_t slot, bool confirmed);
    // The interface core's close: release sends the release message; with
    // the item flag an item's loot stays open.
    static void CloseLoot(int release, int itemFlag);
    static uint64_t Object() { return m_object; }
    static int32_t Coins() { return m_coins; }
    static int32_t ConfirmationSlot() { return m_confirmationSlot; }
    static const Entry* EntryAt(uint32_t slot);  // by window slot from 0
    static uint32_t GetLootItem(uint32_t slot);
    static int32_t GetLootSeed(uint32_t slot);
    static uint32_t GetLootRandomPropertiesID(uint32_t slot);
    // The icon path (null: none) and the text of a window slot from 0.
    static const char* GetLootSlotTexture(uint32_t slot);
    static void GetLootSlotText(char* out, uint32_t size, uint32_t slot);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void CloseCheck();
    static void LootButtonItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void Pick(uint32_t entry);
    static int Script_SetLootPortrait(lua_State* L);
    static int Script_GetNumLootItems(lua_State* L);
    static int Script_GetLootSlotInfo(lua_State* L);
    static int Script_GetLootSlotLink(lua_State* L);
    static int Script_LootSlotIsItem(lua_State* L);
    static int Script_LootSlotIsCoin(lua_State* L);
    static int Script_LootSlot(lua_State* L);
    static int Script_CloseLoot(lua_State* L);
    static int Script_IsFishingLoot(lua_State* L);

    static uint64_t m_object;
    static int32_t m_coins;  // -1: taken
    static int32_t m_lootType;
    static Entry m_loot[MAX_LOOT];
    static int32_t m_itemsPending;
    static int32_t m_confirmationSlot;
};

// The bag windows: the backpack (container 0), the bank's own slots (-1),
// the worn bags (1 to 4) and the bank bags (5 to 10, reachable only while
// the bank is open). Script slots count from 1.
class CGContainerInfo {
public:
    static constexpr uint32_t NUM_CONTAINERS = 10;

    static void EnterWorld();
    static void LeaveWorld();
    // Follows the bags now in the bag and bank bag slots.
    static void UpdateContainers();
    // An item's count, enchantments or record changed; a container's
    // contents changed; item cooldowns changed.
    static void UpdateItem(uint64_t item);
    static void UpdateContents(uint64_t container);
    static void UpdateCooldowns();
    // The server opened a container of the player (the player: the backpack).
    static void OpenContainer(uint64_t container);
    // The bag of list entry 0 to 9 (0 for a bank bag while the bank is closed).
    static uint64_t GetContainer(int32_t index);
    static uint64_t GetContainerGUIDAt(uint32_t index);
    // The cursor rules of a container slot (container id, slot from 1).
    static void PickupItem(int32_t id, uint32_t slot);
    static void SplitItem(int32_t id, uint32_t slot, uint32_t amount);
    static void UseItem(int32_t id, uint32_t slot);
    static int InvUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int UpdateInvContents(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int UpdateContainerContents(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                       void* param);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void RemoveBagHandlers(uint64_t bag);
    static void SlotChanged(int32_t containerId, uint64_t now, const void* previous);

    static uint64_t m_containers[NUM_CONTAINERS];
};
// Chains the objects' item refreshes and the container opening to the bags.
void PanelsChainContainers(GAMEUIIMPORTS& imports);

// The talent tabs of the player's race and class and the points spent in them.
class CGTalentInfo {
public:
    struct TalentTabInfo {
        uint32_t tabId;
        uint32_t pointsSpent;
        uint32_t numTalents;
        int32_t firstTalentRow;  // row of the Talent table; -1: none
    };

    static void EnterWorld();
    static void ShutdownGame();
    static void UpdateSpentPoints();
    static uint32_t NumTabs() { return uint32_t(m_talentTabs.size()); }
    static const TalentTabInfo* Tab(uint32_t index);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    friend struct TalentScript;
    static int32_t m_initialized;
    static std::vector<TalentTabInfo*> m_talentTabs;
};

// One pet bar slot: bits 0-15 the id (a spell, a mode or an order), 16-23
// kept as received, 24-29 the type (0 empty, 1-5 spells, 6 mode, 7 order),
// 30 autocast on, 31 autocast allowed.
using PetAction = uint32_t;

// The pet bar and the pet window: the player's pet, its ten actions, its
// mode and order, and a temporary pet's expiry.
class CGPetInfo {
public:
    static constexpr uint32_t NUM_PET_ACTIONS = 10;

    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame() {}
    static void SetPet(uint64_t pet, uint32_t duration);
    static void ClearActions();
    static void SetPetModeAndOrders(uint32_t modeAndOrders) { m_petMode = modeAndOrders; }
    static void SetAction(uint32_t index, PetAction action, int notify);
    static void SendPetAction(PetAction action, uint64_t target);
    static void PetAttackTarget(uint64_t target);
    static int IsToggledAction(int32_t spell);
    static void PetRename(const char* name);
    static void ShowGrid();
    static void HideGrid();
    static void UpdateCooldowns();
    static const char* GetModeToken(uint32_t mode);
    static const char* GetOrdersToken(uint32_t order);
    static uint64_t Pet() { return m_pet; }
    static uint32_t Action(uint32_t index) { return index < NUM_PET_ACTIONS ? m_actions[index] : 0; }
    static uint32_t Mode() { return m_petMode; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    friend struct PetScript;
    static uint64_t m_pet;
    static uint32_t m_actions[NUM_PET_ACTIONS];
    static uint32_t m_petMode;
    static uint32_t m_expirationTime;
    static int32_t m_hasPetUI;
};

// The stable window: the active pet, the stabled pets and the slots bought.
class CGStableInfo {
public:
    static constexpr uint32_t MAX_STABLED_PETS = 3;
    struct StablePetInfo {
        uint32_t petNumber;
        uint32_t level;
        uint32_t creature;
        uint32_t loyalty;
        char name[48];
        uint8_t flags;
    };

    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld() { CloseStables(); }
    static void ShutdownGame();
    static void CloseStables();
    static int OnStableList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnStableCommandResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static uint64_t StableMaster() { return m_stableMaster; }
    static uint32_t NumPets() { return m_numPets; }
    static uint32_t NumSlots() { return m_numSlots; }
    static const StablePetInfo& CurrentPet() { return m_currentPetInfo; }
    static const StablePetInfo* Pet(uint32_t index) { return index < m_numPets ? &m_petList[index] : nullptr; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    friend struct StableScript;
    static void CreatureStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void CreatureStatsSelectCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static uint64_t m_stableMaster;
    static StablePetInfo m_currentPetInfo;
    static StablePetInfo m_petList[MAX_STABLED_PETS];
    static uint32_t m_numPets;
    static uint32_t m_numSlots;
    static int32_t m_selectedPet;
};

// The player's standing with the factions of the 64 reputation slots.
class CGReputationInfo {
public:
    // The handler of the class's world-server messages, by message id.
    static int OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static void InitializeGame();
    static void EnterWorld();
    static void ShutdownGame();
    static int32_t GetFactionStanding(int32_t factionId);
    static int32_t GetFactionStandingReaction(int32_t factionId);
    static bool IsAtWar(int32_t factionId);
    static void SetAtWar(int32_t factionId, bool atWar);
    static uint32_t NumFactions();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

namespace panelservices {

// Pushes the names of the pet food rows a creature family's mask holds.
int PushPetFoodNames(lua_State* L, uint32_t mask);

}  // namespace panelservices
