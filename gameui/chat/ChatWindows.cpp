// Chat windows and colours: the ten windows with their message groups and
// channels, the colour rows, their script functions and the per-character
// settings file that keeps them.

#include <cstring>
#include <string>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "gameui/chat/ChatInternal.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"

namespace {

// Keeps the chat windows and colour rows in the shared ChatState and moves them between script
// functions, a text file and interface events. A script setter finds its window, edits the state
// in place and asks for a save, which writes the whole state afresh. Loading cuts the file into
// lines and feeds them to a small section machine; colours are signalled row by row, the windows
// once at the end. Apart from message groups, the reader changes only what the file mentions, so
// earlier values remain for the rest. Saving and loading must use this same kind.
constexpr int32_t kChatSettingsKind = 4;
// Longest line the reader keeps. Further characters are dropped and do not spill into the next
// line.
constexpr uint32_t kLineChars = 127;
constexpr uint32_t kWordChars = 255;
constexpr uint32_t kFileLineBytes = 256;
// 1,048,576 bytes. A larger file is treated as missing, which bounds the memory a load can take.
constexpr uint32_t kMaxSettingsBytes = 1u << 20;

// Position g is also the index into a window's messages[]. The file stores names, so saved
// settings do not depend on this order, but ChatWindowsDefaults does: the first ten entries,
// SYSTEM to LOOT, go to the first window.
const char* const kMessageGroups[CHAT_MESSAGE_GROUPS] = {
    "SYSTEM",
    "SAY",
    "YELL",
    "WHISPER",
    "PARTY",
    "GUILD",
    "CREATURE",
    "CHANNEL",
    "SKILL",
    "LOOT",
    "COMBAT_ERROR",
    "COMBAT_MISC_INFO",
    "COMBAT_SELF_HITS",
    "COMBAT_SELF_MISSES",
    "COMBAT_PET_HITS",
    "COMBAT_PET_MISSES",
    "COMBAT_PARTY_HITS",
    "COMBAT_PARTY_MISSES",
    "COMBAT_FRIENDLYPLAYER_HITS",
    "COMBAT_FRIENDLYPLAYER_MISSES",
    "COMBAT_HOSTILEPLAYER_HITS",
    "COMBAT_HOSTILEPLAYER_MISSES",
    "COMBAT_CREATURE_VS_SELF_HITS",
    "COMBAT_CREATURE_VS_SELF_MISSES",
    "COMBAT_CREATURE_VS_PARTY_HITS",
    "COMBAT_CREATURE_VS_PARTY_MISSES",
    "COMBAT_CREATURE_VS_CREATURE_HITS",
    "COMBAT_CREATURE_VS_CREATURE_MISSES",
    "COMBAT_FRIENDLY_DEATH",
    "COMBAT_HOSTILE_DEATH",
    "SPELL_SELF_DAMAGE",
    "SPELL_SELF_BUFF",
    "SPELL_PET_DAMAGE",
    "SPELL_PET_BUFF",
    "SPELL_PARTY_DAMAGE",
    "SPELL_PARTY_BUFF",
    "SPELL_FRIENDLYPLAYER_DAMAGE",
    "SPELL_FRIENDLYPLAYER_BUFF",
    "SPELL_HOSTILEPLAYER_DAMAGE",
    "SPELL_HOSTILEPLAYER_BUFF",
    "SPELL_CREATURE_VS_SELF_DAMAGE",
    "SPELL_CREATURE_VS_SELF_BUFF",
    "SPELL_CREATURE_VS_PARTY_DAMAGE",
    "SPELL_CREATURE_VS_PARTY_BUFF",
    "SPELL_CREATURE_VS_CREATURE_DAMAGE",
    "SPELL_CREATURE_VS_CREATURE_BUFF",
    "SPELL_TRADESKILLS",
    "SPELL_DAMAGESHIELDS_ON_SELF",
    "SPELL_DAMAGESHIELDS_ON_OTHERS",
    "SPELL_AURA_GONE_SELF",
    "SPELL_AURA_GONE_PARTY",
    "SPELL_AURA_GONE_OTHER",
    "SPELL_ITEM_ENCHANTMENTS",
    "SPELL_BREAK_AURA",
    "SPELL_PERIODIC_SELF_DAMAGE",
    "SPELL_PERIODIC_SELF_BUFFS",
    "SPELL_PERIODIC_PARTY_DAMAGE",
    "SPELL_PERIODIC_PARTY_BUFFS",
    "SPELL_PERIODIC_FRIENDLYPLAYER_DAMAGE",
    "SPELL_PERIODIC_FRIENDLYPLAYER_BUFFS",
    "SPELL_PERIODIC_HOSTILEPLAYER_DAMAGE",
    "SPELL_PERIODIC_HOSTILEPLAYER_BUFFS",
    "SPELL_PERIODIC_CREATURE_DAMAGE",
    "SPELL_PERIODIC_CREATURE_BUFFS",
};

// Never returns null, so callers can look at the first character directly. An unset hook and a
// hook that returns null both give the empty string.
const char* ZoneText() {
    const char* text = ChatHooks().zoneText != nullptr ? ChatHooks().zoneText() : nullptr;
    return text != nullptr ? text : "";
}

// Dividing by 255.0 keeps the fraction; integer division would turn every part below 255 into 0.
void SignalColor(const ChatColorInfo& row) { ChatSignalColor(row.name, row.r / 255.0, row.g / 255.0, row.b / 255.0); }

// Turns 0 to 1 into 0 to 255. Saturating first keeps a huge number within int32_t, and the mask
// then keeps the low byte, so values above 1 wrap: 2.0 becomes 510 and is stored as 254.
uint8_t ColorByte(double component) { return uint8_t(QSaturate<int32_t>(component * 255.0) & 0xFF); }

/// The window of a script index, or null outside 1 to 10.
ChatWindowInfo* WindowArg(lua_State* L) {
    const int32_t index = ChatScriptInteger(L, 1);
    // Scripts count windows from 1, the array from 0. The pointer leads into the shared state, so
    // a caller's writes take effect at once.
    return index >= 1 && index <= int32_t(CHAT_WINDOWS) ? &ChatState().windows[index - 1] : nullptr;
}

// Reads a script flag by its exact Lua type. lua_type sends the string "0" to StringToBOOL, where
// lua_isnumber would have taken it for a number. Other types, nil and booleans among them, give
// false.
bool Truthy(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        return ChatScriptInteger(L, index) != 0;
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        return StringToBOOL(lua_tostring(L, index));
    }
    return false;
}

