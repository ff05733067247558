// Input over the world: keys and mouse buttons run their bindings (a key's
// release runs the binding its press ran), relative mouse movement turns
// the camera, the cursor follows what it points at, and a mouse-look click
// becomes the game interface's world, terrain or object click.

#include <algorithm>
#include <cstring>

#include "events/Events.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "world/World.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

namespace {

// Turns key, mouse and cursor events over the world into bindings, cursor shapes, tracking events
// and clicks. Most work goes out through the callbacks in WorldFrameImports, which are tested for
// null before use. Key and button handlers offer the event to CSimpleFrame first and run a binding
// only if it was not taken. The tracking handlers share m_trackedObjectGuid, which holds the last
// object reported, and m_relativeMouseMode, which stops object tracking during mouse look.
// PerformDefaultAction runs its own hit test and sends the click to the handler for what was hit.
constexpr float kSpeakFarSquared = 30.8642f;
// The limits are squares, compared with a squared distance to avoid a square root: 25 means 5
// units and 109.2025 means 10.45.
constexpr float kSkinNearSquared = 25.0f;
constexpr float kAttackNearSquared = 109.2025f;

const WORLDFRAMEIMPORTS& Imports() { return WorldFrameImports(); }

CGObject_C* Lookup(uint64_t guid) {
    return guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
}

// An animation outside the table or a missing callback leaves the cursor as it is.
void SetCursor(uint32_t animation) {
    if (animation < NUM_CURSORANIMATIONS && Imports().cursorSetSequence != nullptr) {
        Imports().cursorSetSequence(animation);
    }
}

void ResetCursor() {
    if (Imports().cursorReset != nullptr) {
        Imports().cursorReset(0);
    }
}

bool Targeting() { return Imports().spellIsTargeting != nullptr && Imports().spellIsTargeting(); }

// Each cursor's unable form lies CURSOR_UNABLE places after the normal one, so the far case is a
// plain addition.
uint32_t Unable(uint32_t animation, bool far) { return far ? animation + CURSOR_UNABLE : animation; }

// The unit whose loot window the player has open (0: none).
uint64_t GetUnitBeingLooted(const CGUnit_C* player) { return player != nullptr ? player->UnitBeingLooted() : 0; }

int32_t SkinningSpell() { return Imports().skinningSpell != nullptr ? Imports().skinningSpell() : 0; }

// The cursor over a unit: what a click on it would do.
void CursorTrackUnit(const CGUnit_C* unit, uint32_t now) {
    CGObject_C* me = Lookup(ClntObjMgrGetActivePlayer());
    const CGUnit_C* player = me != nullptr && me->IsA(TYPE_UNIT) ? static_cast<const CGUnit_C*>(me) : nullptr;
    if (player == nullptr) {
        ResetCursor();
        return;
    }
    const float d2 = (unit->GetPosition() - player->GetPosition()).SquaredMag();
    // Health is read as signed, so a value with the top bit set counts as dead.
    const bool alive = int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) > 0;
    // With this flag set the player's own actions do not count: the possessed unit's ability to
    // attack decides, without a distance test, and no later test is reached.
    if (player->IsA(TYPE_PLAYER) && (static_cast<const CGPlayer_C*>(player)->m_playerFlags & 0x2)) {
        const CGUnit_C* possessed = static_cast<const CGPlayer_C*>(player)->GetPossessedUnit();
        if (alive && possessed != nullptr && !possessed->IsDeadOrGhost() && !possessed->IsMounted() &&
            possessed->CanAttack(unit)) {
            SetCursor(CURSOR_ATTACK);
        } else {
            ResetCursor();
        }
        return;
    }
    if (player->CanInteract(unit) && alive) {
        const bool far = d2 > kSpeakFarSquared;
        const uint32_t npc = unit->GetUnitField(UNIT_NPC_FLAGS);
        struct ROW {
            uint32_t bits;
            uint32_t animation;
        };
        // A gossip flag speaks first, then a unit with quests for the player.
        if ((npc & 0x1) || CGPlayer_C::IsQuestUnit(unit)) {
            SetCursor(Unable(CURSOR_SPEAK, far));
            return;
        }
        // The first matching row wins, so a unit with 0x10 and 0x80 shows the trainer cursor and
        // not the buy cursor.
        static const ROW kRows[] = {{0x4, CURSOR_PICKUP},  {0x8, CURSOR_TAXI},     {0x10, CURSOR_TRAINER},
                                    {0x20, CURSOR_SPEAK},  {0x40, CURSOR_INTERACT}, {0x80, CURSOR_BUY},
                                    {0x300, CURSOR_SPEAK}, {0x400, CURSOR_SPEAK},   {0x800, CURSOR_BUY},
                                    {0x2000, CURSOR_SPEAK}};
        for (const ROW& row : kRows) {
            if (npc & row.bits) {
                SetCursor(Unable(row.animation, far));
                return;
            }
        }
        // A living unit that can be interacted with but has none of these flags gets the plain
        // cursor; the attack test below is not tried.
        ResetCursor();
        return;
    }
    if (unit->CanBeLooted(now)) {
        const auto* looter = player->IsA(TYPE_PLAYER) ? static_cast<const CGPlayer_C*>(player) : nullptr;
        const uint64_t guid = unit->GetGUID();
        // A player who may not loot in general still gets the normal cursor for the unit being
        // looted already. Otherwise the unable form shows that there is loot, but not for this
        // player.
        const bool mayLoot = looter != nullptr && (looter->CanLoot(unit) || looter->m_lootSource == guid ||
                                                   GetUnitBeingLooted(looter) == guid);
        SetCursor(mayLoot ? CURSOR_PICKUP : CURSOR_PICKUP + CURSOR_UNABLE);
        return;
    }
    // Without a skinning spell the flag is passed over and the attack test follows.
    if ((unit->GetUnitField(UNIT_FIELD_FLAGS) & 0x04000000u) && SkinningSpell() != 0) {
        SetCursor(Unable(CURSOR_SKIN, d2 > kSkinNearSquared));
        return;
    }
    // A ghost keeps its health but attacks nothing.
    if (alive && !player->IsDeadOrGhost() && !player->IsMounted() && player->CanAttack(unit)) {
        // At 10 units the square is 100 and the cursor is normal; at 11 it is 121 and the unable
        // form shows.
        SetCursor(Unable(CURSOR_ATTACK, d2 > kAttackNearSquared));
        return;
    }
    ResetCursor();
}

