/*
 * Covers multi models, which hold children under names: path resolution, ownership, notification
 * and enumeration, first for stored children and then for children made on request. A name that is
 * not stored goes to a creation hook or, in TABLE_MULTI_MODEL, to a maker function from a static
 * table, which decides through its store flag whether the result is kept. COUNTED_INT counts its
 * instances so that deletions show up as numbers, HOOKED_MULTI records what the hook receives, and
 * Names collects the names an enumerator yields.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/multi_model.h"
#include "datamodel_test_support.h"

namespace
{
// Counts live instances, to check who deletes what.
class COUNTED_INT : public INT_TYPED_MODEL
{
public:
    // The counter belongs to the test and has to outlive each instance, since the destructor
    // writes to it.
    explicit COUNTED_INT(int* alive) : mAlive(alive) { ++*mAlive; }
    ~COUNTED_INT() override { --*mAlive; }

private:
    int* mAlive;
};

class GENERIC_LEAF : public INT_TYPED_MODEL
{
public:
    ModelType GetType() const override { return GENERIC_MODEL_TYPE; }
};

// Records what path resolution hands to the creation hook.
class HOOKED_MULTI : public MULTI_MODEL
{
public:
    MODEL* CreateModel(ModelType type, NAME_VIEW name, NAME_VIEW rest) override
    {
        heads.push_back(name.ToString().c_str());
        rests.push_back(rest.ToString().c_str());
        return name == NAME_VIEW("made") ? &made : nullptr;
    }
    MODEL* NewModel(ModelType, NAME_VIEW, NAME_VIEW) override { return new INT_TYPED_MODEL(); }
    // "b" is offered here and also stored by the enumeration test, so that the two sources
    // overlap.
    void GetChildNames(std::vector<CSTRING>& names) override
    {
        names.push_back(CSTRING("made"));
        names.push_back(CSTRING("b"));
    }
    std::vector<std::string> heads, rests;
    INT_TYPED_MODEL made;
};

std::vector<std::string> Names(MODEL_ENUMERATOR* e)
{
    std::vector<std::string> names;
    // Takes over the enumerator before the null check. Next answers whether another entry follows,
    // which is what drives the loop.
    std::unique_ptr<MODEL_ENUMERATOR> owner(e);
    if (e == nullptr)
        return names;
    for (bool on = e->IsValid(); on; on = e->Next())
        names.push_back(e->GetName().c_str());
    return names;
}
} // namespace

TEST(MultiModel, ResolvesDottedPathsWithTheTypeCheckedAtTheEnd)
{
    MULTI_MODEL root;
    auto* a = new MULTI_MODEL();
    auto* b = new BOOL_TYPED_MODEL();
    auto* n = new INT_TYPED_MODEL();
    auto* g = new GENERIC_LEAF();
    a->AddOwnedModel(b, "b");
    root.AddOwnedModel(a, "a");
    root.AddOwnedModel(n, "n");
    root.AddOwnedModel(g, "g");

    // For "a.b" the root finds a and a is asked for "b". The requested type is compared with the
    // last step only, so the multi model on the way does not spoil a boolean request, while an
    // integer request fails on the boolean b.
    struct CASE
    {
        ModelType type;
        const char* path;
        MODEL* expected;
    } cases[] = {
        {GENERIC_MODEL_TYPE, "a.b", b},
        {BOOL_MODEL_TYPE, "a.b", b},
        {INT_MODEL_TYPE, "a.b", nullptr},
        {MULTI_MODEL_TYPE, "a", a},
        {BOOL_MODEL_TYPE, "n", nullptr},
        {BOOL_MODEL_TYPE, "g", g},           // a generic-type child matches any type
        {GENERIC_MODEL_TYPE, "a.", nullptr}, // asks a for the empty name
        {GENERIC_MODEL_TYPE, "x.b", nullptr},
        {GENERIC_MODEL_TYPE, "", nullptr},
        {GENERIC_MODEL_TYPE, "a.b.valid", b->GetModel(GENERIC_MODEL_TYPE, "valid")},
        {BOOL_MODEL_TYPE, "n.valid", n->GetModel(GENERIC_MODEL_TYPE, "valid")},
    };
    // The "valid" rows pass through a leaf, which answers for that name itself. Their expected
    // value is fetched from the leaf directly, so both routes must give the same object.
    for (const CASE& c : cases)
        EXPECT_EQ(root.GetModel(c.type, c.path), c.expected) << c.path;
}

TEST(MultiModel, MissingNamesGoToTheCreationHookWithTheRestUntouched)
{
    HOOKED_MULTI root;
    EXPECT_EQ(root.GetModel(GENERIC_MODEL_TYPE, "made"), &root.made);
    EXPECT_EQ(root.GetModel(GENERIC_MODEL_TYPE, "x.y.z"), nullptr);
    // The hook gets the first part and the unsplit rest: "x" and "y.z". It returned null for "x",
    // so no further part was looked up.
    EXPECT_EQ(root.heads, (std::vector<std::string>{"made", "x"}));
    EXPECT_EQ(root.rests, (std::vector<std::string>{"", "y.z"}));

    // The hook has nothing for "new", so this child comes from NewModel. It is stored under the
    // name, and the next lookup finds the same object.
    MODEL* created = root.CreateAndAddModel(INT_MODEL_TYPE, "new", "");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(root.GetModel(INT_MODEL_TYPE, "new"), created);
}

TEST(MultiModel, OwnsExactlyWhatWasAddedAsOwned)
{
    int alive = 0;
    auto* kept = new COUNTED_INT(&alive);
    {
        MULTI_MODEL root;
        root.AddOwnedModel(new COUNTED_INT(&alive), "owned");
        root.AddModel(kept, "kept");
        root.AddOwnedModel(new COUNTED_INT(&alive), "gone");
        EXPECT_EQ(alive, 3);
        // Removing an owned child deletes it, 3 to 2. An absent name changes nothing, and removing
        // kept takes it out of the container without deleting it.
        root.RemoveModel("gone");
        EXPECT_EQ(alive, 2);
        root.RemoveModel("absent");
        root.RemoveModel(kept);
        EXPECT_EQ(root.FindModel("kept"), nullptr);
        EXPECT_EQ(alive, 2);
        // Added again so that the destructor meets a child it does not own: only "owned" is
        // deleted, which leaves 1.
        root.AddModel(kept, "kept");
    }
    EXPECT_EQ(alive, 1);
    delete kept;
}

TEST(MultiModel, ReplaceHandsTheOldChildToTheCaller)
{
    int alive = 0;
    MULTI_MODEL root;
    auto* first = new COUNTED_INT(&alive);
    root.AddOwnedModel(first, "x");
    INT_TYPED_MODEL second;
    // Unlike adding under a taken name, replacing does not delete the old child even if it was
    // owned. It is returned, and deleting it falls to the caller.
    EXPECT_EQ(root.ReplaceModel(&second, "x"), first);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(root.FindModel("x"), &second);
    delete first;
    // Null says that nothing was stored under this name before.
    EXPECT_EQ(root.ReplaceModel(&second, "y"), nullptr);
    root.RemoveAllModels();
    EXPECT_TRUE(root.GetEntries().empty());
}

TEST(MultiModel, AddChecksAreReported)
{
    int alive = 0;
    MULTI_MODEL root;
    ASSERTION_CAPTURE capture;
    root.AddModel(nullptr, "n");
    EXPECT_TRUE(Reported(capture, "Condition: Model"));
    EXPECT_TRUE(root.GetEntries().empty()); // a null child is never stored

    auto* old = new COUNTED_INT(&alive);
    root.AddOwnedModel(old, "x");
    auto* replacement = new COUNTED_INT(&alive);
    // A taken name is reported, yet the addition goes ahead: the old child is deleted and the new
    // one stored, so one instance remains.
    root.AddOwnedModel(replacement, "x");
    EXPECT_TRUE(Reported(capture, "mModels.find(Name) == mModels.end()"));
    EXPECT_EQ(alive, 1); // the owned child it replaced was deleted
    EXPECT_EQ(root.FindModel("x"), replacement);

    // The same child added again is neither deleted nor leaked.
    root.AddModel(replacement, "x");
    EXPECT_EQ(alive, 1);
    // The child was last added with AddModel but is still deleted here: adding the same object
    // again keeps the earlier ownership.
    root.RemoveAllModels();
    EXPECT_EQ(alive, 0);
}

TEST(MultiModel, ValidityGoesToTheChildrenOnly)
{
    MULTI_MODEL root;
    BOOL_TYPED_MODEL a;
    INT_TYPED_MODEL b;
    root.AddModel(&a, "a");
    root.AddModel(&b, "b");
    ASSERTION_CAPTURE capture;
    root.SetValid(false);
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    // The container takes no validity of its own from SetValid; asking it is reported and answered
    // with true.
    EXPECT_TRUE(root.IsValid());
    EXPECT_TRUE(Reported(capture, "IsValid called for multimodel!"));
}

TEST(MultiModel, NotifiesChildrenNotItself)
{
    MULTI_MODEL root;
    INT_TYPED_MODEL a, b;
    root.AddModel(&a, "a");
    root.AddModel(&b, "b");
    COUNTING_VIEWER onRoot, onA, onB;
    onRoot.Attach(&root);
    onA.Attach(&a);
    onB.Attach(&b);
    root.NotifyChange();
    // The count is still the one from attaching: NotifyChange on the container does not reach its
    // own viewer. It does not reach the children either, since onA stands at 2 after NotifyModel.
    EXPECT_EQ(onRoot.count, 1);
    root.NotifyModel("a");
    EXPECT_EQ(onA.count, 2);
    root.NotifyAllModels();
    EXPECT_EQ(onA.count, 3);
    EXPECT_EQ(onB.count, 2);
}

TEST(MultiModel, EnumeratesChildrenInByteOrder)
{
    MULTI_MODEL root;
    INT_TYPED_MODEL m;
    // One model under five names is enough, because only the order of the names is examined and
    // none of the entries owns it.
    for (const char* name : {"zeta", "Beta", "alpha", "alphabet", "alp"})
        root.AddModel(&m, name);
    // Capitals come before small letters in byte order, so "Beta" leads, and a name comes before
    // longer ones that begin with it: "alp", "alpha", "alphabet".
    EXPECT_EQ(Names(root.CreateEnumerator()),
              (std::vector<std::string>{"Beta", "alp", "alpha", "alphabet", "zeta"}));

    std::unique_ptr<MODEL_ENUMERATOR> e(root.CreateEnumerator());
    EXPECT_EQ(e->GetModel(), &m);
    while (e->Next())
    {
    }
    ASSERTION_CAPTURE capture;
    // Past the end the enumerator gives null, an empty name and false, and reports the misuse.
    EXPECT_EQ(e->GetModel(), nullptr);
    EXPECT_TRUE(e->GetName().IsEmpty());
    EXPECT_FALSE(e->Next());
    EXPECT_TRUE(Reported(capture, "bValid"));

    MODEL_ENUMERATOR empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetModel(), nullptr);
    EXPECT_TRUE(Reported(capture, "Condition: 0"));
}

TEST(MultiModel, DynamicNamesComeFirstThenStoredOnes)
{
    HOOKED_MULTI root;
    INT_TYPED_MODEL a, b;
    root.AddModel(&b, "b");
    root.AddModel(&a, "a");
    std::unique_ptr<MODEL_ENUMERATOR> e(root.CreateDynamicNamesEnumerator());
    std::vector<std::string> names;
    std::vector<MODEL*> models;
    for (bool on = e->IsValid(); on; on = e->Next())
    {
        names.push_back(e->GetName().c_str());
        models.push_back(e->GetModel());
    }
    // The hook's names keep their own order, "made" and "b". Of the stored names "a" and "b" only
    // "a" is still new, so it comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"made", "b", "a"}));
    EXPECT_EQ(models, (std::vector<MODEL*>{&root.made, &b, &a}));
}

TEST(MultiModel, CopyTakesOverOwnership)
{
    int alive = 0;
    auto source = std::make_unique<MULTI_MODEL>();
    source->AddOwnedModel(new COUNTED_INT(&alive), "x");
    {
        // The copy holds the same child objects and becomes their owner. The source can still find
        // "x" but no longer deletes it, so one instance survives the source and goes with the
        // copy.
        MULTI_MODEL copy(*source);
        EXPECT_EQ(copy.FindModel("x"), source->FindModel("x"));
        source.reset();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

namespace
{
// A class whose children come from a table: "current" and "size" are made and
// stored, "index" is a member of the owner.
struct TABLE_OWNER
{
    INT_TYPED_MODEL index;
    int made = 0;

    // Setting store makes the container keep the new child, so later requests do not come here
    // again; made counts the calls to prove it.
    static MODEL* MakeCurrent(TABLE_OWNER& owner, bool& store)
    {
        ++owner.made;
        store = true;
        return new INT_TYPED_MODEL();
    }
    // Leaves store unset: the member belongs to the owner, and its address is handed out afresh on
    // each request.
    static MODEL* MakeIndex(TABLE_OWNER& owner, bool& store) { return &owner.index; }
    static MODEL* MakeSize(TABLE_OWNER& owner, bool& store)
    {
        store = true;
        return new INT_TYPED_MODEL();
    }
    static const MULTI_MODEL_TABLE<TABLE_OWNER>* Table()
    {
        // The table is built once and shared by all owners, which is why each maker is given the
        // owner. The entries are deliberately not in name order; enumeration still yields them
        // sorted.
        static const MULTI_MODEL_TABLE<TABLE_OWNER>::SOURCE entries[] = {
            {"size", &MakeSize}, {"current", &MakeCurrent}, {"index", &MakeIndex}};
        static const auto* table = MULTI_MODEL_TABLE<TABLE_OWNER>::Build(entries, 3);
        return table;
    }
};

struct DERIVED_OWNER : TABLE_OWNER
{
    static MODEL* MakeOwnSize(DERIVED_OWNER& owner, bool& store) { return &owner.index; }
    // A maker may give null; its name is enumerated nevertheless.
    static MODEL* MakeExtra(DERIVED_OWNER& owner, bool& store) { return nullptr; }
    static const MULTI_MODEL_TABLE<DERIVED_OWNER>* Table()
    {
        static const MULTI_MODEL_TABLE<DERIVED_OWNER>::SOURCE entries[] = {{"size", &MakeOwnSize},
                                                                           {"extra", &MakeExtra}};
        // Calling the parent's Table() here ensures that it is built before its entries are merged
        // in. The parent's makers take a TABLE_OWNER&, so the derived owner has to inherit from
        // it.
        static const auto* table = MULTI_MODEL_TABLE<DERIVED_OWNER>::Build(entries, 2, TABLE_OWNER::Table());
        return table;
    }
};
} // namespace

TEST(ChildTables, CreateOnFirstRequestAndStoreWhenAsked)
{
    TABLE_OWNER owner;
    TABLE_MULTI_MODEL<TABLE_OWNER> model(&owner, TABLE_OWNER::Table());
    MODEL* current = model.GetModel(GENERIC_MODEL_TYPE, "current");
    ASSERT_NE(current, nullptr);
    // The second request finds the stored child, so the maker has run once.
    EXPECT_EQ(model.GetModel(GENERIC_MODEL_TYPE, "current"), current);
    EXPECT_EQ(owner.made, 1);
    EXPECT_EQ(model.GetModel(INT_MODEL_TYPE, "index"), &owner.index);
    EXPECT_EQ(model.FindModel("index"), nullptr); // members are not stored
    EXPECT_EQ(model.GetModel(GENERIC_MODEL_TYPE, "missing"), nullptr);
    EXPECT_EQ(model.GetModel(GENERIC_MODEL_TYPE, "current.valid"),
              current->GetModel(GENERIC_MODEL_TYPE, "valid"));
}

TEST(ChildTables, EnumeratorMergesTableAndStoredNamesOnce)
{
    TABLE_OWNER owner;
    TABLE_MULTI_MODEL<TABLE_OWNER> model(&owner, TABLE_OWNER::Table());
    INT_TYPED_MODEL zeta;
    // Requesting "size" stores it, so it is known to both the table and the container, as is
    // "index" after being added by hand. Each must still be listed once.
    model.GetModel(GENERIC_MODEL_TYPE, "size");
    model.AddModel(&zeta, "zeta");
    model.AddModel(&zeta, "index");
    EXPECT_EQ(Names(model.CreateEnumerator()),
              (std::vector<std::string>{"current", "index", "size", "zeta"}));

    // Walking with GetModel stores the children it makes as it goes.
    std::unique_ptr<MODEL_ENUMERATOR> e(model.CreateEnumerator());
    // "current" is made and stored during this walk; it must not come up a second time among the
    // stored names.
    std::vector<std::string> names;
    for (bool on = e->IsValid(); on; on = e->Next())
    {
        EXPECT_NE(e->GetModel(), nullptr);
        names.push_back(e->GetName().c_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"current", "index", "size", "zeta"}));
    ASSERTION_CAPTURE capture;
    EXPECT_FALSE(e->Next());
    EXPECT_TRUE(Reported(capture, "mNotYetFinished"));
}

TEST(ChildTables, DerivedTableOverridesAndInheritsParentEntries)
{
    DERIVED_OWNER owner;
    TABLE_MULTI_MODEL<DERIVED_OWNER> model(&owner, DERIVED_OWNER::Table());
    EXPECT_EQ(Names(model.CreateEnumerator()),
              (std::vector<std::string>{"current", "extra", "index", "size"}));
    // The derived maker wins over the parent's, so "size" is the index member and not a new model.
    EXPECT_EQ(model.GetModel(GENERIC_MODEL_TYPE, "size"), &owner.index);
    EXPECT_NE(model.GetModel(GENERIC_MODEL_TYPE, "current"), nullptr);
    // The inherited maker ran on the base part of the derived owner and counted there. Enumerating
    // the names alone had made nothing.
    EXPECT_EQ(owner.made, 1);
}
