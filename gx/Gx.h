#ifndef GX_GX_H
#define GX_GX_H

// The graphics device layer: one drawing interface, independent of the 3D
// API, over the one OpenGL device. Every other subsystem draws through the
// Gx functions below; each checks its arguments where a check is listed and
// forwards to the current device, g_theGxDevicePtr. Drawing state is
// deferred: setters record values and the device sends what changed before
// each draw. Code outside gx/ includes this header only.

#include <cstdarg>
#include <cstdint>

#include "gx/CGxDevice.h"
#include "gx/GxConsole.h"
#include "gx/GxShader.h"
#include "gx/GxTypes.h"

//                      interface: device (creation, format, caps, scene)
CGxDevice* GxDevCreate(EGxApi api, GXWINDOWPROC windowProc, const CGxFormat& format);
void GxDevDestroy(CGxDevice* device);
EGxApi GxDevApi();
int GxDevSetFormat(const CGxFormat& format);
void* GxDevWindow();
void GxDevOverride(EGxOverride which, unsigned long value);
void GxDevSetBaseMipLevel(uint32_t level);
int GxDevDefaultWindowRect(tagRECT* rect);
const CGxCaps& GxCaps();
void GxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
CImVector GxDevFormatColor2(const CImVector& in);
void GxCapsWindowSize(CRect& rect);
void GxCapsScreenSize(CRect& rect);
int GxCapsIsWindowVisible();
CImVector GxSceneClearColor();
void GxSceneSetClearColor(CImVector color);
void GxSceneClear(uint32_t mask);
void GxScenePresent(uint32_t mask);

//                      interface: render states
void GxRsSet(EGxRenderState which, float value);
void GxRsSet(EGxRenderState which, CImVector value);
void GxRsSet(EGxRenderState which, int32_t value);
void GxRsSet(EGxRenderState which, void* value);
void GxRsGet(EGxRenderState which, CImVector& value);
void GxRsGet(EGxRenderState which, float& value);
void GxRsGet(EGxRenderState which, int32_t& value);
void GxRsPush();
void GxRsPop();
uint32_t GxRsStackOffset();
void GxRsInit();
int GxMasterEnable(EGxMasterEnables which);
void GxMasterEnableSet(EGxMasterEnables which, int enable);
uint32_t GxPerfCounter(EGxPerfCounter which);

