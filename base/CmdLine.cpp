#include "base/CmdLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "base/Error.h"
#include "base/Memory.h"
#include "base/String.h"
#include "base/containers/List.h"
#include "base/os/File.h"

namespace {

constexpr const char* kSource = "QCmd";
constexpr const char* kWhitespace = " ,;\"\t\n\r\x1A";
constexpr uint32_t kTokenChars = 256;
constexpr uint32_t kMaxResponseDepth = 16;

}  // namespace

// One option definition.
struct CMDDEF : TQLinkedNode<CMDDEF> {
    uint32_t flags;
    uint32_t id;
    char name[16];
    uint32_t namelength;
    uint32_t setbits;
    uint32_t clearmask;
    void* variable;
    uint32_t variablebytes;
    QCMDCALLBACK callback;
    uint32_t given;
    union {
        uint32_t number;  // boolean bits or number
        char* string;     // a QMemAlloc copy
    } value;
};

namespace {

TQList<CMDDEF> s_flagDefs;
TQList<CMDDEF> s_posDefs;
bool s_addedoptional = false;

// The parser's state between tokens: a flag whose value is the next token.
struct _PROCESSING {
    CMDDEF* pending;
    char name[kTokenChars];
    uint32_t namelength;
};

struct Callbacks {
    QCMDEXTRACALLBACK extra;
    QCMDERRORCALLBACK error;
};

uint32_t Kind(const CMDDEF* def) { return def->flags & QCMD_KIND_MASK; }

uint32_t ValueType(const CMDDEF* def) { return def->flags & QCMD_TYPE_MASK; }

// Matches a definition's name against the start of a text (with or
// without case as the definition says).
bool NameMatches(const CMDDEF* def, const char* text, uint32_t length) {
    if (def->flags & QCMD_CASE_SENSITIVE) {
        return std::strncmp(def->name, text, length) == 0;
    }
    return QStrCmpI(def->name, text, length) == 0;
}

// Reports a parse error through the callback and the last error.
void GenerateError(QCMDERRORCALLBACK callback, uint32_t code, const char* text) {
    const char* format = nullptr;
    switch (code) {
        case QCMD_ERR_INVALID_ARGUMENT: format = "Invalid argument: %s"; break;
        case QCMD_ERR_SYNTAX: format = "The syntax of the command is incorrect."; break;
        case QCMD_ERR_RESPONSE_FILE: format = "Unable to open response file: %s"; break;
        default: return;
    }
    char message[kTokenChars + 2];
    if (std::strstr(format, "%s") != nullptr) {
        QStrFormat(message, kTokenChars, format, text ? text : "");
    } else {
        QStrCopy(message, format, kTokenChars);
    }
    if (message[0] != '\0') {
        QStrPack(message, "\n", sizeof(message));
    }
    QErrSetLastError(code);
    if (callback != nullptr) {
        _CMDERROR error{code, text ? text : "", message};
        callback(&error);
    }
}

// The nesting limit's own message, under the response-file code.
void GenerateDepthError(QCMDERRORCALLBACK callback, const char* file) {
    char message[kTokenChars + 2];
    QStrPrintf(message, kTokenChars, "Response files nested more than %u deep: %s", kMaxResponseDepth, file);
    QStrPack(message, "\n", sizeof(message));
    QErrSetLastError(QCMD_ERR_RESPONSE_FILE);
    if (callback != nullptr) {
        _CMDERROR error{QCMD_ERR_RESPONSE_FILE, file, message};
        callback(&error);
    }
}

// Among the flag definitions from `first`, the one with the longest name of
// at least `minimum` characters that begins the text; null when none.
CMDDEF* FindFlagDef(const char* text, CMDDEF* first, uint32_t minimum) {
    CMDDEF* best = nullptr;
    for (CMDDEF* def = first; def != nullptr; def = s_flagDefs.Next(def)) {
        if (def->namelength < minimum || (best && def->namelength <= best->namelength)) {
            continue;
        }
        if (std::strlen(text) >= def->namelength && NameMatches(def, text, def->namelength)) {
            best = def;
        }
    }
    return best;
}

// Sets the boolean bits: a leading '-' turns off, '+' turns on (one
// character used); otherwise on, or off for a default-on option.
void ConvertBool(CMDDEF* def, const char* text, uint32_t* used) {
    bool on;
    if (text[0] == '-') {
        on = false;
        *used = 1;
    } else if (text[0] == '+') {
        on = true;
        *used = 1;
    } else {
        on = (def->flags & QCMD_DEFAULT_ON) == 0;
        *used = 0;
    }
    def->value.number = (def->value.number & ~def->clearmask) | (on ? def->setbits : 0);
    if (def->variable != nullptr) {
        uint32_t v;
        std::memcpy(&v, def->variable, sizeof(v));
        v = (v & ~def->clearmask) | (on ? def->setbits : 0);
        std::memcpy(def->variable, &v, sizeof(v));
    }
}

// Gives a definition its own copy of a string value.
bool SetString(CMDDEF* def, const char* text, int freeLine, int allocLine) {
    if (def->value.string != nullptr) {
        QMemFree(def->value.string, kSource, freeLine, 0);
        def->value.string = nullptr;
    }
    uint32_t len = static_cast<uint32_t>(std::strlen(text));
    char* copy = static_cast<char*>(QMemAlloc(len + 1, kSource, allocLine, 0));
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, text, len + 1);
    def->value.string = copy;
    return true;
}

