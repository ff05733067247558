// The glyph cache of a font: glyphs rendered once by FreeType, packed
// first-fit into rows of eight 256 x 256 pages, the least recently used
// places evicted when every page is full, and pasted into the page's pixels
// lazily when the device asks for them.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "textures/Font.h"

namespace {

// A rendered glyph on its way from IGxuFontGlyphRenderGlyph to GetGlyphData, which copies the
// fields into the lasting record and takes over buffer. A failed rendering leaves buffer null.
struct GLYPHDATA {
    uint8_t* buffer = nullptr;
    uint32_t size = 0, width = 0, height = 0, pitch = 0;
    float bearing = 0;
    int32_t yOffset = 0;
    uint32_t yStart = 0;
    int32_t advance = 0;
    bool advanceInPixels = false;
};

// Places a glyph vertically in its cell.
void CalculateYOffset(FT_Face face, int32_t* yOffset, uint32_t* yStart, uint32_t pixelHeight, uint32_t baseline,
                      uint32_t glyphHeight) {
    // Past this test glyphHeight fits in pixelHeight, so room further down cannot be negative when
    // it is cast to uint32_t.
    if (glyphHeight > pixelHeight) {
        *yOffset = 0;
        *yStart = 0;
        return;
    }
    // bitmap_top is how far the bitmap's first row lies above the baseline. With baseline 12, a
    // top of 9 starts the glyph 3 rows down; a top of 14 starts it at row 0 and puts the excess of
    // 2 in yOffset.
    int32_t top = face->glyph->bitmap_top;
    if (top > int32_t(baseline)) {
        *yOffset = top - int32_t(baseline);
        *yStart = 0;
    } else {
        *yStart = uint32_t(int32_t(baseline) - top);
        *yOffset = 0;
    }
    // A glyph that hangs too low is pushed up until it ends at the cell's bottom. With pixelHeight
    // 16, 6 glyph rows and yStart 12, room is 10, so yStart becomes 10 and yOffset -2.
    int32_t room = int32_t(pixelHeight) - int32_t(glyphHeight);
    if (room < int32_t(*yStart)) {
        *yOffset = room - int32_t(*yStart);
        *yStart = uint32_t(room);
    }
}

// Returns 1 with data filled, or 0 with data untouched, since the fields are written after the
// last failing return. The face must already be set to pixelHeight, which GetGlyphData does just
// before the call.
int IGxuFontGlyphRenderGlyph(FT_Face face, uint32_t pixelHeight, uint32_t code, uint32_t baseline, GLYPHDATA* data,
                             bool monochrome) {
    if (!face || !pixelHeight || !data) {
        QErrPrepareAppFatal("IGxuFontGlyph.cpp", __LINE__);
        QErrDisplayAppFatal("face");
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 is FreeType's answer for a character the font lacks. Failing here keeps the font's
    // substitute glyph out of the cache.
    if (index == 0) {
        return 0;
    }
    // FreeType returns nonzero on error, so a failed load skips the rendering. The monochrome
    // choice must match the one made when pasting, because one-bit and eight-bit rows are read
    // differently.
    if (FT_Load_Glyph(face, index, monochrome ? 0x20C2 : 0x208A) ||
        FT_Render_Glyph(face->glyph, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL)) {
        return 0;
    }
    // The bitmap lives in the face's glyph slot, which the next load reuses, hence the copy below.
    const FT_Bitmap& bm = face->glyph->bitmap;
    // Rows beyond the pixel height are cut off at the bottom. The size below still counts bm.rows,
    // so the buffer holds at least the height * pitch bytes that are copied.
    uint32_t height = std::min<uint32_t>(bm.rows, pixelHeight);
    uint32_t width = bm.width;
    uint32_t pitch = uint32_t(bm.pitch < 0 ? -bm.pitch : bm.pitch);
    uint32_t size = bm.rows * pitch;
    bool blank = !width || !height || !bm.buffer || !pitch || !size;
    // A character without ink, such as a space, gets an empty bitmap about a quarter as wide as it
    // is high, because packing needs a nonzero cell width. At pixelHeight 18 the width is 21 / 4 =
    // 5, and the pitch is 5, or 8 in monochrome.
    if (blank) {
        width = (pixelHeight + 3) / 4;
        width = width ? width : pixelHeight;
        height = pixelHeight;
        pitch = monochrome ? (width + 7) & ~7u : width;
        size = pitch * pixelHeight;
    }
    data->buffer = static_cast<uint8_t*>(QALLOCZERO(size));
    if (!blank) {
        std::memcpy(data->buffer, bm.buffer, size_t(height) * pitch);
    }
    data->size = size;
    data->width = width;
    data->height = height;
    data->pitch = pitch;
    // The advance comes in one of two units, and advanceInPixels tells which. The fallback metric
    // counts 64ths of a pixel, so 640 gives 10 and a fraction is dropped.
    if (face->glyph->linearHoriAdvance) {
        data->advance = int32_t(face->glyph->linearHoriAdvance);
        data->advanceInPixels = false;
    } else {
        data->advance = int32_t(face->glyph->metrics.horiAdvance / 64);
        data->advanceInPixels = true;
    }
    data->bearing = float(face->glyph->metrics.horiBearingX) / 64.0f;
    if (blank) {
        data->yOffset = 0;
        data->yStart = 0;
    } else {
        CalculateYOffset(face, &data->yOffset, &data->yStart, pixelHeight, baseline, height);
    }
    return 1;
}

// Stores the cell's top, left, bottom and right as fractions of the page. Row 1 with cell height
// 20, start 10 and width 12 gives 20/256, 10/256, 40/256 and 22/256. They sit in the glyph record,
// not in the place, so placing the glyph again overwrites them.
void GenerateTextureCoords(CHARCODEDESC* desc, uint32_t row, uint32_t cellHeight) {
    GLYPHBITMAPDATA* g = desc->bitmapData;
    QASSERT(g && cellHeight && g->m_cellWidth);
    float side = float(GXU_FONT_PAGE_SIDE);
    g->m_textureCoords[0] = float(row * cellHeight) / side;
    g->m_textureCoords[1] = float(desc->glyphStartPixel) / side;
    g->m_textureCoords[2] = float((row + 1) * cellHeight) / side;
    g->m_textureCoords[3] = float(desc->glyphStartPixel + g->m_cellWidth) / side;
    // Asked once, when the first glyph is placed, and kept for the rest of the run.
    static const int centred = GxuFontDevicePixelCenterOnTexel();
    if (!centred) {
        // 1/512 is half a texel of a 256-wide page. Left and right move inwards by that much,
        // while top and bottom stay.
        g->m_textureCoords[1] += 1.0f / 512.0f;
        g->m_textureCoords[3] -= 1.0f / 512.0f;
    }
    // Bit 1 marks the coordinates as filled in; PlaceCode asserts it.
    g->m_flags |= 1;
}

// The place is made with new and freed with delete in DestroyDesc or ClearGlyphs. The caller still
// has to link it into its row, and PlaceCode into the code table and the LRU list.
CHARCODEDESC* NewPlace(GLYPHBITMAPDATA* glyph, uint32_t start, uint32_t row, uint32_t cellHeight) {
    auto* desc = new CHARCODEDESC();
    desc->code = glyph->m_code;
    desc->rowNumber = row;
    // No page yet: PlaceCode fills in the number once it knows which page took the glyph.
    desc->textureNumber = 0xFFFFFFFF;
    desc->glyphStartPixel = start;
    // The end column is inclusive, so start 10 and width 12 end at 21. The gap sums elsewhere
    // subtract 1 for this reason.
    desc->glyphEndPixel = start + glyph->m_cellWidth - 1;
    desc->bitmapData = glyph;
    GenerateTextureCoords(desc, row, cellHeight);
    desc->dataValid = 1;
    return desc;
}

}  // namespace

/// The largest free run of the row.
uint32_t TEXTURECACHEROW::LargestGap() const {
    if (m_glyphs.empty()) {
        return GXU_FONT_PAGE_SIDE;
    }
    // Places at 10..19 and 50..59 leave 10 columns before, 50 - 19 - 1 = 30 between and 255 - 59 =
    // 196 after, so the result is 196. The list must be sorted by column, or the unsigned
    // differences wrap round.
    uint32_t widest = m_glyphs.front()->glyphStartPixel;
    uint32_t prevEnd = 0;
    bool first = true;
    for (const CHARCODEDESC* d : m_glyphs) {
        if (!first) {
            widest = std::max(widest, d->glyphStartPixel - prevEnd - 1);
        }
        first = false;
        prevEnd = d->glyphEndPixel;
    }
    return std::max(widest, GXU_FONT_PAGE_SIDE - 1 - prevEnd);
}

/// First fit in the row: before the first place, else after the first place
/// whose following gap is wide enough.
CHARCODEDESC* TEXTURECACHEROW::CreateNewDesc(GLYPHBITMAPDATA* glyph, uint32_t row, uint32_t cellHeight) {
    uint32_t w = glyph->m_cellWidth;
    QASSERT(w);
    // The remembered gap lets a crowded row be refused without walking its places.
    if (m_widestGap < w || w > GXU_FONT_PAGE_SIDE) {
        return nullptr;
    }
    if (m_glyphs.empty()) {
        CHARCODEDESC* desc = NewPlace(glyph, 0, row, cellHeight);
        m_glyphs.push_back(desc);
        m_widestGap -= w;
        return desc;
    }
    uint32_t before = m_glyphs.front()->glyphStartPixel;
    // The glyph goes flush against the first place, so the columns to its left stay one run. With
    // the first place at 30 and a width of 12 it starts at 18, leaving 0 to 17 free.
    if (before >= w) {
        CHARCODEDESC* desc = NewPlace(glyph, before - w, row, cellHeight);
        m_glyphs.push_front(desc);
        m_widestGap = LargestGap();
        return desc;
    }
    for (auto it = m_glyphs.begin(); it != m_glyphs.end(); ++it) {
        auto next = std::next(it);
        uint32_t end = (*it)->glyphEndPixel;
        uint32_t gap = next == m_glyphs.end() ? GXU_FONT_PAGE_SIDE - 1 - end : (*next)->glyphStartPixel - end - 1;
        if (gap >= w) {
            CHARCODEDESC* desc = NewPlace(glyph, end + 1, row, cellHeight);
            // Inserting before next keeps the row sorted by column, which LargestGap and
            // EvictGlyph rely on.
            m_glyphs.insert(next, desc);
            m_widestGap = LargestGap();
            return desc;
        }
    }
    m_widestGap = before;
    return nullptr;
}

/// Lays the rows out: 256 / cell height rows, each with 256 free columns.
void TEXTURECACHE::Initialize(CGxFont* font, uint32_t page, uint32_t cellHeight) {
    QASSERT(cellHeight);
    m_theFace = font;
    m_pageNumber = page;
    // The division drops the remainder: a cell height of 20 gives 12 rows and leaves 16 lines
    // unused. A cell higher than the page gives no rows, so nothing can be placed.
    m_textureRows.assign(GXU_FONT_PAGE_SIDE / cellHeight, TEXTURECACHEROW());
    for (TEXTURECACHEROW& row : m_textureRows) {
        row.m_widestGap = GXU_FONT_PAGE_SIDE;
    }
    m_dirty = 1;
}

/// First fit, top row first.
CHARCODEDESC* TEXTURECACHE::AllocateNewGlyph(GLYPHBITMAPDATA* glyph) {
    QASSERT(glyph && m_theFace);
    for (uint32_t r = 0; r < m_textureRows.size(); ++r) {
        CHARCODEDESC* desc = m_textureRows[r].CreateNewDesc(glyph, r, m_theFace->m_cellHeight);
        if (desc) {
            m_dirty = 1;
            desc->rowNumber = r;
            return desc;
        }
    }
    // Null makes PlaceCode go on to the next page.
    return nullptr;
}

/// Frees the page's texture, pixels and rows (the places belong to the font).
void TEXTURECACHE::Clear() {
    // The device texture goes first, because its callback holds a pointer to this page and serves
    // m_pixels.
    GxuFontDeviceDestroyPage(*this);
    if (m_pixels) {
        QFREE(m_pixels);
        m_pixels = nullptr;
    }
    m_textureRows.clear();
    m_dirty = 1;
}

namespace {

void PastePlain(const GLYPHBITMAPDATA* g, uint32_t* dst, uint32_t cellHeight, bool mono) {
    for (uint32_t y = 0; y < cellHeight; ++y) {
        uint32_t* row = dst + size_t(y) * GXU_FONT_PAGE_SIDE;
        // The cell's full width is cleared on each line, also above and below the glyph, because
        // pixels of an evicted glyph may still be there.
        std::memset(row, 0, g->m_cellWidth * 4);
        if (y < g->m_yStart || y >= g->m_yStart + g->m_glyphHeight) {
            continue;
        }
        const uint8_t* src = g->m_data + size_t(y - g->m_yStart) * g->m_pitch;
        for (uint32_t x = 0; x < g->m_glyphWidth; ++x) {
            if (mono) {
                // One bit a pixel, the leftmost in the highest bit: pixel 10 is bit 5 of byte 1.
                row[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0;
            } else {
                // Coverage becomes the alpha of a white pixel, so 0x80 gives 0x80FFFFFF.
                row[x] = (uint32_t(src[x]) << 24) | 0x00FFFFFFu;
            }
        }
    }
}

// Outlined pastes work on a grid of the cell with a ring (two with thick).
void PasteOutlined(const GLYPHBITMAPDATA* g, uint32_t* dst, uint32_t cellHeight, bool mono, bool thick) {
    // The grids are static, which keeps about 72 KB off the stack. Calls share them, so they are
    // zeroed first and two outlined pastes must not run at once.
    static int32_t mask[36][256], cover[36][256];
    std::memset(mask, 0, sizeof mask);
    std::memset(cover, 0, sizeof cover);
    uint32_t ox = thick ? 2 : 1;
    uint32_t w = g->m_cellWidth;
    // Holds the loops to the 36 rows of the grids. Columns need no such limit, since CreateNewDesc
    // refuses cells wider than a page.
    cellHeight = std::min<uint32_t>(cellHeight, 36);
    for (uint32_t y = 0; y < g->m_glyphHeight; ++y) {
        const uint8_t* src = g->m_data + size_t(y) * g->m_pitch;
        for (uint32_t x = 0; x < g->m_glyphWidth; ++x) {
            // The ink moves down one row and right by ox to leave room for the outline. What falls
            // outside the grids is dropped.
            uint32_t gy = g->m_yStart + 1 + y, gx = ox + x;
            if (gy >= 36 || gx >= 256) {
                continue;
            }
            uint32_t c = mono ? ((src[x / 8] >> (7 - x % 8)) & 1) * 255 : src[x];
            if (c) {
                mask[gy][gx] = 1;
                cover[gy][gx] = int32_t(c);
            }
        }
    }
    // True if one of the eight cells around has one of the given bits. Cells beyond the edge count
    // as empty.
    auto neighbour = [&](int32_t y, int32_t x, int32_t bits) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                int32_t ny = y + dy, nx = x + dx;
                if ((dy || dx) && ny >= 0 && nx >= 0 && ny < int32_t(cellHeight) && nx < int32_t(w) &&
                    (mask[ny][nx] & bits)) {
                    return true;
                }
            }
        }
        return false;
    };
    // Ink starts at yStart + 1, so the first ring reaches up to yStart and the thick second one to
    // yStart - 1.
    int32_t firstRow = g->m_yStart ? int32_t(g->m_yStart) - 1 : 0;
    // In monochrome the value picks the colour at the end: 4 is opaque black, 2 half-transparent
    // black. Otherwise it matters only that the value is nonzero.
    int32_t ring = mono ? 4 : 2, outer = mono ? 2 : 4;
    for (int32_t y = firstRow; y < int32_t(cellHeight); ++y) {
        for (int32_t x = 0; x < int32_t(w); ++x) {
            // The mask changes during the scan, but the test looks for bit 1, which ring does not
            // contain, so the ring stays one pixel wide.
            if (!(mask[y][x] & 1) && neighbour(y, x, 1)) {
                mask[y][x] |= ring;
            }
        }
    }
    if (thick) {
        for (int32_t y = firstRow; y < int32_t(cellHeight); ++y) {
            for (int32_t x = 0; x < int32_t(w); ++x) {
                // Here too the value written is outside the bits tested, so the second ring cannot
                // feed itself.
                if (!mask[y][x] && neighbour(y, x, 1 | ring)) {
                    mask[y][x] = outer;
                }
            }
        }
    }
    static const uint32_t table[10] = {0, 31, 31, 63, 95, 127, 159, 191, 223, 255};
    for (uint32_t y = 0; y < cellHeight; ++y) {
        uint32_t* row = dst + size_t(y) * GXU_FONT_PAGE_SIDE;
        for (uint32_t x = 0; x < w; ++x) {
            int32_t m = mask[y][x];
            uint32_t out = 0;
            if (mono) {
                out = m & 1 ? 0xFFFFFFFFu : m == 4 ? 0xFF000000u : m == 2 ? 0x7F000000u : 0;
            } else if (m) {
                // Counts the marked cells of the 3 x 3 block, the cell itself included, so n runs
                // from 1 to 9. A fully surrounded cell gets alpha 255, and cells at the rim fade
                // out.
                uint32_t n = 0;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        int32_t ny = int32_t(y) + dy, nx = int32_t(x) + dx;
                        n += ny >= 0 && nx >= 0 && ny < int32_t(cellHeight) && nx < int32_t(w) && mask[ny][nx];
                    }
                }
                uint32_t alpha = table[n];
                uint32_t c = uint32_t(cover[y][x]);
                // Coverage 255 gives 65025 >> 8 = 254, so solid ink inside the shape is
                // 0xFFFEFEFE. Ring cells have no coverage and come out black.
                out = c ? (alpha << 24) | ((c * 255) >> 8) * 0x010101u : alpha << 24;
            }
            row[x] = out;
        }
    }
}

}  // namespace

