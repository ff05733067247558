// The world scene's passes as the client's world frame runs them, for the
// benchmarks whose reference is the world scene alone.
#pragma once

#include <cstdint>

#include "world/World.h"

// Updates the world for a 16 ms step at `timeMs` from `eye` toward
// `target` (culling around `focus`), and draws its opaque, footprint,
// alpha and water passes.
inline void BenchDrawWorldScene(const C3Vector& eye, const C3Vector& target, const C3Vector& focus, uint32_t timeMs) {
    CWorld::SetUpdateTime(0.016f, timeMs);
    CWorld::Update(eye, target, focus);
    CWorld::SetEnvironment();
    CWorld::Render();
    CWorld::RenderFootprints();
    CWorld::RenderAlpha();
    CWorld::RenderAlphaWater();
}
