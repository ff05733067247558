#include <cstring>

#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/GlProgramCompiler.h"
#include "gx/GxInternal.h"

namespace {

// Compiles the shader's code into a new program object here; returns
// whether it compiled within the native limits.
bool CompileProgram(GLenum target, CGxShader* shader) {
    // Some drivers read program text up to a zero byte whatever length they
    // are given; code from a file has none, so compile a terminated copy.
    uint32_t n = shader->m_code.Count();
    TQGrowableArray<char> text;
    text.SetCount(n + 1);
    std::memcpy(text.Ptr(), shader->m_code.Ptr(), n);
    text[n] = 0;
    GLuint name = 0;
    const bool valid = GlCompileProgramText(target, text.Ptr(), n, true, &name);
    shader->m_apiObject = name;
    return valid;
}

}  // namespace

/// Base creation and byte-order conversion (already host order on this
/// little-endian machine), then the program object: callers read the
/// validity flag right after creation to choose a fallback, so it must say
/// whether the program compiled.
void CGxDeviceOpenGl::PixelShaderCreate(CGxPixelShader** shaders, const char* name, uint32_t permutations) {
    CGxDevice::PixelShaderCreate(shaders, name, permutations);
    for (uint32_t i = 0; i < permutations; ++i) {
        if (shaders[i] != nullptr && shaders[i]->m_valid && !shaders[i]->m_converted) {
            shaders[i]->m_converted = 1;
        }
    }
    if (permutations == 1 && shaders[0] != nullptr) {
        IPixelShaderCreate(shaders[0]);
        // Compiling here binds the new program; the one the render state
        // names stays OpenGL's current program.
        IBindNamedFragmentProgram();
    }
}

/// Binds the render state's pixel shader's program (settled first), or
/// none.
void CGxDeviceOpenGl::IBindNamedFragmentProgram() {
    CGxShader* bound = static_cast<CGxShader*>(m_appRenderStates[GxRs_PixelShader].m_value.AsPtr());
    if (glARBFragmentProgram && m_glWindow != nullptr && m_caps.m_pixelShaderTarget == CGxShader::Target_arbfp1) {
        if (bound != nullptr) {
            IShaderSettle(bound);
        }
        GXGL(BindProgramARB)(GL_FRAGMENT_PROGRAM_ARB, bound != nullptr ? bound->m_apiObject : 0);
    }
}

/// Makes a pixel shader usable on the device's target. A fragment program
/// goes to the compile thread where there is one; its validity and object
/// are read once it is settled (CGxShader::Valid, the bind).
void CGxDeviceOpenGl::IPixelShaderCreate(CGxPixelShader* shader) {
    IShaderSettle(shader);
    shader->m_valid = 0;
    if (shader->m_code.Count() == 0 || m_glWindow == nullptr) {
        return;
    }
    int32_t target = m_caps.m_pixelShaderTarget;
    if (target >= CGxShader::Target_nvrc && target <= CGxShader::Target_nvts3) {
        shader->m_apiObject = 1;
        shader->m_valid = 1;
    } else if (target == CGxShader::Target_arbfp1) {
        GX_ASSERT(glARBFragmentProgram, "glARBFragmentProgram");
        if (shader->m_apiObject != 0) {
            GLuint old = shader->m_apiObject;
            GXGL(DeleteProgramsARB)(1, &old);
            shader->m_apiObject = 0;
        }
        if (GlProgramCompiler* compiler = IProgramCompiler()) {
            shader->m_compiling =
                compiler->Submit(GL_FRAGMENT_PROGRAM_ARB, shader->m_code.Ptr(), shader->m_code.Count());
        } else {
            shader->m_valid = CompileProgram(GL_FRAGMENT_PROGRAM_ARB, shader) ? 1 : 0;
        }
        DsSet(Ds_FragmentProgram, DsGet(Ds_FragmentProgram));
    }
}

/// Base creation, the environment rewrite, then the program object (as for
/// pixel shaders).
void CGxDeviceOpenGl::VertexShaderCreate(CGxVertexShader** shaders, const char* name, uint32_t permutations) {
    CGxDevice::VertexShaderCreate(shaders, name, permutations);
    for (uint32_t i = 0; i < permutations; ++i) {
        CGxVertexShader* s = shaders[i];
        if (s != nullptr && s->m_code.Count() != 0 && !s->m_converted) {
            GxVertexProgramEnvRewrite(reinterpret_cast<char*>(s->m_code.Ptr()), s->m_code.Count(),
                                      uint32_t(m_caps.m_vertexShaderConsts));
            s->m_converted = 1;
        }
    }
    if (permutations == 1 && shaders[0] != nullptr && shaders[0]->m_apiObject == 0) {
        IVertexShaderCreate(shaders[0]);
        CGxShader* bound = static_cast<CGxShader*>(m_appRenderStates[GxRs_VertexShader].m_value.AsPtr());
        if (m_glWindow != nullptr && m_caps.m_vertexShaderTarget == CGxShader::Target_arbvp1) {
            GXGL(BindProgramARB)(GL_VERTEX_PROGRAM_ARB, bound != nullptr ? bound->m_apiObject : 0);
        }
    }
}

