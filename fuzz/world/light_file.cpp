// Fuzzes the map light file reader: the input is a light file, read into
// one group kept across inputs (so a file also overwrites the lights of the
// one before), converted to world units and sampled. A refused file leaves
// the group empty; a read one holds the file's lights with at most 32 keys
// a track and one fog key per key of track 7, one sky key per key of track 9.
// The read lights then light a day of frames, forward and back, through
// the segments and samples the lighting keeps between frames.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "archive/Archive.h"
#include "events/Events.h"
#include "fuzz/FuzzFolder.h"
#include "world/World.h"

namespace {

std::string& Folder() {
    static std::string s_dir;
    return s_dir;
}

bool Start() {
    Folder() = FuzzFolder();
    std::error_code ec;
    std::filesystem::create_directories(Folder(), ec);
    if (ec) {
        return false;
    }
    QFile::SetBasePath(Folder().c_str());
    std::atexit([] {
        DayNightDestroy();
        CVar::Destroy();  // the sky controls the lighting registered
        ConsoleCommandDestroy();
        DayNightAreaLights() = LightGroup();
        QFile::Destroy();
        QRegDestroy();
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_started = Start();
    if (!s_started || size > (1u << 20)) {
        return 0;
    }
    std::string path = Folder() + "lights.lit";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) {
        return 0;
    }
    LightGroup& group = DayNightAreaLights();
    int ok = LoadLightsAndFog("lights.lit", group);
    ResetLightPos(group, size > 0 && (data[0] & 1) != 0);
    if (ok == 0) {
        if (!group.lights.empty()) {
            std::abort();
        }
        return 0;
    }
    if (size < 8) {
        std::abort();
    }
    uint32_t count = 0;
    std::memcpy(&count, data + 4, 4);
    if (group.lights.size() != count) {
        std::abort();
    }
    for (const LightData& light : group.lights) {
        for (const LightDataItem& item : light.items) {
            for (const auto& track : item.tracks) {
                if (track.size() > 32) {
                    std::abort();
                }
            }
            if (item.fogValues.size() != item.tracks[7].size() || item.sunValues.size() != item.tracks[9].size()) {
                std::abort();
            }
            for (int32_t time : {0, 719, 1440, 2879}) {
                CurrentLight out;
                CalcLightColors(time, out, item);
            }
        }
    }
    // The lighting takes a copy and clears the group when it ends: the
    // group stays for the next input.
    LightGroup kept = group;
    DayNightInitialize(&kept);
    DNInfo* dn = DayNightGetInfo();
    dn->farClip = 500.0f;
    // The camera at the last light, where the file's place is one a camera
    // can have (the camera's place never comes from the file).
    if (!group.lights.empty()) {
        const C3Vector& p = group.lights.back().position;
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
            dn->cameraPos = p;
        }
    }
    for (float p : {0.0f, 0.1f, 0.1f, 0.2501f, 0.5f, 0.75f, 0.999f, 0.3f, 1.0f}) {
        dn->dayProgression = p;
        DayNightUpdateLighting();
    }
    DayNightDestroy();
    group = std::move(kept);
    return 0;
}
