// Add-ons: tag lines of tables of contents, the install's add-on table and
// its order, the account's disabled list (reset, save, unknown names, the
// account name's check), loadability reasons, load order with dependencies
// and cycles, deleting add-ons without following links, interface versions.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "base/Registry.h"
#include "db/ClientDB.h"
#include "net/NetClient.h"
#include "ui/AddOns.h"

namespace {

using testsupport::TempFolder;

// Checks tag parsing on strings held in memory, then runs the add-on table, disabled list,
// loadability, load order and deletion against real folders. The folder tests share a fixture
// whose temporary folder stands as the install: they write add-ons into it, call Start to rebuild
// the file hash and fill the table, and then query or change that table. Frame and binding loading
// is replaced by callbacks that record paths in one static list, so load order can be compared as
// plain text. The table, imports and file layer outlive a single test, so each fixture test ends
// by taking them down again.
struct TagCase {
    const char* toc;
    const char* locale;
    uint32_t interfaceVersion;
    // The text after the colon is kept as it stands, so "## Title: Lanterns" expects " Lanterns"
    // with its blank. "Folder" means that no title line applied.
    const char* title;
    const char* notes;  // null: none
    std::vector<std::string> deps;
};

// Dependency lines add to one list: "## Dep: A, B" followed by "## Dependencies: C" gives A, B, C,
// without the blank that a title would keep. A localised line wins only for its own locale,
// compared without case ("Title-dede" matches "deDE"). A single # or a tag without a colon changes
// nothing.
const TagCase kTagCases[] = {
    {"## Interface: 26\n## Title: Lanterns\n", "enUS", 26, " Lanterns", nullptr, {}},
    {"##Interface: 25\r\n", "enUS", 25, "Folder", nullptr, {}},
    {"## interface:   31\n", "enUS", 31, "Folder", nullptr, {}},
    {"## Dependencies: Base\n", "enUS", 0, "Folder", nullptr, {"Base"}},
    {"## Dep: A, B\n## Dependencies: C\n", "enUS", 0, "Folder", nullptr, {"A", "B", "C"}},
    {"## Title: Map\n## Title-deDE: Karte\n", "deDE", 0, " Karte", nullptr, {}},
    {"## Title: Map\n## Title-deDE: Karte\n", "enUS", 0, " Map", nullptr, {}},
    {"## Title-dede:Karte\n", "deDE", 0, "Karte", nullptr, {}},
    {"## Notes: Shows tides\n## Notes-frFR: Marees\n", "frFR", 0, "Folder", " Marees", {}},
    {"# Title: comment only\nfile.xml\n## Title\n", "enUS", 0, "Folder", nullptr, {}},
    {"## Title: last line without an end", "enUS", 0, " last line without an end", nullptr, {}},
};

TEST(AddOnTags, TagLinesFillTheRecord) {
    for (const TagCase& c : kTagCases) {
        UIADDON addon;
        // Preset because the reader leaves the title alone when no title line applies; the cases
        // without one expect this value back.
        addon.title = "Folder";
        // The length leaves out the terminator, so the case whose last line has no line end must
        // stop at the length given.
        AddOnReadTags(addon, c.toc, uint32_t(std::strlen(c.toc)), c.locale);
        EXPECT_EQ(addon.interfaceVersion, c.interfaceVersion) << c.toc;
        EXPECT_EQ(addon.title, c.title) << c.toc;
        EXPECT_EQ(addon.hasNotes, c.notes != nullptr) << c.toc;
        // A std::string must not be compared with a null pointer, so the text is checked only
        // where notes are expected.
        if (c.notes) {
            EXPECT_EQ(addon.notes, c.notes) << c.toc;
        }
        EXPECT_EQ(addon.dependencies, c.deps) << c.toc;
    }
}

TEST(AddOnTags, TheFirstInterfaceLineGivesTheDataVersion) {
    const char toc[] = "# main\n## Title: x\n## Interface: 26\n## Interface: 30\nFrames.xml\n";
    // The minus one drops the array's closing NUL from the length. The first of the two interface
    // lines counts, so the answer is 26 and not 30; a text with no such line gives 0.
    EXPECT_EQ(AddOnReadInterfaceVersion(toc, sizeof(toc) - 1), 26u);
    EXPECT_EQ(AddOnReadInterfaceVersion("Frames.xml\n", 11), 0u);
}

class AddOnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops here if no folder was made: with an empty path the tests would build
        // "/Interface/AddOns" at the root of the file system.
        ASSERT_FALSE(m_root.Path().empty());
        CURRENT_LANGUAGE = 0;
        OsSetExePath(m_root.Path().c_str());
        QFile::SetBasePath(m_root.Path().c_str());
        ADDONIMPORTS imports = {};
        imports.createFrames = &RecordToc;
        imports.loadBindings = &RecordBindings;
        AddOnSetImports(&imports);
        // The list is static and keeps its entries from one test to the next.
        s_loaded.clear();
    }
    // The table has to be emptied here, since InitializeAddOns does nothing while it is filled and
    // the next test would see this one's add-ons. m_root is a member, so it is destroyed only
    // after these calls.
    void TearDown() override {
        ShutdownAddOns(false);
        AddOnSetImports(nullptr);
        QFile::Destroy();
        QRegDestroy();
        OsSetExePath(nullptr);
    }
    // Parent folders are made before their children; from the second add-on on, the first two
    // mkdir calls simply fail because the folders exist. The tags must end in a line end, or
    // "Frames.xml" would run into the last tag line.
    void AddOn(const std::string& name, const std::string& tags) {
        std::string dir = m_root.Path() + "/Interface/AddOns/" + name;
        mkdir((m_root.Path() + "/Interface").c_str(), 0755);
        mkdir((m_root.Path() + "/Interface/AddOns").c_str(), 0755);
        mkdir(dir.c_str(), 0755);
        testsupport::WriteBytes(dir + "/" + name + ".toc", tags + "Frames.xml\n");
    }
    // The hash is rebuilt first so that the file layer knows the files written since the last
    // rebuild before the table is filled.
    void Start() {
        QFile::RebuildHash();
        InitializeAddOns();
    }
    // The list's place on disk for the default account, with forward slashes;
    // AddOnDisabledListPath gives the same kind of path with backslashes.
    std::string ListPath() const {
        return m_root.Path() + "/XVR/Account/" + kAddOnDefaultAccount + "/DisabledAddOns.txt";
    }
    static int RecordToc(const char* path, CStatus*) {
        s_loaded.push_back(path);
        return 1;
    }
    // Shares the list with RecordToc; the prefix tells the two apart, so the order between a table
    // of contents and its bindings can be checked as well.
    static void RecordBindings(const char* path, CStatus*) { s_loaded.push_back(std::string("bindings ") + path); }
    static std::vector<std::string> s_loaded;
    // Googletest makes a new fixture object for each test, so each one gets its own folder object.
    TempFolder m_root{"addons"};
};

