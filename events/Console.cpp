// Console commands and command scripts: the command table, the execution of
// one command line, the history, tab completion, the built-in commands and
// the scripts of the settings folder XVR (run, new, append, end, type,
// dirxvr). Console output (the base library's) goes to the sink of whoever
// holds the line buffer.

#include <cstring>

#include "base/Quarn.h"
#include "events/ConsoleInternal.h"
#include "platform/Platform.h"
#include "events/Events.h"

struct CONSOLECOMMAND : TQHashObject<CONSOLECOMMAND, HASHKEY_CONSTSTRI> {
    CONSOLECOMMANDHANDLER handler;
    const char* help;
    CATEGORY category;
};

namespace {

constexpr uint32_t kHistoryDepth = 32;
constexpr uint32_t kHistoryChars = 80;
constexpr uint32_t kCommandChars = 32;
constexpr uint32_t kExecBufferBytes = 8192;
// Script lines hold up to 511 characters: every SET line the settings file
// is written with (a 31-character name, a 255-character value) reads back
// whole.
constexpr uint32_t kLineChars = 512;
constexpr uint32_t kRunWordChars = 160;
constexpr uint32_t kMaxScriptBytes = 16u << 20;

enum : uint32_t {
    EXEC_CONFIRM_OVERWRITE = 0,
    EXEC_RECORD_NEW = 1,
    EXEC_RECORD_APPEND = 2,
    EXEC_END_NEW = 3,
    EXEC_IDLE = 4,
};

struct CategoryName {
    uint32_t id;
    char name[20];
};
constexpr CategoryName kCategories[NUM_CATEGORIES] = {
    {0, "debug"}, {1, "graphics"}, {2, "console"}, {3, "combat"}, {4, "game"}, {5, "default"}, {6, "net"}, {7, "sound"},
};

TQHashTable<CONSOLECOMMAND, HASHKEY_CONSTSTRI> g_consoleCommandHash;
char g_commandHistory[kHistoryDepth][kHistoryChars];
uint32_t g_commandHistoryIndex = 0;
char s_parseBuffer[kCommandChars];
uint32_t g_ExecCreateMode = EXEC_IDLE;
char g_ExecBuffer[kExecBufferBytes];
char s_execName[260];
CONSOLECOMMANDHANDLER g_defaultCommand = nullptr;
uint32_t s_scriptDepth = 0;
uint32_t s_nestedRuns = 0;                             // scripts run by the outermost one so far
char s_runningScripts[CONSOLE_SCRIPT_MAX_DEPTH][300];  // paths, outermost first

// Length in bytes of the UTF-8 character that starts with `lead`.
uint32_t Utf8Length(uint8_t lead) {
    if (lead < 0xC0) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

void AddToHistory(const char* line) {
    QStrCopy(g_commandHistory[g_commandHistoryIndex], line, kHistoryChars);
    g_commandHistoryIndex = (g_commandHistoryIndex + 1) % kHistoryDepth;
}

// Writes the help lines of one command, when it exists.
void ShowCommandHelp(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    CONSOLECOMMAND* cmd = g_consoleCommandHash.Ptr(name);
    if (cmd == nullptr) {
        return;
    }
    char line[165];
    QStrPrintf(line, sizeof(line), "Help for command %s:", name);
    ConsoleWrite(line, WARNING_COLOR);
    QStrPrintf(line, sizeof(line), "     %s %s", name, cmd->help ? cmd->help : "No help yet");
    ConsoleWrite(line, DEFAULT_COLOR);
}

// The previous node of the table's node list, or null for the first.
CONSOLECOMMAND* PreviousCommand(CONSOLECOMMAND* node) {
    if (node == g_consoleCommandHash.Head()) {
        return nullptr;
    }
    TQLink<CONSOLECOMMAND>* prev = node->m_nodeLink.PrevLink();
    ptrdiff_t offset = reinterpret_cast<char*>(&node->m_nodeLink) - reinterpret_cast<char*>(node);
    return reinterpret_cast<CONSOLECOMMAND*>(reinterpret_cast<char*>(prev) - offset);
}

// A script name that could leave the settings folder: a parent step, a path
// separator, a drive prefix or a control character.
bool IsUnsafeScriptName(const char* name) {
    if (QStrStr(name, "..") != nullptr) {
        return true;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// True when the text from the name's last '.' on is ".xvr" (any case).
bool HasXvrExtension(const char* name) {
    const char* dot = QStrChrR(name, '.');
    return dot != nullptr && QStrCmpI(dot, ".xvr") == 0;
}

// "XVR\name", with ".xvr" added to a name without a '.'; 0 (reported) when
// the name is refused.
int BuildScriptPath(const char* name, char* path, uint32_t size) {
    if (IsUnsafeScriptName(name)) {
        ConsoleWrite("File Name cannot contain '\\' or '..'", ERROR_COLOR);
        return 0;
    }
    QStrPrintf(path, size, "XVR\\%s%s", name, QStrChr(name, '.') ? "" : ".xvr");
    if (!HasXvrExtension(path + 4)) {
        ConsoleWrite("File must have '.xvr' extension", ERROR_COLOR);
        return 0;
    }
    return 1;
}

// The stricter check of the commands that write or show a script.
int CheckEditableName(const char* name) {
    if (IsUnsafeScriptName(name)) {
        ConsoleWrite("File Name cannot contain '\\' or '..'", ERROR_COLOR);
        return 0;
    }
    if (QStrChr(name, '.') != nullptr && !HasXvrExtension(name)) {
        ConsoleWrite("Only '.xvr' extensions are allowed", ERROR_COLOR);
        return 0;
    }
    return 1;
}

// The path of the script that a command writing or showing one names in
// `arguments` (null as empty); 0 (reported) when the name is refused. With
// `recorded` the name is first kept as the script being recorded, and the
// path is built from that copy.
int EditableScriptPath(const char* arguments, bool recorded, char* path, uint32_t size) {
    const char* name = arguments ? arguments : "";
    if (!CheckEditableName(name)) {
        return 0;
    }
    if (recorded) {
        QStrCopy(s_execName, name, sizeof(s_execName));
        name = s_execName;
    }
    return BuildScriptPath(name, path, size);
}

// Calls `line` for every non-empty line (cut at 511 characters) of the
// `size` bytes of a text. A line holding a NUL byte is refused with a console
// line: as a C string it would lose its end (and, for a settings file, the
// value written back would lose it too).
template <class F>
void ForEachLine(const char* text, uint32_t size, F&& line) {
    char buffer[kLineChars];
    uint32_t at = 0;
    while (at < size) {
        uint32_t end = at;
        bool hasNul = false;
        while (end < size && text[end] != '\r' && text[end] != '\n') {
            hasNul = hasNul || text[end] == '\0';
            ++end;
        }
        if (hasNul) {
            ConsoleWrite("Script line refused: it holds a NUL byte", ERROR_COLOR);
        } else if (end > at) {
            uint32_t length = end - at < kLineChars ? end - at : kLineChars - 1;
            std::memcpy(buffer, text + at, length);
            buffer[length] = '\0';
            line(buffer);
        }
        at = end + 1;
    }
}

int ConsoleCommand_Help(const char*, const char* arguments) {
    if (arguments == nullptr || arguments[0] == '\0') {
        ConsoleWrite("Console help categories: ", DEFAULT_COLOR);
        char line[128] = "";
        for (uint32_t i = 0; i < NUM_CATEGORIES; ++i) {
            if (i > 0) {
                std::strncat(line, ", ", sizeof(line) - std::strlen(line) - 1);
            }
            std::strncat(line, kCategories[i].name, sizeof(line) - std::strlen(line) - 1);
        }
        ConsoleWrite(line, WARNING_COLOR);
        ConsoleWrite("For more information type 'help [command] or [category]'", WARNING_COLOR);
        return 1;
    }
    for (const CategoryName& category : kCategories) {
        if (QStrCmpI(arguments, category.name) != 0) {
            continue;
        }
        ConsoleWriteA("Commands registered for the category %s:", WARNING_COLOR, arguments);
        char line[128] = "";
        uint32_t onLine = 0;
        uint32_t total = 0;
        for (CONSOLECOMMAND* cmd = g_consoleCommandHash.Head(); cmd != nullptr; cmd = g_consoleCommandHash.Next(cmd)) {
            if (cmd->category != category.id) {
                continue;
            }
            std::strncat(line, cmd->m_key.GetString(), sizeof(line) - std::strlen(line) - 1);
            std::strncat(line, ", ", sizeof(line) - std::strlen(line) - 1);
            ++total;
            if (++onLine == 8) {
                ConsoleWrite(line, DEFAULT_COLOR);
                line[0] = '\0';
                onLine = 0;
            }
        }
        if (line[0] != '\0') {
            if (char* comma = QStrChrR(line, ',')) {
                *comma = '\0';
            }
            ConsoleWrite(line, DEFAULT_COLOR);
        }
        if (total == 0) {
            ConsoleWrite("NONE", DEFAULT_COLOR);
        }
        break;
    }
    ShowCommandHelp(arguments);
    return 1;
}

int ConsoleCommand_Quit(const char*, const char*) {
    ConsolePostClose();
    return 1;
}

int ConsoleCommand_Ver(const char*, const char*) {
    ConsoleWrite("Zyn [Release Assertions Enabled] Build 3810 (Aug 23 2004)", DEFAULT_COLOR);
    return 1;
}

int ConsoleCommand_CreateExec(const char*, const char* arguments) {
    char path[300];
    if (!EditableScriptPath(arguments, true, path, sizeof(path))) {
        return 0;
    }
    if (OsFileExists(path)) {
        ConsoleWrite("File exists are you sure you want to Overwrite Y/N ?", WARNING_COLOR);
        g_ExecCreateMode = EXEC_CONFIRM_OVERWRITE;
        return 0;
    }
    if (char* slash = QStrChrR(path, '\\')) {
        *slash = '\0';
    }
    if (OsDirectoryExists(path)) {
        g_ExecCreateMode = EXEC_RECORD_NEW;
        ConsoleWrite("Begin Typing the commands", ECHO_COLOR);
        return 1;
    }
    ConsoleWrite("Error! XVR folder does not exist.", ERROR_COLOR);
    g_ExecCreateMode = EXEC_IDLE;
    return 0;
}

int ConsoleCommand_AppendExec(const char*, const char* arguments) {
    char path[300];
    if (!EditableScriptPath(arguments, true, path, sizeof(path))) {
        return 0;
    }
    if (OsFileExists(path)) {
        g_ExecCreateMode = EXEC_RECORD_APPEND;
        ConsoleWrite("Begin Typing the commands", ECHO_COLOR);
        return 1;
    }
    ConsoleWriteA("Unable to find file %s", ERROR_COLOR, path);
    g_ExecCreateMode = EXEC_IDLE;
    return 0;
}

// Writes the recording: a new script through a temporary file renamed over
// the old one, an appended one at the end of the existing file.
void WriteRecording(const char* path) {
    uint32_t length = QStrLen(g_ExecBuffer);
    uint32_t written = 0;
    if (g_ExecCreateMode == EXEC_END_NEW) {
        int result = ConsoleWriteFileReplacing(path, g_ExecBuffer, length);
        if (result < 0) {
            ConsoleWrite("Error trying to create the file.", ERROR_COLOR);
            return;
        }
        written = result > 0 ? length : 0;
    } else {
        HOSFILE__* file = OsCreateFile(path, OS_GENERIC_WRITE, 0, OS_OPEN_EXISTING, OS_FILE_ATTRIBUTE_NORMAL, 0);
        if (file == nullptr) {
            ConsoleWrite("Error trying to create the file.", ERROR_COLOR);
            return;
        }
        OsSetFilePointer(file, 0, OS_FILE_END);
        if (!OsWriteFile(file, g_ExecBuffer, length, &written) || written != length) {
            written = 0;
        }
        OsCloseFile(file);
    }
    if (written > 0) {
        ConsoleWrite("File written successfully", ECHO_COLOR);
    } else {
        ConsoleWrite("Error Writing ExecFile", ERROR_COLOR);
    }
}

int ConsoleCommand_CloseExec(const char*, const char*) {
    if (g_ExecCreateMode != EXEC_RECORD_APPEND && g_ExecCreateMode != EXEC_END_NEW) {
        ConsoleWrite("You must type 'new' 'filename' to begin creating an Exec file", WARNING_COLOR);
        return 1;
    }
    char path[300];
    if (BuildScriptPath(s_execName, path, sizeof(path))) {
        WriteRecording(path);
    }
    g_ExecCreateMode = EXEC_IDLE;
    g_ExecBuffer[0] = '\0';
    return 1;
}

int ConsoleCommand_TypeExec(const char*, const char* arguments) {
    char path[300];
    if (!EditableScriptPath(arguments, false, path, sizeof(path))) {
        return 0;
    }
    uint32_t size = 0;
    char* text = ConsoleLoadFile(path, true, &size);
    if (text == nullptr) {
        ConsoleWriteA("Unable to load file %s", ERROR_COLOR, path);
        return 0;
    }
    ForEachLine(text, size, [](const char* line) { ConsoleWrite(line, DEFAULT_COLOR); });
    QMemFree(text, "ConsoleCommand", __LINE__, 0);
    return 1;
}

int ConsoleCommand_DirXvr(const char*, const char*) {
    uint32_t size = 0;
    char* text = ConsoleLoadFile("xvrdir.txt", false, &size);
    if (text == nullptr) {
        ConsoleWrite("Unable to open xvrDir.txt", ERROR_COLOR);
        return 0;
    }
    ConsoleWrite("The xvr files are :", ECHO_COLOR);
    // The file ends with a line end, whose byte becomes the terminator.
    if (size > 0) {
        text[size - 1] = '\0';
        const char* cursor = text;
        char name[80];
        while (*cursor != '\0') {
            QStrTokenize(&cursor, name, sizeof(name), " \r\n", nullptr);
            if (name[0] != '\0') {
                ConsoleWrite(name, ECHO_COLOR);
            }
        }
    }
    ConsoleWrite("[end]", ECHO_COLOR);
    QMemFree(text, "ConsoleCommand", __LINE__, 0);
    return 1;
}

// Copies the next blank-separated word (cut to size - 1 characters) and
// moves the cursor past it; false when no word is left.
bool NextWord(const char** cursor, char* word, uint32_t size) {
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
        ++p;
    }
    if (*p == '\0') {
        *cursor = p;
        return false;
    }
    uint32_t n = 0;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
        if (n + 1 < size) {
            word[n++] = *p;
        }
        ++p;
    }
    word[n] = '\0';
    *cursor = p;
    return true;
}

}  // namespace

/// Registers the built-in commands.
void ConsoleCommandInitialize() {
    ConsoleCommandRegister("help", ConsoleCommand_Help, CATEGORY_DEFAULT, nullptr);
    ConsoleCommandRegister("quit", ConsoleCommand_Quit, CATEGORY_DEFAULT, nullptr);
    ConsoleCommandRegister("ver", ConsoleCommand_Ver, CATEGORY_DEFAULT, nullptr);
    ConsoleCommandRegister("run", ConsoleCommand_RunExec, CATEGORY_CONSOLE,
                           "[File Name] Runs a xvr file from the XVR folder");
    ConsoleCommandRegister("new", ConsoleCommand_CreateExec, CATEGORY_CONSOLE,
                           "[File Name] starts recording a new script");
    ConsoleCommandRegister("append", ConsoleCommand_AppendExec, CATEGORY_CONSOLE,
                           "[File Name] adds command to the end of an existing file");
    ConsoleCommandRegister("end", ConsoleCommand_CloseExec, CATEGORY_CONSOLE, "Stops recording script");
    ConsoleCommandRegister("type", ConsoleCommand_TypeExec, CATEGORY_CONSOLE,
                           "[File Name] types the script to the console");
    ConsoleCommandRegister("dirxvr", ConsoleCommand_DirXvr, CATEGORY_CONSOLE, "Lists the XVR files");
}

/// Adds a command; 0 for a name of 32 or more characters or one taken in any
/// letter case. The name text is kept, not copied.
int ConsoleCommandRegister(const char* command, CONSOLECOMMANDHANDLER handler, CATEGORY category, const char* help) {
    if (command == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleCommand", __LINE__, "command", false, 1);
        return 0;
    }
    if (handler == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleCommand", __LINE__, "handler", false, 1);
        return 0;
    }
    if (QStrLen(command) >= kCommandChars || g_consoleCommandHash.Ptr(command) != nullptr) {
        return 0;
    }
    CONSOLECOMMAND* cmd = g_consoleCommandHash.New(command);
    cmd->handler = handler;
    cmd->help = help;
    cmd->category = category;
    return 1;
}

/// True when a command of that name exists.
bool ConsoleCommandExists(const char* command) {
    return command != nullptr && g_consoleCommandHash.Ptr(command) != nullptr;
}

/// Removes the command of that name, if there is one.
void ConsoleCommandUnregister(const char* command) {
    if (command == nullptr) {
        return;
    }
    if (CONSOLECOMMAND* cmd = g_consoleCommandHash.Ptr(command)) {
        g_consoleCommandHash.Delete(cmd);
    }
}

/// Deletes every command.
void ConsoleCommandDestroy() {
    g_consoleCommandHash.Clear();
    // A recording left open ends with the commands: a console made again
    // runs its lines instead of recording them.
    g_ExecCreateMode = EXEC_IDLE;
    g_ExecBuffer[0] = '\0';
}

/// The command of a line's first word (cut to 31 bytes on a character
/// boundary), or null; the word goes to the static parse buffer and the
/// arguments start after it, past any blanks.
CONSOLECOMMAND* ParseCommand(const char* commandLine, const char** command, const char** arguments) {
    if (commandLine == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleCommand", __LINE__, "commandLine", false, 1);
        return nullptr;
    }
    uint32_t n = 0;
    const char* p = commandLine;
    while (*p != '\0' && *p != ' ') {
        uint32_t len = Utf8Length(static_cast<uint8_t>(*p));
        uint32_t avail = 0;
        while (avail < len && p[avail] != '\0') {
            ++avail;
        }
        if (n + avail > kCommandChars - 1) {
            break;
        }
        for (uint32_t i = 0; i < avail; ++i) {
            s_parseBuffer[n++] = p[i];
        }
        p += avail;
    }
    s_parseBuffer[n] = '\0';
    while (*p == ' ') {
        ++p;
    }
    if (command != nullptr) {
        *command = s_parseBuffer;
    }
    if (arguments != nullptr) {
        *arguments = p;
    }
    return g_consoleCommandHash.Ptr(s_parseBuffer);
}

namespace {

// Who takes a command line, and what it is handed.
struct LINETAKER {
    CONSOLECOMMANDHANDLER handler;  // null: nothing takes the line
    const char* name;               // the command's name; the first word for the default hook
    const char* command;
    const char* arguments;
};

/// The command of the line's first word; else the default hook; else the
/// "run" command with the whole line (a script of that name).
LINETAKER TakerOf(const char* line) {
    const char* command = nullptr;
    const char* arguments = nullptr;
    if (CONSOLECOMMAND* cmd = ParseCommand(line, &command, &arguments)) {
        return {cmd->handler, command, command, arguments};
    }
    if (g_defaultCommand != nullptr) {
        return {g_defaultCommand, command, command, arguments};
    }
    if (CONSOLECOMMAND* run = g_consoleCommandHash.Ptr("run")) {
        return {run->handler, "run", "", line};
    }
    return {nullptr, nullptr, command, arguments};
}

}  // namespace

/// The name of the command that would run `line` ("run" for a line whose
/// first word is no command; the first word when the default hook takes
/// it), or null when nothing does; `arguments` gets what it would be handed.
const char* ConsoleCommandTakingLine(const char* line, const char** arguments) {
    if (line == nullptr) {
        return nullptr;
    }
    const LINETAKER taker = TakerOf(line);
    if (arguments != nullptr) {
        *arguments = taker.arguments;
    }
    return taker.handler != nullptr ? taker.name : nullptr;
}

/// Runs one command line: recording takes it first; then its command, the
/// default hook, or else the script of that name.
int ConsoleCommandExecute(const char* line, int addToHistory) {
    if (line == nullptr) {
        return 0;
    }
    if (g_ExecCreateMode <= EXEC_RECORD_APPEND && AddLineToExecFile(line) == 0) {
        return 0;
    }
    if (addToHistory && QStrCmp(line, ConsoleCommandHistory(0)) != 0) {
        AddToHistory(line);
    }
    const LINETAKER taker = TakerOf(line);
    if (taker.handler != nullptr) {
        return taker.handler(taker.command, taker.arguments);
    }
    ConsoleWrite("Unknown command", DEFAULT_COLOR);
    return 0;
}

/// One recording step; 1 lets the line execute, 0 consumes it.
int AddLineToExecFile(const char* line) {
    if (g_ExecCreateMode == EXEC_CONFIRM_OVERWRITE) {
        if (line[0] == 'n') {
            ConsoleWrite("Canceled File Creation", ECHO_COLOR);
            g_ExecCreateMode = EXEC_IDLE;
        } else if (line[0] == 'y') {
            ConsoleWrite("Begin Typing the commands", ECHO_COLOR);
            g_ExecCreateMode = EXEC_RECORD_NEW;
        } else {
            ConsoleWrite("You must type 'y' to confirm overwrite. Process aborted!", ERROR_COLOR);
            g_ExecCreateMode = EXEC_IDLE;
        }
        return 0;
    }
    if (QStrCmpI(line, "end") == 0) {
        if (g_ExecCreateMode == EXEC_RECORD_NEW) {
            g_ExecCreateMode = EXEC_END_NEW;
        }
        return 1;
    }
    char formatted[260];
    QStrPrintf(formatted, sizeof(formatted), "%s\n", line);
    uint32_t used = QStrLen(g_ExecBuffer);
    QStrCopy(g_ExecBuffer + used, formatted, kExecBufferBytes - used);
    return 0;
}

/// The history entry n steps back (0: the newest); an empty text when unset.
const char* ConsoleCommandHistory(uint32_t stepsBack) {
    uint32_t slot = (g_commandHistoryIndex + kHistoryDepth - (stepsBack % kHistoryDepth) - 1) % kHistoryDepth;
    return g_commandHistory[slot];
}

/// 32.
uint32_t ConsoleCommandHistoryDepth() { return kHistoryDepth; }

/// The next (or previous) command name after *previous, in registration
/// order, that begins with the prefix; 0 at the end of the list.
int ConsoleCommandComplete(const char* prefix, const char** previous, int backwards) {
    if (previous == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "ConsoleCommand", __LINE__, "previous", false, 1);
        return 0;
    }
    if (prefix == nullptr) {
        prefix = "";
    }
    CONSOLECOMMAND* cmd = nullptr;
    if (*previous == nullptr) {
        cmd = g_consoleCommandHash.Head();
    } else {
        CONSOLECOMMAND* last = g_consoleCommandHash.Ptr(*previous);
        if (last == nullptr) {
            return 0;
        }
        cmd = backwards ? PreviousCommand(last) : g_consoleCommandHash.Next(last);
    }
    uint32_t length = QStrLen(prefix);
    while (cmd != nullptr) {
        if (QStrCmpI(cmd->m_key.GetString(), prefix, length) == 0) {
            *previous = cmd->m_key.GetString();
            return 1;
        }
        if (*previous == nullptr && backwards) {
            return 0;
        }
        cmd = backwards ? PreviousCommand(cmd) : g_consoleCommandHash.Next(cmd);
    }
    return 0;
}

