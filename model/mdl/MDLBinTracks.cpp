// Binary model files: key tracks, compressed rotations and the skipping of
// unknown tagged blocks.

#include <cmath>

#include "base/Quarn.h"
#include "model/mdl/MDLReader.h"

namespace {

void GetValue(CMsgBuffer& buf, float& v) { v = buf.GetFloat(); }
void GetValue(CMsgBuffer& buf, C3Vector& v) {
    v.x = buf.GetFloat();
    v.y = buf.GetFloat();
    v.z = buf.GetFloat();
}
void GetValue(CMsgBuffer& buf, C3Color& v) {
    v.c[0] = buf.GetFloat();
    v.c[1] = buf.GetFloat();
    v.c[2] = buf.GetFloat();
}
bool GetValue(CMsgBuffer& buf, C4Quaternion& q) { return MDLDecompressQuat(buf.GetLongLong(), &q); }

// The 12-byte header of a value or integer track; false when it is short or
// the key count is 0.
bool GetHeader(CMsgBuffer& buf, uint32_t& count, uint32_t* keys, uint32_t* interpolation, int32_t* globalSeq) {
    if (buf.Bytes() < 12) {
        return false;
    }
    *keys = buf.GetUint();
    count += 4;
    if (*keys == 0) {
        return false;
    }
    *interpolation = buf.GetUint();
    *globalSeq = buf.GetInt();
    count += 8;
    return true;
}

template <class T>
int ReadValueTrack(MDLKEYTRACK<T>& track, CMsgBuffer& buf, uint32_t& count, uint32_t valueSize) {
    uint32_t keys = 0;
    uint32_t interpolation = 0;
    int32_t globalSeq = -1;
    if (!GetHeader(buf, count, &keys, &interpolation, &globalSeq)) {
        return 0;
    }
    track.m_interpolation = interpolation;
    track.m_globalSeqId = globalSeq;
    bool tangents = int32_t(interpolation) > 1;
    uint64_t keySize = 4 + uint64_t(valueSize) * (tangents ? 3 : 1);
    if (uint64_t(keys) * keySize > buf.Bytes()) {
        return 0;
    }
    if (buf.KeysInImage()) {
        track.m_image = buf.GetImageKeys(uint32_t(uint64_t(keys) * keySize));
        track.m_imageKeys = keys;
        count += uint32_t(uint64_t(keys) * keySize);
        return 1;
    }
    track.m_keys.SetCount(keys);
    for (uint32_t i = 0; i < keys; ++i) {
        MDLKEYFRAME<T>& key = track.m_keys[i];
        key.m_time = buf.GetInt();
        GetValue(buf, key.m_value);
        if (tangents) {
            GetValue(buf, key.m_inTan);
            GetValue(buf, key.m_outTan);
        }
    }
    count += uint32_t(uint64_t(keys) * keySize);
    return 1;
}

}  // namespace

// A rotation in 64 bits: x in bits 63-42 (22 bits), y in 41-21 and z in 20-0
// (21 bits each), two's complement; w is the non-negative root. A value
// whose x, y, z lie outside the unit sphere has no fourth component.
namespace {

// The vector part of a compressed rotation and its squared length.
struct Unpacked {
    float x, y, z, s;
};

inline Unpacked Unpack(uint64_t bits) {
    int64_t v = int64_t(bits);
    int64_t X = v >> 42;
    int64_t Y = int64_t(bits << 22) >> 43;
    int64_t Z = int64_t(bits << 43) >> 43;
    Unpacked u;
    u.x = float(X) * (1.0f / 2097152.0f);
    u.y = float(Y) * (1.0f / 1048576.0f);
    u.z = float(Z) * (1.0f / 1048576.0f);
    u.s = u.x * u.x + u.y * u.y + u.z * u.z;
    return u;
}

// A squared length within 2^-20 of 1 or below it. The one comparison is
// exact: s - 1 has no rounding for s in [1, 2], and 1 + 2^-20 is a float.
inline bool UnitOrShorter(float s) { return s < 1.0f + 1.0f / 1048576.0f; }

// 1 when a compressed rotation (its low and high words) has no fourth
// component, else 0: UnitOrShorter of Unpack's squared length, taken on x,
// 2y and 2z as whole numbers. Those are the unpacked components times 2^21,
// a power of two, so every product and sum is the unpacked one times 2^42
// with the same rounding, and the bound is (1 + 2^-20) * 2^42.
inline uint32_t QuatOutside(uint32_t lo, uint32_t hi) {
    float x = float(int32_t(hi) >> 10);
    float y = float((int32_t((hi << 22) | (lo >> 10)) >> 11) * 2);
    float z = float((int32_t(lo << 11) >> 11) * 2);
    return uint32_t(x * x + y * y + z * z >= 4398046511104.0f + 4194304.0f);
}

inline bool QuatInRange(uint64_t bits) { return QuatOutside(uint32_t(bits), uint32_t(bits >> 32)) == 0; }

// Whether every one of `count` stored rotations `stride` bytes apart has a
// fourth component. The words are gathered eight at a time so that the
// checks of a group run side by side in vector registers.
bool QuatsInRange(const uint8_t* first, uint32_t count, uint32_t stride) {
    constexpr uint32_t kGroup = 8;
    uint32_t outside = 0;
    uint32_t i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        uint32_t lo[kGroup], hi[kGroup];
        for (uint32_t j = 0; j < kGroup; ++j) {
            lo[j] = QLoadU32(first + size_t(i + j) * stride);
            hi[j] = QLoadU32(first + size_t(i + j) * stride + 4);
        }
        for (uint32_t j = 0; j < kGroup; ++j) {
            outside |= QuatOutside(lo[j], hi[j]);
        }
    }
    for (; i < count; ++i) {
        outside |= QuatOutside(QLoadU32(first + size_t(i) * stride), QLoadU32(first + size_t(i) * stride + 4));
    }
    return outside == 0;
}

}  // namespace

