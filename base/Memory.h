#ifndef BASE_MEMORY_H
#define BASE_MEMORY_H

// Every allocation of the client goes through these, tagged with the caller's
// source file (or a short label) and line so that running out of memory names
// who asked. New blocks are filled with 0xCD unless zero-filled; blocks are
// filled with 0xDD over their usable size just before they go back to the heap.

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

enum : uint32_t {
    QMEM_ZERO = 8,     // zero-fill the new block
    QMEM_NOMOVE = 16,  // QMemReAlloc: the block may not move (so the call fails)
};

// The paths an allocation or a release rarely takes, kept out of line.
void* QMemAllocZeroed(uint32_t size, const char* file, int line);
void* QMemOutOfMemory(uint32_t size, const char* file, int line);
int QMemFreeNull();

//                      interface
// The checks and fills of an allocation and a release are made at the call
// site: between the caller and the heap there is no call frame of ours.
inline void* QMemAlloc(uint32_t size, const char* file, int line, uint32_t flags) {
    if (__builtin_expect((flags & QMEM_ZERO) != 0, 0)) {
        return QMemAllocZeroed(size, file, line);
    }
    void* block = std::malloc(size);
    if (__builtin_expect(block == nullptr, 0)) {
        return size != 0 ? QMemOutOfMemory(size, file, line) : nullptr;
    }
    std::memset(block, 0xCD, size);
    return block;
}
void* QMemReAlloc(void* ptr, uint32_t size, const char* file, int line, uint32_t flags);
// Fills the block's whole usable size with 0xDD, then returns it to the heap.
inline int QMemFree(void* ptr, const char* /*file*/, int /*line*/, uint32_t /*flags*/) {
    if (__builtin_expect(ptr == nullptr, 0)) {
        return QMemFreeNull();
    }
    std::memset(ptr, 0xDD, malloc_usable_size(ptr));
    // The fill is a store to memory about to be freed, which the compiler
    // would otherwise drop; the barrier makes it happen.
    asm volatile("" : : "r"(ptr) : "memory");
    std::free(ptr);
    return 1;
}
int QMemIsValidPointer(const void* ptr, uint32_t size);
void QMemSetDebugFlags(uint32_t flags);
// Usable size of a block of QMemAlloc, as the heap reports it.
size_t QMemBlockSize(const void* ptr);
// The size a global operator new asks for; beyond 4 GB, a fatal report.
uint32_t QMemOperatorSize(size_t size, const char* label);

#define QALLOC(size)        QMemAlloc((size), __FILE__, __LINE__, 0)
#define QALLOCZERO(size)    QMemAlloc((size), __FILE__, __LINE__, QMEM_ZERO)
#define QREALLOC(ptr, size) QMemReAlloc((ptr), (size), __FILE__, __LINE__, 0)
#define QFREE(ptr)          QMemFree((ptr), __FILE__, __LINE__, 0)

// Placement-style new carrying the caller's file and line.
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
void operator delete(void* ptr, const char* file, int line) noexcept;
void operator delete[](void* ptr, const char* file, int line) noexcept;

#define QNEW new (__FILE__, __LINE__)

#endif
