/*
 * Runs the gperftools sampler for one thread at a time, collecting into a partial file that stop()
 * renames to the final name.
 */
#include "pprof.h"

#include <gperftools/profiler.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace pprof {

namespace {

const char* non_empty_env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Samples of other threads (engine workers, exports, updates) are left out.
int on_profiled_thread(void* profiled)
{
    return pthread_equal(pthread_self(), *static_cast<pthread_t*>(profiled)) ? 1 : 0;
}

// The filter receives this variable's address, because naming it there would read the sampled
// thread's own copy.
thread_local pthread_t profiled_thread;

}  // namespace

bool profiling_requested()
{
    const char* value = non_empty_env("PROFILE");
    if (value == nullptr)
        value = non_empty_env("profile");
    if (value == nullptr)
        return false;
    long long number = 0;
    const char* end = value + std::strlen(value);
    // The whole value must be a number in range: "1 " and "+1" leave profiling off, while "-1"
    // turns it on.
    const auto [ptr, error] = std::from_chars(value, end, number);
    if (error != std::errc() || ptr != end) {
        std::fprintf(stderr, "Profiling stays off: \"%s\" is no integer\n", value);
        return false;
    }
    return number != 0;
}

// The partial file sits beside the target, so the rename stays within one folder; the process id
// keeps two processes' files apart.
Session::Session(std::string file)
    : _file(std::move(file)), _partial(_file + ".part-" + std::to_string(getpid()))
{
    profiled_thread = pthread_self();
    ProfilerOptions options{};
    options.filter_in_thread = on_profiled_thread;
    options.filter_in_thread_arg = &profiled_thread;
    _running = ProfilerStartWithOptions(_partial.c_str(), &options) != 0;
}

Session::~Session()
{
    if (_running) {  // left by an exception of stop()'s caller: no file is promised then
        ProfilerStop();
        std::remove(_partial.c_str());
    }
}

void Session::stop()
{
    // A failed start in the constructor is reported only here, after the profiled call has run.
    if (!_running)
        throw ProfileWriteError("Cannot write profile statistics to " + _file);
    ProfilerStop();
    // Cleared before the rename, so that the destructor does not stop the profiler again if this
    // throws.
    _running = false;
    if (std::rename(_partial.c_str(), _file.c_str()) != 0) {
        // Saved first, since remove() may overwrite errno.
        const int error = errno;
        std::remove(_partial.c_str());
        throw ProfileWriteError("Cannot write profile statistics to " + _file + ": " +
                                std::strerror(error));
    }
}

}  // namespace pprof
