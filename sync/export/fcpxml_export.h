// Publishing of a Final Cut Pro X export: the engine writes into a hidden staging folder beside
// the target, the file's media URLs are repaired, and only then does the complete file replace
// the target by one atomic rename. Everything runs on the caller's thread.
#pragma once

#include <QString>

#include <functional>

#include "export/fcpxml_compat.h"

// save writes the complete file at the path it is given and returns 0 on success. Returns the
// repair's report once the target has been replaced. Every failure is thrown (the file system's
// std::system_error, std::runtime_error "Final Cut export failed: SDK returned <status>", the
// repair's errors, or whatever save throws); a failure before the rename leaves the target as
// it was. No ".fcpxml-*" folder outlives the call, except one that cannot be removed after the
// target was replaced, which is logged and does not fail the export.
FcpXmlRepairReport export_fcpxml_atomically(const QString& file_path, const std::function<int(const QString&)>& save);
