// The guild registrar, the petition window and the tabard designer's
// opening. The player's petition handler parses the server's messages and
// calls in here; the petition's text comes from the petition cache and the
// signers' names from the name cache, each shown once everything is cached.

#include "gameui/panels/groups/PanelPetition.h"

#include <cstring>

#include "db/ClientDB.h"
#include "db/DBNames.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "objects/appearance/CharComponent.h"
#include "objects/player/PlayerServices.h"
#include "ui/FrameScript.h"

using namespace panelinternal;

namespace {

enum : uint32_t {
    EVENT_OPEN_TABARD_FRAME = 346,
    EVENT_CLOSE_TABARD_FRAME = 347,
    EVENT_GUILD_REGISTRAR_SHOW = 350,
    EVENT_GUILD_REGISTRAR_CLOSED = 351,
    EVENT_PETITION_SHOW = 362,
    EVENT_PETITION_CLOSED = 363,
};
enum : uint32_t {
    CMSG_PETITION_SIGN = 446,
    CMSG_PETITION_DECLINE = 448,
    CMSG_OFFER_PETITION = 449,
};
constexpr uint32_t kReservedSigners = 10;

// The charter the open registrar sells: its cost is shown and checked, its index goes back with
// the purchase. All zero when the registrar named no item.
PetitionVendorItem s_charter = {};

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// Gives null while the name is not cached. With a callback the missing name is also asked for, and
// the callback reports the answer; without one this is a plain lookup. The text belongs to the
// cache record, so callers use it at once.
const char* CachedName(uint64_t guid, void (*callback)(int32_t, const uint64_t&, void*, bool) = nullptr) {
    const NameCache* name = g_nameDBCache.GetRecord(guid, guid, callback);
    return name != nullptr ? name->m_name : nullptr;
}

void PushStringOrNil(lua_State* L, const char* text) {
    if (text != nullptr) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The guild registrar

uint64_t CGGuildRegistrar::m_registrar = 0;

void CGGuildRegistrar::EnterWorld() { s_charter = {}; }

void CGGuildRegistrar::SetRegistrar(uint64_t npc, const PetitionVendorItem* item) {
    // Must come first: it closes the open interaction, and if that is this window, CloseRegistrar
    // would zero an m_registrar that was already set.
    PanelsSetInteractTarget(npc, PANEL_INTERACT_DIST_SQ);
    m_registrar = npc;
    s_charter = item != nullptr ? *item : PetitionVendorItem{};
    Signal(EVENT_GUILD_REGISTRAR_SHOW);
}

void CGGuildRegistrar::CloseRegistrar() {
    if (m_registrar == 0) {
        return;
    }
    const uint64_t old = m_registrar;
    Signal(EVENT_GUILD_REGISTRAR_CLOSED);
    // Zeroed before the target is cleared. Should closing the interaction lead back here, the test
    // at the top returns at once and the closed event is not fired twice.
    m_registrar = 0;
    PanelsClearInteractTarget(old);
}

// Expects a name that has already been validated and rejects only null or empty text itself. A
// closed registrar or a missing player ends it silently; guild membership and lack of money are
// shown as errors.
void CGGuildRegistrar::BuyGuildCharter(const char* name) {
    CGPlayer_C* player = ActivePlayer();
    if (name == nullptr || name[0] == '\0' || m_registrar == 0 || player == nullptr) {
        return;
    }
    if (player->GetPlayerField(PLAYER_GUILDID) != 0) {
        GameUIDisplayError(gameerror::ERR_ALREADY_IN_GUILD);
        return;
    }
    // The cost is signed and the coinage unsigned, so the cost is tested for being above 0 before
    // the cast: a cost of -1 would turn into 4294967295 and no purse would be enough.
    if (s_charter.cost > 0 && player->GetPlayerField(PLAYER_FIELD_COINAGE) < uint32_t(s_charter.cost)) {
        GameUIDisplayError(gameerror::ERR_NOT_ENOUGH_MONEY);
        return;
    }
    static CGPetition petition;
    // The record is static and keeps its content between calls, so it is zeroed each time. That
    // also supplies the terminator, since strncpy writes at most size - 1 characters and adds none
    // to a title that fills them.
    std::memset(&petition, 0, sizeof petition);
    std::strncpy(petition.m_title, name, sizeof petition.m_title - 1);
    petition.m_vendorValue = s_charter.index;
    CGPlayer_C::BuyPetition(m_registrar, petition);
}

namespace {

int Script_CloseGuildRegistrar(lua_State*) {
    CGGuildRegistrar::CloseRegistrar();
    return 0;
}

int Script_GetGuildCharterCost(lua_State* L) {
    lua_pushnumber(L, s_charter.cost);
    return 1;
}

int Script_BuyGuildCharter(lua_State* L) {
    // Tests the exact type, because lua_isstring would let a number through as a name.
    if (lua_type(L, 1) != LUA_TSTRING) {
        FrameScript_DisplayError(L, "%s", "Usage: BuyGuildCharter(guildName)");
    }
    const char* name = lua_tostring(L, 1);
    switch (ValidateGuildName(int32_t(CURRENT_LANGUAGE), name)) {
        case NAME_VALID:
            CGGuildRegistrar::BuyGuildCharter(name);
            // The 1 says that the name passed validation, not that a charter was bought:
            // BuyGuildCharter returns nothing and may have stopped at guild membership or money. A
            // rejected name shows its error and gives nil.
            lua_pushnumber(L, 1);
            return 1;
        case NAME_EMPTY: GameUIDisplayError(gameerror::ERR_GUILD_ENTER_NAME); break;
        case NAME_TOO_SHORT: GameUIDisplayError(gameerror::ERR_GUILD_NAME_TOO_SHORT); break;
        case NAME_MIXED_CHARSETS: GameUIDisplayError(gameerror::ERR_GUILD_NAME_MIXED_LANGUAGES); break;
        case NAME_PROFANE: GameUIDisplayError(gameerror::ERR_GUILD_NAME_PROFANE); break;
        case NAME_RESERVED: GameUIDisplayError(gameerror::ERR_GUILD_NAME_RESERVED); break;
        default: GameUIDisplayError(gameerror::ERR_GUILD_NAME_INVALID); break;
    }
    lua_pushnil(L);
    return 1;
}

int Script_TurnInGuildCharter(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->TurnInGuildCharter();
    }
    return 0;
}

int Script_GetTabardInfo(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        // The registrar's GUID is handed over before the window is closed, because CloseRegistrar
        // sets it to 0.
        player->TalkToTabardVendor(CGGuildRegistrar::Registrar());
        CGGuildRegistrar::CloseRegistrar();
    }
    return 0;
}

const FrameScript_Method kRegistrarRows[] = {
    {"CloseGuildRegistrar", Script_CloseGuildRegistrar},
    {"GetGuildCharterCost", Script_GetGuildCharterCost},
    {"BuyGuildCharter", Script_BuyGuildCharter},
    {"TurnInGuildCharter", Script_TurnInGuildCharter},
    {"GetTabardInfo", Script_GetTabardInfo},
};

}  // namespace

