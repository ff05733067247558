#ifndef NET_FILEDOWNLOAD_H
#define NET_FILEDOWNLOAD_H

// The download of a patch the login server offers. The file is written as
// "<name>.partial" in the patch folder with a 40-byte resume trailer behind
// its data (magic, reserved, the announced MD5, bytes received, total), so
// an interrupted download resumes where it stopped. The MD5 of the whole
// file is checked before the partial file takes its final name; applying
// the patch is a separate, explicit step of the login screens.
//
// The server's name is accepted only as a bare file name (no separator, no
// "..", no control character); every write is checked against the total
// before it happens; offsets are 64-bit.

#include <cstdint>

#include "base/Quarn.h"

class IOUnit;

enum : uint32_t { DOWNLOAD_RUNNING = 0, DOWNLOAD_COMPLETE = 2, DOWNLOAD_FAILED = 3 };
enum : uint32_t {
    DOWNLOAD_ERR_NONE = 0,
    DOWNLOAD_ERR_FILE = 1,
    DOWNLOAD_ERR_DISK_FULL = 2,
    DOWNLOAD_ERR_STOPPED = 3,
    DOWNLOAD_ERR_NAME = 4
};

constexpr uint32_t DOWNLOAD_TRAILER_MAGIC = 0x44496E66;
constexpr uint32_t DOWNLOAD_TRAILER_SIZE = 40;

class FileDownload {
public:
    FileDownload();
    ~FileDownload();

    //                  interface
    // Prepares the download of name into folder; true when the server should
    // send it from *resumeOffset on, false when nothing is to be sent (the
    // file is complete, or the download failed).
    bool Initialize(const char* folder, const char* name, const uint8_t md5[16], uint64_t size, uint64_t* resumeOffset);
    // Writes one block (the network thread).
    void Proceed(const uint8_t* bytes, uint32_t count);
    void StopDownload();
    void Close(bool deleteFile, bool finish);
    void Destroy(bool deleteFile);
    // Cuts the trailer off and gives the file its final name.
    void CompleteDownload();
    // Checks the MD5 once every byte is in (on the calling thread, never the
    // network's), then answers running, complete or failed.
    uint32_t GetStatus();
    uint32_t GetError() const { return m_error; }
    // With DOWNLOAD_ERR_DISK_FULL: the megabytes the file needs, uncut.
    uint64_t GetSpaceNeeded() const { return m_spaceNeeded; }
    float GetProgress() const;
    const char* FinalPath() const { return m_path; }

    // The MD5 of the first size bytes of a file; 16 zero bytes when a read fails.
    static void CalculateMD5(IOUnit* file, uint64_t size, uint8_t out[16]);
    static bool IsBareFileName(const char* name);

private:
    struct Trailer {
        uint32_t magic;
        uint32_t reserved;
        uint8_t md5[16];
        uint64_t received;
        uint64_t total;
    };
    bool ValidateForContinue(bool* complete);
    bool WriteTrailer();
    void PartialPath(char* out, uint32_t size) const;

    IOUnit* m_file;
    Trailer m_trailer;
    char m_path[260];
    bool m_partial;
    volatile uint32_t m_status;
    uint32_t m_error;
    uint64_t m_receivedHere;
    uint64_t m_spaceNeeded;
};

#endif
