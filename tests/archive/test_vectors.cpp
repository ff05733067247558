// Known answers of the archive's cipher table, name hash and table cipher,
// computed without the client's code by tests/archive/data/kaf_vectors.py
// from the algorithms as written: a wrong constant on both sides (reader and
// writer) still fails here. And a sector stored with one method but flagged
// with another is corrupt data, never zeros read as success.

#include <gtest/gtest.h>

#include <cstring>

#include "ArchiveTestUtil.h"
#include "archive/Archive.h"
#include "archive/KafConstants.h"
#include "archive/KafFormat.h"
#include "tools/kafwrite/KafWriter.h"

namespace {

using Quarn::QFile::Decipher;
using Quarn::QFile::Encipher;
using Quarn::QFile::Hash;
using Quarn::QFile::HashSource;

TEST(KafVectors, TableHashAndCipherMatchTheIndependentScript) {
    const uint32_t* table = HashSource();
    EXPECT_EQ(table[0], 0x40aec71fu);
    EXPECT_EQ(table[1], 0x91e00c19u);
    EXPECT_EQ(table[2], 0x9c0fe128u);
    EXPECT_EQ(table[1279], 0x61e90b03u);

    struct Case {
        const char* name;
        uint32_t hashes[4];  // bucket, first check, second check, key
    } cases[] = {
        {"(hash index)", {0x7710f3ca, 0x8e52735b, 0x275a299c, 0xbe5a3f2c}},
        {"(block index)", {0x669f90e9, 0xee3cc96e, 0xcd0f55c3, 0xeeada9fb}},
        {"Interface\\GlueXML\\GlueStrings.lua", {0x74525e71, 0x83f5d65a, 0xef60e5ef, 0x7cca962f}},
        {"interface/gluexml/GLUESTRINGS.LUA", {0x74525e71, 0x83f5d65a, 0xef60e5ef, 0x7cca962f}},
        {"a", {0x6cab6606, 0x9066f4a3, 0xd95bc36b, 0xdf83e04f}},
    };
    for (const Case& c : cases) {
        for (uint32_t kind = 0; kind < 4; ++kind) {
            EXPECT_EQ(Hash(c.name, kind), c.hashes[kind]) << c.name << " kind " << kind;
        }
    }
    // A file's key is the key hash of its last component (after ':' and the
    // last separator; a '/' separates too, so a name asked for with forward
    // slashes deciphers), mixed with its offset and size when the block asks.
    struct KeyCase {
        const char* name;
        uint32_t flags;
        uint32_t key;
    } keys[] = {
        {"a", 0, 0xdf83e04f},
        {"Dir\\Sub\\a", 0, 0xdf83e04f},
        {"dir/sub/a", 0, 0xdf83e04f},
        {"x:a", 0, 0xdf83e04f},
        {"Dir\\a", KAF_FILE_ENCRYPTED, 0xdf83e04f},
        {"Dir\\a", KAF_FILE_ENCRYPTED | KAF_FILE_FIX_KEY, 0xdf83e17f},  // (key + 0x100) ^ 0x30
    };
    for (const KeyCase& k : keys) {
        EXPECT_EQ(Quarn::QFile::FileKey(k.name, 0x100, 0x30, k.flags), k.key) << k.name << " flags " << k.flags;
    }
    EXPECT_STREQ(KafConstants::kHashTableKeyName, "(hash index)");
    EXPECT_STREQ(KafConstants::kBlockTableKeyName, "(block index)");

    uint8_t words[16];
    const uint32_t plain[4] = {0, 1, 0xDEADBEEF, 0x80000000};
    const uint32_t stored[4] = {0x2c16c29f, 0xb8683a0d, 0xf33a337a, 0x9041dea1};
    for (int i = 0; i < 4; ++i) {
        QStoreU32(words + 4 * i, plain[i]);
    }
    Encipher(words, sizeof words, 0x12345678);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QLoadU32(words + 4 * i), stored[i]) << i;
    }
    Decipher(words, sizeof words, 0x12345678);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QLoadU32(words + 4 * i), plain[i]) << i;
    }
}

// Rewrites the (deciphered) entry of every block with the given flag bit.
void EditBlocks(std::vector<uint8_t>& bytes, uint32_t flag, void (*edit)(uint8_t* entry)) {
    uint32_t blockOffset = QLoadU32(&bytes[20]);
    uint32_t blockCount = QLoadU32(&bytes[28]);
    uint32_t key = Hash(KafConstants::kBlockTableKeyName, KafConstants::HASH_KEY);
    Decipher(&bytes[blockOffset], blockCount * 16, key);
    for (uint32_t i = 0; i < blockCount; ++i) {
        uint8_t* entry = &bytes[blockOffset + i * 16];
        if (QLoadU32(entry + 12) & flag) {
            edit(entry);
        }
    }
    Encipher(&bytes[blockOffset], blockCount * 16, key);
}

