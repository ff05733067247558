// Layout frames: anchors, sizes, scales and parents resolved into rectangles
// through the resize queue, the dependency rules, the sixth-pass drop, the
// drag arithmetic and the aspect compensation of screen coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ui/FrameScript.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct ANCHOR {
    FRAMEPOINT point;
    int relative;  // index of an earlier frame, -1 for the screen
    FRAMEPOINT relativePoint;
    float x;
    float y;
};

struct FRAMEDEF {
    float width;
    float height;
    float scale;
    std::vector<ANCHOR> anchors;
};

struct LAYOUTCASE {
    const char* name;
    std::vector<FRAMEDEF> frames;
    bool valid;      // the last frame's rectangle
    CRect expected;  // bottom, left, top, right
};

// The screen: a layout frame of the 4:3 window's rectangle.
class Screen : public CLayoutFrame {
public:
    Screen() {
        m_rect = CRect(0.0f, 0.0f, 0.6f, 0.8f);
        m_layoutFlags |= LAYOUT_RECT_VALID;
    }
};

void Drain() {
    while (CLayoutFrame::ResizePending() != 0) {
    }
}

}  // namespace

TEST(Layout, AnchorsSizesAndScalesResolveToRectangles) {
    const LAYOUTCASE cases[] = {
        {"two corners need no size",
         {{0,
           0,
           1,
           {{FRAMEPOINT_TOPLEFT, -1, FRAMEPOINT_TOPLEFT, 0.1f, -0.1f},
            {FRAMEPOINT_BOTTOMRIGHT, -1, FRAMEPOINT_BOTTOMRIGHT, -0.2f, 0.05f}}}},
         true,
         CRect(0.05f, 0.1f, 0.5f, 0.6f)},
        {"centre and a width",
         {{0.1f, 0.2f, 1, {{FRAMEPOINT_CENTER, -1, FRAMEPOINT_CENTER, 0, 0}}}},
         true,
         CRect(0.2f, 0.35f, 0.4f, 0.45f)},
        {"centre without a width", {{0, 0.2f, 1, {{FRAMEPOINT_CENTER, -1, FRAMEPOINT_CENTER, 0, 0}}}}, false, CRect()},
        {"top-left with a size at scale 2, offsets scaled too",
         {{0.1f, 0.05f, 2, {{FRAMEPOINT_TOPLEFT, -1, FRAMEPOINT_TOPLEFT, 0.05f, -0.05f}}}},
         true,
         CRect(0.4f, 0.1f, 0.5f, 0.3f)},
        {"top and bottom without a width",
         {{0, 0, 1, {{FRAMEPOINT_TOP, -1, FRAMEPOINT_TOP, 0, 0}, {FRAMEPOINT_BOTTOM, -1, FRAMEPOINT_BOTTOM, 0, 0}}}},
         false,
         CRect()},
        {"a chain of three",
         {{0.2f, 0.1f, 1, {{FRAMEPOINT_TOPLEFT, -1, FRAMEPOINT_TOPLEFT, 0, 0}}},
          {0.2f, 0.1f, 1, {{FRAMEPOINT_TOPLEFT, 0, FRAMEPOINT_BOTTOMRIGHT, 0, 0}}},
          {0.1f, 0.1f, 1, {{FRAMEPOINT_TOP, 1, FRAMEPOINT_BOTTOM, 0, 0}}}},
         true,
         CRect(0.3f, 0.25f, 0.4f, 0.35f)},
        {"an anchor to an unresolved frame counts as absent",
         {{0, 0, 1, {{FRAMEPOINT_CENTER, -1, FRAMEPOINT_CENTER, 0, 0}}},
          {0.1f,
           0.1f,
           1,
           {{FRAMEPOINT_TOPLEFT, 0, FRAMEPOINT_TOPLEFT, 0, 0}, {FRAMEPOINT_LEFT, -1, FRAMEPOINT_LEFT, 0, 0}}}},
         true,
         CRect(0.25f, 0.0f, 0.35f, 0.1f)},
        {"a parent's scale reaches anchor offsets",
         {{0.4f, 0.4f, 1, {{FRAMEPOINT_BOTTOMLEFT, -1, FRAMEPOINT_BOTTOMLEFT, 0, 0}}},
          {0.1f, 0.1f, 0.5f, {{FRAMEPOINT_BOTTOMLEFT, 0, FRAMEPOINT_TOPRIGHT, 0.2f, 0.2f}}}},
         true,
         CRect(0.5f, 0.5f, 0.55f, 0.55f)},
    };
    for (const LAYOUTCASE& c : cases) {
        Screen screen;
        std::vector<std::unique_ptr<CLayoutFrame>> frames;
        for (const FRAMEDEF& def : c.frames) {
            auto frame = std::make_unique<CLayoutFrame>();
            frame->SetLayoutScale(def.scale, false);
            frame->SetWidth(def.width);
            frame->SetHeight(def.height);
            for (const ANCHOR& a : def.anchors) {
                CLayoutFrame* relative =
                    a.relative < 0 ? static_cast<CLayoutFrame*>(&screen) : frames[size_t(a.relative)].get();
                frame->SetPoint(a.point, relative, a.relativePoint, a.x, a.y, 1);
            }
            frames.push_back(std::move(frame));
        }
        Drain();
        CRect rect;
        ASSERT_EQ(frames.back()->GetRect(&rect) != 0, c.valid) << c.name;
        if (c.valid) {
            EXPECT_NEAR(rect.miny, c.expected.miny, 1e-6f) << c.name;
            EXPECT_NEAR(rect.minx, c.expected.minx, 1e-6f) << c.name;
            EXPECT_NEAR(rect.maxy, c.expected.maxy, 1e-6f) << c.name;
            EXPECT_NEAR(rect.maxx, c.expected.maxx, 1e-6f) << c.name;
        }
        frames.clear();
        Drain();
    }
}

