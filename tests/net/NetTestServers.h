// Our own peers for the network tests, written from the protocol the client
// speaks: a login server (the server side of SRP6 on OpenSSL's big numbers,
// logon and reconnect, realm list, patch transfer), a redirect server and a
// world server (framed messages, the authentication handshake, characters,
// ping, account data). Each listens on 127.0.0.1 with an ephemeral port and
// serves its connections on threads of the test process; each can be told
// to misbehave.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <md5.h>
#include <openssl/bn.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
// Low byte first, as in the wider writers below: 0x1234 goes out as 34 12. The frame length in
// Frame is the exception, with its high byte first.
inline void PutU16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}
inline void PutU64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}
inline void PutBytes(Bytes& b, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
}
// Copies size() + 1 bytes, so the terminating zero goes out too: "ab" takes three bytes and an
// empty string one. Str below leaves the zero off, because the hashes cover the text alone.
inline void PutStr(Bytes& b, const std::string& s) { PutBytes(b, s.c_str(), s.size() + 1); }
// The caller must have four bytes at p. The casts come before the shifts, so a top byte of 0x80 or
// more does not shift into the sign of an int.
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// recv may hand over fewer bytes than asked, so the loop goes on until n reaches zero. False means
// the peer closed or the socket failed, and out may then be partly filled. With n of 0 it returns
// true without touching the socket.
inline bool ReadExact(int fd, void* out, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= size_t(r);
    }
    return true;
}

// send may take only part of the bytes, so the loop advances by what it took. MSG_NOSIGNAL turns a
// write to a closed peer into a false result; without it SIGPIPE would end the test process.
inline bool WriteAll(int fd, const void* bytes, size_t n, bool oneByteAtATime = false) {
    // One byte at a time: the first 64 bytes of each write go out singly,
    // each in its own segment, then the rest at once.
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t single = oneByteAtATime ? 64 : 0;
    while (n) {
        size_t chunk = single ? 1 : n;
        ssize_t w = send(fd, p, chunk, MSG_NOSIGNAL);
        if (w <= 0) {
            return false;
        }
        // The pause, together with TCP_NODELAY set on accepted sockets, keeps the single bytes
        // from being merged on the way. A write of 100 bytes makes 64 sends of one byte and then
        // one of 36.
        if (single) {
            --single;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}
inline bool WriteAll(int fd, const Bytes& b, bool oneByteAtATime = false) {
    return WriteAll(fd, b.data(), b.size(), oneByteAtATime);
}

// A listening socket on 127.0.0.1 (or another loopback address) and one
// thread per accepted connection. Port 0 takes an ephemeral port.
class TcpServer {
public:
    using Handler = std::function<void(int fd)>;

    // The accept thread starts in any case, even when the bind failed: AcceptLoop then returns
    // after its first poll, and Stop can join without asking. Failure shows as Listening() false
    // and Port() 0.
    explicit TcpServer(Handler handler, uint16_t port = 0, uint32_t host = INADDR_LOOPBACK)
        : m_handler(std::move(handler)) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets a fixed port be bound again while connections of an earlier server on it still
        // linger in TIME_WAIT.
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sin = {};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(host);
        sin.sin_port = htons(port);
        m_listening = m_listen >= 0 && bind(m_listen, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
                      listen(m_listen, 16) == 0;
        socklen_t len = sizeof sin;
        // With port 0 the kernel picks the port at bind, so it has to be read back from the socket
        // before Port() can give it out.
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&sin), &len);
        m_port = m_listening ? ntohs(sin.sin_port) : 0;
        // Started last, in the body: by now the members are constructed, and m_listening and
        // m_port have their final values for the new thread to read.
        m_accept = std::thread([this] { AcceptLoop(); });
    }
    ~TcpServer() { Stop(); }

    // Ends the accept thread first, then the handlers, and closes the connections last. It joins
    // the handler threads, so a handler must not call it.
    void Stop() {
        // The exchange lets only the first call do the work, so an explicit Stop followed by the
        // destructor joins and closes once.
        if (m_stopped.exchange(true)) {
            return;
        }
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        // Once this thread is gone nothing adds to m_fds or m_threads, so the lists walked below
        // are complete.
        m_accept.join();
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (int fd : m_fds) {
                // Wakes handlers blocked in recv: ReadExact then returns false and their loops
                // end. Without it the joins below could wait for ever on a silent client.
                shutdown(fd, SHUT_RDWR);
            }
        }
        for (std::thread& t : m_threads) {
            t.join();
        }
        std::lock_guard<std::mutex> g(m_lock);
        // Closed only after the handlers have been joined. An earlier close would free the number
        // for reuse while a handler could still read or write on it.
        for (int fd : m_fds) {
            close(fd);
        }
        m_fds.clear();
    }
    uint16_t Port() const { return m_port; }
    // False when the address could not be bound (a fixed port in use).
    bool Listening() const { return m_listening; }
    // Counts connections since the start, including those that have ended.
    int Accepted() const { return m_acceptedCount.load(); }

private:
    void AcceptLoop() {
        for (;;) {
            pollfd p = {m_listen, POLLIN, 0};
            // The 100 ms limit makes the loop look at m_stopped regularly even when no client
            // comes.
            int rc = poll(&p, 1, 100);
            if (m_stopped || !m_listening) {
                return;
            }
            if (rc <= 0) {
                continue;
            }
            int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            int one = 1;
            // Sends small writes at once instead of holding them back to be joined; the mode that
            // writes one byte at a time depends on it.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ++m_acceptedCount;
            // The socket and its thread are entered under one lock. The handler runs outside it,
            // so a long conversation does not hold up the next accept.
            std::lock_guard<std::mutex> g(m_lock);
            m_fds.push_back(fd);
            m_threads.emplace_back([this, fd] {
                m_handler(fd);
                // Tells the peer that the conversation is over as soon as the handler returns. The
                // descriptor itself stays open in m_fds until Stop.
                shutdown(fd, SHUT_RDWR);
            });
        }
    }

    Handler m_handler;
    int m_listen = -1;
    uint16_t m_port = 0;
    bool m_listening = false;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_acceptedCount{0};
    std::thread m_accept;
    std::mutex m_lock;
    // Holds the accepted sockets, ended ones included, until Stop closes them.
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
};

