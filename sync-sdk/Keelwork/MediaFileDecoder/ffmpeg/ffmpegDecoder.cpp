/*
 * Opens a media file with FFmpeg and turns what it finds into one MediaFileInfo record. The
 * constructor opens the container and sorts its streams by type; getMediaFileInfo goes on only if
 * that reached kReady. Its steps share the record, and later ones read what earlier ones left
 * there, so their order matters. A single pass over the opening packets serves both the thumbnail
 * and the audio samples, which are kept in frameDataList for the LTC search. Failures are reported
 * through errorCode, failure and the return value rather than by exceptions of its own.
 */
#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/display.h>
#include <libavutil/ffversion.h>
}

#include "MediaFileDecoder/base/exifToolReader.h"
#include "MediaFileDecoder/ffmpeg/embeddedXml.h"
#include "MediaFileDecoder/ffmpeg/ffmpegLocalFile.h"
#include "MediaFileDecoder/ffmpeg/ffmpegMetadata.h"
#include "MediaFileDecoder/ffmpeg/fileTimecode.h"
#include "MediaFileDecoder/ffmpeg/thumbnail.h"
#include "common/bwfReader.h"
#include "common/log.h"
#include "common/stringUtils.h"
#include "common/timecodeMath.h"

using ffmpeg_handles::errorText;
using ffmpeg_handles::fourCCText;

namespace {

// The FFmpeg release the engine was built against; a different one loaded at run time is logged.
constexpr const char* kBuiltFfmpegVersion = FFMPEG_VERSION;

// At most this many packets (plus one) are read by the decoding pass.
constexpr int32_t kMaxPassPackets = 1200;

// An empty name means that the loaded FFmpeg has no decoder for this codec; the stream can still
// become a track.
std::string decoderName(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    return codec != nullptr && codec->name != nullptr ? codec->name : "";
}

// Stream duration in seconds; 0 when the container gives the stream none.
double streamSeconds(const AVStream* stream) {
    // AV_NOPTS_VALUE is a huge negative number, so it has to be caught before the multiplication.
    // Otherwise 450000 ticks of 1/90000 give 5.0 seconds.
    if (stream->duration == AV_NOPTS_VALUE || stream->time_base.den == 0) {
        return 0.0;
    }
    return static_cast<double>(stream->duration) * stream->time_base.num / stream->time_base.den;
}

float rationalValue(AVRational r) { return r.den == 0 ? 0.0f : static_cast<float>(r.num) / r.den; }

// FFmpeg packs a library version as major, minor and micro, with eight bits each for the last two:
// (60 << 16) + (3 << 8) + 100 reads "60.3.100".
std::string versionText(unsigned version) {
    return fmt::format("{}.{}.{}", version >> 16, (version >> 8) & 255, version & 255);
}

std::string trimmedSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The "rotate" tag as a number: empty when it is not one (nothing read, trailing text, out of range).
std::optional<double> parseRotateTag(const std::string& text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars accepts neither leading white space nor a plus sign, so both are stepped
    // over by hand. " +90" therefore reads as 90.
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    if (begin != end && *begin == '+') {
        ++begin;
    }
    double value = 0.0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest == begin) {
        return std::nullopt;
    }
    // White space after the number is tolerated, other text is not: "90 " is 90, but "90deg" is no
    // number.
    for (const char* p = rest; p != end; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) {
            return std::nullopt;
        }
    }
    return value;
}

// std::fmod keeps the sign of its first argument, so negative angles need one turn added: -90
// becomes 270, and 450 becomes 90.
double clockwiseInTurn(double degrees) {
    double theta = std::fmod(degrees, 360.0);
    return theta < 0 ? theta + 360.0 : theta;
}

// The largest value of size_t stands for no limit and also covers types not listed here.
size_t mxfAudioLimit(MXFImportAudioType type) {
    switch (type) {
        case MXFImportAudioType::OneTwo: return 2;
        case MXFImportAudioType::OneToFour: return 4;
        case MXFImportAudioType::OneToEight: return 8;
        default: return std::numeric_limits<size_t>::max();
    }
}

// The stream's parameters must be copied into the context before it is opened, since the decoder
// may need them to start. Any failure gives null, and the packet pass then runs without a
// thumbnail.
ffmpeg_handles::CodecContextPtr openVideoDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return nullptr;
    }
    ffmpeg_handles::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    return context;
}

}  // namespace

