// The quest record's reply form and packed form.

#include "dbcache/QuestCache.h"

#include <cstring>
#include <initializer_list>

namespace {

// Writes the (id, count) pairs with a non-zero id in slot order, then a
// (0, 0) pair for each empty slot.
void PutCompacted(CDataStore& msg, const int32_t* ids, const int32_t* counts, uint32_t slots) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < slots; ++i) {
        // Ids 0, 5, 0, 7 with counts 1, 2, 1, 3 go out as (5, 2), (7, 3), (0, 0), (0, 0); the
        // count of an empty slot is dropped.
        if (ids[i] != 0) {
            msg.Put(ids[i]).Put(counts[i]);
            ++written;
        }
    }
    // Padding keeps the number of pairs fixed. Unpack reads one pair per slot, so a shorter list
    // would shift every later field.
    for (; written < slots; ++written) {
        msg.Put(int32_t(0)).Put(int32_t(0));
    }
}

}  // namespace

/// The reply's layout, rewards and choices compacted.
void QuestCache::Pack(CDataStore& msg) const {
    // This order must match the pointer list in Unpack, as the packed form carries no field tags.
    for (int32_t v :
         {m_questId, m_skipGiverRefresh, m_level, m_sort, m_questInfo, m_requiredFaction, m_requiredReputation,
          m_reserved1, m_reserved2, m_skipCompleteMessage, m_money, m_rewardSpell, m_sourceItem, m_flags}) {
        msg.Put(v);
    }
    PutCompacted(msg, m_rewardItems, m_rewardItemCounts, QUEST_REWARD_ITEMS);
    PutCompacted(msg, m_choiceItems, m_choiceItemCounts, QUEST_CHOICE_ITEMS);
    msg.Put(m_reserved3).Put(m_poiX).Put(m_poiY).Put(m_poiPriority);
    msg.PutString(m_title).PutString(m_longText1).PutString(m_longText2).PutString(m_eventText);
    // Objectives are not compacted: each keeps its slot, empty or not, and so stays matched by
    // index with its text below.
    for (uint32_t i = 0; i < QUEST_OBJECTIVES; ++i) {
        msg.Put(m_objectiveTargets[i])
            .Put(m_objectiveTargetCounts[i])
            .Put(m_requiredItems[i])
            .Put(m_requiredItemCounts[i]);
    }
    // The texts follow after all four number groups, not inside them.
    for (const auto& text : m_objectiveTexts) {
        msg.PutString(text);
    }
}

/// Reads the reply's layout field by field; each text bounded by its field.
void QuestCache::Unpack(CDataStore& msg) {
    for (int32_t* v :
         {&m_questId, &m_skipGiverRefresh, &m_level, &m_sort, &m_questInfo, &m_requiredFaction, &m_requiredReputation,
          &m_reserved1, &m_reserved2, &m_skipCompleteMessage, &m_money, &m_rewardSpell, &m_sourceItem, &m_flags}) {
        msg.Get(*v);
    }
    // Pairs are stored just as they come, gaps included; only Pack closes gaps, so a record read
    // back from its own packed form may have its rewards in other slots.
    for (uint32_t i = 0; i < QUEST_REWARD_ITEMS; ++i) {
        msg.Get(m_rewardItems[i]).Get(m_rewardItemCounts[i]);
    }
    for (uint32_t i = 0; i < QUEST_CHOICE_ITEMS; ++i) {
        msg.Get(m_choiceItems[i]).Get(m_choiceItemCounts[i]);
    }
    msg.Get(m_reserved3).Get(m_poiX).Get(m_poiY).Get(m_poiPriority);
    msg.GetString(m_title, sizeof(m_title)).GetString(m_longText1, sizeof(m_longText1));
    msg.GetString(m_longText2, sizeof(m_longText2)).GetString(m_eventText, sizeof(m_eventText));
    for (uint32_t i = 0; i < QUEST_OBJECTIVES; ++i) {
        msg.Get(m_objectiveTargets[i])
            .Get(m_objectiveTargetCounts[i])
            .Get(m_requiredItems[i])
            .Get(m_requiredItemCounts[i]);
    }
    // The reference keeps the array type, so sizeof gives 256; a plain copy would decay to a
    // pointer and shrink the bound to the pointer's size.
    for (auto& text : m_objectiveTexts) {
        msg.GetString(text, sizeof(text));
    }
}

/// Zero with counts of 1.
void QuestCache::SetInitialValues() {
    // Clearing raw bytes works because the record holds only numbers and inline character arrays;
    // a member owning memory or having a constructor would rule this out.
    std::memset(this, 0, sizeof(*this));
    // Has to follow the memset, which would otherwise wipe the ones. Unpack then overwrites them
    // with whatever counts it reads.
    for (int32_t& count : m_rewardItemCounts) {
        count = 1;
    }
    for (int32_t& count : m_choiceItemCounts) {
        count = 1;
    }
}
