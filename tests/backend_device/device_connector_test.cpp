/*
 * Drives the back end through its ZEVR_ calls and checks which folders and volumes count as a
 * connected device. A test writes a descriptor, a configuration or a mount table, calls Start(),
 * and then compares the connection state and the recorded events with what it expects. Files
 * written before Start() are met by the first look; a change made later is met when the test asks
 * for a look, a reconnect or a resume. Taking events from mRecorder also empties it, so a later
 * check sees just what happened since the last one.
 */
#include <atomic>
#include <filesystem>

#include "backend_fixture.h"

namespace
{

using DeviceConnectorTest = BackendFixture;

// Widens char by char without decoding UTF-8, so it is right for ASCII text alone. Here it turns
// test folder paths into the form DEVICE_INFO::rootPath has.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST_F(DeviceConnectorTest, DeviceFolderConnectsWithItsEventsOnTheBackendThread)
{
    // The descriptor is on disk before Start(), so the events taken right afterwards belong to the
    // first connect.
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
    Start();
    std::vector<RECORDED_EVENT> events = mRecorder.Take();
    std::vector<ZEVEventType> ids;
    for (const RECORDED_EVENT& event : events)
    {
        ids.push_back(event.id);
        EXPECT_TRUE(event.onBackendThread) << std::hex << event.id;
    }
    // The positions 1, 3 and 6 read below are places in this sequence: an event added to or taken
    // from ConnectSequence() shifts them.
    EXPECT_EQ(ids, ConnectSequence());
    EXPECT_EQ(events[1].first, 0); // the info-ready status: success
    EXPECT_EQ(events[3].first, 1); // device ready

    // The expired-content report is an empty list that outlives the connection.
    auto expired = reinterpret_cast<const ZEV_EXPIRED_CONTENT_LIST*>(events[6].first);
    // Fatal on null, because the pointer is dereferenced next.
    ASSERT_NE(expired, nullptr);
    EXPECT_TRUE(expired->empty());

    ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
    DEVICE_INFO device;
    ASSERT_TRUE(ZEVR_GetConnectedDevice(device).Succeeded());
    // The values from here on repeat what the fixture's Descriptor() writes, so the two have to be
    // changed together. TEST-1 is the swid it uses when none is passed.
    EXPECT_EQ(device.swid, u"TEST-1");
    EXPECT_EQ(device.brandTag, u"abc");
    EXPECT_EQ(device.brandText, u"ABC");
    EXPECT_EQ(device.displayName, u"Test Navigator");
    EXPECT_EQ(device.model, u"T-1");
    EXPECT_EQ(device.reportText, u"Test report");
    EXPECT_EQ(device.reportNumber1, 7u);
    EXPECT_EQ(device.reportNumber2, 9u);
    EXPECT_EQ(device.kind, 2);
    EXPECT_EQ(device.connectionKind, DEVICE_CONNECTION_FOLDER);
    EXPECT_TRUE(device.transferAllowed);
    EXPECT_TRUE(device.storageCard);
    EXPECT_TRUE(device.secondSdCard);
    EXPECT_FALSE(device.pendingContent);
    EXPECT_FALSE(device.removable);
    EXPECT_EQ(device.missingStorages, std::list<std::u16string>{u"sdcard2"});
    // The root is the folder that holds the descriptor, not the path of the descriptor file.
    EXPECT_EQ(device.rootPath, Wide(DeviceDir()));
    // While a device is connected, both getters answer with the same one.
    DEVICE_INFO same;
    EXPECT_TRUE(ZEVR_GetDevice(same).Succeeded());
    EXPECT_EQ(same.swid, device.swid);

    // Nothing changed: a further look fires nothing.
    ZEVR_RescanDevices();
    EXPECT_TRUE(mRecorder.Take().empty());

    // A folder device is not detached: it stays.
    EXPECT_TRUE(ZEVR_DetachDeviceVolume().Succeeded());
    ZEVR_RescanDevices();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 1);

