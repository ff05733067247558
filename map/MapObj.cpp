// The map-object cache, the reading of root and group files (synchronous
// while the map preloads, through the asynchronous loader otherwise), the
// 30-second expiry of unreferenced map objects and unused group data, and
// the bounds queries of a root.

#include <cstring>
#include <unordered_map>

#include "archive/Archive.h"
#include "base/String.h"
#include "base/os/System.h"
#include "map/CMapObj.h"
#include "map/Map.h"
#include "map/MapObjHooks.h"
#include "textures/AsyncLoader.h"

using namespace NVeltrax;

bool CMapObj::bPreload = false;
bool CMapObj::enableTriangleStrips = false;
bool CMapObj::enableOverbright = false;
C3Vector CMapObj::localCamPos;
uint32_t CMapObj::gRenderCount = 0;
int CMapObj::bIntRender = 0;
uint32_t CMapObj::maxRLevel = CMapObj::DEFAULT_RLEVEL;
int CMapObj::renderSky = 0;
const char* CMapObj::renderSkyboxName = nullptr;
void* CMapObj::renderOverrideSky = nullptr;
TQCArray<CRect, CMapObj::MAX_EXT_VIEWS> CMapObj::extViewList;
const void* CMapObj::curMapObjDef = nullptr;
uint32_t CMapObj::sMinimapTag = 0;

namespace {

// Linger time of an unreferenced map object and of unused group data.
constexpr float kIdleSeconds = 30.0f;

using MapObjHash = std::unordered_multimap<uint32_t, CMapObj*>;

MapObjHash& Cache() {
    static MapObjHash s_cache;
    return s_cache;
}

MAPOBJREADFILE s_readFile = nullptr;
uint32_t s_dataStamp = 0;

// Names match when they differ only in case and slash style, as the file
// layer finds them.
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a == '/' ? '\\' : *a;
        char cb = *b == '/' ? '\\' : *b;
        if (ca >= 'a' && ca <= 'z') {
            ca = char(ca - 32);
        }
        if (cb >= 'a' && cb <= 'z') {
            cb = char(cb - 32);
        }
        if (ca != cb) {
            return false;
        }
        if (ca == 0) {
            return true;
        }
    }
}

/// The whole file through the file layer; false when it cannot be opened.
bool ReadWholeFile(const char* name, std::vector<uint8_t>& out) {
    if (s_readFile) {
        return s_readFile(name, out);
    }
    QFile* file = nullptr;
    if (!QFile::Open(name, &file) || !file) {
        return false;
    }
    uint32_t size = QFile::GetFileSize(file, nullptr);
    if (size == 0xFFFFFFFFu) {
        QFile::Close(file);
        return false;
    }
    out.resize(size);
    uint32_t got = 0;
    bool ok = size == 0 || (QFile::Read(file, out.data(), size, &got, nullptr, nullptr) && got == size);
    QFile::Close(file);
    return ok;
}

// Opens a file for an asynchronous read; null when it cannot be opened.
QFile* OpenForAsync(const char* name, uint32_t& size) {
    QFile* file = nullptr;
    if (!QFile::Open(name, &file) || !file) {
        return nullptr;
    }
    size = QFile::GetFileSize(file, nullptr);
    if (size == 0 || size == 0xFFFFFFFFu) {
        // The loader reads at least one byte; an empty file is a bad one.
        QFile::Close(file);
        return nullptr;
    }
    return file;
}

void EndAsync(CAsyncObject*& object) {
    if (!object) {
        return;
    }
    QFile* file = object->file;
    AsyncFileReadDestroyObject(object);
    if (file) {
        QFile::Close(file);
    }
    object = nullptr;
}

void FreeRaw(uint8_t*& raw, uint32_t& size) {
    delete[] raw;
    raw = nullptr;
    size = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cache

/// The cached map object of the name with one more reference, or a new one
/// (which may still be loading) with one reference. A file that cannot be
/// read or converted yields a loaded map object without data.
CMapObj* CMapObj::Create(const char* fileName) {
    QASSERT(fileName);
    uint32_t h = QStrHash(fileName, 0, 0);
    auto range = Cache().equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        if (SameName(it->second->fileName, fileName)) {
            ++it->second->refCount;
            return it->second;
        }
    }
    CMapObj* mapObj = CMap::AllocMapObj();
    mapObj->hash = h;
    Cache().emplace(h, mapObj);
    mapObj->refCount = 1;
    if (!mapObj->Read(fileName)) {
        // A missing root file leaves an empty, loaded building; the
        // placement then shows and blocks nothing.
        MapObjReport("CMapObj::Create(): mapObj->Read(\"%s\") failed\n", fileName);
    }
    return mapObj;
}

