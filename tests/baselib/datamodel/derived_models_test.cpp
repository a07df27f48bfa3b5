/*
 * Checks models that expose parts of one value, or another model, under names. A write to a bit, a
 * date or a time goes through to the model that holds the whole value, and the viewers then show
 * who is told and how often. GENERIC_MODEL instead forwards requests to the model it stands for
 * and adds named children of its own.
 */
#include <gtest/gtest.h>

#include "baselib/datamodel/derived_models.h"
#include "baselib/datamodel/multi_model.h"
#include "datamodel_test_support.h"

namespace
{
TEST(BitmaskModel, BitsByNameAndNumber)
{
    // The value 5 is binary 101, so bits 0 and 2 are set and bit 1 is clear.
    BITMASK_MODEL mask(5);
    mask.SetBitNames(CSTRING("first|second|third"));
    auto* first = dynamic_cast<BOOL_MODEL*>(mask.GetModel(GENERIC_MODEL_TYPE, "first"));
    // A bit has nothing below it, so the path after the dot does not affect the lookup. The form
    // "@2" on the next line picks a bit by number.
    auto* second = dynamic_cast<BOOL_MODEL*>(mask.GetModel(GENERIC_MODEL_TYPE, "second.ignored"));
    auto* third = dynamic_cast<BOOL_MODEL*>(mask.GetModel(GENERIC_MODEL_TYPE, "@2"));
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->GetValue());
    EXPECT_FALSE(second->GetValue());
    EXPECT_TRUE(third->GetValue());
    EXPECT_EQ(mask.GetModel(GENERIC_MODEL_TYPE, "fourth"), nullptr);
    EXPECT_EQ(mask.GetModel(GENERIC_MODEL_TYPE, "@x"), nullptr);
    // Bit models exist for 0 to 30 only. Other numbers answer null.
    EXPECT_EQ(mask.GetBitModel(31), nullptr);
    EXPECT_EQ(mask.GetBitModel(-1), nullptr);
    EXPECT_EQ(mask.GetModel(GENERIC_MODEL_TYPE, "@30"), mask.GetBitModel(30));
    // New names are added to the old ones. "third" now leads to bit 0, while "second" still leads
    // to bit 1, although that bit has been named "first" as well.
    mask.SetBitNames(CSTRING("third,first"));
    EXPECT_EQ(mask.GetModel(GENERIC_MODEL_TYPE, "third"), mask.GetBitModel(0));
    EXPECT_EQ(mask.GetModel(GENERIC_MODEL_TYPE, "second"), mask.GetBitModel(1)); // kept
}

TEST(BitmaskModel, SettingABitFromOutside)
{
    BITMASK_MODEL mask(5);
    mask.SetBitNames(CSTRING("first|second|third"));
    BOOL_MODEL* second = mask.GetBitModel(1);
    COUNTING_VIEWER onMask, onBit;
    onMask.Attach(&mask);
    onBit.Attach(second);
    // The counters are cleared after attaching, so a notification sent by Attach itself cannot
    // distort the counts below.
    onMask.count = onBit.count = 0;
    second->SetValue(true);
    // Setting bit 1 turns 5 into 7. For this single write the viewer of the mask is called twice
    // and the viewer of the bit once.
    EXPECT_EQ(mask.GetValue(), 7);
    EXPECT_EQ(onMask.count, 2);
    EXPECT_EQ(onBit.count, 1);
    onMask.Detach(nullptr);
    onBit.Detach(nullptr);
}

TEST(BitmaskModel, SettingTheMaskTellsEachChangedBitOnce)
{
    BITMASK_MODEL mask(1);
    COUNTING_VIEWER bit0, bit1, bit2;
    bit0.Attach(mask.GetBitModel(0));
    bit1.Attach(mask.GetBitModel(1));
    bit2.Attach(mask.GetBitModel(2));
    bit0.count = bit1.count = bit2.count = 0;
    // Going from 1 to 2 clears bit 0 and sets bit 1. Bit 2 is 0 before and after, so its viewer
    // hears nothing.
    mask.SetValue(2);
    EXPECT_EQ(bit0.count, 1);
    EXPECT_EQ(bit1.count, 1);
    EXPECT_EQ(bit2.count, 0);
    EXPECT_FALSE(mask.GetBitModel(0)->GetValue());
    EXPECT_TRUE(mask.GetBitModel(1)->GetValue());
    ASSERTION_CAPTURE capture;
    // A negative value is reported but stored all the same.
    mask.SetValue(-1);
    EXPECT_EQ(mask.GetValue(), -1);
    EXPECT_TRUE(Reported(capture, "Value >= 0"));
    bit0.Detach(nullptr);
    bit1.Detach(nullptr);
    bit2.Detach(nullptr);
}

