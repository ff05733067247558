// The walks of a group's axis-aligned BSP: a segment (nearest face only), a
// box and a frustum (every face that touches the volume). Each face tested
// in one group query is marked with bit 0x80 of its polygon flags and listed
// in BspQuery::testFaces, so a face listed by several leaves is tested once;
// BspClearMarks takes the marks off again from that list. For data the
// loader stamped, the segment query walks a tree over the bounds of the
// group's distinct BSP faces instead (made from the loaded data on first
// use), the nearest box of each node first, and passes over boxes beyond
// the nearest hit.
//
// The reader guarantees a proper tree of bounded depth whose face lists and
// vertex indices lie inside the group's arrays, so the walks index freely.

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "map/AaBspDigest.h"
#include "map/CMapObj.h"

using namespace NVeltrax;

uint16_t BspQuery::testFaces[BspQuery::MAX_FACES];
uint32_t BspQuery::testFaceSub = 0;
uint16_t BspQuery::hitFaces[BspQuery::MAX_FACES];
uint32_t BspQuery::hitFaceSub = 0;

namespace {

constexpr uint16_t kNone = 0xFFFF;

inline float Axis(const C3Vector& v, uint32_t a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

inline void SetAxis(C3Vector& v, uint32_t a, float value) { (a == 0 ? v.x : (a == 1 ? v.y : v.z)) = value; }

inline bool Excluded(const CMapObjGroup& g, uint16_t face, uint32_t mask) {
    return (g.polyList[face].flags & mask) != 0;
}

inline void MarkTested(CMapObjGroup& g, uint16_t face) {
    BspQuery::testFaces[BspQuery::testFaceSub++] = face;
    g.polyList[face].flags |= 0x80;
}

struct SegmentQuery {
    CMapObjGroup* group;
    CAaBox whole;                    // the box of the whole segment
    CAaBox reach;                    // where a hit nearer than maxDist can lie, with a margin
    const CAaBspFaceBox* faceBoxes;  // the face lists' bounds, null: none (no tree)
    C3Vector reachEnd;               // the ray's point at maxDist
    float planeSlack;                // the plane distance within which a triangle is tested
    float margin;                    // the reach box's margin
    float* hitT;
    float tEntry;
    C3Ray ray;
    float invLength;
    float maxDist;
    uint32_t mask;
};

// std::fmax of each lane, written out so that it is made inline and without
// branches (the compares of random segments predict badly): the larger, a
// NaN giving way to the other.
#if defined(__SSE2__)
inline __m128 Larger(__m128 a, __m128 b) {
    const __m128 nan = _mm_cmpunord_ps(b, b);
    return _mm_or_ps(_mm_and_ps(nan, a), _mm_andnot_ps(nan, _mm_max_ps(a, b)));
}

inline __m128 Load3(const C3Vector& v, float w) { return _mm_setr_ps(v.x, v.y, v.z, w); }

inline C3Vector Store3(__m128 v) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return C3Vector(f[0], f[1], f[2]);
}
#else
inline float Larger(float a, float b) {
    const float m = a > b ? a : b;
    return b != b ? a : m;
}
#endif

// The box of the ray from its origin to maxDist, grown by a margin wider
// than the facet test's tolerances: the plane test takes an origin within
// 0.01 of the plane as a hit at 0, and a hit point lies in the triangle's
// projection, so it is never farther from the triangle's box than that
// (over the major axis's cosine, at least 1/sqrt(3)) plus rounding. The
// margin grows with the largest coordinate of the box.
void SetReach(SegmentQuery& q) {
#if defined(__SSE2__)
    // The fourth lane is not a number, so that it never is the largest.
    const __m128 o = Load3(q.ray.origin, NAN);
    const __m128 end = _mm_add_ps(o, _mm_mul_ps(Load3(q.ray.dir, 0.0f), _mm_set1_ps(q.maxDist)));
    const __m128 lo = _mm_min_ps(o, end);
    const __m128 hi = _mm_max_ps(o, end);
    const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 large = Larger(_mm_and_ps(lo, abs), _mm_and_ps(hi, abs));
    large = Larger(large, _mm_movehl_ps(large, large));
    large = Larger(large, _mm_shuffle_ps(large, large, 1));
    const float size = _mm_cvtss_f32(large);
    const float margin = 0.05f + 1e-4f * size;
    const __m128 m = _mm_set1_ps(margin);
    q.reach = CAaBox(Store3(_mm_sub_ps(lo, m)), Store3(_mm_add_ps(hi, m)));
    q.reachEnd = Store3(end);
#else
    C3Vector end = q.ray.origin + q.ray.dir * q.maxDist;
    C3Vector lo = C3Vector::Min(q.ray.origin, end);
    C3Vector hi = C3Vector::Max(q.ray.origin, end);
    float size = Larger(Larger(std::fabs(lo.x), std::fabs(hi.x)),
                        Larger(Larger(std::fabs(lo.y), std::fabs(hi.y)), Larger(std::fabs(lo.z), std::fabs(hi.z))));
    float margin = 0.05f + 1e-4f * size;
    C3Vector m(margin, margin, margin);
    q.reach = CAaBox(lo - m, hi + m);
    q.reachEnd = end;
#endif
    q.planeSlack = 0.02f + 1e-5f * size;
    q.margin = margin;
}

// Whether the facet test surely misses the triangle (`n` its unnormalised
// normal), by two cheaper tests with room for its tolerances and rounding:
// - the ray's reach lies wholly on one side of the triangle's plane, farther
//   from it at both ends than the plane tolerance (0.01) and rounding;
// - the ray starts off the plane by more than that and crosses it within
//   reach at a point beyond the triangle's box by more than the margin (the
//   facet test's hit point is that same crossing, and it lies inside the
//   triangle's projection, so inside its box up to rounding).
inline bool SurelyMissed(const SegmentQuery& q, const C3Vector& n, const C3Vector& a, const C3Vector& b,
                         const C3Vector& c) {
    float ds = C3Vector::Dot(n, q.ray.origin - a);
    float de = C3Vector::Dot(n, q.reachEnd - a);
    float slack = q.planeSlack * q.planeSlack * C3Vector::Dot(n, n);
    bool offStart = ds * ds > slack;
    if ((ds > 0.0f) == (de > 0.0f) && offStart && de * de > slack) {
        return true;
    }
    if (!offStart || !((ds > 0.0f && de < 0.0f) || (ds < 0.0f && de > 0.0f))) {
        return false;
    }
    const float f = ds / (ds - de);
    const float m = q.margin;
    for (uint32_t k = 0; k < 3; ++k) {
        float o = Axis(q.ray.origin, k);
        float x = o + (Axis(q.reachEnd, k) - o) * f;
        float va = Axis(a, k), vb = Axis(b, k), vc = Axis(c, k);
        float lo = va < vb ? va : vb;
        lo = vc < lo ? vc : lo;
        float hi = va > vb ? va : vb;
        hi = vc > hi ? vc : hi;
        if (x < lo - m || x > hi + m) {
            return true;
        }
    }
    return false;
}

// Whether the triangle lies wholly beyond one face of the reach box: such a
// triangle cannot pass the full facet test.
inline bool OutOfReach(const SegmentQuery& q, const C3Vector& a, const C3Vector& b, const C3Vector& c) {
    // Without branches: the compares of random triangles predict badly.
    const CAaBox& r = q.reach;
    return ((a.x < r.b.x) & (b.x < r.b.x) & (c.x < r.b.x)) | ((a.x > r.t.x) & (b.x > r.t.x) & (c.x > r.t.x)) |
           ((a.y < r.b.y) & (b.y < r.b.y) & (c.y < r.b.y)) | ((a.y > r.t.y) & (b.y > r.t.y) & (c.y > r.t.y)) |
           ((a.z < r.b.z) & (b.z < r.b.z) & (c.z < r.b.z)) | ((a.z > r.t.z) & (b.z > r.t.z) & (c.z > r.t.z));
}

// The facet test of a triangle within reach.
void SegmentHit(SegmentQuery& q, uint16_t face, const C3Vector& a, const C3Vector& b, const C3Vector& c) {
    const C3Vector n = C3Vector::Cross(b - a, c - a);
    if (SurelyMissed(q, n, a, b, c)) {
        return;
    }
    if (n.Mag() <= 1.1920929e-07f) {
        return;  // no area, no plane: cannot be hit
    }
    CFacet facet;
    facet.Set(a, b, c);
    float e = 0.0f;
    if (Intersect(q.ray, facet, &e, nullptr, 0.01f) && e >= 0.0f && e <= q.maxDist) {
        q.maxDist = e;
        SetReach(q);
        BspQuery::hitFaces[0] = face;
        BspQuery::hitFaceSub = 1;
        float f = e * q.invLength;
        *q.hitT = f < q.tEntry ? f : q.tEntry;
    }
}

// The tree over the distinct faces of the face list. Each node splits its
// faces where the surface-area cost (faces times box area on each side,
// over 16 bins of the faces' centres per axis) is least, and stays a leaf
// when no split is cheaper than testing its faces; the depth is bounded.
constexpr uint32_t kTreeLeafFaces = 1;
constexpr uint32_t kTreeMaxLeafFaces = 16;
constexpr uint32_t kTreeDepth = 48;
constexpr uint32_t kTreeBins = 16;

inline float Centre(const CAaBspFaceBox& b, uint32_t k) {
    float c = 0.5f * (b.lo[k] + b.hi[k]);
    return std::isfinite(c) ? c : 0.0f;  // an unbounded box sorts at the middle
}

struct TreeBounds {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};

