// The spell histories, one for the player and one for the pet: every
// running cooldown the interface shows, from the cast sent, the server's
// confirmation, its cooldown messages and its login list. Times are the
// client's 32-bit millisecond clock, always compared by signed difference.

#include <map>

#include "base/os/Time.h"
#include "dbcache/DBCache.h"
#include "spells/SpellsInternal.h"

using namespace spellsinternal;

// Keeps two linked lists of cooldown entries and works out from them how long a spell or item must
// still wait. Casts and server messages append entries; nothing merges them, so one spell may have
// several, and GetCooldown picks the end furthest ahead. An entry on hold has no running end until
// RemoveHold stamps its start. Entries leave through RemoveHold, GarbageCollect or ClearHistory,
// which pass them to a free list that AddHistory draws from. An item cast without its record waits
// in a map until the cache callback can add it.
struct SpellHistory::Entry {
    Entry* next = nullptr;
    int32_t spell = 0;
    int32_t item = 0;
    uint32_t start = 0;
    uint32_t duration = 0;
    int32_t category = 0;
    uint32_t categoryStart = 0;
    uint32_t categoryDuration = 0;
    bool onHold = false;
    int32_t sharedGroup = 0;
    uint32_t sharedCooldown = 0;
};

namespace {

SpellHistory s_histories[2];
constexpr uint32_t kCollectEveryMs = 120000;
constexpr uint32_t kItemCooldownMs = 30000;
// One deadline serves both histories; it is tested when a cast is confirmed, not by a timer.
uint32_t s_nextCollection = 0;

// An item cast whose item record had not arrived yet.
struct ITEMCOOLDOWNNODE {
    int32_t spell;
    uint32_t start;
    bool onHold;
};
// Keyed by item id, so a second cast of the same item before its record arrives replaces the first
// one's start and hold.
std::map<int32_t, ITEMCOOLDOWNNODE> s_itemWaiting;

// The unsigned subtraction wraps, so the test works across the clock's overflow: now 0x10 and end
// 0xFFFFFFF0 differ by 32, hence reached. It holds while the two times lie less than 2^31 ms
// apart, about 24 days.
bool Reached(uint32_t now, uint32_t end) { return int32_t(now - end) >= 0; }

// The category of a spell as cast from an item (the item's own positive
// category for that spell wins; a later slot over an earlier one).
int32_t CategoryOf(const SpellRec* spell, int32_t item) {
    int32_t category = spell->m_Category;
    if (item != 0) {
        if (const ItemStats_C* stats = g_itemDBCache.GetRecord(item)) {
            for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
                if (stats->m_spellID[i] == spell->m_ID && stats->m_spellCategory[i] > 0) {
                    category = stats->m_spellCategory[i];
                }
            }
        }
    }
    return category;
}

// A category with flag 0x2 blocks spells of other categories too while it runs; category zero
// never does.
bool CategoryCountsForAll(int32_t category) {
    const SpellCategoryRec* rec = category != 0 ? g_spellCategoryDB.GetRecord(category) : nullptr;
    return rec != nullptr && (rec->m_Flags & 0x2u) != 0;
}

int32_t ItemSlot(const ItemStats_C* stats, int32_t spell) {
    // A null record gives -1 as well, so a slot of zero or more tells the callers that the record
    // may be read.
    for (uint32_t i = 0; stats != nullptr && i < NUM_ITEM_SPELLS; ++i) {
        if (stats->m_spellID[i] == spell) {
            return int32_t(i);
        }
    }
    return -1;
}

// The first spell of an item that the player uses.
int32_t ItemUseSpell(const ItemStats_C* stats) {
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        if (stats->m_spellID[i] > 0 && stats->m_spellTrigger[i] == 0) {
            return stats->m_spellID[i];
        }
    }
    return 0;
}

uint32_t PlayerRefresh(bool bags) { return SPELLREFRESH_COOLDOWNS | (bags ? uint32_t(SPELLREFRESH_BAGS) : 0u); }

uint64_t PetGuid() { return s_ui.petGuid != nullptr ? s_ui.petGuid() : 0; }

