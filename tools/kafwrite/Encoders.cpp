/*
 * Turns sector data into the compressed streams that the archive reader decodes. Each encoder
 * takes a whole buffer and returns a new one, and KafCompressSector chains them in a fixed order
 * and puts the method mask in front. The Huffman and implode encoders write through a shared bit
 * writer, and take their model or code tables from the archive code so that both sides agree.
 * ADPCM is the lossy step, so it also returns the samples a decoder will arrive at.
 */
#include <bzlib.h>
#include <zlib.h>

#include <cstring>

#include "archive/Archive.h"
#include "tools/kafwrite/KafWriter.h"

namespace {

// Bits least significant first.
class BitWriter {
public:
    // m_count is the next free bit in the last byte, and 0 means a new byte is due. Put(1, 1)
    // followed by Put(2, 2) stores the bits 1, 0, 1, which is the byte 5. Unused high bits of the
    // final byte stay 0.
    void Put(uint32_t value, uint32_t bits) {
        for (uint32_t i = 0; i < bits; ++i) {
            if (m_count == 0) {
                m_out.push_back(0);
            }
            if ((value >> i) & 1) {
                m_out.back() |= static_cast<uint8_t>(1u << m_count);
            }
            m_count = (m_count + 1) & 7;
        }
    }
    // This moves the buffer out without resetting m_count, so it has to be the last call on a
    // writer.
    std::vector<uint8_t> Take() { return std::move(m_out); }

private:
    std::vector<uint8_t> m_out;
    uint32_t m_count = 0;
};

// The Huffman model driven by the encoder exactly as the decoder drives it.
class HuffmanEncoder : public CHuffman {
public:
    // The walk goes from the leaf up to the root, but a decoder goes down, so the bits are
    // collected first and sent in reverse. The node that parent->child points to is 0, its sibling
    // 1.
    void EmitPath(BitWriter* w, HUFFNODE* leaf) {
        uint32_t bits[CHuffman::kNodes];
        uint32_t n = 0;
        for (HUFFNODE* node = leaf; node->parent != nullptr; node = node->parent) {
            bits[n++] = node->parent->child == node ? 0 : 1;
        }
        while (n-- > 0) {
            w->Put(bits[n], 1);
        }
    }
};

// Indexed by symbol; a length of 0 means the symbol has no code.
struct CanonicalCode {
    uint16_t code[256];
    uint8_t length[256];
};

// Each table byte packs a run: the high four bits plus one are the count, the low four the code
// length, so 0x23 gives three symbols of length 3. Codes are then handed out by length and, within
// a length, by symbol: lengths 1, 2, 2 give the codes 0, 10 and 11.
CanonicalCode MakeCode(const uint8_t* compact, size_t bytes) {
    CanonicalCode c{};
    uint32_t n = 0;
    for (size_t i = 0; i < bytes; ++i) {
        uint32_t run = (compact[i] >> 4) + 1;
        while (run-- != 0 && n < 256) {
            c.length[n++] = compact[i] & 15;
        }
    }
    uint32_t code = 0;
    for (uint32_t len = 1; len <= 13; ++len) {
        for (uint32_t s = 0; s < n; ++s) {
            if (c.length[s] == len) {
                c.code[s] = static_cast<uint16_t>(code++);
            }
        }
        code <<= 1;
    }
    return c;
}

// Canonical codes are sent top bit first, each bit inverted.
void PutCode(BitWriter* w, const CanonicalCode& c, uint32_t symbol) {
    for (uint32_t i = c.length[symbol]; i-- > 0;) {
        w->Put(((c.code[symbol] >> i) & 1) ^ 1, 1);
    }
}

}  // namespace

std::vector<uint8_t> KafHuffmanEncode(const uint8_t* data, size_t size, uint8_t type) {
    BitWriter w;
    w.Put(type, 8);
    HuffmanEncoder model;
    model.BuildTree(type);
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        HUFFNODE* leaf = model.Leaf(b);
        if (leaf != nullptr) {
            model.EmitPath(&w, leaf);
        } else {
            // A byte not yet in the tree is sent as the escape symbol and eight raw bits. It is
            // added only afterwards, because a decoder cannot add it before reading it.
            model.EmitPath(&w, model.Leaf(CHuffman::SYM_ESCAPE));
            w.Put(b, 8);
            model.AddSymbol(b);
            // A new symbol is weighted once in either mode: here for a fixed model, below for an
            // adaptive one.
            if (!model.Adaptive()) {
                model.IncrementWeight(model.Leaf(b));
            }
        }
        // The tree changes only after the path is written, so the decoder still has the same tree
        // when it reads that path.
        if (model.Adaptive()) {
            model.IncrementWeight(model.Leaf(b));
        }
    }
    model.EmitPath(&w, model.Leaf(CHuffman::SYM_END));
    return w.Take();
}

