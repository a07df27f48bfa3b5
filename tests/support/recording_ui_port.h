// A UI port of the test's own: records every call the back-end controller
// makes of the windows, answers message boxes from a script, and keeps the
// work posted to the UI thread until the test runs it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/ui_port.h"

// What the last two flags of ShowMessage were is not kept, so a test cannot tell from a record
// whether a box would close on disconnect.
struct RECORDED_MESSAGE
{
    int severity = 0;
    std::u16string caption;
    std::u16string text;
    int buttonMask = 0;
};

// The port is the program's current one from its construction to its destruction. Ports may be
// nested, but must then go in reverse order, since each puts back the port it found.
class RECORDING_UI_PORT final : public IUiPort
{
public:
    RECORDING_UI_PORT() : mPrevious(SetUiPort(this)) {}
    ~RECORDING_UI_PORT() override { SetUiPort(mPrevious); }

    // Answers of the next message boxes, in order; without one a box gets its
    // first button.
    void QueueAnswer(int button)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mAnswers.push_back(button);
    }
    void SetEulaAnswer(int answer) { mEulaAnswer = answer; }

    // Hands out a copy made under the lock, so a test can walk the list while other threads still
    // add to it.
    std::vector<RECORDED_MESSAGE> Messages()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mMessages;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mCalls;
    }
    std::vector<std::u16string> Skins()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mSkins;
    }
    size_t PostedCount()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mPosted.size();
    }
    // Runs what was posted so far, as the UI thread would.
    void RunPosted()
    {
        // The queue is swapped out under the lock and run without it. Work may therefore call back
        // into this port, which would otherwise deadlock on the non-recursive mutex. Work posted
        // meanwhile waits for the next call: if one of three jobs posts a fourth, three run and
        // PostedCount gives 1.
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard<std::mutex> lock(mLock);
            posted.swap(mPosted);
        }
        for (auto& work : posted)
            work();
    }

    int ShowMessage(int severity, const std::u16string& caption, const std::u16string& text, int buttonMask,
                    bool, bool) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mMessages.push_back({severity, caption, text, buttonMask});
        mCalls.push_back("ShowMessage");
        if (!mAnswers.empty())
        {
            // A queued answer is returned as it is, even when its button is not in buttonMask.
            const int answer = mAnswers.front();
            mAnswers.pop_front();
            return answer;
        }
        // The first button is the lowest set bit of the mask: 6 (binary 110) gives 2. An empty
        // mask gives 1.
        return buttonMask == 0 ? 1 : (buttonMask & -buttonMask);
    }
    int ShowMessageWithCheckbox(int severity, const std::u16string& caption, const std::u16string& text,
                                int buttonMask, bool closeOnDisconnect, const std::u16string&, bool& checked,
                                const std::vector<std::pair<int, std::u16string>>&) override
    {
        // The box is always reported as unticked. The rest goes through ShowMessage, so the call
        // is recorded under that name and takes its answer from the same queue.
        checked = false;
        return ShowMessage(severity, caption, text, buttonMask, false, closeOnDisconnect);
    }
    int ShowEula(int) override
    {
        Record("ShowEula");
        return mEulaAnswer;
    }
    // Leaves no entry in Calls; tests see posted work through PostedCount.
    void PostToUiThread(std::function<void()> work) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mPosted.push_back(std::move(work));
    }
    void SwitchSkin(const std::u16string& skin) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mSkins.push_back(skin);
        mCalls.push_back("SwitchSkin");
    }
    void ShowServerBanner(const std::u16string& url) override
    {
        // Record takes mLock itself, so it has to finish before the guard below locks the same
        // mutex.
        Record("ShowServerBanner");
        std::lock_guard<std::mutex> lock(mLock);
        mBanner = url;
    }
    void SetDocumentTitle(const std::u16string& title) override
    {
        Record("SetDocumentTitle");
        std::lock_guard<std::mutex> lock(mLock);
        mTitle = title;
    }
    void SetWaitCursor(bool wait) override { Record(wait ? "SetWaitCursor(1)" : "SetWaitCursor(0)"); }
    void EnableMainWindow(bool enable) override
    {
        Record(enable ? "EnableMainWindow(1)" : "EnableMainWindow(0)");
    }
    void ShowStatusBar(bool show) override { Record(show ? "ShowStatusBar(1)" : "ShowStatusBar(0)"); }
    // Counts nesting: after true, true, false the count is 1 and a modal window still counts as
    // running.
    void SetModalRunning(bool running) override { mModal += running ? 1 : -1; }
    bool IsModalRunning() override { return mModal > 0; }
    bool IsCloseRequested() override { return false; }

    std::u16string Title()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mTitle;
    }
    std::u16string Banner()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mBanner;
    }

private:
    void Record(const char* call)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mCalls.push_back(call);
    }

    IUiPort* mPrevious;
    std::mutex mLock;
    std::deque<int> mAnswers;
    std::vector<RECORDED_MESSAGE> mMessages;
    std::vector<std::string> mCalls;
    std::vector<std::u16string> mSkins;
    std::deque<std::function<void()>> mPosted;
    std::u16string mTitle;
    std::u16string mBanner;
    int mEulaAnswer = 0;
    int mModal = 0;
};
