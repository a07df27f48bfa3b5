// The self-update and pre-caching trees as the system model offers them: found
// by name, watched by single-model viewers, driven through their call models.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "baselib/datamodel/call_model.h"
#include "baselib/datamodel/model_lookup.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/model_utils.h"
#include "baselib/datamodel/multi_model.h"
#include "datamodel_test_support.h"

namespace
{
// Stands in for the update component: it owns the two trees and changes them
// on the UI thread only. Its worker posts changes, not notifications.
class UPDATER
{
public:
    // The leaves are created with new and handed over through AddOwnedModel, so this class has no
    // deletes of its own. The four trees are members and are only linked, through AddModel.
    UPDATER()
    {
        selfupdate.AddOwnedModel(packageName, "package_name");
        selfupdate.AddOwnedModel(downloadSize, "download_size");
        selfupdate.AddOwnedModel(selfProgress, "download_progress");
        selfupdate.AddOwnedModel(statusMessage, "status_message");
        selfupdate.AddOwnedModel(MakeCallModel(this, &UPDATER::StartUpdate), "start_update");
        selfupdate.AddOwnedModel(MakeCallModel(this, &UPDATER::StopUpdate), "stop_update");

        precaching.AddOwnedModel(enabled, "enabled");
        precaching.AddOwnedModel(cacheProgress, "download_progress");
        precaching.AddOwnedModel(downloadFile, "download_file");
        precaching.AddOwnedModel(MakeCallModel(this, &UPDATER::StartPrecaching), "start_update");

        enabled->SetValue(true);
        packageName->SetValue(WSTRING(u"Update 7.1"));
        // The low 32 bits of this size are zero, so a path that cut it to 32 bits would read 0 and
        // fail the comparison in the popup test.
        downloadSize->SetValue(int64_t(5) << 32);

        pellora.AddModel(&selfupdate, "selfupdate");
        pellora.AddModel(&precaching, "precaching");
        top.AddModel(&pellora, "pellora");
    }

    void StartUpdate()
    {
        // The flag is sampled at the moment of the call, which lets a test prove that the caller
        // had switched "enabled" off before starting.
        ++starts;
        enabledAtStart = enabled->GetValue();
        // The download runs elsewhere and hands its progress back.
        std::thread worker(
            [this]
            {
                for (double p : {0.25, 0.25, 0.5, 1.0})
                    Post([this, p] { selfProgress->SetValue(p); });
            });
        // Joining here means that all four changes are queued when the call returns, so a test can
        // drain them without waiting. None of them has touched the model yet.
        worker.join();
    }
    void StopUpdate() { ++stops; }
    void StartPrecaching()
    {
        Post(
            [this]
            {
                downloadFile->SetValue(WSTRING(u"map_eu.bin"));
                cacheProgress->SetValue(0.5);
            });
    }

    // Runs what the worker posted, on the UI thread.
    void DrainUiQueue()
    {
        // The queue is swapped out under the lock and run after the lock is released. A change
        // that posts another one therefore does not block on the mutex, and the new one waits for
        // the next drain.
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            work.swap(mQueue);
        }
        for (auto& item : work)
            item();
    }

    MULTI_MODEL top, pellora, selfupdate, precaching;
    // The member initialisers create the leaves before the constructor body runs, so the body can
    // register and fill them at once.
    WSTR_TYPED_MODEL* packageName = new WSTR_TYPED_MODEL();
    QWORD_TYPED_MODEL* downloadSize = new QWORD_TYPED_MODEL();
    DOUBLE_TYPED_MODEL* selfProgress = new DOUBLE_TYPED_MODEL();
    WSTR_TYPED_MODEL* statusMessage = new WSTR_TYPED_MODEL();
    BOOL_TYPED_MODEL* enabled = new BOOL_TYPED_MODEL();
    DOUBLE_TYPED_MODEL* cacheProgress = new DOUBLE_TYPED_MODEL();
    WSTR_TYPED_MODEL* downloadFile = new WSTR_TYPED_MODEL();
    int starts = 0;
    int stops = 0;
    // Starts as true so that a false seen later can only come from StartUpdate having run.
    bool enabledAtStart = true;

private:
    // Called from the worker thread as well as from the UI thread, so the push takes the same lock
    // as the swap in DrainUiQueue.
    void Post(std::function<void()> change)
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        mQueue.push_back(std::move(change));
    }
    std::mutex mQueueLock;
    std::vector<std::function<void()>> mQueue;
};

