// STRING_TMPL: the system's reference-counted string, CSTRING (char: bytes of
// ASCII, the ANSI code page Windows-1252 or UTF-8, as each caller says) and
// WSTRING (char16_t: UTF-16 code units; literals are u"...").
//
// Copies share one heap block and count their references atomically; a write
// first makes the block private (copy on write). A string made from a literal
// wrapper (MakeLiteral) points at the literal without copying. Allocation is
// exact: a block holds exactly the characters an operation needs unless room
// was reserved (Preallocate, ReserveAppend, GetBuffer), except that an append
// growing a text past 64 characters at least doubles the block, so a long text
// built by += costs linear time (FreeExtra trims it). Misuse (positions out of
// range, unbalanced buffer calls) is reported through ASSERT and recovered from.
//
// Positions and counts are int; -1 means "not found". Both instantiations
// offer every member; where the wide form differs the comment says so.
// The free operators, comparisons, number and UTF-8 conversions, Format and
// SplitString follow the class.
#pragma once

#include "baselib/debugtools/assert.h"
#include "baselib/math/int_abs.h"
#include "baselib/text/format.h"
#include "baselib/text/wchar16.h"

#include <atomic>
#include <climits>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

template <class C> class STRING_TMPL;

// The shared block: this header immediately followed by allocLength_ + 1
// characters, always terminated at dataLength_.
template <class C> struct STRING_DATA
{
    std::int32_t dataLength_;
    std::int32_t allocLength_;           // 0 only for the static empty block
    std::atomic<std::int32_t> refCount_; // INT32_MIN while locked

    static constexpr std::int32_t kLocked = INT32_MIN;

    bool is_allocated() const { return allocLength_ != 0; }
    C* data() { return reinterpret_cast<C*>(this + 1); }
    const C* data() const { return reinterpret_cast<const C*>(this + 1); }

    // A new block for n characters (refCount_ 1, length n, characters not
    // initialised but terminated); n 0 is reported and gives the empty block.
    static STRING_DATA* Allocate(int n);
    static STRING_DATA* Empty();
    void AddRef();
    void Release(); // frees the block when the last reference goes
    void SetLength(int n)
    {
        dataLength_ = n;
        data()[n] = 0;
    }
};

// The static empty block of each instantiation: never counted, never freed,
// never written.
template <class C> struct STRING_EMPTY_BLOCK
{
    STRING_DATA<C> header{0, 0, {0}};
    C zero = 0;
};
template <class C> inline constinit STRING_EMPTY_BLOCK<C> gStringEmptyBlock{};

template <class C> struct STRING_TMPL_INTERN
{
    // Handed out by GetBuffer(0) on a string without a block; always 0.
    static inline C WriteableEmptyBuffer[1] = {0};
};

// A string literal that strings may keep without copying (see MakeLiteral).
template <class C> struct STRING_LITERAL
{
    const C* ptr = nullptr;
    constexpr explicit STRING_LITERAL(const C* p) : ptr(p) {}
};
using CSTRING_LITERAL = STRING_LITERAL<char>;
using WSTRING_LITERAL = STRING_LITERAL<char16_t>;

// Only true literals (arrays of static storage) are meant here: the string
// keeps the pointer for as long as it lives.
template <std::size_t N> constexpr CSTRING_LITERAL MakeLiteral(const char (&text)[N])
{
    return CSTRING_LITERAL(text);
}
template <std::size_t N> constexpr WSTRING_LITERAL MakeLiteral(const char16_t (&text)[N])
{
    return WSTRING_LITERAL(text);
}

// {pointer, count}: characters that need not be zero-terminated.
template <class C> struct STRING_RANGE
{
    const C* ptr = nullptr;
    std::int32_t count = 0;

    constexpr STRING_RANGE() = default;
    constexpr STRING_RANGE(const C* p, int n) : ptr(p), count(p ? n : 0) {}
    STRING_RANGE(const C* text)
        : ptr(text), count(text ? static_cast<std::int32_t>(std::char_traits<C>::length(text)) : 0)
    {
    }
    STRING_RANGE(STRING_LITERAL<C> literal) : STRING_RANGE(literal.ptr) {}
    explicit STRING_RANGE(const STRING_TMPL<C>& s);

    const C* begin() const { return ptr; }
    const C* end() const { return ptr + count; }
    int length() const { return count; }
    bool IsEmpty() const { return count == 0; }
};
using CSTRING_RANGE = STRING_RANGE<char>;
using WSTRING_RANGE = STRING_RANGE<char16_t>;

