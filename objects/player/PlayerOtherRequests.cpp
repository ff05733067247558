// The player's remaining requests and answers: tickets, inspection,
// resurrection offers and the soulstone, the attack command, vocal macros
// and emotes, party member statistics, mirror timers, item text and
// proficiency masks.

#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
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

enum : uint32_t {
    EVENT_PARTY_MEMBERS_CHANGED = 195,
    EVENT_ITEM_TEXT_TRANSLATION = 265,
    EVENT_ITEM_TEXT_CLOSED = 267,
    EVENT_MIRROR_TIMER_START = 335,
    EVENT_MIRROR_TIMER_PAUSE = 336,
    EVENT_MIRROR_TIMER_STOP = 337,
};
// Unit event slots.
enum : uint32_t {
    UNITEVENT_HEALTH = 14,
    UNITEVENT_POWER_FIRST = 15,
    UNITEVENT_MAXHEALTH = 20,
    UNITEVENT_MAXPOWER_FIRST = 21,
    UNITEVENT_PVP_UPDATE = 160,
};
// Power types 0 to 4 are added to the two FIRST slots, giving 15 to 19 and 21 to 25. A sixth type
// would land on slot 20, which is maximum health.
constexpr uint32_t kPowerTypes = 5;

constexpr uint32_t kTicketTextBytes = 512;
constexpr int32_t kSoulstoneEffect = 94;

// Vocal macros by category: the emote played and the text emote shown in
// place of a spoken line (0 none).
const uint32_t kVocalEmotes[12] = {22, 22, 29, 22, 15, 1, 1, 1, 1, 4, 29, 14};
// Categories 9 and 11 are the ones with a text emote. Both tables need an entry for every category
// PlayVocalMacro lets through, 0 to 11.
const int32_t kVocalTextEmotes[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 0, 183};

// Indexed by the timer type in the message. The names go out in the events and also form the label
// keys, so they are more than display text.
const char* const kMirrorTimerNames[3] = {"EXHAUSTION", "BREATH", "FEIGNDEATH"};

// Records follow the party slots of GameUIGetPartyMember. The GUID inside each record tells whose
// figures it holds, because a slot can pass to someone else.
struct OTHERMODULE {
    PARTYMEMBERSTATS members[MAX_PARTY_MEMBERS];
};
OTHERMODULE s_other;

// Types outside 0 to 2 still get a name, so the table is never read out of bounds and the events
// still go out.
const char* MirrorTimerName(int32_t type) { return type >= 0 && type < 3 ? kMirrorTimerNames[type] : "UNKNOWN"; }

// Applies both to vocal macros and to emotes sent by the server.
bool CanPlayEmote(const CGUnit_C& unit) {
    return unit.GetStandState() != 3 && (unit.m_move.m_moveFlags & MOVEFLAG_SWIMMING) == 0;
}

// The party panel's record of a member, made afresh for a new member.
PARTYMEMBERSTATS* MemberRecord(uint64_t guid) {
    // Zero is refused first so that it cannot match a slot that holds no member.
    if (guid == 0) {
        return nullptr;
    }
    for (uint32_t i = 0; i < MAX_PARTY_MEMBERS; ++i) {
        if (GameUIGetPartyMember(i) == guid) {
            PARTYMEMBERSTATS& record = s_other.members[i];
            // The slot now belongs to another member, so the old figures are wiped rather than
            // mixed with the new ones. A member who changes slot starts with an empty record there
            // too.
            if (record.guid != guid) {
                record = PARTYMEMBERSTATS{};
                record.guid = guid;
            }
            return &record;
        }
    }
    return nullptr;
}

// Both ways of learning the name end here. When no prompt opens, the pending offer is left as it
// is.
void OpenResurrectIfDead(const char* name) {
    CGPlayer_C* player = ActivePlayer();
    if (name != nullptr && name[0] != '\0' && player != nullptr && player->IsDeadOrGhost()) {
        GameUIOpenResurrectRequest(name);
    }
}

