// Fading in the world: the models of objects that left the world go on
// drawing for two seconds with falling alpha, and the local player fades
// when the camera comes close to it or the cursor passes through it.

#include <algorithm>
#include <cmath>

#include "base/Handle.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

// Draws fading models of departed objects and sets the alpha of the unit the camera follows.
// Registration puts a node holding its own model handle, placement and start time into
// s_fadeOutModels; RenderFadeOutModels walks that table, draws each node and deletes those past
// kFadeOutMs. For the player, the camera value and the mouse-over fade are kept apart:
// UpdatePlayerMouseOver and SetPlayerFadeCameraValue record changes, UpdatePlayerAlpha advances
// the fade by elapsed time, and RefreshPlayerAlpha writes the combined alpha.
TQHashTable<FADEOUTHASHOBJ, CHashKeyGUID> CGWorldFrame::s_fadeOutModels;

// The node owns the handle that RegisterObjectFadeoutModel duplicated, so it closes it here; a
// node whose duplicate came back null has nothing to close.
FADEOUTHASHOBJ::~FADEOUTHASHOBJ() {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

namespace {

CGObject_C* Lookup(uint64_t guid) {
    return guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
}

// The object's placement in the world.
C44Matrix ObjectWorldMatrix(CGObject_C* object) {
    C44Matrix world;
    if (object->IsA(TYPE_UNIT)) {
        static_cast<CGUnit_C*>(object)->GetWorldMatrix(&world);
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        world = static_cast<CGGameObject_C*>(object)->GetMatrix();
    } else {
        world.Translate(object->GetPosition());
        world.Rotate(object->GetFacing(), C3Vector(0.0f, 0.0f, 1.0f), true);
    }
    return world;
}

int32_t FadeSetting(const char* name) {
    const CVar* var = CVar::Lookup(name);
    return var != nullptr ? var->GetInt() : 0;
}

// A NaN or infinite setting is read as 0, since std::clamp would let a NaN through to the integer
// conversion in UpdatePlayerAlpha. A missing setting is 0 as well, and then the alpha does not
// move.
float FadeRate(const char* name) {
    const CVar* var = CVar::Lookup(name);
    const float rate = var != nullptr ? var->GetFloat() : 0.0f;
    return std::isfinite(rate) ? rate : 0.0f;
}

}  // namespace

void CGWorldFrame::RegisterObjectFadeoutModel(CGObject_C* object, uint8_t alpha) {
    if (object == nullptr || object->m_model == nullptr) {
        return;
    }
    const uint64_t guid = object->GetGUID();
    const uint32_t hash = CHashKeyGUID::GuidHash(guid);
    // One node per guid: registering the same object again keeps the first start time, alpha and
    // model.
    if (s_fadeOutModels.Ptr(hash, CHashKeyGUID(guid)) != nullptr) {
        return;  // the first fade goes on
    }
    const C44Matrix matrix = ObjectWorldMatrix(object);
    FADEOUTHASHOBJ* node = s_fadeOutModels.New(hash, CHashKeyGUID(guid));
    if (node == nullptr) {
        return;
    }
    // The duplicate keeps the model usable after the object has closed its own handle.
    node->model = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(object->m_model)));
    node->matrix = matrix;
    node->scale = object->GetCurrentRenderScale();
    node->startTime = EventGetTime();
    node->startAlpha = alpha;
}

// Starts a fade only if the given model is still the one the object carries; a model already
// replaced is ignored.
void WorldFrameRegisterFadeoutModel(uint64_t guid, HMODEL__* model, uint8_t alpha) {
    CGObject_C* object = Lookup(guid);
    if (object != nullptr && model != nullptr && object->m_model == model) {
        CGWorldFrame::RegisterObjectFadeoutModel(object, alpha);
    }
}

void CGWorldFrame::RenderFadeOutModels(const C3Vector& cameraPosition, const C3Vector& cameraTarget) {
    const uint32_t now = EventGetTime();
    FADEOUTHASHOBJ* node = s_fadeOutModels.Head();
    while (node != nullptr) {
        // The next node is fetched first because this one may be deleted below.
        FADEOUTHASHOBJ* next = s_fadeOutModels.Next(node);
        // The signed difference survives the wrap of the 32-bit clock: start 0xFFFFFF00 and now
        // 0x100 give an age of 512. A start time later than now counts as age 0.
        const int32_t signedAge = int32_t(now - node->startTime);
        const uint32_t age = signedAge < 0 ? 0u : uint32_t(signedAge);
        // An age of exactly kFadeOutMs still draws, at alpha 0; the node goes on the first pass
        // after that.
        if (node->model == nullptr || age > kFadeOutMs) {
            s_fadeOutModels.Delete(node);
            node = next;
            continue;
        }
        // Linear fall from the starting alpha. With startAlpha 255 at half of kFadeOutMs, a is
        // 0.5, and 127.5 is cut to 127 steps below.
        float a = (1.0f - float(age) / float(kFadeOutMs)) * (float(node->startAlpha) / 255.0f);
        a = std::clamp(a, 0.0f, 1.0f);
        // The vertex alpha in whole steps of 1/255.
        const uint32_t alpha = uint32_t(std::clamp(255.0f * a, 0.0f, 255.999f));
        ModelSetVertexAlpha(node->model, float(alpha) / 255.0f, 2, 1);
        // The shift to camera-relative coordinates works on a copy, as node->matrix must stay in
        // world coordinates for the next frame's camera position.
        C44Matrix relative = node->matrix;
        relative.m30 -= cameraPosition.x;
        relative.m31 -= cameraPosition.y;
        relative.m32 -= cameraPosition.z;
        ModelAnimate(node->model, relative, node->scale, cameraPosition, cameraTarget - cameraPosition, 0xFFFFFFFFu);
        ModelAddToScene(node->model, 0);
        node = next;
    }
}

