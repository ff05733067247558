/*
 * Reads lights from a binary light file into a LightGroup and converts them to world units.
 * LoadLightsAndFog checks the version and size, reads one short record per light, then four data
 * blocks per light; a failure at any step leaves the group empty. Positions, radii and fog
 * distances stay in file units until ResetLightPos is run, once, on the loaded group.
 */
#include <cstring>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "world/LightFile.h"

namespace {

LightGroup g_areaLights;

// A short read counts as failure, so callers never parse a partly filled buffer.
bool ReadExactly(QFile* file, void* buffer, uint32_t bytes) {
    uint32_t got = 0;
    return QFile::Read(file, buffer, bytes, &got, nullptr, nullptr) && got == bytes;
}

// Drops lights already read, so a failed load never leaves a half-filled group. The file is null
// when nothing was opened.
int Fail(QFile* file, LightGroup& group) {
    group.lights.clear();
    group.lights.shrink_to_fit();
    if (file != nullptr) {
        QFile::Close(file);
    }
    return 0;
}

}  // namespace

LightGroup& DayNightAreaLights() { return g_areaLights; }

// Reads one fixed-size block in a single call and unpacks it. All the counts are checked before
// the item is touched, so a false return leaves it as it was.
bool ReadSingleLightGroup(QFile* file, LightDataItem& item) {
    static_assert(LIGHT_BLOCK_BYTES == 72 + DN_TRACKS * LIGHT_TRACK_KEYS * 8 + 2 * 128 + 4 + 512 + 4);
    uint8_t block[LIGHT_BLOCK_BYTES];
    if (!ReadExactly(file, block, sizeof block)) {
        return false;
    }
    uint32_t counts[DN_TRACKS];
    for (uint32_t t = 0; t < DN_TRACKS; ++t) {
        counts[t] = QLoadU32(block + 4 * t);
        // A track's keys fill a fixed 256-byte slot, 8 bytes a key; a larger count would read into
        // the next track or past the block.
        if (counts[t] > LIGHT_TRACK_KEYS) {
            return false;
        }
    }
    const uint8_t* fogEnd = block + 4680;
    const uint8_t* fogStart = block + 4808;
    const uint8_t* sky = block + 4940;
    for (uint32_t t = 0; t < DN_TRACKS; ++t) {
        uint32_t n = counts[t];
        const uint8_t* keys = block + 72 + 256 * t;
        std::vector<LightKey>& track = item.tracks[t];
        track.resize(n);
        for (uint32_t k = 0; k < n; ++k) {
            track[k].time = int32_t(QLoadU32(keys + 8 * k));
            // Blue, green, red, an unused byte; every sampled colour is opaque.
            track[k].color = CImVector(0xFF000000u | (QLoadU32(keys + 8 * k + 4) & 0x00FFFFFFu));
        }
        // The fog and sky rows carry no count of their own: they run parallel to the keys of
        // tracks 7 and 9 and take their length.
        if (t == 7) {
            item.fogValues.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                item.fogValues[i] = C2Vector(QLoadF32(fogEnd + 4 * i), QLoadF32(fogStart + 4 * i));
            }
        } else if (t == 9) {
            item.sunValues.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                item.sunValues[i] = NVeltrax::C4Vector(QLoadF32(sky + 4 * i), QLoadF32(sky + 128 + 4 * i),
                                                       QLoadF32(sky + 256 + 4 * i), QLoadF32(sky + 384 + 4 * i));
            }
        }
        if (n == 0) {
            track.shrink_to_fit();
        }
    }
    item.skyDarkening = QLoadI32(block + 4936);
    item.reserved = QLoadU32(block + 5452);
    return true;
}

int LoadLightsAndFog(const char* path, LightGroup& group) {
    QFile* file = nullptr;
    if (path == nullptr || !QFile::Open(path, &file) || file == nullptr) {
        return Fail(nullptr, group);
    }
    uint8_t header[LIGHT_FILE_HEADER];
    if (!ReadExactly(file, header, sizeof header) || QLoadU32(header) != LIGHT_FILE_VERSION) {
        return Fail(file, group);
    }
    // The size must be the header and the records exactly: a count the file
    // cannot hold is refused before anything is made for it.
    uint32_t count = QLoadU32(header + 4);
    uint32_t high = 0;
    uint64_t size = uint64_t(QFile::GetFileSize(file, &high)) | (uint64_t(high) << 32);
    // Widened to 64 bits before multiplying, so a huge count cannot wrap round to a matching size.
    uint64_t expected = LIGHT_FILE_HEADER + uint64_t(count) * (LIGHT_RECORD_BYTES + 4 * LIGHT_BLOCK_BYTES);
    if (size != expected) {
        return Fail(file, group);
    }
    group.lights.resize(count);
    if (count == 0) {
        group.lights.shrink_to_fit();
    }
    for (LightData& light : group.lights) {
        uint8_t record[LIGHT_RECORD_BYTES];
        if (!ReadExactly(file, record, sizeof record)) {
            return Fail(file, group);
        }
        light.cell[0] = QLoadI32(record);
        light.cell[1] = QLoadI32(record + 4);
        light.lightId = QLoadU32(record + 8);
        light.position = C3Vector(QLoadF32(record + 12), QLoadF32(record + 16), QLoadF32(record + 20));
        light.innerRadius = QLoadF32(record + 24);
        light.outerRadius = QLoadF32(record + 28);
        std::memcpy(light.name, record + 32, sizeof light.name);
    }
    // A second pass, because the file holds all the records before the first block.
    for (LightData& light : group.lights) {
        for (LightDataItem& item : light.items) {
            if (!ReadSingleLightGroup(file, item)) {
                return Fail(file, group);
            }
        }
    }
    QFile::Close(file);
    return 1;
}

// Works in place, so a second call would scale everything again. With the map offset, file
// position (307200, 3600, 307200) becomes about (8533.3, 8533.3, 100); in a dungeon the offset is
// 0 and the two horizontal axes are only swapped, negated and scaled.
void ResetLightPos(LightGroup& group, bool dungeon) {
    const float k = 0.027777778f;
    const float o = dungeon ? 0.0f : 17066.666f;
    for (size_t i = 0; i < group.lights.size(); ++i) {
        LightData& light = group.lights[i];
        // The global light keeps its position and radii, but its fog is still converted below.
        if (i != 0) {
            C3Vector p = light.position;
            light.position = C3Vector(o - p.z * k, o - p.x * k, p.y * k);
            light.innerRadius *= k;
            light.outerRadius *= k;
        }
        for (LightDataItem& item : light.items) {
            for (C2Vector& fog : item.fogValues) {
                // Only the fog end is a distance; y is a fraction of it and has no unit.
                fog.x *= k;
            }
        }
    }
}
