// The active player in parties, guilds and guild charters: the requests it
// sends and the answers, turned into the party, guild and petition panels'
// calls, game errors and script events.

#include <cstdlib>
#include <cstring>

#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "model/IModel.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"
#include "sound/Sound.h"

using namespace gameerror;
using namespace playerinternal;

namespace {

// Script event slots raised here.
enum : uint32_t {
    EVENT_GUILD_MOTD = 255,
    EVENT_GUILD_REGISTRAR_CLOSED = 351,
    EVENT_PETITION_CLOSED = 363,
    EVENT_GUILD_ROSTER_UPDATE = 379,
};

constexpr uint32_t kChatSystem = 9;
constexpr uint32_t kNameBytes = 48;
constexpr uint32_t kListNameBytes = 32;
constexpr uint32_t kGuildNameBytes = 96;
constexpr uint32_t kGuildEventBytes = 256;
constexpr uint32_t kGuildEventStrings = 3;

// The last offer list received. OnPetitionShowList refills it, hands the address of its first
// entry to the registrar panel, and PlayerPetitionVendorItems lends it out, so the contents change
// with the next list.
PetitionVendorItem s_petitionItems[MAX_PETITION_ITEMS];
uint32_t s_petitionCount = 0;


// A cached player name, or null (the cache is asked, no callback waits).
const char* CachedName(uint64_t guid) {
    // Guid 0 is answered with null without asking the cache. Callers must handle null; the text
    // belongs to the cache's record, so use it at once and do not keep it.
    const NameCache* name = guid != 0 ? g_nameDBCache.GetRecord(guid) : nullptr;
    return name != nullptr ? name->m_name : nullptr;
}

// An error with the strings that came (none to three).
void ShowWithStrings(uint32_t error, char strings[][kGuildEventBytes], uint32_t count) {
    // The number of format fields must match the strings that really came. The default case reads
    // three rows, which is why OnGuildEvent keeps no more than three and counts what it kept.
    switch (count) {
        case 0: GameUIDisplayError(error); break;
        case 1: GameUIDisplayError(error, "%s", strings[0]); break;
        case 2: GameUIDisplayError(error, "%s%s", strings[0], strings[1]); break;
        default: GameUIDisplayError(error, "%s%s%s", strings[0], strings[1], strings[2]); break;
    }
}

// --- petitions -----------------------------------------------------------------

void OnPetitionShowList(CDataStore* msg) {
    uint64_t registrar = 0;
    uint8_t count = 0;
    if (!ObjMessageRead(msg, registrar, count)) {
        return;
    }
    // Cleared once the head has been read, so a message too short for its head leaves the former
    // list alone. One that ends inside the offers keeps those read so far and opens no panel.
    s_petitionCount = 0;
    std::memset(s_petitionItems, 0, sizeof s_petitionItems);
    for (uint32_t i = 0; i < count; ++i) {
        PetitionVendorItem item = {};
        if (!ObjMessageRead(msg, item.index, item.value1, item.value2, item.cost, item.flags)) {
            return;
        }
        // Offers past the tenth are read and dropped.
        if (s_petitionCount < MAX_PETITION_ITEMS) {
            s_petitionItems[s_petitionCount++] = item;
        }
    }
    CGUnit_C* unit = UnitFromGUID(registrar);
    // The panel opens just for a known unit with both bits of 0x300 in its NPC flags and a first
    // offer with bit 0x1. The mask is compared for equality because one of the two bits is not
    // enough.
    if (unit != nullptr && s_petitionCount > 0 && (unit->GetUnitField(UNIT_NPC_FLAGS) & 0x300) == 0x300 &&
        (s_petitionItems[0].flags & 0x1) != 0) {
        GameUISetRegistrar(registrar, &s_petitionItems[0]);
    }
}

void OnPetitionShowSignatures(CDataStore* msg) {
    uint64_t charter = 0, owner = 0;
    int32_t petition = 0;
    uint8_t count = 0;
    if (!ObjMessageRead(msg, charter, owner, petition, count)) {
        return;
    }
    uint64_t signers[MAX_PETITION_SIGNERS] = {};
    int32_t values[MAX_PETITION_SIGNERS] = {};
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t signer = 0;
        int32_t value = 0;
        if (!ObjMessageRead(msg, signer, value)) {
            return;
        }
        // Signers beyond MAX_PETITION_SIGNERS are still read from the message but not stored, so
        // the arrays cannot overflow whatever count the server sends.
        if (kept < MAX_PETITION_SIGNERS) {
            signers[kept] = signer;
            values[kept] = value;
            ++kept;
        }
    }
    // An ignored owner's petition is dropped here, after the message has been read to its end, so
    // no panel shows it.
    if (!GameUIIsIgnored(owner)) {
        GameUISetPetition(charter, petition);
        GameUISetSignatures(kept, signers, values);
    }
}