// Converts the text for a definition, calls its callback and copies the
// value to every other definition with its id and value type. `used` gets
// the characters the conversion took.
bool PerformConversion(CMDDEF* def, const char* text, uint32_t* used) {
    *used = 0;
    switch (ValueType(def)) {
        case QCMD_TYPE_NUMBER: {
            char* end = nullptr;
            uint32_t number;
            if (def->flags & QCMD_SIGNED) {
                number = static_cast<uint32_t>(std::strtol(text, &end, 0));
            } else {
                number = static_cast<uint32_t>(std::strtoul(text, &end, 0));
            }
            *used = static_cast<uint32_t>(end - text);
            def->value.number = number;
            if (def->variable != nullptr) {
                uint32_t n = def->variablebytes < 4 ? def->variablebytes : 4;
                std::memcpy(def->variable, &number, n);
            }
            break;
        }
        case QCMD_TYPE_STRING:
            *used = static_cast<uint32_t>(std::strlen(text));
            if (!SetString(def, text, 144, 145)) {
                return false;
            }
            if (def->variable != nullptr && def->variablebytes > 0) {
                QStrCopy(static_cast<char*>(def->variable), text, def->variablebytes);
            }
            break;
        case QCMD_TYPE_BOOL: ConvertBool(def, text, used); break;
        default: return false;
    }
    def->given = 1;
    if (def->callback != nullptr) {
        CMDPARAMS params;
        params.flags = def->flags;
        params.id = def->id;
        params.name = def->name;
        params.variable = def->variable;
        params.setbits = def->setbits;
        params.clearmask = def->clearmask;
        if (ValueType(def) == QCMD_TYPE_STRING) {
            params.value.string = def->value.string;
        } else {
            params.value.number = def->value.number;
        }
        if (def->callback(&params, text) == 0) {
            return false;
        }
    }
    for (TQList<CMDDEF>* list : {&s_posDefs, &s_flagDefs}) {
        for (CMDDEF* other = list->Head(); other != nullptr; other = list->Next(other)) {
            if (other == def || other->id != def->id || ValueType(other) != ValueType(def)) {
                continue;
            }
            other->given = 1;
            if (ValueType(def) == QCMD_TYPE_STRING) {
                if (!SetString(other, def->value.string, 288, 289)) {
                    return false;
                }
            } else {
                other->value.number = def->value.number;
            }
        }
    }
    return true;
}

