// Handler lists and dispatch: priority order, the stop on 0, changes made
// by handlers while a dispatch runs, and the held keys behind key repeat.

#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"

namespace {

// Registers handlers that append their names to a shared trace, dispatches an id by hand through
// IEvtQueueDispatch, and compares the trace with the expected call order. The data pointer serves
// as a switch: most mutating handlers test it for null to tell a first dispatch from a later or
// nested one. Traces are cleared before a dispatch, and a test that registers on the fixture's
// context unregisters again before it ends, so lists do not leak into the next case. The later
// tests turn to what makes a context current: the property context a thread selects, and the
// thread-local slots beneath it.
constexpr EVENTID kId = 20;  // an id nothing else dispatches

std::vector<std::string> g_calls;

// Handler parameters are plain void*, so the const is cast away here; Record and Other cast it
// back to const char* and only read the text.
void* Name(const char* name) { return const_cast<char*>(name); }

// The return value steers the dispatch: 1 lets it go on, 0 ends it. The text of the parameter
// decides, so a registration named "stop" cuts off everything behind it.
int Record(const void*, void* param) {
    const char* name = static_cast<const char*>(param);
    g_calls.push_back(name);
    return std::string(name) == "stop" ? 0 : 1;
}

int Other(const void*, void* param) {
    g_calls.push_back(std::string("other:") + static_cast<const char*>(param));
    return 1;
}

using Dispatch = EngineFixture;

// b leads with 1000; a and c tie at 0, and c, registered later, goes first; d is last with -1.
// "stop" then becomes the newest at 0, so it runs right after b and hides c, a and d.
TEST_F(Dispatch, HigherPriorityFirstNewestFirstAndZeroStops) {
    EventRegisterEx(kId, Record, Name("a"), 0.0f);
    EventRegisterEx(kId, Record, Name("b"), 1000.0f);
    EventRegisterEx(kId, Record, Name("c"), 0.0f);
    EventRegisterEx(kId, Record, Name("d"), -1.0f);
    g_calls.clear();
    IEvtQueueDispatch(m_context, kId, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "c", "a", "d"}));

    EventRegisterEx(kId, Record, Name("stop"), 0.0f);
    g_calls.clear();
    IEvtQueueDispatch(m_context, kId, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "stop"}));
    // The mask has no parameter flag, so the null is not compared and one call removes all five
    // registrations of Record.
    EventUnregisterEx(kId, Record, nullptr, EVENT_MATCH_ID | EVENT_MATCH_HANDLER);
}

// A handler that changes the list while it runs, as the case says.
struct MutationCase {
    const char* what;
    int (*first)(const void*, void*);
    std::vector<std::string> expected;       // the dispatch that mutates
    std::vector<std::string> expectedAfter;  // the next dispatch
};

