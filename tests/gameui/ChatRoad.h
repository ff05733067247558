// The chat over our own login, redirect and world servers: the character
// list entered, the name cache answered by the world server from its own
// roster, a script state whose probe logs every chat event with its nine
// arguments, our own table rows, and the chat started as the game starts it.
// The world server answers chat, channel and social requests from the
// protocol: a say comes back from the speaker, a whisper from its target,
// a join is confirmed, a member list is the channel's roster.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../net/NetFixture.h"
#include "../net/RoadServers.h"
#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/Chat.h"
#include "tools/dbc/DBCImage.h"
#include "ui/FrameScript.h"

namespace chattest {

using nettest::Bytes;

constexpr uint64_t kHero = 0x11;
constexpr uint64_t kBrindle = 0x22;
constexpr uint64_t kCorvel = 0x33;
constexpr uint64_t kNoName = 0x44;  // the server knows no name for it
constexpr uint32_t kEcho = 0x7001;
constexpr uint16_t kMark =
    633;  // a message id of no subsystem: the tests' mark  // the world sends the request's body back as a message

inline std::vector<std::string>& Log() {
    static std::vector<std::string> s_log;
    return s_log;
}

inline int Script_Log(lua_State* L) {
    std::string line;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) {
            line += '|';
        }
        const char* text = lua_tostring(L, i);
        line += text != nullptr ? text : "nil";
    }
    Log().push_back(line);
    return 0;
}

class Probe : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};

// The world server's side of chat, from the protocol.
struct ChatWorld {
    std::map<uint64_t, std::string> names = {{kHero, "Tamsin"}, {kBrindle, "Brindle"}, {kCorvel, "Corvel"}};
    // Channel rosters the member list request answers with (GUID, flags).
    std::vector<std::pair<uint64_t, uint8_t>> roster = {{kHero, 0x1}, {kBrindle, 0x2}, {kCorvel, 0}};
    // The channel flags the member list request answers with.
    uint8_t channelFlags = 0;
    std::mutex lock;
    std::vector<uint32_t> nameQueries;

    static std::string Str(const Bytes& p, size_t& at) {
        std::string s;
        while (at < p.size() && p[at] != 0) {
            s += char(p[at++]);
        }
        ++at;
        return s;
    }
    uint64_t GuidOf(const std::string& name) {
        for (const auto& [guid, n] : names) {
            if (strcasecmp(n.c_str(), name.c_str()) == 0) {
                return guid;
            }
        }
        return 0;
    }
    static Bytes ChatLine(uint8_t type, uint32_t language, uint64_t guid, const std::string& text,
                          const std::string& channel = "", uint8_t tag = 0) {
        Bytes b = {type};
        nettest::PutU32(b, language);
        if (type == CHAT_MSG_CHANNEL) {
            nettest::PutStr(b, channel);
        }
        nettest::PutU64(b, guid);
        nettest::PutStr(b, text);
        b.push_back(tag);
        return nettest::ServerMsg(CHATMSG_RECEIVE, b);
    }

    bool Serve(nettest::WorldServer& world, int fd, const Bytes& p) {
        const uint32_t id = nettest::GetU32(p.data());
        size_t at = 4;
        if (id == kEcho) {
            // A test's own server message, sent as it stands.
            return world.Send(fd, Bytes(p.begin() + 4, p.end()));
        }
        if (id == DBCACHE_MSG_NAME_QUERY && p.size() >= 12) {
            uint64_t guid = 0;
            memcpy(&guid, p.data() + 4, 8);
            Bytes b;
            nettest::PutU64(b, guid);
            std::string name;
            {
                std::lock_guard<std::mutex> g(lock);
                nameQueries.push_back(uint32_t(guid));
                name = names.count(guid) ? names[guid] : "";
            }
            nettest::PutStr(b, name);
            nettest::PutU32(b, 1);
            nettest::PutU32(b, guid == kBrindle ? 1 : 0);
            nettest::PutU32(b, 1);
            return world.Send(fd, nettest::ServerMsg(DBCACHE_MSG_NAME_REPLY, b));
        }
        if (id == CHATMSG_SEND && p.size() >= 12) {
            const uint32_t type = nettest::GetU32(p.data() + 4);
            const uint32_t language = nettest::GetU32(p.data() + 8);
            at = 12;
            std::string target = type == CHAT_MSG_WHISPER || type == CHAT_MSG_CHANNEL ? Str(p, at) : "";
            const std::string text = Str(p, at);
            if (type == CHAT_MSG_WHISPER) {
                // The recipient answers in kind.
                return world.Send(fd, ChatLine(CHAT_MSG_WHISPER, language, GuidOf(target), text));
            }
            return world.Send(fd, ChatLine(uint8_t(type), language, kHero, text, target));
        }
        if (id == CHATMSG_JOIN_CHANNEL) {
            const std::string name = Str(p, at);
            Bytes b = {2};
            nettest::PutStr(b, name);
            nettest::PutU32(b, 0);
            return world.Send(fd, nettest::ServerMsg(CHATMSG_CHANNEL_NOTIFY, b));
        }
        if (id == CHATMSG_LEAVE_CHANNEL) {
            const std::string name = Str(p, at);
            Bytes b = {3};
            nettest::PutStr(b, name);
            return world.Send(fd, nettest::ServerMsg(CHATMSG_CHANNEL_NOTIFY, b));
        }
        if (id == CHATMSG_CHANNEL_LIST_REQUEST) {
            const std::string name = Str(p, at);
            Bytes b;
            nettest::PutStr(b, name);
            std::lock_guard<std::mutex> g(lock);
            b.push_back(channelFlags);
            nettest::PutU32(b, uint32_t(roster.size()));
            for (const auto& [guid, flags] : roster) {
                nettest::PutU64(b, guid);
                b.push_back(flags);
            }
            return world.Send(fd, nettest::ServerMsg(CHATMSG_CHANNEL_LIST, b));
        }
        return true;
    }
};

