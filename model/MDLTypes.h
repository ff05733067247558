#ifndef MODEL_MDLTYPES_H
#define MODEL_MDLTYPES_H

// Parsed model data: the in-memory form of one model file, whichever of the
// two file forms (binary chunks or keyword text) it came from. The readers
// fill one MDLDATA; the text road of model building reads it and never
// changes it. Every record is a plain value type that owns its arrays and
// key tracks outright; copies are deep. The only links between records are
// the entries of the object-id table m_objects, which point into the section
// arrays once a read has succeeded, so no section array may change after
// that.
//
// Code outside model/ includes this header for parsed model data, and
// IModel.h for everything else.

#include <cstdint>
#include <cstring>

#include "base/Quarn.h"
#include "math/Math.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;
using NVeltrax::C4Quaternion;

class CStatus;

// A text held inside its record; the binary reader may fill all N bytes, so
// users read at most N characters.
template <uint32_t N>
struct CMdlString {
    char m_str[N];

    CMdlString() { m_str[0] = 0; }
    CMdlString(const CMdlString& other) { Set(other.m_str); }
    CMdlString& operator=(const CMdlString& other) {
        if (this != &other) {
            Set(other.m_str);
        }
        return *this;
    }
    // Bounded copy of a terminated text (at most N - 1 characters kept).
    void Set(const char* text) {
        uint32_t i = 0;
        for (; i + 1 < N && text[i] != 0; ++i) {
            m_str[i] = text[i];
        }
        m_str[i] = 0;
    }
    // Copy of a fixed-width file field: up to its first zero byte, cut to
    // N - 1 characters so the stored text is always terminated.
    void SetField(const uint8_t* field, uint32_t width) {
        uint32_t i = 0;
        for (; i < width && i + 1 < N && field[i] != 0; ++i) {
            m_str[i] = char(field[i]);
        }
        m_str[i] = 0;
    }
    uint32_t Length() const {
        uint32_t i = 0;
        while (i < N && m_str[i] != 0) {
            ++i;
        }
        return i;
    }
    bool Empty() const { return m_str[0] == 0; }
    const char* Str() const { return m_str; }
};

// Three colour components in text-form order; binary files store a static
// colour reversed.
struct C3Color {
    float c[3];
    C3Color() : c{1.0f, 1.0f, 1.0f} {}
    C3Color(float a, float b, float d) : c{a, b, d} {}
};

// ---------------------------------------------------------------------------
// Key frames and key tracks

enum MDLTRACKTYPE : uint32_t {
    MDLTRACK_NONE = 0,  // "DontInterp"
    MDLTRACK_LINEAR = 1,
    MDLTRACK_HERMITE = 2,
    MDLTRACK_BEZIER = 3,
};
constexpr uint32_t MDLTRACK_NUM_TYPES = 4;

template <class T>
struct MDLKeyDefault {
    static T Value() { return T(); }
};
template <>
struct MDLKeyDefault<float> {
    static float Value() { return 0.0f; }
};
template <>
struct MDLKeyDefault<C3Vector> {
    static C3Vector Value() { return C3Vector(0.0f, 0.0f, 0.0f); }
};
template <>
struct MDLKeyDefault<C3Color> {
    static C3Color Value() { return C3Color(0.0f, 0.0f, 0.0f); }
};

template <class T>
struct MDLKEYFRAME {
    int32_t m_time = 0;
    T m_value = MDLKeyDefault<T>::Value();
    T m_inTan = MDLKeyDefault<T>::Value();
    T m_outTan = MDLKeyDefault<T>::Value();
};

struct MDLINTKEY {
    int32_t m_time = 0;
    uint32_t m_value = 0;
};

struct MDLEVENTKEY {
    int32_t m_time = 0;
};

