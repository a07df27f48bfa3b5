// The service's documents as the parsers read them: a document holding one
// number out of its range, a malformed colour or an address without a host is
// refused as a whole, with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/catalogue.h"

using namespace backend_detail;

namespace
{

// Swaps only the first occurrence of from. When from is not in the text, the test is marked failed
// and the text comes back unchanged, because an accepted case would otherwise pass on a document
// that was never edited.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// One change to kRegions. The from text has to match the document character for character, spaces
// and quotes included.
struct EDIT
{
    std::string from;
    std::string to;
};

// West stands first, so an edit whose text fits both regions would land on it. East writes its
// colour in lower case and its third bound without a decimal point, which puts both spellings
// through the parser.
const char* const kRegions = R"({"format": 1, "regions": [
    {"key": "west", "name": "West", "mask_colour": "#2E7DB8", "bounds": [-11.0, 42.0, 8.5, 61.0]},
    {"key": "east", "name": "East", "mask_colour": "#d9822b", "bounds": [8.5, 42.0, 30, 61.0]}]})";

TEST(ServiceDocuments, RegionsWithABadColourOrBoundIsRefused)
{
    std::vector<REGION_ENTRY> regions;
    std::string error;
    ASSERT_TRUE(ParseRegions(kRegions, regions, error)) << error;
    ASSERT_EQ(regions.size(), 2u);
    // The six digits are read as one number with red in the high byte: "#2E7DB8" gives 0x2E, 0x7D
    // and 0xB8, and lower case "#d9822b" gives 0xD9822B.
    EXPECT_EQ(regions[0].maskColour, 0x2E7DB8u);
    EXPECT_EQ(regions[1].maskColour, 0xD9822Bu);
    EXPECT_EQ(regions[1].bounds[2], 30.0);

    // The limits themselves are allowed: black, white, and bounds of exactly -180, -90, 180 and
    // 90. The last two edits cut a key out together with its leading comma, so the JSON stays
    // valid and shows that bounds and mask_colour may be absent.
    const EDIT accepted[] = {
        {"\"#2E7DB8\"", "\"#000000\""},
        {"\"#2E7DB8\"", "\"#FFFFFF\""},
        {"[-11.0, 42.0, 8.5, 61.0]", "[-180, -90, 180, 90]"},
        {", \"bounds\": [-11.0, 42.0, 8.5, 61.0]", ""},
        {", \"mask_colour\": \"#2E7DB8\"", ""},
    };
    for (const EDIT& edit : accepted)
    {
        regions.clear();
        EXPECT_TRUE(ParseRegions(Replaced(kRegions, edit.from, edit.to), regions, error)) << edit.to << error;
    }

    // "-00001", "0x1234", "+2E7DB" and " 2E7DB" are all six characters long and pass for numbers
    // in a lenient conversion such as strtol, so checking the length is not enough. The last two
    // colour edits give West the colour of East, once in each letter case: duplicates are found by
    // value, not by spelling.
    const EDIT refused[] = {
        // Colours: "#RRGGBB" and nothing else, each once.
        {"#2E7DB8", "#-00001"},
        {"#2E7DB8", "#0x1234"},
        {"#2E7DB8", "#GGGGGG"},
        {"#2E7DB8", "#+2E7DB"},
        {"#2E7DB8", "# 2E7DB"},
        {"#2E7DB8", "#2E7DB"},
        {"#2E7DB8", "#2E7DB80"},
        {"#2E7DB8", "2E7DB8"},
        {"#2E7DB8", "#2E7DB\xC3\xA9"},
        {"#2E7DB8", "#D9822B"},
        {"#2E7DB8", "#d9822b"},
        // Bounds: four numbers, degrees in range.
        {"-11.0, 42.0", "-1e300, 42.0"},
        {"-11.0, 42.0", "1e300, 42.0"},
        {"-11.0, 42.0", "-180.5, 42.0"},
        {"-11.0, 42.0", "-11.0, 90.5"},
        {"8.5, 61.0]", "180.01, 61.0]"},
        {"8.5, 61.0]", "8.5, -91]"},
        {"-11.0, 42.0", "\"-11\", 42.0"},
        {"-11.0, 42.0", "null, 42.0"},
        {"[-11.0, 42.0, 8.5, 61.0]", "[-11.0, 42.0, 8.5]"},
        {"[-11.0, 42.0, 8.5, 61.0]", "[-11.0, 42.0, 8.5, 61.0, 0]"},
        {"[-11.0, 42.0, 8.5, 61.0]", "{}"},
        {"\"format\": 1", "\"format\": 1e300"},
        {"\"format\": 1", "\"format\": 1.5"},
    };
    for (const EDIT& edit : refused)
    {
        regions.clear();
        // Emptied for each case, so that a reason left by the case before cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(ParseRegions(Replaced(kRegions, edit.from, edit.to), regions, error)) << edit.to;
        EXPECT_FALSE(error.empty()) << edit.to;
        // Not even the regions before the bad one are kept.
        EXPECT_TRUE(regions.empty()) << edit.to;
    }
}

// The version and its file both have size 10, so a pattern for either needs the key that follows
// it, "rights" or "sha256", to hit the right one. The file's address is the text that
// AddressesNeedAHost replaces.
const char* const kCatalogue = R"({"format": 1, "packages": [{"id": "map", "kind": "map", "name": "Map",
    "versions": [{"version": "1", "released": 1775001600, "size": 10, "rights": [
      {"deal": "included", "expiry": 0, "alt_expiry": 0}], "object": {"type": "x-map/map"},
      "files": [{"path": "maps/a.map", "size": 10, "sha256":
                 "0000000000000000000000000000000000000000000000000000000000000000",
                 "url": "http://files.example/a.map"}]}]}]})";

