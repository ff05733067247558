// The build-time fixture set read through the file layer exactly as the
// client reads it: every storage form, name variants, chunked reads with
// seeks, deletion, loose overrides, priorities, ".bz" files and zip entries.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ArchiveTestUtil.h"
#include "archive/Archive.h"
#include "archive/KafRecords.h"

using archivetest::Fixtures;
using archivetest::ReadBytes;

namespace {

// Root of the installed folder tree; the base path, the two archives and the sample zip are all
// addressed from it.
std::string Install() { return Fixtures() + "/install"; }

// The file layer keeps its state in statics, so the suite opens both archives once and every test
// works on the same two handles. A test that closes one of them has to open it again before it
// ends, or the tests after it look up names in a different set of archives.
class FixtureTest : public ::testing::Test {
protected:
    // The patch is opened with priority 2 above the base archive's 1. That order is what lets the
    // patch replace one base file and hide another in the tests below.
    static void SetUpTestSuite() {
        QFile::DisableQFileCheckDisk();
        QFile::EnableDirectAccess(3);
        QFile::SetBasePath(Install().c_str());
        QFile::SetDataPath("Data\\");
        QFile::RebuildHash();
        ASSERT_TRUE(QFile::OpenArchive((Install() + "/Data/base.KAF").c_str(), 1, 0, &s_base));
        ASSERT_TRUE(QFile::OpenArchive((Install() + "/Data/patch.KAF").c_str(), 2, 0, &s_patch));
    }
    // Both archives are closed before Destroy takes the layer down. The s_patch closed here may be
    // the handle that the priority test opened, not the one from the set-up.
    static void TearDownTestSuite() {
        QFile::CloseArchive(s_patch);
        QFile::CloseArchive(s_base);
        QFile::Destroy();
    }

    // Returns the whole file through the one-call loader. A failed load and an empty file both
    // give an empty vector, so a caller that needs to tell them apart has to use Open.
    static std::vector<uint8_t> LoadAll(const char* name) {
        void* data = nullptr;
        uint32_t size = 0;
        if (!QFile::LoadFile(name, &data, &size, 1, nullptr)) {
            return {};
        }
        // The 1 passed to LoadFile asks for one spare byte after the content, and that byte has to
        // be zero so that text can be used as a C string. It is not counted in size.
        EXPECT_EQ(static_cast<char*>(data)[size], 0);
        std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        QFile::Unload(data);
        return out;
    }

