#ifndef TESTS_EVENTS_CONSOLEFIXTURE_H
#define TESTS_EVENTS_CONSOLEFIXTURE_H

// The console over a fresh install folder (a temporary directory holding an
// empty XVR folder), with every console line captured.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "events/Events.h"

class ConsoleFixture : public testing::Test {
protected:
    struct Line {
        std::string text;
        COLOR_T     color;
        bool operator==(const Line& other) const { return text == other.text && color == other.color; }
    };
    static inline std::vector<Line> s_lines;

    static void Capture(const char* text, COLOR_T color) { s_lines.push_back({text, color}); }

    void SetUp() override {
        char folder[] = "/tmp/evt-console-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
        OsSetExePath(folder);
        ASSERT_EQ(std::system(("mkdir -p " + m_root + "/XVR").c_str()), 0);
        s_lines.clear();
        ConsoleSetOutput(Capture);
        ConsoleCommandInitialize();
    }

    void TearDown() override {
        ConsoleCommandDestroy();
        ConsoleSetOutput(nullptr);
        OsSetExePath(nullptr);
        std::system(("rm -rf " + m_root).c_str());
    }

    std::string Read(const std::string& relative) const {
        std::ifstream in(m_root + "/" + relative, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    void Write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(m_root + "/" + relative, std::ios::binary) << bytes;
    }

    bool Said(const std::string& text) const {
        for (const Line& line : s_lines) {
            if (line.text == text) {
                return true;
            }
        }
        return false;
    }

    std::string m_root;
};

#endif
