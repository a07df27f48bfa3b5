// The XML reader's tokenizer: the next token of the text.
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

using namespace xml_detail;

// Returns one token per call and moves the read position past it. Leading blanks are skipped
// first, and mTokenStart keeps where the token proper begins. A value is set just for Text and
// Quoted tokens. A Clear token is only recognised: the position stays on its opener, and the
// caller must find the closer and move on.
XmlParser::TOKEN XmlParser::Next(U16View& value, const CLEAR_KIND** clear)
{
    while (mPos < mText.size() && IsBlank(mText[mPos]))
        ++mPos;
    mTokenStart = mPos;
    if (mPos >= mText.size())
        return TOKEN::End;
    const U16View rest = mText.substr(mPos);
    // Tested before the single characters, so an opener that begins with '<' is not returned as a
    // plain tag start.
    for (const CLEAR_KIND& kind : kClearKinds)
        if (rest.substr(0, std::char_traits<char16_t>::length(kind.open)) == kind.open)
        {
            *clear = &kind;
            return TOKEN::Clear;
        }
    const char16_t c = rest[0];
    if (c == u'"' || c == u'\'')
    {
        const std::size_t close = rest.find(c, 1);
        const std::size_t lt = rest.find(u'<', 1);
        // A '<' before the partner cancels the quoting: "a<b" has '<' at 2 and the quote at 4, so
        // it is read as text up to the '<'.
        if (close != U16View::npos && (lt == U16View::npos || lt > close))
        {
            value = rest.substr(1, close - 1);
            mPos += close + 1;
            return TOKEN::Quoted;
        }
    }
    else if (c == u'/' && rest.size() > 1 && rest[1] == u'>')
    {
        mPos += 2;
        return TOKEN::ShortEnd;
    }
    else if (c == u'<')
    {
        if (rest.size() > 1 && rest[1] == u'/')
        {
            mPos += 2;
            return TOKEN::EndTag;
        }
        if (rest.size() > 1 && rest[1] == u'?')
        {
            mPos += 2;
            return TOKEN::DeclStart;
        }
        mPos += 1;
        return TOKEN::TagStart;
    }
    else if (c == u'=')
    {
        mPos += 1;
        return TOKEN::Equals;
    }
    else if (c == u'>')
    {
        mPos += 1;
        return TOKEN::Close;
    }
    // An ordinary text (a quote without its partner starts one too).
    std::size_t n = 1;
    while (n < rest.size())
    {
        const char16_t d = rest[n];
        if (IsBlank(d) || d == u'<' || d == u'>' || d == u'=' ||
            (d == u'/' && n + 1 < rest.size() && rest[n + 1] == u'>'))
            break;
        ++n;
    }
    value = rest.substr(0, n);
    mPos += n;
    return TOKEN::Text;
}
