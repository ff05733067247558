// Key strings from key and mouse events, running the command bound to a
// key, binding and unbinding keys, the account's bindings file, and the
// binding script functions.

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/Quarn.h"
#include "events/Events.h"
#include "gameui/GameUI.h"
#include "gameui/bindings/KeyBindings.h"
#include "net/NetClient.h"
#include "screen/Screen.h"
#include "ui/FrameScript.h"

namespace {

// Turns input into running commands and edits the key table. An event becomes a key string such as
// ALT-SHIFT-BUTTON2, ExecKey finds its binding, and ExecCommand runs that command's script with
// the global keystate set. Bind is the one way entries are added, whether from script, the console
// or a saved text, and it keeps each command's keys numbered from 0 without gaps. BindingsText and
// ApplyBindingsText turn the table to text and back for the account's file, with a default console
// file as the fallback. Commands must be loaded before bindings, because Bind keeps no entry for
// an unknown command.
constexpr uint32_t EVENT_UPDATE_BINDINGS = 358;
constexpr int32_t kNoKey = 780;
constexpr uint32_t kCommandChars = 80;
// Holds the longest line BindingsText makes for a Binding node's name: 5 for "bind ", 31 for the
// key, a space, 79 for the name, the newline and the terminator come to 118.
constexpr uint32_t kLineChars = 128;

struct MODIFIERROW {
    uint32_t bit;
    const char* prefix;
};
// The bit is a position, not a mask: ALT- is tested with 1 << 2, which is 4.
const MODIFIERROW kModifiers[] = {{0, "SHIFT-"}, {1, "CTRL-"}, {2, "ALT-"}};

struct KEYNAME {
    int32_t code;
    const char* name;
};

// The key's name as the input layer spells it for bindings and the console.
void KeyName(int32_t code, char* out, uint32_t size) { QStrCopy(out, KeyGetName(code), size); }

// Modifier prefixes then the name; null when it does not fit.
char* Compose(uint32_t modifiers, const char* name, char* buffer, uint32_t size) {
    std::string text;
    // Counting down gives the fixed order ALT-, CTRL-, SHIFT-, so modifiers 5 and the name F1 give
    // ALT-SHIFT-F1. A binding must be written in the same order to match, as FindBinding compares
    // whole strings.
    for (int i = 2; i >= 0; --i) {
        if (modifiers & (1u << kModifiers[i].bit)) {
            text += kModifiers[i].prefix;
        }
    }
    text += name;
    if (buffer == nullptr || text.size() + 1 > size) {
        return nullptr;
    }
    QStrCopy(buffer, text.c_str(), size);
    return buffer;
}

CGUIBindings* Active() { return CGUIBindings::GetActive(); }

void SignalUpdateBindings() {
    if (CGGameUI::IsInitialized() && FrameScript_HasContext() && EVENT_UPDATE_BINDINGS < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(EVENT_UPDATE_BINDINGS);
    }
}

// --- script functions ---------------------------------------------------------

int Script_GetNumBindings(lua_State* L) {
    // The count takes in header entries, since they hold visible indexes too, and leaves out
    // hidden commands.
    lua_pushnumber(L, Active() != nullptr ? Active()->GetNumCommands() : 0);
    return 1;
}

int Script_GetBinding(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: GetBinding(index)");
    }
    CGUIBindings* b = Active();
    uint32_t index = 0;
    if (b == nullptr || b->GetNumCommands() <= 0 ||
        !FrameScript_ToIndex(lua_tonumber(L, 1), uint32_t(b->GetNumCommands()), &index)) {
        luaL_error(L, "GetBinding: index out of range");
    }
    // Scripts count from 1 and the table from 0: GetBinding(1) reads index 0.
    const KEYCOMMAND* command = b->CommandByIndex(int32_t(index) - 1);
    if (command == nullptr) {
        return 0;
    }
    lua_pushstring(L, command->name.c_str());
    std::vector<const KEYBINDING*> keys = b->KeysOf(command->name.c_str());
    // Lua promises a C function only 20 free stack slots, and a command can have more keys than
    // that.
    lua_checkstack(L, int(keys.size()) + 1);
    for (const KEYBINDING* key : keys) {
        lua_pushstring(L, key->key.c_str());
    }
    return 1 + int(keys.size());
}