/// Compiles a vertex program on the vertex-program target.
void CGxDeviceOpenGl::IVertexShaderCreate(CGxVertexShader* shader) {
    if (shader->m_code.Count() == 0 || m_caps.m_vertexShaderTarget != CGxShader::Target_arbvp1 ||
        m_glWindow == nullptr) {
        return;
    }
    shader->m_valid = CompileProgram(GL_VERTEX_PROGRAM_ARB, shader) ? 1 : 0;
}

/// Binds a pixel shader (or switches pixel shading off for null).
void CGxDeviceOpenGl::IPixelShaderBind(CGxPixelShader* shader) {
    int32_t target = m_caps.m_pixelShaderTarget;
    if (shader == nullptr) {
        if (target >= CGxShader::Target_nvrc && target <= CGxShader::Target_nvts3) {
            DsSet(Ds_RegisterCombiners, 0);
            if (target >= CGxShader::Target_nvts) {
                DsSet(Ds_TextureShader, 0);
            }
        } else if (target == CGxShader::Target_arbfp1) {
            DsSet(Ds_FragmentProgram, 0);
        }
        return;
    }
    IShaderSettle(shader);
    if (shader->m_apiObject == 0) {
        IPixelShaderCreate(shader);
        IShaderSettle(shader);
    }
    if (target == CGxShader::Target_arbfp1 && shader->m_apiObject != 0) {
        GXGL(BindProgramARB)(GL_FRAGMENT_PROGRAM_ARB, shader->m_apiObject);
        DsSet(Ds_FragmentProgram, 1);
    } else if (target >= CGxShader::Target_nvrc && target <= CGxShader::Target_nvts3) {
        // The register-combiner extensions never exist on this platform's
        // renderers; the target can only be reached by an override.
        DsSet(Ds_RegisterCombiners, 1);
    }
}

/// Binds a vertex program (or switches vertex programs off for null).
void CGxDeviceOpenGl::IVertexShaderBind(CGxVertexShader* shader) {
    if (m_caps.m_vertexShaderTarget != CGxShader::Target_arbvp1) {
        return;
    }
    if (shader == nullptr) {
        DsSet(Ds_VertexProgram, 0);
        return;
    }
    if (shader->m_apiObject == 0 && shader->m_code.Count() != 0) {
        IVertexShaderCreate(shader);
    }
    GXGL(BindProgramARB)(GL_VERTEX_PROGRAM_ARB, shader->m_apiObject);
    DsSet(Ds_VertexProgram, 1);
}

/// Sends the changed parameters of one list (all with force).
void CGxDeviceOpenGl::ISetShaderParamList(CGxShader* shader, uint32_t list, int force) {
    if (list > 1 || m_glWindow == nullptr) {
        return;
    }
    int32_t target = m_caps.m_pixelShaderTarget;
    for (uint32_t i = 0; i < shader->m_paramCount[list]; ++i) {
        CGxShaderParam& p = shader->m_params[list][i];
        if (!p.m_changed && !force) {
            continue;
        }
        if (target == CGxShader::Target_arbfp1 && p.m_type <= CGxShaderParam::Type_Matrix44) {
            for (uint32_t r = 0; r < CGxShaderParam::TypeCountTable[p.m_type]; ++r) {
                GXGL(ProgramLocalParameter4fvARB)(GL_FRAGMENT_PROGRAM_ARB, p.m_register + r, &p.m_value[4 * r]);
            }
        }
        p.m_changed = 0;
    }
}

/// Releases the program with the last reference.
void CGxDeviceOpenGl::PixelShaderDestroy(CGxPixelShader*& shader) {
    if (shader != nullptr && shader->m_refCount <= 1) {
        ICollectProgram(shader);
    }
    if (shader != nullptr && shader->m_refCount <= 1 && shader->m_apiObject != 0) {
        if (glARBFragmentProgram && m_glWindow != nullptr) {
            GLuint name = shader->m_apiObject;
            GXGL(DeleteProgramsARB)(1, &name);
        }
        shader->m_apiObject = 0;
    }
    CGxDevice::PixelShaderDestroy(shader);
}

