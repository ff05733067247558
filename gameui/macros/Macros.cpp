// The macro table: the account's macros by id, their order by name, the two
// macro files, the icon list and running a macro line by line through the
// interface's chat code; the macro script functions.

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "gameui/GameUIInternal.h"
#include "gameui/macros/Macros.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"

using namespace gameui;

namespace {

enum : uint32_t {
    EVENT_EXECUTE_CHAT_LINE = 364,
    EVENT_UPDATE_MACROS = 365,
};
constexpr int32_t kMacroAccountData = 2;
constexpr uint32_t kIconSlots = 100;
// Macro ids share an action slot's word with its kind bits: an id stays
// below them.
constexpr int32_t kMaxMacroId = 0x0FFFFFFF;
// A macro file larger than any 40 + n records the table could write is
// not a macro file.
constexpr uint64_t kMaxMacroFileBytes = 4u << 20;
constexpr const char* kIconFolder = "Interface\\Icons\\";
constexpr uint32_t kChatSystem = 9;

struct MACROSTATE {
    std::map<int32_t, MACRONODE> m_macros;  // by id
    std::vector<int32_t> m_sortedMacros;    // ids in the order by name
    std::vector<std::string> m_icons;
    MACROHOOKS hooks;
};

MACROSTATE& M() {
    static MACROSTATE s_state;
    return s_state;
}

// Highest id loaded or created during the program's run; never lowered.
int32_t m_maxMacroID = 0;

// The game interface's events stand only while it is built (the glue
// screens' script state has a table of its own).
bool EventsStand(uint32_t slot) {
    return CGGameUI::IsInitialized() && FrameScript_HasContext() && slot < FrameScript_GetEventCount();
}

void Signal(uint32_t slot) {
    if (EventsStand(slot)) {
        FrameScript_SignalEvent(slot);
    }
}

// Calls the function with each line of the text, split at carriage returns
// and line feeds, cut to the line limit; empty lines are skipped.
template <typename F>
void ForEachLine(const char* text, uint32_t size, F&& line) {
    uint32_t i = 0;
    while (i < size && text[i] != 0) {
        uint32_t start = i;
        while (i < size && text[i] != 0 && text[i] != '\r' && text[i] != '\n') {
            ++i;
        }
        uint32_t length = std::min(i - start, MACRO_LINE_CHARS - 1);
        if (length > 0) {
            char buffer[MACRO_LINE_CHARS];
            std::memcpy(buffer, text + start, length);
            buffer[length] = 0;
            line(buffer);
        }
        while (i < size && (text[i] == '\r' || text[i] == '\n')) {
            ++i;
        }
    }
}

// The next token of a header line: separators are skipped; with `quoted`
// a double quote opens a token that runs to the next double quote (so a
// name may hold blanks); any other token ends at a separator.
const char* NextToken(const char*& p, const char* separators, char* out, uint32_t size, bool quoted = false) {
    while (*p != 0 && std::strchr(separators, *p) != nullptr && !(quoted && *p == '"')) {
        ++p;
    }
    uint32_t n = 0;
    auto keep = [&](char c) {
        if (n + 1 < size) {
            out[n++] = c;
        }
    };
    if (quoted && *p == '"') {
        ++p;
        while (*p != 0 && *p != '"' && *p != '\r' && *p != '\n') {
            keep(*p++);
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p != 0 && std::strchr(separators, *p) == nullptr) {
            keep(*p++);
        }
    }
    out[n] = 0;
    return out;
}

// Orderings: macros by name ignoring case (equal names in no set order),
// by id (the order records are written in), icon names ignoring case.
bool QSortMacrosByName(int32_t a, int32_t b) { return QStrCmpI(M().m_macros.at(a).name, M().m_macros.at(b).name) < 0; }

bool QSortMacrosByID(int32_t a, int32_t b) { return a < b; }

bool QSortIcons(const std::string& a, const std::string& b) { return QStrCmpI(a.c_str(), b.c_str()) < 0; }

bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// A name the macro files can hold: not empty, without a double quote or a
// line break (either would change the header line when read back).
bool NameFits(const char* name) {
    return name != nullptr && name[0] != 0 && std::strchr(name, '"') == nullptr && !HasLineBreak(name);
}

// An icon name the header line can hold.
bool IconFits(const char* icon) { return std::strpbrk(icon, "\" \r\n") == nullptr; }

// A body line "END" would end the macro's record when the file is read
// back, losing the lines after it: the player is told.
void WarnOfEndLine(const char* name, const char* body) {
    bool found = false;
    ForEachLine(body, uint32_t(std::strlen(body)),
                [&](const char* line) { found = found || QStrCmpI(line, "END") == 0; });
    if (found) {
        char text[MACRO_NAME_CHARS + 128];
        QStrFormat(text, sizeof text,
                   "Macro \"%s\": its line END and the lines after it are not kept when it is saved.", name);
        AddChatLine(text, kChatSystem);
    }
}

int32_t CountServerMacros() {
    int32_t count = 0;
    for (const auto& [id, node] : M().m_macros) {
        count += node.local == 0 ? 1 : 0;
    }
    return count;
}

}  // namespace

