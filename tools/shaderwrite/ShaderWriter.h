#ifndef TOOLS_SHADERWRITE_SHADERWRITER_H
#define TOOLS_SHADERWRITE_SHADERWRITER_H

// Pixel-shader files of the client's shader format: one permutation of
// fragment-program text for the ARB fragment target, with its parameters
// taken from the program's "PARAM name = program.local[n];" declarations
// (each becomes a four-float parameter of that name in register n).

#include <cstdint>
#include <string>
#include <vector>

struct ShaderParamDesc {
    std::string name;
    uint32_t reg = 0;
};

//                      interface
// The parameters a program declares, in the order of the text.
std::vector<ShaderParamDesc> ShaderScanParams(const std::string& code);
// The bytes of a pixel-shader file holding `code` for the ARB fragment
// target only (other targets stay empty, so the shader is unusable there).
std::vector<uint8_t> ShaderFileBytes(const std::string& code);
// Writes every "<name>.fp" of `srcDir` as "<outDir>/Shaders/Pixel/<name>.zsd";
// false (with `error` set) when a source cannot be read or written.
bool ShaderWriteAll(const std::string& srcDir, const std::string& outDir, std::string& error);
// The folder of the pixel-program sources in a source tree.
std::string ShaderSourceDir(const std::string& sourceTree);

#endif