// Whether the object may be highlighted under the cursor.
bool CanHighlight(CGObject_C* object) {
    if (object->IsA(TYPE_UNIT)) {
        return static_cast<CGUnit_C*>(object)->CanHighlight();
    }
    if (object->IsA(TYPE_GAMEOBJECT)) {
        auto* go = static_cast<CGGameObject_C*>(object);
        // A game object without its m_baseObj has nothing to ask and is not highlighted.
        return go->m_baseObj != nullptr && go->m_baseObj->CanHighlight();
    }
    if (object->IsA(TYPE_CORPSE)) {
        return static_cast<CGCorpse_C*>(object)->CanHighlight();
    }
    return true;
}

}  // namespace

// The event carries both the new and the previous guid, so one call reports leaving one object and
// entering another; a guid of 0 means nothing is tracked now.
void CGWorldFrame::HandleSpriteTrack(uint64_t guid, uint64_t previous, float x, float y) {
    if (Imports().handleSpriteTrack != nullptr) {
        CObjectTrackEvent event;
        event.guid = guid;
        event.previous = previous;
        event.x = x;
        event.y = y;
        Imports().handleSpriteTrack(event);
    }
}

void CGWorldFrame::ClearTracking() {
    // The stored guid is cleared after the report, so repeated calls send a single leave event.
    if (m_trackedObjectGuid != 0) {
        HandleSpriteTrack(0, m_trackedObjectGuid, 0.0f, 0.0f);
        m_trackedObjectGuid = 0;
    }
}

/// The player under the cursor was faded by it: it shows fully again.
void CGWorldFrame::RestoreMouseOverFade() {
    if (m_playerMouseOverGuid != 0) {
        if (PlayerFadeMouseOver()) {
            m_playerFadeAlpha = 255;
            // Mode 2 is set although the alpha is already full: in mode 0 UpdatePlayerAlpha may
            // return early, and the unit would keep its faded alpha.
            m_playerFadeMode = 2;
        }
        m_playerMouseOverGuid = 0;
    }
}

int CGWorldFrame::OnLayerKeyDown(const CKeyEvent& event) {
    if (CSimpleFrame::OnLayerKeyDown(event)) {
        return 1;
    }
    const uint32_t key = uint32_t(event.data.key);
    // The key indexes m_bindingStrings, so a key beyond the slots is refused before the array is
    // touched.
    if (key >= kKeydownSlots || Imports().keyEventToString == nullptr) {
        return 0;
    }
    // The binding's name is kept per key so that OnLayerKeyUp releases the same binding, even if a
    // modifier has changed since the press.
    char* slot = m_bindingStrings[key];
    if (!Imports().keyEventToString(event, slot, sizeof m_bindingStrings[key])) {
        // A failed conversion empties the slot, leaving no name from an earlier press for the
        // release to run.
        slot[0] = '\0';
        return 0;
    }
    // The last byte is forced to zero so that the name ends inside the slot whatever the callback
    // wrote.
    slot[sizeof m_bindingStrings[key] - 1] = '\0';
    return Imports().execKey != nullptr ? Imports().execKey(slot, event.data.time, 1) : 0;
}