    std::map<std::u16string, uint64_t> free, total;
    EXPECT_TRUE(ZEVR_GetFreeSpaceByDrive(free, 1).Succeeded());
    EXPECT_TRUE(ZEVR_GetTotalSpaceByDrive(total).Succeeded());
    // Checked before reading, since operator[] on a map would add a missing entry with the value
    // 0.
    ASSERT_EQ(total.count(u"main"), 1u);
    EXPECT_GT(total[u"main"], 0u);
    EXPECT_LE(free[u"main"], total[u"main"]);

    // Reconnecting reports a new list; the old one is still readable.
    ZEVR_RestartDeviceManager();
    // The restart drops the device and this look finds it again, so the events are one disconnect
    // followed by a whole connect sequence.
    ZEVR_RescanDevices();
    std::vector<ZEVEventType> again = mRecorder.TakeIds();
    // front() and begin() + 1 below need at least one element.
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), ZEV_EVENT_DEVICE_DISCONNECTED);
    EXPECT_EQ(std::vector<ZEVEventType>(again.begin() + 1, again.end()), ConnectSequence());
    // The pointer still comes from the first connection, which has ended by now.
    EXPECT_TRUE(expired->empty());
}

TEST_F(DeviceConnectorTest, RemovingTheDescriptorOrTheFolderDisconnects)
{
    // Both passes use the same folder, so each writes its files anew and ends with Stop(), which
    // lets the next Start() begin without a device.
    for (bool wholeFolder : {false, true})
    {
        SCOPED_TRACE(wholeFolder ? "folder removed" : "descriptor removed");
        WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
        // Gives the device something to list, so that the empty package list after the disconnect
        // means the content went with the device.
        WriteObject(DeviceDir(), "map_a", "x-map/map", "Map A", 10);
        Start();
        ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
        // Throws the connect events away, so that the disconnect is the single event left to
        // count.
        mRecorder.Take();

        if (wholeFolder)
            std::filesystem::remove_all(DeviceDir());
        else
            std::filesystem::remove(DeviceDir() + "/quorvex_device.txt");
        ZEVR_RescanDevices();
        std::vector<RECORDED_EVENT> events = mRecorder.Take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, ZEV_EVENT_DEVICE_DISCONNECTED);
        EXPECT_TRUE(events[0].onBackendThread);
        EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
        DEVICE_INFO device;
        EXPECT_EQ(ZEVR_GetConnectedDevice(device), ZEVSTATUS(ZEVSTATUS_DEVICE_ENOT_CONNECTED));
        std::list<_ZEVROBJECT> packages;
        EXPECT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Failed());
        EXPECT_TRUE(packages.empty());
        Stop();
    }
}

