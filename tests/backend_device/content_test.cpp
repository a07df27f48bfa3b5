/*
 * Builds a device and a store folder from small object files and checks what the back end's
 * listings, handles, events and log lines say about them. Each test begins with the three device
 * objects and two store objects laid down in SetUp, and many then add, change or remove files and
 * ask for the content again. Completions run on the back end's own thread, so the tests wait for
 * it to go idle, or stop it, before they read what was recorded. Events pile up in the recorder,
 * which a test empties before the step it wants to judge.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "backend_fixture.h"
#include "log_lines.h"

namespace
{

class ContentTest : public BackendFixture
{
protected:
    // The numbers given to WriteObject are the sizes in bytes that the listings are later expected
    // to report. The id map_west is put on both the device and the store on purpose: the tests of
    // handles and package states rely on that overlap.
    void SetUp() override
    {
        BackendFixture::SetUp();
        WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
        WriteObject(
            DeviceDir(), "map_west", "x-map/map", "Western Europe", 300,
            "country = EU\nsubregion = West\nversion = 2026.Q1\ncopyright = Demo\ncomment = Development "
            "build\npackage_name = Full\nextra_name = Plus\n");
        WriteObject(DeviceDir(), "voice_en", "x-guidance-voice/guidance-voice", "English voice", 20,
                    "short_name = English\nqualifier = Female\nvariant = Emma\nlanguage_key = eng\n");
        WriteObject(DeviceDir(), "software", "x-software/navigation", "Navigation", 50,
                    "protected = 1\nkind_text = hidden system\n");
        WriteObject(StoreDir(), "map_west", "x-map/map", "Western Europe", 300);
        WriteObject(StoreDir(), "poi_east", "x-poi/poi", "POI East", 40);
    }

    // Keys copies of the objects by their id, so the result stays valid when the list is refilled.
    // Of two objects with the same id the later one wins, which is why tests also check the length
    // of the list or map. The narrowing of the id is lossless for the ASCII ids used here.
    static std::map<std::string, _ZEVROBJECT> ById(const std::list<_ZEVROBJECT>& objects)
    {
        std::map<std::string, _ZEVROBJECT> byId;
        for (const _ZEVROBJECT& object : objects)
        {
            std::u16string id = object.GetPropertyString(ZEV_PROP_REMOVABLE_NAME, u"");
            byId[std::string(id.begin(), id.end())] = object;
        }
        return byId;
    }

    // bulk is the number of extra objects to add, 0 for a short listing.
    void CheckReadingAgainSeesEveryChange(int bulk);
};

// A completion that records where and with what it ran.
class COMPLETION final : public ZEV_COMPLETION_FUNCTOR
{
public:
    // The test hands the completion over and keeps no pointer to it, so the results go into
    // variables of the test. Those must outlive the last answer.
    COMPLETION(std::atomic<int>& calls, std::atomic<bool>& onBackend, ZEVSTATUS& status)
        : mCalls(calls), mOnBackend(onBackend), mStatus(status)
    {
    }
    // Runs on the thread that answers. The status is not atomic, so a test reads it after waiting
    // for the back end, not while answers may still arrive.
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
    {
        ++mCalls;
        mOnBackend = ZEVR_IsBackendThread();
        mStatus = status;
        return ZEVSTATUS(1);
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::atomic<int>& mCalls;
    std::atomic<bool>& mOnBackend;
    ZEVSTATUS& mStatus;
};

TEST_F(ContentTest, KnownTypesAndTheirNamesServeTheTypeFilter)
{
    Start();
    std::set<std::u16string> types;
    ASSERT_TRUE(ZEVR_GetMimeTypeSet(types).Succeeded());
    // The set holds both the full type and the part before the slash, which the filter uses on its
    // own.
    EXPECT_EQ(types.count(u"x-map/map"), 1u);
    EXPECT_EQ(types.count(u"x-map"), 1u);
    IPackageStateManager* manager = nullptr;
    ASSERT_TRUE(ZEVR_GetAbstractionLayer(manager).Succeeded());
    std::list<std::pair<std::u16string, std::u16string>> names;
    manager->GetTypeNames(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), (std::pair<std::u16string, std::u16string>{u"x-map", u"Map"}));
    // Names belong to the part before the slash, and each such part must also be in the set of
    // known types, or the filter would offer a type it cannot match.
    for (const auto& [type, name] : names)
    {
        EXPECT_EQ(type.find(u'/'), std::u16string::npos);
        EXPECT_EQ(types.count(type), 1u);
        EXPECT_FALSE(name.empty());
    }
}

TEST_F(ContentTest, DeviceListingCarriesTheObjectsProperties)
{
    Start();
    std::list<_ZEVROBJECT> packages;
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    ASSERT_EQ(packages.size(), 3u);
    std::map<std::string, _ZEVROBJECT> byId = ById(packages);
    ASSERT_EQ(byId.count("map_west"), 1u);

    const _ZEVROBJECT& map = byId["map_west"];
    EXPECT_EQ(map.GetProperty(ZEV_PROP_CLASS).AsInt(), ZEV_CLASS_CONTENT);
    EXPECT_EQ(map.GetPropertyString(ZEV_PROP_NAME, u""), u"Western Europe");
    EXPECT_EQ(map.GetPropertyString(ZEV_PROP_CONTENT_TYPE, u""), u"x-map/map");
    EXPECT_EQ(map.GetPropertyString(ZEV_PROP_TITLE, u""), u"Western Europe");
    EXPECT_EQ(map.GetPropertyString(ZEV_PROP_COUNTRY, u""), u"EU");
    // The object file is given no such text; it is the name that GetTypeNames pairs with x-map.
    EXPECT_EQ(map.GetPropertyString(ZEV_PROP_TYPE_TEXT, u""), u"Map");
    EXPECT_EQ(map.GetProperty(ZEV_PROP_SIZE).AsInt64(), 300);
    // The map's object file has no protected key, which reads as false. A missing short_name in
    // turn leaves the property absent, not empty.
    EXPECT_FALSE(map.GetProperty(ZEV_PROP_PROTECTED).AsBool());
    EXPECT_FALSE(map.HasProperty(ZEV_PROP_SHORT_NAME));

    const _ZEVROBJECT& voice = byId["voice_en"];
    EXPECT_EQ(voice.GetPropertyString(ZEV_PROP_SHORT_NAME, u""), u"English");
    EXPECT_EQ(voice.GetPropertyString(ZEV_PROP_QUALIFIER, u""), u"Female");
    EXPECT_EQ(voice.GetPropertyString(ZEV_PROP_VARIANT, u""), u"Emma");
    EXPECT_EQ(voice.GetPropertyString(ZEV_PROP_LANGUAGE_KEY, u""), u"eng");

    const _ZEVROBJECT& software = byId["software"];
    EXPECT_TRUE(software.GetProperty(ZEV_PROP_PROTECTED).AsBool());
    EXPECT_EQ(software.GetPropertyString(ZEV_PROP_KIND_TEXT, u""), u"hidden system");

    std::map<std::u16string, std::u16string> info;
    ASSERT_TRUE(ZEVR_GetContentInfo(map, info).Succeeded());
    // The whole map is compared, so an additional entry fails as well. The seven entries match the
    // seven extra keys given in SetUp, with version appearing as DISPLAYVERSION.
    EXPECT_EQ(info, (std::map<std::u16string, std::u16string>{
                        {u"META_CONTENT_COMMENT", u"Development build"},
                        {u"META_CONTENT_COPYRIGHT", u"Demo"},
                        {u"META_CONTENT_COUNTRY", u"EU"},
                        {u"META_CONTENT_DISPLAYVERSION", u"2026.Q1"},
                        {u"META_CONTENT_EXTRA_NAME", u"Plus"},
                        {u"META_CONTENT_PACKAGE_NAME", u"Full"},
                        {u"META_CONTENT_SUBREGION", u"West"},
                    }));

    // Handles are small, distinct and lead back to their objects.
    std::set<uint32_t> handles;
    for (const _ZEVROBJECT& object : packages)
    {
        EXPECT_GT(object.handle, 0u);
        EXPECT_LT(object.handle, 1000u);
        handles.insert(object.handle);
        _ZEVROBJECT fetched;
        ASSERT_TRUE(ZEVR_GetObjectByHandle(object.handle, fetched, 1).Succeeded());
        EXPECT_EQ(fetched.handle, object.handle);
        // The two fallbacks differ, so a name missing on both sides does not pass as equal.
        EXPECT_EQ(fetched.GetPropertyString(ZEV_PROP_NAME, u"?"),
                  object.GetPropertyString(ZEV_PROP_NAME, u""));
    }
    EXPECT_EQ(handles.size(), 3u);
    _ZEVROBJECT unknown;
    // The preset 77 shows that a failed lookup resets the handle to 0 and does not leave the
    // caller with an old one.
    unknown.handle = 77;
    EXPECT_TRUE(ZEVR_GetObjectByHandle(999999, unknown, 0).Failed());
    EXPECT_EQ(unknown.handle, 0u);
    std::map<std::u16string, std::u16string> none;
    EXPECT_TRUE(ZEVR_GetContentInfo(unknown, none).Failed());
    EXPECT_TRUE(none.empty());
}

TEST_F(ContentTest, StoreListingAndPackageStates)
{
    Start();
    std::list<_ZEVROBJECT> device, store;
    ASSERT_TRUE(ZEVR_GetPackages(store, u"STORE").Succeeded());
    ASSERT_TRUE(ZEVR_GetPackages(device, u"DEVICE").Succeeded());
    std::map<std::string, _ZEVROBJECT> stored = ById(store);
    ASSERT_EQ(stored.size(), 2u);
    // The same id in the store and on the device are two objects with two handles.
    EXPECT_NE(stored["map_west"].handle, ById(device)["map_west"].handle);
    // The list still holds the two store objects at this point, so the failing call has to clear
    // it. The copies in stored are unaffected and are used further down.
    EXPECT_TRUE(ZEVR_GetPackages(store, u"ELSEWHERE").Failed());
    EXPECT_TRUE(store.empty());

    IPackageStateManager* manager = nullptr;
    ASSERT_TRUE(ZEVR_GetAbstractionLayer(manager).Succeeded());
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->IsInstallInProgress());
    // What counts is whether the id is on the device, not which handle is asked about: the store's
    // map_west is also on the device and so reports as there, while poi_east exists in the store
    // alone and can be installed.
    struct CASE
    {
        uint32_t handle;
        int kind;
    } cases[] = {
        {ById(device)["voice_en"].handle, PACKAGE_STATE::KIND_ON_DEVICE},
        {stored["map_west"].handle, PACKAGE_STATE::KIND_ON_DEVICE},
        {stored["poi_east"].handle, PACKAGE_STATE::KIND_INSTALL},
    };
    for (const CASE& c : cases)
    {
        // The caller owns the returned state, hence the unique_ptr.
        std::unique_ptr<PACKAGE_STATE> state(manager->GetPackageState(c.handle));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetKind(), c.kind);
        EXPECT_EQ(state->IsExpired(), 0);
    }
    EXPECT_EQ(manager->GetPackageState(123456), nullptr);
    manager->DumpPackageList(0);
}

TEST_F(ContentTest, GetContentCompletesOnTheBackendThreadThenFiresTheContentEvents)
{
    Start();
    std::list<_ZEVROBJECT> before;
    ZEVR_GetPackages(before, u"DEVICE");
    // Drops the events of the start, so that only those of the three requests below are left to
    // compare.
    mRecorder.Take();

    std::atomic<int> calls{0};
    std::atomic<bool> onBackend{false};
    ZEVSTATUS status(0xFFFF);
    // Three listings in a row each complete once.
    for (int i = 0; i < 3; ++i)
        ZEVR_GetContent(new COMPLETION(calls, onBackend, status));
    // The requests are answered on another thread; without this wait the count and the events
    // could be read too early.
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(onBackend);
    EXPECT_TRUE(status.Succeeded());
    std::vector<ZEVEventType> expected;
    // Each request fires its own pair in this order, so three requests give six events and none
    // are merged.
    for (int i = 0; i < 3; ++i)
    {
        expected.push_back(ZEV_EVENT_DEVICE_CONTENT_READY);
        expected.push_back(ZEV_EVENT_CONTENT_LIST_READY);
    }
    EXPECT_EQ(mRecorder.TakeIds(), expected);

    // Handles stay the objects' own across listings.
    std::list<_ZEVROBJECT> after;
    ZEVR_GetPackages(after, u"DEVICE");
    // The loop below walks both lists in step and checks only the end of the first, so the lengths
    // have to agree.
    ASSERT_EQ(after.size(), before.size());
    for (auto a = before.begin(), b = after.begin(); a != before.end(); ++a, ++b)
        EXPECT_EQ(a->handle, b->handle);
    ZEVR_GetContent(nullptr); // no completion is fine
    ZEVR_WaitForBackendIdle();
}

TEST_F(ContentTest, EveryCompletionIsAnsweredOnceEvenWithoutADeviceOrAtShutdown)
{
    // Without its descriptor the folder is not taken for a device.
    std::filesystem::remove(DeviceDir() + "/quorvex_device.txt");
    Start();
    std::atomic<int> calls{0};
    std::atomic<bool> onBackend{false};
    ZEVSTATUS status;
    ZEVR_GetContent(new COMPLETION(calls, onBackend, status));
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, ZEVSTATUS(ZEVSTATUS_DEVICE_ENOT_CONNECTED));
    // A listing that fails answers its completion but fires no event.
    EXPECT_TRUE(mRecorder.Take().empty());

    // There is no wait before Stop, so some of these may still be queued when the shutdown begins.
    // They must be answered all the same: one call from before plus three makes 4.
    for (int i = 0; i < 3; ++i)
        ZEVR_RefreshDeviceContents(new COMPLETION(calls, onBackend, status));
    Stop();
    EXPECT_EQ(calls, 4);
}

// A completion that asks for the content again from the back end's thread,
// until it is told the back end is stopping; then it asks once more.
struct RELISTING_STATE
{
    // One state is shared by every completion of the chain. A request is counted as it is made and
    // an answer as it arrives, so equal counts at the end mean that nothing was lost or answered
    // twice.
    std::atomic<int> requests{0};
    std::atomic<int> answers{0};
    std::atomic<int> stopping{0};
};

class RELISTING final : public ZEV_COMPLETION_FUNCTOR
{
public:
    explicit RELISTING(RELISTING_STATE& state) : mState(state) {}
    // The request is counted before the call, since its answer may arrive on the other thread
    // before ZEVR_GetContent returns.
    static void Ask(RELISTING_STATE& state)
    {
        ++state.requests;
        ZEVR_GetContent(new RELISTING(state));
    }
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
    {
        ++mState.answers;
        bool stopping = status == ZEVSTATUS(ZEVSTATUS_SYSTEM_EINITIALIZE);
        // The first stopping answer counts up to 1 and asks once more; the second sees 2 and ends
        // the chain. Ordinary answers only read the counter and go on asking while it is 0.
        int seen = stopping ? ++mState.stopping : mState.stopping.load();
        // A bound, so a back end that never stops does not keep the test busy for good.
        if ((seen == 0 && mState.requests < 200000) || (stopping && seen == 1))
            Ask(mState);
        return ZEVSTATUS(1);
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    RELISTING_STATE& mState;
};

TEST_F(ContentTest, ListingAskedFromACompletionDuringShutdownIsAnsweredBeforeItEnds)
{
    std::filesystem::remove(DeviceDir() + "/quorvex_device.txt");
    Start();
    RELISTING_STATE state;
    // One request is enough to start the chain, since each answer makes the next request. Stop
    // then arrives while the chain is running.
    RELISTING::Ask(state);
    Stop();
    // The shutdown answered every listing, the last ones as stopping, and no
    // second thread took over the rest.
    EXPECT_EQ(state.stopping, 2);
    // Read straight after Stop, without a wait, because the shutdown itself has to have answered
    // everything.
    EXPECT_EQ(state.answers, state.requests);
    ZEVR_WaitForBackendIdle();
    // A second look after the wait would catch an answer or request that came after the shutdown.
    EXPECT_EQ(state.answers, state.requests);
}

// Another thread keeps asking while the back end is stopped and started again:
// each listing is answered once, and the back end still answers afterwards.
TEST_F(ContentTest, ListingsAskedFromAnotherThreadAcrossShutdownsAreAnsweredOnce)
{
    std::filesystem::remove(DeviceDir() + "/quorvex_device.txt");
    Start();
    std::atomic<int> calls{0};
    std::atomic<bool> onBackend{false};
    ZEVSTATUS status;
    constexpr int kAsked = 2000;
    std::atomic<bool> finished{false};
    std::thread asker(
        [&]
        {
            for (int i = 0; i < kAsked; ++i)
                ZEVR_GetContent(new COMPLETION(calls, onBackend, status));
            finished = true;
        });
    // Start is not called in this loop, so a request made after a shutdown must get its answer
    // without it.
    while (!finished)
    {
        ZEVR_Shutdown();
        ZEVR_WaitForBackendIdle();
    }
    // Joined before the last wait, so that all 2000 requests have been made by then and the count
    // is final. The thread also uses locals of this test by reference.
    asker.join();
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(calls, kAsked);
}

TEST_F(ContentTest, RefreshReportsAChangeOnlyWhenThereIsOne)
{
    Start();
    mRecorder.Take();
    std::atomic<int> calls{0};
    std::atomic<bool> onBackend{false};
    ZEVSTATUS status;
    ZEVR_RefreshDeviceContents(new COMPLETION(calls, onBackend, status));
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(calls, 1);
    // The completion is answered whether or not something changed; the event is fired only for a
    // change.
    EXPECT_TRUE(mRecorder.Take().empty());

    WriteObject(DeviceDir(), "skin_night", "x-skin/skin", "Night", 5);
    ZEVR_RefreshDeviceContents(new COMPLETION(calls, onBackend, status));
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(calls, 2);
    // Exactly one event, and not the pair that ZEVR_GetContent fires.
    EXPECT_EQ(mRecorder.TakeIds(), std::vector<ZEVEventType>{ZEV_EVENT_DEVICE_CONTENT_CHANGED});
    std::list<_ZEVROBJECT> packages;
    ZEVR_GetPackages(packages, u"DEVICE");
    EXPECT_EQ(packages.size(), 4u);

    // A new version of an object with files of the same size is a change too.
    WriteObject(DeviceDir(), "skin_night", "x-skin/skin", "Night", 5, "version = 2\n");
    // Only the object file's version line differs from the reading before, so comparing names and
    // sizes would miss this change.
    ZEVR_RefreshDeviceContents(new COMPLETION(calls, onBackend, status));
    ZEVR_WaitForBackendIdle();
    EXPECT_EQ(mRecorder.TakeIds(), std::vector<ZEVEventType>{ZEV_EVENT_DEVICE_CONTENT_CHANGED});
}

// Reading again reuses what it read of object files that did not change since
// (once their time stamps are old enough to tell): every change made after that
// is still seen. Bulk objects (ids "bulk_...", which sort first) make the
// listing long enough to share its stat()s out over threads; two of them change.
void ContentTest::CheckReadingAgainSeesEveryChange(int bulk)
{
    std::set<std::string> bulkIds;
    // Adding 1000 gives all ids four digits, so that text order equals number order: 600 objects
    // run from bulk_1000 to bulk_1599.
    auto bulkId = [](int i) { return "bulk_" + std::to_string(1000 + i); };
    for (int i = 0; i < bulk; ++i)
    {
        // The sizes cycle from 1 to 7 bytes; object 9, for example, gets 1 + 9 % 7 = 3.
        WriteObject(DeviceDir(), bulkId(i), "x-poi/poi", "Bulk " + std::to_string(1000 + i), 1 + i % 7);
        bulkIds.insert(bulkId(i));
    }
    WriteObject(DeviceDir(), "skin_day", "x-skin/skin", "Day", 5);
    WriteObject(DeviceDir(), "skin_dusk", "x-skin/skin", "Dusk", 5);
    WriteFile(Dir() + "/outside.object", "format = 1\ntype = x-map/map\nname = Outside\n");
    // The files must be old enough for the first listing to be reused. Without this pause
    // everything would simply be read anew and the test would not reach the case it is for.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    Start();
    std::list<_ZEVROBJECT> packages;
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    // The 5 are the three objects of SetUp and the two skins.
    ASSERT_EQ(ById(packages).size(), 5u + bulkIds.size());
    const uint32_t voiceHandle = ById(packages)["voice_en"].handle;
    mRecorder.Take();

    // Same size, other text.
    WriteObject(DeviceDir(), "skin_day", "x-skin/skin", "Sun", 5);
    // A listed file grows.
    WriteFile(DeviceDir() + "/data/map_west.bin", std::string(301, 'x'));
    // With 600 bulk objects, number 200 turns from "Bulk 1200" into "Sulk 1200" with the same
    // length, so its file size gives nothing away. Number 300 keeps its object file, while its
    // data file grows from 1 + 300 % 7 = 7 bytes to 100.
    if (bulk > 0)
    {
        WriteObject(DeviceDir(), bulkId(bulk / 3), "x-poi/poi", "Sulk " + std::to_string(1000 + bulk / 3),
                    1 + bulk / 3 % 7);
        WriteFile(DeviceDir() + "/data/" + bulkId(bulk / 2) + ".bin", std::string(100, 'x'));
    }
    // Gone, a link leading outside, a pipe.
    std::filesystem::remove(DeviceDir() + "/content/software.object");
    // The id stays in place but now leads to a file outside the device, so what was read before
    // must not be served for it.
    std::filesystem::remove(DeviceDir() + "/content/skin_dusk.object");
    std::filesystem::create_symlink(Dir() + "/outside.object", DeviceDir() + "/content/skin_dusk.object");
    std::filesystem::remove(DeviceDir() + "/content/voice_en.object");
    // Opening a pipe for reading blocks until someone writes to it, so the kind of file has to be
    // checked before it is opened.
    ASSERT_EQ(::mkfifo((DeviceDir() + "/content/voice_en.object").c_str(), 0600), 0);
    ZEVR_RefreshDeviceContents(nullptr);
    ZEVR_WaitForBackendIdle();
    // However many files changed, one reading reports one event.
    EXPECT_EQ(mRecorder.TakeIds(), std::vector<ZEVEventType>{ZEV_EVENT_DEVICE_CONTENT_CHANGED});
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    // In id order, as a first listing gives them.
    std::vector<std::string> ids;
    for (const _ZEVROBJECT& object : packages)
    {
        std::u16string id = object.GetPropertyString(ZEV_PROP_REMOVABLE_NAME, u"");
        ids.emplace_back(id.begin(), id.end());
    }
    // The set is already sorted and "bulk_" sorts before "map_west", so appending the two
    // survivors gives the full id order. software, skin_dusk and voice_en are gone.
    std::vector<std::string> expected(bulkIds.begin(), bulkIds.end());
    expected.insert(expected.end(), {"map_west", "skin_day"});
    EXPECT_EQ(ids, expected);
    std::map<std::string, _ZEVROBJECT> byId = ById(packages);
    EXPECT_EQ(byId["skin_day"].GetPropertyString(ZEV_PROP_NAME, u""), u"Sun");
    EXPECT_EQ(byId["map_west"].GetProperty(ZEV_PROP_SIZE).AsInt64(), 301);
    // Checks the unchanged objects too, so that a result reused for the wrong object is noticed.
    // With bulk at 0 the loop does not run.
    for (int i = 0; i < bulk; ++i)
    {
        SCOPED_TRACE(bulkId(i));
        const _ZEVROBJECT& object = byId[bulkId(i)];
        const std::string name = (i == bulk / 3 ? "Sulk " : "Bulk ") + std::to_string(1000 + i);
        EXPECT_EQ(object.GetPropertyString(ZEV_PROP_NAME, u""), std::u16string(name.begin(), name.end()));
        EXPECT_EQ(object.GetProperty(ZEV_PROP_SIZE).AsInt64(), i == bulk / 2 ? 100 : 1 + i % 7);
    }

    // An object back under its id has its handle again.
    std::filesystem::remove(DeviceDir() + "/content/voice_en.object");
    // Written without the texts it had in SetUp: the handle goes with the id, not with the
    // contents of the file.
    WriteObject(DeviceDir(), "voice_en", "x-guidance-voice/guidance-voice", "English voice", 20);
    ZEVR_RefreshDeviceContents(nullptr);
    ZEVR_WaitForBackendIdle();
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    EXPECT_EQ(ById(packages)["voice_en"].handle, voiceHandle);
}

TEST_F(ContentTest, ReadingAgainSeesEveryChangeToObjectsReadBefore)
{
    CheckReadingAgainSeesEveryChange(0);
}

TEST_F(ContentTest, ReadingALongListingAgainSeesEveryChange)
{
    // Object 200 is renamed and object 300 grows in this run.
    CheckReadingAgainSeesEveryChange(600);
}

TEST_F(ContentTest, ObjectsThatWouldLeaveTheDeviceAreLeftOut)
{
    const std::string outside = Dir() + "/secret.bin";
    WriteFile(outside, std::string(1000, 's'));
    // The path climbs out of the device folder to the file written above.
    WriteFile(DeviceDir() + "/content/escape.object",
              "format = 1\ntype = x-map/map\nname = Escape\nfiles = ../secret.bin\n");
    // The file holds single backslashes. Read as separators they would climb out of the device
    // just like the path with slashes.
    WriteFile(DeviceDir() + "/content/backslash.object",
              "format = 1\ntype = x-map/map\nname = Back\nfiles = data\\..\\..\\secret.bin\n");
    // The listed path looks harmless here; only following the link shows that it leaves the
    // device.
    std::filesystem::create_symlink(outside, DeviceDir() + "/data/link.bin");
    WriteFile(DeviceDir() + "/content/linked.object",
              "format = 1\ntype = x-map/map\nname = Linked\nfiles = data/link.bin\n");
    // This object and the next have valid contents and are refused for their file names alone:
    // leading dots in one, a blank in the other.
    WriteFile(DeviceDir() + "/content/..hidden.object", "format = 1\ntype = x-map/map\nname = Dots\n");
    WriteFile(DeviceDir() + "/content/bad type.object", "format = 1\ntype = x-map/map\nname = Blank\n");
    WriteFile(DeviceDir() + "/content/notype.object", "format = 1\nname = No type\n");
    // The last line has no line end, as in a file that was only partly copied, so the name cannot
    // be relied on.
    WriteFile(DeviceDir() + "/content/cut.object", "format = 1\ntype = x-map/map\nname = Cu");
    // A listed file that is missing adds nothing to the size but keeps the object.
    WriteFile(DeviceDir() + "/content/missing.object",
              "format = 1\ntype = x-poi/poi\nname = Missing\nfiles = data/gone.bin, data/voice_en.bin\n");
    Start();
    std::list<_ZEVROBJECT> packages;
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    std::map<std::string, _ZEVROBJECT> byId = ById(packages);
    std::set<std::string> ids;
    for (const auto& [id, object] : byId)
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"map_west", "missing", "software", "voice_en"}));
    // gone.bin adds 0 and voice_en.bin its 20 bytes.
    EXPECT_EQ(byId["missing"].GetProperty(ZEV_PROP_SIZE).AsInt64(), 20);
}

// An object file the listing refuses is logged once while the device stays
// connected, not at every reading again; a change of why, and the next
// connection, log it again.
TEST_F(ContentTest, ARefusedObjectIsLoggedOncePerConnectionAndChange)
{
    // The logger belongs to the whole process. The static makes a repeated run of this test reuse
    // the sink and not add a second one.
    static const bool sink = []
    {
        DEBUG_LOGGER::GetInstance()->AddSink(new LOG_LINES("content"));
        return true;
    }();
    (void)sink;
    WriteFile(DeviceDir() + "/content/refused_cut.object", "format = 1\ntype = x-map/map\nname = Cu");
    WriteFile(DeviceDir() + "/content/refused name.object", "format = 1\ntype = x-map/map\nname = N\n");
    // An object with a usable id is logged by that id, one with a refused name by its whole file
    // name.
    const std::string cut = "content object \"refused_cut\"";
    const std::string named = "content object \"refused name.object\"";
    auto logged = [&] { return std::make_pair(LOG_LINES::Count(cut), LOG_LINES::Count(named)); };
    auto readAgain = [](int times)
    {
        for (int i = 0; i < times; ++i)
        {
            ZEVR_RefreshDeviceContents(nullptr);
            ZEVR_WaitForBackendIdle();
        }
    };
    // Lines from earlier runs may already be counted, so the test compares growth and not totals.
    const auto before = logged();
    Start();
    ZEVR_WaitForBackendIdle();
    readAgain(3);
    // The start and three more readings have refused both files four times, yet each was logged
    // once.
    EXPECT_EQ(logged(), std::make_pair(before.first + 1, before.second + 1));
    // Another reason is news.
    WriteFile(DeviceDir() + "/content/refused_cut.object", "format = 1\nname = No type\n");
    readAgain(2);
    // The reason for refused_cut went from a cut file to a missing type, which adds one line; the
    // other file is refused as before and adds none.
    EXPECT_EQ(logged(), std::make_pair(before.first + 2, before.second + 1));
    // So is the next connection.
    std::filesystem::rename(DeviceDir(), DeviceDir() + "-away");
    ZEVR_RescanDevices();
    ASSERT_EQ(ZEVR_IsDeviceConnected(), 0);
    std::filesystem::rename(DeviceDir() + "-away", DeviceDir());
    ZEVR_RescanDevices();
    ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
    ZEVR_WaitForBackendIdle();
    readAgain(2);
    // refused_cut was logged for the first reason, the second reason and the new connection; the
    // other file once for each connection.
    EXPECT_EQ(logged(), std::make_pair(before.first + 3, before.second + 2));
}

// A device's object files are its own plain files: a pipe or a device node
// (which would block the reader) and a link to a file outside the device are
// left out, and the device still connects.
TEST_F(ContentTest, ObjectFilesThatAreNotPlainFilesOfTheDeviceAreLeftOut)
{
    const std::string outside = Dir() + "/outside.object";
    WriteFile(outside, "format = 1\ntype = x-map/map\nname = Outside\n");
    std::filesystem::create_symlink(outside, DeviceDir() + "/content/linked.object");
    ASSERT_EQ(::mkfifo((DeviceDir() + "/content/pipe.object").c_str(), 0600), 0);
    // A link to a device node must be judged by what it leads to, not by its place in the content
    // folder.
    std::filesystem::create_symlink("/dev/tty", DeviceDir() + "/content/tty.object");
    // A link inside the device is still the device's own file.
    std::filesystem::create_symlink("map_west.object", DeviceDir() + "/content/alias.object");
    Start();
    ASSERT_EQ(ZEVR_IsDeviceConnected(), 1);
    std::list<_ZEVROBJECT> packages;
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    std::set<std::string> ids;
    for (const auto& [id, object] : ById(packages))
        ids.insert(id);
    // The link is listed as an object of its own, with the id taken from the link's name and not
    // from its target.
    EXPECT_EQ(ids, (std::set<std::string>{"alias", "map_west", "software", "voice_en"}));

    // A content folder that links outside the device holds no objects of it.
    std::filesystem::create_directories(Dir() + "/elsewhere");
    WriteFile(Dir() + "/elsewhere/far.object", "format = 1\ntype = x-map/map\nname = Far\n");
    std::filesystem::rename(DeviceDir() + "/content", DeviceDir() + "/content.old");
    // far.object is a plain file, so it is the folder that has to be checked against the device,
    // not just the files in it.
    std::filesystem::create_directory_symlink(Dir() + "/elsewhere", DeviceDir() + "/content");
    ZEVR_RefreshDeviceContents(nullptr);
    ZEVR_WaitForBackendIdle();
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    // The listing itself succeeds; the device just has no objects.
    EXPECT_TRUE(packages.empty());
}

// Limits count characters, not UTF-16 units, and suit what a device carries:
// long optional texts are cut, long types and paths within the file system's
// limits are taken; only a required text or a type part beyond its limit
// refuses the object.
TEST_F(ContentTest, LongTextsAreCutAndLongTypesAndPathsAreTaken)
{
    // The name is 256 characters but 1024 bytes in UTF-8 and 512 UTF-16 units, so it is kept whole
    // only if characters are counted.
    std::string mapPin;
    std::u16string wideMapPin;
    for (int i = 0; i < 256; ++i)
    {
        mapPin += "\xF0\x9F\x97\xBA"; // U+1F5FA, two UTF-16 units
        wideMapPin += u"\U0001F5FA";
    }
    // 300 characters of two bytes each: a cut made by bytes would leave too few of them or split
    // one.
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xC3\xA9";
    WriteFile(DeviceDir() + "/content/long_texts.object", "format = 1\ntype = x-map/map\nname = " + mapPin +
                                                              "\ntitle = " + accented +
                                                              "\ndescription = " + std::string(5000, 'd') +
                                                              "\nversion = " + std::string(300, 'v') + "\n");
    // 127 characters after the slash are accepted and 128 in the next object are not, which pins
    // the limit from both sides.
    WriteObject(DeviceDir(), "long_type", "x-map/" + std::string(127, 't'), "Long type", 3);
    WriteObject(DeviceDir(), "type_part_too_long", "x-map/" + std::string(128, 't'), "Longer type", 3);
    // A name is required, so one character over 256 refuses the object, where the title and the
    // other optional texts would be cut.
    WriteObject(DeviceDir(), "name_too_long", "x-map/map", std::string(257, 'n'), 3);
    // The file name is 254 characters, just under the 255 that common Linux file systems allow,
    // and the whole path is 460, so the 256 limit of the short texts must not apply to it.
    const std::string longFile = "data/" + std::string(200, 'f') + "/" + std::string(250, 'g') + ".bin";
    WriteFile(DeviceDir() + "/" + longFile, std::string(7, 'x'));
    WriteFile(DeviceDir() + "/content/long_path.object",
              "format = 1\ntype = x-poi/poi\nname = Long path\nfiles = " + longFile + "\n");
    Start();
    std::list<_ZEVROBJECT> packages;
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    std::map<std::string, _ZEVROBJECT> byId = ById(packages);
    EXPECT_EQ(byId.count("type_part_too_long"), 0u);
    EXPECT_EQ(byId.count("name_too_long"), 0u);
    ASSERT_EQ(byId.count("long_texts"), 1u);
    ASSERT_EQ(byId.count("long_type"), 1u);
    ASSERT_EQ(byId.count("long_path"), 1u);

    const _ZEVROBJECT& texts = byId["long_texts"];
    EXPECT_EQ(texts.GetPropertyString(ZEV_PROP_NAME, u""), wideMapPin);
    EXPECT_EQ(texts.GetPropertyString(ZEV_PROP_TITLE, u""), std::u16string(256, u'\u00E9'));
    // The description has a larger limit than the other texts: 5000 characters are cut to 4096,
    // the version's 300 to 256.
    EXPECT_EQ(texts.GetPropertyString(ZEV_PROP_DESCRIPTION, u""), std::u16string(4096, u'd'));
    std::map<std::u16string, std::u16string> info;
    ASSERT_TRUE(ZEVR_GetContentInfo(texts, info).Succeeded());
    EXPECT_EQ(info[u"META_CONTENT_DISPLAYVERSION"], std::u16string(256, u'v'));
    // "x-map/" is 6 characters, plus 127 makes 133, so the type came through uncut.
    EXPECT_EQ(byId["long_type"].GetPropertyString(ZEV_PROP_CONTENT_TYPE, u"").size(), 133u);
    EXPECT_EQ(byId["long_path"].GetProperty(ZEV_PROP_SIZE).AsInt64(), 7);
}

TEST_F(ContentTest, ContentTypesHaveIconsAndNameRules)
{
    // Types without an icon, the empty one included, give -1 and have no simple name.
    struct CASE
    {
        const char16_t* type;
        int icon;
        bool simple;
    } cases[] = {
        {u"x-map/map", 0, false},
        {u"x-poi/poi", 1, false},
        {u"x-guidance-voice/guidance-voice", 2, true},
        {u"x-landmark/3d-landmark", 3, false},
        {u"x-speedcam/speedcam", 4, false},
        {u"x-skin/skin", 5, true},
        {u"x-software/navigation", 6, true},
        {u"x-gui-language/tutorial", 7, true},
        {u"application/zip", -1, false},
        {u"", -1, false},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(ZEVR_GetIconTypeIdx(WSTRING(c.type)), c.icon);
        EXPECT_EQ(ZEVR_HasSimpleName(c.type), c.simple);
    }
}

} // namespace