// The text passes through a fixed buffer, which bounds the length of a file line. The optional
// blank line only spaces the file out, as the reader drops empty lines.
void Line(std::string& out, const char* text, bool emptyLine = false) {
    char line[kFileLineBytes];
    QStrCopy(line, text, sizeof line);
    out += line;
    out += '\n';
    if (emptyLine) {
        out += '\n';
    }
}

// Writes the layout that ReadLine parses, so a keyword or nesting changed here must change there
// too. VERSION has to come first, because ChatReadSettings looks for it only in the first line.
void WriteSettingsText(std::string& out) {
    CHATSTATE& chat = ChatState();
    char line[kFileLineBytes];
    QStrPrintf(line, sizeof line, "VERSION %d", chat.fileVersion);
    Line(out, line, true);
    Line(out, "CHANNELS");
    for (const ChatChannel& c : chat.channels) {
        // Zone channels are left out of this list; they are kept as bits of the ZONECHANNELS mask
        // below.
        if (c.number != 0 && c.zoneChannel == 0 && c.state == CHANNEL_JOINED) {
            Line(out, c.name);
        }
    }
    Line(out, "END", true);
    // The mask is printed as a signed number, so one with bit 31 set appears negative. The reader
    // casts it back to uint32_t, which restores the same bits.
    QStrPrintf(line, sizeof line, "ZONECHANNELS %d", int32_t(chat.zoneChannelMask));
    Line(out, line, true);
    Line(out, "COLORS");
    const auto colorLine = [&](const ChatColorInfo& row) {
        // The reader finds colour rows by name, so a row without one could not be matched again.
        if (row.name[0] != '\0') {
            QStrPrintf(line, sizeof line, "%s %d %d %d", row.name, row.r, row.g, row.b);
            Line(out, line);
        }
    };
    for (const ChatColorInfo& row : chat.colors) {
        colorLine(row);
    }
    for (const ChatColorInfo& row : chat.channelColors) {
        colorLine(row);
    }
    Line(out, "END", true);
    for (uint32_t w = 0; w < CHAT_WINDOWS; ++w) {
        const ChatWindowInfo& win = chat.windows[w];
        QStrPrintf(line, sizeof line, "WINDOW %d", int32_t(w + 1));
        Line(out, line);
        // With no NAME line the reader leaves the window's name as it stands.
        if (win.name[0] != '\0') {
            QStrPrintf(line, sizeof line, "NAME %s", win.name);
            Line(out, line);
        }
        QStrPrintf(line, sizeof line, "SIZE %d", win.size);
        Line(out, line);
        QStrPrintf(line, sizeof line, "COLOR %d %d %d %d", win.r, win.g, win.b, win.a);
        Line(out, line);
        // A script may have stored any number as the flag, so it is reduced to 0 or 1 here. DOCKED
        // below keeps its actual number.
        QStrPrintf(line, sizeof line, "LOCKED %d", win.locked != 0 ? 1 : 0);
        Line(out, line);
        QStrPrintf(line, sizeof line, "DOCKED %d", win.docked);
        Line(out, line);
        QStrPrintf(line, sizeof line, "SHOWN %d", win.shown != 0 ? 1 : 0);
        Line(out, line, true);
        Line(out, "MESSAGES");
        for (uint32_t g = 0; g < CHAT_MESSAGE_GROUPS; ++g) {
            if (win.messages[g] != 0) {
                Line(out, kMessageGroups[g]);
            }
        }
        Line(out, "END", true);
        Line(out, "CHANNELS");
        uint32_t mask = 0;
        for (const CHATWINDOWCHANNEL& slot : win.channels) {
            if (!slot.used) {
                continue;
            }
            // Zone id 1 takes bit 0 and id 32 takes bit 31. The range test also keeps the shift
            // count valid; id 0 marks a channel that is not a zone channel.
            if (slot.zoneId >= 1 && slot.zoneId <= 32) {
                mask |= 1u << (slot.zoneId - 1);
            }
            // A slot is written only while a joined or suspended channel has its name. A slot
            // whose channel was left stays in memory but drops out of the file.
            for (const ChatChannel& c : chat.channels) {
                if (c.number != 0 && (c.state == CHANNEL_JOINED || c.state == CHANNEL_SUSPENDED) &&
                    QStrCmpI(c.name, slot.name.c_str()) == 0) {
                    Line(out, slot.name.c_str());
                    break;
                }
            }
        }
        Line(out, "END", true);
        // Only zone channels also present in the global mask are kept: window bits 5 with a global
        // mask of 1 are written as 1.
        QStrPrintf(line, sizeof line, "ZONECHANNELS %d", int32_t(mask & chat.zoneChannelMask));
        Line(out, line, true);
        // Closes the window itself. Without it the reader would stay in this window and pass over
        // the next WINDOW line as an unknown key.
        Line(out, "END", true);
    }
}

