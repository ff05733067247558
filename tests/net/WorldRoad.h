#ifndef TESTS_NET_WORLDROAD_H
#define TESTS_NET_WORLDROAD_H

// The road to a world server of our own: the world, the redirect that names
// it and the login server that lists it as one realm, all on loopback; the
// client's frames the world received, by message id. A test enters the
// character list with NetFixture::EnterCharacterList(road.LoginPort()).

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "NetTestServers.h"

namespace nettest {

class WorldRoad {
public:
    explicit WorldRoad(WorldServerConfig config)
        : world(std::move(config)), redirect("127.0.0.1:" + std::to_string(world.Port())), login(Realm(redirect)) {
        world.SetKeyFrom(&login.State());
    }
    WorldRoad(const WorldRoad&) = delete;
    WorldRoad& operator=(const WorldRoad&) = delete;

    uint16_t LoginPort() const { return login.Port(); }

    // The client's messages of the given ids, in the order sent.
    std::vector<Bytes> Sent(const std::set<uint32_t>& ids) {
        std::lock_guard<std::mutex> g(world.State().lock);
        std::vector<Bytes> out;
        for (const Bytes& p : world.State().received) {
            if (p.size() >= 4 && ids.count(GetU32(p.data())) != 0) {
                out.push_back(p);
            }
        }
        return out;
    }

    WorldServer     world;
    RedirectServer  redirect;
    LoginServer     login;

private:
    static LoginServerConfig Realm(const RedirectServer& redirect) {
        LoginServerConfig lc;
        lc.realms = {RealmEntry{1, 0, "Test Realm", "127.0.0.1:" + std::to_string(redirect.Port()), 0}};
        return lc;
    }
};

// A request as the client sends it: the id, then the body.
inline Bytes RequestBytes(uint32_t id, const Bytes& body = {}) {
    Bytes b;
    PutU32(b, id);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

}  // namespace nettest

#endif
