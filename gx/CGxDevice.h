/*
 * Declares the state kept between draws and the calls that change it, leaving the steps that must
 * reach the graphics API to pure virtual functions of a derived device. Each render state has an
 * application-side value and a hardware-side value, with a list of dirty states between them, so
 * setting a state and sending it are separate steps. Master enables, viewport and vertex sources
 * likewise carry a synced copy or dirty mark. Buffer locks, streaming buffers and fallback memory
 * are kept per pool target. The log and the adapter queries are static and need no instance.
 */
#ifndef GX_CGXDEVICE_H
#define GX_CGXDEVICE_H

// The API-independent graphics device: display format, capabilities, render
// states and their stack, transforms, lights, shaders, textures, pools and
// buffers, primitives, screenshots, render targets and gamma. Its virtual
// operations are the seam to the one API device (CGxDeviceOpenGl).

#include <cstdarg>
#include <cstdint>

#include "gx/GxShader.h"
#include "gx/GxTypes.h"

// The application's side of one render state. The hardware side in m_hwRenderStates is a bare
// CGxStateBom, so the depth and the dirty mark exist here alone.
struct CGxAppRenderState {
    CGxStateBom m_value;
    uint32_t m_stackDepth = 0;
    uint32_t m_dirty = 0;
};

// A saved render state. It names its own state because entries for different states share the one
// m_pushedStates array, where the position says nothing about which state was saved.
struct CGxPushedRenderState {
    EGxRenderState m_which;
    CGxStateBom m_value;
    uint32_t m_stackDepth;
};

// One hardware light slot in the form OpenGL takes.
class CGxApiLight {
public:
    //                  interface
    CGxApiLight();
    // Converts from the engine's light. As it takes a CGxLight, it is not the copy assignment:
    // assigning one CGxApiLight to another still uses the implicit memberwise copy.
    CGxApiLight& operator=(const CGxLight& light);

    // None of these fields has an initializer, so their starting values rest on the constructor.
    // In OpenGL's form the fourth component decides the kind of light: 0 makes the first three a
    // direction, any other value a position.
    float m_position[4];
    float m_ambient[4];
    float m_diffuse[4];
    float m_specular[4];
    // OpenGL knows a constant, a linear and a quadratic factor, and takes them as three scalars,
    // not as one vector like the colours above.
    float m_attenuation[3];
    uint32_t m_enabled;
    uint16_t m_changed;
    uint16_t m_applicable;
};

// A grow-only scratch block that takes a write whose buffer could not be
// mapped; what is written there is dropped.
class EmergencyMem {
public:
    //                  interface
    void* Lock(uint32_t size);
    void Unlock();
    bool Locked() const { return m_locked; }

private:
    TQGrowableArray<uint8_t> m_bytes;
    bool m_locked = false;
};

// Plain pointers without a destructor: dropping or overwriting an entry frees no texture, so
// ownership has to be settled elsewhere.
struct CGxRenderTarget {
    CGxTex* m_texture = nullptr;
    uint32_t m_selector = 0;
    CGxTex* m_pending = nullptr;
};

