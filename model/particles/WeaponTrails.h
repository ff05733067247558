#ifndef MODEL_PARTICLES_WEAPONTRAILS_H
#define MODEL_PARTICLES_WEAPONTRAILS_H

// Weapon trails: the fading band a weapon model sweeps while a spell effect
// asks for it. A trail is a custom geoset of its weapon model, so every
// render of the model hands it the weapon's transform; each call adds the
// segment from the previous pose to the newest swing, draws every swing and
// fades them. Switched as a whole by the console variable "weapontrails".

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

struct HMODEL__;

struct WTVERTEX {
    NVeltrax::C3Vector position;  // world space
    NVeltrax::CImVector color;
};
static_assert(sizeof(WTVERTEX) == 16);

struct SWING : TQLinkedNode<SWING> {
    TQGrowableArray<WTVERTEX> vertices;
    TQGrowableArray<uint16_t> indices;
    uint32_t flags = 0;  // bit 0: a previous pose is stored
    NVeltrax::C44Matrix previous;

    void AddVerts(const NVeltrax::C44Matrix& transform, const NVeltrax::C3Vector& base, const NVeltrax::C3Vector& tip,
                  NVeltrax::CImVector color, uint32_t alpha, const NVeltrax::C3Vector& cameraPos);
    void Recycle();
};

struct WTOBJECT {
    enum : uint32_t { DRAWING = 1, DISCONTINUING = 2 };

    TQList<SWING> swings;  // newest first
    HMODEL__* model = nullptr;
    int32_t geosetId = -1;
    NVeltrax::C3Vector base;
    NVeltrax::C3Vector tip;
    NVeltrax::CImVector color{0xFFFFFFFFu};
    int32_t fadeOutRate = -1;
    uint32_t flags = 0;
    uint32_t timer = 0;
    uint32_t alpha = 0;

    void SetDrawTrail(NVeltrax::CImVector color, int32_t fadeRate, uint32_t durationMs);
    void Render(const NVeltrax::C44Matrix& transform);
    void RenderVerts(const NVeltrax::C3Vector& cameraPos);
    void FadeVerts();
};

using WTTIMERSET = uint32_t (*)(uint32_t ms, int (*handler)(const void*, void*), void* param);
using WTTIMERKILL = void (*)(uint32_t id);
using WTCAMERAFUNC = void (*)(NVeltrax::C3Vector* position);

//                      interface
void WeaponTrailsInitialize();
void WeaponTrailsShutdown();
WTOBJECT* WeaponTrailCreate(HMODEL__* model);
void WeaponTrailSetDrawing(WTOBJECT* trail, NVeltrax::CImVector color, int32_t fadeRate, uint32_t durationMs);
void WeaponTrailDisableDrawing(WTOBJECT* trail);
void WeaponTrailClose(WTOBJECT* trail);
int DiscontinueTimerHandler(const void* data, void* param);
// The world frame's camera position (installed by the world frame; the
// origin until then) and the client timer, replaceable by tests.
void WeaponTrailSetCameraFunction(WTCAMERAFUNC func);
void WeaponTrailSetTimerFunctions(WTTIMERSET set, WTTIMERKILL kill);
int WeaponTrailsEnabled();

#endif
