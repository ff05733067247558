// The archive tool as a user runs it: what it lists it can extract, also
// from a zip file it was given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ArchiveTestUtil.h"

namespace {

std::string Tool() {
    return std::string(std::getenv("CLIENT_BINARY_DIR")) + "/tools/kaftool";
}

TEST(KafTool, ExtractsWhatItListsFromAZip) {
    archivetest::TempDir dir;
    const std::string zip = archivetest::Fixtures() + "/install/sample.zip";
    const std::string out = dir / "out.txt";
    for (const char* name : {"Docs\\Stored.txt", "Docs/Deflated.txt"}) {
        SCOPED_TRACE(name);
        std::string command = "'" + Tool() + "' --archive '" + zip + "' extract '" + name + "' '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string expected = std::string(name).find("Stored") != std::string::npos ? "zip_stored.txt"
                                                                                       : "zip_deflated.txt";
        EXPECT_EQ(archivetest::ReadBytes(out),
                  archivetest::ReadBytes(std::string(std::getenv("CLIENT_SOURCE_DIR")) +
                                         "/tests/archive/data/" + expected));
    }
    std::string missing = "'" + Tool() + "' --archive '" + zip + "' extract Nope.txt '" + out + "' 2>/dev/null";
    EXPECT_NE(std::system(missing.c_str()), 0);
}

}  // namespace
