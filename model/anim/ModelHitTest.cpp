// Hit tests and bounds: a model's current bounding sphere against the
// scene's frustum and against a segment, segments against the hit-test
// shapes carried by the model's bones, and the bounds queries. Every test
// can follow the models linked at the attachment points.

#include <cmath>

#include "model/IModel.h"

#include "model/anim/AnimApi.h"
#include "model/anim/MatrixStack.h"
#include "model/anim/ModelAnimate.h"
#include "model/build/ModelMesh.h"
#include "model/scene/ModelScene.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

// PointSegmentDistSq picks its Dot by overload, so it needs one for each vector type it is used
// with: 3D for the spheres, 2D for the cylinder seen along its axis.
float Dot(const C3Vector& a, const C3Vector& b) { return C3Vector::Dot(a, b); }

float Dot(const C2Vector& a, const C2Vector& b) { return a.x * b.x + a.y * b.y; }

/// Squared distance of p from the segment a..b and the fraction of the
/// closest point; a zero-length segment gives fraction 0.
template <class V>
float PointSegmentDistSq(const V& p, const V& a, const V& b, float* fraction) {
    // Projects p on the segment's line and clamps to its ends. With a = (0,0), b = (4,0), p =
    // (1,3): s = 4, l = 16, so the fraction is 0.25, d becomes (0,3) and the result is 9. A
    // negative s means p lies before a, and d stays p - a.
    V d = p - a;
    V e = b - a;
    float s = Dot(e, d);
    float t = 0.0f;
    if (s >= 0.0f) {
        float l = Dot(e, e);
        // Past the far end d turns into p - b. The division below is reached with l above 0 alone,
        // so a zero-length segment does not divide by zero.
        if (s > l) {
            t = 1.0f;
            d = d - e;
        } else if (l > 0.0f) {
            t = s / l;
            d = d - e * t;
        }
    }
    *fraction = t;
    return Dot(d, d);
}

// Succeeds just when both the instance and its shared data are there, so callers may use the two
// pointers without further tests. Unlike the setters of the model, a query on a model that does
// not resolve is simply answered with 0.
bool Deref(HMODEL__* model, CModelBase** data, CModelShared** shared) {
    return model != nullptr && IModelDerefHandle(model, data, shared) && *data != nullptr && *shared != nullptr;
}

/// The current bounding sphere: the primary sequence's when the animation
/// needs sequence bounds, else the model-wide one.
CAaSphere CurrentSphere(CModelBase* data, CModelShared* shared) {
    const CBoundsData* b = &shared->m_bounds;
    uint32_t primary = 0;
    // The order of the tests matters: m_anim must be known non-null before the animation calls,
    // and primary is compared with the count after it has been filled in. When one of them fails,
    // the model-wide bounds stay chosen.
    if (shared->m_sequenceBounds.Count() != 0 && data->m_anim != nullptr && AnimNeedsSequenceBounds(data->m_anim) &&
        AnimGetPrimarySequence(data->m_anim, &primary) && primary < shared->m_sequenceBounds.Count()) {
        b = &shared->m_sequenceBounds[primary];
    }
    CAaSphere s;
    s.c = b->m_center;
    s.r = b->m_radius;
    return s;
}

/// The segment in the shape's frame: the inverse of its matrix with the scale.
bool ShapeFrame(const C44Matrix& M, float scale, const C3Vector& start, const C3Vector& end, C3Vector* s, C3Vector* e) {
    // Written as a negated comparison so that a NaN scale is refused along with one near zero;
    // neither gives a usable inverse.
    if (!(std::fabs(scale) >= CMath::kEqual)) {
        return false;  // no frame to test in
    }
    // Moving the segment into the shape's frame keeps the box aligned to the axes and the cylinder
    // upright. The map is affine, so a fraction found along the moved segment holds for the
    // original one too.
    C44Matrix inverse = M.AffineInverse(scale);
    *s = start * inverse;
    *e = end * inverse;
    return true;
}

