/*
 * Reads UTF-16 text of sections and key=value lines into one sorted map, and answers typed lookups
 * from it. A key is stored as its section, a slash and its name, with a bare slash for the root.
 * Both loaders gather bytes for Parse, which feeds lines to the header and line parsers; values
 * have their "${name}" references expanded when stored, so lookups do no expansion. A budget
 * shared through the members limits what one text may add, and exceeding it empties the reader.
 */
#include "baselib/text/inireader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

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
// These count only at the very start of a line, since leading blanks are not skipped.
constexpr const char16_t* kCommentPrefixes[] = {u";", u"//", u"#"};

bool OnlyOf(const std::u16string& text, const char16_t* set)
{
    return text.find_first_not_of(set) == std::u16string::npos;
}

// Zero means that the character forms no escape; the backslash before it is then kept.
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

// One pass: replacing in place would move the rest of the text at each escape.
void ReplaceEscapes(std::u16string& text)
{
    if (text.find(u'\\') == std::u16string::npos)
        return;
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // An escaped backslash is consumed as a pair, so two backslashes and an n give a backslash
        // and an n, not a line feed. A backslash at the end of the text stays.
        char16_t replacement = text[i] == u'\\' && i + 1 < text.size() ? Escaped(text[i + 1]) : 0;
        if (replacement != 0)
        {
            out.push_back(replacement);
            ++i;
        }
        else
            out.push_back(text[i]);
    }
    text = std::move(out);
}

// The text of a value still to expand: the rest of the value below the texts
// its references inserted, the latest on top. Inserting pushes a view instead
// of moving the rest, so a value costs what it reads and inserts.
class PENDING
{
public:
    void Push(std::u16string_view text)
    {
        // No empty part is stored, and Take relies on this when it reads the last one. The parts
        // are views, so the texts behind them must outlive this object and stay unchanged.
        if (!text.empty())
            mParts.push_back(text);
        mSize += text.size();
    }
    size_t Size() const { return mSize; }
    // Offset of the next c, or npos.
    size_t Find(char16_t c) const
    {
        size_t offset = 0;
        // The last part is the front of the text, hence the reverse walk.
        for (auto part = mParts.rbegin(); part != mParts.rend(); ++part)
        {
            size_t at = part->find(c);
            if (at != std::u16string_view::npos)
                return offset + at;
            offset += part->size();
        }
        return std::u16string::npos;
    }
    // Appends count characters from offset (without taking them) to out.
    void CopyTo(std::u16string& out, size_t offset, size_t count) const
    {
        for (auto part = mParts.rbegin(); part != mParts.rend() && count > 0; ++part)
        {
            if (offset >= part->size())
            {
                offset -= part->size();
                continue;
            }
            size_t n = std::min(count, part->size() - offset);
            out.append(part->substr(offset, n));
            count -= n;
            offset = 0;
        }
    }
    // Takes the first count characters (appended to out when given).
    void Take(size_t count, std::u16string* out)
    {
        mSize -= count;
        while (count > 0)
        {
            std::u16string_view& part = mParts.back();
            size_t n = std::min(count, part.size());
            if (out != nullptr)
                out->append(part.substr(0, n));
            part.remove_prefix(n);
            count -= n;
            if (part.empty())
                mParts.pop_back();
        }
    }

private:
    std::vector<std::u16string_view> mParts;
    size_t mSize = 0;
};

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
        // Compares whole path components: "a/../b" is refused, while "a..b" is accepted.
        if (name.compare(start, end - start, u"..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

IniReader::IniReader(bool caseSensitive) : mCaseSensitive(caseSensitive), mPrefix(u"/") {}

// Keys go through here both when stored and when looked up; skipping it on one side would make
// lookups miss in a reader that ignores case.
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
    // Binary mode, because Parse needs the byte order mark and the CR LF pairs as they are in the
    // file.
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
    // Sizes above 64 MiB are refused before memory is reserved for them.
    if (size < 0 || size > (int64_t(64) << 20))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size())
    {
        // A read may deliver less than asked, so the loop goes on until the buffer is full; an
        // early end or an error fails the load.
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

// Accepts UTF-16 little-endian text with its byte order mark FF FE, and leaves the reader as it
// was if that is missing. Keys join those of earlier loads, and the section in force carries over.
// Running over the budget clears all of it, the earlier loads included.
bool IniReader::Parse(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return false;
    std::u16string text;
    // The mark takes one unit, and an odd last byte is ignored: 9 bytes hold 3 characters.
    size_t units = count / 2 - 1;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i)
    {
        char16_t c = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
        // A zero character ends the text.
        if (c == 0)
            break;
        text.push_back(c);
    }

    mAddedBudget = std::min(MAX_ADDED_TOTAL, MAX_ADDED_BASE + MAX_ADDED_PER_CHARACTER * text.size());
    mOverBudget = false;
    size_t pos = 0;
    while (pos < text.size() && !mOverBudget)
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
        // A header line passes through here as well; a plain one has no "=" and is ignored.
        ParseLine(line);
        // Steps over the CR and the LF expected behind it.
        pos = end + 2;
    }
    // The budget applies to parsing only, so it is lifted again.
    mAddedBudget = SIZE_MAX;
    if (mOverBudget)
    {
        DebugLog({"main", 1, __FILE__},
                 "Text refused: its references and section copies add more than %u characters",
                 static_cast<unsigned>(
                     std::min(MAX_ADDED_TOTAL, MAX_ADDED_BASE + MAX_ADDED_PER_CHARACTER * text.size())));
        Clear();
        return false;
    }
    return true;
}

