// Account data files against our world server: digests on entering the
// world (519), uploads (521), requests (520) and the server's copies (522),
// deferred loads, the save delay, and replies that lie.

#include "NetFixture.h"
#include "NetTestServers.h"

#include <zlib.h>

#include <filesystem>
#include <map>

#include "net/AccountData.h"

using namespace nettest;

namespace {

// Plays the server's side of account data and checks what the client moves, keeps or drops. A test
// puts files and digests in place, then Enter logs in through a redirect to a world whose handler
// records requests and uploads; the test pumps until those records, or the Loads filled by Reader,
// show the outcome. FakeTimers stands in for the save delay, so a pending upload waits for FireAll
// or a flush. The last test has no world and dispatches replies straight into the connection. In a
// digest block, kind k owns the 16 bytes from k * 16.
struct FakeTimers {
    static inline std::vector<std::pair<uint32_t, int32_t>> live;
    static inline uint32_t next = 1;
    // The first argument is ignored, so no test waits in real time. Ids start at 1 and run on
    // across tests, so a stale id never matches a newer timer.
    static uint32_t Set(uint32_t, int32_t kind) {
        live.push_back({next, kind});
        return next++;
    }
    static void Kill(uint32_t id) {
        std::erase_if(live, [id](const auto& t) { return t.first == id; });
    }
    static void FireAll() {
        // Works on a copy and empties the list first: the callback may set or kill timers, which
        // would invalidate a loop over live itself.
        auto fired = live;
        live.clear();
        for (const auto& t : fired) {
            AccountDataSaveTimerFired(t.second);
        }
    }
};

struct Loads {
    int calls = 0;
    std::string cache;  // what the reader found in the cache file
    bool cacheMissing = false;
};

// Runs inside LoadAccountData or, for a deferred load, when the kind's wait ends, so the Loads
// behind user must live until then. Clearing the text on entry means cache shows the latest call,
// while calls counts them all.
void Reader(HOSFILE__*, HOSFILE__* cache, void* user) {
    Loads* l = static_cast<Loads*>(user);
    ++l->calls;
    l->cacheMissing = cache == nullptr;
    l->cache.clear();
    if (cache) {
        char buf[256];
        uint32_t n = 0;
        // A read of 0 bytes is the end of the file; without the test on n, a read that succeeds at
        // the end would loop for ever.
        while (OsReadFile(cache, buf, sizeof buf, &n) && n) {
            l->cache.append(buf, n);
        }
    }
}

// Runs during SaveAccountData, not when the timer fires, so the string behind user need not
// outlive that call.
void Writer(HOSFILE__*, HOSFILE__* cache, void* user) {
    const std::string* text = static_cast<const std::string*>(user);
    uint32_t n = 0;
    OsWriteFile(cache, text->data(), uint32_t(text->size()), &n);
}

Bytes Md5(const std::string& s) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    Bytes out(16);
    MD5Final(out.data(), &ctx);
    return out;
}

// Builds the body of a 522: kind, unpacked size, then the zlib stream. "new macros" as kind 2
// gives 2, 10 and the packed bytes.
Bytes Packed(uint32_t kind, const std::string& text) {
    Bytes out;
    PutU32(out, kind);
    PutU32(out, uint32_t(text.size()));
    // compressBound gives the worst case for the buffer; compress2 then lowers len to the real
    // length, and just that much is sent.
    uLongf len = compressBound(text.size());
    Bytes z(len);
    compress2(z.data(), &len, reinterpret_cast<const Bytef*>(text.data()), text.size(), 1);
    PutBytes(out, z.data(), len);
    return out;
}

