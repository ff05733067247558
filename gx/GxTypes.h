/*
 * These declarations fix the numbers and records passed between callers and the device: formats,
 * states and filters are plain enumerations whose values serve as table indexes or packed bits, so
 * renumbering one changes code elsewhere. A texture gathers dirty rectangles and pending flags
 * between uploads, and carries its own list link so the device can list it without a separate
 * node. Buffers point to a pool while the pool lists buffers. Several records have no
 * initializers, so whoever creates them must fill them before reading.
 */
#ifndef GX_GXTYPES_H
#define GX_GXTYPES_H

// The types every user of the graphics device shares: the display format,
// the capability record, render-state, transform, texture, buffer and
// primitive enumerations, and the records the device hands out.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

using NVeltrax::C2iVector;
using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::C44Matrix;
using NVeltrax::C4Vector;
using NVeltrax::CImVector;
using NVeltrax::CiRect;
using NVeltrax::CRect;

// ---------------------------------------------------------------------------
// Device, format and capabilities
// ---------------------------------------------------------------------------

enum EGxApi : uint32_t { GxApi_OpenGl = 0, GxApi_Direct3d = 1, GxApis_Last = 2 };

// A window-message callback (window, message, word, long) as the OS layer
// hands it to the device; the OpenGL device stores it and never calls it.
using GXWINDOWPROC = long (*)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

class CGxFormat {
public:
    enum Format : uint32_t {
        Fmt_Rgb565 = 0,
        Fmt_ArgbX888 = 1,
        Fmt_Argb8888 = 2,
        Fmt_Argb2101010 = 3,
        Fmt_Ds160 = 4,
        Fmt_Ds24X = 5,
        Fmt_Ds248 = 6,
        Fmt_Ds320 = 7,
        Formats_Last = 8,
    };

    //                  interface
    CGxFormat();
    // The constructor takes the color format before the depth format, while the members are
    // declared the other way round. Both arguments have the same type, so swapping them compiles
    // without complaint.
    CGxFormat(bool window, const C2iVector& size, Format colorFormat, Format depthFormat, uint32_t refreshRate,
              bool vsync, bool hwTnL, bool fixLag);
    static const char* FormatName(Format format);

    bool hwTnL = false;
    bool fixLag = false;
    bool window = false;
    // This default is 4, not zero: a zero-filled record would hold Fmt_Rgb565 here, which is a
    // color format.
    Format depthFormat = Fmt_Ds160;
    C2iVector size;
    Format colorFormat = Fmt_Rgb565;
    uint32_t refreshRate = 0;
    bool vsync = false;
};

// The values index the bit depth table in GxTexture.cpp, so a new format needs its entry at the
// same position. For example, GxTex_Dxt1 is 5 and entry 5 is 4 bits, which makes a 256 by 256
// texture 65536 * 4 / 8 = 32768 bytes.
enum EGxTexFormat : uint32_t {
    GxTex_Unknown = 0,
    GxTex_Argb8888 = 1,
    GxTex_Argb4444 = 2,
    GxTex_Argb1555 = 3,
    GxTex_Rgb565 = 4,
    GxTex_Dxt1 = 5,
    GxTex_Dxt3 = 6,
    GxTex_Dxt5 = 7,
    GxTexFormats_Last = 8,
};

// No member has an initializer, so a plain local or a plain new leaves indeterminate values until
// the record is filled.
struct CGxCaps {
    uint32_t m_numTmus;
    uint32_t m_pixelCenterOnTexelCenter;
    uint32_t m_reserved2;
    uint32_t m_maxTextureSize;
    uint32_t m_texFmtDxt;
    uint32_t m_numStreams;
    uint32_t m_reserved6;
    uint32_t m_colorFormat;
    uint32_t m_generateMipMaps;
    // Indexed by EGxTexFormat, with slot 0 belonging to GxTex_Unknown.
    uint32_t m_rttFormat[GxTexFormats_Last];
    uint32_t m_rttNoFlip;
    // Selects the block of a shader file: target 10 reads its offset at byte 12 + 4 * 10 = 52. It
    // is signed so that a negative value can mean no target; ShaderCreate then still hands out
    // shader objects, but loads no file and new ones keep m_valid at 0.
    int32_t m_pixelShaderTarget;
    int32_t m_vertexShaderTarget;
    int32_t m_vertexShaderConsts;
    uint32_t m_texFilterTrilinear;
    uint32_t m_texFilterAnisotropic;
    uint32_t m_maxTexAnisotropy;
    uint32_t m_texLodBias;
    float m_maxTexLodBias;
    uint32_t m_reservedLast;
};

