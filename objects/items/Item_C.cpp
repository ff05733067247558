// Items: lifetime, the item field-change handlers, names, binding,
// enchantments, time limits, the record accessors and the icon cache.

#include "objects/items/Item_C.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/items/Container_C.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

// Script event slots.
constexpr uint32_t kEventUnitInventoryChanged = 164;
constexpr uint32_t kEventItemLockChanged = 165;
constexpr uint32_t kEventUnitModelChanged = 163;
// Tested against the unit flags in UpdateObjComponentVisuals to choose between the sheath link and
// the hand link.
constexpr uint32_t kWeaponsSheathed = 0x40000000;
// The spell failure a cast from a vanished item ends with.
constexpr int32_t kSpellFailedError = 19;
// Seconds above this would overflow the 32-bit ms clock's signed compare.
constexpr uint32_t kMaxTimerSeconds = 0x7FFFFFFFu / 1000u;

// Items whose record was asked for at PostInit, with the owner waiting for them.
struct WaitingItem {
    // Both ends are kept as GUIDs, not pointers: either object may be gone when the cache answers,
    // so the callback looks both up again.
    uint64_t item;
    uint64_t owner;
};
// Holds an item at most once. Each entry stands for one increment of its owner's
// m_pendingItemLoads, so an entry taken out by the record answer must be matched by one decrement.
std::vector<WaitingItem> s_waiting;

// The icon cache: display id -> path, from Initialize to Shutdown.
std::map<int32_t, std::string> s_inventoryArt;
// Starts true so that icon lookups before Initialize return the question mark and leave the cache
// empty.
bool s_inventoryTexturesShutdown = true;

