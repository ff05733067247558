// Our login, redirect and world servers over loopback, wired as a client
// meets them: the login server's one realm "Test Realm" names the redirect
// server, which names the world server, and the world server takes its
// session key from the login server's authentication.
#pragma once

#include <string>
#include <utility>

#include "NetTestServers.h"

namespace nettest {

struct RoadServers {
    explicit RoadServers(WorldServerConfig config)
        : world(std::move(config)), redirect("127.0.0.1:" + std::to_string(world.Port())), login(Realm(redirect)) {
        world.SetKeyFrom(&login.State());
    }
    // The world reads the login server's session key while it serves, so it
    // stops first, whatever it is still answering.
    ~RoadServers() { world.Stop(); }

    WorldServer world;
    RedirectServer redirect;
    LoginServer login;

private:
    static LoginServerConfig Realm(const RedirectServer& redirect) {
        LoginServerConfig lc;
        lc.realms = {RealmEntry{1, 0, "Test Realm", "127.0.0.1:" + std::to_string(redirect.Port()), 0}};
        return lc;
    }
};

}  // namespace nettest
