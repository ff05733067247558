// Fuzzes zip directories: the input is a zip file, opened as an archive of
// the file layer; every entry its directory lists must open by that name and
// read to its stated size or fail, in pieces and after seeks.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    static const std::string path = FuzzFolder() + "in.zip";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    ZipFileArchive* zip = ZipFileOpenArchive(path.c_str());
    if (zip != nullptr) {
        std::vector<std::string> names;
        ZipFileList(
            reinterpret_cast<unsigned long>(zip),
            [](const char* name, void* p) {
                static_cast<std::vector<std::string>*>(p)->push_back(name);
                return 1;
            },
            &names);
        for (const std::string& name : names) {
            ZipFileFCB* fcb = ZipFileOpenFile(name.c_str(), reinterpret_cast<unsigned long>(zip));
            if (fcb == nullptr) {
                continue;
            }
            uint32_t stated = ZipFileGetFileSize(fcb);
            std::vector<uint8_t> buf(4096);
            uint64_t total = 0;
            uint32_t got = 0;
            for (int i = 0; i < 256 && ZipFileReadFile(fcb, buf.data(), 4096, &got) && got != 0; ++i) {
                total += got;
            }
            if (total > stated) {
                std::abort();  // more bytes than the directory states
            }
            ZipFileSetFilePointer(fcb, int32_t(stated / 2), 0);
            ZipFileReadFile(fcb, buf.data(), 100, &got);
            ZipFileCloseFile(fcb);
        }
        ZipFileCloseArchive(reinterpret_cast<unsigned long>(zip));
    }
    unlink(path.c_str());
    return 0;
}