// Removes the handler the running dispatch would call next, so the dispatch must go on to "third".
// In the second dispatch the call finds nothing left to remove.
int UnregisterNext(const void*, void*) {
    g_calls.push_back("first");
    EventUnregisterEx(kId, Record, Name("second"), EVENT_MATCH_ALL);
    return 1;
}
// The registration goes away while its own handler is still running; the dispatch must still reach
// "second", and the next one starts there.
int UnregisterSelf(const void*, void*) {
    g_calls.push_back("first");
    EventUnregisterEx(kId, UnregisterSelf, nullptr, EVENT_MATCH_ALL);
    return 1;
}
// Priority 0.5 falls between the running handler at 1.0 and "second" at 0.25, so the new handler
// is still ahead and is called in the same dispatch. The null check keeps the second dispatch,
// which passes data, from registering it twice.
int RegisterLower(const void* data, void*) {
    g_calls.push_back("first");
    if (data == nullptr) {
        EventRegisterEx(kId, Other, Name("lower"), 0.5f);
    }
    return 1;
}
// At equal priority the newest goes first, so the new handler lands in front of the running one, a
// place this dispatch has already passed. It is first called by the next dispatch.
int RegisterEqual(const void* data, void*) {
    g_calls.push_back("first");
    if (data == nullptr) {
        EventRegisterEx(kId, Other, Name("equal"), 1.0f);
    }
    return 1;
}
TEST_F(Dispatch, HandlersChangingTheListNeitherSkipNorRepeatAHandler) {
    const MutationCase cases[] = {
        {"unregister the next one", UnregisterNext, {"first", "third"}, {"first", "third"}},
        {"unregister itself", UnregisterSelf, {"first", "second", "third"}, {"second", "third"}},
        {"register below itself",
         RegisterLower,
         {"first", "other:lower", "second", "third"},
         {"first", "other:lower", "second", "third"}},
        {"register at its own priority",
         RegisterEqual,
         {"first", "second", "third"},
         {"other:equal", "first", "second", "third"}},
    };
    for (const MutationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's handler takes the highest priority of the three, so its change happens before
        // "second" and "third" have been called.
        EventRegisterEx(kId, c.first, nullptr, 1.0f);
        EventRegisterEx(kId, Record, Name("second"), 0.25f);
        EventRegisterEx(kId, Record, Name("third"), 0.0f);
        g_calls.clear();
        IEvtQueueDispatch(m_context, kId, nullptr);
        EXPECT_EQ(g_calls, c.expected);
        g_calls.clear();
        // Only the address matters: non-null data tells the registering handlers that this is the
        // second dispatch.
        static const int again = 1;
        IEvtQueueDispatch(m_context, kId, &again);
        EXPECT_EQ(g_calls, c.expectedAfter);
        // Matching on the id alone empties the list whatever the case left in it, so the next case
        // starts from nothing.
        EventUnregisterEx(kId, nullptr, nullptr, EVENT_MATCH_ID);
    }
}

// A handler that dispatches the same id again: each dispatch has its own
// cursor, and the outer one goes on where it was.
int Reenter(const void* data, void*) {
    // Null data marks the outer call. The nested dispatch passes non-null data, which ends the
    // recursion after one level.
    if (data == nullptr) {
        g_calls.push_back("outer");
        static const int nested = 1;
        int32_t token = INSTANCEID_NO_LOCK;
        IEvtQueueDispatch(LockCurrentContext(&token), kId, &nested);
        UnlockContext(token);
    } else {
        g_calls.push_back("inner");
    }
    return 1;
}

// The nested dispatch runs the whole list, "inner" then "last", before the outer one resumes
// behind Reenter and calls "last" a second time.
TEST_F(Dispatch, ADispatchInsideADispatchOfTheSameId) {
    EventRegisterEx(kId, Reenter, nullptr, 1.0f);
    EventRegisterEx(kId, Record, Name("last"), 0.0f);
    g_calls.clear();
    IEvtQueueDispatch(m_context, kId, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"outer", "inner", "last", "last"}));
    EventUnregisterEx(kId, nullptr, nullptr, EVENT_MATCH_ID);
}

// A dispatch inside a dispatch of the same id (Reenter) whose inner handler
// changes the list in front of both places: the outer dispatch moves with it
// too.
int RemoveFirstWhenNested(const void* data, void*) {
    g_calls.push_back("second");
    // Non-null data means the nested dispatch is running. At this moment the outer one stands at
    // Reenter and the inner one here, both behind "first", so the removal shifts both places.
    if (data != nullptr) {
        EventUnregisterEx(kId, Record, Name("first"), EVENT_MATCH_ALL);
    }
    return 1;
}
// Holds the registration to one per case; the test resets it before each dispatch.
bool g_topRegistered = false;
int RegisterTopWhenNested(const void* data, void*) {
    g_calls.push_back("second");
    if (data != nullptr && !g_topRegistered) {
        // Priority 5 puts "top" ahead of "first" at 3, behind the back of both dispatches, so
        // neither calls it and the expected trace has no "other:top".
        EventRegisterEx(kId, Other, Name("top"), 5.0f);
        g_topRegistered = true;
    }
    return 1;
}