/// The run command: executes every line of a script of the settings folder,
/// echoing with "verbose"; scripts may run scripts up to a fixed depth.
int ConsoleCommand_RunExec(const char* command, const char* arguments) {
    const char* cursor = arguments ? arguments : "";
    char name[kRunWordChars];
    char option[kRunWordChars];
    if (!NextWord(&cursor, name, sizeof(name))) {
        ConsoleWrite("Invalid number of parameters", ERROR_COLOR);
        ShowCommandHelp(command);
        return 0;
    }
    bool verbose = NextWord(&cursor, option, sizeof(option)) && QStrCmpI(option, "verbose") == 0;
    char path[300];
    if (!BuildScriptPath(name, path, sizeof(path))) {
        return 0;
    }
    if (s_scriptDepth >= CONSOLE_SCRIPT_MAX_DEPTH) {
        ConsoleWriteA("Scripts nest too deep (at most %u): %s not run", ERROR_COLOR, CONSOLE_SCRIPT_MAX_DEPTH, path);
        return 0;
    }
    // A script that runs itself, directly or through others, would repeat
    // without end (or, run several times per pass, grow without bound).
    for (uint32_t i = 0; i < s_scriptDepth; ++i) {
        if (QStrCmpI(s_runningScripts[i], path) == 0) {
            ConsoleWriteA("Script %s is already running: not run again", ERROR_COLOR, path);
            return 0;
        }
    }
    // Distinct scripts that each run the next several times grow as fast:
    // one outermost run runs at most so many scripts in all.
    if (s_scriptDepth == 0) {
        s_nestedRuns = 0;
    } else if (++s_nestedRuns > CONSOLE_SCRIPT_MAX_NESTED_RUNS) {
        ConsoleWriteA("Scripts run too many scripts (at most %u): %s not run", ERROR_COLOR,
                      CONSOLE_SCRIPT_MAX_NESTED_RUNS, path);
        return 0;
    }
    uint32_t size = 0;
    char* text = ConsoleLoadFile(path, true, &size);
    if (text == nullptr) {
        if (command == nullptr) {
            ConsoleWriteA("Unknown command: %s", ERROR_COLOR, arguments ? arguments : "");
        } else {
            ConsoleWriteA("Unable to load file %s", ERROR_COLOR, path);
        }
        return 0;
    }
    QStrCopy(s_runningScripts[s_scriptDepth], path, sizeof(s_runningScripts[s_scriptDepth]));
    ++s_scriptDepth;
    ForEachLine(text, size, [verbose](const char* line) {
        // A quit request (Ctrl+C) stops the scripts, also during start-up
        // when nothing reads the input yet.
        if (PlatformQuitRequested()) {
            return;
        }
        if (verbose) {
            ConsoleWriteA("Executing ->%s", ECHO_COLOR, line);
        }
        ConsoleCommandExecute(line, 0);
    });
    --s_scriptDepth;
    QMemFree(text, "ConsoleCommand", __LINE__, 0);
    return 1;
}

