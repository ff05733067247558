#ifndef BASE_LIBRARY_H
#define BASE_LIBRARY_H

// Start-up, shutdown and library-wide options of the base library, and a few
// process services.
//
// QuarnInitialize is the program's first call, QuarnDestroy its last. The
// shutdown writes the preferences back, drops the error handlers, closes the
// logs, and then runs the shutdown hooks that layers above the base library
// registered, newest last. The file layer registers none: the shell stops it
// (QFileShutdown) right before this. Error reports still work afterwards.
//
// Options are numbered 1 to 11, all 0 at load; see QOPT_*.

#include <cstdarg>
#include <cstdint>

enum : uint32_t {
    QOPT_APP1 = 1,          // u32 kept for the application
    QOPT_POWER_OF_TWO = 2,  // u32, a nonzero power of two; kept for the application
    QOPT_APP3 = 3,
    QOPT_APP4 = 4,
    QOPT_APP5 = 5,
    QOPT_APP_PAIR = 6,  // two u32 (8 bytes)
    QOPT_APP7 = 7,
    QOPT_THREAD_ARCHIVE = 8,  // read only: the value of option 9
    QOPT_ARCHIVE_FLAG = 9,    // boolean copied into every file opened from an archive
    QOPT_OWN_PRINTF = 10,     // boolean: the printf family uses the library's own formatter
    QOPT_APP_SWITCH = 11,     // boolean kept for the application
};

// Called when a started program ends; not used on this platform.
using QPROCESSEXITPROC = void (*)(void* arg);
// A shutdown step of a layer above the base library.
using QSHUTDOWNHOOK = void (*)();

//                      interface
void QuarnInitialize();
void QuarnDestroy();
bool QuarnSetOption(uint32_t id, const void* value, uint32_t size);
bool QuarnGetOption(uint32_t id, void* buffer, uint32_t* size);
// The option's first u32 (0 for an unknown id), without touching the last
// error: for the library's own readers on hot paths.
uint32_t QuarnOptionValue(uint32_t id);
// Adds a step to the end of QuarnDestroy; steps run in registration order.
void QuarnRegisterShutdownHook(QSHUTDOWNHOOK hook);
// Starts the program file at `path` (no shell, no arguments, no search of
// PATH); true when it was started.
bool QCreateProcess(const char* path, const char* commandLine, QPROCESSEXITPROC onExit, void* arg);
uint32_t QGetCurrentProcessId();
// Prints to standard output when the preferences switch Internal /
// OutputDebugString is on (read once); outside text goes through the Text form.
void QOutputDebugString(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QOutputDebugStringText(const char* text);

#endif
