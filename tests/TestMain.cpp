// The main of every test program: the environment the tests expect, then
// GoogleTest. Set here rather than by CTest so a test program run by hand
// behaves the same.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Headless by default: windows and GL contexts on SDL's offscreen driver,
    // sound on its dummy driver. A developer may override either.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("CLIENT_SOURCE_DIR", CLIENT_SOURCE_DIR_FOR_TESTS, 0);
    setenv("CLIENT_BINARY_DIR", CLIENT_BINARY_DIR_FOR_TESTS, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