template <class C> class STRING_TMPL
{
public:
    using char_type = C;
    using data_type = STRING_DATA<C>;
    using RANGE = STRING_RANGE<C>;
    using LITERAL = STRING_LITERAL<C>;
    using iterator = const C*;
    using const_iterator = const C*;

    // Writes one character through the non-const subscript (SetAt).
    class CHAR_REF
    {
    public:
        CHAR_REF(STRING_TMPL& s, int pos) : mString(s), mPos(pos) {}
        operator C() const { return mString.GetAt(mPos); }
        CHAR_REF& operator=(C ch)
        {
            mString.SetAt(mPos, ch);
            return *this;
        }
        CHAR_REF& operator=(const CHAR_REF& other) { return *this = static_cast<C>(other); }

    private:
        STRING_TMPL& mString;
        int mPos;
    };

    // --- Construction and assignment -------------------------------------
    STRING_TMPL() noexcept : mGuard(GuardText()), mData(EmptyChars()) {}
    STRING_TMPL(const STRING_TMPL& other);
    STRING_TMPL(STRING_TMPL&& other) noexcept;
    STRING_TMPL(const C* text);            // copies; null gives empty
    STRING_TMPL(const C* text, int count); // copies exactly count characters
    explicit STRING_TMPL(RANGE range);
    // Keeps an even-addressed literal, copies others. Inline, as the statuses
    // every callback returns are built this way.
    STRING_TMPL(LITERAL literal) : STRING_TMPL()
    {
        if (literal.ptr && literal.ptr[0] && (reinterpret_cast<std::uintptr_t>(literal.ptr) & 1) == 0)
            mData = reinterpret_cast<C*>(reinterpret_cast<std::uintptr_t>(literal.ptr) + 1); // bit 0: static
        else
            SetLiteral(literal.ptr);
    }
    STRING_TMPL(C ch, int count); // count copies of ch
    // WSTRING only: each byte widened unsigned (no code page, no UTF-8). A member template, so that for
    // STRING it neither clashes with the constructor above nor is emitted by the explicit instantiation.
    template <std::same_as<char> B>
    requires std::is_same_v<C, char16_t> STRING_TMPL(const B* bytes, int count) : STRING_TMPL()
    {
        if (bytes && count > 0)
        {
            AllocBuffer(count);
            for (int i = 0; i < count; ++i)
                mData[i] = static_cast<unsigned char>(bytes[i]);
        }
    }
    explicit STRING_TMPL(std::basic_string_view<C> text)
        : STRING_TMPL(text.data(), static_cast<int>(text.size()))
    {
    }
    // Inline: a literal or empty string has nothing to release.
    ~STRING_TMPL()
    {
        if (!IsStatic() && Rep()->is_allocated())
            Rep()->Release();
    }

    STRING_TMPL& operator=(const STRING_TMPL& other);
    STRING_TMPL& operator=(STRING_TMPL&& other) noexcept;
    STRING_TMPL& operator=(const C* text);
    STRING_TMPL& operator=(LITERAL literal) { return *this = STRING_TMPL(literal); }

    void Assign(const C* text, int count);     // overwrites the whole text
    void AttachData(const STRING_TMPL& other); // shares other's block (copies a locked one)
    void swap(STRING_TMPL& other) noexcept { std::swap(mData, other.mData); }
    STRING_TMPL DeepCopy() const; // never shares with this one

    // --- Queries -----------------------------------------------------------
    const C* c_str() const
    {
        return reinterpret_cast<const C*>(reinterpret_cast<std::uintptr_t>(mData) & ~std::uintptr_t(1));
    }
    const C* data() const { return c_str(); }
    const C* GetString() const { return c_str(); }
    operator const C*() const { return c_str(); }
    const C* begin() const { return c_str(); }
    const C* end() const { return c_str() + length(); }

    int length() const
    {
        return IsStatic() ? static_cast<int>(std::char_traits<C>::length(c_str())) : Rep()->dataLength_;
    }
    int GetLength() const { return length(); }
    int size() const { return length(); }
    bool IsEmpty() const { return IsStatic() ? c_str()[0] == 0 : Rep()->dataLength_ == 0; }
    bool IsStatic() const { return (reinterpret_cast<std::uintptr_t>(mData) & 1) != 0; }
    data_type* GetData() const; // the block; reported on a static string
    int GetAllocLength() const; // -1 (reported) for a static string
    C GetAt(int pos) const;     // pos up to the length (the terminator)
    // Any integer type indexes directly (no detour through the pointer conversion).
    template <class I>
    requires std::is_integral_v<I> C operator[](I pos) const { return GetAt(static_cast<int>(pos)); }
    template <class I>
    requires std::is_integral_v<I> CHAR_REF operator[](I pos)
    {
        return CHAR_REF(*this, static_cast<int>(pos));
    }
    // h = h * 31 + c up to the first zero; CSTRING takes c signed, WSTRING unsigned.
    std::uint32_t Hash() const;

    // --- Comparison (negative, zero or positive) -----------------------------
    int Compare(const C* text) const;       // ordinal
    int Compare(RANGE range) const;         // ordinal over range.count, then the length difference
    int CompareNoCase(const C* text) const; // ASCII case rule (_stricmp / _wcsicmp)
    int CompareNoCase(RANGE range) const;
    bool EqualsNoCase(const C* text) const { return CompareNoCase(text) == 0; }
    int CompareNatural(const C* text) const; // digit runs compare as numbers
    bool StartsWith(const C* text) const;
    bool StartsWith(RANGE range) const;
    bool StartsWithNoCase(RANGE range) const;
    bool EndsWith(RANGE range) const;
    bool EndsWithNoCase(RANGE range) const;
    int CommonPrefixLength(const C* text, int start = 0) const;

    // --- Search (index or -1) --------------------------------------------------
    int Find(const C* sub, int start = 0) const; // start must lie in [0, length]
    int Find(C ch, int start = 0) const;
    // Folds case: CSTRING a-z to A-Z, WSTRING through ToUpperWide.
    int FindNoCase(const C* sub, int start = 0) const;
    int ReverseFind(C ch) const;
    int FindOneOf(const C* set, int start = 0) const;
    int FindOneOf(RANGE set, int start = 0) const;
    int FindFirstNotOf(const C* set, int start = 0) const;
    int FindFirstNotOf(RANGE set, int start = 0) const;
    int ReverseFindOneOf(const C* set, int pos = -1) const; // pos -1: from the last character

    // --- Substrings (start and count are clamped) -------------------------------
    STRING_TMPL Mid(int start, int count) const; // the whole string shares the block
    STRING_TMPL Mid(int start) const;
    STRING_TMPL Left(int count) const;
    STRING_TMPL Right(int count) const;
    STRING_TMPL SubString(const C* from, const C* to) const
    {
        return Mid(int(from - c_str()), int(to - from));
    }
    STRING_TMPL SubString(const C* to) const { return Left(int(to - c_str())); }
    RANGE ToRange(int n) const;
    // Returns the text before the first character of set and keeps the text
    // after it; without such a character returns everything and becomes empty.
    STRING_TMPL SplitFirst(const C* set);

    // --- Modification --------------------------------------------------------
    void SetAt(int pos, C ch);
    STRING_TMPL& operator+=(const C* text);
    STRING_TMPL& operator+=(C ch);
    STRING_TMPL& operator+=(RANGE range);
    STRING_TMPL& operator+=(const STRING_TMPL& other) { return *this += RANGE(other); }
    STRING_TMPL& operator+=(LITERAL literal) { return *this += RANGE(literal); }
    void Append(const C* text, int count);
    void Append(const STRING_TMPL& other, int start, int count);
    // Replaces [start, end) by n characters; negative start counts from the
    // end, a negative count ends that far before the end.
    void Splice(int start, int count, const C* text, int n);
    void Splice(int start, int count, const STRING_TMPL& other)
    {
        Splice(start, count, other.c_str(), other.length());
    }
    void Splice(int start, int count, RANGE range) { Splice(start, count, range.ptr, range.count); }
    void Splice(int start, int count, C ch) { Splice(start, count, &ch, 1); }
    void Prepend(const STRING_TMPL& other) { Splice(0, 0, other); }
    void Insert(int pos, RANGE range) { Splice(pos, 0, range); }
    // Every non-overlapping occurrence from start; returns the count.
    int Replace(RANGE oldText, RANGE newText, int start = 0);
    int Replace(C what, C with, int start = 0);
    void MakeUpper(); // CSTRING: ASCII only; WSTRING: ToUpperWide
    void MakeLower();
    void MakeReverse();
    // Blanks are exactly tab, line feed, carriage return and space.
    void TrimRight();
    void TrimLeft();
    void Trim();
    void TrimRight(const C* set);
    void TrimRight(RANGE set);
    void TrimLeft(const C* set);
    void Trim(const C* set);
    void resize(int n, C fill = 0);
    void Empty();

    // --- Buffer access -----------------------------------------------------------
    C* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1); // -1: up to the first zero
    C* LockBuffer(int minLength);           // as GetBuffer; the block is never shared
    void UnlockBuffer(int newLength = -1);
    void FreeExtra();
    void Preallocate(int n);
    void ReserveAppend(int n);

    // --- Formatting (format.h conventions; the result is cut at 4096
    // characters with one report) ---------------------------------------------
    template <class... A> void Format(const C* format, const A&... args)
    {
        FormatV(format, MakeFormatArgs(args...));
    }
    void FormatV(const C* format, FORMAT_ARGS args);

    // --- Number parsing: the whole text must be the number -----------------------
    bool ToInt(std::int32_t* out, int base = 10) const;
    bool ToInt(std::uint32_t* out, int base = 10) const; // "-1" gives 4294967295
    bool ToDouble(double* out) const;
    bool ToQWORD(std::int64_t* out, int base = 10) const;
    bool ToQWORD(std::uint64_t* out, int base = 10) const;
    int ToInt() const;       // 0 on failure
    double ToDouble() const; // 0.0 on failure
    template <class T = std::uint64_t>
    requires(std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int64_t>) T ToQWORD()
    const
    {
        T v = 0;
        return ToQWORD(&v, 10) ? v : 0;
    }

    // --- Building blocks ---------------------------------------------------------
    void AllocBuffer(int n); // points at a new block; does not release the old one
    void CopyBeforeWrite();
    void AllocBeforeWrite(int n);
    void MakeAllocated(int extra, int minimum);
    void ConcatInPlace(const C* text, int n);
    void ConcatCopy(const C* left, int leftCount, const C* right, int rightCount);
    void CopyTo(STRING_TMPL& target, int count, int position, int extra) const;
    void SetEmptyData() { mData = EmptyChars(); }

    static const C* GuardText()
    {
        if constexpr (std::is_same_v<C, char>)
            return "Don't pass CSTRING through (...)!";
        else
            return u"Don't pass WSTRING through (...)!";
    }