// With a null file there is nothing to write to and the save is dropped. The text is composed when
// the callback runs, so it holds the state of that moment.
void SaveChatSettingsCallback(HOSFILE__*, HOSFILE__* file, void*) {
    if (file == nullptr) {
        return;
    }
    std::string text;
    WriteSettingsText(text);
    uint32_t written = 0;
    OsWriteFile(file, text.data(), uint32_t(text.size()), &written);
}

// Ends in ChatReadSettings whatever happens: a missing, empty, oversized or partly read file is
// passed on as null, so the settings still come to count as loaded.
void LoadChatSettingsCallback(HOSFILE__*, HOSFILE__* file, void*) {
    std::string text;
    bool read = false;
    if (file != nullptr) {
        const uint64_t size = OsGetFileSize(file);
        if (size > 0 && size <= kMaxSettingsBytes) {
            text.resize(size_t(size));
            uint32_t got = 0;
            // A short read is a file that cannot be trusted: read as missing.
            read = OsReadFile(file, text.data(), uint32_t(size), &got) != 0 && got == size;
        }
    }
    ChatReadSettings(read ? text.c_str() : nullptr, read ? uint32_t(text.size()) : 0);
}

/// The next word of a line (at most 255 characters); the cursor moves past it.
std::string Word(const char*& p) {
    while (*p == ' ' || *p == '\r' || *p == '\n') {
        ++p;
    }
    const char* start = p;
    while (*p != '\0' && *p != ' ' && *p != '\r' && *p != '\n') {
        ++p;
    }
    // The cursor is already past the whole word, so the tail of an overlong one is dropped and not
    // returned as the next word.
    const size_t n = size_t(p - start) < kWordChars ? size_t(p - start) : kWordChars;
    return std::string(start, n);
}

// Where the reader stands in the file. WINDOW_CHANNELS and WINDOW_MESSAGES lie inside WINDOW; the
// other sections lie directly under TOP.
enum SECTION { TOP, GLOBAL_CHANNELS, COLORS, WINDOW, WINDOW_CHANNELS, WINDOW_MESSAGES };

// Turns a mask back into window channels: mask 5 has bits 0 and 2 set and adds ids 1 and 3. A bit
// without a database record adds nothing.
void AddZoneChannels(ChatWindowInfo& win, uint32_t mask) {
    for (int32_t r = 0; r < g_chatChannelsDB.GetNumRecords(); ++r) {
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecordByIndex(r);
        // Ids outside 1 to 32 have no bit of a mask.
        if (rec->m_ID < 1 || rec->m_ID > 32 || (mask & (1u << (rec->m_ID - 1))) == 0) {
            continue;
        }
        ChatWindowAddChannel(win, rec->m_ShortName.Get(), uint32_t(rec->m_ID));
    }
}

