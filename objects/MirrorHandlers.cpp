// Field-change handlers: registration on a type or one object, saving the
// previous values before a values part is applied, and calling the handlers
// of the ranges that changed.

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "objects/ObjMgrInternal.h"
#include "objects/items/Container_C.h"
#include "objects/appearance/Corpse_C.h"
#include "objects/gameobj/DynamicObject_C.h"
#include "objects/player/Player_C.h"

namespace {

// One list per type id and word of that type's own block.
MIRRORHANDLERLIST s_typeHandlers[NUM_CLIENT_OBJECT_TYPES][PLAYER_BLOCK_WORDS];
// Per block, the words whose type list is not empty (rebuilt when changed).
std::vector<uint16_t> s_typeWords[NUM_CLIENT_OBJECT_TYPES];
bool s_typeWordsDirty[NUM_CLIENT_OBJECT_TYPES];
// Grows with every change of the type registrations.
uint32_t s_typeGeneration = 0;
uint32_t s_typeHandlerCount[NUM_CLIENT_OBJECT_TYPES];
// How many objects hold handlers of their own, and a count that grows with
// every change of those registrations: while none holds any, a walk of type
// handlers need not read the object's own count.
uint32_t s_ownHandlerObjects = 0;
uint32_t s_ownGeneration = 0;

bool HasOwnHandlers(const CGObject_C* object) { return s_ownHandlerObjects != 0 && object->m_objHandlerCount != 0; }

using RUNNINGLIST = TQExplicitList<CMirrorHandler, QLIST_OFFSET_UNSET>;

void UpdateTypeHasHandlers();

const std::vector<uint16_t>& TypeWords(uint32_t block) {
    if (s_typeWordsDirty[block]) {
        s_typeWords[block].clear();
        for (uint32_t i = 0; i < BlockWords(block); ++i) {
            if (s_typeHandlers[block][i].Head() != nullptr) {
                s_typeWords[block].push_back(uint16_t(i));
            }
        }
        s_typeWordsDirty[block] = false;
    }
    return s_typeWords[block];
}

CMirrorHandler* Assign(MIRRORHANDLERLIST* list, uint32_t dataOffset, uint32_t savedOffset, uint32_t length,
                       MIRRORHANDLER handler, void* param, uint32_t priority) {
    CMirrorHandler* record = new CMirrorHandler();
    record->handler = handler;
    record->param = param;
    record->dataOffset = dataOffset;
    record->savedOffset = savedOffset;
    record->length = length;
    record->priority = priority;
    list->LinkNode(record, LINK_BEFORE, nullptr);
    return record;
}

// Removes the first record with the handler and parameter; one being
// called is only marked and goes after its call. A marked record is no
// longer registered: a second unset finds the next one.
bool Unassign(MIRRORHANDLERLIST* list, MIRRORHANDLER handler, void* param) {
    for (CMirrorHandler* r = list->Head(); r != nullptr; r = list->Next(r)) {
        if (r->handler == handler && r->param == param && !r->removeMark) {
            if (r->inCall) {
                r->removeMark = 1;
            } else {
                r->m_link.Unlink();
                r->m_runLink.Unlink();
                delete r;
            }
            return true;
        }
    }
    return false;
}

// Every word of a watched range must keep a previous value, in consecutive
// slots, so the range's saved copy is one run of bytes.
void CheckRange(uint32_t block, uint32_t offset, uint32_t length) {
    uint32_t first = offset / 4;
    uint32_t last = (offset + (length ? length : 1) - 1) / 4;
    int32_t base = BlockSavedIndex(block, first);
    for (uint32_t w = first; w <= last && base >= 0; ++w) {
        if (BlockSavedIndex(block, w) != base + int32_t(w - first)) {
            QErrDisplayErrorFmt(QERR_ASSERTION, "MirrorHandlers", __LINE__, false, 1,
                                "Mirror handler attempted to reference data not marked as mirrored "
                                "(block %u, index %u)",
                                block, w);
            return;
        }
    }
}

uint32_t BlockOfType(uint32_t typeId) { return typeId < NUM_CLIENT_OBJECT_TYPES ? typeId : ID_OBJECT; }

// Whether an object's field count and saved area are not those of its type
// id's table: the active player's, or a type id outside the table.
bool OutsideTypeTable(const CGObject_C* object) {
    uint32_t typeId = object->GetTypeID();
    return typeId >= NUM_CLIENT_OBJECT_TYPES ||
           (typeId == ID_PLAYER && static_cast<const CGPlayer_C*>(object)->IsActivePlayer());
}

// The bytes of an object's saved area; every type id's but the active
// player's read once.
uint32_t SavedBytes(const CGObject_C* object) {
    static const auto bytes = [] {
        std::array<uint32_t, NUM_CLIENT_OBJECT_TYPES> b{};
        for (uint32_t t = 0; t < NUM_CLIENT_OBJECT_TYPES; ++t) {
            b[t] = 4 * ObjectSavedCount(t, false);
        }
        return b;
    }();
    uint32_t typeId = object->GetTypeID();
    if (typeId >= NUM_CLIENT_OBJECT_TYPES ||
        (typeId == ID_PLAYER && static_cast<const CGPlayer_C*>(object)->IsActivePlayer())) {
        return 4 * ObjectSavedCount(typeId, typeId == ID_PLAYER);
    }
    return bytes[typeId];
}

// A saved copy of a range that is not one whole word (off the common path).
[[gnu::noinline]] void SaveBytes(uint8_t* saved, const uint8_t* data, uint32_t length) {
    std::memmove(saved, data, length);
}

// Whether a record's saved copy lies inside a saved area of `savedBytes`.
bool SavedFits(uint32_t savedBytes, const CMirrorHandler* r) { return r->savedOffset + r->length <= savedBytes; }

// Whether a watched range's bytes differ from its saved copy; one word, the
// common case, without a call.
bool RangeChanged(const uint8_t* data, const uint8_t* saved, uint32_t length) {
    if (length == 4) {
        return QLoadU32(data) != QLoadU32(saved);
    }
    return std::memcmp(data, saved, length) != 0;
}

void SaveList(CGObject_C* object, MIRRORHANDLERLIST* list, uint32_t savedBytes) {
    if (list == nullptr) {
        return;
    }
    uint8_t* data = reinterpret_cast<uint8_t*>(object->m_objectData);
    uint8_t* saved = reinterpret_cast<uint8_t*>(object->m_savedData);
    for (CMirrorHandler* r = list->Head(); r != nullptr; r = list->Next(r)) {
        if (SavedFits(savedBytes, r) && r->dataOffset + r->length <= 4 * MAX_FIELD_COUNT) {
            if (r->length == 4) {
                QStoreU32(saved + r->savedOffset, QLoadU32(data + r->dataOffset));
            } else {
                std::memmove(saved + r->savedOffset, data + r->dataOffset, r->length);
            }
        }
    }
}

}  // namespace

