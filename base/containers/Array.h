#ifndef BASE_CONTAINERS_ARRAY_H
#define BASE_CONTAINERS_ARRAY_H

// Counted arrays. TQFixedArray holds exactly its count in one heap block;
// TQGrowableArray grows in chunks so that appends reallocate rarely;
// TQFixedArray_ and TQGrowableArray_ label their blocks with a four-character
// owner tag and a line number; TQCArray keeps N elements inside the object and
// TQStackArray counts over storage its owner supplies.
//
// Every block goes through QMemAlloc/QMemReAlloc/QMemFree with the array's
// MemFileName() and MemLineNo() as source and line, so an out-of-memory report
// names the array. An index at or past the count is reported with code
// 0x85100080 as a recoverable report; the access then lands on a zeroed
// scratch element, never outside the array.
//
// Growth: the chunk limit L of an element type is max(256 / sizeof(T), 8).
// Below L elements a growable array grows to the largest power of two not
// above the wanted count (rounded up to it); from L on, to multiples of L.
//
// Arrays have no lock; an owner that shares one between threads guards it.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Memory.h"

// Owner tag of a labelled array from its four characters: QFourCC("GxuF").
namespace QArrayInternal {

// Reports an index at or past the count of an allocating array.
void ReportIndex(const char* file, int line, uint32_t index, uint32_t count);
// Reports an index check of TQCArray or TQStackArray (no message).
void ReportBounds();
// Reports an array whose byte size does not fit 32 bits as out of memory.
void ReportTooLarge(const char* file, int line);

// Byte size of n elements, or 0 with an out-of-memory report when it does
// not fit in 32 bits.
inline bool ByteSize(uint64_t n, size_t elementSize, const char* file, int line, uint32_t* bytes) {
    uint64_t total = n * elementSize;
    if (total > UINT32_MAX) {
        ReportTooLarge(file, line);
        return false;
    }
    *bytes = static_cast<uint32_t>(total);
    return true;
}

// True when `count` elements from `source` overlap the block of `capacity`
// elements at `block`.
template <class T>
inline bool Overlaps(const T* source, uint32_t count, const T* block, uint32_t capacity) {
    uintptr_t s = reinterpret_cast<uintptr_t>(source);
    uintptr_t b = reinterpret_cast<uintptr_t>(block);
    return block != nullptr && count != 0 && s < b + uintptr_t(capacity) * sizeof(T) &&
           b < s + uintptr_t(count) * sizeof(T);
}

// A zeroed element-sized place that an out-of-range access lands on.
template <class T>
T& Scratch() {
    alignas(T) static unsigned char s_scratch[sizeof(T)];
    std::memset(s_scratch, 0, sizeof(T));
    return *std::launder(reinterpret_cast<T*>(s_scratch));
}

}  // namespace QArrayInternal

template <class T>
class TQFixedArray {
public:
    //                  interface
    TQFixedArray();
    TQFixedArray(const TQFixedArray& source);
    TQFixedArray& operator=(const TQFixedArray& source);
    virtual ~TQFixedArray();
    virtual const char* MemFileName() const;
    virtual int MemLineNo() const;
    void Constructor();
    void Clear();
    uint32_t Count() const;
    T* Ptr();
    const T* Ptr() const;
    T* Top();
    const T* Top() const;
    T& operator[](uint32_t index);
    const T& operator[](uint32_t index) const;
    void CheckArrayBounds(uint32_t index) const;
    void SetCount(uint32_t count);
    void Set(uint32_t count, const T* source);
    void ReallocData(uint32_t capacity);
    void ReallocAndClearData(uint32_t capacity);
    uint32_t Capacity() const;

protected:
    // Destroys the live elements and frees the block under this array's label;
    // labelled arrays call it from their own destructor.
    void Release();
    bool Reallocate(uint32_t capacity);
    [[gnu::cold, gnu::noinline]] T& OutOfRange(uint32_t index) const;

    uint32_t m_alloc;  // capacity of the block, in elements
    uint32_t m_count;  // live elements
    T* m_data;         // the block; null until the first allocation
};

template <class T>
class TQGrowableArray : public TQFixedArray<T> {
public:
    // Elements of this type per chunk once the chunk is fixed.
    static constexpr uint32_t kChunkLimit = 256 / sizeof(T) > 8 ? uint32_t(256 / sizeof(T)) : 8u;

