// Missiles: a model that flies from a caster to its target or a point and
// plays the spell's impact kit there. The caster keeps its missile requests
// until its cast releases them; a launched missile homes in on a moving
// target, keeps above the ground or slides on it, carries its flight sound,
// and is moved and drawn once per frame.

#include <cmath>
#include <cstring>
#include <new>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/ObjMgr.h"
#include "objects/effects/UnitEffects.h"
#include "objects/unit/Unit_C.h"
#include "screen/Screen.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kMissilesPerBlock = 50;
constexpr uint32_t kGroundQueryFlags = 0x111;
constexpr float kFlyClearance = 0.3f;
constexpr float kTwoPi = 6.2831855f;
enum : uint32_t { MISSILE_MOVES = 0x1, MISSILE_ANIM_FITTED = 0x2, MISSILE_AIMED = 0x4 };
// Destination attach points: the model's event objects 24 and 25, or the base.
enum : uint32_t { SPELL_VISUAL_ATTACH_BASE = 2 };

// One flying missile.
struct MISSILENODE {
    TQLink<MISSILENODE> m_link;
    HMODEL__* model;
    uint64_t sourceGuid;
    C3Vector start;
    C3Vector position;
    C3Vector targetPosition;
    C3Vector groundNormal;
    C3Vector aimedAt;  // the target position the facing and pitch were taken for (MISSILE_AIMED)
    uint64_t targetGuid;
    uint32_t launchTime;
    uint32_t flightTime;
    float pitch;
    float facing;
    uint32_t flags;
    int32_t spell;
    int32_t impactKit;
    int32_t motionMode;
    bool missed;
    MISS_REASON missReason;
    Sound* sound;

    bool Move();
    void CheckModelLoadStatus();
};

struct MISSILESTATE {
    TQList<MISSILENODE> list;
    uint32_t count = 0;
    CDataAllocator pool{sizeof(MISSILENODE), kMissilesPerBlock};
};
MISSILESTATE s_missiles;

void ReleaseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

HMODEL__* DuplicateHandle(HMODEL__* model) {
    return reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model)));
}

float HeadingTo(const C3Vector& from, const C3Vector& to) {
    float facing = std::atan2(to.y - from.y, to.x - from.x);
    if (!std::isfinite(facing)) {
        return 0.0f;
    }
    return facing < 0.0f ? facing + kTwoPi : facing;
}

// The ground a vertical segment meets: its height and normal.
bool GroundBelow(const C3Vector& top, const C3Vector& bottom, float* height, C3Vector* normal) {
    C3Segment segment(top, bottom);
    float dist = 1.0f;
    C4Plane plane;
    if (!CWorld::GetFacet(segment, dist, plane, kGroundQueryFlags)) {
        return false;
    }
    *height = segment.Point(dist).z;
    if (normal != nullptr) {
        *normal = plane.n;
    }
    return true;
}

// The flight time in milliseconds: a missile without a speed, or one that
// starts at its target, arrives at once.
uint32_t FlightTime(const C3Vector& from, const C3Vector& to, float speed) {
    const float distance = (to - from).Mag();
    if (!(speed > 0.0f) || !std::isfinite(distance)) {
        return 0;
    }
    const double ms = std::floor(double(distance) / double(speed) * 1000.0);
    return ms > 0.0 ? QSaturate<uint32_t>(ms) : 0;
}

void FreeNode(MISSILENODE* node) {
    ReleaseModel(node->model);
    if (node->sound != nullptr) {
        Sound::KillSound(node->sound);
    }
    node->~MISSILENODE();
    std::memset(static_cast<void*>(node), 0xDD, sizeof(MISSILENODE));
    s_missiles.pool.PutData(node, __FILE__, __LINE__);
    --s_missiles.count;
}

// The model drawn under its camera-relative placement: animated and queued
// when its bounds are in view, else only its events run.
void RenderModel(HMODEL__* model, const C44Matrix& matrix, const C3Vector& cameraPos, const C3Vector& cameraTarget,
                 float scale) {
    if (model == nullptr || !ModelAdvanceTime(model)) {
        return;
    }
    if (!ModelTestSphere(model, matrix, scale, 1)) {
        ModelProcessEvents(model, matrix);
        return;
    }
    ModelAnimate(model, matrix, scale, cameraPos, cameraTarget - cameraPos, 0xFFFFFFFFu);
    ModelProcessEvents(model, matrix);
    ModelAddToScene(model, 0);
}

}  // namespace

