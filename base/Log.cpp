#include "base/Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/Memory.h"
#include "base/String.h"
#include "base/Thread.h"
#include "base/os/File.h"
#include "base/os/Time.h"

namespace {

constexpr uint32_t kStripes = 4;
constexpr uint32_t kNameChars = 256;
constexpr uint32_t kPrefixChars = 64;

// One log.
struct LOGRECORD {
    uint32_t handle;
    LOGRECORD* next;        // next record of the same stripe, in creation order
    char name[kNameChars];  // empty: the log has no file and drops its lines
    HOSFILE__* file;        // null until the first line
    uint32_t pending;       // bytes of text waiting in `text`
    char text[QLOG_BUFFER_SIZE];
};

// A stripe: its lock and the chain of its records. Zero storage is a valid
// unlocked lock that is never destroyed, so logs work from any static
// constructor and destructor.
struct STRIPE {
    QInitCritSect lock;
    LOGRECORD* head;
};

STRIPE s_stripes[kStripes];
std::atomic<uint32_t> s_nextHandle{0};
std::atomic<bool> s_started{false};

// The time prefix, rebuilt at most once per millisecond for all logs.
QInitCritSect s_timeLock;
bool s_timeValid = false;
uint32_t s_timeMs = 0;
char s_timeText[kPrefixChars];
uint32_t s_timeLength = 0;

uint32_t HandleOf(HQLOG__* log) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(log)); }

// The record of `handle` with its stripe locked, created when asked and
// missing; null (nothing locked, stripe -1) otherwise.
LOGRECORD* LockLog(uint32_t handle, int32_t* stripe, bool create) {
    *stripe = -1;
    if (handle == 0) {
        return nullptr;
    }
    STRIPE& s = s_stripes[handle & 3];
    s.lock.Enter();
    LOGRECORD** link = &s.head;
    for (; *link != nullptr; link = &(*link)->next) {
        if ((*link)->handle == handle) {
            *stripe = static_cast<int32_t>(handle & 3);
            return *link;
        }
    }
    if (create) {
        LOGRECORD* record = static_cast<LOGRECORD*>(QMemAlloc(sizeof(LOGRECORD), "QLog", 96, 0));
        if (record != nullptr) {
            record->handle = handle;
            record->next = nullptr;
            record->name[0] = '\0';
            record->file = nullptr;
            record->pending = 0;
            *link = record;
            *stripe = static_cast<int32_t>(handle & 3);
            return record;
        }
    }
    s.lock.Leave();
    return nullptr;
}

void UnlockLog(int32_t stripe) {
    if (stripe >= 0) {
        s_stripes[stripe].lock.Leave();
    }
}

// Creates (or empties) the log's file; null on failure.
HOSFILE__* OpenLogFile(const char* name) {
    return OsCreateFile(name, OS_GENERIC_WRITE, OS_FILE_SHARE_READ | OS_FILE_SHARE_WRITE, OS_CREATE_ALWAYS,
                        OS_FILE_ATTRIBUTE_NORMAL, 0);
}

// Writes the pending text; write errors drop it just the same.
void FlushRecord(LOGRECORD* record) {
    if (record->file == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "QLog", 52, "logptr->file != HOSFILE_INVALID", false, 1);
        return;
    }
    if (record->pending != 0) {
        uint32_t written = 0;
        OsWriteFile(record->file, record->text, record->pending, &written);
    }
    record->pending = 0;
}

// Appends the time prefix to the record's pending text. The counter says
// when to rebuild it; the stamp itself is the wall clock's, seconds and
// milliseconds of one reading, so it never runs back at a second's end.
void OutputTime(LOGRECORD* record) {
    uint32_t ms = OsGetAsyncTimeMsPrecise();
    TQScopedLock<decltype(s_timeLock)> lock(s_timeLock);
    if (!s_timeValid || ms != s_timeMs) {
        OSSYSTEMTIME local;
        OsGetLocalTime(&local);
        s_timeLength = QLogFormatTimePrefix(s_timeText, sizeof s_timeText, local.wMonth, local.wDay, local.wHour,
                                            local.wMinute, local.wSecond, local.wMilliseconds);
        s_timeMs = ms;
        s_timeValid = true;
    }
    std::memcpy(record->text + record->pending, s_timeText, s_timeLength);
    record->pending += s_timeLength;
}

// The record ready for a new line, its stripe locked; null (nothing locked)
// when the log is unknown or drops its lines.
LOGRECORD* BeginLine(HQLOG__* log, int32_t* stripe) {
    LOGRECORD* record = LockLog(HandleOf(log), stripe, false);
    if (record == nullptr) {
        return nullptr;
    }
    if (record->file == nullptr) {
        if (record->name[0] != '\0') {
            record->file = OpenLogFile(record->name);
        }
        if (record->file == nullptr) {
            // Silenced for the rest of the run: no new attempt per line.
            record->name[0] = '\0';
            UnlockLog(*stripe);
            return nullptr;
        }
    }
    OutputTime(record);
    return record;
}

// Room for the line's own text: all that is free but the line feed
// and the terminator of the formatter.
uint32_t LineRoom(const LOGRECORD* record) { return QLOG_BUFFER_SIZE - record->pending - 1; }

