// The table start-up against the file layer alone: ClientDBInitialize on a
// generated set of real size (Spell at 10,000 rows, the other tables at 400)
// against reading the same files through QFile and copying them once. Also
// the resident memory the loaded tables take against the files' total size.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"

namespace {

// Writes one table file: `rows` rows, ids from column 1 (rows numbered from
// `firstID`), every text column pointing at one sample text.
uint64_t WriteTable(const std::string& dir, const ClientDBDesc& desc, uint32_t rows, int32_t firstID,
                    void (*edit)(uint32_t row, uint8_t* data)) {
    static const char kText[] = "\0Sample text of a table row";
    std::vector<uint8_t> image(20 + static_cast<size_t>(rows) * desc.rowSize + sizeof kText);
    QStoreU32(&image[0], DB_TABLE_MAGIC);
    QStoreU32(&image[4], rows);
    QStoreU32(&image[8], desc.numColumns);
    QStoreU32(&image[12], desc.rowSize);
    QStoreU32(&image[16], sizeof kText);
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* row = &image[20 + static_cast<size_t>(r) * desc.rowSize];
        uint32_t off = 0;
        for (uint32_t i = 0; i < desc.numRuns; ++i) {
            for (uint32_t c = 0; c < desc.runs[i].count; ++c) {
                if (desc.runs[i].kind == DBCOL_STRING) {
                    QStoreU32(row + off, 1);
                } else if (desc.runs[i].kind == DBCOL_LOCSTR) {
                    QStoreU32(row + off, 1);
                }
                off += DBColFileBytes(desc.runs[i].kind);
            }
        }
        if (!desc.idAssigned) {
            QStoreU32(row, static_cast<uint32_t>(firstID + static_cast<int32_t>(r)));
        }
        if (edit != nullptr) {
            edit(r, row);
        }
    }
    std::memcpy(&image[20 + static_cast<size_t>(rows) * desc.rowSize], kText, sizeof kText);
    const char* name = std::strrchr(desc.fileName, '\\') + 1;
    FILE* f = std::fopen((dir + "/DBFilesClient/" + name).c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    return image.size();
}

struct BenchSet {
    std::string dir;
    uint64_t totalBytes = 0;
};

const BenchSet& Set() {
    static BenchSet set = [] {
        BenchSet s;
        s.dir = ClientBenchTempFolder("dbbench");
        mkdir((s.dir + "/DBFilesClient").c_str(), 0755);
        for (uint32_t t = 0; t < NUM_DBTABLES; ++t) {
            const DBTABLE table = static_cast<DBTABLE>(t);
            const ClientDBDesc& desc = ClientDBGetDesc(table);
            if (table == DBTABLE_Resistances) {
                s.totalBytes += WriteTable(s.dir, desc, 7, 0,
                                           [](uint32_t r, uint8_t* row) { QStoreU32(row + 4, r == 0 ? 1u : 0u); });
            } else if (table == DBTABLE_ItemClass) {
                s.totalBytes += WriteTable(s.dir, desc, 1, 0, [](uint32_t, uint8_t* row) {
                    QStoreU32(row, 2);
                    QStoreU32(row + 8, 1);
                });
            } else if (table == DBTABLE_ItemSubClass) {
                s.totalBytes += WriteTable(s.dir, desc, 20, 0, [](uint32_t r, uint8_t* row) {
                    QStoreU32(row, 2);
                    QStoreU32(row + 4, r);
                    QStoreU32(row + 16, r == 0 ? 4u : 0u);
                });
            } else if (table != DBTABLE_VideoHardware) {
                s.totalBytes += WriteTable(s.dir, desc, table == DBTABLE_Spell ? 10000 : 400, 1, nullptr);
            }
        }
        QFile::SetBasePath(s.dir.c_str());
        return s;
    }();
    return set;
}

void FreeAll() {
#define CLIENTDB_BENCH_FREE(name, object, cols, row, assigned) g_##object##DB.Free();
    CLIENTDB_CATALOGUE(CLIENTDB_BENCH_FREE)
#undef CLIENTDB_BENCH_FREE
}

// Resident set size in bytes.
uint64_t Resident() {
    unsigned long pages = 0;
    unsigned long resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// One pass of the reference: each start-up table's file read through QFile
// and copied once.
void ReferencePass(std::vector<uint8_t>& buffer, std::vector<uint8_t>& copy) {
    for (uint32_t i = 0; i < NUM_STARTUP_TABLES; ++i) {
        const ClientDBDesc& desc = ClientDBGetDesc(ClientDBLoadOrder()[i]);
        QFile* file = nullptr;
        if (!QFile::Open(desc.fileName, &file)) {
            continue;
        }
        const uint32_t size = QFile::GetFileSize(file, nullptr);
        buffer.resize(size);
        copy.resize(size);
        uint32_t got = 0;
        QFile::Read(file, buffer.data(), size, &got, nullptr, nullptr);
        QFile::Close(file);
        std::memcpy(copy.data(), buffer.data(), got);
        benchmark::DoNotOptimize(copy.data());
    }
}

// A start-up takes a few milliseconds, and a loaded machine moved whole runs
// of one side by a third: the two sides take turns, one start-up against one
// reference pass, which goes first alternating, each timed on the process's
// CPU (the kernel's reading for it included); the ratio is the median over
// the turns. Freeing the tables between our turns is not timed.
constexpr int kTurns = 200;

void Turns(benchmark::State& state) {
    Set();
    const uint64_t before = Resident();
    ClientDBInitialize();
    const uint64_t after = Resident();
    ClientBenchReport("db/resident_memory",
                      static_cast<double>(after > before ? after - before : 0) / static_cast<double>(Set().totalBytes),
                      1.6);
    FreeAll();
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> copy;
    // Untimed: the files in the page cache, both sides' memory.
    ReferencePass(buffer, copy);
    std::vector<double> ratios;
    uint64_t turn = 0;
    for (auto _ : state) {
        for (int step = 0; step < kTurns; ++step, ++turn) {
            const double ratio = ClientBenchTurn(
                turn, BenchClock::ProcessCpu,
                [&](int side) {
                    if (side == 0) {
                        ClientDBInitialize();
                    } else {
                        ReferencePass(buffer, copy);
                    }
                    return true;
                },
                [](int side) {
                    if (side == 0) {
                        FreeAll();
                    }
                });
            if (ratio > 0.0) {
                ratios.push_back(ratio);
            }
        }
    }
    ClientBenchReport("db/initialize", ClientBenchMedian(ratios), 2.0);
}

BENCHMARK(Turns)->Name("db/initialize/turns")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
