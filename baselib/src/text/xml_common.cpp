// The XML reader's parser options, tables and character entities.
#include "baselib/text/char_helpers.h"
#include "baselib/text/xml_parser.h"
#include "xml_parser_detail.h"

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/crash_log.h"
#include "baselib/platform/platform.h"
#include "baselib/text/wide_case.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace xml_detail
{

// "<!DOCTYPE" closes with "]>" when an internal subset comes first.
const CLEAR_KIND kClearKinds[5] = {
    {u"<![CDATA[", u"]]>"}, {u"<!DOCTYPE", u">"},        {u"<!--", u"-->"},
    {u"<PRE>", u"</PRE>"},  {u"<Script>", u"</Script>"},
};
const char16_t* const kDoctypeSubsetClose = u"]>";

// One set of options for the whole process, starting from the defaults in OPTIONS.
// XmlNode::SetParserOptions writes it.
OPTIONS g_Options;

namespace
{

struct ENTITY
{
    const char16_t* text;
    char16_t c;
};
// Read in both directions: DecodeEntities matches text, EncodeEntities matches c. Each c should
// appear once, because the encoder keeps the last match.
const ENTITY kEntities[] = {{u"&amp;", u'&'},  {u"&lt;", u'<'},    {u"&gt;", u'>'},
                            {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&nbsp;", u'\u00A0'}};

void AppendCodePoint(U16& out, uint32_t cp)
{
    if (cp < 0x10000)
        out += static_cast<char16_t>(cp);
    else
    {
        // Splits the code point into a surrogate pair. For 0x1F600 the rest is 0xF600, which gives
        // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

} // namespace

// Decodes the entities of text; false (error 12) for a bad numeric reference.
// A "&" that starts no known entity is kept as written.
bool DecodeEntities(U16View text, U16& out, std::size_t& errorOffset)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c != u'&')
        {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'#')
        {
            std::size_t j = i + 2;
            int base = 10;
            if (j < text.size() && (text[j] == u'x' || text[j] == u'X'))
            {
                base = 16;
                ++j;
            }
            uint32_t value = 0;
            std::size_t digits = 0;
            for (; j < text.size() && text[j] != u';'; ++j, ++digits)
            {
                const int d = CheckedHexDigitValue(text[j]);
                // The range is tested before the next digit is added, so value * 16 + 15 never
                // exceeds 0x10FFFFF and cannot wrap. A digit that goes too far is caught by the
                // next round or by the test after the loop.
                if (d < 0 || d >= base || value > 0x10FFFF)
                {
                    errorOffset = i;
                    return false;
                }
                value = value * base + d;
            }
            // Refuses a reference without its ";", one without digits such as "&#;", and a last
            // digit that pushed value out of range.
            if (j >= text.size() || digits == 0 || value > 0x10FFFF)
            {
                errorOffset = i;
                return false;
            }
            AppendCodePoint(out, value);
            // j stands on the ";", and the loop's own ++i steps past it.
            i = j;
            continue;
        }
        bool known = false;
        for (const ENTITY& e : kEntities)
        {
            const U16View name(e.text);
            // Case is ignored, so "&LT;" decodes like "&lt;".
            if (text.size() - i >= name.size() && EqualNoCase(text.substr(i, name.size()), name))
            {
                out += e.c;
                // Decoded output is not scanned again: "&amp;lt;" becomes "&lt;" and stays so.
                i += name.size() - 1;
                known = true;
                break;
            }
        }
        if (!known)
            out += c;
    }
    return true;
}

// Appends to out without clearing it first, unlike DecodeEntities.
void EncodeEntities(U16View text, U16& out)
{
    for (const char16_t c : text)
    {
        const ENTITY* hit = nullptr;
        for (const ENTITY& e : kEntities)
            if (e.c == c)
                hit = &e;
        if (hit)
            out += hit->text;
        else
            out += c;
    }
}

} // namespace xml_detail