    //                  interface
    TQGrowableArray();
    TQGrowableArray(const TQGrowableArray& source);
    TQGrowableArray& operator=(const TQGrowableArray& source);
    void Reserve(uint32_t count, int round);
    void SetCount(uint32_t count);
    T* New();
    void Add(uint32_t count, const T* source);
    void GrowToFit(uint32_t index, int zero);
    uint32_t CalcChunkSize(uint32_t count);
    uint32_t RoundToChunk(uint32_t count, uint32_t chunk) const;
    uint32_t Chunk() const;

private:
    uint32_t GrowthTarget(uint32_t count);
    [[gnu::noinline]] bool GrowFor(uint64_t wanted);
    [[gnu::noinline]] void AddGrowing(T value);

    uint32_t m_chunk;  // fixed growth chunk; 0 while computed per growth
};

// A fixed array whose blocks carry the owner tag and line number.
template <class T, uint32_t tag, int line>
class TQFixedArray_ : public TQFixedArray<T> {
public:
    static constexpr char s_name[8] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0, 0, 0, 0};

    //                  interface
    TQFixedArray_() = default;
    TQFixedArray_(const TQFixedArray_& source);
    TQFixedArray_& operator=(const TQFixedArray_& source) = default;
    ~TQFixedArray_() override;
    const char* MemFileName() const override;
    int MemLineNo() const override;
};

// A growable array whose blocks carry the owner tag and line number.
template <class T, uint32_t tag, int line>
class TQGrowableArray_ : public TQGrowableArray<T> {
public:
    static constexpr char s_name[8] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0, 0, 0, 0};

    //                  interface
    TQGrowableArray_() = default;
    TQGrowableArray_(const TQGrowableArray_& source);
    TQGrowableArray_& operator=(const TQGrowableArray_& source) = default;
    ~TQGrowableArray_() override;
    const char* MemFileName() const override;
    int MemLineNo() const override;
};

// N elements inside the object, all constructed with it, and a count of those
// in use that the index check compares against.
template <class T, uint32_t N>
class TQCArray {
public:
    //                  interface
    TQCArray();
    uint32_t Count() const;
    void SetCount(uint32_t count);
    T* Ptr();
    const T* Ptr() const;
    T& operator[](uint32_t index);
    const T& operator[](uint32_t index) const;
    void FatalArrayBounds(uint32_t index) const;
    const char* MemFileName() const;
    int MemLineNo() const;

private:
    uint32_t m_count;
    T m_elements[N];
};

// A count over storage the owner supplies (typically a stack buffer); it never
// allocates, grows or frees.
template <class T>
class TQStackArray {
public:
    //                  interface
    TQStackArray(T* storage, uint32_t capacity);
    uint32_t Count() const;
    T* Ptr();
    const T* Ptr() const;
    T& operator[](uint32_t index);
    const T& operator[](uint32_t index) const;
    bool Add(const T& element);
    void Clear();

private:
    uint32_t m_alloc;
    uint32_t m_count;
    T* m_data;
};

// ---------------------------------------------------------------------------
// TQFixedArray

// Creates an empty array: no block.
template <class T>
inline TQFixedArray<T>::TQFixedArray() : m_alloc(0), m_count(0), m_data(nullptr) {}

// Creates a copy holding exactly the source's count.
template <class T>
TQFixedArray<T>::TQFixedArray(const TQFixedArray& source) : m_alloc(0), m_count(0), m_data(nullptr) {
    Set(source.m_count, source.m_data);
}

// Replaces the contents with copies of the source's elements.
template <class T>
TQFixedArray<T>& TQFixedArray<T>::operator=(const TQFixedArray& source) {
    if (&source != this) {
        Set(source.m_count, source.m_data);
    }
    return *this;
}

// Destroys the live elements in index order, then frees the block.
template <class T>
TQFixedArray<T>::~TQFixedArray() {
    Release();
}

// Returns the source name given to the heap: empty for unlabelled arrays.
template <class T>
const char* TQFixedArray<T>::MemFileName() const {
    return "";
}

// Returns the line number given to the heap: -2 for unlabelled arrays.
template <class T>
int TQFixedArray<T>::MemLineNo() const {
    return -2;
}

// Forgets the block without freeing it (after an explicit destruction).
template <class T>
inline void TQFixedArray<T>::Constructor() {
    m_alloc = 0;
    m_count = 0;
    m_data = nullptr;
}

// Destroys all elements and frees the block; the array ends empty.
template <class T>
void TQFixedArray<T>::Clear() {
    Release();
    m_alloc = 0;
    m_count = 0;
    m_data = nullptr;
}