// Converts the text for `def` and each later flag definition of the same
// name; `used` gets the most characters any conversion took.
bool ConvertSameName(CMDDEF* def, const char* name, uint32_t namelength, const char* text, uint32_t* used) {
    *used = 0;
    for (CMDDEF* d = def; d != nullptr; d = s_flagDefs.Next(d)) {
        if (d != def && (d->namelength != namelength || !NameMatches(d, name, namelength))) {
            continue;
        }
        uint32_t u = 0;
        if (!PerformConversion(d, text, &u)) {
            return false;
        }
        if (u > *used) {
            *used = u;
        }
    }
    return true;
}

// Handles the text after '-' or '/': one or more chained flags, each with
// its value text.
bool ProcessFlags(const char* text, _PROCESSING* state, const Callbacks& cb) {
    char previous[kTokenChars] = {};
    uint32_t previousLength = 0;
    bool first = true;
    while (*text != '\0') {
        CMDDEF* def = nullptr;
        uint32_t k = 0;
        char candidate[kTokenChars];
        const char* matched = text;
        if (first) {
            def = FindFlagDef(text, s_flagDefs.Head(), 0);
        } else {
            uint32_t rest = static_cast<uint32_t>(std::strlen(text));
            for (uint32_t kk = previousLength; kk-- > 0;) {
                if (kk + rest >= kTokenChars) {
                    continue;
                }
                std::memcpy(candidate, previous, kk);
                std::memcpy(candidate + kk, text, rest + 1);
                def = FindFlagDef(candidate, s_flagDefs.Head(), kk + 1);
                if (def != nullptr) {
                    k = kk;
                    matched = candidate;
                    break;
                }
            }
        }
        if (def == nullptr) {
            GenerateError(cb.error, QCMD_ERR_INVALID_ARGUMENT, text);
            return false;
        }
        // The name as given, for the definitions of the same name.
        previousLength = def->namelength;
        std::memcpy(previous, matched, previousLength);
        previous[previousLength] = '\0';
        text += def->namelength - k;
        while (*text == '=' || *text == ':') {
            ++text;
        }
        state->pending = def;
        QStrCopy(state->name, previous, sizeof(state->name));
        state->namelength = previousLength;
        if (*text == '\0' && ValueType(def) != QCMD_TYPE_BOOL) {
            def->given = 1;
            return true;
        }
        state->pending = nullptr;
        uint32_t used = 0;
        if (!ConvertSameName(def, previous, previousLength, text, &used)) {
            return false;
        }
        text += used;
        first = false;
    }
    return true;
}

bool ProcessText(const char* text, _PROCESSING* state, CMDDEF** nextPos, const Callbacks& cb, uint32_t depth);

// Reads a response file whole and parses its tokens.
bool ProcessResponseFile(const char* name, _PROCESSING* state, CMDDEF** nextPos, const Callbacks& cb, uint32_t depth) {
    if (depth >= kMaxResponseDepth) {
        GenerateDepthError(cb.error, name);
        return false;
    }
    HOSFILE__* file =
        OsCreateFile(name, OS_GENERIC_READ, OS_FILE_SHARE_READ, OS_OPEN_EXISTING, OS_FILE_FLAG_SEQUENTIAL_SCAN, 0);
    if (file == nullptr || OsDirectoryExists(name)) {
        OsCloseFile(file);
        GenerateError(cb.error, QCMD_ERR_RESPONSE_FILE, name);
        return false;
    }
    uint64_t size = OsGetFileSize(file);
    if (size >= 0x7FFFFFFFu) {
        OsCloseFile(file);
        GenerateError(cb.error, QCMD_ERR_RESPONSE_FILE, name);
        return false;
    }
    uint32_t bytes = static_cast<uint32_t>(size);
    char* buffer = static_cast<char*>(QMemAlloc(bytes + 1, kSource, 337, 0));
    if (buffer == nullptr) {
        OsCloseFile(file);
        return false;
    }
    uint32_t total = 0;
    while (total < bytes) {
        uint32_t got = 0;
        if (!OsReadFile(file, buffer + total, bytes - total, &got)) {
            break;
        }
        total += got;
    }
    buffer[total] = '\0';
    OsCloseFile(file);
    bool ok = ProcessText(buffer, state, nextPos, cb, depth + 1);
    QMemFree(buffer, kSource, 354, 0);
    return ok;
}