    void Add(const float blo[3], const float bhi[3]) {
        for (uint32_t k = 0; k < 3; ++k) {
            lo[k] = blo[k] < lo[k] ? blo[k] : lo[k];
            hi[k] = bhi[k] > hi[k] ? bhi[k] : hi[k];
        }
    }
    // Half the surface area; an unbounded box costs as much as any.
    float Area() const {
        float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        if (!(dx >= 0.0f && dy >= 0.0f && dz >= 0.0f)) {
            return 0.0f;
        }
        float a = dx * dy + dy * dz + dz * dx;
        return std::isfinite(a) ? a : 3.4e38f;
    }
};

// The best split of the faces [first, first + count): its axis and the
// bin boundary; false when testing the faces costs less than any split.
bool ChooseSplit(const std::vector<CAaBspFaceBox>& boxes, uint32_t first, uint32_t count, const TreeBounds& box,
                 uint32_t& axis, float& at) {
    TreeBounds centres;
    for (uint32_t i = first; i < first + count; ++i) {
        float c[3];
        for (uint32_t k = 0; k < 3; ++k) {
            c[k] = Centre(boxes[i], k);
        }
        centres.Add(c, c);
    }
    float best = float(count) * box.Area();  // the leaf's cost
    bool found = false;
    for (uint32_t k = 0; k < 3; ++k) {
        const float lo = centres.lo[k], extent = centres.hi[k] - centres.lo[k];
        if (!(extent > 0.0f)) {
            continue;
        }
        TreeBounds bins[kTreeBins];
        uint32_t counts[kTreeBins] = {};
        const float scale = float(kTreeBins) / extent;
        for (uint32_t i = first; i < first + count; ++i) {
            const CAaBspFaceBox& b = boxes[i];
            // Clamped before it is made a whole number: coordinates near the
            // float range overflow to infinity (or, times a zero scale, NaN).
            const float f = (Centre(b, k) - lo) * scale;
            const uint32_t bin = f >= float(kTreeBins - 1) ? kTreeBins - 1 : (f > 0.0f ? uint32_t(f) : 0);
            bins[bin].Add(b.lo, b.hi);
            ++counts[bin];
        }
        float rightArea[kTreeBins];
        uint32_t rightCount[kTreeBins];
        TreeBounds right;
        uint32_t n = 0;
        for (uint32_t j = kTreeBins; j-- > 1;) {
            right.Add(bins[j].lo, bins[j].hi);
            n += counts[j];
            rightArea[j] = right.Area();
            rightCount[j] = n;
        }
        TreeBounds left;
        n = 0;
        for (uint32_t j = 1; j < kTreeBins; ++j) {
            left.Add(bins[j - 1].lo, bins[j - 1].hi);
            n += counts[j - 1];
            if (n == 0 || rightCount[j] == 0) {
                continue;
            }
            float cost = float(n) * left.Area() + float(rightCount[j]) * rightArea[j];
            if (cost < best) {
                best = cost;
                axis = k;
                at = lo + float(j) / scale;
                found = true;
            }
        }
    }
    return found;
}

