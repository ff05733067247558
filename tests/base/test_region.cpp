/*
 * Drives the region functions through their C handles, then the handle table that exported objects
 * live in. The region tests build a region by a series of combines, then compare its sources and
 * its bounding box with hand-worked pieces; the sources are sorted first, so storage order is not
 * part of the contract. The table tests pass a lock token from the call that enters the lock to
 * the one that leaves it, and check which handle values are given out, reused or skipped. Argument
 * checks run in child processes, because a failed check ends the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <vector>

#include "TestSupport.h"
#include "base/HandleExport.h"
#include "base/Region.h"
#include "base/Thread.h"

namespace {

using testsupport::EndsFatally;

// Exact float comparison is enough because each expected coordinate is an edge of some input
// rectangle, or zero, and not the result of arithmetic.
bool Same(const RECTF& a, const RECTF& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// Turns a small number into the opaque pointer a source carries. The tests only compare these
// pointers and never read through them.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

// A region and its sources, sorted so tests compare them as sets.
class Rgn {
public:
    // The second argument must stay 0: ArgumentChecksAreFatal shows that a nonzero one ends the
    // process.
    Rgn() { QRgnCreate(&m_h, 0); }
    ~Rgn() { QRgnDelete(m_h); }
    // Takes the rectangle by value so that callers can pass a braced literal and the call still
    // has an address to hand on.
    void Combine(RECTF r, uintptr_t param, uint32_t mode) { QRgnCombineRectf(m_h, &r, P(param), mode); }
    RECTF Bounds() const {
        RECTF b;
        QRgnGetBoundingRectf(m_h, &b);
        return b;
    }
    // Asks twice: a null buffer of size 0 yields the count, then the second call fills a vector of
    // that size.
    std::vector<QRGNSOURCE> Sources() const {
        std::vector<QRGNSOURCE> s(QRgnGetSources(m_h, nullptr, 0));
        QRgnGetSources(m_h, s.data(), static_cast<uint32_t>(s.size()));
        std::sort(s.begin(), s.end(), [](const QRGNSOURCE& a, const QRGNSOURCE& b) {
            if (a.rect.minY != b.rect.minY) {
                return a.rect.minY < b.rect.minY;
            }
            if (a.rect.minX != b.rect.minX) {
                return a.rect.minX < b.rect.minX;
            }
            // Two sources can share one rectangle, as the two copies of kMiddle do after QRGN_AND.
            // Without this tie-break their order after std::sort would be unspecified.
            return a.sequence < b.sequence;
        });
        return s;
    }
    HQRGN__* Handle() const { return m_h; }

private:
    HQRGN__* m_h = nullptr;
};

// One wanted source. Lists of these must be written in the order Sources sorts by: minY, then
// minX, then sequence.
struct Expected {
    RECTF rect;
    uintptr_t param;
    int32_t sequence;
};

void ExpectSources(const Rgn& rgn, const std::vector<Expected>& want) {
    std::vector<QRGNSOURCE> got = rgn.Sources();
    // A wrong count ends this helper before the loop can index past the end of got. It returns
    // only from the helper, so the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(Same(got[i].rect, want[i].rect)) << i << ": " << got[i].rect.minX << "," << got[i].rect.minY
                                                     << " - " << got[i].rect.maxX << "," << got[i].rect.maxY;
        EXPECT_EQ(got[i].param, P(want[i].param)) << i;
        EXPECT_EQ(got[i].sequence, want[i].sequence) << i;
        EXPECT_EQ(got[i].flags & 3u, 0u) << i;  // combine flags never outlive a combine
    }
}

// Region A = (0,0)-(2,2) with param 1, then B = (1,1)-(3,3) with param 2.
// Fragmenting splits A ∪ B into A's top band (0,0)-(2,1), B's bottom band
// (1,2)-(3,3), A's left band (0,1)-(1,2), B's right band (2,1)-(3,2) and the
// intersection (1,1)-(2,2), stored once for A and once for B.
constexpr RECTF kA = {0, 0, 2, 2};
constexpr RECTF kB = {1, 1, 3, 3};
constexpr RECTF kTopA = {0, 0, 2, 1};
constexpr RECTF kBottomB = {1, 2, 3, 3};
constexpr RECTF kLeftA = {0, 1, 1, 2};
constexpr RECTF kRightB = {2, 1, 3, 2};
constexpr RECTF kMiddle = {1, 1, 2, 2};

}  // namespace

// A always goes in first by QRGN_OR, and only the second combine uses the mode under test. QRGN_OR
// leaves both squares whole, while XOR, DIFF and COPY leave fragments. For DIFF the bounds come
// from kTopA (0,0)-(2,1) and kLeftA (0,1)-(1,2), whose union box is (0,0)-(2,2), the same as A
// although a corner is gone.
TEST(Region, EachCombineModeOnTwoOverlappingSquares) {
    struct Case {
        uint32_t mode;
        std::vector<Expected> sources;
        RECTF bounds;
    };
    const Case cases[] = {
        {QRGN_AND, {{kMiddle, 1, 1}, {kMiddle, 2, 2}}, kMiddle},
        {QRGN_OR, {{kA, 1, 1}, {kB, 2, 2}}, {0, 0, 3, 3}},
        {QRGN_XOR, {{kTopA, 1, 1}, {kLeftA, 1, 1}, {kRightB, 2, 2}, {kBottomB, 2, 2}}, {0, 0, 3, 3}},
        {QRGN_DIFF, {{kTopA, 1, 1}, {kLeftA, 1, 1}}, {0, 0, 2, 2}},
        {QRGN_COPY, {{kTopA, 1, 1}, {kLeftA, 1, 1}, {kMiddle, 1, 1}}, kA},
        {QRGN_PARAMONLY, {{kA, 1, 1}, {kB, 2, 2}}, kA},
    };
    for (const Case& c : cases) {
        // ExpectSources reports from its own lines, so the trace is what tells which mode failed.
        SCOPED_TRACE(c.mode);
        Rgn rgn;
        rgn.Combine(kA, 1, QRGN_OR);
        rgn.Combine(kB, 2, c.mode);
        ExpectSources(rgn, c.sources);
        EXPECT_TRUE(Same(rgn.Bounds(), c.bounds));
    }
}

TEST(Region, CuttingTheLeftHalfOutOfTheUnitSquare) {
    Rgn rgn;
    rgn.Combine({0, 0, 1, 1}, 7, QRGN_OR);
    rgn.Combine({0, 0, 0.5f, 1}, 8, QRGN_DIFF);
    EXPECT_TRUE(Same(rgn.Bounds(), RECTF{0.5f, 0, 1, 1}));
    // The remaining half keeps the param and sequence of the source it was cut from; the cutter's
    // param 8 is stored nowhere.
    ExpectSources(rgn, {{{0.5f, 0, 1, 1}, 7, 1}});
    // Cutting away the rest leaves nothing: the bounds are all zeros.
    rgn.Combine({0, 0, 1, 1}, 9, QRGN_DIFF);
    EXPECT_TRUE(Same(rgn.Bounds(), RECTF{0, 0, 0, 0}));
    EXPECT_TRUE(rgn.Sources().empty());
}

TEST(Region, ASourceInsideTheRectangleAndTheRectangleInsideASource) {
    // The existing source lies inside the new rectangle: exclusive or leaves
    // the ring of the new rectangle around it.
    Rgn inner;
    inner.Combine({1, 1, 2, 2}, 1, QRGN_OR);
    inner.Combine({0, 0, 3, 3}, 2, QRGN_XOR);
    // The ring is four pieces: full-width bands above and below, and side pieces only for y from 1
    // to 2. All carry sequence 2, since the first source lay wholly in the overlap and is gone.
    ExpectSources(inner, {{{0, 0, 3, 1}, 2, 2}, {{0, 1, 1, 2}, 2, 2}, {{2, 1, 3, 2}, 2, 2}, {{0, 2, 3, 3}, 2, 2}});
    // The paint handler's case: the screen minus a layer in its middle.
    Rgn screen;
    screen.Combine({0, 0, 1, 1}, 0, QRGN_OR);
    screen.Combine({0.25f, 0.25f, 0.75f, 0.75f}, 0, QRGN_DIFF);
    // The hole leaves the same four-piece ring, and its outer edges still reach the screen's
    // border, so the bounds do not shrink.
    EXPECT_EQ(screen.Sources().size(), 4u);
    EXPECT_TRUE(Same(screen.Bounds(), RECTF{0, 0, 1, 1}));
}

TEST(Region, EqualAndTouchingRectangles) {
    Rgn equal;
    equal.Combine(kA, 1, QRGN_OR);
    equal.Combine(kA, 2, QRGN_AND);  // both copies stay, each with its own param
    ExpectSources(equal, {{kA, 1, 1}, {kA, 2, 2}});

    Rgn touching;
    touching.Combine({0, 0, 1, 1}, 1, QRGN_OR);
    touching.Combine({1, 0, 2, 1}, 2, QRGN_COPY);  // shares an edge: no split
    // QRGN_COPY adds nothing of the new rectangle, so the first source is left alone and in one
    // piece.
    ExpectSources(touching, {{{0, 0, 1, 1}, 1, 1}});
}

TEST(Region, NullRectanglesStillRunTheModesRemoval) {
    // Null in one direction is enough: the width is 0 while the height is 1.
    const RECTF empty = {1, 1, 1, 2};
    for (uint32_t mode : {QRGN_OR, QRGN_PARAMONLY, QRGN_XOR, QRGN_DIFF, QRGN_COPY}) {
        Rgn rgn;
        rgn.Combine(kA, 1, QRGN_OR);
        rgn.Combine(empty, 2, mode);
        ExpectSources(rgn, {{kA, 1, 1}});
    }
    Rgn rgn;
    rgn.Combine(kA, 1, QRGN_OR);
    rgn.Combine(empty, 2, QRGN_AND);  // nothing carries the overlap flag
    EXPECT_TRUE(rgn.Sources().empty());
    // The sequence counts only non-null rectangles.
    rgn.Combine(kB, 3, QRGN_OR);
    // Emptying the region does not restart the count: kA took 1, the null rectangle took none, so
    // kB gets 2.
    ExpectSources(rgn, {{kB, 3, 2}});
}

TEST(Region, ParameterOnlyRectanglesLeaveTheBoundsAlone) {
    Rgn rgn;
    rgn.Combine({0, 0, 5, 5}, 1, QRGN_PARAMONLY);
    // The region has a source, yet it reports the bounds of an empty one.
    EXPECT_TRUE(Same(rgn.Bounds(), RECTF{0, 0, 0, 0}));
    rgn.Combine({1, 1, 2, 2}, 2, QRGN_OR);
    EXPECT_TRUE(Same(rgn.Bounds(), RECTF{1, 1, 2, 2}));
    // Cutting through it splits it and keeps its flag on every piece.
    rgn.Combine({0, 0, 5, 1}, 3, QRGN_DIFF);
    EXPECT_TRUE(Same(rgn.Bounds(), RECTF{1, 1, 2, 2}));
    for (const QRGNSOURCE& s : rgn.Sources()) {
        if (s.param == P(1)) {
            // Equality, not a bit test: no other flag may be left on the pieces.
            EXPECT_EQ(s.flags, uint32_t(QRGN_SOURCE_PARAMONLY));
        }
    }
}

TEST(Region, DeletedAndUnknownHandles) {
    HQRGN__* h = nullptr;
    QRgnCreate(&h, 0);
    ASSERT_NE(h, nullptr);
    RECTF r = {0, 0, 1, 1};
    QRgnCombineRectf(h, &r, nullptr, QRGN_OR);
    QRgnDelete(h);
    QRgnCombineRectf(h, &r, nullptr, QRGN_OR);  // no-op
    // Filled with ordinary numbers first, so the checks below prove that the call writes to the
    // box even for a dead handle. The result has min above max, unlike the all-zero box of a live
    // but empty region.
    RECTF b = {1, 2, 3, 4};
    QRgnGetBoundingRectf(h, &b);
    EXPECT_EQ(b.minX, FLT_MAX);
    EXPECT_EQ(b.minY, FLT_MAX);
    EXPECT_EQ(b.maxX, -FLT_MAX);
    EXPECT_EQ(b.maxY, -FLT_MAX);
    QRgnDelete(h);  // again: nothing

    // The recycled record comes back cleared under a new handle.
    HQRGN__* again = nullptr;
    QRgnCreate(&again, 0);
    // A new value is what keeps the stale h from reaching the region that now uses the record.
    EXPECT_NE(again, h);
    EXPECT_EQ(QRgnGetSources(again, nullptr, 0), 0u);
    QRgnDelete(again);
}

TEST(Region, ArgumentChecksAreFatal) {
    HQRGN__* h = nullptr;
    QRgnCreate(&h, 0);
    RECTF r = {0, 0, 1, 1};
    // The modes 0 and 7 lie just outside the accepted range of 1 to 6. EXPECT_EXIT runs its
    // statement in a child process, so h stays valid in this one for the checks that follow.
    EXPECT_EXIT(QRgnCombineRectf(h, &r, nullptr, 0), EndsFatally, "combinemode >= 1");
    EXPECT_EXIT(QRgnCombineRectf(h, &r, nullptr, 7), EndsFatally, "combinemode <= 6");
    EXPECT_EXIT(QRgnCombineRectf(h, nullptr, nullptr, 1), EndsFatally, "rect");
    EXPECT_EXIT(QRgnCombineRectf(nullptr, &r, nullptr, 1), EndsFatally, "handle");
    EXPECT_EXIT(QRgnCreate(&h, 1), EndsFatally, "!reserved");
    EXPECT_EXIT(QRgnGetBoundingRectf(h, nullptr), EndsFatally, "rect");
    QRgnDelete(h);
}

namespace {

struct Obj : TQHashObject<Obj, HASHKEY_NONE> {
    // Lets the recycling test see whether New resets an object's fields.
    int value = 0;
};
// Declared but never defined: two distinct pointer types, so the compiler rejects a handle passed
// where a lock token is wanted.
struct HOBJ__;
struct HLOCKEDOBJ__;
using SyncTable = TQExportTableSyncReuse<Obj, HOBJ__*, HLOCKEDOBJ__*, CCritSect>;

uint32_t Value(HOBJ__* h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// True when another thread can take the table's lock at once.
bool LockIsFree(SyncTable& table) {
    struct Probe {
        SyncTable* table;
        volatile int32_t done = 0;
    } probe{&table};
    // Captures nothing, so that it converts to a plain function pointer; the state travels through
    // arg instead.
    auto run = [](void* arg) -> uint32_t {
        Probe* p = static_cast<Probe*>(arg);
        HLOCKEDOBJ__* token = nullptr;
        p->table->SyncEnterLock(&token, 1);
        p->table->SyncLeaveLock(token);
        // Set only after the lock was both entered and left, so done means the whole round trip
        // worked.
        QInterlockedExchange(&p->done, 1);
        return 0;
    };
    QThread t;
    // If no thread can be started the lock counts as not free, and the test fails rather than
    // passing unchecked.
    if (!QThread::Create(run, &probe, &t, "probe")) {
        return false;
    }
    // A lock that is still held keeps the probe thread blocked, and the wait then runs out instead
    // of hanging the test.
    bool finished = t.Wait(10000) == QWAIT_OBJECT_0;
    return finished && probe.done != 0;
}

}  // namespace

TEST(HandleExport, HandlesRunFromTheTablesAddressAndWrap) {
    SyncTable table;
    // The start is the inverted table address cut to 28 bits. An address whose low 32 bits are
    // 0x00000010 gives 0x0FFFFFEF, so the first handle would be 0x0FFFFFF0.
    uint32_t start = static_cast<uint32_t>(~reinterpret_cast<uintptr_t>(&table)) & 0x0FFFFFFFu;
    HOBJ__* h1 = nullptr;
    HOBJ__* h2 = nullptr;
    Obj* a = table.New(&h1);
    Obj* b = table.New(&h2);
    EXPECT_EQ(Value(h1), start + 1);
    EXPECT_EQ(Value(h2), start + 2);
    EXPECT_EQ(table.Ptr(h1), a);
    EXPECT_EQ(table.Ptr(h2), b);
    EXPECT_EQ(a->m_hash, start + 1);

    // Past the wrap: 0 is skipped and values still in use are passed over.
    HOBJ__* h = nullptr;
    table.SetSequence(0xFFFFFFFFu);
    Obj* one = table.New(&h);
    EXPECT_EQ(Value(h), 1u);
    // The second time round the sequence steps over 0, finds 1 still held by one, and settles on
    // 2.
    table.SetSequence(0xFFFFFFFFu);
    table.New(&h);
    EXPECT_EQ(Value(h), 2u);
    EXPECT_EQ(table.Ptr(reinterpret_cast<HOBJ__*>(uintptr_t(1))), one);
    table.SetSequence(start);
    Obj* last = table.New(&h);
    EXPECT_EQ(Value(h), start + 3);  // start + 1 and + 2 are taken

    // The table frees only recycled objects: delete them all first.
    for (Obj* o : {a, b, one, table.Ptr(reinterpret_cast<HOBJ__*>(uintptr_t(2))), last}) {
        HLOCKEDOBJ__* token = nullptr;
        // DeleteUnlock gives up the lock along with the object, so each turn has to enter it anew.
        table.SyncEnterLock(&token, 1);
        table.DeleteUnlock(o, token);
    }
}

TEST(HandleExport, DeletedObjectsAreRecycledUnderNewHandles) {
    SyncTable table;
    HLOCKEDOBJ__* token = nullptr;
    HOBJ__* h = nullptr;
    table.SyncEnterLock(&token, 1);
    // The token records how the lock was entered: 1 for writing, and all bits set for reading, as
    // checked below.
    EXPECT_EQ(token, reinterpret_cast<HLOCKEDOBJ__*>(uintptr_t(1)));
    Obj* obj = table.New(&h);
    obj->value = 42;
    table.SyncLeaveLock(token);

    table.SyncEnterLock(&token, 0);
    EXPECT_EQ(token, reinterpret_cast<HLOCKEDOBJ__*>(~uintptr_t(0)));  // read: -1
    table.SyncLeaveLock(token);

    // A successful Lock returns with the lock held, and DeleteUnlock must then be given the same
    // token to release it.
    Obj* locked = table.Lock(h, &token, 1);
    ASSERT_EQ(locked, obj);
    table.DeleteUnlock(locked, token);
    EXPECT_TRUE(LockIsFree(table));

    EXPECT_EQ(table.Ptr(h), nullptr);
    // Preset to a valid token, so the check below proves that a failed Lock clears it.
    token = reinterpret_cast<HLOCKEDOBJ__*>(uintptr_t(1));
    EXPECT_EQ(table.Lock(h, &token, 1), nullptr);
    EXPECT_EQ(token, nullptr);
    EXPECT_TRUE(LockIsFree(table));
    table.DeleteUnlock(nullptr, nullptr);  // a failed Lock passed on: nothing
    table.SyncLeaveLock(nullptr);
    EXPECT_TRUE(LockIsFree(table));

    HOBJ__* h2 = nullptr;
    table.SyncEnterLock(&token, 1);
    Obj* again = table.New(&h2);
    table.SyncLeaveLock(token);
    EXPECT_EQ(again, obj);
    EXPECT_EQ(again->value, 42);  // fields as the recycled object left them
    // The object is the same but its handle moved on by one, so the old h stays dead.
    EXPECT_EQ(Value(h2), Value(h) + 1);
    table.SyncEnterLock(&token, 1);
    table.DeleteUnlock(again, token);
}
