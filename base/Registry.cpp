#include "base/Registry.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Error.h"
#include "base/Memory.h"
#include "base/String.h"
#include "base/containers/Hash.h"
#include "base/os/File.h"

namespace {

constexpr const char* kSource = "QRegMac";
constexpr const char* kFilePrefix = "com.korvesta.";
constexpr const char* kAppFolder = "vaelmoor";
constexpr uint32_t kPathChars = 1024;

const char* const kScopeUser = "Current User";
const char* const kScopeMachine = "Local Machine";
const char* const kScopeSkyrelay = "Skyrelay";

}  // namespace

// A value by entry name. Text and raw values are QMemAlloc blocks owned by
// the entry.
struct RegistryEntry : TQHashObject<RegistryEntry, HASHKEY_STRI> {
    uint32_t type = QREG_TYPE_NONE;
    union {
        uint32_t number;
        void* block;
    } value = {};
    uint32_t size = 0;  // bytes of a raw value or of a string read from a file

    ~RegistryEntry() { Empty(); }
    // Frees a text or raw value and leaves the entry without one.
    void Empty() {
        if ((type == QREG_TYPE_STRING || type == QREG_TYPE_BYTES) && value.block != nullptr) {
            QMemFree(value.block, kSource, 116, 0);
        }
        type = QREG_TYPE_NONE;
        value.block = nullptr;
        size = 0;
    }
};

// A preferences file already read (or tried) during this run.
struct RegistryFileEntry : TQHashObject<RegistryFileEntry, HASHKEY_STRI> {};

// A preferences file being written at shutdown. The data go to a temporary
// file next to it; deleting the record puts the temporary in place when a
// value was written, and otherwise removes both.
struct WriteRegistryEntry : TQHashObject<WriteRegistryEntry, HASHKEY_STRI> {
    char path[kPathChars] = {};
    char temp[kPathChars + 8] = {};
    FILE* stream = nullptr;
    bool written = false;

    ~WriteRegistryEntry() {
        if (stream == nullptr) {
            return;
        }
        bool ok = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
        ok = (std::fclose(stream) == 0) && ok;
        if (written && ok && std::rename(temp, path) == 0) {
            return;
        }
        std::remove(temp);
        if (!written) {
            std::remove(path);
        }
    }
};

namespace {

TQHashTable<RegistryEntry, HASHKEY_STRI> s_registry;
TQHashTable<RegistryFileEntry, HASHKEY_STRI> s_files;

char s_userFolder[kPathChars];
char s_sharedFolder[kPathChars];
bool s_userOverride = false;
bool s_sharedOverride = false;

// The home folder: $HOME, else the password database; fatal when neither.
void HomeFolder(char* buffer, int line) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = (pw != nullptr) ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        QErrDisplayError(QERR_ASSERTION, kSource, line, "err == noErr", false, 1);
        buffer[0] = '\0';
        return;
    }
    QStrCopy(buffer, home, kPathChars);
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder; then our subfolder.
void XdgFolder(char* buffer, const char* variable, const char* fallback, const char* below, int line) {
    const char* value = std::getenv(variable);
    char base[kPathChars];
    if (value != nullptr && value[0] == '/') {
        QStrCopy(base, value, sizeof(base));
    } else {
        HomeFolder(base, line);
        QStrPack(base, fallback, sizeof(base));
    }
    QStrPrintf(buffer, kPathChars, "%s/%s%s", base, kAppFolder, below);
}

// The folder of a scope name, or null for a name that is none.
const char* ScopeFolder(const char* scope, char* buffer) {
    if (QStrCmpI(scope, kScopeUser, QSTR_UNBOUNDED) == 0) {
        QStrCopy(buffer, GetCurrentUserPreferencesDirectory(), kPathChars);
    } else if (QStrCmpI(scope, kScopeMachine, QSTR_UNBOUNDED) == 0) {
        QStrPrintf(buffer, kPathChars, "%s/Korvesta", GetGlobalPreferencesDirectory());
    } else if (QStrCmpI(scope, kScopeSkyrelay, QSTR_UNBOUNDED) == 0) {
        QStrPrintf(buffer, kPathChars, "%s/Skyrelay", GetGlobalPreferencesDirectory());
    } else {
        return nullptr;
    }
    return buffer;
}