/// The field count of every type id but the active player's is read once.
uint32_t ObjectFieldCountOf(const CGObject_C* object) {
    static const auto counts = [] {
        std::array<uint32_t, NUM_CLIENT_OBJECT_TYPES> c{};
        for (uint32_t t = 0; t < NUM_CLIENT_OBJECT_TYPES; ++t) {
            c[t] = ObjectFieldCount(ObjectTypeMask(t), false);
        }
        return c;
    }();
    uint32_t typeId = object->GetTypeID();
    if (typeId >= NUM_CLIENT_OBJECT_TYPES ||
        (typeId == ID_PLAYER && static_cast<const CGPlayer_C*>(object)->IsActivePlayer())) {
        return ObjectFieldCount(object->GetType(), typeId == ID_PLAYER);
    }
    return counts[typeId];
}

namespace {

// The handler list of one word of one of an object's blocks; null for a
// word outside its blocks, and, unless `make` asks for them, while the
// object has no lists. The lists are made in raw memory and ended in
// FreeMirrorHandlerLists.
MIRRORHANDLERLIST* HandlerList(CGObject_C* object, uint32_t block, uint32_t index, bool make) {
    // A block the object's record lacks (a plain unit asked for the
    // player's, an item for the container's) has none: every bit of the
    // block's mask must be the object's.
    if (block >= NUM_CLIENT_OBJECT_TYPES || index >= BlockWords(block)) {
        return nullptr;
    }
    const uint32_t blockMask = ObjectTypeMask(block);
    if (blockMask == 0 || (object->GetType() & blockMask) != blockMask) {
        return nullptr;
    }
    if (block == ID_PLAYER && index >= PLAYER_REMOTE_WORDS) {
        auto* player = static_cast<CGPlayer_C*>(object);
        return player->m_activeHandlers != nullptr ? &player->m_activeHandlers[index - PLAYER_REMOTE_WORDS] : nullptr;
    }
    if (object->m_handlerLists == nullptr) {
        if (!make) {
            return nullptr;
        }
        const uint32_t count = ObjectFieldCount(object->GetType(), false);
        auto* lists = static_cast<MIRRORHANDLERLIST*>(
            QMemAlloc(uint32_t(count * sizeof(MIRRORHANDLERLIST)), "MirrorHandlers", __LINE__, 0));
        if (lists == nullptr) {
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i) {
            new (&lists[i]) MIRRORHANDLERLIST();
        }
        object->m_handlerLists = lists;
        object->m_handlerListCount = count;
    }
    const uint32_t word = BlockStartWord(block) + index;
    return word < object->m_handlerListCount ? &object->m_handlerLists[word] : nullptr;
}

}  // namespace

MIRRORHANDLERLIST* CGObject_C::GetMirrorHandlers(uint32_t block, uint32_t index) {
    return HandlerList(this, block, index, false);
}

MIRRORHANDLERLIST* CGObject_C::MakeMirrorHandlers(uint32_t block, uint32_t index) {
    return HandlerList(this, block, index, true);
}

/// Unlinks and ends an object's handler lists and frees their memory.
void FreeMirrorHandlerLists(CGObject_C* object) {
    MIRRORHANDLERLIST* lists = object->m_handlerLists;
    if (lists == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < object->m_handlerListCount; ++i) {
        lists[i].UnlinkAll();
        lists[i].~MIRRORHANDLERLIST();
    }
    object->m_handlerLists = nullptr;
    object->m_handlerListCount = 0;
    QMemFree(lists, "MirrorHandlers", __LINE__, 0);
}

/// Registers a handler of a byte range of every object of a type.
void ClntObjMgrSetTypeMirrorHandler(uint32_t typeId, uint32_t offset, uint32_t length, MIRRORHANDLER handler,
                                    void* param, HANDLER_PRIORITY priority) {
    QASSERT(typeId < NUM_CLIENT_OBJECT_TYPES && "type < NUM_CLIENT_OBJECT_TYPES");
    uint32_t block = BlockOfType(typeId);
    if (offset / 4 >= BlockWords(block)) {
        QASSERT(!"blockId < block words");
        return;
    }
    uint32_t saved = GetSavedDataOffsetRel(typeId, offset);
    CheckRange(block, offset, length);
    Assign(&s_typeHandlers[block][offset / 4], offset + 4 * BlockStartWord(block), saved, length, handler, param,
           priority);
    ++s_typeHandlerCount[block];
    s_typeWordsDirty[block] = true;
    ++s_typeGeneration;
    UpdateTypeHasHandlers();
}

void ClntObjMgrUnsetTypeMirrorHandler(uint32_t typeId, uint32_t offset, MIRRORHANDLER handler, void* param) {
    QASSERT(typeId < NUM_CLIENT_OBJECT_TYPES && "type < NUM_CLIENT_OBJECT_TYPES");
    uint32_t block = BlockOfType(typeId);
    if (offset / 4 < BlockWords(block) && Unassign(&s_typeHandlers[block][offset / 4], handler, param)) {
        --s_typeHandlerCount[block];
        s_typeWordsDirty[block] = true;
        ++s_typeGeneration;
        UpdateTypeHasHandlers();
    }
}

