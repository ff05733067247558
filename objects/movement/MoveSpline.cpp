// Server splines: a mover that follows a path the server gave it, at
// constant speed along a Catmull-Rom curve, facing along the path, until the
// path's time has run out; the server-driven stops and facing that go with
// it, and the two arc plots of swimmers that pitch while they move.

#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "base/Thread.h"
#include "objects/movement/MoveInternal.h"
#include "objects/ObjMgr.h"
#include "objects/Object_C.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kSplineDone = 0x1;
constexpr uint32_t kSplineRun = 0x100;
constexpr uint32_t kSplineFlyer = 0x200;
constexpr uint32_t kSplineFrozen = 0x80000000u;
constexpr float kHalfPi = 1.5707964f;

constexpr float kCosEighthTurn = 0.70710677f;

float Degrees(float radians) { return radians * 57.29578f; }

// ---------------------------------------------------------------------------
// The path evaluated from the segment kept between passes. The arithmetic is
// the curve's own, operation for operation (the same sums in the same order,
// the same weights), so every place, heading and up vector is the one the
// curve's own frame and position give; what is kept is only what depends on
// the segment alone: where it starts and ends along the path, its unit chord
// and its four points.

// Four floats side by side, as the compiler's vector type: each lane gets
// the IEEE operation it would get alone, so four at once give the results of
// one at a time.
typedef float Lanes __attribute__((vector_size(16)));

// The points of a segment blended by four weights, summed from point 0 to 3
// as the curve sums them; x, y and z at once.
C3Vector Blend(const CMoveSpline::Segment::Points& p, Lanes w) {
    Lanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        Lanes point;
        std::memcpy(&point, p[k], sizeof point);
        sum = sum + point * w[k];
    }
    return C3Vector(sum[0], sum[1], sum[2]);
}

// The Catmull-Rom weights of a segment's four points at u (lane k the weight
// of point k, by row k of the curve's basis), four at once, and the curve
// point they give; then the same for the first derivative.
C3Vector CurvePoint(const CMoveSpline::Segment::Points& p, float u) {
    const Lanes r0 = {-0.5f, 1.5f, -1.5f, 0.5f};
    const Lanes r1 = {1.0f, -2.5f, 2.0f, -0.5f};
    const Lanes r2 = {-0.5f, 0.0f, 0.5f, 0.0f};
    const Lanes r3 = {0.0f, 1.0f, 0.0f, 0.0f};
    return Blend(p, ((r0 * u + r1) * u + r2) * u + r3);
}

C3Vector CurveDer1(const CMoveSpline::Segment::Points& p, float u) {
    const Lanes r0 = {-1.5f, 4.5f, -4.5f, 1.5f};
    const Lanes r1 = {2.0f, -5.0f, 4.0f, -1.0f};
    const Lanes r2 = {-0.5f, 0.0f, 0.5f, 0.0f};
    return Blend(p, (r0 * u + r1) * u + r2);
}

/// A segment's four points from the path (x, y, z and a pad of 0).
void LoadPoints(const C3Spline& path, uint32_t first, CMoveSpline::Segment::Points& out) {
    for (uint32_t k = 0; k < 4; ++k) {
        const C3Vector& q = path.Point(first + k);
        out[k][0] = q.x;
        out[k][1] = q.y;
        out[k][2] = q.z;
        out[k][3] = 0.0f;
    }
}

/// Whether the kept segment can serve this path: a curved path of at least
/// two segments (a single one is evaluated by its parameter directly).
bool SegmentsUsable(const C3Spline_CatmullRom& path) { return path.m_curved != 0 && path.SegmentCount() > 1; }

/// The segment at path length `target` of a path of `n` segments: the first
/// whose end lies beyond it (at most the last), with the path length before
/// it. The search starts at the kept segment when the target is not before
/// it, which the search from the path's start would only have walked past,
/// summing the same lengths.
void LocateSegmentFrom(const C3Spline& path, uint32_t n, const CMoveSpline::Segment& kept, float target,
                       uint32_t& index, float& start) {
    uint32_t i = 0;
    float acc = 0.0f;
    if (kept.index < n && !(target < kept.start)) {
        i = kept.index;
        acc = kept.start;
    }
    while (i < n - 1 && !(target < acc + path.SegmentLength(i))) {
        acc += path.SegmentLength(i);
        ++i;
    }
    index = i;
    start = acc;
}

