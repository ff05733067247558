// Animation data and instances built directly from their records, for the
// animation tests: sequences, bones with tracks, a hierarchy, and the
// instance with its status records pointed at.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/anim/AnimApi.h"

namespace animtest {

inline CAnimSequence Seq(int32_t start, int32_t end, uint32_t flags = 0, const char* name = "") {
    CAnimSequence s;
    s.start = start;
    s.end = end;
    s.flags = flags;
    QStrCopy(s.name, name, sizeof s.name);
    return s;
}

// An instance handle with its data; Close releases the handle.
struct Rig {
    HANIM__* handle = nullptr;
    CAnim* unique = nullptr;
    CAnimData* data = nullptr;

    void Close() {
        if (handle != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(handle));
            handle = nullptr;
        }
    }
};

inline void IndexTrack(CKeyFrameTrackBase& t, const CAnimData& d) { t.SetSequenceIndices(d.seq); }

// `bones` bones (index i has parent parents[i], -1 for a root), filled by
// `fill` with tracks before the key ranges are computed.
inline Rig MakeRig(const std::vector<CAnimSequence>& seqs, const std::vector<int>& parents,
                   const std::function<void(CAnimData&)>& fill = nullptr, uint32_t numGeosets = 0) {
    CAnimData* d = new CAnimData;
    d->seq.SetCount(uint32_t(seqs.size()));
    for (uint32_t i = 0; i < seqs.size(); ++i) {
        d->seq[i] = seqs[i];
    }
    uint32_t n = uint32_t(parents.size());
    d->bones.SetCount(n);
    d->obj.SetCount(n);
    d->objectOrder.SetCount(n);
    d->geosets.SetCount(numGeosets);
    for (uint32_t i = 0; i < n; ++i) {
        CAnimBoneObj& b = d->bones[i];
        b.objIndex = i;
        b.splitIndex = i;
        b.type = OBJ_TYPE_BONE;
        b.visibleGeoset = 255;
        d->obj[i] = &b;
        d->objectOrder[i] = i;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (parents[i] < 0) {
            *d->roots.New() = &d->bones[i];
        } else {
            *d->bones[uint32_t(parents[i])].children.New() = &d->bones[i];
        }
    }
    if (fill) {
        fill(*d);
    }
    for (uint32_t i = 0; i < n; ++i) {
        IndexTrack(d->bones[i].translation, *d);
        IndexTrack(d->bones[i].rotation, *d);
        IndexTrack(d->bones[i].scaling, *d);
    }
    for (uint32_t i = 0; i < numGeosets; ++i) {
        IndexTrack(d->geosets[i].alpha, *d);
        IndexTrack(d->geosets[i].color, *d);
    }
    d->flags = FLAG_INITIALIZED;
    if (!d->Animates()) {
        d->flags |= FLAG_STATIC;
    }
    if (d->Moves()) {
        d->flags |= FLAG_MOVES;
    }
    CAnim* a = new CAnim;
    a->shared = HandleCreate(d, "HANIMDATA");
    a->seqInfo.SetCount(d->seq.Count());
    a->status.SetCount(n);
    a->boneStatus.SetCount(n);
    a->geosetStatus.SetCount(numGeosets);
    a->globalSeqTime.SetCount(d->globalSeqDuration.Count());
    a->ResolveStatusPtrs();
    Rig r;
    r.handle = AnimHandleCreate(a);
    r.unique = a;
    r.data = d;
    AnimSetSequenceOrderingDefault(r.handle);
    return r;
}

}  // namespace animtest