/// Registers a handler on one active object; nothing for a GUID not active.
void ClntObjMgrSetObjMirrorHandler(uint64_t guid, uint32_t typeId, uint32_t offset, uint32_t length,
                                   MIRRORHANDLER handler, void* param, HANDLER_PRIORITY priority) {
    if (s_curMgr == nullptr) {
        return;
    }
    CGObject_C* object = ObjMgrFind(s_curMgr, guid);
    if (object == nullptr) {
        return;
    }
    QASSERT(typeId < NUM_OBJECT_TYPES && "identity < NUM_OBJECT_TYPES");
    uint32_t block = BlockOfType(typeId);
    // A GUID the server has given to another kind of object takes no handler
    // of a block that object lacks.
    if ((object->GetType() & ObjectTypeMask(block)) != ObjectTypeMask(block)) {
        return;
    }
    MIRRORHANDLERLIST* list = object->MakeMirrorHandlers(block, offset / 4);
    QASSERT(list && "handlerList");
    if (list == nullptr) {
        return;
    }
    uint32_t dataOffset = offset + 4 * BlockStartWord(block);
    CheckRange(block, offset, length);
    Assign(list, dataOffset, GetSavedDataOffset(object->GetTypeID(), dataOffset), length, handler, param, priority);
    if (object->m_objHandlerCount++ == 0) {
        ++s_ownHandlerObjects;
        s_curMgr->activeIndex.SetOwnHandlers(guid, true);
    }
    ++s_ownGeneration;
}

void ClntObjMgrUnsetObjMirrorHandler(uint64_t guid, uint32_t typeId, uint32_t offset, MIRRORHANDLER handler,
                                     void* param) {
    if (s_curMgr == nullptr) {
        return;
    }
    CGObject_C* object = ObjMgrFind(s_curMgr, guid);
    if (object == nullptr) {
        return;
    }
    uint32_t block = BlockOfType(typeId);
    MIRRORHANDLERLIST* list = object->GetMirrorHandlers(block, offset / 4);
    if (list != nullptr && Unassign(list, handler, param) && object->m_objHandlerCount > 0) {
        if (--object->m_objHandlerCount == 0) {
            --s_ownHandlerObjects;
            s_curMgr->activeIndex.SetOwnHandlers(guid, false);
        }
        ++s_ownGeneration;
    }
}

/// Frees every per-object handler of an object. A record being called is
/// only taken off its list and marked; the walk calling it frees it after
/// its call.
void ClearObjectMirrorHandlers(CGObject_C* object) {
    if (object->m_objHandlerCount == 0) {
        return;
    }
    uint32_t mask = object->GetType();
    for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(mask, block)) {
        for (uint32_t i = 0; i < BlockWords(block); ++i) {
            MIRRORHANDLERLIST* list = object->GetMirrorHandlers(block, i);
            if (list == nullptr) {
                continue;
            }
            while (CMirrorHandler* r = list->Head()) {
                r->m_link.Unlink();
                if (r->inCall) {
                    r->removeMark = 1;
                } else {
                    r->m_runLink.Unlink();
                    delete r;
                }
            }
        }
    }
    object->m_objHandlerCount = 0;
    --s_ownHandlerObjects;
    ++s_ownGeneration;
    if (s_curMgr != nullptr) {
        s_curMgr->activeIndex.SetOwnHandlers(object->GetGUID(), false);
    }
}

/// Frees every type handler (shared shutdown).
void DestroyTypeMirrorHandlers() {
    for (uint32_t t = 0; t < NUM_CLIENT_OBJECT_TYPES; ++t) {
        for (MIRRORHANDLERLIST& list : s_typeHandlers[t]) {
            while (CMirrorHandler* r = list.Head()) {
                r->m_link.Unlink();
                r->m_runLink.Unlink();
                delete r;
            }
        }
        s_typeHandlerCount[t] = 0;
        s_typeWordsDirty[t] = true;
    }
    ++s_typeGeneration;
    UpdateTypeHasHandlers();
}

namespace {

// Whether any type handler applies to objects of a type id (kept with the
// registrations).
bool s_typeHasHandlers[NUM_CLIENT_OBJECT_TYPES];

void UpdateTypeHasHandlers() {
    for (uint32_t t = 0; t < NUM_CLIENT_OBJECT_TYPES; ++t) {
        uint32_t mask = ObjectTypeMask(t);
        bool any = false;
        for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(mask, block)) {
            any = any || s_typeHandlerCount[block] != 0;
        }
        s_typeHasHandlers[t] = any;
    }
}

}  // namespace

bool ObjectHasMirrorHandlers(const CGObject_C* object) {
    return HasOwnHandlers(object) || s_typeHasHandlers[object->GetTypeID() & 7];
}

namespace {

// Per type id, the words of the whole field block where a type handler's
// range starts, ascending (rebuilt after a registration changes).
struct TypeStarts {
    std::vector<uint16_t> words;
    uint32_t generation = ~0u;
};
TypeStarts s_typeStarts[NUM_CLIENT_OBJECT_TYPES];

const std::vector<uint16_t>& TypeStartWords(uint32_t typeId) {
    TypeStarts& starts = s_typeStarts[typeId];
    if (starts.generation != s_typeGeneration) {
        starts.words.clear();
        uint32_t mask = ObjectTypeMask(typeId);
        for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(mask, block)) {
            for (uint16_t i : TypeWords(block)) {
                starts.words.push_back(uint16_t(BlockStartWord(block) + i));
            }
        }
        starts.generation = s_typeGeneration;
    }
    return starts.words;
}

// Priority 1 first, the one put on the list last first; then priority 0 in
// the order put on the list. `join` grows with the order records join.
uint64_t RunKey(uint32_t word, bool high, uint32_t join) {
    uint64_t order = high ? uint64_t(0xFFFFFFFFu - join) : (uint64_t(1) << 32) | join;
    return (uint64_t(word) << 33) | order;
}

uint32_t JoinOrder(uint32_t start, bool objectList, uint32_t position) {
    return (start << 16) | (objectList ? 0x8000u : 0u) | (position & 0x7FFFu);
}

