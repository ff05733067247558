// 10,000 chat lines from the world server as the dispatch hands them over:
// received while out of the world (checked against the ignore list, the
// speaker's name found in the name cache, queued), then shown on entering
// it: each line's speaker moved by its words (looked up in the interface's
// laugh words), the line signalled through the game's event table to the
// chat frame's compiled handler, which keeps it in the frame's bounded list
// of lines (a quarter in a language the listener does not know; no word
// lists are loaded, so those keep their words as they came). The reference
// does the same work by a plain path: it decodes the same messages into
// plain records, finds the speaker's name in a hash map, and calls the same
// compiled handler with lua_pcall, binding `this`, `event` and the nine
// arguments through the plain Lua interface. Both sides check once a run
// that the handler kept every line.

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/chat/Chat.h"
#include "gameui/GameUI.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"

namespace {

constexpr uint32_t kLines = 10000;
constexpr uint16_t kChat = 0x96;

std::vector<std::vector<uint8_t>> s_messages;

// The chat frame's handler: the line, under its speaker's name, kept in a
// bounded list as a frame's lines are; a tally of lines kept.
const char* kHandler =
    "local f = this.lines f.n = f.n % 128 + 1 f[f.n] = '[' .. arg2 .. ']: ' .. arg1 kept = (kept or 0) + 1";

class ChatFrameObject : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};
ChatFrameObject* s_frame = nullptr;
std::unordered_map<uint64_t, std::string> s_names;
double s_expected = 0;

// Every line reaches the handler, on either side; a tally that differs ends
// the program, as a side doing other work must.
void CheckKept() {
    s_expected += kLines;
    lua_State* L = FrameScript_GetContext();
    lua_getglobal(L, "kept");
    const double kept = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (kept != s_expected) {
        std::fprintf(stderr, "gameui/chat_receive: the chat frame's handler did not get every line\n");
        std::exit(1);
    }
}

ClientConnection* Client() {
    static ClientConnection* client = [] {
        ConsoleCommandInitialize();
        ClientServices_Initialize(nullptr);
        return ClientServices_GetCurrent();
    }();
    return client;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}

void Setup() {
    if (!s_messages.empty()) {
        return;
    }
    for (uint64_t guid = 0x20; guid < 0x30; ++guid) {
        NameCache rec{};
        rec.m_guid = guid;
        std::snprintf(rec.m_name, sizeof rec.m_name, "Wanderer%u", unsigned(guid));
        rec.m_race = 1;
        s_names[guid] = rec.m_name;
        g_nameDBCache.AddItem(rec, guid);
    }
    const char* texts[] = {"Well met, traveller. Have you seen the mill?", "lfg for the old barrow tonight",
                           "The river is high after the storm, mind the ford", "hoho"};
    for (uint32_t i = 0; i < kLines; ++i) {
        std::vector<uint8_t> m = {uint8_t(kChat), uint8_t(kChat >> 8)};
        const uint8_t type = i % 3 == 0 ? CHAT_MSG_SAY : i % 3 == 1 ? CHAT_MSG_YELL : CHAT_MSG_PARTY;
        m.push_back(type);
        Put32(m, i % 4 == 0 ? 1 : 7);
        const uint64_t guid = 0x20 + i % 16;
        for (int b = 0; b < 8; ++b) {
            m.push_back(uint8_t(guid >> (8 * b)));
        }
        const char* text = texts[i % 4];
        m.insert(m.end(), text, text + std::strlen(text) + 1);
        m.push_back(0);
        s_messages.push_back(std::move(m));
    }
    CHATHOOKS hooks;
    hooks.activePlayer = [] { return uint64_t(0x11); };
    hooks.defaultLanguage = [] { return int32_t(7); };
    hooks.languageSkill = [](int32_t language, int32_t* skill) {
        *skill = language == 7 ? 300 : 0;
        return true;
    };
    hooks.talkEmote = [](uint64_t, uint32_t) {};
    // The game's start-up fills the chat's event slots; the bench's hooks
    // stand for the world's player.
    GameUIFillLibraryImports();
    ChatSetHooks(&hooks);
    Client();
    FrameScript_Initialize();
    FrameScript_Execute("function _ERRORMESSAGE(message) last = message end", "errors");
    FrameScript_Execute("LAUGH_WORD1 = 'haha' LAUGH_WORD2 = 'hoho' LAUGH_WORD3 = 'hehe'", "strings");
    FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS);
    s_frame = new ChatFrameObject();
    s_frame->RegisterScriptObject("ChatFrameBench");
    FrameScript_Execute("ChatFrameBench.lines = {n = 0}", "frame");
    FrameScript_Object::SetEventScript(s_frame->m_onEvent, kHandler, "ChatFrameBench");
    for (const char* event : {"CHAT_MSG_SAY", "CHAT_MSG_YELL", "CHAT_MSG_PARTY"}) {
        s_frame->RegisterScriptEvent(event);
    }
    CGChat::InitializeGame();
    FriendList::Initialize();
    FrameScript_MemoryCleanup(1);
}

