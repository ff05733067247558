#ifndef TESTS_ARCHIVE_ARCHIVETESTUTIL_H
#define TESTS_ARCHIVE_ARCHIVETESTUTIL_H

// Helpers shared by the archive tests: file bytes, temporary folders and
// the fixture paths made at build time.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace archivetest {

inline std::string Fixtures() {
    return ARCHIVE_FIXTURES;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder under the test's temporary area, removed at the end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/archive_test_XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

}  // namespace archivetest

#endif
