// A game over our own login, redirect and world servers: the servers made
// from a world configuration (its reply to the character's login is the
// test's update message), the character list entered, the object manager
// started over the connection, and the client's messages of chosen ids as
// the world server received them.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../net/NetFixture.h"
#include "../net/RoadServers.h"
#include "objects/ObjMgrInternal.h"

namespace worldgame {

using nettest::Bytes;

class WorldGame : public NetFixture {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }
    void TearDown() override {
        m_world = nullptr;
        m_road.reset();
        NetFixture::TearDown();
        QRegDestroy();
    }

    // The servers, with the character's update message as the world's
    // answer to the login; the client waits at the character list.
    void Connect(uint64_t hero, const char* name, const Bytes& update) {
        nettest::WorldServerConfig wc;
        wc.characters = {{hero, name, 12}};
        wc.replies[61] = {nettest::ServerMsg(169, update)};
        Connect(std::move(wc));
    }
    // The servers of a whole world configuration, the same road.
    void Connect(nettest::WorldServerConfig wc) {
        m_road = std::make_unique<nettest::RoadServers>(std::move(wc));
        m_world = &m_road->world;
        EnterCharacterList(m_road->login.Port());
    }
    // The object manager over the connection, movement and the base object.
    void StartObjects(const char* moveLog, PLAYER_TYPE player = PLAYER_BOT) {
        ClientConnection* connection = ClientServices_GetCurrent();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(player, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        connection->SetObjMgr(m_mgr);
        ClntObjMgrSetNet(connection);
        ClntObjMgrSetCurrent(m_mgr);
        ClntObjMgrInitialize();
        MovementInitialize(moveLog);
        CGObject_C::Initialize();
    }
    void StopObjects() {
        ClientConnection* connection = ClientServices_GetCurrent();
        CGObject_C::Shutdown();
        ClntObjMgrDestroy();
        MovementDestroy();
        connection->SetObjMgr(nullptr);
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
    }
    // The client's messages of the given ids, in the order sent.
    std::vector<Bytes> Sent(const std::set<uint32_t>& ids) {
        std::lock_guard<std::mutex> g(m_world->State().lock);
        std::vector<Bytes> out;
        for (const Bytes& p : m_world->State().received) {
            if (p.size() >= 4 && ids.count(nettest::GetU32(p.data()))) {
                out.push_back(p);
            }
        }
        return out;
    }
    // Waits until the world server has at least `count` of them.
    std::vector<Bytes> WaitSent(const std::set<uint32_t>& ids, size_t count) {
        Pump([&] { return Sent(ids).size() >= count; });
        return Sent(ids);
    }

    ClntObjMgr* m_mgr = nullptr;
    std::unique_ptr<nettest::RoadServers> m_road;
    nettest::WorldServer* m_world = nullptr;
};

}  // namespace worldgame