// A type's handlers as one table in the order a walk puts them on the
// running list (ascending first word, each word's list in registration
// order), with what saving and comparing need copied out of the records.
struct PlanEntry {
    CMirrorHandler* record;
    uint32_t dataOffset;
    uint32_t savedOffset;
    uint32_t length;
    uint32_t blockStartByte;  // of the block holding the first word
    uint16_t start;           // first word in the whole field block
    uint16_t span;            // words the range touches
    uint16_t position;        // in its word's list
    bool high;
};
// A previous-value copy of an object of the type that is not the active
// player, its bounds checked when the plan was made.
struct SaveCopy {
    uint32_t dataOffset;
    uint32_t savedOffset;
    uint32_t length;
};
// A record a walk calls, with its data offset in the block of its word.
struct PlanCall {
    CMirrorHandler* record;
    uint32_t offset;
};
struct TypePlan {
    std::vector<PlanEntry> entries;
    // With every range one word long: the entries in the order a walk calls
    // them (by word; on one word priority 1 last registered first, then
    // priority 0 in registration order).
    bool singleWords = true;
    std::vector<uint16_t> order;
    // With every range one word long: the words where a range starts, as a
    // mask like an update's, the entries' calls in call order, and for word
    // j its calls calls[first[j]] to calls[first[j + 1] - 1] (the words up
    // to the last watched one).
    uint32_t watch[MAX_UPDATE_MASK_WORDS] = {};
    std::vector<PlanCall> calls;
    std::vector<uint16_t> first;
    // The field count and saved bytes of an object of the type id that is
    // not the active player, and the copies that save its watched ranges.
    uint32_t fieldCount = 0;
    uint32_t savedBytes = 0;
    std::vector<SaveCopy> copies;
    // With every range one word long: whether each is a whole word whose
    // saved copy lies in those saved bytes, and whether each watched word
    // has one record.
    bool wholeWords = false;
    bool oneEach = false;
    // With whole words, each word of a range one saved byte offset, and the
    // type word unwatched: what a copy needs to keep the previous values of
    // the watched words it changes by itself (`savedAt`, by word up to the
    // last watched one).
    std::vector<uint16_t> savedAt;
    WATCHEDWORDS watchedWords{};
    bool copyKeeps = false;
    uint32_t generation = ~0u;
};
TypePlan s_plans[NUM_CLIENT_OBJECT_TYPES];

uint32_t RecordSpan(const CMirrorHandler* r) { return ((r->dataOffset % 4) + r->length + 3) / 4; }

void BuildPlan(uint32_t typeId) {
    TypePlan& plan = s_plans[typeId];
    plan.entries.clear();
    uint32_t mask = ObjectTypeMask(typeId);
    for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(mask, block)) {
        uint32_t first = BlockStartWord(block);
        for (uint16_t i : TypeWords(block)) {
            MIRRORHANDLERLIST& list = s_typeHandlers[block][i];
            uint16_t position = 0;
            for (CMirrorHandler* r = list.Head(); r != nullptr; r = list.Next(r)) {
                plan.entries.push_back(PlanEntry{r, r->dataOffset, r->savedOffset, r->length, 4 * first,
                                                 uint16_t(first + i), uint16_t(RecordSpan(r)), position,
                                                 r->priority == HANDLER_PRIORITY_HIGH});
                if (position < 0x7FFF) {
                    ++position;
                }
            }
        }
    }
    plan.singleWords = plan.entries.size() <= 0xFFFF;
    plan.order.clear();
    for (size_t i = 0; i < plan.entries.size() && plan.singleWords; ++i) {
        plan.singleWords = plan.entries[i].span == 1;
        plan.order.push_back(uint16_t(i));
    }
    if (plan.singleWords) {
        auto key = [&](uint16_t i) {
            const PlanEntry& e = plan.entries[i];
            return RunKey(e.start, e.high, JoinOrder(e.start, false, e.position));
        };
        std::stable_sort(plan.order.begin(), plan.order.end(), [&](uint16_t a, uint16_t b) { return key(a) < key(b); });
    }
    std::memset(plan.watch, 0, sizeof plan.watch);
    plan.calls.clear();
    plan.first.clear();
    if (plan.singleWords) {
        // `order` is sorted by word: each word's entries are one run of it.
        for (uint16_t i : plan.order) {
            const PlanEntry& e = plan.entries[i];
            if (e.start >= 32 * MAX_UPDATE_MASK_WORDS) {
                break;  // no mask names it
            }
            plan.watch[e.start / 32] |= 1u << (e.start % 32);
            while (plan.first.size() <= e.start) {
                plan.first.push_back(uint16_t(plan.calls.size()));
            }
            plan.calls.push_back(PlanCall{e.record, e.dataOffset - e.blockStartByte});
        }
        plan.first.push_back(uint16_t(plan.calls.size()));
    }
    plan.oneEach = plan.singleWords;
    for (size_t j = 0; j + 1 < plan.first.size(); ++j) {
        const bool watched = (plan.watch[j / 32] >> (j % 32)) & 1u;
        plan.oneEach = plan.oneEach && (!watched || plan.first[j + 1] - plan.first[j] == 1);
    }
    plan.fieldCount = ObjectFieldCount(ObjectTypeMask(typeId), false);
    plan.savedBytes = 4 * ObjectSavedCount(typeId, false);
    plan.wholeWords = plan.singleWords;
    for (const PlanEntry& e : plan.entries) {
        plan.wholeWords =
            plan.wholeWords && e.length == 4 && e.dataOffset % 4 == 0 && e.savedOffset + 4 <= plan.savedBytes;
    }
    plan.savedAt.assign(plan.first.empty() ? 0 : plan.first.size() - 1, 0);
    plan.copyKeeps = plan.wholeWords && plan.fieldCount != 0 && (plan.watch[0] >> OBJECT_FIELD_TYPE & 1u) == 0;
    for (size_t j = 0; j < plan.savedAt.size() && plan.copyKeeps; ++j) {
        if ((plan.watch[j / 32] >> (j % 32) & 1u) == 0) {
            continue;
        }
        const uint32_t at = plan.calls[plan.first[j]].record->savedOffset;
        for (uint32_t k = plan.first[j]; k < plan.first[j + 1]; ++k) {
            plan.copyKeeps = plan.copyKeeps && plan.calls[k].record->savedOffset == at && at <= 0xFFFF;
        }
        plan.savedAt[j] = uint16_t(at);
    }
    plan.watchedWords = WATCHEDWORDS{plan.watch, plan.savedAt.data(), plan.fieldCount};
    plan.copies.clear();
    for (const PlanEntry& e : plan.entries) {
        if (e.start >= plan.fieldCount) {
            break;
        }
        if (e.savedOffset + e.length <= plan.savedBytes && e.dataOffset + e.length <= 4 * MAX_FIELD_COUNT) {
            plan.copies.push_back(SaveCopy{e.dataOffset, e.savedOffset, e.length});
        }
    }
    plan.generation = s_typeGeneration;
}

inline const TypePlan& PlanOf(uint32_t typeId) {
    if (s_plans[typeId].generation != s_typeGeneration) {
        BuildPlan(typeId);
    }
    return s_plans[typeId];
}

