/*
 * Converts RTF to an HTML page in one pass. Run hands characters to the group, control word and
 * text handlers, and decoded characters end up in Emit, where the current group's State decides
 * whether they are shown, dropped or collected. Formatting words only change State; the span is
 * written when the next visible character arrives. A paragraph grows in m_para until EndParagraph
 * moves it to m_out. A field's instruction group must close before its result begins, because
 * closing it yields the URL the link opens with.
 */
#include "ui/rtf.h"

#include "baselib/buffers/string_tmpl.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Deeper groups than this share the state of the deepest one kept, so hostile nesting costs no memory.
constexpr int kMaxDepth = 64;

struct Colour
{
    int r = 0, g = 0, b = 0;
    // Becomes true with the first component given. An entry without one produces no colour in the
    // output.
    bool set = false;
};

enum class Dest
{
    Text,    // shown
    Skip,    // an ignored destination (font table, pictures, "\*" groups, ...)
    Colours, // the colour table
    FieldInstruction,
    FieldResult,
};

// Open copies this for a new group and Close drops the copy, so changes made inside a group end
// with it.
struct State
{
    bool bold = false, italic = false, underline = false;
    int halfPoints = 0; // 0: the control's own size
    int colour = 0;     // index into the colour table; 0 is the automatic colour
    int skipAfterUnicode = 1;
    Dest dest = Dest::Text;
    int field = -1; // the field this group belongs to
};

// The instruction is collected character by character, and url is worked out from it when the
// instruction group closes.
struct Field
{
    std::u16string instruction;
    std::u16string url;
};

bool IsLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

void AppendAscii(std::u16string& out, const char* s)
{
    while (*s)
        out.push_back(char16_t(*s++));
}

void AppendNumber(std::u16string& out, int v)
{
    AppendAscii(out, std::to_string(v).c_str());
}

// Also used for the href attribute, where an unescaped quote would end the value early.
void AppendEscaped(std::u16string& out, std::u16string_view text)
{
    for (char16_t c : text)
    {
        switch (c)
        {
        case u'&':
            AppendAscii(out, "&amp;");
            break;
        case u'<':
            AppendAscii(out, "&lt;");
            break;
        case u'>':
            AppendAscii(out, "&gt;");
            break;
        case u'"':
            AppendAscii(out, "&quot;");
            break;
        default:
            out.push_back(c);
        }
    }
}

// The URL of a HYPERLINK field instruction: its first quoted argument, or its first word.
std::u16string HyperlinkUrl(const std::u16string& instruction)
{
    std::u16string_view s(instruction);
    const auto start = s.find_first_not_of(u" \t");
    if (start == std::u16string_view::npos)
        return {};
    s.remove_prefix(start);
    constexpr std::u16string_view kWord = u"HYPERLINK";
    if (s.substr(0, kWord.size()) != kWord)
        return {};
    s.remove_prefix(kWord.size());
    const auto first = s.find_first_not_of(u" \t");
    if (first == std::u16string_view::npos)
        return {};
    s.remove_prefix(first);
    if (s.front() == u'"')
    {
        s.remove_prefix(1);
        // Without a closing quote, find returns npos and the rest of the instruction is taken.
        // HYPERLINK "a b" x gives a b.
        return std::u16string(s.substr(0, s.find(u'"')));
    }
    return std::u16string(s.substr(0, s.find_first_of(u" \t")));
}

class Reader
{
public:
    explicit Reader(std::u16string_view in) : m_in(in) {}

    std::u16string Run()
    {
        m_stack.reserve(kMaxDepth);
        // This outermost state is never popped, so Cur() has an element to return even when braces
        // do not match.
        m_stack.push_back(State{});
        while (m_pos < m_in.size())
        {
            const char16_t c = m_in[m_pos++];
            if (c == u'{')
                Open();
            else if (c == u'}')
                Close();
            else if (c == u'\\')
                ControlWord();
            else if (c == u'\r' || c == u'\n')
                continue;
            else
                Char(c);
        }
        // Text after the last \par is still written. Passing false avoids adding an empty
        // paragraph when nothing is left.
        EndParagraph(false);
        return m_out;
    }

private:
    State& Cur() { return m_stack.back(); }

    void Open()
    {
        // The depth counts every group, while the stack stops at 64 states. Close needs the true
        // depth to know which groups pushed one.
        ++m_depth;
        if (m_depth < kMaxDepth)
            m_stack.push_back(Cur());
        m_groupStart = true;
    }