void ItemCheckCooldownCallback(int32_t itemId, const uint64_t&, void*, bool found) {
    const ItemStats_C* stats = found ? g_itemDBCache.GetRecord(itemId) : nullptr;
    if (stats == nullptr) {
        return;
    }
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    if (s_histories[0].GetCooldown(ItemUseSpell(stats), itemId, &duration, &start, &enabled)) {
        Refresh(PlayerRefresh(true));
    }
}

void ItemStatsCooldownCallback(int32_t itemId, const uint64_t&, void* param, bool) {
    auto it = s_itemWaiting.find(itemId);
    if (it == s_itemWaiting.end()) {
        return;
    }
    // Copied before the erase, which destroys the map's node. Erasing before the checks below
    // means a failed lookup also ends the wait.
    const ITEMCOOLDOWNNODE node = it->second;
    s_itemWaiting.erase(it);
    const ItemStats_C* stats = g_itemDBCache.GetRecord(itemId);
    const SpellRec* spell = SpellOf(node.spell);
    const int32_t slot = ItemSlot(stats, node.spell);
    if (stats == nullptr || spell == nullptr || slot < 0) {
        return;
    }
    // A negative cooldown in the item record means the spell's own applies, while zero is a real
    // value: -1 with a spell recovery of 60000 gives 60000, 0 gives 0.
    const int32_t duration = stats->m_spellCooldown[slot] >= 0 ? stats->m_spellCooldown[slot] : spell->m_RecoveryTime;
    int32_t category = 0, categoryDuration = 0;
    if (param != nullptr) {
        category = stats->m_spellCategory[slot] > 0 ? stats->m_spellCategory[slot] : spell->m_Category;
        categoryDuration = stats->m_spellCategoryCooldown[slot] >= 0 ? stats->m_spellCategoryCooldown[slot]
                                                                     : spell->m_CategoryRecoveryTime;
    }
    if (duration != 0 || categoryDuration != 0) {
        // Counts from the cast, not from the record's arrival: a cast at 1000 with 5000 to wait
        // ends at 6000 even if the record came at 1800.
        s_histories[0].AddHistory(node.spell, itemId, node.start, uint32_t(duration), category, node.start,
                                  uint32_t(categoryDuration), node.onHold, 0, 0);
    }
    Refresh(PlayerRefresh(true));
}

void SetItemCooldown(int32_t itemId, int32_t spell, uint32_t start, bool onHold) {
    s_itemWaiting[itemId] = ITEMCOOLDOWNNODE{spell, start, onHold};
}

}  // namespace

SpellHistory& Spell_C_History(uint32_t index) { return s_histories[index != 0 ? 1 : 0]; }

SpellHistory::~SpellHistory() {
    for (Entry* list : {m_active, m_free}) {
        while (list != nullptr) {
            Entry* next = list->next;
            delete list;
            list = next;
        }
    }
}

void SpellHistory::Free(Entry* entry) {
    // Overwrites the link, so the caller must save the entry's next pointer first and take the
    // entry out of the active list itself.
    entry->next = m_free;
    m_free = entry;
}

// Adds an entry unless it holds nothing to wait for.
void SpellHistory::AddHistory(int32_t spell, int32_t item, uint32_t start, uint32_t duration, int32_t category,
                              uint32_t categoryStart, uint32_t categoryDuration, bool onHold, int32_t sharedGroup,
                              uint32_t sharedCooldown) {
    // A held entry is kept even with zero times, since it blocks the spell until RemoveHold finds
    // it.
    if (duration == 0 && categoryDuration == 0 && sharedCooldown == 0 && !onHold) {
        return;
    }
    Entry* entry = m_free;
    if (entry != nullptr) {
        // Read before the reset below, which nulls the link; the other way round the rest of the
        // free list would be lost.
        m_free = entry->next;
        *entry = Entry();
    } else {
        entry = new Entry();
    }
    entry->spell = spell;
    entry->item = item;
    entry->start = start;
    entry->duration = duration;
    entry->category = category;
    entry->categoryStart = categoryStart;
    entry->categoryDuration = categoryDuration;
    entry->onHold = onHold;
    entry->sharedGroup = sharedGroup;
    entry->sharedCooldown = sharedCooldown;
    // The tail is null exactly when the active list is empty. The removing methods keep to this,
    // or an append here would hang the new entry on a freed one.
    if (m_activeTail != nullptr) {
        m_activeTail->next = entry;
    } else {
        m_active = entry;
    }
    m_activeTail = entry;
}

