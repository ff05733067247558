#include <cstdio>
#include <cstring>

#include "archive/Archive.h"
#include "gx/CGxDevice.h"
#include "gx/GlProgramCompiler.h"
#include "gx/GxInternal.h"

const uint32_t CGxShaderParam::TypeCountTable[3] = {1, 3, 4};

namespace {

constexpr uint32_t kParamRecordSize = 144;

// Reads a count of parameter records into a new array; false when the
// bytes end first.
bool ReadParams(const uint8_t* data, uint32_t size, uint32_t* offset, CGxShaderParam** out, uint32_t* count) {
    if (size - *offset < 4) {
        return false;
    }
    uint32_t n = QLoadU32(data + *offset);
    *offset += 4;
    if (n > (size - *offset) / kParamRecordSize) {
        return false;
    }
    *out = n != 0 ? new CGxShaderParam[n] : nullptr;
    *count = n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* rec = data + *offset;
        CGxShaderParam& p = (*out)[i];
        std::memcpy(p.m_name, rec, 64);
        p.m_name[63] = '\0';
        p.m_register = QLoadU32(rec + 64);
        for (uint32_t k = 0; k < 16; ++k) {
            p.m_value[k] = QLoadF32(rec + 68 + 4 * k);
        }
        uint32_t type = QLoadU32(rec + 132);
        p.m_type = type <= CGxShaderParam::Type_Matrix44 ? type : CGxShaderParam::Type_Vector4;
        p.m_unused[0] = QLoadU32(rec + 136);
        p.m_unused[1] = QLoadU32(rec + 140);
        p.m_changed = 0;
        *offset += kParamRecordSize;
    }
    return true;
}

// Reads a decimal number at text[*i] (within size); false when none.
bool ReadNumber(const char* text, uint32_t size, uint32_t* i, uint32_t* value) {
    uint32_t v = 0;
    uint32_t start = *i;
    while (*i < size && text[*i] >= '0' && text[*i] <= '9' && v < 100000000u) {
        v = v * 10 + uint32_t(text[*i] - '0');
        ++*i;
    }
    *value = v;
    return *i != start;
}

}  // namespace

/// Frees the parameters and code (after a compile still running, whose
/// result nobody can use any more).
CGxShader::~CGxShader() {
    if (m_compiling != nullptr) {
        GLuint name = 0;
        bool valid = false;
        GlProgramCompiler::Collect(m_compiling, &name, &valid);
    }
    Clear();
    delete[] m_key;
}

/// The validity flag once no compile of the code is running.
uint32_t CGxShader::Valid() {
    if (m_compiling != nullptr && g_theGxDevicePtr != nullptr) {
        g_theGxDevicePtr->IShaderSettle(this);
    }
    return m_valid;
}

/// Empties the shader.
void CGxShader::Clear() {
    for (int l = 0; l < 2; ++l) {
        delete[] m_params[l];
        m_params[l] = nullptr;
        m_paramCount[l] = 0;
    }
    m_code.Clear();
}

/// Reads one permutation: two parameter lists, four kept bytes, the code.
bool CGxShader::Read(const uint8_t* data, uint32_t size, uint32_t* offset) {
    Clear();
    for (int l = 0; l < 2; ++l) {
        if (!ReadParams(data, size, offset, &m_params[l], &m_paramCount[l])) {
            Clear();
            return false;
        }
    }
    if (size - *offset < 8) {
        Clear();
        return false;
    }
    std::memcpy(m_kept, data + *offset, 4);
    uint32_t codeSize = QLoadU32(data + *offset + 4);
    *offset += 8;
    if (codeSize > size - *offset) {
        Clear();
        return false;
    }
    m_code.SetCount(codeSize);
    if (codeSize != 0) {
        std::memcpy(m_code.Ptr(), data + *offset, codeSize);
    }
    uint32_t padded = (codeSize + 3) & ~3u;
    *offset += padded <= size - *offset ? padded : size - *offset;
    return true;
}

