// The sample realm program scripts/run starts beside the client: the client
// services log its account on, list its realm, enter it and list, create and
// delete its characters, which its file keeps across runs, and enter the
// world as one of them, where the sample world's boar, provisioner, warden,
// door, clock and chat answer; the program stops on a signal and when the
// process that started it ends. Its character file reader keeps good
// records (belongings too) and skips the rest.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../net/NetFixture.h"
#include "app/Client.h"
#include "app/ClientGame.h"
#include "objects/Objects.h"
#include "tests/net/SampleWorld.h"
#include "tools/samplerealm/RealmStore.h"

extern char** environ;

namespace {

// One run of the realm program on a free loopback port, its standard
// output read until it says it is ready.
class RealmProgram {
public:
    // Runs `shell` (a /bin/sh command line; "$REALM" is the program) so that
    // the realm's parent can be a process other than the test.
    RealmProgram(const std::string& characters, const std::string& shell = "exec \"$REALM\" \"$@\"") {
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        if (pipe2(in, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        setenv("REALM", SAMPLEREALM_PROGRAM, 1);
        std::vector<std::string> words = {"/bin/sh", "-c", shell, "sh", "--port", "0", "--characters", characters};
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        m_release = in[1];
        // A shell that starts the realm says "pid N" first or after it.
        const std::string ready = "samplerealm: ready on 127.0.0.1:";
        for (int line = 0; line < 2 && m_port == 0; ++line) {
            std::string said;
            char c = 0;
            while (read(out[0], &c, 1) == 1 && c != '\n') {
                said += c;
            }
            if (said.rfind(ready, 0) == 0) {
                m_port = uint16_t(std::stoi(said.substr(ready.size())));
            } else if (said.rfind("pid ", 0) == 0) {
                m_realm = pid_t(std::stoi(said.substr(4)));
            }
        }
        close(out[0]);
    }
    ~RealmProgram() {
        Release();
        Stop();
    }

    // Ends the shell's standard input, which a shell that waits for it
    // reads as its cue to end.
    void Release() {
        if (m_release >= 0) {
            close(m_release);
            m_release = -1;
        }
    }

    uint16_t Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    // The realm's own process, when a shell started it and said so.
    pid_t Realm() const { return m_realm; }

    // Stops it with SIGTERM; its wait status.
    int Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
        }
        return Wait();
    }
    // Waits for it to end; its wait status.
    int Wait() {
        if (m_pid > 0) {
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    pid_t m_realm = -1;
    uint16_t m_port = 0;
    int m_status = -1;
    int m_release = -1;  // the write end of the shell's standard input
};

bool Accepts(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    close(fd);
    return ok;
}

class SampleRealm : public NetFixture {
protected:
    // Logs "newcomer" on as a newcomer types it, enters "Sample Realm" and
    // lists the characters.
    void EnterRealm(uint16_t port) {
        {
            std::lock_guard<std::mutex> g(s_lock);
            s_reports.clear();
        }
        Herald::ClientLink::SetPortForTests(port);
        ClientServices_Logon("newcomer", "welcome");
        ASSERT_TRUE(Pump([] { return Reported(LOGIN_STATE_DISCONNECTED) || Reported(LOGIN_STATE_FAILED); }));
        ASSERT_TRUE(Reported(LOGIN_STATE_AUTHENTICATED));
        ClientServices_SelectRealm("Sample Realm", 0);
        ClientServices_Connect();
        ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
        ASSERT_EQ(ClientServices_GetCurrent()->StatusCode(), 5u);
        ASSERT_EQ(ClientServices_GetRealmListCount(), 1);
        EXPECT_STREQ(ClientServices_GetSelectedRealm()->name, "Sample Realm");
        ClientServices_AccountLogin("newcomer", "", 0, 0);
        ASSERT_TRUE(Pump([] { return OpDone(COP_AUTHENTICATE); }));
        ASSERT_EQ(ClientServices_GetCurrent()->StatusCode(), 12u);
        ListCharacters();
    }
    static void ListCharacters() {
        ClientServices_GetCharacterList();
        ASSERT_TRUE(Pump([] { return OpDone(COP_GET_CHARACTERS); }));
        ASSERT_EQ(ClientServices_GetCurrent()->StatusCode(), 37u);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        ClientConnection* c = ClientServices_GetCurrent();
        for (uint32_t i = 0; i < c->CharacterCount(); ++i) {
            names.push_back(c->Character(i)->name);
        }
        return names;
    }
    static uint32_t Create(const char* name) {
        CHARACTER_CREATE_INFO info = {};
        QStrCopy(info.name, name, sizeof info.name);
        info.race = 4;
        info.classId = 3;
        info.sex = 1;
        info.hairStyle = 6;
        ClientServices_CharacterCreate(info);
        EXPECT_TRUE(Pump([] { return OpDone(COP_CREATE_CHARACTER); }));
        return ClientServices_GetCurrent()->StatusCode();
    }
    // Sends a request: its id, then the values as they stand.
    template <typename... T>
    static void Send(uint32_t id, T... values) {
        CDataStore msg;
        msg.Put(id);
        (msg.Put(values), ...);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    void Leave() {
        ClientServices_Disconnect();
        ASSERT_TRUE(Pump([] { return !ClientServices_IsConnected(); }));
    }

    std::string CharacterFile() const { return m_root.Path() + "/characters.txt"; }
};

TEST_F(SampleRealm, KeepsItsCharactersAcrossRuns) {
    testsupport::WriteBytes(CharacterFile(), "# ours\ncharacter 7 Brindle 3 2 1 0 4 5 6 7 8 12 1 10.5 -4 31.25\n");
    {
        RealmProgram realm(CharacterFile());
        ASSERT_NE(realm.Port(), 0);
        EnterRealm(realm.Port());
        ASSERT_EQ(Names(), std::vector<std::string>{"Brindle"});
        const CHARACTER_INFO* first = ClientServices_GetCurrent()->Character(0);
        EXPECT_EQ(first->guid, 7u);
        EXPECT_EQ(first->level, 3);
        EXPECT_EQ(first->race, 2);
        EXPECT_EQ(first->hairColor, 7);
        EXPECT_FLOAT_EQ(first->position[0], 10.5f);

        // Refused names leave the list as it was; a made character is listed.
        EXPECT_EQ(Create("brindle"), 43u);
        EXPECT_EQ(Create("X"), 41u);
        EXPECT_EQ(Create("Wren"), 40u);
        ListCharacters();
        EXPECT_EQ(Names(), (std::vector<std::string>{"Brindle", "Wren"}));
        EXPECT_NE(testsupport::ReadBytes(CharacterFile()).find("character 8 Wren 1 4 3 1 0 0 6 0 0 "),
                  std::string::npos);
        EXPECT_FALSE(testsupport::Exists(CharacterFile() + ".tmp"));
        Leave();
        EXPECT_TRUE(testsupport::ExitedWith(realm.Stop(), 0));
    }

    // The next run serves what the last one kept, and a deletion is kept too.
    RealmProgram again(CharacterFile());
    ASSERT_NE(again.Port(), 0);
    EnterRealm(again.Port());
    ASSERT_EQ(Names(), (std::vector<std::string>{"Brindle", "Wren"}));
    ClientServices_CharacterDelete(7);
    ASSERT_TRUE(Pump([] { return OpDone(COP_DELETE_CHARACTER); }));
    EXPECT_EQ(ClientServices_GetCurrent()->StatusCode(), 46u);
    ListCharacters();
    EXPECT_EQ(Names(), std::vector<std::string>{"Wren"});
    EXPECT_EQ(testsupport::ReadBytes(CharacterFile()).find("Brindle"), std::string::npos);
    Leave();
}

// The realm ends with the process that started it, whoever that is.
TEST_F(SampleRealm, StopsWhenItsParentEnds) {
    // The shell ends once the realm is serving, however slowly it started.
    RealmProgram realm(CharacterFile(), "\"$REALM\" \"$@\" & echo \"pid $!\"; read -r go; exit 0");
    ASSERT_NE(realm.Port(), 0);
    ASSERT_GT(realm.Realm(), 0);
    EXPECT_TRUE(Accepts(realm.Port()));
    realm.Release();
    EXPECT_TRUE(testsupport::ExitedWith(realm.Wait(), 0));  // the shell
    bool closed = false;
    for (int i = 0; i < 300 && !closed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closed = !Accepts(realm.Port());
    }
    EXPECT_TRUE(closed);
    if (!closed) {
        kill(realm.Realm(), SIGKILL);  // still serving, so still alive
    }
}

class SampleRealmWorld : public SampleRealm {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }
    // Logs the character out; the game ends with it.
    static void LogOut() {
        NETIMPORTS imports = NetImports();
        imports.destroyGame = ClientDestroyGame;
        NetSetImports(&imports);
        ClientServices_CharacterLogout(false);
        ASSERT_TRUE(Pump([] { return !ClientIsGameLoaded(); }));
    }
    // The chat lines the realm sends from now on, each as "TYPE TEXT" (a
    // creature's name read past), taken in the client's handler's place.
    static inline std::vector<std::string> s_chat;
    static void CatchChat() {
        s_chat.clear();
        ClientServices_ClearMessageHandler(0x96);
        ClientServices_SetMessageHandler(
            0x96,
            [](void*, uint32_t, uint32_t, CDataStore* msg) {
                uint8_t type = 0;
                uint32_t language = 0;
                uint64_t speaker = 0;
                char text[256] = {};
                msg->Get(type).Get(language);
                if (type == 10) {
                    msg->GetString(text, sizeof text);
                }
                msg->Get(speaker).GetString(text, sizeof text);
                s_chat.push_back(std::to_string(type) + " " + text);
                return 1;
            },
            nullptr);
    }
    // The movement log name is kept in the registry, which ends with the test.
    void TearDown() override {
        SampleRealm::TearDown();
        QRegDestroy();
    }
};

TEST_F(SampleRealmWorld, EntersTheWorldAsTheChosenCharacter) {
    testsupport::WriteBytes(CharacterFile(),
                            "character 7 Brindle 3 1 1 1 4 5 6 7 8 12 1 10.5 -4 31.25\n"
                            "character 9 Wren 5 2 3 1 2 3 4 5 6 12 1 -20 6 2\n");
    RealmProgram realm(CharacterFile());
    ASSERT_NE(realm.Port(), 0);
    EnterRealm(realm.Port());
    const CHARACTER_INFO* wren = ClientServices_GetCurrent()->Character(1);
    ASSERT_EQ(std::string(wren->name), "Wren");
    ASSERT_TRUE(
        ClientInitializeGame(wren->map, NVeltrax::C3Vector(wren->position[0], wren->position[1], wren->position[2])));
    ClientServices_CharacterLogin(9, 0, nullptr);
    ASSERT_TRUE(Pump([] { return ClntObjMgrGetActivePlayer() == 9; }));
    EXPECT_TRUE(ClientServices_CharacterIsInGame());
    auto* player = static_cast<CGPlayer_C*>(OBJECT_PTR(9));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetUnitField(UNIT_FIELD_LEVEL), 5u);
    EXPECT_EQ(player->GetUnitField(UNIT_FIELD_HEALTH), 100u);
    EXPECT_EQ(player->GetUnitField(UNIT_FIELD_DISPLAYID), 52u);
    // Her looks and her native sex, whose model the worn items go on.
    EXPECT_EQ(player->GetPlayerField(PLAYER_BYTES), 0x05040302u);
    EXPECT_EQ(player->GetPlayerField(PLAYER_BYTES_2), 0x0600u);
    EXPECT_EQ(player->GetPlayerField(PLAYER_BYTES_3), 1u);
    EXPECT_FLOAT_EQ(player->GetPosition().x, -20.0f);

    ASSERT_NO_FATAL_FAILURE(LogOut());
    Leave();
}

using World = nettest::SampleWorld;

// The start outfit by equipment slot.
const std::vector<nettest::BagItem> kOutfit = {{World::kShirtSlot, World::kTunic, 1},
                                               {World::kLegsSlot, World::kBreeches, 1},
                                               {World::kFeetSlot, World::kBoots, 1},
                                               {World::kMainHandSlot, World::kCudgel, 1}};

// The GUID of the item a player wears in an equipment slot.
uint64_t WornItem(const CGPlayer_C* player, uint32_t slot) {
    return uint64_t(player->GetPlayerField(PLAYER_FIELD_INV_SLOT_HEAD + 2 * slot)) |
           uint64_t(player->GetPlayerField(PLAYER_FIELD_INV_SLOT_HEAD + 2 * slot + 1)) << 32;
}

// The sample world through the client: a new character starts on the sample
// map before the hall with bread and copper; the boar falls to the spell and
// melee rounds and leaves its hide and copper; the provisioner buys the hide;
// the warden's quest is taken and rewarded; the door opens; the client's
// clock runs at the realm's game minute a second; the place, copper and
// backpack are kept for the next run.
TEST_F(SampleRealmWorld, FightsLootsTradesAndKeepsTheCharacter) {
    uint32_t copperAtLogOut = 0;
    {
        RealmProgram realm(CharacterFile());
        ASSERT_NE(realm.Port(), 0);
        EnterRealm(realm.Port());
        ASSERT_EQ(Create("Wren"), 40u);
        ListCharacters();
        const CHARACTER_INFO* wren = ClientServices_GetCurrent()->Character(0);
        ASSERT_NE(wren, nullptr);
        EXPECT_EQ(wren->map, World::kMapId);
        EXPECT_FLOAT_EQ(wren->position[0], World::kStart[0]);
        const uint64_t guid = wren->guid;
        ASSERT_TRUE(ClientInitializeGame(
            wren->map, NVeltrax::C3Vector(wren->position[0], wren->position[1], wren->position[2])));
        // The client's own clock, set apart from the realm's first: a slow
        // clock at night.
        ZynTime night;
        night.m_hour = 23;
        night.m_minute = 0;
        g_gameTime.GameTimeSetTime(night);
        g_gameTime.GameTimeSetMinutesPerSecond(0.0f);
        ClientServices_CharacterLogin(guid, 0, nullptr);
        ASSERT_TRUE(Pump([] {
            return g_gameTime.MinutesPerSecond() == 1.0f && OBJECT_PTR(World::kBoar) != nullptr &&
                   OBJECT_PTR(World::kHallDoor) != nullptr && OBJECT_PTR(World::kWarden) != nullptr &&
                   OBJECT_PTR(World::kProvisioner) != nullptr;
        }));
        auto* player = static_cast<CGPlayer_C*>(OBJECT_PTR(guid));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetPlayerField(PLAYER_FIELD_COINAGE), 20u);
        EXPECT_NE(player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1), 0u) << "the bread";
        // The start outfit worn: each slot holds an item object of the
        // outfit's entry, the player's own.
        for (const nettest::BagItem& worn : kOutfit) {
            SCOPED_TRACE("equipment slot " + std::to_string(worn.slot));
            const uint64_t item = WornItem(player, worn.slot);
            ASSERT_NE(OBJECT_PTR(item), nullptr);
            EXPECT_EQ(OBJECT_PTR(item)->GetFields()[OBJECT_FIELD_ENTRY], worn.entry);
            EXPECT_EQ(static_cast<CGItem_C*>(OBJECT_PTR(item))->GetOwner(), guid);
        }
        // The realm's clock, taken at world entry: a game minute a second,
        // from 08:00 at the realm's start, a time of day without a date; the
        // day and night took it at once.
        const ZynTime& clock = g_gameTime.Time();
        EXPECT_GE(clock.GetHourAndMinutes(), 8 * 60);
        EXPECT_LT(clock.GetHourAndMinutes(), 10 * 60);
        EXPECT_EQ(clock.m_weekday, -1);
        EXPECT_EQ(clock.m_monthday, -1);
        EXPECT_EQ(clock.m_month, -1);
        EXPECT_EQ(clock.m_year, -1);
        EXPECT_GE(DayNightGetInfo()->hourMinutes, 8 * 60);
        EXPECT_GT(DayNightGetInfo()->dayProgression, 8.0f / 24.0f - 0.001f);

