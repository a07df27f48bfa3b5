// The update disc found and lost, its content copied, write-protected devices
// refused to every writer, and the device components' per-device properties.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>

#include "backend/event_records.h"
#include "backend/iinstall_manager.h"
#include "backend/zevr_import.h"
#include "backend/zevr_install.h"
#include "backend/zevr_update.h"
#include "backend_fixture.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/iako_config.h"
#include "baselib/lumcore/idevice_properties.h"

namespace fs = std::filesystem;

namespace
{

// Copies what the disc and write-protection events carry while they are delivered.
class PAYLOAD_RECORDER final : public ZEV_EVENT_FUNCTOR
{
public:
    // Events arrive on the back end's thread while the test reads from its own, hence the lock.
    // Texts and counts are copied out of the payload, and none of its pointers is kept after the
    // call.
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (id == ZEV_EVENT_DVD_CHANGED)
        {
            std::vector<std::u16string> groups;
            // A null payload means the disc is gone. An empty entry is still added, so the number
            // of entries stays the number of events.
            if (first != 0)
                for (const auto& [group, objects] : *reinterpret_cast<const DVD_CONTENT*>(first))
                {
                    const std::string count = std::to_string(objects.size());
                    // Decimal digits are ASCII, so widening them char by char is right. One map on
                    // the disc gives "x-map:1".
                    groups.push_back(group + u":" + std::u16string(count.begin(), count.end()));
                }
            discs.push_back(groups);
        }
        else if (id == ZEV_EVENT_WRITE_PROTECTED_DRIVE)
        {
            // Null is recorded as an empty text, so the event still counts.
            drives.push_back(first != 0 ? reinterpret_cast<const char16_t*>(first) : u"");
        }
        else if (id == ZEV_EVENT_INCOMPATIBLE_DEVICE)
        {
            ++incompatible;
        }
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    // Guards the three members below. The fixture's Discs() and Drives() take it for the length of
    // a copy; tests that read the counter take it themselves.
    std::mutex mLock;
    std::vector<std::vector<std::u16string>> discs; // per event: "group:count", none when gone
    std::vector<std::u16string> drives;
    int incompatible = 0;
};

// Keeps the status of the completion it is.
class PROMISED_COMPLETION final : public ZEV_COMPLETION_FUNCTOR
{
public:
    // Holds a reference, so the promise has to live until the completion has been invoked.
    explicit PROMISED_COMPLETION(std::promise<ZEVSTATUS>& done) : mDone(done) {}
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
    {
        // A promise takes one value: a second completion for the same call would throw
        // std::future_error here.
        mDone.set_value(status);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::promise<ZEVSTATUS>& mDone;
};

class DiscAndProtectionTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because Dir() is needed for the registry path. The path and the
        // subscriptions are then in place before a test calls Start(), so events of the first look
        // are recorded too.
        BackendFixture::SetUp();
        ::setenv("QUORVEX_REGISTRY_FILE", (Dir() + "/registry.sqlite3").c_str(), 1);
        for (ZEVEventType id : {ZEV_EVENT_DVD_CHANGED, ZEV_EVENT_WRITE_PROTECTED_DRIVE, ZEV_EVENT_INCOMPATIBLE_DEVICE})
            ZEVR_SubscribeEvent(nullptr, id, &mPayloads, false);
    }
    void TearDown() override
    {
        // The back end is stopped before the recorder is unsubscribed, so nothing is being
        // delivered while the subscriptions go. The list of events has to match the one in
        // SetUp().
        Stop();
        for (ZEVEventType id : {ZEV_EVENT_DVD_CHANGED, ZEV_EVENT_WRITE_PROTECTED_DRIVE, ZEV_EVENT_INCOMPATIBLE_DEVICE})
            ZEVR_UnsubscribeEvent(nullptr, id, &mPayloads, false);
        BackendFixture::TearDown();
    }

