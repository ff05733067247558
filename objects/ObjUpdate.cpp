// The object update (169), compressed update (500) and destroy (170)
// messages. An update is first walked whole with the skip readers; a message
// that does not hold together is refused with one console line before
// anything is applied. Then a leading out-of-range block, up to three passes
// over the blocks, and the objects that came back get PostReenable.

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "archive/Archive.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/ObjMgrInternal.h"
#include "objects/player/Player_C.h"
#include "screen/Screen.h"

namespace {

enum : uint8_t {
    UPDATETYPE_VALUES = 0,
    UPDATETYPE_MOVEMENT = 1,
    UPDATETYPE_CREATE = 2,
    UPDATETYPE_OUT_OF_RANGE = 3,
    UPDATETYPE_NEAR_OBJECTS = 4,
};

uint32_t s_localPlayerUpdates = 0;
uint32_t s_refused = 0;

// A read position over the message's bytes. The message is checked whole
// before it is applied, so the applying passes never read past its end; the
// reads still stop there.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;

    size_t Left() const { return size_t(end - p); }
    bool Has(size_t n) const { return Left() >= n; }
    uint8_t U8() {
        uint8_t v = Has(1) ? *p : 0;
        Skip(1);
        return v;
    }
    uint32_t U32() {
        uint32_t v = Has(4) ? QLoadU32(p) : 0;
        Skip(4);
        return v;
    }
    uint64_t U64() {
        uint64_t v = Has(8) ? QLoadU64(p) : 0;
        Skip(8);
        return v;
    }
    void Skip(size_t n) { p += n < Left() ? n : Left(); }
};

// A values part's mask; only the first `count` words are meaningful.
struct Mask {
    uint32_t count;
    uint32_t words[MAX_UPDATE_MASK_WORDS];
    uint32_t bits;
};

