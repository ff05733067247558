// One collided ground move step (50 ms at run speed) of 100 movers on the
// movement course against the world's facet query for the same boxes: the
// collision logic on top of the query it needs.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "map/Map.h"
#include "map/MapObjDef.h"
#include "objects/Objects.h"
#include "tools/mapwrite/WmoWriter.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kMovers = 100;
constexpr uint32_t kStepMs = 50;

std::map<std::string, std::string>& Files() {
    static std::map<std::string, std::string> s_files;
    return s_files;
}

// Folds a name to one spelling, ASCII upper case with backslashes, so "a/b.wmo" becomes "A\B.WMO".
// Files are stored and looked up through it, so the two sides may differ in case or slashes.
std::string Key(const char* name) {
    std::string key;
    for (const char* p = name; *p; ++p) {
        char c = *p == '/' ? '\\' : *p;
        key += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    return key;
}

// A name not in the map returns false and leaves the output untouched.
bool ReadFile(const char* name, std::vector<uint8_t>& out) {
    auto it = Files().find(Key(name));
    if (it == Files().end()) {
        return false;
    }
    out.assign(it->second.begin(), it->second.end());
    return true;
}

// Parallel lists: entry i of both belongs to the same recorded query, so they must grow together.
std::vector<CAaBox> s_boxes;
std::vector<uint32_t> s_flags;

// Notes the query, then passes it to the world unchanged, so a recorded step collides with the
// same geometry.
bool RecordQuery(const CAaBox& box, CWFacetData* facets, uint32_t flags) {
    s_boxes.push_back(box);
    s_flags.push_back(flags);
    return CWorld::GetFacets(box, facets, flags, nullptr);
}

struct Course {
    ClntObjMgr* mgr = nullptr;
    std::vector<uint64_t> guids = std::vector<uint64_t>(kMovers);
    std::vector<std::unique_ptr<CMovement>> movers;
    std::vector<C3Vector> starts;

    Course() {
        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(mgr);
        MovementInitialize("bench_move.txt");
        // Static, so the pointer handed over stays valid after the constructor returns.
        static MAPMODELFUNCS none = MapModelFuncs();
        none.ModelCreate = [](const char*, const CModelCreate*, CStatus*) -> HMODEL__* { return nullptr; };
        MapSetModelFuncs(&none);
        CMap::Initialize();
        CMap::bDungeon = 1;
        WmoDesc desc = WmoMovementCourse();
        // Root and group go into the map, and the reader is set, before the definition is created
        // from that name.
        Files()[Key(kWmoCourseName)] = WmoWriteRoot(desc);
        char group[300];
        MapObjGroupFileName(kWmoCourseName, 0, group, sizeof group);
        Files()[Key(group)] = WmoWriteGroup(desc, 0);
        CMapObj::SetReadFile(ReadFile);
        CMapObjDef* def = CMapObjDef::Create(kWmoCourseName, C3Vector(0.0f, 0.0f, 0.0f), 0.0f, 1);
        ++def->refCount;
        CAaBox all(C3Vector(-1e4f), C3Vector(1e4f));
        CMapObjDef::UpdateAll(all, all);
        // Movers over the lanes: toward the stairs, the ramps, the ledge's
        // foot and the channel's bank, and on the open floor.
        for (uint32_t i = 0; i < kMovers; ++i) {
            guids[i] = 0xF130000000000000ull | (i + 1);
            // Two columns of fifty: mover 73 stands at y = 23 * 1.2 - 4 = 23.6 and x = 8.5 + 19 =
            // 27.5.
            float y = float(i % 50) * 1.2f - 4.0f;
            float x = 8.5f + float(i / 50) * 19.0f;
            starts.emplace_back(x, y, 0.0f);
            auto m = std::make_unique<CMovement>(starts.back(), 0.0f, guids[i]);
            m->m_runSpeed = 7.0f;
            m->m_moveFlags = MOVEFLAG_FORWARD | MOVEFLAG_SPEED_DIRTY;
            m->UpdateAnchors();
            movers.push_back(std::move(m));
        }
        // One untimed step collects the reference's queries. The hook comes off afterwards, or
        // each timed step would lengthen the lists and pay for the recording.
        MovementSetFacetQuery(RecordQuery);
        Step();
        MovementSetFacetQuery(nullptr);
    }

    // Every mover one step ahead from its start.
    void Step() {
        // Position and flags are put back first, so movers don't wander off across iterations and
        // the recorded boxes keep matching. The requested move is 7 * 0.001 * 50 = 0.35 along x.
        for (uint32_t i = 0; i < kMovers; ++i) {
            CMovement& m = *movers[i];
            m.m_position = starts[i];
            m.m_moveFlags = MOVEFLAG_FORWARD;
            m.CollideRequestMove(1000, kStepMs, C3Vector(7.0f * 0.001f * float(kStepMs), 0.0f, 0.0f));
        }
    }
};

Course& TheCourse() {
    // Built on the first call, whichever benchmark makes it, and shared by both.
    static Course s_course;
    return s_course;
}

void Ours(benchmark::State& state) {
    Course& c = TheCourse();
    for (auto _ : state) {
        c.Step();
        benchmark::DoNotOptimize(c.movers[0]->m_position);
    }
}

void Reference(benchmark::State& state) {
    // Called for its side effect: the query lists are empty until the course has been built.
    TheCourse();
    CWFacetData facets;
    for (auto _ : state) {
        for (size_t i = 0; i < s_boxes.size(); ++i) {
            CWorld::GetFacets(s_boxes[i], &facets, s_flags[i], nullptr);
            benchmark::DoNotOptimize(facets.facets.Count());
        }
    }
}

CLIENT_BENCH_PAIR_MEDIAN("objects/ground_move_step_100", 3.0, 5, Ours, Reference);

}  // namespace
