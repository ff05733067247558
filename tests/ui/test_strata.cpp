// The UI root's strata and levels: registration order, compaction of empty
// levels, raising a covered toplevel frame, the frame walk, and deletion
// (delayed, twice, or of a frame still waiting for it).

#include <gtest/gtest.h>

#include <vector>

#include "UIFixture.h"

namespace {

CSimpleFrame* Make(CSimpleFrame* parent, const char* name, float x, float y, float size) {
    CSimpleFrame* frame = new CSimpleFrame(parent);
    if (name != nullptr) {
        frame->SetFrameName(name, nullptr);
    }
    frame->SetWidth(size);
    frame->SetHeight(size);
    frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, x, y, 1);
    return frame;
}

std::vector<CSimpleFrame*> Level(int32_t strata, uint32_t level) {
    const auto& frames = CSimpleTop::s_instance->Strata(strata)->Level(level)->frames;
    return std::vector<CSimpleFrame*>(frames.begin(), frames.end());
}

}  // namespace

TEST(Strata, LevelsRaisingWalksAndDeletion) {
    uitest::UISession session;
    session.start = [] {
        CSimpleTop* top = CSimpleTop::s_instance;
        CSimpleFrame* a = Make(nullptr, "Alder", 0.1f, 0.1f, 0.2f);
        CSimpleFrame* b = Make(nullptr, "Birch", 0.15f, 0.15f, 0.2f);
        CLayoutFrame::ResizeAllPending();
        // One level keeps registration order; a new level puts the frame last.
        EXPECT_EQ(Level(FRAME_STRATA_MEDIUM, 0), (std::vector<CSimpleFrame*>{a, b}));
        a->SetFrameLevel(5, 0);
        b->SetFrameLevel(5, 0);
        EXPECT_EQ(Level(FRAME_STRATA_MEDIUM, 5), (std::vector<CSimpleFrame*>{a, b}));
        top->Strata(FRAME_STRATA_MEDIUM)->CompressLevels();
        EXPECT_EQ(a->GetFrameLevel(), 0);
        EXPECT_EQ(b->GetFrameLevel(), 0);
        EXPECT_EQ(top->Strata(FRAME_STRATA_MEDIUM)->m_levelCount, 1u);
        // Levels left empty above the last one in use go as well.
        a->SetFrameLevel(3, 0);
        a->SetFrameLevel(0, 0);
        EXPECT_EQ(top->Strata(FRAME_STRATA_MEDIUM)->m_levelCount, 4u);
        top->Strata(FRAME_STRATA_MEDIUM)->CompressLevels();
        EXPECT_EQ(top->Strata(FRAME_STRATA_MEDIUM)->m_levelCount, 1u);
        // A covered toplevel frame rises above every level in use; a frame
        // nobody covers stays.
        b->SetFrameLevel(1, 0);
        a->SetFrameFlag(FRAME_FLAG_TOPLEVEL, 1);
        // Its child, a level above it, rises with it.
        CSimpleFrame* leaf = Make(a, nullptr, 0.1f, 0.1f, 0.05f);
        EXPECT_EQ(top->RaiseFrame(a, 1), 1);
        EXPECT_EQ(a->GetFrameLevel(), 2);
        EXPECT_EQ(leaf->GetFrameLevel(), 3);
        CSimpleFrame* lone = Make(nullptr, nullptr, 0.6f, 0.4f, 0.1f);
        lone->SetFrameFlag(FRAME_FLAG_TOPLEVEL, 1);
        CLayoutFrame::ResizeAllPending();
        EXPECT_EQ(top->RaiseFrame(lone, 1), 1);
        EXPECT_EQ(lone->GetFrameLevel(), 0);
        EXPECT_EQ(top->RaiseFrame(b, 1), 0);
        // The walk stops at the first callback that answers 0.
        int calls = 0;
        top->EnumerateFrames(
            [](CSimpleFrame*, void* n) {
                ++*static_cast<int*>(n);
                return 0;
            },
            &calls);
        EXPECT_EQ(calls, 1);
        // A delayed deletion frees the name at once and destroys once.
        b->DelayedDelete();
        b->DelayedDelete();
        EXPECT_EQ(SimpleFrameRegistryGetEntry("Birch", 0), nullptr);
        CSimpleFrame* again = Make(nullptr, "Birch", 0.0f, 0.0f, 0.1f);
        EXPECT_EQ(SimpleFrameRegistryGetEntry("Birch", 0), again);
        // A frame waiting for deletion that is destroyed with its parent
        // leaves the list: the next update does not touch it again.
        CSimpleFrame* child = Make(again, "BirchChild", 0.0f, 0.0f, 0.05f);
        child->DelayedDelete();
        delete again;
        top->OnLayerUpdate(0.0f);
        EXPECT_TRUE(top->m_deleteList.empty());
        // A parent and its child both waiting, the parent listed first: the
        // child goes with its parent and is not destroyed a second time;
        // a frame listed after them is still destroyed.
        CSimpleFrame* elm = Make(nullptr, "Elm", 0.0f, 0.0f, 0.1f);
        CSimpleFrame* twig = Make(elm, "ElmTwig", 0.0f, 0.0f, 0.05f);
        CSimpleFrame* oak = Make(nullptr, "Oak", 0.0f, 0.0f, 0.1f);
        elm->DelayedDelete();
        twig->DelayedDelete();
        oak->DelayedDelete();
        int before = 0;
        top->EnumerateFrames(
            [](CSimpleFrame*, void* n) {
                ++*static_cast<int*>(n);
                return 1;
            },
            &before);
        top->OnLayerUpdate(0.0f);
        EXPECT_TRUE(top->m_deleteList.empty());
        int after = 0;
        top->EnumerateFrames(
            [](CSimpleFrame*, void* n) {
                ++*static_cast<int*>(n);
                return 1;
            },
            &after);
        EXPECT_EQ(before - after, 3);
        // A negative level, or one past the highest, is refused.
        lone->SetFrameLevel(-3, 0);
        EXPECT_EQ(lone->GetFrameLevel(), 0);
        lone->SetFrameLevel(1 << 30, 0);
        EXPECT_EQ(lone->GetFrameLevel(), 0);
        EXPECT_LE(top->Strata(FRAME_STRATA_MEDIUM)->m_levels.size(), size_t(kMaxFrameLevel) + 1);
    };
    uitest::RunUISession(session);
}

