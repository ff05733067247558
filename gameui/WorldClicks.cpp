// Clicks into the world and on name plates, the object under the mouse, the
// interaction target that keeps a panel open while the player stays near
// its object, and the interaction distances scripts ask about.

#include <lua.hpp>

#include "gameui/GameUIInternal.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/PanelOrder.h"
#include "gameui/requests/Requests.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;
using namespace gameerror;

namespace {

enum : uint32_t {
    EVENT_UPDATE_MOUSEOVER_UNIT = 306,
};

// The squared distances of CheckInteractDistance's indexes 1 to 4.
const float kInteractDistancesSq[] = {30.8642f, 123.457f, 100.0f, 900.0f};

float s_interactMaxDistSq = 0.0f;

uint32_t CursorKind() {
    uint64_t item = 0;
    uint64_t container = 0;
    int32_t slot = 0;
    int32_t id = 0;
    return GameUIGetCursorItem(&item, &container, &slot, &id);
}

bool CursorHoldsBagItem(uint64_t* item) {
    uint64_t container = 0;
    int32_t slot = 0;
    int32_t id = 0;
    *item = 0;
    return GameUIGetCursorItem(item, &container, &slot, &id) == CURSOR_ITEM && *item != 0 && container != 0;
}

// The right-button action on an object: it becomes the target, then its
// own default action runs.
void RightClick(uint64_t guid) {
    CGObject_C* object = ObjectOf(guid);
    if (ActivePlayer() == nullptr || object == nullptr) {
        return;
    }
    CGGameUI::Target(guid, 0);
    object = ObjectOf(guid);
    if (object == nullptr) {
        return;
    }
    if (object->IsA(TYPE_UNIT)) {
        static_cast<CGUnit_C*>(object)->OnRightClick();
    } else if (object->IsA(TYPE_GAMEOBJECT)) {
        static_cast<CGGameObject_C*>(object)->OnRightClick();
    }
}

int Script_CheckInteractDistance(lua_State* L) {
    if (!lua_isstring(L, 1) || lua_type(L, 2) != LUA_TNUMBER) {
        luaL_error(L, "Usage: CheckInteractDistance(\"unit\", distIndex)");
    }
    CGUnit_C* unit = Script_GetUnitFromName(lua_tostring(L, 1));
    CGPlayer_C* player = ActivePlayer();
    uint32_t index = 0;
    if (unit != nullptr && player != nullptr && FrameScript_ToIndex(lua_tonumber(L, 2), 4, &index)) {
        if (DistanceSq(unit, player) < kInteractDistancesSq[index - 1]) {
            lua_pushnumber(L, 1);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kWorldClickFunctions[] = {{"CheckInteractDistance", Script_CheckInteractDistance}};
extern const uint32_t kWorldClickFunctionCount = 1;
}  // namespace gameui

/// A click on nothing (and every click without control).
int CGGameUI::HandleWorldClick(uint32_t button) {
    uint32_t before = CursorKind();
    uint64_t item = 0;
    bool bagItem = CursorHoldsBagItem(&item);
    if (!bagItem || button == MOUSE_BUTTON_RIGHT) {
        CursorClear(1);
    }
    if (button != MOUSE_BUTTON_LEFT) {
        return 1;
    }
    CGPlayer_C* player = ActivePlayer();
    CGObject_C* object = bagItem ? ObjectOf(item) : nullptr;
    if (bagItem && player != nullptr && object != nullptr && object->IsA(TYPE_ITEM)) {
        auto* held = static_cast<CGItem_C*>(object);
        const uint32_t* fields = held->GetFields() + uint32_t(OBJECT_BLOCK_WORDS);
        uint64_t owner =
            uint64_t(fields[uint32_t(ITEM_FIELD_OWNER)]) | (uint64_t(fields[uint32_t(ITEM_FIELD_OWNER) + 1]) << 32);
        if (owner == player->GetGUID()) {
            if (fields[uint32_t(ITEM_FIELD_FLAGS)] & 0x00200000u) {
                DisplayError(ERR_ITEM_CANT_BE_DESTROYED);
            } else if (const char* name = GetObjectName(item); name != nullptr && IsInitialized()) {
                FrameScript_SignalEvent(262, "%s", name);  // DELETE_ITEM_CONFIRM
            }
            return 1;
        }
    }
    if (before == CURSOR_EMPTY) {
        Target(0, 0);
    }
    return 1;
}

/// A click on the ground: a left click goes first to a spell waiting for a
/// ground target, then to the player's own terrain handling; a click
/// nothing handles clears the target.
int CGGameUI::HandleTerrainClick(const CTerrainClickEvent& event) {
    if (event.kind == MOUSE_BUTTON_RIGHT || CursorKind() == CURSOR_VIRTUAL_ITEM) {
        CursorClear(1);
    }
    if (ActivePlayer() == nullptr) {
        return 0;
    }
    if (event.kind == MOUSE_BUTTON_LEFT && Spell_C_HandleTerrainClick(event.point)) {
        return 1;
    }
    int handled = CGPlayer_C::OnTerrainClick(event);
    if (handled == 0) {
        Target(0, 0);
    }
    return handled;
}

/// A click on the object: the left button as OnSpriteLeftClick, any other
/// the right-button action.
int CGGameUI::HandleSpriteClick(uint64_t guid, uint32_t button, float x, float y) {
    if (CursorKind() == CURSOR_VIRTUAL_ITEM) {
        CursorClear(1);
    }
    if (button == MOUSE_BUTTON_LEFT) {
        OnSpriteLeftClick(guid, x, y);
    } else {
        RightClick(guid);
    }
    return 1;
}

/// A left click on an object offers the cursor's contents for a trade with
/// a player, and targets the object.
int CGGameUI::OnSpriteLeftClick(uint64_t guid, float, float) {
    if (ActivePlayer() == nullptr || ObjectOf(guid) == nullptr) {
        return 0;
    }
    GameUIOfferTrade(guid);
    Target(guid, 0);
    return 1;
}

/// A name plate's click.
void CGGameUI::NamePlateClicked(uint64_t guid, uint32_t button) {
    if (guid == 0 || ActivePlayer() == nullptr) {
        return;
    }
    if (button == MOUSE_BUTTON_LEFT) {
        OnSpriteLeftClick(guid, 0.0f, 0.0f);
    } else if (button == MOUSE_BUTTON_RIGHT) {
        RightClick(guid);
    }
}

/// The object under the mouse changed: highlights, the "mouseover" unit,
/// its event and its sound; the main tooltip fades and describes a game
/// object or corpse (the scripts fill it for units).
void CGGameUI::HandleObjectTrackChange(uint64_t guid, uint64_t previous) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    GAMEUISTATE& s = State();
    uint64_t before = previous != 0 ? previous : s.m_currentObjectTrack;
    CGTooltip* tooltip = CGTooltip::GetGameTooltip();
    if (before != 0 && before != guid && tooltip != nullptr) {
        tooltip->FadeOut();
    }
    if (before != 0) {
        player->SetLocalTarget(0);
        s.m_currentObjectTrack = 0;
        if (CGObject_C* old = ObjectOf(before)) {
            old->HideHighlightType(HIGHLIGHT_MOUSEOVER);
        }
    }
    s.m_currentObjectTrack = guid;
    CGObject_C* object = ObjectOf(guid);
    if (object == nullptr) {
        return;
    }
    object->ShowHighlightType(HIGHLIGHT_MOUSEOVER);
    uint32_t type = object->GetType();
    if (type == (TYPE_OBJECT | TYPE_UNIT) || type == (TYPE_OBJECT | TYPE_UNIT | TYPE_PLAYER)) {
        player->SetLocalTarget(guid);
        if (IsInitialized()) {
            FrameScript_SignalEvent(EVENT_UPDATE_MOUSEOVER_UNIT);
        }
        int32_t reaction = static_cast<CGUnit_C*>(object)->UnitReaction(player);
        PlayInterfaceSound(reaction <= 1   ? "GAMEHIGHLIGHTHOSTILEUNIT"
                           : reaction >= 4 ? "GAMEHIGHLIGHTFRIENDLYUNIT"
                                           : "GAMEHIGHLIGHTNEUTRALUNIT");
    } else if (type == (TYPE_OBJECT | TYPE_GAMEOBJECT) || type == (TYPE_OBJECT | TYPE_CORPSE)) {
        const bool isObject = type == (TYPE_OBJECT | TYPE_GAMEOBJECT);
        if (isObject && static_cast<CGGameObject_C*>(object)->FloatingTooltip()) {
            if (tooltip != nullptr) {
                tooltip->SetOwner(s.m_UISimpleParent, ANCHOR_CURSOR, 0.0f);
            }
        } else if (IsInitialized()) {
            FrameScript_SignalEvent(EVENT_TOOLTIP_ANCHOR_DEFAULT);
        }
        if (tooltip != nullptr) {
            if (isObject) {
                tooltip->SetObject(guid);
            } else {
                tooltip->SetCorpse(guid);
            }
        }
        PlayInterfaceSound("GAMEHIGHLIGHTNEUTRALUNIT");
    }
}

/// A panel opens on an object: the open interaction closes first.
void CGGameUI::SetInteractTarget(uint64_t guid, float maxDistanceSq) {
    CloseInteraction();
    State().m_interactTarget = guid;
    s_interactMaxDistSq = maxDistanceSq;
    CGObject_C* object = ObjectOf(guid);
    if (object != nullptr && object->IsA(TYPE_GAMEOBJECT)) {
        static_cast<CGGameObject_C*>(object)->StartInteraction();
    }
}

void CGGameUI::ClearInteractTarget(uint64_t guid) {
    if (guid != 0 && guid == State().m_interactTarget) {
        CloseInteraction();
    }
}

float CGGameUI::GetInteractMaxDist() { return s_interactMaxDistSq; }

/// Ends the interaction and closes the panel window that belongs to it.
void CGGameUI::CloseInteraction() {
    uint64_t old = State().m_interactTarget;
    if (old == 0) {
        return;
    }
    State().m_interactTarget = 0;
    s_interactMaxDistSq = 0.0f;
    PanelsCloseWindowsOf(old);
    CGObject_C* object = ObjectOf(old);
    if (object != nullptr && object->IsA(TYPE_GAMEOBJECT)) {
        static_cast<CGGameObject_C*>(object)->CloseInteraction();
    }
}

/// Once a frame: an interaction whose object went away or out of reach
/// closes (at exactly the limit it stays open). An object out of range
/// waits outside the active objects, so the lookup finds none for it.
void CGGameUI::UpdateInteractTarget() {
    uint64_t guid = State().m_interactTarget;
    if (guid == 0 || s_interactMaxDistSq <= 0.0f) {
        return;
    }
    CGObject_C* object = ObjectOf(guid);
    CGPlayer_C* player = ActivePlayer();
    if (object == nullptr || player == nullptr) {
        CloseInteraction();
        return;
    }
    if (object->IsA(TYPE_ITEM)) {
        return;
    }
    if (DistanceSq(object, player) > s_interactMaxDistSq) {
        CloseInteraction();
    }
}
