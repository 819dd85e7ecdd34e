// Saving a timeline document: well-formed UTF-8 whatever bytes the media names carry, and
// written so that a failed save never damages the file already at the target.
#pragma once

#include <string>

#include <pugixml.hpp>

// Serialises doc as pugixml's save_file would (UTF-8), replaces bytes that are not valid
// UTF-8, and puts the file in place only when every byte was written. On failure logs
// "cannot write <path>: <reason>", leaves the target as it was, stores the reason (the failing
// step and the system's text, e.g. "write: No space left on device") in reason when given and
// returns false.
bool SaveXmlDocument(const pugi::xml_document& doc, const std::string& path, const char* indent,
                     unsigned int flags = pugi::format_default, std::string* reason = nullptr);
