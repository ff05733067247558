// Reading every file of a large archive through the file layer, against the
// least the same work can cost: inflating (or bunzipping) the same sector
// payloads directly plus one copy, or one copy from the page cache for
// stored files. Also the heap allocations of a warm sector read.
//
// The archives are written at start-up by the archive writer (kafwrite,
// built next to this program) into the build folder.

#include <bzlib.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"

// Counting allocator: every heap request of the process passes here.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
static std::atomic<uint64_t> s_mallocs{0};
extern "C" void* malloc(size_t n) {
    s_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
    s_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
    s_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSector = 4096;

struct Bench {
    std::string path;
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;  // absolute data offsets
    std::vector<uint32_t> sizes;
    QArchive* archive = nullptr;
    uint8_t* map = nullptr;
    size_t mapSize = 0;
};

std::string Folder() {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "bench_data" / "archive").string();
}

// Files of word-like text: compresses about 3:1 with zlib.
void MakeSources(const std::string& dir, uint32_t files, uint32_t bytesEach) {
    fs::create_directories(dir);
    static const char* words[] = {"sector", "archive",  "texture", "model", "terrain", "sound",  "interface", "table",
                                  "spell",  "creature", "item",    "zone",  "map",     "object", "font",      "shader"};
    uint32_t x = 12345;
    for (uint32_t f = 0; f < files; ++f) {
        std::string text;
        text.reserve(bytesEach + 32);
        while (text.size() < bytesEach) {
            x = x * 1103515245u + 12345u;
            text += words[(x >> 16) & 15];
            text += (x >> 8) & 1 ? ' ' : '\n';
            if (((x >> 20) & 7) == 0) {
                text += std::to_string(x & 0xFFFF);
            }
        }
        text.resize(bytesEach);
        FILE* out = std::fopen((dir + "/File" + std::to_string(f) + ".txt").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

Bench Prepare(const char* method, uint32_t totalMiB) {
    Bench b;
    std::string dir = Folder();
    std::string src = dir + "/src" + std::to_string(totalMiB);
    uint32_t files = totalMiB;
    if (!fs::exists(src + "/File0.txt")) {
        MakeSources(src, files, 1u << 20);
    }
    b.path = dir + "/" + method + std::to_string(totalMiB) + ".KAF";
    if (!fs::exists(b.path)) {
        fs::path writer = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "kafwrite";
        std::string cmd = writer.string() + " " + b.path + " --dir " + src + " --method " + method;
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot write %s\n", b.path.c_str());
            std::exit(1);
        }
    }
    QFile::OpenArchive(b.path.c_str(), 0, 0, &b.archive);
    for (uint32_t f = 0; f < files; ++f) {
        b.names.push_back("File" + std::to_string(f) + ".txt");
        HQFILE file = nullptr;
        QFileOpenFileEx(static_cast<HQARCHIVE>(b.archive->handle), b.names.back().c_str(), 0, &file);
        b.offsets.push_back(QFileGetFileStartingLocation(file));
        b.sizes.push_back(QFileGetFileSize(file, nullptr));
        QFileCloseFile(file);
    }
    int fd = open(b.path.c_str(), O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    b.mapSize = size_t(st.st_size);
    b.map = static_cast<uint8_t*>(mmap(nullptr, b.mapSize, PROT_READ, MAP_PRIVATE, fd, 0));
    close(fd);
    return b;
}

Bench& Zlib() {
    static Bench b = Prepare("zlib", 64);
    return b;
}
Bench& Bzip2() {
    static Bench b = Prepare("bzip2", 16);
    return b;
}
Bench& Stored() {
    static Bench b = Prepare("stored", 64);
    return b;
}

// The destination of every read, one file's worth.
std::vector<uint8_t>& Buffer() {
    static std::vector<uint8_t> buffer(1u << 20);
    return buffer;
}

// Reads file `i` of the archive through the file layer.
void ReadOurs(Bench& b, int i) {
    uint8_t* buffer = Buffer().data();
    QFile* file = nullptr;
    QFile::OpenEx(b.archive, b.names[size_t(i)].c_str(), 0, &file);
    uint32_t got = 0;
    QFile::Read(file, buffer, b.sizes[size_t(i)], &got, nullptr, nullptr);
    QFile::Close(file);
    benchmark::DoNotOptimize(buffer);
}

// Decodes the sector payloads of file `i` straight from the mapped archive
// with the library, then copies each sector to the destination.
template <class Decode>
void ReadReference(Bench& b, int i, Decode decode) {
    static std::vector<uint8_t> sector(kSector);
    uint8_t* buffer = Buffer().data();
    const uint8_t* base = b.map + b.offsets[size_t(i)];
    const uint32_t size = b.sizes[size_t(i)];
    uint32_t count = (size + kSector - 1) / kSector;
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t from = QLoadU32(base + s * 4);
        uint32_t to = QLoadU32(base + s * 4 + 4);
        uint32_t want = std::min(kSector, size - s * kSector);
        if (to - from >= want) {
            std::memcpy(buffer + s * kSector, base + from, want);
            continue;
        }
        unsigned int n = want;
        decode(sector.data(), &n, base + from + 1, to - from - 1);
        std::memcpy(buffer + s * kSector, sector.data(), n);
    }
    benchmark::DoNotOptimize(buffer);
}

// A step is one file (1 MiB decoded): a whole pass takes about a second per
// side, long enough for the machine's load to change between two passes, so
// the sides take turns file by file, each step timed on the process's CPU
// (every thread of it).
CLIENT_BENCH_PAIR_INTERLEAVED(
    "archive/read_zlib", 1.15, 64, 3, [](int i) { ReadOurs(Zlib(), i); },
    [](int i) {
        ReadReference(Zlib(), i, [](uint8_t* out, unsigned int* n, const uint8_t* in, uint32_t len) {
            uLongf size = *n;
            uncompress(out, &size, in, len);
            *n = unsigned(size);
        });
    },
    BenchClock::ProcessCpu);

CLIENT_BENCH_PAIR_INTERLEAVED(
    "archive/read_bzip2", 1.1, 16, 4, [](int i) { ReadOurs(Bzip2(), i); },
    [](int i) {
        ReadReference(Bzip2(), i, [](uint8_t* out, unsigned int* n, const uint8_t* in, uint32_t len) {
            BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), n,
                                       const_cast<char*>(reinterpret_cast<const char*>(in)), len, 0, 0);
        });
    },
    BenchClock::ProcessCpu);

