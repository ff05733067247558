// A game over our own login, redirect and world servers for the spell
// tests: the hero (a player of the settlers), a hostile boar and a friendly
// warden near it, our spell tables, and a stand-in for the game interface
// that records the script events, errors, cursor changes and refreshes the
// spells raise as one line of text each ("event 307 Ember Bolt,1500",
// "error 38 SPELL_FAILED_ERROR", "cursor 1").
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../objects/WorldGameFixture.h"
#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "spells/Spells.h"
#include "SpellRows.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"

namespace spelltest {

using nettest::Bytes;
using objwrite::Field;

constexpr uint64_t kHero = 0x0000000000004A01ull;
constexpr uint64_t kBoar = 0xF130000000004A10ull;     // hostile, 10 yards east
constexpr uint64_t kWarden = 0xF130000000004A11ull;   // friendly, 5 yards north
constexpr uint64_t kFarBoar = 0xF130000000004A12ull;  // hostile, 80 yards away
constexpr uint32_t kTplSettler = 11, kTplRaider = 12, kTplWarden = 13;
constexpr uint32_t kRangeNear = 1, kRangeFar = 2, kRangeMinimum = 3;
constexpr uint32_t kMarker = 0x3FE;  // a message the world server keeps and ignores

// Script event and error lines, with the arguments of their kinds.
inline std::string Arguments(const char* format, va_list* args) {
    if (format == nullptr || args == nullptr) {
        return "";
    }
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') {
            continue;
        }
        ++p;
        out += out.empty() ? " " : ",";
        if (*p == 's') {
            const char* text = va_arg(*args, const char*);
            out += text != nullptr ? text : "(null)";
        } else {
            out += std::to_string(va_arg(*args, int));
        }
    }
    return out;
}

class SpellUI {
public:
    SpellUI() {
        s_current = this;
        GAMEUIIMPORTS game;
        game.signalEvent = [](uint32_t slot, const char* format, va_list* args) {
            s_current->lines.push_back("event " + std::to_string(slot) + Arguments(format, args));
        };
        game.displayError = [](uint32_t error, const char* format, va_list* args) {
            s_current->lines.push_back("error " + std::to_string(error) + Arguments(format, args));
        };
        game.getText = [](const char* key) -> const char* { return key; };
        game.lockedTarget = [] { return s_current->locked; };
        game.target = [](uint64_t guid, int) { s_current->locked = guid; };
        game.setCursorMode = [](int32_t mode) { s_current->cursorMode = mode; };
        GameUISetImports(&game);
        SPELLUIIMPORTS spells;
        spells.refresh = [](uint32_t what) { s_current->refreshes |= what; };
        spells.cursorModelSetSequence = [](int32_t s) { s_current->lines.push_back("sequence " + std::to_string(s)); };
        spells.setCraftType = [](int32_t k) { s_current->lines.push_back("craft " + std::to_string(k)); };
        spells.setSkillLine = [](int32_t l) { s_current->lines.push_back("skillLine " + std::to_string(l)); };
        spells.tradeTargetItem = [] { return s_current->tradeItem; };
        SpellUISetImports(&spells);
    }
    ~SpellUI() {
        GameUISetImports(nullptr);
        SpellUISetImports(nullptr);
        s_current = nullptr;
    }
    // The lines since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }

    std::vector<std::string> lines;
    uint64_t locked = 0;
    int32_t cursorMode = 0;
    uint32_t refreshes = 0;
    bool tradeItem = false;
    static inline SpellUI* s_current = nullptr;
};

inline SpellRec Spell(int32_t id, uint32_t range = kRangeNear) {
    SpellRec s{};
    s.m_ID = id;
    s.m_RangeIndex = int32_t(range);
    s.m_EquippedItemClass = -1;
    LocNames(s.m_Name, "Ember Bolt");
    return s;
}

// The tables every spell test reads besides its spells.
inline void LoadWorldTables() {
    std::string error;
    FactionRec settlers{}, raiders{}, wardens{};
    settlers.m_ID = 1;
    raiders.m_ID = 2;
    wardens.m_ID = 3;
    settlers.m_reputationIndex = raiders.m_reputationIndex = wardens.m_reputationIndex = -1;
    DBCReloadTable(g_factionDB, {settlers, raiders, wardens}, &error);
    auto tpl = [](uint32_t id, int32_t faction, uint32_t group, uint32_t friends, uint32_t enemies) {
        FactionTemplateRec t{};
        t.m_ID = int32_t(id);
        t.m_Faction = faction;
        t.m_FactionGroup = group;
        t.m_FriendGroup = friends;
        t.m_EnemyGroup = enemies;
        return t;
    };
    DBCReloadTable(
        g_factionTemplateDB,
        {tpl(kTplSettler, 1, 0x1, 0x3, 0x8), tpl(kTplRaider, 2, 0x8, 0, 0x3), tpl(kTplWarden, 3, 0x2, 0x1, 0)}, &error);
    ChrRacesRec race{};
    race.m_ID = 1;
    race.m_FactionID = int32_t(kTplSettler);
    DBCReloadTable(g_chrRacesDB, {race}, &error);
    SpellRangeRec near{}, far{}, minimum{};
    near.m_ID = int32_t(kRangeNear);
    near.m_RangeMax = 30.0f;
    far.m_ID = int32_t(kRangeFar);
    far.m_RangeMax = 100.0f;
    minimum.m_ID = int32_t(kRangeMinimum);
    minimum.m_RangeMin = 20.0f;
    minimum.m_RangeMax = 40.0f;
    DBCReloadTable(g_spellRangeDB, {near, far, minimum}, &error);
}

