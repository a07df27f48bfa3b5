// Every text the program's code hands to the translator is a key of both
// language packs: a key missing from a pack shows its English key to a user of
// that language, or nothing where the pack is the only source.
//
// The code is read as text: literal arguments of the translating calls (both
// ways of a choice among them, constants named by the call), and every
// "{:key:}" marker of a template or a text.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/text/inireader.h"
#include "win32/utf8.h"

namespace fs = std::filesystem;

namespace
{

fs::path SourceDir()
{
    const char* dir = std::getenv("QUORVEX_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path();
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TOKEN
{
    enum KIND
    {
        WORD,
        TEXT, // a run of adjacent u"..." literals, joined and unescaped
        OTHER,
    } kind;
    std::string text;
};

// The escapes the program's literals use.
std::string Unescape(const std::string& body)
{
    std::string out;
    for (size_t i = 0; i < body.size(); ++i)
    {
        if (body[i] != '\\' || i + 1 == body.size())
        {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Words, wide literals (adjacent ones joined) and single other characters; comments, narrow
// literals and character literals are skipped.
std::vector<TOKEN> Tokens(const std::string& code)
{
    std::vector<TOKEN> tokens;
    size_t i = 0;
    auto literalEnd = [&](size_t from, char quote)
    {
        size_t j = from;
        while (j < code.size() && code[j] != quote)
            j += code[j] == '\\' ? 2 : 1;
        return j;
    };
    while (i < code.size())
    {
        const char c = code[i];
        if (code.compare(i, 2, "//") == 0)
            i = code.find('\n', i) == std::string::npos ? code.size() : code.find('\n', i);
        else if (code.compare(i, 2, "/*") == 0)
            i = code.find("*/", i) == std::string::npos ? code.size() : code.find("*/", i) + 2;
        else if (code.compare(i, 2, "u\"") == 0)
        {
            const size_t end = literalEnd(i + 2, '"');
            const std::string text = Unescape(code.substr(i + 2, end - i - 2));
            if (!tokens.empty() && tokens.back().kind == TOKEN::TEXT)
                tokens.back().text += text;
            else
                tokens.push_back({TOKEN::TEXT, text});
            i = end + 1;
        }
        else if (c == '"' || c == '\'')
            i = literalEnd(i + 1, c) + 1;
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
        {
            size_t j = i;
            while (j < code.size() && (std::isalnum(static_cast<unsigned char>(code[j])) || code[j] == '_'))
                ++j;
            tokens.push_back({TOKEN::WORD, code.substr(i, j - i)});
            i = j;
        }
        else
        {
            if (!std::isspace(static_cast<unsigned char>(c)))
                tokens.push_back({TOKEN::OTHER, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

// The calls that translate their text argument.
const std::set<std::string> kTranslators = {"TranslateText", "Tr", "T", "Translate", "TranslateString"};

void CollectKeys(const std::string& code, std::set<std::string>& keys)
{
    const std::vector<TOKEN> tokens = Tokens(code);
    // Constants of the file (kName = u"..."); other names are variables whose text the scan cannot know.
    std::map<std::string, std::string> constants;
    auto isConstant = [](const std::string& name)
    { return name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1])); };
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
        if (tokens[i].kind == TOKEN::WORD && isConstant(tokens[i].text) && tokens[i + 1].text == "=" &&
            tokens[i + 2].kind == TOKEN::TEXT)
            constants[tokens[i].text] = tokens[i + 2].text;
    auto add = [&](std::string key)
    {
        if (key.size() >= 4 && key.starts_with("{:") && key.ends_with(":}"))
            key = key.substr(2, key.size() - 4);
        if (!key.empty())
            keys.insert(key);
    };
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (tokens[i].kind == TOKEN::TEXT)
        {
            // Markers stand for their key wherever they are.
            const std::string& text = tokens[i].text;
            for (size_t at = text.find("{:"); at != std::string::npos; at = text.find("{:", at + 2))
            {
                const size_t end = text.find(":}", at + 2);
                if (end == std::string::npos)
                    break;
                add(text.substr(at + 2, end - at - 2));
            }
            continue;
        }
        if (tokens[i].kind != TOKEN::WORD || !kTranslators.count(tokens[i].text) || i + 1 == tokens.size() ||
            tokens[i + 1].text != "(")
            continue;
        // The call's own arguments: literals and named constants at its first depth.
        int depth = 0;
        for (size_t j = i + 1; j < tokens.size(); ++j)
        {
            const std::string& t = tokens[j].text;
            if (tokens[j].kind == TOKEN::OTHER && (t == "(" || t == "[" || t == "{"))
                ++depth;
            else if (tokens[j].kind == TOKEN::OTHER && (t == ")" || t == "]" || t == "}"))
            {
                if (--depth == 0)
                    break;
            }
            else if (depth == 1 && tokens[j].kind == TOKEN::TEXT)
                add(t);
            else if (depth == 1 && tokens[j].kind == TOKEN::WORD && constants.count(t) &&
                     !(j + 1 < tokens.size() && tokens[j + 1].text == "("))
                add(constants[t]);
        }
    }
}

// The texts of a pack by key, as the program's reader takes them from the
// packed file (UTF-16 with its mark, CR LF): a line the reader refuses holds no key.
std::map<std::string, std::string> PackTexts(const fs::path& file)
{
    std::string text;
    for (const char c : ReadAll(file))
    {
        if (c == '\n')
            text += '\r';
        if (c != '\r')
            text += c;
    }
    const std::u16string wide = u"\xFEFF" + utf::ToUtf16(text.data(), text.size());
    std::vector<uint8_t> bytes;
    for (const char16_t unit : wide)
        bytes.push_back(uint8_t(unit & 0xFF)), bytes.push_back(uint8_t(unit >> 8));
    IniReader reader(true);
    EXPECT_TRUE(reader.Parse(bytes.data(), bytes.size())) << file;
    std::map<std::string, std::string> texts;
    for (const auto& [key, value] : reader.GetValues()) // keys without the default section's "/"
        texts[utf::ToUtf8(key.data() + 1, key.size() - 1)] = utf::ToUtf8(value.data(), value.size());
    return texts;
}

std::set<std::string> PackKeys(const fs::path& file)
{
    std::set<std::string> keys;
    for (const auto& [key, text] : PackTexts(file))
        keys.insert(key);
    return keys;
}

std::set<std::string> CodeKeys()
{
    std::set<std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(SourceDir() / "app"))
        if (entry.is_regular_file() && (entry.path().extension() == ".cpp" || entry.path().extension() == ".h"))
            CollectKeys(ReadAll(entry.path()), keys);
    return keys;
}

TEST(LanguageKeys, TheScanFindsEveryFormOfCall)
{
    std::set<std::string> keys;
    CollectKeys(R"(
        const char16_t* const kLong = u"first "
                                      u"second";
        std::u16string text = u"a variable's text";
        // Tr(u"in a comment")
        x = Tr(u"plain") + T(kLong) + Translate(flag ? u"yes" : u"no") + Tr(text);
        y = TranslateText(Format(u"%d", n)); // a nested call formats, it translates nothing
        z = Other(u"not asked");
        DIALOG_ITEM item{1, u"Static", u"{:Marked \"text\":}"};
        w = Tr(u"{:Wrapped:}") + Str(u"see {:Inner:} too");
    )",
                keys);
    EXPECT_EQ(keys, (std::set<std::string>{"first second", "plain", "yes", "no", "Marked \"text\"", "Wrapped",
                                           "Inner"}));
}

TEST(LanguageKeys, BothPacksHoldEveryKeyTheCodeAsks)
{
    const std::set<std::string> asked = CodeKeys();
    ASSERT_GT(asked.size(), 200u) << "the scan found too little: " << SourceDir();
    for (const char* pack : {"english", "german"})
    {
        SCOPED_TRACE(pack);
        const std::set<std::string> held = PackKeys(SourceDir() / "data/lang" / pack / "Dictionary.lang");
        std::string missing;
        for (const std::string& key : asked)
            if (!held.count(key))
                missing += "\n  \"" + key + "\"";
        EXPECT_TRUE(missing.empty()) << "missing:" << missing;
    }
}

// Texts the code builds at run time (a status name, a month) are beyond the
// scan: each pack holds every key of the other, and a German text of several
// words is never its English key left untranslated.
TEST(LanguageKeys, ThePacksHoldTheSameKeysEachInItsLanguage)
{
    const auto english = PackTexts(SourceDir() / "data/lang/english/Dictionary.lang");
    const auto german = PackTexts(SourceDir() / "data/lang/german/Dictionary.lang");
    ASSERT_GT(english.size(), 200u) << "the packs were not found: " << SourceDir();
    const auto missingFrom = [](const auto& held, const auto& other)
    {
        std::string missing;
        for (const auto& [key, text] : other)
            if (!held.count(key))
                missing += "\n  \"" + key + "\"";
        return missing;
    };
    EXPECT_EQ(missingFrom(german, english), "") << "the German pack lacks these";
    EXPECT_EQ(missingFrom(english, german), "") << "the English pack lacks these";
    std::string untranslated;
    for (const auto& [key, text] : german)
        if (key.find(' ') != std::string::npos && text == key)
            untranslated += "\n  \"" + key + "\"";
    EXPECT_EQ(untranslated, "") << "German texts left in English";
}

} // namespace