// The cooldown of a spell that ends last; outputs no test wrote stay as
// the caller set them.
bool SpellHistory::GetCooldown(int32_t spellId, int32_t item, uint32_t* duration, uint32_t* start, int* enabled) const {
    // Written before the lookup, so this output is set even for an unknown spell or when nothing
    // is running.
    if (enabled != nullptr) {
        *enabled = 1;
    }
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        return false;
    }
    const int32_t category = CategoryOf(spell, item);
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    uint32_t best = now;
    auto write = [&](uint32_t end, uint32_t d, uint32_t s, int e) {
        // Signed, so ends beyond the clock's overflow compare correctly; on a tie the later test
        // wins. With ends at now + 3000 and now + 8000 the outputs describe the second, whatever
        // the order. An end exactly at now does write the outputs, yet the result is false.
        if (int32_t(end - best) >= 0) {
            best = end;
            if (duration != nullptr) {
                *duration = d;
            }
            if (start != nullptr) {
                *start = s;
            }
            if (enabled != nullptr) {
                *enabled = e;
            }
        }
    };
    for (const Entry* e = m_active; e != nullptr; e = e->next) {
        if (e->spell == spellId && e->item == item && (e->duration != 0 || e->onHold)) {
            // A held entry is shown as not enabled, with a start of now and a duration of 1. The
            // extra millisecond in its end keeps it past now even when its duration is zero, so a
            // hold counts as a cooldown.
            write((e->onHold ? now + 1 : e->start) + e->duration, e->onHold ? 1 : e->duration,
                  e->onHold ? now : e->start, e->onHold ? 0 : 1);
        }
        // Category zero means none and must not match, or spells without a category would block
        // each other.
        if (((e->category != 0 && e->category == category) || CategoryCountsForAll(e->category)) &&
            e->categoryDuration != 0) {
            write((e->onHold ? now : e->categoryStart) + e->categoryDuration, e->categoryDuration,
                  e->onHold ? now : e->categoryStart, e->onHold ? 0 : 1);
        }
        // The shared cooldown ignores the hold and runs from the entry's start; its group is
        // matched to the spell's start recovery category.
        if (e->sharedGroup == spell->m_StartRecoveryCategory && e->sharedCooldown != 0) {
            write(e->start + e->sharedCooldown, e->sharedCooldown, e->start, 1);
        }
    }
    return best != now;
}

bool SpellHistory::IsOnHold(int32_t spellId, int32_t item) const {
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        return false;
    }
    const int32_t category = CategoryOf(spell, item);
    for (const Entry* e = m_active; e != nullptr; e = e->next) {
        if (e->onHold &&
            ((e->spell == spellId && e->item == item) || (e->category == category && e->categoryDuration != 0))) {
            return true;
        }
    }
    return false;
}

// Starts (or with remove, drops) the held cooldowns of a spell.
void SpellHistory::RemoveHold(int32_t spell, uint32_t time, bool remove) {
    Entry* prev = nullptr;
    for (Entry* e = m_active; e != nullptr;) {
        Entry* next = e->next;
        // The item is not compared, so entries of the spell cast from different items are affected
        // alike. A drop also takes entries that already run, a start just those on hold.
        if (e->spell == spell && (e->onHold || remove)) {
            if (remove) {
                (prev != nullptr ? prev->next : m_active) = next;
                if (m_activeTail == e) {
                    m_activeTail = prev;
                }
                Free(e);
                e = next;
                continue;
            }
            // The waiting time before the event does not count: held at 1000 with a duration of
            // 10000 and started at 9000, the entry ends at 19000.
            e->start = time;
            e->categoryStart = time;
            e->onHold = false;
        }
        prev = e;
        e = next;
    }
}

