/*
 * Cuts UTF-16 text into tokens and offers small helpers to check, compare and rewrite such text.
 * Tokens are malloc copies handed to a TOKEN_LIST, which may refuse one; the copy is then freed
 * here. MakeTokenList builds a new list through SplitTokens, while CountTokens applies the same
 * token rule without storing anything. The functions that rewrite text return a new WSTRING and
 * leave their input as it was.
 */
#include "baselib/text/wide_text.h"

#include <cstdlib>
#include <cstring>

#include "baselib/text/wchar16.h"
#include "baselib/text/wide_case.h"
#include "utf_codec.h"

namespace
{

bool IsSeparator(char16_t c, const char16_t* separators)
{
    // Without a separator set nothing separates, so the whole text is one token.
    if (separators == nullptr)
        return false;
    for (const char16_t* s = separators; *s != 0; ++s)
        if (*s == c)
            return true;
    return false;
}

// A malloc copy of n units of text.
char16_t* DupRange(const char16_t* text, size_t n)
{
    auto* copy = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

// Hands copy to the list; a copy the list cannot take is freed.
bool AddToken(TOKEN_LIST& list, char16_t* copy)
{
    // The callers pass the result of an allocation unchecked; a failed one surfaces here as an
    // exception.
    if (copy == nullptr)
        throw std::bad_alloc();
    if (list.Add(copy) < 0)
    {
        std::free(copy);
        return false;
    }
    return true;
}

} // namespace

bool IsValidUtf8(const char* bytes, int count)
{
    // A negative count must be caught before the cast, which would turn it into a huge size.
    if (count < 0 || (bytes == nullptr && count > 0))
        return false;
    return utf::IsValid(bytes, static_cast<std::size_t>(count));
}

bool IsValidUtf8(const char* text)
{
    return text != nullptr && IsValidUtf8(text, int(std::strlen(text)));
}

// Null stays null; otherwise the caller frees the copy, and a null result means out of memory.
char16_t* DupWideString(const char16_t* text)
{
    return text == nullptr ? nullptr : DupRange(text, wcslen(text));
}

// Runs a small state machine in which state 3 is final and means rejected. "-1.5" goes 1, 1, 2, 2
// and passes; "1-2" reaches 3 at the minus, and "1.2.3" at the second point. Other characters
// leave the state alone, and empty text passes.
bool IsNumberText(const WSTRING& text)
{
    // Rows: states 0-3; columns: digit, '-', '.'.
    static const int kNext[4][3] = {{1, 1, 2}, {1, 3, 2}, {2, 3, 3}, {3, 3, 3}};
    int state = 0;
    const char16_t* p = text.c_str();
    for (int i = 0; i < text.GetLength(); ++i)
    {
        const char16_t c = p[i];
        if (c >= u'0' && c <= u'9')
            state = kNext[state][0];
        else if (c == u'-')
            state = kNext[state][1];
        else if (c == u'.')
            state = kNext[state][2];
    }
    return state != 3;
}

// A qsort-style comparer: a and b point at the list's string pointers, not at the text. Null
// counts as length 0 and so sorts to the end.
int CompareByLengthDescending(const void* a, const void* b)
{
    const char16_t* x = *static_cast<const char16_t* const*>(a);
    const char16_t* y = *static_cast<const char16_t* const*>(b);
    const size_t lx = x != nullptr ? wcslen(x) : 0;
    const size_t ly = y != nullptr ? wcslen(y) : 0;
    return lx < ly ? 1 : (lx > ly ? -1 : 0);
}

int CompareNarrowNoCase(const void* a, const void* b)
{
    const char* x = *static_cast<const char* const*>(a);
    const char* y = *static_cast<const char* const*>(b);
    // Null compares equal to an empty string.
    return _stricmp(x != nullptr ? x : "", y != nullptr ? y : "");
}

// Appends to whatever list already holds. Runs of separators yield no empty tokens. outIndex, if
// given, receives the position of the first token of this call that the list accepted, or -1.
void SplitTokens(TOKEN_LIST& list, const char16_t* text, const char16_t* separators, int sortMode,
                 bool lowerCase, int* outIndex)
{
    const char16_t* first = nullptr; // the first token of this call, as stored
    if (text != nullptr)
    {
        const char16_t* p = text;
        while (*p != 0)
        {
            if (IsSeparator(*p, separators))
            {
                ++p;
                continue;
            }
            const char16_t* start = p;
            while (*p != 0 && !IsSeparator(*p, separators))
                ++p;
            char16_t* token = DupRange(start, size_t(p - start));
            if (token != nullptr && lowerCase)
                for (char16_t* c = token; *c != 0; ++c)
                    *c = ToLowerWide(*c);
            const char16_t* stored = token;
            // stored may be used only after AddToken returns true, as a refused copy is already
            // freed.
            if (AddToken(list, token) && first == nullptr)
                first = stored;
        }
    }
    // Copy the first token's text: sorting moves the item it lives in.
    char16_t* remembered = outIndex != nullptr && first != nullptr ? DupWideString(first) : nullptr;
    // Sorts the entire list, including items from before this call.
    if (sortMode == 1)
        list.Sort(&CompareByLengthDescending);
    if (outIndex == nullptr)
        return;
    *outIndex = -1;
    if (remembered == nullptr)
        return;
    // Searches by text from the back, so among equal items the last one wins. If "a bbb a" is
    // split at blanks into an empty list that takes all three, sorting gives bbb, a, a and the
    // index is 2.
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list[i] != nullptr && wcscmp(list[i], remembered) == 0)
        {
            *outIndex = i;
            break;
        }
    std::free(remembered);
}

