#ifndef MODEL_BUILD_MODEL_H
#define MODEL_BUILD_MODEL_H

// Model instances and the data they share, for model/ alone. A CModel
// ("HMODEL", behind HMODEL__) owns its per-instance data, a CModelSimple
// (fixed small arrays) or a CModelComplex (growable arrays plus lights,
// attachments, emitters, ribbons, cameras and hit-test matrices), and holds
// one reference on the CModelShared ("HMODELSHARED") of its file: geosets
// with their vertex and index data, bounds, pivots, hit-test shapes and
// collision data. While the file loads, the instance's operations wait in
// its command queue (ModelCommands.h).
//
// Everything here runs on the main thread.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "model/IModel.h"
#include "model/MDLTypes.h"
#include "model/anim/Material.h"
#include "textures/Textures.h"

struct CAsyncObject;
class CGxPool;
class CGxBuf;
class CParticleEmitter2;
class CRibbonEmitter;
struct HGXULIGHT__;
struct CModelModItem;
struct CModelCreateNode;

using NVeltrax::C44Matrix;
using NVeltrax::CAaBox;
using NVeltrax::CAaSphere;
using NVeltrax::CImVector;

enum CMODELSTATE : int32_t {
    CMODEL_UNINITIALIZED = 0,
    CMODEL_LOADED = 1,
    CMODEL_ASYNC_WAIT = 2,
    CMODEL_DUP_WAIT_CREATE = 3,    // waiting copy; applies the creation name lists
    CMODEL_DUP_WAIT_KEEPANIM = 4,  // waiting copy made with duplicate option bit 0
    CMODEL_DUP_WAIT = 5,           // plain waiting copy
};

// CModelBase::m_flags.
enum : uint32_t {
    MODEL_FLAG_BOUNDS_SPHERE = 0x01,
    MODEL_FLAG_SCALED = 0x02,
    MODEL_FLAG_DUP_KEEPANIM = 0x04,  // set on a source only while it is copied
    MODEL_FLAG_HITTEST_SHOWN = 0x08,
    MODEL_FLAG_HIDDEN = 0x10,
    MODEL_FLAG_COMPLEX = 0x20,
    MODEL_FLAG_BONE_MATRICES = 0x40,
    MODEL_FLAG_TEX_MATRICES = 0x80,
};

using LIGHTSELECTCALLBACK = void (*)(void* userArg, NVeltrax::C3Vector position, const NVeltrax::C3Vector& origin,
                                     uint32_t maximum);

// One geoset: a record of the file's 64-byte geoset header and its three
// arrays, which lie in one 16-byte aligned block: vertices (48 bytes each),
// batches (16 each), indices (2 each).
struct ModelVertex {
    C3Vector position;
    uint8_t weights[4];
    uint8_t bones[4];
    C3Vector normal;
    C2Vector texCoords[2];
};
static_assert(sizeof(ModelVertex) == 48);

struct alignas(16) CGeosetShared {
    uint32_t materialId = 0;
    C3Vector center;
    float radius = 0.0f;
    uint32_t selectionGroup = 0;
    uint32_t colorIndex = 0;
    uint32_t flags = 0;
    ModelVertex* vertices = nullptr;
    uint32_t numVertices = 0;
    MDLBATCH* batches = nullptr;  // the device batch layout
    uint32_t numBatches = 0;
    uint16_t* primitiveIndices = nullptr;
    uint32_t numPrimitiveIndices = 0;
    uint32_t reserved[2] = {0, 0};
    bool ownsBlock = false;  // an instance geoset with its own block

    CGeosetShared() = default;
    CGeosetShared(const CGeosetShared& other);
    CGeosetShared& operator=(const CGeosetShared& other) = delete;
    ~CGeosetShared();
    // One block for the counts already set; the three arrays point into it.
    void Allocate();
};

// Bytes of one geoset's data in a block: vertices, batches, and the index
// list padded to a multiple of 16 bytes.
uint32_t GetGeosetDataSize(uint32_t vertices, uint32_t batches, uint32_t indices);

