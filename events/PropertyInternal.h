#ifndef EVENTS_PROPERTYINTERNAL_H
#define EVENTS_PROPERTYINTERNAL_H

// The property reads of the engine's own operations, inline: every internal
// operation on a context asks for property 0 (the current context), most
// often from inside a dispatch. For the modules of events/ alone.

#include <cstdint>

#include "events/Events.h"

struct PropContext {
    void* values[PROPERTIES];
};

// The calling thread's selected property context, as its property slot
// holds it, mirrored so that a property read is one thread-local load.
// `slot` is the slot it mirrors; a mirror of another slot (none taken yet,
// or the property slot changed since) is taken afresh from the slot.
struct PropSelection {
    PropContext* context;
    uint32_t slot;
};

// The thread-local slot that holds each thread's selected property context.
extern uint32_t g_propertySlot;
// Initial-exec: the client links the engine into the program itself, so the
// mirror needs no run-time lookup even in position-independent code.
extern constinit thread_local PropSelection t_propSelection __attribute__((tls_model("initial-exec")));

//                      interface
// Takes the mirror afresh from the property slot and returns its context.
PropContext* PropRefreshSelection();
// PropGet: a value of the selected property context, null without one.
inline void* PropValue(PROPERTY id) {
    PropContext* context = t_propSelection.slot == g_propertySlot ? t_propSelection.context : PropRefreshSelection();
    if (context == nullptr || id < 0 || id >= PROPERTIES) {
        return nullptr;
    }
    return context->values[id];
}

#endif
