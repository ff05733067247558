// The who list: the query's filter parser, the results and their sorting,
// and the whois console command with its two answers.

#include <algorithm>
#include <cctype>
#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "gameui/chat/ChatInternal.h"
#include "gameui/chat/FriendListInternal.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"

namespace {

// Turns a typed filter into a who query, stores the answer and serves it to scripts. SendWho
// splits the text into words, Classify folds them into a WHOQUERY, and the query is sent as one
// message. OnWhoList replaces the stored results, sorts them, and either prints them to chat or
// signals the interface, depending on s_whoToUI and the count. The script functions read and
// re-sort that same static array, so an index holds just until the next answer or sort. The whois
// handlers are separate and write straight to the console.
constexpr uint32_t kWhoNameBytes = 48;
constexpr uint32_t kWhoGuildBytes = 96;
// The smallest record is two empty strings, one terminator byte each, and five 32-bit numbers: 22
// bytes.
constexpr uint32_t kWhoRecordMinBytes = 2 + 5 * 4;
constexpr uint32_t kMaxZones = 10;
constexpr uint32_t kMaxWords = 4;
constexpr uint32_t kFilterChars = 127;
constexpr uint32_t kChatOutputMax = 3;

struct WhoEntry {
    char name[kWhoNameBytes];
    char guild[kWhoGuildBytes];
    int32_t level, race, cls, zone, group;
};

// The values double as indexes into kNames in Script_SortWho, so both lists must keep the same
// order.
enum WHOCRITERION : uint32_t { WHO_ZONE, WHO_LEVEL, WHO_CLASS, WHO_GROUP, WHO_NAME, WHO_RACE, WHO_GUILD };

struct SORTCRITERION {
    uint32_t code;
    bool descending;
};

WhoEntry s_who[kMaxWho];
uint32_t s_whoCount = 0;
uint32_t s_whoTotal = 0;
int32_t s_whoToUI = 0;
SORTCRITERION s_whoSortCriteria[7];

int Compare(const WhoEntry& a, const WhoEntry& b, uint32_t code) {
    switch (code) {
        case WHO_ZONE: return SocialCompareNames(SocialZoneName(a.zone), SocialZoneName(b.zone));
        case WHO_LEVEL: return a.level < b.level ? -1 : a.level > b.level ? 1 : 0;
        case WHO_CLASS: return SocialCompareNames(SocialClassName(a.cls), SocialClassName(b.cls));
        // The group comparison is reversed: a higher group value comes first in an ascending sort.
        case WHO_GROUP: return a.group > b.group ? -1 : a.group < b.group ? 1 : 0;
        case WHO_NAME: return QStrCmpI(a.name, b.name);
        case WHO_RACE: return SocialCompareNames(SocialRaceName(a.race), SocialRaceName(b.race));
        default: return QStrCmpI(a.guild, b.guild);
    }
}

// Compares by the first criterion and moves to the next on a tie; entries equal in all seven keep
// their order. WhoResetSortCriteria must have run first, since until then every criterion has code
// 0.
void QSortWho() {
    std::stable_sort(s_who, s_who + s_whoCount, [](const WhoEntry& a, const WhoEntry& b) {
        for (const SORTCRITERION& c : s_whoSortCriteria) {
            const int d = Compare(a, b, c.code);
            if (d != 0) {
                return c.descending ? d > 0 : d < 0;
            }
        }
        return false;
    });
}

/// Writes one who result to chat through the interface's format, filled only
/// by the checked formatter.
void WriteWhoLine(const WhoEntry& e) {
    char unknown[64];
    QStrCopy(unknown, ChatText("UNKNOWN"), sizeof unknown);
    const char* race = SocialRaceName(e.race);
    const char* cls = SocialClassName(e.cls);
    const char* zone = SocialZoneName(e.zone);
    char format[256];
    QStrCopy(format, ChatText(e.guild[0] != '\0' ? "WHO_LIST_GUILD_FORMAT" : "WHO_LIST_FORMAT"), sizeof format);
    char line[512];
    // The guild format is filled with one more argument than the plain one, so this test must
    // match the one that picked the format.
    if (e.guild[0] != '\0') {
        QStrFormatText(line, sizeof line, format, e.name, e.level, race ? race : unknown, cls ? cls : unknown, e.guild,
                       zone ? zone : unknown);
    } else {
        QStrFormatText(line, sizeof line, format, e.name, e.level, race ? race : unknown, cls ? cls : unknown,
                       zone ? zone : unknown);
    }
    CGChat::AddChatMessage(line, CHAT_MSG_SYSTEM, nullptr, 0, nullptr, nullptr, nullptr);
}

bool StartsWithI(const char* word, const char* tag, const char** rest) {
    const uint32_t n = QStrLen(tag);
    // An empty tag matches nothing; otherwise a tag without text would claim every word that
    // reaches it. On success rest points into word, so it lives no longer than word does.
    if (n == 0 || QStrCmpI(word, tag, n) != 0) {
        return false;
    }
    *rest = word + n;
    return true;
}

// The defaults restrict nothing within levels 0 to 100: empty texts and lists, and every race and
// class bit set.
struct WHOQUERY {
    uint32_t minLevel = 0;
    uint32_t maxLevel = 100;
    char name[48] = "";
    char guild[48] = "";
    uint32_t raceMask = 0xFFFFFFFFu;
    uint32_t classMask = 0xFFFFFFFFu;
    std::vector<uint32_t> zones;
    std::vector<std::string> words;
    bool raceTagSeen = false;
    bool classTagSeen = false;
};

/// Classifies one word of the filter; false once the free words are full.
bool Classify(WHOQUERY& q, const char* word) {
    char tags[5][64];
    const char* keys[5] = {"WHO_TAG_NAME", "WHO_TAG_GUILD", "WHO_TAG_ZONE", "WHO_TAG_RACE", "WHO_TAG_CLASS"};
    for (int i = 0; i < 5; ++i) {
        QStrCopy(tags[i], ChatText(keys[i]), sizeof tags[i]);
    }
    const char* rest = nullptr;
    // Tags are tried in a fixed order and the first match wins, before a word is considered as a
    // level or free text. A repeated name or guild tag replaces the earlier value.
    if (StartsWithI(word, tags[0], &rest)) {
        QStrCopy(q.name, rest, sizeof q.name);
    } else if (StartsWithI(word, tags[1], &rest)) {
        QStrCopy(q.guild, rest, sizeof q.guild);
    } else if (StartsWithI(word, tags[2], &rest)) {
        for (int32_t r = 0; r < g_areaTableDB.GetNumRecords() && q.zones.size() < kMaxZones; ++r) {
            const AreaTableRec* rec = g_areaTableDB.GetRecordByIndex(r);
            // Zones without a parent are matched by any part of their name. The limit of ten
            // covers the whole query, so several zone words share it.
            if (rec->m_ParentAreaID == 0 && QStrStrI(rec->m_AreaName.Get(), rest) != nullptr) {
                q.zones.push_back(uint32_t(rec->m_ID));
            }
        }
        // Zone 0 keeps a zone word that matched nothing from producing the same empty list as a
        // query with no zone word.
        if (q.zones.empty()) {
            q.zones.push_back(0);
        }
    } else if (StartsWithI(word, tags[3], &rest)) {
        // The first race word clears the all-ones default, and later ones add to the mask: two
        // race words ask for either race. A word that matches no race leaves the mask at 0.
        if (!q.raceTagSeen) {
            q.raceTagSeen = true;
            q.raceMask = 0;
        }
        for (int32_t r = 0; r < g_chrRacesDB.GetNumRecords(); ++r) {
            const ChrRacesRec* rec = g_chrRacesDB.GetRecordByIndex(r);
            // The bounds on the ID keep the shift within the 32 bits of the mask.
            if (rec->m_ID >= 0 && rec->m_ID < 32 && QStrStrI(rec->m_DisplayName.Get(), rest) != nullptr) {
                q.raceMask |= 1u << rec->m_ID;
            }
        }
    } else if (StartsWithI(word, tags[4], &rest)) {
        // Works as for races: the first class word empties the mask, further ones widen it.
        if (!q.classTagSeen) {
            q.classTagSeen = true;
            q.classMask = 0;
        }
        for (int32_t r = 0; r < g_chrClassesDB.GetNumRecords(); ++r) {
            const ChrClassesRec* rec = g_chrClassesDB.GetRecordByIndex(r);
            if (rec->m_ID >= 0 && rec->m_ID < 32 && QStrStrI(rec->m_DisplayName.Get(), rest) != nullptr) {
                q.classMask |= 1u << rec->m_ID;
            }
        }
    } else if (isdigit(static_cast<unsigned char>(word[0]))) {
        const char* p = word;
        uint32_t value = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            // Capping at 100000 on each digit keeps the next step, at most 1000009, from
            // overflowing however many digits are typed.
            value = std::min<uint32_t>(value * 10 + uint32_t(*p++ - '0'), 100000);
        }
        // "20" asks for exactly level 20, "20-30" for 20 to 30, and "20-" for 20 to 100.
        q.minLevel = q.maxLevel = value;
        if (*p == '-') {
            ++p;
            q.maxLevel = 100;
            if (isdigit(static_cast<unsigned char>(*p))) {
                q.maxLevel = uint32_t(QStrToInt(p));
            }
        }
    } else if (word[0] == '-' && isdigit(static_cast<unsigned char>(word[1]))) {
        // "-30" changes the upper bound alone, so a minimum set by an earlier word stays.
        q.maxLevel = uint32_t(QStrToInt(word + 1));
    } else {
        q.words.push_back(word);
        // The fourth free word is still stored; the false return then makes SendWho stop reading
        // the filter.
        return q.words.size() < kMaxWords;
    }
    return true;
}

}  // namespace

