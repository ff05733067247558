#ifndef DB_DBFACTION_H
#define DB_DBFACTION_H

// Faction reactions, reputation base standings and faction groups; race and
// class mask tests shared by the faction, skill and talent rules.

#include <cstdint>

#include "db/DBRecords.h"

enum : int32_t {
    REACTION_HOSTILE = 1,
    REACTION_NEUTRAL = 3,
    REACTION_FRIENDLY = 4,
};

constexpr uint32_t MAX_REPUTATION_FACTIONS = 64;

enum ZONEPVPSTATE : uint32_t {
    ZONEPVP_FRIENDLY = 0,
    ZONEPVP_HOSTILE = 1,
    ZONEPVP_CONTESTED = 2,
};

// Base standings and slot map of the 64 reputation slots.
struct ReputationBase {
    int32_t base[MAX_REPUTATION_FACTIONS];
    int32_t factionID[MAX_REPUTATION_FACTIONS];
};

//                      interface
// Bit of race or class n in a mask: bit (n - 1) mod 64; none from 32 on.
uint32_t ClientDBRaceClassBit(int32_t n);
// A zero mask admits every race or class.
bool ClientDBMaskAdmits(uint32_t mask, int32_t n);
// Bit of a faction group (m_MaskID mod 64; none from 32 on).
uint32_t FactionGroupBit(int32_t maskID);
int32_t FactionTemplateReaction(const FactionTemplateRec& x, const FactionTemplateRec& y);
int32_t FactionStandingReaction(int32_t standing);
void FactionBuildReputationBase(int32_t race, int32_t playerClass, ReputationBase* out);
// First faction group in file order with a bit in `mask` and a name, or null.
const FactionGroupRec* FactionGroupForMask(uint32_t mask);
ZONEPVPSTATE FactionZonePVPState(uint32_t areaGroupMask, const FactionTemplateRec& player);

#endif
