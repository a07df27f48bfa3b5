// NAME_VIEW: a name given as {pointer to the first character, length}, not
// owned and not necessarily terminated. Every model lookup by name takes one.
#pragma once

#include <cstdint>
#include <cstring>

#include "baselib/buffers/string_tmpl.h"

class NAME_VIEW
{
public:
    NAME_VIEW() = default;
    // A null text is the empty name.
    NAME_VIEW(const char* text) : mText(text), mLength(text != nullptr ? int32_t(std::strlen(text)) : 0) {}
    NAME_VIEW(const char* text, int32_t length)
        : mText(text), mLength(text != nullptr && length > 0 ? length : 0)
    {
    }
    // Views the string's characters; the string must outlive the view.
    NAME_VIEW(const CSTRING& text) : NAME_VIEW(text.c_str(), int32_t(text.GetLength())) {}

    const char* data() const { return mText; }
    int32_t length() const { return mLength; }
    bool empty() const { return mLength == 0; }
    char operator[](int32_t i) const { return mText[i]; }

    // Byte-wise over the common length, then the difference of the lengths:
    // 0 means the same bytes and length; a prefix sorts first.
    int Compare(const char* text) const { return Compare(NAME_VIEW(text)); }
    int Compare(NAME_VIEW other) const;
    bool operator==(NAME_VIEW other) const { return Compare(other) == 0; }

    // The first position at or after start where text[0, textLength) occurs,
    // or -1. An empty text is found at start when start lies inside the view.
    int32_t Find(const char* text, int32_t start, int32_t textLength) const;

    // Reads a decimal number (see the tests for the grammar): white space is
    // skipped anywhere, a '-' before the first digit negates, the first other
    // character after a digit ends it. False, out untouched, without a digit.
    bool ToInt(int32_t& out) const;

    // The length of the substring (position, length): 0 at or past the end,
    // otherwise the smaller of length and the characters left.
    int32_t SubstrLength(int32_t position, int32_t length) const;
    // The substring (position, length), cut as SubstrLength says.
    NAME_VIEW Substr(int32_t position, int32_t length = INT32_MAX) const;

    // The text before the first character c and the text after it; without c
    // the whole view and an empty rest.
    void SplitAt(char c, NAME_VIEW& head, NAME_VIEW& rest) const;

    CSTRING ToString() const { return CSTRING(mText, mLength); }

private:
    const char* mText = nullptr;
    int32_t mLength = 0;
};
