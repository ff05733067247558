/*
 * Holds the state of the console device and turns the graphics console variables into a display
 * format and then into a running device. The callbacks check a typed value and store it in the
 * pending format, which reaches the device only at the start or through gxRestart. The start
 * registers the variables, detects the hardware, reads the monitor's modes and creates the device,
 * in that order, since each step reads what earlier ones stored. A format is fitted to the monitor
 * before a creation attempt, and a failure leads to a smaller one. gxRestart works on the existing
 * device and falls back through the last good, default and fallback formats.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "events/Events.h"
#include "gx/Gx.h"
#include "gx/GxConsole.h"
#include "gx/GxInternal.h"

namespace {

C2iVector Size(int32_t w, int32_t h) {
    C2iVector s;
    s.x = w;
    s.y = h;
    return s;
}

// Indexed by the format value, colour formats in the first four places and depth formats in the
// last four. The texts are those the gxColorBits and gxDepthBits callbacks accept. "24" appears
// twice in each half, so reading it back always gives Fmt_ArgbX888 or Fmt_Ds24X.
const char* const s_formatBits[CGxFormat::Formats_Last] = {"16", "24", "24", "30", "16", "24", "24", "32"};
// Bits per pixel a monitor mode must have for each colour format. The 24 and 30 bit formats both
// look for 32 bit modes.
const uint32_t s_FormatTobpp[4] = {16, 32, 32, 32};
// Must stay ordered from large to small: ConsoleValidateFormat walks it once from the front and
// takes the first size that fits.
const int32_t s_standardSizes[7][2] = {{1600, 1200}, {1280, 1024}, {1280, 960}, {1152, 864},
                                       {1024, 768},  {800, 600},   {640, 480}};
// The rates gxRefresh accepts. The loop that lists them in the callback's error message repeats
// the count of 11, so both change together.
const uint32_t s_refreshRates[11] = {60, 70, 72, 75, 85, 90, 100, 120, 160, 180, 200};
const char* const s_apiNames[2] = {"OpenGL", "Direct3D"};

// The last resort of gxRestart, fitted to the monitor at the start.
const CGxFormat s_fallbackFormat(false, Size(640, 480), CGxFormat::Fmt_Rgb565, CGxFormat::Fmt_Ds160, 60, true, true,
                                 false);

// The console device's state, in one record: the formats, the monitor's
// modes, the device, the hardware and its defaults, the overrides and the
// graphics variables.
struct ConsoleDeviceState {
    // What the variables ask for; the next gxRestart applies it.
    CGxFormat pending;
    // The last format the device accepted, and the first one gxRestart returns to after a failure.
    CGxFormat lastGood;
    // These values hold only until the start finds a desktop mode, which then replaces the size,
    // refresh rate and colour format. The depth format stays as given here.
    CGxFormat defaultFormat{false, Size(800, 600), CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, true,
                            true,  false};
    // Copied during static initialisation, so s_fallbackFormat has to stay defined above
    // s_consoleDevice: objects of one source file are initialised in the order of their
    // definitions.
    CGxFormat fallback = s_fallbackFormat;
    TQGrowableArray<CGxMonitorMode> monitorModes;
    CGxDevice* device = nullptr;
    Hardware hardware;
    DefaultSettings defaults;
    bool hardwareDetected = false;  // defaults chosen by detection
    // Filled from the gxOverride variable, the hardware row and the command line, in that order.
    // An entry once set stays set.
    GxOverrideEntry overrides[GxOverrides_Last];

    CVar* widescreen = nullptr;
    CVar* colorBits = nullptr;
    CVar* depthBits = nullptr;
    CVar* resolution = nullptr;
    CVar* refresh = nullptr;
    CVar* api = nullptr;
    CVar* vsync = nullptr;
    CVar* window = nullptr;
    CVar* overrideVar = nullptr;
    CVar* hwDetect = nullptr;
};
ConsoleDeviceState s_consoleDevice;

// Tells the user that the value is only stored; the device keeps its format until CCGxRestart
// runs.
void Pending() { ConsoleWrite("set pending gxRestart", DEFAULT_COLOR); }

// Maps the bit count to a colour format. A refused value returns false before the pending format
// is touched.
bool CVGxColorBitsCallback(CVar*, const char*, const char* value, void*) {
    int32_t bits = QStrToInt(value);
    CGxFormat::Format f;
    if (bits == 16) {
        f = CGxFormat::Fmt_Rgb565;
    } else if (bits == 24) {
        f = CGxFormat::Fmt_ArgbX888;
    } else if (bits == 30) {
        f = CGxFormat::Fmt_Argb2101010;
    } else {
        ConsoleWrite("Color bits must be 16, 24, or 30", DEFAULT_COLOR);
        return false;
    }
    s_consoleDevice.pending.colorFormat = f;
    Pending();
    return true;
}

// Works as the colour callback does, for the depth half of the pending format; 24 selects
// Fmt_Ds24X.
bool CVGxDepthBitsCallback(CVar*, const char*, const char* value, void*) {
    int32_t bits = QStrToInt(value);
    CGxFormat::Format f;
    if (bits == 16) {
        f = CGxFormat::Fmt_Ds160;
    } else if (bits == 24) {
        f = CGxFormat::Fmt_Ds24X;
    } else if (bits == 32) {
        f = CGxFormat::Fmt_Ds320;
    } else {
        ConsoleWrite("Depth bits must be 16, 24, or 32", DEFAULT_COLOR);
        return false;
    }
    s_consoleDevice.pending.depthFormat = f;
    Pending();
    return true;
}

// Appends to a bounded message; text past the buffer is dropped.
void Append(char* buffer, uint32_t size, const char* text) { QStrPack(buffer, text, size); }

// Accepts only a size from a list: the monitor's own sizes when widescreen is on, seven fixed ones
// otherwise. A refusal prints that list, so the user sees what would be accepted.
bool CVGxResolutionCallback(CVar*, const char*, const char* value, void*) {
    int w = -1, h = -1;
    char sep = 0;
    // One character of any kind may separate the numbers, so "800x600" and "800*600" read alike. A
    // missing number leaves -1, which no list entry matches, so "1024" alone is refused.
    std::sscanf(value, "%d%c%d", &w, &sep, &h);
    int32_t allowed[64][2];
    uint32_t count = 0;
    if (s_consoleDevice.widescreen != nullptr && s_consoleDevice.widescreen->GetInt() != 0) {
        TQGrowableArray<CGxMonitorMode> modes;
        // Asks for the modes again instead of using the stored list: this callback already runs
        // while the variables are registered, before the start has filled
        // s_consoleDevice.monitorModes.
        GxAdapterMonitorModes(modes);
        for (uint32_t i = 0; i < modes.Count() && count < 64; ++i) {
            const CGxMonitorMode& m = modes[i];
            float aspect = float(m.width) / float(m.height);
            // The bounds let in 5:4 (1280x1024 is 1.25) up to slightly above 16:9 (1366x768 is
            // about 1.7786). A 2560x1080 mode, at about 2.37, is left out.
            if (aspect < 1.248f || aspect > 1.7797778f || m.width < 640 || m.height < 480) {
                continue;
            }
            // A monitor lists one size several times, with different rates or colour depths. Only
            // the last size kept is compared, so this relies on repeats standing next to each
            // other.
            if (count != 0 && allowed[count - 1][0] == int32_t(m.width) && allowed[count - 1][1] == int32_t(m.height)) {
                continue;
            }
            allowed[count][0] = int32_t(m.width);
            allowed[count][1] = int32_t(m.height);
            ++count;
        }
    } else {
        const int32_t fixed[7][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                     {1280, 960}, {1280, 1024}, {1600, 1200}};
        for (const auto& s : fixed) {
            allowed[count][0] = s[0];
            allowed[count][1] = s[1];
            ++count;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (allowed[i][0] == w && allowed[i][1] == h) {
            s_consoleDevice.pending.size = Size(w, h);
            Pending();
            return true;
        }
    }
    char message[1024];
    QStrCopy(message, "invalid resolution, must be one of ", sizeof(message));
    for (uint32_t i = 0; i < count; ++i) {
        char item[32];
        QStrPrintf(item, sizeof(item), "%s%dx%d", i ? ", " : "", allowed[i][0], allowed[i][1]);
        Append(message, sizeof(message), item);
    }
    ConsoleWrite(message, DEFAULT_COLOR);
    return false;
}

// The rate has to be in the fixed list, whatever the monitor offers; ConsoleValidateFormat matches
// it to the monitor later.
bool CVGxRefreshCallback(CVar*, const char*, const char* value, void*) {
    int32_t rate = QStrToInt(value);
    for (uint32_t r : s_refreshRates) {
        if (int32_t(r) == rate) {
            s_consoleDevice.pending.refreshRate = r;
            Pending();
            return true;
        }
    }
    char message[1024];
    QStrCopy(message, "unsupported refresh rate, must be one of ", sizeof(message));
    for (uint32_t i = 0; i < 11; ++i) {
        char item[16];
        QStrPrintf(item, sizeof(item), "%s%u", i ? ", " : "", s_refreshRates[i]);
        Append(message, sizeof(message), item);
    }
    ConsoleWrite(message, DEFAULT_COLOR);
    return false;
}

// Only checks the name, ignoring case, so the registered "direct3d" passes. Nothing goes into the
// pending format, and ConsoleDeviceCreate requests OpenGL whichever name is set.
bool CVGxApiCallback(CVar*, const char*, const char* value, void*) {
    for (const char* name : s_apiNames) {
        if (QStrCmpI(value, name, 16) == 0) {
            return true;
        }
    }
    ConsoleWrite("unsupported api, must be one of 'OpenGL', 'Direct3D'", DEFAULT_COLOR);
    return false;
}

bool CVGxVSyncCallback(CVar*, const char*, const char* value, void*) {
    s_consoleDevice.pending.vsync = QStrToInt(value) != 0;
    Pending();
    return true;
}

bool CVGxWindowCallback(CVar*, const char*, const char* value, void*) {
    s_consoleDevice.pending.window = QStrToInt(value) != 0;
    Pending();
    return true;
}

// A token of an override text read as atoi reads it: blanks, a sign and
// the leading decimal digits; 0 without digits, and a number out of range
// saturates instead of being undefined.
int32_t OverrideNumber(const char* token) {
    // Where long has 64 bits, 3000000000 arrives whole and the tests below cut it to 2147483647.
    // Where it has 32 bits, strtol has already limited it.
    long v = std::strtol(token, nullptr, 10);
    if (v > 0x7FFFFFFFL) {
        return 0x7FFFFFFF;
    }
    if (v < -0x7FFFFFFFL - 1) {
        return -0x7FFFFFFF - 1;
    }
    return int32_t(v);
}

// Changes the table only. ConsoleDeviceInitialize is what passes the entries on to the device.
bool CVGxOverrideCallback(CVar*, const char*, const char* value, void*) {
    ParseOverrides(value, s_consoleDevice.overrides);
    return true;
}

// Applies a format to the device; 1 on success.
int Apply(const CGxFormat& format) { return g_theGxDevicePtr != nullptr && GxDevSetFormat(format) ? 1 : 0; }

}  // namespace

/// Pairs of override number and value: the number is the next token up to
/// a blank or a comma, the value the next token up to a blank or a
/// semicolon, both read as atoi reads them. A pair with an empty token, or a
/// number outside 0 to 5, sets nothing.
void ParseOverrides(const char* text, GxOverrideEntry* table) {
    // A caller may pass a text that does not exist, such as an absent command line option; the
    // table then stays as it was.
    if (text == nullptr) {
        return;
    }
    const char* cursor = text;
    while (*cursor != 0) {
        char number[32];
        char value[32];
        // The cursor moves on with each token, so "0,1;3,16" gives the pairs 0 and 1, then 3 and
        // 16: entry 0 becomes 1 and entry 3 becomes 16.
        QStrTokenize(&cursor, number, sizeof(number), " ,", nullptr);
        QStrTokenize(&cursor, value, sizeof(value), " ;", nullptr);
        if (number[0] == 0 || value[0] == 0) {
            continue;
        }
        const int32_t which = OverrideNumber(number);
        // The range test protects the table index, negative numbers included. The value has no
        // such limit: "-1" is stored as 0xFFFFFFFF.
        if (which >= 0 && which < int32_t(GxOverrides_Last)) {
            table[which].set = true;
            table[which].value = uint32_t(OverrideNumber(value));
        }
    }
}

// The reference is to the live record. A caller that writes to it bypasses the variables and their
// checks, and the next gxRestart uses what was written.
CGxFormat& ConsoleDevicePendingFormat() { return s_consoleDevice.pending; }

CGxFormat& ConsoleDeviceLastGoodFormat() { return s_consoleDevice.lastGood; }

const DefaultSettings& ConsoleDeviceDefaults() { return s_consoleDevice.defaults; }

CGxFormat& ConsoleDeviceDefaultFormat() { return s_consoleDevice.defaultFormat; }

TQGrowableArray<CGxMonitorMode>& ConsoleDeviceMonitorModes() { return s_consoleDevice.monitorModes; }

const CGxFormat& ConsoleDeviceFallbackFormat() { return s_consoleDevice.fallback; }

/// The fallback format, fitted to the monitor's modes as they were read;
/// gxRestart applies it as it is.
void ConsoleDeviceFitFallback() {
    // Starts from the constant each time, so a second call does not fit an already fitted format.
    // No standard size is below 640x480, so the size stays and only the refresh rate can change.
    s_consoleDevice.fallback = s_fallbackFormat;
    ConsoleValidateFormat(s_consoleDevice.fallback, s_consoleDevice.monitorModes);
}

bool ConsoleDeviceHardwareDetected() { return s_consoleDevice.hardwareDetected; }

const Hardware& ConsoleDeviceHardware() { return s_consoleDevice.hardware; }

/// Registers the ten variables and "gxRestart"; the pending format takes
/// the variables' values.
void ConsoleDeviceRegisterVariables() {
    // Has to be registered before gxResolution, whose callback runs at registration and reads this
    // variable; while the pointer is null, only the fixed sizes are allowed.
    s_consoleDevice.widescreen =
        CVar::Register("widescreen", "Allow widescreen support", 0, "1", nullptr, CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.colorBits =
        CVar::Register("gxColorBits", "color bits", 3, "16", CVGxColorBitsCallback, CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.depthBits =
        CVar::Register("gxDepthBits", "depth bits", 3, "16", CVGxDepthBitsCallback, CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.resolution = CVar::Register("gxResolution", "resolution", 3, "640x480", CVGxResolutionCallback,
                                                CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.refresh =
        CVar::Register("gxRefresh", "refresh rate", 3, "75", CVGxRefreshCallback, CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.api =
        CVar::Register("gxApi", "graphics api", 3, "direct3d", CVGxApiCallback, CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.vsync =
        CVar::Register("gxVSync", "vsync on or off", 3, "1", CVGxVSyncCallback, CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.window = CVar::Register("gxWindow", "toggle fullscreen/window", 3, "0", CVGxWindowCallback,
                                            CATEGORY_GRAPHICS, false, nullptr);
    s_consoleDevice.overrideVar =
        CVar::Register("gxOverride", "gx overrides", 1, "", CVGxOverrideCallback, CATEGORY_GRAPHICS, false, nullptr);
    // Starts as "1", so detection runs when no other value is set; ConsoleDeviceInitialize then
    // sets it to "0".
    s_consoleDevice.hwDetect =
        CVar::Register("hwDetect", "do hardware detection", 1, "1", nullptr, CATEGORY_GRAPHICS, false, nullptr);
    // Registration ran every callback with its value, which filled the
    // pending format.
    ConsoleCommandRegister("gxRestart", CCGxRestart, CATEGORY_GRAPHICS, nullptr);
}

/// Sets the variables from a format and makes their values current.
void ConsoleDeviceSetVariables(const CGxFormat& f) {
    char text[32];
    // A format value outside the table is written as "24", through index 1 for colour and 5 for
    // depth.
    s_consoleDevice.colorBits->Set(s_formatBits[f.colorFormat < 8 ? uint32_t(f.colorFormat) : 1u], true, false, false);
    s_consoleDevice.depthBits->Set(s_formatBits[f.depthFormat < 8 ? uint32_t(f.depthFormat) : 5u], true, false, false);
    QStrPrintf(text, sizeof(text), "%dx%d", f.size.x, f.size.y);
    s_consoleDevice.resolution->Set(text, true, false, false);
    QStrPrintf(text, sizeof(text), "%d", int(f.refreshRate));
    s_consoleDevice.refresh->Set(text, true, false, false);
    QStrPrintf(text, sizeof(text), "%d", f.vsync ? 1 : 0);
    s_consoleDevice.vsync->Set(text, true, false, false);
    QStrPrintf(text, sizeof(text), "%d", f.window ? 1 : 0);
    s_consoleDevice.window->Set(text, true, false, false);
    // gxApi is updated along with the others although no value was set for it above, because a
    // CGxFormat carries no api.
    for (CVar* var : {s_consoleDevice.colorBits, s_consoleDevice.depthBits, s_consoleDevice.resolution,
                      s_consoleDevice.refresh, s_consoleDevice.api, s_consoleDevice.vsync, s_consoleDevice.window}) {
        var->Update();
    }
    // The callbacks refill the pending format; keep exactly the applied one.
    s_consoleDevice.pending = f;
}

/// Fits the format's size and refresh rate to the monitor's modes.
void ConsoleValidateFormat(CGxFormat& fmt, const TQGrowableArray<CGxMonitorMode>& modes) {
    GX_ASSERT(fmt.colorFormat < (sizeof(s_FormatTobpp) / sizeof(s_FormatTobpp[0])),
              "fmt.colorFormat < (sizeof(s_FormatTobpp) / sizeof(s_FormatTobpp[0]))");
    // s_FormatTobpp has four entries. A value beyond them, such as a depth format, leaves the
    // whole format unchanged.
    if (fmt.colorFormat >= 4) {
        return;
    }
    auto hasSize = [&modes](int32_t w, int32_t h) {
        for (uint32_t i = 0; i < modes.Count(); ++i) {
            if (int32_t(modes[i].width) == w && int32_t(modes[i].height) == h) {
                return true;
            }
        }
        return false;
    };
    if (!hasSize(fmt.size.x, fmt.size.y)) {
        int32_t w = fmt.size.x;
        int32_t h = fmt.size.y;
        for (const auto& s : s_standardSizes) {
            // A candidate must be smaller in both directions than the last one tried. From an
            // unlisted 1366x768, 1024x768 is passed over because its height is equal, and 800x600
            // is tried first. When the monitor has none of the candidates, the size stays as it
            // was.
            if (s[0] < w && s[1] < h) {
                w = s[0];
                h = s[1];
                if (hasSize(w, h)) {
                    fmt.size = Size(w, h);
                    break;
                }
            }
        }
    }
    uint32_t bpp = s_FormatTobpp[fmt.colorFormat];
    bool found = false;
    uint32_t lowest = 0;
    for (uint32_t i = 0; i < modes.Count(); ++i) {
        const CGxMonitorMode& m = modes[i];
        // Uses the size as fitted above, so the size has to be settled before the rate.
        if (int32_t(m.width) != fmt.size.x || int32_t(m.height) != fmt.size.y || m.bitsPerPixel != bpp) {
            continue;
        }
        if (m.refreshRate == fmt.refreshRate) {
            found = true;
        }
        if (lowest == 0 || m.refreshRate < lowest) {
            lowest = m.refreshRate;
        }
    }
    // A rate the mode offers is kept; otherwise the lowest one is taken. With 60 and 85 Hz on
    // offer, a wish for 75 becomes 60. A lowest of 0 means no mode matched size and bits, and 60
    // is assumed.
    if (!found) {
        uint32_t rate = lowest;
        if (rate == 0) {
            GxLog("ValidateFormatMonitor(): unable to find monitor refresh");
            rate = 60;
        }
        GxLog("ValidateFormatMonitor(): invalid refresh rate %d, set to %d", int(fmt.refreshRate), int(rate));
        fmt.refreshRate = rate;
    }
}

/// Creates the device, stepping the format down on every failure: the
/// depth first, then the colour, then the default format once.
CGxDevice* ConsoleDeviceCreate(CGxFormat& format, const CGxFormat& defaults) {
    CGxFormat f = format;
    // Lifts a small format to 800x600 when the hardware's default is at least that large: 640x480
    // with a default of 1024x768 starts at 800x600. The next two tests lift depth and colour in
    // the same way.
    if (f.size.x < 800 && f.size.y < 600 && defaults.size.x >= 800 && defaults.size.y >= 600) {
        f.size = Size(800, 600);
    }
    if (f.depthFormat < CGxFormat::Fmt_Ds24X && defaults.depthFormat >= CGxFormat::Fmt_Ds24X) {
        f.depthFormat = CGxFormat::Fmt_Ds24X;
    }
    if (f.colorFormat == CGxFormat::Fmt_Rgb565 && defaults.colorFormat >= CGxFormat::Fmt_ArgbX888) {
        f.colorFormat = CGxFormat::Fmt_ArgbX888;
    }
    bool triedDefault = false;
    for (;;) {
        // Repeated on each pass, because a lower colour format can need other monitor modes and
        // the default format brings its own size.
        ConsoleValidateFormat(f, s_consoleDevice.monitorModes);
        CGxDevice* device = GxDevCreate(GxApi_OpenGl, nullptr, f);
        if (device != nullptr) {
            format = f;
            return device;
        }
        // From Fmt_ArgbX888 with Fmt_Ds24X, failures lead to Fmt_Ds160, then to Fmt_Rgb565 with
        // Fmt_Ds160, then to the default format.
        if (f.colorFormat >= CGxFormat::Fmt_ArgbX888) {
            if (f.depthFormat > CGxFormat::Fmt_Ds160) {
                f.depthFormat = CGxFormat::Format(f.depthFormat - 1);
            } else {
                f.colorFormat = CGxFormat::Format(f.colorFormat - 1);
                // A colour step starts again at the deepest depth format, except for Fmt_Rgb565,
                // which is tried with 16 bit depth only.
                f.depthFormat = f.colorFormat == CGxFormat::Fmt_Rgb565 ? CGxFormat::Fmt_Ds160 : CGxFormat::Fmt_Ds320;
            }
        } else if (!triedDefault) {
            // The default format goes down the same steps. The flag ends the loop: when Fmt_Rgb565
            // fails a second time, the result is null.
            triedDefault = true;
            f = s_consoleDevice.defaultFormat;
        } else {
            return nullptr;
        }
    }
}

/// Applies the pending format, falling back to the last good, the default
/// and the fallback format; ends the program when none can be set.
int CCGxRestart(const char*, const char*) {
    // Only the pending format is fitted here. The last good format has already worked, and the
    // fallback was fitted at the start.
    ConsoleValidateFormat(s_consoleDevice.pending, s_consoleDevice.monitorModes);
    if (Apply(s_consoleDevice.pending)) {
        s_consoleDevice.lastGood = s_consoleDevice.pending;
        for (CVar* var :
             {s_consoleDevice.colorBits, s_consoleDevice.depthBits, s_consoleDevice.resolution, s_consoleDevice.refresh,
              s_consoleDevice.api, s_consoleDevice.vsync, s_consoleDevice.window}) {
            var->Update();
        }
        OsGuiSetGxWindow(GxDevWindow());
        return 1;
    }
    ConsoleWrite("unable to set requested display mode", DEFAULT_COLOR);
    // From here on a successful step also rewrites the variables, so that they stop showing the
    // refused request.
    s_consoleDevice.pending = s_consoleDevice.lastGood;
    if (Apply(s_consoleDevice.pending)) {
        ConsoleDeviceSetVariables(s_consoleDevice.pending);
    } else {
        ConsoleWrite("unable to set last good mode", DEFAULT_COLOR);
        s_consoleDevice.pending = s_consoleDevice.defaultFormat;
        if (Apply(s_consoleDevice.pending)) {
            s_consoleDevice.lastGood = s_consoleDevice.pending;
            ConsoleDeviceSetVariables(s_consoleDevice.pending);
        } else {
            ConsoleWrite("unable to set default format", DEFAULT_COLOR);
            s_consoleDevice.pending = s_consoleDevice.fallback;
            if (Apply(s_consoleDevice.pending)) {
                s_consoleDevice.lastGood = s_consoleDevice.pending;
                ConsoleDeviceSetVariables(s_consoleDevice.pending);
            } else {
                // Without a device, Apply returns 0 for every format, so a gxRestart in that state
                // also ends here.
                QErrPrepareAppFatal("ConsoleClient", __LINE__);
                QErrDisplayAppFatal("unable to set fallback mode");
                return 1;
            }
        }
    }
    OsGuiSetGxWindow(GxDevWindow());
    return 1;
}

/// The start of the console device: variables, hardware, device.
void ConsoleDeviceInitialize(const char* title, bool /*flag*/) {
    ConsoleDeviceRegisterVariables();
    bool changed = false;
    // Fills the hardware record and reports in `changed` whether it differs, which forces new
    // defaults even when hwDetect is off.
    DetectHardware(s_consoleDevice.hardware, changed);
    bool detect =
        CmdLineGetBool(CMD_HW_DETECT) || (s_consoleDevice.hwDetect && s_consoleDevice.hwDetect->GetInt() != 0);
    if (detect) {
        s_consoleDevice.hwDetect->Set("0", true, false, false);
    }
    // Comes before the fallback is fitted and before the device is created, as both read this
    // list.
    GxAdapterMonitorModes(s_consoleDevice.monitorModes);
    ConsoleDeviceFitFallback();
    CGxMonitorMode desktop;
    // Without a desktop mode, the built-in 800x600 default format remains.
    if (GxAdapterDesktopMode(desktop)) {
        s_consoleDevice.defaultFormat.size = Size(int32_t(desktop.width), int32_t(desktop.height));
        s_consoleDevice.defaultFormat.refreshRate = desktop.refreshRate;
        s_consoleDevice.defaultFormat.colorFormat =
            desktop.bitsPerPixel == 16 ? CGxFormat::Fmt_Rgb565 : CGxFormat::Fmt_ArgbX888;
    }
    GxLog("ConsoleDeviceInitialize(): hwDetect = %d, hwChanged = %d", detect ? 1 : 0, changed ? 1 : 0);
    s_consoleDevice.hardwareDetected = detect || changed;
    if (detect || changed) {
        SetDefaults(s_consoleDevice.defaults, s_consoleDevice.hardware);
        s_consoleDevice.pending = *s_consoleDevice.defaults.format;
        ConsoleDeviceSetVariables(s_consoleDevice.pending);
    } else {
        // Keeps the variables' values, but still sets the defaults' format, which
        // ConsoleDeviceCreate is given below in either case.
        SetDefaultsFormat(s_consoleDevice.defaults, s_consoleDevice.hardware);
    }
    // The command line is applied after the branch above, which may have replaced the whole
    // pending format and would have undone these switches.
    s_consoleDevice.pending.fixLag = !CmdLineGetBool(CMD_NO_FIX_LAG);
    s_consoleDevice.pending.hwTnL = !CmdLineGetBool(CMD_SW_TNL);
    s_consoleDevice.pending.window = s_consoleDevice.window->GetInt() != 0 || CmdLineGetBool(CMD_WINDOWED);
    // Keeps the choice of window or full screen if creation or gxRestart falls back to the default
    // format.
    s_consoleDevice.defaultFormat.window = s_consoleDevice.pending.window;
    // The display fade of the original platform has no counterpart here.
    CGxFormat format = s_consoleDevice.pending;
    s_consoleDevice.device = ConsoleDeviceCreate(format, *s_consoleDevice.defaults.format);
    if (s_consoleDevice.device == nullptr) {
        GxLog("ConsoleDeviceInitialize(): no output device available!");
        OsGuiMessageBox(nullptr, OS_MB_OK, "Vaelmoor was unable to start up 3D acceleration.", "Vaelmoor");
        std::exit(0);
    }
    s_consoleDevice.pending = format;
    s_consoleDevice.lastGood = format;
    // Passes the local copy: the callbacks this triggers write to the pending format, and the
    // values being read must not change meanwhile.
    ConsoleDeviceSetVariables(format);
    // Can be tested only now, as the capabilities are those of the created device. The device is
    // destroyed before the message appears and the program exits.
    if (GxCaps().m_numTmus < 2) {
        GxDevDestroy(s_consoleDevice.device);
        s_consoleDevice.device = nullptr;
        GxLog("ConsoleDeviceInitialize(): output device does not have dual TMUs!");
        OsGuiMessageBox(nullptr, OS_MB_OK,
                        "Your 3D accelerator card is not supported by Vaelmoor. Please install a "
                        "3D accelerator card with dual-TMU support.",
                        "Vaelmoor");
        std::exit(0);
    }
    // The text read last wins for each number, so the hardware row replaces entries from
    // gxOverride, and the command line replaces both.
    if (s_consoleDevice.hardware.videoHw != nullptr) {
        ParseOverrides(GxDevApi() == GxApi_OpenGl ? s_consoleDevice.hardware.videoHw->m_oglOverrides
                                                  : s_consoleDevice.hardware.videoHw->m_d3dOverrides,
                       s_consoleDevice.overrides);
    }
    ParseOverrides(CmdLineGetString(CMD_GX_OVERRIDE), s_consoleDevice.overrides);
    for (uint32_t i = 0; i < GxOverrides_Last; ++i) {
        // `set` tells an override given as 0, which is passed on, from one never given, which
        // leaves the device's own choice.
        if (s_consoleDevice.overrides[i].set) {
            GxDevOverride(EGxOverride(i), s_consoleDevice.overrides[i].value);
        }
    }
    OsGuiSetGxWindow(GxDevWindow());
    if (GxDevWindow() != nullptr) {
        OsGuiSetWindowTitle(GxDevWindow(), title ? title : "");
    }
}

/// Destroys the device.
void ConsoleDeviceDestroy() {
    // Clearing the pointer afterwards makes a second call, or one without a device, do nothing.
    if (s_consoleDevice.device != nullptr) {
        GxDevDestroy(s_consoleDevice.device);
        s_consoleDevice.device = nullptr;
    }
}