    std::string DiscDir() const { return Dir() + "/disc"; }
    // Takes the root as a parameter so that the same content can serve as a configured folder, a
    // listed mount or the source of a disc image. The three objects differ in type and size, which
    // lets a test recognise a copy by its length, such as 300 for the map.
    void MakeDisc(const std::string& root)
    {
        WriteFile(root + "/quorvex_disc.txt", "format = 1\nname = Test Disc\n");
        WriteObject(root, "map_disc", "x-map/map", "Disc Map", 300);
        WriteObject(root, "voice_disc", "x-guidance-voice/guidance-voice", "Disc Voice", 40);
        WriteObject(root, "poi_disc", "x-poi/poi", "Disc Points", 20);
    }
    // Returns a copy made under the lock, so the caller can index it while the back end goes on
    // recording.
    std::vector<std::vector<std::u16string>> Discs()
    {
        std::lock_guard<std::mutex> lock(mPayloads.mLock);
        return mPayloads.discs;
    }
    std::vector<std::u16string> Drives()
    {
        std::lock_guard<std::mutex> lock(mPayloads.mLock);
        return mPayloads.drives;
    }

    // Runs a copy (word "Copy" or "Move") and waits for its completion's status.
    static ZEVSTATUS Copy(ZEVSTATUS (*call)(uint32_t, int, const char16_t*, ZEV_COMPLETION_FUNCTOR*, void*),
                          uint32_t handle, const char16_t* word = u"Copy")
    {
        // The promise is a local, which works because get() returns only after the completion has
        // set it. The status returned by the call itself is not used, so a refused call has to
        // invoke its completion too; without that this would wait forever.
        std::promise<ZEVSTATUS> done;
        call(handle, 0, word, new PROMISED_COMPLETION(done), nullptr);
        return done.get_future().get();
    }

    // Handles last as long as the program: the tests run before may have used
    // many (a long listing takes hundreds).
    static uint32_t DiscHandle(const std::string& id)
    {
        // Tries the handles one by one and skips those that name no object. The comparison is with
        // the display name, "Disc Map" and not "map_disc", and the first match wins, so the name
        // should be unique. It finds objects on a connected device as well as on a disc; 0 means
        // not found.
        for (uint32_t handle = 1; handle < 65536; ++handle)
        {
            _ZEVROBJECT object;
            if (ZEVR_GetObjectByHandle(handle, object, 0).Succeeded() &&
                object.GetPropertyString(ZEV_PROP_NAME, u"") == std::u16string(id.begin(), id.end()))
                return handle;
        }
        return 0;
    }

    // A member of the fixture, so it outlives the subscriptions that TearDown() removes.
    PAYLOAD_RECORDER mPayloads;
};

TEST_F(DiscAndProtectionTest, DiscComesAndGoesWithItsContentGroupedByType)
{
    WriteConfig("[disc]\nfolder_1 = \"" + DiscDir() + "\"\n");
    MakeDisc(DiscDir());
    Start();
    ASSERT_EQ(Discs().size(), 1u);
    // Groups are named by the part of the type before the slash and come sorted by that name,
    // although MakeDisc() writes the map first.
    EXPECT_EQ(Discs()[0], (std::vector<std::u16string>{u"x-guidance-voice:1", u"x-map:1", u"x-poi:1"}));

    ZEVR_RescanDevices(); // the same disc: nothing fired
    EXPECT_EQ(Discs().size(), 1u);

    // Only the descriptor is removed. The objects stay in the folder, yet the disc counts as gone
    // and its handles no longer resolve.
    fs::remove(DiscDir() + "/quorvex_disc.txt");
    ZEVR_RescanDevices();
    ASSERT_EQ(Discs().size(), 2u);
    EXPECT_TRUE(Discs()[1].empty());
    EXPECT_EQ(DiscHandle("Disc Map"), 0u);

    // A broken descriptor is no disc; a mounted ISO 9660 volume holding one is.
    WriteFile(DiscDir() + "/quorvex_disc.txt", "format = 2\nname = x\n");
    MakeDisc(Dir() + "/mounted");
    WriteFile(MountTable(), "/dev/sr0 " + Dir() + "/mounted iso9660 ro,nosuid 0 0\n");
    // One look sees both changes: the configured folder is refused for its format, and the mounted
    // volume supplies the third event.
    ZEVR_RescanDevices();
    ASSERT_EQ(Discs().size(), 3u);
    EXPECT_EQ(Discs()[2].size(), 3u);
}

