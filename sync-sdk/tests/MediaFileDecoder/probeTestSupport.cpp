/*
 * Produces the media files, log capture and probe helpers that the decoder tests share. A test
 * asks mediaFile() for a name; if the file is not yet in the shared folder, the matching entry of
 * recipes() makes it with ffmpeg, and some entries call mediaFile() again for their source. The
 * decoder's log lines gather in one buffer for the whole program, so a test that checks them has
 * to call clearLog() first. Files are shared too, so a test that changes one changes it for those
 * that follow.
 */
#include "probeTestSupport.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <map>
#include <mutex>

#include "common/log.h"

namespace probe_test {
namespace {

using keelwork_test::ffmpeg;

std::mutex logMutex;
std::ostringstream logText;

// Routes the engine log into logText for the whole test program.
struct CapturedLog : ::testing::Environment {
    void SetUp() override {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logText);
        auto logger = std::make_shared<spdlog::logger>("probe-test", sink);
        // Message text alone, with no time or level in front, so tests can compare lines
        // literally.
        logger->set_pattern("%v");
        // Messages below info level do not reach the buffer.
        logger->set_level(spdlog::level::info);
        Log::g_log = logger;
    }
    void TearDown() override { Log::g_log.reset(); }
};
// Registration happens during static initialisation, before the tests start, and googletest takes
// ownership of the object. The buffer is defined above it, so it exists by the time SetUp() hands
// it to the sink.
const auto* const capturedLog = ::testing::AddGlobalTestEnvironment(new CapturedLog);

// Appends an iXML chunk to a RIFF/WAVE file and fixes the RIFF size.
void appendIxml(const std::filesystem::path& file, const std::string& xml) {
    std::string bytes = keelwork_test::readFile(file);
    std::string body = xml;
    // RIFF chunks start on even offsets, so an odd body gets a zero byte. The size field below
    // still takes the unpadded length: 301 bytes of text are written as 302 but declared as 301.
    if (body.size() % 2 != 0) body.push_back('\0');
    // Lowest byte first, as RIFF needs: 258 becomes 02 01 00 00.
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
    };
    bytes += "iXML" + le32(static_cast<uint32_t>(xml.size())) + body;
    // Bytes 4 to 7 hold the RIFF size, which leaves out the first eight bytes. It is computed
    // after the chunk is appended; otherwise readers would stop before the iXML.
    bytes.replace(4, 4, le32(static_cast<uint32_t>(bytes.size() - 8)));
    keelwork_test::writeFile(file, bytes);
}

// Renames a Matroska stream tag in place (the ffmpeg command line turns "rotate" into a
// display matrix, which Matroska cannot hold).
void renameTag(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::string bytes = keelwork_test::readFile(file);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    // Both names need the same length, as ROTATQ and ROTATE have: Matroska elements store their
    // sizes, and a longer or shorter name would put them out. The first match is the one replaced.
    bytes.replace(at, from.size(), to);
    keelwork_test::writeFile(file, bytes);
}

void makeRotateTagFile(const std::filesystem::path& out, const std::string& value) {
    const auto plain = mediaFile("small.mp4");
    ffmpeg({"-i", plain.string(), "-c", "copy", "-metadata:s:v:0", "rotatq=" + value, out.string()});
    renameTag(out, "ROTATQ", "ROTATE");
}

