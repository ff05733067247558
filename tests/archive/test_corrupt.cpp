// Corrupted archives and zip files: each gives the specified error or the
// fatal corrupt-data report, never a memory error (this runs under ASan).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ArchiveTestUtil.h"
#include "archive/Archive.h"
#include "archive/KafConstants.h"
#include "archive/KafFormat.h"
#include "tools/kafwrite/KafWriter.h"

using archivetest::Fixtures;
using archivetest::ReadBytes;
using archivetest::TempDir;
using archivetest::WriteBytes;

namespace {

// Damages archive and zip bytes in memory, writes them to a temporary folder and opens them
// through the public calls, comparing results and last errors. OpenMutated covers refusals of a
// whole archive, OpenEdited changes one name's slot and block through EditTables, and ReadMutated
// uses Locate to find a file's stored bytes and damage them. The last error is state shared by the
// calls, so the helpers clear it just before the call they measure. Fatal reports are checked in
// death tests, whose statement runs in a child process.
constexpr uint32_t kHeader = 1024;  // the base fixture's header offset

std::vector<uint8_t> Base() { return ReadBytes(Fixtures() + "/install/Data/base.KAF"); }

// Opens a mutated copy of the base archive; returns the last error (0 when it opened).
uint32_t OpenMutated(const std::function<void(std::vector<uint8_t>&)>& mutate) {
    // The folder is declared first so that it is removed last, after the archive in it has been
    // closed.
    TempDir dir;
    std::vector<uint8_t> bytes = Base();
    mutate(bytes);
    WriteBytes(dir / "x.KAF", bytes);
    HQARCHIVE archive = nullptr;
    // Clears what an earlier call left, so the value returned below belongs to this open.
    QErrSetLastError(0);
    if (QFileOpenArchive((dir / "x.KAF").c_str(), 0, 0, &archive)) {
        QFileCloseArchive(archive);
        return 0;
    }
    // A refused open must also leave the caller's handle null.
    EXPECT_EQ(archive, nullptr);
    return QErrGetLastError();
}

TEST(CorruptArchive, BadHeadersAndTablesAreNotArchives) {
    // Each edit pokes one header field at its byte offset from kHeader: 4 header size, 14 sector
    // size shift, 16 hash table offset, 24 hash count, 28 block count. Table offsets count from
    // the header, not from the start of the file, so storing b.size() at 16 points 1024 bytes past
    // the end.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> mutate;
    } cases[] = {
        {"truncated header", [](auto& b) { b.resize(kHeader + 20); }},
        {"header is the whole file",
         [](auto& b) {
             b.erase(b.begin(), b.begin() + kHeader);
             b.resize(32);
         }},
        {"hash count not a power of two", [](auto& b) { QStoreU32(&b[kHeader + 24], 48); }},
        {"hash count zero", [](auto& b) { QStoreU32(&b[kHeader + 24], 0); }},
        {"hash count above 65536", [](auto& b) { QStoreU32(&b[kHeader + 24], 65537); }},
        {"block count above 65536", [](auto& b) { QStoreU32(&b[kHeader + 28], 0x10001); }},
        {"sector size shift out of range", [](auto& b) { QStoreU16(&b[kHeader + 14], 40); }},
        {"hash table past the end", [](auto& b) { QStoreU32(&b[kHeader + 16], uint32_t(b.size())); }},
        {"block table cut short", [](auto& b) { b.resize(b.size() - 8); }},
        {"more blocks than the table holds",
         [](auto& b) { QStoreU32(&b[kHeader + 28], QLoadU32(&b[kHeader + 28]) + 3); }},
        {"header id wrong", [](auto& b) { b[kHeader] = 'X'; }},
        {"header size below 32", [](auto& b) { QStoreU32(&b[kHeader + 4], 31); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenMutated(c.mutate), QFILE_ERROR_NOT_AN_ARCHIVE) << c.what;
    }
    // The control case: an untouched copy opens, so the refusals above come from the edits and not
    // from the fixture or the copying.
    EXPECT_EQ(OpenMutated([](auto&) {}), 0u);
}

// Rewrites the base archive's hash and block tables through `edit`, which
// sees them deciphered and in memory form.
void EditTables(std::vector<uint8_t>& b,
                const std::function<void(std::vector<_HASHENTRY>&, std::vector<_BLOCKENTRY>&)>& edit) {
    _ARCHIVEHEADER h;
    ASSERT_TRUE(KafLoadHeader(&b[kHeader], &h));
    // These pointers reach into b itself, so the tables are deciphered, rewritten and enciphered
    // in place. The edit gets only the two vectors and cannot resize b under them.
    uint8_t* hashBytes = &b[kHeader + h.hashoffset];
    uint8_t* blockBytes = &b[kHeader + h.blockoffset];
    // The keys come from fixed table names, not from the tables' place or content, so the same two
    // keys serve to decipher and to encipher again.
    uint32_t hashKey = Quarn::QFile::Hash(KafConstants::kHashTableKeyName, KafConstants::HASH_KEY);
    uint32_t blockKey = Quarn::QFile::Hash(KafConstants::kBlockTableKeyName, KafConstants::HASH_KEY);
    Quarn::QFile::Decipher(hashBytes, h.hashcount * KAF_HASH_ENTRY_SIZE, hashKey);
    Quarn::QFile::Decipher(blockBytes, h.blockcount * KAF_BLOCK_ENTRY_SIZE, blockKey);
    std::vector<_HASHENTRY> hashes(h.hashcount);
    std::vector<_BLOCKENTRY> blocks(h.blockcount);
    for (uint32_t i = 0; i < h.hashcount; ++i) {
        KafLoadHashEntry(hashBytes + i * KAF_HASH_ENTRY_SIZE, &hashes[i]);
    }
    for (uint32_t i = 0; i < h.blockcount; ++i) {
        KafLoadBlockEntry(blockBytes + i * KAF_BLOCK_ENTRY_SIZE, &blocks[i]);
    }
    // The edit may change entries but must keep both vectors at their length, because the loops
    // below store exactly hashcount and blockcount entries.
    edit(hashes, blocks);
    for (uint32_t i = 0; i < h.hashcount; ++i) {
        KafStoreHashEntry(hashBytes + i * KAF_HASH_ENTRY_SIZE, hashes[i]);
    }
    for (uint32_t i = 0; i < h.blockcount; ++i) {
        KafStoreBlockEntry(blockBytes + i * KAF_BLOCK_ENTRY_SIZE, blocks[i]);
    }
    // The reader expects enciphered tables. Left plain, they would be refused as garbage and the
    // test would no longer show the effect of the edit.
    Quarn::QFile::Encipher(hashBytes, h.hashcount * KAF_HASH_ENTRY_SIZE, hashKey);
    Quarn::QFile::Encipher(blockBytes, h.blockcount * KAF_BLOCK_ENTRY_SIZE, blockKey);
}

// The first slot that names a block.
_HASHENTRY& Named(std::vector<_HASHENTRY>& hashes) {
    for (_HASHENTRY& e : hashes) {
        if (e.blockindex != KAF_HASH_EMPTY && e.blockindex != KAF_HASH_DELETED) {
            return e;
        }
    }
    // A reference has to be returned even when nothing was found, so the failure is recorded and
    // slot 0 stands in.
    ADD_FAILURE() << "no named slot";
    return hashes[0];
}

// Opens a name in a copy of the base archive whose slot for that name and
// its block were edited; returns the open's result and the last error.
std::pair<int, uint32_t> OpenEdited(const char* name, const std::function<void(_HASHENTRY&, _BLOCKENTRY&)>& edit) {
    TempDir dir;
    std::vector<uint8_t> bytes = Base();
    EditTables(bytes, [&](auto& hashes, auto& blocks) {
        // The slot is found by comparing both name hashes over the whole table rather than by
        // probing from a start index, so the helper does not depend on the reader's own look-up.
        // The bound on blockindex keeps blocks[e.blockindex] inside the vector.
        uint32_t a = Quarn::QFile::Hash(name, KafConstants::HASH_NAME_A);
        uint32_t b = Quarn::QFile::Hash(name, KafConstants::HASH_NAME_B);
        for (_HASHENTRY& e : hashes) {
            if (e.namehasha == a && e.namehashb == b && e.blockindex < blocks.size()) {
                edit(e, blocks[e.blockindex]);
                // Leaves the lambda after the first match, so the failure below is reached only
                // when no slot fits the name.
                return;
            }
        }
        ADD_FAILURE() << "no slot for " << name;
    });
    WriteBytes(dir / "x.KAF", bytes);
    HQARCHIVE archive = nullptr;
    EXPECT_EQ(QFileOpenArchive((dir / "x.KAF").c_str(), 0, 0, &archive), 1);
    HQFILE file = nullptr;
    // Cleared after the archive is open, so the error returned belongs to the file's open alone.
    QErrSetLastError(0);
    int result = QFileOpenFileEx(archive, name, 0, &file);
    uint32_t error = QErrGetLastError();
    if (file != nullptr) {
        QFileCloseFile(file);
    }
    QFileCloseArchive(archive);
    return {result, error};
}

// Only neutral entries answer the client's look-ups, and only blocks that
// say they exist are opened.
TEST(CorruptArchive, LookUpsTakeNeutralEntriesOfExistingBlocks) {
    // The two errors tell the stages apart: a slot with another locale or platform is passed over,
    // so the name is not found, while a slot that matches but leads to a block without the exists
    // flag is found and then refused.
    struct Case {
        const char* what;
        std::function<void(_HASHENTRY&, _BLOCKENTRY&)> edit;
        int result;
        uint32_t error;
    } cases[] = {
        {"as written", [](_HASHENTRY&, _BLOCKENTRY&) {}, 1, 0},
        {"another locale", [](_HASHENTRY& e, _BLOCKENTRY&) { e.entryLocale = 5; }, 0, QFILE_ERROR_FILE_NOT_FOUND},
        {"another platform", [](_HASHENTRY& e, _BLOCKENTRY&) { e.platform = 1; }, 0, QFILE_ERROR_FILE_NOT_FOUND},
        {"block without the exists flag", [](_HASHENTRY&, _BLOCKENTRY& b) { b.flags &= ~KAF_FILE_EXISTS; }, 0,
         QFILE_ERROR_INVALID_FILE_ENTRY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenEdited("Text\\Stored.txt", c.edit), std::make_pair(c.result, c.error)) << c.what;
    }
}

// Tables that contradict each other come from a damaged file: the archive
// is refused, the client goes on.
TEST(CorruptArchive, TablesThatContradictEachOtherAreNotArchives) {
    // Block indexes run from 0 to blocks.size() - 1, so blocks.size() is the smallest index that
    // is out of range.
    EXPECT_EQ(OpenMutated([](auto& b) {
                  EditTables(b, [](auto& hashes, auto& blocks) { Named(hashes).blockindex = uint32_t(blocks.size()); });
              }),
              QFILE_ERROR_NOT_AN_ARCHIVE)
        << "a slot naming a block past the table";
    EXPECT_EQ(OpenMutated([](auto& b) {
                  EditTables(b, [](auto& hashes, auto& blocks) {
                      _HASHENTRY& slot = Named(hashes);
                      // The block is flagged before the slot is overwritten, because slot is a
                      // reference into the table and its old blockindex is the only way to the
                      // block.
                      blocks[slot.blockindex].flags |= KAF_FILE_DELETE_MARKER;
                      slot.blockindex = KAF_HASH_DELETED;
                  });
              }),
              QFILE_ERROR_NOT_AN_ARCHIVE)
        << "a deletion marker no slot names";
    // The same edit keeping the name is a valid deletion marker.
    EXPECT_EQ(OpenMutated([](auto& b) {
                  EditTables(b, [](auto& hashes, auto& blocks) {
                      blocks[Named(hashes).blockindex].flags |= KAF_FILE_DELETE_MARKER;
                  });
              }),
              0u);
}

// The fixture's header lies at 1024, so a search limited to offset 0 must miss it. The refused
// flag gives an error of its own, and the same file opens with no flags, which shows that the
// flags alone caused both refusals.
TEST(CorruptArchive, HeaderSearchAndFlag8) {
    TempDir dir;
    WriteBytes(dir / "x.KAF", Base());
    HQARCHIVE archive = nullptr;
    EXPECT_EQ(QFileOpenArchive((dir / "x.KAF").c_str(), 0, QARCHIVE_HEADER_AT_0, &archive), 0);
    EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_NOT_AN_ARCHIVE);
    EXPECT_EQ(QFileOpenArchive((dir / "x.KAF").c_str(), 0, QARCHIVE_REFUSED, &archive), 0);
    EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_BAD_OPEN_FLAG);
    ASSERT_EQ(QFileOpenArchive((dir / "x.KAF").c_str(), 0, 0, &archive), 1);
    QFileCloseArchive(archive);
}