TEST_F(DiscAndProtectionTest, DiscContentIsCopiedToThePcAndTheDeviceButNeverChanged)
{
    WriteConfig("[disc]\nfolder_1 = \"" + DiscDir() + "\"\n");
    MakeDisc(DiscDir());
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
    Start();
    // Both handles are looked up before anything is copied, because a copy carries the same
    // display name and could be found instead.
    const uint32_t map = DiscHandle("Disc Map");
    const uint32_t voice = DiscHandle("Disc Voice");
    // 0 is the answer for "not found" and must not be passed on as a handle.
    ASSERT_NE(map, 0u);
    ASSERT_NE(voice, 0u);

    EXPECT_TRUE(Copy(ZEVR_SaveObjectDVD, map).Succeeded());
    // The sizes come from MakeDisc(): 300 bytes for the map in the PC's store, 40 for the voice on
    // the device. The store also gets the object's description next to its data.
    EXPECT_EQ(fs::file_size(StoreDir() + "/data/map_disc.bin"), 300u);
    EXPECT_TRUE(fs::exists(StoreDir() + "/content/map_disc.object"));
    EXPECT_TRUE(Copy(ZEVR_InstallObjectDVD, voice).Succeeded());
    EXPECT_EQ(fs::file_size(DeviceDir() + "/data/voice_disc.bin"), 40u);

    // Clearing or moving a disc handle leaves the disc as it is.
    ZEVR_ClearStoreObject(map);
    ZEVR_ClearDeviceObject(voice);
    EXPECT_TRUE(fs::exists(DiscDir() + "/content/map_disc.object"));
    EXPECT_TRUE(fs::exists(DiscDir() + "/content/voice_disc.object"));
    std::promise<ZEVSTATUS> moved;
    // Called directly because its parameters do not fit Copy(). A move would have to take the file
    // off the disc, so it has to fail and leave the data there.
    ZEVR_MoveObject(map, 0, u"Move", u"", u"", IMOUNT_INFO::ROOT_TYPE_INTERNAL, new PROMISED_COMPLETION(moved),
                    nullptr);
    EXPECT_TRUE(moved.get_future().get().Failed());
    EXPECT_TRUE(fs::exists(DiscDir() + "/data/map_disc.bin"));
}

// A device made for a newer program is told once per version of its descriptor,
// and its brand can be read for the download address; it is never connected.
TEST_F(DiscAndProtectionTest, DeviceOfANewerFormatIsToldOnceAndNeverConnected)
{
    WriteFile(DeviceDir() + "/quorvex_device.txt",
              "format = 3\nswid = NEXT-1\ndisplay_name = Next Navigator\nbrand = nextbrand\nfuture_key = 1\n");
    Start();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
    // A second look at the unchanged file must not report it again, so the count below stays at 1.
    ZEVR_RescanDevices();
    {
        // The lock is held in its own block because the recorder needs it to take an event: held
        // across a call that waits for the back end, it could block both threads.
        std::lock_guard<std::mutex> lock(mPayloads.mLock);
        EXPECT_EQ(mPayloads.incompatible, 1);
    }
    DEVICE_INFO device;
    // ZEVR_GetDevice() also answers for a device that was recognised but not connected, whereas
    // ZEVR_GetConnectedDevice() fails for it. The unknown key future_key does not keep the other
    // texts from being read.
    ASSERT_TRUE(ZEVR_GetDevice(device).Succeeded());
    EXPECT_EQ(device.brandTag, u"nextbrand");
    EXPECT_EQ(device.displayName, u"Next Navigator");
    EXPECT_TRUE(ZEVR_GetConnectedDevice(device).Failed());

    // A broken file of the old format is no device of any kind; once gone, nothing is left to read.
    WriteFile(DeviceDir() + "/quorvex_device.txt", "format = 1\nswid = x\n");
    // The new text says format 1 but has no display name, so it is neither a usable device nor one
    // of a newer format, and the count does not move.
    ZEVR_RescanDevices();
    EXPECT_TRUE(ZEVR_GetDevice(device).Failed());
    std::lock_guard<std::mutex> lock(mPayloads.mLock);
    EXPECT_EQ(mPayloads.incompatible, 1);
}

