#ifndef TEXTURES_STRINGBATCH_H
#define TEXTURES_STRINGBATCH_H

// Drawing text strings: one at a time with their own screen transform, or
// many through a batch that groups strings by font and draws them page by
// page, so that consecutive draws share a glyph page texture. Batched
// strings keep their projection and view in a cache until they move, leave
// the batch or the window size changes. Main thread only.

#include <cstdint>
#include <list>
#include <vector>

#include "textures/TextString.h"

// One font's strings inside a batch, in the order they were added.
struct BATCHEDRENDERFONTDESC {
    CGxFont* face = nullptr;
    std::list<CGxString*> m_strings;

    void RenderBatch();
    void RenderStringByString(float minX, float maxX, float minY, float maxY, float W, float H);
    ~BATCHEDRENDERFONTDESC();
};

// The cached transforms of one batched string.
struct STRINGVIEWMATRICES {
    const CGxString* key = nullptr;
    C44Matrix m_projection;
    C44Matrix m_view;
};

class CGxStringBatch {
public:
    //                      interface
    void AddString(CGxString* string);
    void RenderBatch();
    void Clear();
    bool IsEmpty() const { return m_fontDescs.empty(); }
    ~CGxStringBatch();

private:
    std::vector<BATCHEDRENDERFONTDESC*> m_fontDescs;  // in the order fonts were added
};

//                          interface: drawing and batches
int GxuFontRenderString(CGxFont* font, const char* text, float height, const C3Vector& position, CImVector color,
                        float blockWidth, float blockHeight, EGxFontVJusts vjust, EGxFontHJusts hjust, uint32_t flags,
                        float spacing, float unused);
void GxuFontRender(CGxString* string);
void GxuFontRender(CGxString* string, const C44Matrix& world);
CGxStringBatch* GxuFontCreateBatch();
int GxuFontAddToBatch(CGxStringBatch* batch, CGxString* string);
int GxuFontRenderBatch(CGxStringBatch* batch);
int GxuFontClearBatch(CGxStringBatch* batch);
int GxuFontDestroyBatch(CGxStringBatch* batch);
int GxuFontAddToInternalBatch(CGxString* string);
void GxuFontRenderInternalBatch();
// The string's matrix record, made (or taken from the free list) when missing.
STRINGVIEWMATRICES* GetNewStringMatrix(const CGxString* string);
// The string's matrix record, or null.
STRINGVIEWMATRICES* FindStringMatrix(const CGxString* string);
// The batch part of the library shutdown: matrix records and free batches.
void GxuFontBatchShutdown();

#endif
