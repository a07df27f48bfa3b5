// A small XML reader and writer on UTF-16 text: a tree of reference-counted
// nodes, UTF-16 LE files with their byte-order mark, and Base64 for byte
// content.
//
// Errors are codes (XmlResults, XmlErrorText), never exceptions. The reader
// refuses what it cannot hold: nesting deeper than kMaxDepth elements and files
// larger than kMaxFileSize bytes are reported with the codes of the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum XmlError
{
    eXMLErrorNone = 0,
    eXMLErrorUnmatchedEndTagWarning = 1,
    eXMLErrorNoXMLTagFound = 2,
    eXMLErrorEmpty = 3,
    eXMLErrorMissingTagName = 4,
    eXMLErrorMissingEndTagName = 5,
    eXMLErrorUnmatchedEndTag = 6,
    eXMLErrorUnmatchedEndClearTag = 7,
    eXMLErrorUnexpectedToken = 8,
    eXMLErrorNoElements = 9,
    eXMLErrorFileNotFound = 10,
    eXMLErrorFirstTagNotFound = 11,
    eXMLErrorUnknownCharacterEntity = 12,
    eXMLErrorCharacterCodeAbove255 = 13,
    eXMLErrorCharConversionError = 14,
    eXMLErrorCannotOpenWriteFile = 15,
    eXMLErrorCannotWriteFile = 16,
    eXMLErrorBase64DataSizeIsNotMultipleOf4 = 17,
    eXMLErrorBase64DecodeIllegalCharacter = 18,
    eXMLErrorBase64DecodeTruncatedData = 19,
    eXMLErrorBase64DecodeBufferTooSmall = 20,
};

const char16_t* XmlErrorText(int code);

struct XmlResults
{
    int error = 0;
    int line = 0;   // from 1
    int column = 0; // from 1
};

struct XmlAttribute
{
    const char16_t* name = nullptr;
    const char16_t* value = nullptr; // null: written without "="
};

struct XmlClear
{
    const char16_t* value = nullptr;
    const char16_t* openTag = nullptr;
    const char16_t* closeTag = nullptr;
};

class XmlNode;

// What the i-th element of a node is: kind 0 child, 1 attribute, 2 text, 3 clear, 4 nothing.
struct XmlNodeContents;

struct XmlNodeData;

class XmlNode
{
public:
    static constexpr int kMaxDepth = 512;
    static constexpr std::size_t kMaxFileSize = 64u << 20;

    XmlNode() = default;
    XmlNode(const XmlNode& other);
    XmlNode& operator=(const XmlNode& other);
    ~XmlNode();

    // Loading and saving.
    static XmlNode Parse(const char16_t* text, const char16_t* firstTag = nullptr,
                         XmlResults* results = nullptr);
    static XmlNode LoadFile(const char* path, const char16_t* firstTag = nullptr,
                            XmlResults* results = nullptr);
    // Loads; on an error tells the user through the central message box and
    // ends the program with exit code 255.
    static XmlNode OpenFileOrExit(const char* path, const char16_t* firstTag = nullptr);
    int SaveFile(const char* path, bool format = true) const;
    // A new malloc buffer the caller frees; length without the terminator.
    char16_t* ToText(bool format = true, int* length = nullptr) const;
    static const char* GetVersion() { return "v2.37"; }
    static void SetParserOptions(int encoding, bool guessWideText = true, bool dropWhiteSpace = true,
                                 bool removeComments = true);

    static XmlNode CreateRoot(const char16_t* name, bool isDeclaration = false);
    // The ...TakeOver forms own the malloc block they are given from the call
    // on (it is freed when the node cannot take it).
    static XmlNode CreateRootTakeOver(char16_t* name, bool isDeclaration = false);
    static const XmlNode& EmptyNode();

    // Reading (names compare case-insensitively; an index out of range gives the empty value).
    const char16_t* GetName() const;
    bool IsDeclaration() const;
    bool IsEmpty() const { return mData == nullptr; }
    XmlNode GetParentNode() const;
    int nChildNode() const;
    int nChildNode(const char16_t* name) const;
    int nText() const;
    int nClear() const;
    int nAttribute() const;
    int nElement() const;
    XmlNode GetChildNode(int i = 0) const;
    XmlNode GetChildNode(const char16_t* name, int j = 0) const;
    // The next child called name after *cursor (start with 0); advances the cursor.
    XmlNode GetChildNode(const char16_t* name, int* cursor) const;
    XmlNode GetChildNodeWithAttribute(const char16_t* name, const char16_t* attributeName,
                                      const char16_t* attributeValue = nullptr, int* cursor = nullptr) const;
    const char16_t* GetText(int i = 0) const;
    XmlClear GetClear(int i = 0) const;
    XmlAttribute GetAttribute(int i) const;
    const char16_t* GetAttributeName(int i) const;
    const char16_t* GetAttributeValue(int i) const;
    const char16_t* GetAttribute(const char16_t* name, int j = 0) const;
    bool IsAttributeSet(const char16_t* name) const;
    XmlNodeContents Enumerate(int i) const;
    // Positions in the document order (as Enumerate counts them, without the
    // attributes) of the i-th child, text or clear, i clamped to the last one,
    // or of the given child, text or clear value; -1 when there is none.
    int PositionOfChildNode(int i = 0) const;
    int PositionOfText(int i = 0) const;
    int PositionOfClear(int i = 0) const;
    int PositionOfChildNode(const XmlNode& child) const;
    int PositionOfText(const char16_t* text) const;
    int PositionOfClear(const char16_t* clearValue) const;