// Null for a zero GUID, an unknown object or an object that is not a player, so callers test the
// result instead of the type.
CGPlayer_C* PlayerPtr(uint64_t guid) {
    if (guid == 0) {
        return nullptr;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

// The zero test keeps an item without an owner from counting as the active player's when there is
// no active player.
bool IsActivePlayer(uint64_t guid) { return guid != 0 && guid == ClntObjMgrGetActivePlayer(); }

// Turns a duration into a point on the millisecond clock. 0 is reserved for "no limit": 30 seconds
// at clock 1000000 give 1030000, while 0 seconds give 0.
uint32_t DeadlineFrom(uint32_t seconds) {
    if (seconds < 1) {
        return 0;
    }
    // The cap is 2147483 seconds, or 2147483000 ms, which still fits a positive int32_t; a larger
    // distance would look like a deadline already passed in TimeLeft.
    if (seconds > kMaxTimerSeconds) {
        seconds = kMaxTimerSeconds;
    }
    // The sum may wrap past 32 bits; TimeLeft allows for that. A sum of exactly 0 would read as
    // "no limit", so it becomes 1, a single millisecond later.
    const uint32_t deadline = EventGetTime() + seconds * 1000u;
    return deadline != 0 ? deadline : 1;
}

uint32_t TimeLeft(uint32_t deadline) {
    if (deadline == 0) {
        return 0;
    }
    // The unsigned subtraction followed by the signed cast stays right across a clock wrap: with
    // the clock at 0xFFFFFF00 and a deadline of 500, the difference is 256 + 500 = 756 ms. A
    // passed deadline comes out negative and gives 0.
    const int32_t left = int32_t(deadline - EventGetTime());
    return left > 0 ? uint32_t(left) : 0;
}

// The unlock after a record or a stack change: every item of a stackable
// entry (the search flags choose the slots) or this one.
void UnlockAfterChange(const CGItem_C* item, uint32_t flags) {
    const ItemStats_C* stats = item->GetStats();
    CGPlayer_C* player = PlayerPtr(ClntObjMgrGetActivePlayer());
    // A missing record or a missing active player also takes the single-item branch, so the item
    // itself is unlocked even when its stack size is unknown.
    if (stats != nullptr && stats->m_stackable > 1 && player != nullptr) {
        player->m_inventory.UnlockItemsOfType(item->GetEntryID(), flags);
        GameUISignalEvent(kEventItemLockChanged);
    } else {
        GameUIUnlockItem(item->GetGUID());
    }
}

}  // namespace

// Indexed by inventory type; each value is a bit mask of slots, and 0 means no slot. Type 11 has
// 0xC00, bits 10 and 11, so it fits two slots; type 18 has 0x780000, bits 19 to 22, so it fits
// four. Check the type against NUM_INVENTORY_TYPES before indexing.
const uint32_t g_ITEMTYPEARRAY[NUM_INVENTORY_TYPES] = {
    0,     0x1,    0x2,     0x4,     0x8,     0x10,    0x20,    0x40,   0x80,     0x100,
    0x200, 0xC00,  0x3000,  0x18000, 0x10000, 0x20000, 0x4000,  0x8000, 0x780000, 0x40000,
    0x10,  0x8000, 0x10000, 0x10000, 0,       0x20000, 0x20000, 0,
};

// The type check matters to the entry handler, which is registered for every object and relies on
// this function to drop those that are not items.
CGItem_C* ItemObjectPtr(uint64_t guid) {
    if (guid == 0) {
        return nullptr;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    return object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
}

//                      lifetime

CGItem_C::CGItem_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
    : TGObjectBlock(time, create, storage) {}

CGItem_C::~CGItem_C() {}

/// Post-initialises with the record now, or once the cache has it (the
/// owner then waits for it before it draws).
void CGItem_C::PostInit(uint32_t time, const CClientObjCreate& create) {
    CGObject_C::PostInit(time, create);
    // An item is never drawn: the manager listed it as visible when it made it.
    ClntObjMgrHideObject(GetGUID());
    // GetStats only looks in the cache. The second lookup passes the callback, so on a miss
    // LoadItemCacheCallback finishes the work later; a record returned by either lookup finishes
    // it here.
    if (GetStats() != nullptr ||
        g_itemDBCache.GetRecord(GetEntryID(), GetGUID(), LoadItemCacheCallback, nullptr) != nullptr) {
        PostInitWithStats();
        return;
    }
    // Counting such an item would leave the owner waiting for an answer that never arrives.
    if (GetEntryID() == 0) {
        return;  // no record will come
    }
    // A repeated PostInit must not count the item twice: the callback removes one entry and lowers
    // the counter once, so a second increment would hold the owner back for good.
    for (const WaitingItem& w : s_waiting) {
        if (w.item == GetGUID()) {
            return;
        }
    }
    if (CGPlayer_C* owner = PlayerPtr(GetOwner())) {
        // The counter and the list change together. The owner's GUID is stored now, so the same
        // player is released later even if the item changes hands in between.
        ++owner->m_pendingItemLoads;
        s_waiting.push_back({GetGUID(), owner->GetGUID()});
    }
}

/// The record answer (or its absence): the item takes its record when it
/// still exists; its owner stops waiting for it in every case.
void CGItem_C::LoadItemCacheCallback(int32_t, const uint64_t& guid, void*, bool success) {
    // The waiting entry is found by GUID before the item is looked up, so an item destroyed in the
    // meantime still releases its owner.
    uint64_t ownerGuid = 0;
    bool waited = false;
    for (size_t i = 0; i < s_waiting.size(); ++i) {
        if (s_waiting[i].item == guid) {
            ownerGuid = s_waiting[i].owner;
            waited = true;
            s_waiting.erase(s_waiting.begin() + long(i));
            break;
        }
    }
    CGItem_C* item = ItemObjectPtr(guid);
    if (item != nullptr && success && item->GetStats() != nullptr) {
        // Runs before the owner's counter is lowered, so the last awaited item is already equipped
        // when the owner becomes ready to draw.
        item->PostInitWithStats();
    }
    // An item without an entry never raised a counter; lowering one for it would release a player
    // who still waits for other items.
    if (!waited) {
        return;
    }
    if (CGPlayer_C* owner = PlayerPtr(ownerGuid)) {
        // With two items pending, the first answer leaves 1 and the second reaches 0 and sets the
        // owner ready. The test for more than 0 keeps the counter from going below zero.
        if (owner->m_pendingItemLoads > 0 && --owner->m_pendingItemLoads == 0) {
            owner->m_readyToDraw = 1;
        }
    }
}

// Reached from PostInit on a cache hit and from LoadItemCacheCallback otherwise. Sounds and
// equipping are handled for any player's item; the unlock and the panel refreshes are only for the
// active player's.
void CGItem_C::PostInitWithStats() {
    const ItemStats_C* stats = GetStats();
    if (stats == nullptr) {
        return;
    }
    const ItemDisplayInfoRec* display = g_itemDisplayInfoDB.GetRecord(stats->m_displayInfoID);
    m_groupSounds = display != nullptr ? g_itemGroupSoundsDB.GetRecord(display->m_GroupSoundID) : nullptr;
    if (CGPlayer_C* owner = PlayerPtr(GetOwner())) {
        const int32_t slot = owner->m_inventory.FindSlot(GetGUID());
        // FindSlot also finds items that are carried but not worn; the upper bound keeps those
        // from being equipped.
        if (slot >= 0 && slot <= INVSLOT_LAST_EQUIPPED) {
            owner->EquipItem(this);
        }
    }
    if (!IsActivePlayer(GetOwner())) {
        return;
    }
    if (CGPlayer_C* player = PlayerPtr(GetOwner())) {
        player->UpdatePendingItemExpiration(GetGUID());
    }
    // Searches without extra flags, unlike the stack count handler, which passes BAGSEARCH_BANK.
    UnlockAfterChange(this, 0);
    const int32_t entry = GetEntryID();
    GameUIRefreshItemPanel(ITEMPANEL_TRADESKILL_LIST, 0, 0);
    GameUIRefreshItemPanel(ITEMPANEL_CRAFT_LIST, 0, 0);
    GameUIRefreshItemPanel(ITEMPANEL_ACTIONBAR_ITEM, 0, entry);
    GameUIRefreshItemPanel(ITEMPANEL_QUESTLOG_ITEM, 0, entry);
    GameUIRefreshItemPanel(ITEMPANEL_CONTAINER_ITEM, GetGUID(), entry);
    GameUIRefreshItemPanel(ITEMPANEL_CONTAINER_CONTENTS, GetContainedIn(), 0);
    GameUISignalEvent(kEventUnitInventoryChanged, "%s", "player");
}

/// Back in range, and off the visible list again.
void CGItem_C::Reenable() {
    CGObject_C::Reenable();
    // As in PostInit, the hide follows the base call.
    ClntObjMgrHideObject(GetGUID());
}

/// Leaves range: the interface lets go of it everywhere it is shown.
void CGItem_C::Disable() {
    // The interface is released before the base class disables the object. Each step first checks
    // that the interface holds this very item, so another item's loot, cast or text stays open.
    const uint64_t guid = GetGUID();
    if (GameUILootObject() == guid) {
        GameUICloseLoot(1, 0);
    }
    if (GameUICurrentCastItem() == guid) {
        GameUICancelSpell(1, 0, kSpellFailedError);
    }
    uint64_t cursorItem = 0, cursorContainer = 0;
    int32_t cursorSlot = 0, cursorId = 0;
    // Both the cursor kind and the GUID must match, so a cursor that carries something else is
    // left alone.
    if (GameUIGetCursorItem(&cursorItem, &cursorContainer, &cursorSlot, &cursorId) == CURSOR_ITEM &&
        cursorItem == guid) {
        GameUIClearCursor(1);
    }
    if (GameUIItemTextItem() == guid) {
        GameUISetItemText(0, 0);
    }
    // The owner and the entry are read from the item's fields after this call, so the base class
    // must leave those fields readable.
    CGObject_C::Disable();
    if (IsActivePlayer(GetOwner())) {
        const int32_t entry = GetEntryID();
        GameUIRefreshItemPanel(ITEMPANEL_TRADESKILL_LIST, 0, 0);
        GameUIRefreshItemPanel(ITEMPANEL_CRAFT_LIST, 0, 0);
        GameUIRefreshItemPanel(ITEMPANEL_ACTIONBAR_ITEM, 0, entry);
        GameUIRefreshItemPanel(ITEMPANEL_TRADE_REMOVE, guid, entry);
        GameUIRefreshItemPanel(ITEMPANEL_QUESTLOG_ITEM, 0, entry);
        GameUIRefreshItemPanel(ITEMPANEL_CHARACTER_ITEM, guid, entry);
    }
}

/// Registers the item handlers and opens the icon cache.
void CGItem_C::Initialize() {
    // Only the owner's low word keeps a previous value, so the handler watches that word.
    ClntObjMgrSetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_OWNER, 4, OnUpdateOwner, nullptr, HANDLER_PRIORITY_LOW);
    // Offsets and lengths are in bytes, hence the factor 4 on the field index.
    ClntObjMgrSetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_STACK_COUNT, 4, OnUpdateStackCount, nullptr,
                                   HANDLER_PRIORITY_LOW);
    // The 20 bytes span five 4-byte words, so a change to any of the charges reaches the handler.
    ClntObjMgrSetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_SPELL_CHARGES, 20, OnUpdateSpellCharges, nullptr,
                                   HANDLER_PRIORITY_LOW);
    // The range is 4 * 7 * 3 = 84 bytes, all words of all seven slots; one handler serves any
    // change in it.
    ClntObjMgrSetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_ENCHANTMENT,
                                   4 * NUM_ITEM_ENCHANTMENTS * ITEM_ENCHANTMENT_WORDS, OnUpdateEnchantments, nullptr,
                                   HANDLER_PRIORITY_LOW);
    // The entry field belongs to the base object, so this is registered under ID_OBJECT and also
    // runs for objects that are not items.
    ClntObjMgrSetTypeMirrorHandler(ID_OBJECT, 4 * OBJECT_FIELD_ENTRY, 4, OnUpdateItemID, nullptr, HANDLER_PRIORITY_LOW);
    s_inventoryTexturesShutdown = false;
}

