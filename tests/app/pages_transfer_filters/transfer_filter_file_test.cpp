/*
 * Changes checks in the country and type categories, saves them as the filter file, and compares
 * its bytes or the state a later load rebuilds from it. The categories sit in one registry shared
 * by the process, so a test resets it between save and load to make sure that what it reads back
 * came from the file. The order is check, recompute, save: setting a check alone does not update
 * the summary flags behind AllChecked and IsTransferFilterEmpty. Other tests write the file by
 * hand and load it, to fix how old, broken or unknown content is treated.
 */
#include "filter_fixture.h"

namespace
{

using TransferFilterFile = FilterFixture;

TEST_F(TransferFilterFile, SavedLayoutAndRoundTrip)
{
    // Entries in display order (Deutschland before Frankreich), members in byte order.
    Country().SetChecked(u"Germany", false);
    Country().SetChecked(u"France", false);
    Type().SetChecked(u"x-poi", false);
    RecomputeTransferFilter();
    SaveTransferFilter();
    // Entries still checked, such as Spain, are not written, so the file holds the unchecked ones
    // alone.
    EXPECT_EQ(FileBytes(), "{\r\n"
                           "\t\"By Country\" : {\r\n"
                           "\t\t\"France\" : false,\r\n"
                           "\t\t\"Germany\" : false\r\n"
                           "\t},\r\n"
                           "\t\"By Type\" : {\r\n"
                           "\t\t\"x-poi\" : false\r\n"
                           "\t}\r\n"
                           "\r\n"
                           "}\r\n");

    // Drops the state in memory; without this the checks could survive from before the save and
    // hide a failed load.
    CTransferCategoryRegistry::Instance().Reset();
    LoadTransferFilter();
    // An entry reads as display text, equals sign, value, with a leading minus when unchecked. The
    // first one has an empty value.
    EXPECT_EQ(Entries(Country()), (std::vector<std::string>{"Andere=", "-Deutschland=Germany",
                                                            "-Frankreich=France", "Spanien=Spain"}));
    EXPECT_EQ(Entries(Type()),
              (std::vector<std::string>{"Map=x-map", "-Points of interest=x-poi", "Voice=x-guidance-voice"}));
    EXPECT_FALSE(Country().AllChecked());
    EXPECT_FALSE(IsTransferFilterEmpty());
}

TEST_F(TransferFilterFile, FullyCheckedCategoryIsLeftOutAndAllCheckedDeletesTheFile)
{
    Type().SetChecked(u"x-map", false);
    RecomputeTransferFilter();
    SaveTransferFilter();
    // Nothing is unchecked by country, so that category does not appear in the file at all.
    EXPECT_EQ(FileBytes().find("By Country"), std::string::npos);
    EXPECT_NE(FileBytes().find("\"By Type\" : {\r\n\t\t\"x-map\" : false\r\n\t}"), std::string::npos);

    Type().SetChecked(u"x-map", true);
    RecomputeTransferFilter();
    SaveTransferFilter();
    // With the last unchecked entry checked again there is nothing to store, and a file left
    // behind would bring the old choice back on the next load.
    EXPECT_FALSE(std::filesystem::exists(port.FilterFile()));
    SaveTransferFilter(); // no file to delete: no error
    LoadTransferFilter();
    EXPECT_TRUE(Type().AllChecked());
}

TEST_F(TransferFilterFile, NamesWithQuotesAndWideCharactersSurvive)
{
    // Quotes and a backslash need escaping in JSON, and the Greek letters lie outside the
    // single-byte Latin range, so the two names test different parts of the writer.
    const std::u16string odd = u"C\u00f4te \"d'Ivoire\"\\";
    const std::u16string greek = u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1";
    // The value expected below is the text after the last space, "d'Ivoire"\, whether the Africa
    // prefix stands before it or not.
    port.objects[20] = {u"x-map/ci", u"Africa " + odd};
    port.objects[21] = {u"x-map/gr", greek};
    port.store = {MAP_FR, 20, 21};
    port.dictionary[CountryEntryValue(odd)] = u"Elfenbeinkueste";
    port.dictionary[greek] = u"Griechenland";
    const std::u16string oddValue = CountryEntryValue(odd);
    ASSERT_TRUE(Country().SetChecked(oddValue, false));
    ASSERT_TRUE(Country().SetChecked(greek, false));
    RecomputeTransferFilter();
    SaveTransferFilter();
    EXPECT_NE(FileBytes().find("\"d'Ivoire\\\"\\\\\" : false"), std::string::npos) << FileBytes();

    CTransferCategoryRegistry::Instance().Reset();
    LoadTransferFilter();
    // The six Greek letters show as six question marks in this narrow view. Their entry could
    // still be found and unchecked by the load, so the value itself came through whole.
    EXPECT_EQ(Entries(Country()),
              (std::vector<std::string>{"Andere=", "Deutschland=Germany", "-Elfenbeinkueste=\"d'Ivoire\"\\",
                                        "Frankreich=France", "-Griechenland=??????", "Spanien=Spain"}));
}

TEST_F(TransferFilterFile, ReadsOldSingleByteFiles)
{
    port.objects[20] = {u"x-map/ci", u"C\u00f4te"};
    // Leaves object 20 in the store as the one source of countries.
    port.device.clear();
    port.disc.clear();
    port.store = {20};
    port.dictionary[u"C\u00f4te"] = u"Kueste";
    // A single F4 byte followed by an ASCII letter is not valid UTF-8, so the entry matches the
    // object's U+00F4 only if the byte is read as one character.
    WriteFile("{\r\n\t\"By Country\" : {\r\n\t\t\"C\xf4te\" : false\r\n\t}\r\n\r\n}\r\n");
    LoadTransferFilter();
    EXPECT_EQ(Entries(Country()), (std::vector<std::string>{"Andere=", "-Kueste=C?te"}));
}

TEST_F(TransferFilterFile, LoadChecksEverythingFirstAndIgnoresWhatItDoesNotKnow)
{
    struct CASE
    {
        const char* what;
        std::string file;
        bool franceChecked;
    } cases[] = {
        {"not JSON", "{ \"By Country\" : { \"France\" : fa", true},
        {"unknown category and entry",
         "{\"By Colour\" : {\"France\" : false}, \"By Country\" : {\"Atlantis\" : false, \"France\" : true}}",
         false},
        {"empty object", "{}", true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Unchecked in memory with the flags recomputed; the load must not leave them stale.
        Country().SetChecked(u"Germany", false);
        Country().RecomputeFlags();
        WriteFile(c.file);
        LoadTransferFilter();
        EXPECT_EQ(Entries(Country())[2] == "Frankreich=France", c.franceChecked);
        // Germany was unchecked just before the load and no case lists it, so it is checked again
        // only because loading starts from everything checked. Indexes 1 and 2 are Germany and
        // France in display order.
        EXPECT_EQ(Entries(Country())[1], "Deutschland=Germany");
        EXPECT_EQ(Country().AllChecked(), c.franceChecked);
        EXPECT_TRUE(Type().AllChecked());
    }
}

TEST_F(TransferFilterFile, EmptyOnlyWhenACategoryWithEntriesHasNoneChecked)
{
    port.typeNames.clear(); // "By Type" has no entries: it holds nothing back
    EXPECT_FALSE(IsTransferFilterEmpty());
    // The empty value is the entry for objects without a country; leaving it checked would keep
    // the category from being empty.
    for (const char16_t* value : {u"", u"Germany", u"France", u"Spain"})
        Country().SetChecked(value, false);
    EXPECT_FALSE(IsTransferFilterEmpty()); // the flags follow only after a recompute
    RecomputeTransferFilter();
    EXPECT_TRUE(IsTransferFilterEmpty());
}

} // namespace
