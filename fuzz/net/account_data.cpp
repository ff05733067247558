// Fuzzes the account-data messages: the server's digests (519) and its
// copies of a kind (522), as the dispatch hands them to their handlers,
// with the digest file "cache.md5" of an earlier session read first. Byte 0
// picks the message and whether the input's next 80 bytes are that file;
// the rest is the message after its id. Whatever comes, a kind's wait ends
// with any reply of that kind, and a load asked for meanwhile runs once.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/net/FuzzClient.h"
#include "net/AccountData.h"

namespace {

uint32_t NoTimer(uint32_t, int32_t) { return 0; }
void NoKill(uint32_t) {}

int s_loads = 0;
void Reader(HOSFILE__*, HOSFILE__*, void*) { ++s_loads; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ClientConnection* client = [] {
        const std::string& folder = FuzzFolder();
        OsSetExePath(folder.c_str());
        mkdir((folder + "XVR").c_str(), 0755);
        ClientConnection* made = FuzzClientConnection();
        ClientServices_SetAccountName("FUZZ");
        AccountDataSetTimerHooks(NoTimer, NoKill);
        std::atexit(AccountDataDestroy);  // before the services go
        return made;
    }();
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    uint8_t flags = data[0];
    const uint8_t* rest = data + 1;
    size_t restLen = size - 1;
    if ((flags & 2) && restLen >= 80) {
        std::string path = FuzzFolder() + "XVR/Account/FUZZ";
        mkdir((FuzzFolder() + "XVR/Account").c_str(), 0755);
        mkdir(path.c_str(), 0755);
        if (FILE* f = std::fopen((path + "/cache.md5").c_str(), "wb")) {
            std::fwrite(rest, 1, 80, f);
            std::fclose(f);
        }
        rest += 80;
        restLen -= 80;
    }
    // Each input is a session of its own: the loads an earlier one asked for
    // wait across a new start, so the previous session ends first.
    AccountDataDestroy();
    AccountDataInitialize();
    int32_t kind = int32_t(flags >> 2) % NUM_ACCOUNT_DATA_TYPES;
    s_loads = 0;
    LoadAccountData(kind, Reader, nullptr);

    uint16_t id = (flags & 1) ? SMSG_UPDATE_ACCOUNT_DATA : SMSG_ACCOUNT_DATA_MD5;
    std::vector<uint8_t> msg = {uint8_t(id), uint8_t(id >> 8)};
    msg.insert(msg.end(), rest, rest + restLen);
    client->DispatchForTests(msg.data(), uint32_t(msg.size()));

    if (s_loads > 1 || (s_loads == 1 && AccountDataIsPending(kind))) {
        std::abort();
    }
    if (id == SMSG_UPDATE_ACCOUNT_DATA && restLen >= 8) {
        uint32_t replyKind =
            uint32_t(rest[0]) | uint32_t(rest[1]) << 8 | uint32_t(rest[2]) << 16 | uint32_t(rest[3]) << 24;
        if (replyKind == uint32_t(kind) && (AccountDataIsPending(kind) || s_loads != 1)) {
            std::abort();  // a reply of the kind ends its wait
        }
    }
    return 0;
}
