#include "db/DBClient.h"

#include <cstdlib>

#include "base/Quarn.h"

#define CLIENTDB_DEFINE_TABLE(name, object, cols, row, assigned) ZynClientDB<name##Rec> g_##object##DB;
CLIENTDB_CATALOGUE(CLIENTDB_DEFINE_TABLE)
#undef CLIENTDB_DEFINE_TABLE

namespace {

uint32_t s_physicalDamageClassID = 0xFFFFFFFFu;
const ItemClassRec* s_weaponClassRecPtr = nullptr;
TQFixedArray<const ItemSubClassRec*> s_weaponSubClassList;
const ItemSubClassRec* s_unarmedWeaponSubclass = nullptr;
TQFixedArray<const ItemSubClassRec*> s_itemSubClassList[NUM_ITEMCLASSES];

constexpr DBTABLE s_loadOrder[NUM_STARTUP_TABLES] = {
    DBTABLE_AnimationData,
    DBTABLE_AreaPOI,
    DBTABLE_AreaTable,
    DBTABLE_AreaTrigger,
    DBTABLE_AttackAnimKits,
    DBTABLE_AttackAnimTypes,
    DBTABLE_AuctionHouse,
    DBTABLE_BankBagSlotPrices,
    DBTABLE_CameraShakes,
    DBTABLE_CharBaseInfo,
    DBTABLE_CharHairGeosets,
    DBTABLE_CharSections,
    DBTABLE_CharStartOutfit,
    DBTABLE_CharVariations,
    DBTABLE_CharacterCreateCameras,
    DBTABLE_CharacterFacialHairStyles,
    DBTABLE_ChatChannels,
    DBTABLE_ChrClasses,
    DBTABLE_ChrRaces,
    DBTABLE_Cinematic,
    DBTABLE_CinematicCamera,
    DBTABLE_CinematicSequences,
    DBTABLE_CinematicSubtitle,
    DBTABLE_CreatureDisplayInfo,
    DBTABLE_CreatureDisplayInfoExtra,
    DBTABLE_CreatureFamily,
    DBTABLE_CreatureModelData,
    DBTABLE_CreatureSoundData,
    DBTABLE_CreatureType,
    DBTABLE_DeathThudLookups,
    DBTABLE_Emotes,
    DBTABLE_EmotesText,
    DBTABLE_EmotesTextData,
    DBTABLE_EnvironmentalDamage,
    DBTABLE_Exhaustion,
    DBTABLE_Faction,
    DBTABLE_FactionGroup,
    DBTABLE_FactionTemplate,
    DBTABLE_FootprintTextures,
    DBTABLE_FootstepTerrainLookup,
    DBTABLE_GameObjectDisplayInfo,
    DBTABLE_GMTicketCategory,
    DBTABLE_GroundEffectDoodad,
    DBTABLE_GroundEffectTexture,
    DBTABLE_HelmetGeosetVisData,
    DBTABLE_ItemClass,
    DBTABLE_ItemDisplayInfo,
    DBTABLE_ItemGroupSounds,
    DBTABLE_ItemPetFood,
    DBTABLE_ItemRandomProperties,
    DBTABLE_ItemSubClass,
    DBTABLE_ItemSubClassMask,
    DBTABLE_ItemVisualEffects,
    DBTABLE_ItemVisuals,
    DBTABLE_LanguageWords,
    DBTABLE_Languages,
    DBTABLE_LoadingScreens,
    DBTABLE_LoadingScreenTaxiSplines,
    DBTABLE_Lock,
    DBTABLE_LockType,
    DBTABLE_Map,
    DBTABLE_Material,
    DBTABLE_NPCSounds,
    DBTABLE_NamesProfanity,
    DBTABLE_NamesReserved,
    DBTABLE_Package,
    DBTABLE_PageTextMaterial,
    DBTABLE_PaperDollItemFrame,
    DBTABLE_PetLoyalty,
    DBTABLE_PetPersonality,
    DBTABLE_QuestInfo,
    DBTABLE_QuestSort,
    DBTABLE_Resistances,
    DBTABLE_SheatheSoundLookups,
    DBTABLE_SkillCostsData,
    DBTABLE_SkillLineAbility,
    DBTABLE_SkillLineCategory,
    DBTABLE_SkillLine,
    DBTABLE_SkillRaceClassInfo,
    DBTABLE_SkillTiers,
    DBTABLE_SoundAmbience,
    DBTABLE_SoundCharacterMacroLines,
    DBTABLE_SoundEntries,
    DBTABLE_SoundProviderPreferences,
    DBTABLE_SoundSamplePreferences,
    DBTABLE_SoundWaterType,
    DBTABLE_SpellAuraNames,
    DBTABLE_SpellCastTimes,
    DBTABLE_SpellCategory,
    DBTABLE_SpellChainEffects,
    DBTABLE_Spell,
    DBTABLE_SpellDispelType,
    DBTABLE_SpellDuration,
    DBTABLE_SpellEffectCameraShakes,
    DBTABLE_SpellEffectNames,
    DBTABLE_SpellFocusObject,
    DBTABLE_SpellIcon,
    DBTABLE_SpellItemEnchantment,
    DBTABLE_SpellRadius,
    DBTABLE_SpellRange,
    DBTABLE_SpellShapeshiftForm,
    DBTABLE_SpellVisual,
    DBTABLE_SpellVisualEffectName,
    DBTABLE_SpellVisualKit,
    DBTABLE_StableSlotPrices,
    DBTABLE_Stationery,
    DBTABLE_StringLookups,
    DBTABLE_Talent,
    DBTABLE_TalentTab,
    DBTABLE_TaxiNodes,
    DBTABLE_TaxiPath,
    DBTABLE_TaxiPathNode,
    DBTABLE_TerrainType,
    DBTABLE_TerrainTypeSounds,
    DBTABLE_TransportAnimation,
    DBTABLE_UISoundLookups,
    DBTABLE_UnitBlood,
    DBTABLE_UnitBloodLevels,
    DBTABLE_VocalUISounds,
    DBTABLE_WMOAreaTable,
    DBTABLE_WeaponImpactSounds,
    DBTABLE_WeaponSwingSounds2,
    DBTABLE_WorldMapArea,
    DBTABLE_WorldMapContinent,
    DBTABLE_WorldMapOverlay,
    DBTABLE_WorldSafeLocs,
    DBTABLE_ZoneIntroMusicTable,
    DBTABLE_ZoneMusic,
};

// Loads one start-up table by its catalogue index.
void LoadTable(DBTABLE table) {
    switch (table) {
#define CLIENTDB_LOAD_CASE(name, object, cols, row, assigned) \
    case DBTABLE_##name: g_##object##DB.Load(); break;
        CLIENTDB_CATALOGUE(CLIENTDB_LOAD_CASE)
#undef CLIENTDB_LOAD_CASE
        default: break;
    }
}

// Ends the program with a start-up check's text as an assertion report.
void ReportCheckFailure(const char* source, int line, const char* text) {
    QErrDisplayError(QERR_ASSERTION, source, line, text, false, 1);
}

}  // namespace