// One token of the command line or of a response file.
bool ProcessToken(const char* token, bool quoted, _PROCESSING* state, CMDDEF** nextPos, const Callbacks& cb,
                  uint32_t depth) {
    if (token[0] == '@' && !quoted) {
        return ProcessResponseFile(token + 1, state, nextPos, cb, depth);
    }
    if ((token[0] == '-' || token[0] == '/') && !quoted) {
        state->pending = nullptr;
        return ProcessFlags(token + 1, state, cb);
    }
    if (state->pending != nullptr) {
        CMDDEF* def = state->pending;
        state->pending = nullptr;
        uint32_t used = 0;
        return ConvertSameName(def, state->name, state->namelength, token, &used);
    }
    if (*nextPos != nullptr) {
        CMDDEF* def = *nextPos;
        *nextPos = s_posDefs.Next(def);
        uint32_t used = 0;
        return PerformConversion(def, token, &used);
    }
    if (cb.extra != nullptr) {
        return cb.extra(token) != 0;
    }
    GenerateError(cb.error, QCMD_ERR_INVALID_ARGUMENT, token);
    return false;
}

// Parses every token of a text; false when a token failed.
bool ProcessText(const char* text, _PROCESSING* state, CMDDEF** nextPos, const Callbacks& cb, uint32_t depth) {
    const char* cursor = text;
    while (*cursor != '\0') {
        char token[kTokenChars];
        bool quoted = false;
        QStrTokenize(&cursor, token, sizeof(token), kWhitespace, &quoted);
        if (token[0] != '\0' && !ProcessToken(token, quoted, state, nextPos, cb, depth)) {
            return false;
        }
    }
    return true;
}

// The first definition with the id, positional ones first.
CMDDEF* FindById(uint32_t id) {
    for (TQList<CMDDEF>* list : {&s_posDefs, &s_flagDefs}) {
        for (CMDDEF* def = list->Head(); def != nullptr; def = list->Next(def)) {
            if (def->id == id) {
                return def;
            }
        }
    }
    return nullptr;
}

}  // namespace

/// Adds an option definition; the checks of its shape are fatal.
bool QCmdRegisterArgument(uint32_t flags, uint32_t id, const char* name, void* variable, uint32_t variablebytes,
                          uint32_t setbits, uint32_t clearmask, QCMDCALLBACK callback) {
    uint32_t namelength = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
    uint32_t kind = flags & QCMD_KIND_MASK;
    uint32_t type = flags & QCMD_TYPE_MASK;
    QARGCHECK(namelength < 16, kSource, 667, "namelength < 16", false);
    QARGCHECK((!variablebytes) || variable, kSource, 668, "(!variablebytes) || variableptr", false);
    QARGCHECK(kind != QCMD_KIND_REQUIRED || !s_addedoptional, kSource, 669,
              "(((flags) & ((0 << 24) | (1 << 24) | (2 << 24))) != (2 << 24)) || (!s_addedoptional)", false);
    QARGCHECK(kind != QCMD_KIND_FLAG || namelength > 0, kSource, 670,
              "(((flags) & ((0 << 24) | (1 << 24) | (2 << 24))) != (0 << 24)) || (namelength > 0)", false);
    QARGCHECK(type != QCMD_TYPE_BOOL || !variable || variablebytes == sizeof(uint32_t), kSource, 671,
              "(((flags) & ((0 << 16) | (1 << 16) | (2 << 16))) != (0 << 16)) || (!variableptr) || "
              "(variablebytes == sizeof(DWORD))",
              false);
    void* memory = QMemAlloc(sizeof(CMDDEF), "", -2, QMEM_ZERO);
    if (memory == nullptr) {
        return false;
    }
    CMDDEF* def = new (memory) CMDDEF();
    if (kind == QCMD_KIND_FLAG) {
        s_flagDefs.LinkNode(def, LINK_BEFORE, nullptr);
    } else {
        s_posDefs.LinkNode(def, LINK_BEFORE, nullptr);
    }
    if (kind == QCMD_KIND_OPTIONAL) {
        s_addedoptional = true;
    }
    QStrCopy(def->name, name ? name : "", sizeof(def->name));
    def->namelength = namelength;
    def->flags = flags;
    def->id = id;
    def->variable = variable;
    def->variablebytes = variablebytes;
    def->setbits = setbits;
    def->clearmask = clearmask;
    def->callback = callback;
    def->given = 0;
    def->value.number = (type == QCMD_TYPE_BOOL && (flags & QCMD_DEFAULT_ON)) ? setbits : 0;
    return true;
}

