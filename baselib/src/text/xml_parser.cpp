/*
 * Gives callers counted handles to a tree of XML nodes, with lookup, editing and copying, and adds
 * number conversion, entity encoding and Base64. Copies of a handle share one XmlNodeData; a
 * parent counts its children, while a child points back without counting. Children, texts and
 * clears sit in separate arrays, and order records how they interleave as index * 4 + kind, so an
 * edit that adds or removes one must change its array and order together. Attributes stay outside
 * order. Texts and clears can also be named by the address a getter returned.
 */
#include "baselib/text/xml_parser.h"
#include "baselib/text/char_helpers.h"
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

// Takes over one reference and does not count it. A new XmlNodeData starts at refCount 1 and can
// be passed directly; data that already has an owner must be counted up first, as GetParentNode
// does.
XmlNode::XmlNode(XmlNodeData* data) : mData(data) {}
XmlNode::XmlNode(const XmlNode& other) : mData(other.mData)
{
    if (mData)
        ++mData->refCount;
}
XmlNode& XmlNode::operator=(const XmlNode& other)
{
    // Counts up before releasing, so that assigning a handle to itself cannot bring the count to
    // zero and delete the data.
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
    // A function static, so the returned reference stays valid after the call.
    static const XmlNode empty;
    return empty;
}

const char16_t* XmlErrorText(int code)
{
    // Indexed directly by the error code, so the order must follow the eXMLError values. Code 12,
    // for example, is the bad numeric reference from DecodeEntities.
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

// Changes the shared g_Options, not a single node. An encoding of 0 keeps the earlier encoding,
// while the three flags are overwritten on every call.
void XmlNode::SetParserOptions(int encoding, bool guessWideText, bool dropWhiteSpace, bool removeComments)
{
    if (encoding != 0)
        g_Options.encoding = encoding;
    g_Options.guessWide = guessWideText;
    g_Options.dropWhiteSpace = dropWhiteSpace;
    g_Options.removeComments = removeComments;
}

// ---------------------------------------------------------------- access

XmlNode XmlNode::CreateRoot(const char16_t* name, bool isDeclaration)
{
    auto* d = new XmlNodeData;
    // hasName keeps a node without a name apart from one named "": GetName returns null only for
    // the first.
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
    // The private constructor does not count, so the reference for the new handle is added here.
    ++mData->parent->refCount;
    return XmlNode(mData->parent);
}
int XmlNode::nChildNode() const
{
    return mData ? static_cast<int>(mData->children.size()) : 0;
}
// Case is ignored. A null name equals nothing, so the result is then 0.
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
    // order covers children, texts and clears, so the attributes are added separately.
    return mData ? static_cast<int>(mData->order.size() + mData->attributes.size()) : 0;
}
XmlNode XmlNode::GetChildNode(int i) const
{
    if (i < 0 || i >= nChildNode())
        return XmlNode();
    return mData->children[i];
}
// Returns match number j, counted from 0, so j = 1 gives the second child of that name. The cursor
// carries on behind the previous hit, so the search does not restart for each match.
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
// The cursor is left one past the hit, ready for the next call. With children a, b, a and a cursor
// of 0, searching for "a" returns child 0 and sets 1, then returns child 2 and sets 3. When
// nothing is found the cursor keeps its value.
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
// A null attributeValue accepts the attribute with whatever value, or with none. The cursor moves
// past every child tried, so a later call resumes behind the child returned here.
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
// The pointer is the text's own block, not a copy. PositionOfText, UpdateText and DeleteText find
// the text again by this address, so an equal string stored elsewhere will not do.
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
    // A null value means the attribute has none; an empty value comes back as "".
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
    // j counts down only on a name match, because && evaluates j-- last. The result is also null
    // for a matching attribute without a value; IsAttributeSet tells the two cases apart.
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
// Numbers the attributes first, then the entries of order. With 2 attributes, i = 3 reads
// order[1].
XmlNodeContents XmlNode::Enumerate(int i) const
{
    XmlNodeContents c;
    if (!mData || i < 0 || i >= nElement())
        return c;
    if (i < nAttribute())
    {
        // The kinds in order are 0, 2 and 3, which leaves 1 for attributes.
        c.kind = 1;
        c.attribute = GetAttribute(i);
        return c;
    }
    // The low two bits are the kind and the rest is the index in that kind's array: entry 10 is
    // kText with index 2, entry 7 is kClear with index 1.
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
// Needs a count above 0, since an empty range would give -1 for i >= 0. The callers test the count
// first. With a count of 3, index 7 becomes 2.
int Clamped(int i, int count)
{
    return i < 0 ? 0 : (i >= count ? count - 1 : i);
}
} // namespace

