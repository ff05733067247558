// The world frame's pass drawn directly, for the benchmarks whose reference
// is the world scene with the units the world hands out: the world's update
// from the frame's active camera, its render and alpha passes and the sun's
// glare, and each unit it hands out that would show, its model advanced,
// its own steps before drawing taken (its alpha, the player's fade), animated
// at its place and scale and drawn through the model scene (the world scene
// casts each one's blob shadow itself as it hands it out). The world frame's own
// handler of the units is taken away for the pass, so that the world frame
// does none of its work there.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/IModel.h"
#include "objects/Objects.h"
#include "world/DayNight.h"
#include "world/World.h"
#include "worldframe/Camera.h"
#include "worldframe/WorldFrame.h"

// The units the world's update handed out in the last direct pass, with
// their render arguments.
inline std::vector<std::pair<uint64_t, uint32_t>> g_benchOffered;

inline int BenchOfferedObject(void*, uint32_t renderArg, uint64_t guid, uint32_t) {
    g_benchOffered.emplace_back(guid, renderArg);
    return 1;
}

// One pass of FRAME's world at NOW (milliseconds), a 16 ms step, culling
// around FOCUS; neither clears nor presents.
inline void BenchDirectWorldPass(CGWorldFrame* frame, uint32_t now, const NVeltrax::C3Vector& focus) {
    using NVeltrax::C3Vector;
    CGCamera* camera = CGWorldFrame::GetActiveCamera();
    CRect rect;
    frame->GetRect(&rect);
    if (!(rect.maxx > rect.minx) || !(rect.maxy > rect.miny)) {
        rect = CRect(0.0f, 0.0f, 0.75f, 1.0f);  // as the frame does
    }
    camera->SetupWorldProjection(rect);
    const C3Vector eye = camera->m_position;
    const C3Vector facing = camera->Facing();
    ModelScenePlaceCamera(eye, facing);
    ModelSceneCalcFrustumPlanes();
    void* frameParam = nullptr;
    const SCENEOBJECTHANDLER frameHandler = CWorld::ObjectHandler(&frameParam);
    g_benchOffered.clear();
    CWorld::SetObjectHandler(BenchOfferedObject, nullptr);
    CWorld::SetUpdateTime(0.016f, now);
    CWorld::Update(eye, camera->Target(), focus);
    CWorld::SetEnvironment();
    CWorld::Render();
    CWorld::SetObjectHandler(frameHandler, frameParam);
    CWorld::RenderFootprints();
    for (const auto& [guid, renderArg] : g_benchOffered) {
        CGObject_C* object = OBJECT_PTR(guid);
        CGUnit_C* unit = object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
        HMODEL__* model = unit != nullptr ? unit->m_model : nullptr;
        if (model == nullptr || !ModelAdvanceTime(model)) {
            continue;
        }
        // The unit's own steps before its model is drawn: its display's
        // alpha and place, the player's fade among them.
        unit->PreRender(now, 0.016f);
        if (!unit->ShouldRender(renderArg)) {
            continue;
        }
        unit->PreAnimate(now, 0, ClntObjMgrGetActivePlayer());
        NVeltrax::C44Matrix relative;
        unit->GetWorldMatrix(&relative);
        relative.m30 -= eye.x;
        relative.m31 -= eye.y;
        relative.m32 -= eye.z;
        ModelAnimate(model, relative, unit->GetCurrentRenderScale(), eye, facing, 0xFFFFFFFFu);
        ModelAddToScene(model, 0);
    }
    ModelRenderSceneOpaque(nullptr);
    CWorld::RenderAlpha();
    CWorld::RenderAlphaWater();
    ModelRenderSceneTransparent(nullptr);
    DayNightRenderGlares();
    PlayerNameRenderWorldText();
}
