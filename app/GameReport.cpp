// The lines a bug report or suggestion carries about the character in the
// world: who it is, where it stands, its target and its auras.

#include "app/ClientGame.h"

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "net/NetClient.h"
#include "objects/Objects.h"

namespace {

// The sex texts by the sex byte.
const char* const kSexNames[] = {"Male", "Female", "NOSEX"};

const char* LocalName(const DBLocString* text) {
    const char* name = text != nullptr ? text->Get() : nullptr;
    return name != nullptr && name[0] != '\0' ? name : "Unknown";
}

CGUnit_C* UnitOf(uint64_t guid) {
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

}  // namespace

void ClientReportGameLines(char* report, uint32_t size) {
    if (ClntObjMgrGetCurrent() == nullptr) {
        return;
    }
    CGUnit_C* player = UnitOf(ClntObjMgrGetActivePlayer());
    if (player == nullptr) {
        return;
    }
    char line[64];
    auto add = [&](const char* text) { QStrPack(report, text, size); };

    const uint32_t bytes = player->GetUnitField(UNIT_FIELD_BYTES_0);
    const uint32_t race = bytes & 0xffu;
    const uint32_t unitClass = (bytes >> 8) & 0xffu;
    const uint32_t sex = (bytes >> 16) & 0xffu;
    const ChrRacesRec* raceRec = g_chrRacesDB.GetRecord(int32_t(race));
    const ChrClassesRec* classRec = g_chrClassesDB.GetRecord(int32_t(unitClass));
    const char* name = player->GetUnitName();
    QStrPrintf(line, sizeof line, "Character:\t%s (level %i %s %s %s)\n", name != nullptr ? name : "",
               int(player->GetUnitField(UNIT_FIELD_LEVEL)), LocalName(raceRec ? &raceRec->m_DisplayName : nullptr),
               sex < 3 ? kSexNames[sex] : "Unknown", LocalName(classRec ? &classRec->m_DisplayName : nullptr));
    add(line);

    const uint32_t mapId = uint32_t(CGPlayer_C::GetNewContinentID());
    const MapRec* map = g_mapDB.GetRecord(int32_t(mapId));
    if (map != nullptr && map->m_Directory != nullptr) {
        QStrPrintf(line, sizeof line, "Map:\t\t%u (%s)\n", mapId, map->m_Directory);
    } else {
        QStrPrintf(line, sizeof line, "Map:\t\t%u\n", mapId);
    }
    add(line);

    const char* zone = CGGameUI::GetZoneText();
    if (zone[0] != '\0') {
        QStrPrintf(line, sizeof line, "Zone:\t\t%s", zone);
        add(line);
        const char* subZone = CGGameUI::GetSubZoneText();
        if (subZone[0] != '\0') {
            QStrPrintf(line, sizeof line, " - %s", subZone);
            add(line);
        }
        add("\n");
    }

    const NVeltrax::C3Vector position = player->GetPosition();
    QStrPrintf(line, sizeof line, "Position:\t%f %f %f, %f\n", double(position.x), double(position.y),
               double(position.z), double(player->GetFacing()));
    add(line);

    if (CGUnit_C* target = UnitOf(GameUILockedTarget())) {
        const char* targetName = target->GetUnitName();
        QStrPrintf(line, sizeof line, "Target:\t%s\n", targetName != nullptr ? targetName : "");
        add(line);
    }

    add("Auras:\n");
    for (uint32_t slot = 0; slot < 56; ++slot) {
        const int32_t spell = int32_t(player->GetUnitField(UNIT_FIELD_AURA + slot));
        if (spell == 0) {
            continue;
        }
        const SpellRec* record = g_spellDB.GetRecord(spell);
        const char* spellName = record != nullptr ? record->m_Name.Get() : nullptr;
        QStrPrintf(line, sizeof line, "\t%s(%d)\n", spellName != nullptr && spellName[0] ? spellName : "UNKNOWN",
                   spell);
        add(line);
    }
}
