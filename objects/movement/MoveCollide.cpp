// The collision volume (an upside-down square pyramid under a box) swept
// face by face against the world's facets, the gathering of the facets
// around one move, and the facet tests of the ground and fall moves.

#include "objects/movement/MoveCollide.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "objects/movement/MoveInternal.h"
#include "objects/movement/Movement.h"

using namespace NVeltrax;
using namespace movecollide;

namespace {

constexpr float kShortestSweep = 0.027777778f;  // 1/36
constexpr float kMaxSpeed = 60.0f;
constexpr float kMapCentre = 17066.666f;
constexpr float kMapSize = 34133.332f;
constexpr float kRoot2 = 1.4142135f;
constexpr float kWaterWalkSinkPitch = -0.6457718f;

// The facets of the current move; every sub-move replaces them.
CWFacetData s_moveFacets;
CWFacetData s_liquidFacets;
MOVEFACETQUERY s_facetQuery = nullptr;
// Whether the mover of the current move is moved by a player (its walkable
// limit), taken once per facet query.
bool s_playerControlled = false;

const uint8_t kFaces[32] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 2, 6, 5,
                            2, 3, 7, 6, 3, 4, 8, 7, 4, 1, 5, 8, 5, 6, 7, 8};

// Four floats side by side, as the compiler's vector type: each lane gets
// the IEEE operation it would get alone, so four corners at once give the
// distances of one at a time.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMasks __attribute__((vector_size(16)));

/// Bit k set where lane k of a comparison holds.
inline uint32_t LaneBits(LaneMasks m) {
#if defined(__SSE__)
    return uint32_t(__builtin_ia32_movmskps(Lanes(m)));
#else
    return uint32_t(m[0] & 1) | uint32_t(m[1] & 2) | uint32_t(m[2] & 4) | uint32_t(m[3] & 8);
#endif
}

inline float Max3(float a, float b, float c) {
    float m = a > b ? a : b;
    return m > c ? m : c;
}

inline float Min3(float a, float b, float c) {
    float m = a < b ? a : b;
    return m < c ? m : c;
}

/// Whether a facet's bounds miss the box grown by pad (as FacetMeetsBox).
inline bool BoundsMiss(const CAaBox& f, const CAaBox& box, float pad) {
    return f.t.x < box.b.x - pad || f.b.x > box.t.x + pad || f.t.y < box.b.y - pad || f.b.y > box.t.y + pad ||
           f.t.z < box.b.z - pad || f.b.z > box.t.z + pad;
}

// The facets one sweep tests: their indices into its list, the facets
// themselves taken relative to the mover, and their bounds; grow only.
std::vector<uint32_t> s_candidates;
std::vector<CFacet> s_candidateFacets;
std::vector<CAaBox> s_candidateBounds;

/// Gathers the facets facing against the direction whose bounds, relative
/// to the origin, meet the box (padded by twice the skin); their count.
/// Near the mover a facet's corners less its position are exact, so the
/// geometry after works in small numbers.
uint32_t CollectCandidates(const CWFacetData& facets, const CAaBox& box, const C3Vector& direction,
                           const C3Vector& origin) {
    const CFacet* all = facets.facets.Ptr();
    uint32_t count = facets.facets.Count();
    if (s_candidates.size() < count) {
        s_candidates.resize(count);
        s_candidateFacets.resize(count);
        s_candidateBounds.resize(count);
    }
    const float pad = 2.0f * kSkin;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CFacet& f = all[i];
        if (C3Vector::Dot(f.plane.n, direction) > -kEps20) {
            continue;
        }
        const C3Vector a = f.vertices[0] - origin;
        const C3Vector b = f.vertices[1] - origin;
        const C3Vector c = f.vertices[2] - origin;
        CAaBox bounds(C3Vector(Min3(a.x, b.x, c.x), Min3(a.y, b.y, c.y), Min3(a.z, b.z, c.z)),
                      C3Vector(Max3(a.x, b.x, c.x), Max3(a.y, b.y, c.y), Max3(a.z, b.z, c.z)));
        if (BoundsMiss(bounds, box, pad)) {
            continue;
        }
        CFacet& rel = s_candidateFacets[n];
        rel.vertices[0] = a;
        rel.vertices[1] = b;
        rel.vertices[2] = c;
        rel.plane = C4Plane(f.plane.n, -C3Vector::Dot(f.plane.n, a));
        s_candidateBounds[n] = bounds;
        s_candidates[n++] = i;
    }
    return n;
}

bool QueryFacets(const CAaBox& box, CWFacetData* facets, uint32_t flags) {
    if (s_facetQuery != nullptr) {
        return s_facetQuery(box, facets, flags);
    }
    return CWorld::GetFacets(box, facets, flags, nullptr);
}

bool OnMap(const C3Vector& w) {
    float mx = kMapCentre - w.x, my = kMapCentre - w.y;
    return mx >= 0.0f && mx < kMapSize && my >= 0.0f && my < kMapSize;
}

/// The plane through an edge along the sweep, turned so the face is behind it.
bool EdgePlane(const C3Vector& a, const C3Vector& b, const C3Vector& c, const C3Vector& sweep, C4Plane& out) {
    C3Vector n = C3Vector::Cross(b - a, sweep);
    float sq = n.SquaredMag();
    if (sq < kEps20) {
        return false;
    }
    n = n / std::sqrt(sq);
    float d = -C3Vector::Dot(n, a);
    if (C3Vector::Dot(n, c - a) > 0.0f) {
        n = -n;
        d = -d;
    }
    out = C4Plane(n, d);
    return true;
}

/// The contact distances lo..hi of a polygon's corners along the motion: the
/// signed distances divided by g (the face's normal along the motion) when g
/// is not near zero. Dividing is monotone, so the nearest and farthest
/// corners stay so, swapped when g is negative.
inline void DivideRange(float g, float& lo, float& hi) {
    if (std::fabs(g) >= kEps22) {
        const float a = lo / g, b = hi / g;
        lo = g > 0.0f ? a : b;
        hi = g > 0.0f ? b : a;
    }
}

/// Whether the facet can give a contact nearer than the distance (g is the
/// face's normal along the motion). Clipping keeps a part of the triangle,
/// and the contact distance is affine over it: a triangle whose corners all
/// lie beyond the distance, or all wholly behind the face, gives no nearer
/// contact. Dividing is monotone, so the nearest and farthest corners are
/// found first and only they are divided (a corner that is not a number
/// counts for neither).
inline bool MayComeNearer(const CFacet& f, const C4Plane& facePlane, float g, float distance) {
    float tlo = INFINITY, thi = -INFINITY;
    for (uint32_t c = 0; c < 3; ++c) {
        float t = facePlane.DistSigned(f.vertices[c]);
        tlo = t < tlo ? t : tlo;
        thi = t > thi ? t : thi;
    }
    DivideRange(g, tlo, thi);
    const float lo = tlo < 3.4e38f ? tlo : 3.4e38f;
    const float hi = thi > -3.4e38f ? thi : -3.4e38f;
    return !(lo >= distance || hi <= -kEps20);
}