inline uint32_t BitCount(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return (((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// Reads a mask; false for more than 27 words or a cut-off mask.
bool ReadMask(Cursor& c, Mask& m) {
    m.count = 0;
    m.bits = 0;
    if (!c.Has(1)) {
        return false;
    }
    m.count = c.U8();
    if (m.count > MAX_UPDATE_MASK_WORDS || !c.Has(4 * size_t(m.count))) {
        m.count = 0;
        return false;
    }
    for (uint32_t i = 0; i < m.count; ++i) {
        uint32_t word = QLoadU32(c.p + 4 * i);
        m.words[i] = word;
        if (word != 0) {
            m.bits += BitCount(word);
        }
    }
    c.Skip(4 * size_t(m.count));
    return true;
}

// Passes over a values part: every set bit carries one word. The mask is
// counted where it lies; `bitsOut`, when given, receives the count.
bool SkipValues(Cursor& c, uint32_t* bitsOut = nullptr) {
    if (!c.Has(1)) {
        return false;
    }
    uint32_t count = *c.p;
    if (count > MAX_UPDATE_MASK_WORDS || !c.Has(1 + 4 * size_t(count))) {
        return false;
    }
    const uint8_t* words = c.p + 1;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (uint32_t word = QLoadU32(words + 4 * i)) {
            bits += BitCount(word);
        }
    }
    c.Skip(1 + 4 * size_t(count));
    if (!c.Has(4 * size_t(bits))) {
        return false;
    }
    c.Skip(4 * size_t(bits));
    if (bitsOut != nullptr) {
        *bitsOut = bits;
    }
    return true;
}

// Passes over a values part of a checked message whose set bits are known.
void SkipCountedValues(Cursor& c, uint32_t bits) {
    uint32_t count = c.Has(1) ? *c.p : 0;
    c.Skip(1 + 4 * size_t(count) + 4 * size_t(bits));
}

bool SkipMove(Cursor& c) {
    CDataStore view(c.p, uint32_t(c.Left()));
    if (!CClientMoveUpdate::Skip(&view)) {
        return false;
    }
    c.Skip(view.Tell());
    return true;
}

bool ReadMove(Cursor& c, CClientMoveUpdate& move) {
    CDataStore view(c.p, uint32_t(c.Left()));
    view >> move;
    if (view.IsOverrun()) {
        return false;
    }
    c.Skip(view.Tell());
    return true;
}

// The create record after the type byte; false when cut off.
bool ReadCreate(Cursor& c, CClientObjCreate& create) {
    if (!ReadMove(c, create.move) || !c.Has(20)) {
        return false;
    }
    create.flags = c.U32();
    create.unused1 = c.U32();
    create.unused2 = c.U32();
    create.attackTarget = c.U64();
    if (create.flags & 2) {
        if (!c.Has(4)) {
            return false;
        }
        create.time = c.U32();
    }
    return true;
}

bool SkipCreateRest(Cursor& c) {
    if (!SkipMove(c) || !c.Has(20)) {
        return false;
    }
    uint32_t flags = c.U32();
    size_t rest = (flags & 2) ? 20 : 16;
    if (!c.Has(rest)) {
        return false;
    }
    c.Skip(rest);
    return true;
}

bool SkipGuidList(Cursor& c) {
    if (!c.Has(4)) {
        return false;
    }
    uint32_t count = c.U32();
    if (count == 0 || c.Left() / 8 < count) {
        return false;
    }
    c.Skip(8 * size_t(count));
    return true;
}

// What passes 1 and 2 found for a values block, for pass 3: the object the
// values went to, its field and saved areas, the type id whose handler
// table serves it (NUM_CLIENT_OBJECT_TYPES when its own handlers or field
// count call for the general walk) and whether a word took a new value.
// Without a new value no watched range can differ from its saved copy, so
// pass 3 has nothing to call for it.
// The object is used in pass 3 only while the active table has lost no
// object since the note was made; otherwise it is looked up again.
// `bits` is the number of set bits in the block's mask (values and create
// blocks), counted once by the whole-message check, so the later passes
// step over the values without counting the mask again; `offset` is where
// the block starts, from the first block on, so a pass can look ahead.
// With `kept`, the copy itself kept the previous values of the watched
// words the mask names, and bit k of `watchedChanged` says whether the
// k-th of them took a new value: pass 3 calls their handlers without
// reading the object's words again, while the registrations stay those of
// `epoch` and no other message was applied in between.
struct BlockNote {
    CGObject_C* object;
    const uint32_t* fields;
    const uint32_t* saved;
    uint64_t watchedChanged;
    uint32_t removals;
    uint32_t bits;
    uint32_t offset;
    uint32_t epoch;
    uint8_t planType;
    bool changed;
    bool kept;
};

// The notes of the message being applied, by block number; null when a
// message is applied from inside another one's handlers. `s_noteBase` is
// where their offsets count from.
std::vector<BlockNote>* s_notes = nullptr;
const uint8_t* s_noteBase = nullptr;
// Grows with every message applied: pass 3 trusts what a copy noted only
// while no handler applied another message.
uint32_t s_applies = 0;

BlockNote* NoteOf(uint32_t block) {
    return s_notes != nullptr && block < s_notes->size() ? &(*s_notes)[block] : nullptr;
}

// The set bits of block `block`'s mask when the whole-message check counted
// them, else more than any message holds.
uint32_t KnownBits(uint32_t block) {
    const BlockNote* note = NoteOf(block);
    return note != nullptr ? note->bits : ~0u;
}

// Steps over block `block`'s values part, by its note's count when it has one.
void SkipBlockValues(Cursor& c, uint32_t block) {
    if (const BlockNote* note = NoteOf(block)) {
        SkipCountedValues(c, note->bits);
    } else {
        SkipValues(c);
    }
}

// The whole-message check: every block's length by the skip readers, known
// block types, type ids 1 to 7, an out-of-range block only first, non-empty
// GUID lists. Returns null when the message holds together, else why not.
// With `notes` (one per block), each values part's set bits are kept there;
// `creates` counts the create blocks.
const char* CheckMessage(Cursor c, uint32_t blockCount, uint32_t* badBlock, std::vector<BlockNote>* notes,
                         uint32_t* creates) {
    const uint8_t* base = c.p;
    for (uint32_t i = 0; i < blockCount; ++i) {
        *badBlock = i;
        if (!c.Has(1)) {
            return "more blocks than bytes";
        }
        if (notes != nullptr) {
            (*notes)[i] = BlockNote{nullptr, nullptr, nullptr, 0,     0, 0, uint32_t(c.p - base), 0,
                                    NUM_CLIENT_OBJECT_TYPES, false, false};
        }
        uint8_t type = c.U8();
        switch (type) {
            case UPDATETYPE_VALUES: {
                // The common block, walked in place: the GUID, the mask
                // count and words, then a word per set bit.
                if (!c.Has(8)) {
                    return "cut-off block";
                }
                const uint8_t* p = c.p + 8;
                const size_t left = size_t(c.end - p);
                const uint32_t count = left != 0 ? *p : 0;
                if (left == 0 || count > MAX_UPDATE_MASK_WORDS || left - 1 < 4 * size_t(count)) {
                    return "bad values part";
                }
                ++p;
                uint32_t bits = 0;
                for (uint32_t w = 0; w < count; ++w) {
                    // Masks are sparse: a step per set bit.
                    for (uint32_t word = QLoadU32(p + 4 * w); word != 0; word &= word - 1) {
                        ++bits;
                    }
                }
                p += 4 * size_t(count);
                if (size_t(c.end - p) / 4 < bits) {
                    return "bad values part";
                }
                c.p = p + 4 * size_t(bits);
                if (notes != nullptr) {
                    (*notes)[i].bits = bits;
                }
                break;
            }
            case UPDATETYPE_MOVEMENT:
                if (!c.Has(8)) {
                    return "cut-off block";
                }
                c.Skip(8);
                if (!SkipMove(c)) {
                    return "bad movement record";
                }
                break;
            case UPDATETYPE_CREATE: {
                if (!c.Has(9)) {
                    return "cut-off block";
                }
                if (c.U64() == 0) {
                    return "create block for GUID 0";
                }
                uint8_t typeId = c.U8();
                if (typeId < ID_ITEM || typeId > ID_CORPSE) {
                    return "bad object type";
                }
                ++*creates;
                if (!SkipCreateRest(c)) {
                    return "bad create record";
                }
                if (!SkipValues(c, notes != nullptr ? &(*notes)[i].bits : nullptr)) {
                    return "bad values part";
                }
                break;
            }
            case UPDATETYPE_OUT_OF_RANGE:
                if (i != 0) {
                    return "out-of-range block not first";
                }
                if (!SkipGuidList(c)) {
                    return "bad GUID list";
                }
                break;
            case UPDATETYPE_NEAR_OBJECTS:
                if (!SkipGuidList(c)) {
                    return "bad GUID list";
                }
                break;
            default: return "unknown block type";
        }
    }
    return nullptr;
}

bool IsActiveMover(uint64_t guid) { return guid != 0 && guid == CGUnit_C::m_activeMover; }

enum class Apply { Creation, Update, UpdateClearAbsent };

// Copies the values of a mask of `count` words whose values all lie at
// `value` (moved past them) into a field block, words below the field count
// only; the bits of the words that took a new value.
inline uint32_t CopyValues(const uint8_t* mask, uint32_t count, const uint8_t*& value, uint32_t* fields,
                           uint32_t fieldCount) {
    uint32_t changed = 0;
    const uint8_t* v = value;
    for (uint32_t w = 0; w < count; ++w) {
        uint32_t bits = QLoadU32(mask + 4 * w);
        if (bits == 0) {
            continue;
        }
        if (32 * w + 32 <= fieldCount) {
            uint32_t* block = fields + 32 * w;
            for (; bits != 0; bits &= bits - 1) {
                const uint32_t j = uint32_t(__builtin_ctz(bits));
                const uint32_t word = QLoadU32(v);
                v += 4;
                changed |= block[j] ^ word;
                block[j] = word;
            }
        } else {
            for (; bits != 0; bits &= bits - 1) {
                const uint32_t j = 32 * w + uint32_t(__builtin_ctz(bits));
                const uint32_t word = QLoadU32(v);
                v += 4;
                if (j < fieldCount) {
                    changed |= fields[j] ^ word;
                    fields[j] = word;
                }
            }
        }
    }
    value = v;
    return changed;
}

// CopyValues for an object whose type's watched words each keep their
// previous value in one saved slot: every watched word the mask names below
// the field count keeps its previous value there, and bit k of `noted`
// says whether the k-th of them took a new value (`fits` turns false when
// the mask names more than 64). The fields and their saved copies are
// touched once, here.
inline uint32_t CopyWatchedValues(const uint8_t* mask, uint32_t count, const uint8_t*& value, uint32_t* fields,
                                  uint8_t* saved, const WATCHEDWORDS& watched, uint64_t& noted, bool& fits) {
    uint32_t changed = 0;
    uint32_t k = 0;
    const uint8_t* v = value;
    const uint32_t fieldCount = watched.fieldCount;
    for (uint32_t w = 0; w < count; ++w) {
        uint32_t bits = QLoadU32(mask + 4 * w);
        if (bits == 0) {
            continue;
        }
        const uint32_t watch = watched.watch[w];
        const uint32_t first = 32 * w;
        const uint32_t limit = fieldCount > first ? fieldCount - first : 0;
        for (; bits != 0; bits &= bits - 1) {
            const uint32_t j = uint32_t(__builtin_ctz(bits));
            const uint32_t word = QLoadU32(v);
            v += 4;
            if (j >= limit) {
                continue;
            }
            const uint32_t old = fields[first + j];
            changed |= old ^ word;
            fields[first + j] = word;
            if ((watch >> j) & 1u) {
                QStoreU32(saved + watched.savedAt[first + j], old);
                noted |= uint64_t(old != word) << (k & 63);
                fits = fits && k < 64;
                ++k;
            }
        }
    }
    value = v;
    return changed;
}

// Applies a values part to a field block: every set bit consumes one word,
// and only words below the field count are stored. The type word always
// keeps the object's own type. For an update the previous values of the
// watched ranges are saved first (PrepareForValues, which gives the field
// count).
// Returns whether a word below the field count took a new value.
// The mask and the values are read where they lie; the reads stop at the
// message's end. `knownBits`, the mask's set bits when the whole-message
// check counted them, spares the check at every value when they fit.
bool ApplyValues(Cursor& c, uint32_t* fields, uint32_t fieldCount, uint32_t typeId, Apply mode, uint32_t knownBits) {
    uint32_t count = c.Has(1) ? *c.p : 0;
    if (count > MAX_UPDATE_MASK_WORDS || !c.Has(1 + 4 * size_t(count))) {
        count = 0;
    }
    c.Skip(1);
    const uint8_t* mask = c.p;
    c.Skip(4 * size_t(count));
    if (mode == Apply::UpdateClearAbsent) {
        std::memset(fields, 0, 4 * size_t(fieldCount));
    }
    const uint8_t* value = c.p;
    size_t room = c.Left() / 4;  // values the message still holds
    uint32_t changed = 0;
    if (knownBits <= room) {
        // Every value is there: no check per value.
        c.p = value;
        changed = CopyValues(mask, count, c.p, fields, fieldCount);
        CGObject_C::SetTypeID(fields, typeId);
        return changed != 0;
    }
    for (uint32_t w = 0; w < count; ++w) {
        uint32_t bits = QLoadU32(mask + 4 * w);
        const uint32_t first = 32 * w;
        const uint32_t limit = fieldCount > 32 * w ? fieldCount - 32 * w : 0;
        for (; bits != 0; bits &= bits - 1) {
            if (room == 0) {
                w = count;
                break;
            }
            --room;
            uint32_t j = uint32_t(__builtin_ctz(bits));
            uint32_t v = QLoadU32(value);
            value += 4;
            if (j < limit) {
                changed |= fields[first + j] ^ v;
                fields[first + j] = v;
            }
        }
    }
    c.p = value;
    CGObject_C::SetTypeID(fields, typeId);
    return changed != 0;
}

// The update of a values part of a checked message, whose mask count and
// `bits` values lie in the message (the same stores as ApplyValues).
inline bool ApplyCheckedValues(Cursor& c, uint32_t* fields, uint32_t fieldCount, uint32_t typeId, uint32_t bits) {
    const uint32_t count = *c.p;
    const uint8_t* mask = c.p + 1;
    const uint8_t* value = mask + 4 * size_t(count);
    if (count > MAX_UPDATE_MASK_WORDS || value > c.end || size_t(c.end - value) / 4 < bits) {
        return ApplyValues(c, fields, fieldCount, typeId, Apply::Update, ~0u);
    }
    c.p = value;
    const uint32_t changed = CopyValues(mask, count, c.p, fields, fieldCount);
    // Absent words keep their values: the type word needs restoring only
    // when the mask names it.
    if (count != 0 && (QLoadU32(mask) >> OBJECT_FIELD_TYPE & 1u) != 0) {
        CGObject_C::SetTypeID(fields, typeId);
    }
    return changed != 0;
}

void Warn(const char* what, uint64_t guid) {
    ConsoleWriteA("%s (0x%016llX); block skipped", COLOR_T(3), what, (unsigned long long)guid);
}

bool OtherPass(uint64_t guid, bool firstPass) { return ClntObjMgrIsFirstPass(guid) != firstPass; }

// The latest blocks of the objects the pass being applied changed, taken
// from the notes only once a block finds its object's slot marked changed:
// a message that names an object twice is rare, and the notes up to that
// block are read once each however often it does.
struct RepeatedObjects {
    std::unordered_map<const CGObject_C*, uint32_t> latest;
    uint32_t from = 0;  // the first block whose note is not yet in `latest`

    void Begin(uint32_t first) {
        if (latest.bucket_count() > 1024) {
            latest = {};
        } else {
            latest.clear();
        }
        from = first;
    }
    // The latest block before `block` whose note names the object, else `block`.
    uint32_t EarlierBlock(const CGObject_C* object, uint32_t block) {
        const std::vector<BlockNote>& notes = *s_notes;
        for (; from < block && from < notes.size(); ++from) {
            if (notes[from].object != nullptr) {
                latest[notes[from].object] = from;
            }
        }
        const auto it = latest.find(object);
        return it != latest.end() && it->second < block ? it->second : block;
    }
};
RepeatedObjects s_repeated;

// Whether an earlier block of the message being applied changed the object
// too; that block's note then loses what its copy noted (pass 3 compares
// both blocks' words as they stand at its end). Marks the object changed.
bool NoteAgain(const CActiveInfo& info, CGObject_C* object, uint32_t block) {
    if (s_notes == nullptr || !s_curMgr->activeIndex.MarkChanged(info.slot)) {
        return false;
    }
    const uint32_t earlier = s_repeated.EarlierBlock(object, block);
    if (earlier == block) {
        return false;
    }
    (*s_notes)[earlier].kept = false;
    return true;
}

// The update of a checked values part of an active object of its type's
// table with no handlers of its own, when the type's handlers each watch
// one whole word: the copy keeps the previous values and notes the changes
// of the watched words (see CopyWatchedValues). False, with nothing done,
// for any other object or part.
bool ApplyKeptValues(Cursor& c, CGObject_C* object, const CActiveInfo& info, BlockNote& note) {
    if ((info.flags & (ACTIVEINFO_GENERAL | ACTIVEINFO_OWN)) != 0) {
        return false;
    }
    const WATCHEDWORDS* watched = TypeWatchedWords(info.typeId);
    const uint32_t count = *c.p;
    const uint8_t* mask = c.p + 1;
    const uint8_t* value = mask + 4 * size_t(count);
    if (watched == nullptr || count > MAX_UPDATE_MASK_WORDS || value > c.end ||
        size_t(c.end - value) / 4 < note.bits) {
        return false;
    }
    uint32_t* fields = info.fields;
    uint32_t* saved = info.Saved();
    uint64_t noted = 0;
    bool fits = true;
    c.p = value;
    const uint32_t changed =
        CopyWatchedValues(mask, count, c.p, fields, reinterpret_cast<uint8_t*>(saved), *watched, noted, fits);
    if (count != 0 && (QLoadU32(mask) >> OBJECT_FIELD_TYPE & 1u) != 0) {
        CGObject_C::SetTypeID(fields, info.typeId);
    }
    note.object = object;
    note.fields = fields;
    note.saved = saved;
    note.planType = info.typeId;
    note.removals = s_curMgr->activeIndex.Removals();
    note.changed = changed != 0;
    note.kept = fits;
    note.watchedChanged = noted;
    note.epoch = MirrorHandlerEpoch();
    return true;
}

void UpdateObjectBlock(Cursor& c, bool firstPass, uint32_t block) {
    ClntObjMgr* mgr = s_curMgr;
    uint64_t guid = c.U64();
    if (OtherPass(guid, firstPass)) {
        SkipBlockValues(c, block);
        return;
    }
    SysMsgAdd("Updating unit data", SYSMSG_INFO, SYSMSG_CAT_OBJECTS);
    if (guid == mgr->activePlayer) {
        ++s_localPlayerUpdates;
    }
    mgr->updatingGuid = guid;
    bool cameBack = false;
    CActiveInfo info{};
    CGObject_C* object = mgr->activeIndex.Find(guid, &info);
    if (object != nullptr) {
        ClearDisablePending(mgr, object);
    } else if ((object = GetWaitingUpdateObject(guid, &cameBack)) != nullptr) {
        if (mgr->activeIndex.Find(guid, &info) == nullptr) {
            info.flags = ACTIVEINFO_GENERAL;  // not filed (no memory for the index)
            info.slot = ~0u;
        }
    }
    if (object == nullptr) {
        SkipBlockValues(c, block);
        Warn("Failed to update object data: object unknown to client", guid);
        return;
    }
    BlockNote* note = NoteOf(block);
    const bool again = info.slot != ~0u && NoteAgain(info, object, block);
    if (note != nullptr && !again && !cameBack && c.Has(1) && ApplyKeptValues(c, object, info, *note)) {
        return;
    }
    uint32_t planType = NUM_CLIENT_OBJECT_TYPES;
    const uint32_t fieldCount = PrepareForValues(object, &planType);
    bool changed = note != nullptr && c.Has(1)
                       ? ApplyCheckedValues(c, object->m_objectData, fieldCount, object->GetTypeID(), note->bits)
                       : ApplyValues(c, object->m_objectData, fieldCount, object->GetTypeID(), Apply::Update, ~0u);
    if (note != nullptr) {
        note->object = object;
        note->fields = object->m_objectData;
        note->saved = object->GetSaved();
        note->planType = uint8_t(planType);
        note->removals = mgr->activeIndex.Removals();
        note->changed = changed;
    }
    if (cameBack) {
        object->Reenable();
    }
}

void UpdateMovementBlock(Cursor& c, bool firstPass, uint32_t time) {
    if (firstPass) {
        c.Skip(8);
        SkipMove(c);
        return;
    }
    ClntObjMgr* mgr = s_curMgr;
    SysMsgAdd("Updating unit movement", SYSMSG_INFO, 0xA0);
    uint64_t guid = c.U64();
    mgr->updatingGuid = guid;
    CClientMoveUpdate move;
    ReadMove(c, move);
    if (IsActiveMover(guid)) {
        return;
    }
    bool cameBack = false;
    CGObject_C* object = GetUpdateObject(guid, &cameBack);
    if (object == nullptr) {
        Warn("Failed to update object movement: object unknown to client", guid);
        return;
    }
    if (object->IsA(TYPE_UNIT)) {
        static_cast<CGUnit_C*>(object)->UpdateMoveInfo(time, move);
    } else {
        Warn("Movement for an object that is not a unit", guid);
    }
    if (cameBack) {
        object->Reenable();
    }
}

void CreateObjectBlock(Cursor& c, bool firstPass, uint32_t time, uint32_t block) {
    ClntObjMgr* mgr = s_curMgr;
    uint64_t guid = c.U64();
    uint8_t typeId = c.U8();
    if (OtherPass(guid, firstPass)) {
        SkipCreateRest(c);
        SkipBlockValues(c, block);
        return;
    }
    mgr->updatingGuid = guid;
    bool cameBack = false;
    CGObject_C* object = GetUpdateObject(guid, &cameBack);
    if (object != nullptr) {
        // An object that exists already is updated in place, as its own type.
        SysMsgAdd("Updating unit data", SYSMSG_INFO, SYSMSG_CAT_OBJECTS);
        CActiveInfo info{};
        if (mgr->activeIndex.Find(guid, &info) != nullptr) {
            NoteAgain(info, object, block);
        }
        if (BlockNote* note = NoteOf(block)) {
            note->object = object;  // so a later values block of the object finds this one, and pass 3 this
            note->fields = object->m_objectData;
            note->removals = mgr->activeIndex.Removals();
        }
        if (object->IsA(TYPE_UNIT)) {
            CClientObjCreate create;
            ReadCreate(c, create);
            static_cast<CGUnit_C*>(object)->SetClientInitData(time, create, guid == mgr->activePlayer);
        } else {
            SkipCreateRest(c);
        }
        ApplyValues(c, object->m_objectData, PrepareForValues(object), object->GetTypeID(), Apply::UpdateClearAbsent,
                    KnownBits(block));
        if (cameBack) {
            object->Reenable();
        }
        return;
    }
    CClientObjCreate create;
    ReadCreate(c, create);
    // Only a player can be the active player, and only while there is none.
    if ((create.flags & 1) && typeId == ID_PLAYER && mgr->activePlayer == 0) {
        mgr->activePlayer = guid;
    }
    NEWOBJECTRECORD rec;
    rec.storage.guid = guid;
    if (!AllocateNewObject(guid, typeId, rec)) {
        SkipBlockValues(c, block);
        Warn("No memory for a new object", guid);
        if (mgr->activePlayer == guid) {
            mgr->activePlayer = 0;
        }
        return;
    }
    ApplyValues(c, rec.storage.fields, rec.fieldCount, typeId, Apply::Creation, KnownBits(block));
    object = InitObject(time, rec, create);
    InsertActive(object);
    if (BlockNote* note = NoteOf(block)) {
        note->object = object;  // pass 3 takes it from here
        note->fields = object->m_objectData;
        note->removals = mgr->activeIndex.Removals();
    }
    CreateMessage(typeId);
}

void NearObjectsBlock(Cursor& c, bool firstPass) {
    ClntObjMgr* mgr = s_curMgr;
    uint32_t count = c.U32();
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t guid = c.U64();
        if (guid == mgr->activePlayer || OtherPass(guid, firstPass)) {
            continue;
        }
        mgr->updatingGuid = guid;
        bool cameBack = false;
        CGObject_C* object = GetUpdateObject(guid, &cameBack);
        if (object != nullptr && cameBack) {
            object->Reenable();
            InRangeMessage(guid);
        }
    }
}

// The look-aheads of the passes. With many objects each index entry, page
// and line of an object is a fetch from memory; asked for early, the
// fetches of several blocks overlap. The index entries of the blocks ahead
// are asked for a batch at a time, then the pages of the next values
// blocks' objects together (so their page walks overlap too), and last the
// lines each block will change. With few objects all of it is in the cache
// already, and nothing is asked ahead.
constexpr uint32_t kEntryAhead = 16;
constexpr uint32_t kEntryBatch = 8;
constexpr uint32_t kPageAhead = 8;
constexpr uint32_t kPageBatch = 4;
constexpr uint32_t kFieldsAhead = 4;
// Objects below which nothing is asked ahead: the larger of the live
// objects and those the message makes.
constexpr uint32_t kAheadFrom = 1024;
constexpr uint32_t kThirdAhead = 8;

// Whether the message being applied looks ahead (set by ApplyUpdate).
bool s_lookAhead = false;

// The GUID of block `block` when it is a values block of the pass (or,
// with `creates`, a create block of it), else 0.
uint64_t AheadGuid(uint32_t block, bool firstPass, bool creates) {
    const uint8_t* p = s_noteBase + (*s_notes)[block].offset;
    if (*p != UPDATETYPE_VALUES && !(creates && *p == UPDATETYPE_CREATE)) {
        return 0;
    }
    const uint64_t guid = QLoadU64(p + 1);
    return OtherPass(guid, firstPass) ? 0 : guid;
}

// The opening of the pages' and the lines' look-aheads: the active object
// of a values block of the pass, with its info; null for any other block.
CGObject_C* FindAheadValues(uint32_t block, bool firstPass, CActiveInfo* info) {
    const uint64_t guid = AheadGuid(block, firstPass, false);
    return guid != 0 ? s_curMgr->activeIndex.Find(guid, info) : nullptr;
}

// Asks for the pages of the objects of blocks [from, to) that are values
// blocks of the pass (the first line of the fields each changes).
void PrefetchPages(uint32_t from, uint32_t to, bool firstPass) {
    for (uint32_t block = from; block < to; ++block) {
        CActiveInfo info{};
        if (CGObject_C* object = FindAheadValues(block, firstPass, &info)) {
            if (info.fields == nullptr) {
                ObjPrefetch(object);  // the general walk reads the object first
                continue;
            }
            const uint8_t* p = s_noteBase + (*s_notes)[block].offset + 9;
            uint32_t first = 0;
            for (uint32_t w = 0; w < *p && w < MAX_UPDATE_MASK_WORDS; ++w) {
                if (const uint32_t bits = QLoadU32(p + 1 + 4 * w)) {
                    first = 32 * w + uint32_t(__builtin_ctz(bits));
                    break;
                }
            }
            ObjPrefetch(info.fields + first);
        }
    }
}

// Asks for the lines a values block will change: its object's field words
// and the saved copies of the watched ones (only the object itself for one
// that takes the general steps).
void PrefetchFields(uint32_t block, bool firstPass) {
    CActiveInfo info{};
    CGObject_C* object = FindAheadValues(block, firstPass, &info);
    if (object == nullptr) {
        return;
    }
    const WATCHEDWORDS* watched =
        (info.flags & (ACTIVEINFO_GENERAL | ACTIVEINFO_OWN)) == 0 ? TypeWatchedWords(info.typeId) : nullptr;
    if (watched == nullptr) {
        ObjPrefetch(object);
        return;
    }
    const uint8_t* p = s_noteBase + (*s_notes)[block].offset + 9;
    const uint32_t count = *p < MAX_UPDATE_MASK_WORDS ? *p : uint32_t(MAX_UPDATE_MASK_WORDS);
    const uint32_t* fields = info.fields;
    const uint8_t* saved = reinterpret_cast<const uint8_t*>(info.Saved());
    uintptr_t fieldLine = 0;
    uintptr_t savedLine = 0;
    for (uint32_t w = 0; w < count; ++w) {
        const uint32_t watch = watched->watch[w];
        for (uint32_t bits = QLoadU32(p + 1 + 4 * w); bits != 0; bits &= bits - 1) {
            const uint32_t bit = uint32_t(__builtin_ctz(bits));
            const uint32_t j = 32 * w + bit;
            if (j >= watched->fieldCount) {
                return;
            }
            const uintptr_t line = reinterpret_cast<uintptr_t>(fields + j) / 64;
            if (line != fieldLine) {
                ObjPrefetch(fields + j);
                fieldLine = line;
            }
            if ((watch >> bit) & 1u) {
                const uint8_t* at = saved + watched->savedAt[j];
                if (reinterpret_cast<uintptr_t>(at) / 64 != savedLine) {
                    ObjPrefetch(at);
                    savedLine = reinterpret_cast<uintptr_t>(at) / 64;
                }
            }
        }
    }
}

// Asks for every cache line of `bytes` bytes at `address`.
void PrefetchLines(const void* address, size_t bytes) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(address);
    for (uintptr_t line = first & ~uintptr_t(63); line < first + bytes; line += 64) {
        ObjPrefetch(reinterpret_cast<const void*>(line));
    }
}

// Asks for what the entry look-ahead of the batch of blocks [first,
// first + kEntryBatch) will read: the message bytes up to the GUID of its
// last block, and the notes of the batch after it. In a message larger
// than the cache both have left it since the whole-message check read
// them, and each block's look-ahead would wait on them otherwise.
void PrefetchBatch(uint32_t first, uint32_t blockCount) {
    if (first >= blockCount) {
        return;
    }
    const std::vector<BlockNote>& notes = *s_notes;
    const uint32_t last = std::min(first + kEntryBatch, blockCount) - 1;
    const uint8_t* from = s_noteBase + notes[first].offset;
    PrefetchLines(from, size_t(s_noteBase + notes[last].offset + 9 - from));
    if (last + 1 < blockCount) {
        const uint32_t end = std::min(last + 1 + kEntryBatch, blockCount);
        PrefetchLines(&notes[last + 1], sizeof(BlockNote) * (end - last - 1));
    }
}

// The look-aheads of pass 1 or 2 before block `i` (counted `n` from the
// pass's first block).
void LookAhead(uint32_t i, uint32_t n, uint32_t blockCount, bool firstPass) {
    if (n % kEntryBatch == 0) {
        const uint32_t from = n == 0 ? i : i + kEntryAhead;
        const uint32_t to = std::min(i + kEntryAhead + kEntryBatch, blockCount);
        for (uint32_t block = from; block < to; ++block) {
            if (const uint64_t guid = AheadGuid(block, firstPass, true)) {
                s_curMgr->activeIndex.Prefetch(guid);
            }
        }
        PrefetchBatch(i + kEntryAhead + kEntryBatch, blockCount);
    }
    if (n % kPageBatch == 0 && i + kPageAhead < blockCount) {
        PrefetchPages(i + kPageAhead, std::min(i + kPageAhead + kPageBatch, blockCount), firstPass);
    }
    if (i + kFieldsAhead < blockCount) {
        PrefetchFields(i + kFieldsAhead, firstPass);
    }
}

void RunPass(Cursor c, uint32_t first, uint32_t blockCount, bool firstPass, uint32_t time) {
    if (s_notes != nullptr) {
        s_repeated.Begin(first);
    }
    const bool ahead = s_lookAhead && s_notes != nullptr && blockCount <= s_notes->size();
    for (uint32_t i = first; i < blockCount; ++i) {
        if (ahead) {
            LookAhead(i, i - first, blockCount, firstPass);
        }
        switch (c.U8()) {
            case UPDATETYPE_VALUES: UpdateObjectBlock(c, firstPass, i); break;
            case UPDATETYPE_MOVEMENT: UpdateMovementBlock(c, firstPass, time); break;
            case UPDATETYPE_CREATE: CreateObjectBlock(c, firstPass, time, i); break;
            case UPDATETYPE_NEAR_OBJECTS: NearObjectsBlock(c, firstPass); break;
            default: SkipGuidList(c); break;
        }
    }
}

void ThirdPass(Cursor c, uint32_t blockCount, uint32_t time) {
    ClntObjMgr* mgr = s_curMgr;
    const std::vector<BlockNote>* notes = s_notes;
    const uint32_t applies = s_applies;
    const bool lookAhead = s_lookAhead;
    for (uint32_t i = 0; i < blockCount; ++i) {
        if (lookAhead && notes != nullptr && i + kThirdAhead < notes->size()) {
            // The objects a few blocks ahead are fetched while this one is
            // handled: the comparing walk reads the saved copies (a walk of
            // what a copy noted does not), a new object's set-up every line
            // of its base object, its first fields and its index entry (a
            // line it reads without a fetch ahead is a wait on memory once
            // the message's records outgrow the cache).
            const BlockNote& ahead = (*notes)[i + kThirdAhead];
            if (ahead.saved != nullptr && !ahead.kept) {
                ObjPrefetch(ahead.saved);
            } else if (ahead.saved == nullptr && ahead.object != nullptr) {
                PrefetchLines(ahead.object, sizeof(CGObject_C));
                PrefetchLines(ahead.fields, 16 * sizeof(uint32_t));
                mgr->activeIndex.Prefetch(QLoadU64(s_noteBase + ahead.offset + 1));
            }
            // The GUID of the block as far again ahead is read here then:
            // its message bytes are asked for now, since a large message
            // has left the cache since pass 2.
            if (i + 2 * kThirdAhead < notes->size()) {
                PrefetchLines(s_noteBase + (*notes)[i + 2 * kThirdAhead].offset, 9);
            }
        }
        switch (c.U8()) {
            case UPDATETYPE_VALUES: {
                uint64_t guid = c.U64();
                const BlockNote* note = notes != nullptr && i < notes->size() ? &(*notes)[i] : nullptr;
                if (note != nullptr && note->object != nullptr && !note->changed) {
                    SkipCountedValues(c, note->bits);
                    break;
                }
                if (note != nullptr) {
                    // Checked: the mask and its values lie in the message.
                    const uint8_t* mask = c.p + 1;
                    const uint32_t count = *c.p < MAX_UPDATE_MASK_WORDS ? *c.p : uint32_t(MAX_UPDATE_MASK_WORDS);
                    c.Skip(1 + 4 * size_t(count) + 4 * size_t(note->bits));
                    const bool present = note->object != nullptr && note->removals == mgr->activeIndex.Removals();
                    if (present && note->kept && note->epoch == MirrorHandlerEpoch() && s_applies == applies) {
                        if (note->watchedChanged != 0) {
                            CallNotedMirrorHandlers(note->object, guid, note->planType, note->fields, note->saved,
                                                    mask, count, note->watchedChanged);
                        }
                    } else if (present) {
                        CallMirrorHandlersForNote(note->object, guid, note->planType, note->fields, note->saved, mask,
                                                  count);
                    } else if (CGObject_C* object = ObjMgrFind(mgr, guid)) {
                        CallMirrorHandlersForMaskBytes(object, mask, count);
                    }
                    break;
                }
                Mask m;
                ReadMask(c, m);
                c.Skip(4 * size_t(m.bits));
                if (CGObject_C* object = ObjMgrFind(mgr, guid)) {
                    CallMirrorHandlersForObject(object, m.words, m.count, false);
                }
                break;
            }
            case UPDATETYPE_MOVEMENT:
                c.Skip(8);
                SkipMove(c);
                break;
            case UPDATETYPE_CREATE: {
                uint64_t guid = c.U64();
                c.Skip(1);
                CClientObjCreate create;
                ReadCreate(c, create);
                const BlockNote* note = notes != nullptr && i < notes->size() ? &(*notes)[i] : nullptr;
                if (note != nullptr) {
                    SkipCountedValues(c, note->bits);
                } else {
                    SkipValues(c);
                }
                // The object its pass noted while the active table lost none
                // since; else looked up (none when it was not built in this
                // message: nothing to do).
                CGObject_C* object = note != nullptr && note->object != nullptr &&
                                             note->removals == mgr->activeIndex.Removals()
                                         ? note->object
                                         : ObjMgrFind(mgr, guid);
                if (object == nullptr) {
                    break;
                }
                if (object->IsPostInited()) {
                    CallMirrorHandlersForObject(object, nullptr, 0, true);
                } else {
                    RunPostInit(object, time, create);
                }
                break;
            }
            default: SkipGuidList(c); break;
        }
    }
}

// Takes the GUIDs of a leading out-of-range block out of range: ordinary
// objects first, then the first-pass ones; never the active player.
void UpdateOutOfRangeObjects(Cursor& c) {
    ClntObjMgr* mgr = s_curMgr;
    uint32_t count = c.U32();
    Cursor list = c;
    bool anyFirstPass = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t guid = c.U64();
        if (ClntObjMgrIsFirstPass(guid)) {
            anyFirstPass = true;
        } else if (guid != mgr->activePlayer) {
            ClntObjMgrObjectOutOfRange(guid);
        }
    }
    if (anyFirstPass) {
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t guid = list.U64();
            if (ClntObjMgrIsFirstPass(guid) && guid != mgr->activePlayer) {
                ClntObjMgrObjectOutOfRange(guid);
            }
        }
    }
}

