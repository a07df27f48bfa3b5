// CString: the window layer's UTF-16 text value, as the windows and dialogs pass it around.
#pragma once

#include "ui/types.h"

#include <string>
#include <string_view>

class CString
{
public:
    CString() = default;
    CString(const char16_t* s) : m_text(s ? s : u"") {}
    CString(const char16_t* s, int length)
        : m_text(s ? std::u16string(s, std::size_t(length)) : std::u16string())
    {
    }
    CString(std::u16string s) : m_text(std::move(s)) {}
    CString(std::u16string_view s) : m_text(s) {}

    int GetLength() const { return int(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char16_t* GetString() const { return m_text.c_str(); }
    operator const char16_t*() const { return m_text.c_str(); }
    char16_t GetAt(int i) const { return m_text.at(std::size_t(i)); }
    char16_t operator[](int i) const { return GetAt(i); }

    CString Left(int n) const { return m_text.substr(0, std::size_t(std::max(0, n))); }
    CString Right(int n) const
    {
        n = std::clamp(n, 0, GetLength());
        return m_text.substr(m_text.size() - std::size_t(n));
    }
    CString Mid(int first) const
    {
        return first >= GetLength() ? CString() : m_text.substr(std::size_t(std::max(0, first)));
    }
    CString Mid(int first, int count) const
    {
        first = std::max(0, first);
        return first >= GetLength() ? CString()
                                    : m_text.substr(std::size_t(first), std::size_t(std::max(0, count)));
    }
    // Index of the first occurrence at or after start, or -1.
    int Find(const char16_t* what, int start = 0) const
    {
        auto p = m_text.find(what, std::size_t(std::max(0, start)));
        return p == std::u16string::npos ? -1 : int(p);
    }
    int Find(char16_t c, int start = 0) const
    {
        auto p = m_text.find(c, std::size_t(std::max(0, start)));
        return p == std::u16string::npos ? -1 : int(p);
    }
    int Replace(const char16_t* from, const char16_t* to);

    CString& operator=(const char16_t* s)
    {
        m_text = s ? s : u"";
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_text += s.m_text;
        return *this;
    }
    CString& operator+=(const char16_t* s)
    {
        if (s)
            m_text += s;
        return *this;
    }
    CString& operator+=(char16_t c)
    {
        m_text += c;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char16_t* b) { return a += b; }
    friend CString operator+(const char16_t* a, const CString& b) { return CString(a) += b; }
    bool operator==(const CString& o) const { return m_text == o.m_text; }
    bool operator==(const char16_t* o) const { return m_text == (o ? o : u""); }
    bool operator!=(const CString& o) const { return m_text != o.m_text; }
    bool operator<(const CString& o) const { return m_text < o.m_text; }
    int Compare(const char16_t* o) const { return m_text.compare(o ? o : u""); }

    const std::u16string& str() const { return m_text; }

private:
    std::u16string m_text;
};

inline int CString::Replace(const char16_t* from, const char16_t* to)
{
    std::u16string_view f(from ? from : u""), t(to ? to : u"");
    if (f.empty())
        return 0;
    int n = 0;
    for (std::size_t p = m_text.find(f); p != std::u16string::npos; p = m_text.find(f, p + t.size()))
    {
        m_text.replace(p, f.size(), t);
        ++n;
    }
    return n;
}
