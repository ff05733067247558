#include "archive/Comp.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "base/Quarn.h"

// s_decompCrit (base library) guards the shared intermediate buffer and the
// bzip2 arena.
namespace {

struct SharedBuffer {
    uint8_t* buffer;
    uint32_t size;
    bool owned;
};
SharedBuffer s_shared = {nullptr, 0, false};

inline bool Overlaps(const void* a, uint32_t asize, const void* b, uint32_t bsize) {
    const uint8_t* pa = static_cast<const uint8_t*>(a);
    const uint8_t* pb = static_cast<const uint8_t*>(b);
    return pa < pb + bsize && pb < pa + asize;
}

inline uint32_t RoundUp16(uint64_t bytes) { return static_cast<uint32_t>((bytes + 15) & ~static_cast<uint64_t>(15)); }

// A bump allocator over a fixed region, with the heap beyond it. Blocks
// inside the region are not freed one by one; the region goes as a whole.
struct Region {
    uint8_t* base;
    uint32_t size;
    uint32_t used;
    uint32_t wanted;  // bytes the last use would have liked in the region

    void* Alloc(uint64_t bytes) {
        uint32_t n = RoundUp16(bytes);
        wanted += n;
        if (base != nullptr && n <= size - used) {
            void* p = base + used;
            used += n;
            return p;
        }
        return QMemAlloc(n, "QComp", __LINE__, 0);
    }
    void Free(void* p) {
        uint8_t* b = static_cast<uint8_t*>(p);
        if (p != nullptr && !(base != nullptr && b >= base && b < base + size)) {
            QMemFree(p, "QComp", __LINE__, 0);
        }
    }
};

voidpf ZRegionAlloc(voidpf opaque, uInt items, uInt size) {
    return static_cast<Region*>(opaque)->Alloc(static_cast<uint64_t>(items) * size);
}
void ZRegionFree(voidpf opaque, voidpf address) { static_cast<Region*>(opaque)->Free(address); }
// A cleared zlib stream that allocates from `region`.
z_stream RegionStream(Region* region) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = ZRegionAlloc;
    stream.zfree = ZRegionFree;
    stream.opaque = region;
    return stream;
}

// Gives an initialised stream the whole input and the whole output at once.
void SetWholeBuffers(z_stream* stream, void* dest, uint32_t destsize, const void* source, uint32_t sourcesize) {
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream->avail_in = sourcesize;
    stream->next_out = static_cast<Bytef*>(dest);
    stream->avail_out = destsize;
}
void* BzRegionAlloc(void* opaque, int items, int size) {
    return static_cast<Region*>(opaque)->Alloc(static_cast<uint64_t>(items) * static_cast<uint64_t>(size));
}
void BzRegionFree(void* opaque, void* address) { static_cast<Region*>(opaque)->Free(address); }

// The bzip2 decoder's memory: one arena kept between calls, grown to what
// the largest stream needed, so a warm decode allocates nothing.
struct BzArena {
    uint8_t* base;
    uint32_t size;
    bool owned;
};
BzArena s_bzArena = {nullptr, 0, false};

}  // namespace

/// Reports corrupt archive data; not recoverable outside fuzzing builds.
void QCompReportCorrupt(const char* name, const char* text) {
#ifdef ARCHIVE_FATAL_RETURNS
    (void)name;
    (void)text;
#else
    QErrDisplayError(QERR_CORRUPT_DATA, name != nullptr ? name : "(archive)", -4, text, false, 1);
#endif
}

