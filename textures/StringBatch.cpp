// String batches: strings grouped by font, drawn page by page, and the
// cache of each batched string's projection and view.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "textures/StringBatch.h"

#include "gx/Gx.h"

namespace {

std::unordered_map<const CGxString*, STRINGVIEWMATRICES*> g_stringViewMatrices;
std::vector<STRINGVIEWMATRICES*> g_freeStringMatrices;
std::vector<CGxStringBatch*> g_freeBatches;  // oldest first
CGxStringBatch g_internalBatch;

// Quads of one device draw: the fewer of what 16-bit indices reach and what
// the device takes in one vertex lock.
constexpr uint32_t kQuadsPerDraw = std::min<uint32_t>(GXU_MAX_GLYPHS_PER_DRAW, Gx_MaxVertices / 4);

// The glyph quads of consecutive strings of one page that share their
// projection and render states, moved to the strings' anchors (and the
// shadows by their offsets) so that one vertex lock and one draw take what
// would be one draw per string and pass. Quads keep the order of the
// per-string draws: string by string, lines from last to first, the shadow
// pass of each piece before its text pass.
class PageQuads {
public:
    void Add(const TEXTLINETEXTURE& record, const std::vector<CImVector>& colors, const CImVector& single, float dx,
             float dy) {
        uint32_t quads = uint32_t(record.m_verts.size() / 4);
        for (uint32_t q = 0; q < quads; ++q) {
            if (m_quads == kQuadsPerDraw) {
                Flush();
            }
            bool perVertex = colors.size() >= size_t(q + 1) * 4;
            for (uint32_t k = 0; k < 4; ++k) {
                const VERT& v = record.m_verts[size_t(q) * 4 + k];
                m_positions.push_back(C3Vector(v.pos.x + dx, v.pos.y + dy, v.pos.z));
                m_texcoords.push_back(v.tc);
                m_colors.push_back(perVertex ? colors[size_t(q) * 4 + k] : single);
            }
            ++m_quads;
        }
    }
    // Draws what was gathered, in draws of at most one vertex lock.
    void Flush() {
        if (m_quads == 0) {
            return;
        }
        if (m_indices.empty()) {
            m_indices.resize(size_t(kQuadsPerDraw) * 6);
            for (uint32_t k = 0; k < kQuadsPerDraw; ++k) {
                uint16_t b = uint16_t(4 * k);
                uint16_t quad[6] = {
                    b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
                std::copy(quad, quad + 6, m_indices.begin() + size_t(k) * 6);
            }
        }
        GxPrimLockVertexPtrs(4 * m_quads, m_positions.data(), sizeof(C3Vector), nullptr, 0, m_colors.data(),
                             sizeof(CImVector), nullptr, 0, m_texcoords.data(), sizeof(C2Vector), nullptr, 0);
        GxPrimDrawElements(GxPrim_Triangles, 6 * m_quads, m_indices.data());
        GxPrimUnlockVertexPtrs();
        m_positions.clear();
        m_texcoords.clear();
        m_colors.clear();
        m_quads = 0;
    }

private:
    std::vector<C3Vector> m_positions;
    std::vector<C2Vector> m_texcoords;
    std::vector<CImVector> m_colors;
    std::vector<uint16_t> m_indices;
    uint32_t m_quads = 0;
};

PageQuads g_pageQuads;

/// Gathers the string's pieces of one page, lines from last to first, each
/// one's shadow before its text, moved by (dx, dy).
void BatchPage(const CGxString& string, uint32_t page, PageQuads& quads, float dx, float dy) {
    bool shadow = (string.m_flags & EGxStringFlags_DropShadow) != 0;
    float sx = shadow ? std::floor(ScreenToPixelWidth(0, string.m_shadowOffset.x)) : 0.0f;
    float sy = shadow ? std::floor(ScreenToPixelHeight(0, string.m_shadowOffset.y)) : 0.0f;
    for (size_t i = string.m_textBlock.m_lines.size(); i-- > 0;) {
        IGXUTEXTLINE* line = string.m_textBlock.m_lines[i];
        if (page >= line->m_textures.size()) {
            continue;
        }
        const TEXTLINETEXTURE& record = *line->m_textures[page];
        if (!TEXTLINETEXTURE::PreparePage(page, string.m_currentFace)) {
            continue;
        }
        if (record.m_verts.empty() || record.m_indices.empty()) {
            continue;
        }
        if (shadow) {
            quads.Add(record, record.m_shadowColors, string.m_shadowColor, sx + dx, sy + dy);
        }
        quads.Add(record, record.m_colors, string.m_color, dx, dy);
    }
}


// True for a matrix that only moves x and y.
bool IsTranslation(const C44Matrix& m) {
    C44Matrix moved;
    moved.m30 = m.m30;
    moved.m31 = m.m31;
    return !(m != moved);
}

}  // namespace

/// The string's matrix record, made or taken from the free list when missing.
STRINGVIEWMATRICES* GetNewStringMatrix(const CGxString* string) {
    auto found = g_stringViewMatrices.find(string);
    if (found != g_stringViewMatrices.end()) {
        return found->second;
    }
    STRINGVIEWMATRICES* record;
    if (!g_freeStringMatrices.empty()) {
        record = g_freeStringMatrices.back();
        g_freeStringMatrices.pop_back();
        *record = STRINGVIEWMATRICES();
    } else {
        record = new STRINGVIEWMATRICES();
    }
    record->key = string;
    g_stringViewMatrices[string] = record;
    return record;
}

STRINGVIEWMATRICES* FindStringMatrix(const CGxString* string) {
    auto found = g_stringViewMatrices.find(string);
    return found == g_stringViewMatrices.end() ? nullptr : found->second;
}

/// Moves the string's matrix record, if any, to the free list.
void CGxString::ClearStringMatrixEntry() {
    auto found = g_stringViewMatrices.find(this);
    if (found == g_stringViewMatrices.end()) {
        return;
    }
    found->second->key = nullptr;
    g_freeStringMatrices.push_back(found->second);
    g_stringViewMatrices.erase(found);
}

/// Takes the string out of the batch it is in.
void CGxString::LeaveBatch() {
    if (m_batch) {
        m_batch->m_strings.erase(m_batchPos);
        m_batch = nullptr;
    }
}

/// The strings leave the node and lose their cached matrices.
BATCHEDRENDERFONTDESC::~BATCHEDRENDERFONTDESC() {
    for (CGxString* string : m_strings) {
        string->ClearStringMatrixEntry();
        string->m_batch = nullptr;
    }
    m_strings.clear();
}

/// Links the string at the end of its font's node (leaving any batch it was in).
void CGxStringBatch::AddString(CGxString* string) {
    QASSERT(string);
    CGxFont* currentFace = string->m_currentFace;
    QASSERT(currentFace);
    BATCHEDRENDERFONTDESC* batchDesc = nullptr;
    for (BATCHEDRENDERFONTDESC* desc : m_fontDescs) {
        if (desc->face == currentFace) {
            batchDesc = desc;
            break;
        }
    }
    if (!batchDesc) {
        batchDesc = new BATCHEDRENDERFONTDESC();
        batchDesc->face = currentFace;
        m_fontDescs.push_back(batchDesc);
    }
    QASSERT(batchDesc->face == currentFace);
    string->LeaveBatch();
    string->m_batchPos = batchDesc->m_strings.insert(batchDesc->m_strings.end(), string);
    string->m_batch = batchDesc;
}

/// Deletes every font node; the strings leave the batch.
void CGxStringBatch::Clear() {
    for (BATCHEDRENDERFONTDESC* desc : m_fontDescs) {
        delete desc;
    }
    m_fontDescs.clear();
}

CGxStringBatch::~CGxStringBatch() { Clear(); }

/// Renders every font node, keeping the caller's projection and view.
void CGxStringBatch::RenderBatch() {
    if (!g_theGxDevicePtr || m_fontDescs.empty()) {
        return;
    }
    C44Matrix projection, view;
    GxXformProjection(projection);
    GxXformView(view);
    for (BATCHEDRENDERFONTDESC* desc : m_fontDescs) {
        desc->RenderBatch();
    }
    GxXformSetProjection(projection);
    GxXformSetView(view);
}

/// The strings of one font, page 0 of all of them first, then page 1...
void BATCHEDRENDERFONTDESC::RenderBatch() {
    QASSERT(face);
    GxRsPush();
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_Lighting, int32_t(0));
    float minX, maxX, minY, maxY, minZ, maxZ;
    GxXformViewport(minX, maxX, minY, maxY, minZ, maxZ);
    float W = float(g_widthPixels), H = float(g_heightPixels);
    // Strings are drawn together when nothing but their own translations
    // tell them apart; a caller's world matrix would apply to the text pass
    // alone, so with one the strings are drawn one by one.
    C44Matrix world;
    GxXform(GxXform_World, world);
    if (world != C44Matrix()) {
        RenderStringByString(minX, maxX, minY, maxY, W, H);
        GxRsPop();
        return;
    }
    const C44Matrix identity;
    for (uint32_t page = 0; page < GXU_FONT_PAGES; ++page) {
        const STRINGVIEWMATRICES* run = nullptr;  // the string whose projection and states are set
        int32_t runWorld = -1;
        for (CGxString* string : m_strings) {
            int32_t isWorld = (string->m_flags & EGxStringFlags_World) ? 1 : 0;
            STRINGVIEWMATRICES* record = FindStringMatrix(string);
            if (!record) {
                record = GetNewStringMatrix(string);
                string->BuildProjection(&record->m_projection, minX, maxX, minY, maxY, W, H);
                string->BuildView(&record->m_view, maxX - minX, maxY - minY);
            }
            if (!string->m_currentFace || string->m_textBlock.m_lines.empty()) {
                continue;
            }
            bool joins = run && runWorld == isWorld && !(run->m_projection != record->m_projection) &&
                         IsTranslation(record->m_view);
            if (!joins) {
                g_pageQuads.Flush();
                GxRsSet(GxRs_DepthWrite, isWorld);
                GxRsSet(GxRs_DepthTest, isWorld);
                GxRsSet(GxRs_Fogging, isWorld);
                GxXformSetProjection(record->m_projection);
                if (!IsTranslation(record->m_view)) {
                    GxXformSetView(record->m_view);
                    string->RenderTexture(false, page);
                    run = nullptr;
                    continue;
                }
                GxXformSetView(identity);
                run = record;
                runWorld = isWorld;
            }
            BatchPage(*string, page, g_pageQuads, record->m_view.m30, record->m_view.m31);
        }
        g_pageQuads.Flush();
    }
    GxRsPop();
}

