/*
 * Splits text into containers of CSTRING and joins such containers into one text. The fill
 * functions clear their target first and leave the splitting to SplitString, so earlier contents
 * are lost.
 */
#include "baselib/config/cstring_lists.h"

namespace
{

template <class CONTAINER> CSTRING Join(const CONTAINER& items, const char* separator)
{
    CSTRING out;
    for (const CSTRING& item : items)
    {
        // Tests the text so far, not the position: "", "a", "b" joins to "a,b" with no leading
        // comma, while "a", "", "b" gives "a,,b".
        if (!out.IsEmpty())
            out += separator;
        out += item;
    }
    return out;
}

} // namespace

int CountFields(const CSTRING& text, const char* separators, bool keepEmpty)
{
    std::vector<CSTRING> fields;
    SplitString(fields, text, separators, keepEmpty);
    return int(fields.size());
}

void FillFromSplit(std::list<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty)
{
    out.clear();
    SplitString(out, text, separators, keepEmpty);
}

void FillFromSplit(std::vector<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty)
{
    out.clear();
    // Splits the text once just to count, so the vector can take its memory in one go.
    out.reserve(size_t(CountFields(text, separators, keepEmpty)));
    SplitString(out, text, separators, keepEmpty);
}

void FillFromSplit(std::set<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty)
{
    out.clear();
    SplitString(out, text, separators, keepEmpty);
}

int FindString(const std::vector<CSTRING>& items, const CSTRING& text, int first)
{
    // A negative first searches from the beginning; one past the end finds nothing.
    for (size_t i = first < 0 ? 0 : size_t(first); i < items.size(); ++i)
        if (items[i] == text)
            return int(i);
    return -1;
}

CSTRING JoinStrings(const std::list<CSTRING>& items, const char* separator)
{
    return Join(items, separator);
}

CSTRING JoinStrings(const std::vector<CSTRING>& items, const char* separator)
{
    return Join(items, separator);
}

CSTRING JoinStrings(const std::set<CSTRING>& items, const char* separator)
{
    return Join(items, separator);
}
