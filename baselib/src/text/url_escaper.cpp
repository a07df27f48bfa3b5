#include "baselib/text/url_escaper.h"

#include <cstring>

namespace
{
const char kUnsafe[] = "\"<>%\\^[]`+$,@:;/!#?=&'";
const char kHexDigits[] = "0123456789ABCDEF";
} // namespace

UrlEscaper::UrlEscaper() : unsafeLength_(strlen(kUnsafe)) {}

bool UrlEscaper::IsUnsafe(char c) const
{
    const signed char value = static_cast<signed char>(c);
    if (value < 33 || value > 122)
        return true;
    return memchr(kUnsafe, c, unsafeLength_) != nullptr;
}

bool EscapeUrlChar(char c, char* out)
{
    const unsigned value = static_cast<unsigned char>(c);
    out[0] = '%';
    out[1] = kHexDigits[value >> 4];
    out[2] = kHexDigits[value & 0xF];
    out[3] = '\0';
    return true;
}

int UrlEscaper::EscapedLength(const char* text) const
{
    int length = 0;
    for (const char* p = text; p && *p; ++p)
        length += IsUnsafe(*p) ? 3 : 1;
    return length;
}

bool UrlEscaper::Escape(const char* text, char* buffer, size_t bufferSize, int* outLength) const
{
    if (outLength)
        *outLength = 0;
    if (!buffer || bufferSize == 0)
        return false;
    buffer[0] = '\0';
    const size_t needed = static_cast<size_t>(EscapedLength(text)) + 1;
    if (needed > bufferSize)
        return false;
    char* out = buffer;
    for (const char* p = text; p && *p; ++p)
    {
        if (IsUnsafe(*p))
        {
            EscapeUrlChar(*p, out);
            out += 3;
        }
        else
        {
            *out++ = *p;
        }
    }
    *out = '\0';
    if (outLength)
        *outLength = static_cast<int>(out - buffer);
    return true;
}
