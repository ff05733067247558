// The asynchronous file loader with the test deciding when reads finish:
// queue order, waiting moves an object ahead, parked objects, cancelled
// reads, handler registration and progress; a program that ends without
// the teardown.

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "TexTestUtil.h"
#include "archive/Archive.h"
#include "textures/Textures.h"

namespace {

std::vector<int> g_order;
int g_polls = 0;
std::vector<float> g_progress;

struct Read {
    int id;
    char buffer[16];
    CAsyncObject* object;
};

void Done(void* arg) {
    Read* r = static_cast<Read*>(arg);
    g_order.push_back(r->id);
    AsyncFileReadDestroyObject(r->object);
    r->object = nullptr;
}

class AsyncTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempFolder("async");
        testsupport::WriteBytes(s_dir->Path() + "/a.bin", "0123456789");
        QFile::SetBasePath((s_dir->Path() + "/").c_str());
        QFile::RebuildHash();
        AsyncFileReadInitialize();
    }
    static void TearDownTestSuite() {
        AsyncFileReadDestroy();
        delete s_dir;
    }
    void SetUp() override {
        g_order.clear();
        g_progress.clear();
    }
    void TearDown() override {
        AsyncFileReadHoldThreadForTest(0);
        AsyncFileReadWaitAll();
        for (QFile* f : m_files) {
            QFile::Close(f);
        }
        m_files.clear();
    }
    CAsyncObject* Make(Read& r, int id) {
        QFile* f = nullptr;
        EXPECT_TRUE(QFile::Open("a.bin", &f));
        m_files.push_back(f);
        r.id = id;
        r.object = AsyncFileReadCreateObject();
        r.object->file = f;
        r.object->buffer = r.buffer;
        r.object->size = 10;
        r.object->userArg = &r;
        r.object->userPostloadCallback = Done;
        return r.object;
    }
    static testsupport::TempFolder* s_dir;
    std::vector<QFile*> m_files;
};
testsupport::TempFolder* AsyncTest::s_dir = nullptr;

TEST_F(AsyncTest, QueueOrderAndBytes) {
    AsyncFileReadHoldThreadForTest(1);
    Read r[3];
    for (int i = 0; i < 3; ++i) {
        AsyncFileReadObject(Make(r[i], i));
    }
    EXPECT_EQ(AsyncFileReadIsReading(), 1);
    // Read one at a time in queue order, handed back in the order they finished.
    while (AsyncFileReadStepForTest()) {
    }
    EXPECT_TRUE(g_order.empty());
    while (g_order.size() < 3) {  // a poll may stop after its time budget
        AsyncFileReadPollHandler(nullptr, nullptr);
    }
    EXPECT_EQ(g_order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::string(r[2].buffer, 10), "0123456789");
    EXPECT_EQ(AsyncFileReadIsReading(), 0);
}

TEST_F(AsyncTest, WaitMovesTheObjectAhead) {
    AsyncFileReadHoldThreadForTest(1);
    Read r[3];
    for (int i = 0; i < 3; ++i) {
        AsyncFileReadObject(Make(r[i], i));
    }
    CAsyncObject* awaited = r[2].object;
    std::thread release([] {
        while (!AsyncFileReadWaitObjectForTest()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        AsyncFileReadHoldThreadForTest(0);
    });
    AsyncFileReadWait(awaited);
    release.join();
    AsyncFileReadWaitAll();
    ASSERT_EQ(g_order.size(), 3u);
    EXPECT_EQ(g_order[0], 2);
}

// Waiting on a read that is done but whose completion has not run yet runs
// the completion without reading the file again.
TEST_F(AsyncTest, WaitOnAFinishedReadDoesNotReadAgain) {
    AsyncFileReadHoldThreadForTest(1);
    Read r;
    AsyncFileReadObject(Make(r, 7));
    ASSERT_EQ(AsyncFileReadStepForTest(), 1);  // read, completion pending
    testsupport::WriteBytes(s_dir->Path() + "/a.bin", "abcdefghij");
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        AsyncFileReadHoldThreadForTest(0);
    });
    AsyncFileReadWait(r.object);
    release.join();
    testsupport::WriteBytes(s_dir->Path() + "/a.bin", "0123456789");
    EXPECT_EQ(g_order, (std::vector<int>{7}));
    EXPECT_EQ(std::string(r.buffer, 10), "0123456789");
}

