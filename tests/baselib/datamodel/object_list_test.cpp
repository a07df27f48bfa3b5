/*
 * Checks the object face put over a list model: property reads by token, model lookup by path, and
 * a cursor that moves together with the wrapped list. The tests in the fixture start from three
 * items and compare what the face returns with what the list itself holds, so both must stay in
 * step. Where a lookup or write has to be reported, an assertion capture collects the messages. A
 * last test covers the stored value model alone.
 */
#include <gtest/gtest.h>

#include "baselib/datamodel/object_list_model.h"
#include "baselib/text/tokenizer.h"
#include "datamodel_test_support.h"
#include "list_test_support.h"

namespace
{
class ObjectList : public ::testing::Test
{
protected:
    ObjectList()
    {
        for (const char* name : {"a", "b", "c"})
            list.AddItem(new STUB_ITEM(name));
        list.NotifyAllItemsChanged();
        objects = new OBJECT_LIST_MODEL(&list);
    }
    // The body runs before the members are destroyed, so the wrapped list still exists while the
    // wrapper is released.
    ~ObjectList() override { objects->Release(); }

    MODELLIST_MODEL list;
    OBJECT_LIST_MODEL* objects;
};

TEST_F(ObjectList, PropertiesOfTheObjectFace)
{
    VALUE out;
    EXPECT_TRUE(objects->GetProperty(TOKENIZER::NumberToken(2), &out));
    EXPECT_EQ(out.isModelRef(), list.GetItemModel(2));
    EXPECT_TRUE(objects->GetProperty(TOKENS::__len, &out));
    EXPECT_EQ(out.getInt(), 3);
    EXPECT_TRUE(objects->GetProperty(TOKENS::size, &out));
    EXPECT_EQ(out.isModelRef(), &objects->GetSizeModel());
    EXPECT_EQ(objects->GetSizeModel().GetValue(), 3);
    EXPECT_FALSE(objects->GetProperty(TOKENS::append, &out));
}

TEST_F(ObjectList, ModelPaths)
{
    // Index -1 counts from the end: among "a", "b" and "c" it reaches "c".
    auto* name = dynamic_cast<STR_MODEL*>(objects->GetModel(STR_MODEL_TYPE, "@-1.name"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetValue().c_str(), "c");
    EXPECT_EQ(objects->GetModel(GENERIC_MODEL_TYPE, "index"), &objects->GetIndexModel());
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(objects->GetModel(GENERIC_MODEL_TYPE, "@9.name"), nullptr);
    EXPECT_TRUE(Reported(capture, "item.isModelRef()"));
}

TEST_F(ObjectList, ListChildIsReadOnly)
{
    auto* listModel = dynamic_cast<UNTYPED_MODEL*>(objects->GetModel(GENERIC_MODEL_TYPE, "list"));
    ASSERT_NE(listModel, nullptr);
    VALUE self;
    listModel->GetValue(self);
    EXPECT_EQ(self.getObject(), objects);
    ASSERTION_CAPTURE capture;
    // Both writes are reported, with different messages, and the child still answers with the same
    // object afterwards.
    listModel->SetValue(VALUE(1));
    listModel->SetValid(false);
    EXPECT_TRUE(Reported(capture, "Read only"));
    EXPECT_TRUE(Reported(capture, "not implemented"));
    listModel->GetValue(self);
    EXPECT_EQ(self.getObject(), objects);
}

TEST_F(ObjectList, SetCurrentMovesBothCursorsAndCurrentFollows)
{
    COUNTING_VIEWER current;
    current.Attach(&objects->GetCurrentModel());
    current.count = 0;
    CallChild(*objects->GetFace(), "setcurrent", TEXT_CALL_ARGS(CSTRING("x")));
    // 5 is past the last index, so the cursor stops at 2, in the wrapped list as well.
    objects->SetCurrent(5);
    EXPECT_EQ(objects->GetIndexModel().GetValue(), 2);
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    EXPECT_EQ(objects->GetCurrentModel().GetStored().isModelRef(), list.GetItemModel(2));
    EXPECT_GE(current.count, 1);

    // The wrapped list shrinks: the cursor follows and "current" is refreshed.
    list.RemoveItem(2);
    // The cursor stood at 2 and two items are left, so it falls back to 1.
    list.NotifyAllItemsChanged();
    EXPECT_EQ(objects->GetIndexModel().GetValue(), 1);
    EXPECT_EQ(objects->GetSizeModel().GetValue(), 2);
    EXPECT_EQ(objects->GetCurrentModel().GetStored().isModelRef(), list.GetItemModel(1));
    current.Detach(nullptr);
}

TEST(StoredValueModel, NotifiesOnlyRealChanges)
{
    STORED_VALUE_MODEL model;
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    viewer.count = 0;
    model.SetValue(VALUE(1));
    model.SetValue(VALUE(1));
    EXPECT_EQ(viewer.count, 1);
    // The stored value is an integer, yet the model answers only to the generic type here.
    EXPECT_EQ(model.GetRealModel(INT_MODEL_TYPE), nullptr);
    EXPECT_EQ(model.GetRealModel(GENERIC_MODEL_TYPE), &model);
    viewer.Detach(nullptr);
}
} // namespace