// Restores the default priority, zone first and guild last, all ascending, and drops the stored
// results, so nothing needs re-sorting.
void WhoResetSortCriteria() {
    const uint32_t order[7] = {WHO_ZONE, WHO_LEVEL, WHO_CLASS, WHO_GROUP, WHO_NAME, WHO_RACE, WHO_GUILD};
    for (uint32_t i = 0; i < 7; ++i) {
        s_whoSortCriteria[i] = {order[i], false};
    }
    s_whoCount = 0;
    s_whoTotal = 0;
}

/// The who results. The count is bounded by the records the message can hold.
int OnWhoList(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t count = 0;
    uint32_t total = 0;
    msg->Get(count).Get(total);
    if (msg->IsOverrun()) {
        return 1;
    }
    // A count larger than the remaining bytes could hold is cut down: 45 bytes left allow at most
    // two records of 22.
    const uint32_t room = (msg->Size() - msg->Tell()) / kWhoRecordMinBytes;
    count = std::min(count, room);
    // Decided once, before the loop, from the reduced count: up to three results go to chat unless
    // scripts have claimed the output.
    const bool chatOutput = s_whoToUI == 0 && count <= kChatOutputMax;
    s_whoCount = 0;
    s_whoTotal = total;
    for (uint32_t i = 0; i < count; ++i) {
        WhoEntry e{};
        ChatGetString(msg, e.name, sizeof e.name);
        ChatGetString(msg, e.guild, sizeof e.guild);
        uint32_t level = 0, cls = 0, race = 0, zone = 0, group = 0;
        msg->Get(level).Get(cls).Get(race).Get(zone).Get(group);
        // A record cut short is discarded whole, while those read before it stay in the list.
        if (msg->IsOverrun()) {
            break;
        }
        e.level = int32_t(level);
        e.cls = int32_t(cls);
        e.race = int32_t(race);
        e.zone = int32_t(zone);
        e.group = int32_t(group);
        // Records beyond kMaxWho are still read but not stored; s_whoTotal keeps the total the
        // message reported.
        if (s_whoCount < kMaxWho) {
            s_who[s_whoCount++] = e;
        }
        if (chatOutput) {
            WriteWhoLine(e);
        }
    }
    // Sorting comes after the loop, so chat lines appear in message order while scripts see the
    // sorted list.
    QSortWho();
    if (chatOutput) {
        char format[256];
        QStrCopy(
            format,
            FrameScript_HasContext() ? FrameScript_GetText("WHO_NUM_RESULTS", int(count), FRAMESCRIPT_GENDER_NONE) : "",
            sizeof format);
        char line[256];
        QStrFormatText(line, sizeof line, format, count);
        CGChat::AddChatMessage(line, CHAT_MSG_SYSTEM, nullptr, 0, nullptr, nullptr, nullptr);
    } else {
        ChatSignal(CHATEVENT_WHO_LIST_UPDATE);
    }
    return 1;
}

int WhoisResponseHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    char text[256];
    ChatGetString(msg, text, sizeof text);
    if (!msg->IsOverrun()) {
        ConsoleWrite(text, DEFAULT_COLOR);
    }
    return 1;
}

// A count of -1 reports failure and 0 reports no match; otherwise each account is followed by its
// own list of names.
int ReverseWhoisResponseHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    int32_t count = 0;
    msg->Get(count);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (count == -1) {
        ConsoleWrite("RWhoIs failed\n", ERROR_COLOR);
        return 1;
    }
    if (count == 0) {
        ConsoleWrite("Not found\n", WARNING_COLOR);
        return 1;
    }
    for (int32_t i = 0; i < count && !msg->IsOverrun(); ++i) {
        char account[64];
        ChatGetString(msg, account, sizeof account);
        uint32_t characters = 0;
        uint32_t marked = 0;
        msg->Get(characters).Get(marked);
        if (msg->IsOverrun()) {
            break;
        }
        char line[128];
        QStrPrintf(line, sizeof line, "Account: %s\n", account);
        ConsoleWrite(line, DEFAULT_COLOR);
        // The position check ends the loop once the data is used up, even if the message announced
        // more characters. The name at index marked is written in the warning colour.
        for (uint32_t c = 0; c < characters && !msg->IsOverrun() && msg->Tell() < msg->Size(); ++c) {
            char name[48];
            ChatGetString(msg, name, sizeof name);
            QStrPrintf(line, sizeof line, "  %s\n", name);
            ConsoleWrite(line, c == marked ? WARNING_COLOR : DEFAULT_COLOR);
        }
    }
    return 1;
}

