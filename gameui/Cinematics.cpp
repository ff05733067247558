// Cinematics for the scripts: asking the server for the opening cinematic
// and whether one plays now. The flight itself follows the world frame's
// camera.

#include <lua.hpp>

#include "gameui/GameUIInternal.h"
#include "net/NetClient.h"

using namespace gameui;

namespace {

constexpr uint32_t CMSG_OPENING_CINEMATIC = 0xF7;

int Script_OpeningCinematic(lua_State*) {
    CDataStore msg;
    msg.Put(CMSG_OPENING_CINEMATIC);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int Script_InCinematic(lua_State* L) {
    if (State().m_inCinematic != 0) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kCinematicFunctions[] = {
    {"OpeningCinematic", Script_OpeningCinematic},
    {"InCinematic", Script_InCinematic},
};
extern const uint32_t kCinematicFunctionCount = sizeof kCinematicFunctions / sizeof kCinematicFunctions[0];
}  // namespace gameui