    // Building (position: in the document order; negative = at the end).
    XmlNode AddChild(const char16_t* name, bool isDeclaration = false, int position = -1);
    XmlNode AddChild(XmlNode child, int position = -1);
    XmlAttribute AddAttribute(const char16_t* name, const char16_t* value);
    const char16_t* AddText(const char16_t* text, int position = -1);
    XmlClear AddClear(const char16_t* value, const char16_t* openTag = nullptr,
                      const char16_t* closeTag = nullptr, int position = -1);
    XmlNode AddChildTakeOver(char16_t* name, bool isDeclaration = false, int position = -1);
    XmlAttribute AddAttributeTakeOver(char16_t* name, char16_t* value);
    const char16_t* AddTextTakeOver(char16_t* text, int position = -1);
    XmlClear AddClearTakeOver(char16_t* value, const char16_t* openTag = nullptr,
                              const char16_t* closeTag = nullptr, int position = -1);

    // Updating and deleting.
    void UpdateName(const char16_t* name);
    // Sets the attribute called name, adding it when absent.
    void UpdateAttribute(const char16_t* name, const char16_t* value);
    // The i-th attribute: a new name (null keeps the name) and value.
    void UpdateAttribute(const char16_t* newName, const char16_t* newValue, int i);
    // Texts and clear values by index or by the pointer the node gave out
    // (GetText, GetClear().value); a pointer the node does not hold changes nothing.
    void UpdateText(const char16_t* text, int i = 0);
    void UpdateText(const char16_t* text, const char16_t* oldText);
    void UpdateClear(const char16_t* value, int i = 0);
    void UpdateClear(const char16_t* value, const char16_t* oldValue);
    void DeleteAttribute(const char16_t* name);
    void DeleteAttribute(int i);
    // By the attribute's name pointer (GetAttribute(i).name).
    void DeleteAttribute(const XmlAttribute* attribute);
    void DeleteText(int i = 0);
    void DeleteText(const char16_t* text);
    void DeleteClear(int i = 0);
    void DeleteClear(const char16_t* clearValue);
    // Detaches the node from its parent and frees its content; other handles
    // then see an empty element.
    void DeleteNodeContent();
    XmlNode DeepCopy() const;

private:
    explicit XmlNode(XmlNodeData* data);
    friend struct XmlNodeData;
    friend class XmlParser;
    XmlNodeData* mData = nullptr;
};

struct XmlNodeContents
{
    int kind = 4;
    XmlNode child;
    XmlAttribute attribute;
    const char16_t* text = nullptr;
    XmlClear clear;
};

// Standard Base64 with "=" fill; formatted output breaks after 72 characters.
class XmlBase64
{
public:
    static int EncodedLength(int byteCount, bool formatted = false);
    // The object's buffer (valid until the next call or the object's end).
    const char16_t* Encode(const unsigned char* bytes, int count, bool formatted = false);
    static unsigned DecodedSize(const char16_t* text, int* error = nullptr);
    static bool Decode(const char16_t* text, unsigned char* buffer, int size, int* error = nullptr);
    // Into the object's buffer; null on an error.
    unsigned char* Decode(const char16_t* text, int* size = nullptr, int* error = nullptr);

private:
    std::u16string mText;
    std::vector<unsigned char> mBytes;
};

// Values from texts with a default for a null (numbers: also an empty) text.
unsigned char XmlToByte(const char16_t* text, unsigned char defaultValue = 0);
int XmlToInt(const char16_t* text, int defaultValue = 0);
long XmlToLong(const char16_t* text, long defaultValue = 0);
// Reports "succ == 1" and gives the default when no number can be read.
double XmlToDouble(const char16_t* text, double defaultValue = 0.0);
const char16_t* XmlToText(const char16_t* text, const char16_t* defaultValue = u"");

// The entity table: text lengths with entities, encoding into a buffer.
int XmlEncodedLength(const char16_t* text);
char16_t* XmlEncode(char16_t* destination, const char16_t* text);

// Encodes texts with the entity table into a buffer of its own, grown as
// needed; the result stays valid until the next Encode or the object's end.
class XmlEntityEncoder
{
public:
    const char16_t* Encode(const char16_t* text);
    // The length of the last result.
    int Length() const { return static_cast<int>(mText.size()); }

private:
    std::u16string mText;
};