void CGGuildRegistrar::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kRegistrarRows);
}

void CGGuildRegistrar::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kRegistrarRows);
}

// ---------------------------------------------------------------------------
// Petitions

uint64_t CGPetitionInfo::m_petitionGUID = 0;
// Compared with the id of each cache answer, so that one for a petition no longer shown is
// dropped.
int32_t CGPetitionInfo::m_petitionID = 0;
// Record in the petition cache, not owned here; null while the petition is closed or its text has
// not arrived.
const CGPetition* CGPetitionInfo::m_petition = nullptr;
std::vector<CGPetitionInfo::PetitionSignerInfo> CGPetitionInfo::m_signatures;
// The number of valid rows in m_signatures. The vector may hold more, since SetPetition resets
// only this count, so readers must stop here and not at size().
uint32_t CGPetitionInfo::m_numSignatures = 0;
// Names still being asked for; the window is held back until this is 0.
uint32_t CGPetitionInfo::m_pendingNames = 0;
// Becomes 1 once a signature has been sent, which keeps closing the petition from declining it as
// well.
int32_t CGPetitionInfo::m_signed = 0;

void CGPetitionInfo::EnterWorld() {
    m_petitionGUID = 0;
    m_petitionID = 0;
    m_petition = nullptr;
    m_numSignatures = 0;
    m_pendingNames = 0;
    m_signed = 0;
    m_signatures.clear();
    m_signatures.reserve(kReservedSigners);
}

void CGPetitionInfo::LeaveWorld() {
    // Comes before the clearing because it walks the signers to find the callbacks to cancel.
    CancelNameCallbacks();
    m_signatures.clear();
    m_signatures.shrink_to_fit();
    m_numSignatures = 0;
    m_pendingNames = 0;
}