// A compressed file of the base archive: its place and its sector table.
struct Located {
    uint32_t offset;
    uint32_t size;
};

// Asks the library itself where the file's data starts and how long the file is when unpacked. It
// needs an undamaged archive at the path, and closes it again so that the caller can rewrite the
// file. The offset counts from the start of the archive file, so it indexes the raw bytes
// directly.
Located Locate(const std::string& path, const char* name) {
    HQARCHIVE archive = nullptr;
    HQFILE file = nullptr;
    EXPECT_EQ(QFileOpenArchive(path.c_str(), 0, 0, &archive), 1);
    EXPECT_EQ(QFileOpenFileEx(archive, name, 0, &file), 1);
    Located at = {QFileGetFileStartingLocation(file), QFileGetFileSize(file, nullptr)};
    QFileCloseFile(file);
    QFileCloseArchive(archive);
    return at;
}

// Reads a whole file of a mutated copy; returns {result, bytes, last error}.
struct ReadResult {
    int ok;
    uint32_t bytes;
    uint32_t error;
};

ReadResult ReadMutated(const char* name, const std::function<void(std::vector<uint8_t>&, Located)>& mutate) {
    TempDir dir;
    std::string path = dir / "x.KAF";
    std::vector<uint8_t> bytes = Base();
    // The intact copy goes to disk first because Locate opens it by path; the damaged bytes
    // replace it below.
    WriteBytes(path, bytes);
    Located at = Locate(path, name);
    mutate(bytes, at);
    WriteBytes(path, bytes);
    HQARCHIVE archive = nullptr;
    HQFILE file = nullptr;
    // Both opens must still succeed, so a mutation may touch the file's stored data but not the
    // header or the tables.
    EXPECT_EQ(QFileOpenArchive(path.c_str(), 0, 0, &archive), 1);
    EXPECT_EQ(QFileOpenFileEx(archive, name, 0, &file), 1);
    std::vector<uint8_t> out(at.size);
    ReadResult r = {0, 0, 0};
    QErrSetLastError(0);
    r.ok = QFileReadFile(file, out.data(), at.size, &r.bytes, nullptr);
    r.error = QErrGetLastError();
    QFileCloseFile(file);
    QFileCloseArchive(archive);
    return r;
}

