// The screen layers' paint and screenshots written as PDF.

#include "../gx/GxLeaks.h"
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../gx/GxFixture.h"
#include "archive/QFile.h"
#include "screen/Screen.h"

namespace {

// Reads a binary PPM (P6) as 0xFFRRGGBB words.
bool ReadPpm(const std::string& path, uint32_t* w, uint32_t* h, std::vector<uint32_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    unsigned maxval = 0;
    if (std::fscanf(f, "P6 %u %u %u", w, h, &maxval) != 3 || maxval != 255) {
        std::fclose(f);
        return false;
    }
    std::fgetc(f);
    out->resize(size_t(*w) * *h);
    for (uint32_t& p : *out) {
        int r = std::fgetc(f), g = std::fgetc(f), b = std::fgetc(f);
        p = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
    std::fclose(f);
    return true;
}

std::vector<std::string> s_painted;
std::vector<RECTF> s_visible;

void PaintNamed(void* param, const RECTF*, const RECTF* visible, float) {
    s_painted.push_back(static_cast<const char*>(param));
    s_visible.push_back(*visible);
}

// A layer that closes a handle from inside its own paint.
struct ClosingLayer {
    const char* name;
    HLAYER* closes;
};

void PaintAndClose(void* param, const RECTF*, const RECTF*, float) {
    ClosingLayer* layer = static_cast<ClosingLayer*>(param);
    s_painted.push_back(layer->name);
    if (*layer->closes != nullptr) {
        ScrnLayerDestroy(*layer->closes);
        *layer->closes = nullptr;
    }
}

}  // namespace

// A paint that ends its own layer, or the one in front of it, leaves the
// walk on live layers: the rest are painted, the closed one is not.
TEST_F(GxDeviceTest, ALayerClosedFromInsideAPaintEndsTheWalkCleanly) {
    s_painted.clear();
    HLAYER self = nullptr;
    HLAYER front = nullptr;
    ClosingLayer selfCloser = {"self", &self};
    ClosingLayer frontCloser = {"closer", &front};
    self = ScrnLayerCreate(nullptr, 1, SCRN_LAYER_TRANSPARENT, &selfCloser, PaintAndClose, nullptr);
    HLAYER closer = ScrnLayerCreate(nullptr, 2, SCRN_LAYER_TRANSPARENT, &frontCloser, PaintAndClose, nullptr);
    front = ScrnLayerCreate(nullptr, 3, SCRN_LAYER_TRANSPARENT, const_cast<char*>("front"), PaintNamed, nullptr);
    HLAYER last = ScrnLayerCreate(nullptr, 4, SCRN_LAYER_TRANSPARENT, const_cast<char*>("last"), PaintNamed, nullptr);
    ScrnPaint();
    const std::vector<std::string> painted = {"self", "closer", "last"};
    EXPECT_EQ(s_painted, painted);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(front, nullptr);
    ScrnLayerDestroy(closer);
    ScrnLayerDestroy(last);
}

TEST_F(GxDeviceTest, ScreenshotRoundTripsThroughPdf) {
    uint32_t w = 1, h = 1;
    const CImVector* pixels = reinterpret_cast<const CImVector*>(&w);
    GxDevReadScreenShot(w, h, pixels);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0u);
    DrawQuad(0, 300, 400, 600, 0xFFFF0000u);
    DrawQuad(400, 300, 800, 600, 0xFF00FF00u);
    DrawQuad(0, 0, 800, 300, 0xFF2040C0u);
    GxDevTakeScreenShot();
    GxScenePresent(3);
    GxDevReadScreenShot(w, h, pixels);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 600u);
    EXPECT_EQ(pixels[0].value, 0xFFFF0000u);
    EXPECT_EQ(pixels[799].value, 0xFF00FF00u);
    EXPECT_EQ(pixels[599 * 800].value, 0xFF2040C0u);
    std::string dir = testing::TempDir();
    std::string pdf = dir + "/gx_shot.pdf";
    ASSERT_TRUE(GxScreenshotWritePdf(pdf.c_str(), reinterpret_cast<const uint32_t*>(pixels), w, h));
    std::string out = dir + "/gx_shot";
    // At four times the size the renderer maps each image pixel to a 4 x 4
    // block without interpolating; the centre of each block is that pixel.
    std::string cmd = "/usr/bin/pdftoppm -r 288 -singlefile " + pdf + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    uint32_t pw = 0, ph = 0;
    std::vector<uint32_t> back;
    ASSERT_TRUE(ReadPpm(out + ".ppm", &pw, &ph, &back));
    ASSERT_EQ(pw, 3200u);
    ASSERT_EQ(ph, 2400u);
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t shown = back[size_t(4 * y + 2) * pw + 4 * x + 2];
            mismatches += shown != (pixels[size_t(y) * w + x].value | 0xFF000000u);
        }
    }
    EXPECT_EQ(mismatches, 0u);
    GxDevClearScreenShot();
    GxDevReadScreenShot(w, h, pixels);
    EXPECT_EQ(pixels, nullptr);
}