// The angle must be finite, because it is cast to an integer after rounding. For 359.5 the nearest
// quarter is 360, which wraps to 0; for 45 it is 90, which is 45 degrees away, so the result is
// empty.
std::optional<int32_t> snapToQuarterTurn(double degrees) {
    const double quarters = std::round(degrees / 90.0);
    const int32_t rotation = static_cast<int32_t>(std::fmod(quarters * 90.0, 360.0));
    double distance = std::fabs(degrees - rotation);
    // The distance is measured the short way round the circle. Without this, 359.5 would lie 359.5
    // degrees from 0 instead of 0.5.
    distance = std::min(distance, 360.0 - distance);
    if (!(distance <= 1.0)) {
        return std::nullopt;
    }
    return rotation;
}

std::optional<int32_t> rotationFromTag(const std::string& text) {
    const std::optional<double> value = parseRotateTag(text);
    if (!value) {
        // Unreadable text counts as not rotated and causes no warning, whereas the empty results
        // below make displayRotationForStream log one.
        return 0;
    }
    // std::from_chars also accepts "inf" and "nan", which must not reach the rounding and the
    // integer cast.
    if (!std::isfinite(*value)) {
        return std::nullopt;
    }
    return snapToQuarterTurn(clockwiseInTurn(*value));
}

// A failure does not throw. It leaves a probeState other than kReady along with a failure text,
// and getMediaFileInfo then returns -1.
FfmpegDecoder::FfmpegDecoder(const char* path) : filePath(path != nullptr ? path : "") {
    errorCode = ffmpeg_local::openInput(formatContext, filePath);
    if (errorCode < 0) {
        failure = "cannot be opened as media: " + errorText(errorCode);
        return;
    }
    // This is a passing state: the stream probe below replaces it with kNoStreamInfo or kReady.
    probeState = kOpened;
    errorCode = avformat_find_stream_info(formatContext.get(), nullptr);
    if (errorCode < 0) {
        probeState = kNoStreamInfo;
        failure = "its streams cannot be read: " + errorText(errorCode);
        KW_LOG_WARN("avformat_find_stream_info errorCode: {}, msg: {}", errorCode, errorText(errorCode));
        return;
    }
    probeState = kReady;
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        const int32_t index = static_cast<int32_t>(i);
        switch (formatContext->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO: videoStreamIndex = index; break;
            case AVMEDIA_TYPE_AUDIO: audioStreamIndexes.push_back(index); break;
            default: otherStreamIndexes.push_back(index); break;
        }
    }
}

FfmpegDecoder::~FfmpegDecoder() = default;