void ResurrectNameQueryCallback(int32_t, const uint64_t& guid, void*, bool) {
    // A name can arrive after the offer was answered or replaced by another player's. Comparing
    // with the current offerer drops such late replies.
    if (guid != PlayerResurrectOfferer()) {
        return;
    }
    if (const NameCache* name = g_nameDBCache.GetRecord(guid)) {
        OpenResurrectIfDead(name->m_name);
    } else {
        // Without a name no prompt can be shown, so the offer is forgotten instead of staying
        // pending unseen.
        PlayerSetResurrectOffer(0, 0);
    }
}

// Whether one of an item's spells is used on use and raises the dead.
int SoulStoneCompare(const CGItem_C* item, void*) {
    // Serves as the match function for the inventory search in GetSoulstone: 1 is a match, 0 is
    // not. An item whose stats are not available does not match.
    const ItemStats_C* stats = item != nullptr ? item->GetStats() : nullptr;
    if (stats == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        // Empty spell slots and spells with a non-zero trigger do not count, even if their effect
        // would match.
        if (stats->m_spellID[i] == 0 || stats->m_spellTrigger[i] != 0) {
            continue;
        }
        if (const SpellRec* spell = g_spellDB.GetRecord(stats->m_spellID[i])) {
            for (int32_t effect : spell->m_Effect) {
                if (effect == kSoulstoneEffect) {
                    return 1;
                }
            }
        }
    }
    return 0;
}

// The ticket's text cut to what a request carries; an empty one is refused
// with its error (false), as is any ticket without an active player.
bool TicketText(const char* text, char (&out)[kTicketTextBytes]) {
    // Tested before the text, so no error is displayed when there is no active player.
    if (ActivePlayer() == nullptr) {
        return false;
    }
    if (text == nullptr || text[0] == '\0') {
        GameUIDisplayError(ERR_TICKET_NO_TEXT);
        return false;
    }
    // The buffer's size limits the copy; longer text is shortened without a message to the player.
    QStrCopy(out, text, sizeof out);
    return true;
}

}  // namespace

// --- state -------------------------------------------------------------------

const PARTYMEMBERSTATS* PlayerPartyMemberStats(uint64_t guid) {
    // Searches the records, not the present party. Someone who has left can still be found until
    // the slot is given a new record or the module is reset.
    for (const PARTYMEMBERSTATS& record : s_other.members) {
        if (guid != 0 && record.guid == guid) {
            return &record;
        }
    }
    return nullptr;
}

// Reduces the stored sickness byte to 0 or 1.
int ResurrectHasSickness() { return PlayerResurrectOfferSickness() != 0 ? 1 : 0; }

void PlayerOtherRequestsReset() { s_other = OTHERMODULE{}; }

// --- requests ----------------------------------------------------------------

void CGPlayer_C::InspectPlayer(uint64_t guid) {
    if (guid == 0) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_INSPECT)).Put(guid);
    Send(msg);
}

/// Answers the pending offer (1 accept, 0 decline) and forgets it.
void CGPlayer_C::AcceptResurrectRequest(uint8_t accept) {
    // Zero means no offer is pending, so an answer without one sends nothing.
    const uint64_t offerer = PlayerResurrectOfferer();
    if (offerer == 0) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_RESURRECT_RESPONSE)).Put(offerer).Put(accept);
    Send(msg);
    // Cleared after sending, so a second answer finds no offer. A name reply still on its way is
    // then ignored by ResurrectNameQueryCallback as well.
    PlayerSetResurrectOffer(0, 0);
}

