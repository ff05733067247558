/*
 * Tests the intrusive list templates, in which the links live inside the nodes. A list finds a
 * node's link by a byte offset, and its own terminator link closes the ring. Next pointers lead to
 * nodes, with bit 0 marking the end, while prev pointers lead to links; this is what lets a link
 * take itself out without knowing its list. The tests check that layout first, then placement,
 * moving and deletion, nodes in two lists at once, and changes of offset.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/containers/List.h"

namespace {

struct Node : TQLinkedNode<Node> {
    int value = 0;
};

// A node that sits in two lists at once through two explicit links.
struct Twin {
    int value;
    TQLink<Twin> first;
    TQLink<Twin> second;
};
// Byte distance from the start of a Twin to each link; it is what tells the two list types apart.
constexpr int32_t kFirst = static_cast<int32_t>(offsetof(Twin, first));
constexpr int32_t kSecond = static_cast<int32_t>(offsetof(Twin, second));
using FirstList = TQExplicitList<Twin, kFirst>;
using SecondList = TQExplicitList<Twin, kSecond>;

template <class L, class T>
std::vector<int> Values(const L& list) {
    std::vector<int> out;
    for (T* n = list.Head(); n != nullptr; n = list.Next(n)) {
        out.push_back(n->value);
    }
    return out;
}

std::vector<int> Values(const TQList<Node>& list) { return Values<TQList<Node>, Node>(list); }

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

TEST(List, EndMarkerIsTheTerminatorWithBitZero) {
    TQList<Node> list;
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Next(nullptr), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);

    Node* marker = list.RawNext(nullptr);
    EXPECT_TRUE(LIST_IS_TERM(marker));
    // The marker is the address of the list's own link with bit 0 set: with 8-byte pointers a list
    // at 0x1000 gives 0x1009. Aligned node addresses are even, so the bit cannot clash with a real
    // node.
    EXPECT_EQ(Addr(marker), (Addr(&list) + sizeof(void*)) | 1u);
    EXPECT_EQ(Addr(list.Link(nullptr)), Addr(&list) + sizeof(void*));

    EXPECT_TRUE(LIST_IS_TERM(static_cast<Node*>(nullptr)));
    EXPECT_TRUE(LIST_IS_TERM(reinterpret_cast<Node*>(uintptr_t(0x1001))));
    EXPECT_FALSE(LIST_IS_TERM(reinterpret_cast<Node*>(uintptr_t(0x1000))));
}

TEST(List, FirstNodeIsHeadAndTailWithTheTerminatorAround) {
    TQList<Node> list;
    Node* marker = list.RawNext(nullptr);
    Node n;
    list.LinkNode(&n, LINK_BEFORE, nullptr);

    TQLink<Node>* term = list.Link(nullptr);
    // With one node the ring is terminator, n, terminator. The checks cover both directions: next
    // from the terminator gives the node, prev gives that node's link.
    EXPECT_EQ(term->RawNext(), &n);
    EXPECT_EQ(term->PrevLink(), &n.m_link);
    EXPECT_EQ(n.m_link.RawNext(), marker);
    EXPECT_EQ(n.m_link.PrevLink(), term);
    EXPECT_EQ(list.Head(), &n);
    EXPECT_EQ(list.Tail(), &n);
    EXPECT_EQ(list.Next(&n), nullptr);
    EXPECT_EQ(list.LinkOffset(), static_cast<int32_t>(Addr(&n.m_link) - Addr(&n)));
}

TEST(List, LinkPlacement) {
    struct Step {
        int value;
        uint32_t linktype;
        int relative;  // value of the relative node, or -1 for none
    };
    // Without a relative node, LINK_AFTER places a node at the head and LINK_BEFORE at the tail,
    // since the position is relative to the terminator. value is also the index into nodes below,
    // so it has to stay within 0 to 3.
    struct Case {
        std::vector<Step> steps;
        std::vector<int> order;
    } cases[] = {
        {{{1, LINK_AFTER, -1}, {2, LINK_AFTER, -1}}, {2, 1}},
        {{{1, LINK_BEFORE, -1}, {2, LINK_BEFORE, -1}}, {1, 2}},
        {{{1, LINK_BEFORE, -1}, {3, LINK_BEFORE, -1}, {2, LINK_AFTER, 1}}, {1, 2, 3}},
        {{{1, LINK_BEFORE, -1}, {3, LINK_BEFORE, -1}, {2, LINK_BEFORE, 3}}, {1, 2, 3}},
        {{{2, LINK_BEFORE, -1}, {3, LINK_AFTER, 2}, {1, LINK_BEFORE, 2}}, {1, 2, 3}},
        // Linking a linked node moves it.
        {{{1, LINK_BEFORE, -1}, {2, LINK_BEFORE, -1}, {3, LINK_BEFORE, -1}, {1, LINK_BEFORE, -1}}, {2, 3, 1}},
        {{{1, LINK_BEFORE, -1}, {2, LINK_BEFORE, -1}, {3, LINK_BEFORE, -1}, {3, LINK_AFTER, 1}}, {1, 3, 2}},
    };
    for (const Case& c : cases) {
        Node nodes[4];
        for (int i = 0; i < 4; ++i) {
            nodes[i].value = i;
        }
        TQList<Node> list;
        for (const Step& s : c.steps) {
            list.LinkNode(&nodes[s.value], s.linktype, s.relative < 0 ? nullptr : &nodes[s.relative]);
        }
        EXPECT_EQ(Values(list), c.order);
        EXPECT_EQ(list.Tail()->value, c.order.back());
        // Walking backwards through the prev links gives the reverse order.
        std::vector<int> back;
        // A link does not know its node, so the node is read from the next pointer of the link
        // before it. For 1, 2, 3 the walk visits 3, 2, 1, and inserting at the front restores the
        // list order for the comparison.
        for (TQLink<Node>* l = list.Link(nullptr)->PrevLink(); l != list.Link(nullptr); l = l->PrevLink()) {
            back.insert(back.begin(), l->PrevLink()->RawNext()->value);
        }
        EXPECT_EQ(back, c.order);
    }
}

TEST(List, UnlinkingNeedsNeitherTheListNorTheOffset) {
    TQList<Node> a;
    TQList<Node> b;
    Node n[3];
    for (int i = 0; i < 3; ++i) {
        n[i].value = i;
        a.LinkNode(&n[i], LINK_BEFORE, nullptr);
    }
    b.LinkNode(&n[1], LINK_BEFORE, nullptr);  // moves
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2}));
    EXPECT_EQ(Values(b), (std::vector<int>{1}));

    // No list is named here; the neighbours alone are rewired, and n[0] becomes the tail with the
    // end marker as its next.
    n[2].m_link.Unlink();  // the tail, found through the end marker
    EXPECT_FALSE(n[2].m_link.IsLinked());
    EXPECT_EQ(a.Tail(), &n[0]);
    EXPECT_TRUE(LIST_IS_TERM(a.RawNext(&n[0])));

    a.UnlinkNode(&n[2]);  // not linked: nothing
    EXPECT_EQ(Values(a), (std::vector<int>{0}));

    {
        Node temp;
        temp.value = 9;
        a.LinkNode(&temp, LINK_AFTER, nullptr);
        EXPECT_EQ(Values(a), (std::vector<int>{9, 0}));
    }  // a destroyed linked node leaves its list
    EXPECT_EQ(Values(a), (std::vector<int>{0}));
}

TEST(List, OneNodeInTwoListsThroughExplicitLinks) {
    FirstList first;
    SecondList second;
    EXPECT_EQ(first.LinkOffset(), kFirst);
    // Appending to one list and prepending to the other gives opposite orders, so a mix-up of the
    // two links would show.
    Twin t[3] = {{0, {}, {}}, {1, {}, {}}, {2, {}, {}}};
    for (Twin& x : t) {
        first.LinkNode(&x, LINK_BEFORE, nullptr);
        second.LinkNode(&x, LINK_AFTER, nullptr);
    }
    // Inserting after a node uses the list's offset to reach the next link.
    Twin extra{7, {}, {}};
    first.LinkNode(&extra, LINK_AFTER, &t[0]);
    EXPECT_EQ((Values<FirstList, Twin>(first)), (std::vector<int>{0, 7, 1, 2}));
    EXPECT_EQ((Values<SecondList, Twin>(second)), (std::vector<int>{2, 1, 0}));

    t[1].second.Unlink();
    EXPECT_EQ((Values<FirstList, Twin>(first)), (std::vector<int>{0, 7, 1, 2}));
    EXPECT_EQ((Values<SecondList, Twin>(second)), (std::vector<int>{2, 0}));
    first.UnlinkNode(&extra);
    EXPECT_EQ((Values<FirstList, Twin>(first)), (std::vector<int>{0, 1, 2}));
}

TEST(List, DeleteNodeWhileIterating) {
    TQList<Node> list;
    for (int i = 0; i < 6; ++i) {
        Node* n = list.NewNode(LINK_BEFORE, 0, 0);
        n->value = i;
    }
    // Delete the even ones while walking; DeleteNode hands back the successor.
    Node* n = list.Head();
    // Next must not be asked of a deleted node, so the successor comes from DeleteNode in that
    // branch.
    while (n != nullptr) {
        n = (n->value % 2 == 0) ? list.DeleteNode(n) : list.Next(n);
    }
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(list.DeleteNode(list.Tail()), nullptr);
    EXPECT_EQ(list.DeleteNode(list.Head())->value, 3);

    // Linking new nodes while walking: a node linked after the current one is
    // visited next.
    list.NewNode(LINK_BEFORE, 0, 0)->value = 8;
    std::vector<int> seen;
    for (Node* m = list.Head(); m != nullptr; m = list.Next(m)) {
        seen.push_back(m->value);
        if (m->value == 3) {
            // Link type 0 creates the node unlinked; LinkNode then puts it behind m, before the
            // loop asks for the next one.
            Node* added = list.NewNode(0, 0, 0);
            added->value = 4;
            list.LinkNode(added, LINK_AFTER, m);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 8}));
    list.Clear();
    EXPECT_EQ(list.Head(), nullptr);
}

TEST(List, NewNodeIsZeroFilledIncludingExtraBytes) {
    TQList<Node> list;
    Node* n = list.NewNode(0, 16, 0);
    EXPECT_FALSE(n->m_link.IsLinked());
    EXPECT_EQ(list.Head(), nullptr);
    const unsigned char* extra = reinterpret_cast<const unsigned char*>(n + 1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(extra[i], 0);
    }
    EXPECT_EQ(list.DeleteNode(n), nullptr);
}

TEST(List, ChangeLinkOffsetAndCopies) {
    Twin t[2] = {{0, {}, {}}, {1, {}, {}}};
    // The offset is not known yet; it has to be set before the first node is linked.
    TQExplicitList<Twin, QLIST_OFFSET_UNSET> list;
    EXPECT_EQ(list.LinkOffset(), QLIST_OFFSET_UNSET);
    EXPECT_EQ(list.Head(), nullptr);
    list.ChangeLinkOffset(kFirst);
    list.LinkNode(&t[0], LINK_BEFORE, nullptr);
    list.LinkNode(&t[1], LINK_BEFORE, nullptr);

    list.ChangeLinkOffset(kFirst);  // same offset: the nodes stay
    EXPECT_EQ(list.Head(), &t[0]);

    // A copy takes over the offset but none of the nodes, as each link can be in one list only;
    // the source keeps its chain.
    TQExplicitList<Twin, QLIST_OFFSET_UNSET> copy(list);
    EXPECT_EQ(copy.LinkOffset(), kFirst);
    EXPECT_EQ(copy.Head(), nullptr);
    EXPECT_EQ(list.Next(&t[0]), &t[1]);

    list.ChangeLinkOffset(kSecond);  // another offset: empty, nothing freed
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_FALSE(t[0].first.IsLinked());
    EXPECT_FALSE(t[1].first.IsLinked());
    list.LinkNode(&t[1], LINK_BEFORE, nullptr);
    EXPECT_TRUE(t[1].second.IsLinked());
    EXPECT_EQ(list.Head(), &t[1]);
}

TEST(List, DestroyedListLeavesItsNodesUnlinked) {
    Node n[3];
    {
        TQList<Node> list;
        for (Node& x : n) {
            list.LinkNode(&x, LINK_BEFORE, nullptr);
        }
    }
    // The nodes outlive the list, so its destructor has to clear their links; otherwise they would
    // point at a dead terminator.
    for (Node& x : n) {
        EXPECT_FALSE(x.m_link.IsLinked());
        EXPECT_EQ(x.m_link.PrevLink(), nullptr);
    }
}

TEST(ListDeathTest, InvalidLinktypeIsFatal) {
    // The list lives inside the statement, so it exists only in the child process that dies.
    EXPECT_DEATH(
        {
            TQList<Node> list;
            Node n;
            list.LinkNode(&n, 3, nullptr);
        },
        "Invalid case: linktype=3");
}
