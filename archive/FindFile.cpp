// The loose-file search: the folder hash of the install and data folders,
// the search order of names, the probes of absolute names, and the path and
// flag settings of the file layer.

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "archive/DiskPath.h"
#include "archive/FileLayer.h"

// Both paths start empty, the disk check is on and the hash counts as not built, so the first
// FindFile that needs it builds it.
FILELAYERSTATE s_fileLayer = {{}, {}, 0, true, false};

namespace {

// One loose file: key (relative game path without ".bz"/".KAF"), disk path, type.
struct FILEMAP : TQHashObject<FILEMAP, HASHKEY_STRI> {
    // Owned by the entry: AddEntry duplicates the string and the destructor frees it.
    char* path = nullptr;
    QFILE_TYPE type = QFILE_TYPE_LOOSE;
    ~FILEMAP() {
        if (path != nullptr) {
            QMemFree(path, "FindFile", __LINE__, 0);
        }
    }
};

TQHashTable<FILEMAP, HASHKEY_STRI> s_findFileHash;

// Folder levels a walk may have open at once, the top folder included; also the size of the
// WalkStack arrays.
constexpr uint32_t kMaxDepth = 32;
constexpr uint32_t kMaxKey = 259;

// The chain of folders from the top to the one being read, each known by device and inode. It
// holds ancestors only, so it stops a link that leads back up, while a folder reached through two
// sibling links is walked twice.
struct WalkStack {
    dev_t dev[kMaxDepth];
    ino_t ino[kMaxDepth];
    uint32_t depth;
};

// Knows only '\' as separator, so FindFile converts the name first. A name without one is returned
// whole.
const char* LastComponent(const char* name) {
    const char* last = std::strrchr(name, '\\');
    return last != nullptr ? last + 1 : name;
}

// Adds a key unless it is there; the hash takes the path.
bool AddEntry(const char* key, const char* path, QFILE_TYPE type) {
    // The first entry for a key stays. "a.txt" and "a.txt.bz" share the key "a.txt", so within one
    // folder the listing order decides between them.
    if (s_findFileHash.Ptr(key) != nullptr) {
        return false;
    }
    FILEMAP* entry = s_findFileHash.New(key);
    entry->path = QStrDupA(path, "FindFile", __LINE__);
    entry->type = type;
    return true;
}

// Walks one folder (and its subfolders) of `top`; keys are sub + "\" + name.
void AddDirectoryToHash(const char* top, const char* sub, DIR* dir, WalkStack* stack) {
    // Counted with each key below: for the top "." a key of 256 characters passes (1 + 256 + 1 =
    // 258), one of 257 is left out.
    uint32_t toplen = QStrLen(top);
    while (struct dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) {
            continue;
        }
        char key[kMaxKey + 1];
        if (sub[0] != '\0') {
            QStrCopy(key, sub, sizeof key);
            QStrPack(key, "\\", sizeof key);
            QStrPack(key, d->d_name, sizeof key);
        } else {
            QStrCopy(key, d->d_name, sizeof key);
        }
        // Paths too long for a game path are left out.
        if (toplen + QStrLen(key) + 1 >= kMaxKey || QStrLen(key) + 1 >= sizeof key) {
            continue;
        }
        char path[1024];
        QStrCopy(path, top, sizeof path);
        QStrPack(path, "/", sizeof path);
        QStrPack(path, key, sizeof path);
        // The key joins folders with '\', which the disk calls below would not take as a
        // separator.
        OsFileConvertSlashes(path);
        struct stat st;
        if (lstat(path, &st) != 0) {
            continue;
        }
        // A link is judged by its target, so `st` then holds the target's device and inode for the
        // loop test. A dangling link is skipped.
        if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const char* data = s_fileLayer.dataPath;
            uint32_t keylen = QStrLen(key);
            if (data[0] != '\0' && strncasecmp(data, key, keylen) == 0) {
                continue;
            }
            // Starting out true at full depth also keeps the writes to `dev` and `ino` below
            // inside their arrays.
            bool onStack = stack->depth >= kMaxDepth;
            for (uint32_t i = 0; i < stack->depth && !onStack; ++i) {
                onStack = stack->dev[i] == st.st_dev && stack->ino[i] == st.st_ino;
            }
            if (onStack) {
                continue;
            }
            DIR* child = opendir(path);
            if (child != nullptr) {
                // Pushed before the recursion and popped after it, so the child sees itself among
                // its ancestors. One DIR stays open per level.
                stack->dev[stack->depth] = st.st_dev;
                stack->ino[stack->depth] = st.st_ino;
                ++stack->depth;
                AddDirectoryToHash(top, key, child, stack);
                --stack->depth;
                closedir(child);
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue;
        }
        const char* ext = std::strrchr(d->d_name, '.');
        QFILE_TYPE type = QFILE_TYPE_LOOSE;
        if (ext != nullptr && strcasecmp(ext, ".bz") == 0) {
            type = QFILE_TYPE_COMPRESSED;
        } else if (ext != nullptr && strcasecmp(ext, ".kaf") == 0) {
            type = QFILE_TYPE_ONEFILE_KAF;
        }
        if (type != QFILE_TYPE_LOOSE) {
            // Cuts the suffix from the key only; the disk path keeps it. "maps\a.txt.bz" has 13
            // characters and ".bz" 3, so the key ends at 10 as "maps\a.txt".
            key[QStrLen(key) - QStrLen(ext)] = '\0';
        }
        AddEntry(key, path, type);
    }
}

