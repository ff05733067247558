// Doodads of tiles and map-object doodad sets: creation shared by (unique
// id, key), their models through the map's model table, bounds once the
// model has loaded, links to the map-object groups and chunks they stand in
// (chunks past the map's edge are left out), and purging.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/Bytes.h"
#include "map/Map.h"
#include "map/MapDoodadDef.h"
#include "map/MapInternal.h"
#include "map/MapModel.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "sound/Sound.h"

using namespace NVeltrax;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kCentre = 17066.666f;

std::unordered_map<uint64_t, CMapDoodadDef*>& Hash() {
    static std::unordered_map<uint64_t, CMapDoodadDef*> s_hash;
    return s_hash;
}

std::vector<CMapDoodadDef*>& Pending() {
    static std::vector<CMapDoodadDef*> s_pending;
    return s_pending;
}

bool CollisionVectorIntersect(HMODEL__* model, const C44Matrix& world, const C3Vector& p0, const C3Vector& p1,
                              float& fraction) {
    return ModelCollisionVectorIntersect(model, world, p0, p1, fraction) != 0;
}

// The model library answers an empty box for a model without collision data.
int GetCollisionExtents(HMODEL__* model, CAaBox& box) {
    ModelGetCollisionExtents(model, &box);
    const CAaBox none;
    return box.b.x != none.b.x || box.b.y != none.b.y || box.b.z != none.b.z || box.t.x != none.t.x ||
           box.t.y != none.t.y || box.t.z != none.t.z;
}

int GetBoundingSphere(HMODEL__* model, CAaSphere& sphere) { return ModelGetBounds(model, &sphere); }

int HitTestGeometry(HMODEL__* model, float scale, const C3Vector& start, const C3Vector& end, float* distance) {
    return ModelHitTestGeometry(model, scale, start, end, 0, distance);
}

// The model library's collision calls.
MAPDOODADMODELFUNCS ModelLibraryFuncs() {
    MAPDOODADMODELFUNCS funcs;
    funcs.AddCollisionFacets = ModelAddCollisionFacets;
    funcs.CollisionVectorIntersect = CollisionVectorIntersect;
    funcs.GetCollisionExtents = GetCollisionExtents;
    funcs.GetBoundingSphere = GetBoundingSphere;
    funcs.HitTestGeometry = HitTestGeometry;
    return funcs;
}

MAPDOODADMODELFUNCS s_modelFuncs = ModelLibraryFuncs();

uint64_t KeyOf(uint32_t id, uint32_t key) { return (uint64_t(id) << 32) | key; }

void LinkChild(MAPCHILDLIST& list, CMapBaseObj* parent, CMapBaseObj* owner) {
    CMapBaseObjLink* link = CMap::AllocBaseObjLink(owner);
    link->parent = parent;
    list.LinkNode(link, LINK_BEFORE, nullptr);
}

CMapDoodadDef* Enter(uint32_t id, uint32_t key) {
    CMapDoodadDef* d = CMap::AllocDoodadDef();
    d->uniqueId = id;
    d->key = key;
    d->flags = CMapBaseObj::Flag_LightsChanged;
    Hash()[KeyOf(id, key)] = d;
    Pending().push_back(d);
    return d;
}

void Collapse(CMapDoodadDef* d) {
    d->sphere = CAaSphere(d->position, 0.0f);
    d->aaBox = CAaBox(d->position, d->position);
    d->collideExt = d->aaBox;
}

// A finished sequence picks the next random variation.
int OnPickNextFidget(uint32_t sequence, void* model) {
    if (MapModelFuncs().ModelSetRandomSequenceFidget) {
        MapModelFuncs().ModelSetRandomSequenceFidget(static_cast<HMODEL__*>(model), sequence, 0);
    }
    return 1;
}

// The create flags of the world's settings: 0x2802 (names given, default
// model on failure), full alpha off 0x80, animation off 0x100, a blocking
// load 0x8000, anisotropic filtering 0x10000 with its level, else
// trilinear 0x1000.
uint32_t LoadFlags(int blocking) {
    const MAPWORLDPARAMS& params = MapWorldParams();
    uint32_t flags = 0x2802;
    if (params.enables & WORLD_ENABLE_NO_DOODAD_FULL_ALPHA) {
        flags |= 0x80;
    }
    if (params.enables & WORLD_ENABLE_NO_DOODAD_ANIM) {
        flags |= 0x100;
    }
    if (CMap::bPreload || blocking) {
        flags |= 0x8000;
    }
    if (params.texMaxAnisotropy > 1) {
        uint32_t log2 = 0;
        for (uint32_t v = params.texMaxAnisotropy >> 1; v != 0; v >>= 1) {
            ++log2;
        }
        flags |= 0x10000 | (log2 << 17);
    } else if (params.enables & WORLD_ENABLE_TRILINEAR) {
        flags |= 0x1000;
    }
    return flags;
}

