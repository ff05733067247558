// Portal visibility: the walk from group to group through the portals whose
// screen rectangles still overlap the view rectangle through which the
// current group is seen. Every arrival at a group calls the scene's group
// callback while the scene frustum is narrowed to that rectangle. The walk
// allocates nothing: the portal rectangles live in a table reused through a
// stamp, the clip lists are fixed, and the frusta are the scene's.

#include <algorithm>
#include <cmath>

#include "map/CMapObj.h"

using namespace NVeltrax;

namespace {

MAPOBJGROUPCALLBACK s_callback = nullptr;
void* s_callbackParam = nullptr;
CMapObjPortalScene s_scene;
C44Matrix s_toClip;
SPortalExt s_portalExt[CMapObj::MAX_PORTALS];

constexpr float kBig = 3.4028235e38f;

void Push() {
    if (s_scene.push) {
        s_scene.push(s_scene.param);
    }
}

void Pop() {
    if (s_scene.pop) {
        s_scene.pop(s_scene.param);
    }
}

void Narrow(const CRect& view) {
    if (s_scene.narrow) {
        s_scene.narrow(s_scene.param, view);
    }
}

bool Culled(const CAaBox& box) { return s_scene.cullBox && s_scene.cullBox(s_scene.param, box); }

CRect DeviceToView(const CRect& r) {
    return CRect((r.miny + 1.0f) * 0.5f, (r.minx + 1.0f) * 0.5f, (r.maxy + 1.0f) * 0.5f, (r.maxx + 1.0f) * 0.5f);
}

CRect ViewToDevice(const CRect& r) {
    return CRect(r.miny * 2.0f - 1.0f, r.minx * 2.0f - 1.0f, r.maxy * 2.0f - 1.0f, r.maxx * 2.0f - 1.0f);
}

void WalkStart(const C44Matrix& toClip) {
    ++CMapObj::gRenderCount;
    CMapObj::extViewList.SetCount(0);
    s_toClip = toClip;
}

}  // namespace

void CMapObj::SetGroupRenderCallback(MAPOBJGROUPCALLBACK callback, void* param) {
    s_callback = callback;
    s_callbackParam = param;
}

void CMapObj::SetPortalScene(const CMapObjPortalScene& scene) { s_scene = scene; }

/// A group that portals never reach is handed over whenever its box is in
/// view.
void CMapObj::ReachUnreachableGroup(uint32_t g) {
    if (!IsGroupLoaded(g) || Culled(groupInfo[g].bounds)) {
        return;
    }
    if ((groupInfo[g].flags & SMOGroup_Liquid) && !CMapObjGroup::rDrawSharedLiquidFirst) {
        CMapObjGroup::rDrawSharedLiquidFirst = 1;
        CMapObjGroup::rDrawSharedLiquidToggle = 0;
    }
    if (s_callback) {
        s_callback(g, s_callbackParam, CMapObjGroup::rDrawSharedLiquidToggle == 0);
    }
}

/// The walk of the map object that holds the camera, from the groups the
/// camera stands in, then through the exterior views seen from inside.
void CMapObj::IntRender(const C44Matrix& toClip, const TQGrowableArray<uint32_t>& inGroups) {
    if (!loaded || inGroups.Count() == 0) {
        return;
    }
    bIntRender = 1;
    WalkStart(toClip);
    Push();
    const CRect full(-1.0f, -1.0f, 1.0f, 1.0f);
    CMapObjGroup::rDrawSharedLiquidFirst = 0;
    for (uint32_t i = 0; i < inGroups.Count(); ++i) {
        if (inGroups[i] < groupInfo.size()) {
            RRenderThruPortals(inGroups[i], 0xFFFF, full, 0);
        }
    }
    Pop();
    bIntRender = 0;
    for (uint32_t v = 0; v < extViewList.Count(); ++v) {
        const CRect view = extViewList[v];
        Push();
        Narrow(view);
        const CRect device = ViewToDevice(view);
        for (uint32_t g = 0; g < groupInfo.size(); ++g) {
            uint32_t flags = groupInfo[g].flags;
            if ((flags & SMOGroup_Exterior) && !(flags & SMOGroup_Unreachable) && !Culled(groupInfo[g].bounds)) {
                RRenderThruPortals(g, 0xFFFF, device, 0);
            }
        }
        Pop();
    }
    for (uint32_t g = 0; g < groupInfo.size(); ++g) {
        if (groupInfo[g].flags & SMOGroup_Unreachable) {
            ReachUnreachableGroup(g);
        }
    }
}

