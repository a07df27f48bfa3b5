// The program's JSON reader and writer (namespace json). json::parse reads a
// text into a transient parse tree of boost::any nodes; JsonDocument converts
// that tree into typed values it owns, merges later texts over what it holds,
// and writes itself back in a fixed layout. Used by the skin reader and the
// transfer filter ("config/trFilter.json"). One thread at a time per document.
// A real reads as the double nearest to its whole text and is written in the
// shortest form that reads back as the same double; a text with a real beyond
// a double's range is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

namespace json
{
// Parse tree: each node is a shared boost::any holding nothing (null), bool,
// std::int32_t, double, std::string, jsonarray or jsonobject.
using node = boost::shared_ptr<boost::any>;
using jsonarray = std::vector<node>;
using jsonobject = std::map<std::string, node>;

// Limits that keep hostile input from exhausting the stack or memory.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxFileSize = 16u << 20;

// The top-level object of [first, last), or an empty node when the text is not
// accepted; then error (when given) says why and where.
node parse(const char* first, const char* last, std::string* error = nullptr);

// Values returned for an element that does not exist.
constexpr std::int32_t kMissingInt = 12345567;
constexpr double kMissingReal = 1.23455678;
constexpr int kMissingBool = -1;

enum JsonType
{
    JSON_BOOLEAN = 0,
    JSON_INTEGER = 1,
    JSON_REAL = 2,
    JSON_STRING = 3,
    JSON_OBJECT = 4,
    JSON_NONE = 5,
};

class JsonMemberMap;

struct JsonPoint
{
    int x;
    int y;
};

struct JsonRect
{
    int left;
    int top;
    int right;
    int bottom;
};

// One converted value: five element lists, each with a presence flag. A scalar
// is a one-element list; an array spreads over the lists of its elements' types.
class JsonValue
{
public:
    // Objects, else integers, booleans, reals, strings; JSON_NONE (and an
    // assertion report) for a value without any element.
    int GetType() const;
    // Length of the list that decides the type.
    int Count() const;

    int GetBool(int i) const;
    std::int32_t GetInt(int i) const;
    double GetReal(int i) const;
    std::string GetString(int i) const;
    JsonMemberMap* GetObject(int i) const;
    // Member name of object element 0, or the empty value; never adds a member.
    // The copy shares nested member maps with this value.
    JsonValue GetMember(const std::string& name) const;
    // A reference to the member, or to the empty value; for lookups that need no copy.
    const JsonValue& Member(const std::string& name) const;

    JsonPoint GetPoint(int i, int defX, int defY) const;
    JsonRect GetRect(int i, int defLeft, int defTop, int defRight, int defBottom) const;
    // Red, green, blue from integers 3i..3i+2; all bits set when red is -1.
    std::uint32_t GetColorRef(int i, std::uint32_t def) const;
    bool HasAny() const;

    void AddBool(bool value);
    void AddInt(std::int32_t value);
    void AddReal(double value);
    void AddString(std::string value);
    void AddObject(std::shared_ptr<JsonMemberMap> map);
    void ClearBools();
    void ClearInts();
    void ClearReals();
    void ClearStrings();

    // The process-wide value without any element.
    static const JsonValue& Empty();

private:
    friend class JsonDocument;

    std::vector<bool> m_bools;
    std::vector<std::int32_t> m_ints;
    std::vector<double> m_reals;
    std::vector<std::string> m_strings;
    std::vector<std::shared_ptr<JsonMemberMap>> m_objects;
    bool m_hasBools = false;
    bool m_hasInts = false;
    bool m_hasReals = false;
    bool m_hasStrings = false;
    bool m_hasObjects = false;
};

// Members by name, compared byte by byte and visited in that order.
class JsonMemberMap : public std::map<std::string, JsonValue>
{
};

class JsonDocument
{
public:
    // A member position; "no parent" (a null pointer) means the root.
    using Position = JsonMemberMap::iterator;

    JsonDocument();
    // Reads the whole file (a missing file reads as empty text) and parses it.
    explicit JsonDocument(const std::string& fileName);
    // Parses the text; the flag only tells this form from the file form.
    JsonDocument(const std::string& text, bool isText);

    // Empty text: nothing; an object becomes the new root and the document is loaded.
    void Parse(const std::string& text);
    // Merges the object of the text (or of the named file) over what the document
    // holds; anything else is logged and refused, the document unchanged.
    bool Load(const std::string& textOrFile, bool isText);
    bool IsLoaded() const { return m_loaded; }
    // Why the last parse or load was refused; empty after a success.
    const std::string& GetLastError() const { return m_lastError; }

    // The root member's value, or null.
    const JsonValue* GetSection(const std::string& name) const;
    JsonMemberMap* ObjectOf(const Position* member) const;
    bool FirstMember(const Position* parent, Position& out) const;
    bool NextMember(const Position* parent, Position& inOut) const;
    bool AddObject(const Position* parent, const std::string& name, Position& out);
    bool SetValue(const Position* parent, const std::string& name, bool value);

    // 0 on success, non-zero when the file cannot be written.
    int Save(const std::string& path) const;
    int SaveW(const std::u16string& path) const;
    // The bytes Save writes.
    std::string Write() const;

    // Reads a file as text: CR LF pairs become LF. False when it cannot be read
    // or is larger than kMaxFileSize (error says which).
    static bool ReadTextFile(const std::string& fileName, std::string& text, std::string* error);
    // A file name as the program writes it ("skin\defaultskin.json") for this system.
    static std::string NativePath(const std::string& name);

private:
    bool ParseInto(const std::string& text, bool replaceRoot);
    int WriteFile(const std::string& path) const;
    static void Convert(boost::any& n, JsonMemberMap* parent, JsonValue* target, std::size_t i);

    bool m_loaded = false;
    std::shared_ptr<JsonMemberMap> m_root;
    std::string m_fileName;
    std::string m_lastError;
};

} // namespace json