// ---------------------------------------------------------------------------
// The local player's alpha
// ---------------------------------------------------------------------------

/// A missing setting lets the mouse-over fade run.
bool CGWorldFrame::PlayerFadeMouseOver() {
    const CVar* var = CVar::Lookup("PlayerFadeMouseOver");
    return var == nullptr || var->GetInt() != 0;
}

/// The cursor ray now passes through the local player (guid non-zero) or
/// no longer does.
void CGWorldFrame::UpdatePlayerMouseOver(uint64_t guid) {
    // An unchanged guid must not restart the fade, or the alpha would be put back to 255 on each
    // call while the cursor rests on the player.
    if (guid == m_playerMouseOverGuid) {
        return;
    }
    if (PlayerFadeMouseOver()) {
        if (guid != 0) {
            m_playerFadeAlpha = 255;
            m_playerFadeMode = 1;
        } else {
            // Fading in starts from whatever alpha the fade-out had reached, so a short pass of
            // the cursor turns around without a jump.
            m_playerFadeMode = 2;
        }
    }
    // Recorded even when the setting is off, so that later calls still compare with the current
    // state.
    m_playerMouseOverGuid = guid;
}

/// The camera's closeness: at no distance at all (first person) the player
/// is not drawn.
void CGWorldFrame::SetPlayerFadeCameraValue(uint8_t value) {
    if (int32_t(value) == m_playerCameraAlpha) {
        return;
    }
    // The player's rendering is switched only when the value crosses between zero and non-zero
    // while the camera follows the active player: 0 to 40 switches it on, 40 to 200 makes no call.
    if (m_camera != nullptr && m_camera->GetTarget() != 0 && m_camera->GetTarget() == ClntObjMgrGetActivePlayer() &&
        (value != 0) != (m_playerCameraAlpha != 0)) {
        Player_C_SetPlayerRender(value != 0 ? 1 : 0);
    }
    m_playerCameraAlpha = value;
    m_playerAlphaDirty = 1;
}

void CGWorldFrame::UpdatePlayerAlpha(float elapsed) {
    // At camera value 0 the mouse-over fade stands still and the dirty flag is kept, so the
    // refresh happens once the value is non-zero again.
    if (m_playerCameraAlpha == 0 || (m_playerFadeMode == 0 && m_playerAlphaDirty == 0)) {
        return;
    }
    if (!std::isfinite(elapsed) || elapsed < 0.0f) {
        elapsed = 0.0f;
    }
    switch (m_playerFadeMode) {
        case 1: {
            const float step = -1.0f * elapsed * FadeRate("PlayerFadeOutRate");
            // The clamp comes before the conversion to keep the step in integer range; the
            // fraction is then dropped, so a step of -6.4 takes off 6.
            m_playerFadeAlpha += int32_t(std::clamp(step, -1.0e6f, 0.0f));
            // The fade-out stops at 1 or above, also when the setting is missing, and the min
            // below holds a setting over 255 to 255.
            const int32_t floor = std::max(FadeSetting("PlayerFadeOutAlpha"), 1);
            if (m_playerFadeAlpha < floor) {
                m_playerFadeAlpha = std::min(floor, 255);
                m_playerFadeMode = 0;
            }
            break;
        }
        case 2: {
            const float step = elapsed * FadeRate("PlayerFadeInRate");
            m_playerFadeAlpha += int32_t(std::clamp(step, 0.0f, 1.0e6f));
            if (m_playerFadeAlpha > 255) {
                m_playerFadeAlpha = 255;
                m_playerFadeMode = 0;
            }
            break;
        }
        // Reached only with the dirty flag set: one refresh carries the new camera value over, and
        // later calls return early.
        case 0: m_playerAlphaDirty = 0; break;
        default:
            // not a mode the fade knows: show the player fully
            m_playerFadeMode = 0;
            m_playerFadeAlpha = 255;
            break;
    }
    RefreshPlayerAlpha();
}

/// The alpha shown is the smaller of the camera's and the mouse-over's.
void CGWorldFrame::RefreshPlayerAlpha() {
    CGObject_C* target = m_camera != nullptr ? Lookup(m_camera->GetTarget()) : nullptr;
    if (target != nullptr && target->IsA(TYPE_UNIT)) {
        // With camera 200 and mouse-over 90 the unit gets 90. The clamp keeps the narrowing to
        // eight bits from wrapping.
        target->m_maxAlpha = uint8_t(std::clamp(std::min(m_playerCameraAlpha, m_playerFadeAlpha), 0, 255));
    }
}