    void Close()
    {
        if (m_depth == 0)
            return; // a stray brace: the rest is still read at the outer level
        // This is a copy, because the state is still needed after the pop has destroyed the
        // original.
        const State closing = Cur();
        // The test mirrors the one in Open. A group at depth 64 pushed nothing and pops nothing,
        // and the one around it at depth 63 pops its own state.
        if (m_depth < kMaxDepth && m_stack.size() > 1)
            m_stack.pop_back();
        --m_depth;
        // Inner groups inherit the destination, so the URL is worked out only on leaving the
        // outermost instruction group.
        if (closing.dest == Dest::FieldInstruction && Cur().dest != Dest::FieldInstruction &&
            closing.field >= 0)
            m_fields[std::size_t(closing.field)].url =
                HyperlinkUrl(m_fields[std::size_t(closing.field)].instruction);
        if (closing.dest == Dest::FieldResult && Cur().dest != Dest::FieldResult && m_linkOpen)
            CloseLink();
        m_groupStart = false;
    }

    int ReadNumber(bool& has)
    {
        bool negative = false;
        if (m_pos < m_in.size() && m_in[m_pos] == u'-')
        {
            negative = true;
            ++m_pos;
        }
        std::int64_t v = 0;
        has = false;
        while (m_pos < m_in.size() && m_in[m_pos] >= u'0' && m_in[m_pos] <= u'9')
        {
            has = true;
            // Later digits are consumed but not added, so the value stays at or below 999999999
            // and fits an int.
            if (v < 100000000)
                v = v * 10 + (m_in[m_pos] - u'0');
            ++m_pos;
        }
        // A minus sign without digits is no parameter, so it is handed back and read as text.
        if (!has && negative)
            --m_pos;
        return int(negative ? -v : v);
    }

