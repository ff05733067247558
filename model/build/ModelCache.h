#ifndef MODEL_BUILD_MODELCACHE_H
#define MODEL_BUILD_MODELCACHE_H

// The model cache and the asynchronous read budget: module state of model
// creation, for model/ alone.

#include <cstdint>

#include "base/Quarn.h"
#include "model/IModel.h"
#include "textures/Textures.h"

struct HMODEL__;

// A cache key: a model path cut at its last '.', compared ignoring letter
// case (but not slash style).
class CHashKeyFilePath {
public:
    CHashKeyFilePath() { m_path[0] = 0; }
    CHashKeyFilePath& operator=(const char* text) {
        QStrCopy(m_path, text, sizeof m_path);
        return *this;
    }
    bool operator==(const char* text) const { return QStrCmpI(m_path, text) == 0; }
    const char* GetString() const { return m_path; }

private:
    char m_path[260];
};

struct CModelHash : TQHashObject<CModelHash, CHashKeyFilePath> {
    HMODEL__* model = nullptr;  // the cache's own instance
    uint32_t loadFlags = 0;
    uint32_t lastUse = 0;
    TQLink<CModelHash> lruLink;
};

// Size of the shared staging buffer of asynchronous model reads.
constexpr uint32_t MODEL_ASYNC_BUFFER_SIZE = 0x400000;

//                      interface
// The key of a path: copied into `key` (260 characters) and cut at its last '.'.
void ModelCacheKey(const char* path, char* key);
HMODEL__* GetModel(const char* path, const CModelCreate* create, uint32_t depth = 0);
// Hands a waiting read its place in the staging buffer, or queues it.
void ModelAsyncStart(CAsyncObject* object);
// Gives back a read's part of the budget once it finished or was dropped.
void ModelAsyncRelease(CAsyncObject* object);
uint32_t ModelAsyncBytesUsed();
int32_t ModelAsyncPending();
uint32_t ModelCacheCount();

#endif
