#ifndef TESTS_NET_WORLDROAD_H
#define TESTS_NET_WORLDROAD_H

// The road to a world server of our own (RoadServers), with the client's
// frames the world received, by message id. A test enters the
// character list with NetFixture::EnterCharacterList(road.LoginPort()).

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "NetTestServers.h"
#include "RoadServers.h"

namespace nettest {

class WorldRoad : public RoadServers {
public:
    using RoadServers::RoadServers;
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
