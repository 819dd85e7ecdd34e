/* Binary boundary between the engine and the RED decoder library it loads at run time.
 *
 * The library (kR3dSdkLibraryFileName in a folder the engine searches) wraps RED's R3D SDK
 * and exports one C function, KwR3dSdkEntry, which returns a table of operations. Plain C
 * types only, so the library may be built with another compiler or runtime than the engine.
 *
 * Rules both sides keep:
 * - Texts are copied into the caller's buffer like snprintf: the result is the full length of
 *   the text without its terminating zero; at most capacity - 1 bytes are written, always
 *   zero-terminated when capacity > 0. A missing item is the empty text.
 * - A clip handle is used by one thread at a time; different clips may be used at once.
 * - Statuses: 0 is success, anything else is the library's own failure code (kept > 0).
 */
#ifndef KEELWORK_R3D_SDK_ABI_H
#define KEELWORK_R3D_SDK_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KW_R3D_ABI_VERSION 1u
#define KW_R3D_ENTRY_SYMBOL "KwR3dSdkEntry"

typedef struct KwR3dClip KwR3dClip;

typedef struct KwR3dDecodeJob {
    uint32_t mode;             /* resolution code, e.g. 0x44535247 for one sixteenth */
    uint32_t pixelType;        /* 0x42524138: 8 bits per channel, four interleaved channels */
    void* outputBuffer;        /* 16-byte aligned */
    size_t bytesPerRow;
    size_t outputBufferSize;
} KwR3dDecodeJob;

typedef struct KwR3dApi {
    uint32_t abiVersion; /* KW_R3D_ABI_VERSION */

    int32_t (*initialize)(const char* folder, uint32_t optionalComponents);
    void (*finalize)(void);

    /* NULL with *status set when the clip cannot be opened. */
    KwR3dClip* (*openClip)(const char* path, int32_t* status);
    void (*closeClip)(KwR3dClip* clip);

    size_t (*fileListCount)(const KwR3dClip* clip);
    size_t (*videoTrackCount)(const KwR3dClip* clip);
    size_t (*width)(const KwR3dClip* clip);
    size_t (*height)(const KwR3dClip* clip);
    uint32_t (*videoFrameCount)(const KwR3dClip* clip);
    size_t (*audioChannelCount)(const KwR3dClip* clip);
    float (*videoAudioFramerate)(const KwR3dClip* clip);
    float (*timecodeFramerate)(const KwR3dClip* clip);
    size_t (*absoluteTimecode)(const KwR3dClip* clip, uint32_t frame, char* out, size_t capacity);

    size_t (*metadataCount)(const KwR3dClip* clip);
    size_t (*metadataKey)(const KwR3dClip* clip, size_t index, char* out, size_t capacity);
    size_t (*metadataStringAt)(const KwR3dClip* clip, size_t index, char* out, size_t capacity);
    size_t (*metadataString)(const KwR3dClip* clip, const char* key, char* out, size_t capacity);
    int32_t (*metadataInt)(const KwR3dClip* clip, const char* key);

    int32_t (*decodeVideoFrame)(const KwR3dClip* clip, uint32_t frame, const KwR3dDecodeJob* job);
} KwR3dApi;

typedef const KwR3dApi* (*KwR3dSdkEntryFunction)(void);

#ifdef __cplusplus
}
#endif

#endif /* KEELWORK_R3D_SDK_ABI_H */