enum EGxOverride : uint32_t {
    GxOverride_PixelShaderTarget = 0,
    GxOverride_VertexBufferObjects = 1,
    GxOverride_VertexStreamVbo = 2,
    GxOverride_IndexStreamVbo = 3,
    GxOverride_VertexStreamBroker = 4,
    GxOverride_IndexStreamBroker = 5,
    GxOverrides_Last = 6,
};

// ---------------------------------------------------------------------------
// Render states
// ---------------------------------------------------------------------------

enum EGxRenderState : uint32_t {
    GxRs_PolygonOffset = 0,
    GxRs_MatDiffuse = 1,
    GxRs_MatEmissive = 2,
    GxRs_MatSpecular = 3,
    GxRs_MatSpecularExp = 4,
    GxRs_NormalizeNormals = 5,
    GxRs_GlobalAmbient = 6,
    GxRs_BlendingMode = 7,
    GxRs_AlphaRef = 8,
    GxRs_FogStyle = 9,
    GxRs_FogStart = 10,
    GxRs_FogEnd = 11,
    GxRs_FogDensity = 12,
    GxRs_FogColor = 13,
    GxRs_Lighting = 14,
    GxRs_Fogging = 15,
    GxRs_DepthTest = 16,
    GxRs_DepthFunc = 17,
    GxRs_DepthWrite = 18,
    GxRs_ColorWrite = 19,
    GxRs_Culling = 20,
    // The numbered states run in blocks of eight, with just the first and last named; the state of
    // unit n is the first plus n. Texture unit 3 is 21 + 3 = 24 and its TexGen state is 45 + 3 =
    // 48, so nothing may be inserted inside a block.
    GxRs_Texture0 = 21,
    GxRs_Texture7 = 28,
    GxRs_TexBlend0 = 29,
    GxRs_TexBlend7 = 36,
    GxRs_TexLodBias0 = 37,
    GxRs_TexLodBias7 = 44,
    GxRs_TexGen0 = 45,
    GxRs_TexGen7 = 52,
    GxRs_TexTransform0 = 53,
    GxRs_TexTransform7 = 60,
    GxRs_PixelShader = 61,
    GxRs_VertexShader = 62,
    GxRenderStates_Last = 63,
};

enum EGxBlend : int32_t {
    GxBlend_Opaque = 0,
    GxBlend_AlphaKey = 1,
    GxBlend_Alpha = 2,
    GxBlend_Add = 3,
    GxBlend_Mod = 4,
    GxBlend_Mod2x = 5,
    GxBlend_ModAdd = 6,
    GxBlend_InvSrcAlphaAdd = 7,
    GxBlend_InvSrcAlphaOpaque = 8,
    GxBlend_SrcAlphaOpaque = 9,
    GxBlend_NoAlphaAdd = 10,
    GxBlends_Last = 11,
};

enum EGxTexBlend : int32_t {
    GxTexBlend_Opaque = 0,
    GxTexBlend_Modulate = 1,
    GxTexBlend_Decal = 2,
    GxTexBlend_Add = 3,
    GxTexBlend_Reserved = 4,
    GxTexBlends_Last = 5,
};

enum EGxFogStyle : int32_t { GxFog_Linear = 0, GxFog_Exp = 1, GxFog_Exp2 = 2, GxFogStyles_Last = 3 };
enum EGxCmp : int32_t { GxCmp_LEqual = 0, GxCmp_Equal = 1, GxCmp_GEqual = 2, GxCmps_Last = 3 };