int ConsoleCommand_Whois(const char*, const char* arguments) {
    ChatSendStrings(CHATMSG_WHOIS, arguments != nullptr ? arguments : "");
    return 1;
}

void FriendList::SendWho(const char* filter) {
    // Room for 127 characters, the added space and the terminator. The copy limit of 128 includes
    // its own terminator, so longer filters are cut.
    char text[kFilterChars + 2];
    QStrCopy(text, filter, kFilterChars + 1);
    const uint32_t used = QStrLen(text);
    // The added space ends the last word, so the loop needs no separate step after it.
    text[used] = ' ';
    text[used + 1] = '\0';
    WHOQUERY q;
    // As large as text, and each character adds at most one here, so a word cannot outgrow it.
    char word[kFilterChars + 2];
    uint32_t length = 0;
    bool quoted = false;
    bool more = true;
    for (const char* p = text; *p != '\0' && more; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Quotes are dropped and merely switch whether spaces split words: "two words" stays one
        // word, and a quoted part can directly follow a tag.
        if (c == '"') {
            quoted = !quoted;
        } else if (isspace(c) && !quoted) {
            if (length > 0) {
                word[length] = '\0';
                more = Classify(q, word);
                length = 0;
            }
        } else {
            word[length++] = char(c);
        }
    }
    CDataStore msg;
    // The order of the fields is the message layout: levels, name and guild, masks, then zones and
    // words, each list preceded by its count.
    msg.Put(uint32_t(CHATMSG_WHO)).Put(q.minLevel).Put(q.maxLevel);
    msg.PutString(q.name).PutString(q.guild);
    msg.Put(q.raceMask).Put(q.classMask).Put(uint32_t(q.zones.size()));
    for (uint32_t zone : q.zones) {
        msg.Put(zone);
    }
    msg.Put(uint32_t(q.words.size()));
    for (const std::string& w : q.words) {
        msg.PutString(w.c_str());
    }
    msg.Finalize();
    ClientServices_Send(&msg);
}

