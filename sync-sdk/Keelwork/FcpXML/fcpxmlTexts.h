// Log lines and error texts of the FCPXML writer.
#pragma once

namespace fcpxml_text {

inline constexpr const char* emptyResult = "Nothing to export: the sync result has no placed media";
inline constexpr const char* davinciRate = "Invalid DaVinci timeline frame rate";
inline constexpr const char* noAudioFolder = "Cannot allocate an audio export directory";
inline constexpr const char* stagedWrite = "Cannot write staged FCPXML";

}  // namespace fcpxml_text
