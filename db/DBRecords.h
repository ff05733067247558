/*
 * Gathers the record headers and makes the build fail when a record's field list and its catalogue
 * row disagree. CLIENTDB_CHECK_RECORD is applied across the catalogue and compares a row's column
 * count, file size and id rule with what the record's runs add up to. A column change must
 * therefore be made in both places.
 */
#ifndef DB_DBRECORDS_H
#define DB_DBRECORDS_H

// Every record type, each checked against its catalogue row at compile time.

#include <cstddef>

#include "db/DBCatalogue.h"
#include "db/DBRecordsChar.h"
#include "db/DBRecordsItem.h"
#include "db/DBRecordsSocial.h"
#include "db/DBRecordsSound.h"
#include "db/DBRecordsSpell.h"
#include "db/DBRecordsWorld.h"

// File size and memory size are checked apart, because a string is a 32-bit offset in the row but
// a pointer in the record. The m_ID check is needed since an assigned id sits behind the columns
// instead of among them.
#define CLIENTDB_CHECK_RECORD(name, object, cols, row, assigned)                                                    \
    static_assert(name##Rec::kIdAssigned == (assigned), #name "Rec: id rule differs");                              \
    static_assert(DBRunsColumns(name##Rec::kRuns, name##Rec::kNumRuns) == (cols),                                   \
                  #name "Rec: column count differs from the catalogue");                                            \
    static_assert(DBRunsFileBytes(name##Rec::kRuns, name##Rec::kNumRuns) == (row),                                  \
                  #name "Rec: row size differs from the catalogue");                                                \
    static_assert((row) <= DB_MAX_ROW_SIZE, #name "Rec: row wider than the loader buffer");                         \
    static_assert(name##Rec::kNumRuns <= DB_MAX_RUNS, #name "Rec: too many column runs");                           \
    static_assert(sizeof(name##Rec) == DBRecordMemSize(name##Rec::kRuns, name##Rec::kNumRuns, (assigned)),          \
                  #name "Rec: fields do not follow the column kinds");                                              \
    static_assert(offsetof(name##Rec, m_ID) == DBRecordIdOffset(name##Rec::kRuns, name##Rec::kNumRuns, (assigned)), \
                  #name "Rec: m_ID is not where the id rule puts it");
CLIENTDB_CATALOGUE(CLIENTDB_CHECK_RECORD)
#undef CLIENTDB_CHECK_RECORD

// Spot checks of field placement against the column kinds (a string before an
// int lands where the kinds say, not where a 32-bit layout would).
static_assert(offsetof(SpellRec, m_Name) == 448);
static_assert(offsetof(SpellRec, m_ManaCostPct) == 448 + 4 * sizeof(DBLocString));
// The int id fills bytes 0 to 3 and four byte columns fill 4 to 7, so the ints start at 8 without
// padding.
static_assert(offsetof(CharStartOutfitRec, m_Column6) == 8);
// Two byte columns, two bytes of padding, then the assigned m_ID at 4.
static_assert(offsetof(CharBaseInfoRec, m_ID) == 4 && sizeof(CharBaseInfoRec) == 8);
static_assert(offsetof(ItemDisplayInfoRec, m_ModelName) == 8);

#endif