class AccountData : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        AccountDataSetTimerHooks(FakeTimers::Set, FakeTimers::Kill);
        FakeTimers::live.clear();
    }
    void TearDown() override {
        // The world goes before the fixture's members do: its handler captures this and writes to
        // vectors declared after m_world, which would be destroyed first.
        m_world.reset();
        AccountDataSetTimerHooks(nullptr, nullptr);
        NetFixture::TearDown();
    }
    std::string AccountFile(const std::string& name) const { return m_root.Path() + "/XVR/Account/PLAYER/" + name; }
    // Connects, lists the characters and enters the world; the server then
    // sends its digests. Handlers of 520 and 521 record what arrives.
    void Enter(Bytes digests) {
        WorldServerConfig wc;
        wc.characters = {{9, "Hero", 10}};
        wc.accountDigests = std::move(digests);
        m_world = std::make_unique<WorldServer>(wc);
        // The handler holds the lock that Uploads takes, so a test never copies the list while it
        // grows. Frames here begin with the message id, which puts the kind at offset 4.
        m_world->State().extra = [this](int fd, const Bytes& p) {
            uint32_t id = GetU32(p.data());
            std::lock_guard<std::mutex> g(m_world->State().lock);
            if (id == 520 && p.size() >= 8) {
                m_requests.push_back(GetU32(p.data() + 4));
                // A request without a prepared reply is recorded and left unanswered.
                if (m_replies.count(GetU32(p.data() + 4))) {
                    m_world->Send(fd, ServerMsg(522, m_replies[GetU32(p.data() + 4)]));
                }
            } else if (id == 521 && p.size() >= 12) {
                uint32_t kind = GetU32(p.data() + 4), size = GetU32(p.data() + 8);
                // The text gets the size the client stated, so a wrong size shows when a test
                // compares: too large leaves zeros at the end, too small cuts the text short.
                // "bind X jump\n" must state 12.
                std::string text(size, 0);
                uLongf len = size;
                uncompress(reinterpret_cast<Bytef*>(text.data()), &len, p.data() + 12, p.size() - 12);
                m_uploads.push_back({kind, text});
            }
            return true;
        };
        // Needs the world's port, so the world has to exist first.
        m_redirect = std::make_unique<RedirectServer>("127.0.0.1:" + std::to_string(m_world->Port()));
        ClientConnection* c = ClientServices_GetCurrent();
        c->BeginOp(COP_CONNECT, 7);
        c->NetClient::Connect(("127.0.0.1:" + std::to_string(m_redirect->Port())).c_str());
        ASSERT_TRUE(Pump([] { return OpDone(COP_CONNECT); }));
        ClientServices_AccountLogin("PLAYER", "", 0, 0);
        ASSERT_TRUE(Pump([] { return OpDone(COP_AUTHENTICATE); }));
        ClientServices_SetAccountName("PLAYER");
        ClientServices_GetCharacterList();
        ASSERT_TRUE(Pump([] { return OpDone(COP_GET_CHARACTERS); }));
        // The game's start readies the account data before the character's login.
        AccountDataInitialize();
        // Id 9 is the character configured above. Enter returns without pumping again, so a test
        // can still act before the digests are handled.
        ClientServices_CharacterLogin(9, 0, nullptr);
    }
    bool Settled() {
        for (int k = 0; k < NUM_ACCOUNT_DATA_TYPES; ++k) {
            if (AccountDataIsPending(k)) {
                return false;
            }
        }
        return true;
    }
    // Needs Enter first, as the lock belongs to the world.
    std::vector<std::pair<uint32_t, std::string>> Uploads() {
        std::lock_guard<std::mutex> g(m_world->State().lock);
        return m_uploads;
    }

    std::unique_ptr<WorldServer> m_world;
    std::unique_ptr<RedirectServer> m_redirect;
    std::vector<uint32_t> m_requests;
    // Reply bodies by kind, filled before Enter because the handler reads them once the world
    // runs.
    std::map<uint32_t, Bytes> m_replies;
    std::vector<std::pair<uint32_t, std::string>> m_uploads;
};

TEST_F(AccountData, NothingAnywhereMeansNothingMoves) {
    Loads loads;
    Enter(Bytes(80, 0));
    LoadAccountData(1, Reader, &loads);
    EXPECT_EQ(loads.calls, 0);  // held back until the digests arrive
    std::string early = "bind early\n";
    SaveAccountData(1, Writer, &early);  // dropped: the server's copy may still replace the file
    EXPECT_TRUE(FakeTimers::live.empty());
    // The end of the wait releases the deferred load, once, with no file to read.
    ASSERT_TRUE(Pump([&] { return Settled() && loads.calls == 1; }));
    EXPECT_TRUE(loads.cacheMissing);
    // The early save would have created this file, so its absence shows that the writer's text was
    // not kept.
    EXPECT_FALSE(std::filesystem::exists(AccountFile("bindings-cache.xvr")));
    EXPECT_TRUE(m_requests.empty());
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(testsupport::ReadBytes(AccountFile("cache.md5")), std::string(80, '\0'));
}

