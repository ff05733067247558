// Spell visual kits played on a unit by id: as an impact on the unit,
// without the procedures a spell adds. Environmental damage (fatigue,
// drowning, lava, slime, fire) plays the kit of its type this way.

#include "db/ClientDB.h"
#include "objects/unit/Unit_C.h"

/// The kit of an id as an impact on the unit, its animation included;
/// nothing for an id without a record.
void SpellVisualsPlayKit(CGUnit_C* unit, int32_t kitId) {
    const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(kitId);
    if (unit != nullptr && kit != nullptr) {
        unit->PlayImpactKit(0, kit, true);
    }
}

void CGUnit_C::PlayEnvironmentalDamageKit(uint32_t type) {
    if (type < 6) {
        SpellVisualsPlayKit(this, GetEnvironmentalDamageKit(type));
    }
}
