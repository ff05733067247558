// The movement pass over 300 units flying server paths, against a plain
// loop that evaluates the same splines: each unit's frame at its time, the
// facing along it and the place a second ahead that its banking needs.

#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchObjects.h"
#include "BenchRatio.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

constexpr uint32_t kUnits = 300;
constexpr uint32_t kPoints = 10;
constexpr uint32_t kDuration = 600000;  // long enough that no path ends
constexpr uint32_t kStep = 16;          // one frame of the pass

uint64_t UnitGuid(uint32_t i) { return 0xF130000000000000ull | uint32_t((i + 1) * 0x9E3779B1u); }

// A winding path of a unit: ten points about a yard and a half apart.
std::vector<NVeltrax::C3Vector> Path(uint32_t i) {
    std::vector<NVeltrax::C3Vector> p;
    // Rows of twenty, four hundred rows to a layer: every path on the map.
    float x = float(i % 20) * 40.0f, y = float(i / 20 % 400) * 40.0f;
    for (uint32_t k = 0; k < kPoints; ++k) {
        p.push_back(NVeltrax::C3Vector(x + 1.5f * float(k), y + ((k * 7 + i) % 5) * 0.5f, 20.0f + float(k % 3)));
    }
    return p;
}

struct World : BenchObjectManager {
    explicit World(uint32_t units = kUnits) : BenchObjectManager("bench_splines.txt") {
        objwrite::UpdateWriter w;
        for (uint32_t i = 0; i < units; ++i) {
            std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", UnitGuid(i));
            f.push_back({"OBJECT_FIELD_TYPE", 9});
            f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
            f.push_back({"UNIT_FIELD_HEALTH", 10});
            objwrite::Movement m;
            m.flags = MOVEFLAG_FORWARD;
            w.Create(3, UnitGuid(i), m, f);
        }
        Apply(w.Update(), 0);
    }
};

// Every unit on its path from time 0.
void StartPaths(uint32_t units = kUnits) {
    for (uint32_t i = 0; i < units; ++i) {
        auto* u = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(UnitGuid(i), __FILE__, __LINE__));
        std::vector<NVeltrax::C3Vector> p = Path(i);
        u->m_move.m_position = p[1];
        u->m_move.OnSpline(0, p.data(), kPoints, kDuration, 0x200 | 0x100);
    }
}

void PassOurs(benchmark::State& state) {
    World world;
    StartPaths();
    CMovementGlobals* g = MovementGetGlobals();
    uint32_t t = 0;
    for (auto _ : state) {
        CMovement::MoveUnits(t + kStep, t);
        t += kStep;
        g->currUpdateTime = g->lastUpdateTime = t;
        if (t >= kDuration - 2000) {
            state.PauseTiming();
            t = 0;
            StartPaths();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}

// `passes` idle passes over `units` path movers per iteration.
void Passes(benchmark::State& state, uint32_t units, uint32_t passes) {
    World world(units);
    if (ClntObjMgrActiveCount() != units) {
        state.SkipWithError("the units were not made");
        return;
    }
    StartPaths(units);
    CMovementGlobals* g = MovementGetGlobals();
    uint32_t t = 0;
    for (auto _ : state) {
        for (uint32_t pass = 0; pass < passes; ++pass) {
            CMovement::MoveUnits(t + kStep, t);
            t += kStep;
            g->currUpdateTime = g->lastUpdateTime = t;
        }
        if (t >= kDuration - 2000) {
            state.PauseTiming();
            t = 0;
            StartPaths(units);
            state.ResumeTiming();
        }
    }
}

void PassReference(benchmark::State& state) {
    std::vector<NVeltrax::C3Spline_CatmullRom> splines(kUnits);
    for (uint32_t i = 0; i < kUnits; ++i) {
        std::vector<NVeltrax::C3Vector> p = Path(i);
        splines[i].SetPoints(p.data(), kPoints);
    }
    // What a loop moving units along their paths produces of each: its
    // place, its facing along the path (every path mover faces its way) and
    // the place a second ahead that a banking flyer looks at.
    struct Placed {
        NVeltrax::C3Vector at;
        float facing;
        NVeltrax::C3Vector ahead;
    };
    std::vector<Placed> at(kUnits);
    uint32_t t = 0;
    for (auto _ : state) {
        t += kStep;
        if (t >= kDuration - 2000) {
            t = kStep;
        }
        float u = float(t) / float(kDuration);
        float ahead = float(t + 1000) / float(kDuration);
        for (uint32_t i = 0; i < kUnits; ++i) {
            NVeltrax::C44Matrix frame;
            splines[i].Frame(u, frame, NVeltrax::C3Spline::Eval_Arclength);
            splines[i].Pos(ahead, at[i].ahead, NVeltrax::C3Spline::Eval_Arclength);
            at[i].at = NVeltrax::C3Vector(frame.m30, frame.m31, frame.m32);
            float facing = std::atan2(frame.m01, frame.m00);
            at[i].facing = facing < 0.0f ? facing + 6.2831855f : facing;
        }
        benchmark::DoNotOptimize(at.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}

CLIENT_BENCH_PAIR_MEDIAN("objects/idle_pass_300_splines", 1.5, 5, PassOurs, PassReference);
// Our pass over 100,000 path movers over ten of our passes over 10,000:
// the cost of a mover stays flat as the world fills.
CLIENT_BENCH_PAIR_MEDIAN(
    "objects/idle_pass_scaling", 1.2, 5, [](benchmark::State& s) { Passes(s, 100000, 1); },
    [](benchmark::State& s) { Passes(s, 10000, 10); });

}  // namespace
