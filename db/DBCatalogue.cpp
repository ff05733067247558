/*
 * Expands the table list into one constant array of descriptors and finds rows in it by enum value
 * or by file path. The array and the DBTABLE enum come from the same list, so a table's enum value
 * is also its row index. Both lookups hand out static storage that callers must not free. Locale
 * numbers are turned into four-letter codes here too, with enUS for a number outside the table.
 */
#include "db/DBCatalogue.h"

#include "base/Quarn.h"
#include "db/DBRecords.h"

uint32_t CURRENT_LANGUAGE = 0;

const char* const kLocaleCodes[8] = {"enUS", "koKR", "frFR", "deDE", "zhCN", "zhTW", "xxYY", "xxYY"};

const char* LocaleCode(int32_t locale) { return locale >= 0 && locale < 8 ? kLocaleCodes[locale] : "enUS"; }

namespace {

// The trailing comma lets the expansions stand side by side in the array's braces. AreaPOI, for
// example, gives the record name AreaPOIRec.
#define CLIENTDB_DESC(name, object, cols, row, assigned) \
    ClientDBDesc{#name "Rec",                            \
                 "DBFilesClient\\" #name ".dbc",         \
                 (cols),                                 \
                 (row),                                  \
                 (assigned),                             \
                 name##Rec::kRuns,                       \
                 name##Rec::kNumRuns,                    \
                 sizeof(name##Rec),                      \
                 DBRecordIdOffset(name##Rec::kRuns, name##Rec::kNumRuns, (assigned))},
constexpr ClientDBDesc s_catalogue[NUM_DBTABLES] = {CLIENTDB_CATALOGUE(CLIENTDB_DESC)};
#undef CLIENTDB_DESC

// Compares two game paths ignoring case and slash style.
bool SameGamePath(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a == '/' ? '\\' : *a;
        char cb = *b == '/' ? '\\' : *b;
        if (ca >= 'a' && ca <= 'z') {
            ca = static_cast<char>(ca - 32);
        }
        if (cb >= 'a' && cb <= 'z') {
            cb = static_cast<char>(cb - 32);
        }
        // With mismatches rejected first, a zero in ca below means both paths ended together, so
        // neither pointer runs past its end.
        if (ca != cb) {
            return false;
        }
        if (ca == '\0') {
            return true;
        }
    }
}

}  // namespace

// Returns the catalogue row of a record type.
const ClientDBDesc& ClientDBGetDesc(DBTABLE table) {
    QASSERT(table < NUM_DBTABLES);
    // If the assert lets a bad value through, row 0 (AnimationData) keeps the index inside the
    // array.
    return s_catalogue[table < NUM_DBTABLES ? static_cast<uint32_t>(table) : 0u];
}

// Returns the catalogue row whose file name matches, or null.
const ClientDBDesc* ClientDBFindDesc(const char* fileName) {
    if (fileName == nullptr) {
        return nullptr;
    }
    for (const ClientDBDesc& desc : s_catalogue) {
        if (SameGamePath(desc.fileName, fileName)) {
            return &desc;
        }
    }
    return nullptr;
}