// An index out of range is moved to the nearest child, and -1 means there are no children. The
// result is a position in order, so add nAttribute() to get the matching Enumerate index.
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
// Compares the shared data, not the names, so another child with the same name does not match.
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
    // The new child's first reference belongs to the parent's array; this one is for the returned
    // handle.
    ++child->refCount;
    return XmlNode(child);
}

// Moves an existing node here, taking it from its old parent if it has one. The ancestor walk
// matters because parents count their children: a cycle would keep the counts above zero for good.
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
                // Drops the old entry and renumbers the later children, which keeps the old
                // parent's order in step with its array.
                old->RemoveOrder(XmlNodeData::kChild, static_cast<int>(i));
                break;
            }
    }
    child.mData->parent = mData;
    // Worked out after the removal, so a move within one parent uses positions as they are without
    // the child. Moving A to position 2 in A, B, C leaves B, C first, then gives index 2 and the
    // result B, C, A.
    const int index =
        position < 0 ? nChildNode() : XmlNodeData::Count(mData->order, XmlNodeData::kChild, position);
    mData->children.insert(mData->children.begin() + index, child);
    mData->InsertOrder(XmlNodeData::kChild, index, position);
    return child;
}

// Appends without looking for the name, so duplicates are possible. UpdateAttribute replaces the
// first match instead.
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
    // Turns the position into an index among texts only: in child, text, child, text, position 3
    // gives index 1. It is taken before the insertion because nText() would afterwards be one too
    // high.
    const int index = position < 0 ? nText() : XmlNodeData::Count(mData->order, XmlNodeData::kText, position);
    mData->AddText(XML_TEXT(text), position);
    return GetText(index);
}

XmlClear XmlNode::AddClear(const char16_t* value, const char16_t* openTag, const char16_t* closeTag,
                           int position)
{
    if (!mData || !value)
        return XmlClear();
    // Missing tags default to the CDATA pair. The node stores the tag pointers without copying
    // them, so a caller's own tags must outlive the node and its copies.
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
    // Frees name even when AddChild refused it, so the caller gives the block up in either case.
    std::free(name);
    return child;
}

// Both blocks must come from malloc and belong to this call from the start, even if it fails. On
// success the attribute keeps them as they are, so the returned pointers equal the ones passed in.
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
    // Adopt keeps the caller's block, so the text's address, and with it its handle, is the
    // pointer that was passed in.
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

// A null name is ignored, so a name cannot be removed here. Pointers taken from GetName before the
// change must not be used afterwards.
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
            // The assignment copies the new text before it frees the old one, so value may point
            // to this attribute's current value.
            a.value = value ? value : u"";
            return;
        }
    AddAttribute(name, value);
}

// The two nulls differ: a null newName keeps the name, but a null newValue removes the value.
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

// The new text gets a block of its own, so the old pointer no longer names it. Call GetText again
// for the new address.
void XmlNode::UpdateText(const char16_t* text, int i)
{
    if (text && i >= 0 && i < nText())
        mData->texts[i] = text;
}

void XmlNode::UpdateText(const char16_t* text, const char16_t* oldText)
{
    // An unknown or null oldText gives index -1, which the index version ignores.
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
    // Matches the address of the name, not its letters, so among attributes with the same name the
    // one returned by GetAttribute is removed.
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

// Removes only the first attribute of that name; later duplicates stay.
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
    // Later texts move down one index in order as well. With entries 2, 6, 10 for three texts,
    // deleting text 1 removes 6 and turns 10 into 6.
    mData->RemoveOrder(XmlNodeData::kText, i);
}

void XmlNode::DeleteClear(int i)
{
    if (i < 0 || i >= nClear())
        return;
    mData->clears.erase(mData->clears.begin() + i);
    mData->RemoveOrder(XmlNodeData::kClear, i);
}

