#include "db/DBChatChannels.h"

#include "base/Quarn.h"
#include "db/DBClient.h"

namespace {

// Cuts a formatted text to the channel-name and emote-line limit.
uint32_t Cut(char* out, uint32_t size) {
    if (size == 0) {
        return 0;
    }
    uint32_t length = QStrLen(out);
    if (length > CHAT_CHANNEL_NAME_MAX) {
        out[CHAT_CHANNEL_NAME_MAX] = '\0';
        length = CHAT_CHANNEL_NAME_MAX;
    }
    return length;
}

// The wording of one candidate column, or null when it has no text.
const char* Wording(const EmotesTextRec& rec, uint32_t variant) {
    const EmotesTextDataRec* data = g_emotesTextDataDB.GetRecord(rec.m_EmoteText[variant & 15u]);
    if (data == nullptr) {
        return nullptr;
    }
    const char* text = data->m_Text.Get();
    return (text != nullptr && text[0] != '\0') ? text : nullptr;
}

}  // namespace

// Returns the mask of the default zone channels (ids 1 to 31).
uint32_t ChatDefaultZoneChannelMask() {
    uint32_t mask = 0;
    for (int32_t r = 0; r < g_chatChannelsDB.GetNumRecords(); ++r) {
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecordByIndex(r);
        if ((rec->m_Flags & 0x1) == 0) {
            continue;
        }
        if (rec->m_ID < 1 || rec->m_ID >= 32) {
            ConsolePrintf("ChatChannels row %d cannot be a default zone channel; ignored", rec->m_ID);
            continue;
        }
        mask |= QBit32(static_cast<uint32_t>(rec->m_ID - 1));
    }
    return mask;
}

// The pattern takes the zone text as its one string argument.
uint32_t ChatFormatChannelName(const ChatChannelsRec& rec, const char* zoneText, char* out, uint32_t size) {
    if (size == 0) {
        return 0;
    }
    QStrFormat(out, size, rec.m_NamePattern.Get(), zoneText ? zoneText : "");
    return Cut(out, size);
}

// Returns whether the channel is joined in an area with these flags.
bool ChatChannelJoinable(const ChatChannelsRec& rec, uint32_t areaFlags) {
    return (rec.m_Flags & 0x10) == 0 || (areaFlags & 0x8) != 0;
}

// Returns the first row whose short name matches, ignoring case.
const ChatChannelsRec* ChatFindChannelByShortName(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (int32_t r = 0; r < g_chatChannelsDB.GetNumRecords(); ++r) {
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecordByIndex(r);
        if (QStrCmpI(rec->m_ShortName.Get(), name) == 0) {
            return rec;
        }
    }
    return nullptr;
}

// An entry already under the zone's name stays; otherwise it leaves its old
// name and joins under the new one where the row is joinable.
ChatZoneChannelAction ChatZoneUpdateChannel(ChatZoneChannel* entry, const char* zoneText, uint32_t areaFlags) {
    ChatZoneChannelAction action;
    const ChatChannelsRec* rec = g_chatChannelsDB.GetRecord(entry->rowID);
    if (rec == nullptr) {
        return action;
    }
    char name[CHAT_CHANNEL_NAME_MAX + 1];
    ChatFormatChannelName(*rec, zoneText, name, sizeof name);
    if (entry->name == name && !entry->notJoinedHere) {
        return action;
    }
    if (entry->joined) {
        action.leave = true;
        entry->joined = false;
    }
    if (ChatChannelJoinable(*rec, areaFlags)) {
        entry->name = name;
        entry->joined = true;
        entry->notJoinedHere = false;
        action.join = true;
    } else {
        entry->notJoinedHere = true;
    }
    return action;
}

// Returns whether a zone-attack warning goes to the row's channel.
bool ChatZoneAttackApplies(const ChatChannelsRec& rec, int32_t attackZoneID, int32_t playerAreaID) {
    if ((rec.m_Flags & 0x10000) == 0) {
        return false;
    }
    return (rec.m_Flags & 0x2) == 0 || attackZoneID == playerAreaID;
}