// Reads the rest of a message so the network layer sees it read.
void ConsumeRest(CDataStore* msg) {
    const void* at = nullptr;
    if (msg->Remaining() != 0) {
        msg->GetDataInSitu(at, msg->Remaining());
    }
}

void Refuse(uint32_t msgId, const char* why, uint32_t block) {
    ++s_refused;
    ConsoleWriteA("Object update %u refused: %s (block %u); nothing applied", COLOR_T(3), msgId, why, block);
}

void ApplyUpdate(const uint8_t* bytes, uint32_t size, uint32_t msgId, uint32_t time) {
    ClntObjMgr* mgr = s_curMgr;
    Cursor c{bytes, bytes + size};
    if (mgr == nullptr) {
        return;
    }
    if (!c.Has(5)) {
        Refuse(msgId, "no header", 0);
        return;
    }
    uint32_t blockCount = c.U32();
    uint8_t firstPassFlag = c.U8();
    // Only the outermost message keeps notes (a handler may apply another),
    // and only for a block count the message's bytes can hold: the smallest
    // block (type, GUID and an empty mask) takes 10 bytes, so the notes
    // never outgrow the message itself. A larger claim fails the check.
    static std::vector<BlockNote> notes;
    static uint32_t depth = 0;
    constexpr size_t kSmallestBlock = 10;
    std::vector<BlockNote>* mine = depth == 0 && blockCount <= c.Left() / kSmallestBlock ? &notes : nullptr;
    if (mine != nullptr) {
        // The check writes every block's note whole.
        mine->resize(blockCount);
    }
    ++s_applies;
    uint32_t badBlock = 0;
    uint32_t creates = 0;
    if (const char* why = CheckMessage(c, blockCount, &badBlock, mine, &creates)) {
        Refuse(msgId, why, badBlock);
        return;
    }
    if (blockCount == 0) {
        return;
    }
    // Room for every object the message may make, before the first: the
    // index then never rehashes under the creation.
    mgr->activeIndex.Reserve(mgr->activeIndex.Count() + creates);
    std::vector<BlockNote>* outer = s_notes;
    const bool outerLookAhead = s_lookAhead;
    s_notes = mine;
    if (mine != nullptr) {
        s_noteBase = c.p;
        mgr->activeIndex.ClearChanged();
    }
    s_lookAhead = mine != nullptr && std::max(mgr->activeIndex.Count(), creates) >= kAheadFrom;
    ++depth;
    Cursor blocks = c;
    uint32_t start = 0;
    if (*c.p == UPDATETYPE_OUT_OF_RANGE) {
        c.Skip(1);
        UpdateOutOfRangeObjects(c);
        start = 1;
    }
    s_localPlayerUpdates = 0;
    uint64_t activePlayer = mgr->activePlayer;
    if (firstPassFlag != 0) {
        RunPass(c, start, blockCount, true, time);
    }
    RunPass(c, start, blockCount, false, time);
    mgr->updatingGuid = 0;
    mgr->inPass3 = true;
    ThirdPass(blocks, blockCount, time);
    mgr->inPass3 = false;
    --depth;
    s_notes = outer;
    s_lookAhead = outerLookAhead;
    // Out-of-range requests made by handlers run now that the pass is over.
    for (uint32_t i = 0; i < mgr->deferredOutOfRange.Count(); ++i) {
        ClntObjMgrObjectOutOfRange(mgr->deferredOutOfRange[i]);
    }
    mgr->deferredOutOfRange.Clear();
    while (CGObject_C* object = mgr->reenabled.Head()) {
        object->m_reenableLink.Unlink();
        object->PostReenable();
    }
    // A new active player leaves the party's member slots it may have held.
    if (mgr->activePlayer != activePlayer) {
        GameUIPartyRemoveActivePlayer(mgr->activePlayer);
    }
}

}  // namespace

