// The archive layer's own contract: search order, handles, seeks, sector
// boundaries, keyed archives, settings and the start-up archive list.

#include <gtest/gtest.h>

#include <cstring>

#include "ArchiveTestUtil.h"
#include "archive/Archive.h"
#include "archive/KafRecords.h"
#include "tools/kafwrite/KafWriter.h"

using archivetest::ReadBytes;
using archivetest::TempDir;
using archivetest::WriteBytes;

namespace {

// Multiplying by 31 alone repeats every 256 bytes, which would make all 4096-byte sectors equal
// and hide a read from the wrong one. The shift adds 1 every 512 bytes, so each sector starts 8
// higher than the one before. Two seeds that differ modulo 256 give patterns that differ in every
// byte.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = uint8_t(i * 31 + seed + (i >> 9));
    }
    return v;
}

// With the default flags and methods the data is stored as it is.
KafWriteFile File(const char* name, std::vector<uint8_t> data, uint32_t flags = 0, uint8_t methods = 0) {
    KafWriteFile f;
    f.name = name;
    f.data = std::move(data);
    f.flags = flags;
    f.methods = methods;
    return f;
}

// Creates the parent folders first, so a name such as "Data/patch.KAF" works in a fresh folder. A
// failed write is reported but does not stop the test, and the path is returned either way.
std::string Write(const TempDir& dir, const char* file, const std::vector<KafWriteFile>& files,
                  KafWriteOptions options = {}) {
    std::string error;
    std::string path = dir / file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(KafWriteArchive(path, files, options, &error)) << error;
    return path;
}

// Looks the name up across all open archives, as no archive is given. Missing and empty files both
// give an empty vector; error is set just when the open fails, so it can tell them apart.
std::vector<uint8_t> ReadName(const char* name, uint32_t* error = nullptr) {
    HQFILE file = nullptr;
    if (!QFileOpenFileEx(nullptr, name, 0, &file)) {
        if (error != nullptr) {
            *error = QErrGetLastError();
        }
        return {};
    }
    std::vector<uint8_t> out(QFileGetFileSize(file, nullptr));
    uint32_t got = 0;
    QFileReadFile(file, out.data(), uint32_t(out.size()), &got, nullptr);
    QFileCloseFile(file);
    // A short read shows up as a shorter vector and fails the caller's comparison.
    out.resize(got);
    return out;
}

TEST(KafArchive, EqualPrioritiesSearchTheNewestFirstAndClosesUncover) {
    TempDir dir;
    std::string a = Write(dir, "a.KAF", {File("Same.txt", Pattern(100, 1))});
    std::string b = Write(dir, "b.KAF", {File("Same.txt", Pattern(100, 2))});
    std::string c = Write(dir, "c.KAF", {File("Same.txt", Pattern(100, 3))});
    HQARCHIVE ha, hb, hc;
    ASSERT_TRUE(QFileOpenArchive(a.c_str(), 0, 0, &ha));
    ASSERT_TRUE(QFileOpenArchive(c.c_str(), -1, 0, &hc));
    // Opened last, but the search order is now b, a, c: b goes before a as the newer of two
    // equals, and c stays behind both because of its -1.
    ASSERT_TRUE(QFileOpenArchive(b.c_str(), 0, 0, &hb));
    EXPECT_EQ(ReadName("Same.txt"), Pattern(100, 2));
    QFileCloseArchive(hb);
    EXPECT_EQ(ReadName("Same.txt"), Pattern(100, 1));
    QFileCloseArchive(ha);
    EXPECT_EQ(ReadName("Same.txt"), Pattern(100, 3));
    EXPECT_EQ(QFileCloseArchive(ha), 0);  // a stale handle is refused
    EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_INVALID_HANDLE);
    QFileCloseArchive(hc);
    uint32_t error = 0;
    EXPECT_TRUE(ReadName("Same.txt", &error).empty());
    EXPECT_EQ(error, QFILE_ERROR_FILE_NOT_FOUND);
}

