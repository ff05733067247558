// Spell visuals that are objects of their own rather than effect models on
// units: the eclipse that darkens the scene's light for a cast, and the
// fishing line that sags from the rod's tip to the bobber.

#include <cmath>
#include <cstring>
#include <vector>

#include "base/Handle.h"
#include "base/os/Time.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "spells/SpellsInternal.h"
#include "world/World.h"

using namespace spellsinternal;

namespace {

// Keeps two visuals alive between frames: a single eclipse, whose time stamps are turned into a
// light strength on each tick, and a set of fishing lines drawn as sagging strips on each render.
// Starting an eclipse replaces the running one. Lines move between a live list and a pool, and
// hold object ids that are looked up again at each draw, so a line whose bobber is gone is skipped
// but stays live until destroyed. VisualObjectsInitialize must run before drawing, because it
// fills the shared sag and index tables.
struct EclipseObject {
    NVeltrax::CImVector color;
    // Equal start and end mean that no eclipse is running, which is also the default state.
    uint32_t start = 0;
    uint32_t full = 0;
    uint32_t holdEnd = 0;
    uint32_t end = 0;
};
EclipseObject s_eclipse;

// Create and destroy fill this struct bytewise, so its members must stay plain data; one that owns
// memory would be overwritten without being released.
struct FishingLineObject {
    uint64_t bobber;
    uint64_t caster;
    NVeltrax::CImVector color;
};
struct FishingLines {
    // Owns its lines through raw pointers, as the pool does. A line is in one list at a time, or
    // shutdown would delete it twice.
    std::vector<FishingLineObject*> live;
    std::vector<FishingLineObject*> pool;  // returned lines, filled with 0xDD
    float sag[SPELL_FISHING_LINE_POINTS] = {};
    uint16_t strip[SPELL_FISHING_LINE_POINTS] = {};
};
FishingLines s_lines;

// The signed difference keeps the order right when the millisecond counter wraps, as long as the
// two times are less than 2^31 ms, about 24 days, apart.
bool Before(uint32_t now, uint32_t t) { return int32_t(now - t) < 0; }

NVeltrax::C3Vector CameraPosition() {
    const NVeltrax::C3Vector* cam = CWorld::GetCamPos();
    return cam != nullptr ? *cam : NVeltrax::C3Vector{};
}

// The rod tip (camera-relative) and the bobber point of a line; false when
// a piece is missing.
bool LineEnds(const FishingLineObject& line, NVeltrax::C3Vector& tip, NVeltrax::C3Vector& bobberPoint) {
    // This check also guards the lookups below, which use the bobber and the caster without
    // testing them for null.
    if (!FishingLineShows(line.bobber, line.caster)) {
        return false;
    }
    CGObject_C* bobber = OBJECT_PTR(line.bobber);
    CGUnit_C* caster = UnitOf(line.caster);
    HMODEL__* casterModel = caster->GetCharacterModel();
    HMODEL__* bobberModel = bobber->GetCharacterModel();
    bool ok = false;
    HMODEL__* rod = nullptr;
    uint32_t count = 1;
    NVeltrax::C3Vector local;
    // The chain tests both models before using them, and the rod before asking for its tip. The
    // bobber's point then gets its object's position added and the camera's subtracted, to share
    // the tip's camera-relative space.
    if (casterModel != nullptr && bobberModel != nullptr && ModelGetLinkPoint(casterModel, 1, &rod, &count) &&
        count == 1 && rod != nullptr && ModelGetEventObjectPosition(rod, 2, 0, &tip) &&
        ModelGetEventObjectPosition(bobberModel, 2, 1, &local)) {
        bobberPoint = local + bobber->GetPosition() - CameraPosition();
        ok = true;
    }
    // Closes whichever handles were obtained, on success and failure alike, so no return may be
    // placed between fetching the models and this loop.
    for (HMODEL__* model : {rod, casterModel, bobberModel}) {
        if (model != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(model));
        }
    }
    return ok;
}

}  // namespace

namespace spellsinternal {

void VisualObjectsInitialize() {
    float t = 0.0f;
    for (uint32_t i = 0; i < SPELL_FISHING_LINE_POINTS; ++i) {
        // Adding 0.005 two hundred times can drift slightly past 1, hence the clamp. The profile
        // runs from 0 through -1 at index 100 and back to about 0.
        const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        s_lines.sag[i] = -std::sin(3.14159265f * clamped);
        s_lines.strip[i] = uint16_t(i);
        t += 0.005f;
    }
}

void VisualObjectsShutdown() {
    for (FishingLineObject* line : s_lines.live) {
        delete line;
    }
    for (FishingLineObject* line : s_lines.pool) {
        delete line;
    }
    s_lines.live.clear();
    s_lines.pool.clear();
    s_eclipse = EclipseObject();
}

void VisualObjectsTick(uint32_t now) { SpellVisualsEclipseUpdate(now); }

bool FishingLineShows(uint64_t bobber, uint64_t caster) {
    const CGObject_C* object = bobber != 0 ? OBJECT_PTR(bobber) : nullptr;
    const CGUnit_C* fisher = UnitOf(caster);
    return object != nullptr && object->IsObjectModelLoaded() && fisher != nullptr && fisher->PlayingFishingLoop();
}

void VisualObjectsRender() {
    for (const FishingLineObject* line : s_lines.live) {
        NVeltrax::C3Vector tip, bobber;
        if (LineEnds(*line, tip, bobber)) {
            SpellVisualsRenderFishingLine(tip, bobber, line->color);
        }
    }
}

}  // namespace spellsinternal

