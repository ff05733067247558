/*
 * Forwards free-function calls to the one current device, held in g_theGxDevicePtr, after checking
 * the arguments. GxDevCreate sets that pointer and GxDevDestroy clears it; GxDevFormatColor2 and
 * GxCapsIsWindowVisible test it for null, while the other calls that go through it rely on a
 * successful GxDevCreate. Render states are sorted into float, colour, int and pointer kinds so
 * that each GxRsSet overload can check that it got a state of its own kind. Buffers live inside
 * pools, and the buffer calls check size and base against the pool, then keep a valid mark that
 * tells callers when to refill. Some getters read a texture, pool or buffer record directly and
 * never reach the device.
 */
#include <cstdarg>

#include "gx/Gx.h"
#include "gx/GxInternal.h"

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

/// Creates the current device; null (and no device) when the format fails.
CGxDevice* GxDevCreate(EGxApi api, GXWINDOWPROC windowProc, const CGxFormat& format) {
    GX_ASSERT(api < GxApis_Last, "api < GxApis_Last");
    GX_ASSERT(api != GxApi_Direct3d, "api != GxApi_Direct3d");
    // Returns before the global is touched, so asking for another API leaves a current device as
    // it was.
    if (api != GxApi_OpenGl) {
        return nullptr;
    }
    // The global is set before DeviceCreate runs, so code reached from there that reads it, as the
    // CGxTexFlags constructor does for its caps, finds the new device.
    g_theGxDevicePtr = CGxDevice::NewOpenGl();
    GX_ASSERT(g_theGxDevicePtr != nullptr, "g_theGxDevicePtr");
    if (g_theGxDevicePtr->DeviceCreate(windowProc, format)) {
        return g_theGxDevicePtr;
    }
    // A device whose format failed is owned here and deleted here. Clearing the pointer afterwards
    // keeps the null tests elsewhere truthful and leaves the caller free to try another format.
    delete g_theGxDevicePtr;
    g_theGxDevicePtr = nullptr;
    return nullptr;
}

/// Destroys the current device.
void GxDevDestroy(CGxDevice* device) {
    // Null is accepted, so the result of a failed GxDevCreate can be passed straight in.
    if (device == nullptr) {
        return;
    }
    GX_APPCHECK(device == g_theGxDevicePtr, "devicePtr == g_theGxDevicePtr");
    // DeviceDestroy runs while the object is still whole; the base destructor then asserts that no
    // listed texture still holds m_apiSpecificData. The global is cleared last, so code run during
    // either step can still reach the device through it.
    device->DeviceDestroy();
    delete device;
    g_theGxDevicePtr = nullptr;
}

EGxApi GxDevApi() { return g_theGxDevicePtr->DeviceApi(); }

/// 1 when the new format was applied.
int GxDevSetFormat(const CGxFormat& format) { return g_theGxDevicePtr->DeviceSetFormat(format) ? 1 : 0; }

void* GxDevWindow() { return g_theGxDevicePtr->DeviceWindow(); }

/// Applies an override of the device's storage or shader choice.
void GxDevOverride(EGxOverride which, unsigned long value) {
    GX_ASSERT(which <= GxOverrides_Last, "override <= GxOverrides_Last");
    g_theGxDevicePtr->DeviceOverride(which, value);
}

void GxDevSetBaseMipLevel(uint32_t level) { g_theGxDevicePtr->DeviceSetBaseMipLevel(level); }

// Hands out a reference, so a caller must not keep it past GxDevDestroy.
const CGxCaps& GxCaps() { return g_theGxDevicePtr->Caps(); }

/// A line to the device log.
void GxLog(const char* format, ...) {
    // VLog is static, so this works with no device and writes nothing while the log is closed. The
    // arguments have to go on as a va_list, because Log with its own variable arguments could not
    // take them over.
    va_list args;
    va_start(args, format);
    CGxDevice::VLog(format, args);
    va_end(args);
}

/// The colour in the byte order of the device's vertex arrays. Colour format
/// 1 wants red, green, blue, alpha from the top byte down (0xRRGGBBAA).
/// This device reports 0: on a little-endian host the word 0xAARRGGBB lies
/// in memory as B, G, R, A, which its colour arrays take as GL_BGRA.
CImVector GxDevFormatColor2(const CImVector& in) {
    // Rotates the word left by one byte, which moves alpha from the top to the bottom: 0xFF102030
    // gives 0x10203000 from the first shift and 0x000000FF from the second, together 0x102030FF.
    if (g_theGxDevicePtr != nullptr && g_theGxDevicePtr->Caps().m_colorFormat == 1) {
        return CImVector((in.value << 8) | (in.value >> 24));
    }
    return in;
}

void GxCapsWindowSize(CRect& rect) { g_theGxDevicePtr->CapsWindowSize(rect); }