int CGWorldFrame::OnLayerKeyUp(const CKeyEvent& event) {
    if (CSimpleFrame::OnLayerKeyUp(event)) {
        return 1;
    }
    const uint32_t key = uint32_t(event.data.key);
    if (key >= kKeydownSlots) {
        return 0;
    }
    uint32_t time = event.data.time;
    // A release is not reported earlier than the last movement update: with an update at 1050 and
    // a release at 1000, execKey gets 1050. The signed difference keeps this right when the clock
    // wraps.
    if (uint32_t moved = 0; MovementGetLastUpdateTime(&moved) && int32_t(moved - time) > 0) {
        time = moved;
    }
    char* slot = m_bindingStrings[key];
    // An empty slot means no press was recorded here, so the name is made from the release event
    // instead.
    if (slot[0] == '\0' && Imports().keyEventToString != nullptr &&
        !Imports().keyEventToString(event, slot, sizeof m_bindingStrings[key])) {
        slot[0] = '\0';
    }
    slot[sizeof m_bindingStrings[key] - 1] = '\0';
    if (slot[0] == '\0') {
        return 0;
    }
    const int result = Imports().execKey != nullptr ? Imports().execKey(slot, time, 0) : 0;
    // Emptied after the release has run, so a second release without a press cannot reuse the
    // stored name.
    slot[0] = '\0';
    return result;
}

namespace {

// Unlike a key, a mouse button has no stored name: press and release are each converted from their
// own event.
int MouseBinding(const CMouseEvent& event, int down) {
    char binding[32] = {};
    if (Imports().mouseEventToString == nullptr || !Imports().mouseEventToString(event, binding, sizeof binding)) {
        return 0;
    }
    binding[sizeof binding - 1] = '\0';
    return Imports().execKey != nullptr ? Imports().execKey(binding, event.data.time, down) : 0;
}

}  // namespace

int CGWorldFrame::OnLayerMouseDown(const CMouseEvent& event) {
    // The frame comes first, then handleMouseDown; if either takes the event, the binding does not
    // run.
    if (CSimpleFrame::OnLayerMouseDown(event) ||
        (Imports().handleMouseDown != nullptr && Imports().handleMouseDown(event))) {
        return 1;
    }
    return MouseBinding(event, 1);
}

int CGWorldFrame::OnLayerMouseUp(const CMouseEvent& event) {
    if (CSimpleFrame::OnLayerMouseUp(event) || (Imports().handleMouseUp != nullptr && Imports().handleMouseUp(event))) {
        return 1;
    }
    return MouseBinding(event, 0);
}

int CGWorldFrame::OnLayerMouseWheel(const CMouseEvent& event) {
    if (CSimpleFrame::OnLayerMouseWheel(event)) {
        return 1;
    }
    // A wheel turn has no release, so it runs its binding as a press alone.
    return MouseBinding(event, 1);
}

int CGWorldFrame::OnLayerMouseMoveRelative(const CMouseEvent& event) {
    if (CGInputControl* control = CGInputControl::GetActive()) {
        control->OnMouseMoveRel(event);
    }
    // The movement counts as handled even when no input control is active.
    return 1;
}

void CGWorldFrame::OnMouseModeRelative() {
    CGWorldFrame* frame = s_currentWorldFrame;
    if (frame == nullptr) {
        return;
    }
    // While this is set, OnLayerTrackObject reports no object; the fade and the tracked object
    // left from before are cleared here.
    frame->m_relativeMouseMode = true;
    frame->RestoreMouseOverFade();
    frame->ClearTracking();
}

void CGWorldFrame::OnMouseModeNormal() {
    if (s_currentWorldFrame != nullptr) {
        s_currentWorldFrame->m_relativeMouseMode = false;
    }
}

/// Mouse look ends without its click, and the mouse is given back.
void CGWorldFrame::OnFocusLost() {
    if (CGInputControl* control = CGInputControl::GetActive()) {
        control->ReleaseMouseLook();
    }
    if (CGCamera* camera = GetActiveCamera(); camera != nullptr && camera->IsFreeLook()) {
        camera->DisableFreeLook(0);
    }
    EventSetMouseMode(MOUSE_MODE_NORMAL, 0);
    // Called directly so that the frame's own flag is cleared along with the event system's mouse
    // mode.
    OnMouseModeNormal();
}

void CGWorldFrame::OnLayerCursorExit(int reason) {
    CSimpleFrame::OnLayerCursorExit(reason);
    RestoreMouseOverFade();
    ClearTracking();
    ResetCursor();
    // 3 is neither of the values OnLayerTrackTerrain uses, which are 0 for a spot the spell takes
    // and 1 for one it refuses.
    s_spellShadowIndex = 3;
}