/// Registers a table of options (no variable, set bits 1, clear mask all);
/// stops at the first row that fails.
bool QCmdRegisterArgList(const QCMDARGROW* listptr, uint32_t count) {
    QARGCHECK(listptr != nullptr, kSource, 634, "listptr", false);
    for (uint32_t i = 0; i < count; ++i) {
        const QCMDARGROW& row = listptr[i];
        if (!QCmdRegisterArgument(row.flags, row.id, row.name, nullptr, 0, 1, 0xFFFFFFFFu, row.callback)) {
            return false;
        }
    }
    return true;
}

/// Parses a command line. True when every token was used and every required
/// positional argument was given.
bool QCmdProcess(const char* cmdline, bool skipFirst, QCMDEXTRACALLBACK extra, QCMDERRORCALLBACK error) {
    QARGCHECK(cmdline != nullptr, kSource, 585, "cmdline", false);
    const char* cursor = cmdline;
    if (skipFirst && *cursor != '\0') {
        QStrTokenize(&cursor, nullptr, 0, kWhitespace, nullptr);
    }
    _PROCESSING state{};
    CMDDEF* nextPos = s_posDefs.Head();
    Callbacks cb{extra, error};
    if (!ProcessText(cursor, &state, &nextPos, cb, 0)) {
        return false;
    }
    for (CMDDEF* def = nextPos; def != nullptr; def = s_posDefs.Next(def)) {
        if (Kind(def) == QCMD_KIND_REQUIRED) {
            GenerateError(error, QCMD_ERR_SYNTAX, "");
            return false;
        }
    }
    return true;
}

/// Parses the command line kept by program entry, without the program name.
bool QCmdProcessCommandLine(QCMDEXTRACALLBACK extra, QCMDERRORCALLBACK error) {
    return QCmdProcess(OsGetCommandLine(), true, extra, error);
}

/// The value of the first definition with the id; 0 when there is none.
uint32_t QCmdGetNum(uint32_t id) {
    CMDDEF* def = FindById(id);
    if (def == nullptr) {
        return 0;
    }
    if (ValueType(def) == QCMD_TYPE_STRING) {
        return def->value.string != nullptr ? 1 : 0;
    }
    return def->value.number;
}

/// True when the option's value is not 0.
bool QCmdGetBool(uint32_t id) { return QCmdGetNum(id) != 0; }

/// Copies the option's string (empty when it has none); false when no
/// definition has the id.
bool QCmdGetString(uint32_t id, char* buffer, uint32_t bufferchars) {
    QARGCHECK(buffer != nullptr, kSource, 563, "buffer", false);
    QARGCHECK(bufferchars != 0, kSource, 564, "bufferchars", false);
    buffer[0] = '\0';
    CMDDEF* def = FindById(id);
    if (def == nullptr) {
        return false;
    }
    if (ValueType(def) == QCMD_TYPE_STRING && def->value.string != nullptr) {
        QStrCopy(buffer, def->value.string, bufferchars);
    }
    return true;
}

/// Frees every definition and its string.
void QCmdReset() {
    for (TQList<CMDDEF>* list : {&s_posDefs, &s_flagDefs}) {
        while (CMDDEF* def = list->Head()) {
            list->UnlinkNode(def);
            if (ValueType(def) == QCMD_TYPE_STRING && def->value.string != nullptr) {
                QMemFree(def->value.string, kSource, __LINE__, 0);
            }
            def->~CMDDEF();
            QMemFree(def, "", -2, 0);
        }
    }
    s_addedoptional = false;
}
