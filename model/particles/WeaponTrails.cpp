// Weapon trails.

#include <cmath>
#include <cstdlib>

#include "model/particles/WeaponTrails.h"

#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"

using namespace NVeltrax;

namespace {

// Builds, draws and fades the bands that follow weapon models. WeaponTrailCreate registers a
// geoset on the model, and the model's rendering then reaches WTOBJECT::Render through
// GeosetRenderFunction. SetDrawTrail opens a new swing and starts a timer; each render extends the
// newest swing, draws all of them and then fades them. When the timer fires it only sets a flag,
// and later renders wind the drawing down. WeaponTrailClose must end a trail, since the geoset and
// the timer both hold its raw pointer.
int s_enabled = 1;
WTCAMERAFUNC s_camera = nullptr;
// Records made and not yet destroyed, for the leak report at shutdown.
uint32_t s_liveTrails = 0;
// Goes up in SetDrawTrail and down wherever FadeVerts or WeaponTrailClose deletes a swing; new
// code that deletes one must do the same.
uint32_t s_liveSwings = 0;
WTTIMERSET s_timerSet = nullptr;
WTTIMERKILL s_timerKill = nullptr;

// Vertex numbers are 16-bit: a swing keeps at most this many vertices.
constexpr uint32_t kMaxSwingVertices = 0xFFFE;

bool ToggleCallback(CVar*, const char*, const char* newValue, void*) {
    // A null value, or text that does not start with a number, counts as 0 and switches trails
    // off.
    s_enabled = newValue != nullptr ? std::atoi(newValue) : 0;
    return true;
}

uint32_t SetTimer(uint32_t ms, int (*handler)(const void*, void*), void* param) {
    if (s_timerSet != nullptr) {
        return s_timerSet(ms, handler, param);
    }
    return EventSetTimer(ms, handler, param);
}

void KillTimer(uint32_t id) {
    // Zero stands for "no timer running", so callers may pass their timer field unchecked.
    if (id == 0) {
        return;
    }
    if (s_timerKill != nullptr) {
        s_timerKill(id);
        return;
    }
    EventKillTimer(id, DiscontinueTimerHandler, "DiscontinueTimerHandler");
}

void GeosetRenderFunction(HMODEL__* model, const C44Matrix& transform, void* param) {
    (void)model;
    if (param != nullptr) {
        static_cast<WTOBJECT*>(param)->Render(transform);
    }
}

/// Drops the oldest pairs whose alpha is spent, so indices stay 16-bit.
void TrimDead(SWING* s) {
    uint32_t n = s->vertices.Count();
    uint32_t first = 0;
    // Vertices come in base and tip pairs, so the scan moves by two and stops at the first pair
    // that still shows.
    while (first + 1 < n && s->vertices[first].color.a() == 0 && s->vertices[first + 1].color.a() == 0) {
        first += 2;
    }
    if (first == 0) {
        return;
    }
    for (uint32_t i = first; i < n; ++i) {
        s->vertices[i - first] = s->vertices[i];
    }
    s->vertices.SetCount(n - first);
    // Entry i of the index list holds the number i, so after the vertices move down, cutting the
    // list's tail leaves the right indices.
    s->indices.SetCount(n - first);
}

}  // namespace

// Clearing the flags also forgets the stored pose, so the next AddVerts starts a fresh band
// instead of bridging from the old one.
void SWING::Recycle() {
    vertices.SetCount(0);
    indices.SetCount(0);
    flags = 0;
}