TEST_F(AccountData, EditedFileIsUploadedAndUnchangedOneIsFetched) {
    ASSERT_EQ(system(("mkdir -p " + m_root.Path() + "/XVR/Account/PLAYER").c_str()), 0);
    // Bindings edited by hand since the last agreement; macros as agreed.
    testsupport::WriteBytes(AccountFile("bindings-cache.xvr"), "bind X jump\n");
    testsupport::WriteBytes(AccountFile("macros-cache.txt"), "old macros");
    // The settings changed here as they did on the server: nothing to send.
    testsupport::WriteBytes(AccountFile("config-cache.xvr"), "same on both\n");
    Bytes stored(80, 0);
    Bytes agreed = Md5("old macros");
    // Slot 2 starts at 2 * 16 = 32. The macros file matches its agreed digest, so a different
    // digest on the server means a fetch. The bindings file does not match slot 1, so the local
    // edit goes up even though the server's digest differs too.
    std::copy(agreed.begin(), agreed.end(), stored.begin() + 32);
    testsupport::WriteBytes(AccountFile("cache.md5"), std::string(stored.begin(), stored.end()));
    Bytes server(80, 0);
    Bytes config = Md5("same on both\n");
    std::copy(config.begin(), config.end(), server.begin());
    // The fill bytes need only differ from the local digests.
    std::fill(server.begin() + 16, server.begin() + 32, 0x44);  // other bindings on the server
    std::fill(server.begin() + 32, server.begin() + 48, 0x55);  // newer macros on the server
    m_replies[2] = Packed(2, "new macros");
    Enter(server);
    Loads macros;
    LoadAccountData(2, Reader, &macros);
    ASSERT_TRUE(Pump([&] { return macros.calls == 1; }));
    EXPECT_EQ(macros.cache, "new macros");
    EXPECT_EQ(m_requests, std::vector<uint32_t>{2});
    ASSERT_TRUE(Pump([&] { return !Uploads().empty(); }));
    EXPECT_EQ(Uploads()[0], (std::pair<uint32_t, std::string>{1, "bind X jump\n"}));
    // One upload in all: neither the matching settings nor the fetched macros are sent back.
    EXPECT_EQ(Uploads().size(), 1u);
    std::string digests = testsupport::ReadBytes(AccountFile("cache.md5"));
    Bytes bindMd5 = Md5("bind X jump\n");
    // The upload also makes the new digest the agreed one in slot 1.
    EXPECT_EQ(digests.substr(16, 16), std::string(bindMd5.begin(), bindMd5.end()));
}

TEST_F(AccountData, SavesUploadOnceAfterTheDelayAndOnlyWhenChanged) {
    Enter(Bytes(80, 0));
    // Saves made before the digests are handled are dropped, so wait first.
    ASSERT_TRUE(Pump([&] { return Settled(); }));
    std::string first = "chat 1", second = "chat 2";
    SaveAccountData(4, Writer, &first);
    SaveAccountData(4, Writer, &second);
    // The second save of a kind shares the first one's timer, and the upload carries the file as
    // it is when that fires: "chat 2".
    EXPECT_EQ(FakeTimers::live.size(), 1u);
    FakeTimers::FireAll();
    ASSERT_TRUE(Pump([&] { return Uploads().size() == 1; }));
    EXPECT_EQ(Uploads()[0], (std::pair<uint32_t, std::string>{4, "chat 2"}));
    // Chat settings live in the character's own folder, unlike the bindings, which sit directly
    // under the account.
    EXPECT_EQ(testsupport::ReadBytes(m_root.Path() + "/XVR/Account/PLAYER/Hero/chat-cache.txt"), "chat 2");
    SaveAccountData(4, Writer, &second);  // same contents
    FakeTimers::FireAll();
    SaveAccountData(1, Writer, &first);
    AccountDataFlush();  // a logout does what the timer would
    EXPECT_TRUE(FakeTimers::live.empty());
    ASSERT_TRUE(Pump([&] { return Uploads().size() == 2; }));
    // Had the unchanged chat been sent again, it would stand here as kind 4, ahead of the
    // bindings.
    EXPECT_EQ(Uploads()[1].first, 1u);
}

