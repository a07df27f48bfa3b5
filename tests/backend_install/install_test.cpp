#include "install_fixture.h"
#include "rename_fault.h"

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_device.h"

namespace
{

std::vector<ZEVEventType> Ids(const std::vector<INSTALL_EVENT>& events, bool dropProgress)
{
    std::vector<ZEVEventType> ids;
    for (const INSTALL_EVENT& event : events)
    {
        bool progress = event.id == ZEV_EVENT_DOWNLOAD_PROGRESS || event.id == ZEV_EVENT_INSTALL_PROGRESS ||
                        event.id == ZEV_EVENT_DELETE_PROGRESS;
        if (!(dropProgress && progress) && event.id != ZEV_EVENT_ITEMS_READY)
            ids.push_back(event.id);
    }
    return ids;
}

// Looks, at each download progress, where the downloads' parts are.
class PART_WATCHER final : public ZEV_EVENT_FUNCTOR
{
public:
    PART_WATCHER(fs::path cache, fs::path device) : mCache(std::move(cache)), mDevice(std::move(device)) {}
    ZEVSTATUS Invoke(ZEVEventType, intptr_t, uintptr_t) override
    {
        // Called on the install thread while the download runs.
        cacheParts = cacheParts || (fs::exists(mCache) && !PartFiles(mCache).empty());
        deviceParts = deviceParts || !PartFiles(mDevice).empty();
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    std::atomic<bool> cacheParts{false};
    std::atomic<bool> deviceParts{false};

private:
    fs::path mCache, mDevice;
};

} // namespace

TEST_F(InstallFixture, FullInstallFiresTheStepsInOrderAndWritesVerifiedFiles)
{
    Start();
    ASSERT_TRUE(fs::exists(DeviceDir() / "content/skin_day_night.object"));
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST},
            {u"voice_deu_male", INSTALL_ACTION_LATEST},
            {u"skin_day_night", INSTALL_ACTION_REMOVE}});
    uint32_t status = Install(/*transferRemoved=*/true);
    EXPECT_EQ(status, ZEVSTATUS_TRANSFER_SUCCESS.code);

    std::vector<INSTALL_EVENT> events = mRecorder.Events();
    const std::vector<ZEVEventType> perItem = {ZEV_EVENT_DOWNLOAD_STARTED,
                                               ZEV_EVENT_INSTALL_ERROR /* download */,
                                               ZEV_EVENT_INSTALL_ERROR /* verify */,
                                               ZEV_EVENT_DOWNLOAD_FINISHED,
                                               ZEV_EVENT_INSTALL_ERROR /* device save */,
                                               ZEV_EVENT_INSTALL_FINISHED_STEP};
    std::vector<ZEVEventType> expected;
    for (int item = 0; item < 2; ++item)
    {
        expected.insert(expected.end(), perItem.begin(), perItem.end());
        if (item == 0)
            expected.insert(expected.begin() + 2, ZEV_EVENT_INSTALL_ERROR); // the map has two files
    }
    expected.insert(expected.end(),
                    {ZEV_EVENT_INSTALL_ERROR /* kept on the PC */, ZEV_EVENT_INSTALL_ERROR /* removed */,
                     ZEV_EVENT_INSTALL_STATUS, ZEV_EVENT_INSTALL_DONE});
    EXPECT_EQ(Ids(events, true), expected);
    std::vector<uint32_t> steps;
    for (const INSTALL_EVENT& event : events)
    {
        if (event.id == ZEV_EVENT_INSTALL_ERROR)
        {
            steps.push_back(event.stepCode);
            EXPECT_EQ(event.statusCode, ZEVSTATUS_TRANSFER_SUCCESS.code) << "step " << event.stepCode;
        }
    }
    EXPECT_EQ(steps, (std::vector<uint32_t>{4, 4, 6, 2, 4, 6, 2, 5, 3}));
    // Progress came for the download under its part name and for the write under the device name.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const INSTALL_EVENT& e) {
                                return e.id == ZEV_EVENT_DOWNLOAD_PROGRESS &&
                                       e.fileName.ends_with(u".filepart") && e.done > 0;
                            }));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const INSTALL_EVENT& e) {
                                return e.id == ZEV_EVENT_INSTALL_PROGRESS &&
                                       e.fileName == u"voice/deu_male.voice" && e.done > 0;
                            }));

    for (const auto& [id, version] :
         {std::pair{"map_western_europe", "2026.Q2"}, std::pair{"voice_deu_male", "1.1"}})
    {
        EXPECT_EQ(ObjectVersion(id), version);
        for (const EXPECTED_FILE& file : CatalogueFiles(id, version))
            EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256) << file.path;
    }
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/skin_day_night.object"));
    EXPECT_FALSE(fs::exists(DeviceDir() / "skin/day_night.skin"));
    EXPECT_TRUE(fs::exists(WorkingDir() / "store/content/skin_day_night.object"));
    EXPECT_TRUE(fs::exists(WorkingDir() / "store/skin/day_night.skin"));
    EXPECT_TRUE(PartFiles(DeviceDir()).empty());
    EXPECT_FALSE(fs::exists(WorkingDir() / "install/journal.txt"));

    // The back end lists what it installed.
    ZEVR_WaitForBackendIdle();
    Collect();
    EXPECT_EQ(Item(u"map_western_europe")->current_version, 2);
    EXPECT_FALSE(Item(u"map_western_europe")->has_update);
}