// A track's keys are either decoded into m_keys, or, when a reader was asked
// to leave them in the binary file image it checked them in (the fast build
// path, which decodes them once into the runtime tracks), they stay there:
// m_image points at the first stored key while the image lives.
template <class T>
struct MDLKEYTRACK {
    TQGrowableArray<MDLKEYFRAME<T>> m_keys;
    uint32_t m_interpolation = MDLTRACK_HERMITE;
    int32_t m_globalSeqId = -1;
    const uint8_t* m_image = nullptr;
    uint32_t m_imageKeys = 0;

    uint32_t Count() const { return m_image != nullptr ? m_imageKeys : m_keys.Count(); }
    bool Empty() const { return Count() == 0; }
};

template <class K>
struct MDLSIMPLEKEYTRACK {
    TQGrowableArray<K> m_keys;
    int32_t m_globalSeqId = -1;
    const uint8_t* m_image = nullptr;
    uint32_t m_imageKeys = 0;

    uint32_t Count() const { return m_image != nullptr ? m_imageKeys : m_keys.Count(); }
};

// ---------------------------------------------------------------------------
// Model-level sections

struct CMdlBounds {
    C3Vector m_minimumExtent;
    C3Vector m_maximumExtent;
    float m_boundsRadius = 0.0f;
};

struct MDLMODELSECTION {
    CMdlString<80> m_name;
    CMdlString<260> m_animationFile;
    uint32_t m_numGeosets = 0;
    uint32_t m_numGeosetAnims = 0;
    uint32_t m_numBones = 0;
    uint32_t m_numLights = 0;
    uint32_t m_numHelpers = 0;
    uint32_t m_numAttachments = 0;
    uint32_t m_numParticleEmitters = 0;
    uint32_t m_numParticleEmitters2 = 0;
    uint32_t m_numRibbonEmitters = 0;
    uint32_t m_numEvents = 0;
    CMdlBounds m_bounds;
    uint32_t m_blendTime = 150;
    uint8_t m_flags = 0;  // bits 0-1 ground track, bit 2 always animate
};

struct MDLSEQUENCESSECTION {
    CMdlString<80> m_name;
    int32_t m_intervalStart = 0;
    int32_t m_intervalEnd = 0;
    float m_moveSpeed = 0.0f;
    uint32_t m_flags = 0;  // bit 0 non-looping
    CMdlBounds m_bounds;
    float m_frequency = 0.0f;
    int32_t m_replayMin = 0;
    int32_t m_replayMax = 0;
    uint32_t m_blendTime = 150;
};

struct MDLGLOBALSEQSECTION {
    uint32_t m_duration = 0;
};

struct MDLTEXTURESECTION {
    uint32_t m_replaceableId = 0;
    CMdlString<260> m_image;
    uint32_t m_flags = 0;  // bit 0 wrap width, bit 1 wrap height
};

struct MDLTEXLAYER {
    uint32_t m_filterMode = 0;
    uint32_t m_shading = 0;
    uint32_t m_textureId = 0;
    MDLSIMPLEKEYTRACK<MDLINTKEY> m_textureIdKeys;
    uint32_t m_textureAnimId = 0xFFFFFFFFu;
    uint32_t m_coordId = 0;
    MDLKEYTRACK<float> m_alphaKeys;
    float m_alpha = 1.0f;
};

struct MDLMATERIALSECTION {
    TQGrowableArray<MDLTEXLAYER> m_layers;
    int32_t m_priorityPlane = 0;
};

struct MDLTEXANIMSECTION {
    MDLKEYTRACK<C3Vector> m_translationKeys;
    MDLKEYTRACK<C4Quaternion> m_rotationKeys;
    MDLKEYTRACK<C3Vector> m_scalingKeys;
};

// One primitive batch; copied verbatim into built geosets, so its layout is
// that of the file's batch record and of the device batch.
struct MDLBATCH {
    int32_t m_primitiveType = 3;
    uint32_t m_firstIndex = 0;
    uint16_t m_indexCount = 0;
    uint16_t m_minVertex = 0;
    uint16_t m_maxVertex = 0;
    uint16_t m_reserved = 0;
};
static_assert(sizeof(MDLBATCH) == 16);

