// Animation data of a model: the shared CAnimData (sequences, global
// sequences, node objects with their key tracks and hierarchy, cameras,
// geoset, texture and material-layer animations) and the CAnim instance
// with its status arrays. Both file forms build from parsed model data; the
// fast path reads only the animation's chunks of the image into it (never
// the geosets), and the few rules in which the binary form differs follow
// `binary`. Damaged animation data fails the build with a message instead
// of stopping the program.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/anim/Anim.h"
#include "model/anim/AnimApi.h"
#include "model/build/Model.h"
#include "model/build/ModelBuild.h"
#include "model/build/ModelParts.h"
#include "model/MDLTracks.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Sequence indexes of the runtime are 8 bits and 255 means none.
constexpr uint32_t kMaxSequences = 255;

struct Builder {
    const MDLDATA& d;
    CAnimData* data;
    CAnim* anim;
    uint32_t cap;
    bool binary;
    CStatus* status;
    bool ok = true;

    void Fail(const char* text) {
        if (ok) {
            status->AddText(STATUS_FATAL, text);
        }
        ok = false;
    }
};

template <class S, class V>
V Convert(const S& value) {
    return value;
}

// A key time relative to the first key of its global sequence, wrapping
// as 32-bit times do.
int32_t Rebase(int32_t time, int32_t base) { return int32_t(uint32_t(time) - uint32_t(base)); }

uint32_t LoadedType(uint32_t stored, uint32_t cap) {
    if (cap == 0) {
        return 0;
    }
    if (cap == 1 && stored > 1) {
        return 1;
    }
    return stored;
}

// Values as a binary file stores them, turned into the runtime's stored
// form: floats as they stand, rotations as the file's 64-bit word (the
// runtime keeps the two halves high first).
template <class T>
struct ImageValue {
    static constexpr uint32_t kSize = sizeof(T);
    static constexpr bool kAsStored = true;  // the runtime value is the stored bytes
    static void Store(uint8_t* out, const uint8_t* in) {
        float f[sizeof(T) / 4];
        MDLBinKeyFloats(in, f, sizeof(T) / 4);
        std::memcpy(out, f, sizeof f);
    }
};
template <>
struct ImageValue<uint32_t> {
    static constexpr uint32_t kSize = 4;
    static constexpr bool kAsStored = true;
    static void Store(uint8_t* out, const uint8_t* in) {
        uint32_t v = MDLBinKeyUint(in);
        std::memcpy(out, &v, 4);
    }
};
template <>
struct ImageValue<NVeltrax::C4QuaternionCompressed> {
    static constexpr uint32_t kSize = 8;
    static constexpr bool kAsStored = false;  // the halves change places
    static void Store(uint8_t* out, const uint8_t* in) {
        uint32_t low = 0, high = 0;
        MDLBinKeyQuat(in, &low, &high);
        NVeltrax::C4QuaternionCompressed q(high, low);
        std::memcpy(out, &q, sizeof q);
    }
};

static_assert(sizeof(CLinearKeyFrame<NVeltrax::C4QuaternionCompressed>) == 12 && sizeof(CSplineKeyFrame<C3Color>) == 40,
              "runtime keys are a 4-byte time followed by their values");

// Decodes `count` keys stored in a binary image (a time and a value, two
// tangents more when `fileSpline`) straight into the keys the track reserved;
// `spline` keys keep the tangents, linear ones only the value.
template <class T>
void StoreImageKeys(CKeyFrameTrackBase& track, const uint8_t* in, uint32_t count, bool fileSpline, bool spline,
                    int32_t base) {
    if (track.m_capacity < count) {
        return;  // the track could not reserve its keys
    }
    uint32_t fileKey = 4 + ImageValue<T>::kSize * (fileSpline ? 3 : 1);
    uint32_t values = spline ? 3 : 1;
    uint8_t* out = track.m_keys;
    if (ImageValue<T>::kAsStored && spline == fileSpline && track.m_keyFrameSize == fileKey) {
        // Keys kept as stored are one copy; only a global sequence's times
        // are rebased after it.
        MDLBinCopyKeys(in, count, fileKey, out);
        for (uint32_t i = 0; base != 0 && i < count; ++i, out += fileKey) {
            int32_t time;
            std::memcpy(&time, out, 4);
            time = Rebase(time, base);
            std::memcpy(out, &time, 4);
        }
        track.m_numKeys = count;
        return;
    }
    for (uint32_t i = 0; i < count; ++i, in += fileKey, out += track.m_keyFrameSize) {
        int32_t time = Rebase(MDLBinKeyTime(in), base);
        std::memcpy(out, &time, 4);
        for (uint32_t v = 0; v < values; ++v) {
            ImageValue<T>::Store(out + 4 + v * sizeof(T), in + 4 + v * ImageValue<T>::kSize);
        }
    }
    track.m_numKeys = count;
}

