// A back end of the test's own on a copy of the demo device, talking to the
// demo service started in this process; and a recorder of the install events
// with copies of their records.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_install.h"
#include "event_recorder.h"
#include "service/demo_service.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

// Runs real installs against a throwaway device and keeps what the back end reported, so that
// tests can compare events, device files and the catalogue. A test calls Start, which subscribes
// the recorder and collects the items, then Choose, which writes the actions into those items,
// then Install, which returns the code of the final event. Events arrive as two untyped words
// whose meaning depends on the id; the recorder turns them into plain values that tests read
// later. The demo service lives as long as the process, so its settings are shared between tests
// and reset before each one.
struct INSTALL_EVENT
{
    ZEVEventType id = 0;
    intptr_t first = 0;
    uintptr_t second = 0;
    uint32_t stepCode = 0;         // step reports
    uint32_t statusCode = 0;       // step reports; the first word of status events
    std::u16string fileName;       // progress records
    uint64_t done = 0;             // progress records
    std::u16string message;        // ZEV_EVENT_ERROR's status
    ROOTSW_UPDATE_REQUEST request; // system-update requests
};

class INSTALL_RECORDER final : public EVENT_RECORDER<INSTALL_EVENT>
{
public:
    // Waits up to 20 s for an event of that id; false when none came.
    bool WaitFor(ZEVEventType id) { return WaitForRecord(id).has_value(); }

protected:
    // Reads first and second by id: a pointer to a report, a request or a status in first, a
    // progress record in second, or a plain number. What is needed is copied here, so the record
    // holds no pointer into the event's data that a test would have to follow.
    INSTALL_EVENT Make(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        INSTALL_EVENT event;
        event.id = id;
        event.first = first;
        event.second = second;
        // Despite its name this event reports successful steps too: a full install sends it with
        // the success code after each download, verify and save.
        if (id == ZEV_EVENT_INSTALL_ERROR)
        {
            auto* report = reinterpret_cast<const INSTALL_STEP_REPORT*>(first);
            event.stepCode = report->stepCode;
            event.statusCode = report->status.code;
        }
        else if (id == ZEV_EVENT_DOWNLOAD_PROGRESS || id == ZEV_EVENT_INSTALL_PROGRESS ||
                 id == ZEV_EVENT_DELETE_PROGRESS || id == ZEV_EVENT_ROOTSW_PROGRESS)
        {
            auto* progress = reinterpret_cast<const DATA_PROGRESS*>(second);
            // A u16string cannot be built from a null pointer, so a missing name is recorded as an
            // empty one.
            event.fileName = progress->GetFileName() != nullptr ? progress->GetFileName() : u"";
            event.done = progress->curr_completed.Value();
        }
        else if (id == ZEV_EVENT_ROOTSW_UPDATE)
        {
            auto* request = reinterpret_cast<ROOTSW_UPDATE_REQUEST*>(first);
            event.request = *request;
            delete request; // the receiver takes it over
        }
        else if (id == ZEV_EVENT_ERROR)
        {
            auto* status = reinterpret_cast<ZEVSTATUS*>(first);
            event.statusCode = status->code;
            event.message = status->message.c_str();
            delete status; // the receiver takes it over
        }
        else if (id == ZEV_EVENT_ROOTSW_ERROR)
        {
            event.statusCode = reinterpret_cast<const ZEVSTATUS*>(first)->code;
        }
        else
        {
            // For the remaining ids first is taken as a number and cut to 32 bits. Install reads
            // its result from here, out of ZEV_EVENT_INSTALL_DONE.
            event.statusCode = uint32_t(first);
        }
        return event;
    }
};

// Start subscribes and TearDown unsubscribes by this one list, so the two stay matched. An id left
// out is not recorded by the fixture, and waiting for it would run into the timeout.
inline const std::vector<ZEVEventType>& InstallEventIds()
{
    static const std::vector<ZEVEventType> ids = {
        ZEV_EVENT_ITEMS_READY,       ZEV_EVENT_ITEMS_CHANGED,          ZEV_EVENT_REGIONS_CHANGED,
        ZEV_EVENT_SPACE_CALCULATED,  ZEV_EVENT_DOWNLOAD_STARTED,       ZEV_EVENT_DOWNLOAD_PROGRESS,
        ZEV_EVENT_DOWNLOAD_FINISHED, ZEV_EVENT_INSTALL_PROGRESS,       ZEV_EVENT_INSTALL_FINISHED_STEP,
        ZEV_EVENT_DELETE_PROGRESS,   ZEV_EVENT_INSTALL_ERROR,          ZEV_EVENT_INSTALL_STATUS,
        ZEV_EVENT_INSTALL_DONE,      ZEV_EVENT_TRANSFER_SPACE_WARNING, ZEV_EVENT_EXPIRED_CONTENT,
        ZEV_EVENT_ROOTSW_UPDATE,     ZEV_EVENT_ROOTSW_PROGRESS,        ZEV_EVENT_ROOTSW_ERROR,
        ZEV_EVENT_ROOTSW_DONE,       ZEV_EVENT_ROOTSW_POSTINSTALL,     ZEV_EVENT_ERROR};
    return ids;
}