// What comes back is the window's rectangle in screen coordinates, not the dimensions of the
// display.
void GxCapsScreenSize(CRect& rect) { g_theGxDevicePtr->CapsWindowSizeInScreenCoords(rect); }

/// 0 without a device.
int GxCapsIsWindowVisible() { return g_theGxDevicePtr != nullptr ? g_theGxDevicePtr->CapsIsWindowVisible() : 0; }

CImVector GxSceneClearColor() { return g_theGxDevicePtr->SceneClearColor(); }

// Affects clears made after this call, so set the colour before GxSceneClear.
void GxSceneSetClearColor(CImVector color) { g_theGxDevicePtr->SceneSetClearColor(color); }

void GxSceneClear(uint32_t mask) { g_theGxDevicePtr->SceneClear(mask); }

void GxScenePresent(uint32_t mask) { g_theGxDevicePtr->ScenePresent(mask); }

// ---------------------------------------------------------------------------
// Render states
// ---------------------------------------------------------------------------

namespace {

// The range test on LOD biases needs GxRs_TexLodBias0 to GxRs_TexLodBias7 to stay consecutive in
// the enum; the texture range in IsPointerState needs the same of its states.
bool IsFloatState(uint32_t which) {
    return which == GxRs_PolygonOffset || which == GxRs_MatSpecularExp || which == GxRs_FogStart ||
           which == GxRs_FogEnd || which == GxRs_FogDensity || (which >= GxRs_TexLodBias0 && which <= GxRs_TexLodBias7);
}

bool IsColorState(uint32_t which) {
    return which == GxRs_MatDiffuse || which == GxRs_MatEmissive || which == GxRs_MatSpecular ||
           which == GxRs_GlobalAmbient || which == GxRs_FogColor;
}

bool IsPointerState(uint32_t which) {
    return (which >= GxRs_Texture0 && which <= GxRs_Texture7) || which == GxRs_PixelShader ||
           which == GxRs_VertexShader;
}

// Int is what remains after the float and colour lists, so a state newly added to the enum counts
// as int until it is named in one of them.
bool IsIntState(uint32_t which) { return !IsFloatState(which) && !IsColorState(which) && which < GxRenderStates_Last; }

}  // namespace