enum EGxTexGen : int32_t {
    GxTexGen_Disable = 0,
    GxTexGen_ObjectLinear = 1,
    GxTexGen_WorldPos = 2,
    GxTexGen_ViewPos = 3,
    GxTexGen_ReflectionMap = 4,
    GxTexGen_NormalMap = 5,
    GxTexGen_SphereMap = 6,
    GxTexGens_Last = 7,
};

enum EGxTexTransform : int32_t { GxTS_PassThru = 0, GxTS_Transform = 1, GxTS_Proj = 2 };

enum EGxMasterEnables : uint32_t {
    GxMasterEnable_Lighting = 0,
    GxMasterEnable_Fog = 1,
    GxMasterEnable_DepthTest = 2,
    GxMasterEnable_DepthWrite = 3,
    GxMasterEnable_ColorWrite = 4,
    GxMasterEnable_Culling = 5,
    GxMasterEnable_Reserved6 = 6,
    GxMasterEnable_Reserved7 = 7,
    GxMasterEnable_NormalView = 8,
    GxMasterEnable_PolygonFill = 9,
    GxMasterEnables_Last = 10,
};

enum EGxPerfCounter : uint32_t {
    GxPerf_FrameRate = 0,
    // More than a statistic: ITexBind compares it with a texture's m_lastBoundFrame, so it has to
    // change between frames for binds to be counted again.
    GxPerf_FrameNumber = 1,
    GxPerf_Unused2 = 2,
    GxPerf_Primitives = 3,
    GxPerf_Batches = 4,
    // This counter and the next one are live totals: TexCreate adds to them and TexDestroy
    // subtracts. The upload and bind counters below are just added to by the texture code.
    GxPerf_Textures = 5,
    GxPerf_TextureBytes = 6,
    GxPerf_TexUploads = 7,
    GxPerf_TexUploadBytes = 8,
    GxPerf_TexBinds = 9,
    GxPerf_TexBindBytes = 10,
    GxPerf_VertexBytes = 11,
    GxPerf_IndexBytes = 12,
    GxPerf_Unused13 = 13,
    GxPerf_BufferBytes = 14,
    GxPerfCounters_Last = 15,
};

constexpr uint32_t Gx_MaxRsStackDepth = 32;

// One render-state value. Every state of this device fits the first word;
// pointer-valued states (textures, shaders) need pointer-sized room on a
// 64-bit host, so the value keeps a pointer-sized word plus zeroed spare
// words, and equal values compare equal.
class CGxStateBom {
public:
    //                  interface
    CGxStateBom() : m_word(0), m_spare{0, 0} {}
    static CGxStateBom FromInt(int32_t v);
    static CGxStateBom FromFloat(float v);
    static CGxStateBom FromPtr(const void* p);
    CImVector GetAsCArgb() const { return CImVector(uint32_t(m_word)); }
    CGxStateBom& operator=(const CImVector& color);
    // The cut to 32 bits drops the upper half of a 64-bit word, so -1 reads back as -1 whether
    // that half holds zeros or sign bits. AsPtr must use the whole word instead.
    int32_t AsInt() const { return int32_t(uint32_t(m_word)); }
    float AsFloat() const;
    void* AsPtr() const { return reinterpret_cast<void*>(m_word); }
    bool operator==(const CGxStateBom& o) const;
    bool operator!=(const CGxStateBom& o) const { return !(*this == o); }
    void Complement();

private:
    uintptr_t m_word;
    uint32_t m_spare[2];
};

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------

enum EGxXform : uint32_t {
    // Because this is 0, a texture unit's number is also its transform index: unit 5 is transform
    // 5.
    GxXform_Tex0 = 0,
    GxXform_Tex7 = 7,
    GxXform_World = 8,
    GxXform_Reserved9 = 9,
    GxXform_View = 10,
    GxXforms_Last = 11,
};

constexpr uint32_t Gx_MaxMatrixStackDepth = 4;

