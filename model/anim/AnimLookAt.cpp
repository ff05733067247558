// Look-at and face direction: single objects of a model turned toward a
// point or a direction in place of their key-framed rotation.

#include <cmath>

#include "model/anim/AnimPass.h"
#include "model/anim/MatrixStack.h"
#include "model/build/Model.h"

using namespace NVeltrax;

// The masks choose which bits of base.flags count in the running pass. IAnimAnimateModel sets them
// to STATUS_LOOKAT and STATUS_FACEDIR for a normal pass and to 0 for one that shows an override
// sequence; with 0, ApplyLookAt and ApplyFaceDir turn nothing.
extern uint8_t g_lookAtMask;
extern uint8_t g_faceDirMask;

namespace {

// __LINE__ here is the line of this helper, not of the caller, so the text has to identify the
// check that failed.
int Report(const char* text) {
    QErrArgFatal("Interface", __LINE__, text);
    return 0;
}

// The object's status, or null (with the report the checks call for).
CAnimObjStatus* Lookup(HANIM__* anim, uint32_t objectId, CAnim** outUnique, uint32_t* outIndex) {
    CAnim* unique = AnimFromHandle(anim);
    if (unique == nullptr) {
        Report("unique");
        return nullptr;
    }
    CAnimData* shared = unique->Data();
    if (shared == nullptr) {
        Report("shared");
        return nullptr;
    }
    // objectId is an id from the caller's name list. It has to go through objectOrder before it
    // can index the status array.
    if (objectId >= shared->objectOrder.Count()) {
        Report("objectId < shared->objectOrder.Count()");
        return nullptr;
    }
    uint32_t index = shared->objectOrder[objectId];
    // An id whose name this model does not carry is an ordinary case: the caller gets null without
    // a report, and the out parameters stay unwritten.
    if (index == 0xFFFFFFFFu) {
        return nullptr;
    }
    if (index >= unique->status.Count() || unique->status[index] == nullptr) {
        Report("objectId < unique->status.Count()");
        return nullptr;
    }
    *outUnique = unique;
    *outIndex = index;
    return unique->status[index];
}

// The blend time of the sequence the object plays, or 150 when seqIndex names no sequence of the
// data, as 255 does.
uint32_t BlendTimeOf(const CAnim* unique, const CBaseStatus& base) {
    const CAnimData* shared = unique->Data();
    return base.seqIndex < shared->seq.Count() ? shared->seq[base.seqIndex].blendTime : 150;
}

// Gives the object a slot in unique->lookAtTarget and marks it with `kind`. Look-at and face
// direction share lookAtIndex, so an object has at most one of the two, and setting one replaces
// the other.
int ApplyObjectLookAtType(HANIM__* anim, uint32_t objectId, const C3Vector& value, uint8_t kind) {
    CAnim* unique = nullptr;
    uint32_t index = 0;
    CAnimObjStatus* s = Lookup(anim, objectId, &unique, &index);
    if (s == nullptr) {
        return 0;
    }
    const uint8_t kinds = STATUS_LOOKAT | STATUS_FACEDIR;
    // The same kind is already active, so only the target moves. STATUS_LOOKAT_CHANGED stays
    // untouched, because a target updated every frame would otherwise restart the blend every
    // frame.
    if (s->base.flags & kind) {
        unique->lookAtTarget[s->base.lookAtIndex] = value;
        return 1;
    }
    // The object changes from one kind to the other: the old bit goes and the slot is reused, so
    // the target list does not grow.
    if (s->base.flags & kinds) {
        s->base.flags &= uint8_t(~kinds);
        unique->lookAtTarget[s->base.lookAtIndex] = value;
    } else {
        // lookAtIndex is a byte, so at most 255 targets fit, in slots 0 to 254.
        if (unique->lookAtTarget.Count() >= 0xff) {
            return 0;  // every slot is taken
        }
        s->base.lookAtIndex = uint8_t(unique->lookAtTarget.Count());
        *unique->lookAtTarget.New() = value;
    }
    s->base.flags |= kind | STATUS_LOOKAT_CHANGED;
    // Only a look-at gets a blend here: kinds are exclusive, so the STATUS_LOOKAT test is true
    // only when `kind` is STATUS_LOOKAT. ApplyLookAt counts on `remaining` to ease in from the old
    // rotation.
    if ((unique->flags & ANIM_BLENDING) && (s->base.flags & STATUS_LOOKAT) && index < unique->blendStatus.Count()) {
        unique->blendStatus[index].remaining = int32_t(BlendTimeOf(unique, s->base));
    }
    return 1;
}

// Removing a kind that the object does not have counts as success and returns 1; 0 means that the
// id led to no object.
int RemoveObjectLookAtType(HANIM__* anim, uint32_t objectId, uint8_t kind) {
    CAnim* unique = nullptr;
    uint32_t index = 0;
    CAnimObjStatus* s = Lookup(anim, objectId, &unique, &index);
    if (s == nullptr) {
        return 0;
    }
    // Every object that looks or faces holds a target: without targets
    // there is nothing to remove, and the object's status need not be read
    // (the units ask each frame, mostly of models that look nowhere).
    if (unique->lookAtTarget.Count() == 0 || !(s->base.flags & kind)) {
        return 1;
    }
    s->base.flags = uint8_t((s->base.flags & ~kind) | STATUS_LOOKAT_CHANGED);
    uint32_t removed = s->base.lookAtIndex;
    uint32_t count = unique->lookAtTarget.Count();
    if (removed < count) {
        // The target list stays dense: later targets move down one slot, and every object that
        // pointed past the gap follows. With targets A, B, C and B removed, C moves from slot 2 to
        // slot 1 and its object's lookAtIndex drops from 2 to 1. Without the second loop that
        // object would index past the end of the list.
        for (uint32_t i = removed + 1; i < count; ++i) {
            unique->lookAtTarget[i - 1] = unique->lookAtTarget[i];
        }
        for (uint32_t i = 0; i < unique->status.Count(); ++i) {
            CAnimObjStatus* o = unique->status[i];
            if (o != nullptr && o != s && (o->base.flags & (STATUS_LOOKAT | STATUS_FACEDIR)) &&
                o->base.lookAtIndex > removed) {
                --o->base.lookAtIndex;
            }
        }
        unique->lookAtTarget.SetCount(count - 1);
    }
    // The way back from a look-at to the keyed rotation is blended too. RotateView uses up this
    // time once ApplyLookAt no longer claims the object.
    if ((unique->flags & ANIM_BLENDING) && kind == STATUS_LOOKAT && index < unique->blendStatus.Count()) {
        unique->blendStatus[index].remaining = int32_t(BlendTimeOf(unique, s->base));
    }
    return 1;
}

}  // namespace

