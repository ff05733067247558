// Fuzzes archive open and read: the input is written to a file and opened
// as a KAF archive (every name of its "(listfile)" plus the fixed names is
// read whole and in pieces with seeks) and as a zip file; the first byte
// also picks a direct run of the sector decompressor.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "fuzz/FuzzFolder.h"

namespace {

constexpr uint32_t kMaxFile = 1u << 22;  // files larger than this are skipped

std::string TempPath() {
    static std::string path = FuzzFolder() + "in.KAF";
    return path;
}

// A name that does not open is skipped, since the list comes from the input and may name entries
// the archive lacks. Once open, the handle reaches the close at the end even when the size check
// skips the reads.
void ReadFile(HQARCHIVE archive, const char* name) {
    HQFILE file = nullptr;
    if (!QFileOpenFileEx(archive, name, 0, &file)) {
        return;
    }
    uint32_t size = QFileGetFileSize(file, nullptr);
    // The size comes from the fuzzed archive, so it is bounded before it decides an allocation.
    if (size <= kMaxFile) {
        std::vector<uint8_t> buf(size + 1);
        uint32_t got = 0;
        QFileReadFile(file, buf.data(), size, &got, nullptr);
        // For a size of 9 this seeks to 3, leaving 6 bytes for a request of 17 into a 10-byte
        // buffer, so the read has to stop at the file's end.
        QFileSetFilePointer(file, int32_t(size / 3), nullptr, QFILE_BEGIN);
        QFileReadFile(file, buf.data(), 17, &got, nullptr);
        // In a long enough file this read runs from 4090 to 4790 and so crosses offset 4096; in a
        // shorter one the seek lands past the end.
        QFileSetFilePointer(file, 4090, nullptr, QFILE_BEGIN);
        QFileReadFile(file, buf.data(), size < 700 ? size : 700, &got, nullptr);
    }
    QFileCloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // First bytes 0xF0 to 0xFF go to the decompressor alone and return before any file is written.
    if (size > 1 && (data[0] & 0xF0) == 0xF0) {
        std::vector<uint8_t> src(data + 1, data + size);
        // The slack is added behind the payload but left out of the length passed below, which
        // stays size - 1.
        src.resize(src.size() + QCOMP_SOURCE_SLACK);
        uint32_t destsize = 8192;
        // Only payloads smaller than the output are run: 8191 bytes go through, 8192 do not.
        if (destsize > size - 1) {
            std::vector<uint8_t> dest(destsize);
            QCompDecompress2(dest.data(), &destsize, src.data(), uint32_t(size - 1), "fuzz");
        }
        return 0;
    }
    std::string path = TempPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    HQARCHIVE archive = nullptr;
    if (QFileOpenArchive(path.c_str(), 0, 0, &archive)) {
        std::vector<char> list;
        HQFILE file = nullptr;
        if (QFileOpenFileEx(archive, "(listfile)", 0, &file)) {
            uint32_t listSize = QFileGetFileSize(file, nullptr);
            if (listSize <= kMaxFile) {
                // The extra byte holds the terminator strtok needs, and keeps the list non-empty
                // when the entry has no bytes.
                list.resize(listSize + 1);
                uint32_t got = 0;
                QFileReadFile(file, list.data(), listSize, &got, nullptr);
                list[got] = '\0';
            }
            QFileCloseFile(file);
        }
        if (!list.empty()) {
            for (char* line = std::strtok(list.data(), "\r\n"); line != nullptr; line = std::strtok(nullptr, "\r\n")) {
                ReadFile(archive, line);
            }
        }
        ReadFile(archive, "(attributes)");
        QFileCloseArchive(archive);
    }
    if (ZipFileArchive* zip = ZipFileOpenArchive(path.c_str())) {
        struct Names {
            std::vector<std::string> all;
        } names;
        // The lambda captures nothing so that it can serve as a plain callback; the vector reaches
        // it through the user pointer.
        ZipFileList(
            reinterpret_cast<unsigned long>(zip),
            [](const char* name, void* p) {
                static_cast<Names*>(p)->all.push_back(name);
                return 1;
            },
            &names);
        for (const std::string& name : names.all) {
            ZipFileFCB* fcb = ZipFileOpenFile(name.c_str(), reinterpret_cast<unsigned long>(zip));
            if (fcb == nullptr) {
                continue;
            }
            std::vector<uint8_t> buf(4096);
            uint32_t got = 0;
            // Stops on failure, on an empty read or after 64 pieces, so at most 262144 bytes are
            // read per entry.
            for (int i = 0; i < 64 && ZipFileReadFile(fcb, buf.data(), 4096, &got) && got != 0; ++i) {
            }
            ZipFileSetFilePointer(fcb, 3, 0);
            ZipFileReadFile(fcb, buf.data(), 100, &got);
            ZipFileCloseFile(fcb);
        }
        ZipFileCloseArchive(reinterpret_cast<unsigned long>(zip));
    }
    unlink(path.c_str());
    return 0;
}
