/*
 * Resolves the OpenGL entry points into one table, decides which extensions the device may use,
 * and turns those decisions into the capability record that the device reports. GxGlLoad comes
 * first, because BindGlExtensions reads its result for the buffer functions. BindGlExtensions then
 * sets the global flags for the current context, and ISetGlCaps reads the flags, so it has to
 * follow. The extension string stays cached in a shared pointer until UnbindGlExtensions drops it,
 * which must happen before another context is examined. Font offsets are chosen separately, from
 * the renderer string alone.
 */
#include <cstdlib>
#include <cstring>

#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/GxInternal.h"
#include "platform/Platform.h"

// Null entries mark functions that GxGlLoad could not find, or that it has not looked up yet.
GxGlFunctions g_gxGl;
uint64_t g_gxGlCalls = 0;

// The glMax values are counts, while the others are used as 0 or 1 flags. They are plain globals
// describing one context at a time, so readers see the result of the latest BindGlExtensions.
uint32_t glExtCVA = 0;
uint32_t glMaxTextureUnitsARB = 0;
uint32_t glExtBgra = 0;
uint32_t glExtClampToEdge = 0;
uint32_t glExtTextureLodBias = 0;
uint32_t glExtTextureCompression = 0;
uint32_t glExtTextureCompressionS3tc = 0;
uint32_t glSGISTextureLod = 0;
uint32_t glSGISGenerateMipmap = 0;
uint32_t glExtDrawRangeElements = 0;
uint32_t glExtVertexArrayRangeAPPLE = 0;
uint32_t glExtFenceAPPLE = 0;
uint32_t glExtVertexArrayObjectAPPLE = 0;
uint32_t glNVRegisterCombiners = 0;
uint32_t glNVRegisterCombiners2 = 0;
uint32_t glNVTextureShader = 0;
uint32_t glNVTextureShader2 = 0;
uint32_t glNVTextureShader3 = 0;
uint32_t glATIFragmentShader = 0;
uint32_t glARBFragmentProgram = 0;
uint32_t glMaxTextureCoordsARB = 0;
uint32_t glMaxTextureImageUnitsARB = 0;
uint32_t agl_HasPBufferSupport = 0;
uint32_t glARBVertexBufferObject = 0;
uint32_t glExtTextureFilterAnisotropic = 0;
uint32_t glARBVertexProgram = 0;

namespace {

// Points at the driver's own string, not at a copy. Null means not asked yet, which makes the next
// GxGlHasExtension fetch it.
const char* s_extensions = nullptr;  // cached per context
// Carried from GxGlLoad to BindGlExtensions, where it can veto the vertex buffer extension.
bool s_buffersComplete = false;
CRect s_fontTweaks;

// Case-insensitive search of `needle` in `haystack`.
bool ContainsNoCase(const char* haystack, const char* needle) {
    // The comparison is limited to the needle's length, so text following the match in the
    // haystack does not matter. An empty haystack never enters the loop and gives false.
    size_t n = std::strlen(needle);
    for (const char* p = haystack; *p != '\0'; ++p) {
        if (QStrCmpI(p, needle, uint32_t(n)) == 0) {
            return true;
        }
    }
    return false;
}

const char* Renderer() {
    const GLubyte* r = GXGL(GetString)(GL_RENDERER);
    return r != nullptr ? reinterpret_cast<const char*>(r) : "";
}

}  // namespace

