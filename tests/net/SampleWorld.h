// The sample realm's world, served by a world server that keeps its
// characters (WorldServer with keepCharacters): on the sample map before
// the hall, a boar that wanders about its home and can be targeted, fought
// (melee rounds and the one spell of the player's book) and looted; a
// provisioner who sells bread and buys whatever the player carries; a
// warden with one quest, to kill the boar (both greet only a player within
// the client's reach of them; from further off the realm answers with a
// line of its own, "You are too far away."); the hall's door, which opens and
// closes on use; the game clock, running a game minute a real second; chat
// (what the player says comes back, the warden answers a greeting, a
// whisper to a character of the realm is answered by it: Pellam, who plays
// on another account of the realm, or another of the player's own; the
// whisperer sees its own line first). A new character wears the start
// outfit (a tunic, breeches, boots and a cudgel in the main hand), which the
// character list shows too. The spell costs its mana; out of a fight health
// and mana come back; the boar, once in a fight, bites on until one side
// falls or the fight is drawn past its leash. The character's place, money,
// backpack, worn items and quests are handed to the server's list
// (UpdateCharacter) as they change (a place on the way within a second), at
// log-out and when the connection ends, so the realm's character file keeps
// them however the session ends.
//
// Each connection gets its own boar, door and clock: two clients never meet.
// Everything the client sends is read against its length; what does not
// fit is dropped. Names and numbers are our own.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestServers.h"
#include "tools/objwrite/CombatWriter.h"
#include "tools/objwrite/ObjWriter.h"

namespace nettest {

class SampleWorld {
public:
    // The world's objects and records.
    static constexpr uint64_t kBoar = 0xF130000000001F41ull;
    static constexpr uint64_t kProvisioner = 0xF130000000001F42ull;
    static constexpr uint64_t kWarden = 0xF130000000001F43ull;
    static constexpr uint64_t kHallDoor = 0xF110000000002329ull;
    static constexpr uint32_t kBoarEntry = 8001, kProvisionerEntry = 8002, kWardenEntry = 8003;
    static constexpr uint32_t kDoorEntry = 9001;
    static constexpr uint32_t kHide = 7001;   // the boar's loot; the provisioner pays 25 copper
    static constexpr uint32_t kBread = 7002;  // the provisioner's ware, 10 copper
    // The start outfit, and the equipment slot each is worn in.
    static constexpr uint32_t kTunic = 7003, kBreeches = 7004, kBoots = 7005, kCudgel = 7006;
    static constexpr uint8_t kShirtSlot = 3, kLegsSlot = 6, kFeetSlot = 7, kMainHandSlot = 15;
    // The two items' pictures: the display records of the sample tables,
    // whose icons are the sample install's "Pelt_Bristly" and "Loaf_Hearth".
    static constexpr uint32_t kHideDisplay = 1;
    static constexpr uint32_t kBreadDisplay = 2;
    // The outfit's displays in the sample tables: painted on the body's
    // sections, and the cudgel's model of its own.
    static constexpr uint32_t kTunicDisplay = 3, kBreechesDisplay = 4, kBootsDisplay = 5, kCudgelDisplay = 6;
    static constexpr uint32_t kQuest = 801;
    static constexpr uint32_t kSpell = 1;  // the player's one spell, first on the action bar
    static constexpr int32_t kBoarHealth = 60;
    static constexpr int32_t kSwingDamage = 12, kSpellDamage = 18, kBoarBite = 3;
    // The player's health and mana (its unit's maximum power), the spell's
    // mana cost (its record's), and what comes back every kRegenTime out of
    // a fight.
    static constexpr int32_t kPlayerHealth = 100, kPlayerMana = 50, kSpellCost = 50;
    static constexpr int32_t kHealthRegen = 5, kManaRegen = 5;
    static constexpr std::chrono::seconds kRegenTime{2};
    // How far from its home the boar follows a fight before it breaks off.
    static constexpr float kLeash = 30.0f;
    static constexpr uint32_t kBoarCopper = 7, kQuestCopper = 50;
    // The realm's other player, on another account: never in the world
    // with the player, Pellam answers a whisper.
    static constexpr uint64_t kPellam = 0x00000000000007D1ull;
    static constexpr const char* kPellamName = "Pellam";
    static constexpr uint32_t kMapId = 2;  // the sample map's record
    static constexpr uint32_t kSwimmingFlag = 0x100000;  // of a movement's flags
    // The player's unit flags: its weapons put away. A character comes in
    // with them drawn; the world puts them away a while after a fight ends
    // (the last blow's swing over), and keeps the player's own choice
    // (message 478, which the player sends as it draws them for the next
    // fight) as it comes.
    static constexpr uint32_t kWeaponsSheathed = 0x40000000;
    static constexpr std::chrono::seconds kSheatheAfterFight{3};
    static constexpr uint32_t kZone = 12;
    // The start before the hall's door.
    static constexpr float kStart[3] = {16200.0f, 16990.0f, 36.5f};
    // The provisioner and the warden wait a few steps before the start,
    // within reach of it, facing it.
    static constexpr float kProvisionerAt[2] = {16203.0f, 16988.0f};
    static constexpr float kWardenAt[2] = {16203.0f, 16992.0f};
    // The boar roots by the hedge up the slope, toward the hall.
    static constexpr float kBoarHome[2] = {16180.0f, 16980.0f};
    // The hall's door stands across the way up, past the boar.
    static constexpr float kDoorAt[2] = {16172.0f, 16990.0f};

    // Told every line a character says, yells or emotes (its name, the
    // text), on the server's threads; set before Serve.
    std::function<void(const std::string& name, const std::string& text)> heard;
    // Told where a character stops after a movement of its own (its name,
    // the place), on the server's threads; set before Serve.
    std::function<void(const std::string& name, float x, float y, float z)> stopped;
    // Told when a character jumps (its name), on the server's threads; set
    // before Serve.
    std::function<void(const std::string& name)> jumped;
    // Told when a character's movements start or stop carrying the swimming
    // flag (its name, whether it now swims), on the server's threads; set
    // before Serve.
    std::function<void(const std::string& name, bool swimming)> swam;
    // Told where a character faces when a turn of its own ends or its
    // facing is set (its name, the facing in radians), on the server's
    // threads; set before Serve.
    std::function<void(const std::string& name, float facing)> turned;
    // Told when a character opens or closes the hall's door (its name,
    // whether the door now stands open), on the server's threads; set before
    // Serve.
    std::function<void(const std::string& name, bool open)> doorUsed;
    // Told every text emote a character makes (its name, the emote's row,
    // the target's name or ""), on the server's threads; set before Serve.
    std::function<void(const std::string& name, uint32_t emote, const std::string& target)> emoted;
    // Told every channel a character joins or leaves and every line it says
    // in one (its name, "joins", "leaves" or "says", the channel's name, the
    // line or ""; never a channel's password), on the server's threads; set
    // before Serve.
    std::function<void(const std::string& name, const char* what, const std::string& channel,
                       const std::string& text)>
        channeled;

    // Game minutes per real second, and the clock at the realm's start.
    explicit SampleWorld(float minutesPerSecond = 1.0f, int startHour = 8, int startMinute = 0)
        : m_speed(minutesPerSecond), m_startMinutes(startHour * 60 + startMinute) {}
    ~SampleWorld() { Stop(); }
    // How long the boar lies dead, looted or not, before it is back (a
    // minute unless set before Serve).
    void SetRespawnTime(std::chrono::milliseconds time) { m_respawnTime = time; }
    SampleWorld(const SampleWorld&) = delete;
    SampleWorld& operator=(const SampleWorld&) = delete;

    // The height of the sample map's ground plane before the hall (the map
    // writer's plane there, far from the hill and the river).
    static float GroundHeight(float x, float y) {
        return 10.0f + 0.03f * (17066.666f - x) + 0.005f * (17066.666f - y) + 0.5f;
    }

