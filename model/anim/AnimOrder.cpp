// Sequence, object and camera orderings: the caller's name lists translated
// into the indices of one animation data, with sequence variations and their
// shares of the random choice.

#include <cstdlib>

#include "model/anim/AnimApi.h"

namespace {

// Null means std::rand(). The setting is shared by all instances.
ANIMRANDFUNC s_randFunc = nullptr;

// One entry of a caller's name list. Its index is the name's position in that list, and this
// position is the id that callers use later.
struct CAnimNameHash : TQHashObject<CAnimNameHash, HASHKEY_CONSTSTRI> {
    uint32_t index = 0;
};

using NAMETABLE = TQHashTable<CAnimNameHash, HASHKEY_CONSTSTRI>;

void HashNameList(const char* const* names, uint32_t count, NAMETABLE* table) {
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = names[i] != nullptr ? names[i] : "";
        // Names must be unique within a list, since a name can stand for one id only.
        QASSERT(table->Ptr(name) == nullptr);
        CAnimNameHash* node = table->New(name);
        node->index = i;
    }
}

/// The first word of a sequence name (up to a blank or tab).
void FirstWord(const char* name, char* buffer, uint32_t size) {
    // The tokenizer moves the pointer it is given, so it works on a copy. "Walk 2" gives "Walk",
    // which is how variations of a sequence find the same id.
    const char* p = name;
    QStrTokenize(&p, buffer, size, " \t", nullptr);
}

// Groups the sequences by first word. The shortest full name becomes the primary and the others
// become variations; on equal length the earlier sequence stays primary. For "Walk 1", "Walk",
// "Walk 2" at 0, 1, 2, the primary starts as 0, passes to 1 and ends there, with variations 0 and
// 2.
void SetSeqIndexOrdering(const NAMETABLE& table, CArray<CVariations>& variations,
                         const CArray<CAnimSequence>& sequences) {
    uint32_t ids = variations.Count();
    // Collect each id's variations before they are moved into its list.
    TQGrowableArray<uint8_t>* temp = new (__FILE__, __LINE__) TQGrowableArray<uint8_t>[ids ? ids : 1];
    // Sequence indices are stored in bytes and 255 means none, so only indices 0 to 254 can take
    // part.
    uint32_t seqCount = sequences.Count() < 255 ? sequences.Count() : 255;
    for (uint32_t s = 0; s < seqCount; ++s) {
        char word[80];
        FirstWord(sequences[s].name, word, sizeof word);
        const CAnimNameHash* hit = table.Ptr(word);
        if (hit == nullptr || hit->index >= ids) {
            continue;
        }
        CVariations& v = variations[hit->index];
        if (v.primary == 255) {
            v.primary = uint8_t(s);
        } else if (std::strlen(sequences[s].name) < std::strlen(sequences[v.primary].name)) {
            *temp[hit->index].New() = v.primary;
            v.primary = uint8_t(s);
        } else {
            *temp[hit->index].New() = uint8_t(s);
        }
    }
    for (uint32_t k = 0; k < ids; ++k) {
        variations[k].variations.SetCount(temp[k].Count());
        for (uint32_t i = 0; i < temp[k].Count(); ++i) {
            variations[k].variations[i] = temp[k][i];
        }
    }
    delete[] temp;
}

// Shares the range 0x7FFFFFFF among the sequences of each id. Variations with a frequency keep it;
// the primary and the variations with frequency 0 split the rest evenly. With variations of
// 0x1FFFFFFF and 0, the remaining 0x60000000 is halved, so the primary and the second variation
// get 0x30000000 each. The primary's previous frequency is overwritten.
void SetSeqFrequencies(const CArray<CVariations>& variations, CArray<CAnimSequence>& sequences) {
    for (uint32_t k = 0; k < variations.Count(); ++k) {
        const CVariations& v = variations[k];
        if (v.primary == 255 || v.primary >= sequences.Count()) {
            continue;
        }
        uint32_t sum = 0;
        uint32_t zeros = 0;
        for (uint32_t i = 0; i < v.variations.Count(); ++i) {
            uint32_t f = uint32_t(sequences[v.variations[i]].frequency);
            sum += f;
            zeros += f == 0 ? 1 : 0;
        }
        uint32_t share = sum < 0x7FFFFFFFu ? (0x7FFFFFFFu - sum) / (zeros + 1) : 0;
        sequences[v.primary].frequency = int32_t(share);
        for (uint32_t i = 0; i < v.variations.Count(); ++i) {
            if (sequences[v.variations[i]].frequency == 0) {
                sequences[v.variations[i]].frequency = int32_t(share);
            }
        }
    }
}


}  // namespace