// Returns the start-up tables in their load order.
const DBTABLE* ClientDBLoadOrder() { return s_loadOrder; }

// Loads and checks every start-up table and builds the subclass lists.
void ClientDBInitialize() {
    StaticDBLoadAll();
    CheckDamageClassConsistency();
    InitWeaponSubclasses();
    SDBItemSubclassInitialize();
}

// Shutdown hook: the tables and lists stay valid until the program exits.
void ClientDBShutdown() { SDBItemSubclassDestroy(); }

// Loads the 128 start-up tables in load order.
void StaticDBLoadAll() {
    for (DBTABLE table : s_loadOrder) {
        LoadTable(table);
    }
}

// Checks the damage classes: rows numbered 0 to 6 with exactly one physical.
bool ClientDBCheckDamageClasses(char* error, uint32_t errorSize, int* line) {
    int unusedLine = 0;
    int& reportLine = line != nullptr ? *line : unusedLine;
    s_physicalDamageClassID = 0xFFFFFFFFu;
    int32_t n = g_resistancesDB.GetNumRecords();
    if (n != 7) {
        ConsolePrintf("Warning: The Resistances table has the wrong number of entries");
        if (n > 7) {
            n = 7;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const ResistancesRec* rec = g_resistancesDB.GetRecordByIndex(i);
        if (rec->m_ID != i) {
            reportLine = 178;
            QStrCopy(error, "Error, the DamageClass table isn't numbered consecutively!", errorSize);
            return false;
        }
        if (rec->m_Flags & 0x1) {
            if (s_physicalDamageClassID != 0xFFFFFFFFu) {
                reportLine = 182;
                QStrCopy(error, "Error, two physical damage types found in DamageClass table!", errorSize);
                return false;
            }
            s_physicalDamageClassID = static_cast<uint32_t>(i);
        }
    }
    if (s_physicalDamageClassID == 0xFFFFFFFFu) {
        reportLine = 189;
        QStrCopy(error, "Error, no physical damage class found in DamageClass table!", errorSize);
        return false;
    }
    return true;
}

// Checks the damage-class table and finds the physical class; fatal on failure.
void CheckDamageClassConsistency() {
    char error[DB_ERROR_SIZE];
    int line = 0;
    if (!ClientDBCheckDamageClasses(error, sizeof error, &line)) {
        QErrPrepareAppFatal("DBClient", line);
        QErrDisplayAppFatal("%s", error);
    }
}

// Builds the weapon subclass list and finds the unarmed subclass.
bool ClientDBCheckWeaponSubclasses(char* error, uint32_t errorSize, int* line) {
    int unusedLine = 0;
    int& reportLine = line != nullptr ? *line : unusedLine;
    s_weaponSubClassList.Clear();
    s_unarmedWeaponSubclass = nullptr;
    // The one weapon item class: none, or more than one, is an error (the
    // pointer left null, or at the first found).
    s_weaponClassRecPtr = nullptr;
    for (int32_t i = g_itemClassDB.GetNumRecords() - 1; i >= 0; --i) {
        const ItemClassRec* rec = g_itemClassDB.GetRecordByIndex(i);
        if (rec->m_Flags & 0x1) {
            if (s_weaponClassRecPtr != nullptr) {
                reportLine = 216;
                QStrCopy(error, "!\"Error, only one entry in the ItemClass can be a weapon!\"", errorSize);
                return false;
            }
            s_weaponClassRecPtr = rec;
        }
    }
    if (s_weaponClassRecPtr == nullptr) {
        reportLine = 220;
        QStrCopy(error, "!\"Error, at least one entry in the ItemClass has to be a weapon!\"", errorSize);
        return false;
    }
    const int32_t weaponClass = s_weaponClassRecPtr->m_classID;
    int32_t highest = -1;
    uint32_t weaponRows = 0;
    uint32_t unarmedRows = 0;
    for (int32_t i = g_itemSubClassDB.GetNumRecords() - 1; i >= 0; --i) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(i);
        if (rec->m_classID == weaponClass) {
            ++weaponRows;
            if (rec->m_subClassID > highest) {
                highest = rec->m_subClassID;
            }
            if (rec->m_subClassID >= 0 && (rec->m_Flags & 0x4)) {
                ++unarmedRows;
            }
        }
    }
    // Contiguous numbers from 0 need a row each: a higher one leaves a gap,
    // found here before a list is sized from a number the file chose. The
    // unarmed checks come before the gap's, as they do on a table without one.
    if (highest >= 0 && static_cast<uint32_t>(highest) >= weaponRows) {
        if (unarmedRows != 1) {
            reportLine = unarmedRows > 1 ? 250 : 255;
            QStrCopy(error,
                     unarmedRows > 1 ? "!\"Error, only one weapon subclass can be unarmed!\""
                                     : "!\"Error, there has to be one weapon subclass that's marked as unarmed!\"",
                     errorSize);
            return false;
        }
        reportLine = 259;
        QStrCopy(error, "!\"Error, weapon subclasses in the ItemSubClass table have to be contiguous!\"", errorSize);
        return false;
    }
    // Subclass numbers index a list; a negative one cannot be placed.
    s_weaponSubClassList.SetCount(static_cast<uint32_t>(highest + 1));
    for (uint32_t s = 0; s < s_weaponSubClassList.Count(); ++s) {
        s_weaponSubClassList[s] = nullptr;
    }
    for (int32_t i = g_itemSubClassDB.GetNumRecords() - 1; i >= 0; --i) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(i);
        if (rec->m_classID != weaponClass || rec->m_subClassID < 0) {
            continue;
        }
        s_weaponSubClassList[static_cast<uint32_t>(rec->m_subClassID)] = rec;
        if (rec->m_Flags & 0x4) {
            if (s_unarmedWeaponSubclass != nullptr) {
                reportLine = 250;
                QStrCopy(error, "!\"Error, only one weapon subclass can be unarmed!\"", errorSize);
                return false;
            }
            s_unarmedWeaponSubclass = rec;
        }
    }
    if (s_unarmedWeaponSubclass == nullptr) {
        reportLine = 255;
        QStrCopy(error, "!\"Error, there has to be one weapon subclass that's marked as unarmed!\"", errorSize);
        return false;
    }
    for (uint32_t s = s_weaponSubClassList.Count(); s-- > 0;) {
        if (s_weaponSubClassList[s] == nullptr) {
            reportLine = 259;
            QStrCopy(error, "!\"Error, weapon subclasses in the ItemSubClass table have to be contiguous!\"",
                     errorSize);
            return false;
        }
    }
    return true;
}