/// Releases the program with the last reference.
void CGxDeviceOpenGl::VertexShaderDestroy(CGxVertexShader*& shader) {
    if (shader != nullptr && shader->m_refCount <= 1 && shader->m_apiObject != 0) {
        if (m_caps.m_vertexShaderTarget == CGxShader::Target_arbvp1 && m_glWindow != nullptr) {
            GLuint name = shader->m_apiObject;
            GXGL(DeleteProgramsARB)(1, &name);
        }
        shader->m_apiObject = 0;
    }
    CGxDevice::VertexShaderDestroy(shader);
}

/// Sends fragment-program local parameters.
void CGxDeviceOpenGl::SetPixelShaderConstants(uint32_t first, const float* values, uint32_t count) {
    if (!glARBFragmentProgram || m_glWindow == nullptr) {
        return;
    }
    IRsSync(0);
    for (uint32_t i = 0; i < count; ++i) {
        GXGL(ProgramLocalParameter4fvARB)(GL_FRAGMENT_PROGRAM_ARB, first + i, values + 4 * i);
    }
}

/// Sends vertex-program environment parameters.
void CGxDeviceOpenGl::SetVertexShaderConstants(uint32_t first, const float* values, uint32_t count) {
    if (m_glWindow == nullptr) {
        return;
    }
    IRsSync(0);
    if (m_caps.m_vertexShaderTarget == CGxShader::Target_arbvp1) {
        for (uint32_t i = 0; i < count; ++i) {
            GXGL(ProgramEnvParameter4fvARB)(GL_VERTEX_PROGRAM_ARB, first + i, values + 4 * i);
        }
    }
}

/// Every shared shader gives up its program; the next bind makes it again.
void CGxDeviceOpenGl::IShaderForceRecreation() {
    for (uint32_t i = 0; i < m_pixelShaders.Count(); ++i) {
        CGxPixelShader* s = m_pixelShaders[i];
        if (s->m_apiObject != 0 && m_glWindow != nullptr && glARBFragmentProgram &&
            m_caps.m_pixelShaderTarget == CGxShader::Target_arbfp1) {
            GLuint name = s->m_apiObject;
            GXGL(DeleteProgramsARB)(1, &name);
        }
        s->m_apiObject = 0;
    }
    for (uint32_t i = 0; i < m_vertexShaders.Count(); ++i) {
        CGxVertexShader* s = m_vertexShaders[i];
        if (s->m_apiObject != 0 && m_glWindow != nullptr && m_caps.m_vertexShaderTarget == CGxShader::Target_arbvp1) {
            GLuint name = s->m_apiObject;
            GXGL(DeleteProgramsARB)(1, &name);
        }
        s->m_apiObject = 0;
    }
}

/// Takes a finished compile's object and validity into the shader; false
/// when the compile thread could not compile it.
bool CGxDeviceOpenGl::ICollectProgram(CGxShader* shader) {
    GxProgramJob* job = shader->m_compiling;
    if (job == nullptr) {
        return true;
    }
    shader->m_compiling = nullptr;
    GLuint name = 0;
    bool valid = false;
    if (!GlProgramCompiler::Collect(job, &name, &valid)) {
        return false;
    }
    shader->m_apiObject = name;
    shader->m_valid = valid ? 1 : 0;
    return true;
}

/// Waits for the shader's compile; one the compile thread could not do is
/// done here, with the render state's program bound again after it.
void CGxDeviceOpenGl::IShaderSettle(CGxShader* shader) {
    if (shader == nullptr || shader->m_compiling == nullptr || ICollectProgram(shader)) {
        return;
    }
    if (m_glWindow != nullptr) {
        shader->m_valid = CompileProgram(GL_FRAGMENT_PROGRAM_ARB, shader) ? 1 : 0;
        IBindNamedFragmentProgram();
    }
}

/// The context's compile thread, started by its first fragment program;
/// null where the driver cannot share the context.
GlProgramCompiler* CGxDeviceOpenGl::IProgramCompiler() {
    if (m_programCompiler == nullptr && !m_programCompilerTried && m_glWindow != nullptr) {
        m_programCompilerTried = true;
        m_programCompiler = GlProgramCompiler::Start(m_glWindow);
    }
    return m_programCompiler;
}

/// Before the context gives its programs up: every running compile of a
/// shared shader is taken in (one not compiled is left for the next bind to
/// make).
void CGxDeviceOpenGl::ICollectPrograms() {
    for (uint32_t i = 0; i < m_pixelShaders.Count(); ++i) {
        ICollectProgram(m_pixelShaders[i]);
    }
}

/// Once the window's context is deleted: the compile thread releases its
/// context, which outlived every program of the window's (a program deleted
/// while that context still drew with it goes only with the context, and
/// frees its parts for the compile context into it then).
void CGxDeviceOpenGl::IProgramCompilerStop() {
    GlProgramCompiler::Stop(m_programCompiler);
    m_programCompiler = nullptr;
    m_programCompilerTried = false;
}