        // The warden offers her quest; it is taken.
        Send(386, World::kWarden);
        Send(391, World::kWarden, uint32_t(World::kQuest));
        ASSERT_TRUE(Pump([&] { return player->GetPlayerField(PLAYER_QUEST_LOG_1_1) == World::kQuest; }));

        // The spell, then melee rounds until the boar falls.
        auto* boar = static_cast<CGUnit_C*>(OBJECT_PTR(World::kBoar));
        CDataStore cast;
        cast.Put(uint32_t(0x12C)).Put(World::kSpell).Put(uint16_t(0x2)).Put(World::kBoar);
        cast.Finalize();
        ClientServices_Send(&cast);
        ASSERT_TRUE(Pump([&] { return boar->GetUnitField(UNIT_FIELD_HEALTH) == World::kBoarHealth - World::kSpellDamage; }));
        EXPECT_EQ(player->GetUnitField(UNIT_FIELD_FLAGS) & World::kWeaponsSheathed, 0u) << "drawn for the fight";
        Send(319, World::kBoar);
        ASSERT_TRUE(Pump([&] { return boar->GetUnitField(UNIT_FIELD_HEALTH) == 0; }, 60000));
        EXPECT_EQ(boar->GetUnitField(UNIT_DYNAMIC_FLAGS) & 1, 1u) << "lootable";
        EXPECT_LT(player->GetUnitField(UNIT_FIELD_HEALTH), 100u) << "the boar bit back";
        // The fight over, the realm puts the player's weapon away; the
        // player's own drawing of it (message 478) comes back in its flags.
        ASSERT_TRUE(Pump([&] { return (player->GetUnitField(UNIT_FIELD_FLAGS) & World::kWeaponsSheathed) != 0; }));
        EXPECT_EQ(player->m_sheathed, 1);
        Send(478, uint8_t(0));
        ASSERT_TRUE(Pump([&] { return (player->GetUnitField(UNIT_FIELD_FLAGS) & World::kWeaponsSheathed) == 0; }));
        EXPECT_EQ(player->m_sheathed, 0);