// A greedy match search: at each position the longest earlier match found is sent as length and
// distance, or else one literal. The two leading bytes hold the literal mode and dictBits, which
// the decoder needs first.
std::vector<uint8_t> KafImplode(const uint8_t* data, size_t size, bool codedLiterals, uint32_t dictBits) {
    static const CanonicalCode lit = MakeCode(g_implodeLiteralLengths, sizeof g_implodeLiteralLengths);
    static const CanonicalCode len = MakeCode(g_implodeLengthLengths, sizeof g_implodeLengthLengths);
    static const CanonicalCode dist = MakeCode(g_implodeDistanceLengths, sizeof g_implodeDistanceLengths);
    BitWriter w;
    w.Put(codedLiterals ? 1 : 0, 8);
    w.Put(dictBits, 8);
    // dictBits of 6 gives a window of 4096 bytes.
    const size_t window = size_t(64) << dictBits;
    // head holds the latest position of each byte pair and prev links it to the one before; -1
    // ends a chain.
    std::vector<int32_t> head(65536, -1);
    std::vector<int32_t> prev(size, -1);
    auto key = [&](size_t i) { return (uint32_t(data[i]) << 8) | data[i + 1]; };
    size_t i = 0;
    while (i < size) {
        size_t bestLen = 0;
        size_t bestDist = 0;
        if (i + 1 < size) {
            int32_t cand = head[key(i)];
            // Chains run from newest to oldest, so distances only grow and the first one beyond
            // the window ends the search. At most 256 candidates are tried, and on equal length
            // the nearest one stays.
            for (int steps = 0; cand >= 0 && steps < 256; ++steps, cand = prev[cand]) {
                size_t d = i - size_t(cand);
                if (d > window) {
                    break;
                }
                size_t l = 0;
                // The match may run past position i into the bytes it is producing: "aaaa" becomes
                // one literal and a match of length 3 at distance 1.
                while (i + l < size && l < 518 && data[size_t(cand) + l] == data[i + l]) {
                    ++l;
                }
                // A match of length 2 carries only two low distance bits, so 256 is its limit: 255
                // >> 2 is 63, the same highest distance symbol that a full window gives.
                if (l == 2 && d > 256) {
                    continue;
                }
                if (l > bestLen) {
                    bestLen = l;
                    bestDist = d;
                }
            }
        }
        size_t advance = 1;
        if (bestLen >= 2) {
            w.Put(1, 1);
            uint32_t s = 15;
            // Going down from the last symbol, this finds the one whose range, from its base up to
            // what its extra bits can add, contains the length.
            while (g_implodeLengthBase[s] > bestLen ||
                   bestLen >= g_implodeLengthBase[s] + (1u << g_implodeLengthExtra[s])) {
                --s;
            }
            PutCode(&w, len, s);
            w.Put(uint32_t(bestLen - g_implodeLengthBase[s]), g_implodeLengthExtra[s]);
            uint32_t bits = bestLen == 2 ? 2 : dictBits;
            // The distance is stored less one and split into a coded high part and raw low bits.
            // Distance 100 with dictBits 6 gives symbol 1 and low bits 35; for length 2 it gives
            // symbol 24 and low bits 3.
            PutCode(&w, dist, uint32_t((bestDist - 1) >> bits));
            w.Put(uint32_t((bestDist - 1) & ((1u << bits) - 1)), bits);
            advance = bestLen;
        } else {
            w.Put(0, 1);
            if (codedLiterals) {
                PutCode(&w, lit, data[i]);
            } else {
                w.Put(data[i], 8);
            }
        }
        // Positions inside a match are entered too, so later matches can start there. The last
        // byte has no pair and is left out.
        for (size_t k = 0; k < advance; ++k, ++i) {
            if (i + 1 < size) {
                prev[i] = head[key(i)];
                head[key(i)] = int32_t(i);
            }
        }
    }
    w.Put(1, 1);
    // The end marker is length symbol 15 with all eight extra bits set, the length 519; that is
    // why matches stop at 518.
    PutCode(&w, len, 15);
    w.Put(255, 8);
    return w.Take();
}