int32_t CGUIMacros::m_macroRunning = 0;
int32_t CGUIMacros::m_numMacros = 0;
int32_t CGUIMacros::m_numServerMacros = 0;
int32_t CGUIMacros::m_numIcons = 0;

// --- life -----------------------------------------------------------------------

void CGUIMacros::Initialize() {
    m_numMacros = 0;
    m_numServerMacros = 0;
    m_numIcons = 0;
    m_macroRunning = 0;
}

/// Asks the account data for the macro files (now, or when they arrive).
void CGUIMacros::LoadMacros() { LoadAccountData(kMacroAccountData, LoadMacrosCallback, nullptr); }

/// Deletes every macro and the icon list; the highest id stays.
void CGUIMacros::Shutdown() {
    M().m_macros.clear();
    M().m_sortedMacros.clear();
    M().m_sortedMacros.shrink_to_fit();
    M().m_icons.clear();
    M().m_icons.shrink_to_fit();
    m_numMacros = 0;
    m_numServerMacros = 0;
    m_numIcons = 0;
}

void CGUIMacros::SetHooks(const MACROHOOKS* hooks) { M().hooks = hooks != nullptr ? *hooks : MACROHOOKS(); }

const MACROHOOKS& CGUIMacros::Hooks() { return M().hooks; }

// --- the table --------------------------------------------------------------------

/// Adds a macro; an empty name, or one the files cannot hold, makes none.
int32_t CGUIMacros::CreateMacro(const char* name, const char* icon, const char* body, int32_t local) {
    if (!NameFits(name)) {
        return 0;
    }
    if (m_numServerMacros >= MACRO_MAX_SERVER_MACROS) {
        local = 1;
    }
    int32_t id = m_maxMacroID;
    do {
        if (id >= kMaxMacroId) {
            return 0;
        }
        ++id;
    } while (M().m_macros.count(id) != 0);
    m_maxMacroID = id;
    MACRONODE& node = M().m_macros[id];
    node.id = id;
    QStrCopy(node.name, name, sizeof node.name);
    if (icon != nullptr && IconFits(icon)) {
        QStrCopy(node.icon, icon, sizeof node.icon);
    }
    if (body != nullptr) {
        QStrCopy(node.body, body, sizeof node.body);
        WarnOfEndLine(node.name, node.body);
    }
    node.local = local != 0 ? 1 : 0;
    ++m_numMacros;
    if (node.local == 0) {
        ++m_numServerMacros;
    }
    SortMacros();
    return id;
}

/// Changes the given parts of a macro and always its local flag; a macro
/// that would be the 41st server macro stays local.
int32_t CGUIMacros::EditMacro(int32_t id, const char* name, const char* icon, const char* body, int32_t local) {
    MACRONODE* node = FindMacro(id);
    if (node == nullptr) {
        return 0;
    }
    if (name != nullptr && NameFits(name)) {
        QStrCopy(node->name, name, sizeof node->name);
    }
    if (icon != nullptr && IconFits(icon)) {
        QStrCopy(node->icon, icon, sizeof node->icon);
    }
    if (body != nullptr) {
        QStrCopy(node->body, body, sizeof node->body);
        WarnOfEndLine(node->name, node->body);
    }
    int32_t wanted = local != 0 ? 1 : 0;
    if (wanted == 0 && node->local != 0 && m_numServerMacros >= MACRO_MAX_SERVER_MACROS) {
        wanted = 1;
    }
    node->local = wanted;
    m_numServerMacros = CountServerMacros();
    SortMacros();
    if (M().hooks.macroChanged != nullptr) {
        M().hooks.macroChanged(id);
    }
    return id;
}

