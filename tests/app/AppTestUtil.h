#ifndef TESTS_APP_APPTESTUTIL_H
#define TESTS_APP_APPTESTUTIL_H

// Temporary folders and file helpers of the shell's tests, as filesystem
// paths over TestSupport.h.

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace apptest {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    const std::filesystem::path& Path() const { return m_path; }

private:
    testsupport::TempFolder m_folder{"apptest-"};
    std::filesystem::path m_path{m_folder.Path()};
};

// The bytes of the file at PATH; empty when it cannot be opened.
inline std::string ReadText(const std::filesystem::path& path) { return testsupport::ReadBytes(path.string(), ""); }

// Makes or replaces the file at PATH with TEXT, making its folders first.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteBytes(path.string(), text);
}

// The regular files directly inside a folder.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Counts the occurrences of `needle` in `text`.
inline size_t CountOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace apptest

#endif
