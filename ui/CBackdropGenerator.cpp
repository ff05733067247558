// Backdrops: a background piece and up to eight border pieces of a frame.

#include "ui/CBackdropGenerator.h"

#include <algorithm>

#include "ui/CSimpleFrame.h"
#include "ui/CSimpleTexture.h"
#include "ui/Coordinate.h"
#include "ui/XMLTree.h"

using NVeltrax::CImVector;
using NVeltrax::CRect;

namespace {

// The value of each name serves three ways: slot in m_pieces, bit number in m_pieceMask (PIECE_TL
// is 4, BACKDROP_TOPLEFT is 1 << 4) and column in the edge image. Reordering one of these means
// reordering all three.
enum { PIECE_LEFT, PIECE_RIGHT, PIECE_TOP, PIECE_BOTTOM, PIECE_TL, PIECE_TR, PIECE_BL, PIECE_BR };

/// Border pieces need an edge file; without one only the background shows.
uint32_t UsablePieces(const CBackdropGenerator& b) {
    // A null or empty name yields a mask of 0, so SetOutput creates no border pieces and Generate
    // rewrites none, whatever m_pieceMask asks for.
    const char* border = b.m_border.GetString();
    return border && *border ? b.m_pieceMask : BACKDROPONLY;
}

// Corners go in the order top-left, bottom-left, top-right, bottom-right, with v growing
// downwards.
void SetCoords(CSimpleTexture* t, float u0, float v0, float u1, float v1, float u2, float v2, float u3, float v3) {
    const C2Vector c[4] = {C2Vector(u0, v0), C2Vector(u1, v1), C2Vector(u2, v2), C2Vector(u3, v3)};
    t->SetTexCoord(c);
}

}  // namespace

/// Creates and anchors the pieces on the frame.
void CBackdropGenerator::SetOutput(CSimpleFrame* frame) {
    QARGCHECK(frame, "CBackdropGenerator", __LINE__, "output", );
    // Files, insets, edge size and mask are read here once, so they must be set before this call;
    // later changes to them do not re-anchor the pieces.
    const float top = m_insets[0], bottom = m_insets[1], left = m_insets[2], right = m_insets[3];
    const char* bg = m_backgroundFile.GetString();
    if (bg && *bg) {
        auto* t = new CSimpleTexture(frame, DRAWLAYER_BACKGROUND, 1);
        // Offsets grow to the right and upwards, so the top and right insets are negated to move
        // inwards. Only the last anchor asks for a resize, once all four are in place.
        t->SetPoint(FRAMEPOINT_TOPLEFT, frame, FRAMEPOINT_TOPLEFT, left, -top, 0);
        t->SetPoint(FRAMEPOINT_TOPRIGHT, frame, FRAMEPOINT_TOPRIGHT, -right, -top, 0);
        t->SetPoint(FRAMEPOINT_BOTTOMLEFT, frame, FRAMEPOINT_BOTTOMLEFT, left, bottom, 0);
        t->SetPoint(FRAMEPOINT_BOTTOMRIGHT, frame, FRAMEPOINT_BOTTOMRIGHT, -right, bottom, 1);
        t->SetTexture(bg, m_tile);
        m_background = t;
    }
    uint32_t pieces = UsablePieces(*this);
    const char* edge = m_border.GetString();
    const float e = m_edgeSize;
    static const FRAMEPOINT kCorner[4] = {FRAMEPOINT_TOPLEFT, FRAMEPOINT_TOPRIGHT, FRAMEPOINT_BOTTOMLEFT,
                                          FRAMEPOINT_BOTTOMRIGHT};
    for (uint32_t i = 0; i < 8; ++i) {
        if (!(pieces & (1u << i))) {
            continue;
        }
        auto* t = new CSimpleTexture(frame, DRAWLAYER_BORDER, 1);
        switch (i) {
            case PIECE_LEFT:
                // An edge has a fixed thickness and is held at both ends, each pulled in by e to
                // leave room for the corners: on a frame 100 high with an edge size of 16, the
                // left piece is 68 high.
                t->SetWidth(e);
                t->SetPoint(FRAMEPOINT_TOPLEFT, frame, FRAMEPOINT_TOPLEFT, 0.0f, -e, 0);
                t->SetPoint(FRAMEPOINT_BOTTOMLEFT, frame, FRAMEPOINT_BOTTOMLEFT, 0.0f, e, 1);
                break;
            case PIECE_RIGHT:
                t->SetWidth(e);
                t->SetPoint(FRAMEPOINT_TOPRIGHT, frame, FRAMEPOINT_TOPRIGHT, 0.0f, -e, 0);
                t->SetPoint(FRAMEPOINT_BOTTOMRIGHT, frame, FRAMEPOINT_BOTTOMRIGHT, 0.0f, e, 1);
                break;
            case PIECE_TOP:
                t->SetHeight(e);
                t->SetPoint(FRAMEPOINT_TOPLEFT, frame, FRAMEPOINT_TOPLEFT, e, 0.0f, 0);
                t->SetPoint(FRAMEPOINT_TOPRIGHT, frame, FRAMEPOINT_TOPRIGHT, -e, 0.0f, 1);
                break;
            case PIECE_BOTTOM:
                t->SetHeight(e);
                t->SetPoint(FRAMEPOINT_BOTTOMLEFT, frame, FRAMEPOINT_BOTTOMLEFT, e, 0.0f, 0);
                t->SetPoint(FRAMEPOINT_BOTTOMRIGHT, frame, FRAMEPOINT_BOTTOMRIGHT, -e, 0.0f, 1);
                break;
            default: {
                // The order of kCorner must follow PIECE_TL to PIECE_BR. One anchor is enough
                // here, since width and height are both fixed.
                FRAMEPOINT p = kCorner[i - PIECE_TL];
                t->SetWidth(e);
                t->SetHeight(e);
                t->SetPoint(p, frame, p, 0.0f, 0.0f, 1);
                break;
            }
        }
        bool corner = i >= PIECE_TL;
        // Edges are tiled because Generate gives them coordinates beyond 1; a corner shows its
        // column exactly once.
        t->SetTexture(edge, corner ? 0 : 1);
        if (corner) {
            // Each column is an eighth of the image: the top-left corner (4) spans 0.5 to 0.625,
            // the bottom-right (7) 0.875 to 1. This does not depend on the frame's size, so
            // Generate leaves corners alone.
            float u0 = 0.125f * float(i);
            float u1 = u0 + 0.125f;
            SetCoords(t, u0, 0.0f, u0, 1.0f, u1, 0.0f, u1, 1.0f);
        }
        m_pieces[i] = t;
    }
}

