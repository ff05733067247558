// Fuzzes a downloaded patch as the patch screen applies it: the install's
// key file and the signed patch (an archive followed by its trailer) are
// the input, written into an install folder of the target's own. The
// signature check reads the trailer and the key; then, signed or not, the
// archive's "prepatch.lst" is read and each of its extract lines is written
// out as the apply step does (the "DF." and "RF." forms among them), so the
// path checks see every name a hostile patch can carry. Execute lines are
// never run. Nothing may be written outside the install folder.
//
// The input is the patch file; its first byte n says how many of the bytes
// after it are also the key file's text (a patch archive may start at any
// 512-byte boundary, so the lead before it is the key's room).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../FuzzFolder.h"
#include "archive/Archive.h"
#include "glue/GlueMgr.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    namespace fs = std::filesystem;
    const std::string install = FuzzFolder() + "install";
    fs::remove_all(install);
    fs::create_directories(install);
    QFile::SetBasePath(install.c_str());

    WriteFile(install + "/PatchKey.pub", data + 1, std::min<size_t>(data[0], size - 1));
    const std::string path = install + "/" + GluePatchFileName();
    WriteFile(path, data, size);

    (void)GluePatchVerify(path.c_str());

    HQARCHIVE archive = nullptr;
    if (QFileOpenArchive(GluePatchFileName(), 100, 0, &archive) && archive != nullptr) {
        void* buffer = nullptr;
        uint32_t length = 0;
        if (QFileLoadFileEx(archive, "prepatch.lst", &buffer, &length, 0, 0, nullptr) && buffer != nullptr) {
            std::vector<GLUEPATCHCOMMAND> commands;
            bool parsed = GluePatchParseList(static_cast<const char*>(buffer), length, commands);
            QFileUnloadFile(buffer);
            for (size_t i = 0; parsed && i < commands.size(); ++i) {
                if (commands[i].kind == GLUEPATCH_EXTRACT) {
                    CGlueMgr::PatchDownloadExtractCommand(archive, commands[i].arguments[0].c_str(), (i & 1) != 0);
                }
            }
        }
        QFileCloseArchive(archive);
    }
    // The scratch folder holds the install folder and nothing else.
    for (const fs::directory_entry& entry : fs::directory_iterator(FuzzFolder())) {
        if (entry.path().filename() != "install") {
            std::abort();
        }
    }
    fs::remove_all(install);
    QFile::Destroy();
    return 0;
}
