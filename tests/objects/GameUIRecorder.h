#ifndef TESTS_OBJECTS_GAMEUIRECORDER_H
#define TESTS_OBJECTS_GAMEUIRECORDER_H

// A stand-in for the game interface: it records every script event, unit
// event, game error and chat line the objects raise, each as one line of
// text ("event 176 12,0,1", "error 31", "chat 9 You receive loot."), so a
// test compares a list of strings.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/Objects.h"

class GameUIRecorder {
public:
    GameUIRecorder() {
        s_current = this;
        GAMEUIIMPORTS imports;
        imports.signalEvent = [](uint32_t slot, const char* format, va_list* args) {
            s_current->lines.push_back("event " + std::to_string(slot) + Arguments(format, args));
        };
        imports.sendUnitSignal = [](uint64_t guid, uint32_t unitSlot) {
            char text[64];
            std::snprintf(text, sizeof text, "unit %llx %u", static_cast<unsigned long long>(guid), unitSlot);
            s_current->lines.push_back(text);
        };
        imports.displayError = [](uint32_t error, const char* format, va_list* args) {
            s_current->lines.push_back("error " + std::to_string(error) + Arguments(format, args));
        };
        imports.addChatMessage = [](const char* text, uint32_t chatType, uint64_t, uint32_t, const char*) {
            s_current->lines.push_back("chat " + std::to_string(chatType) + " " + (text != nullptr ? text : ""));
        };
        imports.lockedTarget = [] { return s_current->locked; };
        imports.target = [](uint64_t guid, int) { s_current->locked = guid; };
        // combat feedback: "feedback <guid> <amount> <school> <flags>", "heal <guid> <amount>",
        // "spellmiss <guid> <reason>", "envdmg <type> <damage>"
        imports.combatFeedback = [](uint64_t guid, int32_t amount, int32_t school, uint32_t flags) {
            char text[96];
            std::snprintf(text, sizeof text, "feedback %llx %d %d 0x%x", static_cast<unsigned long long>(guid),
                          amount, school, flags);
            s_current->lines.push_back(text);
        };
        imports.healingFeedback = [](uint64_t guid, int32_t amount) {
            char text[64];
            std::snprintf(text, sizeof text, "heal %llx %d", static_cast<unsigned long long>(guid), amount);
            s_current->lines.push_back(text);
        };
        imports.showSpellMissFeedback = [](uint64_t guid, uint32_t reason) {
            char text[64];
            std::snprintf(text, sizeof text, "spellmiss %llx %u", static_cast<unsigned long long>(guid), reason);
            s_current->lines.push_back(text);
        };
        imports.showCombatFeedbackEnvDmg = [](uint32_t type, int32_t damage) {
            s_current->lines.push_back("envdmg " + std::to_string(type) + " " + std::to_string(damage));
        };
        imports.triggerTutorial = [](uint32_t tutorial) {
            s_current->lines.push_back("tutorial " + std::to_string(tutorial));
        };
        GameUISetImports(&imports);
    }
    ~GameUIRecorder() {
        GameUISetImports(nullptr);
        s_current = nullptr;
    }
    GameUIRecorder(const GameUIRecorder&) = delete;
    GameUIRecorder& operator=(const GameUIRecorder&) = delete;

    // The lines that start with a prefix ("event 286").
    std::vector<std::string> Matching(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::vector<std::string> lines;
    uint64_t locked = 0;

private:
    // " a,b,c" from a format of kinds and its values.
    static std::string Arguments(const char* format, va_list* args) {
        if (format == nullptr || args == nullptr) {
            return "";
        }
        std::string out;
        for (const char* p = format; *p != '\0'; ++p) {
            if (*p != '%' || p[1] == '\0') {
                continue;
            }
            ++p;
            out += out.empty() ? " " : ",";
            switch (*p) {
            case 's': {
                const char* text = va_arg(*args, const char*);
                out += text != nullptr ? text : "(null)";
                break;
            }
            case 'd':
            case 'i': out += std::to_string(va_arg(*args, int)); break;
            case 'u': out += std::to_string(va_arg(*args, unsigned)); break;
            case 'f': {
                char number[32];
                std::snprintf(number, sizeof number, "%g", va_arg(*args, double));
                out += number;
                break;
            }
            default: out += "?"; break;
            }
        }
        return out;
    }

    static inline GameUIRecorder* s_current = nullptr;
};

#endif
