// MODEL_REF against a system model of the test's own, with deliveries going
// through a UI-thread queue the test drains.
#include "baselib/datamodel/model_ref.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/datamodel/call_model.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/multi_model.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/isysmodel.h"
#include "baselib/lumcore/module_services.h"

namespace
{

// Holds posted calls until a test asks for them, so a test can look at the state between a model
// change and its delivery.
class TEST_QUEUE final : public UI_THREAD_QUEUE
{
public:
    void Post(UI_THREAD_CALL call) override { calls.push_back(std::move(call)); }
    size_t Drain()
    {
        // The batch is swapped out before it runs: a call that posts another one then adds to the
        // emptied member instead of growing the vector being walked. Such a late call waits for
        // the next Drain and is not in the returned count.
        std::vector<UI_THREAD_CALL> now;
        now.swap(calls);
        for (auto& call : now)
            call();
        return now.size();
    }
    std::vector<UI_THREAD_CALL> calls;
};

class SYSTEM_MODEL final : public ISYSMODEL
{
public:
    // The name need not end at a terminator, because length alone bounds it. The last parameter is
    // ignored, and the whole dotted path is left to the root model to resolve.
    MODEL* FindModel(ModelType type, const char* name, int32_t length, int32_t) override
    {
        return root.GetModel(type, NAME_VIEW(name, length));
    }
    MULTI_MODEL* GetRoot() override { return &root; }
    MULTI_MODEL root;
};

// The update object's tree, as its component would offer it.
struct UPDATE_OBJECT
{
    // The member initialisers have already created the models when this body links them, giving
    // paths such as product.selfupdate.enabled. The parents take ownership, so the raw pointers
    // below serve only to reach the models and are not deleted here. The call model is bound to
    // this object, which therefore has to stay at its address.
    UPDATE_OBJECT()
    {
        selfupdate->AddOwnedModel(progress, "download_progress");
        selfupdate->AddOwnedModel(status, "status_message");
        selfupdate->AddOwnedModel(size, "download_size");
        selfupdate->AddOwnedModel(enabled, "enabled");
        selfupdate->AddOwnedModel(MakeCallModel(this, &UPDATE_OBJECT::Start), "start_update");
        product->AddOwnedModel(selfupdate, "selfupdate");
        system.root.AddOwnedModel(product, "product");
    }
    void Start() { ++starts; }

    SYSTEM_MODEL system;
    MULTI_MODEL* product = new MULTI_MODEL();
    MULTI_MODEL* selfupdate = new MULTI_MODEL();
    TYPED_MODEL<double>* progress = new TYPED_MODEL<double>(0.0);
    TYPED_MODEL<WSTRING>* status = new TYPED_MODEL<WSTRING>(WSTRING());
    // 5 << 32 is 21474836480, whose low 32 bits are zero, so a read cut to 32 bits would give 0
    // and be noticed.
    TYPED_MODEL<int64_t>* size = new TYPED_MODEL<int64_t>(int64_t(5) << 32);
    TYPED_MODEL<bool>* enabled = new TYPED_MODEL<bool>(true);
    int starts = 0;
};

// Records what the viewers deliver, in order. The tests declare it ahead of the references that
// watch for it, so it is destroyed after them and a viewer does not outlive its target.
struct DIALOG
{
    void OnProgress(double value) { progress.push_back(value); }
    void OnStatus(WSTRING text) { status.push_back(text); }
    std::vector<double> progress;
    std::vector<WSTRING> status;
};

class ModelRef : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queue and the system model are process-wide. TearDown undoes both settings before
        // the fixture's members are destroyed, so neither global is left pointing into a finished
        // test.
        mPreviousQueue = SetUiThreadQueue(&mQueue);
        g_pSysModel = &mObject.system;
    }
    void TearDown() override
    {
        g_pSysModel = nullptr;
        SetUiThreadQueue(mPreviousQueue);
    }
    MODEL_REF Selfupdate() { return MODEL_REF("product.selfupdate", 18); }

    TEST_QUEUE mQueue;
    UI_THREAD_QUEUE* mPreviousQueue = nullptr;
    UPDATE_OBJECT mObject;
};