// Handles one line; section and win carry over between calls through the references. At TOP only
// section openers and the global mask count, END steps one level out, and other lines are read by
// their first word. win is set together with section WINDOW, so it is non-null in the three window
// sections.
void ReadLine(const char* line, SECTION& section, ChatWindowInfo*& win, bool readMessages) {
    CHATSTATE& chat = ChatState();
    if (section == TOP) {
        if (QStrCmpI(line, "CHANNELS") == 0) {
            section = GLOBAL_CHANNELS;
        } else if (QStrCmpI(line, "COLORS") == 0) {
            section = COLORS;
        } else if (QStrCmpI(line, "WINDOW", 6) == 0 && QStrLen(line) >= 8) {
            const int32_t n = QStrToInt(line + 7);
            if (n >= 1 && n <= int32_t(CHAT_WINDOWS)) {
                win = &chat.windows[n - 1];
                section = WINDOW;
            }
        } else if (QStrCmpI(line, "ZONECHANNELS", 12) == 0) {
            const char* p = line + 12;
            chat.zoneChannelMask = uint32_t(QStrToInt(Word(p).c_str()));
        }
        return;
    }
    if (QStrCmpI(line, "END") == 0) {
        // An inner list returns to its window, whose ZONECHANNELS line is still to come; other
        // sections close back to TOP.
        section = section == WINDOW_CHANNELS || section == WINDOW_MESSAGES ? WINDOW : TOP;
        return;
    }
    if (section == WINDOW && QStrCmpI(line, "CHANNELS") == 0) {
        section = WINDOW_CHANNELS;
        return;
    }
    if (section == WINDOW && QStrCmpI(line, "MESSAGES") == 0) {
        section = WINDOW_MESSAGES;
        return;
    }
    const char* p = line;
    const std::string key = Word(p);
    if (key.empty()) {
        return;
    }
    switch (section) {
        case GLOBAL_CHANNELS: chat.savedChannels.push_back(key); break;
        case COLORS: {
            ChatColorInfo* row = nullptr;
            for (ChatColorInfo& c : chat.colors) {
                if (QStrCmp(c.name, key.c_str()) == 0) {
                    row = &c;
                    break;
                }
            }
            // CHANNEL3 leads to channelColors[2]. The exact names above are tried first because
            // type names such as CHANNEL_JOIN share the prefix. A number beyond the rows leaves
            // row null and the line is skipped.
            if (row == nullptr && key.compare(0, 7, "CHANNEL") == 0) {
                const int32_t n = QStrToInt(key.c_str() + 7);
                if (n >= 1 && size_t(n) <= chat.channelColors.size()) {
                    row = &chat.channelColors[size_t(n - 1)];
                }
            }
            if (row == nullptr) {
                break;
            }
            // Each Word call moves p on, so the reads must stay in the order red, green, blue. The
            // cast keeps the low byte: 300 is stored as 44.
            row->r = uint8_t(QStrToInt(Word(p).c_str()));
            row->g = uint8_t(QStrToInt(Word(p).c_str()));
            row->b = uint8_t(QStrToInt(Word(p).c_str()));
            SignalColor(*row);
            break;
        }
        case WINDOW:
            if (QStrCmpI(key.c_str(), "NAME") == 0) {
                // Takes the rest of the line, not one word, since a name may hold spaces. A bare
                // NAME ends at offset 4, and line + 5 would lie beyond its terminator.
                QStrCopy(win->name, line[4] != '\0' ? line + 5 : "", sizeof win->name);
            } else if (QStrCmpI(key.c_str(), "SIZE") == 0) {
                win->size = QStrToInt(Word(p).c_str());
            } else if (QStrCmpI(key.c_str(), "COLOR") == 0) {
                win->r = uint8_t(QStrToInt(Word(p).c_str()));
                win->g = uint8_t(QStrToInt(Word(p).c_str()));
                win->b = uint8_t(QStrToInt(Word(p).c_str()));
                win->a = uint8_t(QStrToInt(Word(p).c_str()));
            } else if (QStrCmpI(key.c_str(), "LOCKED") == 0) {
                win->locked = QStrToInt(Word(p).c_str());
            } else if (QStrCmpI(key.c_str(), "DOCKED") == 0) {
                win->docked = QStrToInt(Word(p).c_str());
            } else if (QStrCmpI(key.c_str(), "SHOWN") == 0) {
                win->shown = QStrToInt(Word(p).c_str());
            } else if (QStrCmpI(key.c_str(), "ZONECHANNELS") == 0) {
                AddZoneChannels(*win, uint32_t(QStrToInt(Word(p).c_str())));
            }
            break;
        // A channel listed by name gets zone id 0; ids are set only from the window's ZONECHANNELS
        // mask.
        case WINDOW_CHANNELS: ChatWindowAddChannel(*win, key.c_str(), 0); break;
        case WINDOW_MESSAGES:
            // With readMessages false the loop does not run and the window keeps the groups it
            // already has. An unknown group name is skipped.
            for (uint32_t g = 0; readMessages && g < CHAT_MESSAGE_GROUPS; ++g) {
                if (QStrCmpI(kMessageGroups[g], key.c_str()) == 0) {
                    win->messages[g] = 1;
                    break;
                }
            }
            break;
        case TOP: break;
    }
}

