// Terrain tiles: reading a tile file (synchronously while the map preloads,
// on the loader thread otherwise), checking its top-level chunks against the
// image, loading its textures, purging and destroying the tile.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "archive/Archive.h"
#include "map/MapInternal.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

QCritSect s_mapCritSect;

// Finds the chunk whose header lies at `offset` of the image: its tag must
// be `tag` and its payload must fit. Gives the payload and its size.
bool FindChunk(const CMapArea& area, uint32_t offset, uint32_t tag, uint8_t** payload, uint32_t* size) {
    MapChunkRef chunk;
    if (!MapChunkCursor(area.rawAreaData, area.rawSize).At(offset, chunk)) {
        CMap::ReportDataError(area.path, "chunk offset 0x%X lies outside the file", offset);
        return false;
    }
    if (chunk.tag != tag) {
        CMap::ReportDataError(area.path, "expected chunk %s at 0x%X", MapTagText(tag).text, offset);
        return false;
    }
    if (!chunk.Whole()) {
        CMap::ReportDataError(area.path, "chunk %s of %u bytes runs past the file end", MapTagText(tag).text,
                              chunk.size);
        return false;
    }
    *payload = area.rawAreaData + offset + MAP_CHUNK_HEADER;
    *size = chunk.size;
    return true;
}

}  // namespace

QCritSect& MapCritSect() { return s_mapCritSect; }

/// Refuses names that could leave the data folder, folds slashes.
bool MapNormaliseName(const char* file, const char* name, uint32_t avail, char* out, uint32_t outSize) {
    uint32_t n = 0;
    while (n < avail && name[n] != '\0') {
        ++n;
    }
    if (n == avail || n == 0 || n >= outSize) {
        CMap::ReportDataError(file, "a file name is empty, unterminated or too long");
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            CMap::ReportDataError(file, "a file name holds a control character");
            return false;
        }
        out[i] = c == '/' ? '\\' : char(c);
    }
    out[n] = '\0';
    bool bad = out[0] == '\\' || (n >= 2 && out[1] == ':');
    for (uint32_t i = 0; !bad && i + 1 < n + 1; ++i) {
        bool start = i == 0 || out[i - 1] == '\\';
        if (start && out[i] == '.' && out[i + 1] == '.' && (out[i + 2] == '\\' || out[i + 2] == '\0')) {
            bad = true;
        }
    }
    if (bad) {
        CMap::ReportDataError(file, "refused the file name \"%s\"", out);
        return false;
    }
    return true;
}

CChunkLayer::~CChunkLayer() {
    QASSERT(gxTexture == 0);
    freeLink.Unlink();
}

CMapArea::CMapArea() {}

/// The tile's reads and image must be gone; frees the image.
CMapArea::~CMapArea() {
    QASSERT(adtFile == 0);
    QASSERT(asyncObject == 0);
    CMap::FreeRawAreaData(rawAreaData);
    rawAreaData = nullptr;
    rawSize = 0;
    chunkLinkList.UnlinkAll();
}

/// Opens and reads the tile file into one buffer. While the map preloads the
/// tile is built at once; otherwise the read goes to the loader thread.
bool CMapArea::Load(const char* filePath) {
    QStrCopy(path, filePath, sizeof path);
    QFile* file = nullptr;
    if (!QFile::Open(path, &file) || file == nullptr) {
        CMap::ReportDataError(path, "cannot open the tile file");
        failed = true;
        return false;
    }
    QASSERT(rawAreaData == 0);
    rawSize = QFile::GetFileSize(file, nullptr);
    rawAreaData = CMap::AllocRawAreaData(rawSize);
    adtFile = file;
    if (CMap::bPreload) {
        s_mapCritSect.Enter();
        uint32_t got = 0;
        bool read = QFile::Read(file, rawAreaData, rawSize, &got, nullptr, nullptr) && got == rawSize;
        if (!read) {
            CMap::ReportDataError(path, "cannot read the tile file");
            failed = true;
        } else {
            Create();
        }
        QFile::Close(file);
        adtFile = nullptr;
        s_mapCritSect.Leave();
        return !failed;
    }
    asyncObject = AsyncFileReadCreateObject();
    QASSERT(asyncObject);
    asyncObject->file = file;
    asyncObject->offset = 0;
    asyncObject->buffer = rawAreaData;
    asyncObject->size = rawSize;
    asyncObject->userArg = this;
    asyncObject->userPostloadCallback = &CMapArea::AsyncCallback;
    asyncObject->lock = &s_mapCritSect;
    CMap::areaInfo[index].asyncObject = asyncObject;
    if (rawSize == 0) {
        // Nothing to read: finish now instead of queueing an empty read.
        AsyncFileReadDestroyObject(asyncObject);
        asyncObject = nullptr;
        CMap::areaInfo[index].asyncObject = nullptr;
        QFile::Close(adtFile);
        adtFile = nullptr;
        Create();
        return !failed;
    }
    AsyncFileReadObject(asyncObject);
    return true;
}

