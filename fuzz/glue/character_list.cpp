// Fuzzes the character list message as the character screen takes it: the
// input is the message's fields (from the count on), framed as the world
// server sends message 59 and dispatched by the poll to the client
// connection, whose list the character screen then copies.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Quarn.h"

#include "fuzz/net/FuzzClient.h"
#include "glue/GlueMgr.h"

// The screen reads the last account from the preferences registry: one of
// the run's own, emptied at exit.
void UseOwnRegistry() {
    static bool s_done = [] {
        char folder[] = "/tmp/fuzzglueXXXXXX";
        if (mkdtemp(folder) != nullptr) {
            setenv("XDG_CONFIG_HOME", folder, 1);
        }
        std::atexit(QRegDestroy);
        return true;
    }();
    (void)s_done;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseOwnRegistry();
    ClientConnection* client = FuzzClientConnection();
    if (size > 0x7FFD) {
        return 0;
    }
    std::vector<uint8_t> frame;
    uint32_t length = uint32_t(size) + 2;
    frame.push_back(uint8_t(length >> 8));
    frame.push_back(uint8_t(length));
    frame.push_back(59);
    frame.push_back(0);
    frame.insert(frame.end(), data, data + size);
    client->ForceStateForTests(NS_CONNECTED);
    client->WCMessagesReady(nullptr, 0, frame.data(), uint32_t(frame.size()));
    client->PollEventQueue();
    CCharacterSelection::UpdateCharacterList();
    // The screen's list never holds more than a realm allows, and every
    // entry is a character it can show.
    if (CCharacterSelection::Count() > MAX_CHARACTERS_PER_REALM) {
        std::abort();
    }
    for (uint32_t i = 0; i < CCharacterSelection::Count(); ++i) {
        const CHARACTER_INFO& info = CCharacterSelection::Entry(int32_t(i))->info;
        if (info.level == 0 || info.name[sizeof info.name - 1] != '\0') {
            std::abort();
        }
    }
    CCharacterSelection::ClearList();
    return 0;
}
