/*
 * Exercises a registry-style store that keeps values in memory and writes them to text files at
 * shutdown. The fixture points both preference folders into a temporary one, and QRegDestroy in
 * the middle of a test plays the part of a shutdown, after which the next load has to read the
 * file again. Each typed entry takes two lines: a type mark with scope, key and name, then the
 * value. The tests compare whole files byte for byte, so entry order and escaping are part of what
 * they fix.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Registry.h"

namespace {

using testsupport::Exists;
using testsupport::ListNames;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a temporary folder the paths below would start at the file system's root. A
        // fatal failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(m_temp.Path().empty());
        m_user = m_temp.Path() + "/config/vaelmoor";
        m_shared = m_temp.Path() + "/share/Shared";
        QRegSetPreferencesDirectories(m_user.c_str(), m_shared.c_str());
    }
    // The order matters: QRegDestroy writes what is still in memory, so the folders may go back to
    // the defaults only afterwards. The other way round, test values could land in the real user's
    // preferences.
    void TearDown() override {
        QRegDestroy();
        QRegSetPreferencesDirectories(nullptr, nullptr);
    }
    // The word is the first part of a key, since that alone picks the file: both A\B and A\C are
    // stored in the file for A.
    std::string UserFile(const char* word) const { return m_user + "/com.korvesta." + word + ".prefs"; }

    testsupport::TempFolder m_temp{"registry"};
    std::string m_user;
    std::string m_shared;
};

}  // namespace

TEST_F(RegistryTest, AnIntegerIsWrittenAtShutdownInAFolderThatIsNotWorldWritable) {
    mode_t old = umask(0);  // even a permissive umask must not make it 0777
    EXPECT_TRUE(QRegSaveValue("A\\B", "V", 0, 1));
    EXPECT_FALSE(Exists(UserFile("A")));  // nothing is written before shutdown
    QRegDestroy();
    // Restored before the checks, so a failing one cannot leave the open umask to later tests.
    umask(old);
    EXPECT_EQ(ReadBytes(UserFile("A")), "#Current User\\A\\B\\V\n1\n");
    struct stat st;
    ASSERT_EQ(stat(m_user.c_str(), &st), 0);
    // The mask 0777 drops the file type bits that st_mode also holds. With a umask of 0, the 0755
    // must come from the mode the store itself asks for.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The whole listing is compared, which would also reveal a leftover helper file.
    EXPECT_EQ(ListNames(m_user), (std::vector<std::string>{"com.korvesta.A.prefs"}));

    uint32_t v = 0;
    EXPECT_TRUE(QRegLoadValue("A\\B", "V", 0, &v));  // read back from the file
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(QRegSaveValue("A\\C", "Neg", 0, 0xFFFFFFFEu));
    QRegDestroy();
    // The mark # stands for an integer, written as signed decimal, so 0xFFFFFFFE becomes -2. The
    // entry read from the file earlier is written again ahead of the new one.
    EXPECT_EQ(ReadBytes(UserFile("A")), "#Current User\\A\\B\\V\n1\n#Current User\\A\\C\\Neg\n-2\n");
}

TEST_F(RegistryTest, StringsAreEscapedAndReadBackUnchanged) {
    struct Case {
        const char* value;
        // The stored form. A percent sign is doubled, and other special bytes become hex digits
        // between two percent signs, so a line feed turns into %0A% and cannot break the two-line
        // layout.
        const char* line;
    };
    // A run of hex digits swallows a single plain byte but ends before two: 01 A 02 gives
    // %014102%, while 01 A B gives %01%AB. The literals are split because a hex escape in C++
    // would otherwise take the following A as one more digit.
    const Case cases[] = {
        {"50%\nrest", "50%%%0A%rest"},
        {"\x01"
         "A\x02",
         "%014102%"},  // one plain byte between special ones stays in the run
        {"\x01"
         "AB",
         "%01%AB"},
        {"plain text ~", "plain text ~"},
        {"\xC3\xA9t\xC3\xA9", "%C3A974C3A9%"},
        {"", ""},
    };
    std::string expected;
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "S" + std::to_string(i++);
        ASSERT_TRUE(QRegSaveString("Str", name.c_str(), 0, c.value));
        expected += "$Current User\\Str\\" + name + "\n" + c.line + "\n";
    }
    QRegDestroy();
    EXPECT_EQ(ReadBytes(UserFile("Str")), expected);

    i = 0;
    for (const Case& c : cases) {
        std::string name = "s" + std::to_string(i++);  // names ignore case
        // Prefilled so that the case with the empty value proves a terminator is written.
        char buf[64] = "junk";
        ASSERT_TRUE(QRegLoadString("STR", name.c_str(), 0, buf, sizeof(buf))) << name;
        EXPECT_STREQ(buf, c.value);
    }
    // Room for three characters and the terminator: the text is cut, yet the load still reports
    // success.
    char small[4];
    ASSERT_TRUE(QRegLoadString("Str", "S3", 0, small, sizeof(small)));
    EXPECT_STREQ(small, "pla");
}

TEST_F(RegistryTest, HandWrittenValueLines) {
    // The store makes its folder only when it writes, so a test that plants a file has to create
    // the folder itself.
    ASSERT_EQ(system(("mkdir -p '" + m_user + "'").c_str()), 0);
    WriteBytes(UserFile("K"),
               "$Current User\\K\\Hex\n%4g%\n"  // an unrecognised digit counts as 0
               "$Current User\\K\\Pct\n%%a%%\n"
               "#Current User\\K\\Num\n-7\n"
               "#current user\\k\\NUM\n3\n"  // the same entry again: the first one read stands
               "@Current User\\K\\Raw\n%0001%zz\n"
               "$Current User\\K\\Last\nno line feed");
    char buf[32];
    ASSERT_TRUE(QRegLoadString("K", "Hex", 0, buf, sizeof(buf)));
    // The digits 4 and g read as 4 and 0, and byte 0x40 is the at sign.
    EXPECT_STREQ(buf, "@");
    ASSERT_TRUE(QRegLoadString("K", "Pct", 0, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "%a%");
    ASSERT_TRUE(QRegLoadString("K", "Last", 0, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "no line feed");
    uint32_t v = 0;
    ASSERT_TRUE(QRegLoadValue("K", "Num", 0, &v));
    EXPECT_EQ(static_cast<int32_t>(v), -7);
    // Type mismatches give false; raw bytes are kept but never returned.
    EXPECT_FALSE(QRegLoadValue("K", "Hex", 0, &v));
    EXPECT_FALSE(QRegLoadString("K", "Num", 0, buf, sizeof(buf)));
    EXPECT_FALSE(QRegLoadString("K", "Raw", 0, buf, sizeof(buf)));
    QRegDestroy();
    // The file is written anew from memory rather than patched: Hex comes back in its plain form,
    // the duplicate Num is gone, and the last line gains its line feed. Raw has to keep its exact
    // text.
    EXPECT_EQ(ReadBytes(UserFile("K")),
              "$Current User\\K\\Hex\n@\n"
              "$Current User\\K\\Pct\n%%a%%\n"
              "#Current User\\K\\Num\n-7\n"
              "@Current User\\K\\Raw\n%0001%zz\n"
              "$Current User\\K\\Last\nno line feed\n");
}

TEST_F(RegistryTest, MemoryWinsOverTheFileAndUnaskedValuesSurviveTheRewrite) {
    ASSERT_EQ(system(("mkdir -p '" + m_user + "'").c_str()), 0);
    WriteBytes(UserFile("Game"), "#Current User\\Game\\Level\n5\n$Current User\\Game\\Name\nold\n");
    ASSERT_TRUE(QRegSaveValue("Game", "Level", 0, 9));
    ASSERT_TRUE(QRegSaveString("Game\\Sub", "New", 0, "n"));
    uint32_t v = 0;
    ASSERT_TRUE(QRegLoadValue("game", "level", 0, &v));
    EXPECT_EQ(v, 9u);
    QRegDestroy();
    // Name was never loaded or saved by the test, but the rewrite replaces the whole file, so it
    // has to be carried over.
    EXPECT_EQ(ReadBytes(UserFile("Game")),
              "#Current User\\Game\\Level\n9\n$Current User\\Game\\Name\nold\n"
              "$Current User\\Game\\Sub\\New\nn\n");
    // The key Game\Sub gets no file of its own.
    EXPECT_EQ(ListNames(m_user), (std::vector<std::string>{"com.korvesta.Game.prefs"}));
}

TEST_F(RegistryTest, ScopesUseTheirOwnFolders) {
    ASSERT_TRUE(QRegSaveValue("K", "V", 0, 1));
    ASSERT_TRUE(QRegSaveValue("K", "V", QREG_SCOPE_LOCAL_MACHINE, 2));
    // With both scope bits set, the local machine bit loses: the value lands in the other folder
    // and the 2 saved above stays.
    ASSERT_TRUE(QRegSaveValue("K", "V", QREG_SCOPE_SKYRELAY | QREG_SCOPE_LOCAL_MACHINE, 3));
    ASSERT_TRUE(QRegSaveValue("K", "V", 0x100, 4));  // other bits: the user scope
    uint32_t v = 0;
    ASSERT_TRUE(QRegLoadValue("K", "V", 0, &v));
    // The 4 replaced the 1 saved first, because an unknown scope bit leads to the same entry as
    // scope 0.
    EXPECT_EQ(v, 4u);
    QRegDestroy();
    EXPECT_EQ(ReadBytes(UserFile("K")), "#Current User\\K\\V\n4\n");
    EXPECT_EQ(ReadBytes(m_shared + "/Korvesta/com.korvesta.K.prefs"), "#Local Machine\\K\\V\n2\n");
    EXPECT_EQ(ReadBytes(m_shared + "/Skyrelay/com.korvesta.K.prefs"), "#Skyrelay\\K\\V\n3\n");
    struct stat st;
    ASSERT_EQ(stat((m_shared + "/Korvesta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0002, 0u);  // not world-writable
}

TEST_F(RegistryTest, MissingFilesCreateNothingAndUntypedFilesAreRemoved) {
    uint32_t v = 0;
    char buf[8];
    EXPECT_FALSE(QRegLoadValue("Nope", "V", 0, &v));
    EXPECT_FALSE(QRegLoadString("Nope", "S", 0, buf, sizeof(buf)));
    QRegDestroy();
    // A load that finds nothing must not leave an empty folder or file behind.
    EXPECT_FALSE(Exists(m_user));

    ASSERT_EQ(system(("mkdir -p '" + m_user + "'").c_str()), 0);
    WriteBytes(UserFile("Old"), "!Current User\\Old\\A\n?Current User\\Old\\B\n");
    EXPECT_FALSE(QRegLoadValue("Old", "A", 0, &v));
    QRegDestroy();
    // Neither entry has a type that is kept, so nothing is left to write and the file goes. Its
    // folder stays, as the next check shows.
    EXPECT_FALSE(Exists(UserFile("Old")));
    EXPECT_TRUE(ListNames(m_user).empty());
}

// Does without the fixture because it looks at the default folders, which the fixture would
// replace.
TEST(RegistryFolders, FollowXdgVariables) {
    QRegSetPreferencesDirectories(nullptr, nullptr);
    // Folders are found once per run; only check their shape.
    std::string user = GetCurrentUserPreferencesDirectory();
    std::string shared = GetGlobalPreferencesDirectory();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The variable counts only when it holds an absolute path; otherwise the folder falls back to
    // .config under HOME.
    if (config != nullptr && config[0] == '/') {
        EXPECT_EQ(user, std::string(config) + "/vaelmoor");
    } else {
        EXPECT_EQ(user, std::string(std::getenv("HOME")) + "/.config/vaelmoor");
    }
    // Only the tail is compared, since the part before it depends on the machine.
    EXPECT_EQ(shared.substr(shared.size() - std::string("/vaelmoor/Shared").size()), "/vaelmoor/Shared");
    char entry[1024];
    char path[1024];
    CreateKey("Vaelmoor\\Client", "SendErrorLogs", 0, entry, path);
    EXPECT_STREQ(entry, "Current User\\Vaelmoor\\Client\\SendErrorLogs");
    // The entry name holds the full key, while the file name uses only its first word.
    EXPECT_EQ(std::string(path), user + "/com.korvesta.Vaelmoor.prefs");
}
