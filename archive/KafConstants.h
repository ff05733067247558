#ifndef ARCHIVE_KAFCONSTANTS_H
#define ARCHIVE_KAFCONSTANTS_H

// The project's own constants of the KAF format: the seed and generator of
// the cipher table, the start values and steps of the name hash and of the
// table cipher, the two names whose key hashes key the hash and block tables,
// and the starting weights of the adaptive Huffman types. The reader and the
// archive writer in tools/ both take them from here and nowhere else; an
// archive written with other values cannot be read.

#include <array>
#include <cstdint>

namespace KafConstants {

// Cipher table: five rows of 256 words drawn from a xorshift generator.
constexpr uint32_t kTableSeed = 0x6D2B79F5u;
constexpr uint32_t kTableRows = 5;
constexpr uint32_t kTableWords = kTableRows * 256;

// Rows of the table: one per hash kind, the last one for the table cipher.
enum : uint32_t {
    HASH_BUCKET = 0,  // start slot in the hash table
    HASH_NAME_A = 1,  // first check hash (namehasha)
    HASH_NAME_B = 2,  // second check hash (namehashb)
    HASH_KEY = 3,     // key of a table or a file
    ROW_DECIPHER = 4,
};

// Name hash: s1 = row[c] ^ (s1 + s2); s2 = c + s1 + s2 * kHashMul + kHashAdd.
constexpr uint32_t kHashStart1 = 0x7FED7FEDu;
constexpr uint32_t kHashStart2 = 0x3C9A52E1u;
constexpr uint32_t kHashMul = 37;
constexpr uint32_t kHashAdd = 0x0B;

// Word cipher: s2 += row[key & 0xFF]; plain = stored ^ (key + s2);
// key = rotl(key, kKeyRotate) + kKeyAdd; s2 = plain + s2 * kCipherMul + kCipherAdd.
constexpr uint32_t kCipherStart2 = 0x9A7C4E1Du;
constexpr uint32_t kKeyRotate = 11;
constexpr uint32_t kKeyAdd = 0x3C6E2F59u;
constexpr uint32_t kCipherMul = 29;
constexpr uint32_t kCipherAdd = 7;

// Names whose key-kind hashes key the two tables (12 and 13 characters).
constexpr const char kHashTableKeyName[] = "(hash index)";
constexpr const char kBlockTableKeyName[] = "(block index)";
static_assert(sizeof(kHashTableKeyName) - 1 == 12 && sizeof(kBlockTableKeyName) - 1 == 13);

// Starting weights of the adaptive Huffman types 0 to 8, one row of 256
// byte weights per type, stored with a stride of 258 bytes (the last two of
// each row unused). Type 0 has weight 10 for byte 0 and 2 for byte 255;
// types 1 to 8 have 256, 98, 256, 16, 64, 18, 34 and 66 nonzero weights.
constexpr uint32_t kHuffmanTypes = 9;
constexpr uint32_t kHuffmanStride = 258;
extern const std::array<uint8_t, kHuffmanTypes * kHuffmanStride> g_huffmanWeights;

}  // namespace KafConstants

#endif
