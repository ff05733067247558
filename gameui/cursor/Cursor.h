#ifndef GAMEUI_CURSOR_CURSOR_H
#define GAMEUI_CURSOR_CURSOR_H

// The mouse cursor in the world: an animated model with 30 named
// animations (a mode, and animations asked for while the mouse is over
// something), and what the cursor holds: an item, coins, a spell, a virtual
// item or another icon, with the sounds of picking up and dropping and the
// event that tells the scripts.

#include <cstdint>

#include "worldframe/WorldFrame.h"

struct HMODEL__;
struct HTEXTURE__;

// The cursor's animations are the world frame's (CURSORANIMATIONS); the
// cursor model also knows "no sequence yet".
constexpr int32_t CURSOR_NO_SEQUENCE = 31;
constexpr int32_t kCursorAnimationCount = int32_t(NUM_CURSORANIMATIONS);

enum CURSORHELD : int32_t { CURSOR_HELD_NONE = 0, CURSOR_HELD_ITEM = 1, CURSOR_HELD_MONEY = 2, CURSOR_HELD_SPELL = 3 };

enum UICURSORTYPE : uint32_t {
    UICURSOR_NONE = 0,
    UICURSOR_ITEM = 1,
    UICURSOR_MONEY = 2,
    UICURSOR_SPELL = 3,
    UICURSOR_PETSPELL = 4,
    UICURSOR_PETACTION = 5,
    UICURSOR_MERCHANTITEM = 6,
    UICURSOR_LOOTITEM = 7,
    UICURSOR_ACTIONITEM = 8,
    UICURSOR_MACRO = 9,
    UICURSOR_AMMO = 10,
    UICURSOR_STABLEPET = 11,
};

//                      interface: the cursor model
void CursorInitialize();
void CursorDestroy();
HMODEL__* CursorGetModel();
void CursorSetCursorMode(int32_t mode);
void CursorModelSetSequence(int32_t sequence);
void CursorResetCursor(int force);
int32_t CursorGetSequenceFromName(const char* name);
// The mode, the animation shown instead of it (31: none) and the icon held.
int32_t CursorGetMode();
int32_t CursorGetSequence();
int32_t CursorGetHeld();
void CursorSetHeldItem(uint64_t item);
void CursorSetHeldVirtualItem(uint32_t displayId);
int CursorGrabMoney(uint32_t copper);
int CursorGrabSpell(const char* texture);
void CursorDropMoney();
void CursorDropSpell();
void CreateCursorIconModel(HTEXTURE__* texture);
// The square showing the held icon; null until an icon was first held.
HMODEL__* CursorGetIconModel();
void GetCurrencyIcon(int32_t copper, char* buffer, uint32_t size);

//                      interface: what the cursor holds
struct CURSORCONTENTS {
    UICURSORTYPE type = UICURSOR_NONE;
    int32_t hasAction = 0;
    uint32_t virtualSlot = 0;
    uint32_t virtualDisplay = 0;
    uint32_t virtualID = 0;
    int32_t macro = 0;
    int32_t spell = 0;
    uint32_t money = 0;
    int32_t itemSlot = 0;
    uint64_t itemContainer = 0;
    uint64_t item = 0;
    uint32_t stackSplit = 0;
    uint32_t petAction = 0;  // the held pet bar action
    int32_t stablePet = 0;   // the held stable pet's list position (-1: the active pet)
};
const CURSORCONTENTS& CursorContents();
void CursorClear(int unlock);
void CursorSetItem(uint64_t item, uint64_t container, int32_t slot, int unlock, uint32_t count);
void CursorSetVirtualItem(uint32_t id, uint32_t display, uint32_t slot, UICURSORTYPE kind);
void CursorSetMoney(uint32_t copper);
// A macro by id, shown by its icon; nothing without control or without
// such a macro.
void CursorSetMacro(int32_t id);
void CursorDropCursorSpell();
// A pet bar action (with the pet bar grid) or a stable pet held with its
// icon; each empties the cursor first.
void CursorSetPetAction(uint32_t action, const char* texture);
void CursorSetStablePet(int32_t position, const char* texture);
// Asks the scripts to confirm destroying the held item.
void CursorDeleteCursorItem();
void CursorContentsReset();
// A spell (a pet's with isPet, which needs control, with the pet bar grid),
// shown by its icon; nothing for a spell without a record or an icon.
void CursorSetSpell(int32_t spell, int isPet);

#endif
