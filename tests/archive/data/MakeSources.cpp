// Writes the generated sources of the archive fixtures into a folder:
// text with numbered lines, noise, and a stereo 16-bit wave. Deterministic.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Builds four byte strings in memory (numbered text, pseudo-random bytes, interleaved 16-bit
// samples and an empty one) and writes each to its own file in the folder given as the only
// argument. The writes are chained, so the first failure skips the rest and the program exits with
// 1.
bool Write(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first, so the file is closed even after a short write, and a failed final flush
    // counts too.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSources FOLDER\n");
        return 1;
    }
    std::string dir = argv[1];
    std::string text;
    for (int i = 0; i < 2500; ++i) {
        text += "line " + std::to_string(i) + ": the archive keeps its files in sectors of " +
                std::to_string(512 << (i % 4)) + " bytes\r\n";
    }
    std::string noise;
    uint32_t x = 0x12345678u;
    for (int i = 0; i < 30011; ++i) {
        x = x * 1664525u + 1013904223u;
        // The low bits of a generator modulo 2^32 repeat soon, so the top byte is taken.
        noise += static_cast<char>(x >> 24);
    }
    std::string wave;
    for (int i = 0; i < 10000; ++i) {
        int16_t l = static_cast<int16_t>(9000.0 * std::sin(i / 17.0));
        int16_t r = static_cast<int16_t>(6000.0 * std::sin(i / 29.0) + 1000.0 * std::sin(i / 3.0));
        for (int16_t s : {l, r}) {
            wave += static_cast<char>(s & 0xFF);
            wave += static_cast<char>((s >> 8) & 0xFF);
        }
    }
    bool ok = Write(dir + "/text.txt", text) && Write(dir + "/noise.bin", noise) && Write(dir + "/wave.pcm", wave) &&
              Write(dir + "/empty.bin", "");
    return ok ? 0 : 1;
}
