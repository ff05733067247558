#ifndef DB_DBTAXI_H
#define DB_DBTAXI_H

// Taxi routes, the key frames of simple transports and the legs of transport
// paths drawn on the loading screen.

#include <cstdint>
#include <vector>

#include "db/DBRecords.h"

constexpr int32_t TAXI_MAX_ROUTE_NODE = 63;

// Direct flights by (from, to) node, nodes 1 to 63.
class TaxiRouteMatrix {
public:
    //                  interface
    void Build();
    // The direct path from a to b, or null.
    const TaxiPathRec* Route(int32_t from, int32_t to) const;

private:
    const TaxiPathRec* m_paths[TAXI_MAX_ROUTE_NODE + 1][TAXI_MAX_ROUTE_NODE + 1] = {};
};

// The key frames of one simple transport: consecutive TransportAnimation rows.
struct TransportKeyFrames {
    int32_t firstRow = -1;
    int32_t count = 0;
    int32_t lastUsed = 0;  // search starts here next time
};

// A loading-screen leg: first and last stop (TaxiPathNode ids).
struct TransportLeg {
    int32_t firstStop;
    int32_t lastStop;
};

//                      interface
// Finds the key frames of a transport entry; false when it has none.
bool TransportFindKeyFrames(int32_t entry, TransportKeyFrames* frames);
// Offset from the spawn position at time t (ms), before the transport's rotation.
void TransportGetOffset(TransportKeyFrames* frames, uint32_t timeMs, float offset[3]);
// Legs of every path, indexed by TaxiPath id (largest id + 1 lists).
std::vector<std::vector<TransportLeg>> TransportBuildLegs();

#endif
