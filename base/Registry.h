#ifndef BASE_REGISTRY_H
#define BASE_REGISTRY_H

// The preferences registry: a small key-value store that survives between
// runs, addressed like a Windows registry by a scope (chosen by the flags),
// a key of words separated by backslashes and a value name. Names compare
// without regard to case.
//
// Values live in text files, one per scope and first key word:
//   <scope folder>/com.korvesta.<first key word>.prefs
// A file is read when one of its values is first asked for or changed; all
// changes stay in memory, and every file that was read or touched is written
// back once, by QRegDestroy (base library shutdown), through a temporary file
// renamed over the old one. A file left without values is removed.
//
// Folders (XDG base directories; each found once per run):
//   user scope:   $XDG_CONFIG_HOME/vaelmoor, else ~/.config/vaelmoor
//   shared folder: $XDG_DATA_HOME/vaelmoor/Shared, else ~/.local/share/vaelmoor/Shared,
//                  with "/Korvesta" (flag 4) or "/Skyrelay" (flag 2) below it
// Folders the registry creates get mode 0755.
//
// File format: entries of two lines each, "#name" / signed decimal,
// "$name" / escaped string, "@name" / escaped raw bytes. In a value line
// bytes 0x20-0x7F other than '%' stand as they are, "%%" is a '%', and other
// bytes go in "%...%" runs of two upper-case hex digits each.
//
// The registry has no lock; it is used from the main thread.

#include <cstdint>

// Scope flags of every call; other bits are ignored and 2 wins over 4.
enum : uint32_t {
    QREG_SCOPE_SKYRELAY = 2,       // "Skyrelay": shared folder + "/Skyrelay"
    QREG_SCOPE_LOCAL_MACHINE = 4,  // "Local Machine": shared folder + "/Korvesta"
};

// Types of a registry entry.
enum : uint32_t {
    QREG_TYPE_NONE = 0,
    QREG_TYPE_INT = 1,
    QREG_TYPE_STRING = 2,
    QREG_TYPE_BYTES = 3,
};

struct RegistryEntry;

//                      interface
bool QRegLoadValue(const char* keyname, const char* valuename, uint32_t flags, uint32_t* value);
bool QRegSaveValue(const char* keyname, const char* valuename, uint32_t flags, uint32_t value);
bool QRegLoadString(const char* keyname, const char* valuename, uint32_t flags, char* buffer, uint32_t buffersize);
bool QRegSaveString(const char* keyname, const char* valuename, uint32_t flags, const char* string);
// Writes every read or touched file back and empties the registry.
void QRegDestroy();

// Entry name ("Current User\A\B\Value") and file path of a value; both
// buffers hold 1024 characters.
void CreateKey(const char* keyname, const char* valuename, uint32_t flags, char* entryName, char* filePath);
// The entry, reading its file first when it is not in memory; null if none.
RegistryEntry* LoadRegistryEntry(const char* entryName, const char* filePath);
// Reads a file into the registry once per run (a missing file counts as read).
void LoadRegistryFile(const char* filePath);
// The entry (found or new) with its value emptied.
RegistryEntry* CreateRegistryEntry(const char* entryName, const char* filePath);
const char* GetCurrentUserPreferencesDirectory();
const char* GetGlobalPreferencesDirectory();

// Points the two folders elsewhere (tests use a temporary folder); null
// returns to the XDG folders. Call while the registry is empty.
void QRegSetPreferencesDirectories(const char* userFolder, const char* sharedFolder);

#endif
