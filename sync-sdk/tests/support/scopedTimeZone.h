// Switches the process time zone for one scope and restores the previous setting. A POSIX
// rule ("UTC-1") needs no zone database; a zone name ("Europe/Berlin") does.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace keelwork_test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace keelwork_test
