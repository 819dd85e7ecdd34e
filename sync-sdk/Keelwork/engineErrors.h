// The engine's error convention: a checked pointer for every member access to a record or a
// sync group, the exception it raises, and the handler that the catching engine methods share.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>

class SyncException : public std::exception {
public:
    explicit SyncException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A shared pointer that names its caller when it is empty. Build it with SYNC_SDK_PTR(p): each
// access holds a reference to the pointee for the length of the expression.
template <class T>
struct sync_sdk_ptr {
    std::shared_ptr<T> ptr;
    int line = 0;
    std::string func;

    T* operator->() const {
        if (!ptr) {
            throw SyncException("Error!!! ptr is null, line: " + std::to_string(line) + " func: " + func);
        }
        return ptr.get();
    }
};

template <class T>
sync_sdk_ptr<T> make_sync_sdk_ptr(std::shared_ptr<T> ptr, int line, const char* func) {
    return sync_sdk_ptr<T>{std::move(ptr), line, func};
}

#define SYNC_SDK_PTR(p) ::make_sync_sdk_ptr((p), __LINE__, __func__)

namespace engine_errors {

// For use inside a catch block only: logs the exception in flight as "Exception!!!! {what}"
// (or "Exception!!!!" for a non-standard one) with the caller's prefix, then flushes the log,
// logs the call stack and flushes again. Never throws.
void logCaught(const char* func, const char* file, int line) noexcept;

}  // namespace engine_errors

// catch (...) { SYNC_SDK_LOG_CAUGHT(); return neutral; }
#define SYNC_SDK_LOG_CAUGHT() ::engine_errors::logCaught(__func__, __FILE__, __LINE__)
