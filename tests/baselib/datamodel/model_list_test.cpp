/*
 * Exercises MODELLIST_MODEL through its methods and through child paths such as "size", "@-1.name"
 * and "current.name". Tests that add or remove items follow up with a Notify call and then check
 * the count children, the cursor and the viewers. A reference taken under "current." can be held
 * while the cursor moves: it reads and writes the item that is current at that moment, and has
 * neutral results while there is none.
 */
#include <gtest/gtest.h>

#include "baselib/datamodel/derived_models.h"
#include "baselib/datamodel/model_list.h"
#include "baselib/object_system/value.h"
#include "datamodel_test_support.h"
#include "list_test_support.h"

namespace
{
class ModelList : public ::testing::Test
{
protected:
    // The list takes over the items created here and deletes them with itself. One notification
    // closes the batch, so adding three items counts as a single change for the viewers.
    void Fill(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            list.AddItem(new STUB_ITEM(name));
        list.NotifyAllItemsChanged();
    }
    template <class M> M* Child(const char* name)
    {
        // The generic type keeps the lookup from filtering by type; the cast then picks the
        // interface, giving null for a missing child or one of another class.
        return dynamic_cast<M*>(list.GetModel(GENERIC_MODEL_TYPE, name));
    }
    CALL_MODEL* Call(const char* name) { return Child<CALL_MODEL>(name); }

    MODELLIST_MODEL list;
};

TEST_F(ModelList, StartsEmptyWithoutACurrentItem)
{
    // -1 is the cursor value for "no current item". An empty list marks "lastindex" invalid
    // instead of offering a usable number.
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_FALSE(Call("next")->IsValid());
    EXPECT_FALSE(Call("prev")->IsValid());
    EXPECT_TRUE(Child<BOOL_MODEL>("isempty")->GetValue());
    EXPECT_FALSE(Child<INT_MODEL>("lastindex")->IsValid());
    EXPECT_TRUE(list.IsOfType(IMODELLIST_MODEL::ModelListTypeName()));
    EXPECT_TRUE(list.IsOfType(ILIST_MODEL::ListTypeName()));
    EXPECT_EQ(list.GetType(), PROPERTYLIST_MODEL_TYPE);
}

TEST_F(ModelList, FillingNotifiesEachCountChildOnce)
{
    COUNTING_VIEWER size, last, empty, index;
    size.Attach(Child<MODEL>("size"));
    last.Attach(Child<MODEL>("lastindex"));
    empty.Attach(Child<MODEL>("isempty"));
    index.Attach(Child<MODEL>("index"));
    // Attaching already notifies a viewer once, so the counters are reset to leave just what Fill
    // causes.
    size.count = last.count = empty.count = index.count = 0;
    Fill({"a", "b", "c"});
    EXPECT_EQ(size.count, 1);
    EXPECT_EQ(last.count, 1);
    EXPECT_EQ(empty.count, 1);
    // Filling selects nothing: the cursor was -1 before and stays -1, so "index" has no change to
    // tell.
    EXPECT_EQ(index.count, 0);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(Child<INT_MODEL>("size")->GetValue(), 3);
    EXPECT_EQ(Child<INT_MODEL>("lastindex")->GetValue(), 2);
    EXPECT_TRUE(Child<INT_MODEL>("lastindex")->IsValid());
    EXPECT_FALSE(Child<BOOL_MODEL>("isempty")->GetValue());
    // The same count again: no count child is told.
    list.NotifyAllItemsChanged();
    EXPECT_EQ(size.count, 1);
    // Null detaches the viewer from whatever model it holds, without naming it.
    size.Detach(nullptr);
    last.Detach(nullptr);
    empty.Detach(nullptr);
    index.Detach(nullptr);
}

TEST_F(ModelList, CursorCorrection)
{
    Fill({"a", "b", "c"});
    struct CASE
    {
        int32_t set;
        int32_t cursor;
        bool nextValid, prevValid;
    };
    // Three items give the indexes 0 to 2. Setting 10 is cut to 2 and -5 is raised to 0, but -1 is
    // kept because it means no item. At -1 "next" reports itself invalid, although calling it
    // still moves to the first item, as NavigationStopsAtTheEnds shows.
    const CASE cases[] = {
        {10, 2, false, true},   {-5, 0, true, false}, {1, 1, true, true},
        {-1, -1, false, false}, {2, 2, false, true},
    };
    CALL_MODEL* next = Call("next");
    CALL_MODEL* prev = Call("prev");
    COUNTING_VIEWER index;
    index.Attach(Child<MODEL>("index"));
    // The order of the rows matters: they take the cursor from -1 to 2, 0, 1, -1 and 2, so each
    // one is a real move and owes the viewer at least one notification.
    for (const CASE& c : cases)
    {
        index.count = 0;
        list.SetCurrentIndex(c.set);
        EXPECT_EQ(list.GetCurrentIndex(), c.cursor) << c.set;
        EXPECT_GE(index.count, 1) << c.set;
        EXPECT_EQ(next->IsValid(), c.nextValid) << c.set;
        EXPECT_EQ(prev->IsValid(), c.prevValid) << c.set;
    }
    index.Detach(nullptr);
}

TEST_F(ModelList, NavigationStopsAtTheEnds)
{
    Fill({"a", "b", "c"});
    CallChild(list, "next"); // from no item to the first
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    // At index 0 "prev" neither wraps to the last item nor falls back to -1.
    CallChild(list, "prev");
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    list.SetCurrentIndex(2);
    CallChild(list, "next");
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    CallChild(list, "setcurrent", TEXT_CALL_ARGS(CSTRING("x"))); // wrong type: the call goes ahead with 0
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

TEST_F(ModelList, ItemPaths)
{
    Fill({"a", "b", "c"});
    // A negative index counts from the end: "@-1" in three items is index 2, and the rest of the
    // path, "name", is resolved inside that item's model.
    auto* last = dynamic_cast<STR_MODEL*>(list.GetModel(STR_MODEL_TYPE, "@-1.name"));
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetValue().c_str(), "c");
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "@1"), list.GetItemModel(1));
    EXPECT_EQ(list.GetModel(INT_MODEL_TYPE, "@1"), nullptr); // a multi model, not an integer
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "@x"), nullptr);
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "@7"), nullptr);
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "@first"), list.GetItemModel(0));
    EXPECT_EQ(list.GetModel(GENERIC_MODEL_TYPE, "@last"), list.GetItemModel(2));
    EXPECT_TRUE(Reported(capture, "using list.@first is obsolete"));
    EXPECT_TRUE(Reported(capture, "using list.@last is obsolete"));
    // Index 3 is one past the end. GetItem reports the failed range check and still returns null.
    EXPECT_EQ(list.GetItem(3), nullptr);
    EXPECT_TRUE(Reported(capture, "Index>=0 && Index<(int)mObjList.size()"));
}

