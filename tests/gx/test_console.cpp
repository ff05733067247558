// The console device: format fallback, gxRestart, monitor validation,
// the graphics variables and hardware detection.

#include "GxLeaks.h"
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/Events.h"
#include "gx/Gx.h"
#include "platform/Platform.h"

namespace {

std::vector<std::string> s_lines;

void Capture(const char* text, COLOR_T) { s_lines.push_back(text); }

C2iVector Size(int32_t w, int32_t h) {
    C2iVector s;
    s.x = w;
    s.y = h;
    return s;
}

CGxMonitorMode Mode(uint32_t w, uint32_t h, uint32_t bpp, uint32_t hz) { return CGxMonitorMode{w, h, bpp, hz}; }

}  // namespace

TEST(GxConsoleTest, RefusedFormatsStepDownToOneThatWorks) {
    std::string log = testing::TempDir() + "/gx_console.log";
    CGxDevice::LogOpen(log.c_str());
    // 30-bit colour is refused by this device: the ladder lowers the depth,
    // then the colour (with a 32-bit depth again), until 24-bit colour with
    // a 32-bit depth request, which the context meets with its best depth.
    CGxFormat format(true, Size(800, 600), CGxFormat::Fmt_Argb2101010, CGxFormat::Fmt_Ds24X, 60, false, true, false);
    CGxDevice* device = ConsoleDeviceCreate(format, format);
    CGxDevice::LogClose();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(format.colorFormat, CGxFormat::Fmt_ArgbX888);
    EXPECT_EQ(format.depthFormat, CGxFormat::Fmt_Ds320);
    EXPECT_EQ(device->DeviceFormat().colorFormat, CGxFormat::Fmt_ArgbX888);
    GxDevDestroy(device);
    EXPECT_EQ(g_theGxDevicePtr, nullptr);
    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int refusals = 0;
    while (std::fgets(line, sizeof(line), f)) {
        refusals += std::strstr(line, "unsupported color format") != nullptr;
    }
    std::fclose(f);
    EXPECT_EQ(refusals, 6);  // (3,5) (3,4) (2,7) (2,6) (2,5) (2,4)

    // A request below what the hardware's defaults offer is raised to them
    // first: 800 x 600, a 24-bit depth and 24-bit colour.
    CGxFormat small(true, Size(640, 480), CGxFormat::Fmt_Rgb565, CGxFormat::Fmt_Ds160, 60, false, true, false);
    const CGxFormat defaults(true, Size(1024, 768), CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true,
                             false);
    device = ConsoleDeviceCreate(small, defaults);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(small.size.x, 800);
    EXPECT_EQ(small.size.y, 600);
    EXPECT_EQ(small.colorFormat, CGxFormat::Fmt_ArgbX888);
    EXPECT_EQ(small.depthFormat, CGxFormat::Fmt_Ds24X);
    GxDevDestroy(device);
}

