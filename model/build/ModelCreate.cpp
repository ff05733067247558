// Model creation: a path becomes a model through the model cache, the
// asynchronous read of a binary file into the shared staging buffer, the
// blocking binary read, or the text road through a parsed record. A file
// that cannot be loaded yields no model or, on request, the default box.

#include <cstring>

#include "archive/Archive.h"
#include "model/build/Model.h"
#include "model/build/ModelCache.h"
#include "model/build/ModelCommands.h"
#include "model/build/ModelMesh.h"
#include "model/anim/AnimApi.h"
#include "textures/Textures.h"

// A copy of a caller's creation record whose name lists are kept ones.
struct CModelCreateNode : TQLinkedNode<CModelCreateNode> {
    // The name pointers lead into kept lists, so releasing a node never frees any text.
    CModelCreate create;
};

namespace {

class CNullStatus : public CStatus {
public:
    ~CNullStatus() override = default;
};
// Stands in when ModelCreateAt is given no status, so the creation functions after it can call
// status->Add unchecked. All such calls share this one object.
CNullStatus s_defaultStatus;

TQList<CModelCreateNode> s_freeCreateNodes;

// A name list kept for the model system's life: its pointer array at the
// start of its own block (so it is aligned), the texts after it. Orderings
// know a list by its address, so every creation that hands over equal
// names, on whichever road and however late it completes, hands the
// ordering code the same kept list.
struct CKeptNames {
    CKeptNames* next;
    uint32_t count;
    const char** names;
};
// Newest list first. Entries are only added until ModelCreateNodesDestroy frees them all.
CKeptNames* s_keptNames = nullptr;

// Equal means the same names in the same order and letter case. A null name counts as an empty
// one, matching how KeepNames stores it.
bool SameNames(const CKeptNames& kept, const char* const* names, uint32_t count) {
    if (kept.count != count) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = names[i] != nullptr ? names[i] : "";
        if (std::strcmp(kept.names[i], text) != 0) {
            return false;
        }
    }
    return true;
}

// The kept list equal to `names`, made on first use; null for no list.
const char* const* KeepNames(const char* const* names, uint32_t count) {
    if (count == 0 || names == nullptr) {
        return nullptr;
    }
    for (CKeptNames* kept = s_keptNames; kept != nullptr; kept = kept->next) {
        // The address test catches a list that is already kept, as when ProcessAnimReorders is
        // handed the record of a create node, and spares the text comparison.
        if (kept->names == names || SameNames(*kept, names, count)) {
            return kept->names;
        }
    }
    // One block holds the header, the pointer array and the texts. With 8-byte pointers, the names
    // "Stand" and "Walk" need 24 + 16 + 6 + 5 = 51 bytes.
    size_t bytes = sizeof(CKeptNames) + size_t(count) * sizeof(char*);
    for (uint32_t i = 0; i < count; ++i) {
        bytes += (names[i] != nullptr ? std::strlen(names[i]) : 0) + 1;
    }
    auto* kept = static_cast<CKeptNames*>(QMemAlloc(uint32_t(bytes), __FILE__, __LINE__, 0));
    kept->next = s_keptNames;
    kept->count = count;
    kept->names = reinterpret_cast<const char**>(kept + 1);
    // The texts come last because characters need no alignment, while the pointers before them do.
    char* text = reinterpret_cast<char*>(kept->names + count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* from = names[i] != nullptr ? names[i] : "";
        size_t length = std::strlen(from);
        std::memcpy(text, from, length + 1);
        kept->names[i] = text;
        text += length + 1;
    }
    s_keptNames = kept;
    return kept->names;
}

// The record with its three lists replaced by kept ones.
CModelCreate KeptCreate(const CModelCreate& create) {
    // A shallow copy: apart from the three lists, any pointer in the record is still the caller's.
    CModelCreate kept = create;
    kept.sequenceNames = KeepNames(create.sequenceNames, create.numSequenceNames);
    kept.boneNames = KeepNames(create.boneNames, create.numBoneNames);
    kept.cameraNames = KeepNames(create.cameraNames, create.numCameraNames);
    return kept;
}

}  // namespace

