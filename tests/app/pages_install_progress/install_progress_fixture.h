// The install progress page's controller against a recording view and a port
// whose answers the test sets and whose calls it records. Events reach the
// controller through the back end's hub from a producer thread (EVENT_SCRIPT),
// and are drained on the test's thread, which stands for the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "event_script.h"
#include "pages/install_progress/install_progress_control.h"
#include "pages/install_progress/popup_retry_control.h"
#include "recording_view.h"

// Each UTF-16 unit is cut down to one char, so only ASCII text comes through unchanged. Keys and
// expected lines in the tests have to stay within ASCII to compare equal.
inline std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Records each call as one line; texts come back as "T(key)" so a test sees
// which key went through which translation.
class TEST_PROGRESS_PORT : public INSTALL_PROGRESS_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return u"T(" + key + u")"; }
    std::u16string TranslateGridText(const std::u16string& key) override { return u"G(" + key + u")"; }
    void EnableMainWindow(bool enable) override { Call("EnableMainWindow", enable); }
    int64_t StartInstall() override
    {
        Call("StartInstall");
        return startResult;
    }
    void PauseInstall(bool pause) override { Call("PauseInstall", pause); }
    void StopInstall() override { Call("StopInstall"); }
    void MarkVersionFailed(uint32_t key) override { Call("MarkVersionFailed", key); }
    // The set iterates in ascending order, so the line doesn't depend on how the keys were
    // inserted. Keys 7 and 3 give "CommitInstalledVersions(3;7;)", and an empty set gives
    // "CommitInstalledVersions()".
    void CommitInstalledVersions(const std::set<uint32_t>& keys) override
    {
        std::string line = "CommitInstalledVersions(";
        for (uint32_t key : keys)
            line += std::to_string(key) + ";";
        calls.push_back(line + ")");
    }
    // The plain queries only return the preset answer and leave no line in calls, so a test can't
    // count them. The argument is ignored here.
    bool HasPendingInstall(bool) override { return pending; }
    bool IsPackageKnown(uint32_t handle) override { return knownPackages.count(handle) != 0; }
    bool IsDeviceConnected() override { return connected; }
    int GetQuenloBehavior() override { return quenlo; }
    void NotifyRetry() override { Call("NotifyRetry"); }
    bool IsProxyActive() override { return proxyActive; }
    void DeactivateProxy() override { Call("DeactivateProxy"); }
    std::u16string GetErrorsPageUrl() override { return errorsUrl; }
    // Events go to fired with their numeric arguments instead of to calls, so Called and Count
    // never find them.
    void FireEvent(uint32_t id, intptr_t first) override { fired.push_back({id, first}); }
    int ShowPopupRetry() override
    {
        Call("ShowPopupRetry");
        return retryAnswer;
    }
    bool UploadErrorReport(const ZEVSTATUS& status, const std::u16string& message) override
    {
        calls.push_back("UploadErrorReport(" + std::to_string(status.code) + ", " + Narrow(message) + ")");
        return uploadResult;
    }
    void SetUrlToOpen(const std::u16string& url) override
    {
        calls.push_back("SetUrlToOpen(" + Narrow(url) + ")");
    }

    // Compares the whole line, arguments included. A bool is printed as a number, so a pause is
    // found as "PauseInstall(1)" and a resume as "PauseInstall(0)".
    bool Called(const std::string& line) const
    {
        for (const std::string& call : calls)
        {
            if (call == line)
                return true;
        }
        return false;
    }
    int Count(const std::string& line) const
    {
        int count = 0;
        for (const std::string& call : calls)
            count += call == line ? 1 : 0;
        return count;
    }

    // Lines stay in call order, so a test can check sequence as well as presence.
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, intptr_t>> fired;
    // The answers below are read at the moment of each call. A value set in a test body comes
    // after the fixture's SetUp has already sent the start timer, so it affects later calls only.
    int64_t startResult = 1000;
    bool pending = false;
    std::set<uint32_t> knownPackages;
    bool connected = true;
    int quenlo = 0;
    bool proxyActive = false;
    std::u16string errorsUrl = u"http://svc/errors?x=1";
    int retryAnswer = 2;
    bool uploadResult = true;

private:
    void Call(const char* name) { calls.push_back(std::string(name) + "()"); }
    // The value must be something std::to_string accepts. Text arguments don't fit here, which is
    // why the methods taking strings build their lines themselves.
    template <class T> void Call(const char* name, T value)
    {
        calls.push_back(std::string(name) + "(" + std::to_string(value) + ")");
    }
};