// Fills the record from one source after another, then completes fields that are still missing.
// Returns 0 on success and -1 when the container is not ready, info is null or no duration can be
// found. In that last case the record is already largely filled.
int32_t FfmpegDecoder::getMediaFileInfo(const std::shared_ptr<MediaFileInfo>& info, int32_t firstFrameWidth,
                                        int32_t firstFrameHeight, bool readAudioTC, MXFImportAudioType type) {
    KW_LOG_INFO("path: {} firstFrameWidth: {} firstFrameHeight: {} readAudioTC: {} type: {}", filePath,
                firstFrameWidth, firstFrameHeight, readAudioTC, static_cast<int32_t>(type));
    const char* runtimeVersion = av_version_info();
    KW_LOG_INFO("FFMPEG_RUNTIME version: {} avutil: {} avcodec: {} avformat: {}",
                runtimeVersion != nullptr ? runtimeVersion : "unknown", versionText(avutil_version()),
                versionText(avcodec_version()), versionText(avformat_version()));
    // A version mismatch is only logged and flushed; the probe continues with the loaded
    // libraries.
    if (runtimeVersion == nullptr || std::strcmp(runtimeVersion, kBuiltFfmpegVersion) != 0) {
        KW_LOG_ERROR("FFMPEG_RUNTIME_VERSION_MISMATCH expected: {} actual: {} path: {}", kBuiltFfmpegVersion,
                     runtimeVersion != nullptr ? runtimeVersion : "unknown", filePath);
        Log::flush();
    }
    mxfImportAudioType = type;
    // Set to failure in advance, so that the early return below already leaves an error behind.
    errorCode = -1;
    if (probeState != kReady || !info) {
        return -1;
    }

    setFileProperty(info, filePath);
    getFileInfoByExifTool(filePath, *info);
    std::vector<int32_t> audioStreamList = getFFmpegVideoAudioBaseInfo(info);
    info->timeCode.bwf = sync_timecode::read_bwf(filePath);
    // For a WAVE file the iXML text replaces whatever ExifTool left in xmlMateData, even when it
    // is empty. This has to happen before getFileXMLMateData picks its XML.
    if (info->timeCode.bwf.isWave) {
        info->xmlMateData = info->timeCode.bwf.ixmlText;
    }
    getFFmpegMateData(formatContext->metadata, *info);
    getFileXMLMateData(filePath, *info);
    getFileTC(*info, filePath);
    // An empty list turns off only the audio collection. The pass below still runs for the
    // thumbnail.
    if (!readAudioTC) {
        audioStreamList.clear();
    }
    getAudioTCAndFirstFrame(info, audioStreamList, firstFrameWidth, firstFrameHeight);

    // Built only now, since the ExifTool, tag and XML steps above can each supply parts of the
    // identity.
    info->uniqueDeviceID = info->manufacturer + info->modelName + info->serialNumber;
    // When no source named a reel, the LTC user bits take its place without their colons:
    // "12:34:56:78" becomes "12345678".
    if (info->reelOrTape.empty() && !info->timeCode.audioUbits.empty()) {
        std::string reel = info->timeCode.audioUbits;
        reel.erase(std::remove(reel.begin(), reel.end(), ':'), reel.end());
        info->reelOrTape = reel;
    }
    // A rate below 23, including 0, is treated as not known and gives way to the picture rate. The
    // file timecode rate below follows the same rule.
    if (info->timeCode.audioTcFPS < 23) {
        info->timeCode.audioTcFPS = info->frameRate;
    }
    if (info->timeCode.fileTcFPS < 23) {
        info->timeCode.fileTcFPS = info->frameRate;
    }
    // FFmpeg's marker for an unknown duration is negative, so it ends up here too. The negated
    // test also catches NaN.
    if (!(info->fileDuration > 0)) {
        double duration = 0.0;
        if (!getFileInfoByMediaInfo(info->sourceURL, duration)) {
            failure = "no duration can be read";
            errorCode = -1;
            return -1;
        }
        info->fileDuration = duration;
        // Every track gets the file's duration as its end, replacing any end time taken from its
        // own stream.
        for (auto& track : info->videoTracks) {
            track.endTime = duration;
        }
        for (auto& track : info->audioTracks) {
            track.endTime = duration;
        }
    }
    if (!info->fileCreationDate.empty()) {
        info->fileCreationDate = FormatDate(info->fileCreationDate);
    }
    if (!info->originalCreationDate.empty()) {
        if (!info->isExifOriginalDate) {
            // The local date takes the text as it was read, so this must come before
            // originalCreationDate is reformatted.
            info->localCreationDate = info->originalCreationDate;
        }
        info->originalCreationDate = FormatDate(info->originalCreationDate);
    }
    // A semicolon in the label, as in "01:00:00;02", is the usual mark of drop frame. It can only
    // switch the flag on, never off.
    if (!info->timeCode.isDF && info->timeCode.fileTC.find(';') != std::string::npos) {
        info->timeCode.isDF = true;
    }
    // Overwrites codes left by the packet pass, so a thumbnail that could not be converted does
    // not make the probe fail.
    errorCode = 0;
    return 0;
}