// The model of a doodad, a failed load giving the default model; a
// blocking load when asked or while the map preloads.
void LoadModel(const char* fileName, CMapDoodadDef* d, int blocking = 0, const char* const* names = nullptr,
               uint32_t nameCount = 0) {
    char name[260];
    uint32_t len = 0;
    while (fileName[len] && len < 1024) {
        ++len;
    }
    if (!MapNormaliseName("doodad", fileName, len + 1, name, sizeof(name))) {
        return;  // refused names get no model: nothing is drawn or collides
    }
    static const char* s_stand[1] = {"Stand"};
    CModelCreate create = {};
    create.loadFlags = LoadFlags(blocking);
    // The creator's sequence names (a game object's placement hands its
    // list to its doodads), else the one name "Stand".
    create.sequenceNames = names != nullptr && nameCount != 0 ? names : s_stand;
    create.numSequenceNames = names != nullptr && nameCount != 0 ? nameCount : 1;
    const MAPMODELFUNCS& models = MapModelFuncs();
    d->model = models.ModelCreate(name, &create, nullptr);
    if (!d->model) {
        return;
    }
    if (models.ModelSetRandomSequenceFidget) {
        models.ModelSetRandomSequenceFidget(d->model, 0, 0);
    }
    if (models.ModelSetSeqFinishedHandler) {
        models.ModelSetSeqFinishedHandler(d->model, OnPickNextFidget, d->model);
    }
    if (models.ModelSetEventCallback) {
        models.ModelSetEventCallback(d->model, DoodadEventCallback, d, 0);
    }
    if (models.ModelSetLightSelectCallback) {
        models.ModelSetLightSelectCallback(d->model, reinterpret_cast<void*>(&CMapLights::SelectLightCallback), d, 1);
    }
}

// The sound entry id after an event's four-character code: decimal digits
// only, 0 when there are none or when they overflow.
int32_t EventSoundId(const char* event) {
    uint32_t n = 0;
    while (n < 4 && event[n] != '\0') {
        ++n;
    }
    if (n < 4 || event[4] < '0' || event[4] > '9') {
        return 0;
    }
    int64_t id = 0;
    for (const char* c = event + 4; *c >= '0' && *c <= '9'; ++c) {
        id = id * 10 + (*c - '0');
        if (id > 0x7FFFFFFF) {
            return 0;
        }
    }
    return int32_t(id);
}

}  // namespace

CMapDoodadDef::~CMapDoodadDef() {
    sceneLink.Unlink();
    if (soundHandle != 0) {
        SndInterfaceSharedUnregister(soundHandle);
        soundHandle = 0;
    }
}

void DoodadEventCallback(const char* event, const C3Vector& position, void* doodad, uint32_t /*param*/) {
    CMapDoodadDef* d = static_cast<CMapDoodadDef*>(doodad);
    if (event == nullptr || d == nullptr || event[0] != '$' || event[1] != 'D' || event[2] != 'S') {
        return;
    }
    if (event[3] == 'O') {
        const int32_t id = EventSoundId(event);
        if (id > 0) {
            SndInterfacePlaySound(id, position, -1, 1.0f);
        }
    } else if (event[3] == 'L' && d->soundHandle == 0) {
        const int32_t id = EventSoundId(event);
        if (id > 0) {
            d->soundHandle = SndInterfaceSharedRegister(id, d->position);
        }
    }
}

bool CMapDoodadDef::Drawable() const {
    return !(flags & Flag_Hidden) && (flags & Flag_Complete) && !pending && !sceneLink.IsLinked() &&
           (model || RenderCB);
}

/// The doodads linked to a chunk in view go to the scene's buckets.
void MapAddChunkDoodads(CMapChunk* chunk) {
    const MAPCHILDLIST& list = chunk->doodadDefLinkList;
    for (CMapBaseObjLink* link = list.Head(); link; link = list.Next(link)) {
        CMapDoodadDef* d = static_cast<CMapDoodadDef*>(link->owner);
        QASSERT(d);
        if (d->Drawable()) {
            MapSceneFuncs().AddDoodadDef(d);
        }
    }
}

void CMapDoodadDef::SetModelFuncs(const MAPDOODADMODELFUNCS* funcs) {
    s_modelFuncs = funcs ? *funcs : ModelLibraryFuncs();
}