void OnSignedResults(CGPlayer_C* player, CDataStore* msg) {
    uint64_t charter = 0, signer = 0;
    int32_t result = 0;
    if (!ObjMessageRead(msg, charter, signer, result)) {
        return;
    }
    // Another signer means somebody else put a name on the charter. The result code is not looked
    // at then, and the signature is added even when the signer's name is not cached and no message
    // can be shown.
    if (signer != player->GetGUID()) {
        if (const char* name = CachedName(signer)) {
            GameUIDisplayError(ERR_PETITION_SIGNED_S, "%s", name);
        }
        GameUIAddSignature(charter, signer);
        return;
    }
    // From here on it is the player's own signature. Just result 0 closes the petition; the
    // refusals leave it open and show their reason, and unknown codes go to the console.
    switch (result) {
        case 0:
            GameUIDisplayError(ERR_PETITION_SIGNED);
            GameUISignalEvent(EVENT_PETITION_CLOSED);
            break;
        case 1: GameUIDisplayError(ERR_PETITION_ALREADY_SIGNED); break;
        case 2: GameUIDisplayError(ERR_PETITION_IN_GUILD); break;
        case 3: GameUIDisplayError(ERR_PETITION_CREATOR); break;
        default: ConsoleWrite("Petition error", COLOR_T(0)); break;
    }
}

void GuildCharterTurnInCallback(int32_t, const uint64_t&, void*, bool found) {
    if (!found) {
        return;
    }
    // Starts the search in TurnInGuildCharter from the beginning, now with this record in the
    // cache. If another petition's record is missing, that call waits again, so several records
    // are fetched one after the other.
    if (CGPlayer_C* player = ActivePlayer()) {
        player->TurnInGuildCharter();
    }
}

}  // namespace

// --- group answers -------------------------------------------------------------

int OnGroupInvite(void*, uint32_t, uint32_t, CDataStore* msg) {
    char inviter[kNameBytes];
    msg->GetString(inviter, sizeof inviter);
    if (msg->IsOverrun()) {
        return 1;
    }
    GameUIOpenPartyInvite(inviter);
    GameUIDisplayError(ERR_INVITED_TO_GROUP_S, "%s", inviter);
    return 1;
}

int OnGroupCancel(void*, uint32_t, uint32_t, CDataStore* msg) {
    char ignored[kNameBytes];
    msg->GetString(ignored, sizeof ignored);
    // The name has no use and is read just to move past it, so the invite is cancelled even when
    // the message is too short to hold one.
    GameUICancelPartyInvite();
    return 1;
}

int OnGroupDecline(void*, uint32_t, uint32_t, CDataStore* msg) {
    char name[kNameBytes];
    msg->GetString(name, sizeof name);
    if (!msg->IsOverrun()) {
        GameUIDisplayError(ERR_DECLINE_GROUP_S, "%s", name);
    }
    return 1;
}

int OnGroupUninvite(void*, uint32_t, uint32_t, CDataStore*) {
    // Leader 0 means the party has none. The same pair of calls clears the party when the group is
    // disbanded or the player's own leaving is confirmed.
    GameUIRemoveAllPartyMembers();
    GameUISetPartyLeader(0);
    GameUIDisplayError(ERR_UNINVITE_YOU);
    return 1;
}

