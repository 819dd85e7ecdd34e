// Hands the last sync result to the timeline writers and turns their outcome into the
// export codes: the AAF writer's last code (or -1), 0 / -1 for FCPXML, DaVinci and XMEML.
//
// The steps are templates over the writer type so that tests can drive them with a
// recording writer; the engine instantiates them with AAFWriter, FcpXMLMaker and XmlMaker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SyncInfo;

namespace keelwork_export {

// The timeline name of a target path: the text after the last "/" or "\" up to the first
// occurrence of ext (compared exactly, case matters), or to the end of the path when that
// occurrence lies in a folder name. Empty when ext does not occur.
std::optional<std::string> timelineName(const std::string& path, const std::string& ext);

// newFile, writeData, closeFile; the first negative code ends the run and is returned.
template <class Writer>
int32_t writeAAF(Writer* writer, const SyncInfo& info, const std::string& path, const std::string& name,
                 float compositionRate, bool isLinearTimeMode, bool isDF, int32_t type) {
    if (!writer) return -1;
    int32_t result = writer->newFile(path, nullptr, nullptr, nullptr);
    if (result < 0) return result;
    const auto flavour = static_cast<typename Writer::AAFType>(type != 0 ? 1 : 0);
    result = writer->writeData(info, name, compositionRate, isLinearTimeMode, isDF, flavour);
    if (result < 0) return result;
    return writer->closeFile();
}

// Resources, library, save: 0 when the file was written, -1 when not.
template <class Maker>
int32_t writeFcpXML(Maker& maker, const SyncInfo& info, const std::string& path, const std::string& name,
                    float fps, int32_t width, int32_t height, int32_t audioRate, bool isDF,
                    bool isInterlacedScanning, bool isLinearTimeMode, bool notPlainTimecode,
                    bool includeSyncedClips) {
    maker.writeResource(info, name, width, height, fps, isLinearTimeMode, isDF, isInterlacedScanning);
    maker.writeLibrary(info, name, fps, audioRate, isLinearTimeMode, notPlainTimecode || isLinearTimeMode,
                       includeSyncedClips);
    return maker.save(path) - 1;
}

template <class Maker>
int32_t writeXmeml(Maker& maker, const SyncInfo& info, const std::string& path, const std::string& name,
                   float fps, int32_t width, int32_t height, int32_t audioRate, bool isDF,
                   bool includeSyncedClips, bool isLinearTimeMode) {
    return maker.save(path, name, info, fps, isDF, audioRate, width, height, includeSyncedClips,
                      isLinearTimeMode) -
           1;
}

}  // namespace keelwork_export
