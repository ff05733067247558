// The screen layers' stock-font slots: empty until the start-up installs a
// font, handing back what was installed, and refusing ids past the two
// slots.

#include <gtest/gtest.h>

#include "gx/Gx.h"
#include "screen/Screen.h"

namespace {

// Stand-ins for font handles: the slots keep the pointers and never look inside.
alignas(8) char s_fontA[8];
alignas(8) char s_fontB[8];

HTEXTFONT__* FontA() { return reinterpret_cast<HTEXTFONT__*>(s_fontA); }

HTEXTFONT__* FontB() { return reinterpret_cast<HTEXTFONT__*>(s_fontB); }

}  // namespace

TEST(StockFont, SlotsAreEmptyUntilSetAndKeepWhatWasInstalled) {
    EXPECT_EQ(ScrnGetStockFontHandle(0), nullptr);
    EXPECT_EQ(ScrnGetStockFontHandle(1), nullptr);

    EXPECT_EQ(ScrnSetStockFont(1, FontB()), nullptr);
    EXPECT_EQ(ScrnGetStockFontHandle(0), nullptr);  // the slots are separate
    EXPECT_EQ(ScrnGetStockFontHandle(1), FontB());
    EXPECT_EQ(ScrnSetStockFont(0, FontA()), nullptr);
    EXPECT_EQ(ScrnGetStockFontHandle(0), FontA());
    EXPECT_EQ(ScrnGetStockFontHandle(1), FontB());

    // Replacing or emptying a slot hands the old font back to be closed.
    EXPECT_EQ(ScrnSetStockFont(0, FontB()), FontA());
    EXPECT_EQ(ScrnSetStockFont(0, nullptr), FontB());
    EXPECT_EQ(ScrnSetStockFont(1, nullptr), FontB());
    EXPECT_EQ(ScrnGetStockFontHandle(0), nullptr);
    EXPECT_EQ(ScrnGetStockFontHandle(1), nullptr);
}

TEST(StockFont, BothHeightsAreTheStockHeight) {
    EXPECT_EQ(ScrnGetStockFontHeight(0), 0.01953125f);
    EXPECT_EQ(ScrnGetStockFontHeight(1), 0.01953125f);
}

TEST(StockFontDeathTest, AnIdPastTheSlotsIsFatal) {
    EXPECT_DEATH(ScrnGetStockFont(SCRNSTOCKOBJECTS), "id < SCRNSTOCKOBJECTS");
    EXPECT_DEATH(ScrnSetStockFont(SCRNSTOCKOBJECTS, FontA()), "id < SCRNSTOCKOBJECTS");
    EXPECT_DEATH(ScrnGetStockFontHeight(SCRNSTOCKOBJECTS), "stockID < SCRNSTOCKOBJECTS");
}