int OnGroupNewLeader(void*, uint32_t, uint32_t, CDataStore* msg) {
    char name[kNameBytes];
    msg->GetString(name, sizeof name);
    if (msg->IsOverrun()) {
        return 1;
    }
    CGPlayer_C* player = ActivePlayer();
    // The message has a name, not a guid, so the player is recognised by comparing names without
    // regard to case. Nothing but the text is handled here; the leader's guid is set by
    // OnGroupList.
    if (player != nullptr && QStrCmpI(player->GetUnitName(), name, kNameBytes) != 0) {
        GameUIDisplayError(ERR_NEW_LEADER_S, "%s", name);
    } else {
        GameUIDisplayError(ERR_NEW_LEADER_YOU);
    }
    return 1;
}

int OnGroupDestroy(void*, uint32_t, uint32_t, CDataStore*) {
    // Counted before the members are removed, since afterwards the count would be 0 and the
    // message would never appear. A player without party members is told nothing.
    if (GameUINumPartyMembers() > 0) {
        GameUIDisplayError(ERR_GROUP_DISBANDED);
    }
    GameUIRemoveAllPartyMembers();
    GameUISetPartyLeader(0);
    return 1;
}

/// The whole party anew: who joined and who left is told against the old list.
int OnGroupList(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t before[MAX_PARTY_MEMBERS] = {};
    bool existed = false;
    for (uint32_t i = 0; i < MAX_PARTY_MEMBERS; ++i) {
        // The old members must be copied before GameUIRemoveAllPartyMembers below, or there would
        // be nothing to compare with. If no slot was filled, existed stays false and a first list
        // announces nobody as joined.
        before[i] = GameUIGetPartyMember(i);
        existed = existed || before[i] != 0;
    }
    GameUIRemoveAllPartyMembers();
    uint32_t count = 0;
    if (!ObjMessageRead(msg, count)) {
        return 1;
    }
    uint64_t after[MAX_PARTY_MEMBERS] = {};
    uint32_t members = 0;
    bool joined = false;
    for (uint32_t i = 0; i < count; ++i) {
        char name[kListNameBytes];
        uint64_t guid = 0;
        uint8_t online = 0;
        // Name, guid and online byte are read before the limit is tested. Skipping them for
        // surplus entries would leave the leader field below at the wrong place in the message.
        msg->GetString(name, sizeof name);
        if (!ObjMessageRead(msg, guid, online)) {
            return 1;
        }
        // A party holds five others at most: further entries are read and skipped.
        if (members >= MAX_PARTY_MEMBERS) {
            continue;
        }
        bool known = false;
        for (uint64_t old : before) {
            // Empty old slots hold 0 and must not count as a match. With A and B before and A and
            // C now, C is announced here and B in the loop after the leader.
            known = known || (old != 0 && old == guid);
        }
        if (existed && !known) {
            GameUIDisplayError(ERR_JOINED_GROUP_S, "%s", name);
            joined = true;
        }
        GameUIAddPartyMember(guid, online != 0);
        after[members++] = guid;
    }
    uint64_t leader = 0;
    if (!ObjMessageRead(msg, leader)) {
        return 1;
    }
    GameUISetPartyLeader(leader);
    // The sound plays once per list, however many members joined.
    if (joined) {
        SndInterfacePlayInterfaceSound("igPlayerInviteAccept");
    }
    uint64_t self = ClntObjMgrGetActivePlayer();
    for (uint64_t old : before) {
        // Empty slots and the player's own guid are passed over, so the player is not told of
        // leaving the group by name.
        if (old == 0 || old == self) {
            continue;
        }
        bool stays = false;
        for (uint32_t i = 0; i < members; ++i) {
            stays = stays || after[i] == old;
        }
        if (!stays) {
            // The message names those who are in the party, not those who left, so the name has to
            // come from the cache. If it is not there, the member disappears without a text.
            if (const char* name = CachedName(old)) {
                GameUIDisplayError(ERR_LEFT_GROUP_S, "%s", name);
            }
        }
    }
    // The loot fields are read just for a party with members. When they cannot be read in full the
    // loot method stays as it was.
    if (count > 0) {
        uint8_t method = 0;
        uint64_t looter = 0;
        if (ObjMessageRead(msg, method, looter)) {
            GameUISetLootMethod(method, looter);
        }
    }
    return 1;
}

