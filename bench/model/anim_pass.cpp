// The animation pass of a 100-bone model against a plain loop doing the
// same track evaluations (incremental key search, linear interpolation,
// spherical interpolation of the rotations) and matrix products; and the
// heap allocations of one pass after the first.

#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "model/anim/AnimPass.h"
#include "model/anim/MatrixStack.h"

using namespace NVeltrax;

extern "C" void* __libc_malloc(size_t);
// Constant-initialized, so it is already valid for allocations made before main by other static
// constructors.
static std::atomic<uint64_t> s_mallocs{0};
// Takes the place of the C library's malloc for the whole program and forwards to glibc's own
// entry point, since calling malloc here would recurse. Memory from operator new is counted too,
// as libstdc++ gets it from malloc.
extern "C" void* malloc(size_t n) {
    s_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

namespace {

constexpr uint32_t kBones = 100;
// Spread evenly over kLength in whole numbers, the eight keys fall at 0, 142, 285, 428, 571, 714,
// 857 and 1000. Both ends of the sequence have a key, so a time below kLength always lies between
// two keys.
constexpr uint32_t kKeys = 8;
constexpr int32_t kLength = 1000;

// One rig serves both sides: handle and unique reach the same CAnim, while the vectors repeat its
// keys in flat form. Key k of bone b is at b * kKeys + k in trans, scale and rot; times holds 24
// entries per bone, eight for each track.
struct Rig {
    HANIM__* handle = nullptr;
    CAnim* unique = nullptr;
    TQFixedArray<C3Vector> pivots;
    std::vector<C44Matrix> out;
    // The same keys for the plain loop.
    std::vector<C3Vector> trans, scale;
    std::vector<C4QuaternionCompressed> rot;  // stored as the tracks store them
    // Each track's own key times: translation, rotation, scaling per bone.
    std::vector<int32_t> times;
    std::vector<int> parent;
};

// Neighbouring keys of a bone turn 0.3 radians further about one fixed axis; bone 8, key 2 gives
// 0.1 + 0.6 = 0.7. The constant 0.5 in the axis keeps its length above zero before it is
// normalized.
C4Quaternion KeyRot(uint32_t b, uint32_t k) {
    float a = 0.1f * float(b % 7) + 0.3f * float(k);
    C3Vector axis(std::sin(float(b)), std::cos(float(b)), 0.5f);
    axis.Normalize();
    return C4Quaternion::FromAngleAxis(a, axis);
}

Rig& Build() {
    static Rig rig = [] {
        Rig r;
        CAnimData* d = new CAnimData;
        d->seq.SetCount(1);
        d->seq[0].end = kLength;
        d->bones.SetCount(kBones);
        d->obj.SetCount(kBones);
        d->objectOrder.SetCount(kBones);
        r.pivots.SetCount(kBones);
        r.parent.resize(kBones);
        // bones already has its final size here, and must keep it: obj, roots and children store
        // raw pointers into it.
        for (uint32_t b = 0; b < kBones; ++b) {
            CAnimBoneObj& bone = d->bones[b];
            bone.type = OBJ_TYPE_BONE;
            bone.visibleGeoset = 255;
            bone.objIndex = b;
            bone.splitIndex = b;
            d->obj[b] = &bone;
            d->objectOrder[b] = b;
            r.pivots[b] = C3Vector(float(b % 10), float(b / 10), 0.5f * float(b % 3));
            // A tree: ten chains of ten bones.
            int p = (b % 10 == 0) ? -1 : int(b - 1);
            // A parent's index is lower than its child's, which lets Reference compose the bones
            // in plain index order. Bone 23 hangs from 22, while bone 20 starts a new chain.
            r.parent[b] = p;
            if (p < 0) {
                *d->roots.New() = &bone;
            } else {
                *d->bones[uint32_t(p)].children.New() = &bone;
            }
            bone.translation.SetNumKeys(kKeys);
            bone.rotation.SetNumKeys(kKeys);
            bone.scaling.SetNumKeys(kKeys);
            for (uint32_t k = 0; k < kKeys; ++k) {
                int32_t t = int32_t(k * kLength / (kKeys - 1));
                C3Vector tv(0.1f * float(k), 0.0f, 0.05f * float(b % 5));
                C3Vector sv(1.0f + 0.01f * float(k), 1.0f, 1.0f);
                bone.translation.AddKey(t, tv);
                bone.rotation.AddKey(t, KeyRot(b, k));
                bone.scaling.AddKey(t, sv);
                r.trans.push_back(tv);
                r.scale.push_back(sv);
                r.rot.push_back(C4QuaternionCompressed(KeyRot(b, k)));
            }
            for (uint32_t track = 0; track < 3; ++track) {
                for (uint32_t k = 0; k < kKeys; ++k) {
                    r.times.push_back(int32_t(k * kLength / (kKeys - 1)));
                }
            }
            // Done once the track has all its keys and the sequence its end time, as both go into
            // this step.
            bone.translation.SetSequenceIndices(d->seq);
            bone.rotation.SetSequenceIndices(d->seq);
            bone.scaling.SetSequenceIndices(d->seq);
        }
        d->flags = FLAG_INITIALIZED | FLAG_MOVES;
        CAnim* a = new CAnim;
        a->shared = HandleCreate(d, "HANIMDATA");
        a->seqInfo.SetCount(1);
        a->status.SetCount(kBones);
        a->boneStatus.SetCount(kBones);
        a->ResolveStatusPtrs();
        r.handle = AnimHandleCreate(a);
        r.unique = a;
        AnimSetSequenceOrderingDefault(r.handle);
        AnimSetSequence(r.handle, 0, 0);
        r.out.resize(kBones);
        return r;
    }();
    return rig;
}

// Sets the sequence time directly instead of advancing it, so the caller picks the exact pose. The
// pass writes its matrices into r.out, which must hold kBones entries; the push and pop leave the
// world matrix stack at the depth it had.
void Pass(Rig& r, int32_t time) {
    r.unique->seqInfo[0].time = time;
    CAnimationData data;
    data.boneMtx = r.out.data();
    data.numBones = kBones;
    data.pivots = &r.pivots;
    C3Vector cam, vec(1, 0, 0);
    data.cameraPos = &cam;
    data.cameraVector = &vec;
    WorldMatrixPush();
    AnimAnimateModel(r.handle, data);
    WorldMatrixPop();
}

uint64_t s_passAllocations = 0;

void Ours(benchmark::State& state) {
    Rig& r = Build();
    int32_t time = 0;
    // One pass ahead of the first reading of the counter, so that whatever is allocated only once
    // stays out of the figure.
    Pass(r, time);
    uint64_t before = s_mallocs.load();
    uint64_t passes = 0;
    for (auto _ : state) {
        time = (time + 16) % kLength;
        Pass(r, time);
        benchmark::DoNotOptimize(r.out.data());
        ++passes;
    }
    // A whole-number average: fewer allocations than passes shows as 0.
    s_passAllocations = passes ? (s_mallocs.load() - before) / passes : 0;
    static bool s_noted = false;
    if (!s_noted && passes > 0) {
        s_noted = true;
        char text[64];
        std::snprintf(text, sizeof text, "%llu heap allocations per pass",
                      static_cast<unsigned long long>(s_passAllocations));
        ClientBenchNote("model/anim_pass_allocations", text);
    }
}

// The reference: the key pair found by walking on from the last one over
// the track's stored key times, the same interpolations of the same stored
// keys (rotations compressed), and each bone's frame composed from its
// parent.
void Reference(benchmark::State& state) {
    Rig& r = Build();
    // One key search per track, as every track keeps its own key state.
    std::vector<uint32_t> hint(3 * kBones, 0);
    std::vector<C44Matrix> frame(kBones);
    std::vector<C44Matrix> out(kBones);
    int32_t time = 0;
    // k is the caller's stored hint and is updated in place. If its key lies after the current
    // time, as when 992 wraps to 8, the walk restarts from 0. k stops at kKeys - 2, so k + 1 is
    // always a valid key. At time 300 it settles on 2, and the fraction is (300 - 285) / (428 -
    // 285), about 0.105.
    auto find = [&](uint32_t& k, const int32_t* keyTime) {
        if (k >= kKeys - 1 || keyTime[k] > time) {
            k = 0;
        }
        while (k + 1 < kKeys - 1 && keyTime[k + 1] <= time) {
            ++k;
        }
        return float(time - keyTime[k]) / float(keyTime[k + 1] - keyTime[k]);
    };
    for (auto _ : state) {
        time = (time + 16) % kLength;
        for (uint32_t b = 0; b < kBones; ++b) {
            size_t base = size_t(b) * kKeys;
            uint32_t& kt = hint[3 * b];
            uint32_t& kr = hint[3 * b + 1];
            uint32_t& ks = hint[3 * b + 2];
            // Three tracks of kKeys times each put bone b's first entry at 3 * base; bone 2 starts
            // at 48, its rotation times at 56 and its scaling times at 64.
            const int32_t* times = r.times.data() + 3 * base;
            float ft = find(kt, times);
            float fr = find(kr, times + kKeys);
            float fs = find(ks, times + 2 * kKeys);
            C3Vector tr = (1.0f - ft) * r.trans[base + kt] + ft * r.trans[base + kt + 1];
            C3Vector sc = (1.0f - fs) * r.scale[base + ks] + fs * r.scale[base + ks + 1];
            C4Quaternion q = C4QuaternionCompressed::Slerp(fr, r.rot[base + kr], r.rot[base + kr + 1]);
            const C3Vector& p = r.pivots[b];
            // Roots start from a default-constructed matrix; for the others the parent's frame was
            // already written earlier in this same turn.
            C44Matrix m = r.parent[b] < 0 ? C44Matrix() : frame[uint32_t(r.parent[b])];
            m.Translate(tr + p);
            m.Rotate(q);
            m.Scale(sc);
            frame[b] = m;
            m.Translate(-p);
            out[b] = m;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

CLIENT_BENCH_PAIR_MEDIAN("model/anim_pass", 1.5, 5, Ours, Reference);

}  // namespace
