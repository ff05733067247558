// The key binding table: commands read from Bindings.xml files (the
// interface's and each add-on's) and the bindings of key strings to them.

#include "gameui/bindings/KeyBindings.h"

#include <cstring>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "ui/FrameScript.h"

namespace {

// Keeps one table of commands and one of key bindings in a single object, held here. Initialize
// creates it, and Load hands each Bindings.xml to LoadBuffer, which checks the nodes, compiles
// their scripts and adds commands through AddCommand. The console's bind command enters through
// Bind_CommandHandler and changes the bindings. Lookups are linear and return pointers into the
// vectors, so a pointer lasts only until its vector changes. Shutdown must run while the script
// context still stands if the compiled functions are to be released.
CGUIBindings* s_bindings = nullptr;

int Bind_CommandHandler(const char*, const char* arguments);

bool Equal(const std::string& a, const char* b) { return QStrCmpI(a.c_str(), b) == 0; }

// The loader's sink when its caller gives none: each message goes to the
// debug output, nothing is kept.
class CGUIBindingsStatus : public CStatus {
public:
    void Add(STATUS_TYPE severity, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
        (void)severity;
        char text[512];
        va_list args;
        va_start(args, format);
        QStrVPrintf(text, sizeof text, format, args);
        va_end(args);
        // The finished text goes through %s because a name or path in it may hold a percent sign.
        QOutputDebugString("%s\n", text);
    }
    using CStatus::Add;
};
CGUIBindingsStatus s_defaultStatus;

}  // namespace

/// Creates the one binding object, loading the file when a path is given.
CGUIBindings* CGUIBindings::Initialize(const char* path, CStatus* status) {
    // A second call returns the existing object and ignores its path and status.
    if (s_bindings != nullptr) {
        return s_bindings;
    }
    s_bindings = new CGUIBindings();
    if (path != nullptr) {
        s_bindings->Load(path, status);
    }
    ConsoleCommandRegister("bind", Bind_CommandHandler, CATEGORY_DEFAULT, nullptr);
    return s_bindings;
}

/// Destroys it: bindings first, then the commands with their scripts.
void CGUIBindings::Shutdown() {
    ConsoleCommandUnregister("bind");
    if (s_bindings == nullptr) {
        return;
    }
    s_bindings->m_bindings.clear();
    for (const KEYCOMMAND& command : s_bindings->m_commands) {
        // Headers hold script 0 and bodies that did not compile a negative value, so neither has a
        // function to release.
        if (command.script > 0 && FrameScript_HasContext()) {
            FrameScript_ReleaseFunction(command.script);
        }
    }
    delete s_bindings;
    s_bindings = nullptr;
}

CGUIBindings* CGUIBindings::GetActive() { return s_bindings; }

const KEYCOMMAND* CGUIBindings::FindCommand(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (const KEYCOMMAND& command : m_commands) {
        if (Equal(command.name, name)) {
            return &command;
        }
    }
    return nullptr;
}

const KEYCOMMAND* CGUIBindings::CommandByIndex(int32_t index) const {
    for (const KEYCOMMAND& command : m_commands) {
        if (command.index == index) {
            return &command;
        }
    }
    return nullptr;
}

KEYBINDING* CGUIBindings::FindBinding(const char* key) {
    if (key == nullptr) {
        return nullptr;
    }
    for (KEYBINDING& binding : m_bindings) {
        if (Equal(binding.key, key)) {
            return &binding;
        }
    }
    return nullptr;
}

std::vector<const KEYBINDING*> CGUIBindings::KeysOf(const char* command) const {
    std::vector<const KEYBINDING*> keys;
    for (const KEYBINDING& binding : m_bindings) {
        if (Equal(binding.command, command)) {
            keys.push_back(&binding);
        }
    }
    // Insertion sort by index, since the table holds keys in the order they were first bound; a
    // rebound key keeps its slot but gets a new index.
    for (size_t i = 1; i < keys.size(); ++i) {
        for (size_t j = i; j > 0 && keys[j]->index < keys[j - 1]->index; --j) {
            std::swap(keys[j], keys[j - 1]);
        }
    }
    return keys;
}

void CGUIBindings::AddCommand(const char* name, int32_t script, bool runOnUp, bool hidden) {
    KEYCOMMAND command;
    command.name = name;
    command.script = script;
    command.runOnUp = runOnUp;
    // Visible commands count up from 0 and hidden ones down from -1, so with two of each the
    // indexes are 0, 1, -1 and -2. GetBinding and BindingsText walk these ranges by the two
    // counts.
    command.index = hidden ? -(++m_numHiddenCommands) : m_numCommands++;
    m_commands.push_back(command);
}