// Growable byte buffer of the value reader.
struct ByteBuffer {
    uint8_t* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    bool Add(uint8_t b) {
        if (count == capacity) {
            uint32_t grown = capacity ? capacity * 2 : 64;
            void* p = QMemReAlloc(data, grown, kSource, __LINE__, 0);
            if (p == nullptr) {
                return false;
            }
            data = static_cast<uint8_t*>(p);
            capacity = grown;
        }
        data[count++] = b;
        return true;
    }
};

uint8_t HexValue(int c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint8_t>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint8_t>(c - 'a' + 10);
    }
    return 0;
}

// Reads one escaped value line (to a line feed or the end of the file). A
// string gets a terminator, counted in the size. Returns the block (owned by
// the caller) or null for an empty raw value.
void* ReadEscapedString(FILE* file, bool isString, uint32_t* size) {
    ByteBuffer out;
    bool run = false;
    bool high = true;
    uint32_t digits = 0;
    for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
        if (c == '%') {
            if (run && digits == 0) {
                out.Add('%');
            }
            run = !run;
            high = true;
            digits = 0;
        } else if (run) {
            uint8_t v = HexValue(c);
            if (high) {
                out.Add(static_cast<uint8_t>(v << 4));
            } else if (out.count > 0) {
                out.data[out.count - 1] |= v;
            }
            high = !high;
            ++digits;
        } else {
            out.Add(static_cast<uint8_t>(c));
        }
    }
    if (isString) {
        out.Add(0);
    }
    *size = out.count;
    return out.data;
}

bool IsPlain(uint8_t b) { return b >= 0x20 && b <= 0x7F && b != '%'; }

// Writes bytes as one escaped value line, line feed included.
void WriteEscapedString(FILE* file, const uint8_t* bytes, uint32_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    bool run = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (!run) {
            if (b == '%') {
                std::fputs("%%", file);
            } else if (!IsPlain(b)) {
                std::fputc('%', file);
                std::fputc(kHex[b >> 4], file);
                std::fputc(kHex[b & 15], file);
                run = true;
            } else {
                std::fputc(b, file);
            }
        } else if (IsPlain(b) && (i + 1 == count || IsPlain(bytes[i + 1]))) {
            std::fputc('%', file);
            std::fputc(b, file);
            run = false;
        } else {
            std::fputc(kHex[b >> 4], file);
            std::fputc(kHex[b & 15], file);
        }
    }
    if (run) {
        std::fputc('%', file);
    }
    std::fputc('\n', file);
}

// Reads a line (without its line feed), keeping at most size - 1 characters.
// False when the file ended before any character or line feed.
bool ReadLine(FILE* file, char* buffer, uint32_t size) {
    uint32_t n = 0;
    int c = std::fgetc(file);
    if (c == EOF) {
        buffer[0] = '\0';
        return false;
    }
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
        if (n + 1 < size) {
            buffer[n++] = static_cast<char>(c);
        }
    }
    buffer[n] = '\0';
    return true;
}

// The text between the start of an entry name and its second backslash
// ("Scope\Word"), or false when the name has fewer than two.
bool FileKeyOf(const char* entryName, char* buffer, uint32_t size) {
    const char* first = std::strchr(entryName, '\\');
    const char* second = first ? std::strchr(first + 1, '\\') : nullptr;
    if (second == nullptr) {
        return false;
    }
    uint32_t len = static_cast<uint32_t>(second - entryName);
    if (len + 1 > size) {
        len = size - 1;
    }
    std::memcpy(buffer, entryName, len);
    buffer[len] = '\0';
    return true;
}