void CGPlayer_C::CreateGMTicket(uint8_t category, const char* text) const {
    char body[kTicketTextBytes];
    if (!TicketText(text, body)) {
        return;
    }
    const NVeltrax::C3Vector at = GetPosition();
    CDataStore msg;
    // A new ticket carries the player's position between the category and the text; UpdateGMTicket
    // sends no position.
    msg.Put(uint32_t(CMSG_GMTICKET_CREATE)).Put(category).Put(at.x).Put(at.y).Put(at.z);
    // The fixed second string is a field of the message in its own right and follows the player's
    // text.
    msg.PutString(body).PutString("Reserved for future use");
    Send(msg);
}

void CGPlayer_C::UpdateGMTicket(uint8_t category, const char* text) {
    char body[kTicketTextBytes];
    if (!TicketText(text, body)) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_GMTICKET_UPDATETEXT)).Put(category).PutString(body);
    Send(msg);
}

void CGPlayer_C::GetGMTicket() { SendBare(CMSG_GMTICKET_GETTICKET); }

void CGPlayer_C::DeleteGMTicket() { SendBare(CMSG_GMTICKET_DELETETICKET); }

// Null when no carried item passes SoulStoneCompare.
CGItem_C* CGPlayer_C::GetSoulstone() const { return m_inventory.FindItem(SoulStoneCompare, nullptr, 0); }

/// Uses the soulstone in place of the current cast; 0 without one.
int CGPlayer_C::UseSoulstone() {
    // Looked up before the cast is cancelled, so a player without a soulstone keeps casting.
    CGItem_C* stone = GetSoulstone();
    if (stone == nullptr) {
        return 0;
    }
    GameUICancelSpell(1, 1, 19);
    stone->Use(0);
    return 1;
}

/// The attack command: leaves combat mode, or enters it on the locked (or
/// nearest) enemy; 1 when combat mode started.
int CGPlayer_C::OnAttackIconPressed() {
    QASSERT(IsActivePlayer());
    if (!GameUIHasControl()) {
        return 0;
    }
    // Leaving is handled before the death and unit flag tests below, so those conditions never
    // keep the player in combat mode.
    if (IsInCombatMode()) {
        CombatModeLeave();
        return 0;
    }
    if (IsDeadOrGhost()) {
        GameUIDisplayError(ERR_ATTACK_DEAD);
        return 0;
    }
    // The unit flags that forbid attacking, in the order they are told.
    static const struct {
        uint32_t flag;
        uint32_t error;
    } kRefusals[] = {
        {0x40000, ERR_ATTACK_STUNNED},
        {0x20000, ERR_ATTACK_PACIFIED},
        {0x800000, ERR_ATTACK_FLEEING},
        {0x400000, ERR_ATTACK_CONFUSED},
    };
    const uint32_t flags = GetUnitField(UNIT_FIELD_FLAGS);
    // Only the first match is reported: flags of 0x60000 contain both 0x40000 and 0x20000, and the
    // player is told of the stun alone.
    for (const auto& refusal : kRefusals) {
        if (flags & refusal.flag) {
            GameUIDisplayError(refusal.error);
            return 0;
        }
    }
    uint64_t target = GameUILockedTarget();
    CGUnit_C* unit = ObjectOf<CGUnit_C>(target, TYPE_UNIT);
    // A reaction of 4 or more drops the locked unit in favour of the nearest enemy; 3 or less
    // keeps it. A locked GUID that is no known unit is kept here and ends the call further down.
    if (unit != nullptr && unit->UnitReaction(this) > 3) {
        target = 0;
    }
    if (target == 0) {
        GameUITargetNearestEnemy(0);
        // The targeting call reports its choice through the locked target, so that has to be read
        // again. Zero now means no enemy was found.
        target = GameUILockedTarget();
    }
    if (target == 0) {
        GameUIDisplayError(ERR_NO_ATTACK_TARGET);
        return 0;
    }
    // The target may have changed since the first lookup, so the earlier pointer must not be
    // reused.
    unit = ObjectOf<CGUnit_C>(target, TYPE_UNIT);
    if (unit == nullptr) {
        return 0;
    }
    // Health is compared as a signed number, and a target at 0 is refused. Failing any of these
    // tests gives the same invalid target error.
    if (!IsDeadOrGhost() && !IsMounted() && int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) >= 1 && CanAttack(unit)) {
        CombatModeEnter(target);
        return 1;
    }
    GameUIDisplayError(ERR_INVALID_ATTACK_TARGET);
    return 0;
}

