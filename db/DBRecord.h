#ifndef DB_DBRECORD_H
#define DB_DBRECORD_H

// How record types are declared. A record's columns are listed once, as a
// field macro DBFIELDS_<Name>(F, A) of F(kind, field) for one column and
// A(kind, field, count) for a run of like columns; DB_RECORD turns the list
// into the structure (one field per column, in column order) and into the
// column-kind runs the catalogue and the loader use. The in-memory record is
// not the file row: strings are pointers here, 32-bit offsets in the file.

#include <cstdint>

#include "db/DBCatalogue.h"

// The locale slot (0 to 7) in which every localized text is read.
extern uint32_t CURRENT_LANGUAGE;

// The code of each locale slot ("enUS" and so on), as the install's folders
// and the configuration's Language and Country keys name them.
extern const char* const kLocaleCodes[8];
// The code of a locale slot; "enUS" for a value outside the table.
const char* LocaleCode(int32_t locale);

// A localized string: one text per locale slot and the locale-flags column.
struct DBLocString {
    const char* m_text[8];
    uint32_t m_flags;

    // The text of the current locale slot; never null for a loaded record.
    const char* Get() const { return m_text[CURRENT_LANGUAGE & 7u]; }
    operator const char*() const { return Get(); }
    const char* operator[](uint32_t slot) const { return m_text[slot & 7u]; }
};
static_assert(sizeof(DBLocString) == DBColMemBytes(DBCOL_LOCSTR));

#define DB_TYPE_INT   int32_t
#define DB_TYPE_FLAGS uint32_t
#define DB_TYPE_FLOAT float
#define DB_TYPE_STR   const char*
#define DB_TYPE_LOC   DBLocString
#define DB_TYPE_BYTE  uint8_t

#define DB_KIND_INT   DBCOL_INT
#define DB_KIND_FLAGS DBCOL_FLAGS
#define DB_KIND_FLOAT DBCOL_FLOAT
#define DB_KIND_STR   DBCOL_STRING
#define DB_KIND_LOC   DBCOL_LOCSTR
#define DB_KIND_BYTE  DBCOL_BYTE

#define DB_DECL_F(kind, field)        DB_TYPE_##kind field;
#define DB_DECL_A(kind, field, count) DB_TYPE_##kind field[count];
#define DB_RUN_F(kind, field)         DBColumnRun{DB_KIND_##kind, 1},
#define DB_RUN_A(kind, field, count)  DBColumnRun{DB_KIND_##kind, count},

#define DB_ASSIGNED_ID_true int32_t m_ID;
#define DB_ASSIGNED_ID_false

// Declares <Name>Rec from DBFIELDS_<Name>; `assigned` is true or false as in
// the catalogue. The record interface of the typed table: file name, column
// count, row size and the id rule come from the catalogue row.
#define DB_RECORD(Name, assigned)                                                      \
    struct Name##Rec {                                                                 \
        DBFIELDS_##Name(DB_DECL_F, DB_DECL_A) DB_ASSIGNED_ID_##assigned                \
                                                                                       \
            static constexpr DBTABLE kTable = DBTABLE_##Name;                          \
        static constexpr bool kIdAssigned = assigned;                                  \
        static constexpr DBColumnRun kRuns[] = {DBFIELDS_##Name(DB_RUN_F, DB_RUN_A)};  \
        static constexpr uint32_t kNumRuns = sizeof(kRuns) / sizeof(kRuns[0]);         \
                                                                                       \
        static const char* GetFilename() { return ClientDBGetDesc(kTable).fileName; }  \
        static uint32_t GetNumColumns() { return ClientDBGetDesc(kTable).numColumns; } \
        static uint32_t GetRowSize() { return ClientDBGetDesc(kTable).rowSize; }       \
        static bool NeedIDAssigned() { return kIdAssigned; }                           \
        int32_t GetID() const { return m_ID; }                                         \
    }

#endif
