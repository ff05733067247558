/*
 * Checks a profile reader that loads files of bracketed sections and key=value lines, then finds
 * values by section, key and position in a comma-separated list. The fixture opens one profile per
 * test; a test writes a file, reads it into the profile, and fetches values as text or integers.
 * Reading another file adds to the same profile. One test sets values through the internal
 * interface, and the death test covers null arguments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/Profile.h"

namespace {

// A profile file written for one test into a private folder (absolute path).
class ProfileTest : public testing::Test {
protected:
    // If the folder path is empty, the assertion skips the test body with m_profile still null.
    // TearDown runs all the same, which works because ProfileClose accepts null.
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty());
        m_profile = ProfileCreate();
    }
    void TearDown() override { ProfileClose(m_profile); }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = m_dir + "/" + name;
        testsupport::WriteBytes(path, text);
        return path;
    }
    // Returns a marker for a missing value, so that it differs from one that is present but empty.
    // The buffer starts as junk to prove that a failed lookup clears it.
    std::string Text(const char* section, const char* key, uint32_t index = 0) {
        char buf[64] = "junk";
        if (!ProfileGetValue(m_profile, section, key, buf, sizeof buf, index)) {
            EXPECT_STREQ(buf, "") << "a missing value leaves an empty buffer";
            return "<missing>";
        }
        return buf;
    }

    // Must be declared before m_dir: members are initialized in declaration order, and m_dir binds
    // to the path of this object.
    testsupport::TempFolder m_temp{"profile_test"};
    const std::string& m_dir = m_temp.Path();
    void* m_profile = nullptr;
};

}  // namespace

TEST_F(ProfileTest, SectionsKeysAndComments) {
    // The text mixes CRLF and LF endings and its last line has none, so a carriage return left in
    // a value would fail the comparisons below.
    const std::string path = Write("Zyn.ini",
                                   "early=dropped\r\n"
                                   "[Zyn Config]\r\n"
                                   "Region=US\r\n"
                                   "Language='enUS'\r\n"
                                   "key = value\r\n"
                                   "// a=b\r\n"
                                   "no equals sign\r\n"
                                   "[Broken\r\n"
                                   "after=broken\r\n"
                                   "[Other] trailing text\n"
                                   "Path/Name=42\n"
                                   "last=no newline");
    ASSERT_EQ(ProfileReadFile(m_profile, path.c_str()), 1);
    EXPECT_EQ(Text("Zyn Config", "Region"), "US");
    EXPECT_EQ(Text("zyn config", "REGION"), "US");    // names ignore case
    EXPECT_EQ(Text("Zyn Config", "key "), " value");  // nothing is trimmed
    EXPECT_EQ(Text("Zyn Config", "key"), "<missing>");
    // The line holds an equals sign, yet it is skipped as a comment and does not become a key
    // named "// a".
    EXPECT_EQ(Text("Zyn Config", "// a"), "<missing>");
    EXPECT_EQ(Text("Zyn Config", "no equals sign"), "<missing>");
    EXPECT_EQ(Text("Zyn Config", "early"), "<missing>");
    EXPECT_EQ(Text("Zyn Config", "after"), "broken");  // the abandoned section left this one current
    EXPECT_EQ(Text("Broken", "after"), "<missing>");
    EXPECT_EQ(Text("other", "path/NAME"), "42");
    EXPECT_EQ(Text("Other", "last"), "no newline");
    EXPECT_EQ(Text("Missing", "Region"), "<missing>");
}

TEST_F(ProfileTest, ListsAndIntegers) {
    const std::string path = Write("lists.ini",
                                   "[A]\n"
                                   "quoted=\"x,y\",z\n"
                                   "empty=a,,b\n"
                                   "trailing=a,\n"
                                   "code='US'\n"
                                   "code4='enUS'\n"
                                   "number=42\n"
                                   "negative=-7,'ab'\n");
    ASSERT_EQ(ProfileReadFile(m_profile, path.c_str()), 1);
    // Quotes keep the comma inside one value and are themselves removed.
    EXPECT_EQ(Text("A", "quoted", 0), "x,y");
    EXPECT_EQ(Text("A", "quoted", 1), "z");
    EXPECT_EQ(Text("A", "quoted", 2), "<missing>");
    EXPECT_EQ(Text("A", "empty", 0), "a");
    EXPECT_EQ(Text("A", "empty", 1), "");
    EXPECT_EQ(Text("A", "empty", 2), "b");
    // Nothing after the last comma means no further value, whereas two commas in a row do hold an
    // empty one at index 1 above.
    EXPECT_EQ(Text("A", "trailing", 1), "<missing>");

    // Text in single quotes reads as an integer built from its character codes, the first in the
    // highest place: 'US' is 0x55 and 0x53, giving 0x5553, and 'enUS' fills all four bytes.
    struct Case {
        const char* key;
        uint32_t index;
        int found;
        int32_t value;
    } cases[] = {
        {"code", 0, 1, 0x5553}, {"code4", 0, 1, 0x656E5553}, {"number", 0, 1, 42}, {"number", 1, 0, 0},
        {"negative", 0, 1, -7}, {"negative", 1, 1, 0x6162},  {"nothing", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The starting value shows that a failed lookup writes 0 to the output and does not leave
        // it alone.
        int32_t v = 12345;
        EXPECT_EQ(ProfileGetValue(m_profile, "a", c.key, &v, c.index), c.found) << c.key;
        EXPECT_EQ(v, c.value) << c.key << " " << c.index;
    }
}

TEST_F(ProfileTest, MissingFileNamesWithBlanksAndCutValues) {
    // A file that cannot be found gives 0, and the profile can still be queried and loaded
    // afterwards.
    EXPECT_EQ(ProfileReadFile(m_profile, (m_dir + "/absent.ini").c_str()), 0);
    EXPECT_EQ(Text("A", "b"), "<missing>");

    const std::string path = Write("cut.ini", "[S]\nlong=abcdefgh\n");
    // Blanks and line ends after the path are ignored when the file is opened.
    ASSERT_EQ(ProfileReadFile(m_profile, (path + " \t\r\n").c_str()), 1);
    // Four bytes hold three characters and the terminator. The lookup still returns 1, so the
    // result does not tell a caller that the value was cut.
    char buf[4];
    EXPECT_EQ(ProfileGetValue(m_profile, "S", "long", buf, sizeof buf, 0), 1);
    EXPECT_STREQ(buf, "abc");

    // A second file adds to what the profile holds.
    const std::string more = Write("more.ini", "[S]\nlong=second\n[T]\nk=v\n");
    ASSERT_EQ(ProfileReadFile(m_profile, more.c_str()), 1);
    // The same section and key in the second file extend the list, so its value follows the first
    // file's at index 1.
    EXPECT_EQ(Text("S", "long", 1), "second");
    EXPECT_EQ(Text("T", "k"), "v");
}

TEST_F(ProfileTest, SetValueCopiesAndReplaces) {
    using ProfileInternal::ISetValue;
    const std::string path = Write("set.ini", "[S]\nk=one,two\n");
    ASSERT_EQ(ProfileReadFile(m_profile, path.c_str()), 1);
    ProfileInternal::PROFILE* p = ProfileInternal::FromHandle(m_profile);
    std::string outside = "three";
    // The fourth argument chooses between adding and replacing. False puts "three" at index 2,
    // after "one" and "two"; true, further down, leaves "only" as the single value.
    ASSERT_EQ(ISetValue(p, "S", "k", outside.c_str(), false, true), 1);
    outside[0] = 'X';  // the profile holds its own copy of outside text
    EXPECT_EQ(Text("S", "k", 2), "three");
    ASSERT_EQ(ISetValue(p, "S", "k", "only", true, false), 1);
    EXPECT_EQ(Text("S", "k", 0), "only");
    EXPECT_EQ(Text("S", "k", 1), "<missing>");
    for (int i = 0; i < 2000; ++i) {  // enough copies to need more blocks
        ASSERT_EQ(ISetValue(p, "New", "k", "0123456789", false, false), 1);
    }
    // Index 1999 is the last of the 2000 additions, so finding it shows that the list stayed whole
    // as storage grew.
    EXPECT_EQ(Text("new", "K", 1999), "0123456789");
}

TEST(ProfileDeathTest, NullArgumentsAreFatal) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    void* profile = ProfileCreate();
    int32_t v = 0;
    char buf[8];
    // Each call dies in a child process, so the profile stays usable for the next one. The pattern
    // names the refused argument, and " +" allows for any run of spaces before it.
    EXPECT_EXIT(ProfileReadFile(profile, nullptr), testing::ExitedWithCode(1), "Assertion: +path");
    EXPECT_EXIT(ProfileGetValue(profile, nullptr, "k", &v, 0), testing::ExitedWithCode(1), "Assertion: +section");
    EXPECT_EXIT(ProfileGetValue(profile, "s", nullptr, buf, sizeof buf, 0), testing::ExitedWithCode(1),
                "Assertion: +key");
    // A bare nullptr has no type to select the integer overload, so the cast does.
    EXPECT_EXIT(ProfileGetValue(profile, "s", "k", static_cast<int32_t*>(nullptr), 0), testing::ExitedWithCode(1),
                "Assertion: +value");
    // The children's exits did not close the profile in this process.
    ProfileClose(profile);
    ProfileClose(nullptr);
}
