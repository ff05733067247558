#ifndef GX_GXSHADER_H
#define GX_GXSHADER_H

// Pixel and vertex shaders read from shader files: one block of
// permutations per hardware target, parameters by name, the code kept as
// read and turned into a program object by the device.

#include <cstdint>

#include "gx/GxTypes.h"

struct GxProgramJob;

class CGxShaderParam {
public:
    enum Type : uint32_t { Type_Vector4 = 0, Type_Matrix34 = 1, Type_Matrix44 = 2 };
    static const uint32_t TypeCountTable[3];

    char m_name[64] = {};
    uint32_t m_type = Type_Vector4;
    uint32_t m_unused[2] = {0, 0};
    uint32_t m_register = 0;
    uint32_t m_changed = 0;
    float m_value[16] = {};
};

class CGxShader {
public:
    enum : int32_t {
        Target_arbvp1 = 2,
        Target_nvrc = 5,
        Target_nvts = 6,
        Target_nvts2 = 7,
        Target_nvts3 = 8,
        Target_atifs = 9,
        Target_arbfp1 = 10,
        Targets_Last = 12,
    };

    //                  interface
    CGxShader() = default;
    virtual ~CGxShader();
    // Reads one permutation from `data` at *offset; false when the bytes end
    // before the permutation does (the shader is then left empty).
    virtual bool Read(const uint8_t* data, uint32_t size, uint32_t* offset);
    virtual int GetType() const = 0;
    void SetParam(CGxShaderParam* param, const C4Vector& value);
    CGxShaderParam* GetParam(const char* name);
    void Clear();
    // Whether the program compiled; one still compiling on the device's
    // compile thread is waited for first.
    uint32_t Valid();

    uint32_t m_refCount = 0;
    uint32_t m_apiObject = 0;
    uint32_t m_valid = 0;
    uint32_t m_paramsChanged = 0;
    uint32_t m_converted = 0;
    CGxShaderParam* m_params[2] = {nullptr, nullptr};
    uint32_t m_paramCount[2] = {0, 0};
    uint8_t m_kept[4] = {0, 0, 0, 0};
    TQGrowableArray<uint8_t> m_code;
    char* m_key = nullptr;  // name in the device's table; null outside it
    // The device's compile of the code, while it runs on another thread.
    GxProgramJob* m_compiling = nullptr;
};

class CGxPixelShader : public CGxShader {
public:
    int GetType() const override { return 0; }
};

class CGxVertexShader : public CGxShader {
public:
    int GetType() const override { return 1; }
};

constexpr uint32_t kGxPixelShaderMagic = 0x47585053u;
constexpr uint32_t kGxVertexShaderMagic = 0x47585653u;
constexpr uint32_t kGxShaderVersion = 0x00010003u;

// Turns a vertex program's local constants into environment parameters.
// Rewrites `text` (size bytes, not zero-terminated) in place; the new
// declaration is written only when it fits between the line's start and its
// newline. Returns true when the text was changed.
bool GxVertexProgramEnvRewrite(char* text, uint32_t size, uint32_t envConsts);

#endif
