#ifndef TESTS_DB_DBTESTUTIL_H
#define TESTS_DB_DBTESTUTIL_H

// Shared helpers of the table tests: filling a client table from rows the
// test builds, through the same file image the table writer makes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "tools/dbc/DBCImage.h"

// Frees TABLE and loads ROWS into it from their file image; the load must
// succeed. A table without rows stays empty (an image of no rows is not a
// loadable table).
template <class T>
void Reload(ZynClientDB<T>& table, const std::vector<T>& rows) {
    table.Free();
    if (rows.empty()) {
        return;
    }
    const std::vector<uint8_t> image = DBCImageOf(rows);
    char error[DB_ERROR_SIZE];
    ASSERT_EQ(table.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), error, sizeof error),
              DBLOAD_LOADED)
        << error;
}

#endif