int Script_SetBinding(lua_State* L) {
    // lua_isstring also accepts numbers, so SetBinding(1, "COMMAND") binds the key "1".
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: SetBinding(\"KEY\"[, \"COMMAND\"])");
    }
    const char* command = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    if (Active() != nullptr && Active()->Bind(lua_tostring(L, 1), command)) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_GetBindingKey(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: GetBindingKey(\"COMMAND\")");
    }
    if (Active() == nullptr) {
        return 0;
    }
    std::vector<const KEYBINDING*> keys = Active()->KeysOf(lua_tostring(L, 1));
    lua_checkstack(L, int(keys.size()) + 1);
    for (const KEYBINDING* key : keys) {
        lua_pushstring(L, key->key.c_str());
    }
    return int(keys.size());
}

int Script_GetBindingAction(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: GetBindingAction(\"KEY\")");
    }
    const char* action = Active() != nullptr ? Active()->GetCommandAction(lua_tostring(L, 1)) : nullptr;
    lua_pushstring(L, action != nullptr ? action : "");
    return 1;
}

int Script_RunBinding(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: RunBinding(\"COMMAND\")");
    }
    bool up = lua_isstring(L, 2) && QStrCmpI(lua_tostring(L, 2), "up") == 0;
    if (Active() != nullptr) {
        std::string command = lua_tostring(L, 1);
        Active()->ExecCommand(command.c_str(), OsGetAsyncTimeMsPrecise(), up ? 0 : 1);
    }
    return 0;
}

int Script_ResetBindings(lua_State*) {
    CGUIBindings::LoadBindings();
    return 0;
}

int Script_DefaultBindings(lua_State*) {
    CGUIBindings::LoadDefaultBindings();
    return 0;
}

int Script_SaveBindings(lua_State*) {
    SaveAccountData(1, CGUIBindings::SaveBindingsCallback, nullptr);
    SignalUpdateBindings();
    return 0;
}

struct SCRIPTROW {
    const char* name;
    lua_CFunction function;
};
// One table serves both registering and unregistering, so a function added here is covered by
// both.
const SCRIPTROW kBindingFunctions[] = {
    {"GetNumBindings", Script_GetNumBindings},
    {"GetBinding", Script_GetBinding},
    {"SetBinding", Script_SetBinding},
    {"GetBindingKey", Script_GetBindingKey},
    {"GetBindingAction", Script_GetBindingAction},
    {"RunBinding", Script_RunBinding},
    {"ResetBindings", Script_ResetBindings},
    {"DefaultBindings", Script_DefaultBindings},
    {"SaveBindings", Script_SaveBindings},
};

}  // namespace

/// The key string of a key event; null for menu input or when it does not
/// fit.
char* CGUIBindings::KeyEventToString(const CKeyEvent& event, char* buffer, uint32_t size) {
    if (event.data.repeat >= 2) {
        return nullptr;
    }
    int32_t code = int32_t(event.data.key);
    uint32_t modifiers = event.data.metaKeyState & 7u;
    // Codes 0 to 2 are treated as the modifier keys themselves, at the positions kModifiers uses,
    // and such a key drops its own prefix. Code 0 with state 3 leaves 2, so the string is CTRL-
    // and the key's name rather than CTRL-SHIFT- and the name.
    if (code >= 0 && code <= 2) {
        modifiers &= ~(1u << code);
    }
    char name[KEYSTRING_CHARS];
    KeyName(code, name, sizeof name);
    return Compose(modifiers, name, buffer, size);
}

/// The key string of a mouse button or wheel event; null for any other.
char* CGUIBindings::MouseEventToString(const CMouseEvent& event, char* buffer, uint32_t size) {
    char name[KEYSTRING_CHARS];
    if (event.m_kind == UIEVENT_MOUSEWHEEL) {
        QStrCopy(name, event.data.wheelDistance < 0 ? "MOUSEWHEELDOWN" : "MOUSEWHEELUP", sizeof name);
    } else if (event.m_kind == UIEVENT_MOUSEDOWN || event.m_kind == UIEVENT_MOUSEUP) {
        uint32_t button = event.data.button;
        // A value that is not a single bit names no button.
        if (button == 0 || (button & (button - 1)) != 0) {
            return nullptr;
        }
        // n becomes the set bit's position counted from 1. Button value 4 gives n 3 and becomes
        // BUTTON2, 2 gives BUTTON3, and 8 stays BUTTON4.
        uint32_t n = 1;
        while ((button >> (n - 1)) != 1) {
            ++n;
        }
        // The right button is the second, the middle one the third.
        uint32_t number = n == 2 ? 3 : n == 3 ? 2 : n;
        QStrFormat(name, sizeof name, "BUTTON%d", int32_t(number));
    } else {
        return nullptr;
    }
    return Compose(event.data.metaKeyState & 7u, name, buffer, size);
}

