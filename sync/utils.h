// Small stateless helpers shared by the whole program: platform facts, formatting of times and
// sizes, media-file tests, style sheets, picture shaping and the native Select All item.
#pragma once

#include <QRect>
#include <QString>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

class QPixmap;

namespace utils {

// ---- Platform and environment --------------------------------------------------------------

// What the operating system reports about itself, read afresh on each call.
struct SystemFacts {
    QString system;         // "Linux", "Darwin", "Windows", ...
    QString machine;        // processor architecture, e.g. "x86_64", "arm64"
    QString version;        // the system's version text
    QString macos_version;  // dot-separated macOS product version; empty elsewhere
};
SystemFacts system_facts();
// Makes system_facts() report this system name instead of the kernel's ("Windows", "Darwin"),
// so that tests reach the other platforms' branches; an empty name restores the real one.
void override_system_name(const QString& name);

bool is_macos();
bool is_windows();
bool is_linux();
// True in the packaged program that users run, false in a development build.
bool is_compiled_code();
// Makes is_compiled_code() report the given kind of build, so that tests reach both; none
// restores the build's own.
void override_compiled_code(std::optional<bool> compiled);

// The folder that the export dialogs propose: Desktop on Windows, Downloads on macOS, else "".
QString get_default_save_target();
// Qt's writable application-data location; the folder is not created.
QString application_data_path();
// Device number sent to the maker's service (a `Machine` value).
int machine_id();
int machine_id_for(const SystemFacts& facts);
// The "user-agent" header of every usage-analytics request.
QString user_agent();
QString user_agent_for(const SystemFacts& facts);
// The 48-bit hardware address as twelve lower-case hex digits in pairs joined by ":".
QString mac_address();

// ---- Formatting and parsing of times and sizes ---------------------------------------------
// Rounding sends halves to the even neighbour and works from the exact binary value.

// "1.23 GB": steps of 1000 from "B" up to "TB", always two decimals.
QString formatted_file_size(double size_bytes);
// "[-]HH:MM:SS:FF", frames from the rate rounded to an integer; three frame digits from 100 fps.
QString formatted_timecode(double duration_seconds, double frames_per_second);
// "MM:SS", or "HH:MM:SS" once there are hours.
QString formatted_player_duration(double duration_seconds);
// An ISO 8601 date-time shown in the system time zone; text that is no date comes back as is.
QString convert_utc_to_local(const QString& utc_datetime_str,
                             const QString& format = QStringLiteral("yyyy/M/d"));
// Seconds of a typed "[-]H:M:S:F" timecode; empty when the text is no valid timecode at this
// rate or the rate cannot divide, so that callers never mistake it for the zero timecode.
std::optional<double> timecode_to_seconds(const QString& timecode, double fps);

// ---- Media files, unique names and small checks --------------------------------------------

inline constexpr int MaxInt = 2147483647;  // bound of integer spin boxes and frame counts

inline constexpr const char* VIDEO_EXTENSIONS[] = {
    ".mp4", ".avi", ".mkv", ".mov", ".flv", ".webm", ".wmv", ".asf",
    ".mpg", ".mpeg", ".3gp", ".r3d", ".crm", ".mxf", ".braw"};
inline constexpr const char* AUDIO_EXTENSIONS[] = {
    ".mp3", ".wav", ".ogg", ".m4a", ".flac", ".aac", ".wma", ".pcm"};

// By the file name alone; names that begin with "." are never media.
bool is_video_file(const QString& filepath);
bool is_audio_file(const QString& filepath);
bool is_media_file(const QString& filepath);
// file_name itself when nothing exists there, else base(1).ext, base(2).ext, ...
QString generate_unique_file_name(const QString& file_name);
bool validate_email(const QString& email);
// The number that identifies this product to the maker's service.
int product_id();

// Writes a failure and the call trace to standard error.
void report_failure(const char* what);

// Wraps an operation so that a failure inside it is reported on standard error and swallowed:
// the wrapper returns the operation's result (in an optional, empty after a failure).
template <class Operation>
auto debug(Operation operation)
{
    return [operation = std::move(operation)](auto&&... args) mutable {
        using Result = std::invoke_result_t<Operation&, decltype(args)...>;
        using Returned = std::conditional_t<std::is_void_v<Result>, void, std::optional<Result>>;
        try {
            if constexpr (std::is_void_v<Result>) {
                std::invoke(operation, std::forward<decltype(args)>(args)...);
                return;
            } else {
                return Returned(std::invoke(operation, std::forward<decltype(args)>(args)...));
            }
        } catch (const std::exception& error) {
            report_failure(error.what());
        } catch (...) {
            report_failure("unknown error");
        }
        if constexpr (!std::is_void_v<Result>)
            return Returned();
    };
}

// ---- Style sheets --------------------------------------------------------------------------

// A style sheet whose bytes are not valid UTF-8; nothing is cached for it.
class StyleSheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of <executable folder>/resource/qss/<file_name> (../Resources/qss/ in a packaged
// macOS bundle). A missing sheet reads as "". A sheet that is not valid UTF-8 is logged with its
// path and reads as "" too, uncached, so that a mended file is read at the next call.
QString read_style_sheet(const QString& file_name);
// The text of one file, read once per process and then served from the cache. Throws
// StyleSheetError for invalid UTF-8.
QString get_style_sheet(const QString& file);

// ---- Pictures --------------------------------------------------------------------------------

// A centred crop of a src_width x src_height picture to aspect_ratio (> 0); only one side is cut.
QRect clipped_rect(int src_width, int src_height, double aspect_ratio);
// Masks the pixmap to a rectangle with rounded corners of the given radius in pixels.
void set_pixmap_rounded(QPixmap& pixmap, qreal radius);

// ---- Native Select All menu item (macOS only) ------------------------------------------------

// The Edit menu and the inserted item, as native handles; the holder owns the item.
struct MenuItemToken {
    void* menu = nullptr;
    void* item = nullptr;
};
// Adds "Select All" (Command+A) to the Edit menu of that title; empty where it cannot.
std::optional<MenuItemToken> install_macos_select_all_menu_item(const QString& edit_menu_title);
// Takes an installed item out again; an empty token does nothing.
void remove_macos_menu_item(const std::optional<MenuItemToken>& menu_item_token);

}  // namespace utils