/// The same, answered at once while the target stays on the kept segment.
inline void LocateSegment(const C3Spline& path, uint32_t n, const CMoveSpline::Segment& kept, float target,
                          uint32_t& index, float& start) {
    if (kept.index < n && !(target < kept.start) && (target < kept.end || kept.index == n - 1)) {
        index = kept.index;
        start = kept.start;
        return;
    }
    LocateSegmentFrom(path, n, kept, target, index, start);
}

/// Keeps segment i, starting at `start` along the path.
void KeepSegment(const C3Spline& path, CMoveSpline::Segment& kept, uint32_t i, float start) {
    kept.index = i;
    kept.start = start;
    kept.length = path.SegmentLength(i);
    kept.end = start + kept.length;
    kept.pathLength = path.Length();
    kept.segmentCount = path.SegmentCount();
    LoadPoints(path, i, kept.points);
    C3Vector chord = path.Point(i + 2) - path.Point(i + 1);
    float chordLen = chord.Mag();
    if (CMath::fnotequal_(chordLen, 0.0f)) {
        chord *= 1.0f / chordLen;
    }
    kept.chord = chord;
}

// What the pass takes of the path's frame: the heading (row 0) and the place.
struct PathFrame {
    C3Vector heading;
    C3Vector at;
};

/// The frame's up vector (row 2) from its heading, as the frame completes
/// it: the cross product with the horizontal side vector at right angles to
/// the heading (none for vertical travel).
C3Vector PathUp(const C3Vector& heading) {
    C3Vector side(-heading.y, heading.x, 0.0f);
    float len = side.Mag();
    if (CMath::fnotequal_(len, 0.0f)) {
        side *= 1.0f / len;
    }
    return C3Vector::Cross(heading, side);
}

/// The path's frame at arc-length fraction u in [0, 1], row 0 seeded with
/// `seed` (kept when the curve's velocity is too short to give a heading).
PathFrame PathFrameAt(CMoveSpline& s, float u, const C3Vector& seed) {
    const C3Spline_CatmullRom& path = s.path;
    CMoveSpline::Segment& kept = s.segment;
    // A kept segment answers for the path's length and segments.
    const bool usable = kept.Kept() || SegmentsUsable(path);
    float target = u * (kept.Kept() ? kept.pathLength : path.Length());
    if (usable) {
        uint32_t n = kept.Kept() ? kept.segmentCount : path.SegmentCount();
        uint32_t index = 0;
        float start = 0.0f;
        LocateSegment(path, n, kept, target, index, start);
        if (index != kept.index) {
            KeepSegment(path, kept, index, start);
        }
    }
    if (!usable || !(kept.length > 0.0f)) {
        C44Matrix m;
        m.m00 = seed.x;
        m.m01 = seed.y;
        m.m02 = seed.z;
        path.Frame(u, m, C3Spline::Eval_Arclength);
        return {C3Vector(m.m00, m.m01, m.m02), C3Vector(m.m30, m.m31, m.m32)};
    }
    float v = (target - kept.start) / kept.length;
    // The heading first: the facing waits on it, nothing on the place.
    C3Vector vel = CurveDer1(kept.points, v);
    PathFrame f;
    f.at = CurvePoint(kept.points, v);
    C3Vector heading = seed;
    float len = vel.Mag();
    if (len >= 0.01f) {
        vel *= 1.0f / len;
        heading = C3Vector::Dot(kept.chord, vel) < 0.5f ? kept.chord : vel;
    }
    f.heading = heading;
    return f;
}