/// Stores a vector parameter and marks it for the next sync. A parameter's
/// type comes from the shader file: one that is not a vector takes nothing.
void CGxShader::SetParam(CGxShaderParam* param, const C4Vector& value) {
    if (param == nullptr || param->m_type != CGxShaderParam::Type_Vector4) {
        return;
    }
    m_paramsChanged = 1;
    param->m_changed = 1;
    param->m_value[0] = value.x;
    param->m_value[1] = value.y;
    param->m_value[2] = value.z;
    param->m_value[3] = value.w;
}

/// The first parameter of the second list with the name, or null.
CGxShaderParam* CGxShader::GetParam(const char* name) {
    for (uint32_t i = 0; i < m_paramCount[1]; ++i) {
        if (QStrCmp(m_params[1][i].m_name, name, 63) == 0) {
            return &m_params[1][i];
        }
    }
    return nullptr;
}

/// The shared pixel shader of a name (letter case ignored), or null.
CGxPixelShader* CGxDevice::PixelShaderFind(const char* name) const {
    for (uint32_t i = 0; i < m_pixelShaders.Count(); ++i) {
        if (QStrCmpI(m_pixelShaders[i]->m_key, name) == 0) {
            return m_pixelShaders[i];
        }
    }
    return nullptr;
}

/// Shares or creates the shaders and reads the device target's block.
void CGxDevice::ShaderCreate(CGxShader** shaders, const char* name, uint32_t permutations, uint32_t magic,
                             int32_t target, bool pixel) {
    GX_ASSERT(shaders != nullptr, pixel ? "ps" : "vs");
    GX_ASSERT(name != nullptr, "filename");
    if (shaders == nullptr || name == nullptr) {
        return;
    }
    if (permutations == 1) {
        CGxShader* found = nullptr;
        uint32_t count = pixel ? m_pixelShaders.Count() : m_vertexShaders.Count();
        for (uint32_t i = 0; i < count; ++i) {
            CGxShader* s =
                pixel ? static_cast<CGxShader*>(m_pixelShaders[i]) : static_cast<CGxShader*>(m_vertexShaders[i]);
            if (QStrCmpI(s->m_key, name) == 0) {
                found = s;
            }
        }
        if (found != nullptr) {
            found->m_refCount += 1;
            shaders[0] = found;
            return;
        }
        CGxShader* s =
            pixel ? static_cast<CGxShader*>(new CGxPixelShader) : static_cast<CGxShader*>(new CGxVertexShader);
        uint32_t len = uint32_t(std::strlen(name)) + 1;
        s->m_key = new char[len];
        std::memcpy(s->m_key, name, len);
        s->m_refCount = 1;
        if (pixel) {
            *m_pixelShaders.New() = static_cast<CGxPixelShader*>(s);
        } else {
            *m_vertexShaders.New() = static_cast<CGxVertexShader*>(s);
        }
        shaders[0] = s;
    } else {
        for (uint32_t i = 0; i < permutations; ++i) {
            shaders[i] =
                pixel ? static_cast<CGxShader*>(new CGxPixelShader) : static_cast<CGxShader*>(new CGxVertexShader);
            shaders[i]->m_refCount = 1;
        }
    }
    if (target < 0 || target >= CGxShader::Targets_Last) {
        return;
    }
    void* file = nullptr;
    uint32_t size = 0;
    if (!QFile::LoadFile(name, &file, &size, 0, nullptr) || file == nullptr) {
        return;
    }
    const uint8_t* data = static_cast<const uint8_t*>(file);
    if (size >= 60 && QLoadU32(data) == magic && QLoadU32(data + 4) == kGxShaderVersion) {
        uint32_t fileCount = QLoadU32(data + 8);
        // A count that differs from the request is a data fault: the shaders
        // stay empty instead of ending the program.
        if (fileCount == permutations) {
            uint32_t offset = QLoadU32(data + 12 + 4 * uint32_t(target));
            if (offset != 0 && offset < size) {
                bool ok = true;
                for (uint32_t i = 0; i < permutations && ok; ++i) {
                    ok = shaders[i]->Read(data, size, &offset);
                    shaders[i]->m_valid = ok ? 1 : 0;
                    shaders[i]->m_converted = 0;
                }
            }
        }
    }
    QFile::Unload(file);
}

