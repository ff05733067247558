// Portal visibility: from cameras in each room of the fixture building and
// outside it, the groups the portal walk reaches against a brute-force walk
// written here (every portal path, the portal polygons clipped in view
// space), and the rectangles each group is seen through.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "map/CMapObj.h"
#include "tests/map/MapObjFiles.h"

using namespace NVeltrax;
using mapobjtest::Install;
using mapobjtest::LoadAll;

namespace {

constexpr float kScale = 1.0f;  // 1 / tan(45 degrees): a 90-degree view

struct Camera {
    C3Vector pos, fwd, right, up;
};

Camera Look(const C3Vector& pos, const C3Vector& fwd) {
    Camera c;
    c.pos = pos;
    c.fwd = fwd;
    c.fwd.Normalize();
    C3Vector zUp(0.0f, 0.0f, 1.0f);
    c.right = C3Vector::Cross(c.fwd, zUp);
    c.right.Normalize();
    c.up = C3Vector::Cross(c.right, c.fwd);
    return c;
}

// Building space to clip space with rows for x, y and w (the walk reads no
// depth).
C44Matrix ToClip(const Camera& c) {
    const C3Vector& r = c.right;
    const C3Vector& u = c.up;
    const C3Vector& f = c.fwd;
    return C44Matrix(kScale * r.x, kScale * u.x, f.x, f.x, kScale * r.y, kScale * u.y, f.y, f.y, kScale * r.z,
                     kScale * u.z, f.z, f.z, -kScale * C3Vector::Dot(c.pos, r), -kScale * C3Vector::Dot(c.pos, u),
                     -C3Vector::Dot(c.pos, f), -C3Vector::Dot(c.pos, f));
}

// --- the walk's view of the scene: a stack of view rectangles -------------

std::vector<CRect> g_stack;
std::map<uint32_t, std::vector<CRect>> g_arrivals;

void Push(void*) { g_stack.push_back(g_stack.back()); }
void Pop(void*) { g_stack.pop_back(); }
void Narrow(void*, const CRect& view) { g_stack.back() = view; }
void Arrive(uint32_t group, void*, int) { g_arrivals[group].push_back(g_stack.back()); }

// --- brute force ----------------------------------------------------------

struct View {
    float x, y, z;  // right, up, forward
};

View ToView(const Camera& c, const C3Vector& p) {
    C3Vector d = p - c.pos;
    return View{C3Vector::Dot(d, c.right), C3Vector::Dot(d, c.up), C3Vector::Dot(d, c.fwd)};
}

// The portal's rectangle in device units, clipped to the view pyramid in
// view space; false when none of it is in view.
bool PortalRect(const CMapObj& obj, const SMOPortal& portal, const Camera& cam, CRect& out) {
    std::vector<View> poly;
    for (uint32_t i = 0; i < portal.count; ++i) {
        poly.push_back(ToView(cam, obj.portalVertices[portal.startVertex + i]));
    }
    // The eye in the portal: in its plane and inside its polygon.
    if (std::fabs(portal.plane.DistSigned(cam.pos)) < 1e-4f &&
        Intersect(cam.pos, &obj.portalVertices[portal.startVertex], portal.count, portal.plane.n.MajorAxis())) {
        out = CRect(-1.0f, -1.0f, 1.0f, 1.0f);
        return true;
    }
    auto clip = [&](float ax, float ay) {  // keep ax*x + ay*y <= z
        std::vector<View> next;
        for (size_t i = 0; i < poly.size(); ++i) {
            const View& a = poly[i];
            const View& b = poly[(i + 1) % poly.size()];
            float da = a.z - (ax * a.x + ay * a.y) * kScale;
            float db = b.z - (ax * b.x + ay * b.y) * kScale;
            if (da >= 0.0f) {
                next.push_back(a);
            }
            if ((da >= 0.0f) != (db >= 0.0f)) {
                float t = da / (da - db);
                next.push_back(View{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
        }
        poly = next;
    };
    clip(1, 0);
    clip(-1, 0);
    clip(0, 1);
    clip(0, -1);
    if (poly.empty()) {
        return false;
    }
    out = CRect(1e30f, 1e30f, -1e30f, -1e30f);
    for (const View& v : poly) {
        float z = std::max(v.z, 1e-5f);
        out.minx = std::min(out.minx, kScale * v.x / z);
        out.maxx = std::max(out.maxx, kScale * v.x / z);
        out.miny = std::min(out.miny, kScale * v.y / z);
        out.maxy = std::max(out.maxy, kScale * v.y / z);
    }
    return true;
}

void BruteWalk(const CMapObj& obj, const Camera& cam, uint32_t g, uint32_t from, CRect rect, uint32_t level,
               std::set<uint32_t>& seen, std::vector<CRect>& extViews, bool inside) {
    if (level > 10) {
        return;
    }
    seen.insert(g);
    const CMapObjGroup* group = obj.GetGroup(g, 0);
    for (uint32_t r = 0; r < group->portalCount; ++r) {
        const SMOPortalRef& ref = obj.portalRefs[group->portalStart + r];
        if (ref.groupIndex == 0xFFFF || ref.groupIndex == from) {
            continue;
        }
        const SMOPortal& portal = obj.portals[ref.portalIndex];
        float side = portal.plane.DistSigned(cam.pos) * (ref.side < 0 ? -1.0f : 1.0f);
        if (side < 0.0f) {
            continue;
        }
        CRect e;
        if (!PortalRect(obj, portal, cam, e)) {
            continue;
        }
        CRect n(std::max(e.miny, rect.miny), std::max(e.minx, rect.minx), std::min(e.maxy, rect.maxy),
                std::min(e.maxx, rect.maxx));
        if (n.maxx - n.minx < 0.001f || n.maxy - n.miny < 0.001f) {
            continue;
        }
        if (inside && (obj.groupInfo[ref.groupIndex].flags & SMOGroup_Exterior)) {
            extViews.push_back(n);
        }
        BruteWalk(obj, cam, ref.groupIndex, g, n, level + 1, seen, extViews, inside);
    }
}

std::set<uint32_t> BruteVisible(const CMapObj& obj, const Camera& cam, int inGroup) {
    std::set<uint32_t> seen;
    std::vector<CRect> ext;
    const CRect full(-1, -1, 1, 1);
    if (inGroup >= 0) {
        BruteWalk(obj, cam, uint32_t(inGroup), 0xFFFF, full, 0, seen, ext, true);
    } else {
        ext.push_back(full);
    }
    std::vector<CRect> none;
    for (const CRect& view : ext) {
        for (uint32_t g = 0; g < obj.GroupCount(); ++g) {
            if (obj.groupInfo[g].flags & SMOGroup_Exterior) {
                BruteWalk(obj, cam, g, 0xFFFF, view, 0, seen, none, false);
            }
        }
    }
    return seen;
}

std::set<uint32_t> Walk(CMapObj& obj, const Camera& cam, int inGroup) {
    CMapObj::Update(0.0f);  // a new frame: sky and exterior views cleared
    g_stack.assign(1, CRect(0.0f, 0.0f, 1.0f, 1.0f));
    g_arrivals.clear();
    CMapObjPortalScene scene;
    scene.push = Push;
    scene.pop = Pop;
    scene.narrow = Narrow;
    CMapObj::SetPortalScene(scene);
    CMapObj::SetGroupRenderCallback(Arrive, nullptr);
    CMapObj::localCamPos = cam.pos;
    if (inGroup >= 0) {
        TQGrowableArray<uint32_t> in;
        *in.New() = uint32_t(inGroup);
        obj.IntRender(ToClip(cam), in);
    } else {
        obj.ExtRender(ToClip(cam), CRect(0.0f, 0.0f, 1.0f, 1.0f));
    }
    EXPECT_EQ(g_stack.size(), 1u) << "every push is popped";
    std::set<uint32_t> seen;
    for (const auto& [g, rects] : g_arrivals) {
        seen.insert(g);
    }
    return seen;
}

class PortalTest : public testing::Test {
protected:
    void SetUp() override {
        Install(WmoFixtureBuilding(), kWmoFixtureName);
        m_obj = LoadAll(kWmoFixtureName);
    }
    void TearDown() override {
        CMapObj::Delete(m_obj);
        CMapObj::ClearCache(0);
        CMapObj::SetGroupRenderCallback(nullptr, nullptr);
        CMapObj::SetPortalScene(CMapObjPortalScene());
    }
    CMapObj* m_obj = nullptr;
};

}  // namespace

TEST_F(PortalTest, VisibleGroupsMatchTheBruteForceWalk) {
    struct Case {
        const char* what;
        C3Vector pos, fwd;
        int inGroup;  // -1: outside
        std::set<uint32_t> expect;
    };
    const Case cases[] = {
        {"hall toward the side room", C3Vector(5, 5, 1.5f), C3Vector(1, 0, 0), 1, {1, 2}},
        {"hall toward the porch", C3Vector(5, 5, 1.5f), C3Vector(-1, 0, 0), 1, {0, 1}},
        {"hall toward a wall", C3Vector(5, 5, 1.5f), C3Vector(0, 1, 0), 1, {1}},
        {"hall, askew", C3Vector(3, 2, 1.0f), C3Vector(1, 0.6f, 0.1f), 1, {1, 2}},
        {"side room through both doors", C3Vector(15, 5, 1.5f), C3Vector(-1, 0, 0), 2, {0, 1, 2}},
        {"side room, away", C3Vector(15, 5, 1.5f), C3Vector(1, 0, 0), 2, {2}},
        {"porch toward the doors", C3Vector(-8, 5, 1.5f), C3Vector(1, 0, 0), -1, {0, 1, 2}},
        {"porch, away", C3Vector(-8, 5, 1.5f), C3Vector(-1, 0, 0), -1, {0}},
        {"porch, beside the door", C3Vector(-4, 1, 1.5f), C3Vector(1, 0.9f, 0), -1, {0, 1}},
    };
    for (const Case& c : cases) {
        Camera cam = Look(c.pos, c.fwd);
        std::set<uint32_t> seen = Walk(*m_obj, cam, c.inGroup);
        EXPECT_EQ(seen, BruteVisible(*m_obj, cam, c.inGroup)) << c.what;
        EXPECT_EQ(seen, c.expect) << c.what;
    }
}

TEST_F(PortalTest, GroupsAreSeenThroughTheirDoorRectangles) {
    Camera cam = Look(C3Vector(5, 5, 1.5f), C3Vector(1, 0, 0));
    Walk(*m_obj, cam, 1);
    ASSERT_EQ(g_arrivals[1].size(), 1u);
    ASSERT_EQ(g_arrivals[2].size(), 1u);
    const CRect& whole = g_arrivals[1][0];
    EXPECT_FLOAT_EQ(whole.minx, 0.0f);
    EXPECT_FLOAT_EQ(whole.maxx, 1.0f);
    CRect door;
    ASSERT_TRUE(PortalRect(*m_obj, m_obj->portals[1], cam, door));
    const CRect& seen = g_arrivals[2][0];
    EXPECT_NEAR(seen.minx, (door.minx + 1) / 2, 1e-4f);
    EXPECT_NEAR(seen.maxx, (door.maxx + 1) / 2, 1e-4f);
    EXPECT_NEAR(seen.miny, (door.miny + 1) / 2, 1e-4f);
    EXPECT_NEAR(seen.maxy, (door.maxy + 1) / 2, 1e-4f);
    // Door 2 wide at distance 5: 0.4 of the device width, centred.
    EXPECT_NEAR(door.maxx - door.minx, 0.4f, 1e-4f);
    EXPECT_FALSE(CMapObj::renderSky);

    // Looking at the porch from inside records one exterior view and
    // draws the sky.
    cam = Look(C3Vector(5, 5, 1.5f), C3Vector(-1, 0, 0));
    Walk(*m_obj, cam, 1);
    EXPECT_EQ(CMapObj::extViewList.Count(), 1u);
    EXPECT_TRUE(CMapObj::renderSky);
}

TEST_F(PortalTest, ExteriorViewsPastSixteenAreDropped) {
    // One room with twenty windows onto the outside, all in view.
    WmoDesc d = WmoFixtureBuilding();
    d.portals.clear();
    for (int i = 0; i < 20; ++i) {
        float y = 0.25f + 0.45f * float(i);
        WmoPortalDesc w;
        w.vertices = {{0, y, 1}, {0, y + 0.3f, 1}, {0, y + 0.3f, 2}, {0, y, 2}};
        w.front = 1;
        w.back = 0;
        d.portals.push_back(w);
    }
    Install(d, "Windows.wmo");
    CMapObj* obj = LoadAll("Windows.wmo");
    Camera cam = Look(C3Vector(9, 5, 1.5f), C3Vector(-1, 0, 0));
    std::set<uint32_t> seen = Walk(*obj, cam, 1);
    EXPECT_EQ(CMapObj::extViewList.Count(), 16u);
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 1}));
    CMapObj::Delete(obj);
}