TEST(Layout, OneDrainResolvesARelativeBeforeItsDependents) {
    Screen screen;
    CLayoutFrame child;
    CLayoutFrame parent;
    // Queued child first: the parent goes in before it, so one pass does both.
    child.SetWidth(0.1f);
    child.SetHeight(0.1f);
    child.SetPoint(FRAMEPOINT_TOPLEFT, &parent, FRAMEPOINT_TOPLEFT, 0, 0, 1);
    parent.SetWidth(0.2f);
    parent.SetHeight(0.2f);
    parent.SetPoint(FRAMEPOINT_TOPLEFT, &screen, FRAMEPOINT_TOPLEFT, 0, 0, 1);
    EXPECT_EQ(CLayoutFrame::ResizePending(), 2u);
    CRect rect;
    EXPECT_TRUE(child.GetRect(&rect));
    // A relative moved by less than the tolerance queues nobody.
    parent.SetRect(CRect(0.4f + 1e-8f, 0.0f, 0.6f, 0.2f));
    EXPECT_FALSE(child.IsResizePending());
    parent.SetRect(CRect(0.3f, 0.0f, 0.5f, 0.2f));
    EXPECT_TRUE(child.IsResizePending());
    Drain();
    EXPECT_TRUE(child.GetRect(&rect));
    EXPECT_NEAR(rect.maxy, 0.5f, 1e-6f);
}

TEST(Layout, AnUnresolvedFrameIsDroppedAfterItsSixthPass) {
    CLayoutFrame never;  // no anchors, no size: never resolves
    CLayoutFrame waiting;
    waiting.SetWidth(0.1f);
    waiting.SetHeight(0.1f);
    waiting.SetPoint(FRAMEPOINT_TOPLEFT, &never, FRAMEPOINT_TOPLEFT, 0, 0, 1);
    for (int pass = 1; pass <= 5; ++pass) {
        EXPECT_EQ(CLayoutFrame::ResizePending(), 0u);
        EXPECT_TRUE(waiting.IsResizePending()) << pass;
    }
    EXPECT_EQ(CLayoutFrame::ResizePending(), 0u);
    EXPECT_FALSE(waiting.IsResizePending());
    CRect rect;
    EXPECT_FALSE(waiting.GetRect(&rect));
}

