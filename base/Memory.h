#ifndef BASE_MEMORY_H
#define BASE_MEMORY_H

// Every allocation of the client goes through these, tagged with the caller's
// source file (or a short label) and line so that running out of memory names
// who asked. New blocks are filled with 0xCD unless zero-filled; blocks are
// filled with 0xDD over their usable size just before they go back to the heap.

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    QMEM_ZERO = 8,     // zero-fill the new block
    QMEM_NOMOVE = 16,  // QMemReAlloc: the block may not move (so the call fails)
};

//                      interface
void* QMemAlloc(uint32_t size, const char* file, int line, uint32_t flags);
void* QMemReAlloc(void* ptr, uint32_t size, const char* file, int line, uint32_t flags);
int QMemFree(void* ptr, const char* file, int line, uint32_t flags);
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
