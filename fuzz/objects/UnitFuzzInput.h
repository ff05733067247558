// What the unit fuzz targets share: the input read as bytes and words (zero
// once it runs out), and a table reloaded from in-memory records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/ClientDB.h"
#include "tools/dbc/DBCImage.h"

namespace unitfuzz {

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t U8() {
        if (left == 0) {
            return 0;
        }
        --left;
        return *p++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(U8()) << (8 * i);
        }
        return v;
    }
};

}  // namespace unitfuzz