// ---------------------------------------------------------------------------
// Sweeps straight up or down
//
// The probe under every ground move and most falls sweep the volume
// vertically. The faces that meet such a sweep (the pyramid's four going
// down, the top going up) have vertical side planes, so what clipping a
// facet by them leaves is where the face's footprint and the facet's
// triangle meet, seen from above: two convex polygons. The contact distance
// is affine over that overlap, so its nearest and farthest values are at
// the overlap's corners: the triangle's corners inside the footprint, the
// footprint's corners inside the triangle, and the crossings of their
// edges. Where every corner of each lies clearly inside or outside every
// edge of the other (by more than the clipping's skin and rounding), those
// corners give the contact without clipping; otherwise the facet is
// clipped.

// Which corners of the volume lie well inside or outside each edge of a
// facet's triangle, for one vertical sweep: made on first use, shared by
// the faces.
struct CFootprint {
    uint32_t sweep = 0;
    uint16_t outside[3] = {};  // corners well outside each edge
    uint16_t inside = 0;       // corners well inside every edge
    uint16_t clear = 0;        // corners well to one side of every edge
    float margin = 0.0f;       // how near to an edge is too near to decide
    float area = 0.0f;         // twice the triangle's signed area from above
    float w[3][9] = {};        // twice the signed area of each edge with each corner
    float t[9] = {};           // for the corners inside: the contact distance there
};

std::vector<CFootprint> s_footprints;
uint32_t s_sweep = 0;
uint32_t s_sweepCorners = 0;  // the corners the faces of this sweep use
uint32_t s_sweepCornerList[9];
uint32_t s_sweepCornerCount = 0;
float s_sweepReach = 0.0f;  // how far the volume reaches from the mover
float s_sweepUp = 1.0f;     // 1 up, -1 down
// The volume's corners of this sweep side by side, four to a group (the
// last three lanes unused).
Lanes s_cornerX[3], s_cornerY[3];

/// Starts a vertical sweep over `count` facets using these volume corners.
void BeginVerticalSweep(uint32_t count, uint32_t corners, float reach, float up, const C3Vector* volume) {
    for (uint32_t g = 0; g < 3; ++g) {
        for (uint32_t l = 0; l < 4; ++l) {
            const uint32_t q = 4 * g + l;
            s_cornerX[g][l] = q < 9 ? volume[q].x : 0.0f;
            s_cornerY[g][l] = q < 9 ? volume[q].y : 0.0f;
        }
    }
    if (s_footprints.size() < count) {
        s_footprints.resize(count);
    }
    if (++s_sweep == 0) {
        for (CFootprint& fp : s_footprints) {
            fp.sweep = 0;
        }
        s_sweep = 1;
    }
    s_sweepCorners = corners;
    s_sweepCornerCount = 0;
    for (uint32_t q = 0; q < 9; ++q) {
        if (corners & (1u << q)) {
            s_sweepCornerList[s_sweepCornerCount++] = q;
        }
    }
    s_sweepReach = reach;
    s_sweepUp = up;
}

inline float MaxAbs(const C3Vector& v) {
    float m = std::fabs(v.x) > std::fabs(v.y) ? std::fabs(v.x) : std::fabs(v.y);
    return std::fabs(v.z) > m ? std::fabs(v.z) : m;
}

/// The footprint of candidate k (relative to the mover) against the corners
/// of the current vertical sweep.
const CFootprint& Footprint(const CFacet& f, uint32_t k, const C3Vector* volume) {
    CFootprint& fp = s_footprints[k];
    if (fp.sweep == s_sweep) {
        return fp;
    }
    fp.sweep = s_sweep;
    fp.outside[0] = fp.outside[1] = fp.outside[2] = 0;
    fp.inside = fp.clear = 0;
    float reach = Max3(MaxAbs(f.vertices[0]), MaxAbs(f.vertices[1]), MaxAbs(f.vertices[2])) + s_sweepReach;
    // Three skins (clipping counts points within a skin in front of a plane
    // as on it, which reaches 2.6 skins beyond a 45-degree corner of a
    // footprint), and far more than the rounding of coordinates reaching
    // this far.
    const float margin = 3.0f * kSkin + reach * 3.8146973e-06f;  // 2^-18
    fp.margin = margin;
    const C3Vector& p0 = f.vertices[0];
    const C3Vector& p1 = f.vertices[1];
    const C3Vector& p2 = f.vertices[2];
    const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    fp.area = area;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    uint32_t inside = s_sweepCorners, clear = s_sweepCorners;
    for (uint32_t e = 0; e < 3; ++e) {
        const C3Vector& a = e == 0 ? p0 : e == 1 ? p1 : p2;
        const C3Vector& b = e == 0 ? p1 : e == 1 ? p2 : p0;
        float ex = b.x - a.x, ey = b.y - a.y;
        float len = std::sqrt(ex * ex + ey * ey);
        // A triangle seen nearly edge-on from above has no side to trust.
        if (!(len >= kEps20) || !(std::fabs(area) >= margin * len) || !std::isfinite(area)) {
            fp.outside[0] = fp.outside[1] = fp.outside[2] = 0;
            fp.inside = fp.clear = 0;
            return fp;
        }
        // Inside is the third corner's side.
        const float limit = margin * len;
        // The corners four at a time (the lanes of corners this sweep does
        // not use are worked out too, and dropped).
        uint32_t out = 0, in = 0;
        const Lanes lim = {limit, limit, limit, limit};
        for (uint32_t g = 0; g < 3; ++g) {
            if (((s_sweepCorners >> (4 * g)) & 0xF) == 0) {
                continue;
            }
            Lanes w = ex * (s_cornerY[g] - a.y) - ey * (s_cornerX[g] - a.x);
            float lanes[4];
            std::memcpy(lanes, &w, sizeof w);
            for (uint32_t l = 0; l < 4 && 4 * g + l < 9; ++l) {
                fp.w[e][4 * g + l] = lanes[l];
            }
            w = w * sign;
            out |= LaneBits(w <= -lim) << (4 * g);
            in |= LaneBits(w >= lim) << (4 * g);
        }
        out &= s_sweepCorners;
        in &= s_sweepCorners;
        fp.outside[e] = uint16_t(out);
        inside &= in;
        clear &= in | out;
    }
    fp.inside = uint16_t(inside);
    fp.clear = uint16_t(clear);
    // A corner inside the triangle meets the facet straight over or under
    // it (by the triangle's barycentrics), whichever face it belongs to.
    for (uint32_t c = 0; c < s_sweepCornerCount; ++c) {
        const uint32_t q = s_sweepCornerList[c];
        if (inside & (1u << q)) {
            float z = (fp.w[1][q] * p0.z + fp.w[2][q] * p1.z + fp.w[0][q] * p2.z) / area;
            fp.t[q] = (z - volume[q].z) * s_sweepUp;
        }
    }
    return fp;
}