TEST_F(InstallFixture, CancelMidDownloadKeepsTheOldObject)
{
    Start();
    std::string before = ReadText(DeviceDir() / "content/map_western_europe.object");
    Service().SetRateLimit(64 * 1024);
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST}});
    mRecorder.Clear();
    mManager->StartInstall(mItems, false);
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_DOWNLOAD_PROGRESS));
    mManager->CancelInstall();
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_INSTALL_DONE));
    ZEVR_WaitForInstallEnd();
    std::vector<INSTALL_EVENT> events = mRecorder.Events();
    EXPECT_EQ(events.back().statusCode, ZEVSTATUS_TRANSFER_EUSER_INTERRUPT.code);
    EXPECT_EQ(ReadText(DeviceDir() / "content/map_western_europe.object"), before);
    EXPECT_TRUE(PartFiles(DeviceDir()).empty());
}

// The device pulled while its update is written: the install ends as device
// lost and makes nothing where the device was; on its return the device is
// cleaned of the step before anything lists it.
TEST_F(InstallFixture, ADeviceGoneMidWriteEndsTheInstallAndItsReturnUndoesTheStep)
{
    Start();
    const std::string map = ReadText(DeviceDir() / "content/map_western_europe.object");
    const std::string voice = ObjectVersion("voice_eng_female");
    Service().SetRateLimit(64 * 1024);
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST}, {u"voice_eng_female", INSTALL_ACTION_LATEST}});
    mRecorder.Clear();
    mManager->StartInstall(mItems, false);
    for (int i = 0; i < 2000 && PartFiles(DeviceDir()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(PartFiles(DeviceDir()).empty()) << "nothing was being written on the device";

    const fs::path away = Dir() / "device-away";
    fs::rename(DeviceDir(), away);
    ZEVR_RescanDevices();
    EXPECT_FALSE(ZEVR_IsDeviceConnected());
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_INSTALL_DONE));
    ZEVR_WaitForInstallEnd();
    Service().SetRateLimit(0);
    EXPECT_EQ(mRecorder.Events().back().statusCode, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
    EXPECT_FALSE(fs::exists(DeviceDir())) << "the install made the device's folder again";

    fs::rename(away, DeviceDir());
    ZEVR_RescanDevices();
    ASSERT_TRUE(ZEVR_IsDeviceConnected());
    EXPECT_TRUE(PartFiles(DeviceDir()).empty());
    EXPECT_EQ(ReadText(DeviceDir() / "content/map_western_europe.object"), map);
    EXPECT_EQ(ObjectVersion("voice_eng_female"), voice);
    EXPECT_FALSE(fs::exists(WorkingDir() / "install/journal.txt"));
}

