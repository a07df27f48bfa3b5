/*
 * Compares, searches and takes apart text held as a pointer and a length, without copying
 * characters. The cutting methods return views into the same text, so that text has to outlive
 * them. SplitAt uses Find and Substr to take one name off the front of a path, and ToInt reads the
 * number inside such a name.
 */
#include "baselib/datamodel/name_view.h"

#include <algorithm>

// Orders by bytes, then by length when one text begins the other. "ab" against "abcd" gives -2, so
// callers should rely on the sign alone.
int NAME_VIEW::Compare(NAME_VIEW other) const
{
    const int32_t common = std::min(mLength, other.mLength);
    if (common > 0)
    {
        const int c = std::memcmp(mText, other.mText, size_t(common));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return mLength - other.mLength;
}

int32_t NAME_VIEW::Find(const char* text, int32_t start, int32_t textLength) const
{
    if (start < 0 || start > mLength || textLength < 0)
        return -1;
    if (textLength == 0)
        return start < mLength ? start : -1;
    for (int32_t i = start; i <= mLength - textLength; ++i)
        if (std::memcmp(mText + i, text, size_t(textLength)) == 0)
            return i;
    return -1;
}

// Characters before the first digit are passed over, except that a minus is noted: "@-2" gives -2.
// Blanks are skipped even between digits. Without a digit, out keeps its value.
bool NAME_VIEW::ToInt(int32_t& out) const
{
    // 32-bit arithmetic that wraps, as the number has no overflow check.
    uint32_t value = 0;
    bool negative = false;
    bool minusSeen = false;
    bool digitSeen = false;
    for (int32_t i = 0; i < mLength; ++i)
    {
        const char c = mText[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            continue;
        if (c >= '0' && c <= '9')
        {
            value = value * 10u + uint32_t(c - '0');
            digitSeen = true;
            continue;
        }
        if (digitSeen)
            break;
        if (c == '-' && !minusSeen)
        {
            minusSeen = true;
            negative = true;
        }
    }
    if (!digitSeen)
        return false;
    out = int32_t(negative ? 0u - value : value);
    return true;
}

int32_t NAME_VIEW::SubstrLength(int32_t position, int32_t length) const
{
    if (position < 0 || position >= mLength || length <= 0)
        return 0;
    // Subtracting avoids position + length, which could overflow for a huge length.
    return std::min(length, mLength - position);
}

NAME_VIEW NAME_VIEW::Substr(int32_t position, int32_t length) const
{
    const int32_t n = SubstrLength(position, length);
    return n == 0 ? NAME_VIEW() : NAME_VIEW(mText + position, n);
}

void NAME_VIEW::SplitAt(char c, NAME_VIEW& head, NAME_VIEW& rest) const
{
    const char s[1] = {c};
    const int32_t dot = Find(s, 0, 1);
    if (dot < 0)
    {
        head = *this;
        rest = NAME_VIEW();
        return;
    }
    head = NAME_VIEW(mText, dot);
    rest = Substr(dot + 1);
}