// Mirrors Initialize: each removal names the same type, offset and handler as its registration, so
// a handler added there needs its removal here.
void CGItem_C::Shutdown() {
    ClntObjMgrUnsetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_OWNER, OnUpdateOwner, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_STACK_COUNT, OnUpdateStackCount, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_SPELL_CHARGES, OnUpdateSpellCharges, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_ITEM, 4 * ITEM_FIELD_ENCHANTMENT, OnUpdateEnchantments, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_OBJECT, 4 * OBJECT_FIELD_ENTRY, OnUpdateItemID, nullptr);
    // With the flag set, later icon lookups return the question mark instead of filling the map
    // again. Clearing the map ends the life of every path pointer GetInventoryArt took from it.
    s_inventoryTexturesShutdown = true;
    s_inventoryArt.clear();
    s_waiting.clear();
}

int CGItem_C::GetSelectionHighlightColor(NVeltrax::CImVector* out) const {
    if (out == nullptr) {
        return 0;
    }
    *out = NVeltrax::CImVector(0xFFFFFFFFu);
    return 1;
}

//                      the record

const ItemStats_C* CGItem_C::GetStats() const {
    // The result can be null now and valid later, once the record arrives, so each caller must
    // test it.
    return g_itemDBCache.GetRecord(GetEntryID(), GetGUID(), nullptr, nullptr);
}

