/*
 * Writes a sync result as an AAF file: a composition whose tracks refer to master mobs, which lead
 * through file mobs to physical mobs. The calls run newFile, writeData, closeFile; the library
 * writes into a staging folder, and closeFile moves the finished file to its target. The steps
 * share errorCode: once it is negative, the main ones return early until the next newFile clears
 * it. In writeData the mobs of the media files come before the tracks, because the clips need
 * their IDs.
 */
#include "AAF/aafwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <iostream>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "AAF/aafLoader.h"
#include "AAF/aafRef.h"
#include "AAF/utf8Wide.h"
#include "common/appPaths.h"
#include "common/exportPieces.h"
#include "common/formatKeys.h"
#include "common/log.h"
#include "common/replacingFile.h"
#include "common/stringUtils.h"
#include "common/timecodeText.h"

// Log lines and texts of the writer.
#define AAFW_FAILURE_LINE "aafwriter line: {} error_code: {} message: {}"
#define AAFW_LOAD_PATH "aaf load path: {}"
#define AAFW_NEW_FILE "begine filePath: {} productVersion: {} pruductName: {} companyName: {}"
#define AAFW_STICKY_CODE "error_code: {}"
#define AAFW_UNWRITABLE "cannot be written to AAF: {} ({})"

namespace {

constexpr const char* kFallbackLibrary = "libcom-api.so";
constexpr const char* kDefaultProductName = "Velmora Sync Studio";
constexpr const char* kDefaultProductVersion = "0.0.1";
constexpr const char* kDefaultCompanyName = "Brannick";
constexpr const char* kAudioPhysicalNumberText = "audio physicalTrackNumber: ";

aafRational_t toAAF(const Rational& r) { return {r.numerator, r.denominator}; }

// Index of the first audio track with that source track number, or -1.
int32_t audioTrackIndex(const MediaFileInfo& info, int32_t sourceTrackId) {
    for (std::size_t i = 0; i < info.audioTracks.size(); ++i) {
        if (info.audioTracks[i].sourceTrackID == sourceTrackId) return static_cast<int32_t>(i);
    }
    return -1;
}

// Channels of the audio tracks before track `index`, in record order: tracks may differ in
// channel count, so a channel's number counts every channel before it.
int32_t channelsBefore(const MediaFileInfo& info, std::size_t index) {
    // A negative channel count adds nothing, and an index past the end counts all tracks. With
    // tracks of 2, 8 and 1 channels, index 2 gives 10.
    int32_t count = 0;
    for (std::size_t i = 0; i < index && i < info.audioTracks.size(); ++i) {
        count += std::max<int32_t>(info.audioTracks[i].channelCount, 0);
    }
    return count;
}

// The master mob slot of channel ch (from 1) of audio track `index`: the picture slots come
// first, then every channel of every audio track, muted ones included.
int32_t masterSlotOfChannel(const MediaFileInfo& info, std::size_t index, int32_t ch) {
    // With one picture track and sound tracks of 2 and 8 channels, channel 3 of the second sound
    // track is slot 1 + 2 + 3 = 6. The sum must agree with how makePhysicalAndFileAndMasterMob
    // advances its masterSlot counter, or the composition's clips point at other channels.
    return static_cast<int32_t>(info.videoTracks.size()) + channelsBefore(info, index) + ch;
}

// Physical number of channel l of an audio track: 0 for a track without a usable source track
// number, else the channels of the lower-numbered audio tracks plus l.
uint32_t audioPhysicalNumber(const MediaFileInfo& info, const AudioTrack& track, int32_t l) {
    // A movie's track numbers are shifted down by one before they are compared. In a movie with
    // 8-channel sound tracks numbered 2 and 3, channel 1 of track 3 has p = 2; track 2 has q = 1
    // and adds 8, so the number is 9. The order of the tracks in the record plays no part here,
    // unlike in channelsBefore.
    const int32_t m = info.fileType == MediaFileType::Movie ? 1 : 0;
    const int32_t p = track.sourceTrackID - m;
    if (p <= 0) return 0;
    int32_t before = 0;
    for (const AudioTrack& other : info.audioTracks) {
        const int32_t q = other.sourceTrackID - m;
        if (q >= 1 && q < p) before += std::max<int32_t>(other.channelCount, 0);
    }
    return static_cast<uint32_t>(before + l);
}

// A segment's span on the timeline and the point of its file where that span begins.
struct PlacedSegment {
    sync_timecode::Time start;
    sync_timecode::Time end;
    sync_timecode::Time sourceIn;
    // Points into the vector given to layOutTrack, which must outlive the result.
    const SyncFileInfo* segment;
};

// The segments of one track at their own starts, in timeline order and without overlaps.
// Where two overlap, the later one in track order keeps its whole span: the earlier one is cut
// where it begins and, if it reaches past its end, goes on after it from the matching point of
// its file. Nothing else moves. Segments without length take no place.
std::vector<PlacedSegment> layOutTrack(const VectorSyncFileInfo& segments) {
    using sync_timecode::Time;
    // Moves the start and the point in the file by the same amount, so the remainder shows the
    // same material at the same time as before. The span is taken by value: the original stays as
    // it is in the map.
    auto resumeAt = [](PlacedSegment p, Time at) {
        p.sourceIn = p.sourceIn + (at - p.start);
        p.start = at;
        return p;
    };
    std::map<Time, PlacedSegment> placed;  // by start; spans never overlap
    for (const SyncFileInfo& seg : segments) {
        const PlacedSegment p{seg.exactStartPos, seg.exactStartPos + seg.exactLength, seg.exactSourceIn, &seg};
        if (!(p.start < p.end)) continue;
        std::optional<PlacedSegment> rest;
        // Finds the first span that starts at or after p. Of the earlier ones only the nearest can
        // reach into p, because spans in the map do not overlap.
        auto it = placed.lower_bound(p.start);
        if (it != placed.begin()) {
            PlacedSegment& before = std::prev(it)->second;
            if (p.start < before.end) {
                // The remainder has to be copied before the cut below changes before.end. A span 0
                // to 100 from file point 0 that meets a new one from 40 to 60 becomes 0 to 40, and
                // the remainder runs from 60 to 100 starting at file point 60.
                if (p.end < before.end) rest = resumeAt(before, p.end);
                before.end = p.start;
            }
        }
        // Spans that begin inside p give way. Only the last of them can reach past p.end, and none
        // begins inside p if the span before reached past it, so one remainder is enough. A span
        // 50 to 90 from file point 0 under a new one from 40 to 60 leaves 60 to 90 from file point
        // 10.
        while (it != placed.end() && it->first < p.end) {
            if (p.end < it->second.end) rest = resumeAt(it->second, p.end);
            it = placed.erase(it);
        }
        // The loop above must have erased a span with the same start, since emplace leaves an
        // existing key untouched. The remainder's key is p.end, which is free because the
        // remainder itself covered that point.
        placed.emplace(p.start, p);
        if (rest) placed.emplace(rest->start, *rest);
    }
    std::vector<PlacedSegment> out;
    out.reserve(placed.size());
    for (const auto& entry : placed) out.push_back(entry.second);
    return out;
}

// Sound slots count samples; a rate at or below this would be taken for a frame rate.
constexpr int32_t kLowestSampleRate = 1000;

struct PcmLayout {
    uint32_t blockAlign;
    uint32_t averageBytesPerSecond;
};

// Block align and bytes per second of interleaved PCM, or nothing when they do not fit the
// sound descriptor's fields.
std::optional<PcmLayout> pcmLayout(int32_t channels, int32_t bits, int32_t sampleRate) {
    // Bits are rounded up to whole bytes, so 20 and 24 bits both take 3. Eight channels of 24 bits
    // at 48000 Hz give a block of 24 bytes and 1,152,000 bytes per second. The products are formed
    // in 64 bits so that the limits below can be tested before narrowing.
    const int64_t align = int64_t{channels} * ((bits + 7) / 8);
    const int64_t perSecond = align * sampleRate;
    if (channels < 1 || bits < 1 || sampleRate <= 0 || align >= 65536 || perSecond > 0xFFFFFFFFLL) return std::nullopt;
    return PcmLayout{static_cast<uint32_t>(align), static_cast<uint32_t>(perSecond)};
}

// Why a record cannot become source mobs, or nothing when it can.
std::optional<std::string> unwritableReason(const MediaFileInfo& media) {
    if (media.videoTracks.empty() && media.audioTracks.empty()) return "no picture or sound track";
    for (const AudioTrack& track : media.audioTracks) {
        // The test covers all sound tracks, because appendComponent_TimelineSlot counts in samples
        // only when the rate is above 1000.
        if (track.sampleRate <= kLowestSampleRate) return "sample rate " + std::to_string(track.sampleRate) + " Hz";
    }
    // Only the first sound track of a wave record is tested, as makeFileSourceMob calculates the
    // PCM layout for that one alone; other records get fixed values there.
    if (!media.audioTracks.empty() && media.timeCode.bwf.isWave) {
        const AudioTrack& audio = media.audioTracks.front();
        if (!pcmLayout(audio.channelCount, audio.bitDepth, audio.sampleRate)) {
            // the count as the file gives it, not as the signed field holds it
            return std::to_string(static_cast<uint16_t>(audio.channelCount)) + " channels of " +
                   std::to_string(audio.bitDepth) + " bits at " + std::to_string(audio.sampleRate) + " Hz";
        }
    }
    return std::nullopt;
}

// Why the result cannot be written whole: every record the writer cannot represent, named
// by its path with the reason; empty when every record can be written.
std::string unwritableFiles(const SyncInfo& info) {
    // Goes through all records and does not stop at the first bad one, so the message lists them
    // together, in the form "AAF cannot hold a.wav (reason); b.wav (reason)".
    std::string why;
    for (const auto& [path, media] : info.fileInfoMap) {
        if (!media) continue;
        if (const auto reason = unwritableReason(*media)) {
            KW_LOG_WARN(AAFW_UNWRITABLE, ValidUtf8(path), *reason);
            why += (why.empty() ? "AAF cannot hold " : "; ") + ValidUtf8(path) + " (" + *reason + ")";
        }
    }
    return why;
}

// Runs a function when the scope ends, on return and on exception alike.
template <typename F>
struct ScopeExit {
    F run;
    // A destructor is noexcept by default, so an exception from run would end the program; run
    // must not throw.
    ~ScopeExit() { run(); }
};
template <typename F>
ScopeExit(F) -> ScopeExit<F>;

}  // namespace

