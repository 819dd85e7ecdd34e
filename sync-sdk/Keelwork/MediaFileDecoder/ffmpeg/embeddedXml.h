// XML that recorders and cameras embed in their files: the BWF iXML chunk (BWFXML), Sony's
// NonRealTimeMeta and Panasonic's clip XML (ClipMain).
#pragma once

#include <string>

#include "common/define.h"

// Probe step 12, after the container tags (step 11) and before the file timecode (step 13).
// Takes one XML text for the file (the iXML of a WAVE file, the NonRealTimeMeta box of an
// XAVC file, the clip XML ExifTool delivered in xmlMateData, or else a bounded scan of the
// file's head and tail), copies rate, drop frame, user bits, channel names, take, scene, tape,
// device identity, recording date and (XAVC only) the start timecode into the record, and
// stores the document, tab-indented, in xmlMateData. A file without usable XML changes
// nothing.
void getFileXMLMateData(const std::string& path, MediaFileInfo& info);
