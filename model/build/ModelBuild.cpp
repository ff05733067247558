// The build pipeline: one model file becomes the instance data and the
// shared data of a model, in a fixed order of steps, from a binary image
// (fast path) or from a parsed record (text path).

#include <cmath>
#include <cstring>

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"
#include "model/build/ModelCache.h"
#include "model/build/ModelMesh.h"
#include "model/anim/AnimApi.h"

namespace {

// A model radius smaller in size than this, about 2.4e-7, counts as absent in ApplyExtents.
constexpr float kZeroLength = 1.0f / 4194304.0f;  // 2^-22

// The center is derived from the two corners, but the radius is taken as given, so nothing here
// makes the sphere enclose the box.
CBoundsData BoundsFrom(const C3Vector& lo, const C3Vector& hi, float radius) {
    CBoundsData b;
    b.m_min = lo;
    b.m_max = hi;
    b.m_center = CAaBox(lo, hi).Center();
    b.m_radius = radius;
    return b;
}

// Extents step over sequence bounds given one at a time.
template <class SeqBounds>
void ApplyExtents(CModelBase* model, CModelShared* shared, const CBoundsData& modelBounds, uint32_t sequences,
                  SeqBounds seqBounds) {
    // Stored before the sequences are looked at, because the fallback below tests the radius just
    // written here. A model without sequences keeps these bounds whatever their radius.
    shared->m_bounds = modelBounds;
    if (sequences == 0) {
        return;
    }
    // The animation must already be attached to the model, or its need for per-sequence bounds
    // goes unseen and the fallback branch is taken instead.
    if (model->m_anim != nullptr && AnimNeedsSequenceBounds(model->m_anim)) {
        shared->m_sequenceBounds.SetCount(sequences);
        for (uint32_t i = 0; i < sequences; ++i) {
            shared->m_sequenceBounds[i] = seqBounds(i);
        }
    } else if (std::fabs(shared->m_bounds.m_radius) < kZeroLength) {
        // The first sequence stands in for a model with practically no radius. The test is on
        // size, so a radius of -5 is kept.
        shared->m_bounds = seqBounds(0);
    }
}

void TranslateObjects(TQFixedArray<uint32_t>& objects, const TQFixedArray<uint32_t>& map) {
    for (uint32_t i = 0; i < objects.Count(); ++i) {
        // An id past the end of the map becomes the same all-ones value that marks a dropped
        // object. With the map {0, ~0, 1}, the ids {2, 1, 7} become {1, ~0, ~0}.
        objects[i] = objects[i] < map.Count() ? map[objects[i]] : 0xFFFFFFFFu;
    }
}

}  // namespace

// Each load flag sets its own bit, so hit tests plus linear tracks give 1 | 4 = 5. Both paths hand
// the result to the object-id translation, where bit 1 keeps hit-test shapes and bit 2 drops
// lights, which decides where pivots land.
uint32_t AnimFlagsFromLoadFlags(uint32_t loadFlags) {
    uint32_t flags = 0;
    if (loadFlags & MODEL_LOAD_HIT_TESTS) {
        flags |= 1;
    }
    if (loadFlags & MODEL_LOAD_NO_LIGHTS) {
        flags |= 2;
    }
    if (loadFlags & MODEL_LOAD_LINEAR_TRACKS) {
        flags |= 4;
    }
    if (loadFlags & MODEL_LOAD_ANIM_BLENDING) {
        flags |= 8;
    }
    return flags;
}

bool MdxChooseComplex(const uint8_t* image, uint32_t size) {
    MDLBINCHUNK textures;
    // The limits are exclusive: four materials, four textures and five geosets can still be a
    // simple model. Textures are counted by dividing the chunk size by the fixed record size, so a
    // trailing partial record does not count.
    if (MDLBinChunkCount(image, size, QFourCCLE("MTLS")) > 4 ||
        (MDLBinFindChunk(image, size, QFourCCLE("TEXS"), &textures) && textures.size / MDL_BIN_TEXTURE_BYTES > 4) ||
        MDLBinChunkCount(image, size, QFourCCLE("GEOS")) > 5) {
        return true;
    }
    // A single entry of one of these kinds is enough, since the build steps that read them run for
    // complex models only.
    for (uint32_t tag : {QFourCCLE("LITE"), QFourCCLE("ATCH"), QFourCCLE("PRE2"), QFourCCLE("RIBB"), QFourCCLE("CAMS"),
                         QFourCCLE("HTST")}) {
        if (MDLBinChunkCount(image, size, tag) != 0) {
            return true;
        }
    }
    return false;
}