const MAPDOODADMODELFUNCS& CMapDoodadDef::ModelFuncs() { return s_modelFuncs; }

CMapDoodadDef* CMapDoodadDef::Find(uint32_t id, uint32_t key) {
    auto it = Hash().find(KeyOf(id, key));
    return it == Hash().end() ? nullptr : it->second;
}

uint32_t CMapDoodadDef::Count() { return uint32_t(Hash().size()); }

uint32_t CMapDoodadDef::UpdateListCount() { return uint32_t(Pending().size()); }

/// The doodad of a tile record (file axes a = centre - y, b = z,
/// c = centre - x; rotations in degrees; scale in 1/1024).
CMapDoodadDef* CMapDoodadDef::Create(const char* fileName, const uint8_t* record, const C3Vector& origin) {
    uint32_t id = QLoadU32(record + 4);
    if (CMapDoodadDef* existing = Find(id, 0)) {
        return existing;
    }
    CMapDoodadDef* d = Enter(id, 0);
    const float a = QLoadF32(record + 8), b = QLoadF32(record + 12), c = QLoadF32(record + 16);
    d->position = C3Vector(origin.x - c, origin.y - a, origin.z + b);
    d->scale = float(QLoadU16(record + 32)) / 1024.0f;
    d->worldMat = C44Matrix();
    d->worldMat.Translate(d->position);
    d->worldMat.Rotate((QLoadF32(record + 24) / 360.0f) * kTwoPi + kPi, C3Vector(0, 0, 1), true);
    d->worldMat.Rotate((QLoadF32(record + 20) / 360.0f) * kTwoPi, C3Vector(0, 1, 0), true);
    d->worldMat.Rotate((QLoadF32(record + 28) / 360.0f) * kTwoPi, C3Vector(1, 0, 0), true);
    d->worldMat.Scale(d->scale);
    Collapse(d);
    LoadModel(fileName, d);
    return d;
}

CMapDoodadDef* CMapDoodadDef::CreateForMapObj(uint32_t index, const SMODoodadDef& record, const char* fileName,
                                              uint32_t key, const C44Matrix& placement, const char* const* names,
                                              uint32_t nameCount) {
    if (CMapDoodadDef* existing = Find(index, key)) {
        return existing;
    }
    CMapDoodadDef* d = Enter(index, key);
    d->scale = record.scale;
    d->rotation = record.orientation;
    d->localMat = C44Matrix();
    d->localMat.Translate(record.position);
    d->localMat.Rotate(record.orientation);
    d->localMat.Scale(record.scale);
    d->worldMat = d->localMat * placement;
    d->position = C3Vector(d->worldMat.m30, d->worldMat.m31, d->worldMat.m32);
    CMapLights::AdjustLightmap(record.color, d->directColor, 112, d->ambientColor, 96);
    Collapse(d);
    LoadModel(fileName, d, 0, names, nameCount);
    return d;
}

/// Bounds and collision extents from the model under the world matrix; the
/// sphere is the model's, moved by the matrix and grown by the scale.
void CMapDoodadDef::InitializeBounds() {
    CAaBox extents, collide;
    CAaSphere modelSphere(C3Vector(0.0f, 0.0f, 0.0f), 0.0f);
    if (model) {
        MapModelFuncs().ModelGetExtents(model, &extents);
        if (s_modelFuncs.GetCollisionExtents) {
            s_modelFuncs.GetCollisionExtents(model, collide);
        }
        if (s_modelFuncs.GetBoundingSphere && !s_modelFuncs.GetBoundingSphere(model, modelSphere)) {
            modelSphere = CAaSphere(C3Vector(0.0f, 0.0f, 0.0f), 0.0f);
        }
    }
    CWorldMath::TransformAABox(worldMat, extents, aaBox);
    CWorldMath::TransformAABox(worldMat, collide, collideExt);
    sphere.c = modelSphere.c * worldMat;
    sphere.r = modelSphere.r * scale;
}

void CMapDoodadDef::Update(const C44Matrix& parent) {
    if (!model) {
        return;
    }
    flags |= Flag_LightsChanged;
    worldMat = localMat * parent;
    position = C3Vector(worldMat.m30, worldMat.m31, worldMat.m32);
    if (soundHandle != 0) {
        SndInterfaceSharedSetPos(soundHandle, position);
    }
    InitializeBounds();
}