// One face of a vertical sweep: its footprint's edges, and its side planes
// when a facet needs clipping, both made when first needed.
struct CVerticalFace {
    const C3Vector* volume;
    const uint8_t* idx;
    uint32_t corners;
    uint16_t mask;  // its corners
    const C4Plane* plane;
    C3Vector sweep;
    C3Vector direction;
    float g;  // the face's normal along the motion
    C4Plane sides[5];
    int extruded;  // 0 not yet, 1 done, -1 failed
    bool thin;     // a volume so narrow that its extrusion may fail
    // The footprint's edges from above: a point's distance outside edge j
    // is ex[j] x + ey[j] y + ec[j].
    float ex[4], ey[4], ec[4];
    int edged;  // 0 not yet, 1 done, -1 an edge has no length
};

bool ExtrudeVerticalFace(CVerticalFace& vf) {
    if (vf.extruded == 0) {
        int ok = vf.corners == 3 ? ExtrudeTriangle(vf.volume, vf.idx, *vf.plane, vf.sweep, vf.sides)
                                 : ExtrudeQuad(vf.volume, vf.idx, *vf.plane, vf.sweep, vf.sides);
        vf.extruded = ok ? 1 : -1;
    }
    return vf.extruded == 1;
}

bool FootprintEdges(CVerticalFace& vf) {
    if (vf.edged != 0) {
        return vf.edged == 1;
    }
    vf.edged = 1;
    const uint32_t m = vf.corners;
    for (uint32_t j = 0; j < m; ++j) {
        const C3Vector& a = vf.volume[vf.idx[j]];
        const C3Vector& b = vf.volume[vf.idx[j + 1 == m ? 0 : j + 1]];
        const C3Vector& c = vf.volume[vf.idx[j + 2 >= m ? j + 2 - m : j + 2]];
        float nx = b.y - a.y, ny = a.x - b.x;
        float len = std::sqrt(nx * nx + ny * ny);
        if (!(len >= kEps20)) {
            vf.edged = -1;
            return false;
        }
        nx /= len;
        ny /= len;
        float off = -(nx * a.x + ny * a.y);
        if (nx * c.x + ny * c.y + off > 0.0f) {
            nx = -nx;
            ny = -ny;
            off = -off;
        }
        vf.ex[j] = nx;
        vf.ey[j] = ny;
        vf.ec[j] = off;
    }
    return true;
}

// What the corners tell of a facet and a vertical face.
enum CornerContact { CORNERS_MISS, CORNERS_MEET, CORNERS_CLOSE };

/// The nearest and farthest contact distance over where the footprint of a
/// face with N corners and the facet's triangle meet from above, from the
/// corners of that overlap; t holds the contact distance at the triangle's
/// corners. CORNERS_CLOSE when a corner lies too near an edge of the other
/// polygon to decide.
template <uint32_t N>
CornerContact ContactFromCorners(const CFacet& f, const CFootprint& fp, const CVerticalFace& vf, const float t[3],
                                 float* nearest, float* farthest) {
    // Each triangle corner's distance outside each footprint edge; bit
    // 4 k + j of the masks: corner k well outside or inside edge j.
    const float margin = fp.margin;
    float d[3][N];
    uint32_t outside = 0, inside = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const float px = f.vertices[k].x, py = f.vertices[k].y;
        for (uint32_t j = 0; j < N; ++j) {
            float dist = vf.ex[j] * px + vf.ey[j] * py + vf.ec[j];
            d[k][j] = dist;
            outside |= uint32_t(dist >= margin) << (4 * k + j);
            inside |= uint32_t(dist <= -margin) << (4 * k + j);
        }
    }
    constexpr uint32_t edges = (1u << N) - 1;
    if ((outside | inside) != (edges | edges << 4 | edges << 8)) {
        return CORNERS_CLOSE;
    }
    // A footprint edge with the whole triangle outside it leaves nothing.
    if ((outside & (outside >> 4) & (outside >> 8) & edges) != 0) {
        return CORNERS_MISS;
    }
    float lo = FLT_MAX, hi = -FLT_MAX;
    auto take = [&lo, &hi](float v) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    };
    for (uint32_t k = 0; k < 3; ++k) {
        if (((inside >> (4 * k)) & edges) == edges) {
            take(t[k]);
        }
    }
    for (uint32_t j = 0; j < N; ++j) {
        const uint32_t q = vf.idx[j];
        if (fp.inside & (1u << q)) {
            take(fp.t[q]);
        }
    }
    // The triangle's edges that cross a footprint edge's line (one end
    // inside, one outside); they meet the edge itself when its ends lie on
    // either side of the triangle's edge.
    const uint32_t rotated = ((inside >> 4) & 0xFFu) | ((inside & 0xFu) << 8);
    for (uint32_t cross = (inside ^ rotated) & 0xFFFu; cross != 0; cross &= cross - 1) {
        const uint32_t bit = uint32_t(std::countr_zero(cross));
        const uint32_t k = bit >> 2, j = bit & 3u;
        const uint32_t k1 = k == 2 ? 0 : k + 1;
        const uint32_t a = vf.idx[j], b = vf.idx[j + 1 == N ? 0 : j + 1];
        if (((fp.outside[k] >> a) & 1u) == ((fp.outside[k] >> b) & 1u)) {
            continue;
        }
        float s = d[k][j] / (d[k][j] - d[k1][j]);
        take(t[k] + (t[k1] - t[k]) * s);
    }
    if (lo == FLT_MAX) {
        return CORNERS_MISS;
    }
    *nearest = lo;
    *farthest = hi;
    return CORNERS_MEET;
}