// The first word at or after `from` whose mask bit is set, or `end`.
uint32_t NextSetWord(const uint32_t* mask, uint32_t maskWords, uint32_t from, uint32_t end) {
    if (mask == nullptr) {
        return end;
    }
    for (uint32_t w = from / 32; w < maskWords && 32 * w < end; ++w) {
        uint32_t bits = mask[w];
        if (w == from / 32) {
            bits &= ~0u << (from % 32);
        }
        if (bits != 0) {
            uint32_t j = 32 * w + uint32_t(__builtin_ctz(bits));
            return j < end ? j : end;
        }
    }
    return end;
}

// A record a partial walk will consider: at the first word of its range
// the mask names, in running-list order there.
struct Pending {
    CMirrorHandler* record;
    uint64_t key;
    uint32_t word;
    uint32_t dataOffset;
    uint32_t savedOffset;
    uint32_t length;
    uint32_t blockStartByte;
};
// The pending records of the walks under way, each walk a segment at the
// end (a handler may apply another message); kept between walks.
std::vector<Pending> s_pending;

bool MaskBit(const uint32_t* mask, uint32_t maskWords, uint32_t j) {
    return j / 32 < maskWords && ((mask[j / 32] >> (j % 32)) & 1u) != 0;
}

// The start byte of the block of the object's field block holding a word.
uint32_t BlockStartByteOf(uint32_t typeMask, uint32_t word) {
    for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(typeMask, block)) {
        if (word < BlockStartWord(block) + BlockWords(block)) {
            return 4 * BlockStartWord(block);
        }
    }
    return 0;
}

void SortPending(size_t from, size_t to) {
    for (size_t i = from + 1; i < to; ++i) {
        if (s_pending[i - 1].key <= s_pending[i].key) {
            continue;
        }
        Pending p = s_pending[i];
        size_t j = i;
        while (j > from && s_pending[j - 1].key > p.key) {
            s_pending[j] = s_pending[j - 1];
            --j;
        }
        s_pending[j] = p;
    }
}

// Adds a record to the walk when the mask names a word of its range below
// the field count.
void AddPending(CMirrorHandler* r, uint32_t start, uint32_t span, uint32_t blockStartByte, bool high, uint32_t join,
                const uint32_t* mask, uint32_t maskWords, uint32_t fieldCount) {
    uint32_t end = start + span < fieldCount ? start + span : fieldCount;
    for (uint32_t w = start; w < end; ++w) {
        if (MaskBit(mask, maskWords, w)) {
            ++r->inCall;
            s_pending.push_back(
                Pending{r, RunKey(w, high, join), w, r->dataOffset, r->savedOffset, r->length, blockStartByte});
            return;
        }
    }
}

// After a handler changed the registrations: the records still to call keep
// their place, and records whose first word is still ahead join the walk.
void RebuildPending(CGObject_C* object, size_t from, uint32_t word, const uint32_t* mask, uint32_t maskWords,
                    uint32_t fieldCount) {
    const size_t waiting = s_pending.size();
    auto findWaiting = [&](const CMirrorHandler* r) -> Pending* {
        for (size_t k = from; k < waiting; ++k) {
            if (s_pending[k].record == r) {
                return &s_pending[k];
            }
        }
        return nullptr;
    };
    const uint32_t typeMask = object->GetType();
    for (const PlanEntry& e : PlanOf(object->GetTypeID() & 7).entries) {
        uint32_t join = JoinOrder(e.start, false, e.position);
        if (Pending* p = findWaiting(e.record)) {
            p->key = RunKey(p->word, e.high, join);
        } else if (e.start > word && e.start < fieldCount) {
            AddPending(e.record, e.start, e.span, e.blockStartByte, e.high, join, mask, maskWords, fieldCount);
        }
    }
    if (HasOwnHandlers(object)) {
        for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(typeMask, block)) {
            uint32_t first = BlockStartWord(block);
            for (uint32_t i = 0; i < BlockWords(block) && first + i < fieldCount; ++i) {
                MIRRORHANDLERLIST* list = object->GetMirrorHandlers(block, i);
                uint32_t position = 0;
                for (CMirrorHandler* r = list != nullptr ? list->Head() : nullptr; r != nullptr; r = list->Next(r)) {
                    bool high = r->priority == HANDLER_PRIORITY_HIGH;
                    uint32_t join = JoinOrder(first + i, true, position++);
                    if (Pending* p = findWaiting(r)) {
                        p->key = RunKey(p->word, high, join);
                    } else if (first + i > word) {
                        AddPending(r, first + i, RecordSpan(r), 4 * first, high, join, mask, maskWords, fieldCount);
                    }
                }
            }
        }
    }
    SortPending(from, s_pending.size());
}

// Considers one record of a walk that holds it in-call: calls its handler
// when its bytes changed, then lets it go (freed when it was unset).
// Lets go of a record a walk held in-call (freed when it was unset).
inline void Release(CMirrorHandler* r) {
    if (--r->inCall == 0 && r->removeMark) {
        r->m_link.Unlink();
        r->m_runLink.Unlink();
        delete r;
    }
}

inline void Consider(CMirrorHandler* r, uint64_t guid, const uint8_t* data, const uint8_t* saved, uint32_t savedBytes,
                     uint32_t dataOffset, uint32_t savedOffset, uint32_t length, uint32_t blockStart) {
    if (!r->removeMark && savedOffset + length <= savedBytes &&
        RangeChanged(data + dataOffset, saved + savedOffset, length) && r->handler) {
        r->handler(guid, dataOffset - blockStart, length, saved + savedOffset, r->param);
    }
    Release(r);
}

// Calls the pending records from `base` on, in order; a handler that
// changes the registrations has the rest rebuilt.
void RunPending(CGObject_C* object, size_t base, const uint32_t* mask, uint32_t maskWords, uint32_t fieldCount,
                uint32_t savedBytes) {
    const uint64_t guid = object->GetGUID();
    const uint32_t typeMask = object->GetType();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(object->m_objectData);
    const uint8_t* saved = reinterpret_cast<const uint8_t*>(object->m_savedData);
    uint32_t generation = s_typeGeneration;
    uint32_t ownCount = object->m_objHandlerCount;
    for (size_t k = base; k < s_pending.size(); ++k) {
        const Pending p = s_pending[k];
        uint32_t blockStart = p.word == p.dataOffset / 4 ? p.blockStartByte : BlockStartByteOf(typeMask, p.word);
        Consider(p.record, guid, data, saved, savedBytes, p.dataOffset, p.savedOffset, p.length, blockStart);
        if (s_typeGeneration != generation || object->m_objHandlerCount != ownCount) {
            RebuildPending(object, k + 1, p.word, mask, maskWords, fieldCount);
            generation = s_typeGeneration;
            ownCount = object->m_objHandlerCount;
        }
    }
    s_pending.resize(base);
}

