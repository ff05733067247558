// The minimap's tiles drawn directly through the device, for the benchmarks
// whose reference draws what the minimap frame draws: the tile quads the
// client's minimap module laid out about the player (MinimapQuads: their
// corners from the frame's corner, their tile and mask coordinates), each
// with its tile in the first texture stage and the round mask in the
// second, in the minimap frame's states (no culling, lighting, fog or
// depth, alpha blending).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "gx/Gx.h"
#include "math/Math.h"
#include "textures/Textures.h"
#include "worldframe/maps/Minimap.h"

// Pushes the render states and sets the minimap frame's; the caller pops
// them once its minimap's draws are done.
inline void BenchMinimapStates() {
    GxRsPush();
    for (EGxRenderState off : {GxRs_Culling, GxRs_Lighting, GxRs_Fogging, GxRs_DepthTest, GxRs_DepthWrite}) {
        GxRsSet(off, 0);
    }
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
}

// The drawn tile quads of a minimap frame whose rectangle is RECT, masked by
// MASK, in COLOUR; the second stage is left off after them.
inline void BenchMinimapTiles(const NVeltrax::CRect& rect, CGxTex* mask, const NVeltrax::CImVector& colour) {
    using NVeltrax::C3Vector;
    static const C3Vector kNormal(0.0f, 0.0f, 1.0f);
    static const uint16_t kIndices[4] = {0, 2, 1, 3};
    const NVeltrax::CImVector colours[4] = {colour, colour, colour, colour};
    const QUADDATA* quads = MinimapQuads();
    for (int i = 0; i < 4; ++i) {
        if (!(quads[i].flags & QUADDATA::DRAWN) || quads[i].texture == nullptr) {
            continue;
        }
        C3Vector placed[4];
        for (int k = 0; k < 4; ++k) {
            placed[k] = C3Vector(rect.minx + quads[i].vertices[k].x, rect.miny + quads[i].vertices[k].y, 0.0f);
        }
        GxRsSet(GxRs_Texture0, static_cast<void*>(TextureGetGxTex(quads[i].texture, 0, nullptr)));
        GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(mask));
        GxRsSet(GxRs_TexBlend0, 1);
        GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), 1);
        GxPrimLockVertexPtrs(4, placed, 12, &kNormal, 0, colours, 4, nullptr, 0, quads[i].tileCoords, 8,
                             quads[i].maskCoords, 8);
        GxPrimDrawElements(GxPrim_TriangleStrip, 4, kIndices);
        GxPrimUnlockVertexPtrs();
    }
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(nullptr));
}