void CGWorldFrame::OnLayerTrackTerrain(const HitTestResult& result) {
    if (Targeting() && Imports().spellCanTargetTerrain != nullptr && Imports().spellCanTargetTerrain()) {
        s_cursorTerrainPos = result.point;
        if (Spell_C_HandleTerrainRay(s_cursorTerrainPos, true)) {
            s_spellShadowIndex = 0;
            // The shadow's radius is capped, so a spell with radius 35 shows 20.
            s_spellShadowRadius = std::min(Spell_C_GetSpellRadius(), 20.0f);
            SetCursor(CURSOR_CAST);
        } else {
            s_spellShadowRadius = 0.0f;
            s_spellShadowIndex = 1;
            SetCursor(CURSOR_CAST + CURSOR_UNABLE);
        }
        // The object a summoning spell places stands at the cursor.
        if (CMapBaseObj* placed = Spell_C_WorldObjectCursor()) {
            C3Vector at = s_cursorTerrainPos;
            CWorld::ObjectUpdate(placed, at, Spell_C_WorldObjectFacing(), Spell_C_WorldObjectHousing() ? 1 : 0);
        }
        // Returning here keeps the cast cursor, which the reset below would replace.
        return;
    }
    ResetCursor();
    ClearTracking();
}

void CGWorldFrame::OnLayerTrackObject(const HitTestResult& result, float x, float y) {
    if (m_relativeMouseMode) {
        ClearTracking();
        return;
    }
    CGObject_C* object = Lookup(result.guid);
    // A waiting spell judges the guid itself, so the object need not be found or highlightable for
    // the cursor to be set.
    if (Targeting()) {
        SetCursor(Spell_C_HandleSpriteRay(result.guid, true) ? CURSOR_CAST : CURSOR_CAST + CURSOR_UNABLE);
    } else if (Lookup(ClntObjMgrGetActivePlayer()) == nullptr || object == nullptr || !CanHighlight(object)) {
        ClearTracking();
        ResetCursor();
        return;
    } else if (object->IsA(TYPE_ITEM) && !object->IsA(TYPE_UNIT)) {
        SetCursor(CURSOR_PICKUP);
    } else if (object->IsA(TYPE_UNIT)) {
        CursorTrackUnit(static_cast<CGUnit_C*>(object), m_updateTime);
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        auto* go = static_cast<CGGameObject_C*>(object);
        const int32_t animation = go->CanChangeCursor();
        // An animation outside the valid range, negative ones included, means the object does not
        // change the cursor.
        if (animation >= 0 && animation < int32_t(NUM_CURSORANIMATIONS)) {
            SetCursor(uint32_t(animation));
        } else {
            ResetCursor();
        }
    } else {
        ResetCursor();
    }
    // The cursor is worked out on each call, as distance and state can change, but the tracking
    // event goes out only when the guid does.
    if (result.guid != m_trackedObjectGuid) {
        HandleSpriteTrack(result.guid, m_trackedObjectGuid, x, y);
        m_trackedObjectGuid = result.guid;
    }
}

int CGWorldFrame::PerformDefaultAction(uint32_t button, uint32_t time) {
    float x = 0.0f, y = 0.0f;
    if (CSimpleTop::s_instance != nullptr) {
        // The point comes from the last mouse event the top frame recorded, as this method is
        // given only a button and a time.
        NDCToDDC(CSimpleTop::s_instance->m_lastMouseEvent.x, CSimpleTop::s_instance->m_lastMouseEvent.y, &x, &y);
    }
    CWorldClickEvent world;
    world.button = button;
    // Without control no hit test is made and the click goes out as a world click. A missing
    // hasControl callback counts as having control.
    if (Imports().hasControl != nullptr && !Imports().hasControl()) {
        return Imports().handleWorldClick != nullptr ? Imports().handleWorldClick(world) : 0;
    }
    HitTestResult result;
    // The cases are HitTestPoint's results: 0 for nothing, 1 for the ground, 2 for an object.
    switch (HitTestPoint(x, y, &result)) {
        case 0: return Imports().handleWorldClick != nullptr ? Imports().handleWorldClick(world) : 0;
        case 1: {
            CTerrainClickEvent terrain;
            terrain.point = result.point;
            terrain.kind = button;
            return Imports().handleTerrainClick != nullptr ? Imports().handleTerrainClick(terrain) : 0;
        }
        case 2: {
            CSpriteClickEvent sprite;
            sprite.guid = result.guid;
            sprite.button = button;
            sprite.time = time;
            sprite.x = x;
            sprite.y = y;
            return Imports().handleSpriteClick != nullptr ? Imports().handleSpriteClick(sprite) : 0;
        }
        default: return 0;
    }
}
