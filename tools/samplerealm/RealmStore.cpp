/*
 * Converts the realm's characters to lines of text and back, and keeps that text in one file.
 * Loading reads the whole file into memory and passes it to ParseCharacters, which hands each line
 * to the parser for its record kind; saving writes out what FormatCharacters builds. Belongings,
 * worn and quests lines find their owner by GUID among the characters already read, so a
 * character's own line has to come first in the text. A bad line costs only itself and a message,
 * while a failing file operation makes the whole load or save return false.
 */
#include "tools/samplerealm/RealmStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace samplerealm {

namespace {

constexpr size_t kMostBytes = 1u << 20;
// The keyword, GUID, name and level make 4 words, the looks 8, zone and map 2 and the coordinates
// 3, which is 17.
constexpr size_t kFields = 17;

// Reads a whole word as a decimal number no greater than `most`, and leaves `out` alone on
// failure. The first character must be a digit because strtoull itself takes a sign and would turn
// "-1" into the largest value. Twenty characters are enough for the largest 64-bit number,
// 18446744073709551615.
bool ReadUnsigned(const std::string& word, unsigned long long most, unsigned long long* out) {
    if (word.empty() || word.size() > 20 || word[0] < '0' || word[0] > '9') {
        return false;
    }
    // strtoull reports overflow through errno and never clears it, so a value left by an earlier
    // call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(word.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || value > most) {
        return false;
    }
    *out = value;
    return true;
}

// Takes what strtof takes, sign and exponent included, if it uses up the whole word. "nan" and
// "inf" parse without an error, so the finite check is what keeps them out of a position.
bool ReadFloat(const std::string& word, float* out) {
    if (word.empty() || word.size() > 32) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    float value = std::strtof(word.c_str(), &end);
    if (errno != 0 || *end != 0 || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

// One record: "character GUID NAME LEVEL" then the eight looks, zone, map
// and the three coordinates.
bool ParseLine(const std::string& line, nettest::WorldCharacter* out) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Stops after one word more than a record has: an 18th word is enough for the count check to
    // refuse the line, however long it is.
    for (std::string word; in >> word && words.size() <= kFields;) {
        words.push_back(word);
    }
    if (words.size() != kFields || words[0] != "character" || !nettest::CharacterNameValid(words[2])) {
        return false;
    }
    unsigned long long value = 0;
    if (!ReadUnsigned(words[1], ~0ull, &value) || value == 0) {
        return false;
    }
    out->guid = value;
    out->name = words[2];
    if (!ReadUnsigned(words[3], 255, &value) || value == 0) {
        return false;
    }
    out->level = uint8_t(value);
    // Words 4 to 11 hold the looks in the order FormatCharacters writes them, race first and
    // facial hair last; zone, map and position follow at 12, 13 and 14 to 16.
    for (size_t i = 0; i < 8; ++i) {
        if (!ReadUnsigned(words[4 + i], 255, &value)) {
            return false;
        }
        out->looks[i] = uint8_t(value);
    }
    if (!ReadUnsigned(words[12], 0xFFFFFFFFull, &value)) {
        return false;
    }
    out->zone = uint32_t(value);
    if (!ReadUnsigned(words[13], 0xFFFFFFFFull, &value)) {
        return false;
    }
    out->map = uint32_t(value);
    for (size_t i = 0; i < 3; ++i) {
        if (!ReadFloat(words[14 + i], &out->position[i])) {
            return false;
        }
    }
    return true;
}

// The belongings of a character read before: "belongings GUID COPPER" and
// up to 16 backpack entries "SLOT:ITEM:COUNT" (slots 0 to 15, each once).
bool ParseBelongings(const std::string& line, std::vector<nettest::WorldCharacter>* list, const char** why) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word && words.size() <= 3 + 16;) {
        words.push_back(word);
    }
    unsigned long long guid = 0, copper = 0;
    *why = "not a belongings record";
    // Three words are enough, since a character may have copper and an empty backpack.
    if (words.size() < 3 || words.size() > 3 + 16 || words[0] != "belongings" || !ReadUnsigned(words[1], ~0ull, &guid) ||
        !ReadUnsigned(words[2], 0xFFFFFFFFull, &copper)) {
        return false;
    }
    std::vector<nettest::BagItem> bag;
    for (size_t i = 3; i < words.size(); ++i) {
        const std::string& w = words[i];
        // For "3:117:5", a is 1 and b is 5, giving slot 3, item 117 and count 5. A missing first
        // colon makes b npos too, so one test covers both. A third colon would land in the count,
        // where ReadUnsigned refuses it.
        size_t a = w.find(':'), b = a == std::string::npos ? a : w.find(':', a + 1);
        unsigned long long slot = 0, entry = 0, count = 0;
        if (b == std::string::npos || !ReadUnsigned(w.substr(0, a), 15, &slot) ||
            !ReadUnsigned(w.substr(a + 1, b - a - 1), 0xFFFFFFFFull, &entry) || entry == 0 ||
            !ReadUnsigned(w.substr(b + 1), 255, &count) || count == 0) {
            return false;
        }
        for (const nettest::BagItem& other : bag) {
            if (other.slot == slot) {
                return false;
            }
        }
        bag.push_back(nettest::BagItem{uint8_t(slot), uint32_t(entry), uint32_t(count)});
    }
    // The character is touched only here, after the whole line has passed, so a bad entry cannot
    // leave it with half a backpack. A second valid line for the same GUID replaces what the first
    // one set.
    for (nettest::WorldCharacter& ch : *list) {
        if (ch.guid == guid) {
            ch.money = uint32_t(copper);
            ch.bag = bag;
            return true;
        }
    }
    *why = "belongings of no character read before";
    return false;
}

