#ifndef MATH_RANDOM_H
#define MATH_RANDOM_H

// The random generator behind every random draw of the client: a lagged
// combination of four walks through the fixed table gnoise32_. The caller
// owns the seed; copying one forks its sequence. Nothing is shared between
// seeds and no locks are taken.

#include <cstdint>

#include "math/Vector.h"

namespace NVeltrax {

extern const uint32_t gnoise32_[64];

class CRndSeed {
public:
    //                  interface
    CRndSeed() : m_value(0), m_tableIndices(0) {}
    explicit CRndSeed(uint32_t s) { SetSeed(s); }

    void SetSeed(uint32_t s);
    uint32_t Next();

    // The last value drawn (the seed itself right after SetSeed).
    uint32_t m_value;
    // Four byte lanes of word index × 4 into gnoise32_, lane 0 the most
    // significant; they walk 47, 53, 59 and 61 words.
    uint32_t m_tableIndices;
};

class CRandom {
public:
    //                  interface
    static uint32_t uint32_(CRndSeed& seed);
    static float float12_(CRndSeed& seed);   // [1, 2)
    static float float01_(CRndSeed& seed);   // [0, 1)
    static float floatm11_(CRndSeed& seed);  // [-1, 0) or (0, 1]
    static float angle_(CRndSeed& seed);     // [0, 2π)
    static uint32_t dice_(uint32_t sides, CRndSeed& seed);
    static C2Vector C2Vector_(CRndSeed& seed);
    static C3Vector C3Vector_(CRndSeed& seed);
    static C2Vector unit2V_(float angle);
    static C3Vector unit3V_(float z, float angle);

    // The float in [1, 2) whose mantissa is the low 23 bits of a value.
    static float UnitFloat(uint32_t value);
};

static_assert(sizeof(CRndSeed) == 8);

// ---------------------------------------------------------------------------

/// The value is the seed; each lane starts at (seed mod its length) words.
inline void CRndSeed::SetSeed(uint32_t s) {
    m_value = s;
    m_tableIndices = ((s % 47u) * 4u) << 24 | ((s % 53u) * 4u) << 16 | ((s % 59u) * 4u) << 8 | (s % 61u) * 4u;
}

/// One step: the lanes walk back 1, 3, 6 and 7 words, and the value gains
/// rotl(T0, 1) ^ rotl(T1, 2) ^ rotl(T2, 3) ^ T3 of the words they land on.
inline uint32_t CRndSeed::Next() {
    int32_t l0 = int32_t(m_tableIndices >> 24) - 4;
    int32_t l1 = int32_t((m_tableIndices >> 16) & 0xFF) - 12;
    int32_t l2 = int32_t((m_tableIndices >> 8) & 0xFF) - 24;
    int32_t l3 = int32_t(m_tableIndices & 0xFF) - 28;
    if (l0 < 0) {
        l0 += 188;
    }
    if (l1 < 0) {
        l1 += 212;
    }
    if (l2 < 0) {
        l2 += 236;
    }
    if (l3 < 0) {
        l3 += 244;
    }
    uint32_t t0 = gnoise32_[l0 >> 2];
    uint32_t t1 = gnoise32_[l1 >> 2];
    uint32_t t2 = gnoise32_[l2 >> 2];
    uint32_t t3 = gnoise32_[l3 >> 2];
    m_value += ((t0 << 1) | (t0 >> 31)) ^ ((t1 << 2) | (t1 >> 30)) ^ ((t2 << 3) | (t2 >> 29)) ^ t3;
    m_tableIndices = uint32_t(l0) << 24 | uint32_t(l1) << 16 | uint32_t(l2) << 8 | uint32_t(l3);
    return m_value;
}

inline uint32_t CRandom::uint32_(CRndSeed& seed) { return seed.Next(); }

inline float CRandom::UnitFloat(uint32_t value) {
    uint32_t bits = 0x3F800000u | (value & 0x007FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline float CRandom::float12_(CRndSeed& seed) { return UnitFloat(seed.Next()); }

inline float CRandom::float01_(CRndSeed& seed) { return UnitFloat(seed.Next()) - 1.0f; }

/// 2 - f in (0, 1] when the value's sign bit is set, else f - 2 in [-1, 0).
inline float CRandom::floatm11_(CRndSeed& seed) {
    uint32_t v = seed.Next();
    float f = UnitFloat(v);
    return (v & 0x80000000u) ? 2.0f - f : f - 2.0f;
}

inline float CRandom::angle_(CRndSeed& seed) { return 6.2831855f * (UnitFloat(seed.Next()) - 1.0f); }

/// An integer in [0, sides): the high word of sides × the next value.
inline uint32_t CRandom::dice_(uint32_t sides, CRndSeed& seed) {
    QASSERT(sides > 0);
    return CMath::mulhwu_(sides, seed.Next());
}

}  // namespace NVeltrax

// The client's global seed, seeded from the millisecond clock at start-up.
extern NVeltrax::CRndSeed g_rndSeed;

#endif