int Script_SendWho(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SendWho(\"filter\")");
    }
    // Without friend list state no query is sent, and the script gets no sign of it.
    if (FriendListState() != nullptr) {
        FriendList::SendWho(lua_tostring(L, 1));
    }
    return 0;
}

// The first number is what GetWhoInfo can index; the second is the reported total, which can be
// larger.
int Script_GetNumWhoResults(lua_State* L) {
    lua_pushnumber(L, s_whoCount);
    lua_pushnumber(L, s_whoTotal);
    return 2;
}

int Script_GetWhoInfo(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetWhoInfo(index)");
    }
    const int32_t index = ChatScriptInteger(L, 1);
    // Script indexes start at 1. A miss still returns seven values, with 0 in the level's place
    // and nil elsewhere, so callers can unpack either result alike.
    if (index < 1 || uint32_t(index) > s_whoCount) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        for (int i = 0; i < 4; ++i) {
            lua_pushnil(L);
        }
        return 7;
    }
    const WhoEntry& e = s_who[index - 1];
    char unknown[64];
    QStrCopy(unknown, ChatText("UNKNOWN"), sizeof unknown);
    lua_pushstring(L, e.name);
    lua_pushstring(L, e.guild);
    lua_pushnumber(L, e.level);
    const char* race = SocialRaceName(e.race);
    const char* cls = SocialClassName(e.cls);
    const char* zone = SocialZoneName(e.zone);
    lua_pushstring(L, race ? race : unknown);
    lua_pushstring(L, cls ? cls : unknown);
    lua_pushstring(L, zone ? zone : unknown);
    static const char* const kGroup[] = {"no", "yes", "looking"};
    // The range check guards the three-entry array; another value from the message becomes nil.
    if (e.group >= 0 && e.group <= 2) {
        lua_pushstring(L, kGroup[e.group]);
    } else {
        lua_pushnil(L);
    }
    return 7;
}

// A nonzero flag makes OnWhoList signal the interface however few results arrive; a missing
// argument clears it.
int Script_SetWhoToUI(lua_State* L) {
    int64_t flag = 0;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        // A number that is no integer (NaN, out of range) is no flag: 0.
        s_whoToUI = FrameScript_ToInteger(lua_tonumber(L, 1), INT32_MIN, INT32_MAX, &flag) ? int32_t(flag) : 0;
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        s_whoToUI = StringToBOOL(lua_tostring(L, 1)) ? 1 : 0;
    } else {
        s_whoToUI = 0;
    }
    return 0;
}

int Script_SortWho(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usgae: SortWho(\"type\")");
    }
    static const char* const kNames[] = {"zone", "level", "class", "group", "name", "race", "guild"};
    // An unrecognised type sorts by name.
    uint32_t code = WHO_NAME;
    for (uint32_t i = 0; i < 7; ++i) {
        if (QStrCmpI(kNames[i], lua_tostring(L, 1)) == 0) {
            code = i;
        }
    }
    uint32_t at = 0;
    while (at < 7 && s_whoSortCriteria[at].code != code) {
        ++at;
    }
    // Choosing the criterion already in front flips its direction instead of moving it.
    if (at == 0) {
        s_whoSortCriteria[0].descending = !s_whoSortCriteria[0].descending;
    } else if (at < 7) {
        // The chosen criterion moves to the front with its direction kept, and those before it
        // shift down one: zone, level, class becomes class, zone, level. It is saved first because
        // the shift overwrites its place.
        const SORTCRITERION moved = s_whoSortCriteria[at];
        std::memmove(s_whoSortCriteria + 1, s_whoSortCriteria, at * sizeof(SORTCRITERION));
        s_whoSortCriteria[0] = moved;
    }
    QSortWho();
    ChatSignal(CHATEVENT_WHO_LIST_UPDATE);
    return 0;
}
