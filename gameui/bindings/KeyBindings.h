#ifndef GAMEUI_BINDINGS_KEYBINDINGS_H
#define GAMEUI_BINDINGS_KEYBINDINGS_H

// Key bindings: the commands the interface defines in Bindings.xml files
// (named pieces of script), the table that binds key strings to them, key
// strings made from key and mouse events, running the command of a key, and
// the account's bindings file. One object while the interface stands.

#include <cstdint>
#include <string>
#include <vector>

class CStatus;
class CKeyEvent;
class CMouseEvent;
struct HOSFILE__;

// Command names longer than this are refused when a file defines them.
constexpr uint32_t KEYCOMMAND_NAME_MAX = 79;
constexpr uint32_t KEYSTRING_CHARS = 32;

struct KEYCOMMAND {
    std::string name;  // as the file wrote it
    int32_t index;     // 0, 1... visible; -1, -2... hidden
    int32_t script;    // compiled body; 0 for a header entry, -1 when it did not compile
    bool runOnUp;
};

struct KEYBINDING {
    std::string key;      // as it was bound
    std::string command;  // the command's name
    int32_t index;        // position among the command's keys
};

class CGUIBindings {
public:
    //                  interface: the table
    static CGUIBindings* Initialize(const char* path, CStatus* status);
    static void Shutdown();
    static CGUIBindings* GetActive();
    int Load(const char* path, CStatus* status);
    // Adds the commands of a Bindings.xml already read (`path` names it in
    // the messages); 1 when it parsed.
    int LoadBuffer(const char* path, const char* text, uint32_t size, CStatus* status);
    int32_t GetNumCommands() const { return m_numCommands; }
    int32_t GetNumHiddenCommands() const { return m_numHiddenCommands; }
    const KEYCOMMAND* FindCommand(const char* name) const;
    const KEYCOMMAND* CommandByIndex(int32_t index) const;
    KEYBINDING* FindBinding(const char* key);
    // The keys of a command in their order.
    std::vector<const KEYBINDING*> KeysOf(const char* command) const;

    //                  interface: keys
    static char* KeyEventToString(const CKeyEvent& event, char* buffer, uint32_t size);
    static char* MouseEventToString(const CMouseEvent& event, char* buffer, uint32_t size);
    int ExecKey(const char* key, uint32_t time, int down);
    int ExecCommand(const char* command, uint32_t time, int down);
    int Bind(const char* key, const char* command);
    const char* GetCommandAction(const char* key);
    void ClearBindings();
    static void LoadBindings();
    static void LoadBindingsCallback(HOSFILE__* local, HOSFILE__* cache, void* user);
    static void SaveBindingsCallback(HOSFILE__* local, HOSFILE__* cache, void* user);
    static void LoadDefaultBindings();
    // The bindings as the file holds them: "bind KEY COMMAND\n" lines.
    std::string BindingsText() const;
    // Applies a bindings text: only its bind lines, each as the console's
    // bind would (a file from the account's store runs no other command).
    void ApplyBindingsText(const char* text, uint32_t size);
    // The key code of a console key name; 780 for none.
    static int32_t KeyCodeOfName(const char* name);

    int32_t m_executingKey = 0;

private:
    void AddCommand(const char* name, int32_t script, bool runOnUp, bool hidden);

    int32_t m_numCommands = 0;
    int32_t m_numHiddenCommands = 0;
    std::vector<KEYCOMMAND> m_commands;
    std::vector<KEYBINDING> m_bindings;
};

void UIBindingsRegisterScriptFunctions();
void UIBindingsUnegisterScriptFunctions();
// The add-on loader's reader of each add-on's Bindings.xml.
void GameUILoadAddOnBindings(const char* path, CStatus* status);
struct lua_State;
int Script_SetConsoleKey(lua_State* L);

#endif
