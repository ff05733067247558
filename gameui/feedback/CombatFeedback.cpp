// Combat feedback and zone text: hits, misses and heals on a unit reach the
// scripts once per unit token naming it; the zone, sub-zone and minimap
// texts are kept, answered and announced when they change.

#include <lua.hpp>

#include <string>

#include "gameui/GameUIInternal.h"
#include "gameui/chat/Chat.h"
#include "gameui/feedback/FeedbackInternal.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"

using namespace gameui;

namespace {

enum : uint32_t {
    EVENT_UNIT_COMBAT = 158,
    EVENT_UNIT_SPELLMISS = 159,
    EVENT_ZONE_CHANGED = 180,
    EVENT_ZONE_CHANGED_INDOORS = 181,
    EVENT_ZONE_CHANGED_NEW_AREA = 182,
    EVENT_MINIMAP_ZONE_CHANGED = 183,
};

const char* const s_combatEvent[] = {"MISS",  "WOUND", "DODGE",  "PARRY",  "INTERRUPT",
                                     "WOUND", "EVADE", "IMMUNE", "DEFLECT"};
const char* const g_spellMissStrings[] = {"NONE",   "PHYSICAL", "RESIST",  "IMMUNE",     "EVADED",
                                          "DODGED", "PARRIED",  "BLOCKED", "TEMPIMMUNE", "DEFLECTED"};
const int32_t g_environmentalDamageTypes[] = {0, 0, 0, 2, 3, 2};

struct ZONETEXTS {
    std::string m_zoneText;
    std::string m_subZoneText;
    std::string m_realZoneText;
    std::string m_minimapZoneText;
};
ZONETEXTS s_zone;

// Fires the event once for every token naming the GUID (a copy of the
// token list: a handler may look tokens up again).
template <typename... T>
void ForEachToken(uint64_t guid, uint32_t slot, const char* format, const T&... rest) {
    if (!CGGameUI::IsInitialized()) {
        return;
    }
    uint32_t count = 0;
    char** names = Script_GetNamesFromGUID(guid, count);
    char tokens[GAMEUI_MAX_TOKENS][GAMEUI_TOKEN_CHARS];
    for (uint32_t i = 0; i < count; ++i) {
        QStrCopy(tokens[i], names[i], GAMEUI_TOKEN_CHARS);
    }
    for (uint32_t i = 0; i < count; ++i) {
        FrameScript_SignalEvent(slot, format, tokens[i], rest...);
    }
}

const char* RoundHitKind(uint32_t flags) {
    return (flags & 0x10000)    ? "ABSORB"
           : (flags & 0x8)      ? "CRITICAL"
           : (flags & 0x80000)  ? "GLANCING"
           : (flags & 0x100000) ? "CRUSHING"
                                : "";
}

const char* DamageHitKind(uint32_t flags) {
    return (flags & 0x10000) ? "ABSORB" : (flags & 0x8) ? "CRITICAL" : (flags & 0x40000) ? "BLOCK" : "";
}

// A text step of a zone report: a new non-empty text that differs (without
// regard to case) replaces the stored one; a missing one empties it.
bool UpdateText(std::string& stored, const char* text) {
    if (text != nullptr && text[0] != 0) {
        if (QStrCmpI(stored.c_str(), text) == 0) {
            return false;
        }
        stored = text;
        return true;
    }
    if (stored.empty()) {
        return false;
    }
    stored.clear();
    return true;
}

void Signal(uint32_t slot) {
    if (CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(slot);
    }
}

int Script_GetZoneText(lua_State* L) {
    lua_pushstring(L, s_zone.m_zoneText.c_str());
    return 1;
}

int Script_GetSubZoneText(lua_State* L) {
    lua_pushstring(L, s_zone.m_subZoneText.c_str());
    return 1;
}

int Script_GetMinimapZoneText(lua_State* L) {
    lua_pushstring(L, s_zone.m_minimapZoneText.c_str());
    return 1;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kZoneFunctions[] = {
    {"GetZoneText", Script_GetZoneText},
    {"GetSubZoneText", Script_GetSubZoneText},
    {"GetMinimapZoneText", Script_GetMinimapZoneText},
};
extern const uint32_t kZoneFunctionCount = sizeof kZoneFunctions / sizeof kZoneFunctions[0];

void ZoneTextReset() { s_zone = ZONETEXTS(); }

const char* ZoneText() { return s_zone.m_zoneText.c_str(); }
}  // namespace gameui

/// The zone text of the last zone report.
const char* CGGameUI::GetZoneText() { return s_zone.m_zoneText.c_str(); }

/// The sub-zone text of the last zone report.
const char* CGGameUI::GetSubZoneText() { return s_zone.m_subZoneText.c_str(); }

/// A melee round on its victim; victim states past the table show nothing.
void CGGameUI::ShowCombatFeedbackAttackRoundInfo(const ATTACKROUNDINFO& round) {
    if (round.newVictimState >= sizeof s_combatEvent / sizeof s_combatEvent[0]) {
        return;
    }
    ForEachToken(round.victim, EVENT_UNIT_COMBAT, "%s%s%s%d%d", s_combatEvent[round.newVictimState],
                 RoundHitKind(round.hitInfo), round.totalDamage, round.school[0]);
}

void CGGameUI::ShowCombatFeedback(uint64_t guid, int32_t amount, int32_t school, uint32_t flags) {
    ForEachToken(guid, EVENT_UNIT_COMBAT, "%s%s%s%d%d", "WOUND", DamageHitKind(flags), amount, school);
}

void CGGameUI::ShowHealingFeedback(uint64_t guid, int32_t amount) {
    ForEachToken(guid, EVENT_UNIT_COMBAT, "%s%s%s%d", "HEAL", "", amount);
}

/// Environmental damage on the active player; unknown kinds are dropped.
void CGGameUI::ShowCombatFeedbackEnvDmg(uint32_t kind, int32_t amount) {
    if (kind >= sizeof g_environmentalDamageTypes / sizeof g_environmentalDamageTypes[0]) {
        return;
    }
    ForEachToken(ClntObjMgrGetActivePlayer(), EVENT_UNIT_COMBAT, "%s%s%s%d%d", "WOUND", amount == 0 ? "ABSORB" : "",
                 amount, g_environmentalDamageTypes[kind]);
}

void CGGameUI::ShowSpellMissFeedback(uint64_t guid, uint32_t reason) {
    if (reason >= sizeof g_spellMissStrings / sizeof g_spellMissStrings[0]) {
        return;
    }
    ForEachToken(guid, EVENT_UNIT_SPELLMISS, "%s%s", g_spellMissStrings[reason]);
}

/// A zone report; at most one of the three zone events fires.
void CGGameUI::NewZoneFeedback(int32_t areaId, const char* zone, const char* subZone, const char* realZone,
                               int indoors) {
    GAMEUISTATE& s = State();
    bool newArea = areaId != s.m_areaID;
    bool firstReport = s.m_areaID == 0;
    s.m_areaID = areaId;
    // The first report of a world opens the map on the zone the player is in.
    if (firstReport) {
        CGWorldMap::SetMapToCurrentZone();
    }
    bool changed = UpdateText(s_zone.m_zoneText, zone);
    changed = UpdateText(s_zone.m_subZoneText, subZone) || changed;
    if (realZone != nullptr && realZone[0] != 0 && QStrCmpI(s_zone.m_realZoneText.c_str(), realZone) != 0) {
        s_zone.m_realZoneText = realZone;
        // The zone channels follow the zone, but not during or before a
        // cinematic (its end rejoins them) nor while the unit's flag 0x00100000 is set.
        uint64_t guid = ClntObjMgrGetActivePlayer();
        CGObject_C* object = guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
        if (object != nullptr && object->IsA(TYPE_UNIT) &&
            (static_cast<CGUnit_C*>(object)->GetUnitField(UNIT_FIELD_FLAGS) & 0x00100000u) == 0 &&
            FeedbackState().m_inCinematic == 0 && PlayerGetPendingCinematic() == 0) {
            CGChat::ZoneUpdate();
        }
    }
    if (newArea) {
        Signal(EVENT_ZONE_CHANGED_NEW_AREA);
    } else if (changed) {
        Signal(indoors != 0 ? EVENT_ZONE_CHANGED_INDOORS : EVENT_ZONE_CHANGED);
    }
}

void CGGameUI::SetMinimapZoneText(const char* text) {
    if (UpdateText(s_zone.m_minimapZoneText, text)) {
        Signal(EVENT_MINIMAP_ZONE_CHANGED);
    }
}