// Returns the wording variant bits of a received text emote.
uint32_t EmoteTextVariant(bool senderIsLocal, bool targetIsLocal, bool hasTarget, bool senderFemale) {
    uint32_t v = 0;
    if (targetIsLocal && !senderIsLocal) {
        v |= EMOTETEXT_TARGET_IS_ME;
    }
    if (senderIsLocal) {
        v |= EMOTETEXT_SENDER_IS_ME;
    }
    if (!hasTarget) {
        v |= EMOTETEXT_NO_TARGET;
    }
    if (senderFemale) {
        v |= EMOTETEXT_FEMALE;
    }
    return v;
}

// Candidates: the variant with and without the female bit, then the same
// for the variant without a target and not aimed at the local player.
const char* EmoteTextWording(const EmotesTextRec& rec, uint32_t variant) {
    const uint32_t alt = (variant | EMOTETEXT_NO_TARGET) & ~EMOTETEXT_TARGET_IS_ME;
    const uint32_t candidates[4] = {variant | EMOTETEXT_FEMALE, variant & ~EMOTETEXT_FEMALE, alt | EMOTETEXT_FEMALE,
                                    alt & ~EMOTETEXT_FEMALE};
    for (uint32_t c : candidates) {
        if ((c & EMOTETEXT_FEMALE) && !(variant & EMOTETEXT_FEMALE)) {
            continue;  // the female wording is only for a female sender
        }
        if (const char* text = Wording(rec, c)) {
            return text;
        }
    }
    return nullptr;
}

// Fills the wording through the checked formatter with the names the variant uses.
uint32_t EmoteTextFormat(const EmotesTextRec& rec, bool senderIsLocal, bool targetIsLocal, const char* senderName,
                         const char* targetName, bool senderFemale, char* out, uint32_t size) {
    if (size == 0) {
        return 0;
    }
    out[0] = '\0';
    const char* target = targetName ? targetName : "";
    const char* sender = senderName ? senderName : "";
    const uint32_t v = EmoteTextVariant(senderIsLocal, targetIsLocal, target[0] != '\0', senderFemale);
    const char* wording = EmoteTextWording(rec, v);
    if (wording == nullptr) {
        return 0;
    }
    if (senderIsLocal) {
        QStrFormatText(out, size, wording, target);
    } else if (targetIsLocal) {
        QStrFormatText(out, size, wording, sender);
    } else {
        QStrFormatText(out, size, wording, sender, target);
    }
    return Cut(out, size);
}

// Returns the text emote of a token, ignoring case; the last duplicate wins.
const EmotesTextRec* EmoteTextFind(const char* token) {
    if (token == nullptr) {
        return nullptr;
    }
    for (int32_t r = g_emotesTextDB.GetNumRecords() - 1; r >= 0; --r) {
        const EmotesTextRec* rec = g_emotesTextDB.GetRecordByIndex(r);
        if (QStrCmpI(rec->m_Name, token) == 0) {
            return rec;
        }
    }
    return nullptr;
}

// Walks the rows from the last to the first so the earliest row wins a slot.
void EmoteBuildTalkSlots(const EmotesRec* slots[NUM_TALK_EMOTE_SLOTS]) {
    static const uint32_t bits[NUM_TALK_EMOTE_SLOTS] = {0x8, 0x10, 0x20, 0x40, 0x100};
    for (uint32_t i = 0; i < NUM_TALK_EMOTE_SLOTS; ++i) {
        slots[i] = nullptr;
    }
    for (int32_t r = g_emotesDB.GetNumRecords() - 1; r >= 0; --r) {
        const EmotesRec* rec = g_emotesDB.GetRecordByIndex(r);
        for (uint32_t i = 0; i < NUM_TALK_EMOTE_SLOTS; ++i) {
            if (rec->m_Flags & bits[i]) {
                slots[i] = rec;
                break;
            }
        }
    }
}
