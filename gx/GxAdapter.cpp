#include <algorithm>

#include "gx/Gx.h"
#include "gx/GxInternal.h"
#include "platform/Platform.h"

namespace {

// A mode with refresh 0 reported as 60.
CGxMonitorMode FromPlatform(const PlatformDisplayMode& m) {
    CGxMonitorMode mode;
    mode.width = m.width;
    mode.height = m.height;
    mode.bitsPerPixel = m.bitsPerPixel;
    mode.refreshRate = m.refreshRate != 0 ? m.refreshRate : 60;
    return mode;
}

}  // namespace

/// Keeps modes of at least 640 x 480, 16 bits and 60 Hz, smallest area first.
void GxAdapterFilterModes(const CGxMonitorMode* raw, uint32_t count, TQGrowableArray<CGxMonitorMode>& modes) {
    modes.SetCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        CGxMonitorMode m = raw[i];
        if (m.refreshRate == 0) {
            m.refreshRate = 60;
        }
        if (m.width >= 640 && m.height >= 480 && m.bitsPerPixel >= 16 && m.refreshRate >= 60) {
            *modes.New() = m;
        }
    }
    std::stable_sort(modes.Ptr(), modes.Ptr() + modes.Count(), [](const CGxMonitorMode& a, const CGxMonitorMode& b) {
        return uint64_t(a.width) * a.height < uint64_t(b.width) * b.height;
    });
}

/// The main display's modes; a display that lists no usable mode (SDL's
/// offscreen driver lists one of 0 x 0) offers its desktop mode.
int CGxDevice::AdapterMonitorModes(TQGrowableArray<CGxMonitorMode>& modes) {
    modes.SetCount(0);
    PlatformDisplayMode raw[256];
    uint32_t count = PlatformDisplayModes(raw, 256);
    count = count < 256 ? count : 256;
    CGxMonitorMode converted[256];
    for (uint32_t i = 0; i < count; ++i) {
        converted[i] = FromPlatform(raw[i]);
    }
    GxAdapterFilterModes(converted, count, modes);
    if (modes.Count() == 0) {
        PlatformDisplayMode desktop;
        if (PlatformDisplayDesktopMode(&desktop)) {
            CGxMonitorMode m = FromPlatform(desktop);
            GxAdapterFilterModes(&m, 1, modes);
        }
    }
    return modes.Count() != 0 ? 1 : 0;
}

/// The main display's current mode; 0 (mode untouched) without one.
int CGxDevice::AdapterDesktopMode(CGxMonitorMode& mode) {
    PlatformDisplayMode desktop;
    if (!PlatformDisplayDesktopMode(&desktop)) {
        return 0;
    }
    mode = FromPlatform(desktop);
    return 1;
}

/// No adapter identifiers here: vendor, device and both words are 0.
int CGxDevice::AdapterID(uint16_t& vendor, uint16_t& device, unsigned long& info1, unsigned long& info2) {
    vendor = 0;
    device = 0;
    info1 = 0;
    info2 = 0;
    return 1;
}

/// Hardware class 0 (low), 1 (medium) or 2 (high) from the video memory
/// and the processor clock.
int CGxDevice::AdapterInfer(uint16_t& level) {
    PlatformDisplayMode desktop = {};
    if (!PlatformDisplayDesktopMode(&desktop)) {
        desktop = PlatformDisplayMode{};
    }
    uint64_t texture = 0;
    if (!PlatformGLVideoMemory(&texture)) {
        texture = 0;
    }
    uint64_t vram = GxAdapterVideoMemory(desktop.width, desktop.height, desktop.bitsPerPixel, texture);
    uint64_t hz = OsGetAsyncClocksPerSecond();
    uint32_t mhz = uint32_t(hz / 1000000u);
    level = GxAdapterClassify(vram, mhz);
    return 1;
}

/// Frame buffer plus the renderer's texture memory.
uint64_t GxAdapterVideoMemory(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint64_t rendererBytes) {
    return uint64_t(width) * height * bitsPerPixel / 8 + rendererBytes;
}

/// The hardware class rule: video memory first, then the clock.
uint16_t GxAdapterClassify(uint64_t vramBytes, uint32_t mhz) {
    if (vramBytes <= 0x1E00000ull) {
        OsOutputDebugString("SYSTEM DETECTION: VRAM is %dMB (< 32MB) -- using 'low'\n", int(vramBytes >> 20));
        return 0;
    }
    if (vramBytes <= 0x3E00000ull) {
        OsOutputDebugString("SYSTEM DETECTION: VRAM is %dMB (< 64MB) -- using 'medium'\n", int(vramBytes >> 20));
        return 1;
    }
    if (mhz > 1480) {
        OsOutputDebugString("SYSTEM DETECTION: Your system rocks! -- using 'high'\n");
        return 2;
    }
    OsOutputDebugString("SYSTEM DETECTION: CPU is %dMhz (< 1500MHz) -- using 'medium'\n", int(mhz));
    return 1;
}
