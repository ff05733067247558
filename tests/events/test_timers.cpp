// Event timers: due order across the clock wrap, id reuse, killing, the
// remaining time and the 64-bit form.

#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

std::vector<std::string> g_fired;

int Fire(const void* data, void* param) {
    const EVENT_DATA_IDLE* d = static_cast<const EVENT_DATA_IDLE*>(data);
    g_fired.push_back(std::string(static_cast<const char*>(param)) + "@" + std::to_string(d->time - 0xFFFFFFF0u));
    return 1;
}

int Other(const void*, void*) { return 1; }

void* Name(const char* name) { return const_cast<char*>(name); }

uint64_t g_value = 0;
float g_interval = 0.0f;
int FireGuid(const void* data, uint64_t value, void*) {
    g_value = value;
    g_interval = static_cast<const EVENT_DATA_IDLE*>(data)->elapsedSec;
    return 1;
}

// Re-arms itself with the same delay, as periodic timers do.
int Periodic(const void* data, void*) {
    Fire(data, Name("tick"));
    EventSetTimer(25, Periodic, nullptr);
    return 1;
}

using Timers = EngineFixture;

TEST_F(Timers, FireInDueOrderAcrossTheWrapAndReuseTheLastFreedId) {
    g_fired.clear();
    EXPECT_EQ(EventSetTimer(30, Fire, Name("30")), 1u);
    EXPECT_EQ(EventSetTimer(10, Fire, Name("10")), 2u);
    EXPECT_EQ(EventSetTimer(0, Fire, Name("0")), 3u);
    EXPECT_EQ(IEvtTimerGetNextTime(m_context, s_now), 0u);
    EXPECT_EQ(IEvtTimerDispatch(m_context), 1);
    EXPECT_EQ(IEvtTimerGetNextTime(m_context, s_now), 10u);
    s_now += 20;  // past the wrap: 0x00000004
    IEvtTimerDispatch(m_context);
    EXPECT_EQ(EventSetTimer(5, Fire, Name("x")), 2u);  // freed last
    EXPECT_EQ(EventSetTimer(5, Fire, Name("y")), 3u);
    s_now += 10;
    IEvtTimerDispatch(m_context);
    EXPECT_EQ(g_fired, (std::vector<std::string>{"0@0", "10@20", "x@30", "y@30", "30@30"}));
    EXPECT_EQ(IEvtTimerGetNextTime(m_context, s_now), 0xFFFFFFFFu);
    EXPECT_EQ(IEvtTimerDispatch(m_context), 0);
}

TEST_F(Timers, AHandlerThatSetsItselfAgainRunsOncePerPeriod) {
    g_fired.clear();
    EventSetTimer(25, Periodic, nullptr);
    for (int step = 0; step < 8; ++step) {
        s_now += 10;
        IEvtTimerDispatch(m_context);
    }
    EXPECT_EQ(g_fired, (std::vector<std::string>{"tick@30", "tick@60"}));
}

TEST_F(Timers, KillingIsLazyAndRemainingTimeEndsAtZero) {
    g_fired.clear();
    uint32_t a = EventSetTimer(1500, Fire, Name("a"));
    uint32_t b = EventSetTimer(3, Fire, Name("b"));
    EXPECT_NEAR(EventGetRemainingTime(a), 1.5f, 1e-6f);
    EventKillTimer(a, Fire, "Fire");  // not at the front: stays queued, dead
    EXPECT_EQ(EventGetRemainingTime(a), 0.0f);
    EXPECT_EQ(IEvtTimerGetNextTime(m_context, s_now), 3u);
    EXPECT_EQ(IEvtTimerGetNextTime(m_context, s_now + 10), 0u);  // overdue: due now
    s_now += 3;
    // b fires; the dead a, now at the front, leaves without a call.
    EXPECT_EQ(IEvtTimerDispatch(m_context), 1);
    EXPECT_EQ(EventGetRemainingTime(b), 0.0f);
    EventKillTimer(b, Other, nullptr);  // a fired timer: nothing, whatever the handler
    EXPECT_EQ(IEvtTimerGetNextTime(m_context, s_now), 0xFFFFFFFFu);
    EXPECT_EQ(EventSetTimer(7, Fire, Name("c")), a);  // a's id came free last
    EventKillTimer(a, Fire, "Fire");                  // at the front: leaves at once
    EXPECT_EQ(IEvtTimerGetNextTime(m_context, s_now), 0xFFFFFFFFu);
    EventKillTimer(0, Other, nullptr);  // id 0: nothing
    EventKillTimer(a, Other, nullptr);  // a dead timer: nothing, whatever the handler
    EXPECT_EQ(g_fired, (std::vector<std::string>{"b@3"}));
}