// Stores one library result with its call site; at a failure logs the failure line (the
// log prefix names the operation) and returns the code from the operation.
#define AAFW_CALL(call)                                                                     \
    do {                                                                                    \
        errorCode = (call);                                                                 \
        errorLine = __LINE__;                                                               \
        if (errorCode < 0) {                                                                \
            KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode)); \
            return errorCode;                                                               \
        }                                                                                   \
    } while (0)

// An inner operation that logged its own failure; the calling operation logs it once more.
#define AAFW_INNER(call)                                                                    \
    do {                                                                                    \
        if ((call) < 0) {                                                                   \
            KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode)); \
            return errorCode;                                                               \
        }                                                                                   \
    } while (0)

// Asks for the size in bytes first and then for the text: 180 bytes make a buffer of 45 characters
// where aafCharacter has four bytes. Gives an empty string when the code is no failure, when no
// text is to be had or when the text cannot be converted, so log lines can use it without a
// further check.
std::string getErrorCodeMessage(int32_t code) {
    if (code >= 0) return "";
    aafUInt32 bytes = 0;
    if (AAFResultToTextBufLen(code, &bytes) < 0 || bytes < sizeof(aafCharacter)) return "";
    std::wstring buffer(bytes / sizeof(aafCharacter), L'\0');
    if (AAFResultToText(code, buffer.data(), bytes) < 0) return "";
    // The size counts the terminator, and a std::wstring would keep it as an ordinary character,
    // so the text is cut at the first one.
    buffer.resize(buffer.find(L'\0') == std::wstring::npos ? buffer.size() : buffer.find(L'\0'));
    try {
        return WStringToUtf8String(buffer);
    } catch (const std::exception&) {
        return "";
    }
}

// Tries the given path first and then a library of fixed name in the folder that
// GetBoundleExecutablePath returns. If both fail the object still exists, but newFile refuses to
// start.
AAFWriter::AAFWriter(const std::string& aafSDKPath) {
    errorCode = AAFLoad(aafSDKPath.c_str());
    errorLine = __LINE__;
    KW_LOG_INFO(AAFW_LOAD_PATH, aafSDKPath);
    if (errorCode < 0) {
        const std::string fallback = GetBoundleExecutablePath() + kFallbackLibrary;
        errorCode = AAFLoad(fallback.c_str());
        errorLine = __LINE__;
        KW_LOG_INFO(AAFW_LOAD_PATH, fallback);
    }
    if (errorCode < 0) {
        KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode));
    }
    // Kept apart from errorCode, which changes with each export. The destructor unloads only when
    // this writer's own load succeeded, so a writer turned away because the library was already
    // loaded does not take it from its user.
    libraryLoaded = errorCode >= 0;
}

AAFWriter::~AAFWriter() {
    // A file still open is dropped unsaved before its library goes away.
    discardFile();
    if (libraryLoaded) AAFUnload();
}

// Copes with a file that was opened halfway and with being called again, since each pointer is
// tested and then cleared. It leaves errorCode alone, so closeFile can still report the failure
// after writeData has dropped the file.
void AAFWriter::discardFile() noexcept {
    // Closing without saving removes what the library staged; the target stays untouched.
    if (file != nullptr) file->Close();
    if (dictionary != nullptr) dictionary->Release();
    if (header != nullptr) header->Release();
    if (file != nullptr) file->Release();
    dictionary = nullptr;
    header = nullptr;
    file = nullptr;
    removeStaging();
}

void AAFWriter::removeStaging() noexcept {
    if (stagingFolder.empty()) return;
    std::error_code ignored;
    // The error_code overload keeps a folder that cannot be removed from raising an exception,
    // which would end the program in a noexcept function.
    std::filesystem::remove_all(stagingFolder, ignored);
    export_pieces::forget(stagingFolder);
    stagingFolder.clear();
}

void AAFWriter::noteFailure(int32_t code, int systemError) {
    // A reason already noted stays: once a failed Save has left its text, the second call in
    // closeFile changes nothing. Callers that pass errno after a library call set it to 0 first,
    // so an old value is not taken for the cause.
    if (!errorReason.empty()) return;
    // The library reports only its own codes; for the file steps the system's reason is what
    // tells a full disk from a folder that went away.
    if ((code == AAFRESULT_BADOPEN || code == AAFRESULT_CONTAINERWRITE) && systemError != 0) {
        errorReason = std::strerror(systemError);
    } else {
        errorReason = getErrorCodeMessage(code);
    }
}