CLIENT_BENCH_PAIR_INTERLEAVED(
    "archive/read_stored", 1.3, 64, 20, [](int i) { ReadOurs(Stored(), i); },
    [](int i) {
        Bench& b = Stored();
        std::memcpy(Buffer().data(), b.map + b.offsets[size_t(i)], b.sizes[size_t(i)]);
        benchmark::DoNotOptimize(Buffer().data());
    },
    BenchClock::ProcessCpu);

// Heap allocations per sector read of a warm file (zlib and bzip2).
struct AllocationNote {
    AllocationNote() {
        benchmark::RegisterBenchmark("archive/allocations_per_sector", [](benchmark::State& state) {
            for (auto _ : state) {
            }
            for (Bench* b : {&Zlib(), &Bzip2()}) {
                QFile* file = nullptr;
                QFile::OpenEx(b->archive, b->names[0].c_str(), 0, &file);
                std::vector<uint8_t> sector(kSector);
                uint32_t got = 0;
                for (uint32_t s = 0; s < 4; ++s) {
                    QFile::Read(file, sector.data(), kSector, &got, nullptr, nullptr);
                }
                QFile::SetFilePointer(file, 0, nullptr, 0);
                uint64_t before = s_mallocs.load();
                uint32_t sectors = b->sizes[0] / kSector;
                for (uint32_t s = 0; s < sectors; ++s) {
                    QFile::Read(file, sector.data(), kSector, &got, nullptr, nullptr);
                }
                uint64_t allocations = s_mallocs.load() - before;
                QFile::Close(file);
                ClientBenchNote(
                    b == &Zlib() ? "archive/allocs_per_sector_zlib" : "archive/allocs_per_sector_bzip2",
                    std::to_string(double(allocations) / sectors) + " heap allocations per sector (target 0)");
            }
        })->Iterations(1);
    }
} s_allocationNote;

}  // namespace
