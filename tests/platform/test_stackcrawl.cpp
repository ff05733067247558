#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/StackCrawl.h"

// Threads parked in a function of this test, so that their stacks have a
// name the crawl must find.
struct ParkingLot {
    std::mutex mutex;
    std::condition_variable cond;
    bool release = false;
    std::atomic<int> parked{0};
    std::atomic<pid_t> lastTid{0};
};

__attribute__((noinline)) void StackCrawlTestParkedThread(ParkingLot* lot) {
    std::unique_lock<std::mutex> lock(lot->mutex);
    lot->lastTid = static_cast<pid_t>(syscall(SYS_gettid));
    ++lot->parked;
    lot->cond.wait(lock, [lot] { return lot->release; });
    asm volatile("" ::: "memory");
}

namespace {

class Parked {
public:
    explicit Parked(int count) {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back(StackCrawlTestParkedThread, &m_lot);
        }
        while (m_lot.parked.load() < count) {
            std::this_thread::yield();
        }
        // The last one is inside the wait once the others could take the lock.
        std::lock_guard<std::mutex> lock(m_lot.mutex);
    }
    ~Parked() {
        {
            std::lock_guard<std::mutex> lock(m_lot.mutex);
            m_lot.release = true;
        }
        m_lot.cond.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
    }
    pid_t LastTid() const { return m_lot.lastTid; }

private:
    ParkingLot m_lot;
    std::vector<std::thread> m_threads;
};

int ThreadCount() { return static_cast<int>(testsupport::ListNames("/proc/self/task").size()); }

// The sections of a crawl, split at the thread headers.
std::vector<std::string> Sections(const std::string& text) {
    std::vector<std::string> out;
    size_t at = text.find("\n\nThread ");
    while (at != std::string::npos) {
        size_t next = text.find("\n\nThread ", at + 1);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return out;
}

}  // namespace

TEST(StackCrawl, OneStackPerThreadWithTheCallerMarked) {
    Parked parked(3);
    int threads = ThreadCount();
    ASSERT_GE(threads, 4);
    std::vector<char> buffer(1 << 16);
    ASSERT_EQ(StackCrawl_AllThreads(buffer.data(), static_cast<int32_t>(buffer.size()), "", "\n", 40), 0);
    std::string text(buffer.data());
    std::vector<std::string> sections = Sections(text);
    ASSERT_EQ(static_cast<int>(sections.size()), threads);

    const std::regex header("\n\nThread ([0-9]+) (\\(Crashed\\))?\n");
    const std::regex frameLine(" {0,2}[0-9]+  0x[0-9a-f]{8,} [^\n]*");
    int crashed = 0;
    int parkedFound = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        std::smatch m;
        const std::string& s = sections[i];
        ASSERT_TRUE(std::regex_search(s, m, header)) << s;
        EXPECT_EQ(m.position(0), 0);
        EXPECT_EQ(std::stoul(m[1].str()), i);
        if (m[2].matched) {
            ++crashed;
            // Nothing is skipped: the crawl itself and this test are on it.
            EXPECT_NE(s.find("StackCrawl_AllThreads"), std::string::npos) << s;
            EXPECT_NE(s.find("OneStackPerThreadWithTheCallerMarked"), std::string::npos) << s;
        }
        if (s.find("StackCrawlTestParkedThread(ParkingLot*)") != std::string::npos) {
            ++parkedFound;
        }
        // Every line after the header is one frame, numbered from 0.
        std::string body = s.substr(m.length(0));
        size_t start = 0;
        int number = 0;
        while (start < body.size()) {
            size_t end = body.find('\n', start);
            ASSERT_NE(end, std::string::npos) << "unterminated line in " << s;
            std::string line = body.substr(start, end - start);
            EXPECT_TRUE(std::regex_match(line, frameLine)) << line;
            EXPECT_EQ(std::stoi(line), number++);
            start = end + 1;
        }
        EXPECT_GT(number, 0) << s;
        EXPECT_LE(number, 40);
    }
    EXPECT_EQ(crashed, 1);
    EXPECT_EQ(parkedFound, 3);
}

