#pragma once
// Percent-encoding of narrow URL texts: every byte outside the printable ASCII
// range or in the table of unsafe characters becomes "%" and two upper-case
// hexadecimal digits.

#include <cstddef>

class UrlEscaper
{
public:
    UrlEscaper();
    virtual ~UrlEscaper() = default;

    // True for the table's characters and for every byte below 33 or above 122
    // (taken as signed, so every byte from 0x80 up as well).
    bool IsUnsafe(char c) const;

    // Length of the escaped form without its terminator: 3 per unsafe character, 1 per other.
    int EscapedLength(const char* text) const;

    // Writes the escaped form with its terminator into buffer, which holds bufferSize
    // characters; outLength receives the length written. A buffer too small for
    // EscapedLength + 1 characters is left holding an empty text and the result is false.
    bool Escape(const char* text, char* buffer, size_t bufferSize, int* outLength = nullptr) const;

private:
    size_t unsafeLength_;
};

// Writes "%" and the byte's two upper-case hexadecimal digits and a terminator
// into out (4 characters); always true.
bool EscapeUrlChar(char c, char* out);