void SWING::AddVerts(const C44Matrix& transform, const C3Vector& b, const C3Vector& t, CImVector color, uint32_t alpha,
                     const C3Vector& cameraPos) {
    C44Matrix M = transform;
    // The incoming transform is relative to the camera. Adding the camera position gives a world
    // pose, so stored vertices stay put when the camera moves.
    M.m30 += cameraPos.x;
    M.m31 += cameraPos.y;
    M.m32 += cameraPos.z;
    // The first call has no earlier pose to sweep from, so it stores this one and adds no
    // vertices.
    if (!(flags & 1)) {
        previous = M;
        flags |= 1;
        return;
    }
    C4Quaternion q0, q1;
    q0.FromRotationMatrix(C33Matrix(previous));
    q1.FromRotationMatrix(C33Matrix(M));
    float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    // The more the weapon turned, the more steps the arc gets: a dot of 0.75 gives 32 * 0.25 = 8
    // steps, or 16 vertices, while an unchanged rotation gives 0, raised to 1.
    float steps = 32.0f * std::fabs(1.0f - dot);
    uint32_t n = steps >= 1.0f ? uint32_t(steps < 1024.0f ? steps : 1024.0f) : 1u;
    if (vertices.Count() + 2 * n > kMaxSwingVertices) {
        TrimDead(this);
        if (vertices.Count() + 2 * n > kMaxSwingVertices) {
            // Still no room: the oldest pairs go first.
            uint32_t drop = vertices.Count() + 2 * n - kMaxSwingVertices;
            // Rounding up to an even number keeps base and tip pairs whole.
            drop = (drop + 1) & ~1u;
            drop = drop < vertices.Count() ? drop : vertices.Count();
            for (uint32_t i = drop; i < vertices.Count(); ++i) {
                vertices[i - drop] = vertices[i];
            }
            vertices.SetCount(vertices.Count() - drop);
            indices.SetCount(vertices.Count());
        }
    }
    C3Vector t0(previous.m30, previous.m31, previous.m32);
    C3Vector step = (C3Vector(M.m30, M.m31, M.m32) - t0) / float(n);
    CImVector half = color;
    half.a(uint8_t(alpha >> 1));
    CImVector full = color;
    full.a(uint8_t(alpha));
    // Runs from the previous pose up to, but not including, the new one. The new pose becomes the
    // first pair of the next call, so no pair is stored twice.
    for (uint32_t i = 0; i < n; ++i) {
        float s = float(i) / float(n);
        C33Matrix r(C4Quaternion::Slerp(s, q0, q1));
        C44Matrix pose(r.m00, r.m01, r.m02, 0, r.m10, r.m11, r.m12, 0, r.m20, r.m21, r.m22, 0, t0.x + float(i) * step.x,
                       t0.y + float(i) * step.y, t0.z + float(i) * step.z, 1);
        WTVERTEX* v = vertices.New();
        v->position = b * pose;
        // The base edge gets half the tip's alpha: 200 at the tip gives 100 here.
        v->color = half;
        *indices.New() = uint16_t(vertices.Count() - 1);
        v = vertices.New();
        v->position = t * pose;
        v->color = full;
        *indices.New() = uint16_t(vertices.Count() - 1);
    }
    previous = M;
}

void WTOBJECT::SetDrawTrail(CImVector c, int32_t fadeRate, uint32_t durationMs) {
    // The old timer must go first, or it would fire during the new swing and end it early.
    KillTimer(timer);
    timer = 0;
    flags = (flags | DRAWING) & ~uint32_t(DISCONTINUING);
    color = c;
    alpha = c.a();
    // Stored as zero or negative whichever sign the caller uses, so 5 and -5 both become -5;
    // FadeVerts turns zero into -1.
    fadeOutRate = fadeRate > 0 ? -fadeRate : fadeRate;
    SWING* s = new (__FILE__, __LINE__) SWING;
    ++s_liveSwings;
    // A new swing goes to the front, where Render extends it. Older ones keep fading behind it and
    // are not joined to it.
    swings.LinkNode(s, LINK_AFTER, nullptr);
    timer = SetTimer(durationMs, DiscontinueTimerHandler, this);
}