/// The place on the path at arc-length fraction t, as the frame gives it: the
/// first and last control points only shape the ends.
C3Vector PathPosition(const CMoveSpline& s, float t) {
    const C3Spline_CatmullRom& path = s.path;
    if (t <= 0.0f) {
        return path.Point(1);
    }
    if (t >= 1.0f) {
        return path.Point(path.PointCount() - 2);
    }
    C3Vector p;
    const CMoveSpline::Segment& kept = s.segment;
    if (!kept.Kept() && !SegmentsUsable(path)) {
        path.Pos(t, p, C3Spline::Eval_Arclength);
        return p;
    }
    float target = t * (kept.Kept() ? kept.pathLength : path.Length());
    uint32_t index = 0;
    float start = 0.0f;
    LocateSegment(path, kept.Kept() ? kept.segmentCount : path.SegmentCount(), kept, target, index, start);
    const bool onKept = index == kept.index;
    float length = onKept ? kept.length : path.SegmentLength(index);
    if (!(length > 0.0f)) {
        path.Pos(t, p, C3Spline::Eval_Arclength);
        return p;
    }
    float v = (target - start) / length;
    if (onKept) {
        return CurvePoint(kept.points, v);
    }
    CMoveSpline::Segment::Points q;
    LoadPoints(path, index, q);
    return CurvePoint(q, v);
}

}  // namespace

// ---------------------------------------------------------------------------
// The records' blocks: a pass over many movers reads the head of every
// running path; in blocks of large pages, each record on lines of its own,
// that head is two lines and costs no walk of the page tables. Blocks are
// kept for the life of the process, a freed record for the next path.

namespace {

constexpr size_t kSplineLine = 64;
constexpr size_t kSplineSlot = (sizeof(CMoveSpline) + kSplineLine - 1) & ~(kSplineLine - 1);
constexpr size_t kSplineBlock = size_t(2) << 20;
static_assert(CMoveSpline::HotBytes() <= 2 * kSplineLine, "the head of a path is two lines");

struct SplineSlot {
    SplineSlot* next;
};

struct SplineBlocks {
    QCritSect lock;
    SplineSlot* free = nullptr;
    unsigned char* fill = nullptr;  // the rest of the newest block
    unsigned char* end = nullptr;
};

// A slot not in use is out of bounds to the address checker (but for the
// link of a freed one).
void MarkSlot(void* bytes, size_t size, bool inUse) {
#if defined(__SANITIZE_ADDRESS__)
    if (inUse) {
        __asan_unpoison_memory_region(bytes, size);
    } else {
        __asan_poison_memory_region(bytes, size);
    }
#else
    static_cast<void>(bytes);
    static_cast<void>(size);
    static_cast<void>(inUse);
#endif
}

/// Made on first use and never destroyed: a record may be freed by its
/// owner's static destructor.
SplineBlocks& Blocks() {
    static SplineBlocks* s_blocks = new SplineBlocks;
    return *s_blocks;
}

}  // namespace

/// A record's slot: a freed one, else the next of the newest block (a new
/// block, asked to be backed by large pages, once it is full).
void* CMoveSpline::operator new(size_t bytes) {
    static_cast<void>(bytes);
    SplineBlocks& b = Blocks();
    QCritSectLock guard(b.lock);
    if (SplineSlot* slot = b.free) {
        b.free = slot->next;
        MarkSlot(slot, kSplineSlot, true);
        return slot;
    }
    if (size_t(b.end - b.fill) < kSplineSlot) {
        void* block = std::aligned_alloc(kSplineBlock, kSplineBlock);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        // Only advice: where large pages are off the block is ordinary pages.
        madvise(block, kSplineBlock, MADV_HUGEPAGE);
        b.fill = static_cast<unsigned char*>(block);
        b.end = b.fill + kSplineBlock;
        MarkSlot(b.fill, kSplineBlock, false);
    }
    void* slot = b.fill;
    b.fill += kSplineSlot;
    MarkSlot(slot, kSplineSlot, true);
    return slot;
}

/// The slot goes back to the blocks for the next record.
void CMoveSpline::operator delete(void* record) {
    if (record == nullptr) {
        return;
    }
    SplineBlocks& b = Blocks();
    QCritSectLock guard(b.lock);
    SplineSlot* slot = static_cast<SplineSlot*>(record);
    slot->next = b.free;
    b.free = slot;
    MarkSlot(reinterpret_cast<unsigned char*>(slot) + sizeof(SplineSlot), kSplineSlot - sizeof(SplineSlot), false);
}