int OnGroupCommandResult(void*, uint32_t, uint32_t, CDataStore* msg) {
    static const uint32_t kErrors[8] = {
        ERR_BAD_PLAYER_NAME_S, ERR_TARGET_NOT_IN_GROUP_S, ERR_GROUP_FULL,     ERR_ALREADY_IN_GROUP_S, ERR_NOT_IN_GROUP,
        ERR_NOT_LEADER,        ERR_PLAYER_WRONG_FACTION,  ERR_IGNORING_YOU_S,
    };
    int32_t operation = 0, result = 0;
    char name[kNameBytes];
    msg->Get(operation);
    msg->GetString(name, sizeof name);
    if (!ObjMessageRead(msg, result)) {
        return 1;
    }
    // Result 0 is success: operation 0 reports the invite, operation 2 the player's own leaving.
    // The party is cleared at this point and not in LeaveGroup, so it remains on screen until the
    // server agrees.
    if (result == 0) {
        if (operation == 0) {
            GameUIDisplayError(ERR_INVITE_PLAYER_S, "%s", name);
        } else if (operation == 2) {
            GameUIRemoveAllPartyMembers();
            GameUISetPartyLeader(0);
            GameUIDisplayError(ERR_LEFT_GROUP_YOU);
        }
    } else if (result >= 1 && result <= 8) {
        // Results count from 1 and the table from 0, so result 3 shows entry 2, ERR_GROUP_FULL.
        // Values outside 1 to 8 show nothing.
        GameUIDisplayError(kErrors[result - 1], "%s", name);
    }
    return 1;
}

// --- guild answers -------------------------------------------------------------

int OnGuildInvite(void*, uint32_t, uint32_t, CDataStore* msg) {
    char inviter[kNameBytes], guild[kGuildNameBytes];
    msg->GetString(inviter, sizeof inviter);
    msg->GetString(guild, sizeof guild);
    if (msg->IsOverrun()) {
        return 1;
    }
    GameUIOpenGuildInvite(inviter, guild);
    GameUIDisplayError(ERR_INVITED_TO_GUILD_SS, "%s%s", inviter, guild);
    return 1;
}

int OnGuildDecline(void*, uint32_t, uint32_t, CDataStore* msg) {
    char name[kNameBytes];
    msg->GetString(name, sizeof name);
    if (!msg->IsOverrun()) {
        GameUIDisplayError(ERR_GUILD_DECLINE_S, "%s", name);
    }
    return 1;
}

int OnGuildInfo(void*, uint32_t, uint32_t, CDataStore* msg) {
    char guild[kGuildNameBytes];
    uint32_t v[5] = {};
    msg->GetString(guild, sizeof guild);
    if (!ObjMessageRead(msg, v[0], v[1], v[2], v[3], v[4])) {
        return 1;
    }
    char format[64], line[128];
    // The template is copied out before it is formatted. Both lines go through the same two
    // buffers, so the first must be in the chat before the second is built.
    QStrCopy(format, GameUIGetText("GUILD_NAME_TEMPLATE"), sizeof format);
    QStrFormatText(line, sizeof line, format, guild);
    GameUIAddChatMessage(line, kChatSystem);
    QStrCopy(format, GameUIGetText("GUILD_INFO_TEMPLATE"), sizeof format);
    // The template takes the second value before the first, so the arguments are not in message
    // order. Sorting them would swap two numbers in the text.
    QStrFormatText(line, sizeof line, format, v[1], v[0], v[2], v[3], v[4]);
    GameUIAddChatMessage(line, kChatSystem);
    return 1;
}