// A node of the binary tree the four-wide tree is gathered from: the box of
// its faces; a leaf (count > 0) holds the faces first..first + count - 1 of
// the tree's face boxes, an inner node its two children at this node + 1
// and at `first`.
struct BinaryNode {
    float lo[3];
    float hi[3];
    uint32_t first;
    uint32_t count;

    float Area() const {
        TreeBounds b;
        b.Add(lo, hi);
        return b.Area();
    }
};

uint32_t BuildTree(std::vector<CAaBspFaceBox>& boxes, std::vector<BinaryNode>& tree, uint32_t first, uint32_t count,
                   uint32_t depth) {
    const uint32_t at = uint32_t(tree.size());
    TreeBounds box;
    for (uint32_t i = first; i < first + count; ++i) {
        box.Add(boxes[i].lo, boxes[i].hi);
    }
    BinaryNode node;
    for (uint32_t k = 0; k < 3; ++k) {
        node.lo[k] = box.lo[k];
        node.hi[k] = box.hi[k];
    }
    node.first = first;
    node.count = count;
    tree.push_back(node);
    if (count <= kTreeLeafFaces || depth >= kTreeDepth) {
        return at;
    }
    uint32_t axis = 0;
    float plane = 0.0f;
    uint32_t half = 0;
    auto begin = boxes.begin() + first;
    if (ChooseSplit(boxes, first, count, box, axis, plane)) {
        auto mid = std::partition(begin, begin + count,
                                  [axis, plane](const CAaBspFaceBox& b) { return Centre(b, axis) < plane; });
        half = uint32_t(mid - begin);
    }
    if (half == 0 || half == count) {
        if (count <= kTreeMaxLeafFaces) {
            return at;
        }
        // No useful split of many faces: halve them at the median.
        half = count / 2;
        std::nth_element(begin, begin + half, begin + count,
                         [](const CAaBspFaceBox& a, const CAaBspFaceBox& b) { return Centre(a, 0) < Centre(b, 0); });
    }
    BuildTree(boxes, tree, first, half, depth + 1);
    const uint32_t right = BuildTree(boxes, tree, first + half, count - half, depth + 1);
    tree[at].first = right;
    tree[at].count = 0;
    return at;
}

// The wide node over the binary node `b` (an inner node, or the root leaf):
// its two children, then the child of most area opened in place of itself
// while there is room, each a leaf or the node gathered under it.
// Each level goes down at least one binary level, so the recursion is as
// deep as the binary tree.
uint32_t Gather(const std::vector<BinaryNode>& bin, uint32_t b, std::vector<CAaBspFaceTreeNode>& out) {
    const uint32_t at = uint32_t(out.size());
    out.emplace_back();
    constexpr uint32_t kWidth = CAaBspFaceTreeNode::kWidth;
    uint32_t kids[kWidth] = {b};
    uint32_t n = 1;
    if (bin[b].count == 0) {
        kids[0] = b + 1;
        kids[1] = bin[b].first;
        n = 2;
    }
    while (n < kWidth) {
        uint32_t open = kWidth;
        float most = -1.0f;
        for (uint32_t i = 0; i < n; ++i) {
            if (bin[kids[i]].count == 0 && bin[kids[i]].Area() > most) {
                most = bin[kids[i]].Area();
                open = i;
            }
        }
        if (open == kWidth) {
            break;
        }
        const uint32_t inner = kids[open];
        kids[open] = inner + 1;
        kids[n++] = bin[inner].first;
    }
    CAaBspFaceTreeNode node;
    for (uint32_t i = 0; i < kWidth; ++i) {
        for (uint32_t k = 0; k < 3; ++k) {
            node.lo[k][i] = i < n ? bin[kids[i]].lo[k] : INFINITY;
            node.hi[k][i] = i < n ? bin[kids[i]].hi[k] : -INFINITY;
        }
        node.child[i] = CAaBspFaceTreeNode::kNoChild;
        node.count[i] = 0;
        if (i < n && bin[kids[i]].count != 0) {
            node.child[i] = bin[kids[i]].first;
            node.count[i] = bin[kids[i]].count;
        } else if (i < n) {
            node.child[i] = Gather(bin, kids[i], out);
        }
    }
    out[at] = node;
    return at;
}

// Each face of the face list once, the tree over them and, in the tree's
// order, their bounds and corners.
void MakeFaceTree(CMapObjGroup& g) {
    std::vector<bool> seen(g.polyList.size());
    std::vector<CAaBspFaceBox> boxes;
    for (const CAaBspFaceBox& b : g.bspFaceBoxes) {
        if (!seen[b.face]) {
            seen[b.face] = true;
            boxes.push_back(b);
        }
    }
    g.bspFaceTree.clear();
    if (!boxes.empty()) {
        std::vector<BinaryNode> binary;
        BuildTree(boxes, binary, 0, uint32_t(boxes.size()), 0);
        Gather(binary, 0, g.bspFaceTree);
    }
    g.bspFaceTreeFaces.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        CAaBspFaceTreeFace& f = g.bspFaceTreeFaces[i];
        for (uint32_t k = 0; k < 3; ++k) {
            f.lo[k] = boxes[i].lo[k];
            f.hi[k] = boxes[i].hi[k];
        }
        f.face = boxes[i].face;
        const uint16_t* idx = &g.indices[3 * f.face];
        for (uint32_t k = 0; k < 3; ++k) {
            f.tri[k] = g.vertices[idx[k]];
        }
    }
}

