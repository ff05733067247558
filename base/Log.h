#ifndef BASE_LOG_H
#define BASE_LOG_H

// Buffered text logs. Every line gets a time prefix ("3/3 14:05:09.567  ":
// month/day, local time, and the millisecond counter modulo 1000) and ends
// with a line feed, as text files end their lines here. Lines collect in memory and go to the file
// when 0xC000 bytes or more are pending, when the log is closed and when the
// base library shuts down. A log's file is created (emptied if it exists) on
// its first line, so a log nobody writes to leaves no file. The name is a
// client path ("Logs\connection.log") relative to the working folder; the
// caller creates the folder.
//
// Handles are 32-bit numbers counted from 1; logs are spread over four lock
// stripes (handle AND 3), so threads writing to different logs seldom wait.

#include <cstdarg>
#include <cstdint>

// The handle of a log: its number carried in a pointer, never dereferenced.
struct HQLOG__ {
    int unused;
};

// QLogCreate flags.
enum : uint32_t {
    QLOG_CREATE_NOW = 1,  // create the file now; failing to do so fails the call
    QLOG_NO_FILE = 2,     // the log has no file: its lines are dropped
};

constexpr uint32_t QLOG_FLUSH_PENDING = 0xC000;  // pending bytes that force a write
constexpr uint32_t QLOG_BUFFER_SIZE = 65536;     // pending text per log, at most

//                      interface
void QLogInitialize();
bool QLogCreate(const char* filename, uint32_t flags, HQLOG__** log);
// Appends one formatted line (the C library's formatter). Text from outside
// the program goes through QLogWriteText, never as the format.
void QLogWrite(HQLOG__* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void QLogWriteV(HQLOG__* log, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
// Appends `text` as one line, unchanged.
void QLogWriteText(HQLOG__* log, const char* text);
void QLogClose(HQLOG__* log);
void QLogFlushAll();
// Flushes and closes every log still open, reporting each as a leak.
void QLogDestroy();
// Writes the time prefix for a local time with its milliseconds; returns
// its length.
uint32_t QLogFormatTimePrefix(char* buffer, uint32_t size, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                              uint32_t second, uint32_t milliseconds);

#endif
