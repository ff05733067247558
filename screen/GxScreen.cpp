#include "screen/GxScreen.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "events/Events.h"
#include "gx/Gx.h"
#include "platform/Platform.h"
#include "textures/Textures.h"

// A failed argument check is a fatal application error naming the check;
// should the report return, the call fails with last error 87.
#define SCRN_APPCHECK_R(cond, text, fail)            \
    do {                                             \
        if (!(cond)) {                               \
            QErrPrepareAppFatal(__FILE__, __LINE__); \
            QErrDisplayAppFatal("%s", text);         \
            QErrSetLastError(QERR_INVALID_PARAM);    \
            return fail;                             \
        }                                            \
    } while (0)

namespace {

class CILayer : public CHandleObject {
public:
    RECTF m_rect = {0.0f, 0.0f, 1.0f, 1.0f};
    RECTF m_visible = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_zorder = 0.0f;
    uint32_t m_flags = 0;
    void* m_param = nullptr;
    SCRNPAINTFUNC m_paint = nullptr;
    CILayer* m_prev = nullptr;
    CILayer* m_next = nullptr;

    ~CILayer() override;
    const char* GetObjectName() override { return "HLAYER"; }
};

// The layers sorted by z order, back (head) to front (tail).
CILayer* s_head = nullptr;
CILayer* s_tail = nullptr;
float s_elapsed = 0.0f;
SCRNSCREENSHOTFUNC s_screenshot = nullptr;
int s_perfEnabled = 0;
bool s_registered = false;
// Installed by the client start-up; empty until then.
HTEXTFONT__* s_stockObjects[SCRNSTOCKOBJECTS] = {};

void Unlink(CILayer* layer) {
    (layer->m_prev ? layer->m_prev->m_next : s_head) = layer->m_next;
    (layer->m_next ? layer->m_next->m_prev : s_tail) = layer->m_prev;
    layer->m_prev = layer->m_next = nullptr;
}

CILayer::~CILayer() {
    if (m_prev != nullptr || m_next != nullptr || s_head == this) {
        Unlink(this);
    }
}

CILayer* FromHandle(HLAYER layer) { return static_cast<CILayer*>(HandleObject(reinterpret_cast<HOBJECT__*>(layer))); }

int OnIdle(const void* data, void*) {
    if (data != nullptr) {
        s_elapsed += static_cast<const EVENT_DATA_IDLE*>(data)->elapsedSec;
    }
    return 1;
}

int OnPaint(const void*, void*) {
    ScrnPaint();
    return 1;
}

// Writes the captured screenshot to "Screenshots/ScreenShot_<stamp>.pdf".
bool WriteScreenshot(const CImVector* pixels, uint32_t width, uint32_t height) {
    mkdir("Screenshots", 0755);
    char stamp[32];
    OsGetTimeStamp(stamp, sizeof(stamp));
    char path[256];
    QStrPrintf(path, sizeof(path), "%s/ScreenShot_%s.pdf", "Screenshots", stamp);
    return GxScreenshotWritePdf(path, reinterpret_cast<const uint32_t*>(pixels), width, height);
}

}  // namespace


namespace {

// The stock fonts: both of the install's sans face at the stock height. A
// font that does not open leaves its slot empty, and its users draw no text.
constexpr const char* kStockFontPath = "Fonts\\DejaVuSans.ttf";

void InstallStockFonts() {
    bool missing = !GxuFontInitialize();
    for (uint32_t id = 0; id < SCRNSTOCKOBJECTS && !missing; ++id) {
        HTEXTFONT__* font = FontCacheGenerateFont(kStockFontPath, 0, ScrnGetStockFontHeight(id));
        missing = font == nullptr;
        FontCacheClose(ScrnSetStockFont(id, font));
    }
    if (missing) {
        std::fprintf(stderr, "Screen layers: cannot open the font %s; the stock fonts are missing.\n", kStockFontPath);
    }
}

}  // namespace

/// Registers the idle and paint handlers of the current event context.
void ScrnInitialize(int /*unused*/) {
    EventRegisterEx(EVENT_ID_IDLE, OnIdle, nullptr, 0.0f);
    EventRegisterEx(EVENT_ID_PAINT, OnPaint, nullptr, 0.0f);
    s_registered = true;
    InstallStockFonts();
}