/// Pastes every glyph that waits for its cell.
void TEXTURECACHE::PasteWaitingGlyphs() {
    // Without pixels the page stays dirty, so the work is done once GxuFontPagePixels has made the
    // buffer.
    if (!m_theFace || !m_dirty || !m_pixels) {
        return;
    }
    uint32_t cellHeight = m_theFace->m_cellHeight;
    QASSERT(cellHeight);
    uint32_t flags = m_theFace->m_flags;
    for (uint32_t r = 0; r < m_textureRows.size(); ++r) {
        for (CHARCODEDESC* d : m_textureRows[r].m_glyphs) {
            GLYPHBITMAPDATA* g = d->bitmapData;
            // Bit 4 marks a glyph that waits for pasting. Cells already pasted are skipped, so one
            // new glyph does not redraw the page.
            if (!(g->m_flags & 4)) {
                continue;
            }
            g->m_flags &= ~4u;
            QASSERT(g->m_data && d->glyphStartPixel <= d->glyphEndPixel && g->m_yStart <= cellHeight);
            // Row 2 with cell height 20 and start column 10 begins at pixel 40 * 256 + 10 = 10250.
            uint32_t* dst = m_pixels + size_t(r * cellHeight) * GXU_FONT_PAGE_SIDE + d->glyphStartPixel;
            bool mono = flags & EGxFontFlags_Monochrome;
            if (flags & EGxFontFlags_Outline) {
                PasteOutlined(g, dst, cellHeight, mono, flags & EGxFontFlags_ThickOutline);
            } else {
                PastePlain(g, dst, cellHeight, mono);
            }
        }
    }
    m_dirty = 0;
}

