// Console variables and the configuration file. Every variable is also a
// console command of its name that shows or sets it. The configuration file
// is a script of SET lines, run at start before most variables are
// registered and written back at exit in creation order.
//
// A value is one quoted field of one line of that file, so values holding a
// double quote or a control byte (CR, LF, tab...) are refused by every
// setter: written back, they would end the field or the line early and turn
// the rest into console commands at the next start.

#include <cstring>

#include "base/Quarn.h"
#include "events/ConsoleInternal.h"
#include "events/Events.h"

struct CVarNode : TQHashObject<CVarNode, HASHKEY_STRI>, CVar {
    ~CVarNode();
    // Whether the variable's console command is its own: a name some other
    // command already had leaves that command in place, and its deletion
    // must not remove it.
    bool ownsCommand = false;
};

struct CVarImpl {
    // Replaces a text with a copy of another (null stays null).
    static void Replace(char*& slot, const char* value) {
        if (slot != nullptr) {
            QMemFree(slot, "ConsoleVar", __LINE__, 0);
        }
        slot = value != nullptr ? QStrDupA(value, "ConsoleVar", __LINE__) : nullptr;
    }
    static void Free(char*& slot) {
        if (slot != nullptr) {
            QMemFree(slot, "ConsoleVar", __LINE__, 0);
            slot = nullptr;
        }
    }
    // Makes a text the current value, with its integer and float readings.
    static void TakeValue(CVar* var, const char* value) {
        Replace(var->m_stringValue, value);
        var->m_intValue = QStrToInt(value);
        var->m_floatValue = QStrToFloat(value);
    }
    static bool HasValue(const CVar* var) { return var->m_stringValue != nullptr || var->m_latchedValue != nullptr; }
    static bool Ask(CVar* var, const char* oldValue, const char* newValue) {
        return var->m_callback == nullptr || var->m_callback(var, oldValue, newValue, var->m_arg);
    }
    // The setters' path for a new value: callback, count, then latch or take.
    static void Offer(CVar* var, const char* value, bool setResetWhenNull) {
        if (!Ask(var, var->m_stringValue, value)) {
            return;
        }
        ++var->m_modificationCount;
        if (var->m_flags & CVAR_LATCHED) {
            Replace(var->m_latchedValue, value);
            return;
        }
        TakeValue(var, value);
        if (setResetWhenNull && var->m_resetValue == nullptr) {
            Replace(var->m_resetValue, value);
        }
    }
    static CVar* Create(const char* name, const char* help, uint32_t flags, const char* value, CVARHANDLER callback,
                        uint32_t category, bool setCommand, void* arg);
};