/// Sets a float state; LOD biases are clamped to the device's range.
void GxRsSet(EGxRenderState which, float value) {
    GX_APPCHECK(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    // The overload is chosen by the C++ type of the argument, not by the state.
    // GxRsSet(GxRs_FogStart, 1) picks the int version and trips the IsIntState check there; write
    // 1.0f for a float state.
    GX_ASSERT(IsFloatState(which), "!(\"GxRsSet(): inappropriate render state set\")");
    if (which == GxRs_PolygonOffset) {
        // Polygon offset and specular exponent are checked but passed on unaltered, unlike the LOD
        // bias below, which is pulled into range.
        GX_ASSERT(value >= 0.0f && value <= 16.0f, "value >= 0.0f && value <= 16.0f");
    } else if (which == GxRs_MatSpecularExp) {
        GX_ASSERT(value >= 0.0f && value <= 128.0f, "value >= 0.0f && value <= 128.0f");
    } else if (which >= GxRs_TexLodBias0 && which <= GxRs_TexLodBias7) {
        // The cap is a magnitude used on both sides of zero. With a cap of 4, a bias of -6 becomes
        // -4 and 5.5 becomes 4, while 1.5 stays. A cap of 0, which is what the device constructor
        // starts with, turns every bias into 0.
        float b = g_theGxDevicePtr->Caps().m_maxTexLodBias;
        value = value < -b ? -b : (value > b ? b : value);
    }
    g_theGxDevicePtr->RsSet(which, value);
}

/// Sets a colour state.
void GxRsSet(EGxRenderState which, CImVector value) {
    GX_APPCHECK(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    GX_ASSERT(IsColorState(which), "!(\"GxRsSet(): inappropriate render state set\")");
    g_theGxDevicePtr->RsSet(which, value);
}

/// Sets an int state after its range check.
void GxRsSet(EGxRenderState which, int32_t value) {
    GX_APPCHECK(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    GX_ASSERT(IsIntState(which), "!(\"GxRsSet(): inappropriate render state set\")");
    // Each branch checks one state or one run of eight per-stage states, and the value goes on
    // unchanged. A state without a branch gets no range check, so a new enumerated state needs its
    // own branch here.
    if (which == GxRs_BlendingMode) {
        GX_ASSERT(value >= GxBlend_Opaque && value < GxBlends_Last, "value >= GxBlend_Opaque && value < GxBlends_Last");
    } else if (which == GxRs_AlphaRef) {
        GX_ASSERT(value >= 0 && value <= 255, "value >= 0 && value <= 255");
    } else if (which == GxRs_FogStyle) {
        GX_ASSERT(value >= GxFog_Linear && value < GxFogStyles_Last,
                  "value >= GxFog_Linear && value < GxFogStyles_Last");
    } else if (which == GxRs_DepthFunc) {
        GX_ASSERT(value >= GxCmp_LEqual && value < GxCmps_Last, "value >= GxCmp_LEqual && value < GxCmps_Last");
    } else if (which >= GxRs_TexBlend0 && which <= GxRs_TexBlend7) {
        GX_ASSERT(value >= GxTexBlend_Opaque && value < GxTexBlends_Last,
                  "value >= GxTexBlend_Opaque && value < GxTexBlends_Last");
    } else if (which >= GxRs_TexGen0 && which <= GxRs_TexGen7) {
        GX_ASSERT(value >= GxTexGen_Disable && value < GxTexGens_Last,
                  "value >= GxTexGen_Disable && value < GxTexGens_Last");
    } else if (which >= GxRs_TexTransform0 && which <= GxRs_TexTransform7) {
        // The upper bound is itself a legal value here, hence <= where the enum checks above use <
        // against a _Last entry.
        GX_ASSERT(value >= GxTS_PassThru && value <= GxTS_Proj, "value >= GxTS_PassThru && value <= GxTS_Proj");
    }
    g_theGxDevicePtr->RsSet(which, value);
}

/// Sets a pointer state (a texture or shader).
void GxRsSet(EGxRenderState which, void* value) {
    GX_ASSERT(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    GX_ASSERT(IsPointerState(which), "!(\"GxRsSet(): inappropriate render state set\")");
    g_theGxDevicePtr->RsSet(which, value);
}

// The GxRsGet overloads check the index but not the kind of state, so the caller must choose the
// overload that matches how the state was set.
void GxRsGet(EGxRenderState which, CImVector& value) {
    GX_APPCHECK(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    g_theGxDevicePtr->RsGet(which, value);
}

void GxRsGet(EGxRenderState which, float& value) {
    GX_APPCHECK(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    g_theGxDevicePtr->RsGet(which, value);
}

void GxRsGet(EGxRenderState which, int32_t& value) {
    GX_APPCHECK(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    g_theGxDevicePtr->RsGet(which, value);
}

void GxRsPush() { g_theGxDevicePtr->RsPush(); }

void GxRsPop() { g_theGxDevicePtr->RsPop(); }

uint32_t GxRsStackOffset() { return g_theGxDevicePtr->RsStackOffset(); }

void GxRsInit() { g_theGxDevicePtr->RsInit(); }

int GxMasterEnable(EGxMasterEnables which) {
    // The index is checked before it reaches the device; the extra 0 is the result given for a bad
    // one.
    GX_APPCHECK_R(which < GxMasterEnables_Last, "state < GxMasterEnables_Last", 0);
    return g_theGxDevicePtr->MasterEnable(which);
}

void GxMasterEnableSet(EGxMasterEnables which, int enable) {
    GX_APPCHECK(which < GxMasterEnables_Last, "state < GxMasterEnables_Last");
    // Masking off bit 0 must leave nothing, so just 0 and 1 pass: 2 leaves 2 and -1 leaves every
    // bit but the lowest. A caller with a general truth value has to reduce it to 0 or 1 first.
    GX_ASSERT((enable & ~1) == 0, "(enable & ~1) == 0");
    g_theGxDevicePtr->MasterEnableSet(which, enable);
}

uint32_t GxPerfCounter(EGxPerfCounter which) {
    GX_APPCHECK_R(which < GxPerfCounters_Last, "counter < GxPerfCounters_Last", 0);
    return g_theGxDevicePtr->PerfCounter(which);
}

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------

#define GX_XFORM_CHECK(xf)                                   \
    GX_ASSERT((xf) < GxXforms_Last, "xf < GxXforms_Last");   \
    GX_ASSERT((xf) <= GxXform_World, "xf <= GxXform_World"); \
    if ((xf) > GxXform_World) {                              \
        return;                                              \
    }

void GxXformPush(EGxXform xf) {
    // The macro contains a bare return, so it fits functions returning void, and it evaluates its
    // argument more than once, so pass a plain variable. Transforms beyond GxXform_World are
    // turned away; view and projection have their own calls, GxXformSetView and
    // GxXformSetProjection.
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformPush(xf);
}

void GxXformPush(EGxXform xf, const C44Matrix& matrix) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformPush(xf, matrix);
}

void GxXformPop(EGxXform xf) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformPop(xf);
}

void GxXformSet(EGxXform xf, const C44Matrix& matrix) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformSet(xf, matrix);
}

void GxXformIdentity(EGxXform xf) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformIdentity(xf);
}

void GxXformMult(EGxXform xf, const C44Matrix& matrix) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformMult(xf, matrix);
}

void GxXformTranslate(EGxXform xf, const C3Vector& v) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformTranslate(xf, v);
}

void GxXformScale(EGxXform xf, const C3Vector& v) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->XformScale(xf, v);
}

