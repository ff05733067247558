// Render batches: textured quads grouped by device texture, then the text of
// the layer, then draw callbacks; and the drawing of one batch.

#include "ui/CRenderBatch.h"

#include <algorithm>
#include <functional>

#include "base/Quarn.h"
#include "textures/Textures.h"

namespace {

// Collects quads, text and callbacks for one layer and later draws them in that fixed order. Clear
// empties the batch, the Queue calls fill it, and Finish sorts the quads so that DrawBatch sets a
// texture only where a run of equal ones starts. Quads hold pointers to their vertex arrays, so
// those arrays must outlive the last draw of the batch.
const NVeltrax::C3Vector s_normal(0.0f, 0.0f, 1.0f);
const uint16_t s_indices[4] = {0, 1, 2, 3};

}  // namespace

CRenderBatch::CRenderBatch() = default;

CRenderBatch::~CRenderBatch() { Clear(); }

/// Empties the batch; the quad array keeps its capacity.
void CRenderBatch::Clear() {
    m_quads.clear();
    if (m_stringbatch != nullptr) {
        GxuFontDestroyBatch(m_stringbatch);
        m_stringbatch = nullptr;
    }
    m_callbacks.clear();
    m_count = 0;
}

void CRenderBatch::QueueQuad(const CSimpleBatchedTexture& quad) {
    m_quads.push_back(quad);
    ++m_count;
}

void CRenderBatch::QueueString(CGxString* string) {
    if (string == nullptr) {
        return;
    }
    if (m_stringbatch == nullptr) {
        // When creation fails the string is dropped and m_count stays as it was.
        m_stringbatch = GxuFontCreateBatch();
        if (m_stringbatch == nullptr) {
            QErrDisplayError(QERR_ASSERTION, "CSimpleRender", __LINE__, "m_stringbatch", false, 1);
            return;
        }
    }
    GxuFontAddToBatch(m_stringbatch, string);
    ++m_count;
}

void CRenderBatch::QueueCallback(CALLBACK function, void* param) {
    m_callbacks.push_back(CALLBACKNODE{function, param});
    ++m_count;
}

/// Groups the quads by texture.
void CRenderBatch::Finish() {
    if (m_quads.size() > 1) {
        // std::sort is not stable: quads with the same texture come out in no promised order.
        std::sort(m_quads.begin(), m_quads.end(), SortByTexture);
    }
}

bool SortByTexture(const CSimpleBatchedTexture& a, const CSimpleBatchedTexture& b) {
    // std::less gives a total order even for unrelated pointers, which a plain < does not promise.
    return std::less<const CGxTex*>()(a.texture, b.texture);
}

/// Quads (render states saved around them), then text, then callbacks.
void CSimpleRender::DrawBatch(const CRenderBatch* batch) {
    const std::vector<CSimpleBatchedTexture>& quads = batch->Quads();
    if (!quads.empty()) {
        GxRsPush();
        GxRsSet(GxRs_Lighting, int32_t(0));
        GxRsSet(GxRs_Fogging, int32_t(0));
        GxRsSet(GxRs_DepthTest, int32_t(0));
        GxRsSet(GxRs_DepthWrite, int32_t(0));
        const CGxTex* current = nullptr;
        for (const CSimpleBatchedTexture& quad : quads) {
            // The first quad needs its own test: a null texture equals the initial current, and
            // Texture0 would otherwise keep its earlier value.
            if (quad.texture != current || &quad == &quads.front()) {
                GxRsSet(GxRs_Texture0, static_cast<void*>(quad.texture));
                current = quad.texture;
            }
            EGxBlend blend = quad.blend;
            // Quads without a colour stream keep their own blend mode.
            if (quad.colors != nullptr && blend < GxBlend_Alpha) {
                blend = GxBlend_Alpha;
            }
            GxRsSet(GxRs_BlendingMode, int32_t(blend));
            // Strides 12 and 8 are three and two floats; stride 0 repeats the one normal for all
            // four vertices.
            GxPrimLockVertexPtrs(4, quad.positions, 12, &s_normal, 0, quad.colors,
                                 quad.colors != nullptr ? quad.colorStride : 0, nullptr, 0, quad.texCoords, 8, nullptr,
                                 0);
            GxPrimDrawElements(GxPrim_TriangleStrip, 4, s_indices);
            GxPrimUnlockVertexPtrs();
        }
        GxRsPop();
    }
    if (batch->StringBatch() != nullptr) {
        GxuFontRenderBatch(batch->StringBatch());
    }
    for (const CRenderBatch::CALLBACKNODE& node : batch->Callbacks()) {
        node.function(node.param);
    }
}
