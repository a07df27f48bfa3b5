/*
 * Turns JSON text into nested member maps and answers typed queries on them. ParseInto hands the
 * text to parse, whose grammar actions build a tree of boost::any nodes on a stack; Convert then
 * moves that tree into JsonMemberMap and JsonValue objects under m_root. A JsonValue keeps one
 * list per type, so a single value and an array are read alike, by index, and a missing entry
 * yields a default. The grammar and its state are shared by all parses and guarded by a mutex,
 * while the finished tree belongs to the caller. Load merges into what is already there; Parse
 * starts a new root.
 */
#include "skin/json_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <typeinfo>

#include <boost/make_shared.hpp>
#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_loops.hpp>

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "win32/utf8.h"

namespace sp = boost::spirit::classic;

namespace json
{
namespace
{
// What the grammar's actions work on during one parse.
struct ParseState
{
    // Finished values wait here until the object or array around them closes and replaces them
    // with one node; a successful parse ends with just the root object.
    std::vector<node> stack;
    // Where each open object or array put its delimiter on the stack.
    std::vector<std::size_t> opens;
    int depth = 0;
    // Once set it stays set for the parse; the check after each opening bracket then fails the
    // match, which also bounds the recursion.
    bool tooDeep = false;
    // End of the farthest white space run matched so far, used as the place of a syntax error.
    const char* furthest = nullptr;
    // The first real beyond a double's range (nearer zero than the smallest
    // one or farther than the largest): such a text is refused.
    const char* badReal = nullptr;
    // Holds a parsed integer until the lookahead has shown that it is not the start of a real.
    std::int32_t integer = 0;
};

// The double nearest to the real's text [first, last), as the grammar matched it.
double ReadReal(ParseState& state, const char* first, const char* last)
{
    // from_chars accepts a leading minus but no plus, so the plus is skipped.
    const char* digits = *first == '+' ? first + 1 : first;
    double value = 0;
    const std::from_chars_result read = std::from_chars(digits, last, value);
    if (read.ec != std::errc() || read.ptr != last)
    {
        // The action cannot fail the match, so the place is kept and parse refuses the text at the
        // end; the 0 returned is never seen by a caller. 1e999 is such a real.
        if (state.badReal == nullptr)
            state.badReal = first;
        return 0;
    }
    return value;
}

// "line L, column C" of at in the text from first.
std::string PlaceOf(const char* first, const char* at)
{
    int line = 1;
    int column = 1;
    for (const char* p = first; p < at; ++p)
    {
        if (*p == '\n')
            ++line, column = 1;
        else
            ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The code comes from four hex digits, so it is at most 0xFFFF and three bytes are enough. 0xE9
// gives C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29. 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80)
    {
        out += char(code);
    }
    else if (code < 0x800)
    {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
    else
    {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The character must be a hex digit, as the grammar ensures; whatever is not 0-9 or a-f is taken
// as A-F.
unsigned HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    return unsigned(c - 'A' + 10);
}

// The literal between the quotes, escapes decoded; the grammar has checked its form.
std::string DecodeString(const char* first, const char* last)
{
    // Without a backslash the text between the quotes is copied in one go.
    if (std::find(first + 1, last - 1, '\\') == last - 1)
        return std::string(first + 1, last - 1);
    std::string out;
    out.reserve(std::size_t(last - first));
    for (const char* p = first + 1; p < last - 1; ++p)
    {
        if (*p != '\\')
        {
            out += *p;
            continue;
        }
        ++p;
        switch (*p)
        {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
        {
            unsigned code = 0;
            for (int k = 1; k <= 4; ++k)
                code = code * 16 + HexValue(p[k]);
            // Surrogate halves are not paired: each is written as a sequence of its own.
            AppendUtf8(out, code);
            // Skips the four digits; the loop's own step then moves on to the character after
            // them.
            p += 4;
            break;
        }
        default:
            // A quote, a backslash or a slash stands for itself; the grammar lets no other escape
            // come this far.
            out += *p;
            break;
        }
    }
    return out;
}

// A parse makes a shared block for every node and the tree is dropped right
// after conversion, so freed blocks wait on a per-thread list for the next
// parse instead of going back to the heap. Blocks freed on another thread join
// that thread's list; a thread's list is emptied when the thread ends.
constexpr std::size_t kBlockSize = 64;
// 16384 blocks of 64 bytes, so a thread keeps at most 1 MiB for reuse; further blocks go back to
// the heap.
constexpr std::size_t kMaxCachedBlocks = 1u << 14;

// Has no destructor, so it can still be read when nodes are freed late in the thread's end, after
// its cache has been destroyed.
thread_local bool t_blocksGone = false;

struct BlockCache
{
    std::vector<void*> blocks;
    ~BlockCache()
    {
        for (void* block : blocks)
            ::operator delete(block);
        t_blocksGone = true;
    }
};

BlockCache& Blocks()
{
    thread_local BlockCache cache;
    return cache;
}

// Allocator for allocate_shared, which rebinds it to its own type holding the reference count and
// the boost::any together. Single objects that fit a block go through the thread's list;
// everything else uses the heap directly.
template <class T> struct NodeAllocator
{
    using value_type = T;
    static constexpr bool kPooled = sizeof(T) <= kBlockSize && alignof(T) <= alignof(std::max_align_t);

    NodeAllocator() = default;
    template <class U> NodeAllocator(const NodeAllocator<U>&) {}

    T* allocate(std::size_t n)
    {
        if (kPooled && n == 1 && !t_blocksGone)
        {
            std::vector<void*>& blocks = Blocks().blocks;
            if (!blocks.empty())
            {
                void* block = blocks.back();
                blocks.pop_back();
                return static_cast<T*>(block);
            }
            // The full block size is taken even for a smaller T, because the block may later be
            // reused for another pooled type.
            return static_cast<T*>(::operator new(kBlockSize));
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }

    void deallocate(T* p, std::size_t n)
    {
        // The test must match the one in allocate, so that only memory handed out as a single
        // pooled object joins the list.
        if (kPooled && n == 1)
        {
            if (!t_blocksGone)
            {
                std::vector<void*>& blocks = Blocks().blocks;
                if (blocks.size() < kMaxCachedBlocks)
                {
                    blocks.push_back(p);
                    return;
                }
            }
            ::operator delete(p);
            return;
        }
        ::operator delete(p);
    }

    // Equal for all types, since memory from one allocator may be released through another.
    template <class U> bool operator==(const NodeAllocator<U>&) const { return true; }
};

template <class T> node MakeNode(T value)
{
    return boost::allocate_shared<boost::any>(NodeAllocator<boost::any>(), std::move(value));
}

// Which of the parse tree's types a node holds. Addresses are compared first:
// a mismatch under the full comparison costs a name comparison per type.
enum class Kind
{
    none,
    object,
    array,
    boolean,
    integer,
    real,
    string,
    other,
};

// An empty node gives none: that is how JSON null is held, and also what parse returns on failure.
// The second round of full comparisons covers a type whose type_info exists more than once in the
// process.
Kind KindOf(const boost::any& n)
{
    if (n.empty())
        return Kind::none;
    const std::type_info& t = n.type();
    if (&t == &typeid(std::string))
        return Kind::string;
    if (&t == &typeid(std::int32_t))
        return Kind::integer;
    if (&t == &typeid(jsonobject))
        return Kind::object;
    if (&t == &typeid(jsonarray))
        return Kind::array;
    if (&t == &typeid(double))
        return Kind::real;
    if (&t == &typeid(bool))
        return Kind::boolean;
    if (t == typeid(std::string))
        return Kind::string;
    if (t == typeid(std::int32_t))
        return Kind::integer;
    if (t == typeid(jsonobject))
        return Kind::object;
    if (t == typeid(jsonarray))
        return Kind::array;
    if (t == typeid(double))
        return Kind::real;
    if (t == typeid(bool))
        return Kind::boolean;
    return Kind::other;
}
} // namespace

class grammar : public sp::grammar<grammar>
{
public:
    explicit grammar(ParseState& state) : m_state(&state) {}

    template <class Scanner> struct definition
    {
        explicit definition(const grammar& self)
        {
            ParseState* s = self.m_state;
            auto mark = [s](const char*, const char* last)
            {
                if (last > s->furthest)
                    s->furthest = last;
            };
            auto depthOk = [s]() { return !s->tooDeep; };
            // An empty slot marks where an object or an array began; opens says which slot.
            auto open = [s](char)
            {
                // The slot is pushed even when the limit is passed; the depth check right after
                // the bracket then stops the match.
                if (++s->depth > kMaxDepth)
                    s->tooDeep = true;
                s->opens.push_back(s->stack.size());
                s->stack.emplace_back();
            };
            // The delimiter's place: the nodes above it belong to the closing object or array.
            auto takeOpen = [s]()
            {
                --s->depth;
                // With no open bracket on record the stack's end is returned, so the closing
                // actions find nothing above it to take.
                if (s->opens.empty())
                    return s->stack.size();
                const std::size_t start = s->opens.back();
                s->opens.pop_back();
                return start;
            };
            auto closeObject = [s, takeOpen](char)
            {
                const std::size_t start = takeOpen();
                jsonobject object;
                // A completed pair lies on the stack as its name and then its value; taken
                // last first, so the last of duplicate names wins.
                for (std::size_t k = s->stack.size(); k >= start + 3; k -= 2)
                {
                    std::string* text = boost::any_cast<std::string>(s->stack[k - 2].get());
                    object.emplace(text ? std::move(*text) : std::string(), std::move(s->stack[k - 1]));
                }
                // Drops the delimiter along with the spent names and values, so the finished
                // object takes their place.
                s->stack.resize(std::min(start, s->stack.size()));
                s->stack.push_back(MakeNode(std::move(object)));
            };
            auto closeArray = [s, takeOpen](char)
            {
                const std::size_t start = takeOpen();
                // Taken as one range, the elements keep their text order.
                jsonarray array;
                if (start < s->stack.size())
                {
                    // Begins one past start, because start itself is the empty delimiter slot.
                    array.assign(std::make_move_iterator(s->stack.begin() + std::ptrdiff_t(start + 1)),
                                 std::make_move_iterator(s->stack.end()));
                    s->stack.resize(start);
                }
                s->stack.push_back(MakeNode(std::move(array)));
            };
            auto pushString = [s](const char* first, const char* last)
            { s->stack.push_back(MakeNode(DecodeString(first, last))); };
            auto pushReal = [s](const char* first, const char* last)
            { s->stack.push_back(MakeNode(ReadReal(*s, first, last))); };
            // May run for a number that turns out to be a real; that does no harm, since only
            // pushInt puts the value on the stack.
            auto keepInt = [s](int value) { s->integer = value; };
            auto pushInt = [s](const char*, const char*) { s->stack.push_back(MakeNode(s->integer)); };
            auto pushBool = [s](const char* first, const char*)
            { s->stack.push_back(MakeNode(*first == 't')); };
            // A node with an empty any, unlike the null pointer that marks an opening bracket.
            auto pushNull = [s](const char*, const char*)
            { s->stack.push_back(boost::allocate_shared<boost::any>(NodeAllocator<boost::any>())); };
            // The leaves are inline expressions, the recursive parts rules.
            // The C locale's white space, whatever locale the process runs in.
            const sp::chset<> space(" \t\n\v\f\r");
            const auto ws = (*space)[mark];
            // Any byte but the quote and the backslash, tested as one set.
            const auto plain = ~sp::chset<>("\"\\");
            const auto string =
                (sp::ch_p('"') >>
                 *(plain | (sp::ch_p('\\') >> (sp::chset<>("\"\\/bfnrt") |
                                               (sp::ch_p('u') >> sp::repeat_p(4)[sp::xdigit_p])))) >>
                 sp::ch_p('"'))[pushString];
            // A real first, then an integer, as one pass: digits not followed by a "."
            // or an exponent are an integer, anything else is tried as a real. A real
            // has a point or an exponent (or both), digits before or after the point,
            // any number of them: its text is converted as a whole, correctly rounded.
            const sp::chset<> sign("+-");
            const auto exponent = sp::chset<>("eE") >> !sign >> +sp::digit_p;
            const auto real =
                (!sign >> ((+sp::digit_p >> ((sp::ch_p('.') >> *sp::digit_p >> !exponent) | exponent)) |
                           (sp::ch_p('.') >> +sp::digit_p >> !exponent)))[pushReal];
            // 12 is an integer; 12.0 and 12e3 fail the lookahead and are matched again as reals.
            // Digits beyond 32 bits without a point or exponent fit neither form, and the text is
            // refused.
            const auto number = (sp::int_p[keepInt] >> ~sp::eps_p(sp::chset<>(".eE")))[pushInt] | real;
            const auto boolean = (sp::str_p("true") | sp::str_p("false"))[pushBool];
            const auto null = sp::str_p("null")[pushNull];
            value = string | number | object | array | boolean | null;
            pair = string >> ws >> sp::ch_p(':') >> ws >> value;
            // The optional part admits {}. A comma must be followed by another pair, so {"a":1,}
            // is refused.
            object = sp::ch_p('{')[open] >> sp::eps_p(depthOk) >> ws >>
                     !(pair >> ws >> *(sp::ch_p(',') >> ws >> pair >> ws)) >> sp::ch_p('}')[closeObject];
            array = sp::ch_p('[')[open] >> sp::eps_p(depthOk) >> ws >>
                    !(value >> ws >> *(sp::ch_p(',') >> ws >> value >> ws)) >> sp::ch_p(']')[closeArray];
            // After the object only this order of runs may follow; a tab, say, refuses the text.
            const auto trailing = (*sp::ch_p(' ') >> *sp::ch_p('\n') >> *sp::ch_p('\r') >> *sp::ch_p('\n') >>
                                   *sp::ch_p(' '))[mark];
            top = ws >> object >> trailing >> sp::end_p;
        }
        const sp::rule<Scanner>& start() const { return top; }

        // Must be members: an expression refers to a rule by reference and copies the simple
        // parsers, so the rules have to outlive the constructor while the local leaves need not.
        sp::rule<Scanner> value, pair, object, array, top;
    };

private:
    ParseState* m_state;
};

node parse(const char* first, const char* last, std::string* error)
{
    // The grammar keeps its rule sets in process-wide storage that is not thread-safe.
    // One grammar serves every parse, so its rules are built once; the state it
    // works on keeps its reserved room from one parse to the next.
    static std::mutex lock;
    static ParseState shared;
    static const grammar g(shared);
    std::lock_guard<std::mutex> guard(lock);
    ParseState& state = shared;
    // A failed parse can leave entries behind, so everything the actions touch is reset here.
    state.stack.clear();
    state.opens.clear();
    state.stack.reserve(256);
    // One more than the limit, because the bracket that exceeds it is recorded too.
    state.opens.reserve(kMaxDepth + 1);
    state.depth = 0;
    state.tooDeep = false;
    state.integer = 0;
    state.furthest = first;
    state.badReal = nullptr;
    // full demands that the whole text was consumed; an out-of-range real still matches the
    // grammar and has to be checked apart.
    const bool full = sp::parse(first, last, g).full && state.badReal == nullptr;
    if (full && state.stack.size() == 1 && state.stack.back() && KindOf(*state.stack.back()) == Kind::object)
    {
        node result = std::move(state.stack.back());
        state.stack.clear();
        return result;
    }
    state.stack.clear();
    if (error)
    {
        // The most specific cause comes first; an excess depth or a bad real would otherwise be
        // reported as a plain syntax error.
        if (first == last)
            *error = "empty text";
        else if (state.tooDeep)
            *error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        else if (state.badReal != nullptr)
            *error = "a real beyond the range of a double at " + PlaceOf(first, state.badReal);
        else
            *error = "not a JSON object: syntax error at " + PlaceOf(first, state.furthest);
    }
    // An empty node, never a null pointer, so the caller can ask for its type at once.
    return node(new boost::any());
}

// ---------------------------------------------------------------- JsonValue

const JsonValue& JsonValue::Empty()
{
    static const JsonValue empty;
    return empty;
}

// A value with lists of several types reports the first in this order. After [1, 2.5] it is
// JSON_INTEGER, and Count gives 1, the length of the integer list alone.
int JsonValue::GetType() const
{
    if (m_hasObjects)
        return JSON_OBJECT;
    if (m_hasInts)
        return JSON_INTEGER;
    if (m_hasBools)
        return JSON_BOOLEAN;
    if (m_hasReals)
        return JSON_REAL;
    if (m_hasStrings)
        return JSON_STRING;
    ASSERT_AS(false, "0");
    return JSON_NONE;
}

int JsonValue::Count() const
{
    if (m_hasObjects)
        return int(m_objects.size());
    if (m_hasInts)
        return int(m_ints.size());
    if (m_hasBools)
        return int(m_bools.size());
    if (m_hasReals)
        return int(m_reals.size());
    if (m_hasStrings)
        return int(m_strings.size());
    return 0;
}

// A negative index is refused before the cast to an unsigned size, where it would become a huge
// number.
template <class V> static bool Has(bool present, const V& list, int i)
{
    return present && i >= 0 && std::size_t(i) < list.size();
}

// Returns an int rather than a bool, so that kMissingBool can be told from false and true.
int JsonValue::GetBool(int i) const
{
    return Has(m_hasBools, m_bools, i) ? int(m_bools[std::size_t(i)]) : kMissingBool;
}

std::int32_t JsonValue::GetInt(int i) const
{
    return Has(m_hasInts, m_ints, i) ? m_ints[std::size_t(i)] : kMissingInt;
}

double JsonValue::GetReal(int i) const
{
    return Has(m_hasReals, m_reals, i) ? m_reals[std::size_t(i)] : kMissingReal;
}

std::string JsonValue::GetString(int i) const
{
    return Has(m_hasStrings, m_strings, i) ? m_strings[std::size_t(i)] : std::string();
}

JsonMemberMap* JsonValue::GetObject(int i) const
{
    return Has(m_hasObjects, m_objects, i) ? m_objects[std::size_t(i)].get() : nullptr;
}

// Looks only in the first object. The result refers into the map or to the shared empty value, so
// calls can be chained without null checks.
const JsonValue& JsonValue::Member(const std::string& name) const
{
    const JsonMemberMap* map = GetObject(0);
    if (!map)
        return Empty();
    auto it = map->find(name);
    return it == map->end() ? Empty() : it->second;
}

JsonValue JsonValue::GetMember(const std::string& name) const
{
    return Member(name);
}

// The integers are read as pairs: i = 1 takes the entries 2 and 3. When the second of a pair is
// missing, both defaults are returned.
JsonPoint JsonValue::GetPoint(int i, int defX, int defY) const
{
    if (!Has(m_hasInts, m_ints, 2 * i + 1))
        return {defX, defY};
    return {m_ints[std::size_t(2 * i)], m_ints[std::size_t(2 * i + 1)]};
}

JsonRect JsonValue::GetRect(int i, int defLeft, int defTop, int defRight, int defBottom) const
{
    const int first = 4 * i;
    if (!Has(m_hasInts, m_ints, first) || !Has(m_hasInts, m_ints, first + 1))
        return {defLeft, defTop, defRight, defBottom};
    // Fewer than four integers left: the first two become right and bottom, with left and top 0.
    // With [10, 20] the result is {0, 0, 10, 20}.
    if (!Has(m_hasInts, m_ints, first + 3))
        return {0, 0, m_ints[std::size_t(first)], m_ints[std::size_t(first + 1)]};
    return {m_ints[std::size_t(first)], m_ints[std::size_t(first + 1)], m_ints[std::size_t(first + 2)],
            m_ints[std::size_t(first + 3)]};
}

// Takes three integers per colour, red in the lowest byte: [255, 128, 0] gives 0x000080FF. A -1 in
// first place gives 0xFFFFFFFF without needing the other two, so it is tested before the length.
// Only the low 8 bits of a channel are used.
std::uint32_t JsonValue::GetColorRef(int i, std::uint32_t def) const
{
    const int first = 3 * i;
    if (Has(m_hasInts, m_ints, first) && m_ints[std::size_t(first)] == -1)
        return 0xFFFFFFFFu;
    if (!Has(m_hasInts, m_ints, first + 2))
        return def;
    const auto channel = [this](int k) { return std::uint32_t(m_ints[std::size_t(k)]) & 0xFF; };
    return channel(first) | (channel(first + 1) << 8) | (channel(first + 2) << 16);
}

bool JsonValue::HasAny() const
{
    return Has(m_hasBools, m_bools, 0) || Has(m_hasInts, m_ints, 0) || Has(m_hasReals, m_reals, 0) ||
           Has(m_hasStrings, m_strings, 0) || Has(m_hasObjects, m_objects, 0);
}

// Each list has a flag that must change together with it: the getters test both, while GetType and
// Count go by the flag alone.
void JsonValue::AddBool(bool value)
{
    m_bools.push_back(value);
    m_hasBools = true;
}

void JsonValue::AddInt(std::int32_t value)
{
    m_ints.push_back(value);
    m_hasInts = true;
}

void JsonValue::AddReal(double value)
{
    m_reals.push_back(value);
    m_hasReals = true;
}

void JsonValue::AddString(std::string value)
{
    m_strings.push_back(std::move(value));
    m_hasStrings = true;
}

void JsonValue::AddObject(std::shared_ptr<JsonMemberMap> map)
{
    m_objects.push_back(std::move(map));
    m_hasObjects = true;
}

void JsonValue::ClearBools()
{
    m_bools.clear();
    m_hasBools = false;
}

void JsonValue::ClearInts()
{
    m_ints.clear();
    m_hasInts = false;
}

void JsonValue::ClearReals()
{
    m_reals.clear();
    m_hasReals = false;
}

void JsonValue::ClearStrings()
{
    m_strings.clear();
    m_hasStrings = false;
}

// ---------------------------------------------------------------- JsonDocument

JsonDocument::JsonDocument() = default;

JsonDocument::JsonDocument(const std::string& fileName) : m_fileName(fileName)
{
    std::string text;
    if (ReadTextFile(fileName, text, &m_lastError))
        Parse(text);
}

// The unnamed bool only picks this overload, since both constructors take a string.
JsonDocument::JsonDocument(const std::string& text, bool /*isText*/)
{
    Parse(text);
}

std::string JsonDocument::NativePath(const std::string& name)
{
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Reads the whole file and turns each CR LF pair into LF; a CR on its own stays. This matters at
// the end of a file: the grammar would refuse a trailing CR LF CR LF, but accepts the LF LF it
// becomes. False is returned only when the size is unknown or above kMaxFileSize.
bool JsonDocument::ReadTextFile(const std::string& fileName, std::string& text, std::string* error)
{
    text.clear();
    std::ifstream in(NativePath(fileName), std::ios::binary);
    if (!in)
        return true; // a missing file reads as empty text
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > kMaxFileSize)
    {
        if (error)
            *error = fileName + ": larger than " + std::to_string(kMaxFileSize) + " bytes";
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::string raw(std::size_t(size), '\0');
    in.read(raw.data(), size);
    // Trimmed to what was really read, in case fewer bytes arrived than the size promised.
    raw.resize(std::size_t(in.gcount()));
    text.reserve(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k)
        if (!(raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n'))
            text += raw[k];
    return true;
}

bool JsonDocument::ParseInto(const std::string& text, bool replaceRoot)
{
    m_lastError.clear();
    node result = parse(text.data(), text.data() + text.size(), &m_lastError);
    // Checked before m_root is touched, so a text that is refused leaves the document as it was.
    if (result->type() != typeid(jsonobject))
        return false;
    if (replaceRoot || !m_root)
        m_root = std::make_shared<JsonMemberMap>();
    Convert(*result, m_root.get(), nullptr, 0);
    m_loaded = true;
    return true;
}

// An empty text, which is also what a missing file gives, changes nothing and sets no error.
void JsonDocument::Parse(const std::string& text)
{
    if (text.empty())
        return;
    ParseInto(text, true);
}

// Stricter than the constructors: a missing file reads as empty text, which ParseInto refuses, so
// it is logged and false is returned. On success the members join those already loaded.
bool JsonDocument::Load(const std::string& textOrFile, bool isText)
{
    std::string text;
    bool ok = true;
    if (isText)
        text = textOrFile;
    else
        ok = ReadTextFile(textOrFile, text, &m_lastError);
    if (ok)
        ok = ParseInto(text, false);
    if (!ok)
    {
        DebugLog({"main", 1, __FILE__}, "Error in json file. (skin)");
        DebugLog({"main", 1, __FILE__}, "%s: %s", isText ? "text" : textOrFile.c_str(), m_lastError.c_str());
        ASSERT_AS(false, "0");
    }
    return ok;
}

// Moves one parse node into the maps. With a target, the node is the value of that member and i
// its index in an array, 0 outside one; without a target, an object's members go straight into
// parent, as for the root. A null stores nothing.
void JsonDocument::Convert(boost::any& n, JsonMemberMap* parent, JsonValue* target, std::size_t i)
{
    const Kind kind = KindOf(n);
    if (kind == Kind::none)
        return;
    if (kind == Kind::object)
    {
        JsonMemberMap* map = parent;
        if (target)
        {
            // An object already at this index is extended, not replaced: {"a":{"x":1}} followed by
            // {"a":{"y":2}} leaves a with both x and y.
            map = target->GetObject(int(i));
            if (!map)
            {
                target->AddObject(std::make_shared<JsonMemberMap>());
                map = target->m_objects.back().get();
            }
        }
        // The parse tree is spent: names and strings move out of it. Both maps keep
        // the same order, so each name goes in at or near the hint, without a search.
        jsonobject& object = boost::any_cast<jsonobject&>(n);
        auto hint = map->begin();
        while (!object.empty())
        {
            auto member = object.extract(object.begin());
            // try_emplace returns the existing entry when the name is already there, so Convert
            // works on the old value.
            hint = map->try_emplace(hint, std::move(member.key()));
            // The extracted handle keeps the node alive during the recursion, and map entries do
            // not move when others are added, so the target pointer stays valid.
            Convert(*member.mapped(), map, &hint->second, 0);
            ++hint;
        }
        return;
    }
    if (kind == Kind::array)
    {
        jsonarray& array = boost::any_cast<jsonarray&>(n);
        if (target && array.size() > 1)
        {
            // One allocation per list instead of one per doubling.
            std::size_t counts[4] = {};
            for (const node& element : array)
            {
                const Kind k = KindOf(*element);
                counts[0] += k == Kind::boolean;
                counts[1] += k == Kind::integer;
                counts[2] += k == Kind::real;
                counts[3] += k == Kind::string;
            }
            target->m_bools.reserve(counts[0]);
            target->m_ints.reserve(counts[1]);
            target->m_reals.reserve(counts[2]);
            target->m_strings.reserve(counts[3]);
        }
        std::size_t k = 0;
        for (const node& element : array)
            Convert(*element, parent, target, k++);
        return;
    }
    if (!target)
        return;
    switch (kind)
    {
    case Kind::boolean:
        // The first element starts its type's list afresh, so [1, 2] followed by a later [3]
        // leaves just 3. Lists of other types are not touched.
        if (i == 0)
            target->ClearBools();
        // The unchecked cast relies on KindOf having settled the type above.
        target->AddBool(*boost::unsafe_any_cast<bool>(&n));
        break;
    case Kind::integer:
        if (i == 0)
            target->ClearInts();
        target->AddInt(*boost::unsafe_any_cast<std::int32_t>(&n));
        break;
    case Kind::real:
        if (i == 0)
            target->ClearReals();
        target->AddReal(*boost::unsafe_any_cast<double>(&n));
        break;
    case Kind::string:
        if (i == 0)
            target->ClearStrings();
        target->AddString(std::move(*boost::unsafe_any_cast<std::string>(&n)));
        break;
    default:
        break;
    }
}

// The pointer leads into the root map, so it must not be used after the root has been replaced by
// Parse.
const JsonValue* JsonDocument::GetSection(const std::string& name) const
{
    if (!m_root)
        return nullptr;
    auto it = m_root->find(name);
    return it == m_root->end() ? nullptr : &it->second;
}

// A null position stands for the root. HasAny goes first because GetType asserts on a value that
// holds nothing.
JsonMemberMap* JsonDocument::ObjectOf(const Position* member) const
{
    if (!member)
        return m_root.get();
    const JsonValue& value = (*member)->second;
    if (!value.HasAny() || value.GetType() != JSON_OBJECT)
        return nullptr;
    return value.GetObject(0);
}

bool JsonDocument::FirstMember(const Position* parent, Position& out) const
{
    JsonMemberMap* map = ObjectOf(parent);
    if (!map || map->empty())
        return false;
    out = map->begin();
    return true;
}

// Pass the same parent as to FirstMember, because inOut is compared with the end of that parent's
// map. A position already at the end is not moved further.
bool JsonDocument::NextMember(const Position* parent, Position& inOut) const
{
    JsonMemberMap* map = ObjectOf(parent);
    if (!map || inOut == map->end())
        return false;
    ++inOut;
    return inOut != map->end();
}

// Creates the root if needed. A member of that name is replaced with all its contents, so
// positions inside the old object must no longer be used; those of its siblings stay valid.
bool JsonDocument::AddObject(const Position* parent, const std::string& name, Position& out)
{
    if (!m_root)
        m_root = std::make_shared<JsonMemberMap>();
    JsonMemberMap* map = ObjectOf(parent);
    if (!map)
        return false;
    JsonValue value;
    value.AddObject(std::make_shared<JsonMemberMap>());
    out = map->insert_or_assign(name, std::move(value)).first;
    return true;
}

// Unlike AddObject it creates no root: with a null parent and nothing loaded it returns false.
bool JsonDocument::SetValue(const Position* parent, const std::string& name, bool value)
{
    JsonMemberMap* map = ObjectOf(parent);
    if (!map)
        return false;
    (*map)[name].AddBool(value);
    return true;
}

} // namespace json
