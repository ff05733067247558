#ifndef MODEL_ANIM_INTERP_H
#define MODEL_ANIM_INTERP_H

// Key-frame tracks. A track is a time-sorted list of keys (a millisecond time
// and a value) shared by every instance of a model's animation data; what
// changes while a model plays is the small per-instance key state
// (CKeyTrackStatus). The keys of all sequences lie in one list; each sequence
// owns the range of keys inside its [start, end] interval. A track bound to a
// global sequence ignores the object's sequence and runs on the global
// sequence's own clock instead.
//
// Evaluation comes in two styles: volatile (the default value whenever no key
// is in play) and retained (with zero or one key in play the value is
// written once after a restart and kept afterwards).

#include <cstdint>
#include <cstring>

#include "base/Quarn.h"
#include "math/Math.h"
#include "model/MDLTypes.h"
#include "model/anim/CArray.h"

class CAnim;
class CAnimData;
struct CAnimSequence;
struct CSeqInfo;

enum : int32_t {
    TRACK_DONT_INTERP = 0,
    TRACK_LINEAR = 1,
    TRACK_HERMITE = 2,
    TRACK_BEZIER = 3,
    NUM_TRACK_TYPES = 4,
};

// Status flags of an animated object (per instance).
enum : uint8_t {
    STATUS_VISIBLE = 0x01,
    STATUS_LOOKAT = 0x02,
    STATUS_LOOKAT_CHANGED = 0x04,
    STATUS_HAS_SEQ = 0x08,
    STATUS_RESTART = 0x10,
    STATUS_LOCKED = 0x20,
    STATUS_FACEDIR = 0x40,
};

struct CKeyFrame {
    int32_t time;
};

template <class T>
struct CLinearKeyFrame {
    int32_t time;
    T value;
};

template <class T>
struct CSplineKeyFrame {
    int32_t time;
    T value;
    T inTan;
    T outTan;
};

// Where one track stands for one instance.
struct CKeyTrackStatus {
    int32_t currKey = 0;      // the key at or before the time
    int32_t nextKey = 0;      // the key the value moves toward
    int32_t timeIntoKey = 0;  // time minus the time of the key the search found
};

// The per-object head of every status record.
struct CBaseStatus {
    uint8_t seqIndex = 0;
    uint8_t flags = 0;
    uint8_t lookAtIndex = 0;
};

// {first key, key count} of one sequence.
struct CKeyRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

// A track's per-sequence key ranges: in its animation's key arena, or in a
// block of their own (m_owned). Access is bounds-checked (fatal).
struct CKeyRanges {
    CKeyRange* m_data = nullptr;
    uint32_t m_count = 0;
    bool m_owned = false;

    uint32_t Count() const { return m_count; }
    CKeyRange& operator[](uint32_t index) {
        if (index >= m_count) {
            BadIndex();
        }
        return m_data[index];
    }
    const CKeyRange& operator[](uint32_t index) const {
        if (index >= m_count) {
            BadIndex();
        }
        return m_data[index];
    }
    static void BadIndex();
};

// One block holding the keys and key ranges of the tracks of one animation
// data, reserved once before the tracks are filled, so that building an
// animation makes one allocation for all of its tracks instead of two per
// track. A track that finds no room takes a block of its own. The block goes
// with the arena: the arena outlives the tracks that borrow from it.
class CKeyArena {
public:
    //                  interface
    CKeyArena() = default;
    ~CKeyArena();
    CKeyArena(const CKeyArena&) = delete;
    CKeyArena& operator=(const CKeyArena&) = delete;

    // A zero-filled block of `bytes` (none for 0 or past 2 GB), once.
    void Reserve(uint64_t bytes);
    // `bytes` of the block at a 16-byte boundary; null when it has no room.
    uint8_t* Take(uint64_t bytes);
    uint32_t Size() const { return m_size; }
    uint32_t Used() const { return m_used; }

private:
    uint8_t* m_block = nullptr;
    uint32_t m_size = 0;
    uint32_t m_used = 0;
};

