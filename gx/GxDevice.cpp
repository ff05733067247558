#include "gx/CGxDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gx/GxInternal.h"

CGxDevice* g_theGxDevicePtr = nullptr;
void* CGxDevice::s_log = nullptr;
uint32_t CGxDevice::s_logBytes = 0;

namespace {

const char* const s_formatNames[CGxFormat::Formats_Last] = {
    "Rgb565", "ArgbX888", "Argb8888", "Argb2101010", "Ds160", "Ds24X", "Ds248", "Ds320",
};

constexpr uint32_t kLogLimit = 0x200000;

uint64_t NowMicroseconds() {
    uint32_t hi = 0;
    uint32_t lo = 0;
    FastMicroseconds(&hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

}  // namespace

// ---------------------------------------------------------------------------
// Small records
// ---------------------------------------------------------------------------

/// A format of size 0 by 0; the console fills the rest.
CGxFormat::CGxFormat() {}

/// A format with every field given.
CGxFormat::CGxFormat(bool window_, const C2iVector& size_, Format colorFormat_, Format depthFormat_,
                     uint32_t refreshRate_, bool vsync_, bool hwTnL_, bool fixLag_)
    : hwTnL(hwTnL_),
      fixLag(fixLag_),
      window(window_),
      depthFormat(depthFormat_),
      size(size_),
      colorFormat(colorFormat_),
      refreshRate(refreshRate_),
      vsync(vsync_) {}

/// The log name of a colour or depth format; "?" outside the table.
const char* CGxFormat::FormatName(Format format) { return format < Formats_Last ? s_formatNames[format] : "?"; }

/// A value holding an integer.
CGxStateBom CGxStateBom::FromInt(int32_t v) {
    CGxStateBom bom;
    bom.m_word = uint32_t(v);
    return bom;
}

/// A value holding the bits of a float.
CGxStateBom CGxStateBom::FromFloat(float v) {
    CGxStateBom bom;
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    bom.m_word = bits;
    return bom;
}

/// A value holding a pointer, at full width.
CGxStateBom CGxStateBom::FromPtr(const void* p) {
    CGxStateBom bom;
    bom.m_word = reinterpret_cast<uintptr_t>(p);
    return bom;
}

/// Stores a colour word; the spare words are cleared.
CGxStateBom& CGxStateBom::operator=(const CImVector& color) {
    m_word = color.value;
    m_spare[0] = 0;
    m_spare[1] = 0;
    return *this;
}

/// The low word read as a float.
float CGxStateBom::AsFloat() const {
    uint32_t bits = uint32_t(m_word);
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

/// Equal when every word is equal.
bool CGxStateBom::operator==(const CGxStateBom& o) const {
    return m_word == o.m_word && m_spare[0] == o.m_spare[0] && m_spare[1] == o.m_spare[1];
}

/// Complements every word, so the value differs from what it was.
void CGxStateBom::Complement() {
    m_word = ~m_word;
    m_spare[0] = ~m_spare[0];
    m_spare[1] = ~m_spare[1];
}

/// Builds the flag word; the anisotropy is clamped to the device's maximum.
CGxTexFlags::CGxTexFlags(EGxTexFilter filter, uint32_t wrapU, uint32_t wrapV, uint32_t baseMipOnly,
                         uint32_t generateMipMaps, uint32_t renderTarget, uint32_t maxAnisotropy)
    : m_word(0) {
    uint32_t capsMax = 1;
    uint32_t anisotropicOk = 0;
    if (g_theGxDevicePtr != nullptr) {
        capsMax = g_theGxDevicePtr->Caps().m_maxTexAnisotropy;
        anisotropicOk = g_theGxDevicePtr->Caps().m_texFilterAnisotropic;
    }
    GX_ASSERT(filter != GxTex_Anisotropic || anisotropicOk,
              "filter != GxTex_Anisotropic || GxCaps().m_texFilterAnisotropic");
    uint32_t aniso = maxAnisotropy < capsMax ? maxAnisotropy : capsMax;
    m_word = (uint32_t(filter & 7) << 29) | ((wrapU & 1) << 28) | ((wrapV & 1) << 27) | ((baseMipOnly & 1) << 26) |
             ((generateMipMaps & 1) << 25) | ((renderTarget & 1) << 24) | ((aniso & 31) << 19);
}

/// A batch of `count` indices from `start`.
CGxBatch::CGxBatch(EGxPrim prim, uint32_t start, uint32_t count, uint32_t minIndex, uint32_t maxIndex) {
    GX_ASSERT(count < 0x10000, "count < 0x10000");
    GX_ASSERT(count ? minIndex < 0x10000 : 1, "count ? minIndex < 0x10000 : 1");
    GX_ASSERT(count ? maxIndex < 0x10000 : 1, "count ? maxIndex < 0x10000 : 1");
    m_primType = prim;
    m_start = start;
    m_count = uint16_t(count);
    m_minIndex = uint16_t(minIndex);
    m_maxIndex = uint16_t(maxIndex);
}

/// The default light: directional along +z, white diffuse.
CGxLight::CGxLight()
    : m_position(0.0f, 0.0f, 1.0f),
      m_ambColor(0xFF000000u),
      m_dirColor(0xFFFFFFFFu),
      m_specColor(0u),
      m_ambIntensity(1.0f),
      m_dirIntensity(1.0f),
      m_specIntensity(0.0f),
      m_constantAttenuation(0.0f),
      m_linearAttenuation(0.7f),
      m_quadraticAttenuation(0.03f),
      m_range(0.0f),
      m_falloff(0.0f) {}

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

/// Builds the API-independent state; the subclass sets its API.
CGxDevice::CGxDevice() {
    std::memset(&m_caps, 0, sizeof(m_caps));
    m_caps.m_maxTexAnisotropy = 1;
    m_cpuFeatures = OsGetProcessorFeatures() & OS_PROCESSOR_VECTOR_UNIT;
    m_clearColor = CImVector(0xFF000000u);
    IRsInit();
    GammaRampFromValue(1.0f, m_systemGamma);
    m_currentGamma = m_systemGamma;
    for (uint32_t i = 0; i < Gx_MaxLights; ++i) {
        m_lights[i] = CGxApiLight();
    }
}

/// Checks that no texture keeps an API object, then releases the device's
/// own pools, buffers and arrays.
CGxDevice::~CGxDevice() {
    for (CGxTex* tex = m_texList.Head(); tex != nullptr; tex = m_texList.Next(tex)) {
        GX_ASSERT(!tex->m_apiSpecificData, "!tex->m_apiSpecificData");
    }
    DeviceDestroyStreamBufs();
    for (uint32_t t = 0; t < GxPoolTargets_Last; ++t) {
        if (m_streamPools[t] != nullptr) {
            CGxPool* pool = m_streamPools[t];
            m_streamPools[t] = nullptr;
            PoolDestroy(pool);
        }
    }
    GX_ASSERT(m_poolList.Head() == nullptr, "m_poolList.IsEmpty()");
    m_texList.UnlinkAll();
    for (uint32_t i = 0; i < m_pixelShaders.Count(); ++i) {
        delete m_pixelShaders[i];
    }
    for (uint32_t i = 0; i < m_vertexShaders.Count(); ++i) {
        delete m_vertexShaders[i];
    }
}

/// Stores the window-message callback and applies the format.
int CGxDevice::DeviceCreate(GXWINDOWPROC windowProc, const CGxFormat& format) {
    m_windowProc = windowProc;
    return DeviceSetFormat(format);
}

/// The window-handle form: copies the format.
int CGxDevice::DeviceCreate(uint32_t /*hwnd*/, const CGxFormat& format) {
    m_format = format;
    return 1;
}

/// Forgets the window-message callback.
void CGxDevice::DeviceDestroy() { m_windowProc = nullptr; }

/// Copies the whole format into the device.
int CGxDevice::DeviceSetFormat(const CGxFormat& format) {
    m_format = format;
    return 1;
}

/// Stores the base mip level that texture uploads start from.
void CGxDevice::DeviceSetBaseMipLevel(uint32_t level) { m_baseMipLevel = level; }

/// Stores the texture quality (nonzero: 32-bit storage for every texture).
void CGxDevice::DeviceSetTextureQuality(int32_t quality) { m_textureQuality = quality; }

/// Logs an override; the API device acts on it.
void CGxDevice::DeviceOverride(EGxOverride which, unsigned long value) {
    Log("CGxDevice::DeviceOverride(): %d set to %d", int(which), int(value));
}

/// Sets the current window rectangle.
void CGxDevice::DeviceSetCurWindow(const CRect& rect) { m_curWindowRect = rect; }

void CGxDevice::DeviceSetWarming(int warming) {
    m_warming = warming != 0 ? 1 : 0;
    m_viewportDirty = 1;  // the viewport narrows to its first pixel, or widens back
}

/// Sets the default and the current window rectangle.
void CGxDevice::DeviceSetDefWindow(const CRect& rect) {
    m_defWindowRect = rect;
    m_curWindowRect = rect;
}

/// Stores the clear colour of later clears.
void CGxDevice::SceneSetClearColor(CImVector color) { m_clearColor = color; }

/// The base clear does nothing.
void CGxDevice::SceneClear(uint32_t /*mask*/) {}

/// The base present: performance counters and the screenshot request.
void CGxDevice::ScenePresent(uint32_t /*mask*/) {
    PerfPresent();
    m_screenShotRequested = 0;
}

/// Ends a frame's counting: frame number, frame rate, reported values.
void CGxDevice::PerfPresent() {
    m_perfCounting[GxPerf_FrameNumber] += 1;
    uint64_t now = NowMicroseconds();
    uint64_t duration = m_lastPresentUs != 0 ? now - m_lastPresentUs : 0;
    m_lastPresentUs = now;
    m_frameTimes[m_frameTimeIndex] = duration;
    m_frameTimeIndex = (m_frameTimeIndex + 1) & 63;
    uint64_t total = 0;
    for (uint64_t t : m_frameTimes) {
        total += t;
    }
    m_perfCounting[GxPerf_FrameRate] = total > 1024 ? uint32_t(64000000.0f / float(total)) : 99u;
    for (uint32_t i = 0; i < GxPerfCounters_Last; ++i) {
        m_perfReported[i] = m_perfCounting[i];
    }
    for (uint32_t i = 0; i < GxPerfCounters_Last; ++i) {
        if (i != GxPerf_Textures && i != GxPerf_TextureBytes) {
            m_perfCounting[i] = 0;
        }
    }
    m_perfCounting[GxPerf_FrameNumber] = m_perfReported[GxPerf_FrameNumber];
}

// ---------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------

/// Opens the device log on a file (tests and diagnostics).
void CGxDevice::LogOpen(const char* path) {
    LogClose();
    s_log = std::fopen(path, "w");
    s_logBytes = 0;
}

/// Closes the device log.
void CGxDevice::LogClose() {
    if (s_log != nullptr) {
        std::fclose(static_cast<FILE*>(s_log));
        s_log = nullptr;
    }
}

/// Writes one line to the log while it is open.
void CGxDevice::Log(const char* format, ...) {
    if (s_log == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    VLog(format, args);
    va_end(args);
}

/// Formats a line (cut at 2,048 characters) and writes it while fewer than
/// 2 MiB have gone to the log.
void CGxDevice::VLog(const char* format, va_list args) {
    if (s_log == nullptr) {
        return;
    }
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, args);
    uint32_t length = uint32_t(std::strlen(line));
    if (s_logBytes < kLogLimit) {
        std::fputs(line, static_cast<FILE*>(s_log));
        std::fputc('\n', static_cast<FILE*>(s_log));
        std::fflush(static_cast<FILE*>(s_log));
    }
    s_logBytes += length;
    DbgPrintf("CGxDevice::Log(): %s\n", line);
}

/// Debug output of the device: nothing in this system.
void CGxDevice::DbgPrintf(const char* /*format*/, ...) {}

/// Logs a display format.
void CGxDevice::Log(const CGxFormat& format) {
    if (format.window) {
        Log("\tFormat: %d x %d Window, %s", format.size.x, format.size.y, CGxFormat::FormatName(format.depthFormat));
    } else {
        Log("\tFormat %d x %d @ %d Fullscreen, %s, %s", format.size.x, format.size.y, int(format.refreshRate),
            CGxFormat::FormatName(format.colorFormat), CGxFormat::FormatName(format.depthFormat));
    }
}

/// Logs the capability record.
void CGxDevice::Log(const CGxCaps& caps) {
    Log("Caps:");
    Log("\tnumTmus: %d", int(caps.m_numTmus));
    Log("\ttexFmtDxt: %d", int(caps.m_texFmtDxt));
    Log("\tgenerateMipMaps: %d", int(caps.m_generateMipMaps));
    Log("\ttexFilterAnisotropic: %d, %d", int(caps.m_texFilterTrilinear), int(caps.m_maxTexAnisotropy));
    Log("\trttFormat: %d, %d", int(caps.m_rttFormat[GxTex_Argb8888]), int(caps.m_rttFormat[GxTex_Rgb565]));
    Log("\tpixelShaderTarget: %d", int(caps.m_pixelShaderTarget));
    Log("\tvertexShaderTarget: %d", int(caps.m_vertexShaderTarget));
    Log("\tnumStreams: %d", int(caps.m_numStreams));
}

// ---------------------------------------------------------------------------
// Screenshots, render targets and gamma (base parts)
// ---------------------------------------------------------------------------

/// Asks for a screenshot at the next present.
void CGxDevice::DeviceTakeScreenShot() { m_screenShotRequested = 1; }

/// The last screenshot; null pixels when there is none.
void CGxDevice::DeviceReadScreenShot(uint32_t& width, uint32_t& height, const CImVector*& pixels) {
    width = m_screenShotWidth;
    height = m_screenShotHeight;
    pixels = m_screenShotPixels.Count() != 0 ? m_screenShotPixels.Ptr() : nullptr;
}

/// Frees the screenshot.
void CGxDevice::DeviceClearScreenShot() {
    m_screenShotWidth = 0;
    m_screenShotHeight = 0;
    m_screenShotPixels.Clear();
}

/// Captures the whole window into the screenshot pixels.
void CGxDevice::DeviceScreenShot() {
    m_screenShotWidth = uint32_t(m_curWindowRect.maxx);
    m_screenShotHeight = uint32_t(m_curWindowRect.maxy);
    CiRect rect(0, 0, int32_t(m_screenShotHeight), int32_t(m_screenShotWidth));
    DeviceReadPixels(rect, m_screenShotPixels);
}

/// Intersects a rectangle with the current window, truncated to integers.
void CGxDevice::ClampRectToWindow(CiRect& rect) const {
    int32_t wMinY = int32_t(m_curWindowRect.miny);
    int32_t wMinX = int32_t(m_curWindowRect.minx);
    int32_t wMaxY = int32_t(m_curWindowRect.maxy);
    int32_t wMaxX = int32_t(m_curWindowRect.maxx);
    rect.miny = rect.miny > wMinY ? rect.miny : wMinY;
    rect.minx = rect.minx > wMinX ? rect.minx : wMinX;
    rect.maxy = rect.maxy < wMaxY ? rect.maxy : wMaxY;
    rect.maxx = rect.maxx < wMaxX ? rect.maxx : wMaxX;
}

/// Records the target and sizes the current window to it (or back to the
/// default window when no target is left).
void CGxDevice::DeviceSetRenderTarget(EGxBuffer buffer, CGxTex* texture, uint32_t selector) {
    m_renderTargets[buffer].m_texture = texture;
    m_renderTargets[buffer].m_selector = selector;
    CGxTex* other = m_renderTargets[buffer == 0 ? 1 : 0].m_texture;
    if (texture == nullptr && other == nullptr) {
        m_curWindowRect = m_defWindowRect;
        return;
    }
    CGxTex* sizeFrom = texture != nullptr ? texture : other;
    m_curWindowRect = CRect(0.0f, 0.0f, float(sizeFrom->m_height), float(sizeFrom->m_width));
}

/// Fills a ramp with entry i = trunc(65535 x (i / 255) ^ gamma).
void CGxDevice::GammaRampFromValue(float gamma, CGxGammaRamp& ramp) {
    for (uint32_t i = 0; i < 256; ++i) {
        double v = 65535.0 * std::pow(double(i) / 255.0, double(gamma));
        uint16_t entry = uint16_t(v < 0.0 ? 0.0 : (v > 65535.0 ? 65535.0 : v + 1e-9));
        ramp.red[i] = entry;
        ramp.green[i] = entry;
        ramp.blue[i] = entry;
    }
}

/// The base gamma: the current ramp from a gamma value.
void CGxDevice::DeviceSetGamma(float gamma) { GammaRampFromValue(gamma, m_currentGamma); }

/// The base gamma: the current ramp becomes a copy.
void CGxDevice::DeviceSetGamma(const CGxGammaRamp& ramp) { m_currentGamma = ramp; }

/// The base shader constants do nothing.
void CGxDevice::SetPixelShaderConstants(uint32_t, const float*, uint32_t) {}

/// The base shader constants do nothing.
void CGxDevice::SetVertexShaderConstants(uint32_t, const float*, uint32_t) {}

/// The base device compiles nothing elsewhere.
void CGxDevice::IShaderSettle(CGxShader*) {}