int OnGuildEvent(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t event = 0, count = 0;
    if (!ObjMessageRead(msg, event, count)) {
        return 1;
    }
    char strings[kGuildEventStrings][kGuildEventBytes] = {};
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char text[kGuildEventBytes];
        msg->GetString(text, sizeof text);
        if (msg->IsOverrun()) {
            return 1;
        }
        // Strings past the third are read and dropped.
        if (kept < kGuildEventStrings) {
            QStrCopy(strings[kept++], text, kGuildEventBytes);
        }
    }
    // Indexed by the event number, 0 to 8. Entry 2 is a filler, because event 2 has its own case
    // below and does not reach the table.
    static const uint32_t kErrors[9] = {
        ERR_GUILD_PROMOTE_SSS, ERR_GUILD_DEMOTE_SSS,        0,
        ERR_GUILD_JOIN_S,      ERR_GUILD_LEAVE_S,           ERR_GUILD_REMOVE_SS,
        ERR_GUILD_LEADER_IS_S, ERR_GUILD_LEADER_CHANGED_SS, ERR_GUILD_DISBANDED,
    };
    switch (event) {
        case 2:
            // An empty message of the day raises no event of its own, but the roster is still
            // refreshed.
            if (strings[0][0] != '\0') {
                GameUISignalEvent(EVENT_GUILD_MOTD, "%s", strings[0]);
            }
            GameUISignalEvent(EVENT_GUILD_ROSTER_UPDATE);
            return 1;
        case 10: {
            CGPlayer_C* player = ActivePlayer();
            if (player == nullptr) {
                return 1;
            }
            // Asked without a callback: if the guild's record is not cached, the new rank name is
            // not applied. Otherwise the cached record itself is changed, and the roster event
            // makes scripts read it again.
            GuildStats_C* guild = g_guildInfoCache.GetRecord(int32_t(player->GetPlayerField(PLAYER_GUILDID)));
            long rank = std::strtol(strings[0], nullptr, 10);
            // The first string is the rank in decimal, the second its new name. The range is
            // tested on the long, before the cast to int32_t could turn a large value into a valid
            // rank.
            if (guild != nullptr && rank >= 0 && rank < long(MAX_GUILD_RANKS)) {
                char name[64];
                QStrCopy(name, strings[1], sizeof name);
                guild->SetRankName(int32_t(rank), name);
                GameUISignalEvent(EVENT_GUILD_ROSTER_UPDATE);
            }
            return 1;
        }
        case 11: GameUISignalEvent(EVENT_GUILD_ROSTER_UPDATE); return 1;
        case 12:
        case 13: {
            CGPlayer_C* player = ActivePlayer();
            // Online and offline notices depend on the guild member notify setting and are left
            // out for the player's own name. They raise no roster event; event 11 does that.
            if (player != nullptr && PlayerGuildMemberNotify() != 0 &&
                std::strcmp(strings[0], player->GetUnitName()) != 0) {
                GameUIDisplayError(event == 12 ? ERR_FRIEND_ONLINE_S : ERR_FRIEND_OFFLINE_S, "%s", strings[0]);
            }
            return 1;
        }
        default:
            // Events 0, 1 and 3 to 8 take their text from the table. Event 9 and those above 13
            // fall outside both the table and the cases, and show ERR_GUILD_INTERNAL.
            ShowWithStrings(event < 9 ? kErrors[event] : uint32_t(ERR_GUILD_INTERNAL), strings, kept);
            GameUISignalEvent(EVENT_GUILD_ROSTER_UPDATE);
            return 1;
    }
}