/// The page callback's work: make the buffer (transparent) and paste.
void GxuFontPagePixels(TEXTURECACHE& page, uint32_t width, uint32_t height, uint32_t& stride, void*& pixels) {
    QASSERT(width && height);
    // The buffer must exist before the paste, which does nothing without it.
    if (!page.m_pixels) {
        page.m_pixels = static_cast<uint32_t*>(QALLOCZERO(GXU_FONT_PAGE_SIDE * GXU_FONT_PAGE_SIDE * 4));
    }
    page.PasteWaitingGlyphs();
    stride = GXU_FONT_PAGE_SIDE * 4;
    pixels = page.m_pixels;
}

/// Destroys a place: it leaves the code table, the LRU list and its row.
void CGxFont::DestroyDesc(CHARCODEDESC* desc) {
    // The rendered bitmap stays in m_glyphBitmaps, so the code can be placed again without
    // FreeType. The row's m_widestGap is left to the caller.
    m_codeDescs.erase(desc->code);
    if (desc->code < 256) {
        m_fastDescs[desc->code] = nullptr;
    }
    m_lruList.erase(desc->lruPos);
    if (desc->textureNumber < GXU_FONT_PAGES) {
        TEXTURECACHE& page = m_textureCache[desc->textureNumber];
        if (desc->rowNumber < page.m_textureRows.size()) {
            page.m_textureRows[desc->rowNumber].m_glyphs.remove(desc);
        }
    }
    delete desc;
}

