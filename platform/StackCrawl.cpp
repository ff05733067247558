#include "platform/StackCrawl.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// This layer sits below the base library, so it takes memory from the C heap
// directly, and only while formatting, never while threads record.

namespace {

// Slot states: the crawler moves a slot from idle to requested and signals
// the thread; the thread's handler moves it to recording and then done. A
// slot whose thread never answers is taken back to idle by the crawler.
enum : int {
    SLOT_IDLE = 0,
    SLOT_REQUESTED = 1,
    SLOT_RECORDING = 2,
    SLOT_DONE = 3,
};

// Every member starts at zero, so the table is made before the program runs
// and its half megabyte costs no memory until a crawl writes to a slot.
struct ThreadSlot {
    std::atomic<pid_t> tid{0};
    std::atomic<int> state{SLOT_IDLE};
    int count = 0;
    void* frames[STACKCRAWL_MAX_FRAMES] = {};
};

constinit ThreadSlot s_slots[STACKCRAWL_MAX_THREADS];
std::atomic<bool> s_busy{false};
std::atomic<bool> s_handlerInstalled{false};

constexpr long kAnswerTimeoutMs = 1000;

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The program counter where the signal interrupted the thread, or 0.
uintptr_t InterruptedPc(void* context) {
    if (context == nullptr) {
        return 0;
    }
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

// Records the interrupted thread's own stack into its slot. Only
// async-signal-safe calls: gettid, atomics, and backtrace, which was primed
// at load so it does not load its unwinder here.
void CrawlSignalHandler(int /*sig*/, siginfo_t* /*info*/, void* context) {
    int savedErrno = errno;
    pid_t self = CurrentTid();
    for (ThreadSlot& slot : s_slots) {
        if (slot.tid.load(std::memory_order_acquire) != self) {
            continue;
        }
        int expected = SLOT_REQUESTED;
        if (slot.state.compare_exchange_strong(expected, SLOT_RECORDING)) {
            int n = backtrace(slot.frames, static_cast<int>(STACKCRAWL_MAX_FRAMES));
            if (n < 0) {
                n = 0;
            }
            // Drop the handler and the signal trampoline: the stack starts
            // where the thread was interrupted.
            uintptr_t pc = InterruptedPc(context);
            int first = n > 1 ? 1 : 0;
            for (int i = 0; i < n; ++i) {
                if (reinterpret_cast<uintptr_t>(slot.frames[i]) == pc) {
                    first = i;
                    break;
                }
            }
            if (first > 0) {
                std::memmove(slot.frames, slot.frames + first, static_cast<size_t>(n - first) * sizeof(void*));
                n -= first;
            }
            slot.count = n;
            slot.state.store(SLOT_DONE, std::memory_order_release);
        }
        break;
    }
    errno = savedErrno;
}

void SleepMs(long ms) {
    timespec ts = {0, ms * 1000000L};
    nanosleep(&ts, nullptr);
}

// Lists the thread ids of the process in ascending order, without touching
// the heap. Returns the count, or -errno.
int ListThreads(pid_t* tids, int capacity) {
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    int count = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got < 0) {
            int e = errno;
            close(fd);
            return -e;
        }
        if (got == 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const struct linux_dirent64 {
                uint64_t d_ino;
                int64_t d_off;
                unsigned short d_reclen;
                unsigned char d_type;
                char d_name[1];
            }* entry = reinterpret_cast<const linux_dirent64*>(buffer + at);
            at += entry->d_reclen;
            pid_t tid = 0;
            const char* c = entry->d_name;
            if (*c < '0' || *c > '9') {
                continue;
            }
            for (; *c >= '0' && *c <= '9'; ++c) {
                tid = tid * 10 + (*c - '0');
            }
            if (count < capacity) {
                int i = count++;
                for (; i > 0 && tids[i - 1] > tid; --i) {
                    tids[i] = tids[i - 1];
                }
                tids[i] = tid;
            }
        }
    }
    close(fd);
    return count;
}

// Walks the calling thread's own stack; frame 0 is this function. Frames
// above it (a sanitizer's wrapper of backtrace) are dropped.
__attribute__((noinline)) int CaptureSelf(void** frames, int capacity) {
    void* caller = __builtin_return_address(0);
    int n = backtrace(frames, capacity);
    if (n < 0) {
        n = 0;
    }
    for (int i = 1; i < n; ++i) {
        if (frames[i] == caller) {
            std::memmove(frames, frames + (i - 1), static_cast<size_t>(n - i + 1) * sizeof(void*));
            n -= i - 1;
            break;
        }
    }
    asm volatile("" ::: "memory");  // keep this frame: it is frame 0 of the crawl
    return n;
}