TEST_F(GxDeviceTest, ScreenLayersPaintBackToFrontPastOpaqueLayers) {
    s_painted.clear();
    RECTF full = {0, 0, 1, 1};
    RECTF left = {0, 0, 0.5f, 1};
    HLAYER world = ScrnLayerCreate(&full, 1, 4, const_cast<char*>("world"), PaintNamed, nullptr);
    HLAYER a = ScrnLayerCreate(&left, 8, 0, const_cast<char*>("a"), PaintNamed, nullptr);
    HLAYER b = ScrnLayerCreate(&left, 8, 0, const_cast<char*>("b"), PaintNamed, nullptr);
    HLAYER glass =
        ScrnLayerCreate(nullptr, 10, SCRN_LAYER_TRANSPARENT, const_cast<char*>("glass"), PaintNamed, nullptr);
    s_visible.clear();
    ScrnPaint();
    // b, created after a at the same depth, is in front: a is hidden by it.
    const std::vector<std::string> first = {"world", "b", "glass"};
    EXPECT_EQ(s_painted, first);
    // The world shows only right of b; the glass in front sees everything.
    ASSERT_EQ(s_visible.size(), 3u);
    const RECTF expected[3] = {{0.5f, 0, 1, 1}, {0, 0, 0.5f, 1}, {0, 0, 1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(s_visible[i].minX, expected[i].minX) << s_painted[i];
        EXPECT_FLOAT_EQ(s_visible[i].minY, expected[i].minY) << s_painted[i];
        EXPECT_FLOAT_EQ(s_visible[i].maxX, expected[i].maxX) << s_painted[i];
        EXPECT_FLOAT_EQ(s_visible[i].maxY, expected[i].maxY) << s_painted[i];
    }
    s_painted.clear();
    HLAYER wall = ScrnLayerCreate(nullptr, 9, 0, const_cast<char*>("wall"), PaintNamed, nullptr);
    ScrnPaint();
    const std::vector<std::string> second = {"wall", "glass"};
    EXPECT_EQ(s_painted, second);
    for (HLAYER l : {world, a, b, glass, wall}) {
        ScrnLayerDestroy(l);
    }
    s_painted.clear();
    ScrnPaint();
    EXPECT_TRUE(s_painted.empty());
}

// A screenshot asked for is taken at the next paint: one PDF in the working
// folder's "Screenshots", then the request's callback with 1, once.
TEST_F(GxDeviceTest, AScreenshotRequestIsWrittenAtTheNextPaint) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    const fs::path folder = fs::path(testing::TempDir()) / "scrn_shots";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    static std::vector<int> s_done;
    s_done.clear();
    ScrnScreenshot([](int ok) { s_done.push_back(ok); });
    ScrnPaint();
    ScrnPaint();  // the request is gone after its paint
    fs::current_path(before);
    EXPECT_EQ(s_done, std::vector<int>{1});
    std::vector<fs::path> shots;
    for (const fs::directory_entry& e : fs::directory_iterator(folder / "Screenshots")) {
        shots.push_back(e.path());
    }
    ASSERT_EQ(shots.size(), 1u);
    const std::string name = shots[0].filename().string();
    EXPECT_EQ(name.rfind("ScreenShot_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("ScreenShot_mmddyy_HHMMSS.pdf").size()) << name;
    EXPECT_GT(fs::file_size(shots[0]), 0u);
    fs::remove_all(folder);
}

// The time a paint hands its layers is the idle time summed since the
// previous paint: a paint right after another passes 0.
TEST_F(GxDeviceTest, PaintsPassTheIdleTimeSinceThePreviousPaint) {
    static std::vector<float> s_elapsed;
    s_elapsed.clear();
    static const OSINPUTSOURCE s_none = {
        [](uint32_t, void*) { return false; }, nullptr, nullptr, nullptr, nullptr, nullptr};
    OsInputSetSource(&s_none);
    EventInitialize(1, 0);
    EventCreateContextEx(
        1,
        [](const void*, void*) {
            ScrnInitialize(0);
            EventRegisterEx(
                EVENT_ID_IDLE,
                [](const void*, void*) {
                    static int s_passes = 0;
                    if (++s_passes == 3) {
                        HLAYER clock = ScrnLayerCreate(
                            nullptr, 1, SCRN_LAYER_TRANSPARENT, nullptr,
                            [](void*, const RECTF*, const RECTF*, float elapsed) { s_elapsed.push_back(elapsed); },
                            nullptr);
                        ScrnPaint();
                        ScrnPaint();
                        ScrnLayerDestroy(clock);
                        OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
                    }
                    return 1;
                },
                nullptr, -1.0f);  // after the screen's own idle handler
            return 1;
        },
        [](const void*, void*) {
            ScrnDestroy();
            return 1;
        },
        10, 0);
    EventDoMessageLoop();
    EventDestroy();
    OsInputSetSource(nullptr);
    QFile::Destroy();  // the file table the screen's start read
    ASSERT_EQ(s_elapsed.size(), 2u);
    EXPECT_GT(s_elapsed[0], 0.0f);
    EXPECT_EQ(s_elapsed[1], 0.0f);
}
