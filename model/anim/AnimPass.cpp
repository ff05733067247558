// The animation pass over an instance's object hierarchy, and the animated
// values it hands to texture matrices, geoset colours, layers, lights,
// particle emitters, ribbons and event objects.

#include <cmath>
#include <type_traits>

#include "model/anim/AnimPass.h"
#include "model/MDLTracks.h"

#include "gx/Gx.h"
#include "model/anim/MatrixStack.h"
#include "model/build/Camera.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"
#include "textures/Textures.h"

using namespace NVeltrax;

// Read by the look-at step (AnimLookAt.cpp).
uint8_t g_lookAtMask = STATUS_LOOKAT;
uint8_t g_faceDirMask = STATUS_FACEDIR;

// Nonzero means that the look-at has settled the object's rotation, so the keyed rotation and
// billboards are skipped.
int ApplyLookAt(const AnimInfo& info, CAnimObj* obj, const C3Vector& pivot);
void ApplyFaceDir(const AnimInfo& info, CAnimObj* obj);

namespace {

// One callback and one range serve all models. Only objects with OBJFLAG_FILE_4000 are put through
// it.
ANIMBONEPROJECTCALLBACK s_boneProject = nullptr;
float s_boneProjectRange = 0.0f;

void ReportFatal(const char* text) { QErrArgFatal("ModelAnim", __LINE__, text); }

/// Byte of a value already in 0..1 (or a product of such values).
uint8_t ColorByte(float v) {
    float x = v * 255.0f;
    if (!(x > 0.0f)) {
        return 0;
    }
    if (x > 255.999f) {
        x = 255.999f;
    }
    return uint8_t(x);
}

/// 0..1; NaN gives 0.
float Clamp01(float v) {
    if (!(v == v)) {
        return 0.0f;
    }
    return CMath::clamp_(v, 0.0f, 1.0f);
}

CAnimObjStatus* StatusOf(const AnimInfo& info, const CAnimObj* obj) {
    if (obj->objIndex >= info.unique->status.Count()) {
        return nullptr;
    }
    return info.unique->status[obj->objIndex];
}

// Null switches off all blending for the object. IAnimAnimateModel clears ANIM_BLENDING for an
// override pass, so such a pass neither reads nor changes the stored blend poses.
CAnimObjBlendStatus* BlendOf(const AnimInfo& info, const CAnimObj* obj) {
    if (!(info.unique->flags & ANIM_BLENDING) || obj->objIndex >= info.unique->blendStatus.Count()) {
        return nullptr;
    }
    return &info.unique->blendStatus[obj->objIndex];
}

uint32_t BlendTime(const AnimInfo& info, const CBaseStatus& base) {
    if (base.seqIndex < info.shared->seq.Count()) {
        return info.shared->seq[base.seqIndex].blendTime;
    }
    return 150;
}

void WorldAxes(const AnimInfo& info) { WorldMatrixBasis(info.worldX, info.worldY, info.worldZ); }

// Moves the stack to the object's pivot plus its keyed translation. The stack arrives with its
// origin at the parent's pivot, so an inheriting object moves by pivot - parentPivot. Ends with
// exactly one translation, made after any change to the axes.
void TranslateView(const AnimInfo& info, const CTrackClock& clock, CAnimObj* obj, CAnimObjStatus* st,
                   CAnimObjBlendStatus* b, const C3Vector& pivot, const C3Vector& parentPivot) {
    C3Vector t;
    obj->translation.InterpolateVolatile(clock, info, st->base, &st->translation, C3Vector(), &t);
    if (b != nullptr) {
        if (b->remaining > 0) {
            Blend(b->fromTranslation, &t, uint32_t(b->remaining), BlendTime(info, st->base));
        }
        // Stored before the pivots are added, so that the blend pose holds the track's value
        // alone.
        b->translation = t;
    }
    uint32_t inherit = obj->flags & 7;
    // The object drops its parent's movement and starts again from the model's placement. When
    // scale (3), rotation (5) or both (7) are dropped as well, this must happen before the
    // translation, so that the move runs along the placement's axes.
    if (inherit & OBJFLAG_NO_INHERIT_TRANSLATION) {
        WorldMatrixRemove(1);
        WorldMatrixTranslate(info.worldTrans);
        if (inherit == 3) {
            WorldMatrixRemove(2);
            WorldMatrixScale(info.worldScale);
        } else if (inherit == 5) {
            WorldMatrixRemove(4);
            WorldAxes(info);
        } else if (inherit == 7) {
            WorldMatrixRemove(6);
            WorldMatrixScale(info.worldScale);
            WorldAxes(info);
        }
        // Cancels the -parentPivot below, since the stack no longer stands at the parent's pivot.
        // With pivots at x = 1 for the parent and x = 3 for the object, an inheriting object moves
        // by 2 and this one by 3.
        t += parentPivot;
    }
    t += pivot - parentPivot;
    WorldMatrixTranslate(t);
}

void RotateView(const AnimInfo& info, const CTrackClock& clock, CAnimObj* obj, CAnimObjStatus* st,
                CAnimObjBlendStatus* b) {
    // An object that drops only its parent's rotation does so after the translation, so its
    // position still follows the parent's turn.
    if ((obj->flags & 7) == 4) {
        WorldMatrixRemove(4);
        WorldAxes(info);
    }
    C4Quaternion q;
    bool keyed = obj->rotation.InterpolateVolatile(clock, info, st->base, &st->rotation, C4Quaternion(), &q);
    bool blending = false;
    if (b != nullptr) {
        if (b->remaining > 0) {
            Blend(b->fromRotation, &q, uint32_t(b->remaining), BlendTime(info, st->base));
            blending = true;
        }
        b->rotation = q;
    }
    // During a blend the rotation is applied even without keys, because the object is still easing
    // from its old rotation back to identity.
    if (keyed || blending) {
        WorldMatrixRotate(q);
    }
}

void ScaleView(const AnimInfo& info, const CTrackClock& clock, CAnimObj* obj, CAnimObjStatus* st,
               CAnimObjBlendStatus* b) {
    uint32_t inherit = obj->flags & 7;
    // The parent's scale is dropped only after the translation, so the object's offset is still
    // scaled with the parent.
    if (inherit == 2) {
        WorldMatrixRemove(2);
        WorldMatrixScale(info.worldScale);
    } else if (inherit == 6) {
        WorldMatrixRemove(6);
        WorldMatrixScale(info.worldScale);
        WorldAxes(info);
    }
    C3Vector s;
    bool keyed = obj->scaling.InterpolateVolatile(clock, info, st->base, &st->scaling, C3Vector(1.0f, 1.0f, 1.0f), &s);
    bool blending = false;
    if (b != nullptr) {
        if (b->remaining > 0) {
            Blend(b->fromScaling, &s, uint32_t(b->remaining), BlendTime(info, st->base));
            blending = true;
        }
        b->scaling = s;
    }
    // As with the rotation, an unkeyed scale is multiplied in only while a blend back to 1 is
    // running.
    if (keyed || blending) {
        WorldMatrixScale(s);
    }
}

/// a's unit vector; a degenerate one keeps the frame unrotated.
bool Unit(C3Vector& v) {
    float len = v.Mag();
    if (!(len > CMath::kEpsilon)) {
        return false;
    }
    v *= 1.0f / len;
    return true;
}

// Keeps the axis in the given row and rebuilds the other two so that the object turns about it
// toward the camera. For row 2 with the axis (0, 0, 1) and camera vector (1, 0, 0), y becomes (0,
// -1, 0) and x becomes (-1, 0, 0), against the camera vector. An axis parallel to the camera
// vector allows no such turn, and the object stays as it is.
void RotateViewLockedBillboard(const AnimInfo& info, uint32_t row) {
    const C3Vector& c = info.cameraVector;
    if (!CMath::fnotequal_(c.SquaredMag(), 0.0f)) {
        return;
    }
    C3Vector a;
    WorldMatrixGetRow(row, &a);
    if (!Unit(a)) {
        return;
    }
    C3Vector m = -c;
    C3Vector x, y, z;
    if (row == 0) {
        z = C3Vector::Cross(m, a);
        if (!Unit(z)) {
            return;
        }
        y = C3Vector::Cross(a, z);
        x = a;
    } else if (row == 1) {
        z = C3Vector::Cross(m, a);
        if (!Unit(z)) {
            return;
        }
        x = C3Vector::Cross(a, z);
        y = a;
    } else {
        y = C3Vector::Cross(a, m);
        if (!Unit(y)) {
            return;
        }
        x = C3Vector::Cross(y, a);
        z = a;
    }
    // The old rotation comes off only after all checks have passed, so that an early return leaves
    // the stack complete.
    WorldMatrixRemove(4);
    WorldMatrixBasis(x, y, z);
}

// Points the x axis against the camera vector and keeps y horizontal, whatever rotation the
// parents had. The vector is used without normalising here, because IAnimAnimateModel has already
// done that.
void RotateViewBillboarded(const AnimInfo& info) {
    C3Vector d = -info.cameraVector;
    if (!CMath::fnotequal_(d.SquaredMag(), 0.0f)) {
        return;
    }
    C3Vector x = d;
    C3Vector y;
    // For a camera looking straight up or down the horizontal perpendicular vanishes, so a fixed y
    // axis is used.
    if (d.x * d.x + d.y * d.y < CMath::kEqual) {
        y = C3Vector(1.0f, 0.0f, 0.0f);
    } else {
        y = C3Vector(-d.y, d.x, 0.0f);
        Unit(y);
    }
    C3Vector z = C3Vector::Cross(x, y);
    WorldMatrixRemove(4);
    WorldMatrixBasis(x, y, z);
}

// Applies one object's translation, rotation and scale to the top of the stack, in that order. The
// caller pushes beforehand and pops afterwards, and children are walked with the result still on
// top.
void TransformObjectView(const AnimInfo& info, CAnimObj* obj, const C3Vector& pivot, const C3Vector& parentPivot) {
    CAnimObjStatus* st = StatusOf(info, obj);
    if (st == nullptr) {
        return;
    }
    CAnimObjBlendStatus* b = BlendOf(info, obj);
    if (b != nullptr) {
        // A blend starts from the pose last shown. It has to be copied here, because the steps
        // below overwrite it, and ApplyLookAt clears STATUS_LOOKAT_CHANGED later in this same
        // call.
        if (st->base.flags & (STATUS_RESTART | STATUS_LOOKAT_CHANGED)) {
            b->fromTranslation = b->translation;
            b->fromRotation = b->rotation;
            b->fromScaling = b->scaling;
        }
        int32_t delta = 0;
        if (st->base.seqIndex < info.unique->seqInfo.Count()) {
            delta = info.unique->seqInfo[st->base.seqIndex].deltaTime;
        }
        // The absolute step is used, so a sequence running backwards also uses up its blend: 100
        // left and a step of -30 leave 70, and a step of 120 leaves 0. The 64-bit arithmetic keeps
        // the negation of the smallest int32 from overflowing.
        int64_t left = int64_t(b->remaining) - (delta < 0 ? -int64_t(delta) : int64_t(delta));
        b->remaining = left < 0 ? 0 : int32_t(left);
    }
    // A locked object plays its own sequence even in an override pass. The override stays off for
    // its children too, until PrepareObjectHierarchyViews restores it after the subtree.
    if (g_overrideSequence && (st->base.flags & STATUS_LOCKED)) {
        g_overrideSequence = 0;
    }
    // Read once for the object's three tracks (after the override may have
    // been lifted for a locked object).
    CTrackClock clock = TrackClockOf(info, st->base);
    TranslateView(info, clock, obj, st, b, pivot, parentPivot);
    if ((obj->flags & OBJFLAG_FILE_4000) && s_boneProject != nullptr) {
        C3Vector row3;
        WorldMatrixGetRow(3, &row3);
        // The stack is relative to the camera, while the callback works in world space. With a
        // range of 2 and p.z = 10 it gets a vertical segment from 8 to 12; on a hit, the height it
        // returns replaces p.z, and x and y stay.
        C3Vector p = row3 + info.cameraPos;
        C3Segment seg(C3Vector(p.x, p.y, p.z - s_boneProjectRange), C3Vector(p.x, p.y, p.z + s_boneProjectRange));
        float h = 0.0f;
        if (s_boneProject(seg, h)) {
            WorldMatrixSetRow(3, C3Vector(p.x, p.y, h) - info.cameraPos);
        }
    }
    // Objects without a look-at or face direction (nearly all) skip both steps.
    const uint8_t kLookFlags = STATUS_LOOKAT | STATUS_FACEDIR | STATUS_LOOKAT_CHANGED;
    // Read before ApplyLookAt clears the changed bit. That bit is part of the mask so that an
    // object whose target was just removed goes through the step once more to have it cleared;
    // otherwise the blend's starting pose would be copied again on every pass.
    bool looks = (st->base.flags & kLookFlags) != 0;
    if (!looks || !ApplyLookAt(info, obj, pivot)) {
        // One call of RotateView for every kind: a full billboard turns to
        // the camera before the keyed rotation, a locked axis after it.
        uint32_t billboard = obj->flags & OBJFLAG_BILLBOARD;
        if (billboard == OBJFLAG_BILLBOARD) {
            RotateViewBillboarded(info);
        }
        RotateView(info, clock, obj, st, b);
        if (billboard == OBJFLAG_BILLBOARD_X) {
            RotateViewLockedBillboard(info, 0);
        } else if (billboard == OBJFLAG_BILLBOARD_Y) {
            RotateViewLockedBillboard(info, 1);
        } else if (billboard == OBJFLAG_BILLBOARD_Z) {
            RotateViewLockedBillboard(info, 2);
        }
        // Comes after the keyed rotation and billboards, because ApplyFaceDir measures its turn
        // against the rotation on the stack.
        if (looks) {
            ApplyFaceDir(info, obj);
        }
    }
    // Runs after either way of rotating, so a look-at replaces the rotation but not the scale.
    ScaleView(info, clock, obj, st, b);
}

// The clamps a track's value gets before its setter takes it, one per row of
// the track tables.
struct ClampNone {
    float operator()(float v) const { return v; }
};
struct ClampUnit {  // 0..1; NaN gives 0
    float operator()(float v) const { return Clamp01(v); }
};
struct ClampPositive {  // not below 0; NaN gives 0
    float operator()(float v) const { return v > 0.0f ? v : 0.0f; }
};
struct ClampFloor {  // not below 0; NaN passes
    float operator()(float v) const { return v < 0.0f ? 0.0f : v; }
};

// Hands a value, clamped, to a setter; a colour goes red, green, blue.
template <class C, class Clamp>
void Hand(C* to, void (C::*set)(float), float v, Clamp clamp) {
    (to->*set)(clamp(v));
}
// C3Color keeps blue in c[0] and red in c[2], so the elements are passed in reverse to a setter
// that takes red first.
template <class C, class Clamp>
void Hand(C* to, void (C::*set)(float, float, float), const C3Color& c, Clamp clamp) {
    (to->*set)(clamp(c.c[2]), clamp(c.c[1]), clamp(c.c[0]));
}
// Accepts ClampNone only, so a table row that asks for a clamp on an integer track does not
// compile.
template <class C>
void Hand(C* to, void (C::*set)(uint32_t), uint32_t v, ClampNone) {
    (to->*set)(v);
}

/// Hands a track's value to its setter while keys move it (or once after a
/// restart).
template <class T, class V, class To, class Set, class Clamp>
void PassTrack(const AnimInfo& info, const CBaseStatus& b, const CKeyFrameTrack<T, V>& track, CKeyTrackStatus* slot,
               const std::type_identity_t<V>& def, To* to, Set set, Clamp clamp) {
    // When the track reports no new value, the setter is not called and the target keeps what it
    // was last given.
    V v = def;
    if (track.InterpolateRetained(info, b, slot, def, &v)) {
        Hand(to, set, v, clamp);
    }
}
// Rows the table loop does not hand: visibility (each kind hands it first, by
// its own rule) and tracks a target leaves alone.
template <class T, class V, class To, class C, class Clamp, class... A>
void PassTrack(const AnimInfo&, const CBaseStatus&, const CKeyFrameTrack<T, V>&, CKeyTrackStatus*,
               const std::type_identity_t<V>&, To*, void (C::*)(int, A...), Clamp) {}
// These overloads are picked by the setter's signature and do nothing, but the row's slot++ is
// still evaluated. Each track therefore keeps the status slot that matches its row in the table.
template <class T, class V, class To, class C, class Clamp>
void PassTrack(const AnimInfo&, const CBaseStatus&, const CKeyFrameTrack<T, V>&, CKeyTrackStatus*,
               const std::type_identity_t<V>&, To*, void (C::*)(), Clamp) {}

// Every row of a kind's table but visibility, in the table's order, each with
// its status slot; expanded where `obj`, `st`, `b`, `to` (what the values go
// to) and `Setters` (the class the table's setters belong to) are in scope.
#define PASS_ROW(tag, rec, anim, message, setter, def, clamp, ...) \
    PassTrack(info, b, obj->anim, &st->tracks[slot++], def, to, &Setters::setter, clamp{});

// The setters a light's table rows name, over the device's light.
class CLightSetters {
public:
    // Borrows the locked light and must not be used after GxuLightUnlock.
    explicit CLightSetters(CGxLight* light) : m_light(light) {}
    void SetEnabled(int enabled) { m_light->m_isEnabled = enabled ? 1 : 0; }
    void SetDirColor(float r, float g, float b) { SetBytes(m_light->m_dirColor, r, g, b); }
    void SetAmbColor(float r, float g, float b) { SetBytes(m_light->m_ambColor, r, g, b); }
    void SetDirIntensity(float v) { m_light->m_dirIntensity = v; }
    void SetAmbIntensity(float v) { m_light->m_ambIntensity = v; }
    void Unanimated() {}

private:
    static void SetBytes(CImVector& to, float r, float g, float b) {
        to.r(ColorByte(r));
        to.g(ColorByte(g));
        to.b(ColorByte(b));
    }
    CGxLight* m_light;
};

// Passes the animated values and the placement to the device's light between a lock and its
// unlock. Every return after the lock succeeds has to unlock first.
void SetLightValues(const AnimInfo& info, CAnimLightObj* obj, const C3Vector& pivot) {
    const TQFixedArray<HGXULIGHT__*>* lights = info.data->lights;
    if (lights == nullptr || obj->splitIndex >= lights->Count() ||
        obj->splitIndex >= info.unique->lightStatus.Count()) {
        return;
    }
    HGXULIGHT__* id = (*lights)[obj->splitIndex];
    if (id == nullptr || GxuLightLock == nullptr) {
        return;
    }
    CGxLight* light = GxuLightLock(id);
    if (light == nullptr) {
        return;
    }
    CAnimLightObjStatus* st = &info.unique->lightStatus[obj->splitIndex];
    const CBaseStatus& b = st->base;
    using Setters = CLightSetters;
    CLightSetters setters(light);
    CLightSetters* to = &setters;
    // A light is seen only while its visibility says so; a hidden light
    // keeps its other values.
    float vis = 1.0f;
    bool keyed = obj->visibility.InterpolateVolatile(info, b, &st->visibilityKey, 1.0f, &vis);
    // A track without keys counts as fully visible. A track that has keys but gives no value
    // leaves the enabled state as it was.
    if (keyed || obj->visibility.TotalKeys() == 0) {
        to->SetEnabled(vis > 0.0f ? 1 : 0);
        if (!light->m_isEnabled) {
            GxuLightUnlock(id);
            return;
        }
    }
    uint32_t slot = 0;
    MDL_LIGHT_TRACKS(PASS_ROW)
    if (!light->m_positional) {
        // A directional light stores its direction in m_position. The direction (0, 0, -1) goes
        // through the stack without its translation; the push and pop keep that removal from the
        // matrix the caller still holds.
        WorldMatrixPush();
        WorldMatrixRemove(1);
        C3Vector d(0.0f, 0.0f, -1.0f);
        WorldMatrixTransform(&d);
        WorldMatrixPop();
        // The device wants a unit direction; a scaled placement gives another length.
        if (Unit(d)) {
            light->m_position = d;
        }
    } else {
        // PlaceObject has already moved the stack by -pivot, so transforming the pivot gives the
        // object's own place. Adding cameraPos turns the camera-relative result into a world
        // position.
        C3Vector p = pivot;
        WorldMatrixTransform(&p);
        light->m_position = p + info.cameraPos;
    }
    GxuLightUnlock(id);
}

// An emitter as its table rows see it: a rate that starts a squirting emitter
// squirts first.
struct CSquirtingEmitter {
    CParticleEmitter2* e;
    bool squirt;
};
void Hand(CSquirtingEmitter* to, void (CParticleEmitter2::*set)(float), float v, ClampNone) {
    // The burst happens once, when the rate goes from 0 to above 0. It is tested before the setter
    // runs, because afterwards EmissionRate() would no longer be 0.
    if (set == &CParticleEmitter2::SetEmissionRate && v > 0.0f && to->squirt && to->e->EmissionRate() == 0.0f) {
        to->e->Squirt();
    }
    (to->e->*set)(v);
}

void SetEmitter2Values(const AnimInfo& info, CAnimEmitter2Obj* obj) {
    const TQFixedArray<CParticleEmitter2*>* list = info.data->emitters2;
    if (list == nullptr || obj->splitIndex >= list->Count() || obj->splitIndex >= info.unique->emitterStatus.Count()) {
        return;
    }
    CParticleEmitter2* e = (*list)[obj->splitIndex];
    if (e == nullptr) {
        return;
    }
    CAnimEmitter2ObjStatus* st = &info.unique->emitterStatus[obj->splitIndex];
    const CBaseStatus& b = st->base;
    using Setters = CParticleEmitter2;
    CSquirtingEmitter target{e, obj->squirt != 0};
    CSquirtingEmitter* to = &target;
    float v = 1.0f;
    // A squirting emitter is never switched to continuous emission here, however visible it is; it
    // emits through Squirt() instead.
    if (obj->visibility.InterpolateRetained(info, b, &st->visibilityKey, 1.0f, &v) ||
        obj->visibility.TotalKeys() == 0) {
        e->SetEnabled((v > 0.0f && obj->squirt == 0) ? 1 : 0, 1);
    }
    // The rate comes before the length, which a spline emitter's rate follows.
    uint32_t slot = 0;
    MDL_EMITTER2_TRACKS(PASS_ROW)
}

void SetRibbonValues(const AnimInfo& info, CAnimRibbonObj* obj) {
    const TQFixedArray<CRibbonEmitter*>* list = info.data->ribbons;
    if (list == nullptr || obj->splitIndex >= list->Count() || obj->splitIndex >= info.unique->ribbonStatus.Count()) {
        return;
    }
    CRibbonEmitter* r = (*list)[obj->splitIndex];
    if (r == nullptr) {
        return;
    }
    CAnimRibbonObjStatus* st = &info.unique->ribbonStatus[obj->splitIndex];
    const CBaseStatus& b = st->base;
    using Setters = CRibbonEmitter;
    CRibbonEmitter* to = r;
    float v = 1.0f;
    // As with the emitters, no keys means visible, and a keyed track with nothing new leaves the
    // ribbon's state alone.
    if (obj->visibility.InterpolateRetained(info, b, &st->visibilityKey, 1.0f, &v) ||
        obj->visibility.TotalKeys() == 0) {
        to->SetEnabled(v > 0.0f ? 1 : 0);
    }
    uint32_t slot = 0;
    MDL_RIBBON_TRACKS(PASS_ROW)
    r->SetPos(WorldMatrixTop(), info.cameraPos);
}

#undef PASS_ROW

// Stores the event object's position in the model's own space: the pivot is carried through the
// stack, then the model's placement is undone. The stored point therefore does not depend on where
// the model stands.
void PlaceEventObject(const AnimInfo& info, CAnimEventObj* obj) {
    if (obj->splitIndex >= info.unique->eventStatus.Count() || info.pivots == nullptr ||
        obj->objIndex >= info.pivots->Count()) {
        return;
    }
    C3Vector p = (*info.pivots)[obj->objIndex];
    WorldMatrixTransform(&p);
    C44Matrix placement(
        info.worldX.x * info.worldScale.x, info.worldX.y * info.worldScale.x, info.worldX.z * info.worldScale.x, 0.0f,
        info.worldY.x * info.worldScale.y, info.worldY.y * info.worldScale.y, info.worldY.z * info.worldScale.y, 0.0f,
        info.worldZ.x * info.worldScale.z, info.worldZ.y * info.worldScale.z, info.worldZ.z * info.worldScale.z, 0.0f,
        info.worldTrans.x, info.worldTrans.y, info.worldTrans.z, 1.0f);
    float s = info.worldScale.x;
    if (!(s > CMath::kEpsilon)) {
        return;  // a placement of zero scale has no inverse
    }
    info.unique->eventStatus[obj->splitIndex].position = p * placement.AffineInverse(s);
}

// The stack stands at the bone's pivot, while vertices are given in model space, so the pivot is
// taken off first. For an unanimated bone with pivot (2, 0, 0) under an unmoved parent, the two
// moves cancel and the matrix is the model's placement.
__attribute__((always_inline)) inline void PlaceBone(const AnimInfo& info, CAnimObj* obj, const C3Vector& pivot) {
    WorldMatrixTranslate(-pivot);
    if (obj->splitIndex < info.data->numBones) {
        WorldMatrixGet(&info.data->boneMtx[obj->splitIndex]);
    }
}

// Hands the finished matrix to whatever the object drives. The stack may be moved here because the
// children are done and the caller pops right after.
void PlaceObject(const AnimInfo& info, CAnimObj* obj, const C3Vector& pivot) {
    switch (obj->type) {
        case OBJ_TYPE_HELPER: break;
        case OBJ_TYPE_LIGHT:
            WorldMatrixTranslate(-pivot);
            SetLightValues(info, static_cast<CAnimLightObj*>(obj), pivot);
            break;
        case OBJ_TYPE_MODEL: {
            CAnimModelObj* m = static_cast<CAnimModelObj*>(obj);
            if (m->splitIndex < info.unique->modelStatus.Count()) {
                CAnimModelObjStatus& st = info.unique->modelStatus[m->splitIndex];
                m->visibility.InterpolateRetained(info, st.base, &st.visibilityKey, 1.0f, &st.visibility);
            }
            // The matrix is taken without removing the pivot, so an attached model has its origin
            // at the attachment's pivot.
            if (m->splitIndex < info.data->numAttached) {
                WorldMatrixGet(&info.data->attachMtx[m->splitIndex]);
            }
            break;
        }
        case OBJ_TYPE_BONE: PlaceBone(info, obj, pivot); break;
        case OBJ_TYPE_EMITTER2: {
            CAnimEmitter2Obj* e = static_cast<CAnimEmitter2Obj*>(obj);
            // Track values go in before Update, so that this step already emits with the current
            // rate and visibility.
            SetEmitter2Values(info, e);
            const TQFixedArray<CParticleEmitter2*>* list = info.data->emitters2;
            if (list != nullptr && e->splitIndex < list->Count() && (*list)[e->splitIndex] != nullptr &&
                e->splitIndex < info.unique->emitterStatus.Count()) {
                C44Matrix M = WorldMatrixTop();
                // Works on a copy: the quarter turn about z is meant for the emitter alone and
                // must not reach the stack.
                M.Rotate(1.5707964f, C3Vector(0.0f, 0.0f, 1.0f), true);
                (*list)[e->splitIndex]->Update(info.unique->emitterStatus[e->splitIndex].step, M, info.cameraPos);
            }
            break;
        }
        case OBJ_TYPE_RIBBON: {
            CAnimRibbonObj* r = static_cast<CAnimRibbonObj*>(obj);
            SetRibbonValues(info, r);
            const TQFixedArray<CRibbonEmitter*>* list = info.data->ribbons;
            if (list != nullptr && r->splitIndex < list->Count() && (*list)[r->splitIndex] != nullptr &&
                r->splitIndex < info.unique->ribbonStatus.Count()) {
                CRibbonEmitter* ribbon = (*list)[r->splitIndex];
                if (ribbon->m_initialized) {
                    ribbon->Update(info.unique->ribbonStatus[r->splitIndex].step, 0);
                }
            }
            break;
        }
        case OBJ_TYPE_EVENT:
            WorldMatrixTranslate(-pivot);
            PlaceEventObject(info, static_cast<CAnimEventObj*>(obj));
            break;
        default:
            QErrPrepareAppFatal("ModelAnim", __LINE__);
            QErrDisplayAppFatal("Unknown anim object type (%d)!", int(obj->type));
            QErrSetLastError(QERR_INVALID_PARAM);
            break;
    }
}

// Hierarchies are built from model files: a depth beyond any real rig
// means the data links objects in a cycle.
constexpr uint32_t kMaxHierarchyDepth = 256;

// Walks one object and its subtree with the stack at the parent's pivot. The early returns come
// before the push, so pushes and pops stay balanced.
void PrepareObjectHierarchyViews(const AnimInfo& info, CAnimObj* obj, const C3Vector& parentPivot, uint32_t depth) {
    if (obj == nullptr || depth > kMaxHierarchyDepth) {
        return;
    }
    // A bone whose geoset is hidden takes its whole subtree out of the walk, and the matrices of
    // those objects are not written in this pass.
    if (obj->type == OBJ_TYPE_BONE && !AnimBoneIsVisible(*static_cast<CAnimBoneObj*>(obj), *info.unique)) {
        return;
    }
    // TransformObjectView may lift the override for a locked object. Saving it here limits that to
    // this object and its descendants, so siblings still play the override.
    int32_t savedOverride = g_overrideSequence;
    WorldMatrixPush();
    C3Vector pivot;
    if (info.pivots != nullptr && obj->objIndex < info.pivots->Count()) {
        pivot = (*info.pivots)[obj->objIndex];
    }
    TransformObjectView(info, obj, pivot, parentPivot);
    // Children come before the object's own placement, because PlaceBone and some cases of
    // PlaceObject move the stack away from the pivot that the children start from.
    for (uint32_t i = 0; i < obj->children.Count(); ++i) {
        PrepareObjectHierarchyViews(info, obj->children[i], pivot, depth + 1);
    }
    // Bones, nearly every object of a rig, are placed without the type switch.
    if (obj->type == OBJ_TYPE_BONE) {
        PlaceBone(info, obj, pivot);
    } else {
        PlaceObject(info, obj, pivot);
    }
    g_overrideSequence = savedOverride;
    WorldMatrixPop();
}

// Adds rotation, then scale, then translation to M, which must come in as the identity. Rotation
// and scale work about the texture's centre: with a scale of 2, coordinate 0.5 stays and 0 goes to
// -0.5.
void AnimateTexture(const AnimInfo& info, CAnimTransform* t, CAnimObjStatus* st, C44Matrix* M) {
    const C3Vector c(0.5f, 0.5f, 0.0f);
    C4Quaternion q;
    if (t->rotation.InterpolateVolatile(info, st->base, &st->rotation, C4Quaternion(), &q)) {
        M->Translate(c);
        M->Rotate(q);
        M->Translate(-c);
    }
    C3Vector s;
    if (t->scaling.InterpolateVolatile(info, st->base, &st->scaling, C3Vector(1.0f, 1.0f, 1.0f), &s)) {
        M->Translate(c);
        M->Scale(s);
        M->Translate(-c);
    }
    C3Vector tr;
    if (t->translation.InterpolateVolatile(info, st->base, &st->translation, C3Vector(), &tr)) {
        M->Translate(tr);
    }
}

void CalcGeosetColor(const InterpInfo& info, CAnimGeoset* geoset, CAnimGeosetObjStatus* st, CGeosetColor* color) {
    float a = 0.0f;
    if (geoset->alpha.InterpolateRetained(info, st->base, &st->alpha, 1.0f, &a)) {
        a = Clamp01(a);
        color->m_animAlpha = a;
        // The alpha byte is the product of the animated and the vertex alpha: 0.5 times 0.5 gives
        // 63.75 and is stored as 63.
        color->m_color.a(ColorByte(a * Clamp01(color->m_vertexAlpha)));
    }
    C3Color c(0.0f, 0.0f, 0.0f);
    if (geoset->color.InterpolateRetained(info, st->base, &st->color, C3Color(0.0f, 0.0f, 0.0f), &c)) {
        color->m_color.r(ColorByte(Clamp01(c.c[2])));
        color->m_color.g(ColorByte(Clamp01(c.c[1])));
        color->m_color.b(ColorByte(Clamp01(c.c[0])));
    }
    // Visibility follows the combined byte, even when no track gave a new value. An alpha too
    // small to reach 1 out of 255 therefore counts as hidden, and bones tied to this geoset drop
    // out of the walk.
    if (color->m_color.a() != 0) {
        st->base.flags |= STATUS_VISIBLE;
    } else {
        st->base.flags &= uint8_t(~STATUS_VISIBLE);
    }
}

}  // namespace