namespace {

TQHashTable<CVarNode, HASHKEY_STRI> s_cvarTable;
const char* s_configFile = nullptr;

int CvarCommandHandler(const char* command, const char* arguments);

// The longest value: what the set command reads, and what a line of the
// configuration file holds with its name.
constexpr size_t kMaxValueChars = 255;

// True for a value that fits one quoted field of one configuration line.
bool IsStorableValue(const char* value) {
    if (std::strlen(value) > kMaxValueChars) {
        return false;
    }
    for (const char* p = value; *p != '\0'; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == '"' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// True for a name that stays one word of a configuration line: no
// separator of the `set` command (blank, comma, semicolon, tab, quote) and no
// control byte. "SET a b \"x\"" would set a to b at the next start.
bool IsStorableName(const char* name) {
    if (name[0] == '\0') {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == ' ' || c == ',' || c == ';' || c == '"' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Refuses (with a console line) a value the configuration file cannot hold.
bool CheckValue(const char* name, const char* value) {
    if (IsStorableValue(value)) {
        return true;
    }
    ConsoleWriteA(
        "CVar \"%s\": value refused, it is longer than 255 characters or holds a double quote or a control character",
        ERROR_COLOR, name);
    return false;
}

// Reads the name and value tokens of a set-style argument text.
void ReadNameAndValue(const char* arguments, char* name, uint32_t nameChars, char* value, uint32_t valueChars) {
    static const char kSeparators[] = " ,;\t\"\r\n";
    const char* cursor = arguments != nullptr ? arguments : "";
    name[0] = '\0';
    value[0] = '\0';
    QStrTokenize(&cursor, name, nameChars, kSeparators, nullptr);
    if (*cursor != '\0') {
        QStrTokenize(&cursor, value, valueChars, kSeparators, nullptr);
    }
}

int SetCommandHandler(const char*, const char* arguments) {
    char name[32];
    char value[256];
    ReadNameAndValue(arguments, name, sizeof(name), value, sizeof(value));
    if (name[0] == '\0' || !CheckValue(name, value)) {
        return 1;
    }
    CVar* var = CVar::Lookup(name);
    if (var == nullptr) {
        if (!IsStorableName(name)) {
            ConsoleWriteA("CVar \"%s\": name refused, it holds a blank, a separator or a control character",
                          ERROR_COLOR, name);
            return 1;
        }
        if (ConsoleCommandExists(name)) {
            ConsoleWriteA("CVar \"%s\": name refused, it is a console command", ERROR_COLOR, name);
            return 1;
        }
        CVar::Register(name, "", 0, value, nullptr, CATEGORY_DEFAULT, true, nullptr);
        return 1;
    }
    CVarImpl::Offer(var, value, false);
    return 1;
}

// cvar_reset and cvar_default: restore one variable (or all) from the first
// of two saved values that exists.
int RestoreCommand(const char* arguments, bool defaultFirst, const char* allText) {
    char name[32];
    char unused[256];
    ReadNameAndValue(arguments, name, sizeof(name), unused, sizeof(unused));
    auto restore = [defaultFirst](CVar* var) {
        const char* first = defaultFirst ? var->GetDefault() : var->GetReset();
        const char* second = defaultFirst ? var->GetReset() : var->GetDefault();
        const char* value = first != nullptr ? first : second;
        if (value != nullptr) {
            CVarImpl::TakeValue(var, value);
        }
    };
    if (name[0] != '\0') {
        CVar* var = CVar::Lookup(name);
        if (var == nullptr) {
            ConsoleWriteA("No such cvar \"%s\"\n", ERROR_COLOR, name);
        } else {
            restore(var);
        }
        return 1;
    }
    ConsoleWrite(allText, DEFAULT_COLOR);
    for (CVarNode* node = s_cvarTable.Head(); node != nullptr; node = s_cvarTable.Next(node)) {
        restore(node);
    }
    return 1;
}

int CvarResetCommandHandler(const char*, const char* arguments) {
    return RestoreCommand(arguments, false, "Resetting all cvars\n");
}

int CvarDefaultCommandHandler(const char*, const char* arguments) {
    return RestoreCommand(arguments, true, "Restoring all cvars\n");
}

int CvarListCommandHandler(const char*, const char*) {
    for (CVarNode* node = s_cvarTable.Head(); node != nullptr; node = s_cvarTable.Next(node)) {
        char line[256];
        char part[256];
        QStrPrintf(line, sizeof(line), "  \"%s\" is \"%s\"", node->GetName(), node->GetString());
        if (node->GetDefault() != nullptr && QStrCmp(node->GetDefault(), node->GetString()) != 0) {
            QStrPrintf(part, sizeof(part), " (default \"%s\")", node->GetDefault());
            std::strncat(line, part, sizeof(line) - std::strlen(line) - 1);
        }
        if (node->GetReset() != nullptr && QStrCmp(node->GetReset(), node->GetString()) != 0) {
            QStrPrintf(part, sizeof(part), " (reset \"%s\")", node->GetReset());
            std::strncat(line, part, sizeof(line) - std::strlen(line) - 1);
        }
        ConsoleWrite(line, DEFAULT_COLOR);
    }
    return 1;
}

// The variable's own command: shows the value, or takes the rest of the
// line (blanks included) as the new value.
int CvarCommandHandler(const char* command, const char* arguments) {
    CVar* var = CVar::Lookup(command);
    if (var == nullptr) {
        // A variable whose name is longer than a command word.
        ConsoleWriteA("No such cvar \"%s\"\n", ERROR_COLOR, command);
        return 0;
    }
    const char* value = arguments != nullptr ? arguments : "";
    while (*value == ' ') {
        ++value;
    }
    if (*value == '\0') {
        ConsolePrintf("CVar \"%s\" is \"%s\"", command, var->GetString());
        return 1;
    }
    if (!CheckValue(var->GetName(), value)) {
        return 1;
    }
    CVarImpl::Offer(var, value, true);
    return 1;
}

}  // namespace

/// Unregisters the variable's command and frees its texts.
CVarNode::~CVarNode() {
    if (ownsCommand) {
        ConsoleCommandUnregister(m_name);
    }
    CVarImpl::Free(m_stringValue);
    CVarImpl::Free(m_defaultValue);
    CVarImpl::Free(m_resetValue);
    CVarImpl::Free(m_latchedValue);
}

/// Creates a variable (its first value offered to the callback) and its
/// console command.
CVar* CVarImpl::Create(const char* name, const char* help, uint32_t flags, const char* value, CVARHANDLER callback,
                       uint32_t category, bool setCommand, void* arg) {
    CVarNode* node = s_cvarTable.New(name);
    CVar* var = node;
    QStrCopy(var->m_name, name, sizeof(var->m_name));
    var->m_category = category;
    var->m_callback = callback;
    var->m_arg = arg;
    if (CheckValue(name, value) && Ask(var, nullptr, value)) {
        ++var->m_modificationCount;
        TakeValue(var, value);
        Replace(setCommand ? var->m_resetValue : var->m_defaultValue, value);
    }
    var->m_flags = flags | CVAR_ARCHIVE | (setCommand ? 0u : uint32_t(CVAR_REGISTERED));
    node->ownsCommand = ConsoleCommandRegister(var->m_name, CvarCommandHandler, category, help) != 0;
    return var;
}

/// Registers a variable, or adds flags, callback and saved values to one
/// that exists (which keeps its current value).
CVar* CVar::Register(const char* name, const char* help, uint32_t flags, const char* value, CVARHANDLER callback,
                     uint32_t category, bool setCommand, void* arg) {
    if (name == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleVar", __LINE__, "name", false, 1);
        return nullptr;
    }
    if (value == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleVar", __LINE__, "value", false, 1);
        return nullptr;
    }
    CVar* var = Lookup(name);
    if (var == nullptr) {
        return CVarImpl::Create(name, help, flags, value, callback, category, setCommand, arg);
    }
    if (setCommand) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleVar", __LINE__, "!setCommand", false, 1);
        return var;
    }
    var->m_flags |= flags;
    var->m_callback = callback;
    var->m_arg = arg;
    if (callback != nullptr) {
        callback(var, var->m_stringValue, var->m_stringValue, arg);
    }
    if (IsStorableValue(value)) {
        if (var->m_resetValue == nullptr) {
            CVarImpl::Replace(var->m_resetValue, value);
        }
        if (var->m_defaultValue == nullptr) {
            CVarImpl::Replace(var->m_defaultValue, value);
        }
    }
    var->m_flags |= CVAR_REGISTERED;
    return var;
}

/// The variable of a name in any letter case, or null.
CVar* CVar::Lookup(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return s_cvarTable.Ptr(name);
}

/// As Lookup, but only variables registered by code.
CVar* CVar::LookupRegistered(const char* name) {
    CVar* var = Lookup(name);
    return var != nullptr && (var->m_flags & CVAR_REGISTERED) ? var : nullptr;
}

/// Sets the value (through the callback, latched when the variable is) and
/// records it as reset or default value where those are still empty.
bool CVar::Set(const char* value, bool setValue, bool setReset, bool setDefault) {
    if (value == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleVar", __LINE__, "value", false, 1);
        return false;
    }
    if (!CheckValue(m_name, value)) {
        return true;
    }
    if (setValue) {
        if (!CVarImpl::Ask(this, m_stringValue, value)) {
            return true;
        }
        ++m_modificationCount;
        if (m_flags & CVAR_LATCHED) {
            CVarImpl::Replace(m_latchedValue, value);
            return true;
        }
        CVarImpl::TakeValue(this, value);
    }
    if (setReset && m_resetValue == nullptr) {
        CVarImpl::Replace(m_resetValue, value);
    }
    if (setDefault && m_defaultValue == nullptr) {
        CVarImpl::Replace(m_defaultValue, value);
    }
    return true;
}

/// Applies a latched variable's pending value; true when there was one.
bool CVar::Update() {
    if (!(m_flags & CVAR_LATCHED) || m_latchedValue == nullptr) {
        return false;
    }
    CVarImpl::TakeValue(this, m_latchedValue);
    CVarImpl::Free(m_latchedValue);
    return true;
}

/// Makes the coded default (or else the startup value) current.
void CVar::Default() {
    const char* value = m_defaultValue != nullptr ? m_defaultValue : m_resetValue;
    if (value != nullptr) {
        CVarImpl::TakeValue(this, value);
    }
}

/// Creates the settings folder, registers the variable commands and runs
/// the configuration file.
int CVar::Initialize(const char* filename) {
    if (filename == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleVar", __LINE__, "filename", false, 1);
        return 0;
    }
    s_configFile = filename;
    s_CreatePathDirectories("XVR\\");
    ConsoleCommandRegister("set", SetCommandHandler, CATEGORY_DEFAULT, "Set the value of a CVar");
    ConsoleCommandRegister("cvar_reset", CvarResetCommandHandler, CATEGORY_DEFAULT,
                           "Set the value of a CVar to it's startup value");
    ConsoleCommandRegister("cvar_default", CvarDefaultCommandHandler, CATEGORY_DEFAULT,
                           "Set the value of a CVar to it's coded default value");
    ConsoleCommandRegister("cvarlist", CvarListCommandHandler, CATEGORY_DEFAULT, "List cvars");
    char line[300];
    QStrPrintf(line, sizeof(line), "run %s", filename);
    return ConsoleCommandExecute(line, 1);
}

/// Writes the configuration file, removes the variable commands and deletes
/// every variable.
void CVar::Destroy() {
    CVarSaveFile();
    ConsoleCommandUnregister("set");
    ConsoleCommandUnregister("cvar_reset");
    ConsoleCommandUnregister("cvar_default");
    ConsoleCommandUnregister("cvarlist");
    s_cvarTable.Clear();
    s_configFile = nullptr;
}

/// Writes one SET line per variable in creation order (the pending value of
/// a latched one), replacing the old file only once the new one is whole.
bool CVarSaveFile() {
    if (s_configFile == nullptr) {
        return false;
    }
    char path[300];
    QStrPrintf(path, sizeof(path), "XVR\\%s", s_configFile);
    TQGrowableArray<char> text;
    auto append = [&text](const char* s) { text.Add(QStrLen(s), s); };
    for (CVarNode* node = s_cvarTable.Head(); node != nullptr; node = s_cvarTable.Next(node)) {
        if (!(node->GetFlags() & CVAR_ARCHIVE)) {
            continue;
        }
        if (!CVarImpl::HasValue(node)) {
            continue;  // never took a value: its registered default stands next time
        }
        const char* value = node->GetLatched() != nullptr ? node->GetLatched() : node->GetString();
        if (!IsStorableValue(value) || !IsStorableName(node->GetName())) {
            continue;  // setters refuse such texts; never let one split a line
        }
        append("SET ");
        append(node->GetName());
        append(" \"");
        append(value);
        append("\"\n");
    }
    return ConsoleWriteFileReplacing(path, text.Ptr(), text.Count()) == 1;
}