private:
    static C* EmptyChars() { return gStringEmptyBlock<C>.header.data(); }
    data_type* Rep() const { return reinterpret_cast<data_type*>(mData) - 1; }
    bool IsLocked() const { return !IsStatic() && Rep()->refCount_.load() == data_type::kLocked; }
    void ReleaseData(); // releases the block unless static; does not reset mData
    void PointAt(data_type* block) { mData = block->data(); }
    void SetLiteral(const C* literal);

    // Two words, in this order: the layout of every string handed across the
    // back-end interface. The guard text shows up if a string is passed by
    // mistake to a C variadic function.
    const C* mGuard;
    C* mData; // first character; bit 0 set: a literal not owned
};

using CSTRING = STRING_TMPL<char>;
using WSTRING = STRING_TMPL<char16_t>;
static_assert(sizeof(CSTRING) == 2 * sizeof(void*) && sizeof(WSTRING) == 2 * sizeof(void*));

template <class C> STRING_RANGE<C>::STRING_RANGE(const STRING_TMPL<C>& s) : ptr(s.c_str()), count(s.length())
{
}

template <class C> void swap(STRING_TMPL<C>& a, STRING_TMPL<C>& b) noexcept
{
    a.swap(b);
}

// ============================================================================
// Free operators and functions
// ============================================================================