    // Static because the set-up and tear-down run without a test object.
    static QArchive* s_base;
    static QArchive* s_patch;
};

QArchive* FixtureTest::s_base = nullptr;
QArchive* FixtureTest::s_patch = nullptr;

// Pairs a name as the client asks for it with the file that holds the bytes it has to deliver.
struct Entry {
    const char* name;
    const char* expected;  // under fixtures/expected
};

// The last two rows expect content from the patch: Open searches both archives, and the patch
// either overrides the base file or is where the name is found.
const Entry kBaseEntries[] = {
    {"Text\\Stored.txt", "base/Text/Stored.txt"},
    {"Text\\Zlib.txt", "base/Text/Zlib.txt"},
    {"Text\\Bzip2.txt", "base/Text/Bzip2.txt"},
    {"Text\\Implode.txt", "base/Text/Implode.txt"},
    {"Text\\Pkware.txt", "base/Text/Pkware.txt"},
    {"Text\\Huffman0.txt", "base/Text/Huffman0.txt"},
    {"Text\\Huffman2.txt", "base/Text/Huffman2.txt"},
    {"Text\\ZlibHuffman.txt", "base/Text/ZlibHuffman.txt"},
    {"Text\\BzipPkware.txt", "base/Text/BzipPkware.txt"},
    {"Text\\Single.txt", "base/Text/Single.txt"},
    {"Text\\SingleStored.txt", "base/Text/SingleStored.txt"},
    {"Text\\Enciphered.txt", "base/Text/Enciphered.txt"},
    {"Text\\EncipheredFixKey.txt", "base/Text/EncipheredFixKey.txt"},
    {"Text\\EncipheredStored.txt", "base/Text/EncipheredStored.txt"},
    {"Text\\EncipheredSingle.txt", "base/Text/EncipheredSingle.txt"},
    {"Binary\\Noise1.bin", "base/Binary/Noise1.bin"},
    {"Binary\\Noise3.bin", "base/Binary/Noise3.bin"},
    {"Binary\\Noise8.bin", "base/Binary/Noise8.bin"},
    {"Binary\\NoiseZlib.bin", "base/Binary/NoiseZlib.bin"},
    {"Binary\\Empty.bin", "base/Binary/Empty.bin"},
    {"Sound\\Mono.pcm", "base/Sound/Mono.pcm"},
    {"Sound\\Stereo.pcm", "base/Sound/Stereo.pcm"},
    {"Sound\\StereoHuffman.pcm", "base/Sound/StereoHuffman.pcm"},
    {"Sound\\MonoZlib.pcm", "base/Sound/MonoZlib.pcm"},
    {"Interface\\Replaced.txt", "patch/Interface/Replaced.txt"},
    {"Interface\\Added.txt", "patch/Interface/Added.txt"},
};

// The lossless sources, to check that the writer's expectations are the sources.
TEST_F(FixtureTest, LosslessExpectationsAreTheSources) {
    std::vector<uint8_t> text = ReadBytes(Fixtures() + "/src/gen/text.txt");
    // Two empty vectors would compare equal, so the source first has to prove that it holds real
    // content.
    ASSERT_GT(text.size(), 100000u);
    for (const char* e : {"Stored", "Zlib", "Bzip2", "Implode", "Huffman0", "Single", "EncipheredFixKey"}) {
        EXPECT_EQ(ReadBytes(Fixtures() + "/expected/base/Text/" + e + ".txt"), text) << e;
    }
}

// Each name is tried in three spellings. "Text\Zlib.txt" is also asked for as "text/zlib.txt" and
// as "TEXT\ZLIB.TXT", so forward slashes are tried together with lower case and the upper-case
// form keeps its backslashes.
TEST_F(FixtureTest, EveryNameReadsWholeInEveryCaseAndSlashStyle) {
    for (const Entry& e : kBaseEntries) {
        std::vector<uint8_t> expected = ReadBytes(Fixtures() + "/expected/" + e.expected);
        std::string name = e.name;
        std::string lower = name;
        std::string upper = name;
        for (char& c : lower) {
            c = c == '\\' ? '/' : static_cast<char>(std::tolower(c));
        }
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(c));
        }
        for (const std::string& variant : {name, lower, upper}) {
            QFile* file = nullptr;
            // Open answers with the kind of file it found, not just success: in these tests 1 is a
            // file in a KAF archive, 2 a loose file, 3 a compressed loose file and 4 a zip entry.
            // Comparing with 1 also proves that no loose file took the name.
            ASSERT_EQ(QFile::Open(variant.c_str(), &file), 1) << variant;
            EXPECT_EQ(QFile::GetFileSize(file, nullptr), expected.size()) << variant;
            std::vector<uint8_t> got(expected.size() + 8);
            uint32_t count = 0;
            // For an empty file only the size is checked. No read is made, count stays 0, and the
            // buffer shrinks to nothing and still equals the expected bytes.
            if (!expected.empty()) {
                EXPECT_TRUE(QFile::Read(file, got.data(), uint32_t(expected.size()), &count, nullptr, nullptr));
            }
            // Cutting the buffer to the reported count turns a short read into a length mismatch,
            // which the comparison then catches.
            got.resize(count);
            EXPECT_EQ(got, expected) << variant;
            QFile::Close(file);
        }
    }
}

