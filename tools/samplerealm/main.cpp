// samplerealm: the sample realm the newcomer's client logs in to, a login
// server and a world server of our own on loopback.
//
//   samplerealm --port PORT --characters FILE [--host ADDRESS] [--respawn SECONDS]
//
// The login server listens on ADDRESS:PORT (ADDRESS a loopback address,
// 127.0.0.1 by default; PORT 0 takes a free one); its one realm, "Sample
// Realm", redirects to a world server on a free port of 127.0.0.1. The one
// account is "newcomer" with the password "welcome". The realm's characters
// live in FILE, written again after every change (a new one starts on the
// sample map before the hall); the world they enter is the sample world
// (tests/net/SampleWorld.h), which hands back their place, copper,
// backpack, worn items and quests as they change and when the session ends. Once it serves it prints
// "samplerealm: ready on ADDRESS:PORT"; it stops on SIGINT, SIGTERM or
// SIGHUP, and when the process that started it ends. The boar comes back
// SECONDS (60 by default, 1 to 3600) after it dies, looted or not. Exit
// status: 0 after a stop, 1 for a bad command line or character file, 2
// when the address is in use. What the characters say, and where they stop after a walk, is
// printed as "samplerealm: NAME says: TEXT" and "samplerealm: NAME stops
// at X Y Z", each jump as "samplerealm: NAME jumps", where a turn ends as
// "samplerealm: NAME turns to FACING" (radians), each time a character
// takes to the water or leaves it as "samplerealm: NAME swims" (or "stops
// swimming"), each use of the hall's door as "samplerealm: NAME opens the
// door" (or "closes") and each text emote as "samplerealm: NAME emotes ROW"
// (with " at TARGET" after it when it has one).

#include <arpa/inet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "tests/net/RoadServers.h"
#include "tests/net/SampleWorld.h"
#include "tools/ToolHelp.h"
#include "tools/samplerealm/RealmStore.h"

namespace {

constexpr const char* kUsage = "samplerealm --port PORT --characters FILE [--host ADDRESS] [--respawn SECONDS]";
constexpr const char* kRealmName = "Sample Realm";
constexpr const char* kAccount = "NEWCOMER";  // upper case, as the client sends it
constexpr const char* kPassword = "WELCOME";

struct Options {
    long port = -1;
    std::string characters;
    std::string host = "127.0.0.1";
    long respawnSeconds = 60;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "samplerealm: %s\n", message.c_str());
    return 1;
}

bool ReadOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (i + 1 >= argc) {
            *error = "no value after " + word;
            return false;
        }
        std::string value = argv[++i];
        if (word == "--port") {
            char* end = nullptr;
            options->port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || options->port < 0 || options->port > 65535) {
                *error = "not a port: " + value;
                return false;
            }
        } else if (word == "--characters") {
            options->characters = value;
        } else if (word == "--host") {
            options->host = value;
        } else if (word == "--respawn") {
            char* end = nullptr;
            options->respawnSeconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || options->respawnSeconds < 1 || options->respawnSeconds > 3600) {
                *error = "not a respawn time: " + value;
                return false;
            }
        } else {
            *error = "unknown option " + word;
            return false;
        }
    }
    if (options->port < 0 || options->characters.empty()) {
        *error = std::string("usage: ") + kUsage;
        return false;
    }
    return true;
}

// The signals that stop the realm wait, blocked, for the main thread alone:
// the servers' threads inherit the mask.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    // Who started the realm, asked before anything else: a parent that ends
    // while the realm is still starting shows as a new parent below.
    const pid_t parent = getppid();
    if (ToolAnswersHelp(argc, argv, kUsage,
                        "Serves the sample realm (login and world server) on loopback until stopped.")) {
        return 0;
    }
    Options options;
    std::string error;
    if (!ReadOptions(argc, argv, &options, &error)) {
        return Fail(error);
    }
    in_addr address = {};
    if (inet_pton(AF_INET, options.host.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
        return Fail("not a loopback address: " + options.host);
    }

    std::vector<nettest::WorldCharacter> characters;
    std::vector<std::string> problems;
    if (!samplerealm::LoadCharacters(options.characters, &characters, &problems, &error)) {
        return Fail(error);
    }
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "samplerealm: %s: %s\n", options.characters.c_str(), problem.c_str());
    }

    // A shell without job control starts its background commands with
    // SIGINT ignored; an ignored signal is dropped even while blocked.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    nettest::SampleWorld sample;
    sample.SetRespawnTime(std::chrono::seconds(options.respawnSeconds));
    nettest::WorldServerConfig world;
    world.account = kAccount;
    world.characters = characters;
    world.keepCharacters = true;
    const std::string path = options.characters;
    world.charactersChanged = [path](const std::vector<nettest::WorldCharacter>& list) {
        std::string why;
        if (!samplerealm::SaveCharacters(path, list, &why)) {
            std::fprintf(stderr, "samplerealm: %s\n", why.c_str());
        }
    };
    sample.Install(&world);
    nettest::LoginServerConfig login;
    login.account.name = kAccount;
    login.account.password = kPassword;
    login.port = uint16_t(options.port);
    login.host = ntohl(address.s_addr);
    nettest::RoadServers realm(world, kRealmName, login);
    if (!realm.login.Listening()) {
        std::fprintf(stderr, "samplerealm: %s:%ld is in use\n", options.host.c_str(), options.port);
        return 2;
    }
    // What the characters say and where they stop goes to the realm's
    // output, one line each, with control characters shown as '?'.
    std::mutex said;
    auto print = [&said](std::string line) {
        for (char& c : line) {
            c = (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
        }
        std::lock_guard<std::mutex> g(said);
        std::printf("samplerealm: %s\n", line.c_str());
        std::fflush(stdout);
    };
    sample.heard = [print](const std::string& name, const std::string& text) { print(name + " says: " + text); };
    sample.stopped = [print](const std::string& name, float x, float y, float z) {
        char place[96];
        std::snprintf(place, sizeof place, " stops at %.1f %.1f %.1f", double(x), double(y), double(z));
        print(name + place);
    };
    sample.jumped = [print](const std::string& name) { print(name + " jumps"); };
    sample.turned = [print](const std::string& name, float facing) {
        char to[48];
        std::snprintf(to, sizeof to, " turns to %.3f", double(facing));
        print(name + to);
    };
    sample.swam = [print](const std::string& name, bool swimming) {
        print(name + (swimming ? " swims" : " stops swimming"));
    };
    sample.doorUsed = [print](const std::string& name, bool open) {
        print(name + (open ? " opens the door" : " closes the door"));
    };
    sample.emoted = [print](const std::string& name, uint32_t emote, const std::string& target) {
        print(name + " emotes " + std::to_string(emote) + (target.empty() ? "" : " at " + target));
    };
    sample.channeled = [print](const std::string& name, const char* what, const std::string& channel,
                               const std::string& text) {
        print(name + " " + what + (text.empty() ? " channel " + channel : " in channel " + channel + ": " + text));
    };
    sample.Serve(&realm.world);
    std::printf("samplerealm: ready on %s:%u\n", options.host.c_str(), unsigned(realm.login.Port()));
    std::fflush(stdout);

    // The parent's end shows as a new parent, should the death signal have
    // been asked for after it.
    const timespec tick = {0, 200 * 1000 * 1000};
    while (getppid() == parent) {
        int got = sigtimedwait(&stop, nullptr, &tick);
        if (got > 0) {
            break;
        }
    }
    // The world's clock stops first; the servers then end their
    // connections, which keeps every character still in the world.
    sample.Stop();
    return 0;
}
