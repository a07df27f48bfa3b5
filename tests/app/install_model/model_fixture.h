// Test doubles of the install model's surroundings: an install manager that
// hands out the test's own items, a port whose translations differ from their
// keys (so a rule comparing untranslated keys fails) with scripted question
// answers, and a UI-thread queue the test drains itself.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "backend/zevr.h"
#include "baselib/debugtools/assert.h"
#include "baselib/callbacks/ui_thread_queue.h"
#include "install_model/background_jobs.h"
#include "install_model/install_data.h"

// Keeps the items a test adds and lends them to the model as bare pointers, while recording what
// the model asks for. Through ModelFixture a test calls Add to fill records, then Build makes the
// model collect from them and drains the queue so that the result is taken over. Calculations may
// come from a job thread while the test polls their count, so that list is locked. The other
// recorded fields have no lock and are read once the call or job that writes them has ended.
class FAKE_INSTALL_MANAGER final : public IInstallManager
{
public:
    void GetInstallItems(std::vector<INSTALL_ITEM*>& items, uint32_t* word, bool maintenance) override
    {
        lastMaintenance = maintenance;
        items.clear();
        for (auto& item : records)
            items.push_back(item.get());
        if (word != nullptr)
            *word = uint32_t(items.size());
        // Fired last and on the calling thread, so a handler that runs at once finds the list and
        // the count already filled.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ITEMS_READY, 0, nullptr);
    }
    void Prepare(int) override { ++prepared; }
    void PrepareRegions() override { ++regionsPrepared; }
    void CalculateSizes(const std::vector<INSTALL_ITEM*>& items) override
    {
        // The actions are copied on entry, so the record shows the choices the calculation started
        // with even if whileCalculating lets them change.
        std::vector<uint32_t> actions;
        for (const INSTALL_ITEM* item : items)
            actions.push_back(item->action);
        {
            // The lock ends before whileCalculating runs. That hook may block for seconds, and
            // CalculationCount would then block the test thread too.
            std::lock_guard<std::mutex> lock(mLock);
            calculations.push_back(actions);
        }
        if (whileCalculating)
            whileCalculating(items);
        ZEVR_FireEvent(nullptr, ZEV_EVENT_SPACE_CALCULATED, 0, nullptr);
    }
    void GetSizes(std::list<_DRIVESIZEDETAILS>& out) override { out = sizes; }
    uint64_t GetReservedSize() override { return reservedSize; }
    int64_t StartInstall(const std::vector<INSTALL_ITEM*>&, bool transferRemoved) override
    {
        installs.push_back(transferRemoved);
        return 1;
    }
    void PauseInstall(bool) override {}
    void CancelInstall() override {}
    const REGION_OUTLINES* GetRegionDefinitions() override { return definitions; }
    bool IsMultiRoundInstall() override { return multiRound; }
    bool IsFirstRoundPending() override { return multiRound; }
    bool IsSystemUpdateOnly() override { return systemOnly; }

    size_t CalculationCount()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return calculations.size();
    }

    std::vector<std::unique_ptr<INSTALL_ITEM>> records;
    // One entry per calculation, holding the item actions in the order the items were passed.
    // Guarded by mLock.
    std::vector<std::vector<uint32_t>> calculations;
    // Runs inside the calculation, on its thread (a slow back end).
    std::function<void(const std::vector<INSTALL_ITEM*>&)> whileCalculating;
    std::vector<bool> installs;
    // One default entry, so a test can tell a fetched result (size 1) from a list left empty.
    std::list<_DRIVESIZEDETAILS> sizes = {_DRIVESIZEDETAILS{}}; // what GetSizes answers
    uint64_t reservedSize = 0;                                   // what GetReservedSize answers
    const REGION_OUTLINES* definitions = nullptr;
    bool multiRound = false;
    bool systemOnly = false;
    bool lastMaintenance = false;
    int prepared = 0;
    int regionsPrepared = 0;

private:
    std::mutex mLock;
};

// Translations are "<key>" marked as translated; question answers come from a
// script, and every question asked is kept.
class SCRIPTED_PORT final : public INSTALL_MODEL_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override
    {
        // With translate on, "Keep" becomes "[Keep]". Tests build the same text through
        // ModelFixture::L.
        return translate ? u"[" + key + u"]" : key;
    }
    bool IsRemovableItem(const std::u16string& removalKey) override
    {
        if (backendRemovable)
            return INSTALL_MODEL_PORT::IsRemovableItem(removalKey);
        // Everything is removable unless its key is listed in fixed.
        return fixed.count(removalKey) == 0;
    }
    uint32_t ReadUserSetting(const char16_t* name, uint32_t def) override
    {
        auto it = settings.find(name);
        return it != settings.end() ? it->second : def;
    }
    int ShowQuestionMessage(const std::u16string& caption, const std::u16string&) override
    {
        // Recorded before the script is looked at, so a question without a scripted answer, which
        // gets 0, still shows up in asked.
        asked.push_back(caption);
        if (answers.empty())
            return 0;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    bool translate = true;
    bool backendRemovable = false;  // ask the back end instead of the set below
    std::set<std::u16string> fixed; // removal keys the back end keeps
    std::map<std::u16string, uint32_t> settings;
    std::deque<int> answers;
    std::vector<std::u16string> asked;
};

