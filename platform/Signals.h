#ifndef PLATFORM_SIGNALS_H
#define PLATFORM_SIGNALS_H

// Memory faults (SIGBUS, SIGSEGV) go to one crash handler of the program.
//
// The platform's own part of a crash is async-signal-safe: it writes a
// minimal report to standard error with write(2) only, so that something is
// said even when the fault happened inside the heap. Then it arms a watchdog
// (SIGALRM with its default action) and hands off to the program's handler,
// which writes the full report; should that block on a lock the fault left
// held, the watchdog still ends the process. The handlers are one-shot
// (SA_RESETHAND): a second fault gets the default action. They run on an
// alternate signal stack, so a stack overflow of the main thread is reported too.

#include <signal.h>

#include <cstddef>
#include <cstdint>

// A thread's attached alternate signal stack and the one it replaced.
struct PLATFORMSIGNALSTACK {
    void* base = nullptr;  // the mapping, guard page first
    size_t length = 0;
    void* previousBase = nullptr;
    size_t previousSize = 0;
    int previousFlags = 0;
};

// The program's part of a crash; it should end the process.
using PLATFORMCRASHHANDLER = void (*)(int signo, siginfo_t* info, void* context);

//                      interface
// Installs the crash handler for SIGBUS and SIGSEGV; `watchdogSeconds` of 0
// arms no watchdog. False when the signals could not be hooked.
bool PlatformInstallCrashHandler(PLATFORMCRASHHANDLER handler, uint32_t watchdogSeconds);
// Gives SIGBUS and SIGSEGV their default actions back.
void PlatformRemoveCrashHandler();
// The size of the alternate signal stack each thread gets: the CPU's signal
// frame size plus room for the whole crash report.
size_t PlatformSignalStackSize();
// Gives the calling thread an alternate signal stack of that size in place
// of whatever it had (the main thread gets one when the crash handler is
// installed; every thread the base library starts attaches one and detaches
// it before it ends). False when none could be made.
bool PlatformAttachSignalStack(PLATFORMSIGNALSTACK* stack);
// Puts the thread's previous alternate stack back and frees the attached one.
void PlatformDetachSignalStack(PLATFORMSIGNALSTACK* stack);
// The minimal report ("Fatal signal N (NAME) at 0xADDR, thread T\n") made
// with no allocation, no lock and no stdio; returns its length. The buffer
// is always terminated.
size_t PlatformFormatCrashNote(char* buffer, size_t size, int signo, const siginfo_t* info);

// SIGINT and SIGTERM ask the program to quit: the first sets the quit
// request that the input pump turns into a quit event and that long work
// (such as console scripts at start-up) checks; a second one ends the
// process with the signal's default action.
// Installed before the window system starts, which then leaves them alone.
bool PlatformInstallQuitSignals();
// True once a quit signal came (until PlatformTakeQuitSignal took it).
bool PlatformQuitRequested();
// True, once, for a quit signal not yet handed to the input.
bool PlatformTakeQuitSignal();

#endif
