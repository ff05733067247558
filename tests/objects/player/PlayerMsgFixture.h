#ifndef TESTS_OBJECTS_PLAYERMSGFIXTURE_H
#define TESTS_OBJECTS_PLAYERMSGFIXTURE_H

// The player message tests' world: the movement world's active player with
// the game interface recorded, the console captured, server message bodies
// built byte by byte and handed to a handler as the network poll does.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/GameUIRecorder.h"
#include "objects/MoveTestWorld.h"
#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "world/World.h"

namespace playermsg {

using movetest::kHero;
using movetest::Now;

// A message body as a server writes it (little-endian).
class Msg {
public:
    Msg& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Msg& U16(uint16_t v) { return Raw(&v, 2); }
    Msg& U32(uint32_t v) { return Raw(&v, 4); }
    Msg& I32(int32_t v) { return Raw(&v, 4); }
    Msg& U64(uint64_t v) { return Raw(&v, 8); }
    Msg& F(float v) { return Raw(&v, 4); }
    Msg& Str(const std::string& s) { return Raw(s.c_str(), uint32_t(s.size() + 1)); }
    Msg& Raw(const void* p, uint32_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// What a delivery did: the handler's result and how far it read.
struct Delivery {
    int result = 0;
    uint32_t remaining = 0;
    bool overrun = false;
};

class PlayerWorld : public movetest::MoveWorld {
protected:
    void SetUp() override {
        MoveWorld::SetUp();
        s_console.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) { s_console.push_back(text); });
        m_ui = std::make_unique<GameUIRecorder>();
        CGPlayer_C::Initialize();
    }
    void TearDown() override {
        CGPlayer_C::Shutdown();
        m_ui.reset();
        ConsoleSetOutput(nullptr);
        g_nameDBCache.Clear();
        g_guildInfoCache.Clear();
        g_petitionCache.Clear();
        // The module's settings, where a test started it.
        CVar::Destroy();
        ConsoleCommandDestroy();
        // A ghost's death sky is a model: the sky and the file names its
        // lookup gathered.
        DayNightSetOverrideLight(nullptr);
        DayNightDestroy();
        QFile::Destroy();
        MoveWorld::TearDown();
    }

    Delivery Deliver(MESSAGE_HANDLER handler, uint32_t id, const Msg& body) {
        CDataStore store(body.bytes.data(), uint32_t(body.bytes.size()));
        Delivery d;
        d.result = handler(nullptr, id, Now(), &store);
        d.overrun = store.IsOverrun();
        d.remaining = d.overrun ? 0 : store.Remaining();
        return d;
    }

    // The recorded lines since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out = m_ui->lines;
        m_ui->lines.clear();
        return out;
    }
    std::vector<std::string> TakeConsole() {
        std::vector<std::string> out = s_console;
        s_console.clear();
        return out;
    }

    CGPlayer_C* Player() { return static_cast<CGPlayer_C*>(OBJECT_PTR(kHero)); }

    // A creature or game object near the hero.
    void MakeUnit(uint64_t guid, uint32_t npcFlags = 0, uint32_t unitFlags = 0) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 0});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 50});
        f.push_back({"UNIT_FIELD_FLAGS", unitFlags});
        f.push_back({"UNIT_NPC_FLAGS", npcFlags});
        objwrite::UpdateWriter w;
        w.Create(3, guid, objwrite::Movement{}, f);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        ASSERT_NE(OBJECT_PTR(guid), nullptr);
    }

    static void CacheName(uint64_t guid, const char* name) {
        NameCache record = {};
        std::strncpy(record.m_name, name, sizeof record.m_name - 1);
        record.m_guid = guid;
        g_nameDBCache.AddItem(record, guid);
    }

    static inline std::vector<std::string> s_console;
    std::unique_ptr<GameUIRecorder> m_ui;
};

}  // namespace playermsg

#endif