TEST(GxConsoleTest, ValidateFormatFitsSizeAndRefreshToTheMonitor) {
    TQGrowableArray<CGxMonitorMode> modes;
    const CGxMonitorMode raw[] = {Mode(640, 480, 8, 0), Mode(800, 600, 32, 75), Mode(1024, 768, 32, 0),
                                  Mode(1280, 960, 32, 85), Mode(1280, 960, 32, 70)};
    GxAdapterFilterModes(raw, 5, modes);
    ASSERT_EQ(modes.Count(), 4u);
    EXPECT_EQ(modes[0].width, 800u);
    EXPECT_EQ(modes[0].refreshRate, 75u);
    EXPECT_EQ(modes[1].refreshRate, 60u);  // 0 Hz counts as 60
    // Smallest area first, not narrowest first.
    TQGrowableArray<CGxMonitorMode> byArea;
    const CGxMonitorMode pair[] = {Mode(1280, 1024, 32, 60), Mode(1360, 768, 32, 60)};
    GxAdapterFilterModes(pair, 2, byArea);
    ASSERT_EQ(byArea.Count(), 2u);
    EXPECT_EQ(byArea[0].width, 1360u);
    struct Case {
        int32_t w, h;
        uint32_t hz;
        CGxFormat::Format color;
        int32_t expectW, expectH;
        uint32_t expectHz;
    };
    const Case cases[] = {
        {1024, 768, 60, CGxFormat::Fmt_ArgbX888, 1024, 768, 60},
        {1152, 864, 85, CGxFormat::Fmt_ArgbX888, 1024, 768, 60},  // next smaller size offered
        {1280, 960, 75, CGxFormat::Fmt_ArgbX888, 1280, 960, 70},  // lowest rate of the size
        {1280, 960, 85, CGxFormat::Fmt_ArgbX888, 1280, 960, 85},  // a rate the size has: kept
        {800, 600, 75, CGxFormat::Fmt_Rgb565, 800, 600, 60},      // no 16-bit mode: 60
        {320, 200, 60, CGxFormat::Fmt_ArgbX888, 320, 200, 60},    // nothing smaller: kept
    };
    for (const Case& c : cases) {
        CGxFormat f(false, Size(c.w, c.h), c.color, CGxFormat::Fmt_Ds24X, c.hz, true, true, false);
        ConsoleValidateFormat(f, modes);
        EXPECT_EQ(f.size.x, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(f.size.y, c.expectH) << c.w << "x" << c.h;
        EXPECT_EQ(f.refreshRate, c.expectHz) << c.w << "x" << c.h;
    }
}

TEST(GxConsoleTest, VariablesLatchAndGxRestartFallsBack) {
    ConsoleSetOutput(Capture);
    ConsoleDeviceRegisterVariables();
    CVar* color = CVar::Lookup("gxColorBits");
    ASSERT_NE(color, nullptr);
    s_lines.clear();
    color->Set("32", true, false, false);
    ASSERT_FALSE(s_lines.empty());
    EXPECT_EQ(s_lines.back(), "Color bits must be 16, 24, or 30");
    CVar::Lookup("gxRefresh")->Set("65", true, false, false);
    EXPECT_EQ(s_lines.back(),
              "unsupported refresh rate, must be one of 60, 70, 72, 75, 85, 90, 100, 120, 160, "
              "180, 200");
    CVar::Lookup("gxApi")->Set("metal", true, false, false);
    EXPECT_EQ(s_lines.back(), "unsupported api, must be one of 'OpenGL', 'Direct3D'");
    CVar::Lookup("widescreen")->Set("0", true, false, false);
    CVar::Lookup("gxResolution")->Set("1440x900", true, false, false);
    EXPECT_EQ(s_lines.back().rfind("invalid resolution, must be one of 640x480, 800x600", 0), 0u);
    CVar::Lookup("gxResolution")->Set("1152 864", true, false, false);  // any one separator
    EXPECT_EQ(s_lines.back(), "set pending gxRestart");
    EXPECT_EQ(ConsoleDevicePendingFormat().size.x, 1152);
    EXPECT_EQ(ConsoleDevicePendingFormat().size.y, 864);

    // A device from the variables, then an impossible request.
    CVar::Lookup("gxWindow")->Set("1", true, false, false);
    color->Set("24", true, false, false);
    EXPECT_EQ(s_lines.back(), "set pending gxRestart");
    EXPECT_STRNE(color->GetString(), "24");  // latched until gxRestart
    CGxFormat format = ConsoleDevicePendingFormat();
    format.size = Size(800, 600);
    CGxDevice* device = ConsoleDeviceCreate(format, format);
    ASSERT_NE(device, nullptr);
    ConsoleDevicePendingFormat() = format;
    ConsoleDeviceLastGoodFormat() = format;
    ConsoleDeviceSetVariables(format);
    EXPECT_STREQ(color->GetString(), "24");
    color->Set("30", true, false, false);
    EXPECT_EQ(ConsoleDevicePendingFormat().colorFormat, CGxFormat::Fmt_Argb2101010);
    s_lines.clear();
    CCGxRestart("gxRestart", "");
    ASSERT_FALSE(s_lines.empty());
    EXPECT_EQ(s_lines[0], "unable to set requested display mode");
    EXPECT_NE(g_theGxDevicePtr, nullptr);
    EXPECT_EQ(g_theGxDevicePtr->DeviceFormat().colorFormat, CGxFormat::Fmt_ArgbX888);
    EXPECT_EQ(ConsoleDevicePendingFormat().colorFormat, CGxFormat::Fmt_ArgbX888);
    EXPECT_STREQ(color->GetString(), "24");
    GxDevDestroy(device);
    ConsoleSetOutput(nullptr);
    CVar::Destroy();
    ConsoleCommandDestroy();
}

// Registration runs each display variable's callback once; gxRestart's
// last resort is the fallback format as the start fitted it to the
// monitor's modes (here 640 x 480 at 16 bits only at 75 Hz), not the fixed
// one.
TEST(GxConsoleTest, TheLastResortIsTheFallbackFittedToTheMonitor) {
    ConsoleSetOutput(Capture);
    s_lines.clear();
    ConsoleDeviceRegisterVariables();
    size_t pendings = 0;
    for (const std::string& line : s_lines) {
        pendings += line == "set pending gxRestart" ? 1 : 0;
    }
    EXPECT_EQ(pendings, 5u);  // colour, depth, refresh, vsync, window
    CVar::Lookup("gxWindow")->Set("1", true, false, false);
    CVar::Lookup("gxWindow")->Update();
    CGxFormat format = ConsoleDevicePendingFormat();
    format.size = Size(800, 600);
    CGxDevice* device = ConsoleDeviceCreate(format, format);
    ASSERT_NE(device, nullptr);

    TQGrowableArray<CGxMonitorMode>& modes = ConsoleDeviceMonitorModes();
    modes.SetCount(0);
    const CGxMonitorMode offered[] = {Mode(640, 480, 16, 75), Mode(640, 480, 16, 85), Mode(800, 600, 32, 60)};
    modes.Add(3, offered);
    ConsoleDeviceFitFallback();
    EXPECT_EQ(ConsoleDeviceFallbackFormat().refreshRate, 75u);
    CGxFormat impossible = format;
    impossible.colorFormat = CGxFormat::Fmt_Argb2101010;
    const CGxFormat defaults = ConsoleDeviceDefaultFormat();
    ConsoleDevicePendingFormat() = impossible;
    ConsoleDeviceLastGoodFormat() = impossible;
    ConsoleDeviceDefaultFormat() = impossible;
    s_lines.clear();
    CCGxRestart("gxRestart", "");
    ASSERT_GE(s_lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(s_lines.begin(), s_lines.begin() + 3),
              (std::vector<std::string>{"unable to set requested display mode", "unable to set last good mode",
                                        "unable to set default format"}));
    ASSERT_NE(g_theGxDevicePtr, nullptr);
    EXPECT_EQ(g_theGxDevicePtr->DeviceFormat().size.x, 640);
    EXPECT_EQ(g_theGxDevicePtr->DeviceFormat().refreshRate, 75u);
    EXPECT_EQ(ConsoleDeviceLastGoodFormat().refreshRate, 75u);

    ConsoleDeviceDefaultFormat() = defaults;
    modes.SetCount(0);
    ConsoleDeviceFitFallback();
    GxDevDestroy(device);
    ConsoleSetOutput(nullptr);
    CVar::Destroy();
    ConsoleCommandDestroy();
}

// "gxVSync" is on by default and reaches the context as its swap interval
// when the device is made, and again when gxRestart makes it anew.
TEST(GxConsoleTest, TheFormatsVSyncSetsTheSwapInterval) {
    ConsoleSetOutput(Capture);
    ConsoleDeviceRegisterVariables();
    CVar* vsync = CVar::Lookup("gxVSync");
    ASSERT_NE(vsync, nullptr);
    EXPECT_STREQ(vsync->GetString(), "1");
    CVar::Lookup("gxWindow")->Set("1", true, false, false);
    CVar::Lookup("gxWindow")->Update();
    CGxFormat format = ConsoleDevicePendingFormat();
    format.size = Size(800, 600);
    ASSERT_TRUE(format.vsync);
    CGxDevice* device = ConsoleDeviceCreate(format, format);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(PlatformGLSwapInterval(), 1);
    ConsoleDevicePendingFormat() = format;
    ConsoleDeviceLastGoodFormat() = format;
    ConsoleDeviceSetVariables(format);
    vsync->Set("0", true, false, false);
    CCGxRestart("gxRestart", "");
    EXPECT_FALSE(g_theGxDevicePtr->DeviceFormat().vsync);
    EXPECT_EQ(PlatformGLSwapInterval(), 0);
    // That format is the last good one now: a request the device refuses
    // falls back to it.
    CVar::Lookup("gxColorBits")->Set("30", true, false, false);
    CCGxRestart("gxRestart", "");
    EXPECT_FALSE(g_theGxDevicePtr->DeviceFormat().vsync);
    EXPECT_EQ(PlatformGLSwapInterval(), 0);
    vsync->Set("1", true, false, false);
    CCGxRestart("gxRestart", "");
    EXPECT_EQ(PlatformGLSwapInterval(), 1);
    GxDevDestroy(device);
    ConsoleSetOutput(nullptr);
    CVar::Destroy();
    ConsoleCommandDestroy();
}

TEST(GxConsoleTest, HardwareClassesAndDefaults) {
    EXPECT_EQ(HardwareProcessorIndex(1500000000ull), 0);
    EXPECT_EQ(HardwareProcessorIndex(1501000000ull), 1);
    EXPECT_EQ(GxAdapterClassify(0x1E00000ull, 2000), 0);  // exactly 30 MiB: low
    EXPECT_EQ(GxAdapterClassify(0x3E00000ull, 100), 1);   // exactly 62 MiB: medium
    EXPECT_EQ(GxAdapterClassify(67ull << 20, 1250), 1);
    EXPECT_EQ(GxAdapterClassify(67ull << 20, 1500), 2);
    EXPECT_EQ(GxAdapterClassify(67ull << 20, 1480), 1);  // above 1480 MHz only
    EXPECT_EQ(GxAdapterClassify(67ull << 20, 1481), 2);
    // 1024 x 768 x 32 bits (3 MiB) plus 64 MiB of texture memory is 67 MiB;
    // without the renderer's figure the frame buffer alone (low).
    EXPECT_EQ(GxAdapterVideoMemory(1024, 768, 32, 64ull << 20), 67ull << 20);
    EXPECT_EQ(GxAdapterVideoMemory(1024, 768, 32, 0), 3ull << 20);
    EXPECT_EQ(GxAdapterClassify(GxAdapterVideoMemory(1024, 768, 32, 0), 3000), 0);
    // A table whose only match is the inferred generic class.
    static const GxVideoHardwareRow rows[3] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", ""},
        {1, 0x10DE, 0x0100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", ""},
        {2, 0xFFFF, 0, 3, 1, 2, 3, 1, 1, 1, 4, 1, 1, 2, 2, 0, 4, 1, "", ""},
    };
    GxHardwareSetVideoTable([](const GxVideoHardwareRow** out, uint32_t* count) {
        *out = rows;
        *count = 3;
        return true;
    });
    Hardware hw;
    bool changed = false;
    DetectHardware(hw, changed);
    EXPECT_EQ(hw.vendorID, 0xFFFF);
    uint16_t level = 0;
    GxAdapterInfer(level);
    if (level == 0) {
        EXPECT_EQ(hw.videoIdx, 2);
    }
    bool again = true;
    SaveHardware(hw, again);
    EXPECT_FALSE(again);  // the indices are stored now
    Hardware fast = hw;
    fast.videoHw = &rows[2];
    static const int32_t class1[6] = {1, 1, 1, 1, 1, 1};
    static const int32_t class0[6] = {0, 0, 0, 0, 0, 0};
    fast.cpuHw = class1;
    DefaultSettings s;
    SetDefaults(s, fast);
    EXPECT_EQ(s.farClip, 300.0f);
    EXPECT_EQ(s.smallCull, 0.08f);
    EXPECT_EQ(s.distCull, 350.0f);
    EXPECT_EQ(s.format->size.x, 1024);
    fast.cpuHw = class0;
    SetDefaults(s, fast);
    EXPECT_EQ(s.farClip, 240.0f);
    GxHardwareSetVideoTable(nullptr);
}