void AnimSetBoneProjectCallback(ANIMBONEPROJECTCALLBACK callback, float range) {
    s_boneProject = callback;
    s_boneProjectRange = range;
}

ANIMBONEPROJECTCALLBACK AnimGetBoneProjectCallback(float* range) {
    if (range != nullptr) {
        *range = s_boneProjectRange;
    }
    return s_boneProject;
}

// Splits the top matrix into unit axes, scale and translation. The row (0, 2, 0) becomes the axis
// (0, 1, 0) with scale 2; a zero row stays zero with scale 0. It has to run before the first push,
// while the top is still the model's placement.
void GetWorldTransform(AnimInfo* info) {
    const C44Matrix& m = WorldMatrixTop();
    C3Vector rows[3] = {C3Vector(m.m00, m.m01, m.m02), C3Vector(m.m10, m.m11, m.m12), C3Vector(m.m20, m.m21, m.m22)};
    float len[3];
    for (int r = 0; r < 3; ++r) {
        len[r] = std::sqrt(rows[r].SquaredMag());
        if (len[r] != 0.0f) {
            rows[r] *= 1.0f / len[r];
        }
    }
    info->worldX = rows[0];
    info->worldY = rows[1];
    info->worldZ = rows[2];
    info->worldScale = C3Vector(len[0], len[1], len[2]);
    info->worldTrans = C3Vector(m.m30, m.m31, m.m32);
}