// Walks `folder` (a disk path) into the hash with keys relative to it.
bool AddTop(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return false;
    }
    WalkStack stack = {};
    struct stat st;
    // The top folder goes on the stack first, so a link back to it is not followed.
    if (stat(folder, &st) == 0) {
        stack.dev[0] = st.st_dev;
        stack.ino[0] = st.st_ino;
        stack.depth = 1;
    }
    AddDirectoryToHash(folder, "", dir, &stack);
    closedir(dir);
    return true;
}

// A probe for absolute names: regular file at base + parts.
bool Probe(const char* a, const char* b, const char* c, const char* d, char* out, uint32_t size,
           bool* existsNotRegular) {
    char path[1024];
    QStrCopy(path, a, sizeof path);
    QStrPack(path, b, sizeof path);
    QStrPack(path, c, sizeof path);
    QStrPack(path, d, sizeof path);
    char native[1024];
    struct stat st;
    bool exists = QFileNativePath(path, native, sizeof native, &st);
    // Tells a name held by a folder or other non-file apart from a missing one, which gives false.
    // OldFindFile ends its search on the former.
    if (existsNotRegular != nullptr) {
        *existsNotRegular = exists && !S_ISREG(st.st_mode);
    }
    // `out` is written only on success, so a failed probe leaves the caller's buffer as it was.
    if (exists && S_ISREG(st.st_mode)) {
        QStrCopy(out, native, size);
        return true;
    }
    return false;
}

// `dest` must hold 257 bytes: the copy is limited to 256 so that the separator still fits. "Data"
// becomes "Data\", which lets Probe join the parts without adding one; an empty path stays empty.
void SetPath(char* dest, const char* path) {
    QStrCopy(dest, path, 256);
    uint32_t len = QStrLen(dest);
    if (len != 0 && dest[len - 1] != '\\') {
        QStrPack(dest, "\\", 257);
    }
}

}  // namespace

/// Empties the folder hash.
void QFileClearHash() {
    s_findFileHash.Clear();
    s_fileLayer.hashInitialized = false;
}

