// Text helpers of the back end's own file formats: UTF-8 to and from UTF-16,
// the key = value reader and the checks on names taken from a device.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace backend_detail
{

// UTF-16 of valid UTF-8; nothing for invalid input (bad sequences, surrogates).
std::optional<std::u16string> Utf8ToU16(const std::string& text);
// UTF-16 of any bytes: what is not valid UTF-8 becomes U+FFFD (names for the user).
std::u16string Utf8ToU16Lossy(const std::string& text);
// UTF-8 of UTF-16; unpaired surrogates become U+FFFD.
std::string U16ToUtf8(const std::u16string& text);

std::string Trim(const std::string& text);

// The whole of a regular file (links followed), or nothing when it is not one,
// cannot be read or is longer than maxBytes.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes);

// A file of "key = value" lines: blank lines and lines starting with "#" are
// skipped; keys are unique; the text is valid UTF-8 and ends with a line break
// (so a file cut in the middle of a line is refused). On failure, error says
// why and values is left partly filled.
bool ParseKeyValues(const std::string& text, std::map<std::string, std::string>& values, std::string& error);

// A name that may become one path component or registry key part: 1 to 64
// characters of A-Z, a-z, 0-9, "_", "-", ".", not starting with "." and
// without ".." anywhere, no separators.
bool IsSafeName(std::string_view name);

// A relative path below a folder: "/"-separated names of the characters of a
// safe name, each at most 255 bytes and the whole at most 4095, nothing else
// (no "\", no empty parts, no "..", not absolute).
bool IsSafeRelativePath(const std::string& path);

// Decimal integer that is the whole text (optional sign); false when out of range.
bool ParseInt64(const std::string& text, int64_t& out);

} // namespace backend_detail