// Begins an export in the order the later steps need: drop what is left of the previous one, clear
// the error state, make the staging folder, open the file in it, then fetch header and dictionary.
// Null product texts take the defaults. After a failure code nothing stays open, and errorCode
// keeps writeData from going on.
int32_t AAFWriter::newFile(const std::string& path, const char* productVersion, const char* productName,
                           const char* companyName) {
    KW_LOG_INFO(AAFW_NEW_FILE, path, productVersion ? productVersion : "", productName ? productName : "",
                companyName ? companyName : "");
    // Without the library nothing can work; any other failure ended with its own export.
    if (!libraryLoaded) {
        KW_LOG_INFO(AAFW_STICKY_CODE, errorCode);
        return errorCode;
    }
    discardFile();
    errorCode = 0;
    errorLine = 0;
    errorReason.clear();
    // The library writes into a hidden folder of the export's own beside the target, and only the
    // finished file is moved onto the target: a process that has to end before then takes the
    // folder away with whatever the library had begun in it.
    const auto slash = path.rfind('/');
    // The slash stays with the folder: /a/b.aaf gives /a/ and b.aaf. A path without a slash gives
    // an empty folder, and the staging folder then lies in the working folder. Staging beside the
    // target is meant to keep both on one file system, which the rename in closeFile needs.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path the library cannot take throws here, before there is a folder to leave behind.
    static_cast<void>(Utf8ToWide(path));
    std::string staging = folder + HiddenTemporaryName(name, ".XXXXXX");
    errno = 0;
    // mkdtemp replaces the six X at the end of the name in place, which is why the callback gets a
    // string it may change. The lines below rely on staging holding the name of the folder really
    // made.
    if (!export_pieces::make(true, staging, [](std::string& made) { return ::mkdtemp(made.data()) != nullptr; })) {
        errorCode = AAFRESULT_BADOPEN;
        errorLine = __LINE__;
        noteFailure(errorCode, errno);
        KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode));
        return errorCode;
    }
    // Set before the conversions below, which may throw: the next discardFile or the destructor
    // then still finds the folder to remove.
    stagingFolder = staging;
    targetPath = path;
    filePath = Utf8ToWide(staging + "/" + name);
    std::wstring company = Utf8ToWide(companyName ? companyName : kDefaultCompanyName);
    std::wstring product = Utf8ToWide(productName ? productName : kDefaultProductName);
    std::wstring version = Utf8ToWide(productVersion ? productVersion : kDefaultProductVersion);
    // The structure holds bare pointers into the three wide strings, so these must live at least
    // until the open call has returned.
    aafProductIdentification_t ident{company.data(), product.data(), version.data(), {}, nullptr, nullptr};

    errno = 0;
    errorCode = AAFFileOpenNewModify(filePath.c_str(), 0, &ident, &file);
    errorLine = __LINE__;
    if (errorCode < 0) noteFailure(errorCode, errno);
    // Header and dictionary are fetched one after the other, each only when the step before
    // succeeded; errorLine therefore stays at the step that failed.
    if (errorCode >= 0) {
        errorCode = file->GetHeader(&header);
        errorLine = __LINE__;
    }
    if (errorCode >= 0) {
        errorCode = header->GetDictionary(&dictionary);
        errorLine = __LINE__;
    }
    if (errorCode < 0) {
        KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode));
        discardFile();
    }
    return errorCode;
}

// Ends the export: a failed one is dropped, a good one is saved, closed and moved onto the target.
// Returns at once when no file is open, for instance on a second call after a success.
int32_t AAFWriter::closeFile() {
    if (errorCode < 0) {
        discardFile();  // nothing of a failed export reaches the disk
        return errorCode;
    }
    if (file == nullptr) return errorCode;
    errno = 0;
    const HRESULT saved = file->Save();
    if (saved < 0) noteFailure(saved, errno);
    // Close runs even after a failed Save, and the code of Save takes precedence because it is the
    // earlier cause. The note for the joint result passes 0 in place of errno, which Close may
    // have changed since Save.
    const HRESULT closed = file->Close();
    errorCode = saved < 0 ? saved : closed;
    if (errorCode < 0) noteFailure(errorCode, 0);
    errorLine = __LINE__;
    header->Release();
    header = nullptr;
    dictionary->Release();
    dictionary = nullptr;
    file->Release();
    file = nullptr;
    if (errorCode >= 0) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name. This has to match the name under which newFile had the library open the file.
        const std::string written = stagingFolder + "/" + targetPath.substr(targetPath.rfind('/') + 1);
        // Rename replaces an existing target in one step, and it is reached only after Save and
        // Close succeeded. If it fails, the old target remains and the new file goes with the
        // staging folder.
        if (std::rename(written.c_str(), targetPath.c_str()) != 0) {
            errorCode = AAFRESULT_CONTAINERWRITE;
            errorLine = __LINE__;
            noteFailure(errorCode, errno);
        }
    }
    removeStaging();
    return errorCode;
}

// For /Volumes/Card/A1.mov only /Card/A1.mov follows the scheme, while /VolumesX/A1.mov is kept
// whole. Nothing is percent-encoded here; appendNetworkLocator passes the whole URI through
// UrlEncode.
std::string AAFWriter::makeResourceUri(const std::string& path) {
    static const std::string removedPathPrefix = "/Volumes";
    static const std::string uriPrefix = "file://";
    // Only the folder itself: "/VolumesX/..." is an ordinary path.
    if (path.compare(0, removedPathPrefix.size(), removedPathPrefix) == 0 && path.size() > removedPathPrefix.size() &&
        path[removedPathPrefix.size()] == '/') {
        return uriPrefix + path.substr(removedPathPrefix.size());
    }
    return uriPrefix + path;
}

// ---- composition ----

