#ifndef ARCHIVE_KAFFORMAT_H
#define ARCHIVE_KAFFORMAT_H

// The KAF archive format: header, hash table, block table and their cipher,
// the name hash and the file key, and the CRC of the "(attributes)" file.
// All multi-byte values are little-endian on disk; every record is read and
// written here, through the byte helpers, by the reader and the writer alike.

#include <cstdint>

#include "archive/KafConstants.h"

constexpr uint32_t KAF_ID = 0x1A46414Bu;  // "KAF" then 0x1A
constexpr uint32_t KAF_HEADER_SIZE = 32;
constexpr uint32_t KAF_HASH_ENTRY_SIZE = 16;
constexpr uint32_t KAF_BLOCK_ENTRY_SIZE = 16;
constexpr uint32_t KAF_MAX_TABLE_COUNT = 0x10000;
constexpr uint32_t KAF_HEADER_STEP = 512;  // header search step
constexpr uint32_t KAF_HEADER_STEP_KEYED = 4096;
constexpr uint32_t KAF_MAX_SECTOR_SHIFT = 22;  // 512 << 22 = 2 GiB: larger is refused
// A compressed file decodes to at most this many bytes per stored byte
// (above every method's ratio on real data); a larger claim is corrupt.
constexpr uint32_t KAF_MAX_EXPANSION = 1024;

// Block flags.
enum : uint32_t {
    KAF_FILE_IMPLODE = 0x00000100u,
    KAF_FILE_COMPRESS = 0x00000200u,
    KAF_FILE_COMPRESS_MASK = 0x0000FF00u,
    KAF_FILE_ENCRYPTED = 0x00010000u,
    KAF_FILE_FIX_KEY = 0x00020000u,
    KAF_FILE_SINGLE_UNIT = 0x01000000u,
    KAF_FILE_DELETE_MARKER = 0x02000000u,
    KAF_FILE_EXISTS = 0x80000000u,
};

// Block indexes of hash slots that name no block.
constexpr uint32_t KAF_HASH_EMPTY = 0xFFFFFFFFu;    // ends a probe
constexpr uint32_t KAF_HASH_DELETED = 0xFFFFFFFEu;  // skipped by a probe

// "(attributes)" flags.
enum : uint32_t {
    KAF_ATTR_CRC32 = 1,
    KAF_ATTR_FILETIME = 2,
    KAF_ATTR_MD5 = 4,
};

// CrcBuffer flags (combinable).
enum : uint32_t {
    CRC_START = 1,
    CRC_ADD = 2,
    CRC_FINISH = 4,
};

struct _ARCHIVEHEADER {
    uint32_t id;
    uint32_t headersize;
    uint32_t archivesize;
    uint16_t version;
    uint16_t sectorsizeid;
    uint32_t hashoffset;
    uint32_t blockoffset;
    uint32_t hashcount;
    uint32_t blockcount;
};

// A hash slot in memory; on disk the `deleted` byte is reserved.
struct _HASHENTRY {
    uint32_t namehasha;
    uint32_t namehashb;
    uint16_t entryLocale;
    uint8_t platform;
    uint8_t deleted;
    uint32_t blockindex;
};

// A block entry in memory: the four disk fields and what "(attributes)" adds.
struct _BLOCKENTRY {
    uint32_t fileoffset;
    uint32_t sizealloc;
    uint32_t sizefile;
    uint32_t flags;
    uint64_t filetime;
    uint32_t crc;
    uint8_t md5[16];
};

//                      interface
// Header records: Load gives false when the 32 bytes are no valid header
// (wrong id, header size below 32, a table count above 65536).
bool KafLoadHeader(const void* bytes, _ARCHIVEHEADER* header);
void KafStoreHeader(void* bytes, const _ARCHIVEHEADER& header);
void KafLoadHashEntry(const void* bytes, _HASHENTRY* entry);
void KafStoreHashEntry(void* bytes, const _HASHENTRY& entry);
// The disk form of a block entry (the attribute fields are zeroed).
void KafLoadBlockEntry(const void* bytes, _BLOCKENTRY* entry);
void KafStoreBlockEntry(void* bytes, const _BLOCKENTRY& entry);
// Sector size of a header's sector-size field, or 0 when it is out of range.
uint32_t KafSectorSize(uint16_t sectorsizeid);

namespace Quarn {
namespace QFile {

// The 1280-word cipher table, made on first use (thread-safe) and kept.
const uint32_t* HashSource();
// Hash of a file name of one kind (KafConstants::HASH_*); letters count
// without case and '/' as '\'.
uint32_t Hash(const char* name, uint32_t kind);
// Deciphers or enciphers the whole 32-bit little-endian words of `bytes`
// bytes in place; the 0 to 3 bytes after the last word are left alone.
void Decipher(void* data, uint32_t bytes, uint32_t key);
void Encipher(void* data, uint32_t bytes, uint32_t key);
// File key of a name as asked for: the key hash of the part after the last
// ':' and then the last '\' or '/'; with KAF_FILE_FIX_KEY mixed with the offset
// from the archive start and the file size.
uint32_t FileKey(const char* name, uint32_t offsetInArchive, uint32_t sizefile, uint32_t flags);
// CRC-32 (IEEE 802.3, reflected 0xEDB88320); CRC_START sets the state,
// CRC_ADD adds the bytes, CRC_FINISH leaves the final value in the state.
void CrcBuffer(uint32_t* state, const void* data, uint32_t bytes, uint32_t flags);

}  // namespace QFile
}  // namespace Quarn

#endif
