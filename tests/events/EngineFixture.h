#ifndef TESTS_EVENTS_ENGINEFIXTURE_H
#define TESTS_EVENTS_ENGINEFIXTURE_H

// An engine with one interactive context made current on the test thread,
// on a fake clock that starts just below the 32-bit wrap and an input source
// without events. Tests call the engine's operations as a handler would;
// TearDown closes the context through the real loop.

#include <gtest/gtest.h>

#include "events/EvtContext.h"
#include "events/Events.h"

// The engine on a fake clock with one interactive context made current and
// an input source without events; Start and Stop bracket a test. The roads
// over loopback mix it into their own fixtures.
struct FakeClockEngine {
    static inline uint32_t s_now = 0;

    static uint32_t Clock() { return s_now; }
    static void Wait(uint32_t ms) {
        if (ms != QINFINITE) {
            s_now += ms;
        }
    }
    static bool NoInput(uint32_t, void*) { return false; }
    static void Size(int* w, int* h, void*) {
        *w = 800;
        *h = 600;
    }

    void Start(uint32_t now) {
        s_now = now;
        static const OSINPUTSOURCE source = {NoInput, nullptr, nullptr, Size, nullptr, nullptr};
        OsInputSetSource(&source);
        EventSetClock(Clock);
        EventSetWaitHook(Wait);
        EventInitialize(1, 0);
        m_handle = EventCreateContextEx(1, nullptr, nullptr, 10, 0);
        uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_handle));
        int32_t token = INSTANCEID_NO_LOCK;
        m_context = EvtContext::s_idTable.Lock(id, 0, &token);
        EvtContext::s_idTable.Unlock(token);
        PropSelectContext(m_context->m_propContext);
        PropSet(PROPERTY_EVENTCONTEXT, m_handle);
    }

    void Stop() {
        PropSelectContext(nullptr);
        EventPostCloseEx(m_handle);
        EventDoMessageLoop();
        EventDestroy();
        EventSetWaitHook(nullptr);
        EventSetClock(nullptr);
        OsInputSetSource(nullptr);
    }

    HEVENTCONTEXT m_handle = nullptr;
    EvtContext* m_context = nullptr;
};

// The engine on the fake clock, starting just below the 32-bit wrap.
class EngineFixture : public testing::Test, protected FakeClockEngine {
protected:
    void SetUp() override { Start(0xFFFFFFF0u); }
    void TearDown() override { Stop(); }
};

#endif
