// The self-update popup's flow on the back end's own program-update model and
// the demo service: a download to its end gives 1, a refused package 2 with
// the error box, Close 0; pre-caching is as before each start.
#include <fstream>

#include "../../backend_update/update_fixture.h"
#include "../pages_popups/popup_fixture.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/multi_model.h"
#include "baselib/lumcore/iself_update.h"
#include "pages/popups/self_update_flow.h"

namespace
{
// Runs a SELF_UPDATE_FLOW against the real update component, with a view and a port that record
// what they are told. Tests start a step, drain the queue until EndView is recorded, then compare
// the recorded calls and message boxes.
class SelfUpdateService : public UpdateFixture
{
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        SetPopupPort(&mPort);
        // Replaces the launcher with one that starts nothing and reports success, so a finished
        // download does not run an installer on the test machine.
        ZEVR_SetSelfUpdateLauncher([](const std::string&) { return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS); });
        // mPrecaching takes ownership of mEnabled, so the fixture never deletes it; the raw
        // pointer stays for setting and reading the value.
        mPrecaching.AddOwnedModel(mEnabled, "enabled");
        mEnabled->SetValue(true);
        mUpdate = Component<ISELF_UPDATE>();
        ASSERT_NE(mUpdate, nullptr);
        ASSERT_TRUE(mUpdate->IsUpdateAvailable());
        mQueue.Drain();
        mFlow =
            std::make_unique<SELF_UPDATE_FLOW>(&mView, std::make_unique<MODEL_REF>("pellora.selfupdate", 18),
                                               std::make_unique<MODEL_REF>(&mPrecaching));
        ASSERT_NE(mFlow->GetUpdateModel().GetModel(), nullptr);
        mFlow->Watch();
        mQueue.Drain(); // the first deliveries: no progress, no message
        // Drops the calls made by the first deliveries, so that what a test finds in the view
        // comes from its own steps.
        mView.ClearCalls();
    }
    void TearDown() override
    {
        mUpdate->StopUpdate();
        // The flow holds pointers to the view and to mPrecaching, and it is gone before the
        // launcher and the port are taken away.
        mFlow.reset();
        ZEVR_SetSelfUpdateLauncher(nullptr);
        mService.SetCorruptPackages(false);
        SetPopupPort(nullptr);
        UpdateFixture::TearDown();
    }
    bool Ended()
    {
        // False if the flow has not ended within the drain's time limit, so the tests assert on it
        // before reading the result.
        return DrainUntil([this] { return !mView.CallsOf("EndView").empty(); });
    }

    TEST_POPUP_PORT mPort;
    RECORDING_VIEW mView;
    MULTI_MODEL mPrecaching;
    BOOL_TYPED_MODEL* mEnabled = new BOOL_TYPED_MODEL();
    ISELF_UPDATE* mUpdate = nullptr;
    std::unique_ptr<SELF_UPDATE_FLOW> mFlow;
};

TEST_F(SelfUpdateService, CompleteDownloadEndsWithOne)
{
    mFlow->FillList();
    mFlow->StartStep();
    EXPECT_TRUE(mEnabled->GetValue());
    ASSERT_TRUE(Ended());
    EXPECT_EQ(mView.CallsOf("EndView"), std::vector<std::string>{"EndView(1)"});
    // The last progress shown is the full 100 of 100, so the bar does not stop short when the
    // popup closes.
    EXPECT_EQ(mView.CallsOf("SetListItemProgress").back(), "SetListItemProgress(1064, 0, 0, 100, 100)");
    EXPECT_TRUE(mPort.boxes.empty());
}

TEST_F(SelfUpdateService, RefusedPackageEndsWithTwoAfterTheErrorBox)
{
    mService.SetCorruptPackages(true);
    // The opposite of the value from SetUp: together with the complete download this shows that
    // neither true nor false is changed by a start.
    mEnabled->SetValue(false);
    mFlow->StartStep();
    EXPECT_FALSE(mEnabled->GetValue());
    ASSERT_TRUE(Ended());
    EXPECT_EQ(mView.CallsOf("EndView"), std::vector<std::string>{"EndView(2)"});
    ASSERT_EQ(mPort.boxes.size(), 1u);
    // rfind with position 0 matches at the start alone, so this is a test for the prefix; the text
    // after it is left open.
    EXPECT_EQ(mPort.boxes[0].rfind("0 \"[Download error]\" ", 0), 0u) << mPort.boxes[0];
}

