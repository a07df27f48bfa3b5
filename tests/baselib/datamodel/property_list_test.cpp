/*
 * Checks a list of named properties whose values live in a separate tree of models. Entries are
 * mostly added through the list's call children and read back by path, so the tests cover the
 * route from the call arguments to the stored entry and on to the value model. The fixture owns
 * the property models, and a value path must return that very object.
 */
#include <gtest/gtest.h>

#include "baselib/datamodel/multi_model.h"
#include "baselib/datamodel/property_list.h"
#include "datamodel_test_support.h"
#include "list_test_support.h"

namespace
{
class PropertyList : public ::testing::Test
{
protected:
    PropertyList()
    {
        properties.AddModel(&speed, "speed");
        properties.AddModel(&volume, "volume");
        properties.AddModel(&name, "name");
    }
    int32_t Add(const char* display, const char* property, const char* templ = "")
    {
        return CallChild(list, "addproperty", THREE_TEXT_ARGS(display, property, templ));
    }
    CSTRING Text(const char* path)
    {
        auto* model = dynamic_cast<STR_MODEL*>(list.GetModel(STR_MODEL_TYPE, path));
        return model != nullptr ? model->GetValue() : CSTRING("<none>");
    }

    INT_TYPED_MODEL speed{50};
    INT_TYPED_MODEL volume{7};
    STR_TYPED_MODEL name{CSTRING("car")};
    // Declared after the three models it links and before the list, which takes its address.
    MULTI_MODEL properties;
    PROPERTYLIST_MODEL list{&properties};
};

TEST_F(PropertyList, AddsEntriesOncePerName)
{
    Add("", "speed", "%d km/h");
    Add("Volume", "volume");
    // The name is already in the list, so nothing is added and the label stays "Volume". The empty
    // label given for "speed" is replaced by the property name.
    Add("Other volume", "volume");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(Text("@0.propertydisplayname").c_str(), "speed");
    EXPECT_STREQ(Text("@0._template").c_str(), "%d km/h");
    EXPECT_STREQ(Text("@1.propertydisplayname").c_str(), "Volume");
    EXPECT_STREQ(Text("@1.propertyname").c_str(), "volume");
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "addproperty"),
              list.GetModel(GENERIC_MODEL_TYPE, "addproperty"));
}

TEST_F(PropertyList, CurrentIsTheEntryAtTheCursorNow)
{
    Add("", "speed");
    Add("", "volume");
    Add("", "name");
    // Adding entries does not set the cursor, so there is no current entry yet.
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "current"), nullptr);
    list.SetCurrentIndex(1);
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "current.value"), &volume);
    // Moves the cursor from 1 to 2; the path is resolved again and now gives the third entry's
    // value.
    CallChild(list, "next");
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "current.value"), &name);
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "current"), list.GetItemModel(2));
}

TEST_F(PropertyList, RemovePropertiesEmptiesTheList)
{
    Add("", "speed");
    list.SetCurrentIndex(0);
    CallChild(list, "removeproperties");
    EXPECT_EQ(dynamic_cast<INT_MODEL*>(list.GetModel(INT_MODEL_TYPE, "size"))->GetValue(), 0);
    EXPECT_TRUE(dynamic_cast<BOOL_MODEL*>(list.GetModel(BOOL_MODEL_TYPE, "isempty"))->GetValue());
    // The cursor was at 0 and must not keep pointing into an empty list.
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "current"), nullptr);
}

TEST_F(PropertyList, UnknownPropertyIsReportedAndKeptWithoutValue)
{
    ASSERTION_CAPTURE capture;
    Add("", "missing");
    // The captured text is the failed condition itself, so rewording that assertion breaks this
    // check.
    EXPECT_TRUE(Reported(capture, "mPropertyModel->GetModel( GENERIC_MODEL_TYPE, PropertyName ) != 0"));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(Text("@0.propertyname").c_str(), "missing");
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "@0.value"), nullptr);

    PROPERTYLIST_MODEL orphan;
    capture.Clear();
    // Without a property tree the call is reported once and adds no entry, unlike the unknown name
    // above, which is kept.
    orphan.AddProperty(CSTRING(), CSTRING("speed"), CSTRING());
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(orphan.GetCount(), 0);
}
} // namespace
