// The PKWARE DCL implode format ("blast"): bits least significant first,
// Huffman codes canonical, at most 13 bits and stored with inverted bits.

#include <cstring>

#include "archive/Comp.h"

// Each byte packs a run of symbols sharing one code length: the high four bits hold the run minus
// one, the low four the length.
const uint8_t g_implodeLiteralLengths[98] = {
    11, 124, 8,  7,  28, 7,  188, 13,  76,  4,   10,  8,   12, 10, 12, 10, 8,  23, 8,  9,  7,  6,  7,  8,  7,
    6,  55,  8,  23, 24, 12, 11,  7,   9,   11,  12,  6,   7,  22, 5,  7,  24, 6,  11, 9,  6,  7,  22, 7,  11,
    38, 7,   9,  8,  25, 11, 8,   11,  9,   12,  8,   12,  5,  38, 5,  38, 5,  11, 7,  5,  6,  21, 6,  10, 53,
    8,  7,   24, 10, 27, 44, 253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
const uint8_t g_implodeLengthLengths[6] = {2, 35, 36, 53, 38, 23};
const uint8_t g_implodeDistanceLengths[7] = {2, 20, 53, 230, 247, 151, 248};
// Indexed by length symbol together with the extra-bit counts below: symbol 9 gives 12 plus two
// bits, so 12 to 15, and symbol 10 carries on at 16. Symbol 15 reaches at most 264 + 255 = 519,
// which blast takes as the end of the stream.
const uint16_t g_implodeLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
const uint8_t g_implodeLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

namespace {

constexpr uint32_t kMaxBits = 13;
// Must stay a power of two, since blast wraps positions with kWindow - 1.
constexpr uint32_t kWindow = 4096;

// A canonical code: symbols per length and the symbols ordered by length,
// then by value.
struct Code {
    uint16_t count[kMaxBits + 1];
    uint16_t symbol[256];
};

// Expands a compact table into a canonical code.
void BuildCode(Code* code, const uint8_t* compact, uint32_t bytes) {
    uint8_t length[256];
    uint32_t n = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        // A byte of 0x47 would add five symbols of length 7.
        uint32_t run = (compact[i] >> 4) + 1;
        while (run-- != 0 && n < 256) {
            length[n++] = compact[i] & 15;
        }
    }
    std::memset(code->count, 0, sizeof code->count);
    for (uint32_t s = 0; s < n; ++s) {
        ++code->count[length[s]];
    }
    // offset[len] is where symbols of that length begin in code->symbol. The loop writes up to
    // offset[14], hence kMaxBits + 2 slots. Table lengths may not exceed 13, the last index of
    // count.
    uint16_t offset[kMaxBits + 2];
    offset[1] = 0;
    for (uint32_t len = 1; len <= kMaxBits; ++len) {
        offset[len + 1] = static_cast<uint16_t>(offset[len] + code->count[len]);
    }
    // Ascending order keeps symbols of equal length sorted by value, as Decode's arithmetic
    // requires. Length 0 marks a symbol without a code.
    for (uint32_t s = 0; s < n; ++s) {
        if (length[s] != 0) {
            code->symbol[offset[length[s]]++] = static_cast<uint16_t>(s);
        }
    }
}

struct Codes {
    Code literal;
    Code length;
    Code distance;
    Codes() {
        BuildCode(&literal, g_implodeLiteralLengths, sizeof g_implodeLiteralLengths);
        BuildCode(&length, g_implodeLengthLengths, sizeof g_implodeLengthLengths);
        BuildCode(&distance, g_implodeDistanceLengths, sizeof g_implodeDistanceLengths);
    }
};

// The decoder's state for one stream.
struct Blast {
    BLAST_IN infun;
    void* inhow;
    const uint8_t* in;
    uint32_t left;
    uint32_t bitbuf;
    uint32_t bitcnt;
    bool inputEnded;
    BLAST_OUT outfun;
    void* outhow;
    uint32_t next;
    // True until the window is first handed out; while it is, positions from `next` on hold no
    // output yet.
    bool first;
    uint8_t window[kWindow];

    // `need` bits (at most 16); 0 with inputEnded set when the input ran out.
    uint32_t Bits(uint32_t need) {
        // At most 15 bits are waiting when a byte is added, so the 32-bit buffer cannot overflow.
        // A need of 0 reads nothing and gives 0, which symbols without extra bits rely on.
        while (bitcnt < need) {
            if (left == 0) {
                left = infun(inhow, &in);
                if (left == 0) {
                    // Since 0 is also a valid value, callers have to test this flag; it is never
                    // cleared.
                    inputEnded = true;
                    return 0;
                }
            }
            bitbuf |= static_cast<uint32_t>(*in++) << bitcnt;
            --left;
            bitcnt += 8;
        }
        uint32_t v = bitbuf & ((1u << need) - 1);
        bitbuf >>= need;
        bitcnt -= need;
        return v;
    }

    // The next symbol of a code, or -1 when none fits within 13 bits.
    int Decode(const Code& code) {
        int value = 0;
        int first = 0;
        int index = 0;
        for (uint32_t len = 1; len <= kMaxBits; ++len) {
            // `first` is the lowest code of the current length and `index` the place of its
            // symbol. With one code of length 1 and two of length 2, stored bits 0, 1 read as 1,
            // 0: value 1 is outside the first length, then first = 2, index = 1 and value = 2
            // select symbol[1].
            value |= static_cast<int>(Bits(1) ^ 1);
            if (inputEnded) {
                return -1;
            }
            int count = code.count[len];
            if (value - first < count) {
                return code.symbol[index + (value - first)];
            }
            index += count;
            first += count;
            first <<= 1;
            value <<= 1;
        }
        return -1;
    }

    // Hands the window's bytes to the output; false when it refused.
    bool Flush() {
        // Nothing is pending when the output so far is a multiple of 4096, so the callback is not
        // called with zero bytes.
        if (next == 0) {
            return true;
        }
        bool ok = outfun(outhow, window, next) == 0;
        // Only the position is reset. The bytes stay in the window, so later copies can still
        // reach back across the flush.
        next = 0;
        first = false;
        return ok;
    }

    bool Put(uint8_t byte) {
        window[next++] = byte;
        return next < kWindow || Flush();
    }
};

}  // namespace