void WTOBJECT::Render(const C44Matrix& transform) {
    if (model == nullptr) {
        return;
    }
    // The wind-down counts renders, not time. From alpha 255, ten renders bring it to 15, and the
    // eleventh clears both flags and adds nothing.
    if (flags & DISCONTINUING) {
        if (alpha < 24) {
            flags &= ~uint32_t(DRAWING | DISCONTINUING);
        } else {
            alpha -= 24;
        }
    }
    C3Vector cam;
    if (s_camera != nullptr) {
        s_camera(&cam);
    }
    // Switching trails off or clearing DRAWING only stops new segments; those already laid down
    // are still drawn and faded below.
    if (s_enabled && swings.Head() != nullptr && (flags & DRAWING)) {
        swings.Head()->AddVerts(transform, base, tip, color, alpha, cam);
    }
    RenderVerts(cam);
    FadeVerts();
}

void WTOBJECT::RenderVerts(const C3Vector& cameraPos) {
    GxRsPush();
    GxRsSet(GxRs_Culling, int32_t(0));
    GxRsSet(GxRs_Fogging, int32_t(0));
    GxRsSet(GxRs_Lighting, int32_t(0));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_DepthWrite, int32_t(1));
    GxRsSet(GxRs_DepthTest, int32_t(1));
    C44Matrix world;
    // Moves the world-space vertices back to camera-relative space, undoing the offset added in
    // AddVerts.
    world.m30 = -cameraPos.x;
    world.m31 = -cameraPos.y;
    world.m32 = -cameraPos.z;
    GxXformPush(GxXform_World, world);
    for (SWING* s = swings.Head(); s != nullptr; s = swings.Next(s)) {
        // A strip needs three vertices for a triangle, and this also keeps the address of element
        // 0 from being taken on an empty array.
        if (s->indices.Count() < 3 || s->vertices.Count() < 3) {
            continue;
        }
        GxPrimLockVertexPtrs(s->vertices.Count(), &s->vertices[0].position, sizeof(WTVERTEX), nullptr, 0,
                             &s->vertices[0].color, sizeof(WTVERTEX), nullptr, 0, nullptr, 0, nullptr, 0);
        GxPrimDrawElements(GxPrim_TriangleStrip, s->indices.Count(), s->indices.Ptr());
        GxPrimUnlockVertexPtrs();
    }
    GxXformPop(GxXform_World);
    GxRsPop();
}

/// Every vertex loses the fade rate; a swing with nothing left goes.
void WTOBJECT::FadeVerts() {
    int32_t rate = fadeOutRate < 0 ? fadeOutRate : -1;
    SWING* s = swings.Head();
    while (s != nullptr) {
        // Taken before the swing may be deleted, as its link goes with it.
        SWING* next = swings.Next(s);
        bool alive = false;
        for (uint32_t i = 0; i < s->vertices.Count(); ++i) {
            int32_t a = int32_t(s->vertices[i].color.a()) + rate;
            // A vertex that lands exactly on 0 still counts as alive, so at rate -1 an alpha of 2
            // goes to 1, then 0, and the swing is removed on the third pass.
            if (a >= 0) {
                alive = true;
            }
            s->vertices[i].color.a(uint8_t(a < 0 ? 0 : a));
        }
        // A swing without vertices is kept: it may have just stored its first pose and be waiting
        // for the second.
        if (s->vertices.Count() != 0 && !alive) {
            swings.UnlinkNode(s);
            delete s;
            --s_liveSwings;
        }
        s = next;
    }
}

void WeaponTrailsInitialize() {
    CVar::Register("weapontrails", "Toggles weapon trails on or off", 0, "1", ToggleCallback, 5, false, nullptr);
    s_enabled = 1;
}

/// Reports the trails and swings still open as leaks; they stay with
/// their holders, which may still close them.
void WeaponTrailsShutdown() {
    char detail[32];
    if (s_liveTrails != 0) {
        QStrPrintf(detail, sizeof detail, "%u in use", s_liveTrails);
        QErrReportNamedResourceLeak("WTOBJECT", detail);
    }
    if (s_liveSwings != 0) {
        QStrPrintf(detail, sizeof detail, "%u in use", s_liveSwings);
        QErrReportNamedResourceLeak("SWING", detail);
    }
}