// Drops entries that are not on hold and whose spell and category cooldowns
// have run out. The shared cast cooldown is not looked at: a collection that
// runs during it removes an entry that has nothing else running.
void SpellHistory::GarbageCollect(uint32_t now) {
    Entry* prev = nullptr;
    for (Entry* e = m_active; e != nullptr;) {
        Entry* next = e->next;
        const bool spellDone = e->duration == 0 || Reached(now, e->start + e->duration);
        const bool categoryDone = e->categoryDuration == 0 || Reached(now, e->categoryStart + e->categoryDuration);
        // A held entry has no end yet, so its age says nothing and it stays.
        if (!e->onHold && spellDone && categoryDone) {
            (prev != nullptr ? prev->next : m_active) = next;
            if (m_activeTail == e) {
                m_activeTail = prev;
            }
            Free(e);
        } else {
            prev = e;
        }
        e = next;
    }
}

void SpellHistory::ClearHistory() {
    while (m_active != nullptr) {
        Entry* next = m_active->next;
        Free(m_active);
        m_active = next;
    }
    // A stale tail would make the next AddHistory append to a freed entry and leave the head null.
    m_activeTail = nullptr;
}

/// Clears the shared cast cooldown of the spell's entries; true when one
/// of them had any to clear.
bool SpellHistory::ClearSharedCooldown(int32_t spell) {
    bool changed = false;
    for (Entry* e = m_active; e != nullptr; e = e->next) {
        if (e->spell == spell && (e->sharedGroup != 0 || e->sharedCooldown != 0)) {
            e->sharedGroup = 0;
            e->sharedCooldown = 0;
            changed = true;
        }
    }
    return changed;
}

uint32_t SpellHistory::ActiveCount() const {
    uint32_t n = 0;
    for (const Entry* e = m_active; e != nullptr; e = e->next) {
        ++n;
    }
    return n;
}

bool Spell_C_GetSpellCooldown(int32_t spell, uint32_t history, uint32_t* duration, uint32_t* start, int* enabled) {
    return Spell_C_History(history).GetCooldown(spell, 0, duration, start, enabled);
}

bool Spell_C_GetItemCooldown(int32_t itemId, uint32_t* duration, uint32_t* start, int* enabled) {
    // With no record the answer is false for now; the callback refreshes the interface once the
    // record arrives and a cooldown turns out to run.
    const ItemStats_C* stats =
        g_itemDBCache.GetRecord(itemId, ClntObjMgrGetActivePlayer(), ItemCheckCooldownCallback, nullptr);
    if (stats == nullptr) {
        return false;
    }
    const int32_t spell = ItemUseSpell(stats);
    return spell != 0 && s_histories[0].GetCooldown(spell, itemId, duration, start, enabled);
}

bool Spell_C_NeedsCooldownEvent(int32_t itemId) {
    const ItemStats_C* stats = g_itemDBCache.GetRecord(itemId);
    const int32_t spell = stats != nullptr ? ItemUseSpell(stats) : 0;
    return spell != 0 && s_histories[0].IsOnHold(spell, itemId);
}

bool Spell_C_NeedsCooldownEvent(const SpellRec* spell, uint32_t history) {
    return spell != nullptr && Spell_C_History(history).IsOnHold(spell->m_ID, 0);
}

