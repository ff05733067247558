// String batches: strings grouped by font, drawn page by page, and the
// cache of each batched string's projection and view.

#include <unordered_map>

#include "textures/StringBatch.h"

#include "gx/Gx.h"

namespace {

std::unordered_map<const CGxString*, STRINGVIEWMATRICES*>   g_stringViewMatrices;
std::vector<STRINGVIEWMATRICES*>                            g_freeStringMatrices;
std::vector<CGxStringBatch*>                                g_freeBatches;  // oldest first
CGxStringBatch                                              g_internalBatch;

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

CGxStringBatch::~CGxStringBatch() {
    Clear();
}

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
    GxRsPop();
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