// 0 stands for a missing record as well as for a real 0; a caller that must tell them apart should
// test GetStats. The same holds for the getters below.
int32_t CGItem_C::GetClassID() const {
    const ItemStats_C* s = GetStats();
    return s != nullptr ? s->m_classID : 0;
}
int32_t CGItem_C::GetSubtypeID() const {
    const ItemStats_C* s = GetStats();
    return s != nullptr ? s->m_subClassID : 0;
}
int32_t CGItem_C::GetDisplayID() const {
    const ItemStats_C* s = GetStats();
    return s != nullptr ? s->m_displayInfoID : 0;
}
int32_t CGItem_C::GetInventoryType() const {
    const ItemStats_C* s = GetStats();
    return s != nullptr ? s->m_inventoryType : 0;
}
int32_t CGItem_C::GetMaterial() const {
    const ItemStats_C* s = GetStats();
    return s != nullptr ? s->m_material : 0;
}
int32_t CGItem_C::GetSheatheType() const {
    const ItemStats_C* s = GetStats();
    return s != nullptr ? s->m_sheatheType : 0;
}

// An unknown material counts as not metal.
bool CGItem_C::IsMetal(int32_t materialId) {
    const MaterialRec* rec = g_materialDB.GetRecord(materialId);
    return rec != nullptr && (rec->m_Flags & 0x1) != 0;
}

