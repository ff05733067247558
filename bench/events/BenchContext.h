#ifndef BENCH_EVENTS_BENCHCONTEXT_H
#define BENCH_EVENTS_BENCHCONTEXT_H

// The event engine started with one new context made current on the
// benchmark's thread, so that the internal operations run as they do in a
// handler of that context.

#include "events/EvtContext.h"
#include "events/Events.h"

// Starts the engine, makes a context (`interactive` as the scheduler takes
// it) current and returns it; `handle` gets its handle for the close.
inline EvtContext* StartCurrentContext(int interactive, HEVENTCONTEXT* handle) {
    EventInitialize(1, 0);
    *handle = EventCreateContextEx(interactive, nullptr, nullptr, 10, 0);
    int32_t token = INSTANCEID_NO_LOCK;
    EvtContext* context =
        EvtContext::s_idTable.Lock(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*handle)), 0, &token);
    EvtContext::s_idTable.Unlock(token);
    PropSelectContext(context->m_propContext);
    PropSet(PROPERTY_EVENTCONTEXT, *handle);
    return context;
}

#endif
