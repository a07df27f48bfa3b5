// The popups' controllers against a recording view and a scripted popup port:
// the port records what was fired, stored and uploaded and answers as the
// test sets; fired events also travel the back end's hub, so a controller
// sees its own events when the test drains it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "backend/zevr_events.h"
#include "baselib/records/zevobject.h"
#include "pages/popups/popup_port.h"
#include "recording_view.h"
#include "temp_dir.h"

// Stands in for the popup port: calls are recorded in order and the answers come from public
// fields a test sets beforehand. mLock guards fired, cacheClears, chosen and languages inside the
// methods; the other fields are touched without it.
class TEST_POPUP_PORT final : public POPUP_PORT
{
public:
    // The brackets mark text that went through translation: "Close" comes back as "[Close]", so an
    // expected "[Close]" fails if a controller shows the raw key.
    std::u16string TranslateText(const std::u16string& key) override { return u"[" + key + u"]"; }
    void FireEvent(uint32_t id, intptr_t first) override
    {
        {
            // The inner scope releases mLock before the event goes to the hub. std::mutex is not
            // recursive, so a receiver calling back into the port on this thread would deadlock if
            // it were still held.
            std::lock_guard guard(mLock);
            fired.push_back({id, first});
        }
        ZEVR_FireEvent(nullptr, id, first, nullptr);
    }
    void SetUrlToOpen(const std::u16string& url) override { urls.push_back(url); }
    bool HasLinkOpener() override { return linkOpener; }
    void OpenInBrowser(const std::u16string& url) override { browsed.push_back(url); }
    std::vector<LANGUAGE_CHOICE> GetLanguages() override
    {
        std::lock_guard guard(mLock);
        return languages;
    }
    void SetLanguage(int lcid) override
    {
        std::lock_guard guard(mLock);
        chosen.push_back(lcid);
        // An lcid that matches no entry leaves every language inactive.
        for (LANGUAGE_CHOICE& choice : languages)
            choice.active = choice.lcid == lcid;
    }
    void ClearTranslationCache() override
    {
        std::lock_guard guard(mLock);
        ++cacheClears;
    }
    std::u16string GetLicencePath(const std::u16string& file) override
    {
        // Each UTF-16 unit is narrowed to one char and widened again below, so file name and
        // directory must be plain ASCII.
        const std::string name(file.begin(), file.end());
        const std::string path = (licenceDir / name).string();
        return std::u16string(path.begin(), path.end());
    }
    std::u16string GetProductVersion() override { return u"2.0.0.1"; }
    std::u16string GetConfigVersionText() override { return u"3.4d"; }
    bool GetServiceUrl(std::u16string& url) override
    {
        // On failure url keeps what the caller had in it. The same switch makes GetHelpUrl answer
        // with an empty text.
        if (!serviceReadable)
            return false;
        url = u"http://127.0.0.1:8080/";
        return true;
    }
    std::u16string GetSessionServerUrl() override { return sessionUrl; }
    std::u16string GetHelpUrl() override
    {
        return serviceReadable ? u"http://127.0.0.1:8080/shop/help" : u"";
    }
    bool IsSelfUpdateFound() override { return updateFound; }
    bool GetConfigBool(const char*, const char* key, bool def) override
    {
        // Just this one key is scripted; another key gets the caller's own default back.
        return std::string(key) == "show_server_url" ? showServerUrl : def;
    }
    bool UploadErrorReport(const ZEVSTATUS* status, const std::u16string& notes) override
    {
        // The attempt is recorded even when the answer is a failure. The status is kept as a
        // pointer, so it must outlive the test's last look at it.
        uploads.push_back({status, notes});
        return uploadSucceeds;
    }
    int ShowMessageBox(int severity, const std::u16string& title, const std::u16string& text, int) override
    {
        boxes.push_back(std::to_string(severity) + " " + RecordText(title) + " " + RecordText(text));
        return 1;
    }
    void SaveSkinForSelfUpdate() override { ++skinSaves; }
    std::u16string FormatSize(int64_t bytes, int) override
    {
        const std::string text = std::to_string(bytes) + " B";
        return std::u16string(text.begin(), text.end());
    }

