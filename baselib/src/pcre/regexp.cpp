#include "baselib/pcre/regexp.h"

#include <pcre.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../text/utf_codec.h"
#include "baselib/debugtools/assert.h"

namespace
{
// Bounds that keep a hostile pattern (from configuration, against user input)
// from hanging the caller or exhausting the stack.
constexpr unsigned long MATCH_LIMIT = 1000000;
constexpr unsigned long MATCH_LIMIT_RECURSION = 4000;

constexpr int OVECTOR_SIZE = REGEXP_MATCH::MAX_PAIRS * 3;

std::u16string_view ZeroTerminated(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// A subject in UTF-8 with the way back from byte offsets to wide positions.
struct UTF8_TEXT
{
    std::string bytes;
    std::vector<int> unitAt; // per byte offset: wide index of the character that starts there, else -1
    std::vector<int> byteAt; // per wide index: byte offset where that unit's character starts

    int Units() const { return static_cast<int>(byteAt.size()) - 1; }
};

// Encodes up to the first zero unit. Every text PCRE sees is valid UTF-8, so a
// text with a lone surrogate still matches.
UTF8_TEXT EncodeText(std::u16string_view text)
{
    UTF8_TEXT out;
    out.bytes.reserve(text.size());
    out.byteAt.reserve(text.size() + 1);
    out.unitAt.reserve(text.size() + 1);
    const auto startCharacter = [&out](int index)
    {
        out.unitAt.resize(out.bytes.size() + 1, -1);
        out.unitAt[out.bytes.size()] = index;
    };
    const char16_t* const begin = text.data();
    const char16_t* const end = begin + text.size();
    for (const char16_t* p = begin; p < end;)
    {
        out.byteAt.push_back(static_cast<int>(out.bytes.size()));
        if (*p == 0x7FFE)
        {
            ++p; // dropped from the UTF-8 form; positions still count it
            continue;
        }
        startCharacter(static_cast<int>(p - begin));
        const char16_t* const first = p;
        utf::EncodeUtf8(utf::DecodeUtf16(p, end), [&out](char c) { out.bytes += c; });
        // A position inside a surrogate pair starts after it.
        if (p - first == 2)
            out.byteAt.push_back(static_cast<int>(out.bytes.size()));
    }
    out.byteAt.push_back(static_cast<int>(out.bytes.size()));
    out.unitAt.resize(out.bytes.size() + 1, -1);
    out.unitAt[out.bytes.size()] = static_cast<int>(text.size());
    return out;
}

// Length of the UTF-8 sequence led by byte b; a stray byte counts as one.
int SequenceLength(unsigned char b)
{
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    if (b >= 0xE0)
        return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2)
        return 2;
    return 1;
}

WSTRING ToWide(std::u16string_view text)
{
    return WSTRING(text.data(), static_cast<int>(text.size()));
}

// The byte offset of wide position index, clamped to the text; out-of-range
// positions are reported.
int ByteOffset(const UTF8_TEXT& text, int index)
{
    if (index < 0 || index > text.Units())
    {
        ASSERT_AS(false, "(UINT)index <= strlen(subject)");
        index = index < 0 ? 0 : text.Units();
    }
    return text.byteAt[static_cast<size_t>(index)];
}

bool IsSpecial(char16_t c)
{
    return std::u16string_view(u"[]\\^$.|?*+(){}").find(c) != std::u16string_view::npos;
}
} // namespace

struct REGEXP::STATE
{
    pcre* code = nullptr;
    int options = 0;
    pcre_extra* study = nullptr;
    bool compiled = false;
    const char* error = nullptr; // PCRE's static message text

    void Free()
    {
        if (study)
            pcre_free_study(study);
        if (code)
            pcre_free(code);
        study = nullptr;
        code = nullptr;
        compiled = false;
    }

    int Exec(const std::string& subject, int length, int startByte, int options, int* ovector) const
    {
        return pcre_exec(code, study, subject.data(), length, startByte, options, ovector, OVECTOR_SIZE);
    }

    // Calls onMatch(ovector, pairs) for each match of subject[0, length) from
    // startByte on, left to right. After an empty match the next try at the
    // same place must move the search on, and failing that the search moves
    // one character on, so the loop ends for any pattern.
    // "\K" in a lookaround can report a match that starts after its end or
    // before the previous match's end: the whole match is clamped so that
    // matches come in order and never end before they start.
    template <class F>
    void ForEachMatch(const std::string& subject, int length, int startByte, F onMatch) const
    {
        int ovector[OVECTOR_SIZE];
        int offset = startByte;
        int previousEnd = startByte;
        bool lastEmpty = false;
        while (offset <= length)
        {
            int options = lastEmpty ? PCRE_NOTEMPTY_ATSTART | PCRE_ANCHORED : 0;
            // The subject is valid UTF-8 by construction: PCRE need not check
            // the whole of it again on every step (that made long searches
            // quadratic). An offset inside a character ("\C") is left to
            // PCRE's check, which refuses it.
            if (offset >= length ||
                (static_cast<unsigned char>(subject[static_cast<size_t>(offset)]) & 0xC0) != 0x80)
                options |= PCRE_NO_UTF8_CHECK;
            int rc = Exec(subject, length, offset, options, ovector);
            if (rc >= 1)
            {
                ovector[0] = std::max(ovector[0], previousEnd);
                ovector[1] = std::max({ovector[1], ovector[0], offset});
                if (lastEmpty && ovector[1] == offset)
                    rc = PCRE_ERROR_NOMATCH; // no progress on the retry either
            }
            if (rc < 1)
            {
                if (!lastEmpty || rc != PCRE_ERROR_NOMATCH || offset >= length)
                    return;
                offset += SequenceLength(static_cast<unsigned char>(subject[static_cast<size_t>(offset)]));
                if (offset > length)
                    return;
                lastEmpty = false;
                continue;
            }
            onMatch(ovector, rc);
            lastEmpty = ovector[0] == ovector[1];
            previousEnd = offset = ovector[1];
        }
    }
};