// In both cases the nested run gives first, inner, second, third, and the change happens inside
// its "second". The outer dispatch must then resume with "second": a place that did not move along
// would skip or repeat a handler.
TEST_F(Dispatch, AChangeInsideANestedDispatchMovesEveryDispatchOfTheId) {
    struct Case {
        const char* what;
        int (*second)(const void*, void*);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"remove a handler both have called",
         RemoveFirstWhenNested,
         {"first", "outer", "first", "inner", "second", "third", "second", "third"}},
        {"register ahead of both",
         RegisterTopWhenNested,
         {"first", "outer", "first", "inner", "second", "third", "second", "third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventRegisterEx(kId, Record, Name("first"), 3.0f);
        EventRegisterEx(kId, Reenter, nullptr, 2.0f);
        EventRegisterEx(kId, c.second, nullptr, 1.0f);
        EventRegisterEx(kId, Record, Name("third"), 0.0f);
        g_calls.clear();
        g_topRegistered = false;
        IEvtQueueDispatch(m_context, kId, nullptr);
        EXPECT_EQ(g_calls, c.expected);
        EventUnregisterEx(kId, nullptr, nullptr, EVENT_MATCH_ID);
    }
}

// A handler that removes a registration of another id from every list, or
// registers one at the head of another id: the running dispatch of its own
// id stays where it was.
constexpr EVENTID kOtherId = 21;
int ChangeOtherId(const void* data, void*) {
    g_calls.push_back("first");
    if (data == nullptr) {
        // The mask has no id flag, so the 0 is not compared and the handler is found under
        // kOtherId.
        EventUnregisterEx(0, Other, Name("elsewhere"), EVENT_MATCH_HANDLER | EVENT_MATCH_PARAM);
    } else {
        EventRegisterEx(kOtherId, Other, Name("ahead"), 5.0f);
    }
    return 1;
}

// The first dispatch removes "elsewhere" from the other id, the second registers "ahead" there.
// The closing dispatch of kOtherId shows that both changes took effect: only "other:ahead" is
// left.
TEST_F(Dispatch, ChangesToAnotherIdLeaveTheRunningDispatchWhereItWas) {
    EventRegisterEx(kOtherId, Other, Name("elsewhere"), 0.0f);
    EventRegisterEx(kId, ChangeOtherId, nullptr, 1.0f);
    EventRegisterEx(kId, Record, Name("second"), 0.0f);
    g_calls.clear();
    IEvtQueueDispatch(m_context, kId, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));
    g_calls.clear();
    static const int registering = 1;
    IEvtQueueDispatch(m_context, kId, &registering);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));
    g_calls.clear();
    IEvtQueueDispatch(m_context, kOtherId, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"other:ahead"}));
    EventUnregisterEx(kId, nullptr, nullptr, EVENT_MATCH_ID);
    EventUnregisterEx(kOtherId, nullptr, nullptr, EVENT_MATCH_ID);
}

// EventRegister and EventUnregister work with a null parameter. Other was registered that way and
// goes; Record carries a name, so the same call leaves it in place.
TEST_F(Dispatch, UnregisterMatchesTheNullParameterOnly) {
    EventRegisterEx(kId, Record, Name("kept"), 0.0f);
    EventRegister(kId, Other);
    EventUnregister(kId, Record);
    EventUnregister(kId, Other);
    g_calls.clear();
    IEvtQueueDispatch(m_context, kId, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"kept"}));
    EventUnregisterEx(kId, Record, Name("kept"), EVENT_MATCH_ALL);
}

std::vector<std::string> g_keys;
// Each entry is the event id, passed as the parameter, and whether the key counts as held while
// the handler runs: "8:1" is a key down with the key held.
int KeyTrace(const void* data, void* param) {
    const EVENT_DATA_KEY* key = static_cast<const EVENT_DATA_KEY*>(data);
    g_keys.push_back(std::to_string(reinterpret_cast<uintptr_t>(param)) + ":" +
                     std::to_string(EventIsKeyDown(key->key)));
    return 1;
}