// Writes one zlib-compressed file, then re-flags its block as imploded.
std::string ArchiveWithWrongMethodFlag(const archivetest::TempDir& dir, uint32_t extraFlags) {
    KafWriteFile file;
    file.name = "Wrong.txt";
    file.data.assign(3000, 'x');
    for (size_t i = 0; i < file.data.size(); ++i) {
        file.data[i] = uint8_t('a' + i % 7);
    }
    file.flags = KAF_FILE_COMPRESS | extraFlags;
    file.methods = 0x02;  // zlib
    KafWriteOptions options;
    options.listfile = false;
    options.attributes = false;
    std::string path = dir / "w.KAF";
    std::string error;
    EXPECT_TRUE(KafWriteArchive(path, {file}, options, &error)) << error;
    std::vector<uint8_t> bytes = archivetest::ReadBytes(path);
    EditBlocks(bytes, KAF_FILE_COMPRESS, [](uint8_t* entry) {
        QStoreU32(entry + 12, (QLoadU32(entry + 12) & ~KAF_FILE_COMPRESS) | KAF_FILE_IMPLODE);
    });
    archivetest::WriteBytes(path, bytes);
    return path;
}

void ReadWhole(const std::string& path) {
    HQARCHIVE archive = nullptr;
    HQFILE file = nullptr;
    ASSERT_TRUE(QFileOpenArchive(path.c_str(), 0, 0, &archive));
    ASSERT_EQ(QFileOpenFileEx(archive, "Wrong.txt", 0, &file), 1);
    std::vector<uint8_t> out(3000);
    uint32_t got = 0;
    QFileReadFile(file, out.data(), 3000, &got, nullptr);
    QFileCloseFile(file);
    QFileCloseArchive(archive);
}

TEST(KafVectorsDeathTest, DataOfAnotherMethodIsCorrupt) {
    for (uint32_t extra : {0u, uint32_t(KAF_FILE_SINGLE_UNIT)}) {
        SCOPED_TRACE(extra);
        archivetest::TempDir dir;
        std::string path = ArchiveWithWrongMethodFlag(dir, extra);
        EXPECT_DEATH(ReadWhole(path), "0x85100083");
    }
}

// Sizes in a block entry that the archive file cannot back are refused when
// the file is opened, before any buffer is sized from them; an archive whose
// sectors are huge still reads its small files with small buffers.
TEST(KafVectors, BlockSizesTheArchiveCannotHoldAreRefused) {
    struct Case {
        const char* what;
        uint32_t flags;  // written with
        void (*edit)(uint8_t* entry);
    } cases[] = {
        {"compressed, decoded size near 4 GB", KAF_FILE_COMPRESS, [](uint8_t* e) { QStoreU32(e + 8, 0xFFFFFF00u); }},
        {"single unit, decoded size near 4 GB", KAF_FILE_COMPRESS | KAF_FILE_SINGLE_UNIT,
         [](uint8_t* e) { QStoreU32(e + 8, 0xFFFFFF00u); }},
        {"stored, larger than its stored bytes", 0u, [](uint8_t* e) { QStoreU32(e + 8, QLoadU32(e + 4) + 1); }},
        {"stored bytes past the end of the file", 0u,
         [](uint8_t* e) {
             QStoreU32(e + 4, 0x7FFFFFF0u);
             QStoreU32(e + 8, 16);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        archivetest::TempDir dir;
        KafWriteFile file;
        file.name = "Big.txt";
        file.data.assign(5000, 'q');
        file.flags = c.flags;
        file.methods = 0x02;
        KafWriteOptions options;
        options.listfile = false;
        options.attributes = false;
        std::string path = dir / "b.KAF";
        std::string error;
        ASSERT_TRUE(KafWriteArchive(path, {file}, options, &error)) << error;
        std::vector<uint8_t> bytes = archivetest::ReadBytes(path);
        EditBlocks(bytes, KAF_FILE_EXISTS, c.edit);
        archivetest::WriteBytes(path, bytes);
        HQARCHIVE archive = nullptr;
        HQFILE handle = nullptr;
        ASSERT_TRUE(QFileOpenArchive(path.c_str(), 0, 0, &archive));
        EXPECT_EQ(QFileOpenFileEx(archive, "Big.txt", 0, &handle), 0);
        EXPECT_EQ(QErrGetLastError(), QFILE_ERROR_INVALID_FILE_ENTRY);
        QFileCloseArchive(archive);
    }

    archivetest::TempDir dir;
    KafWriteFile file;
    file.name = "Small.txt";
    file.data = {'h', 'i', '!'};
    file.flags = KAF_FILE_COMPRESS;
    file.methods = 0x02;
    KafWriteOptions options;
    options.sectorShift = 22;  // 2 GiB sectors
    std::string path = dir / "s.KAF";
    std::string error;
    ASSERT_TRUE(KafWriteArchive(path, {file}, options, &error)) << error;
    HQARCHIVE archive = nullptr;
    HQFILE handle = nullptr;
    ASSERT_TRUE(QFileOpenArchive(path.c_str(), 0, 0, &archive));
    ASSERT_EQ(QFileOpenFileEx(archive, "Small.txt", 0, &handle), 1);
    char text[4] = {};
    uint32_t got = 0;
    EXPECT_TRUE(QFileReadFile(handle, text, 3, &got, nullptr));
    EXPECT_STREQ(text, "hi!");
    QFileCloseFile(handle);
    QFileCloseArchive(archive);
}

}  // namespace