TEST(CorruptArchive, SectorTablesThatCannotBeUsedReadNothing) {
    // A compressed file's data begins with a table of 32-bit sector offsets, counted from the
    // start of that data. Sector i runs from entry i to entry i + 1, so changing entry 1, at byte
    // 4, changes the end of the first sector.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, Located)> mutate;
    } cases[] = {
        {"sector offsets past the end of the file",
         [](auto& b, Located at) {
             for (uint32_t i = 0; i < 3; ++i) {
                 // The values still rise (0x7FFF0000, 0x7FFF0064, 0x7FFF00C8), so only their range
                 // is wrong and not their order.
                 QStoreU32(&b[at.offset + i * 4], 0x7FFF0000u + i * 100);
             }
         }},
        {"decreasing sector offsets", [](auto& b, Located at) { QStoreU32(&b[at.offset + 4], 3); }},
        {"a sector longer than a sector",
         [](auto& b, Located at) { QStoreU32(&b[at.offset + 4], QLoadU32(&b[at.offset]) + 5000); }},
    };
    for (const Case& c : cases) {
        ReadResult r = ReadMutated("Text\\Zlib.txt", c.mutate);
        // A bad sector table is an ordinary read failure with no bytes handed out, unlike damaged
        // sector contents, which end the process in the next test.
        EXPECT_EQ(r.ok, 0) << c.what;
        EXPECT_EQ(r.bytes, 0u) << c.what;
        EXPECT_EQ(r.error, QFILE_ERROR_HANDLE_EOF) << c.what;
    }
}