        // The loot: the hide to the backpack, the copper to the purse.
        player->m_lootSource = World::kBoar;
        Send(347, World::kBoar);
        ASSERT_TRUE(Pump([] { return CGPlayer_C::GetLootItem(0) == World::kHide; }));
        Send(262, uint8_t(0));
        Send(348);
        ASSERT_TRUE(Pump([&] {
            return player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1 + 2) != 0 &&
                   player->GetPlayerField(PLAYER_FIELD_COINAGE) == 20u + World::kBoarCopper;
        }));
        const uint64_t hide = uint64_t(player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1 + 2)) |
                              uint64_t(player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1 + 3)) << 32;
        ASSERT_NE(OBJECT_PTR(hide), nullptr);
        Send(349, World::kBoar);
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(World::kBoar) == nullptr; }));

        // The provisioner's wares, and the hide sold.
        Send(412, World::kProvisioner);
        ASSERT_TRUE(Pump([] { return PlayerLastVendorListReceived() == World::kProvisioner; }));
        EXPECT_EQ(PlayerVendorItems()[0].itemId, World::kBread);
        CDataStore sell;
        sell.Put(uint32_t(414)).Put(World::kProvisioner).Put(hide).Put(uint8_t(0));
        sell.Finalize();
        ClientServices_Send(&sell);
        ASSERT_TRUE(Pump([&] { return player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1 + 2) == 0; }));
        // The price comes in the server's next message, after the slot.
        const uint32_t paid = 20u + World::kBoarCopper + 25u;
        EXPECT_TRUE(Pump([&] { return player->GetPlayerField(PLAYER_FIELD_COINAGE) == paid; }))
            << player->GetPlayerField(PLAYER_FIELD_COINAGE);
        // A loaf bought goes onto the stack of two in the first slot, not
        // into the slot the hide left.
        const uint64_t bread = uint64_t(player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1)) |
                               uint64_t(player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1 + 1)) << 32;
        ASSERT_NE(OBJECT_PTR(bread), nullptr);
        Send(416, World::kProvisioner, World::kBread, uint8_t(1));
        EXPECT_TRUE(Pump([&] { return static_cast<CGItem_C*>(OBJECT_PTR(bread))->GetStackCount() == 3u; }));
        EXPECT_TRUE(Pump([&] { return player->GetPlayerField(PLAYER_FIELD_COINAGE) == paid - 10u; }));
        EXPECT_EQ(player->GetPlayerField(PLAYER_FIELD_PACK_SLOT_1 + 2), 0u);

        // The quest's reward.
        Send(396, World::kWarden, uint32_t(World::kQuest), uint32_t(0));
        ASSERT_TRUE(Pump([&] { return player->GetPlayerField(PLAYER_QUEST_LOG_1_1) == 0; }));
        copperAtLogOut = 20u + World::kBoarCopper + 25u - 10u + World::kQuestCopper;
        EXPECT_EQ(player->GetPlayerField(PLAYER_FIELD_COINAGE), copperAtLogOut);

        // The door opens.
        Send(177, World::kHallDoor);
        auto* door = static_cast<CGGameObject_C*>(OBJECT_PTR(World::kHallDoor));
        ASSERT_TRUE(Pump([&] { return door->m_block[GAMEOBJECT_STATE] == 0; }));

        // Said lines come back; a greeting has the warden answer.
        CatchChat();
        CDataStore say;
        say.Put(uint32_t(0x95)).Put(uint32_t(0)).Put(uint32_t(0)).PutString("hello there");
        say.Finalize();
        ClientServices_Send(&say);
        ASSERT_TRUE(Pump([] { return s_chat.size() == 2; }));
        EXPECT_EQ(s_chat[0], "0 hello there");
        EXPECT_EQ(s_chat[1], "10 Well met, Wren. Mind the boar by the hedge.");

        // A whisper to the realm's other player, whatever the name's case:
        // the whisperer's own line, then the answer.
        CDataStore whisper;
        whisper.Put(uint32_t(0x95)).Put(uint32_t(5)).Put(uint32_t(0)).PutString("pELLAM").PutString("how is the river");
        whisper.Finalize();
        ClientServices_Send(&whisper);
        ASSERT_TRUE(Pump([] { return s_chat.size() == 4; }));
        EXPECT_EQ(s_chat[2], "6 how is the river");
        EXPECT_EQ(s_chat[3], "5 Well met, Wren! I am fishing down by the river.");

        // A step forward, then out: the place is kept.
        CDataStore step;
        step.Put(uint32_t(181)).Put(uint32_t(1)).Put(uint32_t(0)).Put(16204.5f).Put(16991.0f).Put(36.75f).Put(0.5f);
        step.Finalize();
        ClientServices_Send(&step);
        ASSERT_NO_FATAL_FAILURE(LogOut());
        // The clock's messages went with the game.
        EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(SMSG_NEW_TIME_SPEED));
        EXPECT_FALSE(ClientServices_GetCurrent()->HasMessageHandler(SMSG_SERVER_TIME));
        Leave();
    }
    std::vector<std::string> problems;
    std::vector<nettest::WorldCharacter> kept =
        samplerealm::ParseCharacters(testsupport::ReadBytes(CharacterFile()), &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FLOAT_EQ(kept[0].position[0], 16204.5f);
    EXPECT_FLOAT_EQ(kept[0].facing, 0.0f) << "the file keeps no facing";
    EXPECT_EQ(kept[0].money, copperAtLogOut);
    EXPECT_EQ(kept[0].bag, (std::vector<nettest::BagItem>{{0, World::kBread, 3}}));
    EXPECT_EQ(kept[0].worn, kOutfit);

    // The next run puts the character where it was, with its purse.
    RealmProgram again(CharacterFile());
    ASSERT_NE(again.Port(), 0);
    EnterRealm(again.Port());
    const CHARACTER_INFO* wren = ClientServices_GetCurrent()->Character(0);
    ASSERT_NE(wren, nullptr);
    EXPECT_FLOAT_EQ(wren->position[0], 16204.5f);
    ASSERT_TRUE(
        ClientInitializeGame(wren->map, NVeltrax::C3Vector(wren->position[0], wren->position[1], wren->position[2])));
    const uint64_t guid = wren->guid;
    // The character list shows what it wears: the outfit's displays and
    // inventory types by equipment slot.
    EXPECT_EQ(wren->itemDisplay[World::kShirtSlot], World::kTunicDisplay);
    EXPECT_EQ(wren->itemDisplay[World::kMainHandSlot], World::kCudgelDisplay);
    EXPECT_EQ(wren->inventoryType[World::kMainHandSlot], 21u);
    EXPECT_EQ(wren->itemDisplay[4], 0u);
    ClientServices_CharacterLogin(guid, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return OBJECT_PTR(guid) != nullptr; }));
    auto* player = static_cast<CGPlayer_C*>(OBJECT_PTR(guid));
    EXPECT_EQ(player->GetPlayerField(PLAYER_FIELD_COINAGE), copperAtLogOut);
    // And it still wears the outfit.
    const uint64_t cudgel = WornItem(player, World::kMainHandSlot);
    ASSERT_TRUE(Pump([&] { return OBJECT_PTR(cudgel) != nullptr; }));
    EXPECT_EQ(OBJECT_PTR(cudgel)->GetFields()[OBJECT_FIELD_ENTRY], World::kCudgel);
    ClientDestroyGame(0, 0, 0);
    Leave();
}