// Walks the streams once. The first video stream and the permitted audio streams become tracks,
// while data streams contribute their tags and the sign of a timecode track.
std::vector<int32_t> FfmpegDecoder::getFFmpegVideoAudioBaseInfo(const std::shared_ptr<MediaFileInfo>& info) {
    std::vector<int32_t> audioList;
    AVFormatContext* ctx = formatContext.get();
    if (ctx == nullptr) {
        return audioList;
    }
    if (ctx->iformat != nullptr) {
        info->fileTypeDescription = ctx->iformat->long_name != nullptr ? ctx->iformat->long_name : "";
        info->fileContainerType = ctx->iformat->name != nullptr ? ctx->iformat->name : "";
    }
    info->sourceURL = filePath;  // the path as given, not the URL FFmpeg was handed
    // The container's duration is in microseconds. It is a first value, replaced below when the
    // video stream has a usable duration of its own.
    info->fileDuration = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    if (videoStreamIndex != -1) {
        info->fileType = MediaFileType::Movie;
    }
    // The caller's audio choice applies only to the MXF demuxer; in other containers all audio
    // streams become tracks.
    const bool limitAudio = ctx->iformat != nullptr && std::strcmp(ctx->iformat->name, "mxf") == 0;
    const size_t audioLimit = limitAudio ? mxfAudioLimit(mxfImportAudioType) : std::numeric_limits<size_t>::max();

    int16_t audioNumber = 1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* stream = ctx->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        const std::string codecName = decoderName(par->codec_id);
        const std::string fourCC = fourCCText(par->codec_tag);
        switch (par->codec_type) {
            case AVMEDIA_TYPE_VIDEO: {
                // Only the first video stream becomes a track. This break leaves the switch, not
                // the loop, so later streams are still visited.
                if (!info->videoTracks.empty()) {
                    break;
                }
                const int64_t us = av_rescale_q_rnd(stream->duration, stream->time_base, AVRational{1, 1000000},
                                                    AV_ROUND_NEAR_INF);
                if (stream->duration != AV_NOPTS_VALUE && us > 0) {
                    info->fileDuration = static_cast<double>(us) / 1000000.0;
                }
                // Keeps the duration as a fraction, free of the rounding to microseconds above.
                // The lower bound of 1 also shuts out the negative marker for an unknown duration.
                if (stream->duration >= 1 && stream->time_base.num >= 1 && stream->time_base.den >= 1) {
                    const sync_timecode::Time t(stream->duration, stream->time_base.den);
                    // Tests for overflow by division before multiplying; a product that would not
                    // fit leaves exactVideoDuration untouched.
                    if (t.num <= std::numeric_limits<int64_t>::max() / stream->time_base.num) {
                        info->exactVideoDuration = sync_timecode::Time(t.num * stream->time_base.num, t.den);
                    }
                }
                VideoTrack track;
                track.trackNumber = 1;
                track.sourceTrackID = 1;
                track.mediaTrackID = 1;
                track.codecName = codecName;
                track.fourCC = fourCC;
                track.videoWidth = par->width;
                track.videoHeight = par->height;
                track.displayRotation = displayRotationForStream(static_cast<int32_t>(i));
                // A quarter turn swaps the sides: 1920x1080 with rotation 90 is displayed as
                // 1080x1920. At 0 and 180 the size stays as encoded.
                const bool turned = track.displayRotation == 90 || track.displayRotation == 270;
                track.displayWidth = turned ? par->height : par->width;
                track.displayHeight = turned ? par->width : par->height;
                KW_LOG_INFO("VIDEO_ORIENTATION path: {} stream: {} encoded: {}x{} display: {}x{} rotation: {} clockwise",
                            filePath, i, track.videoWidth, track.videoHeight, track.displayWidth,
                            track.displayHeight, track.displayRotation);
                track.profile = static_cast<int16_t>(par->profile);
                track.level = static_cast<int16_t>(par->level);
                // The average rate is used only when r_frame_rate has a zero denominator.
                track.frameRate = stream->r_frame_rate.den != 0 ? rationalValue(stream->r_frame_rate)
                                                                : rationalValue(stream->avg_frame_rate);
                track.startTime = 0.0;
                track.endTime = streamSeconds(stream);
                // A rate already in the record is kept. Values of 1000 and above are not believed
                // to be picture rates and stay in the track only.
                if (track.frameRate > 0 && track.frameRate < 1000 && info->frameRate < 0.001f) {
                    info->frameRate = track.frameRate;
                }
                track.mateData = getMatedata(stream->metadata, *info);
                info->videoTracks.push_back(std::move(track));
                break;
            }
            case AVMEDIA_TYPE_AUDIO: {
                // With a limit of 2, the third audio stream arrives with audioNumber 3 and is
                // passed over. It gets no track and is missing from the returned list, so its LTC
                // is not searched either.
                if (static_cast<size_t>(audioNumber - 1) >= audioLimit) {
                    break;
                }
                AudioTrack track;
                track.trackNumber = audioNumber;
                // Audio is numbered after the video track met so far: the first audio stream gets
                // 2 behind a video track and 1 in a file without video.
                track.sourceTrackID = static_cast<int16_t>(audioNumber + info->videoTracks.size());
                track.mediaTrackID = track.sourceTrackID;
                track.codecName = codecName;
                track.fourCC = fourCC;
                track.bitDepth = static_cast<int16_t>(par->bits_per_coded_sample);
                const std::string trimmed = trimmedSpaces(codecName);
                // AAC and MP3 have no fixed sample width and usually report 0, so a nominal 16 is
                // recorded for them.
                if (track.bitDepth == 0 &&
                    (trimmed.find("aac") != std::string::npos || trimmed.find("mp3") != std::string::npos)) {
                    track.bitDepth = 16;
                }
                track.startTime = 0.0;
                track.endTime = streamSeconds(stream);
                track.sampleRate = par->sample_rate;
                track.channelCount = static_cast<int16_t>(par->ch_layout.nb_channels);
                track.mateData = getMatedata(stream->metadata, *info);
                info->audioTracks.push_back(std::move(track));
                // Added together with the track, so both lists share their positions. The LTC
                // search relies on this when it matches collected streams to tracks.
                audioList.push_back(static_cast<int32_t>(i));
                ++audioNumber;
                break;
            }
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_UNKNOWN:
                info->timeCode.timecodeTrackTags = getMatedata(stream->metadata, *info);
                // Once one stream with the tmcd tag has been seen, later data streams cannot clear
                // the flag.
                if (!info->hasTimecodeTrack) {
                    info->hasTimecodeTrack = par->codec_tag == MKTAG('t', 'm', 'c', 'd');
                }
                break;
            default:
                break;
        }
    }
    return audioList;
}

