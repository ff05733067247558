// Ship paths: legs and segments of a taxi path, their times at cruising
// speed with acceleration around the stops, and the distance along a
// segment after a time.

#include "objects/gameobj/GameObjShipPath.h"

#include <cmath>

#include "db/ClientDB.h"
#include "objects/movement/Movement.h"
#include "screen/Screen.h"

using namespace NVeltrax;

namespace {

// The longest lap the 32-bit path clock can hold with room for the sums.
constexpr uint64_t kMaxLapMs = 0x7FFFFFFFu;
// The longest stop a node may ask for.
constexpr uint32_t kMaxDelaySeconds = 24u * 3600u;

uint32_t SecondsToMs(float seconds) { return QSaturate<uint32_t>(std::round(double(seconds) * 1000.0)); }

// Whether points make a spline the math library accepts: every one a place
// on a map, and the spline's own rule for the rest.
bool SplinePointsUsable(const TQGrowableArray<C3Vector>& points) {
    for (uint32_t i = 0; i < points.Count(); ++i) {
        if (!MovePlaceUsable(points[i])) {
            return false;
        }
    }
    return C3Spline_CatmullRom::TakesPoints(points.Ptr(), points.Count());
}

}  // namespace

template <class NODES>
void ShipPath<NODES>::Clear() {
    m_leg.SetCount(0);
    m_totalTime = 0;
}

/// d / v.
template <class NODES>
uint32_t ShipPath<NODES>::LegTime(float distance) const {
    return SecondsToMs(distance / m_shipSpeed);
}

/// Rest at one end: the ramp, then cruising; or a ramp cut short.
template <class NODES>
uint32_t ShipPath<NODES>::LegTimeAccel(float distance) const {
    float v = m_shipSpeed;
    float a = m_accelRate;
    float ramp = 0.5f * v * (v / a);
    if (distance > ramp) {
        return SecondsToMs((distance - ramp) / v + v / a);
    }
    return SecondsToMs(std::sqrt(2.0f * distance / a));
}

/// Rest at both ends: two ramps around cruising, or two half ramps.
template <class NODES>
uint32_t ShipPath<NODES>::LegTimeAccelDecel(float distance) const {
    float v = m_shipSpeed;
    float a = m_accelRate;
    float ramp = 0.5f * v * (v / a);
    if (ramp < 0.5f * distance) {
        return SecondsToMs(2.0f * v / a + (distance - 2.0f * ramp) / v);
    }
    return SecondsToMs(2.0f * std::sqrt(distance / a));
}

/// The distance after `elapsed` seconds of a segment, by which of its ends
/// are at rest.
template <class NODES>
float ShipPath<NODES>::DistanceMoved(float e, float T, SHIP_MOVE_STATE& state, int startsFromRest,
                                     int endsAtRest) const {
    float v = m_shipSpeed;
    float a = m_accelRate;
    float s = v / a;
    if (startsFromRest && endsAtRest) {
        float f = std::min(s, 0.5f * T);
        if (e <= f) {
            state = SHIP_MOVE_ACCELERATING;
            return 0.5f * a * e * e;
        }
        if (e <= T - f) {
            state = SHIP_MOVE_MOVING;
            return 0.5f * v * s + v * (e - s);
        }
        state = SHIP_MOVE_DECELERATING;
        float e2 = e - (T - f);
        return 0.5f * a * f * f + v * (T - 2.0f * f) + 0.5f * (2.0f * a * f - a * e2) * e2;
    }
    if (endsAtRest) {
        float g = std::min(s, T);
        float b = T - g;
        if (e <= b) {
            state = SHIP_MOVE_MOVING;
            return v * e;
        }
        state = SHIP_MOVE_DECELERATING;
        return v * b + 0.5f * (2.0f * a * g - a * (e - b)) * (e - b);
    }
    if (startsFromRest) {
        float g = std::min(s, T);
        if (e <= g) {
            state = SHIP_MOVE_ACCELERATING;
            return 0.5f * a * e * e;
        }
        state = SHIP_MOVE_MOVING;
        return 0.5f * v * s + v * (e - s);
    }
    state = SHIP_MOVE_MOVING;
    return v * e;
}