// The townsfolk greet only a player within reach of them: from the hall's
// door the warden's hello and the provisioner's wares are refused, each with
// the realm's line "You are too far away." (and the vendor's refusal
// reason), and neither her quest nor the wares come; a step back into
// reach and the wares come.
TEST_F(SampleRealmWorld, TownsfolkOutOfReachAnswerAGreetingWithTooFar) {
    testsupport::WriteBytes(CharacterFile(), "character 9 Wren 1 1 1 1 0 0 0 0 0 12 2 16182 16990 36.9\n");
    RealmProgram realm(CharacterFile());
    ASSERT_NE(realm.Port(), 0);
    EnterRealm(realm.Port());
    const CHARACTER_INFO* wren = ClientServices_GetCurrent()->Character(0);
    ASSERT_NE(wren, nullptr);
    ASSERT_TRUE(
        ClientInitializeGame(wren->map, NVeltrax::C3Vector(wren->position[0], wren->position[1], wren->position[2])));
    ClientServices_CharacterLogin(9, 0, nullptr);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(World::kWarden) != nullptr && OBJECT_PTR(World::kProvisioner) != nullptr; }));
    static int s_details = 0;
    s_details = 0;
    CatchChat();
    ClientServices_ClearMessageHandler(390);
    ClientServices_SetMessageHandler(
        390,
        [](void*, uint32_t, uint32_t, CDataStore*) {
            ++s_details;
            return 1;
        },
        nullptr);
    Send(386, World::kWarden);
    Send(412, World::kProvisioner);
    ASSERT_TRUE(Pump([] { return s_chat.size() == 2; }));
    // A system line (chat type 9), after the vendor's refusal: a list would
    // have come before it.
    EXPECT_EQ(s_chat, std::vector<std::string>(2, "9 You are too far away."));
    EXPECT_EQ(s_details, 0) << "the quest offered from out of reach";
    EXPECT_EQ(PlayerVendorItems()[0].slot, 0u) << "the wares listed from out of reach";
    EXPECT_TRUE(ConsoleSaid("You are too far away"));

    // Back at the start, within reach of both.
    CDataStore step;
    step.Put(uint32_t(181)).Put(uint32_t(1)).Put(uint32_t(0)).Put(16200.0f).Put(16990.0f).Put(36.5f).Put(0.0f);
    step.Finalize();
    ClientServices_Send(&step);
    Send(386, World::kWarden);
    Send(412, World::kProvisioner);
    // (The refusal emptied the client's list: the wares are this answer's.)
    EXPECT_TRUE(Pump([] { return PlayerVendorItems()[0].slot != 0 && PlayerVendorItems()[0].itemId == World::kBread; }));
    EXPECT_EQ(s_details, 1);
    EXPECT_EQ(s_chat.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(LogOut());
    Leave();
}