int32_t AAFWriter::writeData(const SyncInfo& result, const std::string& name, float fps, bool isLinearTimeMode,
                             bool isDF, AAFType type) {
    // The order is fixed: checks that need no library, then the composition with its timecode
    // slot, then the mobs of the media files, then picture tracks, then sound lanes. The checks
    // come first so that a result that cannot be written whole costs no library work.
    const SyncInfo& info = result;
    // Whatever ends this export early, failure code or exception, closes the file unsaved:
    // no partial file is left, and closeFile reports the failure.
    const int exceptionsBefore = std::uncaught_exceptions();
    ScopeExit discardOnFailure{[&]() noexcept {
        // The count is compared with the one at entry because writeData may itself be called while
        // another exception is unwinding the stack. An exception leaves errorCode as it was, so -1
        // is set here to make closeFile report a failure.
        if (std::uncaught_exceptions() > exceptionsBefore) errorCode = -1;
        if (errorCode < 0) discardFile();
    }};
    const auto rate = sync_timecode::rate_from_float(fps, isDF);
    if (!rate) {
        errorCode = -1;
        errorReason = "the frame rate is not a timecode rate";
        return -1;
    }
    // Kept for the methods that build mobs: the type chooses the physical descriptor,
    // compositionFps replaces a missing file rate, and the setting decides about muted channels.
    aafType = type;
    compositionFps = fps;
    setting = info.syncSetting;
    if (errorCode < 0) return errorCode;
    if (info.videoSyncTracks.empty() && info.audioSyncTracks.empty()) {
        errorCode = -1;
        errorReason = "the sync result has no tracks";
        return -1;
    }
    // A timeline without one of its files is not the shoot: the export fails and says which.
    if (std::string why = unwritableFiles(info); !why.empty()) {
        errorCode = -1;
        errorReason = std::move(why);
        return -1;
    }
    // No dictionary means no open file: newFile was not called, or closeFile has already ended the
    // export.
    if (dictionary == nullptr) {
        errorCode = AAFRESULT_NOT_OPEN;
        errorLine = __LINE__;
        KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode));
        return errorCode;
    }

    AAFRef<IAAFDataDef> picture;
    AAFRef<IAAFDataDef> sound;
    AAFRef<IAAFCompositionMob> composition;
    AAFRef<IAAFMob2> composition2;
    AAFRef<IAAFMob> compositionMob;
    MasterMobIds masterMobIds;
    // Runs once; break leads to the log line after the loop. Inside the for loops below, break
    // leaves only the inner loop, so errorCode is tested again where more work would follow.
    do {
        // Each step records its result; the first failure ends the composition.
#define AAFW_STEP(call)          \
    errorCode = (call);          \
    errorLine = __LINE__;        \
    if (errorCode < 0) break
        AAFW_STEP(dictionary->LookupDataDef(kAAFDataDef_Picture, picture.out()));
        AAFW_STEP(dictionary->LookupDataDef(kAAFDataDef_Sound, sound.out()));
        AAFW_STEP(dictionary->CreateInstance(kAAFClassID_CompositionMob, IID_IAAFCompositionMob,
                                             composition.unknown()));
        AAFW_STEP(composition->Initialize(Utf8ToWide(name + " SyncMap").c_str()));
        AAFW_STEP(composition->QueryInterface(IID_IAAFMob2, composition2.any()));
        AAFW_STEP(composition2->SetUsageCode(kAAFUsage_TopLevel));
        AAFW_STEP(composition->QueryInterface(IID_IAAFMob, compositionMob.any()));
        AAFW_STEP(header->AddMob(compositionMob.get()));
#undef AAFW_STEP

        const int64_t timelineFrames = ExactEditUnits(info.exactLength, fps);
        const int64_t startFrame = isLinearTimeMode ? sync_timecode::frame_count(info.exactStartTime, *rate) : 0;
        // Takes slot 1, so picture tracks begin at slot 2 and the sound lanes follow them. With 2
        // picture tracks the lanes start at slot 4.
        if (appendTimelineMobSlot_TimeCode(compositionMob.get(), "TC1", 1, timelineFrames, startFrame,
                                           static_cast<uint16_t>(FpsFloatToInt(fps)), 1,
                                           toAAF(FloatToRational(fps)), isDF, 0) < 0) {
            break;
        }

        for (const auto& [path, media] : info.fileInfoMap) {
            aafMobID_t masterId{};
            // The return value is not needed: after a failure the negative errorCode makes the
            // remaining calls return without building anything, and the test after the picture
            // tracks ends the composition. The IDs are stored under sourceURL, the key by which
            // appendComponent_TimelineSlot looks them up.
            makePhysicalAndFileAndMasterMob(media, &masterId);
            masterMobIds[media->sourceURL] = masterId;
        }

        const auto videoTracks = static_cast<aafSlotID_t>(info.videoSyncTracks.size());
        for (aafSlotID_t i = 0; i < videoTracks; ++i) {
            if (appendComponent_TimelineSlot(compositionMob.get(), info.videoSyncTracks[i], fps, true, 2 + i, i + 1,
                                             timelineFrames, masterMobIds, false) < 0) {
                break;
            }
        }
        if (errorCode < 0) break;

        // One lane per played channel of each audio sync track; each copy names the master
        // mob slot of its channel.
        std::vector<VectorSyncFileInfo> lanes;
        for (const VectorSyncFileInfo& track : info.audioSyncTracks) {
            std::vector<VectorSyncFileInfo> trackLanes;
            for (const SyncFileInfo& segment : track) {
                if (!segment.fileInfo) continue;
                const int32_t index = audioTrackIndex(*segment.fileInfo, segment.audioTrackId);
                if (index < 0) continue;
                const AudioTrack& audio = segment.fileInfo->audioTracks[index];
                const int32_t n = audio.channelCount;
                for (int32_t ch = 1; ch <= n; ++ch) {
                    if (setting.autoMuteAudioTCChannel && ChannelIsMute(audio, ch)) continue;
                    SyncFileInfo copy = segment;
                    // Written to a copy, so the caller's result stays as it is. For a file with
                    // one picture track and an 8-channel sound track, channel 3 gets slot 1 + 0 +
                    // 3 = 4.
                    copy.sourceTrackId = static_cast<int16_t>(masterSlotOfChannel(*segment.fileInfo, index, ch));
                    if (static_cast<int32_t>(trackLanes.size()) < ch) {
                        trackLanes.push_back({copy});
                    } else {
                        trackLanes[ch - 1].push_back(copy);
                    }
                }
            }
            for (auto& lane : trackLanes) lanes.push_back(std::move(lane));
        }

        for (std::size_t j = 0; j < lanes.size(); ++j) {
            const VectorSyncFileInfo& lane = lanes[j];
            // The lane's edit rate comes from the first sound track of the file in its first
            // segment. Positions in the lane are then counted in that rate, while the start point
            // in a file is counted in the rate of the file's own track.
            int32_t sampleRate = 48000;
            if (!lane.empty() && lane.front().fileInfo && !lane.front().fileInfo->audioTracks.empty()) {
                sampleRate = lane.front().fileInfo->audioTracks.front().sampleRate;
            }
            if (appendComponent_TimelineSlot(compositionMob.get(), lane, static_cast<float>(sampleRate), false,
                                             static_cast<aafSlotID_t>(2 + videoTracks + j),
                                             static_cast<uint32_t>(j + 1),
                                             sync_timecode::rescale(info.exactLength, sampleRate), masterMobIds,
                                             false) < 0) {
                break;
            }
        }
    } while (false);

    if (errorCode < 0) {
        KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode));
    }
    return errorCode;
}

