// The character model frame ("PlayerModel"): a model frame showing a copy of
// a unit's model dressed with its weapons, or a creature record's model,
// under a warm fixed light and a default camera when the model brings none.

#include "gameui/models/Models.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace gameui;
using NVeltrax::C3Vector;
using NVeltrax::CImVector;

namespace {

constexpr float kDefaultCameraScale = 0.027777778f;  // 1/36

HOBJECT__* AsObject(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

float FloatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

CGxLight FrameLight() {
    CGxLight light;
    light.m_isEnabled = 1;
    light.m_positional = 0;
    const float d = FloatOfBits(0xBF3504E6u);
    light.m_position = C3Vector(0.0f, d, d);
    light.m_ambColor = CImVector(0xFFFFFFFFu);
    light.m_ambIntensity = 0.7f;
    light.m_dirColor = CImVector(0xFFFFFFCCu);
    light.m_dirIntensity = 0.8f;
    return light;
}

}  // namespace

CGCharacterModelBase::CGCharacterModelBase(CSimpleFrame* parent) : CSimpleModel(parent) { SetLight(FrameLight()); }

CGCharacterModelBase::~CGCharacterModelBase() = default;

CSimpleFrame* CGCharacterModelBase::Create(CSimpleFrame* parent) { return new CGCharacterModelBase(parent); }

int CGCharacterModelBase::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleModel::LookupScriptMethod(L, name);
}

void CGCharacterModelBase::SetUnit(uint64_t guid) {
    m_unit = guid;
    m_creature = nullptr;
    if (IsVisible()) {
        if (CGUnit_C* unit = UnitOf(guid)) {
            SetupFromUnit(unit);
        }
    }
}

void CGCharacterModelBase::SetCreature(const CreatureStats_C* creature) {
    m_unit = 0;
    m_creature = creature;
    if (IsVisible() && creature != nullptr) {
        SetupFromCreature(creature);
    }
}

int CGCharacterModelBase::ShowThis() {
    if (m_unit != 0) {
        if (CGUnit_C* unit = UnitOf(m_unit)) {
            SetupFromUnit(unit);
        }
    } else if (m_creature != nullptr) {
        SetupFromCreature(m_creature);
    }
    return CSimpleModel::ShowThis();
}

int CGCharacterModelBase::HideThis() {
    SetModel(static_cast<HMODEL__*>(nullptr));
    return CSimpleModel::HideThis();
}

// The model on this frame, seen through its camera 1 or the default camera.
void CGCharacterModelBase::UseModel(HMODEL__* model) {
    SetModel(model);
    SetCameraByIndex(1);
    ConfigureCamera();
    HandleClose(AsObject(model));
}

/// A copy of the unit's model without what it carries in the world, with
/// the unit's weapons in its hands.
void CGCharacterModelBase::SetupFromUnit(CGUnit_C* unit) {
    if (CCharacterComponent* component = unit->GetCharComponent()) {
        component->RenderPrep(1);
    }
    HMODEL__* model = unit->DuplicateCharacterModel(0);
    if (model == nullptr) {
        return;
    }
    ModelSetSequence(model, 0, 0);
    for (uint32_t link = 15; link <= 25; ++link) {
        ModelClearLink(model, link);
    }
    ModelClearLink(model, 34);
    ModelClearLink(model, 35);
    static const int32_t kHandSlots[2] = {15, 16};
    for (uint32_t hand = 0; hand < 2; ++hand) {
        const uint32_t* item = unit->GetVirtualItem(hand, true);
        const ItemDisplayInfoRec* display = item != nullptr ? unit->GetVirtualItemDisplayRec(hand) : nullptr;
        if (display == nullptr) {
            continue;
        }
        const int32_t sheathe = int32_t(item[1] & 0xFF);
        const bool shield = ((item[0] >> 24) & 0xFF) == 14;
        CCharacterComponent::AddHandItem(model, display, kHandSlots[hand], sheathe, false, shield, false);
    }
    UseModel(model);
}

/// The model of the record's display with the creature's skin; nothing for
/// a display or model row that is missing.
void CGCharacterModelBase::SetupFromCreature(const CreatureStats_C* creature) {
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(creature->m_displayId);
    const CreatureModelDataRec* data =
        display != nullptr ? g_creatureModelDataDB.GetRecord(display->m_ModelID) : nullptr;
    if (data == nullptr || data->m_ModelName == nullptr) {
        return;
    }
    HMODEL__* model = ObjectModelCreate(data->m_ModelName, 9, 0x40);
    if (model == nullptr) {
        return;
    }
    CCharacterComponent::ReplaceMonsterSkin(model, display, data);
    ModelSetSequence(model, 0, 0);
    UseModel(model);
}

/// A camera looking at the model's bounds, when the frame has none and none
/// is waiting for the model to load.
void CGCharacterModelBase::ConfigureCamera() {
    if (GetModel() == nullptr || GetCamera() != nullptr || (GetModelFlags() & MODELFRAME_CAMERA_PENDING)) {
        return;
    }
    NVeltrax::CAaSphere sphere;
    if (!ModelGetBounds(GetModel(), &sphere)) {
        return;
    }
    HCAMERA__* camera = CameraCreate();
    if (camera == nullptr) {
        return;
    }
    DataMgrSetFloat(camera, 4, 0.5f);
    DataMgrSetCoord(camera, 8, sphere.c, 0);
    DataMgrSetCoord(camera, 7, C3Vector(200.0f * kDefaultCameraScale, 0.0f, 87.0f * kDefaultCameraScale), 0);
    DataMgrSetFloat(camera, 3, kDefaultCameraScale);
    SetCamera(camera);
    HandleClose(AsObject(camera));
}

/// The frame's step: finish a model that just loaded, place the camera and
/// pose the model by the frame's position, rotation and scale.
void CGCharacterModelBase::UpdateModel() {
    HMODEL__* model = GetModel();
    if (model == nullptr) {
        return;
    }
    if (ModelJustLoaded()) {
        FinishLoadingModel();
    }
    ConfigureCamera();
    C3Vector position(0.0f, 0.0f, 0.0f);
    C3Vector target(1.0f, 0.0f, 0.0f);
    if (GetCamera() != nullptr && !(GetModelFlags() & MODELFRAME_CAMERA_PENDING)) {
        DataMgrGetCoord(GetCamera(), 7, &position);
        DataMgrGetCoord(GetCamera(), 8, &target);
    }
    ModelAdvanceTime(model);
    ModelAnimate(model, GetPosition(), m_rotation, C3Vector(0.0f, 0.0f, 1.0f), GetModelScale(), position,
                 C3Vector(target.x - position.x, target.y - position.y, target.z - position.z), 0);
}
