// The game panels: the native side of the interface's service windows, in
// rooms by concern (framework/, commerce/, quests/, character/, skills/,
// groups/). Each panel is one all-static class that keeps what the world
// server sent for its window, fires the window's script events and offers
// script functions that read that state and send the player's requests.
// The panels share one interaction target with its distance rule: at most
// one NPC or object window is open, and it closes when its owner vanishes,
// is disabled or moves out of reach.
//
// This header is the panels' order: the game interface core drives the
// panels through the entry points below, in its start, world entry, world
// leaving and shutdown order; the objects' upward calls reach them through
// the GAMEUIIMPORTS entries that PanelsFillImports sets. Only the core
// includes it. Everything runs on the main thread.
#pragma once

#include <cstdint>

struct GAMEUIIMPORTS;

//                      interface: the imports
// The entries of the objects' upward table that the panels serve.
void PanelsFillImports(GAMEUIIMPORTS& imports);

//                      interface: closing windows
// The game interface core's close of its interaction: the window whose
// owner was the target (the target is already 0).
void PanelsCloseWindowsOf(uint64_t old);
