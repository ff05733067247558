// Picking: the ray through a screen point against the world and against
// the object models drawn in the last world update, narrowed by their
// bounding spheres, hit-test shapes and triangles, filtered by what the
// current action may select, ranked by kind and distance, and confirmed by
// a line of sight through the world.

#include <cmath>

#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "objects/GameUI.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "textures/Textures.h"
#include "world/World.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

namespace {

// Finds what lies under a screen point: nothing (0), the ground (1) or an object (2). HitTestPoint
// gets the filter flags, turns the point into a world segment and passes it to HitTest, which
// compares the ground hit with the object from FindClosestModel and then checks that the object is
// not hidden. FindClosestModel uses up m_sceneModels, leaving at most the winner in it, and moves
// illegal hits to m_rejectedModels. Both lists hold model references, so a dropped record must be
// released.
constexpr float kEpsilon = 2.384185791015625e-07f;

CGObject_C* Lookup(uint64_t guid) {
    return guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
}

bool Targeting() { return WorldFrameImports().spellIsTargeting != nullptr && WorldFrameImports().spellIsTargeting(); }

}  // namespace

/// Without a spell waiting for its target the ground is picked only for
/// auto-interaction with an empty cursor; a waiting spell picks what it can
/// take.
uint32_t CGWorldFrame::GetHitTestFilterFlags() const {
    uint32_t flags = HIT_TEST_NOTHING;
    if (!Targeting()) {
        uint64_t item = 0, container = 0;
        int32_t slot = 0, itemId = 0;
        if (CGUnit_C::CanAutoInteract() && GameUIGetCursorItem(&item, &container, &slot, &itemId) == CURSOR_EMPTY) {
            flags |= HIT_TEST_TERRAIN | HIT_TEST_AUTO_INTERACT;
        }
        // Without a local player object no object kinds are set, which leaves the ground at most.
        if (Lookup(ClntObjMgrGetActivePlayer()) != nullptr) {
            flags |= HIT_TEST_GAMEOBJECTS | HIT_TEST_UNITS | HIT_TEST_PLAYERS | HIT_TEST_CORPSES;
        }
        return flags;
    }
    if (WorldFrameImports().spellCanTargetTerrain != nullptr && WorldFrameImports().spellCanTargetTerrain()) {
        flags |= HIT_TEST_TERRAIN;
    }
    if (Spell_C_CanTargetObjects()) {
        flags |= HIT_TEST_GAMEOBJECTS;
    }
    if (Spell_C_CanTargetUnits()) {
        flags |= HIT_TEST_UNITS | HIT_TEST_PLAYERS;
        if (Spell_C_CanTargetMe()) {
            flags |= HIT_TEST_SELF;
        }
        if (Spell_C_CanTargetParty()) {
            flags |= HIT_TEST_PARTY;
        }
        if (Spell_C_CanTargetFriends()) {
            flags |= HIT_TEST_FRIENDS;
        }
        if (Spell_C_CanTargetEnemies()) {
            flags |= HIT_TEST_ENEMIES;
        }
        // A spell for the dead takes dead units and corpse objects alike; other spells are held to
        // living units.
        flags |= Spell_C_CanTargetDead() ? (HIT_TEST_DEAD | HIT_TEST_CORPSES) : HIT_TEST_ALIVE;
    }
    if (Spell_C_CanTargetCorpses()) {
        // The friends bit affects units only: IsLegalSelection leaves a corpse to
        // Spell_C_CanTargetCorpse.
        flags |= HIT_TEST_CORPSES | HIT_TEST_FRIENDS;
    }
    return flags;
}