void AnimSetRandomFunction(ANIMRANDFUNC func) { s_randFunc = func; }

/// rand(), or the test's sequence.
int AnimRand() { return s_randFunc != nullptr ? s_randFunc() : std::rand(); }

/// Sequence id n plays sequence index n; no variations.
void AnimSetSequenceOrderingDefault(HANIM__* anim) {
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    for (uint32_t i = 0; i < shared->seqOrder.Count(); ++i) {
        // An ordering without a name list is the default one. It belongs to the shared data, so
        // later instances reuse it instead of adding another.
        if (shared->seqOrder[i].names == nullptr) {
            unique->orderIndex = uint8_t(i);
            return;
        }
    }
    QASSERT(shared->seqOrder.Count() < 0xfe);
    // Taken before New(), when the count is still the index that the new entry will get.
    unique->orderIndex = uint8_t(shared->seqOrder.Count());
    CSeqOrdering* order = shared->seqOrder.New();
    uint32_t n = shared->seq.Count() < 255 ? shared->seq.Count() : 255;
    order->variations.SetCount(n);
    order->indexToId.SetCount(shared->seq.Count());
    for (uint32_t i = 0; i < shared->seq.Count(); ++i) {
        order->indexToId[i] = i < 255 ? uint8_t(i) : 255;
        if (i < n) {
            order->variations[i].primary = uint8_t(i);
        }
    }
}

/// The ordering of this very name list (found by its address) or a new one.
void AnimSetSequenceOrdering(HANIM__* anim, const char* const* sequenceNames, uint32_t count) {
    if (count == 0) {
        return;
    }
    QASSERT(sequenceNames);
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    for (uint32_t i = 0; i < shared->seqOrder.Count(); ++i) {
        // Only the address is compared and stored, not the strings. A caller must therefore keep
        // the list in place and unchanged for as long as the data lives.
        if (shared->seqOrder[i].names == sequenceNames) {
            unique->orderIndex = uint8_t(i);
            // Frequencies live in the shared sequences, where another ordering may have
            // overwritten them since, so they are shared out again for this one.
            SetSeqFrequencies(shared->seqOrder[i].variations, shared->seq);
            return;
        }
    }
    NAMETABLE table;
    HashNameList(sequenceNames, count, &table);
    QASSERT(shared->seqOrder.Count() < 0xfe);
    unique->orderIndex = uint8_t(shared->seqOrder.Count());
    CSeqOrdering* order = shared->seqOrder.New();
    order->variations.SetCount(count);
    order->names = sequenceNames;
    SetSeqIndexOrdering(table, order->variations, shared->seq);
    table.Clear();
    order->indexToId.SetCount(shared->seq.Count());
    for (uint32_t i = 0; i < shared->seq.Count(); ++i) {
        order->indexToId[i] = 255;
    }
    // The reverse map from sequence to id. A primary and its variations all lead to the same id,
    // and 255 marks a sequence that no name covers, which is why ids stop at 254.
    for (uint32_t k = 0; k < count && k < 255; ++k) {
        const CVariations& v = order->variations[k];
        if (v.primary == 255) {
            continue;
        }
        order->indexToId[v.primary] = uint8_t(k);
        for (uint32_t i = 0; i < v.variations.Count(); ++i) {
            order->indexToId[v.variations[i]] = uint8_t(k);
        }
    }
    SetSeqFrequencies(order->variations, shared->seq);
}

