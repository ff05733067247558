// Our login, redirect and world servers over loopback, wired as a client
// meets them: the login server's one realm ("Test Realm") names the redirect
// server, which names the world server, and the world server takes its
// session key from the login server's authentication.
#pragma once

#include <string>
#include <utility>

#include "NetTestServers.h"

namespace nettest {

struct RoadServers {
    explicit RoadServers(WorldServerConfig config)
        : RoadServers(std::move(config), "Test Realm", LoginServerConfig{}) {}
    // A realm of another name, served by a login server of that config (its
    // account, port and address; its realm list is this one realm).
    RoadServers(WorldServerConfig config, const std::string& realmName, LoginServerConfig loginConfig)
        : world(std::move(config)),
          redirect("127.0.0.1:" + std::to_string(world.Port())),
          login(Realm(redirect, realmName, std::move(loginConfig))) {
        world.SetKeyFrom(&login.State());
    }
    // The world reads the login server's session key while it serves, so it
    // stops first, whatever it is still answering.
    ~RoadServers() { world.Stop(); }

    WorldServer world;
    RedirectServer redirect;
    LoginServer login;

private:
    static LoginServerConfig Realm(const RedirectServer& redirect, const std::string& name, LoginServerConfig lc) {
        lc.realms = {RealmEntry{1, 0, name, "127.0.0.1:" + std::to_string(redirect.Port()), 0}};
        return lc;
    }
};

}  // namespace nettest