// One key track from its parsed form or from the image it was left in;
// false for an interpolation type the runtime does not know.
template <class T, class V, class S>
bool LoadTrack(Builder& b, CKeyFrameTrack<T, V>& track, const MDLKEYTRACK<S>& src) {
    uint32_t count = src.Count();
    if (count == 0) {
        return true;
    }
    if (src.m_interpolation >= MDLTRACK_NUM_TYPES) {
        b.Fail("Key track with an unknown interpolation type.\n");
        return false;
    }
    uint32_t type = LoadedType(src.m_interpolation, b.cap);
    track.m_globalSeq = src.m_globalSeqId;
    int32_t base = src.m_globalSeqId == -1  ? 0
                   : src.m_image != nullptr ? MDLBinKeyTime(src.m_image)
                                            : src.m_keys[0].m_time;
    track.m_interpType = int32_t(type);
    track.SetNumKeys(count, &b.data->keyArena);
    if (src.m_image != nullptr) {
        StoreImageKeys<T>(track, src.m_image, count, src.m_interpolation >= 2, type >= 2, base);
        track.SetSequenceIndices(b.data->seq, &b.data->keyArena);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MDLKEYFRAME<S>& key = src.m_keys[i];
        int32_t time = Rebase(key.m_time, base);
        if (type >= 2) {
            track.AddKey(time, Convert<S, V>(key.m_value), Convert<S, V>(key.m_inTan), Convert<S, V>(key.m_outTan));
        } else {
            track.AddKey(time, Convert<S, V>(key.m_value));
        }
    }
    track.SetSequenceIndices(b.data->seq, &b.data->keyArena);
    return true;
}

// The time a simple track's keys are rebased on: its first key's for a
// global sequence.
template <class K>
int32_t SimpleBase(const MDLSIMPLEKEYTRACK<K>& src) {
    if (src.m_globalSeqId == -1) {
        return 0;
    }
    return src.m_image != nullptr ? MDLBinKeyTime(src.m_image) : src.m_keys[0].m_time;
}

void LoadUintTrack(Builder& b, CUintTrack& track, const MDLSIMPLEKEYTRACK<MDLINTKEY>& src) {
    uint32_t count = src.Count();
    if (count == 0 || (!b.binary && b.data->seq.Count() == 0)) {
        return;
    }
    track.m_globalSeq = src.m_globalSeqId;
    int32_t base = SimpleBase(src);
    track.m_interpType = TRACK_DONT_INTERP;
    track.SetNumKeys(count, &b.data->keyArena);
    if (src.m_image != nullptr) {
        StoreImageKeys<uint32_t>(track, src.m_image, count, false, false, base);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            track.AddKey(Rebase(src.m_keys[i].m_time, base), src.m_keys[i].m_value);
        }
    }
    track.SetSequenceIndices(b.data->seq, &b.data->keyArena);
}

void LoadEventTrack(Builder& b, CKeyFrameTrackBase& track, const MDLSIMPLEKEYTRACK<MDLEVENTKEY>& src) {
    uint32_t count = src.Count();
    if (count == 0 || (!b.binary && b.data->seq.Count() == 0)) {
        return;
    }
    track.m_globalSeq = src.m_globalSeqId;
    int32_t base = SimpleBase(src);
    track.SetNumKeys(count, 4, &b.data->keyArena);
    for (uint32_t i = 0; i < count; ++i) {
        track.AddKey(
            Rebase(src.m_image != nullptr ? MDLBinKeyTime(src.m_image + 4 * size_t(i)) : src.m_keys[i].m_time, base));
    }
    track.SetSequenceIndices(b.data->seq, &b.data->keyArena);
}

void LoadTrack(Builder& b, CUintTrack& track, const MDLSIMPLEKEYTRACK<MDLINTKEY>& src) { LoadUintTrack(b, track, src); }

// One row of a kind's track table: the record's track into the object's
// (`record` and `out` name them where it expands).
#define LOAD_ROW(tag, rec, anim, ...) LoadTrack(b, out.anim, record.rec);

uint8_t GetObjectFlags(uint32_t flags) {
    uint8_t out = 0;
    if (flags & 0x8) {
        out = OBJFLAG_BILLBOARD;
    } else if (flags & 0x10) {
        out = OBJFLAG_BILLBOARD_X;
    } else if (flags & 0x20) {
        out = OBJFLAG_BILLBOARD_Y;
    } else if (flags & 0x40) {
        out = OBJFLAG_BILLBOARD_Z;
    }
    out |= uint8_t(flags & 7);
    if (flags & 0x4000) {
        out |= OBJFLAG_FILE_4000;
    }
    return out;
}

