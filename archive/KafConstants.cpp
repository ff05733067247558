/*
 * Computes the starting byte weights of the nine Huffman types at compile time and exports them as
 * one flat table. Rows start as zeros, simple formulas fill in the bytes each type expects, and a
 * static check on the nonzero counts stops the build if a row gains or loses a symbol. Reader and
 * writer must share these values, and the check does not notice a weight that merely changes.
 */
#include "archive/KafConstants.h"

namespace {

using WeightTable = std::array<uint8_t, KafConstants::kHuffmanTypes * KafConstants::kHuffmanStride>;

constexpr void SetRow(WeightTable& t, uint32_t type, uint32_t byte, uint32_t weight) {
    // The cast keeps only the low 8 bits, so a weight of 256 would be stored as 0.
    t[type * KafConstants::kHuffmanStride + byte] = static_cast<uint8_t>(weight);
}

// Weight of a letter in English text, most frequent first.
constexpr uint32_t LetterWeight(char lower) {
    constexpr const char order[] = "etaoinshrdlcumwfgypbvkjxqz";
    for (uint32_t i = 0; order[i] != '\0'; ++i) {
        if (order[i] == lower) {
            // Falls by 5 per place: 'e' gets 130, 'z' at index 25 gets 5.
            return 130 - i * 5;
        }
    }
    return 1;
}

// The weight rows. Type 1: general binary data, small values most common.
// Type 2: text (printable ASCII, tab, line feed, carriage return). Type 3:
// 8-bit samples centred on 0 and 0x80. Types 4 to 8: small values, the last
// three also with the two top bytes (signed -1 and -2).
constexpr WeightTable MakeWeights() {
    WeightTable t{};
    SetRow(t, 0, 0x00, 10);
    SetRow(t, 0, 0xFF, 2);
    for (uint32_t b = 0; b < 256; ++b) {
        // Runs from 255 for byte 0, the most a cell can hold, down to 15 for byte 255.
        SetRow(t, 1, b, 1 + (254 * 16) / (16 + b));
    }
    for (uint32_t b = 0x20; b < 0x7F; ++b) {
        uint32_t w = 4;
        if (b == ' ') {
            w = 200;
        } else if (b >= 'a' && b <= 'z') {
            w = LetterWeight(static_cast<char>(b));
        } else if (b >= 'A' && b <= 'Z') {
            // A quarter of the lowercase weight: 'E' gets 1 + 130 / 4 = 33.
            w = 1 + LetterWeight(static_cast<char>(b - 'A' + 'a')) / 4;
        } else if (b >= '0' && b <= '9') {
            w = 8;
        }
        SetRow(t, 2, b, w);
    }
    SetRow(t, 2, '\t', 10);
    SetRow(t, 2, '\n', 40);
    SetRow(t, 2, '\r', 20);
    for (uint32_t b = 0; b < 256; ++b) {
        // Distance to 0 wraps around, so 0xFF is 1 away and weighs 81, like 0x01.
        uint32_t d0 = b < 128 ? b : 256 - b;
        uint32_t d80 = b < 128 ? 128 - b : b - 128;
        uint32_t d = d0 < d80 ? d0 : d80;
        SetRow(t, 3, b, 1 + 160 / (1 + d));
    }
    for (uint32_t b = 0; b < 16; ++b) {
        SetRow(t, 4, b, (16 - b) * 4);
    }
    for (uint32_t b = 0; b < 64; ++b) {
        SetRow(t, 5, b, 64 - b);
    }
    for (uint32_t b = 0; b < 16; ++b) {
        SetRow(t, 6, b, 20 - b);
    }
    for (uint32_t b = 0; b < 32; ++b) {
        SetRow(t, 7, b, 40 - b);
    }
    for (uint32_t b = 0; b < 64; ++b) {
        SetRow(t, 8, b, 70 - b);
    }
    // Both bytes lie above the ranges filled before, so each row gains two symbols, type 6 going
    // from 16 to 18.
    for (uint32_t type = 6; type <= 8; ++type) {
        SetRow(t, type, 0xFE, 3);
        SetRow(t, type, 0xFF, 6);
    }
    return t;
}

constexpr uint32_t CountNonZero(const WeightTable& t, uint32_t type) {
    uint32_t n = 0;
    for (uint32_t b = 0; b < 256; ++b) {
        n += t[type * KafConstants::kHuffmanStride + b] != 0 ? 1 : 0;
    }
    return n;
}

constexpr WeightTable kWeights = MakeWeights();
static_assert(CountNonZero(kWeights, 0) == 2 && CountNonZero(kWeights, 1) == 256 && CountNonZero(kWeights, 2) == 98 &&
              CountNonZero(kWeights, 3) == 256 && CountNonZero(kWeights, 4) == 16 && CountNonZero(kWeights, 5) == 64 &&
              CountNonZero(kWeights, 6) == 18 && CountNonZero(kWeights, 7) == 34 && CountNonZero(kWeights, 8) == 66);

}  // namespace

namespace KafConstants {

// Constant initialization makes the table ready before any dynamic initializer runs.
const std::array<uint8_t, kHuffmanTypes* kHuffmanStride> g_huffmanWeights = kWeights;

}  // namespace KafConstants
