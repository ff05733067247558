/*
 * Turns fragment-program text into shader files that hold a single permutation. ShaderWriteAll
 * drives the work: it collects the sources, reads each whole into memory, has ShaderFileBytes
 * build the file image and writes that out. ShaderFileBytes appends strictly front to back through
 * Put32, so the order of its calls is the file format, and it calls ShaderScanParams to learn
 * which parameter records to emit. Nothing is patched afterwards, so the offsets in the header
 * must be constants known beforehand.
 */
#include "tools/shaderwrite/ShaderWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

constexpr uint32_t kMagic = 0x47585053u;  // the pixel-shader file tag
constexpr uint32_t kVersion = 0x00010003u;
constexpr uint32_t kTargets = 12;
constexpr uint32_t kArbFragmentTarget = 10;
// Three leading words and one offset per target: 12 + 4 * 12 = 60 bytes.
constexpr uint32_t kHeaderBytes = 12 + 4 * kTargets;
constexpr uint32_t kParamBytes = 144;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

}  // namespace

/// The parameters a program declares, in the order of the text.
std::vector<ShaderParamDesc> ShaderScanParams(const std::string& code) {
    // Static, so the pattern is compiled once. "PARAM tint = program.local[3]" yields the name
    // "tint" and register 3.
    static const std::regex decl(R"(PARAM\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*program\.local\[(\d+)\])");
    std::vector<ShaderParamDesc> out;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), decl); it != std::sregex_iterator(); ++it) {
        ShaderParamDesc p;
        // Leaves room for a terminating zero in the 64-byte name field of the file.
        p.name = (*it)[1].str().substr(0, 63);
        p.reg = uint32_t(std::stoul((*it)[2].str()));
        out.push_back(p);
    }
    return out;
}

/// The bytes of a one-permutation file for the ARB fragment target.
std::vector<uint8_t> ShaderFileBytes(const std::string& code) {
    std::vector<uint8_t> f;
    Put32(f, kMagic);
    Put32(f, kVersion);
    Put32(f, 1);
    for (uint32_t t = 0; t < kTargets; ++t) {
        // The permutation starts right behind this table, at byte 60. Adding a header word means
        // changing kHeaderBytes too, or this offset points at the wrong place.
        Put32(f, t == kArbFragmentTarget ? kHeaderBytes : 0);
    }
    Put32(f, 0);  // the first list holds the device's own constants: none
    std::vector<ShaderParamDesc> params = ShaderScanParams(code);
    Put32(f, uint32_t(params.size()));
    for (const ShaderParamDesc& p : params) {
        // Zeroed first, so short names are padded and the last byte stays zero.
        char name[64] = {};
        std::memcpy(name, p.name.data(), std::min<size_t>(p.name.size(), 63));
        f.insert(f.end(), name, name + 64);
        Put32(f, p.reg);
        for (int k = 0; k < 16; ++k) {
            Put32(f, 0);
        }
        Put32(f, 0);  // a four-float vector
        Put32(f, 0);
        Put32(f, 0);
    }
    Put32(f, 0);  // kept bytes
    // The length is that of the text alone; the padding below is not counted.
    Put32(f, uint32_t(code.size()));
    f.insert(f.end(), code.begin(), code.end());
    while (f.size() % 4 != 0) {
        f.push_back(0);
    }
    static_assert(kParamBytes == 64 + 4 + 64 + 12, "parameter record size");
    return f;
}

std::string ShaderSourceDir(const std::string& sourceTree) { return sourceTree + "/tools/shaderwrite/pixel"; }

/// Writes every program source of a folder as a shader file.
bool ShaderWriteAll(const std::string& srcDir, const std::string& outDir, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dest = fs::path(outDir) / "Shaders" / "Pixel";
    fs::create_directories(dest, ec);
    if (ec) {
        error = "cannot make " + dest.string();
        return false;
    }
    std::vector<fs::path> sources;
    // If the folder cannot be opened, ec is set and the loop runs zero times, so the check below
    // covers both a bad folder and one without sources.
    for (const fs::directory_entry& e : fs::directory_iterator(srcDir, ec)) {
        if (e.path().extension() == ".fp") {
            sources.push_back(e.path());
        }
    }
    if (ec || sources.empty()) {
        error = "no program sources in " + srcDir;
        return false;
    }
    // Directory order is unspecified; sorting makes the order of work, and the first failure
    // reported, repeatable.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& src : sources) {
        std::ifstream in(src, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Tests the input and not the buffer, because copying an empty source sets the fail bit on
        // the buffer only.
        if (!in) {
            error = "cannot read " + src.string();
            return false;
        }
        std::vector<uint8_t> bytes = ShaderFileBytes(text.str());
        fs::path out = dest / (src.stem().string() + ".zsd");
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file) {
            error = "cannot write " + out.string();
            return false;
        }
    }
    return true;
}