/// Drops a reference; the last one deletes the shader.
void CGxDevice::ShaderRelease(CGxShader* shader, bool pixel) {
    if (shader->m_refCount > 1) {
        shader->m_refCount -= 1;
        return;
    }
    if (pixel) {
        for (uint32_t i = 0; i < m_pixelShaders.Count(); ++i) {
            if (m_pixelShaders[i] == shader) {
                m_pixelShaders[i] = m_pixelShaders[m_pixelShaders.Count() - 1];
                m_pixelShaders.SetCount(m_pixelShaders.Count() - 1);
                break;
            }
        }
    } else {
        for (uint32_t i = 0; i < m_vertexShaders.Count(); ++i) {
            if (m_vertexShaders[i] == shader) {
                m_vertexShaders[i] = m_vertexShaders[m_vertexShaders.Count() - 1];
                m_vertexShaders.SetCount(m_vertexShaders.Count() - 1);
                break;
            }
        }
    }
    delete shader;
}

/// Base creation of pixel shaders.
void CGxDevice::PixelShaderCreate(CGxPixelShader** shaders, const char* name, uint32_t permutations) {
    ShaderCreate(reinterpret_cast<CGxShader**>(shaders), name, permutations, kGxPixelShaderMagic,
                 m_caps.m_pixelShaderTarget, true);
}

/// Base destruction of a pixel shader.
void CGxDevice::PixelShaderDestroy(CGxPixelShader*& shader) {
    if (shader != nullptr) {
        ShaderRelease(shader, true);
    }
    shader = nullptr;
}

/// Base creation of vertex shaders.
void CGxDevice::VertexShaderCreate(CGxVertexShader** shaders, const char* name, uint32_t permutations) {
    ShaderCreate(reinterpret_cast<CGxShader**>(shaders), name, permutations, kGxVertexShaderMagic,
                 m_caps.m_vertexShaderTarget, false);
}

/// Base destruction of a vertex shader.
void CGxDevice::VertexShaderDestroy(CGxVertexShader*& shader) {
    if (shader != nullptr) {
        ShaderRelease(shader, false);
    }
    shader = nullptr;
}

/// Rewrites the widest "PARAM c" local-constant declaration into one over
/// the environment parameters, when the new line fits where the old was.
bool GxVertexProgramEnvRewrite(char* text, uint32_t size, uint32_t envConsts) {
    bool changed = false;
    bool haveFirst = false;
    uint32_t first = 0;
    uint32_t bestLast = 0;
    bool haveBest = false;
    uint32_t bestLine = 0;
    for (uint32_t i = 0; i + 7 <= size; ++i) {
        if (std::memcmp(text + i, "PARAM c", 7) != 0) {
            continue;
        }
        uint32_t lineStart = i;
        uint32_t j = i + 7;
        uint32_t n = 0;
        if (!ReadNumber(text, size, &j, &n)) {
            continue;
        }
        if (!haveFirst || n > first) {
            first = n;
            haveFirst = true;
        }
        uint32_t last = 0;
        if (j < size && text[j] == '[') {
            ++j;
            uint32_t k = 0;
            if (!ReadNumber(text, size, &j, &k) || j >= size || text[j] != ']') {
                i = j > i ? j - 1 : i;
                continue;
            }
            ++j;
            last = n + k - 1;
        }
        if (size - j >= 18 && std::memcmp(text + j, " = { program.local", 18) == 0) {
            std::memcpy(text + j + 13, "env  ", 5);
            changed = true;
            if (!haveBest || last > bestLast) {
                bestLast = last;
                bestLine = lineStart;
                haveBest = true;
            }
        }
        i = j - 1;
    }
    if (haveBest && bestLast > first && envConsts > first) {
        char line[128];
        int len = std::snprintf(line, sizeof(line), "PARAM c%u[%u]={program.env[%u..%u]};", first, envConsts - first,
                                first, envConsts - 1);
        uint32_t newline = bestLine;
        while (newline < size && text[newline] != '\n') {
            ++newline;
        }
        // Only a declaration that fits before the line's newline is written.
        if (len > 0 && newline < size && uint32_t(len) <= newline - bestLine) {
            std::memcpy(text + bestLine, line, uint32_t(len));
            for (uint32_t k = bestLine + uint32_t(len); k < newline; ++k) {
                text[k] = ' ';
            }
            changed = true;
        }
    }
    return changed;
}