void Ours(benchmark::State& state) {
    Setup();
    ClientConnection* client = Client();
    // The connection stamps what it reads once per read from the socket, not
    // per message: the lines here arrive at one time, as the decoding side
    // reads no clock at all.
    NetSetClock([] { return uint32_t(1000); });
    for (auto _ : state) {
        CGChat::LeaveWorld();
        for (const std::vector<uint8_t>& m : s_messages) {
            client->DispatchForTests(m.data(), uint32_t(m.size()));
        }
        CGChat::EnterWorld();
        CheckKept();
    }
    NetSetClock(nullptr);
}

struct PLAINLINE {
    uint8_t type;
    uint32_t language;
    uint64_t guid;
    std::string text;
    uint8_t tag;
};

// The event's nine arguments bound as globals, as a plain caller binds them.
void BindArguments(lua_State* L, const PLAINLINE& line, const std::string& name) {
    const char* strings[6] = {line.text.c_str(), name.c_str(), line.language == 7 ? "Common" : "", "", "", ""};
    char global[8];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(global, sizeof global, "arg%d", i + 1);
        lua_pushstring(L, strings[i]);
        lua_setglobal(L, global);
    }
    lua_pushnumber(L, 0);
    lua_setglobal(L, "arg7");
    lua_pushnumber(L, 0);
    lua_setglobal(L, "arg8");
    lua_pushstring(L, "");
    lua_setglobal(L, "arg9");
}

void Reference(benchmark::State& state) {
    Setup();
    static const char* const kEvents[] = {"CHAT_MSG_SAY", "CHAT_MSG_YELL", "CHAT_MSG_PARTY"};
    std::vector<PLAINLINE> lines;
    lua_State* L = FrameScript_GetContext();
    for (auto _ : state) {
        lines.clear();
        for (const std::vector<uint8_t>& m : s_messages) {
            CDataStore msg(m.data() + 2, uint32_t(m.size() - 2));
            PLAINLINE line;
            char text[512];
            msg.Get(line.type).Get(line.language).Get(line.guid);
            msg.GetString(text, sizeof text);
            msg.Get(line.tag);
            line.text = text;
            lines.push_back(std::move(line));
        }
        for (const PLAINLINE& line : lines) {
            const auto name = s_names.find(line.guid);
            const int kind = line.type == CHAT_MSG_SAY ? 0 : line.type == CHAT_MSG_YELL ? 1 : 2;
            lua_getglobal(L, "this");
            lua_rawgeti(L, LUA_REGISTRYINDEX, s_frame->lua_objectRef);
            lua_setglobal(L, "this");
            lua_pushstring(L, kEvents[kind]);
            lua_setglobal(L, "event");
            BindArguments(L, line, name != s_names.end() ? name->second : std::string());
            lua_rawgeti(L, LUA_REGISTRYINDEX, s_frame->m_onEvent);
            if (lua_pcall(L, 0, 0, 0) != 0) {
                lua_pop(L, 1);
            }
            lua_setglobal(L, "this");
        }
        CheckKept();
        benchmark::DoNotOptimize(lines.data());
    }
}

}  // namespace

CLIENT_BENCH_PAIR("gameui/chat_receive", 2.0, Ours, Reference);