// A file that cannot be opened reads as an empty string, with no failure raised.
inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Gives lower-case hex, to be compared as text with the catalogue's sums; an unreadable file gives
// an empty string, which equals no real sum.
inline std::string Sha256(const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex().toStdString();
}

// The catalogue's files of a package version, from the service's own data.
struct EXPECTED_FILE
{
    // Relative to the device's root; tests append it to DeviceDir().
    std::string path;
    std::string sha256;
};

// An unknown id or version gives an empty list, and a loop over that checks nothing; assert that
// it is not empty where this matters.
inline std::vector<EXPECTED_FILE> CatalogueFiles(const std::string& id, const std::string& version)
{
    QFile file(DemoService::DefaultDataDir() + "/devices/DEMO-NAV-0001/catalogue.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<EXPECTED_FILE> files;
    QJsonArray packages = QJsonDocument::fromJson(file.readAll()).object().value("packages").toArray();
    for (const QJsonValue& package : packages)
    {
        if (package["id"].toString().toStdString() != id)
            continue;
        for (const QJsonValue& entry : package["versions"].toArray())
        {
            if (entry["version"].toString().toStdString() != version)
                continue;
            for (const QJsonValue& f : entry["files"].toArray())
                files.push_back({f["path"].toString().toStdString(), f["sha256"].toString().toStdString()});
        }
    }
    return files;
}

// Every "*.filepart" below root.
inline std::vector<std::string> PartFiles(const fs::path& root)
{
    std::vector<std::string> parts;
    // Throws when root does not exist, so check first where it may be missing. Folders that are
    // symbolic links are not entered.
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        std::string name = entry.path().filename().string();
        // The suffix has 9 characters and at least one must precede it: "a.filepart" (10) counts,
        // ".filepart" alone (9) does not.
        if (name.size() > 9 && name.substr(name.size() - 9) == ".filepart")
            parts.push_back(entry.path().string());
    }
    return parts;
}

// The demo service, once per test program. Qt Network wants an application object.
inline DemoService& Service()
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence static.
    static int argc = 1;
    static char name[] = "backend_install_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    static DemoService* service = []
    {
        auto* started = new DemoService();
        started->Start(DemoService::DefaultDataDir());
        return started;
    }();
    return *service;
}

class InstallFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Service() does not check whether the start worked; an empty address shows here that it
        // did not, and the test body is then skipped.
        ASSERT_FALSE(Service().BaseUrl().isEmpty()) << Service().LastError().toStdString();
        Service().SetCorruptPackages(false);
        Service().SetRateLimit(0);
        Service().CutNextDownloads(0, 0);
        Service().SwitchNextResumes(0);
        // A child of the kill tests works in its parent's folders and makes none
        // of its own: it is killed, so nothing would remove one.
        if (const char* child = std::getenv("QUORVEX_INSTALL_CHILD_DIR"))
        {
            mDir = child;
            ::setenv("QUORVEX_RUNTIME_DIR", (mDir / "runtime").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (mDir / "xdg").c_str(), 1);
            // mTemp stays null, and the parent's backend.cfg is used as it stands.
            return;
        }
        mTemp = std::make_unique<TempDir>("quorvex-install");
        mDir = mTemp->Path();
        const char* device = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
        ASSERT_NE(device, nullptr);
        fs::copy(device, DeviceDir(), fs::copy_options::recursive);
        fs::create_directories(mDir / "runtime/config");
        fs::create_directories(mDir / "xdg");
        WriteText(mDir / "mounts", "");
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir / "xdg").c_str(), 1);
        WriteConfig(Service().BaseUrl().toString().toStdString());
    }

    void TearDown() override
    {
        // The install thread may still be sending events to mRecorder, a member of this fixture,
        // so it has to end before the recorder is unsubscribed and destroyed.
        ZEVR_WaitForInstallEnd();
        if (mStarted)
        {
            for (ZEVEventType id : InstallEventIds())
                ZEVR_UnsubscribeEvent(nullptr, id, &mRecorder, false);
            ZEVR_Shutdown();
        }
    }

    // extra follows the url line, so its settings belong to [service] unless it opens a section of
    // its own.
    void WriteConfig(const std::string& url, const std::string& extra = "")
    {
        WriteText(mDir / "runtime/config/backend.cfg",
                  "[devices]\nfolder_1 = \"" + DeviceDir().string() + "\"\nmount_table = \"" +
                      (mDir / "mounts").string() + "\"\n[service]\nurl = \"" + url + "\"\n" + extra);
    }

    // Starts the back end on the device and collects the items.
    void Start()
    {
        ZEVR_LoadConfig();
        ZEVR_ResetServiceUrl();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        // Subscribed before the rescan and the first Collect, so that what these fire is recorded
        // too; the system-update test looks for its offer right after Start.
        for (ZEVEventType id : InstallEventIds())
            ZEVR_SubscribeEvent(nullptr, id, &mRecorder, false);
        mStarted = true;
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
        ZEVR_GetInstallManager(mManager);
        mManager->Prepare(0);
        Collect();
    }

    void Collect()
    {
        uint32_t word = 0;
        mManager->GetInstallItems(mItems, &word, false);
        EXPECT_EQ(word, mItems.size());
    }

    INSTALL_ITEM* Item(const std::u16string& id)
    {
        for (INSTALL_ITEM* item : mItems)
        {
            if (item->removal_key == id)
                return item;
        }
        // The test goes on after this failure, so the caller gets a dummy it can read and write
        // instead of a null pointer.
        ADD_FAILURE() << "no item";
        static INSTALL_ITEM none;
        return &none;
    }

    // Every item kept, the given ones set to action.
    void Choose(const std::vector<std::pair<std::u16string, uint32_t>>& choices)
    {
        for (INSTALL_ITEM* item : mItems)
        {
            item->action = INSTALL_ACTION_KEEP;
            // Undoes the target of an earlier choice. The chosen items then change only their
            // action; their target version stays the current one.
            item->target_version = item->current_version;
        }
        for (const auto& [id, action] : choices)
            Item(id)->action = action;
    }

    // Runs the install of the current choices to its end; the final status code.
    uint32_t Install(bool transferRemoved = false)
    {
        // Without this, the ZEV_EVENT_INSTALL_DONE of an earlier install would end the wait at
        // once and supply its old code.
        mRecorder.Clear();
        mManager->StartInstall(mItems, transferRemoved);
        EXPECT_TRUE(mRecorder.WaitFor(ZEV_EVENT_INSTALL_DONE));
        ZEVR_WaitForInstallEnd();
        for (const INSTALL_EVENT& event : mRecorder.Events())
        {
            if (event.id == ZEV_EVENT_INSTALL_DONE)
                return event.statusCode;
        }
        // Reached when no final event came, so that a comparison with the expected status fails as
        // well.
        return UINT32_MAX;
    }

    std::string ObjectVersion(const std::string& id)
    {
        std::istringstream lines(ReadText(DeviceDir() / "content" / (id + ".object")));
        std::string line;
        while (std::getline(lines, line))
        {
            // rfind with position 0 matches only at the start of the line. The prefix has 10
            // characters, so "version = 1.1" gives "1.1".
            if (line.rfind("version = ", 0) == 0)
                return line.substr(10);
        }
        return {};
    }

    fs::path DeviceDir() const { return mDir / "device"; }
    // Lies below the XDG_DATA_HOME set in SetUp, which gives each test its own download cache,
    // store and journal.
    fs::path WorkingDir() const { return mDir / "xdg/quorvex/workingdir"; }
    const fs::path& Dir() const { return mDir; }

    std::unique_ptr<TempDir> mTemp;
    fs::path mDir;
    INSTALL_RECORDER mRecorder;
    IInstallManager* mManager = nullptr;
    // Filled by the manager and not deleted here; Choose changes the items in place, and Install
    // hands the same pointers back.
    std::vector<INSTALL_ITEM*> mItems;
    // Set once initialising and subscribing are done; TearDown shuts the back end down only then.
    bool mStarted = false;
};