bool CGWorldFrame::CameraGetLineSegment(float x, float y, C3Vector* a, C3Vector* b) {
    // The comparisons are written as negated ranges so that a NaN coordinate fails too.
    if (a == nullptr || b == nullptr || !(x >= 0.0f && x <= 1.0f) || !(y >= 0.0f && y <= 1.0f)) {
        return false;
    }
    C44Matrix view, projection;
    GxXformView(view);
    GxXformProjection(projection);
    C3Vector c[8];
    GxuXformCalcFrustumCorners(view, projection, c);
    // Each end is interpolated on one face of the frustum, first along y on two edges, then along
    // x between them. With x 0.25 and y 1, the start is c[1] plus a quarter of the way to c[2].
    const C3Vector e0 = c[0] + (c[1] - c[0]) * y;
    const C3Vector e1 = c[3] + (c[2] - c[3]) * y;
    *a = e0 + (e1 - e0) * x;
    const C3Vector e2 = c[4] + (c[5] - c[4]) * y;
    const C3Vector e3 = c[7] + (c[6] - c[7]) * y;
    *b = e2 + (e3 - e2) * x;
    return true;
}

uint32_t CGWorldFrame::HitTestPoint(float x, float y, HitTestResult* result) {
    if (result == nullptr || m_camera == nullptr) {
        return 0;
    }
    C44Matrix projection, view;
    // Saved because SetupWorldProjection changes the transforms; both are put back at the end
    // whether or not something was hit.
    GxXformProjection(projection);
    GxXformView(view);
    CRect rect;
    GetRect(&rect);
    uint32_t hit = 0;
    const uint32_t flags = GetHitTestFilterFlags();
    // An empty rectangle is refused here, since its width and height are divisors below.
    if (flags != HIT_TEST_NOTHING && rect.maxx > rect.minx && rect.maxy > rect.miny && PtInFrameRect(C2Vector(x, y))) {
        m_camera->SetupWorldProjection(rect);
        // The point becomes a fraction of the frame: x 0.2 in a frame from 0 to 0.8 gives 0.25.
        const float nx = (x - rect.minx) / (rect.maxx - rect.minx);
        const float ny = (y - rect.miny) / (rect.maxy - rect.miny);
        C3Vector a, b;
        if (CameraGetLineSegment(nx, ny, &a, &b)) {
            // The segment comes out relative to the camera, so the camera's position is added to
            // get world coordinates.
            hit = HitTest(a + m_camera->m_position, b + m_camera->m_position, flags, result);
        }
        // The rejected models are kept only with an object hit; for the other results their
        // references are given back at once.
        if (hit < 2) {
            for (CModelRecord& record : m_rejectedModels) {
                record.Release();
            }
            m_rejectedModels.clear();
        }
    }
    GxXformSetProjection(projection);
    GxXformSetView(view);
    return hit;
}

uint32_t CGWorldFrame::HitTest(const C3Vector& start, const C3Vector& end, uint32_t flags, HitTestResult* result) {
    if (result == nullptr) {
        return 0;
    }
    const float length = (end - start).Mag();
    bool terrain = false;
    float terrainDistance = 0.0f;
    if (flags & HIT_TEST_TERRAIN) {
        float t = 1.0f;
        C3Vector point;
        const uint32_t worldFlags = (flags & HIT_TEST_AUTO_INTERACT) ? 0x4111u : 0x111u;
        if (CWorld::Intersect(&start, &end, 0.0f, &point, &t, worldFlags)) {
            terrain = true;
            // t is a fraction of the segment, so 0.25 on a length of 400 is a distance of 100,
            // comparable with a model's distance.
            terrainDistance = t * length;
        }
    }
    float modelDistance = 0.0f;
    // Without a bit of this mask no model is tested and m_sceneModels stays untouched.
    const uint64_t guid = (flags & 0x3E) ? FindClosestModel(start, end, flags, &modelDistance) : 0;
    if (!terrain && guid == 0) {
        return 0;
    }
    // A segment of almost no length yields its start, which avoids dividing by zero.
    auto along = [&](float d) { return length < kEpsilon ? start : start + (end - start) * (d / length); };
    // At equal distance the model wins over the ground.
    if (guid != 0 && (!terrain || modelDistance <= terrainDistance)) {
        result->guid = guid;
        result->point = along(modelDistance);
        result->distance = modelDistance;
        // The chosen object is left out of the line-of-sight test, or its own collision could hide
        // it. The guid must be cleared right after, so that it does not affect other
        // intersections.
        s_collisionIgnoreGuid = guid;
        float t = 1.0f;
        C3Vector hit;
        const bool hidden = CWorld::Intersect(&start, &result->point, 0.0f, &hit, &t, 0x11);
        s_collisionIgnoreGuid = 0;
        // A hidden object gives 0 and does not fall back to the ground. The result is already
        // filled in by then, so callers must go by the return value.
        return hidden ? 0 : 2;
    }
    // A ground hit sets the point and distance but leaves result->guid as it was.
    result->point = along(terrainDistance);
    result->distance = terrainDistance;
    return 1;
}

