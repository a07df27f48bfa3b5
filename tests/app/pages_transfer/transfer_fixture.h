// The transfer page on the real back end: a copy of the demo device and a PC
// store in a temporary folder, a page port that answers for the shell from the
// back end itself (package lists, names, a few translations, recorded message
// boxes), the transfer progress popup run headless on a recording view, a view
// that keeps the lists' rows and selections, and a log of the page's events.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/zevr.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "pages/transfer/transfer_control.h"
#include "pages/transfer/transfer_progress_control.h"
#include "recording_view.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The events the page and the popup fire, in order.
class PAGE_EVENT_LOG final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.push_back({id, first});
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    int Count(ZEVEventType id, intptr_t first = -1)
    {
        std::lock_guard<std::mutex> lock(mLock);
        int n = 0;
        for (const auto& [type, word] : mEvents)
            n += type == id && (first < 0 || word == first) ? 1 : 0;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.clear();
    }

private:
    std::mutex mLock;
    std::vector<std::pair<ZEVEventType, intptr_t>> mEvents;
};

// A recording view whose lists hold rows: a selection is chosen by display
// name, groups are opened by caption and closed by every fill (as the window's
// are), and each side answers its own selector value.
class TRANSFER_TEST_VIEW : public RECORDING_VIEW
{
public:
    struct ROW
    {
        TRANSFER_LIST_ROW row;
        std::u16string group;
    };

