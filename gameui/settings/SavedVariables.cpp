// Saved variables: script globals named for saving are written at every
// tear-down of the interface as "name = value" lines to the account's
// SavedVariables.lua and assigned back when the interface is built again.
//
// The file is read as data, never run: the reader takes exactly the forms
// the writer makes (and those older writers made) - nil, booleans, numbers,
// quoted strings with their escapes, and tables of [key] = value fields -
// so a file cannot call a function or allocate without bound.

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "gameui/GameUIInternal.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

constexpr int kMaxDepth = 128;
constexpr uint32_t kNameChars = 256;

// --- the registry --------------------------------------------------------------

std::vector<std::string>& Names() {
    static std::vector<std::string> s_names;
    return s_names;
}

// --- the writer ----------------------------------------------------------------

struct WRITER {
    lua_State* L;
    void (*out)(const char* bytes, uint32_t size, void* param);
    void* param;
    int tablesOpen;  // the stack positions of the tables being written, as a table
};

void Put(WRITER& w, const char* text) { w.out(text, uint32_t(std::strlen(text)), w.param); }

void PutBytes(WRITER& w, const char* bytes, size_t size) { w.out(bytes, uint32_t(size), w.param); }

void Indent(WRITER& w, int depth) {
    for (int i = 0; i < depth && i < kMaxDepth; ++i) {
        Put(w, "\t");
    }
}

void PutNumber(WRITER& w, double v) {
    char text[48];
    if (std::isnan(v)) {
        Put(w, "nil");
        return;
    }
    if (std::isinf(v)) {
        Put(w, v > 0 ? "1e999" : "-1e999");
        return;
    }
    std::snprintf(text, sizeof text, "%.17g", v);
    Put(w, text);
}

// The whole string between quotes; the bytes a quoted string cannot hold as
// they are become escapes.
void PutString(WRITER& w, const char* s, size_t size) {
    std::string text;
    text.reserve(size + 2);
    text += '"';
    for (size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\%03u", unsigned(c));
                    text += escape;
                } else {
                    text += char(c);
                }
                break;
        }
    }
    text += '"';
    PutBytes(w, text.data(), text.size());
}

// Whether a key can be written so that it reads back as the same key.
bool WritableKey(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
        case LUA_TBOOLEAN: return true;
        case LUA_TNUMBER: return std::isfinite(lua_tonumber(L, index)) != 0;
        default: return false;
    }
}

void PutValue(WRITER& w, int index, int depth);

void PutTable(WRITER& w, int index, int depth) {
    lua_State* L = w.L;
    // A table already open in this descent is written as nil: a cycle is
    // written once.
    lua_pushvalue(L, index);
    lua_rawget(L, w.tablesOpen);
    bool open = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (open || depth > kMaxDepth || !lua_checkstack(L, 8)) {
        Put(w, "nil");
        return;
    }
    lua_pushvalue(L, index);
    lua_pushboolean(L, 1);
    lua_rawset(L, w.tablesOpen);
    Put(w, "{\n");
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        int value = lua_gettop(L);
        int key = value - 1;
        if (WritableKey(L, key)) {
            Indent(w, depth);
            Put(w, "[");
            PutValue(w, key, depth + 1);
            Put(w, "] = ");
            PutValue(w, value, depth + 1);
            Put(w, ",\n");
        }
        lua_pop(L, 1);
    }
    Indent(w, depth - 1);
    Put(w, "}");
    lua_pushvalue(L, index);
    lua_pushnil(L);
    lua_rawset(L, w.tablesOpen);
}

void PutValue(WRITER& w, int index, int depth) {
    lua_State* L = w.L;
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: Put(w, lua_toboolean(L, index) ? "true" : "false"); break;
        case LUA_TNUMBER: PutNumber(w, lua_tonumber(L, index)); break;
        case LUA_TSTRING: {
            size_t size = 0;
            const char* s = lua_tolstring(L, index, &size);
            PutString(w, s, size);
            break;
        }
        case LUA_TTABLE: PutTable(w, index, depth); break;
        default: Put(w, "nil"); break;
    }
}

// --- the reader ----------------------------------------------------------------

struct READER {
    lua_State* L;
    const char* p;
    const char* end;
    bool failed;
};

void SkipSpace(READER& r) {
    while (r.p < r.end) {
        char c = *r.p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++r.p;
        } else if (c == '-' && r.p + 1 < r.end && r.p[1] == '-') {
            while (r.p < r.end && *r.p != '\n') {
                ++r.p;
            }
        } else {
            break;
        }
    }
}

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A name at the cursor into the buffer; false when there is none.
bool ReadName(READER& r, char* out, uint32_t size) {
    if (r.p >= r.end || !IsNameStart(*r.p)) {
        return false;
    }
    uint32_t n = 0;
    while (r.p < r.end && IsNameChar(*r.p)) {
        if (n + 1 >= size) {
            return false;
        }
        out[n++] = *r.p++;
    }
    out[n] = 0;
    return true;
}

