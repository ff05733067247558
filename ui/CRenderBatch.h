#ifndef UI_CRENDERBATCH_H
#define UI_CRENDERBATCH_H

// The draw list of one draw layer at one place in the drawing order: textured
// quads grouped by device texture, then text strings, then draw callbacks.
// A batch is rebuilt (Clear, the frames' OnFrameRender, Finish) only when its
// layer changed, and drawn every frame by CSimpleRender::DrawBatch.

#include <cstdint>
#include <vector>

#include "gx/Gx.h"
#include "math/Math.h"

class CGxStringBatch;
class CGxString;
class CGxTex;
class CSimpleTexture;

// One textured quad. The arrays are the texture's own, read in place at draw
// time; vertices run top-left, bottom-left, top-right, bottom-right.
struct CSimpleBatchedTexture {
    CGxTex* texture;
    const NVeltrax::C3Vector* positions;
    const NVeltrax::C2Vector* texCoords;
    EGxBlend blend;
    const NVeltrax::CImVector* colors;  // null: no colour stream
    uint32_t colorStride;               // 0: one colour for all four vertices
};

class CRenderBatch {
public:
    using CALLBACK = void (*)(void* param);
    struct CALLBACKNODE {
        CALLBACK function;
        void* param;
    };

    //                  interface
    CRenderBatch();
    virtual ~CRenderBatch();
    void Clear();
    // Appends the quad of a texture region (defined with the textures).
    void QueueTexture(CSimpleTexture* texture);
    void QueueQuad(const CSimpleBatchedTexture& quad);
    // Adds a built text string; the string batch is made on the first one.
    void QueueString(CGxString* string);
    void QueueCallback(CALLBACK function, void* param);
    void Finish();
    uint32_t ItemCount() const { return m_count; }
    const std::vector<CSimpleBatchedTexture>& Quads() const { return m_quads; }
    CGxStringBatch* StringBatch() const { return m_stringbatch; }
    const std::vector<CALLBACKNODE>& Callbacks() const { return m_callbacks; }

    CRenderBatch(const CRenderBatch&) = delete;
    CRenderBatch& operator=(const CRenderBatch&) = delete;

private:
    uint32_t m_count = 0;
    std::vector<CSimpleBatchedTexture> m_quads;
    CGxStringBatch* m_stringbatch = nullptr;
    std::vector<CALLBACKNODE> m_callbacks;
};

// Orders quads by the identity of their device texture: a strict weak order,
// so equal textures form one run.
bool SortByTexture(const CSimpleBatchedTexture& a, const CSimpleBatchedTexture& b);

namespace CSimpleRender {
// Draws one batch under the projection the caller set up.
void DrawBatch(const CRenderBatch* batch);
}  // namespace CSimpleRender

#endif
