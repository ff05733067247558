#ifndef DBCACHE_QUESTCACHE_H
#define DBCACHE_QUESTCACHE_H

// The quest record: levels, sort, money, rewards, point of interest, texts
// and objectives. The reply's form is read by Unpack; Pack writes the same
// layout with the reward and choice lists compacted (filled slots first in
// slot order, then (0, 0) pairs), which Unpack reads back from the file.

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t QUEST_REWARD_ITEMS = 4;
constexpr uint32_t QUEST_CHOICE_ITEMS = 6;
constexpr uint32_t QUEST_OBJECTIVES = 4;

class QuestCache {
public:
    static constexpr uint32_t kFileRecordSize = 6360;
    static constexpr uint32_t kFileVersion = 3;

    //                  interface
    void Pack(CDataStore& msg) const;
    void Unpack(CDataStore& msg);
    // The initial values a reply is read into: every number 0 but the reward
    // and choice counts (1 each), every text empty. A cache entry's record
    // starts all zero instead.
    void SetInitialValues();
    int32_t GetRewardMoney() const { return m_money >= 0 ? m_money : 0; }
    int32_t GetRequiredMoney() const { return m_money < 0 ? -m_money : 0; }

    int32_t m_questId;
    int32_t m_skipGiverRefresh;
    int32_t m_level;
    int32_t m_sort;
    int32_t m_questInfo;
    int32_t m_requiredFaction;
    int32_t m_requiredReputation;
    int32_t m_reserved1;
    int32_t m_reserved2;
    int32_t m_skipCompleteMessage;
    int32_t m_money;
    int32_t m_rewardSpell;
    int32_t m_sourceItem;
    int32_t m_flags;
    int32_t m_rewardItems[QUEST_REWARD_ITEMS];
    int32_t m_rewardItemCounts[QUEST_REWARD_ITEMS];
    int32_t m_choiceItems[QUEST_CHOICE_ITEMS];
    int32_t m_choiceItemCounts[QUEST_CHOICE_ITEMS];
    int32_t m_reserved3;
    float m_poiX;
    float m_poiY;
    int32_t m_poiPriority;
    char m_title[512];
    char m_longText1[2048];
    char m_longText2[2048];
    char m_eventText[512];
    int32_t m_objectiveTargets[QUEST_OBJECTIVES];
    int32_t m_objectiveTargetCounts[QUEST_OBJECTIVES];
    int32_t m_requiredItems[QUEST_OBJECTIVES];
    int32_t m_requiredItemCounts[QUEST_OBJECTIVES];
    char m_objectiveTexts[QUEST_OBJECTIVES][256];
};

#endif
