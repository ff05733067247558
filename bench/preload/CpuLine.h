#ifndef BENCH_PRELOAD_CPULINE_H
#define BENCH_PRELOAD_CPULINE_H

// The CPU time a benchmarked program has taken, told on its standard output
// and read back by the benchmark that started it: the program writes
// "TEXT cpu SECONDS" (the whole process, every thread of it, the software
// renderer's too, from its start), the benchmark reads the seconds after the
// last " cpu ". CPU time leaves out whatever other programs of a loaded
// machine take, which a wall clock counts to whichever side is running then.
// Header only: the preloaded watch, the bare programs and the benchmarks
// share it without a library.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cpuline {

// The process's CPU seconds so far.
inline double Seconds() {
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) {
        return 0.0;
    }
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Writes "TEXT cpu SECONDS\n" on the standard output in one write.
inline void Say(const char* text) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s cpu %.6f\n", text, Seconds());
    if (n > 0 && write(STDOUT_FILENO, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1) < 0) {
        return;
    }
}

// The seconds of a line written by Say, or a negative number for a line
// without them.
inline double Read(const std::string& line) {
    const size_t at = line.rfind(" cpu ");
    if (at == std::string::npos) {
        return -1.0;
    }
    const char* from = line.c_str() + at + 5;
    char* end = nullptr;
    const double seconds = std::strtod(from, &end);
    return end != from && seconds >= 0.0 ? seconds : -1.0;
}

// The line without its " cpu SECONDS" ending.
inline std::string Text(const std::string& line) {
    const size_t at = line.rfind(" cpu ");
    return at == std::string::npos ? line : line.substr(0, at);
}

}  // namespace cpuline

#endif