TEST_F(DeviceConnectorTest, MalformedDescriptorsAreNotDevices)
{
    // Kept for two uses: cut short as one of the bad cases, and written whole at the end to show
    // that the same folder can still become a device.
    const std::string good = Descriptor();
    // Apart from the empty, cut and binary rows, a row is the three needed lines format, swid and
    // display_name with one thing left out, changed or added, so a failure points at one rule.
    // Lengths sit just past a limit: a display name of 257 characters is refused here, while the
    // next test connects with 256.
    struct CASE
    {
        const char* what;
        // A string with its own length, because the binary row starts with zero bytes: it is built
        // from 5 bytes, where a plain char pointer would end at the first zero and repeat the
        // empty row.
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short in a line", good.substr(0, good.size() - 5)},
        {"no format", "swid = A\ndisplay_name = B\n"},
        {"other format", "format = 2\nswid = A\ndisplay_name = B\n"},
        {"no swid", "format = 1\ndisplay_name = B\n"},
        {"no display name", "format = 1\nswid = A\n"},
        {"display name too long", "format = 1\nswid = A\ndisplay_name = " + std::string(257, 'n') + "\n"},
        {"line without equals", "format = 1\nswid = A\ndisplay_name = B\ngarbage\n"},
        {"key twice", "format = 1\nswid = A\nswid = B\ndisplay_name = B\n"},
        {"swid leaves its key", "format = 1\nswid = ..\\..\\Run\ndisplay_name = B\n"},
        {"swid with a slash", "format = 1\nswid = a/b\ndisplay_name = B\n"},
        {"swid is dot-dot", "format = 1\nswid = ..\ndisplay_name = B\n"},
        {"brand leaves its folder", "format = 1\nswid = A\nbrand = ../x\ndisplay_name = B\n"},
        {"brand with a dot", "format = 1\nswid = A\nbrand = x.json\ndisplay_name = B\n"},
        {"swid with dot-dot inside", "format = 1\nswid = a..b\ndisplay_name = B\n"},
        {"swid too long", "format = 1\nswid = " + std::string(65, 'a') + "\ndisplay_name = B\n"},
        {"bad flag", "format = 1\nswid = A\ndisplay_name = B\ntransfer_allowed = yes\n"},
        {"number out of range", "format = 1\nswid = A\ndisplay_name = B\nkind = 99999999999\n"},
        {"not UTF-8", "format = 1\nswid = A\ndisplay_name = \xff\xfe\n"},
        {"storage escapes", "format = 1\nswid = A\ndisplay_name = B\nstorage_name = ../../etc\n"},
        {"binary", std::string("\0\0\0\x01\x02", 5)},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(DeviceDir() + "/quorvex_device.txt", c.text);
        // Each row gets its own start and stop, so the text is judged by a first look and not as a
        // change to the row before.
        Start();
        EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
        EXPECT_TRUE(mRecorder.Take().empty());
        Stop();
    }

    // Mending the descriptor makes the folder a device at the next look.
    WriteFile(DeviceDir() + "/quorvex_device.txt", "garbage\n");
    Start();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
    WriteFile(DeviceDir() + "/quorvex_device.txt", good);
    // The back end keeps running here: a look alone is enough to pick up the mended file.
    ZEVR_RescanDevices();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 1);

    // Spoiling it while connected disconnects.
    mRecorder.Take();
    // The file is still there but has lost its swid and display name, which counts the same as
    // losing the file.
    WriteFile(DeviceDir() + "/quorvex_device.txt", "format = 1\n");
    ZEVR_RescanDevices();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
    EXPECT_EQ(mRecorder.TakeIds(), std::vector<ZEVEventType>{ZEV_EVENT_DEVICE_DISCONNECTED});
}

// Limits count characters, not UTF-16 units; an optional text beyond its limit
// is cut instead of costing the device.
TEST_F(DeviceConnectorTest, DescriptorTextsCountCharactersAndLongOptionalTextsAreCut)
{
    // 256 pins are 256 characters but 512 UTF-16 units and 1024 UTF-8 bytes. With a limit of 256,
    // counting units or bytes would refuse the name and the device with it.
    std::string pin;
    for (int i = 0; i < 256; ++i)
        pin += "\xF0\x9F\x93\x8D"; // U+1F4CD, two UTF-16 units
    WriteFile(DeviceDir() + "/quorvex_device.txt", "format = 1\nswid = LONG\ndisplay_name = " + pin +
                                                       "\nmodel = " + std::string(300, 'm') +
                                                       "\nbrand_text = " + std::string(257, 'b') +
                                                       "\nreport_text = " + std::string(5000, 'r') + "\n");
    Start();
    ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
    DEVICE_INFO device;
    ASSERT_TRUE(ZEVR_GetConnectedDevice(device).Succeeded());
    std::u16string expectedName;
    for (int i = 0; i < 256; ++i)
        expectedName += u"\U0001F4CD";
    EXPECT_EQ(device.displayName, expectedName);
    // 300 characters are cut to 256, the brand text loses one of its 257, and the report text has
    // a larger limit, 5000 cut to 4096. A display name that is too long is refused instead, as the
    // malformed cases show.
    EXPECT_EQ(device.model, std::u16string(256, u'm'));
    EXPECT_EQ(device.brandText, std::u16string(256, u'b'));
    EXPECT_EQ(device.reportText, std::u16string(4096, u'r'));
}