/// Takes a new path: the mover leaves its fall and its other motion and
/// moves forward along the path from its start time.
bool CMovement::OnSpline(uint32_t startTime, const C3Vector* points, uint32_t count, uint32_t duration,
                         uint32_t flags) {
    // A path the curve cannot take is malformed: the mover keeps what it did.
    if (duration == 0 || points == nullptr || !MoveSplinePathUsable(points, count)) {
        MovementLogWrite("0x%016llX: Refusing a spline path of %u points over %u ms\n", (unsigned long long)m_owner,
                         count, duration);
        return false;
    }
    MovementBothLogWrite("0x%016llX: Receiving new spline path\n", (unsigned long long)m_owner);
    AddSpline();
    m_spline->flags = flags;
    m_spline->startTime = startTime;
    m_spline->duration = duration;
    m_spline->path.SetPoints(points, count);
    m_spline->PathChanged();
    if (m_transport != 0) {
        C44Matrix toTransport;
        float transportFacing = 0.0f;
        if (MovementTransportFrame(m_transport, toTransport, transportFacing)) {
            TransformSpline(toTransport.AffineInverse(), -transportFacing);
        }
    }
    StopFalling();
    if (OnStrafeStop()) {
        ProcessLocalMoveEvent(MSG_MOVE_STOP_STRAFE, 1);
    }
    if (OnTurnStop()) {
        ProcessLocalMoveEvent(MSG_MOVE_STOP_TURN, 1);
    }
    if (OnPitchStop()) {
        ProcessLocalMoveEvent(MSG_MOVE_STOP_PITCH, 1);
    }
    while (m_moveQueue.HasEntries()) {
        FlushMoveEvent();
    }
    m_moverLink.Unlink();
    if (flags & kSplineRun) {
        m_moveFlags &= ~uint32_t(MOVEFLAG_WALK_MODE);
    } else {
        m_moveFlags |= MOVEFLAG_WALK_MODE;
    }
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    UpdateAnchors();
    MovementLogWrite("0x%016llX: Switching to %s mode\n", (unsigned long long)m_owner,
                     (m_moveFlags & MOVEFLAG_WALK_MODE) ? "walk" : "run");
    if (StartMove(1)) {
        JoinMovers();
    }
    MovementBothLogWrite("0x%016llX: Done receiving new spline path\n", (unsigned long long)m_owner);
    return true;
}

/// Gives the mover a spline object and takes it out of the movers list.
void CMovement::AddSpline() {
    if (m_spline == nullptr) {
        m_spline = new CMoveSpline;
    }
    while (m_moveQueue.HasEntries()) {
        FlushMoveEvent();
    }
    m_moverLink.Unlink();
}