/// Looks up every entry point; false when a core one is missing.
bool GxGlLoad(bool* buffersComplete) {
    // A missing function does not stop the loop: the remaining names are still looked up, and the
    // flag merely records that at least one was null.
    bool core = true;
#define GX_GL_LOAD(name, ret, args)                                                    \
    g_gxGl.name = reinterpret_cast<ret(*) args>(PlatformGLGetProcAddress("gl" #name)); \
    if (g_gxGl.name == nullptr) {                                                      \
        core = false;                                                                  \
    }
    GX_GL_FUNCTIONS(GX_GL_LOAD)
#undef GX_GL_LOAD
    bool buffers = true;
#define GX_GL_LOAD_BUFFER(name, ret, args)                                             \
    g_gxGl.name = reinterpret_cast<ret(*) args>(PlatformGLGetProcAddress("gl" #name)); \
    if (g_gxGl.name == nullptr) {                                                      \
        buffers = false;                                                               \
    }
    GX_GL_BUFFER_FUNCTIONS(GX_GL_LOAD_BUFFER)
#undef GX_GL_LOAD_BUFFER
    s_buffersComplete = buffers;
    // The out parameter is optional, since the same answer is also kept in s_buffersComplete for
    // BindGlExtensions.
    if (buffersComplete != nullptr) {
        *buffersComplete = buffers;
    }
    return core;
}

/// Calls made through the counted entry points.
uint64_t GxGlCallCount() { return g_gxGlCalls; }

/// Whether an extension is present: an environment variable of its name
/// reading as 0 switches it off; otherwise a word of the extension string
/// must begin with the name (letter case ignored).
bool GxGlHasExtension(const char* name) {
    // The environment is read on each call and before the cache, so a switch also works for
    // GxGlHasExtensionIn. A value other than 0 does not force an extension on; the string still
    // decides.
    const char* env = std::getenv(name);
    if (env != nullptr && QStrToInt(env) == 0) {
        return false;
    }
    if (s_extensions == nullptr) {
        const GLubyte* e = GXGL(GetString)(GL_EXTENSIONS);
        // A failed query is stored as a non-null fallback, so the driver is not asked again until
        // UnbindGlExtensions.
        s_extensions = e != nullptr ? reinterpret_cast<const char*>(e) : "";
    }
    size_t n = std::strlen(name);
    const char* p = s_extensions;
    while (*p != '\0') {
        // Comparing only n characters makes this a prefix test at the start of a word. A query for
        // GL_NV_texture_shader is therefore also met by the word GL_NV_texture_shader2.
        if (QStrCmpI(p, name, uint32_t(n)) == 0) {
            return true;
        }
        // Skip the rest of this word and then the run of spaces, so the next comparison starts on
        // a word boundary and not in the middle of a name.
        while (*p != '\0' && *p != ' ') {
            ++p;
        }
        while (*p == ' ') {
            ++p;
        }
    }
    return false;
}

/// Tests an extension against a given extension string (the same rule as
/// GxGlHasExtension, for renderers other than the current one).
bool GxGlHasExtensionIn(const char* extensions, const char* name) {
    // The given string takes the cache's place for one call and the old pointer is put back
    // afterwards. No other query may run in between, as it would see the wrong renderer. A null
    // string makes the inner call fetch the current context's string instead.
    const char* saved = s_extensions;
    s_extensions = extensions;
    bool present = GxGlHasExtension(name);
    s_extensions = saved;
    return present;
}

/// Decides which extensions the device uses on the current context.
void BindGlExtensions() {
    glExtCVA = GxGlHasExtension("GL_EXT_compiled_vertex_array");
    if (GxGlHasExtension("GL_ARB_multitexture")) {
        // Starts at 1 so that a query that writes nothing still leaves one usable unit, the same
        // count as without the extension.
        GLint units = 1;
        GXGL(GetIntegerv)(GL_MAX_TEXTURE_UNITS_ARB, &units);
        glMaxTextureUnitsARB = uint32_t(units);
    } else {
        glMaxTextureUnitsARB = 1;
    }
    glExtBgra = GxGlHasExtension("GL_EXT_bgra");
    glExtClampToEdge = GxGlHasExtension("GL_SGIS_texture_edge_clamp") || GxGlHasExtension("GL_EXT_texture_edge_clamp");
    glExtTextureLodBias = GxGlHasExtension("GL_EXT_texture_lod_bias");
    glExtTextureCompression = GxGlHasExtension("GL_ARB_texture_compression");
    glExtTextureCompressionS3tc = GxGlHasExtension("GL_EXT_texture_compression_s3tc");
    // The two compression flags stand or fall together, so later code can test either one. The
    // texture LOD flag below depends on this settled result and must stay after it.
    if (!(glExtTextureCompression && glExtTextureCompressionS3tc)) {
        glExtTextureCompression = 0;
        glExtTextureCompressionS3tc = 0;
    }
    glSGISTextureLod =
        GxGlHasExtension("GL_SGIS_texture_lod") && glExtTextureCompression && glExtTextureCompressionS3tc;
    if (GxGlHasExtension("GL_SGIS_generate_mipmap")) {
        glSGISGenerateMipmap = 1;
    }
    if (GxGlHasExtension("GL_EXT_draw_range_elements")) {
        glExtDrawRangeElements = 1;
    }
    glExtVertexArrayRangeAPPLE = GxGlHasExtension("GL_APPLE_vertex_array_range");
    glExtFenceAPPLE = GxGlHasExtension("GL_APPLE_fence");
    glExtVertexArrayObjectAPPLE = GxGlHasExtension("GL_APPLE_vertex_array_object");
    // The register combiner and texture shader paths are opt-in: with the setting absent or 0
    // their extensions are not even looked up here.
    uint32_t combiners = 0;
    QRegLoadValue("Internal", "RegisterCombiners", 0, &combiners);
    if (combiners != 0) {
        if (GxGlHasExtension("GL_NV_register_combiners")) {
            glNVRegisterCombiners = 1;
        }
        if (GxGlHasExtension("GL_NV_register_combiners2")) {
            glNVRegisterCombiners2 = 1;
        }
        if (GxGlHasExtension("GL_NV_texture_shader")) {
            glNVTextureShader = 1;
        }
        if (GxGlHasExtension("GL_NV_texture_shader2")) {
            glNVTextureShader2 = 1;
        }
        if (GxGlHasExtension("GL_NV_texture_shader3")) {
            glNVTextureShader3 = 1;
        }
    }
    if (GxGlHasExtension("GL_ATI_fragment_shader")) {
        glATIFragmentShader = 1;
    }
    if (GxGlHasExtension("GL_ARB_fragment_program")) {
        glARBFragmentProgram = 1;
        const char* renderer = Renderer();
        // The flag is withdrawn for renderer strings that contain "nvidia" together with "5200" or
        // "NV34". This has to precede the limit queries, which run only if the flag survives.
        if (ContainsNoCase(renderer, "nvidia") &&
            (std::strstr(renderer, "5200") != nullptr || ContainsNoCase(renderer, "NV34"))) {
            glARBFragmentProgram = 0;
        }
        if (glARBFragmentProgram) {
            GLint coords = 0;
            GLint units = 0;
            GXGL(GetIntegerv)(GL_MAX_TEXTURE_COORDS_ARB, &coords);
            GXGL(GetIntegerv)(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &units);
            glMaxTextureCoordsARB = uint32_t(coords);
            glMaxTextureImageUnitsARB = uint32_t(units);
        }
    }
    // Pbuffers of the original window system do not exist here; render
    // targets are framebuffer objects.
    agl_HasPBufferSupport = 0;
    // The extension name alone is not enough: if any buffer entry point was null in GxGlLoad, the
    // flag stays 0 and the null pointer is not reached through it.
    glARBVertexBufferObject = GxGlHasExtension("GL_ARB_vertex_buffer_object") && s_buffersComplete;
}

/// Forgets the cached extension string of the removed context.
void UnbindGlExtensions() { s_extensions = nullptr; }

/// Fills the capability record from the extension flags.
void CGxDeviceOpenGl::ISetGlCaps() {
    // The count is capped at 8, so 16 units are reported as 8 and 4 remain 4. With fragment
    // programs the image unit limit replaces the multitexture count, and the same cap applies.
    uint32_t tmus = glMaxTextureUnitsARB < 8 ? glMaxTextureUnitsARB : 8;
    if (glARBFragmentProgram) {
        tmus = glMaxTextureImageUnitsARB < 8 ? glMaxTextureImageUnitsARB : 8;
    }
    m_caps.m_numTmus = tmus;
    m_caps.m_pixelCenterOnTexelCenter = 1;
    m_caps.m_reserved2 = 1;
    m_caps.m_maxTextureSize = 2048;
    m_caps.m_texFmtDxt = glExtTextureCompressionS3tc;
    m_caps.m_numStreams = 16;
    m_caps.m_reserved6 = 1;
    m_caps.m_generateMipMaps = glSGISGenerateMipmap;
    // The order is the preference: the first supported family wins and the later ones are ignored.
    // A target of -1 means no pixel shaders.
    if (glARBFragmentProgram) {
        m_caps.m_pixelShaderTarget = CGxShader::Target_arbfp1;
    } else if (glATIFragmentShader) {
        m_caps.m_pixelShaderTarget = CGxShader::Target_atifs;
    } else if (glNVRegisterCombiners2) {
        // Takes the highest texture shader level present. With none of the three the target is -1,
        // and the plain combiner branch below is not tried.
        m_caps.m_pixelShaderTarget = glNVTextureShader3   ? CGxShader::Target_nvts3
                                     : glNVTextureShader2 ? CGxShader::Target_nvts2
                                     : glNVTextureShader  ? CGxShader::Target_nvts
                                                          : -1;
    } else if (glNVRegisterCombiners) {
        m_caps.m_pixelShaderTarget = CGxShader::Target_nvrc;
    } else {
        m_caps.m_pixelShaderTarget = -1;
    }
    if (glARBVertexProgram) {
        GLint envs = 0;
        GXGL(GetProgramivARB)(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &envs);
        m_caps.m_vertexShaderTarget = CGxShader::Target_arbvp1;
        m_caps.m_vertexShaderConsts = envs;
    } else {
        m_caps.m_vertexShaderTarget = -1;
        m_caps.m_vertexShaderConsts = 0;
    }
    m_caps.m_texFilterTrilinear = 1;
    if (glExtTextureFilterAnisotropic) {
        GLfloat maxAniso = 1.0f;
        GXGL(GetFloatv)(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
        m_caps.m_maxTexAnisotropy = uint32_t(maxAniso);
        if (m_caps.m_maxTexAnisotropy > 1) {
            m_caps.m_texFilterAnisotropic = 1;
        }
    }
    m_caps.m_texLodBias = glExtTextureLodBias;
    // Zeroed first because the driver fills it only when the bias extension is in use.
    m_caps.m_maxTexLodBias = 0.0f;
    if (glExtTextureLodBias) {
        GXGL(GetFloatv)(GL_MAX_TEXTURE_LOD_BIAS_EXT, &m_caps.m_maxTexLodBias);
    }
    m_caps.m_reservedLast = 1;
    Log(m_caps);
}

/// Picks the glyph-quad offsets of the renderer's vendor.
void GxPrepareFontTweaks() {
    const char* renderer = Renderer();
    int vendor = 0;
    // These searches respect letter case, unlike ContainsNoCase, which is why both "Radeon" and
    // "RADEON" are listed.
    if (std::strstr(renderer, "ATI") || std::strstr(renderer, "Rage") || std::strstr(renderer, "Radeon") ||
        std::strstr(renderer, "RADEON")) {
        vendor = 1;
    } else if (std::strstr(renderer, "NVIDIA") || std::strstr(renderer, "GeForce")) {
        vendor = 2;
    }
    // Only vendor 2 gets its own offsets. Vendors 0 and 1 share the other rectangle and differ
    // just in the logged number.
    if (vendor == 2) {
        s_fontTweaks = CRect(0.0f, 0.0f, 0.0f, -0.125f);
    } else {
        s_fontTweaks = CRect(0.0f, 0.125f, 0.0f, 0.0f);
    }
    OsOutputDebugString("Detected new renderer/vendor: [%s] => %d\n", renderer, vendor);
}

/// The glyph-quad offsets of the current renderer.
const CRect& GxGetFontTweaks() { return s_fontTweaks; }
