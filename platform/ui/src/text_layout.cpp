/*
 * Turns a text into measured lines: prefix marks go first, tabs are widened on request, then the
 * text is cut at line ends and, with DT_WORDBREAK, each paragraph is wrapped to the width. Every
 * line passes through Emit, which also keeps layout.widest current. Widths come solely from the
 * caller's measure callback, and the result holds at least one line even for empty text.
 */
#include "ui/text_layout.h"

namespace ui_text
{
namespace
{
std::u16string StripPrefixes(std::u16string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        // "Save &As" becomes "Save As" and "R&&D" becomes "R&D"; a single mark at the very end is
        // dropped.
        if (s[i] == u'&')
        {
            if (i + 1 < s.size() && s[i + 1] == u'&')
            {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

void Emit(LAYOUT& layout, std::u16string text, const MEASURE& measure)
{
    LINE line{std::move(text), 0};
    line.width = line.text.empty() ? 0 : measure(line.text);
    layout.widest = std::max(layout.widest, line.width);
    layout.lines.push_back(std::move(line));
}

void BreakParagraph(LAYOUT& layout, std::u16string_view para, int width, const MEASURE& measure)
{
    // Tokens: a word with the spaces before it; leading spaces of the paragraph stay with the first word.
    std::size_t pos = 0;
    auto nextToken = [&](std::u16string_view& spaces, std::u16string_view& word)
    {
        std::size_t s = pos;
        while (pos < para.size() && para[pos] == u' ')
            ++pos;
        std::size_t w = pos;
        while (pos < para.size() && para[pos] != u' ')
            ++pos;
        spaces = para.substr(s, w - s);
        word = para.substr(w, pos - w);
        // True even if only spaces were left; the word is then empty, which the caller tests for.
        return s < para.size();
    };
    std::u16string_view spaces, word;
    if (!nextToken(spaces, word))
    {
        Emit(layout, std::u16string(), measure);
        return;
    }
    // The first word is placed without measuring, so a word wider than the limit overflows on its
    // own line instead of being split.
    std::u16string line(spaces);
    line += word;
    while (nextToken(spaces, word))
    {
        if (word.empty())
            break; // trailing spaces end the paragraph and are not shown at a line end
        std::u16string candidate = line;
        candidate += spaces;
        candidate += word;
        // The whole candidate is measured, not the sum of its parts. At one unit per character and
        // width 10, "aaa bbb cccc" gives "aaa bbb" (7), since adding " cccc" makes 12.
        if (measure(candidate) <= width)
            line = std::move(candidate);
        else
        {
            Emit(layout, std::move(line), measure);
            // The spaces before the word are dropped at the break.
            line = std::u16string(word);
        }
    }
    Emit(layout, std::move(line), measure);
}
} // namespace

LAYOUT LayoutText(std::u16string_view text, int width, UINT format, const MEASURE& measure)
{
    std::u16string s = (format & DT_NOPREFIX) ? std::u16string(text) : StripPrefixes(text);
    if (format & DT_EXPANDTABS)
    {
        std::u16string expanded;
        // A tab becomes eight spaces whatever its column.
        for (char16_t c : s)
            expanded += c == u'\t' ? std::u16string(8, u' ') : std::u16string(1, c);
        s = std::move(expanded);
    }
    LAYOUT layout;
    if (format & DT_SINGLELINE)
    {
        // Line ends vanish without a space in their place: "one\r\ntwo" becomes "onetwo".
        std::u16string one;
        for (char16_t c : s)
            if (c != u'\r' && c != u'\n')
                one += c;
        Emit(layout, std::move(one), measure);
        return layout;
    }
    std::size_t start = 0;
    // Runs one past the end so that a last paragraph without a line end is emitted too.
    for (std::size_t i = 0; i <= s.size(); ++i)
    {
        if (i < s.size() && s[i] != u'\r' && s[i] != u'\n')
            continue;
        std::u16string_view para(s.data() + start, i - start);
        if (format & DT_WORDBREAK)
            BreakParagraph(layout, para, width, measure);
        else
            Emit(layout, std::u16string(para), measure);
        // CR LF counts as one end, while a lone CR or LF also ends a line.
        if (i < s.size() && s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
        if (i + 1 >= s.size())
            break; // a final line end opens no further line
    }
    if (layout.lines.empty())
        Emit(layout, std::u16string(), measure);
    return layout;
}
} // namespace ui_text