/// Drops one reference; the last one starts the linger time.
void CMapObj::Delete(CMapObj* mapObj) {
    QASSERT(mapObj);
    if (--mapObj->refCount <= 0) {
        mapObj->idleTime = kIdleSeconds;
    }
}

/// Frees every unreferenced map object now.
void CMapObj::ClearCache(int) {
    for (auto it = Cache().begin(); it != Cache().end();) {
        CMapObj* mapObj = it->second;
        if (mapObj->refCount == 0) {
            it = Cache().erase(it);
            mapObj->Clear();
            CMap::FreeMapObj(mapObj);
        } else {
            ++it;
        }
    }
}

void CMapObj::Destroy() { ClearCache(0); }

uint32_t CMapObj::CacheCount() { return uint32_t(Cache().size()); }

void CMapObj::SetReadFile(MAPOBJREADFILE reader) { s_readFile = reader; }

/// Per frame: the night glow, the expiry of group buffers and group data,
/// and of unreferenced map objects, each counted down by the frame time.
void CMapObj::Update(float tickSec) {
    renderSky = 0;
    renderSkyboxName = nullptr;
    extViewList.SetCount(0);
    const uint32_t glow = MapObjNightGlow();
    for (auto it = Cache().begin(); it != Cache().end();) {
        CMapObj* mapObj = it->second;
        for (SMOMaterial& m : mapObj->materials) {
            if (m.flags & 0x10) {
                m.emissive = CImVector(0, uint8_t((m.color.r() * glow) >> 8), uint8_t((m.color.g() * glow) >> 8),
                                       uint8_t((m.color.b() * glow) >> 8));
            }
        }
        for (CMapObjGroup* group : mapObj->groupPtrList) {
            if (!group->loaded) {
                continue;
            }
            for (VBBList::Block** block : {&group->vertexVB, &group->indexVB}) {
                if (*block) {
                    (*block)->ttl -= tickSec;
                    if ((*block)->ttl < 0.0f) {
                        (block == &group->vertexVB ? CMapObjGroup::vertexVBList : CMapObjGroup::indexVBList)
                            .FreeVBB(*block);
                    }
                }
            }
            group->idleTime -= tickSec;
            if (group->idleTime <= 0.0f) {
                group->Clear();
            }
        }
        if (mapObj->refCount <= 0) {
            mapObj->idleTime -= tickSec;
            if (mapObj->idleTime <= 0.0f) {
                it = Cache().erase(it);
                mapObj->Clear();
                CMap::FreeMapObj(mapObj);
                continue;
            }
        }
        ++it;
    }
}

// ---------------------------------------------------------------------------
// Root file

/// Reads the root file, now while preloading (or through a reader set for
/// tests and tools), else through the asynchronous loader. 0 when the file
/// cannot be opened; the map object is then loaded and empty.
int CMapObj::Read(const char* name) {
    QStrCopy(fileName, name, sizeof(fileName));
    if (bPreload || CMap::bPreload || s_readFile) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(fileName, bytes)) {
            OsOutputDebugString("CMapObj::Read(): Failed to open %s\n", fileName);
            loaded = true;
            failed = true;
            loadError = "cannot open";
            return 0;
        }
        if (bytes.empty()) {
            FailLoad("empty file");
            return 0;
        }
        rawSize = uint32_t(bytes.size());
        rawData = new uint8_t[rawSize];
        std::memcpy(rawData, bytes.data(), rawSize);
        PostLoad();
        return 1;
    }
    uint32_t size = 0;
    QFile* file = OpenForAsync(fileName, size);
    if (!file) {
        OsOutputDebugString("CMapObj::Read(): Failed to open %s\n", fileName);
        loaded = true;
        failed = true;
        loadError = "cannot open";
        return 0;
    }
    asyncObject = AsyncFileReadCreateObject();
    QASSERT(asyncObject);
    rawSize = size;
    rawData = new uint8_t[size];
    asyncObject->file = file;
    asyncObject->offset = 0;
    asyncObject->buffer = rawData;
    asyncObject->size = size;
    asyncObject->userArg = this;
    asyncObject->userPostloadCallback = AsyncPostloadCallback;
    asyncObject->isQueueable = 1;
    AsyncFileReadObject(asyncObject);
    return 1;
}