// --- SRP6 server side on OpenSSL --------------------------------------------

inline BIGNUM* BnLE(const uint8_t* p, size_t n) { return BN_lebin2bn(p, int(n), nullptr); }
// Pads with zeros at the high end, so a small number still fills n bytes. The numbers passed here
// are reduced by a 32-byte modulus and therefore fit in 32.
inline Bytes BnToLE(const BIGNUM* b, size_t n) {
    Bytes out(n);
    BN_bn2lebinpad(b, out.data(), int(n));
    return out;
}
inline Bytes Sha1(const Bytes& in) {
    Bytes out(20);
    SHA1(in.data(), in.size(), out.data());
    return out;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Makes the 40-byte session key of SRP6: the bytes at even and at odd places are hashed
// separately, and the two 20-byte digests are woven together, one byte from each in turn.
inline Bytes Interleave(Bytes s) {
    size_t off = 0;
    // Zeros at the low end are dropped before the split. Both sides must do so alike or their keys
    // differ for those secrets.
    while (off < s.size() && s[off] == 0) {
        ++off;
    }
    // Keeps the remaining count even, so s[i + 1] below exists. With 32 bytes of which the first
    // is zero, off goes to 1, 31 bytes are left, off goes to 2, and each half gets 15.
    if ((s.size() - off) & 1) {
        ++off;
    }
    Bytes e, f;
    for (size_t i = off; i + 1 < s.size() + 1 && i < s.size(); i += 2) {
        e.push_back(s[i]);
        f.push_back(s[i + 1]);
    }
    Bytes g = Sha1(e), j = Sha1(f), out(40);
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = g[i];
        out[2 * i + 1] = j[i];
    }
    return out;
}

// A 256-bit modulus of our own (top bit set) and the generator 7.
inline Bytes ModulusLE() {
    Bytes n(32);
    for (int i = 0; i < 32; ++i) {
        n[i] = uint8_t(0x9D * (i + 3) + 0x41 * (i >> 2) + 1);
    }
    // The last byte is the highest in this order, so the number takes the full 256 bits and its
    // length on the wire is 32.
    n[31] |= 0x80;
    // The first byte is the lowest, so this makes the number odd. For i of 0 the formula gives
    // 472, which is 0xD8 as a byte, and 0xD9 after this.
    n[0] |= 1;
    return n;
}

// Serve hashes name and password just as they stand here, with a colon between and no change of
// case, so both must have the form the client hashes.
struct LoginAccount {
    std::string name = "PLAYER";  // upper case, as the client sends it
    std::string password = "SECRET";
    // Must be 32 bytes: the challenge sends 32 of them, while the hashes take in the whole vector.
    Bytes salt = Bytes(32, 0x5A);
};

// How the login server misbehaves, by command.
enum class LoginFault {
    None,
    // The challenge goes out without its last 20 bytes, and the link closes 50 ms later.
    TruncatedChallenge,
    BadZeroByte,
    // States a modulus of 31 bytes and sends just 31, so the rest of the reply still lines up with
    // its lengths.
    ShortModulus,
    WrongProof,
    // Answers a logon challenge with the reply that belongs to a reconnect proof.
    ProofOutOfState,
    // The count says three realms more than the list holds, while the size of the message stays
    // true.
    RealmCountLies,
    RealmNameTooLong,
    UnknownCommand,
    // Sends the first 10 bytes of the challenge, three of header and seven of B, and closes.
    CloseMidCommand,
    // Answers the logon proof with the offer of a patch, whether or not the proof matched.
    PatchRequired,
    PatchDotDot,
    // Answers the logon challenge with challengeResult and no key material, and keeps the link
    // open.
    ChallengeResult,
    // The message is five bytes longer than its realm list: the size says so and five zeros do
    // follow, so the excess lies behind the last realm.
    RealmSizeLies,
    // Makes the last block of a transfer a full 4096 bytes too, so more arrives than the size in
    // the offer.
    OversizedXfer,
    // Answers a reconnect proof with challengeResult whatever the proof was, without marking the
    // connection as logged on.
    ReconnectResult,
};

// Goes into the realm list in the order of these members, the two strings with their terminating
// zeros and the numbers low byte first.
struct RealmEntry {
    uint32_t type = 1;
    uint8_t flags = 0;
    std::string name;
    std::string address;
    uint32_t value = 0;
};

// Shared by the connections of one login server and by the test that looks at it, so hold the lock
// for reads as well. It outlives a single connection, which is what makes a reconnect possible.
struct LoginServerState {
    std::mutex lock;
    // Set only when a logon proof matched and empty before that. A failed proof leaves the earlier
    // key in place.
    Bytes sessionKey;             // the K of the last logon
    // Kept with the command byte in front. The patch transfer commands 0x32 and 0x33 are not put
    // here; they show in resumeOffset.
    std::vector<Bytes> received;  // every command as the client sent it
    // Counts the challenges received, not the logons that succeeded; reconnects counts its
    // challenges the same way.
    int logons = 0;
    int reconnects = 0;
    // Raised before the check for a logon, so a refused request counts too.
    int realmLists = 0;
    bool m1Matched = false;
    bool r2Matched = false;
    // All ones until a transfer is asked for, then the offset of the latest request: 0 for one
    // from the start.
    uint64_t resumeOffset = ~uint64_t(0);
};

