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

// The game interface at its scale of 600/768: the action bar (340 x 44 UI
// units at the bottom, 4 up) and the loot window (192 x 200, its left edge
// 200 in from the window's and 40 above the middle).
constexpr Area kActionBar = {0.334, 0.9375, 0.666, 0.995};
constexpr Area kLootWindow = {0.195, 0.318, 0.383, 0.578};

}  // namespace samplescreens

#endif