// When the check turns xf away, matrix is left untouched, so a caller should not count on it
// having been written.
void GxXform(EGxXform xf, C44Matrix& matrix) {
    GX_XFORM_CHECK(xf);
    g_theGxDevicePtr->Xform(xf, matrix);
}

// Takes no index and so skips GX_XFORM_CHECK, as do the projection setter and the two matching
// getters.
void GxXformSetView(const C44Matrix& matrix) { g_theGxDevicePtr->XformSetView(matrix); }

void GxXformSetProjection(const C44Matrix& matrix) { g_theGxDevicePtr->XformSetProjection(matrix); }

void GxXformView(C44Matrix& matrix) { g_theGxDevicePtr->XformView(matrix); }

void GxXformProjection(C44Matrix& matrix) { g_theGxDevicePtr->XformProjection(matrix); }

/// view x projection.
void GxXformViewProj(C44Matrix& matrix) {
    C44Matrix view;
    C44Matrix proj;
    g_theGxDevicePtr->XformView(view);
    g_theGxDevicePtr->XformProjection(proj);
    // The view stands on the left because points are row vectors here, as the translation in m30
    // to m32 of GxuXformCreateOrtho shows: a point meets the view first and the projection second.
    // Swapping the factors would reverse that.
    matrix = view * proj;
}

/// Checks and clamps the viewport fractions, then stores them.
void GxXformSetViewport(float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
    // The order tests see the caller's raw values, before clamping. Width and height must be
    // greater than zero, but minZ may equal maxZ, which gives a flat depth range.
    GX_APPCHECK(minX < maxX, "minX < maxX");
    GX_APPCHECK(minY < maxY, "minY < maxY");
    GX_APPCHECK(minZ <= maxZ, "minZ <= maxZ");
    // Depth has to lie within 0 to 1 already, since it is not clamped below as x and y are.
    GX_APPCHECK(minZ >= 0.0f && maxZ <= 1.0f, "minZ >= 0.0f && maxZ <= 1.0f");
    // A viewport hanging over an edge is cut to the window: x from -0.25 to 0.5 is stored as 0 to
    // 0.5.
    minX = minX < 0.0f ? 0.0f : minX;
    minY = minY < 0.0f ? 0.0f : minY;
    maxX = maxX > 1.0f ? 1.0f : maxX;
    maxY = maxY > 1.0f ? 1.0f : maxY;
    g_theGxDevicePtr->XformSetViewport(minX, maxX, minY, maxY, minZ, maxZ);
}

void GxXformViewport(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ) {
    g_theGxDevicePtr->XformViewport(minX, maxX, minY, maxY, minZ, maxZ);
}

/// An orthographic projection onto the clip cube, with the third axis
/// pointing away from the viewer (the device reverses it for OpenGL).
void GxuXformCreateOrtho(float minX, float maxX, float minY, float maxY, float minZ, float maxZ, C44Matrix& out) {
    // Equal x or y bounds would divide by zero. Reversed ones are allowed and mirror the axis, as
    // when y should grow downwards; z has to increase strictly.
    GX_APPCHECK(minX != maxX, "minX != maxX");
    GX_APPCHECK(minY != maxY, "minY != maxY");
    GX_APPCHECK(minZ < maxZ, "minZ < maxZ");
    float w = maxX - minX;
    float h = maxY - minY;
    float d = maxZ - minZ;
    // Drops whatever out held before; entries not assigned below keep the default constructor's
    // values.
    out = C44Matrix();
    // Scale and offset together map the minimum to -1 and the maximum to 1. For x from 0 to 800,
    // m00 is 0.0025 and m30 is -1, so 0 goes to -1, 400 to 0 and 800 to 1.
    out.m00 = 2.0f / w;
    out.m11 = 2.0f / h;
    out.m22 = 2.0f / d;
    out.m30 = -(maxX + minX) / w;
    out.m31 = -(maxY + minY) / h;
    out.m32 = -(maxZ + minZ) / d;
    out.m33 = 1.0f;
}

// ---------------------------------------------------------------------------
// Lights
// ---------------------------------------------------------------------------

void GxLightSet(uint32_t slot, const CGxLight& light, const C3Vector& origin, int enable) {
    GX_APPCHECK(slot < Gx_MaxLights, "whichLight < Gx_MaxLights");
    // The record's own enabled mark must be set even when the slot is to stay off; the enable
    // argument alone decides whether the slot is switched on.
    GX_ASSERT(light.m_isEnabled, "lightInfo.m_isEnabled");
    // The light is stored before the slot is switched, so the slot is not turned on while it still
    // holds an earlier light.
    g_theGxDevicePtr->LightSet(slot, light, origin);
    g_theGxDevicePtr->LightEnable(slot, enable);
}