// Builds the weapon subclass list; a malformed table ends the program.
void InitWeaponSubclasses() {
    char error[DB_ERROR_SIZE];
    int line = 0;
    if (!ClientDBCheckWeaponSubclasses(error, sizeof error, &line)) {
        ReportCheckFailure("DBClient", line, error);
    }
}

// Builds the 16 per-class subclass lists.
bool ClientDBCheckItemSubclasses(char* error, uint32_t errorSize, int* line) {
    int unusedLine = 0;
    int& reportLine = line != nullptr ? *line : unusedLine;
    uint32_t counts[NUM_ITEMCLASSES] = {};
    bool badSubclass = false;
    const int32_t n = g_itemSubClassDB.GetNumRecords();
    for (int32_t i = 0; i < n; ++i) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(i);
        if (rec->m_classID < 0) {
            continue;
        }
        if (rec->m_classID >= static_cast<int32_t>(NUM_ITEMCLASSES)) {
            reportLine = 27;
            QStrCopy(error, "rec->m_classID < NUM_ITEMCLASSES", errorSize);
            return false;
        }
        // Subclass numbers index a list: a negative one cannot be placed, and
        // one far beyond the table's size (the loader's id limit) would size
        // a list of billions of entries. Such a row is reported once every
        // class number has been checked, as placing the rows comes after.
        if (rec->m_subClassID < 0 || rec->m_subClassID > ClientDBIdLimit(n)) {
            badSubclass = true;
            continue;
        }
        uint32_t& count = counts[rec->m_classID];
        if (static_cast<uint32_t>(rec->m_subClassID) >= count) {
            count = static_cast<uint32_t>(rec->m_subClassID) + 1;
        }
    }
    if (badSubclass) {
        reportLine = 43;
        QStrCopy(error, "s_itemSubClassList[rec->m_classID].Count() > (uint)rec->m_subClassID", errorSize);
        return false;
    }
    for (uint32_t c = 0; c < NUM_ITEMCLASSES; ++c) {
        s_itemSubClassList[c].SetCount(counts[c]);
        for (uint32_t s = 0; s < counts[c]; ++s) {
            s_itemSubClassList[c][s] = nullptr;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(i);
        if (rec->m_classID >= 0) {
            s_itemSubClassList[rec->m_classID][static_cast<uint32_t>(rec->m_subClassID)] = rec;
        }
    }
    return true;
}

