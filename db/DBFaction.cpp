/*
 * Answers faction questions with bit tests and short id lists: how one template reacts to another,
 * what a standing or a zone means, and which base standings a race and class start with.
 * ClientDBMaskAdmits builds on ClientDBRaceClassBit and decides which reputation entries apply.
 */
#include "db/DBFaction.h"

#include "base/Quarn.h"
#include "db/DBClient.h"

// Race 1 gives bit 0. For n = 0 the index wraps to 63, which yields no bit, so a non-zero mask
// never admits it.
uint32_t ClientDBRaceClassBit(int32_t n) { return QBit32(static_cast<uint32_t>(n - 1) & 63u); }

bool ClientDBMaskAdmits(uint32_t mask, int32_t n) { return mask == 0 || (mask & ClientDBRaceClassBit(n)) != 0; }

uint32_t FactionGroupBit(int32_t maskID) { return QBit32(static_cast<uint32_t>(maskID) & 63u); }

namespace {

// Whether `faction` is in a list of four that ends at the first 0.
bool InList(const int32_t (&list)[4], int32_t faction) {
    // The first 0 ends the search: in {5, 0, 7, 0} the 7 is never found, and faction 0 matches
    // nothing.
    for (int32_t f : list) {
        if (f == 0) {
            return false;
        }
        if (f == faction) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reaction of template x toward y: hostility from x's lists only,
// friendliness from either side; neutral otherwise.
int32_t FactionTemplateReaction(const FactionTemplateRec& x, const FactionTemplateRec& y) {
    // Both hostile tests come before the friendly ones, so a pair that meets both kinds is
    // hostile.
    if (y.m_FactionGroup & x.m_EnemyGroup) {
        return REACTION_HOSTILE;
    }
    if (InList(x.m_Enemies, y.m_Faction)) {
        return REACTION_HOSTILE;
    }
    if (y.m_FactionGroup & x.m_FriendGroup) {
        return REACTION_FRIENDLY;
    }
    if (InList(x.m_Friends, y.m_Faction)) {
        return REACTION_FRIENDLY;
    }
    if (y.m_FriendGroup & x.m_FactionGroup) {
        return REACTION_FRIENDLY;
    }
    if (InList(y.m_Friends, x.m_Faction)) {
        return REACTION_FRIENDLY;
    }
    return REACTION_NEUTRAL;
}

// Reaction 0 to 6 from a reputation standing.
int32_t FactionStandingReaction(int32_t standing) {
    // Lower bounds in falling order, so the first one reached decides: 950 misses 2100, reaches
    // 900 at i = 1 and gives 5; -601 reaches none and gives 0.
    static const int32_t bounds[6] = {2100, 900, 300, 0, -300, -600};
    for (int32_t i = 0; i < 6; ++i) {
        if (standing >= bounds[i]) {
            return 6 - i;
        }
    }
    return 0;
}

// Base standings of the 64 slots for a race and class (earlier rows win a slot).
void FactionBuildReputationBase(int32_t race, int32_t playerClass, ReputationBase* out) {
    for (uint32_t i = 0; i < MAX_REPUTATION_FACTIONS; ++i) {
        out->base[i] = 0;
        out->factionID[i] = 0;
    }
    // Runs from the last row to the first, so that an earlier row overwrites the slot's faction
    // id.
    for (int32_t r = g_factionDB.GetNumRecords() - 1; r >= 0; --r) {
        const FactionRec* rec = g_factionDB.GetRecordByIndex(r);
        const int32_t slot = rec->m_reputationIndex;
        if (slot < 0 || slot >= static_cast<int32_t>(MAX_REPUTATION_FACTIONS)) {
            continue;
        }
        out->factionID[slot] = rec->m_ID;
        for (int k = 0; k < 4; ++k) {
            const uint32_t raceMask = rec->m_ReputationRaceMask[k];
            const uint32_t classMask = rec->m_ReputationClassMask[k];
            // An entry with both masks zero is skipped, though ClientDBMaskAdmits alone would
            // admit everyone. Of several matching entries the last one stays.
            if ((raceMask != 0 || classMask != 0) && ClientDBMaskAdmits(raceMask, race) &&
                ClientDBMaskAdmits(classMask, playerClass)) {
                out->base[slot] = rec->m_ReputationBase[k];
            }
        }
    }
}

const FactionGroupRec* FactionGroupForMask(uint32_t mask) {
    for (int32_t r = 0; r < g_factionGroupDB.GetNumRecords(); ++r) {
        const FactionGroupRec* rec = g_factionGroupDB.GetRecordByIndex(r);
        if ((FactionGroupBit(rec->m_MaskID) & mask) && rec->m_Name.Get()[0] != '\0') {
            return rec;
        }
    }
    return nullptr;
}

ZONEPVPSTATE FactionZonePVPState(uint32_t areaGroupMask, const FactionTemplateRec& player) {
    // Friend bits are tested first, so an area mask that meets both groups is friendly; a mask of
    // 0 gives contested.
    if (areaGroupMask & player.m_FriendGroup) {
        return ZONEPVP_FRIENDLY;
    }
    if (areaGroupMask & player.m_EnemyGroup) {
        return ZONEPVP_HOSTILE;
    }
    return ZONEPVP_CONTESTED;
}