void GxLightEnable(uint32_t slot, int enable) {
    GX_APPCHECK(slot < Gx_MaxLights, "whichLight < Gx_MaxLights");
    g_theGxDevicePtr->LightEnable(slot, enable);
}

// ---------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------

void GxPixelShaderCreate(CGxPixelShader*& shader, const char* name) {
    GX_ASSERT(name != nullptr, "filename");
    g_theGxDevicePtr->PixelShaderCreate(&shader, name, 1);
}

void GxPixelShaderDestroy(CGxPixelShader*& shader) {
    // Null is a no-op, so cleanup code need not test whether the shader was ever created.
    if (shader != nullptr) {
        g_theGxDevicePtr->PixelShaderDestroy(shader);
    }
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

/// Creates a device texture after the argument checks.
int GxTexCreate(EGxTexTarget target, uint32_t width, uint32_t height, uint32_t depth, EGxTexFormat format,
                EGxTexFormat dataFormat, CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc, CGxTex*& out) {
    // Cleared ahead of the checks, so a rejected request leaves null rather than an old pointer.
    out = nullptr;
    // Caps are read before any argument is judged, so a device is needed even for a call that will
    // be refused.
    const CGxCaps& caps = GxCaps();
    // Treats everything from GxTex_Dxt1 to GxTex_Dxt5 as compressed, so those formats must stay
    // adjacent in the enum.
    bool dxt = format >= GxTex_Dxt1 && format <= GxTex_Dxt5;
    GX_APPCHECK_R(target < GxTexTargets_Last, "target < GxTexTargets_Last", 0);
    GX_APPCHECK_R(width <= Gx_MaxTexWidth, "width <= Gx_MaxTexWidth", 0);
    GX_APPCHECK_R(height <= Gx_MaxTexHeight, "height <= Gx_MaxTexHeight", 0);
    // A power of two has a single bit set, which subtracting 1 clears: 256 & 255 is 0, but 96 & 95
    // is 64 and fails. Zero passes as well, so the lower bound rests on the Gx_MinTexWidth and
    // Gx_MinTexHeight checks further down.
    GX_APPCHECK_R((width & (width - 1)) == 0, "(width & (width - 1)) == 0", 0);
    GX_APPCHECK_R((height & (height - 1)) == 0, "(height & (height - 1)) == 0", 0);
    // The aspect ratio is tested by multiplying rather than dividing, so a height of 0, not yet
    // ruled out at this point, cannot cause a division by zero.
    GX_APPCHECK_R(float(width) >= Gx_MinTexAspect * float(height), "float(width) >= Gx_MinTexAspect * float(height)",
                  0);
    GX_APPCHECK_R(float(width) <= Gx_MaxTexAspect * float(height), "float(width) <= Gx_MaxTexAspect * float(height)",
                  0);
    GX_APPCHECK_R(format < GxTexFormats_Last, "format < GxTexFormats_Last", 0);
    GX_APPCHECK_R(dxt ? caps.m_texFmtDxt : 1,
                  "(format >= GxTex_Dxt1 && format <= GxTex_Dxt5) ? GxCaps().m_texFmtDxt : 1", 0);
    // Generated mip levels need device support and an uncompressed format; a DXT texture asking
    // for them is refused even when the device can generate them.
    GX_APPCHECK_R(flags.GenerateMipMaps() ? (caps.m_generateMipMaps && !dxt) : 1,
                  "(flags.m_generateMipMaps) ? (GxCaps().m_generateMipMaps && !(format >= "
                  "GxTex_Dxt1 && format <= GxTex_Dxt5)) : 1",
                  0);
    GX_APPCHECK_R(flags.Filter() == GxTex_Anisotropic ? caps.m_texFilterAnisotropic : 1,
                  "(flags.m_filter == GxTex_Anisotropic) ? GxCaps().m_texFilterAnisotropic : 1", 0);
    GX_APPCHECK_R(dataFormat < GxTexFormats_Last, "dataFormat < GxTexFormats_Last", 0);
    // No pixel pointer is among the arguments, so the callback is required as the way to supply
    // the contents.
    GX_APPCHECK_R(userFunc != nullptr, "userFunc != 0", 0);
    GX_APPCHECK_R(width >= Gx_MinTexWidth, "width >= Gx_MinTexWidth", 0);
    GX_APPCHECK_R(height >= Gx_MinTexHeight, "height >= Gx_MinTexHeight", 0);
    // A plain 2D texture with no depth and no format conversion takes the short device call;
    // anything else needs the full one, which carries target, depth and data format.
    if (target == GxTex_2d && depth == 0 && dataFormat == format) {
        return g_theGxDevicePtr->TexCreate(width, height, format, flags, userArg, userFunc, out);
    }
    return g_theGxDevicePtr->TexCreate(target, width, height, depth, format, dataFormat, flags, userArg, userFunc, out);
}

int GxTexCreate(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                GXTEXUPDATEFUNC userFunc, CGxTex*& out) {
    // Depth 0 and the same format given twice meet the condition for the short device call in the
    // full form, after all of its checks.
    return GxTexCreate(GxTex_2d, width, height, 0, format, format, flags, userArg, userFunc, out);
}

// The record has the same fields that GxTexParametersEx fills in, so parameters read from one
// texture can be used to create another like it.
int GxTexCreate(const CGxTexParmsEx& p, CGxTex*& out) {
    return GxTexCreate(p.target, p.width, p.height, p.depth, p.format, p.dataFormat, p.flags, p.userArg, p.userFunc,
                       out);
}

int GxTexDestroy(CGxTex* tex) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    // The pointer came in by value, so the caller's own copy is not cleared and must not be used
    // afterwards.
    g_theGxDevicePtr->TexDestroy(tex);
    return 1;
}