// Returns the number of live elements.
template <class T>
inline uint32_t TQFixedArray<T>::Count() const {
    return m_count;
}

// Returns the block (null before the first allocation).
template <class T>
inline T* TQFixedArray<T>::Ptr() {
    return m_data;
}

// Returns the block (null before the first allocation).
template <class T>
inline const T* TQFixedArray<T>::Ptr() const {
    return m_data;
}

// Returns the last live element, or null when the array is empty.
template <class T>
inline T* TQFixedArray<T>::Top() {
    return m_count != 0 ? m_data + (m_count - 1) : nullptr;
}

// Returns the last live element, or null when the array is empty.
template <class T>
inline const T* TQFixedArray<T>::Top() const {
    return m_count != 0 ? m_data + (m_count - 1) : nullptr;
}

// Returns the element at a checked index.
template <class T>
inline T& TQFixedArray<T>::operator[](uint32_t index) {
    if (index >= m_count) [[unlikely]] {
        return OutOfRange(index);
    }
    return m_data[index];
}

// Returns the element at a checked index.
template <class T>
inline const T& TQFixedArray<T>::operator[](uint32_t index) const {
    if (index >= m_count) [[unlikely]] {
        return OutOfRange(index);
    }
    return m_data[index];
}

// Reports an index at or past the count.
template <class T>
inline void TQFixedArray<T>::CheckArrayBounds(uint32_t index) const {
    if (index >= m_count) [[unlikely]] {
        OutOfRange(index);
    }
}

// Resizes to exactly `count` elements; surplus ones are destroyed, new ones
// default-constructed. Any change of size reallocates.
template <class T>
void TQFixedArray<T>::SetCount(uint32_t count) {
    if (count == m_count) {
        return;
    }
    if (count == 0) {
        Clear();
        return;
    }
    if (!Reallocate(count)) {
        return;
    }
    for (uint32_t i = m_count; i < count; ++i) {
        new (m_data + i) T;
    }
    m_count = count;
}

// Replaces the contents with copies of `count` source elements.
template <class T>
void TQFixedArray<T>::Set(uint32_t count, const T* source) {
    if (QArrayInternal::Overlaps(source, count, m_data, m_alloc)) {
        // The source lies in this very block, which the reallocation frees.
        TQFixedArray<T> copy;
        copy.Set(count, source);
        Set(copy.m_count, copy.m_data);
        return;
    }
    uint32_t bytes = 0;
    if (!QArrayInternal::ByteSize(count, sizeof(T), MemFileName(), MemLineNo(), &bytes)) {
        return;
    }
    ReallocAndClearData(count);
    if (m_alloc != count) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        new (m_data + i) T(source[i]);
    }
    m_count = count;
}

// Moves the live elements into a block of exactly `capacity` elements; those
// at or past it are destroyed. The count is left to the caller.
template <class T>
inline void TQFixedArray<T>::ReallocData(uint32_t capacity) {
    Reallocate(capacity);
}

// Destroys every live element and reallocates the block to `capacity`
// elements, carrying the raw bytes over; constructs nothing. The count drops
// to 0, since it would otherwise count destroyed elements.
template <class T>
void TQFixedArray<T>::ReallocAndClearData(uint32_t capacity) {
    for (uint32_t i = 0; i < m_count; ++i) {
        m_data[i].~T();
    }
    m_count = 0;
    uint32_t bytes = 0;
    if (!QArrayInternal::ByteSize(capacity, sizeof(T), MemFileName(), MemLineNo(), &bytes)) {
        return;
    }
    if (m_data != nullptr || capacity != 0) {
        void* block = QMemReAlloc(m_data, bytes, MemFileName(), MemLineNo(), 0);
        if (block == nullptr && bytes != 0) {
            return;
        }
        m_data = static_cast<T*>(block);
    }
    m_alloc = capacity;
}

// Returns the capacity of the block, in elements.
template <class T>
inline uint32_t TQFixedArray<T>::Capacity() const {
    return m_alloc;
}

// Destroys the live elements in index order and frees the block.
template <class T>
void TQFixedArray<T>::Release() {
    for (uint32_t i = 0; i < m_count; ++i) {
        m_data[i].~T();
    }
    m_count = 0;
    if (m_data != nullptr) {
        QMemFree(m_data, MemFileName(), MemLineNo(), 0);
        m_data = nullptr;
    }
    m_alloc = 0;
}