// A viewer that forwards the watched double or text to its owner, as the
// popup's and the status line's viewers do.
class DOUBLE_FORWARDER : public SINGLE_MODEL_VIEWER
{
public:
    void OnModelChanged() override
    {
        // The cast gives null for a model of another type and for no model at all; nothing is
        // recorded then.
        if (auto* model = dynamic_cast<DOUBLE_MODEL*>(GetDataModel()))
            seen.push_back(model->GetValue());
    }
    std::vector<double> seen;
};

class TEXT_FORWARDER : public SINGLE_MODEL_VIEWER
{
public:
    void OnModelChanged() override
    {
        if (auto* model = dynamic_cast<WSTR_MODEL*>(GetDataModel()))
        {
            seen.push_back(model->GetValue());
            // The callback is optional. Without it the viewer only collects texts; with it the
            // owner reacts inside the notification, after the text has been recorded.
            if (onText)
                onText(seen.back());
        }
    }
    std::vector<WSTRING> seen;
    std::function<void(const WSTRING&)> onText;
};

// Finds a call model by name and runs it without arguments. A missing name fails the test and
// returns -1 instead of going through a null pointer; the void methods bound in UPDATER are
// expected to give 0.
int32_t CallChild(MODEL* tree, const char* name)
{
    auto* call = static_cast<CALL_MODEL*>(tree->GetModel(CALL_MODEL_TYPE, name));
    EXPECT_NE(call, nullptr) << name;
    if (call == nullptr)
        return -1;
    // The static cast above relies on the lookup having asked for CALL_MODEL_TYPE.
    EMPTY_CALL_ARGS none;
    return call->Call(none);
}

// Installs the updater's tree as the global model root for one test and puts the previous root
// back afterwards, so that tests do not see each other's trees. The updater is declared before the
// root because the root takes the address of its top tree.
class PelloraTrees : public ::testing::Test
{
protected:
    void SetUp() override { previous = SetModelRoot(&root); }
    void TearDown() override { SetModelRoot(previous); }

    UPDATER updater;
    MULTI_MODEL_ROOT root{&updater.top};
    MODEL_ROOT* previous = nullptr;
};
} // namespace

TEST_F(PelloraTrees, SelfUpdatePopupWatchesProgressAndStartsTheUpdate)
{
    // The dotted path is resolved from the installed root, and the result must be the updater's
    // own tree, not a copy.
    MODEL* selfupdate = LookupModel("pellora.selfupdate", MULTI_MODEL_TYPE, false);
    MODEL* precaching = LookupModel("pellora.precaching", MULTI_MODEL_TYPE, false);
    ASSERT_EQ(selfupdate, &updater.selfupdate);
    ASSERT_EQ(precaching, &updater.precaching);

    // What the popup reads when it opens.
    auto* name =
        dynamic_cast<WSTR_MODEL*>(selfupdate->GetModel(GENERIC_MODEL_TYPE, NAME_VIEW("package_name")));
    auto* size =
        dynamic_cast<QWORD_MODEL*>(selfupdate->GetModel(GENERIC_MODEL_TYPE, NAME_VIEW("download_size")));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(name->GetValue() == WSTRING(u"Update 7.1"));
    EXPECT_EQ(size->GetValue(), int64_t(5) << 32);

    DOUBLE_FORWARDER progress;
    TEXT_FORWARDER status;
    progress.Attach(selfupdate->GetModel(GENERIC_MODEL_TYPE, "download_progress"));
    status.Attach(selfupdate->GetModel(GENERIC_MODEL_TYPE, "status_message"));
    ASSERT_EQ(progress.seen, (std::vector<double>{0.0})); // once, at Attach

    // The start command: "enabled" off for the update, on again after it.
    auto* enabled = static_cast<BOOL_MODEL*>(precaching->GetModel(BOOL_MODEL_TYPE, "enabled"));
    ASSERT_NE(enabled, nullptr);
    // The old value is kept and written back after the call, so the setting returns to what it was
    // and is not simply forced on.
    const bool wasEnabled = enabled->GetValue();
    enabled->SetValue(false);
    EXPECT_EQ(CallChild(selfupdate, "start_update"), 0);
    enabled->SetValue(wasEnabled);
    EXPECT_EQ(updater.starts, 1);
    EXPECT_FALSE(updater.enabledAtStart);
    EXPECT_TRUE(enabled->GetValue());

    // Nothing reaches the viewer until the UI thread applies the changes; the
    // repeated 0.25 is not a change.
    EXPECT_EQ(progress.seen.size(), 1u);
    // Four changes run but only three notify: 0.25, 0.5 and 1.0 follow the 0.0 seen at Attach.
    updater.DrainUiQueue();
    EXPECT_EQ(progress.seen, (std::vector<double>{0.0, 0.25, 0.5, 1.0}));

    // A status message stops the update; an empty one does nothing.
    status.onText = [&](const WSTRING& text)
    {
        if (!text.IsEmpty())
            CallChild(selfupdate, "stop_update");
    };
    updater.statusMessage->SetValue(WSTRING(u"Download error"));
    // The same text again is not a change, so the callback does not run and the stop count stays
    // at 1.
    updater.statusMessage->SetValue(WSTRING(u"Download error"));
    EXPECT_EQ(updater.stops, 1);
    updater.statusMessage->SetValue(WSTRING());
    EXPECT_EQ(updater.stops, 1);
    // The three texts are the empty one at Attach, the error, and the empty one written last.
    EXPECT_EQ(status.seen.size(), 3u);

    // Both viewers are locals, while the updater belongs to the fixture and lives longer, so they
    // are detached before they go out of scope.
    progress.Detach(progress.GetDataModel());
    status.Detach(status.GetDataModel());
    EXPECT_FALSE(updater.selfProgress->HasViewers());
}