// What an evaluation needs to know about the pass it belongs to.
struct InterpInfo {
    CAnim* unique = nullptr;
    CAnimData* shared = nullptr;
    CBaseStatus overrideStatus;  // used for every track while g_overrideSequence is set
};

// Set while an animation pass forces the whole model onto one sequence.
extern int32_t g_overrideSequence;

// The sequence clock of one object's tracks in one pass, read once for all
// of them (TrackClockOf, Anim.h). `quick` is set when the object's status
// plays a sequence that both the data and the instance have, without a
// restart and without the override: then a track's key state may step on
// without a search.
struct CTrackClock {
    uint32_t seqIndex = 0;
    int32_t time = 0;    // the sequence's time
    int32_t length = 0;  // its end minus its start: the wrap length
    bool quick = false;
};

class CKeyFrameTrackBase {
public:
    //                  interface
    CKeyFrameTrackBase();
    ~CKeyFrameTrackBase();
    CKeyFrameTrackBase(const CKeyFrameTrackBase&) = delete;
    CKeyFrameTrackBase& operator=(const CKeyFrameTrackBase&) = delete;

    // Keys and ranges come from `arena` while it has room, else from blocks
    // of the track's own.
    void SetNumKeys(uint32_t count, uint32_t keySize, CKeyArena* arena = nullptr);
    void AddKey(int32_t time);
    void SetSequenceIndices(const CArray<CAnimSequence>& sequences, CKeyArena* arena = nullptr);

    uint32_t TotalKeys() const { return m_numKeys; }
    uint32_t KeyFrameSize() const { return m_keyFrameSize; }
    bool SequenceChanges() const { return m_globalSeq == -1; }
    const CKeyFrame* GetKeyFrame(uint32_t index) const {
        if (index >= m_numKeys) {
            BadKeyIndex();
        }
        return reinterpret_cast<const CKeyFrame*>(m_keys + size_t(index) * m_keyFrameSize);
    }
    int32_t KeyTime(uint32_t index) const {
        int32_t t;
        std::memcpy(&t, GetKeyFrame(index), sizeof t);
        return t;
    }
    static void BadKeyIndex();
    // Keys in play for the status's sequence (or the whole track for a global sequence).
    uint32_t KeysInSequence(uint32_t seqIndex) const;

    uint32_t FindKeyForTime(uint32_t sequence, uint32_t hint, int32_t time) const;
    uint32_t FindKeyForTimeConstSeq(uint32_t hint, int32_t time) const;
    // With `wrapLength`, also the length an interpolation wraps with. The
    // common case (a sequence track whose time is still between the same
    // two keys) is settled inline (Anim.h); the rest searches.
    inline uint32_t SetAnimTime(const CBaseStatus& status, CKeyTrackStatus* keyStat, const InterpInfo& info,
                                int32_t* wrapLength = nullptr) const;
    uint32_t SetAnimTimeSearch(const CBaseStatus& status, CKeyTrackStatus* keyStat, const InterpInfo& info,
                               int32_t* wrapLength) const;
    // Without a restart, a sequence track's time still between the key
    // state's two keys, or between the next two (neither being the range's
    // last key), is where the search would end: the key state moves there
    // and the key at or before the time is returned. Null in every other
    // case, the key state untouched.
    const uint8_t* QuickStep(uint32_t seqIndex, int32_t time, CKeyTrackStatus* keyStat) const {
        if (!SequenceChanges() || seqIndex >= m_indices.Count()) {
            return nullptr;
        }
        const CKeyRange& range = m_indices.m_data[seqIndex];
        uint32_t end = range.first + range.count;
        if (end > m_numKeys) {
            end = m_numKeys;
        }
        uint32_t k = uint32_t(keyStat->currKey);
        if (end < 2 || k < range.first || k > end - 2) {
            return nullptr;
        }
        const uint8_t* key = m_keys + size_t(k) * m_keyFrameSize;
        int32_t t0 = 0, t1 = 0;
        std::memcpy(&t0, key, sizeof t0);
        std::memcpy(&t1, key + m_keyFrameSize, sizeof t1);
        if (t0 > time) {
            return nullptr;
        }
        if (t1 <= time) {
            int32_t t2 = 0;
            if (k + 2 >= end) {
                return nullptr;
            }
            std::memcpy(&t2, key + 2 * size_t(m_keyFrameSize), sizeof t2);
            if (t2 <= time) {
                return nullptr;
            }
            key += m_keyFrameSize;
            t0 = t1;
            ++k;
            keyStat->currKey = int32_t(k);
        }
        keyStat->timeIntoKey = time - t0;
        keyStat->nextKey = int32_t(k + 1);
        return key;
    }
    void ISetAnimTime(uint32_t sequence, bool restart, int32_t time, int32_t wrapTime, CKeyTrackStatus* keyStat) const;
    // The wrap length of an interpolation: the global duration for a
    // global-sequence track, else the length of the status's sequence.
    int32_t WrapLength(const CBaseStatus& status, const InterpInfo& info) const;
    bool JustPastKey(const CSeqInfo& seqState, const CAnimSequence& sequence, uint32_t seqIndex, bool restart,
                     const CKeyTrackStatus& before, const CKeyTrackStatus& after, float globalTimeScale) const;
    // Time of b minus time of a, wrapped by `length` when negative.
    static int32_t TimeDiff(const CKeyFrame* a, const CKeyFrame* b, int32_t length) {
        int32_t d = int32_t(uint32_t(b->time) - uint32_t(a->time));
        if (d < 0) {
            d = int32_t(uint32_t(d) + uint32_t(length));
        }
        return d;
    }