// Builds one track as a sequence without holes: filler up to the first clip, between clips, and
// after the last one up to length. The slot gets the sequence while that is still empty, and the
// components are added afterwards through the same object. The value of rate decides whether
// positions are frames or samples.
int32_t AAFWriter::appendComponent_TimelineSlot(IAAFMob* mob, const VectorSyncFileInfo& segments, float rate,
                                                bool isVideo, aafSlotID_t slotId, uint32_t physicalNumber,
                                                int64_t length, const MasterMobIds& masterMobIds,
                                                bool fillerOnly) {
    if (errorCode < 0) return errorCode;
    const aafUID_t& dataDefId = isVideo ? kAAFDataDef_Picture : kAAFDataDef_Sound;
    AAFRef<IAAFDataDef> dataDef;
    AAFRef<IAAFSequence> sequence;
    AAFRef<IAAFSegment> segment;
    AAFRef<IAAFTimelineMobSlot> slot;
    AAFRef<IAAFMobSlot> mobSlot;
    AAFW_CALL(dictionary->LookupDataDef(dataDefId, dataDef.out()));
    const aafRational_t editRate = toAAF(FloatToRational(rate));
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_Sequence, IID_IAAFSequence, sequence.unknown()));
    AAFW_CALL(sequence->Initialize(dataDef.get()));
    AAFW_CALL(sequence->QueryInterface(IID_IAAFSegment, segment.any()));
    AAFW_CALL(mob->AppendNewTimelineSlot(editRate, segment.get(), slotId, L"", 0, slot.out()));
    AAFW_CALL(slot->QueryInterface(IID_IAAFMobSlot, mobSlot.any()));
    AAFW_CALL(mobSlot->SetPhysicalNum(physicalNumber));

    // Sample rates count samples, frame rates frames.
    auto units = [rate](sync_timecode::Time t) {
        return rate > 1000.0f ? sync_timecode::rescale(t, static_cast<int64_t>(rate)) : ExactEditUnits(t, rate);
    };
    // Tested for all segments before a component is added. The exception passes through writeData,
    // whose scope guard turns it into a failed export.
    for (const SyncFileInfo& seg : segments) {
        if (!seg.fileInfo) throw std::out_of_range("segment without a media file");
    }
    int64_t previousEnd = 0;
    for (const PlacedSegment& placed : layOutTrack(segments)) {
        const SyncFileInfo& seg = *placed.segment;
        // Start and end are converted one by one and the length is their difference. Two segments
        // that meet at one time thus get the same edge, and rounding does not add up along the
        // track as it would with converted lengths.
        const int64_t start = units(placed.start);
        const int64_t end = units(placed.end);
        // A clip that starts at 50 after one that ended at 40 gets 10 units of filler first,
        // because a component in a sequence has no position of its own, only the sum of the
        // lengths before it.
        if (start > previousEnd) {
            AAFW_INNER(appendComponent_Filler(sequence.get(), dataDefId, start - previousEnd));
        }
        const int64_t clipLength = end - start;
        if (fillerOnly) {
            AAFW_INNER(appendComponent_Filler(sequence.get(), dataDefId, clipLength));
        } else {
            const MediaFileInfo& media = *seg.fileInfo;
            // The same rule as in makePhysicalAndFileAndMasterMob, so the start point is counted
            // in the edit rate of the picture slot it refers to. A file with rate 0 takes the
            // composition's rate.
            const float fileRate = media.frameRate >= 23.0f ? media.frameRate : compositionFps;
            int64_t in = ExactEditUnits(placed.sourceIn, fileRate);
            if (!isVideo) {
                for (const AudioTrack& track : media.audioTracks) {
                    // Sound slots of the master mob run at the track's sample rate, so the start
                    // point must be in samples of that track: 2 seconds into a 48000 Hz file is
                    // 96,000, where 25 frames a second would give 50.
                    if (track.sourceTrackID == seg.audioTrackId) in = sync_timecode::rescale(placed.sourceIn, track.sampleRate);
                }
            }
            // The at call throws if no mob was made for the file, which ends in a failed export
            // and not in a clip without a source.
            const aafMobID_t& source = masterMobIds.at(media.sourceURL);
            AAFW_INNER(appendComponent_SourceClip(sequence.get(), dataDefId, clipLength, &source,
                                                  static_cast<aafSlotID_t>(seg.sourceTrackId), in));
        }
        previousEnd = end;
    }
    // With a length of 1000 and a last end of 900, 100 units follow. A track without segments
    // keeps an empty sequence, and a clip that runs past length gets no filler.
    if (!segments.empty() && length - previousEnd >= 1) {
        AAFW_INNER(appendComponent_Filler(sequence.get(), dataDefId, length - previousEnd));
    }
    return errorCode;
}

// The length counts in the edit rate of the track that holds the sequence, while start counts in
// the rate of the source slot; for sound the two can differ.
int32_t AAFWriter::appendComponent_SourceClip(IAAFSequence* sequence, const aafUID_t& dataDefId, int64_t length,
                                              const aafMobID_t* sourceMobId, aafSlotID_t sourceSlotId,
                                              int64_t start) {
    AAFRef<IAAFDataDef> dataDef;
    AAFRef<IAAFSourceClip> clip;
    AAFRef<IAAFComponent> component;
    AAFW_CALL(dictionary->LookupDataDef(dataDefId, dataDef.out()));
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_SourceClip, IID_IAAFSourceClip, clip.unknown()));
    aafSourceRef_t ref{};
    if (sourceMobId != nullptr) ref.sourceID = *sourceMobId;
    ref.sourceSlotID = sourceSlotId;
    ref.startTime = start;
    AAFW_CALL(clip->Initialize(dataDef.get(), length, ref));
    AAFW_CALL(clip->QueryInterface(IID_IAAFComponent, component.any()));
    AAFW_CALL(sequence->AppendComponent(component.get()));
    return errorCode;
}

int32_t AAFWriter::appendComponent_Filler(IAAFSequence* sequence, const aafUID_t& dataDefId, int64_t length) {
    AAFRef<IAAFDataDef> dataDef;
    AAFRef<IAAFComponent2> filler;
    AAFRef<IAAFComponent> component;
    AAFW_CALL(dictionary->LookupDataDef(dataDefId, dataDef.out()));
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_Filler, IID_IAAFComponent2, filler.unknown()));
    AAFW_CALL(filler->SetLength(length));
    AAFW_CALL(filler->SetDataDef(dataDef.get()));
    AAFW_CALL(filler->QueryInterface(IID_IAAFComponent, component.any()));
    AAFW_CALL(sequence->AppendComponent(component.get()));
    return errorCode;
}

// ---- source mobs ----

