/*
 * Copies a text to a new string and puts "***" where it finds secret values. A single pass from
 * left to right tries three cases at each position: the user part of an address, a bearer token,
 * and a known name followed by a separator and a value. Text that fits none of them is copied as
 * it is. The helpers only measure: they return lengths and end positions, and RedactSecrets alone
 * moves the position and writes the output.
 */
#include "baselib/text/secret_filter.h"

#include <cstring>

namespace
{

// Matched as the start of a name, so "pass" also covers "password". Entries must be lower case,
// since only the text is lowered, and must start with a name character: otherwise RedactSecrets
// would find an empty name and never advance.
constexpr std::string_view kNames[] = {"pass",    "pwd",    "secret",     "token",  "session",
                                       "cookie",  "auth",   "credential", "apikey", "api_key",
                                       "api-key", "cipher", "private"};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The caller must keep at within the text, as the unsigned subtraction would wrap beyond it.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view lowerWord)
{
    if (text.size() - at < lowerWord.size())
        return false;
    for (size_t k = 0; k < lowerWord.size(); ++k)
        if (Lower(text[at + k]) != lowerWord[k])
            return false;
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view lowerWord)
{
    for (size_t at = 0; at + lowerWord.size() <= text.size(); ++at)
        if (StartsWithNoCase(text, at, lowerWord))
            return true;
    return false;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Blanks within a line.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool IsSpace(char c)
{
    return IsBlank(c) || c == '\n';
}

// Where an unquoted value ends.
bool EndsValue(char c)
{
    // A NUL character ends the value too, because strchr also matches the terminator of its set.
    return IsSpace(c) || std::strchr("&;,\"'<>", c) != nullptr;
}

// The length of the separator at at ("=", ":", ">", "%3D", "%3A"), 0 for none.
size_t SeparatorAt(std::string_view text, size_t at)
{
    if (at >= text.size())
        return 0;
    if (text[at] == '=' || text[at] == ':' || text[at] == '>')
        return 1;
    return StartsWithNoCase(text, at, "%3d") || StartsWithNoCase(text, at, "%3a") ? 3 : 0;
}

// The end of the value that starts at start after the separator sep.
size_t ValueEnd(std::string_view text, size_t start, char sep, bool wholeLine)
{
    size_t end = start;
    // Tested before the quotes, so quotes and semicolons inside such a line do not end the value
    // early.
    if (wholeLine)
    {
        while (end < text.size() && text[end] != '\n')
            ++end;
        return end;
    }
    if (start < text.size() && (text[start] == '"' || text[start] == '\''))
    {
        const char quote = text[start];
        // Opened as \" (a quoted text inside a quoted text) it closes at the
        // next quote; otherwise a backslash escapes the character after it.
        const bool escapedOpen = start > 0 && text[start - 1] == '\\';
        end = start + 1;
        // A value ends with its line: a backslash does not carry it over.
        while (end < text.size() && text[end] != quote && text[end] != '\n')
            end +=
                !escapedOpen && text[end] == '\\' && end + 1 < text.size() && text[end + 1] != '\n' ? 2 : 1;
        return std::min(end, text.size());
    }
    // After ">" the value is element text, which may contain spaces, so only the next tag or the
    // line end stops it.
    if (sep == '>')
    {
        while (end < text.size() && text[end] != '<' && text[end] != '\n')
            ++end;
        return end;
    }
    while (end < text.size() && !EndsValue(text[end]))
        ++end;
    return end;
}

} // namespace

std::string RedactSecrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        // An address's user part: between "://" and the last "@" of its authority.
        if (text.compare(i, 3, "://") == 0)
        {
            size_t end = i + 3;
            while (end < text.size() && !IsSpace(text[end]) && std::strchr("/?#\"'<>", text[end]) == nullptr)
                ++end;
            const size_t at = text.substr(0, end).rfind('@');
            out += "://";
            if (at != std::string_view::npos && at > i + 3)
            {
                out += "***";
                i = at;
            }
            else
                i += 3;
            continue;
        }
        // "Bearer <token>" wherever it stands.
        if (StartsWithNoCase(text, i, "bearer") && i + 6 < text.size() && IsBlank(text[i + 6]))
        {
            size_t start = i + 6;
            while (start < text.size() && IsBlank(text[start]))
                ++start;
            size_t end = start;
            while (end < text.size() && !IsSpace(text[end]))
                ++end;
            out.append(text.substr(i, start - i));
            if (end > start)
                out += "***";
            i = end;
            continue;
        }
        bool named = false;
        for (std::string_view name : kNames)
            named = named || StartsWithNoCase(text, i, name);
        if (!named)
        {
            out += text[i++];
            continue;
        }
        // The name runs from the match, not from the start of the word: in "my_token=abc" the
        // "my_" is already copied and the name is "token".
        size_t nameEnd = i;
        while (nameEnd < text.size() && IsNameChar(text[nameEnd]))
            ++nameEnd;
        // Steps over a closing quote, so that in "password": "abc" the colon is still found. A
        // line feed stops the search.
        size_t j = nameEnd;
        while (j < text.size() && (IsBlank(text[j]) || text[j] == '"' || text[j] == '\'' || text[j] == '\\'))
            ++j;
        const size_t separator = SeparatorAt(text, j);
        if (separator == 0)
        {
            // Copying the whole name at once keeps its remaining part from being matched again.
            out.append(text.substr(i, nameEnd - i));
            i = nameEnd;
            continue;
        }
        const char sep = separator == 3 ? '=' : text[j];
        const std::string_view name = text.substr(i, nameEnd - i);
        // Such headers hold several parts with spaces and semicolons between them, so the rest of
        // the line is hidden. After ">" the line may hold other elements, so the value ends at the
        // next tag.
        const bool wholeLine = sep != '>' && (ContainsNoCase(name, "auth") || ContainsNoCase(name, "cookie"));
        j += separator;
        while (j < text.size() && (IsBlank(text[j]) || text[j] == '\\'))
            ++j;
        const size_t end = ValueEnd(text, j, sep, wholeLine);
        // A quoted value keeps its quotes.
        const size_t start = !wholeLine && j < end && (text[j] == '"' || text[j] == '\'') ? j + 1 : j;
        out.append(text.substr(i, start - i));
        if (end > start)
            out += "***";
        // Scanning goes on at the character that ended the value, so it is kept: "pwd=abc;x"
        // becomes "pwd=***;x".
        i = end;
    }
    return out;
}
