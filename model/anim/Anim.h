#ifndef MODEL_ANIM_ANIM_H
#define MODEL_ANIM_ANIM_H

// Animation data and animation instances. CAnimData ("HANIMDATA") is what a
// model file defines and every instance shares: sequences, global sequences,
// the animated objects with their tracks, geoset, texture and layer
// animations, the object hierarchy and the sequence orderings. CAnim
// ("HANIM", HANIM__) is one instance: per sequence its time and state, per
// animated thing a status record with the key states of its tracks.
//
// Model building sizes and fills both; every array is sized once and nothing
// here allocates while a model plays. Status records are plain values, so an
// instance duplicates by array copies.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "model/MDLTypes.h"
#include "model/anim/CArray.h"
#include "model/MDLTracks.h"
#include "model/anim/Interp.h"

struct HANIM__;

// Sequence flags (shared).
enum : uint32_t {
    SEQ_NON_LOOPING = 0x01,
    SEQ_FOOTSTEP = 0x02,
};

// Object kinds.
enum : uint8_t {
    OBJ_TYPE_HELPER = 0,
    OBJ_TYPE_LIGHT = 1,
    OBJ_TYPE_MODEL = 2,
    OBJ_TYPE_BONE = 3,
    OBJ_TYPE_EMITTER2 = 4,
    OBJ_TYPE_RIBBON = 5,
    OBJ_TYPE_EVENT = 6,
};

// CAnimObj::flags.
enum : uint8_t {
    OBJFLAG_NO_INHERIT_TRANSLATION = 0x01,
    OBJFLAG_NO_INHERIT_SCALING = 0x02,
    OBJFLAG_NO_INHERIT_ROTATION = 0x04,
    OBJFLAG_BILLBOARD_X = 0x08,
    OBJFLAG_BILLBOARD_Y = 0x10,
    OBJFLAG_BILLBOARD_Z = 0x20,
    OBJFLAG_BILLBOARD = 0x38,
    OBJFLAG_FILE_4000 = 0x40,
};

// CAnimData::flags.
enum : uint8_t {
    FLAG_INITIALIZED = 0x01,
    FLAG_MOVES = 0x02,
    FLAG_STATIC = 0x04,
    FLAG_GEOSET_ALPHA = 0x08,
};

// CAnim::flags.
enum : uint8_t {
    ANIM_RESTARTS_CLEARED = 0x01,
    ANIM_RESTARTS_PARTLY_CLEARED = 0x02,
    ANIM_EVENT_RESTARTS_CLEARED = 0x04,
    ANIM_PAUSED = 0x08,
    ANIM_BLENDING = 0x10,
    ANIM_SKIP_NEXT_ADVANCE = 0x20,
    ANIM_HAS_PRIMARY = 0x40,
};

// A sequence's finished handler: (sequence id, parameter).
using SEQFINISHEDHANDLER = int (*)(uint32_t seqId, void* param);
// An animation event: (event name, world position, parameter, ms since the key).
using ANIMEVENTCALLBACK = void (*)(const char* name, const NVeltrax::C3Vector& position, void* param,
                                   uint32_t msSinceKey);

struct CAnimSequence {
    char name[80] = {};
    int32_t start = 0;  // ms, inclusive
    int32_t end = 0;    // ms, inclusive
    float moveSpeed = 0.0f;
    uint32_t flags = 0;
    int32_t frequency = 0;  // share of 2^31 among the variations of one id
    uint32_t replayMin = 0;
    uint32_t replayMax = 0;
    NVeltrax::C3Vector minExtent;
    NVeltrax::C3Vector maxExtent;
    float boundsRadius = 0.0f;
    uint32_t blendTime = 150;  // ms
};

// The sequence indices one sequence id stands for.
struct CVariations {
    CArray<uint8_t> variations;  // the ids' variations other than the primary
    uint8_t primary = 255;       // 255: no sequence carries the id
};