/// Doodads whose models have loaded: bounds (flag 0x200) and links.
void CMapDoodadDef::UpdatePending() {
    auto& pending = Pending();
    for (size_t i = 0; i < pending.size();) {
        CMapDoodadDef* d = pending[i];
        if (d->model && !MapModelFuncs().ModelIsLoaded(d->model, 1)) {
            ++i;
            continue;
        }
        if (d->model) {
            d->InitializeBounds();
        }
        d->pending = false;
        // A map-object doodad keeps the links of its groups, and one the
        // game added keeps the links to the ground it was given.
        if (d->key == 0 && !(d->GetType() & Type_WorldDoodad)) {
            d->Link();
        }
        if (!(d->flags & Flag_InteriorLit) && CMapQuery::QueryShadow(d->position)) {
            d->shadowFactor = 0.5f;
        }
        // Chunks grow to the doodads standing on them, so culling the chunk
        // box never hides a doodad taller than the ground.
        for (CMapBaseObjLink* link = d->parentLinkList.Head(); link; link = d->parentLinkList.Next(link)) {
            if (link->parent && (link->parent->GetType() & Type_Chunk)) {
                link->parent->aaBox.t.z = std::max(link->parent->aaBox.t.z, d->aaBox.t.z);
            }
        }
        // One without a model (a render object the game draws through its
        // callback) is complete once placed.
        d->flags |= Flag_LightsChanged | Flag_Complete;
        pending[i] = pending.back();
        pending.pop_back();
    }
}

/// Drops every link and links again: to the map-object groups it stands
/// in, else to the chunks under it.
void CMapDoodadDef::Link() {
    while (CMapBaseObjLink* link = parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
    if (!LinkToMapObjs()) {
        LinkToChunks();
    }
    shadowFactor = 1.0f;
    flags |= Flag_SunLit;
}

bool CMapDoodadDef::LinkToMapObjs() {
    bool floorBelow = false;
    float distance = 1.0f;
    const C3Vector start = position + C3Vector(0.0f, 0.0f, 1.5f);
    const C3Vector end = start - C3Vector(0.0f, 0.0f, 1000.0f);
    for (CMapObjDef* def : CMapObjDef::All()) {
        if (!def->mapObj || !def->aaBox.Overlaps(aaBox)) {
            continue;
        }
        CAaBox local;
        CWorldMath::TransformAABox(def->invMat, aaBox, local);
        const C3Vector l0 = start * def->invMat, l1 = end * def->invMat;
        for (CMapBaseObjLink* link = def->groupLinkList.Head(); link; link = def->groupLinkList.Next(link)) {
            CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
            CMapObjGroup* group = def->mapObj->GetGroup(g->groupIndex, 0);
            if (!group || !def->mapObj->TestGroupBounds(local, g->groupIndex, 1)) {
                continue;
            }
            if (!(group->flags & SMOGroup_Exterior)) {
                CWTriData::Reset();
                CWTriData tris;
                float t = distance;
                if (group->GetTris(tris, C3Segment(l0, l1), t, def, &def->mat, 0x4 | 0x80) && t < distance) {
                    distance = t;
                    floorBelow = true;
                }
            }
            LinkChild(g->doodadDefLinkList, g, this);
        }
    }
    return floorBelow;
}

/// The chunks under the doodad's box whose bottom is not above its top;
/// rows and columns past the map's edge are left out.
void CMapDoodadDef::LinkToChunks() {
    if (CMap::bDungeon) {
        return;
    }
    auto cell = [](float v) {
        float f = std::floor(0.03f * (kCentre - v));
        return f < -1.0f ? -1 : (f > 1024.0f ? 1024 : int32_t(f));
    };
    int32_t r0 = std::max(cell(aaBox.t.x), 0), r1 = std::min(cell(aaBox.b.x), 1023);
    int32_t c0 = std::max(cell(aaBox.t.y), 0), c1 = std::min(cell(aaBox.b.y), 1023);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            CMapArea* area = CMap::areaTable[(r >> 4) * 64 + (c >> 4)];
            CMapChunk* chunk = area ? area->chunkTable[(r & 15) * 16 + (c & 15)] : nullptr;
            if (chunk && aaBox.t.z >= chunk->aaBox.b.z) {
                LinkChild(chunk->doodadDefLinkList, chunk, this);
            }
        }
    }
}

/// Frees a doodad that nothing holds any more.
void CMapDoodadDef::Purge(CMapDoodadDef* d) {
    if (!d || d->refCount != 0) {
        return;
    }
    d->FreeCacheLights();
    if (d->model) {
        MapModelFuncs().ModelClose(d->model);
        d->model = nullptr;
    }
    d->sceneLink.Unlink();
    // Doodads the game added are in no hash: their (0, 0) may be a tile's.
    auto it = Hash().find(KeyOf(d->uniqueId, d->key));
    if (it != Hash().end() && it->second == d) {
        Hash().erase(it);
    }
    auto& pending = Pending();
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i] == d) {
            pending[i] = pending.back();
            pending.pop_back();
            break;
        }
    }
    CMap::FreeDoodadDef(d);
}

