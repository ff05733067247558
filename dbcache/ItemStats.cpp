// The item record's packed form.

#include "dbcache/ItemStats.h"

#include <initializer_list>

#include "dbcache/DBCacheRecord.h"

namespace {

// Keeps the packed order of the item record in one place, the Fields walk, and has packing,
// unpacking and move assignment run that walk with different callbacks. Strings and integers go to
// separate callbacks, since strings are owned heap copies that must be freed or moved while
// integers are plainly copied. A field left out of the walk would be neither written, read nor
// moved, and a changed order changes the packed form.
constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kDescriptionBytes = 128;

// Visits every field in packed order; `text(slot, bound, isName, index)` for
// the strings and `num(value)` for the integers.
template <class R, class Num, class Text>
void Fields(R& r, Num num, Text text) {
    num(r.m_classID);
    num(r.m_subClassID);
    // Ascending order matters to Unpack, whose empty forms copy the form before.
    for (int i = 0; i < 4; ++i) {
        text(r.m_name, i, kNameBytes);
    }
    for (auto* v : {&r.m_displayInfoID, &r.m_quality, &r.m_flags, &r.m_buyPrice, &r.m_sellPrice, &r.m_inventoryType,
                    &r.m_allowableClass, &r.m_allowableRace, &r.m_itemLevel, &r.m_requiredLevel, &r.m_requiredSkill,
                    &r.m_requiredSkillRank, &r.m_maxCount, &r.m_stackable, &r.m_containerSlots}) {
        num(*v);
    }
    for (uint32_t i = 0; i < NUM_ITEM_STATS; ++i) {
        num(r.m_statType[i]);
        num(r.m_statValue[i]);
    }
    for (uint32_t i = 0; i < NUM_ITEM_DAMAGES; ++i) {
        num(r.m_damageMin[i]);
        num(r.m_damageMax[i]);
        num(r.m_damageSchool[i]);
    }
    for (auto& v : r.m_resistance) {
        num(v);
    }
    num(r.m_delay);
    num(r.m_ammoType);
    num(r.m_unreadValue);
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        num(r.m_spellID[i]);
        num(r.m_spellTrigger[i]);
        num(r.m_spellCharges[i]);
        num(r.m_spellCooldown[i]);
        num(r.m_spellCategory[i]);
        num(r.m_spellCategoryCooldown[i]);
    }
    num(r.m_bonding);
    // Index -1 marks a lone string: its address is passed as a one-slot array, so the same
    // callback serves names and description.
    text(&r.m_description, -1, kDescriptionBytes);
    for (auto* v : {&r.m_pageText, &r.m_pageLanguage, &r.m_pageMaterial, &r.m_startQuest, &r.m_lockID, &r.m_material,
                    &r.m_sheatheType, &r.m_randomProperty, &r.m_block}) {
        num(*v);
    }
}

}  // namespace

ItemStats::~ItemStats() {
    for (char*& name : m_name) {
        DBCacheFreeString(name);
    }
    DBCacheFreeString(m_description);
}

/// Writes every field in packed order; a missing description as "".
void ItemStats::Pack(CDataStore& msg) const {
    Fields(
        *this, [&](int32_t v) { msg.Put(v); },
        [&](char* const* slots, int index, uint32_t) { DBCachePutString(msg, slots[index < 0 ? 0 : index]); });
}

/// Average damage of entry 0 per second of delay; 0 without a delay.
float ItemStats::GetDamagePerSecond() const {
    // Also keeps the division below from dividing by zero.
    if (m_delay <= 0) {
        return 0.0f;
    }
    // Widened before adding, so two large int32 values cannot overflow. Damage 10 to 20 gives 15,
    // and a delay of 2000 makes that 7.5 per second.
    double average = (static_cast<double>(m_damageMin[0]) + static_cast<double>(m_damageMax[0])) / 2.0;
    return static_cast<float>(average / (static_cast<double>(m_delay) / 1000.0));
}

/// Takes the other record's fields and strings; the other is left empty.
ItemStats_C& ItemStats_C::operator=(ItemStats_C&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // The walk visits 102 integers, so 128 slots suffice; adding more than 26 would overrun the
    // array.
    int32_t values[128];
    uint32_t count = 0;
    Fields(
        other, [&](int32_t& v) { values[count++] = v; }, [](char**, int, uint32_t) {});
    // The second walk must start at 0 again to meet each value at its own field.
    count = 0;
    Fields(
        *this, [&](int32_t& v) { v = values[count++]; }, [](char**, int, uint32_t) {});
    for (int i = 0; i < 4; ++i) {
        DBCacheMoveString(m_name[i], other.m_name[i]);
    }
    DBCacheMoveString(m_description, other.m_description);
    return *this;
}

/// Reads the packed form; strings the record held before are freed.
void ItemStats_C::Unpack(CDataStore& msg) {
    char text[kNameBytes];
    Fields(
        *this, [&](int32_t& v) { msg.Get(v); },
        [&](char** slots, int index, uint32_t bound) {
            msg.GetString(text, bound);
            if (index < 0) {
                DBCacheFreeString(*slots);
                // An empty description gets no copy, so the slot stays as DBCacheFreeString left
                // it.
                if (text[0] != '\0') {
                    *slots = DBCacheDupString(text);
                }
                return;
            }
            DBCacheFreeString(slots[index]);
            // An empty later form duplicates the one before, already replaced in this walk:
            // "Sword", "", "", "" yields four separate copies of "Sword", each freed on its own by
            // the destructor.
            slots[index] = DBCacheDupString(index == 0 || text[0] != '\0' ? text : slots[index - 1]);
        });
}