void EndLine(LOGRECORD* record, uint32_t length, int32_t stripe) {
    record->pending += length;
    record->text[record->pending++] = '\n';
    if (record->pending >= QLOG_FLUSH_PENDING) {
        FlushRecord(record);
    }
    UnlockLog(stripe);
}

// Writes out and closes one record, unlinks and frees it; its stripe is held.
void CloseRecord(LOGRECORD* record, int32_t stripe) {
    if (record->file != nullptr) {
        FlushRecord(record);
        OsCloseFile(record->file);
        record->file = nullptr;
    }
    LOGRECORD** link = &s_stripes[stripe].head;
    while (*link != nullptr && *link != record) {
        link = &(*link)->next;
    }
    if (*link == record) {
        *link = record->next;
    }
    QMemFree(record, "QLog", 186, 0);
}

}  // namespace

/// Marks the module started.
void QLogInitialize() { s_started = true; }

/// Creates a log; with QLOG_CREATE_NOW its file is created at once.
bool QLogCreate(const char* filename, uint32_t flags, HQLOG__** log) {
    QARGCHECK(filename != nullptr, "QLog", 303, "filename", false);
    QARGCHECK(filename[0] != '\0', "QLog", 304, "*filename", false);
    QARGCHECK(log != nullptr, "QLog", 305, "log", false);
    if (flags & QLOG_NO_FILE) {
        filename = "";
        flags &= ~QLOG_CREATE_NOW;
    }
    HOSFILE__* file = nullptr;
    if (flags & QLOG_CREATE_NOW) {
        file = OpenLogFile(filename);
        if (file == nullptr) {
            *log = nullptr;
            return false;
        }
    }
    uint32_t handle = ++s_nextHandle;
    if (handle == 0) {
        handle = ++s_nextHandle;
    }
    *log = reinterpret_cast<HQLOG__*>(static_cast<uintptr_t>(handle));
    int32_t stripe;
    LOGRECORD* record = LockLog(handle, &stripe, true);
    if (record == nullptr) {
        if (file != nullptr) {
            OsCloseFile(file);
        }
        *log = nullptr;
        return false;
    }
    QStrCopy(record->name, filename, kNameChars);
    record->file = file;
    UnlockLog(stripe);
    return true;
}

/// Appends one formatted line.
void QLogWrite(HQLOG__* log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    QLogWriteV(log, format, args);
    va_end(args);
}

/// Appends one line formatted from an argument list (cut to the free room).
void QLogWriteV(HQLOG__* log, const char* format, va_list args) {
    int32_t stripe;
    LOGRECORD* record = BeginLine(log, &stripe);
    if (record == nullptr) {
        return;
    }
    uint32_t room = LineRoom(record);
    int n = format != nullptr ? std::vsnprintf(record->text + record->pending, room + 1, format, args) : 0;
    uint32_t length = n < 0 ? 0 : (static_cast<uint32_t>(n) > room ? room : static_cast<uint32_t>(n));
    EndLine(record, length, stripe);
}

/// Appends `text` as one line, unchanged (cut to the free room).
void QLogWriteText(HQLOG__* log, const char* text) {
    int32_t stripe;
    LOGRECORD* record = BeginLine(log, &stripe);
    if (record == nullptr) {
        return;
    }
    uint32_t room = LineRoom(record);
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > room) {
        length = room;
    }
    std::memcpy(record->text + record->pending, text, length);
    EndLine(record, static_cast<uint32_t>(length), stripe);
}

/// Writes out and closes a log; unknown handles and a stopped module are ignored.
void QLogClose(HQLOG__* log) {
    if (!s_started) {
        return;
    }
    int32_t stripe;
    LOGRECORD* record = LockLog(HandleOf(log), &stripe, false);
    if (record == nullptr) {
        return;
    }
    CloseRecord(record, stripe);
    UnlockLog(stripe);
}

/// Writes the pending text of every log that has a file, one stripe at a time.
void QLogFlushAll() {
    for (uint32_t i = 0; i < kStripes; ++i) {
        TQScopedLock<decltype(s_stripes[i].lock)> lock(s_stripes[i].lock);
        for (LOGRECORD* record = s_stripes[i].head; record != nullptr; record = record->next) {
            if (record->file != nullptr && record->pending != 0) {
                FlushRecord(record);
            }
        }
    }
}

/// Flushes everything, closes each log still open as a leak, stops the module.
void QLogDestroy() {
    QLogFlushAll();
    for (uint32_t i = 0; i < kStripes; ++i) {
        TQScopedLock<decltype(s_stripes[i].lock)> lock(s_stripes[i].lock);
        while (LOGRECORD* record = s_stripes[i].head) {
            CloseRecord(record, static_cast<int32_t>(i));
            QErrReportResourceLeak("HQLOG");
        }
    }
    s_started = false;
}

/// Formats "M/D hh:mm:ss.mmm  " (milliseconds modulo 1000); returns its length.
uint32_t QLogFormatTimePrefix(char* buffer, uint32_t size, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                              uint32_t second, uint32_t milliseconds) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    int n = std::snprintf(buffer, size, "%u/%u %02u:%02u:%02u.%03u  ", month, day, hour, minute, second,
                          milliseconds % 1000);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(n) < size ? static_cast<uint32_t>(n) : size - 1;
}
