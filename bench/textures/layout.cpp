// Laying out 1 KB of plain text (CGxString::CreateGeometry: wrapping,
// steps, kerning, colours, quads and indices) against a loop that looks
// each character's advance up in a prebuilt table and writes its four
// vertices. Beside the limit, the peer a user would otherwise pick: HarfBuzz
// shaping the same text with the same font at the same size, plus breaking
// it into lines of the same width and writing each glyph's quad.

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "textures/Textures.h"

#ifdef CLIENT_BENCH_HAVE_HARFBUZZ
#include <hb.h>
#endif

namespace {

const std::string& Text() {
    static const std::string text = [] {
        const char* words[] = {"the",   "quick", "brown",   "fox",     "jumps", "over",  "lazy", "dogs",
                               "while", "seven", "wizards", "quietly", "hex",   "mixed", "jars"};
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

void HarfBuzz(benchmark::State& state) {
#ifdef CLIENT_BENCH_HAVE_HARFBUZZ
    hb_blob_t* blob = hb_blob_create_from_file_or_fail("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!blob) {
        state.SkipWithError("no font");
        return;
    }
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // 16 pixels to the em, positions in 26.6 fixed point.
    hb_font_set_scale(font, 16 * 64, 16 * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::string& text = Text();
    std::vector<VERT> verts(text.size() * 4);
    for (auto _ : state) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        // Lines break after the last space that fits; the glyphs after it
        // move to the next line.
        float x = 0, y = 0;
        unsigned lineStart = 0, breakAt = 0;
        VERT* v = verts.data();
        for (unsigned i = 0; i < count; ++i) {
            float a = float(pos[i].x_advance) / 64.0f;
            if (x + a > 640.0f && breakAt > lineStart) {
                v = verts.data() + 4 * size_t(breakAt);
                i = breakAt;
                lineStart = breakAt;
                x = 0;
                y -= 16.0f;
                a = float(pos[i].x_advance) / 64.0f;
            }
            float gx = x + float(pos[i].x_offset) / 64.0f;
            float gy = y + float(pos[i].y_offset) / 64.0f;
            v[0] = {C3Vector(gx, gy, 0), C2Vector(0, 1)};
            v[1] = {C3Vector(gx + a, gy, 0), C2Vector(1, 1)};
            v[2] = {C3Vector(gx + a, gy + 16, 0), C2Vector(1, 0)};
            v[3] = {C3Vector(gx, gy + 16, 0), C2Vector(0, 0)};
            v += 4;
            x += a;
            if (text[info[i].cluster] == ' ') {
                breakAt = i + 1;
            }
        }
        benchmark::DoNotOptimize(verts.data());
        benchmark::ClobberMemory();
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
#else
    state.SkipWithError("built without HarfBuzz");
#endif
}

}  // namespace

// The limit: no kerning, colours or word wrap, so it does less than the
// layout must; a note only.
CLIENT_BENCH_NOTE_PAIR("textures/layout", Ours, Reference);
CLIENT_BENCH_PAIR("textures/layout_peer", 1.0, Ours, HarfBuzz);
