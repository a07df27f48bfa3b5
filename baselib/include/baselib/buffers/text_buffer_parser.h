// A cursor over a character buffer that it neither owns nor copies.
//
// TEXT_BUFFER_PARSER<char> (CTEXT_BUFFER_PARSER) works on bytes,
// TEXT_BUFFER_PARSER<char16_t> (WTEXT_BUFFER_PARSER) on UTF-16 units; both
// behave alike. Reads and finds report failure by their result and leave the
// position where it was, except where a find documents its move. The buffer
// must outlive the parser.
//
//   CTEXT_BUFFER_PARSER p("w=12.5;");
//   std::int32_t v;
//   if (p.SkipText("w=") && p.ReadSignedFixedQ23(v) && p.SkipChar(';')) ...
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/assert.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

template <class C> class TEXT_BUFFER_PARSER
{
    static_assert(std::is_same_v<C, char> || std::is_same_v<C, char16_t>, "8- or 16-bit text only");

public:
    using char_type = C;
    using RANGE = STRING_RANGE<C>;

    // A saved position; restoring it undoes every move since.
    class STATE
    {
    public:
        STATE() = default;
        explicit STATE(const C* at) : mAt(at) {}
        const C* at() const { return mAt; }

    private:
        const C* mAt = nullptr;
    };

    // --- Construction: the text is at most INT_MAX characters (longer buffers
    // are cut), so every range fits a STRING_RANGE.
    TEXT_BUFFER_PARSER() = default;
    TEXT_BUFFER_PARSER(const C* text, int count) { Init(text, text ? text + (count > 0 ? count : 0) : text); }
    explicit TEXT_BUFFER_PARSER(const C* text)
    {
        Init(text, text ? text + std::char_traits<C>::length(text) : text);
    }
    TEXT_BUFFER_PARSER(const C* begin, const C* end) { Init(begin, end); }
    template <std::contiguous_iterator I>
    requires std::is_same_v<std::iter_value_t<I>, C> TEXT_BUFFER_PARSER(I first, I last)
    {
        const C* b = first == last ? nullptr : std::to_address(first);
        Init(b, b ? b + (last - first) : b);
    }
    explicit TEXT_BUFFER_PARSER(RANGE range)
    {
        Init(range.ptr, range.ptr ? range.ptr + range.count : nullptr);
    }

    // --- State ---------------------------------------------------------------
    const C* at() const { return mAt; }
    const C* begin() const { return mBegin; }
    const C* end() const { return mEnd; }
    // A position outside [begin, end] is reported and clamped into it, so no
    // later read leaves the buffer.
    void SetPosition(const C* position) { mAt = Clamp(position, "_begin<=__at && __at<=_end"); }
    STATE SaveState() const { return STATE(mAt); }
    void RestoreState(STATE state) { mAt = Clamp(state.at(), "_begin<=__state.at() && __state.at()<=_end"); }
    bool AtEnd() const { return mAt >= mEnd; }
    int Remaining() const { return static_cast<int>(mEnd - mAt); }

    // --- Skipping: true and consumed on a match --------------------------------
    bool SkipText(const C* text) { return SkipText(text, Length(text)); }
    bool SkipText(const C* text, int count)
    {
        if (count <= 0 || !text)
            return true;
        if (Remaining() < count || !std::equal(text, text + count, mAt))
            return false;
        mAt += count;
        return true;
    }
    bool SkipChar(C ch)
    {
        if (AtEnd() || *mAt != ch)
            return false;
        ++mAt;
        return true;
    }
    // falseChar gives false, trueChar true; any other character fails.
    bool ReadFlag(bool& out, C falseChar, C trueChar)
    {
        if (AtEnd() || (*mAt != falseChar && *mAt != trueChar))
            return false;
        out = *mAt++ == trueChar;
        return true;
    }
    bool SkipOneOf(const C* set)
    {
        int index;
        return SkipOneOf(index, set);
    }
    // index receives the position of the character in set; count -1 takes a
    // zero-terminated set (a counted set may hold the zero character).
    bool SkipOneOf(int& index, const C* set, int count = -1)
    {
        if (count < 0)
            count = Length(set);
        if (AtEnd() || !set)
            return false;
        for (int i = 0; i < count; ++i)
            if (set[i] == *mAt)
            {
                index = i;
                ++mAt;
                return true;
            }
        return false;
    }
    // Space, tab, CR and LF; always true.
    bool SkipBlanks()
    {
        static constexpr C kBlanks[] = {C(' '), C('\t'), C('\r'), C('\n')};
        int index;
        while (SkipOneOf(index, kBlanks, 4))
        {
        }
        return true;
    }

    // --- Finding: forward from at, backward from end down to at; the result is
    // the match's start (at moves to it, or past it when consuming) or null
    // with at unchanged.
    const C* FindText(const C* text, bool consume = false) { return FindText(text, Length(text), consume); }
    const C* FindText(const C* text, int count, bool consume = false)
    {
        if (count <= 0 || !text)
            return mAt; // an empty text is found where we are
        for (int i = 0, last = Remaining() - count; i <= last; ++i)
            if (std::equal(text, text + count, mAt + i))
                return MoveTo(mAt + i, count, consume);
        return nullptr;
    }
    const C* FindChar(C ch, bool consume = false)
    {
        for (const C* p = mAt; p < mEnd; ++p)
            if (*p == ch)
                return MoveTo(p, 1, consume);
        return nullptr;
    }
    // The last match lying wholly in [at, end); an empty text moves to end.
    const C* FindTextBackward(const C* text, bool consume = false)
    {
        return FindTextBackward(text, Length(text), consume);
    }
    const C* FindTextBackward(const C* text, int count, bool consume = false)
    {
        if (count <= 0 || !text)
            return mAt = mEnd;
        for (int i = Remaining() - count; i >= 0; --i)
            if (std::equal(text, text + count, mAt + i))
                return MoveTo(mAt + i, count, consume);
        return nullptr;
    }
    const C* FindCharBackward(C ch, bool consume = false)
    {
        for (const C* p = mEnd; p > mAt;)
            if (*--p == ch)
                return MoveTo(p, 1, consume);
        return nullptr;
    }
    // The n-th match in sequence, with at just past it; on failure at stays.
    // n <= 0 returns at.
    const C* FindNth(const C* text, int n) { return FindNth(text, Length(text), n); }
    const C* FindNth(const C* text, int count, int n)
    {
        const C* start = mAt;
        const C* found = mAt;
        for (int i = 0; i < n; ++i)
            if (!(found = FindText(text, count, true)))
            {
                mAt = start;
                return nullptr;
            }
        return found;
    }
    const C* FindNthChar(C ch, int n) { return FindNth(&ch, 1, n); }
    // From at up to the next ch (or end); at moves to that ch, or past it with
    // the Skip form.
    RANGE ReadUntil(C ch)
    {
        const C* from = mAt;
        if (!FindChar(ch, false))
            mAt = mEnd;
        return RANGE(from, static_cast<int>(mAt - from));
    }
    RANGE ReadUntilAndSkip(C ch)
    {
        RANGE range = ReadUntil(ch);
        SkipChar(ch);
        return range;
    }

    // --- Numbers (digits 0-9; maxDigits < 0: no maximum) ----------------------
    // A 32-bit unsigned number; a value beyond 2^32 - 1 fails.
    bool ReadUnsigned(std::uint32_t& out) { return ReadUnsigned(out, 1, -1); }
    bool ReadUnsigned(std::uint32_t& out, int minDigits, int maxDigits)
    {
        const int limit = CutToRemaining(maxDigits);
        std::uint64_t value = 0;
        int n = 0;
        for (; n < limit && IsDigit(mAt[n]); ++n)
        {
            value = value * 10 + static_cast<unsigned>(mAt[n] - C('0'));
            if (value > UINT32_MAX)
                return false;
        }
        if (n == 0 || n < minDigits)
            return false;
        out = static_cast<std::uint32_t>(value);
        mAt += n;
        return true;
    }
    // The digits d1 d2 ... as 0.d1d2... with 31 fraction bits, rounded (ten
    // nines give 2^31); digits past the tenth are consumed without effect.
    bool ReadFraction(std::uint32_t& out) { return ReadFraction(out, 1, -1); }
    bool ReadFraction(std::uint32_t& out, int digits) { return ReadFraction(out, digits, digits); }
    bool ReadFraction(std::uint32_t& out, int minDigits, int maxDigits)
    {
        // 2^63 / 10^k, rounded to nearest.
        static constexpr std::uint64_t kScale[10] = {
            922337203685477581ull, 92233720368547758ull, 9223372036854776ull, 922337203685478ull,
            92233720368548ull,     9223372036855ull,     922337203685ull,     92233720369ull,
            9223372037ull,         922337204ull};
        const int limit = CutToRemaining(maxDigits);
        std::uint64_t sum = 0;
        int n = 0;
        for (; n < limit && IsDigit(mAt[n]); ++n)
            if (n < 10)
                sum += static_cast<std::uint64_t>(mAt[n] - C('0')) * kScale[n];
        if (n < minDigits)
            return false;
        out = static_cast<std::uint32_t>((sum + (1ull << 31)) >> 32);
        mAt += n;
        return true;
    }
    // As ReadFraction, with 23 fraction bits.
    bool ReadFractionQ23(std::uint32_t& out) { return ReadFractionQ23(out, 1, -1); }
    bool ReadFractionQ23(std::uint32_t& out, int digits) { return ReadFractionQ23(out, digits, digits); }
    bool ReadFractionQ23(std::uint32_t& out, int minDigits, int maxDigits)
    {
        std::uint32_t q31;
        if (!ReadFraction(q31, minDigits, maxDigits))
            return false;
        out = q31 >> 8;
        return true;
    }
    // [integer][.[fraction]] with 23 fraction bits: integer parts up to 511.
    bool ReadFixedQ23(std::uint32_t& out)
    {
        const STATE saved = SaveState();
        std::uint32_t integer = 0;
        const bool haveInteger = ReadUnsigned(integer);
        if (haveInteger && integer > (UINT32_MAX >> 23))
            return Fail(saved);
        std::uint64_t value = static_cast<std::uint64_t>(integer) << 23;
        bool haveFraction = false;
        if (SkipChar(C('.')))
        {
            std::uint32_t fraction;
            if ((haveFraction = ReadFractionQ23(fraction)))
                value += fraction;
        }
        if ((!haveInteger && !haveFraction) || value > UINT32_MAX)
            return Fail(saved);
        out = static_cast<std::uint32_t>(value);
        return true;
    }
    // An optional sign, then ReadFixedQ23; -256.0 is the one magnitude of
    // 2^31 that fits.
    bool ReadSignedFixedQ23(std::int32_t& out)
    {
        const STATE saved = SaveState();
        const bool negative = SkipChar(C('-'));
        if (!negative)
            SkipChar(C('+'));
        std::uint32_t magnitude;
        if (!ReadFixedQ23(magnitude))
            return Fail(saved);
        if (magnitude < (1u << 31))
            out = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
        else if (magnitude == (1u << 31) && negative)
            out = INT32_MIN;
        else
            return Fail(saved);
        return true;
    }

private:
    void Init(const C* b, const C* e)
    {
        if (!b || !e || std::less<const C*>()(e, b))
            e = b;
        if (e - b > INT_MAX)
            e = b + INT_MAX;
        mBegin = mAt = b;
        mEnd = e;
    }
    const C* Clamp(const C* p, const char* condition) const
    {
        const std::less<const C*> less;
        if (less(p, mBegin) || less(mEnd, p))
        {
            ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), __FILE__, __LINE__,
                                               condition, nullptr);
            return less(p, mBegin) ? mBegin : mEnd;
        }
        return p;
    }
    const C* MoveTo(const C* p, int count, bool consume)
    {
        mAt = consume ? p + count : p;
        return p;
    }
    bool Fail(STATE saved)
    {
        mAt = saved.at();
        return false;
    }
    int CutToRemaining(int maxDigits) const
    {
        return maxDigits < 0 || maxDigits > Remaining() ? Remaining() : maxDigits;
    }
    static bool IsDigit(C ch) { return ch >= C('0') && ch <= C('9'); }
    static int Length(const C* text)
    {
        return text ? static_cast<int>(std::char_traits<C>::length(text)) : 0;
    }

    const C* mBegin = nullptr;
    const C* mAt = nullptr;
    const C* mEnd = nullptr;
};

using CTEXT_BUFFER_PARSER = TEXT_BUFFER_PARSER<char>;
using WTEXT_BUFFER_PARSER = TEXT_BUFFER_PARSER<char16_t>;