    uint8_t* m_keys;
    uint32_t m_numKeys;
    uint32_t m_keyFrameSize;
    uint32_t m_capacity;  // keys reserved by SetNumKeys
    CKeyRanges m_indices;
    int32_t m_globalSeq;  // -1: follows the object's sequence
    bool m_ownsKeys;      // the keys are a block of the track's own, not the arena's

private:
    void ReleaseKeys();
    void ReleaseRanges();
};

// Value handling per stored type: how a value is stored, read back and mixed.
template <class T, class V>
struct CTrackValue;

// Floats, vectors and colours: component-wise arithmetic on N floats.
template <class T, int N>
struct CTrackFloats {
    static T Store(const T& v) { return v; }
    static T Load(const T& v) { return v; }
    static void Lerp(const T& a, const T& b, float t, T* out) {
        float fa[N], fb[N], r[N];
        std::memcpy(fa, &a, sizeof fa);
        std::memcpy(fb, &b, sizeof fb);
        for (int i = 0; i < N; ++i) {
            r[i] = (1.0f - t) * fa[i] + t * fb[i];
        }
        std::memcpy(out, r, sizeof r);
    }
    static void Cubic(const T& p0, const T& c0, const T& c1, const T& p1, float t, const float basis[4][4], T* out) {
        float w[4];
        for (int r = 0; r < 4; ++r) {
            w[r] = ((basis[r][0] * t + basis[r][1]) * t + basis[r][2]) * t + basis[r][3];
        }
        float f0[N], f1[N], f2[N], f3[N], res[N];
        std::memcpy(f0, &p0, sizeof f0);
        std::memcpy(f1, &c0, sizeof f1);
        std::memcpy(f2, &c1, sizeof f2);
        std::memcpy(f3, &p1, sizeof f3);
        for (int i = 0; i < N; ++i) {
            res[i] = w[0] * f0[i] + w[1] * f1[i] + w[2] * f2[i] + w[3] * f3[i];
        }
        std::memcpy(out, res, sizeof res);
    }
};

extern const float s_hermiteBasis[4][4];
extern const float s_bezierBasis[4][4];

template <>
struct CTrackValue<float, float> : CTrackFloats<float, 1> {};
template <>
struct CTrackValue<NVeltrax::C3Vector, NVeltrax::C3Vector> : CTrackFloats<NVeltrax::C3Vector, 3> {
    static void Lerp(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b, float t, NVeltrax::C3Vector* out) {
        float s = 1.0f - t;
        *out = NVeltrax::C3Vector(s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z);
    }
};
template <>
struct CTrackValue<C3Color, C3Color> : CTrackFloats<C3Color, 3> {};