/// Runs the command bound to the key string (falling back to the string
/// without its first modifier); 1 when a command ran.
int CGUIBindings::ExecKey(const char* key, uint32_t time, int down) {
    if (key == nullptr || key[0] == 0) {
        return 0;
    }
    KEYBINDING* binding = FindBinding(key);
    if (binding == nullptr) {
        // Only one prefix is dropped, and only once: ALT-SHIFT-F1 falls back to SHIFT-F1, never to
        // F1.
        if (const char* dash = std::strchr(key, '-')) {
            binding = FindBinding(dash + 1);
        }
    }
    if (binding == nullptr) {
        return 0;
    }
    // The command may rebind keys and free the binding.
    char command[kCommandChars];
    QStrCopy(command, binding->command.c_str(), sizeof command);
    // Marks the command as run by a key; RunBinding calls ExecCommand directly and does not set
    // it.
    m_executingKey = 1;
    int ran = ExecCommand(command, time, down);
    m_executingKey = 0;
    return ran;
}

/// Runs a command's script with keystate "down" or "up".
int CGUIBindings::ExecCommand(const char* name, uint32_t time, int down) {
    const KEYCOMMAND* command = name != nullptr && name[0] != 0 ? FindCommand(name) : nullptr;
    if (command == nullptr || (down == 0 && !command->runOnUp) || !FrameScript_HasContext()) {
        return 0;
    }
    int32_t script = command->script;
    lua_State* L = FrameScript_GetContext();
    // keystate is set only for the length of the run: the script reads it to tell a press from a
    // release, and the nil below removes it.
    lua_pushstring(L, down != 0 ? "down" : "up");
    lua_setglobal(L, "keystate");
    // A body that did not compile (-1) fails in the script host as any
    // script error does, so the player hears of it.
    if (script != 0) {
        // Skipped for a header entry, whose script is 0, though the result is still 1. The time is
        // passed to the script as its one argument.
        FrameScript_Execute(script, nullptr, "%u", time);
    }
    lua_pushnil(L);
    lua_setglobal(L, "keystate");
    return 1;
}

/// Binds the key to the command (null or empty unbinds); 1 when bound or
/// when there was nothing to unbind.
int CGUIBindings::Bind(const char* key, const char* command) {
    // A key string longer than the input layer's own names no key, and its
    // line would not fit the bindings file.
    if (key == nullptr || QStrLen(key) > KEYSTRING_CHARS - 1) {
        return 0;
    }
    bool hasCommand = command != nullptr && command[0] != 0;
    KEYBINDING* binding = FindBinding(key);
    if (binding == nullptr && !hasCommand) {
        return 1;
    }
    // Looked up before the table changes, so that the wheel refusal below leaves the key's present
    // binding as it was.
    const KEYCOMMAND* target = hasCommand ? FindCommand(command) : nullptr;
    if (target != nullptr && target->runOnUp && QStrCmpI(key, "MOUSEWHEEL", 10) == 0) {
        return 0;  // the wheel has no release
    }
    if (binding == nullptr) {
        // This may move the vector's storage, so binding is taken again from back(); target points
        // into m_commands and is unaffected. The empty command marks the entry as new, and the
        // renumbering below passes over it.
        m_bindings.push_back({key, "", 0});
        binding = &m_bindings.back();
    }
    // The key leaves its old command, so later keys of that command move down one. With indexes 0,
    // 1 and 2, taking out 1 turns 2 into 1; without this the next key bound would get index 2 a
    // second time.
    if (!binding->command.empty()) {
        for (KEYBINDING& other : m_bindings) {
            if (&other != binding && QStrCmpI(other.command.c_str(), binding->command.c_str()) == 0 &&
                other.index > binding->index) {
                --other.index;
            }
        }
    }
    if (target != nullptr) {
        // The key goes last among the command's keys, its index being the number of the others.
        // Binding a key again to the command it already has also sends it to the end: A at 0 and B
        // at 1 become B at 0 and A at 1.
        int32_t count = 0;
        for (const KEYBINDING& other : m_bindings) {
            if (&other != binding && QStrCmpI(other.command.c_str(), target->name.c_str()) == 0) {
                ++count;
            }
        }
        binding->command = target->name;
        binding->index = count;
        return 1;
    }
    // Reached for an unbind and for a command name that is not defined; either way the key ends
    // with no binding, and the result is 0.
    size_t at = size_t(binding - m_bindings.data());
    m_bindings.erase(m_bindings.begin() + long(at));
    return 0;
}