TEST_F(PortalTest, PortalClipping) {
    // A square wholly outside the pyramid leaves nothing; one straddling a
    // side plane is cut there.
    C3Vector outside[4] = {{2, 0, 1}, {3, 0, 1}, {3, 0.5f, 1}, {2, 0.5f, 1}};
    const C3Vector* out = nullptr;
    EXPECT_EQ(CMapObj::RClipPortal(outside, 4, &out), 0u);
    C3Vector cut[4] = {{0, 0, 1}, {2, 0, 1}, {2, 0.5f, 1}, {0, 0.5f, 1}};
    uint32_t n = CMapObj::RClipPortal(cut, 4, &out);
    ASSERT_EQ(n, 4u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_LE(out[i].x, out[i].z + 1e-5f);
    }
}

// Minimap quads: side lengths from the group's extent, counts of 128-yard
// squares, the walk through portals, exterior groups without quads, and a
// full result list that is never written past.
TEST_F(PortalTest, MinimapQuads) {
    CMapObjMinimapQuad storage[8];
    TQStackArray<CMapObjMinimapQuad> quads(storage, 8);
    CAaBox all(C3Vector(-100.0f), C3Vector(100.0f));
    ASSERT_EQ(m_obj->QueryMapObjMinimap(1, all, quads, 8), 1);
    ASSERT_EQ(quads.Count(), 2u);  // hall and side room; the porch is exterior
    EXPECT_EQ(quads[0].group, 1u);
    EXPECT_FLOAT_EQ(quads[0].maximum.x - quads[0].minimum.x, 16.0f);
    EXPECT_EQ(quads[1].group, 2u);
    TQStackArray<CMapObjMinimapQuad> one(storage, 1);
    EXPECT_EQ(m_obj->QueryMapObjMinimap(1, all, one, 1), 1);
    EXPECT_EQ(one.Count(), 1u);

    struct Case {
        float ex, ey;
        float side;
        uint32_t count;
    };
    // Sides from 16 to 128 yards: a group 5 yards wide still gets 16.
    const Case cases[] = {{100, 300, 128, 3}, {10, 10, 16, 1}, {5, 5, 16, 1}, {64, 64, 64, 1}};
    for (const Case& c : cases) {
        WmoDesc d;
        d.materials.resize(1);
        WmoGroupDesc g;
        WmoTri t;
        t.p[1] = WmoVec{c.ex, 0, 0};
        t.p[2] = WmoVec{c.ex, c.ey, 1};
        g.tris.push_back(t);
        d.groups.push_back(g);
        Install(d, "Minimap.wmo");
        CMapObj* obj = LoadAll("Minimap.wmo");
        TQStackArray<CMapObjMinimapQuad> out(storage, 8);
        ASSERT_EQ(obj->QueryMapObjMinimap(0, CAaBox(C3Vector(-1000.0f), C3Vector(1000.0f)), out, 8), 1);
        EXPECT_EQ(out.Count(), c.count) << c.ex << " x " << c.ey;
        EXPECT_FLOAT_EQ(out[0].maximum.x - out[0].minimum.x, c.side) << c.ex;
        CMapObj::Delete(obj);
        CMapObj::ClearCache(0);
    }
}