uint8_t BoneGeosetAnim(const MDLBONESECTION& bone) {
    return bone.m_geosetId == -1 ? 255 : uint8_t(bone.m_geosetAnimId);
}

// The generic part of one node: name, index, flags, and the three tracks
// (always from binary files, only with sequences from text files).
void SetNode(Builder& b, CAnimObj& node, const MDLGENOBJECT& src, uint8_t type, uint32_t split,
             const TQFixedArray<uint32_t>& map) {
    node.type = type;
    node.splitIndex = split;
    uint32_t n = 0;
    for (; n < 79 && src.m_name.m_str[n] != 0; ++n) {
        node.name[n] = src.m_name.m_str[n];
    }
    node.name[n] = 0;
    uint32_t index = src.m_objectId < map.Count() ? map[src.m_objectId] : kNone;
    if (index >= b.data->obj.Count()) {
        b.status->Add(STATUS_FATAL, "Object \"%s\" has an ID (%d) that exceeds the number of objects (%d)\n", node.name,
                      int32_t(index), int32_t(b.data->obj.Count()));
        b.ok = false;
        return;
    }
    if (b.data->obj[index] != nullptr) {
        b.status->Add(STATUS_FATAL, "Object \"%s\" has a duplicate object ID %d\n", node.name, int32_t(index));
        b.ok = false;
        return;
    }
    node.objIndex = index;
    b.data->obj[index] = &node;
    node.flags = GetObjectFlags(src.m_flags & 0xFFFF);
    if (b.binary || b.data->seq.Count() != 0) {
        const MDLGENOBJECT& record = src;
        CAnimObj& out = node;
        MDL_GENOBJECT_TRACKS(LOAD_ROW)
    }
}

bool Tracks(const Builder& b) { return b.binary || b.data->seq.Count() != 0; }

void ValidateInheritanceFlags(CAnimObj* node, uint32_t inherited) {
    node->flags &= uint8_t(~(~inherited & 7u));
    uint32_t handed = inherited & ~uint32_t(node->flags & 7u);
    if (node->translation.TotalKeys()) {
        handed |= 1;
    }
    if (node->rotation.TotalKeys()) {
        handed |= 4;
    }
    if (node->scaling.TotalKeys()) {
        handed |= 2;
    }
    for (uint32_t i = 0; i < node->children.Count(); ++i) {
        ValidateInheritanceFlags(node->children[i], handed);
    }
}

uint32_t FrequencyFixed(float frequency) {
    if (std::isnan(frequency)) {
        return 0;
    }
    double scaled = std::round(std::fabs(double(frequency)) * 2147483648.0);
    uint32_t magnitude = scaled >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(scaled);
    return frequency < 0.0f ? uint32_t(0u - magnitude) : magnitude;
}

// The parent id of an object in the record, followed to the first bone.
uint8_t AttachmentGeosetAnim(const MDLDATA& d, const MDLGENOBJECT& start) {
    int32_t parent = start.m_parentId;
    for (uint32_t guard = 0; parent >= 0 && guard < d.m_objects.Count(); ++guard) {
        const MDLGENOBJECT* object = d.Object(uint32_t(parent));
        if (object == nullptr) {
            break;
        }
        if ((d.m_objects[uint32_t(parent)].kindIndex >> 28) == MDLKIND_BONE) {
            return BoneGeosetAnim(*static_cast<const MDLBONESECTION*>(object));
        }
        parent = object->m_parentId;
    }
    return 255;
}

}  // namespace

namespace {

// The translation of `count` ids with the ids marked in `dropped` left out:
// every other id moves down by the dropped ids below it, whatever order the
// objects' ids follow.
uint32_t TranslateByTable(const TQFixedArray<uint8_t>& dropped, TQFixedArray<uint32_t>& map) {
    uint32_t count = dropped.Count();
    map.SetCount(count);
    uint32_t removed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (dropped[i]) {
            map[i] = kNone;
            ++removed;
        } else {
            map[i] = i - removed;
        }
    }
    return removed;
}

template <class T>
void MarkIds(const TQGrowableArray<T>& records, TQFixedArray<uint8_t>& dropped) {
    for (uint32_t i = 0; i < records.Count(); ++i) {
        if (records[i].m_objectId < dropped.Count()) {
            dropped[records[i].m_objectId] = 1;
        }
    }
}

}  // namespace

uint32_t MdlBuildObjectIdTranslation(const MDLDATA& d, uint32_t animFlags, TQFixedArray<uint32_t>& map) {
    TQFixedArray<uint8_t> dropped;
    dropped.SetCount(d.m_objects.Count());
    for (uint32_t i = 0; i < dropped.Count(); ++i) {
        dropped[i] = 0;
    }
    if (!(animFlags & 1)) {
        MarkIds(d.m_hitTestShapes, dropped);
    }
    if (animFlags & 2) {
        MarkIds(d.m_lights, dropped);
    }
    // Particle emitters of the first kind hold ids but never become animated
    // objects; without dropping them every later index would pass the end.
    MarkIds(d.m_particleEmitters, dropped);
    return TranslateByTable(dropped, map);
}

