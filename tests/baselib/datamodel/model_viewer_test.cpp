/*
 * Pins down the contract between models and viewers: who hears of a change, how often, and what
 * happens when either side disappears, even in the middle of a notification pass. Counting viewers
 * supply the evidence; Attach itself delivers one notification, so their counts start at 1,
 * whereas a multi model viewer starts at 0. Callbacks set in onChange attach, detach or destroy
 * objects during a pass, and ASSERTION_CAPTURE collects the reports of broken rules. Weak handles,
 * class numbers and type names are covered as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "baselib/datamodel/model.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/model_utils.h"
#include "baselib/datamodel/untyped_model.h"
#include "datamodel_test_support.h"

namespace
{
// A leaf whose NotifyChange tells its viewers.
class TEST_MODEL : public INT_TYPED_MODEL
{
};

class TEST_MULTI_VIEWER : public MULTI_MODEL_VIEWER
{
public:
    void OnModelChanged() override { ++count; }
    int count = 0;
};
} // namespace

TEST(ModelViewers, AddViewerNotifiesAtOnceOnlyWhenAsked)
{
    TEST_MODEL model;
    COUNTING_VIEWER now, later;
    model.AddViewer(&now, true);
    EXPECT_EQ(now.count, 1);
    model.AddViewer(&later, false);
    EXPECT_EQ(later.count, 0);
    EXPECT_TRUE(model.HasViewers());
    model.NotifyViewers();
    // The first viewer is one ahead because it was also told when it was added.
    EXPECT_EQ(now.count, 2);
    EXPECT_EQ(later.count, 1);
    model.RemoveViewer(&now);
    model.RemoveViewer(&later);
    EXPECT_FALSE(model.HasViewers());
}

TEST(ModelViewers, AttachRegistersAndReattachMovesTheRegistration)
{
    TEST_MODEL first, second;
    COUNTING_VIEWER viewer;
    viewer.Attach(&first);
    EXPECT_EQ(viewer.count, 1);
    EXPECT_TRUE(viewer.GetIsRegistered());
    EXPECT_EQ(viewer.GetDataModel(), &first);
    EXPECT_EQ(viewer.GetModelType(), INT_MODEL_TYPE);

    viewer.Attach(&second);
    EXPECT_EQ(viewer.count, 2); // once, by the move of the registration
    EXPECT_FALSE(first.HasViewers());
    EXPECT_TRUE(second.HasViewers());
    // The registration has moved, so a change of the first model no longer counts; only the second
    // one raises the number to 3.
    first.SetValue(5);
    EXPECT_EQ(viewer.count, 2);
    second.SetValue(5);
    EXPECT_EQ(viewer.count, 3);

    // Unregister stops the notifications but keeps the stored model, so Register can resume
    // without being given it. The change to 6 is missed meanwhile, and the immediate notification
    // on Register makes up for it.
    viewer.Unregister();
    EXPECT_EQ(viewer.GetDataModel(), &second);
    second.SetValue(6);
    EXPECT_EQ(viewer.count, 3);
    viewer.Register();
    EXPECT_EQ(viewer.count, 4);
    viewer.Detach(&second);
    EXPECT_EQ(viewer.GetDataModel(), nullptr);
    EXPECT_FALSE(second.HasViewers());
}

TEST(ModelViewers, NotificationPassFollowsTheLiveList)
{
    std::vector<COUNTING_VIEWER*> order;
    TEST_MODEL model;
    COUNTING_VIEWER a(&order), b(&order), c(&order);
    auto late = std::make_unique<COUNTING_VIEWER>(&order);
    a.Attach(&model);
    b.Attach(&model);
    c.Attach(&model);
    // The three attachments have written to the shared order as well; it is cleared so that it
    // holds one pass only.
    order.clear();

    // b detaches c, which was added after it: c misses this pass. b also
    // attaches a new viewer, which hears only its own registration.
    b.onChange = [&]
    {
        c.Detach(&model);
        if (late->GetDataModel() == nullptr)
            late->Attach(&model);
    };
    model.SetValue(1);
    // The late viewer appears once, for its own registration; the running pass does not tell it a
    // second time. The count of 1 for c comes from attaching.
    EXPECT_EQ(order, (std::vector<COUNTING_VIEWER*>{&a, &b, late.get()}));
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(late->count, 1);
    // The callback dereferences late, which is destroyed in the next step, so it has to be cleared
    // first.
    b.onChange = nullptr;

    // A viewer destroyed by an earlier one's notification is skipped.
    a.onChange = [&] { late.reset(); };
    order.clear();
    model.SetValue(2);
    EXPECT_EQ(order, (std::vector<COUNTING_VIEWER*>{&a, &b}));
}

TEST(ModelViewers, ViewerListedTwiceIsNotifiedTwiceAndRemovedAtOnce)
{
    TEST_MODEL model;
    COUNTING_VIEWER viewer;
    model.AddViewer(&viewer, false);
    model.AddViewer(&viewer, false);
    model.NotifyViewers();
    EXPECT_EQ(viewer.count, 2);
    // Adding does not check for duplicates, so one change was delivered twice, but a single
    // removal takes out both entries.
    model.RemoveViewer(&viewer);
    EXPECT_FALSE(model.HasViewers());
}

TEST(ModelViewers, DestroyingAModelLeavesItsViewersWithoutModel)
{
    // The viewers are declared outside the block so that they outlive the model and can be
    // inspected afterwards.
    COUNTING_VIEWER a, b, c;
    TEST_MULTI_VIEWER multi;
    {
        TEST_MODEL model;
        a.Attach(&model);
        b.Attach(&model);
        c.Attach(&model);
        multi.Attach(&model);
    }
    for (COUNTING_VIEWER* v : {&a, &b, &c})
    {
        EXPECT_FALSE(v->GetIsRegistered());
        EXPECT_EQ(v->GetDataModel(), nullptr);
    }
    // A multi model viewer drops the dying model from its set in the same way.
    EXPECT_EQ(multi.GetModelCount(), 0);
}

TEST(ModelViewers, RegisteredViewerDestroyedLeavesNoDanglingEntry)
{
    // A viewer class that forgets to unregister: reported, and still taken
    // off the model's list so the next change cannot reach freed memory.
    class CARELESS_VIEWER : public VIEWER
    {
    public:
        void SetModel(MODEL* model) override { StoreModel(model); }
        MODEL* GetDataModel() override { return GetStoredModel(); }
        ModelType GetModelType() override { return GENERIC_MODEL_TYPE; }
        void OnModelChanged() override {}
    };
    TEST_MODEL model;
    ASSERTION_CAPTURE capture;
    {
        CARELESS_VIEWER viewer;
        viewer.Attach(&model);
    }
    EXPECT_TRUE(Reported(capture, "!this->GetIsRegistered()"));
    EXPECT_FALSE(model.HasViewers());
    model.SetValue(3);
}

TEST(ModelViewers, DetachOfAnotherModelIsReportedAndStillDrops)
{
    TEST_MODEL model, other;
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    ASSERTION_CAPTURE capture;
    viewer.Detach(&other);
    EXPECT_TRUE(Reported(capture, "Model == 0 || GetDataModel() == Model"));
    EXPECT_EQ(viewer.GetDataModel(), nullptr);
    EXPECT_FALSE(model.HasViewers());

    // Without a model the question is reported and answered with false.
    EXPECT_FALSE(viewer.IsModelValid());
    EXPECT_TRUE(Reported(capture, "Condition: Model"));
}

TEST(ModelViewers, LinkViewerForwardsChangesOfTheFollowedModel)
{
    TEST_MODEL owner, followed, next;
    COUNTING_VIEWER watcher;
    watcher.Attach(&owner);
    {
        MODEL_LINK_VIEWER link(&owner);
        link.Follow(&followed);
        // One notification came from attaching the watcher to owner, the second from the link
        // registering on the followed model.
        EXPECT_EQ(watcher.count, 2); // registering on the followed model
        followed.SetValue(1);
        EXPECT_EQ(watcher.count, 3);
        // Following the same model again registers nothing new and so tells nobody.
        link.Follow(&followed);
        EXPECT_EQ(watcher.count, 3);
        link.Follow(&next);
        EXPECT_EQ(watcher.count, 4);
        EXPECT_FALSE(followed.HasViewers());
        // Following null counts as a change too, so that watchers read again and notice the
        // missing value.
        link.Follow(nullptr); // the followed value disappeared
        EXPECT_EQ(watcher.count, 5);
        // The link is destroyed while it still follows next; the check after the block shows that
        // its registration goes with it.
        link.Follow(&next);
    }
    EXPECT_FALSE(next.HasViewers());
}

TEST(ModelViewers, MultiModelViewerWatchesASetWithoutImmediateNotification)
{
    TEST_MODEL a, b;
    TEST_MULTI_VIEWER viewer;
    viewer.Attach(&a);
    viewer.Attach(&b);
    // The third call repeats a and is absorbed, so the set holds two models. A double registration
    // would make the count below 3, not 2.
    viewer.Attach(&a);
    EXPECT_EQ(viewer.count, 0);
    EXPECT_EQ(viewer.GetModelCount(), 2);
    a.SetValue(1);
    b.SetValue(1);
    EXPECT_EQ(viewer.count, 2);
    EXPECT_TRUE(viewer.IsModelValid());

    ASSERTION_CAPTURE capture;
    TEST_MODEL stranger;
    viewer.Detach(&stranger);
    EXPECT_TRUE(Reported(capture, "ModelIt != mModels.end()"));
    viewer.Attach(nullptr);
    EXPECT_TRUE(Reported(capture, "Condition: Model"));
    // A viewer of several models has no single one to name, so the call is reported and gives
    // null.
    EXPECT_EQ(viewer.GetDataModel(), nullptr);
    EXPECT_TRUE(Reported(capture, "Not implemented"));

    viewer.Detach(&a);
    a.SetValue(2);
    EXPECT_EQ(viewer.count, 2);
    // Null drops all the remaining models at once, here b.
    viewer.Detach(nullptr);
    EXPECT_FALSE(b.HasViewers());
    EXPECT_FALSE(viewer.GetIsRegistered());
}

TEST(ModelViewers, ClassIdsAreStablePerClassAndDistinct)
{
    TEST_MODEL i;
    SIMPLE_BOOL_MODEL b;
    // TEST_MODEL adds no number of its own but shares that of INT_TYPED_MODEL. Numbers start at 1.
    const int32_t intId = i.GetClassId();
    EXPECT_GE(intId, 1);
    EXPECT_EQ(i.GetClassId(), intId);
    EXPECT_EQ(INT_TYPED_MODEL().GetClassId(), intId); // one number per value type
    EXPECT_NE(b.GetClassId(), intId);
    EXPECT_NE(BOOL_TYPED_MODEL().GetClassId(), b.GetClassId());
    // Stored and constant booleans answer the number of their interface.
    EXPECT_EQ(GetConstTrueModel()->GetClassId(), BOOL_TYPED_MODEL().GetClassId());
    EXPECT_NE(BOOL_TYPED_MODEL().GetClassId(), intId);
}

TEST(ModelViewers, TypeNamesMatchByText)
{
    COUNTING_VIEWER viewer;
    // This is a separate name object, so the match has to come from comparing the text. "VIEWERS"
    // then shows that the whole text counts, not a common beginning.
    const TYPE_NAME elsewhere("VIEWER");
    EXPECT_TRUE(viewer.IsOfType(elsewhere));
    EXPECT_FALSE(viewer.IsOfType(TYPE_NAME("VIEWERS")));

    ASSERTION_CAPTURE capture;
    // 1500 characters are more than a type name holds: the excess is cut off and reported.
    const std::string longName(1500, 'x');
    const TYPE_NAME cut(longName.c_str());
    EXPECT_EQ(cut.GetLength(), TYPE_NAME::MaxSize);
    EXPECT_TRUE(Reported(capture, "StrLen <= MaxSize"));
}

TEST(ModelViewers, QueuedDeliveryNeverReachesAGoneViewer)
{
    TEST_MODEL model;
    auto viewer = std::make_unique<COUNTING_VIEWER>();
    viewer->Attach(&model);
    // A delivery queued for later holds a weak handle, not the viewer.
    std::vector<VIEWER_REF> queue;
    queue.push_back(viewer->GetRef());
    queue.push_back(viewer->GetRef());
    if (VIEWER* v = queue[0].Get())
        v->OnModelChanged();
    // One count comes from attaching, one from the first queued delivery. The second handle is
    // resolved after the viewer has gone and gives null.
    EXPECT_EQ(viewer->count, 2);
    viewer.reset();
    EXPECT_EQ(queue[1].Get(), nullptr);
    EXPECT_EQ(VIEWER_REF().Get(), nullptr);
}

TEST(ModelViewers, ChangesOffTheUiThreadAreReportedAndReachNoViewer)
{
    TEST_MODEL model;
    COUNTING_VIEWER viewer;
    viewer.Attach(&model);
    ASSERTION_CAPTURE capture;
    std::thread worker([&] { model.SetValue(42); });
    // Joining first means the checks read the model after the worker has finished with it.
    worker.join();
    EXPECT_TRUE(Reported(capture, "UI thread"));
    EXPECT_EQ(viewer.count, 1);
    // The value is stored even though no viewer was told; the viewer hears again with the next
    // change made on this thread.
    EXPECT_EQ(model.GetValue(), 42);
    model.SetValue(43);
    EXPECT_EQ(viewer.count, 2);
}

TEST(UntypedModels, ShareOneInterfaceWithGenericDefaults)
{
    class STAND_IN : public UNTYPED_MODEL
    {
    public:
        // Answers with the inner integer for the generic type and for the integer's own type, and
        // with null for others, so a caller holding the outer model reaches the value behind it.
        MODEL* GetRealModel(ModelType type) override
        {
            return type == GENERIC_MODEL_TYPE || type == real.GetType() ? static_cast<MODEL*>(&real)
                                                                        : nullptr;
        }
        INT_TYPED_MODEL real;
    };
    class PLAIN : public UNTYPED_MODEL
    {
    };
    PLAIN plain;
    EXPECT_EQ(plain.GetType(), GENERIC_MODEL_TYPE);
    // The default answers a generic request with the model itself; for a concrete type it has
    // nothing to offer.
    EXPECT_EQ(plain.GetRealModel(GENERIC_MODEL_TYPE), &plain);
    EXPECT_EQ(plain.GetRealModel(INT_MODEL_TYPE), nullptr);
    EXPECT_FALSE(plain.HasValue());
    EXPECT_EQ(plain.CreateTypedView(BOOL_MODEL_TYPE), nullptr);

    STAND_IN standIn;
    UNTYPED_MODEL* generic = &standIn;
    EXPECT_EQ(generic->GetRealModel(INT_MODEL_TYPE), &standIn.real);
    COUNTING_VIEWER viewer;
    viewer.Attach(generic);
    generic->NotifyChange();
    EXPECT_EQ(viewer.count, 2);
}

TEST(ModelViewers, ModelDestroyedByItsViewerEndsThePass)
{
    auto model = std::make_unique<TEST_MODEL>();
    COUNTING_VIEWER first, second, third;
    first.Attach(model.get());
    second.Attach(model.get());
    third.Attach(model.get());
    // The model is destroyed while its own SetValue is still running, so the pass must stop
    // without touching the model or its list again.
    second.onChange = [&] { model.reset(); };
    model->SetValue(1);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(third.count, 1); // detached with the model, not told
    EXPECT_EQ(third.GetDataModel(), nullptr);
}

TEST(ModelViewers, ViewerDestroyedWhileTheModelDetachesIsSkipped)
{
    // Detaching the first viewer destroys the second (as a window closing
    // with its model would): the model must not reach the freed one.
    class OWNING_VIEWER : public COUNTING_VIEWER
    {
    public:
        void Detach(MODEL* model) override
        {
            // The base class detaches first; the victim is destroyed while the model is still
            // working through its viewers.
            COUNTING_VIEWER::Detach(model);
            victim.reset();
        }
        std::unique_ptr<COUNTING_VIEWER> victim = std::make_unique<COUNTING_VIEWER>();
    };
    OWNING_VIEWER owner;
    {
        TEST_MODEL model;
        owner.Attach(&model);
        // Attached second, so it is still on the model's list when the owner's Detach destroys it.
        owner.victim->Attach(&model);
    }
    EXPECT_EQ(owner.victim, nullptr);
    EXPECT_EQ(owner.GetDataModel(), nullptr);
}
