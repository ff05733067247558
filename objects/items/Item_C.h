#ifndef OBJECTS_ITEM_C_H
#define OBJECTS_ITEM_C_H

// CGItem_C: one item the server made known (in a bag, worn, in the bank or
// lying in a container). Its static description is the item record of the
// item cache, fetched by OBJECT_FIELD_ENTRY; an item has no model and no
// world entity. Using an item is objects/items/ItemUse.cpp; containers are
// objects/items/Container_C.h.

#include <cstdint>

#include "objects/Object_C.h"

class ItemStats_C;
struct ItemGroupSoundsRec;

constexpr uint32_t NUM_ITEM_ENCHANTMENTS = 7;
// Words of one enchantment slot in ITEM_FIELD_ENCHANTMENT (the first is its id).
constexpr uint32_t ITEM_ENCHANTMENT_WORDS = 3;
// Inventory types 0 to 27 have a slot mask; a type above can go in no slot.
constexpr uint32_t NUM_INVENTORY_TYPES = 28;
extern const uint32_t g_ITEMTYPEARRAY[NUM_INVENTORY_TYPES];

// Bits of ITEM_FIELD_FLAGS: the first half (wire bytes 0-1) and the second.
enum : uint32_t {
    ITEMFLAG_NO_ENCHANT_BIND = 0x2000,
    ITEMFLAG_AMMO_SEARCH = 0x0008,
    ITEMFLAG_BOUND = 0x0001u << 16,
    ITEMFLAG_TRANSLATED = 0x0002u << 16,
    ITEMFLAG_WRAPPED = 0x0008u << 16,
};
// m_lockFlags: a request on the item is pending.
constexpr uint32_t ITEM_LOCKED = 0x1;

class CGItem_C : public TGObjectBlock<ID_ITEM, ITEM_BLOCK_WORDS> {
public:
    //                  interface: lifetime
    CGItem_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGItem_C();
    void PostInit(uint32_t time, const CClientObjCreate& create);
    // The steps that need the item record (it must be cached).
    void PostInitWithStats();
    static void Initialize();
    static void Shutdown();
    void Disable() override;
    void Reenable() override;
    const char* GetModelFileName() const override { return nullptr; }
    // Writes opaque white; 0 for a null output.
    int GetSelectionHighlightColor(NVeltrax::CImVector* out) const;

    //                  interface: fields and the record
    uint64_t GetOwner() const { return FieldGUID(m_block, ITEM_FIELD_OWNER); }
    uint64_t GetContainedIn() const { return FieldGUID(m_block, ITEM_FIELD_CONTAINED); }
    int32_t GetEntryID() const { return int32_t(GetFields()[OBJECT_FIELD_ENTRY]); }
    uint32_t GetStackCount() const { return m_block[ITEM_FIELD_STACK_COUNT]; }
    uint32_t GetItemFlags() const { return m_block[ITEM_FIELD_FLAGS]; }
    bool IsLocked() const { return (m_lockFlags & ITEM_LOCKED) != 0; }
    void SetLocked(bool locked) { m_lockFlags = locked ? (m_lockFlags | ITEM_LOCKED) : (m_lockFlags & ~ITEM_LOCKED); }
    // The cached record, or null (never asks the server).
    const ItemStats_C* GetStats() const;
    int32_t GetClassID() const;
    int32_t GetSubtypeID() const;
    int32_t GetDisplayID() const;
    int32_t GetInventoryType() const;
    int32_t GetMaterial() const;
    int32_t GetSheatheType() const;
    static bool IsMetal(int32_t materialId);
    // The record name (null without the record).
    const char* GetObjectName() const;
    // The page text of the record, asking for it with the caller's callback; 0 while missing.
    int32_t GetPageTextID(void (*callback)(int32_t, const uint64_t&, void*, bool)) const;

    //                  interface: names, binding, enchantments, time limits, icons
    void GetFullItemName(char* buffer, uint32_t size) const;
    static void GetFullItemName(char* buffer, uint32_t size, int32_t itemID, int32_t randomPropertiesID);
    bool IsBound() const;
    int32_t GetItemEnchantmentVisualID() const;
    void UpdateEnchantments() const;
    // Times are seconds from the server; time left is in ms, 0 when none or passed.
    void UpdateExpirationTime(uint32_t seconds);
    uint32_t GetExpirationTimeLeft() const;
    void UpdateEnchantmentTime(uint32_t slot, uint32_t seconds);
    uint32_t GetEnchantmentTimeLeft(uint32_t slot) const;
    void SetTranslated();
    const char* GetInventoryArt() const;
    static const char* GetInventoryArt(int32_t displayID);

    //                  interface: use (objects/items/ItemUse.cpp)
    int Use(int confirmed);
    static void ConfirmBindOnUse();
    // The item awaiting the bind confirmation (0 none).
    static uint64_t PendingBindConfirm();
    int32_t GetUseSpell() const;
    bool CanBeUsed() const;
    bool CanGoInSlot(uint32_t slot) const;
    void OnRightClick();

    //                  field-change handlers and record callbacks
    static int OnUpdateOwner(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int OnUpdateStackCount(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int OnUpdateSpellCharges(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int OnUpdateEnchantments(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int OnUpdateItemID(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static void LoadItemCacheCallback(int32_t id, const uint64_t& guid, void* param, bool success);
    static void ItemIDChangedCacheCallback(int32_t id, const uint64_t& guid, void* param, bool success);

    //                  members after the base and the item view
    uint32_t m_lockFlags = 0;
    uint32_t m_expirationTime = 0;
    uint32_t m_enchantmentExpiration[NUM_ITEM_ENCHANTMENTS] = {};
    const ItemGroupSoundsRec* m_groupSounds = nullptr;
};

// The item object of a GUID, or null (no object, or not an item).
CGItem_C* ItemObjectPtr(uint64_t guid);

#endif