/// Every page of every string, each drawn with its own matrices.
void BATCHEDRENDERFONTDESC::RenderStringByString(float minX, float maxX, float minY, float maxY, float W, float H) {
    for (uint32_t page = 0; page < GXU_FONT_PAGES; ++page) {
        for (CGxString* string : m_strings) {
            int32_t world = (string->m_flags & EGxStringFlags_World) ? 1 : 0;
            GxRsSet(GxRs_DepthWrite, world);
            GxRsSet(GxRs_DepthTest, world);
            GxRsSet(GxRs_Fogging, world);
            STRINGVIEWMATRICES* record = FindStringMatrix(string);
            if (!record) {
                record = GetNewStringMatrix(string);
                string->BuildProjection(&record->m_projection, minX, maxX, minY, maxY, W, H);
                string->BuildView(&record->m_view, maxX - minX, maxY - minY);
            }
            GxXformSetProjection(record->m_projection);
            GxXformSetView(record->m_view);
            string->RenderTexture(false, page);
        }
    }
}

/// A batch from the free list, else a new one.
CGxStringBatch* GxuFontCreateBatch() {
    if (!g_freeBatches.empty()) {
        CGxStringBatch* batch = g_freeBatches.front();
        g_freeBatches.erase(g_freeBatches.begin());
        return batch;
    }
    return new CGxStringBatch();
}

