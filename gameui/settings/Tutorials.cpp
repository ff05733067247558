// The tutorials: the server's record of the tutorials done, the set shown
// during this game, triggering and marking them, and their script functions.

#include <lua.hpp>

#include "gameui/GameUIInternal.h"
#include "gameui/settings/Tutorials.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

enum : uint32_t { EVENT_TUTORIAL_TRIGGER = 356 };
constexpr uint32_t kScriptTutorials = 32;

void Send(uint32_t id) {
    CDataStore msg;
    msg.Put(id);
    msg.Finalize();
    ClientServices_Send(&msg);
}

}  // namespace

// --- the bit field -------------------------------------------------------------

bool FBitField::IsSet(uint32_t bit) const {
    return bit < m_numBits && size_t(bit / 32) < m_array.size() && (m_array[bit / 32] & (1u << (bit % 32))) != 0;
}

bool FBitField::Set(uint32_t bit) {
    if (bit >= m_numBits || size_t(bit / 32) >= m_array.size()) {
        return false;
    }
    m_array[bit / 32] |= 1u << (bit % 32);
    return true;
}

void FBitField::SetAll(bool value) {
    for (uint32_t& word : m_array) {
        word = value ? 0xFFFFFFFFu : 0u;
    }
}

// --- the tutorials -------------------------------------------------------------

FBitField CGTutorial::m_tutorialFlags;
FBitField CGTutorial::m_tutorialShown;

/// Both fields cleared (their sizes stay); the server's record is awaited.
void CGTutorial::InitializeGame() {
    m_tutorialFlags.SetAll(false);
    m_tutorialShown.SetAll(false);
    ClientServices_SetMessageHandler(MSG_TUTORIAL_FLAGS, OnTutorialFlags, nullptr);
}

void CGTutorial::ShutdownGame() { ClientServices_ClearMessageHandler(MSG_TUTORIAL_FLAGS); }

bool CGTutorial::IsShown(uint32_t tutorial) { return m_tutorialShown.IsSet(tutorial); }

bool CGTutorial::IsFlagged(uint32_t tutorial) { return m_tutorialFlags.IsSet(tutorial); }

/// Shows a tutorial not shown yet in this game; the server is not told.
void CGTutorial::TriggerTutorial(uint32_t tutorial) {
    if (m_tutorialShown.IsSet(tutorial)) {
        return;
    }
    m_tutorialShown.Set(tutorial);
    if (CGGameUI::IsInitialized() && FrameScript_HasContext() && EVENT_TUTORIAL_TRIGGER < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(EVENT_TUTORIAL_TRIGGER, "%d", int32_t(tutorial + 1));
    }
}

int CGTutorial::FlagTutorial(uint32_t tutorial) {
    if (m_tutorialFlags.IsSet(tutorial)) {
        return 1;
    }
    m_tutorialShown.Set(tutorial);
    m_tutorialFlags.Set(tutorial);
    CDataStore msg;
    msg.Put(uint32_t(CMSG_TUTORIAL_FLAG));
    msg.Put(tutorial);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

/// The server's record: whole 32-bit words, each done tutorial also shown.
/// Bytes after the last whole word are not part of a word and are dropped.
int CGTutorial::OnTutorialFlags(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t words = msg->Remaining() / 4;
    std::vector<uint32_t> array(words, 0);
    for (uint32_t& word : array) {
        msg->Get(word);
    }
    if (msg->IsOverrun()) {
        return 1;
    }
    m_tutorialFlags.m_numBits = 32 * words;
    m_tutorialFlags.m_array = array;
    m_tutorialShown.m_numBits = 32 * words;
    m_tutorialShown.m_array = std::move(array);
    return 1;
}

void CGTutorial::ClearTutorials() {
    m_tutorialFlags.SetAll(true);
    m_tutorialShown.SetAll(true);
    Send(CMSG_TUTORIAL_CLEAR);
}

void CGTutorial::ResetTutorials() {
    m_tutorialFlags.SetAll(false);
    m_tutorialShown.SetAll(false);
    Send(CMSG_TUTORIAL_RESET);
}

// --- script functions ------------------------------------------------------------

namespace {

int Script_FlagTutorial(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: FlagTutorial(\"tutorial\")");
    }
    uint32_t number = 0;
    if (FrameScript_ToIndex(lua_tonumber(L, 1), kScriptTutorials, &number)) {
        CGTutorial::FlagTutorial(number - 1);
    }
    return 0;
}

int Script_ClearTutorials(lua_State*) {
    CGTutorial::ClearTutorials();
    return 0;
}

int Script_ResetTutorials(lua_State*) {
    CGTutorial::ResetTutorials();
    return 0;
}

const GAMEUISCRIPTFUNCTION kTutorialFunctions[] = {
    {"FlagTutorial", Script_FlagTutorial},
    {"ClearTutorials", Script_ClearTutorials},
    {"ResetTutorials", Script_ResetTutorials},
};

}  // namespace

void TutorialRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kTutorialFunctions);
}

void TutorialUnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kTutorialFunctions);
}