// The group's face list bounds and the tree over them, made again when the
// group's data was replaced; null for data the loader did not stamp (nothing says when such
// data changes), whose triangles are then read through the indices. A
// triangle with a coordinate that is not a number gets an unbounded box, so
// it always goes on to the facet test as before.
const CAaBspFaceBox* FaceBoxes(CMapObjGroup& g) {
    const CAaBsp& bsp = g.bsp;
    if (g.dataStamp == 0 || bsp.faces == nullptr) {
        return nullptr;
    }
    if (g.bspFaceBoxesStamp != g.dataStamp || g.bspFaceBoxes.size() != bsp.faceCount) {
        g.bspFaceBoxes.resize(bsp.faceCount);
        for (uint32_t i = 0; i < bsp.faceCount; ++i) {
            CAaBspFaceBox& box = g.bspFaceBoxes[i];
            const uint16_t face = bsp.faces[i];
            const uint16_t* idx = &g.indices[3 * face];
            const C3Vector* p[3] = {&g.vertices[idx[0]], &g.vertices[idx[1]], &g.vertices[idx[2]]};
            bool number = true;
            for (uint32_t k = 0; k < 3; ++k) {
                float lo = Axis(*p[0], k), hi = lo;
                for (int v = 0; v < 3; ++v) {
                    float x = Axis(*p[v], k);
                    number = number && x == x;
                    lo = x < lo ? x : lo;
                    hi = x > hi ? x : hi;
                }
                box.lo[k] = lo;
                box.hi[k] = hi;
            }
            if (!number) {
                for (uint32_t k = 0; k < 3; ++k) {
                    box.lo[k] = -INFINITY;
                    box.hi[k] = INFINITY;
                }
            }
            box.face = face;
        }
        MakeFaceTree(g);
        g.bspFaceBoxesStamp = g.dataStamp;
    }
    return g.bspFaceBoxes.data();
}

// The ray as the tree walk reads it: which direction components are
// negative (for those a box's high face is met first), the reciprocal of
// each component (of a tiny one in place of 0, so that the slab of an axis
// the ray runs parallel to is entered everywhere or nowhere) and the sign
// the growth of each axis's near face takes; then, for the current growth
// of the boxes and reach of the query, the values each node's test starts
// from: a face at x grown by g is crossed at x * inv - (o - g) * inv.
struct TreeRay {
    uint32_t signs;  // bit k: the direction's component k is negative
    alignas(16) float nearSign[4];
    alignas(16) float origin[4];
    alignas(16) float inverse[4];
    alignas(16) float nearOff[4];
    alignas(16) float farOff[4];
    float near0, far0;

    // Without branches: the signs of random directions predict badly.
    void Start(const C3Ray& ray) {
#if defined(__SSE2__)
        const __m128 d = Load3(ray.dir, 1.0f);
        const __m128 neg = _mm_cmplt_ps(d, _mm_setzero_ps());
        signs = uint32_t(_mm_movemask_ps(neg)) & 7u;
        _mm_store_ps(nearSign, _mm_or_ps(_mm_and_ps(neg, _mm_set1_ps(1.0f)), _mm_andnot_ps(neg, _mm_set1_ps(-1.0f))));
        _mm_store_ps(origin, Load3(ray.origin, 0.0f));
        const __m128 zero = _mm_cmpeq_ps(d, _mm_setzero_ps());
        const __m128 safe = _mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(1e-30f)), _mm_andnot_ps(zero, d));
        _mm_store_ps(inverse, _mm_div_ps(_mm_set1_ps(1.0f), safe));
#else
        signs = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const float d = Axis(ray.dir, k);
            const bool neg = d < 0.0f;
            signs |= neg ? 1u << k : 0u;
            nearSign[k] = neg ? 1.0f : -1.0f;
            origin[k] = Axis(ray.origin, k);
            inverse[k] = 1.0f / (d != 0.0f ? d : 1e-30f);
        }
#endif
    }

    // Boxes grown by `grow`, entered from -grow to reach + grow.
    void Reach(float grow, float reach) {
#if defined(__SSE2__)
        const __m128 g = _mm_mul_ps(_mm_set1_ps(grow), _mm_load_ps(nearSign));
        const __m128 o = _mm_load_ps(origin);
        const __m128 inv = _mm_load_ps(inverse);
        _mm_store_ps(nearOff, _mm_mul_ps(_mm_sub_ps(o, g), inv));
        _mm_store_ps(farOff, _mm_mul_ps(_mm_add_ps(o, g), inv));
#else
        for (uint32_t k = 0; k < 3; ++k) {
            const float g = grow * nearSign[k];
            nearOff[k] = (origin[k] - g) * inverse[k];
            farOff[k] = (origin[k] + g) * inverse[k];
        }
#endif
        near0 = -grow;
        far0 = reach + grow;
    }
};

// Where the children's faces lie in a node, for the signs of the ray's
// direction: the near and the far face on each axis, counted in floats
// from the node's start.
template <uint32_t Signs>
struct NodeFaces {
    static constexpr uint32_t kWidth = CAaBspFaceTreeNode::kWidth;
    static constexpr uint32_t kHi = 3 * kWidth;
    static constexpr uint32_t nearAt[3] = {(Signs & 1 ? kHi : 0), (Signs & 2 ? kHi : 0) + kWidth,
                                           (Signs & 4 ? kHi : 0) + 2 * kWidth};
    static constexpr uint32_t farAt[3] = {(Signs & 1 ? 0 : kHi), (Signs & 2 ? 0 : kHi) + kWidth,
                                          (Signs & 4 ? 0 : kHi) + 2 * kWidth};
};

// The node test four children at a time with SSE2, one at a time without:
// which of the node's boxes the ray enters (one bit per box, none for a
// child that is nothing) and where it enters each.
struct NodeTest {
#if defined(__SSE2__)
    __m128 inv[3];
    __m128 nearOff[3];
    __m128 farOff[3];
    __m128 near0, far0;
#else
    TreeRay ray;
#endif

    void Load(const TreeRay& r) {
#if defined(__SSE2__)
        for (uint32_t k = 0; k < 3; ++k) {
            inv[k] = _mm_set1_ps(r.inverse[k]);
            nearOff[k] = _mm_set1_ps(r.nearOff[k]);
            farOff[k] = _mm_set1_ps(r.farOff[k]);
        }
        near0 = _mm_set1_ps(r.near0);
        far0 = _mm_set1_ps(r.far0);
#else
        ray = r;
#endif
    }

    template <uint32_t Signs>
    uint32_t Entries(const CAaBspFaceTreeNode& n, float entry[CAaBspFaceTreeNode::kWidth]) const {
        using F = NodeFaces<Signs>;
        const float* base = &n.lo[0][0];
        uint32_t bits = 0;
#if defined(__SSE2__)
        for (uint32_t h = 0; h < F::kWidth; h += 4) {
            __m128 near = near0;
            __m128 far = far0;
            for (uint32_t k = 0; k < 3; ++k) {
                const __m128 a = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(base + F::nearAt[k] + h), inv[k]), nearOff[k]);
                const __m128 b = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(base + F::farAt[k] + h), inv[k]), farOff[k]);
                near = _mm_max_ps(a, near);
                far = _mm_min_ps(b, far);
            }
            _mm_storeu_ps(entry + h, near);
            // A child that is nothing has an empty box (low above high).
            const __m128 some = _mm_cmple_ps(_mm_load_ps(n.lo[0] + h), _mm_load_ps(n.hi[0] + h));
            bits |= uint32_t(_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(near, far), some))) << h;
        }
