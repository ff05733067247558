// Key storage, per-sequence key ranges, the incremental key search, setting a
// track's time, event-key crossing and blending.

#include "model/anim/Interp.h"

#include "model/anim/Anim.h"

using namespace NVeltrax;

int32_t g_overrideSequence = 0;

// The cubic Hermite polynomials; the tangents are used as stored.
const float s_hermiteBasis[4][4] = {
    {2.0f, -3.0f, 0.0f, 1.0f},
    {1.0f, -2.0f, 1.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 0.0f},
    {-2.0f, 3.0f, 0.0f, 0.0f},
};

// The cubic Bernstein polynomials; the tangents are the inner control points.
const float s_bezierBasis[4][4] = {
    {-1.0f, 3.0f, -3.0f, 1.0f},
    {3.0f, -6.0f, 3.0f, 0.0f},
    {-3.0f, 3.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
};

void CKeyRanges::BadIndex() { QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "index < m_count", false, 1); }

CKeyArena::~CKeyArena() {
    if (m_block != nullptr) {
        QFREE(m_block);
    }
}

void CKeyArena::Reserve(uint64_t bytes) {
    if (m_block != nullptr || bytes == 0 || bytes > 0x7FFFFFFFu) {
        return;
    }
    m_block = static_cast<uint8_t*>(QMemAlloc(uint32_t(bytes), __FILE__, __LINE__, QMEM_ZERO));
    m_size = m_block != nullptr ? uint32_t(bytes) : 0;
}

/// Blocks of QMemAlloc are 16-byte aligned; so are the pieces of one.
uint8_t* CKeyArena::Take(uint64_t bytes) {
    uint64_t at = (uint64_t(m_used) + 15) & ~uint64_t(15);
    if (m_block == nullptr || bytes == 0 || at + bytes > m_size) {
        return nullptr;
    }
    m_used = uint32_t(at + bytes);
    return m_block + at;
}

CKeyFrameTrackBase::CKeyFrameTrackBase()
    : m_keys(nullptr), m_numKeys(0), m_keyFrameSize(0), m_capacity(0), m_globalSeq(-1), m_ownsKeys(false) {}

CKeyFrameTrackBase::~CKeyFrameTrackBase() {
    ReleaseKeys();
    ReleaseRanges();
}

/// Frees the keys if they are the track's own block; the track has none after.
void CKeyFrameTrackBase::ReleaseKeys() {
    if (m_keys != nullptr && m_ownsKeys) {
        QFREE(m_keys);
    }
    m_keys = nullptr;
    m_ownsKeys = false;
}

void CKeyFrameTrackBase::ReleaseRanges() {
    if (m_indices.m_data != nullptr && m_indices.m_owned) {
        QFREE(m_indices.m_data);
    }
    m_indices = CKeyRanges();
}

/// Reserves `count` zero-filled keys of `keySize` bytes; the key count stays as it is.
// A track reserved again starts empty: the keys and ranges it held described
// the block just let go.
void CKeyFrameTrackBase::SetNumKeys(uint32_t count, uint32_t keySize, CKeyArena* arena) {
    ReleaseKeys();
    ReleaseRanges();
    m_numKeys = 0;
    m_keyFrameSize = keySize;
    m_capacity = 0;
    uint64_t bytes = uint64_t(count) * keySize;
    if (count == 0 || bytes > 0x7FFFFFFFu) {
        return;
    }
    m_keys = arena != nullptr ? arena->Take(bytes) : nullptr;
    if (m_keys == nullptr) {
        m_keys = static_cast<uint8_t*>(QMemAlloc(uint32_t(bytes), __FILE__, __LINE__, QMEM_ZERO));
        m_ownsKeys = true;
    }
    m_capacity = count;
}

/// Appends a time-only key; beyond the reserved count the key is dropped.
void CKeyFrameTrackBase::AddKey(int32_t time) {
    if (m_numKeys >= m_capacity || m_keyFrameSize < sizeof(CKeyFrame)) {
        return;
    }
    std::memcpy(m_keys + size_t(m_numKeys) * m_keyFrameSize, &time, sizeof time);
    ++m_numKeys;
}

/// A key index at or past the count: a programming error.
void CKeyFrameTrackBase::BadKeyIndex() {
    QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "index < m_numKeys", false, 1);
}

