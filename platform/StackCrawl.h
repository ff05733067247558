#ifndef PLATFORM_STACKCRAWL_H
#define PLATFORM_STACKCRAWL_H

// Call stacks of every thread of the process, as text for error reports.
//
// Each thread listed in /proc/self/task is sent STACKCRAWL_SIGNAL; its
// handler records the thread's own return addresses into a slot of a static
// table (async-signal-safe: backtrace only, which is primed at load so it never
// allocates in a handler) and returns at once. The calling thread walks
// itself. Only once every thread has answered (or a short timeout passed) are
// the addresses turned into names (dladdr, then the object's own symbol table
// for functions that are not exported) and demangled. So the crawl may be
// called from a crash path; threads are held only while they record.
//
// Text layout, per thread:   "\n\nThread %d %s\n" (index, "(Crashed)" for the
// calling thread, else empty), then one line per frame:
//   prefix, "%3d  " frame number, "0x%08" PRIxPTR " " address, symbol, line end.
// The text is always terminated and stops where the buffer ends.

#include <signal.h>
#include <sys/types.h>

#include <cstdint>

// Real-time signal reserved for the crawl; nothing else in the client may use it.
#define STACKCRAWL_SIGNAL (SIGRTMIN + 5)

constexpr uint32_t STACKCRAWL_MAX_FRAMES = 256;      // frames per thread, at most
constexpr uint32_t STACKCRAWL_MAX_THREADS = 256;     // threads crawled, at most
constexpr uint32_t STACKCRAWL_FRAME_PC_INVALID = 2;  // StackCrawlFrame::flags

// One return address of a walked stack, innermost first.
struct StackCrawlFrame {
    uintptr_t pc;
    uint32_t flags;  // STACKCRAWL_FRAME_PC_INVALID: printed without a name
};

//                      interface
// Writes the stacks of all threads, in thread-id order. Returns 0, or the
// errno of listing the threads (the buffer is then untouched), or -1 when
// another crawl is running.
int StackCrawl_AllThreads(char* buffer, int32_t size, const char* linePrefix, const char* lineEnd,
                          uint32_t framesPerThread);
// Writes one thread's stack: `thread` is a thread id of this process, or 0
// for the calling thread. Drops `skip` innermost frames when fewer than the
// frames found. Returns the number of frames found.
uint32_t StackCrawl_GenerateCrawlEx(char* buffer, int32_t size, const char* linePrefix, const char* lineEnd,
                                    uint32_t skip, uint32_t wanted, pid_t thread);
// Formats frames as lines numbered from `firstNumber`, naming them when
// `lookupSymbols` is set. Returns 0.
int OutputFrames(char* buffer, int32_t size, const StackCrawlFrame* frames, uint32_t count, bool lookupSymbols,
                 const char* linePrefix, const char* lineEnd, uint32_t firstNumber);
// Makes the crawl ready (handler installed, backtrace primed). Idempotent;
// done at program load and again by every crawl.
void StackCrawl_Prepare();

#endif
