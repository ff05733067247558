#include "base/Profile.h"

#include <cctype>
#include <cstring>

#include "base/Error.h"
#include "base/Handle.h"
#include "base/Memory.h"
#include "base/String.h"
#include "base/containers/Array.h"
#include "base/containers/Hash.h"
#include "base/containers/List.h"
#include "base/os/File.h"

namespace ProfileInternal {

// A block of characters that strings of the profile live in. The block made
// for a file holds the file itself; strings parsed from it stay in place.
struct STRINGBLOCK : TQLinkedNode<STRINGBLOCK> {
    uint32_t useCount;  // strings handed out from this block and not freed
    uint32_t capacity;  // bytes of characters after the header
    uint32_t used;

    char* Chars() { return reinterpret_cast<char*>(this + 1); }
    bool Holds(const char* text) { return text >= Chars() && text < Chars() + capacity; }
};

using BLOCKLIST = TQList<STRINGBLOCK>;

struct KEYVALUE : TQHashObject<KEYVALUE, HASHKEY_CONSTSTRI> {
    TQGrowableArray<char*> values;
};

struct SECTION : TQHashObject<SECTION, HASHKEY_CONSTSTRI> {
    TQHashTable<KEYVALUE, HASHKEY_CONSTSTRI> keys;

    // The key table frees no nodes by itself.
    ~SECTION() { keys.Clear(); }
};

struct PROFILE : CHandleObject {
    TQHashTable<SECTION, HASHKEY_CONSTSTRI> sections;
    BLOCKLIST blocks;

