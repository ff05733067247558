// Map-object placements: creation from tile and whole-map records (shared
// by unique id) and for game objects, the first set-up once the map object
// is loaded (world bounds and one placement group per group), the per-frame
// update that reads group files near the viewer and keeps them alive, moves
// and purges. The placement table keeps creation order, which is the order
// of every query over placements.

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/Bytes.h"
#include "map/Map.h"
#include "map/MapChunk.h"
#include "map/MapDoodadDef.h"
#include "map/MapInternal.h"
#include "map/MapObjDef.h"
#include "map/MapScene.h"

using namespace NVeltrax;


namespace {

// The static is built on first call, so no start-up order matters. Each placement stands here
// exactly as long as it stands in ById(): Enter adds to both and Purge removes from both.
std::vector<CMapObjDef*>& Table() {
    static std::vector<CMapObjDef*> s_table;
    return s_table;
}

std::unordered_map<uint32_t, CMapObjDef*>& ById() {
    static std::unordered_map<uint32_t, CMapObjDef*> s_byId;
    return s_byId;
}

// Runs last in both Create functions, because UpdateAll asserts a map object on every entry it
// meets. The id must not be in use: the map entry would be overwritten, and the earlier placement
// would stay in the table but no longer be found.
void Enter(CMapObjDef* def) {
    Table().push_back(def);
    ById()[def->uniqueId] = def;
}

// In a link, `owner` is the child and `parent` the holder of the list. That is why walks over
// these lists cast link->owner to the child's type.
void LinkChild(MAPCHILDLIST& list, CMapBaseObj* parent, CMapBaseObj* owner) {
    CMapBaseObjLink* link = CMap::AllocBaseObjLink(owner);
    link->parent = parent;
    list.LinkNode(link, LINK_BEFORE, nullptr);
}

// Frees the links only; the linked objects live on. The loop ends because freeing a link also
// takes it off the list.
void FreeChildren(MAPCHILDLIST& list) {
    while (CMapBaseObjLink* link = list.Head()) {
        CMap::FreeBaseObjLink(link);
    }
}

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

}  // namespace

// The scene link is embedded in the group, so it leaves its list here; otherwise the list would
// keep pointing into a destroyed object.
CMapObjDefGroup::~CMapObjDefGroup() { sceneLink.Unlink(); }

CMapObjDef::~CMapObjDef() { sceneLink.Unlink(); }

/// The placement of a record: position, box and matrix in the file axes
/// (a = centre - y, b = z, c = centre - x), rotations in degrees.
CMapObjDef* CMapObjDef::Create(const char* fileName, const uint8_t* record, const C3Vector& offset) {
    QASSERT(fileName && record);
    uint32_t id = QLoadU32(record + 4);
    // A second chunk naming the same id gets the first placement back, and its own file name,
    // record and offset are ignored. No link is made here; that is the caller's part.
    if (CMapObjDef* existing = Find(id)) {
        return existing;
    }
    // Position, rotation and extents (12 floats from byte 8) must be finite
    // and on a scale a map holds; a damaged record is placed at the origin
    // of its frame, unturned and without extent, with a message.
    uint8_t checked[SMMAPOBJDEF_SIZE];
    // Works on a copy because the caller's record is read-only and a damaged one is blanked below.
    std::memcpy(checked, record, sizeof checked);
    for (uint32_t at = 8; at < 56; at += 4) {
        float v = QLoadF32(checked + at);
        // The finite test is needed besides the range test, since a NaN compares false with any
        // limit. One bad float clears all 48 bytes, while the id, name index and the two sets
        // after them are kept.
        if (!std::isfinite(v) || std::fabs(v) > 1.0e6f) {
            CMap::ReportDataError(fileName, "placement %u has a bad position, rotation or extent", id);
            std::memset(checked + 8, 0, 48);
            break;
        }
    }
    record = checked;
    CMapObjDef* def = CMap::AllocMapObjDef();
    def->uniqueId = id;
    def->nameIndex = QLoadU32(record);
    const float a = QLoadF32(record + 8), b = QLoadF32(record + 12), c = QLoadF32(record + 16);
    const float r0 = QLoadF32(record + 20), r1 = QLoadF32(record + 24), r2 = QLoadF32(record + 28);
    // With a centre of 17066.666 in x and y, a record of a = 17000, b = 50, c = 17100 lands at x =
    // -33.334, y = 66.666, z = 50.
    def->position = C3Vector(offset.x - c, offset.y - a, offset.z + b);
    C3Vector e0(offset.x - QLoadF32(record + 40), offset.y - QLoadF32(record + 32), offset.z + QLoadF32(record + 36));
    C3Vector e1(offset.x - QLoadF32(record + 52), offset.y - QLoadF32(record + 44), offset.z + QLoadF32(record + 48));
    // Subtracting from the offset reverses the order of x and y: file values 10 and 20 at offset 0
    // become -10 and -20. The corners are therefore sorted again per axis. This box lets UpdateAll
    // test the placement before its map object is loaded.
    def->aaBox = CAaBox(C3Vector::Min(e0, e1), C3Vector::Max(e0, e1));
    def->mat = C44Matrix();
    def->mat.Translate(def->position);
    // The three turns do not commute, so their order is part of the format. The half turn is added
    // to the middle angle only: r1 = 90 gives 1.5708 + 3.1416 = 4.7124 radians.
    def->mat.Rotate((r1 / 360.0f) * kTwoPi + kPi, C3Vector(0.0f, 0.0f, 1.0f), true);
    def->mat.Rotate((r0 / 360.0f) * kTwoPi, C3Vector(0.0f, 1.0f, 0.0f), true);
    def->mat.Rotate((r2 / 360.0f) * kTwoPi, C3Vector(1.0f, 0.0f, 0.0f), true);
    // Must follow the last rotation; any later change of `mat` has to renew the inverse too, as
    // Move does.
    def->invMat = def->mat.AffineInverse();
    def->sphere.c = def->aaBox.Center();
    // The radius reaches from the centre to a corner: a flat box of 6 by 8 gives 5.
    def->sphere.r = (def->aaBox.t - def->sphere.c).Mag();
    def->doodadSet = QLoadU16(record + 58);
    def->nameSet = QLoadU16(record + 60);
    // Does not wait for the file, so the bounds stay the record's until FirstSetUp. Purge gives
    // this reference back.
    def->mapObj = CMapObj::Create(fileName);
    Enter(def);
    return def;
}