// Abstract, with a protected constructor: outside code gets an instance through NewOpenGl and can
// delete it through this type because the destructor is virtual. The virtual functions stand in
// slot order, so a new one put in the middle shifts those after it, and everything that includes
// this header must be rebuilt.
class CGxDevice {
public:
    //                  interface: virtual operations, in slot order
    virtual void ITexMarkAsUpdated(CGxTex* tex);
    virtual void IRsSendToHw(EGxRenderState which) = 0;
    virtual void ISetShaderParamList(CGxShader* shader, uint32_t list, int force) = 0;
    virtual ~CGxDevice();
    // This name, DeviceSetGamma and TexCreate each have two virtual overloads. A derived class
    // that overrides just one hides the other from calls made through the derived type, unless it
    // adds a using declaration.
    virtual int DeviceCreate(GXWINDOWPROC windowProc, const CGxFormat& format);
    virtual int DeviceCreate(uint32_t hwnd, const CGxFormat& format);
    virtual void DeviceDestroy();
    virtual int DeviceSetFormat(const CGxFormat& format);
    virtual void DeviceSetBaseMipLevel(uint32_t level);
    virtual void DeviceSetGamma(float gamma);
    virtual void DeviceSetGamma(const CGxGammaRamp& ramp);
    virtual void DeviceSetTextureQuality(int32_t quality);
    virtual void* DeviceWindow() = 0;
    virtual void DeviceTakeScreenShot();
    // The caller supplies no storage: it receives a pointer to const pixels with their size, while
    // DeviceReadPixels fills an array the caller owns.
    virtual void DeviceReadScreenShot(uint32_t& width, uint32_t& height, const CImVector*& pixels);
    // The rectangle is a non-const reference, so an implementation can change it, as
    // ClampRectToWindow can. Work out row lengths from the rectangle as it stands after the call.
    virtual void DeviceReadPixels(CiRect& rect, TQGrowableArray<CImVector>& pixels) = 0;
    virtual void DeviceReadDepths(CiRect& rect, TQGrowableArray<float>& depths) = 0;
    virtual void DeviceWM(uint32_t message, long a, long b) = 0;
    virtual void DeviceSetRenderTarget(EGxBuffer buffer, CGxTex* texture, uint32_t selector);
    virtual void DeviceOverride(EGxOverride which, unsigned long value);
    virtual void CapsWindowSize(CRect& rect) = 0;
    virtual void CapsWindowSizeInScreenCoords(CRect& rect) = 0;
    virtual int CapsIsWindowVisible() = 0;
    virtual void SceneSetClearColor(CImVector color);
    virtual void ScenePresent(uint32_t mask);
    virtual void SceneClear(uint32_t mask);
    virtual void XformSetProjection(const C44Matrix& matrix);
    virtual void XformSetView(const C44Matrix& matrix);
    virtual void PrimRender(const CGxBatch* batches, uint32_t count);
    virtual void PrimBegin(EGxPrim prim);
    virtual void PrimEnd();
    virtual void PrimVertex(const C3Vector& position);
    // The device holds coordinates for eight units, so unit has to be 0 to 7.
    virtual void PrimTexCoord(uint32_t unit, const C2Vector& coord);
    virtual void PrimNormal(const C3Vector& normal);
    virtual void PrimColor(const CImVector& color);
    virtual void PrimPointSize(float size);
    virtual void PrimLineWidth(float width);
    virtual void MasterEnableSet(EGxMasterEnables which, int enable);
    virtual void PoolSizeSet(CGxPool* pool, uint32_t bytes) = 0;
    virtual void PoolDestroy(CGxPool* pool);
    virtual void* BufLock(CGxBuf* buf);
    virtual int BufUnlock(CGxBuf* buf, uint32_t bytes);
    // The size comes before the offset. Both are uint32_t, so swapped arguments compile without
    // complaint.
    virtual void BufData(CGxBuf* buf, const void* data, uint32_t size, uint32_t offset);
    virtual int TexCreate(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                          GXTEXUPDATEFUNC userFunc, CGxTex*& out);
    // The fuller form adds the target, the depth and a data format separate from the texture's own
    // format. In both forms userArg comes before userFunc.
    virtual int TexCreate(EGxTexTarget target, uint32_t width, uint32_t height, uint32_t depth, EGxTexFormat format,
                          EGxTexFormat dataFormat, CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc,
                          CGxTex*& out);
    // Takes the pointer by value, so the caller's copy still holds the old address afterwards. The
    // shader destroy functions take a reference and are able to change the caller's pointer.
    virtual void TexDestroy(CGxTex* tex);
    virtual void PixelShaderCreate(CGxPixelShader** shaders, const char* name, uint32_t permutations);
    virtual void PixelShaderDestroy(CGxPixelShader*& shader);
    virtual void VertexShaderCreate(CGxVertexShader** shaders, const char* name, uint32_t permutations);
    virtual void VertexShaderDestroy(CGxVertexShader*& shader);
    virtual void SetPixelShaderConstants(uint32_t first, const float* values, uint32_t count);
    virtual void SetVertexShaderConstants(uint32_t first, const float* values, uint32_t count);
    // Ends a compile of the shader's program still running elsewhere, so
    // that its object and validity are final.
    virtual void IShaderSettle(CGxShader* shader);
    virtual int DevicePlayMovie(const char* path, void* captions) = 0;