// A model linked at an attachment point.
struct LINKUNIQUE : TQLinkedNode<LINKUNIQUE> {
    HMODEL__* model = nullptr;  // one held reference
    float scale = 1.0f;
};
using LINKLIST = TQList<LINKUNIQUE>;

class CHitTest {
public:
    uint32_t m_shapeType = 0;  // 0 box, 1 cylinder, 2 sphere, 3 plane
    C3Vector m_pointA;
    C3Vector m_pointB;
    float m_radius = 0.0f;
};

class CModelBase {
public:
    explicit CModelBase(uint32_t flags);
    CModelBase(const CModelBase& source);  // the common part of a copy
    CModelBase& operator=(const CModelBase&) = delete;
    virtual ~CModelBase();

    bool IsComplex() const { return (m_flags & MODEL_FLAG_COMPLEX) != 0; }

    LIGHTSELECTCALLBACK m_lightSelectCallback;
    void* m_lightSelectParam = nullptr;
    uint32_t m_flags;
    C44Matrix m_transform;
    uint32_t m_matrixRef = 0;
    uint32_t m_texMatrixRef = 0;
    HANIM__* m_anim = nullptr;
    HMODEL__* m_boundsDisplayModel = nullptr;
    uint32_t m_collisionBoxGeosetId = 0xFFFFFFFFu;
    HMODEL__* m_collisionDisplayModel = nullptr;
};

// Fixed capacities of a simple model.
constexpr uint32_t SIMPLE_MAX_GEOSETS = 5;
constexpr uint32_t SIMPLE_MAX_MATERIALS = 4;
constexpr uint32_t SIMPLE_MAX_TEXTURES = 4;

class CModelSimple : public CModelBase {
public:
    CModelSimple();
    CModelSimple(const CModelSimple& source);
    ~CModelSimple() override;

    TQCArray<CGeosetColor, SIMPLE_MAX_GEOSETS> m_geosetColors;
    TQCArray<CCustomGeoset, 1> m_custGeosets;
    TQCArray<HMATERIAL__*, SIMPLE_MAX_MATERIALS> m_materials;
    TQCArray<CModelTexture, SIMPLE_MAX_TEXTURES> m_textures;
};

class CModelComplex : public CModelBase {
public:
    CModelComplex();
    // A copy for an instance `depth` links below the model its caller
    // created: the models it carries are copied one level deeper, and none
    // past the depth limit.
    CModelComplex(const CModelComplex& source, uint32_t depth = 0);
    ~CModelComplex() override;

    void CopyAttachments(const CModelComplex& source, uint32_t depth);
    void CopyCameras(const CModelComplex& source);
    void CopyLights(const CModelComplex& source);
    void CopyEmitters(const CModelComplex& source, uint32_t depth);

    TQGrowableArray<CGeosetShared> m_instanceGeosets;
    TQGrowableArray<CGeosetColor> m_geosetColors;
    TQGrowableArray<CCustomGeoset> m_custGeosets;
    TQGrowableArray<HMATERIAL__*> m_materials;
    TQGrowableArray<CModelTexture> m_textures;
    TQFixedArray<HGXULIGHT__*> m_lights;
    TQFixedArray<LINKLIST> m_attachments;
    TQFixedArray<uint8_t> m_attachmentState;
    TQFixedArray<CParticleEmitter2*> m_emitters;
    TQFixedArray<CRibbonEmitter*> m_ribbons;
    TQFixedArray<HCAMERA__*> m_cameras;
    TQFixedArray<uint32_t> m_cameraOrder;
    TQFixedArray<C44Matrix> m_hitTestMatrices;
};

class CModelShared : public CHandleObject {
public:
    CModelShared() = default;
    ~CModelShared() override;
    const char* GetObjectName() override { return "HMODELSHARED"; }