bool LineSegmentIntersectBox(const C44Matrix& M, float scale, const C3Vector& mn, const C3Vector& mx,
                             const C3Vector& start, const C3Vector& end, float* fraction) {
    C3Vector s, e;
    if (!ShapeFrame(M, scale, start, end, &s, &e)) {
        return false;
    }
    C3Vector d = e - s;
    // Clips the segment against the six faces, keeping the part from tE to tL that is still
    // inside. A point at t is inside face f when D[f] * t >= N[f]. Along x, with a box from 0 to 2
    // and a segment from -1 to 3, the faces give tE = 0.25 and tL = 0.75.
    float tE = 0.0f, tL = 1.0f;
    const float D[6] = {d.x, -d.x, d.y, -d.y, d.z, -d.z};
    const float N[6] = {mn.x - s.x, s.x - mx.x, mn.y - s.y, s.y - mx.y, mn.z - s.z, s.z - mx.z};
    for (int f = 0; f < 6; ++f) {
        // A positive D means the segment enters through this face and can raise tE; a negative one
        // means it leaves and can lower tL. Comparing products first puts off the division until a
        // limit really moves.
        if (D[f] > 0.0f) {
            if (N[f] > D[f] * tL) {
                return false;
            }
            if (N[f] > D[f] * tE) {
                tE = N[f] / D[f];
            }
        } else if (D[f] < 0.0f) {
            if (N[f] > D[f] * tE) {
                return false;
            }
            if (N[f] > D[f] * tL) {
                tL = N[f] / D[f];
            }
        } else if (N[f] > 0.0f) {
            return false;
        }
    }
    // Written on a hit alone, and it stays 0 when the segment starts inside the box.
    if (fraction != nullptr) {
        *fraction = tE;
    }
    return true;
}

bool LineSegmentIntersectCylinder(const C44Matrix& M, float scale, const C3Vector& base, float height, float radius,
                                  const C3Vector& start, const C3Vector& end, float* fraction) {
    C3Vector s, e;
    if (!ShapeFrame(M, scale, start, end, &s, &e)) {
        return false;
    }
    // Height is judged by the ends: the segment is dropped when both lie below the base or both
    // above the top.
    if (s.z < base.z && e.z < base.z) {
        return false;
    }
    if (s.z > base.z + height && e.z > base.z + height) {
        return false;
    }
    // Seen along z the axis is a point, so the rest is a 2D distance. With radius 1 at the origin,
    // a segment from (-2, 0.5) to (2, 0.5) gives t = 0.5 and dsq = 0.25, a hit. The fraction marks
    // the closest approach to the axis, not the entry through the wall, and is written on a miss
    // too.
    C2Vector p(base.x, base.y), a(s.x, s.y), b(e.x, e.y);
    float t = 0.0f;
    float dsq = PointSegmentDistSq(p, a, b, &t);
    *fraction = t;
    return dsq <= radius * radius;
}

// Tests the shapes one after another without stopping at the first hit, because the smallest
// fraction is wanted. `fraction` is left alone on a miss.
bool IModelTestCollisionVolumes(CModelComplex* complex, CModelShared* shared, float scale, const C3Vector& start,
                                const C3Vector& end, float* fraction) {
    float best = 1.0f;
    bool hit = false;
    uint32_t shapes = shared->m_hitTests.Count();
    uint32_t pivots = shared->m_pivots.Count();
    for (uint32_t i = 0; i < shapes && i < complex->m_hitTestMatrices.Count(); ++i) {
        const CHitTest& h = shared->m_hitTests[i];
        const C44Matrix& M = complex->m_hitTestMatrices[i];
        // The shapes' pivots are the last ones in the list: with 10 pivots and 3 shapes, shape 0
        // uses pivot 7. The comparison keeps the unsigned subtraction from wrapping round.
        C3Vector p = pivots >= shapes ? shared->m_pivots[pivots - shapes + i] : C3Vector();
        float t = 1.0f;
        bool met = false;
        switch (h.m_shapeType) {
            case 0: met = LineSegmentIntersectBox(M, scale, h.m_pointA + p, h.m_pointB + p, start, end, &t); break;
            case 1:
                met = LineSegmentIntersectCylinder(M, scale, h.m_pointA + p, h.m_pointB.z - h.m_pointA.z, h.m_radius,
                                                   start, end, &t);
                break;
            case 2: {
                // A sphere looks the same from every side, so its centre is moved by the matrix
                // and tested against the untouched segment, with the radius scaled by hand; no
                // inverse is needed.
                C3Vector c = h.m_pointA * M;
                float r = h.m_radius * scale;
                met = PointSegmentDistSq(c, start, end, &t) <= r * r;
                break;
            }
            default: break;  // planes have no segment test
        }
        if (met) {
            hit = true;
            best = t < best ? t : best;
        }
    }
    if (hit) {
        *fraction = best;
    }
    return hit;
}