/// Creates every folder of a path up to its last backslash; 0 when one can
/// neither be made nor is a folder already.
int s_CreatePathDirectories(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    for (const char* p = path + 1; *p != '\0'; ++p) {
        if (*p != '\\') {
            continue;
        }
        uint32_t length = static_cast<uint32_t>(p - path);
        if (length > 259) {
            return 0;
        }
        char prefix[260];
        std::memcpy(prefix, path, length);
        prefix[length] = '\0';
        if (!OsCreateDirectory(prefix, 0)) {
            uint32_t attributes = OsGetFileAttributes(prefix);
            if (attributes == OS_INVALID_FILE_ATTRIBUTES || !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY)) {
                return 0;
            }
        }
    }
    return 1;
}

/// Loads a whole file (client path) into a new block, with a terminating
/// zero after it when asked; null when it cannot be read.
char* ConsoleLoadFile(const char* path, bool addTerminator, uint32_t* size) {
    // Scripts are read through the file layer's loose files, as game files
    // are; the block always has room for the terminator.
    (void)addTerminator;
    uint32_t bytes = 0;
    char* data = static_cast<char*>(OsLoadGameFile(path, &bytes, kMaxScriptBytes));
    if (data == nullptr) {
        return nullptr;
    }
    *size = bytes;
    return data;
}

/// Writes a file whole through a temporary name renamed over the old file,
/// so a failed write leaves the old one. -1 when it cannot be created, 0
/// when the write failed, 1 when the new file is in place.
int ConsoleWriteFileReplacing(const char* path, const void* data, uint32_t size) {
    char temp[300];
    QStrPrintf(temp, sizeof(temp), "%s.tmp", path);
    HOSFILE__* file = OsCreateFile(temp, OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL, 0);
    if (file == nullptr) {
        return -1;
    }
    uint32_t written = 0;
    int ok = size == 0 || (OsWriteFile(file, data, size, &written) && written == size);
    OsCloseFile(file);
    if (!ok || !OsMoveFile(temp, path)) {
        OsDeleteFile(temp);
        return 0;
    }
    return 1;
}

/// Asks the current event context to close.
void ConsolePostClose() { EventPostCloseEx(EventGetCurrentContext()); }