//                      interface: transforms and viewport
void GxXformPush(EGxXform xf);
void GxXformPush(EGxXform xf, const C44Matrix& matrix);
void GxXformPop(EGxXform xf);
void GxXformSet(EGxXform xf, const C44Matrix& matrix);
void GxXformIdentity(EGxXform xf);
void GxXformMult(EGxXform xf, const C44Matrix& matrix);
void GxXformTranslate(EGxXform xf, const C3Vector& v);
void GxXformScale(EGxXform xf, const C3Vector& v);
void GxXform(EGxXform xf, C44Matrix& matrix);
void GxXformSetView(const C44Matrix& matrix);
void GxXformSetProjection(const C44Matrix& matrix);
void GxXformView(C44Matrix& matrix);
void GxXformProjection(C44Matrix& matrix);
void GxXformViewProj(C44Matrix& matrix);
void GxXformSetViewport(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
void GxXformViewport(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ);
// An orthographic projection in the engine's convention (row vectors, third
// axis away from the viewer) mapping the box onto the clip cube.
void GxuXformCreateOrtho(float minX, float maxX, float minY, float maxY, float minZ, float maxZ, C44Matrix& out);

//                      interface: lights
void GxLightSet(uint32_t slot, const CGxLight& light, const C3Vector& origin, int enable);
void GxLightEnable(uint32_t slot, int enable);

//                      interface: shaders
void GxPixelShaderCreate(CGxPixelShader*& shader, const char* name);
void GxPixelShaderDestroy(CGxPixelShader*& shader);

//                      interface: textures
int GxTexCreate(EGxTexTarget target, uint32_t width, uint32_t height, uint32_t depth, EGxTexFormat format,
                EGxTexFormat dataFormat, CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc, CGxTex*& out);
int GxTexCreate(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                GXTEXUPDATEFUNC userFunc, CGxTex*& out);
int GxTexCreate(const CGxTexParmsEx& parms, CGxTex*& out);
int GxTexDestroy(CGxTex* tex);
int GxTexSetFlags(CGxTex* tex, CGxTexFlags flags);
int GxTexFlags(CGxTex* tex, CGxTexFlags& flags);
int GxTexParametersEx(CGxTex* tex, CGxTexParmsEx& parms);
int GxTexSetUserData(CGxTex* tex, GXTEXUPDATEFUNC userFunc, void* userArg);
int GxTexSetDataFormat(CGxTex* tex, EGxTexFormat format);
int GxTexUpdate(CGxTex* tex, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int immediate);
int GxTexUpdate(CGxTex* tex, const CiRect& rect, int immediate);
uint32_t GxGetBlitFormat(EGxTexFormat format);
// Bits per texel of a storage format.
uint32_t GxTexFormatBitDepth(EGxTexFormat format);
// Decodes w x h texels of DXT blocks (format 5 to 7, `stride` bytes per row
// of blocks) into ARGB 8888 pixels; the textures layer, which owns the block
// decoders, installs one when it starts so that DXT data can fill
// uncompressed storage (a device without S3TC).
using GXDXTDECODEFUNC = void (*)(EGxTexFormat format, uint32_t width, uint32_t height, const uint8_t* blocks,
                                 uint32_t stride, uint8_t* out, uint32_t outStride);
void GxTexSetDxtDecoder(GXDXTDECODEFUNC decoder);

//                      interface: pools and buffers
CGxPool* GxPoolCreate(EGxPoolTarget target, EGxPoolUsage usage, uint32_t size);
void GxPoolDestroy(CGxPool* pool);
void GxPoolSizeSet(CGxPool* pool, uint32_t bytes);
uint32_t GxPoolSize(CGxPool* pool);
EGxPoolUsage GxPoolUsage(CGxPool* pool);
CGxBuf* GxBufCreate(CGxPool* pool, uint32_t itemSize, uint32_t itemCount, uint32_t base);
void GxBufDestroy(CGxBuf* buf);
CGxBuf* GxBufStream(EGxPoolTarget target, uint32_t itemSize, uint32_t itemCount);
void* GxBufLock(CGxBuf* buf);
int GxBufUnlock(CGxBuf* buf, uint32_t bytes);
void GxBufData(CGxBuf* buf, const void* data, uint32_t size, uint32_t offset);
int GxBufValid(CGxBuf* buf);
void GxBufValidate(CGxBuf* buf);
void GxBufInvalidate(CGxBuf* buf);
uint32_t GxBufBase(CGxBuf* buf);
void GxBufBaseSet(CGxBuf* buf, uint32_t base);
uint32_t GxBufSize(CGxBuf* buf);
CGxPool* GxBufPool(CGxBuf* buf);
void GxBufSizeSet(CGxBuf* buf, uint32_t itemSize, uint32_t itemCount);

//                      interface: primitives
void GxPrimVertexPtr(CGxBuf* buf, EGxVertexBufferFormat format);
void GxPrimVertexPtr(uint32_t count, const C3Vector* positions, uint32_t posStride, const C3Vector* normals,
                     uint32_t normalStride, const CImVector* colors, uint32_t colorStride, const C2Vector* tex0,
                     uint32_t tex0Stride, const C2Vector* tex1, uint32_t tex1Stride);
void GxPrimIndexPtr(CGxBuf* buf);
void GxPrimIndexPtr(uint32_t count, const uint16_t* indices);
void GxPrimRender(const CGxBatch* batches, uint32_t count);
void GxPrimRender(const CGxBatch* batch);
void GxPrimLockVertexPtrs(uint32_t count, const C3Vector* positions, uint32_t posStride, const C3Vector* normals,
                          uint32_t normalStride, const CImVector* colors, uint32_t colorStride, const uint8_t* bone,
                          uint32_t boneStride, const C2Vector* tex0, uint32_t tex0Stride, const C2Vector* tex1,
                          uint32_t tex1Stride);
void GxPrimUnlockVertexPtrs();
void GxPrimLockIndexPtr(EGxPrim prim, uint32_t count, const uint16_t* indices);
void GxPrimUnlockIndexPtr();
void GxPrimDrawElements();
void GxPrimDrawElements(EGxPrim prim, uint32_t count, const uint16_t* indices);
void GxPrimBegin(EGxPrim prim);
void GxPrimEnd();
void GxPrimVertex(const C3Vector& position);
void GxPrimTexCoord(uint32_t unit, const C2Vector& coord);
void GxPrimNormal(const C3Vector& normal);
void GxPrimColor(const CImVector& color);
void GxPrimPointSize(float size);
void GxPrimLineWidth(float width);
uint32_t GxVertexSize(EGxVertexBufferFormat format);
uint32_t GxVertexAttribOffset(EGxVertexBufferFormat format, EGxVertexAttrib attrib);
uint32_t GxVertexAttribMask(EGxVertexBufferFormat format);
uint32_t GxPrimCount(EGxPrim prim, uint32_t indexCount);

//                      interface: screenshots, pixel reads, render targets
void GxDevTakeScreenShot();
void GxDevReadScreenShot(uint32_t& width, uint32_t& height, const CImVector*& pixels);
void GxDevClearScreenShot();
void GxDevReadPixels(CiRect& rect, TQGrowableArray<CImVector>& pixels);
void GxDevReadDepths(CiRect& rect, TQGrowableArray<float>& depths);
void GxDevSetRenderTarget(EGxBuffer buffer, CGxTex* texture, uint32_t selector);
// The texture the device draws the buffer into, or null while it draws into the window.
CGxTex* GxDevRenderTarget(EGxBuffer buffer);
// Between a warming start and its end, each draw into the window draws only
// its first primitive, over the viewport's first pixel: the driver builds the
// programs of each draw state met there, so that a frame drawn later with the
// same states builds none. Draws into a render target stay whole.
void GxDevSetWarming(int warming);

//                      interface: adapters, modes, gamma
int GxAdapterMonitorModes(TQGrowableArray<CGxMonitorMode>& modes);
int GxAdapterDesktopMode(CGxMonitorMode& mode);
int GxAdapterID(uint16_t& vendor, uint16_t& device, unsigned long& info1, unsigned long& info2);
int GxAdapterInfer(uint16_t& level);
void GxDevSetGamma(float gamma);
void GxDevSetGamma(const CGxGammaRamp& ramp);
void GxDevSystemGammaRamp(CGxGammaRamp& ramp);
// Sorts and filters a raw list of modes by the monitor-mode rules (sizes of
// at least 640 x 480, 16 bits, 60 Hz; a refresh of 0 counts as 60).
void GxAdapterFilterModes(const CGxMonitorMode* raw, uint32_t count, TQGrowableArray<CGxMonitorMode>& modes);
// The hardware class of a video memory size and a processor clock.
uint16_t GxAdapterClassify(uint64_t vramBytes, uint32_t mhz);
// The video memory estimate: the main screen's frame buffer (width x height
// x bits / 8) plus the texture memory the renderer reports (0 when it
// reports none: the frame buffer alone).
uint64_t GxAdapterVideoMemory(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint64_t rendererBytes);
// Keeps a window size to the aspect limits and at least 800 x 600.
bool GxConstrainWindowSize(int32_t* width, int32_t* height, float minAspect, float maxAspect);

//                      interface: movies and font tweaks
int GxDevPlayMovie(const char* path, void* captions);
void CancelVideoPlayback();
// The caption list of the movie being played (used by the playback and
// its tests): add one, read what shows at t and when that changes, clear.
void GxMovieAddSubtitle(const char* text, float start, float end);
uint32_t GxMovieSubtitlesAt(float t, char* out, uint32_t size, float* next);
void GxMovieClearSubtitles();
// The movie's box letterboxed and centred in a port of W x H.
void GxMovieLetterbox(uint32_t movieW, uint32_t movieH, uint32_t W, uint32_t H, int32_t* x, int32_t* y, int32_t* w,
                      int32_t* h);
const CRect& GxGetFontTweaks();

#endif