/// A doodad placed for a game object at a position and facing, under an id
/// of the map's own (counting down from -2) that no tile uses.
CMapDoodadDef* CMapDoodadDef::CreateForGame(const char* fileName, const C3Vector& position, float facing,
                                            int blocking) {
    QASSERT(fileName);
    const uint32_t id = uint32_t(CMap::uniqueId--);
    QASSERT(Find(id, 0) == nullptr);
    CMapDoodadDef* d = Enter(id, 0);
    d->position = position;
    d->scale = 1.0f;
    d->worldMat = C44Matrix();
    d->worldMat.Translate(position);
    d->worldMat.Rotate(facing, C3Vector(0, 0, 1), true);
    Collapse(d);
    LoadModel(fileName, d, blocking);
    return d;
}

/// Places a game object's doodad afresh: every flag but "lights changed"
/// is dropped (hidden and collision-off included), bounds from the model
/// once it has loaded, then linked again.
void CMapDoodadDef::UpdateDoodadDef(CMapDoodadDef* d, const C3Vector& position, float facing) {
    QASSERT(d);
    d->flags = Flag_LightsChanged;
    d->position = position;
    d->scale = 1.0f;
    d->worldMat = C44Matrix();
    d->worldMat.Translate(position);
    d->worldMat.Rotate(facing, C3Vector(0, 0, 1), true);
    if (d->soundHandle != 0) {
        SndInterfaceSharedSetPos(d->soundHandle, position);
    }
    if (d->model && MapModelFuncs().ModelIsLoaded(d->model, 1)) {
        d->InitializeBounds();
        d->flags |= Flag_Complete;
    } else {
        Collapse(d);
    }
    d->Link();
}

void CMapDoodadDef::AddToUpdateList(CMapDoodadDef* d) {
    QASSERT(d);
    d->pending = true;
    auto& pending = Pending();
    if (std::find(pending.begin(), pending.end(), d) == pending.end()) {
        pending.push_back(d);
    }
}

void CMap::EnableDoodadFullAlpha(int enable) {
    const MAPMODELFUNCS& models = MapModelFuncs();
    if (!models.ModelEnableFullAlpha) {
        return;
    }
    for (auto& [k, d] : Hash()) {
        if (d->model) {
            models.ModelEnableFullAlpha(d->model, enable);
        }
    }
}

void CMapDoodadDef::PurgeAll() {
    std::vector<CMapDoodadDef*> all;
    for (auto& [k, d] : Hash()) {
        all.push_back(d);
    }
    for (CMapDoodadDef* d : all) {
        if (d->GetType() & Type_WorldDoodad) {
            continue;
        }
        while (CMapBaseObjLink* link = d->parentLinkList.Head()) {
            CMap::FreeBaseObjLink(link);
        }
        Purge(d);
    }
}

/// The group's doodads of set 0 and of the placement's set; one doodad
/// shared by an interior and an exterior group ends exterior.
void MapObjCreateGroupDoodads(CMapObjDef* def, CMapObjDefGroup* g) {
    CMapObj* obj = def->mapObj;
    const CMapObjGroup* group = obj->GetGroup(g->groupIndex, 0);
    if (!group) {
        return;
    }
    for (uint16_t index : group->doodadRefs) {
        int set = obj->GetDoodadSet(index);
        if (set != 0 && (set < 0 || uint32_t(set) != def->doodadSet)) {
            continue;
        }
        const SMODoodadDef& record = obj->doodadDefs[index];
        CMapDoodadDef* d = CMapDoodadDef::CreateForMapObj(index, record, &obj->doodadNames[record.nameOffset],
                                                          def->uniqueId + 1, def->mat, def->names, def->nameCount);
        d->guid = def->guid;
        LinkChild(g->doodadDefLinkList, g, d);
        if ((g->flags & CMapObjDefGroup::Flag_Interior) && !(d->flags & CMapBaseObj::Flag_SunLit)) {
            d->flags |= CMapBaseObj::Flag_InteriorLit;
        } else {
            d->shadowFactor = 1.0f;
            d->flags = uint16_t((d->flags | CMapBaseObj::Flag_SunLit) & ~CMapBaseObj::Flag_InteriorLit);
        }
    }
    g->flags |= CMapObjDefGroup::Flag_DoodadsCreated;
}