/// The loader's completion, on the main thread.
void CMapArea::AsyncCallback(void* param) {
    CMapArea* area = static_cast<CMapArea*>(param);
    QASSERT(area);
    CAsyncObject* object = area->asyncObject;
    area->asyncObject = nullptr;
    CMap::areaInfo[area->index].asyncObject = nullptr;
    area->Create();
    AsyncFileReadDestroyObject(object);
    if (area->adtFile != nullptr) {
        QFile::Close(area->adtFile);
        area->adtFile = nullptr;
    }
}

/// Checks the top level of the tile image and publishes the tile. A
/// malformed image is reported; the tile stays unpublished (skipped) until
/// it is purged.
bool CMapArea::Create() {
    QASSERT(CMap::bActive);
    QASSERT(rawAreaData);
    CMap::areaInfo[index].asyncObject = nullptr;
    failed = true;
    MapChunkRef mver;
    if (!MapChunkCursor(rawAreaData, rawSize).At(0, mver) || mver.tag != MapTags::MVER) {
        CMap::ReportDataError(path, "the tile file does not start with MVER");
        return false;
    }
    if (!mver.Whole()) {
        CMap::ReportDataError(path, "MVER runs past the file end");
        return false;
    }
    uint32_t mhdrAt = MAP_CHUNK_HEADER + mver.size;
    uint8_t* mhdr = nullptr;
    uint32_t mhdrSize = 0;
    if (!FindChunk(*this, mhdrAt, MapTags::MHDR, &mhdr, &mhdrSize)) {
        return false;
    }
    if (mhdrSize < 36) {
        CMap::ReportDataError(path, "MHDR holds %u bytes, fewer than its 36", mhdrSize);
        return false;
    }
    uint32_t base = mhdrAt + MAP_CHUNK_HEADER;
    auto at = [&](uint32_t word) -> uint32_t {
        uint32_t ofs = QLoadU32(mhdr + 4 + 4 * word);
        return ofs > UINT32_MAX - base ? UINT32_MAX : base + ofs;
    };
    uint8_t* p = nullptr;
    uint32_t n = 0;
    if (!FindChunk(*this, at(0), MapTags::MCIN, &p, &n)) {
        return false;
    }
    if (n < 256 * SMCHUNKINFO_SIZE) {
        CMap::ReportDataError(path, "MCIN holds %u bytes, fewer than 256 entries", n);
        return false;
    }
    chunkInfo = p;
    uint8_t* tex = nullptr;
    uint32_t texSize = 0;
    if (!FindChunk(*this, at(1), MapTags::MTEX, &tex, &texSize)) {
        return false;
    }
    if (!FindChunk(*this, at(2), MapTags::MMDX, &p, &n)) {
        return false;
    }
    doodadNames = reinterpret_cast<const char*>(p);
    doodadNamesSize = n;
    if (!FindChunk(*this, at(3), MapTags::MMID, &p, &n)) {
        return false;
    }
    doodadNameOffsets = p;
    doodadNameCount = n / 4;
    if (!FindChunk(*this, at(4), MapTags::MWMO, &p, &n)) {
        return false;
    }
    mapObjNames = reinterpret_cast<const char*>(p);
    mapObjNamesSize = n;
    if (!FindChunk(*this, at(5), MapTags::MWID, &p, &n)) {
        return false;
    }
    mapObjNameOffsets = p;
    mapObjNameCount = n / 4;
    if (!FindChunk(*this, at(6), MapTags::MDDF, &p, &n)) {
        return false;
    }
    doodadDefs = p;
    doodadDefCount = n / SMDOODADDEF_SIZE;
    if (!FindChunk(*this, at(7), MapTags::MODF, &p, &n)) {
        return false;
    }
    mapObjDefs = p;
    mapObjDefCount = n / SMMAPOBJDEF_SIZE;
    if (!LoadTextures(tex, texSize)) {
        return false;
    }
    failed = false;
    created = true;
    CMap::areaTable[index] = this;
    return true;
}

/// Loads the MTEX names in order; false (reported) on a bad name or more
/// than 96 textures, with every texture already taken released.
bool CMapArea::LoadTextures(const uint8_t* names, uint32_t size) {
    QASSERT(names);
    texIdCount = 0;
    texCount = 0;
    uint32_t pos = 0;
    while (pos < size) {
        const char* name = reinterpret_cast<const char*>(names + pos);
        uint32_t len = 0;
        while (pos + len < size && name[len] != '\0') {
            ++len;
        }
        if (pos + len == size) {
            CMap::ReportDataError(path, "MTEX ends inside a name");
            break;
        }
        if (len == 0) {
            pos += 1;
            continue;
        }
        char clean[260];
        if (!MapNormaliseName(path, name, len + 1, clean, sizeof clean)) {
            break;
        }
        if (CMap::enableSpecularTerrain) {
            char* dot = std::strrchr(clean, '.');
            if (dot == nullptr || len + 2 >= 260) {
                CMap::ReportDataError(path, "texture name \"%s\" has no extension or is too long", clean);
                break;
            }
            char ext[260];
            QStrCopy(ext, dot, sizeof ext);
            std::snprintf(dot, size_t(clean + sizeof clean - dot), "_s%s", ext);
        }
        if (texIdCount == kMaxTextures) {
            CMap::ReportDataError(path, "more than %u textures", kMaxTextures);
            break;
        }
        texIdTable[texIdCount++] = CMap::LoadTexture(clean);
        ++texCount;
        pos += len + 1;
    }
    if (pos < size) {
        for (uint32_t i = 0; i < texIdCount; ++i) {
            if (texIdTable[i] != nullptr) {
                HandleClose(reinterpret_cast<HOBJECT__*>(texIdTable[i]));
            }
            texIdTable[i] = nullptr;
        }
        texIdCount = 0;
        return false;
    }
    return true;
}