TEST_F(FixtureTest, RandomChunkedReadsWithSeeksMatch) {
    // The fixed seed makes every run use the same positions and lengths, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (const Entry& e : kBaseEntries) {
        std::vector<uint8_t> expected = ReadBytes(Fixtures() + "/expected/" + e.expected);
        // The position is drawn modulo the size, which would divide by zero for an empty file.
        if (expected.empty()) {
            continue;
        }
        QFile* file = nullptr;
        ASSERT_EQ(QFile::Open(e.name, &file), 1);
        for (int round = 0; round < 40; ++round) {
            uint32_t pos = rng() % expected.size();
            // Every third round asks for 1 to 9000 bytes and the others for 1 to 300, so long
            // reads and short ones follow each other on the same open file.
            uint32_t len = 1 + rng() % (round % 3 == 0 ? 9000 : 300);
            ASSERT_EQ(QFile::SetFilePointer(file, int32_t(pos), nullptr, 0), pos);
            std::vector<uint8_t> got(len);
            uint32_t count = 0;
            // The result is not checked, since a request may run past the end of the file. The
            // count and the bytes decide instead.
            QFile::Read(file, got.data(), len, &count, nullptr, nullptr);
            // What is left after the position limits the request: in a 1000-byte file, 300 bytes
            // asked for at 900 have to deliver 100.
            uint32_t want = std::min<uint32_t>(len, uint32_t(expected.size() - pos));
            ASSERT_EQ(count, want) << e.name << " at " << pos;
            EXPECT_EQ(0, std::memcmp(got.data(), expected.data() + pos, want)) << e.name << " at " << pos;
        }
        // Sequential small reads, as the typed reads of the client do.
        QFile::SetFilePointer(file, 0, nullptr, 0);
        std::vector<uint8_t> all;
        uint8_t chunk[13];
        uint32_t count = 0;
        // The bytes are added inside the loop, so a short last read has to report success or its
        // tail would be missing. A 100-byte file gives seven chunks of 13 and then 9 bytes, which
        // end the loop without another read at the end.
        while (QFile::Read(file, chunk, sizeof chunk, &count, nullptr, nullptr) && count > 0) {
            all.insert(all.end(), chunk, chunk + count);
            if (count < sizeof chunk) {
                break;
            }
        }
        EXPECT_EQ(all, expected) << e.name;
        QFile::Close(file);
    }
}