// The worn items of a character read before: "worn GUID" and up to 19
// entries "SLOT:ITEM" (equipment slots 0 to 18, each once).
bool ParseWorn(const std::string& line, std::vector<nettest::WorldCharacter>* list, const char** why) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word && words.size() <= 2 + 19;) {
        words.push_back(word);
    }
    unsigned long long guid = 0;
    *why = "not a worn record";
    if (words.size() < 2 || words.size() > 2 + 19 || words[0] != "worn" || !ReadUnsigned(words[1], ~0ull, &guid)) {
        return false;
    }
    std::vector<nettest::BagItem> worn;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        const size_t a = w.find(':');
        unsigned long long slot = 0, entry = 0;
        if (a == std::string::npos || !ReadUnsigned(w.substr(0, a), 18, &slot) ||
            !ReadUnsigned(w.substr(a + 1), 0xFFFFFFFFull, &entry) || entry == 0) {
            return false;
        }
        for (const nettest::BagItem& other : worn) {
            if (other.slot == slot) {
                return false;
            }
        }
        // The record has no count for worn items, so each is read back as a single one.
        worn.push_back(nettest::BagItem{uint8_t(slot), uint32_t(entry), 1});
    }
    for (nettest::WorldCharacter& ch : *list) {
        if (ch.guid == guid) {
            ch.worn = worn;
            return true;
        }
    }
    *why = "worn items of no character read before";
    return false;
}

// The quests of a character read before: "quests GUID" and up to
// kMostQuests entries "QUEST:STEP" (each quest once, its step 1 and up).
bool ParseQuests(const std::string& line, std::vector<nettest::WorldCharacter>* list, const char** why) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word && words.size() <= 2 + kMostQuests;) {
        words.push_back(word);
    }
    unsigned long long guid = 0;
    *why = "not a quests record";
    if (words.size() < 2 || words.size() > 2 + kMostQuests || words[0] != "quests" ||
        !ReadUnsigned(words[1], ~0ull, &guid)) {
        return false;
    }
    std::map<uint32_t, uint32_t> quests;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        const size_t a = w.find(':');
        unsigned long long quest = 0, step = 0;
        // The order of the tests matters: emplace comes last, so only a quest and step already
        // found valid enter the map, and its false result catches a quest named twice. The limits
        // given to ReadUnsigned also make the narrowing to 32 bits lossless.
        if (a == std::string::npos || !ReadUnsigned(w.substr(0, a), 0xFFFFFFFFull, &quest) || quest == 0 ||
            !ReadUnsigned(w.substr(a + 1), 0xFFFFFFFFull, &step) || step == 0 || !quests.emplace(quest, step).second) {
            return false;
        }
    }
    for (nettest::WorldCharacter& ch : *list) {
        if (ch.guid == guid) {
            ch.quests = quests;
            return true;
        }
    }
    *why = "quests of no character read before";
    return false;
}

}  // namespace