// A single pack whose numbers are all in range. Its address is a path on the service, without a
// host.
const char* const kLanguages = R"({"format": 1, "packs": [{"key": "ENG", "file": "english.zip",
    "content_id": 4101, "version": 1, "size": 12345,
    "sha256": "0000000000000000000000000000000000000000000000000000000000000000",
    "url": "/lang/english.zip"}]})";

// A number of a document: the text around it with "@" where it stands, the
// value the document holds and values beyond its range.
struct NUMBER
{
    // Holds exactly one "@" and enough text around it that the first match in the document is the
    // number meant.
    std::string pattern;
    // Spelled as in the document, since it becomes part of the text searched for.
    std::string held;
    std::vector<std::string> beyond;
};

// Puts held and then value in the place of "@" and replaces the one text with the other. With the
// pattern "size": @, "rights" and the value 10.5, the version's size 10 becomes 10.5 and the
// file's size stays 10. A pattern without "@" would not work: find gives npos, npos + 1 wraps to
// 0, and both halves become the whole pattern.
std::string WithNumber(const std::string& document, const NUMBER& number, const std::string& value)
{
    const std::string at = number.pattern.substr(0, number.pattern.find('@'));
    const std::string after = number.pattern.substr(number.pattern.find('@') + 1);
    return Replaced(document, at + number.held + after, at + value + after);
}

TEST(ServiceDocuments, CatalogueAndLanguagesWithANumberOutOfRangeAreRefused)
{
    // Several values sit just past a power of two: 9223372036854775808 is 2^63,
    // 18446744073709551616 is 2^64 and 17592186044417 is 2^44 + 1. The quoted "1" and true are in
    // no range at all, being of another JSON type.
    const NUMBER catalogueNumbers[] = {
        {"\"format\": @,", "1", {"1e300", "-1", "1.5", "\"1\""}},
        {"\"released\": @,", "1775001600", {"1e300", "-1", "1.5", "9223372036854775808"}},
        {"\"size\": @, \"rights\"", "10", {"1e300", "-10", "10.5", "18446744073709551616"}},
        {"\"expiry\": @,", "0", {"1e300", "-1", "0.5", "true"}},
        {"\"alt_expiry\": @}", "0", {"1e300", "-1", "0.5"}},
        {"\"size\": @, \"sha256\"", "10", {"1e300", "-10", "10.5", "17592186044417"}},
    };
    // 4294967296 is 2^32, one more than 32 unsigned bits hold, and 1073741825 is 2^30 + 1.
    const NUMBER languageNumbers[] = {
        {"\"content_id\": @,", "4101", {"1e300", "-1", "4294967296", "4101.5"}},
        {"\"version\": @,", "1", {"1e300", "-1", "4294967296", "1.5"}},
        {"\"size\": @,", "12345", {"1e300", "-1", "1073741825", "12345.5"}},
    };
    std::string error;
    CATALOGUE catalogue;
    std::vector<LANGUAGE_PACK> packs;
    // The unedited documents must parse first. That ties each later refusal to its edit, and it
    // fills catalogue and packs with the one entry that the refusals must leave alone.
    ASSERT_TRUE(ParseCatalogue(kCatalogue, catalogue, error)) << error;
    ASSERT_TRUE(ParseLanguages(kLanguages, packs, error)) << error;
    for (const NUMBER& number : catalogueNumbers)
        for (const std::string& value : number.beyond)
        {
            error.clear();
            EXPECT_FALSE(ParseCatalogue(WithNumber(kCatalogue, number, value), catalogue, error))
                << number.pattern << " " << value;
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(catalogue.packages.size(), 1u) << "the one kept before";
        }
    for (const NUMBER& number : languageNumbers)
        for (const std::string& value : number.beyond)
        {
            error.clear();
            EXPECT_FALSE(ParseLanguages(WithNumber(kLanguages, number, value), packs, error))
                << number.pattern << " " << value;
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(packs.size(), 1u) << "the one kept before";
        }
}

// Each address is tried in two places, as a file's url in the catalogue and as the catalogue's
// address in the service index, and both parsers must give the same answer.
TEST(ServiceDocuments, AddressesNeedAHost)
{
    const std::pair<const char*, bool> urls[] = {
        {"http://files.example/a.map", true},
        {"https://files.example:8443/a.map", true},
        {"/packages/a.map", true},
        {"http:x", false},
        {"http://", false},
        {"http:///a.map", false},
        {"https://:8443/a.map", false},
        {"//files.example/a.map", false},
        {"ftp://files.example/a.map", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [url, accepted] : urls)
    {
        CATALOGUE catalogue;
        std::string error;
        EXPECT_EQ(ParseCatalogue(Replaced(kCatalogue, "http://files.example/a.map", url), catalogue, error),
                  accepted)
            << url;
        SERVICE_INDEX index;
        // The address is pasted in unescaped, so the table may hold no quotes or backslashes. The
        // regions address is valid in every case, which leaves the catalogue address to decide the
        // result.
        const std::string text =
            std::string(R"({"format": 1, "catalogue": ")") + url + R"(", "regions": "/regions.json"})";
        EXPECT_EQ(ParseServiceIndex(text, index, error), accepted) << url;
    }
}

} // namespace