// One translation of sequence ids; identified by its name list's address.
struct CSeqOrdering {
    CArray<CVariations> variations;  // one per sequence id
    CArray<uint8_t> indexToId;       // per sequence: its id, 255 for none
    const char* const* names = nullptr;
};

class CAnimObj {
public:
    CVectorTrack translation;
    CRotationTrack rotation;
    CVectorTrack scaling;
    uint32_t objIndex = 0;
    uint32_t splitIndex = 0;
    char name[80] = {};
    TQGrowableArray<CAnimObj*> children;
    uint8_t type = OBJ_TYPE_HELPER;
    uint8_t flags = 0;

    bool HasTransformKeys() const { return translation.TotalKeys() || rotation.TotalKeys() || scaling.TotalKeys(); }
};

class CAnimVisibleObj {
public:
    CFloatTrack visibility;
};

class CAnimLightObj : public CAnimObj, public CAnimVisibleObj {
public:
    CFloatTrack attenuationStart;
    CFloatTrack attenuationEnd;
    CColorTrack color;
    CFloatTrack intensity;
    CColorTrack ambientColor;
    CFloatTrack ambientIntensity;
};

class CAnimModelObj : public CAnimObj, public CAnimVisibleObj {
public:
    uint8_t visibleGeoset = 255;
};

class CAnimBoneObj : public CAnimObj {
public:
    uint8_t visibleGeoset = 0;
};

class CAnimEmitter2Obj : public CAnimObj, public CAnimVisibleObj {
public:
    CFloatTrack speed;
    CFloatTrack emissionRate;
    CFloatTrack gravity;
    CFloatTrack variation;
    CFloatTrack latitude;
    CFloatTrack longitude;
    CFloatTrack length;
    CFloatTrack width;
    CFloatTrack zSource;
    CFloatTrack lifeSpan;
    uint32_t squirt = 0;
};

class CAnimRibbonObj : public CAnimObj, public CAnimVisibleObj {
public:
    CFloatTrack heightAbove;
    CFloatTrack heightBelow;
    CColorTrack color;
    CFloatTrack alpha;
    CUintTrack texSlot;
};

class CAnimEventObj : public CAnimObj {
public:
    CKeyFrameTrackBase eventTrack;  // key times only
};

class CAnimCameraObj : public CAnimVisibleObj {
public:
    char name[80] = {};
    NVeltrax::C3Vector position;
    CVectorTrack translation;
    CFloatTrack roll;
    NVeltrax::C3Vector targetPosition;
    CVectorTrack targetTranslation;
};

class CAnimGeoset {
public:
    CFloatTrack alpha;
    CColorTrack color;
    uint32_t geosetId = 0;
};

class CAnimTransform {
public:
    CVectorTrack translation;
    CRotationTrack rotation;
    CVectorTrack scaling;
};

class CAnimMaterialLayer {
public:
    CFloatTrack alpha;
    CUintTrack textureId;
    uint32_t layerIndex = 0;
};

// ----- per-instance status records -----

struct CSeqInfo {
    int32_t time = 0;
    uint32_t useCount : 15 = 0;
    uint32_t replaysLeft : 15 = 0;
    uint32_t finished : 1 = 0;
    uint32_t keepRunning : 1 = 0;
    SEQFINISHEDHANDLER finishedHandler = nullptr;
    void* finishedParam = nullptr;
    float timeScale = 1.0f;
    int32_t deltaTime = 0;
};

struct CAnimObjStatus {
    CKeyTrackStatus translation;
    CKeyTrackStatus rotation;
    CKeyTrackStatus scaling;
    CBaseStatus base;

    CAnimObjStatus() { base.flags = STATUS_RESTART; }
};

struct CAnimGeosetObjStatus {
    CKeyTrackStatus alpha;
    CKeyTrackStatus color;
    CBaseStatus base;

    CAnimGeosetObjStatus() { base.flags = STATUS_VISIBLE | STATUS_RESTART; }
};