namespace
{
// The wide index of the character holding byte offset b (\C can end inside one).
int IndexAt(const UTF8_TEXT& text, int b)
{
    while (b > 0 && text.unitAt[static_cast<size_t>(b)] < 0)
        --b;
    return b < 0 ? 0 : text.unitAt[static_cast<size_t>(b)];
}

// The offset table grows with the subject, so no offset is too large for it.
REGEXP_MATCH* MakeMatch(const UTF8_TEXT& text, const int* ovector, int pairs)
{
    auto* match = new REGEXP_MATCH;
    match->count = pairs;
    for (int i = 0; i < pairs && i < REGEXP_MATCH::MAX_PAIRS; ++i)
    {
        const int from = ovector[2 * i];
        // "\K" in a lookahead can put the start of the whole match behind its end.
        const int to = i == 0 ? std::max(ovector[1], from) : ovector[2 * i + 1];
        if (from < 0 || to < from || static_cast<size_t>(to) >= text.unitAt.size())
            continue;
        match->starts[i] = IndexAt(text, from);
        match->lengths[i] = IndexAt(text, to) - match->starts[i];
    }
    match->start = match->starts[0];
    match->length = match->lengths[0];
    return match;
}
} // namespace

REGEXP::REGEXP() : state_(std::make_unique<STATE>()) {}

REGEXP::~REGEXP()
{
    state_->Free();
}

bool REGEXP::Compile(const WSTRING& pattern, int options)
{
    const UTF8_TEXT utf8 = EncodeText(ZeroTerminated(pattern.c_str()));
    state_->Free();
    state_->options = options | PCRE_UTF8;
    int errorOffset = 0;
    state_->error = nullptr;
    state_->code = pcre_compile(utf8.bytes.c_str(), state_->options, &state_->error, &errorOffset, nullptr);
    if (!state_->code)
        return false;
    pattern_ = pattern;
    state_->compiled = true;
    state_->error = nullptr;
    const char* studyerr = nullptr;
    state_->study = pcre_study(state_->code, PCRE_STUDY_EXTRA_NEEDED, &studyerr);
    ASSERT(studyerr == 0);
    if (state_->study)
    {
        state_->study->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        state_->study->match_limit = MATCH_LIMIT;
        state_->study->match_limit_recursion = MATCH_LIMIT_RECURSION;
    }
    return true;
}

bool REGEXP::IsCompiled() const
{
    return state_->compiled;
}

WSTRING REGEXP::GetError() const
{
    return state_->error ? RegexpFromUtf8(state_->error) : WSTRING();
}

bool REGEXP::IsMatch(const WSTRING& subject, int execOptions) const
{
    if (!state_->compiled)
        return false;
    const UTF8_TEXT text = EncodeText(ZeroTerminated(subject.c_str()));
    int ovector[OVECTOR_SIZE];
    return state_->Exec(text.bytes, static_cast<int>(text.bytes.size()), 0, execOptions, ovector) >= 1;
}

REGEXP_MATCH* REGEXP::Match(const WSTRING& subject, int startChar, int endChar) const
{
    if (!state_->compiled)
        return nullptr;
    const UTF8_TEXT text = EncodeText(ZeroTerminated(subject.c_str()));
    const int length = endChar == -1 ? static_cast<int>(text.bytes.size()) : ByteOffset(text, endChar);
    const int start = ByteOffset(text, startChar);
    if (start > length)
        return nullptr;
    int ovector[OVECTOR_SIZE];
    const int rc = state_->Exec(text.bytes, length, start, 0, ovector);
    if (rc < 1)
        return nullptr;
    return MakeMatch(text, ovector, rc);
}