bool Expect(READER& r, char c) {
    SkipSpace(r);
    if (r.p < r.end && *r.p == c) {
        ++r.p;
        return true;
    }
    r.failed = true;
    return false;
}

bool ReadString(READER& r) {
    char quote = *r.p++;
    std::string text;
    while (r.p < r.end && *r.p != quote) {
        char c = *r.p++;
        if (c == '\n') {
            return false;  // a quoted string ends on its line
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (r.p >= r.end) {
            return false;
        }
        char e = *r.p++;
        switch (e) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case 'a': text += '\a'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'v': text += '\v'; break;
            case '\n':  // the older writers' escaped line feed
                text += '\n';
                break;
            default:
                if (e >= '0' && e <= '9') {
                    int value = e - '0';
                    for (int i = 0; i < 2 && r.p < r.end && *r.p >= '0' && *r.p <= '9'; ++i) {
                        value = value * 10 + (*r.p++ - '0');
                    }
                    if (value > 255) {
                        return false;
                    }
                    text += char(value);
                } else {
                    text += e;
                }
                break;
        }
    }
    if (r.p >= r.end) {
        return false;
    }
    ++r.p;
    lua_pushlstring(r.L, text.data(), text.size());
    return true;
}

bool ReadNumber(READER& r) {
    char text[64];
    uint32_t n = 0;
    const char* start = r.p;
    while (r.p < r.end && n + 1 < sizeof text &&
           ((*r.p >= '0' && *r.p <= '9') || *r.p == '.' || *r.p == 'e' || *r.p == 'E' || *r.p == 'x' || *r.p == 'X' ||
            ((*r.p == '-' || *r.p == '+') && r.p > start && (r.p[-1] == 'e' || r.p[-1] == 'E')) ||
            (*r.p >= 'a' && *r.p <= 'f') || (*r.p >= 'A' && *r.p <= 'F'))) {
        text[n++] = *r.p++;
    }
    text[n] = 0;
    if (n == 0) {
        return false;
    }
    char* stop = nullptr;
    double value = std::strtod(text, &stop);
    if (stop == text || *stop != 0) {
        return false;
    }
    lua_pushnumber(r.L, value);
    return true;
}

bool ReadValue(READER& r, int depth);

bool ReadTable(READER& r, int depth) {
    lua_State* L = r.L;
    if (depth > kMaxDepth || !lua_checkstack(L, 8)) {
        return false;
    }
    ++r.p;  // {
    lua_newtable(L);
    int table = lua_gettop(L);
    double next = 1;
    for (;;) {
        SkipSpace(r);
        if (r.p >= r.end) {
            return false;
        }
        if (*r.p == '}') {
            ++r.p;
            return true;
        }
        if (*r.p == '[') {
            ++r.p;
            SkipSpace(r);
            if (!ReadValue(r, depth + 1) || !Expect(r, ']') || !Expect(r, '=')) {
                return false;
            }
            SkipSpace(r);
            if (!ReadValue(r, depth + 1)) {
                return false;
            }
        } else if (IsNameStart(*r.p)) {
            const char* mark = r.p;
            char name[kNameChars];
            if (!ReadName(r, name, sizeof name)) {
                return false;
            }
            SkipSpace(r);
            if (r.p < r.end && *r.p == '=') {
                ++r.p;
                SkipSpace(r);
                lua_pushstring(L, name);
                if (!ReadValue(r, depth + 1)) {
                    return false;
                }
            } else {
                r.p = mark;
                lua_pushnumber(L, next++);
                if (!ReadValue(r, depth + 1)) {
                    return false;
                }
            }
        } else {
            lua_pushnumber(L, next++);
            if (!ReadValue(r, depth + 1)) {
                return false;
            }
        }
        // A nil key (or a NaN) cannot be stored; the field is dropped.
        if (lua_isnil(L, -2) || (lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2)))) {
            lua_pop(L, 2);
        } else {
            lua_rawset(L, table);
        }
        SkipSpace(r);
        if (r.p < r.end && (*r.p == ',' || *r.p == ';')) {
            ++r.p;
        }
    }
}