struct MDLGEOSETSECTION {
    TQGrowableArray<C3Vector> m_vertices;
    TQGrowableArray<C3Vector> m_normals;
    TQGrowableArray<TQGrowableArray<C2Vector>> m_texCoordSets;
    TQGrowableArray<uint32_t> m_boneIndices;  // four bytes, memory order
    TQGrowableArray<uint32_t> m_boneWeights;
    TQGrowableArray<uint16_t> m_indices;
    TQGrowableArray<MDLBATCH> m_batches;
    TQGrowableArray<uint8_t> m_vertexGroups;
    TQGrowableArray<uint32_t> m_matrixGroupSizes;
    TQGrowableArray<uint32_t> m_matrixIndices;
    uint32_t m_materialId = 0;
    CMdlBounds m_bounds;
    TQGrowableArray<CMdlBounds> m_sequenceBounds;
    uint32_t m_selectionGroup = 0;
    uint32_t m_flags = 0;
};

struct MDLGEOSETANIMSECTION {
    MDLKEYTRACK<float> m_alphaKeys;
    float m_alpha = 1.0f;
    uint32_t m_flags = 0;
    MDLKEYTRACK<C3Color> m_colorKeys;
    C3Color m_color;
    uint32_t m_geosetId = 0;
};

// ---------------------------------------------------------------------------
// Node objects

// Flag bits of MDLGENOBJECT::m_flags.
enum : uint32_t {
    MDLOBJ_DONT_INHERIT_TRANSLATION = 0x1,
    MDLOBJ_DONT_INHERIT_SCALING = 0x2,
    MDLOBJ_DONT_INHERIT_ROTATION = 0x4,
    MDLOBJ_BILLBOARDED = 0x8,
    MDLOBJ_BILLBOARDED_LOCK_X = 0x10,
    MDLOBJ_BILLBOARDED_LOCK_Y = 0x20,
    MDLOBJ_BILLBOARDED_LOCK_Z = 0x40,
    MDLOBJ_BONE = 0x80,
    MDLOBJ_LIGHT = 0x100,
    MDLOBJ_EVENT = 0x200,
    MDLOBJ_ATTACHMENT = 0x400,
    MDLOBJ_PARTICLE_EMITTER = 0x800,
    MDLOBJ_HIT_TEST = 0x1000,
    MDLOBJ_RIBBON_EMITTER = 0x2000,
    MDLOBJ_PROJECT = 0x4000,
};

// Kinds held in the top four bits of an object-id table entry while a file
// is read.
enum MDLOBJKIND : uint32_t {
    MDLKIND_HELPER = 1,
    MDLKIND_LIGHT = 2,
    MDLKIND_BONE = 3,
    MDLKIND_ATTACHMENT = 4,
    MDLKIND_EMITTER = 5,
    MDLKIND_EVENT = 6,
    MDLKIND_EMITTER2 = 7,
    MDLKIND_HITTEST = 8,
    MDLKIND_RIBBON = 9,
};

struct MDLGENOBJECT {
    CMdlString<80> m_name;
    uint32_t m_objectId = 0;
    int32_t m_parentId = -1;
    uint32_t m_flags = 0;
    MDLKEYTRACK<C3Vector> m_translationKeys;
    MDLKEYTRACK<C4Quaternion> m_rotationKeys;
    MDLKEYTRACK<C3Vector> m_scalingKeys;

    MDLGENOBJECT() = default;
    explicit MDLGENOBJECT(uint32_t flags) : m_flags(flags) {}
};

struct MDLBONESECTION : MDLGENOBJECT {
    int32_t m_geosetId = 0;
    int32_t m_geosetAnimId = 0;
    MDLBONESECTION() : MDLGENOBJECT(MDLOBJ_BONE) {}
};