/// The destination attach point of the spell's visual for that caster; 1
/// without the spell or its visual.
uint32_t GetMissileTargetLocation(uint64_t caster, int32_t spell) {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec == nullptr) {
        return 1;
    }
    CGObject_C* object = OBJECT_PTR(caster);
    SpellVisualRec merged{};
    const SpellVisualRec* visual = nullptr;
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        visual = static_cast<CGUnit_C*>(object)->GetAppropriateSpellVisual(rec, merged);
    } else {
        visual = g_spellVisualDB.GetRecord(rec->m_SpellVisualID);
    }
    return visual != nullptr ? uint32_t(visual->m_MissileDestinationAttachment) : 1;
}

/// The world point a missile aims at on its target: an event object of the
/// target's model, or its base. False for a target that is no unit or a
/// location above the base.
bool GetMissileTargetPosition(CGObject_C* target, uint32_t location, C3Vector& out) {
    if (target == nullptr || location > SPELL_VISUAL_ATTACH_BASE || !target->IsA(TYPE_UNIT)) {
        if (target != nullptr) {
            out = target->GetPosition();
        }
        return false;
    }
    out = target->GetPosition();
    if (location == SPELL_VISUAL_ATTACH_BASE) {
        return true;
    }
    HMODEL__* model = target->GetCharacterModel();
    C3Vector p;
    if (model != nullptr && ModelGetEventObjectPosition(model, location == 0 ? 24 : 25, 0, &p)) {
        C3Vector cameraPos, cameraTarget;
        UnitEffectCamera(&cameraPos, &cameraTarget);
        out = p + cameraPos;
    } else {
        out.z += 0.5f * target->m_objectHeight * target->m_renderScale;
    }
    ReleaseModel(model);
    return true;
}

/// Launches one missile; nothing when its target has gone, when it has no
/// model to fly, or when the sky is full of missiles already.
void UnitEffectAddMissile(const MISSILESTRUCT& request, HMODEL__* reuse) {
    if (s_missiles.count >= UNIT_MAX_FLYING_MISSILES) {
        return;
    }
    C3Vector aim = request.destination;
    if (request.target != 0) {
        CGObject_C* target = OBJECT_PTR(request.target);
        if (target == nullptr) {
            return;
        }
        const uint64_t source = request.source != nullptr ? request.source->GetGUID() : 0;
        GetMissileTargetPosition(target, GetMissileTargetLocation(source, request.spell), aim);
    }
    HMODEL__* model = nullptr;
    bool reused = false;
    const SpellVisualEffectNameRec* effect = g_spellVisualEffectNameDB.GetRecord(request.missileModel);
    if (effect != nullptr && effect->m_FileName != nullptr && effect->m_FileName[0] != 0) {
        model = UnitEffectCreateAuraModel(effect);  // an effect model playing its first sequence
    } else if (request.ammoDisplayId == 0 || reuse != nullptr) {
        model = reuse != nullptr ? DuplicateHandle(reuse) : nullptr;
        reused = model != nullptr;
    } else {
        model = CCharacterComponent::MakeAmmoHModel(g_itemDisplayInfoDB.GetRecord(request.ammoDisplayId),
                                                    uint32_t(request.ammoVariant));
    }
    if (model == nullptr) {
        return;
    }
    void* raw = s_missiles.pool.GetData(0, __FILE__, __LINE__);
    std::memset(raw, 0xEE, sizeof(MISSILENODE));
    MISSILENODE* node = new (raw) MISSILENODE();  // value-initialised: every field zero
    s_missiles.list.LinkNode(node, LINK_BEFORE, nullptr);
    ++s_missiles.count;
    node->sourceGuid = request.source != nullptr ? request.source->GetGUID() : 0;
    node->start = request.start;
    node->motionMode = request.motionMode;
    node->groundNormal = C3Vector(0.0f, 0.0f, 1.0f);
    if (node->motionMode == 1) {
        float ground = 0.0f;
        if (GroundBelow(node->start + C3Vector(0.0f, 0.0f, 5.0f), node->start - C3Vector(0.0f, 0.0f, 25.0f), &ground,
                        &node->groundNormal)) {
            node->start.z = ground;
        } else {
            node->motionMode = 0;
        }
    }
    node->position = node->start;
    node->targetPosition = aim;
    node->targetGuid = request.target;
    node->launchTime = EventGetTime();
    node->spell = request.spell;
    node->impactKit = request.impactKit;
    node->missed = request.hit == 0;
    node->missReason = request.missReason;
    node->sound =
        request.loopingSound != 0 ? SndInterfacePlayLoopedSound(request.loopingSound, node->position) : nullptr;
    node->flightTime = FlightTime(node->start, node->targetPosition, request.speed);
    if (node->flightTime > 0) {
        node->flags |= MISSILE_MOVES;
    }
    uint32_t duration = 0;
    if (ModelHasSequenceId(model, 1)) {
        if (reused) {
            HMODEL__* own = ModelDuplicate(model, 0);
            ReleaseModel(model);
            model = own;
        }
        if (model != nullptr) {
            ModelSetSequence(model, 1, 0);
        }
    } else if (reuse == nullptr && node->flightTime > 0 && ModelGetSequenceDuration(model, 0, &duration) &&
               duration > 0) {
        ModelSetSequence(model, 0, 0);
        ModelSetTimeScale(model, float(duration) / float(node->flightTime), 1);
    }
    node->model = model;
    node->facing = HeadingTo(node->start, node->targetPosition);
}