// The walk of an object with type handlers alone whose ranges are one word
// each: the records of the mask's watched words, taken in the table's call
// order into a small local list. False, with nothing called, when they are
// more than the list holds.
// With `kWords`, every range is one whole word whose saved copy lies in the
// saved area (the plan checked it), and the comparison is one of words.
// A mask given as words, or as the bytes of a message (read where they lie;
// copied out only for a walk that goes the general way).
struct WordMask {
    const uint32_t* words;
    uint32_t Word(uint32_t w) const { return words[w]; }
    const uint32_t* Words(uint32_t*, uint32_t) const { return words; }
};
struct ByteMask {
    const uint8_t* bytes;
    uint32_t Word(uint32_t w) const { return QLoadU32(bytes + 4 * w); }
    const uint32_t* Words(uint32_t* out, uint32_t count) const {
        for (uint32_t w = 0; w < count; ++w) {
            out[w] = Word(w);
        }
        return out;
    }
};

// The object's GUID and areas are given apart, so a walk whose caller kept
// them does not read the object; it is read again only when a handler
// changes the registrations.
struct Holder {
    CGObject_C* object;
    uint64_t guid;
    const uint32_t* fields;
    const uint32_t* saved;
};

Holder HolderOf(CGObject_C* object) {
    return Holder{object, object->GetGUID(), object->m_objectData, object->m_savedData};
}

// With `noted`, bit k says whether the k-th watched word the mask names
// took a new value when it was copied (see CopyWatchedValues); the words
// are not read again.
template <bool kWords, typename Mask>
bool CallSingleWordHandlers(const Holder& holder, const TypePlan& plan, Mask maskIn, uint32_t maskWords,
                            uint32_t fieldCount, uint32_t savedBytes, const uint64_t* noted = nullptr) {
    // The records themselves stay (held in-call); the table may be rebuilt
    // by a handler, so only they are read after the first call.
    constexpr uint32_t kLocal = 32;
    PlanCall calls[kLocal];
    uint8_t watchedOf[kLocal];  // the watched word's number among those the mask names
    uint32_t n = 0;
    uint32_t watched = 0;
    const uint16_t* first = plan.first.data();
    const PlanCall* all = plan.calls.data();
    const uint32_t words = maskWords < MAX_UPDATE_MASK_WORDS ? maskWords : uint32_t(MAX_UPDATE_MASK_WORDS);
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t bits = maskIn.Word(w) & plan.watch[w]; bits != 0; bits &= bits - 1) {
            const uint32_t j = 32 * w + uint32_t(__builtin_ctz(bits));
            if (j >= fieldCount) {
                w = words;
                break;
            }
            const uint8_t number = uint8_t(watched < 0xFF ? watched : 0xFF);
            ++watched;
            if (plan.oneEach && n < kLocal) {
                watchedOf[n] = number;
                calls[n] = all[first[j]];
                ++calls[n++].record->inCall;
                continue;
            }
            for (uint32_t k = first[j]; k < first[j + 1]; ++k) {
                if (n == kLocal) {
                    // Let go of those taken: the general walk takes them all.
                    for (uint32_t q = 0; q < n; ++q) {
                        --calls[q].record->inCall;
                    }
                    return false;
                }
                watchedOf[n] = number;
                calls[n] = all[k];
                ++calls[n++].record->inCall;
            }
        }
    }
    const uint64_t guid = holder.guid;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(holder.fields);
    const uint8_t* saved = reinterpret_cast<const uint8_t*>(holder.saved);
    const uint32_t generation = s_typeGeneration;
    const uint32_t ownGeneration = s_ownGeneration;
    for (uint32_t k = 0; k < n; ++k) {
        // Read before the call: the record may be freed by it.
        CMirrorHandler* r = calls[k].record;
        const uint32_t word = r->dataOffset / 4;
        if (kWords) {
            const bool changed = noted != nullptr ? watchedOf[k] < 64 && ((*noted >> watchedOf[k]) & 1u) != 0
                                                  : QLoadU32(data + r->dataOffset) != QLoadU32(saved + r->savedOffset);
            if (!r->removeMark && changed && r->handler) {
                r->handler(guid, calls[k].offset, 4, saved + r->savedOffset, r->param);
            }
            Release(r);
        } else {
            Consider(r, guid, data, saved, savedBytes, r->dataOffset, r->savedOffset, r->length,
                     r->dataOffset - calls[k].offset);
        }
        if (s_typeGeneration != generation || s_ownGeneration != ownGeneration) {
            // The rest goes the general way (keyed again by the rebuild).
            CGObject_C* object = holder.object;
            uint32_t copied[MAX_UPDATE_MASK_WORDS];
            const uint32_t* mask = maskIn.Words(copied, words);
            const size_t base = s_pending.size();
            for (uint32_t rest = k + 1; rest < n; ++rest) {
                CMirrorHandler* q = calls[rest].record;
                s_pending.push_back(Pending{q, 0, q->dataOffset / 4, q->dataOffset, q->savedOffset, q->length,
                                            q->dataOffset - calls[rest].offset});
            }
            RebuildPending(object, base, word, mask, maskWords, fieldCount);
            RunPending(object, base, mask, maskWords, fieldCount, savedBytes);
            return true;
        }
    }
    return true;
}

// The walk of a values part for an object with type handlers alone: the
// same calls in the same order as the running list gives, from the type's
// table. The records to call are marked in-call from the start, so one a
// handler unsets is only marked and freed once the walk has passed it.
void CallTypeHandlers(CGObject_C* object, const TypePlan& plan, const uint32_t* mask, uint32_t maskWords,
                      uint32_t fieldCount, uint32_t savedBytes) {
    if (plan.singleWords &&
        CallSingleWordHandlers<false>(HolderOf(object), plan, WordMask{mask}, maskWords, fieldCount, savedBytes)) {
        return;
    }
    const size_t base = s_pending.size();
    for (const PlanEntry& e : plan.entries) {
        if (e.start >= fieldCount) {
            break;
        }
        AddPending(e.record, e.start, e.span, e.blockStartByte, e.high, JoinOrder(e.start, false, e.position), mask,
                   maskWords, fieldCount);
    }
    if (s_pending.size() == base) {
        return;
    }
    SortPending(base, s_pending.size());
    RunPending(object, base, mask, maskWords, fieldCount, savedBytes);
}

}  // namespace