// Lets a creation record outlast the caller's. The name arrays may go away as soon as this
// returns, which an asynchronous load relies on.
CModelCreateNode* AllocCreateNode(const CModelCreate& create) {
    CModelCreateNode* node = s_freeCreateNodes.Head();
    if (node != nullptr) {
        s_freeCreateNodes.UnlinkNode(node);
    } else {
        node = new (QMemAlloc(sizeof(CModelCreateNode), __FILE__, __LINE__, QMEM_ZERO)) CModelCreateNode();
    }
    node->create = KeptCreate(create);
    return node;
}

// Accepts null. The record is wiped, so a pointer obtained from CreateNodeRecord must not be used
// afterwards; the kept lists it named remain.
void FreeCreateNode(CModelCreateNode* node) {
    if (node == nullptr) {
        return;
    }
    if (node->m_link.IsLinked()) {
        node->m_link.Unlink();
    }
    std::memset(&node->create, 0, sizeof node->create);
    s_freeCreateNodes.LinkNode(node, LINK_BEFORE, nullptr);
}

const CModelCreate* CreateNodeRecord(const CModelCreateNode* node) { return node != nullptr ? &node->create : nullptr; }

// Frees the recycled nodes and every kept list. Since orderings know lists by address, nothing may
// use an ordering built on them after this.
void ModelCreateNodesDestroy() {
    while (CModelCreateNode* node = s_freeCreateNodes.Head()) {
        s_freeCreateNodes.UnlinkNode(node);
        node->~CModelCreateNode();
        QMemFree(node, __FILE__, __LINE__, 0);
    }
    while (CKeptNames* kept = s_keptNames) {
        // The head moves on before the block is freed, because the next pointer lives in that
        // block.
        s_keptNames = kept->next;
        QMemFree(kept, __FILE__, __LINE__, 0);
    }
}

// Applies the caller's name orders to the animation data. A null caller resets the sequence
// ordering to the default and leaves camera and bone orderings alone.
void ProcessAnimReorders(CModelBase* data, const CModelCreate* caller) {
    if (data == nullptr || data->m_anim == nullptr) {
        return;
    }
    if (caller == nullptr) {
        AnimSetSequenceOrderingDefault(data->m_anim);
        return;
    }
    // GetModel and the blocking road pass the caller's own record, so the lists are swapped for
    // kept ones here. For a record from a create node this finds the same lists again.
    const CModelCreate kept = KeptCreate(*caller);
    const CModelCreate* create = &kept;
    // Only complex data has m_cameraOrder, so the type test must come before the cast.
    if (data->IsComplex() && (create->loadFlags & MODEL_LOAD_CAMERA_NAMES)) {
        AnimSetCameraOrdering(data->m_anim, create->cameraNames, create->numCameraNames,
                              static_cast<CModelComplex*>(data)->m_cameraOrder);
    }
    // Sequences get an ordering either way. Cameras and bones are ordered only when their flag is
    // set.
    if (create->loadFlags & MODEL_LOAD_SEQUENCE_NAMES) {
        AnimSetSequenceOrdering(data->m_anim, create->sequenceNames, create->numSequenceNames);
    } else {
        AnimSetSequenceOrderingDefault(data->m_anim);
    }
    if (create->loadFlags & MODEL_LOAD_BONE_NAMES) {
        AnimSetObjectOrdering(data->m_anim, create->boneNames, create->numBoneNames);
    }
}

// ---------------------------------------------------------------------------
// Paths named inside model files

