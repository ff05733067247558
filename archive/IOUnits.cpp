/*
 * Two links of a chain of IO units that transform requests and pass them on through NextUnit().
 * The cipher unit restarts its keystream on each request, so a piece can be deciphered only from
 * the offset at which its write began; the align unit, placed above it, meets that by asking for
 * data from block starts. Ragged ends of a request go through cached blocks, which can be newer
 * than the data below until they are written back. For that reason the align unit works from its
 * own m_fileSize, read once at creation and then moved by Write and SetFileSize.
 */
#include "archive/IOUnits.h"

#include <cstring>

namespace {

void UnitAssert(const char* expression, int line) {
    QErrDisplayError(QERR_ASSERTION, "IOUnits", line, expression, false, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// ARC4

/// The ARC4 key schedule.
void QARC4PrepareKey(const void* key, uint32_t length, QARC4Key* out) {
    QARGCHECK(key != nullptr && length != 0, "QARC4", __LINE__, "data", );
    const uint8_t* k = static_cast<const uint8_t*>(key);
    for (uint32_t i = 0; i < 256; ++i) {
        out->state[i] = static_cast<uint8_t>(i);
    }
    uint8_t j = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        // The key repeats to fill the 256 steps: with a 5-byte key, step 7 uses k[2]. Key bytes
        // past the 256th have no effect.
        j = static_cast<uint8_t>(j + out->state[i] + k[i % length]);
        uint8_t t = out->state[i];
        out->state[i] = out->state[j];
        out->state[j] = t;
    }
    out->x = 0;
    out->y = 0;
}

/// XORs `length` keystream bytes over the buffer.
void QARC4ProcessBuffer(void* buffer, uint32_t length, const QARC4Key* in, QARC4Key* out) {
    // Skips a copy onto itself, which memcpy does not allow. With separate states `in` stays
    // unchanged, which lets the cipher unit begin each request from the same m_key.
    if (out != in) {
        std::memcpy(out, in, sizeof *out);
    }
    uint8_t* p = static_cast<uint8_t*>(buffer);
    uint8_t x = out->x;
    uint8_t y = out->y;
    uint8_t* s = out->state;
    for (uint32_t i = 0; i < length; ++i) {
        x = static_cast<uint8_t>(x + 1);
        uint8_t sx = s[x];
        y = static_cast<uint8_t>(y + sx);
        uint8_t sy = s[y];
        s[x] = sy;
        s[y] = sx;
        // The index is the sum of the two swapped values modulo 256, so 200 + 100 selects s[44].
        // XOR undoes itself, so one routine both enciphers and deciphers.
        p[i] ^= s[static_cast<uint8_t>(sx + sy)];
    }
    out->x = x;
    out->y = y;
}

/// A cipher unit over `below`, which must exist.
IOARC4Unit* IOARC4Unit::Create(const IOARC4Param& param, IOUnit* below) {
    if (below == nullptr) {
        UnitAssert("!\"IOARC4Unit::Create: The ARC4 unit cannot be the last unit in the IO chain.\"", __LINE__);
        return nullptr;
    }
    // Refused quietly here, because QARC4PrepareKey treats an empty key as a fatal argument error.
    if (param.key == nullptr || param.keyLength == 0) {
        return nullptr;
    }
    return QNEW IOARC4Unit(param, below);
}

IOARC4Unit::IOARC4Unit(const IOARC4Param& param, IOUnit* below)
    : IOUnit(below), m_maxWrite(param.maxWrite), m_scratch(nullptr) {
    QARC4PrepareKey(param.key, param.keyLength, &m_key);
    // With maxWrite 0 there is no scratch buffer, and Write refuses every request longer than zero
    // bytes.
    if (m_maxWrite != 0) {
        m_scratch = static_cast<uint8_t*>(QMemAlloc(m_maxWrite, __FILE__, __LINE__, 0));
    }
}

/// Frees the scratch buffer and wipes the key.
IOARC4Unit::~IOARC4Unit() {
    if (m_scratch != nullptr) {
        QMemFree(m_scratch, __FILE__, __LINE__, 0);
    }
    // A plain memset on a dying object may be optimised away; explicit_bzero is not.
    explicit_bzero(&m_key, sizeof m_key);
}

/// Reads through the unit below and deciphers what arrived.
bool IOARC4Unit::Read(void* buffer, int64_t offset, uint32_t bytes, uint32_t* bytesRead) {
    if (!NextUnit()->Read(buffer, offset, bytes, bytesRead)) {
        return false;
    }
    QARC4Key state;
    // Only the bytes that arrived are deciphered; without a count pointer the whole request is
    // taken to have arrived.
    QARC4ProcessBuffer(buffer, bytesRead != nullptr ? *bytesRead : bytes, &m_key, &state);
    explicit_bzero(&state, sizeof state);
    return true;
}

/// Enciphers a copy and writes it below; larger than the largest write fails.
bool IOARC4Unit::Write(const void* data, int64_t offset, uint32_t bytes) {
    // m_scratch holds m_maxWrite bytes, so this limit also bounds the copy that follows.
    if (bytes > m_maxWrite) {
        return false;
    }
    std::memcpy(m_scratch, data, bytes);
    QARC4Key state;
    QARC4ProcessBuffer(m_scratch, bytes, &m_key, &state);
    explicit_bzero(&state, sizeof state);
    return NextUnit()->Write(m_scratch, offset, bytes);
}

bool IOARC4Unit::Flush() { return NextUnit()->Flush(); }

// The cipher turns each byte into one byte, so sizes and offsets are the same above and below this
// unit.
bool IOARC4Unit::GetFileSize(int64_t* size) { return NextUnit()->GetFileSize(size); }

bool IOARC4Unit::SetFileSize(int64_t size) { return NextUnit()->SetFileSize(size); }

// Data read directly through a handle would still be enciphered, so none is offered. An align unit
// above this one reports 0 as well, since it asks here.
uintptr_t IOARC4Unit::Win32Handle() { return 0; }

// ---------------------------------------------------------------------------
// Alignment

/// An align unit over `below`; null when the unit below has no size or the
/// parameters make no blocks.
IOAlignUnit* IOAlignUnit::Create(const IOAlignParam& param, IOUnit* below) {
    if (below == nullptr) {
        UnitAssert("!\"IOAlignUnit::Create: The Align unit needs to be followed by another unit.\"", __LINE__);
        return nullptr;
    }
    // A zero block size would divide by zero in the constructor, and without entries
    // GetCachedBlock would have no last entry to reuse.
    if (param.blockSize == 0 || param.cacheEntries == 0) {
        return nullptr;
    }
    int64_t size = 0;
    if (!below->GetFileSize(&size)) {
        return nullptr;
    }
    return QNEW IOAlignUnit(param, size, below);
}

// Brings alignOffset into 0..blockSize-1 even when it is negative, as % keeps the sign: with
// blocks of 4096, -100 becomes (-100 + 4096) % 4096 = 3996. One allocation backs all blocks, and
// each entry carries its block pointer along when entries are reordered.
IOAlignUnit::IOAlignUnit(const IOAlignParam& param, int64_t fileSize, IOUnit* below)
    : IOUnit(below),
      m_origin(((param.alignOffset % param.blockSize) + param.blockSize) % param.blockSize),
      m_blockSize(param.blockSize),
      m_wholeMiddle(param.wholeMiddle),
      m_fileSize(fileSize),
      m_entryCount(param.cacheEntries) {
    m_entries = static_cast<IOCacheEntry*>(
        QMemAlloc(m_entryCount * static_cast<uint32_t>(sizeof(IOCacheEntry)), __FILE__, __LINE__, 0));
    m_blocks = static_cast<uint8_t*>(QMemAlloc(m_blockSize * m_entryCount, __FILE__, __LINE__, QMEM_ZERO));
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        m_entries[i] = {-1, false, m_blocks + static_cast<size_t>(i) * m_blockSize};
    }
}

/// Writes dirty blocks back and frees the cache.
IOAlignUnit::~IOAlignUnit() {
    // Has to come before the frees: dirty entries still point into m_blocks.
    Flush();
    QMemFree(m_blocks, __FILE__, __LINE__, 0);
    QMemFree(m_entries, __FILE__, __LINE__, 0);
}

/// Start of the block holding `offset` (offset >= origin).
int64_t IOAlignUnit::BlockStart(int64_t offset) const {
    // With origin 512 and blocks of 4096, offset 5000 gives 512 + 4096 * 1 = 4608. Division
    // truncates toward zero, so an offset below the origin would round up, which is why Read and
    // Write turn those away first.
    return m_origin + static_cast<int64_t>(m_blockSize) * ((offset - m_origin) / m_blockSize);
}

/// Walks the entries; a hook for debugging the cache, silent here.
void IOAlignUnit::DumpCacheState() const {}

/// Moves entry `index` to the front, the entries before it back by one.
void IOAlignUnit::MoveCacheEntryToHead(uint32_t index) {
    IOCacheEntry entry = m_entries[index];
    for (uint32_t i = index; i > 0; --i) {
        m_entries[i] = m_entries[i - 1];
    }
    m_entries[0] = entry;
}

/// Writes a dirty entry back (never past the end of the file).
bool IOAlignUnit::CleanCacheEntry(uint32_t index) {
    IOCacheEntry& entry = m_entries[index];
    if (!entry.dirty) {
        return true;
    }
    entry.dirty = false;
    // The file's last block may be partial: with a size of 10000, the block at 8192 writes 1808
    // bytes. A full block would make the file below longer than m_fileSize.
    int64_t length = m_fileSize - entry.offset;
    if (length > m_blockSize) {
        length = m_blockSize;
    }
    if (length <= 0) {
        return true;
    }
    return NextUnit()->Write(entry.block, entry.offset, static_cast<uint32_t>(length));
}

/// Empties an entry and moves it to the end, next in line for reuse.
void IOAlignUnit::InvalidateCacheEntry(uint32_t index) {
    // Pending changes are dropped, not written. Later entries move up one place, so a loop that
    // invalidates has to run from the end downwards or it would skip the entry that moved into
    // `index`.
    IOCacheEntry entry = m_entries[index];
    entry.offset = -1;
    entry.dirty = false;
    for (uint32_t i = index; i + 1 < m_entryCount; ++i) {
        m_entries[i] = m_entries[i + 1];
    }
    m_entries[m_entryCount - 1] = entry;
}

/// The cached block at `blockOffset`, read from below when not cached; it
/// becomes the most recently used.
uint8_t* IOAlignUnit::GetCachedBlock(int64_t blockOffset, bool markDirty) {
    uint32_t index = 0;
    while (index < m_entryCount && m_entries[index].offset != blockOffset) {
        ++index;
    }
    if (index == m_entryCount) {
        // The last entry is the one reused. It is cleaned while its offset still names the old
        // block, because CleanCacheEntry writes to entry.offset.
        index = m_entryCount - 1;
        CleanCacheEntry(index);
        m_entries[index].offset = blockOffset;
        uint32_t got = 0;
        NextUnit()->Read(m_entries[index].block, blockOffset, m_blockSize, &got);
    }
    MoveCacheEntryToHead(index);
    if (markDirty) {
        m_entries[0].dirty = true;
    }
    DumpCacheState();
    // The pointer holds good only until a later miss reuses this entry, so callers copy at once.
    return m_entries[0].block;
}

/// Reads up to the end of the file; head and tail through the cache.
bool IOAlignUnit::Read(void* buffer, int64_t offset, uint32_t bytes, uint32_t* bytesRead) {
    // A read starting exactly at the end of the file fails; it does not succeed with zero bytes.
    if (offset < m_origin || offset >= m_fileSize) {
        return false;
    }
    // A caller that passes no count could not learn of a short read, so the full range must exist.
    if (bytesRead == nullptr && offset + bytes > m_fileSize) {
        return false;
    }
    int64_t left = m_fileSize - offset;
    uint32_t n = left < bytes ? static_cast<uint32_t>(left) : bytes;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t pos = offset;
    uint32_t rem = n;
    // Example with origin 0 and blocks of 4096, for 10000 bytes at 5000: the head takes 3192 bytes
    // from the block at 4096, the middle is the one block at 8192, and the tail takes 2712 bytes
    // from the block at 12288.
    int64_t start = BlockStart(pos);
    if (pos != start) {
        uint32_t take = static_cast<uint32_t>(start + m_blockSize - pos);
        take = take < rem ? take : rem;
        std::memcpy(out, GetCachedBlock(start, false) + (pos - start), take);
        out += take;
        pos += take;
        rem -= take;
    }
    uint32_t whole = rem / m_blockSize;
    if (whole != 0) {
        int64_t end = pos + static_cast<int64_t>(whole) * m_blockSize;
        // Dirty blocks are newer than the data below, so they go down before the direct read. Both
        // pos and end are block boundaries, so a cached block lies wholly inside the range or
        // outside it.
        for (uint32_t i = 0; i < m_entryCount; ++i) {
            if (m_entries[i].offset >= pos && m_entries[i].offset < end) {
                CleanCacheEntry(i);
            }
        }
        // A single request does not suit a cipher unit below: its keystream restarts per request,
        // so the second block would meet keystream byte 4096 instead of byte 0. KafArchive.cpp
        // passes false for its keyed chain.
        if (m_wholeMiddle) {
            if (!NextUnit()->Read(out, pos, whole * m_blockSize, nullptr)) {
                return false;
            }
        } else {
            for (uint32_t b = 0; b < whole; ++b) {
                if (!NextUnit()->Read(out + static_cast<size_t>(b) * m_blockSize,
                                      pos + static_cast<int64_t>(b) * m_blockSize, m_blockSize, nullptr)) {
                    return false;
                }
            }
        }
        out += static_cast<size_t>(whole) * m_blockSize;
        pos = end;
        rem -= whole * m_blockSize;
    }
    if (rem != 0) {
        std::memcpy(out, GetCachedBlock(pos, false), rem);
    }
    if (bytesRead != nullptr) {
        *bytesRead = n;
    }
    return true;
}

/// Writes; head and tail into cached blocks, whole blocks straight below.
bool IOAlignUnit::Write(const void* data, int64_t offset, uint32_t bytes) {
    if (offset < m_origin) {
        return false;
    }
    // Grown before any block is touched, because CleanCacheEntry cuts its writes at m_fileSize and
    // would leave out the new bytes.
    if (offset + bytes > m_fileSize) {
        m_fileSize = offset + bytes;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    int64_t pos = offset;
    uint32_t rem = bytes;
    int64_t start = BlockStart(pos);
    // The test on rem keeps a zero-length write from loading a block and marking it dirty.
    if (pos != start && rem != 0) {
        uint32_t take = static_cast<uint32_t>(start + m_blockSize - pos);
        take = take < rem ? take : rem;
        std::memcpy(GetCachedBlock(start, true) + (pos - start), in, take);
        in += take;
        pos += take;
        rem -= take;
    }
    uint32_t whole = rem / m_blockSize;
    if (whole != 0) {
        int64_t end = pos + static_cast<int64_t>(whole) * m_blockSize;
        // These blocks are about to be overwritten in full. Left in the cache, they would serve
        // old data to later reads, and a dirty one would be written over the new data.
        for (uint32_t i = m_entryCount; i-- > 0;) {
            if (m_entries[i].offset >= pos && m_entries[i].offset < end) {
                InvalidateCacheEntry(i);
            }
        }
        if (m_wholeMiddle) {
            if (!NextUnit()->Write(in, pos, whole * m_blockSize)) {
                return false;
            }
        } else {
            for (uint32_t b = 0; b < whole; ++b) {
                if (!NextUnit()->Write(in + static_cast<size_t>(b) * m_blockSize,
                                       pos + static_cast<int64_t>(b) * m_blockSize, m_blockSize)) {
                    return false;
                }
            }
        }
        in += static_cast<size_t>(whole) * m_blockSize;
        pos = end;
        rem -= whole * m_blockSize;
    }
    if (rem != 0) {
        std::memcpy(GetCachedBlock(pos, true), in, rem);
    }
    return true;
}

/// Writes every dirty block back in offset order (the entries stay sorted).
bool IOAlignUnit::Flush() {
    // Insertion sort by offset; empty entries (-1) gather at the front and are never dirty. This
    // replaces the order of recent use, so the block with the highest offset is the next to be
    // reused.
    for (uint32_t i = 1; i < m_entryCount; ++i) {
        IOCacheEntry entry = m_entries[i];
        uint32_t j = i;
        while (j > 0 && m_entries[j - 1].offset > entry.offset) {
            m_entries[j] = m_entries[j - 1];
            --j;
        }
        m_entries[j] = entry;
    }
    bool ok = true;
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        // The call stands left of && so that one failure does not keep the remaining blocks from
        // being written.
        ok = CleanCacheEntry(i) && ok;
    }
    return ok;
}

/// The unit's own idea of the size (writes may have grown it).
bool IOAlignUnit::GetFileSize(int64_t* size) {
    *size = m_fileSize;
    return true;
}

/// Cuts or grows the file; a cut zeroes the cached tail of the new last block.
bool IOAlignUnit::SetFileSize(int64_t size) {
    if (size < m_fileSize) {
        bool anyLeft = size > m_origin;
        // The last byte kept is size - 1, so with blocks of 4096 from 0 a cut to 5000 and a cut to
        // 8192 both give 4096. When nothing is left, m_origin - 1 lies before every block and all
        // cached ones are dropped.
        int64_t last = anyLeft ? BlockStart(size - 1) : m_origin - 1;
        for (uint32_t i = m_entryCount; i-- > 0;) {
            IOCacheEntry& entry = m_entries[i];
            if (entry.offset < 0) {
                continue;
            }
            if (entry.offset > last) {
                InvalidateCacheEntry(i);
            } else if (entry.offset == last) {
                // For a cut to 5000, keep is 904 and the other 3192 bytes are cleared, so the
                // cached block cannot bring old data back if the file grows again.
                uint32_t keep = static_cast<uint32_t>(size - last);
                std::memset(entry.block + keep, 0, m_blockSize - keep);
            }
        }
        DumpCacheState();
    }
    m_fileSize = size;
    return NextUnit()->SetFileSize(size);
}

uintptr_t IOAlignUnit::Win32Handle() { return NextUnit()->Win32Handle(); }

// ---------------------------------------------------------------------------
// Creators

IOUnit* IOUnitMake(const IOARC4Param& param, IOUnit* below) { return IOARC4Unit::Create(param, below); }

IOUnit* IOUnitMake(const IOAlignParam& param, IOUnit* below) { return IOAlignUnit::Create(param, below); }