TEST(CorruptArchiveDeathTest, CorruptSectorDataIsFatal) {
    EXPECT_DEATH(ReadMutated("Text\\Zlib.txt",
                             [](auto& b, Located at) {
                                 uint32_t first = QLoadU32(&b[at.offset]);
                                 // Starts at 1 because the sector's first byte is the mask that
                                 // names its compression methods. Leaving it alone sends the
                                 // damaged bytes to zlib, whose failure gives the code expected
                                 // below.
                                 for (uint32_t i = 1; i < 40; ++i) {
                                     b[at.offset + first + i] ^= 0xA5;
                                 }
                             }),
                 "0x85100083");
}

TEST(CorruptArchiveDeathTest, WrongCrcInAttributesIsFatalWithTheCheckOn) {
    TempDir dir;
    std::vector<KafWriteFile> files(1);
    files[0].name = "Checked.txt";
    files[0].data.assign(9000, 'c');
    files[0].flags = KAF_FILE_COMPRESS;
    files[0].methods = QCOMP_ZLIB;
    // The data is packed correctly and only the recorded checksum is wrong, so nothing but the
    // checksum comparison can object to it.
    files[0].badCrc = true;
    std::string error;
    ASSERT_TRUE(KafWriteArchive(dir / "crc.KAF", files, KafWriteOptions{}, &error)) << error;
    auto readAll = [&](uint32_t option) {
        // The option is set before the archive is opened, so it is in force for the open as well
        // as for the read.
        QuarnSetOption(QOPT_ARCHIVE_FLAG, &option, 4);
        HQARCHIVE archive = nullptr;
        HQFILE file = nullptr;
        QFileOpenArchive((dir / "crc.KAF").c_str(), 0, 0, &archive);
        QFileOpenFileEx(archive, "Checked.txt", 0, &file);
        std::vector<uint8_t> out(9000);
        uint32_t got = 0;
        int ok = QFileReadFile(file, out.data(), 9000, &got, nullptr);
        QFileCloseFile(file);
        QFileCloseArchive(archive);
        return ok;
    };
    EXPECT_EQ(readAll(0), 1);
    // The death test's statement runs in a child process, so the option it turns on does not stay
    // on for later tests.
    EXPECT_DEATH(readAll(1), "0x85100083");
}