void CMapObj::AsyncPostloadCallback(void* param) {
    CMapObj* mapObj = static_cast<CMapObj*>(param);
    QASSERT(mapObj);
    EndAsync(mapObj->asyncObject);
    mapObj->PostLoad();
}

/// Converts the raw data and creates the (empty) group objects; a bad file
/// leaves the map object loaded without data, with its message.
void CMapObj::PostLoad() {
    std::string error;
    bool ok = MapObjParseRoot(*this, rawData, rawSize, error);
    FreeRaw(rawData, rawSize);
    if (!ok) {
        FailLoad(error);
        return;
    }
    QASSERT(groupPtrList.empty());
    groupPtrList.resize(groupInfo.size());
    for (uint32_t i = 0; i < groupPtrList.size(); ++i) {
        CMapObjGroup* group = CMap::AllocMapObjGroup();
        group->parent = this;
        group->index = i;
        group->flags = groupInfo[i].flags;
        group->bounds = groupInfo[i].bounds;
        groupPtrList[i] = group;
    }
    loaded = true;
}

void CMapObj::FailLoad(const std::string& why) {
    MapObjReport("map object \"%s\" not loaded: %s\n", fileName, why.c_str());
    std::string keep = why;
    std::string name = fileName;
    Clear();
    QStrCopy(fileName, name.c_str(), sizeof(fileName));
    loadError = keep;
    loaded = true;
    failed = true;
}

/// Blocks until the root file is read and converted.
void CMapObj::WaitLoad() {
    if (loaded) {
        return;
    }
    QASSERT(asyncObject);
    OsOutputDebugString("CMapObj::WaitLoad()\n");
    while (asyncObject) {
        AsyncFileReadWait(asyncObject);
    }
}

/// Releases the data, the pending read, the textures and the groups.
void CMapObj::Clear() {
    if (asyncObject) {
        EndAsync(asyncObject);
    }
    for (SMOMaterial& m : materials) {
        MapObjCloseTexture(m.tex1);
        MapObjCloseTexture(m.tex2);
        m.tex1 = m.tex2 = nullptr;
    }
    for (CMapObjGroup* group : groupPtrList) {
        group->Clear();
        CMap::FreeMapObjGroup(group);
    }
    groupPtrList.clear();
    textureNames.clear();
    materials.clear();
    groupNames.clear();
    groupInfo.clear();
    skyboxName.clear();
    portalVertices.clear();
    portals.clear();
    portalRefs.clear();
    visVertices.clear();
    visBlocks.clear();
    lights.clear();
    doodadSets.clear();
    doodadNames.clear();
    doodadDefs.clear();
    fogList.clear();
    convexPlanes.clear();
    FreeRaw(rawData, rawSize);
    ambColor = CImVector();
    bounds = CAaBox();
    rootId = 0;
    loaded = false;
    failed = false;
    loadError.clear();
}

// ---------------------------------------------------------------------------
// Groups