/// A placement for a game object at a position and facing (radians).
CMapObjDef* CMapObjDef::Create(const char* fileName, const C3Vector& position, float facing, int wait) {
    QASSERT(fileName);
    // The map's one descending counter of its own ids (shared with the
    // whole-map building).
    uint32_t id = uint32_t(CMap::uniqueId--);
    // Ids from file records share the same key space, so taken ones are skipped: with the counter
    // at 500 and 500 in use, the placement gets 499.
    while (Find(id)) {
        id = uint32_t(CMap::uniqueId--);
    }
    CMapObjDef* def = CMap::AllocMapObjDef();
    def->uniqueId = id;
    def->mapObj = CMapObj::Create(fileName);
    // Waiting gives real bounds straight away. Without it the placement may start as a point at
    // its position, which FirstSetUp later replaces.
    if (wait && !def->mapObj->IsLoaded()) {
        def->mapObj->WaitLoad();
    }
    def->position = position;
    def->mat = C44Matrix();
    def->mat.Translate(position);
    def->mat.Rotate(facing, C3Vector(0.0f, 0.0f, 1.0f), true);
    def->invMat = def->mat.AffineInverse();
    def->SetBoundsFromMapObj();
    Enter(def);
    return def;
}

CMapObjDef* CMapObjDef::Find(uint32_t uniqueId) {
    // Uses find rather than the index operator, which would insert a null entry for each unknown
    // id.
    auto it = ById().find(uniqueId);
    return it == ById().end() ? nullptr : it->second;
}

// This is the live table, not a copy: creating or purging a placement while looping over it
// invalidates the loop.
const std::vector<CMapObjDef*>& CMapObjDef::All() { return Table(); }

/// World bounds from the map object's, or the position alone while it loads.
void CMapObjDef::SetBoundsFromMapObj() {
    // A failed load also takes the point branch, even for a record that brought its own box. The
    // sphere's radius is carried over unchanged because `mat` holds only a translation and
    // rotations, no scale.
    if (mapObj && mapObj->IsLoaded() && !mapObj->LoadFailed()) {
        CAaBox local;
        mapObj->GetBounds(local);
        CWorldMath::TransformAABox(mat, local, aaBox);
        CAaSphere s;
        mapObj->GetBounds(s);
        sphere = CAaSphere(s.c * mat, s.r);
    } else {
        aaBox = CAaBox(position, position);
        sphere = CAaSphere(position, 0.0f);
    }
}