uint32_t ClntObjMgrRefusedMessages() { return s_refused; }

/// Message 169.
int ObjectUpdateHandler(void*, uint32_t msgId, uint32_t time, CDataStore* msg) {
    const uint8_t* bytes = msg->Buffer() + msg->Tell();
    uint32_t size = msg->Remaining();
    ConsumeRest(msg);
    ApplyUpdate(bytes, size, msgId, time);
    return 1;
}

/// Message 500: the declared size is capped and must be what inflates.
int ObjectCompressedUpdateHandler(void*, uint32_t msgId, uint32_t time, CDataStore* msg) {
    uint32_t origSize = 0;
    msg->Get(origSize);
    const uint8_t* source = msg->Buffer() + (msg->IsOverrun() ? 0 : msg->Tell());
    uint32_t sourceSize = msg->Remaining();
    ConsumeRest(msg);
    if (msg->IsOverrun() || sourceSize == 0 || origSize == 0 || origSize > OBJ_UPDATE_MAX_INFLATED ||
        uint64_t(origSize) > uint64_t(sourceSize) * OBJ_UPDATE_MAX_RATIO) {
        Refuse(msgId, "bad compressed size", 0);
        return 1;
    }
    std::vector<uint8_t> body(origSize);
    uint32_t destSize = origSize;
    if (zlib_uncompress(body.data(), &destSize, source, sourceSize) != 0 || destSize != origSize) {
        Refuse(msgId, "bad compressed body", 0);
        return 1;
    }
    ApplyUpdate(body.data(), destSize, msgId, time);
    return 1;
}

/// Message 170: out of range, then destroyed; a locked object only becomes
/// disable pending, and the active player is never destroyed this way.
int OnObjectDestroy(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    msg->Get(guid);
    ClntObjMgr* mgr = s_curMgr;
    if (msg->IsOverrun() || mgr == nullptr || guid == 0 || guid == mgr->activePlayer) {
        return 1;
    }
    ClntObjMgrObjectOutOfRange(guid);
    if (CGObject_C* object = ObjMgrFindWaiting(mgr, guid)) {
        object->m_slotLink.Unlink();
        object->m_nodeLink.Unlink();
        ObjMgrUnlinkListed(object);
        DestroyObject(object);
    }
    return 1;
}