/// One range per sequence: the keys with start <= time <= end; a sequence
/// that starts before the previous one ended is searched again from key 0.
void CKeyFrameTrackBase::SetSequenceIndices(const CArray<CAnimSequence>& sequences, CKeyArena* arena) {
    if (!SequenceChanges()) {
        return;
    }
    ReleaseRanges();
    uint32_t ranges = sequences.Count() != 0 ? sequences.Count() : 1;
    uint64_t bytes = uint64_t(ranges) * sizeof(CKeyRange);
    m_indices.m_data = reinterpret_cast<CKeyRange*>(arena != nullptr ? arena->Take(bytes) : nullptr);
    if (m_indices.m_data == nullptr) {
        m_indices.m_data = static_cast<CKeyRange*>(QMemAlloc(uint32_t(bytes), __FILE__, __LINE__, 0));
        m_indices.m_owned = true;
    }
    m_indices.m_count = ranges;
    for (uint32_t s = 0; s < ranges; ++s) {
        new (&m_indices.m_data[s]) CKeyRange();
    }
    if (sequences.Count() == 0) {
        m_indices[0].first = 0;
        m_indices[0].count = m_numKeys;
        return;
    }
    if (m_numKeys == 0) {
        return;
    }
    // Every key read is below the count: the times are read in place.
    auto time = [this](uint32_t k) {
        int32_t t;
        std::memcpy(&t, m_keys + size_t(k) * m_keyFrameSize, sizeof t);
        return t;
    };
    uint32_t cursor = 0;
    int32_t prevEnd = 0;
    for (uint32_t s = 0; s < sequences.Count(); ++s) {
        const CAnimSequence& seq = sequences[s];
        if (seq.start < prevEnd) {
            cursor = 0;
        }
        while (cursor < m_numKeys && time(cursor) < seq.start && time(cursor) <= seq.end) {
            ++cursor;
        }
        m_indices[s].first = cursor;
        uint32_t count = 0;
        while (cursor < m_numKeys && time(cursor) <= seq.end) {
            ++cursor;
            ++count;
        }
        m_indices[s].count = count;
        prevEnd = seq.end;
    }
}

/// Keys in play for a sequence: the range's count, or all keys of a
/// global-sequence track.
uint32_t CKeyFrameTrackBase::KeysInSequence(uint32_t seqIndex) const {
    if (!SequenceChanges()) {
        return m_numKeys;
    }
    if (seqIndex >= m_indices.Count()) {
        return 0;
    }
    return m_indices[seqIndex].count;
}

/// The last key of the range whose time is <= time, searching on from the
/// hint; the range's first key when the time lies before it.
uint32_t CKeyFrameTrackBase::FindKeyForTime(uint32_t sequence, uint32_t hint, int32_t time) const {
    QASSERT(SequenceChanges());
    QASSERT(sequence < m_indices.Count());
    const CKeyRange& range = m_indices[sequence];
    QASSERT(range.count > 0);
    uint32_t first = range.first;
    uint32_t last = range.first + range.count - 1;
    if (range.count == 1) {
        return first;
    }
    if (hint < first || hint > last || time < KeyTime(hint)) {
        hint = first;
    } else if (hint >= last) {
        return last;
    }
    while (hint < last && KeyTime(hint + 1) <= time) {
        ++hint;
    }
    return hint;
}

/// The same search over every key of the track.
uint32_t CKeyFrameTrackBase::FindKeyForTimeConstSeq(uint32_t hint, int32_t time) const {
    QASSERT(TotalKeys() > 0);
    uint32_t last = m_numKeys - 1;
    if (m_numKeys == 1) {
        return 0;
    }
    if (hint > last || time < KeyTime(hint)) {
        hint = 0;
    } else if (hint >= last) {
        return last;
    }
    while (hint < last && KeyTime(hint + 1) <= time) {
        ++hint;
    }
    return hint;
}

/// Moves the key state to `time` within sequence `sequence`.
void CKeyFrameTrackBase::ISetAnimTime(uint32_t sequence, bool restart, int32_t time, int32_t wrapTime,
                                      CKeyTrackStatus* keyStat) const {
    QASSERT(SequenceChanges());
    const CKeyRange& range = m_indices[sequence];
    uint32_t first = range.first;
    uint32_t last = range.first + range.count - 1;
    if (restart) {
        keyStat->currKey = int32_t(first);
        keyStat->nextKey = int32_t(range.count == 1 ? first : first + 1);
    } else if (range.count > 1) {
        // Time moved on within the same key: the search would end where it
        // starts.
        uint32_t k = uint32_t(keyStat->currKey);
        if (k >= first && k <= last && KeyTime(k) <= time && (k == last || KeyTime(k + 1) > time)) {
            keyStat->timeIntoKey = time - KeyTime(k);
            keyStat->nextKey = k == last ? int32_t(first) : int32_t(k + 1);
            return;
        }
    }
    uint32_t k = FindKeyForTime(sequence, uint32_t(keyStat->currKey), time);
    keyStat->currKey = int32_t(k);
    if (range.count == 1) {
        keyStat->timeIntoKey = time - KeyTime(k);
        keyStat->nextKey = keyStat->currKey;
        return;
    }
    if (k == first && KeyTime(k) > time) {
        keyStat->currKey = int32_t(FindKeyForTime(sequence, k, wrapTime));
    }
    keyStat->timeIntoKey = time - KeyTime(k);
    keyStat->nextKey = uint32_t(keyStat->currKey) == last ? int32_t(first) : keyStat->currKey + 1;
}