/// The channel name a window keeps for a script's name: a zone channel's
/// short name; false when a zone channel is named while no zone is known.
bool WindowChannelName(const char* given, std::string* name, uint32_t* zoneId) {
    *zoneId = 0;
    *name = given;
    if (const ChatChannelsRec* rec = ChatFindChannelByShortName(given)) {
        // Other channel names skip this test and work without a zone. On false, name still holds
        // the text as given, not the short name.
        if (ZoneText()[0] == '\0') {
            return false;
        }
        *name = rec->m_ShortName.Get();
        *zoneId = uint32_t(rec->m_ID);
    }
    return true;
}

int Script_ChangeChatColor(lua_State* L) {
    if (!lua_isstring(L, 1) || !lua_isnumber(L, 2) || !lua_isnumber(L, 3) || !lua_isnumber(L, 4)) {
        FrameScript_DisplayError(L, "Usage(ChangeChatColor(chatType, r, g, b)");
    }
    const char* name = lua_tostring(L, 1);
    const uint8_t r = ColorByte(lua_tonumber(L, 2));
    const uint8_t g = ColorByte(lua_tonumber(L, 3));
    const uint8_t b = ColorByte(lua_tonumber(L, 4));
    CHATSTATE& chat = ChatState();
    bool changed = false;
    const auto set = [&](ChatColorInfo& row) {
        row.r = r;
        row.g = g;
        row.b = b;
        changed = true;
    };
    // Both tables are searched without regard to case, and at most one row in each is changed.
    for (ChatColorInfo& row : chat.colors) {
        if (QStrCmpI(row.name, name) == 0) {
            set(row);
            break;
        }
    }
    for (ChatColorInfo& row : chat.channelColors) {
        if (QStrCmpI(row.name, name) == 0) {
            set(row);
            break;
        }
    }
    // An unknown name neither signals nor saves. The event carries the name as the script spelled
    // it, which may differ in case from the row's.
    if (changed) {
        ChatSignalColor(name, r / 255.0, g / 255.0, b / 255.0);
        ChatSaveSettings();
    }
    return 0;
}

int Script_GetChatTypeIndex(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetChatTypeIndex(type)");
    }
    const char* name = lua_tostring(L, 1);
    CHATSTATE& chat = ChatState();
    // 0 means not found and also keeps both loops going; the first match ends the search.
    int32_t index = 0;
    for (uint32_t i = 0; i < NUM_SLASH_CMDS && index == 0; ++i) {
        if (QStrCmpI(chat.colors[i].name, name) == 0) {
            index = int32_t(i + 1);
        }
    }
    for (size_t k = 0; k < chat.channelColors.size() && index == 0; ++k) {
        if (QStrCmpI(chat.channelColors[k].name, name) == 0) {
            // The loop above gives out 1 to NUM_SLASH_CMDS, and kChatTypes lists 79 types, so
            // channel rows start at 80. Adding a type means raising this number too, or the two
            // ranges overlap.
            index = int32_t(80 + k);
        }
    }
    lua_pushnumber(L, index);
    return 1;
}

// Scripts take the nine results by position: name, size, red, green, blue, alpha, shown, locked,
// docked. An index outside the windows returns no values at all.
int Script_GetChatWindowInfo(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetChatWindowInfo(index)");
    }
    const ChatWindowInfo* win = WindowArg(L);
    if (win == nullptr) {
        return 0;
    }
    lua_pushstring(L, win->name);
    lua_pushnumber(L, win->size);
    lua_pushnumber(L, win->r / 255.0);
    lua_pushnumber(L, win->g / 255.0);
    lua_pushnumber(L, win->b / 255.0);
    lua_pushnumber(L, win->a / 255.0);
    // Flags go out as 1 or nil because Lua treats the number 0 as true.
    for (int32_t flag : {win->shown, win->locked}) {
        if (flag != 0) {
            lua_pushnumber(L, 1);
        } else {
            lua_pushnil(L);
        }
    }
    // Docked keeps its number, so 2 arrives as 2 and only 0 becomes nil.
    if (win->docked != 0) {
        lua_pushnumber(L, win->docked);
    } else {
        lua_pushnil(L);
    }
    return 9;
}

