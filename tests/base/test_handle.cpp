/*
 * Checks the reference counting behind handles. Counted objects, whose destructor adds to a
 * counter outside them, go to HandleCreate; a create or duplicate raises m_refcount, and the close
 * that brings it back to zero destroys the object. Copying, fatal misuse and comparison by address
 * are covered as well.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Handle.h"

namespace {

using testsupport::EndsFatally;

class Counted : public CHandleObject {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    // Counts outside the object, so a test can still read the result after the last close has
    // deleted it.
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

}  // namespace

TEST(Handle, TheLastCloseDestroysExactlyOnce) {
    int destroyed = 0;
    Counted* obj = new Counted(&destroyed);
    EXPECT_EQ(obj->m_refcount, 0);
    HOBJECT__* h = HandleCreate(obj, "name");
    EXPECT_EQ(HandleObject(h), obj);
    EXPECT_EQ(obj->m_refcount, 1);
    EXPECT_EQ(HandleDuplicate(h), h);
    EXPECT_EQ(obj->m_refcount, 2);
    HandleClose(h);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(obj->m_refcount, 1);
    HandleClose(h);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(HandleDuplicate(nullptr), nullptr);
}

TEST(Handle, CountsAreNeverCopied) {
    int destroyed = 0;
    Counted a(&destroyed);
    Counted b(&destroyed);
    HOBJECT__* h = HandleCreate(&a, nullptr);
    // The count of a is now 2 and that of b will be 1, so neither side of the assignment starts at
    // zero.
    HandleDuplicate(h);
    HandleCreate(&b, nullptr);
    ASSERT_EQ(b.m_refcount, 1);
    b = a;  // the target's own count is cleared, not kept and not copied
    EXPECT_EQ(b.m_refcount, 0);
    EXPECT_EQ(a.m_refcount, 2);
    Counted c(a);
    EXPECT_EQ(c.m_refcount, 0);
    EXPECT_EQ(a.GetObjectName(), nullptr);
}

TEST(Handle, MisuseIsFatal) {
    int destroyed = 0;
    Counted unopened(&destroyed);
    // unopened still has a count of 0, so even a first close is one too many.
    EXPECT_EXIT(HandleClose(reinterpret_cast<HOBJECT__*>(&unopened)), EndsFatally, "m_refcount > 0");
    EXPECT_EXIT(HandleCreate(nullptr, "x"), EndsFatally, "ptr");
}

TEST(Handle, CompareOrdersByAddress) {
    int destroyed = 0;
    Counted pair[2] = {Counted(&destroyed), Counted(&destroyed)};
    HOBJECT__* lo = reinterpret_cast<HOBJECT__*>(&pair[0]);
    HOBJECT__* hi = reinterpret_cast<HOBJECT__*>(&pair[1]);
    EXPECT_EQ(HandleObjectCompare(lo, lo), 0);
    EXPECT_EQ(HandleObjectCompare(hi, lo), static_cast<int>(sizeof(Counted) / 4));
    EXPECT_LT(HandleObjectCompare(lo, hi), 0);
    // Three bytes apart rounds toward zero.
    char bytes[8];
    EXPECT_EQ(HandleObjectCompare(reinterpret_cast<HOBJECT__*>(bytes + 3), reinterpret_cast<HOBJECT__*>(bytes)), 0);
    // -7 / 4 gives -1 when rounded toward zero; rounding down would give -2.
    EXPECT_EQ(HandleObjectCompare(reinterpret_cast<HOBJECT__*>(bytes), reinterpret_cast<HOBJECT__*>(bytes + 7)), -1);
}