/// Adds the commands of one Bindings.xml; 1 when it was read and parsed.
int CGUIBindings::Load(const char* path, CStatus* status) {
    CStatus* sink = status != nullptr ? status : &s_defaultStatus;
    void* data = nullptr;
    uint32_t size = 0;
    if (path == nullptr || !QFile::LoadFile(path, &data, &size, 1, nullptr)) {
        sink->Add(STATUS_ERROR, "Couldn't open %s", path != nullptr ? path : "");
        return 0;
    }
    int loaded = LoadBuffer(path, static_cast<const char*>(data), size, sink);
    QFile::Unload(data);
    return loaded;
}

// A node that fails a check is reported and skipped while the rest still load, so 1 means that the
// XML parsed, not that each command was added.
int CGUIBindings::LoadBuffer(const char* path, const char* text, uint32_t size, CStatus* status) {
    CStatus* sink = status != nullptr ? status : &s_defaultStatus;
    XMLTree* tree = XMLTree_Load(text, size);
    if (tree == nullptr) {
        sink->Add(STATUS_ERROR, "Couldn't parse XML in %s", path);
        return 0;
    }
    const XMLNode* root = XMLTree_GetRoot(tree);
    for (const XMLNode* node = root != nullptr ? root->GetChild() : nullptr; node != nullptr;
         node = node->GetSibling()) {
        const char* element = node->GetName() != nullptr ? node->GetName() : "";
        if (QStrCmpI(element, "Binding") != 0) {
            sink->Add(STATUS_WARNING, "Unknown node type %s in %s", element, path);
            continue;
        }
        const char* name = node->GetAttributeByName("name");
        if (name == nullptr || name[0] == 0) {
            sink->Add(STATUS_WARNING, "Found binding with no name in %s", path);
            continue;
        }
        // Leaves room for the terminator in ExecKey's 80-character copy of the name.
        if (QStrLen(name) > KEYCOMMAND_NAME_MAX) {
            sink->Add(STATUS_WARNING, "Binding name too long in %s", path);
            continue;
        }
        const char* body = node->GetBody();
        if (body == nullptr || body[0] == 0) {
            sink->Add(STATUS_WARNING, "Found binding %s with no script in %s", name, path);
            continue;
        }
        const char* debug = node->GetAttributeByName("debug");
        if (debug != nullptr && StringToBOOL(debug)) {
            sink->Add(STATUS_WARNING, "Skipping debug binding %s in %s", name, path);
            continue;
        }
        // The table is shared by all files, so the first definition of a name wins and a later
        // file can't replace it.
        if (FindCommand(name) != nullptr) {
            sink->Add(STATUS_WARNING, "Binding %s is defined more than once in %s", name, path);
            continue;
        }
        const char* header = node->GetAttributeByName("header");
        // The header goes in before its command and takes the index just ahead of it, for instance
        // 5 and then 6, so a list by index shows it above. It stays visible even when the command
        // is hidden, and as it comes after the checks, a refused node adds no header.
        if (header != nullptr && header[0] != 0) {
            char headerName[1024];
            QStrFormat(headerName, sizeof headerName, "HEADER_%s", header);
            if (FindCommand(headerName) != nullptr) {
                sink->Add(STATUS_WARNING, "Binding header %s is defined more than once in %s", header, path);
            } else {
                AddCommand(headerName, 0, false, false);
            }
        }
        const char* hidden = node->GetAttributeByName("hidden");
        const char* runOnUp = node->GetAttributeByName("runOnUp");
        int32_t script = FrameScript_HasContext() ? FrameScript_CompileFunction(body, name) : FRAMESCRIPT_NOCOMPILE;
        // 0 is kept for headers, for which ExecCommand runs nothing, so a failed compile is stored
        // as FRAMESCRIPT_NOCOMPILE instead.
        if (script <= 0) {
            script = FRAMESCRIPT_NOCOMPILE;
        }
        AddCommand(name, script, runOnUp != nullptr && StringToBOOL(runOnUp),
                   hidden != nullptr && StringToBOOL(hidden));
    }
    XMLTree_Free(tree);
    return 1;
}

namespace {

// The console's "bind KEY [COMMAND]".
int Bind_CommandHandler(const char*, const char* arguments) {
    if (arguments == nullptr || arguments[0] == 0 || s_bindings == nullptr) {
        return 0;
    }
    const char* cursor = arguments;
    char key[KEYSTRING_CHARS];
    // Only the key is split off; whatever follows it is passed whole as the command, and an empty
    // rest makes Bind remove the binding.
    QStrTokenize(&cursor, key, sizeof key, " ,;\"\t\n\r\x1A", nullptr);
    s_bindings->Bind(key, cursor);
    return 1;
}

}  // namespace

/// The loader of each add-on's Bindings.xml.
void GameUILoadAddOnBindings(const char* path, CStatus* status) {
    // Without the object, before Initialize or after Shutdown, the file is not read.
    if (s_bindings != nullptr) {
        s_bindings->Load(path, status);
    }
}
