#ifndef TESTS_ARCHIVE_ARCHIVETESTUTIL_H
#define TESTS_ARCHIVE_ARCHIVETESTUTIL_H

// Helpers shared by the archive tests: file bytes as byte vectors, temporary
// folders and the fixture paths made at build time, over TestSupport.h.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace archivetest {

inline std::string Fixtures() { return ARCHIVE_FIXTURES; }

// The bytes of the file at PATH; none when it cannot be opened.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::string bytes = testsupport::ReadBytes(path, "");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Makes or replaces the file at PATH with BYTES, making its folders first.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// A fresh folder under the test's temporary area, removed at the end;
// `dir / "a/b"` names a path inside it.
class TempDir {
public:
    const std::string& Path() const { return m_folder.Path(); }
    std::string operator/(const std::string& rel) const { return m_folder.Path() + "/" + rel; }

private:
    testsupport::TempFolder m_folder{"archive_test_"};
};

}  // namespace archivetest

#endif