// Each time a device of a newer format is plugged in it is told again, also
// with the very same file; while it stays, the looks say nothing more.
TEST_F(DiscAndProtectionTest, DeviceOfANewerFormatIsToldAgainAtEachConnect)
{
    // Prepared beside the device folder and then renamed into place and out again, so the
    // descriptor arrives whole and stays the very same file, its modification time included.
    const std::string next = Dir() + "/next";
    WriteFile(next + "/quorvex_device.txt", "format = 2\nswid = NEXT-1\ndisplay_name = Next Navigator\n");
    Start();
    // Holds the lock just for the read, so it is free again while the looks deliver events.
    auto told = [this]
    {
        std::lock_guard<std::mutex> lock(mPayloads.mLock);
        return mPayloads.incompatible;
    };
    for (int visit = 1; visit <= 3; ++visit)
    {
        SCOPED_TRACE(visit);
        fs::rename(next, DeviceDir());
        ZEVR_RescanDevices();
        // The second look of a visit finds the device still there and must add nothing: the count
        // equals the visit's number, 1, 2 and 3.
        ZEVR_RescanDevices();
        EXPECT_EQ(told(), visit);
        DEVICE_INFO device;
        EXPECT_TRUE(ZEVR_GetDevice(device).Succeeded());
        fs::rename(DeviceDir(), next);
        // This look sees the folder missing, which ends the visit and lets the next arrival be
        // reported as new.
        ZEVR_RescanDevices();
        EXPECT_TRUE(ZEVR_GetDevice(device).Failed());
    }
}

// A device on a read-only mount is reported once and no writer starts on it.
TEST_F(DiscAndProtectionTest, WriteProtectedDeviceIsReportedAndNothingWritesToIt)
{
    const std::string volume = Dir() + "/volume";
    WriteFile(volume + "/quorvex_device.txt", Descriptor());
    WriteObject(volume, "map", "x-map/map", "Map", 10);
    // The option ro stands only in this table; the folder itself can be written. The refusals
    // below therefore come from the check before writing and not from a write that failed.
    WriteFile(MountTable(), "/dev/sdz1 " + volume + " vfat ro,nosuid 0 0\n");
    WriteConfig("");
    // The configuration names the mount table and no folder, so the device is found as a mounted
    // volume.
    WriteFile(Dir() + "/runtime/config/backend.cfg",
              "[devices]\nmount_table = \"" + MountTable() + "\"\n");
    Start();
    ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
    ASSERT_EQ(Drives().size(), 1u);
    // The text is the storage's name followed by its mount path in brackets.
    EXPECT_EQ(Drives()[0], u"main (" + std::u16string(volume.begin(), volume.end()) + u")");
    EXPECT_EQ(ZEVR_CheckDeviceWritable(), ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED));
    DEVICE_INFO device;
    ASSERT_TRUE(ZEVR_GetConnectedDevice(device).Succeeded());
    EXPECT_TRUE(device.writeProtected);

    const std::string data = "card";
    // From here on each kind of writer is tried in turn: saving bytes to a path, importing a file,
    // clearing an object, moving one to the PC and starting an install.
    EXPECT_EQ(ZEVR_SaveObject(data.data(), uint32_t(data.size()), WSTRING(u"notes/card.txt")),
              ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED));
    const std::list<std::u16string> files{u"a.kml"};
    WriteFile(Dir() + "/a.kml", "<kml/>");
    const std::u16string folder(Dir().begin(), Dir().end());
    EXPECT_EQ(ZEVR_ImportFile(&folder, &files, nullptr, nullptr), ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED));
    // DiscHandle() serves for the device's own object here, found by its display name "Map".
    const uint32_t handle = DiscHandle("Map");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ZEVR_ClearDeviceObject(handle), ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED));
    using COPY_CALL = ZEVSTATUS (*)(uint32_t, int, const char16_t*, ZEV_COMPLETION_FUNCTOR*, void*);
    // ZEVR_SaveObject is overloaded and the cast picks the form that takes a handle. The refusal
    // is read from the completion, which Copy() waits for.
    EXPECT_EQ(Copy(static_cast<COPY_CALL>(ZEVR_SaveObject), handle, u"Move"),
              ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED)); // a move takes it off the device
    IInstallManager* installs = nullptr;
    ZEVR_GetInstallManager(installs);
    ASSERT_NE(installs, nullptr);
    EXPECT_EQ(installs->StartInstall({}, false), 0);
    // The folder can be written, so a writer that had started would have left a trace: no notes
    // folder may appear and the object must still be there.
    EXPECT_FALSE(fs::exists(volume + "/notes"));
    EXPECT_TRUE(fs::exists(volume + "/content/map.object"));
}

