#include "crash_trace.h"

#include <QRegularExpression>
#include <QStringList>

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int MaxFrames = 128;

struct ThrowTrace {
    void* frames[MaxFrames];
    int count = 0;
};
thread_local ThrowTrace last_throw;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

backtrace_state* symbol_state()
{
    static backtrace_state* state = backtrace_create_state(nullptr, 1, nullptr, nullptr);
    return state;
}

struct Frame {
    QString file;
    int line = 0;
    QString function;
};

QString demangled(const char* name)
{
    if (!name)
        return QStringLiteral("??");
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return text;
}

Frame frame_at(void* address)
{
    Frame frame;
    // A return address points after the call; one byte back lies inside it.
    const auto pc = reinterpret_cast<uintptr_t>(address) - 1;
    backtrace_pcinfo(
        symbol_state(), pc,
        [](void* data, uintptr_t, const char* file, int line, const char* function) {
            auto* found = static_cast<Frame*>(data);
            if (!found->file.isEmpty())
                return 0;  // inlined frames come innermost first; keep the first
            found->file = QString::fromUtf8(file ? file : "");
            found->line = line;
            found->function = demangled(function);
            return 0;
        },
        [](void*, const char*, int) {}, &frame);
    if (frame.function.isEmpty()) {
        Dl_info info{};
        frame.function = dladdr(address, &info) && info.dli_sname ? demangled(info.dli_sname) : QStringLiteral("??");
    }
    return frame;
}

// Code of the program, not of a system library or a header of one.
bool own_code(const Frame& frame)
{
    return !frame.file.isEmpty() && !frame.file.startsWith(QLatin1String("/usr/")) &&
           !frame.file.contains(QLatin1String("/moc_"));
}

}  // namespace

// Every throw of the process passes here first (this library comes before the C++ runtime in
// the lookup order): its frames are kept for the hook, then the runtime throws.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* exception, std::type_info* type, void (*destructor)(void*))
{
    last_throw.count = backtrace(last_throw.frames, MaxFrames);
    static const auto real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    real(exception, type, destructor);
    __builtin_unreachable();
}
}  // namespace __cxxabiv1

namespace crash_trace {

QString traceback(const QString& type, const QString& message)
{
    void* here[MaxFrames];
    const int here_count = backtrace(here, MaxFrames);
    // Frames the thrown trace shares with the catching code lie outside the error's way.
    int shared = 0;
    while (shared < here_count && shared < last_throw.count &&
           here[here_count - 1 - shared] == last_throw.frames[last_throw.count - 1 - shared])
        ++shared;
    // Below them the catching function itself (at another address in both), then the error's
    // own frames; frame 0 of the throw is __cxa_throw.
    std::vector<Frame> frames;  // outermost first
    for (int i = last_throw.count - 2 - shared; i >= 1; --i)
        frames.push_back(frame_at(last_throw.frames[i]));
    const auto first_own = std::find_if(frames.begin(), frames.end(), own_code);
    if (first_own != frames.end())
        frames.erase(frames.begin(), first_own);

    QStringList lines{QStringLiteral("Traceback (most recent call last):")};
    for (const Frame& frame : frames)
        lines << QStringLiteral("  File \"%1\", line %2, in %3")
                     .arg(frame.file.isEmpty() ? QStringLiteral("??") : frame.file)
                     .arg(frame.line)
                     .arg(frame.function);
    lines << (message.isEmpty() ? type : type + QStringLiteral(": ") + message);
    return lines.join(QLatin1Char('\n'));
}

bool outermost_entry(const QString& traceback, QString* file, int* line)
{
    static const QRegularExpression entry(QStringLiteral("^  File \"(.*)\", line (\\d+), in "),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = entry.match(traceback);
    if (!match.hasMatch())
        return false;
    *file = match.captured(1);
    *line = match.captured(2).toInt();
    return true;
}

}  // namespace crash_trace