/// The displacement from the anchor at time t along the path.
int CMovement::PlotUnitSplineMovement(uint32_t time, C3Vector* out) {
    if (out == nullptr) {
        DisplayAssertion("move", __FILE__, __LINE__);
        return 0;
    }
    if (m_spline == nullptr) {
        return 0;
    }
    if ((m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD)) == 0) {
        return int(m_moveFlags & 0x100F);
    }
    CMoveSpline& s = *m_spline;
    if (s.flags & kSplineFrozen) {
        return 1;
    }
    int32_t elapsed = int32_t(time - s.startTime);
    float u;
    if (s.duration == 0) {
        u = 1.0f;
    } else if (elapsed < 0) {
        u = 0.0f;
    } else if (uint32_t(elapsed) >= s.duration) {
        s.flags |= kSplineDone;
        u = 1.0f;
    } else {
        u = float(elapsed) / float(s.duration);
    }
    if (!s.segment.Kept() && s.path.PointCount() < 4) {
        return 0;
    }
    // A flyer banks toward its place on the path a second ahead: worked out
    // beside the frame, since neither waits on the other.
    const bool swims = (m_moveFlags & MOVEFLAG_SWIMMING) != 0;
    const bool banks = !swims && (s.flags & kSplineFlyer);
    float ahead = 0.0f;
    if (banks) {
        ahead = s.duration == 0 ? 1.0f : CMath::clamp_((float(elapsed) + 1000.0f) / float(s.duration), 0.0f, 1.0f);
    }
    PathFrame frame = PathFrameAt(s, u, m_direction);
    C3Vector next;
    if (banks) {
        next = PathPosition(s, ahead);
    }
    const C3Vector tangent = frame.heading;
    const C3Vector at = frame.at;
    float facing = std::atan2(tangent.y, tangent.x);
    if (facing < 0.0f) {
        facing += kMoveTwoPi;
    }
    m_facing = facing;
    m_direction = tangent;
    if (swims) {
        m_pitch = std::asin(CMath::clamp_(tangent.z, -1.0f, 1.0f));
    } else if (banks) {
        // Bank into the turn the path makes over the next second: twice the
        // turn angle, at most a quarter turn, taken from its cosine. The
        // turn between the heading and the way to that place: its cosine
        // and signed sine from one square root of both lengths.
        float ax = tangent.x, ay = tangent.y;
        float bx = next.x - m_position.x, by = next.y - m_position.y;
        float la2 = ax * ax + ay * ay;
        float lb2 = bx * bx + by * by;
        float cosBank = 1.0f;
        float sinBank = 0.0f;
        constexpr float kEps2 = kMoveFacingEpsilon * kMoveFacingEpsilon;
        if (la2 > kEps2 && lb2 > kEps2) {
            float inv = 1.0f / std::sqrt(la2 * lb2);
            float c = CMath::clamp_((ax * bx + ay * by) * inv, -1.0f, 1.0f);
            float cross = (ax * by - ay * bx) * inv;
            // A left turn (b to the left of a) banks by a negative angle.
            float sign = cross >= 0.0f ? -1.0f : 1.0f;
            if (c < kCosEighthTurn) {
                cosBank = 0.0f;
                sinBank = sign;
            } else {
                cosBank = 2.0f * c * c - 1.0f;
                float sine = std::fabs(cross);
                sinBank = sign * 2.0f * c * (sine < 1.0f ? sine : 1.0f);
            }
        }
        C3Vector up = PathUp(tangent);
        float len2 = tangent.SquaredMag();
        if (len2 > kEps2) {
            // The up vector turned about the direction (Rodrigues). The
            // frame's heading is already of unit length but for rounding.
            C3Vector k = std::fabs(len2 - 1.0f) < 1e-6f ? tangent : tangent * (1.0f / std::sqrt(len2));
            m_groundNormal =
                up * cosBank + C3Vector::Cross(k, up) * sinBank + k * (C3Vector::Dot(k, up) * (1.0f - cosBank));
        } else {
            m_groundNormal = up;
        }
    }
    *out = at - m_anchorPosition;
    if ((m_moveFlags & 0x100F) != 0 && (m_position - at).SquaredMag() > 9.0f) {
        float away = (m_position - at).Mag();
        m_position = at;
        if (m_moveFlags & MOVEFLAG_FALLING) {
            m_fallStartElevation = CalcFallStartElevation(m_timeFallen);
        }
        MovementFallLogWrite("0x%016llX: %g away from path, forcing to (%.7g,%.7g,%.7g)\n", (unsigned long long)m_owner,
                             double(away), double(at.x), double(at.y), double(at.z));
        return 0;
    }
    return 1;
}

/// One pass step of a spline mover: on along its path; at the end of the
/// path it stops at the destination.
void CMovement::StepSplineMover(uint32_t time) {
    if (!IsSplineActive()) {
        return;
    }
    C3Vector offset;
    if (PlotUnitSplineMovement(time, &offset)) {
        m_position = m_anchorPosition + offset;
        MovementClampToMap(m_position);
    }
    if (IsBankingSpline()) {
        UpdateAnchors();
    }
    if (m_spline != nullptr && (m_spline->flags & kSplineDone) &&
        (m_moveFlags & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD))) {
        FinishSpline();
        LeaveMoversAtRest();
    }
}

