// The frame layout file: which frames are written, their lines in
// interface units without their scale, and frames placed again from it at
// their offsets from their parents.

#include <gtest/gtest.h>

#include <string>

#include "UIFixture.h"
#include "base/Registry.h"
#include "ui/SimpleRegions.h"

namespace {

// The file layer's folder hash and the registry the script host reads on
// its way are released when the program ends, so leak checks see only ours.
class LayoutEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        QFile::Destroy();
        QRegDestroy();
    }
};
::testing::Environment* const g_layoutEnvironment = ::testing::AddGlobalTestEnvironment(new LayoutEnvironment);

CSimpleFrame* Named(const char* name, uint32_t flags, float left, float top, float w, float h) {
    auto* frame = new CSimpleFrame(nullptr);
    frame->SetFrameName(name, nullptr);
    frame->SetWidth(w);
    frame->SetHeight(h);
    frame->SetPoint(FRAMEPOINT_TOPLEFT, CSimpleTop::s_instance, FRAMEPOINT_TOPLEFT, left, -top, 1);
    frame->SetFrameFlag(flags, 1);
    return frame;
}

// Writes the root's placed frames into a file and returns its text.
std::string Save(const std::string& path) {
    HOSFILE__* file = OsCreateFile(path.c_str(), OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL, 0);
    EXPECT_NE(file, nullptr);
    SavePlacedFrames(nullptr, file, CSimpleTop::s_instance);
    OsCloseFile(file);
    return testsupport::ReadBytes(path);
}

TEST(FrameLayout, PlacedFramesAreWrittenInInterfaceUnits) {
    static std::string text;
    static std::string empty;
    testsupport::TempFolder folder("layout");
    uitest::UISession session;
    session.start = [&folder] {
        const std::string path = folder.Path() + "/layout-cache.txt";
        empty = Save(path);
        const uint32_t placed = FRAME_FLAG_USER_PLACED;
        // Y counts from the top of the interface's parent frame, here 0.05
        // below the window's top.
        FrameLayoutSetParentFrame(Named("Backdrop", 0, 0.0f, 0.05f, 0.8f, 0.55f));
        // At 4:3 and scale 1: left edge 0.4, top 0.15 below the parent's top.
        Named("Chart", placed | FRAME_FLAG_MOVABLE, 0.4f, 0.2f, 0.2f, 0.1f);
        Named("Sails", placed | FRAME_FLAG_MOVABLE | FRAME_FLAG_RESIZABLE, 0.0f, 0.0f, 0.25f, 0.125f);
        Named("Rope", placed | FRAME_FLAG_RESIZABLE, 0.1f, 0.1f, 0.1f, 0.05f);
        // 128.64 by 64.4 units: sizes go to the nearest whole unit.
        Named("Net", placed | FRAME_FLAG_RESIZABLE, 0.1f, 0.1f, 0.1005f, 0.0503f);
        Named("Anchor", placed, 0.1f, 0.1f, 0.1f, 0.1f);            // neither movable nor resizable
        Named("Buoy", FRAME_FLAG_MOVABLE, 0.1f, 0.1f, 0.1f, 0.1f);  // not placed by the user
        auto* unnamed = new CSimpleFrame(nullptr);
        unnamed->SetFrameFlag(placed | FRAME_FLAG_MOVABLE, 1);
        // A name too long for its line is left out.
        Named(std::string(130, 'L').c_str(), placed | FRAME_FLAG_MOVABLE, 0.1f, 0.1f, 0.1f, 0.1f);
        CLayoutFrame::ResizeAllPending();
        text = Save(path);
        FrameLayoutSetParentFrame(nullptr);
    };
    uitest::RunUISession(session);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(text,
              "Frame: Chart\nFrameLevel: 0\nX: 512\nY: -192\n"
              "Frame: Sails\nFrameLevel: 0\nX: 0\nY: 64\nW: 320\nH: 160\n"
              "Frame: Rope\nFrameLevel: 0\nW: 128\nH: 64\n"
              "Frame: Net\nFrameLevel: 0\nW: 129\nH: 64\n");
}

TEST(FrameLayout, AScaledFrameIsWrittenWithoutItsScale) {
    static std::string text;
    testsupport::TempFolder folder("layout");
    uitest::UISession session;
    session.start = [&folder] {
        CSimpleFrame* frame = Named("Helm", FRAME_FLAG_USER_PLACED | FRAME_FLAG_RESIZABLE, 0.0f, 0.0f, 0.1f, 0.1f);
        frame->SetLayoutScale(2.0f, true);
        CLayoutFrame::ResizeAllPending();
        text = Save(folder.Path() + "/layout-cache.txt");
    };
    uitest::RunUISession(session);
    // 0.1 at scale 2 covers 0.2 screen units: 128 units without the scale.
    EXPECT_EQ(text, "Frame: Helm\nFrameLevel: 0\nW: 128\nH: 128\n");
}

