// QLogWrite against fwrite of the same formatted lines (prefix, text and
// carriage return) to a stdio stream: the cost of the log's lock, time
// prefix and buffering per line.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchRatio.h"
#include "base/Quarn.h"
#include "base/os/File.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string made = ClientBenchTempFolder("bench_log");
        OsSetExePath(made.c_str());
        QLogInitialize();
        return made;
    }();
    return folder;
}

void Ours(benchmark::State& state) {
    Folder();
    HQLOG__* log = nullptr;
    QLogCreate("ours.log", 0, &log);
    int n = 0;
    for (auto _ : state) {
        QLogWrite(log, "Unit %d hits %s for %d damage", n, "Bristled Fen Hog", n % 97);
        ++n;
    }
    QLogClose(log);
    state.SetItemsProcessed(state.iterations());
}

void Reference(benchmark::State& state) {
    FILE* file = std::fopen((Folder() + "/reference.log").c_str(), "w");
    int n = 0;
    char line[512];
    for (auto _ : state) {
        int length = std::snprintf(line, sizeof line, "%s%s%d%s%s%s%d%s\r", "3/3 14:05:09.567  ", "Unit ", n, " hits ",
                                   "Bristled Fen Hog", " for ", n % 97, " damage");
        std::fwrite(line, 1, static_cast<size_t>(length), file);
        ++n;
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

CLIENT_BENCH_PAIR("base/log_write", 2.0, Ours, Reference);