TEST(StackCrawl, OneOtherThreadAndSkippedFrames) {
    Parked parked(1);
    char buffer[8192];
    uint32_t found = StackCrawl_GenerateCrawlEx(buffer, sizeof buffer, "> ", "|\n", 0, 40, parked.LastTid());
    ASSERT_GT(found, 2u);
    std::string text(buffer);
    EXPECT_NE(text.find("StackCrawlTestParkedThread"), std::string::npos) << text;
    EXPECT_EQ(text.rfind(">   0  0x", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "|\n");

    // Skipping drops the innermost frames and numbers from the skip count;
    // a skip not below the frames found skips nothing.
    StackCrawl_GenerateCrawlEx(buffer, sizeof buffer, "", "\n", 2, 40, 0);
    EXPECT_EQ(std::string(buffer).rfind("  2  0x", 0), 0u) << buffer;
    StackCrawl_GenerateCrawlEx(buffer, sizeof buffer, "", "\n", 1000, 40, 0);
    EXPECT_EQ(std::string(buffer).rfind("  0  0x", 0), 0u) << buffer;
}

TEST(StackCrawl, FramesFormatAndCutAtTheBufferEnd) {
    const uintptr_t named = reinterpret_cast<uintptr_t>(&StackCrawlTestParkedThread) + 1;
    StackCrawlFrame frames[4] = {
        {named, 0},
        {0xabcdefu, STACKCRAWL_FRAME_PC_INVALID},
        {0x12u, 0},
        {named, STACKCRAWL_FRAME_PC_INVALID},
    };
    char buffer[512];
    ASSERT_EQ(OutputFrames(buffer, sizeof buffer, frames, 4, true, "", "\n", 7), 0);
    std::string text(buffer);
    std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first.rfind("  7  0x", 0), 0u);
    EXPECT_NE(first.find(" StackCrawlTestParkedThread(ParkingLot*)"), std::string::npos) << first;
    // An invalid counter is printed without a name, even where a symbol
    // stands; an unknown address too.
    char last[64];
    std::snprintf(last, sizeof last, "\n 10  0x%08" PRIxPTR " \n", named);
    EXPECT_NE(text.find(std::string("\n  8  0x00abcdef \n  9  0x00000012 ") + last), std::string::npos) << text;

    // Without symbols, with prefix and line end.
    ASSERT_EQ(OutputFrames(buffer, sizeof buffer, frames + 1, 2, false, "#", "$", 100), 0);
    EXPECT_STREQ(buffer, "#100  0x00abcdef $#101  0x00000012 $");

    // A line that does not fit is cut at the end of the buffer and ends the output.
    char small[20];
    std::memset(small, 'x', sizeof small);
    OutputFrames(small, sizeof small, frames + 1, 2, false, "", "\n", 0);
    EXPECT_EQ(std::string(small), std::string("  0  0x00abcdef \n  ").substr(0, 19));
    EXPECT_EQ(small[19], '\0');
}

TEST(StackCrawl, ASmallBufferStopsAfterTheHeader) {
    Parked parked(1);
    // The threads come in the order the system lists them, which puts the
    // caller first only while thread ids have not wrapped round.
    std::vector<char> whole(1 << 16, 'x');
    ASSERT_EQ(StackCrawl_AllThreads(whole.data(), int32_t(whole.size()), "", "\n", 40), 0);
    const std::string expected = std::string(whole.data()).substr(0, 28);
    ASSERT_EQ(expected.rfind("\n\nThread 0 ", 0), 0u) << expected;
    EXPECT_NE(std::string(whole.data()).find(" (Crashed)\n  0  0x"), std::string::npos);
    for (int32_t size : {1, 5, 14, 15, 16, 30}) {
        std::vector<char> buffer(static_cast<size_t>(size), 'x');
        ASSERT_EQ(StackCrawl_AllThreads(buffer.data(), size, "", "\n", 40), 0);
        std::string text(buffer.data());
        EXPECT_LT(text.size(), static_cast<size_t>(size));
        size_t n = std::min(text.size(), expected.size());
        EXPECT_EQ(text.substr(0, n), expected.substr(0, n)) << size;
    }
}
