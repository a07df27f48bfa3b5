/*
 * Checks UTF-8 and converts it to and from UTF-16, gathering the converters' output in a string.
 */
#include "win32/utf8.h"

namespace utf
{

bool IsValid(const char* s, std::size_t n)
{
    auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* end = p + n;
    while (p < end)
    {
        // Plain ASCII needs no decoding.
        if (*p < 0x80)
        {
            ++p;
            continue;
        }
        if (NextUtf8(p, end) == kMalformed)
            return false;
    }
    return true;
}

std::u16string ToUtf16(const char* s, std::size_t n)
{
    std::u16string out;
    // Enough for valid text: 3 bytes give one unit, 4 give two.
    out.reserve(n);
    Utf8ToUtf16(s, n, [&out](char16_t u) { out.push_back(u); });
    return out;
}

std::string ToUtf8(const char16_t* s, std::size_t n)
{
    std::string out;
    // Exact for ASCII only: U+20AC is one unit but 3 bytes, so the string may grow.
    out.reserve(n);
    Utf16ToUtf8(s, n, [&out](char c) { out.push_back(c); });
    return out;
}

} // namespace utf