int32_t AAFWriter::makePhysicalAndFileAndMasterMob(const std::shared_ptr<MediaFileInfo>& info,
                                                   aafMobID_t* masterMobId) {
    // Builds three mobs for a record and links them slot by slot: a master clip points at the file
    // mob, whose clip points at the physical mob. The three slot counters run apart because
    // timecode slots stand in the physical mob alone. With one timecode slot the first picture
    // track has physical slot 2 but file and master slot 1.
    do {
        if (errorCode < 0) break;
        const float fileRate = info->frameRate >= 23.0f ? info->frameRate : compositionFps;
        const int64_t frameLength = TimeToTotalFps(info->getDFDuration(), fileRate);
        const aafRational_t pictureRate = toAAF(FloatToRational(fileRate));
        AAFRef<IAAFMob> physical;
        AAFRef<IAAFMob> fileMob;
        AAFRef<IAAFMob> master;
        aafMobID_t physicalId{};
        aafMobID_t fileId{};
        if (makePhysicalSourceMob(info, &physicalId, physical.out()) < 0) break;
        if (makeFileSourceMob(info, frameLength, &fileId, fileMob.out()) < 0) break;
        if (makeMasterMob(info, masterMobId, master.out()) < 0) break;

        aafSlotID_t physicalSlot = 1;
        aafSlotID_t fileSlot = 1;
        aafSlotID_t masterSlot = 1;
        if (IsNoTimecode(info)) {
            if (info->fileType == MediaFileType::Audio) {
                // A sound file without timecode starts at one hour: at 25 frames a second that is
                // frame 25 * 3600 = 90,000. Other files without timecode get no timecode slot, so
                // their tracks begin at physical slot 1.
                const int32_t nominal = FpsFloatToInt(fileRate);
                if (appendTimelineMobSlot_TimeCode(physical.get(), "TC1", physicalSlot, frameLength,
                                                   int64_t{nominal} * 3600, static_cast<uint16_t>(nominal), 1,
                                                   pictureRate, info->timeCode.isDF, 0) < 0) {
                    break;
                }
                ++physicalSlot;
            }
        } else {
            bool failed = false;
            struct Source {
                const std::string* text;
                DoubleTimecodeMode mode;
                const char* name;
                uint32_t physicalNumber;
            };
            const Source sources[] = {{&info->timeCode.fileTC, DoubleTimecodeMode::FileTC, "TC1", 1},
                                      {&info->timeCode.audioTC, DoubleTimecodeMode::AudioTC, "AuxTC1", 2}};
            for (const Source& source : sources) {
                // A text that is empty or gives no rate or time is passed over and is no failure.
                // The slot number advances only for timecodes written, while the physical number
                // stays with the kind: a record with the audio timecode alone has it in slot 1
                // with physical number 2.
                if (source.text->empty()) continue;
                const auto tcRate = info->exactRate(source.mode);
                const auto tcTime = info->exactTime(source.mode, false);
                if (!tcRate || !tcTime) continue;
                const float rateValue = static_cast<float>(tcRate->num) / static_cast<float>(tcRate->den);
                if (appendTimelineMobSlot_TimeCode(physical.get(), source.name, physicalSlot,
                                                   ExactEditUnits(info->exactDuration(), rateValue),
                                                   sync_timecode::frame_count(*tcTime, *tcRate),
                                                   static_cast<uint16_t>(tcRate->nominalFPS), source.physicalNumber,
                                                   {tcRate->num, tcRate->den}, tcRate->isDF, 0) < 0) {
                    // A plain break would leave only the loop over the sources, so the flag
                    // carries the failure to the outer block.
                    failed = true;
                    break;
                }
                ++physicalSlot;
            }
            if (failed) break;
        }

        bool failed = false;
        for (std::size_t k = 0; k < info->videoTracks.size() && !failed; ++k) {
            const VideoTrack& track = info->videoTracks[k];
            const std::string slotName = "V" + std::to_string(k + 1);
            const auto physicalNumber = static_cast<uint32_t>(track.sourceTrackID);
            // Evaluated left to right, and the first failure stops the rest. The physical clip has
            // no source mob and slot 0, which marks the end of the chain; the other two point at
            // the slots just made. The counters move afterwards, so the three clips of a track are
            // linked by the same numbers.
            failed = appendTimelineMobSlot_SourceClip(physical.get(), slotName, physicalSlot, kAAFDataDef_Picture,
                                                      frameLength, nullptr, 0, 0, physicalNumber, pictureRate, 0) < 0 ||
                     appendTimelineMobSlot_SourceClip(fileMob.get(), slotName, fileSlot, kAAFDataDef_Picture,
                                                      frameLength, &physicalId, physicalSlot, 0, physicalNumber,
                                                      pictureRate, 0) < 0 ||
                     appendTimelineMobSlot_SourceClip(master.get(), slotName, masterSlot, kAAFDataDef_Picture,
                                                      frameLength, &fileId, fileSlot, 0, physicalNumber, pictureRate,
                                                      0) < 0;
            ++physicalSlot;
            ++fileSlot;
            ++masterSlot;
        }
        if (failed) break;

        for (std::size_t k = 0; k < info->audioTracks.size() && !failed; ++k) {
            const AudioTrack& track = info->audioTracks[k];
            const int32_t n = track.channelCount;
            if (n <= 0) continue;
            // Sound lengths are in samples: 60 seconds at 48000 Hz are 2,880,000.
            const int64_t soundLength = sync_timecode::rescale(info->exactDuration(), track.sampleRate);
            const aafRational_t soundRate{track.sampleRate, 1};
            // Names count on across tracks, so after a track of 2 channels the next one begins
            // with A3. The physical number below follows the source track numbers and not the
            // order in the record, so the two can differ.
            const int32_t channelBase = channelsBefore(*info, k);
            for (int32_t l = 1; l <= n && !failed; ++l) {
                const std::string slotName = "A" + std::to_string(channelBase + l);
                const uint32_t physicalNumber = audioPhysicalNumber(*info, track, l);
                std::cout << kAudioPhysicalNumberText << physicalNumber << std::endl;
                failed = appendTimelineMobSlot_SourceClip(physical.get(), slotName, physicalSlot, kAAFDataDef_Sound,
                                                          soundLength, nullptr, 0, 0, physicalNumber, soundRate,
                                                          0) < 0 ||
                         appendTimelineMobSlot_SourceClip(fileMob.get(), slotName, fileSlot, kAAFDataDef_Sound,
                                                          soundLength, &physicalId, physicalSlot, 0, physicalNumber,
                                                          soundRate, 0) < 0;
                // A muted LTC channel gets no master slot; its number is skipped.
                if (!failed && !(setting.autoMuteAudioTCChannel && ChannelIsMute(track, l))) {
                    failed = appendTimelineMobSlot_SourceClip(master.get(), slotName, masterSlot, kAAFDataDef_Sound,
                                                              soundLength, &fileId, fileSlot, 0, physicalNumber,
                                                              soundRate, 0) < 0;
                }
                ++physicalSlot;
                ++fileSlot;
                // Moves on for a muted channel too. With one picture track and channel 4 muted,
                // master slot 5 is left out and channel 5 keeps slot 6, which is what
                // masterSlotOfChannel calculates.
                ++masterSlot;
            }
        }
    } while (false);

    if (errorCode < 0) {
        KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode));
    }
    return errorCode;
}

// Makes the mob at the end of the source chain, with the media path in its descriptor. BatchImport
// gets an import descriptor, any other type a tape descriptor. The caller adds the slots later.
int32_t AAFWriter::makePhysicalSourceMob(const std::shared_ptr<MediaFileInfo>& info, aafMobID_t* mobId,
                                         IAAFMob** mob) {
    AAFRef<IAAFSourceMob> sourceMob;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_SourceMob, IID_IAAFSourceMob, sourceMob.unknown()));
    const std::string uri = makeResourceUri(info->sourceURL);
    if (aafType == BatchImport) {
        AAFW_INNER(setEssenceDescription_Import(sourceMob.get(), uri));
    } else {
        AAFW_INNER(setEssenceDescription_Tape(sourceMob.get(), uri));
    }
    // The reference goes straight into the caller's owner, which releases it even if a later step
    // fails.
    AAFW_CALL(sourceMob->QueryInterface(IID_IAAFMob, reinterpret_cast<void**>(mob)));
    AAFW_CALL(header->AddMob(*mob));
    // The suffix tells this mob from the file mob and the master mob, which take the same name
    // without it.
    AAFW_CALL((*mob)->SetName(Utf8ToWide(Desuffix(info->file) + ".PHYS").c_str()));
    AAFW_CALL((*mob)->GetMobID(mobId));
    return errorCode;
}

int32_t AAFWriter::setEssenceDescription_Tape(IAAFSourceMob* sourceMob, const std::string& uri) {
    AAFRef<IAAFTapeDescriptor> tape;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_TapeDescriptor, IID_IAAFTapeDescriptor, tape.unknown()));
    return attachLocatedDescriptor(sourceMob, tape.get(), uri);
}

int32_t AAFWriter::setEssenceDescription_Import(IAAFSourceMob* sourceMob, const std::string& uri) {
    AAFRef<IAAFImportDescriptor> import;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_ImportDescriptor, IID_IAAFImportDescriptor, import.unknown()));
    return attachLocatedDescriptor(sourceMob, import.get(), uri);
}

// Both flavours end alike: the descriptor gets the file's locator and becomes the mob's essence.
int32_t AAFWriter::attachLocatedDescriptor(IAAFSourceMob* sourceMob, IUnknown* descriptor, const std::string& uri) {
    // Both descriptor classes arrive as IUnknown, and this query gives the essence interface they
    // have in common, so one method can serve both.
    AAFRef<IAAFEssenceDescriptor> essence;
    AAFW_CALL(descriptor->QueryInterface(IID_IAAFEssenceDescriptor, essence.any()));
    AAFW_INNER(appendNetworkLocator(essence.get(), uri));
    AAFW_CALL(sourceMob->SetEssenceDescriptor(essence.get()));
    return errorCode;
}

// Encodes the URI here, so callers pass plain text; a path encoded before would go through the
// encoding twice. The locator is made through its class definition and not directly through the
// dictionary.
int32_t AAFWriter::appendNetworkLocator(IAAFEssenceDescriptor* descriptor, const std::string& uri) {
    AAFRef<IAAFClassDef> classDef;
    AAFRef<IAAFLocator> locator;
    AAFW_CALL(dictionary->LookupClassDef(kAAFClassID_NetworkLocator, classDef.out()));
    AAFW_CALL(classDef->CreateInstance(IID_IAAFLocator, locator.unknown()));
    AAFW_CALL(locator->SetPath(Utf8ToWide(UrlEncode(uri)).c_str()));
    AAFW_CALL(descriptor->AppendLocator(locator.get()));
    return errorCode;
}