// The name can be null even with a record; GetFullItemName substitutes an empty string for that
// case.
const char* CGItem_C::GetObjectName() const {
    const ItemStats_C* s = GetStats();
    return s != nullptr ? s->m_name[0] : nullptr;
}

// On a miss this returns 0 at once and hands the callback to the cache, so the caller has to ask
// again when the callback runs.
int32_t CGItem_C::GetPageTextID(void (*callback)(int32_t, const uint64_t&, void*, bool)) const {
    const ItemStats_C* s = g_itemDBCache.GetRecord(GetEntryID(), GetGUID(), callback, nullptr);
    return s != nullptr ? s->m_pageText : 0;
}

//                      names, binding, enchantments

void CGItem_C::GetFullItemName(char* buffer, uint32_t size) const {
    GetFullItemName(buffer, size, GetEntryID(), int32_t(m_block[ITEM_FIELD_RANDOM_PROPERTIES_ID]));
}

/// The record name, with the random properties' suffix through the
/// localised template when the suffix has a text for the client language.
void CGItem_C::GetFullItemName(char* buffer, uint32_t size, int32_t itemID, int32_t randomPropertiesID) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    // Cleared first, so a missing record leaves an empty string and not the buffer's old content.
    buffer[0] = 0;
    // Needs no item object: a GUID of 0 is passed, which lets the static form name an item known
    // only by its numbers.
    const ItemStats_C* stats = g_itemDBCache.GetRecord(itemID, 0, nullptr, nullptr);
    if (stats == nullptr) {
        return;
    }
    const char* name = stats->m_name[0] != nullptr ? stats->m_name[0] : "";
    const ItemRandomPropertiesRec* props =
        randomPropertiesID != 0 ? g_itemRandomPropertiesDB.GetRecord(randomPropertiesID) : nullptr;
    const char* suffix = props != nullptr ? props->m_Suffix.Get() : nullptr;
    if (suffix != nullptr && suffix[0] != 0) {
        // The template receives the name first and the suffix second, so each localised text must
        // accept them in that order.
        QStrFormatText(buffer, size, GameUIGetText("ITEM_SUFFIX_TEMPLATE"), name, suffix);
    } else {
        QStrCopy(buffer, name, size);
    }
}

/// Bound by its flag, else by an enchantment that binds (unless
/// enchantments do not count for the item).
bool CGItem_C::IsBound() const {
    const uint32_t flags = GetItemFlags();
    if (flags & ITEMFLAG_BOUND) {
        return true;
    }
    if (flags & ITEMFLAG_NO_ENCHANT_BIND) {
        return false;
    }
    // Each slot takes three words and its id is the first, so the ids sit at word offsets 0, 3, 6
    // and so on up to 18. A slot whose id has no record is passed over.
    for (uint32_t slot = 0; slot < NUM_ITEM_ENCHANTMENTS; ++slot) {
        const SpellItemEnchantmentRec* rec = g_spellItemEnchantmentDB.GetRecord(
            int32_t(m_block[ITEM_FIELD_ENCHANTMENT + slot * ITEM_ENCHANTMENT_WORDS]));
        if (rec != nullptr && (rec->m_Flags & 0x1)) {
            return true;
        }
    }
    return false;
}

/// -1 when the display brings its own visual; else the first enchantment's
/// visual; 0 for none.
int32_t CGItem_C::GetItemEnchantmentVisualID() const {
    const ItemDisplayInfoRec* display = g_itemDisplayInfoDB.GetRecord(GetDisplayID());
    if (display == nullptr) {
        return 0;
    }
    if (g_itemVisualsDB.GetRecord(display->m_ItemVisualID) != nullptr) {
        // UpdateObjComponentVisuals takes -1 as "leave the model as it is", so an enchantment
        // never replaces the display's own visual.
        return -1;
    }
    for (uint32_t slot = 0; slot < NUM_ITEM_ENCHANTMENTS; ++slot) {
        const SpellItemEnchantmentRec* rec = g_spellItemEnchantmentDB.GetRecord(
            int32_t(m_block[ITEM_FIELD_ENCHANTMENT + slot * ITEM_ENCHANTMENT_WORDS]));
        if (rec != nullptr) {
            // The first slot with a record decides, even if its visual is 0; later slots are not
            // consulted.
            return rec->m_ItemVisual;
        }
    }
    return 0;
}