TEST_F(ModelList, ShrinkingBelowTheCursorMovesItToTheNewLast)
{
    Fill({"a", "b", "c"});
    list.SetCurrentIndex(2);
    COUNTING_VIEWER index;
    index.Attach(Child<MODEL>("index"));
    // The cursor does not go below -1, so -2 left in seen would mean the callback had not run.
    int32_t seen = -2;
    // Reading the cursor inside the callback shows it is already corrected when viewers hear of
    // it: with two items left, 2 has become 1.
    index.onChange = [&] { seen = list.GetCurrentIndex(); };
    index.count = 0;
    list.RemoveItem(2);
    list.NotifyItemsChanged(2, -1);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(index.count, 1);
    index.Detach(nullptr);
}

TEST_F(ModelList, ChangedRangeIsReadDuringTheNotification)
{
    Fill({"a", "b", "c", "d"});
    COUNTING_VIEWER viewer;
    viewer.Attach(&list);
    int32_t first = -9, last = -9;
    viewer.onChange = [&] { list.GetChangedRange(first, last); };
    // A negative end counts from the back: with four items, -2 stands for index 2, so the range is
    // 1 to 2.
    list.NotifyItemsChanged(1, -2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    list.NotifyAllItemsChanged();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 3);
    viewer.Detach(nullptr);
    // The counter is static and shared by all tests in the process, so 4 also relies on lists of
    // earlier tests having deleted their items.
    EXPECT_EQ(STUB_ITEM::live, 4);
}