struct LoginServerConfig {
    LoginAccount account;
    std::vector<RealmEntry> realms;
    LoginFault fault = LoginFault::None;
    // Used by two faults, ChallengeResult and ReconnectResult.
    uint8_t challengeResult = 0;
    Bytes patch;  // the patch file offered on PatchRequired
    std::string patchName = "patch-1.kaf";
    // Checked after whole blocks, so 5000 cuts after 8192 bytes. It applies only to a transfer
    // from offset 0; one resumed further on runs to the end.
    size_t cutAfter = 0;  // close the link after this many patch bytes (0: never)
    uint32_t proofValue = 0x1234ABCD;
    // Being fixed, it gives the same B on each connection. Serve reads 32 bytes of it.
    Bytes b = Bytes(32, 0x33);        // the server's private value
    uint16_t port = 0;                // 0: an ephemeral port
    uint32_t host = INADDR_LOOPBACK;  // a loopback address, host byte order
};

// The members stand in the order config, state, server for a reason: the server is made last and
// destroyed first, and its destructor joins the threads that use the other two.
class LoginServer {
public:
    explicit LoginServer(LoginServerConfig config)
        : m_config(std::move(config)), m_server([this](int fd) { Serve(fd); }, m_config.port, m_config.host) {}
    uint16_t Port() const { return m_server.Port(); }
    bool Listening() const { return m_server.Listening(); }
    // A reference to the live state: take its lock before reading while clients may be connected.
    LoginServerState& State() { return m_state; }
    void Stop() { m_server.Stop(); }

private:
    void Record(const Bytes& cmd) {
        std::lock_guard<std::mutex> g(m_state.lock);
        m_state.received.push_back(cmd);
    }

    // Reads what follows the command byte: one byte, a 16-bit size and a body of that size. The
    // account name begins at byte 30 of the body, with its length in byte 29. False makes Serve
    // end the connection.
    bool ReadLogonChallenge(int fd, uint8_t cmd, std::string* account) {
        uint8_t head[3];
        if (!ReadExact(fd, head, 3)) {
            return false;
        }
        uint16_t size = GetU16(head + 1);
        Bytes body(size);
        if (!ReadExact(fd, body.data(), size)) {
            return false;
        }
        Bytes whole = {cmd, head[0], head[1], head[2]};
        PutBytes(whole, body.data(), body.size());
        // Recorded before the size is judged, so a body that is too short can still be seen in
        // received.
        Record(whole);
        // Byte 29, the length of the name, has to exist before it is read.
        if (size < 30) {
            return false;
        }
        uint8_t n = body[29];
        account->assign(reinterpret_cast<const char*>(body.data() + 30), n);
        return true;
    }