int AnimApplyObjectLookAt(HANIM__* anim, uint32_t objectId, const C3Vector& point) {
    return ApplyObjectLookAtType(anim, objectId, point, STATUS_LOOKAT);
}

int AnimApplyObjectFaceDir(HANIM__* anim, uint32_t objectId, C3Vector direction) {
    float len = direction.Mag();
    // A direction too short to normalise is stored as it came. LookAtPoint makes the final
    // decision whether it gives a rotation.
    if (len >= CMath::kEqual) {
        direction *= 1.0f / len;
    }
    return ApplyObjectLookAtType(anim, objectId, direction, STATUS_FACEDIR);
}

int AnimRemoveObjectLookAt(HANIM__* anim, uint32_t objectId) {
    return RemoveObjectLookAtType(anim, objectId, STATUS_LOOKAT);
}

int AnimRemoveObjectFaceDir(HANIM__* anim, uint32_t objectId) {
    return RemoveObjectLookAtType(anim, objectId, STATUS_FACEDIR);
}

/// A target at the looking position gives no rotation (false).
bool LookAtPoint(const AnimInfo& info, const C3Vector& from, const C3Vector& to, C4Quaternion* q) {
    C3Vector d = to - from;
    float len = d.Mag();
    // Written as a negated comparison so that a NaN length is turned away as well.
    if (!(len > CMath::kEpsilon)) {
        return false;
    }
    d *= 1.0f / len;
    C3Vector x = d;
    C3Vector y;
    // Straight up or down, the horizontal perpendicular (-d.y, d.x, 0) has no length to divide by,
    // so a fixed y axis takes its place.
    if (d.x * d.x + d.y * d.y < CMath::kEqual) {
        y = C3Vector(1.0f, 0.0f, 0.0f);
    } else {
        y = C3Vector(-d.y, d.x, 0.0f);
        y *= 1.0f / y.Mag();
    }
    // The rows form a frame whose x axis points at the target and whose y axis stays horizontal.
    // For d = (1, 0, 0), y is (0, 1, 0) and z is (0, 0, 1), which is no turn at all.
    C3Vector z = C3Vector::Cross(x, y);
    C4Quaternion basis;
    basis.FromRotationMatrix(C33Matrix(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z));
    const C44Matrix& top = WorldMatrixTop();
    float sx = info.worldScale.x > CMath::kEpsilon ? 1.0f / info.worldScale.x : 0.0f;
    float sy = info.worldScale.y > CMath::kEpsilon ? 1.0f / info.worldScale.y : 0.0f;
    float sz = info.worldScale.z > CMath::kEpsilon ? 1.0f / info.worldScale.z : 0.0f;
    if (sx == 0.0f || sy == 0.0f || sz == 0.0f) {
        return false;  // a zero-scale placement has no orientation to undo
    }
    // A rotation can be read only from unscaled axes, so the placement's scale is divided out of
    // each row. The quaternion p then cancels the rotation already on the stack, which leaves the
    // basis as the resulting orientation.
    C33Matrix M(top.m00 * sx, top.m01 * sx, top.m02 * sx, top.m10 * sy, top.m11 * sy, top.m12 * sy, top.m20 * sz,
                top.m21 * sz, top.m22 * sz);
    C4Quaternion p;
    p.FromRotationMatrixInv(M);
    *q = p * basis;
    return true;
}

