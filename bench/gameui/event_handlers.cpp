// One unit event, UNIT_HEALTH of the active player, sent through the game's
// event table (the unit's tokens found, the event fired once per token) to
// 200 subscribed objects, each with a compiled OnEvent handler run with
// `this`, `event` and arg1 bound, against calling the same 200 compiled
// functions with lua_pcall in a loop, binding the same globals through the
// plain Lua interface: before each call `this` (each object's own table),
// `event` and arg1 ("player"), and the previous `this` back after it;
// `event` and arg1 cleared after the last.
//
// Both sides live in one script state, made once: the reference calls the
// subscribers' own compiled handlers with the subscribers' own tables, so
// the two meet the same globals table (its size and its chains), the same
// interned strings and the same blocks of memory. Each side once made a
// state of its own per run, and the reference's time then followed where
// the side before it had left the heap (62 or 70 us an event from run to
// run, 62 always when it ran alone). The garbage the set-up leaves is
// collected before any step, so that the one collection it calls for lands
// in no side's timing; no step allocates, so none collects. The two take
// turns an event at a time, timed on the process's CPU: an event is short
// against the changes of a shared machine's load. Each step reads the tally
// once to check that every handler ran with the player's token.

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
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

struct Handlers {
    std::vector<int> functions;  // the subscribers' compiled handlers
    std::vector<int> objects;    // the subscribers' tables
    double events = 0;           // sent by either side
};

// The interface, its player and subscribers stand until the process ends:
// nothing of them is torn down at exit.
Handlers& Data() {
    static Handlers h = [] {
        Handlers d;
        new BenchObjectManager("bench_event_handlers_move.txt");
        objwrite::UpdateWriter w;
        w.Create(ID_PLAYER, kHero, objwrite::Movement{}, objwrite::Base(kHero, 0x19, {{"UNIT_FIELD_HEALTH", 100}}), 1);
        BenchObjectManager::Apply(w.Update());
        FrameScript_Initialize();
        // The interface always defines its error handler.
        FrameScript_Execute("function _ERRORMESSAGE(message) last = message end", "errors");
        FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS);
        auto* subscribers = new std::vector<Subscriber>(kHandlers);
        for (int i = 0; i < kHandlers; ++i) {
            Subscriber& s = (*subscribers)[size_t(i)];
            std::string name = "HealthBar" + std::to_string(i);
            s.RegisterScriptObject(name.c_str());
            FrameScript_Object::SetEventScript(s.m_onEvent, kHandler, name.c_str());
            s.RegisterScriptEvent("UNIT_HEALTH");
            d.functions.push_back(s.m_onEvent);
            d.objects.push_back(s.lua_objectRef);
        }
        FrameScript_MemoryCleanup(1);
        return d;
    }();
    return h;
}

// Every handler adds 8 * 9 / 2 * 3 an event when it sees the player's token;
// a tally that differs ends the program, as a side doing other work must.
void CheckTally(Handlers& h) {
    h.events += 1;
    lua_State* L = FrameScript_GetContext();
    lua_getglobal(L, "tally");
    const double tally = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (tally != 108.0 * kHandlers * h.events) {
        std::fprintf(stderr, "gameui/event_handlers: the handlers did not all run with the player's token\n");
        std::exit(1);
    }
}

void Ours(int) {
    Handlers& h = Data();
    Script_SendUnitSignal(kHero, kUnitHealth);
    CheckTally(h);
}

void Reference(int) {
    Handlers& h = Data();
    lua_State* L = FrameScript_GetContext();
    lua_pushstring(L, "UNIT_HEALTH");
    for (size_t i = 0; i < h.functions.size(); ++i) {
        lua_pushvalue(L, -1);
        lua_setglobal(L, "event");
        lua_getglobal(L, "this");
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.objects[i]);
        lua_setglobal(L, "this");
        lua_pushstring(L, "player");
        lua_setglobal(L, "arg1");
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.functions[i]);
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
    CheckTally(h);
}

CLIENT_BENCH_PAIR_INTERLEAVED("gameui/event_handlers", 1.3, 500, 4, Ours, Reference, BenchClock::ProcessCpu);

}  // namespace