int OnGuildCommandResult(void*, uint32_t, uint32_t, CDataStore* msg) {
    int32_t command = 0, result = 0;
    char name[kGuildNameBytes];
    msg->Get(command);
    msg->GetString(name, sizeof name);
    if (!ObjMessageRead(msg, result)) {
        return 1;
    }
    // Starts at the first value past the real errors, which means no message. Paths that set
    // nothing, such as an unlisted command, thereby pass the test at the end in silence.
    uint32_t error = GERR_NUM_TYPES;
    if (result == 0) {
        switch (command) {
            case 0: error = ERR_GUILD_CREATE_S; break;
            case 1: error = ERR_GUILD_INVITE_S; break;
            case 3: error = ERR_GUILD_QUIT_S; break;
            case 13: error = ERR_GUILD_FOUNDER_S; break;
            // Success of these two commands has no text and just refreshes the roster.
            case 18:
            case 19: GameUISignalEvent(EVENT_GUILD_ROSTER_UPDATE); break;
            default: break;
        }
    } else {
        static const uint32_t kErrors[19] = {
            GERR_NUM_TYPES,
            ERR_GUILD_INTERNAL,
            ERR_ALREADY_IN_GUILD,
            ERR_ALREADY_IN_GUILD_S,
            ERR_INVITED_TO_GUILD,
            ERR_ALREADY_INVITED_TO_GUILD_S,
            ERR_GUILD_NAME_INVALID,
            ERR_GUILD_NAME_EXISTS_S,
            ERR_GUILD_PERMISSIONS,
            ERR_GUILD_PLAYER_NOT_IN_GUILD,
            ERR_GUILD_PLAYER_NOT_IN_GUILD_S,
            ERR_GUILD_PLAYER_NOT_FOUND_S,
            ERR_GUILD_NOT_ALLIED,
            ERR_GUILD_RANK_TOO_HIGH_S,
            ERR_GUILD_RANK_TOO_LOW_S,
            GERR_NUM_TYPES,
            GERR_NUM_TYPES,
            ERR_GUILD_RANKS_LOCKED,
            ERR_GUILD_RANK_IN_USE,
        };
        // Result 0 was handled above, so entry 0 is a filler. Results 15 and 16 map to no message,
        // as do negative ones and those from 19 up.
        if (result > 0 && result < 19) {
            error = kErrors[result];
        }
        // Command 3 is the player quitting. Refused with result 8 it would read as a lack of
        // permission, so the text about the leader leaving replaces the one from the table.
        if (result == 8 && command == 3) {
            error = ERR_GUILD_LEADER_LEAVE;
        }
    }
    if (error < GERR_NUM_TYPES) {
        GameUIDisplayError(error, "%s", name);
    }
    return 1;
}

int OnGuildEmblemError(void*, uint32_t, uint32_t, CDataStore* msg) {
    static const uint32_t kErrors[8] = {
        ERR_GUILDEMBLEM_SUCCESS,       ERR_GUILDEMBLEM_INVALID_TABARD_COLORS, ERR_GUILDEMBLEM_NOGUILD,
        ERR_GUILDEMBLEM_COLORSPRESENT, ERR_GUILDEMBLEM_NOTGUILDMASTER,        ERR_GUILDEMBLEM_NOTENOUGHMONEY,
        ERR_GUILDEMBLEM_INVALIDVENDOR, ERR_EMBLEMERROR_NOTABARDGEOSET,
    };
    int32_t code = 0;
    msg->Get(code);
    // Code 0 is a text too, the success message. The bounds keep a code outside 0 to 7 from
    // reading beyond the table.
    if (!msg->IsOverrun() && code >= 0 && code < 8) {
        GameUIDisplayError(kErrors[code]);
    }
    return 1;
}

int OnGuildEmblemActivate(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t vendor = 0;
    if (ObjMessageRead(msg, vendor)) {
        GameUIOpenTabardFrame(vendor);
    }
    return 1;
}

// --- petition answers ----------------------------------------------------------