/// The walk of a map object seen from outside through a view rectangle
/// (fractions of the view), from every exterior group in view.
void CMapObj::ExtRender(const C44Matrix& toClip, const CRect& view) {
    if (!loaded) {
        return;
    }
    bIntRender = 0;
    WalkStart(toClip);
    Push();
    Narrow(view);
    const CRect device = ViewToDevice(view);
    for (uint32_t g = 0; g < groupInfo.size(); ++g) {
        uint32_t flags = groupInfo[g].flags;
        if (flags & SMOGroup_Unreachable) {
            ReachUnreachableGroup(g);
        } else if ((flags & SMOGroup_Exterior) && !Culled(groupInfo[g].bounds)) {
            RRenderThruPortals(g, 0xFFFF, device, 0);
        }
    }
    Pop();
}

/// One arrival at group g, seen through rect (device units), then on
/// through every portal of g that the camera faces and that is still seen.
void CMapObj::RRenderThruPortals(uint32_t g, uint32_t from, const CRect& rect, uint32_t level) {
    if (level > maxRLevel || !IsGroupLoaded(g) || (groupInfo[g].flags & SMOGroup_Unreachable)) {
        return;
    }
    const CMapObjGroup* group = groupPtrList[g];
    if ((group->flags & SMOGroup_Liquid) && !CMapObjGroup::rDrawSharedLiquidFirst) {
        CMapObjGroup::rDrawSharedLiquidToggle = int(level & 1);
        CMapObjGroup::rDrawSharedLiquidFirst = 1;
    }
    if (SMOGroupIsExterior(group->flags)) {
        renderSky = 1;
    }
    if ((group->flags & SMOGroup_ShowSkybox) && !skyboxName.empty()) {
        renderSky = 1;
        renderSkyboxName = skyboxName.c_str();
    }
    if (s_callback) {
        s_callback(g, s_callbackParam, CMapObjGroup::rDrawSharedLiquidToggle == int(level & 1));
    }
    for (uint32_t r = 0; r < group->portalCount; ++r) {
        const SMOPortalRef& ref = portalRefs[group->portalStart + r];
        if (ref.groupIndex == 0xFFFF || ref.groupIndex == from) {
            continue;
        }
        SPortalExt& ext = s_portalExt[ref.portalIndex];
        const SMOPortal& portal = portals[ref.portalIndex];
        if (ext.stamp != gRenderCount) {
            RTransformPortal(&portal, &ext);
            ext.stamp = gRenderCount;
        }
        if (ext.flags & 1) {
            continue;
        }
        float d = portal.plane.DistSigned(localCamPos);
        if (ref.side < 0) {
            d = -d;
        }
        if (d < 0.0f) {
            continue;
        }
        const CRect& e = ext.rect;
        if (e.minx > rect.maxx || e.maxx < rect.minx || e.miny > rect.maxy || e.maxy < rect.miny) {
            continue;
        }
        CRect n(std::max(e.miny, rect.miny), std::max(e.minx, rect.minx), std::min(e.maxy, rect.maxy),
                std::min(e.maxx, rect.maxx));
        if (n.maxx - n.minx < 0.001f || n.maxy - n.miny < 0.001f) {
            continue;
        }
        if (bIntRender && ext.extViewStamp != gRenderCount && IsGroupLoaded(ref.groupIndex) &&
            (groupInfo[ref.groupIndex].flags & SMOGroup_Exterior)) {
            // A full table drops further views: the building is then seen
            // through the first sixteen windows only.
            if (extViewList.Count() < MAX_EXT_VIEWS) {
                extViewList.SetCount(extViewList.Count() + 1);
                extViewList[extViewList.Count() - 1] = DeviceToView(n);
            }
            ext.extViewStamp = gRenderCount;
        }
        Push();
        Narrow(DeviceToView(n));
        RRenderThruPortals(ref.groupIndex, g, n, level + 1);
        Pop();
    }
}