// Integer tracks step: every type yields the value of the current key.
template <>
struct CTrackValue<uint32_t, uint32_t> {
    static uint32_t Store(uint32_t v) { return v; }
    static uint32_t Load(uint32_t v) { return v; }
    static void Lerp(uint32_t a, uint32_t, float, uint32_t* out) { *out = a; }
    static void Cubic(uint32_t a, uint32_t, uint32_t, uint32_t, float, const float (*)[4], uint32_t* out) { *out = a; }
};

// Rotations are stored compressed; cubic rotation tracks use squad with the
// stored tangents as the inner control quaternions (Bezier as well).
template <>
struct CTrackValue<NVeltrax::C4QuaternionCompressed, NVeltrax::C4Quaternion> {
    static NVeltrax::C4QuaternionCompressed Store(const NVeltrax::C4Quaternion& v) {
        return NVeltrax::C4QuaternionCompressed(v);
    }
    static NVeltrax::C4Quaternion Load(const NVeltrax::C4QuaternionCompressed& v) { return NVeltrax::C4Quaternion(v); }
    static void Lerp(const NVeltrax::C4QuaternionCompressed& a, const NVeltrax::C4QuaternionCompressed& b, float t,
                     NVeltrax::C4Quaternion* out) {
        *out = NVeltrax::C4QuaternionCompressed::Slerp(t, a, b);
    }
    static void Cubic(const NVeltrax::C4QuaternionCompressed& p0, const NVeltrax::C4QuaternionCompressed& c0,
                      const NVeltrax::C4QuaternionCompressed& c1, const NVeltrax::C4QuaternionCompressed& p1, float t,
                      const float (*)[4], NVeltrax::C4Quaternion* out) {
        *out = NVeltrax::C4QuaternionCompressed::Squad(t, p0, c0, c1, p1);
    }
};

template <class T, class V>
class CKeyFrameTrack : public CKeyFrameTrackBase {
public:
    using Value = CTrackValue<T, V>;

    //                  interface
    void SetNumKeys(uint32_t count, CKeyArena* arena = nullptr);
    void AddKey(int32_t time, const V& value);
    void AddKey(int32_t time, const V& value, const V& inTan, const V& outTan);
    V KeyValue(uint32_t index) const;
    bool InterpolateVolatile(const InterpInfo& info, const CBaseStatus& status, CKeyTrackStatus* keyStat, const V& def,
                             V* out) const;
    bool InterpolateRetained(const InterpInfo& info, const CBaseStatus& status, CKeyTrackStatus* keyStat, const V& def,
                             V* out) const;
    // InterpolateVolatile for a track of an object whose sequence clock the
    // caller read once: a linear track whose key state steps on quickly is
    // interpolated inline, every other case as InterpolateVolatile does.
    bool InterpolateVolatile(const CTrackClock& clock, const InterpInfo& info, const CBaseStatus& status,
                             CKeyTrackStatus* keyStat, const V& def, V* out) const {
        if (clock.quick && m_interpType == TRACK_LINEAR) {
            if (const uint8_t* key = QuickStep(clock.seqIndex, clock.time, keyStat)) {
                const auto* l0 = reinterpret_cast<const CLinearKeyFrame<T>*>(key);
                const auto* l1 = reinterpret_cast<const CLinearKeyFrame<T>*>(key + m_keyFrameSize);
                int32_t span = TimeDiff(reinterpret_cast<const CKeyFrame*>(l0), reinterpret_cast<const CKeyFrame*>(l1),
                                        clock.length);
                if (span != 0) {
                    Value::Lerp(l0->value, l1->value, float(keyStat->timeIntoKey) / float(span), out);
                    return true;
                }
            }
        }
        return InterpolateVolatile(info, status, keyStat, def, out);
    }
    // The value between the key state's two keys; linear keys inline, the
    // rest through InterpolateAny.
    void Interpolate(const CKeyTrackStatus& keyStat, int32_t length, V* out) const {
        uint32_t i0 = uint32_t(keyStat.currKey);
        uint32_t i1 = uint32_t(keyStat.nextKey);
        if (m_interpType == TRACK_LINEAR && i0 < m_numKeys && i1 < m_numKeys) {
            const auto* l0 = reinterpret_cast<const CLinearKeyFrame<T>*>(m_keys + size_t(i0) * m_keyFrameSize);
            const auto* l1 = reinterpret_cast<const CLinearKeyFrame<T>*>(m_keys + size_t(i1) * m_keyFrameSize);
            int32_t span =
                TimeDiff(reinterpret_cast<const CKeyFrame*>(l0), reinterpret_cast<const CKeyFrame*>(l1), length);
            if (span != 0) {
                Value::Lerp(l0->value, l1->value, float(keyStat.timeIntoKey) / float(span), out);
                return;
            }
        }
        InterpolateAny(keyStat, length, out);
    }
    void InterpolateAny(const CKeyTrackStatus& keyStat, int32_t length, V* out) const;

