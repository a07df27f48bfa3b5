// The XML reader's tree builder: elements, attributes and texts from the
// tokens, and the parse of a text or a file.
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

// Builds the node tree from tokens by recursive descent. LoadFile turns a file's bytes into wide
// text and hands it to Parse, which runs ParseElement on a root of its own; ParseElement calls
// itself for each child, and the status it returns tells the caller whether the child closed, the
// text ended, parsing failed or an end tag still seeks its element. Content is cut from the source
// by position in FlushContent, not joined from tokens. Errors are kept as a code and a position,
// which Parse turns into a line and column.
bool XmlParser::FlushContent(XmlNodeData* node, std::size_t from, std::size_t to)
{
    if (to <= from)
        return true;
    U16View raw = mText.substr(from, to - from);
    // The run is trimmed as a whole, and one made of blanks alone adds no text. With the option
    // off, blanks between tags are stored as texts too.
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
        // raw is still a view into mText after trimming, so the pointer difference gives its
        // offset there. A run from 10 with two blanks trimmed and bad at 3 reports position 15.
        Fail(eXMLErrorUnknownCharacterEntity, static_cast<std::size_t>(raw.data() - mText.data()) + bad);
        return false;
    }
    const std::size_t n = node->order.size();
    // An order entry holds the kind in its low two bits and the index into that kind's list above
    // them, so entry >> 2 finds the item. The join needs a text directly followed by the comment
    // as the last two entries.
    if (g_Options.removeComments && n >= 2 && (node->order[n - 1] & 3) == XmlNodeData::kClear &&
        (node->order[n - 2] & 3) == XmlNodeData::kText &&
        node->clears[node->order[n - 1] >> 2].open == kClearKinds[2].open)
    {
        // A comment in the middle of a text: drop it and join the text to the one before.
        const int clearIndex = node->order[n - 1] >> 2;
        node->clears.erase(node->clears.begin() + clearIndex);
        node->RemoveOrder(XmlNodeData::kClear, clearIndex);
        // The entry just removed was the last one, so n - 2 still names the text before it.
        node->texts[node->order[n - 2] >> 2] += text;
        return true;
    }
    node->AddText(XML_TEXT(text), -1);
    return true;
}

// A null value means an attribute without '='. An empty name adds nothing and still counts as
// success; false means that a bad entity was recorded at pos.
bool XmlParser::AddAttribute(XmlNodeData* node, U16View name, const U16View* value, std::size_t pos)
{
    // The tokenizer does not split at '?', so the end of a declaration sticks to its last token:
    // version=1?> gives the value "1?". After a quoted value the '?' comes as a name of its own,
    // which becomes empty here and is dropped below.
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

// With insideTag the tag's name has been read and its attributes come next; without it, parsing
// starts at the content. Closed means that this node is complete, and EndTag that an end tag named
// in mEndTagName did not match it and is passed to the caller.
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
                // Two texts in a row mean that the first had no value: in <a b c="1"> the name b
                // is stored alone when c arrives.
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
                // A declaration at the top goes on to the content loop, so the elements after it
                // become its children. That is why FindFirstTag also looks inside declarations.
                break;
            }
            Fail(token == TOKEN::End ? eXMLErrorUnexpectedToken : eXMLErrorUnexpectedToken, tokenPos);
            return STATUS::Failed;
        }
    }

    // Marks the first character not yet stored. Stray tokens leave it alone, so the next flush
    // takes the whole run with its inner blanks and quotes as written.
    std::size_t contentStart = mPos;
    for (;;)
    {
        const TOKEN token = Next(value, &clear);
        // Copied at once, because reading the tag name below calls Next again and overwrites
        // mTokenStart.
        const std::size_t tokenPos = mTokenStart;
        switch (token)
        {
        case TOKEN::End:
            if (!FlushContent(node, contentStart, mText.size()))
                return STATUS::Failed;
            // The root and declarations have no end tag to miss, so only an unclosed element
            // warns. Its callers return EndOfText at once without warning again.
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
            // Each nesting level is one more recursive call, so this limit bounds the use of the
            // stack.
            if (depth + 1 > XmlNode::kMaxDepth)
            {
                Fail(eXMLErrorUnexpectedToken, tokenPos);
                return STATUS::Failed;
            }
            XmlNodeData* child = node->AddChild(U16(value), token == TOKEN::DeclStart, -1);
            const STATUS status = ParseElement(child, true, depth + 1);
            if (status == STATUS::Failed || status == STATUS::EndOfText)
                return status;
            // In <a><b></a> the end tag does not fit b, which returns EndTag; a then finds its own
            // name in mEndTagName and closes. An element that does not match passes the status
            // further up.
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
            // In this kind a '<' ahead of the first '>' means that markup is nested inside, and
            // that '>' would end the section too early. The search then uses the longer closer
            // instead.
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
            // Next left the position on the opener, so it has to be moved past the closer here;
            // otherwise the same section would be found again.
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

// Searches in document order without regard to case. It goes down into declarations only, so a tag
// nested in an ordinary element is not found; an empty node means no match.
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

// results may be null. If given, it is reset first, so nothing from an earlier parse remains. The
// text ends at its first zero.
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
    // The end tag came up to the root without any element taking it, so what was a warning on the
    // way becomes an error.
    if (status == XmlParser::STATUS::EndTag)
        error = eXMLErrorUnmatchedEndTag, parser.mErrorPos = parser.mErrorPos;
    r.error = error;
    LineAndColumn(view, parser.mErrorPos, r);
    // A mismatched end tag that some outer element took is only a warning, and the tree is still
    // returned with that code in the results.
    if (error != eXMLErrorNone && error != eXMLErrorUnmatchedEndTagWarning)
    {
        if (error != eXMLErrorNoXMLTagFound)
            return XmlNode();
    }
    // A text without any tag reports a code but still returns the root, which may hold plain text.
    // A warning already set is not replaced.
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
        // A single element is returned itself instead of the root around it: <a/> gives the node
        // a. Its parent is cleared so that it does not point back to the root being replaced.
        XmlNode child = root.GetChildNode(0);
        child.mData->parent = nullptr;
        root = child;
    }
    if (r.error == eXMLErrorNone)
        r.line = r.column = 0;
    // The node itself may already be the wanted tag; only otherwise is the search made below it.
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
        // Checked before the chunk is added, so the buffer never grows beyond kMaxFileSize.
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
    // Without a mark, an even size with a zero second byte after a nonzero first one counts as
    // 16-bit text: '<' stored as 3C 00 is such a start.
    const bool looksWide =
        bom16 || (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[1] == 0 && bytes[0] != 0);
    // With guessing off, the bytes are taken as 16-bit units whatever they look like, and no mark
    // is skipped.
    if (!g_Options.guessWide || looksWide)
    {
        std::size_t start = (g_Options.guessWide && bom16) ? 2 : 0;
        // The low byte comes first, so 41 00 gives 0x0041. The test on i + 1 leaves out an odd
        // last byte.
        for (std::size_t i = start; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    else
    {
        std::size_t start = 0;
        // The UTF-8 mark is skipped, or it would be converted as part of the content.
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

// Returns a loaded node only when there was no error at all. Every other code, the end tag warning
// included, leads to the message box and the fatal exit.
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
    // The last three pieces of the message are empty unless the first tag was missing, so one
    // format string serves both cases.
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
