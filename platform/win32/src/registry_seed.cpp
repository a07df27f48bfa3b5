/*
 * Builds the machine root's contents from a line-based text file: one function picks the file, the
 * other reads it top to bottom into an open database. A bracketed line finds or creates a key path
 * and makes that key current; the value lines after it are parsed into a type and bytes and stored
 * under it, so line order matters. Loading must start outside a transaction, because a key line
 * begins its own and SQLite does not nest BEGIN.
 */
#include "registry_seed.h"

#include "registry_keys.h"

#include "win32/utf8.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win32_registry
{

namespace
{

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableDir()
{
    // readlink writes no terminating zero, so the string is built from the returned length;
    // /opt/app/bin/tool gives /opt/app/bin.
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    std::string path(buffer, size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::u16string Wide(const std::string& text)
{
    return utf::ToUtf16(text.data(), text.size());
}

// Reads a quoted text with \\ and \" escapes starting at pos (at the quote);
// pos ends after the closing quote. False when it is not closed.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out)
{
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size(); ++pos)
    {
        // A backslash takes whatever character follows as it stands, so \n yields the letter n,
        // not a line break. A backslash that ends the line is kept as text, and the quote then
        // counts as unclosed.
        char c = line[pos];
        if (c == '\\' && pos + 1 < line.size())
            out += line[++pos];
        else if (c == '"')
        {
            ++pos;
            return true;
        }
        else
            out += c;
    }
    return false;
}

// Decimal digits, or 0x with hexadecimal ones; nothing else (no sign, no
// octal), at most 32 bits.
bool ParseDword(const std::string& number, DWORD& out)
{
    bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (number.size() == first)
        return false;
    uint64_t value = 0;
    for (size_t i = first; i < number.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(number[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c))
            return false;
        const unsigned digit = std::isdigit(c) ? c - '0' : unsigned(std::tolower(c) - 'a' + 10);
        value = value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so the 64-bit sum cannot wrap: before a step value is at most
        // 0xFFFFFFFF. 4294967295 passes, 4294967296 is refused, and 0x1F gives 1 * 16 + 15 = 31.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    out = DWORD(value);
    return true;
}

bool ParseValue(const std::string& spec, DWORD& type, std::vector<BYTE>& data)
{
    data.clear();
    if (spec.rfind("sz:", 0) == 0)
    {
        size_t pos = 3;
        std::string text;
        if (!ReadQuoted(spec, pos, text) || !Trim(spec.substr(pos)).empty())
            return false;
        std::u16string wide = Wide(text);
        // The stored bytes include the terminating zero: sz:"ab" becomes three UTF-16 units, 6
        // bytes, and an empty text still takes 2.
        wide += u'\0';
        type = REG_SZ;
        data.resize(wide.size() * 2);
        std::memcpy(data.data(), wide.data(), data.size());
        return true;
    }
    if (spec.rfind("dword:", 0) == 0)
    {
        DWORD d = 0;
        if (!ParseDword(Trim(spec.substr(6)), d))
            return false;
        type = REG_DWORD;
        data.resize(4);
        std::memcpy(data.data(), &d, 4);
        return true;
    }
    if (spec.rfind("hex:", 0) == 0)
    {
        std::string digits;
        for (char c : spec.substr(4))
        {
            if (c == ',' || c == ' ' || c == '\t' || c == '\r')
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            digits += c;
        }
        // Separators are gone by now, so only the total digit count matters: 0a,ff gives two
        // bytes, 0a,f has three digits and is refused, and nothing after hex: makes an empty
        // binary value.
        if (digits.size() % 2)
            return false;
        for (size_t i = 0; i < digits.size(); i += 2)
            data.push_back(BYTE(std::stoul(digits.substr(i, 2), nullptr, 16)));
        type = REG_BINARY;
        return true;
    }
    return false;
}

// A key line: the key it names, made with its missing ancestors, or 0 when the
// line is refused (then nothing of it is made).
int64_t KeyLine(Database& db, const std::string& path)
{
    // The destructor rolls back when the walk fails midway, so ancestors already inserted vanish
    // with the refused line. An empty pair of brackets has no path components and yields the root
    // key itself.
    Transaction tx(db);
    int64_t key = 0;
    std::u16string wide = Wide(path);
    if (!tx.Began() || WalkPath(db, kRootId, SplitPath(wide.c_str()), true, key) != ERROR_SUCCESS ||
        !tx.Commit())
        return 0;
    return key;
}

// A value line into key; false when it does not parse or is not taken.
bool ValueLine(Database& db, int64_t key, const std::string& text)
{
    std::string name;
    size_t pos = 0;
    // @ leaves the name empty, which names the key's default value. text must not be empty here;
    // LoadSeed skips blank lines first.
    if (text[0] == '@')
        pos = 1;
    else if (!ReadQuoted(text, pos, name))
        return false;
    std::string rest = Trim(text.substr(pos));
    DWORD type = 0;
    std::vector<BYTE> data;
    if (rest.empty() || rest[0] != '=' || !ParseValue(Trim(rest.substr(1)), type, data))
        return false;
    std::u16string wide = Wide(name);
    if (wide.size() > kMaxValueNameChars)
        return false;
    // A name written again under the same key, even in other letter case, replaces type and data,
    // so the later line wins.
    return SetValue(db, key, MakeName(wide.data(), wide.size()), type, data.data(), DWORD(data.size())) ==
           ERROR_SUCCESS;
}

} // namespace

std::string MachineSeedFile()
{
    std::string file = Env("QUORVEX_REGISTRY_MACHINE_FILE");
    // Returned without a check that it exists; LoadSeed reports a path it cannot open.
    if (!file.empty())
        return file;
    std::vector<std::string> dirs;
    if (!Env("QUORVEX_DATA_DIR").empty())
        dirs.push_back(Env("QUORVEX_DATA_DIR"));
    // The program's runtime folder (an installed program's share/quorvex).
    if (!Env("QUORVEX_RUNTIME_DIR").empty())
        dirs.push_back(Env("QUORVEX_RUNTIME_DIR"));
    std::string exe = ExecutableDir();
    if (!exe.empty())
    {
        dirs.push_back(exe + "/data");
        dirs.push_back(exe + "/../data");
    }
#ifdef QUORVEX_DEFAULT_DATA_DIR
    dirs.push_back(QUORVEX_DEFAULT_DATA_DIR);
#endif
    for (const std::string& dir : dirs)
        if (FileExists(dir + "/registry/machine.txt"))
            return dir + "/registry/machine.txt";
    return std::string();
}

void LoadSeed(Database& db, const std::string& file)
{
    std::ifstream in(file);
    if (!in)
    {
        std::fprintf(stderr, "registry: cannot read machine seed %s\n", file.c_str());
        return;
    }
    std::string line;
    int lineNo = 0;
    // The key the value lines go into; 0 before the first key line and after
    // a refused one, whose values are skipped with it.
    int64_t key = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#' || text[0] == ';')
            continue;
        bool ok = false;
        // Text that is not UTF-8 would come out as other characters.
        const bool valid = utf::IsValid(text.data(), text.size());
        // A lone [ fails the second test, so the text has at least two characters here and the
        // substr length cannot go below zero.
        if (text[0] == '[' && text.back() == ']')
        {
            key = valid ? KeyLine(db, text.substr(1, text.size() - 2)) : 0;
            ok = key != 0;
        }
        else if (key != 0 && valid)
            ok = ValueLine(db, key, text);
        if (!ok)
            std::fprintf(stderr, "registry: %s:%d: line ignored\n", file.c_str(), lineNo);
    }
}

} // namespace win32_registry
