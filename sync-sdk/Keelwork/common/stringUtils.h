// Text, path, URL and date helpers shared by the decoders, the engine and the timeline
// writers. They keep no state and are safe on any thread.
#pragma once

#include <string>
#include <vector>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#endif

// Every field between occurrences of separator (empty fields kept); separator must not be
// empty. "a:b:" at ":" gives a, b and "".
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);

// Items joined with separator; leading empty items add no separator.
std::string VectorToString(const std::vector<std::string>& items, const std::string& separator);

// name without its last "." and what follows (the "." may lie anywhere in name).
std::string Desuffix(const std::string& name);

// Percent-encodes a path for a file URL (bytes up to the first zero byte): every byte of
// 0x80 and above, every control byte, and the characters that readers of file URLs cut at or
// drop. Bytes are encoded as they are, so a name that is not UTF-8 still resolves.
std::string UrlEncode(const std::string& path);

// text with every byte sequence that is not valid UTF-8 (stray continuation bytes, overlong
// forms, surrogates, code points past U+10FFFF, cut-off sequences) replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// The parent folder by std::filesystem rules: "/a/b/c.wav" gives "/a/b", "c.wav" gives "".
std::string GetParentPath(const std::string& path);

// The extension with its dot, lower-case; "" for "README" or ".hidden".
std::string GetFileExtension(const std::string& path);

// A new random UUID, 36 lower-case hexadecimal characters and hyphens.
std::string MakeUuid();

// File names are UTF-8 on this platform: both return the text unchanged.
std::string Utf8StringToLocalString(const std::string& text);
std::string LocalStringToUtf8String(const std::string& text);

// Throws std::range_error for a character that is not a Unicode scalar value.
std::string WStringToUtf8String(const std::wstring& text);

#ifdef __APPLE__
std::string CFStringToString(CFStringRef text);
// The caller owns the result and releases it with CFRelease.
CFStringRef StringToCFStringRef(const std::string& text);
#endif

// Camera and ExifTool date texts as "YYYY-MM-DD HH:MM:SS" (a zone offset or fraction is
// dropped, not applied); any other text comes back unchanged.
std::string FormatDate(const std::string& date);

// Date texts as "YYYYMMDD"; "" (reported on stderr and in the log) when none matches.
std::string GetOriginalCreationDate(const std::string& date);
