// Profiles one call of a function when the environment asks for it: a non-zero integer in
// "PROFILE" (or in "profile" when "PROFILE" is unset or empty). The sampled statistics go to
// <qualified name>.prof in the current folder, or to the file named by `dumpfile`.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace pprof {

// The statistics could not be written; it reaches the caller in place of the result.
class ProfileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Read afresh on every call.
bool profiling_requested();

// One run of the sampling profiler on the calling thread, written to `file` when it stops.
class Session {
public:
    explicit Session(std::string file);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Stops sampling and replaces `file` with the statistics; throws ProfileWriteError.
    void stop();

private:
    std::string _file;
    std::string _partial;  // collected here, then renamed, so `file` appears only when complete
    bool _running = false;
};

// `func` wrapped: same arguments, same result. `qualified_name` is the function's name preceded
// by its enclosing classes, joined by "." ("main", "Player.seek").
template <class Func>
auto pprof(std::string qualified_name, Func func, std::string dumpfile = {})
{
    return [qualified_name = std::move(qualified_name), func = std::move(func),
            dumpfile = std::move(dumpfile)](auto&&... args) mutable -> decltype(auto) {
        using Result = std::invoke_result_t<Func&, decltype(args)...>;
        if (!profiling_requested())
            return std::invoke(func, std::forward<decltype(args)>(args)...);
        Session session(dumpfile.empty() ? qualified_name + ".prof" : dumpfile);
        std::exception_ptr held;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
        try {
            if constexpr (std::is_void_v<Result>)
                std::invoke(func, std::forward<decltype(args)>(args)...);
            else
                result.emplace(std::invoke(func, std::forward<decltype(args)>(args)...));
        } catch (...) {
            held = std::current_exception();  // raised again once the statistics are written
        }
        session.stop();
        if (held)
            std::rethrow_exception(held);
        if constexpr (!std::is_void_v<Result>)
            return Result(std::move(*result));
    };
}

// The wrapper-maker form: pprof("startup.prof")("main", func).
inline auto pprof(std::string dumpfile)
{
    return [dumpfile = std::move(dumpfile)](std::string qualified_name, auto func) {
        return pprof(std::move(qualified_name), std::move(func), dumpfile);
    };
}

}  // namespace pprof
