// Unit tokens: the names scripts give units ("player", "pet", "target",
// "party1" to "party4", "npc", "mouseover"), matched without regard to case,
// and the reverse list of the tokens that name a unit now.

#include "gameui/GameUIInternal.h"
#include "gameui/party/PartyInfo.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

constexpr uint32_t kPartyPrefix = 5;  // "party"
constexpr uint32_t kPartyMembers = 4;

char s_tokenText[GAMEUI_MAX_TOKENS][GAMEUI_TOKEN_CHARS];
char* s_tokens[GAMEUI_MAX_TOKENS] = {s_tokenText[0], s_tokenText[1], s_tokenText[2],
                                     s_tokenText[3], s_tokenText[4], s_tokenText[5]};
static_assert(GAMEUI_MAX_TOKENS == 6);

uint64_t PetOf(const CGUnit_C* player) {
    uint64_t charm = player->GetUnitGUID(UNIT_FIELD_CHARM);
    return charm != 0 ? charm : player->GetUnitGUID(UNIT_FIELD_SUMMON);
}

bool Is(const char* token, const char* name) { return QStrCmpI(token, name) == 0; }

// The member index of a party token: a word that begins with "party" (any
// case) names the member of its last character, "1" to "4" giving 0 to 3, so
// "party12" names the second member; any other last character names no one.
bool PartyIndex(const char* token, uint32_t* index) {
    if (QStrCmpI(token, "party", kPartyPrefix) != 0) {
        return false;
    }
    *index = kPartyMembers;
    const char last = token[QStrLen(token) - 1];
    if (last >= '1' && last <= '4') {
        *index = uint32_t(last - '1');
    }
    return true;
}

uint64_t PartyMember(uint32_t index) { return index < kPartyMembers ? CGGameUI::GetPartyMember(index) : 0; }

[[noreturn]] void Unknown(const char* token) {
    FrameScript_DisplayError(FrameScript_GetContext(), "Unknown unit name: %s", token);
}

void Append(uint32_t& count, const char* token) {
    if (count < GAMEUI_MAX_TOKENS) {
        QStrCopy(s_tokens[count], token, GAMEUI_TOKEN_CHARS);
        ++count;
    }
}

}  // namespace

/// The unit a token names, or null; an unknown token raises a script error.
CGUnit_C* Script_GetUnitFromName(const char* token) {
    CGUnit_C* player = ActivePlayerUnit();
    if (player == nullptr || token == nullptr || token[0] == 0) {
        return nullptr;
    }
    uint32_t index = 0;
    if (Is(token, "player")) {
        return player;
    }
    if (Is(token, "pet")) {
        return UnitOf(PetOf(player));
    }
    if (Is(token, "target")) {
        return UnitOf(State().m_lockedTarget);
    }
    if (PartyIndex(token, &index)) {
        return UnitOf(PartyMember(index));
    }
    if (Is(token, "npc")) {
        return UnitOf(State().m_interactTarget);
    }
    if (Is(token, "mouseover")) {
        return UnitOf(State().m_currentObjectTrack);
    }
    Unknown(token);
}

/// The GUID a token stands for, or 0; an unknown token raises a script error.
uint64_t Script_GetGUIDFromName(const char* token) {
    CGUnit_C* player = ActivePlayerUnit();
    if (token == nullptr || token[0] == 0) {
        return 0;
    }
    uint32_t index = 0;
    if (Is(token, "player")) {
        return player != nullptr ? player->GetGUID() : 0;
    }
    if (Is(token, "pet")) {
        return player != nullptr ? PetOf(player) : 0;
    }
    if (Is(token, "target")) {
        return State().m_lockedTarget;
    }
    if (PartyIndex(token, &index)) {
        return PartyMember(index);
    }
    if (Is(token, "npc")) {
        return State().m_interactTarget;
    }
    if (Is(token, "mouseover")) {
        return UnitOf(State().m_currentObjectTrack) != nullptr ? State().m_currentObjectTrack : 0;
    }
    Unknown(token);
}

/// The tokens naming the GUID now, in the order player, pet, target,
/// partyN, npc, mouseover.
char** Script_GetNamesFromGUID(const uint64_t& guid, uint32_t& count) {
    count = 0;
    if (guid == 0) {
        return nullptr;
    }
    CGUnit_C* player = ActivePlayerUnit();
    if (player == nullptr) {
        return nullptr;
    }
    if (guid == player->GetGUID()) {
        Append(count, "player");
    }
    if (guid == PetOf(player)) {
        Append(count, "pet");
    }
    if (guid == State().m_lockedTarget) {
        Append(count, "target");
    }
    for (uint32_t i = 0; i < kPartyMembers; ++i) {
        if (PartyMember(i) == guid) {
            char party[GAMEUI_TOKEN_CHARS];
            QStrFormat(party, sizeof party, "party%d", int32_t(i + 1));
            Append(count, party);
            break;
        }
    }
    if (guid == State().m_interactTarget) {
        Append(count, "npc");
    }
    if (guid == State().m_currentObjectTrack) {
        Append(count, "mouseover");
    }
    return s_tokens;
}

/// A party member's GUID by slot (0 for an empty slot).
uint64_t CGGameUI::GetPartyMember(uint32_t index) {
    return index < PARTY_MEMBER_SLOTS ? CGPartyInfo::m_members[index] : 0;
}

/// The party list's answer: the player counts as a member of its own party.
bool CGGameUI::IsPartyMember(uint64_t guid) { return CGPartyInfo::IsMember(guid); }
