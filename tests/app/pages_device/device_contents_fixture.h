// The device-contents page on the real install model with a scripted install
// manager (items, sizes and rounds from the test), a page port whose answers
// the test sets and whose calls it records, a recording view, and a UI-thread
// queue the test drains. Events reach the page through the back end's hub from
// a producer thread, as the back end delivers them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../install_model/model_fixture.h"
#include "event_script.h"
#include "pages/device/device_contents_control.h"
#include "pages/device/package_row.h"
#include "recording_view.h"

// A test fills the fakes with records and answers, then fires an event script at the page. The
// fixture's settling loop alternates between background jobs, the UI queue and the page's own
// events until the effects show up in the recording view and the port. The manager announces a
// finished collection or size calculation by firing an event, and that event moves the model and
// page on. Its calculation count and sizes are guarded by a lock because jobs use them from other
// threads; the records and flags have no lock, so set them before the events run.
class PAGE_INSTALL_MANAGER final : public IInstallManager
{
public:
    // Without renew the pointers lead straight into records, so a test can change an item the
    // model already holds. With renew they lead into the copies owned by held. Three records give
    // three pointers and a word of 3 either way.
    void GetInstallItems(std::vector<INSTALL_ITEM*>& items, uint32_t* word, bool) override
    {
        items.clear();
        if (renew)
        {
            // As the back end: each collection's records are fresh copies, and
            // the previous ones end here unless someone holds them.
            auto set = std::make_shared<std::vector<std::unique_ptr<INSTALL_ITEM>>>();
            for (auto& item : records)
                set->push_back(std::make_unique<INSTALL_ITEM>(*item));
            for (auto& item : *set)
                items.push_back(item.get());
            held = set;
        }
        else
        {
            for (auto& item : records)
                items.push_back(item.get());
        }
        if (word != nullptr)
            *word = uint32_t(items.size());
        // Fired once items and word are complete but before the call returns. afterReady then lets
        // a test act in the gap between the event and the caller getting its list back.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ITEMS_READY, 0, nullptr);
        if (afterReady)
            afterReady();
    }
    // Shares ownership of the last copied set, so a caller that keeps the result keeps its item
    // pointers valid across the next collection. It is empty until a collection has run with renew
    // set; plain records belong to the manager and need no holding.
    std::shared_ptr<const void> HoldInstallItems() override { return held; }
    void Prepare(int) override {}
    void PrepareRegions() override {}
    void CalculateSizes(const std::vector<INSTALL_ITEM*>&) override
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            ++calculations;
        }
        // The lock is released before this call. The mutex is not recursive, so a receiver running
        // inside the call and asking for the sizes would otherwise block forever.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_SPACE_CALCULATED, 0, nullptr);
    }
    void GetSizes(std::list<_DRIVESIZEDETAILS>& out) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        out = sizes;
    }
    uint64_t GetReservedSize() override { return 0; }
    int64_t StartInstall(const std::vector<INSTALL_ITEM*>&, bool) override { return 1; }
    void PauseInstall(bool) override {}
    void CancelInstall() override {}
    const REGION_OUTLINES* GetRegionDefinitions() override { return nullptr; }
    bool IsMultiRoundInstall() override { return multiRound; }
    bool IsFirstRoundPending() override { return firstRoundPending; }
    bool IsSystemUpdateOnly() override { return systemOnly; }

    int Calculations()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return calculations;
    }
    // Replaces the whole list, with only the name set in each entry. No event is fired, so the
    // page sees the new sizes only when something next asks for them.
    void SetSizes(const std::vector<std::u16string>& names)
    {
        std::lock_guard<std::mutex> lock(mLock);
        sizes.clear();
        for (const std::u16string& name : names)
        {
            _DRIVESIZEDETAILS storage;
            storage.name = name;
            sizes.push_back(storage);
        }
    }

    // Held by unique_ptr so that an item's address survives growth of the vector; pointers
    // returned by Add or handed out by a collection depend on that.
    std::vector<std::unique_ptr<INSTALL_ITEM>> records;
    // Each collection hands out copies of the records, held as the last set.
    bool renew = false;
    std::shared_ptr<std::vector<std::unique_ptr<INSTALL_ITEM>>> held;
    // Runs on the collection's thread after the ready event, before the call returns.
    std::function<void()> afterReady;
    bool multiRound = false;
    bool firstRoundPending = false;
    bool systemOnly = false;

private:
    std::mutex mLock;
    int calculations = 0;
    std::list<_DRIVESIZEDETAILS> sizes;
};