/// A vocal macro this player speaks: its emote, and for the player or a
/// party member its sound and its line in chat.
void CGPlayer_C::PlayVocalMacro(uint32_t category, uint32_t variation) {
    // Guards the indexing of both twelve-entry tables below.
    if (category > 11) {
        return;
    }
    // Played before the sound settings are looked at, so the gesture is seen even with group
    // speech turned off.
    if (CanPlayEmote(*this)) {
        PlayEmoteAnim(kVocalEmotes[category]);
    }
    const CVar* effects = CVar::Lookup("MasterSoundEffects");
    const CVar* speech = CVar::Lookup("EnableGroupSpeech");
    // A setting that is not registered counts as switched off. Sound and chat line depend on the
    // same two settings, so turning off either one silences both.
    if (effects == nullptr || speech == nullptr || effects->GetInt() == 0 || speech->GetInt() == 0 ||
        ActivePlayer() == nullptr) {
        return;
    }
    // Other affiliations stop here and get the emote animation alone.
    const int32_t affiliation = GetGUIDAffiliation(GetGUID());
    if (affiliation != 0 && affiliation != 2) {
        return;
    }
    const int32_t race = FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0);
    SoundInterfaceVocalMacroPlay(race, GetNativeSex(), GetPosition(), int32_t(category), int32_t(variation));
    // The text emote takes the place of the chat line; the sound has already been started.
    if (kVocalTextEmotes[category] != 0) {
        GameUIAddTextEmote(GetGUID(), kVocalTextEmotes[category], "");
        return;
    }
    char line[256];
    GetVoiceMacroString(category, variation, line, sizeof line);
    // The line is tagged with the race's base language, or 0 when the race has no record.
    const ChrRacesRec* rec = g_chrRacesDB.GetRecord(race);
    GameUIAddChatMessage(line, 0, GetGUID(), rec != nullptr ? uint32_t(rec->m_BaseLanguage) : 0);
}

/// The spoken line of a vocal macro for this player's race and native sex.
void CGPlayer_C::GetVoiceMacroString(uint32_t category, uint32_t variation, char* buffer, uint32_t size) const {
    // With no room even for a terminator the buffer is not touched.
    if (size == 0) {
        return;
    }
    const int32_t sex = GetNativeSex();
    // The lookup uses its own numbering: native sex 1 asks for form 3, and every other value for
    // form 2.
    const int gender = sex == 1 ? 3 : 2;
    const int32_t race = FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0);
    // Cleared so that an empty key marks a race without a record. Both lookups are then skipped
    // and the placeholder text is written.
    char key[128] = {};
    if (const ChrRacesRec* rec = g_chrRacesDB.GetRecord(race)) {
        // Category 4, variation 2 and a race prefix of "Xx" give VOICEMACRO_4_Xx_2.
        QStrFormatText(key, sizeof key, "VOICEMACRO_%d_%s_%d", int(category),
                       rec->m_ClientPrefix != nullptr ? rec->m_ClientPrefix : "", int(variation));
    }
    const char* text = key[0] != '\0' ? GameUIFindGenderText(key, gender) : nullptr;
    if (text == nullptr || text[0] == '\0') {
        // With no text for the sex asked for, the same key is tried once more with gender 0.
        text = key[0] != '\0' ? GameUIFindGenderText(key, 0) : nullptr;
    }
    if (text == nullptr || text[0] == '\0') {
        // The caller still gets a line to show, and it names the values needed to find the absent
        // string.
        QStrFormatText(buffer, size, "[MISSING VOICEMACRO STRING race %d nativesex %d category %d variation %d]",
                       int(race), int(sex), int(category), int(variation));
        return;
    }
    QStrCopy(buffer, text, size);
}