namespace {

// A frame whose update destroys another frame and counts its own updates.
class Wrecker : public CSimpleFrame {
public:
    Wrecker() : CSimpleFrame(nullptr) {}
    void OnLayerUpdate(float elapsedSec) override {
        CSimpleFrame::OnLayerUpdate(elapsedSec);
        ++updates;
        delete victim;
        victim = nullptr;
    }
    CSimpleFrame* victim = nullptr;
    int updates = 0;
};

}  // namespace

// The update walk skips a frame another frame's update destroyed and goes
// on with the rest; a visible frame moved under a hidden parent ends hidden.
TEST(Strata, TheUpdateWalkAndParentsVisibility) {
    uitest::UISession session;
    session.start = [] {
        CSimpleTop* top = CSimpleTop::s_instance;
        auto* first = new Wrecker();
        CSimpleFrame* doomed = Make(nullptr, "Doomed", 0.1f, 0.1f, 0.1f);
        auto* last = new Wrecker();
        first->victim = doomed;
        ASSERT_EQ(Level(FRAME_STRATA_MEDIUM, 0), (std::vector<CSimpleFrame*>{first, doomed, last}));
        top->OnLayerUpdate(0.0f);
        EXPECT_EQ(first->updates, 1);
        EXPECT_EQ(last->updates, 1);
        EXPECT_EQ(Level(FRAME_STRATA_MEDIUM, 0), (std::vector<CSimpleFrame*>{first, last}));
        top->OnLayerUpdate(0.0f);
        EXPECT_EQ(last->updates, 2);
        delete first;
        delete last;

        CSimpleFrame* hold = Make(nullptr, "Hold", 0.2f, 0.2f, 0.2f);
        CSimpleFrame* crate = Make(nullptr, "Crate", 0.3f, 0.3f, 0.05f);
        hold->Hide();
        ASSERT_TRUE(crate->IsVisible());
        crate->SetParent(hold);
        EXPECT_FALSE(crate->IsVisible());
        EXPECT_FALSE(crate->IsShown());
        hold->Show();
        EXPECT_FALSE(crate->IsVisible());
        delete hold;
    };
    uitest::RunUISession(session);
}

// A scrolled frame is hit only where it overlaps the frame that scrolls it;
// unlocking the highlight of the frame under the mouse keeps it lit.
TEST(Strata, ScrolledHitsAndTheHighlightUnderTheMouse) {
    uitest::UISession session;
    session.start = [] {
        CSimpleFrame* holder = Make(nullptr, "Holder", 0.1f, 0.1f, 0.2f);
        CSimpleFrame* content = Make(holder, "Content", 0.1f, 0.1f, 0.4f);
        content->SetBeingScrolled(1);
        CLayoutFrame::ResizeAllPending();
        EXPECT_TRUE(content->TestHitRect(C2Vector(0.3f, 0.3f)));
        EXPECT_FALSE(content->TestHitRect(C2Vector(0.4f, 0.4f)));
        EXPECT_TRUE(holder->TestHitRect(C2Vector(0.1f, 0.1f)));

        CSimpleTop::s_instance->m_mouseFocus = holder;
        holder->LockHighlight(1);
        holder->LockHighlight(0);
        EXPECT_TRUE(holder->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        CSimpleTop::s_instance->m_mouseFocus = nullptr;
        holder->LockHighlight(1);
        holder->LockHighlight(0);
        EXPECT_FALSE(holder->IsDrawLayerEnabled(DRAWLAYER_HIGHLIGHT));
        delete holder;
    };
    uitest::RunUISession(session);
}