/// The shared buffer when free (grown to `size` if needed), else a private one.
void* s_AllocDecompressBuffer(uint32_t size, int* shared) {
    uint32_t bytes = size + QCOMP_SOURCE_SLACK;
    s_decompCrit.Enter();
    if (s_shared.owned) {
        s_decompCrit.Leave();
        *shared = 0;
        return QMemAlloc(bytes, "QComp", __LINE__, 0);
    }
    if (s_shared.buffer == nullptr || s_shared.size < bytes) {
        if (s_shared.buffer != nullptr) {
            QMemFree(s_shared.buffer, "QComp", __LINE__, 0);
        }
        s_shared.buffer = static_cast<uint8_t*>(QMemAlloc(bytes, "QComp", __LINE__, 0));
        s_shared.size = bytes;
    }
    s_shared.owned = true;
    *shared = 1;
    void* buffer = s_shared.buffer;
    s_decompCrit.Leave();
    return buffer;
}

/// Gives a buffer of s_AllocDecompressBuffer back: the shared one is kept.
void s_FreeDecompressBuffer(void* buffer, int shared) {
    if (buffer == nullptr) {
        return;
    }
    if (shared) {
        s_decompCrit.Enter();
        s_shared.owned = false;
        s_decompCrit.Leave();
    } else {
        QMemFree(buffer, "QComp", __LINE__, 0);
    }
}

/// Undoes the methods named by the sector's mask byte.
int QCompDecompress2(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename) {
    QARGCHECK(dest != nullptr, "QComp", __LINE__, "dest", 0);
    QARGCHECK(destsize != nullptr && *destsize >= sourcesize, "QComp", __LINE__, "destbuffersize >= sourcesize", 0);
    QARGCHECK(source != nullptr, "QComp", __LINE__, "source", 0);
    QARGCHECK(sourcesize >= 1, "QComp", __LINE__, "sourcesize >= sizeof(BYTE)", 0);

    uint32_t capacity = *destsize;
    if (sourcesize == capacity) {
        if (dest != source) {
            std::memmove(dest, source, sourcesize);
        }
        return 1;
    }
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t mask = src[0];
    if (mask & ~QCOMP_KNOWN) {
        return 0;
    }
    static const struct {
        uint8_t bit;
        QCOMPMETHOD method;
    } s_methods[6] = {
        {QCOMP_ADPCM_MONO, ImaAdpcmMonoDecompress}, {QCOMP_ADPCM_STEREO, ImaAdpcmStereoDecompress},
        {QCOMP_HUFFMAN, HuffmanDecompress},         {QCOMP_ZLIB, ZlibDecompress},
        {QCOMP_PKWARE, PkwareDecompress},           {QCOMP_BZIP2, Bzip2Decompress},
    };
    uint32_t count = 0;
    for (const auto& m : s_methods) {
        count += (mask & m.bit) ? 1 : 0;
    }
    uint8_t* out = static_cast<uint8_t*>(dest);
    uint8_t* inter = nullptr;
    int shared = 0;
    if (count >= 2 || (count == 1 && Overlaps(dest, capacity, source, sourcesize))) {
        inter = static_cast<uint8_t*>(s_AllocDecompressBuffer(capacity, &shared));
    }
    const uint8_t* input = src + 1;
    uint32_t inputsize = sourcesize - 1;
    uint32_t remaining = count;
    for (int row = 5; row >= 0; --row) {
        if (!(mask & s_methods[row].bit)) {
            continue;
        }
        --remaining;
        uint8_t* target = (remaining % 2 == 0) ? out : inter;
        uint8_t* other = (target == out) ? inter : out;
        if (Overlaps(target, capacity, input, inputsize) && other != nullptr) {
            target = other;
        }
        uint32_t size = capacity;
        s_methods[row].method(target, &size, input, inputsize, archivename);
        if (size > capacity) {
            size = capacity;
        }
        input = target;
        inputsize = size;
    }
    if (input != out) {
        std::memmove(out, input, inputsize);
    }
    *destsize = inputsize;
    s_FreeDecompressBuffer(inter, shared);
    return 1;
}

