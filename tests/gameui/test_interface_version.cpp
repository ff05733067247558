// An interface whose table of contents names another interface version
// ends the interface's start with the report of the failed check.

#include <gtest/gtest.h>

#include "../ui/UIFixture.h"
#include "gameui/GameUI.h"

namespace {

TEST(InterfaceVersion, AnotherVersionEndsTheStartWithItsReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            uitest::LooseFiles files;
            files.Write("Interface\\FrameXML\\FrameXML.toc", "## Interface: 25\n");
            files.Write("Interface\\FrameXML\\GlobalStrings.lua", "GREETING = 'Ahoy'\n");
            FrameScript_Initialize();
            FrameXML_RegisterDefault();
            CGGameUI::Initialize();
        },
        "GetDataInterfaceVersion\\(\\) == GetCodeInterfaceVersion\\(\\)");
}

}  // namespace