TEST(FrameLayout, TheReaderPlacesTheFramesItNames) {
    struct Seen {
        uint32_t blocks = 0;
        CRect rect;
        bool placed = false;
        int32_t level = -1;
        std::string names;
        CRect buoy;
        bool buoyPlaced = true;
    };
    static Seen seen;
    seen = Seen();
    uitest::UISession session;
    session.start = [] {
        CSimpleFrame* frame = Named("Compass", FRAME_FLAG_MOVABLE | FRAME_FLAG_RESIZABLE, 0.1f, 0.1f, 0.1f, 0.1f);
        Named("Locked", 0, 0.1f, 0.1f, 0.1f, 0.1f);
        CSimpleFrame* buoy = Named("Buoy", FRAME_FLAG_MOVABLE | FRAME_FLAG_RESIZABLE, 0.1f, 0.1f, 0.1f, 0.1f);
        const char file[] =
            "Frame: Compass\nFrameLevel: 3\nX: 512\nY: -192\nW: 320\nH: 160\n"
            // every record starts empty: none of the Compass's values apply
            "Frame: Buoy\nY: -40\n"
            "Frame: Locked\nFrameLevel: 2\nX: 1\nY: 1\n"
            "Frame: Missing\nX: 5\n"
            "garbage without a colon\nX: 7\n"
            "Frame: Far\nX: 99999999\n";
        seen.blocks = FrameLayoutParse(
            file, sizeof(file) - 1,
            [](const PLACEDFRAME& block, void*) {
                seen.names += block.name;
                seen.names += ';';
                FrameLayoutApply(block, CSimpleTop::s_instance);
            },
            nullptr);
        CLayoutFrame::ResizeAllPending();
        frame->GetRect(&seen.rect);
        seen.placed = (frame->GetFrameFlags() & FRAME_FLAG_USER_PLACED) != 0;
        seen.level = frame->GetFrameLevel();
        buoy->GetRect(&seen.buoy);
        seen.buoyPlaced = (buoy->GetFrameFlags() & FRAME_FLAG_USER_PLACED) != 0;
    };
    uitest::RunUISession(session);
    EXPECT_EQ(seen.blocks, 5u);
    EXPECT_EQ(seen.names, "Compass;Buoy;Locked;Missing;Far;");
    EXPECT_FALSE(seen.buoyPlaced);
    EXPECT_NEAR(seen.buoy.maxx - seen.buoy.minx, 0.1f, 1e-5f);
    EXPECT_NEAR(seen.buoy.maxy - seen.buoy.miny, 0.1f, 1e-5f);
    EXPECT_TRUE(seen.placed);
    EXPECT_EQ(seen.level, 3);
    EXPECT_NEAR(seen.rect.minx, 0.4f, 1e-5f);
    EXPECT_NEAR(seen.rect.maxy, 0.6f - 0.15f, 1e-5f);
    EXPECT_NEAR(seen.rect.maxx - seen.rect.minx, 0.25f, 1e-5f);
    EXPECT_NEAR(seen.rect.maxy - seen.rect.miny, 0.125f, 1e-5f);
}

TEST(FrameLayout, AMovedFrameComesBackAtItsOffsetsFromItsParent) {
    struct Seen {
        CRect dropped;
        CRect placed;
        std::string text;
    };
    static Seen seen;
    seen = Seen();
    testsupport::TempFolder folder("layout");
    uitest::UISession session;
    session.start = [&folder] {
        CSimpleTop* top = CSimpleTop::s_instance;
        // A deck 0.2 from the left and 0.1 below the top, and a movable
        // spyglass in it, 0.05 in from its corner.
        CSimpleFrame* deck = Named("Deck", 0, 0.2f, 0.1f, 0.4f, 0.4f);
        auto* glass = new CSimpleFrame(deck);
        glass->SetFrameName("Spyglass", nullptr);
        glass->SetWidth(0.1f);
        glass->SetHeight(0.1f);
        glass->SetPoint(FRAMEPOINT_TOPLEFT, deck, FRAMEPOINT_TOPLEFT, 0.05f, -0.05f, 1);
        glass->SetFrameFlag(FRAME_FLAG_MOVABLE, 1);
        CLayoutFrame::ResizeAllPending();
        // The player drags it 0.1 right and 0.05 down.
        top->StartMoveOrResizeFrame(glass, MOVERESIZE_SCRIPT, 0.3f, 0.4f, FRAMEPOINT_CENTER);
        glass->DragBy(top, 0.1f, -0.05f, FRAMEPOINT_CENTER);
        top->StopMoveOrResizeFrame();
        CLayoutFrame::ResizeAllPending();
        glass->GetRect(&seen.dropped);
        const std::string path = folder.Path() + "/layout-cache.txt";
        seen.text = Save(path);
        // The next interface puts it back where its files say, then reads
        // the layout.
        glass->ClearAllPoints(0);
        glass->SetPoint(FRAMEPOINT_TOPLEFT, deck, FRAMEPOINT_TOPLEFT, 0.05f, -0.05f, 1);
        HOSFILE__* file = OsCreateFile(path.c_str(), OS_GENERIC_READ, 0, OS_OPEN_EXISTING, OS_FILE_ATTRIBUTE_NORMAL, 0);
        ASSERT_NE(file, nullptr);
        LoadPlacedFrames(nullptr, file, top);
        OsCloseFile(file);
        CLayoutFrame::ResizeAllPending();
        glass->GetRect(&seen.placed);
    };
    uitest::RunUISession(session);
    EXPECT_NEAR(seen.dropped.minx, 0.35f, 1e-5f);
    EXPECT_NEAR(seen.dropped.maxy, 0.6f - 0.2f, 1e-5f);
    // Saved: the left edge, and the top edge from the top of the screen.
    EXPECT_EQ(seen.text, "Frame: Spyglass\nFrameLevel: 1\nX: 448\nY: -256\n");
    // Read back as the offsets of its top left corner from its parent's.
    EXPECT_NEAR(seen.placed.minx, 0.2f + 0.35f, 1e-5f);
    EXPECT_NEAR(seen.placed.maxy, 0.5f - 0.2f, 1e-5f);
    EXPECT_NEAR(seen.placed.maxx - seen.placed.minx, 0.1f, 1e-5f);
}

}  // namespace
