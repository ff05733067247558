#ifndef MATH_MEMBLOCK_H
#define MATH_MEMBLOCK_H

// A resizable, zero-initialised memory block with room for a header in front
// of its data, and the library's fast byte and word fills. Every allocation,
// reallocation and free of a block reports the site given at construction.
//
// A block is in one of three states: allocated (a heap block of header + data
// bytes), empty (nothing allocated, both sizes zero, data pointer null) or
// released (after destruction). Only a released block may not be resized.

#include <cstdint>

#include "math/Volume.h"

namespace NVeltrax {

class CMemBlock : public CEntity {
public:
    enum EState : uint8_t { State_Released, State_Empty, State_Allocated };

    //                  interface
    CMemBlock(uint32_t size, uint32_t header, const char* file, int line);
    ~CMemBlock() override;
    CMemBlock(const CMemBlock&) = delete;
    CMemBlock& operator=(const CMemBlock&) = delete;

    int Resize(uint32_t newSize, bool keep);
    char* Mem() const { return mem; }
    char* Base() const { return mem_; }
    uint32_t Size() const { return size; }
    uint32_t TotalSize() const { return size_; }
    EState State() const { return m_state; }

    static void SetM_(char* dst, uint8_t value, uint32_t count);
    static void Set32b_(char* dst, uint8_t value, uint32_t count);
    static void Set32b_(uint32_t* dst, uint32_t value, uint32_t byteCount);

protected:
    char* mem_;      // start of the allocation (null unless allocated)
    uint32_t size_;  // bytes allocated: header + data
    char* mem;       // start of the data: mem_ + header
    uint32_t size;   // bytes of data
    const char* file_;
    int line_;
    EState m_state;
};

}  // namespace NVeltrax

#endif
