// Fuzzes the patch transfer's file side: a ".partial" file left by an
// earlier run (its trailer read back to resume), the offer's size and MD5,
// and the data the login link hands over in pieces. Byte 0 holds the
// flags, then the offered size (u32, cut to 1 MB), the length of the old
// partial file's bytes (u32), those bytes, then the data. Nothing is ever
// written past the offered size, a file completes only with its MD5, and a
// completed file is exactly what was offered.

#include <md5.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "fuzz/FuzzFolder.h"
#include "net/FileDownload.h"

namespace {

uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    out->clear();
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out->insert(out->end(), buffer, buffer + n);
    }
    std::fclose(f);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > (1u << 21)) {
        return 0;
    }
    const std::string folder = FuzzFolder();
    const std::string final = folder + "p.kaf";
    const std::string partial = final + ".partial";
    unlink(final.c_str());
    unlink(partial.c_str());

    uint8_t flags = data[0];
    uint64_t total = Load32(data + 1) & 0xFFFFF;
    size_t at = 9;
    size_t oldLen = Load32(data + 5) % (size - at + 1);
    if (flags & 1) {
        FILE* f = std::fopen(partial.c_str(), "wb");
        if (!f) {
            return 0;
        }
        std::fwrite(data + at, 1, oldLen, f);
        std::fclose(f);
    }
    at += oldLen;
    const uint8_t* stream = data + at;
    size_t streamLen = size - at;

    // The offer's MD5: of the data to come (so it can complete), or of the
    // old partial file's bytes (so a resume can match).
    uint8_t md5[16];
    MD5_CTX ctx;
    MD5Init(&ctx);
    if (flags & 2) {
        MD5Update(&ctx, data + 9, oldLen);
    } else {
        MD5Update(&ctx, stream, streamLen < total ? streamLen : size_t(total));
    }
    MD5Final(md5, &ctx);

    uint64_t offset = 0;
    {
        FileDownload download;
        bool running = download.Initialize(folder.c_str(), "p.kaf", md5, total, &offset);
        if (offset > total) {
            std::abort();
        }
        if (running) {
            size_t piece = size_t(flags >> 2) * 97 + 1;
            for (size_t pos = 0; pos < streamLen; pos += piece) {
                size_t n = streamLen - pos < piece ? streamLen - pos : piece;
                download.Proceed(stream + pos, uint32_t(n));
            }
            if (download.GetStatus() == DOWNLOAD_COMPLETE) {
                download.CompleteDownload();
            } else {
                download.StopDownload();
            }
        }
        std::vector<uint8_t> bytes;
        if (ReadAll(partial, &bytes) && bytes.size() > total + DOWNLOAD_TRAILER_SIZE) {
            std::abort();  // written past the offer and its trailer
        }
        if (download.GetStatus() == DOWNLOAD_COMPLETE && ReadAll(final, &bytes)) {
            uint8_t sum[16];
            MD5Init(&ctx);
            MD5Update(&ctx, bytes.data(), bytes.size());
            MD5Final(sum, &ctx);
            if (bytes.size() != total || std::memcmp(sum, md5, 16) != 0) {
                std::abort();
            }
        }
        download.Destroy(true);
    }
    unlink(final.c_str());
    unlink(partial.c_str());
    return 0;
}
