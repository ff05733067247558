// Culling a building of 128 rooms in a row (a long wing), each joined to the
// next by a door, from a camera in the first room looking down the wing:
// the portal walk against culling every group's box against the view
// (eight corners through the same clip matrix), both handing the visible
// groups to the same callback.

#include "BenchRatio.h"
#include "bench/map/MapObjBench.h"

namespace {

using namespace NVeltrax;

constexpr int kRooms = 128;
constexpr float kRoom = 10.0f;

// Room i spans x from 10i to 10i + 10, y from 0 to 10 and z from 0 to 4. Its floor triangle and
// ceiling triangle between them touch all six sides of that box.
WmoDesc Rooms() {
    WmoDesc d;
    d.materials.resize(1);
    for (int i = 0; i < kRooms; ++i) {
        WmoGroupDesc g;
        g.name = "Room";
        float x0 = kRoom * float(i);
        WmoTri a, b;
        a.p[0] = {x0, 0, 0};
        a.p[1] = {x0 + kRoom, 0, 0};
        a.p[2] = {x0 + kRoom, kRoom, 0};
        b.p[0] = {x0, 0, 4};
        b.p[1] = {x0 + kRoom, kRoom, 4};
        b.p[2] = {x0, kRoom, 4};
        a.kind = b.kind = WmoBatch_Int;
        g.tris = {a, b};
        d.groups.push_back(g);
        // The last room gets no door, so 128 rooms make 127 portals and front never names a group
        // past the end.
        if (i + 1 < kRooms) {
            WmoPortalDesc p;
            float x = x0 + kRoom;
            p.vertices = {{x, 4, 0}, {x, 6, 0}, {x, 6, 3}, {x, 4, 3}};
            p.front = uint16_t(i + 1);
            p.back = uint16_t(i);
            d.portals.push_back(p);
        }
    }
    return d;
}

// Built for row vectors (v * matrix), with the translation in the last row. The z and w columns
// are both the distance along fwd, so the sides of the view, |x| = w and |y| = w, lie 45 degrees
// off the axis. From the bench camera, a point 10 further along x gets w of about 9.99 and x of
// about 0.5, well inside. fwd must not be vertical, or the cross product with the z axis vanishes.
C44Matrix ToClip(const C3Vector& pos, C3Vector fwd) {
    fwd.Normalize();
    C3Vector right = C3Vector::Cross(fwd, C3Vector(0, 0, 1));
    right.Normalize();
    C3Vector up = C3Vector::Cross(right, fwd);
    return C44Matrix(right.x, up.x, fwd.x, fwd.x, right.y, up.y, fwd.y, fwd.y, right.z, up.z, fwd.z, fwd.z,
                     -C3Vector::Dot(pos, right), -C3Vector::Dot(pos, up), -C3Vector::Dot(pos, fwd),
                     -C3Vector::Dot(pos, fwd));
}

struct Setup {
    CMapObj* obj;
    C3Vector cam;
    C44Matrix toClip;
};

const Setup& Data() {
    static const Setup s = [] {
        Setup d;
        d.obj = mapobjbench::Load(Rooms(), "Bench\\Rooms.wmo");
        d.cam = C3Vector(5.0f, 5.0f, 1.5f);
        d.toClip = ToClip(d.cam, C3Vector(1.0f, 0.05f, 0.0f));
        return d;
    }();
    return s;
}

uint32_t g_visible = 0;
CRect g_stack[40];
int g_top = 0;

void Visible(uint32_t, void*, int) { ++g_visible; }
// Copies the current rectangle one level up, so that Narrow changes only the copy and Pop brings
// the outer rectangle back.
void Push(void*) {
    g_stack[g_top + 1] = g_stack[g_top];
    ++g_top;
}
void Pop(void*) { --g_top; }
void Narrow(void*, const CRect& r) { g_stack[g_top] = r; }

void Ours(benchmark::State& state) {
    const Setup& d = Data();
    CMapObjPortalScene scene;
    scene.push = Push;
    scene.pop = Pop;
    scene.narrow = Narrow;
    // The scene, callback and camera are static state of CMapObj, set once ahead of the timed
    // loop.
    CMapObj::SetPortalScene(scene);
    CMapObj::SetGroupRenderCallback(Visible, nullptr);
    CMapObj::localCamPos = d.cam;
    TQGrowableArray<uint32_t> in;
    *in.New() = 0;
    for (auto _ : state) {
        g_visible = 0;
        g_top = 0;
        d.obj->IntRender(d.toClip, in);
        benchmark::DoNotOptimize(g_visible);
    }
}

void Reference(benchmark::State& state) {
    const Setup& d = Data();
    for (auto _ : state) {
        g_visible = 0;
        for (uint32_t g = 0; g < d.obj->GroupCount(); ++g) {
            const CAaBox& b = d.obj->groupInfo[g].bounds;
            // Each corner sets one bit per side plane it lies outside of, and the AND keeps the
            // planes that all eight corners are outside of. Codes 1 and 5 leave 1, so the box is
            // still rejectable; a corner with code 0 makes the group visible.
            uint32_t all = 0xF;
            for (int c = 0; c < 8; ++c) {
                C4Vector v = C4Vector((c & 1) ? b.t.x : b.b.x, (c & 2) ? b.t.y : b.b.y, (c & 4) ? b.t.z : b.b.z, 1.0f) *
                             d.toClip;
                uint32_t code =
                    (v.x > v.w ? 1u : 0u) | (v.x < -v.w ? 2u : 0u) | (v.y > v.w ? 4u : 0u) | (v.y < -v.w ? 8u : 0u);
                all &= code;
            }
            if (all == 0) {
                Visible(g, nullptr, 0);
            }
        }
        benchmark::DoNotOptimize(g_visible);
    }
}

CLIENT_BENCH_PAIR("map/portal_cull", 1.0, Ours, Reference);

}  // namespace