TEST(CorruptZip, TruncatedOrMalformedZipsDoNotOpen) {
    std::vector<uint8_t> zip = ReadBytes(Fixtures() + "/install/sample.zip");
    // The edits subtract from the size without checking it; this keeps a missing or tiny fixture
    // from wrapping those offsets.
    ASSERT_GT(zip.size(), 200u);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> mutate;
    } cases[] = {
        {"cut before the end record", [](auto& z) { z.resize(z.size() - 10); }},
        {"cut in the middle", [](auto& z) { z.resize(z.size() / 2); }},
        {"central directory name of 300 bytes",
         [](auto& z) {
             // The end record is the last 22 bytes, as the fixture has no comment, and holds the
             // central directory's offset at 16. The edits follow it to the first central record,
             // where 10 is the method, 28 the name length and 42 the local header's offset.
             uint32_t cd = QLoadU32(&z[z.size() - 22 + 16]);
             QStoreU16(&z[cd + 28], 300);
         }},
        {"central directory offset past the end",
         [](auto& z) { QStoreU32(&z[z.size() - 22 + 16], uint32_t(z.size() + 100)); }},
        {"method 12",
         [](auto& z) {
             uint32_t cd = QLoadU32(&z[z.size() - 22 + 16]);
             QStoreU16(&z[cd + 10], 12);
         }},
        {"entry counts disagree", [](auto& z) { QStoreU16(&z[z.size() - 22 + 8], 1); }},
        {"disk numbers disagree", [](auto& z) { QStoreU16(&z[z.size() - 22 + 4], 1); }},
        {"local name differs in case only",
         [](auto& z) {
             uint32_t cd = QLoadU32(&z[z.size() - 22 + 16]);
             uint32_t local = QLoadU32(&z[cd + 42]);
             // The local name starts 30 bytes into the local header, and flipping 0x20 changes the
             // case of an ASCII letter. The central name keeps its spelling, so the two differ by
             // that alone.
             z[local + 30] ^= 0x20;
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<uint8_t> bytes = zip;
        c.mutate(bytes);
        WriteBytes(dir / "x.zip", bytes);
        EXPECT_EQ(ZipFileOpenArchive((dir / "x.zip").c_str()), nullptr) << c.what;
        // This look-up takes no archive handle, so it would show a refused zip that had still been
        // left among the open ones.
        EXPECT_FALSE(ZipFileFileExists("Docs\\Stored.txt")) << c.what;
    }
}

// The end record is the first signature of the file's last 65558 bytes: a
// comment after it that holds the signature bytes does not replace it.
TEST(CorruptZip, CommentHoldingTheEndSignatureStillOpens) {
    std::vector<uint8_t> bytes = ReadBytes(Fixtures() + "/install/sample.zip");
    // Proves that the fixture has no comment of its own, on which the offsets from the end below
    // rely.
    ASSERT_EQ(QLoadU32(&bytes[bytes.size() - 22]), 0x06054B50u);
    // A comment that is a second end record of its own, pointing nowhere.
    std::vector<uint8_t> comment(22, 0);
    QStoreU32(&comment[0], 0x06054B50u);
    QStoreU16(&comment[8], 1);
    QStoreU16(&comment[10], 1);
    // An offset far outside the file: a reader that took this record for the real one could not
    // open the zip.
    QStoreU32(&comment[16], 0x7FFFFFF0u);
    // The last two bytes of the real end record are its comment length. It becomes 22, so the
    // appended bytes are a properly declared comment.
    QStoreU16(&bytes[bytes.size() - 2], uint16_t(comment.size()));
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    TempDir dir;
    WriteBytes(dir / "x.zip", bytes);
    ZipFileArchive* zip = ZipFileOpenArchive((dir / "x.zip").c_str());
    ASSERT_NE(zip, nullptr);
    EXPECT_TRUE(ZipFileFileExists("Docs\\Stored.txt"));
    ZipFileCloseArchive(reinterpret_cast<unsigned long>(zip));
}

TEST(CorruptZip, StoredReadsStopAtTheEntry) {
    ZipFileArchive* zip = ZipFileOpenArchive((Fixtures() + "/install/sample.zip").c_str());
    ASSERT_NE(zip, nullptr);
    ZipFileFCB* fcb = ZipFileOpenFile("Docs\\Stored.txt", reinterpret_cast<unsigned long>(zip));
    ASSERT_NE(fcb, nullptr);
    std::vector<uint8_t> buf(4096, 0xEE);
    uint32_t got = 0;
    EXPECT_EQ(ZipFileReadFile(fcb, buf.data(), 4096, &got), 1);
    // Asking for more than the entry holds still succeeds and gives the entry's size. The 0xEE
    // fill shows whether the byte after it was touched, which needs an entry shorter than the
    // buffer.
    EXPECT_EQ(got, ZipFileGetFileSize(fcb));
    EXPECT_EQ(buf[got], 0xEE);
    // At the end a read succeeds with 0 bytes, whereas QFileReadFile reports a short read as a
    // failure with an end-of-file error.
    EXPECT_EQ(ZipFileReadFile(fcb, buf.data(), 4096, &got), 1);
    EXPECT_EQ(got, 0u);
    ZipFileCloseFile(fcb);
    ZipFileCloseArchive(reinterpret_cast<unsigned long>(zip));
}

// A deflated entry whose stream inflates to more than its directory states
// hands out no byte past the stated size (callers size buffers from it).
TEST(CorruptZip, DeflatedReadsStopAtTheStatedSize) {
    std::vector<uint8_t> bytes = ReadBytes(Fixtures() + "/install/sample.zip");
    // The central record of the deflated entry: state 10 bytes.
    const std::string name = "Docs/Deflated.txt";
    uint32_t cd = QLoadU32(&bytes[bytes.size() - 22 + 16]);
    bool patched = false;
    // Walks the central records until the signature changes. The bound keeps the 46 fixed bytes
    // inside the buffer, and the step adds the lengths of the name, extra field and comment that
    // follow them.
    for (uint32_t at = cd; at + 46 <= bytes.size() && QLoadU32(&bytes[at]) == 0x02014B50u;) {
        uint32_t nameLength = QLoadU16(&bytes[at + 28]);
        if (std::string(reinterpret_cast<const char*>(&bytes[at + 46]), nameLength) == name) {
            // Only the stated unpacked size changes; the compressed size and the stream stay as
            // they were, so the stream still inflates to more than 10 bytes.
            QStoreU32(&bytes[at + 24], 10);
            patched = true;
        }
        at += 46 + nameLength + QLoadU16(&bytes[at + 30]) + QLoadU16(&bytes[at + 32]);
    }
    ASSERT_TRUE(patched);
    TempDir dir;
    WriteBytes(dir / "x.zip", bytes);
    ZipFileArchive* zip = ZipFileOpenArchive((dir / "x.zip").c_str());
    ASSERT_NE(zip, nullptr);
    ZipFileFCB* fcb = ZipFileOpenFile("Docs\\Deflated.txt", reinterpret_cast<unsigned long>(zip));
    ASSERT_NE(fcb, nullptr);
    std::vector<uint8_t> buf(4096, 0xEE);
    uint32_t total = 0;
    uint32_t got = 0;
    // Reads on after the first result, since surplus bytes might come only from a later call. It
    // stops at a failure or at 0 bytes, and the count of 8 ends the loop if neither comes.
    for (int i = 0; i < 8 && ZipFileReadFile(fcb, buf.data() + total, 4096 - total, &got) && got != 0; ++i) {
        total += got;
    }
    EXPECT_EQ(total, 10u);
    EXPECT_EQ(buf[10], 0xEE);
    ZipFileCloseFile(fcb);
    ZipFileCloseArchive(reinterpret_cast<unsigned long>(zip));
}

}  // namespace