namespace {

// The number of node objects of each kind the animation keeps.
struct NodeCounts {
    uint32_t helpers, lights, attachments, bones, emitters, ribbons, events;
    uint32_t Total() const { return helpers + lights + attachments + bones + emitters + ribbons + events; }
};

NodeCounts CountNodes(const MDLDATA& d, uint32_t flags) {
    return {d.m_helpers.Count(),           (flags & 2) ? 0 : d.m_lights.Count(),
            d.m_attachments.Count(),       d.m_bones.Count() + ((flags & 1) ? d.m_hitTestShapes.Count() : 0),
            d.m_particleEmitters2.Count(), d.m_ribbonEmitters.Count(),
            d.m_eventObjects.Count()};
}

// The shared arrays of the nodes and the instance's status arrays.
void SizeArrays(Builder& b, const NodeCounts& c, uint32_t flags) {
    CAnimData* data = b.data;
    CAnim* anim = b.anim;
    uint32_t n = c.Total();
    data->helpers.SetCount(c.helpers);
    data->lights.SetCount(c.lights);
    data->modelObjs.SetCount(c.attachments);
    data->bones.SetCount(c.bones);
    data->emitters.SetCount(c.emitters);
    data->ribbons.SetCount(c.ribbons);
    data->events.SetCount(c.events);
    data->obj.SetCount(n);
    data->objectOrder.SetCount(n);
    for (uint32_t i = 0; i < n; ++i) {
        data->obj[i] = nullptr;
        data->objectOrder[i] = i;
    }
    anim->status.SetCount(n);
    for (uint32_t i = 0; i < n; ++i) {
        anim->status[i] = nullptr;
    }
    anim->helperStatus.SetCount(c.helpers);
    anim->boneStatus.SetCount(c.bones);
    anim->lightStatus.SetCount(c.lights);
    anim->modelStatus.SetCount(c.attachments);
    anim->emitterStatus.SetCount(c.emitters);
    anim->ribbonStatus.SetCount(c.ribbons);
    anim->eventStatus.SetCount(c.events);
    if (flags & 8) {
        anim->flags |= ANIM_BLENDING;
        anim->blendStatus.SetCount(n);
    }
}

void BuildSequences(Builder& b) {
    const MDLDATA& d = b.d;
    uint32_t ns = d.m_sequences.Count();
    b.data->seq.SetCount(ns);
    for (uint32_t i = 0; i < ns; ++i) {
        const MDLSEQUENCESSECTION& s = d.m_sequences[i];
        CAnimSequence& q = b.data->seq[i];
        uint32_t k = 0;
        for (; k < 79 && s.m_name.m_str[k] != 0; ++k) {
            q.name[k] = s.m_name.m_str[k];
        }
        q.name[k] = 0;
        q.start = s.m_intervalStart;
        q.end = s.m_intervalEnd;
        q.moveSpeed = s.m_moveSpeed;
        q.flags = s.m_flags;
        q.frequency = int32_t(FrequencyFixed(s.m_frequency));
        q.replayMin = uint32_t(s.m_replayMin);
        q.replayMax = uint32_t(s.m_replayMax);
        q.minExtent = s.m_bounds.m_minimumExtent;
        q.maxExtent = s.m_bounds.m_maximumExtent;
        q.boundsRadius = s.m_bounds.m_boundsRadius;
        q.blendTime = (b.binary && s.m_blendTime == 0) ? 150u : s.m_blendTime;
    }
    b.anim->seqInfo.SetCount(ns);
    uint32_t ng = d.m_globalSequences.Count();
    b.data->globalSeqDuration.SetCount(ng);
    b.anim->globalSeqTime.SetCount(ng);
    for (uint32_t i = 0; i < ng; ++i) {
        b.data->globalSeqDuration[i] = d.m_globalSequences[i].m_duration;
        b.anim->globalSeqTime[i] = 0;
    }
    b.anim->lastTime = IAnimGetCurrTimeMs();
}

// An upper bound of the arena bytes the tracks left in an image take: a
// runtime key is never larger than the stored one (a cap on the type only
// drops tangents), and each track takes at most one range per sequence,
// each piece padded to 16 bytes. A record without such tracks reserves none.
uint64_t ImageTrackBytes(const MDLDATA& d) {
    uint64_t ranges = d.m_sequences.Count() != 0 ? d.m_sequences.Count() : 1;
    return d.m_imageKeyBytes + uint64_t(d.m_imageTracks) * (ranges * sizeof(CKeyRange) + 2 * 15);
}

void BuildCameras(Builder& b) {
    const MDLDATA& d = b.d;
    b.data->cameras.SetCount(d.m_cameras.Count());
    b.anim->cameraStatus.SetCount(d.m_cameras.Count());
    for (uint32_t i = 0; i < d.m_cameras.Count(); ++i) {
        const MDLCAMERASECTION& record = d.m_cameras[i];
        CAnimCameraObj& out = b.data->cameras[i];
        QStrCopy(out.name, record.m_name.Str(), sizeof out.name);
        out.position = record.m_position;
        out.targetPosition = record.m_target.m_position;
        MDL_CAMERA_TRACKS(LOAD_ROW)
    }
}

// Geoset animations, indexed by their geoset: a binary file's geoset count
// bounds the ids, a text file's largest id.
void BuildGeosetAnims(Builder& b) {
    const MDLDATA& d = b.d;
    uint32_t na = d.m_geosetAnims.Count();
    b.data->geosets.SetCount(na);
    b.anim->geosetStatus.SetCount(na);
    uint32_t indexCount = b.binary ? d.m_geosets.Count() : 0;
    for (uint32_t k = 0; k < na; ++k) {
        uint32_t id = d.m_geosetAnims[k].m_geosetId;
        if (!b.binary && id < 0x10000 && id + 1 > indexCount) {
            indexCount = id + 1;
        }
    }
    b.data->geosetAnimIndex.SetCount(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        b.data->geosetAnimIndex[i] = kNone;
    }
    for (uint32_t k = 0; k < na; ++k) {
        const MDLGEOSETANIMSECTION& g = d.m_geosetAnims[k];
        if (g.m_geosetId >= indexCount) {
            b.Fail("Geoset animation names a geoset the model does not have.\n");
            break;
        }
        b.data->geosetAnimIndex[g.m_geosetId] = k;
        b.data->geosets[k].geosetId = g.m_geosetId;
        LoadTrack(b, b.data->geosets[k].alpha, g.m_alphaKeys);
        LoadTrack(b, b.data->geosets[k].color, g.m_colorKeys);
    }
}

void BuildTextureAnims(Builder& b) {
    const MDLDATA& d = b.d;
    uint32_t nt = d.m_textureAnims.Count();
    b.data->texAnims.SetCount(nt);
    b.anim->texAnimStatus.SetCount(nt);
    for (uint32_t i = 0; i < nt; ++i) {
        LoadTrack(b, b.data->texAnims[i].translation, d.m_textureAnims[i].m_translationKeys);
        LoadTrack(b, b.data->texAnims[i].rotation, d.m_textureAnims[i].m_rotationKeys);
        LoadTrack(b, b.data->texAnims[i].scaling, d.m_textureAnims[i].m_scalingKeys);
    }
}

bool LayerAnimated(const MDLTEXLAYER& layer) {
    return !layer.m_alphaKeys.Empty() || layer.m_textureIdKeys.Count() != 0;
}

// The animated material layers; a binary file keeps a status for every
// layer, a text file for the animated ones.
void BuildLayers(Builder& b) {
    const MDLDATA& d = b.d;
    uint32_t layersTotal = 0, layersAnimated = 0;
    for (uint32_t m = 0; m < d.m_materials.Count(); ++m) {
        for (uint32_t l = 0; l < d.m_materials[m].m_layers.Count(); ++l) {
            ++layersTotal;
            layersAnimated += LayerAnimated(d.m_materials[m].m_layers[l]) ? 1 : 0;
        }
    }
    b.data->matLayers.SetCount(layersAnimated);
    b.anim->layerStatus.SetCount(b.binary ? layersTotal : layersAnimated);
    uint32_t r = 0, next = 0;
    for (uint32_t m = 0; m < d.m_materials.Count(); ++m) {
        for (uint32_t l = 0; l < d.m_materials[m].m_layers.Count(); ++l, ++r) {
            const MDLTEXLAYER& layer = d.m_materials[m].m_layers[l];
            if (!LayerAnimated(layer)) {
                continue;
            }
            CAnimMaterialLayer& out = b.data->matLayers[next++];
            out.layerIndex = r;
            LoadTrack(b, out.alpha, layer.m_alphaKeys);
            LoadUintTrack(b, out.textureId, layer.m_textureIdKeys);
        }
    }
}

// The `count` nodes of one kind: the generic part, then what `kind` adds.
template <class Obj, class Record, class Kind>
void BuildKind(Builder& b, CArray<Obj>& out, const TQGrowableArray<Record>& in, uint32_t count, uint8_t type,
               const TQFixedArray<uint32_t>& map, Kind kind) {
    for (uint32_t i = 0; i < count; ++i) {
        SetNode(b, out[i], in[i], type, i, map);
        kind(out[i], in[i]);
    }
}

// The node objects in their fixed order of kinds, at the indexes `map`
// gives their ids.
void BuildNodes(Builder& b, const NodeCounts& c, uint32_t flags, const TQFixedArray<uint32_t>& map) {
    const MDLDATA& d = b.d;
    CAnimData* data = b.data;
    uint32_t split = 0;
    for (uint32_t i = 0; i < d.m_bones.Count(); ++i, ++split) {
        CAnimBoneObj& bone = data->bones[split];
        SetNode(b, bone, d.m_bones[i], OBJ_TYPE_BONE, split, map);
        bone.visibleGeoset = BoneGeosetAnim(d.m_bones[i]);
    }
    if (flags & 1) {
        for (uint32_t i = 0; i < d.m_hitTestShapes.Count(); ++i, ++split) {
            CAnimBoneObj& bone = data->bones[split];
            SetNode(b, bone, d.m_hitTestShapes[i], OBJ_TYPE_BONE, split, map);
            bone.visibleGeoset = 255;
        }
    }
    BuildKind(b, data->lights, d.m_lights, c.lights, OBJ_TYPE_LIGHT, map,
              [&](CAnimLightObj& out, const MDLLIGHTSECTION& record) {
                  if (Tracks(b)) {
                      MDL_LIGHT_TRACKS(LOAD_ROW)
                  }
              });
    BuildKind(b, data->helpers, d.m_helpers, c.helpers, OBJ_TYPE_HELPER, map, [](CAnimObj&, const MDLGENOBJECT&) {});
    BuildKind(b, data->modelObjs, d.m_attachments, c.attachments, OBJ_TYPE_MODEL, map,
              [&](CAnimModelObj& out, const MDLATTACHMENTSECTION& record) {
                  MDL_ATTACHMENT_TRACKS(LOAD_ROW)
                  // A binary record gives the index; a text one takes its bone's.
                  out.visibleGeoset = b.binary ? record.m_geosetAnimIndex : AttachmentGeosetAnim(d, record);
              });
    BuildKind(b, data->emitters, d.m_particleEmitters2, c.emitters, OBJ_TYPE_EMITTER2, map,
              [&](CAnimEmitter2Obj& out, const MDLPARTICLEEMITTER2& record) {
                  if (Tracks(b)) {
                      MDL_EMITTER2_TRACKS(LOAD_ROW)
                      out.squirt = record.m_squirt;
                  }
              });
    BuildKind(b, data->ribbons, d.m_ribbonEmitters, c.ribbons, OBJ_TYPE_RIBBON, map,
              [&](CAnimRibbonObj& out, const MDLRIBBONEMITTER& record) {
                  if (Tracks(b)) {
                      MDL_RIBBON_TRACKS(LOAD_ROW)
                  }
              });
    BuildKind(b, data->events, d.m_eventObjects, c.events, OBJ_TYPE_EVENT, map,
              [&](CAnimEventObj& out, const MDLEVENTSECTION& record) {
                  LoadEventTrack(b, out.eventTrack, record.m_eventKeys);
              });
    for (uint32_t i = 0; b.ok && i < c.Total(); ++i) {
        if (data->obj[i] == nullptr) {
            b.Fail("Object indexes of the animation have gaps.\n");
        }
    }
}

// Links every node under its parent, in ascending object-id order.
void BuildHierarchy(Builder& b, const TQFixedArray<uint32_t>& map, uint32_t n) {
    CAnimData* data = b.data;
    for (uint32_t id = 0; b.ok && id < map.Count(); ++id) {
        if (map[id] == kNone) {
            continue;
        }
        const MDLGENOBJECT* src = b.d.Object(id);
        CAnimObj* node = map[id] < n ? data->obj[map[id]] : nullptr;
        if (src == nullptr || node == nullptr) {
            b.Fail("Object of the animation missing.\n");
            break;
        }
        if (src->m_parentId == -1) {
            *data->roots.New() = node;
            continue;
        }
        uint32_t parent = uint32_t(src->m_parentId);
        if (parent >= map.Count() || map[parent] >= n || parent == id) {
            b.Fail("Object's parent is missing from the animation.\n");
            break;
        }
        *data->obj[map[parent]]->children.New() = node;
    }
}

// Parents are linked by id, so a cycle is possible in a damaged file: true
// when every node is reachable from a root exactly once.
bool IsTree(const CAnimData* data, uint32_t n) {
    uint32_t reached = 0;
    TQGrowableArray<CAnimObj*> stack;
    for (uint32_t i = 0; i < data->roots.Count(); ++i) {
        *stack.New() = data->roots[i];
    }
    while (stack.Count() != 0 && reached <= n) {
        CAnimObj* node = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        ++reached;
        for (uint32_t c = 0; c < node->children.Count(); ++c) {
            *stack.New() = node->children[c];
        }
    }
    return reached == n;
}

// The instance's status pointers, the inherited flags and the data's flags.
void Finish(CAnimData* data, CAnim* anim) {
    anim->ResolveStatusPtrs();
    for (uint32_t i = 0; i < data->roots.Count(); ++i) {
        ValidateInheritanceFlags(data->roots[i], 0);
    }
    if (!data->Animates()) {
        data->flags |= FLAG_STATIC;
    }
    if (data->Moves()) {
        data->flags |= FLAG_MOVES;
    }
    for (uint32_t i = 0; i < data->geosets.Count(); ++i) {
        if (data->geosets[i].alpha.TotalKeys() != 0) {
            data->flags |= FLAG_GEOSET_ALPHA;
        }
    }
    data->flags |= FLAG_INITIALIZED;
}

}  // namespace