// A boar killed and left unlooted does not lie for good: once its respawn
// time has passed its body goes and the boar is back, whole.
TEST_F(SampleRealmWorld, AnUnlootedBoarComesBackAfterItsRespawnTime) {
    RealmProgram realm(CharacterFile(), "exec \"$REALM\" \"$@\" --respawn 2");
    ASSERT_NE(realm.Port(), 0);
    EnterRealm(realm.Port());
    ASSERT_EQ(Create("Wren"), 40u);
    ListCharacters();
    const CHARACTER_INFO* wren = ClientServices_GetCurrent()->Character(0);
    ASSERT_NE(wren, nullptr);
    const uint64_t guid = wren->guid;
    ASSERT_TRUE(
        ClientInitializeGame(wren->map, NVeltrax::C3Vector(wren->position[0], wren->position[1], wren->position[2])));
    ClientServices_CharacterLogin(guid, 0, nullptr);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(World::kBoar) != nullptr; }));
    Send(319, World::kBoar);
    ASSERT_TRUE(Pump([] {
        auto* boar = static_cast<CGUnit_C*>(OBJECT_PTR(World::kBoar));
        return boar != nullptr && boar->GetUnitField(UNIT_FIELD_HEALTH) == 0;
    }, 60000));
    // Left as it fell, no loot asked for: nothing but its return brings
    // its health back.
    ASSERT_TRUE(Pump([] {
        auto* boar = static_cast<CGUnit_C*>(OBJECT_PTR(World::kBoar));
        return boar != nullptr && boar->GetUnitField(UNIT_FIELD_HEALTH) == uint32_t(World::kBoarHealth);
    }, 60000));
    EXPECT_EQ(static_cast<CGUnit_C*>(OBJECT_PTR(World::kBoar))->GetUnitField(UNIT_DYNAMIC_FLAGS) & 1, 0u);
    ASSERT_NO_FATAL_FAILURE(LogOut());
    Leave();
}

