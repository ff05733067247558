// 10,000 chat lines from the world server as the dispatch hands them over
// in the world, 100 a frame: each line checked against the ignore list, its
// speaker's name found in the name cache, its words translated where the
// listener does not know the language (a quarter of the lines; the word
// lists are loaded), its speaker moved by its words (looked up in the
// interface's laugh words), and the line signalled through the game's event
// table to the sample interface's chat frame (a scrolling message frame
// with its font), whose handler formats it and adds it to the frame; then
// the frame is laid out and drawn, presented and finished by the renderer.
// The reference does the same work by hand: it decodes the same messages
// into plain records, finds the speaker's name in a hash map, translates the
// unknown language's words from its own copy of the word lists by the same
// rule, binds `this`, `event` and the nine arguments through the plain Lua
// interface and calls the same compiled handler with lua_pcall, which adds
// the line to the same frame; the frame is laid out and drawn the same way.
// Both sides check once a run that the frame holds the same lines.

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchDevice.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/BenchContext.h"
#include "events/Events.h"
#include "gameui/chat/Chat.h"
#include "gameui/GameUI.h"
#include "net/NetClient.h"
#include "textures/Textures.h"
#include "tools/dbc/DBCImage.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameScript.h"
#include "ui/FrameXML.h"
#include "ui/SimpleRegions.h"
#include "ui/SimpleRegistry.h"
#include "ui/widgets/CSimpleMessageScrollFrame.h"

