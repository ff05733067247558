#ifndef BASE_PROFILE_H
#define BASE_PROFILE_H

// Reader of INI-style profile files: "[Section]" lines, "key=value" lines and
// "//" comment lines. A value may be a list of items separated by commas,
// where an item in double quotes may hold commas. Nothing is trimmed: in
// "key = value" the key is "key " and the value " value". Section and key
// names match ignoring case. A profile is read-only
// once loaded; values are looked up by section, key and item index.
//
// The file is read through the file layer (OsLoadGameFile): its name is a
// game name, found as every game file is.

#include <cstdint>

//                      interface
// A new empty profile; closed with ProfileClose.
void* ProfileCreate();
// 1 when the file was loaded and parsed into the profile, 0 when it could
// not be read (the profile is left as it was).
int ProfileReadFile(void* profile, const char* fileName);
// 1 and the item as an integer (a text like 'enUS' in single quotes is a
// four-character code, first character highest); 0 and 0 when missing.
int ProfileGetValue(void* profile, const char* section, const char* key, int32_t* value, uint32_t index);
// 1 and the item's text cut to the buffer; 0 and an empty buffer when missing.
int ProfileGetValue(void* profile, const char* section, const char* key, char* value, uint32_t size, uint32_t index);
// Destroys the profile and everything it holds; null is allowed.
void ProfileClose(void* profile);

namespace ProfileInternal {
struct PROFILE;
// The profile behind a handle of ProfileCreate.
PROFILE* FromHandle(void* profile);
// Stores a value under section and key, making both when missing; with
// replace the key's current values are dropped first. With reuse, texts that
// already lie in one of the profile's string blocks are not copied.
int ISetValue(PROFILE* profile, const char* section, const char* key, const char* value, bool replace, bool reuse);
}  // namespace ProfileInternal

#endif
