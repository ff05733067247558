#ifndef DB_DBSPELLVISUAL_H
#define DB_DBSPELLVISUAL_H

// Record logic of the spell visuals: the aura-type table built from
// SpellAuraNames, and camera shakes.

#include <cstdint>

#include "db/DBRecords.h"

constexpr int32_t NUM_SPELL_AURA_TYPES = 131;
// Camera shakes this far from the camera (yards) or farther are not added.
constexpr float CAMERA_SHAKE_MAX_DISTANCE = 80.0f;

// One SpellAuraNames row per aura type 0 to 130.
class SpellAuraNameTable {
public:
    //                  interface
    // Fills the table from the rows (last to first; types of 131 or more and
    // negative types are skipped); false with the report text on a type given
    // twice or missing (the table is then empty).
    bool Build(char* error, uint32_t errorSize);
    // The row of an aura type, or null outside 0..130 or before Build.
    const SpellAuraNamesRec* Get(int32_t auraType) const;

private:
    void Clear();

    const SpellAuraNamesRec* m_names[NUM_SPELL_AURA_TYPES] = {};
};

//                      interface
// Amplitude a shake is added with at `distance` yards: 1/36 of the row's,
// attenuated by 0.7^((d - 9) / 9) from 9 yards on; false from 80 yards on.
bool CameraShakeAmplitude(const CameraShakesRec& rec, float distance, float* amplitude);
// Offset of a running shake `elapsed` seconds after it started; false once
// its time is up. A direction other than 0, 1 or 2 moves nothing.
bool CameraShakeOffset(const CameraShakesRec& rec, float amplitude, float elapsed, float* offset);

#endif