TEST_F(SelfUpdateService, CloseStopsTheDownloadAndEndsWithZero)
{
    // Slowed down so that the download is still under way when Close comes.
    mService.SetRateLimit(200 * 1024);
    mFlow->StartStep();
    mFlow->OnClose();
    // Checked without draining: Close ends the view at once and does not wait for the download to
    // stop, which is awaited next.
    EXPECT_EQ(mView.CallsOf("EndView"), std::vector<std::string>{"EndView(0)"});
    EXPECT_TRUE(DrainUntil([this] { return mUpdate->GetState() == SELF_UPDATE_STOPPED; }));
    mQueue.Drain();
    EXPECT_EQ(mView.CallsOf("EndView").size(), 1u); // nothing after the end
    EXPECT_TRUE(mPort.boxes.empty());
    mService.SetRateLimit(0);
}

// What the box says after a failed download is a text of both language
// packs, the same for a user of either; the details are the log's.
TEST_F(SelfUpdateService, EveryFailureIsToldInTheProgramsOwnWords)
{
    // Looks for a line that starts with the key in quotes and an equals sign, so a key that is
    // just part of a longer one does not match. A file that cannot be opened gives false.
    // QUORVEX_SOURCE_DIR must be set.
    const auto packHolds = [](const char* pack, const std::string& key)
    {
        std::ifstream in(fs::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data/lang" / pack / "Dictionary.lang");
        for (std::string line; std::getline(in, line);)
        {
            if (line.rfind("\"" + key + "\"=", 0) == 0)
                return true;
        }
        return false;
    };
    struct CASE
    {
        const char* what;
        std::function<void()> fault;
    };
    const CASE cases[] = {
        {"damaged", [this] { mService.SetCorruptPackages(true); }},
        {"cut every time", [this] { mService.CutNextDownloads(100, 1000); }},
        {"no folder to store it in",
         [this]
         {
             // A plain file under the folder's name keeps the folder from being created.
             fs::remove_all(WorkingDir() / "selfupdate");
             WriteText(WorkingDir() / "selfupdate", "a file where the folder goes");
         }},
        {"the service gone", [this] { mService.Stop(); }},
    };
    // The stopped service is not started again in this loop, so that case has to stay last.
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new check clears the last case's message before the popup watches.
        ASSERT_TRUE(mUpdate->IsUpdateAvailable());
        mQueue.Drain();
        // Brought in after the check for an update, so that the download fails and not the check.
        c.fault();
        mPort.boxes.clear();
        mView.ClearCalls();
        mFlow = std::make_unique<SELF_UPDATE_FLOW>(
            &mView, std::make_unique<MODEL_REF>("pellora.selfupdate", 18), std::make_unique<MODEL_REF>(&mPrecaching));
        mFlow->Watch();
        mQueue.Drain();
        mFlow->StartStep();
        ASSERT_TRUE(Ended());
        EXPECT_EQ(mView.CallsOf("EndView"), std::vector<std::string>{"EndView(2)"});
        ASSERT_EQ(mPort.boxes.size(), 1u);
        const std::string prefix = "0 \"[Download error]\" \"[";
        const std::string& box = mPort.boxes[0];
        ASSERT_EQ(box.rfind(prefix, 0), 0u) << box;
        // Keeps the subtraction below from wrapping round, as sizes are unsigned.
        ASSERT_GE(box.size(), prefix.size() + 2) << box;
        // Cuts the text out of its brackets: the prefix has 23 characters and the closing bracket
        // and quote are 2, so a box of 32 characters holds a key of 7.
        const std::string key = box.substr(prefix.size(), box.size() - prefix.size() - 2);
        EXPECT_TRUE(packHolds("english", key)) << key;
        EXPECT_TRUE(packHolds("german", key)) << key;
        mService.SetCorruptPackages(false);
        mService.CutNextDownloads(0, 0);
        EXPECT_EQ(mUpdate->GetState(), SELF_UPDATE_FAILED);
        // Removes the path whether it is a folder or the file put in its place, so the next case
        // starts without it.
        fs::remove_all(WorkingDir() / "selfupdate");
    }
}
} // namespace