TEST_F(FixtureTest, DeletedNameInThePatchHidesTheBaseFile) {
    QFile* file = nullptr;
    // Clearing the error first proves that the 2 checked below was set by this Open and is not
    // left over from an earlier call.
    QErrSetLastError(0);
    EXPECT_EQ(QFile::Open("Interface\\Removed.txt", &file), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(QErrGetLastError(), 2u);
    // Asked for in the base archive alone, the file is there.
    QFile* direct = nullptr;
    ASSERT_EQ(QFile::OpenEx(s_base, "Interface\\Removed.txt", 0, &direct), 1);
    QFile::Close(direct);
}

TEST_F(FixtureTest, LooseFilesWinAndCompressedLooseFilesRead) {
    std::vector<uint8_t> loose = ReadBytes(Fixtures() + "/install/Data/Interface/Override.txt");
    EXPECT_EQ(LoadAll("Interface\\Override.txt"), loose);
    QFile* looseFile = nullptr;
    ASSERT_EQ(QFile::Open("Interface\\Override.txt", &looseFile), 2);
    uint8_t byte = 0;
    // Starting from 7 shows that the failed read itself writes 0 to the count.
    uint32_t looseCount = 7;
    QFile::SetFilePointer(looseFile, 0, nullptr, 2);
    EXPECT_FALSE(QFile::Read(looseFile, &byte, 1, &looseCount, nullptr, nullptr));  // at the end: fails
    EXPECT_EQ(looseCount, 0u);
    QFile::Close(looseFile);

    // The expected bytes come from the uncompressed source in the test data, while the client's
    // name opens the compressed copy in the install folder.
    std::vector<uint8_t> notes = ReadBytes(std::string(CLIENT_SOURCE_DIR_FOR_TESTS) + "/tests/archive/data/notes.txt");
    QFile* file = nullptr;
    // Directly in the data folder, it is found by its last component too.
    ASSERT_EQ(QFile::Open("Somewhere\\Else\\NOTES.TXT", &file), 3);
    QFile::Close(file);
    ASSERT_EQ(QFile::Open("notes.txt", &file), 3);
    EXPECT_EQ(file->m_md5Valid, 1u);
    char actual[256];
    QFile::GetActualFileName(file, actual, sizeof actual);
    EXPECT_STREQ(actual, "notes.txt");
    EXPECT_EQ(QFile::GetFileSize(file, nullptr), notes.size());
    std::vector<uint8_t> got(notes.size());
    uint32_t count = 0;
    // The 20 bytes read here are the start of the chain of positions below: the seek from the end
    // leaves 20, the absolute seek goes to 3, ten bytes lead to 13, the skip by -2 leaves 13 and
    // the skip by 2 ends at 15.
    ASSERT_TRUE(QFile::Read(file, got.data(), 20, &count, nullptr, nullptr));
    EXPECT_EQ(QFile::SetFilePointer(file, 5, nullptr, 2), 20u);  // method 2 does not move
    EXPECT_EQ(QFile::SetFilePointer(file, 3, nullptr, 0), 3u);   // backward: restarts
    ASSERT_TRUE(QFile::Read(file, got.data(), 10, &count, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(got.data(), notes.data() + 3, 10));
    EXPECT_EQ(QFile::SetFilePointer(file, -2, nullptr, 1), 13u);  // a backward skip does not move
    EXPECT_EQ(QFile::SetFilePointer(file, 2, nullptr, 1), 15u);
    // Seeking to exactly the size is allowed and answers with the size; it is the read after it
    // that fails.
    EXPECT_EQ(QFile::SetFilePointer(file, int32_t(notes.size()), nullptr, 0), notes.size());
    count = 7;
    EXPECT_FALSE(QFile::Read(file, got.data(), 1, &count, nullptr, nullptr));  // at the end of the stream
    EXPECT_EQ(count, 0u);
    QFile::Close(file);
}

TEST_F(FixtureTest, PrioritiesOrderTheLookup) {
    std::vector<uint8_t> patched = ReadBytes(Fixtures() + "/expected/patch/Interface/Replaced.txt");
    std::vector<uint8_t> archived = ReadBytes(Fixtures() + "/expected/base/Interface/Replaced.txt");
    // If both versions held the same bytes, the checks below could not tell which archive
    // answered.
    ASSERT_NE(patched, archived);
    EXPECT_EQ(LoadAll("Interface\\Replaced.txt"), patched);
    // A copy of the patch below the base archive does not change the answer;
    // once the patch is closed the base archive serves the name again and
    // its deleted name comes back.
    QArchive* low = nullptr;
    ASSERT_TRUE(QFile::OpenArchive((Install() + "/Data/patch.KAF").c_str(), -1, 0, &low));
    EXPECT_EQ(LoadAll("Interface\\Replaced.txt"), patched);
    QFile::CloseArchive(s_patch);
    EXPECT_EQ(LoadAll("Interface\\Replaced.txt"), archived);
    // The base archive does not hold this name, so the copy opened with priority -1 serves it: an
    // archive at the bottom of the order still answers for what the ones above lack.
    EXPECT_FALSE(LoadAll("Interface\\Added.txt").empty());
    QFile::CloseArchive(low);
    EXPECT_TRUE(LoadAll("Interface\\Added.txt").empty());
    EXPECT_EQ(LoadAll("Interface\\Removed.txt"), ReadBytes(Fixtures() + "/expected/base/Interface/Removed.txt"));
    // Puts the shared handle back with its old priority, for the tests that follow and for the
    // tear-down.
    ASSERT_TRUE(QFile::OpenArchive((Install() + "/Data/patch.KAF").c_str(), 2, 0, &s_patch));
}

// The callback's param has to point to a vector of strings. Each name is copied into it, and
// returning 1 lets the listing go on to the next one.
int Collect(const char* name, void* param) {
    static_cast<std::vector<std::string>*>(param)->push_back(name);
    return 1;
}

TEST_F(FixtureTest, ListingUsesTheListFileWithoutMd5Names) {
    std::vector<std::string> names;
    ASSERT_TRUE(QFile::List(s_base, Collect, &names));
    // Both the count and the first name are fixed by the fixture archive, so adding or removing a
    // base file means changing the 27 here.
    EXPECT_EQ(names.size(), 27u);
    EXPECT_EQ(names.front(), "Text\\Stored.txt");
    for (const std::string& n : names) {
        EXPECT_EQ(n.find(".md5"), std::string::npos) << n;
    }
}

TEST_F(FixtureTest, ZipEntriesReadStoredAndDeflated) {
    QArchive* zip = nullptr;
    ASSERT_TRUE(QFile::OpenArchive((Install() + "/sample.zip").c_str(), 0, 0, &zip));
    std::string src = std::string(CLIENT_SOURCE_DIR_FOR_TESTS) + "/tests/archive/data/";
    struct {
        const char* name;
        std::string source;
    } entries[] = {{"docs\\stored.TXT", src + "zip_stored.txt"}, {"Docs/Deflated.txt", src + "zip_deflated.txt"}};
    for (const auto& e : entries) {
        std::vector<uint8_t> expected = ReadBytes(e.source);
        // The piece size has to make no difference to the bytes, whether they are fetched one at a
        // time, in sevens, or with a request of 100000.
        for (uint32_t piece : {1u, 7u, 4096u, 100000u}) {
            QFile* file = nullptr;
            ASSERT_EQ(QFile::OpenEx(zip, e.name, 0, &file), 4) << e.name;
            EXPECT_EQ(QFile::GetFileSize(file, nullptr), expected.size());
            std::vector<uint8_t> got;
            std::vector<uint8_t> buf(piece);
            uint32_t count = 0;
            while (QFile::Read(file, buf.data(), piece, &count, nullptr, nullptr) && count > 0) {
                // Just the delivered part of the buffer is taken, as the last piece can be shorter
                // than the buffer.
                got.insert(got.end(), buf.begin(), buf.begin() + count);
            }
            EXPECT_EQ(got, expected) << e.name << " in pieces of " << piece;
            // Seeks answer 1; forward and back to the start land on the right bytes.
            EXPECT_EQ(QFile::SetFilePointer(file, 10, nullptr, 0), 1u);
            // The loop above left the file at its end, so reaching offset 10 was already a move
            // backwards; this byte shows that the data is right after it.
            ASSERT_TRUE(QFile::Read(file, buf.data(), 1, &count, nullptr, nullptr));
            EXPECT_EQ(buf[0], expected[10]);
            EXPECT_EQ(QFile::SetFilePointer(file, 0, nullptr, 0), 1u);
            ASSERT_TRUE(QFile::Read(file, buf.data(), 1, &count, nullptr, nullptr));
            EXPECT_EQ(buf[0], expected[0]);
            // One byte past the size is refused with 0, and the read after it fails too, although
            // the last good position was 1.
            EXPECT_EQ(QFile::SetFilePointer(file, int32_t(expected.size()) + 1, nullptr, 0), 0u);
            EXPECT_FALSE(QFile::Read(file, buf.data(), 1, &count, nullptr, nullptr));
            QFile::Close(file);
        }
    }
    std::vector<std::string> names;
    QFile::List(zip, Collect, &names);
    // The listing gives the names as the zip file spells them, not as they were asked for above,
    // and in the order of its entries.
    EXPECT_EQ(names, (std::vector<std::string>{"Docs\\Stored.txt", "Docs\\Deflated.txt"}));
    // With a second copy open, a name has one entry that answers it: asked
    // through the other archive, no other entry of that name is tried.
    QArchive* copy = nullptr;
    ASSERT_TRUE(QFile::OpenArchive((Install() + "/sample.zip").c_str(), 0, 0, &copy));
    // Which of the two archives answers is left open; the test just demands that exactly one does.
    int opened = 0;
    for (QArchive* through : {zip, copy}) {
        QFile* file = nullptr;
        if (QFile::OpenEx(through, "Docs\\Stored.txt", 0, &file) == 4) {
            ++opened;
            QFile::Close(file);
        } else {
            EXPECT_EQ(file, nullptr);
        }
    }
    EXPECT_EQ(opened, 1);
    QFile::CloseArchive(copy);
    QFile::CloseArchive(zip);
}

// The archive files open now under a name (any case).
int OpenArchiveFiles(const char* name) {
    int open = 0;
    // The reader closes files on its own thread, so the list has to stay locked for the whole walk
    // or a record could go away under it.
    Quarn::QFile::s_filelock.Enter();
    for (Quarn::QFile::FILEREC* rec = Quarn::QFile::s_filelist.Head(); rec != nullptr; rec = Quarn::QFile::s_filelist.Next(rec)) {
        // Each open record adds one, so a file opened twice under the same name counts as two.
        open += QStrCmpI(rec->name, name) == 0 ? 1 : 0;
    }
    Quarn::QFile::s_filelock.Leave();
    return open;
}

// The reader serves requests in order and closes a loaded file once its
// read is done, after it signals the read: the next request's end means
// the close has happened.
TEST_F(FixtureTest, AsynchronousLoadClosesItsFile) {
    // Starting from zero is what gives the later zero its meaning: the load's own file has been
    // closed.
    ASSERT_EQ(OpenArchiveFiles("Text\\Bzip2.txt"), 0);
    std::vector<uint8_t> expected = ReadBytes(Fixtures() + "/expected/base/Text/Bzip2.txt");
    QOVERLAPPED overlapped = {};
    QFile::CreateOverlapped(&overlapped);
    void* data = nullptr;
    uint32_t size = 0;
    // The size is known as soon as the request is queued, but the data may be read just after the
    // wait. The 2 asks for two spare zero bytes, which are checked behind the content.
    ASSERT_TRUE(QFile::Load(nullptr, "Text\\Bzip2.txt", &data, &size, 2, 0, &overlapped));
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(QFile::WaitOverlapped(&overlapped), 0u);
    EXPECT_EQ(0, std::memcmp(data, expected.data(), expected.size()));
    EXPECT_EQ(static_cast<uint8_t*>(data)[size], 0);
    EXPECT_EQ(static_cast<uint8_t*>(data)[size + 1], 0);
    QFile::Unload(data);

    // An asynchronous read at offset 0 of an archive file reads at the
    // file's position and leaves it there.
    QFile* file = nullptr;
    ASSERT_EQ(QFile::Open("Text\\Zlib.txt", &file), 1);
    QFile::SetFilePointer(file, 5000, nullptr, 0);
    char buf[16];
    ASSERT_TRUE(QFile::Read(file, buf, sizeof buf, nullptr, &overlapped, nullptr));
    QFile::WaitOverlapped(&overlapped);
    // The expected bytes were loaded for Bzip2.txt, but both names hold the same source text, as
    // the lossless test checks.
    EXPECT_EQ(0, std::memcmp(buf, expected.data() + 5000, sizeof buf));
    // A move by 0 from the current position reports where the file stands: still 5000, not 5016.
    EXPECT_EQ(QFile::SetFilePointer(file, 0, nullptr, 1), 5000u);
    EXPECT_EQ(OpenArchiveFiles("Text\\Bzip2.txt"), 0);
    EXPECT_EQ(OpenArchiveFiles("Text\\Zlib.txt"), 1);
    QFile::Close(file);
    EXPECT_EQ(OpenArchiveFiles("Text\\Zlib.txt"), 0);
    QFile::DestroyOverlapped(&overlapped);
}

}  // namespace
