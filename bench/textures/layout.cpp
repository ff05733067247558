// Laying out 1 KB of plain text (CGxString::CreateGeometry: wrapping,
// steps, kerning, colours, quads and indices) against a loop that looks
// each character's advance up in a prebuilt table and writes its four
// vertices.

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Textures.h"

namespace {

const std::string& Text() {
    static const std::string text = [] {
        const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs", "while",
                               "seven", "wizards", "quietly", "hex", "mixed", "jars"};
        std::string t;
        uint32_t seed = 11;
        while (t.size() < 1024) {
            seed = seed * 1664525u + 1013904223u;
            t += words[(seed >> 8) % 15];
            t += ' ';
        }
        t.resize(1024);
        return t;
    }();
    return text;
}

CGxFont* Font() {
    static CGxFont* font = [] {
        QFile::SetBasePath("/usr/share/fonts/truetype/dejavu/");
        QFile::RebuildHash();
        GxuFontInitialize();
        CGxFont* f = nullptr;
        GxuFontCreateFont("DejaVuSans.ttf", 16.0f / 480.0f, f, 0);
        return f;
    }();
    return font;
}

void Ours(benchmark::State& state) {
    CGxFont* font = Font();
    if (!font) {
        state.SkipWithError("no font");
        return;
    }
    CGxString* string = nullptr;
    GxuFontCreateString(font, Text().c_str(), 16.0f / 480.0f, C3Vector(0, 0, 0), 1.0f, 1.0f, 0.0f, string, GxVJ_Top,
                        GxHJ_Left, 0, CImVector(0xFFFFFFFFu), 0.0f);
    for (auto _ : state) {
        string->CreateGeometry();
        benchmark::DoNotOptimize(string->m_textBlock.m_lines.data());
    }
    GxuFontDestroyString(string);
}

void Reference(benchmark::State& state) {
    CGxFont* font = Font();
    if (!font) {
        state.SkipWithError("no font");
        return;
    }
    float advance[256] = {};
    for (uint32_t c = 32; c < 127; ++c) {
        font->NewCodeDesc(c);
        advance[c] = font->GetCharAdvance(c);
    }
    const std::string& text = Text();
    std::vector<VERT> verts(text.size() * 4);
    for (auto _ : state) {
        float x = 0, y = 0;
        VERT* v = verts.data();
        for (unsigned char c : text) {
            float a = advance[c];
            if (x + a > 640.0f) {
                x = 0;
                y -= 16.0f;
            }
            v[0] = {C3Vector(x, y, 0), C2Vector(0, 1)};
            v[1] = {C3Vector(x + a, y, 0), C2Vector(1, 1)};
            v[2] = {C3Vector(x + a, y + 16, 0), C2Vector(1, 0)};
            v[3] = {C3Vector(x, y + 16, 0), C2Vector(0, 0)};
            v += 4;
            x += a;
        }
        benchmark::DoNotOptimize(verts.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

CLIENT_BENCH_PAIR("textures/layout", 3.0, Ours, Reference);