int Script_GetChatWindowMessages(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetChatWindowMessages(index)");
    }
    const ChatWindowInfo* win = WindowArg(L);
    if (win == nullptr) {
        return 0;
    }
    // Lua guarantees a C function 20 free stack slots, fewer than the 64 group names that may be
    // pushed here.
    lua_checkstack(L, int(CHAT_MESSAGE_GROUPS) + 1);
    int results = 0;
    for (uint32_t g = 0; g < CHAT_MESSAGE_GROUPS; ++g) {
        if (win->messages[g] != 0) {
            lua_pushstring(L, kMessageGroups[g]);
            ++results;
        }
    }
    return results;
}

// Returns a flat list of pairs, name then zone id, so two channels give four values. Free slots
// are passed over.
int Script_GetChatWindowChannels(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetChatWindowChannels(index)");
    }
    const ChatWindowInfo* win = WindowArg(L);
    if (win == nullptr) {
        return 0;
    }
    int results = 0;
    for (const CHATWINDOWCHANNEL& slot : win->channels) {
        if (slot.used) {
            lua_checkstack(L, 2);
            lua_pushstring(L, slot.name.c_str());
            lua_pushnumber(L, slot.zoneId);
            results += 2;
        }
    }
    return results;
}

// Shared body for adding (value 1) and removing (value 0) a group. A match is saved even if the
// value was already set; an unknown group or window changes and saves nothing.
int WindowMessages(lua_State* L, const char* usage, uint8_t value) {
    if (!lua_isnumber(L, 1) || !lua_isstring(L, 2)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    ChatWindowInfo* win = WindowArg(L);
    if (win == nullptr) {
        return 0;
    }
    for (uint32_t g = 0; g < CHAT_MESSAGE_GROUPS; ++g) {
        if (QStrCmpI(kMessageGroups[g], lua_tostring(L, 2)) == 0) {
            win->messages[g] = value;
            ChatSaveSettings();
            break;
        }
    }
    return 0;
}

int Script_AddChatWindowMessages(lua_State* L) {
    return WindowMessages(L, "Usage: AddChatWindowMessages(index, \"messageGroup\")", 1);
}

int Script_RemoveChatWindowMessages(lua_State* L) {
    return WindowMessages(L, "Usage: RemoveChatWindowMessages(index, \"messageGroup\")", 0);
}

// Returns the zone id, 0 for a channel that is not a zone channel. No value comes back when the
// window is out of range or WindowChannelName refuses the name.
int Script_AddChatWindowChannel(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isstring(L, 2)) {
        FrameScript_DisplayError(L, "Usage: AddChatWindowChannel(index, \"channel\")");
    }
    ChatWindowInfo* win = WindowArg(L);
    std::string name;
    uint32_t zoneId = 0;
    if (win == nullptr || !WindowChannelName(lua_tostring(L, 2), &name, &zoneId)) {
        return 0;
    }
    lua_pushnumber(L, zoneId);
    ChatWindowAddChannel(*win, name.c_str(), zoneId);
    ChatSaveSettings();
    return 1;
}

int Script_RemoveChatWindowChannel(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isstring(L, 2)) {
        FrameScript_DisplayError(L, "Usage: RemoveChatWindowChannel(index, \"channel\")");
    }
    ChatWindowInfo* win = WindowArg(L);
    const char* given = nullptr;
    if (win == nullptr || !ChatResolveChannelArg(lua_tostring(L, 2), &given)) {
        return 0;
    }
    std::string name;
    uint32_t zoneId = 0;
    // Puts the resolved name into the form that adding stored, the short name for a zone channel,
    // so that the slot lookup can match it.
    if (!WindowChannelName(given, &name, &zoneId)) {
        return 0;
    }
    ChatWindowRemoveChannel(*win, name.c_str());
    ChatSaveSettings();
    return 0;
}

int Script_SetChatWindowName(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetChatWindowName(index, \"name\")");
    }
    ChatWindowInfo* win = WindowArg(L);
    if (win != nullptr) {
        // A missing argument, or one that is neither string nor number, clears the name. The copy
        // is bounded by the size of the field.
        QStrCopy(win->name, lua_isstring(L, 2) ? lua_tostring(L, 2) : "", sizeof win->name);
        ChatSaveSettings();
    }
    return 0;
}

int Script_SetChatWindowSize(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Usage: SetChatWindowSize(index, size)");
    }
    ChatWindowInfo* win = WindowArg(L);
    const int32_t size = ChatScriptInteger(L, 2);
    // Zero and negative sizes are ignored and cause no save.
    if (win != nullptr && size > 0) {
        win->size = size;
        ChatSaveSettings();
    }
    return 0;
}