// The limits match those of MdxChooseComplex and must change together with them, or the same model
// would get a different class depending on the path it came by.
bool MdlChooseComplex(const MDLDATA& data) {
    return data.m_materials.Count() > 4 || data.m_textures.Count() > 4 || data.m_geosets.Count() > 5 ||
           data.m_lights.Count() != 0 || data.m_attachments.Count() != 0 || data.m_particleEmitters2.Count() != 0 ||
           data.m_ribbonEmitters.Count() != 0 || data.m_cameras.Count() != 0 || data.m_hitTestShapes.Count() != 0;
}

bool CheckGeosetBones(const CGeosetShared& geoset, uint32_t index, uint32_t limit, CStatus* status) {
    if (limit > 255) {
        return true;  // a bone byte names no matrix past the count
    }
    // One pass over the four bytes of each vertex at once, without branches,
    // tells whether any vertex is at fault; only then is the first one
    // looked for. Per byte, bit 7 of `weighted` is set for a weight that is
    // not 0 and bit 7 of `past` for a bone at or past the limit: the carry
    // out of the bone plus 256 - limit. The words are gathered eight
    // vertices at a time so that a group's checks run side by side in
    // vector registers.
    const uint32_t add = (256u - limit) * 0x01010101u;
    // For limit 3 each byte of `add` is 253: bone 3 gives 256 and carries out of its byte, while
    // bone 2 gives 255 and does not.
    auto stray = [add](uint32_t w, uint32_t b) {
        const uint32_t high = 0x80808080u, low = 0x7F7F7F7Fu;
        // Adding 0x7F to the low seven bits reaches bit 7 when one of them is set, and at most
        // 0xFE, so nothing spills into the next byte. OR-ing `w` back in catches a weight of
        // exactly 0x80.
        uint32_t weighted = (((w & low) + low) | w) & high;
        // A bytewise addition: the low seven bits are added on their own and bit 7 is put in by
        // XOR, so a carry from one bone cannot disturb its neighbor.
        uint32_t sum = ((b & low) + (add & low)) ^ ((b ^ add) & high);
        // Recovers the carry out of bit 7: both inputs had it set, or one did and the sum lost it.
        // For limit 3, bone 3 sums to 0x00 and is flagged; bone 2 sums to 0xFF and is not.
        uint32_t past = ((b & add) | ((b | add) & ~sum)) & high;
        return weighted & past;
    };
    auto words = [&geoset](uint32_t v, uint32_t* w, uint32_t* b) {
        // Copying avoids any alignment demand on the vertex bytes. Byte order does not matter,
        // because weight k and bone k land in the same byte of their words.
        std::memcpy(w, geoset.vertices[v].weights, 4);
        std::memcpy(b, geoset.vertices[v].bones, 4);
    };
    constexpr uint32_t kGroup = 8;
    uint32_t lanes[kGroup] = {};
    uint32_t v = 0;
    // With 19 vertices this handles those from 0 to 15 and leaves `v` at 16, where the
    // single-vertex loop below picks up.
    for (; v + kGroup <= geoset.numVertices; v += kGroup) {
        uint32_t w[kGroup], b[kGroup];
        for (uint32_t j = 0; j < kGroup; ++j) {
            words(v + j, &w[j], &b[j]);
        }
        for (uint32_t j = 0; j < kGroup; ++j) {
            lanes[j] |= stray(w[j], b[j]);
        }
    }
    // A limit of 0 makes the multiplication for `add` wrap to 0x01010100, which the word test
    // cannot use, so the slow scan is forced and decides alone.
    uint32_t found = limit == 0 ? 1 : 0;  // then every weighted bone is past it
    for (uint32_t j = 0; j < kGroup; ++j) {
        found |= lanes[j];
    }
    for (; v < geoset.numVertices; ++v) {
        uint32_t w, b;
        words(v, &w, &b);
        found |= stray(w, b);
    }
    if (found == 0) {
        return true;
    }
    // Starts again from vertex 0, since the accumulated bits tell that a fault exists but not
    // where. Only the first one is reported.
    for (uint32_t v = 0; v < geoset.numVertices; ++v) {
        const ModelVertex& vertex = geoset.vertices[v];
        for (int k = 0; k < 4; ++k) {
            if (vertex.weights[k] != 0 && vertex.bones[k] >= limit) {
                status->Add(STATUS_FATAL, "Vertex %u of geoset %u names bone %u of %u.\n", v, index, vertex.bones[k],
                            limit);
                return false;
            }
        }
    }
    // Reached only with a limit of 0 and no weighted bone at all, as any other flagged geoset has
    // returned from the scan.
    return true;
}