TOKEN_LIST_HOLDER MakeTokenList(const char16_t* text, const char16_t* separators, int sortMode,
                                bool lowerCase, int* outIndex)
{
    auto holder = std::make_unique<TOKEN_LIST>(1);
    if (separators != nullptr)
    {
        SplitTokens(*holder, text, separators, sortMode, lowerCase, outIndex);
        return holder;
    }
    // Without separators the text becomes a single item as written: lowerCase and sortMode play no
    // part, and an empty text is added too.
    if (text != nullptr)
        AddToken(*holder, DupWideString(text));
    if (outIndex != nullptr)
        *outIndex = holder->IsEmpty() ? -1 : 0;
    return holder;
}

int CountTokens(const char16_t* text, const char16_t* separators)
{
    if (text == nullptr)
        return 0;
    int count = 0;
    bool inToken = false;
    for (const char16_t* p = text; *p != 0; ++p)
    {
        const bool sep = IsSeparator(*p, separators);
        // Counts the step from separator to token, so ",a,,b" split at commas gives 2.
        if (!sep && !inToken)
            ++count;
        inToken = !sep;
    }
    return count;
}

// Null equals empty, and the result is exactly -1, 0 or 1.
int CompareIgnoringMarkers(const char16_t* a, const char16_t* b)
{
    static const char16_t kEmpty[] = {0};
    if (a == nullptr)
        a = kEmpty;
    if (b == nullptr)
        b = kEmpty;
    for (;;)
    {
        // Both sides skip their markers before each comparison, including those just before the
        // terminator, so "a^b" equals "ab" and "ab^" equals "ab".
        while (*a == u'^' || *a == WIDE_TEXT_MARKER)
            ++a;
        while (*b == u'^' || *b == WIDE_TEXT_MARKER)
            ++b;
        const int diff = int(*a) - int(*b);
        if (diff != 0 || *b == 0)
            return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
        ++a;
        ++b;
    }
}

WSTRING RemoveMarkers(const WSTRING& text)
{
    WSTRING result;
    const char16_t* p = text.c_str();
    const int n = text.GetLength();
    int start = 0;
    // Runs to n inclusive so that the stretch after the last marker is appended too. Unlike
    // CompareIgnoringMarkers, '^' is kept here.
    for (int i = 0; i <= n; ++i)
        if (i == n || p[i] == WIDE_TEXT_MARKER)
        {
            result.Append(p + start, i - start);
            start = i + 1;
        }
    return result;
}

WSTRING GroupDigits(const WSTRING& text, char16_t separator)
{
    const int n = text.GetLength();
    if (n <= 2)
        return text;
    const char16_t* p = text.c_str();
    std::u16string grouped;
    grouped.reserve(size_t(n) + size_t(n) / 3);
    for (int i = 0; i < n; ++i)
    {
        // n % 3 is the length of the short leading group. For "1234567" it is 1, so separators go
        // in before indexes 1 and 4, giving "1,234,567" with a comma. The i > 0 test prevents a
        // leading separator when n is a multiple of 3.
        if (i > 0 && i % 3 == n % 3)
            grouped.push_back(separator);
        grouped.push_back(p[i]);
    }
    return WSTRING(grouped.data(), int(grouped.size()));
}

WSTRING ReplaceChar(const WSTRING& text, char16_t c, const WSTRING& replacement)
{
    const char16_t* p = text.c_str();
    const int n = text.GetLength();
    std::u16string result;
    result.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
    {
        // Inserted text is not scanned again, so replacement may itself contain c; an empty one
        // deletes each c.
        if (p[i] == c)
            result.append(replacement.c_str(), size_t(replacement.GetLength()));
        else
            result.push_back(p[i]);
    }
    return WSTRING(result.data(), int(result.size()));
}