/// Frees room in the victim's row: the victim and places to its right, then
/// from the row's end leftwards, until `needed` columns (at least the
/// victim's width) are free in one run.
int EvictGlyph(CGxFont* font, CHARCODEDESC* victim, uint32_t needed) {
    TEXTURECACHEROW& row = font->m_textureCache[victim->textureNumber].m_textureRows[victim->rowNumber];
    needed = std::max(needed, victim->bitmapData->m_cellWidth);
    QASSERT(needed);
    // A glyph wider than a row (a damaged face) has no place: evict nothing.
    if (needed >= GXU_FONT_PAGE_SIDE) {
        return 0;
    }
    auto it = std::find(row.m_glyphs.begin(), row.m_glyphs.end(), victim);
    if (it == row.m_glyphs.end()) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("Error, can't locate cell in the row to evict!");
        return 0;
    }
    uint32_t freed = 0;
    while (it != row.m_glyphs.end() && freed < needed) {
        // Taken before DestroyDesc, which unlinks the place from this same list and deletes it.
        auto next = std::next(it);
        uint32_t end = (*it)->glyphEndPixel;
        uint32_t gap = next == row.m_glyphs.end() ? GXU_FONT_PAGE_SIDE - 1 - end : (*next)->glyphStartPixel - end - 1;
        // With the victim at 100..109, the next place at 115 and 14 columns needed, the gap is 5
        // and freed becomes 15, so one eviction is enough.
        freed += (*it)->glyphEndPixel - (*it)->glyphStartPixel + 1 + gap;
        font->DestroyDesc(*it);
        it = next;
    }
    // Reached with work to do when the places from the victim to the row's end were not enough.
    // The last remaining place then borders the free run, so removing it makes the run longer.
    while (!row.m_glyphs.empty() && freed < needed) {
        CHARCODEDESC* last = row.m_glyphs.back();
        uint32_t prevEnd = row.m_glyphs.size() > 1 ? (*std::prev(row.m_glyphs.end(), 2))->glyphEndPixel + 1 : 0;
        freed += last->glyphEndPixel - last->glyphStartPixel + 1 + (last->glyphStartPixel - prevEnd);
        font->DestroyDesc(last);
    }
    // Must be brought up to date here, or CreateNewDesc would refuse the row on the old value.
    row.m_widestGap = row.LargestGap();
    return freed >= needed ? 1 : 0;
}