class CGxMatrixStack {
public:
    //                  interface
    CGxMatrixStack();
    ~CGxMatrixStack();
    C44Matrix& Top();
    // Reads without a bounds check, so m_level must stay within 0 to 3. Being const, it cannot
    // alter m_dirty, unlike Top, which hands out a matrix the caller may change.
    const C44Matrix& TopRead() const { return m_mtx[m_level]; }
    void Identity();
    void Push();
    void Pop();

    uint32_t m_level;
    uint8_t m_dirty;
    C44Matrix m_mtx[Gx_MaxMatrixStackDepth];
    // Runs parallel to m_mtx, one word per stack level.
    uint32_t m_flags[Gx_MaxMatrixStackDepth];
};

// ---------------------------------------------------------------------------
// Lights
// ---------------------------------------------------------------------------

constexpr uint32_t Gx_MaxLights = 4;

class CGxLight {
public:
    //                  interface
    CGxLight();

    // Initializers on bit-fields need C++20. A bit-field also has no address, so neither flag can
    // be passed by pointer or by non-const reference.
    uint8_t m_isEnabled : 1 = 0;  // bit 7 of the flags byte, with m_positional bit 6
    uint8_t m_positional : 1 = 0;
    C3Vector m_position;
    CImVector m_ambColor;
    CImVector m_dirColor;
    CImVector m_specColor;
    float m_ambIntensity;
    float m_dirIntensity;
    float m_specIntensity;
    float m_constantAttenuation;
    float m_linearAttenuation;
    float m_quadraticAttenuation;
    float m_range;
    float m_falloff;
};

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

enum EGxTexFilter : uint32_t {
    // The filter is kept in three bits of CGxTexFlags, so values must stay below 8.
    // ITexComputeByteSize adds the smaller mip levels for values 3 and 4 and counts the base level
    // alone for the others.
    GxTex_Nearest = 0,
    GxTex_Linear = 1,
    GxTex_NearestMipNearest = 2,
    GxTex_LinearMipNearest = 3,
    GxTex_LinearMipLinear = 4,
    GxTex_Anisotropic = 5,
    GxTexFilters_Last = 6,
};

enum EGxTexTarget : uint32_t { GxTex_2d = 0, GxTexTargets_Last = 2 };
enum EGxTexCommand : uint32_t { GxTex_Lock = 0, GxTex_GetLevel = 1, GxTex_Unlock = 2 };

constexpr uint32_t Gx_MaxTexWidth = 2048;
constexpr uint32_t Gx_MaxTexHeight = 2048;
constexpr uint32_t Gx_MinTexWidth = 8;
constexpr uint32_t Gx_MinTexHeight = 8;
// The two limits are reciprocals, so turning a texture on its side keeps it in range: 512 by 64
// gives 8, and 64 by 512 gives 0.125.
constexpr float Gx_MinTexAspect = 0.125f;
constexpr float Gx_MaxTexAspect = 8.0f;

// Flags of a device texture, one word compared and copied whole.
class CGxTexFlags {
public:
    //                  interface
    CGxTexFlags() : m_word(0) {}
    CGxTexFlags(EGxTexFilter filter, uint32_t wrapU, uint32_t wrapV, uint32_t baseMipOnly, uint32_t generateMipMaps,
                uint32_t renderTarget, uint32_t maxAnisotropy);
    // The accessors define the packing, from the top bit down: filter 3 bits, five single-bit
    // flags, then anisotropy 5 bits. The word 0x98800000 reads as filter 4, WrapU 1, WrapV 1, the
    // next three flags 0 and MaxAnisotropy 16.
    EGxTexFilter Filter() const { return EGxTexFilter(m_word >> 29); }
    uint32_t WrapU() const { return (m_word >> 28) & 1; }
    uint32_t WrapV() const { return (m_word >> 27) & 1; }
    uint32_t BaseMipOnly() const { return (m_word >> 26) & 1; }
    uint32_t GenerateMipMaps() const { return (m_word >> 25) & 1; }
    uint32_t RenderTarget() const { return (m_word >> 24) & 1; }
    uint32_t MaxAnisotropy() const { return (m_word >> 19) & 31; }
    uint32_t Word() const { return m_word; }
    // Compares the low 19 bits too, although no accessor but Word returns them; a difference there
    // also makes TexSetFlags request a flag update.
    bool operator==(const CGxTexFlags& o) const { return m_word == o.m_word; }
    bool operator!=(const CGxTexFlags& o) const { return m_word != o.m_word; }

private:
    uint32_t m_word;
};

