#ifndef WORLD_PARTICULATE_H
#define WORLD_PARTICULATE_H

// Underwater particles: 4000 specks in a cube around the camera, kept still
// in the world while the camera moves (wrapping through the cube's faces),
// with a slow drift of their own; shown while the camera is in water,
// ocean or magma.

#include <cstdint>

#include "math/Math.h"

struct HTEXTURE__;

class Particulate {
public:
    struct Particle {
        float x, y, z, size;
    };
    static constexpr uint32_t kCount = 4000;
    static constexpr uint32_t kMaxQuads = 666;

    //                  interface
    Particulate(float scale, float side, const char* texture);
    ~Particulate();
    void InitParticles(uint32_t kind);
    void SetScale(float s) { scale = s; }
    void Update(const NVeltrax::C3Vector& camPos, float tick);
    NVeltrax::C3Vector ComputeMovement(float dt);
    void InitMovement();
    // The atlas tile of speck i: tile 8 for the first, then eight tiles a
    // liquid kind cycles through (magma's are 9 to 12).
    uint32_t TileOf(uint32_t i) const;
    // Draws the specks in front of the camera; returns the quads drawn.
    uint32_t Render(const NVeltrax::C3Vector& camPos, const NVeltrax::C44Matrix& view);
    // The model scene's callback (param: the Particulate) under the view the
    // pass draws with.
    static void CustomRenderCallback(void* param, int pass);

    Particulate(const Particulate&) = delete;
    Particulate& operator=(const Particulate&) = delete;

    Particle particles[kCount];
    uint32_t count = kCount;
    NVeltrax::C3Vector lastCamPos;
    HTEXTURE__* texture = nullptr;
    uint8_t active = 0;
    float scale;
    float side;
    uint32_t kind = 0;
    NVeltrax::C3Vector driftDir;
    float driftRate = 0.0f, driftTime = 0.0f, driftAmplitude = 0.0f;
};

#endif