    TQFixedArray<CBoundsData> m_sequenceBounds;
    TQFixedArray<uint32_t> m_attachmentIds;  // attachment index by id, ~0 none
    TQFixedArray<C3Vector> m_pivots;
    TQFixedArray<CHitTest> m_hitTests;
    CGeosetShared* m_geosets = nullptr;  // records, then data, one block
    uint32_t m_numGeosets = 0;
    TQFixedArray<uint32_t> m_emitterObjects;
    TQFixedArray<uint32_t> m_ribbonObjects;
    uint32_t m_numMatrices = 0;
    uint32_t m_numTexMatrices = 0;
    uint32_t m_groundTrack = 0;
    HCOLLISIONDATA__* m_collision = nullptr;
    CBoundsData m_bounds;
    CGxPool* m_indexPool = nullptr;
    CGxBuf* m_indexBuffer = nullptr;
};

using MODELCOMMANDLIST = TQList<CModelModItem>;

// Model files that name model files are followed at most this deep.
constexpr uint32_t MODEL_MAX_DEPTH = 4;
// Walks through the models linked at attachment points go at most this
// deep; a link that would close a cycle or reach past it is refused.
constexpr uint32_t MODEL_MAX_LINK_DEPTH = 16;

// One level of a walk through linked models (main thread only): Enter
// refuses a level past MODEL_MAX_LINK_DEPTH; the level ends with Leave or
// the walk's end of scope.
class CModelLinkWalk {
public:
    CModelLinkWalk() = default;
    CModelLinkWalk(const CModelLinkWalk&) = delete;
    CModelLinkWalk& operator=(const CModelLinkWalk&) = delete;
    ~CModelLinkWalk() { Leave(); }
    bool Enter() {
        if (!m_entered && s_level < MODEL_MAX_LINK_DEPTH) {
            ++s_level;
            m_entered = true;
        }
        return m_entered;
    }
    void Leave() {
        if (m_entered) {
            --s_level;
            m_entered = false;
        }
    }
    static uint32_t Level() { return s_level; }

private:
    static inline uint32_t s_level = 0;
    bool m_entered = false;
};

class CModel : public CHandleObject {
public:
    CModel();
    // A copy sharing the file's data, `depth` links below a
    // caller's model.
    CModel(CModel& source, uint32_t depth);
    ~CModel() override;
    const char* GetObjectName() override { return "HMODEL"; }

    void DeleteAsyncObj();
    void RemoveModelCommandsFromQueue();
    void FinishDuplication(CModel* source);

    // The one slot that `state` selects.
    CModelBase* data = nullptr;           // CMODEL_LOADED
    CAsyncObject* asyncObject = nullptr;  // CMODEL_ASYNC_WAIT
    HMODEL__* sourceModel = nullptr;      // the waiting-copy states
    CModelCreateNode* createNode = nullptr;
    CModelShared* shared = nullptr;  // one held reference
    int32_t state = CMODEL_UNINITIALIZED;
    MODELCOMMANDLIST commandQueue;
    // Set on a model that stands in for a file that failed to load.
    bool isDefault = false;
    // Bytes the staging area for this model's read took of the shared buffer,
    // or 0 when the read has a buffer of its own.
    uint32_t stagingBytes = 0;
    uint8_t* ownBuffer = nullptr;
    // How many model references (attachments, particle geometry and
    // recursion models, links copied with it) lie between this instance and
    // the one a caller created; nothing is followed past MODEL_MAX_DEPTH.
    uint32_t depth = 0;
};

//                      interface: handles
inline CModel* ModelFromHandle(HMODEL__* handle) {
    return static_cast<CModel*>(HandleObject(reinterpret_cast<HOBJECT__*>(handle)));
}
inline HMODEL__* ModelHandle(CModel* model) { return reinterpret_cast<HMODEL__*>(model); }
HMODEL__* ModelHandleCreate(CModel* model);
void ModelHandleClose(HMODEL__* model);
// The instance data when loaded (true), else null (false). A null model is
// refused with last error 87.
bool IModelDerefHandle(HMODEL__* model, CModelBase** data);
bool IModelDerefHandle(HMODEL__* model, CModelShared** shared);
bool IModelDerefHandle(HMODEL__* model, CModelBase** data, CModelShared** shared);
CModelShared* CreateSharedModelData();
// Model instances alive now (leak accounting at shutdown and in tests).
uint32_t ModelLiveCount();