/// The look-at rotation in place of the key-framed one; nonzero when applied.
int ApplyLookAt(const AnimInfo& info, CAnimObj* obj, const C3Vector& pivot) {
    if (obj->objIndex >= info.unique->status.Count()) {
        return 0;
    }
    CAnimObjStatus* s = info.unique->status[obj->objIndex];
    if (s == nullptr) {
        return 0;
    }
    // The flag is cleared before any early return. TransformObjectView has by now copied the old
    // pose for blending, and a flag left set would make it copy again on the next pass.
    s->base.flags &= uint8_t(~STATUS_LOOKAT_CHANGED);
    if (!(s->base.flags & g_lookAtMask)) {
        return 0;
    }
    if (s->base.lookAtIndex >= info.unique->lookAtTarget.Count()) {
        return 0;
    }
    C3Vector from = info.worldTrans + pivot;
    C3Vector to = info.unique->lookAtTarget[s->base.lookAtIndex];
    C4Quaternion q;
    if (!LookAtPoint(info, from, to, &q)) {
        return 1;  // no direction this pass: no rotation, and not the keyed one either
    }
    if ((info.unique->flags & ANIM_BLENDING) && obj->objIndex < info.unique->blendStatus.Count()) {
        CAnimObjBlendStatus& b = info.unique->blendStatus[obj->objIndex];
        if (b.remaining > 0) {
            uint32_t total =
                s->base.seqIndex < info.shared->seq.Count() ? info.shared->seq[s->base.seqIndex].blendTime : 150;
            Blend(b.fromRotation, &q, uint32_t(b.remaining), total);
        }
        // The value shown is remembered after blending, so a later change starts from what was on
        // screen and not from the unblended goal.
        b.rotation = q;
    }
    WorldMatrixRotate(q);
    return 1;
}

// Unlike a look-at, this adds to the keyed rotation: TransformObjectView calls it after
// RotateView, and the direction is read in the frame that the stack holds by then.
void ApplyFaceDir(const AnimInfo& info, CAnimObj* obj) {
    if (obj->objIndex >= info.unique->status.Count()) {
        return;
    }
    CAnimObjStatus* s = info.unique->status[obj->objIndex];
    if (s == nullptr) {
        return;
    }
    s->base.flags &= uint8_t(~STATUS_LOOKAT_CHANGED);
    if (!(s->base.flags & g_faceDirMask) || s->base.lookAtIndex >= info.unique->lookAtTarget.Count()) {
        return;
    }
    C3Vector d = C44Matrix::mul3v33m_(info.unique->lookAtTarget[s->base.lookAtIndex], WorldMatrixTop());
    C4Quaternion q;
    // Starting from the origin makes the transformed direction itself the target, so the object's
    // position plays no part.
    if (LookAtPoint(info, C3Vector(), d, &q)) {
        WorldMatrixRotate(q);
    }
}

// ---------------------------------------------------------------------------
// Standing on the ground