// --- handlers ----------------------------------------------------------------

/// A party member's health, power, level and place.
int HandlePartyMemberStats(void*, uint32_t, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    uint64_t guid = 0;
    msg->Get(guid);
    // Players outside the current party slots have no record, so the rest of their message is
    // skipped.
    PARTYMEMBERSTATS* record = msg->IsOverrun() ? nullptr : MemberRecord(guid);
    if (record == nullptr) {
        SkipRest(msg);
        return 1;
    }
    // Fields are read into a copy, so a message that ends early leaves the member's record as it
    // was.
    PARTYMEMBERSTATS next = *record;
    msg->Get(next.health, next.maxHealth, next.powerType, next.power, next.maxPower, next.level, next.zone);
    if (!ObjMessageRead(msg, next.extra, next.x, next.y, next.z, next.flags)) {
        return 1;
    }
    // The old figures are copied before the record is overwritten, since the change tests below
    // need both. The record is updated before any signal, so listeners calling
    // PlayerPartyMemberStats get the new values.
    const PARTYMEMBERSTATS previous = *record;
    *record = next;
    GameUIPartyMemberStats(guid, next);
    GameUISendUnitSignal(guid, UNITEVENT_HEALTH);
    GameUISendUnitSignal(guid, UNITEVENT_MAXHEALTH);
    // The type is added to the slot numbers, so it is bounded first: type 3 signals slots 18 and
    // 24. An unknown type signals health only.
    if (next.powerType < kPowerTypes) {
        GameUISendUnitSignal(guid, UNITEVENT_POWER_FIRST + next.powerType);
        GameUISendUnitSignal(guid, UNITEVENT_MAXPOWER_FIRST + next.powerType);
    }
    if (next.maxPower != previous.maxPower) {
        GameUISignalEvent(EVENT_PARTY_MEMBERS_CHANGED);
    }
    // The exclusive or leaves only the bits that changed: going from 0x9 to 0x1 gives 0x8 and
    // signals, while 0x8 to 0x9 does not.
    if ((next.flags ^ previous.flags) & 0x8) {
        GameUISendUnitSignal(guid, UNITEVENT_PVP_UPDATE);
    }
    return 1;
}

/// The answers to reading an item's text.
int OnReadItemResult(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    if (ActivePlayer() == nullptr) {
        return 1;
    }
    uint64_t guid = 0;
    if (!ObjMessageRead(msg, guid)) {
        return 1;
    }
    CGItem_C* item = ObjectOf<CGItem_C>(guid, TYPE_ITEM);
    if (msgId == SMSG_READ_ITEM_OK) {
        // The item may be unknown to the client; its text is still displayed by GUID.
        if (item != nullptr) {
            item->SetTranslated();
        }
        GameUIDisplayItemText(guid, 1);
        return 1;
    }
    // Any other message ID is read as the answer that carries a result byte.
    uint8_t result = 0;
    if (!ObjMessageRead(msg, result)) {
        return 1;
    }
    if (result == 0) {
        GameUIDisplayItemText(guid, 1);
    } else if (result == 1) {
        int32_t delay = 0;
        if (!ObjMessageRead(msg, delay)) {
            return 1;
        }
        GameUIDisplayItemText(guid, 0);
        // The delay is divided by 1000 for the event, so 2500 is passed on as 2.5.
        GameUISignalEvent(EVENT_ITEM_TEXT_TRANSLATION, "%f", double(float(delay) / 1000.0f));
    } else if (guid == GameUIItemTextItem()) {
        // Remaining results close the text, but only if this very item is the one being shown.
        GameUISignalEvent(EVENT_ITEM_TEXT_CLOSED);
    }
    return 1;
}