// A record with picture and sound gets a multiple descriptor that holds one descriptor for each;
// with only one kind, that descriptor is the mob's own. Only the first track of each kind is
// described, though the caller adds slots for the others as well.
int32_t AAFWriter::makeFileSourceMob(const std::shared_ptr<MediaFileInfo>& info, int64_t frameLength,
                                     aafMobID_t* mobId, IAAFMob** mob) {
    AAFRef<IAAFSourceMob> sourceMob;
    AAFRef<IAAFMultipleDescriptor> multiple;
    AAFRef<IAAFEssenceDescriptor> multipleEssence;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_SourceMob, IID_IAAFSourceMob, sourceMob.unknown()));
    AAFW_CALL(sourceMob->QueryInterface(IID_IAAFMob, reinterpret_cast<void**>(mob)));
    AAFW_CALL((*mob)->SetName(Utf8ToWide(Desuffix(info->file)).c_str()));
    AAFW_CALL((*mob)->GetMobID(mobId));

    const bool both = !info->videoTracks.empty() && !info->audioTracks.empty();
    if (both) {
        AAFW_CALL(dictionary->CreateInstance(kAAFClassID_MultipleDescriptor, IID_IAAFMultipleDescriptor,
                                             multiple.unknown()));
        AAFW_CALL(multiple->Initialize());
        AAFW_CALL(multiple->QueryInterface(IID_IAAFEssenceDescriptor, multipleEssence.any()));
        AAFW_CALL(sourceMob->SetEssenceDescriptor(multipleEssence.get()));
    }
    // The descriptor goes into the multiple descriptor, or becomes the mob's own.
    auto place = [&](IAAFFileDescriptor* descriptor) -> HRESULT {
        if (both) return multiple->AppendFileDescriptor(descriptor);
        AAFRef<IAAFEssenceDescriptor> essence;
        HRESULT r = descriptor->QueryInterface(IID_IAAFEssenceDescriptor, essence.any());
        return r < 0 ? r : sourceMob->SetEssenceDescriptor(essence.get());
    };
    const std::string uri = makeResourceUri(info->sourceURL);

    if (!info->videoTracks.empty()) {
        const VideoTrack& video = info->videoTracks.front();
        const auto width = static_cast<uint32_t>(video.videoWidth);
        const auto height = static_cast<uint32_t>(video.videoHeight);
        aafRational_t aspect{0, 0};
        if (video.videoWidth != 0 && video.videoHeight != 0) {
            // 3840 by 2160 has the common divisor 240 and becomes 16/9, which treats pixels as
            // square. If a dimension is 0 the ratio stays 0/0 and this division is not reached.
            const int32_t g = std::gcd(video.videoWidth, video.videoHeight);
            aspect = {video.videoWidth / g, video.videoHeight / g};
        }
        AAFRef<IAAFFileDescriptor> picture;
        AAFW_INNER(makeCDCIDescriptor(frameLength, toAAF(FloatToRational(video.frameRate)), width, height, uri,
                                      aspect, kAAFContainerDef_AAFKLV, 8, 2, picture.out()));
        AAFW_CALL(place(picture.get()));
    }

    if (!info->audioTracks.empty()) {
        const AudioTrack& audio = info->audioTracks.front();
        const int32_t sampleRate = audio.sampleRate;
        const int32_t channels = audio.channelCount;
        const int32_t bits = audio.bitDepth;
        const int64_t length = sync_timecode::rescale(info->exactDuration(), sampleRate);
        uint32_t blockAlign = 4;
        uint32_t averageBytesPerSecond = 0;
        if (info->timeCode.bwf.isWave) {
            // On the way through writeData, unwritableReason has already turned away wave records
            // whose layout does not fit, so this test is a second barrier. Records not marked as
            // wave keep a block align of 4 and 0 bytes per second.
            const std::optional<PcmLayout> layout = pcmLayout(channels, bits, sampleRate);
            if (!layout) {
                errorCode = -1;
                errorLine = __LINE__;
                KW_LOG_WARN(AAFW_FAILURE_LINE, errorLine, errorCode, getErrorCodeMessage(errorCode));
                return errorCode;
            }
            blockAlign = layout->blockAlign;
            averageBytesPerSecond = layout->averageBytesPerSecond;
        }
        AAFRef<IAAFFileDescriptor> pcm;
        AAFW_INNER(makePCMDescriptor(averageBytesPerSecond, blockAlign, {sampleRate, 1},
                                     static_cast<uint32_t>(channels), 27, static_cast<uint32_t>(bits),
                                     {sampleRate, 1}, length, kAAFContainerDef_AAFKLV, uri, pcm.out()));
        AAFW_CALL(place(pcm.get()));
    }
    // Added last, when the descriptor is complete; the caller's slots follow after that.
    AAFW_CALL(header->AddMob(*mob));
    return errorCode;
}

// Sets no descriptor: a master mob leads to its material through the clips that
// makePhysicalAndFileAndMasterMob adds later. The ID given back is the one the composition's clips
// refer to.
int32_t AAFWriter::makeMasterMob(const std::shared_ptr<MediaFileInfo>& info, aafMobID_t* mobId, IAAFMob** mob) {
    AAFRef<IAAFMasterMob> masterMob;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_MasterMob, IID_IAAFMasterMob, masterMob.unknown()));
    AAFW_CALL(masterMob->Initialize());
    AAFW_CALL(masterMob->QueryInterface(IID_IAAFMob, reinterpret_cast<void**>(mob)));
    AAFW_CALL(header->AddMob(*mob));
    AAFW_CALL((*mob)->SetName(Utf8ToWide(Desuffix(info->file)).c_str()));
    AAFW_CALL((*mob)->GetMobID(mobId));
    return errorCode;
}

// One object is filled through several of its interfaces: coding values through the CDCI one,
// rate, length and container through the file descriptor, picture size through the image one, the
// locator through the essence one. The file descriptor reference goes to the caller, who places it
// in the mob.
int32_t AAFWriter::makeCDCIDescriptor(int64_t length, aafRational_t sampleRate, uint32_t width, uint32_t height,
                                      const std::string& uri, aafRational_t aspectRatio,
                                      const aafUID_t& containerId, int32_t componentWidth,
                                      uint32_t horizontalSubsampling, IAAFFileDescriptor** descriptor) {
    AAFRef<IAAFCDCIDescriptor2> cdci;
    AAFRef<IAAFDigitalImageDescriptor> image;
    AAFRef<IAAFContainerDef> container;
    AAFRef<IAAFEssenceDescriptor> essence;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_CDCIDescriptor, IID_IAAFCDCIDescriptor2, cdci.unknown()));
    AAFW_CALL(cdci->Initialize());
    AAFW_CALL(cdci->SetColorSiting(kAAFRec601));
    AAFW_CALL(cdci->SetComponentWidth(componentWidth));
    AAFW_CALL(cdci->SetHorizontalSubsampling(horizontalSubsampling));
    AAFW_CALL(cdci->QueryInterface(IID_IAAFFileDescriptor, reinterpret_cast<void**>(descriptor)));
    // From here on calls go through the caller's pointer; a failure after this point leaves it
    // set, and the caller's owner releases it.
    AAFW_CALL((*descriptor)->SetSampleRate(sampleRate));
    AAFW_CALL((*descriptor)->SetLength(length));
    AAFW_CALL(dictionary->LookupContainerDef(containerId, container.out()));
    AAFW_CALL((*descriptor)->SetContainerFormat(container.get()));
    AAFW_CALL(cdci->QueryInterface(IID_IAAFDigitalImageDescriptor, image.any()));
    AAFW_CALL(image->SetCompression(kAAFCompressionQuality));
    // The display and sampled views cover the full stored picture with no offset. Height comes
    // before width in these calls, the reverse of this method's own parameters.
    AAFW_CALL(image->SetDisplayView(height, width, 0, 0));
    AAFW_CALL(image->SetSampledView(height, width, 0, 0));
    AAFW_CALL(image->SetStoredView(height, width));
    AAFW_CALL(image->SetFrameLayout(kAAFFullFrame));
    const aafInt32 lineMap[2] = {0, 1};
    AAFW_CALL(image->SetVideoLineMap(2, lineMap));
    AAFW_CALL(image->SetImageAspectRatio(aspectRatio));
    AAFW_CALL(image->SetImageAlignmentFactor(0));
    AAFW_CALL(cdci->QueryInterface(IID_IAAFEssenceDescriptor, essence.any()));
    AAFW_INNER(appendNetworkLocator(essence.get(), uri));
    return errorCode;
}

