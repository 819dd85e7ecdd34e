// Stand-ins for the metadata readers until they land: stream tags are copied, nothing else is read.
#include "MediaFileDecoder/ffmpeg/ffmpegDecoder.h"

std::map<std::string, std::string> FfmpegDecoder::getMatedata(AVDictionary* tags,
                                                              const std::shared_ptr<MediaFileInfo>&) {
    std::map<std::string, std::string> map;
    const AVDictionaryEntry* entry = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back resumes the walk after it.
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        // A key that occurs twice keeps its last value.
        map[entry->key] = entry->value;
    }
    return map;
}

void FfmpegDecoder::getFFmpegMateData(const std::shared_ptr<MediaFileInfo>&) {}
void FfmpegDecoder::getFileXMLMateData(const std::string&, const std::shared_ptr<MediaFileInfo>&) {}
void FfmpegDecoder::getFileTC(const std::shared_ptr<MediaFileInfo>&) {}
// The constant false tells the caller that nothing was read, and the record stays untouched.
bool FfmpegDecoder::getFileInfoByExifTool(const std::string&, const std::shared_ptr<MediaFileInfo>&) { return false; }