    // Runs once per connection, on its own thread. It first works out the server's SRP6 values,
    // then answers commands until the client leaves or a case breaks out. The numbers are local,
    // so connections share only m_state and the constant config.
    void Serve(int fd) {
        const LoginServerConfig& c = m_config;
        BN_CTX* ctx = BN_CTX_new();
        Bytes nle = ModulusLE();
        BIGNUM* N = BnLE(nle.data(), 32);
        BIGNUM* g = BN_new();
        BN_set_word(g, 7);
        // x is the hash of the salt followed by the hash of NAME:PASSWORD; v, which is g to the
        // power x mod N, is the verifier made from it.
        Bytes xh = Sha1(Cat({c.account.salt, Sha1(Str(c.account.name + ":" + c.account.password))}));
        BIGNUM* x = BnLE(xh.data(), 20);
        BIGNUM* v = BN_new();
        BN_mod_exp(v, g, x, N, ctx);
        BIGNUM* b = BnLE(c.b.data(), 32);
        BIGNUM* B = BN_new();
        BIGNUM* gb = BN_new();
        BN_mod_exp(gb, g, b, N, ctx);
        BIGNUM* k3 = BN_new();
        BN_set_word(k3, 3);
        // B = 3v + g^b mod N, with the fixed multiplier 3 of SRP6.
        BN_mod_mul(B, k3, v, N, ctx);
        BN_mod_add(B, B, gb, N, ctx);
        // The same 32 padded bytes are sent to the client and hashed into u and M1. An unpadded
        // form would change the hashes whenever B has a zero at its high end.
        Bytes ble = BnToLE(B, 32);
        Bytes versionChallenge(16, 0xC5);
        Bytes reconnectChallenge(16, 0x7E);
        std::string account;
        Bytes K;
        // Belongs to this connection: a client that logged on over another link must still prove
        // itself here before it gets the realm list.
        bool authed = false;
        for (;;) {
            uint8_t cmd;
            if (!ReadExact(fd, &cmd, 1)) {
                break;
            }
            if (cmd == 0x00 || cmd == 0x02) {
                if (!ReadLogonChallenge(fd, cmd, &account)) {
                    break;
                }
                if (cmd == 0x02) {
                    std::lock_guard<std::mutex> gl(m_state.lock);
                    ++m_state.reconnects;
                    // The key of the last matching logon, usually made on an earlier connection.
                    // It stays empty when there was none, and the proof below is then refused.
                    K = m_state.sessionKey;
                    Bytes reply = {0x02, 0x00};
                    PutBytes(reply, reconnectChallenge.data(), 16);
                    PutBytes(reply, versionChallenge.data(), 16);
                    WriteAll(fd, reply);
                    continue;
                }
                {
                    std::lock_guard<std::mutex> gl(m_state.lock);
                    ++m_state.logons;
                }
                Bytes reply = {0x00, 0x00, 0x00};
                if (c.fault == LoginFault::ChallengeResult) {
                    reply = {0x00, 0x00, c.challengeResult};
                    WriteAll(fd, reply);
                    continue;
                }
                if (c.fault == LoginFault::BadZeroByte) {
                    reply[1] = 0x07;
                }
                // The full reply is 118 bytes: 3 of header, 32 of B, 1 + 1 for the generator, 1 +
                // 32 for the modulus, 32 of salt and 16 of version challenge. The truncated one
                // ends at 98.
                PutBytes(reply, ble.data(), 32);
                PutU8(reply, 1);
                PutU8(reply, 7);
                if (c.fault == LoginFault::ShortModulus) {
                    PutU8(reply, 31);
                    PutBytes(reply, nle.data(), 31);
                } else {
                    PutU8(reply, 32);
                    PutBytes(reply, nle.data(), 32);
                }
                PutBytes(reply, c.account.salt.data(), 32);
                PutBytes(reply, versionChallenge.data(), 16);
                if (c.fault == LoginFault::TruncatedChallenge) {
                    reply.resize(reply.size() - 20);
                    WriteAll(fd, reply);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    break;
                }
                if (c.fault == LoginFault::CloseMidCommand) {
                    reply.resize(10);
                    WriteAll(fd, reply);
                    break;
                }
                if (c.fault == LoginFault::UnknownCommand) {
                    // Replaces the whole challenge, so the client gets four bytes that begin with
                    // a command other than the one it waits for.
                    reply = {0x20, 0, 0, 0};
                }
                if (c.fault == LoginFault::ProofOutOfState) {
                    reply = {0x03, 0x00};  // a reconnect proof nobody asked for
                }
                WriteAll(fd, reply);
            } else if (cmd == 0x01) {
                // Bytes 0 to 31 are A and 32 to 51 are M1. The last 20 are recorded but not
                // checked.
                uint8_t body[72];
                if (!ReadExact(fd, body, 72)) {
                    break;
                }
                Bytes whole = {0x01};
                PutBytes(whole, body, 72);
                Record(whole);
                Bytes A(body, body + 32), M1(body + 32, body + 52);
                Bytes u = Sha1(Cat({A, ble}));
                BIGNUM* bu = BnLE(u.data(), 20);
                BIGNUM* bA = BnLE(A.data(), 32);
                BIGNUM* S = BN_new();
                // S = (v^u * A)^b mod N, built in three steps in the same number. The client
                // reaches the same S from the password, so equal keys show that it knew it.
                BN_mod_exp(S, v, bu, N, ctx);
                BN_mod_mul(S, S, bA, N, ctx);
                BN_mod_exp(S, S, b, N, ctx);
                K = Interleave(BnToLE(S, 32));
                Bytes hn = Sha1(nle), hg = Sha1(Bytes{7}), t(20);
                // H(N) xor H(g), the first part of M1. The generator is hashed as the single byte
                // 7, not padded to the length of N.
                for (int i = 0; i < 20; ++i) {
                    t[i] = hn[i] ^ hg[i];
                }
                // Takes the account name as the client sent it, while x came from the configured
                // name. A different name or password therefore ends as a mismatch here.
                Bytes expectM1 = Sha1(Cat({t, Sha1(Str(account)), c.account.salt, A, ble, K}));
                BN_free(bu);
                BN_free(bA);
                BN_free(S);
                bool match = expectM1 == M1;
                {
                    std::lock_guard<std::mutex> gl(m_state.lock);
                    m_state.m1Matched = match;
                    if (match) {
                        m_state.sessionKey = K;
                    }
                }
                if (c.fault == LoginFault::PatchRequired || c.fault == LoginFault::PatchDotDot) {
                    // Result 0x0A, and right behind it the offer of the transfer: 0x30, the name
                    // with a length byte and no zero, the size in 8 bytes and the MD5 of the
                    // patch.
                    Bytes reply = {0x01, 0x0A, 0x30};
                    std::string name = c.fault == LoginFault::PatchDotDot ? "../evil" : c.patchName;
                    PutU8(reply, uint8_t(name.size()));
                    PutBytes(reply, name.data(), name.size());
                    PutU64(reply, c.patch.size());
                    Bytes md5 = PatchMD5();
                    PutBytes(reply, md5.data(), 16);
                    WriteAll(fd, reply);
                    continue;
                }
                // The link stays open after a refusal, so the client can send a new challenge on
                // it.
                if (!match) {
                    WriteAll(fd, Bytes{0x01, 0x04});
                    continue;
                }
                // The server's own proof: A, the client's M1 and the key. Only a side that worked
                // out the same K can make it.
                Bytes M2 = Sha1(Cat({A, M1, K}));
                if (c.fault == LoginFault::WrongProof) {
                    // One flipped bit is enough for the client's comparison to fail; the length
                    // and the rest of the reply stay right.
                    M2[0] ^= 1;
                }
                Bytes reply = {0x01, 0x00};
                PutBytes(reply, M2.data(), 20);
                PutU32(reply, c.proofValue);
                WriteAll(fd, reply);
                authed = true;
            } else if (cmd == 0x03) {
                // Bytes 0 to 15 are the client's random R1 and 16 to 35 its digest R2. The last 20
                // are recorded but not checked.
                uint8_t body[56];
                if (!ReadExact(fd, body, 56)) {
                    break;
                }
                Bytes whole = {0x03};
                PutBytes(whole, body, 56);
                Record(whole);
                Bytes R1(body, body + 16), R2(body + 16, body + 36);
                Bytes expect = Sha1(Cat({Str(account), R1, reconnectChallenge, K}));
                // Without an earlier logon K is empty, and a digest made over no key must not pass
                // as a reconnect.
                bool match = expect == R2 && !K.empty();
                {
                    std::lock_guard<std::mutex> gl(m_state.lock);
                    m_state.r2Matched = match;
                }
                if (c.fault == LoginFault::ReconnectResult) {
                    WriteAll(fd, Bytes{0x03, c.challengeResult});
                    continue;
                }
                WriteAll(fd, Bytes{0x03, uint8_t(match ? 0x00 : 0x0B)});
                authed = match;
            } else if (cmd == 0x10) {
                uint8_t body[4];
                if (!ReadExact(fd, body, 4)) {
                    break;
                }
                Record(Bytes{0x10, body[0], body[1], body[2], body[3]});
                {
                    std::lock_guard<std::mutex> gl(m_state.lock);
                    ++m_state.realmLists;
                }
                // A realm list asked for before a matching proof on this link ends the connection
                // without an answer.
                if (!authed) {
                    break;
                }
                Bytes list;
                PutU32(list, 0);
                // The count is one byte, so the config may hold at most 255 realms, or 252 when
                // the count is made to lie.
                PutU8(list, uint8_t(c.realms.size() + (c.fault == LoginFault::RealmCountLies ? 3 : 0)));
                for (const RealmEntry& r : c.realms) {
                    PutU32(list, r.type);
                    PutU8(list, r.flags);
                    PutStr(list, c.fault == LoginFault::RealmNameTooLong ? std::string(300, 'n') : r.name);
                    PutStr(list, r.address);
                    PutU32(list, r.value);
                }
                Bytes reply = {0x10};
                PutU16(reply, uint16_t(list.size() + (c.fault == LoginFault::RealmSizeLies ? 5 : 0)));
                PutBytes(reply, list.data(), list.size());
                if (c.fault == LoginFault::RealmSizeLies) {
                    PutBytes(reply, "\0\0\0\0\0", 5);
                }
                WriteAll(fd, reply);
            } else if (cmd == 0x32 || cmd == 0x33) {
                // 0x32 starts at the beginning, while 0x33 carries the offset to resume from, 8
                // bytes with the low one first.
                uint64_t offset = 0;
                if (cmd == 0x33) {
                    uint8_t o[8];
                    if (!ReadExact(fd, o, 8)) {
                        break;
                    }
                    for (int i = 0; i < 8; ++i) {
                        offset |= uint64_t(o[i]) << (8 * i);
                    }
                }
                {
                    std::lock_guard<std::mutex> gl(m_state.lock);
                    m_state.resumeOffset = offset;
                }
                size_t sent = 0;
                bool cut = false;
                // An offset at or past the end sends no block at all. A patch of 5000 bytes goes
                // out as 4096 and then 904.
                for (size_t pos = offset; pos < c.patch.size();) {
                    size_t n = std::min<size_t>(4096, c.patch.size() - pos);
                    if (c.fault == LoginFault::OversizedXfer) {
                        n = 4096;
                    }
                    Bytes block = {0x31};
                    PutU16(block, uint16_t(n));
                    if (pos + n <= c.patch.size()) {
                        PutBytes(block, c.patch.data() + pos, n);
                    } else {
                        // The block would run past the end of the patch, so all of it is filler.
                        // With 5000 bytes and the OversizedXfer fault, this is the second block.
                        block.resize(block.size() + n, 0xEE);
                    }
                    if (!WriteAll(fd, block)) {
                        break;
                    }
                    pos += n;
                    sent += n;
                    if (c.cutAfter && sent >= c.cutAfter && offset == 0) {
                        cut = true;
                        break;
                    }
                }
                // The break above left only the block loop; this one ends the connection, as the
                // cut demands.
                if (cut) {
                    break;
                }
            } else if (cmd == 0x34) {
                // Noted for the test but not answered; the connection goes on.
                Record(Bytes{0x34});
            } else {
                break;
            }
        }
        // The loop is left by break alone, not by return, so these frees run however the
        // connection ended.
        BN_free(N);
        BN_free(g);
        BN_free(x);
        BN_free(v);
        BN_free(b);
        BN_free(B);
        BN_free(gb);
        BN_free(k3);
        BN_CTX_free(ctx);
    }

public:
    Bytes PatchMD5() const;

private:
    LoginServerConfig m_config;
    LoginServerState m_state;
    TcpServer m_server;
};