// Takes the node out of its parent and then empties it. Other handles to the same data stay valid
// but see a nameless node without content, and children still held elsewhere live on without a
// parent.
void XmlNode::DeleteNodeContent()
{
    if (!mData)
        return;
    // Holds one more reference, so that erasing the parent's entry cannot delete the data that is
    // cleared below.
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

// Copies the whole subtree by recursion; the copy itself has no parent. Its texts get blocks of
// their own, so a text pointer from the source does not name the text in the copy.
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
    // Valid unchanged, because the arrays keep the same indexes and the children are added in the
    // same sequence.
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
    // Once value reaches 2^32, further digits are skipped, so int64_t cannot overflow and the
    // value still lies beyond the limits below. "99999999999" stops at 9999999999 and returns
    // INT32_MAX.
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

// Keeps the low 8 bits and does not saturate: "300" gives 44 and "-1" gives 255.
unsigned char XmlToByte(const char16_t* text, unsigned char defaultValue)
{
    if (!text || !*text)
        return defaultValue;
    return static_cast<unsigned char>(WideToLong(text) & 0xFF);
}
// The default covers only null or empty text. Text without leading digits, such as "abc", gives 0.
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
    // Reads a leading number and ignores what follows, so "1.5px" gives 1.5. Text without one
    // fails the assertion and returns the default. The decimal point follows the C locale.
    const int succ = std::sscanf(narrow.c_str(), "%lf", &value);
    if (!ASSERT(succ == 1))
        return defaultValue;
    return value;
}
const char16_t* XmlToText(const char16_t* text, const char16_t* defaultValue)
{
    // Only null selects the default; an empty text is returned as it is, unlike in the number
    // conversions.
    return text ? text : defaultValue;
}

// Does not count the terminating zero. "a<b" gives 6 for "a&lt;b", so XmlEncode needs room for 7
// characters.
int XmlEncodedLength(const char16_t* text)
{
    U16 out;
    EncodeEntities(text ? U16View(text) : U16View(), out);
    return static_cast<int>(out.size());
}

char16_t* XmlEncode(char16_t* destination, const char16_t* text)
{
    // The result is built apart from destination, so text may lie in the same buffer.
    U16 out;
    EncodeEntities(text ? U16View(text) : U16View(), out);
    std::memcpy(destination, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return destination;
}

// The returned pointer is valid until the next Encode on this object.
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

// The inverse of kAlphabet; the two must change together. "=" also gives -1, so callers handle
// padding themselves.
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
        // Blanks are skipped, so the line breaks of a formatted Encode read back without trouble.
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
    // Includes the terminating zero: 3 bytes need 5 and 4 bytes need 9. Formatted output adds a
    // line break per 54 bytes, which is the 18 groups of 3 bytes that Encode puts on a line.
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
        // Missing bytes count as zero and their characters become "=". The single byte 0x4D gives
        // the values 19 and 16, hence "TQ==".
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
    // A length that is not a multiple of 4 is only a warning; the size is still returned.
    if (error)
        *error = s.size() % 4 ? eXMLErrorBase64DataSizeIsNotMultipleOf4 : eXMLErrorNone;
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == u'=')
        --n;
    // Each character carries 6 bits and a partial byte is dropped: "TQ==" has n = 2 and gives 1.
    return static_cast<unsigned>(n * 3 / 4);
}

bool XmlBase64::Decode(const char16_t* text, unsigned char* buffer, int size, int* error)
{
    auto fail = [&](int code)
    {
        if (error)
            *error = code;
        // Truncated data is the one code that still returns true, because it is reported after the
        // bytes have been written. The other failures come before the first write and leave buffer
        // untouched.
        return code == eXMLErrorBase64DecodeTruncatedData;
    };
    U16 s;
    if (!Base64Significant(text, s))
        return fail(eXMLErrorBase64DecodeIllegalCharacter);
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == u'=')
        --n;
    // Trailing padding is already cut off, so a "=" found here stands inside the data.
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
        // After each step 0, 2, 4 or 6 bits wait in acc. For "TQ" the second character makes 12
        // bits with value 1232; shifting by 4 gives 77, and the last 4 bits are dropped.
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
    // One extra zero byte ends the data, and it also makes the result for an empty text a real
    // pointer, so null means failure. The block is reused by the next call on this object.
    mBytes.assign(n + 1, 0);
    // n comes from the same formula that Decode checks against, so the buffer is large enough. On
    // failure size is left unset.
    if (!Decode(text, mBytes.data(), static_cast<int>(n), error))
        return nullptr;
    if (size)
        *size = static_cast<int>(n);
    return mBytes.data();
}