// The update callback: (command, width, height, depth, level, user argument,
// row stride out, pixels out).
using GXTEXUPDATEFUNC = void (*)(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                                 void* userArg, uint32_t& stride, const void*& pixels);

// The fields follow the parameter order of CGxTex::Init. Apart from flags, which clears itself,
// they start without a value.
struct CGxTexParmsEx {
    EGxTexTarget target;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    EGxTexFormat format;
    EGxTexFormat dataFormat;
    CGxTexFlags flags;
    void* userArg;
    GXTEXUPDATEFUNC userFunc;
};

class CGxTex {
public:
    //                  interface
    void Init(EGxTexTarget target, uint32_t width, uint32_t height, uint32_t depth, EGxTexFormat format,
              EGxTexFormat dataFormat, CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc);
    // Stores minimums at the texture's size and maximums at zero, so m_width and m_height must be
    // set first. For a texture 64 wide and 32 high, uniting x 8 to 16 and y 4 to 12 with it takes
    // min(64, 8) and max(0, 16), giving exactly that rectangle.
    void SetNothingPending();
    // Changes just the rectangle; callers set m_needsUpdate themselves, since ITexMarkAsUpdated
    // does nothing while that flag is 0.
    void SetWholeDirty();

    uint8_t m_needsUpdate = 0;
    uint8_t m_needsCreation = 0;
    uint8_t m_needsFlagUpdate = 0;
    // One bounding box, with exclusive maximums, for all marks since the last update. Marking two
    // small opposite corners therefore makes the whole texture dirty.
    CiRect m_updateRect;
    // Init replaces this 0 with 0xFFFFFFFF; otherwise a first bind during frame 0 would look
    // already counted.
    uint32_t m_lastBoundFrame = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_depth = 0;
    EGxTexTarget m_target = GxTex_2d;
    // Byte statistics are computed from this format, not from m_dataFormat.
    EGxTexFormat m_format = GxTex_Unknown;
    EGxTexFormat m_dataFormat = GxTex_Unknown;
    CGxTexFlags m_flags;
    void* m_userArg = nullptr;
    GXTEXUPDATEFUNC m_userFunc = nullptr;
    uint32_t m_apiSpecificData = 0;
    // The link lives inside the texture, so the texture must leave the list before it is freed;
    // TexDestroy unlinks first for that reason.
    TQLink<CGxTex> m_texLink;
};

// Link policy of the device's texture list.
struct CGxTexLinkPolicy {
    static constexpr bool kExplicit = false;
    static TQLink<CGxTex>* Link(CGxTex* tex, int32_t) { return &tex->m_texLink; }
};

// ---------------------------------------------------------------------------
// Pools and buffers
// ---------------------------------------------------------------------------

enum EGxPoolTarget : uint32_t { GxPoolTarget_Vertex = 0, GxPoolTarget_Index = 1, GxPoolTargets_Last = 2 };
enum EGxPoolUsage : uint32_t {
    GxPoolUsage_Static = 0,
    GxPoolUsage_Dynamic = 1,
    GxPoolUsage_Stream = 2,
    GxPoolUsages_Last = 3,
};

constexpr uint32_t Gx_MaxBufSize = 0x2000000;
constexpr uint32_t kStreamPoolSizeVertex = 0x160000;
// At two bytes an index, this is room for 0x20000 indices, the same number as Gx_MaxIndices.
constexpr uint32_t kStreamPoolSizeIndex = 0x40000;

class CGxPool;

class CGxBuf {
public:
    TQLink<CGxBuf> m_link;
    CGxPool* m_pool = nullptr;
    uint32_t m_itemSize = 0;
    uint32_t m_itemCount = 0;
    uint32_t m_size = 0;
    uint32_t m_base = 0;
    uint8_t m_valid = 0;
    // Starts at 1, unlike the flags beside it, so clearing a buffer's memory does not give the
    // default state.
    uint8_t m_intact = 1;
    uint8_t m_modified = 0;
};

