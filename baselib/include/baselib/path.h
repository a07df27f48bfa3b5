// PATH and UTF8_PATH: the system's two small value types for file paths.
//
// PATH holds a path as one WSTRING and nothing else, so it is laid out like a
// WSTRING (it crosses the back-end interface by reference). It reads both "/"
// and "\" as separators and writes "/": a system text such as
// "skin\defaultskin.json" names "skin/defaultskin.json". UTF8_PATH holds the
// same path as UTF-8 in one CSTRING with "/" as its only separator; every "\"
// that reaches it becomes "/". UTF8_PATH is the form handed to the OS.
//
// Neither type enforces a normal form: texts are stored as given (UTF8_PATH
// turning "\" into "/"); Normalize is called where a caller wants one.
// Characters compare by code unit, except in CompareNoCase.
//
// This system runs on Linux, so the Windows forms have their plain Linux
// meaning: there are no drive letters ("C:" is an ordinary name, "C:\x" a
// relative path), IsAbsolute means "begins with a separator", and a leading
// double separator (a Windows network path) is an ordinary run of separators.
#pragma once

#include <memory>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/strlist.h"

class UTF8_PATH;

class PATH
{
public:
    // The separator PATH writes, and the two it reads.
    static constexpr char16_t SEPARATOR = u'/';
    static bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

    // --- Construction: the text is stored unchanged --------------------------
    PATH() = default;
    PATH(const WSTRING& text) : mPath(text) {}
    PATH(const char16_t* text) : mPath(text) {}
    PATH(WSTRING_LITERAL literal) : mPath(literal) {}
    // The list's items, from the first, joined with "/".
    explicit PATH(const WSTRLIST& components);

    PATH& operator=(const char16_t* text)
    {
        mPath = text;
        return *this;
    }

    // --- The text ------------------------------------------------------------
    const char16_t* c_str() const { return mPath.c_str(); }
    operator const char16_t*() const { return mPath.c_str(); }
    const WSTRING& GetWString() const { return mPath; }
    operator const WSTRING&() const { return mPath; }
    bool IsEmpty() const { return mPath.IsEmpty(); }

    // Paths have no == of their own: through the conversions it would compare
    // addresses. Compare texts with GetWString() or CompareNoCase.
    bool operator==(const PATH&) const = delete;

    // --- Parts -----------------------------------------------------------------
    // The text before the last separator; the separator alone when it is the
    // first character; empty without one ("a/b/c" gives "a/b", "/c" gives "/").
    WSTRING GetDirectory() const;
    // The text after the last separator, or the whole text ("dir/" gives "").
    WSTRING GetFileName() const;
    // The text after the last "." unless a separator follows it
    // ("a/b.tar.gz" gives "gz", "a.d/file" gives "").
    WSTRING GetExtension() const;
    // The file name up to its last "." ("a/b.tar.gz" gives "b.tar").
    WSTRING GetTitle() const;
    // The components, split at every separator with empty fields kept ("/a"
    // gives "", "a"); the empty path gives an empty list.
    std::unique_ptr<WSTRLIST> Split() const;

    // True when text begins with a separator. A Windows drive prefix ("c:")
    // is no root here.
    static bool IsAbsolute(const WSTRING& text);

    // --- Normalising -------------------------------------------------------------
    // In place: each run of separators becomes one "/" (a run at the end is
    // dropped unless the text is only separators), then a final "/." and
    // "/./" are dropped until none is left. "." and ".." elsewhere stay.
    // With bAppendSeparator one "/" is appended afterwards.
    PATH& Normalize(bool bAppendSeparator = false);
    // text normalised, without a final separator.
    static PATH Normalize(const WSTRING& text);
    static PATH Normalize(const char16_t* text) { return Normalize(WSTRING(text)); }

    // --- Joining -------------------------------------------------------------------
    // Appends a component: an empty path takes it unchanged, an empty
    // component changes nothing, and exactly one separator joins the two when
    // neither side brings one (one of two is dropped: "a/" and "/b" give
    // "a/b", "a/" and "//b" give "a//b"). Separators are not converted. A
    // UTF8_PATH is converted to UTF-16 first.
    PATH& operator/=(const WSTRING& component);
    PATH& operator/=(const PATH& component) { return *this /= component.mPath; }
    PATH& operator/=(const char16_t* component) { return *this /= WSTRING(component); }
    PATH& operator/=(const UTF8_PATH& component);

    PATH operator/(const PATH& right) const { return PATH(*this) /= right; }
    PATH operator/(const WSTRING& right) const { return PATH(*this) /= right; }
    PATH operator/(const char16_t* right) const { return PATH(*this) /= right; }
    PATH operator/(const UTF8_PATH& right) const;

    // --- Comparing -------------------------------------------------------------------
    // Case-insensitive order of the texts (as WSTRING::CompareNoCase).
    int CompareNoCase(const PATH& other) const;
    // Each length taken without one final separator, code units compared with
    // "/" and "\" as equal:
    // true when other begins with this path ("/a/" is a prefix of "/a/b";
    // no separator need follow, so "/a" is a prefix of "/ab").
    bool IsPrefixOf(const PATH& other) const;
    // true when one is a leading part of the other.
    bool PrefixMatches(const PATH& other) const;

private:
    WSTRING mPath;
};

class UTF8_PATH
{
public:
    UTF8_PATH() = default;
    // The wide text in UTF-8, every "\" turned into "/". Implicit: a PATH
    // may be passed wherever the OS form is taken.
    UTF8_PATH(const PATH& path);
    // The text (taken to be UTF-8 already), every "\" turned into "/".
    UTF8_PATH(const char* text);
    UTF8_PATH(const CSTRING& text);

    const CSTRING& GetString() const { return mPath; }
    const char* c_str() const { return mPath.c_str(); }
    bool IsEmpty() const { return mPath.IsEmpty(); }

    // As for PATH, with "/" as the only separator.
    UTF8_PATH GetDirectory() const;
    UTF8_PATH GetFileName() const;
    // The file name's text after its last "."; empty without one.
    CSTRING GetExtension() const;
    CSTRING GetTitle() const;
    std::unique_ptr<CSTRLIST> Split() const;

    // As PATH::Normalize. A text that normalising changes is reported with
    // "mPath == orig" (paths here are expected to be normal already); the new
    // text stays.
    UTF8_PATH& Normalize(bool bAppendSeparator = false);

    // As PATH's joining, with "/" as the only separator. A "\" in the
    // component becomes "/" as everywhere else in a UTF8_PATH.
    UTF8_PATH& operator/=(const CSTRING& component);
    UTF8_PATH& operator/=(const char* component) { return *this /= CSTRING(component); }
    UTF8_PATH& operator/=(const UTF8_PATH& component) { return *this /= component.mPath; }
    UTF8_PATH& operator/=(const PATH& component) { return *this /= UTF8_PATH(component); }

    UTF8_PATH operator/(const UTF8_PATH& right) const { return UTF8_PATH(*this) /= right; }
    UTF8_PATH operator/(const CSTRING& right) const { return UTF8_PATH(*this) /= right; }
    UTF8_PATH operator/(const char* right) const { return UTF8_PATH(*this) /= right; }
    UTF8_PATH operator/(const PATH& right) const { return UTF8_PATH(*this) /= right; }

private:
    CSTRING mPath;
};

// The path's text in UTF-16; its "/" separators stay.
WSTRING Utf8ToWide(const UTF8_PATH& path);
