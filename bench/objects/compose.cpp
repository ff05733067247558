// Composing a character's body texture: the skin into all ten sections from
// its whole-body image, then six items' 2-bit alpha images over the arm,
// torso and leg sections, every mip level, through the component's paste;
// against the plain row blend doing the same pastes with the same blends:
// an opaque row copied whole, an alpha row blended in one pass.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "objects/Objects.h"
#include "textures/Textures.h"

namespace {

struct Section {
    int32_t x, y, w, h;
};
const Section kSections[10] = {{0, 0, 128, 64},    {0, 64, 128, 64},   {0, 128, 128, 32},   {128, 0, 128, 64},
                               {128, 64, 128, 32}, {128, 96, 128, 64}, {128, 160, 128, 64}, {128, 224, 128, 32},
                               {0, 160, 128, 32},  {0, 192, 128, 64}};
// Six items over sections AU, AL, TU, TL, LU and LL (two images each).
const int kItemSections[6][2] = {{3, 4}, {0, 1}, {5, 6}, {3, 4}, {5, 6}, {0, 1}};

struct Chain {
    std::vector<uint8_t> block;
    TEXTUREINFO info{};
    MipBits* bits() { return reinterpret_cast<MipBits*>(block.data()); }
};

Chain MakeChain(uint32_t w, uint32_t h, PIXEL_FORMAT format, uint32_t seed) {
    Chain c;
    c.block.resize(MippedImgCalcSize(format, w, h));
    MippedImgSet(format, w, h, c.bits());
    uint8_t* first = MipLevel(c.bits(), 0);
    for (size_t i = 0; first + i < c.block.data() + c.block.size(); ++i) {
        first[i] = uint8_t((i * 2654435761u + seed * 97) >> 7);
    }
    c.info = {w,
              h,
              uint32_t(format),
              CalcLevelCount(w, h),
              format == PIXEL_RGB565 ? 1u : 0u,
              format == PIXEL_RGB565 ? 0u : 8u};
    return c;
}

struct Scene {
    Chain skin = MakeChain(256, 256, PIXEL_RGB565, 1);
    std::vector<Chain> items;
    Scene() {
        for (uint32_t i = 0; i < 12; ++i) {
            const Section& s = kSections[kItemSections[i / 2][i % 2]];
            items.push_back(MakeChain(uint32_t(s.w), uint32_t(s.h), PIXEL_ARGB2565, 10 + i));
        }
    }
};

Scene& TheScene() {
    static Scene s_scene;
    return s_scene;
}

void ComposeOurs() {
    Scene& s = TheScene();
    for (const Section& sec : kSections) {
        CCharacterComponent::Paste(s.skin.bits(), 0, sec.x, sec.y, sec.x, sec.y, sec.w, sec.h, s.skin.info);
    }
    for (uint32_t i = 0; i < 12; ++i) {
        const Section& sec = kSections[kItemSections[i / 2][i % 2]];
        CCharacterComponent::Paste(s.items[i].bits(), 2, sec.x, sec.y, 0, 0, sec.w, sec.h, s.items[i].info);
    }
}

// The plain row blend: the same pastes into a buffer of the same layout,
// row by row, an opaque row copied whole and an alpha row blended in one
// pass over its pixels and their 2-bit alphas.
std::vector<std::vector<uint16_t>> s_plain;

// A row's colours blended over the target by their 2-bit alphas (the
// alphas from index `first` of the plane on).
void BlendRow(uint16_t* d, const uint8_t* colours, const uint8_t* plane, uint32_t first, int32_t n) {
    static const uint32_t kW[4] = {0, 0x5555, 0xAAAA, 0x10000};
    for (int32_t x = 0; x < n; ++x) {
        const uint32_t k = first + uint32_t(x);
        const uint32_t a = (plane[k >> 2] >> (2 * (k & 3))) & 3;
        uint16_t colour;
        std::memcpy(&colour, colours + 2 * x, 2);
        if (a == 3) {
            d[x] = colour;
        } else if (a != 0) {
            const uint32_t under = d[x];
            d[x] = uint16_t(((((under & 0xF800u) * kW[3 - a] + (colour & 0xF800u) * kW[a]) >> 16) & 0xF800u) |
                            ((((under & 0x07E0u) * kW[3 - a] + (colour & 0x07E0u) * kW[a]) >> 16) & 0x07E0u) |
                            ((((under & 0x001Fu) * kW[3 - a] + (colour & 0x001Fu) * kW[a]) >> 16) & 0x001Fu));
        }
    }
}

void PlainPaste(Chain& c, bool alpha, const Section& sec, bool fromSection) {
    for (uint32_t level = 0; level < c.info.mipCount && level < 9; ++level) {
        const uint32_t sw = std::max(1u, c.info.width >> level), sh = std::max(1u, c.info.height >> level);
        const int32_t bw = std::max(1, sec.w >> level), bh = std::max(1, sec.h >> level);
        const int32_t dx = sec.x >> level, dy = sec.y >> level;
        const int32_t sx = fromSection ? dx : 0, sy = fromSection ? dy : 0;
        const int32_t side = 256 >> level;
        const uint8_t* src = MipLevel(c.bits(), level);
        const uint8_t* plane = src + 2 * sw * sh;
        uint16_t* dst = s_plain[level].data();
        for (int32_t y = 0; y < bh; ++y) {
            const uint32_t first = uint32_t(sy + y) * sw + uint32_t(sx);
            uint16_t* row = dst + (dy + y) * side + dx;
            if (alpha) {
                BlendRow(row, src + 2 * first, plane, first, bw);
            } else {
                std::memcpy(row, src + 2 * first, 2 * size_t(bw));
            }
        }
    }
}

void ComposePlain() {
    Scene& s = TheScene();
    for (const Section& sec : kSections) {
        PlainPaste(s.skin, false, sec, true);
    }
    for (uint32_t i = 0; i < 12; ++i) {
        PlainPaste(s.items[i], true, kSections[kItemSections[i / 2][i % 2]], false);
    }
}

CLIENT_BENCH_PAIR_MEDIAN(
    "objects/compose_body_texture", 1.5, 5,
    [](benchmark::State& state) {
        CCharacterComponent::Initialize();  // the compose buffer (no tables: nobody is dressed)
        TheScene();
        for (auto _ : state) {
            ComposeOurs();
            benchmark::DoNotOptimize(CCharacterComponent::ComposeLevel(0));
        }
    },
    [](benchmark::State& state) {
        TheScene();
        s_plain.clear();
        for (uint32_t level = 0; level < 9; ++level) {
            s_plain.emplace_back(size_t(256 >> level) * size_t(256 >> level), 0);
        }
        for (auto _ : state) {
            ComposePlain();
            benchmark::DoNotOptimize(s_plain[0].data());
        }
    });

}  // namespace
