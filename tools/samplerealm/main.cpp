// samplerealm: the sample realm the newcomer's client logs in to, a login
// server and a world server of our own on loopback.
//
//   samplerealm --port PORT --characters FILE [--host ADDRESS]
//
// The login server listens on ADDRESS:PORT (ADDRESS a loopback address,
// 127.0.0.1 by default; PORT 0 takes a free one); its one realm, "Sample
// Realm", redirects to a world server on a free port of 127.0.0.1. The one
// account is "newcomer" with the password "welcome". The realm's characters
// live in FILE, written again after every change; one entering the world is
// created there as the active player at its place. Once it serves it prints
// "samplerealm: ready on ADDRESS:PORT"; it stops on SIGINT, SIGTERM or
// SIGHUP, and when the process that started it ends. Exit status: 0 after a
// stop, 1 for a bad command line or character file, 2 when the address is
// in use.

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
#include "tools/ToolHelp.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/samplerealm/RealmStore.h"

namespace {

constexpr const char* kUsage = "samplerealm --port PORT --characters FILE [--host ADDRESS]";
constexpr const char* kRealmName = "Sample Realm";
constexpr const char* kAccount = "NEWCOMER";  // upper case, as the client sends it
constexpr const char* kPassword = "WELCOME";

struct Options {
    long port = -1;
    std::string characters;
    std::string host = "127.0.0.1";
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

// The realm's characters as last kept, for entering the world: the world
// server hands its list over on every change.
struct Roster {
    std::mutex lock;
    std::vector<nettest::WorldCharacter> characters;
};

// The character entering the world, as the world server's object update
// creates it: the active player at its place, with health, power, level,
// race, class and sex, and the body and faction of its race in the sample
// tables (the second race its own, every other the first's).
std::vector<nettest::Bytes> EnterWorld(Roster* roster, uint64_t guid) {
    nettest::WorldCharacter ch{0, ""};
    {
        std::lock_guard<std::mutex> g(roster->lock);
        for (const nettest::WorldCharacter& known : roster->characters) {
            if (known.guid == guid) {
                ch = known;
            }
        }
    }
    if (ch.guid == 0) {
        return {};
    }
    const uint32_t race = ch.looks[0];
    const uint32_t sex = ch.looks[2] & 1;
    objwrite::Movement at;
    at.x = ch.position[0];
    at.y = ch.position[1];
    at.z = ch.position[2];
    objwrite::UpdateWriter update;
    update.Create(4, guid, at,
                  objwrite::Base(guid, 25,
                                 {{"UNIT_FIELD_HEALTH", 100},
                                  {"UNIT_FIELD_MAXHEALTH", 100},
                                  {"UNIT_FIELD_POWER1", 50},
                                  {"UNIT_FIELD_MAXPOWER1", 50},
                                  {"UNIT_FIELD_LEVEL", ch.level},
                                  {"UNIT_FIELD_FACTIONTEMPLATE", race == 2 ? 2u : 1u},
                                  {"UNIT_FIELD_BYTES_0", race | uint32_t(ch.looks[1]) << 8 | sex << 16},
                                  {"UNIT_FIELD_DISPLAYID", (race == 2 ? 51u : 49u) + sex}}),
                  1);
    return {nettest::ServerMsg(169, update.Update())};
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
    const pid_t parent = getppid();
    sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    Roster roster;
    roster.characters = characters;
    nettest::WorldServerConfig world;
    world.account = kAccount;
    world.characters = characters;
    world.keepCharacters = true;
    const std::string path = options.characters;
    world.charactersChanged = [path, &roster](const std::vector<nettest::WorldCharacter>& list) {
        {
            std::lock_guard<std::mutex> g(roster.lock);
            roster.characters = list;
        }
        std::string why;
        if (!samplerealm::SaveCharacters(path, list, &why)) {
            std::fprintf(stderr, "samplerealm: %s\n", why.c_str());
        }
    };
    world.enterWorld = [&roster](uint64_t guid) { return EnterWorld(&roster, guid); };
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
    return 0;
}