// The pivot of the attachment object a linked model stands at, or null when
// the point names none.
const C3Vector* LinkPivot(CModelBase* data, CModelShared* shared, uint32_t point) {
    // The result points into the shared pivot list and is not a copy. The point is checked against
    // the animation's objects before the lookup, and the object id against the pivots after it.
    if (data->m_anim == nullptr) {
        return nullptr;
    }
    CAnimData* anim = AnimFromHandle(data->m_anim)->Data();
    if (anim == nullptr || point >= anim->modelObjs.Count()) {
        return nullptr;
    }
    uint32_t obj = AnimGetAttachmentObjId(data->m_anim, point);
    return obj < shared->m_pivots.Count() ? &shared->m_pivots[obj] : nullptr;
}

}  // namespace

int ModelGetBounds(HMODEL__* model, CAaSphere* sphere) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (sphere == nullptr || !Deref(model, &data, &shared)) {
        return 0;
    }
    *sphere = CurrentSphere(data, shared);
    return 1;
}

int ModelGetSeqExtents(HMODEL__* model, uint32_t sequence, CAaBox* box) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (box == nullptr || !Deref(model, &data, &shared)) {
        return 0;
    }
    // The sequence number is checked just when sequence bounds are in use; otherwise it is ignored
    // and the model-wide box is returned.
    if (shared->m_sequenceBounds.Count() != 0 && data->m_anim != nullptr && AnimNeedsSequenceBounds(data->m_anim)) {
        if (sequence >= shared->m_sequenceBounds.Count()) {
            return 0;
        }
        const CBoundsData& b = shared->m_sequenceBounds[sequence];
        *box = CAaBox(b.m_min, b.m_max);
        return 1;
    }
    *box = CAaBox(shared->m_bounds.m_min, shared->m_bounds.m_max);
    return 1;
}

int ModelTestSphere(HMODEL__* model, const C44Matrix& matrix, float scale, int recurse) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!Deref(model, &data, &shared)) {
        return 0;
    }
    CAaSphere s = CurrentSphere(data, shared);
    // The matrix moves the centre but cannot act on a plain radius, so the radius is scaled apart;
    // the caller must pass the scale that goes with the matrix.
    if (GxuTestSphereAndFrustumPlanes(s.c * matrix, s.r * scale, ModelSceneFrustumPlanes())) {
        return 1;
    }
    if (!recurse || !data->IsComplex()) {
        return 0;
    }
    CModelLinkSnapshot snap;
    ModelLinkSnapshotTake(data, true, &snap);
    int result = 0;
    // Stops at the first linked model that passes, by the loop condition and not by a return, so
    // that ModelLinkSnapshotRelease still runs. It has to: the snapshot holds references and
    // counts as a level of the walk.
    for (uint32_t i = 0; i < snap.models.Count() && !result; ++i) {
        C44Matrix m = matrix;
        if (const C3Vector* pivot = LinkPivot(data, shared, snap.points[i])) {
            m.Translate(*pivot);
        }
        result = ModelTestSphere(snap.models[i], m, scale, 1);
    }
    ModelLinkSnapshotRelease(&snap);
    return result;
}