TEST_F(PelloraTrees, StatusLineWatchesPrecachingAndSettingsToggleEnabled)
{
    MODEL* precaching = LookupModel("pellora.precaching", MULTI_MODEL_TYPE, false);
    ASSERT_NE(precaching, nullptr);
    // With the "exists:" prefix the lookup answers with the shared constant true model instead of
    // the "enabled" model itself.
    EXPECT_EQ(LookupModel("exists:pellora.precaching.enabled", GENERIC_MODEL_TYPE, true),
              GetConstTrueModel());

    DOUBLE_FORWARDER progress;
    TEXT_FORWARDER file;
    progress.Attach(precaching->GetModel(GENERIC_MODEL_TYPE, "download_progress"));
    file.Attach(precaching->GetModel(GENERIC_MODEL_TYPE, "download_file"));
    EXPECT_EQ(CallChild(precaching, "start_update"), 0);
    updater.DrainUiQueue();
    EXPECT_EQ(progress.seen, (std::vector<double>{0.0, 0.5}));
    // Entry 0 is the empty text delivered at Attach, so the file name is entry 1.
    ASSERT_EQ(file.seen.size(), 2u);
    EXPECT_TRUE(file.seen[1] == WSTRING(u"map_eu.bin"));

    // The settings page reads "enabled" once and sets it on every click.
    COUNTING_VIEWER enabledViewer;
    auto* enabled = static_cast<BOOL_MODEL*>(precaching->GetModel(GENERIC_MODEL_TYPE, "enabled"));
    enabledViewer.Attach(enabled);
    enabled->SetValue(!enabled->GetValue());
    // Writing back the current value does not notify. The count of 2 is one for Attach and one for
    // the flip from true to false above.
    enabled->SetValue(enabled->GetValue());
    EXPECT_EQ(enabledViewer.count, 2);
    EXPECT_FALSE(updater.enabled->GetValue());
}

// The viewers are declared outside the inner scope and so outlive the trees. When the updater
// goes, its models must clear the pointers held by their viewers, or the viewers would be left
// pointing at destroyed models.
TEST(PelloraTreesTeardown, DestroyingTheTreesLeavesEveryViewerDetached)
{
    DOUBLE_FORWARDER progress;
    TEXT_FORWARDER file;
    COUNTING_VIEWER valid;
    {
        UPDATER updater;
        progress.Attach(updater.selfupdate.GetModel(GENERIC_MODEL_TYPE, "download_progress"));
        file.Attach(updater.precaching.GetModel(GENERIC_MODEL_TYPE, "download_file"));
        // The path goes one level further, through the call model to its "valid" child, so a
        // nested child is covered too.
        valid.Attach(updater.selfupdate.GetModel(GENERIC_MODEL_TYPE, "start_update.valid"));
        EXPECT_EQ(valid.count, 1);
    }
    EXPECT_EQ(progress.GetDataModel(), nullptr);
    EXPECT_EQ(file.GetDataModel(), nullptr);
    EXPECT_EQ(valid.GetDataModel(), nullptr);
    EXPECT_FALSE(progress.GetIsRegistered());
}