// An eclipse for the length of the spell's cast, fading in over the given
// part of it and out over 100 ms after it.
void SpellVisualsHandleEclipse(NVeltrax::CImVector color, float fadeRatio, int32_t spell) {
    // The negated comparisons also catch NaN, which fails both and ends up as 0.
    if (!(fadeRatio >= 0.0f) || !(fadeRatio <= 1.0f)) {
        fadeRatio = fadeRatio > 1.0f ? 1.0f : 0.0f;
    }
    const int32_t cast = Spell_C_GetCastTime(spell, 0);
    // Modifiers can make the cast time negative, and converting that to unsigned would give an
    // enormous length. A cast of 0 still leaves the 100 ms fade.
    const uint32_t castMs = cast > 0 ? uint32_t(cast) : 0u;
    s_eclipse.color = color;
    s_eclipse.start = OsGetAsyncTimeMsPrecise();
    // For a 2000 ms cast at ratio 0.25 starting at 10000, full strength is reached at 10500, the
    // hold ends at 12000 and the fade at 12100.
    s_eclipse.full = s_eclipse.start + uint32_t(float(castMs) * fadeRatio);
    s_eclipse.holdEnd = s_eclipse.start + castMs;
    s_eclipse.end = s_eclipse.holdEnd + 100;
}

// The eclipse's strength now; its last call sets 0 and ends it.
float SpellVisualsEclipseUpdate(uint32_t now) {
    // Returns -1 when idle and leaves the scene's light alone, which tells this case apart from a
    // running eclipse at strength 0.
    if (s_eclipse.start == s_eclipse.end) {
        return -1.0f;
    }
    float amount = 0.0f;
    // The tests go in time order, each relying on the one before having failed. With the times
    // 10000, 10500, 12000 and 12100, the strength is 0.5 at 10250, 1 at 11000 and 0.5 at 12050.
    if (Before(now, s_eclipse.full)) {
        amount = float(now - s_eclipse.start) / float(s_eclipse.full - s_eclipse.start);
    } else if (Before(now, s_eclipse.holdEnd)) {
        amount = 1.0f;
    } else if (Before(now, s_eclipse.end)) {
        amount = 1.0f - float(now - s_eclipse.holdEnd) / float(s_eclipse.end - s_eclipse.holdEnd);
    } else {
        // Marks the eclipse idle but still falls through to the light call, so the scene gets its
        // final 0.
        s_eclipse.start = s_eclipse.end = 0;
    }
    DayNightSetEclipse(s_eclipse.color, amount);
    return amount;
}

void* SpellVisualsFishingLineCreate(const SpellVisualKitRec* kit, uint64_t bobber, uint64_t caster,
                                    NVeltrax::CImVector color) {
    if (kit == nullptr) {
        return nullptr;
    }
    // Reuses the most recently returned line first. The handle is the line's address, so a caller
    // must drop it after destroying the line: a later create may hand out the same one.
    FishingLineObject* line = nullptr;
    if (!s_lines.pool.empty()) {
        line = s_lines.pool.back();
        s_lines.pool.pop_back();
    } else {
        line = new FishingLineObject();
    }
    // The fill wipes everything, so a new member needs its own assignment below.
    std::memset(static_cast<void*>(line), 0xEE, sizeof *line);
    line->bobber = bobber;
    line->caster = caster;
    line->color = color;
    s_lines.live.push_back(line);
    return line;
}

// Searches by address before touching the memory, so a null or already returned handle does
// nothing. The line is pooled, not deleted; its memory is freed at shutdown.
void SpellVisualsFishingLineDestroy(void* handle) {
    FishingLineObject* line = static_cast<FishingLineObject*>(handle);
    for (size_t i = 0; i < s_lines.live.size(); ++i) {
        if (s_lines.live[i] == line) {
            s_lines.live.erase(s_lines.live.begin() + ptrdiff_t(i));
            std::memset(static_cast<void*>(line), 0xDD, sizeof *line);
            s_lines.pool.push_back(line);
            return;
        }
    }
}

uint32_t SpellVisualsFishingLineCount() { return uint32_t(s_lines.live.size()); }

// The 201 points of a line from a to b, its middle lowered by 5% of its length.
void SpellVisualsFishingLinePoints(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b,
                                   NVeltrax::C3Vector* points) {
    const NVeltrax::C3Vector d = b - a;
    const float sag = 0.05f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const NVeltrax::C3Vector step = d * (1.0f / float(SPELL_FISHING_LINE_POINTS - 1));
    for (uint32_t i = 0; i < SPELL_FISHING_LINE_POINTS; ++i) {
        // Multiplying the step by the index avoids accumulated error. From (12, 0, 5) to the
        // origin the length is 13 and the sag 0.65, so the middle point is (6, 0, 1.85).
        points[i] = a + step * float(i);
        points[i].z += sag * s_lines.sag[i];
    }
}

void SpellVisualsRenderFishingLine(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b,
                                   NVeltrax::CImVector color) {
    NVeltrax::C3Vector points[SPELL_FISHING_LINE_POINTS];
    SpellVisualsFishingLinePoints(a, b, points);
    // Push and pop bracket the depth settings so they do not leak into later drawing. The points
    // live on the stack and must stay valid until the unlock.
    GxRsPush();
    GxRsSet(GxRs_DepthTest, 1);
    GxRsSet(GxRs_DepthWrite, 1);
    GxPrimLockVertexPtrs(SPELL_FISHING_LINE_POINTS, points, sizeof(NVeltrax::C3Vector), nullptr, 0, &color, 0, nullptr,
                         0, nullptr, 0, nullptr, 0);
    GxPrimDrawElements(GxPrim_LineStrip, SPELL_FISHING_LINE_POINTS, s_lines.strip);
    GxPrimUnlockVertexPtrs();
    GxRsPop();
}
