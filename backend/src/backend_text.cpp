/*
 * Converts text between UTF-8 and UTF-16 and reads and checks the small text formats built on it.
 * The strict decoder is the base: the lossy one falls back to it character by character, and the
 * key reader uses it to refuse bad text before looking at lines. File reading and parsing are
 * separate steps, so a caller bounds the size first and then parses what it got. The name checks
 * share one rule and differ in the length allowed. Nothing here keeps state between calls, and bad
 * input is reported through the return value.
 */
#include "backend_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace backend_detail
{

// One bad sequence refuses the whole text. An empty text is valid and gives an empty result.
std::optional<std::u16string> Utf8ToU16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        // The lead byte's high bits give the number of bytes that follow: 0xE2 is 1110 0010, so
        // two follow and its low four bits start the code. A continuation byte in this place
        // matches no case and is refused.
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = 0;
        int extra = 0;
        if (c < 0x80)
            code = c;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            code = c & 0x07, extra = 3;
        else
            return std::nullopt;
        // Keeps the loop below inside the text when the last sequence is cut short.
        if (i + extra >= text.size())
            return std::nullopt;
        for (int k = 1; k <= extra; ++k)
        {
            unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80)
                return std::nullopt;
            // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = code << 6 | (n & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // The minimum is looked up by the count of following bytes: C0 80 decodes to 0 with one
        // following, below 0x80, and is refused.
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        if (code >= 0x10000)
        {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(code));
        }
        i += 1 + extra;
    }
    return out;
}

std::u16string Utf8ToU16Lossy(const std::string& text)
{
    if (std::optional<std::u16string> whole = Utf8ToU16(text))
        return *whole;
    std::u16string out;
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Only a guess from the lead byte; Utf8ToU16 decides whether the piece is valid. Bytes
        // that cannot lead count as one, so the loop always moves on.
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        std::optional<std::u16string> one = Utf8ToU16(text.substr(i, length));
        if (one)
        {
            out += *one;
            i += length;
        }
        else
        {
            out += u'\uFFFD';
            // Only one byte is skipped, so a valid character behind a broken lead survives: E2 41
            // gives U+FFFD and "A". A cut E2 82 gives two U+FFFD.
            ++i;
        }
    }
    return out;
}

std::string U16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t code = text[i];
        // The length is tested before the next unit is read, so a high surrogate at the end falls
        // through to the unpaired case.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step skips the low
            // half, which would otherwise count as unpaired.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (code >= 0xD800 && code <= 0xDFFF)
        {
            code = 0xFFFD;
        }
        if (code < 0x80)
        {
            out.push_back(static_cast<char>(code));
        }
        else if (code < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            // Four, six and six bits: 0x20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// Removes blanks, tabs and carriage returns at both ends, so lines ending in CR LF read like plain
// ones. Line feeds stay.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// An empty file gives an empty text, which is distinct from nothing.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes)
{
    // Not blocking and only a regular file: a pipe or a device node in a
    // device's folder would otherwise hold the reading thread for good.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    std::optional<std::string> text;
    // The open descriptor is asked, not the path, so the file checked is the file read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        text.emplace();
        char buffer[8192];
        while (true)
        {
            ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            // Tested before appending, so the text never exceeds maxBytes; a file of exactly
            // maxBytes passes. The bytes read are counted, so a file growing during the read is
            // caught too.
            if (got < 0 || text->size() + static_cast<size_t>(got) > maxBytes)
            {
                text.reset();
                break;
            }
            if (got == 0)
                break;
            text->append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

// Does not clear values: a key already in it on entry counts as appearing twice.
bool ParseKeyValues(const std::string& text, std::map<std::string, std::string>& values, std::string& error)
{
    if (!Utf8ToU16(text))
    {
        error = "not UTF-8 text";
        return false;
    }
    if (text.empty() || text.back() != '\n')
    {
        error = "does not end with a line break (cut short?)";
        return false;
    }
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size())
    {
        // A line feed is always found, because the text was checked to end with one.
        size_t end = text.find('\n', start);
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        // The first "=" divides the line: "a = b=c" gives key "a" and value "b=c". An empty value
        // is accepted.
        size_t equals = line.find('=');
        if (equals == std::string::npos)
        {
            error = "line " + std::to_string(lineNumber) + " has no \"=\"";
            return false;
        }
        std::string key = Trim(line.substr(0, equals));
        if (key.empty())
        {
            error = "line " + std::to_string(lineNumber) + " has no key";
            return false;
        }
        if (!values.emplace(key, Trim(line.substr(equals + 1))).second)
        {
            error = "key \"" + key + "\" appears twice";
            return false;
        }
    }
    return true;
}

namespace
{

// Dots are allowed inside a name: "a.b" and "a." pass, ".a" and "a..b" do not.
bool IsPlainName(std::string_view name, size_t maxLength)
{
    if (name.empty() || name.size() > maxLength || name[0] == '.' ||
        name.find("..") != std::string_view::npos)
        return false;
    for (char c : name)
    {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool IsSafeName(std::string_view name)
{
    return IsPlainName(name, 64);
}

bool IsSafeRelativePath(const std::string& path)
{
    // The file systems' own limits: 255 bytes a name, 4095 a path.
    if (path.empty() || path.size() > 4095)
        return false;
    size_t start = 0;
    while (true)
    {
        size_t slash = path.find('/', start);
        // The last part runs to the end of the text. "a//b", "/a" and "a/" each yield an empty
        // part, which IsPlainName refuses.
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (!IsPlainName(std::string_view(path).substr(start, end - start), 255))
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// Leaves out untouched on failure.
bool ParseInt64(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    // strtoll alone would skip leading blanks and stop quietly at the first other character, so
    // the digits are checked first.
    for (size_t k = i; k < text.size(); ++k)
    {
        if (text[k] < '0' || text[k] > '9')
            return false;
    }
    // strtoll sets errno only on failure; a value left from an earlier call would look like an
    // overflow.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || end != text.c_str() + text.size())
        return false;
    out = value;
    return true;
}

} // namespace backend_detail