class TEST_UI_QUEUE final : public UI_THREAD_QUEUE
{
public:
    void Post(UI_THREAD_CALL call) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mCalls.push_back(std::move(call));
    }
    // Runs what was posted (and what that posts) on the calling thread.
    int Drain()
    {
        int ran = 0;
        for (;;)
        {
            UI_THREAD_CALL call;
            {
                // Held only to take one call off the queue. The call runs unlocked because it may
                // Post again, and locking this non-recursive mutex twice on one thread would
                // deadlock.
                std::lock_guard<std::mutex> lock(mLock);
                // The only way out, so calls posted by other calls are run and counted too: one
                // call that posts a second gives 2.
                if (mCalls.empty())
                    return ran;
                call = std::move(mCalls.front());
                mCalls.pop_front();
            }
            call();
            ++ran;
        }
    }

private:
    std::mutex mLock;
    std::deque<UI_THREAD_CALL> mCalls;
};

// The failed checks of the install model among those captured (the shell's
// checks, such as a missing localisation, are not the model's).
inline int InstallModelChecks(const ASSERTION_CAPTURE& capture)
{
    int count = 0;
    // Matches on the text of the entry, so it counts each one that mentions the install_model/
    // directory, wherever in the entry that stands.
    for (const std::string& entry : capture.Entries())
        count += entry.find("install_model/") != std::string::npos ? 1 : 0;
    return count;
}

// Builders of items and versions, oldest version first.
inline VERSION_DEF Version(uint32_t index, uint32_t contentId, int64_t timestamp, uint64_t size = 100,
                           bool skip = false, std::list<std::u16string> packages = {})
{
    VERSION_DEF version;
    version.m_index = index;
    version.m_contentID = contentId;
    version.m_timestamp = timestamp;
    version.m_size = size;
    version.m_skip = skip;
    // Must be read before the move on the next line, which may leave packages empty.
    version.m_packageFlag = !packages.empty();
    version.packageNames = std::move(packages);
    // The label has a single digit, so index must stay within 0 to 9: 1 gives "v1", but 10 would
    // give "v:".
    version.m_label = u"v" + std::u16string(1, char16_t(u'0' + index));
    return version;
}

// Makes new records for every collection and frees the ones before, as the
// back end does.
class RENEWING_INSTALL_MANAGER final : public IInstallManager
{
public:
    struct OFFER
    {
        std::u16string id;
        uint32_t region;
    };
    using RECORDS = std::vector<std::unique_ptr<INSTALL_ITEM>>;

    void GetInstallItems(std::vector<INSTALL_ITEM*>& items, uint32_t* word, bool) override
    {
        // The new set is built beside the old one, which stays alive until mRecords is replaced
        // below.
        auto records = std::make_shared<RECORDS>();
        for (const OFFER& offer : offers)
        {
            auto item = std::make_unique<INSTALL_ITEM>();
            // Handles start at 1 and restart with each collection, so the same handle can name
            // different records in two collections.
            item->handle = records->size() + 1;
            item->region_key = offer.region;
            item->raw_name = item->name = item->removal_key = offer.id;
            item->category = u"maps";
            item->content_type = u"x-map";
            item->versions = {Version(0, 1, 10), Version(1, 1, 20)};
            item->current_version = 0; // on the device, an update offered
            records->push_back(std::move(item));
        }
        items.clear();
        for (auto& item : *records)
            items.push_back(item.get());
        if (word != nullptr)
            *word = uint32_t(items.size());
        // The records of the previous collection end here, unless held.
        mRecords = records;
        // Comes after mRecords is replaced, so a handler calling HoldInstallItems gets the set
        // just handed out.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_ITEMS_READY, 0, nullptr);
    }
    // Shares ownership of the whole set: its item pointers stay valid while the caller keeps the
    // result, even after a later collection.
    std::shared_ptr<const void> HoldInstallItems() override { return mRecords; }
    void Prepare(int) override {}
    void PrepareRegions() override {}
    void CalculateSizes(const std::vector<INSTALL_ITEM*>&) override {}
    void GetSizes(std::list<_DRIVESIZEDETAILS>&) override {}
    uint64_t GetReservedSize() override { return 0; }
    int64_t StartInstall(const std::vector<INSTALL_ITEM*>&, bool) override { return 0; }
    void PauseInstall(bool) override {}
    void CancelInstall() override {}
    const REGION_OUTLINES* GetRegionDefinitions() override { return nullptr; }
    bool IsMultiRoundInstall() override { return false; }
    bool IsFirstRoundPending() override { return false; }
    bool IsSystemUpdateOnly() override { return false; }