TEST(ExpandedDateTimeModel, PartsChangeAlone)
{
    EXPANDED_DATETIME_MODEL model(DATETIMETYPE(DATETYPE(2024, 5, 6), TIMETYPE(12, 0, 0, 0)));
    auto* date = dynamic_cast<DATE_MODEL*>(model.GetModel(DATE_MODEL_TYPE, "date"));
    auto* time = dynamic_cast<TIME_MODEL*>(model.GetModel(GENERIC_MODEL_TYPE, "time"));
    ASSERT_TRUE(date && time);
    COUNTING_VIEWER onModel, onDate, onTime;
    onModel.Attach(&model);
    onDate.Attach(date);
    onTime.Attach(time);
    onModel.count = onDate.count = onTime.count = 0;

    // A write to the date part changes the whole model and leaves the time at 12:00. The viewer of
    // the time is not called.
    date->SetValue(DATETYPE(2025, 1, 1));
    EXPECT_EQ(model.GetTime(), TIMETYPE(12, 0, 0, 0));
    EXPECT_EQ(model.GetDate(), DATETYPE(2025, 1, 1));
    EXPECT_EQ(onDate.count, 1);
    EXPECT_EQ(onTime.count, 0);
    EXPECT_EQ(onModel.count, 1);

    time->SetValue(TIMETYPE(13, 0, 0, 0));
    EXPECT_EQ(onDate.count, 1);
    EXPECT_EQ(onTime.count, 1);
    // Writing the same time again is not a change. The model's count stays at 2, one for the date
    // and one for the first time.
    time->SetValue(TIMETYPE(13, 0, 0, 0));
    EXPECT_EQ(onModel.count, 2);

    model.NotifyChange(); // from outside: both parts
    EXPECT_EQ(onDate.count, 2);
    EXPECT_EQ(onTime.count, 2);

    ASSERTION_CAPTURE capture;
    // The wrong type is reported, yet the child found by name is still returned.
    EXPECT_EQ(model.GetModel(INT_MODEL_TYPE, "date"), date);
    EXPECT_TRUE(Reported(capture, "ModelType == DATE_MODEL_TYPE || ModelType == GENERIC_MODEL_TYPE"));
    // Read-only is set on the whole model but also guards its parts: the write through date is
    // reported and the old date stays.
    model.SetReadOnly(true);
    date->SetValue(DATETYPE(2026, 1, 1));
    EXPECT_EQ(model.GetDate(), DATETYPE(2025, 1, 1));
    EXPECT_TRUE(Reported(capture, "!IsReadOnly()"));
    onModel.Detach(nullptr);
    onDate.Detach(nullptr);
    onTime.Detach(nullptr);
}

TEST(GenericModel, StandsForItsRealModel)
{
    INT_TYPED_MODEL number(3);
    GENERIC_MODEL inner(&number);
    GENERIC_MODEL outer(&inner);
    // The search runs through both wrappers, from outer to inner to number. A type that does not
    // fit, as below, is reported once and still answers number.
    EXPECT_EQ(outer.GetRealModel(INT_MODEL_TYPE), &number);
    {
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(outer.GetRealModel(BOOL_MODEL_TYPE), &number);
        EXPECT_EQ(capture.Count(), 1u);
    }
    STR_TYPED_MODEL label;
    MULTI_MODEL tree;
    INT_TYPED_MODEL leaf;
    tree.AddModel(&leaf, "leaf");
    outer.SetChild(&label, "label");
    outer.SetChild(&tree, "tree");
    EXPECT_EQ(outer.GetModel(STR_MODEL_TYPE, "label"), &label);
    // For a named child the type has to match. A text model requested as an integer gives null.
    EXPECT_EQ(outer.GetModel(INT_MODEL_TYPE, "label"), nullptr);
    // The first part of the path selects the child, and the rest is looked up inside it.
    EXPECT_EQ(outer.GetModel(INT_MODEL_TYPE, "tree.leaf"), &leaf);
    // No child was added as "valid", so the request passes through to number and finds the child
    // there.
    EXPECT_EQ(outer.GetModel(GENERIC_MODEL_TYPE, "valid"), number.GetModel(GENERIC_MODEL_TYPE, "valid"));
    // Setting null takes the name out again.
    outer.SetChild(nullptr, "label");
    EXPECT_EQ(outer.GetModel(STR_MODEL_TYPE, "label"), nullptr);
}
} // namespace
