/*
 * Exercises the intrusive hash table, from its first 4 slots to the limit of 8,192. A node sits in
 * two lists at once: that of its slot, picked by the low bits of its hash, where lookups compare
 * hash and key, and the table-wide node list, which keeps insertion order. New allocates a node
 * and links it at the head of its slot, while Insert links a node the caller owns. Clear frees the
 * nodes, so nodes on the stack have to be unlinked another way. A fullness counter decides when
 * the number of slots doubles.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "base/String.h"
#include "base/containers/Hash.h"
#include "base/containers/RefCount.h"

namespace {

struct NoneNode : TQHashObject<NoneNode, HASHKEY_NONE> {
    int value;
};
using NoneTable = TQHashTable<NoneNode, HASHKEY_NONE>;

struct StriNode : TQHashObject<StriNode, HASHKEY_STRI> {
    int value;
};
struct StrNode : TQHashObject<StrNode, HASHKEY_STR> {
    int value;
};
struct ConstNode : TQHashObject<ConstNode, HASHKEY_CONSTSTRI> {
    int value;
};
struct DwordNode : TQHashObject<DwordNode, HASHKEY_DWORD> {
    int value;
};
struct PtrNode : TQHashObject<PtrNode, HASHKEY_PTR> {
    int value;
};

// A node with a polymorphic base ahead of its hash-object part.
int s_sharedDestroyed = 0;
// With TRefCnt in front, the links do not start at the node's own address, and deletion has to
// reach the derived destructor, which counts in s_sharedDestroyed.
struct SharedNode : TRefCnt, TQHashObject<SharedNode, HASHKEY_STR> {
    int value = 0;
    ~SharedNode() override { ++s_sharedDestroyed; }
};

// Slot counts after each insertion of the given hashes into a new table.
std::vector<uint32_t> SlotCounts(const std::vector<uint32_t>& hashes) {
    NoneTable table;
    std::vector<uint32_t> counts;
    for (uint32_t h : hashes) {
        table.New(h, HASHKEY_NONE());
        counts.push_back(table.SlotCount());
    }
    table.Clear();
    return counts;
}

// Insertion numbers (1-based) at which the slot count changed, with the new count.
std::map<uint32_t, uint32_t> Changes(const std::vector<uint32_t>& counts) {
    std::map<uint32_t, uint32_t> out;
    // Starts at the second insertion, so the first setup with 4 slots is not reported as a change.
    for (size_t i = 1; i < counts.size(); ++i) {
        if (counts[i] != counts[i - 1]) {
            out[uint32_t(i + 1)] = counts[i];
        }
    }
    return out;
}

template <class Table, class Node>
std::vector<int> SlotValues(const Table& table, uint32_t slot) {
    std::vector<int> out;
    for (Node* n = table.Slot(slot).Head(); n != nullptr; n = n->m_slotLink.Next()) {
        out.push_back(n->value);
    }
    return out;
}

}  // namespace

TEST(Hash, NewTableHasNoSlotsUntilTheFirstInsertion) {
    TQHashTable<StriNode, HASHKEY_STRI> table;
    EXPECT_FALSE(table.Initialized());
    EXPECT_EQ(table.SlotCount(), 0u);
    EXPECT_EQ(table.Ptr("anything"), nullptr);
    EXPECT_EQ(table.Ptr(0u, "anything"), nullptr);
    EXPECT_FALSE(table.Initialized());
    table.New("first");
    EXPECT_TRUE(table.Initialized());
    EXPECT_EQ(table.SlotCount(), 4u);
    // With 4 slots the low two bits of the hash choose the slot: 0xFFFFFFFF & 3 = 3.
    EXPECT_EQ(table.ComputeSlot(0xFFFFFFFFu), 3u);
    table.Clear();
}

TEST(Hash, OneHashRepeatedGrowsTheTableToItsLimit) {
    // Insertion n meets n - 1 nodes, since equal hashes stay together however many slots there
    // are. By the rule traced in FullnessCounterByHand the counter stands at 13 after the eighth,
    // which does not grow the table; the ninth would make 13 - 3 + 8 = 18, which does, and growing
    // sets the counter back to 0. The tenth then gives 9 and the eleventh 9 - 3 + 10 = 16, so the
    // slots double again.
    std::vector<uint32_t> counts = SlotCounts(std::vector<uint32_t>(30, 0x5A5A5A5Au));
    std::map<uint32_t, uint32_t> expected = {{9, 8},    {11, 16},   {13, 32},   {15, 64},   {16, 128}, {17, 256},
                                             {18, 512}, {19, 1024}, {20, 2048}, {21, 4096}, {22, 8192}};
    EXPECT_EQ(counts[0], 4u);
    EXPECT_EQ(counts[7], 4u);
    EXPECT_EQ(Changes(counts), expected);
    EXPECT_EQ(counts.back(), 8192u);

    // At the limit the counter is left alone.
    NoneTable table;
    for (int i = 0; i < 30; ++i) {
        table.New(7u, HASHKEY_NONE());
    }
    EXPECT_EQ(table.SlotCount(), 8192u);
    // Growth to 8192 at insertion 22 left the counter at 0, and the eight insertions after it meet
    // 22 to 29 nodes without raising it.
    EXPECT_EQ(table.Fullness(), 0u);
    table.Clear();
}

TEST(Hash, ConsecutiveHashesGrowByTheSlotLengthsMet) {
    std::vector<uint32_t> hashes;
    for (uint32_t h = 1; h <= 200; ++h) {
        hashes.push_back(h);
    }
    // Insertion n meets (n - 1) / 4 nodes while there are 4 slots. The counter reads 4, 5, 6, 7
    // after insertions 17 to 20, then 9, 11, 13; insertion 24 makes 13 - 3 + 5 = 15 and the table
    // grows. The 24 nodes then lie 3 to a slot, and the next growth waits until insertion 42.
    std::map<uint32_t, uint32_t> expected = {{24, 8}, {42, 16}, {75, 32}, {139, 64}};
    EXPECT_EQ(Changes(SlotCounts(hashes)), expected);
}

TEST(Hash, FullnessCounterByHand) {
    NoneTable table;
    // Each insertion subtracts 3 (not below 0) and adds the nodes already in
    // its slot: slot 0 gets 0, 1, 2, 3, 4, 5 nodes met.
    const uint32_t expected[] = {0, 1, 2, 3, 4, 6};
    for (uint32_t want : expected) {
        table.New(0u, HASHKEY_NONE());
        EXPECT_EQ(table.Fullness(), want);
    }
    table.New(1u, HASHKEY_NONE());  // empty slot: 6 - 3
    EXPECT_EQ(table.Fullness(), 3u);
    table.Ptr(0u, HASHKEY_NONE());  // lookups and deletions add nothing
    table.Delete(table.Head());
    EXPECT_EQ(table.Fullness(), 3u);
    table.Clear();
    EXPECT_EQ(table.Fullness(), 0u);
    EXPECT_EQ(table.SlotCount(), 4u);
    table.New(0u, HASHKEY_NONE());  // not set up again
    EXPECT_EQ(table.SlotCount(), 4u);
    table.Clear();
}

TEST(Hash, GrowthKeepsOrderWithinSlotsAndInTheNodeList) {
    TQHashTable<DwordNode, HASHKEY_DWORD> table;
    std::vector<DwordNode*> nodes;
    // Hashes 1..23 do not grow the table; 24 does.
    for (uint32_t h = 1; h <= 23; ++h) {
        DwordNode* n = table.New(h, h);
        n->value = int(h);
        nodes.push_back(n);
    }
    ASSERT_EQ(table.SlotCount(), 4u);
    // New puts a node at the head of its slot: slot 1 holds 21, 17, ..., 1.
    EXPECT_EQ((SlotValues<decltype(table), DwordNode>(table, 1)), (std::vector<int>{21, 17, 13, 9, 5, 1}));
    table.New(24u, 24u)->value = 24;
    ASSERT_EQ(table.SlotCount(), 8u);
    // Old slot 1 splits into slots 1 and 5, each keeping the old order.
    EXPECT_EQ((SlotValues<decltype(table), DwordNode>(table, 1)), (std::vector<int>{17, 9, 1}));
    // 21 & 7 = 5 while 17 & 7 = 1: the third bit of the hash decides which half a node goes to.
    EXPECT_EQ((SlotValues<decltype(table), DwordNode>(table, 5)), (std::vector<int>{21, 13, 5}));
    std::vector<int> order;
    // The node list is separate from the slots, so moving nodes between slots must leave it in
    // insertion order.
    for (DwordNode* n = table.Head(); n != nullptr; n = table.Next(n)) {
        order.push_back(n->value);
    }
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(order[size_t(i)], i + 1);
    }
    for (uint32_t h = 1; h <= 24; ++h) {
        ASSERT_NE(table.Ptr(h, h), nullptr);
        EXPECT_EQ(table.Ptr(h, h)->value, int(h));
    }
    table.Clear();
}

TEST(Hash, DuplicatesAndInsertedNodes) {
    TQHashTable<StriNode, HASHKEY_STRI> table;
    StriNode* first = table.New("key");
    first->value = 1;
    StriNode* second = table.New("key");
    second->value = 2;
    // New does not look for an existing key; the newer node sits nearer the head and hides the
    // older one until it is deleted.
    EXPECT_EQ(table.Ptr("key"), second);
    table.Delete(second);
    EXPECT_EQ(table.Ptr("key"), first);

    // A node linked by Insert goes to the tail of its slot: found after.
    StriNode own;
    own.value = 3;
    table.Insert(&own, QStrHashHT("key"), "key");
    EXPECT_EQ(table.Ptr("key"), first);
    EXPECT_EQ(table.Next(first), &own);
    table.Delete(first);
    EXPECT_EQ(table.Ptr("key"), &own);
    // own is the last node left. Clear would delete it, which is not valid for an object on the
    // stack.
    table.InternalClear(1);  // unlink the stack node without freeing it
    EXPECT_FALSE(own.m_slotLink.IsLinked());
    EXPECT_FALSE(own.m_nodeLink.IsLinked());
}

TEST(Hash, StringKeyComparisons) {
    TQHashTable<StrNode, HASHKEY_STR> exact;
    TQHashTable<StriNode, HASHKEY_STRI> folded;
    exact.New("Abc");
    exact.New("a/b");
    folded.New("Abc");
    folded.New("a/b");
    struct {
        const char* text;
        bool inExact;
        bool inFolded;
    } cases[] = {
        {"Abc", true, true},   {"abc", false, true}, {"ABC", false, true},
        {"a/b", true, true},   {"A/B", false, true}, {"a\\b", false, false},  // same hash and slot, different key
        {"Abd", false, false},
    };
    for (const auto& c : cases) {
        // The folded table finds "ABC", so the hash ignores case; the exact table gets past the
        // hash too and rejects "abc" only when it compares the keys.
        EXPECT_EQ(exact.Ptr(c.text) != nullptr, c.inExact) << c.text;
        EXPECT_EQ(folded.Ptr(c.text) != nullptr, c.inFolded) << c.text;
    }
    exact.Clear();
    folded.Clear();
}

TEST(Hash, CopyingKeysOwnTheirTextAndConstKeysDoNot) {
    char buffer[16];
    std::strcpy(buffer, "Name");
    TQHashTable<StriNode, HASHKEY_STRI> copies;
    StriNode* n = copies.New(buffer);
    EXPECT_NE(n->m_key.GetString(), buffer);
    std::strcpy(buffer, "Else");
    EXPECT_EQ(copies.Ptr("NAME"), n);
    HASHKEY_STRI key = n->GetKey();
    EXPECT_STREQ(key.GetString(), "Name");
    EXPECT_NE(key.GetString(), n->m_key.GetString());
    // Freeing the old text before copying the new would read freed memory here, as both are the
    // same string.
    n->m_key = n->m_key.GetString();  // its own pointer: kept as it is
    EXPECT_STREQ(n->m_key.GetString(), "Name");
    copies.Clear();

    const char* text = "Section";
    TQHashTable<ConstNode, HASHKEY_CONSTSTRI> consts;
    ConstNode* c = consts.New(text);
    // This key keeps the caller's pointer, so the text has to outlive the node; a string literal
    // does.
    EXPECT_EQ(c->m_key.GetString(), text);
    EXPECT_EQ(consts.Ptr(text), c);
    EXPECT_EQ(consts.Ptr("SECTION"), c);
    consts.Clear();
}

TEST(Hash, ValueKeysAndKeylessTables) {
    TQHashTable<DwordNode, HASHKEY_DWORD> dwords;
    dwords.New(5u, 100u)->value = 1;
    dwords.New(5u, 200u)->value = 2;
    EXPECT_EQ(dwords.Ptr(5u, 100u)->value, 1);
    EXPECT_EQ(dwords.Ptr(5u, 200u)->value, 2);
    EXPECT_EQ(dwords.Ptr(5u, 300u), nullptr);
    EXPECT_EQ(dwords.Ptr(6u, 100u), nullptr);
    dwords.Clear();

    int a = 0;
    int b = 0;
    TQHashTable<PtrNode, HASHKEY_PTR> ptrs;
    ptrs.New(1u, HASHKEY_PTR(&a))->value = 1;
    EXPECT_NE(ptrs.Ptr(1u, HASHKEY_PTR(&a)), nullptr);
    // a and b hold the same value, so only a comparison of addresses can tell them apart.
    EXPECT_EQ(ptrs.Ptr(1u, HASHKEY_PTR(&b)), nullptr);
    ptrs.Clear();

    NoneTable none;
    none.New(42u, HASHKEY_NONE())->value = 42;
    EXPECT_EQ(none.Ptr(42u, HASHKEY_NONE())->value, 42);
    // 42 & 3 and 46 & 3 are both 2; without a key, the full hash is what tells the nodes apart.
    EXPECT_EQ(none.Ptr(46u, HASHKEY_NONE()), nullptr);  // same slot, other hash
    none.Clear();
}

TEST(Hash, NodesAreZeroFilledAndDeletedThroughTheirDestructor) {
    TQHashTable<SharedNode, HASHKEY_STR> table;
    s_sharedDestroyed = 0;
    SharedNode* n = table.New("one", 8, 0);
    EXPECT_EQ(table.GetLinkOffset(), int32_t(reinterpret_cast<char*>(&n->m_slotLink) - reinterpret_cast<char*>(n)));
    EXPECT_GT(table.GetLinkOffset(), int32_t(sizeof(TRefCnt)));
    const unsigned char* extra = reinterpret_cast<const unsigned char*>(n + 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(extra[i], 0);
    }
    table.New("two");
    table.New("three");
    EXPECT_EQ(table.Ptr("two")->m_hash, QStrHashHT("two"));
    // Walking in insertion order while deleting.
    std::vector<const char*> seen;
    for (SharedNode* s = table.Head(); s != nullptr;) {
        // The successor has to be read before Delete frees s.
        SharedNode* next = table.Next(s);
        seen.push_back(s->m_key.GetString());
        if (std::strcmp(s->m_key.GetString(), "two") == 0) {
            table.Delete(s);
        }
        s = next;
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_STREQ(seen[2], "three");
    EXPECT_EQ(s_sharedDestroyed, 1);
    EXPECT_EQ(table.Ptr("two"), nullptr);
    table.Clear();
    EXPECT_EQ(s_sharedDestroyed, 3);
    EXPECT_EQ(table.Head(), nullptr);
}

TEST(Hash, DestroyUnlinksWithoutFreeing) {
    NoneTable table;
    NoneNode nodes[3];
    for (uint32_t i = 0; i < 3; ++i) {
        table.Insert(&nodes[i], i, HASHKEY_NONE());
    }
    // Unlike Clear, this leaves the nodes' memory alone, which stack nodes need, and takes the
    // table back to having no slots.
    table.Destroy();
    EXPECT_FALSE(table.Initialized());
    EXPECT_EQ(table.SlotCount(), 0u);
    EXPECT_EQ(table.Ptr(0u, HASHKEY_NONE()), nullptr);
    for (NoneNode& n : nodes) {
        EXPECT_FALSE(n.m_slotLink.IsLinked());
        EXPECT_FALSE(n.m_nodeLink.IsLinked());
    }
    table.Insert(&nodes[0], 0u, HASHKEY_NONE());
    EXPECT_EQ(table.SlotCount(), 4u);
    EXPECT_EQ(table.Ptr(0u, HASHKEY_NONE()), &nodes[0]);
}  // the destructor only unlinks the stack nodes

TEST(Hash, ReuseTableHandsBackTheLastDeletedNode) {
    TQHashTableReuse<NoneNode, HASHKEY_NONE> table;
    NoneNode* x = table.New(1u, HASHKEY_NONE());
    x->value = 11;
    NoneNode* y = table.New(2u, HASHKEY_NONE());
    y->value = 22;
    table.Delete(x);
    EXPECT_EQ(table.Ptr(1u, HASHKEY_NONE()), nullptr);
    // Delete put x aside instead of freeing it, so New only links it again, now under hash 3.
    NoneNode* again = table.New(3u, HASHKEY_NONE());
    EXPECT_EQ(again, x);
    EXPECT_EQ(again->value, 11);  // not constructed again
    EXPECT_EQ(table.Ptr(3u, HASHKEY_NONE()), x);

    // The list of deleted nodes is last in, first out: x then y go in, y then x come out.
    table.Delete(x);
    table.Delete(y);
    EXPECT_EQ(table.Head(), nullptr);
    EXPECT_EQ(table.New(4u, HASHKEY_NONE()), y);
    EXPECT_EQ(table.New(5u, HASHKEY_NONE()), x);
    EXPECT_NE(table.New(6u, HASHKEY_NONE()), nullptr);  // recycle list empty: fresh

    table.Destroy();  // frees everything, stays set up
    EXPECT_TRUE(table.Initialized());
    EXPECT_EQ(table.Head(), nullptr);
    EXPECT_EQ(table.Ptr(4u, HASHKEY_NONE()), nullptr);
}

TEST(HashDeathTest, ReuseTableRefusesExtraBytes) {
    using Reuse = TQHashTableReuse<NoneNode, HASHKEY_NONE>;
    // The alias is needed because the preprocessor would split the macro's arguments at the comma
    // inside the template argument list. The statement runs in a child process, so its death does
    // not end the test run.
    EXPECT_DEATH(
        {
            Reuse table;
            table.New(1u, HASHKEY_NONE(), 4, 0);
        },
        "!extrabytes");
}

// At 8,192 slots the table stops growing, whatever it holds: the slot lists
// get longer and every entry is still found and iterated in order.
TEST(Hash, ManyEntriesAtTheSlotLimitKeepEveryEntryInOrder) {
    TQHashTable<DwordNode, HASHKEY_DWORD> table;
    constexpr uint32_t kNodes = 100000;
    for (uint32_t i = 0; i < kNodes; ++i) {
        // 7 is odd, so any 8192 ids in a row fall into different slots, and 100,000 nodes make
        // lists of 12 or 13.
        uint32_t id = 7 * i + 3;
        table.New(id, id)->value = int(i);
    }
    EXPECT_EQ(table.SlotCount(), 8192u);
    int expected = 0;
    for (DwordNode* n = table.Head(); n != nullptr; n = table.Next(n)) {
        ASSERT_EQ(n->value, expected++);
    }
    EXPECT_EQ(expected, int(kNodes));
    uint32_t linked = 0;
    for (uint32_t s = 0; s < table.SlotCount(); ++s) {
        for (DwordNode* n = table.Slot(s).Head(); n != nullptr; n = n->m_slotLink.Next()) {
            ASSERT_EQ(table.ComputeSlot(n->m_hash), s);
            ++linked;
        }
    }
    EXPECT_EQ(linked, kNodes);
    for (uint32_t i = 0; i < kNodes; ++i) {
        uint32_t id = 7 * i + 3;
        DwordNode* n = table.Ptr(id, id);
        ASSERT_NE(n, nullptr) << id;
        ASSERT_EQ(n->value, int(i));
    }
    // Stored ids leave 3 when divided by 7, so id 1 was never inserted.
    EXPECT_EQ(table.Ptr(1u, 1u), nullptr);
    table.Clear();
}

// Deletions and nodes that unlink themselves while the table grows: what
// stays is found and iterated in order, what left is gone, and the table
// stops at 8,192 slots.
TEST(Hash, RemovalDuringGrowth) {
    TQHashTable<DwordNode, HASHKEY_DWORD> table;
    constexpr uint32_t kNodes = 60000;
    std::vector<DwordNode*> nodes;
    for (uint32_t i = 0; i < kNodes; ++i) {
        DwordNode* n = table.New(i, i);
        n->value = int(i);
        nodes.push_back(n);
        // Node i - 1 is still there at this point, as the second rule reaches it only at step i +
        // 3. That rule must check, though: at i = 14 it looks at node 10, which was deleted at i =
        // 11.
        if (i % 3 == 2) {
            table.Delete(nodes[i - 1]);  // deleted through the table
            nodes[i - 1] = nullptr;
        }
        if (i % 5 == 4 && nodes[i - 4] != nullptr) {
            DwordNode* gone = nodes[i - 4];  // unlinked by its owner
            // The node leaves both lists first, so neither still points at it when InternalDelete
            // takes it.
            gone->m_slotLink.Unlink();
            gone->m_nodeLink.Unlink();
            table.InternalDelete(gone);
            nodes[i - 4] = nullptr;
        }
    }
    std::vector<int> kept;
    for (uint32_t i = 0; i < kNodes; ++i) {
        DwordNode* found = table.Ptr(i, i);
        // A null entry records a removed node, so nodes doubles as the expected result of the
        // lookup.
        if (nodes[i] != nullptr) {
            ASSERT_EQ(found, nodes[i]) << i;
            kept.push_back(int(i));
        } else {
            ASSERT_EQ(found, nullptr) << i;
        }
    }
    std::vector<int> order;
    for (DwordNode* n = table.Head(); n != nullptr; n = table.Next(n)) {
        order.push_back(n->value);
    }
    EXPECT_EQ(order, kept);
    EXPECT_EQ(table.SlotCount(), 8192u);
    table.Clear();

    // A steady 20,000 nodes through 200,000 insertions, each leaving without
    // Delete: the slots stop at the limit all the same.
    TQHashTable<DwordNode, HASHKEY_DWORD> churn;
    std::vector<DwordNode*> live(20000, nullptr);
    for (uint32_t i = 0; i < 200000; ++i) {
        DwordNode*& place = live[i % live.size()];
        if (place != nullptr) {
            place->m_slotLink.Unlink();
            place->m_nodeLink.Unlink();
            churn.InternalDelete(place);
        }
        place = churn.New(i, i);
    }
    EXPECT_EQ(churn.SlotCount(), 8192u);
    // Place 199999 % 20000 = 19999 was filled last. Node 100 was replaced when i reached 20100.
    EXPECT_EQ(churn.Ptr(199999u, 199999u), live[199999 % live.size()]);
    EXPECT_EQ(churn.Ptr(100u, 100u), nullptr);
    churn.Clear();
}
