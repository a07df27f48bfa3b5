#include "baselib/text/inireader.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/text/wchar16.h"
#include "baselib/text/wide_case.h"

namespace
{

constexpr char16_t kSectionChars[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
// The section characters, space, "!'.,:;", "%&#<>@{}?*+/()^=~", LF, tab, CR,
// backslash and backspace.
constexpr char16_t kKeyChars[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_- "
                                 u"!'.,:;%&#<>@{}?*+/()^=~\n\t\r\\\b";
constexpr const char16_t* kCommentPrefixes[] = {u";", u"//", u"#"};

bool OnlyOf(const std::u16string& text, const char16_t* set)
{
    return text.find_first_not_of(set) == std::u16string::npos;
}

char16_t Escaped(char16_t c)
{
    switch (c)
    {
    case u'n':
        return u'\n';
    case u't':
        return u'\t';
    case u'r':
        return u'\r';
    case u'b':
        return u'\b';
    case u'"':
        return u'"';
    case u'\\':
        return u'\\';
    default:
        return 0;
    }
}

void ReplaceEscapes(std::u16string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != u'\\')
            continue;
        char16_t replacement = Escaped(text[i + 1]);
        if (replacement != 0)
            text.replace(i, 2, 1, replacement);
    }
}

// The text between the first and the last double quote when it has two or
// more; the number of quotes found.
size_t Unquote(std::u16string& text)
{
    size_t first = text.find(u'"');
    if (first == std::u16string::npos)
        return 0;
    size_t last = text.rfind(u'"');
    if (last == first)
        return 1;
    text = text.substr(first + 1, last - first - 1);
    return 2;
}

// Names inside a root: relative, no "..", no empty name.
bool IsInsideName(const std::u16string& name)
{
    if (name.empty() || PATH::IsSeparator(name[0]))
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = start;
        while (end < name.size() && !PATH::IsSeparator(name[end]))
            ++end;
        if (name.compare(start, end - start, u"..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

IniReader::IniReader(bool caseSensitive) : mCaseSensitive(caseSensitive), mPrefix(u"/") {}

std::u16string IniReader::Fold(const std::u16string& text) const
{
    if (mCaseSensitive)
        return text;
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = ToLowerWide(c);
    return folded;
}

bool IniReader::LoadFile(const PATH& path)
{
    UTF8_PATH native(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(native.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return Parse(bytes.data(), bytes.size());
}

bool IniReader::LoadFromArchive(const PATH& archivePath, const std::u16string& innerPath)
{
    if (!IsInsideName(innerPath))
        return false;
    AUTOGCOM<IROOTDIR_FACTORY> factory;
    if (!factory)
        return false;
    std::unique_ptr<IROOTDIR> folder(factory->OpenDirectory(PATH(archivePath.GetDirectory()), 1, 0, 0));
    if (!folder)
        return false;
    std::unique_ptr<IROOT_FILE> archiveFile(folder->OpenFile(UTF8_PATH(PATH(archivePath.GetFileName())),
                                                             ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    if (!archiveFile)
        return false;
    std::unique_ptr<IROOTDIR> archive(factory->OpenArchive(archiveFile.get(), archivePath));
    if (!archive)
        return false;
    std::unique_ptr<IROOT_FILE> inner(
        archive->OpenFile(UTF8_PATH(PATH(innerPath.c_str())), ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    if (!inner)
        return false;
    int64_t size = inner->GetSize();
    if (size < 0 || size > (int64_t(64) << 20))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size())
    {
        int64_t got = inner->Read(bytes.data() + done, static_cast<uint32_t>(bytes.size() - done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    // Released in the reverse order of opening: the inner file, the archive
    // root, the archive file, the folder.
    inner.reset();
    archive.reset();
    return Parse(bytes.data(), bytes.size());
}

bool IniReader::Parse(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return false;
    std::u16string text;
    size_t units = count / 2 - 1;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i)
    {
        char16_t c = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }

    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find(u'\r', pos);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(pos, end - pos);
        if (!line.empty() && line[0] == u'[')
        {
            size_t close = line.find(u']');
            if (close != std::u16string::npos)
                ParseSectionHeader(line.substr(1, close - 1));
        }
        ParseLine(line);
        pos = end + 2;
    }
    return true;
}

void IniReader::ParseSectionHeader(const std::u16string& header)
{
    std::u16string name = header;
    std::u16string target;
    bool copy = false;
    size_t colon = header.find(u':');
    if (colon != std::u16string::npos)
    {
        copy = true;
        name = header.substr(0, colon);
        target = header.substr(colon + 1);
        if (!OnlyOf(target, kSectionChars))
            target.clear();
        if (target.empty())
            target = u"/";
    }
    if (header.empty())
    {
        mPrefix = u"/";
        return;
    }
    if (name.empty() || !OnlyOf(name, kSectionChars))
        return;
    name = Fold(name);
    if (std::find(mSections.begin(), mSections.end(), name) == mSections.end())
        mSections.push_back(name);
    mPrefix = name + u"/";
    if (!copy)
        return;
    std::u16string destination = target == u"/" ? target : Fold(target) + u"/";
    std::vector<std::pair<std::u16string, std::u16string>> copies;
    for (auto it = mValues.lower_bound(mPrefix); it != mValues.end() && it->first.starts_with(mPrefix); ++it)
        copies.emplace_back(destination + it->first.substr(mPrefix.size()), it->second);
    for (auto& [key, value] : copies)
        mValues[key] = value;
}

void IniReader::ParseLine(const std::u16string& line)
{
    for (const char16_t* prefix : kCommentPrefixes)
        if (line.starts_with(prefix))
            return;

    // The middle "=" of an odd number of them.
    size_t first = line.find(u'=');
    if (first == std::u16string::npos)
        return;
    size_t last = line.rfind(u'=');
    while (first != last)
    {
        first = line.find(u'=', first + 1);
        if (first == last)
            return; // an even number: they pass each other
        last = line.rfind(u'=', last - 1);
    }

    std::u16string key = line.substr(0, first);
    std::u16string value = line.substr(first + 1);
    Unquote(key);
    ReplaceEscapes(key);
    size_t bad = key.find_first_not_of(kKeyChars);
    if (bad != std::u16string::npos)
    {
        DebugLog({"main", 1, __FILE__}, "Invalid character in localization key (at position): %ls, (%d)", key,
                 static_cast<int>(bad));
        return;
    }
    if (Unquote(value) == 1 || value.empty())
        return;
    ReplaceEscapes(value);
    SetValue(mPrefix + key, value);
}

std::u16string IniReader::Expand(const std::u16string& prefix, std::u16string value) const
{
    int references = 0;
    for (;;)
    {
        size_t open = value.find(u"${");
        if (open == std::u16string::npos)
            return value;
        size_t close = value.find(u'}', open + 2);
        if (close == std::u16string::npos)
            return value;
        if (++references > MAX_REFERENCES)
            return value.substr(0, std::min(value.size(), MAX_EXPANDED_LENGTH));
        std::u16string name = value.substr(open + 2, close - open - 2);
        std::u16string full = name.find(u'/') == std::u16string::npos ? prefix + name : name;
        auto it = mValues.find(Fold(full));
        const std::u16string empty;
        const std::u16string& inserted = it != mValues.end() ? it->second : empty;
        if (value.size() - (close + 1 - open) + inserted.size() > MAX_EXPANDED_LENGTH)
            return value.substr(0, std::min(value.size(), MAX_EXPANDED_LENGTH));
        value.replace(open, close + 1 - open, inserted);
    }
}

void IniReader::SetValue(const std::u16string& fullKey, const std::u16string& value)
{
    size_t slash = fullKey.find(u'/');
    std::u16string prefix = slash == std::u16string::npos ? std::u16string() : fullKey.substr(0, slash + 1);
    mValues[Fold(fullKey)] = Expand(Fold(prefix), value);
}

std::u16string IniReader::GetString(const std::u16string& key, const std::u16string& def) const
{
    std::u16string folded = Fold(key);
    auto it = mValues.find(folded);
    if (it == mValues.end())
        it = mValues.find(u"/" + folded);
    return it != mValues.end() ? it->second : def;
}

int IniReader::GetInt(const std::u16string& key, int def) const
{
    std::u16string text = GetString(key, std::u16string());
    if (text.empty())
        return def;
    // As "%x": blanks, an optional sign and "0x", then hexadecimal digits.
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (text.compare(i, 2, u"0x") == 0 || text.compare(i, 2, u"0X") == 0)
        i += 2;
    uint32_t result = 0;
    for (; i < text.size(); ++i)
    {
        char16_t c = text[i];
        int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
        if (digit < 0)
            break;
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int>(negative ? 0u - result : result);
}

double IniReader::GetDouble(const std::u16string& key, double def) const
{
    std::u16string text = GetString(key, std::u16string());
    if (text.empty())
        return def;
    const char16_t* end = nullptr;
    double value = StrToDouble(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : value;
}

bool IniReader::HasKey(const std::u16string& key) const
{
    std::u16string folded = Fold(key);
    return mValues.count(folded) != 0 || mValues.count(u"/" + folded) != 0;
}

bool IniReader::HasSection(const std::u16string& name) const
{
    std::u16string prefix = Fold(name) + u"/";
    auto it = mValues.lower_bound(prefix);
    return it != mValues.end() && it->first.starts_with(prefix);
}

void IniReader::Clear()
{
    mValues.clear();
    mSections.clear();
    mPrefix = u"/";
}
