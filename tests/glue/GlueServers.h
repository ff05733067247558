// Our login, redirect and world servers for the glue screens' road: the
// login and redirect servers of the network tests, and a world server of
// our own whose character list changes as characters are created and
// deleted, which logs its characters out, and which can drop every link at
// once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "../net/NetTestServers.h"

namespace gluetest {

using nettest::Bytes;

struct GlueCharacter {
    uint64_t guid;
    std::string name;
    uint8_t race, classId, sex, level;
    uint32_t map, zone, flags;
};

// The world server: the authentication of the protocol (490 challenge, 491
// digest over the account, the seeds and the login server's session key,
// 492 with 12), the character list (55 → 59), creation (54 → 58 with 40,
// the new character joins the list), deletion (56 → 60 with 0) and the
// enter-world request (61), the log-out (75 → 76 with 1, then 77),
// recorded with every other message.
class GlueWorldServer {
public:
    // With a refusal, the enter-world request is answered by message 65
    // with that reason.
    explicit GlueWorldServer(std::vector<GlueCharacter> characters, uint8_t refusal = 0)
        : m_characters(std::move(characters)), m_refusal(refusal), m_server([this](int fd) { Serve(fd); }) {}
    uint16_t Port() const { return m_server.Port(); }
    void SetKeyFrom(nettest::LoginServerState* state) { m_keyFrom = state; }
    // Closes every link and stops listening.
    void Drop() { m_server.Stop(); }

    std::vector<uint32_t> ReceivedIds() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_ids;
    }
    std::vector<Bytes> Received(uint32_t id) {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Bytes> out;
        for (const Bytes& p : m_received) {
            if (nettest::GetU32(p.data()) == id) {
                out.push_back(p);
            }
        }
        return out;
    }
    size_t CharacterCount() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_characters.size();
    }

private:
    bool Send(int fd, const Bytes& payload) { return nettest::WriteAll(fd, nettest::Frame(payload)); }

    bool ReadFrame(int fd, Bytes* payload) {
        uint8_t h[2];
        if (!nettest::ReadExact(fd, h, 2)) {
            return false;
        }
        size_t n = size_t(h[0]) << 8 | h[1];
        payload->resize(n);
        return n == 0 || nettest::ReadExact(fd, payload->data(), n);
    }

    Bytes List() {
        std::lock_guard<std::mutex> g(m_lock);
        Bytes list = {uint8_t(m_characters.size())};
        for (const GlueCharacter& c : m_characters) {
            nettest::PutU64(list, c.guid);
            nettest::PutStr(list, c.name);
            Bytes looks = {c.race, c.classId, c.sex, 1, 2, 3, 4, 5, c.level};
            nettest::PutBytes(list, looks.data(), looks.size());
            nettest::PutU32(list, c.zone);
            nettest::PutU32(list, c.map);
            float pos[3] = {11.5f, -4.0f, 7.25f};
            nettest::PutBytes(list, pos, 12);
            nettest::PutU32(list, 0);  // guild
            nettest::PutU32(list, c.flags);
            nettest::PutU8(list, 0);  // rest state
            nettest::PutU32(list, 0);
            nettest::PutU32(list, 0);
            nettest::PutU32(list, 0);
            for (int s = 0; s < 20; ++s) {
                nettest::PutU32(list, 0);
                nettest::PutU8(list, 0);
            }
        }
        return list;
    }

    void Serve(int fd) {
        const uint32_t serverSeed = 0x5EA5EA5Eu;
        Bytes seed;
        nettest::PutU32(seed, serverSeed);
        Send(fd, nettest::ServerMsg(490, seed));
        Bytes p;
        while (ReadFrame(fd, &p)) {
            if (p.size() < 4) {
                break;
            }
            uint32_t id = nettest::GetU32(p.data());
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_received.push_back(p);
                m_ids.push_back(id);
            }
            if (id == 491 && p.size() > 12) {
                std::string account(reinterpret_cast<const char*>(p.data() + 12));
                size_t at = 12 + account.size() + 1;
                if (p.size() < at + 24) {
                    break;
                }
                Bytes seeds;
                nettest::PutU32(seeds, 0);
                nettest::PutU32(seeds, nettest::GetU32(p.data() + at));
                nettest::PutU32(seeds, serverSeed);
                Bytes key;
                if (m_keyFrom != nullptr) {
                    std::lock_guard<std::mutex> g(m_keyFrom->lock);
                    key = m_keyFrom->sessionKey;
                }
                Bytes digest(p.begin() + long(at) + 4, p.begin() + long(at) + 24);
                bool match = nettest::Sha1(nettest::Cat({nettest::Str(account), seeds, key})) == digest;
                Send(fd, nettest::ServerMsg(492, Bytes{uint8_t(match ? 12 : 13)}));
            } else if (id == 55) {
                Send(fd, nettest::ServerMsg(59, List()));
            } else if (id == 54 && p.size() > 4) {
                std::string name(reinterpret_cast<const char*>(p.data() + 4));
                size_t at = 4 + name.size() + 1;
                if (p.size() < at + 9) {
                    break;
                }
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_characters.push_back(
                        {0x7000 + m_characters.size(), name, p[at], p[at + 1], p[at + 2], 1, 0, 12, 0});
                }
                Send(fd, nettest::ServerMsg(58, Bytes{40}));
            } else if (id == 61 && m_refusal != 0) {
                Send(fd, nettest::ServerMsg(65, Bytes{m_refusal}));
            } else if (id == 75) {
                Send(fd, nettest::ServerMsg(76, Bytes{1}));
                Send(fd, nettest::ServerMsg(77));
            } else if (id == 56 && p.size() >= 12) {
                uint64_t guid = 0;
                std::memcpy(&guid, p.data() + 4, 8);
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    for (size_t i = 0; i < m_characters.size(); ++i) {
                        if (m_characters[i].guid == guid) {
                            m_characters.erase(m_characters.begin() + long(i));
                            break;
                        }
                    }
                }
                Send(fd, nettest::ServerMsg(60, Bytes{0}));
            }
        }
    }

    std::mutex m_lock;
    std::vector<GlueCharacter> m_characters;
    std::vector<Bytes> m_received;
    std::vector<uint32_t> m_ids;
    uint8_t m_refusal = 0;
    nettest::LoginServerState* m_keyFrom = nullptr;
    nettest::TcpServer m_server;
};

// The login server's one realm "Test Realm" names the redirect server,
// which names our world server.
struct GlueRoadServers {
    explicit GlueRoadServers(std::vector<GlueCharacter> characters, uint8_t refusal = 0)
        : world(std::move(characters), refusal),
          redirect("127.0.0.1:" + std::to_string(world.Port())),
          login(Realm(redirect)) {
        world.SetKeyFrom(&login.State());
    }
    ~GlueRoadServers() { world.Drop(); }

    GlueWorldServer world;
    nettest::RedirectServer redirect;
    nettest::LoginServer login;

private:
    static nettest::LoginServerConfig Realm(const nettest::RedirectServer& redirect) {
        nettest::LoginServerConfig lc;
        lc.realms = {nettest::RealmEntry{1, 0, "Test Realm", "127.0.0.1:" + std::to_string(redirect.Port()), 0}};
        return lc;
    }
};

}  // namespace gluetest