struct MDLLIGHTSECTION : MDLGENOBJECT {
    uint32_t m_type = 0;
    MDLKEYTRACK<float> m_attenuationStartKeys;
    float m_attenuationStart = 0.0f;
    MDLKEYTRACK<float> m_attenuationEndKeys;
    float m_attenuationEnd = 0.0f;
    MDLKEYTRACK<C3Color> m_colorKeys;
    C3Color m_color;
    MDLKEYTRACK<float> m_intensityKeys;
    float m_intensity = 0.0f;
    MDLKEYTRACK<C3Color> m_ambColorKeys;
    C3Color m_ambColor;
    MDLKEYTRACK<float> m_ambIntensityKeys;
    float m_ambIntensity = 0.0f;
    MDLKEYTRACK<float> m_visibilityKeys;
    MDLLIGHTSECTION() : MDLGENOBJECT(MDLOBJ_LIGHT) {}
};

struct MDLATTACHMENTSECTION : MDLGENOBJECT {
    CMdlString<260> m_path;
    MDLKEYTRACK<float> m_visibilityKeys;
    uint32_t m_attachmentId = 0;
    // The binary record's byte after the id: the attachment's geoset
    // animation index in a binary file's animation (a text file has none).
    uint8_t m_geosetAnimIndex = 255;
    MDLATTACHMENTSECTION() : MDLGENOBJECT(MDLOBJ_ATTACHMENT) {}
};

struct MDLPARTICLE {
    CMdlString<260> m_path;
    MDLKEYTRACK<float> m_lifeSpanKeys;
    float m_lifeSpan = 0.0f;
    MDLKEYTRACK<float> m_initVelocityKeys;
    float m_initVelocity = 0.0f;
};

struct MDLPARTICLEEMITTER : MDLGENOBJECT {
    MDLKEYTRACK<float> m_emissionRateKeys;
    float m_emissionRate = 0.0f;
    MDLKEYTRACK<float> m_gravityKeys;
    float m_gravity = 0.0f;
    MDLKEYTRACK<float> m_longitudeKeys;
    float m_longitude = 0.0f;
    MDLKEYTRACK<float> m_latitudeKeys;
    float m_latitude = 0.0f;
    MDLPARTICLE m_particle;
    MDLKEYTRACK<float> m_visibilityKeys;
    MDLPARTICLEEMITTER() : MDLGENOBJECT(MDLOBJ_PARTICLE_EMITTER) {}
};

struct MDLPARTICLEEMITTER2 : MDLGENOBJECT {
    uint32_t m_emitterType = 0;
    float m_speed = 0.0f;
    MDLKEYTRACK<float> m_speedKeys;
    float m_variation = 0.0f;
    MDLKEYTRACK<float> m_variationKeys;
    float m_latitude = 0.0f;
    MDLKEYTRACK<float> m_latitudeKeys;
    float m_longitude = 0.0f;
    MDLKEYTRACK<float> m_longitudeKeys;
    float m_gravity = 0.0f;
    MDLKEYTRACK<float> m_gravityKeys;
    float m_lifeSpan = 0.0f;
    MDLKEYTRACK<float> m_lifeSpanKeys;
    float m_emissionRate = 0.0f;
    MDLKEYTRACK<float> m_emissionRateKeys;
    float m_width = 0.0f;
    MDLKEYTRACK<float> m_widthKeys;
    float m_length = 0.0f;
    MDLKEYTRACK<float> m_lengthKeys;
    float m_zSource = 0.0f;
    MDLKEYTRACK<float> m_zSourceKeys;
    uint32_t m_blendMode = 0;
    uint32_t m_rows = 1;
    uint32_t m_columns = 1;
    uint32_t m_headOrTail = 0;
    float m_tailLength = 0.0f;
    float m_time = 0.5f;
    // The text form's default is white as unit floats; the builder scales by
    // 255, so a default of 255 would fail the colour conversion.
    C3Color m_segmentColor[3];
    uint8_t m_alpha[3] = {0, 0, 0};
    float m_particleScaling[3] = {1.0f, 1.0f, 1.0f};
    uint32_t m_lifeSpanUVAnim[3] = {0, 0, 0};
    uint32_t m_decayUVAnim[3] = {0, 0, 0};
    uint32_t m_tailUVAnim[3] = {0, 0, 0};
    uint32_t m_tailDecayUVAnim[3] = {0, 0, 0};
    MDLKEYTRACK<float> m_visibilityKeys;
    uint32_t m_squirt = 0;
    uint32_t m_textureId = 0;
    int32_t m_priorityPlane = 0;
    uint32_t m_replaceableId = 0;
    CMdlString<260> m_geometryModel;
    CMdlString<260> m_recursionModel;
    float m_fps = 10.0f;
    float m_twinkleOnOff = 1.0f;
    float m_twinkleScaleMin = 1.0f;
    float m_twinkleScaleMax = 1.0f;
    float m_ivelScale = 1.0f;
    float m_tumble[6] = {0, 0, 0, 0, 0, 0};
    float m_drag = 0.0f;
    float m_particleRotation = 0.0f;
    C3Vector m_wind;
    float m_windParam = 0.0f;
    float m_followParams[4] = {0, 0, 0, 0};
    TQGrowableArray<C3Vector> m_splinePoints;
    MDLPARTICLEEMITTER2() : MDLGENOBJECT(MDLOBJ_PARTICLE_EMITTER) {}
};

