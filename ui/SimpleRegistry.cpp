// The named-object registry: per context, three case-sensitive name tables.

#include "ui/SimpleRegistry.h"

#include <string>
#include <unordered_map>

#include "base/Quarn.h"
#include "screen/Screen.h"

namespace {

// The tables hold borrowed pointers, so an object must be removed here before it is destroyed, or
// a later lookup returns a dangling pointer.
struct SIMPLECONTEXTHASHOBJ {
    std::unordered_map<std::string, CSimpleFrame*> frames;
    std::unordered_map<std::string, CSimpleRegion*> textures;
    std::unordered_map<std::string, CSimpleRegion*> strings;
};

// Built on the first call, so it also works during static initialisation of other files.
std::unordered_map<uint32_t, SIMPLECONTEXTHASHOBJ>& Contexts() {
    static std::unordered_map<uint32_t, SIMPLECONTEXTHASHOBJ> s_contexts;
    return s_contexts;
}

bool ValidName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        QErrSetLastError(QERR_INVALID_PARAM);
        return false;
    }
    return true;
}

// The member pointer picks the table; word only names the kind in the warning. Adding "A" twice as
// a frame in context 0 returns 1, then 0, and the first pointer stays.
template <class T, class TABLE>
int Add(const char* name, T* object, uint32_t context, TABLE SIMPLECONTEXTHASHOBJ::*table, const char* word) {
    if (!ValidName(name) || object == nullptr) {
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    // Creates the context on its first valid add; rejected arguments return before this and create
    // none.
    auto& names = Contexts()[context].*table;
    auto inserted = names.emplace(name, object);
    if (!inserted.second) {
        // The name is data: it goes in as an argument of the program's format.
        SysMsgPrintf(SYSMSG_WARNING, 4, "Warning, trying to add duplicate %s \"%s\" in context %d!", word, name,
                     int(context));
        return 0;
    }
    return 1;
}

// Null can mean a bad name, an unknown context or a missing entry; only the bad name sets the last
// error here.
template <class T, class TABLE>
T* Get(const char* name, uint32_t context, TABLE SIMPLECONTEXTHASHOBJ::*table) {
    if (!ValidName(name)) {
        return nullptr;
    }
    // Uses find because operator[] would create a context on a mere lookup.
    auto found = Contexts().find(context);
    if (found == Contexts().end()) {
        return nullptr;
    }
    auto& names = found->second.*table;
    auto entry = names.find(name);
    return entry != names.end() ? entry->second : nullptr;
}

// Erases by name without comparing objects, so only the entry's holder may call it: after a
// refused duplicate add, it would drop the first object's entry. A null or empty name is ignored
// and leaves the last error alone.
template <class TABLE>
void Remove(const char* name, uint32_t context, TABLE SIMPLECONTEXTHASHOBJ::*table) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    auto found = Contexts().find(context);
    if (found != Contexts().end()) {
        (found->second.*table).erase(name);
    }
}

}  // namespace

int SimpleFrameRegistryAddEntry(const char* name, CSimpleFrame* frame, uint32_t context) {
    return Add(name, frame, context, &SIMPLECONTEXTHASHOBJ::frames, "frame");
}

CSimpleFrame* SimpleFrameRegistryGetEntry(const char* name, uint32_t context) {
    // T appears only in the return type, so it must be spelt out.
    return Get<CSimpleFrame>(name, context, &SIMPLECONTEXTHASHOBJ::frames);
}

void SimpleFrameRegistryRemoveEntry(const char* name, uint32_t context) {
    Remove(name, context, &SIMPLECONTEXTHASHOBJ::frames);
}

int SimpleTextureRegistryAddEntry(const char* name, CSimpleRegion* texture, uint32_t context) {
    return Add(name, texture, context, &SIMPLECONTEXTHASHOBJ::textures, "texture");
}

CSimpleRegion* SimpleTextureRegistryGetEntry(const char* name, uint32_t context) {
    return Get<CSimpleRegion>(name, context, &SIMPLECONTEXTHASHOBJ::textures);
}

void SimpleTextureRegistryRemoveEntry(const char* name, uint32_t context) {
    Remove(name, context, &SIMPLECONTEXTHASHOBJ::textures);
}

// Only the strings table is checked, so a frame or texture may already hold the same name.
int SimpleFontStringRegistryAddEntry(const char* name, CSimpleRegion* string, uint32_t context) {
    return Add(name, string, context, &SIMPLECONTEXTHASHOBJ::strings, "string");
}

CSimpleRegion* SimpleFontStringRegistryGetEntry(const char* name, uint32_t context) {
    return Get<CSimpleRegion>(name, context, &SIMPLECONTEXTHASHOBJ::strings);
}

void SimpleFontStringRegistryRemoveEntry(const char* name, uint32_t context) {
    Remove(name, context, &SIMPLECONTEXTHASHOBJ::strings);
}

// Objects are not deleted. A later remove finds no context and does nothing, and a later add
// starts afresh.
void SimpleFrameRegistryClear() { Contexts().clear(); }
