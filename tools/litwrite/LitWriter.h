#ifndef TOOLS_LITWRITE_LITWRITER_H
#define TOOLS_LITWRITE_LITWRITER_H

// A writer of map light files ("lights.lit"), kept apart from the client's
// reader so that fixtures check it. Little-endian throughout: an 8-byte
// header (version 0x80000004, light count), then every light's 64-byte
// record (cell, id, position, inner and outer radius, 32-byte name), then
// every light's four 5456-byte blocks (18 key counts, 18 x 32 keys of
// {time, 0x00RRGGBB}, 32 fog ends, 32 fog start scalars, sky darkening,
// 4 x 32 sky values, a reserved word).
//
// Source text, one item per line ('#' starts a comment):
//   light NAME X Y Z INNER OUTER     a new light (file axes and units)
//   block B                          the block (0 to 3) the next lines fill
//   track T TIME RRGGBB ...          keys of track T (0 to 17): half-minutes, colour
//   fog END SCALAR ...               fog keys (they share track 7's key times)
//   sky A B C D ...                  sky keys of four values (track 9's key times)
//   darkening N                      the block's sky darkening
//   same B                           the current block copies block B of this light
// The first light is the global one. Numbers are decimal; colours hex.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t LIT_VERSION = 0x80000004u;
constexpr uint32_t LIT_HEADER_BYTES = 8;
constexpr uint32_t LIT_RECORD_BYTES = 64;
constexpr uint32_t LIT_BLOCK_BYTES = 5456;
constexpr uint32_t LIT_TRACKS = 18;
constexpr uint32_t LIT_MAX_KEYS = 32;

struct LitKey {
    uint32_t time = 0;   // half-minutes since midnight
    uint32_t color = 0;  // 0x00RRGGBB
};

struct LitBlock {
    std::vector<LitKey> tracks[LIT_TRACKS];
    std::vector<float> fogEnd, fogStartScalar;  // one per fog key
    std::vector<float> sky[4];                  // one per sky key in each set
    int32_t skyDarkening = 0;
    uint32_t reserved = 0;
};

struct LitLight {
    int32_t cell[2] = {0, 0};
    uint32_t lightId = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float innerRadius = 0.0f, outerRadius = 0.0f;
    std::string name;  // at most 31 bytes are kept
    LitBlock blocks[4];
};

bool LitParse(const std::string& text, std::vector<LitLight>& lights, std::string& error);
// The file's bytes. Tracks, fog and sky beyond 32 keys are cut to 32; a
// key count never exceeds the keys written.
std::vector<uint8_t> LitWrite(const std::vector<LitLight>& lights);
bool LitWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Offsets inside a block, for tests that damage a file on purpose.
constexpr uint32_t LitBlockOffset(uint32_t lightCount, uint32_t light, uint32_t block) {
    return LIT_HEADER_BYTES + lightCount * LIT_RECORD_BYTES + (light * 4 + block) * LIT_BLOCK_BYTES;
}

#endif