// The result points into the binding's own string, so it is good only until the bindings change.
const char* CGUIBindings::GetCommandAction(const char* key) {
    if (key == nullptr || key[0] == 0) {
        return nullptr;
    }
    KEYBINDING* binding = FindBinding(key);
    return binding != nullptr ? binding->command.c_str() : nullptr;
}

void CGUIBindings::ClearBindings() { m_bindings.clear(); }

/// The bind lines in command order: visible commands by index, then the
/// hidden ones; each command's keys in their order.
std::string CGUIBindings::BindingsText() const {
    std::vector<const KEYCOMMAND*> order;
    for (int32_t i = 0; i < m_numCommands; ++i) {
        if (const KEYCOMMAND* c = CommandByIndex(i)) {
            order.push_back(c);
        }
    }
    for (int32_t i = 1; i <= m_numHiddenCommands; ++i) {
        if (const KEYCOMMAND* c = CommandByIndex(-i)) {
            order.push_back(c);
        }
    }
    std::string text;
    for (const KEYCOMMAND* command : order) {
        // Keys go out by index, and since Bind appends, reading the lines back gives each key the
        // same index.
        for (const KEYBINDING* key : KeysOf(command->name.c_str())) {
            char line[kLineChars];
            QStrFormat(line, sizeof line, "bind %s %s\n", key->key.c_str(), command->name.c_str());
            text += line;
        }
    }
    return text;
}

/// Rebuilds the bindings from a bindings text: every line of the form
/// "bind KEY COMMAND" binds; any other line is ignored.
void CGUIBindings::ApplyBindingsText(const char* text, uint32_t size) {
    // The text replaces the table rather than adding to it, so a key without a line ends unbound,
    // and an empty text leaves no bindings.
    ClearBindings();
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        while (p < end && (*p == '\r' || *p == '\n')) {
            ++p;
        }
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n') {
            ++p;
        }
        char line[kLineChars];
        // The text needs no terminator, as each line is copied and closed here. A line over 127
        // characters is cut, and p is already past its end, so the remainder is not read as
        // another line.
        uint32_t length = uint32_t(std::min<size_t>(size_t(p - start), kLineChars - 1));
        std::memcpy(line, start, length);
        line[length] = 0;
        if (QStrCmpI(line, "bind ", 5) != 0) {
            continue;
        }
        const char* cursor = line + 5;
        char key[KEYSTRING_CHARS];
        QStrTokenize(&cursor, key, sizeof key, " ,;\"\t\n\r\x1A", nullptr);
        if (key[0] != 0) {
            Bind(key, cursor);
        }
    }
}

void CGUIBindings::LoadBindings() { LoadAccountData(1, LoadBindingsCallback, nullptr); }

/// Reads the bindings file; a missing, empty or unreadable one gives the
/// defaults.
void CGUIBindings::LoadBindingsCallback(HOSFILE__*, HOSFILE__* cache, void*) {
    CGUIBindings* b = GetActive();
    if (b == nullptr) {
        return;
    }
    uint64_t size = cache != nullptr ? OsGetFileSize(cache) : 0;
    // Above 1 MiB, 1048576 bytes, the file is not read into memory; one of exactly that size still
    // is.
    if (size == 0 || size > (1u << 20)) {
        LoadDefaultBindings();
        return;
    }
    std::string text(size_t(size), '\0');
    uint32_t read = 0;
    if (!OsReadFile(cache, text.data(), uint32_t(size), &read) || read != size) {
        LoadDefaultBindings();
        return;
    }
    b->ApplyBindingsText(text.data(), uint32_t(text.size()));
    SignalUpdateBindings();
}

