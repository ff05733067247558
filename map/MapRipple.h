#ifndef MAP_MAPRIPPLE_H
#define MAP_MAPRIPPLE_H

// Water ripples: splash and wake decals that units leave on liquid
// surfaces, drawn over the water triangles found under them when started.

#include <cstdint>

#include "map/MapBase.h"

struct Water0Ripple {
    // The most water surface points (corners of whole triangles) a ripple
    // keeps; triangles past it are left out.
    enum : uint32_t { MAX_POINTS = 384 };

    // Starts the record at `pos`; the fade-in takes the first 40 % of the
    // life, the fade-out the rest. Returns the number of surface points
    // found (0: no water under it).
    uint32_t Init(const C3Vector& pos, float angle, float size, float maxAlpha, float life, float speed, int32_t wake);

    C3Vector centre;
    float angle = 0.0f;
    float size = 0.0f;
    float growth = 0.0f;
    float alpha = 0.0f;
    float maxAlpha = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float endTime = 0.0f;
    uint32_t texIndex = 0;
    uint32_t pointCount = 0;
    C3Vector points[MAX_POINTS];
    TQLink<Water0Ripple> listLink;
    TQLink<Water0Ripple> drawLink;
};

//                      interface
// The texture transforms of a decal over `box` projected down the z axis:
// t0 maps the box's x and y to 0..1 (after `extra`, when given), t1 gives
// the fade coordinate from z. Positions are world ones when `worldSpace` is
// set, else relative to the camera. A box thinner than 0.001 in x or y
// leaves both matrices as they are.
void ProjectTex2dMakeMatrices(C44Matrix& t0, C44Matrix& t1, const CAaBox& box, const C44Matrix* extra, float fadeOffset,
                              int32_t worldSpace);
// The ripple records (128: 0 to 31 the player's, 32 to 127 other units').
Water0Ripple* MapRippleRecord(uint32_t index);
uint32_t MapRippleLiveCount();

#endif
