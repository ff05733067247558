/*
 * Checks the operating system layer against independent sources: the C library, the captured
 * standard output, and a small script standing in for the program that opens URLs. Several calls
 * keep process-wide state, such as the window pointer, the callbacks, the registry directories and
 * the launch program. The tests that set these put null back before they end, so that later tests
 * don't meet pointers to dead locals. Where the machine decides the outcome, as with the
 * clipboard, only what holds in either case is checked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "base/Registry.h"
#include "base/os/System.h"

TEST(OsSystem, MachineFactsArePlausible) {
    char name[256];
    uint32_t length = sizeof(name);
    EXPECT_EQ(OsGetUserName(name, &length), 1);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(length, std::strlen(name));
    char small[4];
    // The length goes in as the buffer size and comes back as the characters written, without the
    // terminator. Four bytes therefore hold at most three characters of the name, and a cut name
    // still counts as success.
    length = sizeof(small);
    EXPECT_EQ(OsGetUserName(small, &length), 1);
    EXPECT_LE(length, 3u);
    EXPECT_EQ(std::strncmp(small, name, length), 0);

    // Zero filling and passing one byte less keep the name terminated even if gethostname cuts it.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    length = sizeof(name);
    EXPECT_EQ(OsGetComputerName(name, &length), 1);
    EXPECT_STREQ(name, host);
    length = 0;
    EXPECT_EQ(OsGetComputerName(name, &length), 0);

    EXPECT_GE(OsGetProcessorCount(), 1u);
    EXPECT_EQ(OsGetProcessorCount(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(OsGetProcessorFeatures() & OS_PROCESSOR_VECTOR_UNIT, 0);
    int level = 0;
    EXPECT_EQ(OsGetProcessorFeaturesEx(&level), 0);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(OsGetProcessorId(), 0x00505043u);
    EXPECT_EQ(OsGetOsId(), 0x004F5358u);
    EXPECT_GT(OsGetPhysicalMemory(), 64u * 1024 * 1024);

    char version[128];
    uint32_t n = OsGetVersionString(version, sizeof(version));
    EXPECT_EQ(n, std::strlen(version));
    EXPECT_EQ(std::string(version).rfind("Linux ", 0), 0u) << version;
    // The return value counts what was stored, not what was needed: a size of 4 gives 3 characters
    // plus the terminator.
    EXPECT_EQ(OsGetVersionString(version, 4), 3u);
}

TEST(OsSystem, WindowBookkeepingAndJoysticks) {
    int dummy = 0;
    EXPECT_EQ(OsGuiGetWindow(), nullptr);
    OsGuiSetGxWindow(&dummy);
    EXPECT_EQ(OsGuiGetWindow(), &dummy);
    OsGuiSetGxWindow(nullptr);

    tagRECT rect{1, 2, 3, 4};
    EXPECT_EQ(OsGetDefaultWindowRect(&rect), 0);
    EXPECT_EQ(rect.right, 3);  // untouched without a callback
    // The callback's return value becomes the result of OsGetDefaultWindowRect, which was 0 while
    // none was set.
    OsSetDefaultWindowRectCallback([](tagRECT* r) {
        *r = tagRECT{0, 0, 640, 480};
        return 1;
    });
    EXPECT_EQ(OsGetDefaultWindowRect(&rect), 1);
    EXPECT_EQ(rect.right, 640);
    OsSetDefaultWindowRectCallback(nullptr);

    // With no device attached: no handle, and reads of one give nothing.
    EXPECT_EQ(OsOpenJoystick(0), -1);
    EXPECT_EQ(OsGetButtonState(0), 0);
    EXPECT_EQ(OsGetAxisState(0, 1), 0);
    OsCloseJoystick(-1);
}

TEST(OsSystem, NetAddrIsAnIpv4SocketAddress) {
    NETADDR addr;
    std::memset(&addr, 0xAB, sizeof(addr));
    OsNetAddrMake(0x0100007Fu, 0x1F90, &addr);
    // The 0xAB fill shows which bytes get written: byte 0 keeps it, while the last eight are
    // cleared. Port 0x1F90 and the address lie in memory as passed, low byte first, so 0x0100007F
    // reads 127.0.0.1.
    const uint8_t expected[16] = {0xAB, 2, 0x90, 0x1F, 0x7F, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(addr.bytes, expected, 16), 0);
}

TEST(OsSystem, MessageBoxFailsAtOnceWithoutADisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(OsGuiMessageBox(nullptr, OS_MB_OK, "text", "caption"), OS_MB_FAILED);
    EXPECT_EQ(OsGuiMessageBox(nullptr, OS_MB_YESNO, "text only", ""), OS_MB_FAILED);
    EXPECT_EQ(OsGuiMessageBox(nullptr, OS_MB_OK, nullptr, nullptr), OS_MB_FAILED);
}

TEST(OsSystem, ClipboardRoundTripsWhereTheDriverHasOne) {
    // The offscreen driver may or may not keep a clipboard; check only what
    // its answers promise.
    char buf[16] = "junk";
    if (OsClipboardPutString("hello") != 1) {
        // Having refused the text, the driver may fail the read or yield an empty string; the
        // "junk" prefill would expose a success that wrote nothing.
        EXPECT_EQ(OsClipboardGetString(buf, sizeof(buf)) == 0 || buf[0] == '\0', true);
        return;
    }
    ASSERT_EQ(OsClipboardGetString(buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(OsClipboardGetString(buf, 5), 1);  // does not fit: empty, still success
    EXPECT_STREQ(buf, "");

    // With its terminator this fills 1024 bytes, the most the allocating read returns; one
    // character more gives an empty string rather than a cut one.
    std::string fits(1023, 'a');
    ASSERT_EQ(OsClipboardPutString(fits.c_str()), 1);
    char* got = OsClipboardGetString();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), fits);
    OsClipboardFreeString(got);

    std::string tooLong(1024, 'b');
    ASSERT_EQ(OsClipboardPutString(tooLong.c_str()), 1);
    got = OsClipboardGetString();
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, "");
    OsClipboardFreeString(got);
    OsClipboardFreeString(nullptr);
    EXPECT_EQ(OsClipboardPutString(nullptr), 0);
}

TEST(OsSystem, DebugOutputFollowsTheRegistrySwitchAndWritesTextUnchanged) {
    testsupport::TempFolder temp("system");
    const std::string& dir = temp.Path();
    ASSERT_FALSE(dir.empty());
    QRegSetPreferencesDirectories(dir.c_str(), dir.c_str());
    ASSERT_TRUE(QRegSaveValue("Internal", "OutputDebugString", 0, 1));
    testing::internal::CaptureStdout();
    // The formatted text itself contains "%s" and a trailing "%", so it would come out changed if
    // it were used as a format again.
    OsOutputDebugString("%d%%s and %s", 5, "100%");
    std::string longText(400, 'x');
    OsOutputDebugString("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // The 400 characters are cut to 255, and no newline is added between the two outputs.
    EXPECT_EQ(out, "5%s and 100%" + std::string(255, 'x'));
    QRegDestroy();
    QRegSetPreferencesDirectories(nullptr, nullptr);
}

namespace {
int g_launchCalls = 0;
}

TEST(OsSystem, LaunchUrlPassesOnlyWebUrlsAsOneArgument) {
    testsupport::TempFolder temp("system");
    const std::string& dir = temp.Path();
    ASSERT_FALSE(dir.empty());
    std::string out = dir + "/args.txt";
    std::string script = dir + "/opener.sh";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The script records its argument count and first argument. It writes to a temporary name and
    // then renames it, so the polling loop below can't read a half-written file.
    std::fprintf(f, "#!/bin/sh\nprintf '%%s|%%s' \"$#\" \"$1\" > '%s.tmp' && mv '%s.tmp' '%s'\n", out.c_str(),
                 out.c_str(), out.c_str());
    std::fclose(f);
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    OsLaunchURLSetProgram(script.c_str());
    OsLaunchURLSetCallback([] { ++g_launchCalls; });

    // The counter is a global because a lambda without captures can't reach a local; clearing it
    // here keeps repeated runs correct.
    g_launchCalls = 0;
    EXPECT_EQ(OsLaunchURL(""), 0);
    EXPECT_EQ(OsLaunchURL(nullptr), 0);
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/x",
                             "https://host/a b",   "http://host/\nx",     "-x"};
    for (const char* url : refused) {
        EXPECT_EQ(OsLaunchURL(url), 0) << url;
    }
    EXPECT_EQ(g_launchCalls, 0);

    // The upper-case scheme must be accepted, and the shell characters must arrive literally: "1|"
    // in the result proves that nothing split or expanded the URL.
    const char* url = "HTTPS://example.com/?q=$(touch%20x);a=`id`&b='c'";
    ASSERT_EQ(OsLaunchURL(url), 1);
    EXPECT_EQ(g_launchCalls, 1);
    std::string got;
    // The launch may return before the script has finished, so this polls for up to 500 × 10 ms,
    // about five seconds.
    for (int i = 0; i < 500 && (got = testsupport::ReadBytes(out)) == testsupport::kMissing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, std::string("1|") + url);

    OsLaunchURLSetProgram(nullptr);
    OsLaunchURLSetCallback(nullptr);
}