/// Unregisters both handlers, closes the stock fonts and ends the font
/// module (with the strings, batches and fonts it still pools).
void ScrnDestroy() {
    if (s_registered) {
        EventUnregisterEx(EVENT_ID_IDLE, OnIdle, nullptr, EVENT_MATCH_ALL);
        EventUnregisterEx(EVENT_ID_PAINT, OnPaint, nullptr, EVENT_MATCH_ALL);
        s_registered = false;
        for (uint32_t id = 0; id < SCRNSTOCKOBJECTS; ++id) {
            FontCacheClose(ScrnSetStockFont(id, nullptr));
        }
        GxuFontShutdown();
    }
}

/// A new layer, in front of every layer of a lower or equal z order.
HLAYER ScrnLayerCreate(const RECTF* rect, float zorder, uint32_t flags, void* param, SCRNPAINTFUNC paint, HLAYER* out) {
    CILayer* layer = new CILayer;
    if (rect != nullptr) {
        layer->m_rect = *rect;
    }
    layer->m_zorder = zorder;
    layer->m_flags = flags;
    layer->m_param = param;
    layer->m_paint = paint;
    CILayer* after = s_tail;
    while (after != nullptr && zorder < after->m_zorder) {
        after = after->m_prev;
    }
    layer->m_prev = after;
    layer->m_next = after ? after->m_next : s_head;
    (layer->m_next ? layer->m_next->m_prev : s_tail) = layer;
    (after ? after->m_next : s_head) = layer;
    HLAYER handle = reinterpret_cast<HLAYER>(HandleCreate(layer, "HLAYER"));
    if (out != nullptr) {
        *out = handle;
    }
    return handle;
}

void ScrnLayerSetRect(HLAYER layer, const RECTF* rect) { FromHandle(layer)->m_rect = *rect; }

uint32_t ScrnLayerGetFlags(HLAYER layer) { return FromHandle(layer)->m_flags; }

void ScrnLayerSetFlags(HLAYER layer, uint32_t flags) { FromHandle(layer)->m_flags = flags; }

/// Closes the layer's handle.
void ScrnLayerDestroy(HLAYER layer) { HandleClose(reinterpret_cast<HOBJECT__*>(layer)); }

/// Works out what each layer shows, paints back to front, presents and
/// writes a requested screenshot.
void ScrnPaint() {
    HQRGN__* region = nullptr;
    QRgnCreate(&region, 0);
    RECTF whole = {0.0f, 0.0f, 1.0f, 1.0f};
    QRgnCombineRectf(region, &whole, nullptr, QRGN_OR);
    for (CILayer* l = s_tail; l != nullptr; l = l->m_prev) {
        RECTF bounds;
        QRgnGetBoundingRectf(region, &bounds);
        l->m_visible.minX = bounds.minX > l->m_rect.minX ? bounds.minX : l->m_rect.minX;
        l->m_visible.minY = bounds.minY > l->m_rect.minY ? bounds.minY : l->m_rect.minY;
        l->m_visible.maxX = bounds.maxX < l->m_rect.maxX ? bounds.maxX : l->m_rect.maxX;
        l->m_visible.maxY = bounds.maxY < l->m_rect.maxY ? bounds.maxY : l->m_rect.maxY;
        if (!(l->m_flags & SCRN_LAYER_TRANSPARENT)) {
            QRgnCombineRectf(region, &l->m_rect, nullptr, QRGN_DIFF);
        }
    }
    QRgnDelete(region);
    if (g_theGxDevicePtr == nullptr) {
        s_elapsed = 0.0f;
        return;
    }
    float saved[6];
    GxXformViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    // A paint callback may destroy its own layer or another one (a fade ends
    // itself, a screen closes): each layer is held for its paint and the next
    // one read after it, so the walk never steps through a deleted layer.
    for (CILayer* l = s_head; l != nullptr;) {
        const RECTF& v = l->m_visible;
        if (!(v.minX < v.maxX) || !(v.minY < v.maxY)) {
            l = l->m_next;
            continue;
        }
        if (l->m_flags & SCRN_LAYER_FULLVIEWPORT) {
            GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        } else {
            GxXformSetViewport(v.minX, v.maxX, v.minY, v.maxY, 0.0f, 1.0f);
        }
        if (l->m_flags & SCRN_LAYER_ORTHO) {
            C44Matrix ortho;
            GxuXformCreateOrtho(v.minX, v.maxX, v.minY, v.maxY, 0.0f, 500.0f, ortho);
            GxXformSetView(C44Matrix());
            GxXformSetProjection(ortho);
        }
        HOBJECT__* held = HandleDuplicate(reinterpret_cast<HOBJECT__*>(static_cast<CHandleObject*>(l)));
        if (l->m_paint != nullptr) {
            l->m_paint(l->m_param, &l->m_rect, &l->m_visible, s_elapsed);
        }
        CILayer* next = l->m_next;
        HandleClose(held);
        l = next;
    }
    GxXformSetViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    if (s_screenshot == nullptr) {
        GxScenePresent(3);
    } else {
        GxDevTakeScreenShot();
        GxScenePresent(3);
        uint32_t width = 0;
        uint32_t height = 0;
        const CImVector* pixels = nullptr;
        GxDevReadScreenShot(width, height, pixels);
        int ok = 0;
        if (pixels != nullptr) {
            WriteScreenshot(pixels, width, height);
            ok = 1;
        }
        SCRNSCREENSHOTFUNC done = s_screenshot;
        s_screenshot = nullptr;
        done(ok);
        GxDevClearScreenShot();
    }
    s_elapsed = 0.0f;
}