    //                  interface: device, format, window
    static CGxDevice* NewOpenGl();
    const CGxCaps& Caps() const { return m_caps; }
    EGxApi DeviceApi() const { return m_api; }
    const CGxFormat& DeviceFormat() const { return m_format; }
    const CRect& DeviceCurWindow() const { return m_curWindowRect; }
    void DeviceSetCurWindow(const CRect& rect);
    void DeviceSetDefWindow(const CRect& rect);
    CImVector SceneClearColor() const { return m_clearColor; }
    // Null has two meanings here: the buffer is out of range, or no texture is set for it. A
    // texture waiting in m_pending is not reported.
    CGxTex* RenderTarget(EGxBuffer buffer) const {
        return buffer < GxBuffers_Last ? m_renderTargets[buffer].m_texture : nullptr;
    }
    int ContextReady() const { return m_contextReady; }
    // While warming, each draw into the window reaches the driver as its
    // first primitive over one pixel: the driver builds the code of the draw
    // state it meets, and draws next to nothing.
    virtual void DeviceSetWarming(int warming);
    int DeviceWarming() const { return m_warming; }
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The callee may consume args, so a caller that needs the list again must make a va_copy
    // first. The format check on Log does not reach this form.
    static void VLog(const char* format, va_list args);
    static void DbgPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Log(const CGxFormat& format);
    static void Log(const CGxCaps& caps);
    // The device log: nothing opens it in the client; tests open one.
    static void LogOpen(const char* path);
    static void LogClose();
    static uint32_t LogBytes() { return s_logBytes; }

    //                  interface: render states
    void RsSet(EGxRenderState which, float value);
    void RsSet(EGxRenderState which, CImVector value);
    // The argument's type picks the overload: 1 goes here, 1.0f to the float form, nullptr to the
    // pointer form. A double or a uint32_t converts equally well to float and int32_t, so such a
    // call is ambiguous and needs a cast.
    void RsSet(EGxRenderState which, int32_t value);
    void RsSet(EGxRenderState which, void* value);
    void RsGet(EGxRenderState which, CImVector& value) const;
    void RsGet(EGxRenderState which, float& value) const;
    void RsGet(EGxRenderState which, int32_t& value) const;
    // The way to read a pointer state, since RsGet has no void* form. The result is a reference,
    // so copy it if the value must outlast a later change.
    const CGxStateBom& RsValue(EGxRenderState which) const;
    void RsPush();
    void RsPop();
    // The number of entries in m_stackOffsets, not a position in m_pushedStates. With pushes and
    // pops matched, it comes back to its earlier value.
    uint32_t RsStackOffset() const { return m_stackOffsets.Count(); }
    void RsInit();
    int MasterEnable(EGxMasterEnables which) const;
    uint32_t PerfCounter(EGxPerfCounter which) const { return m_perfReported[which]; }
    // Adds to the running count, which PerfCounter does not read: after two calls with 3,
    // PerfCounting is 6 higher and PerfCounter is unchanged. The index is not checked and must be
    // below GxPerfCounters_Last.
    void PerfAdd(EGxPerfCounter which, uint32_t amount) { m_perfCounting[which] += amount; }
    uint32_t PerfCounting(EGxPerfCounter which) const { return m_perfCounting[which]; }
    void IRsInit();
    void IRsSet(EGxRenderState which, const CGxStateBom& value);
    void IRsSync(int force);
    void IRsForceUpdate(EGxRenderState which);
    void IRsForceUpdate();
    static int NeedsUpdate(uint32_t a, uint32_t b, uint32_t ignoreA, uint32_t ignoreB, uint32_t bit, int& out);