// Keys double as file names, and ffmpeg picks the container from their extension. The table is
// complete before a recipe runs, so recipes may call mediaFile() for another entry; two that named
// each other would never end.
const std::map<std::string, std::function<void(const std::filesystem::path&)>>& recipes() {
    static const std::map<std::string, std::function<void(const std::filesystem::path&)>> table = {
        {"tc25.mov",
         [](const auto& out) {
             ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=1", "-f", "lavfi", "-i",
                     "sine=r=48000:d=1", "-c:v", "libx264", "-g", "5", "-pix_fmt", "yuv420p", "-c:a", "aac",
                     "-ac", "2", "-timecode", "01:00:00:00", out.string()});
         }},
        {"tc2997.mov",
         [](const auto& out) {
             // The semicolon before the frames asks ffmpeg for a drop-frame timecode.
             ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=30000/1001:d=1", "-c:v", "libx264", "-g", "5",
                     "-pix_fmt", "yuv420p", "-timecode", "01:00:00;00", out.string()});
         }},
        {"small.mp4",
         [](const auto& out) {
             ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=1", "-c:v", "libx264", "-g", "5",
                     "-pix_fmt", "yuv420p", out.string()});
         }},
        {"rotate90.mp4",  // display matrix of a quarter turn counter-clockwise
         [](const auto& out) {
             ffmpeg({"-i", mediaFile("small.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                     out.string()});
         }},
        {"mono8.mxf",
         [](const auto& out) {
             std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=1",
                                           "-f", "lavfi", "-i", "sine=r=48000:d=1", "-map", "0"};
             // Maps the same tone eight times, giving eight separate mono streams beside the
             // video.
             for (int i = 0; i < 8; ++i) args.insert(args.end(), {"-map", "1"});
             args.insert(args.end(), {"-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-ac", "1", out.string()});
             ffmpeg(args);
         }},
        {"bext.wav",
         [](const auto& out) {
             // 172800000 samples at 48000 Hz place the start at one hour. No description is
             // passed, so there is no SPEED line to give a rate.
             ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=1", "-ac", "2", "-c:a", "pcm_s24le", "-write_bext", "1",
                     "-metadata", "time_reference=172800000", "-metadata", "originator=Recorder",
                     out.string()});
         }},
        {"ixml.wav",
         [](const auto& out) {
             ffmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=1", "-c:a", "pcm_s16le", out.string()});
             // Runs after ffmpeg has closed the file, since it rewrites the finished bytes.
             appendIxml(out,
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION>"
                        "<SCENE>12A</SCENE><TAKE>3</TAKE><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE>"
                        "<TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED></BWFXML>");
         }},
        {"cover.mp3",
         [](const auto& out) {
             const auto png = mediaFolder() / "cover.png";
             ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x64:d=0.04", "-frames:v", "1", png.string()});
             ffmpeg({"-f", "lavfi", "-i", "sine=r=44100:d=1", "-i", png.string(), "-map", "0", "-map", "1",
                     "-c:a", "libmp3lame", "-c:v", "copy", "-id3v2_version", "3", out.string()});
         }},
        {"twovideo.mov",
         [](const auto& out) {
             // The sizes differ, so a test can tell which of the two streams was picked.
             ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=1", "-f", "lavfi", "-i",
                     "testsrc=s=160x120:r=25:d=1", "-map", "0", "-map", "1", "-c:v", "mpeg4", out.string()});
         }},
        // 1920x1080, red above blue, every frame a key frame.
        {"halves.mp4",
         [](const auto& out) {
             ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=1920x540:r=25:d=0.2", "-f", "lavfi", "-i",
                     "color=c=blue:s=1920x540:r=25:d=0.2", "-filter_complex", "[0][1]vstack,format=yuv420p",
                     "-c:v", "mpeg4", "-g", "1", "-q:v", "5", out.string()});
         }},
        {"halves_cw90.mp4",  // shown a quarter turn clockwise
         [](const auto& out) {
             // The value counts counter-clockwise, so 270 is the same as 90 clockwise.
             ffmpeg({"-i", mediaFile("halves.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=270",
                     out.string()});
         }},
        {"onekey.mp4",
         [](const auto& out) {
             // A key frame interval of 1000 is far longer than the 25 frames here, so it never
             // forces a second key frame.
             ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=1", "-c:v", "libx264", "-g", "1000",
                     "-pix_fmt", "yuv420p", out.string()});
         }},
        {"rotate_tag_90.mkv", [](const auto& out) { makeRotateTagFile(out, "90"); }},
        {"rotate_tag_-90.mkv", [](const auto& out) { makeRotateTagFile(out, "-90"); }},
        {"rotate_tag_45.mkv", [](const auto& out) { makeRotateTagFile(out, "45"); }},
        {"rotate_tag_90.6.mkv", [](const auto& out) { makeRotateTagFile(out, "90.6"); }},
        {"rotate_tag_abc.mkv", [](const auto& out) { makeRotateTagFile(out, "abc"); }},
    };
    return table;
}

}  // namespace

std::string loggedLines() {
    // Flushes before copying, so that messages still held back are in the returned text. The
    // buffer is not emptied.
    Log::flush();
    std::lock_guard lock(logMutex);
    return logText.str();
}

void clearLog() {
    std::lock_guard lock(logMutex);
    logText.str("");
}

const std::filesystem::path& mediaFolder() {
    // Created on the first call and kept until the program ends, which lets later tests reuse what
    // earlier ones made.
    static keelwork_test::TempDir folder;
    return folder.path();
}

std::filesystem::path mediaFile(const std::string& name) {
    const auto file = mediaFolder() / name;
    // An existing file is taken as finished and returned as it is. An unknown name records a test
    // failure and returns a path with nothing behind it.
    if (!std::filesystem::exists(file)) {
        const auto& table = recipes();
        const auto recipe = table.find(name);
        if (recipe == table.end()) {
            ADD_FAILURE() << "no recipe for " << name;
            return file;
        }
        recipe->second(file);
    }
    return file;
}

nlohmann::json ffprobeJson(const std::filesystem::path& file) {
    const auto result = keelwork_test::runCommand(
        {"ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // With exceptions off, unreadable output gives a discarded JSON value instead of a throw.
    return nlohmann::json::parse(result.output, nullptr, false);
}

Probed probe(const std::filesystem::path& file, MXFImportAudioType type, int32_t width, int32_t height) {
    Probed probed;
    // A new decoder for each call, so no state passes from one probe to the next.
    FfmpegDecoder decoder(file.c_str());
    probed.result = decoder.getMediaFileInfo(probed.info, width, height, false, type);
    return probed;
}

Pixel pixelAt(const MediaFileInfo& info, int x, int y) {
    // Four bytes per pixel, rows without padding: at width 360, pixel (2, 1) starts at byte (360 +
    // 2) * 4 = 1448. The at() calls throw if the image is empty or too small.
    const size_t at = (static_cast<size_t>(y) * info.imageWidth + x) * 4;
    return {info.imageData.at(at), info.imageData.at(at + 1), info.imageData.at(at + 2), info.imageData.at(at + 3)};
}

}  // namespace probe_test