// The path of a preferences file in `folder`. Names ignore case, so when
// the file is not there as spelled, an existing file whose name differs only
// in case is taken.
void PrefsFilePath(const char* folder, const char* word, char* filePath) {
    char name[kPathChars];
    QStrPrintf(name, sizeof(name), "%s%s.prefs", kFilePrefix, word);
    QStrPrintf(filePath, kPathChars, "%s/%s", folder, name);
    struct stat st;
    if (stat(filePath, &st) == 0) {
        return;
    }
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return;
    }
    for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (QStrCmpI(e->d_name, name, QSTR_UNBOUNDED) == 0) {
            QStrPrintf(filePath, kPathChars, "%s/%s", folder, e->d_name);
            break;
        }
    }
    closedir(dir);
}

// Opens the write record of an entry's file, creating its folder; null when
// the entry's scope is unknown or the file cannot be opened (its values are
// then lost, as a failed write loses them).
WriteRegistryEntry* OpenWriteRecord(TQHashTable<WriteRegistryEntry, HASHKEY_STRI>& writes, const char* fileKey) {
    WriteRegistryEntry* record = writes.Ptr(fileKey);
    if (record != nullptr) {
        return record;
    }
    char scope[kPathChars];
    QStrCopy(scope, fileKey, sizeof(scope));
    char* sep = std::strchr(scope, '\\');
    const char* word = fileKey + (sep - scope) + 1;
    *sep = '\0';
    char folder[kPathChars];
    if (ScopeFolder(scope, folder) == nullptr) {
        return nullptr;
    }
    record = writes.New(fileKey);
    if (record == nullptr) {
        return nullptr;
    }
    if (!OsDirectoryExists(folder)) {
        // Made for the registry: readable by all, writable by the user only,
        // whatever the process's umask.
        if (OsCreateDirectory(folder, 1)) {
            chmod(folder, 0755);
        }
    }
    PrefsFilePath(folder, word, record->path);
    QStrPrintf(record->temp, sizeof(record->temp), "%s.XXXXXX", record->path);
    int fd = mkstemp(record->temp);
    if (fd >= 0) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        record->stream = fdopen(fd, "w");
        if (record->stream == nullptr) {
            close(fd);
            std::remove(record->temp);
        }
    }
    return record;
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders

/// The user scope's folder (XDG config home), found once per run.
const char* GetCurrentUserPreferencesDirectory() {
    if (s_userFolder[0] == '\0' && !s_userOverride) {
        XdgFolder(s_userFolder, "XDG_CONFIG_HOME", "/.config", "", 417);
    }
    return s_userFolder;
}

/// The shared folder (below the XDG data home), found once per run.
const char* GetGlobalPreferencesDirectory() {
    if (s_sharedFolder[0] == '\0' && !s_sharedOverride) {
        XdgFolder(s_sharedFolder, "XDG_DATA_HOME", "/.local/share", "/Shared", 380);
    }
    return s_sharedFolder;
}

/// Overrides the user and shared folders; null finds them again from XDG.
void QRegSetPreferencesDirectories(const char* userFolder, const char* sharedFolder) {
    s_userOverride = userFolder != nullptr;
    s_sharedOverride = sharedFolder != nullptr;
    QStrCopy(s_userFolder, userFolder ? userFolder : "", sizeof(s_userFolder));
    QStrCopy(s_sharedFolder, sharedFolder ? sharedFolder : "", sizeof(s_sharedFolder));
}

// ---------------------------------------------------------------------------
// Entries

/// Builds the entry name "<scope>\<key>\<value>" and the file path
/// "<folder>/com.korvesta.<first key word>.prefs".
void CreateKey(const char* keyname, const char* valuename, uint32_t flags, char* entryName, char* filePath) {
    const char* scope = (flags & QREG_SCOPE_SKYRELAY)        ? kScopeSkyrelay
                        : (flags & QREG_SCOPE_LOCAL_MACHINE) ? kScopeMachine
                                                             : kScopeUser;
    QStrPrintf(entryName, kPathChars, "%s\\%s\\%s", scope, keyname, valuename);
    char word[kPathChars];
    QStrCopy(word, keyname, sizeof(word));
    char* sep = std::strchr(word, '\\');
    if (sep != nullptr) {
        *sep = '\0';
    }
    char folder[kPathChars];
    ScopeFolder(scope, folder);
    PrefsFilePath(folder, word, filePath);
}

