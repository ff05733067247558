#include "ui/AddOns.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "net/NetClient.h"

namespace {

constexpr uint32_t ADDON_LINE_CHARS = 1024;
constexpr uint32_t ADDON_NAME_CHARS = 260;
constexpr uint32_t ADDON_PATH_CHARS = 520;
// Dependency chains deeper than this are refused: each level of a chain is
// a level of recursion, and an install with a long chain must not exhaust
// the stack.
constexpr uint32_t ADDON_MAX_DEPTH = 128;

constexpr const char kAddOnFolder[] = "Interface\\AddOns\\";
constexpr const char kFrameXmlFolder[] = "Interface\\FrameXML";
constexpr const char kFrameXmlToc[] = "Interface\\FrameXML\\FrameXML.toc";

struct ADDONSTATE {
    TQHashTable<UIADDON, HASHKEY_STRI> table;
    bool filled = false;
    uint32_t dataVersion = 0;
    ADDONIMPORTS imports = {};
    // The locale set for the table; empty takes the client's locale slot.
    char locale[8] = {};
};

ADDONSTATE& State() {
    static ADDONSTATE state;
    return state;
}

}  // namespace

/// Sets the locale whose Title and Notes lines are read from the next fill
/// of the table on; null or empty goes back to the client's locale slot. A
/// code is four letters: anything longer is refused and changes nothing.
void AddOnSetLocale(const char* localeCode) {
    char* locale = State().locale;
    if (localeCode == nullptr || localeCode[0] == '\0') {
        locale[0] = '\0';
        return;
    }
    if (QStrLen(localeCode) >= sizeof(State().locale)) {
        return;
    }
    QStrCopy(locale, localeCode, sizeof(State().locale));
}