TEST_F(AsyncTest, CancelledReadNeverCallsBackAndIsRecycled) {
    AsyncFileReadHoldThreadForTest(1);
    Read r[2];
    AsyncFileReadObject(Make(r[0], 0));
    AsyncFileReadObject(Make(r[1], 1));
    CAsyncObject* cancelled = r[0].object;
    AsyncFileReadDestroyObject(cancelled);
    EXPECT_EQ(AsyncFileReadCreateObject(), cancelled);
    AsyncFileReadDestroyObject(cancelled);
    while (AsyncFileReadStepForTest()) {
        AsyncFileReadPollHandler(nullptr, nullptr);
    }
    EXPECT_EQ(g_order, (std::vector<int>{1}));
}

// A completion that leaves its object with its owner.
void Kept(void* arg) { g_order.push_back(static_cast<Read*>(arg)->id); }

// Waiting for a read already handed back returns at once, and a later wait
// works as any other.
TEST_F(AsyncTest, WaitingForAReadAlreadyHandedBackReturnsAtOnce) {
    AsyncFileReadHoldThreadForTest(1);
    Read kept;
    Make(kept, 3)->userPostloadCallback = Kept;
    AsyncFileReadObject(kept.object);
    ASSERT_EQ(AsyncFileReadStepForTest(), 1);
    AsyncFileReadPollHandler(nullptr, nullptr);
    ASSERT_EQ(kept.object->isLoaded, 1);
    AsyncFileReadWait(kept.object);
    Read next;
    AsyncFileReadObject(Make(next, 4));
    AsyncFileReadHoldThreadForTest(0);
    AsyncFileReadWait(next.object);
    EXPECT_EQ(g_order, (std::vector<int>{3, 4}));
    AsyncFileReadDestroyObject(kept.object);
}

Read* g_parked = nullptr;
std::atomic<bool> g_parkedQueued{false};
void QueueParked() {
    if (g_parked && g_parked->object && !g_parked->object->isQueueable) {
        g_parked->object->isQueueable = 1;
        AsyncFileReadObject(g_parked->object);
        g_parkedQueued = true;
    }
    ++g_polls;
}
int OnePending() { return 1; }
void Progress(float f, void*) { g_progress.push_back(f); }

TEST_F(AsyncTest, ParkedObjectHandlersAndProgress) {
    AsyncFileReadAddPollHandler(QueueParked);
    AsyncFileReadAddPollHandler(QueueParked);
    int before = g_polls;
    EXPECT_EQ(AsyncFileReadPollHandler(nullptr, nullptr), 1);
    EXPECT_EQ(g_polls, before + 1);  // registered once, called with nothing finished

    // Parked by its owner, awaited, then queued by the owner's poll handler:
    // it goes ahead of a read queued before it.
    AsyncFileReadHoldThreadForTest(1);
    Read q;
    AsyncFileReadObject(Make(q, 6));
    Read r;
    Make(r, 7);
    r.object->isQueueable = 0;
    g_parked = &r;
    g_parkedQueued = false;
    std::thread release([] {
        while (!g_parkedQueued) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        AsyncFileReadHoldThreadForTest(0);
    });
    AsyncFileReadWait(r.object);
    release.join();
    AsyncFileReadWaitAll();
    EXPECT_EQ(g_order, (std::vector<int>{7, 6}));
    g_parked = nullptr;

    // Nothing loading: the callback is not called and is cleared.
    AsyncFileReadProgressCallback(Progress, nullptr);
    AsyncFileReadWaitAll();
    EXPECT_TRUE(g_progress.empty());
    // A busy loader with a status total of 0 reports complete, never 0 / 0.
    Read s;
    AsyncFileReadObject(Make(s, 8));
    AsyncFileReadProgressCallback(Progress, nullptr);
    AsyncFileReadWaitAll();
    ASSERT_FALSE(g_progress.empty());
    for (float f : g_progress) {
        EXPECT_EQ(f, 1.0f);
    }
    // With one load counted, progress stays in 0 ... 1.
    AsyncFileReadAddStatusHandler(OnePending);
    AsyncFileReadAddStatusHandler(OnePending);
    g_progress.clear();
    Read t;
    AsyncFileReadObject(Make(t, 9));
    AsyncFileReadProgressCallback(Progress, nullptr);
    AsyncFileReadWaitAll();
    ASSERT_FALSE(g_progress.empty());
    for (float f : g_progress) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    EXPECT_EQ(g_progress.back(), 1.0f);
    // Each wait-all uses the callback set before it, once.
    g_progress.clear();
    Read u;
    AsyncFileReadObject(Make(u, 10));
    AsyncFileReadWaitAll();
    EXPECT_TRUE(g_progress.empty());
}

