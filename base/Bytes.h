#ifndef BASE_BYTES_H
#define BASE_BYTES_H

// Little-endian loads and stores at any alignment, and the integer helpers
// for arithmetic the client's formats assume (shifts of 32 or more give 0,
// float-to-integer conversions saturate). Every file and wire value of the
// client is read and written through these.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

static_assert(sizeof(float) == 4 && sizeof(double) == 8);
// The client runs on little-endian hosts only, so a load is a plain copy.
static_assert(std::endian::native == std::endian::little);

//                      interface
// A four-character tag as the chunked formats name their chunks. QFourCC puts
// the first character in the high byte (map, table and cache files store the
// tag reversed, so a little-endian load of their header gives this value);
// QFourCCLE puts it in the low byte (model files store the tag as spelt).
constexpr uint32_t QFourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}
constexpr uint32_t QFourCCLE(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}
// The tag of a name known only at run time (an animation event's): its first
// four characters, a shorter name padded with zeros, in the order of QFourCC
// or of QFourCCLE.
constexpr uint32_t QFourCCOf(const char* name) {
    uint32_t tag = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t c = name[0] != '\0' ? uint8_t(*name++) : 0;
        tag |= uint32_t(c) << (24 - 8 * i);
    }
    return tag;
}
constexpr uint32_t QFourCCLEOf(const char* name) {
    uint32_t tag = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t c = name[0] != '\0' ? uint8_t(*name++) : 0;
        tag |= uint32_t(c) << (8 * i);
    }
    return tag;
}

inline uint8_t QLoadU8(const void* p);
inline uint16_t QLoadU16(const void* p);
inline uint32_t QLoadU32(const void* p);
inline uint64_t QLoadU64(const void* p);
inline int16_t QLoadI16(const void* p);
inline int32_t QLoadI32(const void* p);
inline int64_t QLoadI64(const void* p);
inline float QLoadF32(const void* p);
inline double QLoadF64(const void* p);
inline void QStoreU8(void* p, uint8_t v);
inline void QStoreU16(void* p, uint16_t v);
inline void QStoreU32(void* p, uint32_t v);
inline void QStoreU64(void* p, uint64_t v);
inline void QStoreF32(void* p, float v);
inline void QStoreF64(void* p, double v);

// Fixed-width unsigned shifts where a count of the width or more gives 0.
inline uint32_t QShl32(uint32_t v, uint32_t count);
inline uint32_t QShr32(uint32_t v, uint32_t count);
inline uint64_t QShl64(uint64_t v, uint32_t count);
inline uint64_t QShr64(uint64_t v, uint32_t count);
// Bit n of a 32-bit mask; 0 when n is 32 or more.
inline uint32_t QBit32(uint32_t n);

// Float to integer, saturating at the target's range; NaN gives 0.
template <typename I>
inline I QSaturate(double v);
// Nearest integer in the default rounding mode (half to even), saturating.
inline int32_t QRoundI32(float v);

// ---------------------------------------------------------------------------

namespace QBytesDetail {
template <typename T>
inline T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
}  // namespace QBytesDetail

inline uint8_t QLoadU8(const void* p) { return *static_cast<const uint8_t*>(p); }
inline uint16_t QLoadU16(const void* p) { return QBytesDetail::Load<uint16_t>(p); }
inline uint32_t QLoadU32(const void* p) { return QBytesDetail::Load<uint32_t>(p); }
inline uint64_t QLoadU64(const void* p) { return QBytesDetail::Load<uint64_t>(p); }
inline int16_t QLoadI16(const void* p) { return static_cast<int16_t>(QLoadU16(p)); }
inline int32_t QLoadI32(const void* p) { return static_cast<int32_t>(QLoadU32(p)); }
inline int64_t QLoadI64(const void* p) { return static_cast<int64_t>(QLoadU64(p)); }
inline float QLoadF32(const void* p) {
    uint32_t bits = QLoadU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline double QLoadF64(const void* p) {
    uint64_t bits = QLoadU64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline void QStoreU8(void* p, uint8_t v) { *static_cast<uint8_t*>(p) = v; }
inline void QStoreU16(void* p, uint16_t v) { QBytesDetail::Store(p, v); }
inline void QStoreU32(void* p, uint32_t v) { QBytesDetail::Store(p, v); }
inline void QStoreU64(void* p, uint64_t v) { QBytesDetail::Store(p, v); }
inline void QStoreF32(void* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    QStoreU32(p, bits);
}
inline void QStoreF64(void* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    QStoreU64(p, bits);
}

inline uint32_t QShl32(uint32_t v, uint32_t count) { return count >= 32 ? 0u : v << count; }
inline uint32_t QShr32(uint32_t v, uint32_t count) { return count >= 32 ? 0u : v >> count; }
inline uint64_t QShl64(uint64_t v, uint32_t count) { return count >= 64 ? 0u : v << count; }
inline uint64_t QShr64(uint64_t v, uint32_t count) { return count >= 64 ? 0u : v >> count; }
inline uint32_t QBit32(uint32_t n) { return QShl32(1u, n); }

template <typename I>
inline I QSaturate(double v) {
    static_assert(std::is_integral_v<I>);
    if (std::isnan(v)) {
        return 0;
    }
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo) {
        return std::numeric_limits<I>::min();
    }
    if (v >= hi) {
        return std::numeric_limits<I>::max();
    }
    return static_cast<I>(v);
}

inline int32_t QRoundI32(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    return QSaturate<int32_t>(std::nearbyint(static_cast<double>(v)));
}

#endif