int GxTexSetFlags(CGxTex* tex, CGxTexFlags flags) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    g_theGxDevicePtr->TexSetFlags(tex, flags);
    return 1;
}

int GxTexFlags(CGxTex* tex, CGxTexFlags& flags) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    // Read straight from the texture record; for a null texture the caller's flags are not
    // written.
    flags = tex->m_flags;
    return 1;
}

int GxTexParametersEx(CGxTex* tex, CGxTexParmsEx& p) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    p.target = tex->m_target;
    p.width = tex->m_width;
    p.height = tex->m_height;
    p.depth = tex->m_depth;
    p.format = tex->m_format;
    p.dataFormat = tex->m_dataFormat;
    p.flags = tex->m_flags;
    p.userArg = tex->m_userArg;
    p.userFunc = tex->m_userFunc;
    return 1;
}

int GxTexSetUserData(CGxTex* tex, GXTEXUPDATEFUNC userFunc, void* userArg) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    g_theGxDevicePtr->TexSetUserData(tex, userFunc, userArg);
    return 1;
}

int GxTexSetDataFormat(CGxTex* tex, EGxTexFormat format) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    GX_APPCHECK_R(format < GxTexFormats_Last, "dataFormat < GxTexFormats_Last", 0);
    g_theGxDevicePtr->TexSetDataFormat(tex, format);
    return 1;
}

int GxTexUpdate(CGxTex* tex, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int immediate) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    // CiRect takes y before x, while this function takes x first, so the arguments change places:
    // (0, 16, 64, 32) becomes CiRect(16, 0, 32, 64). Keeping the order would update the transposed
    // area.
    g_theGxDevicePtr->TexMarkForUpdate(tex, CiRect(minY, minX, maxY, maxX), immediate);
    return 1;
}

int GxTexUpdate(CGxTex* tex, const CiRect& rect, int immediate) {
    GX_APPCHECK_R(tex != nullptr, "texId != 0", 0);
    g_theGxDevicePtr->TexMarkForUpdate(tex, rect, immediate);
    return 1;
}

uint32_t GxGetBlitFormat(EGxTexFormat format) {
    GX_ASSERT(format < GxTexFormats_Last, "texFormat < GxTexFormats_Last");
    // The number is passed through unchanged, so whoever consumes it must number its formats
    // exactly as EGxTexFormat does.
    return uint32_t(format);
}

// ---------------------------------------------------------------------------
// Pools and buffers
// ---------------------------------------------------------------------------

CGxPool* GxPoolCreate(EGxPoolTarget target, EGxPoolUsage usage, uint32_t size) {
    GX_ASSERT(target < GxPoolTargets_Last, "target < GxPoolTargets_Last");
    GX_ASSERT(usage < GxPoolUsages_Last, "usage < GxPoolUsages_Last");
    return g_theGxDevicePtr->PoolCreate(target, usage, size);
}

void GxPoolDestroy(CGxPool* pool) {
    if (pool != nullptr) {
        g_theGxDevicePtr->PoolDestroy(pool);
    }
}

void GxPoolSizeSet(CGxPool* pool, uint32_t bytes) {
    GX_ASSERT(pool != nullptr, "pool");
    GX_ASSERT(bytes < 0x03FFFFFF, "bytes < 0x03FFFFFF");
    g_theGxDevicePtr->PoolSizeSet(pool, bytes);
}

uint32_t GxPoolSize(CGxPool* pool) {
    GX_ASSERT(pool != nullptr, "pool");
    return pool->m_size;
}

EGxPoolUsage GxPoolUsage(CGxPool* pool) {
    GX_ASSERT(pool != nullptr, "pool");
    return pool->m_usage;
}

