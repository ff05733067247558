#ifndef UI_CBACKDROPGENERATOR_H
#define UI_CBACKDROPGENERATOR_H

// A frame's background and border from two images: the background stretched
// or tiled over the frame less its insets (draw layer BACKGROUND), and an
// edge image of eight pieces side by side (left, right, top, bottom edges,
// then the four corners) drawn around it (draw layer BORDER). The pieces are
// anchored once; a change of the frame's size only rewrites their texture
// coordinates, so tiled images repeat a whole number of times per edge size.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

class CSimpleFrame;
class CSimpleTexture;
class CStatus;
class XMLNode;

enum : uint32_t {
    BACKDROPONLY = 0,
    BACKDROP_LEFT = 0x1,
    BACKDROP_RIGHT = 0x2,
    BACKDROP_TOP = 0x4,
    BACKDROP_BOTTOM = 0x8,
    BACKDROP_TOPLEFT = 0x10,
    BACKDROP_TOPRIGHT = 0x20,
    BACKDROP_BOTTOMLEFT = 0x40,
    BACKDROP_BOTTOMRIGHT = 0x80,
    BACKDROP_ALL = 0xFF,
};

class CBackdropGenerator {
public:
    //                  interface
    CBackdropGenerator() = default;
    void SetOutput(CSimpleFrame* frame);
    void Generate(const NVeltrax::CRect* rect);
    void SetVertexColor(const NVeltrax::CImVector& color);
    void SetBorderVertexColor(const NVeltrax::CImVector& color);
    // Reads a Backdrop element's files, tile flag, sizes and insets.
    void LoadXML(const XMLNode* node, CStatus* status);

    CBackdropGenerator(const CBackdropGenerator&) = delete;
    CBackdropGenerator& operator=(const CBackdropGenerator&) = delete;

    CSimpleTexture* m_background = nullptr;
    // left, right, top, bottom, top-left, top-right, bottom-left, bottom-right
    CSimpleTexture* m_pieces[8] = {};
    RCString m_backgroundFile;
    RCString m_border;
    uint32_t m_pieceMask = BACKDROPONLY;
    int32_t m_tile = 0;
    float m_edgeSize = 0.025f;
    float m_tileSize = 0.0f;
    float m_insets[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // top, bottom, left, right
    NVeltrax::CImVector m_backgroundColor = NVeltrax::CImVector(0xFFFFFFFFu);
    NVeltrax::CImVector m_borderColor = NVeltrax::CImVector(0xFFFFFFFFu);
};

// The frame side: the loader of Backdrop elements and the frame's calls
// into its generator, installed with the region loaders.
CBackdropGenerator* LoadXML_Backdrop(const XMLNode* node, CSimpleFrame* frame, CStatus* status);

#endif