/// Reads a preferences file into the registry, once per run. Values already
/// in memory win over the file's.
void LoadRegistryFile(const char* filePath) {
    if (s_files.Ptr(filePath) != nullptr) {
        return;
    }
    FILE* file = std::fopen(filePath, "r");
    if (file != nullptr) {
        char name[kPathChars];
        for (int type = std::fgetc(file); type != EOF; type = std::fgetc(file)) {
            if (!ReadLine(file, name, sizeof(name))) {
                break;
            }
            RegistryEntry* entry = s_registry.Ptr(name);
            bool known = entry != nullptr;
            if (!known) {
                entry = s_registry.New(name);
            }
            if (type == '#') {
                char line[64];
                ReadLine(file, line, sizeof(line));
                if (!known && entry != nullptr) {
                    entry->type = QREG_TYPE_INT;
                    entry->value.number = static_cast<uint32_t>(static_cast<int32_t>(std::strtol(line, nullptr, 10)));
                }
            } else if (type == '$' || type == '@') {
                uint32_t size = 0;
                void* block = ReadEscapedString(file, type == '$', &size);
                if (!known && entry != nullptr) {
                    entry->type = (type == '$') ? QREG_TYPE_STRING : QREG_TYPE_BYTES;
                    entry->value.block = block;
                    entry->size = size;
                } else if (block != nullptr) {
                    QMemFree(block, kSource, __LINE__, 0);
                }
            }
        }
        std::fclose(file);
    }
    s_files.New(filePath);
}

/// The entry of that name, reading its file first when needed; null if none.
RegistryEntry* LoadRegistryEntry(const char* entryName, const char* filePath) {
    RegistryEntry* entry = s_registry.Ptr(entryName);
    if (entry == nullptr) {
        LoadRegistryFile(filePath);
        entry = s_registry.Ptr(entryName);
    }
    return entry;
}

/// The entry of that name, found or made, with its value emptied.
RegistryEntry* CreateRegistryEntry(const char* entryName, const char* filePath) {
    RegistryEntry* entry = LoadRegistryEntry(entryName, filePath);
    if (entry == nullptr) {
        entry = s_registry.New(entryName);
    }
    if (entry != nullptr) {
        entry->Empty();
    }
    return entry;
}

// ---------------------------------------------------------------------------
// Values

namespace {

/// True when both names are given and not empty; otherwise false after a
/// fatal report whose line is FIRSTLINE plus the failed check's place (0-3:
/// keyname, *keyname, valuename, *valuename).
bool ValueNamesPass(const char* keyname, const char* valuename, int firstLine) {
    QARGCHECK(keyname != nullptr, kSource, firstLine, "keyname", false);
    QARGCHECK(*keyname != '\0', kSource, firstLine + 1, "*keyname", false);
    QARGCHECK(valuename != nullptr, kSource, firstLine + 2, "valuename", false);
    QARGCHECK(*valuename != '\0', kSource, firstLine + 3, "*valuename", false);
    return true;
}

/// The entry of the value, found by FIND (LoadRegistryEntry or
/// CreateRegistryEntry) under its entry name and file; null if none.
RegistryEntry* ValueEntry(const char* keyname, const char* valuename, uint32_t flags,
                          RegistryEntry* (*find)(const char* entryName, const char* filePath)) {
    char entryName[kPathChars];
    char filePath[kPathChars];
    CreateKey(keyname, valuename, flags, entryName, filePath);
    return find(entryName, filePath);
}

}  // namespace

