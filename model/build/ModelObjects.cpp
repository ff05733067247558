// Model instances, their simple and complex data, the shared data of a file
// and the geoset blocks: construction, copying and release.

#include "model/build/Model.h"

#include "archive/Archive.h"
#include "gx/Gx.h"
#include "model/build/ModelCommands.h"
#include "model/build/ModelParts.h"
#include "textures/Textures.h"

namespace {

HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

// Takes the handle by value, so the caller's field keeps its old value. Code that may look at the
// field again has to null it itself.
void CloseIf(void* handle) {
    if (handle != nullptr) {
        HandleClose(H(handle));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 16-byte aligned blocks: the byte before the block holds its offset from
// the underlying allocation (1 to 16).

void* IModelAllocA16(uint32_t size, const char* file, int line, uint32_t flags) {
    auto* raw = static_cast<uint8_t*>(QMemAlloc(size + 16, file, line, flags));
    // Adding 16 before rounding down leaves at least one byte in front of the block for the
    // offset. A raw address ending in 0x8 gives offset 8; one already on a 16-byte boundary gives
    // 16, which the 16 extra bytes requested above just cover.
    uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + 16) & ~uintptr_t(15);
    auto* block = reinterpret_cast<uint8_t*>(at);
    block[-1] = uint8_t(block - raw);
    return block;
}

// Steps back by the offset stored in front of the block to find the address QMemAlloc gave. Pass
// only pointers that came from IModelAllocA16: with another pointer, the byte before it would be
// taken as an offset. Null is ignored.
void IModelFreeA16(void* block, const char* file, int line) {
    if (block != nullptr) {
        auto* p = static_cast<uint8_t*>(block);
        QMemFree(p - p[-1], file, line, 0);
    }
}

// Vertices take 48 bytes and batches 16, so in a block that starts on a 16-byte boundary each
// array also starts on one. The index bytes are rounded up to 16. For 4 vertices, 1 batch and 6
// indices: 192 + 16 + 16 (12 rounded up) = 224.
uint32_t GetGeosetDataSize(uint32_t vertices, uint32_t batches, uint32_t indices) {
    uint32_t indexBytes = (indices * 2 + 15) & ~15u;
    return vertices * 48 + batches * 16 + indexBytes;
}

// ---------------------------------------------------------------------------
// CGeosetShared

void CGeosetShared::Allocate() {
    // The three counts must be set before this runs, since they give both the size and the
    // offsets. A block held from before is not released here.
    uint32_t bytes = GetGeosetDataSize(numVertices, numBatches, numPrimitiveIndices);
    // A geoset with no data still gets a 16-byte block, so its pointers are set and the destructor
    // has a block to free.
    auto* block = static_cast<uint8_t*>(IModelAllocA16(bytes != 0 ? bytes : 16, __FILE__, __LINE__));
    std::memset(block, 0, bytes);
    vertices = reinterpret_cast<ModelVertex*>(block);
    batches = reinterpret_cast<MDLBATCH*>(block + numVertices * 48);
    // The indices follow the batches: with 4 vertices and 1 batch they start at byte 192 + 16 =
    // 208. These offsets must agree with GetGeosetDataSize.
    primitiveIndices = reinterpret_cast<uint16_t*>(block + numVertices * 48 + numBatches * 16);
    // Tells the destructor that the arrays belong to this geoset. Without it they are left alone.
    ownsBlock = true;
}

// Copies the counts first, because Allocate sizes the new block from them, then fills that block
// from the source. The copy owns its arrays even when the source only points at memory held
// elsewhere.
CGeosetShared::CGeosetShared(const CGeosetShared& other)
    : materialId(other.materialId),
      center(other.center),
      radius(other.radius),
      selectionGroup(other.selectionGroup),
      colorIndex(other.colorIndex),
      flags(other.flags),
      numVertices(other.numVertices),
      numBatches(other.numBatches),
      numPrimitiveIndices(other.numPrimitiveIndices) {
    Allocate();
    // Empty arrays are skipped, so memcpy is not handed a source pointer that was never set.
    if (numVertices != 0) {
        std::memcpy(vertices, other.vertices, size_t(numVertices) * 48);
    }
    if (numBatches != 0) {
        std::memcpy(batches, other.batches, size_t(numBatches) * 16);
    }
    if (numPrimitiveIndices != 0) {
        std::memcpy(primitiveIndices, other.primitiveIndices, size_t(numPrimitiveIndices) * 2);
    }
}

CGeosetShared::~CGeosetShared() {
    if (ownsBlock) {
        // The vertex pointer is the start of the whole block, so this one call releases the
        // batches and indices too. Moving the vertices away from the front of the block would
        // break it.
        IModelFreeA16(vertices, __FILE__, __LINE__);
    }
}

// ---------------------------------------------------------------------------
// CModelBase and its two shapes

CModelBase::CModelBase(uint32_t flags) : m_lightSelectCallback(GxuLightSelectCallback), m_flags(flags) {}

// The copy starts without the three masked flags, so the keep-animation request applies to one
// duplication and is not inherited by the copy.
CModelBase::CModelBase(const CModelBase& source)
    : m_lightSelectCallback(source.m_lightSelectCallback),
      m_lightSelectParam(source.m_lightSelectParam),
      m_flags(source.m_flags & ~(MODEL_FLAG_DUP_KEEPANIM | MODEL_FLAG_BONE_MATRICES | MODEL_FLAG_TEX_MATRICES)) {
    // A copy has no custom geosets, so it has no collision box shown either:
    // keeping the source's id would make showing the box on the copy a no-op.
    m_collisionBoxGeosetId = 0xFFFFFFFFu;
    if (source.m_anim != nullptr) {
        // The flag is read from the source, because the copy's own flags have already lost it. It
        // becomes bit 0 of AnimDuplicate's flags.
        m_anim = AnimDuplicate(source.m_anim, (source.m_flags & MODEL_FLAG_DUP_KEEPANIM) ? 1 : 0);
    }
    // The destructor closes both display models, so the copy takes duplicates and not the source's
    // handles.
    m_boundsDisplayModel = ModelDuplicate(source.m_boundsDisplayModel, 0);
    m_collisionDisplayModel = ModelDuplicate(source.m_collisionDisplayModel, 0);
}

// Runs after the destructor of the derived simple or complex part, so the materials and
// attachments are let go before the animation.
CModelBase::~CModelBase() {
    CloseIf(m_anim);
    CloseIf(m_boundsDisplayModel);
    CloseIf(m_collisionDisplayModel);
}

CModelSimple::CModelSimple() : CModelBase(0) {}

// Sizes each array from the source and then fills it slot by slot, so indices stored elsewhere,
// such as a layer's texture index, mean the same in the copy. Material handles are duplicated
// because each instance closes its own.
CModelSimple::CModelSimple(const CModelSimple& source) : CModelBase(source) {
    m_materials.SetCount(source.m_materials.Count());
    for (uint32_t i = 0; i < source.m_materials.Count(); ++i) {
        m_materials[i] = reinterpret_cast<HMATERIAL__*>(HandleDuplicate(H(source.m_materials[i])));
    }
    m_textures.SetCount(source.m_textures.Count());
    for (uint32_t i = 0; i < source.m_textures.Count(); ++i) {
        m_textures[i] = source.m_textures[i];
    }
    m_geosetColors.SetCount(source.m_geosetColors.Count());
    for (uint32_t i = 0; i < source.m_geosetColors.Count(); ++i) {
        m_geosetColors[i] = source.m_geosetColors[i];
    }
}

CModelSimple::~CModelSimple() {
    for (uint32_t i = 0; i < m_materials.Count(); ++i) {
        CloseIf(m_materials[i]);
        m_materials[i] = nullptr;
    }
    // Goes through all SIMPLE_MAX_TEXTURES slots by pointer and not just up to Count(), so a
    // texture left in a slot past the current count is closed as well. Nulling the slot keeps the
    // closed handle from being used again.
    for (uint32_t i = 0; i < SIMPLE_MAX_TEXTURES; ++i) {
        CloseIf(m_textures.Ptr()[i].m_texture);
        m_textures.Ptr()[i].m_texture = nullptr;
    }
}

CModelComplex::CModelComplex() : CModelBase(MODEL_FLAG_COMPLEX) {}

// The depth is handed on to the attachments and emitters, because these can hold whole models that
// are duplicated in turn. Cameras and lights do not nest and need no limit.
CModelComplex::CModelComplex(const CModelComplex& source, uint32_t depth) : CModelBase(source) {
    m_materials.SetCount(source.m_materials.Count());
    for (uint32_t i = 0; i < source.m_materials.Count(); ++i) {
        m_materials[i] = reinterpret_cast<HMATERIAL__*>(HandleDuplicate(H(source.m_materials[i])));
    }
    CopyAttachments(source, depth);
    CopyCameras(source);
    CopyLights(source);
    CopyEmitters(source, depth);
    m_textures = source.m_textures;
    m_geosetColors = source.m_geosetColors;
    m_instanceGeosets = source.m_instanceGeosets;
    m_hitTestMatrices = source.m_hitTestMatrices;
}

// The lists are sized to match the source at any depth, so attachment indices stay valid even
// where no models are copied. The attachment state starts at zero and is not taken over from the
// source.
void CModelComplex::CopyAttachments(const CModelComplex& source, uint32_t depth) {
    m_attachments.SetCount(source.m_attachments.Count());
    m_attachmentState.SetCount(source.m_attachmentState.Count());
    for (uint32_t i = 0; i < m_attachmentState.Count(); ++i) {
        m_attachmentState[i] = 0;
    }
    // Past the depth limit the copy carries no models: a chain of copies of
    // models that carry copies of themselves ends there.
    for (uint32_t i = 0; i < source.m_attachments.Count() && depth < MODEL_MAX_DEPTH; ++i) {
        const LINKLIST& from = source.m_attachments[i];
        for (LINKUNIQUE* link = from.Head(); link != nullptr; link = from.Next(link)) {
            LINKUNIQUE* copy = new (__FILE__, __LINE__) LINKUNIQUE;
            // The copied link starts at scale 1, whatever scale the source's link has.
            copy->scale = 1.0f;
            m_attachments[i].LinkNode(copy, LINK_BEFORE, nullptr);
            // Passing depth + 1 is what ends the recursion: a copy made at MODEL_MAX_DEPTH gets
            // its empty lists but no linked models.
            copy->model = ModelDuplicateAt(link->model, 0, depth + 1);
        }
    }
}

// Duplicates each camera into the slot it has in the source. The destructor closes the handles in
// these slots, so the two instances must not hold the same one.
void CModelComplex::CopyCameras(const CModelComplex& source) {
    m_cameras.SetCount(source.m_cameras.Count());
    for (uint32_t i = 0; i < source.m_cameras.Count(); ++i) {
        m_cameras[i] = CameraDuplicate(source.m_cameras[i]);
    }
    m_cameraOrder = source.m_cameraOrder;
}

// Makes a new light for each slot and copies the whole light value across while both are locked.
// The light functions are pointers that can be null; with no GxuLightCreate the copy keeps its
// slots, but they hold null.
void CModelComplex::CopyLights(const CModelComplex& source) {
    m_lights.SetCount(source.m_lights.Count());
    for (uint32_t i = 0; i < source.m_lights.Count(); ++i) {
        m_lights[i] = nullptr;
        HGXULIGHT__* light = GxuLightCreate != nullptr ? GxuLightCreate() : nullptr;
        // Two cases end here: no light could be made, which leaves null in the slot, or the source
        // slot is empty, which leaves the copy with a newly created light that keeps its initial
        // values.
        if (light == nullptr || source.m_lights[i] == nullptr) {
            m_lights[i] = light;
            continue;
        }
        CGxLight* to = GxuLightLock(light);
        CGxLight* from = GxuLightLock(source.m_lights[i]);
        if (to != nullptr && from != nullptr) {
            *to = *from;
        }
        GxuLightUnlock(source.m_lights[i]);
        GxuLightUnlock(light);
        m_lights[i] = light;
    }
}

void CModelComplex::CopyEmitters(const CModelComplex& source, uint32_t depth) {
    ModelCopyEmitters(*this, source, depth);
}

CModelComplex::~CModelComplex() {
    for (uint32_t i = 0; i < m_attachments.Count(); ++i) {
        LINKLIST& list = m_attachments[i];
        // The head is read again on each pass because the body unlinks and deletes it. The loop
        // ends when the list is empty.
        while (LINKUNIQUE* link = list.Head()) {
            CModelBase* linked = nullptr;
            // An attached model's lights are switched off before its handle is closed, since
            // another handle may keep that model alive. A model that is not yet loaded fails the
            // dereference and is simply closed.
            if (link->model != nullptr && IModelDerefHandle(link->model, &linked) && linked->IsComplex()) {
                auto* complex = static_cast<CModelComplex*>(linked);
                for (uint32_t l = 0; l < complex->m_lights.Count(); ++l) {
                    if (complex->m_lights[l] != nullptr && GxuLightEnableSet != nullptr) {
                        GxuLightEnableSet(complex->m_lights[l], 0);
                    }
                }
            }
            CloseIf(link->model);
            list.UnlinkNode(link);
            delete link;
        }
    }
    for (uint32_t i = 0; i < m_materials.Count(); ++i) {
        CloseIf(m_materials[i]);
    }
    for (uint32_t i = 0; i < m_cameras.Count(); ++i) {
        CloseIf(m_cameras[i]);
    }
    ModelReleaseEmitters(*this);
    for (uint32_t i = 0; i < m_lights.Count(); ++i) {
        // The destroy function is a pointer too, so it is tested before use just like the light
        // itself.
        if (m_lights[i] != nullptr && GxuLightDestroy != nullptr) {
            GxuLightDestroy(m_lights[i]);
        }
    }
}

// ---------------------------------------------------------------------------
// CModelShared

CModelShared::~CModelShared() {
    // Releases what the instances of a model have in common. The geoset memory goes back through
    // IModelFreeA16, so m_geosets must be the start of a block from IModelAllocA16.
    CloseIf(m_collision);
    if (m_geosets != nullptr) {
        IModelFreeA16(m_geosets, __FILE__, __LINE__);
        m_geosets = nullptr;
    }
    if (m_indexBuffer != nullptr) {
        GxBufDestroy(m_indexBuffer);
    }
    if (m_indexPool != nullptr) {
        GxPoolDestroy(m_indexPool);
    }
}

CModelShared* CreateSharedModelData() { return new (__FILE__, __LINE__) CModelShared; }

// ---------------------------------------------------------------------------
// CModel

namespace {
// Raised by CModel's constructor and lowered by its destructor, so models still waiting to load
// count as well. It is a plain integer, changed here without a lock.
uint32_t s_liveModels = 0;
}  // namespace

uint32_t ModelLiveCount() { return s_liveModels; }

CModel::CModel() { ++s_liveModels; }

CModel::~CModel() {
    --s_liveModels;
    // Queued commands go first, so that none is left in the queue for a model whose data is being
    // released.
    RemoveModelCommandsFromQueue();
    // The state decides what there is to release: instance data once loaded, the async object
    // during a file load, or the source handle while a duplicate waits. A state that does not
    // match the fields would release the wrong thing or nothing.
    switch (state) {
        case CMODEL_LOADED:
            delete data;
            data = nullptr;
            break;
        case CMODEL_ASYNC_WAIT: DeleteAsyncObj(); break;
        case CMODEL_DUP_WAIT_CREATE:
        case CMODEL_DUP_WAIT_KEEPANIM:
        case CMODEL_DUP_WAIT:
            // A waiting duplicate holds a handle on its source model, which is given up here if
            // the duplicate is destroyed before it is built.
            CloseIf(sourceModel);
            sourceModel = nullptr;
            break;
        default: break;
    }
    if (createNode != nullptr) {
        FreeCreateNode(createNode);
        createNode = nullptr;
    }
    // The shared data is let go after the instance data, in any state.
    CloseIf(shared);
    shared = nullptr;
}

HMODEL__* ModelHandleCreate(CModel* model) { return reinterpret_cast<HMODEL__*>(HandleCreate(model, "HMODEL")); }

void ModelHandleClose(HMODEL__* model) {
    if (model != nullptr) {
        HandleClose(H(model));
    }
}

// Gives the instance data of a loaded model. A handle with no model sets last error 87; a model
// that is still loading returns false without touching the error, so a caller can tell the two
// apart. The output is null whenever the result is false.
bool IModelDerefHandle(HMODEL__* model, CModelBase** data) {
    *data = nullptr;
    CModel* m = ModelFromHandle(model);
    if (m == nullptr) {
        QErrSetLastError(87);
        return false;
    }
    if (m->state != CMODEL_LOADED) {
        return false;
    }
    *data = m->data;
    return true;
}

// The output can be filled even when the result is false: shared data that exists before loading
// ends is handed out, and the result then says only that the model is not loaded. Test the
// pointer, not the result, if the shared data is all you need.
bool IModelDerefHandle(HMODEL__* model, CModelShared** shared) {
    *shared = nullptr;
    CModel* m = ModelFromHandle(model);
    if (m == nullptr || m->shared == nullptr) {
        QErrSetLastError(87);
        return false;
    }
    *shared = m->shared;
    return m->state == CMODEL_LOADED;
}

bool IModelDerefHandle(HMODEL__* model, CModelBase** data, CModelShared** shared) {
    *data = nullptr;
    bool loaded = IModelDerefHandle(model, shared);
    // The second lookup is used unchecked because the call above has just found a model for the
    // same handle. When loading is not finished, data stays null while shared may be set.
    if (loaded) {
        *data = ModelFromHandle(model)->data;
    }
    return loaded;
}
