// ztxwrite OUTPUT.ztx KIND [WIDTH HEIGHT [PATTERN]]: writes a sample ZTX
// file of a generated pattern, KIND being one of pal0 pal1 pal4 pal8 dxt1
// dxt1a dxt3 dxt5 argb8888 argb1555 argb4444 rgb565, each with a full mip
// chain. PATTERN is "ramp" (the default: a colour ramp with an alpha ramp)
// or "blob" (a black disc whose alpha falls off from the middle to nothing
// at the rim, as a shadow under a model) or "ring" (a soft white ring on
// black near the rim, clear inside and outside, as the circle under a
// selected unit) or "ember" (an opaque spell icon: a glowing yellow core
// in orange flames on dark red) or "glow" (white whose alpha falls off from
// the middle, as the glare around the sun and the moon) or "disc" (a white
// disc with a soft rim on nothing, as the minimap's mask) or "hide" (an
// opaque brown pelt of darker bristles, as a sample creature's skin) or
// "loaf" (an opaque golden-brown loaf with a pale score across its crust on
// dark wood, as the sample bread's icon) or "frame" (a bronze frame round a clear middle, as the loading bar's
// border) or "bar" (an opaque red-gold band, brightest along its middle, as
// the loading bar's fill) or "slate" (an opaque slate blue, darker along a
// thin rim, as the skin of the default box that stands in for a model that
// cannot load: its green never exceeds its blue, so no light of the day or
// night turns it into the pure green of a texture that cannot load).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ztx/ZtxWriter.h"
#include "tools/ToolHelp.h"