std::vector<uint8_t> KafAdpcmEncode(const uint8_t* data, size_t size, uint32_t channels,
                                    std::vector<uint8_t>* decoded) {
    constexpr uint32_t kShift = 6;
    std::vector<uint8_t> out;
    size_t frame = 2 * size_t(channels);
    // Anything but one or two channels of whole 16-bit frames, at least one of them, gives an
    // empty result and leaves decoded untouched.
    if (channels < 1 || channels > 2 || size < frame || size % frame != 0) {
        return out;
    }
    size_t frames = size / frame;
    out.push_back(0);
    out.push_back(kShift);
    std::vector<uint8_t> recon;
    int32_t pred[2] = {0, 0};
    int32_t index[2] = {44, 44};
    auto sample = [&](size_t f, uint32_t ch) { return int32_t(int16_t(QLoadU16(data + f * frame + ch * 2))); };
    auto emitSample = [&](int32_t s) {
        recon.push_back(uint8_t(s & 0xFF));
        recon.push_back(uint8_t((s >> 8) & 0xFF));
    };
    // The first sample of each channel is stored in full and becomes the starting prediction.
    for (uint32_t ch = 0; ch < channels; ++ch) {
        pred[ch] = sample(0, ch);
        out.push_back(uint8_t(pred[ch] & 0xFF));
        out.push_back(uint8_t((pred[ch] >> 8) & 0xFF));
        emitSample(pred[ch]);
    }
    for (size_t f = 1; f < frames; ++f) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            int32_t x = sample(f, ch);
            int32_t step = g_imaStepTable[index[ch]];
            int32_t diff = x - pred[ch];
            int32_t d = diff < 0 ? -diff : diff;
            int32_t acc = step >> kShift;
            uint8_t code = 0;
            // The difference is approximated by step, step/2 and so on down to step/32, on top of
            // step/64. With step 64 and difference 100, acc goes 1, 65, 97, 99 and the code is
            // 0x23.
            for (uint32_t bit = 0; bit < 6; ++bit) {
                int32_t v = step >> bit;
                if (acc + v <= d) {
                    code |= uint8_t(1u << bit);
                    acc += v;
                }
            }
            if (diff < 0) {
                code |= 0x40;
                // The prediction moves by the approximated amount, not to the true sample, so it
                // stays equal to the decoder's and errors do not pile up. It is held within 16
                // bits.
                pred[ch] = pred[ch] - acc < -32768 ? -32768 : pred[ch] - acc;
            } else {
                pred[ch] = pred[ch] + acc > 32767 ? 32767 : pred[ch] + acc;
            }
            out.push_back(code);
            emitSample(pred[ch]);
            // Only the low five bits choose the adjustment, so neither the sign nor the finest
            // step bit affects it. The index is kept within 0 to 88.
            int32_t next = index[ch] + g_imaIndexAdjust[code & 0x1F];
            index[ch] = next < 0 ? 0 : (next > 88 ? 88 : next);
        }
    }
    if (decoded != nullptr) {
        *decoded = std::move(recon);
    }
    return out;
}

// The stages run in the order of the tests below, each on the output of the one before, so a
// decoder has to undo them in reverse. decoded receives the input itself unless an ADPCM stage
// ran. The result is not compared with the input size and can be larger.
std::vector<uint8_t> KafCompressSector(const uint8_t* data, size_t size, uint8_t mask, uint8_t huffmanType,
                                       std::vector<uint8_t>* decoded) {
    std::vector<uint8_t> cur(data, data + size);
    std::vector<uint8_t> plain = cur;
    if (mask & QCOMP_ADPCM_MONO) {
        std::vector<uint8_t> rec;
        cur = KafAdpcmEncode(cur.data(), cur.size(), 1, &rec);
        plain = rec;
    }
    if (mask & QCOMP_ADPCM_STEREO) {
        std::vector<uint8_t> rec;
        cur = KafAdpcmEncode(cur.data(), cur.size(), 2, &rec);
        plain = rec;
    }
    if (mask & QCOMP_HUFFMAN) {
        cur = KafHuffmanEncode(cur.data(), cur.size(), huffmanType);
    }
    if (mask & QCOMP_ZLIB) {
        // n goes in as the buffer's capacity, zlib's worst case, and comes back as the size
        // actually used.
        uLongf n = compressBound(cur.size());
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, cur.data(), cur.size(), 9);
        z.resize(n);
        cur = z;
    }
    if (mask & QCOMP_PKWARE) {
        cur = KafImplode(cur.data(), cur.size(), true, 6);
    }
    if (mask & QCOMP_BZIP2) {
        // One percent plus 600 bytes is the room bzip2 asks for to hold any result.
        unsigned int n = unsigned(cur.size() + cur.size() / 100 + 600);
        std::vector<uint8_t> z(n);
        BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(z.data()), &n, reinterpret_cast<char*>(cur.data()),
                                 unsigned(cur.size()), 9, 0, 0);
        z.resize(n);
        cur = z;
    }
    // The mask goes in front after all stages, so it stays uncompressed and can be read first.
    cur.insert(cur.begin(), mask);
    if (decoded != nullptr) {
        *decoded = plain;
    }
    return cur;
}