void CGUIBindings::SaveBindingsCallback(HOSFILE__*, HOSFILE__* cache, void*) {
    CGUIBindings* b = GetActive();
    if (cache == nullptr || b == nullptr) {
        return;
    }
    std::string text = b->BindingsText();
    uint32_t written = 0;
    OsWriteFile(cache, text.data(), uint32_t(text.size()), &written);
}

void CGUIBindings::LoadDefaultBindings() {
    if (CGUIBindings* b = GetActive()) {
        // Cleared first so that keys the default file does not mention don't keep their old
        // bindings. A bind command run by the console comes back to Bind through the handler that
        // Initialize registered.
        b->ClearBindings();
    }
    ConsoleCommandExecute("run DefaultBindings.xvr", 0);
    SignalUpdateBindings();
}

/// The key code of a console key name; 780 for a name not listed.
int32_t CGUIBindings::KeyCodeOfName(const char* name) {
    if (name == nullptr || name[0] == 0) {
        return kNoKey;
    }
    size_t length = std::strlen(name);
    // Letters give their upper-case ASCII code, so a and A are both 65, and digits give their own,
    // 0 being 48.
    if (length == 1) {
        char c = name[0];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            return c;
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 'A';
        }
        static const KEYNAME kSingles[] = {{32, " "},  {279, "'"}, {272, "+"}, {280, ","},  {273, "-"}, {281, "."},
                                           {276, "/"}, {278, ";"}, {274, "["}, {277, "\\"}, {275, "]"}, {256, "~"}};
        for (const KEYNAME& row : kSingles) {
            if (row.name[0] == c) {
                return row.code;
            }
        }
        return kNoKey;
    }
    // A lone F was settled above as a letter. F5 gives 772 and F12 gives 779; F0 and F13 give 780.
    if ((name[0] == 'F' || name[0] == 'f') && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int32_t number = QStrToInt(name + 1);
        return number >= 1 && number <= 12 ? 767 + number : kNoKey;
    }
    // NUMPAD7 and NUMPAD 7 both give 264; a second digit, as in NUMPAD12, matches nothing and
    // gives 780.
    if (QStrCmpI(name, "NUMPAD", 6) == 0) {
        const char* rest = name + 6;
        while (*rest == ' ') {
            ++rest;
        }
        if (rest[0] >= '0' && rest[0] <= '9' && rest[1] == 0) {
            return 257 + (rest[0] - '0');
        }
        static const struct {
            const char* word;
            const char* sign;
            int32_t code;
        } kPad[] = {{"PLUS", "+", 267},   {"MINUS", "-", 268},   {"MULTIPLY", "*", 269},
                    {"DIVIDE", "/", 270}, {"DECIMAL", ".", 271}, {"EQUALS", "=", 282}};
        for (const auto& row : kPad) {
            if (QStrCmpI(rest, row.word) == 0 || std::strcmp(rest, row.sign) == 0) {
                return row.code;
            }
        }
        return kNoKey;
    }
    static const KEYNAME kWhole[] = {{512, "ESCAPE"}, {513, "ENTER"},    {514, "BACKSPACE"}, {515, "TAB"},
                                     {516, "LEFT"},   {517, "UP"},       {518, "RIGHT"},     {519, "DOWN"},
                                     {520, "INSERT"}, {521, "DELETE"},   {522, "HOME"},      {523, "END"},
                                     {524, "PAGEUP"}, {525, "PAGEDOWN"}, {527, "NUMLOCK"},   {530, "PRINTSCREEN"}};
    for (const KEYNAME& row : kWhole) {
        if (QStrCmpI(name, row.name) == 0) {
            return row.code;
        }
    }
    return kNoKey;
}

/// SetConsoleKey(name): the console's hot key.
int Script_SetConsoleKey(lua_State* L) {
    ConsoleSetHotKey(CGUIBindings::KeyCodeOfName(lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr));
    return 0;
}

void UIBindingsRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kBindingFunctions);
}

void UIBindingsUnegisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kBindingFunctions);
}
