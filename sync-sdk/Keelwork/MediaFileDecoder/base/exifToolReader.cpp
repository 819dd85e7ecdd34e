/*
 * Asks ExifTool for a media file's metadata as JSON and merges the answer into a MediaFileInfo.
 * getFileInfoByExifTool finds the program, gets an answer from the shared session pool or from a
 * one-shot child, and hands the text to readExifToolJson, which runs readElement on the array's
 * elements. Fields may already hold values on entry, so most tags go through helpers that decide
 * whether a new value may replace an old one. The program path and the pool are process-wide state
 * behind one mutex; shutdownExifTool drops the pool, and a later shared query builds another.
 */
#include "MediaFileDecoder/base/exifToolReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "MediaFileDecoder/base/exifToolProcess.h"
#include "common/log.h"

namespace {

using nlohmann::json;

// Every ExifTool tag this reader looks at.
namespace tag {
constexpr const char* deviceManufacturer = "DeviceManufacturer";
constexpr const char* deviceModelName = "DeviceModelName";
constexpr const char* serialNumber = "SerialNumber";
constexpr const char* deviceSerialNo = "DeviceSerialNo";
constexpr const char* fileName = "FileName";
constexpr const char* fileSize = "FileSize";
constexpr const char* duration = "Duration";
constexpr const char* fileModifyDate = "FileModifyDate";
constexpr const char* dateTimeOriginal = "DateTimeOriginal";
constexpr const char* offsetTimeOriginal = "OffsetTimeOriginal";
constexpr const char* modifyDate = "ModifyDate";
constexpr const char* panasonicXml = "PanasonicSemi-ProMetadataXml";
}  // namespace tag

const char* statusText(exiftool::Status status) {
    switch (status) {
        case exiftool::Status::Ok: return "ok";
        case exiftool::Status::StartFailed: return "could not start";
        case exiftool::Status::TimedOut: return "timed out";
        case exiftool::Status::TooLarge: return "output too large";
        case exiftool::Status::IoError: return "pipe error";
    }
    return "unknown";
}

// The value of one tag: empty for absent or null; text as it is; a number as the decimal text
// of its integer part. Any other JSON type ends the reading.
std::optional<std::string> valueText(const json& object, const char* key, bool* isNumber = nullptr) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    // Written only when the tag is present and not null, so the caller has to initialise the flag.
    if (isNumber) *isNumber = it->is_number();
    if (it->is_string()) return it->get<std::string>();
    // nlohmann's is_number_integer() is also true for unsigned values, hence the second test:
    // negative numbers are handled here, and the rest go to the range check below.
    if (it->is_number_integer() && !it->is_number_unsigned()) return std::to_string(it->get<std::int64_t>());
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::to_string(value);
    } else if (it->is_number_float()) {
        // Truncates toward zero: a Duration of 12.7 becomes "12" and -0.5 becomes "0".
        double value = std::trunc(it->get<double>());
        // Inside [-2^63, 2^63): the cast is exact.
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
            return std::to_string(static_cast<std::int64_t>(value));
    }
    // Also reached by numbers outside the 64-bit signed range. The exception leaves readElement at
    // once and is caught in readExifToolJson, so fields filled before the bad tag keep their
    // values and later tags and elements are not read.
    throw std::runtime_error(std::string("tag ") + key + " has a value of type " + it->type_name() +
                             " that is not a text or a 64-bit number");
}

// Texts fill only an empty field; numbers always replace it.
void textIfEmptyNumberAlways(const json& object, const char* key, std::string& field) {
    bool isNumber = false;
    auto value = valueText(object, key, &isNumber);
    if (value && (isNumber || field.empty())) field = *value;
}

void ifEmpty(const json& object, const char* key, std::string& field) {
    auto value = valueText(object, key);
    if (value && field.empty()) field = *value;
}

void readElement(const json& element, MediaFileInfo& info) {
    if (!element.is_object())
        throw std::runtime_error(std::string("element of type ") + element.type_name() + " is not an object");

    textIfEmptyNumberAlways(element, tag::deviceManufacturer, info.manufacturer);
    textIfEmptyNumberAlways(element, tag::deviceModelName, info.modelName);
    // Order sets the priority: SerialNumber is tried first, and DeviceSerialNo counts only if the
    // field is still empty. Unlike the neighbouring fields, a number does not replace an existing
    // serial here.
    ifEmpty(element, tag::serialNumber, info.serialNumber);
    ifEmpty(element, tag::deviceSerialNo, info.serialNumber);
    textIfEmptyNumberAlways(element, tag::fileName, info.file);
    textIfEmptyNumberAlways(element, tag::fileSize, info.exifFileSize);
    textIfEmptyNumberAlways(element, tag::duration, info.exifDuration);

    if (info.fileCreationDate.empty()) {
        ifEmpty(element, tag::fileModifyDate, info.fileCreationDate);
        // Copied before the conversion below, so this field keeps the tag's text as ExifTool wrote
        // it.
        info.fileCreationDateUTC = info.fileCreationDate;
    }
    // Harmless on a date that is already converted: "2024-05-01 10:20:30" matches no pattern and
    // comes back unchanged.
    info.fileCreationDate = exifDateToText(info.fileCreationDate);

    // Joined without a separator to form the zoned pattern: "2024:05:01 10:20:30" and "+02:00"
    // give "2024:05:01 10:20:30+02:00". This is an assignment, so whatever the field held before
    // is dropped.
    info.originalCreationDate = valueText(element, tag::dateTimeOriginal).value_or("") +
                                valueText(element, tag::offsetTimeOriginal).value_or("");
    if (info.originalCreationDate.empty())
        textIfEmptyNumberAlways(element, tag::modifyDate, info.originalCreationDate);
    if (!info.originalCreationDate.empty()) {
        std::string converted = exifDateToText(info.originalCreationDate);
        if (converted.empty()) {
            // A camera without a set clock writes zeros: that is no date, so it must not keep
            // the container's recording date out either.
            info.originalCreationDate.clear();
        } else {
            info.isExifOriginalDate = true;
            // Must come before the next assignment: it keeps the unconverted text with its offset,
            // while originalCreationDate gets the form without one.
            info.localCreationDate = info.originalCreationDate;
            info.originalCreationDate = converted;
        }
    }

    textIfEmptyNumberAlways(element, tag::panasonicXml, info.xmlMateData);
}

