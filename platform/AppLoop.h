#ifndef PLATFORM_APPLOOP_H
#define PLATFORM_APPLOOP_H

// The application event loop: the process's outermost loop, in which the
// whole client runs as the handler of one private event that the program
// entry posts to itself. Events are identified by a class and a kind (two
// four-character codes) and are dispatched on the thread that runs the loop,
// higher priority first, in posting order within a priority.
//
// Running the loop also opens the connection to the window system (SDL's
// video and event subsystems), so that a quit from the window system or a
// terminal interrupt reaches the client as its ordinary quit request. Without
// a window system the loop still runs and says so on standard error.
//
// The loop belongs to the main thread; posting is safe from any thread.

#include <cstdint>

// Four-character code in the big-endian order the codes are written in.
constexpr uint32_t PlatformFourCC(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

enum : int {
    PLATFORM_APP_PRIORITY_LOW = 0,
    PLATFORM_APP_PRIORITY_STANDARD = 1,
    PLATFORM_APP_PRIORITY_HIGH = 2,
};

// Runs one event; `param` is the installer's value.
using PLATFORMAPPHANDLER = int (*)(uint32_t eventClass, uint32_t eventKind, void* param);

//                      interface
// Installs the one handler of an event type; false when it already has one
// or the handler table is full.
bool PlatformAppInstallHandler(uint32_t eventClass, uint32_t eventKind, PLATFORMAPPHANDLER handler, void* param);
// Removes the handler of an event type; false when that handler is not installed.
bool PlatformAppRemoveHandler(uint32_t eventClass, uint32_t eventKind, PLATFORMAPPHANDLER handler);
// Queues an event; false when the queue is full or the priority is unknown.
bool PlatformAppPostEvent(uint32_t eventClass, uint32_t eventKind, int priority);
// Dispatches queued events until PlatformAppQuitEventLoop; events without a
// handler are dropped. Returns when quit was asked for, after the window
// system connection has been closed again.
void PlatformAppRunEventLoop();
// Ends the running loop after the current event; before the loop runs, it
// makes the next run return at once.
void PlatformAppQuitEventLoop();
// True while the loop has the window system connection open.
bool PlatformAppHasWindowSystem();

#endif
