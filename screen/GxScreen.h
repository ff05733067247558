#ifndef SCREEN_GXSCREEN_H
#define SCREEN_GXSCREEN_H

// Screen layers and the paint handler: every drawing client of the window
// owns layers with a rectangle in normalised screen coordinates (y upward),
// a depth and a paint callback. A paint computes what each layer shows
// past the opaque layers in front of it, paints back to front, presents
// the frame and writes a requested screenshot as a one-page PDF. It also
// keeps the two stock fonts, which it opens when it starts and closes when
// it stops.

#include <cstdint>

#include "base/Quarn.h"

struct HLAYER__;
using HLAYER = HLAYER__*;
class CGxFont;
struct HTEXTFONT__;

constexpr uint32_t SCRNSTOCKOBJECTS = 2;
// The height of both stock fonts, a fraction of the window height.
constexpr float SCRN_STOCK_FONT_HEIGHT = 0.01953125f;

enum : uint32_t {
    SCRN_LAYER_TRANSPARENT = 1,   // does not hide what lies behind it
    SCRN_LAYER_ORTHO = 2,         // identity view, orthographic projection of the visible rect
    SCRN_LAYER_FULLVIEWPORT = 4,  // viewport is the whole window
};

// (parameter, layer rectangle, visible rectangle, elapsed seconds)
using SCRNPAINTFUNC = void (*)(void* param, const RECTF* rect, const RECTF* visible, float elapsed);
using SCRNSCREENSHOTFUNC = void (*)(int succeeded);

//                      interface
void ScrnInitialize(int unused);
void ScrnDestroy();
HLAYER ScrnLayerCreate(const RECTF* rect, float zorder, uint32_t flags, void* param, SCRNPAINTFUNC paint, HLAYER* out);
void ScrnLayerSetRect(HLAYER layer, const RECTF* rect);
uint32_t ScrnLayerGetFlags(HLAYER layer);
void ScrnLayerSetFlags(HLAYER layer, uint32_t flags);
// Closes the layer's handle; the layer leaves the list.
void ScrnLayerDestroy(HLAYER layer);
void ScrnPaint();
void ScrnScreenshot(SCRNSCREENSHOTFUNC callback);
// The font of a stock slot's cached font handle.
CGxFont* ScrnGetStockFont(uint32_t id);
HTEXTFONT__* ScrnGetStockFontHandle(uint32_t id);
float ScrnGetStockFontHeight(uint32_t id);
// Installs the font handle of a stock slot (null empties it) and hands back
// the handle it held; the caller owns the reference of both.
HTEXTFONT__* ScrnSetStockFont(uint32_t id, HTEXTFONT__* font);
void ScrnPerfEnable(int enable);
int ScrnPerfIsEnabled();
void ScrnPerfToggleDisplayedValues();
void ScrnPerfResetTimePeaks();
// Writes width x height 0xAARRGGBB pixels (top row first) as a one-page PDF
// whose media box is the image size; false when the file cannot be written.
bool GxScreenshotWritePdf(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height);

#endif