// The one routine that moves elements: a fresh block of exactly `capacity`,
// each surviving element copy-constructed across and its original destroyed.
// Returns false, changing nothing, when the block cannot be had.
template <class T>
bool TQFixedArray<T>::Reallocate(uint32_t capacity) {
    uint32_t bytes = 0;
    if (!QArrayInternal::ByteSize(capacity, sizeof(T), MemFileName(), MemLineNo(), &bytes)) {
        return false;
    }
    T* block = static_cast<T*>(QMemAlloc(bytes, MemFileName(), MemLineNo(), 0));
    if (block == nullptr && bytes != 0) {
        return false;
    }
    for (uint32_t i = capacity; i < m_count; ++i) {
        m_data[i].~T();
    }
    uint32_t keep = capacity < m_count ? capacity : m_count;
    if (m_data != nullptr) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (keep != 0) {
                std::memcpy(static_cast<void*>(block), m_data, size_t(keep) * sizeof(T));
            }
        } else {
            for (uint32_t i = 0; i < keep; ++i) {
                new (block + i) T(m_data[i]);
                m_data[i].~T();
            }
        }
        QMemFree(m_data, MemFileName(), MemLineNo(), 0);
    }
    m_data = block;
    m_alloc = capacity;
    if (m_count > capacity) {
        // Elements past the new capacity are gone; the caller sets the count
        // it wants, but never one that counts destroyed elements.
        m_count = capacity;
    }
    return true;
}

// Reports the index and hands back the scratch element.
template <class T>
T& TQFixedArray<T>::OutOfRange(uint32_t index) const {
    QArrayInternal::ReportIndex(MemFileName(), MemLineNo(), index, m_count);
    return QArrayInternal::Scratch<T>();
}

// ---------------------------------------------------------------------------
// TQGrowableArray

// Creates an empty array whose chunk is not fixed yet.
template <class T>
inline TQGrowableArray<T>::TQGrowableArray() : m_chunk(0) {}

// Creates a copy of exactly the source's count, with the source's chunk.
template <class T>
TQGrowableArray<T>::TQGrowableArray(const TQGrowableArray& source) : TQFixedArray<T>(source), m_chunk(source.m_chunk) {}

// Copies the source's elements (unless it is this array) and its chunk.
template <class T>
TQGrowableArray<T>& TQGrowableArray<T>::operator=(const TQGrowableArray& source) {
    if (&source != this) {
        this->Set(source.m_count, source.m_data);
    }
    m_chunk = source.m_chunk;
    return *this;
}

// Makes room for `count` further elements without constructing any; with
// `round` not 0 the capacity grows to the chunked target.
template <class T>
void TQGrowableArray<T>::Reserve(uint32_t count, int round) {
    uint64_t target = uint64_t(this->m_count) + count;
    if (this->m_alloc >= target) {
        return;
    }
    if (round != 0) {
        GrowFor(target);
    } else if (target <= UINT32_MAX) {
        this->Reallocate(static_cast<uint32_t>(target));
    } else {
        QArrayInternal::ReportTooLarge(this->MemFileName(), this->MemLineNo());
    }
}

// Resizes to `count`: growing reallocates in chunks and default-constructs the
// new elements; shrinking destroys the surplus and keeps the block.
template <class T>
void TQGrowableArray<T>::SetCount(uint32_t count) {
    if (count > this->m_count) {
        if (this->m_alloc < count && !GrowFor(count)) {
            return;
        }
        for (uint32_t i = this->m_count; i < count; ++i) {
            new (this->m_data + i) T;
        }
    } else {
        for (uint32_t i = count; i < this->m_count; ++i) {
            this->m_data[i].~T();
        }
    }
    this->m_count = count;
}

// Appends one default-constructed element and returns it (null only when the
// block could not grow).
template <class T>
inline T* TQGrowableArray<T>::New() {
    if (this->m_alloc <= this->m_count) [[unlikely]] {
        if (!GrowFor(uint64_t(this->m_count) + 1)) {
            return nullptr;
        }
    }
    T* element = new (this->m_data + this->m_count) T;
    ++this->m_count;
    return element;
}

