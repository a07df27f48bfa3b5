/*
 * Builds display strings for the side bar and checks the form of web addresses. The functions work
 * on their arguments alone and return a new value, so calls need no order. Text is scanned one
 * UTF-16 unit at a time, which is enough because the signs looked for are single units.
 */
#include "pages/sidebar/sidebar_texts.h"

std::u16string ReplaceFirstArgument(const std::u16string& pattern, const std::u16string& value)
{
    for (size_t i = 0; i + 1 < pattern.size(); ++i)
    {
        if (pattern[i] != u'%')
            continue;
        if (pattern[i + 1] == u'%')
        {
            // Skips both signs, so in "%%s" the s is not taken for an argument; the pair stays
            // doubled in the result.
            ++i;
            continue;
        }
        size_t length = 0;
        if (pattern[i + 1] == u's')
            length = 2;
        else if (i + 2 < pattern.size() && pattern[i + 1] == u'l' && pattern[i + 2] == u's')
            length = 3;
        if (length != 0)
            return pattern.substr(0, i) + value + pattern.substr(i + length);
    }
    return pattern + u" " + value;
}

std::u16string PlainCaptionText(const std::u16string& name)
{
    std::u16string out;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (name[i] == u'\u200B')
            continue;
        out.push_back(name[i] == u'^' ? u'\u02C6' : name[i]);
        if (name[i] == u'{' && i + 1 < name.size() && name[i + 1] == u':')
            out.push_back(u'\u2060');
    }
    return out;
}

std::u16string JoinTexts(const std::vector<std::u16string>& parts, const std::u16string& separator)
{
    std::u16string out;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i != 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

bool IsPlainWebAddress(const std::u16string& url)
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    auto startsWith = [&](const std::u16string& prefix)
    {
        if (url.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
        {
            if (lower(url[i]) != prefix[i])
                return false;
        }
        return true;
    };
    const size_t host = startsWith(u"https://") ? 8 : startsWith(u"http://") ? 7 : 0;
    if (host == 0 || host >= url.size() || url[host] == u'/')
        return false;
    for (char16_t c : url)
    {
        if (c <= u' ' || c == 0x7F || c == u'"' || c == u'\'' || c == u'<' || c == u'>')
            return false;
    }
    return true;
}
