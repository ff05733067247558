#ifndef TESTS_EVENTS_CONSOLEFIXTURE_H
#define TESTS_EVENTS_CONSOLEFIXTURE_H

// The console over a fresh install folder (a temporary directory holding an
// empty XVR folder), with every console line captured.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Quarn.h"
#include "events/Events.h"

class ConsoleFixture : public testing::Test {
protected:
    struct Line {
        std::string text;
        COLOR_T color;
        bool operator==(const Line& other) const { return text == other.text && color == other.color; }
    };
    static inline std::vector<Line> s_lines;

    static void Capture(const char* text, COLOR_T color) { s_lines.push_back({text, color}); }

    void SetUp() override {
        ASSERT_FALSE(m_root.empty());
        OsSetExePath(m_root.c_str());
        ASSERT_EQ(mkdir((m_root + "/XVR").c_str(), 0755), 0);
        s_lines.clear();
        ConsoleSetOutput(Capture);
        ConsoleCommandInitialize();
    }

    void TearDown() override {
        ConsoleCommandDestroy();
        ConsoleSetOutput(nullptr);
        OsSetExePath(nullptr);
    }

    // The bytes of a file of the install folder; empty when it is missing.
    std::string Read(const std::string& relative) const { return testsupport::ReadBytes(m_root + "/" + relative, ""); }

    void Write(const std::string& relative, const std::string& bytes) const {
        testsupport::WriteBytes(m_root + "/" + relative, bytes);
    }

    bool Said(const std::string& text) const {
        for (const Line& line : s_lines) {
            if (line.text == text) {
                return true;
            }
        }
        return false;
    }

    testsupport::TempFolder m_folder{"evt-console-"};
    std::string m_root = m_folder.Path();
};

#endif