/// Texture coordinates for the frame's size, then both colours again.
void CBackdropGenerator::Generate(const CRect* rect) {
    QARGCHECK(rect, "CBackdropGenerator", __LINE__, "rect", );
    float width = rect->maxx - rect->minx;
    float height = rect->maxy - rect->miny;
    // Guards the divisions below against an edge size of zero or less.
    float e = m_edgeSize > 0.0f ? m_edgeSize : 0.025f;
    // Repeats of the edge image between the two corners: width 100 with edge size 16 gives 6.25 -
    // 2 = 4.25, the fraction showing as a partial tile. A frame narrower than two corners gets 0
    // instead of a negative count.
    float across = std::max(0.0f, width / e - 2.0f);
    float along = std::max(0.0f, height / e - 2.0f);
    const char* bg = m_backgroundFile.GetString();
    if (bg && *bg && m_tile && m_background) {
        // Without a tile size the background repeats once per edge size.
        float t = m_tileSize != 0.0f ? m_tileSize : e;
        SetCoords(m_background, 0.0f, 0.0f, 0.0f, height / t, width / t, 0.0f, width / t, height / t);
    }
    uint32_t pieces = UsablePieces(*this);
    if ((pieces & BACKDROP_LEFT) && m_pieces[PIECE_LEFT]) {
        SetCoords(m_pieces[PIECE_LEFT], 0.0f, 0.0f, 0.0f, along, 0.125f, 0.0f, 0.125f, along);
    }
    if ((pieces & BACKDROP_RIGHT) && m_pieces[PIECE_RIGHT]) {
        SetCoords(m_pieces[PIECE_RIGHT], 0.125f, 0.0f, 0.125f, along, 0.25f, 0.0f, 0.25f, along);
    }
    if ((pieces & BACKDROP_TOP) && m_pieces[PIECE_TOP]) {
        // Horizontal strips are stored upright in the image, so they are turned a quarter
        // clockwise: u runs down the piece and v from its right end to its left. Swapping the
        // arguments into the left edge's order would smear the strip.
        SetCoords(m_pieces[PIECE_TOP], 0.25f, across, 0.375f, across, 0.25f, 0.0f, 0.375f, 0.0f);
    }
    if ((pieces & BACKDROP_BOTTOM) && m_pieces[PIECE_BOTTOM]) {
        SetCoords(m_pieces[PIECE_BOTTOM], 0.375f, across, 0.5f, across, 0.375f, 0.0f, 0.5f, 0.0f);
    }
    if (m_background) {
        m_background->SetVertexColor(m_backgroundColor);
    }
    SetBorderVertexColor(m_borderColor);
}