namespace {

constexpr uint32_t kLines = 10000;
constexpr uint32_t kPerFrame = 100;
constexpr uint16_t kChat = 0x96;
constexpr uint32_t kUnknownLanguage = 1, kKnownLanguage = 7;

std::vector<std::vector<uint8_t>> s_messages;
CSimpleMessageScrollFrame* s_frame = nullptr;
std::unordered_map<uint64_t, std::string> s_names;
bool s_ready = false;

// The words of the language the listener does not know, ours: the table's
// rows, and the reference's own copy by word length.
const char* const kWords[] = {"ash", "ke", "lor", "thun", "vesh", "quarnel", "or", "mirelanth"};
std::unordered_map<uint32_t, std::vector<std::string>> s_plainWords;

// The lines the frame holds after a run, sorted: both sides must leave the
// same ones, as a side doing other work would not.
std::vector<std::string> s_held;

void CheckHeld(const char* side) {
    std::vector<std::string> held;
    for (int32_t slot = 0; slot < s_frame->GetMaxLines(); ++slot) {
        const char* text = s_frame->GetLine(slot).text;
        held.emplace_back(text != nullptr ? text : "");
    }
    std::sort(held.begin(), held.end());
    if (s_held.empty()) {
        s_held = held;
    } else if (held != s_held) {
        std::fprintf(stderr, "gameui/chat_receive: the chat frame holds other lines after %s\n", side);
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

void LoadWordTables() {
    std::vector<LanguagesRec> languages(2);
    languages[0].m_ID = int32_t(kUnknownLanguage);
    languages[0].m_Name.m_text[0] = "Sylvan";
    languages[1].m_ID = int32_t(kKnownLanguage);
    languages[1].m_Name.m_text[0] = "Common";
    DBCReloadTable(g_languagesDB, languages);
    std::vector<LanguageWordsRec> rows;
    for (const char* word : kWords) {
        LanguageWordsRec r{};
        r.m_ID = int32_t(rows.size()) + 1;
        r.m_LanguageID = int32_t(kUnknownLanguage);
        r.m_Word = word;
        rows.push_back(r);
        s_plainWords[uint32_t(std::strlen(word))].push_back(word);
    }
    DBCReloadTable(g_languageWordsDB, rows);
}

// The sample install beside this program: <build>/bench/<program>, the
// install <build>/app.
std::string InstallFolder() {
    char self[4096];
    if (!PlatformExecutablePath(self, sizeof self)) {
        return std::string();
    }
    std::string install = self;
    install = install.substr(0, install.rfind('/'));
    return install.substr(0, install.rfind('/')) + "/app/";
}

// One frame of the interface: laid out, drawn, presented and finished.
void DrawInterface() {
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    GxSceneClear(3);
    CSimpleTop::s_instance->OnLayerUpdate(0.016f);
    CSimpleTop::s_instance->OnLayerRender();
    GxScenePresent(3);
    BenchFinishFrame();
}

bool Setup() {
    static bool once = false;
    if (once) {
        return s_ready;
    }
    once = true;
    static HEVENTCONTEXT context = nullptr;
    if (BenchDevice() == nullptr) {
        return false;
    }
    StartCurrentContext(1, &context);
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
        Put32(m, i % 4 == 0 ? kUnknownLanguage : kKnownLanguage);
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
    hooks.defaultLanguage = [] { return int32_t(kKnownLanguage); };
    hooks.languageSkill = [](int32_t language, int32_t* skill) {
        *skill = language == int32_t(kKnownLanguage) ? 300 : 0;
        return true;
    };
    hooks.talkEmote = [](uint64_t, uint32_t) {};
    // The game's start-up fills the chat's event slots; the bench's hooks
    // stand for the world's player.
    GameUIFillLibraryImports();
    ChatSetHooks(&hooks);
    Client();
    LoadWordTables();
    // The sample install's archives and fonts, the interface's root, and
    // its strings and chat frame as its table of contents loads them.
    const std::string install = InstallFolder();
    QFile::SetBasePath(install.c_str());
    OpenArchives();
    AsyncFileReadInitialize();
    TextureInitialize();
    GxuFontInitialize();
    GxuFontWindowSizeChanged();
    FrameScript_Initialize();
    SimpleRegionsInitialize();
    FrameXML_RegisterDefault();
    RegisterSimpleFrameScriptMethods();
    new CSimpleTop();
    FrameScript_Execute("function _ERRORMESSAGE(message) last = message end", "errors");
    FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS);
    FrameScript_ExecuteFile("Interface\\FrameXML\\GlobalStrings.lua");
    FrameScript_Execute("LAUGH_WORD1 = 'haha' LAUGH_WORD2 = 'hoho' LAUGH_WORD3 = 'hehe'", "strings");
    const char kParent[] = "<Ui><Frame name=\"UIParent\" setAllPoints=\"true\"/></Ui>";
    FrameXML_ProcessBuffer("UIParent.xml", kParent, uint32_t(sizeof kParent - 1), nullptr);
    FrameXML_ProcessFile("Interface\\FrameXML\\ChatFrame.xml", nullptr);
    s_frame = dynamic_cast<CSimpleMessageScrollFrame*>(SimpleFrameRegistryGetEntry("ChatFrame1", 0));
    if (s_frame == nullptr) {
        std::fprintf(stderr, "gameui/chat_receive: the sample's chat frame did not load from %s\n", install.c_str());
        return false;
    }
    // Party lines too, as an add-on's chat frame asks for them.
    FrameScript_Execute("ChatFrame1:RegisterEvent('CHAT_MSG_PARTY')", "frame");
    CGChat::InitializeGame();
    FriendList::Initialize();
    CGChat::EnterWorld();
    CLayoutFrame::ResizeAllPending();
    s_frame->AddMessage("Welcome", nullptr, 0);
    DrawInterface();
    if (s_frame->GetNumDisplayed() <= 0) {
        std::fprintf(stderr, "gameui/chat_receive: the chat frame shows no line\n");
        return false;
    }
    FrameScript_MemoryCleanup(1);
    s_ready = true;
    return true;
}

void Ours(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("the chat frame did not start");
        return;
    }
    ClientConnection* client = Client();
    // The connection stamps what it reads once per read from the socket, not
    // per message: the lines here arrive at one time, as the decoding side
    // reads no clock at all.
    NetSetClock([] { return uint32_t(1000); });
    for (auto _ : state) {
        for (uint32_t first = 0; first < kLines; first += kPerFrame) {
            for (uint32_t i = first; i < first + kPerFrame; ++i) {
                const std::vector<uint8_t>& m = s_messages[i];
                client->DispatchForTests(m.data(), uint32_t(m.size()));
            }
            DrawInterface();
        }
        CheckHeld("ours");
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

// A word of the unknown language said as one of its words of the same
// length (or the longest shorter one), its letters in the speaker's case.
void PlainTranslate(const std::string& text, std::string* out) {
    out->clear();
    const auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; };
    for (size_t p = 0; p < text.size();) {
        if (!letter(static_cast<unsigned char>(text[p]))) {
            out->push_back(text[p++]);
            continue;
        }
        size_t end = p;
        while (end < text.size() && letter(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const std::string word = text.substr(p, end - p);
        const uint32_t h = QStrHash(word.c_str(), 0, 0);
        uint32_t n = uint32_t(std::min<size_t>(word.size(), 18));
        auto list = s_plainWords.find(n);
        while (list == s_plainWords.end() && n > 1) {
            list = s_plainWords.find(--n);
        }
        if (list == s_plainWords.end()) {
            out->append(word);
        } else {
            const std::string& said = list->second[h % list->second.size()];
            for (size_t i = 0; i < said.size() && i < word.size(); ++i) {
                const unsigned char s = static_cast<unsigned char>(word[i]);
                const unsigned char c = static_cast<unsigned char>(said[i]);
                out->push_back(c < 0x80 && s < 0x80 ? char(std::isupper(s) ? std::toupper(c) : std::tolower(c))
                                                    : char(c));
            }
        }
        p = end;
    }
}

// The event's nine arguments bound as globals, as a plain caller binds them.
void BindArguments(lua_State* L, const std::string& text, const std::string& name, uint32_t language) {
    const char* strings[6] = {text.c_str(), name.c_str(), language == kKnownLanguage ? "Common" : "Sylvan", "", "",
                              ""};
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
    if (!Setup()) {
        state.SkipWithError("the chat frame did not start");
        return;
    }
    static const char* const kEvents[] = {"CHAT_MSG_SAY", "CHAT_MSG_YELL", "CHAT_MSG_PARTY"};
    std::vector<PLAINLINE> lines;
    std::string said;
    lua_State* L = FrameScript_GetContext();
    for (auto _ : state) {
        for (uint32_t first = 0; first < kLines; first += kPerFrame) {
            lines.clear();
            for (uint32_t i = first; i < first + kPerFrame; ++i) {
                const std::vector<uint8_t>& m = s_messages[i];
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
                if (line.language == kKnownLanguage) {
                    said = line.text;
                } else {
                    PlainTranslate(line.text, &said);
                }
                lua_getglobal(L, "this");
                lua_rawgeti(L, LUA_REGISTRYINDEX, s_frame->lua_objectRef);
                lua_setglobal(L, "this");
                lua_pushstring(L, kEvents[kind]);
                lua_setglobal(L, "event");
                BindArguments(L, said, name != s_names.end() ? name->second : std::string(), line.language);
                lua_rawgeti(L, LUA_REGISTRYINDEX, s_frame->m_onEvent);
                if (lua_pcall(L, 0, 0, 0) != 0) {
                    lua_pop(L, 1);
                }
                lua_setglobal(L, "this");
            }
            DrawInterface();
        }
        CheckHeld("the reference");
        benchmark::DoNotOptimize(lines.data());
    }
}

}  // namespace

CLIENT_BENCH_PAIR("gameui/chat_receive", 2.0, Ours, Reference);
