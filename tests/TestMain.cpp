// The main of every test program: the environment the tests expect, then
// GoogleTest. Set here rather than by CTest so a test program run by hand
// behaves the same.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "SanitizerOptions.h"
#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// Read by the sanitizer runtime before main; ASAN_OPTIONS adds to it.
extern "C" const char* __asan_default_options() { return testsupport::kSanitizerOptions; }
#endif

int main(int argc, char** argv) {
    // Headless by default: windows and GL contexts on SDL's offscreen driver,
    // sound on its dummy driver. A developer may override either.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("CLIENT_SOURCE_DIR", CLIENT_SOURCE_DIR_FOR_TESTS, 0);
    setenv("CLIENT_BINARY_DIR", CLIENT_BINARY_DIR_FOR_TESTS, 0);
    testing::InitGoogleTest(&argc, argv);
    // Each run of a program gets a temporary folder of its own, removed with
    // all it holds when the run ends: the same program runs many times at
    // once (one test per process, several builds), so a fixed file name in
    // the temporary folder is never shared, and what a death test's child
    // leaves (it ends without running destructors) goes with its parent's
    // folder.
    // The preferences live there too, so no run reads what another left
    // in the user's folders (an interrupted run would otherwise leave its
    // settings to every later one) and no two runs write one file at once.
    auto own = std::make_unique<testsupport::TempFolder>("run");
    if (!own->Path().empty()) {
        setenv("TMPDIR", own->Path().c_str(), 1);
        setenv("TEST_TMPDIR", own->Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (own->Path() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (own->Path() + "/data").c_str(), 1);
    }
    int result = RUN_ALL_TESTS();
    own.reset();
    return result;
}
