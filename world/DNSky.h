#ifndef WORLD_DNSKY_H
#define WORLD_DNSKY_H

// The sky dome: seven rings from the zenith to the nadir around the camera,
// cut at the horizon plane through the eye (ring 5), drawn as six strips
// whose vertex colours the frame's sky pass sets from the current light.

#include <cstdint>
#include <vector>

#include "math/Math.h"

class DNSky {
public:
    enum : uint32_t { RINGS = 7, SEGMENTS = 24, MAX_VERTS = 168, NUM_INDICES = 300 };

    // Builds the rings and strips for a dome of radius `radius`.
    void GenSphere(float radius);
    // The index of ring `ring`'s first vertex (0 the zenith, 121 the nadir).
    static uint16_t RingStart(uint32_t ring);

    std::vector<NVeltrax::C3Vector> m_verts;
    std::vector<NVeltrax::CImVector> m_colors;
    std::vector<uint16_t> m_indices;
    uint32_t m_segments = SEGMENTS;
    uint16_t m_numVerts = 0;
    uint16_t m_numIndices = 0;
    // Counts the builds: the sky pass keeps its colours while it holds.
    uint32_t m_generation = 0;

    // The rings' polar angles as fractions of pi.
    static const float m_stripSizes[RINGS];
    // (day fraction, value): how much the sky darkens over the day.
    static const NVeltrax::C2Vector m_darkTable[6];
    // (fraction of a turn, value): the sky's brightening around the dome.
    static const NVeltrax::C2Vector m_fadeTable[6];
};

//                      interface
DNSky& DayNightSky();

#endif