// The second key down arrives as a repeat (10) because the key is already held. The focus event
// clears the held keys, so the third is a plain key down (8) again. At key up (9) the key already
// reads as released inside the handler.
TEST_F(Dispatch, AKeyAlreadyHeldRepeatsUntilReleasedOrFocusChanges) {
    g_keys.clear();  // a repeated run traces afresh
    for (EVENTID id : {EVENT_ID_KEYDOWN, EVENT_ID_KEYUP, EVENT_ID_KEYDOWN_REPEAT}) {
        EventRegisterEx(id, KeyTrace, reinterpret_cast<void*>(static_cast<uintptr_t>(id)), 0.0f);
    }
    const EVENT_DATA_KEY a = {KEY_A, 0, 0, 0};
    const EVENT_DATA_FOCUS focus = {0};
    IEvtQueueDispatch(m_context, EVENT_ID_KEYDOWN, &a);
    IEvtQueueDispatch(m_context, EVENT_ID_KEYDOWN, &a);
    IEvtQueueDispatch(m_context, EVENT_ID_FOCUS, &focus);
    EXPECT_EQ(EventIsKeyDown(KEY_A), 0);
    IEvtQueueDispatch(m_context, EVENT_ID_KEYDOWN, &a);
    IEvtQueueDispatch(m_context, EVENT_ID_KEYUP, &a);
    EXPECT_EQ(g_keys, (std::vector<std::string>{"8:1", "10:1", "8:1", "9:0"}));
    EventUnregisterEx(0, KeyTrace, nullptr, EVENT_MATCH_HANDLER);
}

TEST_F(Dispatch, WithoutACurrentContextPublicOperationsDoNothing) {
    // Without a current context the public operations do nothing.
    PropSelectContext(nullptr);
    EXPECT_EQ(EventRegister(kId, Record), 0);
    EXPECT_EQ(EventGetCurrentContext(), nullptr);
    EXPECT_EQ(EventIsContextInteractive(), 0);
    // Selecting the fixture's property context is enough to make its event context current again;
    // the last check depends on it.
    PropSelectContext(m_context->m_propContext);
    EXPECT_EQ(EventIsContextInteractive(), 1);
}

// A second context made current on this thread, as the scheduler does when
// it runs another context; Leave makes the fixture's context current again.
struct OtherContext {
    explicit OtherContext(HEVENTCONTEXT back) : m_back(back) {
        m_handle = EventCreateContextEx(0, nullptr, nullptr, 10, 0);
        int32_t token = INSTANCEID_NO_LOCK;
        m_context = EvtContext::s_idTable.Lock(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_handle)), 0, &token);
        EvtContext::s_idTable.Unlock(token);
        // The old selection must be saved before the next line replaces it, because Leave restores
        // it.
        m_backProps = PropGetSelectedContext();
        PropSelectContext(m_context->m_propContext);
        // PropSet writes into the selected property context, so this has to follow the selection
        // above.
        PropSet(PROPERTY_EVENTCONTEXT, m_handle);
    }
    // Called by hand, as there is no destructor to do it. The close goes by handle, so it works
    // after the other context has stopped being current.
    void Leave() {
        PropSelectContext(m_backProps);
        EventPostCloseEx(m_handle);
    }
    HEVENTCONTEXT m_back;
    HPROPCONTEXT m_backProps = nullptr;
    HEVENTCONTEXT m_handle = nullptr;
    EvtContext* m_context = nullptr;
};

// EventRegisterEx takes no context and uses the current one, so the handler lands in the second
// context's list. The same id dispatched on the fixture's context finds no handler.
TEST_F(Dispatch, TheCurrentContextFollowsThePropertyContextTheThreadSelects) {
    OtherContext other(m_handle);
    ASSERT_NE(other.m_context, nullptr);
    EXPECT_EQ(EventGetCurrentContext(), other.m_handle);
    EXPECT_EQ(EventRegisterEx(kId, Record, Name("other"), 0.0f), 1);
    g_calls.clear();
    IEvtQueueDispatch(other.m_context, kId, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"other"}));
    other.Leave();
    EXPECT_EQ(EventGetCurrentContext(), m_handle);
    g_calls.clear();
    IEvtQueueDispatch(m_context, kId, nullptr);
    EXPECT_TRUE(g_calls.empty());
}