/// The three stages run on the survivors of the one before; the rejected
/// models that the ray hit are kept apart for the player's mouse-over.
uint64_t CGWorldFrame::FindClosestModel(const C3Vector& worldStart, const C3Vector& worldEnd, uint32_t flags,
                                        float* distance) {
    // HitTestPoint added the camera's position for the world tests; the model tests need it taken
    // off again.
    const C3Vector start = worldStart - m_camera->m_position;
    const C3Vector end = worldEnd - m_camera->m_position;
    ModelSceneCalcFrustumPlanes();
    // Each stage sifts the scene list in place, so that a hit test moves
    // records and never allocates them.
    const auto sift = [this](auto keep) {
        // out never passes i, so no unread record is overwritten: keeping records 0, 2 and 4 of
        // five fills slots 0 to 2 and cuts the size to 3. A keep function that returns false must
        // already have released the record or handed it on.
        size_t out = 0;
        for (size_t i = 0; i < m_sceneModels.size(); ++i) {
            if (keep(m_sceneModels[i])) {
                m_sceneModels[out++] = m_sceneModels[i];
            }
        }
        m_sceneModels.resize(out);
    };
    sift([&](CModelRecord& record) {
        CGObject_C* object = Lookup(record.guid);
        bool selectable = object != nullptr && record.model != nullptr;
        if (selectable && object->IsA(TYPE_GAMEOBJECT)) {
            selectable = static_cast<CGGameObject_C*>(object)->IsSolidSelectable();
        }
        float d = 3.4028235e+38f;
        if (!selectable || !ModelTestSphere(record.model, record.world, record.scale, 1) ||
            !ModelHitTestSphere(record.model, record.scale, start, end, 0, &d)) {
            record.Release();
            return false;
        }
        record.distance = d;
        if (!IsLegalSelection(record, flags)) {
            // The reference moves to the other list with the record, so it is not released here.
            m_rejectedModels.push_back(record);
            return false;
        }
        return true;
    });
    if (m_sceneModels.empty()) {
        return 0;
    }
    // A model without volumes adds 2 and one whose volumes were hit adds 1. A count of 1 thus
    // means a single model already confirmed by its volumes, and the triangle test is skipped; a
    // lone model without volumes still gets it.
    uint32_t count = 0;
    sift([&](CModelRecord& record) {
        float d = record.distance;
        if (!ModelHasHitTestVolumes(record.model)) {
            count += 2;
        } else if (ModelHitTestVolumes(record.model, record.scale, start, end, 0, &d)) {
            // The volume's distance replaces the rougher one from the sphere.
            record.distance = d;
            count += 1;
        } else {
            record.Release();
            return false;
        }
        return true;
    });
    if (count == 0) {
        return 0;
    }
    if (count > 1) {
        sift([&](CModelRecord& record) {
            float d = record.distance;
            if (ModelHitTestGeometry(record.model, record.scale, start, end, 1, &d)) {
                record.distance = d;
                return true;
            }
            record.Release();
            return false;
        });
        if (m_sceneModels.empty()) {
            return 0;
        }
    }
    size_t best = 0;
    for (size_t i = 1; i < m_sceneModels.size(); ++i) {
        const int32_t pb = Priority(m_sceneModels[best]);
        const int32_t pi = Priority(m_sceneModels[i]);
        // Kind goes before distance: a living unit at 30 beats a usable game object at 5. For
        // equal kinds the nearer wins, and an exact tie keeps the earlier record. The loser is
        // released at once.
        const bool wins = pi > pb || (pi == pb && m_sceneModels[i].distance < m_sceneModels[best].distance);
        (wins ? m_sceneModels[best] : m_sceneModels[i]).Release();
        if (wins) {
            best = i;
        }
    }
    // The other records were released in the loop, so only stale copies are cut off; the winner
    // stays in the list with its reference.
    m_sceneModels[0] = m_sceneModels[best];
    m_sceneModels.resize(1);
    const CModelRecord& winner = m_sceneModels[0];
    *distance = winner.distance;
    return winner.guid;
}

