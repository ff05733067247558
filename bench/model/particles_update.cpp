// 10,000 live particles updated for one frame against a plain loop moving
// 10,000 points by the same motion rule (wind, gravity, drag, velocity
// components below 1e-8 dropped after the wind and after the drag) and
// ageing them.

#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "model/particles/ParticleSystem2.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kParticles = 10000;
constexpr float kStep = 1.0f / 60.0f;

// Built on the first call and returned by each later one, so both benchmarks share this emitter.
// Ours steps it further, and Reference copies its particles in whatever state they have by then.
CParticleEmitter2* Emitter() {
    static CParticleEmitter2* e = [] {
        ParticleSystemManager* mgr = ParticleSystemManager::GetInstance();
        CParticleEmitter2* em = mgr->CreateQuadEmitter();
        em->SetEmissionRate(float(kParticles));
        em->SetLifeSpan(1.0e6f);
        em->SetVelocity(2.0f);
        em->SetLatitude(0.5f);
        em->SetLongitude(3.0f);
        em->SetAcceleration(9.8f);
        em->m_drag = 0.1f;
        em->m_wind = C3Vector(0.5f, 0.0f, 0.0f);
        em->m_windTime = 1.0e6f;
        em->SetEnabled(0, 0);
        em->Squirt();
        em->Update(kStep, C44Matrix(), C3Vector());
        return em;
    }();
    return e;
}

void Ours(benchmark::State& state) {
    CParticleEmitter2* e = Emitter();
    // The item rate below counts kParticles per iteration, so a partly filled emitter would report
    // work it did not do.
    if (e->LiveCount() != kParticles) {
        state.SkipWithError("the emitter did not fill");
        return;
    }
    C44Matrix m;
    C3Vector cam;
    for (auto _ : state) {
        e->Update(kStep, m, cam);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

// Zeroes a component whose magnitude is under 1e-8, whatever its sign: -5e-9 becomes 0, while 1e-8
// itself stays. Drag only scales velocity by about 0.9983 a step, so without this a component
// would keep shrinking instead of being cut to zero.
void Drop(C3Vector& v) {
    v.x = std::fabs(v.x) < 1e-8f ? 0.0f : v.x;
    v.y = std::fabs(v.y) < 1e-8f ? 0.0f : v.y;
    v.z = std::fabs(v.z) < 1e-8f ? 0.0f : v.z;
}

struct Point {
    C3Vector position;
    C3Vector velocity;
    float age;
};

void Reference(benchmark::State& state) {
    CParticleEmitter2* e = Emitter();
    std::vector<Point> points(kParticles);
    for (uint32_t i = 0; i < kParticles && i < e->LiveCount(); ++i) {
        points[i].position = e->LiveParticle(i).position;
        points[i].velocity = e->LiveParticle(i).velocity;
        points[i].age = 0.0f;
    }
    // These repeat the values set in Emitter() and must change with them, or the two sides would
    // run different motion.
    const C3Vector wind(0.5f, 0.0f, 0.0f);
    const float gravity = 9.8f, drag = 0.1f, life = 1.0e6f;
    for (auto _ : state) {
        for (Point& p : points) {
            p.age += kStep;
            if (p.age >= life) {
                continue;
            }
            p.velocity += wind * kStep;
            Drop(p.velocity);
            // Taken after the wind but before gravity and drag change the velocity, which is why
            // gravity's own share of the step, about 0.00136, is subtracted from z separately.
            C3Vector d = p.velocity * kStep;
            p.position += d;
            p.position.z -= gravity * kStep * kStep * 0.5f;
            p.velocity.z -= gravity * kStep;
            p.velocity -= p.velocity * (drag * kStep);
            Drop(p.velocity);
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

CLIENT_BENCH_PAIR("model/particles_update", 2.0, Ours, Reference);

}  // namespace
