#include "platform/Signals.h"

#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kFaultSignals[] = {SIGBUS, SIGSEGV};
// What the crash report needs beyond the signal frame itself: the stack
// crawl, demangling and formatting of every thread's frames (sanitizer
// builds use several times the stack of an optimised one).
constexpr size_t kCrashReportRoom = 1024 * 1024;

std::atomic<PLATFORMCRASHHANDLER> s_handler{nullptr};
std::atomic<uint32_t> s_watchdogSeconds{0};
PLATFORMSIGNALSTACK s_mainStack;

// Appends text to the note; never writes past `size - 1`.
void Put(char* buffer, size_t size, size_t* at, const char* text) {
    for (; *text != '\0' && *at + 1 < size; ++text) {
        buffer[(*at)++] = *text;
    }
}

// Appends an unsigned decimal number.
void PutDecimal(char* buffer, size_t size, size_t* at, unsigned long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < n; ++i) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = '\0';
    Put(buffer, size, at, text);
}

// Appends "0x" and sixteen lower-case hexadecimal digits.
void PutHex(char* buffer, size_t size, size_t* at, uintptr_t value) {
    char text[2 + 2 * sizeof(uintptr_t) + 1];
    text[0] = '0';
    text[1] = 'x';
    for (size_t i = 0; i < 2 * sizeof(uintptr_t); ++i) {
        unsigned nibble = static_cast<unsigned>(value >> (4 * (2 * sizeof(uintptr_t) - 1 - i))) & 15u;
        text[2 + i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
    }
    text[sizeof text - 1] = '\0';
    Put(buffer, size, at, text);
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n <= 0) {
            return;  // nothing better to do on a crash path
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Gives the main thread a stack to report a stack overflow on; kept for the
// life of the process.
void EnsureAltStack() {
    if (s_mainStack.base == nullptr) {
        PlatformAttachSignalStack(&s_mainStack);
    }
}

// The platform's part of a crash: the minimal note, the watchdog, the
// program's handler. Should that return, the fault ends the process with
// the default action (installed again by SA_RESETHAND).
void OnFault(int signo, siginfo_t* info, void* context) {
    char note[192];
    size_t length = PlatformFormatCrashNote(note, sizeof note, signo, info);
    WriteAll(STDERR_FILENO, note, length);
    uint32_t seconds = s_watchdogSeconds.load();
    if (seconds != 0) {
        struct sigaction deflt;
        std::memset(&deflt, 0, sizeof deflt);
        deflt.sa_handler = SIG_DFL;
        sigemptyset(&deflt.sa_mask);
        sigaction(SIGALRM, &deflt, nullptr);
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
        alarm(seconds);
    }
    PLATFORMCRASHHANDLER handler = s_handler.load();
    if (handler != nullptr) {
        handler(signo, info, context);
    }
    raise(signo);
}

const char* SignalName(int signo) {
    switch (signo) {
        case SIGBUS: return "SIGBUS";
        case SIGSEGV: return "SIGSEGV";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

}  // namespace

/// The alternate signal stack every thread gets: the CPU's signal frame
/// (which grows with its vector registers) plus room for the crash report.
size_t PlatformSignalStackSize() {
    size_t frame = static_cast<size_t>(getauxval(AT_MINSIGSTKSZ));
    long configured = sysconf(_SC_SIGSTKSZ);
    if (configured > 0 && static_cast<size_t>(configured) > frame) {
        frame = static_cast<size_t>(configured);
    }
    if (frame < static_cast<size_t>(MINSIGSTKSZ)) {
        frame = static_cast<size_t>(MINSIGSTKSZ);
    }
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = frame + kCrashReportRoom;
    return (size + page - 1) / page * page;
}

/// Gives the calling thread its own alternate signal stack of
/// PlatformSignalStackSize() bytes (with a guard page below it), replacing
/// whatever was installed; `stack` keeps what to put back.
bool PlatformAttachSignalStack(PLATFORMSIGNALSTACK* stack) {
    if (stack == nullptr || stack->base != nullptr) {
        return false;
    }
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = PlatformSignalStackSize();
    void* base = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) {
        return false;
    }
    mprotect(base, page, PROT_NONE);
    stack_t mine;
    std::memset(&mine, 0, sizeof mine);
    mine.ss_sp = static_cast<char*>(base) + page;
    mine.ss_size = size;
    stack_t previous;
    std::memset(&previous, 0, sizeof previous);
    if (sigaltstack(&mine, &previous) != 0) {
        munmap(base, size + page);
        return false;
    }
    stack->base = base;
    stack->length = size + page;
    stack->previousBase = previous.ss_sp;
    stack->previousSize = previous.ss_size;
    stack->previousFlags = previous.ss_flags;
    return true;
}

/// Puts back the stack the calling thread had before the attach (a
/// sanitizer frees its own at thread exit) and frees ours.
void PlatformDetachSignalStack(PLATFORMSIGNALSTACK* stack) {
    if (stack == nullptr || stack->base == nullptr) {
        return;
    }
    stack_t previous;
    std::memset(&previous, 0, sizeof previous);
    if (stack->previousFlags & SS_DISABLE) {
        previous.ss_flags = SS_DISABLE;
        previous.ss_size = PlatformSignalStackSize();
    } else {
        previous.ss_sp = stack->previousBase;
        previous.ss_size = stack->previousSize;
    }
    if (sigaltstack(&previous, nullptr) != 0) {
        return;  // still on it (inside a handler): keep it mapped
    }
    munmap(stack->base, stack->length);
    stack->base = nullptr;
}

/// Hooks SIGBUS and SIGSEGV (one-shot, on the alternate stack) to `handler`.
bool PlatformInstallCrashHandler(PLATFORMCRASHHANDLER handler, uint32_t watchdogSeconds) {
    s_handler = handler;
    s_watchdogSeconds = watchdogSeconds;
    EnsureAltStack();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int signo : kFaultSignals) {
        ok = sigaction(signo, &action, nullptr) == 0 && ok;
    }
    return ok;
}

/// Gives the fault signals their default actions back.
void PlatformRemoveCrashHandler() {
    struct sigaction deflt;
    std::memset(&deflt, 0, sizeof deflt);
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int signo : kFaultSignals) {
        sigaction(signo, &deflt, nullptr);
    }
    s_handler = nullptr;
}

