#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Bytes.h"
#include "base/os/File.h"

namespace {

using testsupport::Exists;
using testsupport::kMissing;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Install folder in a fresh temporary folder for each test.
class OsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty());
        OsSetExePath(m_dir.c_str());
        ASSERT_NE(getcwd(m_cwd, sizeof(m_cwd)), nullptr);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(m_cwd), 0);
        OsSetExePath(nullptr);
    }
    std::string Path(const std::string& rel) const { return m_dir + "/" + rel; }

    testsupport::TempFolder m_temp{"osfile"};
    const std::string& m_dir = m_temp.Path();
    char m_cwd[4096];
};

struct Listed {
    std::vector<std::string> names;
    std::vector<uint32_t> attributes;
    std::string stopAt;
};

int Collect(const OS_FILE_DATA& data, void* param) {
    Listed* listed = static_cast<Listed*>(param);
    listed->names.push_back(data.name);
    listed->attributes.push_back(data.attributes);
    return listed->stopAt == data.name ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Path text

TEST(OsPathText, SlashConversion) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"XVR\\Account\\", "XVR/Account/"},
        {"a\\.\\b", "a/b"},
        {"a.\\b", "a./b"},  // only whole "." components go
        {"Logs\\v1.\\a.txt", "Logs/v1./a.txt"},
        {"a/./b/.", "a/b/"},
        {".", "."},
        {"..\\up", "../up"},
        {"/./x", "/x"},
        {"Logs\\.hidden", "Logs/.hidden"},
        {"x//y///z", "x/y/z"},
        {"\\Users\\a", "/Users/a"},
        {"./Logs/x.log", "Logs/x.log"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        OsFileConvertSlashes(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(OsPathText, RootLengthAndStripping) {
    struct Case {
        const char* path;
        uint32_t root;
        const char* stripFile;
        const char* stripDir;
    };
    const Case cases[] = {
        {"", 0, "", ""},
        {"Logs\\a.txt", 0, "Logs\\", "Logs\\"},
        {"Logs\\Sub\\", 0, "Logs\\Sub\\", "Logs\\"},
        {"/", 1, "/", "/"},
        {"/usr/lib", 1, "/usr/", "/usr/"},
        {"/usr", 1, "/", "/"},
        {"C:\\x", 3, "C:\\", "C:\\"},
        {"C:x", 2, "C:x", "C:x"},
        {"\\\\srv\\share\\dir\\f", 12, "\\\\srv\\share\\dir\\", "\\\\srv\\share\\dir\\"},
        {"\\\\srv\\share\\", 12, "\\\\srv\\share\\", "\\\\srv\\share\\"},
        {"\\\\srv\\share", 11, "\\\\srv\\share", "\\\\srv\\share"},
        {"name", 0, "name", "name"},
        {"a/b\\c", 0, "a/b\\", "a/b\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OsPathGetRootChars(c.path), c.root) << c.path;
        char buf[64];
        std::strcpy(buf, c.path);
        EXPECT_EQ(OsPathStripFilename(buf), c.root) << c.path;
        EXPECT_STREQ(buf, c.stripFile) << c.path;
        std::strcpy(buf, c.path);
        OsPathStripLastDir(buf);
        EXPECT_STREQ(buf, c.stripDir) << c.path;
    }
}

TEST(OsPathText, FontPathAndCommandLine) {
    char buf[32];
    OsBuildFontFilePath("DejaVuSans.ttf", buf, sizeof(buf));
    EXPECT_STREQ(buf, "fonts\\DejaVuSans.ttf");
    OsBuildFontFilePath("a-very-long-font-file-name.ttf", buf, 10);
    EXPECT_STREQ(buf, "fonts\\a-v");

    std::string longLine(2000, 'x');
    OsSetCommandLine(longLine.c_str());
    EXPECT_EQ(std::strlen(OsGetCommandLine()), 1023u);
    OsSetCommandLine("client -windowed");
    EXPECT_STREQ(OsGetCommandLine(), "client -windowed");
}

TEST_F(OsFileTest, RelativePathsResolveBelowTheInstallFolder) {
    char exe[1024];
    ASSERT_EQ(OsGetExePath(exe, sizeof(exe)), 1);
    EXPECT_EQ(std::string(exe), m_dir + "/");

    char a[1024];
    char b[1024];
    ASSERT_TRUE(build_native_path("XVR\\Account\\", "w", a, sizeof(a)));
    ASSERT_TRUE(build_native_path("XVR/Account", "rb", b, sizeof(b)));
    EXPECT_EQ(std::string(a), m_dir + "/XVR/Account/");
    EXPECT_EQ(std::string(b), m_dir + "/XVR/Account");
    ASSERT_EQ(OsCreateDirectory("XVR\\Account\\", 1), 1);
    struct stat sa;
    struct stat sb;
    ASSERT_EQ(stat(a, &sa), 0);
    ASSERT_EQ(stat(b, &sb), 0);
    EXPECT_EQ(sa.st_ino, sb.st_ino);

    ASSERT_TRUE(build_native_path("\\etc\\hosts", "r", a, sizeof(a)));
    EXPECT_STREQ(a, "/etc/hosts");

    std::string tooLong(3000, 'n');
    ASSERT_TRUE(build_native_path(tooLong.c_str(), "r", a, sizeof(a)));
    EXPECT_EQ(std::strlen(a), 1023u);
}

// ---------------------------------------------------------------------------
// Files

TEST_F(OsFileTest, AttributesAndExistence) {
    WriteBytes(Path("file.txt"), "x");
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    EXPECT_EQ(OsGetFileAttributes("missing"), OS_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(OsGetFileAttributes("file.txt"), OS_FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(OsGetFileAttributes("dir"), OS_FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(OsFileExists("file.txt"), 1);
    EXPECT_EQ(OsFileExists("dir"), 0);
    EXPECT_EQ(OsFileExists("missing"), 0);
    EXPECT_EQ(OsFileExists(""), 0);
    EXPECT_EQ(OsFileExists(nullptr), 0);
    EXPECT_EQ(OsDirectoryExists("dir\\"), 1);
    EXPECT_EQ(OsDirectoryExists("file.txt"), 0);
    EXPECT_EQ(OsDirectoryExists(""), 0);
    EXPECT_EQ(OsDirectoryExists(nullptr), 0);

    EXPECT_EQ(OsMoveFile("file.txt", "dir\\moved.txt"), 1);
    EXPECT_EQ(ReadBytes(Path("dir/moved.txt")), "x");
    EXPECT_EQ(OsMoveFile("file.txt", "again.txt"), 0);
    EXPECT_EQ(OsDeleteFile("dir\\moved.txt"), 1);
    EXPECT_EQ(OsDeleteFile("dir\\moved.txt"), 0);
}

TEST_F(OsFileTest, CreateDispositions) {
    struct Case {
        bool existsBefore;
        uint32_t access;
        uint32_t disposition;
        bool opens;
        const char* after;
    };
    const uint32_t rw = OS_GENERIC_READ | OS_GENERIC_WRITE;
    const Case cases[] = {
        {true, OS_GENERIC_WRITE, OS_CREATE_NEW, false, "old"},
        {false, OS_GENERIC_WRITE, OS_CREATE_NEW, true, ""},
        {true, OS_GENERIC_WRITE, OS_CREATE_ALWAYS, true, ""},
        {true, OS_GENERIC_READ, OS_OPEN_EXISTING, true, "old"},
        {false, OS_GENERIC_READ, OS_OPEN_EXISTING, false, kMissing},
        {false, rw, OS_OPEN_EXISTING, false, kMissing},
        {true, OS_GENERIC_WRITE, OS_OPEN_EXISTING, true, "old"},
        {true, rw, OS_OPEN_ALWAYS, true, "old"},
        {false, rw, OS_OPEN_ALWAYS, true, ""},
        {true, OS_GENERIC_WRITE, OS_TRUNCATE_EXISTING, true, ""},
        {false, OS_GENERIC_WRITE, OS_TRUNCATE_EXISTING, false, kMissing},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        std::remove(Path("f.bin").c_str());
        if (c.existsBefore) {
            WriteBytes(Path("f.bin"), "old");
        }
        HOSFILE__* f = OsCreateFile("f.bin", c.access, OS_FILE_SHARE_READ, c.disposition, OS_FILE_ATTRIBUTE_NORMAL, 0);
        EXPECT_EQ(f != nullptr, c.opens) << "case " << i;
        OsCloseFile(f);
        EXPECT_EQ(ReadBytes(Path("f.bin")), c.after) << "case " << i;
    }
}

TEST_F(OsFileTest, ReadWriteSeekAndSize) {
    // Conversion turns "Logs/../data.bin" into "Logs/.data.bin": ".." never
    // climbs, and here the folder Logs is missing.
    HOSFILE__* f = OsCreateFile("Logs\\..\\data.bin", OS_GENERIC_READ | OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, 0, 0);
    EXPECT_EQ(f, nullptr);

    f = OsCreateFile("data.bin", OS_GENERIC_READ | OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, 0, 0);
    ASSERT_NE(f, nullptr);
    uint32_t n = 0;
    EXPECT_EQ(OsWriteFile(f, "0123456789", 10, &n), 1);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(OsGetFileSize(f), 10u);
    EXPECT_EQ(OsSetFilePointer(f, -4, OS_FILE_END), 6);
    char buf[16] = {};
    EXPECT_EQ(OsReadFile(f, buf, 16, &n), 1);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(OsReadFile(f, buf, 16, &n), 0);  // at the end
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(OsSetFilePointer(f, 2, OS_FILE_BEGIN), 2);
    EXPECT_EQ(OsSetFilePointer(f, 3, OS_FILE_CURRENT), 5);
    EXPECT_EQ(OsWriteFile(f, "ab", 2, &n), 1);
    OsCloseFile(f);
    EXPECT_EQ(ReadBytes(Path("data.bin")), "01234ab789");

    EXPECT_EQ(OsSetFilePointer(nullptr, 0, OS_FILE_BEGIN), -1);
    EXPECT_EQ(OsGetFileSize(nullptr), 0u);
    EXPECT_EQ(OsReadFile(nullptr, buf, 1, &n), 0);
    OsCloseFile(nullptr);
}

TEST_F(OsFileTest, DirectoriesAreCreatedWithParentsAndMode0755) {
    mode_t old = umask(022);
    EXPECT_EQ(OsCreateDirectory("A\\B\\C", 0), 0);  // parents missing
    EXPECT_EQ(OsCreateDirectory("A\\B\\C", 1), 1);
    EXPECT_TRUE(IsDir(Path("A/B/C")));
    EXPECT_EQ(OsCreateDirectory("A\\B\\C", 0), 1);  // already there
    EXPECT_EQ(OsCreateDirectory("X\\Y\\", 1), 1);   // trailing separator
    EXPECT_TRUE(IsDir(Path("X/Y")));
    struct stat st;
    ASSERT_EQ(stat(Path("A/B").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    WriteBytes(Path("plain"), "x");
    EXPECT_EQ(OsCreateDirectory("plain\\sub", 1), 0);  // a file is in the way
    umask(old);
}

TEST_F(OsFileTest, ListingWithPatternsAndHiddenFiles) {
    for (const char* name : {"b.txt", "a.txt", "c.log", ".hidden.txt"}) {
        WriteBytes(Path(name), "12345");
    }
    ASSERT_EQ(mkdir(Path(".cfg").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(Path("sub").c_str(), Path("link").c_str()), 0);

    Listed txt;
    EXPECT_EQ(OsFileListRaw("*.txt", Collect, &txt, 0), 0);
    EXPECT_EQ(txt.names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(txt.attributes, (std::vector<uint32_t>{0, 0}));

    Listed all;
    OsFileListRaw(".*", Collect, &all, 0);
    EXPECT_EQ(all.names, (std::vector<std::string>{".", "..", ".cfg"}));  // folders are never hidden
    Listed allHidden;
    OsFileListRaw(".*", Collect, &allHidden, 1);
    EXPECT_EQ(allHidden.names, (std::vector<std::string>{".", "..", ".cfg", ".hidden.txt"}));
    EXPECT_EQ(allHidden.attributes[3], OS_FILE_ATTRIBUTE_HIDDEN);

    Listed star;
    OsFileListRaw(Path("*").c_str(), Collect, &star, 0);
    EXPECT_EQ(star.names, (std::vector<std::string>{"a.txt", "b.txt", "c.log", "link", "sub"}));
    EXPECT_EQ(star.attributes,
              (std::vector<uint32_t>{0, 0, 0, 0, OS_FILE_ATTRIBUTE_DIRECTORY}));  // a link is not a folder

    Listed stopped;
    stopped.stopAt = "b.txt";
    EXPECT_EQ(OsFileList("Logs\\x", "*.*", Collect, &stopped, 0), 0);  // no Logs folder
    EXPECT_EQ(OsFileList(".\\any.name", "*.txt", Collect, &stopped, 0), 1);
    EXPECT_EQ(stopped.names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(OsFileTest, FolderListingStripsTheFileNameOfItsFolder) {
    ASSERT_EQ(mkdir(Path("Logs").c_str(), 0755), 0);
    WriteBytes(Path("Logs/one.log"), "1");
    WriteBytes(Path("Logs/two.log"), "2");
    WriteBytes(Path("top.log"), "3");
    Listed listed;
    EXPECT_EQ(OsFileList("Logs\\whatever.txt", "*.log", Collect, &listed, 0), 0);
    EXPECT_EQ(listed.names, (std::vector<std::string>{"one.log", "two.log"}));
    Listed brackets;  // the folder part is literal, only the last part is a pattern
    ASSERT_EQ(mkdir(Path("[x]").c_str(), 0755), 0);
    WriteBytes(Path("[x]/in.log"), "4");
    EXPECT_EQ(OsFileList("[x]\\", "*.log", Collect, &brackets, 0), 0);
    EXPECT_EQ(brackets.names, (std::vector<std::string>{"in.log"}));
}

TEST_F(OsFileTest, RecursiveRemovalNeverFollowsLinks) {
    ASSERT_EQ(OsCreateDirectory("tree\\a\\b", 1), 1);
    WriteBytes(Path("tree/a/b/deep.txt"), "d");
    WriteBytes(Path("tree/top.txt"), "t");
    ASSERT_EQ(OsCreateDirectory("outside", 0), 1);
    WriteBytes(Path("outside/keep.txt"), "k");
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("tree/a/link").c_str()), 0);
    ASSERT_EQ(symlink(Path("tree").c_str(), Path("tree/a/b/loop").c_str()), 0);

    EXPECT_EQ(OsRemoveDirectoryRecurse("tree", 0), 1);
    EXPECT_FALSE(Exists(Path("tree")));
    EXPECT_EQ(ReadBytes(Path("outside/keep.txt")), "k");

    ASSERT_EQ(OsCreateDirectory("kept\\inner", 1), 1);
    WriteBytes(Path("kept/inner/.dotfile"), "x");
    WriteBytes(Path("kept/gone.txt"), "x");
    EXPECT_EQ(OsRemoveDirectoryRecurse("kept\\", 0), 0);
    EXPECT_FALSE(Exists(Path("kept/gone.txt")));
    EXPECT_TRUE(Exists(Path("kept/inner/.dotfile")));
    EXPECT_EQ(OsRemoveDirectoryRecurse("missing", 0), 0);
}

TEST_F(OsFileTest, CurrentDirectoryInBackslashForm) {
    EXPECT_EQ(OsSetCurrentDirectory(""), 1);
    ASSERT_EQ(OsCreateDirectory("Users\\a", 1), 1);
    ASSERT_EQ(OsSetCurrentDirectory((m_dir + "\\Users\\a").c_str()), 1);
    char buf[1024];
    ASSERT_EQ(OsGetCurrentDirectory(sizeof(buf), buf), 1);
    std::string expected = m_dir + "/Users/a";
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(std::string(buf), expected);
    char small[4];
    ASSERT_EQ(OsGetCurrentDirectory(sizeof(small), small), 1);
    EXPECT_EQ(std::string(small), expected.substr(0, 3));
    ASSERT_EQ(OsSetCurrentDirectory("/"), 1);
    ASSERT_EQ(OsGetCurrentDirectory(sizeof(buf), buf), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(OsSetCurrentDirectory("\\no\\such\\folder"), 0);
}

// ---------------------------------------------------------------------------
// quicksort

namespace {
template <size_t N>
struct Blob {
    uint32_t key;
    unsigned char pad[N];
};

template <size_t N>
int CompareBlob(const void* a, const void* b, void* user) {
    int direction = *static_cast<int*>(user);
    uint32_t x = static_cast<const Blob<N>*>(a)->key;
    uint32_t y = static_cast<const Blob<N>*>(b)->key;
    return direction * ((x > y) - (x < y));
}

template <size_t N>
void CheckSort(uint32_t count, int direction, uint32_t seed) {
    std::vector<Blob<N>> items(count);
    for (uint32_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        items[i].key = (seed >> 20) % 50;  // many equal keys
        std::memset(items[i].pad, static_cast<int>(items[i].key), N);
    }
    std::vector<uint32_t> expected;
    for (const auto& b : items) {
        expected.push_back(b.key);
    }
    std::sort(expected.begin(), expected.end());
    if (direction < 0) {
        std::reverse(expected.begin(), expected.end());
    }
    quicksort(items.data(), count, sizeof(Blob<N>), CompareBlob<N>, &direction);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(items[i].key, expected[i]) << "count " << count << " at " << i;
        for (size_t k = 0; k < N; ++k) {
            ASSERT_EQ(items[i].pad[k], static_cast<unsigned char>(items[i].key));  // moved whole
        }
    }
}
}  // namespace

TEST(OsQuicksort, SortsElementsOfAnySizeWithTheUserValue) {
    for (uint32_t count : {0u, 1u, 2u, 7u, 8u, 9u, 10u, 33u, 500u, 5000u}) {
        CheckSort<1>(count, 1, count);       // 8-byte element
        CheckSort<7>(count, -1, count + 1);  // 12 bytes: one 8-byte step and a tail
        CheckSort<13>(count, 1, count + 2);
    }
    struct Tiny {
        unsigned char v[3];
    };
    Tiny t[5] = {{{5, 0, 0}}, {{1, 1, 1}}, {{4, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}};
    int up = 1;
    quicksort(
        t, 5, sizeof(Tiny),
        [](const void* a, const void* b, void* u) {
            return *static_cast<int*>(u) * (static_cast<const Tiny*>(a)->v[0] - static_cast<const Tiny*>(b)->v[0]);
        },
        &up);
    EXPECT_EQ(t[0].v[0], 1);
    EXPECT_EQ(t[0].v[2], 1);
    EXPECT_EQ(t[4].v[0], 5);
}

// ---------------------------------------------------------------------------
// Saving downloaded buffers

namespace {
std::string Trailer(uint32_t flags, uint32_t date, uint32_t time) {
    unsigned char t[32] = {};
    std::memcpy(t, ":VER", 4);
    QStoreU32(t + 4, 0xBB000000u);
    QStoreU32(t + 8, flags);
    QStoreU32(t + 12, 0x54455854u);
    QStoreU32(t + 16, 0x74747874u);
    QStoreU32(t + 20, date);
    QStoreU32(t + 24, time);
    return std::string(reinterpret_cast<char*>(t), 32);
}
}  // namespace

TEST_F(OsFileTest, SaveFileFromMemStripsTheTrailerAndSetsTheDate) {
    // 9 March 2004, 14:05:07 local time.
    std::string data = "payload" + Trailer(0x7, (104u << 16) | (3u << 8) | 9u, (14u << 16) | (5u << 8) | 7u);
    EXPECT_EQ(SaveFileFromMem("Patch\\Sub\\file.dat", data.data(), data.size(), 0, 0, 1), 0);
    EXPECT_EQ(ReadBytes(Path("Patch/Sub/file.dat")), "payload");
    struct stat st;
    ASSERT_EQ(stat(Path("Patch/Sub/file.dat").c_str(), &st), 0);
    time_t mtime = st.st_mtime;
    struct tm local;
    localtime_r(&mtime, &local);
    EXPECT_EQ(local.tm_year, 104);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 9);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 5);
    EXPECT_EQ(local.tm_sec, 7);

    // Bit 0 clear: the trailer stays in the file. Trailer use off: all bytes.
    std::string kept = "abc" + Trailer(0x2, 0, 0);
    EXPECT_EQ(SaveFileFromMem("Patch\\kept.dat", kept.data(), kept.size(), 0, 0, 1), 0);
    EXPECT_EQ(ReadBytes(Path("Patch/kept.dat")), kept);
    EXPECT_EQ(SaveFileFromMem("Patch\\raw.dat", data.data(), data.size(), 0, 0, 0), 0);
    EXPECT_EQ(ReadBytes(Path("Patch/raw.dat")), data);
    // Short data cannot hold a trailer.
    EXPECT_EQ(SaveFileFromMem("Patch\\short.dat", ":VER", 4, 0, 0, 1), 0);
    EXPECT_EQ(ReadBytes(Path("Patch/short.dat")), ":VER");
}

TEST_F(OsFileTest, SaveFileFromMemReplacesAtomicallyAndRefusesEscapes) {
    WriteBytes(Path("game.dat"), "old contents");
    ASSERT_EQ(chmod(Path("game.dat").c_str(), 0444), 0);  // a "locked" file
    EXPECT_EQ(SaveFileFromMem("\\\\game.dat", "x", 1, 0, 0, 0), OS_ERR_PARAM);
    EXPECT_EQ(SaveFileFromMem("game.dat", "new", 3, 0, 0, 0), 0);
    EXPECT_EQ(ReadBytes(Path("game.dat")), "new");
    Listed listed;
    OsFileListRaw("*", Collect, &listed, 1);
    EXPECT_EQ(listed.names, (std::vector<std::string>{"game.dat"}));  // no temporary left

    struct Case {
        const char* path;
        int32_t result;
    };
    WriteBytes(Path("afile"), "x");
    const Case cases[] = {
        {"..\\escape.dat", OS_ERR_PARAM},
        {"a\\..\\..\\escape.dat", OS_ERR_PARAM},
        {"\\abs.dat", OS_ERR_PARAM},
        {"/abs.dat", OS_ERR_PARAM},
        {"C:\\x.dat", OS_ERR_PARAM},
        {"bad\x01name", OS_ERR_PARAM},
        {"afile\\inside.dat", OS_ERR_IS_NOT_FOLDER},
        {"a\\\\b\\\\c.dat", 0},  // repeated separators are skipped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFileFromMem(c.path, "z", 1, 0, 0, 0), c.result) << c.path;
    }
    EXPECT_EQ(ReadBytes(Path("a/b/c.dat")), "z");
    EXPECT_FALSE(Exists(m_dir + "/../escape.dat"));

    // Resource-fork data has nowhere to go: the data file exists, empty.
    EXPECT_EQ(SaveFileFromMem("fork.dat", "rsrc", 4, 1, 0, 0), 0);
    EXPECT_EQ(ReadBytes(Path("fork.dat")), "");
}