void AnimAnimateModel(HANIM__* anim, const CAnimationData& data) {
    CAnim* unique = AnimFromHandle(anim);
    if (unique == nullptr) {
        ReportFatal("unique");
        return;
    }
    IAnimAnimateModel(unique, unique->Data(), data);
}

// Runs one pass: texture matrices, geoset colours, layers, then the object hierarchy. Geosets must
// precede the hierarchy, because AnimBoneIsVisible reads the STATUS_VISIBLE bits that
// CalcGeosetColor sets. The world matrix stack must hold the model's placement on entry.
void IAnimAnimateModel(CAnim* unique, CAnimData* shared, const CAnimationData& data) {
    if (shared == nullptr) {
        ReportFatal("shared");
        return;
    }
    if (shared->flags & FLAG_STATIC) {
        ReportFatal("(shared->flags & 0x04) == 0");
        return;
    }
    if (!(data.boneMtx || !data.numBones)) {
        ReportFatal("data.boneMtx || !data.numBones");
        return;
    }
    if (!(data.textureMtx || !data.numTexBones)) {
        ReportFatal("data.textureMtx || !data.numTexBones");
        return;
    }
    QASSERT(shared->flags & FLAG_INITIALIZED);
    AnimInfo info;
    info.unique = unique;
    info.shared = shared;
    GetWorldTransform(&info);
    info.pivots = data.pivots;
    info.data = &data;
    info.overrideStatus.flags = STATUS_RESTART;
    if (data.cameraVector != nullptr) {
        C3Vector v = *data.cameraVector;
        float sq = v.SquaredMag();
        // A vector too short to normalise is passed on as it is, and the billboard steps skip a
        // zero one.
        if (!(sq < CMath::kEqual)) {
            info.cameraVector = v * (1.0f / std::sqrt(sq));
        } else {
            info.cameraVector = v;
        }
    }
    if (data.cameraPos != nullptr) {
        info.cameraPos = *data.cameraPos;
    }
    // An override pass switches off blending for its duration, so the flags are kept for restoring
    // at the end.
    uint8_t savedFlags = unique->flags;
    if (data.overrideSeqId == 0xFFFFFFFFu) {
        g_overrideSequence = 0;
        info.overrideStatus.seqIndex = 255;
        g_lookAtMask = STATUS_LOOKAT;
        g_faceDirMask = STATUS_FACEDIR;
    } else {
        g_overrideSequence = 1;
        uint8_t s = AnimPrimaryForId(*unique, *shared, data.overrideSeqId);
        // An id without a usable sequence in this model falls back to sequence 0 instead of
        // cancelling the override.
        if (s == 255 || s >= shared->seq.Count()) {
            s = 0;
        }
        info.overrideStatus.seqIndex = s;
        if (s < unique->seqInfo.Count()) {
            unique->seqInfo[s].keepRunning = 1;
        }
        // With both masks at 0 no object looks or faces anywhere during an override, while its
        // flag and target stay stored for the next normal pass.
        g_lookAtMask = 0;
        g_faceDirMask = 0;
        unique->flags &= uint8_t(~ANIM_BLENDING);
    }
    for (uint32_t i = 0; i < shared->texAnims.Count() && i < unique->texAnimStatus.Count(); ++i) {
        if (i >= data.numTexBones) {
            break;
        }
        // AnimateTexture only multiplies onto the matrix, so without this reset last pass's
        // transform would build up.
        data.textureMtx[i] = C44Matrix();
        AnimateTexture(info, &shared->texAnims[i], &unique->texAnimStatus[i], &data.textureMtx[i]);
    }
    for (uint32_t i = 0; i < shared->geosets.Count() && i < unique->geosetStatus.Count(); ++i) {
        CAnimGeoset& g = shared->geosets[i];
        if (data.geosetColors == nullptr || g.geosetId >= data.numGeosetColors) {
            continue;
        }
        CAnimGeosetObjStatus& st = unique->geosetStatus[i];
        uint8_t before = st.base.flags & STATUS_VISIBLE;
        CalcGeosetColor(info, &g, &st, &data.geosetColors[g.geosetId]);
        // A change of visibility also changes which bones the walk below visits, so the flag is
        // withdrawn whenever the bit flips in either direction.
        if ((st.base.flags & STATUS_VISIBLE) != before) {
            unique->flags &= uint8_t(~ANIM_RESTARTS_PARTLY_CLEARED);
        }
    }
    for (uint32_t i = 0; i < shared->matLayers.Count() && i < unique->layerStatus.Count(); ++i) {
        CAnimMaterialLayer& l = shared->matLayers[i];
        uint32_t L = l.layerIndex;
        if (L >= data.numLayers || data.layerAlpha == nullptr || data.textureIds == nullptr) {
            continue;
        }
        CAnimLayerStatus& st = unique->layerStatus[i];
        float a = 0.0f;
        if (l.alpha.InterpolateRetained(info, st.base, &st.alpha, 1.0f, &a)) {
            data.layerAlpha[L] = ColorByte(Clamp01(a));
        }
        // Unlike the alpha, which keeps its last byte, the texture id is reset on each pass and
        // reads 0xFFFFFFFF whenever the track gives no value.
        data.textureIds[L] = 0xFFFFFFFFu;
        l.textureId.InterpolateRetained(info, st.base, &st.textureId, 0u, &data.textureIds[L]);
    }
    for (uint32_t i = 0; i < shared->roots.Count(); ++i) {
        PrepareObjectHierarchyViews(info, shared->roots[i], C3Vector(), 0);
    }
    ISetSequenceUnchanged(unique, shared);
    // The whole flag byte goes back, so an override pass leaves no lasting change in it.
    if (data.overrideSeqId != 0xFFFFFFFFu) {
        unique->flags = savedFlags;
    }
}