/// Updates the key state for the pass and returns the keys in play.
uint32_t CKeyFrameTrackBase::SetAnimTimeSearch(const CBaseStatus& status, CKeyTrackStatus* keyStat,
                                               const InterpInfo& info, int32_t* wrapLength) const {
    QASSERT(keyStat);
    int32_t unused = 0;
    int32_t& length = wrapLength != nullptr ? *wrapLength : unused;
    length = 0;
    const CAnimData* data = info.shared;
    if (SequenceChanges()) {
        uint32_t s = status.seqIndex;
        if (s >= m_indices.Count()) {
            return 0;
        }
        uint32_t n = m_indices.m_data[s].count;
        if (n == 0) {
            return 0;
        }
        if (s >= data->seq.Count() || s >= info.unique->seqInfo.Count()) {
            return n;
        }
        const CAnimSequence& seq = data->seq.m_data[s];
        length = seq.end - seq.start;
        ISetAnimTime(s, (status.flags & STATUS_RESTART) != 0, info.unique->seqInfo.m_data[s].time, seq.end, keyStat);
        return n;
    }
    if (m_numKeys == 0) {
        return 0;
    }
    uint32_t g = uint32_t(m_globalSeq);
    if (g >= info.unique->globalSeqTime.Count() || g >= data->globalSeqDuration.Count()) {
        // A global sequence the data does not have: the track stands still.
        keyStat->currKey = 0;
        keyStat->nextKey = 0;
        keyStat->timeIntoKey = 0;
        return 1;
    }
    int32_t time = int32_t(info.unique->globalSeqTime[g]);
    int32_t duration = int32_t(data->globalSeqDuration[g]);
    length = duration;
    uint32_t last = m_numKeys - 1;
    uint32_t hint = uint32_t(keyStat->currKey) <= last ? uint32_t(keyStat->currKey) : 0;
    uint32_t k = FindKeyForTimeConstSeq(hint, time);
    keyStat->currKey = int32_t(k);
    if (m_numKeys == 1) {
        keyStat->timeIntoKey = time - KeyTime(k);
        keyStat->nextKey = keyStat->currKey;
        return m_numKeys;
    }
    if (k == 0 && KeyTime(0) > time) {
        keyStat->currKey = int32_t(FindKeyForTimeConstSeq(0, duration));
    }
    keyStat->timeIntoKey = time - KeyTime(k);
    keyStat->nextKey = uint32_t(keyStat->currKey) == last ? 0 : keyStat->currKey + 1;
    return m_numKeys;
}

/// A global-sequence track wraps with its global duration; a sequence track
/// with its sequence's length (0 when the data has no sequences).
int32_t CKeyFrameTrackBase::WrapLength(const CBaseStatus& status, const InterpInfo& info) const {
    if (!SequenceChanges()) {
        uint32_t g = uint32_t(m_globalSeq);
        if (g < info.shared->globalSeqDuration.Count()) {
            return int32_t(info.shared->globalSeqDuration[g]);
        }
        return 0;
    }
    if (status.seqIndex >= info.shared->seq.Count()) {
        return 0;
    }
    const CAnimSequence& seq = info.shared->seq[status.seqIndex];
    return seq.end - seq.start;
}

/// Whether this pass's time step carried the time over an event key.
bool CKeyFrameTrackBase::JustPastKey(const CSeqInfo& seqState, const CAnimSequence& sequence, uint32_t seqIndex,
                                     bool restart, const CKeyTrackStatus& before, const CKeyTrackStatus& after,
                                     float globalTimeScale) const {
    if (KeysInSequence(seqIndex) == 0) {
        return false;
    }
    int32_t step = seqState.deltaTime;
    int32_t duration = sequence.end - sequence.start;
    int32_t d = before.timeIntoKey;
    bool keyChanged = after.currKey != before.currKey;
    if (uint32_t(after.currKey) >= m_numKeys) {
        return false;
    }
    int32_t afterKeyTime = KeyTime(uint32_t(after.currKey));
    if (seqState.timeScale * globalTimeScale >= 0.0f) {
        if (restart) {
            return seqState.time >= afterKeyTime;
        }
        if (step >= duration || keyChanged) {
            return true;
        }
        return d < 0 ? d + step >= 0 : d + step >= duration;
    }
    if (restart) {
        return afterKeyTime >= seqState.time;
    }
    if (step <= -duration || keyChanged) {
        return true;
    }
    return d <= 0 ? d + step <= -duration : d + step <= 0;
}

/// current = (1 - f)·from + f·current.
void Blend(const C3Vector& from, C3Vector* current, uint32_t remaining, uint32_t total) {
    QASSERT(current);
    float f = total == 0 ? 1.0f : float(total - remaining) / float(total);
    *current = (1.0f - f) * from + f * *current;
}

/// current = Slerp(f, from, current).
void Blend(const C4Quaternion& from, C4Quaternion* current, uint32_t remaining, uint32_t total) {
    QASSERT(current);
    float f = total == 0 ? 1.0f : float(total - remaining) / float(total);
    *current = C4Quaternion::Slerp(f, from, *current);
}