// Asks every listed thread except the caller to record itself, then waits
// until all have answered or the timeout passed. Slot i belongs to tids[i].
void RequestAndCollect(const pid_t* tids, int count, pid_t self) {
    pid_t pid = getpid();
    for (int i = 0; i < count; ++i) {
        ThreadSlot& slot = s_slots[i];
        slot.count = 0;
        slot.state.store(SLOT_IDLE, std::memory_order_relaxed);
        slot.tid.store(tids[i], std::memory_order_release);
    }
    for (int i = 0; i < count; ++i) {
        if (tids[i] == self) {
            continue;
        }
        ThreadSlot& slot = s_slots[i];
        slot.state.store(SLOT_REQUESTED, std::memory_order_release);
        if (syscall(SYS_tgkill, pid, tids[i], STACKCRAWL_SIGNAL) != 0) {
            slot.state.store(SLOT_IDLE, std::memory_order_release);  // it has ended
        }
    }
    for (long waited = 0;; ++waited) {
        bool pending = false;
        for (int i = 0; i < count; ++i) {
            int state = s_slots[i].state.load(std::memory_order_acquire);
            if (state == SLOT_REQUESTED || state == SLOT_RECORDING) {
                pending = true;
            }
        }
        if (!pending) {
            break;
        }
        if (waited >= kAnswerTimeoutMs) {
            // A thread that blocks the signal never answers; give up on it
            // (one already recording finishes in microseconds).
            for (int i = 0; i < count; ++i) {
                int expected = SLOT_REQUESTED;
                s_slots[i].state.compare_exchange_strong(expected, SLOT_IDLE);
            }
            if (waited >= 2 * kAnswerTimeoutMs) {
                break;
            }
        }
        SleepMs(1);
    }
}

// A mapped ELF file, for the names of functions that are not exported.
struct ElfImage {
    char path[512];
    void* map = MAP_FAILED;
    size_t size = 0;
    const Elf64_Sym* symbols = nullptr;
    size_t symbolCount = 0;
    const char* strings = nullptr;
    size_t stringsSize = 0;
};

void CloseImage(ElfImage& image) {
    if (image.map != MAP_FAILED) {
        munmap(image.map, image.size);
    }
    image.map = MAP_FAILED;
    image.symbols = nullptr;
    image.symbolCount = 0;
    image.path[0] = '\0';
}

// Maps `path` and finds its full symbol table; false when it has none.
bool OpenImage(ElfImage& image, const char* path) {
    if (image.map != MAP_FAILED && std::strcmp(image.path, path) == 0) {
        return image.symbols != nullptr;
    }
    CloseImage(image);
    std::snprintf(image.path, sizeof image.path, "%s", path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        close(fd);
        return false;
    }
    image.size = static_cast<size_t>(st.st_size);
    image.map = mmap(nullptr, image.size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (image.map == MAP_FAILED) {
        return false;
    }
    const unsigned char* base = static_cast<const unsigned char*>(image.map);
    Elf64_Ehdr header;
    std::memcpy(&header, base, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff > image.size ||
        header.e_shnum > (image.size - header.e_shoff) / sizeof(Elf64_Shdr)) {
        return false;
    }
    const Elf64_Shdr* sections = reinterpret_cast<const Elf64_Shdr*>(base + header.e_shoff);
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr& s = sections[i];
        if (s.sh_type != SHT_SYMTAB || s.sh_link >= header.e_shnum) {
            continue;
        }
        const Elf64_Shdr& str = sections[s.sh_link];
        if (s.sh_offset > image.size || s.sh_size > image.size - s.sh_offset || str.sh_offset > image.size ||
            str.sh_size > image.size - str.sh_offset || s.sh_offset % alignof(Elf64_Sym) != 0) {
            return false;
        }
        image.symbols = reinterpret_cast<const Elf64_Sym*>(base + s.sh_offset);
        image.symbolCount = s.sh_size / sizeof(Elf64_Sym);
        image.strings = reinterpret_cast<const char*>(base + str.sh_offset);
        image.stringsSize = str.sh_size;
        return true;
    }
    return false;
}

