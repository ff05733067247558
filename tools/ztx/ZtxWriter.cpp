/*
 * Turns 32-bit images into the bytes of ZTX and PNG files, and moves byte vectors to and from
 * disk. ZtxWrite drives the ZTX side: it builds the mip chain when asked, gathers one palette for
 * the whole chain, encodes each level as palette indices, DXT blocks or plain words, and appends
 * it behind a fixed header whose offset and size tables it fills along the way. The DXT path cuts
 * a level into groups of 16 pixels and hands them to the colour and alpha block encoders.
 * ZtxDamageFile works on a finished file by header position, so its numbers must stay in step with
 * ZtxWrite. No state is kept between calls.
 */
#include "tools/ztx/ZtxWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/Bytes.h"

namespace {

uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Drops the low bits of each channel without rounding and ignores alpha: 0xFF8040 gives 31, 32 and
// 8, packed as 0xFC08. From565 widens that to 0xF88040, so a round trip can only darken.
uint16_t To565(uint32_t p) {
    return uint16_t(((Channel(p, 16) >> 3) << 11) | ((Channel(p, 8) >> 2) << 5) | (Channel(p, 0) >> 3));
}

// Colour of a 565 word widened the way the client's decoder does it.
uint32_t From565(uint32_t c) { return (((c >> 11) & 0x1F) << 19) | (((c >> 5) & 0x3F) << 10) | ((c & 0x1F) << 3); }

// Squared distance over blue, green and red; alpha does not count. The largest result is 3 * 255 *
// 255 = 195075, so a search that starts at 0xFFFFFFFF takes its first candidate.
uint32_t Distance(uint32_t a, uint32_t b) {
    uint32_t d = 0;
    for (int s = 0; s < 24; s += 8) {
        // The channels are made signed before subtracting, since the difference may be negative.
        int32_t x = int32_t(Channel(a, s)) - int32_t(Channel(b, s));
        d += uint32_t(x * x);
    }
    return d;
}

// Coordinates past the right or bottom edge repeat the last column or row. Both sides must be at
// least 1, because width - 1 wraps round at zero.
uint32_t Pixel(const ZtxImage& image, uint32_t x, uint32_t y) {
    x = std::min(x, image.width - 1);
    y = std::min(y, image.height - 1);
    return image.argb[size_t(y) * image.width + x];
}

// A colour block: end points by brightness, indices by nearest table colour.
void EncodeColorBlock(const uint32_t px[16], bool dxt1Alpha, uint8_t out[8]) {
    uint32_t lo = 0xFFFFFFFF, hi = 0;
    uint32_t cLo = 0, cHi = 0;
    for (int i = 0; i < 16; ++i) {
        // Pixels that will be stored as transparent must not pull the end points towards a colour
        // nobody sees. If all 16 are skipped, both end points stay 0.
        if (dxt1Alpha && (px[i] >> 24) < 128) {
            continue;
        }
        // Brightness weighs red, green and blue 3 : 6 : 1, giving 0 to 2550.
        uint32_t l = Channel(px[i], 16) * 3 + Channel(px[i], 8) * 6 + Channel(px[i], 0);
        if (l <= lo) {
            lo = l;
            cLo = px[i];
        }
        if (l >= hi) {
            hi = l;
            cHi = px[i];
        }
    }
    uint16_t c0 = To565(cHi), c1 = To565(cLo);
    // The order of the two stored words is what tells a DXT1 decoder the mode: c0 > c1 means four
    // colours, otherwise three colours plus a transparent index 3. Brightness order does not
    // settle it: pure green is brighter than pure red, yet its word 0x07E0 is smaller than 0xF800,
    // hence the swaps.
    bool threeColour = dxt1Alpha;
    if (threeColour && c0 > c1) {
        std::swap(c0, c1);
    }
    if (!threeColour && c0 < c1) {
        std::swap(c0, c1);
    }
    uint32_t table[4];
    uint32_t a = From565(c0), b = From565(c1);
    table[0] = a;
    table[1] = b;
    uint32_t r0 = c0 >> 11, g0 = (c0 >> 5) & 0x3F, b0 = c0 & 0x1F;
    uint32_t r1 = c1 >> 11, g1 = (c1 >> 5) & 0x3F, b1 = c1 & 0x1F;
    // Equal end points land in the else branch even for an opaque block, as a decoder reads them
    // that way too.
    if (c0 > c1) {
        // The blend is done on the raw 5 and 6-bit values and truncated before widening: reds 31
        // and 0 give 20 and 10.
        table[2] = From565(((2 * r0 + r1) / 3) << 11 | ((2 * g0 + g1) / 3) << 5 | (2 * b0 + b1) / 3);
        table[3] = From565(((r0 + 2 * r1) / 3) << 11 | ((g0 + 2 * g1) / 3) << 5 | (b0 + 2 * b1) / 3);
    } else {
        table[2] = From565(((r0 + r1) / 2) << 11 | ((g0 + g1) / 2) << 5 | (b0 + b1) / 2);
        table[3] = 0;
    }
    QStoreU16(out, c0);
    QStoreU16(out + 2, c1);
    bool fourColour = c0 > c1;
    for (int y = 0; y < 4; ++y) {
        uint8_t bits = 0;
        for (int x = 0; x < 4; ++x) {
            uint32_t p = px[y * 4 + x];
            uint32_t best = 0, bestD = 0xFFFFFFFF;
            if (dxt1Alpha && (p >> 24) < 128) {
                best = 3;
            } else {
                // In three-colour mode index 3 is left out of the search, since it would make an
                // opaque pixel transparent in DXT1. On a tie the lower index wins, so a block of
                // one colour uses index 0 throughout.
                for (uint32_t i = 0; i < (fourColour ? 4u : 3u); ++i) {
                    uint32_t d = Distance(p, table[i]);
                    if (d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
            }
            // The leftmost pixel takes the lowest two bits: a row of indices 0, 1, 2, 3 becomes
            // 0xE4.
            bits = uint8_t(bits | (best << (2 * x)));
        }
        out[4 + y] = bits;
    }
}

// Writes the two alpha end points and sixteen 3-bit indices, 8 bytes in all. The end points are
// the block's largest and smallest alpha, so a0 is never below a1.
void EncodeDxt5Alpha(const uint32_t px[16], uint8_t out[8]) {
    uint32_t a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        a0 = std::max(a0, px[i] >> 24);
        a1 = std::min(a1, px[i] >> 24);
    }
    uint32_t alphas[8] = {a0, a1};
    // As with the colours, the order of the end points selects the table: a0 > a1 gives six steps
    // between them. With 255 and 0 the first step is 6 * 255 / 7 = 218. The other branch is
    // reached only when all 16 alphas are equal, and then index 0 matches exactly.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) {
            alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
    } else {
        for (uint32_t i = 1; i < 5; ++i) {
            alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        }
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t a = px[i] >> 24, best = 0, bestD = 0xFFFFFFFF;
        for (uint32_t k = 0; k < 8; ++k) {
            uint32_t d = a > alphas[k] ? a - alphas[k] : alphas[k] - a;
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        // Pixel 0 sits in the lowest bits; 16 * 3 = 48 bits fill the six bytes written below,
        // lowest byte first.
        indices |= uint64_t(best) << (3 * i);
    }
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    for (int i = 0; i < 6; ++i) {
        out[2 + i] = uint8_t(indices >> (8 * i));
    }
}

void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) { QStoreU32(v.data() + at, x); }

}  // namespace