    int32_t m_interpType = TRACK_LINEAR;

private:
    bool Spline() const { return m_keyFrameSize == sizeof(CSplineKeyFrame<T>); }
    const CLinearKeyFrame<T>* LinearKey(uint32_t i) const {
        return reinterpret_cast<const CLinearKeyFrame<T>*>(GetKeyFrame(i));
    }
    const CSplineKeyFrame<T>* SplineKey(uint32_t i) const {
        return reinterpret_cast<const CSplineKeyFrame<T>*>(GetKeyFrame(i));
    }
};

using CFloatTrack = CKeyFrameTrack<float, float>;
using CVectorTrack = CKeyFrameTrack<NVeltrax::C3Vector, NVeltrax::C3Vector>;
using CColorTrack = CKeyFrameTrack<C3Color, C3Color>;
using CUintTrack = CKeyFrameTrack<uint32_t, uint32_t>;
using CRotationTrack = CKeyFrameTrack<NVeltrax::C4QuaternionCompressed, NVeltrax::C4Quaternion>;

// Blending from the pose a sequence change started at: f = (total - remaining) / total.
void Blend(const NVeltrax::C3Vector& from, NVeltrax::C3Vector* current, uint32_t remaining, uint32_t total);
void Blend(const NVeltrax::C4Quaternion& from, NVeltrax::C4Quaternion* current, uint32_t remaining, uint32_t total);

// ---------------------------------------------------------------------------

/// Reserves linear keys for types 0 and 1, spline keys for 2 and 3.
template <class T, class V>
void CKeyFrameTrack<T, V>::SetNumKeys(uint32_t count, CKeyArena* arena) {
    if (m_interpType == TRACK_DONT_INTERP || m_interpType == TRACK_LINEAR) {
        CKeyFrameTrackBase::SetNumKeys(count, sizeof(CLinearKeyFrame<T>), arena);
    } else if (m_interpType == TRACK_HERMITE || m_interpType == TRACK_BEZIER) {
        CKeyFrameTrackBase::SetNumKeys(count, sizeof(CSplineKeyFrame<T>), arena);
    }
}

/// Appends a linear key; beyond the reserved count the key is dropped.
template <class T, class V>
void CKeyFrameTrack<T, V>::AddKey(int32_t time, const V& value) {
    QASSERT(m_keyFrameSize == sizeof(CLinearKeyFrame<T>));
    if (m_numKeys >= m_capacity) {
        return;
    }
    CLinearKeyFrame<T> key;
    key.time = time;
    key.value = Value::Store(value);
    std::memcpy(m_keys + size_t(m_numKeys) * m_keyFrameSize, &key, sizeof key);
    ++m_numKeys;
}

/// Appends a spline key; each quaternion is compressed on its own.
template <class T, class V>
void CKeyFrameTrack<T, V>::AddKey(int32_t time, const V& value, const V& inTan, const V& outTan) {
    QASSERT(m_keyFrameSize == sizeof(CSplineKeyFrame<T>));
    if (m_numKeys >= m_capacity) {
        return;
    }
    CSplineKeyFrame<T> key;
    key.time = time;
    key.value = Value::Store(value);
    key.inTan = Value::Store(inTan);
    key.outTan = Value::Store(outTan);
    std::memcpy(m_keys + size_t(m_numKeys) * m_keyFrameSize, &key, sizeof key);
    ++m_numKeys;
}