// Appends copies of `count` source elements.
template <class T>
inline void TQGrowableArray<T>::Add(uint32_t count, const T* source) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (count == 1) {
            // The common single append. Growth is a call of its own that
            // takes the value first, so that it may come from this very
            // block and the loop around an append keeps its state in
            // registers.
            uint32_t at = this->m_count;
            if (this->m_alloc <= at) [[unlikely]] {
                AddGrowing(*source);
                return;
            }
            this->m_data[at] = *source;
            this->m_count = at + 1;
            return;
        }
    }
    uint64_t wanted = uint64_t(this->m_count) + count;
    if (this->m_alloc < wanted) [[unlikely]] {
        if (QArrayInternal::Overlaps(source, count, this->m_data, this->m_alloc)) {
            // The source lies in this very block, which growth frees.
            TQFixedArray<T> copy;
            copy.Set(count, source);
            Add(count, copy.Ptr());
            return;
        }
        if (!GrowFor(wanted)) {
            return;
        }
    }
    T* out = this->m_data + this->m_count;
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (count != 0) {
            std::memcpy(static_cast<void*>(out), source, size_t(count) * sizeof(T));
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            new (out + i) T(source[i]);
        }
    }
    this->m_count += count;
}

// Makes `index` valid by raising the count to index + 1 without running any
// constructor; with `zero` not 0 the new elements' bytes are zeroed.
template <class T>
void TQGrowableArray<T>::GrowToFit(uint32_t index, int zero) {
    if (index < this->m_count) {
        return;
    }
    uint64_t wanted = uint64_t(index) + 1;
    if (this->m_alloc < wanted && !GrowFor(wanted)) {
        return;
    }
    if (zero != 0) {
        std::memset(static_cast<void*>(this->m_data + this->m_count), 0, size_t(wanted - this->m_count) * sizeof(T));
    }
    this->m_count = static_cast<uint32_t>(wanted);
}

// Returns the growth chunk for a wanted count: the chunk limit from the limit
// on (and fixes it there), else the largest power of two not above the count.
template <class T>
uint32_t TQGrowableArray<T>::CalcChunkSize(uint32_t count) {
    if (count >= kChunkLimit) {
        m_chunk = kChunkLimit;
        return kChunkLimit;
    }
    if (count == 0) {
        return 1;
    }
    uint32_t chunk = 1;
    while ((chunk << 1) <= count) {
        chunk <<= 1;
    }
    return chunk;
}

// Returns `count` rounded up to a multiple of `chunk`.
template <class T>
inline uint32_t TQGrowableArray<T>::RoundToChunk(uint32_t count, uint32_t chunk) const {
    uint32_t rest = count % chunk;
    return rest == 0 ? count : count + chunk - rest;
}

// Returns the fixed growth chunk, or 0 while it is still computed per growth.
template <class T>
inline uint32_t TQGrowableArray<T>::Chunk() const {
    return m_chunk;
}

// Returns the capacity a growth for `count` elements aims at.
template <class T>
inline uint32_t TQGrowableArray<T>::GrowthTarget(uint32_t count) {
    uint32_t chunk = m_chunk != 0 ? m_chunk : CalcChunkSize(count);
    return RoundToChunk(count, chunk);
}

// Grows the block to the chunked target for `wanted` elements; false when the
// target does not fit or the block cannot be had.
template <class T>
bool TQGrowableArray<T>::GrowFor(uint64_t wanted) {
    if (wanted > UINT32_MAX - kChunkLimit) {
        QArrayInternal::ReportTooLarge(this->MemFileName(), this->MemLineNo());
        return false;
    }
    return this->Reallocate(GrowthTarget(static_cast<uint32_t>(wanted)));
}

// Appends one trivially copyable element to a full block: grows it, then
// stores the value, which was copied before the growth freed its source.
template <class T>
void TQGrowableArray<T>::AddGrowing(T value) {
    uint32_t at = this->m_count;
    if (!GrowFor(uint64_t(at) + 1)) {
        return;
    }
    this->m_data[at] = value;
    this->m_count = at + 1;
}

// ---------------------------------------------------------------------------
// Labelled arrays

// Copies the source's elements under this array's label.
template <class T, uint32_t tag, int line>
TQFixedArray_<T, tag, line>::TQFixedArray_(const TQFixedArray_& source) : TQFixedArray<T>() {
    this->Set(source.Count(), source.Ptr());
}

// Frees the block under the label before the base forgets it.
template <class T, uint32_t tag, int line>
TQFixedArray_<T, tag, line>::~TQFixedArray_() {
    this->Release();
}

// Returns the owner tag as four characters.
template <class T, uint32_t tag, int line>
const char* TQFixedArray_<T, tag, line>::MemFileName() const {
    return s_name;
}

// Returns the owner's line number.
template <class T, uint32_t tag, int line>
int TQFixedArray_<T, tag, line>::MemLineNo() const {
    return line;
}

// Copies the source's elements and chunk under this array's label.
template <class T, uint32_t tag, int line>
TQGrowableArray_<T, tag, line>::TQGrowableArray_(const TQGrowableArray_& source) : TQGrowableArray<T>() {
    TQGrowableArray<T>::operator=(source);
}