/// Fits the missile's animation to what is left of its flight once its
/// model has loaded.
void MISSILENODE::CheckModelLoadStatus() {
    if (!(flags & MISSILE_MOVES) || (flags & MISSILE_ANIM_FITTED) || model == nullptr || !ModelIsLoaded(model, 1)) {
        return;
    }
    flags |= MISSILE_ANIM_FITTED;
    uint32_t duration = 0;
    const int32_t left = int32_t(launchTime + flightTime - EventGetTime());
    if (ModelGetSequenceDuration(model, 0, &duration) && duration > 0 && left > 0) {
        ModelSetTimeScale(model, float(duration) / float(left), 1);
    }
}

/// Advances the missile; false when it arrived (the node is freed then).
bool MISSILENODE::Move() {
    if (targetGuid != 0) {
        if (CGObject_C* target = OBJECT_PTR(targetGuid)) {
            GetMissileTargetPosition(target, GetMissileTargetLocation(sourceGuid, spell), targetPosition);
        }
    }
    const uint32_t elapsed = EventGetTime() - launchTime;
    if (int32_t(elapsed) >= 0 && elapsed < flightTime) {
        const float t = float(elapsed) / float(flightTime);
        const C3Vector d = targetPosition - start;
        const float z = start.z + d.z * t;
        C3Vector next(start.x + d.x * t, start.y + d.y * t, position.z);
        float ground = 0.0f;
        C3Vector normal;
        if (GroundBelow(C3Vector(next.x, next.y, position.z + 5.0f), C3Vector(next.x, next.y, position.z - 5.0f),
                        &ground, &normal)) {
            if (motionMode == 0) {
                next.z = z < ground + kFlyClearance ? ground + kFlyClearance : z;
            } else if (motionMode == 1) {
                next.z = ground;
                groundNormal = normal;
            }
        } else {
            next.z = z;
            groundNormal = C3Vector(0.0f, 0.0f, 1.0f);
        }
        position = next;
        // A target that stays where it was leaves the heading as it was.
        if (!(flags & MISSILE_AIMED) || !(aimedAt == targetPosition)) {
            facing = HeadingTo(start, targetPosition);
            pitch = -std::atan2(d.z, d.Mag());
            aimedAt = targetPosition;
            flags |= MISSILE_AIMED;
        }
        if (sound != nullptr) {
            const C3Vector direction = targetPosition - position;
            sound->SetPosition(position, &direction);
        }
        return true;
    }
    position = targetPosition;
    CGObject_C* object = targetGuid != 0 ? OBJECT_PTR(targetGuid) : nullptr;
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        CGUnit_C* target = static_cast<CGUnit_C*>(object);
        const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(impactKit);
        bool animPlayed = false;
        if (missed) {
            MISS_REASON reason = missReason;
            if (reason == MISS_BLOCK && target->GetVirtualItem(1, true) == nullptr) {
                reason = MISS_DEFLECT;
            }
            if (reason == MISS_EVADE || reason == MISS_DODGE || reason == MISS_DEFLECT) {
                target->PlayAnimation(30);
                animPlayed = true;
            } else if (reason == MISS_PARRY) {
                target->PlayParryAnim();
                animPlayed = true;
            } else if (reason == MISS_BLOCK) {
                target->PlayAnimation(24);
                animPlayed = true;
            }
        } else if (kit == nullptr || !IsAnimationId(kit->m_AnimID)) {
            target->PlayAnimation(9);
            animPlayed = true;
        }
        if (kit != nullptr && !(missed && missReason == MISS_MISS)) {
            target->PlayImpactKit(spell, kit, !animPlayed);
        }
    }
    targetGuid = 0;
    s_missiles.list.UnlinkNode(this);
    FreeNode(this);
    return false;
}