// ---------------------------------------------------------------------------
// Model cameras

namespace {

// The visibility track is read first and even without a camera, so its status stays current. Only
// a value of exactly 0 hides the camera.
void AnimateCamera(const InterpInfo& info, CAnimCameraObj* object, CAnimCameraObjStatus* status, HCAMERA__* camera) {
    object->visibility.InterpolateRetained(info, status->base, &status->visibilityKey, 1.0f, &status->visibility);
    if (status->visibility == 0.0f || camera == nullptr) {
        return;  // an invisible camera keeps its last values
    }
    C3Vector t;
    object->translation.InterpolateVolatile(info, status->base, &status->translation, C3Vector(), &t);
    // The tracks hold offsets from the camera's rest position and target. Each sum is transformed
    // by the stack, so the camera moves with the model.
    C3Vector position = t + object->position;
    WorldMatrixTransform(&position);
    DataMgrSetCoord(camera, 7, position, 0);
    C3Vector tt;
    object->targetTranslation.InterpolateVolatile(info, status->base, &status->targetTranslation, C3Vector(), &tt);
    C3Vector target = tt + object->targetPosition;
    WorldMatrixTransform(&target);
    DataMgrSetCoord(camera, 8, target, 0);
    float roll = 0.0f;
    object->roll.InterpolateVolatile(info, status->base, &status->roll, 0.0f, &roll);
    DataMgrSetFloat(camera, 5, roll);
}

}  // namespace

