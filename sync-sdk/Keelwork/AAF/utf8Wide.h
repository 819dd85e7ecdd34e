// Strict UTF-8 to wide-character conversion for texts handed to the AAF library.
#pragma once

#include <string>

// Throws std::range_error for bytes that are not well-formed UTF-8.
std::wstring Utf8ToWide(const std::string& text);
