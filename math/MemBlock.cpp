#include "math/MemBlock.h"

#include <cstring>

namespace NVeltrax {

/// A zero-filled block of header + size bytes; nothing is allocated for a
/// total of zero (the empty state).
CMemBlock::CMemBlock(uint32_t size_in, uint32_t header, const char* file, int line)
    : mem_(nullptr), size_(0), mem(nullptr), size(0), file_(file), line_(line), m_state(State_Empty) {
    QMATH_ASSERT(size_in <= UINT32_MAX - header, "size + header fits 32 bits");
    uint32_t total = size_in + header;
    if (total != 0) {
        mem_ = static_cast<char*>(QMemAlloc(total, file_, line_, QMEM_ZERO));
        QASSERT(mem_ != 0);
        m_state = State_Allocated;
    }
    size_ = total;
    size = size_in;
    mem = mem_ ? mem_ + header : nullptr;
}

/// Frees the allocation (an empty block frees nothing) and clears the fields.
CMemBlock::~CMemBlock() {
    if (m_state == State_Released) {
        return;
    }
    QASSERT(mem_ <= mem && size_ >= size);
    if (m_state == State_Allocated) {
        QMemFree(mem_, file_, line_, 0);
    }
    mem_ = nullptr;
    mem = nullptr;
    size_ = 0;
    size = 0;
    m_state = State_Released;
}

/// Gives the block newSize data bytes behind the same header; new bytes are
/// zero and old ones kept, and with keep false all data bytes become zero
/// whether or not the size changed. Returns 1.
int CMemBlock::Resize(uint32_t newSize, bool keep) {
    if (newSize != size) {
        QMATH_ASSERT(m_state != State_Released, "mem_ != 0");
        uint32_t header = size_ - size;
        QMATH_ASSERT(newSize <= UINT32_MAX - header, "size + header fits 32 bits");
        uint32_t total = newSize + header;
        uint32_t oldTotal = size_;
        if (total == 0) {
            // Only a headerless block can shrink to nothing: it becomes empty.
            QMemFree(mem_, file_, line_, 0);
            mem_ = nullptr;
            m_state = State_Empty;
        } else if (m_state == State_Empty) {
            mem_ = static_cast<char*>(QMemAlloc(total, file_, line_, QMEM_ZERO));
            m_state = State_Allocated;
        } else {
            mem_ = static_cast<char*>(QMemReAlloc(mem_, total, file_, line_, QMEM_ZERO));
            // The grown tail must be zero whatever the heap carried over.
            if (mem_ != nullptr && total > oldTotal) {
                std::memset(mem_ + oldTotal, 0, total - oldTotal);
            }
        }
        QMATH_ASSERT(mem_ != nullptr || total == 0, "mem_ != 0");
        mem = mem_ ? mem_ + header : nullptr;
        size_ = total;
        size = newSize;
    }
    if (!keep && size != 0) {
        std::memset(mem, 0, size);
    }
    return 1;
}

/// Byte fill; from 16 bytes on, the word-aligned fill does the bulk.
void CMemBlock::SetM_(char* dst, uint8_t value, uint32_t count) {
    if (count < 16) {
        for (uint32_t i = 0; i < count; ++i) {
            dst[i] = char(value);
        }
        return;
    }
    Set32b_(dst, value, count);
}

/// Byte fill by whole words: single bytes up to 4-byte alignment, the words
/// with the byte in all four lanes, then the 0 to 3 trailing bytes.
void CMemBlock::Set32b_(char* dst, uint8_t value, uint32_t count) {
    while (count != 0 && (reinterpret_cast<uintptr_t>(dst) & 3) != 0) {
        *dst++ = char(value);
        --count;
    }
    uint32_t word = uint32_t(value) * 0x01010101u;
    uint32_t words = count / 4;
    for (uint32_t i = 0; i < words; ++i) {
        std::memcpy(dst + 4 * size_t(i), &word, 4);
    }
    dst += 4 * size_t(words);
    for (uint32_t i = 0; i < (count & 3); ++i) {
        dst[i] = char(value);
    }
}

/// Fills byteCount / 4 words: 128-byte blocks first (from 144 bytes on),
/// then 16-byte blocks, then the remaining words.
void CMemBlock::Set32b_(uint32_t* dst, uint32_t value, uint32_t byteCount) {
    uint32_t words = byteCount / 4;
    if (byteCount >= 144) {
        for (; words >= 32; words -= 32) {
            for (int i = 0; i < 32; ++i) {
                dst[i] = value;
            }
            dst += 32;
        }
    }
    for (; words >= 4; words -= 4) {
        dst[0] = value;
        dst[1] = value;
        dst[2] = value;
        dst[3] = value;
        dst += 4;
    }
    for (; words != 0; --words) {
        *dst++ = value;
    }
}

}  // namespace NVeltrax