/// Each level halves the one above by averaging its 2 x 2 (or 2 x 1) blocks.
std::vector<ZtxImage> ZtxBuildMips(const ZtxImage& image) {
    std::vector<ZtxImage> levels{image};
    // Runs until both sides are 1, so a side that gets there first stays at 1: 8 x 2 goes to 4 x
    // 1, 2 x 1 and 1 x 1.
    while (levels.back().width > 1 || levels.back().height > 1) {
        // This reference points into levels and is valid only until the push_back at the end of
        // the pass, which may move the elements.
        const ZtxImage& up = levels.back();
        ZtxImage next;
        // An odd side rounds down, so its last column or row is not sampled: width 5 gives 2, made
        // from columns 0 to 3.
        next.width = std::max(1u, up.width / 2);
        next.height = std::max(1u, up.height / 2);
        next.argb.resize(size_t(next.width) * next.height);
        for (uint32_t y = 0; y < next.height; ++y) {
            for (uint32_t x = 0; x < next.width; ++x) {
                uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
                // A side of 1 is sampled once, not twice, so n is 2 instead of 4 there. Alpha is
                // averaged like the colour channels, without weighting them.
                for (uint32_t dy = 0; dy < (up.height > 1 ? 2u : 1u); ++dy) {
                    for (uint32_t dx = 0; dx < (up.width > 1 ? 2u : 1u); ++dx) {
                        uint32_t p = Pixel(up, x * 2 + dx, y * 2 + dy);
                        for (int c = 0; c < 4; ++c) {
                            sum[c] += Channel(p, 8 * c);
                        }
                        ++n;
                    }
                }
                uint32_t p = 0;
                for (int c = 0; c < 4; ++c) {
                    p |= (sum[c] / n) << (8 * c);
                }
                next.argb[size_t(y) * next.width + x] = p;
            }
        }
        levels.push_back(next);
    }
    return levels;
}

