#ifndef SCREEN_SCREEN_H
#define SCREEN_SCREEN_H

// The screen services above the fonts: the screen layers and the paint
// handler with their two stock fonts, the drop-down console screen, and the
// system messages with their log. Code outside screen/ includes this header
// only.

#include "screen/GxScreen.h"
#include "screen/ConsoleScreen.h"
#include "screen/SysMsg.h"

#endif