TEST(KafArchive, SeeksSectorBoundariesAndByteReads) {
    TempDir dir;
    // 12365 bytes are three full sectors of 4096 and a last one of 77, so the reads below meet
    // both a sector boundary and a partial sector.
    std::vector<uint8_t> data = Pattern(4096 * 3 + 77, 5);
    std::string path =
        Write(dir, "s.KAF",
              {File("Z.bin", data, KAF_FILE_COMPRESS, QCOMP_ZLIB), File("S.bin", data),
               File("E.bin", data, KAF_FILE_COMPRESS | KAF_FILE_ENCRYPTED | KAF_FILE_FIX_KEY, QCOMP_BZIP2)});
    HQARCHIVE archive;
    ASSERT_TRUE(QFileOpenArchive(path.c_str(), 0, 0, &archive));
    for (const char* name : {"Z.bin", "S.bin", "E.bin"}) {
        HQFILE file;
        ASSERT_EQ(QFileOpenFileEx(archive, name, 0, &file), 1);
        uint8_t buf[16];
        uint32_t got = 0;
        // Ten bytes from 4090 take 6 from the first sector and 4 from the second.
        EXPECT_EQ(QFileSetFilePointer(file, 4090, nullptr, QFILE_BEGIN), 4090u);
        ASSERT_TRUE(QFileReadFile(file, buf, 10, &got, nullptr));
        EXPECT_EQ(0, std::memcmp(buf, &data[4090], 10)) << name;
        EXPECT_EQ(QFileSetFilePointer(file, 4, nullptr, QFILE_BEGIN), 4u);
        // Moving back 10 from position 4 stops at 0 instead of failing.
        EXPECT_EQ(QFileSetFilePointer(file, -10, nullptr, QFILE_CURRENT), 0u);
        // A position past the end is accepted, here 12375; the read there is what fails.
        EXPECT_EQ(QFileSetFilePointer(file, 10, nullptr, QFILE_END), data.size() + 10);
        EXPECT_FALSE(QFileReadFile(file, buf, 1, &got, nullptr));
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_HANDLE_EOF);
        // A high half of 1 asks for a position of 4 GiB, which is refused with the all-ones
        // answer.
        int32_t high = 1;
        EXPECT_EQ(QFileSetFilePointer(file, 0, &high, QFILE_BEGIN), 0xFFFFFFFFu);
        QFileSetFilePointer(file, -100, nullptr, QFILE_END);
        std::vector<uint8_t> tail(200);
        // The read reports failure because 200 bytes were not there, yet it delivers the 100 that
        // were. A caller has to look at the count as well as the result.
        EXPECT_FALSE(QFileReadFile(file, tail.data(), 200, &got, nullptr));
        EXPECT_EQ(got, 100u);
        EXPECT_EQ(0, std::memcmp(tail.data(), &data[data.size() - 100], 100));
        QFileSetFilePointer(file, 0, nullptr, QFILE_BEGIN);
        std::vector<uint8_t> bytes;
        uint8_t one = 0;
        // Reading byte by byte ends with the failed read at the end of the file.
        while (QFileReadFile(file, &one, 1, &got, nullptr)) {
            bytes.push_back(one);
        }
        EXPECT_EQ(bytes, data) << name;
        uint8_t md5[16];
        EXPECT_EQ(QFileGetFileMD5(file, md5), 1);
        QFileCloseFile(file);
        // The variable still holds the old handle value, so this checks that a second close is
        // refused.
        EXPECT_EQ(QFileCloseFile(file), 0);
        EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_INVALID_HANDLE);
    }
    QFileCloseArchive(archive);
}

TEST(KafArchive, KeyedArchiveReadsThroughTheCipherUnit) {
    TempDir dir;
    std::vector<uint8_t> data = Pattern(20000, 9);
    // The stored file's whole sectors are read straight through the align
    // unit, one block per request, as the cipher restarts at each request.
    std::string plain =
        Write(dir, "p.KAF", {File("K.bin", data, KAF_FILE_COMPRESS, QCOMP_ZLIB), File("Stored.bin", data)});
    std::vector<uint8_t> bytes = ReadBytes(plain);
    // The cipher works on whole blocks, so the file is filled up with zeros to the next multiple
    // of 4096: 20500 bytes would become 24576.
    bytes.resize((bytes.size() + 4095) / 4096 * 4096);
    QARC4Key key;
    QARC4PrepareKey("patch key", 9, &key);
    for (size_t off = 0; off < bytes.size(); off += 4096) {
        // Every block starts from a fresh copy of the prepared key. Carrying the state on from
        // block to block would not match a reader that restarts with each request.
        QARC4Key copy = key;
        QARC4ProcessBuffer(&bytes[off], 4096, &copy, &copy);
    }
    WriteBytes(dir / "k.KAF", bytes);
    HQARCHIVE archive;
    // Without the key the same file does not open as an archive, which proves that the enciphered
    // bytes are really in use.
    EXPECT_EQ(QFileOpenArchive((dir / "k.KAF").c_str(), 0, 0, &archive), 0);
    ASSERT_EQ(QFileOpenArchiveEx((dir / "k.KAF").c_str(), 0, QARCHIVE_KEYED, &archive, "patch key", 9), 1);
    EXPECT_EQ(ReadName("K.bin"), data);
    EXPECT_EQ(ReadName("Stored.bin"), data);
    uint32_t verdict = 0;
    // The call's own result and the verdict are separate: it succeeds with 1 and reports that the
    // archive has no signature.
    EXPECT_EQ(QFileAuthenticateArchive(archive, &verdict), 1);
    EXPECT_EQ(verdict, QARCHIVE_AUTH_UNSIGNED);
    QFileCloseArchive(archive);
}