/// The registrar and charter answers; 0 without an active player.
int OnNpcPetitionEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    CGPlayer_C* player = ActivePlayer();
    // The petition answers concern the active player, and OnSignedResults uses the pointer without
    // a test. Without a player the rest of the message is skipped and 0 returned.
    if (player == nullptr) {
        SkipRest(msg);
        return 0;
    }
    switch (msgId) {
        case SMSG_PETITION_SHOW_LIST: OnPetitionShowList(msg); return 1;
        case SMSG_PETITION_SHOW_SIGNATURES: OnPetitionShowSignatures(msg); return 1;
        case SMSG_PETITION_SIGN_RESULTS: OnSignedResults(player, msg); return 1;
        case SMSG_PETITION_DECLINED: {
            uint64_t guid = 0;
            if (ObjMessageRead(msg, guid)) {
                if (const char* name = CachedName(guid)) {
                    GameUIDisplayError(ERR_PETITION_DECLINED_S, "%s", name);
                }
            }
            return 1;
        }
        case SMSG_PETITION_TURN_IN_RESULT: {
            int32_t result = 0;
            if (!ObjMessageRead(msg, result)) {
                return 1;
            }
            switch (result) {
                // A charter that was accepted closes the registrar's panel; a refusal leaves it
                // open and shows its reason.
                case 0: GameUISignalEvent(EVENT_GUILD_REGISTRAR_CLOSED); break;
                case 2: GameUIDisplayError(ERR_PETITION_IN_GUILD); break;
                case 4: GameUIDisplayError(ERR_PETITION_NOT_ENOUGH_SIGNATURES); break;
                default: ConsoleWrite("Petition error", COLOR_T(0)); break;
            }
            return 1;
        }
        default: return 0;
    }
}

// Lends out the module's own array, not a copy. Just the first count entries hold offers, and the
// next list from a registrar overwrites them.
const PetitionVendorItem* PlayerPetitionVendorItems(uint32_t* count) {
    *count = s_petitionCount;
    return s_petitionItems;
}

// --- requests --------------------------------------------------------------------

int CGPlayer_C::InviteToGroup(uint64_t guid) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr) {
        return 0;
    }
    GameUIFlagTutorial(17);
    CDataStore msg;
    msg.Put(uint32_t(CMSG_GROUP_INVITE)).PutString(unit->GetUnitName());
    return Send(msg);
}

int CGPlayer_C::AcceptGroup() { return SendBare(CMSG_GROUP_ACCEPT); }

int CGPlayer_C::DeclineGroup() { return SendBare(CMSG_GROUP_DECLINE); }

int CGPlayer_C::Uninvite(uint64_t guid) {
    CDataStore msg;
    // A member whose unit is known is removed by name, any other by guid through a second opcode,
    // so members far away can be removed too.
    if (CGUnit_C* unit = UnitFromGUID(guid)) {
        msg.Put(uint32_t(CMSG_GROUP_UNINVITE)).PutString(unit->GetUnitName());
    } else {
        msg.Put(uint32_t(CMSG_GROUP_UNINVITE_GUID)).Put(guid);
    }
    return Send(msg);
}

int CGPlayer_C::SetNewLeader(uint64_t guid) {
    const char* name = nullptr;
    if (CGUnit_C* unit = UnitFromGUID(guid)) {
        name = unit->GetUnitName();
    } else {
        // This request has no guid form as Uninvite has. For a member without a unit the name
        // cache is the last source, and without a name nothing is sent.
        name = CachedName(guid);
    }
    if (name == nullptr) {
        return 0;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_GROUP_SET_LEADER)).PutString(name);
    return Send(msg);
}

int CGPlayer_C::SetLootMethod(uint32_t method, uint64_t masterLooter) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_LOOT_METHOD)).Put(method).Put(masterLooter);
    return Send(msg);
}

int CGPlayer_C::LeaveGroup() { return SendBare(CMSG_GROUP_DISBAND); }

int CGPlayer_C::AcceptGuild() { return SendBare(CMSG_GUILD_ACCEPT); }

int CGPlayer_C::DeclineGuild() { return SendBare(CMSG_GUILD_DECLINE); }

