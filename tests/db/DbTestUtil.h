#ifndef TESTS_DB_DBTESTUTIL_H
#define TESTS_DB_DBTESTUTIL_H

// Shared helpers of the table tests: filling a client table from rows the
// test builds, through the same file image the table writer makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "tools/dbc/DBCImage.h"

// Frees TABLE and loads ROWS into it from their file image; the load must
// succeed. A table without rows stays empty.
template <class T>
void Reload(ZynClientDB<T>& table, const std::vector<T>& rows) {
    std::string error;
    ASSERT_TRUE(DBCReloadTable(table, rows, &error)) << error;
}

#endif