class CGxPool : public TQLinkedNode<CGxPool> {
public:
    //                  interface
    void Invalidate();

    EGxPoolTarget m_target = GxPoolTarget_Vertex;
    EGxPoolUsage m_usage = GxPoolUsage_Static;
    uint32_t m_size = 0;
    uintptr_t m_apiSpecific = 0;
    // A raw pointer that the pool's implicit destructor does not free; releasing it is left to the
    // code that manages the pool.
    void* m_mem = nullptr;
    TQList<CGxBuf> m_bufList;
};

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

enum EGxPrim : uint32_t {
    GxPrim_Points = 0,
    GxPrim_Lines = 1,
    GxPrim_LineStrip = 2,
    GxPrim_Triangles = 3,
    GxPrim_TriangleStrip = 4,
    GxPrim_TriangleFan = 5,
    GxPrims_Last = 6,
};

class CGxBatch {
public:
    //                  interface
    CGxBatch() = default;
    // The count and index bounds arrive as 32 bits but are kept in 16, so they must not exceed
    // 65535. Vertex numbers below Gx_MaxVertices, 32768, fit; m_start stays 32 bits wide and can
    // reach anywhere within Gx_MaxIndices, 131072.
    CGxBatch(EGxPrim prim, uint32_t start, uint32_t count, uint32_t minIndex, uint32_t maxIndex);

    EGxPrim m_primType;
    uint32_t m_start;
    uint16_t m_count;
    uint16_t m_minIndex;
    uint16_t m_maxIndex;
};

enum EGxVertexAttrib : uint32_t {
    GxVA_Position = 0,
    GxVA_BlendWeight = 1,
    GxVA_BlendIndices = 2,
    GxVA_Normal = 3,
    GxVA_Color0 = 4,
    // Texture coordinate set n is this value plus n, so set 3 is 8 although it has no name of its
    // own.
    GxVA_TexCoord0 = 5,
    GxVA_TexCoord1 = 6,
    GxVA_TexCoord7 = 12,
    GxVAs_Last = 13,
};

enum EGxVAType : uint32_t { GxVAType_UByte4 = 0, GxVAType_Float2 = 1, GxVAType_Float3 = 2, GxVAType_Short2 = 3 };

struct CGxVADesc {
    EGxVertexAttrib attrib;
    EGxVAType type;
    uint32_t offset;
    uint32_t stride;
};

enum EGxVertexBufferFormat : uint32_t {
    GxVBF_P = 0,
    GxVBF_PN = 1,
    GxVBF_PNC = 2,
    GxVBF_PNT = 3,
    GxVBF_PNCT = 4,
    GxVBF_PNT2 = 5,
    GxVBF_PNCT2 = 6,
    GxVBF_PC = 7,
    GxVBF_PCT = 8,
    GxVBF_PCT2 = 9,
    GxVBF_PT = 10,
    GxVBF_PT2 = 11,
    GxVBF_PBNT2 = 12,
    GxVertexBufferFormats_Last = 13,
};

constexpr uint32_t Gx_MaxVertices = 0x8000;
constexpr uint32_t Gx_MaxIndices = 0x20000;
constexpr uint32_t Gx_MaxBatchCount = 2;

// ---------------------------------------------------------------------------
// Screenshots, render targets, adapters, gamma
// ---------------------------------------------------------------------------

enum EGxBuffer : uint32_t { GxBuffer_Color = 0, GxBuffer_Depth = 1, GxBuffers_Last = 2 };

struct CGxMonitorMode {
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
    uint32_t refreshRate;
};

struct CGxGammaRamp {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// A caption of a movie: times in milliseconds, UTF-8 text where <p> breaks
// the line.
struct MOVIECAPTION {
    uint32_t startMs;
    uint32_t endMs;
    // The record does not own the text, and copies share the pointer, so the characters must
    // outlive every copy in use.
    const char* text;
    uint32_t unused;
};

#endif
