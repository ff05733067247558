// The cache files: a run that loads the seven files and exits writes them
// back byte for byte (checked against files of our own ZDB writer), damaged
// or mismatching files load nothing and are rewritten at exit, long records
// load again, and an install whose files cannot be written goes on.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DBCacheTestUtil.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

namespace fs = std::filesystem;

// Each name serves both for the fixture and for the file in the ZDB folder, so its spelling must
// match both. The list's length is also the number of files expected in that folder after an exit.
const char* const kFileCaches[] = {"creaturecache.zdb", "gameobjectcache.zdb", "itemcache.zdb",    "npccache.zdb",
                                   "questcache.zdb",    "pagetextcache.zdb",   "itemtextcaxhe.zdb"};
// These caches answer lookups during a run but must leave no file behind.
const char* const kNoFileCaches[] = {"namecache.zdb", "guildcache.zdb", "petnamecache.zdb", "petitioncache.zdb"};

// Texts of the system messages in the order they were raised, emptied before each test.
std::vector<std::string> s_messages;

void Capture(const char* text, SYSMSG_TYPE) { s_messages.push_back(text); }

// Does nothing, but passing a callback is what makes a lookup of an unknown record wait for a
// reply; without one it just returns null.
void Ignore(int32_t, const uint64_t&, void*, bool) {}

std::string Fixture(const char* name) { return testsupport::ReadBytes(std::string(DBCACHE_FIXTURES) + "/" + name); }

class Files : public dbtest::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        s_messages.clear();
        SysMsgInitialize();
        SysMsgSetCallback(Capture);
    }
    void TearDown() override {
        SysMsgSetCallback(nullptr);
        SysMsgShutdown();
        CacheFixture::TearDown();
    }
    // Call this before DBCache_Initialize, which creates the ZDB folder itself and would make the
    // mkdir here fail. A failed ASSERT leaves just this helper, and the test that called it goes
    // on.
    void InstallFixtures() {
        ASSERT_EQ(mkdir(Path("ZDB").c_str(), 0755), 0);
        for (const char* name : kFileCaches) {
            std::string bytes = Fixture(name);
            ASSERT_NE(bytes, testsupport::kMissing) << name;
            testsupport::WriteBytes(Path(std::string("ZDB/") + name), bytes);
        }
    }
    // A client run: start-up loads, shutdown writes.
    void Restart() {
        // Memory is emptied first, so whatever a lookup finds afterwards came from the files.
        dbtest::ResetCaches();
        DBCache_Initialize();
    }
};

TEST_F(Files, ExitAndRestartWriteEveryFileBackByteForByte) {
    InstallFixtures();
    DBCache_Initialize();
    ASSERT_NE(g_creatureDBCache.GetRecord(4417), nullptr);
    // Text that looks like format codes must come through unchanged.
    EXPECT_STREQ(g_creatureDBCache.GetRecord(17)->m_name[0], "%s%n%x");
    EXPECT_EQ(g_gameObjectDBCache.GetRecord(852)->GetDataValue(4), 57);
    EXPECT_STREQ(g_itemDBCache.GetRecord(3311)->m_description, "Drink it by still water to mend your strength.");
    // A missing description is held as null, not as an empty string.
    EXPECT_EQ(g_itemDBCache.GetRecord(1207)->m_description, nullptr);
    EXPECT_STREQ(g_npcTextDBCache.GetRecord(562)->m_text[0][1], "Greetings, $N, my lady.");
    EXPECT_EQ(g_npcTextDBCache.GetRecord(562)->m_text[1][1], nullptr);
    EXPECT_EQ(g_questDBCache.GetRecord(1964)->GetRequiredMoney(), 150);
    EXPECT_EQ(g_pageTextCache.GetRecord(5)->m_nextPage, 6);
    EXPECT_STREQ(g_itemTextDBCache.GetRecord(412)->m_text, "Dear friend,\nthe letter you asked for.");
    // Records from the files answer lookups without asking the server, although the fixture
    // reports a connection.
    EXPECT_TRUE(dbtest::Sends().empty());

    // The first pass writes what was loaded from the fixtures, the second what was loaded from the
    // first pass's own output. A loss that shows up once written files are read back is caught
    // too.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        DBCache_Destroy();
        for (const char* name : kFileCaches) {
            EXPECT_EQ(ReadFile(std::string("ZDB/") + name), Fixture(name)) << name;
        }
        for (const char* name : kNoFileCaches) {
            EXPECT_FALSE(testsupport::Exists(Path(std::string("ZDB/") + name))) << name;
        }
        EXPECT_EQ(testsupport::ListNames(Path("ZDB")).size(), std::size(kFileCaches));  // no .tmp left
        Restart();
    }
    EXPECT_TRUE(s_messages.empty());
}