// A fight as the realm's records have it: the spell costs its mana and is
// refused without it; the boar fights on when the player's attack stops,
// until the fight is drawn past its leash, when it breaks off healed; out of
// the fight health and mana come back. What happened is kept while the
// session lasts, so a realm killed under it keeps the place and the quest.
TEST_F(SampleRealmWorld, FightsOnRegeneratesAndKeepsTheQuestHoweverTheSessionEnds) {
    uint64_t guid = 0;
    {
        RealmProgram realm(CharacterFile());
        ASSERT_NE(realm.Port(), 0);
        EnterRealm(realm.Port());
        ASSERT_EQ(Create("Wren"), 40u);
        ListCharacters();
        const CHARACTER_INFO* wren = ClientServices_GetCurrent()->Character(0);
        ASSERT_NE(wren, nullptr);
        guid = wren->guid;
        ASSERT_TRUE(ClientInitializeGame(
            wren->map, NVeltrax::C3Vector(wren->position[0], wren->position[1], wren->position[2])));
        ClientServices_CharacterLogin(guid, 0, nullptr);
        ASSERT_TRUE(Pump([&] { return OBJECT_PTR(World::kBoar) != nullptr && OBJECT_PTR(guid) != nullptr; }));
        auto* player = static_cast<CGPlayer_C*>(OBJECT_PTR(guid));
        auto* boar = static_cast<CGUnit_C*>(OBJECT_PTR(World::kBoar));
        const auto health = [&] { return int32_t(player->GetUnitField(UNIT_FIELD_HEALTH)); };
        const auto mana = [&] { return int32_t(player->GetUnitField(UNIT_FIELD_POWER1)); };
        const auto boarHealth = [&] { return int32_t(boar->GetUnitField(UNIT_FIELD_HEALTH)); };
        Send(386, World::kWarden);
        Send(391, World::kWarden, uint32_t(World::kQuest));
        ASSERT_TRUE(Pump([&] { return player->GetPlayerField(PLAYER_QUEST_LOG_1_1) == World::kQuest; }));
        const auto cast = [] {
            CDataStore msg;
            msg.Put(uint32_t(0x12C)).Put(World::kSpell).Put(uint16_t(0x2)).Put(World::kBoar);
            msg.Finalize();
            ClientServices_Send(&msg);
        };
        const auto step = [](float x, float y) {
            CDataStore msg;
            msg.Put(uint32_t(181)).Put(uint32_t(1)).Put(uint32_t(0)).Put(x).Put(y).Put(36.5f).Put(0.0f);
            msg.Finalize();
            ClientServices_Send(&msg);
        };

        // The spell takes its mana; a second, without the mana, does nothing.
        cast();
        ASSERT_TRUE(Pump([&] { return boarHealth() == World::kBoarHealth - World::kSpellDamage; }));
        EXPECT_TRUE(Pump([&] { return mana() == World::kPlayerMana - World::kSpellCost; })) << mana();
        cast();
        Send(319, World::kBoar);
        ASSERT_TRUE(Pump([&] { return boarHealth() < World::kBoarHealth - World::kSpellDamage; }, 60000));
        EXPECT_EQ(boarHealth(), World::kBoarHealth - World::kSpellDamage - World::kSwingDamage)
            << "a spell cast without its mana";

        // The player's attack off: the boar still bites, and takes no blow.
        Send(320);
        const int32_t bitten = health();
        ASSERT_TRUE(Pump([&] { return health() < bitten; }, 60000)) << "the boar broke off";
        EXPECT_EQ(boarHealth(), World::kBoarHealth - World::kSpellDamage - World::kSwingDamage);

        // Drawn past its leash, it breaks off, whole again; out of the fight
        // the player's health and mana come back in full.
        step(World::kBoarHome[0] + World::kLeash + 5.0f, World::kBoarHome[1]);
        ASSERT_TRUE(Pump([&] { return boarHealth() == World::kBoarHealth; }, 60000));
        EXPECT_TRUE(Pump([&] { return health() == World::kPlayerHealth && mana() == World::kPlayerMana; }, 90000))
            << health() << " " << mana();

        // Back, and the boar killed for the quest.
        step(World::kStart[0], World::kStart[1]);
        cast();
        Send(319, World::kBoar);
        ASSERT_TRUE(Pump([&] { return boarHealth() == 0; }, 60000));
        ASSERT_TRUE(Pump([&] { return player->GetPlayerField(PLAYER_QUEST_LOG_1_1 + 1) == 1u; }));

        // A step, then the realm killed under the session: nothing could
        // be kept at its end.
        step(16195.5f, 16987.0f);
        EXPECT_TRUE(Pump([&] {
            return testsupport::ReadBytes(CharacterFile()).find(" 16195.5 16987 ") != std::string::npos;
        })) << testsupport::ReadBytes(CharacterFile());
        kill(realm.Pid(), SIGKILL);
        ClientDestroyGame(0, 0, 0);
        Leave();
    }
    std::vector<std::string> problems;
    const std::vector<nettest::WorldCharacter> kept =
        samplerealm::ParseCharacters(testsupport::ReadBytes(CharacterFile()), &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FLOAT_EQ(kept[0].position[0], 16195.5f);
    EXPECT_EQ(kept[0].quests, (std::map<uint32_t, uint32_t>{{World::kQuest, 2}}));

    // The next run has the quest where it was: in the log, the boar killed.
    RealmProgram again(CharacterFile());
    ASSERT_NE(again.Port(), 0);
    EnterRealm(again.Port());
    const CHARACTER_INFO* wren = ClientServices_GetCurrent()->Character(0);
    ASSERT_NE(wren, nullptr);
    ASSERT_TRUE(
        ClientInitializeGame(wren->map, NVeltrax::C3Vector(wren->position[0], wren->position[1], wren->position[2])));
    ClientServices_CharacterLogin(guid, 0, nullptr);
    ASSERT_TRUE(Pump([&] { return OBJECT_PTR(guid) != nullptr; }));
    auto* player = static_cast<CGPlayer_C*>(OBJECT_PTR(guid));
    EXPECT_EQ(player->GetPlayerField(PLAYER_QUEST_LOG_1_1), World::kQuest);
    EXPECT_EQ(player->GetPlayerField(PLAYER_QUEST_LOG_1_1 + 1), 1u);
    ASSERT_NO_FATAL_FAILURE(LogOut());
    Leave();
}

TEST(RealmStore, KeepsGoodRecordsAndSkipsTheRest) {
    const std::string text =
        "character 1 Alder 5 1 2 0 3 4 5 6 7 12 1 1.5 -2 30.25\n"
        "\n   # a comment\n"
        "character 2 Birch 300 1 2 0 3 4 5 6 7 12 1 0 0 0\n"  // level too high
        "character 3 Ce1t 1 1 2 0 3 4 5 6 7 12 1 0 0 0\n"     // not a name
        "character 4 Dell 1 1 2 0 3 4 5 6 7 12 1 0 0 nan\n"   // not a place
        "character 5 Elm 1 1 2 0 3 4 5 6 7 12 1 0 0\n"        // a field short
        "character 6 alder 1 1 2 0 3 4 5 6 7 12 1 0 0 0\n"    // a name read before
        "character 1 Fir 1 1 2 0 3 4 5 6 7 12 1 0 0 0\n"      // a GUID read before
        "character 0 Gale 1 1 2 0 3 4 5 6 7 12 1 0 0 0\n"     // no GUID
        "character 9 Hazel 2 8 7 6 5 4 3 2 1 40 0 -7.125 8 9\r\n";
    std::vector<std::string> problems;
    std::vector<nettest::WorldCharacter> list = samplerealm::ParseCharacters(text, &problems);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Alder");
    EXPECT_EQ(list[1].name, "Hazel");
    EXPECT_EQ(list[1].looks, (std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(list[1].zone, 40u);
    EXPECT_FLOAT_EQ(list[1].position[0], -7.125f);
    EXPECT_EQ(problems.size(), 7u);
    EXPECT_EQ(problems.at(0), "line 4: not a character record; skipped");

    // What it writes it reads back whole.
    std::vector<std::string> none;
    std::vector<nettest::WorldCharacter> back =
        samplerealm::ParseCharacters(samplerealm::FormatCharacters(list), &none);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].guid, 9u);
    EXPECT_EQ(back[1].looks, list[1].looks);
    EXPECT_EQ(back[1].position, list[1].position);

    // A character's copper and backpack follow it; belongings that are not
    // whole, or of no character read before, are skipped.
    const std::string kept =
        "character 3 Wren 1 1 1 0 0 0 0 0 0 12 2 16204.5 16991 36.75\n"
        "belongings 3 102 0:7002:2 5:7001:1\n"
        "belongings 9 1 0:1:1\n"         // no such character
        "belongings 3 7 16:1:1\n"        // no such slot
        "belongings 3 7 1:1:1 1:2:1\n"   // a slot twice
        "belongings 3 7 1:0:1\n"         // no item
        "belongings 3 x\n";              // no copper
    problems.clear();
    list = samplerealm::ParseCharacters(kept, &problems);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].money, 102u);
    EXPECT_EQ(list[0].bag, (std::vector<nettest::BagItem>{{0, 7002, 2}, {5, 7001, 1}}));
    EXPECT_EQ(problems.size(), 5u);
    back = samplerealm::ParseCharacters(samplerealm::FormatCharacters(list), &none);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].money, 102u);
    EXPECT_EQ(back[0].bag, list[0].bag);

    // So do its worn items; a worn line that is not whole, or of no
    // character read before, is skipped.
    const std::string worn =
        "character 3 Wren 1 1 1 0 0 0 0 0 0 12 2 16204.5 16991 36.75\n"
        "worn 3 3:7003 15:7006\n"
        "worn 9 3:7003\n"      // no such character
        "worn 3 19:7003\n"     // no such slot
        "worn 3 1:1 1:2\n"     // a slot twice
        "worn 3 4:0\n"         // no item
        "worn 3 4:7003:1\n";   // a count, which a worn item has not
    problems.clear();
    list = samplerealm::ParseCharacters(worn, &problems);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].worn, (std::vector<nettest::BagItem>{{3, 7003, 1}, {15, 7006, 1}}));
    EXPECT_TRUE(list[0].bag.empty());
    EXPECT_EQ(problems.size(), 5u);
    back = samplerealm::ParseCharacters(samplerealm::FormatCharacters(list), &none);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].worn, list[0].worn);

    // And its quests; a quests line that is not whole, or of no character
    // read before, is skipped.
    const std::string quests =
        "character 3 Wren 1 1 1 0 0 0 0 0 0 12 2 16204.5 16991 36.75\n"
        "quests 3 801:3 802:1\n"
        "quests 9 801:1\n"       // no such character
        "quests 3 801:1 801:2\n" // a quest twice
        "quests 3 0:1\n"         // no quest
        "quests 3 801:0\n"       // no step
        "quests 3 801\n";        // no step at all
    problems.clear();
    list = samplerealm::ParseCharacters(quests, &problems);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].quests, (std::map<uint32_t, uint32_t>{{801, 3}, {802, 1}}));
    EXPECT_EQ(problems.size(), 5u);
    back = samplerealm::ParseCharacters(samplerealm::FormatCharacters(list), &none);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].quests, list[0].quests);

    // No more characters than the realm keeps.
    std::string many;
    for (int i = 0; i < 12; ++i) {
        many += "character " + std::to_string(i + 1) + " Name" + std::string(1, char('a' + i)) +
                " 1 1 1 1 1 1 1 1 1 1 1 0 0 0\n";
    }
    problems.clear();
    EXPECT_EQ(samplerealm::ParseCharacters(many, &problems).size(), samplerealm::kMostCharacters);
    EXPECT_EQ(problems.size(), 2u);
}

}  // namespace
