// Talking to NPCs: the service an NPC's flags open, the spirit healer's
// confirmation, trainers and their lists, and the flight master's nodes.
// The trainer list and the last taxi nodes are kept for the panels to read.

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"

using namespace gameerror;
using namespace playerinternal;

namespace {

enum : uint32_t { EVENT_CONFIRM_XP_LOSS = 368 };

// Compared with squared distances, so no square root is taken; the radius is about 5.56 units.
constexpr float kInteractRangeSq = 30.8642f;
// Bytes one trainer entry takes in the message. OnTrainerList bounds the entry count with it, so
// it must change together with the fields read there.
constexpr uint32_t kTrainerServiceBytes = 38;

// One copy serves the whole client. TalkToTrainer and TalkToSpiritHealer record whom the player
// addressed, so that a later list or confirmation can be tied to that NPC.
struct NPCMODULE {
    uint64_t lastTrainerRequest = 0;
    uint64_t spiritHealer = 0;
    TRAINERLIST trainer;
    TAXINODES taxi;
};
NPCMODULE s_npc;

void SendGUIDRequest(uint32_t id, uint64_t guid) {
    CDataStore msg;
    msg.Put(id).Put(guid);
    Send(msg);
}

float DistanceSq(const CGObject_C& a, const CGObject_C& b) {
    const NVeltrax::C3Vector d = a.GetPosition() - b.GetPosition();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

/// Asks every friendly flight master in sight for its node status.
int TaxiUpdateProc(uint64_t guid, void* param) {
    const CGPlayer_C* player = static_cast<const CGPlayer_C*>(param);
    const CGUnit_C* unit = ObjectOf<CGUnit_C>(guid, TYPE_UNIT);
    // 0x8 is the same bit that makes HandleInteraction ask for the taxi nodes. A reaction of 0 or
    // 1 gets no query.
    if (player != nullptr && unit != nullptr && (unit->GetUnitField(UNIT_NPC_FLAGS) & 0x8) != 0 &&
        unit->UnitReaction(player) > 1) {
        SendGUIDRequest(CMSG_TAXINODE_STATUS_QUERY, guid);
    }
    return 1;
}

void OnTrainerList(CDataStore* msg) {
    uint64_t trainer = 0;
    int32_t type = 0;
    uint32_t count = 0;
    msg->Get(trainer, type, count);
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing. With 100 bytes left, 100 / 38 is 2, so a count of 3 is refused before the loop
    // starts.
    if (msg->IsOverrun() || count > msg->Remaining() / kTrainerServiceBytes) {
        SkipRest(msg);
        return;
    }
    TRAINERLIST& list = s_npc.trainer;
    // The list must come from the trainer last asked or from the current gossip NPC. Zero is
    // refused separately because lastTrainerRequest is 0 after a reset and would otherwise match.
    const bool accepted = trainer != 0 && (trainer == s_npc.lastTrainerRequest || trainer == GameUIGossipNpc());
    // Entries go into a local list first, so a message that ends early leaves the list on show
    // untouched.
    TRAINERLIST read;
    read.trainer = trainer;
    read.type = type;
    for (uint32_t i = 0; i < count; ++i) {
        TRAINERSERVICE s;
        msg->Get(s.spell, s.state, s.cost, s.cost2, s.cost3, s.level, s.skillLine, s.skillRank);
        msg->Get(s.abilities[0], s.abilities[1], s.abilities[2]);
        // Entries past the array's end are still read, only not kept, because the greeting follows
        // the last of them.
        if (i < MAX_TRAINER_SERVICES) {
            read.services[i] = s;
            read.count = i + 1;
        }
    }
    msg->GetString(read.greeting, sizeof read.greeting);
    // Acceptance is tested only here, after the whole message has been read.
    if (msg->IsOverrun() || !accepted) {
        return;
    }
    // Stored before the interface is told, so a panel calling PlayerTrainerServices in response
    // sees the new list.
    list = read;
    GameUISetTrainer(trainer, type);
}

// Results 0 to 2 are written to the console; other values pass without a message. The stored list
// is not changed here.
void OnTrainerResult(CDataStore* msg) {
    uint64_t trainer = 0;
    int32_t service = 0, result = 0;
    if (!ObjMessageRead(msg, trainer, service, result)) {
        return;
    }
    switch (result) {
        case 0: ConsoleWriteA("Trainer service %d unavailable", COLOR_T(0), int(service)); break;
        case 1: ConsoleWriteA("Not enough money for trainer service %d", COLOR_T(0), int(service)); break;
        case 2: ConsoleWriteA("Not enough skill points for trainer service %d", COLOR_T(0), int(service)); break;
        default: break;
    }
}

}  // namespace

// --- state -------------------------------------------------------------------

const TRAINERLIST& PlayerTrainerServices() { return s_npc.trainer; }

// Not cleared when the list arrives, so a further list from the same trainer is still accepted.
uint64_t PlayerLastTrainerRequest() { return s_npc.lastTrainerRequest; }

// The healer that last raised the confirmation. Confirming does not clear it; another healer or a
// reset replaces it.
uint64_t PlayerSpiritHealer() { return s_npc.spiritHealer; }

const TAXINODES& PlayerTaxiNodes() { return s_npc.taxi; }

void PlayerNpcReset() {
    s_npc.lastTrainerRequest = 0;
    s_npc.spiritHealer = 0;
    s_npc.trainer = TRAINERLIST{};
    s_npc.taxi = TAXINODES{};
}

/// A new path learned: every friendly flight master in sight is asked again.
void playerinternal::TaxiUpdateAll() {
    // The player travels as the callback's untyped parameter, which TaxiUpdateProc casts back to
    // CGPlayer_C; pass no other type here.
    if (CGPlayer_C* player = ActivePlayer()) {
        ClntObjMgrEnumVisibleObjects(TaxiUpdateProc, player);
    }
}

// The walk to an NPC ends in talking to it.
void PlayerInteractOnArrival(uint64_t guid) {
    CGPlayer_C* player = ActivePlayer();
    CGUnit_C* unit = ObjectOf<CGUnit_C>(guid, TYPE_UNIT);
    if (player != nullptr && unit != nullptr) {
        // False skips the range test, so arriving cannot start another walk to the same NPC.
        player->HandleInteraction(unit, false);
    }
}

// --- interaction -------------------------------------------------------------

/// Serves the first of the NPC's services in their order of precedence.
uint64_t PlayerPossessedUnit() {
    // Zero means either that there is no active player or that nothing is possessed; callers
    // cannot tell the two apart.
    CGPlayer_C* player = ActivePlayer();
    CGUnit_C* possessed = player != nullptr ? player->GetPossessedUnit() : nullptr;
    return possessed != nullptr ? possessed->GetGUID() : 0;
}

void PlayerHandleInteraction(CGUnit_C* unit, int autoInteract) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->HandleInteraction(unit, autoInteract != 0);
    }
}

