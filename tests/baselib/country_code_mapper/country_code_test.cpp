/*
 * Checks the conversions between two-letter and three-letter ISO country codes and navigation
 * codes, in their buffer and CSTRING forms, and the packing of letters into a number. Failed
 * lookups must empty the output, which the tests show by filling it beforehand. The library
 * loading calls and the last-error text are checked here as well.
 */
#include "baselib/country_code_mapper/country_code_ako_to_iso3166.h"

#include "baselib/debugtools/assert.h"
#include "win32/winerror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Gives the converted code, or "<fail:" with whatever is in the buffer. A result of exactly
// "<fail:>" shows that the failed call also wiped "junk".
std::string Nav(const char* iso)
{
    char out[8] = "junk";
    return IsoToNavCode(iso, out, sizeof out) ? std::string(out) : "<fail:" + std::string(out) + ">";
}

// Variant 0 asks for the two-letter ISO form and 1 for the three-letter one.
std::string Iso(const char* nav, int variant)
{
    char out[8] = "junk";
    return NavCodeToIso(nav, variant, out, sizeof out) ? std::string(out) : "<fail:" + std::string(out) + ">";
}

TEST(CountryCodes, IsoToNavigationCode)
{
    // "BRN" exists in both systems: as ISO input it gives BRU, while BH gives BRN as output.
    // "HUNX" fails and is not cut to a known code.
    const struct
    {
        const char* iso;
        const char* nav;
    } cases[] = {
        {"HU", "HUN"},  {"HUN", "HUN"}, {"AD", "AND"},     {"AE", "UAE"},   {"DZ", "ALG"},
        {"DZA", "ALG"}, {"BS", "BAH"},  {"ZW", "ZIM"},     {"DE", "GER"},   {"BRN", "BRU"},
        {"BH", "BRN"},  {"hu", "HUN"},  {"XX", "<fail:>"}, {"", "<fail:>"}, {"HUNX", "<fail:>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Nav(c.iso), c.nav) << c.iso;
}

TEST(CountryCodes, NavigationCodeToIso)
{
    // A leading underscore is ignored. Lower-case names go by their first letter, so "amerika"
    // gives the same result as "a".
    const struct
    {
        const char* nav;
        const char* alpha2;
        const char* alpha3;
    } cases[] = {
        {"ALG", "DZ", "DZA"},        {"_ALG", "DZ", "DZA"},
        {"HUN", "HU", "HUN"},        {"ZIM", "ZW", "ZWE"},
        {"amerika", "AU", "AUS"},    {"a", "AU", "AUS"},
        {"c", "CA", "CAN"},          {"i", "IN", "IND"},
        {"k", "CN", "CHN"},          {"n", "NZ", "NZL"},
        {"r", "AR", "ARG"},          {"_u", "US", "USA"},
        {"x", "<fail:>", "<fail:>"}, {"QQQ", "<fail:>", "<fail:>"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Iso(c.nav, 0), c.alpha2) << c.nav;
        EXPECT_EQ(Iso(c.nav, 1), c.alpha3) << c.nav;
    }
}

TEST(CountryCodes, BetweenTheIsoForms)
{
    char out[4] = "old";
    IsoAlpha2ToAlpha3("DZ", out, sizeof out);
    EXPECT_STREQ(out, "DZA");
    IsoAlpha3ToAlpha2("ZWE", out, sizeof out);
    EXPECT_STREQ(out, "ZW");
    IsoAlpha2ToAlpha3("QQ", out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST(CountryCodes, PackingAndUnpacking)
{
    EXPECT_EQ(PackCode("A"), 1u);
    EXPECT_EQ(PackCode("AB"), (1u << 5) | 2u);
    // Each letter takes five bits with A as 1, and the first letter is highest: (8 * 32 + 21) * 32
    // + 14 = 8878.
    EXPECT_EQ(PackCode("HUN"), (((8u << 5) | 21u) << 5) | 14u);
    // The number reveals the length: "ZZ" packs to 858, below 1024, and "AAA" to 1057, above it.
    EXPECT_LT(PackCode("ZZ"), 1024u);
    EXPECT_GE(PackCode("AAA"), 1024u);
    EXPECT_EQ(PackNavCode("q"), 0u);

    char out[8];
    std::memset(out, 'x', sizeof out);
    UnpackCode(0, out, sizeof out);
    EXPECT_STREQ(out, "");
    UnpackCode(PackCode("HUN"), out, sizeof out);
    EXPECT_STREQ(out, "HUN");
    // Exactly three letters of room: no terminator, nothing past the size.
    std::memset(out, 'x', sizeof out);
    UnpackCode(PackCode("HUN"), out, 3);
    // The length is given because these bytes have no terminator. The fourth must still be the
    // filler.
    EXPECT_EQ(std::string(out, 4), "HUNx");
}

TEST(CountryCodes, ShortBuffersStayTerminated)
{
    char out[3] = {'x', 'x', 'x'};
    // A result that doesn't fit is cut but still counts as success: HUN in three bytes becomes
    // "HU" and a terminator.
    EXPECT_TRUE(IsoToNavCode("HU", out, sizeof out));
    EXPECT_STREQ(out, "HU");
    char one[1] = {'x'};
    EXPECT_TRUE(NavCodeToIso("HUN", 1, one, sizeof one));
    EXPECT_EQ(one[0], 0);
    EXPECT_FALSE(IsoToNavCode("HU", one, 0));
    EXPECT_EQ(one[0], 0);
}

TEST(LibraryLoading, LoadsLooksUpAndFrees)
{
    HMODULE module = LoadDynamicLibrary(u"libc.so.6");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetLibraryProc(module, "strlen"), nullptr);
    EXPECT_EQ(GetLibraryProc(module, "no_such_function_here"), nullptr);
    EXPECT_NE(FreeDynamicLibrary(module), 0);
    EXPECT_EQ(LoadDynamicLibrary(u"rapi.dll"), nullptr);
    // A null module must give null here. Passed on to dlsym on Linux, a null handle can mean a
    // search of everything loaded, which would find strlen.
    EXPECT_EQ(GetLibraryProc(nullptr, "strlen"), nullptr);
}

} // namespace

namespace
{

TEST(CountryCodes, StringForms)
{
    CSTRING out("old");
    EXPECT_TRUE(IsoToNavCode("AE", out));
    EXPECT_EQ(out, CSTRING("UAE"));
    EXPECT_TRUE(NavCodeToIso("HUN", 0, out));
    EXPECT_EQ(out, CSTRING("HU"));
    {
        // Lives in its own block, so only the failing lookup is counted.
        ASSERTION_CAPTURE capture;
        EXPECT_FALSE(NavCodeToIso("ZZZ", 1, out));
        EXPECT_EQ(capture.Count(), 1u) << "an unknown code is reported";
    }
    EXPECT_EQ(out, CSTRING(""));
    IsoAlpha2ToAlpha3("DZ", out);
    EXPECT_EQ(out, CSTRING("DZA"));
    IsoAlpha3ToAlpha2("XXX", out);
    EXPECT_EQ(out, CSTRING(""));
    SetLastError(126);
    LastErrorText(out);
    EXPECT_EQ(out, CSTRING("GetLastError = 126"));
}

} // namespace