// A new property slot reads empty on every thread until that thread selects
// a context through it, whatever the old slot held there.
TEST(PropertySlot, ANewSlotReadsEmptyUntilAContextIsSelected) {
    // A slot taken first: before any PropInitialize the property slot is the
    // first one handed out, and the new one must differ from it.
    OsTlsAlloc();
    HPROPCONTEXT props = PropCreateContext();
    // The semaphores fix the order: the reader selects and sets through the old slot, this thread
    // renews the slot, and only then does the reader read.
    std::binary_semaphore selected(0);
    std::binary_semaphore renewed(0);
    // Starts non-null, so the null expected below can only come from the reader's PropGet.
    void* seen = Name("unread");
    std::thread reader([&] {
        PropSelectContext(props);
        PropSet(PROPERTY_EVENTCONTEXT, Name("old"));
        selected.release();
        renewed.acquire();
        seen = PropGet(PROPERTY_EVENTCONTEXT);
        PropSelectContext(nullptr);
    });
    selected.acquire();
    PropInitialize();
    renewed.release();
    reader.join();
    EXPECT_EQ(seen, nullptr);
    // The value lives in the property context, not in the slot: once selected through the new
    // slot, it still yields "old".
    PropSelectContext(props);
    EXPECT_EQ(PropGet(PROPERTY_EVENTCONTEXT), Name("old"));
    PropSelectContext(nullptr);
    PropDeleteContext(props);
}

// A thread reads null from the slots it never set, also those below one it
// set; a value set without a selected property context goes nowhere.
TEST(PropertySlot, UnsetSlotsReadNullAndPropSetNeedsASelection) {
    uint32_t first = OsTlsAlloc();
    for (int i = 0; i < 3; ++i) {
        OsTlsAlloc();
    }
    // The loop took first + 1 to first + 3, so slots are handed out in sequence; the indexes used
    // in the thread rely on that.
    EXPECT_EQ(OsTlsAlloc(), first + 4);
    // Each result starts with a value its check would reject, so a read that did not happen cannot
    // pass.
    void* below = Name("unread");
    void* top = nullptr;
    void* kept = Name("unread");
    std::thread thread([&] {
        OsTlsSetValue(first + 3, Name("top"));
        below = OsTlsGetValue(first + 1);
        top = OsTlsGetValue(first + 3);
        PropSelectContext(nullptr);
        PropSet(PROPERTY_EVENTCONTEXT, Name("lost"));
        HPROPCONTEXT props = PropCreateContext();
        PropSelectContext(props);
        // Reads from a context made after the lost PropSet, to show that the value was not kept
        // and handed to the next selection.
        kept = PropGet(PROPERTY_EVENTCONTEXT);
        PropSelectContext(nullptr);
        PropDeleteContext(props);
    });
    thread.join();
    EXPECT_EQ(below, nullptr);
    EXPECT_EQ(top, Name("top"));
    EXPECT_EQ(kept, nullptr);
}

using DispatchDeathTest = EngineFixture;

TEST_F(DispatchDeathTest, UsingAContextThatIsNotCurrentIsFatal) {
    // EXPECT_DEATH matches its pattern against the child's stderr, so the assertion text has to go
    // there.
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    EventRegisterEx(kId, Record, Name("called"), 0.0f);
    // The statement runs in a child process. The context switch there does not reach this process,
    // so no Leave is needed and the handler can be unregistered below.
    EXPECT_DEATH(
        {
            OtherContext other(m_handle);
            IEvtQueueDispatch(m_context, kId, nullptr);
        },
        "IsCurrentContext\\(\\)");
    EventUnregisterEx(kId, Record, Name("called"), EVENT_MATCH_ALL);
}

// The patterns are the text of the failed conditions: 29 breaks the upper bound, -1 the lower one,
// and the last call has a valid id but no handler.
TEST_F(DispatchDeathTest, RegisteringABadIdOrNoHandlerIsFatal) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    EXPECT_DEATH(EventRegisterEx(29, Record, nullptr, 0.0f), "id < EVENTIDS");
    EXPECT_DEATH(EventRegisterEx(-1, Record, nullptr, 0.0f), "id >= 0");
    EXPECT_DEATH(EventRegisterEx(kId, nullptr, nullptr, 0.0f), "handler");
}

}  // namespace