bool ModelPathAllowed(const char* path, uint32_t loadFlags, CStatus* status) {
    // An absent name is turned down without a message, unlike a malformed one.
    if (path == nullptr || *path == 0) {
        return false;
    }
    // With this flag any non-empty path passes, and none of the tests below apply.
    if (loadFlags & MODEL_LOAD_DEV_TEXTURE_ROOT) {
        return true;
    }
    // Catches rooted paths: a leading slash of either style, or a colon as the second character,
    // as in "C:a.mdx".
    bool bad = path[0] == '\\' || path[0] == '/' || (path[0] != 0 && path[1] == ':');
    for (const char* p = path; *p != 0 && !bad; ++p) {
        // The cast keeps bytes from 0x80 up from comparing as negative numbers where char is
        // signed, so only control characters are caught.
        if (uint8_t(*p) < 0x20) {
            // Two dots count only as a whole path component. "a\..\b" is refused at index 2, while
            // "a..b" and "..a" pass.
            bad = true;
        } else if (p[0] == '.' && p[1] == '.' && (p == path || p[-1] == '\\' || p[-1] == '/') &&
                   (p[2] == 0 || p[2] == '\\' || p[2] == '/')) {
            bad = true;
        }
    }
    if (bad && status != nullptr) {
        status->Add(STATUS_ERROR, "Refused the path \"%s\" named by a model file\n", path);
    }
    return !bad;
}

// ---------------------------------------------------------------------------
// The default model

namespace {

// One unit along each axis, centred on x and y and standing on z = 0.
const CAaBox kDefaultBox(C3Vector(-0.5f, -0.5f, 0.0f), C3Vector(0.5f, 0.5f, 1.0f));

// The default box into fresh (or emptied) shared data.
CModelSimple* CreateDefaultModelData(CModelShared* shared, uint32_t loadFlags, CStatus* status) {
    HTEXTURE__* texture =
        LoadModelTexture("Textures\\DorenCube", loadFlags, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), status);
    CModelSimple* data = new (__FILE__, __LINE__) CModelSimple;
    FillBoxMesh(data, shared, kDefaultBox, texture, 0);
    // Gives back the reference this function got from loading. The texture may be null, in which
    // case the box is still built.
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
    shared->m_collision = CollisionDataCreate(kDefaultBox);
    return data;
}

}  // namespace

// Writes to status unchecked, so it must not be null; ModelCreateAt sees to that for its callees.
HMODEL__* CreateDefaultModel(const char* path, uint32_t loadFlags, CStatus* status) {
    status->Add(STATUS_WARNING, "Warning, model %s failed to load\n", path);
    CModelShared* shared = CreateSharedModelData();
    auto* model = new (__FILE__, __LINE__) CModel;
    model->data = CreateDefaultModelData(shared, loadFlags, status);
    model->shared = reinterpret_cast<CModelShared*>(HandleCreate(shared, "HMODELSHARED"));
    model->state = CMODEL_LOADED;
    model->isDefault = true;
    HMODEL__* handle = ModelHandleCreate(model);
    // The box is cached under the path that failed, so later requests for that path get a copy of
    // it, without a new look at the files, until the entry leaves the cache.
    HashNewModel(path, handle, 0, 255, status);
    return handle;
}

// For a model still being read this is false; AsnycModelPostLoadCallback sets the flag if the read
// or build fails and the box was asked for.
bool ModelIsDefault(HMODEL__* model) {
    CModel* object = ModelFromHandle(model);
    return object != nullptr && object->isDefault;
}

// ---------------------------------------------------------------------------
// Binary files