int WeaponTrailsEnabled() { return s_enabled; }

void WeaponTrailSetCameraFunction(WTCAMERAFUNC func) { s_camera = func; }

void WeaponTrailSetTimerFunctions(WTTIMERSET set, WTTIMERKILL kill) {
    // Install the pair before any timer starts, because a pending id is handed to whichever kill
    // function is set at that moment.
    s_timerSet = set;
    s_timerKill = kill;
}

WTOBJECT* WeaponTrailCreate(HMODEL__* model) {
    QARGCHECK(model != nullptr, "WeaponTrails", __LINE__, "model", nullptr);
    WTOBJECT* t = new (__FILE__, __LINE__) WTOBJECT;
    // The trail holds its own handle to the model, which WeaponTrailClose gives back.
    t->model = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model)));
    int32_t id = -1;
    if (!ModelCustGeosetAdd(model, C3Vector(), GeosetRenderFunction, t, &id) || id < 0) {
        HandleClose(reinterpret_cast<HOBJECT__*>(t->model));
        delete t;
        return nullptr;
    }
    t->geosetId = id;
    // Counted only once the geoset is in place, so the failure path above has nothing to undo.
    ++s_liveTrails;
    C3Vector b, tip;
    // Pivots 0 and 1 mark the band's edges. Without both, the box's middle line along x serves:
    // corners (-1,-2,0) and (3,2,4) give base (-1,0,2) and tip (3,0,2).
    if (ModelGetModelSpacePivot(model, 0, &b) && ModelGetModelSpacePivot(model, 1, &tip)) {
        t->base = b;
        t->tip = tip;
    } else {
        CAaBox box;
        if (ModelGetExtents(model, &box)) {
            C3Vector mid = (box.b + box.t) * 0.5f;
            t->base = C3Vector(box.b.x, mid.y, mid.z);
            t->tip = C3Vector(box.t.x, mid.y, mid.z);
        }
    }
    return t;
}

void WeaponTrailSetDrawing(WTOBJECT* trail, CImVector color, int32_t fadeRate, uint32_t durationMs) {
    // A zero duration is ignored altogether, leaving a swing in progress and its timer as they
    // were.
    if (trail == nullptr || durationMs == 0) {
        return;
    }
    trail->SetDrawTrail(color, fadeRate, durationMs);
}

int DiscontinueTimerHandler(const void* data, void* param) {
    (void)data;
    WTOBJECT* t = static_cast<WTOBJECT*>(param);
    if (t != nullptr) {
        // Forgets the fired timer's id, so a later SetDrawTrail or close does not try to kill it.
        t->timer = 0;
        t->flags |= WTOBJECT::DISCONTINUING;
    }
    return 1;
}

void WeaponTrailDisableDrawing(WTOBJECT* trail) {
    QARGCHECK(trail != nullptr, "WeaponTrails", __LINE__, "trail", );
    // Stops new segments at once, without the alpha wind-down the timer starts. The timer itself
    // keeps running.
    trail->flags &= ~uint32_t(WTOBJECT::DRAWING);
}

void WeaponTrailClose(WTOBJECT* trail) {
    QARGCHECK(trail != nullptr, "WeaponTrails", __LINE__, "trail", );
    if (trail->geosetId >= 0) {
        // Done while the model handle is still held, and before the trail is deleted, because the
        // geoset's callback parameter is the trail.
        ModelCustGeosetRemove(trail->model, trail->geosetId);
        trail->geosetId = -1;
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(trail->model));
    trail->model = nullptr;
    while (SWING* s = trail->swings.Head()) {
        trail->swings.UnlinkNode(s);
        delete s;
        --s_liveSwings;
    }
    // The handler's parameter is this trail, so the timer has to be stopped before the delete.
    KillTimer(trail->timer);
    delete trail;
    --s_liveTrails;
}
