// The script functions around the items the player handles with the
// cursor: the equips that wait for a bind confirmation, the soulstone and
// the confirmation of binding an item by using it.

#include <lua.hpp>

#include "gameui/GameUIInternal.h"
#include "objects/Objects.h"

using namespace gameui;

namespace {

// The death flag in the first byte of the player's second byte field.
constexpr uint32_t kPlayerBytes2Dead = 0x10;

// A script number as an unsigned 32-bit value: the fraction cut off,
// negatives 0, too large the largest.
uint32_t UnsignedArg(lua_State* L, int index) {
    return uint32_t(FrameScript_ToSaturated(lua_tonumber(L, index), 0, UINT32_MAX, 0));
}

int Script_EquipPendingItem(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: EquipPendingItem(index)");
    }
    CGPlayer_C::ClearPendingEquip(UnsignedArg(L, 1), 1);
    return 0;
}

int Script_CancelPendingEquip(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: CancelPendingEquip(index)");
    }
    CGPlayer_C::ClearPendingEquip(UnsignedArg(L, 1), 0);
    return 0;
}

int Script_HasSoulstone(lua_State* L) {
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr && (player->GetPlayerField(PLAYER_BYTES_2) & kPlayerBytes2Dead) == 0 &&
        player->GetSoulstone() != nullptr) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_UseSoulstone(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->UseSoulstone();
    }
    return 0;
}

int Script_ConfirmBindOnUse(lua_State*) {
    CGItem_C::ConfirmBindOnUse();
    return 0;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kCursorItemFunctions[] = {
    {"EquipPendingItem", Script_EquipPendingItem},
    {"CancelPendingEquip", Script_CancelPendingEquip},
    {"HasSoulstone", Script_HasSoulstone},
    {"UseSoulstone", Script_UseSoulstone},
    {"ConfirmBindOnUse", Script_ConfirmBindOnUse},
};
extern const uint32_t kCursorItemFunctionCount = sizeof kCursorItemFunctions / sizeof kCursorItemFunctions[0];
}  // namespace gameui