// The display matrix takes precedence over the tag. A matrix that is too short or skewed gives 0
// and a warning, without trying the tag.
int32_t FfmpegDecoder::displayRotationForStream(int32_t streamIndex) {
    const AVStream* stream = formatContext->streams[streamIndex];
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix != nullptr) {
        // The matrix is nine 32-bit integers, so at least 36 bytes are needed for the copy below.
        if (size <= 35) {
            KW_LOG_WARN("VIDEO_DISPLAY_MATRIX_INVALID path: {} stream: {} size: {} rotation: 0", filePath,
                        streamIndex, size);
            return 0;
        }
        int32_t values[9];
        // Copying into an array of integers avoids reading the byte buffer through a pointer that
        // may not be aligned for them.
        std::memcpy(values, matrix, sizeof values);
        const double counterClockwise = av_display_rotation_get(values);
        std::optional<int32_t> rotation;
        // FFmpeg returns NaN for a matrix that has no usable rotation. Otherwise its angle is
        // counterclockwise and is negated: -90 becomes 90 clockwise, and 90 becomes 270.
        if (std::isfinite(counterClockwise)) {
            rotation = snapToQuarterTurn(clockwiseInTurn(-counterClockwise));
        }
        if (!rotation) {
            KW_LOG_WARN("VIDEO_DISPLAY_MATRIX_NON_ORTHOGONAL path: {} stream: {} counterClockwiseRotation: {} rotation: 0",
                        filePath, streamIndex, counterClockwise);
            return 0;
        }
        return *rotation;
    }
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0);
    if (tag == nullptr || tag->value == nullptr) {
        return 0;
    }
    const std::optional<int32_t> rotation = rotationFromTag(tag->value);
    if (!rotation) {
        KW_LOG_WARN("VIDEO_ROTATE_TAG_INVALID path: {} stream: {} value: {} rotation: 0", filePath, streamIndex,
                    tag->value);
        return 0;
    }
    return *rotation;
}