namespace {

CModelBase* NewModelData(bool complex) {
    if (complex) {
        return new (__FILE__, __LINE__) CModelComplex;
    }
    return new (__FILE__, __LINE__) CModelSimple;
}

// Here and in IModelCreate, path is the name asked for and serves as the cache key, while fileName
// is the file actually opened, whose last letter ModelCreateAt may have changed.
HMODEL__* IModelCreateBlocking(const char* path, const char* fileName, const CModelCreate* create, CStatus* status,
                               uint32_t depth) {
    uint32_t loadFlags = create != nullptr ? create->loadFlags : 0;
    char name[260];
    QStrCopy(name, fileName, sizeof name);
    uint32_t size = 0;
    uint8_t* image = MDLFileBinaryLoad(name, &size, status);
    if (image == nullptr) {
        return (loadFlags & MODEL_LOAD_DEFAULT_MODEL) ? CreateDefaultModel(path, loadFlags, status) : nullptr;
    }
    CModelBase* data = NewModelData(MdxChooseComplex(image, size));
    CModelShared* shared = CreateSharedModelData();
    bool built = BuildModelFromMdxData(image, size, data, shared, loadFlags, status, depth);
    // Released before the result is tested, so success and failure both give the image back.
    MDLFileBinaryUnload(image);
    if (!built) {
        // No handle refers to either object yet, so both are deleted directly.
        delete data;
        delete shared;
        return (loadFlags & MODEL_LOAD_DEFAULT_MODEL) ? CreateDefaultModel(path, loadFlags, status) : nullptr;
    }
    if (data->m_anim != nullptr) {
        ProcessAnimReorders(data, create);
    }
    auto* model = new (__FILE__, __LINE__) CModel;
    model->data = data;
    model->shared = reinterpret_cast<CModelShared*>(HandleCreate(shared, "HMODELSHARED"));
    model->state = CMODEL_LOADED;
    model->depth = depth;
    HMODEL__* handle = ModelHandleCreate(model);
    // The image size leaves out the four-byte magic; adding 4 gives the file size, which is what
    // the asynchronous road passes.
    HashNewModel(path, handle, loadFlags, size + 4, status);
    return handle;
}

// Unless blocking is asked for, returns a handle while the file is still being read. The model has
// no data until AsnycModelPostLoadCallback runs, and operations on it wait in its command queue
// until then.
HMODEL__* IModelCreate(const char* path, const char* fileName, const CModelCreate* create, CStatus* status,
                       uint32_t depth) {
    uint32_t loadFlags = create != nullptr ? create->loadFlags : 0;
    if (loadFlags & MODEL_LOAD_BLOCKING) {
        return IModelCreateBlocking(path, fileName, create, status, depth);
    }
    QFile* file = nullptr;
    if (!QFile::Open(fileName, &file)) {
        return (loadFlags & MODEL_LOAD_DEFAULT_MODEL) ? CreateDefaultModel(path, loadFlags, status) : nullptr;
    }
    uint32_t size = QFile::GetFileSize(file, nullptr);
    // A file under four bytes cannot even hold the magic, and UINT32_MAX is treated as a failed
    // size query.
    if (size < 4 || size == UINT32_MAX) {
        QFile::Close(file);
        status->Add(STATUS_FATAL, "%s\nFile is not a binary model file.\n", fileName);
        return (loadFlags & MODEL_LOAD_DEFAULT_MODEL) ? CreateDefaultModel(path, loadFlags, status) : nullptr;
    }
    auto* model = new (__FILE__, __LINE__) CModel;
    // State, shared data and create node are all set before the read starts, because the
    // completion callback relies on them.
    model->state = CMODEL_ASYNC_WAIT;
    model->depth = depth;
    model->asyncObject = AsyncFileReadCreateObject();
    // Needed from the start: HashNewModel duplicates the model while it is still loading, and the
    // callback later builds into this same shared data.
    model->shared = reinterpret_cast<CModelShared*>(HandleCreate(CreateSharedModelData(), "HMODELSHARED"));
    if (create != nullptr) {
        model->createNode = AllocCreateNode(*create);
    }
    CAsyncObject* object = model->asyncObject;
    object->file = file;
    object->offset = 0;
    object->size = size;
    // A plain pointer without a reference, so the read must be released before the model is freed.
    object->userArg = model;
    object->userPostloadCallback = AsnycModelPostLoadCallback;
    object->userCancelCallback = AsyncModelLoadFailedCallback;
    // A file of exactly 0x400000 bytes (4 MB) still goes through the staging buffer; one byte more
    // takes this branch.
    if (size > MODEL_ASYNC_BUFFER_SIZE) {
        // Larger than the whole staging buffer: a buffer of its own, outside
        // the budget, so the read still completes.
        model->ownBuffer = static_cast<uint8_t*>(QMemAlloc(size, __FILE__, __LINE__, 0));
        object->buffer = model->ownBuffer;
        object->isQueueable = 1;
        // Bypasses StartRead, so this read is not counted as pending and does not delay reuse of
        // the staging buffer.
        AsyncFileReadObject(object);
    } else {
        ModelAsyncStart(object);
    }
    HMODEL__* handle = ModelHandleCreate(model);
    HashNewModel(path, handle, loadFlags, size, status);
    return handle;
}

// Frees a model's pending read and closes its file.
void ReleaseRead(CModel* model) {
    // A null object means the read is already released, so calling this again through
    // DeleteAsyncObj does nothing.
    CAsyncObject* object = model->asyncObject;
    if (object == nullptr) {
        return;
    }
    // Must come before the object is destroyed, since it reads the object's buffer and userArg.
    // The file pointer is saved for the same reason.
    ModelAsyncRelease(object);
    QFile* file = object->file;
    AsyncFileReadDestroyObject(object);
    model->asyncObject = nullptr;
    if (file != nullptr) {
        QFile::Close(file);
    }
    // Freed last, once the read object that points into it is gone.
    if (model->ownBuffer != nullptr) {
        QMemFree(model->ownBuffer, __FILE__, __LINE__, 0);
        model->ownBuffer = nullptr;
    }
}

}  // namespace