// --- redirect and world servers ----------------------------------------------

// Answers every connection with one text and closes.
class RedirectServer {
public:
    // The text goes out without a terminating zero. The end of the link marks its end, since
    // TcpServer shuts the socket down when the handler returns.
    explicit RedirectServer(std::string text)
        : m_text(std::move(text)), m_server([this](int fd) { WriteAll(fd, m_text.data(), m_text.size()); }) {}
    uint16_t Port() const { return m_server.Port(); }
    int Accepted() const { return m_server.Accepted(); }

private:
    std::string m_text;
    TcpServer m_server;
};

// The length stands high byte first and does not count itself. Up to 0x7FFF it takes two bytes;
// beyond that three, with the top bit as the mark: 0x7FFF gives 7F FF and 0x8000 gives 80 80 00.
// Three bytes reach to 0x7FFFFF.
inline Bytes Frame(const Bytes& payload) {
    Bytes f;
    size_t n = payload.size();
    if (n <= 0x7FFF) {
        f = {uint8_t(n >> 8), uint8_t(n)};
    } else {
        f = {uint8_t(0x80 | (n >> 16)), uint8_t(n >> 8), uint8_t(n)};
    }
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Server messages carry a 16-bit id, low byte first, so 490 is EA 01. The client's carry 32 bits,
// which is why Serve reads four bytes and finds their fields from byte 4 on.
inline Bytes ServerMsg(uint16_t id, const Bytes& fields = {}) {
    Bytes p;
    p.reserve(2 + fields.size());
    PutU16(p, id);
    p.insert(p.end(), fields.begin(), fields.end());
    return p;
}

// An item a character carries: its backpack slot (or, worn, its equipment
// slot), item id and stack.
struct BagItem {
    uint8_t slot = 0;
    uint32_t entry = 0;
    uint32_t count = 1;
    bool operator==(const BagItem&) const = default;
};

// AddCharacter fills the first two members by position, so guid and name must stay in front.
struct WorldCharacter {
    uint64_t guid;
    std::string name;
    uint8_t level = 1;
    // Race, class, sex, skin, face, hair style, hair colour, facial hair.
    std::array<uint8_t, 8> looks = {1, 2, 0, 3, 4, 5, 6, 7};
    uint32_t zone = 12;
    uint32_t map = 1;
    // Sent as the raw 12 bytes of the three floats.
    std::array<float, 3> position = {1.5f, -2.0f, 30.25f};
    // Kept by a world that keeps its characters' belongings (the sample
    // realm); the character list does not carry them.
    float facing = 0.0f;
    uint32_t money = 0;
    std::vector<BagItem> bag = {};
    // What it wears, by equipment slot (0 the head to 18 the tabard), each
    // slot once.
    std::vector<BagItem> worn = {};
    // Where it stands in each quest it has begun, by quest id (the world's
    // own steps, 1 and up).
    std::map<uint32_t, uint32_t> quests = {};
};

// The equipment of a character as the character list shows it: an item
// display id and an inventory type for each of its 20 slots.
struct ListedLooks {
    std::array<uint32_t, 20> display = {};
    std::array<uint8_t, 20> inventoryType = {};
};

// A name a world server that keeps its characters takes: 2 to 12 letters.
inline bool CharacterNameValid(const std::string& name) {
    // Counts bytes, and the test below takes only ASCII letters whatever the locale, so blanks,
    // digits and accented letters are refused.
    if (name.size() < 2 || name.size() > 12) {
        return false;
    }
    for (char ch : name) {
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) {
            return false;
        }
    }
    return true;
}

