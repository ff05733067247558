// The leak check at the exit of a sanitized program that loaded a library
// with thread-local data, as the GL test programs load the driver: a thread
// whose block of that library starts 16 bytes into a page is scanned without
// fault, what it keeps there is not reported, and a lost block still is.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)

namespace {

// Runs the probe in MODE with the leak check on; its exit status and output.
testsupport::ChildRun RunProbe(const char* mode) {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string options = inherited != nullptr ? inherited : "";
    options += options.empty() ? "detect_leaks=1" : ":detect_leaks=1";
    return testsupport::RunInChild(
        [mode, &options] {
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            execl(TLS_PROBE, TLS_PROBE, TLS_PROBE_MODULE, mode, static_cast<char*>(nullptr));
            _exit(127);
        },
        testsupport::Capture::BothOutputs);
}

}  // namespace

TEST(LeakCheck, ScansAThreadWhoseLibraryBlockStartsSixteenBytesIntoAPage) {
    testsupport::ChildRun run = RunProbe("hold");
    ASSERT_NE(run.output.find("block 16 bytes into a page in thread"), std::string::npos) << run.output;
    EXPECT_TRUE(testsupport::ExitedWith(run.status, 0)) << run.output;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
}

TEST(LeakCheck, StillReportsALostBlockBesideThatThread) {
    testsupport::ChildRun run = RunProbe("leak");
    ASSERT_NE(run.output.find("block 16 bytes into a page in thread"), std::string::npos) << run.output;
    EXPECT_FALSE(testsupport::ExitedWith(run.status, 0)) << run.output;
    EXPECT_NE(run.output.find("detected memory leaks"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Direct leak of 80 byte(s) in 1 object(s)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("leak of 48 byte(s)"), std::string::npos) << run.output;
}

#else

TEST(LeakCheck, ScansAThreadWhoseLibraryBlockStartsSixteenBytesIntoAPage) {
    GTEST_SKIP() << "the leak check runs in the sanitizer build";
}

#endif