// The extension picks the kind of archive whatever its case; anything else
// (here a KAF archive under another name) is read as a zip file and fails.
TEST(KafArchive, OpenArchiveTakesTheKafExtensionInAnyCase) {
    TempDir dir;
    for (const char* name : {"a.KAF", "b.kaf", "c.Kaf", "d.bin"}) {
        // All four files are written as valid KAF archives, so the name alone decides the outcome.
        std::string path = Write(dir, name, {File("X.txt", Pattern(8, 1))});
        QArchive* archive = nullptr;
        bool kaf = std::strcmp(name, "d.bin") != 0;
        ASSERT_EQ(QFile::OpenArchive(path.c_str(), 0, 0, &archive), kaf ? 1 : 0) << name;
        if (kaf) {
            EXPECT_EQ(archive->type, uint32_t(QARCHIVE_TYPE_KAF)) << name;
            QFile::CloseArchive(archive);
        } else {
            EXPECT_EQ(archive, nullptr);
        }
    }
}

TEST(KafArchive, DiskFilesAndSettings) {
    TempDir dir;
    WriteBytes(dir / "base/Loose.txt", Pattern(10, 1));
    WriteBytes(dir / "outside.txt", Pattern(10, 2));
    std::string path = Write(dir, "d.KAF", {File("Sub\\Loose.txt", Pattern(20, 3))});
    ASSERT_TRUE(QFileSetBasePath((dir / "base").c_str()));
    HQARCHIVE archive;
    ASSERT_TRUE(QFileOpenArchive(path.c_str(), 0, 0, &archive));
    HQFILE file;
    // The disk file lies directly in the base folder, so it is found by the last component of the
    // name. It holds 10 bytes and the archive's file 20, which is how the count below shows which
    // one was opened.
    EXPECT_EQ(QFileOpenFileEx(nullptr, "Sub\\Loose.txt", 3, &file), 2);  // the disk file wins
    uint8_t got[16];
    uint32_t count = 0;
    EXPECT_TRUE(QFileReadFile(file, got, sizeof got, &count, nullptr));  // a short read delivers what there is
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_HANDLE_EOF);
    EXPECT_FALSE(QFileReadFile(file, got, 1, &count, nullptr));  // at the end: nothing, a failure
    EXPECT_EQ(count, 0u);
    QFileCloseFile(file);
    // With flags 0 the disk is not searched, and the same name comes from the archive.
    EXPECT_EQ(QFileOpenFileEx(nullptr, "Sub\\Loose.txt", 0, &file), 1);
    QFileCloseFile(file);
    // Names that leave the base folder never reach the disk.
    EXPECT_EQ(QFileOpenFileEx(nullptr, "..\\outside.txt", 3, &file), 0);
    EXPECT_EQ(QFileOpenFileEx(nullptr, (dir / "outside.txt").c_str(), 3, &file), 0);
    QFileCloseArchive(archive);
    std::string longPath(300, 'x');
    EXPECT_EQ(QFileSetBasePath(longPath.c_str()), 0);
    EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_PATH_TOO_LONG);
    // The base path is shared by the whole process, so it is reset before the temporary folder
    // goes away.
    QFileSetBasePath("");
}

