// The XML writer: a node and its children as text or into a file.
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

// ---------------------------------------------------------------- writing

namespace
{
// Turns a node tree back into XML. ToText and SaveFile both call Write, which walks the tree
// recursively and appends to one string, taking children, texts and clear sections in the sequence
// kept by each node's order list. Tabs and line breaks are added only if the caller asks for them
// and dropWhiteSpace is on, since a reader that keeps blanks would take them for content.
void Tabs(U16& out, int level)
{
    out.append(static_cast<std::size_t>(level > 0 ? level : 0), u'\t');
}

} // namespace

void XmlNodeData::Write(const XmlNodeData* d, int level, bool format, U16& out)
{
    const bool hasContent = !d->order.empty();
    // Declarations and nameless nodes add no depth, so the main element under a declaration at
    // level 0 is written at level 0 too.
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
            // hasValue keeps a bare name apart from an empty value: b is written as b, and b=""
            // keeps its quotes.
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
            // An element with one text and nothing else stays on one line, as <a>x</a>, so no
            // layout blanks get into its text.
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
    // A declaration was already ended by "?>" before its children, and a nameless node opened no
    // tag, so neither gets an end tag.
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

// The buffer comes from malloc and the caller must release it with free. length does not count the
// closing zero; an empty node gives an empty string, and null means that the allocation failed.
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
    // An empty node counts as success and leaves the file untouched.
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
    // The mark FF FE and the low byte first are what LoadFile recognises as wide text; 'A' becomes
    // 41 00 on any machine.
    std::vector<unsigned char> bytes{0xFF, 0xFE};
    bytes.reserve(2 + text.size() * 2);
    for (const char16_t c : text)
    {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing writes out what is still buffered, so its failure counts as a failed write. It
    // stands in its own statement so that the file is closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? eXMLErrorNone : eXMLErrorCannotWriteFile;
}