// Needs a loaded map object and must run once per placement: CreateGroups does not look for
// existing groups, so a second run would link a second set. UpdateAll guards this with
// Flag_Complete. The ambient colour is set before the groups because they copy it.
void CMapObjDef::FirstSetUp() {
    QASSERT(mapObj);
    flags |= Flag_Complete;
    SetBoundsFromMapObj();
    ambColor = mapObj->GetAmbientColor();
    CreateGroups();
}

/// One placement group per group, with the group's world bounds.
void CMapObjDef::CreateGroups() {
    for (uint32_t i = 0; i < mapObj->GroupCount(); ++i) {
        CMapObjDefGroup* g = CMap::AllocMapObjDefGroup();
        g->owner = this;
        g->groupIndex = i;
        g->ambColor = ambColor;
        CAaBox local;
        mapObj->GetGroupBounds(local, i);
        CWorldMath::TransformAABox(mat, local, g->aaBox);
        CAaSphere s;
        mapObj->GetGroupBounds(s, i);
        g->sphere = CAaSphere(s.c * mat, s.r);
        // A plain assignment: the group is either exterior or interior, and the lights and doodads
        // bits start clear so that UpdateAll builds both once the group's file is loaded.
        g->flags = SMOGroupIsExterior(mapObj->GetGroupFlags(i)) ? CMapObjDefGroup::Flag_Exterior
                                                                : CMapObjDefGroup::Flag_Interior;
        LinkChild(groupLinkList, this, g);
    }
}

// Returns null for an index without a group, and for every index before FirstSetUp has run.
CMapObjDefGroup* CMapObjDef::GetDefGroup(uint32_t groupIndex) const {
    for (CMapBaseObjLink* link = groupLinkList.Head(); link; link = groupLinkList.Next(link)) {
        CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
        if (g->groupIndex == groupIndex) {
            return g;
        }
    }
    return nullptr;
}

// Looks at the placement's whole world box only, not at its groups or their geometry.
bool CMapObjDef::TestAABox(const C3Vector& p0, const C3Vector& p1) const {
    return CWorldMath::VectorIntersectAABox2(aaBox, p0, p1);
}

/// Moves a game object's placement; groups whose data is not loaded keep
/// their old bounds until it is.
void CMapObjDef::Move(const C3Vector& p, float facing) {
    position = p;
    mat = C44Matrix();
    mat.Translate(p);
    mat.Rotate(facing, C3Vector(0.0f, 0.0f, 1.0f), true);
    invMat = mat.AffineInverse();
    // Reads `position` and `mat`, so both must already hold the new values.
    SetBoundsFromMapObj();
    if (!mapObj || !mapObj->IsLoaded()) {
        return;
    }
    for (CMapBaseObjLink* link = groupLinkList.Head(); link; link = groupLinkList.Next(link)) {
        CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
        if (!mapObj->IsGroupLoaded(g->groupIndex)) {
            continue;
        }
        CAaBox local;
        mapObj->GetGroupBounds(local, g->groupIndex);
        CWorldMath::TransformAABox(mat, local, g->aaBox);
        CAaSphere s;
        mapObj->GetGroupBounds(s, g->groupIndex);
        g->sphere = CAaSphere(s.c * mat, s.r);
        CMapLights::MoveMapObjDefLights(this, g);
        g->Update(mat);
    }
}

// Doodads are placed anew from the matrix, but entities are only marked for relighting; their own
// positions are not touched here.
void CMapObjDefGroup::Update(const C44Matrix& placement) {
    flags |= Flag_LightsDirty;
    for (CMapBaseObjLink* l = doodadDefLinkList.Head(); l; l = doodadDefLinkList.Next(l)) {
        static_cast<CMapDoodadDef*>(l->owner)->Update(placement);
    }
    for (CMapBaseObjLink* l = entityLinkList.Head(); l; l = entityLinkList.Next(l)) {
        l->owner->flags |= CMapBaseObj::Flag_LightsChanged;
    }
}

// The parameter `flags` hides the placement's member of the same name, so the caller's value goes
// to the models. Doodads without a model are passed over, and the request is not kept for them.
void CMapObjDef::SetSequence(uint32_t sequence, uint32_t flags) {
    const MAPMODELFUNCS& models = MapModelFuncs();
    if (!models.ModelSetRandomSequenceFidget) {
        return;
    }
    for (CMapBaseObjLink* link = groupLinkList.Head(); link; link = groupLinkList.Next(link)) {
        CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
        for (CMapBaseObjLink* l = g->doodadDefLinkList.Head(); l; l = g->doodadDefLinkList.Next(l)) {
            HMODEL__* model = static_cast<CMapDoodadDef*>(l->owner)->model;
            if (!model) {
                continue;
            }
            // Only error code 1 leads to the retry with sequence 0; after any other failure the
            // model is left as it is.
            if (!models.ModelSetRandomSequenceFidget(model, sequence, flags) && QErrGetLastError() == 1) {
                models.ModelSetRandomSequenceFidget(model, 0, flags);
            }
        }
    }
}

