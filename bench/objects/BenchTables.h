#ifndef BENCH_OBJECTS_BENCHTABLES_H
#define BENCH_OBJECTS_BENCHTABLES_H

// Client database tables for the object benchmarks, loaded from rows made
// in the benchmark (programs that use it link dbc_image).

#include <cstdint>
#include <vector>

#include "db/ClientDB.h"
#include "tools/dbc/DBCImage.h"

// Replaces a table's records with `rows`.
template <class T>
void BenchReloadTable(ZynClientDB<T>& table, const std::vector<T>& rows) {
    table.Free();
    const std::vector<uint8_t> image = DBCImageOf(rows);
    char error[256];
    table.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error);
}

#endif