/// The end of a path: stop, stand on the floor under the destination and
/// face what the path asked for.
void CMovement::FinishSpline() {
    if (m_spline == nullptr) {
        return;
    }
    ForceStopMove();
    const CMoveSpline& s = *m_spline;
    uint32_t count = s.path.PointCount();
    if (count >= 2) {
        C3Vector dest = MoveSplinePoint(s.path, count - 2);
        C3Vector top = dest + C3Vector(0.0f, 0.0f, 1.0f);
        C3Vector bottom = dest - C3Vector(0.0f, 0.0f, 1.0f);
        C3Vector hit;
        float dist = 1.0f;
        if (CWorld::Intersect(&top, &bottom, 0.0f, &hit, &dist, 0x111)) {
            dest = hit;
        }
        if ((m_position - dest).SquaredMag() > 1.0f) {
            m_position = dest;
            MovementClampToMap(m_position);
            if (m_moveFlags & MOVEFLAG_FALLING) {
                MovementBothLogWrite("0x%016llX: Landed (%g)\n", (unsigned long long)m_owner, double(m_position.z));
                m_moveFlags &= ~uint32_t(MOVEFLAG_FALLING | MOVEFLAG_FALLING_FAR);
                m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
                m_jumpVelocity = 0.0f;
                UpdateAnchors();
            }
        }
    }
    float face = m_facing;
    bool turn = false;
    if (s.flags & SPLINEFLAG_FACE_ANGLE) {
        face = s.faceData.angle;
        turn = true;
    } else if (s.flags & SPLINEFLAG_FACE_TARGET) {
        C3Vector target;
        if (MovementObjectPosition(s.faceData.target, target)) {
            face = MovementFacingTo(m_position, target);
            turn = true;
        }
    } else if (s.flags & SPLINEFLAG_FACE_POINT) {
        face = MovementFacingTo(m_position, s.faceData.point);
        turn = true;
    }
    if (turn) {
        m_facing = MoveWrapFacing(face);
        m_anchorFacing = m_facing;
    }
}

/// Carries the path into another frame.
void CMovement::TransformSpline(const C44Matrix& m, float angle) {
    if (m_spline == nullptr) {
        return;
    }
    CMoveSpline& s = *m_spline;
    s.faceData.point = s.faceData.point * m;
    s.faceData.angle += angle;
    if (s.faceData.angle > kMoveTwoPi) {
        s.faceData.angle -= kMoveTwoPi;
    } else if (s.faceData.angle < 0.0f) {
        s.faceData.angle += kMoveTwoPi;
    }
    uint32_t count = s.path.PointCount();
    TQGrowableArray<C3Vector> points;
    points.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        points[i] = MoveSplinePoint(s.path, i) * m;
    }
    if (count >= 4 && MoveSplinePathUsable(&points[0], count)) {
        s.path.SetPoints(&points[0], count);
        s.PathChanged();
    }
}

/// Drops the path when an event of this kind ends it.
void CMovement::RemoveSpline(uint32_t kind) {
    if (kind > 36) {
        return;
    }
    // Starts, stops, fall, jump, turns, pitches, facing and pitch sets,
    // the collision toggle, launch and teleport end a path.
    constexpr uint64_t kEnds = 0x3FFFull | (0x7ull << 16) | (1ull << 21) | (1ull << 30) | (1ull << 36);
    if ((kEnds & (1ull << kind)) == 0 || m_spline == nullptr) {
        return;
    }
    m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
    delete m_spline;
    m_spline = nullptr;
}

void CMovement::OnSplineDoneFace(const C3Vector& point) {
    if (!IsSplineActive()) {
        DisplayAssertion("IsSplineMover()", __FILE__, __LINE__);
        return;
    }
    m_spline->flags |= SPLINEFLAG_FACE_POINT;
    m_spline->faceData.point = point;
}

void CMovement::OnSplineDoneFace(uint64_t target) {
    if (!IsSplineActive()) {
        DisplayAssertion("IsSplineMover()", __FILE__, __LINE__);
        return;
    }
    m_spline->flags |= SPLINEFLAG_FACE_TARGET;
    m_spline->faceData.target = target;
}

void CMovement::OnSplineDoneFace(float angle) {
    if (!IsSplineActive()) {
        DisplayAssertion("IsSplineMover()", __FILE__, __LINE__);
        return;
    }
    if (!std::isfinite(angle)) {
        return;
    }
    m_spline->flags |= SPLINEFLAG_FACE_ANGLE;
    m_spline->faceData.angle = angle;
}