#else
        for (uint32_t i = 0; i < F::kWidth; ++i) {
            float near = ray.near0;
            float far = ray.far0;
            for (uint32_t k = 0; k < 3; ++k) {
                const float a = base[F::nearAt[k] + i] * ray.inverse[k] - ray.nearOff[k];
                const float b = base[F::farAt[k] + i] * ray.inverse[k] - ray.farOff[k];
                near = a > near ? a : near;
                far = b < far ? b : far;
            }
            entry[i] = near;
            bits |= near <= far && n.lo[0][i] <= n.hi[0][i] ? 1u << i : 0u;
        }
#endif
        return bits;
    }
};

#if defined(__x86_64__)
#define TREE_AVX2 __attribute__((target("avx2")))

// The same test of all eight children at once with AVX2, on processors
// that have it (the same multiplies and subtracts, never fused, so the
// same entries).
struct NodeTestAvx2 {
    __m256 inv[3];
    __m256 nearOff[3];
    __m256 farOff[3];
    __m256 near0, far0;

    TREE_AVX2 void Load(const TreeRay& r) {
        for (uint32_t k = 0; k < 3; ++k) {
            inv[k] = _mm256_set1_ps(r.inverse[k]);
            nearOff[k] = _mm256_set1_ps(r.nearOff[k]);
            farOff[k] = _mm256_set1_ps(r.farOff[k]);
        }
        near0 = _mm256_set1_ps(r.near0);
        far0 = _mm256_set1_ps(r.far0);
    }

    template <uint32_t Signs>
    TREE_AVX2 uint32_t Entries(const CAaBspFaceTreeNode& n, float entry[CAaBspFaceTreeNode::kWidth]) const {
        static_assert(CAaBspFaceTreeNode::kWidth == 8);
        using F = NodeFaces<Signs>;
        const float* base = &n.lo[0][0];
        __m256 near = near0;
        __m256 far = far0;
        for (uint32_t k = 0; k < 3; ++k) {
            const __m256 a = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(base + F::nearAt[k]), inv[k]), nearOff[k]);
            const __m256 b = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(base + F::farAt[k]), inv[k]), farOff[k]);
            near = _mm256_max_ps(a, near);
            far = _mm256_min_ps(b, far);
        }
        _mm256_storeu_ps(entry, near);
        const __m256 some = _mm256_cmp_ps(_mm256_load_ps(n.lo[0]), _mm256_load_ps(n.hi[0]), _CMP_LE_OQ);
        return uint32_t(_mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(near, far, _CMP_LE_OQ), some)));
    }
};
#endif

// A leaf's faces. A triangle out of reach (its box wholly beyond one face of
// the reach box, so all three vertices are) is passed over before its
// face's flags are read. Made inline into each walk.
inline __attribute__((always_inline)) void SegmentTreeLeaf(SegmentQuery& q, const CAaBspFaceTreeFace* faces,
                                                           uint32_t first, uint32_t count) {
    CMapObjGroup& g = *q.group;
    for (uint32_t i = first; i < first + count; ++i) {
        const CAaBspFaceTreeFace& fb = faces[i];
        const CAaBox& r = q.reach;
        if ((fb.hi[0] < r.b.x) | (fb.lo[0] > r.t.x) | (fb.hi[1] < r.b.y) | (fb.lo[1] > r.t.y) | (fb.hi[2] < r.b.z) |
            (fb.lo[2] > r.t.z)) {
            continue;
        }
        const uint16_t face = uint16_t(fb.face);
        if (Excluded(g, face, q.mask)) {
            continue;
        }
        SegmentHit(q, face, fb.tri[0], fb.tri[1], fb.tri[2]);
    }
}

// The boxes the walk has entered and not yet visited. Each node on the way
// down leaves at most all but one of its boxes behind, and the tree is at
// most kTreeDepth nodes deep.
struct TreeStack {
    // A node or a run of faces, and where the ray enters its box.
    struct Pending {
        uint32_t child;
        uint32_t count;
        float entry;
    };
    Pending items[(CAaBspFaceTreeNode::kWidth - 1) * kTreeDepth + CAaBspFaceTreeNode::kWidth];
    uint32_t depth = 0;

    // The nearest box entered is returned (the lowest of those at the same
    // distance), the others pushed. They are not sorted: a segment that
    // meets nothing visits every box it enters in any order, and after a
    // hit each is still passed over when it is taken, if it lies beyond.
    Pending Enter(const CAaBspFaceTreeNode& node, uint32_t bits, const float* entry) {
        uint32_t i = uint32_t(std::countr_zero(bits));
        bits &= bits - 1;
        uint32_t nearChild = node.child[i], nearCount = node.count[i];
        float nearEntry = entry[i];
        for (; bits != 0; bits &= bits - 1) {
            i = uint32_t(std::countr_zero(bits));
            const uint32_t c = node.child[i], n = node.count[i];
            const float e = entry[i];
            // Without branches: which one is nearer predicts badly.
            const bool nearer = e < nearEntry;
            Pending& p = items[depth++];
            p.child = nearer ? nearChild : c;
            p.count = nearer ? nearCount : n;
            p.entry = nearer ? nearEntry : e;
            nearChild = nearer ? c : nearChild;
            nearCount = nearer ? n : nearCount;
            nearEntry = nearer ? e : nearEntry;
        }
        return Pending{nearChild, nearCount, nearEntry};
    }

    // The next pending box entered within the limit; false when none is.
    bool Next(float limit, uint32_t& child, uint32_t& count) {
        while (depth != 0) {
            const Pending& p = items[--depth];
            if (p.entry <= limit) {
                child = p.child;
                count = p.count;
                return true;
            }
        }
        return false;
    }
};

