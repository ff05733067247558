// One unit event, UNIT_HEALTH of the active player, sent through the game's
// event table (the unit's tokens found, the event fired once per token) to
// 200 subscribed objects, each with a compiled OnEvent handler run with
// `this`, `event` and arg1 bound, against calling the same 200 compiled
// functions with lua_pcall in a loop, binding the same globals through the
// plain Lua interface: before each call `this` (each object's own table),
// `event` and arg1 ("player"), and the previous `this` back after it;
// `event` and arg1 cleared after the last.

#include <lua.hpp>

#include <string>
#include <vector>

#include "BenchObjects.h"
#include "BenchRatio.h"
#include "gameui/GameUI.h"
#include "tools/objwrite/ObjWriter.h"
#include "ui/FrameScript.h"

namespace {

constexpr int kHandlers = 200;
constexpr uint64_t kHero = 0x0000000000000051ull;
constexpr int kUnitHealth = 14;  // the unit event slot of UNIT_FIELD_HEALTH

// A handler of a modest size: it reads its argument and keeps a tally.
const char* kHandler =
    "local n = arg1 == 'player' and 3 or 1 local s = 0 for i = 1, 8 do s = s + i * n end tally = (tally or 0) + s";

class Subscriber : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};

void Ours(benchmark::State& state) {
    BenchObjectManager manager("bench_event_handlers_move.txt");
    objwrite::UpdateWriter w;
    w.Create(ID_PLAYER, kHero, objwrite::Movement{}, objwrite::Base(kHero, 0x19, {{"UNIT_FIELD_HEALTH", 100}}), 1);
    BenchObjectManager::Apply(w.Update());
    FrameScript_Initialize();
    // The interface always defines its error handler.
    FrameScript_Execute("function _ERRORMESSAGE(message) last = message end", "errors");
    FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS);
    std::vector<Subscriber> subscribers(kHandlers);
    for (int i = 0; i < kHandlers; ++i) {
        std::string name = "HealthBar" + std::to_string(i);
        subscribers[size_t(i)].RegisterScriptObject(name.c_str());
        FrameScript_Object::SetEventScript(subscribers[size_t(i)].m_onEvent, kHandler, name.c_str());
        subscribers[size_t(i)].RegisterScriptEvent("UNIT_HEALTH");
    }
    for (auto _ : state) {
        Script_SendUnitSignal(kHero, kUnitHealth);
    }
    lua_State* L = FrameScript_GetContext();
    lua_getglobal(L, "tally");
    const double tally = lua_tonumber(L, -1);
    lua_pop(L, 1);
    // Every handler saw the player's token: 8 * 9 / 2 * 3 a run each.
    if (tally != 108.0 * kHandlers * double(state.iterations())) {
        ClientBenchFailed("gameui/event_handlers", 1.3, "the handlers did not all run with the player's token");
    }
    for (int i = 0; i < kHandlers; ++i) {
        std::string name = "HealthBar" + std::to_string(i);
        subscribers[size_t(i)].UnregisterAllScriptEvents();
        subscribers[size_t(i)].UnregisterScriptObject(name.c_str());
    }
    subscribers.clear();
    FrameScript_CreateEvents(nullptr, 0);
    FrameScript_Destroy();
}

void Reference(benchmark::State& state) {
    FrameScript_Initialize();
    lua_State* L = FrameScript_GetContext();
    std::vector<int> refs, objects;
    for (int i = 0; i < kHandlers; ++i) {
        refs.push_back(FrameScript_CompileFunction(kHandler, "reference"));
        lua_newtable(L);
        objects.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    for (auto _ : state) {
        lua_pushstring(L, "UNIT_HEALTH");
        for (size_t i = 0; i < refs.size(); ++i) {
            lua_pushvalue(L, -1);
            lua_setglobal(L, "event");
            lua_getglobal(L, "this");
            lua_rawgeti(L, LUA_REGISTRYINDEX, objects[i]);
            lua_setglobal(L, "this");
            lua_pushstring(L, "player");
            lua_setglobal(L, "arg1");
            lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
            if (lua_pcall(L, 0, 0, 0) != 0) {
                lua_pop(L, 1);
            }
            lua_setglobal(L, "this");
        }
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setglobal(L, "event");
        lua_pushnil(L);
        lua_setglobal(L, "arg1");
    }
    for (size_t i = 0; i < refs.size(); ++i) {
        FrameScript_ReleaseFunction(refs[i]);
        luaL_unref(L, LUA_REGISTRYINDEX, objects[i]);
    }
    FrameScript_Destroy();
}

CLIENT_BENCH_PAIR("gameui/event_handlers", 1.3, Ours, Reference);

}  // namespace
