// Fuzzes the chat settings file reader: the input is the file's text, read
// over the game-start defaults; what was read is written and read back,
// and the second writing must equal the first.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/net/FuzzClient.h"
#include "gameui/chat/Chat.h"
#include "ui/FrameScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        FuzzClientConnection();
        // The file layer over an empty folder of the run's own.
        QFile::SetBasePath(FuzzFolder().c_str());
        QFile::RebuildHash();
        FrameScript_Initialize();
        FrameScript_CreateEvents(ChatEventNames(), CHATEVENT_COUNT);
        // The event table is emptied before the script host goes, and before
        // the table's own storage ends at exit.
        std::atexit([] {
            FrameScript_CreateEvents(nullptr, 0);
            FrameScript_Destroy();
            QFile::Destroy();
            rmdir(FuzzFolder().c_str());
        });
        return true;
    }();
    (void)started;
    if (size > (1u << 16)) {
        return 0;
    }
    CGChat::InitializeGame();
    ChatReadSettings(reinterpret_cast<const char*>(data), uint32_t(size));
    std::string first;
    ChatWriteSettings(&first);
    CGChat::ShutdownGame();
    CGChat::InitializeGame();
    ChatReadSettings(first.c_str(), uint32_t(first.size()));
    std::string second;
    ChatWriteSettings(&second);
    CGChat::ShutdownGame();
    if (first != second) {
        std::abort();  // what the writer wrote reads back as the same settings
    }
    return 0;
}