// The faces along the ray, the nearest box of each node first: a box the
// ray enters beyond the nearest hit so far (with the margin the facet
// test's tolerances need, twice over for rounding) holds no nearer hit and
// is passed over. Made inline into the walk of each node test.
template <uint32_t Signs, class Test>
inline __attribute__((always_inline)) void SegmentTreeWalkWith(SegmentQuery& q, const TreeRay& start) {
    TreeRay ray = start;
    const CAaBspFaceTreeNode* tree = q.group->bspFaceTree.data();
    const CAaBspFaceTreeFace* faces = q.group->bspFaceTreeFaces.data();
    float reachOf = q.maxDist;  // the reach the ray's values were set for
    ray.Reach(2.0f * q.margin, q.maxDist);
    Test test;
    test.Load(ray);
    float limit = q.maxDist + 2.0f * q.margin;  // boxes entered beyond it are passed over
    TreeStack stack;
    uint32_t child = 0, count = 0;
    for (;;) {
        if (count != 0) {
            SegmentTreeLeaf(q, faces, child, count);
            if (q.maxDist != reachOf) {
                reachOf = q.maxDist;
                ray.Reach(2.0f * q.margin, q.maxDist);
                test.Load(ray);
                limit = q.maxDist + 2.0f * q.margin;
            }
        } else {
            const CAaBspFaceTreeNode& node = tree[child];
            alignas(32) float entry[CAaBspFaceTreeNode::kWidth];
            const uint32_t bits = test.template Entries<Signs>(node, entry);
            if (bits != 0) {
                // A segment that meets nothing visits every box it enters:
                // their loads are started now, behind the nearest one's.
                for (uint32_t b = bits; b != 0; b &= b - 1) {
                    const uint32_t i = uint32_t(std::countr_zero(b));
                    if (node.count[i] != 0) {
                        __builtin_prefetch(&faces[node.child[i]]);
                    } else {
                        const char* at = reinterpret_cast<const char*>(&tree[node.child[i]]);
                        __builtin_prefetch(at);
                        __builtin_prefetch(at + 64);
                        __builtin_prefetch(at + 128);
                        __builtin_prefetch(at + 192);
                    }
                }
                const TreeStack::Pending near = stack.Enter(node, bits, entry);
                child = near.child;
                count = near.count;
                continue;
            }
        }
        if (!stack.Next(limit, child, count)) {
            return;
        }
    }
}

template <uint32_t Signs>
void SegmentTreeWalkSigned(SegmentQuery& q, const TreeRay& ray) {
    SegmentTreeWalkWith<Signs, NodeTest>(q, ray);
}

#if defined(__x86_64__)
template <uint32_t Signs>
TREE_AVX2 void SegmentTreeWalkAvx2(SegmentQuery& q, const TreeRay& ray) {
    SegmentTreeWalkWith<Signs, NodeTestAvx2>(q, ray);
}
#undef TREE_AVX2

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Whether the walk takes the eight-wide test, asked of the processor once.
bool s_wideNodeTest = HasAvx2();
#endif

// The walk made for the signs of the ray's direction, which fix the near
// and far face of every box, and for the widest node test the processor
// has.
void SegmentTreeWalk(SegmentQuery& q) {
    if (q.group->bspFaceTree.empty()) {
        return;
    }
    TreeRay ray;
    ray.Start(q.ray);
    using WalkFn = void (*)(SegmentQuery&, const TreeRay&);
#if defined(__x86_64__)
    static constexpr WalkFn kAvx2[8] = {SegmentTreeWalkAvx2<0>, SegmentTreeWalkAvx2<1>, SegmentTreeWalkAvx2<2>,
                                        SegmentTreeWalkAvx2<3>, SegmentTreeWalkAvx2<4>, SegmentTreeWalkAvx2<5>,
                                        SegmentTreeWalkAvx2<6>, SegmentTreeWalkAvx2<7>};
    if (s_wideNodeTest) {
        kAvx2[ray.signs](q, ray);
        return;
    }
#endif
    static constexpr WalkFn kWalks[8] = {SegmentTreeWalkSigned<0>, SegmentTreeWalkSigned<1>, SegmentTreeWalkSigned<2>,
                                         SegmentTreeWalkSigned<3>, SegmentTreeWalkSigned<4>, SegmentTreeWalkSigned<5>,
                                         SegmentTreeWalkSigned<6>, SegmentTreeWalkSigned<7>};
    kWalks[ray.signs](q, ray);
}

void SegmentFace(SegmentQuery& q, uint16_t face) {
    CMapObjGroup& g = *q.group;
    if (Excluded(g, face, q.mask) || BspQuery::testFaceSub >= BspQuery::MAX_FACES) {
        return;
    }
    MarkTested(g, face);
    const uint16_t* idx = &g.indices[3 * face];
    const C3Vector& a = g.vertices[idx[0]];
    const C3Vector& b = g.vertices[idx[1]];
    const C3Vector& c = g.vertices[idx[2]];
    if (!OutOfReach(q, a, b, c)) {
        SegmentHit(q, face, a, b, c);
    }
}

// Vertex codes of a digest: one bit per box face the vertex lies beyond
// (strictly for segments, inclusively for boxes).
uint32_t Code(const C3Vector& v, const CAaBox& box, bool inclusive) {
    if (inclusive) {
        return (v.x <= box.b.x ? 0x20u : 0u) | (v.x >= box.t.x ? 0x10u : 0u) | (v.y <= box.b.y ? 0x08u : 0u) |
               (v.y >= box.t.y ? 0x04u : 0u) | (v.z <= box.b.z ? 0x02u : 0u) | (v.z >= box.t.z ? 0x01u : 0u);
    }
    return (v.x < box.b.x ? 0x20u : 0u) | (v.x > box.t.x ? 0x10u : 0u) | (v.y < box.b.y ? 0x08u : 0u) |
           (v.y > box.t.y ? 0x04u : 0u) | (v.z < box.b.z ? 0x02u : 0u) | (v.z > box.t.z ? 0x01u : 0u);
}

