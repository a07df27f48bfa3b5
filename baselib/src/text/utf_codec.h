// Private UTF-8 / UTF-16 codecs shared by the formatter and the string
// conversions. Decoding is strict: a malformed sequence, an overlong form, an
// encoded surrogate or a lone surrogate gives U+FFFD, and no byte or unit past
// the end of the input is read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utf
{

constexpr char32_t kReplacement = 0xFFFD;

// One code point from [p, end); p moves past what was used (at least one unit).
inline char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        extra = 1;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F; // no encoded surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    }
    else
        return kReplacement;
    for (int k = 0; k < extra; ++k)
    {
        if (p == end)
            return kReplacement;
        const unsigned char b = *p;
        if (k == 0 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return kReplacement; // the offending byte starts the next sequence
        cp = (cp << 6) | (b & 0x3F);
        ++p;
    }
    return cp;
}

// One code point from [p, end), pairing surrogates.
inline char32_t DecodeUtf16(const char16_t*& p, const char16_t* end)
{
    const char16_t u = *p++;
    if (u < 0xD800 || u > 0xDFFF)
        return u;
    if (u <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF)
    {
        const char16_t low = *p++;
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
}

template <class Put> void EncodeUtf8(char32_t cp, Put&& put)
{
    if (cp < 0x80)
        put(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        put(static_cast<char>(0xC0 | (cp >> 6)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        put(static_cast<char>(0xE0 | (cp >> 12)));
        put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        put(static_cast<char>(0xF0 | (cp >> 18)));
        put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

template <class Put> void EncodeUtf16(char32_t cp, Put&& put)
{
    if (cp < 0x10000)
        put(static_cast<char16_t>(cp));
    else
    {
        cp -= 0x10000;
        put(static_cast<char16_t>(0xD800 + (cp >> 10)));
        put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Whole-text conversions into any sink taking one unit.
template <class Put> void Utf8ToUtf16(const char* s, std::size_t n, Put&& put)
{
    auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* end = p + n;
    while (p < end)
        EncodeUtf16(DecodeUtf8(p, end), put);
}

template <class Put> void Utf16ToUtf8(const char16_t* s, std::size_t n, Put&& put)
{
    const char16_t* end = s + n;
    while (s < end)
        EncodeUtf8(DecodeUtf16(s, end), put);
}

} // namespace utf