/// Reads the base folder and its data folder into the folder hash.
void BuildFileSystemHash() {
    s_findFileHash.Clear();
    char top[1024] = ".";
    if (s_fileLayer.basePath[0] != '\0') {
        // The result is not needed: a base folder that does not exist makes AddTop fail below, and
        // the current folder is tried instead.
        QFileNativePath(s_fileLayer.basePath, top, sizeof top, nullptr);
        uint32_t len = QStrLen(top);
        // The length test keeps the root "/" intact.
        if (len > 1 && top[len - 1] == '/') {
            top[len - 1] = '\0';
        }
    }
    if (!AddTop(top)) {
        QStrCopy(top, ".", sizeof top);
        if (!AddTop(top)) {
            QErrDisplayError(QERR_ASSERTION, "FindFile", __LINE__, "basedir", false, 1);
            // Returns with hashInitialized still false, so the next search tries to build again.
            return;
        }
    }
    // The data folder gets a walk of its own, so its keys leave out the data path: "Data/x/y.txt"
    // is found as "x\y.txt". It is joined to `top` as it stands now, after a possible fallback to
    // ".".
    if (s_fileLayer.dataPath[0] != '\0') {
        char data[1024];
        QStrCopy(data, top, sizeof data);
        QStrPack(data, "\\", sizeof data);
        QStrPack(data, s_fileLayer.dataPath, sizeof data);
        char native[1024];
        QFileNativePath(data, native, sizeof native, nullptr);
        uint32_t len = QStrLen(native);
        if (len > 1 && native[len - 1] == '/') {
            native[len - 1] = '\0';
        }
        // Runs second, so a file of the first walk wins over a data file with the same key. A data
        // folder that cannot be opened is no error.
        AddTop(native);
    }
    s_fileLayer.hashInitialized = true;
}

/// Finds a name: loose files by last component, then by the whole name,
/// then the open archives; absolute names go to OldFindFile.
int FindFile(const char* name, char* path, uint32_t flags, QFILE_TYPE* type, HQARCHIVE* archive) {
    if (archive != nullptr) {
        *archive = nullptr;
    }
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    // name[1] can be read because name[0] is not the terminator. `path` must hold 256 bytes here
    // and below. `*archive` stays null on this route, even when the name is found in an archive.
    if ((name[0] == '\\' && name[1] == '\\') || name[1] == ':') {
        return OldFindFile(name, path, 256, flags, type);
    }
    if (!s_fileLayer.hashInitialized) {
        BuildFileSystemHash();
    }
    char key[1024];
    QStrCopy(key, name, sizeof key);
    QFileToBackslashes(key);
    // The bare file name goes first: for "a\b\c.txt" a "c.txt" lying directly in the base or data
    // folder is taken before the file whose key is the whole name.
    FILEMAP* entry = s_findFileHash.Ptr(LastComponent(key));
    if (entry == nullptr) {
        entry = s_findFileHash.Ptr(key);
    }
    if (entry != nullptr) {
        QStrCopy(path, entry->path, 256);
        *type = entry->type;
        return 1;
    }
    // With the disk check off, the direct-open bits are removed before the archives are asked.
    uint32_t existsFlags = s_fileLayer.checkDisk ? flags : (flags & ~QFILE_OPEN_DIRECT_MASK);
    Quarn::QFile::ARCHIVEREC* holder = nullptr;
    if (QFileFileExistsEx(nullptr, name, existsFlags, &holder) != 0) {
        QStrCopy(path, name, 256);
        *type = QFILE_TYPE_ARCHIVE;
        if (archive != nullptr) {
            *archive = holder;
        }
        return 1;
    }
    return 0;
}

