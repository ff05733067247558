// The tables the libraries below the game interface read it through, filled
// while a game runs: the world frame's (bindings, clicks, the cursor, the
// interaction target, chat, the spell's targeting, the portraits, the game
// clock), the spells' (the cursor, the last error, the camera's shakes),
// chat's (errors, the party, the target, the zone and the active player's
// words) and the unit names' (the world frame's camera and projection, the
// name plates), and the maps' (the minimap, the world map, the flight map),
// the unit's right click (the pet's attack, skinning) and the network's
// logout answer (its script event, its refusal).

#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/party/PartyInfo.h"
#include "gameui/actions/Actions.h"
#include "gameui/chat/Chat.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/tooltips/Tooltip.h"
#include "gameui/models/Models.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"
#include "worldframe/maps/Minimap.h"
#include "worldframe/maps/NamePlateFrame.h"
#include "worldframe/maps/TaxiMap.h"
#include "worldframe/maps/WorldMap.h"

using namespace gameui;

namespace {

CGPlayer_C* Player() {
    uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

int ExecKey(const char* binding, uint32_t time, int down) {
    CGUIBindings* bindings = CGUIBindings::GetActive();
    return bindings != nullptr ? bindings->ExecKey(binding, time, down) : 0;
}

void AddCameraShake(int32_t shake, const NVeltrax::C3Vector& position) {
    if (CGCamera* camera = CGWorldFrame::GetActiveCamera()) {
        camera->AddShake(shake, position);
    }
}

// Chat's events by name in the game's event table; a name the table lacks
// gets a slot no table has, so it reaches no script.
// The slot of an event in the game's table by its name; UINT32_MAX for a
// name the table lacks.
uint32_t EventSlotOf(const char* name) {
    const char* const* game = ScriptEventsNames();
    for (uint32_t slot = 0; name != nullptr && slot < NUM_SCRIPT_EVENTS; ++slot) {
        if (game[slot] != nullptr && std::strcmp(game[slot], name) == 0) {
            return slot;
        }
    }
    return UINT32_MAX;
}

void SetChatEventSlots() {
    static uint32_t s_slots[CHATEVENT_COUNT];
    const char* const* chat = ChatEventNames();
    for (uint32_t i = 0; i < CHATEVENT_COUNT; ++i) {
        s_slots[i] = EventSlotOf(chat[i]);
    }
    ChatSetEventSlots(s_slots);
}

void FillWorldFrameImports() {
    WORLDFRAMEIMPORTS imports;
    imports.keyEventToString = [](const CKeyEvent& event, char* out, uint32_t size) {
        return CGUIBindings::KeyEventToString(event, out, size) != nullptr ? 1 : 0;
    };
    imports.mouseEventToString = [](const CMouseEvent& event, char* out, uint32_t size) {
        return CGUIBindings::MouseEventToString(event, out, size) != nullptr ? 1 : 0;
    };
    imports.execKey = ExecKey;
    imports.handleMouseDown = CGGameUI::HandleMouseDown;
    imports.handleMouseUp = CGGameUI::HandleMouseUp;
    imports.handleWorldClick = [](const CWorldClickEvent& event) { return CGGameUI::HandleWorldClick(event.button); };
    imports.handleTerrainClick = CGGameUI::HandleTerrainClick;
    imports.handleSpriteClick = [](const CSpriteClickEvent& event) {
        return CGGameUI::HandleSpriteClick(event.guid, event.button, event.x, event.y);
    };
    imports.handleSpriteTrack = [](const CObjectTrackEvent& event) {
        CGGameUI::HandleObjectTrackChange(event.guid, event.previous);
    };
    imports.hasControl = CGGameUI::HasControl;
    imports.cursorSetSequence = [](uint32_t animation) { CursorModelSetSequence(int32_t(animation)); };
    imports.cursorReset = [](int32_t force) { CursorResetCursor(force); };
    imports.updateInteractTarget = CGGameUI::UpdateInteractTarget;
    imports.updateCorpseDistance = CGGameUI::UpdateCorpseDistance;
    imports.addChatMessage = AddChatLine;
    imports.spellIsTargeting = Spell_C_IsTargeting;
    imports.spellCanTargetTerrain = Spell_C_CanTargetTerrain;
    imports.updatePortraits = UpdatePortraits;
    imports.flagTutorial = [](uint32_t tutorial) { CGTutorial::FlagTutorial(tutorial); };
    imports.triggerTutorial = CGTutorial::TriggerTutorial;
    imports.tutorialShown = CGTutorial::IsShown;
    imports.skinningSpell = CGSpellBook::SkinningSpell;
    imports.hideCursor = CGGameUI::HideCursor;
    imports.showCursor = CGGameUI::ShowCursor;
    imports.gameClock = State().peers.gameClock;
    WorldFrameSetImports(&imports);
}

void FillSpellImports() {
    SPELLUIIMPORTS imports;
    imports.cursorModelSetSequence = CursorModelSetSequence;
    imports.lastErrorString = CGGameUI::GetLastErrorString;
    imports.addCameraShake = AddCameraShake;
    imports.refresh = [](uint32_t what) {
        if ((what & SPELLREFRESH_PET) != 0) {
            CGPetInfo::UpdateCooldowns();
        }
        if ((what & SPELLREFRESH_BAGS) != 0) {
            CGContainerInfo::UpdateCooldowns();
        }
    };
    imports.petGuid = CGPetInfo::Pet;
    // the action bar's refresh runs first and passes the rest on to the pet's
    ActionsFillSpellImports(imports);
    imports.setCraftType = CGCraftInfo::SetCraftType;
    imports.setSkillLine = CGTradeSkillInfo::SetSkillLine;
    imports.tradeTargetItem = TradeTargetItem;
    imports.knownSpellBits = CGSpellBook::KnownSpellBits;
    imports.petSpells = CGSpellBook::PetSpells;
    imports.gameMinutesOfDay = [](int32_t* minutes) {
        int32_t hour = -1, minute = -1;
        if (State().peers.gameTime == nullptr) {
            return false;
        }
        State().peers.gameTime(&hour, &minute);
        // A clock not yet set holds "any" in its fields: no time of day.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
            return false;
        }
        *minutes = hour * 60 + minute;
        return true;
    };
    SpellUISetImports(&imports);
}

void FillChatHooks() {
    CHATHOOKS hooks;
    hooks.displayError = [](uint32_t error, const char* name) {
        if (name != nullptr) {
            CGGameUI::DisplayError(error, name);
        } else {
            CGGameUI::DisplayError(error);
        }
    };
    hooks.inParty = [] { return CGGameUI::GetPartyMember(0) != 0; };
    hooks.triggerTutorial = CGTutorial::TriggerTutorial;
    hooks.flagTutorial = [](uint32_t tutorial) { CGTutorial::FlagTutorial(tutorial); };
    hooks.lockedTarget = CGGameUI::GetLockedTarget;
    hooks.closestPlayer = [](const char* name) { return CGGameUI::ClosestObjectMatch(name, TYPE_PLAYER); };
    hooks.zoneText = ZoneText;
    hooks.areaID = [] { return State().m_areaID; };
    hooks.isDeadOrGhost = [] {
        CGPlayer_C* player = Player();
        return player != nullptr && player->IsDeadOrGhost();
    };
    hooks.drunkenness = []() -> uint32_t {
        CGPlayer_C* player = Player();
        return player != nullptr ? (player->GetPlayerField(PLAYER_BYTES_3) >> 8) & 0xFFu : 0u;
    };
    hooks.guildOf = [](int32_t* guildId, uint32_t* rank) {
        CGPlayer_C* player = Player();
        if (player == nullptr) {
            return false;
        }
        *guildId = int32_t(player->GetPlayerField(PLAYER_GUILDID));
        *rank = player->GetPlayerField(PLAYER_GUILDRANK);
        return true;
    };
    ChatSetHooks(&hooks);
}

void FillUnitNameImports() {
    UNITNAMEIMPORTS imports;
    imports.unitNameUpdate = CGGameUI::UnitNameUpdate;
    imports.cameraTarget = WorldFrameCameraTarget;
    imports.screenCoordinates = WorldFrameScreenCoordinates;
    imports.getGlobal = [](const char* name) -> const char* {
        const char* value = nullptr;
        return FrameScript_GetVariable(name, &value) ? value : nullptr;
    };
    imports.summonedByString = CGTooltip::GetSummonedByString;
    // the interface's localised text; a key it lacks keeps the built-in one
    imports.getText = [](const char* key) -> const char* {
        if (!FrameScript_HasContext()) {
            return nullptr;
        }
        const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
        return text != nullptr && text[0] != '\0' ? text : nullptr;
    };
    NamePlateFillImports(imports);
    PlayerNameSetImports(&imports);

    NAMEPLATEIMPORTS plates;
    // the plate's unit becomes the mouse-over object (0: none), as a
    // pointed-at unit does with no previous one
    plates.objectTrackChange = [](uint64_t guid) { CGGameUI::HandleObjectTrackChange(guid, 0); };
    plates.namePlateClicked = CGGameUI::NamePlateClicked;
    NamePlateSetImports(&plates);
}

// The minimap's ping to the party.
constexpr uint32_t MSG_MINIMAP_PING = 0x1D3;

// An event of the game's table by its name; a name the table lacks does
// nothing.
void SignalEventByName(const char* name) {
    if (!CGGameUI::IsInitialized() || !FrameScript_HasContext()) {
        return;
    }
    const uint32_t slot = EventSlotOf(name);
    if (slot < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(slot);
    }
}

// A game error by the key of its text, with a number when one is given.
void DisplayErrorByKey(const char* key, int32_t value) {
    for (uint32_t type = 0; key != nullptr && type < GERR_NUM_TYPES; ++type) {
        const GAME_ERROR_INFO* info = CGGameUI::GetErrorInfo(type);
        if (info != nullptr && info->key != nullptr && std::strcmp(info->key, key) == 0) {
            if (value >= 0) {
                CGGameUI::DisplayError(type, value);
            } else {
                CGGameUI::DisplayError(type);
            }
            return;
        }
    }
}

// The network's logout answer: the camping or quitting event, or the refusal.
void FillNetImports() {
    NETIMPORTS imports = NetImports();
    imports.signalEvent = SignalEventByName;
    imports.displayError = [](uint32_t errorType) { CGGameUI::DisplayError(errorType); };
    NetSetImports(&imports);
}

void ClearNetImports() {
    NETIMPORTS imports = NetImports();
    imports.signalEvent = nullptr;
    imports.displayError = nullptr;
    NetSetImports(&imports);
}

void FillMapImports() {
    MINIMAPIMPORTS minimap;
    minimap.canTrack = [](const CGObject_C* object) {
        CGPlayer_C* player = Player();
        if (player == nullptr || object == nullptr) {
            return false;
        }
        if (object->IsA(TYPE_UNIT)) {
            return player->CanTrack(static_cast<const CGUnit_C*>(object));
        }
        return object->IsA(TYPE_GAMEOBJECT) && player->CanTrack(static_cast<const CGGameObject_C*>(object));
    };
    minimap.isPartyMember = CGGameUI::IsPartyMember;
    minimap.questGiverStatus = [](const CGObject_C* object) {
        return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<const CGUnit_C*>(object)->m_questGiverStatus
                                                           : 0;
    };
    minimap.partyMember = CGGameUI::GetPartyMember;
    // a member out of sight: the position the party's stats report, on the
    // given map and with the position filled in (flag bit 2)
    minimap.remoteMember = [](uint32_t slot, int32_t mapId, float* x, float* y, float* z, char* name, uint32_t size) {
        if (slot >= PARTY_MEMBER_SLOTS) {
            return false;
        }
        const CGPartyInfo::RemoteStats& stats = CGPartyInfo::m_remoteStats[slot];
        if (int32_t(stats.map) != mapId || !(stats.flags & 0x2)) {
            return false;
        }
        *x = stats.position[0];
        *y = stats.position[1];
        *z = stats.position[2];
        const uint64_t guid = CGGameUI::GetPartyMember(slot);
        const NameCache* known = guid != 0 ? g_nameDBCache.GetRecord(guid) : nullptr;
        QStrCopy(name, known != nullptr ? known->m_name : "", size);
        return true;
    };
    minimap.sendPing = [](float x, float y) {
        CDataStore msg;
        msg.Put(MSG_MINIMAP_PING);
        msg.Put(x);
        msg.Put(y);
        msg.Finalize();
        ClientServices_Send(&msg);
    };
    MinimapSetImports(&minimap);

    WORLDMAPIMPORTS worldMap;
    worldMap.guidFromToken = Script_GetGUIDFromName;
    worldMap.currentArea = [] { return int32_t(State().m_areaID); };
    worldMap.signalEvent = SignalEventByName;
    worldMap.corpseLocation = CGGameUI::GetCorpseLocation;
    worldMap.partyMemberLocation = [](uint64_t guid, int32_t* mapId, float* x, float* y) {
        const CGPartyInfo::RemoteStats* stats = CGPartyInfo::IsMember(guid) ? CGPartyInfo::GetRemoteStats(guid) : nullptr;
        if (stats == nullptr) {
            return false;
        }
        *mapId = int32_t(stats->map);
        *x = stats->position[0];
        *y = stats->position[1];
        return true;
    };
    WorldMapSetImports(&worldMap);

    TAXIMAPIMPORTS taxi;
    // the flight master stays the interaction target within its reach
    taxi.setInteractTarget = [](uint64_t unit) { CGGameUI::SetInteractTarget(unit, 30.8642f); };
    taxi.clearInteractTarget = CGGameUI::ClearInteractTarget;
    taxi.startTaxi = CGPlayer_C::StartTaxi;
    taxi.gameError = DisplayErrorByKey;
    taxi.signalEvent = SignalEventByName;
    TaxiMapSetImports(&taxi);
}

// The unit's right click: the pet's attack and skinning with the spell
// book's skinning spell (the player's interaction, loot and combat are the
// objects' own).
void FillUnitInteractImports() {
    UNITINTERACTIMPORTS imports;
    imports.petAttack = CGPetInfo::PetAttackTarget;
    imports.skinningSpell = CGSpellBook::SkinningSpell;
    // the minimum points of the spell's skinning effect
    imports.skinningSkill = [](int32_t spell) -> int32_t {
        constexpr int32_t kEffectSkinning = 95;
        const SpellRec* rec = spell > 0 ? g_spellDB.GetRecord(spell) : nullptr;
        for (uint32_t e = 0; rec != nullptr && e < 3; ++e) {
            if (rec->m_Effect[e] == kEffectSkinning) {
                CGPlayer_C* player = Player();
                int32_t minimum = 0, maximum = 0;
                Spell_C_GetMinMaxPoints(rec, e, minimum, maximum,
                                        player != nullptr ? player->GetUnitField(UNIT_FIELD_LEVEL) : 0, 0, 0);
                return minimum;
            }
        }
        return 0;
    };
    imports.spellName = [](int32_t spell) -> const char* {
        const SpellRec* rec = spell > 0 ? g_spellDB.GetRecord(spell) : nullptr;
        const char* name = rec != nullptr ? rec->m_Name.Get() : nullptr;
        return name != nullptr ? name : "";
    };
    UnitInteractSetImports(&imports);
}

}  // namespace

/// Fills the tables of the world frame, the spells, chat, the unit names and
/// the maps.
void GameUIFillLibraryImports() {
    FillWorldFrameImports();
    FillSpellImports();
    FillChatHooks();
    SetChatEventSlots();
    FillUnitNameImports();
    FillMapImports();
    FillUnitInteractImports();
    FillNetImports();
}

/// Empties them: nothing below reaches a game interface that has ended.
void GameUIClearLibraryImports() {
    WorldFrameSetImports(nullptr);
    SpellUISetImports(nullptr);
    ChatSetHooks(nullptr);
    ChatSetEventSlots(nullptr);
    PlayerNameSetImports(nullptr);
    NamePlateSetImports(nullptr);
    MinimapSetImports(nullptr);
    WorldMapSetImports(nullptr);
    TaxiMapSetImports(nullptr);
    UnitInteractSetImports(nullptr);
    ClearNetImports();
}