/// The value of key i (decompressed for rotations).
template <class T, class V>
V CKeyFrameTrack<T, V>::KeyValue(uint32_t index) const {
    return Value::Load(LinearKey(index)->value);
}

/// Mixes key currKey toward nextKey by timeIntoKey over their span.
template <class T, class V>
void CKeyFrameTrack<T, V>::InterpolateAny(const CKeyTrackStatus& keyStat, int32_t length, V* out) const {
    QASSERT(out);
    uint32_t i0 = uint32_t(keyStat.currKey);
    uint32_t i1 = uint32_t(keyStat.nextKey);
    // Both keys are checked once; every read below goes through a0 and a1.
    const CKeyFrame* a0 = GetKeyFrame(i0);
    const CKeyFrame* a1 = GetKeyFrame(i1);
    int32_t span = TimeDiff(a0, a1, length);
    int32_t type = m_interpType;
    float t = 0.0f;
    if (span == 0) {
        type = TRACK_DONT_INTERP;
    } else {
        t = float(keyStat.timeIntoKey) / float(span);
    }
    const auto* l0 = reinterpret_cast<const CLinearKeyFrame<T>*>(a0);
    const auto* l1 = reinterpret_cast<const CLinearKeyFrame<T>*>(a1);
    switch (type) {
        case TRACK_DONT_INTERP: *out = Value::Load(l0->value); break;
        case TRACK_LINEAR: Value::Lerp(l0->value, l1->value, t, out); break;
        case TRACK_HERMITE:
        case TRACK_BEZIER: {
            if (!Spline()) {
                Value::Lerp(l0->value, l1->value, t, out);
                break;
            }
            const auto* s0 = reinterpret_cast<const CSplineKeyFrame<T>*>(a0);
            const auto* s1 = reinterpret_cast<const CSplineKeyFrame<T>*>(a1);
            Value::Cubic(s0->value, s0->outTan, s1->inTan, s1->value, t,
                         type == TRACK_HERMITE ? s_hermiteBasis : s_bezierBasis, out);
            break;
        }
        default: break;
    }
}

/// The default when no key is in play, else the track's value at the time.
template <class T, class V>
bool CKeyFrameTrack<T, V>::InterpolateVolatile(const InterpInfo& info, const CBaseStatus& status,
                                               CKeyTrackStatus* keyStat, const V& def, V* out) const {
    QASSERT(out);
    QASSERT(keyStat);
    *out = def;
    if (m_numKeys == 0) {
        return false;
    }
    CKeyTrackStatus fresh;
    const CBaseStatus* use = &status;
    if (g_overrideSequence) {
        use = &info.overrideStatus;
        keyStat = &fresh;
    }
    int32_t length = 0;
    uint32_t n = SetAnimTime(*use, keyStat, info, &length);
    if (n == 0) {
        return false;
    }
    if (n == 1) {
        *out = KeyValue(uint32_t(keyStat->currKey));
        return true;
    }
    Interpolate(*keyStat, length, out);
    return true;
}

/// Writes only while keys move the value, or once after a restart.
template <class T, class V>
bool CKeyFrameTrack<T, V>::InterpolateRetained(const InterpInfo& info, const CBaseStatus& status,
                                               CKeyTrackStatus* keyStat, const V& def, V* out) const {
    QASSERT(out);
    QASSERT(keyStat);
    if (m_numKeys == 0) {
        return false;
    }
    CKeyTrackStatus fresh;
    const CBaseStatus* use = &status;
    if (g_overrideSequence) {
        use = &info.overrideStatus;
        keyStat = &fresh;
    }
    int32_t length = 0;
    uint32_t n = SetAnimTime(*use, keyStat, info, &length);
    if (n <= 1) {
        if (!(use->flags & STATUS_RESTART)) {
            return false;
        }
        *out = n == 0 ? def : KeyValue(uint32_t(keyStat->currKey));
        return true;
    }
    Interpolate(*keyStat, length, out);
    return true;
}

#endif
