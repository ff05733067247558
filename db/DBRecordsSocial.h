/*
 * Declares record layouts in which order, type and array length together fix where a value is read
 * from. The rows refer to one another by number, for example an ability to its skill line, instead
 * of holding pointers. The DB_RECORD lines here pass false, in step with lists that open with
 * m_ID. Code elsewhere uses the resulting types by table name plus Rec, as SkillAbilityAdmits does
 * with SkillLineAbilityRec.
 */
#ifndef DB_DBRECORDSSOCIAL_H
#define DB_DBRECORDSSOCIAL_H

// Skills, factions, quests, rest states, pets, chat, emotes, languages and names.

#include "db/DBRecord.h"

// The field lists keep the layout of the table columns.
// clang-format off
#define DBFIELDS_SkillLine(F, A) \
    F(INT, m_ID) F(INT, m_CategoryID) F(INT, m_SkillCostsID) F(LOC, m_DisplayName) F(LOC, m_Description)
DB_RECORD(SkillLine, false);

// m_ExcludeRace and m_ExcludeClass are switches, not ids: a nonzero value makes SkillAbilityAdmits
// invert the matching mask. A race mask of 0x3 then becomes 0xFFFFFFFC, so the two listed bits are
// the ones left out.
#define DBFIELDS_SkillLineAbility(F, A)                                                \
    F(INT, m_ID) F(INT, m_SkillLine) F(INT, m_Spell) F(FLAGS, m_RaceMask)             \
    F(FLAGS, m_ClassMask) F(INT, m_ExcludeRace) F(INT, m_ExcludeClass) F(INT, m_Column8) \
    F(INT, m_SupercededBySpell) F(INT, m_Column10) F(INT, m_TrivialSkillLineRankHigh) \
    F(INT, m_TrivialSkillLineRankLow) F(INT, m_Column13)
DB_RECORD(SkillLineAbility, false);

#define DBFIELDS_SkillLineCategory(F, A) F(INT, m_ID) F(LOC, m_DisplayName) F(INT, m_SortIndex)
DB_RECORD(SkillLineCategory, false);

#define DBFIELDS_SkillCostsData(F, A) F(INT, m_ID) F(INT, m_SkillCostsID) A(INT, m_Cost, 3)
DB_RECORD(SkillCostsData, false);

#define DBFIELDS_SkillRaceClassInfo(F, A)                                              \
    F(INT, m_ID) F(INT, m_SkillID) F(FLAGS, m_RaceMask) F(FLAGS, m_ClassMask)         \
    F(FLAGS, m_Flags) F(INT, m_MinLevel) F(INT, m_SkillTierID) F(INT, m_SkillCostIndex)
DB_RECORD(SkillRaceClassInfo, false);

// Both arrays must keep 16 entries: m_Cost covers columns 2 to 17, and m_Column18 starts right
// after it.
#define DBFIELDS_SkillTiers(F, A) F(INT, m_ID) A(INT, m_Cost, 16) A(INT, m_Column18, 16)
DB_RECORD(SkillTiers, false);

// Three arrays of four are stored one after another, so index 1 of race mask, class mask and base
// value sits in columns 4, 8 and 12.
#define DBFIELDS_Faction(F, A)                                                         \
    F(INT, m_ID) F(INT, m_reputationIndex) A(FLAGS, m_ReputationRaceMask, 4)          \
    A(FLAGS, m_ReputationClassMask, 4) A(INT, m_ReputationBase, 4) F(LOC, m_Name)
DB_RECORD(Faction, false);

#define DBFIELDS_FactionGroup(F, A) \
    F(INT, m_ID) F(INT, m_MaskID) F(STR, m_InternalName) F(LOC, m_Name)
DB_RECORD(FactionGroup, false);

// m_Faction is a single number, while the three group fields are bit masks and the enemy and
// friend lists hold up to four numbers.
#define DBFIELDS_FactionTemplate(F, A)                                                 \
    F(INT, m_ID) F(INT, m_Faction) F(FLAGS, m_FactionGroup) F(FLAGS, m_FriendGroup)   \
    F(FLAGS, m_EnemyGroup) A(INT, m_Enemies, 4) A(INT, m_Friends, 4)
DB_RECORD(FactionTemplate, false);

#define DBFIELDS_QuestInfo(F, A) F(INT, m_ID) F(LOC, m_InfoName)
DB_RECORD(QuestInfo, false);

#define DBFIELDS_QuestSort(F, A) F(INT, m_ID) F(LOC, m_SortName)
DB_RECORD(QuestSort, false);

// The numbered names show that a LOC entry spans nine columns: m_Column4 takes 4 and 5, m_Name
// takes 6 to 14, and m_Column15 follows. RestMultiplierShowsBonus reports no bonus for an
// experience multiplier of 0 or 1, but does for 1.5.
#define DBFIELDS_Exhaustion(F, A)                                                      \
    F(INT, m_ID) F(INT, m_StateValue) F(FLOAT, m_XPMultiplier) A(INT, m_Column4, 2)   \
    F(LOC, m_Name) F(INT, m_Column15)
DB_RECORD(Exhaustion, false);

#define DBFIELDS_PetLoyalty(F, A) F(INT, m_ID) F(LOC, m_Name)
DB_RECORD(PetLoyalty, false);

#define DBFIELDS_PetPersonality(F, A)                                                  \
    F(INT, m_ID) F(LOC, m_Name) A(INT, m_HappinessThreshold, 3)                       \
    A(FLOAT, m_HappinessScale, 3) A(FLOAT, m_HappinessFactor, 3)
DB_RECORD(PetPersonality, false);

#define DBFIELDS_GMTicketCategory(F, A) F(INT, m_ID) F(LOC, m_Category)
DB_RECORD(GMTicketCategory, false);

#define DBFIELDS_ChatChannels(F, A) \
    F(INT, m_ID) F(FLAGS, m_Flags) F(INT, m_Column3) F(LOC, m_NamePattern) F(LOC, m_ShortName)
DB_RECORD(ChatChannels, false);

#define DBFIELDS_Emotes(F, A) \
    F(INT, m_ID) F(INT, m_AnimID) F(FLAGS, m_Flags) F(INT, m_EmoteType) F(INT, m_StandState)
DB_RECORD(Emotes, false);

// m_EmoteID is column 3 and the 16 text numbers follow in columns 4 to 19.
#define DBFIELDS_EmotesText(F, A) \
    F(INT, m_ID) F(STR, m_Name) F(INT, m_EmoteID) A(INT, m_EmoteText, 16)
DB_RECORD(EmotesText, false);

#define DBFIELDS_EmotesTextData(F, A) F(INT, m_ID) F(LOC, m_Text)
DB_RECORD(EmotesTextData, false);

#define DBFIELDS_Languages(F, A) F(INT, m_ID) F(LOC, m_Name)
DB_RECORD(Languages, false);

#define DBFIELDS_LanguageWords(F, A) F(INT, m_ID) F(INT, m_LanguageID) F(STR, m_Word)
DB_RECORD(LanguageWords, false);

#define DBFIELDS_NamesProfanity(F, A) F(INT, m_ID) F(STR, m_Pattern)
DB_RECORD(NamesProfanity, false);

#define DBFIELDS_NamesReserved(F, A) F(INT, m_ID) F(STR, m_Name)
DB_RECORD(NamesReserved, false);

#define DBFIELDS_StringLookups(F, A) F(INT, m_ID) F(STR, m_String)
DB_RECORD(StringLookups, false);
// clang-format on

#endif
