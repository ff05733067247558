// The model cache (a copy instance per model file, expired on the client's
// cache timer) and the shared staging buffer of asynchronous model reads.

#include "model/build/ModelCache.h"

#include "model/build/Model.h"
#include "model/build/ModelCommands.h"

namespace {

TQHashTableReuse<CModelHash, CHashKeyFilePath> s_modelCache;
using LRULIST = TQExplicitList<CModelHash, QLIST_OFFSET_UNSET>;

// The entries in order of storing, most recent at the tail. The link's
// place in an entry is known only at run time (the entry is no standard
// layout), so the list learns it from a probe entry.
LRULIST& Lru() {
    static LRULIST s_list;
    static bool s_ready = false;
    if (!s_ready) {
        CModelHash probe;
        s_list.ChangeLinkOffset(int32_t(reinterpret_cast<char*>(&probe.lruLink) - reinterpret_cast<char*>(&probe)));
        s_ready = true;
    }
    return s_list;
}

alignas(16) uint8_t s_asyncBuffer[MODEL_ASYNC_BUFFER_SIZE];
uint32_t s_asyncBytes = 0;
int32_t s_asyncPending = 0;
ASYNCOBJECTLIST s_asyncWaitList;

constexpr uint32_t kCacheIdleMs = 30000;
constexpr uint32_t kCacheFlushPerRun = 4;

// Hands a read its slice of the staging buffer and the reader.
void StartRead(CAsyncObject* object) {
    object->buffer = s_asyncBuffer + s_asyncBytes;
    object->isQueueable = 1;
    s_asyncBytes += object->size;
    ++s_asyncPending;
    ModelFromHandle(static_cast<HMODEL__*>(object->userArg))->stagingBytes = object->size;
    AsyncFileReadObject(object);
}

}  // namespace

void ModelCacheKey(const char* path, char* key) {
    QStrCopy(key, path, 260);
    char* dot = QStrChrR(key, '.');
    if (dot != nullptr) {
        *dot = 0;
    }
}

HMODEL__* GetModel(const char* path, const CModelCreate* create, uint32_t depth) {
    if (path == nullptr || !s_modelCache.Initialized()) {
        return nullptr;
    }
    char key[260];
    ModelCacheKey(path, key);
    CModelHash* entry = s_modelCache.Ptr(QStrHashHT(key), key);
    if (entry == nullptr) {
        return nullptr;
    }
    HMODEL__* copy = ModelDuplicateAt(entry->model, 0, depth);
    CModel* model = ModelFromHandle(copy);
    if (model->state == CMODEL_LOADED) {
        if (model->data->m_anim != nullptr) {
            ProcessAnimReorders(model->data, create);
        }
    } else if (create != nullptr) {
        model->createNode = AllocCreateNode(*create);
        model->state = CMODEL_DUP_WAIT_CREATE;
    }
    return copy;
}

HMODEL__* HashNewModel(const char* path, HMODEL__* model, uint32_t loadFlags, uint32_t size, CStatus* status) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    ModelCacheUpdate(now, size, status);
    char key[260];
    ModelCacheKey(path, key);
    CModelHash* entry = s_modelCache.New(QStrHashHT(key), key);
    Lru().LinkNode(entry, LINK_BEFORE, nullptr);
    CModel* object = ModelFromHandle(model);
    entry->model = ModelDuplicateAt(model, 0, object != nullptr ? object->depth : 0);
    entry->lastUse = now;
    entry->loadFlags = loadFlags;
    return entry->model;
}

int ModelCacheUpdate(uint32_t now, uint32_t size, CStatus* status) {
    (void)size;
    uint32_t flushed = 0;
    // Entries found held move to the tail with a fresh time, so each entry
    // is met at most once per run.
    CModelHash* stop = nullptr;
    while (CModelHash* entry = Lru().Head()) {
        if (entry == stop || flushed >= kCacheFlushPerRun || int32_t(now - entry->lastUse) < int32_t(kCacheIdleMs)) {
            break;
        }
        Lru().UnlinkNode(entry);
        CModel* model = ModelFromHandle(entry->model);
        if (model == nullptr || model->shared == nullptr || model->m_refcount > 1 || model->shared->m_refcount > 1) {
            Lru().LinkNode(entry, LINK_BEFORE, nullptr);
            entry->lastUse = now;
            if (stop == nullptr) {
                stop = entry;
            }
            continue;
        }
        HMODEL__* handle = entry->model;
        entry->model = nullptr;
        s_modelCache.Delete(entry);
        ModelHandleClose(handle);
        ++flushed;
    }
    if (flushed == 0) {
        return 0;
    }
    if (status != nullptr) {
        status->Add(STATUS_INFO, "%u model(s) flushed from model cache\n", flushed);
    }
    return 1;
}

void ModelCacheFlush() {
    // Closing a cached instance may run code that creates models, so each
    // entry leaves the table before its instance is closed.
    while (CModelHash* entry = Lru().Head()) {
        Lru().UnlinkNode(entry);
        HMODEL__* handle = entry->model;
        entry->model = nullptr;
        s_modelCache.Delete(entry);
        ModelHandleClose(handle);
    }
    s_modelCache.Destroy();
}

uint32_t ModelCacheCount() {
    uint32_t count = 0;
    for (CModelHash* entry = Lru().Head(); entry != nullptr; entry = Lru().Next(entry)) {
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// The staging buffer

void ModelAsyncStart(CAsyncObject* object) {
    if (MODEL_ASYNC_BUFFER_SIZE - s_asyncBytes < object->size) {
        object->isQueueable = 0;
        s_asyncWaitList.LinkNode(object, LINK_BEFORE, nullptr);
        return;
    }
    StartRead(object);
}

void ModelAsyncRelease(CAsyncObject* object) {
    CModel* model = ModelFromHandle(static_cast<HMODEL__*>(object->userArg));
    if (object->buffer != nullptr && model != nullptr && model->stagingBytes != 0) {
        --s_asyncPending;
        model->stagingBytes = 0;
    }
}

void AsyncModelPollHandler() {
    if (s_asyncPending < 0) {
        s_asyncPending = 0;
    }
    if (s_asyncPending != 0) {
        return;
    }
    s_asyncBytes = 0;
    uint32_t room = MODEL_ASYNC_BUFFER_SIZE;
    CAsyncObject* object = s_asyncWaitList.Head();
    while (object != nullptr) {
        CAsyncObject* next = s_asyncWaitList.Next(object);
        if (object->size <= room) {
            s_asyncWaitList.UnlinkNode(object);
            room -= object->size;
            StartRead(object);
        }
        object = next;
    }
}

int AsyncModelStatusHandler() {
    int count = 0;
    for (CAsyncObject* object = s_asyncWaitList.Head(); object != nullptr; object = s_asyncWaitList.Next(object)) {
        ++count;
    }
    return count;
}

bool ModelAllLoaded() { return s_asyncWaitList.Head() == nullptr; }

uint32_t ModelAsyncBytesUsed() { return s_asyncBytes; }

int32_t ModelAsyncPending() { return s_asyncPending; }
