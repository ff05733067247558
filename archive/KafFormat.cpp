#include "archive/KafFormat.h"

#include <cstring>

#include "base/Quarn.h"

namespace {

// The cipher table: kTableWords words of a xorshift32 stream from kTableSeed.
struct HashSourceTable {
    uint32_t words[KafConstants::kTableWords];
    HashSourceTable() {
        uint32_t x = KafConstants::kTableSeed;
        for (uint32_t i = 0; i < KafConstants::kTableWords; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            words[i] = x;
        }
    }
};

inline uint32_t Rotl(uint32_t v, uint32_t n) { return (v << n) | (v >> (32 - n)); }

// Four tables of the slicing CRC: t[0] is the byte table, t[k] advances k bytes more.
struct CrcTables {
    uint32_t t[4][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 4; ++k) {
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
            }
        }
    }
};

const CrcTables& Crc() {
    static const CrcTables tables;
    return tables;
}

}  // namespace

/// Reads a header; false when it is not a valid one.
bool KafLoadHeader(const void* bytes, _ARCHIVEHEADER* header) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    header->id = QLoadU32(p + 0);
    header->headersize = QLoadU32(p + 4);
    header->archivesize = QLoadU32(p + 8);
    header->version = QLoadU16(p + 12);
    header->sectorsizeid = QLoadU16(p + 14);
    header->hashoffset = QLoadU32(p + 16);
    header->blockoffset = QLoadU32(p + 20);
    header->hashcount = QLoadU32(p + 24);
    header->blockcount = QLoadU32(p + 28);
    return header->id == KAF_ID && header->headersize >= KAF_HEADER_SIZE && header->hashcount <= KAF_MAX_TABLE_COUNT &&
           header->blockcount <= KAF_MAX_TABLE_COUNT;
}

/// Writes the 32 header bytes.
void KafStoreHeader(void* bytes, const _ARCHIVEHEADER& header) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    QStoreU32(p + 0, header.id);
    QStoreU32(p + 4, header.headersize);
    QStoreU32(p + 8, header.archivesize);
    QStoreU16(p + 12, header.version);
    QStoreU16(p + 14, header.sectorsizeid);
    QStoreU32(p + 16, header.hashoffset);
    QStoreU32(p + 20, header.blockoffset);
    QStoreU32(p + 24, header.hashcount);
    QStoreU32(p + 28, header.blockcount);
}

/// Reads one deciphered hash slot; `deleted` starts at 0.
void KafLoadHashEntry(const void* bytes, _HASHENTRY* entry) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    entry->namehasha = QLoadU32(p + 0);
    entry->namehashb = QLoadU32(p + 4);
    entry->entryLocale = QLoadU16(p + 8);
    entry->platform = QLoadU8(p + 10);
    entry->deleted = 0;
    entry->blockindex = QLoadU32(p + 12);
}

/// Writes one hash slot (the reserved byte as 0).
void KafStoreHashEntry(void* bytes, const _HASHENTRY& entry) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    QStoreU32(p + 0, entry.namehasha);
    QStoreU32(p + 4, entry.namehashb);
    QStoreU16(p + 8, entry.entryLocale);
    QStoreU8(p + 10, entry.platform);
    QStoreU8(p + 11, 0);
    QStoreU32(p + 12, entry.blockindex);
}

/// Reads the disk form of a block entry; the attribute fields become 0.
void KafLoadBlockEntry(const void* bytes, _BLOCKENTRY* entry) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    std::memset(entry, 0, sizeof *entry);
    entry->fileoffset = QLoadU32(p + 0);
    entry->sizealloc = QLoadU32(p + 4);
    entry->sizefile = QLoadU32(p + 8);
    entry->flags = QLoadU32(p + 12);
}

/// Writes the disk form of a block entry.
void KafStoreBlockEntry(void* bytes, const _BLOCKENTRY& entry) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    QStoreU32(p + 0, entry.fileoffset);
    QStoreU32(p + 4, entry.sizealloc);
    QStoreU32(p + 8, entry.sizefile);
    QStoreU32(p + 12, entry.flags);
}

