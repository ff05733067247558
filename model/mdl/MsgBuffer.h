#ifndef MODEL_MDL_MSGBUFFER_H
#define MODEL_MDL_MSGBUFFER_H

// The reading cursor over a loaded binary model file. Every read converts
// from little-endian and advances; a read that would pass the end of the
// data is refused: it reads nothing, yields zeros, leaves the cursor where it
// was and marks the cursor overrun, which the chunk readers turn into a
// failed read. Model files never make the cursor touch a byte outside them.

#include <cstdint>
#include <cstring>

#include "base/Bytes.h"

class CMsgBuffer {
public:
    //                  interface
    CMsgBuffer(const uint8_t* data, uint32_t size) : m_data(data), m_read(0), m_write(size) {}

    uint32_t Bytes() const { return m_write - m_read; }
    uint32_t Offset() const { return m_read; }
    bool Overrun() const { return m_overrun; }
    void MarkOverrun() { m_overrun = true; }
    const uint8_t* Here() const { return m_data + m_read; }
    // Key tracks read through this cursor are checked but left in the image
    // (see MDLKEYTRACK); the image must outlive what is read.
    void KeepKeysInImage() { m_keysInImage = true; }
    bool KeysInImage() const { return m_keysInImage; }
    // The n bytes of one track's keys left in the image (GetData), tallied:
    // a builder reserves the runtime keys of every track at once by them.
    const uint8_t* GetImageKeys(uint32_t n) {
        const uint8_t* keys = GetData(n);
        if (keys != nullptr) {
            m_imageKeyBytes += n;
            ++m_imageTracks;
        }
        return keys;
    }
    uint64_t ImageKeyBytes() const { return m_imageKeyBytes; }
    uint32_t ImageTracks() const { return m_imageTracks; }

    uint8_t GetByte() { return Take(1) ? m_data[m_read - 1] : 0; }
    uint16_t GetWord() { return Take(2) ? QLoadU16(m_data + m_read - 2) : 0; }
    int32_t GetInt() { return Take(4) ? QLoadI32(m_data + m_read - 4) : 0; }
    uint32_t GetUint() { return Take(4) ? QLoadU32(m_data + m_read - 4) : 0; }
    uint32_t GetDword() { return GetUint(); }
    float GetFloat() { return Take(4) ? QLoadF32(m_data + m_read - 4) : 0.0f; }
    uint64_t GetLongLong() { return Take(8) ? QLoadU64(m_data + m_read - 8) : 0; }
    // n raw bytes; null (and nothing consumed) when fewer are left.
    const uint8_t* GetData(uint32_t n) { return Take(n) ? m_data + m_read - n : nullptr; }
    bool GetData(void* destination, uint32_t n) {
        const uint8_t* p = GetData(n);
        if (p != nullptr && n != 0) {
            std::memcpy(destination, p, n);
        }
        return p != nullptr;
    }
    // Skips up to n bytes, never past the end; returns the bytes skipped.
    uint32_t Skip(uint32_t n) {
        uint32_t k = n < Bytes() ? n : Bytes();
        m_read += k;
        return k;
    }

private:
    bool Take(uint32_t n) {
        if (n > Bytes()) {
            m_overrun = true;
            return false;
        }
        m_read += n;
        return true;
    }

    const uint8_t* m_data;
    uint32_t m_read;
    uint32_t m_write;
    bool m_overrun = false;
    bool m_keysInImage = false;
    uint64_t m_imageKeyBytes = 0;
    uint32_t m_imageTracks = 0;
};

#endif