TEST_F(AccountData, RepliesThatLieAreDropped) {
    ASSERT_EQ(system(("mkdir -p " + m_root.Path() + "/XVR/Account/PLAYER").c_str()), 0);
    testsupport::WriteBytes(AccountFile("bindings-cache.xvr"), "keep me");
    Bytes huge;
    PutU32(huge, 1);
    // Claims 2147483647 unpacked bytes and carries no stream at all.
    PutU32(huge, 0x7FFFFFFF);
    Bytes badStream;
    PutU32(badStream, 1);
    PutU32(badStream, 20);
    PutBytes(badStream, "not zlib at all", 15);
    Bytes wrongSize = Packed(1, "twelve bytes");
    // Offset 4 is the low byte of the size: a sound stream of 12 bytes now claims 40.
    wrongSize[4] = 40;
    ClientConnection* c = ClientServices_GetCurrent();
    ClientServices_SetAccountName("PLAYER");
    AccountDataInitialize();
    // Replies whose kind is not one of ours change nothing.
    for (const Bytes& fields : {Bytes{9, 0, 0, 0, 0, 0, 0, 0}, Bytes{1}}) {
        Bytes msg = ServerMsg(522, fields);
        c->DispatchForTests(msg.data(), uint32_t(msg.size()));
        EXPECT_EQ(testsupport::ReadBytes(AccountFile("bindings-cache.xvr")), "keep me");
    }
    EXPECT_TRUE(AccountDataIsPending(1));
    EXPECT_TRUE(ConsoleSaid("kind 9"));
    // A refused reply of a kind ends its wait with a message: the file is
    // kept, the deferred load runs on it and the next save works.
    Bytes cutShort = {1, 0, 0, 0, 5};
    // The last of these has a whole kind but one byte of its size, so it still counts as a reply
    // for kind 1.
    for (const Bytes& fields : {huge, badStream, wrongSize, cutShort}) {
        // Puts kind 1 back to waiting, since the round before ended its wait; otherwise the load
        // below would not be deferred.
        AccountDataInitialize();
        FakeTimers::live.clear();
        {
            std::lock_guard<std::mutex> g(s_lock);
            // Without this, "dropped" from an earlier round would satisfy the check below.
            s_console.clear();
        }
        Loads loads;
        LoadAccountData(1, Reader, &loads);
        Bytes msg = ServerMsg(522, fields);
        c->DispatchForTests(msg.data(), uint32_t(msg.size()));
        EXPECT_EQ(testsupport::ReadBytes(AccountFile("bindings-cache.xvr")), "keep me");
        EXPECT_TRUE(ConsoleSaid("dropped"));
        EXPECT_FALSE(AccountDataIsPending(1));
        EXPECT_EQ(loads.calls, 1);
        EXPECT_EQ(loads.cache, "keep me");
        std::string edited = "bind Y sit\n";
        SaveAccountData(1, Writer, &edited);
        EXPECT_EQ(testsupport::ReadBytes(AccountFile("bindings-cache.xvr")), edited);
        EXPECT_EQ(FakeTimers::live.size(), 1u);
        // Undoes the save, as the next round expects the old text.
        testsupport::WriteBytes(AccountFile("bindings-cache.xvr"), "keep me");
    }
    AccountDataInitialize();
    // Size 0: the file stays and the deferred load runs.
    Loads loads;
    LoadAccountData(1, Reader, &loads);
    Bytes none;
    PutU32(none, 1);
    PutU32(none, 0);
    Bytes msg = ServerMsg(522, none);
    c->DispatchForTests(msg.data(), uint32_t(msg.size()));
    EXPECT_EQ(loads.calls, 1);
    EXPECT_EQ(loads.cache, "keep me");
    AccountDataDestroy();
}

}  // namespace