/// True and the string when a string value of that name exists.
bool QRegLoadString(const char* keyname, const char* valuename, uint32_t flags, char* buffer, uint32_t buffersize) {
    if (!ValueNamesPass(keyname, valuename, 533)) {
        return false;
    }
    QARGCHECK(buffer != nullptr, kSource, 537, "buffer", false);
    QARGCHECK(buffersize != 0, kSource, 538, "buffersize", false);
    RegistryEntry* entry = ValueEntry(keyname, valuename, flags, LoadRegistryEntry);
    if (entry == nullptr || entry->type != QREG_TYPE_STRING || entry->value.block == nullptr) {
        return false;
    }
    QStrCopy(buffer, static_cast<const char*>(entry->value.block), buffersize);
    return true;
}

/// True and the number when an integer value of that name exists.
bool QRegLoadValue(const char* keyname, const char* valuename, uint32_t flags, uint32_t* value) {
    if (!ValueNamesPass(keyname, valuename, 561)) {
        return false;
    }
    QARGCHECK(value != nullptr, kSource, 565, "value", false);
    RegistryEntry* entry = ValueEntry(keyname, valuename, flags, LoadRegistryEntry);
    if (entry == nullptr || entry->type != QREG_TYPE_INT) {
        return false;
    }
    *value = entry->value.number;
    return true;
}

/// Makes the value a string (kept in memory until QRegDestroy).
bool QRegSaveString(const char* keyname, const char* valuename, uint32_t flags, const char* string) {
    if (!ValueNamesPass(keyname, valuename, 616)) {
        return false;
    }
    QARGCHECK(string != nullptr, kSource, 620, "string", false);
    RegistryEntry* entry = ValueEntry(keyname, valuename, flags, CreateRegistryEntry);
    if (entry == nullptr) {
        return false;
    }
    uint32_t len = QStrLen(string);
    char* copy = static_cast<char*>(QMemAlloc(len + 1, kSource, 631, 0));
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, string, len + 1);
    entry->type = QREG_TYPE_STRING;
    entry->value.block = copy;
    entry->size = 0;
    return true;
}

/// Makes the value an integer (kept in memory until QRegDestroy).
bool QRegSaveValue(const char* keyname, const char* valuename, uint32_t flags, uint32_t value) {
    if (!ValueNamesPass(keyname, valuename, 645)) {
        return false;
    }
    RegistryEntry* entry = ValueEntry(keyname, valuename, flags, CreateRegistryEntry);
    if (entry == nullptr) {
        return false;
    }
    entry->type = QREG_TYPE_INT;
    entry->value.number = value;
    return true;
}

/// Writes every entry to its file (one file per scope and first key word),
/// empties the registry, and removes files that got no value.
void QRegDestroy() {
    TQHashTable<WriteRegistryEntry, HASHKEY_STRI> writes;
    RegistryEntry* entry = s_registry.Head();
    while (entry != nullptr) {
        RegistryEntry* next = s_registry.Next(entry);
        const char* name = entry->m_key.GetString();
        char fileKey[kPathChars];
        if (name != nullptr && FileKeyOf(name, fileKey, sizeof(fileKey))) {
            WriteRegistryEntry* record = OpenWriteRecord(writes, fileKey);
            if (record != nullptr && record->stream != nullptr && entry->type != QREG_TYPE_NONE) {
                FILE* f = record->stream;
                if (entry->type == QREG_TYPE_INT) {
                    std::fprintf(f, "%c%s\n%d\n", '#', name, static_cast<int32_t>(entry->value.number));
                } else if (entry->type == QREG_TYPE_STRING) {
                    const char* text = static_cast<const char*>(entry->value.block);
                    std::fprintf(f, "%c%s\n", '$', name);
                    WriteEscapedString(f, reinterpret_cast<const uint8_t*>(text ? text : ""), text ? QStrLen(text) : 0);
                } else {
                    std::fprintf(f, "%c%s\n", '@', name);
                    WriteEscapedString(f, static_cast<const uint8_t*>(entry->value.block),
                                       entry->value.block ? entry->size : 0);
                }
                record->written = true;
            }
        }
        s_registry.Delete(entry);
        entry = next;
    }
    writes.Clear();
    writes.Destroy();
    s_files.Clear();
}
