#ifndef OBJECTS_GAMEOBJSHIPPATH_H
#define OBJECTS_GAMEOBJSHIPPATH_H

// The path of a ship: a taxi path of the node table turned into legs (one
// spline per map, or per forced break), each split at its stops into
// segments with the absolute path times at which the ship reaches their
// ends. Every client computes where the ship is from the synchronised time
// alone, so the schedule is a pure function of the table and the three
// properties the owner sets (path id, speed, acceleration).
//
// A path that gives no usable schedule (no node, a speed or acceleration
// that is not a positive number, a lap too long for the clock) builds no
// legs and reports it; its ship does not move. A leg whose points make no
// spline (fewer than four, two neighbours in one place, a point that is not
// a number) takes no time and holds the ship at its first point.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

enum SHIP_MOVE_STATE : uint32_t {
    SHIP_MOVE_STOPPED = 0,
    SHIP_MOVE_ACCELERATING = 1,
    SHIP_MOVE_MOVING = 2,
    SHIP_MOVE_DECELERATING = 3,
};

// Node flags of the taxi path node table.
enum : uint32_t { SHIPNODE_NEW_LEG = 0x1, SHIPNODE_STOP = 0x2 };

template <class NODES>
class ShipPath {
public:
    struct Segment {
        uint32_t m_time = 0;   // path time at the segment's end point
        float m_distance = 0;  // arc length from the leg's start to that point
        uint32_t m_pause = 0;  // wait at the end point (0 for a leg's last)
    };
    struct Leg {
        int32_t m_mapId = 0;
        NVeltrax::C3Spline_CatmullRom m_spline;
        bool m_hasSpline = false;
        NVeltrax::C3Vector m_firstPoint;
        uint32_t m_startTime = 0;
        uint32_t m_splineTime = 0;
        uint32_t m_endTime = 0;
        TQGrowableArray<Segment> m_segments;
    };

    //                  interface
    // Builds the legs from m_nodes, m_pathId, m_shipSpeed and m_accelRate;
    // false (with a system message) when the path gives no schedule.
    bool BuildLegs();
    void Clear();
    // Whole milliseconds to cover a distance: at cruising speed, from or to
    // rest, and from rest to rest.
    uint32_t LegTime(float distance) const;
    uint32_t LegTimeAccel(float distance) const;
    uint32_t LegTimeAccelDecel(float distance) const;
    // Distance covered after `elapsed` seconds of a segment lasting
    // `duration` seconds, and the move state then.
    float DistanceMoved(float elapsed, float duration, SHIP_MOVE_STATE& state, int startsFromRest,
                        int endsAtRest) const;
    bool Usable() const { return m_leg.Count() != 0 && m_totalTime != 0; }

    const NODES* m_nodes = nullptr;
    uint32_t m_pathId = 0xFFFFFFFFu;
    TQGrowableArray<Leg> m_leg;
    float m_shipSpeed = 0.0f;
    uint32_t m_totalTime = 0;
    float m_accelRate = 0.0f;

private:
    struct PathPause {
        uint32_t point;
        uint32_t delay;
    };
    void FinishLeg(Leg& leg, const TQGrowableArray<NVeltrax::C3Vector>& points,
                   const TQGrowableArray<PathPause>& pauses);
};

#endif