void PlayerLootUnit(uint64_t unit, int autoInteract) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->LootUnit(unit, autoInteract);
    }
}

void PlayerCombatModeEnter(uint64_t target) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->CombatModeEnter(target);
    }
}

// Opens one service per call. The shapeshift test comes first, so a shapeshifted player gets the
// error without starting to walk.
void CGPlayer_C::HandleInteraction(CGUnit_C* unit, bool rangeFlag) {
    if (unit == nullptr) {
        return;
    }
    if (IsShapeShifted()) {
        GameUIDisplayError(ERR_CANT_INTERACT_SHAPESHIFTED);
        return;
    }
    // When tracking starts, the walk replaces the interaction for now and PlayerInteractOnArrival
    // resumes it. If tracking is refused, the code goes on and asks from where the player stands.
    // At 6 units the square is 36, over the limit; at 5 it is 25, within it.
    if (rangeFlag && DistanceSq(*this, *unit) > kInteractRangeSq &&
        SetTrackingTarget(unit->GetGUID(), TRACK_INTERACT)) {
        return;
    }
    const uint64_t npc = unit->GetGUID();
    const uint32_t flags = unit->GetUnitField(UNIT_NPC_FLAGS);
    // The first matching branch wins, so the order of tests is the precedence: flags 0x11 open
    // gossip and never reach the trainer branch.
    if (flags & 0x1) {
        TalkToGossip(npc);
    } else if ((flags & 0x2) && unit->m_questGiverStatus != 0 && unit->m_questGiverStatus != 1) {
        // A quest giver with status 0 or 1 does not stop here. With flags 0x6 and status 1 the
        // vendor branch below serves the player instead.
        SendGUIDRequest(CMSG_QUESTGIVER_HELLO, npc);
    } else if (flags & 0x4) {
        uint64_t item = 0, container = 0;
        int32_t slot = 0, itemId = 0;
        // An item held on the cursor turns the click into a sale, and the cursor is then cleared.
        // Otherwise the vendor's stock is requested.
        if (GameUIGetCursorItem(&item, &container, &slot, &itemId) == CURSOR_ITEM && item != 0) {
            SellItem(npc, item, 0);
            GameUIClearCursor(0);
        } else {
            SendGUIDRequest(CMSG_LIST_INVENTORY, npc);
        }
    } else if (flags & 0x8) {
        SendGUIDRequest(CMSG_TAXIQUERYAVAILABLENODES, npc);
    } else if (flags & 0x10) {
        TalkToTrainer(npc);
    } else if (flags & 0x20) {
        TalkToSpiritHealer(npc);
    } else if (flags & 0x40) {
        SendGUIDRequest(CMSG_BINDER_ACTIVATE, npc);
    } else if (flags & 0x80) {
        SendGUIDRequest(CMSG_BANKER_ACTIVATE, npc);
    } else if (flags & 0x100) {
        SendGUIDRequest(CMSG_PETITION_SHOWLIST, npc);
    } else if (flags & 0x200) {
        TalkToTabardVendor(npc);
    } else if (flags & 0x400) {
        SendGUIDRequest(CMSG_BATTLEMASTER_HELLO, npc);
    } else if (flags & 0x800) {
        SendGUIDRequest(CMSG_AUCTION_HELLO, npc);
    } else if (flags & 0x2000) {
        // Last in precedence; a unit with none of the tested bits set gets no request.
        SendGUIDRequest(CMSG_LIST_STABLED_PETS, npc);
    }
}