/// Reads a group file now (synchronous) or queues the read. 0 when the file
/// cannot be opened or named; the group is then marked failed.
int CMapObj::ReadGroup(uint32_t index, int synchronous) {
    CMapObjGroup* group = GetGroup(index, 1);
    QASSERT(group);
    if (group->loaded || group->asyncObject || group->failed) {
        return group->loaded ? 1 : 0;
    }
    char name[300];
    if (!MapObjGroupFileName(fileName, index, name, sizeof(name))) {
        group->failed = true;
        return 0;
    }
    if (synchronous || bPreload || CMap::bPreload || s_readFile) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(name, bytes)) {
            MapObjReport("map object group \"%s\" cannot be opened\n", name);
            group->failed = true;
            return 0;
        }
        CreateGroupData(group, bytes.data(), uint32_t(bytes.size()));
        return group->loaded ? 1 : 0;
    }
    uint32_t size = 0;
    QFile* file = OpenForAsync(name, size);
    if (!file) {
        MapObjReport("map object group \"%s\" cannot be opened\n", name);
        group->failed = true;
        return 0;
    }
    group->rawSize = size;
    group->rawData = new uint8_t[size];
    CAsyncObject* object = AsyncFileReadCreateObject();
    QASSERT(object);
    group->asyncObject = object;
    object->file = file;
    object->offset = 0;
    object->buffer = group->rawData;
    object->size = size;
    object->userArg = group;
    object->userPostloadCallback = AsyncGroupPostloadCallback;
    object->isQueueable = 1;
    AsyncFileReadObject(object);
    return 1;
}

void CMapObj::AsyncGroupPostloadCallback(void* param) {
    CMapObjGroup* group = static_cast<CMapObjGroup*>(param);
    QASSERT(group && group->parent);
    EndAsync(group->asyncObject);
    uint8_t* raw = group->rawData;
    uint32_t size = group->rawSize;
    group->rawData = nullptr;
    group->rawSize = 0;
    group->parent->CreateGroupData(group, raw, size);
    delete[] raw;
}

/// Converts a read group file and loads the textures of its batches.
void CMapObj::CreateGroupData(CMapObjGroup* group, uint8_t* data, uint32_t size) {
    std::string error;
    if (!MapObjParseGroup(*this, *group, data, size, error)) {
        char name[300];
        MapObjGroupFileName(fileName, group->index, name, sizeof(name));
        MapObjReport("map object group \"%s\" not loaded: %s\n", name, error.c_str());
        uint32_t index = group->index;
        group->Clear();
        group->index = index;
        group->failed = true;
        return;
    }
    for (const SMOBatch& b : group->batches) {
        SMOMaterial& m = materials[b.materialId];
        if (m.tex1) {
            continue;
        }
        const char* name1 = textureNames.empty() ? "" : &textureNames[m.texture1];
        if (*name1) {
            m.tex1 = MapObjLoadTexture(name1);
            const char* name2 = textureNames.empty() ? "" : &textureNames[m.texture2];
            if (*name2) {
                m.tex2 = MapObjLoadTexture(name2);
            }
        }
    }
    group->idleTime = kIdleSeconds;
    group->dataStamp = ++s_dataStamp;
    group->loaded = true;
}

/// Blocks until the group's pending read has completed.
void CMapObj::WaitLoadGroup(uint32_t index) {
    CMapObjGroup* group = GetGroup(index, 1);
    QASSERT(group);
    if (!group->asyncObject) {
        return;
    }
    OsOutputDebugString("CMapObj::WaitLoadGroup(%d)\n", int(index));
    while (group->asyncObject) {
        AsyncFileReadWait(group->asyncObject);
    }
}

bool CMapObj::IsGroupLoaded(uint32_t index) const { return GetGroup(index, 0) != nullptr; }

const char* CMapObj::GetGroupName(uint32_t index) const {
    const CMapObjGroup* group = GetGroup(index, 0);
    if (!group || group->nameOffset >= groupNames.size()) {
        return nullptr;
    }
    return &groupNames[group->nameOffset];
}

bool CMapObj::IsAllLoaded() const {
    if (!loaded) {
        return false;
    }
    for (const CMapObjGroup* group : groupPtrList) {
        if (!group->loaded && !group->failed) {
            return false;
        }
    }
    return true;
}

/// Drops the group's data, its pending read and its device blocks.
void CMapObjGroup::Clear() {
    if (asyncObject) {
        EndAsync(asyncObject);
    }
    FreeRaw(rawData, rawSize);
    bsp.Clear();
    MapObjBspDataChanged(this);
    polyList.clear();
    indices.clear();
    stripIndices.clear();
    vertices.clear();
    normals.clear();
    texCoords.clear();
    batches.clear();
    stripBatches.clear();
    lightRefs.clear();
    doodadRefs.clear();
    bspNodes.clear();
    bspFaces.clear();
    colors.clear();
    liquidVertList.clear();
    liquidTileFlags.clear();
    liquidVerts = C2iVector();
    liquidTiles = C2iVector();
    if (vertexVB) {
        vertexVBList.FreeVBB(vertexVB);
    }
    if (indexVB) {
        indexVBList.FreeVBB(indexVB);
    }
    vertexDataSize = indexDataSize = 0;
    loaded = false;
    dataStamp = 0;
    bspFaceBoxes.clear();
    bspFaceBoxes.shrink_to_fit();
    bspFaceBoxesStamp = 0;
    bspFaceTree = {};
    bspFaceTreeFaces = {};
}

