#ifndef MODEL_ANIM_CARRAY_H
#define MODEL_ANIM_CARRAY_H

// The animation's own array: a block of default-constructed elements and a
// count, sized once when the animation is built and never grown. Copying an
// array copies its elements into a new block, which is how an animation
// instance is duplicated. Element access is bounds-checked (fatal).

#include <cstdint>
#include <new>

#include "base/Quarn.h"

template <class T>
class CArray {
public:
    //                  interface
    CArray() : m_data(nullptr), m_count(0) {}
    CArray(const CArray& other) : m_data(nullptr), m_count(0) { *this = other; }
    ~CArray() { Clear(); }
    CArray& operator=(const CArray& other);
    void SetCount(uint32_t count);
    void Clear();
    uint32_t Count() const { return m_count; }
    T* Ptr() { return m_data; }
    const T* Ptr() const { return m_data; }
    T& operator[](uint32_t index);
    const T& operator[](uint32_t index) const;

    T* m_data;
    uint32_t m_count;
};

// ---------------------------------------------------------------------------

/// Frees the elements; the array is empty afterwards.
template <class T>
void CArray<T>::Clear() {
    delete[] m_data;
    m_data = nullptr;
    m_count = 0;
}

/// Replaces the contents by `count` default-constructed elements.
template <class T>
void CArray<T>::SetCount(uint32_t count) {
    Clear();
    if (count != 0) {
        m_data = new (__FILE__, __LINE__) T[count];
        m_count = count;
    }
}

/// Frees the own elements, then copies the other array element by element.
template <class T>
CArray<T>& CArray<T>::operator=(const CArray& other) {
    if (this == &other) {
        return *this;
    }
    SetCount(other.m_count);
    if (other.m_count != 0) {
        QASSERT(other.m_data);
        for (uint32_t i = 0; i < other.m_count; ++i) {
            m_data[i] = other.m_data[i];
        }
    }
    return *this;
}

template <class T>
T& CArray<T>::operator[](uint32_t index) {
    if (index >= m_count) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "index < m_count", false, 1);
    }
    return m_data[index];
}

template <class T>
const T& CArray<T>::operator[](uint32_t index) const {
    if (index >= m_count) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "index < m_count", false, 1);
    }
    return m_data[index];
}

#endif
