#ifndef GAMEUI_SETTINGS_TUTORIALS_H
#define GAMEUI_SETTINGS_TUTORIALS_H

// Tutorials: short help texts the interface shows the first time the player
// meets a situation. The account's record of the tutorials done lives on
// the server; the client keeps a copy (sent at world entry), shows each
// tutorial at most once per game (the event TUTORIAL_TRIGGER with the
// tutorial's number from 1) and tells the server of the tutorials done.
//
// A tutorial whose bit lies outside the server's record (before the record
// arrives, or beyond the bits it carried) counts as not shown and is never
// marked: it may show again, and nothing is written outside the fields.

#include <cstdint>
#include <vector>

class CDataStore;

// A bit field: bit n is bit n mod 32 of word n div 32.
struct FBitField {
    uint32_t m_numBits = 0;
    std::vector<uint32_t> m_array;

    bool IsSet(uint32_t bit) const;
    // False, and nothing changes, for a bit outside the field.
    bool Set(uint32_t bit);
    void SetAll(bool value);
};

// The tutorials the game shows or marks done by number (scripts number
// them from 1); 26 to 28 are not used by the game.
enum TUTORIAL : uint32_t {
    TUTORIAL_ENTER_WORLD = 0,
    TUTORIAL_MOVE = 1,
    TUTORIAL_TURN = 2,
    TUTORIAL_TARGET_INTERACT = 3,
    TUTORIAL_TARGET_ATTACK = 4,
    TUTORIAL_COMBAT = 5,
    TUTORIAL_LOOTABLE = 6,
    TUTORIAL_ITEM_PUSHED = 7,
    TUTORIAL_ITEM_USABLE = 8,
    TUTORIAL_ITEM_CLASS1 = 9,
    TUTORIAL_LOW_HEALTH = 10,
    TUTORIAL_LOW_MANA = 11,
    TUTORIAL_LEVEL_UP = 12,
    TUTORIAL_TRAINER = 13,
    TUTORIAL_SPELL_LEARNED = 14,
    TUTORIAL_FACTION = 15,
    TUTORIAL_WHISPER = 16,
    TUTORIAL_TARGET_COOPERATE = 17,
    TUTORIAL_TARGET_PLAYER = 18,
    TUTORIAL_MERCHANT = 19,
    TUTORIAL_QUEST_ACCEPTED = 20,
    TUTORIAL_FRIENDS = 21,
    TUTORIAL_CHAT = 22,
    TUTORIAL_ITEM_WEARABLE = 23,
    TUTORIAL_GHOST = 24,
    TUTORIAL_RESTED = 25,
    TUTORIAL_RESTING = 29,
    TUTORIAL_ITEM_SPECIAL = 30,
    TUTORIAL_PVP = 31,
};

enum : uint32_t {
    MSG_TUTORIAL_FLAGS = 0xFB,
    CMSG_TUTORIAL_FLAG = 0xFC,
    CMSG_TUTORIAL_CLEAR = 0xFD,
    CMSG_TUTORIAL_RESET = 0xFE,
};

class CGTutorial {
public:
    //                  interface
    static void InitializeGame();
    static void ShutdownGame();
    static void TriggerTutorial(uint32_t tutorial);
    // 1 when the tutorial was already done; otherwise marks it done and
    // shown and tells the server.
    static int FlagTutorial(uint32_t tutorial);
    static bool IsShown(uint32_t tutorial);
    static bool IsFlagged(uint32_t tutorial);
    static int OnTutorialFlags(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    // Every tutorial done and shown (and the server told), or none.
    static void ClearTutorials();
    static void ResetTutorials();

    static FBitField m_tutorialFlags;
    static FBitField m_tutorialShown;
};

void TutorialRegisterScriptFunctions();
void TutorialUnregisterScriptFunctions();

#endif
