#include "db/DBDisplay.h"

#include "base/Quarn.h"
#include "db/DBClient.h"

namespace {

// Returns the text, or "" for null.
const char* NameOrEmpty(const char* name) { return name ? name : ""; }

}  // namespace

// Resolves the display chain. Server values that find no record are logged
// and served the first row of their table; only empty tables fail.
bool CreatureResolveDisplay(int32_t displayID, int32_t entryID, const char* unitName, CreatureDisplayChain* chain) {
    *chain = CreatureDisplayChain{};
    if (displayID == 0) {
        ConsolePrintf("Error, unit %d has displayID 0!", entryID);
    }
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(displayID);
    if (display == nullptr) {
        ConsolePrintf("NOUNITDISPLAYID|%d|%s", displayID, NameOrEmpty(unitName));
        display = g_creatureDisplayInfoDB.GetRecordByIndex(0);
        if (display == nullptr) {
            ConsolePrintf("Error, NO creature display records found");
            return false;
        }
    }
    const CreatureModelDataRec* model = g_creatureModelDataDB.GetRecord(display->m_ModelID);
    if (model == nullptr) {
        ConsolePrintf("INVALIDDISPLAYMODELRECORD|%d|%d", display->m_ModelID, display->m_ID);
        model = g_creatureModelDataDB.GetRecordByIndex(0);
        if (model == nullptr) {
            return false;
        }
    }
    chain->display = display;
    chain->model = model;
    chain->extra = g_creatureDisplayInfoExtraDB.GetRecord(display->m_ExtendedDisplayInfoID);
    chain->sound = g_creatureSoundDataDB.GetRecord(display->m_SoundID);
    if (chain->sound == nullptr) {
        chain->sound = g_creatureSoundDataDB.GetRecord(model->m_SoundID);
    }
    chain->blood = g_unitBloodLevelsDB.GetRecord(display->m_BloodID);
    if (chain->blood == nullptr) {
        chain->blood = g_unitBloodLevelsDB.GetRecord(model->m_BloodID);
    }
    if (chain->blood == nullptr) {
        chain->blood = g_unitBloodLevelsDB.GetRecordByIndex(0);
    }
    int32_t size = display->m_SizeClass == -1 ? model->m_SizeClass : display->m_SizeClass;
    if (size < DB_SIZECLASS_SMALL || size >= DB_NUM_SIZECLASSES) {
        ConsolePrintf("Display %d has size class %d; using %d", display->m_ID, size, DB_SIZECLASS_SMALL);
        size = DB_SIZECLASS_SMALL;
    }
    chain->sizeClass = size;
    return true;
}

// A new display rebuilds the model only when it is another record that names
// another model or another creature sound record.
bool CreatureDisplayNeedsRebuild(const CreatureDisplayChain& current, const CreatureDisplayChain& next) {
    if (next.display == nullptr || next.display == current.display) {
        return false;
    }
    return next.model != current.model || next.sound != current.sound;
}

// Returns the model file of a display, or "NoName" with the report line.
const char* CreatureModelFileName(int32_t displayID) {
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(displayID);
    if (display == nullptr) {
        ConsolePrintf("NOCREATUREDISPLAYIDFOUND|%d", displayID);
        return "NoName";
    }
    const CreatureModelDataRec* model = g_creatureModelDataDB.GetRecord(display->m_ModelID);
    if (model == nullptr) {
        ConsolePrintf("INVALIDDISPLAYMODELRECORD|%d|%d", display->m_ModelID, displayID);
        return "NoName";
    }
    return model->m_ModelName;
}

// Returns the model file of a game-object display, or "NoName" with the report line.
const char* GameObjectModelFileName(int32_t displayID, int32_t entryID) {
    const GameObjectDisplayInfoRec* rec = g_gameObjectDisplayInfoDB.GetRecord(displayID);
    if (rec == nullptr) {
        ConsolePrintf("NOOBJECTFILENAME|%d|%d|Game", displayID, entryID);
        return "NoName";
    }
    return rec->m_ModelName;
}

// Returns the spurt effect of the violence level's blood record; 0 without one.
int32_t CreatureBloodSpurt(const CreatureDisplayChain& chain, int32_t violence, bool front, bool flaggedHit) {
    if (chain.blood == nullptr) {
        return 0;
    }
    const int32_t level = violence < 0 ? 0 : (violence > 2 ? 2 : violence);
    const UnitBloodRec* blood = g_unitBloodDB.GetRecord(chain.blood->m_UnitBloodID[level]);
    if (blood == nullptr) {
        return 0;
    }
    const int32_t which = flaggedHit ? 1 : 0;
    return front ? blood->m_CombatBloodSpurtFront[which] : blood->m_CombatBloodSpurtBack[which];
}

// Returns the family scale: linear between the two scale levels, clamped.
float CreatureFamilyScale(const CreatureFamilyRec& family, int32_t level) {
    const int64_t span = static_cast<int64_t>(family.m_MaxScaleLevel) - family.m_MinScaleLevel;
    if (span <= 0) {
        return level >= family.m_MaxScaleLevel ? family.m_MaxScale : family.m_MinScale;
    }
    int64_t t = static_cast<int64_t>(level) - family.m_MinScaleLevel;
    if (t < 0) {
        t = 0;
    }
    if (t > span) {
        t = span;
    }
    return family.m_MinScale +
           static_cast<float>(t) / static_cast<float>(span) * (family.m_MaxScale - family.m_MinScale);
}

// Returns the larger of the model scale and the family scale.
bool CharSelectPetScale(int32_t displayID, int32_t family, int32_t level, float* scale) {
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(displayID);
    const CreatureModelDataRec* model = display ? g_creatureModelDataDB.GetRecord(display->m_ModelID) : nullptr;
    if (model == nullptr) {
        return false;
    }
    float s = display->m_CreatureModelScale * model->m_ModelScale;
    if (const CreatureFamilyRec* rec = g_creatureFamilyDB.GetRecord(family)) {
        const float f = CreatureFamilyScale(*rec, level);
        if (f > s) {
            s = f;
        }
    }
    *scale = s;
    return true;
}