    // Puts the world's hooks in a world server's config (before the server
    // is made): new characters start before the hall, entering the world
    // meets the world, log-out and the connection's end keep the character.
    void Install(WorldServerConfig* config) {
        config->placeNewCharacter = [](WorldCharacter* ch) {
            ch->map = kMapId;
            ch->zone = kZone;
            ch->position = {kStart[0], kStart[1], kStart[2]};
            ch->bag = {BagItem{0, kBread, 2}};
            ch->worn = {BagItem{kShirtSlot, kTunic, 1}, BagItem{kLegsSlot, kBreeches, 1},
                        BagItem{kFeetSlot, kBoots, 1}, BagItem{kMainHandSlot, kCudgel, 1}};
            ch->money = 20;
        };
        config->listedLooks = [](const WorldCharacter& ch) {
            ListedLooks looks;
            for (const BagItem& worn : ch.worn) {
                const ItemKind* kind = Kind(worn.entry);
                if (worn.slot < looks.display.size() && kind != nullptr) {
                    looks.display[worn.slot] = kind->display;
                    looks.inventoryType[worn.slot] = uint8_t(kind->inventoryType);
                }
            }
            return looks;
        };
        // The realm keeps no account data: the digests of none, so the
        // client goes on with its own copies (its key bindings among them).
        config->accountDigests = Bytes(80, 0);
        config->enteredWorld = [this](int fd, uint64_t guid) { Enter(fd, guid); };
        config->loggedOut = [this](int fd) { Leave(fd); };
        config->closed = [this](int fd) { Leave(fd); };
    }

    // Serves the world's messages of the server made from that config, and
    // starts the world's clock (the boar's wandering and the fights).
    void Serve(WorldServer* server) {
        m_server = server;
        server->State().extra = [this](int fd, const Bytes& p) { return Message(fd, p); };
        m_ticks = std::thread([this] { Ticks(); });
    }

    // Stops the world's clock; the server may still call in until it stops.
    void Stop() {
        m_stopped = true;
        if (m_ticks.joinable()) {
            m_ticks.join();
        }
    }

    // An item a character carries or wears, with the GUID the world gave it.
    struct Item {
        uint64_t guid = 0;
        BagItem kept;
    };

