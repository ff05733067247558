#include "base/Memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Error.h"

/// The out-of-memory path: a fatal report naming the caller. Returns only
/// while another report is being shown, and then the caller gets null.
__attribute__((noinline, cold)) void* QMemOutOfMemory(uint32_t size, const char* file, int line) {
    QErrPrepareAppFatal(file, line);
    QErrDisplayAppFatal("Out of memory! Trying to allocate %u bytes.", size);
    return nullptr;
}

/// An allocation with QMEM_ZERO: a zero-filled block from the heap.
void* QMemAllocZeroed(uint32_t size, const char* file, int line) {
    void* block = std::calloc(1, size);
    if (__builtin_expect(block == nullptr && size != 0, 0)) {
        return QMemOutOfMemory(size, file, line);
    }
    return block;
}

/// Releasing null is a failed assertion.
__attribute__((noinline, cold)) int QMemFreeNull() {
    QErrDisplayError(QERR_ASSERTION, "QMemMalloc", 312, "ptr", false, 1);
    return 1;
}

/// The size a global operator asks of QMemAlloc; beyond 4 GB, a fatal report.
uint32_t QMemOperatorSize(size_t size, const char* label) {
    if (size > UINT32_MAX) {
        QMemOutOfMemory(UINT32_MAX, label, -1);
        std::abort();
    }
    return static_cast<uint32_t>(size);
}

/// Moves a block to a new one of `size` bytes, keeping the shorter contents.
/// A block never grows in place; QMEM_NOMOVE therefore always fails.
void* QMemReAlloc(void* ptr, uint32_t size, const char* file, int line, uint32_t flags) {
    if (ptr == nullptr) {
        return QMemAlloc(size, file, line, flags);
    }
    size_t oldSize = malloc_usable_size(ptr);
    if (flags & QMEM_NOMOVE) {
        return nullptr;
    }
    void* block = QMemAlloc(size, file, line, flags);
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, ptr, oldSize < size ? oldSize : size);
    QMemFree(ptr, nullptr, 0, 0);
    return block;
}

/// There is no block table, so every pointer is taken as valid.
int QMemIsValidPointer(const void* /*ptr*/, uint32_t /*size*/) { return 1; }

void QMemSetDebugFlags(uint32_t /*flags*/) {}

size_t QMemBlockSize(const void* ptr) { return ptr ? malloc_usable_size(const_cast<void*>(ptr)) : 0; }

// The tagged forms of new and delete that the allocation macros use.
void* operator new(size_t size, const char* file, int line) {
    return QMemAlloc(QMemOperatorSize(size, file), file, line, 0);
}
void* operator new[](size_t size, const char* file, int line) {
    return QMemAlloc(QMemOperatorSize(size, file), file, line, 0);
}
void operator delete(void* ptr, const char*, int) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete", -1, 0);
    }
}
void operator delete[](void* ptr, const char*, int) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete[]", -1, 0);
    }
}