/// Refreshes the panels of the active player's item after an enchantment change.
void CGItem_C::UpdateEnchantments() const {
    // The flag stops the whole update, the visual on the model included.
    if (GetItemFlags() & ITEMFLAG_NO_ENCHANT_BIND) {
        return;
    }
    CGPlayer_C* owner = PlayerPtr(GetOwner());
    if (owner == nullptr) {
        return;
    }
    if (IsActivePlayer(owner->GetGUID())) {
        const int32_t entry = GetEntryID();
        GameUIRefreshItemPanel(ITEMPANEL_TRADESKILL_LIST, 0, 0);
        GameUIRefreshItemPanel(ITEMPANEL_ACTIONBAR_ITEM, 0, entry);
        GameUIRefreshItemPanel(ITEMPANEL_TRADE_UPDATE, GetGUID(), entry);
        GameUIRefreshItemPanel(ITEMPANEL_CONTAINER_ITEM, GetGUID(), entry);
        GameUIRefreshItemPanel(ITEMPANEL_CHARACTER_ITEM, GetGUID(), entry);
    }
    // Runs for any player's item, since other players' weapons show enchantments too; the panels
    // above concern the active player alone.
    owner->UpdateObjComponentVisuals(this);
}

/// The link of a worn hand item: its sheath while the weapons are sheathed,
/// else the hand (the shield's point for a shield).
void CGPlayer_C::UpdateObjComponentVisuals(const CGItem_C* item) {
    if (item == nullptr) {
        return;
    }
    const int32_t slot = m_inventory.FindSlot(item->GetGUID());
    if (slot != INVSLOT_MAINHAND && slot != INVSLOT_OFFHAND) {
        return;
    }
    const bool main = slot == INVSLOT_MAINHAND;
    const uint32_t* info = GetVirtualItem(main ? 0 : 1, true);
    if (info == nullptr) {
        return;
    }
    // The low byte of the second word is the sheathe type. The top byte of the first word is the
    // inventory type, where 14 is a shield: 0x0E020604 >> 24 gives 14.
    const int32_t sheathe = int32_t(info[1] & 0xFF);
    const bool shield = ((info[0] >> 24) & 0xFF) == 14;
    int32_t link;
    if (GetUnitFlags() & kWeaponsSheathed) {
        link = CCharacterComponent::GetSheatheLink(sheathe, main);
    } else {
        link = main ? LINK_HAND_RIGHT : (shield ? LINK_SHIELD : LINK_HAND_LEFT);
    }
    // A sheathe type without a link shows nothing, so there is no model to change.
    if (link != LINK_NONE) {
        UpdateObjComponentVisuals(item, link);
    }
}

void CGPlayer_C::UpdateObjComponentVisuals(const CGItem_C* item, int32_t link) {
    // A missing item is treated like a display with its own visual: nothing changes. A visual of 0
    // does go on, so the loss of the last enchantment also reaches SetItemVisual.
    const int32_t visual = item != nullptr ? item->GetItemEnchantmentVisualID() : -1;
    if (visual == -1 || m_model == nullptr || link < 0) {
        return;
    }
    HMODEL__* attached[1] = {};
    // Passed in as the room in the array and read back as the number of models found; only one is
    // wanted.
    uint32_t count = 1;
    if (!ModelGetLinkPoint(m_model, uint32_t(link), attached, &count) || count == 0 || attached[0] == nullptr) {
        return;
    }
    CCharacterComponent::SetItemVisual(attached[0], visual);
    // The handle obtained from the link point is released here, after its last use. The early
    // return above leaves with no handle to close.
    HandleClose(reinterpret_cast<HOBJECT__*>(attached[0]));
    GameUISendUnitSignal(GetGUID(), kEventUnitModelChanged);
}

