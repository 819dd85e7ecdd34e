/*
 * Writes a text report with the signal, process id, fault address and call stack when a fatal
 * signal arrives, then lets the signal take its former course. InitializeCrashpad prepares the
 * report path prefix, the unwinder and a spare stack before it installs the handlers.
 * onFatalSignal later works from these globals and formats into stack buffers. The support path
 * must be set first, since the prefix is built from it.
 */
#include "common/crashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "common/appPaths.h"

namespace {

// Everything the signal handler touches is prepared beforehand: it may only use
// async-signal-safe calls (open, write, close, backtrace_symbols_fd, sigaction, raise).
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

char g_reportPrefix[4096];  // ".../dump/pending/crash-"
// Former actions, at the same index as their signal in kSignals.
struct sigaction g_previous[kSignalCount];
// Set by the first fatal signal and never cleared, so a crash inside the handler or on another
// thread starts no second report.
std::atomic_flag g_reporting = ATOMIC_FLAG_INIT;
bool g_installed = false;

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
    }
}

// Appends text to a fixed buffer; returns the new length (truncating when full).
std::size_t append(char* buffer, std::size_t length, std::size_t capacity, const char* text) {
    while (*text != '\0' && length + 1 < capacity) buffer[length++] = *text++;
    buffer[length] = '\0';
    return length;
}

// Digits come out lowest first and are then reversed: 255 in base 16 gives "ff". The do loop makes
// zero print as "0".
std::size_t appendNumber(char* buffer, std::size_t length, std::size_t capacity,
                         std::uintmax_t value, unsigned base) {
    char digits[32];
    std::size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    char text[33];
    for (std::size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    return append(buffer, length, capacity, text);
}

// write may take only part of the text, so the loop goes on with the rest; an error or a zero
// result ends it, as a crashing process has nobody to tell.
void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeReport(int sig, const siginfo_t* info) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);

    // The 64 extra bytes hold two numbers of up to 20 digits, the dash, ".txt" and the final zero,
    // so a full-length prefix still gives an untruncated name.
    char path[sizeof g_reportPrefix + 64];
    std::size_t length = append(path, 0, sizeof path, g_reportPrefix);
    length = appendNumber(path, length, sizeof path, static_cast<std::uintmax_t>(now.tv_sec), 10);
    length = append(path, length, sizeof path, "-");
    length = appendNumber(path, length, sizeof path, static_cast<std::uintmax_t>(getpid()), 10);
    append(path, length, sizeof path, ".txt");

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;

    char header[256];
    length = append(header, 0, sizeof header, "signal ");
    length = appendNumber(header, length, sizeof header, static_cast<std::uintmax_t>(sig), 10);
    length = append(header, length, sizeof header, " (");
    length = append(header, length, sizeof header, signalName(sig));
    length = append(header, length, sizeof header, ")\npid ");
    length = appendNumber(header, length, sizeof header, static_cast<std::uintmax_t>(getpid()), 10);
    if (info != nullptr) {
        length = append(header, length, sizeof header, "\ncode ");
        // Going through unsigned keeps a negative code at 32 bits: -6 prints as 4294967290.
        length = appendNumber(header, length, sizeof header,
                              static_cast<std::uintmax_t>(static_cast<unsigned>(info->si_code)), 10);
        length = append(header, length, sizeof header, "\naddress 0x");
        length = appendNumber(header, length, sizeof header,
                              reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
    }
    length = append(header, length, sizeof header, "\ncall stack:\n");
    writeAll(fd, header, length);

    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes straight to the descriptor, whereas backtrace_symbols would allocate memory, which
    // may hang if the crash happened inside malloc.
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
    if (!g_reporting.test_and_set()) writeReport(sig, info);

    // Hand the signal back to whoever had it before (by default: die with it). It stays
    // blocked while this handler runs, so it is delivered right after the return.
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        // The former action must be back before raise, or the pending signal would enter this
        // handler again.
        if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
    }
    raise(sig);
}

// Lets the handler run on a stack overflow of the start-up thread.
void installAlternateStack() {
    stack_t current{};
    // An alternate stack that is already in place is kept, since another part of the process may
    // rely on it.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    // Never freed, because the handler may need this stack until the process ends.
    static char* memory = static_cast<char*>(std::malloc(64 * 1024));
    if (memory == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = 64 * 1024;
    sigaltstack(&stack, nullptr);
}

}  // namespace

bool InitializeCrashpad() {
    const std::string exe = GetBoundleExecutablePath();
    const std::string support = GetAppSupportPath();
    std::cout << "executablePath: " << exe << std::endl;
    std::cout << "supportPath: " << support << std::endl;

    const std::string pending = support + "dump/pending";
    std::error_code error;
    std::filesystem::create_directories(pending, error);
    const std::string prefix = pending + "/crash-";
    // The length test leaves room for the terminating zero that the memcpy below copies along.
    bool started = !error && std::filesystem::is_directory(pending, error) &&
                   prefix.size() < sizeof g_reportPrefix;

    if (started) std::memcpy(g_reportPrefix, prefix.c_str(), prefix.size() + 1);
    // Handlers are installed once only. A second round would save onFatalSignal as its own
    // predecessor, and handing the signal back would then loop. A repeated call still refreshes
    // the prefix.
    if (started && !g_installed) {
        // The first backtrace() loads the unwinder, which must not happen inside the handler.
        void* warmUp[1];
        backtrace(warmUp, 1);
        installAlternateStack();

        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        // SA_SIGINFO passes the siginfo_t that the report reads, and SA_ONSTACK runs the handler
        // on the alternate stack, as an overflowed stack has no room for it.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // Only the signal being handled is blocked meanwhile. A different fatal signal during the
        // report enters the handler again, finds g_reporting set and goes on to its former action.
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            sigaction(kSignals[i], &action, &g_previous[i]);
        }
        g_installed = true;
    }
    std::cout << "init crashpad return: " << (started ? 1 : 0) << std::endl;
    return started;
}