// Builds the animation of a parsed record; null when it is damaged (with a
// message in `status`).
HANIM__* AnimCreate(const MDLDATA& d, uint32_t flags, CStatus* status, bool binary) {
    if (d.m_sequences.Count() > kMaxSequences || d.m_globalSequences.Count() > kMaxSequences) {
        status->Add(STATUS_FATAL, "Too many sequences (%u) or global sequences (%u).\n", d.m_sequences.Count(),
                    d.m_globalSequences.Count());
        return nullptr;
    }
    auto* data = new ("HANIMDATA", 0) CAnimData;
    auto* anim = new ("HANIM", 0) CAnim;
    anim->shared = HandleCreate(data, "HANIMDATA");
    HANIM__* handle = AnimHandleCreate(anim);
    Builder b{d, data, anim, (flags & 4) ? 1u : 4u, binary, status};
    NodeCounts counts = CountNodes(d, flags);
    SizeArrays(b, counts, flags);
    BuildSequences(b);
    data->keyArena.Reserve(ImageTrackBytes(d));
    BuildCameras(b);
    BuildGeosetAnims(b);
    BuildTextureAnims(b);
    BuildLayers(b);
    TQFixedArray<uint32_t> map;
    MdlBuildObjectIdTranslation(d, flags, map);
    BuildNodes(b, counts, flags, map);
    BuildHierarchy(b, map, counts.Total());
    if (b.ok && !IsTree(data, counts.Total())) {
        status->AddText(STATUS_FATAL, "Object hierarchy of the animation is not a tree.\n");
        b.ok = false;
    }
    if (!b.ok) {
        HandleClose(reinterpret_cast<HOBJECT__*>(handle));
        return nullptr;
    }
    Finish(data, anim);
    return handle;
}

