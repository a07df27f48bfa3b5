/*
 * Checks how the type and country categories build their entries from the scripted port, and how
 * the checks on those entries decide which objects pass. A category is fetched from the registry,
 * which the fixture has reset, so the port must be set up before the first fetch or be followed by
 * a forced refresh. After changing checks, the tests recompute the flags before they ask for
 * matches. The last test runs rebuilds, file reloads, check changes and matching on several
 * threads at once.
 */
#include <atomic>
#include <thread>

#include "filter_fixture.h"

namespace
{

using TransferFilterCategories = FilterFixture;

TEST_F(TransferFilterCategories, TypeEntriesAreKnownMainTypesByDisplayText)
{
    // "x-skin/night" holds a "/", "x-speedcam" is unknown to the back end.
    EXPECT_EQ(Entries(Type()),
              (std::vector<std::string>{"Map=x-map", "Points of interest=x-poi", "Voice=x-guidance-voice"}));
    EXPECT_FALSE(Type().RebuildOnRefresh());
    EXPECT_TRUE(Country().RebuildOnRefresh());
}

TEST_F(TransferFilterCategories, CountryEntriesAreKnownCountriesOnceEachAndOthers)
{
    // Device: "Europe, Germany", "Spain", "Atlantis" (unknown: no entry), no
    // country and a package (no entry); store "France"; disc "Germany" again.
    port.device.push_back(POI_DE); // a second device key ending in "Germany"
    EXPECT_EQ(Entries(Country()), (std::vector<std::string>{"Andere=", "Deutschland=Germany",
                                                            "Frankreich=France", "Spanien=Spain"}));
}

TEST_F(TransferFilterCategories, WithoutPackageStateManagerNothingIsHeldBack)
{
    port.hasManager = false;
    EXPECT_TRUE(Entries(Type()).empty());
    EXPECT_TRUE(Entries(Country()).empty());
    Type().RecomputeFlags();
    // With no entries, all checked and none checked are both true. Matching must let everything
    // through in this state, even a handle without an object.
    EXPECT_TRUE(Type().AllChecked());
    EXPECT_TRUE(Type().NoneChecked());
    EXPECT_TRUE(Type().Matches(UNKNOWN));
    EXPECT_TRUE(Country().Matches(UNKNOWN));
}

TEST_F(TransferFilterCategories, MatchesFollowTheCheckedEntries)
{
    struct CASE
    {
        const char* what;
        std::vector<std::pair<const char16_t*, const char16_t*>> unchecked; // {category, value}
        std::vector<uint32_t> pass;
        std::vector<uint32_t> fail;
    } cases[] = {
        {"all checked: every object, also unknown ones", {}, {MAP_DE, SKIN_ATL, UNKNOWN}, {}},
        {"a country unchecked",
         {{u"By Country", u"France"}},
         {MAP_DE, POI_DE, VOICE_NONE, SPEEDCAM_ES},
         {MAP_FR, SKIN_ATL, UNKNOWN}},
        {"Others unchecked", {{u"By Country", u""}}, {MAP_DE, MAP_FR}, {VOICE_NONE}},
        {"Germany unchecked: also the object filed under \"Europe, Germany\"",
         {{u"By Country", u"Germany"}},
         {MAP_FR},
         {MAP_DE, POI_DE}},
        {"a type unchecked",
         {{u"By Type", u"x-map"}},
         {POI_DE, VOICE_NONE},
         {MAP_DE, MAP_FR, SKIN_ATL, UNKNOWN}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Gives every case fresh entries that are all checked, so unchecked ones do not carry over
        // from the case before.
        CTransferCategoryRegistry::Instance().Reset();
        for (auto [category, value] : c.unchecked)
            EXPECT_TRUE(Category(category).SetChecked(value, false));
        Country().RecomputeFlags();
        Type().RecomputeFlags();
        for (uint32_t handle : c.pass)
            EXPECT_TRUE(MatchesTransferFilter(handle)) << handle;
        for (uint32_t handle : c.fail)
            EXPECT_FALSE(MatchesTransferFilter(handle)) << handle;
    }
}

TEST_F(TransferFilterCategories, SetCheckedOnAnUnknownValueChangesNothing)
{
    EXPECT_FALSE(Country().SetChecked(u"Atlantis", false));
    Country().RecomputeFlags();
    EXPECT_TRUE(Country().AllChecked());
    // These four values are all the country entries there are. None is checked afterwards, and
    // unlike in an empty category France is now held back.
    for (int i = 0; i < 4; ++i)
        Country().SetChecked(i == 0 ? u"" : i == 1 ? u"Germany" : i == 2 ? u"France" : u"Spain", false);
    Country().RecomputeFlags();
    EXPECT_TRUE(Country().NoneChecked());
    EXPECT_FALSE(Country().Matches(MAP_FR));
}

TEST_F(TransferFilterCategories, RefreshRebuildsOnlyTheCountries)
{
    Country().SetChecked(u"France", false);
    Type().SetChecked(u"x-map", false);
    // Both sources shrink, but only the countries are built again. France disappears along with
    // its unchecked state, while the types keep their entries and the unchecked Map.
    port.store.clear();
    port.typeNames.clear();
    CTransferCategoryRegistry::Instance().GetAll(true);
    EXPECT_EQ(Entries(Country()),
              (std::vector<std::string>{"Andere=", "Deutschland=Germany", "Spanien=Spain"}));
    EXPECT_TRUE(Country().AllChecked());
    EXPECT_EQ(Entries(Type()),
              (std::vector<std::string>{"-Map=x-map", "Points of interest=x-poi", "Voice=x-guidance-voice"}));
}

TEST_F(TransferFilterCategories, RebuildsReloadsAndTestsMayRunAtOnce)
{
    // The list worker tests objects while the filter reload rebuilds the
    // countries and reads the file, and the popup changes checks.
    Country().SetChecked(u"France", false);
    RecomputeTransferFilter();
    // Saved so that each reload on the other thread brings France back as unchecked. Spain is
    // still checked in the file.
    SaveTransferFilter();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread lister(
        [&]
        {
            while (!stop)
            {
                // France is unchecked in the file and in memory throughout, but for the
                // moments a reload has checked everything before applying the file.
                if (!MatchesTransferFilter(MAP_DE))
                    ++wrong;
                // Called for the overlap alone. Its result may change during a reload and is not
                // checked.
                MatchesTransferFilter(MAP_FR);
            }
        });
    std::thread reloader(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                CTransferCategoryRegistry::Instance().GetAll(true);
                LoadTransferFilter();
            }
        });
    for (int i = 0; i < 200; ++i)
        Country().SetChecked(u"Spain", i % 2 == 0);
    // The reloader is awaited before the stop flag is set, so matching goes on during every
    // reload.
    reloader.join();
    stop = true;
    lister.join();
    EXPECT_EQ(wrong, 0);
    // The last round of the loop, i = 199, unchecks Spain, and whether a reload came after that
    // depends on timing. One more load puts back the saved state, so the expectation below is
    // exact.
    LoadTransferFilter();
    EXPECT_EQ(Entries(Country()), (std::vector<std::string>{"Andere=", "Deutschland=Germany",
                                                            "-Frankreich=France", "Spanien=Spain"}));
}

} // namespace
