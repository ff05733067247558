// The archives of the client's start-up and the file layer's part in the
// base library's shutdown.

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "archive/DiskPath.h"
#include "archive/FileLayer.h"

namespace {

constexpr const char* kDataArchives[] = {
    "Data\\model.KAF",     "Data\\texture.KAF", "Data\\terrain.KAF", "Data\\wmo.KAF",
    "Data\\sound.KAF",     "Data\\misc.KAF",    "Data\\interface.KAF", "Data\\fonts.KAF",
    "Data\\speech.KAF",    "Data\\dbc.KAF",
};
constexpr uint32_t kDataArchiveCount = sizeof kDataArchives / sizeof kDataArchives[0];
constexpr const char* kPatchPattern = "patch*.KAF";

QArchive** s_archiveTable = nullptr;
uint32_t   s_archiveCount = 0;

void FileLayerShutdown() {
    QFileDestroy();
    QFile::Destroy();
    BaseFileDestroy();
}

}  // namespace

/// Registers the file layer's shutdown with the base library, once.
void QFileEnsureShutdownHook() {
    static std::once_flag once;
    std::call_once(once, [] { QuarnRegisterShutdownHook(FileLayerShutdown); });
}

/// Opens the patch archives (names descending without case) and the ten
/// data archives with falling priorities; missing archives leave null slots.
void OpenArchives() {
    QFileEnsureShutdownHook();
    CloseArchives();
    char folder[1024];
    char base[257];
    QFile::GetBasePath(base, sizeof base);
    char joined[1024];
    QStrCopy(joined, base[0] != '\0' ? base : ".\\", sizeof joined);
    QStrPack(joined, "Data\\", sizeof joined);
    QFileNativePath(joined, folder, sizeof folder, nullptr);

    char names[64][260];
    uint32_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (struct dirent* entry = readdir(dir)) {
            if (n < 64 && fnmatch(kPatchPattern, entry->d_name, FNM_CASEFOLD) == 0) {
                QStrCopy(names[n], "Data\\", sizeof names[n]);
                QStrPack(names[n], entry->d_name, sizeof names[n]);
                ++n;
            }
        }
        closedir(dir);
    }
    uint32_t order[64];
    for (uint32_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::sort(order, order + n, [&](uint32_t a, uint32_t b) { return strcasecmp(names[a], names[b]) > 0; });

    s_archiveCount = n + kDataArchiveCount;
    s_archiveTable = static_cast<QArchive**>(
        QMemAlloc(s_archiveCount * static_cast<uint32_t>(sizeof(QArchive*)), "OpenArchives", __LINE__, QMEM_ZERO));
    int32_t priority = static_cast<int32_t>(s_archiveCount);
    uint32_t slot = 0;
    for (uint32_t i = 0; i < n; ++i) {
        QArchive* archive = nullptr;
        if (QFile::OpenArchive(names[order[i]], priority, 0, &archive)) {
            s_archiveTable[slot++] = archive;
            --priority;
        }
    }
    for (const char* name : kDataArchives) {
        QArchive* archive = nullptr;
        QFile::OpenArchive(name, priority, 0, &archive);
        s_archiveTable[slot++] = archive;
        --priority;
    }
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
}

QArchive* const* GetArchiveTable(uint32_t* count) {
    *count = s_archiveCount;
    return s_archiveTable;
}