/// The nearest contact of a face of a vertical sweep among candidates (the
/// answers of clipping, within its rounding).
int VerticalObstacles(const uint32_t* among, uint32_t amongCount, CVerticalFace& vf, float* distance,
                      uint32_t* hitFacet, const CAaBox* bounds) {
    int found = 0;
    const CFacet* rel = s_candidateFacets.data();
    const C4Plane& facePlane = *vf.plane;
    const float g = vf.g;
    const bool divide = std::fabs(g) >= kEps22;
    const uint16_t m = vf.mask;
    // A face whose extrusion fails meets nothing.
    if (vf.thin && !ExtrudeVerticalFace(vf)) {
        return 0;
    }
    CClippedTriangle work[2];
    for (uint32_t c = 0; c < amongCount; ++c) {
        uint32_t k = among != nullptr ? among[c] : c;
        const CFacet& f = rel[k];
        if (bounds != nullptr && BoundsMiss(s_candidateBounds[k], *bounds, 2.0f * kSkin)) {
            continue;
        }
        const CFootprint& fp = Footprint(f, k, vf.volume);
        if ((fp.outside[0] & m) == m || (fp.outside[1] & m) == m || (fp.outside[2] & m) == m) {
            continue;
        }
        if ((fp.inside & m) == m) {
            // The footprint lies wholly inside the triangle (and the
            // triangle's corners outside it): the contact is at one of
            // its corners.
            float lo = FLT_MAX, hi = -FLT_MAX;
            for (uint32_t j = 0; j < vf.corners; ++j) {
                const float v = fp.t[vf.idx[j]];
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
            if (hi > -kEps20 && lo < *distance) {
                *distance = lo;
                *hitFacet = s_candidates[k];
                found = 1;
            }
            continue;
        }
        // The contact distance at the corners: a triangle whose corners all
        // lie beyond the distance, or all wholly behind the face, gives no
        // nearer contact.
        float t[3];
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (uint32_t q = 0; q < 3; ++q) {
            float v = facePlane.DistSigned(f.vertices[q]);
            if (divide) {
                v /= g;
            }
            t[q] = v;
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        if (lo >= *distance || hi <= -kEps20) {
            continue;
        }
        float nearest = 0.0f, farthest = 0.0f;
        CornerContact cc = CORNERS_CLOSE;
        if ((fp.clear & m) == m && FootprintEdges(vf)) {
            cc = vf.corners == 3 ? ContactFromCorners<3>(f, fp, vf, t, &nearest, &farthest)
                                 : ContactFromCorners<4>(f, fp, vf, t, &nearest, &farthest);
        }
        if (cc == CORNERS_MISS) {
            continue;
        }
        if (cc == CORNERS_MEET) {
            if (farthest > -kEps20 && nearest < *distance) {
                *distance = nearest;
                *hitFacet = s_candidates[k];
                found = 1;
            }
            continue;
        }
        if (!ExtrudeVerticalFace(vf)) {
            return 0;
        }
        const CClippedTriangle* left = ClipFacetByPlanes(f, vf.sides, vf.corners, work);
        if (left != nullptr && CollideWithSingleClippedFacet(*left, vf.direction, facePlane, distance)) {
            *hitFacet = s_candidates[k];
            found = 1;
        }
    }
    return found;
}

/// The nearest contact of an extruded face among candidates, by clipping.
int ClippedObstacles(const uint32_t* among, uint32_t amongCount, const C3Vector& direction, const C4Plane* clipPlanes,
                     uint32_t clipCount, const C4Plane& facePlane, float* distance, uint32_t* hitFacet,
                     const CAaBox* bounds) {
    int found = 0;
    const CFacet* rel = s_candidateFacets.data();
    const float g = C3Vector::Dot(facePlane.n, direction);
    CClippedTriangle work[2];
    for (uint32_t c = 0; c < amongCount; ++c) {
        uint32_t k = among != nullptr ? among[c] : c;
        const CFacet& f = rel[k];
        if (bounds != nullptr && BoundsMiss(s_candidateBounds[k], *bounds, 2.0f * kSkin)) {
            continue;
        }
        if (!MayComeNearer(f, facePlane, g, *distance)) {
            continue;
        }
        const CClippedTriangle* left = ClipFacetByPlanes(f, clipPlanes, clipCount, work);
        if (left != nullptr && CollideWithSingleClippedFacet(*left, direction, facePlane, distance)) {
            *hitFacet = s_candidates[k];
            found = 1;
        }
    }
    return found;
}

}  // namespace

CWFacetData& MovementMoveFacets() { return s_moveFacets; }

CWFacetData& MovementLiquidFacets() { return s_liquidFacets; }

void MovementSetFacetQuery(MOVEFACETQUERY query) { s_facetQuery = query; }

namespace movecollide {

bool FacetMeetsBox(const CFacet& f, const CAaBox& box, float pad) {
    const C3Vector& a = f.vertices[0];
    const C3Vector& b = f.vertices[1];
    const C3Vector& c = f.vertices[2];
    return !(Max3(a.x, b.x, c.x) < box.b.x - pad || Min3(a.x, b.x, c.x) > box.t.x + pad ||
             Max3(a.y, b.y, c.y) < box.b.y - pad || Min3(a.y, b.y, c.y) > box.t.y + pad ||
             Max3(a.z, b.z, c.z) < box.b.z - pad || Min3(a.z, b.z, c.z) > box.t.z + pad);
}

/// (v0 + g t / 2) t until the terminal velocity, then straight on at it.
float FallDrop(float v0, float terminal, float t) {
    if (v0 + kGravity * t <= terminal) {
        return (v0 + kGravity * t * 0.5f) * t;
    }
    float t1 = (terminal - v0) / kGravity;
    return (v0 + kGravity * t1 * 0.5f) * t1 + terminal * (t - t1);
}

namespace {

// The side planes of a face of `corners` corners swept along `sweep` (each
// edge against the corner before it), and the swept face's own plane last.
int ExtrudeFace(const C3Vector* v, const uint8_t* face, uint32_t corners, const C4Plane& facePlane,
                const C3Vector& sweep, C4Plane* out) {
    for (uint32_t i = 0; i < corners; ++i) {
        if (!EdgePlane(v[face[i]], v[face[(i + 1) % corners]], v[face[(i + corners - 1) % corners]], sweep, out[i])) {
            return 0;
        }
    }
    out[corners] = C4Plane(facePlane.n, -C3Vector::Dot(facePlane.n, v[face[0]] + sweep));
    return 1;
}

}  // namespace

int ExtrudeTriangle(const C3Vector* v, const uint8_t* face, const C4Plane& facePlane, const C3Vector& sweep,
                    C4Plane out[4]) {
    return ExtrudeFace(v, face, 3, facePlane, sweep, out);
}

int ExtrudeQuad(const C3Vector* v, const uint8_t* face, const C4Plane& facePlane, const C3Vector& sweep,
                C4Plane out[5]) {
    return ExtrudeFace(v, face, 4, facePlane, sweep, out);
}

namespace {

/// The first four of a polygon's nine coordinates (of three, the fourth
/// lane is 0).
inline Lanes FirstLanes(const float* v, uint32_t n) {
    Lanes l;
    std::memcpy(&l, v, sizeof l);
    if (n == 3) {
        const Lanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
        l = __builtin_shufflevector(l, zero, 0, 1, 2, 4);
    }
    return l;
}

// The corners of a clipped polygon, read where they are.
struct CPolygonCorners {
    const CClippedTriangle& p;
    float X(uint32_t k) const { return p.x[k]; }
    float Y(uint32_t k) const { return p.y[k]; }
    float Z(uint32_t k) const { return p.z[k]; }
    Lanes XLanes(uint32_t n) const { return FirstLanes(p.x, n); }
    Lanes YLanes(uint32_t n) const { return FirstLanes(p.y, n); }
    Lanes ZLanes(uint32_t n) const { return FirstLanes(p.z, n); }
};

/// ClipPolygonToPlane over n corners (N when it is known, 0 for any count
/// up to 9). A polygon of at most four corners gives at most eight, so only
/// longer ones need the bound on the output.
template <uint32_t N, class Corners>
inline ClipResult ClipCorners(const C4Plane& plane, const Corners& in, uint32_t count, CClippedTriangle& out) {
    const uint32_t n = N != 0 ? N : (count < 9 ? count : 9);
    // The signed distances once, and which vertices lie where.
    float dist[9];
    const float nx = plane.n.x, ny = plane.n.y, nz = plane.n.z, d = plane.d;
    uint32_t ahead = 0, onOrBehind = 0, deep = 0;
    if constexpr (N == 3 || N == 4) {
        // Up to four corners side by side (a missing fourth is 0 and its
        // bits are dropped).
        const Lanes x = in.XLanes(N), y = in.YLanes(N), z = in.ZLanes(N);
        const Lanes t = nx * x + ny * y + nz * z + d;
        std::memcpy(dist, &t, sizeof t);
        const Lanes skin = {kSkin, kSkin, kSkin, kSkin};
        const Lanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
        ahead = LaneBits(t > skin);
        onOrBehind = LaneBits(t <= zero);
        deep = LaneBits(t <= -skin);
    } else {
        for (uint32_t k = 0; k < n; ++k) {
            const float t = nx * in.X(k) + ny * in.Y(k) + nz * in.Z(k) + d;
            dist[k] = t;
            ahead |= uint32_t(t > kSkin) << k;
            onOrBehind |= uint32_t(t <= 0.0f) << k;
            deep |= uint32_t(t <= -kSkin) << k;
        }
    }
    const uint32_t all = (1u << n) - 1;
    ahead &= all;
    onOrBehind &= all;
    deep &= all;
    // One wholly in front beyond the skin is gone, and so is any without a
    // vertex clearly behind; one wholly behind stays as it is.
    if (ahead == all || deep == 0) {
        return CLIP_NONE;
    }
    if (onOrBehind == all) {
        return n < 3 ? CLIP_NONE : CLIP_KEPT;
    }
    constexpr bool kBounded = N != 0 && N <= 4;
    uint32_t c = 0;
    auto append = [&out, &c](float x, float y, float z) {
        if (kBounded || c < 9) {
            out.x[c] = x;
            out.y[c] = y;
            out.z[c] = z;
            ++c;
        }
    };
    auto isLast = [&out, &c](float x, float y, float z) {
        return c > 0 && out.x[c - 1] == x && out.y[c - 1] == y && out.z[c - 1] == z;
    };
    // Each edge in turn, from corner i to the next one, j.
    auto edge = [&](uint32_t i, uint32_t j) {
        const float di = dist[i];
        const float dj = dist[j];
        if ((di >= 0.0f && dj > kSkin) || (di > kSkin && dj >= 0.0f)) {
            return;
        }
        const float xi = in.X(i), yi = in.Y(i), zi = in.Z(i);
        const float xj = in.X(j), yj = in.Y(j), zj = in.Z(j);
        if (di > kSkin || dj > kSkin) {
            // The edge crosses from one side beyond the skin to the other
            // side: di - dj is at least the skin, and the crossing lies
            // inside the edge.
            float s = di / (di - dj);
            float xx = xi + (xj - xi) * s, xy = yi + (yj - yi) * s, xz = zi + (zj - zi) * s;
            if (di > 0.0f) {
                append(xx, xy, xz);
                if (j != 0) {
                    append(xj, yj, zj);
                }
            } else {
                if (!isLast(xi, yi, zi)) {
                    append(xi, yi, zi);
                }
                append(xx, xy, xz);
            }
        } else {
            if (!isLast(xi, yi, zi)) {
                append(xi, yi, zi);
            }
            if (!(j == 0 && c > 0 && out.x[0] == xj && out.y[0] == yj && out.z[0] == zj)) {
                append(xj, yj, zj);
            }
        }
    };
    if constexpr (N != 0) {
        // A known count: the edges written out one after another.
        [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) { (edge(I, I + 1 == N ? 0 : I + 1), ...); }
        (std::make_integer_sequence<uint32_t, N>{});
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            edge(i, i + 1 == n ? 0 : i + 1);
        }
    }
    out.count = c;
    return c < 3 ? CLIP_NONE : CLIP_CUT;
}

}  // namespace

/// Keeps the part of `in` behind the plane (points within 1/720 in front
/// count as on it): CLIP_NONE when nothing is left, CLIP_KEPT when `in` lies
/// wholly behind and stays as it is, CLIP_CUT when `out` holds the part
/// behind. `in` and `out` are different polygons.
ClipResult ClipPolygonToPlane(const C4Plane& plane, const CClippedTriangle& in, CClippedTriangle& out) {
    const CPolygonCorners corners{in};
    switch (in.count) {
        case 3: return ClipCorners<3>(plane, corners, 3, out);
        case 4: return ClipCorners<4>(plane, corners, 4, out);
        default: return ClipCorners<0>(plane, corners, in.count, out);
    }
}

/// A facet clipped by planes in turn, in two polygons used in turn; the
/// part left, or null when nothing is.
const CClippedTriangle* ClipFacetByPlanes(const CFacet& f, const C4Plane* planes, uint32_t count,
                                          CClippedTriangle work[2]) {
    CClippedTriangle* poly = &work[0];
    CClippedTriangle* other = &work[1];
    poly->count = 3;
    for (uint32_t k = 0; k < 3; ++k) {
        poly->x[k] = f.vertices[k].x;
        poly->y[k] = f.vertices[k].y;
        poly->z[k] = f.vertices[k].z;
    }
    for (uint32_t j = 0; j < count; ++j) {
        ClipResult r = ClipPolygonToPlane(planes[j], *poly, *other);
        if (r == CLIP_NONE) {
            return nullptr;
        }
        if (r == CLIP_CUT) {
            CClippedTriangle* t = poly;
            poly = other;
            other = t;
        }
    }
    return poly;
}

/// The distance the face moves along the direction before it meets the
/// polygon (negative when the polygon already intrudes).
int CollideWithSingleClippedFacet(const CClippedTriangle& poly, const C3Vector& direction, const C4Plane& facePlane,
                                  float* distance) {
    float g = C3Vector::Dot(facePlane.n, direction);
    const float nx = facePlane.n.x, ny = facePlane.n.y, nz = facePlane.n.z, d = facePlane.d;
    // The nearest and farthest corners before dividing (dividing is
    // monotone); a contact that is not a number never counts.
    float lo = INFINITY, hi = -INFINITY;
    for (uint32_t i = 0; i < poly.count; ++i) {
        float t = nx * poly.x[i] + ny * poly.y[i] + nz * poly.z[i] + d;
        lo = t < lo ? t : lo;
        hi = t > hi ? t : hi;
    }
    DivideRange(g, lo, hi);
    const float best = lo < FLT_MAX ? lo : FLT_MAX;
    const bool ahead = hi > -kEps20;
    if (!ahead || best >= *distance) {
        return 0;
    }
    *distance = best;
    return 1;
}

/// The common point of three planes; the origin when two are parallel.
C3Vector Intersect(const C4Plane& a, const C4Plane& b, const C4Plane& c) {
    C3Vector bc = C3Vector::Cross(b.n, c.n);
    float det = C3Vector::Dot(a.n, bc);
    if (std::fabs(det) < kEps22) {
        return C3Vector(0.0f, 0.0f, 0.0f);
    }
    C3Vector x = bc * -a.d + C3Vector::Cross(c.n, a.n) * -b.d + C3Vector::Cross(a.n, b.n) * -c.d;
    return x / det;
}

C3Vector ClosestEdgeToLine(uint32_t facet, const C3Vector& point, const C3Vector& lineDirection) {
    if (facet >= s_moveFacets.facets.Count()) {
        return C3Vector(0.0f, 0.0f, 0.0f);
    }
    const CFacet& f = s_moveFacets.facets[facet];
    C3Vector best(0.0f, 0.0f, 0.0f);
    float bestScore = FLT_MAX;
    for (uint32_t k = 0; k < 3; ++k) {
        C3Vector e = f.vertices[k] - f.vertices[(k + 1) % 3];
        float len = e.Mag();
        if (len < kEps22) {
            continue;
        }
        e = e / len;
        float score;
        if (std::fabs(C3Vector::Dot(e, lineDirection) - 1.0f) >= kEps20) {
            C3Vector m = C3Vector::Cross(e, lineDirection);
            float s = C3Vector::Dot(m, f.vertices[k]) - C3Vector::Dot(m, point);
            score = s * s;
        } else {
            C3Vector w = f.vertices[k] - point;
            C3Vector along = lineDirection * C3Vector::Dot(w, lineDirection);
            score = (w - along).SquaredMag();
        }
        if (score < bestScore) {
            bestScore = score;
            best = e;
        }
    }
    return best;
}

/// The point lies over the facet, within 1/12 outside its edges.
int WalkableFacetEnclosesPoint(uint32_t facet, const C3Vector& point) {
    if (facet >= s_moveFacets.facets.Count()) {
        return 0;
    }
    const CFacet& f = s_moveFacets.facets[facet];
    static const uint8_t kTri[3] = {0, 1, 2};
    C4Plane sides[4];
    if (!ExtrudeTriangle(f.vertices, kTri, f.plane, C3Vector(0.0f, 0.0f, 1.0f), sides)) {
        return 0;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (sides[i].DistSigned(point) > 0.083333336f) {
            return 0;
        }
    }
    return 1;
}

}  // namespace movecollide