/// Renders the code into the glyph record.
int CGxFont::GetGlyphData(GLYPHBITMAPDATA* glyph, uint32_t code) {
    FT_Face face = FontFaceGetFace(m_faceHandle);
    QASSERT(face && glyph);
    // Width 0 tells FreeType to use the height for both. The size is a state of the face, so it is
    // set before each rendering.
    FT_Error error = FT_Set_Pixel_Sizes(face, 0, m_pixelSize);
    QASSERT(!error);
    GLYPHDATA data;
    if (!IGxuFontGlyphRenderGlyph(face, m_pixelSize, code, m_baseline, &data,
                                  (m_flags & EGxFontFlags_Monochrome) != 0)) {
        if (data.buffer) {
            QFREE(data.buffer);
        }
        return 0;
    }
    // Outline columns on both sides: a thick outline turns a glyph 10 wide into a cell of 14 with
    // ink from column 2, matching ox in PasteOutlined.
    uint32_t extra = (m_flags & EGxFontFlags_ThickOutline) ? 4 : (m_flags & EGxFontFlags_Outline) ? 2 : 0;
    if (glyph->m_data) {
        QFREE(glyph->m_data);
    }
    glyph->m_flags |= 4;
    glyph->m_data = data.buffer;
    glyph->m_dataSize = data.size;
    glyph->m_glyphWidth = data.width;
    glyph->m_cellWidth = data.width + extra;
    glyph->m_glyphHeight = data.height;
    glyph->m_pitch = data.pitch;
    glyph->m_yOffset = data.yOffset;
    glyph->m_yStart = data.yStart;
    glyph->m_bearingX = data.bearing;
    glyph->m_advance = data.advance;
    if (data.advanceInPixels) {
        // Bit 2 records that m_advance is in whole pixels.
        glyph->m_flags |= 2;
    }
    return 1;
}