// Frees the block under the label before the base forgets it.
template <class T, uint32_t tag, int line>
TQGrowableArray_<T, tag, line>::~TQGrowableArray_() {
    this->Release();
}

// Returns the owner tag as four characters.
template <class T, uint32_t tag, int line>
const char* TQGrowableArray_<T, tag, line>::MemFileName() const {
    return s_name;
}

// Returns the owner's line number.
template <class T, uint32_t tag, int line>
int TQGrowableArray_<T, tag, line>::MemLineNo() const {
    return line;
}

// ---------------------------------------------------------------------------
// TQCArray

// Constructs all N elements; none is in use.
template <class T, uint32_t N>
inline TQCArray<T, N>::TQCArray() : m_count(0), m_elements() {}

// Returns the number of elements in use.
template <class T, uint32_t N>
inline uint32_t TQCArray<T, N>::Count() const {
    return m_count;
}

// Sets the number of elements in use; a count above N is reported and held at N.
template <class T, uint32_t N>
inline void TQCArray<T, N>::SetCount(uint32_t count) {
    if (count > N) {
        QArrayInternal::ReportBounds();
        count = N;
    }
    m_count = count;
}

// Returns the first element.
template <class T, uint32_t N>
inline T* TQCArray<T, N>::Ptr() {
    return m_elements;
}

// Returns the first element.
template <class T, uint32_t N>
inline const T* TQCArray<T, N>::Ptr() const {
    return m_elements;
}

// Returns the element at an index checked against the count in use.
template <class T, uint32_t N>
inline T& TQCArray<T, N>::operator[](uint32_t index) {
    if (index >= m_count) [[unlikely]] {
        FatalArrayBounds(index);
        return QArrayInternal::Scratch<T>();
    }
    return m_elements[index];
}

// Returns the element at an index checked against the count in use.
template <class T, uint32_t N>
inline const T& TQCArray<T, N>::operator[](uint32_t index) const {
    if (index >= m_count) [[unlikely]] {
        FatalArrayBounds(index);
        return QArrayInternal::Scratch<T>();
    }
    return m_elements[index];
}

// Makes the index report alone.
template <class T, uint32_t N>
inline void TQCArray<T, N>::FatalArrayBounds(uint32_t /*index*/) const {
    QArrayInternal::ReportBounds();
}

// Returns the empty source name of unlabelled arrays.
template <class T, uint32_t N>
inline const char* TQCArray<T, N>::MemFileName() const {
    return "";
}

// Returns the line number -2 of unlabelled arrays.
template <class T, uint32_t N>
inline int TQCArray<T, N>::MemLineNo() const {
    return -2;
}

// ---------------------------------------------------------------------------
// TQStackArray

// Counts over `capacity` elements of the owner's storage; none is in use.
template <class T>
inline TQStackArray<T>::TQStackArray(T* storage, uint32_t capacity) : m_alloc(capacity), m_count(0), m_data(storage) {}

// Returns the number of elements in use.
template <class T>
inline uint32_t TQStackArray<T>::Count() const {
    return m_count;
}

// Returns the owner's storage.
template <class T>
inline T* TQStackArray<T>::Ptr() {
    return m_data;
}

// Returns the owner's storage.
template <class T>
inline const T* TQStackArray<T>::Ptr() const {
    return m_data;
}

// Returns the element at an index checked against the count in use.
template <class T>
inline T& TQStackArray<T>::operator[](uint32_t index) {
    if (index >= m_count) [[unlikely]] {
        QArrayInternal::ReportBounds();
        return QArrayInternal::Scratch<T>();
    }
    return m_data[index];
}

// Returns the element at an index checked against the count in use.
template <class T>
inline const T& TQStackArray<T>::operator[](uint32_t index) const {
    if (index >= m_count) [[unlikely]] {
        QArrayInternal::ReportBounds();
        return QArrayInternal::Scratch<T>();
    }
    return m_data[index];
}

// Appends a copy of the element; a full array is reported and left unchanged
// (returns false).
template <class T>
inline bool TQStackArray<T>::Add(const T& element) {
    if (m_alloc < m_count + 1) {
        QArrayInternal::ReportBounds();
        return false;
    }
    m_data[m_count++] = element;
    return true;
}

// Empties the array; the storage stays the owner's.
template <class T>
inline void TQStackArray<T>::Clear() {
    m_count = 0;
}

#endif
