// Fuzzes shader files: the input is a shader file, walked as the device
// reads it (header, the block of each hardware target, its permutations),
// each vertex program's text goes through the constant rewrite, and each
// parameter found by name is set.

#include <cstdint>
#include <vector>

#include "gx/Gx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 60 || size > (1u << 20)) {
        return 0;
    }
    const uint32_t magic = QLoadU32(data);
    if ((magic != kGxPixelShaderMagic && magic != kGxVertexShaderMagic) || QLoadU32(data + 4) != kGxShaderVersion) {
        return 0;
    }
    uint32_t permutations = QLoadU32(data + 8);
    if (permutations == 0 || permutations > 64) {
        return 0;
    }
    for (int32_t target = 0; target < CGxShader::Targets_Last; ++target) {
        uint32_t offset = QLoadU32(data + 12 + 4 * uint32_t(target));
        if (offset == 0 || offset >= size) {
            continue;
        }
        bool ok = true;
        for (uint32_t i = 0; i < permutations && ok; ++i) {
            CGxVertexShader shader;
            ok = shader.Read(data, uint32_t(size), &offset);
            if (ok && shader.m_code.Count() != 0) {
                std::vector<char> text(shader.m_code.Ptr(), shader.m_code.Ptr() + shader.m_code.Count());
                GxVertexProgramEnvRewrite(text.data(), uint32_t(text.size()), 1 + (i & 7));
            }
            for (uint32_t kind = 0; kind < 2 && ok; ++kind) {
                for (uint32_t p = 0; p < shader.m_paramCount[kind]; ++p) {
                    // The code sets parameters it finds by name, whatever type the file gives them.
                    shader.SetParam(shader.GetParam(shader.m_params[kind][p].m_name), C4Vector(1.0f, 2.0f, 3.0f, 4.0f));
                }
            }
        }
    }
    return 0;
}