int REGEXP::MatchGroups(const WSTRING& subject, WSTRLIST& out) const
{
    const WSTRING held(subject); // subject may be one of out's items
    out.Clear();
    std::unique_ptr<REGEXP_MATCH> match(Match(held, 0, -1));
    if (!match)
        return 0;
    const std::u16string_view text = ZeroTerminated(held.c_str());
    for (int i = 0; i < match->count; ++i)
    {
        const bool present = i < REGEXP_MATCH::MAX_PAIRS && match->starts[i] >= 0;
        auto* item = present ? new WSTRING(ToWide(text.substr(static_cast<size_t>(match->starts[i]),
                                                              static_cast<size_t>(match->lengths[i]))))
                             : new WSTRING();
        if (out.Add(item) < 0)
            delete item;
    }
    return match->count;
}

REGEXP_MATCH_LIST* REGEXP::MatchAll(const WSTRING& subject, int startChar, int endChar) const
{
    if (!state_->compiled)
        return nullptr;
    const UTF8_TEXT text = EncodeText(ZeroTerminated(subject.c_str()));
    const int length = endChar == -1 ? static_cast<int>(text.bytes.size()) : ByteOffset(text, endChar);
    const int start = ByteOffset(text, startChar);
    if (start > length)
        return nullptr;
    std::unique_ptr<REGEXP_MATCH_LIST> list;
    bool full = false;
    state_->ForEachMatch(text.bytes, length, start,
                         [&](const int* ovector, int pairs)
                         {
                             if (full)
                                 return;
                             if (!list)
                                 list = std::make_unique<REGEXP_MATCH_LIST>();
                             REGEXP_MATCH* match = MakeMatch(text, ovector, pairs);
                             if (list->Add(match) < 0)
                             {
                                 // The list is at its limit: keep what fits.
                                 delete match;
                                 full = true;
                             }
                         });
    return list.release();
}

int REGEXP::Split(const WSTRING& subject, WSTRLIST& out, int startChar, int endChar) const
{
    const std::u16string_view text = ZeroTerminated(subject.c_str());
    std::unique_ptr<REGEXP_MATCH_LIST> matches(MatchAll(subject, startChar, endChar));
    int pieces = 0;
    const auto addPiece = [&](size_t from, size_t count)
    {
        auto* item = new WSTRING(ToWide(text.substr(from, count)));
        if (out.Add(item) < 0)
            delete item; // the list is full: the result counts what it holds
        else
            ++pieces;
    };
    size_t p = 0;
    for (int i = 0; matches && i < matches->GetCount(); ++i)
    {
        const REGEXP_MATCH* match = (*matches)[i];
        const size_t start = static_cast<size_t>(match->start);
        addPiece(p, start - p);
        addPiece(start, static_cast<size_t>(match->length));
        p = start + static_cast<size_t>(match->length);
    }
    addPiece(p, text.size() - p);
    return pieces;
}

int REGEXP::Replace(WSTRING& subject, const WSTRING& replacement) const
{
    if (!state_->compiled)
        return -1;
    const UTF8_TEXT text = EncodeText(ZeroTerminated(subject.c_str()));
    const UTF8_TEXT with = EncodeText(ZeroTerminated(replacement.c_str()));
    const std::string& in = text.bytes;
    const std::string& rep = with.bytes;
    // The output grows as needed: a replacement never runs out of room.
    std::string out;
    out.reserve(in.size());
    size_t p = 0;
    int count = 0;
    state_->ForEachMatch(
        in, static_cast<int>(in.size()), 0,
        [&](const int* ovector, int pairs)
        {
            ++count;
            out.append(in, p, static_cast<size_t>(ovector[0]) - p);
            for (size_t r = 0; r < rep.size(); ++r)
            {
                if (rep[r] == '\\' && r + 1 < rep.size() && rep[r + 1] >= '0' && rep[r + 1] <= '9')
                {
                    const int group = rep[r + 1] - '0';
                    if (group < pairs && ovector[2 * group] >= 0)
                        out.append(in, static_cast<size_t>(ovector[2 * group]),
                                   static_cast<size_t>(ovector[2 * group + 1] - ovector[2 * group]));
                    ++r;
                    continue;
                }
                out += rep[r];
            }
            p = static_cast<size_t>(ovector[1]);
        });
    out.append(in, p, std::string::npos);
    subject = RegexpFromUtf8(out.c_str());
    return count;
}

WSTRING REGEXP::Quote(const WSTRING& text)
{
    std::u16string out;
    for (const char16_t c : ZeroTerminated(text.c_str()))
    {
        if (IsSpecial(c))
            out += u'\\';
        out += c;
    }
    return ToWide(out);
}

WSTRING WildcardToRegex(const WSTRING& mask)
{
    std::u16string out;
    for (const char16_t c : ZeroTerminated(mask.c_str()))
    {
        if (c == u'*')
            out += u".*";
        else if (c == u'?')
            out += u'.';
        else if (IsSpecial(c))
            (out += u'\\') += c;
        else
            out += c;
    }
    out += u'$';
    return ToWide(out);
}

CSTRING RegexpToUtf8(const char16_t* text)
{
    const UTF8_TEXT utf8 = EncodeText(ZeroTerminated(text));
    return CSTRING(utf8.bytes.data(), static_cast<int>(utf8.bytes.size()));
}

WSTRING RegexpFromUtf8(const char* text)
{
    return Utf8ToWide(text);
}
