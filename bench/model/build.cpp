// Model building from a binary file, and copies of built models.
//
// model/build_complex: building a complex model (geosets, bones with key
// tracks, a light) from its file, against the work any builder must do at
// the least: reading the file, copying the geoset bytes and decoding the key
// tracks in a plain loop. model/duplicate_allocations: allocations per ModelDuplicate
// of a large file's model over those of a small file's with the same parts.

#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "model/IModel.h"
#include "model/MDLTypes.h"
#include "archive/Archive.h"

// Counts the heap blocks handed out while counting is on.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_blocks{0};
}  // namespace

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_blocks.fetch_add(1, std::memory_order_relaxed);
    }
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_blocks.fetch_add(1, std::memory_order_relaxed);
    }
    return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_blocks.fetch_add(1, std::memory_order_relaxed);
    }
    return __libc_realloc(p, n);
}

namespace {

// A little-endian byte sink for the benchmark's own file.
struct Bytes {
    std::vector<uint8_t> b;
    void U32(uint32_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void Zero(size_t n) { b.insert(b.end(), n, 0); }
    void Chunk(const char* tag, const Bytes& p) {
        Tag(tag);
        U32(uint32_t(p.b.size()));
        b.insert(b.end(), p.b.begin(), p.b.end());
    }
};

struct Shape {
    uint32_t geosets;
    uint32_t vertices;  // per geoset
    uint32_t bones;
    uint32_t keys;  // per track
};

// A complex model of the given shape: geosets of triangles, bones with a
// linear translation track and a linear rotation track each, one light.
std::vector<uint8_t> MakeFile(const Shape& s) {
    Bytes f;
    f.Tag("MDLX");
    Bytes vers;
    vers.U32(800);
    f.Chunk("VERS", vers);
    Bytes modl;
    modl.Zero(340);
    modl.F32(2.0f);
    for (int i = 0; i < 6; ++i) {
        modl.F32(i < 3 ? -1.0f : 1.0f);
    }
    modl.b.push_back(0);
    modl.U32(s.bones + 1);
    f.Chunk("MODL", modl);
    Bytes seqs;
    seqs.U32(1);
    seqs.Zero(80);
    seqs.U32(0);
    seqs.U32(uint32_t(s.keys * 10));
    seqs.Zero(140 - 88);
    f.Chunk("SEQS", seqs);
    Bytes geos;
    geos.U32(s.geosets);
    uint32_t indices = s.vertices / 3 * 3;
    for (uint32_t g = 0; g < s.geosets; ++g) {
        geos.U32(0);
        geos.Zero(12);
        geos.F32(1.0f);
        geos.U32(0);
        geos.U32(g);
        geos.U32(0);
        geos.U32(0);
        geos.U32(s.vertices);
        geos.U32(0);
        geos.U32(1);
        geos.U32(0);
        geos.U32(indices);
        geos.Zero(8);
    }
    for (uint32_t g = 0; g < s.geosets; ++g) {
        for (uint32_t v = 0; v < s.vertices; ++v) {
            geos.F32(float(v)), geos.F32(float(g)), geos.F32(0.0f);
            geos.U32(0xFF);
            geos.U32(v % s.bones);
            geos.F32(0), geos.F32(0), geos.F32(1);
            geos.Zero(16);
        }
        geos.U32(3), geos.U32(0);
        uint16_t count = uint16_t(indices), lo = 0, hi = uint16_t(s.vertices - 1);
        geos.b.insert(geos.b.end(), reinterpret_cast<uint8_t*>(&count), reinterpret_cast<uint8_t*>(&count) + 2);
        geos.b.insert(geos.b.end(), reinterpret_cast<uint8_t*>(&lo), reinterpret_cast<uint8_t*>(&lo) + 2);
        geos.b.insert(geos.b.end(), reinterpret_cast<uint8_t*>(&hi), reinterpret_cast<uint8_t*>(&hi) + 2);
        geos.Zero(2);
        for (uint32_t i = 0; i < indices; ++i) {
            uint16_t index = uint16_t(i);
            geos.b.insert(geos.b.end(), reinterpret_cast<uint8_t*>(&index), reinterpret_cast<uint8_t*>(&index) + 2);
        }
        geos.Zero(((indices + 7) / 8 * 8 - indices) * 2);
    }
    f.Chunk("GEOS", geos);
    Bytes bone;
    bone.U32(s.bones);
    for (uint32_t i = 0; i < s.bones; ++i) {
        Bytes tracks;
        tracks.Tag("KGTR");
        tracks.U32(s.keys), tracks.U32(1), tracks.U32(0xFFFFFFFFu);
        for (uint32_t k = 0; k < s.keys; ++k) {
            tracks.U32(k * 10), tracks.F32(float(k)), tracks.F32(0), tracks.F32(0);
        }
        tracks.Tag("KGRT");
        tracks.U32(s.keys), tracks.U32(1), tracks.U32(0xFFFFFFFFu);
        for (uint32_t k = 0; k < s.keys; ++k) {
            tracks.U32(k * 10), tracks.U32(0), tracks.U32(0);
        }
        bone.U32(96 + uint32_t(tracks.b.size()));
        bone.Zero(80);
        bone.U32(i);
        bone.U32(i == 0 ? 0xFFFFFFFFu : 0);
        bone.U32(0x80);
        bone.b.insert(bone.b.end(), tracks.b.begin(), tracks.b.end());
        bone.U32(0), bone.U32(0);
    }
    f.Chunk("BONE", bone);
    Bytes lite;
    lite.U32(1);
    lite.U32(4 + 96 + 44);
    lite.U32(96);
    lite.Zero(80);
    lite.U32(0), lite.U32(0), lite.U32(0x100);
    lite.Zero(44);
    f.Chunk("LITE", lite);
    Bytes pivt;
    for (uint32_t i = 0; i < s.bones + 1; ++i) {
        pivt.Zero(12);
    }
    f.Chunk("PIVT", pivt);
    return f.b;
}

const Shape kComplex = {4, 600, 40, 60};

// The folder the model files are written to, made on first use.
const std::string& InstallFolder() {
    static std::string dir;
    if (dir.empty()) {
        dir = ClientBenchTempFolder("bench_model");
        QFile::SetBasePath((dir + "/").c_str());
    }
    return dir;
}

// Writes a model file into a folder of its own and points the file layer
// there; returns the file's name.
std::string Install(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string& dir = InstallFolder();
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    QFile::RebuildHash();
    return name;
}

const CModelCreate kBlocking = {MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};

void BuildOurs(benchmark::State& state) {
    MDLFileInitialize();
    std::string name = Install("complex.mdx", MakeFile(kComplex));
    for (auto _ : state) {
        HMODEL__* model = ModelCreate(name.c_str(), &kBlocking, nullptr);
        if (model == nullptr) {
            state.SkipWithError("the model did not build");
            return;
        }
        benchmark::DoNotOptimize(model);
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        ModelCacheFlush();
    }
}

// The least any builder does: read the file from the disk, copy the
// geoset bytes out of the image and decode every key of every track into
// values. Building a model by name reads its file, so the reference reads
// it too, with a plain open and read into a block kept between turns (as
// the client's reader keeps one); without it the line weighed the client's
// file read against nothing.
void BuildReference(benchmark::State& state) {
    std::string path = InstallFolder() + "/" + Install("reference.mdx", MakeFile(kComplex));
    std::vector<uint8_t> file;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            state.SkipWithError("the reference file did not open");
            return;
        }
        std::fseek(f, 0, SEEK_END);
        long length = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        file.resize(size_t(length));
        size_t got = std::fread(file.data(), 1, file.size(), f);
        std::fclose(f);
        if (got != file.size() || got < 4) {
            state.SkipWithError("the reference file did not read");
            return;
        }
        const uint8_t* image = file.data() + 4;
        uint32_t size = uint32_t(file.size() - 4);
        const uint8_t* geos = MDLFileBinarySeek(image, size, QFourCCLE("GEOS"));
        uint32_t bytes = QLoadU32(geos);
        std::vector<uint8_t> copy(bytes);
        std::memcpy(copy.data(), geos + 4, bytes);
        const uint8_t* bone = MDLFileBinarySeek(image, size, QFourCCLE("BONE"));
        const uint8_t* p = bone + 8;
        std::vector<float> values;
        values.reserve(kComplex.bones * kComplex.keys * 7);
        for (uint32_t b = 0; b < kComplex.bones; ++b) {
            const uint8_t* end = p + QLoadU32(p);
            const uint8_t* t = p + 96;
            while (t < end) {
                uint32_t keys = QLoadU32(t + 4);
                bool rotation = std::memcmp(t, "KGRT", 4) == 0;
                t += 16;
                for (uint32_t k = 0; k < keys; ++k) {
                    if (rotation) {
                        uint64_t bits = QLoadU64(t + 4);
                        NVeltrax::C4Quaternion q =
                            NVeltrax::C4QuaternionCompressed(uint32_t(bits >> 32), uint32_t(bits));
                        values.push_back(q.x);
                        values.push_back(q.w);
                        t += 12;
                    } else {
                        values.push_back(QLoadF32(t + 4));
                        values.push_back(QLoadF32(t + 8));
                        values.push_back(QLoadF32(t + 12));
                        t += 16;
                    }
                }
            }
            p = end + 8;
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(values.data());
    }
}

CLIENT_BENCH_PAIR("model/build_complex", 3.0, BuildOurs, BuildReference);

// Heap blocks one ModelDuplicate takes for a model of the given shape.
uint64_t BlocksPerDuplicate(const Shape& shape, const char* name) {
    Install(name, MakeFile(shape));
    HMODEL__* handle = ModelCreate(name, &kBlocking, nullptr);
    const int kCopies = 50;
    std::vector<HMODEL__*> copies;
    copies.reserve(kCopies);
    g_blocks = 0;
    g_counting = true;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(ModelDuplicate(handle, 0));
    }
    g_counting = false;
    uint64_t blocks = g_blocks / kCopies;
    for (HMODEL__* c : copies) {
        HandleClose(reinterpret_cast<HOBJECT__*>(c));
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(handle));
    ModelCacheFlush();
    return blocks;
}

void DuplicateAllocations(benchmark::State& state) {
    uint64_t small = 0, large = 0;
    for (auto _ : state) {
        MDLFileInitialize();
        small = BlocksPerDuplicate({2, 30, 4, 4}, "small.mdx");
        large = BlocksPerDuplicate({2, 6000, 4, 400}, "large.mdx");
    }
    ClientBenchReport("model/duplicate_allocations", small != 0 ? double(large) / double(small) : 0.0, 1.0);
    ClientBenchNote("model/duplicate_allocations", "small file " + std::to_string(small) +
                                                       " blocks per copy, large file " + std::to_string(large) +
                                                       " blocks per copy");
}

BENCHMARK(DuplicateAllocations)->Iterations(1);

}  // namespace
