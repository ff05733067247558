// The player's rest state and class bonus for the scripts, and the rest
// start the server tells.

#include <lua.hpp>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "objects/Objects.h"

using namespace gameui;

namespace {

// Counts bytes from the low end: index 1 of 0x04030201 gives 0x02, index 3 gives 0x04. The index
// must stay within 0 to 3, since a shift by 32 bits or more is undefined.
uint32_t ByteOf(uint32_t word, uint32_t index) { return (word >> (8 * index)) & 0xFF; }

// The record's id is the top byte of PLAYER_BYTES_2, so a word of 0x02000000 looks up record 2.
// Null without a player.
const ExhaustionRec* RestRecord(const CGPlayer_C* player) {
    return player != nullptr ? g_exhaustionDB.GetRecord(int32_t(ByteOf(player->GetPlayerField(PLAYER_BYTES_2), 3)))
                             : nullptr;
}

int Script_GetRestState(lua_State* L) {
    const ExhaustionRec* rec = RestRecord(ActivePlayer());
    // Three nils keep the count of results the same as on success, so a script can always unpack
    // three values.
    if (rec == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    lua_pushnumber(L, rec->m_ID);
    lua_pushstring(L, rec->m_Name.Get());
    lua_pushnumber(L, double(rec->m_XPMultiplier));
    return 3;
}

int Script_GetXPExhaustion(lua_State* L) {
    CGPlayer_C* player = ActivePlayer();
    const ExhaustionRec* rested = g_exhaustionDB.GetRecord(1);
    // The bonus exists only in state 1, the same id whose record supplies the multiplier; in
    // another state the script gets nil, not 0.
    if (player == nullptr || rested == nullptr || ByteOf(player->GetPlayerField(PLAYER_BYTES_2), 3) != 1) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, double(rested->m_XPMultiplier) * double(player->GetPlayerField(PLAYER_REST_STATE_EXPERIENCE)));
    return 1;
}

int Script_GetDamageBonusStat(lua_State* L) {
    CGPlayer_C* player = ActivePlayer();
    const ChrClassesRec* rec =
        player != nullptr ? g_chrClassesDB.GetRecord(int32_t(ByteOf(player->GetUnitField(UNIT_FIELD_BYTES_0), 1)))
                          : nullptr;
    // Unlike the two functions above, a missing player or class record gives the number 0 instead
    // of nil.
    lua_pushnumber(L, rec != nullptr ? rec->m_DamageBonusStat : 0);
    return 1;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kPlayerStateFunctions[] = {
    {"GetRestState", Script_GetRestState},
    {"GetXPExhaustion", Script_GetXPExhaustion},
    {"GetDamageBonusStat", Script_GetDamageBonusStat},
};
extern const uint32_t kPlayerStateFunctionCount = sizeof kPlayerStateFunctions / sizeof kPlayerStateFunctions[0];
}  // namespace gameui

void CGGameUI::SetRestStartTime(uint32_t seconds) { State().m_restStartTime = int32_t(seconds); }
