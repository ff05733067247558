// The priority queue over a growable table: largest key first, the newest
// of equal keys first, and the table's growth rule.

#include <gtest/gtest.h>

#include "math/Math.h"

using namespace NVeltrax;

namespace {

struct Entry {
    float distance = 0.0f;
    uint32_t index = 0;
    bool operator<(const Entry& other) const { return distance < other.distance; }
};

TEST(PriorityQ, LargestFirstAndNewestOfATie) {
    CPriorityQ<Entry, Entry> q(CDynParms{4, 4});
    const float keys[] = {3.0f, 9.0f, 1.0f, 9.0f, 5.0f, 9.0f, 0.5f, 7.0f};
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(q.Enqueue(Entry{keys[i], i}));
    }
    EXPECT_EQ(q.Count(), 8u);
    std::vector<uint32_t> order;
    while (!q.IsEmpty()) {
        order.push_back(q.Dequeue().index);
    }
    // The three 9s come newest first, then the rest by key.
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 3, 1, 7, 4, 0, 2, 6}));
}

TEST(PriorityQ, PointersAndTheTableGrowth) {
    Entry a{2.0f, 1}, b{4.0f, 2};
    CPriorityQ<Entry*, Entry> q(CDynParms{3, 0});  // the placeholder and two more, no growth
    EXPECT_TRUE(q.Enqueue(&a));
    EXPECT_TRUE(q.Enqueue(&b));
    EXPECT_FALSE(q.Enqueue(&a));
    EXPECT_EQ(q.Dequeue(), &b);
    CDynTable<int> t(CDynParms{2, 5});
    for (int i = 0; i < 3; ++i) {
        t.Add(i);
    }
    EXPECT_EQ(t.Capacity(), 7u);  // grew by the step, not by one
}

}  // namespace