void CGUIMacros::DeleteMacro(int32_t id) {
    auto it = M().m_macros.find(id);
    if (it == M().m_macros.end()) {
        return;
    }
    --m_numMacros;
    if (it->second.local == 0) {
        --m_numServerMacros;
    }
    M().m_macros.erase(it);
    if (M().hooks.macroDeleted != nullptr) {
        M().hooks.macroDeleted(id);
    }
    SortMacros();
}

MACRONODE* CGUIMacros::FindMacro(int32_t id) {
    auto it = M().m_macros.find(id);
    return it != M().m_macros.end() ? &it->second : nullptr;
}

/// The first macro of the name ignoring case, in the table's own order.
MACRONODE* CGUIMacros::FindMacro(const char* name) {
    if (name == nullptr || name[0] == 0) {
        return nullptr;
    }
    for (auto& [id, node] : M().m_macros) {
        if (QStrCmpI(node.name, name) == 0) {
            return &node;
        }
    }
    return nullptr;
}

MACRONODE* CGUIMacros::GetMacroByIndex(int32_t index) {
    if (index < 0 || uint32_t(index) >= M().m_sortedMacros.size()) {
        return nullptr;
    }
    return FindMacro(M().m_sortedMacros[size_t(index)]);
}

int32_t CGUIMacros::GetMacroIndex(const char* name) {
    const MACRONODE* node = FindMacro(name);
    if (node == nullptr) {
        return -1;
    }
    auto it = std::find(M().m_sortedMacros.begin(), M().m_sortedMacros.end(), node->id);
    return it != M().m_sortedMacros.end() ? int32_t(it - M().m_sortedMacros.begin()) : -1;
}

/// The icon's texture path; a macro without an icon gives the folder alone.
void CGUIMacros::GetFullIconPath(int32_t id, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const MACRONODE* node = FindMacro(id);
    if (node == nullptr) {
        buffer[0] = 0;
        return;
    }
    QStrFormat(buffer, size, "%s%s", kIconFolder, node->icon);
}

/// Fires EXECUTE_CHAT_LINE for each line of the macro's body in order; a
/// macro cannot start a macro. The lines are taken before the first runs,
/// so a line that changes or deletes the macro does not change this run.
void CGUIMacros::RunMacro(int32_t id) {
    const MACRONODE* node = FindMacro(id);
    if (node == nullptr || m_macroRunning != 0) {
        return;
    }
    std::vector<std::string> lines;
    ForEachLine(node->body, uint32_t(std::strlen(node->body)), [&](const char* line) { lines.emplace_back(line); });
    m_macroRunning = 1;
    for (const std::string& line : lines) {
        if (EventsStand(EVENT_EXECUTE_CHAT_LINE)) {
            FrameScript_SignalEvent(EVENT_EXECUTE_CHAT_LINE, "%s", line.c_str());
        }
    }
    m_macroRunning = 0;
}

/// Orders the macros by name ignoring case and tells the scripts.
void CGUIMacros::SortMacros() {
    std::vector<int32_t>& sorted = M().m_sortedMacros;
    sorted.clear();
    for (const auto& [id, node] : M().m_macros) {
        sorted.push_back(id);
    }
    std::stable_sort(sorted.begin(), sorted.end(), QSortMacrosByName);
    Signal(EVENT_UPDATE_MACROS);
}

// --- icons --------------------------------------------------------------------------