void CModel::DeleteAsyncObj() { ReleaseRead(this); }

void AsnycModelPostLoadCallback(void* arg) {
    auto* model = static_cast<CModel*>(arg);
    // Only a model still waiting for its read goes on, so a repeated call cannot build it twice.
    if (model == nullptr || model->state != CMODEL_ASYNC_WAIT || model->asyncObject == nullptr) {
        return;
    }
    CAsyncObject* object = model->asyncObject;
    const auto* file = static_cast<const uint8_t*>(object->buffer);
    uint32_t size = object->size;
    const CModelCreate* create = CreateNodeRecord(model->createNode);
    uint32_t loadFlags = create != nullptr ? create->loadFlags : 0;
    // The status passed at creation is not kept, so messages from the build end with this local
    // one.
    CStatus local;
    CModelBase* data = nullptr;
    // A short read or a file that is not a binary model fails the load.
    bool ok = file != nullptr && object->bytesRead == size && size >= 4 && QLoadU32(file) == MDL_MAGIC;
    if (ok) {
        // Both calls skip the four magic bytes, so the builder sees the same layout as on the
        // blocking road.
        data = NewModelData(MdxChooseComplex(file + 4, size - 4));
        ok = BuildModelFromMdxData(file + 4, size - 4, data, model->shared, loadFlags, &local, model->depth);
        if (!ok) {
            delete data;
            data = nullptr;
        }
    }
    if (!ok) {
        // A failed build leaves the instance loaded: the default box when
        // asked for, else an empty model, so its handle and queue stay valid.
        ResetSharedModelData(model->shared);
        if (loadFlags & MODEL_LOAD_DEFAULT_MODEL) {
            data = CreateDefaultModelData(model->shared, loadFlags, &local);
            model->isDefault = true;
        } else {
            data = new (__FILE__, __LINE__) CModelSimple;
        }
    }
    // Has to run before FreeCreateNode, because create points into that node.
    if (data->m_anim != nullptr) {
        ProcessAnimReorders(data, create);
    }
    // Only now may the read go, as the build takes its input from the read's buffer. Once no read
    // is pending, AsyncModelPollHandler hands the staging buffer out again from its start.
    ReleaseRead(model);
    model->data = data;
    FreeCreateNode(model->createNode);
    model->createNode = nullptr;
    // Set before the replay so that the replayed functions find a loaded model, with its data
    // already in place.
    model->state = CMODEL_LOADED;
    ExecuteQueuedActions(model);
}