bool CheckBoneIndices(const CModelShared* shared, CStatus* status) {
    // A model with no matrices is checked as if it had one: bone 0 passes and a weighted bone 1
    // fails.
    uint32_t limit = shared->m_numMatrices != 0 ? shared->m_numMatrices : 1;
    for (uint32_t g = 0; g < shared->m_numGeosets; ++g) {
        if (!CheckGeosetBones(shared->m_geosets[g], g, limit, status)) {
            return false;
        }
    }
    return true;
}

namespace {

// The model's and the sequences' bounds of a record.
void ApplyRecordExtents(const MDLDATA& data, CModelBase* model, CModelShared* shared) {
    const CMdlBounds& b = data.m_model.m_bounds;
    // The sequence bounds are converted on request, so a model that needs only the fallback
    // converts just the first.
    ApplyExtents(model, shared, BoundsFrom(b.m_minimumExtent, b.m_maximumExtent, b.m_boundsRadius),
                 data.m_sequences.Count(), [&](uint32_t i) {
                     const CMdlBounds& s = data.m_sequences[i].m_bounds;
                     return BoundsFrom(s.m_minimumExtent, s.m_maximumExtent, s.m_boundsRadius);
                 });
}

// The record's pivot points at the animation's object indexes (`map`, with
// `dropped` ids left out).
void ApplyRecordPivots(const MDLDATA& data, const TQFixedArray<uint32_t>& map, uint32_t dropped, CModelShared* shared) {
    uint32_t count = data.m_pivotPoints.Count();
    // With nothing dropped the object ids keep their numbers, so the pivots are copied straight
    // and the emitter and ribbon ids need no translation.
    if (dropped == 0) {
        shared->m_pivots.SetCount(count);
        for (uint32_t i = 0; i < count; ++i) {
            shared->m_pivots[i] = data.m_pivotPoints[i];
        }
        return;
    }
    // Guards the unsigned subtraction: 5 pivots with 2 dropped leave 3, while 2 pivots with 3
    // dropped leave none instead of wrapping to a huge count.
    shared->m_pivots.SetCount(count > dropped ? count - dropped : 0);
    for (uint32_t i = 0; i < count && i < map.Count(); ++i) {
        // Pivots of dropped objects are skipped, as are targets past the shortened array. With the
        // map {0, ~0, 1}, pivots 0 and 2 go to slots 0 and 1.
        if (map[i] != 0xFFFFFFFFu && map[i] < shared->m_pivots.Count()) {
            shared->m_pivots[map[i]] = data.m_pivotPoints[i];
        }
    }
    // Both lists must have been filled by now and may be translated only once, since a second pass
    // would treat new indexes as old ids.
    TranslateObjects(shared->m_emitterObjects, map);
    TranslateObjects(shared->m_ribbonObjects, map);
}

}  // namespace

// ---------------------------------------------------------------------------
// Fast path