// Leaves the alpha untouched; SetChatWindowAlpha changes that on its own.
int Script_SetChatWindowColor(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2) || !lua_isnumber(L, 3) || !lua_isnumber(L, 4)) {
        FrameScript_DisplayError(L, "Usage: SetChatWindowColor(index, r, g, b)");
    }
    ChatWindowInfo* win = WindowArg(L);
    if (win != nullptr) {
        win->r = ColorByte(lua_tonumber(L, 2));
        win->g = ColorByte(lua_tonumber(L, 3));
        win->b = ColorByte(lua_tonumber(L, 4));
        ChatSaveSettings();
    }
    return 0;
}

int Script_SetChatWindowAlpha(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Usage: SetChatWindowAlpha(index, alpha)");
    }
    ChatWindowInfo* win = WindowArg(L);
    if (win != nullptr) {
        win->a = ColorByte(lua_tonumber(L, 2));
        ChatSaveSettings();
    }
    return 0;
}

int Script_SetChatWindowLocked(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetChatWindowLocked(index, locked)");
    }
    if (ChatWindowInfo* win = WindowArg(L)) {
        // A number is stored as given, and other types become 1 or 0 through Truthy. A missing
        // argument therefore unlocks the window.
        win->locked = lua_type(L, 2) == LUA_TNUMBER ? ChatScriptInteger(L, 2) : Truthy(L, 2) ? 1 : 0;
        ChatSaveSettings();
    }
    return 0;
}

int Script_SetChatWindowDocked(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetChatWindowDocked(index, docked)");
    }
    if (ChatWindowInfo* win = WindowArg(L)) {
        // Only a true Lua number docks the window; any other type, even a numeric string, stores
        // 0.
        win->docked = lua_type(L, 2) == LUA_TNUMBER ? ChatScriptInteger(L, 2) : 0;
        ChatSaveSettings();
    }
    return 0;
}

int Script_SetChatWindowShown(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetChatWindowShown(index, shown)");
    }
    if (ChatWindowInfo* win = WindowArg(L)) {
        // Follows the same rule as the locked flag, so a missing argument hides the window.
        win->shown = lua_type(L, 2) == LUA_TNUMBER ? ChatScriptInteger(L, 2) : Truthy(L, 2) ? 1 : 0;
        ChatSaveSettings();
    }
    return 0;
}

}  // namespace

// Pairs the name scripts call with its function. CHAT_WINDOW_SCRIPTS must equal the number of
// rows: a smaller value fails to compile, a larger one leaves empty entries at the end.
const CHATWINDOWSCRIPT kChatWindowScripts[CHAT_WINDOW_SCRIPTS] = {
    {"ChangeChatColor", Script_ChangeChatColor},
    {"GetChatTypeIndex", Script_GetChatTypeIndex},
    {"GetChatWindowInfo", Script_GetChatWindowInfo},
    {"GetChatWindowMessages", Script_GetChatWindowMessages},
    {"GetChatWindowChannels", Script_GetChatWindowChannels},
    {"AddChatWindowMessages", Script_AddChatWindowMessages},
    {"RemoveChatWindowMessages", Script_RemoveChatWindowMessages},
    {"AddChatWindowChannel", Script_AddChatWindowChannel},
    {"RemoveChatWindowChannel", Script_RemoveChatWindowChannel},
    {"SetChatWindowName", Script_SetChatWindowName},
    {"SetChatWindowSize", Script_SetChatWindowSize},
    {"SetChatWindowColor", Script_SetChatWindowColor},
    {"SetChatWindowAlpha", Script_SetChatWindowAlpha},
    {"SetChatWindowLocked", Script_SetChatWindowLocked},
    {"SetChatWindowDocked", Script_SetChatWindowDocked},
    {"SetChatWindowShown", Script_SetChatWindowShown},
};

// Names are unique within a window regardless of case, and a repeated name keeps the zone id it
// was first added with. name must not point into the window's own slots, as growing the list can
// move them.
void ChatWindowAddChannel(ChatWindowInfo& win, const char* name, uint32_t zoneId) {
    for (const CHATWINDOWCHANNEL& slot : win.channels) {
        if (slot.used && QStrCmpI(slot.name.c_str(), name) == 0) {
            return;
        }
    }
    for (CHATWINDOWCHANNEL& slot : win.channels) {
        if (!slot.used) {
            slot = CHATWINDOWCHANNEL{true, name, zoneId};
            return;
        }
    }
    const size_t count = win.channels.size();
    // Reached only when every slot is taken. Doubling makes index count the first new slot: 8 full
    // slots become 16 and the channel goes to index 8. A cleared list starts again at
    // CHAT_WINDOW_CHANNEL_SLOTS.
    win.channels.resize(count == 0 ? CHAT_WINDOW_CHANNEL_SLOTS : count * 2);
    win.channels[count] = CHATWINDOWCHANNEL{true, name, zoneId};
}

