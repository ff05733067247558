#include "platform/AppLoop.h"

#include <SDL.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/Window.h"

namespace {

struct AppHandler {
    uint32_t eventClass;
    uint32_t eventKind;
    PLATFORMAPPHANDLER handler;
    void* param;
};

struct AppEvent {
    uint32_t eventClass;
    uint32_t eventKind;
};

constexpr int kPriorities = 3;
constexpr uint32_t kMaxHandlers = 16;
constexpr uint32_t kQueueSize = 64;  // per priority

// One ring of posted events per priority.
struct EventRing {
    AppEvent events[kQueueSize];
    uint32_t head = 0;
    uint32_t count = 0;
};

std::mutex s_lock;
std::condition_variable s_posted;
AppHandler s_handlers[kMaxHandlers];
uint32_t s_handlerCount = 0;
EventRing s_rings[kPriorities];
bool s_quit = false;
bool s_windowSystem = false;

// Takes the next event, highest priority first; false when none is queued.
bool PopEvent(AppEvent* event) {
    for (int p = kPriorities - 1; p >= 0; --p) {
        EventRing& ring = s_rings[p];
        if (ring.count != 0) {
            *event = ring.events[ring.head];
            ring.head = (ring.head + 1) % kQueueSize;
            --ring.count;
            return true;
        }
    }
    return false;
}

// The handler of an event type (copied out, so it runs without the lock).
bool FindHandler(const AppEvent& event, AppHandler* found) {
    std::lock_guard<std::mutex> guard(s_lock);
    for (uint32_t i = 0; i < s_handlerCount; ++i) {
        if (s_handlers[i].eventClass == event.eventClass && s_handlers[i].eventKind == event.eventKind) {
            *found = s_handlers[i];
            return true;
        }
    }
    return false;
}

}  // namespace

/// Installs the one handler of an event type; false when one is installed
/// already or the table is full.
bool PlatformAppInstallHandler(uint32_t eventClass, uint32_t eventKind, PLATFORMAPPHANDLER handler, void* param) {
    if (handler == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(s_lock);
    for (uint32_t i = 0; i < s_handlerCount; ++i) {
        if (s_handlers[i].eventClass == eventClass && s_handlers[i].eventKind == eventKind) {
            return false;
        }
    }
    if (s_handlerCount == kMaxHandlers) {
        return false;
    }
    s_handlers[s_handlerCount++] = {eventClass, eventKind, handler, param};
    return true;
}

/// Removes the handler of an event type; false when it is not the one installed.
bool PlatformAppRemoveHandler(uint32_t eventClass, uint32_t eventKind, PLATFORMAPPHANDLER handler) {
    std::lock_guard<std::mutex> guard(s_lock);
    for (uint32_t i = 0; i < s_handlerCount; ++i) {
        AppHandler& h = s_handlers[i];
        if (h.eventClass == eventClass && h.eventKind == eventKind && h.handler == handler) {
            s_handlers[i] = s_handlers[--s_handlerCount];
            return true;
        }
    }
    return false;
}

/// Queues an event at a priority; false when that queue is full.
bool PlatformAppPostEvent(uint32_t eventClass, uint32_t eventKind, int priority) {
    if (priority < 0 || priority >= kPriorities) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(s_lock);
        EventRing& ring = s_rings[priority];
        if (ring.count == kQueueSize) {
            return false;
        }
        ring.events[(ring.head + ring.count) % kQueueSize] = {eventClass, eventKind};
        ++ring.count;
    }
    s_posted.notify_one();
    return true;
}

/// Opens the window-system connection, dispatches events until quit is
/// asked for, then closes the connection.
void PlatformAppRunEventLoop() {
    s_windowSystem = PlatformVideoInitialize();
    if (!s_windowSystem) {
        std::fprintf(stderr, "No window system (%s); running without one.\n", SDL_GetError());
    }
    for (;;) {
        AppEvent event;
        {
            std::unique_lock<std::mutex> guard(s_lock);
            s_posted.wait(guard, [&] { return s_quit || PopEvent(&event); });
            if (s_quit) {
                s_quit = false;
                break;
            }
        }
        AppHandler handler;
        if (FindHandler(event, &handler)) {
            handler.handler(event.eventClass, event.eventKind, handler.param);
        }
    }
    if (s_windowSystem) {
        PlatformVideoShutdown();
        s_windowSystem = false;
    }
}

/// Makes the running (or the next) loop return after the current event.
void PlatformAppQuitEventLoop() {
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_quit = true;
    }
    s_posted.notify_one();
}

/// True while the loop holds the window-system connection.
bool PlatformAppHasWindowSystem() { return s_windowSystem; }