struct CAnimLayerStatus {
    CKeyTrackStatus alpha;
    CKeyTrackStatus textureId;
    CBaseStatus base;

    CAnimLayerStatus() { base.flags = STATUS_RESTART; }
};

struct CAnimModelObjStatus : CAnimObjStatus {
    CKeyTrackStatus visibilityKey;
    float visibility = 1.0f;
};

struct CAnimLightObjStatus : CAnimObjStatus {
    CKeyTrackStatus visibilityKey;
    CKeyTrackStatus tracks[MDL_LIGHT_TRACKS(MDL_TRACK_ONE)];  // one a track, in table order
};

struct CAnimEmitter2ObjStatus : CAnimObjStatus {
    CKeyTrackStatus visibilityKey;
    CKeyTrackStatus tracks[MDL_EMITTER2_TRACKS(MDL_TRACK_ONE)];  // one a track, in table order
    float step = 0.0f;                                           // seconds of the last advance
};

struct CAnimRibbonObjStatus : CAnimObjStatus {
    CKeyTrackStatus visibilityKey;
    CKeyTrackStatus tracks[MDL_RIBBON_TRACKS(MDL_TRACK_ONE)];  // one a track, in table order
    float step = 0.0f;
};

struct CAnimEventObjStatus : CAnimObjStatus {
    CKeyTrackStatus eventKey;
    NVeltrax::C3Vector position;
};

struct CAnimCameraObjStatus {
    float visibility = 1.0f;
    CKeyTrackStatus visibilityKey;
    CKeyTrackStatus translation;
    CKeyTrackStatus roll;
    CKeyTrackStatus targetTranslation;
    CBaseStatus base;

    CAnimCameraObjStatus() { base.flags = STATUS_RESTART; }
};

struct CAnimObjBlendStatus {
    int32_t remaining = 0;
    NVeltrax::C3Vector translation;
    NVeltrax::C4Quaternion rotation;
    NVeltrax::C3Vector scaling{1.0f, 1.0f, 1.0f};
    NVeltrax::C3Vector fromTranslation;
    NVeltrax::C4Quaternion fromRotation;
    NVeltrax::C3Vector fromScaling{1.0f, 1.0f, 1.0f};
};

class CAnimData : public CHandleObject {
public:
    //                  interface
    const char* GetObjectName() override { return "HANIMDATA"; }
    bool Animates() const;
    bool Moves() const;

    CKeyArena keyArena;  // first, so that it goes after every track
    TQGrowableArray<CSeqOrdering> seqOrder;
    CArray<uint32_t> objectOrder;
    CArray<CAnimSequence> seq;
    CArray<uint32_t> globalSeqDuration;
    CArray<CAnimObj*> obj;
    CArray<CAnimGeoset> geosets;
    CArray<CAnimTransform> texAnims;
    CArray<CAnimObj> helpers;
    CArray<CAnimBoneObj> bones;
    CArray<CAnimLightObj> lights;
    CArray<CAnimModelObj> modelObjs;
    CArray<CAnimEmitter2Obj> emitters;
    CArray<CAnimRibbonObj> ribbons;
    CArray<CAnimCameraObj> cameras;
    CArray<CAnimEventObj> events;
    CArray<CAnimMaterialLayer> matLayers;
    TQGrowableArray<uint32_t> geosetAnimIndex;
    TQGrowableArray<CAnimObj*> roots;
    uint8_t flags = 0;
};

class CAnim : public CHandleObject {
public:
    //                  interface
    ~CAnim() override;
    const char* GetObjectName() override { return "HANIM"; }
    // Points every status entry at its object's typed status record.
    void ResolveStatusPtrs();

