#ifndef DBCACHE_ITEMSTATS_H
#define DBCACHE_ITEMSTATS_H

// The item record: names, class, prices, requirements, stats, damage,
// resistances, spells, binding, description and texts. The packed form of
// replies and the cache file interleaves the arrays that belong together
// (stat type and value, the three damage arrays, the six spell arrays).

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t NUM_ITEM_STATS = 10;
constexpr uint32_t NUM_ITEM_DAMAGES = 5;
constexpr uint32_t NUM_ITEM_RESISTANCES = 7;
constexpr uint32_t NUM_ITEM_SPELLS = 5;
constexpr int32_t ITEM_WEAPON = 2;

class ItemStats {
public:
    static constexpr uint32_t kFileRecordSize = 428;
    static constexpr uint32_t kFileVersion = 5;

    //                  interface
    ItemStats() = default;
    ~ItemStats();
    ItemStats(const ItemStats&) = delete;
    ItemStats& operator=(const ItemStats&) = delete;
    void Pack(CDataStore& msg) const;
    // Damage per second of damage entry 0: the average of least and most
    // damage over the delay in seconds; 0 for a delay of 0 or less.
    float GetDamagePerSecond() const;

    int32_t m_classID;
    int32_t m_subClassID;
    char* m_name[4] = {};
    int32_t m_displayInfoID;
    int32_t m_quality;
    int32_t m_flags;
    int32_t m_buyPrice;
    int32_t m_sellPrice;
    int32_t m_inventoryType;
    int32_t m_allowableClass;
    int32_t m_allowableRace;
    int32_t m_itemLevel;
    int32_t m_requiredLevel;
    int32_t m_requiredSkill;
    int32_t m_requiredSkillRank;
    int32_t m_maxCount;
    int32_t m_stackable;
    int32_t m_containerSlots;
    int32_t m_statType[NUM_ITEM_STATS];
    int32_t m_statValue[NUM_ITEM_STATS];
    int32_t m_damageMin[NUM_ITEM_DAMAGES];
    int32_t m_damageMax[NUM_ITEM_DAMAGES];
    int32_t m_damageSchool[NUM_ITEM_DAMAGES];
    int32_t m_resistance[NUM_ITEM_RESISTANCES];
    int32_t m_delay;
    int32_t m_ammoType;
    int32_t m_unreadValue;
    int32_t m_spellID[NUM_ITEM_SPELLS];
    int32_t m_spellTrigger[NUM_ITEM_SPELLS];
    int32_t m_spellCharges[NUM_ITEM_SPELLS];
    int32_t m_spellCooldown[NUM_ITEM_SPELLS];
    int32_t m_spellCategory[NUM_ITEM_SPELLS];
    int32_t m_spellCategoryCooldown[NUM_ITEM_SPELLS];
    int32_t m_bonding;
    char* m_description = nullptr;  // null when the item has none
    int32_t m_pageText;
    int32_t m_pageLanguage;
    int32_t m_pageMaterial;
    int32_t m_startQuest;
    int32_t m_lockID;
    int32_t m_material;
    int32_t m_sheatheType;
    int32_t m_randomProperty;
    int32_t m_block;
};

class ItemStats_C : public ItemStats {
public:
    //                  interface
    ItemStats_C() = default;
    ItemStats_C& operator=(ItemStats_C&& other) noexcept;
    // Reads the packed form; names as for creatures (at most 255 characters),
    // a description of at most 127 characters, kept only when not empty.
    void Unpack(CDataStore& msg);
};

#endif
