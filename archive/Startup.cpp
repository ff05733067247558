// The archives of the client's start-up and the file layer's part in the
// base library's shutdown.

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/DiskPath.h"
#include "archive/FileLayer.h"

namespace {

constexpr const char* kDataArchives[] = {
    "Data\\model.KAF", "Data\\texture.KAF",   "Data\\terrain.KAF", "Data\\wmo.KAF",    "Data\\sound.KAF",
    "Data\\misc.KAF",  "Data\\interface.KAF", "Data\\fonts.KAF",   "Data\\speech.KAF", "Data\\dbc.KAF",
};
constexpr uint32_t kDataArchiveCount = sizeof kDataArchives / sizeof kDataArchives[0];
// The patch archive's name: no wildcard, so at most one file matches; the
// steps below take any number. Matched without case, as every data file.
constexpr const char* kPatchName = "patch.KAF";

QArchive** s_archiveTable = nullptr;
uint32_t s_archiveCount = 0;
uint32_t s_patchCount = 0;

// The reader the layers below this one read game files with.
int LoadGameFile(const char* name, void** data, uint32_t* size) {
    return QFile::LoadFile(name, data, size, 0, nullptr) ? 1 : 0;
}

void UnloadGameFile(void* data) { QFile::Unload(data); }

const OSGAMEFILEREADER kGameFileReader = {LoadGameFile, UnloadGameFile};

}  // namespace

/// Makes profiles and console scripts read through this layer.
void QFileInstallGameFileReader() { OsSetGameFileReader(&kGameFileReader); }

/// The file layer's shutdown: stops the reader thread, closes what the
/// layer still holds and empties its tables. The last step before the base
/// library stops.
void QFileShutdown() {
    OsSetGameFileReader(nullptr);
    QFileDestroy();
    QFile::Destroy();
    BaseFileDestroy();
}

/// Opens the patch archives (names descending without case) and the ten
/// data archives with falling priorities; missing archives leave null slots.
void OpenArchives() {
    CloseArchives();
    char folder[1024];
    char base[257];
    QFile::GetBasePath(base, sizeof base);
    char joined[1024];
    QStrCopy(joined, base[0] != '\0' ? base : ".\\", sizeof joined);
    QStrPack(joined, "Data\\", sizeof joined);
    QFileNativePath(joined, folder, sizeof folder, nullptr);

    std::vector<std::string> names;
    if (DIR* dir = opendir(folder)) {
        while (struct dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, kPatchName) == 0) {
                names.push_back(std::string("Data\\") + entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) > 0; });

    const uint32_t n = static_cast<uint32_t>(names.size());
    s_archiveCount = n + kDataArchiveCount;
    s_archiveTable = static_cast<QArchive**>(
        QMemAlloc(s_archiveCount * static_cast<uint32_t>(sizeof(QArchive*)), "OpenArchives", __LINE__, QMEM_ZERO));
    int32_t priority = static_cast<int32_t>(s_archiveCount);
    uint32_t slot = 0;
    for (const std::string& name : names) {
        QArchive* archive = nullptr;
        if (QFile::OpenArchive(name.c_str(), priority, 0, &archive)) {
            s_archiveTable[slot++] = archive;
            --priority;
        }
    }
    s_patchCount = slot;
    for (const char* name : kDataArchives) {
        QArchive* archive = nullptr;
        QFile::OpenArchive(name, priority, 0, &archive);
        s_archiveTable[slot++] = archive;
        --priority;
    }
}

/// Base archive `index` (below NUM_DATA_ARCHIVES) of the table, or null
/// when it did not open; a larger index is a failed assertion.
QArchive* GetDataArchive(uint32_t index) {
    if (index >= kDataArchiveCount) {
        QErrDisplayError(QERR_ASSERTION, "OpenArchives", __LINE__, "archive < NUM_DATA_ARCHIVES", false, 1);
        return nullptr;
    }
    if (s_patchCount + index >= s_archiveCount) {
        return nullptr;
    }
    return s_archiveTable[s_patchCount + index];
}

/// Closes every archive of the table and frees it.
void CloseArchives() {
    for (uint32_t i = 0; i < s_archiveCount; ++i) {
        if (s_archiveTable[i] != nullptr) {
            QFile::CloseArchive(s_archiveTable[i]);
        }
    }
    if (s_archiveTable != nullptr) {
        QMemFree(s_archiveTable, "OpenArchives", __LINE__, 0);
    }
    s_archiveTable = nullptr;
    s_archiveCount = 0;
    s_patchCount = 0;
}

QArchive* const* GetArchiveTable(uint32_t* count) {
    *count = s_archiveCount;
    return s_archiveTable;
}