class ChatRoad : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        Log().clear();
        FrameScript_Initialize();
        FrameScript_RegisterFunction("Log", Script_Log);
        FrameScript_Execute(
            "errors = {} function _ERRORMESSAGE(m) table.insert(errors, m) Log('error', m) end "
            "CHAT_SAY_GET = '%s says: ' CHAT_WHISPER_GET = '%s whispers: ' CHAT_EMOTE_UNKNOWN = 'makes a face' "
            "MARKED_AFK = 'You are away' CLEARED_AFK = 'You are back' DEFAULT_AFK_MESSAGE = 'Away' "
            "ZONE_UNDER_ATTACK = '%s is under attack!'",
            "harness");
        FrameScript_CreateEvents(ChatEventNames(), CHATEVENT_COUNT);
        FrameScript_Object::SetEventScript(m_probe.m_onEvent,
                                           "Log(event, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9)", "probe");
        for (uint32_t i = 0; i < CHATEVENT_COUNT; ++i) {
            m_probe.RegisterScriptEvent(ChatEventNames()[i]);
        }
        LoadTables();
        g_nameDBCache.Clear();
        DBCache_RegisterHandlers();
        CHATHOOKS hooks;
        hooks.activePlayer = [] { return kHero; };
        hooks.defaultLanguage = [] { return int32_t(7); };
        hooks.languageSkill = [](int32_t language, int32_t* skill) {
            *skill = language == 7 ? 300 : s_skill;
            return language == 7 || language == 1;
        };
        hooks.zoneText = [] { return s_zone.c_str(); };
        hooks.areaID = [] { return s_area; };
        hooks.playerName = [] { return "Tamsin"; };
        hooks.talkEmote = [](uint64_t, uint32_t) {};
        // The tutorials a chat step marks, as the player's tutorial flags would see them.
        hooks.triggerTutorial = [](uint32_t tutorial) {
            Log().push_back("tutorial|trigger|" + std::to_string(tutorial));
        };
        hooks.flagTutorial = [](uint32_t tutorial) { Log().push_back("tutorial|flag|" + std::to_string(tutorial)); };
        ChatSetHooks(&hooks);
        s_skill = 0;
        s_zone = "Fernwold";
        s_area = 10;
        CGChat::InitializeGame();
        FriendList::Initialize();
        ChatRegisterScriptFunctions();
        FriendList::RegisterScriptFunctions();
    }

    void TearDown() override {
        FriendList::UnregisterScriptFunctions();
        ChatUnregisterScriptFunctions();
        FriendList::Destroy();
        CGChat::ShutdownGame();
        CGChat::LeaveWorld();
        ChatSetHooks(nullptr);
        m_probe.UnregisterAllScriptEvents();
        FrameScript_CreateEvents(nullptr, 0);
        FrameScript_Destroy();
        QFile::Destroy();
        if (m_road) {
            m_road->world.State().extra = nullptr;
        }
        NetFixture::TearDown();
        m_road.reset();
        g_nameDBCache.Clear();
        QRegDestroy();
    }

    // Our table rows: three languages (two with words), two zone channels
    // (the second only in towns), the areas and two text emotes.
    static void LoadTables() {
        std::vector<LanguagesRec> languages(3);
        languages[0].m_ID = 1;
        languages[0].m_Name.m_text[0] = "Sylvan";
        languages[1].m_ID = 7;
        languages[1].m_Name.m_text[0] = "Common";
        languages[2].m_ID = 9;  // a tongue the player does not speak
        languages[2].m_Name.m_text[0] = "Stonetongue";
        ASSERT_TRUE(DBCReloadTable(g_languagesDB, languages));
        const char* words[] = {"ash", "ke", "lor", "thun", "vesh", "quarnelith", "or", "mirelanthoskavirun"};
        std::vector<LanguageWordsRec> wordRows;
        for (int32_t i = 0; i < int32_t(sizeof words / sizeof words[0]); ++i) {
            LanguageWordsRec r{};
            r.m_ID = i + 1;
            r.m_LanguageID = 1;
            r.m_Word = words[i];
            wordRows.push_back(r);
        }
        ASSERT_TRUE(DBCReloadTable(g_languageWordsDB, wordRows));
        std::vector<ChatChannelsRec> channels(3);
        channels[0].m_ID = 1;
        channels[0].m_Flags = 0x1 | 0x10000;
        channels[0].m_NamePattern.m_text[0] = "Talk - %s";
        channels[0].m_ShortName.m_text[0] = "Talk";
        channels[1].m_ID = 2;
        channels[1].m_Flags = 0x1 | 0x10 | 0x10000 | 0x2;
        channels[1].m_NamePattern.m_text[0] = "Barter - %s";
        channels[1].m_ShortName.m_text[0] = "Barter";
        // A default channel whose id has no bit below the mask's top one:
        // never a default zone channel.
        channels[2].m_ID = 32;
        channels[2].m_Flags = 0x1 | 0x10;
        channels[2].m_NamePattern.m_text[0] = "Dock - %s";
        channels[2].m_ShortName.m_text[0] = "Dock";
        ASSERT_TRUE(DBCReloadTable(g_chatChannelsDB, channels));
        std::vector<AreaTableRec> areas(3);
        areas[0].m_ID = 10;
        areas[0].m_AreaName.m_text[0] = "Fernwold";
        areas[1].m_ID = 11;
        areas[1].m_ParentAreaID = 10;
        areas[1].m_AreaName.m_text[0] = "Mossbridge";
        areas[1].m_Flags = 0x8;
        areas[2].m_ID = 20;
        areas[2].m_AreaName.m_text[0] = "Greyhollow";
        ASSERT_TRUE(DBCReloadTable(g_areaTableDB, areas));
    }

    // The servers, with the world's chat side, and the character list entered.
    void Connect() {
        m_road = std::make_unique<nettest::RoadServers>(nettest::WorldServerConfig{});
        nettest::WorldServer* world = &m_road->world;
        world->State().extra = [this, world](int fd, const Bytes& p) { return m_chatWorld.Serve(*world, fd, p); };
        EnterCharacterList(m_road->login.Port());
        s_marks = 0;
        ClientServices_SetMessageHandler(
            kMark,
            [](void*, uint32_t, uint32_t, CDataStore*) {
                ++s_marks;
                return 1;
            },
            nullptr);
    }
    // The client's messages of the ids, in the order sent.
    std::vector<Bytes> Sent(const std::set<uint32_t>& ids) {
        std::lock_guard<std::mutex> g(m_road->world.State().lock);
        std::vector<Bytes> out;
        for (const Bytes& p : m_road->world.State().received) {
            if (p.size() >= 4 && ids.count(nettest::GetU32(p.data()))) {
                out.push_back(p);
            }
        }
        return out;
    }
    // Pumps until the log holds a line starting with the prefix.
    bool WaitLog(const std::string& prefix) {
        return Pump([&] {
            for (const std::string& line : Log()) {
                if (line.rfind(prefix, 0) == 0) {
                    return true;
                }
            }
            return false;
        });
    }
    // Has the world server send a message (ServerMsg) and waits until the
    // client has read it: a mark of our own follows it on the connection.
    void Push(const Bytes& serverMsg) {
        Echo(serverMsg);
        Settle();
    }
    static void Echo(const Bytes& serverMsg) {
        CDataStore msg;
        msg.Put(kEcho);
        msg.PutArray(serverMsg.data(), uint32_t(serverMsg.size()));
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    void Settle() {
        const int before = s_marks;
        Echo(nettest::ServerMsg(kMark));
        ASSERT_TRUE(Pump([&] { return s_marks > before; }));
    }
    static std::vector<std::string> Lines(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : Log()) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    static void Run(const char* script) { FrameScript_Execute(script, "test"); }

    static inline int s_marks = 0;
    static inline int32_t s_skill = 0;
    static inline std::string s_zone;
    static inline int32_t s_area = 0;

    Probe m_probe;
    ChatWorld m_chatWorld;
    std::unique_ptr<nettest::RoadServers> m_road;
};

}  // namespace chattest