namespace {

// Closes an animation in which nothing animates: the model keeps none.
void KeepIfAnimated(CModelBase* model, HANIM__* anim) {
    if (anim != nullptr && (AnimGetFlags(anim) & FLAG_STATIC)) {
        HandleClose(reinterpret_cast<HOBJECT__*>(anim));
        anim = nullptr;
    }
    model->m_anim = anim;
}

}  // namespace

bool MdxBuildAnimation(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CStatus* status,
                       uint32_t depth) {
    (void)depth;  // a binary file names no animation file
    // A sequence chunk that is there must hold a sequence.
    MDLBINCHUNK seqs;
    if (MDLBinFindChunk(image, size, QFourCCLE("SEQS"), &seqs) &&
        MDLBinChunkCount(image, size, QFourCCLE("SEQS")) == 0) {
        status->Add(STATUS_FATAL, "Error: The sequence section holds no sequences.\n");
        return false;
    }
    auto* record = new MDLDATA;
    bool inOrder = true;
    bool ok = MDLBinReadRecord(image, size, record, status, &inOrder);
    if (ok && !inOrder) {
        status->Add(STATUS_FATAL, "Error: Key tracks of an animated object are out of their order.\n");
        ok = false;
    }
    HANIM__* anim = ok ? AnimCreate(*record, AnimFlagsFromLoadFlags(loadFlags), status, true) : nullptr;
    delete record;
    if (!ok || anim == nullptr) {
        return false;
    }
    KeepIfAnimated(model, anim);
    return true;
}