TEST_F(Files, AFirstRunMakesTheFolderAndWritesOnlyAnsweredRecords) {
    DBCache_Initialize();
    EXPECT_TRUE(testsupport::Exists(Path("ZDB")));
    // Nobody asked for page 9, yet the reply is kept and reaches the file.
    Deliver(91, dbtest::Body().U32(9).Str("Only page").I32(0));
    g_creatureDBCache.GetRecord(31, 0, Ignore, nullptr);  // still waiting at exit: not written
    DBCache_Destroy();
    ZdbFile page{"pagetextcache.zdb", ZdbTag("ZPTX"), 1028, 1, false, {}};
    page.records.push_back({9, dbtest::Body().Str("Only page").I32(0).Bytes()});
    std::vector<uint8_t> expected = ZdbImage(page);
    EXPECT_EQ(ReadFile("ZDB/pagetextcache.zdb"), std::string(expected.begin(), expected.end()));
    // The waiting creature leaves no trace: its cache still writes a file, with a header and end
    // marker but no records.
    ZdbFile empty{"creaturecache.zdb", ZdbTag("ZMOB"), 44, 1, false, {}};
    expected = ZdbImage(empty);
    EXPECT_EQ(ReadFile("ZDB/creaturecache.zdb"), std::string(expected.begin(), expected.end()));
}

TEST_F(Files, DamagedOrMismatchingFilesLoadNothingAndAreRewritten) {
    const std::string good = Fixture("itemcache.zdb");
    ASSERT_GT(good.size(), 100u);
    std::string wrongSize = good;
    // The size is stored low byte first: 428 is 0x1AC, and clearing the second byte leaves 0xAC,
    // which is 172.
    wrongSize[9] = 0;  // record size 428 -> 172
    std::string wrongVersion = good;
    wrongVersion[12] = 4;
    std::string wrongBuild = good;
    wrongBuild[4] = 0;
    std::string wrongTag = good;
    wrongTag[0] = 'X';
    std::string hugeLength = good;
    // The header takes 16 bytes and the first record's key 4, so its length is at offset 20. The
    // bytes behind it stay as they were.
    QStoreU32(&hugeLength[20], DBCACHE_MAX_RECORD_BYTES + 1);
    ZdbFile overLong{"itemcache.zdb", ZdbTag("ZIDB"), 428, 5, false, {}};
    // Here the announced bytes are really present, so the file is complete and the length limit
    // alone can reject it.
    overLong.records.push_back({7, std::vector<uint8_t>(DBCACHE_MAX_RECORD_BYTES + 1, 0)});
    const std::vector<uint8_t> overLongImage = ZdbImage(overLong);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut inside the header", good.substr(0, 10)},
        {"cut inside a record", good.substr(0, good.size() - 200)},
        {"no end marker", good.substr(0, good.size() - 8)},
        {"end marker cut short", good.substr(0, good.size() - 3)},
        {"record longer than any cache writes", hugeLength},
        {"whole record longer than any cache writes", std::string(overLongImage.begin(), overLongImage.end())},
        {"record size of another layout", wrongSize},
        {"version 4", wrongVersion},
        {"another build", wrongBuild},
        {"another tag", wrongTag},
    };
    ZdbFile empty{"itemcache.zdb", ZdbTag("ZIDB"), 428, 5, false, {}};
    const std::vector<uint8_t> emptyImage = ZdbImage(empty);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbtest::ResetCaches();
        // The previous case left its rewritten file here, and mkdir needs the name to be free.
        fs::remove_all(Path("ZDB"));
        ASSERT_EQ(mkdir(Path("ZDB").c_str(), 0755), 0);
        testsupport::WriteBytes(Path("ZDB/itemcache.zdb"), c.bytes);
        // A record the run already held before the file was read goes too.
        Deliver(88, dbtest::Body()
                        .U32(5)
                        .I32(0)
                        .I32(0)
                        .Str("x")
                        .Str("")
                        .Str("")
                        .Str("")
                        .I32s(15 + 20 + 15 + 7 + 3 + 30 + 1, 0)
                        .Str("")
                        .I32s(9, 0));
        DBCache_Initialize();
        // 1207 and 3311 come from the fixture, 7 from the over-long file. Files cut near their end
        // still hold whole records before the cut, and those must not be loaded either.
        EXPECT_EQ(g_itemDBCache.GetRecord(1207), nullptr);
        EXPECT_EQ(g_itemDBCache.GetRecord(3311), nullptr);
        EXPECT_EQ(g_itemDBCache.GetRecord(7), nullptr);
        dbtest::ResetCaches();
        DBCache_Destroy();
        EXPECT_EQ(ReadFile("ZDB/itemcache.zdb"), std::string(emptyImage.begin(), emptyImage.end()));
    }
}

