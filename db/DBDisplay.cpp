/*
 * Follows ids from table to table: display to model, then extra, sound and blood rows, with the
 * size class last. CreatureResolveDisplay substitutes first rows so that a chain can still be
 * filled, while CreatureModelFileName takes the first two steps without substitution. Both read
 * the global tables and copy no records.
 */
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
    // Zero is only reported here; the lookup still runs, so without a row 0 the fallback below
    // logs a second line.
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
    // Nothing is stored until display and model are both found, so a false return leaves the chain
    // at its defaults.
    chain->display = display;
    chain->model = model;
    chain->extra = g_creatureDisplayInfoExtraDB.GetRecord(display->m_ExtendedDisplayInfoID);
    chain->sound = g_creatureSoundDataDB.GetRecord(display->m_SoundID);
    // The display's own sound id goes first and the model's is the fallback; if neither finds a
    // row, sound stays null and the call still succeeds.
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
    // -1 on the display means the model's class: display -1 with model 2 gives 2. The range check
    // follows this choice, so a model value of -1 or 5 is also caught and becomes 0.
    int32_t size = display->m_SizeClass == -1 ? model->m_SizeClass : display->m_SizeClass;
    if (size < DB_SIZECLASS_SMALL || size >= DB_NUM_SIZECLASSES) {
        ConsolePrintf("Display %d has size class %d; using %d", display->m_ID, size, DB_SIZECLASS_SMALL);
        size = DB_SIZECLASS_SMALL;
    }
    chain->sizeClass = size;
    return true;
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
