/*
 * Checks reference counts stored in the object itself: they start at 0, and each TRefCntPtr
 * holding the object adds one. When the last lets go, the virtual DeleteSelf runs, which deletes
 * the object unless overridden. The count of Shared destructor runs is global, so tests that read
 * it reset it first.
 */
#include <gtest/gtest.h>

#include "base/containers/RefCount.h"

namespace {

int s_deleted = 0;

struct Shared : TRefCnt {
    int value = 0;
    ~Shared() override { ++s_deleted; }
};

// A class that keeps itself alive instead of being deleted.
struct Pinned : TRefCnt {
    int released = 0;
    // Does not delete, so a Pinned object may live on the stack.
    void DeleteSelf() override { ++released; }
};

}  // namespace

TEST(RefCount, LastReferenceDeletesTheObject) {
    s_deleted = 0;
    Shared* object = new Shared;
    EXPECT_EQ(object->m_refCount, 0);
    {
        TRefCntPtr<Shared> first(object);
        EXPECT_EQ(object->m_refCount, 1);
        {
            TRefCntPtr<Shared> second(object);
            EXPECT_EQ(object->m_refCount, 2);
            second->value = 4;
        }
        EXPECT_EQ(object->m_refCount, 1);
        EXPECT_EQ(s_deleted, 0);
        EXPECT_EQ((*first).value, 4);
    }
    EXPECT_EQ(s_deleted, 1);

    { TRefCntPtr<Shared> none(nullptr); }  // nothing to drop
    EXPECT_EQ(s_deleted, 1);
}

TEST(RefCount, CopiesHoldTheirOwnReference) {
    s_deleted = 0;
    Shared* a = new Shared;
    Shared* b = new Shared;
    {
        TRefCntPtr<Shared> p(a);
        TRefCntPtr<Shared> q(p);
        EXPECT_EQ(a->m_refCount, 2);
        TRefCntPtr<Shared> r(b);
        q = r;  // drops a's second reference, takes one of b
        EXPECT_EQ(a->m_refCount, 1);
        EXPECT_EQ(b->m_refCount, 2);
        r = r;  // self-assignment keeps the object alive
        EXPECT_EQ(b->m_refCount, 2);
        p = TRefCntPtr<Shared>();  // a's last reference
        EXPECT_EQ(s_deleted, 1);
        EXPECT_EQ(p.Ptr(), nullptr);
    }
    // Both q and r held b at the end of the scope, and their two releases delete it just once.
    EXPECT_EQ(s_deleted, 2);
}

TEST(RefCount, DeleteSelfIsVirtual) {
    Pinned pinned;
    { TRefCntPtr<Pinned> p(&pinned); }
    EXPECT_EQ(pinned.released, 1);
    EXPECT_EQ(pinned.m_refCount, 0);
}

TEST(RefCountDeathTest, DereferencingNullIsAFailedAssertion) {
    TRefCntPtr<Shared> none;
    // Arrow and star each have their own assertion, and the patterns include its source position,
    // so moving either one means updating them here.
    EXPECT_DEATH(none->value = 1, "Assertion: +m_ptr");
    EXPECT_DEATH(none->value = 1, "Line: +118");
    EXPECT_DEATH((*none).value = 1, "Line: +117");
}