// The walk from a group reaches nothing above that group's top: a portal
// lying wholly above it is not crossed, though the query box reaches it.
TEST_F(PortalTest, MinimapWalkStopsAtTheStartGroupsTop) {
    WmoDesc d;
    d.materials.resize(1);
    for (float z : {0.0f, 10.0f}) {
        WmoGroupDesc g;
        WmoTri t;
        t.p[0] = WmoVec{0, 0, z};
        t.p[1] = WmoVec{8, 0, z};
        t.p[2] = WmoVec{8, 8, z + 2.0f};
        g.tris.push_back(t);
        d.groups.push_back(g);
    }
    // Between the lower group (top at z = 2) and the upper one, at z = 5.
    WmoPortalDesc portal;
    portal.vertices = {WmoVec{1, 1, 5}, WmoVec{7, 1, 5}, WmoVec{7, 7, 5}, WmoVec{1, 7, 5}};
    portal.front = 1;
    portal.back = 0;
    d.portals.push_back(portal);
    Install(d, "Storeys.wmo");
    CMapObj* obj = LoadAll("Storeys.wmo");
    CMapObjMinimapQuad storage[8];
    TQStackArray<CMapObjMinimapQuad> quads(storage, 8);
    ASSERT_EQ(obj->QueryMapObjMinimap(0, CAaBox(C3Vector(-100.0f), C3Vector(100.0f)), quads, 8), 1);
    ASSERT_EQ(quads.Count(), 1u);
    EXPECT_EQ(quads[0].group, 0u);
    // From the upper group the portal lies below its top and is crossed.
    TQStackArray<CMapObjMinimapQuad> down(storage, 8);
    ASSERT_EQ(obj->QueryMapObjMinimap(1, CAaBox(C3Vector(-100.0f), C3Vector(100.0f)), down, 8), 1);
    EXPECT_EQ(down.Count(), 2u);
    CMapObj::Delete(obj);
    CMapObj::ClearCache(0);
}