TEST_F(Timers, The64BitFormHandsOverItsValue) {
    EventSetTimer(1250, FireGuid, 0x8000000100000002ull, nullptr);
    s_now += 1250;
    IEvtTimerDispatch(m_context);
    EXPECT_EQ(g_value, 0x8000000100000002ull);
    // The handler's record gives the timer's delay in seconds.
    EXPECT_FLOAT_EQ(g_interval, 1.25f);
}

// Timers with shared due times, some killed, fired over several passes come
// out in exactly the order the general priority queue of the base layer
// gives them (ties decided by its sift rules, dead timers leaving only at the
// front), which the timer heap keeps without holding records.
struct ModelTimer {
    uint32_t id = 0;
    bool live = false;
    TQTimerPriority<uint32_t> due;
};

TEST_F(Timers, TiesAndKillsFireInTheGeneralQueuesOrder) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    CQBasePriorityQueue model(static_cast<int32_t>(offsetof(ModelTimer, due)));
#pragma GCC diagnostic pop
    std::vector<ModelTimer> records(400);
    std::vector<std::string> expected;
    auto dropDeadFront = [&] {
        while (model.Count() != 0 && !static_cast<ModelTimer*>(model.Ptr()[0])->live) {
            model.Dequeue();
        }
    };
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 400; ++i) {
        names.push_back(std::to_string(i));
    }
    g_fired.clear();
    std::vector<uint32_t> ids(400);
    uint32_t seed = 99;
    int next = 0;
    for (int pass = 0; pass < 8; ++pass) {
        for (int k = 0; k < 50; ++k, ++next) {
            seed = seed * 1103515245u + 12345u;
            uint32_t delay = ((seed >> 16) % 6) * 5;  // many timers share a due time
            ids[next] = EventSetTimer(delay, Fire, const_cast<char*>(names[next].c_str()));
            ModelTimer& m = records[next];
            m.live = true;
            m.due.Set(s_now + delay);
            model.Enqueue(&m);
            if ((seed >> 8) % 5 == 0 && next > 0) {
                int victim = static_cast<int>((seed >> 4) % static_cast<uint32_t>(next));
                if (records[victim].live) {
                    EventKillTimer(ids[victim], Fire, "Fire");
                    records[victim].live = false;
                    dropDeadFront();
                }
            }
        }
        s_now += 7;
        IEvtTimerDispatch(m_context);
        while (model.Count() != 0) {
            ModelTimer* front = static_cast<ModelTimer*>(model.Ptr()[0]);
            if (front->live && static_cast<int32_t>(front->due.Time() - s_now) > 0) {
                break;
            }
            model.Dequeue();
            if (front->live) {
                front->live = false;
                expected.push_back(names[front - records.data()] + "@" + std::to_string(s_now - 0xFFFFFFF0u));
            }
        }
    }
    EXPECT_EQ(g_fired, expected);
    EXPECT_GT(expected.size(), 200u);
}

using TimersDeathTest = EngineFixture;

TEST_F(TimersDeathTest, KillingWithAnotherHandlerIsFatal) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    uint32_t id = EventSetTimer(10, Fire, Name("a"));
    EXPECT_DEATH(EventKillTimer(id, Other, "Other"), "attempt to kill eventID 1 with mismatching handler \\(Other\\)");
}

}  // namespace