int ModelTestSphere(HMODEL__* model, const C3Vector& position, float angle, const C3Vector& axis, float scale,
                    int recurse) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!Deref(model, &data, &shared)) {
        return 0;
    }
    CAaSphere s = CurrentSphere(data, shared);
    // Borrows the world matrix stack to place the centre. The pop comes before the first return
    // below, so the caller's matrix is back on top on both paths and before the recursion.
    WorldMatrixPush();
    WorldMatrixLoadIdentity();
    WorldMatrixTranslate(position);
    // A rotation by almost nothing, or about an axis of almost no length, is left out, as the
    // latter has no direction to turn about.
    if (std::fabs(angle) >= CMath::kEqual && axis.SquaredMag() > CMath::kEqual) {
        WorldMatrixRotate(angle, axis);
    }
    WorldMatrixScale(scale);
    C3Vector centre = s.c;
    WorldMatrixTransform(&centre);
    WorldMatrixPop();
    if (GxuTestSphereAndFrustumPlanes(centre, s.r * scale, ModelSceneFrustumPlanes())) {
        return 1;
    }
    if (!recurse || !data->IsComplex()) {
        return 0;
    }
    // A linked model stands at the attachment object's pivot, added to the
    // position without rotation or scale.
    CModelLinkSnapshot snap;
    ModelLinkSnapshotTake(data, true, &snap);
    int result = 0;
    for (uint32_t i = 0; i < snap.models.Count() && !result; ++i) {
        C3Vector at = position;
        if (const C3Vector* pivot = LinkPivot(data, shared, snap.points[i])) {
            at = at + *pivot;
        }
        result = ModelTestSphere(snap.models[i], at, angle, axis, scale, 1);
    }
    ModelLinkSnapshotRelease(&snap);
    return result;
}

int ModelHitTestSphere(HMODEL__* model, float scale, const C3Vector& start, const C3Vector& end, int recurse,
                       float* distance) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (distance == nullptr || !Deref(model, &data, &shared)) {
        return 0;
    }
    CAaSphere s = CurrentSphere(data, shared);
    // The instance's own m_transform places the sphere, so a linked model is tested where its own
    // transform puts it and no pivot is handed down.
    C3Vector c = s.c * data->m_transform;
    float r = s.r * scale;
    float t = 0.0f;
    *distance = 0.0f;
    float dsq = PointSegmentDistSq(c, start, end, &t);
    if (dsq <= r * r) {
        *distance = t * (end - start).Mag();
        return 1;
    }
    if (!recurse || !data->IsComplex()) {
        return 0;
    }
    CModelLinkSnapshot snap;
    ModelLinkSnapshotTake(data, true, &snap);
    int result = 0;
    for (uint32_t i = 0; i < snap.models.Count() && !result; ++i) {
        result = ModelHitTestSphere(snap.models[i], scale, start, end, 1, distance);
    }
    ModelLinkSnapshotRelease(&snap);
    return result;
}

int ModelHasHitTestVolumes(HMODEL__* model) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    return Deref(model, &data, &shared) && shared->m_hitTests.Count() != 0 ? 1 : 0;
}

int ModelHitTestVolumes(HMODEL__* model, float scale, const C3Vector& start, const C3Vector& end, int recurse,
                        float* distance) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    // Simple models answer 0 here, since the matrices of the shapes are kept by complex models.
    if (distance == nullptr || !Deref(model, &data, &shared) || !data->IsComplex()) {
        return 0;
    }
    float length = (end - start).Mag();
    float t = 1.0f;
    // A hit on the model's own shapes ends the search, even if a linked model lies nearer; among
    // linked models too the first hit counts.
    if (IModelTestCollisionVolumes(static_cast<CModelComplex*>(data), shared, scale, start, end, &t)) {
        *distance = t * length;
        return 1;
    }
    if (!recurse) {
        return 0;
    }
    CModelLinkSnapshot snap;
    ModelLinkSnapshotTake(data, true, &snap);
    int result = 0;
    for (uint32_t i = 0; i < snap.models.Count() && !result; ++i) {
        // Linked models still loading are passed over. The others are tested by their shapes if
        // they have some and by their geometry if not, so a link without shapes can still be hit.
        if (!ModelIsLoaded(snap.models[i], 0)) {
            continue;
        }
        if (ModelHasHitTestVolumes(snap.models[i])) {
            result = ModelHitTestVolumes(snap.models[i], scale, start, end, 1, distance);
        } else {
            result = ModelHitTestGeometry(snap.models[i], scale, start, end, 1, distance);
        }
    }
    ModelLinkSnapshotRelease(&snap);
    return result;
}