    CArray<CSeqInfo> seqInfo;
    CArray<CAnimObjStatus*> status;
    CArray<CAnimObjStatus> helperStatus;
    CArray<CAnimObjStatus> boneStatus;
    CArray<CAnimGeosetObjStatus> geosetStatus;
    CArray<CAnimModelObjStatus> modelStatus;
    CArray<uint32_t> globalSeqTime;
    CArray<CAnimObjBlendStatus> blendStatus;
    CArray<CAnimLightObjStatus> lightStatus;
    CArray<CAnimObjStatus> texAnimStatus;
    CArray<CAnimEmitter2ObjStatus> emitterStatus;
    CArray<CAnimRibbonObjStatus> ribbonStatus;
    CArray<CAnimCameraObjStatus> cameraStatus;
    CArray<CAnimEventObjStatus> eventStatus;
    CArray<CAnimLayerStatus> layerStatus;
    TQGrowableArray<NVeltrax::C3Vector> lookAtTarget;
    SEQFINISHEDHANDLER seqFinishedHandler = nullptr;
    void* seqFinishedParam = nullptr;
    ANIMEVENTCALLBACK eventCallback = nullptr;
    void* eventParam = nullptr;
    HOBJECT__* shared = nullptr;  // the CAnimData, one reference
    uint32_t lastTime = 0;
    uint8_t flags = 0;
    uint8_t primarySeq = 0;
    uint8_t orderIndex = 0;

    CAnimData* Data() const { return static_cast<CAnimData*>(HandleObject(shared)); }
};

// An entry of the animation cache by model file name (model building's
// animation loader keeps it); the entry holds one reference to the handle.
struct ANIMHASH : TQHashObject<ANIMHASH, HASHKEY_STRI> {
    HANIM__* anim = nullptr;  // none for a file that does not animate
    bool damaged = false;     // its animation could not be built
};
using ANIMHASHTABLE = TQHashTable<ANIMHASH, HASHKEY_STRI>;

//                      interface
ANIMHASHTABLE& AnimCache();
// The instance behind a handle (null for null).
inline CAnim* AnimFromHandle(HANIM__* anim) {
    return static_cast<CAnim*>(HandleObject(reinterpret_cast<HOBJECT__*>(anim)));
}
// The instance and its data behind a handle; a null handle or an instance
// without data is a fatal report (last error 87) and false.
bool AnimResolve(HANIM__* anim, CAnim** unique, CAnimData** shared);
// A new handle holding one reference to the instance.
HANIM__* AnimHandleCreate(CAnim* anim);
uint8_t AnimGetFlags(HANIM__* anim);

// The sequence clock of an object's tracks under `status` in this pass.
inline CTrackClock TrackClockOf(const InterpInfo& info, const CBaseStatus& status) {
    CTrackClock clock;
    uint32_t s = status.seqIndex;
    if (!g_overrideSequence && !(status.flags & STATUS_RESTART) && s < info.shared->seq.Count() &&
        s < info.unique->seqInfo.Count()) {
        const CAnimSequence& seq = info.shared->seq.m_data[s];
        clock.seqIndex = s;
        clock.time = info.unique->seqInfo.m_data[s].time;
        clock.length = seq.end - seq.start;
        clock.quick = true;
    }
    return clock;
}

// A track's time between the same two keys as on the last pass, or between
// the next two: the key state moves on without a search, as the search
// would leave it.
inline uint32_t CKeyFrameTrackBase::SetAnimTime(const CBaseStatus& status, CKeyTrackStatus* keyStat,
                                                const InterpInfo& info, int32_t* wrapLength) const {
    uint32_t s = status.seqIndex;
    if (!(status.flags & STATUS_RESTART) && s < info.shared->seq.Count() && s < info.unique->seqInfo.Count() &&
        QuickStep(s, info.unique->seqInfo.m_data[s].time, keyStat) != nullptr) {
        if (wrapLength != nullptr) {
            const CAnimSequence& seq = info.shared->seq.m_data[s];
            *wrapLength = seq.end - seq.start;
        }
        return m_indices.m_data[s].count;
    }
    return SetAnimTimeSearch(status, keyStat, info, wrapLength);
}

#endif