void CMapObjDef::SetSequenceFinishedHandler(MODELSEQFINISHED handler, void* param) {
    const MAPMODELFUNCS& models = MapModelFuncs();
    if (!models.ModelSetSeqFinishedHandler) {
        return;
    }
    for (CMapBaseObjLink* link = groupLinkList.Head(); link; link = groupLinkList.Next(link)) {
        CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
        for (CMapBaseObjLink* l = g->doodadDefLinkList.Head(); l; l = g->doodadDefLinkList.Next(l)) {
            HMODEL__* model = static_cast<CMapDoodadDef*>(l->owner)->model;
            if (model) {
                models.ModelSetSeqFinishedHandler(model, handler, param ? param : model);
            }
        }
    }
}

/// The per-frame placement update (see the header).
void CMapObjDef::UpdateAll(const CAaBox& objectBounds, const CAaBox& groupBounds) {
    // Iterates the live table, so nothing called in this loop may create or purge a placement.
    for (CMapObjDef* def : Table()) {
        CMapObj* mapObj = def->mapObj;
        QASSERT(mapObj);
        if (def->aaBox.Overlaps(objectBounds)) {
            if (!mapObj->IsLoaded()) {
                mapObj->WaitLoad();
            }
            if (!(def->flags & Flag_Complete)) {
                def->FirstSetUp();
            }
        }
        // Runs even when the placement's own box is out of range, as each group is tested by
        // itself below. Before FirstSetUp the list is empty.
        for (CMapBaseObjLink* link = def->groupLinkList.Head(); link; link = def->groupLinkList.Next(link)) {
            CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
            CMapObjGroup* group = mapObj->GetGroup(g->groupIndex, 1);
            if (!group || !g->aaBox.Overlaps(objectBounds)) {
                continue;
            }
            group->idleTime = 30.0f;
            // Two distances work together: inside the object bounds a read is only started, and
            // inside the smaller reach of the group bounds the frame waits for it. A pending read
            // is not issued again, and a failed group is not retried.
            if (!group->loaded && !group->failed) {
                if (!group->asyncObject) {
                    mapObj->ReadGroup(g->groupIndex, 0);
                }
                if (g->aaBox.Overlaps(groupBounds)) {
                    mapObj->WaitLoadGroup(g->groupIndex);
                }
            }
            // `loaded` is tested afresh, so a group just waited for gets its lights and doodads in
            // the same frame.
            if (group->loaded && !(g->flags & CMapObjDefGroup::Flag_LightsCreated)) {
                CMapLights::CreateMapObjDefLights(def, g);
            }
            if (group->loaded && !(g->flags & CMapObjDefGroup::Flag_DoodadsCreated)) {
                MapObjCreateGroupDoodads(def, g);
            }
        }
    }
}

/// Frees an unreferenced placement with its groups and its map-object
/// reference; a referenced one is left alone.
void CMapObjDef::Purge(CMapObjDef* def) {
    QASSERT(def);
    // Callers drop their own link first, as PurgeChunkRefs does, so a count above zero means
    // another holder remains.
    if (def->refCount != 0) {
        return;
    }
    // The scene and the current-placement pointer must let go before the memory does.
    MapSceneFuncs().ForgetMapObjDef(def);
    if (CMapObj::curMapObjDef == def) {
        CMapObj::curMapObjDef = nullptr;
    }
    while (CMapBaseObjLink* link = def->groupLinkList.Head()) {
        // The group is taken from the link before the link is freed. Its three child lists are
        // then emptied before the group itself goes.
        CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
        CMap::FreeBaseObjLink(link);
        while (CMapBaseObjLink* d = g->doodadDefLinkList.Head()) {
            CMapDoodadDef* doodad = static_cast<CMapDoodadDef*>(d->owner);
            CMap::FreeBaseObjLink(d);
            // World doodads lose only their link to this group and live on; the others are offered
            // to their own Purge.
            if (!(doodad->GetType() & Type_WorldDoodad)) {
                CMapDoodadDef::Purge(doodad);
            }
        }
        FreeChildren(g->entityLinkList);
        FreeChildren(g->lightLinkList);
        CMap::FreeMapObjDefGroup(g);
    }
    CMapLights::DestroyMapObjDefLights(def);
    if (def->mapObj) {
        CMapObj::Delete(def->mapObj);
        def->mapObj = nullptr;
    }
    auto& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == def) {
            // Erasing in place keeps the creation order, which moving the last entry into the gap
            // would break.
            table.erase(table.begin() + long(i));
            break;
        }
    }
    // Needs the id, so it comes before the placement is freed. After it, a record with this id
    // creates a new placement.
    ById().erase(def->uniqueId);
    CMap::FreeMapObjDef(def);
}

