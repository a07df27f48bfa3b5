// The self-update popup's flow on a stand-in of the update component's two
// model trees: the package row, pre-caching held off only while the update
// starts, and the three results (1 complete, 2 error with its box, 0 Close).
#include "baselib/datamodel/call_model.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/multi_model.h"
#include "pages/popups/self_update_flow.h"
#include "popup_fixture.h"

namespace
{
// Two model trees with the children the flow looks up by name, plus counters for its start and
// stop calls. The trees own the children; the raw pointers let a test set and read values
// directly. The call models hold this object's address, so it must stay where it was built.
class UPDATE_TREES
{
public:
    UPDATE_TREES()
    {
        selfupdate.AddOwnedModel(packageName, "package_name");
        selfupdate.AddOwnedModel(downloadSize, "download_size");
        selfupdate.AddOwnedModel(progress, "download_progress");
        selfupdate.AddOwnedModel(statusMessage, "status_message");
        selfupdate.AddOwnedModel(MakeCallModel(this, &UPDATE_TREES::Start), "start_update");
        selfupdate.AddOwnedModel(MakeCallModel(this, &UPDATE_TREES::Stop), "stop_update");
        precaching.AddOwnedModel(enabled, "enabled");
        packageName->SetValue(WSTRING(u"Quorvex Pellora 2.1.0"));
        downloadSize->SetValue(int64_t(0));
        enabled->SetValue(true);
    }
    void Start()
    {
        ++starts;
        // Taken during the call, since StartStep has put the old value back by the time it
        // returns.
        enabledAtStart = enabled->GetValue();
    }
    void Stop() { ++stops; }

    MULTI_MODEL selfupdate, precaching;
    WSTR_TYPED_MODEL* packageName = new WSTR_TYPED_MODEL();
    QWORD_TYPED_MODEL* downloadSize = new QWORD_TYPED_MODEL();
    DOUBLE_TYPED_MODEL* progress = new DOUBLE_TYPED_MODEL();
    WSTR_TYPED_MODEL* statusMessage = new WSTR_TYPED_MODEL();
    BOOL_TYPED_MODEL* enabled = new BOOL_TYPED_MODEL();
    int starts = 0;
    int stops = 0;
    // Starts as true so that the check for false fails if Start never ran.
    bool enabledAtStart = true;
};

class SelfUpdatePopupTest : public PopupFixture
{
protected:
    // The base installs the port first, then the view is made, because the flow takes the view's
    // address. No ids are mapped; the list appears in the recorded calls as 1064.
    void SetUp() override
    {
        PopupFixture::SetUp();
        MakeView({});
        mFlow =
            std::make_unique<SELF_UPDATE_FLOW>(mView.get(), std::make_unique<MODEL_REF>(&mTrees.selfupdate),
                                               std::make_unique<MODEL_REF>(&mTrees.precaching));
    }
    void TearDown() override
    {
        // The flow holds a pointer to the view, so it goes before the base destroys that view.
        mFlow.reset();
        PopupFixture::TearDown();
    }