/// Formats the minimal crash note without allocating; returns its length.
size_t PlatformFormatCrashNote(char* buffer, size_t size, int signo, const siginfo_t* info) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    size_t at = 0;
    Put(buffer, size, &at, "Fatal signal ");
    PutDecimal(buffer, size, &at, static_cast<unsigned long>(signo < 0 ? 0 : signo));
    Put(buffer, size, &at, " (");
    Put(buffer, size, &at, SignalName(signo));
    Put(buffer, size, &at, ") at ");
    PutHex(buffer, size, &at, info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    Put(buffer, size, &at, ", thread ");
    PutDecimal(buffer, size, &at, static_cast<unsigned long>(syscall(SYS_gettid)));
    Put(buffer, size, &at, "\n");
    buffer[at] = '\0';
    return at;
}

namespace {

std::atomic<int> s_quitSignal{0};  // the signal of a pending quit request, 0 for none
std::atomic<bool> s_quitTaken{false};

void OnQuitSignal(int signo) {
    int none = 0;
    if (!s_quitSignal.compare_exchange_strong(none, signo)) {
        // Asked twice: the program did not get to quit; end it now.
        signal(signo, SIG_DFL);
        raise(signo);
    }
}

}  // namespace

/// Hooks SIGINT and SIGTERM to the quit request.
bool PlatformInstallQuitSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

/// True while a quit signal is pending.
bool PlatformQuitRequested() { return s_quitSignal.load() != 0; }

/// Hands a pending quit signal to the input once.
bool PlatformTakeQuitSignal() {
    if (s_quitSignal.load() == 0) {
        return false;
    }
    return !s_quitTaken.exchange(true);
}
