// Fixtures shared by the test programs: temporary folders, whole-file reads
// and writes, folder listings, exit-status checks and forked children.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// What ReadBytes returns for a file it cannot open; no test writes it, so a
// missing file never passes for an empty one.
inline constexpr const char kMissing[] = "<missing>";

// A folder made fresh under $TMPDIR (or /tmp) for one test, removed with
// everything in it, unreadable folders included, when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const;  // empty when no folder could be made

private:
    std::string m_path;
};

std::string ReadBytes(const std::string& path, const std::string& ifMissing = kMissing);
void WriteBytes(const std::string& path, const std::string& bytes);
std::vector<std::string> ListNames(const std::string& folder);
bool Exists(const std::string& path);
bool AllBytes(const void* p, size_t n, unsigned char v);
bool ExitedWith(int status, int code);
bool EndsFatally(int status);

// What a forked child left: its wait status and what it wrote to the
// captured streams, in order.
struct ChildRun {
    int status = -1;
    std::string output;
};

enum class Capture {
    StandardError,  // standard output stays the test's own
    BothOutputs,
};

ChildRun RunInChild(const std::function<void()>& body, Capture capture = Capture::StandardError);

// ---------------------------------------------------------------------------

namespace detail {

// Folders a walk could not open; each pass opens them up and walks again.
inline int& UnopenedFolders() {
    static int count = 0;
    return count;
}

// Paths a removal walk could not remove.
inline int& UnremovedPaths() {
    static int count = 0;
    return count;
}

// Gives the owner full access to each folder so that the next pass may list
// and empty it.
inline int OpenUp(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) {
        chmod(path, (st->st_mode & 07777) | S_IRWXU);
        if (type == FTW_DNR) {
            ++UnopenedFolders();
        }
    }
    return 0;
}

// Removes one entry of a depth-first walk; children come before their folder.
inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (std::remove(path) != 0) {
        ++UnremovedPaths();
    }
    return 0;
}

}  // namespace detail

// Makes TAG followed by six random characters under $TMPDIR, or /tmp when unset.
inline TempFolder::TempFolder(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = base != nullptr && *base != '\0' ? base : "/tmp";
    pattern += "/" + tag + "XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    } else {
        ADD_FAILURE() << "cannot make a temporary folder " << pattern;
    }
}

// Removes the whole tree; a part left behind fails the running test.
inline TempFolder::~TempFolder() {
    if (m_path.empty()) {
        return;
    }
    // Each pass reaches one more level of folders that were shut.
    for (int pass = 0; pass < 64; ++pass) {
        detail::UnopenedFolders() = 0;
        nftw(m_path.c_str(), detail::OpenUp, 16, FTW_PHYS);
        if (detail::UnopenedFolders() == 0) {
            break;
        }
    }
    detail::UnremovedPaths() = 0;
    int walked = nftw(m_path.c_str(), detail::RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    EXPECT_TRUE(walked == 0 && detail::UnremovedPaths() == 0 && !Exists(m_path))
        << "could not remove all of " << m_path;
}

// The folder's path.
inline const std::string& TempFolder::Path() const { return m_path; }

// The bytes of the file at PATH, or IFMISSING when it cannot be opened.
inline std::string ReadBytes(const std::string& path, const std::string& ifMissing) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return ifMissing;
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

// Makes or replaces the file at PATH with BYTES; a file that cannot be made
// fails the test.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The names in FOLDER, hidden ones included, sorted; none when it cannot be
// opened.
inline std::vector<std::string> ListNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether an entry of any kind stands at PATH (a link counts, even dangling).
inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Whether all N bytes at P are V.
inline bool AllBytes(const void* p, size_t n, unsigned char v) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != v) {
            return false;
        }
    }
    return true;
}

// Whether a wait STATUS is a normal exit with CODE.
inline bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Whether a wait STATUS is the end of a fatal report: exit code 1, or abort
// when the report options ask for it.
inline bool EndsFatally(int status) {
    return ExitedWith(status, 1) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
}

// Runs BODY in a forked child with the streams CAPTURE names sent to one
// pipe, and waits for it; the child's changes to process-wide state stay
// there, and a BODY that returns ends the child with code 0.
inline ChildRun RunInChild(const std::function<void()>& body, Capture capture) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (capture == Capture::BothOutputs) {
            dup2(fds[1], 1);
        }
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        body();
        if (capture == Capture::BothOutputs) {
            std::fflush(stdout);
        }
        std::fflush(stderr);
        _exit(0);
    }
    close(fds[1]);
    ChildRun child;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
        child.output.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    waitpid(pid, &child.status, 0);
    return child;
}

}  // namespace testsupport