namespace {

// The model chunk: the whole of it, or the load fails.
bool MdxLoadGlobalProperties(const uint8_t* image, uint32_t size, uint32_t* loadFlags, CModelShared* shared,
                             MDLDATA* record, CStatus* status) {
    MDLBINCHUNK chunk;
    if (!MDLBinFindChunk(image, size, QFourCCLE("MODL"), &chunk) || chunk.size != MDL_BIN_MODEL_BYTES) {
        status->Add(STATUS_FATAL, "Invalid MODL section detected in model.\n");
        return false;
    }
    if (!MDLBinReadRecord(image, size, {QFourCCLE("MODL")}, record, status)) {
        return false;
    }
    // The low two bits give the ground track, 0 to 3. Bit 4 overrides a request to skip animation,
    // through the pointer so that the caller's later steps see it: flags of 6 mean track 2 with
    // animation kept.
    uint8_t flags = record->m_model.m_flags;
    shared->m_groundTrack = flags & 3;
    if (flags & 4) {
        *loadFlags &= ~MODEL_LOAD_NO_ANIMATION;
    }
    return true;
}

void MdxReadNumMatrices(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelShared* shared) {
    MDLBINCHUNK chunk;
    if (!MDLBinFindChunk(image, size, QFourCCLE("BONE"), &chunk)) {
        shared->m_numMatrices = 0;
        return;
    }
    // Without animation a single matrix serves the model, however many bones the chunk lists.
    if (loadFlags & MODEL_LOAD_NO_ANIMATION) {
        shared->m_numMatrices = 1;
        return;
    }
    shared->m_numMatrices = MDLBinChunkCount(chunk);
    // Hit-test shapes take matrices after the bones when they are loaded: 10 bones and 3 shapes
    // give 13.
    if (loadFlags & MODEL_LOAD_HIT_TESTS) {
        shared->m_numMatrices += MDLBinChunkCount(image, size, QFourCCLE("HTST"));
    }
    if (MDLBinFindChunk(image, size, QFourCCLE("TXAN"), &chunk)) {
        shared->m_numTexMatrices = MDLBinChunkCount(chunk);
    }
}

// Bounds: the model chunk is in `record` already; the sequences' join it.
bool MdxReadExtents(const uint8_t* image, uint32_t size, CModelBase* model, CModelShared* shared, MDLDATA* record,
                    CStatus* status) {
    if (!MDLBinReadRecord(image, size, {QFourCCLE("SEQS")}, record, status)) {
        return false;
    }
    ApplyRecordExtents(*record, model, shared);
    return true;
}

bool MdxReadPositions(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelShared* shared, CStatus* status) {
    MDLBINCHUNK chunk;
    // A model without pivot points is not an error here; CheckRibbonPivots later decides whether
    // its ribbons need them.
    if (!MDLBinFindChunk(image, size, QFourCCLE("PIVT"), &chunk)) {
        return true;
    }
    MDLDATA record;
    if (!MDLBinReadRecord(image, size, {QFourCCLE("PIVT")}, &record, status)) {
        return false;
    }
    // Pivots follow the animation's object indexes, whatever the flags.
    TQFixedArray<uint32_t> map;
    uint32_t dropped = MdxBuildObjectIdTranslation(image, size, AnimFlagsFromLoadFlags(loadFlags), map);
    ApplyRecordPivots(record, map, dropped, shared);
    return true;
}

}  // namespace