/// One map texture, shared by name; a file that cannot be read gives the
/// texture module's default. Without a graphics device there is none.
HTEXTURE__* CMap::LoadTexture(const char* fileName) {
    if (g_theGxDevicePtr == nullptr) {
        return nullptr;  // a headless map (tools, fuzzing) reads geometry only
    }
    CStatus status;
    uint32_t aniso = MapWorldParams().texMaxAnisotropy;
    CGxTexFlags flags(GxTex_LinearMipNearest, 1, 1, 0, 0, 0, aniso == 0 ? 1 : aniso);
    HTEXTURE__* texture = TextureCreate(fileName, flags, &status, 1);
    if (!status.IsEmpty()) {
        SysMsgAdd(status, 2);
    }
    return texture;
}

/// Releases the read, the chunks and the textures of the tile.
void CMapArea::Purge() {
    if (asyncObject != nullptr) {
        AsyncFileReadDestroyObject(asyncObject);
        asyncObject = nullptr;
        CMap::areaInfo[index].asyncObject = nullptr;
    }
    if (adtFile != nullptr) {
        QFile::Close(adtFile);
        adtFile = nullptr;
    }
    while (CMapBaseObjLink* link = chunkLinkList.Head()) {
        CMapChunk* chunk = static_cast<CMapChunk*>(link->owner);
        chunkTable[chunk->tileIndex] = nullptr;
        if (chunkInfo != nullptr) {
            QStoreU32(chunkInfo + chunk->tileIndex * SMCHUNKINFO_SIZE + 8, 0);
        }
        CMap::FreeBaseObjLink(link);
        chunk->Purge();
        CMap::FreeChunk(chunk);
    }
    for (uint32_t i = 0; i < texIdCount; ++i) {
        if (texIdTable[i] != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(texIdTable[i]));
            texIdTable[i] = nullptr;
        }
    }
    texIdCount = 0;
    while (CMapBaseObjLink* link = parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
}

/// The nearest liquid tile of each kind among this tile's chunks around the
/// point (the chunks within the radius counted in liquid tiles, a generous
/// bound): found flags, offsets from the point and squared lengths, which
/// are only lowered. Arrays are indexed by the tile's liquid kind (16).
void CMapArea::QueryLiquidSounds(const C3Vector& p, float radius, int* found, C3Vector* offsets, float* squared) const {
    const float steps = radius / MAP_CELL_SIZE;
    if (!(steps >= 0.0f && steps < 256.0f)) {
        return;  // no listener hears that far: nothing is searched
    }
    const int32_t n = int32_t(std::ceil(steps));
    const int32_t cx = int32_t(std::floor(0.03f * (MAP_CENTER - p.y)));
    const int32_t cy = int32_t(std::floor(0.03f * (MAP_CENTER - p.x)));
    // The point's chunk in this tile's own indices, which lie outside 0 to
    // 15 for a neighbouring tile: its chunks nearest the point are searched.
    const int32_t c = cx - chunkOriginX, r = cy - chunkOriginY;
    for (int32_t row = std::max(r - n, 0); row <= std::min(r + n, 15); ++row) {
        for (int32_t col = std::max(c - n, 0); col <= std::min(c + n, 15); ++col) {
            const CMapChunk* chunk = chunkTable[row * 16 + col];
            if (chunk == nullptr) {
                continue;
            }
            for (const CChunkLiquid* liquid : chunk->liquids) {
                if (liquid == nullptr) {
                    continue;
                }
                const float z = 0.5f * (liquid->minHeight + liquid->maxHeight);
                for (uint32_t j = 0; j < MD_LIQUID_NPOLY; ++j) {
                    for (uint32_t i = 0; i < MD_LIQUID_NPOLY; ++i) {
                        const uint32_t type = liquid->Tile(i, j) & 0x0F;
                        if (type == MAP_LIQUID_NONE) {
                            continue;
                        }
                        found[type] = 1;
                        const C3Vector point(chunk->chunkPos.x - MAP_CELL_SIZE * float(j),
                                             chunk->chunkPos.y - MAP_CELL_SIZE * float(i), z);
                        const C3Vector off = point - p;
                        const float sq = off.SquaredMag();
                        if (sq < squared[type]) {
                            squared[type] = sq;
                            offsets[type] = off;
                        }
                    }
                }
            }
        }
    }
}
