// The paper doll: the player's equipment, bag and bank bag slots and the
// ammunition, moved through the cursor; the character window's events and
// script functions. For gameui/ alone.
#pragma once

#include <cstdint>

struct GAMEUIIMPORTS;
struct lua_State;

class CGCharacterInfo {
public:
    static constexpr int32_t AMMO_SLOT = -1;
    static constexpr int32_t BACKPACK = 255;

    static void EnterWorld();
    static void LeaveWorld();
    // An item's owner, stack count or enchantments changed, or it was disabled.
    static void UpdateItem(uint64_t item);
    // The cursor rules of the slots (indexes from 0; -1 the ammunition).
    static void PickupItem(int32_t slot);
    static int32_t PutItemInBag(int32_t slot);
    static void PickupBag(int32_t slot);
    static int PlayerCharacterPointsUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length,
                                                  const void* previous, void* param);
    static int PlayerAmmoIDUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                         void* param);
    static void CharacterInfoItemQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void GuildNameCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// Chains the item refresh of the objects to the paper doll.
void PanelsChainCharacter(GAMEUIIMPORTS& imports);
