// The road into the world over our own servers: log on, realm and
// character list (NetFixture::EnterCharacterList), then the game started at
// the first character's map and place, before the character's login; the
// login until the first update has landed, and the leave at the end; the
// object heaps made once per suite and the registry ended with each test.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../net/NetFixture.h"
#include "../net/RoadServers.h"

#include "app/ClientGame.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

// A place for a create block's movement.
inline objwrite::Movement RoadPlace(float x, float y, float z, float facing = 0.0f) {
    objwrite::Movement m;
    m.x = x;
    m.y = y;
    m.z = z;
    m.facing = facing;
    return m;
}

class WorldRoad : public NetFixture {
protected:
    // The interface files the game start loads, under DATA's
    // Interface\FrameXML: a table of contents naming one file of FRAMES.
    static void WriteInterface(const std::string& data, const std::string& frames) {
        const std::string frameXml = data + "/Interface/FrameXML";
        std::filesystem::create_directories(frameXml);
        std::ofstream(frameXml + "/FrameXML.toc") << "## Interface: 26\nBase.xml\n";
        std::ofstream(frameXml + "/Base.xml") << "<Ui>" << frames << "</Ui>\n";
    }
    static void SetUpTestSuite() { ObjectAllocInitialize(); }
    // The movement log name is kept in the registry, which ends with the test.
    void TearDown() override {
        NetFixture::TearDown();
        QRegDestroy();
    }
    // The first character once the game has started at its place; null
    // (with the failure reported) when a step of the road fails. LOGGEDOFF
    // as for EnterCharacterList.
    static const CHARACTER_INFO* EnterGame(const nettest::RoadServers& road,
                                           const std::function<bool()>& loggedOff = nullptr) {
        EnterCharacterList(road.login.Port(), loggedOff);
        if (::testing::Test::HasFatalFailure()) {
            return nullptr;
        }
        const CHARACTER_INFO* character = ClientServices_GetCurrent()->Character(0);
        EXPECT_NE(character, nullptr);
        if (character == nullptr) {
            return nullptr;
        }
        const bool started = ClientInitializeGame(
            character->map, NVeltrax::C3Vector(character->position[0], character->position[1], character->position[2]));
        EXPECT_TRUE(started);
        return started ? character : nullptr;
    }
    // Logs the character in and waits until the world server's first update
    // has landed: until LANDED holds, or until OBJECTS objects are active.
    // False when it does not.
    static bool LogIn(uint64_t guid, const std::function<bool()>& landed) {
        ClientServices_CharacterLogin(guid, 0, nullptr);
        return Pump(landed);
    }
    static bool LogIn(uint64_t guid, uint32_t objects) {
        return LogIn(guid, [objects] { return ClntObjMgrActiveCount() == objects; });
    }
    // The game entered at the first character's place and GUID logged in
    // there, with OBJECTS objects landed; the character, or null when a step
    // fails.
    static const CHARACTER_INFO* Land(const nettest::RoadServers& road, uint64_t guid, uint32_t objects) {
        const CHARACTER_INFO* character = EnterGame(road);
        return character != nullptr && LogIn(guid, objects) ? character : nullptr;
    }
    // Logs the character out with the game's own leave wired, and waits for
    // the game to be gone.
    static void LeaveGame() {
        NETIMPORTS imports = NetImports();
        imports.destroyGame = ClientDestroyGame;
        NetSetImports(&imports);
        ClientServices_CharacterLogout(false);
        ASSERT_TRUE(Pump([] { return !ClientIsGameLoaded(); }));
    }
    // The end of a road: the game left, then the connection closed.
    static void LeaveAndDisconnect() {
        LeaveGame();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ClientServices_Disconnect();
    }
    // The payloads the world server received with an id.
    std::vector<nettest::Bytes> Received(uint32_t id) {
        std::lock_guard<std::mutex> g(m_world->State().lock);
        std::vector<nettest::Bytes> out;
        for (const nettest::Bytes& p : m_world->State().received) {
            if (p.size() >= 4 && nettest::GetU32(p.data()) == id) {
                out.push_back(p);
            }
        }
        return out;
    }
    // Sends a message that is its id alone.
    static void Ask(uint32_t id) {
        CDataStore msg;
        msg.Put(id);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    // Sends a mark our server ignores and waits for it: every earlier
    // message is in.
    void Settle() {
        constexpr uint32_t kMark = 601;
        size_t marks = Received(kMark).size();
        Ask(kMark);
        ASSERT_TRUE(Pump([&] { return Received(kMark).size() > marks; }));
    }

    nettest::WorldServer* m_world = nullptr;  // the world server Received and Settle read
};
