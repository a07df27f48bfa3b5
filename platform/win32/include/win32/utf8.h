#pragma once
// The one UTF-8 codec of the tree. Decoding is strict: an overlong form (also
// the C0 and C1 leads), an encoded surrogate (so CESU-8 pairs too), a code
// point above U+10FFFF, a lead from F5 up, a stray continuation byte or a
// sequence cut off is malformed. A malformed stretch gives one U+FFFD per
// maximal ill-formed part, and the byte that broke a sequence starts the next
// one. Text is valid exactly when it decodes without a replacement. No byte or
// unit past the end of the input is read. Encoding turns a lone surrogate into
// U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>

namespace utf
{

constexpr char32_t kReplacement = 0xFFFD;
// What NextUtf8 answers for a malformed stretch; never a code point.
constexpr char32_t kMalformed = 0xFFFFFFFF;

// One code point from [p, end), or kMalformed; p moves past what was used (at
// least one byte). p must be before end.
inline char32_t NextUtf8(const unsigned char*& p, const unsigned char* end)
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
            lo = 0xA0; // shorter forms are overlong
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
            hi = 0x8F; // nothing above U+10FFFF
    }
    else
        return kMalformed;
    for (int k = 0; k < extra; ++k)
    {
        if (p == end)
            return kMalformed;
        const unsigned char b = *p;
        if (k == 0 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return kMalformed;
        cp = (cp << 6) | (b & 0x3F);
        ++p;
    }
    return cp;
}

// As NextUtf8, with U+FFFD for a malformed stretch.
inline char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    const char32_t cp = NextUtf8(p, end);
    return cp == kMalformed ? kReplacement : cp;
}

// One code point from [p, end), pairing surrogates; a lone one gives U+FFFD.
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

// True when [s, s + n) decodes without a replacement.
bool IsValid(const char* s, std::size_t n);
// The whole text converted.
std::u16string ToUtf16(const char* s, std::size_t n);
std::string ToUtf8(const char16_t* s, std::size_t n);

} // namespace utf