/// The kind of the first tile that holds liquid, LIQUID_NONE when none does.
uint32_t CMapObjGroup::GetLiquidType() const {
    for (uint8_t f : liquidTileFlags) {
        if ((f & 0x0F) != LIQUID_NONE) {
            return f & 0x0F;
        }
    }
    return LIQUID_NONE;
}

void CAaBsp::Set(const CAaBspNode* n, uint32_t nCount, const uint16_t* f, uint32_t fCount, const CAaBox& b) {
    nodes = n;
    nodeCount = nCount;
    faces = f;
    faceCount = fCount;
    box = b;
}

void CAaBsp::Clear() { Init(); }

void CAaBsp::Init() {
    nodes = nullptr;
    nodeCount = 0;
    faces = nullptr;
    faceCount = 0;
    box = CAaBox();
}

// ---------------------------------------------------------------------------
// Root queries

uint32_t CMapObj::GetGroupFlags(uint32_t index) const {
    return (loaded && index < groupInfo.size()) ? groupInfo[index].flags : 0;
}

const SMOGroupInfo* CMapObj::GetGroupInfo(uint32_t index) const {
    return (loaded && index < groupInfo.size()) ? &groupInfo[index] : nullptr;
}

/// The first non-empty doodad set that holds the doodad, or -1.
int CMapObj::GetDoodadSet(uint32_t doodadIndex) const {
    if (!loaded || doodadIndex >= doodadDefs.size()) {
        return -1;
    }
    for (size_t s = 0; s < doodadSets.size(); ++s) {
        const SMODoodadSet& set = doodadSets[s];
        if (set.count != 0 && set.start <= doodadIndex && doodadIndex <= set.start + set.count - 1) {
            return int(s);
        }
    }
    return -1;
}

void CMapObj::GetBounds(CAaBox& box) const { box = loaded ? bounds : CAaBox(); }

void CMapObj::GetBounds(CAaSphere& sphere) const {
    CAaBox box;
    GetBounds(box);
    sphere.c = box.Center();
    sphere.r = (box.t - sphere.c).Mag();
}

void CMapObj::GetGroupBounds(CAaBox& box, uint32_t index) const {
    const SMOGroupInfo* info = GetGroupInfo(index);
    box = info ? info->bounds : CAaBox();
}

void CMapObj::GetGroupBounds(CAaSphere& sphere, uint32_t index) const {
    CAaBox box;
    GetGroupBounds(box, index);
    sphere.c = box.Center();
    sphere.r = (box.t - sphere.c).Mag();
}

namespace {}  // namespace

bool CMapObj::TestBounds(const CAaBox& box) const { return loaded && !failed && box.Overlaps(bounds); }

bool CMapObj::TestGroupBounds(const CAaBox& box, uint32_t index, int requireLoaded) const {
    if (!loaded || index >= groupInfo.size()) {
        return false;
    }
    if (requireLoaded && !IsGroupLoaded(index)) {
        return false;
    }
    return box.Overlaps(groupInfo[index].bounds);
}

bool CMapObj::TestGroupBounds(const C3Vector& p0, const C3Vector& p1, uint32_t index) const {
    if (!IsGroupLoaded(index)) {
        return false;
    }
    return CWorldMath::VectorIntersectAABox2(groupInfo[index].bounds, p0, p1);
}

/// Whether the point lies inside the convex volume; a building without one
/// holds every point.
bool CMapObj::TestConvexVolume(const C3Vector& p) const {
    if (!loaded || failed) {
        return false;
    }
    for (const C4Plane& plane : convexPlanes) {
        if (plane.DistSigned(p) > 0.0f) {
            return false;
        }
    }
    return true;
}