// Adds readable lines for the rows and the bars to the recording.
class PROGRESS_VIEW : public RECORDING_VIEW
{
public:
    // The pointer is cast without a check, so each item added through this view must be an
    // INSTALL_RESULT_ROW. Row 7 "Europe" at step 2 with key "Done", not failed and at 5 of 10,
    // reads "7 Europe step 2 Done ok progress 5/10". The text is built during the call, so later
    // changes to the row don't alter it.
    void AddListItem(int listId, const void* data) override
    {
        const auto* row = static_cast<const INSTALL_RESULT_ROW*>(data);
        rows.push_back(std::to_string(row->id) + " " + Narrow(row->name) + " step " +
                       std::to_string(row->stepNumber) + " " + Narrow(row->statusKey) +
                       (row->failed ? " failed" : " ok") + (row->hasProgress ? " progress " : " ") +
                       std::to_string(row->current.Value()) + "/" + std::to_string(row->total.Value()));
        RECORDING_VIEW::AddListItem(listId, data);
    }
    // The word argument carries a pointer to the second caption and must be 0 or point to
    // terminated text. The line puts done before total, the reverse of the parameters: total 200,
    // done 50 and caption "Copy" on item 1117 give "1117 50/200 Copy | -". The dash marks a null
    // caption, which keeps it apart from an empty one.
    void SetProgress(int progressId, uint64_t total, uint64_t done, uintptr_t word, const char16_t* caption,
                     int fifth, int sixth) override
    {
        const char16_t* second = reinterpret_cast<const char16_t*>(word);
        bars.push_back(std::to_string(progressId) + " " + std::to_string(done) + "/" + std::to_string(total) +
                       " " + (caption != nullptr ? Narrow(caption) : std::string("-")) + " | " +
                       (second != nullptr ? Narrow(second) : std::string("-")));
        RECORDING_VIEW::SetProgress(progressId, total, done, word, caption, fifth, sixth);
    }
    bool Has(const std::string& line) const
    {
        for (const std::string& call : Calls())
        {
            if (call == line)
                return true;
        }
        return false;
    }

    std::vector<std::string> rows;
    std::vector<std::string> bars;
};

// Each test begins with a page that has been registered, created and sent its start timer. From
// there it calls the page's handlers directly or through Feed and Report, then reads the results
// from mPort and mView.
class InstallProgressFixture : public ::testing::Test
{
protected:
    // The page's dialog items.
    static constexpr int kOk = 1, kCancel = 2, kYes = 1051, kNo = 1052, kOverall = 1117, kItemBar = 1278,
                         kItemCaption = 1280, kMessage = 1124, kOnlyErrors = 1134;

    void SetUp() override
    {
        // The popup's countdown is static and outlives every fixture, so a value left by an
        // earlier test would otherwise carry over.
        PopupRetryControl::ResetCountdown();
        mView = std::make_unique<PROGRESS_VIEW>();
        // The index is the view's control slot and the value its dialog id. The loop bound is
        // written by hand and must follow the length of this list.
        const int ids[] = {kOk, kCancel, kYes, kNo, kOverall, kItemBar, kItemCaption, kMessage, kOnlyErrors};
        for (int i = 0; i < 9; ++i)
            mView->SetControlId(i, ids[i]);
        mPage = new InstallProgressControl(mView.get(), &mPort);
        mPage->RegisterItemIDs();
        mPage->OnViewCreated();
        mPage->OnTimer(InstallProgressControl::TIMER_START);
    }

    static DATA_PROGRESS Progress(const char16_t* operation, const char16_t* file, uint64_t done,
                                  uint64_t total)
    {
        DATA_PROGRESS p;
        p.SetOperationText(operation);
        p.SetFileName(file);
        p.curr_completed = UINT64_PAIR::From(done);
        p.itemTotal = UINT64_PAIR::From(total);
        return p;
    }
    // Progress defaults to 0 of 0 and the name to "Europe", so a test about status codes can leave
    // them out.
    static INSTALL_STEP_REPORT Step(uint32_t handle, uint32_t code, uint32_t target, const ZEVSTATUS& status,
                                    uint64_t done = 0, uint64_t total = 0, const char16_t* name = u"Europe")
    {
        INSTALL_STEP_REPORT r;
        r.handle = handle;
        r.stepCode = code;
        r.targetKind = target;
        r.status = status;
        r.current = UINT64_PAIR::From(done);
        r.total = UINT64_PAIR::From(total);
        r.name = WSTRING(name);
        return r;
    }
    static ZEVSTATUS Ok() { return ZEVSTATUS_FromTransferResult(0); }
    // Passing 0 would build the same status as Ok(), so a failure needs a nonzero result.
    static ZEVSTATUS Fail(uint32_t result = 1) { return ZEVSTATUS_FromTransferResult(result); }

    // The handler receives its own heap copy, which the fixture doesn't delete. The caller may
    // therefore pass a temporary or change and reuse its object.
    void Feed(const DATA_PROGRESS& p) { mPage->OnDataProgress(new DATA_PROGRESS(p)); }
    void Report(const INSTALL_STEP_REPORT& r) { mPage->OnInstallError(new INSTALL_STEP_REPORT(r)); }

    // Declared before mView so that it is destroyed after it: the view takes the page down with
    // it, and the page holds a pointer to this port.
    TEST_PROGRESS_PORT mPort;
    std::unique_ptr<PROGRESS_VIEW> mView;
    InstallProgressControl* mPage = nullptr; // owned by the view
};