/// Faces a world angle at once.
void CMovement::OnSetFacing(float worldAngle) {
    if (!std::isfinite(worldAngle)) {
        return;
    }
    float f = MoveNormalizeFacing(worldAngle - MovementTransportFacing(m_transport));
    if (std::fabs(f - m_facing) >= kMoveFacingEpsilon) {
        MovementBothLogWrite("0x%016llX: Set Facing at (%g,%g,%g), (%g degrees), changed facing to (%g degrees)\n",
                             (unsigned long long)m_owner, double(m_position.x), double(m_position.y),
                             double(m_position.z), double(Degrees(m_facing)), double(Degrees(f)));
        m_facing = f;
        if (!(m_moveFlags & MOVEFLAG_FALLING)) {
            UpdateAnchors();
        }
    }
    m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
    LeaveMoversAtRest();
}

// ---------------------------------------------------------------------------
// Server-driven stops

namespace {

// What every stop does once its own step is done.
int FinishStop(CMovement& m, int result, uint32_t otherMotion) {
    if (result == 0) {
        return 0;
    }
    if (m.m_moveFlags & otherMotion) {
        return 0;
    }
    if (m.m_moveFlags & MOVEFLAG_MOTION_MASK) {
        return 1;
    }
    m.LeaveMoversAtRest();
    return 1;
}

// The stop of one axis of motion (forward and back, or the strafes): a
// pending start is dropped; a mover in the air keeps going until it lands,
// with the axis's pending stop; one on the ground stops at once.
int StopAxis(CMovement& m, uint32_t motion, uint32_t pending, uint32_t pendingStop, const char* what,
             void (CMovement::*forceStop)()) {
    if (!(m.m_moveFlags & motion)) {
        if (!(m.m_moveFlags & pending)) {
            return 0;
        }
        m.m_moveFlags &= ~pending;
        return 1;
    }
    if (m.m_moveFlags & MOVEFLAG_STEPPING_UP) {
        m.m_moveFlags &= ~uint32_t(MOVEFLAG_STEPPING_UP);
        m.StartFalling();
    }
    if (m.m_moveFlags & MOVEFLAG_FALLING) {
        MovementBothLogWrite("0x%016llX: %s stop is pending\n", (unsigned long long)m.m_owner, what);
        m.m_moveFlags &= ~uint32_t(0xF0000);
        m.m_moveFlags |= pendingStop;
    } else {
        (m.*forceStop)();
    }
    return 1;
}

}  // namespace

int CMovement::OnMoveStop() {
    const int result =
        StopAxis(*this, MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD, MOVEFLAG_PENDING_FORWARD | MOVEFLAG_PENDING_BACKWARD,
                 MOVEFLAG_PENDING_STOP, "Move", &CMovement::ForceStopMove);
    return FinishStop(*this, result, MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT);
}

int CMovement::OnStrafeStop() {
    const int result = StopAxis(*this, MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT,
                                MOVEFLAG_PENDING_STRAFE_LEFT | MOVEFLAG_PENDING_STRAFE_RIGHT,
                                MOVEFLAG_PENDING_STRAFE_STOP, "Strafe", &CMovement::ForceStopStrafe);
    return FinishStop(*this, result, MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD);
}

int CMovement::OnTurnStop() {
    int result = 0;
    if (m_moveFlags & (MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT)) {
        MovementLogWrite("0x%016llX: Turn stop at (%g,%g,%g), (%g)\n", (unsigned long long)m_owner,
                         double(m_position.x), double(m_position.y), double(m_position.z), double(m_facing));
        m_moveFlags &= ~uint32_t(MOVEFLAG_TURN_LEFT | MOVEFLAG_TURN_RIGHT);
        UpdateAnchors();
        result = 1;
    }
    return FinishStop(*this, result, 0);
}

int CMovement::OnPitchStop() {
    int result = 0;
    if ((m_moveFlags & MOVEFLAG_SWIMMING) && (m_moveFlags & (MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN))) {
        MovementLogWrite("0x%016llX: Pitch stop at (%g,%g,%g), (%g)\n", (unsigned long long)m_owner,
                         double(m_position.x), double(m_position.y), double(m_position.z), double(m_pitch));
        m_moveFlags &= ~uint32_t(MOVEFLAG_PITCH_UP | MOVEFLAG_PITCH_DOWN);
        UpdateAnchors();
        result = 1;
    }
    return FinishStop(*this, result, 0);
}