// The colour is stored even when there is no background piece yet; Generate applies it again once
// there is one.
void CBackdropGenerator::SetVertexColor(const CImVector& color) {
    m_backgroundColor = color;
    if (m_background) {
        m_background->SetVertexColor(color);
    }
}

void CBackdropGenerator::SetBorderVertexColor(const CImVector& color) {
    m_borderColor = color;
    // Slots are null for pieces the mask left out or before SetOutput has run.
    for (CSimpleTexture* piece : m_pieces) {
        if (piece) {
            piece->SetVertexColor(color);
        }
    }
}

/// bgFile, edgeFile, tile, TileSize, EdgeSize and BackgroundInsets; every
/// border piece is asked for.
void CBackdropGenerator::LoadXML(const XMLNode* node, CStatus* status) {
    m_pieceMask = BACKDROP_ALL;
    // This pass only warns about unknown children, and only with a status to write to; the values
    // are looked up by name below.
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        const char* name = child->GetName();
        if (QStrCmpI(name, "TileSize") != 0 && QStrCmpI(name, "EdgeSize") != 0 &&
            QStrCmpI(name, "BackgroundInsets") != 0 && status != nullptr) {
            status->Add(STATUS_WARNING, "Unknown child node in %s element: %s", node->GetName(), name);
        }
    }
    // An absent attribute or child leaves the member as it was, so the defaults survive a sparse
    // element.
    if (const char* bg = node->GetAttributeByName("bgFile")) {
        m_backgroundFile.Copy(bg);
    }
    if (const char* edge = node->GetAttributeByName("edgeFile")) {
        m_border.Copy(edge);
    }
    if (const char* tile = node->GetAttributeByName("tile")) {
        m_tile = StringToBOOL(tile) ? 1 : 0;
    }
    float v = 0.0f;
    if (const XMLNode* n = node->GetChildByName("TileSize"); n && LoadXML_Value(n, v, status)) {
        m_tileSize = v;
    }
    if (const XMLNode* n = node->GetChildByName("EdgeSize"); n && LoadXML_Value(n, v, status)) {
        // A size of zero or less is ignored and the former edge size stays, while a tile size of 0
        // is accepted and makes Generate fall back to the edge size.
        if (v > 0.0f) {
            m_edgeSize = v;
        }
    }
    if (const XMLNode* n = node->GetChildByName("BackgroundInsets")) {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        if (LoadXML_Insets(n, left, right, top, bottom, status)) {
            // The array's order (top, bottom, left, right) differs from that of the reader's
            // arguments; SetOutput relies on it.
            m_insets[0] = top;
            m_insets[1] = bottom;
            m_insets[2] = left;
            m_insets[3] = right;
        }
    }
}

// Returns a new generator that the caller must keep, or null without a frame. LoadXML has to come
// before SetOutput, which builds the pieces from what was read.
CBackdropGenerator* LoadXML_Backdrop(const XMLNode* node, CSimpleFrame* frame, CStatus* status) {
    if (!frame) {
        return nullptr;
    }
    auto* backdrop = new CBackdropGenerator;
    backdrop->LoadXML(node, status);
    backdrop->SetOutput(frame);
    CRect rect;
    // A frame not yet laid out has no rectangle; the edge coordinates and stored colours then wait
    // for a later Generate.
    if (frame->GetRect(&rect)) {
        backdrop->Generate(&rect);
    }
    return backdrop;
}