// A header [a] makes "a/" the prefix for the lines that follow. [a:b] also copies the keys stored
// so far under "a/" to "b/", so a/x appears again as b/x. A missing or invalid target means the
// root, and an empty header returns to the root. An invalid name changes nothing, and the previous
// section goes on.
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
    // The set filters repeats, so the list keeps each name once, in order of first appearance.
    if (mSectionNames.insert(name).second)
        mSections.push_back(name);
    mPrefix = name + u"/";
    if (!copy)
        return;
    std::u16string destination = target == u"/" ? target : Fold(target) + u"/";
    std::vector<std::pair<std::u16string, std::u16string>> copies;
    // The map is sorted, so the keys of one section are neighbours. The slash in the prefix keeps
    // "ab/x" out of section "a".
    for (auto it = mValues.lower_bound(mPrefix); it != mValues.end() && it->first.starts_with(mPrefix); ++it)
    {
        // A copy adds the key and its value: it counts as a reference does.
        const size_t added = destination.size() + it->first.size() + it->second.size();
        if (added > mAddedBudget)
        {
            mOverBudget = true;
            return;
        }
        mAddedBudget -= added;
        copies.emplace_back(destination + it->first.substr(mPrefix.size()), it->second);
    }
    // Written only after the whole section has passed the budget, so a refused copy leaves no part
    // behind.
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
    // Closes in from both ends, one "=" at a time. In "a=b=c=d" both meet at the second one,
    // giving the key "a=b" and the value "c=d". With two or four signs the left end runs into the
    // right one and the line is dropped.
    while (first != last)
    {
        first = line.find(u'=', first + 1);
        if (first == last)
            return; // an even number: they pass each other
        last = line.rfind(u'=', last - 1);
    }

    std::u16string key = line.substr(0, first);
    std::u16string value = line.substr(first + 1);
    // Quotes are removed before escapes are replaced, so an escaped quote inside the outer pair
    // ends up as a plain quote.
    Unquote(key);
    ReplaceEscapes(key);
    size_t bad = key.find_first_not_of(kKeyChars);
    if (bad != std::u16string::npos)
    {
        DebugLog({"main", 1, __FILE__}, "Invalid character in localization key (at position): %ls, (%d)", key,
                 static_cast<int>(bad));
        return;
    }
    // A lone quote or an empty value, "" included, drops the line, and any earlier value of the
    // key stays.
    if (Unquote(value) == 1 || value.empty())
        return;
    ReplaceEscapes(value);
    // The section's name is stored again with every key: it counts as added.
    if (mPrefix.size() > mAddedBudget)
    {
        mOverBudget = true;
        return;
    }
    mAddedBudget -= mPrefix.size();
    SetValue(mPrefix + key, value);
}