std::vector<std::string> AddOnTest::s_loaded;

TEST_F(AddOnTest, TheTableListsFoldersWithATableOfContentsInNameOrder) {
    AddOn("Tides", "## Interface: 26\n## Title: Tide Clock\n## Notes: When the sea turns\n");
    AddOn("anchor", "## Interface: 26\n");
    AddOn(".hidden", "## Interface: 26\n");
    mkdir((m_root.Path() + "/Interface/AddOns/NoToc").c_str(), 0755);
    Start();
    std::vector<const char*> names;
    GetAddOns(names);
    ASSERT_EQ(names.size(), 2u);
    // The order ignores case: by byte value "Tides" would come first, as 'T' is 0x54 and 'a' is
    // 0x61.
    EXPECT_STREQ(names[0], "anchor");
    EXPECT_STREQ(names[1], "Tides");
    EXPECT_STREQ(GetAddOnTitle("tides"), " Tide Clock");
    EXPECT_STREQ(GetAddOnNotes("Tides"), " When the sea turns");
    EXPECT_STREQ(GetAddOnTitle("anchor"), "anchor");
    EXPECT_EQ(GetAddOnNotes("anchor"), nullptr);
    // Null means the add-on is not in the table, while a listed add-on without a title line
    // answers with its folder name.
    EXPECT_EQ(GetAddOnTitle("NoToc"), nullptr);
    // A second start does nothing until the table is emptied.
    AddOn("Zephyr", "## Interface: 26\n");
    InitializeAddOns();
    // The same vector is passed again, so a count of 2 also shows that GetAddOns replaces its
    // contents; appending would give 4.
    GetAddOns(names);
    EXPECT_EQ(names.size(), 2u);
    ShutdownAddOns(false);
    Start();
    GetAddOns(names);
    EXPECT_EQ(names.size(), 3u);
}