// Builds the per-class item subclass lists; a malformed table ends the program.
void SDBItemSubclassInitialize() {
    char error[DB_ERROR_SIZE];
    int line = 0;
    if (!ClientDBCheckItemSubclasses(error, sizeof error, &line)) {
        ReportCheckFailure("sdbItemSubclass", line, error);
    }
}

// Nothing to release: the lists live until the program exits.
void SDBItemSubclassDestroy() {}

// Returns the row (and id) of the physical damage class.
uint32_t GetPhysicalDamageClassID() {
    if (s_physicalDamageClassID == 0xFFFFFFFFu) {
        ReportCheckFailure("DBClient", 291, "s_physicalDamageClassID != 0xffffffff");
    }
    return s_physicalDamageClassID;
}

// Returns the number of weapon subclasses (highest weapon subclass + 1).
uint32_t ClientDBGetNumWeaponSubclasses() { return s_weaponSubClassList.Count(); }

// Returns the subclass number of the unarmed weapon subclass.
int32_t ClientDBGetUnarmedWeapon() {
    if (s_unarmedWeaponSubclass == nullptr) {
        ReportCheckFailure("DBClient", 321, "s_unarmedWeaponSubclass");
        return 0;
    }
    return s_unarmedWeaponSubclass->m_subClassID;
}

