#ifndef DB_DBCLIENT_H
#define DB_DBCLIENT_H

// The table objects, the start-up load with its checks, and the lookups
// derived from the tables (damage classes, weapon and item subclasses, fixed
// strings, building areas).

#include <cstdint>

#include "db/DBRecords.h"
#include "db/DBTable.h"

// One table object per record type: g_spellDB, g_wMOAreaTableDB, ...
#define CLIENTDB_DECLARE_TABLE(name, object, cols, row, assigned) extern ZynClientDB<name##Rec> g_##object##DB;
CLIENTDB_CATALOGUE(CLIENTDB_DECLARE_TABLE)
#undef CLIENTDB_DECLARE_TABLE

// Numbers of the fixed strings of StringLookups.
enum STRINGLOOKUP : uint32_t {
    STRINGLOOKUP_0 = 0,
    STRINGLOOKUP_CURSOR_MODEL = 1,  // path of the cursor model
    STRINGLOOKUP_2 = 2,
    STRINGLOOKUP_ICON_FOLDER = 3,  // folder of the inventory icons
    NUM_STRINGLOOKUPS = 4,
};

constexpr uint32_t NUM_ITEMCLASSES = 16;
// Number of start-up tables (every record type but VideoHardwareRec).
constexpr uint32_t NUM_STARTUP_TABLES = 128;

//                      interface: start-up
void ClientDBInitialize();
void ClientDBShutdown();
void StaticDBLoadAll();
void CheckDamageClassConsistency();
void InitWeaponSubclasses();
void SDBItemSubclassInitialize();
void SDBItemSubclassDestroy();
// The start-up tables in load order.
const DBTABLE* ClientDBLoadOrder();

// The checks of the start-up, returning false with the report text (and, when
// `line` is given, the line the report names) instead of ending the program
// (ClientDBInitialize reports the text as fatal).
bool ClientDBCheckDamageClasses(char* error, uint32_t errorSize, int* line = nullptr);
bool ClientDBCheckWeaponSubclasses(char* error, uint32_t errorSize, int* line = nullptr);
bool ClientDBCheckItemSubclasses(char* error, uint32_t errorSize, int* line = nullptr);

//                      interface: derived lookups
uint32_t GetPhysicalDamageClassID();
uint32_t ClientDBGetNumWeaponSubclasses();
int32_t ClientDBGetUnarmedWeapon();
const ItemSubClassRec* ClientDBGetWeaponSubclass(uint32_t subClass);
const ItemSubClassRec* SDBItemSubclassGetSubClassRec(uint32_t itemClass, uint32_t subClass);
const char* ClientDBStringLookup(uint32_t lookup);
bool SDBWMOAreaTableLookup(int32_t wmoID, int32_t nameSetID, int32_t groupID, const WMOAreaTableRec*& record);
const char* SDBWMOAreaTableLookup(int32_t wmoID, int32_t nameSetID, int32_t groupID);

#endif