namespace {

UIADDON* Find(const char* name) {
    if (!name) {
        return nullptr;
    }
    return State().table.Ptr(name);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls `line` for every line of the text (split at CR and LF, empty lines
// skipped, each cut to 1023 characters), the last one also without an end.
template <class LINE>
void ForEachLine(const char* text, uint32_t size, LINE&& line) {
    char buffer[ADDON_LINE_CHARS];
    uint32_t i = 0;
    while (i < size && text[i]) {
        uint32_t n = 0;
        while (i < size && text[i] && text[i] != '\r' && text[i] != '\n') {
            if (n < sizeof(buffer) - 1) {
                buffer[n++] = text[i];
            }
            ++i;
        }
        buffer[n] = 0;
        if (n > 0 && !line(buffer)) {
            return;
        }
        while (i < size && (text[i] == '\r' || text[i] == '\n')) {
            ++i;
        }
    }
}

/// The text after "##" and its blanks, or null for a line that is no tag.
const char* TagText(const char* line) {
    if (line[0] != '#' || line[1] != '#') {
        return nullptr;
    }
    const char* p = line + 2;
    while (IsBlank(*p)) {
        ++p;
    }
    return p;
}

/// The value of a Title or Notes tag whose prefix has been matched, or null
/// when the line names another locale or has no colon.
const char* LocalisedValue(const char* afterTag, const char* localeCode) {
    const char* colon = QStrChr(afterTag, ':');
    if (!colon) {
        return nullptr;
    }
    if (*afterTag == '-') {
        uint32_t length = uint32_t(colon - (afterTag + 1));
        if (length != QStrLen(localeCode) || QStrCmpI(afterTag + 1, localeCode, length) != 0) {
            return nullptr;
        }
    }
    return colon + 1;
}

/// A folder or account name fit to be one path component: printable, no
/// separators, wildcards or quotes, not "." or "..", at most 259 characters.
bool IsPlainComponent(const char* name) {
    if (!name || !*name || name[0] == '.' || QStrLen(name) >= ADDON_NAME_CHARS) {
        return false;
    }
    for (const char* p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) {
            return false;
        }
    }
    return QFileNameIsSafe(name);
}

/// True when no component of the client path (below the install folder) is
/// a symbolic link, so that removing it stays inside the folder it names.
bool PathHasNoLinks(const char* path) {
    char native[OS_PATH_CHARS];
    if (!build_native_path(path, "w", native, sizeof(native))) {
        return false;
    }
    char install[OS_PATH_CHARS];
    if (!build_native_path("", "w", install, sizeof(install))) {
        return false;
    }
    size_t start = std::strlen(install);
    while (start > 0 && install[start - 1] == '/') {
        --start;
    }
    if (std::strncmp(native, install, start) != 0) {
        return false;
    }
    for (size_t i = start + 1;; ++i) {
        if (native[i] == '/' || native[i] == 0) {
            char saved = native[i];
            native[i] = 0;
            struct stat st;
            if (lstat(native, &st) != 0 || S_ISLNK(st.st_mode)) {
                return false;
            }
            native[i] = saved;
            if (!saved) {
                return true;
            }
        }
    }
}

struct FOUNDFOLDERS {
    std::vector<std::string> names;
};

int CollectFolder(const OS_FILE_DATA& data, void* param) {
    if ((data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) && data.name[0] != '.') {
        static_cast<FOUNDFOLDERS*>(param)->names.emplace_back(data.name);
    }
    return 0;
}

bool LoadAddOnAt(const char* name, CStatus* status, uint32_t depth);

bool IsLoadableAt(const char* name, UIADDON_LOADABLE_REASON& reason, UIADDON_LOADABLE_REASON& depReason,
                  uint32_t depth) {
    UIADDON* addon = Find(name);
    if (!addon) {
        reason = UIADDON_MISSING;
        return false;
    }
    if (addon->interfaceVersion != CODE_INTERFACE_VERSION) {
        reason = UIADDON_INTERFACE_VERSION;
        return false;
    }
    if (addon->disabled) {
        reason = UIADDON_DISABLED;
        return false;
    }
    if (addon->examining) {
        // Already under examination further up: a cycle counts as loadable,
        // as loading treats it.
        return true;
    }
    if (depth >= ADDON_MAX_DEPTH) {
        reason = UIADDON_MISSING;
        return false;
    }
    addon->examining = 1;
    bool ok = true;
    for (const std::string& dep : addon->dependencies) {
        UIADDON_LOADABLE_REASON scratch = UIADDON_LOADABLE;
        if (!IsLoadableAt(dep.c_str(), depReason, scratch, depth + 1)) {
            ok = false;
            break;
        }
    }
    addon->examining = 0;
    return ok;
}

bool LoadAddOnAt(const char* name, CStatus* status, uint32_t depth) {
    UIADDON* addon = Find(name);
    if (!addon || addon->interfaceVersion != CODE_INTERFACE_VERSION) {
        return false;
    }
    if (!addon->loaded && !addon->disabled) {
        if (depth >= ADDON_MAX_DEPTH) {
            return false;
        }
        addon->loaded = 1;
        // Copied: loading a dependency may run scripts that change the table.
        std::vector<std::string> deps = addon->dependencies;
        for (const std::string& dep : deps) {
            if (!LoadAddOnAt(dep.c_str(), status, depth + 1)) {
                addon = Find(name);
                if (addon) {
                    addon->loaded = 0;
                }
                return false;
            }
        }
        const char* key = addon->m_key.GetString();
        if (status) {
            status->Add(STATUS_INFO, "Loading add-on %s", key);
        }
        char path[ADDON_PATH_CHARS];
        QStrFormat(path, sizeof(path), "%s%s\\%s.toc", kAddOnFolder, key, key);
        char bindings[ADDON_PATH_CHARS];
        QStrFormat(bindings, sizeof(bindings), "%s%s\\Bindings.xml", kAddOnFolder, key);
        const ADDONIMPORTS& imports = State().imports;
        if (imports.createFrames) {
            imports.createFrames(path, status);
        }
        if (imports.loadBindings && QFile::FileExists(bindings)) {
            imports.loadBindings(bindings, status);
        }
        addon = Find(name);
        if (!addon) {
            return false;
        }
    }
    return addon->loaded != 0;
}

/// Reads one add-on folder: no table of contents, no add-on.
void ReadAddOn(const char* folder) {
    if (!IsPlainComponent(folder) || Find(folder)) {
        return;
    }
    char path[ADDON_PATH_CHARS];
    QStrFormat(path, sizeof(path), "%s%s\\%s.toc", kAddOnFolder, folder, folder);
    void* data = nullptr;
    uint32_t size = 0;
    if (!QFile::LoadFile(path, &data, &size, 1, nullptr) || !data) {
        return;
    }
    UIADDON* addon = State().table.New(folder);
    addon->title = folder;
    const char* locale = State().locale[0] != '\0' ? State().locale : kLocaleCodes[CURRENT_LANGUAGE & 7u];
    AddOnReadTags(*addon, static_cast<const char*>(data), size, locale);
    QFile::Unload(data);
}

}  // namespace

void AddOnSetImports(const ADDONIMPORTS* imports) { State().imports = imports ? *imports : ADDONIMPORTS{}; }

const ADDONIMPORTS& AddOnImports() { return State().imports; }

/// Title, Notes, Interface and Dep tags of a table of contents.
void AddOnReadTags(UIADDON& addon, const char* text, uint32_t size, const char* localeCode) {
    ForEachLine(text, size, [&](const char* line) {
        const char* tag = TagText(line);
        if (!tag) {
            return true;
        }
        if (QStrCmpI(tag, "Interface: ", 11) == 0) {
            const char* p = tag + 11;
            while (IsBlank(*p)) {
                ++p;
            }
            addon.interfaceVersion = QStrToUnsigned(p);
        } else if (QStrCmpI(tag, "Title", 5) == 0) {
            if (const char* value = LocalisedValue(tag + 5, localeCode)) {
                addon.title = value;
            }
        } else if (QStrCmpI(tag, "Notes", 5) == 0) {
            if (const char* value = LocalisedValue(tag + 5, localeCode)) {
                addon.notes = value;
                addon.hasNotes = true;
            }
        } else if (QStrCmpI(tag, "Dep", 3) == 0) {
            const char* colon = QStrChr(tag, ':');
            if (!colon) {
                return true;
            }
            const char* p = colon + 1;
            while (*p) {
                while (*p && (IsBlank(*p) || *p == ',')) {
                    ++p;
                }
                const char* start = p;
                while (*p && !IsBlank(*p) && *p != ',') {
                    ++p;
                }
                if (p > start) {
                    size_t length = std::min<size_t>(size_t(p - start), ADDON_NAME_CHARS - 1);
                    addon.dependencies.emplace_back(start, length);
                }
            }
        }
        return true;
    });
}

/// The first Interface tag of the text ends the reading.
uint32_t AddOnReadInterfaceVersion(const char* text, uint32_t size) {
    uint32_t version = 0;
    ForEachLine(text, size, [&](const char* line) {
        const char* tag = TagText(line);
        if (!tag || QStrCmpI(tag, "Interface: ", 11) != 0) {
            return true;
        }
        const char* p = tag;
        while (*p && !IsBlank(*p)) {
            ++p;
        }
        while (IsBlank(*p)) {
            ++p;
        }
        version = QStrToUnsigned(p);
        return false;
    });
    return version;
}

/// Fills the table once, from the folder listing in name order.
void InitializeAddOns() {
    ADDONSTATE& state = State();
    if (state.filled) {
        return;
    }
    FOUNDFOLDERS found;
    OsFileList(kAddOnFolder, "*", CollectFolder, &found, 0);
    std::sort(found.names.begin(), found.names.end(), [](const std::string& a, const std::string& b) {
        int c = QStrCmpI(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    for (const std::string& name : found.names) {
        ReadAddOn(name.c_str());
    }
    LoadDisabledList();
    state.filled = true;
}

/// Empties a filled table, writing the disabled list first when asked.
void ShutdownAddOns(bool save) {
    ADDONSTATE& state = State();
    if (!state.filled) {
        return;
    }
    if (save) {
        SaveDisabledList();
    }
    state.table.Clear();
    state.filled = false;
}

void GetAddOns(std::vector<const char*>& names) {
    names.clear();
    auto& table = State().table;
    for (UIADDON* a = table.Head(); a; a = table.Next(a)) {
        names.push_back(a->m_key.GetString());
    }
}

const UIADDON* AddOnFind(const char* name) { return Find(name); }

const char* GetAddOnTitle(const char* name) {
    UIADDON* a = Find(name);
    return a ? a->title.c_str() : nullptr;
}

const char* GetAddOnNotes(const char* name) {
    UIADDON* a = Find(name);
    return a && a->hasNotes ? a->notes.c_str() : nullptr;
}

bool IsAddOnDisabled(const char* name) {
    UIADDON* a = Find(name);
    return a && a->disabled;
}

void SetAddOnDisabled(const char* name, bool disabled) {
    if (UIADDON* a = Find(name)) {
        a->disabled = disabled ? 1 : 0;
    }
}

/// Undoes unsaved changes: every flag cleared, then the file read again.
void ResetDisabledAddOns() {
    auto& table = State().table;
    for (UIADDON* a = table.Head(); a; a = table.Next(a)) {
        a->disabled = 0;
    }
    LoadDisabledList();
}

bool IsAddOnLoadable(const char* name, UIADDON_LOADABLE_REASON& reason, UIADDON_LOADABLE_REASON& depReason) {
    return IsLoadableAt(name, reason, depReason, 0);
}

const char* AddOnReasonName(UIADDON_LOADABLE_REASON reason) {
    switch (reason) {
        case UIADDON_LOADABLE: return "LOADABLE";
        case UIADDON_MISSING: return "MISSING";
        case UIADDON_DISABLED: return "DISABLED";
        case UIADDON_INTERFACE_VERSION: return "INTERFACE_VERSION";
    }
    return "MISSING";
}

/// Every add-on of the table, in table order, each after its dependencies.
void LoadAddOns(CStatus* status) {
    std::vector<std::string> names;
    auto& table = State().table;
    for (UIADDON* a = table.Head(); a; a = table.Next(a)) {
        names.emplace_back(a->m_key.GetString());
    }
    for (const std::string& name : names) {
        LoadAddOnAt(name.c_str(), status, 0);
    }
}

bool LoadAddOn(const char* name, CStatus* status) { return LoadAddOnAt(name, status, 0); }

/// Removes an installed add-on's folder (only inside the add-on folder,
/// never through a link) and its entry.
bool DeleteAddOn(const char* name) {
    UIADDON* addon = Find(name);
    if (!addon) {
        return false;
    }
    const char* key = addon->m_key.GetString();
    if (!IsPlainComponent(key)) {
        return false;
    }
    char path[ADDON_PATH_CHARS];
    QStrFormat(path, sizeof(path), "%s%s", kAddOnFolder, key);
    bool removed = false;
    if (PathHasNoLinks(path)) {
        removed = OsRemoveDirectoryRecurse(path, 0) != 0;
    }
    State().table.Delete(addon);
    return removed;
}

/// Removes the interface's own files and forgets their version.
void DeleteInterfaceFiles() {
    if (PathHasNoLinks(kFrameXmlFolder)) {
        OsRemoveDirectoryRecurse(kFrameXmlFolder, 0);
    }
    State().dataVersion = 0;
}

/// The add-on folder of a document ("Interface\\AddOns\\Name\\") must prefix
/// every path it names; slashes count as backslashes, case is ignored.
bool AddOnDocumentMayName(const char* documentPath, const char* path) {
    if (!documentPath || !path) {
        return false;
    }
    auto fold = [](const char* text) {
        std::string out;
        for (const char* p = text; *p; ++p) {
            char c = *p == '/' ? '\\' : *p;
            out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        return out;
    };
    std::string doc = fold(documentPath);
    std::string prefix = fold(kAddOnFolder);
    if (doc.compare(0, prefix.size(), prefix) != 0) {
        return true;
    }
    size_t end = doc.find('\\', prefix.size());
    if (end == std::string::npos) {
        return false;
    }
    std::string folder = doc.substr(0, end + 1);
    std::string target = fold(path);
    return target.compare(0, folder.size(), folder) == 0 && target.find("..") == std::string::npos;
}

uint32_t GetCodeInterfaceVersion() { return CODE_INTERFACE_VERSION; }

/// The main table of contents' interface number, read while unknown.
uint32_t GetDataInterfaceVersion() {
    ADDONSTATE& state = State();
    if (state.dataVersion == 0) {
        void* data = nullptr;
        uint32_t size = 0;
        if (QFile::LoadFile(kFrameXmlToc, &data, &size, 1, nullptr) && data) {
            state.dataVersion = AddOnReadInterfaceVersion(static_cast<const char*>(data), size);
            QFile::Unload(data);
        }
    }
    return state.dataVersion;
}

void AddOnDisabledListPath(char* buffer, uint32_t size) {
    const char* account = ClientServices_GetAccountName();
    if (!IsPlainComponent(account)) {
        account = kAddOnDefaultAccount;
    }
    QStrFormat(buffer, size, "XVR\\Account\\%s\\DisabledAddOns.txt", account);
}

/// Marks every add-on the file names; a missing file disables nothing. The
/// list is an account file the client itself writes, so it is read from
/// disk by its path, not through the game-file search (whose folder hash
/// would not see a list written after it was built).
void LoadDisabledList() {
    char path[ADDON_PATH_CHARS];
    AddOnDisabledListPath(path, sizeof(path));
    HOSFILE__* file =
        OsCreateFile(path, OS_GENERIC_READ, OS_FILE_SHARE_READ, OS_OPEN_EXISTING, OS_FILE_ATTRIBUTE_NORMAL, 0);
    if (!file) {
        return;
    }
    std::string text;
    char chunk[4096];
    uint32_t got = 0;
    // Names of installed add-ons only: a list far larger than any install
    // could name is read no further.
    while (text.size() < (1u << 20) && OsReadFile(file, chunk, sizeof(chunk), &got) && got > 0) {
        text.append(chunk, got);
    }
    OsCloseFile(file);
    const char* cursor = text.c_str();
    const char* end = cursor + text.size();
    char token[ADDON_NAME_CHARS];
    while (cursor < end && *cursor) {
        const char* before = cursor;
        bool quoted = false;
        QStrTokenize(&cursor, token, sizeof(token), " \r\n\"", &quoted);
        if (token[0]) {
            SetAddOnDisabled(token, true);
        }
        if (cursor == before) {
            break;
        }
    }
}

/// Writes the disabled add-ons, one per line, through a temporary file
/// renamed over the list; a list that cannot be written is skipped.
void SaveDisabledList() {
    char path[ADDON_PATH_CHARS];
    AddOnDisabledListPath(path, sizeof(path));
    char folder[ADDON_PATH_CHARS];
    QStrCopy(folder, path, sizeof(folder));
    if (char* slash = QStrChrR(folder, '\\')) {
        *slash = 0;
    }
    if (!OsDirectoryExists(folder)) {
        OsCreateDirectory(folder, 1);
    }
    char temp[ADDON_PATH_CHARS + 8];
    QStrFormat(temp, sizeof(temp), "%s.tmp", path);
    HOSFILE__* file = OsCreateFile(temp, OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL, 0);
    if (!file) {
        return;
    }
    bool ok = true;
    auto& table = State().table;
    for (UIADDON* a = table.Head(); a; a = table.Next(a)) {
        if (!a->disabled) {
            continue;
        }
        const char* name = a->m_key.GetString();
        uint32_t length = QStrLen(name);
        uint32_t written = 0;
        ok = ok && OsWriteFile(file, name, length, &written) && written == length;
        ok = ok && OsWriteFile(file, "\r\n", 2, &written) && written == 2;
    }
    OsCloseFile(file);
    if (!ok || !OsMoveFile(temp, path)) {
        OsDeleteFile(temp);
    }
}