/// Asks for a screenshot at the next paint (a later request replaces it).
void ScrnScreenshot(SCRNSCREENSHOTFUNC callback) { s_screenshot = callback; }

/// The font of a stock slot, null until one is installed (and for a bad id).
CGxFont* ScrnGetStockFont(uint32_t id) {
    SCRN_APPCHECK_R(id < SCRNSTOCKOBJECTS, "id < SCRNSTOCKOBJECTS", nullptr);
    return s_stockObjects[id] ? FontCacheGetFontPtr(s_stockObjects[id]) : nullptr;
}

/// The font handle of a stock slot, null until one is installed.
HTEXTFONT__* ScrnGetStockFontHandle(uint32_t id) {
    SCRN_APPCHECK_R(id < SCRNSTOCKOBJECTS, "id < SCRNSTOCKOBJECTS", nullptr);
    return s_stockObjects[id];
}

/// The height both stock fonts are made with; 0 for a bad id.
float ScrnGetStockFontHeight(uint32_t stockID) {
    SCRN_APPCHECK_R(stockID < SCRNSTOCKOBJECTS, "stockID < SCRNSTOCKOBJECTS", 0.0f);
    return SCRN_STOCK_FONT_HEIGHT;
}

/// Puts the font in the slot and returns what the slot held before.
HTEXTFONT__* ScrnSetStockFont(uint32_t id, HTEXTFONT__* font) {
    SCRN_APPCHECK_R(id < SCRNSTOCKOBJECTS, "id < SCRNSTOCKOBJECTS", nullptr);
    HTEXTFONT__* previous = s_stockObjects[id];
    s_stockObjects[id] = font;
    return previous;
}

void ScrnPerfEnable(int enable) { s_perfEnabled = enable; }

int ScrnPerfIsEnabled() { return s_perfEnabled; }

void ScrnPerfToggleDisplayedValues() {}

void ScrnPerfResetTimePeaks() {}