// Cancels for each signer, also those whose name was cached from the start, as no record is kept
// of which were asked for. It relies on m_numSignatures, so callers reset that count only
// afterwards. With nothing pending it does nothing.
void CGPetitionInfo::CancelNameCallbacks() {
    if (m_pendingNames == 0) {
        return;
    }
    for (uint32_t i = 0; i < m_numSignatures; ++i) {
        g_nameDBCache.CancelCallback(m_signatures[i].guid, SignatureNameQueryCallback, nullptr);
    }
    m_pendingNames = 0;
}

// The text and the signers' names arrive in no fixed order, so each path that may be the last to
// finish calls this. Only when a petition is set, its record is present and no name is pending
// does the event fire.
void CGPetitionInfo::ShowWhenComplete() {
    if (m_petitionGUID != 0 && m_pendingNames == 0 && m_petition != nullptr) {
        Signal(EVENT_PETITION_SHOW);
    }
}

// Opens a petition after ending the one before it; a GUID of 0 only closes, which is how
// ClosePetition uses it. It does not show the window even when the text is cached: SetSignatures,
// called after this, does that.
void CGPetitionInfo::SetPetition(uint64_t petition, int32_t petitionId) {
    if (m_petitionGUID != 0) {
        const CGPlayer_C* player = ActivePlayer();
        const bool creator = m_petition != nullptr && player != nullptr && m_petition->m_creatorGUID == player->GetGUID();
        // Leaving a petition counts as declining it, unless the player signed it, created it, or
        // never had its text, in which case the creator is unknown.
        if (m_signed == 0 && m_petition != nullptr && !creator) {
            CDataStore msg;
            msg.Put(uint32_t(CMSG_PETITION_DECLINE)).Put(m_petitionGUID);
            msg.Finalize();
            ClientServices_Send(&msg);
        }
        CancelNameCallbacks();
        m_numSignatures = 0;
        Signal(EVENT_PETITION_CLOSED);
    }
    m_petitionGUID = petition;
    m_petitionID = petitionId;
    // The GUID and id are stored before the lookup because PetitionQueryCallback checks both to
    // recognise its answer.
    m_petition = petition != 0 ? g_petitionCache.GetRecord(petitionId, petition, PetitionQueryCallback) : nullptr;
    m_signed = 0;
}

// Replaces the whole list. For example, with three signers of whom two are cached, m_pendingNames
// ends at 1 and nothing is shown yet; the callback for the third brings it to 0 and fires the
// event.
void CGPetitionInfo::SetSignatures(uint32_t count, const uint64_t* signers, const int32_t* values) {
    CancelNameCallbacks();
    m_numSignatures = 0;
    // A count above the maximum is not cut down to it: the list is taken as empty, as it is
    // without a signers array.
    const uint32_t kept = signers != nullptr && count <= MAX_PETITION_SIGNERS ? count : 0;
    m_signatures.resize(kept);
    for (uint32_t i = 0; i < kept; ++i) {
        m_signatures[i] = {signers[i], values != nullptr ? values[i] : 0};
    }
    m_numSignatures = kept;
    // Runs after the rows and their count are in place, since cancelling finds the pending
    // callbacks through them.
    for (uint32_t i = 0; i < kept; ++i) {
        if (CachedName(m_signatures[i].guid, SignatureNameQueryCallback) == nullptr) {
            ++m_pendingNames;
        }
    }
    ShowWhenComplete();
}

void CGPetitionInfo::AddSignature(uint64_t petition, uint64_t signer) {
    if (petition == 0 || petition != m_petitionGUID) {
        return;
    }
    // Cuts off rows left from an earlier petition. With 5 old rows and a count of 0, the new
    // signer would otherwise land at index 5 while readers look at index 0.
    m_signatures.resize(m_numSignatures);
    m_signatures.push_back({signer, 0});
    ++m_numSignatures;
    if (CachedName(signer, SignatureNameQueryCallback) == nullptr) {
        ++m_pendingNames;
    }
    if (m_pendingNames == 0) {
        Signal(EVENT_PETITION_SHOW);
    }
}

void CGPetitionInfo::SignatureNameQueryCallback(int32_t, const uint64_t&, void*, bool) {
    // The test for above 0 keeps the unsigned count from wrapping to 4294967295. Whether the name
    // was found is not looked at: a failed query counts down too, so one unknown signer cannot
    // hold the window back, and that row's name is then nil.
    if (m_pendingNames > 0 && --m_pendingNames == 0) {
        ShowWhenComplete();
    }
}

