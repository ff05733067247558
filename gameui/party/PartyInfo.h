#ifndef GAMEUI_PARTY_PARTYINFO_H
#define GAMEUI_PARTY_PARTYINFO_H

// The party list: the client's copy of the player's group as the server
// reports it (up to four other members in fixed slots, party1 to party4,
// the leader, the loot method and master, the looking-for-group flag) and
// each member's last known stats, so the interface can show members the
// client holds no object for. The player code calls the entry points as
// the server's group messages arrive; this module fires the party events
// and offers the party script functions and requests.

#include <cstdint>

class CDataStore;
struct PARTYMEMBERSTATS;

constexpr uint32_t PARTY_MEMBER_SLOTS = 4;

enum LOOT_METHOD : uint32_t { LOOT_FREE_FOR_ALL = 0, LOOT_ROUND_ROBIN = 1, LOOT_MASTER = 2 };

enum : uint32_t {
    MSG_LOOKING_FOR_GROUP = 0x1FD,
    CMSG_SET_LOOKING_FOR_GROUP = 0x1FE,
};

class CGPartyInfo {
public:
    // A member's last known stats; flags: bit 0 connected, bit 1 filled by
    // the client itself (with bit 0), bit 2 ghost, bit 3 PvP.
    struct RemoteStats {
        uint32_t health = 0;
        uint32_t maxHealth = 0;
        uint32_t powerType = 0;
        uint32_t power = 0;
        uint32_t maxPower = 0;
        uint32_t level = 0;
        uint32_t map = 0;
        uint32_t area = 0;
        float position[3] = {0.0f, 0.0f, 0.0f};
        uint32_t flags = 0;
    };

    //                  interface: life
    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();

    //                  interface: the list
    static void AddMember(uint64_t guid, int connected);
    static void RemoveAll();
    static void SetLeader(uint64_t guid);
    static void SetLootMethod(uint32_t method, uint64_t master);
    static void EnableMember(uint64_t guid, int enable);
    static void RemoveActivePlayer(uint64_t guid);
    // The active player counts as a member of its own party.
    static bool IsMember(uint64_t guid);
    static uint32_t NumMembers();
    static RemoteStats* GetRemoteStats(uint64_t guid);
    static uint64_t GetMemberByName(const char* name);
    // A member's stats as the server's party-member-stats message gave them;
    // nothing for a GUID in no slot.
    static void SetMemberStats(uint64_t guid, const PARTYMEMBERSTATS& stats);
    static int OnLFGResponse(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

    // Member slots 0 to 3 (party1 to party4); 0 is an empty slot.
    static uint64_t m_members[PARTY_MEMBER_SLOTS];
    static uint64_t m_leader;
    static int32_t m_leaderIndex;
    static uint32_t m_lootMethod;
    static uint64_t m_lootMaster;
    static int32_t m_lookingForGroup;
    static RemoteStats m_remoteStats[PARTY_MEMBER_SLOTS];
};

void PartyInfoRegisterScriptFunctions();
void PartyInfoUnregisterScriptFunctions();

#endif