int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "ztxwrite OUTPUT.ztx KIND [WIDTH HEIGHT [PATTERN]]",
                        "Writes a test texture of the given pixel kind.")) {
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: ztxwrite OUTPUT.ztx KIND [WIDTH HEIGHT [PATTERN]]\n");
        return 2;
    }
    ZtxImage image;
    image.width = argc > 4 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 64;
    image.height = argc > 4 ? uint32_t(std::strtoul(argv[4], nullptr, 10)) : 64;
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        std::fprintf(stderr, "ztxwrite: bad size\n");
        return 2;
    }
    const std::string pattern = argc > 5 ? argv[5] : "ramp";
    const char* const patterns[] = {"ramp", "blob", "ring", "ember", "glow", "disc", "hide", "loaf", "frame", "bar", "slate"};
    if (std::find(std::begin(patterns), std::end(patterns), pattern) == std::end(patterns)) {
        std::fprintf(stderr, "ztxwrite: unknown pattern %s\n", pattern.c_str());
        return 2;
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width * 2.0 - 1.0, v = (y + 0.5) / image.height * 2.0 - 1.0;
            const double radius = std::sqrt(u * u + v * v);
            if (pattern == "blob") {
                const double fall = std::max(0.0, 1.0 - radius);
                image.argb.push_back(uint32_t(std::lround(170.0 * fall * fall)) << 24);
                continue;
            }
            if (pattern == "ring") {
                // Full at 0.85 of the radius, nothing 0.12 either side of it.
                const double band = std::max(0.0, 1.0 - std::fabs(radius - 0.85) / 0.12);
                const uint32_t level = uint32_t(std::lround(255.0 * band));
                image.argb.push_back(level << 24 | level << 16 | level << 8 | level);
                continue;
            }
            if (pattern == "glow") {
                const double fall = std::max(0.0, 1.0 - radius);
                image.argb.push_back(uint32_t(std::lround(255.0 * fall * fall)) << 24 | 0xFFFFFFu);
                continue;
            }
            if (pattern == "disc") {
                const double edge = std::clamp((1.0 - radius) / 0.06, 0.0, 1.0);
                image.argb.push_back(uint32_t(std::lround(255.0 * edge)) << 24 | 0xFFFFFFu);
                continue;
            }
            if (pattern == "hide") {
                // Short dark bristles slanting across a warm brown, in four shades.
                const uint32_t shade = ((x * 3 + y * 5) % 11 < 2 ? 2 : 0) + ((x / 4 + y / 3) % 3 == 0 ? 1 : 0);
                const uint32_t r = 0x8A - shade * 0x18, g = 0x5C - shade * 0x12, b = 0x38 - shade * 0x0C;
                image.argb.push_back(0xFF000000u | r << 16 | g << 8 | b);
                continue;
            }
            if (pattern == "loaf") {
                // An oval loaf, darker toward its rim, with one pale score.
                const double oval = std::sqrt(u * u / 0.72 + v * v / 0.4);
                if (oval > 1.0) {
                    image.argb.push_back(0xFF2A1C12u);
                    continue;
                }
                const bool score = std::fabs(v + 0.35 * u) < 0.07 && std::fabs(u) < 0.6;
                const uint32_t dark = uint32_t(std::lround(60.0 * oval * oval));
                const uint32_t r = score ? 0xF0 : 0xD8 - dark, g = score ? 0xD8 : 0x98 - dark, b = score ? 0x98 : 0x40;
                image.argb.push_back(0xFF000000u | r << 16 | g << 8 | b);
                continue;
            }
            if (pattern == "frame") {
                // The loading bar's fill covers 0.875 of the border's width
                // and half its height.
                const bool rim = std::fabs(u) > 0.9 || std::fabs(v) > 0.55;
                const uint32_t light = std::fabs(v) < 0.8 ? 0x20u : 0u;
                image.argb.push_back(rim ? (0xFF000000u | (0x90 + light) << 16 | (0x68 + light) << 8 | 0x30) : 0u);
                continue;
            }
            if (pattern == "bar") {
                const uint32_t glow = uint32_t(std::lround(8.0 * (1.0 - std::fabs(v))));
                image.argb.push_back(0xFF000000u | (0xB0 + glow * 8) << 16 | (0x30 + glow * 18) << 8 | 0x10);
                continue;
            }
            if (pattern == "slate") {
                const bool rim = std::max(std::fabs(u), std::fabs(v)) > 0.9;
                image.argb.push_back(rim ? 0xFF344070u : 0xFF4C5C98u);
                continue;
            }
            if (pattern == "ember") {
                // Eight steps of heat from the middle out: few colours, so a
                // palette keeps them all.
                const double heat = std::max(0.0, 1.0 - radius * (1.0 + 0.25 * std::sin(6.0 * std::atan2(v, u))));
                const uint32_t step = uint32_t(std::lround(heat * 7.0));
                const uint32_t r = 96 + step * 159 / 7, g = step * step * 255 / 49, b = step == 7 ? 96 : 16;
                image.argb.push_back(0xFF000000u | r << 16 | g << 8 | b);
                continue;
            }
            // 16 colours and 16 alpha steps so that palettes stay small.
            uint32_t r = (x * 4 / image.width) * 85, g = (y * 4 / image.height) * 85, b = 255 - r;
            uint32_t a = ((x + y) * 16 / (image.width + image.height)) * 17;
            image.argb.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    struct Kind {
        const char* name;
        ZtxWriteOptions options;
    } kinds[] = {
        {"pal0", {1, 0, 8, true}},     {"pal1", {1, 1, 8, true}},     {"pal4", {1, 4, 8, true}},
        {"pal8", {1, 8, 8, true}},     {"dxt1", {2, 0, 0, true}},     {"dxt1a", {2, 1, 0, true}},
        {"dxt3", {2, 8, 1, true}},     {"dxt5", {2, 8, 7, true}},     {"argb8888", {2, 8, 2, true}},
        {"argb1555", {2, 1, 3, true}}, {"argb4444", {2, 4, 4, true}}, {"rgb565", {2, 0, 5, true}},
    };
    for (const Kind& kind : kinds) {
        if (std::strcmp(kind.name, argv[2]) == 0) {
            return WriteFileBytes(argv[1], ZtxWrite(image, kind.options)) ? 0 : 1;
        }
    }
    std::fprintf(stderr, "ztxwrite: unknown kind %s\n", argv[2]);
    return 2;
}