// The answer of a world server that keeps its characters to a create
// request: 40 made, 41 a name CharacterNameValid refuses, 42 the list full
// (`most` characters), 43 the name in use (whatever its case).
inline uint8_t AddCharacter(std::vector<WorldCharacter>* list, const std::string& name,
                            const std::array<uint8_t, 8>& looks, size_t most = 10) {
    // The order of the checks decides the answer when several apply: a bad name before a name in
    // use, and that before a full list.
    if (!CharacterNameValid(name)) {
        return 41;
    }
    uint64_t guid = 1;
    for (const WorldCharacter& other : *list) {
        if (strcasecmp(other.name.c_str(), name.c_str()) == 0) {
            return 43;
        }
        // The new GUID is one above the highest in the list, or 1 for an empty list: with 1 and 5
        // present it is 6. The GUID of a deleted highest character is given out again.
        guid = std::max(guid, other.guid + 1);
    }
    if (list->size() >= most) {
        return 42;
    }
    // What the request does not bring, such as level, zone and position, keeps the defaults of
    // WorldCharacter until placeNewCharacter changes it.
    WorldCharacter made{guid, name};
    made.looks = looks;
    list->push_back(made);
    return 40;
}

struct WorldServerConfig {
    std::string account = "PLAYER";
    // Not owned: the login server's state must outlive this server. When null, the digest is
    // worked out with no key bytes.
    LoginServerState* keyFrom = nullptr;  // whose session key the 491 digest must use
    uint32_t serverSeed = 0xDEADBEEF;
    uint32_t queuePosition = 0;  // nonzero: 492 with 27 first
    std::vector<WorldCharacter> characters;
    uint8_t createResult = 40;
    // Keeps the characters: a create request adds one (AddCharacter's
    // answer in place of createResult), a delete request removes it; each
    // change is handed to charactersChanged, under the server's lock.
    bool keepCharacters = false;
    // The lock is held during the call and is not recursive, so the function must not call
    // FindCharacter, FindCharacterNamed or UpdateCharacter. It has the list as its argument.
    std::function<void(const std::vector<WorldCharacter>&)> charactersChanged;
    // Applies to the framed messages and to the raw onConnect bytes.
    bool oneByteAtATime = false;
    // Extra frames sent right after a successful authentication.
    std::vector<Bytes> afterAuth;
    // Raw bytes sent right after the challenge.
    std::vector<Bytes> onConnect;
    // Sent as message 519 when the client enters the world (80 bytes).
    Bytes accountDigests;
    // Frames sent when the client enters the world with the character of
    // the GUID (message 61), before the replies to 61.
    std::function<std::vector<Bytes>(uint64_t guid)> enterWorld;
    // Told after the answers to entering the world (61) went out, with the
    // connection and the character's GUID; then when the character logs out
    // (75, before the answers) and when the connection ends.
    std::function<void(int fd, uint64_t guid)> enteredWorld;
    std::function<void(int fd)> loggedOut;
    // Runs whatever ended the connection, even when no character had entered the world. The
    // descriptor is still open then, so its number still tells this connection from the others.
    std::function<void(int fd)> closed;
    // A new character's place and map, when set (after AddCharacter made it).
    std::function<void(WorldCharacter*)> placeNewCharacter;
    // The character list's equipment of a character, when set (under the
    // server's lock); otherwise every character shows one fixed chest.
    std::function<ListedLooks(const WorldCharacter&)> listedLooks;
    // Frames sent in order when the client sends a message of the id: the
    // world's objects after entering it (61), more on later requests.
    std::map<uint32_t, std::vector<Bytes>> replies;
};

// The lock also guards the characters in the server's config, which change while it runs. The
// digest, seed and ping fields cover all connections, so a later logon overwrites an earlier one.
struct WorldServerState {
    std::mutex lock;
    std::vector<Bytes> received;  // payloads of the client's frames
    std::vector<Bytes> headers;   // their length headers as sent
    bool digestMatched = false;
    uint32_t clientSeed = 0;
    int pings = 0;
    // Asked last, for ids that neither Serve nor the replies table handles; false ends the
    // connection. It is read without the lock, so set it before a client connects.
    std::function<bool(int fd, const Bytes& payload)> extra;  // more handlers (account data)
};

class WorldServer {
public:
    explicit WorldServer(WorldServerConfig config)
        : m_config(std::move(config)), m_server([this](int fd) { Serve(fd); }) {}
    uint16_t Port() const { return m_server.Port(); }
    WorldServerState& State() { return m_state; }
    void Stop() { m_server.Stop(); }
    // Set before a client connects.
    void SetKeyFrom(LoginServerState* state) { m_config.keyFrom = state; }

    // Safe from any thread: frames of two senders never interleave.
    bool Send(int fd, const Bytes& payload) {
        // One lock for all connections, held for the whole frame. Callbacks and other threads can
        // then send on a link while Serve answers on it.
        std::lock_guard<std::mutex> g(m_sendLock);
        return WriteAll(fd, Frame(payload), m_config.oneByteAtATime);
    }

