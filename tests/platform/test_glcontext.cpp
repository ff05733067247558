// The context a second thread shares with the window's: its EGL entry
// points are those of the library SDL has loaded when it is prepared, so a
// shared context is had after a video restart as before it, and one asked
// for while no EGL was loaded leaves nothing of that behind.

#define GX_LEAKS_KEEP_LATER
#include "gx/GxLeaks.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "platform/GLContext.h"

TEST(GLSharedContext, IsHadOnAnotherThreadAcrossVideoRestarts) {
    // Before any window: nothing to share (and no EGL loaded yet).
    EXPECT_EQ(PlatformGLSharedContextPrepare(nullptr), nullptr);
    gx_test::KeepDriverLoaded();
    for (int round = 0; round < 2; ++round) {
        PlatformGLRequest request = {"shared", INT32_MIN, INT32_MIN, 64, 64, false, true, 24, 24, 0, false};
        char error[256];
        PlatformGLWindow* window = PlatformGLWindowCreate(request, error, sizeof error);
        ASSERT_NE(window, nullptr) << error;
        PlatformGLSharedContext* shared = PlatformGLSharedContextPrepare(window);
        ASSERT_NE(shared, nullptr) << "round " << round;
        bool attached = false;
        std::thread other([shared, &attached] {
            attached = PlatformGLSharedContextAttach(shared);
            if (attached) {
                PlatformGLSharedContextDetach(shared);
            }
        });
        other.join();
        EXPECT_TRUE(attached) << "round " << round;
        PlatformGLSharedContextFree(shared);
        // The last window: SDL's video system quits, and starts again with
        // the next round's window.
        PlatformGLWindowDestroy(window);
    }
}