// The locale set for the table picks the localised lines of the next fill;
// an empty one goes back to the client's locale.
TEST_F(AddOnTest, TheLocaleSetPicksTheLocalisedLines) {
    AddOn("Tides", "## Interface: 26\n## Title: Tide Clock\n## Title-frFR: Horloge des marees\n");
    AddOnSetLocale("frFR");
    Start();
    EXPECT_STREQ(GetAddOnTitle("Tides"), " Horloge des marees");
    ShutdownAddOns(false);
    AddOnSetLocale("");
    Start();
    EXPECT_STREQ(GetAddOnTitle("Tides"), " Tide Clock");
}

TEST_F(AddOnTest, TheDisabledListIsReadResetAndSavedWithInstalledNamesOnly) {
    AddOn("Alpha", "## Interface: 26\n");
    AddOn("Beta", "## Interface: 26\n");
    AddOn("Gamma", "## Interface: 26\n");
    mkdir((m_root.Path() + "/XVR").c_str(), 0755);
    mkdir((m_root.Path() + "/XVR/Account").c_str(), 0755);
    mkdir((m_root.Path() + "/XVR/Account/Default").c_str(), 0755);
    // Covers three forms of entry: a name in another case, a name that is not installed, and a
    // quoted name on a last line without a line end.
    testsupport::WriteBytes(ListPath(), "beta\r\nGone\r\n\"Gamma\"");
    Start();
    EXPECT_FALSE(IsAddOnDisabled("Alpha"));
    EXPECT_TRUE(IsAddOnDisabled("Beta"));
    EXPECT_TRUE(IsAddOnDisabled("Gamma"));
    EXPECT_FALSE(IsAddOnDisabled("Gone"));
    SetAddOnDisabled("Alpha", true);
    SetAddOnDisabled("Beta", false);
    SetAddOnDisabled("Unknown", true);
    // Goes back to the state of the file on disk, so the changes just made to Alpha and Beta are
    // lost.
    ResetDisabledAddOns();
    EXPECT_FALSE(IsAddOnDisabled("Alpha"));
    EXPECT_TRUE(IsAddOnDisabled("Beta"));
    SetAddOnDisabled("Alpha", true);
    ShutdownAddOns(true);
    // Table order, the stored names, CR LF; the uninstalled name is gone
    // and no temporary file is left.
    EXPECT_EQ(testsupport::ReadBytes(ListPath()), "Alpha\r\nBeta\r\nGamma\r\n");
    EXPECT_FALSE(testsupport::Exists(ListPath() + ".tmp"));
    Start();
    EXPECT_TRUE(IsAddOnDisabled("Alpha"));
}

// A name holding a separator, or "..", could lead out of the account folder, so such names and the
// empty one fall back to Default.
TEST_F(AddOnTest, AnAccountNameUnfitForAPathUsesTheDefaultFolder) {
    const char* names[][2] = {
        {"MARINER", "XVR\\Account\\MARINER\\DisabledAddOns.txt"},
        {"..", "XVR\\Account\\Default\\DisabledAddOns.txt"},
        {"..\\..\\Escape", "XVR\\Account\\Default\\DisabledAddOns.txt"},
        {"/etc", "XVR\\Account\\Default\\DisabledAddOns.txt"},
        {"a/b", "XVR\\Account\\Default\\DisabledAddOns.txt"},
        {"", "XVR\\Account\\Default\\DisabledAddOns.txt"},
    };
    for (const auto& n : names) {
        ClientServices_SetAccountName(n[0]);
        char path[520];
        AddOnDisabledListPath(path, sizeof(path));
        EXPECT_STREQ(path, n[1]) << n[0];
    }
    ClientServices_SetAccountName("MARINER");
    AddOn("Alpha", "## Interface: 26\n");
    Start();
    SetAddOnDisabled("Alpha", true);
    // This test makes no XVR folders itself, so saving has to create the whole path down to
    // MARINER.
    ShutdownAddOns(true);
    EXPECT_EQ(testsupport::ReadBytes(m_root.Path() + "/XVR/Account/MARINER/DisabledAddOns.txt"), "Alpha\r\n");
    // The account name outlasts the test; ".." leads back to the Default folder, which ListPath
    // expects.
    ClientServices_SetAccountName("..");
}