    // A kept character by GUID; false when there is none.
    bool FindCharacter(uint64_t guid, WorldCharacter* out) {
        // The character is copied out under the lock, so the caller's copy is unaffected by later
        // changes and must be given to UpdateCharacter to take effect.
        std::lock_guard<std::mutex> g(m_state.lock);
        for (const WorldCharacter& ch : m_config.characters) {
            if (ch.guid == guid) {
                *out = ch;
                return true;
            }
        }
        return false;
    }
    // A kept character by name, whatever its case.
    bool FindCharacterNamed(const std::string& name, WorldCharacter* out) {
        std::lock_guard<std::mutex> g(m_state.lock);
        for (const WorldCharacter& ch : m_config.characters) {
            if (strcasecmp(ch.name.c_str(), name.c_str()) == 0) {
                *out = ch;
                return true;
            }
        }
        return false;
    }
    // Replaces the kept character of the same GUID (its place, belongings)
    // and hands the list to charactersChanged; false when there is none.
    bool UpdateCharacter(const WorldCharacter& changed) {
        std::lock_guard<std::mutex> g(m_state.lock);
        for (WorldCharacter& ch : m_config.characters) {
            if (ch.guid == changed.guid) {
                // Assigned in place, so the character keeps its position in the list the client
                // sees.
                ch = changed;
                if (m_config.charactersChanged) {
                    m_config.charactersChanged(m_config.characters);
                }
                return true;
            }
        }
        return false;
    }

private:
    // The reverse of Frame. The top bit of the first byte says that a third length byte follows:
    // 80 80 00 gives 32768.
    bool ReadFrame(int fd, Bytes* payload) {
        uint8_t h[3];
        if (!ReadExact(fd, h, 2)) {
            return false;
        }
        size_t n;
        if (h[0] & 0x80) {
            if (!ReadExact(fd, h + 2, 1)) {
                return false;
            }
            n = size_t(h[0] & 0x7F) << 16 | size_t(h[1]) << 8 | h[2];
        } else {
            n = size_t(h[0]) << 8 | h[1];
        }
        {
            // Noted before the payload is read, so a frame cut off in its body leaves a header
            // here and no entry in received.
            std::lock_guard<std::mutex> g(m_state.lock);
            m_state.headers.push_back(Bytes(h, h + ((h[0] & 0x80) ? 3 : 2)));
        }
        payload->resize(n);
        // An empty frame is read successfully; Serve then ends the connection, since there is no
        // id in it.
        return n == 0 || ReadExact(fd, payload->data(), n);
    }

    void SendReplies(int fd, uint32_t id) {
        auto it = m_config.replies.find(id);
        if (it == m_config.replies.end()) {
            return;
        }
        for (const Bytes& frame : it->second) {
            Send(fd, frame);
        }
    }