namespace {

ANIMHASH* FindAnim(const char* path) {
    ANIMHASHTABLE& cache = AnimCache();
    return cache.Initialized() ? cache.Ptr(path) : nullptr;
}

}  // namespace

HANIM__* GetAnim(const char* path) {
    ANIMHASH* node = path != nullptr ? FindAnim(path) : nullptr;
    if (node == nullptr || node->anim == nullptr) {
        return nullptr;
    }
    CAnim* cached = AnimFromHandle(node->anim);
    if (cached->m_refcount <= 1) {
        return reinterpret_cast<HANIM__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(node->anim)));
    }
    return AnimDuplicate(node->anim, 0);
}

void HashNewAnim(const char* path, HANIM__* anim) {
    if (path == nullptr) {
        return;
    }
    ANIMHASH* node = AnimCache().New(path);
    node->anim = reinterpret_cast<HANIM__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(anim)));
    node->damaged = false;
}

HANIM__* AnimCreate(const char* path, uint32_t flags, CStatus* status) {
    QARGCHECK(path != nullptr, "MdlAnim", __LINE__, "sourcefile", nullptr);
    if (HANIM__* hit = GetAnim(path)) {
        return hit;
    }
    if (FindAnim(path) != nullptr) {
        return nullptr;  // read before: it does not animate (or failed to build)
    }
    auto* record = new MDLDATA;
    HANIM__* anim = nullptr;
    if (MDLFileRead(path, record, status)) {
        // An animation file takes no animation from a further file.
        if (record->m_model.m_animationFile.Empty()) {
            anim = AnimCreate(*record, flags, status, false);
        } else {
            status->Add(STATUS_ERROR, "Animation file %s names another animation file\n", path);
        }
        bool damaged = anim == nullptr;
        if (anim != nullptr && (AnimGetFlags(anim) & FLAG_STATIC)) {
            HandleClose(reinterpret_cast<HOBJECT__*>(anim));
            anim = nullptr;
        }
        HashNewAnim(path, anim);
        FindAnim(path)->damaged = damaged;
    }
    delete record;
    return anim;
}