// A cooldown already running, from the server's list at login.
void Spell_C_SetCooldownLeft(int32_t spellId, int32_t item, int32_t category, int32_t left, int32_t categoryLeft,
                             bool onHold, uint32_t history) {
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        return;
    }
    const ItemStats_C* stats = item != 0 ? g_itemDBCache.GetRecord(item) : nullptr;
    const int32_t slot = ItemSlot(stats, spellId);
    uint32_t start = 0, duration = 0, categoryStart = 0, categoryDuration = 0;
    if (left > 0) {
        const int32_t base =
            slot >= 0 && stats->m_spellCooldown[slot] >= 0 ? stats->m_spellCooldown[slot] : spell->m_RecoveryTime;
        int32_t d = base > left ? base : left;
        if (history == SPELL_HISTORY_PLAYER) {
            Spell_C_ModifySpellValue(spell, d, SPELLMOD_COOLDOWN);
        }
        duration = uint32_t(d);
        // Works the start back so that the end is now + left. With 60000 in all and 20000 left it
        // is now - 40000. If the modifier cuts the total to 15000, the subtraction wraps and the
        // start is now + 5000, but the end stays at now + 20000.
        start = now - (duration - uint32_t(left));
    }
    if (categoryLeft > 0) {
        int32_t base = 0;
        // The item's own category time is used as it stands; the spell's goes through weapon speed
        // and modifiers. A slot that was found proves stats non-null.
        if (slot >= 0 && stats->m_spellCategoryCooldown[slot] >= 0) {
            base = stats->m_spellCategoryCooldown[slot];
        } else {
            base = spell->m_CategoryRecoveryTime;
            ModifyCategoryRecovery(base, spell, history != SPELL_HISTORY_PLAYER);
        }
        categoryDuration = uint32_t(base > categoryLeft ? base : categoryLeft);
        categoryStart = now - (categoryDuration - uint32_t(categoryLeft));
    }
    Spell_C_History(history).AddHistory(spellId, item, start, duration, category, categoryStart, categoryDuration,
                                        onHold, 0, 0);
}

void Spell_C_ClearCooldowns() {
    s_itemWaiting.clear();
    s_histories[0].ClearHistory();
    s_histories[1].ClearHistory();
}

void Spell_C_ClearCooldowns(uint32_t history) {
    Spell_C_History(history).ClearHistory();
    Refresh(history == SPELL_HISTORY_PET ? uint32_t(SPELLREFRESH_PET) : PlayerRefresh(true));
}

// The category recovery with the weapons' speeds and the cooldown modifier.
void ModifyCategoryRecovery(int32_t& recovery, const SpellRec* spell, bool noModifiers) {
    CGPlayer_C* player = ActivePlayer();
    const SpellCategoryRec* category = g_spellCategoryDB.GetRecord(spell->m_Category);
    auto delayOf = [player](uint32_t slot) -> const ItemStats_C* {
        if (player == nullptr) {
            return nullptr;
        }
        CGItem_C* item = ObjectOf<CGItem_C>(player->m_inventory.GetItemGUID(slot), TYPE_ITEM);
        return item != nullptr ? g_itemDBCache.GetRecord(item->GetEntryID()) : nullptr;
    };
    if (category != nullptr && (category->m_Flags & 0x1u)) {
        if (const ItemStats_C* weapon = delayOf(15)) {
            // Scales by the weapon's delay in seconds: 2000 with a delay of 2600 becomes 5200. The
            // product is formed in 64 bits because it can pass the 32-bit range before the
            // division.
            recovery = int32_t(int64_t(recovery) * weapon->m_delay / 1000);
        }
    }
    if (spell->m_Attributes & 0x2u) {
        if (const ItemStats_C* ranged = delayOf(17)) {
            // Adds on top of any scaling above: 0 with a ranged delay of 2800 gives 2300.
            recovery = recovery + ranged->m_delay - 500;
        }
    }
    // Modifiers come last and so act on the weapon-adjusted time; calls made for the pet leave
    // them out.
    if (!noModifiers) {
        Spell_C_ModifySpellValue(spell, recovery, SPELLMOD_COOLDOWN);
    }
}

void SpellHistoryCastSent(const SpellRec* spell, uint32_t now) {
    if (spell->m_StartRecoveryCategory == 0 && spell->m_StartRecoveryTime == 0) {
        return;
    }
    const bool hold = (spell->m_Attributes & 0x02000000u) != 0;
    // Just the shared cooldown and the hold start at sending; the spell's own times are added once
    // the server confirms the cast.
    s_histories[0].AddHistory(spell->m_ID, 0, now, 0, 0, now, 0, hold, spell->m_StartRecoveryCategory,
                              uint32_t(spell->m_StartRecoveryTime));
    Refresh(SPELLREFRESH_COOLDOWNS | (hold ? uint32_t(SPELLREFRESH_USABLE) : 0u));
}

