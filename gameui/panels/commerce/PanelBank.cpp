// The bank window: the banker it is open on, its bag slots bought and their
// price, and the purchase of the next slot.

#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/commerce/Commerce.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace panelinternal;

// Zero means no bank is open. SetBanker is the one place that changes it, and Script_PurchaseSlot
// refuses to act while it is zero.
uint64_t CGBankInfo::m_banker = 0;

namespace {

constexpr uint32_t kMaxBankBagSlots = 6;

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// The bank bag slots bought: the second byte of the player's bytes 2.
uint32_t SlotsBought(const CGPlayer_C* player) {
    // The shift and mask pick out bits 8 to 15: a field value of 0x00000300 gives 3. Without a
    // player the count is 0.
    return player != nullptr ? (player->GetPlayerField(PLAYER_BYTES_2) >> 8) & 0xFF : 0;
}

int32_t NextSlotCost(const CGPlayer_C* player) {
    // Price rows are looked up by the number of the slot to buy, counted from 1: with 2 slots
    // bought, record 3 is read. No such record gives a price of 0.
    const BankBagSlotPricesRec* rec = g_bankBagSlotPricesDB.GetRecord(int32_t(SlotsBought(player)) + 1);
    return rec != nullptr ? rec->m_Cost : 0;
}

constexpr uint32_t EVENT_PLAYERBANKBAGSLOTS_CHANGED = 322;

// The byte of the player's bytes 2 that counts the bank bag slots bought.
uint32_t SlotsBoughtOffset() { return 4 * PLAYER_BYTES_2 + 1; }

}  // namespace

void CGBankInfo::EnterWorld() {
    if (CGPlayer_C* player = ActivePlayer()) {
        // LeaveWorld has to pass the same offset, handler and null context to take this
        // registration off again.
        ClntObjMgrSetObjMirrorHandler(player->GetGUID(), ID_PLAYER, SlotsBoughtOffset(), 1, BankUpdateHandler, nullptr,
                                      HANDLER_PRIORITY_LOW);
    }
    GameUISignalEvent(EVENT_PLAYERBANKBAGSLOTS_CHANGED);
}

int CGBankInfo::BankUpdateHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    GameUISignalEvent(EVENT_PLAYERBANKBAGSLOTS_CHANGED);
    return 1;
}

void CGBankInfo::LeaveWorld() {
    // The bank is closed first, so scripts get the closed event while leaving the world.
    SetBanker(0);
    if (CGPlayer_C* player = ActivePlayer()) {
        ClntObjMgrUnsetObjMirrorHandler(player->GetGUID(), ID_PLAYER, SlotsBoughtOffset(), BankUpdateHandler, nullptr);
    }
}

// A banker guid opens the window and zero closes it. The interact target and m_banker are both set
// before the opened event, so script code run by that event already finds them in place.
void CGBankInfo::SetBanker(uint64_t banker) {
    if (banker != 0) {
        PanelsSetInteractTarget(banker, PANEL_INTERACT_DIST_SQ);
        m_banker = banker;
        Signal(EVENT_BANKFRAME_OPENED);
        return;
    }
    if (m_banker == 0) {
        return;
    }
    // The guid is kept aside because m_banker is zeroed before the event. A script that calls
    // CloseBankFrame from the closed event then stops at the zero test above and raises no second
    // event.
    const uint64_t old = m_banker;
    m_banker = 0;
    Signal(EVENT_BANKFRAME_CLOSED);
    PanelsClearInteractTarget(old);
}

// ---------------------------------------------------------------------------
// Script functions

/// Bank slot buttons 1 to 24 name item slots 40 to 63; bag buttons add 59.
int CGBankInfo::Script_BankButtonIDToInvSlotID(lua_State* L) {
    const uint32_t button = CheckIndex(L, 1, "Usage: BankButtonIDToInvSlotID(buttonID)");
    // Only the presence of a numeric second argument matters, not its value: button 1 gives 40
    // alone and 60 with it.
    lua_pushnumber(L, double(button) + (lua_isnumber(L, 2) ? 59 : 39));
    return 1;
}

int CGBankInfo::Script_GetNumBankSlots(lua_State* L) {
    const uint32_t bought = SlotsBought(ActivePlayer());
    lua_pushnumber(L, bought);
    FrameScript_PushFlag(L, bought >= kMaxBankBagSlots);
    return 2;
}

int CGBankInfo::Script_GetBankSlotCost(lua_State* L) {
    lua_pushnumber(L, NextSlotCost(ActivePlayer()));
    return 1;
}

/// Money short of the price shows the refusal here; the server decides
/// everything else.
int CGBankInfo::Script_PurchaseSlot(lua_State*) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || m_banker == 0 || SlotsBought(player) >= kMaxBankBagSlots) {
        return 0;
    }
    if (!CGGameUI::HasControl()) {
        return 0;
    }
    if (player->GetPlayerField(PLAYER_FIELD_COINAGE) < uint32_t(NextSlotCost(player))) {
        GameUIDisplayError(gameerror::ERR_BANKSLOT_INSUFFICIENT_FUNDS);
        return 0;
    }
    CDataStore msg;
    // The slot count is not touched here. Scripts learn of a new one when the player's field
    // changes and BankUpdateHandler signals.
    msg.Put(uint32_t(439)).Put(PanelsInteractTarget());
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int CGBankInfo::Script_CloseBankFrame(lua_State*) {
    SetBanker(0);
    return 0;
}

void CGBankInfo::WalkScriptFunctions(bool registering) {
    // One table serves both directions, so the names removed are exactly the names added.
    static const FrameScript_Method rows[] = {
        {"BankButtonIDToInvSlotID", Script_BankButtonIDToInvSlotID},
        {"GetNumBankSlots", Script_GetNumBankSlots},
        {"GetBankSlotCost", Script_GetBankSlotCost},
        {"PurchaseSlot", Script_PurchaseSlot},
        {"CloseBankFrame", Script_CloseBankFrame},
    };
    if (registering) {
        FrameScript_RegisterFunctions(rows);
    } else {
        FrameScript_UnregisterFunctions(rows);
    }
}

void CGBankInfo::RegisterScriptFunctions() { WalkScriptFunctions(true); }
void CGBankInfo::UnregisterScriptFunctions() { WalkScriptFunctions(false); }