// An archive file shorter than its block table says: the tables are moved
// into a leading filler file and the file is cut inside or at the very end
// of the last file's data. A file whose stored bytes do not fit is refused
// at open; one that ends exactly at the end of the archive file reads whole,
// whole or sector by sector, sector file or single unit, never past the end.
TEST(CorruptArchive, DataCutShortIsRefusedAndDataUpToTheEndReads) {
    struct Case {
        const char* what;
        uint32_t flags;
        // The data is stored uncompressed, so this counts file bytes and stored bytes alike: 10000
        // cuts the file in half and 20000 keeps it whole.
        uint32_t keep;  // bytes of the last file's data left in the archive file
    } cases[] = {
        {"sector file cut", 0, 10000},
        {"single-unit file cut", KAF_FILE_SINGLE_UNIT, 10000},
        {"sector file ending the archive", 0, 20000},
        {"single-unit file ending the archive", KAF_FILE_SINGLE_UNIT, 20000},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir / "cut.KAF";
        std::vector<KafWriteFile> files(2);
        files[0].name = "Filler.bin";
        files[0].data.assign(8192, 0);
        files[1].name = "Big.bin";
        for (uint32_t i = 0; i < 20000; ++i) {
            // The i >> 8 term makes the sectors differ: i * 7 alone repeats every 256 bytes, while
            // with it bytes 0 and 4096 are 0 and 16. A sector read from the wrong place therefore
            // shows.
            files[1].data.push_back(uint8_t(i * 7 + (i >> 8)));
        }
        files[1].flags = c.flags;
        KafWriteOptions options;
        // Without these extra files Big.bin is the last data in the archive, so cutting the end
        // damages nothing else.
        options.listfile = false;
        options.attributes = false;
        std::string error;
        ASSERT_TRUE(KafWriteArchive(path, files, options, &error)) << error;
        std::vector<uint8_t> bytes = ReadBytes(path);
        Located filler = Locate(path, "Filler.bin");
        Located big = Locate(path, "Big.bin");
        _ARCHIVEHEADER h;
        ASSERT_TRUE(KafLoadHeader(bytes.data(), &h));
        // The span from the start of the hash table to the end of the block table, at 16 bytes a
        // block. The header lies at 0 here, so the table offsets are also offsets in the file.
        uint32_t tables = (h.blockoffset + h.blockcount * 16) - h.hashoffset;
        ASSERT_LE(tables, filler.size) << c.what;
        // The tables move as they are, still enciphered, since their keys do not depend on their
        // position. They overwrite the filler's zeros, which are not read afterwards.
        std::memmove(&bytes[filler.offset], &bytes[h.hashoffset], tables);
        // Must come before hashoffset is replaced, because the distance between the two tables is
        // taken from the old values.
        h.blockoffset = filler.offset + (h.blockoffset - h.hashoffset);
        h.hashoffset = filler.offset;
        KafStoreHeader(bytes.data(), h);
        bytes.resize(big.offset + c.keep);
        WriteBytes(path, bytes);

        HQARCHIVE archive = nullptr;
        ASSERT_EQ(QFileOpenArchive(path.c_str(), 0, 0, &archive), 1) << c.what;
        HQFILE file = nullptr;
        if (c.keep < 20000) {
            // The archive itself opens, since its tables are whole; only the file whose data runs
            // past the end is refused.
            EXPECT_EQ(QFileOpenFileEx(archive, "Big.bin", 0, &file), 0) << c.what;
            EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_INVALID_FILE_ENTRY) << c.what;
            QFileCloseArchive(archive);
            continue;
        }
        ASSERT_EQ(QFileOpenFileEx(archive, "Big.bin", 0, &file), 1) << c.what;
        std::vector<uint8_t> out(20001, 0xEE);
        uint32_t got = 0;
        QErrSetLastError(0);
        // Asks for one byte more than the file has: the call reports failure with an end-of-file
        // error, yet delivers all 20000 bytes and leaves the byte after them alone.
        EXPECT_EQ(QFileReadFile(file, out.data(), 20001, &got, nullptr), 0) << c.what;
        EXPECT_EQ(got, 20000u) << c.what;
        EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_HANDLE_EOF) << c.what;
        EXPECT_TRUE(std::equal(files[1].data.begin(), files[1].data.end(), out.begin())) << c.what;
        EXPECT_EQ(out[20000], 0xEE) << c.what;
        QFileSetFilePointer(file, 0, nullptr, 0);
        std::vector<uint8_t> sectors;
        std::vector<uint8_t> sector(4096);
        // 20000 bytes make four full reads of 4096 and one of 3616. That short read returns 0 but
        // still carries data, so the loop ends only when a read fails and brings nothing.
        while (QFileReadFile(file, sector.data(), 4096, &got, nullptr) == 1 || got != 0) {
            sectors.insert(sectors.end(), sector.begin(), sector.begin() + got);
        }
        EXPECT_EQ(sectors, files[1].data) << c.what;
        QFileCloseFile(file);
        QFileCloseArchive(archive);
    }
}
