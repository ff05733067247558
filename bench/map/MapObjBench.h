#ifndef BENCH_MAP_MAPOBJBENCH_H
#define BENCH_MAP_MAPOBJBENCH_H

// Buildings of the map benchmarks, written by the building writer (compiled
// into each benchmark program, which links its folder's library only) and
// served to the map-object cache from memory.

#include <map>
#include <random>
#include <string>
#include <vector>

#include "map/CMapObj.h"
#include "tools/mapwrite/WmoWriter.cpp"

namespace mapobjbench {

inline std::map<std::string, std::string>& Files() {
    static std::map<std::string, std::string> s_files;
    return s_files;
}

inline bool Read(const char* name, std::vector<uint8_t>& out) {
    auto it = Files().find(name);
    if (it == Files().end()) {
        return false;
    }
    out.assign(it->second.begin(), it->second.end());
    return true;
}

// Loads `desc` as `name` with every group read.
inline CMapObj* Load(const WmoDesc& desc, const char* name) {
    Files()[name] = WmoWriteRoot(desc);
    for (uint32_t i = 0; i < desc.groups.size(); ++i) {
        char group[300];
        MapObjGroupFileName(name, i, group, sizeof group);
        Files()[group] = WmoWriteGroup(desc, i);
    }
    CMapObj::SetReadFile(Read);
    CMapObj* obj = CMapObj::Create(name);
    for (uint32_t i = 0; i < obj->GroupCount(); ++i) {
        obj->ReadGroup(i, 1);
    }
    return obj;
}

// A group of small triangles strewn over 200 x 200 x 40 yards.
inline WmoDesc Soup(uint32_t count) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> x(-100.0f, 100.0f), z(0.0f, 40.0f), off(-1.5f, 1.5f);
    WmoDesc d;
    d.materials.resize(1);
    WmoGroupDesc g;
    g.name = "Soup";
    g.leafFaces = 8;
    for (uint32_t i = 0; i < count; ++i) {
        WmoTri t;
        WmoVec c{x(rng), x(rng), z(rng)};
        for (auto& p : t.p) {
            p = WmoVec{c.x + off(rng), c.y + off(rng), c.z + off(rng)};
        }
        g.tris.push_back(t);
    }
    d.groups.push_back(g);
    return d;
}

}  // namespace mapobjbench

#endif