// Concatenation: one new block of exactly the summed length.
CSTRING operator+(const CSTRING& a, const CSTRING& b);
CSTRING operator+(const CSTRING& a, const char* b);
CSTRING operator+(const CSTRING& a, char b);
CSTRING operator+(const char* a, const CSTRING& b);
WSTRING operator+(const WSTRING& a, const WSTRING& b);
WSTRING operator+(const WSTRING& a, const char16_t* b);
WSTRING operator+(const WSTRING& a, char16_t b);
WSTRING operator+(const char16_t* a, const WSTRING& b);

// Ordinal over the shorter length, then the length difference (a proper
// prefix sorts first). Never allocates.
int CompareStrings(const CSTRING& a, const CSTRING& b);
int CompareStrings(const WSTRING& a, const WSTRING& b);

template <class C> bool operator==(const STRING_TMPL<C>& a, const STRING_TMPL<C>& b)
{
    return CompareStrings(a, b) == 0;
}
template <class C> bool operator!=(const STRING_TMPL<C>& a, const STRING_TMPL<C>& b)
{
    return CompareStrings(a, b) != 0;
}
template <class C> bool operator<(const STRING_TMPL<C>& a, const STRING_TMPL<C>& b)
{
    return CompareStrings(a, b) < 0;
}
template <class C> bool operator>(const STRING_TMPL<C>& a, const STRING_TMPL<C>& b)
{
    return CompareStrings(a, b) > 0;
}
template <class C> bool operator<=(const STRING_TMPL<C>& a, const STRING_TMPL<C>& b)
{
    return CompareStrings(a, b) <= 0;
}
template <class C> bool operator>=(const STRING_TMPL<C>& a, const STRING_TMPL<C>& b)
{
    return CompareStrings(a, b) >= 0;
}
// With a zero-terminated text: the member Compare (strcmp / wcscmp).
template <class C> bool operator==(const STRING_TMPL<C>& a, const C* b)
{
    return a.Compare(b) == 0;
}
template <class C> bool operator!=(const STRING_TMPL<C>& a, const C* b)
{
    return a.Compare(b) != 0;
}
template <class C> bool operator==(const C* a, const STRING_TMPL<C>& b)
{
    return b.Compare(a) == 0;
}
template <class C> bool operator!=(const C* a, const STRING_TMPL<C>& b)
{
    return b.Compare(a) != 0;
}