struct MDLTARGETSECTION {
    C3Vector m_position;
    MDLKEYTRACK<C3Vector> m_translationKeys;
};

struct MDLCAMERASECTION {
    CMdlString<80> m_name;
    C3Vector m_position;
    float m_fieldOfView = 0.0f;
    float m_farClip = 1000.0f;
    float m_nearClip = 8.0f;
    MDLKEYTRACK<C3Vector> m_translationKeys;
    MDLKEYTRACK<float> m_rollKeys;
    MDLTARGETSECTION m_target;
    MDLKEYTRACK<float> m_visibilityKeys;
};

struct MDLEVENTSECTION : MDLGENOBJECT {
    MDLSIMPLEKEYTRACK<MDLEVENTKEY> m_eventKeys;
    MDLEVENTSECTION() : MDLGENOBJECT(MDLOBJ_EVENT) {}
};

enum MDLSHAPETYPE : uint32_t {
    MDLSHAPE_BOX = 0,
    MDLSHAPE_CYLINDER = 1,
    MDLSHAPE_SPHERE = 2,
    MDLSHAPE_PLANE = 3,
};

// The shape area holds the one record m_shapeType selects, as six words:
// box minimum, maximum; cylinder base, height, radius; sphere centre, radius;
// plane length, width.
struct MDLHITTESTSHAPE : MDLGENOBJECT {
    uint32_t m_shapeType = MDLSHAPE_BOX;
    float m_shape[6] = {0, 0, 0, 0, 0, 0};
    MDLHITTESTSHAPE() : MDLGENOBJECT(MDLOBJ_HIT_TEST) {}

    C3Vector Vec(uint32_t at) const { return C3Vector(m_shape[at], m_shape[at + 1], m_shape[at + 2]); }
    void SetVec(uint32_t at, const C3Vector& v) {
        m_shape[at] = v.x;
        m_shape[at + 1] = v.y;
        m_shape[at + 2] = v.z;
    }
};

struct MDLRIBBONEMITTER : MDLGENOBJECT {
    float m_heightAbove = 0.0f;
    MDLKEYTRACK<float> m_heightAboveKeys;
    float m_heightBelow = 0.0f;
    MDLKEYTRACK<float> m_heightBelowKeys;
    float m_alpha = 1.0f;
    MDLKEYTRACK<float> m_alphaKeys;
    C3Color m_color;
    MDLKEYTRACK<C3Color> m_colorKeys;
    uint32_t m_emissionRate = 0;
    float m_lifeSpan = 0.0f;
    float m_gravity = 0.0f;
    uint32_t m_rows = 0;
    uint32_t m_columns = 0;
    uint32_t m_textureSlot = 0;
    MDLSIMPLEKEYTRACK<MDLINTKEY> m_textureSlotKeys;
    MDLKEYTRACK<float> m_visibilityKeys;
    uint32_t m_materialId = 0;
    MDLRIBBONEMITTER() : MDLGENOBJECT(MDLOBJ_RIBBON_EMITTER) {}
};

