// A fuzz target's own scratch folder: made once per process with mkdtemp
// below $TMPDIR (or /tmp), so runs side by side never share files; ends in
// a slash.
#pragma once

#include <stdlib.h>

#include <string>

inline const std::string& FuzzFolder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fuzz_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            abort();  // no scratch folder: nothing could be fuzzed
        }
        return pattern + "/";
    }();
    return folder;
}
