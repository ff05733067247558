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
        // the active player's state
        imports.spellBookAddKnownSpell = [](int32_t spell, int32_t slot, int refresh) {
            s_current->Add("book add", {spell, slot, refresh});
        };
        imports.spellBookDelKnownSpell = [](int32_t spell) { s_current->Add("book del", {spell}); };
        imports.spellBookReplaceSpell = [](int32_t a, int32_t b) { s_current->Add("book replace", {a, b}); };
        imports.spellBookClearSpells = [] { s_current->Add("book clear", {}); };
        imports.spellBookClearPetSpells = [] { s_current->Add("book clear pet", {}); };
        imports.spellBookAddPetSpell = [](int32_t spell) { s_current->Add("book pet", {spell}); };
        imports.spellBookSetKnowsPetSpells = [](int knows) { s_current->Add("book knows pet", {knows}); };
        imports.actionBarSetAction = [](uint32_t slot, uint32_t value) {
            s_current->Add("bar set", {int64_t(slot), int64_t(value)});
        };
        imports.actionBarReplaceSpell = [](int32_t a, int32_t b) { s_current->Add("bar replace", {a, b}); };
        imports.actionBarRemoveSpell = [](int32_t spell) { s_current->Add("bar remove", {spell}); };
        imports.petClearActions = [] { s_current->Add("pet clear", {}); };
        imports.petSetModeAndOrders = [](uint32_t v) { s_current->Add("pet mode", {int64_t(v)}); };
        imports.petSetAction = [](uint32_t i, uint32_t a) { s_current->Add("pet action", {int64_t(i), int64_t(a)}); };
        imports.petSetPet = [](uint64_t guid, uint32_t v) { s_current->Add("pet set", {int64_t(guid), int64_t(v)}); };
        imports.setCooldownLeft = [](int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft,
                                     int flag, int pet) {
            s_current->Add("cooldown", {spell, item, category, left, categoryLeft, flag, pet});
        };
        imports.refresh = [](uint32_t what, int32_t arg) { s_current->Add("refresh", {int64_t(what), arg}); };
        imports.newZoneFeedback = [](int32_t zone, const char* name, const char* sub, const char* own, int inside) {
            s_current->lines.push_back("zone " + std::to_string(zone) + " " + Text(name) + "|" + Text(sub) + "|" +
                                       Text(own) + "|" + std::to_string(inside));
        };
        imports.setMinimapZoneText = [](const char* text) { s_current->lines.push_back("minimap " + Text(text)); };
        imports.unlockItem = [](uint64_t guid) { s_current->Add("unlock", {int64_t(guid)}); };
        imports.onClientControlChanged = [](int c) { s_current->Add("control", {c}); };
        imports.clearQuest = [](int32_t quest) { s_current->Add("quest clear", {quest}); };
        imports.unitScriptReference = [](uint64_t guid, int ref) { s_current->Add("script", {int64_t(guid), ref}); };
        imports.tradeOfferedMoney = [] { return s_current->tradeMoney; };
        imports.tradeRemoveMoney = [](uint32_t amount) { s_current->Add("trade remove", {int64_t(amount)}); };
        imports.triggerTutorial = [](uint32_t t) { s_current->Add("tutorial", {int64_t(t)}); };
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
    uint32_t tradeMoney = 0;  // what the open trade offers

private:
    // "name a,b,c" for the player-state entries.
    void Add(const char* name, std::initializer_list<int64_t> values) {
        std::string line = name;
        const char* separator = " ";
        for (int64_t v : values) {
            line += separator + std::to_string(v);
            separator = ",";
        }
        lines.push_back(line);
    }
    static std::string Text(const char* text) { return text != nullptr ? text : "-"; }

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
