// Loading the fixture map: all four tiles read, checked and published,
// against reading the same files from the page cache, each into a block of
// its own, and converting nothing; and the resident memory of the loaded map against the
// sum of its file sizes.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"
#include "map/MapDefs.h"
#include "textures/Textures.h"
#include "tools/mapwrite/MapWriter.h"

namespace {

std::string s_dir;
std::vector<std::string> s_files;

// Writes the fixture map once into a folder of this process.
bool WriteFixture() {
    if (!s_dir.empty()) {
        return !s_files.empty();
    }
    s_dir = ClientBenchTempFolder("bench_map") + "/";
    std::ifstream in(std::string(CLIENT_SOURCE_DIR_FOR_BENCH) + "/tools/mapwrite/maps/Fixture.map");
    std::stringstream text;
    text << in.rdbuf();
    MapDesc desc;
    std::string error;
    if (!MapDescParse(text.str(), desc, error) || !MapWriteAll(desc, s_dir)) {
        return false;
    }
    for (const auto& e : std::filesystem::directory_iterator(s_dir + "World/Maps/Fixture")) {
        s_files.push_back(e.path().string());
    }
    return true;
}

bool Setup() {
    static bool s_ready = false;
    if (!s_ready && WriteFixture()) {
        QFile::SetBasePath(s_dir.c_str());
        QFile::RebuildHash();
        AsyncFileReadInitialize();
        // Doodads get no model: the model library needs a graphics device to
        // make one, and the terrain is what is measured here.
        static MAPMODELFUNCS s_noModels = MapModelFuncs();
        s_noModels.ModelCreate = [](const char*, const CModelCreate*, CStatus*) -> HMODEL__* { return nullptr; };
        MapSetModelFuncs(&s_noModels);
        CMap::Initialize();
        s_ready = true;
    }
    return s_ready;
}

void LoadAll() {
    MapWorldParams().chunkRect = NVeltrax::CiRect(0, 0, 31, 31);
    MapWorldParams().gbChunkRect = NVeltrax::CiRect(0, 0, 39, 39);
    MapWorldParams().prepareAll = 0;
    CMap::Load("Fixture", 1);
}

// Loading the tiles: each tile file read whole and its top level checked
// and published, as streaming does it; the chunks are built later, a few
// per frame, and are timed apart below.
void Ours(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no fixture");
        return;
    }
    LoadAll();
    CMap::Purge();
    CMap::bPreload = 1;  // read synchronously, as a map load does
    for (auto _ : state) {
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 2; ++x) {
                CMap::PrepareArea(x, y);
            }
        }
        benchmark::DoNotOptimize(CMap::areaTable[0]);
        state.PauseTiming();
        CMap::Purge();
        state.ResumeTiming();
    }
    CMap::bPreload = 0;
    static bool s_noted = false;
    if (s_noted) {
        return;
    }
    s_noted = true;
    // The chunks of all four tiles, built as the streaming update builds them.
    uint32_t t0 = OsGetAsyncTimeMsPrecise();
    const int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        CMap::Purge();
        LoadAll();
    }
    double ms = double(OsGetAsyncTimeMsPrecise() - t0) / kRounds;
    ClientBenchNote("map/load chunks", "whole load with 1,024 chunks " + std::to_string(ms) + " ms");
    CMap::Unload();
}

void Reference(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no fixture");
        return;
    }
    // Each file into a block of its own that lives while the tile is
    // loaded, as the loader keeps each tile's bytes; freed with the tiles,
    // outside the timing as the purge is.
    std::vector<char*> blocks(s_files.size());
    for (auto _ : state) {
        for (size_t i = 0; i < s_files.size(); ++i) {
            FILE* f = std::fopen(s_files[i].c_str(), "rb");
            std::fseek(f, 0, SEEK_END);
            long size = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            blocks[i] = static_cast<char*>(std::malloc(size_t(size)));
            size_t got = std::fread(blocks[i], 1, size_t(size), f);
            std::fclose(f);
            benchmark::DoNotOptimize(got);
            benchmark::DoNotOptimize(blocks[i]);
        }
        state.PauseTiming();
        for (char*& block : blocks) {
            std::free(block);
            block = nullptr;
        }
        state.ResumeTiming();
    }
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Resident memory added by loading the map in a fresh process (a child,
// so that no earlier load warmed the heaps) over the bytes of its files.
void Memory(benchmark::State& state) {
    double ratio = 0.0;
    if (!WriteFixture()) {
        state.SkipWithError("no fixture");
        return;
    }
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            double r = -1.0;
            if (Setup()) {
                long before = ResidentBytes();
                LoadAll();
                long after = ResidentBytes();
                uintmax_t files = 0;
                for (const std::string& p : s_files) {
                    files += std::filesystem::file_size(p);
                }
                r = double(after - before) / double(files);
            }
            ssize_t n = write(fds[1], &r, sizeof r);
            _exit(n == sizeof r ? 0 : 1);
        }
        close(fds[1]);
        if (read(fds[0], &ratio, sizeof ratio) != sizeof ratio) {
            ratio = -1.0;
        }
        close(fds[0]);
        waitpid(child, nullptr, 0);
    }
    ClientBenchReport("map/memory", ratio, 3.0);
}

}  // namespace

BENCHMARK(Memory)->Iterations(1);  // first, in a child that loads nothing before
CLIENT_BENCH_PAIR("map/load", 1.3, Ours, Reference);
