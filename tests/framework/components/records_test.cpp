/*
 * Checks the value variant, the object record with its property list, and the clock component. The
 * fixture points the global repository at the framework for each test and puts the previous
 * pointer back afterwards. The variant tests go from conversions to copying and sharing, then to a
 * variant without a repository; the record tests build on the variant as the value of each
 * property. The clock tests work on one component of the repository, so its service time has to be
 * put back at the end.
 */
#include <gtest/gtest.h>

#include "baselib/lumcore/itime_manager.h"
#include "baselib/records/rkvariant.h"
#include "baselib/records/zevobject.h"
#include "framework/gcom_init.h"

namespace
{

class RecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One test sets the global pointer to null, so the old value is kept and restored to stop
        // that from reaching tests that run later.
        saved = g_pRepository;
        g_pRepository = GCOMInit();
    }
    void TearDown() override { g_pRepository = saved; }

    IREPOSITORY* saved = nullptr;
};

} // namespace

TEST_F(RecordsTest, SettersSetTheTypeAndGettersConvert)
{
    // Each row fills a fresh variant through "set"; the other fields are what the type and the
    // five getters must then report for that one stored value.
    struct CASE
    {
        const char* what;
        void (*set)(RkVariant&);
        uint32_t type;
        bool asBool;
        int32_t asInt;
        int64_t asInt64;
        double asDouble;
        std::u16string asString;
    };
    // The less obvious rows: 2^40 does not fit an int and reads as 0 there, a double of 2.5 reads
    // as 0 through both integer getters, and the text "42" converts to the number 42 but still
    // counts as false.
    const CASE cases[] = {
        {"int", [](RkVariant& v) { v.SetInt(-12); }, RK_TYPE_INT, true, -12, -12, -12.0, u"-12"},
        {"int64", [](RkVariant& v) { v.SetInt64(int64_t{1} << 40); }, RK_TYPE_INT64, true, 0,
         int64_t{1} << 40, 1099511627776.0, u"1099511627776"},
        {"bool", [](RkVariant& v) { v.SetBool(true); }, RK_TYPE_BOOL, true, 1, 1, 1.0, u"true"},
        {"double", [](RkVariant& v) { v.SetDouble(2.5); }, RK_TYPE_DOUBLE, true, 0, 0, 2.5, u"2.5"},
        {"number text", [](RkVariant& v) { v.SetString(u"42"); }, RK_TYPE_STRING, false, 42, 42, 42.0, u"42"},
        {"plain text", [](RkVariant& v) { v.SetString(u"abc"); }, RK_TYPE_STRING, false, 0, 0, 0.0, u"abc"},
        {"untyped", [](RkVariant&) {}, RK_TYPE_UNTYPED, false, 0, 0, 0.0, u""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        RkVariant value;
        c.set(value);
        EXPECT_EQ(value.GetType(), c.type);
        EXPECT_EQ(value.AsBool(), c.asBool);
        EXPECT_EQ(value.AsInt(), c.asInt);
        EXPECT_EQ(value.AsInt64(), c.asInt64);
        EXPECT_EQ(value.AsDouble(), c.asDouble);
        EXPECT_EQ(value.AsString(), c.asString);
    }
}

TEST_F(RecordsTest, CopyIsIndependentUnlessShared)
{
    RkVariant source;
    source.SetInt(1);
    RkVariant copy(source);
    copy.SetInt(2);
    EXPECT_EQ(source.AsInt(), 1);

    // The flag has to be set before the copy is made. The copy above was made without it and stays
    // separate, while this one writes through to the source.
    source.SetShared(true);
    RkVariant shared(source);
    shared.SetInt(3);
    EXPECT_EQ(source.AsInt(), 3);
    EXPECT_TRUE(shared.IsShared());

    RkVariant assigned;
    assigned = copy;
    assigned.SetInt(4);
    EXPECT_EQ(copy.AsInt(), 2);

    // A plain value assigned to a variant that shares its value becomes that variant's own:
    // the variants it shared with keep theirs.
    shared = copy;
    EXPECT_EQ(shared.AsInt(), 2);
    EXPECT_FALSE(shared.IsShared());
    EXPECT_EQ(source.AsInt(), 3);
}

TEST_F(RecordsTest, VariantWithoutARepositoryHoldsNothing)
{
    // With no repository a setter is dropped without failing: the type stays untyped and the
    // getters give 0, empty text and false. Both variants are also destroyed while the pointer is
    // still null, because TearDown runs after the test body.
    g_pRepository = nullptr;
    RkVariant value;
    value.SetInt(5);
    EXPECT_EQ(value.GetType(), RK_TYPE_UNTYPED);
    EXPECT_EQ(value.AsInt(), 0);
    EXPECT_EQ(value.AsString(), u"");
    RkVariant copy(value);
    EXPECT_EQ(copy.AsBool(), false);
}

TEST_F(RecordsTest, NewObjectRecordIsEmpty)
{
    _ZEVROBJECT object;
    EXPECT_EQ(object.handle, 0u);
    EXPECT_EQ(object.property.id.id, 0);
    EXPECT_TRUE(object.property.name.empty());
    EXPECT_EQ(object.property.value.GetType(), RK_TYPE_OBJECT);
    EXPECT_FALSE(object.HasProperty(260));
    // A missing property is no error: the text getter returns the caller's default and the plain
    // getter returns an untyped value.
    EXPECT_EQ(object.GetPropertyString(1540, u"none"), u"none");
    EXPECT_EQ(object.GetProperty(260).GetType(), RK_TYPE_UNTYPED);
}

TEST_F(RecordsTest, ObjectPropertiesAreFoundById)
{
    _ZEVROBJECT object;
    _ZEVPROPERTY name(RK_TYPE_STRING);
    name.id = _ZEVPROPID(260);
    name.value.SetString(u"Europe");
    object.properties.push_back(name);
    // Constructed without a type; SetInt64 below supplies it.
    _ZEVPROPERTY size;
    size.id = _ZEVPROPID(1542);
    size.value.SetInt64(int64_t{5} << 32);
    object.properties.push_back(size);

    EXPECT_TRUE(object.HasProperty(260));
    EXPECT_EQ(object.GetPropertyString(260, u""), u"Europe");
    EXPECT_EQ(object.GetProperty(1542).AsInt64(), int64_t{5} << 32);
    // The text getter converts numbers as well: 5 * 2^32 is 21474836480.
    EXPECT_EQ(object.GetPropertyString(1542, u""), u"21474836480");
}

TEST_F(RecordsTest, TimeManagerGivesASetMoment)
{
    ITIME_MANAGER* clock = GCOMInit()->Get<ITIME_MANAGER>();
    ASSERT_NE(clock, nullptr);
    DATETIMETYPE now;
    // The moment is written into the argument, and the returned pointer is the address of that
    // same argument.
    EXPECT_EQ(clock->GetCurrentTime(now), &now);
    EXPECT_GE(now.GetDate().GetYear(), 2024);
    EXPECT_TRUE(now.GetTime().IsSet());
    GCOMInit()->Release(clock);
}

TEST_F(RecordsTest, TimeManagerFollowsTheServiceClock)
{
    ITIME_MANAGER* clock = GCOMInit()->Get<ITIME_MANAGER>();
    ASSERT_NE(clock, nullptr);
    DATETIMETYPE before;
    clock->GetCurrentTime(before);
    // A clock before 2000 is broken and changes nothing.
    clock->SetServiceTime(86400);
    DATETIMETYPE now;
    clock->GetCurrentTime(now);
    EXPECT_GE(now.GetDate().GetYear(), 2024);

    // Ten days ahead of the system, then back to it (local times: a summer-time
    // change in between moves the reading by an hour).
    const int64_t system = static_cast<int64_t>(before.ToUnixTime());
    // Ten days are 864000 seconds. The tolerance of 3720 seconds is one hour for a summer-time
    // change plus two minutes for the run itself.
    clock->SetServiceTime(system + 10 * 86400);
    EXPECT_TRUE(clock->HasServiceTime());
    clock->GetCurrentTime(now);
    EXPECT_NEAR(static_cast<double>(now.ToUnixTime()), static_cast<double>(system + 10 * 86400), 3720.0);
    // Also brings the shared clock back to about the system time, so that tests running later do
    // not read a date ten days ahead.
    clock->SetServiceTime(system);
    clock->GetCurrentTime(now);
    EXPECT_NEAR(static_cast<double>(now.ToUnixTime()), static_cast<double>(system), 120.0);
    GCOMInit()->Release(clock);
}