// An NPC text whose sixteen texts hold `chars` characters in all.
std::vector<uint8_t> LongNpcText(uint32_t chars) {
    dbtest::Body b;
    for (uint32_t option = 0; option < NPCTEXT_OPTIONS; ++option) {
        // Shares the characters out evenly and gives the remainder to first and second texts in
        // turn. For 1777 each text gets 111 and the one left over goes to option 0's first text,
        // as (1 + 1) / 2 is 1 and 1 / 2 is 0.
        uint32_t first = chars / 16 + (option < (chars % 16 + 1) / 2 ? 1 : 0);
        uint32_t second = chars / 16 + (option < (chars % 16) / 2 ? 1 : 0);
        // Each option has its own letter, small for the first text and capital for the second, so
        // texts that change places show up in the byte comparison.
        b.F32(1.0f).Str(std::string(first, 'a' + char(option))).Str(std::string(second, 'A' + char(option)));
        b.I32(0).I32s(6, 0);
    }
    return b.Bytes();
}

TEST_F(Files, RecordsOverTwoKilobytesLoadAgain) {
    ZdbFile npc{"npccache.zdb", ZdbTag("ZNPC"), 320, 1, false, {}};
    // Each of the 8 options adds 34 bytes to its characters: a float, two string ends and seven
    // numbers. That makes 272 + 1776 = 2048, and the next record is one byte longer.
    npc.records.push_back({1, LongNpcText(1776)});  // exactly 2048 bytes
    npc.records.push_back({2, LongNpcText(1777)});
    npc.records.push_back({3, LongNpcText(16 * 1023)});  // the longest there is
    ASSERT_EQ(npc.records[0].bytes.size(), 2048u);
    ASSERT_EQ(npc.records[2].bytes.size(), DBCACHE_MAX_RECORD_BYTES);
    ASSERT_EQ(mkdir(Path("ZDB").c_str(), 0755), 0);
    ASSERT_TRUE(ZdbWriteFile(Path("ZDB/npccache.zdb"), npc));
    DBCache_Initialize();
    for (int32_t id : {1, 2, 3}) {
        EXPECT_NE(g_npcTextDBCache.GetRecord(id), nullptr) << id;
    }
    DBCache_Destroy();
    std::vector<uint8_t> image = ZdbImage(npc);
    // Finding the ids does not show that the long texts are whole; comparing the rewritten file
    // does.
    EXPECT_EQ(ReadFile("ZDB/npccache.zdb"), std::string(image.begin(), image.end()));
}

TEST_F(Files, AnInstallThatCannotBeWrittenKeepsItsFilesAndGoesOn) {
    InstallFixtures();
    DBCache_Initialize();
    // Gives the page text cache something the old file lacks, so the unchanged file checked below
    // proves that the failed write did not touch it.
    Deliver(91, dbtest::Body().U32(9).Str("New page").I32(0));
    // The place of the temporary file is taken, and the item cache's file
    // name is a folder that cannot be replaced.
    ASSERT_EQ(mkdir(Path("ZDB/pagetextcache.zdb.tmp").c_str(), 0755), 0);
    fs::remove(Path("ZDB/itemcache.zdb"));
    ASSERT_EQ(mkdir(Path("ZDB/itemcache.zdb").c_str(), 0755), 0);
    // A file inside keeps the folder from being replaced as an empty one, and shows afterwards
    // that its contents survived.
    testsupport::WriteBytes(Path("ZDB/itemcache.zdb/keep"), "x");
    DBCache_Destroy();
    EXPECT_EQ(ReadFile("ZDB/pagetextcache.zdb"), Fixture("pagetextcache.zdb"));
    EXPECT_EQ(ReadFile("ZDB/itemcache.zdb/keep"), "x");
    // When the finished temporary file cannot take its final name, it is removed again.
    EXPECT_FALSE(testsupport::Exists(Path("ZDB/itemcache.zdb.tmp")));
    // Two failed caches do not stop the others from being written.
    EXPECT_EQ(ReadFile("ZDB/questcache.zdb"), Fixture("questcache.zdb"));
    // The comparison covers the order too: the page text message comes before the item one.
    EXPECT_EQ(s_messages,
              (std::vector<std::string>{"Cannot write the cache file ZDB/pagetextcache.zdb; it is left as it was.",
                                        "Cannot write the cache file ZDB/itemcache.zdb; it is left as it was."}));

    // Without a folder at all the caches still start empty and stop.
    dbtest::ResetCaches();
    fs::remove_all(Path("ZDB"));
    // A plain file now holds the folder's name, so the folder can be neither opened nor created.
    testsupport::WriteBytes(Path("ZDB"), "not a folder");
    DBCache_Initialize();
    EXPECT_EQ(g_questDBCache.GetRecord(1964), nullptr);
    DBCache_Destroy();
    // The list was not emptied in between: two messages from the first exit and one for each of
    // the seven files make nine.
    EXPECT_EQ(s_messages.size(), 2u + std::size(kFileCaches));
}

}  // namespace