bool BuildModelFromMdxData(const uint8_t* image, uint32_t size, CModelBase* model, CModelShared* shared,
                           uint32_t loadFlags, CStatus* status, uint32_t depth) {
    // On failure the model and shared data stay partly filled and are not freed here; they remain
    // the caller's.
    if (image == nullptr || model == nullptr || shared == nullptr) {
        return false;
    }
    MDLDATA record;
    if (!MdxLoadGlobalProperties(image, size, &loadFlags, shared, &record, status)) {
        return false;
    }
    // The geosets check their vertices' bones against the matrix count.
    MdxReadNumMatrices(image, size, loadFlags, shared);
    if (!MdxReadTextures(image, size, loadFlags, model, status) ||
        !MdxReadMaterials(image, size, loadFlags, model, status) ||
        !MdxReadGeosets(image, size, loadFlags, model, shared, status)) {
        return false;
    }
    // Null for a simple model, which makes the steps below skip the parts that only a complex
    // model can hold.
    auto* complex = model->IsComplex() ? static_cast<CModelComplex*>(model) : nullptr;
    if (!(loadFlags & MODEL_LOAD_NO_ANIMATION)) {
        if (complex != nullptr && !MdxReadAttachments(image, size, loadFlags, complex, shared, status, depth)) {
            return false;
        }
        if (!MdxBuildAnimation(image, size, loadFlags, model, status, depth)) {
            return false;
        }
        if (complex != nullptr && !MdxReadRibbonEmitters(image, size, loadFlags, complex, shared, status)) {
            return false;
        }
    }
    // Outside the animation block, so these emitters are read even when the load skips animation.
    if (complex != nullptr && !MdxReadEmitters2(image, size, loadFlags, complex, shared, status, depth)) {
        return false;
    }
    if (complex != nullptr && (loadFlags & MODEL_LOAD_HIT_TESTS) &&
        !MdxReadHitTestData(image, size, complex, shared, status)) {
        return false;
    }
    ModelApplyFullAlpha(model, loadFlags);
    if (complex != nullptr && !(loadFlags & MODEL_LOAD_NO_LIGHTS) && !MdxReadLights(image, size, complex, status)) {
        return false;
    }
    // Damage is told apart by its own flag, so the returned collision value alone never fails the
    // load.
    bool damaged = false;
    shared->m_collision = CollisionDataCreate(image, size, status, &damaged);
    if (damaged) {
        return false;
    }
    // The order matters: the extents ask the built animation whether it needs sequence bounds, the
    // pivot step renumbers emitter and ribbon ids read earlier, and the ribbon check needs the
    // placed pivots.
    if (!MdxReadExtents(image, size, model, shared, &record, status) ||
        !MdxReadPositions(image, size, loadFlags, shared, status) || !CheckRibbonPivots(shared, status)) {
        return false;
    }
    return complex == nullptr || MdxReadCameras(image, size, complex, status);
}

// ---------------------------------------------------------------------------
// Text path

int BuildModelFromMdlData(const MDLDATA& data, CModelBase* model, CModelShared* shared, uint32_t loadFlags,
                          CStatus* status, uint32_t depth) {
    if (model == nullptr || shared == nullptr) {
        return 0;
    }
    shared->m_groundTrack = data.m_model.m_flags & 3;
    // Changes only this function's copy of the flags; ModelCreate goes on using the ones it was
    // asked for.
    if (data.m_model.m_flags & 4) {
        loadFlags &= ~MODEL_LOAD_NO_ANIMATION;
    }
    if (!MdlReadLoadTextures(data, loadFlags, model, status) || !MdlReadLoadMaterials(data, loadFlags, model, status) ||
        !MdlReadLoadGeosets(data, model, shared, loadFlags, status)) {
        return 0;
    }
    auto* complex = model->IsComplex() ? static_cast<CModelComplex*>(model) : nullptr;
    if (!(loadFlags & MODEL_LOAD_NO_ANIMATION)) {
        if (complex != nullptr) {
            MdlReadAttachments(data, loadFlags, complex, shared, status, depth);
        }
        if (!MdlBuildAnimation(data, loadFlags, model, status, depth)) {
            return 0;
        }
        if (complex != nullptr && !MdlReadLoadRibbonEmitters(data, loadFlags, complex, shared, status)) {
            return 0;
        }
    }
    if (complex != nullptr && !MdlReadLoadEmitters2(data, loadFlags, complex, shared, status, depth)) {
        return 0;
    }
    // The counts can be set after the geosets here, unlike in the fast path, because the vertices'
    // bones are checked only at the end.
    if (loadFlags & MODEL_LOAD_NO_ANIMATION) {
        shared->m_numMatrices = 1;
        shared->m_numTexMatrices = 0;
    } else {
        shared->m_numMatrices = data.m_bones.Count();
        if (loadFlags & MODEL_LOAD_HIT_TESTS) {
            shared->m_numMatrices += data.m_hitTestShapes.Count();
        }
        shared->m_numTexMatrices = data.m_textureAnims.Count();
    }
    if (complex != nullptr && (loadFlags & MODEL_LOAD_HIT_TESTS) && !MdlReadLoadHitTestData(data, complex, shared)) {
        return 0;
    }
    ModelApplyFullAlpha(model, loadFlags);
    if (complex != nullptr && !(loadFlags & MODEL_LOAD_NO_LIGHTS) && !MdlReadLoadLights(data, complex, status)) {
        return 0;
    }
    shared->m_collision = CollisionDataCreate(data);
    ApplyRecordExtents(data, model, shared);
    if (data.m_pivotPoints.Count() != 0) {
        TQFixedArray<uint32_t> map;
        uint32_t dropped = MdlBuildObjectIdTranslation(data, AnimFlagsFromLoadFlags(loadFlags), map);
        ApplyRecordPivots(data, map, dropped, shared);
    }
    if (!CheckRibbonPivots(shared, status) || (complex != nullptr && !MdlReadCameras(data, complex, status))) {
        return 0;
    }
    // Must follow the matrix counts set above, which give the limit for each vertex's bones.
    return CheckBoneIndices(shared, status) ? 1 : 0;
}