namespace {

bool IsMacroIconName(const char* name) {
    return QStrCmpI(name, "Ability_", 8) == 0 || QStrCmpI(name, "Spell_", 6) == 0;
}

// The list starts with room for 100 names and doubles as it fills.
void AddIcon(const char* name) { M().m_icons.emplace_back(name); }

int IconListArchiveCallback(const char* name, void*) {
    const uint32_t folder = uint32_t(std::strlen(kIconFolder));
    if (QStrCmpI(name, kIconFolder, folder) == 0 && IsMacroIconName(name + folder)) {
        AddIcon(name + folder);
    }
    return 1;
}

int IconListDirectoryCallback(const OS_FILE_DATA& data, void*) {
    if ((data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsMacroIconName(data.name)) {
        return 0;
    }
    std::string name = data.name;
    if (name.size() > 3 && QStrCmpI(name.c_str() + name.size() - 3, ".bz") == 0) {
        name.resize(name.size() - 3);
    }
    AddIcon(name.c_str());
    return 0;
}

}  // namespace

/// Lists the icons a macro may use: those of the interface archive and of
/// the loose icon folder whose names begin with "Ability_" or "Spell_",
/// sorted ignoring case, without repeats.
void CGUIMacros::LoadIcons() {
    std::vector<std::string>& icons = M().m_icons;
    icons.clear();
    icons.reserve(kIconSlots);
    m_numIcons = 0;
    if (QArchive* archive = GetDataArchive(6)) {
        QFile::List(archive, IconListArchiveCallback, nullptr);
    }
    OsFileList("Data\\Interface\\Icons\\", "*", IconListDirectoryCallback, nullptr, 0);
    std::stable_sort(icons.begin(), icons.end(), QSortIcons);
    auto last = std::unique(icons.begin(), icons.end(), [](const std::string& a, const std::string& b) {
        return QStrCmpI(a.c_str(), b.c_str()) == 0;
    });
    icons.erase(last, icons.end());
    m_numIcons = int32_t(icons.size());
}

const char* CGUIMacros::IconName(int32_t index) {
    return index >= 0 && index < m_numIcons && size_t(index) < M().m_icons.size() ? M().m_icons[size_t(index)].c_str()
                                                                                  : nullptr;
}

// --- the files ------------------------------------------------------------------------

/// Adds the macros of one file's text; malformed headers and their body
/// lines are skipped. The table is not emptied first.
void CGUIMacros::ReadMacroText(const char* text, uint32_t size, int32_t local) {
    MACRONODE* open = nullptr;
    std::string body;
    ForEachLine(text, size, [&](const char* line) {
        if (open != nullptr) {
            if (QStrCmpI(line, "END") == 0) {
                QStrCopy(open->body, body.c_str(), sizeof open->body);
                open = nullptr;
                body.clear();
            } else if (body.size() < MACRO_BODY_CHARS) {
                body += line;
                body += '\n';
            }
            return;
        }
        const char* p = line;
        char word[MACRO_LINE_CHARS];
        if (QStrCmpI(NextToken(p, " ", word, sizeof word), "MACRO") != 0) {
            return;
        }
        NextToken(p, " ", word, sizeof word);
        int32_t id = QStrToInt(word);
        if (id <= 0 || id > kMaxMacroId || M().m_macros.count(id) != 0) {
            return;
        }
        char name[MACRO_LINE_CHARS];
        if (NextToken(p, " \"\r\n", name, sizeof name, true)[0] == 0) {
            return;
        }
        char icon[MACRO_LINE_CHARS];
        NextToken(p, " \"\r\n", icon, sizeof icon);
        MACRONODE& node = M().m_macros[id];
        node.id = id;
        QStrCopy(node.name, name, sizeof node.name);
        QStrCopy(node.icon, icon, sizeof node.icon);
        m_maxMacroID = std::max(m_maxMacroID, id);
        ++m_numMacros;
        if (local != 0 || m_numServerMacros >= MACRO_MAX_SERVER_MACROS) {
            node.local = 1;
        } else {
            ++m_numServerMacros;
        }
        open = &node;
        body.clear();
    });
}

/// The records of the macros of one file, in ascending id order.
std::string CGUIMacros::MacroText(int32_t local) {
    std::vector<int32_t> ids;
    for (const auto& [id, node] : M().m_macros) {
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end(), QSortMacrosByID);
    std::string out;
    for (int32_t id : ids) {
        const MACRONODE& node = M().m_macros.at(id);
        if ((node.local != 0) != (local != 0)) {
            continue;
        }
        // The header is one line of the file: an icon that would carry it
        // past the line limit is cut where a reader would cut it.
        char header[MACRO_RECORD_BYTES];
        QStrFormat(header, sizeof header, "MACRO %d \"%s\" %s", id, node.name, node.icon);
        std::string record = header;
        if (record.size() > MACRO_LINE_CHARS - 1) {
            record.resize(MACRO_LINE_CHARS - 1);
        }
        record += '\n';
        // A body line END would end the record when read back: the record
        // ends there, and the lines after it are not written, so none of
        // them can be read as a record of its own.
        bool ended = false;
        ForEachLine(node.body, uint32_t(std::strlen(node.body)), [&](const char* line) {
            ended = ended || QStrCmpI(line, "END") == 0;
            if (!ended) {
                record += line;
                record += '\n';
            }
        });
        record += "END\n";
        if (record.size() > MACRO_RECORD_BYTES - 1) {
            record.resize(MACRO_RECORD_BYTES - 1);
        }
        out += record;
    }
    return out;
}

namespace {

// A macro file's text; empty for a missing, empty or oversized file. A
// read that stops short keeps what it got: the records before the break
// stand, and a record cut by it keeps its name with an empty body.
std::string ReadWhole(HOSFILE__* file) {
    uint64_t size = file != nullptr ? OsGetFileSize(file) : 0;
    if (size == 0 || size > kMaxMacroFileBytes) {
        return std::string();
    }
    std::string text(size_t(size), '\0');
    uint32_t read = 0;
    if (!OsReadFile(file, text.data(), uint32_t(size), &read)) {
        read = 0;
    }
    text.resize(std::min<size_t>(read, text.size()));
    return text;
}

void WriteWhole(HOSFILE__* file, const std::string& text) {
    if (file == nullptr) {
        return;
    }
    uint32_t written = 0;
    OsWriteFile(file, text.data(), uint32_t(text.size()), &written);
}

}  // namespace

/// Reads the cache file (server macros), then the local file.
void CGUIMacros::LoadMacrosCallback(HOSFILE__* local, HOSFILE__* cache, void*) {
    std::string text = ReadWhole(cache);
    ReadMacroText(text.data(), uint32_t(text.size()), 0);
    text = ReadWhole(local);
    ReadMacroText(text.data(), uint32_t(text.size()), 1);
    SortMacros();
}

/// Writes the server macros to the cache file and the local ones to the
/// local file; a missing file is skipped.
void CGUIMacros::SaveMacrosCallback(HOSFILE__* local, HOSFILE__* cache, void*) {
    WriteWhole(cache, MacroText(0));
    WriteWhole(local, MacroText(1));
}

// --- by position, for the action bar -----------------------------------------------------

int32_t MacroIdByIndex(int32_t index) {
    const MACRONODE* node = CGUIMacros::GetMacroByIndex(index - 1);
    return node != nullptr ? node->id : 0;
}

bool MacroInfoByIndex(int32_t index, std::string* name, std::string* texture, std::string* body) {
    const MACRONODE* node = CGUIMacros::GetMacroByIndex(index - 1);
    if (node == nullptr) {
        return false;
    }
    if (name != nullptr) {
        *name = node->name;
    }
    if (texture != nullptr) {
        char path[MACRO_ICON_CHARS + 32];
        CGUIMacros::GetFullIconPath(node->id, path, sizeof path);
        *texture = path;
    }
    if (body != nullptr) {
        *body = node->body;
    }
    return true;
}

void RunMacroByIndex(int32_t index) {
    if (int32_t id = MacroIdByIndex(index)) {
        CGUIMacros::RunMacro(id);
    }
}

// --- script functions ------------------------------------------------------------------

namespace {

// A script's local flag: a number (non-zero is local) or a string read as
// a boolean; anything else is not local.
int32_t LocalArg(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        return lua_tonumber(L, index) != 0.0 ? 1 : 0;
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        return StringToBOOL(lua_tostring(L, index)) ? 1 : 0;
    }
    return 0;
}

// The 0-based position of a 1-based script index (fraction cut off); -1
// for NaN or a number beyond any list.
int32_t Position(lua_State* L, int index) {
    int64_t value = 0;
    if (!FrameScript_ToInteger(lua_tonumber(L, index), -1000000000, 1000000000, &value)) {
        return -1;
    }
    return int32_t(value) - 1;
}

// The icon name of a 1-based icon index, building the list when it is
// empty; null out of range.
const char* IconArg(lua_State* L, int index) {
    if (CGUIMacros::NumIcons() == 0) {
        CGUIMacros::LoadIcons();
    }
    return CGUIMacros::IconName(Position(L, index));
}

int Script_CreateMacro(lua_State* L) {
    if (!lua_isstring(L, 1) || lua_type(L, 2) != LUA_TNUMBER) {
        luaL_error(L, "Usage: CreateMacro(name, icon, body, local)");
    }
    const char* icon = IconArg(L, 2);
    const char* body = lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr;
    CGUIMacros::CreateMacro(lua_tostring(L, 1), icon, body, LocalArg(L, 4));
    return 0;
}

int Script_SaveMacros(lua_State*) {
    SaveAccountData(kMacroAccountData, CGUIMacros::SaveMacrosCallback, nullptr);
    return 0;
}

int Script_GetNumMacros(lua_State* L) {
    lua_pushnumber(L, CGUIMacros::NumMacros());
    return 1;
}

int Script_GetMacroInfo(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: GetMacroInfo(index)");
    }
    const MACRONODE* node = CGUIMacros::GetMacroByIndex(Position(L, 1));
    if (node == nullptr) {
        for (int i = 0; i < 4; ++i) {
            lua_pushnil(L);
        }
        return 4;
    }
    lua_pushstring(L, node->name);
    if (node->icon[0] != 0) {
        char path[MACRO_ICON_CHARS + 32];
        CGUIMacros::GetFullIconPath(node->id, path, sizeof path);
        lua_pushstring(L, path);
    } else {
        lua_pushnil(L);
    }
    lua_pushstring(L, node->body);
    if (node->local != 0) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 4;
}