TEST(Layout, CyclesAndSelfAnchorsAreRefused) {
    Screen screen;
    CLayoutFrame a;
    CLayoutFrame b;
    a.SetPoint(FRAMEPOINT_CENTER, &a, FRAMEPOINT_CENTER, 0, 0, 1);
    EXPECT_EQ(a.GetPoint(FRAMEPOINT_CENTER), nullptr);
    EXPECT_EQ(QErrGetLastError(), uint32_t(QERR_INVALID_PARAM));
    a.SetWidth(0.1f);
    a.SetHeight(0.1f);
    b.SetWidth(0.1f);
    b.SetHeight(0.1f);
    a.SetPoint(FRAMEPOINT_TOPLEFT, &b, FRAMEPOINT_BOTTOMLEFT, 0, 0, 1);
    QErrSetLastError(0);
    b.SetPoint(FRAMEPOINT_TOPLEFT, &a, FRAMEPOINT_BOTTOMLEFT, 0, 0, 1);
    EXPECT_EQ(QErrGetLastError(), uint32_t(QERR_INVALID_PARAM));
    EXPECT_TRUE(a.m_dependents.empty());
    EXPECT_EQ(b.m_dependents.size(), 1u);
    for (int i = 0; i < 8; ++i) {
        CLayoutFrame::ResizePending();
    }
    EXPECT_EQ(a.Left(), kInf);
    EXPECT_EQ(b.Top(), kInf);
    b.ClearAllPoints(0);
    a.ClearAllPoints(0);
    Drain();
}

// Every anchor has its relative's dependency entry, counted: an anchor kept
// without one would outlive its relative (a use-after-free the sanitizers
// see when the frame later resolves or goes).
TEST(Layout, AnAnchorNeverOutlivesItsRelative) {
    Screen screen;
    // All points on one relative, then one of them moved to another: the
    // other anchor still names the first, whose destruction detaches it.
    auto first = std::make_unique<CLayoutFrame>();
    first->SetAllPoints(&screen, 1);
    CLayoutFrame frame;
    frame.SetAllPoints(first.get(), 1);
    frame.SetPoint(FRAMEPOINT_TOPLEFT, &screen, FRAMEPOINT_TOPLEFT, 0, 0, 1);
    frame.SetWidth(0.1f);
    frame.SetHeight(0.1f);
    EXPECT_EQ(first->m_dependents.size(), 1u);
    Drain();
    first.reset();
    EXPECT_EQ(frame.GetPoint(FRAMEPOINT_BOTTOMRIGHT), nullptr);
    ASSERT_NE(frame.GetPoint(FRAMEPOINT_TOPLEFT), nullptr);
    EXPECT_EQ(frame.GetPoint(FRAMEPOINT_TOPLEFT)->GetRelative(), &screen);
    Drain();
    // It resolves again from the anchor it kept and its size.
    CRect kept;
    ASSERT_TRUE(frame.GetRect(&kept));
    EXPECT_NEAR(kept.maxx - kept.minx, 0.1f, 1e-6f);

    // An anchor that would close a cycle is refused and leaves the point as
    // it was; the relative can then go first.
    auto below = std::make_unique<CLayoutFrame>();
    CLayoutFrame above;
    above.SetPoint(FRAMEPOINT_TOPLEFT, &screen, FRAMEPOINT_TOPLEFT, 0, 0, 1);
    below->SetPoint(FRAMEPOINT_TOPLEFT, &above, FRAMEPOINT_BOTTOMLEFT, 0, 0, 1);
    above.SetPoint(FRAMEPOINT_TOPLEFT, below.get(), FRAMEPOINT_BOTTOMLEFT, 0, 0, 1);
    above.SetPoint(FRAMEPOINT_BOTTOMRIGHT, below.get(), FRAMEPOINT_BOTTOMRIGHT, 0, 0, 1);
    above.SetAllPoints(below.get(), 1);
    ASSERT_NE(above.GetPoint(FRAMEPOINT_TOPLEFT), nullptr);
    EXPECT_EQ(above.GetPoint(FRAMEPOINT_TOPLEFT)->GetRelative(), &screen);
    EXPECT_EQ(above.GetPoint(FRAMEPOINT_BOTTOMRIGHT), nullptr);
    below.reset();
    Drain();
}