// Each packet goes to the audio collector, and key packets of the video stream also go to the
// decoder. Reading continues from the container's current position, with no seek beforehand.
std::vector<FrameData> FfmpegDecoder::readAudioTrackDataAndFirstFrame(AVFormatContext* ctx,
                                                                      const std::vector<int32_t>& streamIndexes,
                                                                      bool readFirstFrame,
                                                                      const std::shared_ptr<MediaFileInfo>& info,
                                                                      int32_t firstFrameWidth,
                                                                      int32_t firstFrameHeight) {
    if (ctx == nullptr) {
        return {};
    }
    ffmpeg_handles::CodecContextPtr video;
    if (readFirstFrame && info && videoStreamIndex >= 0 &&
        static_cast<unsigned>(videoStreamIndex) < ctx->nb_streams) {
        video = openVideoDecoder(ctx->streams[videoStreamIndex]);
    }
    AudioCollector audio(*this, ctx, streamIndexes);
    const int32_t rotation = info && !info->videoTracks.empty() ? info->videoTracks.front().displayRotation : 0;

    ffmpeg_handles::PacketPtr packet(av_packet_alloc());
    ffmpeg_handles::FramePtr picture(av_frame_alloc());
    // Without a packet or frame nothing can be read, so the collector is finished at once.
    if (!packet || !picture) {
        return audio.finish();
    }
    bool thumbnailDone = false;
    std::vector<uint8_t> firstCanvas;
    int32_t keyPictures = 0;

    // Takes finished pictures from the decoder until the thumbnail is settled. The second key
    // picture that converts becomes the image; the first is only kept in firstCanvas in case no
    // second one follows.
    auto takePictures = [&]() {
        while (!thumbnailDone && avcodec_receive_frame(video.get(), picture.get()) >= 0) {
            auto canvas = renderThumbnail(*picture, rotation, firstFrameWidth, firstFrameHeight);
            if (!canvas) {
                // A picture that fails to convert is not counted, so the next one can still take
                // its place.
                errorCode = -2;
                KW_LOG_WARN("VIDEO_THUMBNAIL_CONVERSION_FAILED path: {} encoded: {}x{} rotation: {} canvas: {}x{}",
                            filePath, picture->width, picture->height, rotation, firstFrameWidth, firstFrameHeight);
            } else if (++keyPictures == 1) {
                firstCanvas = std::move(*canvas);
            } else {
                info->imageData = std::move(*canvas);
                info->imageWidth = firstFrameWidth;
                info->imageHeight = firstFrameHeight;
                thumbnailDone = true;
            }
            av_frame_unref(picture.get());
        }
    };

    // If there is neither a video decoder nor audio to collect, the loop does not read a single
    // packet.
    for (int32_t packetCount = 0; video || !audio.empty(); ++packetCount) {
        if (av_read_frame(ctx, packet.get()) < 0) {
            break;
        }
        {
            // Releases the packet's data at the end of this block, before the next read reuses the
            // same packet.
            ffmpeg_handles::PacketUnref release(packet.get());
            // Only key packets are decoded, as they need no other pictures, and this keeps the
            // pass cheap.
            if (video && !thumbnailDone && packet->stream_index == videoStreamIndex &&
                (packet->flags & AV_PKT_FLAG_KEY)) {
                errorCode = avcodec_send_packet(video.get(), packet.get());
                takePictures();
            }
            audio.addPacket(*packet);
        }
        if (packetCount == kMaxPassPackets) {
            break;
        }
        // The video decoder stays open after the thumbnail is done, so the loop condition alone
        // would keep reading. This ends the pass once both jobs are finished.
        if (audio.empty() && video && thumbnailDone) {
            break;
        }
    }

    if (video && !thumbnailDone) {
        // Decoders that reorder pictures hold the last key pictures back until drained.
        avcodec_send_packet(video.get(), nullptr);
        takePictures();
    }
    std::vector<FrameData> frames = audio.finish();
    // Reached with an empty image when fewer than two key pictures were converted. If there was
    // not even one, imageData stays empty while the size is still set.
    if (video && info->imageData.empty()) {
        KW_LOG_INFO("{}, not found second key frame, use first key frame", info->sourceURL);
        info->imageData = std::move(firstCanvas);
        info->imageWidth = firstFrameWidth;
        info->imageHeight = firstFrameHeight;
    }
    return frames;
}

void FfmpegDecoder::getAudioTCAndFirstFrame(const std::shared_ptr<MediaFileInfo>& info,
                                            const std::vector<int32_t>& streamIndexes, int32_t firstFrameWidth,
                                            int32_t firstFrameHeight) {
    if (!info) {
        return;
    }
    // The samples are stored in the member first, because recordAudioTimecode takes them from
    // there. An empty stream list still produces the thumbnail.
    frameDataList = readAudioTrackDataAndFirstFrame(formatContext.get(), streamIndexes, true, info, firstFrameWidth,
                                                    firstFrameHeight);
    recordAudioTimecode(info);
}