/// Probes an absolute name on disk, then in the zip and KAF archives.
int OldFindFile(const char* name, char* path, uint32_t size, uint32_t flags, QFILE_TYPE* type) {
    // QFileNameIsSafe would not do here, as it refuses the drive prefixes and leading separators
    // that FindFile sends to this search.
    if (QFileNameLeavesFolder(name)) {
        return 0;
    }
    const char* base = s_fileLayer.basePath;
    const char* data = s_fileLayer.dataPath;
    bool notRegular = false;
    if (Probe(base, name, "", "", path, size, nullptr)) {
        *type = QFILE_TYPE_LOOSE;
        return 1;
    }
    // Without a '\' the last component is the whole name, which the probe above has already tried.
    if (std::strchr(name, '\\') != nullptr && Probe(base, LastComponent(name), "", "", path, size, nullptr)) {
        *type = QFILE_TYPE_LOOSE;
        return 1;
    }
    if (Probe(base, data, name, "", path, size, &notRegular)) {
        *type = QFILE_TYPE_LOOSE;
        return 1;
    }
    // Something other than a file has this name, which ends the search before the suffixes and
    // archives are tried.
    if (notRegular) {
        return 0;
    }
    if (Probe(base, data, name, ".bz", path, size, &notRegular)) {
        *type = QFILE_TYPE_COMPRESSED;
        return 1;
    }
    if (notRegular) {
        return 0;
    }
    // With an empty base path these two probes would repeat the ones above.
    if (base[0] != '\0') {
        if (Probe(data, name, "", "", path, size, nullptr)) {
            *type = QFILE_TYPE_LOOSE;
            return 1;
        }
        if (Probe(data, name, ".bz", "", path, size, nullptr)) {
            *type = QFILE_TYPE_COMPRESSED;
            return 1;
        }
    }
    if (Probe(base, data, name, ".KAF", path, size, &notRegular)) {
        *type = QFILE_TYPE_ONEFILE_KAF;
        return 1;
    }
    if (notRegular) {
        return 0;
    }
    // From here on the name is not a disk file, so `path` receives the name as given and `*type`
    // tells how to open it.
    if (ZipFileFileExists(name)) {
        QStrCopy(path, name, size);
        *type = QFILE_TYPE_ZIP;
        return 1;
    }
    uint32_t existsFlags = s_fileLayer.checkDisk ? flags : (flags & ~QFILE_OPEN_DIRECT_MASK);
    if (QFileFileExistsEx(nullptr, name, existsFlags, nullptr) != 0) {
        QStrCopy(path, name, size);
        *type = QFILE_TYPE_ARCHIVE;
        return 1;
    }
    return 0;
}

/// FindFile with the open flags of QFile::Open; opens nothing.
int QFile::FileExists(const char* name) {
    char path[256];
    QFILE_TYPE type;
    // Zero direct access searches with 1; otherwise the low two bits are used, so 6 gives 2.
    uint32_t flags = s_fileLayer.directAccess ? (s_fileLayer.directAccess & 3) : 1;
    return FindFile(name, path, flags, &type, nullptr);
}

/// Sets the base path (and the archive layer's).
int QFile::SetBasePath(const char* path) {
    SetPath(s_fileLayer.basePath, path);
    QFileSetBasePath(path);
    return 1;
}

int QFile::GetBasePath(char* buffer, uint32_t size) {
    QStrCopy(buffer, s_fileLayer.basePath, size);
    return 1;
}

// Leaves a hash that is already built as it is: FindFile goes on using the old entries until
// RebuildHash is called.
int QFile::SetDataPath(const char* path) {
    SetPath(s_fileLayer.dataPath, path);
    return 1;
}

int QFile::GetDataPath(char* buffer, uint32_t size) {
    QStrCopy(buffer, s_fileLayer.dataPath, size);
    return 1;
}

// The full value is stored and passed on; FileExists takes just its low two bits.
int QFile::EnableDirectAccess(uint32_t flags) {
    s_fileLayer.directAccess = flags;
    QFileEnableDirectAccess(flags);
    return 1;
}

// Affects the flags that FindFile and OldFindFile pass to the archive lookup, not the folder hash
// or the disk probes.
void QFile::DisableQFileCheckDisk() { s_fileLayer.checkDisk = false; }

/// The next search builds the folder hash again.
void QFile::RebuildHash() { QFileClearHash(); }

// Takes a disk path as it is, without slash or case conversion. Null on failure; otherwise the
// caller ends with CloseDir.
void* QFile::OpenDir(const char* path) { return opendir(path); }

// Returns a `struct dirent*` that belongs to the open folder and may be overwritten by the next
// read; null at the end or on an error.
void* QFile::ReadDir(void* dir) { return readdir(static_cast<DIR*>(dir)); }

// 0 on success, -1 on failure; `dir` and entries read from it must not be used afterwards.
int QFile::CloseDir(void* dir) { return closedir(static_cast<DIR*>(dir)); }
