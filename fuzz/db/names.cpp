// Fuzzes name validation with typed text: the input, cut at its first zero
// byte, is checked as a character name and as a guild name for every
// locale. Each answer is one of the result codes, a name reported valid is
// at least two characters long, and the wrappers never call a valid name
// what the plain rule would not.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Quarn.h"
#include "db/ClientDB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const char* text = name.c_str();
    static const uint16_t kBlank[] = {0x20, 0};
    for (int32_t locale = 0; locale <= 5; ++locale) {
        uint32_t length = 0;
        int32_t charset = CHARSET_NONE;
        const int32_t plain = ValidateName(locale, nullptr, text, &length, &charset);
        const int32_t spaced = ValidateName(locale, kBlank, text, &length, &charset);
        const int32_t character = ValidateCharacterName(locale, text);
        const int32_t guild = ValidateGuildName(locale, text);
        for (int32_t result : {plain, spaced, character, guild}) {
            if (result < NAME_EMPTY || result > NAME_VALID) {
                std::abort();
            }
        }
        if ((spaced == NAME_VALID && length < 2) || (character == NAME_VALID && plain != NAME_VALID) ||
            (guild == NAME_VALID && spaced != NAME_VALID) || charset < CHARSET_NONE || charset > CHARSET_HANGUL) {
            std::abort();
        }
    }
    return 0;
}