    DATETYPE GetToday() override { return today; }
    bool GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object, int flags) override
    {
        // Recorded before the lookup, so a fetch of an unknown handle counts too. Such a miss
        // zeroes the handle and leaves the object's other fields as they were.
        fetches.push_back({handle, flags});
        const auto it = objects.find(handle);
        if (it == objects.end())
        {
            object.handle = 0;
            return false;
        }
        object = it->second;
        return true;
    }
    bool ClearDeviceObject(uint32_t handle) override
    {
        cleared.push_back(handle);
        // Erasing by key gives the number removed: true the first time, false for a repeated or
        // unknown handle.
        return objects.erase(handle) != 0;
    }
    void CloseObject(uint32_t handle) override { closed.push_back(handle); }
    std::u16string GetContentDisplayName(const _ZEVROBJECT& object) override
    {
        return u"display " + object.GetPropertyString(260, u"?");
    }
    std::u16string GetStatusHistory() override { return history; }

    std::vector<std::pair<uint32_t, intptr_t>> Fired()
    {
        // The caller gets a copy made under the lock and can walk it while further events are
        // fired.
        std::lock_guard guard(mLock);
        return fired;
    }
    int CacheClears()
    {
        std::lock_guard guard(mLock);
        return cacheClears;
    }

    std::vector<LANGUAGE_CHOICE> languages;
    std::vector<int> chosen;
    std::filesystem::path licenceDir;
    std::vector<std::u16string> urls;
    bool linkOpener = true; // the side bar is up
    std::vector<std::u16string> browsed;
    std::u16string sessionUrl = u"https://service.example/";
    bool serviceReadable = true;
    bool updateFound = false;
    bool showServerUrl = true;
    bool uploadSucceeds = true;
    std::vector<std::pair<const ZEVSTATUS*, std::u16string>> uploads;
    std::vector<std::string> boxes;
    int skinSaves = 0;
    // A fixed day keeps date checks repeatable: 17 March 2024 is exactly 90 days before it,
    // whatever the real date.
    DATETYPE today{2024, 6, 15};
    std::map<uint32_t, _ZEVROBJECT> objects; // what the device holds, by handle
    std::vector<std::pair<uint32_t, int>> fetches;
    std::vector<uint32_t> cleared;
    std::vector<uint32_t> closed;
    std::u16string history;

private:
    std::mutex mLock;
    std::vector<std::pair<uint32_t, intptr_t>> fired;
    int cacheClears = 0;
};

// Installs the port around each test and owns the view, which in turn deletes the controller built
// on it. A test makes the view first, then creates its controller on it with new and never deletes
// it.
class PopupFixture : public ::testing::Test
{
protected:
    void SetUp() override { SetPopupPort(&mPort); }
    void TearDown() override
    {
        // The view goes while the port is still installed, so a controller's destructor can still
        // reach it. The pointer is cleared afterwards because mPort dies with the fixture.
        mView.reset(); // deletes the controller
        SetPopupPort(nullptr);
    }
    // Makes the view with the dialog ids of a popup's logical items.
    RECORDING_VIEW& MakeView(const std::vector<std::pair<int, int>>& ids)
    {
        // Replacing the view destroys the former one with its controller, so references to either
        // dangle from here. The new view starts with an empty call list.
        mView = std::make_unique<RECORDING_VIEW>();
        for (const auto& [index, id] : ids)
            mView->SetControlId(index, id);
        return *mView;
    }
    bool Has(const std::string& line) const
    {
        const auto& calls = mView->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    // How many calls begin with prefix.
    size_t CountPrefix(const std::string& prefix) const
    {
        size_t count = 0;
        // A line shorter than the prefix does not match. "EndView" counts both EndView(0) and
        // EndView(1).
        for (const std::string& line : mView->Calls())
            count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }
    // The index of a line among the calls, or -1.
    int IndexOf(const std::string& line) const
    {
        const auto& calls = mView->Calls();
        const auto it = std::find(calls.begin(), calls.end(), line);
        // The first match counts: a line recorded twice gives the earlier index.
        return it == calls.end() ? -1 : int(it - calls.begin());
    }

    TEST_POPUP_PORT mPort;
    std::unique_ptr<RECORDING_VIEW> mView;
};
