#ifndef TESTS_SAMPLESCREENS_H
#define TESTS_SAMPLESCREENS_H

// Where the sample install's glue screens show what a person looks for and
// clicks, in its 800 x 600 window: the points of the login screen's and the
// character screen's buttons, and the areas (fractions of the window from
// the top left) that tell the screens apart.

namespace samplescreens {

struct Point {
    int x, y;
};
struct Area {
    double x0, y0, x1, y1;
};

constexpr Point kNoticeOkay = {399, 333};  // the first run's notice
constexpr Point kAccountBox = {399, 268};
constexpr Point kEnterWorld = {399, 569};

// The login screen's yellow title.
constexpr Area kLoginTitle = {0.38, 0.09, 0.62, 0.16};
// The character screen's create button, its words yellow.
constexpr Area kCreateButton = {0.76, 0.845, 0.97, 0.865};
// The character screen's enter-world button, its words yellow while it is
// enabled (grey once a list without characters has come).
constexpr Area kEnterWorldLit = {0.45, 0.935, 0.55, 0.965};

// The game interface at its scale of 600/768: the action bar (340 x 44 UI
// units at the bottom, 4 up) and the loot window (192 x 200, its left edge
// 200 in from the window's and 40 above the middle).
constexpr Area kActionBar = {0.334, 0.9375, 0.666, 0.995};
constexpr Area kLootWindow = {0.195, 0.318, 0.383, 0.578};
// The error frame (512 x 60 at the top, 100 down), the inside of the combat
// log's backdrop (300 x 140 and 4 around, 16 in from the right, 220 down)
// and the tooltip of a unit with a title (its bottom right corner 16 in and
// 270 up, sized to its two lines), each a little inside.
constexpr Area kErrorFrame = {0.25, 0.13, 0.75, 0.21};
constexpr Area kCombatLog = {0.69, 0.285, 0.985, 0.47};
constexpr Area kUnitTooltip = {0.84, 0.595, 0.98, 0.64};

// The glue screens' dialogs over the middle: the log-in screen's notice
// (420 x 140) and the status dialog (360 x 120), a little inside their edges.
constexpr Area kNoticeDialog = {0.30, 0.415, 0.70, 0.585};
constexpr Area kStatusDialog = {0.33, 0.43, 0.67, 0.57};
// A strip of a shown dialog's dark fill, below its text and left of its
// button: darker than any screen under it.
constexpr Area kDialogFill = {0.34, 0.535, 0.41, 0.555};

}  // namespace samplescreens

#endif