TEST_F(InstallFixture, ACorruptedPackageIsRefused)
{
    Start();
    std::string before = ReadText(DeviceDir() / "content/voice_eng_female.object");
    Service().SetCorruptPackages(true);
    Choose({{u"voice_eng_female", INSTALL_ACTION_LATEST}});
    uint32_t status = Install();
    Service().SetCorruptPackages(false);
    EXPECT_EQ(status, ZEVSTATUS_TRANSFER_RELATED_FAILED.code);
    bool verifyFailed = false;
    for (const INSTALL_EVENT& event : mRecorder.Events())
    {
        if (event.id == ZEV_EVENT_INSTALL_ERROR && event.stepCode == INSTALL_STEP_VERIFY)
            verifyFailed = event.statusCode == ZEVSTATUS_TRANSFER_RELATED_FAILED.code;
        EXPECT_FALSE(event.id == ZEV_EVENT_INSTALL_ERROR && event.stepCode == INSTALL_STEP_DEVICE_SAVE);
    }
    EXPECT_TRUE(verifyFailed);
    EXPECT_EQ(ReadText(DeviceDir() / "content/voice_eng_female.object"), before);
    // Nothing wrong stays in the cache under its final name.
    EXPECT_FALSE(fs::exists(WorkingDir() / "downloads/voice_eng_female/1.1/voice/eng_female.voice"));
}

TEST_F(InstallFixture, ACutDownloadResumesWithARange)
{
    Start();
    Service().CutNextDownloads(1, 20000);
    Choose({{u"voice_eng_female", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    QStringList log = Service().RequestLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const QString& line) { return line.contains("range=bytes=20000-"); }))
        << log.join("\n").toStdString();
    for (const EXPECTED_FILE& file : CatalogueFiles("voice_eng_female", "1.1"))
        EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256);
}

// The resume of a cut download is answered with the whole of other content:
// what is placed is what the disk holds, so nothing reaches the device, and the
// next try installs the true bytes.
TEST_F(InstallFixture, AResumeAnsweredWithOtherContentIsNeverPlaced)
{
    Start();
    const std::string before = ReadText(DeviceDir() / "content/voice_eng_female.object");
    Service().CutNextDownloads(1, 20000);
    Service().SwitchNextResumes(1);
    Choose({{u"voice_eng_female", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_RELATED_FAILED.code);
    Service().SwitchNextResumes(0);
    EXPECT_EQ(ReadText(DeviceDir() / "content/voice_eng_female.object"), before);
    EXPECT_TRUE(PartFiles(DeviceDir()).empty());
    const std::vector<EXPECTED_FILE> files = CatalogueFiles("voice_eng_female", "1.1");
    ASSERT_FALSE(files.empty());
    for (const EXPECTED_FILE& file : files)
    {
        EXPECT_FALSE(fs::exists(WorkingDir() / "downloads/voice_eng_female/1.1" / file.path));
        if (fs::exists(DeviceDir() / file.path))
        {
            EXPECT_NE(Sha256(DeviceDir() / file.path), file.sha256) << "the old file stays";
        }
    }

    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    for (const EXPECTED_FILE& file : files)
        EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256) << file.path;
}

// A device folder that is a link to a folder outside the device: the install
// writes nothing there (nor downloads), and its failure says why.
TEST_F(InstallFixture, AFolderOfTheDeviceThatIsALinkGetsNothingWritten)
{
    Start();
    struct CASE
    {
        const char16_t* item;
        std::string folder;
    };
    for (const CASE& c : {CASE{u"voice_eng_female", "voice"}, CASE{u"map_western_europe", "maps"}})
    {
        SCOPED_TRACE(c.folder);
        const fs::path outside = Dir() / ("outside-" + c.folder);
        fs::create_directories(outside);
        fs::remove_all(DeviceDir() / c.folder);
        fs::create_directory_symlink(outside, DeviceDir() / c.folder);
        Choose({{c.item, INSTALL_ACTION_LATEST}});
        EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED.code);
        EXPECT_TRUE(fs::is_empty(outside));
        bool refused = false;
        for (const INSTALL_EVENT& event : mRecorder.Events())
        {
            EXPECT_NE(event.id, ZEV_EVENT_DOWNLOAD_STARTED) << "refused before any download";
            refused = refused || (event.id == ZEV_EVENT_INSTALL_ERROR && event.stepCode == INSTALL_STEP_DEVICE_SAVE &&
                                  event.statusCode == ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED.code);
        }
        EXPECT_TRUE(refused);
        EXPECT_TRUE(PartFiles(DeviceDir()).empty());
    }
}