// An empty model gets a warning but still builds: the result is 1 in either case.
int MdlReadValidate(const MDLDATA& data, CStatus* status) {
    if (data.m_geosets.Count() == 0 && data.m_lights.Count() == 0 && data.m_attachments.Count() == 0 &&
        data.m_cameras.Count() == 0 && data.m_particleEmitters2.Count() == 0 && data.m_ribbonEmitters.Count() == 0) {
        status->Add(STATUS_WARNING,
                    "File contains no geosets, lights, sound emitters, attachments, "
                    "cameras, particle emitters, or ribbon emitters.\n");
    }
    return 1;
}

HMODEL__* ModelCreate(const MDLDATA& data, const CModelCreate* create, CStatus* status, uint32_t depth) {
    // Later steps use the file name to register the model or to make the default one, so an empty
    // name is refused before anything is allocated.
    if (status == nullptr || data.m_fileName[0] == 0) {
        QErrSetLastError(87);
        return nullptr;
    }
    uint32_t loadFlags = create != nullptr ? create->loadFlags : 0;
    MdlReadValidate(data, status);
    CModelBase* model = MdlChooseComplex(data) ? static_cast<CModelBase*>(new (__FILE__, __LINE__) CModelComplex)
                                               : new (__FILE__, __LINE__) CModelSimple;
    CModelShared* shared = CreateSharedModelData();
    if (!BuildModelFromMdlData(data, model, shared, loadFlags, status, depth)) {
        // No handle owns the two objects yet, so both are deleted here. The caller then gets the
        // default model if its flags ask for one, otherwise null.
        delete model;
        delete shared;
        return (loadFlags & MODEL_LOAD_DEFAULT_MODEL) ? CreateDefaultModel(data.m_fileName, loadFlags, status)
                                                      : nullptr;
    }
    if (model->m_anim != nullptr) {
        ProcessAnimReorders(model, create);
    }
    auto* object = new (__FILE__, __LINE__) CModel;
    object->data = model;
    // The field holds a handle cast to the pointer type, not the address of the shared data, so it
    // must not be dereferenced directly.
    object->shared = reinterpret_cast<CModelShared*>(HandleCreate(shared, "HMODELSHARED"));
    object->state = CMODEL_LOADED;
    object->depth = depth;
    HMODEL__* handle = ModelHandleCreate(object);
    // Registered under the load flags as requested, even if the model's own flags turned animation
    // back on during the build.
    HashNewModel(data.m_fileName, handle, loadFlags, 0x10000, status);
    return handle;
}
