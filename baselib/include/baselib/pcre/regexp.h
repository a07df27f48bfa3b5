#pragma once
// Regular expressions over wide text, through PCRE in UTF-8 mode. Patterns and
// subjects are WSTRINGs; every position and length is counted in UTF-16 units of
// the wide text, whatever the UTF-8 form takes.

#include <memory>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/listof.h"
#include "baselib/strlist.h"

// One match: the whole match (entry 0) and groups 1 to 9.
struct REGEXP_MATCH
{
    static constexpr int MAX_PAIRS = 10;

    int start = -1; // index of the whole match
    int length = 0; // its length
    int count = 0;  // pairs reported: the whole match and the groups up to the last that took part
    int starts[MAX_PAIRS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // -1: the group took no part
    int lengths[MAX_PAIRS] = {};
};

using REGEXP_MATCH_LIST = LISTOF<REGEXP_MATCH*>;

class REGEXP
{
public:
    REGEXP();
    ~REGEXP();
    // The compiled code is owned: a copy would free it twice.
    REGEXP(const REGEXP&) = delete;
    REGEXP& operator=(const REGEXP&) = delete;

    // Compiles with the given PCRE options (PCRE_UTF8 is always added). On failure
    // the object is not compiled, GetError holds PCRE's message and GetPattern
    // still names the last pattern that compiled.
    bool Compile(const WSTRING& pattern, int options);
    bool IsCompiled() const;
    WSTRING GetPattern() const { return pattern_; }
    // The message of the last failed compile; empty after a good one.
    WSTRING GetError() const;

    // A match exists anywhere in subject. False when not compiled.
    bool IsMatch(const WSTRING& subject, int execOptions = 0) const;

    // The first match at or after startChar in subject cut after endChar units
    // (-1: the whole subject); null when not compiled or nothing matches. The
    // caller deletes the result.
    REGEXP_MATCH* Match(const WSTRING& subject, int startChar = 0, int endChar = -1) const;

    // Empties out, then adds the whole match and each group up to the match's
    // count (a group that took no part gives an empty text). Returns the count,
    // 0 without a match.
    int MatchGroups(const WSTRING& subject, WSTRLIST& out) const;

    // Every match, left to right; after an empty match the search moves on, so it
    // ends for any pattern. Null when not compiled or nothing matched; the caller
    // deletes the list (which owns its matches).
    REGEXP_MATCH_LIST* MatchAll(const WSTRING& subject, int startChar = 0, int endChar = -1) const;

    // Appends the pieces between matches and the matches themselves: text before
    // the first match, the match, ..., the rest. Returns the pieces added:
    // 2 * matches + 1 unless the list reached its limit.
    int Split(const WSTRING& subject, WSTRLIST& out, int startChar = 0, int endChar = -1) const;

    // Replaces every match; in replacement "\n" (n a digit) stands for group n, or
    // nothing when the match has no such group. Returns the number of matches
    // replaced, -1 when not compiled.
    int Replace(WSTRING& subject, const WSTRING& replacement) const;

    // text with every character of "[]\^$.|?*+(){}" preceded by "\".
    static WSTRING Quote(const WSTRING& text);

private:
    struct STATE;
    std::unique_ptr<STATE> state_;
    WSTRING pattern_;
};

// A file mask as a pattern: "*" is ".*", "?" is ".", "." and the other special
// characters are escaped, and "$" ends it (the start is not anchored).
WSTRING WildcardToRegex(const WSTRING& mask);

// The wrapper's UTF-8 form of zero-terminated wide text: one to three bytes per
// unit, a surrogate pair as one four-byte sequence, a lone surrogate as U+FFFD,
// and the unit 0x7FFE dropped.
CSTRING RegexpToUtf8(const char16_t* text);
// Decodes up to the first zero byte as Utf8ToWide does (a malformed sequence
// becomes U+FFFD, a four-byte sequence a surrogate pair).
WSTRING RegexpFromUtf8(const char* text);