    ~PROFILE() override {
        sections.Clear();
        blocks.Clear();
    }
};

namespace {

constexpr const char* kSource = "Profile";
constexpr uint32_t kMinBlockBytes = 4096;
constexpr uint32_t kMaxPathChars = 260;

// A fatal application error naming the missing argument.
void Fatal(int line, const char* name) { QErrArgFatal(kSource, line, name); }

// The block holding the text, or null.
STRINGBLOCK* FindBlock(BLOCKLIST& blocks, const char* text) {
    for (STRINGBLOCK* block = blocks.Head(); block; block = blocks.Next(block)) {
        if (block->Holds(text)) {
            return block;
        }
    }
    return nullptr;
}

// A new block of at least `bytes` characters at the head of the list.
STRINGBLOCK* NewBlock(BLOCKLIST& blocks, uint32_t bytes) {
    STRINGBLOCK* block = blocks.NewNode(LINK_AFTER, bytes, 0);
    if (block) {
        block->capacity = bytes;
    }
    return block;
}

}  // namespace

// The text as a string of the profile: with reuse, a text already inside a
// block is itself; otherwise a copy in the head block or a new one.
char* AllocString(BLOCKLIST& blocks, const char* text, bool reuse) {
    if (text == nullptr) {
        Fatal(__LINE__, "string");
        return nullptr;
    }
    if (reuse) {
        if (STRINGBLOCK* block = FindBlock(blocks, text)) {
            ++block->useCount;
            return const_cast<char*>(text);
        }
    }
    const size_t length = std::strlen(text);
    if (length >= 0xFFFF0000u) {
        return nullptr;
    }
    const uint32_t bytes = static_cast<uint32_t>(length) + 1;
    STRINGBLOCK* block = blocks.Head();
    if (block == nullptr || block->capacity - block->used < bytes) {
        block = NewBlock(blocks, bytes > kMinBlockBytes ? bytes : kMinBlockBytes);
        if (block == nullptr) {
            return nullptr;
        }
    }
    char* copy = block->Chars() + block->used;
    std::memcpy(copy, text, bytes);
    block->used += bytes;
    ++block->useCount;
    return copy;
}

// Gives a string back; a block with nothing handed out is emptied and moves
// to the head for reuse. Blocks are freed only with the profile.
void FreeString(BLOCKLIST& blocks, char* text) {
    if (text == nullptr) {
        Fatal(__LINE__, "string");
        return;
    }
    STRINGBLOCK* block = FindBlock(blocks, text);
    if (block == nullptr) {
        QErrDisplayError(QERR_ASSERTION, kSource, __LINE__, "stringBlock", false, 1);
        return;
    }
    if (block->useCount > 0 && --block->useCount == 0) {
        block->used = 0;
        blocks.LinkNode(block, LINK_AFTER, nullptr);
    }
}

// Stores a value under section and key, making both when missing.
int ISetValue(PROFILE* profile, const char* section, const char* key, const char* value, bool replace, bool reuse) {
    SECTION* s = profile->sections.Ptr(section);
    if (s == nullptr) {
        char* name = AllocString(profile->blocks, section, reuse);
        if (name == nullptr || (s = profile->sections.New(name)) == nullptr) {
            return 0;
        }
    }
    KEYVALUE* kv = s->keys.Ptr(key);
    if (kv == nullptr) {
        char* name = AllocString(profile->blocks, key, reuse);
        if (name == nullptr || (kv = s->keys.New(name)) == nullptr) {
            return 0;
        }
    }
    if (replace) {
        for (uint32_t i = 0; i < kv->values.Count(); ++i) {
            FreeString(profile->blocks, kv->values[i]);
        }
        kv->values.SetCount(0);
    }
    char* stored = AllocString(profile->blocks, value, reuse);
    if (stored == nullptr) {
        return 0;
    }
    kv->values.Add(1, &stored);
    return 1;
}

// Splits a value into its items and appends each to the key: an item in
// double quotes runs to the next quote (a comma right after is skipped), any
// other to the next comma. Does nothing without a current section.
void TokenizeStringValues(PROFILE* profile, const char* section, const char* key, char* value) {
    if (section == nullptr || key == nullptr || value == nullptr) {
        return;
    }
    char* p = value;
    while (*p) {
        char* item;
        if (*p == '"') {
            item = p + 1;
            char* close = std::strchr(item, '"');
            if (close) {
                *close = 0;
                p = close + 1;
                if (*p == ',') {
                    ++p;
                }
            } else {
                p = item + std::strlen(item);
            }
        } else {
            item = p;
            char* comma = std::strchr(p, ',');
            if (comma) {
                *comma = 0;
                p = comma + 1;
            } else {
                p += std::strlen(p);
            }
        }
        ISetValue(profile, section, key, item, false, true);
    }
}

// Parses a terminated buffer in place (it must lie in one of the profile's
// blocks): names and values become strings of that block.
void IReadBuffer(PROFILE* profile, char* buffer) {
    enum State { LINE_START, COMMENT, SECTION_NAME, SECTION_REST, KEY, VALUE };
    State state = LINE_START;
    const char* section = nullptr;
    char* sectionStart = nullptr;
    char* key = nullptr;
    char* value = nullptr;
    for (char* p = buffer; *p; ++p) {
        const char c = *p;
        const bool lineEnd = c == '\r' || c == '\n';
        if (state == LINE_START && !lineEnd) {
            if (c == '/' && p[1] == '/') {
                state = COMMENT;
                continue;
            }
            if (c == '[') {
                state = SECTION_NAME;
                sectionStart = p + 1;
                continue;
            }
            state = KEY;
            key = p;  // and the character is read as part of the key
        }
        switch (state) {
            case LINE_START: break;
            case COMMENT:
            case SECTION_REST:
                if (lineEnd) {
                    state = LINE_START;
                }
                break;
            case SECTION_NAME:
                if (lineEnd) {
                    state = LINE_START;  // abandoned: the previous section stays current
                } else if (c == ']') {
                    *p = 0;
                    section = sectionStart;
                    state = SECTION_REST;
                }
                break;
            case KEY:
                if (lineEnd) {
                    state = LINE_START;
                } else if (c == '=') {
                    *p = 0;
                    value = p + 1;
                    state = VALUE;
                }
                break;
            case VALUE:
                if (lineEnd) {
                    *p = 0;
                    TokenizeStringValues(profile, section, key, value);
                    state = LINE_START;
                }
                break;
        }
    }
    if (state == VALUE) {
        TokenizeStringValues(profile, section, key, value);
    }
}

namespace {

// The profile behind a handle, or null after a fatal report.
PROFILE* AsProfile(void* profile, int line) {
    if (profile == nullptr) {
        Fatal(line, "profile");
        return nullptr;
    }
    return FromHandle(profile);
}

// The profile behind a value lookup's handle, or null after a fatal report
// on a missing profile, section, key or value buffer.
PROFILE* AsLookup(void* handle, const char* section, const char* key, const void* value, int line) {
    PROFILE* profile = AsProfile(handle, line);
    if (profile == nullptr) {
        return nullptr;
    }
    if (section == nullptr) {
        Fatal(line, "section");
        return nullptr;
    }
    if (key == nullptr) {
        Fatal(line, "key");
        return nullptr;
    }
    if (value == nullptr) {
        Fatal(line, "value");
        return nullptr;
    }
    return profile;
}

// The item's text, or null when section, key or index is missing.
const char* FindItem(PROFILE* profile, const char* section, const char* key, uint32_t index) {
    SECTION* s = profile->sections.Ptr(section);
    if (s == nullptr) {
        return nullptr;
    }
    KEYVALUE* kv = s->keys.Ptr(key);
    if (kv == nullptr || index >= kv->values.Count()) {
        return nullptr;
    }
    return kv->values[index];
}

// Loads the whole file into a new block of its size + 1, terminated, at the
// head of the list; null when it cannot be read.
STRINGBLOCK* LoadFileBlock(BLOCKLIST& blocks, const char* path) {
    // Through the file layer, as every game file is read.
    uint32_t bytes = 0;
    char* data = static_cast<char*>(OsLoadGameFile(path, &bytes, 0x7FFFFFFEu));
    if (data == nullptr) {
        return nullptr;
    }
    STRINGBLOCK* block = NewBlock(blocks, bytes + 1);
    if (block == nullptr) {
        QMemFree(data, kSource, __LINE__, 0);
        return nullptr;
    }
    std::memcpy(block->Chars(), data, bytes + 1);
    QMemFree(data, kSource, __LINE__, 0);
    block->used = bytes + 1;
    return block;
}

}  // namespace

// The profile behind a handle of ProfileCreate.
PROFILE* FromHandle(void* profile) { return static_cast<PROFILE*>(HandleObject(static_cast<HOBJECT__*>(profile))); }

}  // namespace ProfileInternal