// Returns the weapon subclass row with that number, or null.
const ItemSubClassRec* ClientDBGetWeaponSubclass(uint32_t subClass) {
    return subClass < s_weaponSubClassList.Count() ? s_weaponSubClassList[subClass] : nullptr;
}

// Returns the subclass row of a class, or null outside the lists.
const ItemSubClassRec* SDBItemSubclassGetSubClassRec(uint32_t itemClass, uint32_t subClass) {
    if (itemClass >= NUM_ITEMCLASSES || subClass >= s_itemSubClassList[itemClass].Count()) {
        return nullptr;
    }
    return s_itemSubClassList[itemClass][subClass];
}

// Returns a fixed string of the StringLookups table, or null without its row.
const char* ClientDBStringLookup(uint32_t lookup) {
    if (lookup >= NUM_STRINGLOOKUPS) {
        ReportCheckFailure("DBClient", 284, "lookup < NUM_STRINGLOOKUPS");
        return nullptr;
    }
    const StringLookupsRec* rec = g_stringLookupsDB.GetRecord(static_cast<int32_t>(lookup));
    return rec != nullptr ? rec->m_String : nullptr;
}

namespace {

// Orders building-area rows by their three keys, each compared three-way (a
// difference of two 32-bit keys can overflow).
int CompareKeys(int32_t a1, int32_t a2, int32_t a3, const WMOAreaTableRec* rec) {
    const int32_t keys[3] = {a1, a2, a3};
    const int32_t recKeys[3] = {rec->m_WMOID, rec->m_NameSetID, rec->m_WMOGroupID};
    for (int i = 0; i < 3; ++i) {
        if (keys[i] != recKeys[i]) {
            return keys[i] < recKeys[i] ? -1 : 1;
        }
    }
    return 0;
}

struct WMOKey {
    int32_t wmoID;
    int32_t nameSetID;
    int32_t groupID;
};

int CompareWMOArea(const void* key, const void* element) {
    const WMOKey* k = static_cast<const WMOKey*>(key);
    return CompareKeys(k->wmoID, k->nameSetID, k->groupID, static_cast<const WMOAreaTableRec*>(element));
}

}  // namespace

// Finds the building-area row with exactly these keys (rows sorted by them).
bool SDBWMOAreaTableLookup(int32_t wmoID, int32_t nameSetID, int32_t groupID, const WMOAreaTableRec*& record) {
    record = nullptr;
    const int32_t n = g_wMOAreaTableDB.GetNumRecords();
    if (n <= 0) {
        return false;
    }
    const WMOKey key{wmoID, nameSetID, groupID};
    record = static_cast<const WMOAreaTableRec*>(std::bsearch(
        &key, g_wMOAreaTableDB.GetRecordByIndex(0), static_cast<size_t>(n), sizeof(WMOAreaTableRec), CompareWMOArea));
    return record != nullptr;
}

// Returns the found row's area name in the current locale, or an empty text.
const char* SDBWMOAreaTableLookup(int32_t wmoID, int32_t nameSetID, int32_t groupID) {
    const WMOAreaTableRec* rec = nullptr;
    if (!SDBWMOAreaTableLookup(wmoID, nameSetID, groupID, rec)) {
        return "";
    }
    return rec->m_AreaName.Get();
}