// Slot 0 is the main hand and 1 the off hand. The caller supplies the link, so the sheathed state
// is not consulted here.
void CGPlayer_C::UpdateObjComponentVisuals(int32_t link, uint32_t slot) {
    if (slot > 1) {
        return;
    }
    const uint64_t guid = m_inventory.GetItemGUID(slot == 0 ? INVSLOT_MAINHAND : INVSLOT_OFFHAND);
    CGObject_C* object = guid != 0 ? ClntObjMgrObjectPtr(guid, __FILE__, __LINE__) : nullptr;
    if (object != nullptr && object->IsA(TYPE_ITEM)) {
        UpdateObjComponentVisuals(static_cast<const CGItem_C*>(object), link);
    }
}

//                      time limits

void CGItem_C::UpdateExpirationTime(uint32_t seconds) { m_expirationTime = DeadlineFrom(seconds); }

// 0 means either no limit or a passed one; only m_expirationTime tells them apart.
uint32_t CGItem_C::GetExpirationTimeLeft() const { return TimeLeft(m_expirationTime); }

/// A slot outside 0..6 changes nothing.
void CGItem_C::UpdateEnchantmentTime(uint32_t slot, uint32_t seconds) {
    if (slot < NUM_ITEM_ENCHANTMENTS) {
        // 0 seconds clears the slot's limit.
        m_enchantmentExpiration[slot] = DeadlineFrom(seconds);
    }
}

uint32_t CGItem_C::GetEnchantmentTimeLeft(uint32_t slot) const {
    return slot < NUM_ITEM_ENCHANTMENTS ? TimeLeft(m_enchantmentExpiration[slot]) : 0;
}

// Sets the bit in the local field block and leaves the other flags alone; nothing is sent from
// here.
void CGItem_C::SetTranslated() { m_block[ITEM_FIELD_FLAGS] |= ITEMFLAG_TRANSLATED; }

//                      icons

const char* CGItem_C::GetInventoryArt() const { return GetInventoryArt(GetDisplayID()); }

/// The cached icon path of a display; a ".tga" name is kept as ".ZTX". A
/// display without an icon gives the question mark (not cached).
const char* CGItem_C::GetInventoryArt(int32_t displayID) {
    // Static, because the function returns a pointer to it.
    static const char kQuestionMark[] = "INV_Misc_QuestionMark";
    if (s_inventoryTexturesShutdown) {
        return kQuestionMark;
    }
    auto hit = s_inventoryArt.find(displayID);
    if (hit != s_inventoryArt.end()) {
        return hit->second.c_str();
    }
    const ItemDisplayInfoRec* display = g_itemDisplayInfoDB.GetRecord(displayID);
    // A missing display, a null icon and an empty icon are treated alike. As the result is not
    // cached, each further lookup logs the message again.
    if (display == nullptr || display->m_InventoryIcon == nullptr || display->m_InventoryIcon[0] == 0) {
        char text[64];
        QStrFormat(text, sizeof text, "NOINVENTORYICON|%d", displayID);
        SysMsgAdd(text, SYSMSG_ERROR, SYSMSG_CAT_WORLD);
        return kQuestionMark;
    }
    char path[TEXTURE_NAME_CHARS];
    QStrCopy(path, display->m_InventoryIcon, sizeof path);
    if (TextureDiscoverFileType(path) == TEXFILETYPE_TGA) {
        // The name is read from the record again because path is the output buffer.
        TexturePickAlternateFilename(display->m_InventoryIcon, TEXFILETYPE_TGA, path, sizeof path);
    }
    // Map nodes do not move when others are added, so the returned pointer stays valid until
    // Shutdown clears the map.
    return s_inventoryArt.emplace(displayID, path).first->second.c_str();
}

//                      field-change handlers

