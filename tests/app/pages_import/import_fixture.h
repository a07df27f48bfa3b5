// The import popup and its progress on the real back end: a copy of the demo
// device in a temporary folder, a port that answers the shell's side (plain
// translations, sizes as "#<bytes>") and runs the progress popup headless on
// a recording view, and a view that keeps the grid's rows with their groups.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backend/zevr.h"
#include "backend/zevr_device.h"
#include "backend/zevr_import.h"
#include "pages/import/file_import_progress_control.h"
#include "pages/import/popup_import_control.h"
#include "recording_view.h"
#include "shell/popup_launcher.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::u16string U16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The grid's rows as the view got them, each with the group the grid would put it under.
class IMPORT_TEST_VIEW : public RECORDING_VIEW
{
public:
    struct ROW
    {
        IMPORT_ROW row;
        std::u16string group;
    };
    void BeginFillList(int listId) override
    {
        RECORDING_VIEW::BeginFillList(listId);
        rows.clear();
    }
    void AddListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::AddListItem(listId, row);
        const auto& data = *static_cast<const IMPORT_ROW*>(row);
        rows.push_back({data, GetControl()->GetListItemTooltip(listId, data.itemData, nullptr)});
    }
    // False until the window's set-up, as the launcher builds the popup before its window exists.
    bool IsViewInitialized() override { return initialized; }
    bool initialized = false;
    // The last text set on the item, or none.
    std::optional<std::string> TextOf(int itemId)
    {
        std::optional<std::string> text;
        const std::string prefix = "SetItemText(" + std::to_string(itemId) + ", ";
        for (const std::string& line : Calls())
        {
            if (line.rfind(prefix, 0) == 0)
                text = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        }
        return text;
    }
    // The last enable or show state of the item ("true"/"false"), or "" when never set.
    std::string Last(const std::string& operation, int itemId)
    {
        std::string state;
        const std::string prefix = operation + "(" + std::to_string(itemId) + ", ";
        for (const std::string& line : Calls())
        {
            if (line.rfind(prefix, 0) == 0)
                state = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        }
        return state;
    }
    std::vector<ROW> rows;
};

class TEST_IMPORT_PORT : public IMPORT_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return key; }
    std::u16string FormatSize(int64_t bytes, int) override { return u"#" + U16(std::to_string(bytes)); }
    void GetDriveSizes(std::list<_DRIVESIZEDETAILS>& sizes) override
    {
        if (scriptedSizes)
            sizes = *scriptedSizes;
        else
            IMPORT_PORT::GetDriveSizes(sizes);
    }
    // The progress popup, headless, until the import's done event has been handled.
    int ShowImportProgress(const std::list<std::u16string>& files, const std::u16string& folder) override
    {
        importedFiles = files;
        importFolder = folder;
        RECORDING_VIEW view;
        auto* control = new FileImportProgressControl(&view, *this);
        control->SetFiles(&files, folder);
        control->RegisterItemIDs();
        control->OnViewCreated();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view.CallsOf("SetProgressText").empty() && std::chrono::steady_clock::now() < until)
        {
            ZEVR_WaitForImport();
            control->ProcessEvents();
        }
        progressCalls = view.Calls();
        control->OnCommand(view.GetControlId(1), 0); // OK
        progressCalls.push_back(view.Calls().back());
        view.SetControl(nullptr);
        delete control;
        return 1;
    }

    std::optional<std::list<_DRIVESIZEDETAILS>> scriptedSizes;
    std::optional<std::list<std::u16string>> importedFiles;
    std::u16string importFolder;
    std::vector<std::string> progressCalls;
};

class ImportFixture : public ::testing::Test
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
        ZEVR_LoadConfig();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        mStarted = true;
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
    }
    void TearDown() override
    {
        delete mView; // and the popup's controller
        mView = nullptr;
        ZEVR_WaitForImport();
        if (mStarted)
        {
            ZEVR_WaitForBackendIdle();
            ZEVR_Shutdown();
        }
    }

    // The popup on the request's files, set up as the launcher does and its window created.
    void OpenPopup(const std::list<std::u16string>& files, int firstPage = 2)
    {
        mView = new IMPORT_TEST_VIEW();
        mPopup = new PopupImportControl(mView, mPort);
        IMPORT_REQUEST request;
        request.files = files;
        mPopup->SetMode(0);
        mPopup->SetPage(firstPage);
        mPopup->AddFiles(request);
        mView->initialized = true;
        mPopup->RegisterItemIDs();
        mPopup->OnViewCreated();
        mPopup->OnTimer(PopupImportControl::kPlacementTimer);
    }

    int Ui(int index) { return mView->GetControlId(index); }
    void Press(int index) { mPopup->OnCommand(Ui(index), 0); }
    std::string ForwardEnabled() { return mView->Last("EnableItem", Ui(PopupImportControl::ITEM_FORWARD)); }
    std::string SpaceText() { return mView->TextOf(Ui(PopupImportControl::ITEM_SPACE)).value_or(""); }

    fs::path DeviceDir() const { return mDir.Path() / "device"; }
    fs::path PoiDir() const { return DeviceDir() / "userdata/poi"; }
    const fs::path& Dir() const { return mDir.Path(); }

    TempDir mDir{"quorvex-import"};
    TEST_IMPORT_PORT mPort;
    IMPORT_TEST_VIEW* mView = nullptr;
    PopupImportControl* mPopup = nullptr;
    bool mStarted = false;
};
