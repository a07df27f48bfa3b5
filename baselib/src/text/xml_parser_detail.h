// What the files of the XML reader share: the node data, the parser class
// (its tokenizer in xml_tokenizer.cpp, its tree builder in
// xml_tree_builder.cpp), the parser options and the entity helpers.
#pragma once

#include "baselib/text/wide_case.h"
#include "baselib/text/xml_parser.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using U16 = std::u16string;
using U16View = std::u16string_view;

namespace xml_detail
{

struct CLEAR_KIND
{
    const char16_t* open;
    const char16_t* close;
};
// "<!DOCTYPE" closes with "]>" when an internal subset comes first.
extern const CLEAR_KIND kClearKinds[5];
extern const char16_t* const kDoctypeSubsetClose;

struct OPTIONS
{
    int encoding = 1;
    bool guessWide = true;
    bool dropWhiteSpace = true;
    bool removeComments = true;
};
extern OPTIONS g_Options;

inline bool IsBlank(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

inline bool EqualNoCase(U16View a, U16View b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLowerWide(a[i]) != ToLowerWide(b[i]))
            return false;
    return true;
}

inline bool EqualNoCase(U16View a, const char16_t* b)
{
    return b != nullptr && EqualNoCase(a, U16View(b));
}

inline U16View Trim(U16View s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decodes the entities of text; false (error 12) for a bad numeric reference.
// A "&" that starts no known entity is kept as written.
bool DecodeEntities(U16View text, U16& out, std::size_t& errorOffset);
void EncodeEntities(U16View text, U16& out);

} // namespace xml_detail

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

    TOKEN Next(U16View& value, const xml_detail::CLEAR_KIND** clear);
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
