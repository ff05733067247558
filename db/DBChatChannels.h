#ifndef DB_DBCHATCHANNELS_H
#define DB_DBCHATCHANNELS_H

// Zone channels and text emotes: the rows' rules for channel names, joining
// and zone-attack warnings, and for the wording of a text emote. Name
// patterns and wordings are localisable templates from the data; they are
// filled only through the checked formatter, never used as printf formats.

#include <cstdint>
#include <string>

#include "db/DBRecords.h"

constexpr uint32_t CHAT_CHANNEL_NAME_MAX = 255;
constexpr uint32_t NUM_TALK_EMOTE_SLOTS = 5;

// Variant bits of a text emote's wording.
enum : uint32_t {
    EMOTETEXT_TARGET_IS_ME = 0x1,
    EMOTETEXT_SENDER_IS_ME = 0x2,
    EMOTETEXT_NO_TARGET = 0x4,
    EMOTETEXT_FEMALE = 0x8,
};

// A channel entry of the chat code bound to a ChatChannels row.
struct ChatZoneChannel {
    std::string name;
    int32_t rowID = 0;
    bool joined = false;
    bool notJoinedHere = false;  // listed, but not joinable in this area
};

// What the zone update does with one entry.
struct ChatZoneChannelAction {
    bool leave = false;  // leave the channel under its old name (message 0x98)
    bool join = false;   // join under the new name (message 0x97)
};

//                      interface
// Default zone-channel mask: bit (id - 1) of every row with flag 0x1 whose id
// is 1 to 31 (others are logged and left out).
uint32_t ChatDefaultZoneChannelMask();
// The channel's name in a zone: the row's pattern filled with the zone text,
// cut to 255 bytes. Returns the length.
uint32_t ChatFormatChannelName(const ChatChannelsRec& rec, const char* zoneText, char* out, uint32_t size);
// Whether the row's channel is joined in an area with these AreaTable flags.
bool ChatChannelJoinable(const ChatChannelsRec& rec, uint32_t areaFlags);
// First row whose short name equals `name` ignoring case, or null.
const ChatChannelsRec* ChatFindChannelByShortName(const char* name);
// Applies a zone change to one entry: renames, leaves and joins as needed.
// An entry whose row is missing is left alone.
ChatZoneChannelAction ChatZoneUpdateChannel(ChatZoneChannel* entry, const char* zoneText, uint32_t areaFlags);
// Whether a zone-attack warning for `attackZoneID` goes to the row's channel
// while the player is in `playerAreaID`.
bool ChatZoneAttackApplies(const ChatChannelsRec& rec, int32_t attackZoneID, int32_t playerAreaID);
// Variant bits of a received text emote.
uint32_t EmoteTextVariant(bool senderIsLocal, bool targetIsLocal, bool hasTarget, bool senderFemale);
// The wording of a text emote for a variant, trying the fallbacks in order;
// null when no candidate has a text in the current locale.
const char* EmoteTextWording(const EmotesTextRec& rec, uint32_t variant);
// The emote line: the wording filled with the sender and target names as the
// variant asks, cut to 255 bytes; returns its length, 0 without a wording.
uint32_t EmoteTextFormat(const EmotesTextRec& rec, bool senderIsLocal, bool targetIsLocal, const char* senderName,
                         const char* targetName, bool senderFemale, char* out, uint32_t size);
// The text emote of a token; the last of duplicated tokens wins.
const EmotesTextRec* EmoteTextFind(const char* token);
// Talk slots 0 to 4 (flags 0x8, 0x10, 0x20, 0x40, 0x100): the earliest row in
// the file with the slot's bit, or null.
void EmoteBuildTalkSlots(const EmotesRec* slots[NUM_TALK_EMOTE_SLOTS]);

#endif