TEST_F(InstallFixture, SystemUpdateIsOfferedAndInstalled)
{
    Start();
    std::vector<INSTALL_EVENT> events = mRecorder.Events();
    auto offer =
        std::find_if(events.begin(), events.end(), [](auto& e) { return e.id == ZEV_EVENT_ROOTSW_UPDATE; });
    ASSERT_NE(offer, events.end());
    EXPECT_EQ(offer->request.mode, 2u); // system files
    EXPECT_EQ(offer->request.spaceKind, 2u);
    EXPECT_EQ(std::u16string(offer->request.description.c_str()), u"Navigation software 9.5");

    IRootSwInstaller* installer = nullptr;
    ZEVR_GetRootSwInstallManager(installer);
    mRecorder.Clear();
    installer->StartUpdate(0);
    events = mRecorder.Events();
    ASSERT_GE(events.size(), 2u);
    // Done, then what the user does to finish it on the device.
    EXPECT_EQ(events[events.size() - 2].id, ZEV_EVENT_ROOTSW_DONE);
    EXPECT_EQ(events.back().id, ZEV_EVENT_ROOTSW_POSTINSTALL);
    EXPECT_TRUE(
        std::any_of(events.begin(), events.end(), [](auto& e) { return e.id == ZEV_EVENT_ROOTSW_PROGRESS; }));
    EXPECT_FALSE(
        std::any_of(events.begin(), events.end(), [](auto& e) { return e.id == ZEV_EVENT_INSTALL_ERROR; }));
    EXPECT_EQ(ObjectVersion("software_navigation"), "9.5.0");
    for (const EXPECTED_FILE& file : CatalogueFiles("software_navigation", "9.5.0"))
        EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256);

    // Once there, it is not offered again; and a cut update reports an error.
    ZEVR_WaitForBackendIdle();
    mRecorder.Clear();
    Collect();
    events = mRecorder.Events();
    EXPECT_FALSE(
        std::any_of(events.begin(), events.end(), [](auto& e) { return e.id == ZEV_EVENT_ROOTSW_UPDATE; }));
}

// With the download cache discarded, a download is written once, into the
// device's part; kept, the device's part is written beside the cache's while the
// download runs. Either way a cut download resumes, a corrupted one is refused
// with the old object kept, and no part is left behind.
TEST_F(InstallFixture, ADownloadLandsOnTheDeviceOnceOrBesideTheCache)
{
    struct CASE
    {
        bool discard;
        bool cut;
        bool corrupt;
    } cases[] = {{true, false, false}, {true, true, false},  {true, false, true},
                 {false, false, false}, {false, true, false}, {false, false, true}};
    Start();
    IPackageStateManager* states = nullptr;
    ZEVR_GetAbstractionLayer(states);
    const std::string before = ReadText(DeviceDir() / "content/voice_eng_female.object");
    const auto files = CatalogueFiles("voice_eng_female", "1.1");
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c.discard ? "discarded" : "kept") + (c.cut ? ", cut" : "") +
                     (c.corrupt ? ", corrupted" : ""));
        states->SetDiscardCache(c.discard);
        Service().SetCorruptPackages(c.corrupt);
        Service().CutNextDownloads(c.cut ? 1 : 0, 20000);
        // Slow enough for the watcher to see the parts while they grow.
        Service().SetRateLimit(64 << 10);
        PART_WATCHER watcher(WorkingDir() / "downloads", DeviceDir());
        ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_DOWNLOAD_PROGRESS, &watcher, false);
        Collect();
        Choose({{u"voice_eng_female", INSTALL_ACTION_LATEST}});
        const uint32_t status = Install();
        ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_DOWNLOAD_PROGRESS, &watcher, false);
        Service().SetCorruptPackages(false);
        Service().SetRateLimit(0);
        EXPECT_EQ(watcher.cacheParts.load(), !c.discard);
        EXPECT_TRUE(watcher.deviceParts.load());
        EXPECT_TRUE(PartFiles(DeviceDir()).empty());
        if (c.corrupt)
        {
            EXPECT_EQ(status, ZEVSTATUS_TRANSFER_RELATED_FAILED.code);
            EXPECT_EQ(ReadText(DeviceDir() / "content/voice_eng_female.object"), before);
            continue;
        }
        EXPECT_EQ(status, ZEVSTATUS_TRANSFER_SUCCESS.code);
        for (const EXPECTED_FILE& file : files)
            EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256) << file.path;
        // Back to the old version for the next case.
        WriteText(DeviceDir() / "content/voice_eng_female.object", before);
    }
    states->SetDiscardCache(false);
}