inline std::vector<Field> UnitFields(uint64_t guid, uint32_t type, uint32_t tpl) {
    std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", type});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"UNIT_FIELD_HEALTH", 100});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    f.push_back({"UNIT_FIELD_LEVEL", 10});
    f.push_back({"UNIT_FIELD_FACTIONTEMPLATE", tpl});
    f.push_back({"UNIT_FIELD_BYTES_0", 0x0201});  // race 1, class 2
    return f;
}

inline objwrite::Movement At(float x, float y) {
    objwrite::Movement m;
    m.x = x;
    m.y = y;
    return m;
}

// The hero's world: who stands where.
inline Bytes WorldUpdate() {
    objwrite::UpdateWriter w;
    w.Create(4, kHero, At(0, 0), UnitFields(kHero, 25, kTplSettler), 1);
    w.Create(3, kBoar, At(10, 0), UnitFields(kBoar, 9, kTplRaider));
    w.Create(3, kWarden, At(0, 5), UnitFields(kWarden, 9, kTplWarden));
    w.Create(3, kFarBoar, At(80, 0), UnitFields(kFarBoar, 9, kTplRaider));
    return w.Update();
}

// Little-endian fields after a 32-bit message id.
inline Bytes Le(uint32_t id, std::initializer_list<std::pair<uint64_t, int>> values) {
    Bytes b;
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(id >> (8 * i)));
    }
    for (auto [v, width] : values) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

class SpellWorld : public worldgame::WorldGame {
protected:
    // The servers with the given replies, the hero in the world, the
    // objects and the spells started.
    void Enter(std::map<uint32_t, std::vector<Bytes>> replies = {}) {
        CURRENT_LANGUAGE = kTestLanguage;
        LoadWorldTables();
        nettest::WorldServerConfig wc;
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies = std::move(replies);
        wc.replies[61].insert(wc.replies[61].begin(), nettest::ServerMsg(169, WorldUpdate()));
        Connect(std::move(wc));
        ASSERT_FALSE(HasFatalFailure());
        // A movement log of the suite's own: the programs may run at once.
        const std::string log =
            std::string(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "_move.txt";
        StartObjects(log.c_str());
        CGUnit_C::ClientInitialize();
        CGUnit_C::Initialize();
        PlayerClientInitialize();
        CGPlayer_C::Initialize();
        Spell_C_Initialize();
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kFarBoar) != nullptr; }));
        ASSERT_NE(Hero(), nullptr);
        ASSERT_TRUE(Hero()->IsActivePlayer());
    }
    void Leave() {
        Spell_C_Destroy();
        CGPlayer_C::Shutdown();
        PlayerClientShutdown();
        CGUnit_C::Shutdown();
        StopObjects();
        CGUnit_C::PostShutdown();
        ClientServices_Disconnect();
        CURRENT_LANGUAGE = 0;
    }

    CGPlayer_C* Hero() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kHero)); }
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(OBJECT_PTR(guid)); }

    // Sends the marker with a number, so that the spell messages sent before
    // it can be told from those after.
    void Mark(uint32_t n) {
        CDataStoreCache<16> msg;
        msg.Put(kMarker).Put(n);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    // The client's spell messages, split at the markers: group n holds what
    // was sent before marker n.
    std::vector<std::vector<Bytes>> Groups(uint32_t markers) {
        const std::set<uint32_t> ids = {CMSG_USE_ITEM,    CMSG_CAST_SPELL,         CMSG_CANCEL_CAST,
                                        CMSG_CANCEL_AURA, CMSG_CANCEL_CHANNELLING, CMSG_CANCEL_AUTO_REPEAT_SPELL,
                                        kMarker};
        std::vector<std::vector<Bytes>> groups(1);
        WaitSent({kMarker}, markers);
        for (const Bytes& p : Sent(ids)) {
            if (nettest::GetU32(p.data()) == kMarker) {
                groups.emplace_back();
            } else {
                groups.back().push_back(p);
            }
        }
        return groups;
    }
};

}  // namespace spelltest
