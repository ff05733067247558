/*
 * Tests a registry that gives each instance an id and later turns the id back into a pointer while
 * holding a lock. Ids are spread over 8 stripes by their low three bits, and each stripe is locked
 * on its own, shared or exclusive. Lock hands out a token that Unlock needs: the stripe for a
 * shared lock, the stripe plus 8 for an exclusive one, -1 when nothing is locked. LockProbe
 * supplies the second thread that shows whether a stripe is held.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/InstanceId.h"
#include "base/Thread.h"

namespace {

struct Ctx : TInstanceId<Ctx> {
    int payload = 0;
};

// Every test gets a table of its own.
using Table = TInstanceIdTable<Ctx, 8>;

// Another thread that looks an id up in the mode given and lets go at once.
// The destructor joins it, so a probe that found the stripe held must be
// destroyed after the holder unlocks.
class LockProbe {
public:
    LockProbe(Table& table, uint32_t id, int exclusive) : m_table(&table), m_id(id), m_exclusive(exclusive) {
        m_started = QThread::Create(Run, this, &m_thread, "probe");
    }
    ~LockProbe() {
        if (m_started) {
            m_thread.Wait(QINFINITE);
        }
    }
    // Treats 100 ms without the event as waiting in Lock; Found allows ten seconds, so a slow
    // thread is not mistaken for a failed lookup.
    bool Blocked() { return m_started && m_done.Wait(100) == QWAIT_TIMEOUT; }
    bool Found() { return m_started && m_done.Wait(10000) == QWAIT_OBJECT_0 && m_found != 0; }

private:
    static uint32_t Run(void* arg) {
        LockProbe* p = static_cast<LockProbe*>(arg);
        int32_t token = -1;
        if (p->m_table->Lock(p->m_id, p->m_exclusive, &token) != nullptr) {
            QInterlockedExchange(&p->m_found, 1);
            p->m_table->Unlock(token);
        }
        // Set only after m_found is written and the lock released, and also when the lookup fails,
        // so a waiter reads the final result without sitting out the ten seconds.
        p->m_done.Set();
        return 0;
    }

    Table* m_table;
    uint32_t m_id;
    int m_exclusive;
    bool m_started = false;
    volatile int32_t m_found = 0;
    QEvent m_done{1, 0};
    QThread m_thread;
};

}  // namespace

TEST(InstanceId, IdsCountFromOneAndStay) {
    Table table;
    Ctx a;
    Ctx b;
    EXPECT_EQ(a.Id(), 0u);
    EXPECT_EQ(table.Insert(&a), 1u);
    EXPECT_EQ(table.Insert(&b), 2u);
    EXPECT_EQ(table.Insert(&a), 1u);  // already registered: unchanged
    EXPECT_TRUE(a.m_link.IsLinked());
}

TEST(InstanceId, SameStripeIdsAreFoundByTheirOwnIds) {
    Table table;
    Ctx ctx[9];
    for (Ctx& c : ctx) {
        table.Insert(&c);
    }
    ASSERT_EQ(ctx[8].Id(), 9u);
    int32_t token = 99;
    EXPECT_EQ(table.Lock(1, 0, &token), &ctx[0]);
    EXPECT_EQ(token, 1);
    table.Unlock(token);
    // 9 & 7 = 1, the same stripe as id 1, so the lookup has to compare ids within the stripe. Id 8
    // is in stripe 0.
    EXPECT_EQ(table.Lock(9, 1, &token), &ctx[8]);
    EXPECT_EQ(token, 1 + 8);
    table.Unlock(token);
    EXPECT_EQ(table.Lock(8, 0, &token), &ctx[7]);
    EXPECT_EQ(token, 0);
    table.Unlock(token);

    EXPECT_EQ(table.Lock(0, 1, &token), nullptr);  // id 0: nothing locked
    EXPECT_EQ(token, -1);
    EXPECT_EQ(table.Lock(17, 0, &token), nullptr);  // never issued
    EXPECT_EQ(token, -1);
    table.Unlock(-1);
    // Id 17 belongs to stripe 1 (17 & 7 = 1); an exclusive probe of id 1 gets in only if the
    // failed lookup left that stripe unlocked.
    EXPECT_TRUE(LockProbe(table, 1, 1).Found());  // no lock was left held
}

TEST(InstanceId, StripesLockIndependentlyAndReadersShare) {
    Table table;
    Ctx ctx[3];
    for (Ctx& c : ctx) {
        table.Insert(&c);  // ids 1, 2, 3: stripes 1, 2, 3
    }
    int32_t token = -1;
    ASSERT_EQ(table.Lock(1, 1, &token), &ctx[0]);
    EXPECT_TRUE(LockProbe(table, 2, 1).Found());  // another stripe
    {
        LockProbe reader(table, 1, 0);
        EXPECT_TRUE(reader.Blocked());  // held exclusive
        table.Unlock(token);
        EXPECT_TRUE(reader.Found());
    }

    ASSERT_EQ(table.Lock(3, 0, &token), &ctx[2]);
    EXPECT_TRUE(LockProbe(table, 3, 0).Found());  // readers share
    {
        LockProbe destroyer(table, 3, 1);
        EXPECT_TRUE(destroyer.Blocked());  // waits for the reader
        table.Unlock(token);
        EXPECT_TRUE(destroyer.Found());
    }
}

TEST(InstanceId, DestroyedInstancesAreNotFound) {
    Table table;
    Ctx* c = new Ctx;
    uint32_t id = table.Insert(c);
    int32_t token = -1;
    Ctx* found = table.Lock(id, 1, &token);
    ASSERT_EQ(found, c);
    delete found;  // unlinks from the stripe list under the exclusive lock
    table.Unlock(token);
    EXPECT_EQ(table.Lock(id, 0, &token), nullptr);
    EXPECT_EQ(token, -1);
    EXPECT_FALSE(LockProbe(table, id + 8, 1).Found());  // stripe free, id absent
    // Found on the line above is also false when a lock is never obtained; finishing in time rules
    // that out.
    EXPECT_FALSE(LockProbe(table, id, 1).Blocked());
}

TEST(InstanceId, AfterTheWrapLiveIdsAreSkippedAndZeroNeverIssued) {
    Table table;
    Ctx one;
    Ctx two;
    table.Insert(&one);  // 1
    table.Insert(&two);  // 2
    table.SetLastId(0xFFFFFFFEu);
    Ctx top;
    EXPECT_EQ(table.Insert(&top), 0xFFFFFFFFu);
    Ctx next;
    EXPECT_EQ(table.Insert(&next), 3u);  // 0 skipped, 1 and 2 still live
    int32_t token = -1;
    EXPECT_EQ(table.Lock(0xFFFFFFFFu, 0, &token), &top);
    EXPECT_EQ(token, 7);
    table.Unlock(token);

    // Once wrapped, freed ids are issued again.
    table.SetLastId(0);
    Ctx* gone = new Ctx;
    // 1, 2 and 3 belong to live instances, so the search from 0 ends at 4.
    EXPECT_EQ(table.Insert(gone), 4u);
    delete gone;
    table.SetLastId(3);
    Ctx again;
    EXPECT_EQ(table.Insert(&again), 4u);
}

TEST(InstanceId, SingletonTableIsSharedByTheType) {
    struct Node : TSingletonInstanceId<Node, 8> {};
    Node a;
    Node b;
    uint32_t ia = Node::s_idTable.Insert(&a);
    uint32_t ib = Node::s_idTable.Insert(&b);
    // The table is static and may have issued ids before, for instance when tests are repeated, so
    // only the difference is checked.
    EXPECT_EQ(ib, ia + 1);
    int32_t token = -1;
    EXPECT_EQ(Node::s_idTable.Lock(ib, 0, &token), &b);
    Node::s_idTable.Unlock(token);
}

TEST(InstanceId, ConcurrentRegistrationIssuesDistinctIds) {
    static Table s_table;
    static Ctx s_ctx[4][100];
    auto reg = [](void* arg) -> uint32_t {
        Ctx* row = static_cast<Ctx*>(arg);
        for (int i = 0; i < 100; ++i) {
            s_table.Insert(&row[i]);
            int32_t token = -1;
            if (s_table.Lock(row[i].Id(), 0, &token) != &row[i]) {
                // Google Test's ASSERT macros need a function returning void, so a wrong lookup in
                // a thread aborts the process.
                std::abort();
            }
            s_table.Unlock(token);
        }
        return 0;
    };
    QThread threads[4];
    for (int t = 0; t < 4; ++t) {
        ASSERT_TRUE(QThread::Create(reg, s_ctx[t], &threads[t], "reg"));
    }
    for (QThread& t : threads) {
        ASSERT_EQ(t.Wait(10000), QWAIT_OBJECT_0);
    }
    // 400 ids, all different and all from 1 to 400, leave no gap; the extra entry lets the id
    // serve as index.
    std::vector<bool> seen(401, false);
    for (auto& row : s_ctx) {
        for (Ctx& c : row) {
            ASSERT_GE(c.Id(), 1u);
            ASSERT_LE(c.Id(), 400u);
            EXPECT_FALSE(seen[c.Id()]);
            seen[c.Id()] = true;
        }
    }
}