// The same through the kernel: a read-only bind mount, where this machine lets the test make one.
TEST_F(DiscAndProtectionTest, ReadOnlyBindMountIsWriteProtected)
{
    const std::string source = Dir() + "/source", target = Dir() + "/readonly";
    WriteFile(source + "/quorvex_device.txt", Descriptor());
    fs::create_directories(target);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this machine does not let the test bind-mount a folder";
    // Linux ignores the read-only flag when a bind mount is first made, so a second call remounts
    // it read-only.
    if (::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    {
        ::umount(target.c_str());
        // Skipping returns from the test at once, so the writable bind mount is undone first.
        GTEST_SKIP() << "this machine does not let the test make a read-only mount";
    }
    // The device is named as a folder and the test does not enter the mount in its table, so the
    // protection has to be learnt from the file system itself.
    WriteFile(Dir() + "/runtime/config/backend.cfg", "[devices]\nfolder_1 = \"" + target +
                                                         "\"\nmount_table = \"" + MountTable() + "\"\n");
    Start();
    EXPECT_EQ(ZEVR_CheckDeviceWritable(), ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED));
    EXPECT_EQ(Drives().size(), 1u);
    // The back end stops first, because a mount that is still in use cannot be unmounted.
    Stop();
    ::umount(target.c_str());
}

// A card the kernel remounts read-only while it is connected (after an error
// of its file system) takes no writer from then on, though it stays connected.
TEST_F(DiscAndProtectionTest, ADeviceTurnedReadOnlyWhileConnectedIsWriteProtected)
{
    const std::string device = Dir() + "/card";
    WriteFile(device + "/quorvex_device.txt", Descriptor());
    WriteFile(Dir() + "/runtime/config/backend.cfg", "[devices]\nfolder_1 = \"" + device +
                                                         "\"\nmount_table = \"" + MountTable() + "\"\n");
    Start();
    ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
    // The starting point: the same folder is writable until the mount below changes it.
    EXPECT_TRUE(ZEVR_CheckDeviceWritable().Succeeded());
    // The folder is mounted onto itself, so path and content stay the same for the connected
    // device and just the mount's flags can change.
    if (::mount(device.c_str(), device.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this machine does not let the test bind-mount a folder";
    if (::mount(nullptr, device.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    {
        ::umount(device.c_str());
        GTEST_SKIP() << "this machine does not let the test make a read-only mount";
    }
    // No look is asked for between the remount and this call, so the answer has to reflect the
    // mount as it is now and not what was found at the connect.
    EXPECT_EQ(ZEVR_CheckDeviceWritable(), ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED));
    const std::string data = "card";
    EXPECT_EQ(ZEVR_SaveObject(data.data(), uint32_t(data.size()), WSTRING(u"notes/card.txt")),
              ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED));
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 1);
    ::umount(device.c_str());
    // With the mount gone the path leads to the plain folder again, and the check follows without
    // a reconnect.
    EXPECT_TRUE(ZEVR_CheckDeviceWritable().Succeeded()) << "writable again once the mount is gone";
    Stop();
}

// A real disc image mounted through a loop device, where the machine has the tool and the rights.
TEST_F(DiscAndProtectionTest, MountedDiscImageIsFound)
{
    const std::string tree = Dir() + "/tree", image = Dir() + "/disc.iso", mounted = Dir() + "/cdrom";
    MakeDisc(tree);
    fs::create_directories(mounted);
    const std::string make = "genisoimage -quiet -R -J -o '" + image + "' '" + tree + "' 2>/dev/null";
    // The options -R and -J add Rock Ridge and Joliet names. Plain ISO 9660 names are short and
    // upper case, so quorvex_disc.txt would not keep its name without them.
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "no genisoimage on this machine: the disc image cannot be made";
    const std::string mount = "mount -o loop,ro -t iso9660 '" + image + "' '" + mounted + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "this machine does not let the test mount a disc image";
    // The kernel's own table, so the look finds the volume as a user's disc.
    WriteFile(Dir() + "/runtime/config/backend.cfg", "[devices]\nmount_table = \"/proc/self/mounts\"\n");
    Start();
    // The result is copied and the image unmounted before anything is asserted, because a failing
    // ASSERT leaves the test at once and the image would stay mounted.
    std::vector<std::vector<std::u16string>> discs = Discs();
    Stop();
    std::system(("umount '" + mounted + "'").c_str());
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].size(), 3u);
}