    UPDATE_TREES mTrees;
    std::unique_ptr<SELF_UPDATE_FLOW> mFlow;
};

TEST_F(SelfUpdatePopupTest, RowAndStartKeepPrecachingAsItWas)
{
    mFlow->FillList();
    EXPECT_EQ(mView->Calls().front(), "BeginFillList(1064)");
    EXPECT_EQ(mView->Calls().back(), "EndFillList(1064)");
    // The round with false shows that the former value is restored, not that pre-caching is simply
    // switched on.
    for (bool before : {true, false})
    {
        mTrees.enabled->SetValue(before);
        mFlow->StartStep();
        EXPECT_FALSE(mTrees.enabledAtStart); // held off while the update starts
        EXPECT_EQ(mTrees.enabled->GetValue(), before);
    }
    EXPECT_EQ(mTrees.starts, 2);
    EXPECT_EQ(mPort.skinSaves, 2);
}

TEST_F(SelfUpdatePopupTest, RowShowsNameDescriptionAndSizeEvenWhenZero)
{
    class ROW_VIEW final : public RECORDING_VIEW
    {
    public:
        // The row comes as an untyped pointer, so it is cast and copied within the call to be
        // examined afterwards.
        void AddListItem(int, const void* row) override { seen = *static_cast<const TEXT_LIST_ROW*>(row); }
        TEXT_LIST_ROW seen;
    } view;
    // A second flow on the same trees, made after view so that it is destroyed before it.
    SELF_UPDATE_FLOW flow(&view, std::make_unique<MODEL_REF>(&mTrees.selfupdate),
                          std::make_unique<MODEL_REF>(&mTrees.precaching));
    flow.FillList();
    EXPECT_EQ(view.seen.texts[0], u"Quorvex Pellora 2.1.0");
    EXPECT_EQ(view.seen.texts[1], u"[Self update]");
    EXPECT_EQ(view.seen.texts[2], u"0 B");
    EXPECT_EQ(view.seen.data, 0);
}

TEST_F(SelfUpdatePopupTest, ProgressToCompleteEndsWithOne)
{
    // Percentages are cut, not rounded: 0.004 gives 0 and 0.999 gives 99, where rounding would
    // show 100 before the update is complete.
    for (double value : {0.004, 0.999})
        mFlow->OnProgress(value);
    EXPECT_EQ(mView->CallsOf("SetListItemProgress"),
              (std::vector<std::string>{"SetListItemProgress(1064, 0, 0, 100, 0)",
                                        "SetListItemProgress(1064, 0, 0, 100, 99)"}));
    EXPECT_TRUE(mView->CallsOf("EndView").empty());
    // Exactly 1.0 ends the popup; 0.999 above did not.
    mFlow->OnProgress(1.0);
    EXPECT_EQ(mView->Calls().back(), "EndView(1)");
    // Deliveries still queued after the end change nothing.
    mFlow->OnStatus(WSTRING(u"late failure"));
    mFlow->OnProgress(1.0);
    // The late failure would otherwise have called stop, shown a box and ended the view a second
    // time with 2.
    EXPECT_EQ(mView->CallsOf("EndView").size(), 1u);
    EXPECT_TRUE(mPort.boxes.empty());
    EXPECT_EQ(mTrees.stops, 0);
}

TEST_F(SelfUpdatePopupTest, StatusMessageStopsAndEndsWithTwoAfterTheErrorBox)
{
    // An empty message is no error: it leaves the view untouched and the update running.
    mFlow->OnStatus(WSTRING());
    EXPECT_TRUE(mView->Calls().empty());
    mFlow->OnProgress(0.5);
    mFlow->OnStatus(WSTRING(u"connection lost"));
    EXPECT_EQ(mTrees.stops, 1);
    EXPECT_EQ(mView->Calls().back(), "EndView(2)");
    // The leading 0 is the box's severity. Both title and message went through translation, as
    // their brackets show.
    EXPECT_EQ(mPort.boxes, std::vector<std::string>{"0 \"[Download error]\" \"[connection lost]\""});
}

TEST_F(SelfUpdatePopupTest, CloseStopsAndEndsWithZero)
{
    mFlow->OnClose();
    // Close has to stop the update itself, since the popup ends while it may still be running.
    EXPECT_EQ(mTrees.stops, 1);
    EXPECT_EQ(mView->Calls().back(), "EndView(0)");
}

TEST_F(SelfUpdatePopupTest, WatchedChildrenReachTheHandlersOnTheUiThread)
{
    // Until Watch registers its viewers, changes in the tree do not reach the handlers; the tests
    // above call them directly.
    mFlow->Watch();
    EXPECT_EQ(mFlow->GetUpdateModel().GetViewerCount(), 2u);
    // Without a queue installed the deliveries run at once on this (UI) thread.
    mView->ClearCalls();
    // Set on the model rather than passed to OnProgress, so the value travels the viewer path:
    // 0.25 arrives as 25 of 100.
    mTrees.progress->SetValue(0.25);
    EXPECT_EQ(mView->CallsOf("SetListItemProgress").back(), "SetListItemProgress(1064, 0, 0, 100, 25)");
    mTrees.progress->SetValue(1.0);
    EXPECT_EQ(mView->Calls().back(), "EndView(1)");
}
} // namespace