// ---------------------------------------------------------------------------
// The volume

namespace {

/// The volume's corners with its apex at p.
void VolumeCorners(const C3Vector& p, float r, float height, C3Vector v[9]) {
    float k = kPyramidSlope * r;
    v[0] = p;
    v[1] = p + C3Vector(-r, -r, k);
    v[2] = p + C3Vector(-r, r, k);
    v[3] = p + C3Vector(r, r, k);
    v[4] = p + C3Vector(r, -r, k);
    v[5] = p + C3Vector(-r, -r, height);
    v[6] = p + C3Vector(-r, r, height);
    v[7] = p + C3Vector(r, r, height);
    v[8] = p + C3Vector(r, -r, height);
}

/// The planes of the volume's faces there: the pyramid's four, the box's
/// sides and its top.
void VolumePlanes(const C3Vector& p, float r, float height, C4Plane planes[9]) {
    const C3Vector n[4] = {C3Vector(-0.8796419f, 0.0f, kPyramidNormalZ), C3Vector(0.0f, 0.8796419f, kPyramidNormalZ),
                           C3Vector(0.8796419f, 0.0f, kPyramidNormalZ), C3Vector(0.0f, -0.8796419f, kPyramidNormalZ)};
    for (uint32_t i = 0; i < 4; ++i) {
        planes[i] = C4Plane(n[i], -C3Vector::Dot(n[i], p));
    }
    planes[4] = C4Plane(C3Vector(-1.0f, 0.0f, 0.0f), p.x - r);
    planes[5] = C4Plane(C3Vector(0.0f, 1.0f, 0.0f), -p.y - r);
    planes[6] = C4Plane(C3Vector(1.0f, 0.0f, 0.0f), -p.x - r);
    planes[7] = C4Plane(C3Vector(0.0f, -1.0f, 0.0f), p.y - r);
    planes[8] = C4Plane(C3Vector(0.0f, 0.0f, 1.0f), -p.z - height);
}

/// The volume's corners and face planes with its apex at p.
void VolumeAt(const C3Vector& p, float r, float height, C4Plane planes[9], C3Vector v[9]) {
    VolumeCorners(p, r, height, v);
    VolumePlanes(p, r, height, planes);
}

}  // namespace