// Each device keeps its own consents in the registry store; without a device nothing is kept.
TEST_F(DiscAndProtectionTest, ConsentsAreKeptPerDevice)
{
    // Gives the upload consent first and the track log consent second. The properties object is
    // fetched anew at each call, so the answer belongs to the device connected at that moment.
    auto consents = []
    {
        AUTOGCOM<IDEVICE_PROPERTIES> properties;
        return std::pair(properties->GetUploadConsent().GetBool(), properties->GetTracklogConsent().GetBool());
    };
    // 40960 is 0xA000, the bits 0x8000 and 0x2000. The two features asked for below are reported
    // as present, while 0x1 is not among the bits.
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor("FIRST") + "nav_features = 40960\n");
    Start();
    {
        AUTOGCOM<IAKO_CONFIG> config;
        ASSERT_TRUE(config);
        EXPECT_TRUE(config->IsLoaded());
        EXPECT_TRUE(config->HasFeature(IAKO_CONFIG::FEATURE_LOG_UPLOAD));
        EXPECT_TRUE(config->HasFeature(IAKO_CONFIG::FEATURE_TRACK_LOG));
        EXPECT_FALSE(config->HasFeature(0x1));
        AUTOGCOM<IDEVICE_PROPERTIES> properties;
        ASSERT_TRUE(properties);
        EXPECT_EQ(consents(), std::pair(false, false));
        DEVICE_PROPERTY upload = properties->GetUploadConsent();
        EXPECT_EQ(upload.GetName(), u"upload_consent");
        upload.SetBoolAndNotify(true);
    }
    EXPECT_EQ(consents(), std::pair(true, false));

    // The same folder now holds another swid, which makes it a different device at the next look.
    // Its descriptor has no nav_features line, so the feature is absent.
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor("SECOND"));
    ZEVR_RescanDevices();
    {
        AUTOGCOM<IAKO_CONFIG> config;
        EXPECT_FALSE(config->HasFeature(IAKO_CONFIG::FEATURE_LOG_UPLOAD));
        AUTOGCOM<IDEVICE_PROPERTIES> properties;
        EXPECT_EQ(consents(), std::pair(false, false));
        // Set for SECOND alone, and the opposite one to FIRST, so mixing up the two devices or the
        // two consents would show in the pairs below.
        properties->GetTracklogConsent().SetBool(true);
    }
    EXPECT_EQ(consents(), std::pair(false, true));

    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor("FIRST"));
    ZEVR_RescanDevices();
    // FIRST has its upload consent back and nothing of SECOND's. Its descriptor no longer has the
    // nav_features line, so the stored consent goes by the swid and not by the features.
    EXPECT_EQ(consents(), std::pair(true, false));

    fs::remove(DeviceDir() + "/quorvex_device.txt");
    ZEVR_RescanDevices();
    AUTOGCOM<IDEVICE_PROPERTIES> properties;
    // Setting a consent with no device connected must be accepted but has nowhere to be kept, so
    // both still read as false.
    properties->GetUploadConsent().SetBool(true);
    EXPECT_EQ(consents(), std::pair(false, false));
    AUTOGCOM<IAKO_CONFIG> config;
    EXPECT_FALSE(config->IsLoaded());
}

} // namespace