/// Before a values part that is not a creation: saves the previous values
/// of the object's watched ranges when it has handlers; returns its field
/// count.
uint32_t PrepareForValues(CGObject_C* object, uint32_t* planType) {
    if (!HasOwnHandlers(object) && !OutsideTypeTable(object)) {
        const uint32_t typeId = object->GetTypeID();
        if (planType != nullptr) {
            *planType = typeId;
        }
        const TypePlan& plan = PlanOf(typeId);
        if (s_typeHasHandlers[typeId]) {
            uint8_t* data = reinterpret_cast<uint8_t*>(object->m_objectData);
            uint8_t* saved = reinterpret_cast<uint8_t*>(object->m_savedData);
            for (const SaveCopy& copy : plan.copies) {
                if (copy.length == 4) {
                    QStoreU32(saved + copy.savedOffset, QLoadU32(data + copy.dataOffset));
                } else {
                    SaveBytes(saved + copy.savedOffset, data + copy.dataOffset, copy.length);
                }
            }
        }
        return plan.fieldCount;
    }
    if (planType != nullptr) {
        *planType = NUM_CLIENT_OBJECT_TYPES;
    }
    const uint32_t fieldCount = ObjectFieldCountOf(object);
    if (ObjectHasMirrorHandlers(object)) {
        SavePreviousValues(object, fieldCount);
    }
    return fieldCount;
}

/// Saves the previous value of every watched range of the object, type
/// handlers first, then its own.
void SavePreviousValues(CGObject_C* object, uint32_t fieldCount) {
    const uint32_t savedBytes = SavedBytes(object);
    uint32_t mask = object->GetType();
    if (!HasOwnHandlers(object)) {
        // Type handlers alone: the type's table holds their ranges.
        const TypePlan& plan = PlanOf(object->GetTypeID() & 7);
        uint8_t* data = reinterpret_cast<uint8_t*>(object->m_objectData);
        uint8_t* saved = reinterpret_cast<uint8_t*>(object->m_savedData);
        for (const PlanEntry& e : plan.entries) {
            if (e.start >= fieldCount) {
                break;
            }
            if (e.savedOffset + e.length <= savedBytes && e.dataOffset + e.length <= 4 * MAX_FIELD_COUNT) {
                if (e.length == 4) {
                    QStoreU32(saved + e.savedOffset, QLoadU32(data + e.dataOffset));
                } else {
                    std::memmove(saved + e.savedOffset, data + e.dataOffset, e.length);
                }
            }
        }
        return;
    }
    for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(mask, block)) {
        uint32_t start = BlockStartWord(block);
        for (uint16_t i : TypeWords(block)) {
            if (start + i < fieldCount) {
                SaveList(object, &s_typeHandlers[block][i], savedBytes);
            }
        }
        for (uint32_t i = 0; i < BlockWords(block) && start + i < fieldCount; ++i) {
            SaveList(object, object->GetMirrorHandlers(block, i), savedBytes);
        }
    }
}


namespace {

// The walk word by word (see CallMirrorHandlersForObject); apart, so the
// common walk of type handlers alone stays small.
[[gnu::noinline]] void CallWordByWord(CGObject_C* object, const uint32_t* mask, uint32_t maskWords, bool fullUpdate);

}  // namespace

/// Calls the handlers whose watched bytes changed, each at most once: a
/// record joins the running list at its first word (priority 1 at the
/// front) and stays for the words its range touches; the list is called at
/// every word of the mask (every word for a full update). Only the words
/// where a range starts or, while records run, a mask bit is set can call
/// anything, so the walk visits those alone; a record's words left to walk
/// count down by the words passed since the last visit.
void CallMirrorHandlersForObject(CGObject_C* object, const uint32_t* mask, uint32_t maskWords, bool fullUpdate) {
    if (!fullUpdate && mask != nullptr && !HasOwnHandlers(object) && !OutsideTypeTable(object)) {
        // Type handlers alone on an object with its type id's field count.
        const uint32_t typeId = object->GetTypeID();
        if (s_typeHasHandlers[typeId]) {
            const TypePlan& plan = PlanOf(typeId);
            const bool called =
                plan.singleWords &&
                (plan.wholeWords ? CallSingleWordHandlers<true>(HolderOf(object), plan, WordMask{mask}, maskWords,
                                                                plan.fieldCount, plan.savedBytes)
                                 : CallSingleWordHandlers<false>(HolderOf(object), plan, WordMask{mask}, maskWords,
                                                                 plan.fieldCount, plan.savedBytes));
            if (plan.fieldCount != 0 && !called) {
                CallTypeHandlers(object, plan, mask, maskWords, plan.fieldCount, plan.savedBytes);
            }
        }
        return;
    }
    CallWordByWord(object, mask, maskWords, fullUpdate);
}

/// The same for a checked values part's mask of at most 27 words, read
/// where it lies in the message.
void CallMirrorHandlersForMaskBytes(CGObject_C* object, const uint8_t* maskBytes, uint32_t maskWords) {
    if (!HasOwnHandlers(object) && !OutsideTypeTable(object)) {
        const uint32_t typeId = object->GetTypeID();
        if (!s_typeHasHandlers[typeId]) {
            return;
        }
        const TypePlan& plan = PlanOf(typeId);
        if (plan.fieldCount != 0 && plan.wholeWords &&
            CallSingleWordHandlers<true>(HolderOf(object), plan, ByteMask{maskBytes}, maskWords, plan.fieldCount,
                                         plan.savedBytes)) {
            return;
        }
    }
    uint32_t words[MAX_UPDATE_MASK_WORDS];
    const uint32_t count = maskWords < MAX_UPDATE_MASK_WORDS ? maskWords : uint32_t(MAX_UPDATE_MASK_WORDS);
    CallMirrorHandlersForObject(object, ByteMask{maskBytes}.Words(words, count), count, false);
}