/// 512 << (id & 63), or 0 when that is beyond the largest sector we accept.
uint32_t KafSectorSize(uint16_t sectorsizeid) {
    uint32_t shift = sectorsizeid & 63u;
    if (shift > KAF_MAX_SECTOR_SHIFT) {
        return 0;
    }
    return 512u << shift;
}

namespace Quarn {
namespace QFile {

/// The cipher table (built once, by the first caller).
const uint32_t* HashSource() {
    static const HashSourceTable table;
    return table.words;
}

/// Name hash of one kind.
uint32_t Hash(const char* name, uint32_t kind) {
    const uint32_t* row = HashSource() + (kind & 3u) * 256u;
    uint32_t s1 = KafConstants::kHashStart1;
    uint32_t s2 = KafConstants::kHashStart2;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p != 0; ++p) {
        uint32_t c = *p;
        if (c >= 'a' && c <= 'z') {
            c -= 'a' - 'A';
        } else if (c == '/') {
            c = '\\';
        }
        s1 = row[c] ^ (s1 + s2);
        s2 = c + s1 + s2 * KafConstants::kHashMul + KafConstants::kHashAdd;
    }
    return s1;
}

/// Deciphers the whole words of a run in place.
void Decipher(void* data, uint32_t bytes, uint32_t key) {
    const uint32_t* row = HashSource() + KafConstants::ROW_DECIPHER * 256u;
    uint8_t* p = static_cast<uint8_t*>(data);
    uint32_t s2 = KafConstants::kCipherStart2;
    for (uint32_t n = bytes / 4; n != 0; --n, p += 4) {
        s2 += row[key & 0xFF];
        uint32_t plain = QLoadU32(p) ^ (key + s2);
        QStoreU32(p, plain);
        key = Rotl(key, KafConstants::kKeyRotate) + KafConstants::kKeyAdd;
        s2 = plain + s2 * KafConstants::kCipherMul + KafConstants::kCipherAdd;
    }
}

/// Enciphers the whole words of a run in place (the inverse of Decipher).
void Encipher(void* data, uint32_t bytes, uint32_t key) {
    const uint32_t* row = HashSource() + KafConstants::ROW_DECIPHER * 256u;
    uint8_t* p = static_cast<uint8_t*>(data);
    uint32_t s2 = KafConstants::kCipherStart2;
    for (uint32_t n = bytes / 4; n != 0; --n, p += 4) {
        s2 += row[key & 0xFF];
        uint32_t plain = QLoadU32(p);
        QStoreU32(p, plain ^ (key + s2));
        key = Rotl(key, KafConstants::kKeyRotate) + KafConstants::kKeyAdd;
        s2 = plain + s2 * KafConstants::kCipherMul + KafConstants::kCipherAdd;
    }
}

/// Key of a file: the key hash of its last component (either slash ends a
/// component, so the key does not depend on how the name was asked for),
/// optionally mixed with its place and size.
uint32_t FileKey(const char* name, uint32_t offsetInArchive, uint32_t sizefile, uint32_t flags) {
    const char* last = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == ':') {
            last = p + 1;
        }
    }
    const char* base = last;
    for (const char* p = last; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            base = p + 1;
        }
    }
    uint32_t key = Hash(base, KafConstants::HASH_KEY);
    if (flags & KAF_FILE_FIX_KEY) {
        key = (key + offsetInArchive) ^ sizefile;
    }
    return key;
}

/// CRC-32, four bytes per round.
void CrcBuffer(uint32_t* state, const void* data, uint32_t bytes, uint32_t flags) {
    if (flags & CRC_START) {
        *state = 0xFFFFFFFFu;
    }
    if ((flags & CRC_ADD) && bytes != 0) {
        const CrcTables& c = Crc();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        uint32_t crc = *state;
        while (bytes >= 4) {
            crc ^= QLoadU32(p);
            crc = c.t[3][crc & 0xFF] ^ c.t[2][(crc >> 8) & 0xFF] ^ c.t[1][(crc >> 16) & 0xFF] ^ c.t[0][crc >> 24];
            p += 4;
            bytes -= 4;
        }
        while (bytes != 0) {
            crc = c.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
            --bytes;
        }
        *state = crc;
    }
    if (flags & CRC_FINISH) {
        *state = ~*state;
    }
}

}  // namespace QFile
}  // namespace Quarn
