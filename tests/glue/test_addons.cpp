// The glue screens' add-on list as the glue scripts see it: sorted names
// ignoring case, each add-on's title, state and reason, switched off, and
// deleted with the later indices moving down.

#include "GlueFixture.h"

#include <filesystem>

using namespace gluetest;

namespace {

void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteBytes(path.string(), text);
}

class GlueAddOns : public GlueTest {
protected:
    void SetUp() override {
        GlueTest::SetUp();
        // An install of our own: the test glue interface and four add-ons.
        std::filesystem::path root = m_root.Path();
        std::filesystem::copy(std::filesystem::path(GLUE_TEST_INSTALL), root,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        Write(root / "Interface/AddOns/beta/beta.toc", "## Interface: 26\n");
        Write(root / "Interface/AddOns/Alpha/Alpha.toc", "## Interface: 26\n## Title: Alpha Charts\n");
        Write(root / "Interface/AddOns/Needy/Needy.toc", "## Interface: 26\n## Dependencies: Gone\n");
        Write(root / "Interface/AddOns/Old/Old.toc", "## Interface: 25\n");
        QFile::SetBasePath(m_root.Path().c_str());
        QFile::RebuildHash();
    }
    void TearDown() override {
        ShutdownAddOns(false);
        GlueAddOnsClear();
        GlueTest::TearDown();
    }
};

const char kList[] = "for i = 1, GetNumAddOns() do GlueNote('addon', i, GetAddOnInfo(i)) end";

TEST_F(GlueAddOns, TheListIsSortedAndShowsEachAddOnsState) {
    RunGlueSession([this] {
        ClearGlueLog();
        FrameScript_Execute("GlueNote(GetNumAddOns(), GetCodeInterface())", "test");
        EXPECT_EQ(GlueLog(), "0 26\n");
        ClearGlueLog();
        FrameScript_Execute("LoadAddOns()", "test");
        FrameScript_Execute(kList, "test");
        EXPECT_EQ(GlueLog(),
                  "addon 1 Alpha  Alpha Charts nil 1 1 nil\n"
                  "addon 2 beta beta nil 1 1 nil\n"
                  "addon 3 Needy Needy nil 1 nil DEP_MISSING\n"
                  "addon 4 Old Old nil 1 nil INTERFACE_VERSION\n");

        ClearGlueLog();
        FrameScript_Execute("DisableAddOn(2) GlueNote(GetAddOnInfo(2)) EnableAddOn(2) GlueNote(GetAddOnInfo(2))",
                            "test");
        EXPECT_EQ(GlueLog(), "beta beta nil nil nil DISABLED\nbeta beta nil 1 1 nil\n");

        // Deleting the first: its folder goes and the others move up.
        ClearGlueLog();
        FrameScript_Execute("DeleteAddOn(1)", "test");
        FrameScript_Execute(kList, "test");
        EXPECT_EQ(GlueLog(),
                  "addon 1 beta beta nil 1 1 nil\n"
                  "addon 2 Needy Needy nil 1 nil DEP_MISSING\n"
                  "addon 3 Old Old nil 1 nil INTERFACE_VERSION\n");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_root.Path()) / "Interface/AddOns/Alpha"));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_root.Path()) / "Interface/AddOns/beta/beta.toc"));

        // An index outside the list gives nothing and deletes nothing.
        ClearGlueLog();
        FrameScript_Execute("GlueNote(GetAddOnInfo(9)) DeleteAddOn(0) GlueNote(GetNumAddOns())", "test");
        EXPECT_EQ(GlueLog(), "\n3\n");

        // A reset switches every add-on on again.
        ClearGlueLog();
        FrameScript_Execute("DisableAddOn(1) DisableAddOn(2) ResetAddOns() GlueNote(GetAddOnInfo(1)) "
                            "GlueNote(GetAddOnInfo(2))",
                            "test");
        EXPECT_EQ(GlueLog(), "beta beta nil 1 1 nil\nNeedy Needy nil 1 nil DEP_MISSING\n");
    });
}

}  // namespace