// Natural order: digit runs compare as decimal numbers, so file9 < file10,
// a007b equals a7b, and a digit sorts before any other character.
int NaturalCompare(const char* a, const char* b);
int NaturalCompare(const char16_t* a, const char16_t* b);

// Between the widths without a code page: WSTRING -> CSTRING keeps the low 8
// bits of each unit, CSTRING -> WSTRING widens each byte unsigned.
CSTRING ToCSTRING(const CSTRING& s);
CSTRING ToCSTRING(const WSTRING& s);
WSTRING ToWSTRING(const CSTRING& s);
WSTRING ToWSTRING(const WSTRING& s);

// UTF-8 <-> UTF-16. Characters outside the basic plane are surrogate pairs on
// the wide side and four bytes on the narrow side; a malformed sequence or a
// lone surrogate becomes U+FFFD; the input is never read past count. A single
// byte (count 1) is read in the ANSI code page instead, so a lone byte from
// 0x80 up keeps its character (0xE9 gives U+00E9). The result ends at the
// first zero character. WideToUtf8 drops U+109F (the marker character of the
// wide-text utilities).
WSTRING Utf8ToWide(const char* bytes, int count);
WSTRING Utf8ToWide(const char* bytes);
WSTRING Utf8ToWide(const CSTRING& s);
CSTRING WideToUtf8(const char16_t* units, int count);
CSTRING WideToUtf8(const char16_t* units);
CSTRING WideToUtf8(const WSTRING& s);

// Windows-1252 <-> UTF-16, the ANSI code page of the system. Bytes that the
// code page leaves undefined map to the C1 controls of the same value;
// characters outside it become '?'.
WSTRING AnsiToWide(const char* bytes, int count);
CSTRING WideToAnsi(const char16_t* units, int count);

// A new string from a format (format.h conventions, 4096-character cut).
template <class... A> CSTRING Format(const char* format, const A&... args)
{
    CSTRING s;
    s.FormatV(format, MakeFormatArgs(args...));
    return s;
}
template <class... A> WSTRING Format(const char16_t* format, const A&... args)
{
    WSTRING s;
    s.FormatV(format, MakeFormatArgs(args...));
    return s;
}
CSTRING FormatV(const char* format, FORMAT_ARGS args);
WSTRING FormatV(const char16_t* format, FORMAT_ARGS args);

// Splits text into fields at any of the separators (one field ends at the
// single separator when there is one). Empty fields are added when keepEmpty.
void SplitString(std::list<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty);
void SplitString(std::vector<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty);
void SplitString(std::set<CSTRING>& out, const CSTRING& text, const char* separators, bool keepEmpty);

// Replaces every non-overlapping occurrence of what by with, left to right;
// returns the count (0 and text unchanged when what is empty or absent).
int ReplaceAll(CSTRING& text, const CSTRING& what, const CSTRING& with);
int ReplaceAll(WSTRING& text, const WSTRING& what, const WSTRING& with);

inline std::uint32_t Min(std::uint32_t a, std::uint32_t b)
{
    return a < b ? a : b;
}

// Copies a zero-terminated text into an array of size characters (a non-zero
// limit below size replaces size); the result is always terminated within
// size and holds at most size - 1 characters. size 0 writes nothing.
char* CopyStringN(char* dest, const char* src, std::size_t size, std::size_t limit = 0);
char16_t* CopyStringN(char16_t* dest, const char16_t* src, std::size_t size, std::size_t limit = 0);

template <class C> struct std::hash<STRING_TMPL<C>>
{
    std::size_t operator()(const STRING_TMPL<C>& s) const noexcept { return s.Hash(); }
};