TEST_F(DeviceConnectorTest, MountTableChangesAreSeen)
{
    // The volume's mount point has a blank, written as \040 in the table.
    const std::string volume = Dir() + "/media/my stick";
    // The doubled backslash puts a backslash and the digits 040 into the file. Octal 40 is 32, the
    // blank; it is escaped because blanks separate the fields of a mount table.
    const std::string escaped = Dir() + "/media/my\\040stick";
    // The descriptor stays in place for the whole test, so each connect and disconnect below comes
    // from the table alone.
    WriteFile(volume + "/quorvex_device.txt", Descriptor("VOLUME-7"));
    WriteConfig(""); // no device folder exists: only the table can bring one
    std::filesystem::remove_all(DeviceDir());
    WriteFile(MountTable(), "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
    Start();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);

    // Volumes of file systems no device carries are never looked into.
    WriteFile(MountTable(), "server:/x " + escaped + " nfs rw 0 0\n");
    ZEVR_RescanDevices();
    // The mount point is the one that connects below with vfat, so the file system type is what
    // keeps the device out here.
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);

    WriteFile(MountTable(), "/dev/sda1 / ext4 rw 0 0\n/dev/sdz1 " + escaped + " vfat rw,nosuid 0 0\n");
    ZEVR_RescanDevices();
    ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
    DEVICE_INFO device;
    ASSERT_TRUE(ZEVR_GetConnectedDevice(device).Succeeded());
    EXPECT_EQ(device.swid, u"VOLUME-7");
    EXPECT_EQ(device.connectionKind, DEVICE_CONNECTION_VOLUME);
    // The path has its real blank again, not the escaped form from the table.
    EXPECT_EQ(device.rootPath, Wide(volume));
    EXPECT_EQ(mRecorder.TakeIds(), ConnectSequence());

    // Dropping the row is enough to disconnect, although the folder and its descriptor can still
    // be read.
    WriteFile(MountTable(), "/dev/sda1 / ext4 rw 0 0\n");
    ZEVR_RescanDevices();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
    EXPECT_EQ(mRecorder.TakeIds(), std::vector<ZEVEventType>{ZEV_EVENT_DEVICE_DISCONNECTED});
}

TEST_F(DeviceConnectorTest, SuspendedConnectorKeepsTheDeviceAsItIs)
{
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
    Start();
    EXPECT_TRUE(ZEVR_IsDeviceScanCompleted());
    mRecorder.Take();

    ZEVR_SuspendDeviceConnector();
    std::filesystem::remove(DeviceDir() + "/quorvex_device.txt");
    // Both calls would otherwise notice the missing descriptor. Waiting for idle lets queued work
    // finish first, so the checks cannot pass merely by being early.
    ZEVR_RescanDevices();
    ZEVR_ReconnectDevice();
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 1);
    EXPECT_TRUE(mRecorder.Take().empty());

    ZEVR_ResumeDeviceConnector();
    // No look is asked for: resuming makes the back end catch up with the removal by itself.
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
    EXPECT_FALSE(ZEVR_IsDeviceScanCompleted());
    EXPECT_EQ(mRecorder.TakeIds(), std::vector<ZEVEventType>{ZEV_EVENT_DEVICE_DISCONNECTED});
}

TEST_F(DeviceConnectorTest, ReconnectDropsAndFindsTheDeviceAgain)
{
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
    Start();
    mRecorder.Take();
    // Nothing changed on disk, so the disconnect and the new connect come from this call alone.
    ZEVR_ReconnectDevice();
    ZEVR_WaitForBackendIdle();
    std::vector<ZEVEventType> expected = {ZEV_EVENT_DEVICE_DISCONNECTED};
    // The range is built from two calls, so ConnectSequence() has to give the same lasting
    // container both times; iterators into two temporary copies would not belong together.
    expected.insert(expected.end(), ConnectSequence().begin(), ConnectSequence().end());
    EXPECT_EQ(mRecorder.TakeIds(), expected);

    uint64_t free = 0, total = 0;
    ASSERT_TRUE(ZEVR_GetStoreSpace(free, total).Succeeded());
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
}