/// Rebuilds the data's object order from the list.
void AnimSetObjectOrdering(HANIM__* anim, const char* const* boneNames, uint32_t count) {
    if (count == 0) {
        return;
    }
    QASSERT(boneNames);
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    NAMETABLE table;
    HashNameList(boneNames, count, &table);
    // The order belongs to the shared data, so a new list replaces the ids for every instance that
    // uses it. Names absent from the model keep 0xFFFFFFFF.
    shared->objectOrder.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        shared->objectOrder[i] = 0xFFFFFFFFu;
    }
    for (uint32_t i = 0; i < shared->obj.Count(); ++i) {
        const CAnimObj* o = shared->obj[i];
        if (o == nullptr) {
            continue;
        }
        // Objects match on their whole name, unlike sequences, and each id may match one object
        // only.
        const CAnimNameHash* hit = table.Ptr(o->name);
        if (hit != nullptr) {
            QASSERT(shared->objectOrder[hit->index] == 0xffffffffu);
            shared->objectOrder[hit->index] = i;
        }
    }
    table.Clear();
}

/// Fills the caller's camera table from the list.
void AnimSetCameraOrdering(HANIM__* anim, const char* const* cameraNames, uint32_t count,
                           TQFixedArray<uint32_t>& cameraOrder) {
    if (count == 0) {
        return;
    }
    QASSERT(cameraNames);
    CAnim* unique;
    CAnimData* shared;
    if (!AnimResolve(anim, &unique, &shared)) {
        return;
    }
    NAMETABLE table;
    HashNameList(cameraNames, count, &table);
    // Up to this point the caller's table is untouched, so an empty list or a failed lookup leaves
    // its old contents.
    cameraOrder.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        cameraOrder[i] = 0xFFFFFFFFu;
    }
    for (uint32_t i = 0; i < shared->cameras.Count(); ++i) {
        const CAnimNameHash* hit = table.Ptr(shared->cameras[i].name);
        if (hit != nullptr) {
            QASSERT(cameraOrder[hit->index] == 0xffffffffu);
            cameraOrder[hit->index] = i;
        }
    }
    table.Clear();
}

/// One sequence of an id, drawn by the frequencies.
uint8_t PickRandomSequence(const CVariations& variations, const CArray<CAnimSequence>& sequences) {
    // Without variations there is nothing to draw, and no random number is used up. The primary
    // may be 255 here, meaning that the id has no sequence.
    if (variations.variations.Count() == 0 || variations.primary >= sequences.Count()) {
        return variations.primary;
    }
    uint32_t r = uint32_t(AnimRand());
    uint32_t f = uint32_t(sequences[variations.primary].frequency);
    // Walks the shares from the primary onwards, taking each one off r. With shares 70, 20 and 10
    // and r = 75, the primary is passed, r becomes 5, and the first variation is chosen.
    if (r < f) {
        return variations.primary;
    }
    r -= f;
    for (uint32_t i = 0; i < variations.variations.Count(); ++i) {
        uint8_t s = variations.variations[i];
        uint32_t fv = s < sequences.Count() ? uint32_t(sequences[s].frequency) : 0;
        if (fv > r) {
            return s;
        }
        r -= fv;
    }
    // Reached when r lies at or beyond the sum of the shares, which rounding in the even split can
    // leave slightly short of the full range.
    return variations.variations[variations.variations.Count() - 1];
}

const CSeqOrdering* AnimOrdering(const CAnim& unique, const CAnimData& shared) {
    if (unique.orderIndex >= shared.seqOrder.Count()) {
        return nullptr;
    }
    return &shared.seqOrder[unique.orderIndex];
}

// 255 covers three cases: no valid ordering, an id beyond the list, and an id for which the model
// has no sequence.
uint8_t AnimPrimaryForId(const CAnim& unique, const CAnimData& shared, uint32_t seqId) {
    const CSeqOrdering* order = AnimOrdering(unique, shared);
    if (order == nullptr || seqId >= order->variations.Count()) {
        return 255;
    }
    return order->variations[seqId].primary;
}
