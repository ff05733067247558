/*
 * Checks that strings with equal text share one counted representation kept by a global manager,
 * and that it disappears with its last reference. RepCount walks the manager's list to make this
 * visible. The manager appears when text is first stored, and the fixture destroys it after each
 * test, once the strings local to the test body are gone.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Error.h"
#include "base/RCString.h"

namespace {

// Number of representations in the manager.
int RepCount() {
    // Reads the static pointer directly, as it is null while no manager exists; that case counts
    // as 0.
    CStringManager* m = CStringManager::s_stringManager;
    int n = 0;
    if (m) {
        for (CStringRep* r = m->Head(); r; r = m->Next(r)) {
            ++n;
        }
    }
    return n;
}

class RCStringTest : public testing::Test {
protected:
    void TearDown() override { CStringManager::DestroyManager(); }
};

}  // namespace

TEST_F(RCStringTest, EqualTextsShareOneRepresentation) {
    // Allocated with new so that the test decides when each reference ends.
    auto* a = new RCString;
    auto* b = new RCString;
    a->Copy("Frame");
    std::string same = "Frame";  // a different buffer with the same text
    b->Copy(same.c_str());
    ASSERT_EQ(a->Rep(), b->Rep());
    EXPECT_EQ(a->Rep()->m_refCount, 2);
    EXPECT_NE(a->GetString(), same.c_str());  // the manager keeps its own copy
    EXPECT_EQ(RepCount(), 1);

    delete a;
    EXPECT_STREQ(b->GetString(), "Frame");
    EXPECT_EQ(b->Rep()->m_refCount, 1);
    delete b;
    EXPECT_EQ(RepCount(), 0);
    // A lookup by text gives null once the representation is gone.
    EXPECT_EQ(CStringManager::Get()->Ptr("Frame"), nullptr);
}

TEST_F(RCStringTest, CaseAndSlashVariantsAreDistinct) {
    RCString a, b, c, d;
    a.Copy("Frame");
    b.Copy("FRAME");
    c.Copy("a/b");
    d.Copy("a\\b");
    // Sharing needs an exact match: letter case and slash direction are both kept.
    EXPECT_NE(a.Rep(), b.Rep());
    EXPECT_NE(c.Rep(), d.Rep());
    EXPECT_STREQ(static_cast<const char*>(b), "FRAME");
    EXPECT_STREQ(d.GetString(), "a\\b");
    EXPECT_EQ(RepCount(), 4);
}

TEST_F(RCStringTest, NullStringAndReassignment) {
    RCString s;
    EXPECT_EQ(s.GetString(), nullptr);
    // An unset string refers to a common null representation, which RepCount does not include.
    EXPECT_EQ(s.Rep(), RCString::NullString().Rep());
    s.Copy("x");
    EXPECT_STREQ(s.GetString(), "x");
    s.Copy(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.GetString(), nullptr);
    EXPECT_EQ(RepCount(), 0);  // "x" lost its last reference

    RCString t;
    t.Copy("shared");
    RCString u(t);
    RCString v;
    v = u;
    EXPECT_EQ(t.Rep()->m_refCount, 3);
    v.Copy(v);  // into itself: raised before released
    EXPECT_EQ(v.Rep()->m_refCount, 3);
    EXPECT_STREQ(v.GetString(), "shared");
    v.Copy("other");
    EXPECT_EQ(t.Rep()->m_refCount, 2);
    EXPECT_EQ(RepCount(), 2);
}

TEST_F(RCStringTest, DestroyManagerDeletesTheRestAndComesBack) {
    {
        RCString a;
        a.Copy("before");
        a.Copy(static_cast<const char*>(nullptr));
    }
    // The string has left its scope, so none refers to a representation when the manager goes.
    CStringManager::DestroyManager();
    EXPECT_EQ(CStringManager::s_stringManager, nullptr);
    RCString b;
    b.Copy("after");
    EXPECT_NE(CStringManager::s_stringManager, nullptr);
    EXPECT_EQ(RepCount(), 1);
    b.Copy(static_cast<const char*>(nullptr));
}

TEST(RCStringDeathTest, LengthLimit) {
    QErrMacSetAssertOptions(QERR_OPT_STDERR);
    // The limit includes the terminator: MAX_RCSTRING_LENGTH - 1 characters are accepted, one more
    // is fatal.
    std::string longest(MAX_RCSTRING_LENGTH - 1, 'a');
    {
        RCString s;
        s.Copy(longest.c_str());
        EXPECT_EQ(std::string(s.GetString()), longest);
    }
    std::string tooLong(MAX_RCSTRING_LENGTH, 'a');
    // The pattern includes the source position the assertion reports, so moving that assertion
    // breaks this check.
    EXPECT_EXIT(
        {
            RCString s;
            s.Copy(tooLong.c_str());
        },
        testing::ExitedWithCode(1), "Line: +155.*MAX_RCSTRING_LENGTH");
    // This test has no fixture to destroy the manager for it.
    CStringManager::DestroyManager();
}
