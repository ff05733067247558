/*
 * Answers three travel questions from the loaded tables: which path joins two taxi nodes, where a
 * transport stands relative to its origin at a given time, and which node spans make up the legs
 * of each path. The route matrix must be built before it is asked for routes. For transports, the
 * key frame run is found once and then passed to each offset query, which also keeps its search
 * position there.
 */
#include "db/DBTaxi.h"

#include "db/DBClient.h"

// Fills the matrix from the last row to the first, so the first row of a pair wins.
void TaxiRouteMatrix::Build() {
    for (auto& row : m_paths) {
        for (auto& p : row) {
            p = nullptr;
        }
    }
    for (int32_t r = g_taxiPathDB.GetNumRecords() - 1; r >= 0; --r) {
        const TaxiPathRec* rec = g_taxiPathDB.GetRecordByIndex(r);
        // Both ends are checked because they index the matrix directly.
        if (rec->m_FromTaxiNode >= 1 && rec->m_FromTaxiNode <= TAXI_MAX_ROUTE_NODE && rec->m_ToTaxiNode >= 1 &&
            rec->m_ToTaxiNode <= TAXI_MAX_ROUTE_NODE) {
            m_paths[rec->m_FromTaxiNode][rec->m_ToTaxiNode] = rec;
        }
    }
}

// Null means either a node out of range or a pair without a path.
const TaxiPathRec* TaxiRouteMatrix::Route(int32_t from, int32_t to) const {
    if (from < 1 || from > TAXI_MAX_ROUTE_NODE || to < 1 || to > TAXI_MAX_ROUTE_NODE) {
        return nullptr;
    }
    return m_paths[from][to];
}

// Relies on rows sorted by ascending transport id, with the frames of one transport adjacent: the
// scan gives up at the first larger id. The result is reset first, so a failed search leaves no
// old run behind.
bool TransportFindKeyFrames(int32_t entry, TransportKeyFrames* frames) {
    *frames = TransportKeyFrames{};
    const int32_t n = g_transportAnimationDB.GetNumRecords();
    for (int32_t r = 0; r < n; ++r) {
        const int32_t id = g_transportAnimationDB.GetRecordByIndex(r)->m_TransportID;
        if (id > entry) {
            break;
        }
        if (id == entry) {
            frames->firstRow = r;
            while (r < n && g_transportAnimationDB.GetRecordByIndex(r)->m_TransportID == entry) {
                ++r;
            }
            frames->count = r - frames->firstRow;
            return true;
        }
    }
    return false;
}

// Blends the two key frames around the time; times out of order or a period
// of 0 give the last key frame's position rather than no answer.
void TransportGetOffset(TransportKeyFrames* frames, uint32_t timeMs, float offset[3]) {
    offset[0] = offset[1] = offset[2] = 0.0f;
    if (frames->count <= 0) {
        return;
    }
    auto key = [&](int32_t i) { return g_transportAnimationDB.GetRecordByIndex(frames->firstRow + i); };
    const int32_t n = frames->count;
    // The last key frame's time is the length of the cycle, so with a period of 8000 a time of
    // 9500 is looked up as 1500.
    const uint32_t period = static_cast<uint32_t>(key(n - 1)->m_TimeIndex);
    const uint32_t u = period != 0 ? timeMs % period : timeMs;
    const TransportAnimationRec* last = key(n - 1);
    if (n >= 2) {
        // The search resumes at the pair that matched last time, since successive times usually
        // fall in the same pair; an index outside the run falls back to 0.
        int32_t k = frames->lastUsed >= 0 && frames->lastUsed < n ? frames->lastUsed : 0;
        for (int32_t step = 0; step < n; ++step, k = (k + 1) % n) {
            // The last key frame starts no pair; skipping it lets the search wrap round to the
            // first.
            if (k + 1 >= n) {
                continue;
            }
            const TransportAnimationRec* a = key(k);
            const TransportAnimationRec* b = key(k + 1);
            const uint32_t ta = static_cast<uint32_t>(a->m_TimeIndex);
            const uint32_t tb = static_cast<uint32_t>(b->m_TimeIndex);
            // The strict upper bound ensures tb > ta, so the division below cannot be by zero.
            // Times 1000 and 3000 with u at 1500 give t = 0.25.
            if (ta <= u && tb > u) {
                const float t = static_cast<float>(u - ta) / static_cast<float>(tb - ta);
                offset[0] = a->m_X + (b->m_X - a->m_X) * t;
                offset[1] = a->m_Y + (b->m_Y - a->m_Y) * t;
                offset[2] = a->m_Z + (b->m_Z - a->m_Z) * t;
                frames->lastUsed = k;
                return;
            }
        }
    }
    offset[0] = last->m_X;
    offset[1] = last->m_Y;
    offset[2] = last->m_Z;
}

// Walks TaxiPathNode in row order; rows naming a path outside 0..largest
// TaxiPath id belong to no list.
std::vector<std::vector<TransportLeg>> TransportBuildLegs() {
    const int32_t maxPath = g_taxiPathDB.GetMaxID();
    // With a largest id of -1 there are no lists, and save then rejects every path.
    std::vector<std::vector<TransportLeg>> legs(static_cast<size_t>(maxPath + 1));
    auto save = [&](int32_t path, int32_t a, int32_t b) {
        if (path >= 0 && path <= maxPath) {
            legs[static_cast<size_t>(path)].push_back(TransportLeg{a, b});
        }
    };
    // Here a is the first node flagged 0x2 since the last leg closed, 0 while there is none, and b
    // is the latest such node.
    int32_t a = 0;
    int32_t b = 0;
    const TaxiPathNodeRec* prev = nullptr;
    for (int32_t r = 0; r < g_taxiPathNodeDB.GetNumRecords(); ++r) {
        const TaxiPathNodeRec* rec = g_taxiPathNodeDB.GetRecordByIndex(r);
        if (prev != nullptr && rec->m_PathID != prev->m_PathID) {
            // A leg still open when the path changes belongs to the previous row's path.
            if (a > 0) {
                save(prev->m_PathID, a, b);
            }
            a = 0;
        }
        // Nodes 10 and 12 flagged 0x2, then 13 flagged 0x1, save the leg (10, 12). The closing
        // node is not itself tested for 0x2.
        if (rec->m_Flags & 0x1) {
            save(rec->m_PathID, a, b);
            a = 0;
        } else if (prev != nullptr && rec->m_PathID == prev->m_PathID && rec->m_ContinentID != prev->m_ContinentID) {
            save(rec->m_PathID, a, b);
            a = 0;
        } else if (rec->m_Flags & 0x2) {
            b = rec->m_ID;
            if (a == 0) {
                a = rec->m_ID;
            }
        }
        prev = rec;
    }
    // No later row follows to close the last path's open leg, so it is saved here.
    if (prev != nullptr && a > 0) {
        save(prev->m_PathID, a, b);
    }
    return legs;
}