int g_dropped = 0;
void Dropped(void* arg) {
    ++g_dropped;
    EXPECT_EQ(static_cast<Read*>(arg)->id, 5);
}

// A read that finished but whose completion never ran is dropped by the
// teardown while its owner still holds the object: the owner releases it
// afterwards (as a texture's end of read does), so the object must live on.
TEST(AsyncLoaderTeardown, AFinishedReadStillHeldByItsOwnerOutlivesTheTeardown) {
    testsupport::TempFolder dir("async_teardown");
    testsupport::WriteBytes(dir.Path() + "/b.bin", "0123456789");
    QFile::SetBasePath((dir.Path() + "/").c_str());
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    AsyncFileReadHoldThreadForTest(1);
    QFile* f = nullptr;
    ASSERT_TRUE(QFile::Open("b.bin", &f));
    Read r{5, {}, AsyncFileReadCreateObject()};
    r.object->file = f;
    r.object->buffer = r.buffer;
    r.object->size = 10;
    r.object->userArg = &r;
    r.object->userPostloadCallback = Done;
    r.object->userCancelCallback = Dropped;
    AsyncFileReadObject(r.object);
    ASSERT_EQ(AsyncFileReadStepForTest(), 1);
    AsyncFileReadHoldThreadForTest(0);
    g_order.clear();
    AsyncFileReadDestroy();
    EXPECT_EQ(g_dropped, 1);
    EXPECT_TRUE(g_order.empty());
    // The owner's late release reads and relinks the object; a second
    // start and teardown then frees it with the recycled ones.
    EXPECT_EQ(r.object->userArg, &r);
    AsyncFileReadDestroyObject(r.object);
    QFile::Close(f);
    AsyncFileReadInitialize();
    AsyncFileReadDestroy();
}

// Whether a thread of this process has the loader thread's name.
bool LoaderThreadRuns() {
    bool found = false;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            if (FILE* f = std::fopen(path.c_str(), "r")) {
                char name[32] = {};
                found |= std::fgets(name, sizeof name, f) != nullptr && std::strncmp(name, "AsyncFileLoader", 15) == 0;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return found;
}

// Waits up to ten seconds for the loader thread to be there or gone: a
// thread names itself once it runs, and leaves the process a moment after
// its joiner is released.
bool LoaderThreadSettles(bool runs) {
    for (int i = 0; i < 10000 && LoaderThreadRuns() != runs; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return LoaderThreadRuns() == runs;
}

// Registered before the loader starts, so that exit calls it after the
// loader's own step: by then the loader's thread must be ending.
void ExitWithTheLoaderThreadLeft() { _exit(LoaderThreadSettles(false) ? 0 : 3); }

TEST(AsyncLoaderExit, AProgramEndingWithoutTheTeardownStopsTheThreadFirst) {
    // A fresh process, whose loader has never run: the order of the exit
    // handlers is the point.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(ExitWithTheLoaderThreadLeft);
            AsyncFileReadInitialize();
            if (!LoaderThreadSettles(true)) {
                _exit(4);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