    // Message 54: the name, then race, class, sex and the five looks (a
    // ninth byte follows).
    uint8_t CreateCharacter(const Bytes& p) {
        // Serve has made sure of at least 4 bytes. The search stays inside the payload, so a name
        // without a terminating zero gives null and the answer 41.
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p.data() + 4, 0, p.size() - 4));
        // The count starts at the terminating zero: one byte for it and eight for the looks.
        if (end == nullptr || size_t(p.data() + p.size() - end) < 1 + 8) {
            return 41;
        }
        std::string name(reinterpret_cast<const char*>(p.data() + 4), size_t(end - (p.data() + 4)));
        std::array<uint8_t, 8> looks;
        std::memcpy(looks.data(), end + 1, 8);
        // Held until the return, so no other thread can list the new character before it has been
        // given its place.
        std::lock_guard<std::mutex> g(m_state.lock);
        uint8_t result = AddCharacter(&m_config.characters, name, looks);
        // Comes before charactersChanged, so the list handed on already has the character where it
        // will stand.
        if (result == 40 && m_config.placeNewCharacter) {
            m_config.placeNewCharacter(&m_config.characters.back());
        }
        if (result == 40 && m_config.charactersChanged) {
            m_config.charactersChanged(m_config.characters);
        }
        return result;
    }

    // Message 56: the GUID; 0 when it was removed.
    uint8_t DeleteCharacter(const Bytes& p) {
        // Four bytes of id and eight of GUID.
        if (p.size() < 12) {
            return 1;
        }
        uint64_t guid = uint64_t(GetU32(p.data() + 4)) | uint64_t(GetU32(p.data() + 8)) << 32;
        std::lock_guard<std::mutex> g(m_state.lock);
        std::vector<WorldCharacter>& list = m_config.characters;
        auto it = std::find_if(list.begin(), list.end(), [guid](const WorldCharacter& ch) { return ch.guid == guid; });
        if (it == list.end()) {
            return 1;
        }
        list.erase(it);
        if (m_config.charactersChanged) {
            m_config.charactersChanged(list);
        }
        return 0;
    }

    // One client's conversation: the seed goes out first, then the messages are answered in the
    // order they come. Hooks run on this thread; of those called directly here only listedLooks
    // runs with the state's lock held, so the others may use Send and the character functions.
    void Serve(int fd) {
        const WorldServerConfig& c = m_config;
        Bytes seed;
        PutU32(seed, c.serverSeed);
        Send(fd, ServerMsg(490, seed));
        for (const Bytes& raw : c.onConnect) {
            // Written as they are, without Frame or the send lock, so a test can put malformed
            // frames on the wire.
            WriteAll(fd, raw, c.oneByteAtATime);
        }
        Bytes p;
        while (ReadFrame(fd, &p)) {
            {
                std::lock_guard<std::mutex> g(m_state.lock);
                m_state.received.push_back(p);
            }
            if (p.size() < 4) {
                break;
            }
            uint32_t id = GetU32(p.data());
            if (id == 491 && p.size() >= 12) {
                std::string account(reinterpret_cast<const char*>(p.data() + 12));
                // The seed and digest follow the name's terminating zero. For PLAYER this is 12 +
                // 6 + 1 = 19: the seed is at 19, the digest at 23 to 42, and the payload needs 43
                // bytes.
                size_t at = 12 + account.size() + 1;
                if (p.size() < at + 24) {
                    break;
                }
                uint32_t clientSeed = GetU32(p.data() + at);
                Bytes digest(p.begin() + long(at) + 4, p.begin() + long(at) + 24);
                // The digest covers the name, four zero bytes, both seeds and the session key, in
                // this order.
                Bytes seeds;
                PutU32(seeds, 0);
                PutU32(seeds, clientSeed);
                PutU32(seeds, c.serverSeed);
                Bytes key;
                if (c.keyFrom) {
                    // Another server's lock, released before this server's own is taken below, so
                    // the two are not held together.
                    std::lock_guard<std::mutex> g(c.keyFrom->lock);
                    key = c.keyFrom->sessionKey;
                }
                // Accounts are known by name whatever its case; the digest
                // covers the name as sent.
                bool match = Sha1(Cat({Str(account), seeds, key})) == digest &&
                             strcasecmp(account.c_str(), c.account.c_str()) == 0;
                {
                    std::lock_guard<std::mutex> g(m_state.lock);
                    m_state.digestMatched = match;
                    m_state.clientSeed = clientSeed;
                }
                if (!match) {
                    // A refusal leaves the link open, and the client may send 491 again.
                    Send(fd, ServerMsg(492, Bytes{13}));
                    continue;
                }
                // First code 27 with the place in the queue, then after 20 ms the plain success
                // 12, so the client passes through both states.
                if (c.queuePosition) {
                    Bytes q = {27};
                    PutU32(q, c.queuePosition);
                    Send(fd, ServerMsg(492, q));
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                Send(fd, ServerMsg(492, Bytes{12}));
                for (const Bytes& extra : c.afterAuth) {
                    Send(fd, extra);
                }
            } else if (id == 55) {
                // A unique_lock, so that it can be released before Send: a client slow to read the
                // list then does not keep other threads from the state.
                std::unique_lock<std::mutex> held(m_state.lock);
                Bytes list = {uint8_t(m_config.characters.size())};
                for (const WorldCharacter& ch : m_config.characters) {
                    PutU64(list, ch.guid);
                    PutStr(list, ch.name);
                    PutBytes(list, ch.looks.data(), ch.looks.size());
                    PutU8(list, ch.level);
                    PutU32(list, ch.zone);
                    PutU32(list, ch.map);
                    PutBytes(list, ch.position.data(), 12);
                    PutU32(list, 0);  // guild
                    PutU32(list, 2);  // flags
                    PutU8(list, 0);   // state
                    PutU32(list, 0);
                    PutU32(list, 0);
                    PutU32(list, 0);
                    ListedLooks looks;
                    if (c.listedLooks) {
                        looks = c.listedLooks(ch);
                    } else {
                        looks.display[4] = 777;
                        looks.inventoryType[4] = 5;
                    }
                    // All 20 slots are written, empty ones as zeros, at five bytes a slot: 100
                    // bytes for a character.
                    for (int s = 0; s < 20; ++s) {
                        PutU32(list, looks.display[s]);
                        PutU8(list, looks.inventoryType[s]);
                    }
                }
                held.unlock();
                Send(fd, ServerMsg(59, list));
            } else if (id == 54 && c.keepCharacters) {
                Send(fd, ServerMsg(58, Bytes{CreateCharacter(p)}));
            } else if (id == 54) {
                Send(fd, ServerMsg(58, Bytes{c.createResult}));
            } else if (id == 56 && c.keepCharacters) {
                Send(fd, ServerMsg(60, Bytes{DeleteCharacter(p)}));
            } else if (id == 56) {
                Send(fd, ServerMsg(60, Bytes{0}));
            } else if (id == 61) {
                // The client gets the account digests first, then the frames for this character,
                // then the fixed replies to 61. enteredWorld comes after them, so what it sends
                // arrives last.
                if (!c.accountDigests.empty()) {
                    Send(fd, ServerMsg(519, c.accountDigests));
                }
                if (c.enterWorld && p.size() >= 12) {
                    uint64_t guid = uint64_t(GetU32(p.data() + 4)) | uint64_t(GetU32(p.data() + 8)) << 32;
                    for (const Bytes& frame : c.enterWorld(guid)) {
                        Send(fd, frame);
                    }
                }
                SendReplies(fd, id);
                if (c.enteredWorld && p.size() >= 12) {
                    c.enteredWorld(fd, uint64_t(GetU32(p.data() + 4)) | uint64_t(GetU32(p.data() + 8)) << 32);
                }
            } else if (id == 75) {
                if (c.loggedOut) {
                    c.loggedOut(fd);
                }
                // Two answers follow a logout request: 76 with the value 1, then 77 with no
                // fields.
                Send(fd, ServerMsg(76, Bytes{1}));
                Send(fd, ServerMsg(77));
            } else if (id == 474 && p.size() >= 8) {
                {
                    std::lock_guard<std::mutex> g(m_state.lock);
                    ++m_state.pings;
                }
                // The pong: the id as a 32-bit value, then the sequence.
                Bytes pong = {0, 0};
                // The two zeros widen the 16-bit id of ServerMsg to 32 bits; the client's four
                // sequence bytes are returned unchanged.
                pong.insert(pong.end(), p.begin() + 4, p.begin() + 8);
                Send(fd, ServerMsg(475, pong));
            } else if (c.replies.count(id)) {
                // Only reached for ids without a branch above. An entry for 61 is sent from that
                // branch, while one for 55, say, has no effect.
                SendReplies(fd, id);
            } else if (m_state.extra) {
                if (!m_state.extra(fd, p)) {
                    break;
                }
            }
        }
        if (c.closed) {
            c.closed(fd);
        }
    }

    WorldServerConfig m_config;
    WorldServerState m_state;
    // Apart from the state's lock, so a slow write does not block those who only look at the
    // state.
    std::mutex m_sendLock;
    // Last, so that it is destroyed first: its destructor joins the threads that still use the
    // members above.
    TcpServer m_server;
};

// Hashed from the bytes in memory for each offer, so it fits whatever patch the config holds, an
// empty one included.
inline Bytes LoginServer::PatchMD5() const {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, m_config.patch.data(), m_config.patch.size());
    Bytes out(16);
    MD5Final(out.data(), &ctx);
    return out;
}

}  // namespace nettest
