// Fuzzes the login link's command parser: byte 0 picks the link state and
// byte 1 the commands it awaits, the rest is the server's byte stream, handed
// over in pieces whose sizes come from byte 2, as the connection would.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/NetClient.h"
#include "net/Herald.h"

namespace {

class NullResponse : public Herald::ClientResponse {
public:
    void GetLogonMethod() override {}
    void GetVersionProof(const uint8_t*) override {}
    void GetFileStatus(const char* name, uint64_t, const uint8_t*) override {
        // The parser only ever hands over a bare, terminated file name.
        if (std::strchr(name, '/') || std::strstr(name, "..")) {
            __builtin_trap();
        }
    }
    void LogonResult(uint8_t, const uint8_t*, uint32_t) override {}
    void FileData(const uint8_t*, uint32_t) override {}
    void RealmListResult(CDataStore* store) override {
        uint8_t count = 0;
        store->Get(count);
    }
    bool Disconnected() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullResponse response;
    static Herald::ClientLink* link = [] {
        static Herald::ClientLink* made = new Herald::ClientLink(&response);
        std::atexit([] { delete made; });
        return made;
    }();
    if (size < 3 || size > 200000) {
        return 0;
    }
    static const Herald::ClientLink::State states[] = {
        Herald::ClientLink::STATE_CONNECTED,       Herald::ClientLink::STATE_AUTHENTICATING,
        Herald::ClientLink::STATE_CONNECT_VERSION, Herald::ClientLink::STATE_RECONNECT_VERSION,
        Herald::ClientLink::STATE_AUTHENTICATED,
    };
    link->ForceStateForTests(states[data[0] % 5], data[1]);
    uint32_t piece = data[2] ? data[2] : 1;
    const uint8_t* p = data + 3;
    size_t left = size - 3;
    while (left) {
        uint32_t n = left < piece ? uint32_t(left) : piece;
        link->WCDataReady(nullptr, 0, p, n);
        p += n;
        left -= n;
    }
    // Back to an empty receive buffer for the next input.
    link->WCDisconnected(nullptr, 0, nullptr);
    return 0;
}
