// Fuzz target of the detail doodad model reader: a whole model file image;
// an accepted model's indices must all name one of its vertices.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "map/DetailDoodad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) {
        return 0;
    }
    std::string texture, error;
    CDetailDoodadGeom geom;
    if (CDetailDoodad::ParseModel(data, uint32_t(size), texture, geom, error)) {
        for (uint16_t i : geom.indices) {
            if (i >= geom.vertices.size()) {
                std::abort();
            }
        }
        if (texture.empty()) {
            std::abort();
        }
    }
    return 0;
}
