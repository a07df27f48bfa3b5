#pragma once
// UTF-16 to UTF-8 for the texts this layer hands on (registry names to SQLite,
// library names to the loader).
#include <cstddef>
#include <cstdint>
#include <string>

namespace win32_detail
{

// Appends length units of text as UTF-8. A surrogate pair becomes one 4-byte
// sequence, a lone surrogate its own 3-byte form, so any text round-trips.
// map, when given, is applied to each unit first.
inline void AppendUtf8(std::string& out, const char16_t* text, size_t length,
                       char16_t (*map)(char16_t) = nullptr)
{
    for (size_t i = 0; i < length; ++i)
    {
        uint32_t c = map ? map(text[i]) : text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

} // namespace win32_detail