/// Decodes one imploded stream from the input callback to the output callback.
int blast(BLAST_IN infun, void* inhow, BLAST_OUT outfun, void* outhow) {
    // Built on the first call and only read afterwards, so all calls share one copy.
    static const Codes codes;
    Blast s;
    s.infun = infun;
    s.inhow = inhow;
    s.in = nullptr;
    s.left = 0;
    s.bitbuf = 0;
    s.bitcnt = 0;
    s.inputEnded = false;
    s.outfun = outfun;
    s.outhow = outhow;
    s.next = 0;
    s.first = true;

    uint32_t literalMode = s.Bits(8);
    if (s.inputEnded) {
        return BLAST_INPUT_END;
    }
    if (literalMode > 1) {
        return BLAST_BAD_LITERAL;
    }
    uint32_t dict = s.Bits(8);
    if (s.inputEnded) {
        return BLAST_INPUT_END;
    }
    // dict is the number of low distance bits that follow a distance symbol; the window is 4096
    // bytes whatever its value.
    if (dict < 4 || dict > 6) {
        return BLAST_BAD_DICT;
    }
    for (;;) {
        uint32_t isCopy = s.Bits(1);
        if (s.inputEnded) {
            return BLAST_INPUT_END;
        }
        if (isCopy) {
            int symbol = s.Decode(codes.length);
            if (symbol < 0) {
                return s.inputEnded ? BLAST_INPUT_END : BLAST_BAD_CODE;
            }
            uint32_t length = g_implodeLengthBase[symbol] + s.Bits(g_implodeLengthExtra[symbol]);
            if (s.inputEnded) {
                return BLAST_INPUT_END;
            }
            // Checked before the distance is decoded, because none follows the end marker.
            if (length == 519) {
                break;
            }
            // Copies of two bytes use 2 low distance bits instead of dict. With dsym 3 and dict 6,
            // low bits of 10 give (3 << 6) + 10 + 1 = 203; for length 2, low bits of 2 give (3 <<
            // 2) + 2 + 1 = 15. The + 1 rules out distance 0.
            uint32_t extra = length == 2 ? 2 : dict;
            int dsym = s.Decode(codes.distance);
            if (dsym < 0) {
                return s.inputEnded ? BLAST_INPUT_END : BLAST_BAD_CODE;
            }
            uint32_t dist = (static_cast<uint32_t>(dsym) << extra) + s.Bits(extra) + 1;
            if (s.inputEnded) {
                return BLAST_INPUT_END;
            }
            // Before the first flush only `next` bytes exist to copy from; afterwards the whole
            // window holds earlier output.
            if (s.first && dist > s.next) {
                return BLAST_DIST_FAR;
            }
            // Goes byte by byte because source and target may overlap: distance 1 repeats the last
            // byte `length` times. The mask wraps backwards, so next 10 and distance 20 read
            // position 4086.
            while (length-- != 0) {
                if (!s.Put(s.window[(s.next - dist) & (kWindow - 1)])) {
                    return BLAST_OUTPUT_STOP;
                }
            }
        } else {
            int symbol = literalMode ? s.Decode(codes.literal) : static_cast<int>(s.Bits(8));
            // Decode returns -1 for ended input too, so this test comes first to tell it from a
            // bad code.
            if (s.inputEnded) {
                return BLAST_INPUT_END;
            }
            if (symbol < 0) {
                return BLAST_BAD_CODE;
            }
            if (!s.Put(static_cast<uint8_t>(symbol))) {
                return BLAST_OUTPUT_STOP;
            }
        }
    }
    // Only the end marker leads here. The error returns skip this flush, so up to 4095 decoded
    // bytes may not have reached the output.
    return s.Flush() ? BLAST_OK : BLAST_OUTPUT_STOP;
}