// Reports no state for any package and leaves the software map as the caller passed it.
class NO_PACKAGE_STATES final : public IPackageStateManager
{
public:
    bool IsInstallInProgress() override { return false; }
    void CancelInstall() override {}
    void DumpPackageList(int) override {}
    PACKAGE_STATE* GetPackageState(uint32_t) override { return nullptr; }
    void GetDeviceSoftwares(std::map<std::u16string, DEVICE_SOFTWARE>&) override {}
};

// Translates as the model's scripted port does ("[key]"), so labels agree.
class TEST_PAGE_PORT final : public DEVICE_PAGE_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return u"[" + key + u"]"; }
    // An entry in config wins, then loginRequired answers for its one key, and the caller's
    // default covers the rest. With loginRequired true, a config entry of false for that key still
    // gives false.
    bool GetConfigBool(const char*, const char* key, bool def) override
    {
        if (auto it = config.find(key); it != config.end())
            return it->second;
        return std::string(key) == "disableinstall_withoutlogin" ? loginRequired : def;
    }
    COLORREF GetSkinColor(const char*, COLORREF def) override { return def; }
    // Widens the key one byte at a time, which suits ASCII keys: "map" gives "skin/map.png". The
    // second argument is ignored.
    std::u16string GetImagePath(const char* key, const char16_t*) override
    {
        return u"skin/" + std::u16string(key, key + std::char_traits<char>::length(key)) + u".png";
    }
    int GetIconTypeIdx(const std::u16string& type) override { return type == u"x-map" ? 3 : -1; }
    bool GetDeviceConnected() override { return true; }
    void FireEvent(uint32_t id, intptr_t first) override { fired.push_back({id, first}); }
    // Takes ownership of the request and frees it at once, so a test can check the id and list but
    // must not touch the request afterwards. A null request is fine.
    void QueuePopup(uint32_t id, int list, ROOTSW_UPDATE_REQUEST* request) override
    {
        popups.push_back({id, list});
        delete request;
    }
    void SwitchToView(int view, bool) override { views.push_back(view); }
    // Fills just these two fields; the others keep whatever the caller put there.
    ZEVSTATUS GetDevice(DEVICE_INFO& device) override
    {
        device.pendingContent = pendingContent;
        device.kind = deviceKind;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    // Keeps the completion without running it, so a refresh stays pending until the test completes
    // it from refreshes. The port owns it from here on.
    void RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion) override
    {
        refreshes.emplace_back(completion);
    }
    void DetachDeviceVolume() override { ++detaches; }
    void ListDeviceContentFlat() override { ++listings; }
    void StartJob(int job) override { jobs.push_back(job); }
    std::u16string GetSystemUpdateText(int kind, int spaceKind) override { return u"system update"; }
    std::u16string GetUpdateFinishedText() override { return u"finished"; }
    std::u16string GetPostInstallInstruction() override { return u"post install"; }

    int Fired(uint32_t id, intptr_t first) const
    {
        return int(std::count(fired.begin(), fired.end(), std::pair<uint32_t, intptr_t>(id, first)));
    }

    bool loginRequired = false;
    bool pendingContent = false;
    int32_t deviceKind = 0;
    std::map<std::string, bool> config; // configuration answers by key
    std::vector<std::pair<uint32_t, intptr_t>> fired;
    std::vector<std::pair<uint32_t, int>> popups;
    std::vector<int> views;
    std::vector<std::unique_ptr<ZEV_COMPLETION_FUNCTOR>> refreshes;
    std::vector<int> jobs;
    int detaches = 0;
    int listings = 0;
};

class DeviceContentsFixture : public ::testing::Test
{
protected:
    // Logical item i is dialog item 1000 + i in the recording view.
    static constexpr int kInstall = 1000, kMore = 1001, kSystemUpdates = 1003, kInfo = 1004, kNoFit = 1005,
                         kStatus = 1006, kRegionList = 1008, kPackageList = 1009, kNoFitPicture = 1012,
                         kBrowse = 1015, kDetailsTitle = 1016;