std::vector<nettest::WorldCharacter> ParseCharacters(const std::string& text, std::vector<std::string>* problems) {
    std::vector<nettest::WorldCharacter> list;
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts; `at` then moves past the end of the text and
        // the loop stops.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Blank and comment lines are counted too, so the number in a message matches the line in
        // the file.
        ++lineNumber;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        nettest::WorldCharacter ch{0, ""};
        const char* why = nullptr;
        // The space is part of each comparison, so a longer word that merely begins with "worn"
        // goes on to ParseLine and is refused there.
        if (line.compare(first, 11, "belongings ") == 0 || line.compare(first, 5, "worn ") == 0 ||
            line.compare(first, 7, "quests ") == 0) {
            // The first letter is enough to choose the parser, as the three keywords begin with b,
            // w and q.
            const bool ok = line[first] == 'b'   ? ParseBelongings(line, &list, &why)
                            : line[first] == 'w' ? ParseWorn(line, &list, &why)
                                                 : ParseQuests(line, &list, &why);
            if (!ok) {
                problems->push_back("line " + std::to_string(lineNumber) + ": " + why + "; skipped");
            }
            // These lines change a character already in the list and never add one, so the checks
            // below are not for them.
            continue;
        }
        if (!ParseLine(line, &ch)) {
            why = "not a character record";
        } else if (list.size() >= kMostCharacters) {
            why = "more characters than the realm keeps";
        } else {
            for (const nettest::WorldCharacter& other : list) {
                // Names are compared without regard to letter case, so two that differ only in
                // capitals count as the same.
                if (other.guid == ch.guid || strcasecmp(other.name.c_str(), ch.name.c_str()) == 0) {
                    why = "a character read before has its GUID or name";
                }
            }
        }
        if (why != nullptr) {
            problems->push_back("line " + std::to_string(lineNumber) + ": " + why + "; skipped");
            continue;
        }
        list.push_back(ch);
    }
    return list;
}

std::string FormatCharacters(const std::vector<nettest::WorldCharacter>& list) {
    std::string text =
        "# The sample realm's characters, written by samplerealm: GUID, name, level, race, class, sex,\n"
        "# skin, face, hair style, hair colour, facial hair, zone, map, x, y, z; then its copper and\n"
        "# backpack (slot:item:count), what it wears (equipment slot:item) and its quests (quest:step).\n";
    for (const nettest::WorldCharacter& ch : list) {
        char line[256];
        // Nine significant digits bring a float back to exactly the same value, so saving and
        // loading again does not shift a position. The line is cut at 255 characters; the rest of
        // it takes at most 138, which leaves 117 for the name.
        std::snprintf(line, sizeof line, "character %llu %s %u %u %u %u %u %u %u %u %u %u %u %.9g %.9g %.9g\n",
                      static_cast<unsigned long long>(ch.guid), ch.name.c_str(), ch.level, ch.looks[0], ch.looks[1],
                      ch.looks[2], ch.looks[3], ch.looks[4], ch.looks[5], ch.looks[6], ch.looks[7], ch.zone, ch.map,
                      double(ch.position[0]), double(ch.position[1]), double(ch.position[2]));
        text += line;
        // Copper alone gives a line such as "belongings 5 120" without entries, which
        // ParseBelongings accepts.
        if (ch.money != 0 || !ch.bag.empty()) {
            text += "belongings " + std::to_string(ch.guid) + " " + std::to_string(ch.money);
            for (const nettest::BagItem& item : ch.bag) {
                text += ' ';
                text += std::to_string(item.slot);
                text += ':';
                text += std::to_string(item.entry);
                text += ':';
                text += std::to_string(item.count);
            }
            text += "\n";
        }
        if (!ch.worn.empty()) {
            text += "worn " + std::to_string(ch.guid);
            for (const nettest::BagItem& item : ch.worn) {
                text += ' ';
                text += std::to_string(item.slot);
                text += ':';
                text += std::to_string(item.entry);
            }
            text += "\n";
        }
        if (!ch.quests.empty()) {
            text += "quests " + std::to_string(ch.guid);
            for (const auto& [quest, step] : ch.quests) {
                text += ' ';
                text += std::to_string(quest);
                text += ':';
                text += std::to_string(step);
            }
            text += "\n";
        }
    }
    return text;
}

bool LoadCharacters(const std::string& path, std::vector<nettest::WorldCharacter>* list,
                    std::vector<std::string>* problems, std::string* error) {
    // Clearing first means a missing file, and any failure below, leaves the caller an empty list.
    list->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = "cannot read " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, size_t(n));
        // Checked after each chunk, so memory use stays within one buffer of the limit; a file of
        // exactly 1048576 bytes still passes.
        if (text.size() > kMostBytes) {
            *error = path + " is larger than a character file can be";
            close(fd);
            return false;
        }
    }
    close(fd);
    *list = ParseCharacters(text, problems);
    return true;
}

bool SaveCharacters(const std::string& path, const std::vector<nettest::WorldCharacter>& list, std::string* error) {
    const std::string temporary = path + ".tmp";
    const std::string text = FormatCharacters(list);
    // The temporary file lies beside the real one, which keeps the rename within one directory.
    // O_TRUNC drops what an interrupted save may have left there.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (size_t at = 0; ok && at < text.size();) {
        // write may take only part of the text, so `at` advances by what it took and the loop
        // offers the rest. A result of 0 counts as failure, which keeps the loop from spinning.
        ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        at += ok ? size_t(n) : 0;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the real name
    // on a file whose contents were not yet stored.
    ok = ok && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = close(fd) == 0 && ok;
    // After a failed write the rename is not tried, so the previous file stays as it was and only
    // the temporary one is removed.
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace samplerealm