/// Positions, targets and rolls of the model's cameras under the top of the
/// world matrix stack.
void AnimAnimateCameras(HANIM__* anim, const TQFixedArray<HCAMERA__*>& cameras) {
    CAnim* unique = AnimFromHandle(anim);
    if (unique == nullptr) {
        ReportFatal("container");
        return;
    }
    CAnimData* shared = unique->Data();
    if (shared == nullptr) {
        ReportFatal("animptr");
        return;
    }
    if (shared->flags & FLAG_STATIC) {
        ReportFatal("(animptr->flags & 0x04) == 0");
        return;
    }
    InterpInfo info;
    info.unique = unique;
    info.shared = shared;
    info.overrideStatus.seqIndex = 255;
    info.overrideStatus.flags = STATUS_RESTART;
    // An override pass leaves this global set when it ends. Clearing it here makes the cameras
    // play the instance's own sequences.
    g_overrideSequence = 0;
    // Camera handles, the data's cameras and their statuses pair up by index, so the shortest of
    // the three arrays ends the loop.
    for (uint32_t i = 0; i < cameras.Count() && i < shared->cameras.Count() && i < unique->cameraStatus.Count(); ++i) {
        AnimateCamera(info, &shared->cameras[i], &unique->cameraStatus[i], cameras[i]);
    }
}
