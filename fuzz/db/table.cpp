// Fuzzes the table loader: the input is a table file, loaded as every record
// type whose column count and row size its header names. A loaded table
// must answer by row and by id consistently; a refused one holds nothing.

#include <cstdint>
#include <cstdlib>

#include "db/ClientDB.h"

namespace {

template <class T>
void Try(const uint8_t* data, size_t size) {
    ZynClientDB<T> table;
    char error[DB_ERROR_SIZE];
    DBLOADRESULT result = table.LoadFromMemory(data, uint32_t(size), error, sizeof error);
    if (result != DBLOAD_LOADED) {
        if (table.IsLoaded() || table.GetNumRecords() != 0 || table.GetRecordByIndex(0) != nullptr) {
            std::abort();
        }
        return;
    }
    for (int32_t row = 0; row < table.GetNumRecords(); ++row) {
        if (table.GetRecordByIndex(row) == nullptr) {
            std::abort();
        }
    }
    for (int32_t id = 0; id <= table.GetMaxID(); ++id) {
        table.GetRecord(id);
    }
    if (table.GetRecord(table.GetMaxID() + 1) != nullptr || table.GetRecord(-1) != nullptr) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 20 || size > (1u << 20)) {
        return 0;
    }
    const uint32_t columns = QLoadU32(data + 8);
    const uint32_t rowSize = QLoadU32(data + 12);
#define FUZZ_TRY_TABLE(name, object, cols, row, assigned) \
    if (columns == (cols) && rowSize == (row)) {          \
        Try<name##Rec>(data, size);                       \
    }
    CLIENTDB_CATALOGUE(FUZZ_TRY_TABLE)
#undef FUZZ_TRY_TABLE
    return 0;
}