/// DXT blocks of one level, partial blocks padded with the edge pixels.
std::vector<uint8_t> ZtxEncodeDxt(const ZtxImage& image, uint8_t pixelFormat, bool alpha) {
    std::vector<uint8_t> out;
    for (uint32_t by = 0; by < image.height; by += 4) {
        for (uint32_t bx = 0; bx < image.width; bx += 4) {
            uint32_t px[16];
            for (uint32_t i = 0; i < 16; ++i) {
                // Index i walks the block row by row. A 1 x 1 level still yields one full block,
                // with its single pixel repeated 16 times.
                px[i] = Pixel(image, bx + i % 4, by + i / 4);
            }
            uint8_t block[16] = {};
            // Format 0 takes 8 bytes a block and is the only one that uses the alpha argument. The
            // others take 16 bytes: alpha first, then colours, which are encoded as opaque because
            // their transparency lives in the alpha half.
            if (pixelFormat == 0) {
                EncodeColorBlock(px, alpha, block);
                out.insert(out.end(), block, block + 8);
                continue;
            }
            if (pixelFormat == 1) {
                for (int y = 0; y < 4; ++y) {
                    uint32_t row = 0;
                    for (int x = 0; x < 4; ++x) {
                        // Keeps the top four bits of each alpha, the leftmost pixel in the lowest
                        // four bits of the row's word.
                        row |= (px[y * 4 + x] >> 28) << (4 * x);
                    }
                    QStoreU16(block + 2 * y, uint16_t(row));
                }
            } else {
                EncodeDxt5Alpha(px, block);
            }
            EncodeColorBlock(px, false, block + 8);
            out.insert(out.end(), block, block + 16);
        }
    }
    return out;
}

