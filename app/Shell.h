#ifndef APP_SHELL_H
#define APP_SHELL_H

// The application shell: program entry, the command-line file, the install
// folder, the private start event run inside the application event loop,
// and the start-up and shutdown order of the whole process (CommonMain and
// InitializeGlobal). Menus of the desktop shell are key shortcuts here
// (Ctrl+Q quits, Alt+Enter toggles full screen) that run the same command
// handlers; a memory fault becomes a fatal error report.

#include <signal.h>

#include <cstdint>

// The private start event: class 'Kvst', kind 'Magc'.
constexpr uint32_t SHELL_START_EVENT_CLASS = 0x4B767374u;  // 'Kvst'
constexpr uint32_t SHELL_START_EVENT_KIND = 0x4D616763u;   // 'Magc'

// Menu command ids of the shell (four-character codes).
constexpr uint32_t SHELL_COMMAND_FULLSCREEN = 0x46756C6Cu;  // 'Full'
constexpr uint32_t SHELL_COMMAND_QUIT = 0x71756974u;        // 'quit'

// Status of a command handler: handled, or not this handler's command.
constexpr int SHELL_STATUS_HANDLED = 0;
constexpr int SHELL_STATUS_NOT_HANDLED = -9874;

// Limits of the command-line file.
constexpr uint32_t SHELL_COMMANDLINE_BYTES = 1023;
constexpr uint32_t SHELL_COMMANDLINE_TOKENS = 19;

// The build number the shell reports in titles and error reports.
constexpr int SHELL_BUILD_NUMBER = 3810;

// The argument list made from "commandline.txt": the program name, then at
// most 19 tokens; `argv` ends with a null entry.
struct SHELLARGS {
    int argc;
    char* argv[SHELL_COMMANDLINE_TOKENS + 2];
    char text[SHELL_COMMANDLINE_BYTES + 1];
};

//                      interface
// The whole program: entry with the process arguments; returns 0.
int ClientMain(int argc, char** argv);
// Runs the process between base-library start and stop; returns 0.
int CommonMain();
// The process-global start; returns true.
bool InitializeGlobal();
// Sets the application path, the install folder (the folder that holds the
// program, and the working folder) and the command-line text from a
// null-terminated list.
void OsSetArgs(char** argv, bool setInstallFolder, bool writeDataPath);

namespace MacClient {
// Builds the effective argument list (from "commandline.txt" beside the
// program when it exists) and hands it to OsSetArgs.
void SetupCommandLine(int argc, char** argv);
// Splits the command-line file's text into `args` after the program name.
void SplitCommandLineFile(const char* programName, const char* text, uint32_t length, SHELLARGS* args);
// The handler of the start event: runs CommonMain, then ends the loop.
int s_EventLoopEventHandler(uint32_t eventClass, uint32_t eventKind, void* param);
// The shell start; true when the client may start.
bool Initialize();
// The shell stop.
void Destroy();
// Fills the strings table from the interface archive's strings file.
void LoadStrings();
// Installs the key shortcuts that stand for the menus.
void InitializeMenus();
// Key-down handler of the client context: runs the command of a shortcut.
int MenuShortcutHandler(const void* data, void* param);
// Menu command handlers; SHELL_STATUS_HANDLED or SHELL_STATUS_NOT_HANDLED.
int HICommandFullScreenHandler(uint32_t command);
int HICommandQuitHandler(uint32_t command);
// Fatal report of a memory fault (the platform's crash handler hands off here).
void ZynExceptionHandler(int signo, siginfo_t* info, void* context);
// Makes a full-screen client windowed before a browser opens.
void s_ForceWindowedMode();
// True when the system is new enough; otherwise the launch message says why.
bool CheckSystemRequirements();
// The check itself, for given system and QuickTime versions (BCD, 0x1034
// for 10.3.4; QuickTime in the upper 16 bits, 0x06510000 for 6.5.1).
bool CheckSystemRequirementsFor(uint32_t systemVersion, uint32_t quickTimeVersion);
// The message shown when start-up is refused.
const char* GetLaunchMessage();
}  // namespace MacClient

#endif
