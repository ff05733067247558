// Fuzzes the cache-file loader: the input is written as the file of the
// cache whose tag it starts with (else of the cache its first byte picks),
// loaded, saved, loaded again and saved again. Beyond not crashing, the two
// saves must give the same bytes: what the loader keeps, the writer writes
// so that it loads back unchanged.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "dbcache/DBCache.h"

namespace {

struct Target {
    const char* file;
    uint32_t tag;
    void (*load)();
    void (*save)();
    void (*clear)();
};

template <class C>
Target Make(C& cache) {
    static C* s = &cache;
    return {cache.FileName(), cache.FileTag(), [] { s->Load(); }, [] { s->Save(); }, [] { s->Clear(); }};
}

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        Make(g_creatureDBCache), Make(g_gameObjectDBCache), Make(g_itemDBCache),    Make(g_npcTextDBCache),
        Make(g_questDBCache),    Make(g_pageTextCache),     Make(g_itemTextDBCache)};
    return targets;
}

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz_dbcache_XXXXXX";
        std::string made = mkdtemp(pattern);
        OsSetExePath(made.c_str());
        return made;
    }();
    return folder;
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            bytes.append(buf, n);
        }
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const std::string& folder = Folder();
    const std::vector<Target>& targets = Targets();
    const Target* target = &targets[size > 0 ? data[0] % targets.size() : 0];
    if (size >= 4) {
        for (const Target& t : targets) {
            if (QLoadU32(data) == t.tag) {
                target = &t;
            }
        }
    }
    std::string path = folder + "/ZDB/" + target->file;
    OsCreateDirectory("ZDB", 0);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    target->load();
    target->save();
    target->clear();
    std::string first = ReadAll(path);
    target->load();
    target->save();
    target->clear();
    if (ReadAll(path) != first) {
        std::fprintf(stderr, "a loaded and saved %s does not save again the same\n", target->file);
        std::abort();
    }
    return 0;
}