TEST(Layout, DragsSizeWithinBoundsAndFlattenKeepsSizes) {
    Screen screen;
    CLayoutFrame frame;
    frame.SetWidth(0.2f);
    frame.SetHeight(0.2f);
    frame.SetPoint(FRAMEPOINT_TOPLEFT, &screen, FRAMEPOINT_TOPLEFT, 0.1f, -0.1f, 1);
    Drain();
    frame.SetResizeBounds(0.15f, 0.15f, 0.0f, 0.0f);
    // Dragging the top-left corner right by 0.1 stops the left edge where the
    // width reaches its minimum.
    ASSERT_TRUE(frame.DragBy(&screen, 0.1f, 0.0f, FRAMEPOINT_TOPLEFT));
    Drain();
    CRect rect;
    ASSERT_TRUE(frame.GetRect(&rect));
    EXPECT_NEAR(rect.minx, 0.15f, 1e-6f);
    EXPECT_NEAR(rect.maxx, 0.30f, 1e-6f);
    // The bottom-right corner changes only the size.
    ASSERT_TRUE(frame.DragBy(&screen, 0.05f, -0.05f, FRAMEPOINT_BOTTOMRIGHT));
    Drain();
    ASSERT_TRUE(frame.GetRect(&rect));
    EXPECT_NEAR(rect.minx, 0.15f, 1e-6f);
    EXPECT_NEAR(rect.maxy, 0.5f, 1e-6f);
    EXPECT_NEAR(rect.maxx - rect.minx, 0.2f, 1e-6f);
    EXPECT_NEAR(rect.maxy - rect.miny, 0.25f, 1e-6f);
    // A move by the centre keeps the size; flattening with width 0 keeps it.
    ASSERT_TRUE(frame.DragBy(&screen, -0.05f, 0.05f, FRAMEPOINT_CENTER));
    ASSERT_TRUE(frame.FlattenFrame(&screen, 0.0f, 0.0f, 0.0f, 0.0f));
    Drain();
    ASSERT_TRUE(frame.GetRect(&rect));
    EXPECT_NEAR(rect.minx, 0.10f, 1e-6f);
    EXPECT_NEAR(rect.maxx - rect.minx, 0.2f, 1e-6f);
    int anchors = 0;
    for (uint32_t p = 0; p < FRAMEPOINT_NUMPOINTS; ++p) {
        anchors += frame.GetPoint(p) != nullptr;
    }
    EXPECT_EQ(anchors, 1);
    // The top edge dragged past the maximum height stops where the height
    // reaches it; the bottom stays.
    frame.SetResizeBounds(0.15f, 0.15f, 0.0f, 0.3f);
    ASSERT_TRUE(frame.DragBy(&screen, 0.0f, 0.1f, FRAMEPOINT_TOP));
    Drain();
    ASSERT_TRUE(frame.GetRect(&rect));
    EXPECT_NEAR(rect.maxy, 0.60f, 1e-6f);
    EXPECT_NEAR(rect.miny, 0.30f, 1e-6f);
    // A scale within 2^-22 of the present one changes nothing.
    frame.SetLayoutScale(1.0f + 1.2e-7f, false);
    EXPECT_TRUE(frame.GetRect(&rect));
    EXPECT_FALSE(frame.IsResizePending());
}

TEST(Layout, AspectCompensationOfTheWindowShapes) {
    const struct {
        float aspect;
        float width;
        float height;
        float compensation;
        float pixelsWide;
    } shapes[] = {
        {4.0f / 3.0f, 0.8f, 0.6f, 1.0f, 1024.0f},
        {16.0f / 10.0f, 1.6f / std::sqrt(3.56f), 1.0f / std::sqrt(3.56f), 1.2f, 1228.8f},
    };
    for (const auto& s : shapes) {
        CoordinateSetAspectRatio(s.aspect);
        EXPECT_NEAR(CoordinateGetWidthFactor(), s.width, 1e-6f);
        EXPECT_NEAR(CoordinateGetHeightFactor(), s.height, 1e-6f);
        EXPECT_NEAR(CoordinateGetAspectCompensation(), s.compensation, 1e-6f);
        // The window measures its width in interface pixels and 768 in height.
        EXPECT_NEAR(DDCToPixels(CoordinateGetWidthFactor()), s.pixelsWide, 1e-3f);
        EXPECT_NEAR(DDCToPixels(CoordinateGetHeightFactor()), 768.0f, 1e-3f);
        // 512 pixels across and up are one length in screen units.
        EXPECT_NEAR(PixelsToDDC(512.0f), 512.0f * CoordinateGetHeightFactor() / 768.0f, 1e-6f);
        float x = 0.0f;
        float y = 0.0f;
        NDCToDDC(1.0f, 1.0f, &x, &y);
        EXPECT_NEAR(std::sqrt(x * x + y * y), 1.0f, 1e-6f);
        DDCToNDC(x, y, nullptr, &y);
        EXPECT_NEAR(y, 1.0f, 1e-6f);
    }
    CoordinateSetAspectRatio(4.0f / 3.0f);
}