/// The same from what pass 2 kept of an object of its type's table: while no
/// object holds handlers of its own, the walk reads only its areas.
void CallMirrorHandlersForNote(CGObject_C* object, uint64_t guid, uint32_t planType, const uint32_t* fields,
                               const uint32_t* saved, const uint8_t* maskBytes, uint32_t maskWords) {
    if (s_ownHandlerObjects == 0 && planType < NUM_CLIENT_OBJECT_TYPES) {
        if (!s_typeHasHandlers[planType]) {
            return;
        }
        const TypePlan& plan = PlanOf(planType);
        if (plan.fieldCount != 0 && plan.wholeWords &&
            CallSingleWordHandlers<true>(Holder{object, guid, fields, saved}, plan, ByteMask{maskBytes}, maskWords,
                                         plan.fieldCount, plan.savedBytes)) {
            return;
        }
    }
    CallMirrorHandlersForMaskBytes(object, maskBytes, maskWords);
}

uint32_t MirrorHandlerEpoch() { return s_typeGeneration + s_ownGeneration; }

const WATCHEDWORDS* TypeWatchedWords(uint32_t typeId) {
    if (typeId >= NUM_CLIENT_OBJECT_TYPES) {
        return nullptr;
    }
    const TypePlan& plan = PlanOf(typeId);
    return plan.copyKeeps ? &plan.watchedWords : nullptr;
}

/// Calls the type handlers of the watched words a copy found changed; the
/// object's words are not read while the registrations stay as they were.
void CallNotedMirrorHandlers(CGObject_C* object, uint64_t guid, uint32_t typeId, const uint32_t* fields,
                             const uint32_t* saved, const uint8_t* maskBytes, uint32_t maskWords, uint64_t changed) {
    const TypePlan& plan = PlanOf(typeId);
    if (plan.copyKeeps && CallSingleWordHandlers<true>(Holder{object, guid, fields, saved}, plan, ByteMask{maskBytes},
                                                       maskWords, plan.fieldCount, plan.savedBytes, &changed)) {
        return;
    }
    CallMirrorHandlersForNote(object, guid, typeId, fields, saved, maskBytes, maskWords);
}

namespace {

void CallWordByWord(CGObject_C* object, const uint32_t* mask, uint32_t maskWords, bool fullUpdate) {
    if (!ObjectHasMirrorHandlers(object)) {
        return;
    }
    const uint32_t fieldCount = ObjectFieldCountOf(object);
    if (fieldCount == 0) {
        return;
    }
    uint64_t guid = object->GetGUID();
    uint32_t typeMask = object->GetType();
    const uint32_t savedBytes = SavedBytes(object);
    // An object with handlers of its own may start a range at any word.
    const bool own = HasOwnHandlers(object);
    if (!own && !fullUpdate && mask != nullptr) {
        CallTypeHandlers(object, PlanOf(object->GetTypeID() & 7), mask, maskWords, fieldCount, savedBytes);
        return;
    }
    const std::vector<uint16_t>& starts = TypeStartWords(object->GetTypeID() & 7);
    size_t nextStart = 0;
    RUNNINGLIST running;
    running.ChangeLinkOffset(OBJ_LINK_OFFSET(CMirrorHandler, m_runLink));
    uint32_t block = ID_OBJECT;
    uint32_t blockEnd = BlockWords(ID_OBJECT);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(object->m_objectData);
    const uint8_t* saved = reinterpret_cast<const uint8_t*>(object->m_savedData);
    uint32_t last = 0;
    for (uint32_t j = 0; j < fieldCount;) {
        uint32_t start = own ? j : (nextStart < starts.size() ? starts[nextStart] : fieldCount);
        uint32_t set = fieldCount;
        if (running.Head() != nullptr) {
            set = fullUpdate ? j : NextSetWord(mask, maskWords, j, fieldCount);
        }
        uint32_t w = start < set ? start : set;
        if (w >= fieldCount) {
            break;
        }
        uint32_t passed = w - last;
        last = w;
        for (CMirrorHandler* r = running.Head(); r != nullptr;) {
            CMirrorHandler* next = running.Next(r);
            if (r->wordsToWalk <= passed) {
                r->m_runLink.Unlink();
            } else {
                r->wordsToWalk -= passed;
            }
            r = next;
        }
        while (w >= blockEnd) {
            block = IncTypeId(typeMask, block);
            if (block >= NUM_CLIENT_OBJECT_TYPES) {
                running.UnlinkAll();
                return;
            }
            blockEnd = BlockStartWord(block) + BlockWords(block);
        }
        uint32_t index = w - BlockStartWord(block);
        while (nextStart < starts.size() && starts[nextStart] <= w) {
            ++nextStart;
        }
        MIRRORHANDLERLIST* lists[2] = {&s_typeHandlers[block][index],
                                       own ? object->GetMirrorHandlers(block, index) : nullptr};
        for (MIRRORHANDLERLIST* list : lists) {
            if (list == nullptr) {
                continue;
            }
            for (CMirrorHandler* r = list->Head(); r != nullptr; r = list->Next(r)) {
                r->m_runLink.Unlink();
                running.LinkNode(r, r->priority == HANDLER_PRIORITY_HIGH ? LINK_AFTER : LINK_BEFORE, nullptr);
                r->wordsToWalk = ((r->dataOffset % 4) + r->length + 3) / 4;
            }
        }
        j = w + 1;
        bool isSet = fullUpdate || (w / 32 < maskWords && mask != nullptr && (mask[w / 32] >> (w % 32)) & 1u);
        uint32_t blockStartByte = 4 * BlockStartWord(block);
        for (CMirrorHandler* r = isSet ? running.Head() : nullptr; r != nullptr;) {
            ++r->inCall;
            r->wordsToWalk = 1;
            if (SavedFits(savedBytes, r) && RangeChanged(data + r->dataOffset, saved + r->savedOffset, r->length) &&
                r->handler) {
                r->handler(guid, r->dataOffset - blockStartByte, r->length, saved + r->savedOffset, r->param);
            }
            CMirrorHandler* next = running.Next(r);
            if (--r->inCall == 0 && r->removeMark) {
                r->m_link.Unlink();
                r->m_runLink.Unlink();
                delete r;
            }
            r = next;
        }
        // Records with no word left after this one leave now rather than at
        // the next visit: nothing can call them again.
        for (CMirrorHandler* r = running.Head(); r != nullptr;) {
            CMirrorHandler* next = running.Next(r);
            if (r->wordsToWalk <= 1) {
                r->m_runLink.Unlink();
            }
            r = next;
        }
    }
    running.UnlinkAll();
}

}  // namespace
