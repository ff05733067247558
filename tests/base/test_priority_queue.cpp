/*
 * Checks a priority queue whose links live inside the queued objects: it finds each entry by a
 * byte offset, and the entry records its queue and position. Through that record, setting a key,
 * unlinking or destroying an object also updates the queue. Keys are 32-bit times that keep their
 * order across the wrap at 2^32. ExpectHeap verifies the structure after changes, and DrainIds
 * empties the queue to compare the order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/containers/PriorityQueue.h"

namespace {

// The id only names the object in the expectations; ordering comes from the entry's time alone.
struct Timer {
    int id = 0;
    TQTimerPriority<uint32_t> entry;
};

// Measures the distance on a live object, since offsetof is only guaranteed for standard-layout
// types.
int32_t EntryOffset() {
    Timer t;
    return int32_t(reinterpret_cast<char*>(&t.entry) - reinterpret_cast<char*>(&t));
}

class Queue : public TQPriorityQueue<Timer> {
public:
    Queue() : TQPriorityQueue<Timer>(EntryOffset()) {}
    // Gives the object at a heap position, which must be below Count().
    Timer* At(uint32_t i) { return static_cast<Timer*>(Ptr()[i]); }
};

// Every entry knows its place, and no child comes before its parent.
void ExpectHeap(Queue& q) {
    for (uint32_t i = 0; i < q.Count(); ++i) {
        Timer* t = q.At(i);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(t->entry.Queue(), &q) << i;
        ASSERT_EQ(t->entry.Index(), i) << i;
        if (i > 0) {
            ASSERT_TRUE(q.At(q.Parent(i))->entry.Compare(&t->entry)) << i;
        }
    }
}

// Dequeues until null marks the empty queue, so q holds nothing afterwards. Each object must come
// out already detached, with no queue and index 0.
std::vector<int> DrainIds(Queue& q) {
    std::vector<int> ids;
    while (Timer* t = q.Dequeue()) {
        EXPECT_EQ(t->entry.Queue(), nullptr);
        EXPECT_EQ(t->entry.Index(), 0u);
        ids.push_back(t->id);
    }
    return ids;
}

}  // namespace

TEST(PriorityQueue, TimerKeysCompareAcrossTheWrap) {
    // The expected results follow the sign of the 32-bit difference a - b. For 0xFFFFFFF0 and 0x10
    // it is 0xFFFFFFE0, or -32, so a comes first; swapped, it is +32 and b does. A difference of 0
    // also counts as a first.
    struct {
        uint32_t a, b;
        bool aFirst;
    } cases[] = {
        {0xFFFFFFF0u, 0x00000010u, true}, {0x00000010u, 0xFFFFFFF0u, false}, {5, 5, true},
        {0x7FFFFFFFu, 0x80000000u, true}, {0x80000000u, 0x7FFFFFFFu, false}, {0, 0x7FFFFFFFu, true},
        {0xFFFFFFFFu, 0, true},
    };
    for (const auto& c : cases) {
        TQTimerPriority<uint32_t> a;
        TQTimerPriority<uint32_t> b;
        a.Set(c.a);
        b.Set(c.b);
        EXPECT_EQ(a.Compare(&b), c.aFirst) << std::hex << c.a << " " << c.b;
    }
}

TEST(PriorityQueue, DueTimesComeOutInOrderAcrossTheWrap) {
    // Offset 255 gives 0xFFFFFFFF and offset 256 gives 0. The offsets lie far less than 2^31
    // apart, so sorting them gives the expected order.
    const uint32_t base = 0xFFFFFF00u;
    // Offsets from base, enqueued in a scrambled order; some past 2^32.
    const uint32_t offsets[] = {300, 0, 255, 256, 1, 0xF0, 0x110, 1000, 17, 254, 257, 40};
    // Sized once, because the queue holds the addresses of these elements and a growing vector
    // would move them.
    std::vector<Timer> timers(std::size(offsets));
    Queue q;
    for (size_t i = 0; i < timers.size(); ++i) {
        timers[i].id = int(offsets[i]);
        timers[i].entry.Set(base + offsets[i]);
        q.Enqueue(&timers[i]);
        ExpectHeap(q);
    }
    std::vector<int> expected(std::begin(offsets), std::end(offsets));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DrainIds(q), expected);
    EXPECT_EQ(q.Count(), 0u);
}

TEST(PriorityQueue, EmptyAndSingleObject) {
    Queue q;
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_EQ(q.Count(), 0u);
    Timer t;
    t.entry.Set(9);
    q.Enqueue(&t);
    EXPECT_EQ(t.entry.Queue(), &q);
    EXPECT_EQ(q.Dequeue(), &t);
    EXPECT_EQ(q.Count(), 0u);
    EXPECT_EQ(t.entry.Queue(), nullptr);
    EXPECT_EQ(t.entry.Index(), 0u);
    EXPECT_EQ(q.Dequeue(), nullptr);
}

// Compare is true for equal keys, so b does not rise past a. With two entries this fixes the
// order; it promises nothing about first-in order among larger groups of equal keys.
TEST(PriorityQueue, EqualKeysKeepTheFirstOnTop) {
    Queue q;
    Timer a, b;
    a.id = 1;
    b.id = 2;
    a.entry.Set(50);
    b.entry.Set(50);
    q.Enqueue(&a);
    q.Enqueue(&b);
    EXPECT_EQ(q.At(0), &a);
    EXPECT_EQ(q.At(1), &b);
    EXPECT_EQ(DrainIds(q), (std::vector<int>{1, 2}));
}

TEST(PriorityQueue, RemovalKeepsTheHeapOrdered) {
    // Read as a binary heap, 1 stands over 10 and 2, 10 over 11 and 12, and 2 over 3 and 4. No
    // insertion has to move anything, so positions match the enqueue order and the removals below
    // can name them.
    const uint32_t keys[] = {1, 10, 2, 11, 12, 3, 4};
    Timer t[7];
    Queue q;
    for (int i = 0; i < 7; ++i) {
        t[i].id = int(keys[i]);
        t[i].entry.Set(keys[i]);
        q.Enqueue(&t[i]);
    }
    for (uint32_t i = 0; i < 7; ++i) {
        ASSERT_EQ(q.At(i)->id, int(keys[i]));  // already in heap order
    }
    // Removing the last position only shortens the array.
    q.Remove(6);
    EXPECT_EQ(q.Count(), 6u);
    EXPECT_EQ(t[6].entry.Queue(), nullptr);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(q.At(i), &t[i]);
    }
    q.Enqueue(&t[6]);
    // Removing position 3 (key 11) moves key 4 from the other branch into
    // its place, under key 10: key 4 must rise above it.
    q.Remove(3);
    // Key 4 first lands at position 3, then trades places with its parent 10 at position 1, and
    // stops there because the root is 1.
    EXPECT_EQ(q.At(1)->id, 4);
    EXPECT_EQ(q.At(3)->id, 10);
    EXPECT_EQ(t[6].entry.Index(), 1u);
    EXPECT_EQ(t[3].entry.Queue(), nullptr);
    ExpectHeap(q);

    // Removing the root sifts the last object down and keeps the indexes right.
    q.Remove(0);
    for (uint32_t i = 0; i < q.Count(); ++i) {
        EXPECT_EQ(q.At(i)->entry.Index(), i);
    }
    // Before this removal the array was 1, 4, 2, 10, 12, 3. The last object, 3, goes to the root,
    // and 2 rises above it.
    EXPECT_EQ(q.At(0)->id, 2);
}

TEST(PriorityQueue, SetMovesAQueuedEntry) {
    Timer t[5];
    Queue q;
    for (int i = 0; i < 5; ++i) {
        t[i].id = i;
        t[i].entry.Set(uint32_t(100 + i * 10));
        q.Enqueue(&t[i]);
    }
    uint32_t before = t[3].entry.Index();
    t[3].entry.Set(t[3].entry.Time());  // same time: nothing
    EXPECT_EQ(t[3].entry.Index(), before);

    t[4].entry.Set(5);     // now first
    t[0].entry.Set(1000);  // now last
    ExpectHeap(q);
    EXPECT_EQ(q.At(0), &t[4]);

    Timer loose;
    loose.entry.Set(77);  // unqueued: only stores the time
    EXPECT_EQ(loose.entry.Time(), 77u);
    EXPECT_EQ(loose.entry.Queue(), nullptr);

    t[2].entry.Relink();  // unchanged key: still a valid heap
    ExpectHeap(q);
    // The keys are now 1000, 110, 120, 130 and 5 for ids 0 to 4, which gives this order.
    EXPECT_EQ(DrainIds(q), (std::vector<int>{4, 1, 2, 3, 0}));
}

TEST(PriorityQueue, DestroyingAQueuedTimerLeavesTheQueue) {
    Queue q;
    // Separate allocations let single timers be destroyed while the others keep their addresses.
    std::vector<std::unique_ptr<Timer>> timers;
    for (int i = 0; i < 8; ++i) {
        timers.push_back(std::make_unique<Timer>());
        timers.back()->id = i;
        // Ids 0 to 3 get 0xFFFFFFFC to 0xFFFFFFFF and id 4 gets 0, so id order is also due order
        // across the wrap.
        timers.back()->entry.Set(uint32_t(0xFFFFFFFCu + uint32_t(i)));
        q.Enqueue(timers.back().get());
    }
    // Destroying the timer must take its entry out of the queue, or the heap would keep a dangling
    // pointer.
    timers[0].reset();  // the root
    timers[5].reset();
    timers[7].reset();
    EXPECT_EQ(q.Count(), 5u);
    ExpectHeap(q);
    EXPECT_EQ(DrainIds(q), (std::vector<int>{1, 2, 3, 4, 6}));
}

TEST(PriorityQueue, ShuffledOperationsKeepTheHeap) {
    uint32_t seed = 12345;
    // The fixed seed makes each run repeat the same steps. The shift drops the low bits, which
    // repeat after short periods in a generator of this kind.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const uint32_t base = 0xFFFF0000u;  // keys straddle the wrap
    std::vector<Timer> timers(64);
    Queue q;
    for (size_t i = 0; i < timers.size(); ++i) {
        timers[i].id = int(i);
        timers[i].entry.Set(base + next() % 0x20000u);
        q.Enqueue(&timers[i]);
    }
    for (int round = 0; round < 200; ++round) {
        Timer& t = timers[next() % timers.size()];
        // The chosen timer may be unqueued in any of the cases: a new time is then just stored,
        // and Unlink has nothing to remove. Only Enqueue is guarded, so no timer is queued twice.
        switch (next() % 3) {
            case 0: t.entry.Set(base + next() % 0x20000u); break;
            case 1: t.entry.Unlink(); break;
            default:
                if (t.entry.Queue() == nullptr) {
                    q.Enqueue(&t);
                }
                break;
        }
        ExpectHeap(q);
    }
    uint32_t last = 0;
    bool first = true;
    while (Timer* t = q.Dequeue()) {
        if (!first) {
            // A plain comparison would fail at the wrap: from 0xFFFFFFFF to 0 the signed
            // difference is -1, which is still in order.
            EXPECT_LE(int32_t(last - t->entry.Time()), 0);
        }
        last = t->entry.Time();
        first = false;
    }
}

TEST(PriorityQueue, PositionPastTheEndIsReported) {
    // This test stays in the same process, so the options are put back for the tests that follow.
    uint32_t saved = QErrMacGetAssertOptions();
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    Queue q;
    Timer t;
    q.Enqueue(&t);
    testing::internal::CaptureStderr();
    // With one object, 0 is the only valid position. The call reports the error, returns, and
    // leaves the queue as it was.
    q.Remove(1);
    std::string err = testing::internal::GetCapturedStderr();
    QErrMacSetAssertOptions(saved);
    EXPECT_NE(err.find("0x85100080"), std::string::npos) << err;
    EXPECT_EQ(q.Count(), 1u);
    EXPECT_EQ(t.entry.Queue(), &q);
}

TEST(PriorityQueue, ADestroyedQueueLeavesItsEntriesUnqueued) {
    // The timers outlive the queue here, so its destructor has to clear their back pointers;
    // otherwise their own destructors would reach into a dead queue.
    Timer t[3];
    {
        Queue q;
        for (Timer& x : t) {
            q.Enqueue(&x);
        }
    }
    for (Timer& x : t) {
        EXPECT_EQ(x.entry.Queue(), nullptr);
    }
}  // the timers' destructors find nothing to remove