/// Inflates a whole zlib stream; 0 on success, else the zlib error (-5 for a
/// stream that did not end). Memory comes from a region on the stack.
int zlib_uncompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize) {
    alignas(16) uint8_t regionBytes[47000];
    Region region = {regionBytes, sizeof regionBytes, 0, 0};
    z_stream stream = RegionStream(&region);
    int err = inflateInit(&stream);
    if (err != Z_OK) {
        return err;
    }
    SetWholeBuffers(&stream, dest, *destsize, source, sourcesize);
    err = inflate(&stream, Z_FINISH);
    if (err == Z_STREAM_END) {
        *destsize = static_cast<uint32_t>(stream.total_out);
        inflateEnd(&stream);
        return Z_OK;
    }
    inflateEnd(&stream);
    return err == Z_OK ? Z_BUF_ERROR : err;
}

/// Deflates a whole buffer at `level`; 0 on success with the compressed size.
int zlib_compress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, int level) {
    constexpr uint32_t kRegion = 300000;
    Region region = {static_cast<uint8_t*>(QMemAlloc(kRegion, "QComp", __LINE__, 0)), kRegion, 0, 0};
    z_stream stream = RegionStream(&region);
    int err = deflateInit(&stream, level);
    if (err == Z_OK) {
        SetWholeBuffers(&stream, dest, *destsize, source, sourcesize);
        err = deflate(&stream, Z_FINISH);
        if (err == Z_STREAM_END) {
            *destsize = static_cast<uint32_t>(stream.total_out);
            err = Z_OK;
        } else if (err == Z_OK) {
            err = Z_BUF_ERROR;
        }
        deflateEnd(&stream);
    }
    QMemFree(region.base, "QComp", __LINE__, 0);
    return err;
}

/// The zlib method; a stream that does not decode is corrupt archive data.
int ZlibDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename) {
    uint32_t size = *destsize;
    int err = zlib_uncompress(dest, &size, source, sourcesize);
    if (err != 0) {
        *destsize = 0;
        QCompReportCorrupt(archivename, "ZlibDecompress");
        return 0;
    }
    *destsize = size;
    return 1;
}

/// The bzip2 method; 0 on success, and a failure is corrupt archive data.
int Bzip2Decompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename) {
    Region region = {nullptr, 0, 0, 0};
    s_decompCrit.Enter();
    bool useArena = !s_bzArena.owned;
    if (useArena) {
        s_bzArena.owned = true;
        region.base = s_bzArena.base;
        region.size = s_bzArena.size;
    }
    s_decompCrit.Leave();

    bz_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.bzalloc = BzRegionAlloc;
    stream.bzfree = BzRegionFree;
    stream.opaque = &region;
    int err = BZ2_bzDecompressInit(&stream, 0, 0);
    uint32_t produced = 0;
    if (err == BZ_OK) {
        stream.next_in = static_cast<char*>(const_cast<void*>(source));
        stream.avail_in = sourcesize;
        stream.next_out = static_cast<char*>(dest);
        stream.avail_out = *destsize;
        err = BZ2_bzDecompress(&stream);
        if (err == BZ_STREAM_END) {
            err = BZ_OK;
        } else if (err == BZ_OK) {
            err = stream.avail_out == 0 ? BZ_OUTBUFF_FULL : BZ_UNEXPECTED_EOF;
        }
        produced = *destsize - stream.avail_out;
        BZ2_bzDecompressEnd(&stream);
    }

    if (useArena) {
        s_decompCrit.Enter();
        if (region.wanted > s_bzArena.size) {
            if (s_bzArena.base != nullptr) {
                QMemFree(s_bzArena.base, "QComp", __LINE__, 0);
            }
            s_bzArena.base = static_cast<uint8_t*>(QMemAlloc(region.wanted, "QComp", __LINE__, 0));
            s_bzArena.size = region.wanted;
        }
        s_bzArena.owned = false;
        s_decompCrit.Leave();
    }

    if (err != BZ_OK) {
        *destsize = 0;
        char text[64];
        std::snprintf(text, sizeof text, "bzip2Decompress:%d", err);
        QCompReportCorrupt(archivename, text);
        return err;
    }
    *destsize = produced;
    return 0;
}