// The mutex guards the other three members. A separate searched flag is needed because an empty
// exe may also mean that the search found nothing; that result is kept too, so the search runs
// once per process.
struct SharedExifTool {
    std::mutex mutex;
    bool searched = false;
    std::optional<std::filesystem::path> exe;
    std::shared_ptr<exiftool::SessionPool> pool;
};

SharedExifTool& shared() {
    static SharedExifTool instance;
    return instance;
}

std::optional<std::filesystem::path> locate() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.searched) {
        s.exe = exiftool::findExecutable(exiftool::executableDir());
        s.searched = true;
    }
    return s.exe;
}

// At most one session per import worker: the engine runs one worker per hardware thread.
std::shared_ptr<exiftool::SessionPool> sharedPool(const std::filesystem::path& exe) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.pool) s.pool = std::make_shared<exiftool::SessionPool>(exe, std::thread::hardware_concurrency());
    return s.pool;
}

}  // namespace

// Turns "2024:05:01 10:20:30", with or without an offset or milliseconds, into "2024-05-01
// 10:20:30". The offset is cut off, not applied to the time. Text in another form is returned as
// it is, and a date with a zero year, month or day gives an empty string.
std::string exifDateToText(const std::string& text) {
    // Every pattern is at most 25 characters long; longer texts never match.
    if (text.size() > 32) return text;
    static const std::regex plain(R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
    static const std::regex zoned(R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2})([+-]\d{2}):(\d{2}))");
    static const std::regex millis(R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2}).(\d{3}))");
    std::smatch m;
    if (!std::regex_match(text, m, plain) && !std::regex_match(text, m, zoned) &&
        !std::regex_match(text, m, millis))
        return text;
    auto isZero = [](const std::string& digits) { return digits.find_first_not_of('0') == std::string::npos; };
    if (isZero(m[1]) || isZero(m[2]) || isZero(m[3])) return "";
    // Groups 1 to 6 mean the same in all three patterns, so it does not matter which one matched.
    return m[1].str() + "-" + m[2].str() + "-" + m[3].str() + " " + m[4].str() + ":" + m[5].str() + ":" +
           m[6].str();
}

void readExifToolJson(const std::string& path, const std::string& output, MediaFileInfo& info) {
    try {
        json parsed = json::parse(output, nullptr, true, false);
        if (!parsed.is_array())
            throw std::runtime_error(std::string("output of type ") + parsed.type_name() + " is not an array");
        for (const auto& element : parsed) readElement(element, info);
    } catch (const json::parse_error& e) {
        // parse_error also derives from std::exception, so this handler must stand first for the
        // byte position to be logged.
        KW_LOG_ERROR("JSON parse {} result: {} ERROR: {}, pos: {}", path, output, e.what(), e.byte);
        Log::flush();
    } catch (const std::exception& e) {
        KW_LOG_ERROR("JSON parse {} result: {} ERROR: {}", path, output, e.what());
        Log::flush();
    }
}

// True means that ExifTool gave a non-empty answer, not that it could be read: readExifToolJson
// logs its errors and returns normally. On false, info is untouched.
bool getFileInfoByExifTool(const std::string& path, MediaFileInfo& info, ExifToolRun run) {
    auto exe = locate();
    if (!exe) return false;

    exiftool::Answer answer;
    if (run == ExifToolRun::Shared) {
        answer = sharedPool(*exe)->query(path);
        // A session that cannot start or lost its pipe still leaves the one-shot run.
        if (answer.status == exiftool::Status::StartFailed) answer = exiftool::runOnce(*exe, path);
    } else {
        answer = exiftool::runOnce(*exe, path);
    }

    if (answer.status == exiftool::Status::StartFailed) {
        std::fputs("popen() failed!\n", stderr);
        KW_LOG_ERROR("cmd: {} popen() failed!", exe->string() + " -json " + exiftool::absoluteMediaPath(path));
        Log::flush();
        return false;
    }
    if (answer.status != exiftool::Status::Ok) {
        KW_LOG_ERROR("EXIFTOOL_FAILED path: {} reason: {}", path, statusText(answer.status));
        Log::flush();
        return false;
    }
    if (answer.json.empty()) return false;
    readExifToolJson(path, answer.json, info);
    return true;
}

void shutdownExifTool() {
    std::shared_ptr<exiftool::SessionPool> pool;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        // Moving leaves s.pool null, which makes sharedPool build a new one on the next call. The
        // shutdown itself runs after the lock is released, so threads in locate or sharedPool need
        // not wait for sessions to end.
        pool = std::move(s.pool);
    }
    if (pool) pool->shutdown();
}