// Runs when the read is cancelled. Queued commands are dropped; the model's state, read object and
// create node are left as they are.
void AsyncModelLoadFailedCallback(void* arg) {
    auto* model = static_cast<CModel*>(arg);
    if (model != nullptr) {
        CancelQueuedActions(model);
    }
}

// ---------------------------------------------------------------------------
// The entry

HMODEL__* ModelCreate(const char* path, const CModelCreate* create, CStatus* status) {
    return ModelCreateAt(path, create, status, 0);
}

// Tries the cache, then picks the binary or the text file. The handle returned may belong to a
// model that is still loading, whether it came from the cache or from a new read.
HMODEL__* ModelCreateAt(const char* path, const CModelCreate* create, CStatus* status, uint32_t depth) {
    if (path == nullptr || *path == 0) {
        QErrSetLastError(87);
        return nullptr;
    }
    if (status == nullptr) {
        status = &s_defaultStatus;
    }
    // Ends the recursion when model files name each other in a circle. A depth equal to
    // MODEL_MAX_DEPTH is still accepted.
    if (depth > MODEL_MAX_DEPTH) {
        status->Add(STATUS_ERROR, "Model %s refused: it lies too deep in a chain of models naming models\n", path);
        return nullptr;
    }
    if (HMODEL__* hit = GetModel(path, create, depth)) {
        return hit;
    }
    char name[260];
    QStrCopy(name, path, sizeof name);
    uint32_t length = QStrLen(name);
    // The path was checked to be non-empty, so length is at least 1. The reference edits name in
    // place and leaves path as the cache key.
    char& last = name[length - 1];
    bool binary;
    // The named file is preferred and its sibling is the fallback: if "a.mdx" is missing, "a.mdl"
    // is parsed as text; if "a.mdl" is missing, "a.mdx" is read as binary. The sibling is not
    // tested here, so when both are missing the chosen road fails on its own.
    if (last == 'x' || last == 'X') {
        binary = QFile::FileExists(name) != 0;
        if (!binary) {
            last = 'l';
        }
    } else {
        binary = QFile::FileExists(name) == 0;
        if (binary) {
            last = 'x';
        }
    }
    if (binary) {
        return IModelCreate(path, name, create, status, depth);
    }
    MDLDATA* data = new (__FILE__, __LINE__) MDLDATA;
    HMODEL__* model = nullptr;
    // The text road parses and builds within this call, whatever the blocking flag says. The
    // parsed record is deleted on success and failure alike.
    if (MDLFileRead(name, data, status)) {
        model = ModelCreate(*data, create, status, depth);
    } else if (create != nullptr && (create->loadFlags & MODEL_LOAD_DEFAULT_MODEL)) {
        model = CreateDefaultModel(path, create->loadFlags, status);
    }
    delete data;
    return model;
}

bool ModelIsLoaded(HMODEL__* model, int withLinks) {
    CModel* object = ModelFromHandle(model);
    if (object == nullptr) {
        QErrSetLastError(87);
        return false;
    }
    // Also protects the next test, since a model still being read has no data to ask.
    if (object->state != CMODEL_LOADED) {
        return false;
    }
    if (withLinks == 0 || !object->data->IsComplex()) {
        return true;
    }
    auto* complex = static_cast<CModelComplex*>(object->data);
    CModelLinkWalk walk;
    for (uint32_t i = 0; i < complex->m_attachments.Count() && walk.Enter(); ++i) {
        const LINKLIST& list = complex->m_attachments[i];
        for (LINKUNIQUE* link = list.Head(); link != nullptr; link = list.Next(link)) {
            // Passes 1 on, so links of links count too: with a rider on a mount and a sword on the
            // rider, an unfinished sword makes the mount report false.
            if (!ModelIsLoaded(link->model, 1)) {
                return false;
            }
        }
    }
    return true;
}