// The function of the image that holds `offset` (an address less the load bias).
const char* ImageSymbol(const ElfImage& image, uintptr_t offset) {
    for (size_t i = 0; i < image.symbolCount; ++i) {
        const Elf64_Sym& sym = image.symbols[i];
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_size == 0 || sym.st_name >= image.stringsSize) {
            continue;
        }
        if (offset >= sym.st_value && offset - sym.st_value < sym.st_size) {
            const char* name = image.strings + sym.st_name;
            if (std::memchr(name, '\0', image.stringsSize - sym.st_name) != nullptr) {
                return name;
            }
        }
    }
    return nullptr;
}

// The raw (possibly mangled) name of the function holding `pc`, or null.
const char* LookUpSymbol(uintptr_t pc, ElfImage& image) {
    // A return address points after its call; the call lies in the caller.
    uintptr_t at = pc > 0 ? pc - 1 : pc;
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(at), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        return info.dli_sname;
    }
    if (map == nullptr) {
        return nullptr;
    }
    const char* path = (map->l_name != nullptr && map->l_name[0] != '\0') ? map->l_name : "/proc/self/exe";
    if (!OpenImage(image, path)) {
        return nullptr;
    }
    return ImageSymbol(image, at - static_cast<uintptr_t>(map->l_addr));
}

// Appends `text` to the buffer at `*at`; false when it did not fit whole
// (the buffer then holds as much as fits, terminated).
bool Append(char* buffer, int32_t size, int32_t* at, const char* text) {
    int32_t room = size - *at;
    if (room <= 0) {
        return false;
    }
    size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(room)) {
        std::memcpy(buffer + *at, text, static_cast<size_t>(room - 1));
        buffer[size - 1] = '\0';
        *at = size;
        return false;
    }
    std::memcpy(buffer + *at, text, length + 1);
    *at += static_cast<int32_t>(length);
    return true;
}

// Formats one thread's frames after skipping `skip` of them.
void FormatCrawl(char* buffer, int32_t size, const char* prefix, const char* lineEnd, void* const* raw, uint32_t count,
                 uint32_t skip, uint32_t wanted) {
    uint32_t capacity = skip + wanted;
    if (capacity > STACKCRAWL_MAX_FRAMES || capacity < skip) {
        capacity = STACKCRAWL_MAX_FRAMES;
    }
    if (count > capacity) {
        count = capacity;
    }
    if (skip == 0 || skip >= count) {
        skip = 0;
    }
    StackCrawlFrame frames[STACKCRAWL_MAX_FRAMES];
    for (uint32_t i = skip; i < count; ++i) {
        frames[i - skip].pc = reinterpret_cast<uintptr_t>(raw[i]);
        frames[i - skip].flags = raw[i] == nullptr ? STACKCRAWL_FRAME_PC_INVALID : 0;
    }
    OutputFrames(buffer, size, frames, count - skip, true, prefix, lineEnd, skip);
}

int SlotOf(const pid_t* tids, int count, pid_t tid) {
    for (int i = 0; i < count; ++i) {
        if (tids[i] == tid) {
            return i;
        }
    }
    return -1;
}

// Primes backtrace (its first call loads the unwinder, which allocates) so
// that the signal handlers never do.
const int s_primed = (StackCrawl_Prepare(), 0);

}  // namespace

/// Installs the recording handler and primes backtrace; safe to repeat.
void StackCrawl_Prepare() {
    void* frame[2];
    backtrace(frame, 2);
    if (!s_handlerInstalled.exchange(true)) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = CrawlSignalHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(STACKCRAWL_SIGNAL, &action, nullptr);
    }
    (void)s_primed;
}