/// The rows of the placement that stands a model of a ground-track kind on
/// ground of normal N, facing `facing`; nothing for an unknown kind.
bool IModelGetStandingBasis(uint32_t kind, const C3Vector& N, float facing, C3Vector* x, C3Vector* y, C3Vector* z) {
    // f is the horizontal heading; facing is in radians, and 0 looks along +x.
    C3Vector f(std::cos(facing), std::sin(facing), 0.0f);
    const float kSmall = 9.5367431640625e-07f;  // 2^-20
    switch (kind) {
        case 0:
            *x = f;
            *y = C3Vector(-std::sin(facing), std::cos(facing), 0.0f);
            *z = C3Vector(0.0f, 0.0f, 1.0f);
            return true;
        // Kind 1 pitches with the slope but never rolls, as its y axis stays horizontal. With
        // facing 0 and N = (-0.6, 0, 0.8), x becomes (0.8, 0, 0.6) and z equals N; with N = (0,
        // -0.6, 0.8), a slope to the side, x stays (1, 0, 0) and z stays upright.
        case 1: {
            *y = C3Vector(-std::sin(facing), std::cos(facing), 0.0f);
            C3Vector c = C3Vector::Cross(*y, N);
            float len = std::sqrt(c.SquaredMag());
            if (len < kSmall) {
                *x = C3Vector(0.0f, 0.0f, 1.0f);
                *z = f;
            } else {
                *x = c * (1.0f / len);
                *z = C3Vector::Cross(*x, *y);
            }
            return true;
        }
        // Kind 2 takes the ground normal as its z axis, so it pitches and rolls. N is copied
        // without normalising and must have unit length. With facing 0 and N = (0, -0.6, 0.8), y
        // becomes (0, 0.8, 0.6) and x stays (1, 0, 0).
        case 2: {
            *z = N;
            C3Vector c = C3Vector::Cross(N, f);
            float len = std::sqrt(c.SquaredMag());
            *y = len < kSmall ? C3Vector(0.0f, 0.0f, 1.0f) : c * (1.0f / len);
            *x = C3Vector::Cross(*y, *z);
            return true;
        }
        default: return false;
    }
}

namespace {

// Writes the three axes only. The last column and the translation row keep what the caller's
// matrix held.
void SetRows(C44Matrix* out, const C3Vector& x, const C3Vector& y, const C3Vector& z) {
    out->m00 = x.x;
    out->m01 = x.y;
    out->m02 = x.z;
    out->m10 = y.x;
    out->m11 = y.y;
    out->m12 = y.z;
    out->m20 = z.x;
    out->m21 = z.y;
    out->m22 = z.z;
}

bool GroundTrackOf(HMODEL__* model, uint32_t* kind) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!IModelDerefHandle(model, &data, &shared) || data == nullptr || shared == nullptr) {
        return false;
    }
    *kind = shared->m_groundTrack;
    return true;
}

}  // namespace

int ModelGetStandingMatrix(HMODEL__* model, const C3Vector& position, const C3Vector& normal, float facing, float scale,
                           C44Matrix* out) {
    uint32_t kind = 0;
    if (out == nullptr || !GroundTrackOf(model, &kind)) {
        return 0;
    }
    C3Vector x, y, z;
    // For an unknown kind the rotation already in *out stays, while position and scale are still
    // applied and the result is still 1.
    if (IModelGetStandingBasis(kind, normal, facing, &x, &y, &z)) {
        SetRows(out, x, y, z);
    }
    out->m30 = position.x;
    out->m31 = position.y;
    out->m32 = position.z;
    out->Scale(scale);
    return 1;
}

// Stands the model as `kind` instead of its own ground-track kind, or between the two: weight 0 is
// the model's own stance, weight 1 the forced one.
int ModelForceStandingMatrix(HMODEL__* model, const C3Vector& position, const C3Vector& normal, float facing,
                             float scale, uint32_t kind, float weight, C44Matrix* out) {
    uint32_t own = 0;
    if (out == nullptr || !GroundTrackOf(model, &own)) {
        return 0;
    }
    const float kSmall = 9.5367431640625e-07f;
    C3Vector x, y, z;
    if (kind == own || std::fabs(weight - 1.0f) < kSmall) {
        if (IModelGetStandingBasis(kind, normal, facing, &x, &y, &z)) {
            SetRows(out, x, y, z);
        }
    } else if (std::fabs(weight) < kSmall) {
        if (IModelGetStandingBasis(own, normal, facing, &x, &y, &z)) {
            SetRows(out, x, y, z);
        }
    } else {
        // Both sets start as the identity axes, so an unknown kind adds an upright, unturned
        // stance to the mix. A weight of 0.25 takes three quarters of the model's own axes and one
        // quarter of the forced ones.
        C3Vector ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 1);
        C3Vector bx = ax, by = ay, bz = az;
        IModelGetStandingBasis(own, normal, facing, &ax, &ay, &az);
        IModelGetStandingBasis(kind, normal, facing, &bx, &by, &bz);
        float a = 1.0f - weight;
        SetRows(out, ax * a + bx * weight, ay * a + by * weight, az * a + bz * weight);
        out->m03 = 0.0f;
        out->m13 = 0.0f;
        out->m23 = 0.0f;
        out->m33 = 1.0f;
    }
    out->m30 = position.x;
    out->m31 = position.y;
    out->m32 = position.z;
    out->Scale(scale);
    return 1;
}
