// The world's geometric queries (see the header).

#include <cmath>

#include "map/MapQuery.h"
#include "world/WorldQuery.h"

using namespace NVeltrax;

bool CWorldQuery::Intersect(const C3Vector& start, const C3Vector& end, C3Vector* ip, float* dist,
                            uint32_t flags) {
    if (!ip || !dist || !(*dist >= 0.0f && *dist <= 1.0f)) {
        return false;
    }
    return CMapQuery::VectorIntersect(start, end, ip, dist, flags);
}

bool CWorldQuery::GetFacet(const C3Segment& seg, float& dist, C4Plane& plane, uint32_t flags) {
    if (flags & WQF_liquid) {
        return false;  // liquids are not surfaces here
    }
    return CMapQuery::GetFacet(seg, dist, plane, flags);
}

bool CWorldQuery::GetFacets(const CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    QASSERT(facets);
    facets->Empty();
    if (resultFlags) {
        *resultFlags = 0;
    }
    if (!(flags & WQF_walkable)) {
        return CMapQuery::GetFacets(box, facets, flags, resultFlags);
    }
    static CWFacetData s_all;
    bool ok = CMapQuery::GetFacets(box, &s_all, flags, resultFlags);
    for (uint32_t i = 0; i < s_all.facets.Count(); ++i) {
        const CFacet& f = s_all.facets[i];
        if (f.plane.n.z >= 0.64278764f) {
            *facets->facets.New() = f;
            *facets->guids.New() = i < s_all.guids.Count() ? s_all.guids[i] : 0;
        }
    }
    return ok;
}

bool CWorldQuery::GetTris(const CAaBox& box, CWTriData& result, uint32_t flags) {
    return CMapQuery::GetTris(box, result, flags);
}

bool CWorldQuery::QueryLiquidStatus(const C3Vector& p, uint32_t& type, float& level, C3Vector& flow) {
    uint32_t flag = 0;
    return CMapQuery::QueryLiquidStatus(p, type, level, flow, flag) != 0;
}

bool CWorldQuery::NDCXform(const C3Vector c[8], C44Matrix& out, bool translate) {
    C3Vector x = c[3] - c[0], y = c[1] - c[0], z = c[4] - c[0];
    C44Matrix m(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, translate ? c[0].x : 0.0f,
                translate ? c[0].y : 0.0f, translate ? c[0].z : 0.0f, 1.0f);
    float det = m.Determinant();
    if (std::fabs(det) < 2.3841858e-07f) {
        out = C44Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        return false;
    }
    out = m.Inverse(det);
    return true;
}

namespace {

constexpr uint32_t kPool = 32;

struct ClipPoint {
    C3Vector* p;
    float d[6];
    uint32_t code;
};

C3Vector s_pool[kPool];
ClipPoint s_frames[2][kPool];

void Classify(ClipPoint& cp) {
    const C3Vector& v = *cp.p;
    cp.d[0] = v.x;
    cp.d[1] = 1.0f - v.x;
    cp.d[2] = v.y;
    cp.d[3] = 1.0f - v.y;
    cp.d[4] = v.z;
    cp.d[5] = 1.0f - v.z;
    cp.code = 0;
    for (int i = 0; i < 6; ++i) {
        if (cp.d[i] < 0.0f) cp.code |= 1u << (31 - i);
    }
}

}  // namespace

bool CWorldQuery::NDCClip(C3Vector* points, uint32_t count, C3Vector**& out, uint32_t& outCount) {
    static C3Vector* s_out[kPool];
    if (count == 0 || count >= kPool) {
        return false;  // a polygon too large for the clip's tables is refused
    }
    ClipPoint* in = s_frames[0];
    uint32_t all = ~0u, any = 0;
    for (uint32_t i = 0; i < count; ++i) {
        in[i].p = &points[i];
        Classify(in[i]);
        all &= in[i].code;
        any |= in[i].code;
    }
    if (all) {
        return false;
    }
    if (!any) {
        for (uint32_t i = 0; i < count; ++i) s_out[i] = &points[i];
        out = s_out;
        outCount = count;
        return true;
    }
    uint32_t used = 0, n = count, frame = 0;
    for (int plane = 0; plane < 6; ++plane) {
        uint32_t bit = 1u << (31 - plane);
        if (!(any & bit)) continue;
        ClipPoint* src = s_frames[frame];
        ClipPoint* dst = s_frames[frame ^ 1];
        uint32_t m = 0;
        const ClipPoint* prev = &src[n - 1];
        for (uint32_t i = 0; i < n; ++i) {
            const ClipPoint& cur = src[i];
            float g = prev->d[plane], f = cur.d[plane];
            if ((g < 0.0f) != (f < 0.0f)) {
                if (used >= kPool || m >= kPool - 1) return false;  // more points than the tables hold
                float div = g - f == 0.0f ? 0.0001f : g - f;
                s_pool[used] = *prev->p + (*cur.p - *prev->p) * (g / div);
                dst[m].p = &s_pool[used++];
                Classify(dst[m]);
                ++m;
            }
            if (f >= 0.0f) {
                if (m >= kPool - 1) return false;
                dst[m++] = cur;
            }
            prev = &cur;
        }
        n = m;
        frame ^= 1;
        if (n == 0) return false;
        any = 0;
        for (uint32_t i = 0; i < n; ++i) any |= s_frames[frame][i].code;
    }
    for (uint32_t i = 0; i < n; ++i) s_out[i] = s_frames[frame][i].p;
    out = s_out;
    outCount = n;
    return true;
}