namespace {

struct PkwareIo {
    const uint8_t* source;
    uint32_t sourcesize;
    bool given;
    uint8_t* dest;
    uint32_t capacity;
    uint32_t written;
};

// Hands over the whole source once; after that the input has ended.
uint32_t PkwareInput(void* how, const uint8_t** buffer) {
    PkwareIo* io = static_cast<PkwareIo*>(how);
    // The second call reports 0 bytes, which Bits turns into inputEnded; a stream without its end
    // marker thus finishes as BLAST_INPUT_END.
    if (io->given) {
        return 0;
    }
    io->given = true;
    *buffer = io->source;
    return io->sourcesize;
}

// Appends to the destination; output past its end is not written and stops the decode.
int PkwareOutput(void* how, const uint8_t* buffer, uint32_t length) {
    PkwareIo* io = static_cast<PkwareIo*>(how);
    // Cannot wrap, as written never exceeds capacity. With 10 bytes of room and 20 offered, 10 are
    // copied and the result 1 makes blast return BLAST_OUTPUT_STOP.
    uint32_t room = io->capacity - io->written;
    uint32_t n = length < room ? length : room;
    std::memcpy(io->dest + io->written, buffer, n);
    io->written += n;
    return n < length ? 1 : 0;
}

}  // namespace

/// The implode method: decodes into the destination, stopping at its size.
int PkwareDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize,
                     const char* /*archivename*/) {
    // *destsize is the capacity on entry and the number of bytes delivered on return, also when
    // decoding fails.
    PkwareIo io{static_cast<const uint8_t*>(source), sourcesize, false, static_cast<uint8_t*>(dest), *destsize, 0};
    int result = blast(PkwareInput, &io, PkwareOutput, &io);
    *destsize = io.written;
    return result;
}