bool MdlBuildAnimation(const MDLDATA& data, uint32_t loadFlags, CModelBase* model, CStatus* status, uint32_t depth) {
    uint32_t flags = AnimFlagsFromLoadFlags(loadFlags);
    HANIM__* anim = nullptr;
    if (!data.m_model.m_animationFile.Empty()) {
        // The animation comes whole from another file, which may not name
        // itself or lead back here beyond the depth limit.
        const char* path = data.m_model.m_animationFile.Str();
        if (depth >= MODEL_MAX_DEPTH || QStrCmpI(path, data.m_fileName) == 0 ||
            !ModelPathAllowed(path, loadFlags, status)) {
            status->Add(STATUS_ERROR, "Animation file %s refused: it names itself or lies too deep\n", path);
            return false;
        }
        anim = AnimCreate(path, flags, status);
        if (anim == nullptr) {
            // A file that does not animate leaves the model without one; one
            // that cannot be read or built fails the load.
            const ANIMHASH* node = FindAnim(path);
            return node != nullptr && !node->damaged;
        }
    } else {
        anim = AnimCreate(data, flags, status, false);
    }
    if (anim == nullptr) {
        return false;
    }
    KeepIfAnimated(model, anim);
    return true;
}

uint32_t MdxBuildObjectIdTranslation(const uint8_t* image, uint32_t size, uint32_t animFlags,
                                     TQFixedArray<uint32_t>& map) {
    // A binary file's objects take their ids in the order they are read
    // (the ids stored in the records are not used): chunk by chunk in file
    // order, record by record. Each node chunk begins with its count.
    static const struct {
        uint32_t tag;
        uint32_t mask, want;  // dropped when (animFlags & mask) == want
    } s_nodes[] = {{QFourCCLE("BONE"), 0, 1}, {QFourCCLE("LITE"), 2, 2}, {QFourCCLE("HELP"), 0, 1},
                   {QFourCCLE("ATCH"), 0, 1}, {QFourCCLE("PREM"), 0, 0}, {QFourCCLE("PRE2"), 0, 1},
                   {QFourCCLE("EVTS"), 0, 1}, {QFourCCLE("HTST"), 1, 0}, {QFourCCLE("RIBB"), 0, 1}};
    MDLBINCHUNK chunk;
    uint32_t pivotCount =
        MDLBinFindChunk(image, size, QFourCCLE("PIVT"), &chunk) ? chunk.size / MDL_BIN_PIVOT_BYTES : 0;
    TQGrowableArray<uint8_t> dropped;
    CMdlChunkCursor cursor(image, size);
    while (cursor.Next(&chunk)) {
        for (const auto& node : s_nodes) {
            if (chunk.tag != node.tag || chunk.size < 4) {
                continue;
            }
            uint32_t count = MDLBinChunkCount(chunk);
            // A count beyond what the chunk can hold is damage the readers
            // report; the translation stops at the pivots' number.
            count = count < chunk.size / 4 ? count : chunk.size / 4;
            bool drop = (animFlags & node.mask) == node.want;
            for (uint32_t i = 0; i < count && dropped.Count() < 0x10000; ++i) {
                *dropped.New() = drop ? 1 : 0;
            }
        }
    }
    TQFixedArray<uint8_t> table;
    table.SetCount(pivotCount);
    for (uint32_t i = 0; i < pivotCount; ++i) {
        table[i] = i < dropped.Count() ? dropped[i] : 0;
    }
    return TranslateByTable(table, map);
}