TEST_F(ModelRef, ChangesReachTheDialogOnlyWhenTheQueueIsDrained)
{
    DIALOG dialog;
    MODEL_REF reference = Selfupdate();
    ASSERT_NE(reference.GetModel(), nullptr);
    EXPECT_TRUE(reference.WatchDouble("download_progress", &dialog, &DIALOG::OnProgress));
    EXPECT_TRUE(reference.WatchText("status_message", &dialog, &DIALOG::OnStatus));
    EXPECT_EQ(reference.GetViewerCount(), 2u);

    // Attaching delivers the current values, through the queue.
    EXPECT_TRUE(dialog.progress.empty());
    // One call per viewer: attaching queued the first value of each, and nothing had reached the
    // dialog before this drain.
    EXPECT_EQ(mQueue.Drain(), 2u);
    EXPECT_EQ(dialog.progress, std::vector<double>{0.0});
    ASSERT_EQ(dialog.status.size(), 1u);

    mObject.progress->SetValue(0.5);
    mObject.status->SetValue(WSTRING(u"Download error"));
    // The sizes are still those from attaching, which shows that SetValue by itself does not call
    // the dialog.
    EXPECT_EQ(dialog.progress.size(), 1u);
    EXPECT_EQ(dialog.status.size(), 1u);
    mQueue.Drain();
    EXPECT_EQ(dialog.progress.back(), 0.5);
    EXPECT_EQ(dialog.status.back(), WSTRING(u"Download error"));

    // A delivery reads the value current when it runs.
    mObject.progress->SetValue(0.7);
    mObject.progress->SetValue(0.9);
    mQueue.Drain();
    // Just the last entry is compared, so the test leaves open whether two changes before a drain
    // give one delivery or two.
    EXPECT_EQ(dialog.progress.back(), 0.9);
}

TEST_F(ModelRef, NothingIsDeliveredOnceTheViewerIsGone)
{
    DIALOG dialog;
    {
        MODEL_REF reference = Selfupdate();
        reference.WatchDouble("download_progress", &dialog, &DIALOG::OnProgress);
        // Watching the same child with the same target again is not merged with the first watch;
        // it makes a second viewer.
        reference.WatchDouble("download_progress", &dialog, &DIALOG::OnProgress);
        EXPECT_EQ(reference.GetViewerCount(), 2u);
        mObject.progress->SetValue(0.25);
    }
    // Destroying the reference does not take its calls out of the queue. They still run in the
    // drain below and have to find out for themselves that their viewer is gone. The viewers have
    // also been detached from the model.
    EXPECT_FALSE(mQueue.calls.empty());
    mQueue.Drain();
    EXPECT_TRUE(dialog.progress.empty());
    EXPECT_FALSE(mObject.progress->HasViewers());

    // The model going first leaves a viewer that delivers nothing.
    MODEL_REF reference = Selfupdate();
    reference.WatchDouble("download_progress", &dialog, &DIALOG::OnProgress);
    mObject.progress->SetValue(0.5);
    // Two values are pending at this point, the one from attaching and 0.5, and both are dropped.
    // The removal leaves mObject.progress dangling, so it must not be used after this line.
    mObject.selfupdate->RemoveModel("download_progress"); // owned: deleted
    mQueue.Drain();
    EXPECT_TRUE(dialog.progress.empty());
}

TEST_F(ModelRef, ReadsWritesAndCallsTheModels)
{
    MODEL_REF reference = Selfupdate();
    // GetChild returns a new reference owned by the caller; the temporary lives until the end of
    // the full expression, long enough for the read. The second argument is the length of the
    // name.
    EXPECT_EQ(reference.GetChild("download_size", 13)->GetInt64(), int64_t(5) << 32);
    EXPECT_EQ(reference.GetChild("enabled", 7)->GetInt64(), 1);
    std::unique_ptr<MODEL_REF> enabled = reference.GetChild("enabled", 7);
    // The write goes through to the shared model, as the read from mObject.enabled shows, and is
    // not kept in the reference.
    EXPECT_TRUE(enabled->SetBool(false));
    EXPECT_EQ(enabled->GetBool(), false);
    EXPECT_EQ(mObject.enabled->GetValue(), false);
    mObject.status->SetValue(WSTRING(u"text"));
    EXPECT_EQ(reference.GetChild("status_message", 14)->GetText(), WSTRING(u"text"));
    EXPECT_TRUE(reference.GetChild("start_update", 12)->Call());
    EXPECT_EQ(mObject.starts, 1);
    // A model of another kind gives no value.
    EXPECT_EQ(reference.GetChild("status_message", 14)->GetInt64(), std::nullopt);
    EXPECT_FALSE(reference.GetChild("download_size", 13)->SetBool(true));
    EXPECT_FALSE(reference.GetChild("download_size", 13)->Call());
}

