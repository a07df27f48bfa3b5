#include "baselib/text/xml_parser.h"
#include "baselib/text/char_helpers.h"

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/crash_log.h"
#include "baselib/platform/platform.h"
#include "baselib/text/wide_case.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

using U16 = std::u16string;
using U16View = std::u16string_view;

namespace
{
struct CLEAR_KIND
{
    const char16_t* open;
    const char16_t* close;
};
// "<!DOCTYPE" closes with "]>" when an internal subset comes first.
const CLEAR_KIND kClearKinds[] = {
    {u"<![CDATA[", u"]]>"}, {u"<!DOCTYPE", u">"},        {u"<!--", u"-->"},
    {u"<PRE>", u"</PRE>"},  {u"<Script>", u"</Script>"},
};
const char16_t* const kDoctypeSubsetClose = u"]>";

struct ENTITY
{
    const char16_t* text;
    char16_t c;
};
const ENTITY kEntities[] = {{u"&amp;", u'&'},  {u"&lt;", u'<'},    {u"&gt;", u'>'},
                            {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&nbsp;", u'\u00A0'}};

struct OPTIONS
{
    int encoding = 1;
    bool guessWide = true;
    bool dropWhiteSpace = true;
    bool removeComments = true;
};
OPTIONS g_Options;

bool IsBlank(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

bool EqualNoCase(U16View a, U16View b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLowerWide(a[i]) != ToLowerWide(b[i]))
            return false;
    return true;
}

bool EqualNoCase(U16View a, const char16_t* b)
{
    return b != nullptr && EqualNoCase(a, U16View(b));
}

U16View Trim(U16View s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

void AppendCodePoint(U16& out, uint32_t cp)
{
    if (cp < 0x10000)
        out += static_cast<char16_t>(cp);
    else
    {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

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
                if (d < 0 || d >= base || value > 0x10FFFF)
                {
                    errorOffset = i;
                    return false;
                }
                value = value * base + d;
            }
            if (j >= text.size() || digits == 0 || value > 0x10FFFF)
            {
                errorOffset = i;
                return false;
            }
            AppendCodePoint(out, value);
            i = j;
            continue;
        }
        bool known = false;
        for (const ENTITY& e : kEntities)
        {
            const U16View name(e.text);
            if (text.size() - i >= name.size() && EqualNoCase(text.substr(i, name.size()), name))
            {
                out += e.c;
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
} // namespace

// A text in a malloc block of its own: its address stays put while the arrays
// around it grow or shrink, so callers may name a text by its pointer, and a
// caller's malloc block is taken over as it is.
class XML_TEXT
{
public:
    XML_TEXT() = default;
    explicit XML_TEXT(U16View text) { Assign(text); }
    XML_TEXT(const XML_TEXT& other)
    {
        if (other.mText)
            Assign(other);
    }
    XML_TEXT(XML_TEXT&& other) noexcept : mText(other.mText), mLength(other.mLength)
    {
        other.mText = nullptr;
        other.mLength = 0;
    }
    XML_TEXT& operator=(const XML_TEXT& other)
    {
        if (this != &other)
            *this = XML_TEXT(other);
        return *this;
    }
    XML_TEXT& operator=(XML_TEXT&& other) noexcept
    {
        std::swap(mText, other.mText);
        std::swap(mLength, other.mLength);
        return *this;
    }
    XML_TEXT& operator=(U16View text) { return *this = XML_TEXT(text); }
    ~XML_TEXT() { std::free(mText); }

    // Owns text (a malloc block, or null) from now on.
    static XML_TEXT Adopt(char16_t* text)
    {
        XML_TEXT t;
        t.mText = text;
        t.mLength = text ? std::char_traits<char16_t>::length(text) : 0;
        return t;
    }

    const char16_t* c_str() const { return mText ? mText : u""; }
    std::size_t size() const { return mLength; }
    bool empty() const { return mLength == 0; }
    operator U16View() const { return U16View(c_str(), mLength); }

    XML_TEXT& operator+=(U16View more)
    {
        auto* grown =
            static_cast<char16_t*>(std::realloc(mText, (mLength + more.size() + 1) * sizeof(char16_t)));
        if (!grown)
            return *this; // out of memory: the text stays as it was
        std::memcpy(grown + mLength, more.data(), more.size() * sizeof(char16_t));
        mText = grown;
        mLength += more.size();
        mText[mLength] = 0;
        return *this;
    }

private:
    void Assign(U16View text)
    {
        mText = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
        mLength = mText ? text.size() : 0;
        if (mText)
        {
            std::memcpy(mText, text.data(), mLength * sizeof(char16_t));
            mText[mLength] = 0;
        }
    }

    char16_t* mText = nullptr;
    std::size_t mLength = 0;
};

struct XmlNodeData
{
    struct ATTRIBUTE
    {
        XML_TEXT name;
        XML_TEXT value;
        bool hasValue = false;
    };
    struct CLEAR
    {
        XML_TEXT value;
        const char16_t* open;
        const char16_t* close;
    };
    enum
    {
        kChild = 0,
        kText = 2,
        kClear = 3
    };

    U16 name;
    bool hasName = false;
    bool isDeclaration = false;
    XmlNodeData* parent = nullptr; // not a reference; cleared when the parent goes
    std::vector<XmlNode> children;
    std::vector<XML_TEXT> texts;
    std::vector<CLEAR> clears;
    std::vector<ATTRIBUTE> attributes;
    std::vector<int> order;
    int refCount = 1;

    ~XmlNodeData() { Clear(); }

    static void Write(const XmlNodeData* d, int level, bool format, U16& out);
    static XmlNodeData* Of(const XmlNode& node) { return node.mData; }

    void Clear()
    {
        for (XmlNode& child : children)
            if (child.mData)
                child.mData->parent = nullptr;
        children.clear();
        texts.clear();
        clears.clear();
        attributes.clear();
        order.clear();
    }

    static void Release(XmlNodeData* d)
    {
        if (d && --d->refCount == 0)
            delete d;
    }

    int InsertOrder(int kind, int index, int position)
    {
        // Entries after the new one's index of the same kind move up.
        for (int& entry : order)
            if ((entry & 3) == kind && (entry >> 2) >= index)
                entry += 4;
        if (position < 0 || position > static_cast<int>(order.size()))
            position = static_cast<int>(order.size());
        order.insert(order.begin() + position, index * 4 + kind);
        return position;
    }
    void RemoveOrder(int kind, int index)
    {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == index * 4 + kind)
            {
                order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        for (int& entry : order)
            if ((entry & 3) == kind && (entry >> 2) > index)
                entry -= 4;
    }
    // The index of the kind's element at the given order position, else -1.
    static int Count(const std::vector<int>& order, int kind, int upTo)
    {
        int n = 0;
        for (int i = 0; i < upTo && i < static_cast<int>(order.size()); ++i)
            if ((order[i] & 3) == kind)
                ++n;
        return n;
    }

    // The order position of the kind's index-th element, or -1.
    int PositionOf(int kind, int index) const
    {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == index * 4 + kind)
                return static_cast<int>(i);
        return -1;
    }
    // The index of the text or clear whose value is at the given address, or -1.
    int IndexOfText(const char16_t* text) const
    {
        for (std::size_t i = 0; text && i < texts.size(); ++i)
            if (texts[i].c_str() == text)
                return static_cast<int>(i);
        return -1;
    }
    int IndexOfClear(const char16_t* value) const
    {
        for (std::size_t i = 0; value && i < clears.size(); ++i)
            if (clears[i].value.c_str() == value)
                return static_cast<int>(i);
        return -1;
    }

    XmlNodeData* AddChild(U16 childName, bool declaration, int position)
    {
        auto* child = new XmlNodeData;
        child->name = std::move(childName);
        child->hasName = true;
        child->isDeclaration = declaration;
        child->parent = this;
        const int index = position < 0 ? static_cast<int>(children.size()) : Count(order, kChild, position);
        children.insert(children.begin() + index, XmlNode(child));
        InsertOrder(kChild, index, position);
        return child;
    }
    void AddText(XML_TEXT text, int position)
    {
        const int index = position < 0 ? static_cast<int>(texts.size()) : Count(order, kText, position);
        texts.insert(texts.begin() + index, std::move(text));
        InsertOrder(kText, index, position);
    }
    void AddClear(XML_TEXT value, const char16_t* open, const char16_t* close, int position)
    {
        const int index = position < 0 ? static_cast<int>(clears.size()) : Count(order, kClear, position);
        clears.insert(clears.begin() + index, CLEAR{std::move(value), open, close});
        InsertOrder(kClear, index, position);
    }
};

XmlNode::XmlNode(XmlNodeData* data) : mData(data) {}
XmlNode::XmlNode(const XmlNode& other) : mData(other.mData)
{
    if (mData)
        ++mData->refCount;
}
XmlNode& XmlNode::operator=(const XmlNode& other)
{
    if (other.mData)
        ++other.mData->refCount;
    XmlNodeData::Release(mData);
    mData = other.mData;
    return *this;
}
XmlNode::~XmlNode()
{
    XmlNodeData::Release(mData);
}

const XmlNode& XmlNode::EmptyNode()
{
    static const XmlNode empty;
    return empty;
}

const char16_t* XmlErrorText(int code)
{
    static const char16_t* const kTexts[] = {
        u"No error",
        u"Warning: Unmatched end tag",
        u"Warning: No XML tag found",
        u"Error: No XML data",
        u"Error: Missing start tag name",
        u"Error: Missing end tag name",
        u"Error: Unmatched end tag",
        u"Error: Unmatched clear tag end",
        u"Error: Unexpected token found",
        u"Error: No elements found",
        u"Error: File not found",
        u"Error: First Tag not found",
        u"Error: Unknown character entity",
        u"Error: Character code above 255 is forbidden in MultiByte char mode.",
        u"Error: unable to convert between WideChar and MultiByte chars",
        u"Error: unable to open file for writing",
        u"Error: cannot write into file",
        u"Warning: Base64-string length is not a multiple of 4",
        u"Error: Base64-string contains an illegal character",
        u"Warning: Base64-string is truncated",
        u"Error: Base64 decode output buffer is too small",
    };
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return u"Unknown";
    return kTexts[code];
}

void XmlNode::SetParserOptions(int encoding, bool guessWideText, bool dropWhiteSpace, bool removeComments)
{
    if (encoding != 0)
        g_Options.encoding = encoding;
    g_Options.guessWide = guessWideText;
    g_Options.dropWhiteSpace = dropWhiteSpace;
    g_Options.removeComments = removeComments;
}

// ---------------------------------------------------------------- parsing

class XmlParser
{
public:
    explicit XmlParser(U16View text) : mText(text) {}

    enum class STATUS
    {
        Closed,    // the element ended
        EndTag,    // an end tag for an element further up
        EndOfText, // the text ran out
        Failed
    };

    STATUS ParseElement(XmlNodeData* node, bool insideTag, int depth);

    int mError = eXMLErrorNone;
    std::size_t mErrorPos = 0;
    U16 mEndTagName;

private:
    enum class TOKEN
    {
        End,
        Clear,
        Quoted,
        ShortEnd,  // "/>"
        TagStart,  // "<"
        EndTag,    // "</"
        DeclStart, // "<?"
        Equals,
        Close, // ">"
        Text
    };

    TOKEN Next(U16View& value, const CLEAR_KIND** clear);
    void Fail(int code, std::size_t pos)
    {
        if (mError == eXMLErrorNone || mError == eXMLErrorUnmatchedEndTagWarning)
        {
            mError = code;
            mErrorPos = pos;
        }
    }
    void Warn(std::size_t pos)
    {
        if (mError == eXMLErrorNone)
        {
            mError = eXMLErrorUnmatchedEndTagWarning;
            mErrorPos = pos;
        }
    }
    bool FlushContent(XmlNodeData* node, std::size_t from, std::size_t to);
    bool AddAttribute(XmlNodeData* node, U16View name, const U16View* value, std::size_t pos);

    U16View mText;
    std::size_t mPos = 0;
    std::size_t mTokenStart = 0; // where the last token began, after blanks
};

XmlParser::TOKEN XmlParser::Next(U16View& value, const CLEAR_KIND** clear)
{
    while (mPos < mText.size() && IsBlank(mText[mPos]))
        ++mPos;
    mTokenStart = mPos;
    if (mPos >= mText.size())
        return TOKEN::End;
    const U16View rest = mText.substr(mPos);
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

bool XmlParser::FlushContent(XmlNodeData* node, std::size_t from, std::size_t to)
{
    if (to <= from)
        return true;
    U16View raw = mText.substr(from, to - from);
    if (g_Options.dropWhiteSpace)
    {
        raw = Trim(raw);
        if (raw.empty())
            return true;
    }
    U16 text;
    std::size_t bad = 0;
    if (!DecodeEntities(raw, text, bad))
    {
        Fail(eXMLErrorUnknownCharacterEntity, static_cast<std::size_t>(raw.data() - mText.data()) + bad);
        return false;
    }
    const std::size_t n = node->order.size();
    if (g_Options.removeComments && n >= 2 && (node->order[n - 1] & 3) == XmlNodeData::kClear &&
        (node->order[n - 2] & 3) == XmlNodeData::kText &&
        node->clears[node->order[n - 1] >> 2].open == kClearKinds[2].open)
    {
        // A comment in the middle of a text: drop it and join the text to the one before.
        const int clearIndex = node->order[n - 1] >> 2;
        node->clears.erase(node->clears.begin() + clearIndex);
        node->RemoveOrder(XmlNodeData::kClear, clearIndex);
        node->texts[node->order[n - 2] >> 2] += text;
        return true;
    }
    node->AddText(XML_TEXT(text), -1);
    return true;
}

bool XmlParser::AddAttribute(XmlNodeData* node, U16View name, const U16View* value, std::size_t pos)
{
    if (node->isDeclaration && !name.empty() && name.back() == u'?')
        name.remove_suffix(1);
    if (name.empty())
        return true;
    XmlNodeData::ATTRIBUTE attribute;
    attribute.name = name;
    if (value)
    {
        U16View v = *value;
        if (node->isDeclaration && !v.empty() && v.back() == u'?')
            v.remove_suffix(1);
        std::size_t bad = 0;
        U16 decoded;
        if (!DecodeEntities(v, decoded, bad))
        {
            Fail(eXMLErrorUnknownCharacterEntity, pos);
            return false;
        }
        attribute.value = decoded;
        attribute.hasValue = true;
    }
    node->attributes.push_back(std::move(attribute));
    return true;
}

XmlParser::STATUS XmlParser::ParseElement(XmlNodeData* node, bool insideTag, int depth)
{
    U16View value;
    const CLEAR_KIND* clear = nullptr;
    if (insideTag)
    {
        bool pending = false;
        U16View pendingName;
        for (;;)
        {
            const std::size_t tokenPos = mPos;
            const TOKEN token = Next(value, &clear);
            if (token == TOKEN::Text)
            {
                if (pending && !AddAttribute(node, pendingName, nullptr, tokenPos))
                    return STATUS::Failed;
                pending = true;
                pendingName = value;
                continue;
            }
            if (pending && token == TOKEN::Equals)
            {
                const std::size_t valuePos = mPos;
                const TOKEN v = Next(value, &clear);
                if (v != TOKEN::Text && v != TOKEN::Quoted)
                {
                    Fail(eXMLErrorUnexpectedToken, valuePos);
                    return STATUS::Failed;
                }
                if (!AddAttribute(node, pendingName, &value, valuePos))
                    return STATUS::Failed;
                pending = false;
                continue;
            }
            if (token == TOKEN::Close || token == TOKEN::ShortEnd)
            {
                if (pending && !AddAttribute(node, pendingName, nullptr, tokenPos))
                    return STATUS::Failed;
                if (token == TOKEN::ShortEnd)
                    return STATUS::Closed;
                // A declaration inside an element has no content of its own.
                if (node->isDeclaration && node->parent && node->parent->hasName)
                    return STATUS::Closed;
                break;
            }
            Fail(token == TOKEN::End ? eXMLErrorUnexpectedToken : eXMLErrorUnexpectedToken, tokenPos);
            return STATUS::Failed;
        }
    }

    std::size_t contentStart = mPos;
    for (;;)
    {
        const TOKEN token = Next(value, &clear);
        const std::size_t tokenPos = mTokenStart;
        switch (token)
        {
        case TOKEN::End:
            if (!FlushContent(node, contentStart, mText.size()))
                return STATUS::Failed;
            if (!node->isDeclaration && node->parent)
                Warn(mText.size());
            return STATUS::EndOfText;
        case TOKEN::TagStart:
        case TOKEN::DeclStart:
        {
            if (!FlushContent(node, contentStart, tokenPos))
                return STATUS::Failed;
            const std::size_t namePos = mPos;
            if (Next(value, &clear) != TOKEN::Text)
            {
                Fail(eXMLErrorMissingTagName, namePos);
                return STATUS::Failed;
            }
            if (depth + 1 > XmlNode::kMaxDepth)
            {
                Fail(eXMLErrorUnexpectedToken, tokenPos);
                return STATUS::Failed;
            }
            XmlNodeData* child = node->AddChild(U16(value), token == TOKEN::DeclStart, -1);
            const STATUS status = ParseElement(child, true, depth + 1);
            if (status == STATUS::Failed || status == STATUS::EndOfText)
                return status;
            if (status == STATUS::EndTag)
            {
                if (node->hasName && EqualNoCase(U16View(node->name), U16View(mEndTagName)))
                    return STATUS::Closed;
                return STATUS::EndTag;
            }
            contentStart = mPos;
            break;
        }
        case TOKEN::EndTag:
        {
            if (!FlushContent(node, contentStart, tokenPos))
                return STATUS::Failed;
            const std::size_t namePos = mPos;
            if (Next(value, &clear) != TOKEN::Text)
            {
                Fail(eXMLErrorMissingEndTagName, namePos);
                return STATUS::Failed;
            }
            const U16View name = value;
            if (Next(value, &clear) != TOKEN::Close)
            {
                Fail(eXMLErrorMissingEndTagName, namePos);
                return STATUS::Failed;
            }
            if (node->hasName && EqualNoCase(U16View(node->name), name))
                return STATUS::Closed;
            Warn(tokenPos);
            mEndTagName = U16(name);
            return STATUS::EndTag;
        }
        case TOKEN::Clear:
        {
            if (!FlushContent(node, contentStart, tokenPos))
                return STATUS::Failed;
            const std::size_t openLength = std::char_traits<char16_t>::length(clear->open);
            const std::size_t start = tokenPos + openLength;
            const char16_t* close = clear->close;
            if (clear == &kClearKinds[1])
            {
                const std::size_t gt = mText.find(u'>', start);
                const std::size_t lt = mText.find(u'<', start);
                if (lt != U16View::npos && (gt == U16View::npos || lt < gt))
                    close = kDoctypeSubsetClose;
            }
            const std::size_t end = mText.find(close, start);
            if (end == U16View::npos)
            {
                Fail(eXMLErrorUnmatchedEndClearTag, tokenPos);
                return STATUS::Failed;
            }
            node->AddClear(XML_TEXT(mText.substr(start, end - start)), clear->open, clear->close, -1);
            mPos = end + std::char_traits<char16_t>::length(close);
            contentStart = mPos;
            break;
        }
        default:
            break; // stray tokens are content
        }
    }
}

namespace
{
void LineAndColumn(U16View text, std::size_t pos, XmlResults& results)
{
    results.line = 1;
    results.column = 1;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i)
    {
        if (text[i] == u'\n')
        {
            ++results.line;
            results.column = 1;
        }
        else
            ++results.column;
    }
}

XmlNode FindFirstTag(const XmlNode& node, const char16_t* tag)
{
    for (int i = 0; i < node.nChildNode(); ++i)
    {
        const XmlNode child = node.GetChildNode(i);
        if (EqualNoCase(U16View(child.GetName()), U16View(tag)))
            return child;
        if (child.IsDeclaration())
        {
            const XmlNode inner = FindFirstTag(child, tag);
            if (!inner.IsEmpty())
                return inner;
        }
    }
    return XmlNode();
}
} // namespace

XmlNode XmlNode::Parse(const char16_t* text, const char16_t* firstTag, XmlResults* results)
{
    XmlResults local;
    XmlResults& r = results ? *results : local;
    r = XmlResults();
    if (text == nullptr || *text == 0)
    {
        r.error = eXMLErrorEmpty;
        return XmlNode();
    }
    const U16View view(text);
    XmlParser parser(view);
    XmlNode root(new XmlNodeData);
    const XmlParser::STATUS status = parser.ParseElement(root.mData, false, 0);
    int error = parser.mError;
    if (status == XmlParser::STATUS::EndTag)
        error = eXMLErrorUnmatchedEndTag, parser.mErrorPos = parser.mErrorPos;
    r.error = error;
    LineAndColumn(view, parser.mErrorPos, r);
    if (error != eXMLErrorNone && error != eXMLErrorUnmatchedEndTagWarning)
    {
        if (error != eXMLErrorNoXMLTagFound)
            return XmlNode();
    }
    if (root.nChildNode() == 0)
    {
        if (r.error == eXMLErrorNone)
        {
            r.error = eXMLErrorNoXMLTagFound;
            r.line = r.column = 0;
        }
    }
    else if (root.nElement() == 1)
    {
        XmlNode child = root.GetChildNode(0);
        child.mData->parent = nullptr;
        root = child;
    }
    if (r.error == eXMLErrorNone)
        r.line = r.column = 0;
    if (firstTag && !EqualNoCase(U16View(root.GetName()), U16View(firstTag)))
    {
        XmlNode found = FindFirstTag(root, firstTag);
        if (found.IsEmpty())
        {
            r.error = eXMLErrorFirstTagNotFound;
            r.line = r.column = 0;
            return XmlNode();
        }
        return found;
    }
    return root;
}

XmlNode XmlNode::LoadFile(const char* path, const char16_t* firstTag, XmlResults* results)
{
    XmlResults local;
    XmlResults& r = results ? *results : local;
    r = XmlResults();
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
    {
        r.error = eXMLErrorFileNotFound;
        return XmlNode();
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t n = 0;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    {
        if (bytes.size() + n > kMaxFileSize)
        {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(file);
    if (bytes.empty() || tooLarge)
    {
        // Nothing to read, or more than the reader holds.
        r.error = eXMLErrorEmpty;
        return XmlNode();
    }

    U16 text;
    const bool bom16 = bytes.size() >= 2 &&
                       ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xEF && bytes[1] == 0xFF));
    const bool looksWide =
        bom16 || (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[1] == 0 && bytes[0] != 0);
    if (!g_Options.guessWide || looksWide)
    {
        std::size_t start = (g_Options.guessWide && bom16) ? 2 : 0;
        for (std::size_t i = start; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    else
    {
        std::size_t start = 0;
        if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            start = 3;
        const CSTRING narrow(reinterpret_cast<const char*>(bytes.data() + start),
                             static_cast<int>(bytes.size() - start));
        const WSTRING wide =
            g_Options.encoding == 1 ? Utf8ToWide(narrow) : AnsiToWide(narrow.c_str(), narrow.length());
        text.assign(wide.c_str(), wide.length());
    }
    // A zero inside the text would end it early; it is cut there as the text's end.
    return Parse(text.c_str(), firstTag, &r);
}

XmlNode XmlNode::OpenFileOrExit(const char* path, const char16_t* firstTag)
{
    // The head of the file is read and the options set again before loading;
    // the encoding and the flags stay as they are.
    if (FILE* head = path ? std::fopen(path, "rb") : nullptr)
    {
        unsigned char bytes[200];
        const std::size_t n = std::fread(bytes, 1, sizeof bytes, head);
        std::fclose(head);
        if (n > 0)
            SetParserOptions(0, g_Options.guessWide, g_Options.dropWhiteSpace, g_Options.removeComments);
    }
    XmlResults results;
    XmlNode node = LoadFile(path, firstTag, &results);
    if (results.error == eXMLErrorNone || results.error == eXMLErrorUnmatchedEndTagWarning ||
        results.error == eXMLErrorNoXMLTagFound)
    {
        if (results.error == eXMLErrorNone)
            return node;
    }
    const WSTRING wpath = Utf8ToWide(CSTRING(path ? path : ""));
    const bool tag = results.error == eXMLErrorFirstTagNotFound;
    // The formatter cuts at 4096 characters, so a long path cannot overrun.
    const WSTRING message =
        Format(u"XML Parsing error inside file '%s'.\n%s\nAt line %i, column %i.\n%s%s%s", wpath.c_str(),
               XmlErrorText(results.error), results.line, results.column,
               tag ? u"First Tag should be '" : u"", tag && firstTag ? firstTag : u"", tag ? u"'.\n" : u"");
    PlatformMessageBox(message.c_str(), u"XML Parsing error", MB_OK | MB_ICONERROR | MB_TOPMOST);
    DEBUGTOOLS::FatalExit(255, nullptr);
    return XmlNode();
}

// ---------------------------------------------------------------- writing

namespace
{
void Tabs(U16& out, int level)
{
    out.append(static_cast<std::size_t>(level > 0 ? level : 0), u'\t');
}

} // namespace

void XmlNodeData::Write(const XmlNodeData* d, int level, bool format, U16& out)
{
    const bool hasContent = !d->order.empty();
    const int childLevel = (d->isDeclaration || !d->hasName) ? level : level + 1;
    if (d->hasName)
    {
        if (format)
            Tabs(out, level);
        out += u'<';
        if (d->isDeclaration)
            out += u'?';
        out += d->name;
        for (const XmlNodeData::ATTRIBUTE& a : d->attributes)
        {
            if (a.name.empty())
                continue;
            out += u' ';
            out += a.name;
            if (a.hasValue)
            {
                out += u"=\"";
                EncodeEntities(a.value, out);
                out += u'"';
            }
        }
        if (d->isDeclaration)
        {
            out += u"?>";
            if (format)
                out += u'\n';
        }
        else if (!hasContent)
        {
            out += u"/>";
            if (format)
                out += u'\n';
            return;
        }
        else
        {
            out += u'>';
            if (format && d->order.size() == 1 && (d->order[0] & 3) == XmlNodeData::kText)
            {
                EncodeEntities(d->texts[0], out);
                out += u"</";
                out += d->name;
                out += u">\n";
                return;
            }
            if (format)
                out += u'\n';
        }
    }
    for (const int entry : d->order)
    {
        const int index = entry >> 2;
        switch (entry & 3)
        {
        case XmlNodeData::kChild:
            Write(d->children[index].mData, childLevel, format, out);
            break;
        case XmlNodeData::kText:
            if (format)
                Tabs(out, childLevel);
            EncodeEntities(d->texts[index], out);
            if (format)
                out += u'\n';
            break;
        case XmlNodeData::kClear:
            if (format)
                Tabs(out, childLevel);
            out += d->clears[index].open;
            out += d->clears[index].value;
            out += d->clears[index].close;
            if (format)
                out += u'\n';
            break;
        default:
            break;
        }
    }
    if (d->hasName && !d->isDeclaration)
    {
        if (format)
            Tabs(out, level);
        out += u"</";
        out += d->name;
        out += u'>';
        if (format)
            out += u'\n';
    }
}

char16_t* XmlNode::ToText(bool format, int* length) const
{
    U16 out;
    if (mData)
        XmlNodeData::Write(mData, 0, format && g_Options.dropWhiteSpace, out);
    auto* buffer = static_cast<char16_t*>(std::malloc((out.size() + 1) * sizeof(char16_t)));
    if (!buffer)
        return nullptr;
    std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    if (length)
        *length = static_cast<int>(out.size());
    return buffer;
}

int XmlNode::SaveFile(const char* path, bool format) const
{
    if (!mData)
        return eXMLErrorNone;
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file)
        return eXMLErrorCannotOpenWriteFile;
    U16 text;
    const bool declarationFirst = mData->isDeclaration || (!mData->hasName && !mData->children.empty() &&
                                                           mData->children[0].IsDeclaration());
    if (!declarationFirst)
        text = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
    XmlNodeData::Write(mData, 0, format && g_Options.dropWhiteSpace, text);
    std::vector<unsigned char> bytes{0xFF, 0xFE};
    bytes.reserve(2 + text.size() * 2);
    for (const char16_t c : text)
    {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed ? eXMLErrorNone : eXMLErrorCannotWriteFile;
}

// ---------------------------------------------------------------- access

XmlNode XmlNode::CreateRoot(const char16_t* name, bool isDeclaration)
{
    auto* d = new XmlNodeData;
    d->hasName = name != nullptr;
    d->name = name ? name : u"";
    d->isDeclaration = isDeclaration;
    return XmlNode(d);
}

const char16_t* XmlNode::GetName() const
{
    return mData && mData->hasName ? mData->name.c_str() : nullptr;
}
bool XmlNode::IsDeclaration() const
{
    return mData && mData->isDeclaration;
}
XmlNode XmlNode::GetParentNode() const
{
    if (!mData || !mData->parent)
        return XmlNode();
    ++mData->parent->refCount;
    return XmlNode(mData->parent);
}
int XmlNode::nChildNode() const
{
    return mData ? static_cast<int>(mData->children.size()) : 0;
}
int XmlNode::nChildNode(const char16_t* name) const
{
    int n = 0;
    for (int i = 0; i < nChildNode(); ++i)
        if (EqualNoCase(mData->children[i].mData->name, name))
            ++n;
    return n;
}
int XmlNode::nText() const
{
    return mData ? static_cast<int>(mData->texts.size()) : 0;
}
int XmlNode::nClear() const
{
    return mData ? static_cast<int>(mData->clears.size()) : 0;
}
int XmlNode::nAttribute() const
{
    return mData ? static_cast<int>(mData->attributes.size()) : 0;
}
int XmlNode::nElement() const
{
    return mData ? static_cast<int>(mData->order.size() + mData->attributes.size()) : 0;
}
XmlNode XmlNode::GetChildNode(int i) const
{
    if (i < 0 || i >= nChildNode())
        return XmlNode();
    return mData->children[i];
}
XmlNode XmlNode::GetChildNode(const char16_t* name, int j) const
{
    int cursor = 0;
    XmlNode found;
    for (int k = 0; k <= j; ++k)
    {
        found = GetChildNode(name, &cursor);
        if (found.IsEmpty())
            break;
    }
    return found;
}
XmlNode XmlNode::GetChildNode(const char16_t* name, int* cursor) const
{
    for (int i = cursor ? *cursor : 0; i < nChildNode(); ++i)
        if (EqualNoCase(mData->children[i].mData->name, name))
        {
            if (cursor)
                *cursor = i + 1;
            return mData->children[i];
        }
    return XmlNode();
}
XmlNode XmlNode::GetChildNodeWithAttribute(const char16_t* name, const char16_t* attributeName,
                                           const char16_t* attributeValue, int* cursor) const
{
    int local = 0;
    int* at = cursor ? cursor : &local;
    for (XmlNode child = GetChildNode(name, at); !child.IsEmpty(); child = GetChildNode(name, at))
        for (const XmlNodeData::ATTRIBUTE& a : child.mData->attributes)
            if (EqualNoCase(a.name, attributeName) &&
                (attributeValue == nullptr || (a.hasValue && EqualNoCase(a.value, attributeValue))))
                return child;
    return XmlNode();
}
const char16_t* XmlNode::GetText(int i) const
{
    return i >= 0 && i < nText() ? mData->texts[i].c_str() : nullptr;
}
XmlClear XmlNode::GetClear(int i) const
{
    if (i < 0 || i >= nClear())
        return XmlClear();
    const XmlNodeData::CLEAR& c = mData->clears[i];
    return XmlClear{c.value.c_str(), c.open, c.close};
}
XmlAttribute XmlNode::GetAttribute(int i) const
{
    if (i < 0 || i >= nAttribute())
        return XmlAttribute();
    const XmlNodeData::ATTRIBUTE& a = mData->attributes[i];
    return XmlAttribute{a.name.c_str(), a.hasValue ? a.value.c_str() : nullptr};
}
const char16_t* XmlNode::GetAttributeName(int i) const
{
    return GetAttribute(i).name;
}
const char16_t* XmlNode::GetAttributeValue(int i) const
{
    return GetAttribute(i).value;
}
const char16_t* XmlNode::GetAttribute(const char16_t* name, int j) const
{
    for (int i = 0; i < nAttribute(); ++i)
        if (EqualNoCase(mData->attributes[i].name, name) && j-- == 0)
            return GetAttribute(i).value;
    return nullptr;
}
bool XmlNode::IsAttributeSet(const char16_t* name) const
{
    for (int i = 0; i < nAttribute(); ++i)
        if (EqualNoCase(mData->attributes[i].name, name))
            return true;
    return false;
}
XmlNodeContents XmlNode::Enumerate(int i) const
{
    XmlNodeContents c;
    if (!mData || i < 0 || i >= nElement())
        return c;
    if (i < nAttribute())
    {
        c.kind = 1;
        c.attribute = GetAttribute(i);
        return c;
    }
    const int entry = mData->order[i - nAttribute()];
    c.kind = entry & 3;
    if (c.kind == XmlNodeData::kChild)
        c.child = GetChildNode(entry >> 2);
    else if (c.kind == XmlNodeData::kText)
        c.text = GetText(entry >> 2);
    else
        c.clear = GetClear(entry >> 2);
    return c;
}

namespace
{
int Clamped(int i, int count)
{
    return i < 0 ? 0 : (i >= count ? count - 1 : i);
}
} // namespace

int XmlNode::PositionOfChildNode(int i) const
{
    return nChildNode() ? mData->PositionOf(XmlNodeData::kChild, Clamped(i, nChildNode())) : -1;
}
int XmlNode::PositionOfText(int i) const
{
    return nText() ? mData->PositionOf(XmlNodeData::kText, Clamped(i, nText())) : -1;
}
int XmlNode::PositionOfClear(int i) const
{
    return nClear() ? mData->PositionOf(XmlNodeData::kClear, Clamped(i, nClear())) : -1;
}
int XmlNode::PositionOfChildNode(const XmlNode& child) const
{
    for (int i = 0; child.mData && i < nChildNode(); ++i)
        if (mData->children[i].mData == child.mData)
            return PositionOfChildNode(i);
    return -1;
}
int XmlNode::PositionOfText(const char16_t* text) const
{
    const int i = mData ? mData->IndexOfText(text) : -1;
    return i < 0 ? -1 : PositionOfText(i);
}
int XmlNode::PositionOfClear(const char16_t* clearValue) const
{
    const int i = mData ? mData->IndexOfClear(clearValue) : -1;
    return i < 0 ? -1 : PositionOfClear(i);
}

// ---------------------------------------------------------------- editing

XmlNode XmlNode::AddChild(const char16_t* name, bool isDeclaration, int position)
{
    if (!mData || !name)
        return XmlNode();
    XmlNodeData* child = mData->AddChild(U16(name), isDeclaration, position);
    ++child->refCount;
    return XmlNode(child);
}

XmlNode XmlNode::AddChild(XmlNode child, int position)
{
    if (!mData || !child.mData || child.mData == mData)
        return XmlNode();
    // A node never becomes its own descendant.
    for (XmlNodeData* up = mData; up; up = up->parent)
        if (up == child.mData)
            return XmlNode();
    if (XmlNodeData* old = child.mData->parent)
    {
        for (std::size_t i = 0; i < old->children.size(); ++i)
            if (old->children[i].mData == child.mData)
            {
                const XmlNode keep = old->children[i];
                old->children.erase(old->children.begin() + static_cast<std::ptrdiff_t>(i));
                old->RemoveOrder(XmlNodeData::kChild, static_cast<int>(i));
                break;
            }
    }
    child.mData->parent = mData;
    const int index =
        position < 0 ? nChildNode() : XmlNodeData::Count(mData->order, XmlNodeData::kChild, position);
    mData->children.insert(mData->children.begin() + index, child);
    mData->InsertOrder(XmlNodeData::kChild, index, position);
    return child;
}

XmlAttribute XmlNode::AddAttribute(const char16_t* name, const char16_t* value)
{
    if (!mData || !name)
        return XmlAttribute();
    XmlNodeData::ATTRIBUTE a;
    a.name = name;
    a.hasValue = value != nullptr;
    a.value = value ? value : u"";
    mData->attributes.push_back(std::move(a));
    return GetAttribute(nAttribute() - 1);
}

const char16_t* XmlNode::AddText(const char16_t* text, int position)
{
    if (!mData || !text)
        return nullptr;
    const int index = position < 0 ? nText() : XmlNodeData::Count(mData->order, XmlNodeData::kText, position);
    mData->AddText(XML_TEXT(text), position);
    return GetText(index);
}

XmlClear XmlNode::AddClear(const char16_t* value, const char16_t* openTag, const char16_t* closeTag,
                           int position)
{
    if (!mData || !value)
        return XmlClear();
    if (!openTag)
        openTag = kClearKinds[0].open;
    if (!closeTag)
        closeTag = kClearKinds[0].close;
    const int index =
        position < 0 ? nClear() : XmlNodeData::Count(mData->order, XmlNodeData::kClear, position);
    mData->AddClear(XML_TEXT(value), openTag, closeTag, position);
    return GetClear(index);
}

XmlNode XmlNode::CreateRootTakeOver(char16_t* name, bool isDeclaration)
{
    XmlNode root = CreateRoot(name, isDeclaration);
    std::free(name); // node names are kept as copies
    return root;
}

XmlNode XmlNode::AddChildTakeOver(char16_t* name, bool isDeclaration, int position)
{
    XmlNode child = AddChild(name, isDeclaration, position);
    std::free(name);
    return child;
}

XmlAttribute XmlNode::AddAttributeTakeOver(char16_t* name, char16_t* value)
{
    if (!mData || !name)
    {
        std::free(name);
        std::free(value);
        return XmlAttribute();
    }
    XmlNodeData::ATTRIBUTE a;
    a.name = XML_TEXT::Adopt(name);
    a.hasValue = value != nullptr;
    a.value = XML_TEXT::Adopt(value);
    mData->attributes.push_back(std::move(a));
    return GetAttribute(nAttribute() - 1);
}

const char16_t* XmlNode::AddTextTakeOver(char16_t* text, int position)
{
    if (!mData || !text)
    {
        std::free(text);
        return nullptr;
    }
    const int index = position < 0 ? nText() : XmlNodeData::Count(mData->order, XmlNodeData::kText, position);
    mData->AddText(XML_TEXT::Adopt(text), position);
    return GetText(index);
}

XmlClear XmlNode::AddClearTakeOver(char16_t* value, const char16_t* openTag, const char16_t* closeTag,
                                   int position)
{
    if (!mData || !value)
    {
        std::free(value);
        return XmlClear();
    }
    if (!openTag)
        openTag = kClearKinds[0].open;
    if (!closeTag)
        closeTag = kClearKinds[0].close;
    const int index =
        position < 0 ? nClear() : XmlNodeData::Count(mData->order, XmlNodeData::kClear, position);
    mData->AddClear(XML_TEXT::Adopt(value), openTag, closeTag, position);
    return GetClear(index);
}

void XmlNode::UpdateName(const char16_t* name)
{
    if (mData && name)
    {
        mData->name = name;
        mData->hasName = true;
    }
}

void XmlNode::UpdateAttribute(const char16_t* name, const char16_t* value)
{
    if (!mData || !name)
        return;
    for (XmlNodeData::ATTRIBUTE& a : mData->attributes)
        if (EqualNoCase(a.name, name))
        {
            a.hasValue = value != nullptr;
            a.value = value ? value : u"";
            return;
        }
    AddAttribute(name, value);
}

void XmlNode::UpdateAttribute(const char16_t* newName, const char16_t* newValue, int i)
{
    if (i < 0 || i >= nAttribute())
        return;
    XmlNodeData::ATTRIBUTE& a = mData->attributes[i];
    if (newName)
        a.name = newName;
    a.hasValue = newValue != nullptr;
    a.value = newValue ? newValue : u"";
}

void XmlNode::UpdateText(const char16_t* text, int i)
{
    if (text && i >= 0 && i < nText())
        mData->texts[i] = text;
}

void XmlNode::UpdateText(const char16_t* text, const char16_t* oldText)
{
    if (mData)
        UpdateText(text, mData->IndexOfText(oldText));
}

void XmlNode::UpdateClear(const char16_t* value, int i)
{
    if (value && i >= 0 && i < nClear())
        mData->clears[i].value = value;
}

void XmlNode::UpdateClear(const char16_t* value, const char16_t* oldValue)
{
    if (mData)
        UpdateClear(value, mData->IndexOfClear(oldValue));
}

void XmlNode::DeleteAttribute(const XmlAttribute* attribute)
{
    for (int i = 0; attribute && attribute->name && i < nAttribute(); ++i)
        if (mData->attributes[i].name.c_str() == attribute->name)
            return DeleteAttribute(i);
}

void XmlNode::DeleteText(const char16_t* text)
{
    if (mData)
        DeleteText(mData->IndexOfText(text));
}

void XmlNode::DeleteClear(const char16_t* clearValue)
{
    if (mData)
        DeleteClear(mData->IndexOfClear(clearValue));
}

void XmlNode::DeleteAttribute(const char16_t* name)
{
    for (int i = 0; i < nAttribute(); ++i)
        if (EqualNoCase(mData->attributes[i].name, name))
            return DeleteAttribute(i);
}

void XmlNode::DeleteAttribute(int i)
{
    if (i >= 0 && i < nAttribute())
        mData->attributes.erase(mData->attributes.begin() + i);
}

void XmlNode::DeleteText(int i)
{
    if (i < 0 || i >= nText())
        return;
    mData->texts.erase(mData->texts.begin() + i);
    mData->RemoveOrder(XmlNodeData::kText, i);
}

void XmlNode::DeleteClear(int i)
{
    if (i < 0 || i >= nClear())
        return;
    mData->clears.erase(mData->clears.begin() + i);
    mData->RemoveOrder(XmlNodeData::kClear, i);
}

void XmlNode::DeleteNodeContent()
{
    if (!mData)
        return;
    XmlNode keep = *this;
    if (XmlNodeData* parent = mData->parent)
    {
        for (std::size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].mData == mData)
            {
                parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(i));
                parent->RemoveOrder(XmlNodeData::kChild, static_cast<int>(i));
                break;
            }
        mData->parent = nullptr;
    }
    mData->Clear();
    mData->name.clear();
    mData->hasName = false;
}

XmlNode XmlNode::DeepCopy() const
{
    if (!mData)
        return XmlNode();
    auto* copy = new XmlNodeData;
    copy->name = mData->name;
    copy->hasName = mData->hasName;
    copy->isDeclaration = mData->isDeclaration;
    copy->texts = mData->texts;
    copy->clears = mData->clears;
    copy->attributes = mData->attributes;
    copy->order = mData->order;
    for (const XmlNode& child : mData->children)
    {
        XmlNode c = child.DeepCopy();
        c.mData->parent = copy;
        copy->children.push_back(c);
    }
    return XmlNode(copy);
}

namespace
{
long WideToLong(const char16_t* text)
{
    // _wtol: leading blanks, a sign, decimal digits; saturates at the 32-bit range.
    while (*text == u' ' || *text == u'\t' || *text == u'\n' || *text == u'\r')
        ++text;
    bool negative = false;
    if (*text == u'-' || *text == u'+')
        negative = *text++ == u'-';
    int64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text)
        if (value < (int64_t(1) << 32))
            value = value * 10 + (*text - u'0');
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<long>(value);
}
} // namespace

unsigned char XmlToByte(const char16_t* text, unsigned char defaultValue)
{
    if (!text || !*text)
        return defaultValue;
    return static_cast<unsigned char>(WideToLong(text) & 0xFF);
}
int XmlToInt(const char16_t* text, int defaultValue)
{
    return (!text || !*text) ? defaultValue : static_cast<int>(WideToLong(text));
}
long XmlToLong(const char16_t* text, long defaultValue)
{
    return (!text || !*text) ? defaultValue : WideToLong(text);
}
double XmlToDouble(const char16_t* text, double defaultValue)
{
    if (!text || !*text)
        return defaultValue;
    const CSTRING narrow = WideToUtf8(WSTRING(text));
    double value = 0.0;
    const int succ = std::sscanf(narrow.c_str(), "%lf", &value);
    if (!ASSERT(succ == 1))
        return defaultValue;
    return value;
}
const char16_t* XmlToText(const char16_t* text, const char16_t* defaultValue)
{
    return text ? text : defaultValue;
}

int XmlEncodedLength(const char16_t* text)
{
    U16 out;
    EncodeEntities(text ? U16View(text) : U16View(), out);
    return static_cast<int>(out.size());
}

char16_t* XmlEncode(char16_t* destination, const char16_t* text)
{
    U16 out;
    EncodeEntities(text ? U16View(text) : U16View(), out);
    std::memcpy(destination, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return destination;
}

const char16_t* XmlEntityEncoder::Encode(const char16_t* text)
{
    // Into a fresh text first: text may be this object's own last result.
    U16 out;
    out.reserve(mText.capacity());
    EncodeEntities(text ? U16View(text) : U16View(), out);
    mText.swap(out);
    return mText.c_str();
}

// ---------------------------------------------------------------- Base64

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// The significant characters, or false for an illegal one.
bool Base64Significant(const char16_t* text, U16& out)
{
    for (; text && *text; ++text)
    {
        if (IsBlank(*text))
            continue;
        if (*text != u'=' && Base64Value(*text) < 0)
            return false;
        out += *text;
    }
    return true;
}
} // namespace

int XmlBase64::EncodedLength(int byteCount, bool formatted)
{
    if (byteCount <= 0)
        return 1;
    return ((byteCount - 1) / 3) * 4 + 5 + (formatted ? byteCount / 54 : 0);
}

const char16_t* XmlBase64::Encode(const unsigned char* bytes, int count, bool formatted)
{
    mText.clear();
    int groups = 0;
    for (int i = 0; i + 2 < count; i += 3)
    {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        mText += kAlphabet[(v >> 18) & 63];
        mText += kAlphabet[(v >> 12) & 63];
        mText += kAlphabet[(v >> 6) & 63];
        mText += kAlphabet[v & 63];
        if (formatted && ++groups == 18)
        {
            mText += u'\n';
            groups = 0;
        }
    }
    const int rest = count % 3;
    if (count > 0 && rest)
    {
        const int i = count - rest;
        const uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        mText += kAlphabet[(v >> 18) & 63];
        mText += kAlphabet[(v >> 12) & 63];
        mText += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        mText += u'=';
    }
    return mText.c_str();
}

unsigned XmlBase64::DecodedSize(const char16_t* text, int* error)
{
    U16 s;
    if (!Base64Significant(text, s))
    {
        if (error)
            *error = eXMLErrorBase64DecodeIllegalCharacter;
        return 0;
    }
    if (error)
        *error = s.size() % 4 ? eXMLErrorBase64DataSizeIsNotMultipleOf4 : eXMLErrorNone;
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == u'=')
        --n;
    return static_cast<unsigned>(n * 3 / 4);
}

bool XmlBase64::Decode(const char16_t* text, unsigned char* buffer, int size, int* error)
{
    auto fail = [&](int code)
    {
        if (error)
            *error = code;
        return code == eXMLErrorBase64DecodeTruncatedData;
    };
    U16 s;
    if (!Base64Significant(text, s))
        return fail(eXMLErrorBase64DecodeIllegalCharacter);
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == u'=')
        --n;
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] == u'=')
            return fail(eXMLErrorBase64DecodeIllegalCharacter);
    const std::size_t bytes = n * 3 / 4;
    if (bytes > static_cast<std::size_t>(size < 0 ? 0 : size))
        return fail(eXMLErrorBase64DecodeBufferTooSmall);
    uint32_t acc = 0;
    int bits = 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        acc = (acc << 6) | static_cast<uint32_t>(Base64Value(s[i]));
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            buffer[out++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    if (error)
        *error = eXMLErrorNone;
    if (s.size() % 4 != 0)
        return fail(eXMLErrorBase64DecodeTruncatedData);
    return true;
}

unsigned char* XmlBase64::Decode(const char16_t* text, int* size, int* error)
{
    int localError = 0;
    const unsigned n = DecodedSize(text, &localError);
    if (localError == eXMLErrorBase64DecodeIllegalCharacter)
    {
        if (error)
            *error = localError;
        return nullptr;
    }
    mBytes.assign(n + 1, 0);
    if (!Decode(text, mBytes.data(), static_cast<int>(n), error))
        return nullptr;
    if (size)
        *size = static_cast<int>(n);
    return mBytes.data();
}
