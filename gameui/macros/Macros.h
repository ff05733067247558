#ifndef GAMEUI_MACROS_MACROS_H
#define GAMEUI_MACROS_MACROS_H

// Macros: the account's named lists of chat lines with an icon. The table
// orders them by name for the interface (scripts name a macro by its 1-based
// position in that order), keeps them in the account's two macro files (at
// most 40 in the cache file that the server also stores, the rest in the
// local file) and runs a macro by firing EXECUTE_CHAT_LINE once per line, so
// the interface's chat code performs each line as if it had been typed.
//
// Other modules hold a macro by its id, which stays the same for the whole
// run of the program; positions hold only until the table next changes.

#include <cstdint>
#include <string>

struct HOSFILE__;

constexpr uint32_t MACRO_NAME_CHARS = 64;
constexpr uint32_t MACRO_ICON_CHARS = 256;
constexpr uint32_t MACRO_BODY_CHARS = 1024;
constexpr uint32_t MACRO_LINE_CHARS = 256;
constexpr int32_t MACRO_MAX_SERVER_MACROS = 40;
constexpr uint32_t MACRO_RECORD_BYTES = 1392;

struct MACRONODE {
    int32_t id = 0;
    char name[MACRO_NAME_CHARS] = {};
    char icon[MACRO_ICON_CHARS] = {};
    char body[MACRO_BODY_CHARS] = {};
    int32_t local = 0;
};

// What the macro table tells the action bar: a macro changed (its buttons
// show it again) or is gone (its buttons forget it). Null entries do nothing.
struct MACROHOOKS {
    void (*macroChanged)(int32_t id) = nullptr;
    void (*macroDeleted)(int32_t id) = nullptr;
};

class CGUIMacros {
public:
    //                  interface: life
    static void Initialize();
    static void LoadMacros();
    static void Shutdown();
    static void SetHooks(const MACROHOOKS* hooks);
    static const MACROHOOKS& Hooks();

    //                  interface: the table
    // Each returns the new or changed macro's id, 0 when nothing changed.
    static int32_t CreateMacro(const char* name, const char* icon, const char* body, int32_t local);
    static int32_t EditMacro(int32_t id, const char* name, const char* icon, const char* body, int32_t local);
    static void DeleteMacro(int32_t id);
    static MACRONODE* FindMacro(int32_t id);
    static MACRONODE* FindMacro(const char* name);
    // By 0-based position in the order by name; null or -1 outside it.
    static MACRONODE* GetMacroByIndex(int32_t index);
    static int32_t GetMacroIndex(const char* name);
    // "Interface\Icons\" and the macro's icon; "" when no macro has the id.
    static void GetFullIconPath(int32_t id, char* buffer, uint32_t size);
    static void RunMacro(int32_t id);
    static void SortMacros();
    static int32_t NumMacros() { return m_numMacros; }
    static int32_t NumServerMacros() { return m_numServerMacros; }

    //                  interface: icons
    static void LoadIcons();
    static int32_t NumIcons() { return m_numIcons; }
    // The icon name at a 0-based index, null outside the list.
    static const char* IconName(int32_t index);

    //                  interface: the files
    static void LoadMacrosCallback(HOSFILE__* local, HOSFILE__* cache, void* user);
    static void SaveMacrosCallback(HOSFILE__* local, HOSFILE__* cache, void* user);
    // The reader and writer on text: a file's macros (local or not) added
    // to the table, and the records of the macros of one file.
    static void ReadMacroText(const char* text, uint32_t size, int32_t local);
    static std::string MacroText(int32_t local);

    static int32_t m_macroRunning;

private:
    static int32_t m_numMacros;
    static int32_t m_numServerMacros;
    static int32_t m_numIcons;
};

//                      interface: for the action bar, by 1-based position
// The macro at a position (as GetMacroInfo numbers them): its id, or 0.
int32_t MacroIdByIndex(int32_t index);
// Its name, full icon path and body; false when there is no such macro.
bool MacroInfoByIndex(int32_t index, std::string* name, std::string* texture, std::string* body);
// Runs the macro at the position; nothing outside the table.
void RunMacroByIndex(int32_t index);

void UIMacrosRegisterScriptFunctions();
void UIMacrosUnegisterScriptFunctions();

#endif
