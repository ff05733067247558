#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

// The client's thin layer over Linux and SDL2: the services the original
// platform offered that this one lacks, each implemented for real here. The
// rest of the client reaches SDL only through this folder.

#include <cstddef>
#include <cstdint>

#include "platform/Input.h"
#include "platform/Window.h"
#include "platform/GLContext.h"
#include "platform/Display.h"
#include "platform/Movie.h"
#include "platform/Audio.h"

#include "platform/Clipboard.h"
#include "platform/Joystick.h"
#include "platform/MessageBox.h"
#include "platform/StackCrawl.h"
#include "platform/AppLoop.h"
#include "platform/Signals.h"
#include "platform/Spawn.h"
#include "platform/Socket.h"

//                      interface
// Full path of the running program (from /proc/self/exe); false if unknown.
bool PlatformExecutablePath(char* buffer, size_t size);

// A symbol of a library opened with dlopen; null when the library is null
// (it did not open) or lacks the symbol.
void* PlatformLibrarySymbol(void* library, const char* name);

// Stores the symbol `name` of `library` in `function`; false when missing.
template <class F>
bool PlatformResolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(PlatformLibrarySymbol(library, name));
    return function != nullptr;
}

#endif