void CGPetitionInfo::PetitionQueryCallback(int32_t id, const uint64_t& guid, void*, bool found) {
    if (!found || id != m_petitionID || m_petitionGUID == 0) {
        return;
    }
    // Looked up without a callback, since the record has just arrived.
    m_petition = g_petitionCache.GetRecord(id, guid);
    ShowWhenComplete();
}

// Without a record only the list of signers decides; with one, the creator is refused too, and a
// guild charter also refuses members of a guild and a full list.
bool CGPetitionInfo::CanSign() {
    const CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return false;
    }
    if (m_petition != nullptr) {
        // With a limit of 9 in m_values[2], the ninth signature makes a charter full. For other
        // petitions this result is not used.
        const bool full = m_numSignatures >= uint32_t(m_petition->m_values[2]);
        if (m_petition->IsGuildCharter() && (player->GetPlayerField(PLAYER_GUILDID) != 0 || full)) {
            return false;
        }
        if (m_petition->m_creatorGUID == player->GetGUID()) {
            return false;
        }
    }
    for (uint32_t i = 0; i < m_numSignatures; ++i) {
        if (m_signatures[i].guid == player->GetGUID()) {
            return false;
        }
    }
    return true;
}

namespace {

int Script_ClosePetition(lua_State*) {
    CGPetitionInfo::SetPetition(0, 0);
    return 0;
}

}  // namespace

namespace petitionscripts {

// Both paths push six values, so a script can unpack them the same way; without a petition all are
// nil except the fourth, which is the number 0.
int GetPetitionInfo(lua_State* L, const CGPetition* petition) {
    if (petition == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        lua_pushnil(L);
        return 6;
    }
    const CGPlayer_C* player = ActivePlayer();
    lua_pushstring(L, petition->IsGuildCharter() ? "charter" : "petition");
    lua_pushstring(L, petition->m_title);
    lua_pushstring(L, petition->m_text);
    lua_pushnumber(L, petition->m_values[2]);
    // Nil while the creator's name is not cached; this lookup does not ask for it.
    PushStringOrNil(L, CachedName(petition->m_creatorGUID));
    FrameScript_PushFlag(L, player != nullptr && petition->m_creatorGUID == player->GetGUID());
    return 6;
}

}  // namespace petitionscripts

// The lambdas capture nothing, so they convert to plain function pointers, and being written
// inside a member they can use the class's static fields directly.
void CGPetitionInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunction("ClosePetition", Script_ClosePetition);
    FrameScript_RegisterFunction("GetPetitionInfo", [](lua_State* L) {
        // Gives nothing once the petition is closed, judged by the GUID.
        return petitionscripts::GetPetitionInfo(L, m_petitionGUID != 0 ? m_petition : nullptr);
    });
    FrameScript_RegisterFunction("GetNumPetitionNames", [](lua_State* L) {
        lua_pushnumber(L, m_numSignatures);
        return 1;
    });
    FrameScript_RegisterFunction("GetPetitionNameInfo", [](lua_State* L) {
        const uint32_t index = CheckIndex(L, 1, "Usage: GetPetitionNameInfo(index)");
        PushStringOrNil(L, index >= 1 && index <= m_numSignatures ? CachedName(m_signatures[index - 1].guid)
                                                                 : nullptr);
        return 1;
    });
    FrameScript_RegisterFunction("CanSignPetition", [](lua_State* L) { return FrameScript_PushFlag(L, CanSign()); });
    FrameScript_RegisterFunction("SignPetition", [](lua_State* L) {
        if (m_petitionGUID == 0) {
            return 0;
        }
        // Without a number the value is 1. Only the low byte is sent, so 257 goes out as 1, and a
        // negative number, which ToUnsigned turns into 0, goes out as 0.
        const uint32_t value = lua_isnumber(L, 1) ? ToUnsigned(lua_tonumber(L, 1)) : 1;
        CDataStore msg;
        msg.Put(uint32_t(CMSG_PETITION_SIGN)).Put(m_petitionGUID).Put(uint8_t(value));
        msg.Finalize();
        ClientServices_Send(&msg);
        m_signed = 1;
        return 0;
    });
    FrameScript_RegisterFunction("OfferPetition", [](lua_State*) {
        const uint64_t target = GameUILockedTarget();
        CGPlayer_C* player = ActivePlayer();
        if (m_petitionGUID == 0 || target == 0 || player == nullptr) {
            return 0;
        }
        CGObject_C* object = OBJECT_PTR(target);
        // A target can be locked while its object is not present, which is reported as out of
        // range. The test must precede IsA, which needs the object.
        if (object == nullptr) {
            GameUIDisplayError(gameerror::ERR_OUT_OF_RANGE);
            return 0;
        }
        // Other kinds of object are passed over without an error; past this point the cast to a
        // unit below is valid.
        if (!object->IsA(TYPE_PLAYER)) {
            return 0;
        }
        if (target == player->GetGUID()) {
            GameUIDisplayError(gameerror::ERR_PETITION_CREATOR);
        } else if (player->CanCooperate(static_cast<CGUnit_C*>(object))) {
            CDataStore msg;
            msg.Put(uint32_t(CMSG_OFFER_PETITION)).Put(m_petitionGUID).Put(target);
            msg.Finalize();
            ClientServices_Send(&msg);
            const char* name = CachedName(target);
            // The name only fills the notice; when it is not cached the offer has still been sent
            // and the name stays empty.
            GameUIDisplayError(gameerror::ERR_PETITION_OFFERED_S, "%s", name != nullptr ? name : "");
        } else {
            GameUIDisplayError(gameerror::ERR_GUILD_NOT_ALLIED);
        }
        return 0;
    });
}