int OnPlayEmote(void*, uint32_t, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    int32_t emote = 0;
    uint64_t guid = 0;
    msg->Get(emote, guid);
    // After a short read the GUID is not looked up, and a unit the client does not know is
    // ignored.
    CGUnit_C* unit = msg->IsOverrun() ? nullptr : ObjectOf<CGUnit_C>(guid, TYPE_UNIT);
    if (unit != nullptr && CanPlayEmote(*unit)) {
        unit->PlayEmoteAnim(uint32_t(emote));
    }
    return 1;
}

int OnInspectNotify(void*, uint32_t, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    uint64_t guid = 0;
    msg->Get(guid);
    return 1;
}

/// The subclasses of an item class the player may use.
int OnProficiency(void*, uint32_t, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    uint8_t itemClass = 0;
    uint32_t mask = 0;
    msg->Get(itemClass, mask);
    // A class out of range is dropped before anything is stored or written to the console.
    if (msg->IsOverrun() || itemClass >= MAX_ITEM_CLASSES) {
        return 1;
    }
    PlayerSetProficiency(itemClass, mask);
    ConsoleWriteA("Proficiency in item class %d set to %08x", COLOR_T(0), int(itemClass), unsigned(mask));
    return 1;
}

/// Another player offers to raise this one.
int OnResurrectRequest(void*, uint32_t, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    uint64_t offerer = 0;
    uint8_t sickness = 0;
    if (!ObjMessageRead(msg, offerer, sickness)) {
        return 1;
    }
    // Stored before the name is asked for, because the callback compares its GUID with the stored
    // offerer.
    PlayerSetResurrectOffer(offerer, sickness);
    // A name already cached opens the prompt at once; otherwise ResurrectNameQueryCallback does so
    // when the answer comes.
    if (const NameCache* name = g_nameDBCache.GetRecord(offerer, offerer, ResurrectNameQueryCallback, nullptr)) {
        OpenResurrectIfDead(name->m_name);
    }
    return 1;
}

/// The breath, fatigue and feign-death bars.
int OnMirrorTimerEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    int32_t type = 0;
    // The timer type leads all three messages, so it is read once before they are told apart.
    if (!ObjMessageRead(msg, type)) {
        return 1;
    }
    const char* name = MirrorTimerName(type);
    switch (msgId) {
        case SMSG_MIRROR_TIMER_START: {
            int32_t value = 0, maximum = 0, scale = 0, spell = 0;
            uint8_t paused = 0;
            if (!ObjMessageRead(msg, value, maximum, scale, paused, spell)) {
                return 1;
            }
            char label[128];
            // The bar takes the spell's name when the spell has a record. Otherwise the label is
            // looked up by timer name: type 1 uses the key BREATH_LABEL.
            if (const SpellRec* rec = g_spellDB.GetRecord(spell)) {
                QStrCopy(label, rec->m_Name.Get(), sizeof label);
            } else {
                char key[64];
                QStrFormatText(key, sizeof key, "%s_LABEL", name);
                QStrCopy(label, GameUIGetText(key), sizeof label);
            }
            GameUISignalEvent(EVENT_MIRROR_TIMER_START, "%s%d%d%d%d%s", name, int(value), int(maximum), int(scale),
                              int(paused), label);
            return 1;
        }
        case SMSG_MIRROR_TIMER_PAUSE: {
            uint8_t paused = 0;
            if (ObjMessageRead(msg, paused)) {
                GameUISignalEvent(EVENT_MIRROR_TIMER_PAUSE, "%s%d", name, int(paused));
            }
            return 1;
        }
        case SMSG_MIRROR_TIMER_STOP: GameUISignalEvent(EVENT_MIRROR_TIMER_STOP, "%s", name); return 1;
        // Not one of the three timer messages; by now its first field has already been read as a
        // type.
        default: return 0;
    }
}