// A leaf answered from its digest; false when there is no usable digest.
bool SegmentLeafCached(SegmentQuery& q, const CAaBspNode& node) {
    CAaBspDigestCache* cache = BspDigestCacheGet();
    const CAaBspNodeDigest* d = cache ? cache->GetDigest(*q.group, &node) : nullptr;
    if (!d) {
        return false;
    }
    uint32_t codes[CAaBspNodeDigest::MAX_VERTS];
    for (uint32_t v = 0; v < d->vertexCount; ++v) {
        codes[v] = Code(d->vertices[v], q.whole, false);
    }
    CMapObjGroup& g = *q.group;
    for (uint32_t k = 0; k < d->faceCount; ++k) {
        uint16_t face = d->faceIds[k];
        if ((d->faceFlags[k] & q.mask) || Excluded(g, face, q.mask) || BspQuery::testFaceSub >= BspQuery::MAX_FACES) {
            continue;
        }
        MarkTested(g, face);
        const uint16_t* fv = d->faceVerts[k];
        if (codes[fv[0]] & codes[fv[1]] & codes[fv[2]]) {
            continue;
        }
        SegmentHit(q, face, d->vertices[fv[0]], d->vertices[fv[1]], d->vertices[fv[2]]);
    }
    return true;
}

// The walk's points and boxes as arrays, indexed by the node's axis.
struct WalkPoint {
    float v[3];
};
struct WalkBox {
    float lo[3];
    float hi[3];
};

void SegmentWalk(SegmentQuery& q, uint16_t index, const WalkPoint& s, const WalkPoint& e, const WalkBox& box) {
    const CAaBsp& bsp = q.group->bsp;
    const CAaBspNode& node = bsp.nodes[index];
    if (node.flags & CAaBspNode::Flag_Leaf) {
        if (SegmentLeafCached(q, node)) {
            return;
        }
        for (uint32_t i = 0; i < node.nFaces; ++i) {
            SegmentFace(q, bsp.faces[node.faceStart + i]);
        }
        return;
    }
    uint32_t a = node.flags & CAaBspNode::Flag_AxisMask;
    a = a > 2 ? 2 : a;  // axis 3 reads as z
    const float p = node.planeDist;
    const float sa = s.v[a];
    const float ea = e.v[a];
    if ((sa < box.lo[a] && ea < box.lo[a]) || (sa > box.hi[a] && ea > box.hi[a])) {
        return;
    }
    // The child boxes are made only for the children walked.
    auto visitPos = [&](const WalkPoint& from, const WalkPoint& to) {
        if (node.posChild != kNone) {
            WalkBox b = box;
            b.lo[a] = p;
            SegmentWalk(q, node.posChild, from, to, b);
        }
    };
    auto visitNeg = [&](const WalkPoint& from, const WalkPoint& to) {
        if (node.negChild != kNone) {
            WalkBox b = box;
            b.hi[a] = p;
            SegmentWalk(q, node.negChild, from, to, b);
        }
    };
    const float ts = sa - p;
    const float te = ea - p;
    if (ts == 0.0f || te == 0.0f) {
        visitPos(s, e);
        visitNeg(s, e);
    } else if (ts > 0.0f && te > 0.0f) {
        visitPos(s, e);
    } else if (ts < 0.0f && te < 0.0f) {
        visitNeg(s, e);
    } else {
        const float f = ts / (ts - te);
        WalkPoint split;
        for (int k = 0; k < 3; ++k) {
            split.v[k] = s.v[k] + (e.v[k] - s.v[k]) * f;
        }
        if (ts > 0.0f) {
            visitPos(s, split);
            visitNeg(split, e);
        } else {
            visitNeg(s, split);
            visitPos(split, e);
        }
    }
}

// A triangle lies outside a box when on some axis all three vertices lie
// strictly beyond the same face.
inline bool QueryCull(const CAaBox& box, const C3Vector& a, const C3Vector& b, const C3Vector& c) {
    for (uint32_t k = 0; k < 3; ++k) {
        float lo = Axis(box.b, k);
        float hi = Axis(box.t, k);
        if (Axis(a, k) > hi && Axis(b, k) > hi && Axis(c, k) > hi) {
            return true;
        }
        if (Axis(a, k) < lo && Axis(b, k) < lo && Axis(c, k) < lo) {
            return true;
        }
    }
    return false;
}

struct VolumeQuery {
    CMapObjGroup* group;
    CAaBox whole;                   // the caller's whole query box
    const CMapObjFrustum* frustum;  // null for the box form
    uint32_t mask;
    uint32_t* flags;
};

void VolumeFace(VolumeQuery& q, uint16_t face) {
    CMapObjGroup& g = *q.group;
    if (Excluded(g, face, q.mask)) {
        return;
    }
    if (BspQuery::testFaceSub >= BspQuery::MAX_FACES) {
        if (q.flags) {
            *q.flags |= 1;
        }
        return;
    }
    MarkTested(g, face);
    const C3Vector& a = g.vertices[g.indices[3 * face]];
    const C3Vector& b = g.vertices[g.indices[3 * face + 1]];
    const C3Vector& c = g.vertices[g.indices[3 * face + 2]];
    bool hit;
    if (q.frustum) {
        hit = (q.frustum->Cull(a) & q.frustum->Cull(b) & q.frustum->Cull(c)) == 0;
    } else {
        hit = !QueryCull(q.whole, a, b, c);
    }
    if (hit) {
        QASSERT(BspQuery::hitFaceSub < BspQuery::MAX_FACES);
        BspQuery::hitFaces[BspQuery::hitFaceSub++] = face;
    }
}

bool BoxLeafCached(VolumeQuery& q, const CAaBspNode& node) {
    CAaBspDigestCache* cache = q.frustum ? nullptr : BspDigestCacheGet();
    if (!cache) {
        return false;
    }
    const CAaBox& box = q.whole;
    if (!(box.b.x <= box.t.x && box.b.y <= box.t.y && box.b.z <= box.t.z)) {
        return false;
    }
    const CAaBspNodeDigest* d = cache->GetDigest(*q.group, &node);
    if (!d) {
        return false;
    }
    uint32_t codes[CAaBspNodeDigest::MAX_VERTS];
    for (uint32_t v = 0; v < d->vertexCount; ++v) {
        codes[v] = Code(d->vertices[v], box, true);
    }
    CMapObjGroup& g = *q.group;
    for (uint32_t k = 0; k < d->faceCount; ++k) {
        uint16_t face = d->faceIds[k];
        if ((d->faceFlags[k] & q.mask) || Excluded(g, face, q.mask)) {
            continue;
        }
        if (BspQuery::testFaceSub >= BspQuery::MAX_FACES) {
            if (q.flags) {
                *q.flags |= 1;
            }
            break;
        }
        MarkTested(g, face);
        const uint16_t* fv = d->faceVerts[k];
        if (codes[fv[0]] & codes[fv[1]] & codes[fv[2]]) {
            continue;
        }
        BspQuery::hitFaces[BspQuery::hitFaceSub++] = face;
    }
    return true;
}