// One value pushed on the stack; false (with nothing more pushed by this
// value) when the text holds none.
bool ReadValue(READER& r, int depth) {
    SkipSpace(r);
    if (r.p >= r.end) {
        return false;
    }
    char c = *r.p;
    if (c == '"' || c == '\'') {
        return ReadString(r);
    }
    if (c == '{') {
        return ReadTable(r, depth);
    }
    if (c == '-') {
        ++r.p;
        SkipSpace(r);
        if (!ReadNumber(r)) {
            return false;
        }
        lua_pushnumber(r.L, -lua_tonumber(r.L, -1));
        lua_remove(r.L, -2);
        return true;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
        return ReadNumber(r);
    }
    char word[8];
    if (!ReadName(r, word, sizeof word)) {
        return false;
    }
    if (std::strcmp(word, "nil") == 0) {
        lua_pushnil(r.L);
    } else if (std::strcmp(word, "true") == 0) {
        lua_pushboolean(r.L, 1);
    } else if (std::strcmp(word, "false") == 0) {
        lua_pushboolean(r.L, 0);
    } else {
        return false;
    }
    return true;
}

struct FILEOUT {
    HOSFILE__* file;
    bool ok;
};

void FileOut(const char* bytes, uint32_t size, void* param) {
    auto* out = static_cast<FILEOUT*>(param);
    uint32_t written = 0;
    out->ok = out->ok && OsWriteFile(out->file, bytes, size, &written) && written == size;
}

}  // namespace

/// Assigns the globals a saved-variables text names; stops at the first
/// thing it cannot read (what came before stays assigned).
bool SavedVariablesRead(lua_State* L, const char* text, uint32_t size, const char* chunkName) {
    READER r{L, text, text + size, false};
    int top = lua_gettop(L);
    bool ok = true;
    for (;;) {
        SkipSpace(r);
        if (r.p >= r.end) {
            break;
        }
        char name[kNameChars];
        if (!ReadName(r, name, sizeof name) || !Expect(r, '=')) {
            ok = false;
            break;
        }
        if (!ReadValue(r, 1)) {
            ok = false;
            break;
        }
        lua_setglobal(L, name);
        lua_settop(L, top);
        SkipSpace(r);
        if (r.p < r.end && *r.p == ';') {
            ++r.p;
        }
    }
    lua_settop(L, top);
    if (!ok) {
        ConsolePrintf("%s: cannot read the saved variables at byte %u", chunkName != nullptr ? chunkName : "",
                      uint32_t(r.p - text));
    }
    return ok;
}

/// Writes the named globals that are not nil, each on a line of its own.
void SavedVariablesWrite(lua_State* L, const char* const* names, uint32_t count,
                         void (*out)(const char* bytes, uint32_t size, void* param), void* param) {
    int top = lua_gettop(L);
    lua_newtable(L);
    WRITER w{L, out, param, lua_gettop(L)};
    for (uint32_t i = 0; i < count; ++i) {
        lua_getglobal(L, names[i]);
        if (!lua_isnil(L, -1)) {
            Put(w, "\n");
            Put(w, names[i]);
            Put(w, " = ");
            PutValue(w, lua_gettop(L), 1);
        }
        lua_pop(L, 1);
    }
    Put(w, "\n");
    lua_settop(L, top);
}

/// Adds the name unless it is there already (names differ by case).
void CGGameUI::RegisterSavedVariable(const char* name) {
    if (name == nullptr || name[0] == 0) {
        return;
    }
    for (const std::string& known : Names()) {
        if (known == name) {
            return;
        }
    }
    Names().push_back(name);
}

void CGGameUI::ClearSavedVariables() { Names().clear(); }

/// Writes the file in the account's folder, through a temporary file
/// renamed over the old one; nothing without a fit account name.
void CGGameUI::SaveSavedVariables() {
    const char* account = ClientServices_GetAccountName();
    if (!GameUINameIsPathPart(account) || !FrameScript_HasContext()) {
        return;
    }
    char folder[OS_PATH_CHARS];
    QStrFormat(folder, sizeof folder, "XVR\\Account\\%s", account);
    if (!OsDirectoryExists(folder)) {
        OsCreateDirectory(folder, 1);
    }
    char path[OS_PATH_CHARS];
    QStrFormat(path, sizeof path, "%s\\SavedVariables.lua", folder);
    char temp[OS_PATH_CHARS];
    QStrFormat(temp, sizeof temp, "%s.tmp", path);
    HOSFILE__* file = OsCreateFile(temp, OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL, 0);
    if (file == nullptr) {
        return;
    }
    std::vector<const char*> names;
    for (const std::string& name : Names()) {
        names.push_back(name.c_str());
    }
    FILEOUT out{file, true};
    SavedVariablesWrite(FrameScript_GetContext(), names.data(), uint32_t(names.size()), FileOut, &out);
    OsCloseFile(file);
    // A file that could not be written whole leaves the old one in place.
    if (!out.ok || !OsMoveFile(temp, path)) {
        OsDeleteFile(temp);
    }
    QFile::RebuildHash();
}
