// Fuzzes the realm list and the redirect text: byte 0 picks which. A realm
// list goes as the login link hands it over (from the count on) to the
// client connection, which parses it on the poll while a realm query runs;
// a redirect text is checked as the world link's address.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/net/FuzzClient.h"

namespace {

void Redirect(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    uint16_t port = 0;
    if (NetRedirectAddress(text.data(), &port)) {
        // An accepted address is a printable host and a real port.
        if (port == 0 || text[0] == '\0' || std::strchr(text.data(), ':') != nullptr) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClientConnection* client = FuzzClientConnection();
    if (size < 1 || size > 100000) {
        return 0;
    }
    if (data[0] & 1) {
        Redirect(data + 1, size - 1);
        return 0;
    }
    client->BeginOp(COP_GET_REALMS, 28);
    CDataStore store;
    store.Wrap(data + 1, uint32_t(size - 1));
    client->RealmEnumCallback(data[0] & 2 ? REALMENUM_LIST : int32_t(data[0] >> 2) % 5, &store);
    client->PollEventQueue();
    if (!client->StatusComplete()) {
        std::abort();  // every answer ends the query
    }
    for (uint32_t i = 0; i < client->RealmCount(); ++i) {
        const REALM_INFO* realm = client->Realm(i);
        if (std::memchr(realm->name, 0, sizeof realm->name) == nullptr ||
            std::memchr(realm->address, 0, sizeof realm->address) == nullptr) {
            std::abort();
        }
    }
    return 0;
}