/// An owner change refreshes the panels of the active player it concerns.
int CGItem_C::OnUpdateOwner(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGItem_C* item = ItemObjectPtr(guid);
    if (item == nullptr) {
        return 1;
    }
    // Only the owner's low word keeps a previous value.
    uint32_t oldLow = 0;
    std::memcpy(&oldLow, previous, 4);
    const uint64_t newOwner = item->GetOwner();
    // Rebuilds the old GUID from the new high word and the old low word: a new owner of
    // 0x0000000100000007 with an old low word of 5 gives 0x0000000100000005.
    const uint64_t oldOwner = (newOwner & 0xFFFFFFFF00000000ull) | oldLow;
    const bool wasActive = IsActivePlayer(oldOwner);
    const bool isActive = IsActivePlayer(newOwner);
    const int32_t entry = item->GetEntryID();
    // Only a loss by the active player takes the item off these panels. The lists below refresh on
    // a gain or a loss; a move between two other players refreshes nothing.
    if (wasActive && !isActive) {
        GameUIRefreshItemPanel(ITEMPANEL_ACTIONBAR_ITEM, 0, entry);
        GameUIRefreshItemPanel(ITEMPANEL_TRADE_REMOVE, guid, entry);
        GameUIRefreshItemPanel(ITEMPANEL_CHARACTER_ITEM, guid, entry);
    }
    if (wasActive || isActive) {
        GameUIRefreshItemPanel(ITEMPANEL_TRADESKILL_LIST, 0, 0);
        GameUIRefreshItemPanel(ITEMPANEL_CRAFT_LIST, 0, 0);
        GameUIRefreshItemPanel(ITEMPANEL_QUESTLOG_ITEM, 0, entry);
    }
    return 1;
}

int CGItem_C::OnUpdateStackCount(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGItem_C* item = ItemObjectPtr(guid);
    if (item == nullptr || !IsActivePlayer(item->GetOwner())) {
        return 1;
    }
    UnlockAfterChange(item, BAGSEARCH_BANK);
    const int32_t entry = item->GetEntryID();
    GameUIRefreshItemPanel(ITEMPANEL_TRADESKILL_LIST, 0, 0);
    GameUIRefreshItemPanel(ITEMPANEL_CRAFT_LIST, 0, 0);
    GameUIRefreshItemPanel(ITEMPANEL_ACTIONBAR_ITEM, 0, entry);
    GameUIRefreshItemPanel(ITEMPANEL_TRADE_UPDATE, guid, entry);
    GameUIRefreshItemPanel(ITEMPANEL_CONTAINER_ITEM, guid, entry);
    GameUIRefreshItemPanel(ITEMPANEL_CHARACTER_ITEM, guid, entry);
    GameUIRefreshItemPanel(ITEMPANEL_QUESTLOG_ITEM, 0, entry);
    return 1;
}

int CGItem_C::OnUpdateSpellCharges(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGItem_C* item = ItemObjectPtr(guid);
    if (item != nullptr && IsActivePlayer(item->GetOwner())) {
        GameUIRefreshItemPanel(ITEMPANEL_ACTIONBAR_ITEM, 0, item->GetEntryID());
        GameUIRefreshItemPanel(ITEMPANEL_CONTAINER_COOLDOWNS, 0, 0);
    }
    return 1;
}

int CGItem_C::OnUpdateEnchantments(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    // The ownership test is left to UpdateEnchantments, because the model visual must change for
    // other players as well.
    if (CGItem_C* item = ItemObjectPtr(guid)) {
        item->UpdateEnchantments();
    }
    return 1;
}

/// Any object's entry changed: the active player's items ask for the new record.
int CGItem_C::OnUpdateItemID(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGItem_C* item = ItemObjectPtr(guid);
    if (item == nullptr || !IsActivePlayer(item->GetOwner())) {
        return 1;
    }
    // A cached record refreshes the container now; otherwise ItemIDChangedCacheCallback does it
    // when the answer comes.
    if (g_itemDBCache.GetRecord(item->GetEntryID(), guid, ItemIDChangedCacheCallback, nullptr) != nullptr) {
        GameUIRefreshItemPanel(ITEMPANEL_CONTAINER_CONTENTS, item->GetContainedIn(), 0);
    }
    return 1;
}

// The owner is tested again because it may have changed while the record was awaited. The success
// flag is ignored, so the container is refreshed even if no record came.
void CGItem_C::ItemIDChangedCacheCallback(int32_t, const uint64_t& guid, void*, bool) {
    CGItem_C* item = ItemObjectPtr(guid);
    if (item != nullptr && IsActivePlayer(item->GetOwner())) {
        GameUIRefreshItemPanel(ITEMPANEL_CONTAINER_CONTENTS, item->GetContainedIn(), 0);
    }
}
