// The replacements of the global operators new and delete, which route every
// allocation of the program through the tagged allocator. They stand in a
// file of their own, compiled into each program: in a library, a sanitizer's
// runtime would take their place (its own operators are loaded first when
// the layers are shared, and linked before an archive member is looked for
// when they are static).
#include <new>

#include "base/Memory.h"

void* operator new(size_t size) { return QMemAlloc(QMemOperatorSize(size, "new"), "new", -1, 0); }
void* operator new[](size_t size) { return QMemAlloc(QMemOperatorSize(size, "new[]"), "new[]", -1, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return QMemAlloc(QMemOperatorSize(size, "new"), "new", -1, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return QMemAlloc(QMemOperatorSize(size, "new[]"), "new[]", -1, 0);
}
void operator delete(void* ptr) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete", -1, 0);
    }
}
void operator delete[](void* ptr) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete[]", -1, 0);
    }
}
void operator delete(void* ptr, size_t) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete", -1, 0);
    }
}
void operator delete[](void* ptr, size_t) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete[]", -1, 0);
    }
}
void operator delete(void* ptr, const std::nothrow_t&) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete", -1, 0);
    }
}
void operator delete[](void* ptr, const std::nothrow_t&) noexcept {
    if (ptr) {
        QMemFree(ptr, "delete[]", -1, 0);
    }
}