void VolumeWalk(VolumeQuery& q, uint16_t index, const CAaBox& qbox, const CAaBox& box) {
    const CAaBsp& bsp = q.group->bsp;
    const CAaBspNode& node = bsp.nodes[index];
    if (node.flags & CAaBspNode::Flag_Leaf) {
        if (BoxLeafCached(q, node)) {
            return;
        }
        for (uint32_t i = 0; i < node.nFaces; ++i) {
            VolumeFace(q, bsp.faces[node.faceStart + i]);
        }
        return;
    }
    const uint32_t a = node.flags & CAaBspNode::Flag_AxisMask;
    const float p = node.planeDist;
    if (Axis(box.b, a) > Axis(qbox.t, a) || Axis(qbox.b, a) > Axis(box.t, a)) {
        return;
    }
    CAaBox posBox = box;
    SetAxis(posBox.b, a, p);
    CAaBox negBox = box;
    SetAxis(negBox.t, a, p);
    if (Axis(qbox.b, a) > p) {
        if (node.posChild != kNone) {
            VolumeWalk(q, node.posChild, qbox, posBox);
        }
    } else if (p > Axis(qbox.t, a)) {
        if (node.negChild != kNone) {
            VolumeWalk(q, node.negChild, qbox, negBox);
        }
    } else {
        CAaBox upper = qbox;
        SetAxis(upper.b, a, p);
        if (node.posChild != kNone) {
            VolumeWalk(q, node.posChild, upper, posBox);
        }
        CAaBox lower = qbox;
        SetAxis(lower.t, a, p);
        if (node.negChild != kNone) {
            VolumeWalk(q, node.negChild, lower, negBox);
        }
    }
}

}  // namespace

/// The nearest face the segment meets at or before *t (lowering t); the
/// face is the only entry of the hit list.
void BspQuerySegment(CMapObjGroup& group, const C3Segment& seg, float& t, uint32_t mask) {
    if (!group.bsp.nodes) {
        return;
    }
    C3Vector dir = seg.Direction();
    float length = dir.Mag();
    if (length <= 1.1920929e-07f) {
        return;
    }
    SegmentQuery q;
    q.group = &group;
    q.hitT = &t;
    q.tEntry = t;
    q.ray = C3Ray(seg.start, dir / length);
    q.invLength = 1.0f / length;
    q.maxDist = length * t;
    q.mask = mask | 0x80;
    SetReach(q);
    q.faceBoxes = FaceBoxes(group);
    if (q.faceBoxes) {
        SegmentTreeWalk(q);
        return;
    }
    q.whole = CAaBox(C3Vector::Min(seg.start, seg.end), C3Vector::Max(seg.start, seg.end));
    const CAaBox& root = group.bsp.box;
    const WalkPoint s{{seg.start.x, seg.start.y, seg.start.z}};
    const WalkPoint e{{seg.end.x, seg.end.y, seg.end.z}};
    const WalkBox box{{root.b.x, root.b.y, root.b.z}, {root.t.x, root.t.y, root.t.z}};
    SegmentWalk(q, 0, s, e, box);
}

/// Lets segment queries take the widest node test the processor has (the
/// default) or keeps them to the one every processor runs.
void BspSetWideNodeTest(bool allowed) {
#if defined(__x86_64__)
    s_wideNodeTest = allowed && HasAvx2();
#else
    (void)allowed;
#endif
}

/// Every face that touches the box.
void BspQueryBox(CMapObjGroup& group, const CAaBox& box, uint32_t mask, uint32_t* flagWord) {
    if (!group.bsp.nodes) {
        return;
    }
    VolumeQuery q{&group, box, nullptr, mask | 0x80, flagWord};
    VolumeWalk(q, 0, box, group.bsp.box);
}

/// Every face that touches the frustum (walked by the frustum's bounds).
void BspQueryFrustum(CMapObjGroup& group, const CMapObjFrustum& frustum, uint32_t mask, uint32_t* flagWord) {
    if (!group.bsp.nodes) {
        return;
    }
    CAaBox bounds = frustum.Bounds();
    VolumeQuery q{&group, bounds, &frustum, mask | 0x80, flagWord};
    VolumeWalk(q, 0, bounds, group.bsp.box);
}

/// Takes the tested marks off and empties both lists.
void BspClearMarks(CMapObjGroup& group) {
    for (uint32_t i = 0; i < BspQuery::testFaceSub; ++i) {
        group.polyList[BspQuery::testFaces[i]].flags &= 0x7F;
    }
    BspQuery::testFaceSub = 0;
    BspQuery::hitFaceSub = 0;
}

// ---------------------------------------------------------------------------

/// One bit per plane the point lies behind.
uint32_t CMapObjFrustum::Cull(const C3Vector& p) const {
    uint32_t code = 0;
    for (uint32_t i = 0; i < planeCount; ++i) {
        if (planes[i].DistSigned(p) < 0.0f) {
            code |= 1u << i;
        }
    }
    return code;
}

CAaBox CMapObjFrustum::Bounds() const { return CAaBox::Bounding(corners, 8); }

/// The frustum in the space `m` takes its points to (planes rebuilt from
/// the moved corners' transformed normals).
void CMapObjFrustum::Transform(const C44Matrix& m, CMapObjFrustum& out) const {
    out.planeCount = planeCount;
    for (int i = 0; i < 8; ++i) {
        out.corners[i] = corners[i] * m;
    }
    for (uint32_t i = 0; i < planeCount; ++i) {
        // A point on the plane and its normal, moved; rigid matrices keep
        // the normal's length.
        C3Vector onPlane = planes[i].n * -planes[i].d;
        C3Vector p = onPlane * m;
        C3Vector n = C44Matrix::mul3v33m_(planes[i].n, m);
        float len = n.Mag();
        if (len > 0.0f) {
            n = n / len;
        }
        out.planes[i] = C4Plane(n, -C3Vector::Dot(n, p));
    }
}