// ---------------------------------------------------------------------------
// The whole record

// One object-id table entry: while a file is read, the kind in the top four
// bits and the index within the section array below; once resolved, the
// object. The two live side by side, so the table never squeezes a pointer
// into 32 bits.
struct MDLOBJECTENTRY {
    uint32_t kindIndex = 0;
    MDLGENOBJECT* object = nullptr;
};

struct MDLBASE {
    char m_fileName[260];
    MDLMODELSECTION m_model;
    uint32_t m_formatVersion = 0;
    TQGrowableArray<MDLSEQUENCESSECTION> m_sequences;
    TQGrowableArray<MDLGLOBALSEQSECTION> m_globalSequences;
    TQGrowableArray<MDLMATERIALSECTION> m_materials;
    TQGrowableArray<MDLTEXTURESECTION> m_textures;
    TQGrowableArray<MDLTEXANIMSECTION> m_textureAnims;
    TQGrowableArray<MDLGEOSETSECTION> m_geosets;
    TQGrowableArray<MDLGEOSETANIMSECTION> m_geosetAnims;
    TQGrowableArray<MDLOBJECTENTRY> m_objects;
    TQGrowableArray<MDLBONESECTION> m_bones;
    TQGrowableArray<MDLLIGHTSECTION> m_lights;
    TQGrowableArray<MDLGENOBJECT> m_helpers;
    TQGrowableArray<MDLATTACHMENTSECTION> m_attachments;
    TQGrowableArray<C3Vector> m_pivotPoints;
    TQGrowableArray<MDLPARTICLEEMITTER> m_particleEmitters;
    TQGrowableArray<MDLCAMERASECTION> m_cameras;
    TQGrowableArray<MDLEVENTSECTION> m_eventObjects;
    TQGrowableArray<MDLPARTICLEEMITTER2> m_particleEmitters2;
    TQGrowableArray<MDLHITTESTSHAPE> m_hitTestShapes;
    TQGrowableArray<MDLRIBBONEMITTER> m_ribbonEmitters;
    TQGrowableArray<C3Vector> m_collisionVertices;
    TQGrowableArray<uint16_t> m_collisionTriIndices;
    TQGrowableArray<C3Vector> m_collisionNormals;
    // Bytes of the stored keys of the tracks left in a binary image, and the
    // number of those tracks.
    uint64_t m_imageKeyBytes = 0;
    uint32_t m_imageTracks = 0;

    MDLBASE() { m_fileName[0] = 0; }
    MDLBASE(const MDLBASE&) = delete;
    MDLBASE& operator=(const MDLBASE&) = delete;

    // The object with id `id`, or null (unresolved table or id out of range).
    const MDLGENOBJECT* Object(uint32_t id) const { return id < m_objects.Count() ? m_objects[id].object : nullptr; }
};

struct MDLDATA : MDLBASE {};

//                      interface: the file entry
void MDLFileInitialize();
void MDLFileDestroy();
// Reads a model file of either form into a freshly constructed record.
// Returns 1 when the whole file was read, 0 otherwise (messages in status).
int MDLFileRead(const char* path, MDLDATA* data, CStatus* status);
// The image of a binary model file after its magic, and its size; null on
// failure. The path buffer (260 characters) receives the file's actual name.
uint8_t* MDLFileBinaryLoad(char* path, uint32_t* size, CStatus* status);
// The size word of the first chunk with `tag` (its four bytes read as a
// little-endian number), or null.
const uint8_t* MDLFileBinarySeek(const uint8_t* image, uint32_t size, uint32_t tag);
void MDLFileBinaryUnload(uint8_t* image);
// Parses a whole file held in memory (binary when it begins with the magic,
// else text). For readers of images that do not come from the file layer.
int MDLFileReadMemory(const uint8_t* bytes, uint32_t size, int text, MDLDATA* data, CStatus* status);

// Chunk tags as little-endian numbers.
constexpr uint32_t MDL_MAGIC = QFourCCLE("MDLX");

#endif