// Ranks living units at 3, lootable dead ones at 2 and usable game objects at 1. The rest,
// including an object that is no longer found, get 0 and can still win if nothing ranks higher.
int32_t CGWorldFrame::Priority(const CModelRecord& record) {
    CGObject_C* object = Lookup(record.guid);
    if (object == nullptr) {
        return 0;
    }
    if (object->IsA(TYPE_GAMEOBJECT)) {
        return static_cast<CGGameObject_C*>(object)->CanUse() ? 1 : 0;
    }
    if (object->IsA(TYPE_UNIT)) {
        const auto* unit = static_cast<const CGUnit_C*>(object);
        if (int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) > 0) {
            return 3;
        }
        return unit->CanBeLooted(EventGetTime()) ? 2 : 0;
    }
    return 0;
}

bool CGWorldFrame::IsLegalSelection(const CModelRecord& record, uint32_t flags) const {
    CGObject_C* object = Lookup(record.guid);
    if (object == nullptr) {
        return false;
    }
    if (object->IsA(TYPE_UNIT)) {
        // A player passes the unit test as well, so the narrower type decides which flag is
        // needed.
        const uint32_t need = object->IsA(TYPE_PLAYER) ? HIT_TEST_PLAYERS : HIT_TEST_UNITS;
        return (flags & need) && IsUnitLegalSelection(static_cast<const CGUnit_C*>(object), flags);
    }
    if (object->IsA(TYPE_GAMEOBJECT)) {
        // The flag admits the kind; a waiting spell must also accept this particular object.
        return (flags & HIT_TEST_GAMEOBJECTS) != 0 && (!Targeting() || Spell_C_CanTargetObject(object));
    }
    if (object->IsA(TYPE_CORPSE)) {
        return (flags & HIT_TEST_CORPSES) != 0 && (!Targeting() || Spell_C_CanTargetCorpse(object));
    }
    return false;
}

bool CGWorldFrame::IsUnitLegalSelection(const CGUnit_C* unit, uint32_t flags) {
    const uint64_t me = ClntObjMgrGetActivePlayer();
    if (!(flags & HIT_TEST_SELF)) {
        if (unit->GetGUID() == me) {
            return false;
        }
        if (unit->GetUnitFlags() & 0x01000000u) {
            // The charmer counts as owner before the creator, so a unit the player created but
            // another has charmed is not refused here.
            const uint64_t owner = unit->GetCharmedBy() != 0 ? unit->GetCharmedBy() : unit->GetCreatedBy();
            if (owner == me) {
                return false;
            }
        }
    }
    const CGObject_C* meObject = Lookup(me);
    const CGUnit_C* player =
        meObject != nullptr && meObject->IsA(TYPE_UNIT) ? static_cast<const CGUnit_C*>(meObject) : nullptr;
    // One matching relation is enough, and without a player none can match. If no bit of the mask
    // is set, relations are not tested.
    if (flags & 0x70000) {
        const bool ok = player != nullptr && (((flags & HIT_TEST_PARTY) && player->IsUnitInGroup(unit)) ||
                                              ((flags & HIT_TEST_FRIENDS) && player->CanAssist(unit)) ||
                                              ((flags & HIT_TEST_ENEMIES) && player->CanAttack(unit)));
        if (!ok) {
            return false;
        }
    }
    if (flags & 0x300000) {
        const bool alive = int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) > 0;
        // The unit's state picks the flag it needs: with only HIT_TEST_ALIVE set, a unit at health
        // 0 is refused.
        if (!(flags & (alive ? HIT_TEST_ALIVE : HIT_TEST_DEAD))) {
            return false;
        }
    }
    // Units with this flag are refused only while a spell waits for its target; ordinary picking
    // still finds them.
    return !(Targeting() && (unit->GetUnitFlags() & 0x100));
}