namespace {

// Cairo is opened when the first screenshot is written: linked to the
// program, it and the libraries it brings (pixman, fontconfig, the X
// rendering extensions) were loaded and bound at every start.
struct CairoPdf {
    bool ok = false;
    decltype(&::cairo_image_surface_create) image_surface_create = nullptr;
    decltype(&::cairo_surface_status) surface_status = nullptr;
    decltype(&::cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&::cairo_surface_flush) surface_flush = nullptr;
    decltype(&::cairo_image_surface_get_data) image_surface_get_data = nullptr;
    decltype(&::cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
    decltype(&::cairo_surface_mark_dirty) surface_mark_dirty = nullptr;
    decltype(&::cairo_pdf_surface_create) pdf_surface_create = nullptr;
    decltype(&::cairo_create) create = nullptr;
    decltype(&::cairo_set_source_surface) set_source_surface = nullptr;
    decltype(&::cairo_pattern_set_filter) pattern_set_filter = nullptr;
    decltype(&::cairo_get_source) get_source = nullptr;
    decltype(&::cairo_paint) paint = nullptr;
    decltype(&::cairo_show_page) show_page = nullptr;
    decltype(&::cairo_destroy) destroy = nullptr;
    decltype(&::cairo_surface_finish) surface_finish = nullptr;
};

const CairoPdf& Cairo() {
    static CairoPdf s_cairo;
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        CairoPdf& c = s_cairo;
        void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        bool ok = true;
        ok = PlatformResolve(library, "cairo_image_surface_create", c.image_surface_create) && ok;
        ok = PlatformResolve(library, "cairo_surface_status", c.surface_status) && ok;
        ok = PlatformResolve(library, "cairo_surface_destroy", c.surface_destroy) && ok;
        ok = PlatformResolve(library, "cairo_surface_flush", c.surface_flush) && ok;
        ok = PlatformResolve(library, "cairo_image_surface_get_data", c.image_surface_get_data) && ok;
        ok = PlatformResolve(library, "cairo_image_surface_get_stride", c.image_surface_get_stride) && ok;
        ok = PlatformResolve(library, "cairo_surface_mark_dirty", c.surface_mark_dirty) && ok;
        ok = PlatformResolve(library, "cairo_pdf_surface_create", c.pdf_surface_create) && ok;
        ok = PlatformResolve(library, "cairo_create", c.create) && ok;
        ok = PlatformResolve(library, "cairo_set_source_surface", c.set_source_surface) && ok;
        ok = PlatformResolve(library, "cairo_pattern_set_filter", c.pattern_set_filter) && ok;
        ok = PlatformResolve(library, "cairo_get_source", c.get_source) && ok;
        ok = PlatformResolve(library, "cairo_paint", c.paint) && ok;
        ok = PlatformResolve(library, "cairo_show_page", c.show_page) && ok;
        ok = PlatformResolve(library, "cairo_destroy", c.destroy) && ok;
        ok = PlatformResolve(library, "cairo_surface_finish", c.surface_finish) && ok;
        c.ok = ok;
    });
    return s_cairo;
}

}  // namespace

/// One page, one point per pixel, showing the image; written to a temporary
/// file and renamed over the path. False when cairo cannot be opened.
bool GxScreenshotWritePdf(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height) {
    SCRN_APPCHECK_R(pixels != nullptr, "pImg", false);
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        return false;
    }
    const CairoPdf& c = Cairo();
    if (!c.ok) {
        return false;
    }
    // Cairo's RGB24 image is the same 32-bit word, 0x??RRGGBB, per pixel.
    cairo_surface_t* image = c.image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
    if (c.surface_status(image) != CAIRO_STATUS_SUCCESS) {
        c.surface_destroy(image);
        return false;
    }
    c.surface_flush(image);
    unsigned char* data = c.image_surface_get_data(image);
    int stride = c.image_surface_get_stride(image);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(data + size_t(y) * stride, pixels + size_t(y) * width, size_t(width) * 4);
    }
    c.surface_mark_dirty(image);
    char temp[1024];
    QStrPrintf(temp, sizeof(temp), "%s.tmp", path);
    cairo_surface_t* pdf = c.pdf_surface_create(temp, double(width), double(height));
    cairo_t* cr = c.create(pdf);
    c.set_source_surface(cr, image, 0.0, 0.0);
    c.pattern_set_filter(c.get_source(cr), CAIRO_FILTER_NEAREST);
    c.paint(cr);
    c.show_page(cr);
    c.destroy(cr);
    c.surface_finish(pdf);
    bool ok = c.surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    c.surface_destroy(pdf);
    c.surface_destroy(image);
    if (!ok || std::rename(temp, path) != 0) {
        std::remove(temp);
        return false;
    }
    return true;
}