// The value is read once from the left. Each reference is replaced by its
// key's value, and the reading goes on at the start of what was inserted (one
// character earlier when the text before it ends in "$"): the same result as
// searching the whole value again for its first "${" after every replacement.
std::u16string IniReader::Expand(const std::u16string& prefix, const std::u16string& value)
{
    std::u16string out;
    PENDING rest;
    rest.Push(value);
    // What stays when a cap stops the expansion: the value as it stands, cut.
    auto cut = [&]
    {
        // Callers reach this with the "$" still in out and the "{" still in rest, so the open
        // reference is kept as written.
        rest.Take(rest.Size(), &out);
        out.resize(std::min(out.size(), MAX_EXPANDED_LENGTH));
        return out;
    };
    int references = 0;
    for (;;)
    {
        size_t brace = rest.Find(u'{');
        if (brace == std::u16string::npos)
        {
            rest.Take(rest.Size(), &out);
            return out;
        }
        // With a/x = "Hi" and the value "${x}!" in section a, this moves "$" to out and leaves
        // "{x}!". The name x is looked up as a/x, the "$" and "{x}" are removed, "Hi" is pushed,
        // and the result is "Hi!".
        rest.Take(brace, &out);
        if (out.empty() || out.back() != u'$')
        {
            rest.Take(1, &out);
            continue;
        }
        // "${" with "$" the last character of out and "{" the first of rest.
        size_t close = rest.Find(u'}');
        if (close == std::u16string::npos)
        {
            rest.Take(rest.Size(), &out);
            return out;
        }
        // Inserted text is scanned for references too, so this count stops a value that keeps
        // producing new ones.
        if (++references > MAX_REFERENCES)
            return cut();
        std::u16string name;
        rest.CopyTo(name, 1, close - 1);
        // A name without a slash belongs to the current section; "/name" reaches the root and
        // "b/name" another section.
        std::u16string full = name.find(u'/') == std::u16string::npos ? prefix + name : name;
        auto it = mValues.find(Fold(full));
        // An unknown key is replaced by nothing.
        const std::u16string_view inserted = it != mValues.end() ? std::u16string_view(it->second) : u"";
        // The length after the replacement: out without its "$", rest without "{name}", plus the
        // inserted text. It is tested before anything is changed.
        if (out.size() - 1 + rest.Size() - (close + 1) + inserted.size() > MAX_EXPANDED_LENGTH)
            return cut();
        if (inserted.size() > mAddedBudget)
        {
            mOverBudget = true;
            return cut();
        }
        mAddedBudget -= inserted.size();
        out.pop_back();
        rest.Take(close + 1, nullptr);
        // The view points into the map, which is not modified while the expansion runs.
        rest.Push(inserted);
    }
}

void IniReader::SetValue(const std::u16string& fullKey, const std::u16string& value)
{
    size_t slash = fullKey.find(u'/');
    std::u16string prefix = slash == std::u16string::npos ? std::u16string() : fullKey.substr(0, slash + 1);
    // The right side is evaluated before the entry is created, so a key that refers to itself gets
    // its previous value, or nothing the first time. The prefix is the part up to the first slash.
    mValues[Fold(fullKey)] = Expand(Fold(prefix), value);
}

std::u16string IniReader::GetString(const std::u16string& key, const std::u16string& def) const
{
    std::u16string folded = Fold(key);
    auto it = mValues.find(folded);
    // A name not found as given is tried in the root, so "title" finds "/title".
    if (it == mValues.end())
        it = mValues.find(u"/" + folded);
    return it != mValues.end() ? it->second : def;
}

// Digits are read as hexadecimal even without "0x": "10" gives 16 and "-0x1F" gives -31. The
// default is for a missing or empty value; text without a leading number gives 0.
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
        // Unsigned arithmetic wraps, so of a longer number the last eight digits count.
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
    // Text that does not start with a number gives 0.0, not the default.
    return end == text.c_str() ? 0.0 : value;
}

bool IniReader::HasKey(const std::u16string& key) const
{
    std::u16string folded = Fold(key);
    return mValues.count(folded) != 0 || mValues.count(u"/" + folded) != 0;
}

// Looks for stored keys, so a section that had a header but no values is reported as absent. An
// empty name asks about the root.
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
    mSectionNames.clear();
    // Back to the root, so a text loaded next does not continue in an old section.
    mPrefix = u"/";
}