void CMovement::BuildCollisionVolume(float height, C4Plane planes[9], C3Vector v[9], uint8_t faces[32]) const {
    VolumeAt(m_position, m_collisionRadius, height, planes, v);
    for (uint32_t i = 0; i < 32; ++i) {
        faces[i] = kFaces[i];
    }
}

bool CMovement::IsWalkable(float normalZ) const {
    return normalZ > (s_playerControlled ? kWalkablePlayer : kWalkableOther);
}

/// Gathers the facets one query box around the whole sub-move holds.
bool CMovement::GetMoveFacets(float distance, uint32_t time, uint32_t simTime, C3Vector direction) {
    s_playerControlled = IsPlayerControlled();
    if (!(float(simTime) * kMaxSpeed > distance)) {
        MovementBothLogWrite("0x%016llX: (0x%08X) move of %g in %u ms refused\n", (unsigned long long)m_owner, time,
                             double(distance), simTime);
        DisplayAssertion("distance < (simTime*(60.0f))", __FILE__, __LINE__);
        return false;
    }
    // A passenger's move is asked of the world where it is in the world; the
    // facets then come back into its transport's frame.
    C3Vector w = m_position;
    C44Matrix toWorld;
    const bool riding = m_transport != 0 && MovementGetTransportMtx(m_transport, toWorld);
    if (riding) {
        w = w * toWorld;
        direction = C44Matrix::mul3v33m_(direction, toWorld);
    }
    if (!OnMap(w)) {
        return false;
    }
    float r = m_collisionRadius, h = m_collisionHeight, s = m_collisionScale;
    CAaBox box(C3Vector(w.x - r, w.y - r, w.z), C3Vector(w.x + r, w.y + r, w.z + h));
    C3Vector v = direction * distance;
    bool falling = m_moveFlags & MOVEFLAG_FALLING;
    bool swimming = m_moveFlags & MOVEFLAG_SWIMMING;
    bool hover = m_moveFlags & MOVEFLAG_HOVER;
    if (falling) {
        float terminal = (m_moveFlags & MOVEFLAG_FEATHER_FALL) ? kFeatherFallVelocity : kTerminalVelocity;
        float t = float(m_timeFallen + simTime) / 1000.0f;
        float drop = FallDrop(std::fmin(m_jumpVelocity, terminal), terminal, t);
        v.z -= m_position.z - (m_fallStartElevation - drop);
        MovementFallLogWrite(
            "0x%016llX: (0x%08X) Requesting fall facets: from (%g,%g,%g), wants to fall (%g), "
            "move vector (%g,%g,%g)\n",
            (unsigned long long)m_owner, time, double(w.x), double(w.y), double(w.z), double(drop), double(v.x),
            double(v.y), double(v.z));
        MovementFallLogWrite("0x%016llX: Falling for %u ms, start elevation (%g), sim time (%u)\n",
                             (unsigned long long)m_owner, m_timeFallen, double(m_fallStartElevation), simTime);
    }
    if (!OnMap(w + v)) {
        return false;
    }
    if (falling) {
        box.Unite(CAaBox(box.b + v, box.t + v));
        if (hover) {
            box.b.z -= 1.0f;
        }
        float widen = -v.z * kTan50;
        if (widen > 0.0f) {
            box.b.x -= widen;
            box.b.y -= widen;
            box.t.x += widen;
            box.t.y += widen;
        }
    } else if (swimming) {
        C3Vector c = w + direction * (distance * 0.5f);
        float half = distance * 0.5f;
        float q = half + kRoot2 * r;
        box.Unite(CAaBox(C3Vector(c.x - q, c.y - q, c.z - half),
                         C3Vector(c.x + q, c.y + q, c.z + half + std::fmax(h, kRoot2 * r))));
    } else {
        float e = std::fmax(r + kSkin, kTan50 * s);
        C3Vector ahead = direction * (distance + e);
        box.Unite(CAaBox(box.b + ahead, box.t + ahead));
        C3Vector c = w + direction * (distance * 0.5f);
        float q = kRoot2 * r + distance * 0.5f;
        box.Unite(CAaBox(C3Vector(c.x - q, c.y - q, c.z), C3Vector(c.x + q, c.y + q, c.z)));
        box.t.z += std::fmax(s, distance);
        box.b.z -= kTan50 * distance + s + (hover ? 1.0f : 0.0f);
    }
    box.b = box.b - kSkin;
    box.t = box.t + kSkin;
    if (swimming) {
        QueryFacets(box, &s_liquidFacets, 0x10000);
        CFacet* f = s_liquidFacets.facets.Ptr();
        for (uint32_t i = 0; i < s_liquidFacets.facets.Count(); ++i) {
            f[i].plane = -f[i].plane;
        }
    }
    uint32_t flags = s_playerControlled ? 0x111 : 0x2111;
    if ((m_moveFlags & MOVEFLAG_WATER_WALK) && !swimming && m_pitch > kWaterWalkSinkPitch) {
        flags |= 0x10000;
    }
    if (m_owner != 0 && MovementUnitGhost(m_owner)) {
        flags |= 0x8000;
    }
    if (MoveLogging()) {
        MovementLogWrite("0x%016llX: Requesting facets in b:(%g,%g,%g) t:(%g,%g,%g) AA box\n",
                         (unsigned long long)m_owner, double(box.b.x), double(box.b.y), double(box.b.z),
                         double(box.t.x), double(box.t.y), double(box.t.z));
    }
    if (!QueryFacets(box, &s_moveFacets, flags)) {
        MovementLogWrite("0x%016llX: CWorld::GetFacets() bombed out\n", (unsigned long long)m_owner);
        return false;
    }
    if (MoveLogging()) {
        MovementLogWrite("0x%016llX: Found %d facets in requested box\n", (unsigned long long)m_owner,
                         int(s_moveFacets.facets.Count()));
    }
    if (riding) {
        const C44Matrix toTransport = toWorld.AffineInverse();
        CFacet* f = s_moveFacets.facets.Ptr();
        for (uint32_t i = 0; i < s_moveFacets.facets.Count(); ++i) {
            for (C3Vector& corner : f[i].vertices) {
                corner = corner * toTransport;
            }
            const C3Vector n = C44Matrix::mul3v33m_(f[i].plane.n, toTransport);
            f[i].plane = C4Plane(n, -C3Vector::Dot(n, f[i].vertices[0]));
        }
    }
    return true;
}