// A subscriber that shuts the back end down from its callback.
class SHUTDOWN_ON_EVENT final : public ZEV_EVENT_FUNCTOR
{
public:
    // The count goes up after ZEVR_Shutdown() has returned, so a count of 1 also shows that a
    // shutdown from within a callback comes back and does not wait for the callback's own end.
    ZEVSTATUS Invoke(ZEVEventType, intptr_t, uintptr_t) override
    {
        ZEVR_Shutdown();
        ++mCalls;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    // Atomic because the callback runs on the back end's thread while the test reads the count
    // from its own.
    std::atomic<int> mCalls{0};
};

TEST_F(DeviceConnectorTest, ShutdownFromACallbackDropsTheDeviceAndTheBackendStartsAgain)
{
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
    SHUTDOWN_ON_EVENT shutdown;
    // Subscribed before Start() so that the first connect reaches it, and taken off right after,
    // since the restart further down would otherwise be shut down again.
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_DEVICE_CONNECTED, &shutdown, false);
    Start();
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_DEVICE_CONNECTED, &shutdown, false);
    EXPECT_EQ(shutdown.mCalls, 1);
    // The rest of the connect is not reported, and the device is dropped.
    EXPECT_EQ(mRecorder.TakeIds(), std::vector<ZEVEventType>{ZEV_EVENT_DEVICE_CONNECTED});
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);
    // A second shutdown, now from the test's thread, has to be accepted and change nothing.
    ZEVR_Shutdown();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 0);

    // A later start has one thread again, which finds the device.
    ZEVR_RestartDeviceManager();
    ZEVR_RescanDevices();
    EXPECT_EQ(ZEVR_IsDeviceConnected(), 1);
    EXPECT_EQ(mRecorder.TakeIds(), ConnectSequence());
}

TEST_F(DeviceConnectorTest, CallsWithoutADeviceReportIt)
{
    // No descriptor was written, so the back end runs without a device and the calls have to say
    // so.
    Start();
    DEVICE_INFO device;
    EXPECT_EQ(ZEVR_GetDevice(device), ZEVSTATUS(ZEVSTATUS_DEVICE_ENOT_CONNECTED));
    EXPECT_EQ(ZEVR_DetachDeviceVolume(), ZEVSTATUS(ZEVSTATUS_DEVICE_ENOT_CONNECTED));
    std::map<std::u16string, uint64_t> sizes;
    EXPECT_TRUE(ZEVR_GetFreeSpaceByDrive(sizes, 1).Failed());
    // A failed call leaves no entries behind in the caller's map.
    EXPECT_TRUE(sizes.empty());
    EXPECT_TRUE(mRecorder.Take().empty());
}

} // namespace

// A device that says one of its storages is missing is told so after each
// connect, once; a device with all its storages says nothing of the kind.
TEST_F(DeviceConnectorTest, MissingStorageIsToldAtEachConnect)
{
    // The count is per connect and not per storage: two names in one line still give one event,
    // and an empty value is treated like a missing line.
    const struct
    {
        const char* missing; // the descriptor's line, none when null
        int told;            // events per connect
    } kCases[] = {{"sdcard2", 1}, {"sdcard2, usb", 1}, {"", 0}, {nullptr, 0}};
    for (const auto& row : kCases)
    {
        SCOPED_TRACE(row.missing != nullptr ? row.missing : "(no line)");
        std::string descriptor = "format = 1\nswid = CARD-1\ndisplay_name = Card Navigator\n";
        if (row.missing != nullptr)
            descriptor += std::string("missing_storages = ") + row.missing + "\n";
        WriteFile(DeviceDir() + "/quorvex_device.txt", descriptor);
        // A recorder of its own, subscribed to this one event, keeps the ordinary connect events
        // out of the count.
        EVENT_RECORDER missing;
        ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_MISSING_STORAGE_CARD, &missing, false);
        Start();
        ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
        ZEVR_RescanDevices(); // a look that finds it unchanged tells nothing
        ZEVR_ReconnectDevice();
        ZEVR_RescanDevices();
        std::vector<RECORDED_EVENT> events = missing.Take();
        // Each row connects twice, at Start() and at the reconnect, so told = 1 gives 2 events and
        // told = 0 gives none.
        ASSERT_EQ(events.size(), size_t(2 * row.told));
        for (const RECORDED_EVENT& event : events)
            EXPECT_TRUE(event.onBackendThread);
        // The recorder is local to the loop body, so it must be unsubscribed before the row ends.
        ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_MISSING_STORAGE_CARD, &missing, false);
        Stop();
    }
}