/// The code's place, rendering and packing the glyph on first use and
/// evicting the least recently used place when every page is full.
CHARCODEDESC* CGxFont::PlaceCode(uint32_t code) {
    auto found = m_codeDescs.find(code);
    if (found != m_codeDescs.end()) {
        CHARCODEDESC* desc = found->second;
        if (desc->lruPos != m_lruList.begin()) {
            // Splicing relinks the node without making a new one, so the iterator kept in lruPos
            // stays valid.
            m_lruList.splice(m_lruList.begin(), m_lruList, desc->lruPos);
        }
        return desc;
    }
    QASSERT(m_faceHandle);
    GLYPHBITMAPDATA* glyph = nullptr;
    bool created = false;
    auto bitmap = m_glyphBitmaps.find(code);
    if (bitmap == m_glyphBitmaps.end()) {
        glyph = static_cast<GLYPHBITMAPDATA*>(QALLOCZERO(sizeof(GLYPHBITMAPDATA)));
        glyph->m_code = code;
        glyph->m_flags = 4;
        // Nothing has been stored yet, so freeing the record is enough, and a later request tries
        // the code again.
        if (!GetGlyphData(glyph, code)) {
            QFREE(glyph);
            return nullptr;
        }
        m_glyphBitmaps[code] = glyph;
        if (code < 256) {
            m_fastBitmaps[code] = glyph;
        }
        created = true;
    } else {
        // The glyph was rendered before and lost its place to eviction, so it needs packing but no
        // rendering.
        glyph = bitmap->second;
    }
    CHARCODEDESC* desc = nullptr;
    int freePage = -1;
    for (uint32_t p = 0; p < GXU_FONT_PAGES && !desc; ++p) {
        // Pages are opened in order, so the first unused one ends the search. It is opened only
        // after the pages before it have refused the glyph.
        if (!m_textureCache[p].InUse()) {
            freePage = int(p);
            break;
        }
        desc = m_textureCache[p].AllocateNewGlyph(glyph);
        if (desc) {
            desc->textureNumber = p;
        }
    }
    if (!desc && freePage >= 0) {
        TEXTURECACHE& page = m_textureCache[freePage];
        page.Initialize(this, uint32_t(freePage), m_cellHeight);
        GxuFontDeviceCreatePage(page, m_flags);
        desc = page.AllocateNewGlyph(glyph);
        if (desc) {
            desc->textureNumber = uint32_t(freePage);
        }
    }
    if (!desc && !m_lruList.empty()) {
        CHARCODEDESC* victim = m_lruList.back();
        // Copied now, because EvictGlyph deletes the victim.
        uint32_t page = victim->textureNumber, row = victim->rowNumber;
        QASSERT(page < GXU_FONT_PAGES);
        QASSERT(row < m_textureCache[page].m_textureRows.size());
        if (EvictGlyph(this, victim, glyph->m_cellWidth)) {
            // The hook runs after the old places are gone and before the new glyph takes their
            // columns.
            if (m_pageEvicted) {
                m_pageEvicted(this, page);
            }
            desc = m_textureCache[page].m_textureRows[row].CreateNewDesc(glyph, row, m_cellHeight);
            if (desc) {
                desc->textureNumber = page;
                desc->rowNumber = row;
                m_textureCache[page].m_dirty = 1;
            }
        }
    }
    if (!desc) {
        // A record made in this call is taken back out of both tables before it is freed; an older
        // one stays for a later attempt.
        if (created) {
            m_glyphBitmaps.erase(code);
            if (code < 256) {
                m_fastBitmaps[code] = nullptr;
            }
            QFREE(glyph->m_data);
            QFREE(glyph);
        }
        return nullptr;
    }
    QASSERT(glyph->m_flags & 1);
    m_codeDescs[code] = desc;
    if (code < 256) {
        m_fastDescs[code] = desc;
    }
    m_lruList.push_front(desc);
    // DestroyDesc erases through this iterator, so a place must be in the list before it can be
    // destroyed.
    desc->lruPos = m_lruList.begin();
    // A glyph placed again after eviction was pasted before and has lost the bit, so it is set
    // here for the new cell.
    glyph->m_flags |= 4;
    return desc;
}