    void ControlWord()
    {
        if (m_pos >= m_in.size())
            return;
        const char16_t c = m_in[m_pos];
        if (!IsLetter(c))
        {
            ++m_pos;
            ControlSymbol(c);
            m_groupStart = false;
            return;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos]) && m_pos - start < 32)
            ++m_pos;
        std::u16string word(m_in.substr(start, m_pos - start));
        bool hasNumber = false;
        const int n = ReadNumber(hasNumber);
        // One space ends the control word and belongs to it. Further spaces are text.
        if (m_pos < m_in.size() && m_in[m_pos] == u' ')
            ++m_pos;
        Apply(word, hasNumber, n);
        m_groupStart = false;
    }

    void ControlSymbol(char16_t c)
    {
        switch (c)
        {
        case u'\\':
        case u'{':
        case u'}':
            Char(c);
            break;
        case u'~':
            Char(u'\u00A0');
            break;
        case u'_':
            Char(u'\u2011');
            break;
        case u'\'':
        {
            const int hi = m_pos < m_in.size() ? HexValue(m_in[m_pos]) : -1;
            const int lo = m_pos + 1 < m_in.size() ? HexValue(m_in[m_pos + 1]) : -1;
            // Without two hex digits only the quote is consumed, and what follows is read as
            // ordinary text.
            if (hi < 0 || lo < 0)
                break;
            m_pos += 2;
            if (m_unicodeSkip > 0)
            {
                --m_unicodeSkip;
                break;
            }
            // For \'41 this is 4 * 16 + 1 = 65, the letter A. A byte that does not convert to
            // exactly one character shows nothing.
            const char byte = char(hi * 16 + lo);
            const WSTRING w = AnsiToWide(&byte, 1);
            if (w.GetLength() == 1)
                Emit(w.c_str()[0]);
            break;
        }
        case u'*':
            // The mark counts only straight after the opening brace. A known destination such as
            // fldinst that follows it sets dest again, so its group is still read.
            if (m_groupStart)
                Cur().dest = Dest::Skip;
            break;
        case u'\r':
        case u'\n':
            EndParagraph(true);
            break;
        default:
            break; // "\-" and other symbols show nothing
        }
    }

    void Apply(const std::u16string& w, bool has, int n)
    {
        State& s = Cur();
        // A switch without a number, or with any but zero, turns the attribute on: \b and \b1
        // start bold, \b0 ends it.
        const bool on = !has || n != 0;
        if (w == u"par" || w == u"sect")
            EndParagraph(true);
        else if (w == u"line")
            Emit(u'\u2028');
        else if (w == u"tab")
            Emit(u'\t');
        else if (w == u"b")
            s.bold = on;
        else if (w == u"i")
            s.italic = on;
        else if (w == u"ul")
            s.underline = on;
        else if (w == u"ulnone")
            s.underline = false;
        else if (w == u"fs")
            s.halfPoints = has ? std::clamp(n, 0, 400) : 0;
        else if (w == u"cf")
            s.colour = std::max(0, n);
        else if (w == u"plain")
        {
            s.bold = s.italic = s.underline = false;
            s.halfPoints = 0;
            s.colour = 0;
        }
        else if (w == u"pard")
            m_align = 0;
        else if (w == u"ql" || w == u"qj")
            m_align = 0;
        else if (w == u"qc")
            m_align = 1;
        else if (w == u"qr")
            m_align = 2;
        else if (w == u"uc")
            s.skipAfterUnicode = std::clamp(n, 0, 8);
        else if (w == u"u" && has)
        {
            // The parameter is a signed 16-bit number, so larger code units arrive negative:
            // -10179 becomes 55357, the first half of a surrogate pair.
            Emit(char16_t(n < 0 ? n + 65536 : n));
            m_unicodeSkip = s.skipAfterUnicode;
            return;
        }
        else if (w == u"bin" && has)
            m_pos = std::min(m_in.size(), m_pos + std::size_t(std::max(0, n)));
        else if (w == u"emdash")
            Emit(u'\u2014');
        else if (w == u"endash")
            Emit(u'\u2013');
        else if (w == u"bullet")
            Emit(u'\u2022');
        else if (w == u"lquote")
            Emit(u'\u2018');
        else if (w == u"rquote")
            Emit(u'\u2019');
        else if (w == u"ldblquote")
            Emit(u'\u201C');
        else if (w == u"rdblquote")
            Emit(u'\u201D');
        else if (w == u"colortbl")
        {
            s.dest = Dest::Colours;
            m_colours.clear();
            // The table starts with one open entry and each semicolon opens another. In
            // \colortbl;\red255; the first semicolon leaves entry 0 unset, so \red fills entry 1,
            // which \cf1 selects.
            m_colours.emplace_back();
        }
        else if (s.dest == Dest::Colours && (w == u"red" || w == u"green" || w == u"blue"))
        {
            Colour& c = m_colours.back();
            const int v = std::clamp(n, 0, 255);
            (w == u"red" ? c.r : w == u"green" ? c.g : c.b) = v;
            c.set = true;
        }
        else if (w == u"field")
        {
            m_fields.emplace_back();
            // An index is kept rather than a pointer, because the vector may move its elements as
            // fields are added. Inner groups inherit it.
            s.field = int(m_fields.size()) - 1;
        }
        else if (w == u"fldinst")
            s.dest = s.field >= 0 ? Dest::FieldInstruction : Dest::Skip;
        else if (w == u"fldrslt")
        {
            if (s.field >= 0)
            {
                s.dest = Dest::FieldResult;
                // If the instruction gave no URL, no link is opened and the result appears as
                // plain text.
                OpenLink(m_fields[std::size_t(s.field)].url);
            }
        }
        else if (w == u"fonttbl" || w == u"stylesheet" || w == u"info" || w == u"pict" || w == u"object" ||
                 w == u"header" || w == u"footer" || w == u"headerl" || w == u"headerr" || w == u"footerl" ||
                 w == u"footerr" || w == u"footnote" || w == u"listtable" || w == u"listoverridetable" ||
                 w == u"themedata" || w == u"colorschememapping" || w == u"latentstyles" ||
                 w == u"datastore" || w == u"xmlnstbl" || w == u"generator" || w == u"rsidtbl")
            s.dest = Dest::Skip;
    }

    void Char(char16_t c)
    {
        // Fallback characters are counted off before any decoding, so they never reach Emit.
        if (m_unicodeSkip > 0)
        {
            --m_unicodeSkip;
            return;
        }
        // The text arrives as bytes widened one to one: bytes above 127 are in the ANSI code page.
        if (c >= 0x80 && c <= 0xFF)
        {
            const char byte = char(c);
            const WSTRING w = AnsiToWide(&byte, 1);
            if (w.GetLength() == 1)
                c = w.c_str()[0];
        }
        Emit(c);
    }

    void Emit(char16_t c)
    {
        // A character that gets this far ends any skipping that is still pending.
        m_unicodeSkip = 0;
        State& s = Cur();
        switch (s.dest)
        {
        case Dest::Skip:
            return;
        case Dest::Colours:
            if (c == u';')
                m_colours.emplace_back();
            return;
        case Dest::FieldInstruction:
            // The instruction is capped at 2048 characters, and the rest is dropped.
            if (s.field >= 0 && m_fields[std::size_t(s.field)].instruction.size() < 2048)
                m_fields[std::size_t(s.field)].instruction.push_back(c);
            return;
        case Dest::Text:
        case Dest::FieldResult:
            break;
        }
        // A new span starts only when the format really differs, so control words with no effect
        // on it add no markup.
        if (m_para.empty() || !SameFormat(s))
            StartRun(s);
        if (c == u'\u2028')
            AppendAscii(m_para, "<br/>");
        else
            AppendEscaped(m_para, std::u16string_view(&c, 1));
    }

    bool SameFormat(const State& s) const
    {
        return m_runOpen && s.bold == m_run.bold && s.italic == m_run.italic &&
               s.underline == m_run.underline && s.halfPoints == m_run.halfPoints && s.colour == m_run.colour;
    }

    void CloseRun()
    {
        if (m_runOpen)
            AppendAscii(m_para, "</span>");
        m_runOpen = false;
    }

    void StartRun(const State& s)
    {
        CloseRun();
        AppendAscii(m_para, "<span style=\"");
        AppendAscii(m_para, s.bold ? "font-weight:bold;" : "font-weight:normal;");
        if (s.italic)
            AppendAscii(m_para, "font-style:italic;");
        if (s.underline)
            AppendAscii(m_para, "text-decoration:underline;");
        if (s.halfPoints > 0)
        {
            AppendAscii(m_para, "font-size:");
            // Whole points come first and an odd half-point follows as ".5": 25 gives 12.5pt.
            AppendNumber(m_para, s.halfPoints / 2);
            AppendAscii(m_para, s.halfPoints % 2 ? ".5pt;" : "pt;");
        }
        // An index outside the table or an unset entry writes no colour, which leaves the
        // control's own text colour in effect.
        if (s.colour > 0 && std::size_t(s.colour) < m_colours.size() && m_colours[std::size_t(s.colour)].set)
        {
            const Colour& c = m_colours[std::size_t(s.colour)];
            // The text takes 14 characters and a terminator. The components were clamped to 0 to
            // 255, so each fits two hex digits.
            char buf[24];
            std::snprintf(buf, sizeof buf, "color:#%02x%02x%02x;", c.r, c.g, c.b);
            AppendAscii(m_para, buf);
        }
        AppendAscii(m_para, "\">");
        m_run = s;
        m_runOpen = true;
    }

    void OpenLink(const std::u16string& url)
    {
        // HTML links cannot be nested, so one inside an open link is ignored. Its text joins the
        // outer link.
        if (m_linkOpen || url.empty())
            return;
        // The span must end before the anchor begins, or the two elements would overlap instead of
        // nesting.
        CloseRun();
        AppendAscii(m_para, "<a href=\"");
        AppendEscaped(m_para, url);
        AppendAscii(m_para, "\">");
        m_linkOpen = true;
    }

    void CloseLink()
    {
        CloseRun();
        AppendAscii(m_para, "</a>");
        m_linkOpen = false;
    }

    // Writes the paragraph read so far; an empty one still counts when the text asked for it with \par.
    void EndParagraph(bool explicitEnd)
    {
        // Remembered here because CloseLink clears the flag, and the link may have to be opened
        // again below.
        const bool link = m_linkOpen;
        if (link)
            CloseLink();
        CloseRun();
        if (!m_para.empty() || explicitEnd)
        {
            // pre-wrap keeps tabs and repeated spaces, which HTML would otherwise collapse into
            // one.
            AppendAscii(m_out, "<p style=\"margin:0;white-space:pre-wrap\" align=\"");
            // The alignment is read when the paragraph ends, so the last alignment word in it
            // decides.
            AppendAscii(m_out, m_align == 1 ? "center" : m_align == 2 ? "right" : "left");
            AppendAscii(m_out, "\">");
            m_out += m_para;
            AppendAscii(m_out, "</p>\n");
        }
        m_para.clear();
        // A link that spans paragraphs goes on in the next one.
        if (link && Cur().field >= 0)
            OpenLink(m_fields[std::size_t(Cur().field)].url);
    }

    // Only a view, so the caller's text has to outlive the reader.
    std::u16string_view m_in;
    std::size_t m_pos = 0;
    int m_depth = 0;
    bool m_groupStart = false;
    int m_unicodeSkip = 0;
    // Held here and not in State, so closing a group does not restore the earlier alignment.
    int m_align = 0;
    std::vector<State> m_stack;
    std::vector<Colour> m_colours;
    std::vector<Field> m_fields;
    std::u16string m_out, m_para;
    // The format of the open span, meaningful only while m_runOpen is true.
    State m_run;
    bool m_runOpen = false;
    bool m_linkOpen = false;
};
} // namespace

bool ui_rtf::LooksLikeRtf(std::u16string_view text)
{
    // The mark must stand at the very start, so text with a leading space is taken as plain. Text
    // shorter than five characters simply fails to match.
    return text.substr(0, 5) == u"{\\rtf";
}

std::u16string ui_rtf::RtfToHtml(std::u16string_view rtf)
{
    std::u16string body = Reader(rtf).Run();
    std::u16string html;
    AppendAscii(html, "<html><body>");
    html += body;
    AppendAscii(html, "</body></html>");
    return html;
}
