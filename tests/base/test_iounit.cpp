/*
 * Exercises reference-counted I/O unit chains, QSort and TQSwap, the file and cursor units, and
 * ArchivePtr. The chain tests use a stub unit whose destructor appends its name to g_deleted, so
 * the recorded names show both which units died and in what order; each of these tests clears that
 * list first. The file tests work on real files in a temporary folder held by the fixture. The
 * ArchivePtr test supplies its own archive functions, which count references and releases in
 * globals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/IOUnit.h"

namespace {

using testsupport::kMissing;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A unit kind of the test: records its destruction, and its creator can be
// told to fail.
std::vector<std::string> g_deleted;

struct TestParam {
    const char* name;
    bool fail;
};

class TestUnit : public IOUnit {
public:
    TestUnit(const char* name, IOUnit* below) : IOUnit(below), m_name(name) {}
    ~TestUnit() override { g_deleted.push_back(m_name); }
    bool Read(void*, int64_t, uint32_t, uint32_t*) override { return false; }
    bool Write(const void*, int64_t, uint32_t) override { return false; }
    bool Flush() override { return true; }
    bool GetFileSize(int64_t* size) override {
        *size = 0;
        return true;
    }
    bool SetFileSize(int64_t) override { return true; }
    uintptr_t Win32Handle() override { return 0; }

private:
    std::string m_name;
};

// Returns null without touching below, so on failure the units already built are still the
// caller's to release.
IOUnit* IOUnitMake(const TestParam& param, IOUnit* below) {
    if (param.fail) {
        return nullptr;
    }
    return new TestUnit(param.name, below);
}

}  // namespace

TEST(IOUnitChain, ReleaseOfTheTopDeletesTheWholeChainTopFirst) {
    g_deleted.clear();
    IOUnit* top = IOUnit_Create(TestParam{"top", false}, TestParam{"middle", false}, TestParam{"bottom", false});
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->RefCount(), 1);
    ASSERT_NE(top->NextUnit(), nullptr);
    ASSERT_NE(top->NextUnit()->NextUnit(), nullptr);
    EXPECT_EQ(top->NextUnit()->NextUnit()->NextUnit(), nullptr);
    top->Release();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"top", "middle", "bottom"}));
}

TEST(IOUnitChain, AFailedUnitReleasesWhatWasBuiltBelowIt) {
    g_deleted.clear();
    // Units are built from the bottom up: "file" exists when "cipher" fails, and "top" is never
    // constructed. The only name recorded is therefore "file".
    IOUnit* top = IOUnit_Create(TestParam{"top", false}, TestParam{"cipher", true}, TestParam{"file", false});
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"file"}));

    g_deleted.clear();
    EXPECT_EQ(IOUnit_Create(TestParam{"top", false}, TestParam{"file", true}), nullptr);
    EXPECT_TRUE(g_deleted.empty());
}

TEST(IOUnitChain, AUnitReachedByAnotherTopSurvivesButTheWalkGoesOn) {
    g_deleted.clear();
    IOUnit* bottom = IOUnit_Create(TestParam{"bottom", false});
    IOUnit* shared = IOUnitMake(TestParam{"shared", false}, bottom);
    shared->AddRef();  // a second chain top reaches it
    IOUnit* top = IOUnitMake(TestParam{"top", false}, shared);
    // The second top also holds the bottom through `shared`.
    bottom->AddRef();
    // The counts before this call are top 1, shared 2, bottom 2. The release lowers each by one,
    // so only top reaches zero; bottom drops to 1 even though shared, the unit above it, survives.
    top->Release();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"top"}));
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_EQ(bottom->RefCount(), 1);
    shared->Release();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"top", "shared", "bottom"}));
}

// ---------------------------------------------------------------------------
// QSort

namespace {
struct Keyed {
    uint32_t key;
    int tag;
    static uint32_t SortKey(const Keyed& k) { return k.key; }
};

std::vector<uint32_t> SortKeys(std::vector<uint32_t> keys) {
    std::vector<Keyed> items;
    for (size_t i = 0; i < keys.size(); ++i) {
        items.push_back({keys[i], static_cast<int>(i)});
    }
    QSort<Keyed, Keyed>(items.data(), static_cast<uint32_t>(items.size()));
    std::vector<uint32_t> out;
    for (const Keyed& k : items) {
        out.push_back(k.key);
    }
    return out;
}
}  // namespace

TEST(QSort, SortsByWrapTolerantKeyDifference) {
    struct Case {
        std::vector<uint32_t> in;
        std::vector<uint32_t> out;
    };
    // Keys are ordered by their difference modulo 2^32, so a small forward distance means "later".
    // From 0x7FFFFFFF to 0x80000000 it is 1, and from 0xFFFFFFFF to 5 it is 6, which puts 5 last
    // although it is the smallest number.
    const Case cases[] = {
        {{}, {}},
        {{7}, {7}},
        {{3, 1, 2}, {1, 2, 3}},
        {{0x80000000u, 0x7FFFFFFFu}, {0x7FFFFFFFu, 0x80000000u}},
        {{0xFFFFFFF0u, 5, 0xFFFFFFFFu}, {0xFFFFFFF0u, 0xFFFFFFFFu, 5}},  // 5 is "after" the wrap
        {{4, 4, 1, 4, 1}, {1, 1, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SortKeys(c.in), c.out);
    }
}

TEST(QSort, MatchesAReferenceSortOnManyKeys) {
    std::vector<uint32_t> keys;
    uint32_t x = 12345;
    for (int i = 0; i < 1000; ++i) {
        // Unsigned overflow wraps by definition, so the fixed seed gives the same keys on each
        // run. Masking to 16 bits keeps differences far below 2^31, where the wrap-tolerant order
        // and the plain order of std::sort agree.
        x = x * 1103515245u + 12345u;
        keys.push_back((x >> 8) & 0xFFFF);
    }
    std::vector<uint32_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortKeys(keys), expected);
}

TEST(TQSwap, ExchangesValues) {
    int* a = reinterpret_cast<int*>(0x10);
    int* b = nullptr;
    TQSwap(a, b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, reinterpret_cast<int*>(0x10));
}

// ---------------------------------------------------------------------------
// File and cursor units

class FileUnitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
    std::string Path(const char* name) const { return m_temp.Path() + "/" + name; }

    testsupport::TempFolder m_temp{"iounit"};
};

TEST_F(FileUnitTest, DispositionsOpenCreateOrRefuse) {
    const std::string existing = Path("old.bin");
    const std::string missing = Path("new.bin");
    struct Case {
        const std::string* path;
        uint32_t access;
        uint32_t disposition;
        bool opens;
        const char* contentAfter;  // content of the file once the unit is released
    };
    // The access flags do not protect the content: IO_CREATE_ALWAYS empties the old file even when
    // only reading is asked for. IO_OPEN_EXISTING and IO_TRUNCATE_EXISTING must not create a
    // missing file, which the kMissing rows check.
    const Case cases[] = {
        {&existing, IO_ACCESS_READ, IO_CREATE_NEW, false, "hello"},
        {&missing, IO_ACCESS_WRITE, IO_CREATE_NEW, true, ""},
        {&existing, IO_ACCESS_READ, IO_CREATE_ALWAYS, true, ""},
        {&existing, IO_ACCESS_READ, IO_OPEN_EXISTING, true, "hello"},
        {&missing, IO_ACCESS_READ, IO_OPEN_EXISTING, false, kMissing},
        {&missing, IO_ACCESS_WRITE, IO_OPEN_EXISTING, false, kMissing},
        {&existing, IO_ACCESS_READ | IO_ACCESS_WRITE, IO_OPEN_ALWAYS, true, "hello"},
        {&missing, IO_ACCESS_WRITE, IO_OPEN_ALWAYS, true, ""},
        {&existing, IO_ACCESS_WRITE, IO_TRUNCATE_EXISTING, true, ""},
        {&missing, IO_ACCESS_WRITE, IO_TRUNCATE_EXISTING, false, kMissing},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        // Both files are reset for each row, as earlier rows create or empty them. The result of
        // remove is ignored because the file may not be there.
        WriteBytes(existing, "hello");
        std::remove(missing.c_str());
        IOUnit* unit = IOUnit_Create(IOFileParam{c.path->c_str(), c.access, 0, c.disposition, 0});
        EXPECT_EQ(unit != nullptr, c.opens) << "case " << i;
        if (unit != nullptr) {
            unit->Release();
        }
        EXPECT_EQ(ReadBytes(*c.path), c.contentAfter) << "case " << i;
    }
}

TEST_F(FileUnitTest, ReadsWithAndWithoutACount) {
    WriteBytes(Path("f"), "0123456789");
    IOUnit* unit = IOUnit_Create(IOFileParam{Path("f").c_str(), IO_ACCESS_READ, 0, IO_OPEN_EXISTING, 0});
    ASSERT_NE(unit, nullptr);
    char buf[16] = {};
    uint32_t got = 99;
    // Arguments are buffer, offset, size and count. Eight bytes from offset 8 of a ten-byte file
    // yield two, and with a count to report them in, the short read succeeds.
    EXPECT_TRUE(unit->Read(buf, 8, 8, &got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_FALSE(unit->Read(buf, 10, 4, &got));  // at the end
    EXPECT_EQ(got, 0u);
    // Only two of the four bytes exist, and with no count the caller could not learn that, so the
    // read must fail.
    EXPECT_FALSE(unit->Read(buf, 8, 4, nullptr));  // short without a count
    EXPECT_TRUE(unit->Read(buf, 0, 4, nullptr));
    EXPECT_EQ(std::string(buf, 4), "0123");
    int64_t size = 0;
    EXPECT_TRUE(unit->GetFileSize(&size));
    EXPECT_EQ(size, 10);
    unit->Release();
}

TEST_F(FileUnitTest, SwitchingBetweenReadAndWriteRepositions) {
    WriteBytes(Path("f"), "abcdefgh");
    IOUnit* unit =
        IOUnit_Create(IOFileParam{Path("f").c_str(), IO_ACCESS_READ | IO_ACCESS_WRITE, 0, IO_OPEN_EXISTING, 0});
    ASSERT_NE(unit, nullptr);
    char buf[8] = {};
    EXPECT_TRUE(unit->Read(buf, 2, 2, nullptr));
    EXPECT_EQ(std::string(buf, 2), "cd");
    // Each call carries its own offset, so this lands on "cd" at 2 although the read ended at 4.
    EXPECT_TRUE(unit->Write("XY", 2, 2));  // same offset as the read began
    EXPECT_TRUE(unit->Read(buf, 0, 8, nullptr));
    EXPECT_EQ(std::string(buf, 8), "abXYefgh");
    EXPECT_TRUE(unit->SetFileSize(3));
    EXPECT_TRUE(unit->Write("Z", 3, 1));
    unit->Release();
    EXPECT_EQ(ReadBytes(Path("f")), "abXZ");
}

TEST_F(FileUnitTest, CursorSeeksReadsAndWritesSequentially) {
    WriteBytes(Path("f"), std::string(100, 'q'));
    IOCursorUnit* cursor = IOUnit_Create(
        IOCursorInterface{}, IOFileParam{Path("f").c_str(), IO_ACCESS_READ | IO_ACCESS_WRITE, 0, IO_OPEN_EXISTING, 0});
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Position(), 0);
    // Seek returns the new position: 100 - 10 = 90. The 20-byte read that follows gets the 10
    // bytes left and stops at 100.
    EXPECT_EQ(cursor->Seek(-10, IOCursorUnit::SEEK_END_OF_FILE), 90);
    char buf[20];
    EXPECT_EQ(cursor->Read(buf, 20), 10u);
    EXPECT_EQ(cursor->Position(), 100);
    EXPECT_EQ(cursor->Read(buf, 20), 0u);
    EXPECT_EQ(cursor->Seek(4, 7), 100);  // unknown method: unchanged
    EXPECT_EQ(cursor->Seek(-98, IOCursorUnit::SEEK_CURRENT), 2);
    EXPECT_EQ(cursor->Write("ab", 2), 2u);
    EXPECT_EQ(cursor->Position(), 4);
    int64_t size = 0;
    EXPECT_TRUE(cursor->GetFileSize(&size));
    EXPECT_EQ(size, 100);
    cursor->Release();
    EXPECT_EQ(ReadBytes(Path("f")).substr(0, 5), "qqabq");
}

TEST_F(FileUnitTest, MisplacedUnitsAreFatal) {
    const std::string path = Path("f");
    IOFileParam param{path.c_str(), IO_ACCESS_WRITE, 0, IO_CREATE_ALWAYS, 0};
    // EXPECT_DEATH runs the statement in a child process. The parent goes on, and file, made
    // between the two checks, still has to be released here.
    EXPECT_DEATH(IOCursorUnit::Create(IOCursorInterface{}, nullptr), "Cursor unit needs");
    IOUnit* file = IOUnit_Create(param);
    ASSERT_NE(file, nullptr);
    EXPECT_DEATH(IOFileUnit::Create(param, file), "File unit should be the last");
    file->Release();
}

// ---------------------------------------------------------------------------
// Archive pointer, over a fake archive list.

namespace Quarn {
namespace QFile {
struct ARCHIVEREC {
    int refs;
    int locked;
};
}  // namespace QFile
}  // namespace Quarn

namespace {
Quarn::QFile::ARCHIVEREC g_open{1, 0};
int g_releases = 0;
}  // namespace

Quarn::QFile::ARCHIVEREC* Quarn::QFile::GetArchivePtr(HQARCHIVE handle) {
    if (handle != &g_open) {
        return nullptr;
    }
    ++handle->refs;
    return handle;
}

int Quarn::QFile::ReleaseArchivePtr(ARCHIVEREC* rec) {
    // Counted before the null check, so a release without a record shows up in the total too.
    ++g_releases;
    if (rec == nullptr) {
        return 0;
    }
    --rec->refs;
    return 1;
}

// Dereferences rec unchecked, so it may be called only when there is a record.
void Quarn::QFile::LeaveArchiveLock(ARCHIVEREC* rec) { rec->locked = 0; }

TEST(ArchivePtr, HoldsOneReferenceAndUnlocksWhatItLocked) {
    g_releases = 0;
    {
        Quarn::QFile::ArchivePtr ptr(&g_open);
        ASSERT_EQ(static_cast<Quarn::QFile::ARCHIVEREC*>(ptr), &g_open);
        EXPECT_EQ(g_open.refs, 2);
        // The test takes the lock by hand. MarkLocked makes ptr responsible for it, and the end of
        // the scope clears the flag and brings refs from 2 back to 1.
        ptr->locked = 1;
        ptr.MarkLocked();
    }
    EXPECT_EQ(g_open.refs, 1);
    EXPECT_EQ(g_open.locked, 0);

    // Starts locked, so a wrong unlock through this handle would be visible as 0.
    Quarn::QFile::ARCHIVEREC closed{1, 1};
    {
        Quarn::QFile::ArchivePtr ptr(&closed);
        EXPECT_EQ(static_cast<Quarn::QFile::ARCHIVEREC*>(ptr), nullptr);
        ptr.MarkLocked();
    }
    EXPECT_EQ(closed.refs, 1);
    EXPECT_EQ(closed.locked, 1);  // nothing to unlock without a record
    EXPECT_EQ(g_releases, 2);     // the release accepts null
}
