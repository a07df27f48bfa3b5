#pragma once
// The bytes of a UTF-16 LE text with its byte-order mark, as the language
// packs store their ini files.
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> Utf16LeWithBom(const std::u16string& text)
{
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (char16_t c : text)
    {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}
