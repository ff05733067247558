// The sample realm's characters between runs: a small text file of the
// realm's, one line per character (and after it a line of its copper and
// backpack, one of its worn items and one of its quests, when it has any), read at start and
// written again (to a temporary file renamed into place) after every change.
#pragma once

#include <string>
#include <vector>

#include "tests/net/NetTestServers.h"

namespace samplerealm {

// The most characters the realm keeps for its one account, and the most
// quests it keeps for each.
constexpr size_t kMostCharacters = 10;
constexpr size_t kMostQuests = 20;

// Reads the characters of `text`. Lines that are blank or start with '#'
// are comments; a line that is not a whole character record (bad field, a
// name CharacterNameValid refuses, a GUID or name already read, more than
// kMostCharacters) is skipped with a message in `problems`, and so is a
// belongings, worn or quests line that is not whole or names no character
// read before.
std::vector<nettest::WorldCharacter> ParseCharacters(const std::string& text, std::vector<std::string>* problems);

// The text ParseCharacters reads back as `list`.
std::string FormatCharacters(const std::vector<nettest::WorldCharacter>& list);

// Reads the file (a missing file is an empty list; one larger than 1 MiB is
// refused). False, with `error` set, when it exists but cannot be read.
bool LoadCharacters(const std::string& path, std::vector<nettest::WorldCharacter>* list,
                    std::vector<std::string>* problems, std::string* error);

// Writes `list` to path + ".tmp", flushed to the disk, then renames it over
// `path`: a crash leaves the old file or the new one, never half of one.
bool SaveCharacters(const std::string& path, const std::vector<nettest::WorldCharacter>& list, std::string* error);

}  // namespace samplerealm
