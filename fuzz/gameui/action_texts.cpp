// The texts scripts hand the action bar's neighbours: a buff filter's
// words and a spell's "Name(Rank)" for casting by name. Each first half of
// the input is a filter, the rest a spell text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/Quarn.h"
#include "gameui/actions/Actions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::string filter = all.substr(0, size / 2).c_str();
    const std::string spell = all.substr(size / 2).c_str();
    const uint32_t bits = CGBuffBar::ParseFilter(filter.c_str());
    if (bits & ~0x37u) {
        __builtin_trap();
    }
    char name[256];
    char rank[256];
    ActionsSplitSpellName(spell.c_str(), name, sizeof name, rank, sizeof rank);
    if (std::strlen(name) >= sizeof name || std::strlen(rank) >= sizeof rank) {
        __builtin_trap();
    }
    char tiny[1];
    ActionsSplitSpellName(spell.c_str(), tiny, sizeof tiny, rank, sizeof rank);
    if (tiny[0] != 0) {
        __builtin_trap();
    }
    return 0;
}