TEST_F(AddOnTest, LoadabilityReasonsFollowDependencies) {
    AddOn("Old", "## Interface: 25\n");
    AddOn("Base", "## Interface: 26\n");
    AddOn("Needy", "## Interface: 26\n## Dependencies: Base\n");
    AddOn("Deeper", "## Interface: 26\n## Dep: Needy\n");
    AddOn("OnOld", "## Interface: 26\n## Dep: Old\n");
    AddOn("OnMissing", "## Interface: 26\n## Dep: Nowhere\n");
    AddOn("Ping", "## Interface: 26\n## Dep: Pong\n");
    AddOn("Pong", "## Interface: 26\n## Dep: Ping\n");
    Start();
    struct Case {
        const char* name;
        bool ok;
        // The first is the add-on's own reason, the second that of a direct dependency. OnOld is
        // fine itself but needs Old, so it gives LOADABLE and INTERFACE_VERSION. Both can read
        // LOADABLE on a failure, as for Deeper, so the returned bool decides.
        UIADDON_LOADABLE_REASON reason, dep;
    };
    auto check = [](const Case& c) {
        UIADDON_LOADABLE_REASON r = UIADDON_LOADABLE, d = UIADDON_LOADABLE;
        EXPECT_EQ(IsAddOnLoadable(c.name, r, d), c.ok) << c.name;
        EXPECT_EQ(r, c.reason) << c.name;
        EXPECT_EQ(d, c.dep) << c.name;
    };
    const Case before[] = {
        {"Old", false, UIADDON_INTERFACE_VERSION, UIADDON_LOADABLE},
        {"Nowhere", false, UIADDON_MISSING, UIADDON_LOADABLE},
        {"Needy", true, UIADDON_LOADABLE, UIADDON_LOADABLE},
        {"OnOld", false, UIADDON_LOADABLE, UIADDON_INTERFACE_VERSION},
        {"OnMissing", false, UIADDON_LOADABLE, UIADDON_MISSING},
        {"Ping", true, UIADDON_LOADABLE, UIADDON_LOADABLE},  // the cycle ends
    };
    for (const Case& c : before) {
        check(c);
    }
    SetAddOnDisabled("Base", true);
    const Case after[] = {
        {"Needy", false, UIADDON_LOADABLE, UIADDON_DISABLED},
        // Deeper fails only through Needy's own dependency.
        {"Deeper", false, UIADDON_LOADABLE, UIADDON_LOADABLE},
        {"Base", false, UIADDON_DISABLED, UIADDON_LOADABLE},
    };
    for (const Case& c : after) {
        check(c);
    }
    EXPECT_STREQ(AddOnReasonName(UIADDON_INTERFACE_VERSION), "INTERFACE_VERSION");
}

TEST_F(AddOnTest, LoadingGoesDependenciesFirstAndEndsOnCycles) {
    AddOn("Base", "## Interface: 26\n");
    AddOn("Aft", "## Interface: 26\n## Dep: Base\n");
    AddOn("Bow", "## Interface: 26\n## Dep: Stern\n");
    AddOn("Stern", "## Interface: 26\n## Dep: Bow\n");
    AddOn("Old", "## Interface: 25\n");
    AddOn("Off", "## Interface: 26\n");
    AddOn("OnOff", "## Interface: 26\n## Dep: Off\n");
    testsupport::WriteBytes(m_root.Path() + "/Interface/AddOns/Base/Bindings.xml", "<Bindings/>");
    Start();
    SetAddOnDisabled("Off", true);
    CStatus status;
    LoadAddOns(&status);
    // In table order Aft comes first and pulls in Base, whose bindings follow its table of
    // contents. Bow then asks for Stern, and Stern for Bow, which is already under way, so the
    // cycle ends there and Stern is recorded before Bow. Off, Old and OnOff leave no entry.
    const std::vector<std::string> expected = {
        "Interface\\AddOns\\Base\\Base.toc", "bindings Interface\\AddOns\\Base\\Bindings.xml",
        "Interface\\AddOns\\Aft\\Aft.toc",   "Interface\\AddOns\\Stern\\Stern.toc",
        "Interface\\AddOns\\Bow\\Bow.toc",
    };
    EXPECT_EQ(s_loaded, expected);
    EXPECT_TRUE(LoadAddOn("Bow", &status));  // loaded before: at once
    EXPECT_FALSE(LoadAddOn("Old", &status));
    EXPECT_FALSE(LoadAddOn("OnOff", &status));
    EXPECT_EQ(AddOnFind("OnOff")->loaded, 0);
    // The same count as before shows that neither the repeated load nor the two refused ones
    // reached the callbacks.
    EXPECT_EQ(s_loaded.size(), expected.size());
    char messages[2048];
    status.GetErrorStr(messages, sizeof(messages), STATUS_INFO);
    EXPECT_NE(std::string(messages).find("Loading add-on Aft"), std::string::npos);
}

