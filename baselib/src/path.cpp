/*
 * Takes apart, joins, normalizes and compares path text, without touching the file system.
 * Templates that take a separator rule do the work for both string widths, and most methods of
 * PATH and UTF8_PATH are thin calls into them. PATH accepts both separators wherever it looks for
 * one. UTF8_PATH turns backslashes into "/" in the constructors here and again before a join, so
 * its rule can look for "/" alone.
 */
#include "baselib/path.h"

#include <algorithm>
#include <string>

namespace
{

// The two separator rules: PATH reads "/" and "\", UTF8_PATH only "/".
struct WIDE_RULE
{
    using C = char16_t;
    static bool IsSep(C c) { return c == u'/' || c == u'\\'; }
};
struct UTF8_RULE
{
    using C = char;
    static bool IsSep(C c) { return c == '/'; }
};

template <class R> int LastSeparator(const STRING_TMPL<typename R::C>& s)
{
    // Empty text starts the loop at -1, so it falls through to the same -1 as text without a
    // separator.
    const auto* p = s.c_str();
    for (int i = s.GetLength() - 1; i >= 0; --i)
        if (R::IsSep(p[i]))
            return i;
    return -1;
}

template <class R> STRING_TMPL<typename R::C> DirectoryOf(const STRING_TMPL<typename R::C>& s)
{
    const int sep = LastSeparator<R>(s);
    if (sep < 0)
        return {};
    // A separator at index 0 is the root and must stay: "/a" gives "/", while "a/b" gives "a".
    // Cutting at 0 would turn the root into an empty path.
    return sep == 0 ? s.Left(1) : s.Left(sep);
}

template <class R> STRING_TMPL<typename R::C> FileNameOf(const STRING_TMPL<typename R::C>& s)
{
    const int sep = LastSeparator<R>(s);
    // Text that ends in a separator has an empty file name: for "a/b/" the cut starts at the end
    // of the text.
    return sep < 0 ? s : s.Mid(sep + 1);
}

// The file name up to its last ".", or the whole name.
template <class C> STRING_TMPL<C> TitleOfName(const STRING_TMPL<C>& name)
{
    // Only the last dot counts, so "a.tar.gz" gives "a.tar", and ".profile" gives an empty title.
    const int dot = name.ReverseFind(C('.'));
    return dot < 0 ? name : name.Left(dot);
}

template <class C> STRING_TMPL<C> ExtensionOfName(const STRING_TMPL<C>& name)
{
    const int dot = name.ReverseFind(C('.'));
    // "name" and "name." both give an empty extension, so the result does not tell them apart.
    return dot < 0 ? STRING_TMPL<C>() : name.Mid(dot + 1);
}

// The separator runs and final "." of a path; see PATH::Normalize.
template <class R>
STRING_TMPL<typename R::C> Normalized(const STRING_TMPL<typename R::C>& s, bool bAppendSeparator)
{
    using C = typename R::C;
    const C* t = s.c_str();
    const int n = s.GetLength();
    std::basic_string<C> out;
    out.reserve(size_t(n) + 1);
    int r = 0;
    while (r < n)
    {
        const int runStart = r;
        while (r < n && R::IsSep(t[r]))
            ++r;
        // A run becomes one "/", except a final run after other text, which is dropped. A run that
        // is the whole text stays, so "//" gives "/" and the root is not lost.
        if (r > runStart && !(r == n && !out.empty()))
            out.push_back(C('/'));
        while (r < n && !R::IsSep(t[r]))
            out.push_back(t[r++]);
    }
    // Removing one final "." can uncover another, so this repeats until nothing changes. "a/./."
    // first loses its last dot, then the "./" before it, and ends as "a/". A "." in the middle, as
    // in "a/./b", stays, and so does "..".
    for (bool changed = true; changed;)
    {
        changed = false;
        const size_t w = out.size();
        if (w >= 2 && R::IsSep(out[w - 2]) && out[w - 1] == C('.'))
        {
            out.pop_back();
            changed = true;
        }
        const size_t v = out.size();
        if (v >= 3 && R::IsSep(out[v - 3]) && out[v - 2] == C('.') && R::IsSep(out[v - 1]))
        {
            out.resize(v - 2);
            changed = true;
        }
    }
    if (bAppendSeparator)
        out.push_back(C('/'));
    return STRING_TMPL<C>(out.data(), int(out.size()));
}

// Appends component to path: see PATH::operator/=.
template <class R> void Append(STRING_TMPL<typename R::C>& path, const STRING_TMPL<typename R::C>& text)
{
    using C = typename R::C;
    // text may be path itself: hold it as it is before path changes.
    const STRING_TMPL<C> component(text);
    // An empty path takes the component unchanged, so no separator is put in front and a relative
    // component stays relative.
    if (path.IsEmpty())
    {
        path = component;
        return;
    }
    // Returning here keeps "a" from becoming "a/", and makes sure component[0] below exists.
    if (component.IsEmpty())
        return;
    // The join gets one separator from the two sides: "a/" and "/b" give "a/b", as do "a" and
    // "/b", or "a" and "b".
    const bool pathEnds = R::IsSep(path[path.GetLength() - 1]);
    const bool componentBegins = R::IsSep(component[0]);
    if (pathEnds && componentBegins)
        path.Append(component.c_str() + 1, component.GetLength() - 1);
    else if (pathEnds || componentBegins)
        path += component;
    else
    {
        path.ReserveAppend(component.GetLength() + 1);
        path += C('/');
        path += component;
    }
}

template <class C> void SlashesForward(STRING_TMPL<C>& s)
{
    if (s.Find(C('\\')) >= 0)
        s.Replace(C('\\'), C('/'));
}

// The length without one final separator.
int TrimmedLength(const WSTRING& s)
{
    // A lone separator trims to 0, so the root compares like an empty path.
    const int n = s.GetLength();
    return n > 0 && WIDE_RULE::IsSep(s[n - 1]) ? n - 1 : n;
}

// Any two separators count as equal, so paths written with "/" and "\" compare as the same. Other
// units must be identical, including their case.
bool SameUnit(char16_t a, char16_t b)
{
    return a == b || (WIDE_RULE::IsSep(a) && WIDE_RULE::IsSep(b));
}

// The caller must keep n within both lengths, since nothing is checked here. With n at 0 the
// result is true.
bool SameStart(const WSTRING& a, const WSTRING& b, int n)
{
    const char16_t* p = a.c_str();
    const char16_t* q = b.c_str();
    for (int i = 0; i < n; ++i)
        if (!SameUnit(p[i], q[i]))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// PATH

PATH::PATH(const WSTRLIST& components) : mPath(components.Join(WSTRING(u"/"), 0)) {}

WSTRING PATH::GetDirectory() const
{
    return DirectoryOf<WIDE_RULE>(mPath);
}

WSTRING PATH::GetFileName() const
{
    return FileNameOf<WIDE_RULE>(mPath);
}

WSTRING PATH::GetExtension() const
{
    // A dot before the last separator belongs to a directory: in "a.b/c" the dot is at 1 and the
    // separator at 3, so there is no extension.
    const int dot = mPath.ReverseFind(u'.');
    if (dot < 0 || LastSeparator<WIDE_RULE>(mPath) > dot)
        return {};
    return mPath.Mid(dot + 1);
}

WSTRING PATH::GetTitle() const
{
    return TitleOfName(GetFileName());
}

std::unique_ptr<WSTRLIST> PATH::Split() const
{
    auto list = std::make_unique<WSTRLIST>();
    // The split set must name the same separators as WIDE_RULE, or Split and GetFileName would
    // disagree about where a component ends.
    list->Split(mPath, WSTRING_RANGE(u"/\\"), true, false, true);
    return list;
}

bool PATH::IsAbsolute(const WSTRING& text)
{
    // The first unit alone decides, so "c:/x" is not absolute here. The empty test must come first
    // because text[0] needs a unit to read.
    return !text.IsEmpty() && IsSeparator(text[0]);
}

PATH& PATH::Normalize(bool bAppendSeparator)
{
    // The result is built in a buffer of its own and assigned at the end, so mPath can be its own
    // source.
    mPath = Normalized<WIDE_RULE>(mPath, bAppendSeparator);
    return *this;
}

PATH PATH::Normalize(const WSTRING& text)
{
    return PATH(Normalized<WIDE_RULE>(text, false));
}

PATH& PATH::operator/=(const WSTRING& component)
{
    Append<WIDE_RULE>(mPath, component);
    return *this;
}

PATH& PATH::operator/=(const UTF8_PATH& component)
{
    return *this /= Utf8ToWide(component);
}

PATH PATH::operator/(const UTF8_PATH& right) const
{
    // Works on a copy, so the left operand keeps its value.
    return PATH(*this) /= right;
}

int PATH::CompareNoCase(const PATH& other) const
{
    // Separators are not made alike before this call, unlike in the prefix tests below.
    return mPath.CompareNoCase(other.mPath.c_str());
}

bool PATH::IsPrefixOf(const PATH& other) const
{
    // Final separators are ignored on both sides: "a/b/" trims to 3 units and is a prefix of
    // "a\b". The length test must pass before SameStart may read n units of the other text.
    const int n = TrimmedLength(mPath);
    return n <= TrimmedLength(other.mPath) && SameStart(mPath, other.mPath, n);
}

bool PATH::PrefixMatches(const PATH& other) const
{
    // Symmetric, unlike IsPrefixOf: true when either path starts the other. An empty path
    // therefore matches everything.
    const int n = std::min(TrimmedLength(mPath), TrimmedLength(other.mPath));
    return SameStart(mPath, other.mPath, n);
}

// ---------------------------------------------------------------------------
// UTF8_PATH

UTF8_PATH::UTF8_PATH(const PATH& path) : mPath(WideToUtf8(path.GetWString()))
{
    SlashesForward(mPath);
}

UTF8_PATH::UTF8_PATH(const char* text) : mPath(text)
{
    SlashesForward(mPath);
}

UTF8_PATH::UTF8_PATH(const CSTRING& text) : mPath(text)
{
    SlashesForward(mPath);
}

UTF8_PATH UTF8_PATH::GetDirectory() const
{
    return UTF8_PATH(DirectoryOf<UTF8_RULE>(mPath));
}

UTF8_PATH UTF8_PATH::GetFileName() const
{
    return UTF8_PATH(FileNameOf<UTF8_RULE>(mPath));
}

CSTRING UTF8_PATH::GetExtension() const
{
    // The directory is cut off first, so a dot in a directory name cannot be taken for the
    // extension.
    return ExtensionOfName(FileNameOf<UTF8_RULE>(mPath));
}

CSTRING UTF8_PATH::GetTitle() const
{
    return TitleOfName(FileNameOf<UTF8_RULE>(mPath));
}

std::unique_ptr<CSTRLIST> UTF8_PATH::Split() const
{
    auto list = std::make_unique<CSTRLIST>();
    list->Split(mPath, CSTRING_RANGE("/"), true, false, true);
    return list;
}

UTF8_PATH& UTF8_PATH::Normalize(bool bAppendSeparator)
{
    const CSTRING orig = mPath;
    mPath = Normalized<UTF8_RULE>(orig, bAppendSeparator);
    ASSERT(mPath == orig);
    return *this;
}

UTF8_PATH& UTF8_PATH::operator/=(const CSTRING& component)
{
    CSTRING forward = component;
    // Must happen before Append, whose rule sees only "/". Joining "a/" with "\b" gives "a/b" this
    // way; unconverted, the backslash would stay in the path.
    SlashesForward(forward);
    Append<UTF8_RULE>(mPath, forward);
    return *this;
}

WSTRING Utf8ToWide(const UTF8_PATH& path)
{
    return Utf8ToWide(path.GetString());
}