TEST_F(ModelList, ReferencesReadTheCurrentItem)
{
    // The list is still empty here. The reference exists all the same, is valid and reads as empty
    // text, so callers can bind to it before there are items.
    auto* name = dynamic_cast<STR_MODEL*>(list.GetModel(STR_MODEL_TYPE, "current.name"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->GetValue().IsEmpty());
    EXPECT_TRUE(name->IsValid());
    // Without a current item the write has no target and is dropped; it does not turn up in an
    // item later.
    name->SetValue(CSTRING("ignored"));
    Fill({"a", "b"});
    list.SetCurrentIndex(1);
    EXPECT_STREQ(name->GetValue().c_str(), "b");
    name->SetValue(CSTRING("B"));
    EXPECT_STREQ(static_cast<STUB_ITEM*>(list.GetItem(1))->Name().GetValue().c_str(), "B");
    // The same path and type give the same reference object again, not a second one.
    EXPECT_EQ(list.GetModel(STR_MODEL_TYPE, "current.name"), name);
}

TEST_F(ModelList, ReferencesAreRetypedByPath)
{
    Fill({"a"});
    CURRENT_ITEM_MODEL* current = &list.GetCore().GetCurrentModel();
    MODEL* asText = current->GetModel(STR_MODEL_TYPE, "count");
    ASSERT_NE(asText, nullptr);
    // A path holds one reference. Asking for "count" as an integer takes the place of the text
    // one, so the number of references stays 1 and asText is not used after this.
    MODEL* asInt = current->GetModel(INT_MODEL_TYPE, "count");
    ASSERT_NE(asInt, nullptr);
    EXPECT_EQ(asInt->GetType(), INT_MODEL_TYPE);
    EXPECT_EQ(current->GetReferenceCount(), 1);
    EXPECT_EQ(current->GetModel(GENERIC_MODEL_TYPE, "count"), asInt);
    // A generic request finds an existing reference but does not create one, and a date-time
    // request creates none either.
    EXPECT_EQ(current->GetModel(GENERIC_MODEL_TYPE, "other"), nullptr);
    EXPECT_EQ(current->GetModel(DATETIME_MODEL_TYPE, "other"), nullptr);
    list.SetCurrentIndex(0);
    EXPECT_EQ(static_cast<INT_MODEL*>(asInt)->GetValue(), 0);
    // Child paths: "x" under the empty path, "x.y" under "x".
    MODEL* root = current->GetModel(BOOL_MODEL_TYPE, "");
    EXPECT_EQ(root->GetModel(INT_MODEL_TYPE, "count"), asInt);
    MODEL* nested = current->GetModel(STR_MODEL_TYPE, "x");
    EXPECT_EQ(nested->GetModel(STR_MODEL_TYPE, "y"), current->GetModel(STR_MODEL_TYPE, "x.y"));
}

TEST_F(ModelList, ReferenceViewersAreToldOnceOrTwice)
{
    STR_TYPED_MODEL shared(CSTRING("same"));
    list.AddItem(new STUB_ITEM("a", 0, &shared));
    list.AddItem(new STUB_ITEM("b", 0, &shared));
    list.AddItem(new STUB_ITEM("c"));
    list.NotifyAllItemsChanged();
    list.SetCurrentIndex(0);
    MODEL* name = list.GetModel(STR_MODEL_TYPE, "current.name");
    COUNTING_VIEWER viewer;
    viewer.Attach(name);
    EXPECT_TRUE(shared.HasViewers()); // the link viewer follows the target

    viewer.count = 0;
    // Items 0 and 1 share one name model, so this move tells the viewer once. Item 2 has a name of
    // its own, and moving there tells it twice.
    list.SetCurrentIndex(1); // the same model object
    EXPECT_EQ(viewer.count, 1);
    viewer.count = 0;
    list.SetCurrentIndex(2); // another model
    EXPECT_EQ(viewer.count, 2);
    viewer.count = 0;
    static_cast<STUB_ITEM*>(list.GetItem(2))->Name().SetValue(CSTRING("C"));
    EXPECT_EQ(viewer.count, 1);

    viewer.Detach(nullptr);
    // Once its last viewer has gone, the reference stops following the item, so an unwatched
    // reference leaves no entry on the item's model.
    EXPECT_FALSE(static_cast<STUB_ITEM*>(list.GetItem(2))->Name().HasViewers());
}

TEST(ModelListLifetime, ListGoesWhileAReferenceFollowsAnItem)
{
    // Declared outside the block so that it outlives the list, the reference and the item.
    COUNTING_VIEWER viewer;
    {
        MODELLIST_MODEL list;
        list.AddItem(new STUB_ITEM("a"));
        list.NotifyAllItemsChanged();
        list.SetCurrentIndex(0);
        viewer.Attach(list.GetModel(STR_MODEL_TYPE, "current.name"));
        // What is registered on the item's name is the reference's link viewer; the test's own
        // viewer is attached to the reference.
        EXPECT_TRUE(static_cast<STUB_ITEM*>(list.GetItem(0))->Name().HasViewers());
    }
    // The reference went with the list and let the viewer go.
    EXPECT_EQ(viewer.GetDataModel(), nullptr);
    EXPECT_EQ(STUB_ITEM::live, 0);
}

TEST_F(ModelList, ReferencesResolveThroughGenericModels)
{
    INT_TYPED_MODEL number(7);
    GENERIC_MODEL generic(&number);
    STUB_ITEM* item = new STUB_ITEM("a");
    static_cast<MULTI_MODEL*>(item->GetItemModel())->AddModel(&generic, "g");
    list.AddItem(item);
    list.NotifyAllItemsChanged();
    list.SetCurrentIndex(0);
    // "current.g" leads to the generic wrapper, and the integer reference reads through it to
    // number, hence 7.
    auto* asInt = dynamic_cast<INT_MODEL*>(list.GetModel(INT_MODEL_TYPE, "current.g"));
    ASSERT_NE(asInt, nullptr);
    EXPECT_EQ(asInt->GetValue(), 7);
    ASSERTION_CAPTURE capture;
    auto* asBool = dynamic_cast<BOOL_MODEL*>(list.GetModel(BOOL_MODEL_TYPE, "current.g"));
    ASSERT_NE(asBool, nullptr);
    EXPECT_FALSE(asBool->GetValue()); // the real model is an integer: no target
}

struct ONE_INT_ARGS : CALL_ARGS
{
    explicit ONE_INT_ARGS(int32_t n) : n(n) {}
    bool GetArg(int32_t index, int32_t& out) override
    {
        out = n;
        // The value is written for whatever index is asked, but only index 0 reports success.
        return index == 0;
    }
    int32_t GetCount() override { return 1; }
    int32_t n;
};

struct COUNTER
{
    int32_t Bump(int32_t n)
    {
        total += n;
        return total;
    }
    int32_t total = 0;
};

TEST_F(ModelList, CallReferencesForwardToTheCurrentItem)
{
    COUNTER counter;
    std::unique_ptr<BOUND_CALL_MODEL> bump(MakeCallModel(&counter, &COUNTER::Bump));
    // The reference is taken before an item exists. Until there is one, a call returns 0 and does
    // not reach Bump; afterwards the same pointer forwards to the item.
    auto* call = dynamic_cast<CALL_MODEL*>(list.GetModel(CALL_MODEL_TYPE, "current.bump"));
    ASSERT_NE(call, nullptr);
    ONE_INT_ARGS five(5);
    EXPECT_EQ(call->Call(five), 0); // no current item
    EXPECT_EQ(counter.total, 0);
    STUB_ITEM* item = new STUB_ITEM("a");
    static_cast<MULTI_MODEL*>(item->GetItemModel())->AddModel(bump.get(), "bump");
    list.AddItem(item);
    list.NotifyAllItemsChanged();
    list.SetCurrentIndex(0);
    EXPECT_EQ(call->GetMaxArgs(), 1);
    EXPECT_EQ(call->GetArgType(0), CALL_ARG_INT32);
    EXPECT_EQ(call->Call(five), 5);
    // The counter adds up across calls, 5 and then 10, which shows that each call reached the same
    // object.
    EXPECT_EQ(call->Call(five), 10);
    // The list belongs to the fixture and outlives bump and counter, which are locals here, so the
    // item holding bump is removed before they go.
    list.RemoveAllItems();
    list.NotifyAllItemsChanged();
}

TEST_F(ModelList, ItemValuesAreModelReferences)
{
    Fill({"a"});
    VALUE v;
    list.GetItemValue(v, 0);
    EXPECT_EQ(v.isModelRef(), list.GetItemModel(0));
    // v still holds the reference to item 0; an index out of range has to clear it, not leave it
    // as it was.
    list.GetItemValue(v, 5);
    EXPECT_TRUE(v.isEmpty());
}

TEST_F(ModelList, EnumeratesItsTableAndStoredChildren)
{
    INT_TYPED_MODEL extra;
    list.AddModel(&extra, "zz_extra");
    std::unique_ptr<MODEL_ENUMERATOR> e(list.CreateEnumerator());
    std::vector<std::string> names;
    for (; e->IsValid(); e->Next())
        names.push_back(e->GetName().c_str());
    // Nine names come from the list itself and one from AddModel. The "zz" prefix sorts the added
    // one behind the others.
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(names.back(), "zz_extra");
}
} // namespace