    void SetUp() override
    {
        // The queue comes first so that calls posted while the model and page are being built
        // already land in it. Item ids are registered before the page hears that its view exists.
        SetUiThreadQueue(&mQueue);
        mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mModelPort);
        mModel->SetSpaceResultTimeout(200);
        mView = std::make_unique<RECORDING_VIEW>();
        mPage = new DeviceContentsControl(mView.get(), &mPort);
        mPage->RegisterItemIDs();
        mPage->OnViewCreated();
    }
    void TearDown() override
    {
        // Settling uses mPage, so it must come before the view goes. The second wait and drain let
        // leftover work finish while the model still exists, and the queue is detached last.
        Settle();
        mView.reset(); // deletes the page
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        mQueue.Drain();
        mModel.reset();
        SetUiThreadQueue(nullptr);
    }

    // Handles count up from 1, and the third call makes "item3", shown as "Item 3"; the single
    // digit limits this naming to nine items. current is an index into the two versions: 0 leaves
    // an update available, 1 is up to date. The result points to the manager's own record, so
    // under renew a later change to it shows only in the next collection.
    INSTALL_ITEM* Add(uint32_t region, int32_t current, bool system = false)
    {
        auto item = std::make_unique<INSTALL_ITEM>();
        item->handle = mManager.records.size() + 1;
        item->region_key = region;
        item->raw_name = item->name = item->removal_key =
            u"item" + std::u16string(1, char16_t(u'0' + item->handle));
        item->display_name = u"Item " + std::u16string(1, char16_t(u'0' + item->handle));
        item->category = u"maps";
        item->content_type = u"x-map";
        item->versions = {Version(0, 1, 10), Version(1, 1, 20)};
        item->current_version = current;
        item->is_system = system;
        mManager.records.push_back(std::move(item));
        return mManager.records.back().get();
    }

    // Lets every job end and every posted call and queued event run.
    void Settle()
    {
        // One pass is not enough, because a job may post a call, the call may queue an event, and
        // the event may start another job. Five rounds bound such a chain, and a longer one would
        // be left unfinished.
        for (int round = 0; round < 5; ++round)
        {
            CBackgroundJobs::GetInstance().WaitForIdle(10000);
            mQueue.Drain();
            mPage->ProcessEvents();
        }
    }
    void Run(const EVENT_SCRIPT& script)
    {
        script.Run(*mPage);
        Settle();
    }

    // The events that let the page validate, with a region table of the keys.
    EVENT_SCRIPT GateEvents(std::vector<uint32_t> keys = {1, 2})
    {
        EVENT_SCRIPT script;
        REGION_TABLE table;
        for (uint32_t key : keys)
            table.regions[key] = {key, u"Region " + std::u16string(1, char16_t(u'0' + key)), u""};
        // The payloads go through Keep because the local table and the temporary list end before
        // the events are delivered.
        script.Add(ZEV_EVENT_DEVICE_CONNECTED)
            .Add(ZEV_EVENT_DEVICE_CONTENT_CHANGED)
            .Add(ZEV_EVENT_ITEMS_CHANGED, script.Keep(table))
            .Add(ZEV_EVENT_900087)
            .Add(ZEV_EVENT_EXPIRED_CONTENT, script.Keep(ZEV_EXPIRED_CONTENT_LIST{}))
            .Add(ZEV_EVENT_900100);
        return script;
    }
    bool Validated() const
    {
        // 1006 is kStatus, and the brackets come from TranslateText. The whole record is searched,
        // so this stays true after a later status text replaces this one.
        return Has("SetItemText(1006, \"[Validating device content. Please wait...]\")");
    }
    bool Has(const std::string& line) const
    {
        const auto& calls = mView->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    // The last EnableItem of a dialog item: 1 enabled, 0 disabled, -1 never.
    int LastEnable(int item) const
    {
        int state = -1;
        for (const std::string& line : mView->CallsOf("EnableItem"))
        {
            // Compares the complete call text and lets later calls overwrite earlier ones: (1000,
            // false) followed by (1000, true) gives 1 for item 1000.
            if (line == "EnableItem(" + std::to_string(item) + ", true)")
                state = 1;
            else if (line == "EnableItem(" + std::to_string(item) + ", false)")
                state = 0;
        }
        return state;
    }
    // Same scan as LastEnable: 1 shown, 0 hidden, -1 if the page never touched the item's
    // visibility.
    int LastShow(int item) const
    {
        int state = -1;
        for (const std::string& line : mView->CallsOf("ShowItem"))
        {
            if (line == "ShowItem(" + std::to_string(item) + ", true)")
                state = 1;
            else if (line == "ShowItem(" + std::to_string(item) + ", false)")
                state = 0;
        }
        return state;
    }
    // Gives the whole recorded call rather than the bare title, or an empty string if no title was
    // set.
    std::string LastTitle() const
    {
        auto titles = mView->CallsOf("SetTitleText");
        return titles.empty() ? std::string() : titles.back();
    }

    // The fakes are declared ahead of the model and view that hold pointers to them, so they are
    // destroyed after both.
    PAGE_INSTALL_MANAGER mManager;
    NO_PACKAGE_STATES mStates;
    SCRIPTED_PORT mModelPort;
    TEST_UI_QUEUE mQueue;
    TEST_PAGE_PORT mPort;
    std::unique_ptr<CInstallData> mModel;
    std::unique_ptr<RECORDING_VIEW> mView;
    // Owned by the view, so it dangles once TearDown has reset mView.
    DeviceContentsControl* mPage = nullptr;
};
