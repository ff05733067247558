#ifndef TESTS_MAP_DETAILMODELFILE_H
#define TESTS_MAP_DETAILMODELFILE_H

// A detail doodad model file image for the tests: "MDLX", a version chunk,
// one texture, then one geoset of a vertical quad strip (vertex i at
// (i & 1, 0, i >> 1)) and its indices.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Bytes.h"

namespace detailtest {

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t t[4];
    QStoreU32(t, v);
    b.insert(b.end(), t, t + 4);
}

inline void PutF(std::vector<uint8_t>& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put32(b, u);
}

// One texture, `geosets` in the geometry header, `nv` vertices, `ni` indices.
inline std::vector<uint8_t> DetailModel(uint32_t nv, uint32_t ni, uint32_t geosets = 1,
                                        const std::string& texture = "World\\NoDXT\\Detail\\Grass.ztx") {
    std::vector<uint8_t> f = {'M', 'D', 'L', 'X', 'V', 'E', 'R', 'S'};
    Put32(f, 4);
    Put32(f, 800);
    f.insert(f.end(), {'T', 'E', 'X', 'S'});
    Put32(f, 268);
    Put32(f, 0);
    std::vector<uint8_t> path(260, 0);
    std::memcpy(path.data(), texture.data(), std::min<size_t>(texture.size(), 259));
    f.insert(f.end(), path.begin(), path.end());
    Put32(f, 0);
    // The geoset chunk; offsets count from its size field.
    std::vector<uint8_t> g(72, 0);
    QStoreU32(&g[4], geosets);
    QStoreU32(&g[44], nv);
    QStoreU32(&g[52], 1);
    QStoreU32(&g[60], ni);
    for (uint32_t i = 0; i < nv; ++i) {
        std::vector<uint8_t> v;
        PutF(v, float(i & 1));  // position at 0
        PutF(v, 0.0f);
        PutF(v, float(i >> 1));
        PutF(v, 0.0f);  // bytes 12 to 19 are not read
        PutF(v, 0.0f);
        PutF(v, 0.0f);  // normal at 20
        PutF(v, 0.0f);
        PutF(v, 1.0f);
        PutF(v, float(i & 1));  // texture coordinates at 32
        PutF(v, float(i >> 1));
        v.resize(48, 0);
        g.insert(g.end(), v.begin(), v.end());
    }
    g.resize(g.size() + 16, 0);
    for (uint32_t i = 0; i < ni; ++i) {
        uint8_t t[2];
        QStoreU16(t, uint16_t(i % nv));
        g.insert(g.end(), t, t + 2);
    }
    f.insert(f.end(), {'G', 'E', 'O', 'S'});
    QStoreU32(&g[0], uint32_t(g.size() - 4));
    f.insert(f.end(), g.begin(), g.end());
    return f;
}

}  // namespace detailtest

#endif