// The server confirmed a cast: the pet's into the pet's history, the
// player's plain or item cast into the player's; a collection at most
// every two minutes.
void SpellHistoryCastConfirmed(CGUnit_C* caster, const SpellRec* spell, uint64_t source, uint32_t now) {
    const uint64_t player = ClntObjMgrGetActivePlayer();
    const bool hold = (spell->m_Attributes & 0x02000000u) != 0;
    if (caster->GetGUID() != player) {
        uint64_t master = caster->GetCharmedBy();
        if (master == 0) {
            master = caster->GetUnitGUID(UNIT_FIELD_SUMMONEDBY);
        }
        // Without the zero test, a unit with no master would match when there is no active player.
        if (player != 0 && master == player) {
            // Takes the unmodified record times, and includes the shared cooldown because
            // SpellHistoryCastSent writes to the player's history, never the pet's.
            s_histories[1].AddHistory(spell->m_ID, 0, now, uint32_t(spell->m_RecoveryTime), spell->m_Category, now,
                                      uint32_t(spell->m_CategoryRecoveryTime), hold, spell->m_StartRecoveryCategory,
                                      uint32_t(spell->m_StartRecoveryTime));
            Refresh(SPELLREFRESH_PET);
        }
    } else if (source == player) {
        int32_t categoryRecovery = spell->m_CategoryRecoveryTime;
        ModifyCategoryRecovery(categoryRecovery, spell, false);
        int32_t recovery = spell->m_RecoveryTime;
        Spell_C_ModifySpellValue(spell, recovery, SPELLMOD_COOLDOWN);
        // Shared values are zero here because the entry made at sending already carries them.
        s_histories[0].AddHistory(spell->m_ID, 0, now, uint32_t(recovery), spell->m_Category, now,
                                  uint32_t(categoryRecovery), hold, 0, 0);
        Refresh(PlayerRefresh(false));
    } else if (CGItem_C* item = ObjectOf<CGItem_C>(source, TYPE_ITEM)) {
        const int32_t itemId = item->GetEntryID();
        const ItemStats_C* stats =
            g_itemDBCache.GetRecord(itemId, source, ItemStatsCooldownCallback, reinterpret_cast<void*>(1));
        if (stats == nullptr) {
            // Keeps the cast time for ItemStatsCooldownCallback. The return also skips the
            // collection, which is left to a later cast.
            SetItemCooldown(itemId, spell->m_ID, now, hold);
            return;
        }
        const int32_t slot = ItemSlot(stats, spell->m_ID);
        if (slot >= 0) {
            const int32_t d = stats->m_spellCooldown[slot] >= 0 ? stats->m_spellCooldown[slot] : spell->m_RecoveryTime;
            const int32_t c = stats->m_spellCategory[slot] > 0 ? stats->m_spellCategory[slot] : spell->m_Category;
            const int32_t cd = stats->m_spellCategoryCooldown[slot] >= 0 ? stats->m_spellCategoryCooldown[slot]
                                                                         : spell->m_CategoryRecoveryTime;
            s_histories[0].AddHistory(spell->m_ID, itemId, now, uint32_t(d), c, now, uint32_t(cd), hold, 0, 0);
        }
        Refresh(PlayerRefresh(true));
    }
    if (int32_t(now - s_nextCollection) >= 0) {
        s_nextCollection = now + kCollectEveryMs;
        s_histories[0].GarbageCollect(now);
        s_histories[1].GarbageCollect(now);
    }
}

void SpellHistoryCastFailed(int32_t spell, uint8_t reason) {
    // Clearing goes by spell and would also wipe the shared cooldown of an earlier cast still
    // running, so a not-ready refusal leaves it.
    if (reason == SPELL_FAILED_NOT_READY) {
        return;
    }
    if (s_histories[0].ClearSharedCooldown(spell)) {
        // An entry made by the sent cast alone has nothing left and goes at once, unless it is on
        // hold.
        s_histories[0].GarbageCollect(OsGetAsyncTimeMsPrecise());
        Refresh(SPELLREFRESH_COOLDOWNS);
    }
}