// Counts the log lines that report a missing model by looking for a fixed part of their text, so
// rewording that message would make the count stay at zero.
class LINE_COUNTER final : public DEBUG_LOG_SINK
{
public:
    void Write(const LOG_RECORD& record) override
    {
        if (std::strstr(record.text, "is missing") != nullptr)
            ++lines;
    }
    const char* GetName() const override { return "missing-model-counter"; }
    int lines = 0;
};

TEST_F(ModelRef, AMissingModelAnswersNoValueAndIsLoggedOnce)
{
    auto* counter = new LINE_COUNTER();
    DEBUG_LOGGER::GetInstance()->AddSink(counter);
    DIALOG dialog;
    // Both references are constructed before the loop body first runs, so a line logged during
    // construction would not be counted. The one line expected for each has to come from using it.
    for (MODEL_REF* reference : {new MODEL_REF("product.unknown", 15), new MODEL_REF(nullptr)})
    {
        const int before = counter->lines;
        EXPECT_EQ(reference->GetModel(), nullptr);
        EXPECT_EQ(reference->GetInt64(), std::nullopt);
        EXPECT_EQ(reference->GetBool(), std::nullopt);
        EXPECT_EQ(reference->GetText(), std::nullopt);
        EXPECT_FALSE(reference->SetBool(true));
        EXPECT_FALSE(reference->Call());
        EXPECT_FALSE(reference->WatchDouble("download_progress", &dialog, &DIALOG::OnProgress));
        EXPECT_EQ(reference->GetViewerCount(), 0u);
        EXPECT_EQ(reference->GetChild("x", 1)->GetModel(), nullptr);
        // Nine uses of the unresolved reference, including the child made from it, add one line in
        // total. The second reference gets a line of its own, so the limit is per reference and
        // not for the whole process.
        EXPECT_EQ(counter->lines, before + 1);
        delete reference;
    }
    // Without a system model at all.
    g_pSysModel = nullptr;
    // Built while the global is null, so there is nothing to look the path up in; it answers like
    // an unknown path.
    MODEL_REF none("product.selfupdate", 18);
    EXPECT_EQ(none.GetModel(), nullptr);
    EXPECT_EQ(none.GetInt64(), std::nullopt);
    // A known reference with an unknown child does not make a viewer either.
    g_pSysModel = &mObject.system;
    MODEL_REF reference = Selfupdate();
    EXPECT_FALSE(reference.WatchText("no_such_child", &dialog, &DIALOG::OnStatus));
    EXPECT_EQ(reference.GetViewerCount(), 0u);
    mQueue.Drain();
    EXPECT_TRUE(dialog.progress.empty());
}

// Without a queue a delivery runs at once on the UI thread.
TEST_F(ModelRef, WithoutAQueueTheUiThreadIsServedDirectly)
{
    // The returned queue is ignored on purpose of the test's cleanup: mPreviousQueue still holds
    // the one from before SetUp, and TearDown restores that.
    SetUiThreadQueue(nullptr);
    DIALOG dialog;
    MODEL_REF reference = Selfupdate();
    reference.WatchDouble("download_progress", &dialog, &DIALOG::OnProgress);
    mObject.progress->SetValue(0.5);
    // 0.0 comes from attaching and 0.5 from the change, both without a drain.
    EXPECT_EQ(dialog.progress, (std::vector<double>{0.0, 0.5}));
}

} // namespace