// Counterpart of makeCDCIDescriptor for sound: the byte layout goes in through the PCM interface,
// the sampling rate, channels and bits through the sound interface, and the length through the
// file descriptor. The caller passes the same rate twice, so length is a count of samples.
int32_t AAFWriter::makePCMDescriptor(uint32_t averageBytesPerSecond, uint32_t blockAlign,
                                     aafRational_t audioSamplingRate, uint32_t channelCount, int8_t dialNorm,
                                     uint32_t quantizationBits, aafRational_t sampleRate, int64_t length,
                                     const aafUID_t& containerId, const std::string& uri,
                                     IAAFFileDescriptor** descriptor) {
    AAFRef<IAAFPCMDescriptor> pcm;
    AAFRef<IAAFSoundDescriptor> sound;
    AAFRef<IAAFContainerDef> container;
    AAFRef<IAAFEssenceDescriptor> essence;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_PCMDescriptor, IID_IAAFPCMDescriptor, pcm.unknown()));
    AAFW_CALL(pcm->Initialize());
    AAFW_CALL(pcm->SetAverageBPS(averageBytesPerSecond));
    AAFW_CALL(pcm->SetBlockAlign(blockAlign));
    AAFW_CALL(pcm->QueryInterface(IID_IAAFSoundDescriptor, sound.any()));
    AAFW_CALL(sound->SetAudioRefLevel(-20));
    AAFW_CALL(sound->SetAudioSamplingRate(audioSamplingRate));
    AAFW_CALL(sound->SetChannelCount(channelCount));
    AAFW_CALL(sound->SetDialNorm(dialNorm));
    AAFW_CALL(sound->SetQuantizationBits(quantizationBits));
    AAFW_CALL(pcm->QueryInterface(IID_IAAFFileDescriptor, reinterpret_cast<void**>(descriptor)));
    AAFW_CALL((*descriptor)->SetSampleRate(sampleRate));
    AAFW_CALL((*descriptor)->SetLength(length));
    AAFW_CALL(dictionary->LookupContainerDef(containerId, container.out()));
    AAFW_CALL((*descriptor)->SetContainerFormat(container.get()));
    AAFW_CALL(pcm->QueryInterface(IID_IAAFEssenceDescriptor, essence.any()));
    AAFW_INNER(appendNetworkLocator(essence.get(), uri));
    return errorCode;
}

// Puts a timecode in a slot of its own. The fps is the whole nominal count and editRate the exact
// fraction, as in 30 with 30000/1001; startFrame and length are counts of frames. The caller
// chooses the slot number, which must not repeat within a mob.
int32_t AAFWriter::appendTimelineMobSlot_TimeCode(IAAFMob* mob, const std::string& name, aafSlotID_t slotId,
                                                  int64_t length, int64_t startFrame, uint16_t fps,
                                                  uint32_t physicalNumber, aafRational_t editRate, bool drop,
                                                  int64_t origin) {
    AAFRef<IAAFTimelineMobSlot> slot;
    AAFRef<IAAFTimecode> timecode;
    AAFRef<IAAFSegment> segment;
    AAFRef<IAAFMobSlot> mobSlot;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_TimelineMobSlot, IID_IAAFTimelineMobSlot, slot.unknown()));
    AAFW_CALL(slot->Initialize());
    AAFW_CALL(slot->SetEditRate(editRate));
    AAFW_CALL(slot->SetOrigin(origin));
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_Timecode, IID_IAAFTimecode, timecode.unknown()));
    aafTimecode_t value{startFrame, drop ? kAAFTrue : kAAFFalse, fps};
    AAFW_CALL(timecode->Initialize(length, &value));
    AAFW_CALL(timecode->QueryInterface(IID_IAAFSegment, segment.any()));
    AAFW_CALL(slot->QueryInterface(IID_IAAFMobSlot, mobSlot.any()));
    AAFW_CALL(mobSlot->SetName(Utf8ToWide(name).c_str()));
    AAFW_CALL(mobSlot->SetPhysicalNum(physicalNumber));
    AAFW_CALL(mobSlot->SetSegment(segment.get()));
    AAFW_CALL(mobSlot->SetSlotID(slotId));
    AAFW_CALL(mob->AppendSlot(mobSlot.get()));
    return errorCode;
}

// Links a slot of this mob to a slot of another. A null sourceMobId leaves the ID as ref{} set it,
// which is how the clips of the physical mob end the chain. The length counts in editRate, so
// sound callers pass samples and picture callers frames.
int32_t AAFWriter::appendTimelineMobSlot_SourceClip(IAAFMob* mob, const std::string& name, aafSlotID_t slotId,
                                                    const aafUID_t& dataDefId, int64_t length,
                                                    const aafMobID_t* sourceMobId, aafSlotID_t sourceSlotId,
                                                    int64_t start, uint32_t physicalNumber, aafRational_t editRate,
                                                    int64_t origin) {
    AAFRef<IAAFTimelineMobSlot> slot;
    AAFRef<IAAFDataDef> dataDef;
    AAFRef<IAAFSourceClip> clip;
    AAFRef<IAAFSegment> segment;
    AAFRef<IAAFMobSlot> mobSlot;
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_TimelineMobSlot, IID_IAAFTimelineMobSlot, slot.unknown()));
    AAFW_CALL(slot->Initialize());
    AAFW_CALL(slot->SetEditRate(editRate));
    AAFW_CALL(slot->SetOrigin(origin));
    AAFW_CALL(dictionary->LookupDataDef(dataDefId, dataDef.out()));
    AAFW_CALL(dictionary->CreateInstance(kAAFClassID_SourceClip, IID_IAAFSourceClip, clip.unknown()));
    aafSourceRef_t ref{};
    if (sourceMobId != nullptr) ref.sourceID = *sourceMobId;
    ref.sourceSlotID = sourceSlotId;
    ref.startTime = start;
    AAFW_CALL(clip->Initialize(dataDef.get(), length, ref));
    AAFW_CALL(clip->QueryInterface(IID_IAAFSegment, segment.any()));
    AAFW_CALL(slot->QueryInterface(IID_IAAFMobSlot, mobSlot.any()));
    AAFW_CALL(mobSlot->SetName(Utf8ToWide(name).c_str()));
    AAFW_CALL(mobSlot->SetPhysicalNum(physicalNumber));
    AAFW_CALL(mobSlot->SetSegment(segment.get()));
    AAFW_CALL(mobSlot->SetSlotID(slotId));
    // The slot joins the mob as the last step, when its name, numbers and segment are set; a
    // failure before this leaves the mob without a half-filled slot.
    AAFW_CALL(mob->AppendSlot(mobSlot.get()));
    return errorCode;
}