    // The objects a character's entry brings into the world, in the order
    // they are sent: the player `ch` as `guid` (the GUIDs of what it carries
    // and wears in its slots), those items, the provisioner, the warden and
    // the hall's door. The boar comes in a message of its own (BoarUpdate).
    static objwrite::UpdateWriter EnterUpdate(uint64_t guid, const WorldCharacter& ch, const std::vector<Item>& carried,
                                              const std::vector<Item>& worn) {
        const uint32_t race = ch.looks[0];
        const uint32_t sex = ch.looks[2] & 1;
        std::vector<objwrite::Field> fields = objwrite::Base(
            guid, 25,
            {{"UNIT_FIELD_HEALTH", uint32_t(kPlayerHealth)},
             {"UNIT_FIELD_MAXHEALTH", uint32_t(kPlayerHealth)},
             {"UNIT_FIELD_POWER1", uint32_t(kPlayerMana)},
             {"UNIT_FIELD_MAXPOWER1", uint32_t(kPlayerMana)},
             {"UNIT_FIELD_LEVEL", ch.level},
             {"UNIT_FIELD_FACTIONTEMPLATE", race == 2 ? 2u : 1u},
             {"UNIT_FIELD_BYTES_0", race | uint32_t(ch.looks[1]) << 8 | sex << 16},
             {"UNIT_FIELD_DISPLAYID", (race == 2 ? 51u : 49u) + sex},
             // The looks (skin, face, hair style and colour; facial hair)
             // and the native sex, whose model the worn items go on.
             {"PLAYER_BYTES", uint32_t(ch.looks[3]) | uint32_t(ch.looks[4]) << 8 | uint32_t(ch.looks[5]) << 16 |
                                  uint32_t(ch.looks[6]) << 24},
             {"PLAYER_BYTES_2", uint32_t(ch.looks[7]) << 8},
             {"PLAYER_BYTES_3", sex},
             {"UNIT_FIELD_BOUNDINGRADIUS", objwrite::FloatBits(0.4f)},
             {"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(1.5f)},
             {"UNIT_FIELD_BASEATTACKTIME", 2000},
             {"PLAYER_FIELD_COINAGE", ch.money}});
        // The warden's quest in the log while it is under way.
        const auto quest = ch.quests.find(kQuest);
        if (quest != ch.quests.end() && (quest->second == 1 || quest->second == 2)) {
            fields.push_back({"PLAYER_QUEST_LOG_1_1", kQuest, 0});
            fields.push_back({"PLAYER_QUEST_LOG_1_1", quest->second == 2 ? 1u : 0u, 1});
        }
        for (const Item& item : carried) {
            for (const objwrite::Field& f : PackSlot(item.kept.slot, item.guid)) {
                fields.push_back(f);
            }
        }
        for (const Item& item : worn) {
            for (const objwrite::Field& f : WornSlot(item.kept.slot, item.guid)) {
                fields.push_back(f);
            }
        }
        objwrite::UpdateWriter w;
        w.Create(4, guid, At(ch.position[0], ch.position[1], ch.position[2], ch.facing), fields, 1);
        for (const std::vector<Item>* items : {&carried, &worn}) {
            for (const Item& item : *items) {
                w.Create(1, item.guid, objwrite::Movement{}, ItemFields(guid, item));
            }
        }
        w.Create(3, kProvisioner, At(kProvisionerAt[0], kProvisionerAt[1], GroundHeight(kProvisionerAt[0], kProvisionerAt[1]), 3.1f),
                 Creature(kProvisioner, kProvisionerEntry, 61, 4, 80, 5, 0x4));
        w.Create(3, kWarden, At(kWardenAt[0], kWardenAt[1], GroundHeight(kWardenAt[0], kWardenAt[1]), 3.2f),
                 Creature(kWarden, kWardenEntry, 62, 4, 120, 8, 0x2));
        // The create block's place is the door's own: the client takes it
        // over the position fields.
        const float doorZ = GroundHeight(kDoorAt[0], kDoorAt[1]);
        w.Create(5, kHallDoor, At(kDoorAt[0], kDoorAt[1], doorZ, 0.0f),
                 objwrite::Base(kHallDoor, 33,
                                {{"OBJECT_FIELD_ENTRY", kDoorEntry},
                                 {"GAMEOBJECT_DISPLAYID", 1},
                                 {"GAMEOBJECT_STATE", 1},
                                 {"GAMEOBJECT_TYPE_ID", 0},
                                 {"GAMEOBJECT_POS_X", objwrite::FloatBits(kDoorAt[0])},
                                 {"GAMEOBJECT_POS_Y", objwrite::FloatBits(kDoorAt[1])},
                                 {"GAMEOBJECT_POS_Z", objwrite::FloatBits(doorZ)},
                                 {"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3}}));
        return w;
    }

    // The warden's quest-giver status for a character at `quest` of its
    // quest (0 not taken, 1 taken, 2 the boar killed, 3 done).
    static uint32_t WardenStatus(int quest) { return quest == 0 ? 4 : quest == 1 ? 2 : quest == 2 ? 5 : 0; }

    // The boar at its home, as it comes into the world.
    static objwrite::UpdateWriter BoarUpdate() {
        objwrite::UpdateWriter w;
        w.Create(3, kBoar, At(kBoarHome[0], kBoarHome[1], GroundHeight(kBoarHome[0], kBoarHome[1]), 3.1f),
                 Creature(kBoar, kBoarEntry, 60, 3, kBoarHealth, 2, 0));
        return w;
    }

    // The game clock now: minutes since midnight.
    int GameMinutes() const {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return int(std::fmod(m_startMinutes + seconds * m_speed, 24.0 * 60.0));
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Session {
        uint64_t player = 0;
        WorldCharacter ch{0, ""};
        std::vector<Item> items;
        std::vector<Item> worn;  // by equipment slot
        uint64_t nextItem = 1;
        int32_t health = kPlayerHealth;
        int32_t mana = kPlayerMana;
        Clock::time_point nextRegen;
        // Something the realm's file keeps changed since it was last kept.
        bool changed = false;
        Clock::time_point keptAt;
        // The boar. It fights (bites each round) from the first blow or
        // spell until one side falls or the fight leaves its leash; the
        // player's own blows land while its attack is on.
        bool boarThere = true;
        int32_t boarHealth = kBoarHealth;
        float boar[3] = {};
        bool fighting = false;
        bool swinging = false;
        Clock::time_point nextSwing;
        Clock::time_point nextWander;
        Clock::time_point respawnAt;
        uint32_t wander = 0;
        bool lootCoins = false;
        bool lootHide = false;
        // The warden's quest: 0 not taken, 1 taken, 2 the boar killed, 3 done.
        int quest = 0;
        bool doorOpen = false;
        bool swimming = false;
        bool sheatheDue = false;  // a fight has ended: the weapons go away at sheatheAt
        Clock::time_point sheatheAt;
    };

    // --- reading the client's messages --------------------------------------

    struct Reader {
        const Bytes& p;
        size_t at = 4;
        bool ok = true;
        template <typename T>
        T Get() {
            T v{};
            if (!ok || p.size() - at < sizeof v || at > p.size()) {
                ok = false;
                return v;
            }
            std::memcpy(&v, p.data() + at, sizeof v);
            at += sizeof v;
            return v;
        }
        std::string Str() {
            std::string s;
            while (ok && at < p.size() && p[at] != 0) {
                s += char(p[at++]);
            }
            if (at >= p.size()) {
                ok = false;
                return s;
            }
            ++at;
            return s;
        }
    };

    static Bytes Update(const objwrite::UpdateWriter& w) { return ServerMsg(169, w.Update()); }

    static objwrite::Movement At(float x, float y, float z, float facing = 0.0f) {
        objwrite::Movement m;
        m.x = x;
        m.y = y;
        m.z = z;
        m.facing = facing;
        return m;
    }

    static std::vector<objwrite::Field> Creature(uint64_t guid, uint32_t entry, uint32_t display, uint32_t faction,
                                                 int32_t health, uint32_t level, uint32_t npcFlags) {
        return objwrite::Base(guid, 9,
                              {{"OBJECT_FIELD_ENTRY", entry},
                               {"UNIT_FIELD_HEALTH", uint32_t(health)},
                               {"UNIT_FIELD_MAXHEALTH", uint32_t(health)},
                               {"UNIT_FIELD_LEVEL", level},
                               {"UNIT_FIELD_FACTIONTEMPLATE", faction},
                               {"UNIT_FIELD_DISPLAYID", display},
                               {"UNIT_FIELD_BOUNDINGRADIUS", objwrite::FloatBits(0.5f)},
                               {"UNIT_FIELD_COMBATREACH", objwrite::FloatBits(1.5f)},
                               {"UNIT_FIELD_BASEATTACKTIME", 2000},
                               {"UNIT_NPC_FLAGS", npcFlags}});
    }

    static std::vector<objwrite::Field> ItemFields(uint64_t player, const Item& item) {
        std::vector<objwrite::Field> f = objwrite::Base(item.guid, 3, {{"OBJECT_FIELD_ENTRY", item.kept.entry}});
        for (const objwrite::Field& g : objwrite::GuidField("ITEM_FIELD_OWNER", player)) {
            f.push_back(g);
        }
        for (const objwrite::Field& g : objwrite::GuidField("ITEM_FIELD_CONTAINED", player)) {
            f.push_back(g);
        }
        f.push_back({"ITEM_FIELD_STACK_COUNT", item.kept.count});
        return f;
    }

    static std::vector<objwrite::Field> PackSlot(uint8_t slot, uint64_t guid) {
        return {{"PLAYER_FIELD_PACK_SLOT_1", uint32_t(guid), 2u * slot},
                {"PLAYER_FIELD_PACK_SLOT_1", uint32_t(guid >> 32), 2u * slot + 1}};
    }

    // An equipment slot's field: the GUID of the item worn there.
    static std::vector<objwrite::Field> WornSlot(uint8_t slot, uint64_t guid) {
        return {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), 2u * slot},
                {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), 2u * slot + 1}};
    }

    // The packed clock: minute, hour, and every date field unset.
    static uint32_t PackedClock(int minutes) {
        return uint32_t(minutes % 60) | uint32_t(minutes / 60) << 6 | 0x1FFFF800u;
    }

    void Send(int fd, const Bytes& payload) { m_server->Send(fd, payload); }

    // --- entering and leaving -------------------------------------------------

    void Enter(int fd, uint64_t guid) {
        WorldCharacter ch{0, ""};
        if (m_server == nullptr || !m_server->FindCharacter(guid, &ch)) {
            return;
        }
        std::lock_guard<std::mutex> g(m_lock);
        Session& s = m_sessions[fd];
        s = Session{};
        s.player = guid;
        s.ch = ch;
        for (const BagItem& kept : ch.bag) {
            if (kept.slot < 16 && kept.entry != 0) {
                s.items.push_back(Item{NewItemGuid(s), kept});
            }
        }
        for (const BagItem& kept : ch.worn) {
            if (kept.slot < 19 && kept.entry != 0) {
                s.worn.push_back(Item{NewItemGuid(s), kept});
            }
        }
        s.boar[0] = kBoarHome[0];
        s.boar[1] = kBoarHome[1];
        s.boar[2] = GroundHeight(kBoarHome[0], kBoarHome[1]);
        s.nextWander = Clock::now() + std::chrono::seconds(3);
        s.nextRegen = Clock::now() + kRegenTime;
        const auto quest = ch.quests.find(kQuest);
        s.quest = quest != ch.quests.end() && quest->second <= 3 ? int(quest->second) : 0;

        // The spell book and the action bar, then the player, its backpack,
        // what it wears and the world's objects, then the clock.
        Bytes spells = {0};
        PutU16(spells, 1);
        PutU16(spells, uint16_t(kSpell));
        PutU16(spells, 0);
        PutU16(spells, 0);
        Send(fd, ServerMsg(296, spells));
        Bytes buttons;
        for (int i = 0; i < 120; ++i) {
            PutU32(buttons, i == 0 ? kSpell : 0);
        }
        Send(fd, ServerMsg(295, buttons));

        Send(fd, Update(EnterUpdate(guid, ch, s.items, s.worn)));
        SpawnBoar(fd, s);
        Bytes clock;
        PutU32(clock, PackedClock(GameMinutes()));
        float speed = m_speed;
        PutBytes(clock, &speed, 4);
        Send(fd, ServerMsg(66, clock));
        SendQuestStatus(fd, s);
    }

    // The character as the realm's file keeps it: its place, money,
    // backpack, worn items and quests.
    static WorldCharacter Kept(const Session& s) {
        WorldCharacter kept = s.ch;
        kept.bag.clear();
        for (const Item& item : s.items) {
            kept.bag.push_back(item.kept);
        }
        kept.worn.clear();
        for (const Item& item : s.worn) {
            kept.worn.push_back(item.kept);
        }
        kept.quests.erase(kQuest);
        if (s.quest != 0) {
            kept.quests[kQuest] = uint32_t(s.quest);
        }
        return kept;
    }

    // Hands what changed to the server's list, which writes the realm's
    // file: at once when `now`, otherwise (a place on the way) at most once
    // a second. The file so keeps the character however the session ends,
    // the realm's own end among them. Called under m_lock.
    void Keep(Session& s, bool now) {
        const Clock::time_point at = Clock::now();
        if (!s.changed || (!now && at - s.keptAt < std::chrono::seconds(1)) || m_server == nullptr) {
            return;
        }
        s.changed = false;
        s.keptAt = at;
        m_server->UpdateCharacter(Kept(s));
    }

    // Keeps the character at the session's end.
    void Leave(int fd) {
        WorldCharacter kept{0, ""};
        {
            std::lock_guard<std::mutex> g(m_lock);
            auto it = m_sessions.find(fd);
            if (it == m_sessions.end()) {
                return;
            }
            kept = Kept(it->second);
            m_sessions.erase(it);
        }
        if (m_server != nullptr) {
            m_server->UpdateCharacter(kept);
        }
    }

    uint64_t NewItemGuid(Session& s) {
        return 0x4000000000000000ull | (s.player & 0xFFFFFFull) << 24 | (s.nextItem++ & 0xFFFFFFull);
    }

    void SpawnBoar(int fd, Session& s) {
        s.boarThere = true;
        s.boarHealth = kBoarHealth;
        s.fighting = false;
        s.lootCoins = true;
        s.lootHide = true;
        s.boar[0] = kBoarHome[0];
        s.boar[1] = kBoarHome[1];
        s.boar[2] = GroundHeight(kBoarHome[0], kBoarHome[1]);
        Send(fd, Update(BoarUpdate()));
    }

    void BoarValues(int fd, const std::vector<objwrite::Field>& fields) {
        objwrite::UpdateWriter w;
        w.Values(3, kBoar, fields);
        Send(fd, Update(w));
    }

    void PlayerValues(int fd, const Session& s, const std::vector<objwrite::Field>& fields) {
        objwrite::UpdateWriter w;
        w.Values(4, s.player, fields);
        Send(fd, Update(w));
    }

    // The player's weapons put away or drawn: its unit flags, which hold
    // nothing else the world sets.
    void SetSheathed(int fd, const Session& s, bool sheathed) {
        PlayerValues(fd, s, {{"UNIT_FIELD_FLAGS", sheathed ? kWeaponsSheathed : 0u}});
    }

    // --- the world's clock ------------------------------------------------------

    void Ticks() {
        while (!m_stopped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard<std::mutex> g(m_lock);
            const Clock::time_point now = Clock::now();
            for (auto& [fd, s] : m_sessions) {
                if (s.sheatheDue && !s.fighting && now >= s.sheatheAt) {
                    s.sheatheDue = false;
                    SetSheathed(fd, s, true);
                }
                if (s.boarThere && s.boarHealth <= 0 && now >= s.respawnAt) {
                    // An unlooted body lies until the boar's time comes
                    // round, then goes as a looted one does, and the boar
                    // is back.
                    Send(fd, ServerMsg(170, objwrite::UpdateWriter::Destroy(kBoar)));
                    SpawnBoar(fd, s);
                    s.nextWander = now + std::chrono::seconds(3);
                } else if (!s.boarThere && now >= s.respawnAt) {
                    SpawnBoar(fd, s);
                    s.nextWander = now + std::chrono::seconds(3);
                } else if (s.boarThere && s.boarHealth > 0 && s.fighting && BeyondLeash(s)) {
                    BreakOff(fd, s, now);
                } else if (s.boarThere && s.boarHealth > 0 && s.fighting && now >= s.nextSwing) {
                    Swing(fd, s, now);
                } else if (s.boarThere && s.boarHealth > 0 && !s.fighting && now >= s.nextWander) {
                    Wander(fd, s, now);
                }
                Regenerate(fd, s, now);
                Keep(s, false);
            }
        }
    }

    // Out of a fight, health and mana come back a little every kRegenTime.
    void Regenerate(int fd, Session& s, Clock::time_point now) {
        if (now < s.nextRegen) {
            return;
        }
        s.nextRegen = now + kRegenTime;
        if (s.fighting || (s.health >= kPlayerHealth && s.mana >= kPlayerMana)) {
            return;
        }
        s.health = std::min(kPlayerHealth, s.health + kHealthRegen);
        s.mana = std::min(kPlayerMana, s.mana + kManaRegen);
        PlayerValues(fd, s, {{"UNIT_FIELD_HEALTH", uint32_t(s.health)}, {"UNIT_FIELD_POWER1", uint32_t(s.mana)}});
    }

    // The player has drawn the fight further from the boar's home than it
    // follows.
    bool BeyondLeash(const Session& s) const {
        const float dx = s.ch.position[0] - kBoarHome[0], dy = s.ch.position[1] - kBoarHome[1];
        return dx * dx + dy * dy > kLeash * kLeash;
    }

    // The boar breaks the fight off: both sides stop, its wounds close and
    // it walks home.
    void BreakOff(int fd, Session& s, Clock::time_point now) {
        s.fighting = false;
        s.swinging = false;
        s.sheatheDue = true;
        s.sheatheAt = now + kSheatheAfterFight;
        Send(fd, ServerMsg(322, objwrite::AttackStopBytes(s.player, kBoar, 0)));
        Send(fd, ServerMsg(322, objwrite::AttackStopBytes(kBoar, s.player, 0)));
        s.boarHealth = kBoarHealth;
        BoarValues(fd, {{"UNIT_FIELD_HEALTH", uint32_t(kBoarHealth)}});
        const uint32_t home = RunTo(fd, s, kBoarHome[0], kBoarHome[1], GroundHeight(kBoarHome[0], kBoarHome[1]), 2.5f);
        s.nextWander = now + std::chrono::milliseconds(home) + std::chrono::seconds(4);
    }

    // The boar moves in a straight line to a point at a speed (yards a
    // second); its place is the end's from then on. The move's time in ms.
    uint32_t RunTo(int fd, Session& s, float x, float y, float z, float speed) {
        const float dx = x - s.boar[0], dy = y - s.boar[1];
        objwrite::MonsterMove m;
        m.guid = kBoar;
        std::memcpy(m.start, s.boar, sizeof s.boar);
        m.duration = uint32_t(std::sqrt(dx * dx + dy * dy) / speed * 1000.0f) + 1;
        m.points = {x, y, z};
        Send(fd, ServerMsg(221, objwrite::MonsterMoveBytes(m)));
        s.boar[0] = x;
        s.boar[1] = y;
        s.boar[2] = z;
        return m.duration;
    }

    // The boar runs at the player and stands before it, when it is not
    // there already.
    void Close(int fd, Session& s) {
        const float dx = s.ch.position[0] - s.boar[0], dy = s.ch.position[1] - s.boar[1];
        if (dx * dx + dy * dy <= 4.0f * 4.0f) {
            return;
        }
        const float f = s.ch.facing;
        RunTo(fd, s, s.ch.position[0] + 3.0f * std::cos(f), s.ch.position[1] + 3.0f * std::sin(f), s.ch.position[2],
              7.0f);
    }

    // The boar walks to the next of six points about its home.
    void Wander(int fd, Session& s, Clock::time_point now) {
        const float angle = float(s.wander++ % 6) * 1.0471976f;
        const float x = kBoarHome[0] + 5.0f * std::cos(angle), y = kBoarHome[1] + 5.0f * std::sin(angle);
        const uint32_t duration = RunTo(fd, s, x, y, GroundHeight(x, y), 2.5f);
        s.nextWander = now + std::chrono::milliseconds(duration) + std::chrono::seconds(4);
    }

    // A round of the fight: the player's blow while its attack is on, then
    // the boar's bite (after it has closed in again).
    void Swing(int fd, Session& s, Clock::time_point now) {
        s.nextSwing = now + std::chrono::seconds(2);
        Close(fd, s);
        if (!s.swinging) {
            Bite(fd, s);
            return;
        }
        objwrite::AttackRound round;
        round.hitInfo = 0x2;
        round.attacker = s.player;
        round.victim = kBoar;
        round.totalDamage = kSwingDamage;
        round.parts = {{0, float(kSwingDamage), kSwingDamage, 0}};
        round.victimState = 1;
        Send(fd, ServerMsg(328, objwrite::AttackRoundBytes(round)));
        if (Hurt(fd, s, kSwingDamage)) {
            return;
        }
        Bite(fd, s);
    }

    void Bite(int fd, Session& s) {
        objwrite::AttackRound bite;
        bite.hitInfo = 0x2;
        bite.attacker = kBoar;
        bite.victim = s.player;
        bite.totalDamage = kBoarBite;
        bite.parts = {{0, float(kBoarBite), kBoarBite, 0}};
        bite.victimState = 1;
        Send(fd, ServerMsg(328, objwrite::AttackRoundBytes(bite)));
        s.health = std::max(1, s.health - kBoarBite);  // the boar never kills
        PlayerValues(fd, s, {{"UNIT_FIELD_HEALTH", uint32_t(s.health)}});
    }

    // Takes damage off the boar; true when it died of it.
    bool Hurt(int fd, Session& s, int32_t damage) {
        s.boarHealth = std::max(0, s.boarHealth - damage);
        if (s.boarHealth > 0) {
            BoarValues(fd, {{"UNIT_FIELD_HEALTH", uint32_t(s.boarHealth)}});
            return false;
        }
        s.fighting = false;
        s.swinging = false;
        Send(fd, ServerMsg(322, objwrite::AttackStopBytes(s.player, kBoar, 0)));
        Send(fd, ServerMsg(322, objwrite::AttackStopBytes(kBoar, s.player, 0)));
        BoarValues(fd, {{"UNIT_FIELD_HEALTH", 0}, {"UNIT_DYNAMIC_FLAGS", 1}});
        // The fight over, the player's weapon goes back on its sheath soon.
        s.sheatheDue = true;
        s.sheatheAt = Clock::now() + kSheatheAfterFight;
        s.respawnAt = Clock::now() + m_respawnTime;
        if (s.quest == 1) {
            s.quest = 2;
            s.changed = true;
            PlayerValues(fd, s, {{"PLAYER_QUEST_LOG_1_1", 1, 1}});
            SendQuestStatus(fd, s);
        }
        return true;
    }

    void SendQuestStatus(int fd, const Session& s) {
        Bytes b;
        PutU64(b, kWarden);
        PutU32(b, WardenStatus(s.quest));
        Send(fd, ServerMsg(385, b));
    }

    // The first free backpack slot, or 16.
    static uint8_t FreeSlot(const Session& s) {
        for (uint8_t slot = 0; slot < 16; ++slot) {
            bool used = false;
            for (const Item& item : s.items) {
                used = used || item.kept.slot == slot;
            }
            if (!used) {
                return slot;
            }
        }
        return 16;
    }

    // Puts an item in the backpack; false when it is full.
    bool Give(int fd, Session& s, uint32_t entry, uint32_t count) {
        // Onto a backpack stack of the same kind first, while it has room.
        const ItemKind* kind = Kind(entry);
        for (Item& held : s.items) {
            if (kind != nullptr && held.kept.entry == entry && held.kept.count + count <= kind->stack) {
                held.kept.count += count;
                s.changed = true;
                objwrite::UpdateWriter w;
                w.Values(1, held.guid, {{"ITEM_FIELD_STACK_COUNT", held.kept.count}});
                Send(fd, Update(w));
                return true;
            }
        }
        uint8_t slot = FreeSlot(s);
        if (slot >= 16) {
            return false;
        }
        Item item{NewItemGuid(s), BagItem{slot, entry, count}};
        s.items.push_back(item);
        s.changed = true;
        objwrite::UpdateWriter w;
        w.Create(1, item.guid, objwrite::Movement{}, ItemFields(s.player, item));
        w.Values(4, s.player, PackSlot(slot, item.guid));
        Send(fd, Update(w));
        return true;
    }

    void SetMoney(int fd, Session& s, uint32_t money) {
        s.ch.money = money;
        s.changed = true;
        PlayerValues(fd, s, {{"PLAYER_FIELD_COINAGE", money}});
    }

    // --- the records the client asks for ---------------------------------------

    static const char* CreatureName(uint32_t entry, const char** sub) {
        *sub = "";
        switch (entry) {
            case kBoarEntry: return "Bristleback Boar";
            case kProvisionerEntry: *sub = "Provisioner"; return "Marda Quillfeather";
            case kWardenEntry: *sub = "Warden of the Hall"; return "Olessa Brightwater";
            default: return nullptr;
        }
    }

    Bytes CreatureRecord(uint32_t entry) const {
        const char* sub = nullptr;
        const char* name = CreatureName(entry, &sub);
        Bytes b;
        if (name == nullptr) {
            PutU32(b, entry | 0x80000000u);
            return ServerMsg(97, b);
        }
        PutU32(b, entry);
        PutStr(b, name);
        for (int i = 0; i < 3; ++i) {
            PutStr(b, "");
        }
        PutStr(b, sub);
        PutU32(b, 0);                             // flags
        PutU32(b, entry == kBoarEntry ? 1 : 7);   // beast, humanoid
        PutU32(b, entry == kBoarEntry ? 5 : 0);   // family
        PutU32(b, 0);                             // classification
        PutU32(b, 0);                             // pet personality
        PutU32(b, entry == kBoarEntry ? 60 : 61);
        return ServerMsg(97, b);
    }

    // An item of the world: what its record says.
    struct ItemKind {
        uint32_t entry;
        const char* name;
        const char* description;
        uint32_t itemClass, subclass, display, quality, buy, sell, inventoryType, stack;
        uint32_t damageMin, damageMax, delay, sheathe;
    };

    // The world's item of an entry, or null.
    static const ItemKind* Kind(uint32_t entry) {
        // The consumables, the cloth of the outfit (shirt, legs, feet) and
        // the cudgel, a one-handed weapon of the main hand hung at the hip.
        static constexpr ItemKind kKinds[] = {
            {kHide, "Bristly Hide", "Coarse, and worth a few coins to a provisioner.", 0, 0, kHideDisplay, 0, 100, 25,
             0, 20, 0, 0, 0, 0},
            {kBread, "Hearthloaf", "Baked in the hall's oven.", 0, 0, kBreadDisplay, 1, 10, 2, 0, 20, 0, 0, 0, 0},
            {kTunic, "Newcomer's Tunic", "", 4, 1, kTunicDisplay, 1, 0, 1, 4, 1, 0, 0, 0, 0},
            {kBreeches, "Newcomer's Breeches", "", 4, 1, kBreechesDisplay, 1, 0, 1, 7, 1, 0, 0, 0, 0},
            {kBoots, "Newcomer's Boots", "", 4, 1, kBootsDisplay, 1, 0, 1, 8, 1, 0, 0, 0, 0},
            {kCudgel, "Ashwood Cudgel", "", 2, 4, kCudgelDisplay, 1, 0, 1, 21, 1, 2, 5, 2000, 3},
        };
        for (const ItemKind& kind : kKinds) {
            if (kind.entry == entry) {
                return &kind;
            }
        }
        return nullptr;
    }

    static Bytes ItemRecord(uint32_t entry) {
        Bytes b;
        const ItemKind* kind = Kind(entry);
        if (kind == nullptr) {
            PutU32(b, entry | 0x80000000u);
            return ServerMsg(88, b);
        }
        PutU32(b, entry);
        PutU32(b, kind->itemClass);
        PutU32(b, kind->subclass);
        PutStr(b, kind->name);
        for (int i = 0; i < 3; ++i) {
            PutStr(b, "");
        }
        // display, quality, flags, buy, sell, inventory type, classes,
        // races, item level, required level, skill, skill rank, max count,
        // stack, container slots
        const int32_t head[] = {int32_t(kind->display), int32_t(kind->quality), 0, int32_t(kind->buy),
                                int32_t(kind->sell), int32_t(kind->inventoryType), -1, -1, 1, 0, 0, 0, 0,
                                int32_t(kind->stack), 0};
        for (int32_t v : head) {
            PutU32(b, uint32_t(v));
        }
        // stats (10 pairs), damages (5 triples: the first physical),
        // resistances (7), delay, ammo, one more, spells (5 of 6), bonding
        for (int i = 0; i < 20; ++i) {
            PutU32(b, 0);
        }
        for (int i = 0; i < 5; ++i) {
            PutU32(b, i == 0 ? kind->damageMin : 0);
            PutU32(b, i == 0 ? kind->damageMax : 0);
            PutU32(b, 0);
        }
        for (int i = 0; i < 7; ++i) {
            PutU32(b, 0);
        }
        PutU32(b, kind->delay);
        for (int i = 0; i < 2 + 30 + 1; ++i) {
            PutU32(b, 0);
        }
        PutStr(b, kind->description);
        // page text, language, material, quest, lock, material, sheathe
        // type, random property, block
        for (int i = 0; i < 9; ++i) {
            PutU32(b, i == 6 ? kind->sheathe : 0);
        }
        return ServerMsg(88, b);
    }

    static Bytes DoorRecord(uint32_t entry) {
        Bytes b;
        if (entry != kDoorEntry) {
            PutU32(b, entry | 0x80000000u);
            return ServerMsg(95, b);
        }
        PutU32(b, entry);
        PutU32(b, 0);  // a door
        PutU32(b, 1);
        PutStr(b, "Hall Door");
        for (int i = 0; i < 3; ++i) {
            PutStr(b, "");
        }
        for (int i = 0; i < 10; ++i) {
            PutU32(b, 0);
        }
        return ServerMsg(95, b);
    }

    Bytes NameRecord(uint64_t guid) {
        WorldCharacter ch{0, ""};
        Bytes b;
        PutU64(b, guid);
        if (guid == kPellam) {
            ch.name = kPellamName;
            ch.looks = {1, 1, 0};
        }
        const bool known = guid == kPellam || m_server->FindCharacter(guid, &ch);
        PutStr(b, known ? ch.name : "");
        PutU32(b, known ? ch.looks[0] : 0);
        PutU32(b, known ? ch.looks[2] : 0);
        PutU32(b, known ? ch.looks[1] : 0);
        return ServerMsg(81, b);
    }

    Bytes QuestRecord(uint32_t quest) const {
        Bytes b;
        if (quest != kQuest) {
            PutU32(b, quest);  // and no title: a quest the server does not know
            return ServerMsg(93, b);
        }
        // id, giver refresh, level, sort, info, faction, reputation, two
        // reserved, complete message, money, spell, source item, flags
        const int32_t head[] = {int32_t(kQuest), 0, 1, int32_t(kZone), 0, 0, 0, 0, 0, 0, int32_t(kQuestCopper), 0, 0, 0};
        for (int32_t v : head) {
            PutU32(b, uint32_t(v));
        }
        for (int i = 0; i < 2 * 4 + 2 * 6 + 4; ++i) {
            PutU32(b, 0);
        }
        PutStr(b, "Bristles at the Hedge");
        PutStr(b, kQuestObjectives);
        PutStr(b, kQuestDetails);
        PutStr(b, "");
        for (int i = 0; i < 4; ++i) {
            PutU32(b, i == 0 ? kBoarEntry : 0);
            PutU32(b, i == 0 ? 1 : 0);
            PutU32(b, 0);
            PutU32(b, 0);
        }
        for (int i = 0; i < 4; ++i) {
            PutStr(b, "");
        }
        return ServerMsg(93, b);
    }

    static constexpr const char* kQuestDetails =
        "A bristleback boar roots up the hedge by the hall every night. Drive it off for good and the hall will "
        "pay you.";
    static constexpr const char* kQuestObjectives = "Kill the Bristleback Boar before the hall.";

    // --- the messages ------------------------------------------------------------

    bool Message(int fd, const Bytes& p) {
        Reader r{p};
        const uint32_t id = GetU32(p.data());
        // The records, asked for whether or not the character is in the world.
        switch (id) {
            case 80: {
                uint64_t guid = r.Get<uint64_t>();
                if (r.ok) {
                    Send(fd, NameRecord(guid));
                }
                return true;
            }
            case 86: {
                uint32_t entry = r.Get<uint32_t>();
                if (r.ok) {
                    Send(fd, ItemRecord(entry));
                }
                return true;
            }
            case 92: {
                uint32_t quest = r.Get<uint32_t>();
                if (r.ok) {
                    Send(fd, QuestRecord(quest));
                }
                return true;
            }
            case 94: {
                uint32_t entry = r.Get<uint32_t>();
                if (r.ok) {
                    Send(fd, DoorRecord(entry));
                }
                return true;
            }
            case 96: {
                uint32_t entry = r.Get<uint32_t>();
                if (r.ok) {
                    Send(fd, CreatureRecord(entry));
                }
                return true;
            }
            default: break;
        }
        std::unique_lock<std::mutex> g(m_lock);
        auto it = m_sessions.find(fd);
        if (it == m_sessions.end()) {
            return true;
        }
        Session& s = it->second;
        const bool handled = SessionMessage(fd, s, id, p, r);
        // A place on the way is kept within a second, anything else at once.
        Keep(s, id < 181 || id > 236 || id == 183);
        return handled;
    }

    // A message of a character in the world, under m_lock.
    bool SessionMessage(int fd, Session& s, uint32_t id, const Bytes& p, Reader& r) {
        if (id >= 181 && id <= 236 && p.size() >= 4 + 24) {
            // A movement of the player's own: its place and facing.
            const uint32_t flags = r.Get<uint32_t>();
            r.Get<uint32_t>();
            float x = r.Get<float>(), y = r.Get<float>(), z = r.Get<float>(), o = r.Get<float>();
            if (r.ok && std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(o)) {
                s.ch.position = {x, y, z};
                s.ch.facing = o;
                s.changed = true;
                const bool swimming = (flags & kSwimmingFlag) != 0;
                if (swimming != s.swimming) {
                    s.swimming = swimming;
                    if (swam) {
                        swam(s.ch.name, swimming);
                    }
                }
                if ((id == 190 || id == 218) && turned) {  // the turn's end, a facing set
                    turned(s.ch.name, o);
                }
                if (id == 183 && stopped) {  // the movement's stop
                    stopped(s.ch.name, x, y, z);
                }
                if (id == 187 && jumped) {  // a jump
                    jumped(s.ch.name);
                }
            }
            return true;
        }
        switch (id) {
            case 319: {  // attack
                uint64_t target = r.Get<uint64_t>();
                if (!r.ok) {
                    return true;
                }
                if (target != kBoar || !s.boarThere || s.boarHealth <= 0) {
                    Bytes b = objwrite::AttackPairBytes(s.player, target);
                    Send(fd, ServerMsg(target == kBoar ? 326 : 327, b));
                    return true;
                }
                Engage(fd, s, true);
                return true;
            }
            case 478: {  // the weapons put away (1) or drawn (0)
                uint8_t sheathed = r.Get<uint8_t>();
                if (r.ok) {
                    s.sheatheDue = false;
                    SetSheathed(fd, s, sheathed != 0);
                }
                return true;
            }
            case 320:  // attack stop: the player's; the boar fights on
                if (s.swinging) {
                    s.swinging = false;
                    Send(fd, ServerMsg(322, objwrite::AttackStopBytes(s.player, kBoar, 0)));
                }
                return true;
            case 0x12C: Cast(fd, s, r); return true;
            case 347: {  // loot
                uint64_t target = r.Get<uint64_t>();
                if (r.ok) {
                    Loot(fd, s, target);
                }
                return true;
            }
            case 348:  // the coins
                if (s.lootCoins && s.boarThere && s.boarHealth <= 0) {
                    s.lootCoins = false;
                    SetMoney(fd, s, s.ch.money + kBoarCopper);
                    Send(fd, ServerMsg(355));
                }
                return true;
            case 262: {  // the hide into the backpack
                uint8_t slot = r.Get<uint8_t>();
                if (r.ok && slot == 0 && s.lootHide && s.boarThere && s.boarHealth <= 0 && Give(fd, s, kHide, 1)) {
                    s.lootHide = false;
                    Send(fd, ServerMsg(352, Bytes{0}));
                }
                return true;
            }
            case 349: {  // release
                uint64_t target = r.Get<uint64_t>();
                if (!r.ok) {
                    return true;
                }
                Bytes b;
                PutU64(b, target);
                PutU8(b, 1);
                Send(fd, ServerMsg(351, b));
                if (target == kBoar && s.boarThere && s.boarHealth <= 0 && !s.lootCoins && !s.lootHide) {
                    s.boarThere = false;
                    Send(fd, ServerMsg(170, objwrite::UpdateWriter::Destroy(kBoar)));
                    s.respawnAt = Clock::now() + std::chrono::seconds(20);
                }
                return true;
            }
            case 412: {  // the provisioner's wares
                uint64_t vendor = r.Get<uint64_t>();
                if (r.ok && vendor == kProvisioner && !InReach(s, kProvisionerAt)) {
                    // No list from out of reach: the refusal's reason, and
                    // the words the player sees.
                    Bytes b;
                    PutU64(b, kProvisioner);
                    PutU8(b, 0);
                    PutU8(b, 2);
                    Send(fd, ServerMsg(413, b));
                    Send(fd, ChatLine(kSystemChat, 0, kTooFar));
                } else if (r.ok && vendor == kProvisioner) {
                    Bytes b;
                    PutU64(b, kProvisioner);
                    PutU8(b, 1);
                    for (uint32_t v : {1u, kBread, kBreadDisplay, 0xFFFFFFFFu, 10u, 0u, 1u}) {
                        PutU32(b, v);
                    }
                    Send(fd, ServerMsg(413, b));
                }
                return true;
            }
            case 414: Sell(fd, s, r); return true;
            case 416: {  // buy
                uint64_t vendor = r.Get<uint64_t>();
                uint32_t entry = r.Get<uint32_t>();
                uint8_t count = r.Get<uint8_t>();
                if (!r.ok || vendor != kProvisioner || entry != kBread || count == 0 || count > 20) {
                    return true;
                }
                Bytes fail;
                PutU64(fail, vendor);
                PutU32(fail, entry);
                if (s.ch.money < 10u * count) {
                    PutU8(fail, 2);
                    Send(fd, ServerMsg(419, fail));
                } else if (!Give(fd, s, kBread, count)) {
                    PutU8(fail, 8);
                    Send(fd, ServerMsg(419, fail));
                } else {
                    SetMoney(fd, s, s.ch.money - 10u * count);
                }
                return true;
            }
            case 384: {  // the warden's mark
                uint64_t giver = r.Get<uint64_t>();
                if (r.ok && giver == kWarden) {
                    SendQuestStatus(fd, s);
                }
                return true;
            }
            case 386: {  // hello
                uint64_t giver = r.Get<uint64_t>();
                if (r.ok && giver == kWarden && !InReach(s, kWardenAt)) {
                    Send(fd, ChatLine(kSystemChat, 0, kTooFar));
                } else if (r.ok && giver == kWarden) {
                    Talk(fd, s);
                }
                return true;
            }
            case 388:  // the quest's details asked again
                if (s.quest == 0) {
                    Talk(fd, s);
                }
                return true;
            case 391: {  // accept
                uint64_t giver = r.Get<uint64_t>();
                uint32_t quest = r.Get<uint32_t>();
                if (r.ok && giver == kWarden && quest == kQuest && s.quest == 0) {
                    s.quest = 1;
                    s.changed = true;
                    PlayerValues(fd, s, {{"PLAYER_QUEST_LOG_1_1", kQuest, 0}});
                    SendQuestStatus(fd, s);
                    Send(fd, ServerMsg(380));  // the dialog closes
                }
                return true;
            }
            case 392:  // complete: the reward's offer
            case 394:
                if (s.quest == 2) {
                    OfferReward(fd);
                }
                return true;
            case 396: {  // the reward taken
                uint64_t giver = r.Get<uint64_t>();
                uint32_t quest = r.Get<uint32_t>();
                if (r.ok && giver == kWarden && quest == kQuest && s.quest == 2) {
                    s.quest = 3;
                    s.changed = true;
                    SetMoney(fd, s, s.ch.money + kQuestCopper);
                    PlayerValues(fd, s, {{"PLAYER_QUEST_LOG_1_1", 0, 0}, {"PLAYER_QUEST_LOG_1_1", 0, 1}});
                    Bytes b;
                    for (uint32_t v : {kQuest, 0u, 40u, kQuestCopper, 0u}) {
                        PutU32(b, v);
                    }
                    Send(fd, ServerMsg(399, b));
                    SendQuestStatus(fd, s);
                }
                return true;
            }
            case 177: {  // the door
                uint64_t object = r.Get<uint64_t>();
                if (r.ok && object == kHallDoor) {
                    s.doorOpen = !s.doorOpen;
                    objwrite::UpdateWriter w;
                    w.Values(5, kHallDoor, {{"GAMEOBJECT_STATE", s.doorOpen ? 0u : 1u}});
                    Send(fd, Update(w));
                    if (doorUsed) {
                        doorUsed(s.ch.name, s.doorOpen);
                    }
                }
                return true;
            }
            case 258: {  // a text emote: shown back with the target's name
                uint32_t emote = r.Get<uint32_t>();
                uint64_t target = r.Get<uint64_t>();
                if (!r.ok) {
                    return true;
                }
                const char* sub = nullptr;
                const char* named = target == kBoar          ? CreatureName(kBoarEntry, &sub)
                                    : target == kProvisioner ? CreatureName(kProvisionerEntry, &sub)
                                    : target == kWarden      ? CreatureName(kWardenEntry, &sub)
                                                             : nullptr;
                const std::string name = named != nullptr ? named : "";
                if (emoted) {
                    emoted(s.ch.name, emote, name);
                }
                Bytes b;
                PutU64(b, s.player);
                PutU32(b, emote);
                PutStr(b, name);
                Send(fd, ServerMsg(259, b));
                return true;
            }
            case 0x95: Chat(fd, s, r); return true;
            case 0x97:  // join a channel: every name is a channel anyone may join
            case 0x98: {  // leave it
                const std::string channel = r.Str();
                if (id == 0x97) {
                    r.Str();  // the password, which no channel here asks for
                }
                if (!r.ok || channel.empty() || channel.size() > 127) {
                    return true;
                }
                if (channeled) {
                    channeled(s.ch.name, id == 0x97 ? "joins" : "leaves", channel, "");
                }
                Bytes b = {uint8_t(id == 0x97 ? 2 : 3)};  // you joined, you left
                PutStr(b, channel);
                if (id == 0x97) {
                    PutU32(b, 0);
                }
                Send(fd, ServerMsg(0x99, b));
                return true;
            }
            default: return true;
        }
    }

    // The boar joins the fight (a blow or a spell), and with `attack` the
    // player's attack goes on.
    void Engage(int fd, Session& s, bool attack) {
        if (attack && !s.swinging) {
            s.swinging = true;
            Send(fd, ServerMsg(321, objwrite::AttackPairBytes(s.player, kBoar)));
        }
        if (!s.fighting) {
            s.fighting = true;
            s.sheatheDue = false;
            s.nextSwing = Clock::now() + std::chrono::milliseconds(500);
            Send(fd, ServerMsg(321, objwrite::AttackPairBytes(kBoar, s.player)));
            // The boar runs at the player and stands before it to fight.
            const float f = s.ch.facing;
            RunTo(fd, s, s.ch.position[0] + 3.0f * std::cos(f), s.ch.position[1] + 3.0f * std::sin(f),
                  s.ch.position[2], 7.0f);
        }
    }

    void Cast(int fd, Session& s, Reader& r) {
        uint32_t spell = r.Get<uint32_t>();
        uint16_t flags = r.Get<uint16_t>();
        uint64_t target = (flags & 0x8802) ? r.Get<uint64_t>() : 0;
        if (!r.ok) {
            return;
        }
        Bytes result;
        PutU32(result, spell);
        if (spell != kSpell || target != kBoar || !s.boarThere || s.boarHealth <= 0) {
            PutU8(result, 2);
            PutU8(result, 7);  // a bad target
            Send(fd, ServerMsg(0x12E, result));
            return;
        }
        if (s.mana < kSpellCost) {
            PutU8(result, 2);
            PutU8(result, 61);  // not enough power
            Send(fd, ServerMsg(0x12E, result));
            return;
        }
        s.mana -= kSpellCost;
        PlayerValues(fd, s, {{"UNIT_FIELD_POWER1", uint32_t(s.mana)}});
        Bytes start;
        PutU64(start, s.player);
        PutU64(start, s.player);
        PutU32(start, spell);
        PutU16(start, 0);
        PutU32(start, 0);
        PutU16(start, 0x2);
        PutU64(start, kBoar);
        Send(fd, ServerMsg(0x12F, start));
        Bytes go;
        PutU64(go, s.player);
        PutU64(go, s.player);
        PutU32(go, spell);
        PutU16(go, 0);
        PutU8(go, 1);
        PutU64(go, kBoar);
        PutU8(go, 0);
        PutU16(go, 0x2);
        PutU64(go, kBoar);
        Send(fd, ServerMsg(0x130, go));
        PutU8(result, 0);
        Send(fd, ServerMsg(0x12E, result));
        objwrite::SpellDamage d;
        d.caster = s.player;
        d.target = kBoar;
        d.spell = int32_t(spell);
        d.damage = kSpellDamage;
        d.school = 2;
        Send(fd, ServerMsg(590, objwrite::SpellDamageBytes(d)));
        if (!Hurt(fd, s, kSpellDamage)) {
            Engage(fd, s, false);
        }
    }

    void Loot(int fd, Session& s, uint64_t target) {
        Bytes b;
        PutU64(b, target);
        if (target != kBoar || !s.boarThere || s.boarHealth > 0) {
            PutU8(b, 0);
            PutU8(b, 0);  // you did not kill it
            Send(fd, ServerMsg(350, b));
            return;
        }
        PutU8(b, 1);
        PutU32(b, s.lootCoins ? kBoarCopper : 0);
        PutU8(b, s.lootHide ? 1 : 0);
        if (s.lootHide) {
            PutU8(b, 0);
            PutU32(b, kHide);
            PutU32(b, 1);
            PutU32(b, 1);
            PutU32(b, 0);
            PutU32(b, 0);
        }
        Send(fd, ServerMsg(350, b));
    }

    void Sell(int fd, Session& s, Reader& r) {
        uint64_t vendor = r.Get<uint64_t>();
        uint64_t guid = r.Get<uint64_t>();
        r.Get<uint8_t>();
        if (!r.ok) {
            return;
        }
        Bytes b;
        PutU64(b, vendor);
        PutU64(b, guid);
        auto item = std::find_if(s.items.begin(), s.items.end(), [guid](const Item& i) { return i.guid == guid; });
        if (vendor != kProvisioner || item == s.items.end()) {
            PutU8(b, vendor != kProvisioner ? 2 : 1);
            Send(fd, ServerMsg(415, b));
            return;
        }
        const uint32_t price = (item->kept.entry == kHide ? 25u : 2u) * item->kept.count;
        const uint8_t slot = item->kept.slot;
        s.items.erase(item);
        s.changed = true;
        PlayerValues(fd, s, PackSlot(slot, 0));
        Send(fd, ServerMsg(170, objwrite::UpdateWriter::Destroy(guid)));
        SetMoney(fd, s, s.ch.money + price);
    }

    void Talk(int fd, Session& s) {
        Bytes b;
        PutU64(b, kWarden);
        if (s.quest == 0) {
            PutU32(b, kQuest);
            PutStr(b, "Bristles at the Hedge");
            PutStr(b, kQuestDetails);
            PutStr(b, kQuestObjectives);
            PutU32(b, 0);  // the dialog stays on a decline
            PutU32(b, 0);  // no choices
            PutU32(b, 0);  // no rewards
            PutU32(b, kQuestCopper);
            PutU32(b, 0);  // no spell
            PutU32(b, 0);  // no emotes
            Send(fd, ServerMsg(390, b));
        } else if (s.quest == 1 || s.quest == 2) {
            PutU32(b, kQuest);
            PutStr(b, "Bristles at the Hedge");
            PutStr(b, s.quest == 1 ? "Is the boar still at the hedge?" : "The hedge is quiet. You did it?");
            PutU32(b, 0);
            PutU32(b, 0);
            PutU32(b, 0);
            PutU32(b, 0);  // no money asked
            PutU32(b, 0);  // no items asked
            for (int i = 0; i < 4; ++i) {
                PutU32(b, s.quest == 2 ? 1 : 0);
            }
            Send(fd, ServerMsg(393, b));
        } else {
            // The quest done: the warden has nothing more.
            Send(fd, ServerMsg(380));
        }
    }

    void OfferReward(int fd) {
        Bytes b;
        PutU64(b, kWarden);
        PutU32(b, kQuest);
        PutStr(b, "Bristles at the Hedge");
        PutStr(b, "The hedge will grow back now. Take this for your trouble.");
        PutU32(b, 0);  // close on decline
        PutU32(b, 0);  // no emotes
        PutU32(b, 0);  // no choices
        PutU32(b, 0);  // no rewards
        PutU32(b, kQuestCopper);
        PutU32(b, 0);
        Send(fd, ServerMsg(395, b));
    }

    static constexpr uint32_t kChannelChat = 13;  // the chat type of a line said in a channel
    static constexpr uint8_t kSystemChat = 9;     // a line of the realm's own, from no speaker
    static constexpr const char* kTooFar = "You are too far away.";

    // Whether a townsperson standing at `at` is within the reach the client
    // greets from: the realm greets no one from further off.
    static bool InReach(const Session& s, const float (&at)[2]) {
        constexpr float kReachSquared = 30.8642f;  // about 5.56 yards
        const float dx = s.ch.position[0] - at[0], dy = s.ch.position[1] - at[1];
        return dx * dx + dy * dy <= kReachSquared;
    }

    static Bytes ChatLine(uint8_t type, uint64_t guid, const std::string& text) {
        Bytes b = {type};
        PutU32(b, 0);
        PutU64(b, guid);
        PutStr(b, text);
        PutU8(b, 0);
        return ServerMsg(0x96, b);
    }

    void Chat(int fd, Session& s, Reader& r) {
        const uint32_t type = r.Get<uint32_t>();
        const uint32_t language = r.Get<uint32_t>();
        (void)language;
        std::string target = type == 5 || type == kChannelChat ? r.Str() : "";
        const std::string text = r.Str();
        if (!r.ok || text.empty() || text.size() > 255) {
            return;
        }
        if (type == kChannelChat) {  // said in a channel: heard back in it
            if (target.empty() || target.size() > 127) {
                return;
            }
            if (channeled) {
                channeled(s.ch.name, "says", target, text);
            }
            Bytes b = {uint8_t(kChannelChat)};
            PutU32(b, 0);
            PutStr(b, target);
            PutU64(b, s.player);
            PutStr(b, text);
            PutU8(b, 0);
            Send(fd, ServerMsg(0x96, b));
            return;
        }
        if (type == 0 || type == 4 || type == 7) {  // say, yell, emote
            if (heard) {
                heard(s.ch.name, text);
            }
            Send(fd, ChatLine(uint8_t(type), s.player, text));
            if (type == 0 && (text.find("hello") != std::string::npos || text.find("Hello") != std::string::npos ||
                              text.find("greetings") != std::string::npos)) {
                Bytes b = {10};  // the warden says
                PutU32(b, 0);
                PutStr(b, "Olessa Brightwater");
                PutU64(b, kWarden);
                PutStr(b, "Well met, " + s.ch.name + ". Mind the boar by the hedge.");
                PutU8(b, 0);
                Send(fd, ServerMsg(0x96, b));
            }
            return;
        }
        if (type == 5) {
            // A character of the realm answers its whisper, after the line
            // the whisperer sees of its own.
            WorldCharacter other{0, ""};
            if (strcasecmp(target.c_str(), kPellamName) == 0) {
                Send(fd, ChatLine(6, kPellam, text));
                Send(fd, ChatLine(5, kPellam, "Well met, " + s.ch.name + "! I am fishing down by the river."));
            } else if (m_server->FindCharacterNamed(target, &other) && other.guid != s.player) {
                Send(fd, ChatLine(6, other.guid, text));
                Send(fd, ChatLine(5, other.guid, "I hear you: " + text));
            }
        }
    }

    WorldServer* m_server = nullptr;
    const float m_speed;
    const int m_startMinutes;
    std::chrono::milliseconds m_respawnTime{std::chrono::seconds(60)};
    const Clock::time_point m_start = Clock::now();
    std::mutex m_lock;
    std::map<int, Session> m_sessions;
    std::atomic<bool> m_stopped{false};
    std::thread m_ticks;
};

}  // namespace nettest