/// Empties the whole cache: pages, places, glyphs and steps.
void CGxFont::ClearGlyphs() {
    for (TEXTURECACHE& page : m_textureCache) {
        page.Clear();
    }
    // PlaceCode puts the places it returns into this list, so walking it frees them; the rows that
    // pointed at them are already cleared.
    for (CHARCODEDESC* desc : m_lruList) {
        delete desc;
    }
    m_lruList.clear();
    m_codeDescs.clear();
    for (auto& entry : m_glyphBitmaps) {
        if (entry.second->m_data) {
            QFREE(entry.second->m_data);
        }
        QFREE(entry.second);
    }
    m_glyphBitmaps.clear();
    m_kernTable.clear();
    // The fast tables hold plain pointers to what was just freed.
    std::fill(std::begin(m_fastDescs), std::end(m_fastDescs), nullptr);
    std::fill(std::begin(m_fastBitmaps), std::end(m_fastBitmaps), nullptr);
    m_asciiSteps.clear();
}

/// Asks the device to refresh every dirty page.
void CGxFont::UpdateTextures() {
    for (TEXTURECACHE& page : m_textureCache) {
        // The dirty mark is not reset here but in PasteWaitingGlyphs, once the pixels are really
        // up to date.
        if (page.InUse() && page.m_dirty) {
            GxuFontDeviceUpdatePage(page);
        }
    }
}

/// Pages in use (always the first n).
uint32_t CGxFont::GetNumCurrentTextures() const {
    uint32_t n = 0;
    bool emptyFound = false;
    for (const TEXTURECACHE& page : m_textureCache) {
        if (page.InUse()) {
            // Holds because PlaceCode opens the first unused page and ClearGlyphs empties them
            // together.
            QASSERT(!emptyFound);
            ++n;
        } else {
            emptyFound = true;
        }
    }
    return n;
}