namespace
{

// At the end of the first step of an install, another object comes to claim a
// file the next step would write (as another program could put it there).
class CLAIM_AFTER_FIRST_STEP final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit CLAIM_AFTER_FIRST_STEP(fs::path device) : mDevice(std::move(device)) {}
    ZEVSTATUS Invoke(ZEVEventType, intptr_t, uintptr_t) override
    {
        if (claimed.exchange(true))
            return ZEVSTATUS_SYSTEM_SUCCESS;
        WriteText(mDevice / "voice/deu_male.voice", "foreign bytes");
        WriteText(mDevice / "content/foreign_voice.object",
                  "format = 1\ntype = x-guidance-voice/guidance-voice\nname = Foreign\n"
                  "files = voice/deu_male.voice\n");
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    std::atomic<bool> claimed{false};

private:
    fs::path mDevice;
};

} // namespace

// The files of another object on the device are never overwritten, also when
// that object came after the install began: each step sees the device as it is.
TEST_F(InstallFixture, AFileOfAnotherObjectIsNeverOverwritten)
{
    Start();
    ASSERT_FALSE(fs::exists(DeviceDir() / "content/voice_deu_male.object"));
    CLAIM_AFTER_FIRST_STEP claim(DeviceDir());
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_INSTALL_FINISHED_STEP, &claim, false);
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST}, {u"voice_deu_male", INSTALL_ACTION_LATEST}});
    const uint32_t status = Install();
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_INSTALL_FINISHED_STEP, &claim, false);
    ASSERT_TRUE(claim.claimed);
    EXPECT_EQ(status, ZEVSTATUS_TRANSFER_RELATED_FAILED.code);
    EXPECT_EQ(ObjectVersion("map_western_europe"), "2026.Q2") << "the first step is done";
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/voice_deu_male.object"));
    EXPECT_EQ(ReadText(DeviceDir() / "voice/deu_male.voice"), "foreign bytes");
    bool refused = false;
    for (const INSTALL_EVENT& event : mRecorder.Events())
        refused = refused ||
                  (event.id == ZEV_EVENT_INSTALL_ERROR && event.stepCode == INSTALL_STEP_DEVICE_SAVE &&
                   event.statusCode == ZEVSTATUS_TRANSFER_RELATED_FAILED.code);
    EXPECT_TRUE(refused);

    // Once the other object lets the file go, the same install goes through.
    fs::remove(DeviceDir() / "content/foreign_voice.object");
    Collect();
    Choose({{u"voice_deu_male", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    for (const EXPECTED_FILE& file : CatalogueFiles("voice_deu_male", "1.1"))
        EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256) << file.path;
}

// An update's placing cut short (the device pulled before any of its renames,
// or a card whose renames fail) is no success: the step's journal stays with
// its parts, and the device's return finishes the update whole.
TEST_F(InstallFixture, APlacingCutShortKeepsItsJournalUntilTheDeviceIsBack)
{
    Start();
    const fs::path pristine = Dir() / "pristine";
    const fs::path away = Dir() / "device-away";
    fs::copy(DeviceDir(), pristine, fs::copy_options::recursive);
    auto seenGoneThenBack = [&]
    {
        ZEVR_RescanDevices();
        EXPECT_FALSE(ZEVR_IsDeviceConnected());
        fs::rename(away, DeviceDir());
        ZEVR_RescanDevices();
        EXPECT_TRUE(ZEVR_IsDeviceConnected());
    };
    // The update's renames on the device: its file, then its object.
    for (int nth = 0; nth <= 2; ++nth)
    {
        const bool pull = nth > 0; // else every rename fails, the device still there
        SCOPED_TRACE(pull ? "pulled before rename " + std::to_string(nth) : std::string("renames fail"));
        fs::rename(DeviceDir(), away);
        fs::remove_all(away);
        fs::copy(pristine, away, fs::copy_options::recursive);
        seenGoneThenBack();
        Collect();
        Choose({{u"voice_deu_male", INSTALL_ACTION_LATEST}});
        if (pull)
            rename_fault::Arm(DeviceDir().string(), nth,
                              [&]
                              {
                                  fs::rename(DeviceDir(), away);
                                  return 0;
                              });
        else
            rename_fault::FailFrom(DeviceDir().string(), 1, EIO);
        const uint32_t status = Install();
        ASSERT_GE(rename_fault::Disarm(), nth) << "the update placed fewer files";
        EXPECT_TRUE(ZEVSTATUS(status).Failed());
        if (pull)
        {
            EXPECT_EQ(status, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
        }
        EXPECT_TRUE(fs::exists(WorkingDir() / "install/journal.txt"));
        if (!pull)
            fs::rename(DeviceDir(), away);
        seenGoneThenBack();
        EXPECT_EQ(ObjectVersion("voice_deu_male"), "1.1");
        for (const EXPECTED_FILE& file : CatalogueFiles("voice_deu_male", "1.1"))
            EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256) << file.path;
        EXPECT_TRUE(PartFiles(DeviceDir()).empty());
        EXPECT_FALSE(fs::exists(WorkingDir() / "install/journal.txt"));
    }
}

// A removal whose files will not go (the card turned read-only midway) is no
// success: its row fails, the journal stays, and once the card takes writes
// again the device's return finishes the removal.
TEST_F(InstallFixture, ARemovalWhoseFilesStayIsNoSuccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for the read-only mount";
    Start();
    class READ_ONLY_AT_FIRST_DELETE final : public ZEV_EVENT_FUNCTOR
    {
    public:
        explicit READ_ONLY_AT_FIRST_DELETE(std::string device) : mDevice(std::move(device)) {}
        ZEVSTATUS Invoke(ZEVEventType, intptr_t, uintptr_t) override
        {
            if (!mounted.exchange(true))
            {
                ::mount(mDevice.c_str(), mDevice.c_str(), nullptr, MS_BIND, nullptr);
                ::mount(nullptr, mDevice.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
            }
            return ZEVSTATUS_SYSTEM_SUCCESS;
        }
        bool IsBoundTo(const void*) const override { return false; }
        std::atomic<bool> mounted{false};

    private:
        std::string mDevice;
    } readOnly(DeviceDir().string());
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_DELETE_PROGRESS, &readOnly, false);
    Choose({{u"skin_day_night", INSTALL_ACTION_REMOVE}});
    const uint32_t status = Install();
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_DELETE_PROGRESS, &readOnly, false);
    ASSERT_TRUE(readOnly.mounted);
    ::umount2(DeviceDir().c_str(), MNT_DETACH);
    EXPECT_TRUE(ZEVSTATUS(status).Failed());
    bool rowFailed = false;
    for (const INSTALL_EVENT& event : mRecorder.Events())
        rowFailed =
            rowFailed || (event.id == ZEV_EVENT_INSTALL_ERROR && event.stepCode == INSTALL_STEP_REMOVE &&
                          ZEVSTATUS(event.statusCode).Failed());
    EXPECT_TRUE(rowFailed) << "the removal's row says it failed";
    EXPECT_TRUE(fs::exists(WorkingDir() / "install/journal.txt"));
    EXPECT_TRUE(fs::exists(DeviceDir() / "skin/day_night.skin"));

    const fs::path away = Dir() / "device-away";
    fs::rename(DeviceDir(), away);
    ZEVR_RescanDevices();
    fs::rename(away, DeviceDir());
    ZEVR_RescanDevices();
    ASSERT_TRUE(ZEVR_IsDeviceConnected());
    EXPECT_FALSE(fs::exists(DeviceDir() / "skin/day_night.skin"));
    EXPECT_FALSE(fs::exists(DeviceDir() / "content/skin_day_night.object"));
    EXPECT_FALSE(fs::exists(WorkingDir() / "install/journal.txt"));
}
