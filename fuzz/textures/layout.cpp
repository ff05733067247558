// Fuzzes text layout: the input is a string's flags (first two bytes), its
// block width (third byte) and its text, laid out with DejaVu Sans. Plain
// text (no line feeds, no escape codes read) is measured in one walk per
// line; that walk must give the general wrap's results exactly, line after
// line. Any text is then stripped of its escape codes into a small buffer
// and laid out whole, escape codes and all.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "textures/TextString.h"
#include "textures/Textures.h"

namespace {

CGxFont* Font() {
    static CGxFont* font = [] {
        QFile::SetBasePath("/usr/share/fonts/truetype/dejavu/");
        GxuFontInitialize();
        CGxFont* f = nullptr;
        GxuFontCreateFont("DejaVuSans.ttf", 16.0f / 480.0f, f, 0);
        // The font module and the folder hash live for the run; they go
        // before the leak check at exit.
        std::atexit([] {
            GxuFontShutdown();
            QFile::Destroy();
        });
        return f;
    }();
    return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) {
        return 0;
    }
    CGxFont* font = Font();
    if (font == nullptr) {
        return 0;
    }
    const uint32_t flags = uint32_t(data[0] | (data[1] << 8)) & 0x1FFFu;
    // A block width of 0 is refused by an argument check: callers never pass it.
    const float width = float(data[2] + 1) / 128.0f;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    const char* c = text.c_str();
    const uint32_t length = uint32_t(std::strlen(c));
    const float height = (flags & EGxStringFlags_World) ? 16.0f : 16.0f / 480.0f;
    if (GxuTextIsPlain(c, length, flags)) {
        std::vector<CHARCODEDESC*> places;
        const char* p = c;
        for (int line = 0; p && *p && line < 4096; ++line) {
            uint32_t bytesA = 0, bytesB = 0;
            float widthA = 0, widthB = 0;
            const char* nextA = nullptr;
            const char* nextB = nullptr;
            CalcWrapPoint(font, p, height, width, &bytesA, &widthA, &nextA, flags);
            CalcPlainWrapPoint(font, p, uint32_t(std::strlen(p)), height, width, &bytesB, &widthB, &nextB, flags,
                               places);
            if (bytesA != bytesB || nextA != nextB || std::memcmp(&widthA, &widthB, sizeof widthA) != 0 ||
                places.size() != bytesA) {
                std::abort();
            }
            if (nextA == p) {
                break;
            }
            p = nextA;
        }
    }
    // Stripping escape codes into a buffer sized by the width byte writes
    // nothing past it and always ends the copy with its terminator.
    std::vector<char> stripped(size_t(data[2] % 64) + 1, 'x');
    const char* out = GxuFontStripEscapeCodes(c, length, flags & 0xF00u, stripped.data(), uint32_t(stripped.size()));
    if (out == stripped.data() && std::memchr(stripped.data(), 0, stripped.size()) == nullptr) {
        std::abort();
    }
    CGxString* string = nullptr;
    if (GxuFontCreateString(font, c, height, C3Vector(0.1f, 0.2f, 0.0f), width, 1.0f, 0.0f, string, GxVJ_Top, GxHJ_Left,
                            flags & ~uint32_t(EGxStringFlags_Gradient), CImVector(0xFFFFFFFFu), 0.0f)) {
        GxuFontDestroyString(string);
    }
    return 0;
}