    // The records of the last collection, to see when they end.
    std::weak_ptr<const void> Newest() const { return mRecords; }

    std::vector<OFFER> offers;

private:
    std::shared_ptr<RECORDS> mRecords;
};

// Filled by position: ITEM_SETUP{u"b", 2} is an item of region 2 that is not on the device and has
// two versions.
struct ITEM_SETUP
{
    std::u16string id;
    uint32_t region = 1;
    // An index into versions, or -1 when the device has none. With the default versions, 0 leaves
    // version 1 as an update and 1 is the newest.
    int32_t current = -1; // the device's version index
    std::vector<VERSION_DEF> versions = {Version(0, 1, 10), Version(1, 1, 20)};
    bool system = false;
    std::u16string category = u"maps";
    std::u16string type = u"x-map";
    uint32_t flags = 0;
};

class ModelFixture : public ::testing::Test
{
protected:
    void SetUp() override { SetUiThreadQueue(&mQueue); }
    void TearDown() override
    {
        // Jobs may still be using the model, so they are waited for before it is destroyed.
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        // Reset here rather than left to the destructors: a derived fixture's members, such as an
        // install manager the model points to, are destroyed before this class's mModel. Calls
        // still queued then run with the model already gone.
        mModel.reset();
        mQueue.Drain();
        SetUiThreadQueue(nullptr);
    }

    INSTALL_ITEM* Add(const ITEM_SETUP& setup)
    {
        auto item = std::make_unique<INSTALL_ITEM>();
        // Taken before the item is stored, so the first item gets handle 1.
        item->handle = mManager.records.size() + 1;
        item->region_key = setup.region;
        item->raw_name = setup.id;
        item->name = setup.id;
        item->removal_key = setup.id;
        item->category = setup.category;
        item->content_type = setup.type;
        item->versions = setup.versions;
        item->current_version = setup.current;
        item->is_system = setup.system;
        item->item_flags = setup.flags;
        mManager.records.push_back(std::move(item));
        // Stays valid as more items are added, since records moves only the owning pointers when
        // it grows.
        return mManager.records.back().get();
    }

    // Makes the model, collects the items on this thread and builds.
    void Build(std::vector<uint32_t> regions = {1, 2, 3})
    {
        // An existing model is kept, so a second Build collects again into the same one, with the
        // regions given this time.
        if (!mModel)
            mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mPort);
        REGION_TABLE table;
        for (uint32_t key : regions)
            table.regions[key] = {key, u"Region " + std::u16string(1, char16_t(u'0' + key)), u""};
        mModel->SetRegionTable(table);
        mModel->CollectItems();
        // The collected items reach the model through a posted call, so without this drain they
        // would not be ready.
        mQueue.Drain();
        // A failure here leaves only Build; the calling test goes on.
        ASSERT_TRUE(mModel->GetItemsReady());
    }

    std::u16string L(const std::u16string& key) { return mPort.TranslateText(key); }
    REGION_GROUP& Region(uint32_t key)
    {
        REGION_GROUP* region = mModel->FindRegionGroup(key);
        EXPECT_NE(region, nullptr);
        // Lets a test that asked for an unknown region fail and carry on instead of dereferencing
        // null. It is shared by all such calls, so changes made to it persist.
        static REGION_GROUP none;
        return region != nullptr ? *region : none;
    }

    class NO_STATES final : public IPackageStateManager
    {
    public:
        bool IsInstallInProgress() override { return false; }
        void CancelInstall() override {}
        void DumpPackageList(int) override {}
        PACKAGE_STATE* GetPackageState(uint32_t) override { return nullptr; }
        void GetDeviceSoftwares(std::map<std::u16string, DEVICE_SOFTWARE>&) override {}
    };

    FAKE_INSTALL_MANAGER mManager;
    NO_STATES mStates;
    SCRIPTED_PORT mPort;
    TEST_UI_QUEUE mQueue;
    // Declared last so that it is destroyed before the manager, states and port whose addresses it
    // was given.
    std::unique_ptr<CInstallData> mModel;
};