/// The portal's rectangle on the screen (device units), or the whole view
/// when the eye lies in the portal; bit 0 when nothing of it is in view.
void CMapObj::RTransformPortal(const SMOPortal* portal, SPortalExt* ext) {
    QASSERT(portal && ext);
    ext->flags = 0;
    C3Vector hom[12];
    const uint32_t count = portal->count;  // at most 12: checked by the reader
    for (uint32_t i = 0; i < count; ++i) {
        C4Vector v = C4Vector(portalVertices[portal->startVertex + i].x, portalVertices[portal->startVertex + i].y,
                              portalVertices[portal->startVertex + i].z, 1.0f) *
                     s_toClip;
        hom[i] = C3Vector(v.x, v.y, v.w);
    }
    const C3Vector* clipped = nullptr;
    uint32_t n = count >= 3 ? RClipPortal(hom, count, &clipped) : 0;
    if (n == 0) {
        ext->flags |= 1;
        return;
    }
    bool eyeIn = false;
    C3Vector normal = C3Vector::Cross(hom[1] - hom[0], hom[2] - hom[0]);
    const float nn = normal.SquaredMag();
    if (nn < 0.001f) {
        for (uint32_t i = 0; i < n && !eyeIn; ++i) {
            eyeIn = clipped[i].SquaredMag() < 0.001f;
        }
    } else {
        // The plane through the first clipped vertex passes within 0.001 of
        // the eye (compared squared, without normalising).
        const float dist = C3Vector::Dot(normal, clipped[0]);
        if (dist * dist < 0.001f * 0.001f * nn) {
            eyeIn = Intersect(C3Vector(0.0f, 0.0f, 0.0f), clipped, n, normal.MajorAxis());
        }
    }
    if (eyeIn) {
        ext->rect = CRect(-1.0f, -1.0f, 1.0f, 1.0f);
        return;
    }
    CRect r(kBig, kBig, -kBig, -kBig);
    for (uint32_t i = 0; i < n; ++i) {
        float w = clipped[i].z;
        if (std::fabs(w) < 0.001f) {
            w = 0.00001f;
        }
        float x = clipped[i].x / w;
        float y = clipped[i].y / w;
        r.minx = std::min(r.minx, x);
        r.maxx = std::max(r.maxx, x);
        r.miny = std::min(r.miny, y);
        r.maxy = std::max(r.maxy, y);
    }
    ext->rect = r;
}

/// Clips a polygon of (x, y, w) vertices to -w <= x, y <= w; returns the
/// count and the result list (static, valid until the next call).
uint32_t CMapObj::RClipPortal(const C3Vector* in, uint32_t count, const C3Vector** out) {
    static C3Vector lists[2][16];
    static const float r = 0.70710678f;
    static const C3Vector planes[4] = {C3Vector(r, 0.0f, r), C3Vector(-r, 0.0f, r), C3Vector(0.0f, r, r),
                                       C3Vector(0.0f, -r, r)};
    if (count > 16) {
        count = 16;
    }
    // A polygon wholly inside every plane is its own result.
    bool inside = true;
    for (uint32_t i = 0; i < count && inside; ++i) {
        const C3Vector& v = in[i];
        inside = v.z - v.x > 0.01f * 1.4142135f && v.z + v.x > 0.01f * 1.4142135f && v.z - v.y > 0.01f * 1.4142135f &&
                 v.z + v.y > 0.01f * 1.4142135f;
    }
    if (inside) {
        *out = in;
        return count;
    }
    for (uint32_t i = 0; i < count; ++i) {
        lists[0][i] = in[i];
    }
    uint32_t cur = 0;
    uint32_t n = count;
    for (const C3Vector& plane : planes) {
        const C3Vector* src = lists[cur];
        C3Vector* dst = lists[cur ^ 1];
        uint32_t m = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const C3Vector& v = src[i];
            const C3Vector& next = src[i + 1 == n ? 0 : i + 1];
            float d = C3Vector::Dot(plane, v);
            float dn = C3Vector::Dot(plane, next);
            bool in_ = d > 0.01f, out_ = d < -0.01f;
            bool nextIn = dn > 0.01f, nextOut = dn < -0.01f;
            auto emit = [&](const C3Vector& p) {
                if (m < 16) {
                    dst[m++] = p;
                }
            };
            if (!in_ && !out_) {
                emit(v);
            } else if (in_) {
                emit(v);
                if (nextOut) {
                    emit(v + (next - v) * (d / (d - dn)));
                }
            } else if (nextIn) {
                emit(v + (next - v) * (d / (d - dn)));
            }
        }
        cur ^= 1;
        n = m;
        if (n == 0) {
            break;
        }
    }
    *out = lists[cur];
    return n;
}