/// Writes the stacks of all threads; 0 on success, the listing's errno when
/// the threads cannot be listed, -1 when another crawl is running.
int StackCrawl_AllThreads(char* buffer, int32_t size, const char* linePrefix, const char* lineEnd,
                          uint32_t framesPerThread) {
    if (s_busy.exchange(true)) {
        return -1;
    }
    StackCrawl_Prepare();
    pid_t tids[STACKCRAWL_MAX_THREADS];
    int count = ListThreads(tids, static_cast<int>(STACKCRAWL_MAX_THREADS));
    if (count < 0) {
        s_busy = false;
        return -count;
    }
    pid_t self = CurrentTid();
    void* selfFrames[STACKCRAWL_MAX_FRAMES];
    int selfCount = CaptureSelf(selfFrames, static_cast<int>(STACKCRAWL_MAX_FRAMES));
    RequestAndCollect(tids, count, self);

    int32_t at = 0;
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    for (int i = 0; buffer != nullptr && i < count && size - at > 0; ++i) {
        char header[64];
        std::snprintf(header, sizeof header, "\n\nThread %d %s\n", i, tids[i] == self ? "(Crashed)" : "");
        if (!Append(buffer, size, &at, header) || size - at <= 0) {
            break;
        }
        if (tids[i] == self) {
            FormatCrawl(buffer + at, size - at, linePrefix, lineEnd, selfFrames, static_cast<uint32_t>(selfCount), 0,
                        framesPerThread);
        } else if (s_slots[i].state.load(std::memory_order_acquire) == SLOT_DONE) {
            FormatCrawl(buffer + at, size - at, linePrefix, lineEnd, s_slots[i].frames,
                        static_cast<uint32_t>(s_slots[i].count), 0, framesPerThread);
        }
        at += static_cast<int32_t>(std::strlen(buffer + at));
    }
    for (int i = 0; i < count; ++i) {
        s_slots[i].tid.store(0, std::memory_order_release);
    }
    s_busy = false;
    return 0;
}

/// Writes one thread's stack (0 = the calling thread); returns the frames found.
uint32_t StackCrawl_GenerateCrawlEx(char* buffer, int32_t size, const char* linePrefix, const char* lineEnd,
                                    uint32_t skip, uint32_t wanted, pid_t thread) {
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    void* frames[STACKCRAWL_MAX_FRAMES];
    int count = 0;
    pid_t self = CurrentTid();
    if (thread == 0 || thread == self) {
        count = CaptureSelf(frames, static_cast<int>(STACKCRAWL_MAX_FRAMES));
    } else {
        if (s_busy.exchange(true)) {
            return 0;
        }
        StackCrawl_Prepare();
        pid_t tids[STACKCRAWL_MAX_THREADS];
        int listed = ListThreads(tids, static_cast<int>(STACKCRAWL_MAX_THREADS));
        int slot = listed > 0 ? SlotOf(tids, listed, thread) : -1;
        if (slot < 0) {
            s_busy = false;
            return 0;
        }
        RequestAndCollect(&thread, 1, self);
        if (s_slots[0].state.load(std::memory_order_acquire) == SLOT_DONE) {
            count = s_slots[0].count;
            std::memcpy(frames, s_slots[0].frames, static_cast<size_t>(count) * sizeof(void*));
        }
        s_slots[0].tid.store(0, std::memory_order_release);
        s_busy = false;
    }
    if (buffer != nullptr && size > 0) {
        FormatCrawl(buffer, size, linePrefix, lineEnd, frames, static_cast<uint32_t>(count), skip, wanted);
    }
    return static_cast<uint32_t>(count);
}

/// Writes one line per frame: prefix, number, address, name, line end.
int OutputFrames(char* buffer, int32_t size, const StackCrawlFrame* frames, uint32_t count, bool lookupSymbols,
                 const char* linePrefix, const char* lineEnd, uint32_t firstNumber) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    ElfImage image;
    int32_t at = 0;
    for (uint32_t i = 0; i < count && frames != nullptr; ++i) {
        const char* raw = nullptr;
        char* demangled = nullptr;
        if (lookupSymbols && !(frames[i].flags & STACKCRAWL_FRAME_PC_INVALID)) {
            raw = LookUpSymbol(frames[i].pc, image);
            if (raw != nullptr && raw[0] == '_' && raw[1] == 'Z') {
                int status = 0;
                demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
                if (status != 0) {
                    std::free(demangled);
                    demangled = nullptr;
                }
            }
        }
        const char* name = demangled != nullptr ? demangled : raw;
        char head[64];
        std::snprintf(head, sizeof head, "%3d  0x%08" PRIxPTR " ", static_cast<int>(firstNumber + i), frames[i].pc);
        bool fits = (linePrefix == nullptr || Append(buffer, size, &at, linePrefix)) &&
                    Append(buffer, size, &at, head) && (name == nullptr || Append(buffer, size, &at, name)) &&
                    (lineEnd == nullptr || Append(buffer, size, &at, lineEnd));
        std::free(demangled);
        if (!fits) {
            break;
        }
    }
    CloseImage(image);
    return 0;
}