// Only "patch.KAF" (any case) is a patch archive; it overrides every base
// archive, and the base archives follow it by index. A patch that does not
// open leaves the base archives at the front and a null last element.
TEST(KafArchive, StartupArchiveListPriorities) {
    // Reads the priority from the archive record behind the handle; the element must not be null.
    auto priority = [](QArchive* archive) { return static_cast<Quarn::QFile::ARCHIVEREC*>(archive->handle)->priority; };
    TempDir dir;
    Write(dir, "Data/patch.KAF", {File("Which.txt", Pattern(8, 1))});
    // This archive and the next hold the same name with other bytes, so a looser match on "patch"
    // would change what the look-up returns.
    Write(dir, "Data/PATCH-2.kaf", {File("Which.txt", Pattern(8, 2))});
    Write(dir, "Data/patch2.KAF", {File("Which.txt", Pattern(8, 5))});
    Write(dir, "Data/model.KAF", {File("Which.txt", Pattern(8, 3))});
    Write(dir, "Data/dbc.KAF", {File("Dbc.txt", Pattern(8, 4))});
    QFile::SetBasePath(dir.Path().c_str());
    QFile::SetDataPath("Data\\");
    OpenArchives();
    uint32_t count = 0;
    QArchive* const* table = GetArchiveTable(&count);
    // The table has 11 elements, one for the patch and ten for the base archives, even though just
    // a few of the files exist here.
    ASSERT_EQ(count, 11u);
    char name[256];
    QFileGetArchiveName(static_cast<HQARCHIVE>(table[0]->handle), name, sizeof name);
    EXPECT_NE(std::strstr(name, "patch.KAF"), nullptr);
    EXPECT_EQ(priority(table[0]), 11);
    // With the patch in front, base archive n is element n + 1, and element i has priority 11 - i:
    // index 0 gets 10 and index 9 gets 1.
    EXPECT_EQ(GetDataArchive(0), table[1]);
    EXPECT_EQ(priority(table[1]), 10);
    EXPECT_EQ(GetDataArchive(1), nullptr);  // texture.KAF is missing
    EXPECT_EQ(GetDataArchive(9), table[10]);
    EXPECT_EQ(priority(table[10]), 1);
    EXPECT_EQ(ReadName("Which.txt"), Pattern(8, 1));
    CloseArchives();

    WriteBytes(dir / "Data/patch.KAF", Pattern(64, 9));  // not an archive
    OpenArchives();
    table = GetArchiveTable(&count);
    ASSERT_EQ(count, 11u);
    // Without a patch the base archives move up by one, so index 0 is now element 0 and has
    // priority 11 instead of 10.
    EXPECT_EQ(GetDataArchive(0), table[0]);
    EXPECT_EQ(priority(table[0]), 11);
    EXPECT_EQ(table[10], nullptr);
    EXPECT_EQ(ReadName("Which.txt"), Pattern(8, 3));
    CloseArchives();
    QFile::SetBasePath("");
    QFile::SetDataPath("");
}

// With the file layer's reader installed, profiles and scripts read game
// files as the file layer finds them: loose files without regard to case,
// then the archives; without it, or for a file the layer does not hold, the
// disk by the client path.
TEST(KafArchive, LayersBelowReadGameFilesThroughTheFileLayer) {
    TempDir dir;
    WriteBytes(dir / "base/Sub/Zyn.ini", {'[', 'Z', ']', '\n', 'k', '=', '7', '\n'});
    std::string path = Write(dir, "r.KAF", {File("Scripts\\Inside.xvr", {'s', 'e', 't', ' ', 'x', ' ', '1'})});
    ASSERT_TRUE(QFileSetBasePath((dir / "base").c_str()));
    QFile::RebuildHash();
    HQARCHIVE archive = nullptr;
    ASSERT_TRUE(QFileOpenArchive(path.c_str(), 0, 0, &archive));
    // From here on the profile and script readers go through the file layer, until the reader is
    // set back to null below.
    QFileInstallGameFileReader();
    void* profile = ProfileCreate();
    // The disk has "Sub/Zyn.ini", so success shows that the look-up ignores case even where the
    // file system does not.
    ASSERT_EQ(ProfileReadFile(profile, "SUB\\zyn.INI"), 1);
    int32_t value = 0;
    EXPECT_EQ(ProfileGetValue(profile, "Z", "k", &value, 0), 1);
    EXPECT_EQ(value, 7);
    ProfileClose(profile);
    uint32_t size = 0;
    void* script = OsLoadGameFile("Scripts\\Inside.xvr", &size, 1024);
    ASSERT_NE(script, nullptr);
    // Building the string from the bare pointer relies on a zero byte after the 7 bytes of
    // content.
    EXPECT_EQ(std::string(static_cast<char*>(script)), "set x 1");
    QMemFree(script, "test", 0, 0);
    // With the reader gone just the disk is left, and this script exists only inside the archive,
    // so the same call now gives null.
    OsSetGameFileReader(nullptr);
    EXPECT_EQ(OsLoadGameFile("Scripts\\Inside.xvr", &size, 1024), nullptr);
    QFileCloseArchive(archive);
    QFileSetBasePath("");
    QFile::Destroy();  // the folder hash the look-ups built
}

}  // namespace