int Script_DeleteMacro(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: DeleteMacro(index)");
    }
    if (const MACRONODE* node = CGUIMacros::GetMacroByIndex(Position(L, 1))) {
        CGUIMacros::DeleteMacro(node->id);
    }
    return 0;
}

int Script_EditMacro(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: EditMacro(index, name, icon, body, local)");
    }
    const MACRONODE* node = CGUIMacros::GetMacroByIndex(Position(L, 1));
    if (node == nullptr) {
        return 0;
    }
    const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    const char* icon = lua_type(L, 3) == LUA_TNUMBER ? IconArg(L, 3) : nullptr;
    const char* body = lua_isstring(L, 4) ? lua_tostring(L, 4) : nullptr;
    CGUIMacros::EditMacro(node->id, name, icon, body, LocalArg(L, 5));
    return 0;
}

int Script_GetNumMacroIcons(lua_State* L) {
    if (CGUIMacros::NumIcons() == 0) {
        CGUIMacros::LoadIcons();
    }
    lua_pushnumber(L, CGUIMacros::NumIcons());
    return 1;
}

int Script_GetMacroIconInfo(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: GetMacroIconInfo(index)");
    }
    const char* icon = CGUIMacros::IconName(Position(L, 1));
    if (icon == nullptr) {
        lua_pushstring(L, "");
        return 1;
    }
    std::string path = std::string(kIconFolder) + icon;
    lua_pushstring(L, path.c_str());
    return 1;
}

int Script_PickupMacro(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: PickupMacro(index)");
    }
    if (const MACRONODE* node = CGUIMacros::GetMacroByIndex(Position(L, 1))) {
        CursorSetMacro(node->id);
    }
    return 0;
}

int Script_GetMacroIndexByName(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: GetMacroIndexByName(name)");
    }
    lua_pushnumber(L, CGUIMacros::GetMacroIndex(lua_tostring(L, 1)) + 1);
    return 1;
}

const GAMEUISCRIPTFUNCTION kMacroFunctions[] = {
    {"CreateMacro", Script_CreateMacro},           {"SaveMacros", Script_SaveMacros},
    {"GetNumMacros", Script_GetNumMacros},         {"GetMacroInfo", Script_GetMacroInfo},
    {"DeleteMacro", Script_DeleteMacro},           {"EditMacro", Script_EditMacro},
    {"GetNumMacroIcons", Script_GetNumMacroIcons}, {"GetMacroIconInfo", Script_GetMacroIconInfo},
    {"PickupMacro", Script_PickupMacro},           {"GetMacroIndexByName", Script_GetMacroIndexByName},
};

}  // namespace

void UIMacrosRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kMacroFunctions);
}

void UIMacrosUnegisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kMacroFunctions);
}
