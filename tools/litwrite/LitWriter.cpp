/*
 * Converts a line-based description of map lights into the binary light file, by way of a list of
 * lights in memory. The parser fills the blocks of the newest light with key lists of any length;
 * the writer then cuts or pads each list to a fixed number of slots, so that every record and
 * block has the same size. No offsets are stored in the output, so the order and width of each
 * write are the format itself.
 */
#include "tools/litwrite/LitWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Shifting out the low byte first gives little-endian output on any host.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

void PutF(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    // Copies the bit pattern of the float; a cast would convert the value instead.
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// Always emits LIT_BLOCK_BYTES: 72 for the counts, 4608 for the keys, 256 for fog, 4 for
// darkening, 512 for sky and 4 reserved, 5456 in all. Anything added or dropped here shifts every
// later block.
void PutBlock(std::vector<uint8_t>& out, const LitBlock& b) {
    for (const auto& track : b.tracks) {
        // The count has the same limit as the key loop below, so a track of 40 keys is written as
        // 32 and says 32.
        Put32(out, uint32_t(std::min<size_t>(track.size(), LIT_MAX_KEYS)));
    }
    for (const auto& track : b.tracks) {
        for (uint32_t k = 0; k < LIT_MAX_KEYS; ++k) {
            // Unused slots are filled with zero keys to keep the width fixed.
            LitKey key = k < track.size() ? track[k] : LitKey{};
            Put32(out, key.time);
            // Blue, green, red, then an unused byte.
            Put32(out, key.color & 0x00FFFFFFu);
        }
    }
    // These arrays have no count of their own in the block; missing values become 0.
    auto array = [&](const std::vector<float>& v) {
        for (uint32_t i = 0; i < LIT_MAX_KEYS; ++i) {
            PutF(out, i < v.size() ? v[i] : 0.0f);
        }
    };
    array(b.fogEnd);
    array(b.fogStartScalar);
    Put32(out, uint32_t(b.skyDarkening));
    for (const auto& set : b.sky) {
        array(set);
    }
    Put32(out, b.reserved);
}

}  // namespace

std::vector<uint8_t> LitWrite(const std::vector<LitLight>& lights) {
    std::vector<uint8_t> out;
    Put32(out, LIT_VERSION);
    Put32(out, uint32_t(lights.size()));
    // All records come first and all blocks after them, hence two loops over the lights. With 2
    // lights, block 0 of the second starts at 8 + 128 + 4 * 5456 = 21960, as LitBlockOffset
    // computes.
    for (const LitLight& l : lights) {
        Put32(out, uint32_t(l.cell[0]));
        Put32(out, uint32_t(l.cell[1]));
        Put32(out, l.lightId);
        for (float p : l.position) {
            PutF(out, p);
        }
        PutF(out, l.innerRadius);
        PutF(out, l.outerRadius);
        char name[32] = {};
        // Copying at most 31 bytes into a zeroed array leaves at least one terminating zero.
        std::memcpy(name, l.name.data(), std::min<size_t>(l.name.size(), 31));
        out.insert(out.end(), name, name + 32);
    }
    for (const LitLight& l : lights) {
        for (const LitBlock& b : l.blocks) {
            PutBlock(out, b);
        }
    }
    return out;
}

bool LitWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Works line by line with two pieces of state: the last light in the list and the current block
// index. On failure the lights parsed so far stay in the list, and error names the line.
bool LitParse(const std::string& text, std::vector<LitLight>& lights, std::string& error) {
    lights.clear();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    uint32_t block = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) {
            continue;
        }
        if (word == "light") {
            LitLight l;
            if (!(words >> l.name >> l.position[0] >> l.position[1] >> l.position[2] >> l.innerRadius >>
                  l.outerRadius)) {
                return fail("light NAME X Y Z INNER OUTER");
            }
            lights.push_back(l);
            // A new light starts at block 0 again; its cell and lightId keep their zero defaults,
            // as the text has no item for them.
            block = 0;
            continue;
        }
        if (lights.empty()) {
            return fail("'" + word + "' before the first light");
        }
        // Both references are taken afresh for each line, because adding a light can move the
        // vector's elements.
        LitLight& l = lights.back();
        LitBlock& b = l.blocks[block];
        if (word == "block" || word == "same") {
            uint32_t n = 0;
            if (!(words >> n) || n > 3) {
                return fail(word + " takes a block 0 to 3");
            }
            if (word == "block") {
                block = n;
            } else {
                // Copies everything block n holds at this moment; later lines may then change
                // single items of the copy.
                b = l.blocks[n];
            }
        } else if (word == "track") {
            uint32_t t = 0;
            if (!(words >> t) || t >= LIT_TRACKS) {
                return fail("track takes a track 0 to 17");
            }
            // A track line replaces the earlier keys of that track; it does not add to them.
            b.tracks[t].clear();
            uint32_t time = 0;
            std::string color;
            while (words >> time >> color) {
                char* end = nullptr;
                unsigned long c = std::strtoul(color.c_str(), &end, 16);
                // The whole word must be hex and fit 24 bits. FF8000 is kept as 0x00FF8000 and
                // later written as the bytes 00 80 FF 00.
                if (*end != '\0' || c > 0xFFFFFFul) {
                    return fail("bad colour '" + color + "'");
                }
                b.tracks[t].push_back(LitKey{time, uint32_t(c)});
            }
            // A word that is not a number stops the loop before the end of the line, so eof is not
            // set and the line is refused. The fog and sky items use the same test.
            if (!words.eof()) {
                return fail("track keys are TIME RRGGBB pairs");
            }
        } else if (word == "fog") {
            b.fogEnd.clear();
            b.fogStartScalar.clear();
            float end = 0.0f, scalar = 0.0f;
            while (words >> end >> scalar) {
                b.fogEnd.push_back(end);
                b.fogStartScalar.push_back(scalar);
            }
            if (!words.eof()) {
                return fail("fog keys are END SCALAR pairs");
            }
        } else if (word == "sky") {
            for (auto& set : b.sky) {
                set.clear();
            }
            float v[4];
            while (words >> v[0] >> v[1] >> v[2] >> v[3]) {
                for (int s = 0; s < 4; ++s) {
                    // Values are stored by column: "sky 1 2 3 4 5 6 7 8" gives set 0 the values 1
                    // and 5, set 1 the values 2 and 6, and so on.
                    b.sky[s].push_back(v[s]);
                }
            }
            if (!words.eof()) {
                return fail("sky keys are four values each");
            }
        } else if (word == "darkening") {
            if (!(words >> b.skyDarkening)) {
                return fail("darkening takes an integer");
            }
        } else {
            return fail("unknown item '" + word + "'");
        }
    }
    return true;
}
