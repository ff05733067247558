// Applying a downloaded patch: a signed archive is unpacked inside the
// install folder and its program started; an unsigned archive, one signed
// by another key, and one naming paths outside the install folder are
// refused with the patch failure, nothing written outside the install.

#include "GlueFixture.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../net/NetTestServers.h"
#include "net/Herald.h"
#include "tools/kafwrite/KafWriter.h"

using namespace gluetest;

namespace {

namespace fs = std::filesystem;

// Selects what PatchBytes appends: Good signs with the pair whose public key SetUp writes into the
// install, OtherKey with a pair from a different seed, and None leaves the archive bare.
enum class Signing { Good, None, OtherKey };

// One archive and its expected outcome. The list text becomes the archive's prepatch.lst, and
// applied picks which branch of expectations the test checks.
struct PATCHCASE {
    const char* name;
    Signing signing;
    const char* list;
    bool applied;
};

// The script writes "ran" into a file named by its first argument, in the script's own folder. Run
// as "Tools\run.sh marker" it creates Tools/marker, which proves both that it started and that its
// argument arrived.
const char kRun[] = "#!/bin/sh\necho ran > \"$(dirname \"$0\")/$1\"\n";

// The applied case must stay first, because the download test below serves kCases[0] as its patch.
const PATCHCASE kCases[] = {
    {"signed", Signing::Good,
     "extract Tools\\hello.txt\r\nextract Tools\\run.sh\r\n# a comment\r\nexecute Tools\\run.sh marker\r\n", true},
    {"unsigned", Signing::None, "extract Tools\\hello.txt\r\n", false},
    {"signed by another key", Signing::OtherKey, "extract Tools\\hello.txt\r\n", false},
    {"a name above the install", Signing::Good, "extract Tools\\hello.txt\r\nextract ..\\outside.txt\r\n", false},
    {"an absolute name", Signing::Good, "extract /tmp/glue-absolute.txt\r\n", false},
    {"through a link out of the install", Signing::Good, "extract Linked\\inside.txt\r\n", false},
    {"a program that is no safe name", Signing::Good, "execute /bin/sh -c true\r\n", false},
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Gives every test a writable copy of the test install with a known public key in it, and a second
// folder outside the install where stray writes would show.
class GluePatch : public GlueTest {
protected:
    void SetUp() override {
        GlueTest::SetUp();
        ASSERT_GE(sodium_init(), 0);
        fs::copy(fs::path(GLUE_TEST_INSTALL), Root(), fs::copy_options::recursive | fs::copy_options::skip_existing);
        uint8_t seed[crypto_sign_SEEDBYTES];
        // Fixed seeds give the same key pairs on every run. The two formulas differ from the first
        // byte (3 against 5), so the pairs differ too; values past 255 wrap in the cast.
        for (size_t i = 0; i < sizeof seed; ++i) {
            seed[i] = uint8_t(i * 7 + 3);
            m_otherSeed[i] = uint8_t(i * 11 + 5);
        }
        crypto_sign_seed_keypair(m_public, m_secret, seed);
        // Two hex digits for each key byte plus the terminator: 32 bytes need 65 characters.
        char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, m_public, sizeof m_public);
        testsupport::WriteBytes((Root() / "PatchKey.pub").string(), std::string(hex) + "\n");
        fs::create_directories(Outside());
        // The name "Linked" looks like a plain folder of the install but resolves outside it, so a
        // check of the name's text alone would let "Linked\inside.txt" through.
        fs::create_directory_symlink(Outside(), Root() / "Linked");
        QFile::SetBasePath(m_root.Path().c_str());
        // Rebuilt last, once the copied install, the key file and the link are all in place.
        QFile::RebuildHash();
    }

    fs::path Root() const { return fs::path(m_root.Path()); }
    fs::path Outside() const { return fs::path(m_outside.Path()) / "elsewhere"; }

    // Writes the patch archive of a case where the client downloads it.
    void WritePatch(const PATCHCASE& c) {
        std::vector<uint8_t> bytes = PatchBytes(c);
        testsupport::WriteBytes((Root() / GluePatchFileName()).string(), std::string(bytes.begin(), bytes.end()));
    }

    // The patch archive of a case, signed as the case says.
    std::vector<uint8_t> PatchBytes(const PATCHCASE& c) {
        // Every archive holds all of these files, whatever its list names, so a refusal cannot
        // come from a missing entry. The text "escaped" marks the ones that must not be written.
        std::vector<KafWriteFile> files = {
            {"prepatch.lst", Bytes(c.list)},
            {"Tools\\hello.txt", Bytes("fair winds")},
            {"Tools\\run.sh", Bytes(kRun)},
            {"..\\outside.txt", Bytes("escaped")},
            {"/tmp/glue-absolute.txt", Bytes("escaped")},
            {"Linked\\inside.txt", Bytes("escaped")},
        };
        std::string error;
        // The writer produces a file, so the archive goes through a temporary one that is removed
        // again before the client looks at the folder.
        std::string plain = (Root() / "plain.kaf").string();
        std::vector<uint8_t> bytes;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(KafWriteArchive(plain, files, KafWriteOptions{}, &error)) << error;
        EXPECT_TRUE(KafReadFile(plain, &bytes));
        fs::remove(plain);
        if (c.signing != Signing::None) {
            uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
            if (c.signing == Signing::OtherKey) {
                crypto_sign_seed_keypair(pk, sk, m_otherSeed);
            } else {
                std::memcpy(sk, m_secret, sizeof sk);
            }
            uint8_t signature[crypto_sign_BYTES];
            // The signature covers the archive bytes alone, so it has to be made before anything
            // is appended to them.
            crypto_sign_detached(signature, nullptr, bytes.data(), bytes.size(), sk);
            bytes.insert(bytes.end(), signature, signature + sizeof signature);
            const char mark[] = "ZYNSIG01";
            // Eight bytes, leaving out the string's terminator. The signed file is the archive,
            // then the 64-byte signature, then this mark: 72 bytes more than the plain archive.
            bytes.insert(bytes.end(), mark, mark + 8);
        }
        return bytes;
    }

    uint8_t m_public[crypto_sign_PUBLICKEYBYTES];
    uint8_t m_secret[crypto_sign_SECRETKEYBYTES];
    uint8_t m_otherSeed[crypto_sign_SEEDBYTES];
    testsupport::TempFolder m_outside{"glueoutside"};
};

// Permission bits of a file, or 0 when it cannot be examined, so a missing file fails a comparison
// with 0644 or 0755.
uint32_t ModeOf(const fs::path& path) {
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 ? uint32_t(st.st_mode & 0777) : 0;
}

TEST_F(GluePatch, OnlyASignedArchiveIsAppliedAndOnlyInsideTheInstall) {
    for (const PATCHCASE& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases share one install. Without this, hello.txt and marker from the applied case
        // would still be there when the refused ones are checked.
        fs::remove_all(Root() / "Tools");
        WritePatch(c);
        // A fatal failure inside a helper returns from that helper alone, so it has to be looked
        // for here to stop the test.
        ASSERT_FALSE(HasFatalFailure());
        RunGlueSession([&] {
            ClearGlueLog();
            FrameScript_Execute("PatchDownloadApply()", "test");
            if (c.applied) {
                EXPECT_EQ(GlueLog(), "");
                EXPECT_EQ(testsupport::ReadBytes((Root() / "Tools/hello.txt").string(), ""), "fair winds");
                // Only the program the list starts may run.
                EXPECT_EQ(ModeOf(Root() / "Tools/hello.txt"), 0644u);
                EXPECT_EQ(ModeOf(Root() / "Tools/run.sh"), 0755u);
                // Unpacked files are checked straight after the call, but the program runs on its
                // own, so its marker is waited for.
                EXPECT_TRUE(Pump([&] { return fs::exists(Root() / "Tools/marker"); }, 10000));
            } else {
                EXPECT_EQ(GlueLog(),
                          "SET_GLUE_SCREEN login nil\nOPEN_STATUS_DIALOG OKAY The patch could not be applied\n");
                // A refused download must also be gone from the install folder.
                EXPECT_FALSE(fs::exists(Root() / GluePatchFileName()));
                // Without a good signature nothing may be unpacked. Well-signed cases are left out
                // because one of them lists hello.txt ahead of its refused name, and the test does
                // not settle whether that first file stays.
                if (c.signing != Signing::Good) {
                    EXPECT_FALSE(fs::exists(Root() / "Tools/hello.txt"));
                }
            }
            EXPECT_FALSE(fs::exists(Root().parent_path() / "outside.txt"));
            EXPECT_FALSE(fs::exists("/tmp/glue-absolute.txt"));
            // The folder behind the link has to exist for this check, as is_empty throws on a
            // missing path; SetUp creates it.
            EXPECT_TRUE(fs::is_empty(Outside()));
        });
    }
}

// The whole road: the login server asks for a patch and offers it, the
// client downloads it into the install folder under the offered name and,
// once it is in, applies it.
TEST_F(GluePatch, TheOfferedPatchDownloadsAndApplies) {
    nettest::LoginServerConfig lc;
    lc.fault = nettest::LoginFault::PatchRequired;
    lc.patch = PatchBytes(kCases[0]);
    lc.patchName = "harbour-7.kaf";
    // Declared outside the session so that the server outlives the client's use of it.
    nettest::LoginServer server(lc);
    Herald::ClientLink::SetPortForTests(server.Port());
    RunGlueSession([&] {
        CGlueMgr::AcceptTOS();
        ClearGlueLog();
        CGlueMgr::LoginServerLogin("player", "secret");
        // A failed ASSERT here leaves the lambda alone, so the port is still reset after the
        // session.
        ASSERT_TRUE(Pump([] { return Logged("PATCH_DOWNLOADED nil nil"); })) << GlueLog();
        EXPECT_TRUE(Logged("SET_GLUE_SCREEN patchdownload nil"));
        EXPECT_EQ(CGlueMgr::m_idleState, 0u);
        EXPECT_FLOAT_EQ(CGlueMgr::m_patchPercent, 1.0f);
        EXPECT_STREQ(GluePatchFileName(), "harbour-7.kaf");
        // The size must match what was served, signature and mark included.
        EXPECT_EQ(fs::file_size(Root() / "harbour-7.kaf"), lc.patch.size());
        // The next start shows the terms again.
        EXPECT_STREQ(CVar::LookupRegistered("readTOS")->GetString(), "-1");
        FrameScript_Execute("PatchDownloadApply()", "test");
        EXPECT_TRUE(Pump([&] { return fs::exists(Root() / "Tools/marker"); }, 10000));
    });
    Herald::ClientLink::SetPortForTests(0);
}

// The login server lost in the middle of the download: at the next
// progress pass the download stops (its partial file kept for a resume),
// the link is dropped and the log-in screen says the link was lost.
TEST_F(GluePatch, LosingTheLoginServerMidDownloadGoesBackToTheLoginScreen) {
    nettest::LoginServerConfig lc;
    lc.fault = nettest::LoginFault::PatchRequired;
    lc.patch.resize(256 * 1024);
    for (size_t i = 0; i < lc.patch.size(); ++i) {
        // The product by itself repeats every 256 bytes; the shifted term adds one for each 512,
        // so bytes 0 and 512 are 0 and 1. The content need not be an archive, as it is never
        // applied.
        lc.patch[i] = uint8_t(i * 31 + (i >> 9));
    }
    lc.patchName = "harbour-8.kaf";
    // The server cuts the link after 128 of the 256 KiB.
    lc.cutAfter = lc.patch.size() / 2;
    nettest::LoginServer server(lc);
    Herald::ClientLink::SetPortForTests(server.Port());
    RunGlueSession([&] {
        CGlueMgr::AcceptTOS();
        ClearGlueLog();
        CGlueMgr::LoginServerLogin("player", "secret");
        ASSERT_TRUE(Pump([] { return Logged("SET_GLUE_SCREEN patchdownload nil"); })) << GlueLog();
        // Waiting for the download screen first shows that the loss came after the download had
        // begun, not during the log-in.
        ASSERT_TRUE(Pump([] { return Logged("SET_GLUE_SCREEN login nil"); }, 20000)) << GlueLog();
        const std::string log = GlueLog();
        // The search starts at the download screen's entry, so the dialogs opened while logging in
        // do not count. If that entry were absent, the outer search would start at npos and fail
        // as well.
        EXPECT_NE(log.find("OPEN_STATUS_DIALOG OKAY ", log.find("SET_GLUE_SCREEN patchdownload")), std::string::npos)
            << log;
        EXPECT_EQ(log.find("PATCH_DOWNLOADED"), std::string::npos) << log;
        EXPECT_EQ(CGlueMgr::m_idleState, 0u);
        EXPECT_FALSE(ClientServices_IsLoggedOn());
        EXPECT_TRUE(fs::exists(Root() / "harbour-8.kaf.partial")) << "the partial file for a resume";
    });
    Herald::ClientLink::SetPortForTests(0);
}

// Every failure ends on the log-in screen with its text; a full disk says
// how many MiB the patch needs, never fewer than 2.
TEST_F(GluePatch, AFailureShowsItsTextOnTheLoginScreen) {
    RunGlueSession([] {
        struct Case {
            int32_t code;
            uint32_t detail;
            const char* text;
        };
        const Case cases[] = {
            {2, 4, "The patch needs 4 MB more"},
            {2, 1, "The patch needs 2 MB more"},
            {5, 0, "The patch could not be applied"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // Starts from a busy state, so that the 0 expected below is PatchFailed's doing and
            // not left from the case before.
            CGlueMgr::m_idleState = 9;
            ClearGlueLog();
            CGlueMgr::PatchFailed(c.code, c.detail);
            EXPECT_EQ(CGlueMgr::m_idleState, 0u);
            EXPECT_EQ(GlueLog(), std::string("SET_GLUE_SCREEN login nil\nOPEN_STATUS_DIALOG OKAY ") + c.text + "\n");
        }
    });
}

TEST(GluePatchList, CommandsAndTheirArguments) {
    std::vector<GLUEPATCHCOMMAND> commands;
    // Covers both line endings, a blank line, a double space between arguments and a last line
    // without an ending. "executed" merely begins with a command's name, so that line yields
    // nothing and three commands remain.
    const char list[] = "extract A\\b.txt\r\n\r\nexecute Tools\\go one  two\nexecuted nothing\nextract C";
    // The length leaves out the terminator, so the parser is given just the text.
    ASSERT_TRUE(GluePatchParseList(list, sizeof list - 1, commands));
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, GLUEPATCH_EXTRACT);
    EXPECT_EQ(commands[0].arguments, std::vector<std::string>({"A\\b.txt"}));
    EXPECT_EQ(commands[1].kind, GLUEPATCH_EXECUTE);
    EXPECT_EQ(commands[1].arguments, std::vector<std::string>({"Tools\\go", "one", "two"}));
    EXPECT_EQ(commands[2].arguments, std::vector<std::string>({"C"}));
    // A line longer than a command may be refuses the list.
    std::string longLine = "extract " + std::string(260, 'x');
    // The line is 268 characters long: 8 for "extract " and 260 for the name.
    EXPECT_FALSE(GluePatchParseList(longLine.c_str(), uint32_t(longLine.size()), commands));
}

}  // namespace