/// A whole ZTX file of the image.
std::vector<uint8_t> ZtxWrite(const ZtxImage& image, const ZtxWriteOptions& options) {
    std::vector<ZtxImage> levels = options.mips ? ZtxBuildMips(image) : std::vector<ZtxImage>{image};
    // The header has 20 bytes of fields, 16 level offsets from 20, 16 level sizes from 84 and 256
    // palette entries from 148, which ends at 148 + 1024 = 1172. The palette space is there for
    // direct files too, left zero.
    std::vector<uint8_t> file(1172, 0);
    std::memcpy(file.data(), "ZTX2", 4);
    PutU32(file, 4, 1);
    file[8] = options.compression;
    file[9] = options.alphaDepth;
    file[10] = options.pixelFormat;
    file[11] = options.mips ? 1 : 0;
    PutU32(file, 12, image.width);
    PutU32(file, 16, image.height);
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint8_t> index;
    if (options.compression == 1) {
        for (const ZtxImage& level : levels) {
            for (uint32_t p : level.argb) {
                uint32_t rgb = p & 0xFFFFFF;
                // Entries go to colours in order of first appearance, level 0 first, so the
                // averaged colours of smaller levels get only the slots left over. Alpha is masked
                // off, so pixels differing only in alpha share an entry. The size limit also keeps
                // the index within a byte.
                if (!index.count(rgb) && palette.size() < 256) {
                    index[rgb] = uint8_t(palette.size());
                    palette.push_back(rgb);
                }
            }
        }
        for (size_t i = 0; i < palette.size(); ++i) {
            PutU32(file, 148 + 4 * i, palette[i] | 0xA5000000u);  // the fourth byte is unused
        }
    }
    // The header tables hold 16 levels, enough for a full chain from a side of 32768.
    for (size_t l = 0; l < levels.size() && l < 16; ++l) {
        const ZtxImage& level = levels[l];
        std::vector<uint8_t> data;
        size_t n = level.argb.size();
        if (options.compression == 1) {
            for (uint32_t p : level.argb) {
                auto it = index.find(p & 0xFFFFFF);
                // A colour that found no slot in the full palette falls back to entry 0.
                data.push_back(it == index.end() ? 0 : it->second);
            }
            if (options.alphaDepth == 8) {
                for (uint32_t p : level.argb) {
                    data.push_back(uint8_t(p >> 24));
                }
            } else if (options.alphaDepth == 4) {
                // The alpha plane follows the n index bytes, rounded up to whole bytes. It must
                // start zeroed because the pixels are merged in with OR, even ones in the low half
                // of a byte.
                data.resize(n + (n + 1) / 2, 0);
                for (size_t k = 0; k < n; ++k) {
                    data[n + k / 2] |= uint8_t((level.argb[k] >> 28) << (4 * (k & 1)));
                }
            } else if (options.alphaDepth == 1) {
                data.resize(n + (n + 7) / 8, 0);
                for (size_t k = 0; k < n; ++k) {
                    // Eight pixels share a byte, lowest bit first: pixel 9 is bit 1 of the second
                    // alpha byte.
                    data[n + k / 8] |= uint8_t(((level.argb[k] >> 31) & 1) << (k & 7));
                }
            }
        } else if (options.pixelFormat == 0 || options.pixelFormat == 1 || options.pixelFormat == 7) {
            data = ZtxEncodeDxt(level, options.pixelFormat, options.alphaDepth != 0);
        } else {
            for (uint32_t p : level.argb) {
                uint32_t a = p >> 24, r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
                uint8_t w[4];
                switch (options.pixelFormat) {
                    case 2:
                        QStoreU32(w, p);
                        data.insert(data.end(), w, w + 4);
                        // Continues the pixel loop, not the switch, and so skips the two-byte
                        // insert meant for the 16-bit formats.
                        continue;
                    case 3: QStoreU16(w, uint16_t((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)); break;
                    case 4: QStoreU16(w, uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4)); break;
                    default: QStoreU16(w, To565(p)); break;
                }
                data.insert(data.end(), w, w + 2);
            }
        }
        // The offset is the file's size before the level is appended, so it must be stored ahead
        // of the insert. Level 0 therefore starts at 1172.
        PutU32(file, 20 + 4 * l, uint32_t(file.size()));
        PutU32(file, 84 + 4 * l, uint32_t(data.size()));
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

/// The file with one kind of damage.
std::vector<uint8_t> ZtxDamageFile(std::vector<uint8_t> file, ZtxDamage damage) {
    // Reads level 0's table entries, so the file must hold at least a header. Each kind of damage
    // then changes one field or the length and leaves the rest as written.
    uint32_t offset0 = QLoadU32(file.data() + 20);
    uint32_t size0 = QLoadU32(file.data() + 84);
    switch (damage) {
        case ZtxDamage::BadMagic: file[0] = 'X'; break;
        case ZtxDamage::BadType: PutU32(file, 4, 2); break;
        // For a 64 x 64 palette image without alpha this keeps 1172 + 2048 bytes.
        case ZtxDamage::Truncated: file.resize(offset0 + size0 / 2); break;
        case ZtxDamage::HeaderOnly: file.resize(1000); break;
        case ZtxDamage::OffsetPastEnd: PutU32(file, 20, uint32_t(file.size()) + 4096); break;
        case ZtxDamage::LevelSizeZero: PutU32(file, 84, 0); break;
        case ZtxDamage::HugeWidth: PutU32(file, 12, 65536); break;
        case ZtxDamage::NotPowerOfTwo: PutU32(file, 12, 12); break;
        case ZtxDamage::BadCompression: file[8] = 0; break;
        case ZtxDamage::SmallLevelSize: PutU32(file, 84, 1); break;
    }
    return file;
}

/// A PNG (8-bit RGBA, no filter) of a 32-bit image.
std::vector<uint8_t> PngEncode(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (1 + 4 * width));
    for (uint32_t y = 0; y < height; ++y) {
        // Every PNG row begins with its filter type; 0 means the bytes are stored as they are.
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t p = argb[size_t(y) * width + x];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
            raw.push_back(uint8_t(p >> 24));
        }
    }
    // compressBound gives the worst-case size; compress2 then overwrites packedSize with the real
    // one, to which the buffer is cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&png](const char* type, const std::vector<uint8_t>& body) {
        uint8_t len[4] = {uint8_t(body.size() >> 24), uint8_t(body.size() >> 16), uint8_t(body.size() >> 8),
                          uint8_t(body.size())};
        png.insert(png.end(), len, len + 4);
        // The checksum covers the chunk's type and body but not its length, so the start is taken
        // after the length is in.
        size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        uint32_t crc = uint32_t(crc32(0, png.data() + start, uInt(png.size() - start)));
        uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        png.insert(png.end(), c, c + 4);
    };
    // Big-endian width and height, then bit depth 8, colour type 6 (RGBA), and zero for
    // compression, filter method and no interlacing.
    std::vector<uint8_t> ihdr = {uint8_t(width >> 24),
                                 uint8_t(width >> 16),
                                 uint8_t(width >> 8),
                                 uint8_t(width),
                                 uint8_t(height >> 24),
                                 uint8_t(height >> 16),
                                 uint8_t(height >> 8),
                                 uint8_t(height),
                                 8,
                                 6,
                                 0,
                                 0,
                                 0};
    chunk("IHDR", ihdr);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves the caller's bytes untouched.
    bytes.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return true;
}