/// How far the volume moves along the direction before a face touches a
/// facet; the touching faces nearest first.
float CMovement::DistanceToMove(const CWFacetData& facets, const C3Vector& direction, float distance,
                                uint32_t* hitFacet, C4Plane* touching, uint32_t* touchingCount) const {
    *touchingCount = 0;
    if (std::fabs(distance) < kEps20) {
        return 0.0f;
    }
    float height = m_collisionHeight;
    if ((m_moveFlags & MOVEFLAG_SWIMMING) && &facets == &s_liquidFacets) {
        height *= 0.75f;
    }
    // The geometry works relative to the mover (its apex at the origin);
    // the touching planes are handed out where the mover stands.
    const C3Vector& p = m_position;
    const float r = m_collisionRadius;
    // The corners first: the planes are needed only when some facet may
    // stop the volume.
    C3Vector lv[9];
    VolumeCorners(C3Vector(0.0f, 0.0f, 0.0f), r, height, lv);
    const uint8_t* faces = kFaces;
    C3Vector sweep = direction * std::fmax(distance, kShortestSweep);
    float best = distance;
    // Only facets that reach into the box the volume sweeps through, and
    // face against the motion, can stop it.
    const float top = lv[1].z, roof = lv[5].z;
    CAaBox swept(C3Vector(-r, -r, Min3(0.0f, top, roof)), C3Vector(r, r, Max3(0.0f, top, roof)));
    swept.Unite(CAaBox(swept.b + sweep, swept.t + sweep));
    uint32_t among = CollectCandidates(facets, swept, direction, m_position);
    if (among == 0) {
        // Nothing can stop it (most moves along open ground).
        return std::fmax(distance, 0.0f);
    }
    C4Plane local[9];
    VolumePlanes(C3Vector(0.0f, 0.0f, 0.0f), r, height, local);
    // A vertical sweep goes through its own search: the contact mostly
    // comes from the corners, and a face is extruded only when a facet
    // needs clipping (a face whose extrusion fails meets nothing either
    // way).
    const bool vertical = direction.x == 0.0f && direction.y == 0.0f && std::fabs(direction.z) == 1.0f;
    if (vertical) {
        uint32_t used = 0;
        for (uint32_t face = 0; face < 9; ++face) {
            if (C3Vector::Dot(sweep, local[face].n) > 0.0f) {
                used |= face < 4 ? (1u << faces[3 * face]) | (1u << faces[3 * face + 1]) | (1u << faces[3 * face + 2])
                                 : 0x1E0u;
            }
        }
        BeginVerticalSweep(among, used, Max3(std::fabs(r), std::fabs(top), std::fabs(roof)), direction.z, lv);
    }
    C4Plane sides[5];
    for (uint32_t face = 0; face < 9; ++face) {
        if (C3Vector::Dot(sweep, local[face].n) <= 0.0f) {
            continue;
        }
        bool tri = face < 4;
        const uint8_t* idx = tri ? faces + 3 * face : faces + 12 + 4 * (face - 4);
        // The facets that reach into what this face sweeps through; a face
        // that meets none needs no extrusion.
        uint32_t corners = tri ? 3 : 4;
        CAaBox faceBox(lv[idx[0]], lv[idx[0]]);
        for (uint32_t k = 1; k < corners; ++k) {
            faceBox.Unite(CAaBox(lv[idx[k]], lv[idx[k]]));
        }
        faceBox.Unite(CAaBox(faceBox.b + sweep, faceBox.t + sweep));
        uint32_t near[64];
        uint32_t nearCount = 0;
        bool overflow = false;
        for (uint32_t k = 0; k < among; ++k) {
            if (!BoundsMiss(s_candidateBounds[k], faceBox, 2.0f * kSkin)) {
                if (nearCount == 64) {
                    overflow = true;
                    break;
                }
                near[nearCount++] = k;
            }
        }
        if (nearCount == 0) {
            continue;
        }
        float found = distance;
        bool hit;
        if (vertical) {
            CVerticalFace vf;
            vf.volume = lv;
            vf.idx = idx;
            vf.corners = corners;
            vf.mask = 0;
            vf.plane = &local[face];
            vf.sweep = sweep;
            vf.direction = direction;
            vf.g = C3Vector::Dot(local[face].n, direction);
            for (uint32_t k = 0; k < corners; ++k) {
                vf.mask |= uint16_t(1u << idx[k]);
            }
            vf.extruded = 0;
            vf.edged = 0;
            // Every edge of a footprint is at least r long from above.
            vf.thin = !(r * r * C3Vector::Dot(sweep, sweep) >= 4.0f * kEps20);
            hit = overflow ? VerticalObstacles(nullptr, among, vf, &found, hitFacet, &faceBox)
                           : VerticalObstacles(near, nearCount, vf, &found, hitFacet, nullptr);
        } else {
            int ok = tri ? ExtrudeTriangle(lv, idx, local[face], sweep, sides)
                         : ExtrudeQuad(lv, idx, local[face], sweep, sides);
            if (!ok) {
                continue;
            }
            hit = overflow ? ClippedObstacles(nullptr, among, direction, sides, corners, local[face], &found, hitFacet,
                                              &faceBox)
                           : ClippedObstacles(near, nearCount, direction, sides, corners, local[face], &found, hitFacet,
                                              nullptr);
        }
        if (!hit) {
            continue;
        }
        // The face's plane where the mover stands.
        const C4Plane there(local[face].n, local[face].d - C3Vector::Dot(local[face].n, p));
        if (found < best - kSkin) {
            touching[0] = there;
            *touchingCount = 1;
        } else if (found < best + kSkin && *touchingCount < 6) {
            touching[(*touchingCount)++] = there;
        }
        if (found < best) {
            best = found;
            if (*touchingCount > 1) {
                C4Plane t = touching[*touchingCount - 1];
                touching[*touchingCount - 1] = touching[0];
                touching[0] = t;
            }
        }
    }
    if (*touchingCount != 0 && MoveLogging()) {
        MovementFallLogWrite("0x%016llX: Obstacle hit (%d) sides of box, (%g) away\n", (unsigned long long)m_owner,
                             int(*touchingCount), double(best));
    }
    return std::fmax(best, 0.0f);
}

/// The collision size from the model's box and scale; the pyramid is never
/// taller than the scale (the step height).
int CMovement::SetCollisionBox(const CAaBox& box, float scale) {
    float width = box.t.x - box.b.x;
    float height = box.t.z - box.b.z;
    if (std::fabs(scale) < kEps20 || std::fabs(width) < kEps20 || std::fabs(height) < kEps20) {
        return 0;
    }
    m_collisionScale = scale;
    m_collisionRadius = 0.5f * width * scale;
    m_collisionHeight = height * scale;
    if (kPyramidSlope * m_collisionRadius > scale) {
        m_collisionRadius = scale / kPyramidSlope;
    }
    return 1;
}
