#ifndef BENCH_PRELOAD_CPULINE_H
#define BENCH_PRELOAD_CPULINE_H

// The CPU time a benchmark's child program has used, told on a line of its
// standard output and read back by the benchmark. Every program a
// benchmark times on its CPU (the client with the frame watch preloaded,
// the bare SDL program with the same watch, a scene alone) ends the line of
// the moment it is timed at with ", cpu S s": S is the seconds of CPU of
// the whole process, every thread of it (the software renderer's too), from
// its start. The time other processes of a loaded machine take the cores
// away is not in it, and the reader's own delay in reading the line is not
// either. Header only: the preloaded watch, the child programs and the
// benchmarks share it without a library.
//
//                      interface
//   ProcessSeconds()   the CPU seconds of this whole process so far
//   Say(text)          writes "TEXT, cpu S s\n" at once (no buffering)
//   Read(line, &s)     the S of such a line; false for any other line
//   Text(line)         the TEXT of such a line; any other line as it is
//   MonotonicUs()      the steady clock's microseconds, the same in every process
//   MainQueuedSeconds() the seconds this process's main thread has waited for
//                      a core since it was made (-1 when procfs does not tell)

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cpuline {

constexpr const char* kMark = ", cpu ";

// The CPU seconds every thread of this process has used since it started.
inline double ProcessSeconds() {
    timespec t = {};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) {
        return 0.0;
    }
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The monotonic clock every process of the machine shares (the
// benchmark's steady clock), in microseconds.
inline unsigned long long MonotonicUs() {
    timespec t = {};
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) {
        return 0;
    }
    return (unsigned long long)t.tv_sec * 1000000ull + (unsigned long long)t.tv_nsec / 1000ull;
}

// The run-queue delay of this process's main thread: the second field of
// its schedstat, the nanoseconds it was ready to run but another task held
// the core. On a loaded machine that is what the other processes add to a
// span on the wall clock; the time the thread sleeps or waits on its own
// work is not in it.
inline double MainQueuedSeconds() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", long(getpid()));
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) {
        return -1.0;
    }
    unsigned long long run = 0, queued = 0;
    const bool read = std::fscanf(f, "%llu %llu", &run, &queued) == 2;
    std::fclose(f);
    return read ? double(queued) * 1e-9 : -1.0;
}

// Writes "TEXT, cpu S s" and a new line on the standard output in one
// write: the reader may end the program as soon as the line comes, so it
// is never left in a buffer.
inline void Say(const char* text) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s%s%.6f s\n", text, kMark, ProcessSeconds());
    if (n > 0 && size_t(n) < sizeof line) {
        ssize_t written = write(STDOUT_FILENO, line, size_t(n));
        (void)written;
    }
}

// Where a line written by Say has its mark, and its seconds; npos for a
// line that carries none.
inline size_t Find(const std::string& line, double* seconds) {
    const size_t at = line.rfind(kMark);
    if (at == std::string::npos) {
        return at;
    }
    const char* from = line.c_str() + at + std::strlen(kMark);
    char* end = nullptr;
    const double s = std::strtod(from, &end);
    if (end == from || std::strcmp(end, " s") != 0 || !(s >= 0.0)) {
        return std::string::npos;
    }
    *seconds = s;
    return at;
}

// The seconds a line written by Say carries; false when the line carries
// none.
inline bool Read(const std::string& line, double* seconds) {
    double s = 0.0;
    if (Find(line, &s) == std::string::npos) {
        return false;
    }
    *seconds = s;
    return true;
}

// The text a line written by Say carries before its CPU time; any other
// line whole.
inline std::string Text(const std::string& line) {
    double s = 0.0;
    const size_t at = Find(line, &s);
    return at == std::string::npos ? line : line.substr(0, at);
}

}  // namespace cpuline

#endif
