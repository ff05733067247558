#ifndef TESTS_TEXTURES_TEXTESTUTIL_H
#define TESTS_TEXTURES_TEXTESTUTIL_H

// Shared helpers of the texture tests: fixture paths, a reference decoder of
// DXT blocks written from the format's rules (independent of the client's
// table-driven decoders), and small image builders.

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "base/Registry.h"
#include "gx/Gx.h"
#include "textures/Font.h"
#include "tools/ztx/ZtxWriter.h"

// Releases the file layer's folder hash and the registry read on the way
// (debug-output switch) when the program ends, so leak checks see only ours.
class TexTestEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        QFile::Destroy();
        QRegDestroy();
    }
};
inline ::testing::Environment* const g_texTestEnvironment = ::testing::AddGlobalTestEnvironment(new TexTestEnvironment);

// Tests run in their build folder, where the fixtures are made.
inline std::string FixtureDir() {
    const char* bin = std::getenv("CLIENT_BINARY_DIR");
    if (bin) {
        return std::string(bin) + "/tests/textures/fixtures";
    }
    char cwd[4096];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/fixtures";
}

inline std::string SourceDir() {
    const char* src = std::getenv("CLIENT_SOURCE_DIR");
    return src ? src : ".";
}

// Reference DXT decode of one block to 0xAARRGGBB: channel widening by
// shifting (no high-bit replication: white is 248, 252, 248).
inline void RefDecodeBlock(const uint8_t* b, uint32_t format, uint32_t out[16]) {
    const uint8_t* colour = format == 0 ? b : b + 8;
    uint32_t c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
    uint32_t ch0[3] = {c0 >> 11, (c0 >> 5) & 63, c0 & 31};
    uint32_t ch1[3] = {c1 >> 11, (c1 >> 5) & 63, c1 & 31};
    uint32_t table[4][3];
    bool transparent3 = false;
    for (int c = 0; c < 3; ++c) {
        table[0][c] = ch0[c];
        table[1][c] = ch1[c];
        if (format != 0 || c0 > c1) {
            table[2][c] = (2 * ch0[c] + ch1[c]) / 3;
            table[3][c] = (ch0[c] + 2 * ch1[c]) / 3;
        } else {
            table[2][c] = (ch0[c] + ch1[c]) / 2;
            table[3][c] = 0;
            transparent3 = true;
        }
    }
    uint32_t alphas[8] = {};
    if (format == 7) {
        uint32_t a0 = b[0], a1 = b[1];
        alphas[0] = a0;
        alphas[1] = a1;
        for (uint32_t i = 1; i < 7 && a0 > a1; ++i) {
            alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
        if (a0 <= a1) {
            for (uint32_t i = 1; i < 5; ++i) {
                alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            }
            alphas[6] = 0;
            alphas[7] = 255;
        }
    }
    for (int p = 0; p < 16; ++p) {
        int x = p % 4, y = p / 4;
        uint32_t idx = (colour[4 + y] >> (2 * x)) & 3;
        uint32_t rgb = table[idx][0] << 19 | table[idx][1] << 10 | table[idx][2] << 3;
        uint32_t a = 255;
        if (format == 0) {
            if (transparent3 && idx == 3) {
                out[p] = 0;
                continue;
            }
        } else if (format == 1) {
            uint32_t row = b[2 * y] | b[2 * y + 1] << 8;
            a = ((row >> (4 * x)) & 15) * 16;
        } else {
            uint64_t bits = 0;
            for (int i = 0; i < 6; ++i) {
                bits |= uint64_t(b[2 + i]) << (8 * i);
            }
            a = alphas[(bits >> (3 * p)) & 7];
        }
        out[p] = a << 24 | rgb;
    }
}

// Reference decode of a whole DXT level of w x h pixels.
inline std::vector<uint32_t> RefDecodeDxt(const uint8_t* data, uint32_t format, uint32_t w, uint32_t h) {
    std::vector<uint32_t> image(size_t(w) * h);
    uint32_t blockBytes = format == 0 ? 8 : 16;
    uint32_t bw = (w + 3) / 4;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            uint32_t px[16];
            RefDecodeBlock(data + (size_t(by) * bw + bx) * blockBytes, format, px);
            for (int p = 0; p < 16; ++p) {
                uint32_t x = bx * 4 + p % 4, y = by * 4 + p / 4;
                if (x < w && y < h) {
                    image[size_t(y) * w + x] = px[p];
                }
            }
        }
    }
    return image;
}

// A test image whose colours and alphas vary per pixel (few distinct colours).
inline ZtxImage PatternImage(uint32_t w, uint32_t h) {
    ZtxImage image;
    image.width = w;
    image.height = h;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t r = (x * 37 + y * 11) % 7 * 40, g = (x * 5 + y * 29) % 5 * 60, b = (x + y) % 3 * 120;
            uint32_t a = (x * 16 + y * 48) % 256;
            image.argb.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    return image;
}

// The folder of the system's DejaVu fonts the text tests draw with.
inline constexpr const char kSystemFontFolder[] = "/usr/share/fonts/truetype/dejavu/";

// Makes the suite's windowed OpenGL device of WIDTH x HEIGHT pixels when no
// device exists yet.
inline void CreateTestDevice(int32_t width, int32_t height) {
    C2iVector size;
    size.x = width;
    size.y = height;
    CGxFormat format(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false);
    if (!g_theGxDevicePtr) {
        GxDevCreate(GxApi_OpenGl, nullptr, format);
    }
}

// Destroys the suite's device, if one was made.
inline void DestroyTestDevice() {
    if (g_theGxDevicePtr) {
        GxDevDestroy(g_theGxDevicePtr);
    }
}

// The size of the window the drawing suites share.
inline constexpr int32_t kTestWindowWidth = 800;
inline constexpr int32_t kTestWindowHeight = 600;

// The test window's pixels, rows from the top, colour only (no alpha).
inline std::vector<uint32_t> TestWindowColors() {
    CiRect rect(0, 0, kTestWindowHeight, kTestWindowWidth);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    std::vector<uint32_t> out(pixels.Count());
    for (uint32_t i = 0; i < pixels.Count(); ++i) {
        out[i] = pixels[i].value & 0xFFFFFF;
    }
    return out;
}

// A suite that draws on the shared device of the test window size, made
// before its first test and destroyed after its last.
class TexDeviceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateTestDevice(kTestWindowWidth, kTestWindowHeight); }
    static void TearDownTestSuite() { DestroyTestDevice(); }
};

// Points the file layer at FOLDER and starts the font module; returns what
// the module's start returned, for the caller to assert.
inline bool StartFonts(const char* folder = kSystemFontFolder) {
    QFile::SetBasePath(folder);
    QFile::RebuildHash();
    return GxuFontInitialize() != 0;
}

#endif