// ---------------------------------------------------------------------------
// Arc plots of a swimmer that pitches while it moves

namespace {

struct ArcSweep {
    float pitchRate;
    float turnRate;
    float sweep;  // pitch swept
    float rest;   // seconds spent straight up or down
    bool up;      // the rest goes up
};

ArcSweep Sweep(const CMovement& m, float seconds) {
    ArcSweep a{};
    float rate = m.m_turnRate;
    a.pitchRate = (m.m_moveFlags & MOVEFLAG_PITCH_UP) ? rate : (m.m_moveFlags & MOVEFLAG_PITCH_DOWN) ? -rate : 0.0f;
    a.turnRate = (m.m_moveFlags & MOVEFLAG_TURN_LEFT) ? rate : (m.m_moveFlags & MOVEFLAG_TURN_RIGHT) ? -rate : 0.0f;
    if (m.m_moveFlags & 0x100F) {
        a.pitchRate *= 0.75f;
        a.turnRate *= 0.75f;
    }
    float p0 = m.m_anchorPitch;
    float b = a.pitchRate;
    a.sweep = b * seconds;
    a.rest = 0.0f;
    if (b != 0.0f && p0 + a.sweep > kHalfPi) {
        a.sweep = kHalfPi - p0;
        a.rest = (p0 + b * seconds - kHalfPi) / b;
        a.up = true;
    } else if (b != 0.0f && p0 + a.sweep < -kHalfPi) {
        a.sweep = -kHalfPi - p0;
        a.rest = (kHalfPi + p0 + b * seconds) / b;
        a.up = false;
    }
    a.rest = std::fabs(a.rest);
    return a;
}

}  // namespace

void CMovement::PlotVertCircularPosition(float seconds, C3Vector& out) {
    float c = GetCurrentSpeed();
    ArcSweep a = Sweep(*this, seconds);
    out = C3Vector(0.0f, 0.0f, 0.0f);
    if (std::fabs(a.pitchRate) < kMoveFacingEpsilon) {
        out = m_direction * (c * seconds);
        return;
    }
    float r = c / a.pitchRate;
    float h = r * std::sin(a.sweep);
    float l = r * (1.0f - std::cos(a.sweep));
    float fwd = h * m_cosPitch - l * m_sinPitch;
    out = C3Vector(m_direction2d.x * fwd, m_direction2d.y * fwd, h * m_sinPitch + l * m_cosPitch);
    if (a.rest >= kMoveFacingEpsilon) {
        out.z += a.up ? a.rest * c : -a.rest * c;
    }
    MovementLogWrite("0x%016llX: Want to move (%g,%g,%g) arcing for %g secs\n", (unsigned long long)m_owner,
                     double(out.x), double(out.y), double(out.z), double(seconds));
}

/// A turn and a pitch at once: the forward component tilted by the anchor
/// pitch and turned with the facing as the vertical arc does, the sideways
/// term toward the turn (positive to the left, as the horizontal arc).
void CMovement::PlotSpiralPosition(float seconds, C3Vector& out) {
    float c = GetCurrentSpeed();
    ArcSweep a = Sweep(*this, seconds);
    out = C3Vector(0.0f, 0.0f, 0.0f);
    if (std::fabs(a.pitchRate) < kMoveFacingEpsilon || std::fabs(a.turnRate) < kMoveFacingEpsilon) {
        PlotVertCircularPosition(seconds, out);
        return;
    }
    float rt = c / a.turnRate;
    float rp = c / a.pitchRate;
    float df = a.turnRate * (seconds - a.rest);
    float h = 0.5f * (rt * std::sin(df) + rp * std::sin(a.sweep));
    float s = rt * (1.0f - std::cos(df));
    float l = rp * (1.0f - std::cos(a.sweep));
    float fwd = h * m_cosPitch - l * m_sinPitch;
    float dx = m_direction2d.x;
    float dy = m_direction2d.y;
    out = C3Vector(fwd * dx - s * dy, fwd * dy + s * dx, h * m_sinPitch + l * m_cosPitch);
    if (a.rest >= kMoveFacingEpsilon) {
        out.z += a.up ? a.rest * c : -a.rest * c;
    }
}