/// One leg's spline and segments; the stops at or after its last point
/// add nothing.
template <class NODES>
void ShipPath<NODES>::FinishLeg(Leg& leg, const TQGrowableArray<C3Vector>& points,
                                const TQGrowableArray<PathPause>& pauses) {
    leg.m_firstPoint = points[0];
    leg.m_splineTime = 0;
    leg.m_segments.SetCount(0);
    leg.m_hasSpline = SplinePointsUsable(points);
    if (!leg.m_hasSpline) {
        Segment* only = leg.m_segments.New();
        *only = Segment{};
        return;
    }
    leg.m_spline.SetPoints(points.Ptr(), points.Count());
    uint32_t last = points.Count() - 1;
    uint32_t delays = 0;
    float previous = 0.0f;
    uint32_t used = 0;
    for (uint32_t k = 0; k < pauses.Count() && pauses[k].point < last; ++k, ++used) {
        float length = leg.m_spline.LengthBeforePoint(pauses[k].point);
        float d = length - previous;
        leg.m_splineTime += k == 0 ? LegTimeAccel(d) : LegTimeAccelDecel(d);
        Segment* segment = leg.m_segments.New();
        segment->m_time = leg.m_splineTime + delays;
        segment->m_distance = length;
        segment->m_pause = pauses[k].delay;
        delays += pauses[k].delay;
        previous = length;
    }
    float length = leg.m_spline.Length();
    float d = length - previous;
    leg.m_splineTime += used == 0 ? LegTime(d) : LegTimeAccel(d);
    Segment* segment = leg.m_segments.New();
    segment->m_time = leg.m_splineTime + delays;
    segment->m_distance = length;
    segment->m_pause = 0;
}

/// The legs of the path, in travel order, with their absolute times.
template <class NODES>
bool ShipPath<NODES>::BuildLegs() {
    Clear();
    if (!(m_shipSpeed > 0.0f) || !(m_accelRate > 0.0f) || !std::isfinite(m_shipSpeed) || !std::isfinite(m_accelRate)) {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_OBJECTS, "BADSHIPPATHSPEED|%u|%g|%g", m_pathId, double(m_shipSpeed),
                     double(m_accelRate));
        return false;
    }
    TQGrowableArray<C3Vector> points;
    TQGrowableArray<PathPause> pauses;
    int32_t rows = m_nodes != nullptr ? m_nodes->GetNumRecords() : 0;
    int32_t row = 0;
    while (row < rows && uint32_t(m_nodes->GetRecordByIndex(row)->m_PathID) != m_pathId) {
        ++row;
    }
    for (; row < rows; ++row) {
        const auto* node = m_nodes->GetRecordByIndex(row);
        if (uint32_t(node->m_PathID) != m_pathId) {
            break;
        }
        uint32_t flags = uint32_t(node->m_Flags);
        if (m_leg.Count() == 0 || node->m_ContinentID != m_leg[m_leg.Count() - 1].m_mapId ||
            (flags & SHIPNODE_NEW_LEG)) {
            if (m_leg.Count() != 0) {
                FinishLeg(m_leg[m_leg.Count() - 1], points, pauses);
            }
            Leg* leg = m_leg.New();
            leg->m_mapId = node->m_ContinentID;
            points.SetCount(0);
            pauses.SetCount(0);
        }
        if ((flags & SHIPNODE_STOP) && points.Count() != 0) {
            uint32_t seconds = node->m_Delay > 0 ? std::min(uint32_t(node->m_Delay), kMaxDelaySeconds) : 0;
            *pauses.New() = PathPause{points.Count(), seconds * 1000u};
        }
        *points.New() = C3Vector(node->m_X, node->m_Y, node->m_Z);
    }
    if (m_leg.Count() == 0) {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_OBJECTS, "Found ship path with no points!  Path ID (%d)",
                     int32_t(m_pathId));
        return false;
    }
    FinishLeg(m_leg[m_leg.Count() - 1], points, pauses);

    // A leg ends when its last segment does: its moving time and its own
    // used stops.
    uint64_t total = 0;
    for (uint32_t i = 0; i < m_leg.Count(); ++i) {
        Leg& leg = m_leg[i];
        uint32_t own = leg.m_segments[leg.m_segments.Count() - 1].m_time - leg.m_splineTime;
        uint64_t end = total + uint64_t(leg.m_splineTime) + own;
        if (end > kMaxLapMs) {
            SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_OBJECTS, "BADSHIPPATHLENGTH|%u", m_pathId);
            Clear();
            return false;
        }
        leg.m_startTime = uint32_t(total);
        for (uint32_t k = 0; k < leg.m_segments.Count(); ++k) {
            leg.m_segments[k].m_time += leg.m_startTime;
        }
        leg.m_endTime = uint32_t(end);
        total = end;
    }
    m_totalTime = uint32_t(total);
    return true;
}

template class ShipPath<ZynClientDB<TaxiPathNodeRec>>;