/// Moves and draws every missile for the camera; nothing without one.
void RenderMissiles(const C3Vector* cameraPos, const C3Vector* cameraTarget) {
    if (cameraPos == nullptr || cameraTarget == nullptr) {
        return;
    }
    const C3Vector c = *cameraPos;
    for (MISSILENODE* node = s_missiles.list.Head(); node != nullptr;) {
        MISSILENODE* next = s_missiles.list.Next(node);
        node->CheckModelLoadStatus();
        if (node->Move()) {
            C44Matrix m;
            if (node->motionMode == 0) {
                m.Translate(node->position - c);
                m.Rotate(node->facing, C3Vector(0.0f, 0.0f, 1.0f), true);
                m.Rotate(node->pitch, C3Vector(0.0f, 1.0f, 0.0f), true);
            } else if (node->motionMode == 1) {
                ModelGetStandingMatrix(node->model, node->position - c, node->groundNormal, node->facing, 1.0f, &m);
            }
            RenderModel(node->model, m, c, *cameraTarget, 1.0f);
        }
        node = next;
    }
}

void UnitEffectCamera(C3Vector* position, C3Vector* target) {
    *position = CWorldScene::camPos;
    *target = CWorldScene::camTarg;
}

void UnitEffectRenderMissiles() {
    C3Vector position, target;
    UnitEffectCamera(&position, &target);
    RenderMissiles(&position, &target);
}

uint32_t UnitEffectMissileCount() { return s_missiles.count; }

bool UnitEffectGetMissile(uint32_t index, MISSILEINFO* out) {
    for (MISSILENODE* node = s_missiles.list.Head(); node != nullptr; node = s_missiles.list.Next(node)) {
        if (index-- == 0) {
            *out = {node->position, node->targetPosition, node->flightTime, node->facing,
                    node->pitch,    node->motionMode,     node->model};
            return true;
        }
    }
    return false;
}

void UnitEffectDestroyMissiles() {
    while (MISSILENODE* node = s_missiles.list.Head()) {
        s_missiles.list.UnlinkNode(node);
        FreeNode(node);
    }
    s_missiles.pool.Clear(__FILE__, __LINE__);
}

/// Launches the caster's pending missiles from the release point: the given
/// position, else the caster's hand (event object 19), else its chest.
void CGUnit_C::CheckPendingMissileRelease(const C3Vector* position) {
    if (m_pendingMissileSound != 0) {
        UnitSoundCalls().playSound(m_pendingMissileSound, GetPosition(), -1, 1.0f);
        m_pendingMissileSound = 0;
    }
    if (m_pendingMissileShake != 0) {
        UnitEffectPlayCameraShake(uint32_t(m_pendingMissileShake), position != nullptr ? *position : GetPosition());
        m_pendingMissileShake = 0;
    }
    if (m_missiles.Count() == 0) {
        return;
    }
    bool haveStart = position != nullptr;
    C3Vector start = haveStart ? *position : C3Vector();
    if (!haveStart) {
        HMODEL__* model = GetCharacterModel();
        C3Vector p;
        if (model != nullptr && ModelGetEventObjectPosition(model, 19, 0, &p)) {
            C3Vector cameraPos, cameraTarget;
            UnitEffectCamera(&cameraPos, &cameraTarget);
            start = p + cameraPos;
            haveStart = true;
        }
        ReleaseModel(model);
    }
    if (!haveStart) {
        start = GetPosition();
        start.z += 0.75f * m_objectHeight * m_renderScale;
    }
    // The launches may run code that stores new requests: take the list first.
    TQGrowableArray<MISSILESTRUCT> requests;
    requests.Set(m_missiles.Count(), m_missiles.Ptr());
    m_missiles.Clear();
    for (uint32_t i = requests.Count(); i-- > 0;) {
        requests[i].start = start;
        UnitEffectAddMissile(requests[i], m_rangedModel);
    }
}
