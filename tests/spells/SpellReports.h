// The game interface of the spell tests that run without a world: each
// script event and error the spells raise recorded as a line ("event 12",
// "error 38 Needs Dust", an error's `%s` arguments after its number), and
// texts looked up in the test's own table, or their keys.
#pragma once

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include "spells/Spells.h"

namespace spellreports {

// The string arguments of a report's format, each after a space.
inline std::string Args(const char* format, va_list* args) {
    std::string out;
    for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += " ";
            out += va_arg(*args, const char*);
            ++p;
        }
    }
    return out;
}

inline std::vector<std::string>* s_lines = nullptr;
inline std::map<std::string, std::string>* s_texts = nullptr;

// Records the reports in LINES, with the texts of TEXTS.
inline void Record(std::vector<std::string>* lines, std::map<std::string, std::string>* texts) {
    s_lines = lines;
    s_texts = texts;
    GAMEUIIMPORTS ui;
    ui.signalEvent = [](uint32_t slot, const char*, va_list*) { s_lines->push_back("event " + std::to_string(slot)); };
    ui.displayError = [](uint32_t error, const char* format, va_list* args) {
        s_lines->push_back("error " + std::to_string(error) + Args(format, args));
    };
    ui.getText = [](const char* key) -> const char* {
        auto it = s_texts->find(key);
        return it != s_texts->end() ? it->second.c_str() : key;
    };
    GameUISetImports(&ui);
}

}  // namespace spellreports