TEST_F(AddOnTest, DeletingRemovesOnlyTheAddOnFolderAndNeverFollowsLinks) {
    AddOn("Gone", "## Interface: 26\n");
    AddOn("Linked", "## Interface: 26\n");
    AddOn("Swapped", "## Interface: 26\n");
    TempFolder outside("outside");
    // Named to match the link made below, so that Keep would pass for an add-on if the link were
    // followed.
    testsupport::WriteBytes(outside.Path() + "/Keep.toc", "## Interface: 26\n");
    testsupport::WriteBytes(outside.Path() + "/precious.txt", "keep me");
    // An add-on folder that is a link is no add-on.
    std::string link = m_root.Path() + "/Interface/AddOns/Keep";
    ASSERT_EQ(symlink(outside.Path().c_str(), link.c_str()), 0);
    // A link inside an add-on folder points outside too.
    ASSERT_EQ(symlink(outside.Path().c_str(), (m_root.Path() + "/Interface/AddOns/Linked/inner").c_str()), 0);
    Start();
    EXPECT_EQ(AddOnFind("Keep"), nullptr);
    EXPECT_FALSE(DeleteAddOn("Keep"));
    EXPECT_TRUE(DeleteAddOn("Gone"));
    EXPECT_FALSE(testsupport::Exists(m_root.Path() + "/Interface/AddOns/Gone"));
    EXPECT_EQ(AddOnFind("Gone"), nullptr);
    // The folder goes together with the link inside it, but the link's target is left alone.
    EXPECT_TRUE(DeleteAddOn("Linked"));
    EXPECT_EQ(testsupport::ReadBytes(outside.Path() + "/precious.txt"), "keep me");
    // A folder swapped for a link after it was listed is not followed.
    std::string swapped = m_root.Path() + "/Interface/AddOns/Swapped";
    // rmdir removes only empty folders, so the table of contents goes first. Swapped was listed by
    // Start and is still in the table when its folder becomes a link.
    ASSERT_EQ(unlink((swapped + "/Swapped.toc").c_str()), 0);
    ASSERT_EQ(rmdir(swapped.c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), swapped.c_str()), 0);
    EXPECT_FALSE(DeleteAddOn("Swapped"));
    EXPECT_EQ(testsupport::ReadBytes(outside.Path() + "/precious.txt"), "keep me");
    EXPECT_FALSE(DeleteAddOn("Unknown"));
    EXPECT_FALSE(DeleteAddOn("../Interface"));
    EXPECT_TRUE(testsupport::Exists(m_root.Path() + "/Interface/AddOns"));
}

TEST_F(AddOnTest, TheDataVersionIsReadAgainAfterTheInterfaceFilesGo) {
    // This is the version the tables of contents in these tests are measured against: 26 matches
    // and 25 is refused.
    EXPECT_EQ(GetCodeInterfaceVersion(), 26u);
    mkdir((m_root.Path() + "/Interface").c_str(), 0755);
    mkdir((m_root.Path() + "/Interface/FrameXML").c_str(), 0755);
    testsupport::WriteBytes(m_root.Path() + "/Interface/FrameXML/FrameXML.toc", "## Interface: 26\nFrames.xml\n");
    QFile::RebuildHash();
    EXPECT_EQ(GetDataInterfaceVersion(), 26u);
    DeleteInterfaceFiles();
    EXPECT_FALSE(testsupport::Exists(m_root.Path() + "/Interface/FrameXML"));
    mkdir((m_root.Path() + "/Interface/FrameXML").c_str(), 0755);
    testsupport::WriteBytes(m_root.Path() + "/Interface/FrameXML/FrameXML.toc", "## Interface: 27\n");
    QFile::RebuildHash();
    // Gives 27 only if the 26 read earlier is not kept past DeleteInterfaceFiles.
    EXPECT_EQ(GetDataInterfaceVersion(), 27u);
    DeleteInterfaceFiles();
}

}  // namespace