/// Frees every placement nothing holds any more.
void CMapObjDef::PurgeAll() {
    // Purge erases from the live table, so the loop needs a copy. With A, B, C, erasing A moves B
    // into slot 0, and a walk going on at slot 1 would miss it.
    std::vector<CMapObjDef*> copy = Table();
    for (CMapObjDef* def : copy) {
        Purge(def);
    }
}

namespace {

// A chunk's map-object references become links of the chunk to placements
// shared by unique id; the placement is purged when the last chunk goes.
void CreateChunkRefs(CMapChunk* chunk, CMapArea* area, const uint8_t* refs, uint32_t nDoodadRefs,
                     uint32_t nMapObjRefs) {
    const C3Vector centre(17066.666f, 17066.666f, 0.0f);
    for (uint32_t i = 0; i < nDoodadRefs; ++i) {
        uint32_t index = QLoadU32(refs + 4 * i);
        const uint8_t* record = area->doodadDefs + SMDOODADDEF_SIZE * index;
        uint32_t nameOffset = QLoadU32(area->doodadNameOffsets + 4 * QLoadU32(record));
        char name[260];
        if (MapNormaliseName(area->path, area->doodadNames + nameOffset, area->doodadNamesSize - nameOffset, name,
                             sizeof(name))) {
            // The chunk that names the doodad holds it from the start (its
            // model may still load); the links follow its bounds once loaded.
            if (CMapDoodadDef* doodad = CMapDoodadDef::Create(name, record, centre)) {
                LinkChild(chunk->doodadDefLinkList, chunk, doodad);
                doodad->flags |= CMapBaseObj::Flag_SunLit;
                doodad->shadowFactor = 1.0f;
            }
        }
    }
    for (uint32_t i = 0; i < nMapObjRefs; ++i) {
        // Map-object references follow the doodad references in one array of 32-bit indices: after
        // 3 doodad references the first one is at byte 12.
        uint32_t index = QLoadU32(refs + 4 * (nDoodadRefs + i));
        // Index 2 picks the record at byte 128; its first word picks an entry of the offset table,
        // which in turn points into the name block.
        const uint8_t* record = area->mapObjDefs + SMMAPOBJDEF_SIZE * index;
        uint32_t nameIndex = QLoadU32(record);
        uint32_t nameOffset = QLoadU32(area->mapObjNameOffsets + 4 * nameIndex);
        char name[260];
        if (!MapNormaliseName(area->path, area->mapObjNames + nameOffset, area->mapObjNamesSize - nameOffset, name,
                              sizeof(name))) {
            continue;
        }
        CMapObjDef* def = CMapObjDef::Create(name, record, centre);
        // Every chunk adds its own link to the shared placement, so a building across two chunks
        // has two links and one placement.
        LinkChild(chunk->mapObjDefLinkList, chunk, def);
    }
}

void PurgeChunkRefs(CMapChunk* chunk) {
    while (CMapBaseObjLink* link = chunk->doodadDefLinkList.Head()) {
        CMapDoodadDef* doodad = static_cast<CMapDoodadDef*>(link->owner);
        // The link goes before the Purge call, which would otherwise find the object still
        // referenced and leave it. For a placement shared by two chunks, the first chunk's purge
        // changes nothing and the second frees it.
        CMap::FreeBaseObjLink(link);
        if (!(doodad->GetType() & CMapBaseObj::Type_WorldDoodad)) {
            CMapDoodadDef::Purge(doodad);
        }
    }
    while (CMapBaseObjLink* link = chunk->mapObjDefLinkList.Head()) {
        CMapObjDef* def = static_cast<CMapObjDef*>(link->owner);
        CMap::FreeBaseObjLink(link);
        CMapObjDef::Purge(def);
    }
}

}  // namespace

// Chunks reach this code only through these two pointers. They belong together, since `purge`
// undoes the links that `create` makes.
void CMapObjDef::InstallChunkHooks() {
    CMapChunk::refsHooks.create = CreateChunkRefs;
    CMapChunk::refsHooks.purge = PurgeChunkRefs;
}
