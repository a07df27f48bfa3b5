/*
 * Checks how objects are sorted into named groups, how a grouper is found by its name, and how the
 * user's stored choice is read and written. The fixture's port supplies objects and the stored
 * setting, while the groupers come from a registry shared by the process, so a factory added by
 * one test stays there for later ones. Loading falls back to a default for a name it cannot use,
 * whereas saving refuses such a name. A last test, without the fixture, compares the main types
 * the back end reports with the keys of the English dictionary file.
 */
#include <cstdlib>
#include <fstream>
#include <set>

#include "backend/zevr_device.h"
#include "filter_test_port.h"
#include "pages/transfer/transfer_groupers.h"

namespace
{

class TransferGroupers : public ::testing::Test
{
protected:
    // Covers a type with a subtype, a type without one and an object with no country. Handle 99 is
    // left out on purpose, as the unknown object.
    TransferGroupers()
    {
        port.objects[1] = {u"x-map/eu", u"Germany"};
        port.objects[2] = {u"x-poi", u"France"};
        port.objects[3] = {u"x-skin/night", u""};
    }
    // The name must be a registered one, since the reference is made from the pointer found.
    CTransferGrouper& Grouper(const std::u16string& name)
    {
        CTransferGrouper* grouper = CTransferGrouperRegistry::Instance().Find(name);
        EXPECT_NE(grouper, nullptr);
        return *grouper;
    }
    TEST_FILTER_PORT port;
};

TEST_F(TransferGroupers, GroupNamesByGrouperAndObject)
{
    // By type, the part before the slash is the group, so x-skin/night falls under x-skin. An
    // unknown handle goes to Others, except without grouping, where the handle makes no
    // difference.
    struct CASE
    {
        const char16_t* grouper;
        uint32_t handle;
        const char16_t* group;
    } cases[] = {
        {u"By Type", 1, u"x-map"},
        {u"By Type", 2, u"x-poi"},
        {u"By Type", 3, u"x-skin"},
        {u"By Type", 99, u"Others"},
        {u"By Country", 1, u"Germany"},
        {u"By Country", 3, u"Others"},
        {u"By Country", 99, u"Others"},
        {u"No Grouping", 1, u"All contents"},
        {u"No Grouping", 99, u"All contents"},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(Grouper(c.grouper).GetGroupName(c.handle), c.group)
            << std::string(c.grouper, c.grouper + std::char_traits<char16_t>::length(c.grouper)) << " "
            << c.handle;
    }
}

TEST_F(TransferGroupers, RegistryKeepsTheFirstFactoryOfAName)
{
    struct LATE final : CTransferGrouperFactory
    {
        using CTransferGrouperFactory::CTransferGrouperFactory;
        // Builds a different class from the one the name stands for, so the type of the registered
        // grouper tells which factory won.
        CTransferGrouper* Create(const std::u16string& name) override { return new CNoGroupingGrouper(name); }
    };
    // Static because the registry outlives this test and may keep referring to the factory.
    static LATE late(u"By Type");
    const CTransferGrouperRegistry::GROUPERS& groupers = CTransferGrouperRegistry::Instance().GetGroupers();
    std::vector<std::u16string> names;
    for (const auto& [name, grouper] : groupers)
    {
        names.push_back(name);
        EXPECT_EQ(grouper->GetName(), name);
    }
    // The second factory for a taken name adds no entry, and the names come in sorted order.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"By Country", u"By Type", u"No Grouping"}));
    EXPECT_NE(dynamic_cast<CGroupByTypeGrouper*>(groupers.at(u"By Type")), nullptr);
}

TEST_F(TransferGroupers, StoredChoiceLoadsAndSaves)
{
    struct CASE
    {
        // No value means that nothing was stored, which is a separate case from a stored empty
        // name; both load the default.
        std::optional<std::u16string> stored;
        const char16_t* loaded;
    } cases[] = {
        {std::nullopt, u"By Country"},    {u"", u"By Country"},        {u"By Type", u"By Type"},
        {u"No Grouping", u"No Grouping"}, {u"by type", u"By Country"}, // names compare exactly
        {u"Alphabetical", u"By Country"},
    };
    for (const CASE& c : cases)
    {
        port.grouping = c.stored;
        CTransferGrouper* grouper = LoadTransferGrouping();
        ASSERT_NE(grouper, nullptr);
        EXPECT_EQ(grouper->GetName(), c.loaded);
    }
    // Falling back to the default while loading must not overwrite what is stored.
    EXPECT_EQ(port.groupingWrites, 0);

    EXPECT_EQ(SaveTransferGrouping(u"No Grouping"), &Grouper(u"No Grouping"));
    EXPECT_EQ(port.grouping, u"No Grouping");
    // An unknown name gives null and leaves the setting alone, so the count below stays at the one
    // write made for the valid name.
    EXPECT_EQ(SaveTransferGrouping(u"Alphabetical"), nullptr);
    EXPECT_EQ(port.grouping, u"No Grouping");
    EXPECT_EQ(port.groupingWrites, 1);
}

// The page names a "By Type" group by the translation of its main type and
// files it under "Others" when the language has none: the English pack names
// every main type the back end knows, so no type is lumped in with the rest.
TEST(TransferGroupNames, EveryMainTypeHasAnEnglishName)
{
    std::set<std::string> keys;
    std::ifstream in(std::string(std::getenv("QUORVEX_SOURCE_DIR")) + "/data/lang/english/Dictionary.lang");
    ASSERT_TRUE(in.good());
    for (std::string line; std::getline(in, line);)
    {
        // Finds the quote, equals sign, quote between key and text. For "x-map"="Map" it starts at
        // 6, so the five characters from position 1 give x-map. Lines of another form are skipped.
        const size_t split = line.find("\"=\"");
        if (!line.empty() && line[0] == '"' && split != std::string::npos)
            keys.insert(line.substr(1, split - 1));
    }
    std::set<std::u16string> types;
    ASSERT_TRUE(ZEVR_GetMimeTypeSet(types).Succeeded());
    int mainTypes = 0;
    for (const std::u16string& type : types)
    {
        // A slash marks a subtype, which needs no name of its own here.
        if (type.find(u'/') != std::u16string::npos)
            continue;
        ++mainTypes;
        const std::string key(type.begin(), type.end());
        EXPECT_EQ(keys.count(key), 1u) << key << " has no English name";
    }
    // Without this an empty type set would pass, as the loop would have compared nothing.
    EXPECT_GT(mainTypes, 0);
}

} // namespace
