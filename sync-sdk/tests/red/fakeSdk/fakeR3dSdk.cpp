// Stand-in RED decoder library for the tests. A "clip" is a text file:
//
//   #fake-r3d
//   @width=4096            clip properties (@status makes opening fail with that status,
//   @decode=7              @decode makes decoding fail with that status)
//   camera_model=RED V     metadata items, in order; a repeated key is a new item
//
// Decoding checks the job the way a strict decoder would (pixel type, mode, alignment,
// row and buffer sizes) and paints pixel (x, y) as B = x, G = y, R = scale divisor, A = 255.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "MediaFileDecoder/r3d/r3dSdkAbi.h"

// Parses small text files into ordered key/value lists and serves them through a table of C
// function pointers. A caller gets the table from KwR3dSdkEntry, calls initialize, then openClip,
// which builds the KwR3dClip handle that the queries and decodeVideoFrame read. Clip sizes, rates
// and forced failures come from properties, while the metadata calls read the other list.
// closeClip frees the handle.
struct KwR3dClip {
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<std::string, std::string>> metadata;
};

namespace {

// Only openClip checks this, so clips already open stay usable after finalize.
bool g_initialised = false;

// The last match wins, so a repeated key yields its newest value here, while access by index still
// reaches each item. The pointer refers into the clip's own list and dies with it.
const std::string* find(const std::vector<std::pair<std::string, std::string>>& items, const std::string& key) {
    const std::string* found = nullptr;
    for (const auto& [k, v] : items) {
        if (k == key) found = &v;
    }
    return found;
}

// A missing key or text that doesn't start with a number gives 0, because from_chars leaves value
// untouched on failure. Callers therefore treat 0 as "not set".
template <typename T>
T number(const KwR3dClip* clip, const char* key) {
    const std::string* text = find(clip->properties, key);
    T value{};
    if (text) std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

// Returns the full length without the terminator even when the text is cut, so a caller can detect
// truncation or measure with capacity 0. "RED V" with capacity 4 writes "RED" plus the terminator
// and returns 5.
size_t copyText(const std::string& text, char* out, size_t capacity) {
    if (capacity > 0) {
        const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size();
}

// 0 marks an unknown mode and must be ruled out before dividing by the result.
size_t divisorOf(uint32_t mode) {
    switch (mode) {
        case 0x44535247: return 16;
        case 0x44455247: return 8;
        case 0x44515247: return 4;
        case 0x44485247: return 2;
        case 0x44465250: return 1;
        default: return 0;
    }
}

int32_t initialize(const char*, uint32_t optionalComponents) {
    if (optionalComponents != 0) return 60;
    g_initialised = true;
    return 0;
}

void finalize() { g_initialised = false; }

KwR3dClip* openClip(const char* path, int32_t* status) {
    if (!g_initialised) {
        *status = 61;
        return nullptr;
    }
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line != "#fake-r3d") {
        *status = 40;
        return nullptr;
    }
    auto* clip = new KwR3dClip;
    while (std::getline(in, line)) {
        // Splits at the first '=', so values may contain more of them. Lines without one are
        // skipped, which also keeps blank lines away from line[0].
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (line[0] == '@') {
            // For "@width=4096" eq is 6, so the 5 characters after '@' form the key "width".
            clip->properties.emplace_back(line.substr(1, eq - 1), line.substr(eq + 1));
        } else {
            clip->metadata.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    // Checked after the whole file is read, since @status may stand on any line. The clip is
    // deleted here because the caller gets no handle to close.
    if (const int32_t failure = number<int32_t>(clip, "status"); failure != 0) {
        delete clip;
        *status = failure;
        return nullptr;
    }
    *status = 0;
    return clip;
}

void closeClip(KwR3dClip* clip) { delete clip; }

size_t fileListCount(const KwR3dClip* c) { return number<size_t>(c, "files"); }
size_t videoTrackCount(const KwR3dClip* c) { return number<size_t>(c, "videotracks"); }
size_t width(const KwR3dClip* c) { return number<size_t>(c, "width"); }
size_t height(const KwR3dClip* c) { return number<size_t>(c, "height"); }
uint32_t videoFrameCount(const KwR3dClip* c) { return number<uint32_t>(c, "frames"); }
size_t audioChannelCount(const KwR3dClip* c) { return number<size_t>(c, "audiochannels"); }
float videoAudioFramerate(const KwR3dClip* c) { return number<float>(c, "fps"); }
float timecodeFramerate(const KwR3dClip* c) { return number<float>(c, "tcfps"); }

// The frame number is ignored: every frame reports the same "tc" text.
size_t absoluteTimecode(const KwR3dClip* c, uint32_t, char* out, size_t capacity) {
    const std::string* tc = find(c->properties, "tc");
    return copyText(tc ? *tc : "", out, capacity);
}

size_t metadataCount(const KwR3dClip* c) { return c->metadata.size(); }

size_t metadataKey(const KwR3dClip* c, size_t index, char* out, size_t capacity) {
    return copyText(index < c->metadata.size() ? c->metadata[index].first : "", out, capacity);
}

size_t metadataStringAt(const KwR3dClip* c, size_t index, char* out, size_t capacity) {
    return copyText(index < c->metadata.size() ? c->metadata[index].second : "", out, capacity);
}

size_t metadataString(const KwR3dClip* c, const char* key, char* out, size_t capacity) {
    const std::string* value = find(c->metadata, key);
    return copyText(value ? *value : "", out, capacity);
}

int32_t metadataInt(const KwR3dClip* c, const char* key) {
    const std::string* text = find(c->metadata, key);
    int32_t value = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

// The first failed check decides the status, and no pixel is written until all pass. The forced
// "decode" failure comes last, so a malformed job reports its own error instead.
int32_t decodeVideoFrame(const KwR3dClip* c, uint32_t frame, const KwR3dDecodeJob* job) {
    if (frame != 0 || job == nullptr) return 50;
    if (job->pixelType != 0x42524138) return 51;
    const size_t divisor = divisorOf(job->mode);
    if (divisor == 0) return 52;
    if (reinterpret_cast<uintptr_t>(job->outputBuffer) % 16 != 0) return 53;
    // Integer division rounds down: width 4096 at divisor 16 gives 256 pixels, so bytesPerRow must
    // be exactly 1024. The buffer may be larger than needed.
    const size_t w = width(c) / divisor;
    const size_t h = height(c) / divisor;
    if (job->bytesPerRow != w * 4 || job->outputBufferSize < job->bytesPerRow * h) return 54;
    if (const int32_t failure = number<int32_t>(c, "decode"); failure != 0) return failure;
    auto* pixels = static_cast<unsigned char*>(job->outputBuffer);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            unsigned char* p = pixels + y * job->bytesPerRow + x * 4;
            // Coordinates wrap at 256, so x = 300 is stored as 44.
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = static_cast<unsigned char>(divisor);
            p[3] = 255;
        }
    }
    return 0;
}

#ifndef FAKE_R3D_TABLE_VERSION
// A build can predefine this to produce a table that reports a different version from the
// header's.
#define FAKE_R3D_TABLE_VERSION KW_R3D_ABI_VERSION
#endif

// Entries are matched by position, so the order must follow KwR3dApi; swapping two with the same
// signature, such as width and height, would still compile.
const KwR3dApi kApi = {
    FAKE_R3D_TABLE_VERSION, initialize,        finalize,        openClip,          closeClip,
    fileListCount,      videoTrackCount,   width,           height,            videoFrameCount,
    audioChannelCount,  videoAudioFramerate, timecodeFramerate, absoluteTimecode, metadataCount,
    metadataKey,        metadataStringAt,  metadataString,  metadataInt,       decodeVideoFrame,
};

}  // namespace

// C linkage keeps the symbol name unmangled for lookup by name, and default visibility exports it
// even when the build hides symbols.
extern "C" __attribute__((visibility("default"))) const KwR3dApi* KwR3dSdkEntry(void) { return &kApi; }