// Frees the slot without erasing it, so the other channels keep their places and the next add can
// reuse it. An unknown name changes nothing.
void ChatWindowRemoveChannel(ChatWindowInfo& win, const char* name) {
    for (CHATWINDOWCHANNEL& slot : win.channels) {
        if (slot.used && QStrCmpI(slot.name.c_str(), name) == 0) {
            slot = CHATWINDOWCHANNEL{};
            return;
        }
    }
}

void ChatWindowsDefaults() {
    CHATSTATE& chat = ChatState();
    for (uint32_t w = 0; w < CHAT_WINDOWS; ++w) {
        ChatWindowInfo& win = chat.windows[w];
        // Resetting first empties the channel list, so the resize below yields only free slots and
        // nothing of an earlier character's windows remains.
        win = ChatWindowInfo{};
        win.channels.resize(CHAT_WINDOW_CHANNEL_SLOTS);
        win.locked = 1;
        for (uint32_t g = 0; g < CHAT_MESSAGE_GROUPS; ++g) {
            // The first window gets groups 0 to 9, the second gets 10 and up, and the rest start
            // with none.
            win.messages[g] = (w == 0 && g < 10) || (w == 1 && g >= 10) ? 1 : 0;
        }
        win.shown = w < 2 ? 1 : 0;
        win.docked = w == 1 ? 1 : 0;
    }
}

// Empties only the channel lists; names, colours and message groups stay. Adding a channel
// afterwards allocates the slots again.
void ChatWindowsClear() {
    for (ChatWindowInfo& win : ChatState().windows) {
        win.channels.clear();
    }
}

// Clearing saveChannels first records that a pending save is now taken care of, as every save
// writes the channels too.
void ChatSaveSettings() {
    ChatState().saveChannels = false;
    SaveAccountData(kChatSettingsKind, SaveChatSettingsCallback, nullptr);
}

void CGChat::LoadChatSettings() { LoadAccountData(kChatSettingsKind, LoadChatSettingsCallback, nullptr); }

// Replaces what out held with the same text a save would write. out must not be null.
void ChatWriteSettings(std::string* out) {
    out->clear();
    WriteSettingsText(*out);
}

/// Reads the settings file's text (null: there is none). Lines are bounded,
/// names and numbers out of range are skipped; afterwards the settings
/// count as loaded and the zone update joins the channels.
void ChatReadSettings(const char* text, uint32_t length) {
    CHATSTATE& chat = ChatState();
    // With no text the current state is kept and announced in full, so the interface still gets
    // its windows and colours.
    if (text == nullptr || length == 0) {
        ChatSignal(CHATEVENT_UPDATE_CHAT_WINDOWS);
        for (const ChatColorInfo& row : chat.colors) {
            SignalColor(row);
        }
        for (const ChatColorInfo& row : chat.channelColors) {
            SignalColor(row);
        }
    } else {
        // Emptied first because ReadLine appends; a second load would otherwise list the channels
        // twice.
        chat.savedChannels.clear();
        std::string line;
        std::vector<std::string> lines;
        // Runs one step past the end and treats it as a newline, so a last line without a line
        // break is still taken. Empty lines are dropped, which makes "\r\n" count as one break.
        for (uint32_t i = 0; i <= length; ++i) {
            const char c = i < length ? text[i] : '\n';
            if (c == '\r' || c == '\n' || c == '\0') {
                if (!line.empty()) {
                    lines.push_back(line);
                }
                line.clear();
                if (c == '\0') {
                    break;
                }
            } else if (line.size() < kLineChars) {
                line += c;
            }
        }
        size_t first = 0;
        // Without a VERSION line the version already in the state stays in force, and the first
        // line is parsed like the others.
        if (!lines.empty() && QStrCmpI(lines[0].c_str(), "VERSION", 7) == 0) {
            const char* p = lines[0].c_str() + 7;
            chat.fileVersion = QStrToInt(Word(p).c_str());
            first = 1;
        }
        const bool readMessages = chat.fileVersion == 1;
        // The file lists only groups that are on, so the old ones must be cleared first, or a
        // group the player removed would come back. With another version they stay, and ReadLine
        // ignores the lists.
        if (readMessages) {
            for (ChatWindowInfo& win : chat.windows) {
                std::memset(win.messages, 0, sizeof win.messages);
            }
        }
        SECTION section = TOP;
        ChatWindowInfo* win = nullptr;
        for (size_t i = first; i < lines.size(); ++i) {
            ReadLine(lines[i].c_str(), section, win, readMessages);
        }
        // Sent after the last line, so scripts that answer it see the finished windows.
        ChatSignal(CHATEVENT_UPDATE_CHAT_WINDOWS);
    }
    chat.loaded = true;
    CGChat::ZoneUpdate();
}
