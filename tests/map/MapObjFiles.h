#ifndef TESTS_MAP_MAPOBJFILES_H
#define TESTS_MAP_MAPOBJFILES_H

// In-memory map-object files for the map-object tests: the writer's output
// served to CMapObj through its file-reading seam, with a count of reads.

#include <map>
#include <string>
#include <vector>

#include "map/CMapObj.h"
#include "map/Map.h"
#include "map/MapModel.h"
#include "map/MapObjDef.h"
#include "tools/mapwrite/WmoWriter.h"

namespace mapobjtest {

inline std::map<std::string, std::string>& Files() {
    static std::map<std::string, std::string> s_files;
    return s_files;
}

inline int& Reads() {
    static int s_reads = 0;
    return s_reads;
}

inline std::string Key(const char* name) {
    std::string key;
    for (const char* p = name; *p; ++p) {
        char c = *p == '/' ? '\\' : *p;
        key += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    return key;
}

inline bool ReadFile(const char* name, std::vector<uint8_t>& out) {
    auto it = Files().find(Key(name));
    if (it == Files().end()) {
        return false;
    }
    ++Reads();
    out.assign(it->second.begin(), it->second.end());
    return true;
}

// Serves the files of `desc` under `name` (and its group files).
inline void Install(const WmoDesc& desc, const std::string& name) {
    Files()[Key(name.c_str())] = WmoWriteRoot(desc);
    for (uint32_t i = 0; i < desc.groups.size(); ++i) {
        char group[300];
        MapObjGroupFileName(name.c_str(), i, group, sizeof(group));
        Files()[Key(group)] = WmoWriteGroup(desc, i);
    }
    CMapObj::SetReadFile(ReadFile);
}

// A loaded map object with every group read.
inline CMapObj* LoadAll(const char* name) {
    CMapObj* obj = CMapObj::Create(name);
    for (uint32_t i = 0; i < obj->GroupCount(); ++i) {
        obj->ReadGroup(i, 1);
    }
    return obj;
}

// Doodads and game objects get no model while installed (null restores the
// model library's): these tests run without a graphics device, which the
// model library needs to make any model, the default box included.
inline void InstallNoModels(bool on) {
    static MAPMODELFUNCS s_none;
    if (!on) {
        MapSetModelFuncs(nullptr);
        return;
    }
    MapSetModelFuncs(nullptr);
    s_none = MapModelFuncs();
    s_none.ModelCreate = [](const char*, const CModelCreate*, CStatus*) -> HMODEL__* { return nullptr; };
    MapSetModelFuncs(&s_none);
}

// A map of map objects only (no terrain), doodads without models, with the
// fixture building's files served; CloseBuildingsMap ends it.
inline void OpenBuildingsMap() {
    InstallNoModels(true);
    CMap::Initialize();
    CMap::bDungeon = 1;
    Install(WmoFixtureBuilding(), kWmoFixtureName);
}

inline void CloseBuildingsMap() {
    CMapObj::ClearCache(0);
    CMap::bDungeon = 0;
    CMap::Destroy();
    InstallNoModels(false);
}

// On such a map, the fixture building placed at `at` facing 0 and held,
// with every placement updated over the whole map; CloseBuildingMap
// releases it and ends the map.
inline CMapObjDef* OpenBuildingMap(const NVeltrax::C3Vector& at) {
    OpenBuildingsMap();
    CMapObjDef* def = CMapObjDef::Create(kWmoFixtureName, at, 0.0f, 1);
    ++def->refCount;
    NVeltrax::CAaBox all(NVeltrax::C3Vector(-1e4f), NVeltrax::C3Vector(1e4f));
    CMapObjDef::UpdateAll(all, all);
    return def;
}

inline void CloseBuildingMap(CMapObjDef* def) {
    --def->refCount;
    CMapObjDef::Purge(def);
    CloseBuildingsMap();
}

}  // namespace mapobjtest

#endif
