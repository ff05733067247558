#ifndef TESTS_UI_DRAWFIXTURE_H
#define TESTS_UI_DRAWFIXTURE_H

// The drawing side of the interface tests: one OpenGL device on SDL's
// offscreen driver for the whole program, the test install (its archive,
// images and fonts) as the file layer's base, textures and fonts started,
// and a UI session with the region readers installed.

#include <gtest/gtest.h>

#include <functional>

#include "../gx/GxLeaks.h"
#include "UIFixture.h"
#include "archive/Archive.h"
#include "base/Registry.h"
#include "gx/Gx.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"

namespace uitest {

class DrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        C2iVector size;
        size.x = 800;
        size.y = 600;
        CGxFormat format(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false);
        if (!g_theGxDevicePtr) {
            GxDevCreate(GxApi_OpenGl, nullptr, format);
        }
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        QFile::SetBasePath(UI_TEST_INSTALL);
        QFile::RebuildHash();
        OsSetExePath(UI_TEST_INSTALL);
        OpenArchives();
        AsyncFileReadInitialize();
        TextureInitialize();
        ASSERT_NE(GxuFontInitialize(), 0);
        GxuFontWindowSizeChanged();
    }
    static void TearDownTestSuite() {
        GxuFontShutdown();
        TextureDestroy();
        AsyncFileReadDestroy();
        CloseArchives();
        QFile::Destroy();
        QRegDestroy();
        OsSetExePath(nullptr);
        GxDevDestroy(g_theGxDevicePtr);
    }
};

// Runs `body` in a UI session with the region readers and the Frame kind
// installed; `finish` (optional) runs after the
// input that `body` posted.
inline void RunDrawSession(const std::function<void()>& body, const std::function<void()>& finish = nullptr) {
    static std::function<void()> s_body;
    static std::function<void()> s_finish;
    s_body = body;
    s_finish = finish;
    UISession session;
    session.start = [] {
        SimpleRegionsInitialize();
        FrameXML_RegisterDefault();
        s_body();
    };
    session.finish = [] {
        if (s_finish) {
            s_finish();
        }
        SimpleRegionsShutdown();
        FrameXML_ClearFactories();
    };
    RunUISession(session);
}

}  // namespace uitest

#endif