int GxuFontAddToBatch(CGxStringBatch* batch, CGxString* string) {
    if (!batch || !string) {
        return 0;
    }
    batch->AddString(string);
    return 1;
}

int GxuFontRenderBatch(CGxStringBatch* batch) {
    if (!batch) {
        return 0;
    }
    batch->RenderBatch();
    return 1;
}

int GxuFontClearBatch(CGxStringBatch* batch) {
    if (!batch) {
        return 0;
    }
    batch->Clear();
    return 1;
}

/// Empties the batch and keeps it for reuse.
int GxuFontDestroyBatch(CGxStringBatch* batch) {
    if (!batch) {
        return 0;
    }
    batch->Clear();
    g_freeBatches.push_back(batch);
    return 1;
}

int GxuFontAddToInternalBatch(CGxString* string) {
    if (!string) {
        return 0;
    }
    g_internalBatch.AddString(string);
    return 1;
}

/// Renders the internal batch, then empties it.
void GxuFontRenderInternalBatch() {
    g_internalBatch.RenderBatch();
    g_internalBatch.Clear();
}

/// Frees the free matrix records and the free batches; the internal batch
/// is emptied.
void GxuFontBatchShutdown() {
    g_internalBatch.Clear();
    for (STRINGVIEWMATRICES* record : g_freeStringMatrices) {
        delete record;
    }
    g_freeStringMatrices.clear();
    for (CGxStringBatch* batch : g_freeBatches) {
        delete batch;
    }
    g_freeBatches.clear();
}