/// A buffer whose items and base lie within its pool.
CGxBuf* GxBufCreate(CGxPool* pool, uint32_t itemSize, uint32_t itemCount, uint32_t base) {
    GX_ASSERT(pool != nullptr, "pool");
    // Multiplied in 64 bits because a 32-bit product could wrap: 0x10000 items of 0x10000 bytes
    // would come out as 0 and pass the size checks.
    uint64_t size = uint64_t(itemSize) * itemCount;
    GX_ASSERT(size <= Gx_MaxBufSize, "itemSize * itemCount <= Gx_MaxBufSize");
    GX_ASSERT(size <= GxPoolSize(pool), "itemSize * itemCount <= GxPoolSize(pool)");
    // The end of the buffer, not just its size, must lie in the pool. In a pool of 4,096 bytes,
    // 100 items of 32 bytes take 3,200, so base 896 just fits and 897 does not. Widening base
    // keeps the sum from wrapping.
    GX_ASSERT(uint64_t(base) + size <= pool->m_size, "base + itemSize * itemCount <= GxPoolSize(pool)");
    return g_theGxDevicePtr->BufCreate(pool, itemSize, itemCount, base);
}

void GxBufDestroy(CGxBuf* buf) {
    if (buf == nullptr) {
        return;
    }
    GX_ASSERT(buf->m_pool->m_target < GxPoolTargets_Last, "target < GxPoolTargets_Last");
    // Stream buffers belong to the device, which still refers to them and releases them in its
    // destructor, so they must not be destroyed here. The target is checked first because it
    // selects the buffer to compare with.
    GX_ASSERT(buf != g_theGxDevicePtr->StreamBuf(buf->m_pool->m_target), "buf != m_streamBufs[target]");
    g_theGxDevicePtr->BufDestroy(buf);
}

/// The stream buffer, checked to fit its stream pool.
CGxBuf* GxBufStream(EGxPoolTarget target, uint32_t itemSize, uint32_t itemCount) {
    GX_ASSERT(target < GxPoolTargets_Last, "target < GxPoolTargets_Last");
    GX_ASSERT(uint64_t(itemSize) * itemCount <= GxPoolSize(g_theGxDevicePtr->StreamPool(target)),
              "itemSize * itemCount <= GxPoolSize(streamPool)");
    return g_theGxDevicePtr->BufStream(target, itemSize, itemCount);
}

void* GxBufLock(CGxBuf* buf) {
    GX_ASSERT(buf != nullptr, "buf");
    return g_theGxDevicePtr->BufLock(buf);
}

int GxBufUnlock(CGxBuf* buf, uint32_t bytes) {
    GX_ASSERT(buf != nullptr, "buf");
    int result = g_theGxDevicePtr->BufUnlock(buf, bytes);
    // Unlocking ends a fill that began with GxBufLock, so the contents now count as valid. The
    // mark is set whatever BufUnlock returned; a caller who cares about the outcome must look at
    // the result.
    buf->m_valid = 1;
    return result;
}

void GxBufData(CGxBuf* buf, const void* data, uint32_t size, uint32_t offset) {
    GX_ASSERT(buf != nullptr, "buf");
    GX_ASSERT(data != nullptr, "mem");
    // Data is taken from the start of the buffer; no other offset is accepted.
    GX_ASSERT(offset == 0, "offset == 0");
    // A size of 0 stands for the whole buffer, in which case data must hold at least m_size bytes.
    g_theGxDevicePtr->BufData(buf, data, size != 0 ? size : buf->m_size, offset);
    buf->m_valid = 1;
}

int GxBufValid(CGxBuf* buf) {
    GX_ASSERT(buf != nullptr, "buf");
    // Both marks must be set. GxBufValidate sets just m_valid, so it cannot make a buffer valid
    // again while m_intact is 0. On a result of 0, refill through GxBufLock and GxBufUnlock or
    // through GxBufData.
    return buf->m_valid && buf->m_intact;
}

void GxBufValidate(CGxBuf* buf) { buf->m_valid = 1; }

// Drops only the mark; the storage stays, and the next GxBufUnlock or GxBufData sets the mark
// again.
void GxBufInvalidate(CGxBuf* buf) { buf->m_valid = 0; }

uint32_t GxBufBase(CGxBuf* buf) {
    GX_ASSERT(buf != nullptr, "buf");
    return buf->m_base;
}

/// Moves a buffer within its pool; the buffer must still fit the pool.
void GxBufBaseSet(CGxBuf* buf, uint32_t base) {
    GX_ASSERT(buf != nullptr, "buf");
    GX_ASSERT(base < 0x7FFFFFFF, "base < 0x7FFFFFFF");
    GX_ASSERT(uint64_t(base) + buf->m_size <= buf->m_pool->m_size, "base + buf->m_size <= GxPoolSize(GxBufPool(buf))");
    // Only the offset changes: nothing is copied and m_valid keeps its value, so the caller must
    // see to the contents at the new place.
    buf->m_base = base;
}

uint32_t GxBufSize(CGxBuf* buf) { return buf->m_itemSize * buf->m_itemCount; }

CGxPool* GxBufPool(CGxBuf* buf) { return buf->m_pool; }