int CGPlayer_C::BuyPetition(uint64_t registrar, const CGPetition& petition) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_PETITION_BUY)).Put(registrar);
    petition.Pack(msg);
    return Send(msg);
}

int CGPlayer_C::RequestPetitionSignatures(uint64_t charter) {
    // Without a charter there is nothing to ask for. The server's answer comes in through
    // OnPetitionShowSignatures, which fills the panel.
    if (charter == 0) {
        return 0;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_PETITION_SHOW_SIGNATURES)).Put(charter);
    return Send(msg);
}

/// Hands in the first guild charter carried (backpack, then the bags); a
/// charter whose record is still awaited defers the search to its arrival.
int CGPlayer_C::TurnInGuildCharter() {
    // Room for 160 guids: the 16 backpack slots 23 to 38 and four bags of up to 36 slots. The
    // loops below do not test the limit, so larger bags would need a larger array.
    uint64_t slots[16 + 4 * 36];
    uint32_t count = 0;
    for (uint32_t slot = 23; slot <= 38; ++slot) {
        slots[count++] = m_inventory.GetItemGUID(slot);
    }
    for (uint32_t bag = 19; bag <= 22; ++bag) {
        const CGContainer_C* container = ObjectOf<CGContainer_C>(m_inventory.GetItemGUID(bag), TYPE_CONTAINER);
        if (container == nullptr) {
            continue;
        }
        uint32_t n = ContainerSlotCount(container);
        for (uint32_t i = 0; i < n; ++i) {
            slots[count++] = ContainerSlotGUID(container, i);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Empty slots and guids without a known object are passed over, and the type is tested
        // before the cast to CGItem_C.
        CGObject_C* object = slots[i] != 0 ? OBJECT_PTR(slots[i]) : nullptr;
        if (object == nullptr || !object->IsA(TYPE_ITEM)) {
            continue;
        }
        const CGItem_C* item = static_cast<const CGItem_C*>(object);
        // The first enchantment field is read as a petition id just for items with bit 0x2000. On
        // other items that number would be looked up as a petition it does not name.
        if ((item->m_block[ITEM_FIELD_FLAGS] & 0x2000) == 0) {
            continue;
        }
        int32_t petitionId = int32_t(item->m_block[ITEM_FIELD_ENCHANTMENT]);
        const CGPetition* petition = g_petitionCache.GetRecord(petitionId, slots[i], GuildCharterTurnInCallback);
        // The record is on its way and GuildCharterTurnInCallback will start the search again.
        // Leaving without a message matters, since the error below would claim there is no charter
        // before that is known.
        if (petition == nullptr) {
            return 0;
        }
        // Petitions of another kind are passed over and the search goes on, so the order of the
        // slots decides which guild charter is handed in.
        if (petition->IsGuildCharter()) {
            CDataStore msg;
            msg.Put(uint32_t(CMSG_TURN_IN_PETITION)).Put(slots[i]);
            return Send(msg);
        }
    }
    GameUIDisplayError(ERR_NO_GUILD_CHARTER);
    return 0;
}

/// Opens the tabard design at a vendor when the player's model can show one.
int CGPlayer_C::TalkToTabardVendor(uint64_t vendor) {
    // The design is already open at this vendor, so a second click sends nothing.
    if (vendor == GameUITabardVendor()) {
        return 0;
    }
    HMODEL__* model = GetCharacterModel();
    bool hasTabard = model != nullptr && ModelHasGeoset(model, 1202) != 0;
    // The model is a counted handle that has to be closed here. It is closed before the result is
    // judged, so the early return for a missing geoset does not leak it.
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
    if (!hasTabard) {
        GameUIDisplayError(ERR_EMBLEMERROR_NOTABARDGEOSET);
        return 0;
    }
    CDataStore msg;
    // The frame is not opened here. OnGuildEmblemActivate opens it when the server sends the
    // vendor's guid back.
    msg.Put(uint32_t(CMSG_TABARDVENDOR_ACTIVATE)).Put(vendor);
    return Send(msg);
}
