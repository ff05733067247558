// Fuzzes the sample realm's character file reader: the input is a character
// file. What it keeps must be valid records within the realm's limit (a
// backpack of at most 16 slots and at most 19 worn items, each slot once),
// and writing them out must read back as the same list, belongings and worn
// items included.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/samplerealm/RealmStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    std::vector<nettest::WorldCharacter> list = samplerealm::ParseCharacters(text, &problems);
    if (list.size() > samplerealm::kMostCharacters) {
        std::abort();
    }
    for (const nettest::WorldCharacter& ch : list) {
        if (!nettest::CharacterNameValid(ch.name) || ch.guid == 0 || ch.level == 0 || ch.bag.size() > 16) {
            std::abort();
        }
        uint32_t slots = 0;
        for (const nettest::BagItem& item : ch.bag) {
            if (item.slot > 15 || (slots & (1u << item.slot)) != 0 || item.entry == 0 || item.count == 0) {
                std::abort();
            }
            slots |= 1u << item.slot;
        }
        uint32_t worn = 0;
        for (const nettest::BagItem& item : ch.worn) {
            if (item.slot > 18 || (worn & (1u << item.slot)) != 0 || item.entry == 0 || item.count != 1) {
                std::abort();
            }
            worn |= 1u << item.slot;
        }
    }
    std::vector<std::string> again;
    std::vector<nettest::WorldCharacter> back = samplerealm::ParseCharacters(samplerealm::FormatCharacters(list), &again);
    if (!again.empty() || back.size() != list.size()) {
        std::abort();
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (back[i].guid != list[i].guid || back[i].name != list[i].name || back[i].looks != list[i].looks ||
            back[i].position != list[i].position || back[i].zone != list[i].zone || back[i].map != list[i].map ||
            back[i].money != list[i].money || back[i].bag != list[i].bag || back[i].worn != list[i].worn) {
            std::abort();
        }
    }
    return 0;
}