void CGPetitionInfo::UnregisterScriptFunctions() {
    // Has to repeat each name registered above, as these functions have no shared table; a name
    // left out would stay registered.
    for (const char* name : {"ClosePetition", "GetPetitionInfo", "GetNumPetitionNames", "GetPetitionNameInfo",
                             "CanSignPetition", "SignPetition", "OfferPetition"}) {
        FrameScript_UnregisterFunction(name);
    }
}

// ---------------------------------------------------------------------------
// The tabard designer

uint64_t CGTabardCreationFrame::m_vendor = 0;

/// The interaction target is taken first: it closes whatever was open,
/// this designer too, before the preview goes on.
void CGTabardCreationFrame::Open(uint64_t vendor) {
    PanelsSetInteractTarget(vendor, PANEL_INTERACT_DIST_SQ);
    m_vendor = vendor;
    if (CGPlayer_C* player = ActivePlayer()) {
        // The preview needs both the player and the character component, but the window opens
        // without them too, since the event is fired outside these tests.
        if (CCharacterComponent* look = player->GetCharComponent()) {
            look->SetGuildTabardPurchase();
            look->RenderPrep(1);
        }
    }
    Signal(EVENT_OPEN_TABARD_FRAME);
}

void CGTabardCreationFrame::Close() {
    if (m_vendor == 0) {
        return;
    }
    if (CGPlayer_C* player = ActivePlayer()) {
        // Undoes the preview that Open switched on for the player's character.
        player->TurnOffGuildTabardPurchase();
    }
    const uint64_t old = m_vendor;
    Signal(EVENT_CLOSE_TABARD_FRAME);
    // Zeroed before the target is cleared, so a second call from closing the interaction ends at
    // the test above.
    m_vendor = 0;
    PanelsClearInteractTarget(old);
}

namespace {

int Script_CloseTabardCreation(lua_State*) {
    CGTabardCreationFrame::Close();
    return 0;
}

int Script_GetTabardCreationCost(lua_State* L) {
    lua_pushnumber(L, CGTabardCreationFrame::TABARD_COST);
    return 1;
}

}  // namespace

void CGTabardCreationFrame::RegisterScriptFunctions() {
    FrameScript_RegisterFunction("CloseTabardCreation", Script_CloseTabardCreation);
    FrameScript_RegisterFunction("GetTabardCreationCost", Script_GetTabardCreationCost);
}

void CGTabardCreationFrame::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunction("CloseTabardCreation");
    FrameScript_UnregisterFunction("GetTabardCreationCost");
}

// Hands the entry points of the three windows to the import table, through which callers open and
// fill them. A caller sets the petition before its signatures, because SetSignatures shows nothing
// while no petition is set.
void PanelsFillPetitionImports(GAMEUIIMPORTS& imports) {
    imports.setRegistrar = CGGuildRegistrar::SetRegistrar;
    imports.setPetition = CGPetitionInfo::SetPetition;
    imports.setSignatures = CGPetitionInfo::SetSignatures;
    imports.addSignature = CGPetitionInfo::AddSignature;
    imports.openTabardFrame = CGTabardCreationFrame::Open;
    imports.tabardVendor = CGTabardCreationFrame::Vendor;
}
