// The tools as a user runs them: the archive tool extracts what it lists,
// also from a zip file it was given; every tool answers --help with its
// usage and refuses bad input with a message and a failing status.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ArchiveTestUtil.h"

namespace {

std::string Tool() { return std::string(std::getenv("CLIENT_BINARY_DIR")) + "/tools/kaftool"; }

TEST(KafTool, ExtractsWhatItListsFromAZip) {
    archivetest::TempDir dir;
    const std::string zip = archivetest::Fixtures() + "/install/sample.zip";
    const std::string out = dir / "out.txt";
    for (const char* name : {"Docs\\Stored.txt", "Docs/Deflated.txt"}) {
        SCOPED_TRACE(name);
        std::string command = "'" + Tool() + "' --archive '" + zip + "' extract '" + name + "' '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string expected =
            std::string(name).find("Stored") != std::string::npos ? "zip_stored.txt" : "zip_deflated.txt";
        EXPECT_EQ(archivetest::ReadBytes(out), archivetest::ReadBytes(std::string(std::getenv("CLIENT_SOURCE_DIR")) +
                                                                      "/tests/archive/data/" + expected));
    }
    std::string missing = "'" + Tool() + "' --archive '" + zip + "' extract Nope.txt '" + out + "' 2>/dev/null";
    EXPECT_NE(std::system(missing.c_str()), 0);
}

// Runs `command`; its standard output, and its exit status (-1 unless it exited).
int RunTool(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    out->clear();
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out->append(buffer, n);
    }
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Tools, EveryToolAnswersHelpAndRefusesBadInput) {
    archivetest::TempDir dir;
    const std::string garbage = dir / "Map.dbc";
    {
        FILE* f = std::fopen(garbage.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("garbage \x01\x02\xff not a file of any kind\n", f);
        std::fclose(f);
    }
    const std::string out = dir / "out";
    struct Case {
        const char* path;  // below the build folder
        std::string bad;   // arguments a tool must refuse
    };
    const Case cases[] = {
        {"tools/kaftool", "--archive '" + garbage + "' list"},
        {"tools/kafwrite", "'" + out + ".KAF' --list '" + garbage + "'"},
        {"tools/dbc/dbcdump", "'" + garbage + "'"},
        {"tools/dbc/dbcwrite", "'" + garbage + "' '" + out + "'"},
        {"tools/mapwrite", "'" + garbage + "' '" + out + "'"},
        {"tools/mdlwrite/mdlwrite", "'" + garbage + "' '" + out + ".mdx'"},
        {"tools/sampleinstall/sampleinstall", "'" + garbage + "' '" + out + "'"},
        {"tools/shaderwrite", "'" + garbage + "' '" + out + "'"},
        {"tools/zdb/zdbwrite", "'" + garbage + "' '" + out + "'"},
        {"tools/ztx/ztx2png", "'" + garbage + "' '" + out + ".png'"},
        {"tools/ztx/ztxwrite", "'" + out + ".ztx' nosuchkind"},
    };
    const std::string bin = std::getenv("CLIENT_BINARY_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string tool = "'" + bin + "/" + c.path + "'";
        std::string text;
        EXPECT_EQ(RunTool(tool + " --help", &text), 0);
        EXPECT_EQ(text.rfind("usage: ", 0), 0u) << text;
        EXPECT_GT(text.find('\n'), 8u);
        EXPECT_NE(text.find('\n'), text.size() - 1) << "usage and a line about the tool";
        // Refused with a message on standard error.
        EXPECT_NE(RunTool(tool + " " + c.bad + " 2>&1 >/dev/null", &text), 0);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(RunTool(tool + " 2>&1 >/dev/null", &text), 0);  // no arguments at all
        EXPECT_NE(text.find("usage"), std::string::npos) << text;
    }
}

}  // namespace