bool MDLDecompressQuat(uint64_t bits, C4Quaternion* q) {
    Unpacked u = Unpack(bits);
    if (!UnitOrShorter(u.s)) {
        return false;
    }
    float w = std::fabs(u.s - 1.0f) < 1.0f / 1048576.0f ? 0.0f : std::sqrt(1.0f - u.s);
    *q = C4Quaternion(u.x, u.y, u.z, w);
    return true;
}

bool MDLCheckQuat(uint64_t bits) { return QuatInRange(bits); }

int ReadBinFloatKeyFrames(MDLKEYTRACK<float>& track, CMsgBuffer& buf, uint32_t& count) {
    return ReadValueTrack(track, buf, count, 4);
}

int ReadBinFloatKeyFrames(MDLKEYTRACK<C3Vector>& track, CMsgBuffer& buf, uint32_t& count) {
    return ReadValueTrack(track, buf, count, 12);
}

int ReadBinFloatKeyFrames(MDLKEYTRACK<C3Color>& track, CMsgBuffer& buf, uint32_t& count) {
    return ReadValueTrack(track, buf, count, 12);
}

int ReadBinQuatKeyFrames(MDLKEYTRACK<C4Quaternion>& track, CMsgBuffer& buf, uint32_t& count) {
    uint32_t keys = 0;
    uint32_t interpolation = 0;
    int32_t globalSeq = -1;
    if (!GetHeader(buf, count, &keys, &interpolation, &globalSeq)) {
        return 0;
    }
    track.m_interpolation = interpolation;
    track.m_globalSeqId = globalSeq;
    bool tangents = int32_t(interpolation) > 1;
    uint64_t keySize = tangents ? 28 : 12;
    if (uint64_t(keys) * keySize > buf.Bytes()) {
        return 0;
    }
    if (buf.KeysInImage()) {
        const uint8_t* first = buf.GetImageKeys(uint32_t(uint64_t(keys) * keySize));
        bool valid = QuatsInRange(first + 4, keys, uint32_t(keySize));
        if (tangents) {
            valid = valid && QuatsInRange(first + 12, keys, 28) && QuatsInRange(first + 20, keys, 28);
        }
        track.m_image = first;
        track.m_imageKeys = keys;
        count += uint32_t(uint64_t(keys) * keySize);
        return valid ? 1 : 0;
    }
    track.m_keys.SetCount(keys);
    bool valid = true;
    for (uint32_t i = 0; i < keys; ++i) {
        MDLKEYFRAME<C4Quaternion>& key = track.m_keys[i];
        key.m_time = buf.GetInt();
        valid &= GetValue(buf, key.m_value);
        if (tangents) {
            valid &= GetValue(buf, key.m_inTan);
            valid &= GetValue(buf, key.m_outTan);
        }
    }
    count += uint32_t(uint64_t(keys) * keySize);
    return valid ? 1 : 0;
}

int ReadBinUintKeyFrames(MDLSIMPLEKEYTRACK<MDLINTKEY>& track, CMsgBuffer& buf, uint32_t& count) {
    uint32_t keys = 0;
    uint32_t interpolation = 0;
    int32_t globalSeq = -1;
    if (!GetHeader(buf, count, &keys, &interpolation, &globalSeq)) {
        return 0;
    }
    track.m_globalSeqId = globalSeq;
    if (uint64_t(keys) * 8 > buf.Bytes()) {
        return 0;
    }
    if (buf.KeysInImage()) {
        track.m_image = buf.GetImageKeys(keys * 8);
        track.m_imageKeys = keys;
        count += keys * 8;
        return 1;
    }
    track.m_keys.SetCount(keys);
    for (uint32_t i = 0; i < keys; ++i) {
        track.m_keys[i].m_time = buf.GetInt();
        track.m_keys[i].m_value = buf.GetUint();
    }
    count += keys * 8;
    return 1;
}

int ReadBinEventKeyFrames(MDLSIMPLEKEYTRACK<MDLEVENTKEY>& track, CMsgBuffer& buf, uint32_t& count) {
    if (buf.Bytes() < 8) {
        return 0;
    }
    uint32_t keys = buf.GetUint();
    count += 4;
    if (keys == 0) {
        return 0;
    }
    track.m_globalSeqId = buf.GetInt();
    count += 4;
    if (uint64_t(keys) * 4 > buf.Bytes()) {
        return 0;
    }
    if (buf.KeysInImage()) {
        track.m_image = buf.GetImageKeys(keys * 4);
        track.m_imageKeys = keys;
        count += keys * 4;
        return 1;
    }
    track.m_keys.SetCount(keys);
    for (uint32_t i = 0; i < keys; ++i) {
        track.m_keys[i].m_time = buf.GetInt();
    }
    count += keys * 4;
    return 1;
}

// The size word after an unknown tag counts itself; a size below 4 skips to
// the end of the file.
void SkipUnknown(CMsgBuffer& buf, uint32_t& count) {
    uint32_t n = buf.GetUint();
    count += 4;
    count += buf.Skip(n - 4u);
}