using namespace ProfileInternal;

// A new empty profile handle.
void* ProfileCreate() {
    PROFILE* profile = QNEW PROFILE;
    return HandleCreate(profile, "PROFILE");
}

// Loads and parses the file into the profile; 0 when it cannot be read.
int ProfileReadFile(void* handle, const char* fileName) {
    PROFILE* profile = AsProfile(handle, __LINE__);
    if (profile == nullptr) {
        return 0;
    }
    if (fileName == nullptr) {
        Fatal(__LINE__, "path");
        return 0;
    }
    char path[kMaxPathChars];
    QStrCopy(path, fileName, sizeof path);
    for (size_t n = std::strlen(path); n > 0 && std::isspace(static_cast<unsigned char>(path[n - 1]));) {
        path[--n] = 0;
    }
    STRINGBLOCK* block = LoadFileBlock(profile->blocks, path);
    if (block == nullptr) {
        return 0;
    }
    IReadBuffer(profile, block->Chars());
    return 1;
}

// The item as an integer: a four-character code in single quotes or a
// decimal number; 0 (and 0 stored) when missing.
int ProfileGetValue(void* handle, const char* section, const char* key, int32_t* value, uint32_t index) {
    PROFILE* profile = AsLookup(handle, section, key, value, __LINE__);
    if (profile == nullptr) {
        return 0;
    }
    *value = 0;
    const char* text = FindItem(profile, section, key, index);
    if (text == nullptr) {
        return 0;
    }
    if (*text == '\'') {
        uint32_t code = 0;
        for (const char* p = text + 1; *p && *p != '\'' && p < text + 5; ++p) {
            code = (code << 8) | static_cast<uint8_t>(*p);
        }
        *value = static_cast<int32_t>(code);
    } else {
        *value = QStrToInt(text);
    }
    return 1;
}

// The item's text cut to the buffer; 0 and an empty buffer when missing.
int ProfileGetValue(void* handle, const char* section, const char* key, char* value, uint32_t size, uint32_t index) {
    PROFILE* profile = AsLookup(handle, section, key, value, __LINE__);
    if (profile == nullptr) {
        return 0;
    }
    const char* text = FindItem(profile, section, key, index);
    if (text == nullptr) {
        if (size > 0) {
            value[0] = 0;
        }
        return 0;
    }
    QStrCopy(value, text, size);
    return 1;
}

// Closes the profile's handle; the last close destroys it.
void ProfileClose(void* handle) {
    if (handle == nullptr) {
        return;
    }
    HandleClose(static_cast<HOBJECT__*>(handle));
}
