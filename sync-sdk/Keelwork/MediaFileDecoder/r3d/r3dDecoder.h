// Decoder for RED clips (.R3D): fills the media record from the clip's metadata through the
// R3D SDK and decodes a small first-frame picture. It reads no LTC.
//
// Init runs once on the thread that makes the engine, before any import, and UnInit when the
// engine goes; decoders made in between (one per probe, on the import workers) read _status.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MediaFileDecoder/base/decoderBase.h"
#include "MediaFileDecoder/r3d/r3dSdk.h"

class R3dDecoder : public DecoderBase {
public:
    explicit R3dDecoder(const std::string& path);
    ~R3dDecoder() override;

    // Loads the SDK from the application's folders (r3dSdkSearchFolders) and returns its
    // status, also kept in _status; 0 = ready.
    static int Init();
    // Init over the given folders in order; the application's folders are what Init uses.
    static int InitFrom(const std::vector<std::string>& folders);
    static void UnInit();

    // 0 on success; errorCode when the SDK or the clip is not ready (nothing is filled then).
    int32_t getMediaFileInfo(const std::shared_ptr<MediaFileInfo>& info, int32_t firstFrameWidth,
                             int32_t firstFrameHeight, bool readAudioTC, MXFImportAudioType type) override;

    // width/height in: the requested size; out: the decoded size. 0, the SDK's decode status,
    // -1 without a clip or -2 when no buffer can be had for the picture.
    int32_t getFirstFrame(int32_t& width, int32_t& height, std::vector<unsigned char>& image);

    // -10000 - SDK status, -20000 - clip status, or 0 when the clip is open.
    int32_t errorCode = 0;
    std::string filePath;
    std::unique_ptr<R3DSDK::Clip> clip;

    static int32_t _status;  // the SDK's status from Init; not ready until then
};

// The clip's local recording date ("YYYYMMDD") and time ("HHMMSS") as UTC text
// "%Y-%m-%d %H:%M:%S". Unparsable input is passed on dashed and coloned where it has the
// right length; -1 when both are empty, else 0.
int32_t getGMTTime(const std::string& date, const std::string& time, std::string& out);

namespace keelwork_r3d {

// Folders searched for the decoder library, in order: the executable's folder, its "R3D"
// and its "Libraries" subfolders. Never the working directory. Empty when exeFolder is.
std::vector<std::string> r3dSdkSearchFolders(const std::string& exeFolder);

// Folder of the running executable from /proc/self/exe; "" when it cannot be read.
std::string executableFolder();

}  // namespace keelwork_r3d