    //                  interface: transforms and viewport
    void XformPush(EGxXform xf);
    void XformPush(EGxXform xf, const C44Matrix& matrix);
    void XformPop(EGxXform xf);
    void XformSet(EGxXform xf, const C44Matrix& matrix);
    void XformIdentity(EGxXform xf);
    void XformMult(EGxXform xf, const C44Matrix& matrix);
    void XformTranslate(EGxXform xf, const C3Vector& v);
    void XformScale(EGxXform xf, const C3Vector& v);
    void Xform(EGxXform xf, C44Matrix& matrix) const;
    void XformView(C44Matrix& matrix) const;
    void XformProjection(C44Matrix& matrix) const;
    // The arguments go in pairs by axis, not by corner: x from 0 to 0.5 with full y and z is 0,
    // 0.5, 0, 1, 0, 1.
    void XformSetViewport(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
    void XformViewport(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ) const;
    const CGxMatrixStack& XformStack(EGxXform xf) const { return m_xforms[xf]; }

    //                  interface: lights
    void LightSet(uint32_t slot, const CGxLight& light, const C3Vector& origin);
    void LightEnable(uint32_t slot, int enable);
    // No range check: slot must be below Gx_MaxLights.
    const CGxApiLight& ApiLight(uint32_t slot) const { return m_lights[slot]; }

    //                  interface: textures
    void TexSetFlags(CGxTex* tex, CGxTexFlags flags);
    // The function comes before its argument here, the reverse of TexCreate. Two null pointers
    // compile in either order.
    void TexSetUserData(CGxTex* tex, GXTEXUPDATEFUNC userFunc, void* userArg);
    void TexSetDataFormat(CGxTex* tex, EGxTexFormat format);
    void TexMarkForUpdate(CGxTex* tex, const CiRect& rect, int immediate);
    uint32_t ITexComputeByteSize(const CGxTex* tex, uint32_t width, uint32_t height) const;
    void ITexBind(CGxTex* tex);
    uint32_t BaseMipLevel() const { return m_baseMipLevel; }
    int32_t TextureQuality() const { return m_textureQuality; }

    //                  interface: pools and buffers
    CGxPool* PoolCreate(EGxPoolTarget target, EGxPoolUsage usage, uint32_t size);
    // Three uint32_t values in a row, so the compiler cannot catch a mix-up. Items of 32 bytes
    // with a count of 100 need 3200 bytes of the pool.
    CGxBuf* BufCreate(CGxPool* pool, uint32_t itemSize, uint32_t itemCount, uint32_t base);
    void BufDestroy(CGxBuf* buf);
    CGxBuf* BufStream(EGxPoolTarget target, uint32_t itemSize, uint32_t itemCount);
    void BufSizeSet(CGxBuf* buf, uint32_t itemSize, uint32_t itemCount);
    // Null until a stream buffer has been stored for the target. Like the two accessors below, it
    // indexes without a check, so target must be below GxPoolTargets_Last.
    CGxBuf* StreamBuf(EGxPoolTarget target) const { return m_streamBufs[target]; }
    CGxPool* StreamPool(EGxPoolTarget target) const { return m_streamPools[target]; }
    CGxBuf* LockedBuf(EGxPoolTarget target) const { return m_bufLocked[target]; }

    //                  interface: primitives
    void PrimVertexPtr(CGxBuf* buf, const CGxVADesc* descs, uint32_t count);
    void PrimVertexMask(uint32_t mask);
    void PrimIndexPtr(CGxBuf* buf);
    uint32_t PrimVertexMaskGet() const { return m_primVertexMask; }
    // Covers vertex attributes alone; a changed index buffer is marked in m_primIndexDirty and
    // does not show here.
    uint32_t PrimDirtyMask() const { return m_primVertexDirty; }

    //                  interface: screenshots and render targets
    void DeviceClearScreenShot();
    void DeviceScreenShot();
    void ClampRectToWindow(CiRect& rect) const;
    int ScreenShotRequested() const { return m_screenShotRequested; }

    //                  interface: shaders and gamma
    CGxPixelShader* PixelShaderFind(const char* name) const;
    // Copies the ramp out, so the caller's copy stays as it is. DeviceCurrentGamma returns a
    // reference, through which later gamma changes are visible.
    void DeviceSystemGamma(CGxGammaRamp& ramp) const { ramp = m_systemGamma; }
    const CGxGammaRamp& DeviceCurrentGamma() const { return m_currentGamma; }
    static void GammaRampFromValue(float gamma, CGxGammaRamp& ramp);

    //                  interface: adapters (usable without a device)
    static int AdapterMonitorModes(TQGrowableArray<CGxMonitorMode>& modes);
    static int AdapterDesktopMode(CGxMonitorMode& mode);
    // unsigned long is 64 bits wide on 64-bit Unix systems, and a reference binds to that exact
    // type, so a uint32_t variable cannot be passed for info1 or info2.
    static int AdapterID(uint16_t& vendor, uint16_t& device, unsigned long& info1, unsigned long& info2);
    static int AdapterInfer(uint16_t& level);

protected:
    CGxDevice();
    // Serves both shader kinds; pixel tells them apart, as the device keeps a separate table for
    // each.
    void ShaderCreate(CGxShader** shaders, const char* name, uint32_t permutations, uint32_t magic, int32_t target,
                      bool pixel);
    void ShaderRelease(CGxShader* shader, bool pixel);
    void DeviceCreatePools();
    // BufCreate takes a pool, so the pools have to exist before the stream buffers are made.
    void DeviceCreateStreamBufs();
    void DeviceDestroyStreamBufs();
    void PerfPresent();

    // 6.101: device, format, window
    GXWINDOWPROC m_windowProc = nullptr;
    // The enum's end marker means that no API has been chosen yet; a derived device has to set the
    // real one.
    EGxApi m_api = GxApis_Last;
    int m_cpuFeatures = 0;
    CGxFormat m_format;
    CGxCaps m_caps;
    CRect m_defWindowRect;
    CRect m_curWindowRect;
    int m_contextReady = 0;
    int m_warming = 0;
    // 6.102
    CImVector m_clearColor;
    // 6.103: render states
    TQGrowableArray<CGxPushedRenderState> m_pushedStates;
    TQGrowableArray<uint32_t> m_stackOffsets;
    TQGrowableArray<EGxRenderState> m_dirtyStates;
    CGxAppRenderState m_appRenderStates[GxRenderStates_Last];
    CGxStateBom m_hwRenderStates[GxRenderStates_Last];
    // Both masks start with the same ten low bits set, so the wanted and the synced enables do not
    // differ at first.
    uint32_t m_masterEnables = 0x3FF;
    uint32_t m_syncedMasterEnables = 0x3FF;
    uint32_t m_perfReported[GxPerfCounters_Last] = {};
    uint32_t m_perfCounting[GxPerfCounters_Last] = {};
    uint64_t m_frameTimes[64] = {};
    // Must stay within 0 to 63, the slots of m_frameTimes.
    uint32_t m_frameTimeIndex = 0;
    uint64_t m_lastPresentUs = 0;
    // 6.104: transforms
    int m_viewportDirty = 1;
    // Minimum and maximum for x, y and z in turn, in the argument order of XformSetViewport. The
    // dirty mark above starts at 1, so these defaults count as not yet applied.
    float m_viewport[6] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    C44Matrix m_projection;
    CGxMatrixStack m_xforms[GxXforms_Last];
    CGxMatrixStack m_texGen[8];
    // 6.105: lights
    CGxApiLight m_lights[Gx_MaxLights];
    // 6.106: shaders (tables keyed by name without case)
    TQGrowableArray<CGxPixelShader*> m_pixelShaders;
    TQGrowableArray<CGxVertexShader*> m_vertexShaders;
    // 6.107: textures
    TQList<CGxTex, CGxTexLinkPolicy> m_texList;
    uint32_t m_baseMipLevel = 0;
    int32_t m_textureQuality = 0;
    // 6.108: pools and buffers
    TQList<CGxPool> m_poolList;
    CGxPool* m_streamPools[GxPoolTargets_Last] = {nullptr, nullptr};
    CGxBuf* m_streamBufs[GxPoolTargets_Last] = {nullptr, nullptr};
    // One slot per target, so at most one locked buffer can be recorded for each. The fallback
    // memory below has the same shape, one block for each possible lock.
    CGxBuf* m_bufLocked[GxPoolTargets_Last] = {nullptr, nullptr};
    EmergencyMem m_emergencyMem[GxPoolTargets_Last];
    // 6.109: primitives
    CGxBuf* m_primVertexBuf[GxVAs_Last] = {};
    CGxVADesc m_primVertexDesc[GxVAs_Last] = {};
    uint32_t m_primVertexMask = 0;
    uint32_t m_primVertexDirty = 0;
    CGxBuf* m_primIndexBuf = nullptr;
    int m_primIndexDirty = 0;
    EGxPrim m_primType = GxPrim_Points;
    int m_inBeginEnd = 0;
    // The current normal, colour and texture coordinates are single values; the arrays that follow
    // grow with the vertices of the primitive being built.
    C3Vector m_primNormal;
    CImVector m_primColor;
    C2Vector m_primTexCoord[8];
    TQGrowableArray<C3Vector> m_primPositions;
    TQGrowableArray<C3Vector> m_primNormals;
    TQGrowableArray<CImVector> m_primColors;
    TQGrowableArray<C2Vector> m_primTexCoords[8];
    // Sixteen-bit indices reach vertices 0 to 65535; 65536 would wrap to 0, so a larger primitive
    // has to be split.
    TQGrowableArray<uint16_t> m_primIndices;
    // 6.110: screenshots and render targets
    int m_screenShotRequested = 0;
    uint32_t m_screenShotWidth = 0;
    uint32_t m_screenShotHeight = 0;
    TQGrowableArray<CImVector> m_screenShotPixels;
    CGxRenderTarget m_renderTargets[GxBuffers_Last];
    // 6.111: gamma
    CGxGammaRamp m_systemGamma;
    CGxGammaRamp m_currentGamma;

    // Static, so all devices share one log and it can be written before a device exists.
    static void* s_log;
    static uint32_t s_logBytes;
};

// A raw pointer that owns nothing by itself: deleting the device does not clear it, so whoever
// destroys the device must reset it too.
extern CGxDevice* g_theGxDevicePtr;

#endif
