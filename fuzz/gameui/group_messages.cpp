// The tutorial record and the looking-for-group answer of the world server,
// as the dispatch hands them to their handlers. The input is a run of
// messages, each a row (one byte: bit 0 picks the message, the rest names
// a tutorial triggered and marked after it), a length (one byte) and that
// many body bytes.

#include <cstdint>
#include <vector>

#include "fuzz/net/FuzzClient.h"
#include "gameui/GameUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ClientConnection* client = FuzzClientConnection();
    CGTutorial::InitializeGame();
    CGPartyInfo::InitializeGame();
    std::vector<uint8_t> message;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t row = data[at];
        uint32_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        const uint16_t id = (row & 1) != 0 ? uint16_t(MSG_LOOKING_FOR_GROUP) : uint16_t(MSG_TUTORIAL_FLAGS);
        message.assign({uint8_t(id), uint8_t(id >> 8)});
        message.insert(message.end(), data + at, data + at + length);
        client->DispatchForTests(message.data(), uint32_t(message.size()));
        at += length;
        const uint32_t tutorial = uint32_t(row >> 1) * 3;
        CGTutorial::TriggerTutorial(tutorial);
        CGTutorial::FlagTutorial(tutorial);
        if (CGTutorial::IsShown(tutorial) != (tutorial < CGTutorial::m_tutorialShown.m_numBits)) {
            __builtin_trap();
        }
    }
    CGPartyInfo::ShutdownGame();
    CGTutorial::ShutdownGame();
    return 0;
}
