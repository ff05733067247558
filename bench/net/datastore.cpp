// A record of 20 mixed fields written into and read back out of a message
// buffer, against the same fields copied one by one with memcpy into and out
// of a preallocated buffer, with the checks any message buffer must make and
// ours makes once per run of fields: the run fits the buffer before it is
// written, and the bytes were written before they are read, against the
// buffer's capacity and written size as they stand in the buffer.

#include <cstdint>
#include <cstring>

#include "BenchRatio.h"
#include "net/CDataStore.h"

namespace {

struct Record {
    uint64_t guid;
    uint32_t a, b, c, d, e;
    int32_t f, g;
    uint16_t h, i, j;
    int16_t k;
    uint8_t l, m, n, o;
    float p, q, r, s;
};

Record Sample() {
    return Record{0x1122334455667788ull, 1, 2, 3, 4, 5, -6, -7, 8, 9, 10, -11, 12, 13, 14, 15, 1.5f, 2.5f, 3.5f, 4.5f};
}

void Ours(benchmark::State& state) {
    Record in = Sample(), out = {};
    CDataStore store;
    for (auto _ : state) {
        store.Reset();
        store.Put(in.guid, in.a, in.b, in.c, in.d, in.e, in.f, in.g, in.h, in.i, in.j, in.k, in.l, in.m, in.n, in.o,
                  in.p, in.q, in.r, in.s);
        store.Finalize();
        store.Get(out.guid, out.a, out.b, out.c, out.d, out.e, out.f, out.g, out.h, out.i, out.j, out.k, out.l, out.m,
                  out.n, out.o, out.p, out.q, out.r, out.s);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

template <typename T>
inline void PutRaw(uint8_t* buf, uint32_t& pos, const T& v) {
    std::memcpy(buf + pos, &v, sizeof v);
    pos += sizeof v;
}
template <typename T>
inline void GetRaw(const uint8_t* buf, uint32_t& pos, T& v) {
    std::memcpy(&v, buf + pos, sizeof v);
    pos += sizeof v;
}

// The fields one by one; the bytes never overlap the record (said with
// restrict, as ours says it, so that adjacent fields move as wider words).
inline void PutRecord(uint8_t* __restrict buf, uint32_t& w, const Record& in) {
    PutRaw(buf, w, in.guid);
    PutRaw(buf, w, in.a);
    PutRaw(buf, w, in.b);
    PutRaw(buf, w, in.c);
    PutRaw(buf, w, in.d);
    PutRaw(buf, w, in.e);
    PutRaw(buf, w, in.f);
    PutRaw(buf, w, in.g);
    PutRaw(buf, w, in.h);
    PutRaw(buf, w, in.i);
    PutRaw(buf, w, in.j);
    PutRaw(buf, w, in.k);
    PutRaw(buf, w, in.l);
    PutRaw(buf, w, in.m);
    PutRaw(buf, w, in.n);
    PutRaw(buf, w, in.o);
    PutRaw(buf, w, in.p);
    PutRaw(buf, w, in.q);
    PutRaw(buf, w, in.r);
    PutRaw(buf, w, in.s);
}
inline void GetRecord(const uint8_t* __restrict buf, uint32_t& r, Record& out) {
    GetRaw(buf, r, out.guid);
    GetRaw(buf, r, out.a);
    GetRaw(buf, r, out.b);
    GetRaw(buf, r, out.c);
    GetRaw(buf, r, out.d);
    GetRaw(buf, r, out.e);
    GetRaw(buf, r, out.f);
    GetRaw(buf, r, out.g);
    GetRaw(buf, r, out.h);
    GetRaw(buf, r, out.i);
    GetRaw(buf, r, out.j);
    GetRaw(buf, r, out.k);
    GetRaw(buf, r, out.l);
    GetRaw(buf, r, out.m);
    GetRaw(buf, r, out.n);
    GetRaw(buf, r, out.o);
    GetRaw(buf, r, out.p);
    GetRaw(buf, r, out.q);
    GetRaw(buf, r, out.r);
    GetRaw(buf, r, out.s);
}

// The least state any reused message buffer keeps between messages: its
// bytes, their capacity, how many were written and the read position. It
// lives in memory across iterations as a buffer object does (otherwise the
// compiler folds the checks away, the capacity and the written size being
// constants of the loop).
struct RawBuffer {
    uint8_t* data;
    uint32_t capacity;
    uint32_t written;
    uint32_t read;
};

void Reference(benchmark::State& state) {
    Record in = Sample(), out = {};
    static uint8_t bytes[256];
    RawBuffer buffer = {bytes, sizeof bytes, 0, 0};
    benchmark::DoNotOptimize(buffer);
    constexpr uint32_t kRecord = 8 + 7 * 4 + 4 * 2 + 4 + 4 * 4;
    for (auto _ : state) {
        buffer.written = 0;
        uint32_t w = buffer.written;
        if (w + kRecord > buffer.capacity) {
            state.SkipWithError("buffer too small");
            break;
        }
        PutRecord(buffer.data, w, in);
        buffer.written = w;
        benchmark::ClobberMemory();
        buffer.read = 0;
        uint32_t r = buffer.read;
        if (r + kRecord > buffer.written) {
            state.SkipWithError("record not written");
            break;
        }
        GetRecord(buffer.data, r, out);
        buffer.read = r;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

}  // namespace

CLIENT_BENCH_PAIR_MEDIAN("net/datastore_record", 1.5, 5, Ours, Reference);