namespace spellsinternal {

int SpellCooldownHandler(void*, uint32_t, uint32_t time, CDataStore* msg) {
    int32_t spellId = 0;
    uint64_t guid = 0;
    uint16_t override = 0;
    msg->Get(spellId).Get(guid).Get(override);
    if (msg->IsOverrun()) {
        return 1;
    }
    uint32_t history = 0;
    if (guid != 0 && guid == ClntObjMgrGetActivePlayer()) {
        history = SPELL_HISTORY_PLAYER;
    } else if (guid != 0 && guid == PetGuid()) {
        history = SPELL_HISTORY_PET;
    } else {
        return 1;
    }
    if (const SpellRec* spell = SpellOf(spellId)) {
        // A non-zero override replaces the spell's recovery and suppresses the category time;
        // being 16 bits wide it reaches 65535 ms at most.
        int32_t recovery = override;
        int32_t categoryRecovery = 0;
        if (override == 0) {
            recovery = spell->m_RecoveryTime;
            if (history == SPELL_HISTORY_PLAYER) {
                Spell_C_ModifySpellValue(spell, recovery, SPELLMOD_COOLDOWN);
            }
            categoryRecovery = spell->m_CategoryRecoveryTime;
            ModifyCategoryRecovery(categoryRecovery, spell, history == SPELL_HISTORY_PET);
        }
        Spell_C_History(history).AddHistory(spellId, 0, time, uint32_t(recovery), spell->m_Category, time,
                                            uint32_t(categoryRecovery), (spell->m_Attributes & 0x02000000u) != 0,
                                            spell->m_StartRecoveryCategory, uint32_t(spell->m_StartRecoveryTime));
    }
    Refresh(history == SPELL_HISTORY_PET ? uint32_t(SPELLREFRESH_PET) : uint32_t(SPELLREFRESH_COOLDOWNS));
    return 1;
}

int ItemCooldownHandler(void*, uint32_t, uint32_t time, CDataStore* msg) {
    uint64_t guid = 0;
    int32_t spellId = 0;
    msg->Get(guid).Get(spellId);
    if (msg->IsOverrun()) {
        return 1;
    }
    CGItem_C* item = ObjectOf<CGItem_C>(guid, TYPE_ITEM);
    if (SpellOf(spellId) != nullptr && item != nullptr) {
        // Stores the item's entry id, not its guid, so other copies of the item show the cooldown
        // too. The length is fixed at 30 seconds, as none is read from the message, and no
        // category is started.
        s_histories[0].AddHistory(spellId, item->GetEntryID(), time, kItemCooldownMs, 0, 0, 0, false, 0, 0);
    }
    Refresh(PlayerRefresh(true));
    return 1;
}

int CooldownEvent(void*, uint32_t msgId, uint32_t time, CDataStore* msg) {
    int32_t spellId = 0;
    uint64_t guid = 0;
    msg->Get(spellId).Get(guid);
    if (msg->IsOverrun()) {
        return 1;
    }
    const bool pet = guid != 0 && guid == PetGuid();
    // A guid that is not the pet's falls to the player. SMSG_CLEAR_COOLDOWN drops the spell's
    // entries; any other message routed here starts the held ones at the message's time.
    Spell_C_History(pet ? SPELL_HISTORY_PET : SPELL_HISTORY_PLAYER)
        .RemoveHold(spellId, time, msgId == SMSG_CLEAR_COOLDOWN);
    Refresh(pet ? uint32_t(SPELLREFRESH_PET)
                : uint32_t(SPELLREFRESH_COOLDOWNS | SPELLREFRESH_USABLE | SPELLREFRESH_BAGS));
    return 1;
}

int CooldownCheat(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    msg->Get(guid);
    if (msg->IsOverrun() || guid == 0) {
        return 1;
    }
    if (guid == ClntObjMgrGetActivePlayer()) {
        Spell_C_ClearCooldowns(SPELL_HISTORY_PLAYER);
    } else if (guid == PetGuid()) {
        Spell_C_ClearCooldowns(SPELL_HISTORY_PET);
    }
    return 1;
}

}  // namespace spellsinternal
