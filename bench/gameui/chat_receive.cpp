// 10,000 chat lines from the world server as the dispatch hands them over:
// received while out of the world (checked against the ignore list, the
// speaker's name found in the name cache, queued), then shown on entering
// it (a quarter in a language the listener does not know; no word lists
// are loaded, so those keep their words as they came), against decoding
// the same messages into plain records.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/chat/Chat.h"
#include "net/NetClient.h"

namespace {

constexpr uint32_t kLines = 10000;
constexpr uint16_t kChat = 0x96;

std::vector<std::vector<uint8_t>> s_messages;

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
        g_nameDBCache.AddItem(rec, guid);
    }
    const char* texts[] = {"Well met, traveller. Have you seen the mill?", "lfg for the old barrow tonight",
                           "The river is high after the storm, mind the ford", "ok"};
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
    ChatSetHooks(&hooks);
    Client();
    CGChat::InitializeGame();
    FriendList::Initialize();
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

void Reference(benchmark::State& state) {
    Setup();
    std::vector<PLAINLINE> lines;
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
        benchmark::DoNotOptimize(lines.data());
    }
}

}  // namespace

CLIENT_BENCH_PAIR("gameui/chat_receive", 2.0, Ours, Reference);