void GxBufSizeSet(CGxBuf* buf, uint32_t itemSize, uint32_t itemCount) {
    GX_ASSERT(buf != nullptr, "buf");
    uint64_t size = uint64_t(itemSize) * itemCount;
    GX_ASSERT(size <= Gx_MaxBufSize, "itemSize * itemCount <= Gx_MaxBufSize");
    GX_ASSERT(size <= GxPoolSize(GxBufPool(buf)), "itemSize * itemCount <= GxPoolSize(GxBufPool(buf))");
    // Tested against the present base, so a buffer that must both move and grow is moved first. In
    // a pool of 4,096 bytes, going from 1,024 bytes at base 2048 to 3,072 bytes works once
    // GxBufBaseSet has set the base to 1024.
    GX_ASSERT(uint64_t(buf->m_base) + size <= buf->m_pool->m_size,
              "buf->m_base + itemSize * itemCount <= GxPoolSize(GxBufPool(buf))");
    g_theGxDevicePtr->BufSizeSet(buf, itemSize, itemCount);
}

// ---------------------------------------------------------------------------
// Screenshots, pixel reads, render targets
// ---------------------------------------------------------------------------

void GxDevTakeScreenShot() { g_theGxDevicePtr->DeviceTakeScreenShot(); }

// The pixels point into the device's own array, so copy what is needed before
// GxDevClearScreenShot, another capture or the end of the device. With no screenshot the pointer
// is null.
void GxDevReadScreenShot(uint32_t& width, uint32_t& height, const CImVector*& pixels) {
    g_theGxDevicePtr->DeviceReadScreenShot(width, height, pixels);
}

void GxDevClearScreenShot() { g_theGxDevicePtr->DeviceClearScreenShot(); }

void GxDevReadPixels(CiRect& rect, TQGrowableArray<CImVector>& pixels) {
    // An empty rectangle is allowed, an inverted one is not. The rectangle goes on by non-const
    // reference, so keep a copy if the original bounds matter later.
    GX_ASSERT(rect.maxx - rect.minx >= 0 && rect.maxy - rect.miny >= 0, "rect.Width() >= 0 && rect.Height() >= 0");
    g_theGxDevicePtr->DeviceReadPixels(rect, pixels);
}

void GxDevReadDepths(CiRect& rect, TQGrowableArray<float>& depths) { g_theGxDevicePtr->DeviceReadDepths(rect, depths); }

void GxDevSetRenderTarget(EGxBuffer buffer, CGxTex* texture, uint32_t selector) {
    // A texture must have been created with the render-target flag; null detaches the buffer. The
    // base device also resizes the current window: a texture 256 wide and 128 high gives a
    // rectangle of 128 by 256, y first, and the default window returns once both targets are null.
    GX_ASSERT(texture ? texture->m_flags.RenderTarget() : 1, "(texture ? texture->m_flags.m_renderTarget : 1)");
    g_theGxDevicePtr->DeviceSetRenderTarget(buffer, texture, selector);
}

CGxTex* GxDevRenderTarget(EGxBuffer buffer) { return g_theGxDevicePtr->RenderTarget(buffer); }

void GxDevSetWarming(int warming) { g_theGxDevicePtr->DeviceSetWarming(warming); }

// ---------------------------------------------------------------------------
// Adapters and gamma
// ---------------------------------------------------------------------------

int GxAdapterMonitorModes(TQGrowableArray<CGxMonitorMode>& modes) { return CGxDevice::AdapterMonitorModes(modes); }

// The adapter calls are static members of CGxDevice and do not use the current device, so they can
// run before GxDevCreate, for instance to choose a format.
int GxAdapterDesktopMode(CGxMonitorMode& mode) { return CGxDevice::AdapterDesktopMode(mode); }

int GxAdapterID(uint16_t& vendor, uint16_t& device, unsigned long& info1, unsigned long& info2) {
    return CGxDevice::AdapterID(vendor, device, info1, info2);
}

int GxAdapterInfer(uint16_t& level) { return CGxDevice::AdapterInfer(level); }

// The value is an exponent: 1.0 gives a straight ramp in which entry 128 is 32896, and larger
// values darken the middle while both ends stay fixed.
void GxDevSetGamma(float gamma) { g_theGxDevicePtr->DeviceSetGamma(gamma); }

void GxDevSetGamma(const CGxGammaRamp& ramp) { g_theGxDevicePtr->DeviceSetGamma(ramp); }

void GxDevSystemGammaRamp(CGxGammaRamp& ramp) { g_theGxDevicePtr->DeviceSystemGamma(ramp); }

int GxDevPlayMovie(const char* path, void* captions) {
    g_theGxDevicePtr->DevicePlayMovie(path, captions);
    // The result is 1 whatever happened in DevicePlayMovie, so it says nothing about playback.
    return 1;
}