/// A ghost's talk with a spirit healer: the healer's GUID asks to confirm
/// the experience loss, a zero GUID (the confirmation) asks for the rebirth.
void CGPlayer_C::TalkToSpiritHealer(uint64_t guid) {
    // Both steps need this bit, so a player raised between the question and the answer sends
    // nothing.
    if ((FieldByte(m_playerData, PLAYER_BYTES_2, 0) & 0x10) == 0) {
        return;
    }
    // With a zero GUID and no healer remembered this stays 0, and the null object below ends the
    // call.
    const uint64_t healer = guid != 0 ? guid : s_npc.spiritHealer;
    CGObject_C* object = healer != 0 ? OBJECT_PTR(healer) : nullptr;
    // The range is tested again on confirmation, so walking away from the healer before answering
    // cancels the request.
    if (object == nullptr || DistanceSq(*this, *object) > kInteractRangeSq) {
        return;
    }
    if (guid != 0) {
        // Remembered before the event goes out, because the confirmation arrives with a zero GUID
        // and relies on it.
        s_npc.spiritHealer = guid;
        // Five percent of the experience needed for the next level, with the fraction dropped:
        // 1010 gives 50.5 and is shown as 50.
        const float xp = IsActivePlayer() ? float(GetPlayerField(PLAYER_NEXT_LEVEL_XP)) * 0.05f : 0.0f;
        GameUISignalEvent(EVENT_CONFIRM_XP_LOSS, "%d", int(xp));
        return;
    }
    SendGUIDRequest(CMSG_SPIRIT_HEALER_ACTIVATE, s_npc.spiritHealer);
}

/// Asks a trainer for its list, closing the one shown.
void CGPlayer_C::TalkToTrainer(uint64_t guid) {
    // Recorded before the request is sent, since OnTrainerList checks the answer against it. The
    // stored list itself stays until an accepted answer replaces it.
    s_npc.lastTrainerRequest = guid;
    GameUISetTrainer(0, 0);
    SendGUIDRequest(CMSG_TRAINER_LIST, guid);
}

void CGPlayer_C::StartTaxi(uint64_t flightMaster, uint32_t sourceNode, uint32_t destinationNode) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_ACTIVATETAXI)).Put(flightMaster).Put(sourceNode).Put(destinationNode);
    Send(msg);
}

/// The flight master's known nodes: its map, or a console list without one.
void CGPlayer_C::ShowTaxiNodes(CDataStore* msg) {
    TAXINODES nodes;
    msg->Get(nodes.showMap);
    // The flight master and current node are in the message only when the map flag is set; reading
    // them otherwise would shift both masks.
    if (nodes.showMap != 0) {
        msg->Get(nodes.flightMaster, nodes.currentNode);
    }
    if (!ObjMessageRead(msg, nodes.knownMask, nodes.secondMask)) {
        return;
    }
    // Kept even when no node is known, so PlayerTaxiNodes reflects the last complete answer. A
    // failed read returns before this point.
    s_npc.taxi = nodes;
    if (nodes.knownMask == 0) {
        if (nodes.showMap != 0) {
            GameUIDisplayError(ERR_TAXINOPATHS);
        } else {
            ConsoleWrite("No taxi nodes for you!", COLOR_T(0));
        }
        GameUISetGossip(0);
        return;
    }
    if (nodes.showMap != 0) {
        GameUISetupTaxiMap(nodes.flightMaster, nodes.currentNode, nodes.knownMask, nodes.secondMask);
        return;
    }
    for (uint32_t bit = 0; bit < 64; ++bit) {
        // Bit n stands for node n + 1, as record IDs start at 1 here: a mask of 0x5 lists nodes 1
        // and 3. Nodes without a record are passed over.
        if ((nodes.knownMask >> bit) & 1u) {
            if (const TaxiNodesRec* rec = g_taxiNodesDB.GetRecord(int32_t(bit + 1))) {
                ConsoleWriteA("[%02d]: %s", COLOR_T(0), int(rec->m_ID), rec->m_Name.Get());
            }
        }
    }
}

/// A trainer's list and the result of a service; 0 without an active player.
int OnTrainerEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    // The message is left unread in this case, and also for an ID the switch does not know.
    if (ActivePlayer() == nullptr) {
        return 0;
    }
    switch (msgId) {
        case SMSG_TRAINER_LIST: OnTrainerList(msg); return 1;
        case SMSG_TRAINER_RESULT: OnTrainerResult(msg); return 1;
        default: return 0;
    }
}