    void BeginFillList(int listId) override
    {
        RECORDING_VIEW::BeginFillList(listId);
        mRows[listId].clear();
        mSelected[listId].clear();
    }
    void AddListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::AddListItem(listId, row);
        const auto& data = *static_cast<const TRANSFER_LIST_ROW*>(row);
        if (data.hidden)
            return;
        IControls* control = GetControl();
        mRows[listId].push_back({data, control->GetListItemTooltip(listId, data.itemData, nullptr)});
    }
    void EndFillList(int listId) override
    {
        RECORDING_VIEW::EndFillList(listId);
        mOpen[listId].clear();
    }
    void SetListSelection(int listId, const std::vector<uint32_t>& itemData) override
    {
        mSelected[listId].clear();
        for (const ROW& row : mRows[listId])
        {
            if (std::find(itemData.begin(), itemData.end(), row.row.itemData) != itemData.end())
                mSelected[listId].push_back(row.row.itemData);
        }
    }
    void GetListOpenGroups(int listId, std::vector<std::u16string>* out) override
    {
        out->insert(out->end(), mOpen[listId].begin(), mOpen[listId].end());
    }
    void OpenListGroups(int listId, const std::vector<std::u16string>& groups) override
    {
        // Only groups that have rows can be open.
        for (const std::u16string& group : groups)
        {
            if (std::any_of(mRows[listId].begin(), mRows[listId].end(),
                            [&](const ROW& row) { return row.group == group; }))
                mOpen[listId].insert(group);
        }
    }
    int GetListItemCount(int listId) override { return int(mRows[listId].size()); }
    int GetListSelectionCount(int listId) override { return int(mSelected[listId].size()); }
    void GetListSelection(int listId, std::vector<uint32_t>* out) override
    {
        RECORDING_VIEW::GetListSelection(listId, nullptr);
        out->insert(out->end(), mSelected[listId].begin(), mSelected[listId].end());
    }
    void ClearList(int listId) override
    {
        RECORDING_VIEW::ClearList(listId);
        mSelected[listId].clear();
    }
    int GetMode(int side) override { return side == 0 ? mModes[0] : mModes[1]; }
    bool IsViewInitialized() override { return true; }

    // Selects the rows whose display name begins with each given text; false when one has none.
    bool Select(int listId, const std::vector<std::u16string>& names)
    {
        mSelected[listId].clear();
        for (const std::u16string& name : names)
        {
            bool found = false;
            for (const ROW& row : mRows[listId])
            {
                if (row.row.displayName.rfind(name, 0) == 0)
                {
                    mSelected[listId].push_back(row.row.itemData);
                    found = true;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }
    const std::vector<ROW>& Rows(int listId) { return mRows[listId]; }
    // The display names of the selected rows.
    std::set<std::u16string> Chosen(int listId)
    {
        std::set<std::u16string> names;
        for (const ROW& row : mRows[listId])
        {
            if (std::find(mSelected[listId].begin(), mSelected[listId].end(), row.row.itemData) !=
                mSelected[listId].end())
                names.insert(row.row.displayName);
        }
        return names;
    }
    // The user opens a group; false when no row is in it.
    bool Open(int listId, const std::u16string& group)
    {
        OpenListGroups(listId, {group});
        return mOpen[listId].count(group) != 0;
    }
    const std::set<std::u16string>& OpenGroups(int listId) { return mOpen[listId]; }
    std::set<std::u16string> Names(int listId)
    {
        std::set<std::u16string> names;
        for (const ROW& row : mRows[listId])
            names.insert(row.row.displayName);
        return names;
    }
    int mModes[2] = {2, 0};

private:
    std::map<int, std::vector<ROW>> mRows;
    std::map<int, std::vector<uint32_t>> mSelected;
    std::map<int, std::set<std::u16string>> mOpen;
};

// The shell's side answered from the back end; message boxes and the progress
// popup recorded. The progress popup runs headless until its run ends.
class TEST_PAGE_PORT : public TRANSFER_PAGE_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override
    {
        auto it = translations.find(key);
        return it != translations.end() ? it->second : key;
    }
    std::u16string FormatSize(int64_t bytes) override { return std::u16string(u"#") + ToText(bytes); }
    int64_t GetMinimumFreeSpaceMb() override { return minimumMb; }
    bool GetDeviceConnected() override { return ZEVR_IsDeviceConnected() != 0; }
    std::list<_ZEVROBJECT> GetPackages(int location) override
    {
        std::list<_ZEVROBJECT> objects;
        // discHoldsDevice: the disc stands in with the device's objects.
        if (location == TRANSFER_DVD && discHoldsDevice)
            location = TRANSFER_DEVICE;
        if (location == TRANSFER_DEVICE || location == TRANSFER_PC)
            ZEVR_GetPackages(objects, location == TRANSFER_DEVICE ? u"DEVICE" : u"STORE");
        return objects;
    }
    void ListDeviceContentFlat() override { ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH, 108, nullptr); }
    std::u16string GetContentDisplayName(const _ZEVROBJECT& object) override
    {
        return object.GetPropertyString(260, u"");
    }
    int GetIconTypeIdx(const std::u16string&) override { return -1; }
    int ShowWarningMessage(const std::u16string& caption, const std::u16string& text) override
    {
        return Box("warning", caption, text);
    }
    int ShowInfoMessage(const std::u16string& caption, const std::u16string& text) override
    {
        return Box("info", caption, text);
    }
    int ShowErrorMessage(const std::u16string& caption, const std::u16string& text) override
    {
        return Box("error", caption, text);
    }
    int ShowQuestionMessage(const std::u16string& caption, const std::u16string& text) override
    {
        Box("question", caption, text);
        return answer;
    }
    bool CanAsk() override { return true; }
    int ShowTransferProgress(TRANSFER_RUN& run) override
    {
        auto* view = new RECORDING_VIEW();
        auto* control = new TransferProgressControl(view, progressPort);
        control->SetData(run.selection, run.extraItems, run.locations);
        control->RegisterItemIDs();
        control->OnViewCreated();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!control->IsFinished() && std::chrono::steady_clock::now() < until)
        {
            ZEVR_WaitForBackupIdle();
            control->ProcessEvents();
        }
        runs.push_back(control->GetSent());
        progressTexts = view->CallsOf("SetProgressText");
        delete view; // and its controller
        return 1;
    }
    std::u16string ReadGroupingName() override { return grouping; }
    void WriteGroupingName(const std::u16string& name) override { grouping = name; }
    ZEVSTATUS GetStoreSpace(uint64_t& freeBytes, uint64_t& totalBytes) override
    {
        if (storeFree < 0)
            return TRANSFER_PAGE_PORT::GetStoreSpace(freeBytes, totalBytes);
        freeBytes = uint64_t(storeFree);
        totalBytes = uint64_t(storeFree) * 2;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    static std::u16string ToText(int64_t value)
    {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
    int Box(const char* kind, const std::u16string& caption, const std::u16string& text)
    {
        std::lock_guard<std::mutex> lock(mBoxLock);
        boxes.push_back(std::string(kind) + ": " + Narrow(caption) + " / " + Narrow(text));
        return 1;
    }
    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> lock(mBoxLock);
        return boxes;
    }

    std::map<std::u16string, std::u16string> translations = {{u"EU", u"Europe"}, {u"Others", u"Others"}};
    int64_t minimumMb = 15;
    int64_t storeFree = -1; // the real store's space while negative
    int answer = 4;
    bool discHoldsDevice = false;
    std::u16string grouping;
    TRANSFER_PROGRESS_PORT* progressPort = nullptr;
    std::vector<std::vector<uint32_t>> runs;
    std::vector<std::string> progressTexts;
    std::vector<std::string> boxes;

private:
    std::mutex mBoxLock;
};

class TransferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* demo = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
        ASSERT_NE(demo, nullptr);
        fs::copy(demo, DeviceDir(), fs::copy_options::recursive);
        WriteText(mDir.Path() / "mounts", "");
        WriteText(mDir.Path() / "runtime/config/backend.cfg",
                  "[devices]\nfolder_1 = \"" + DeviceDir().string() + "\"\nmount_table = \"" +
                      (mDir.Path() / "mounts").string() + "\"\n");
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir.Path() / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir.Path() / "xdg").c_str(), 1);
    }

    void TearDown() override
    {
        delete mView; // and the page's controller
        mView = nullptr;
        ZEVR_WaitForBackupIdle();
        if (mStarted)
        {
            for (ZEVEventType id : kLogged)
                ZEVR_UnsubscribeEvent(nullptr, id, &mLog, false);
            ZEVR_WaitForBackendIdle();
            ZEVR_Shutdown();
        }
    }

    // Starts the back end on the device and the page on its view; the first fill done.
    void StartPage()
    {
        ZEVR_LoadConfig();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        mStarted = true;
        for (ZEVEventType id : kLogged)
            ZEVR_SubscribeEvent(nullptr, id, &mLog, false);
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
        mView = new TRANSFER_TEST_VIEW();
        mPage = new CTransferControl(mView, &mPort);
        mPage->RegisterItemIDs();
        mPage->OnViewCreated();
        mPage->OnTimer(CTransferControl::kFillTimer);
        Settle();
    }

    // Runs the page's workers, the back end and the page's queue until all are
    // quiet (a step may pass through the worker without touching the view).
    void Settle()
    {
        int quiet = 0;
        for (int round = 0; round < 100 && quiet < 3; ++round)
        {
            mPage->WaitForWorker();
            ZEVR_WaitForBackupIdle();
            ZEVR_WaitForBackendIdle();
            const size_t before = mView->Calls().size();
            mPage->ProcessEvents();
            mPage->WaitForWorker();
            quiet = mView->Calls().size() == before ? quiet + 1 : 0;
        }
    }

    int Ui(int index) { return mView->GetControlId(index); }
    int Left() { return Ui(CTransferControl::LIST_LEFT); }
    int Right() { return Ui(CTransferControl::LIST_RIGHT); }
    void Press(int index) { mPage->OnCommand(Ui(index), 0); }

    // Adds an object to the device copy before the start.
    void AddDeviceObject(const std::string& id, const std::string& lines, const std::string& file)
    {
        WriteText(DeviceDir() / file, std::string(4096, 'x'));
        WriteText(DeviceDir() / "content" / (id + ".object"),
                  "format = 1\n" + lines + "files = " + file + "\n");
    }

    fs::path DeviceDir() const { return mDir.Path() / "device"; }
    fs::path StoreDir() const { return mDir.Path() / "xdg/quorvex/workingdir/store"; }

    static constexpr ZEVEventType kLogged[] = {ZEV_EVENT_TRANSFER_STARTED, ZEV_EVENT_TRANSFER_ENDED,
                                               ZEV_EVENT_REFRESH, ZEV_EVENT_FREE_SPACE_CHANGED};

    TempDir mDir{"quorvex-transfer"};
    TEST_PAGE_PORT mPort;
    PAGE_EVENT_LOG mLog;
    TRANSFER_TEST_VIEW* mView = nullptr;
    CTransferControl* mPage = nullptr;
    bool mStarted = false;
};