//                      interface: creation internals
HMODEL__* ModelCreate(const MDLDATA& data, const CModelCreate* create, CStatus* status, uint32_t depth = 0);
// A model named inside a model file being built at `depth` - 1: refused
// with a message past the depth limit.
HMODEL__* ModelCreateAt(const char* path, const CModelCreate* create, CStatus* status, uint32_t depth);
// A copy whose carried models are copied one level below `depth`.
HMODEL__* ModelDuplicateAt(HMODEL__* model, uint32_t options, uint32_t depth);
HMODEL__* CreateDefaultModel(const char* path, uint32_t loadFlags, CStatus* status);
HMODEL__* HashNewModel(const char* path, HMODEL__* model, uint32_t loadFlags, uint32_t size, CStatus* status);
void ProcessAnimReorders(CModelBase* data, const CModelCreate* create);
CModelCreateNode* AllocCreateNode(const CModelCreate& create);
void FreeCreateNode(CModelCreateNode* node);
const CModelCreate* CreateNodeRecord(const CModelCreateNode* node);
void AsnycModelPostLoadCallback(void* model);
void AsyncModelLoadFailedCallback(void* model);
void AsyncModelPollHandler();

//                      interface: the build pipeline
bool MdxChooseComplex(const uint8_t* image, uint32_t size);
bool MdlChooseComplex(const MDLDATA& data);
// Builds the instance and shared data from a binary image after its magic.
// False when the image is damaged (the model data is then only fit for
// destruction).
bool BuildModelFromMdxData(const uint8_t* image, uint32_t size, CModelBase* model, CModelShared* shared,
                           uint32_t loadFlags, CStatus* status, uint32_t depth);
int BuildModelFromMdlData(const MDLDATA& data, CModelBase* model, CModelShared* shared, uint32_t loadFlags,
                          CStatus* status, uint32_t depth);

// Model file paths named inside model files: refused (with a message) when
// absolute or climbing out of the data folder, outside development mode.
// Development mode is load flag 0x4000 (the development data root).
bool ModelPathAllowed(const char* path, uint32_t loadFlags, CStatus* status);

//                      interface: texture and material building
HTEXTURE__* LoadModelTexture(const char* path, uint32_t loadFlags, CGxTexFlags flags, CStatus* status);
HMATERIAL__* BuildSimpleMaterial(CModelTexture& slot, uint32_t textureIndex, HTEXTURE__* texture, uint32_t blend,
                                 uint32_t flags, uint32_t replaceableId);

//                      interface: geosets
void IModelComputeBounds(CModelShared* shared);
void BuildSimpleGeoset(uint32_t vertexCount, const C3Vector* positions, const C3Vector* normals,
                       const C2Vector* texCoords, uint32_t primType, const uint16_t* indices, uint32_t indexCount,
                       uint32_t materialId, CGeosetShared* geoset);
// A 16-byte aligned block of QMemAlloc (`flags` as its own, QMEM_ZERO for a
// zero-filled one); released by IModelFreeA16.
void* IModelAllocA16(uint32_t size, const char* file, int line, uint32_t flags = 0);
void IModelFreeA16(void* block, const char* file, int line);

//                      interface: collision data and hit tests
HCOLLISIONDATA__* CollisionDataCreate(const uint8_t* image, uint32_t size, CStatus* status, bool* damaged);
HCOLLISIONDATA__* CollisionDataCreate(const MDLDATA& data);
HCOLLISIONDATA__* CollisionDataCreate(const CAaBox& box);

#endif
