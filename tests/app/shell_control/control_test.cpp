// The back-end controller against the real back end, the demo device and the
// demo service, with a recording UI port in place of the windows.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "backend/device_info.h"
#include "backend/zevr_account.h"
#include "baselib/lumcore/autogcom.h"
#include "control_fixture.h"
#include "registry/iregistry.h"
#include "shell/localization.h"

namespace
{

// The lambda runs while this unit's static objects are set up, so the environment is registered
// before the tests run. GoogleTest owns the pointer from then on and deletes it, so nothing here
// may free it. The bool exists just to give the initialiser something to fill.
const bool kEnvironment = []
{
    ::testing::AddGlobalTestEnvironment(new ControlEnvironment());
    return true;
}();

// Waits up to 20 s for the condition.
template <class F> bool WaitUntil(F condition)
{
    // 2000 rounds of 10 ms make the 20 s; time spent inside the condition comes on top. The
    // condition runs on the calling thread, up to 2001 times, so it should only look and change
    // nothing.
    for (int i = 0; i < 2000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the last sleep, so a condition that came true during those final 10 ms
    // still counts.
    return condition();
}

// Builds an object in memory without the back end. Each pair becomes a string property in the
// given order, and a repeated id would be kept as a second entry.
_ZEVROBJECT MakeObject(const std::vector<std::pair<int32_t, std::u16string>>& texts)
{
    _ZEVROBJECT object;
    for (const auto& [id, text] : texts)
    {
        _ZEVPROPERTY property(RK_TYPE_STRING);
        property.id = _ZEVPROPID(id);
        property.value.SetString(text);
        object.properties.push_back(property);
    }
    return object;
}

DWORD ReadDword(const std::u16string& key, const char16_t* name, DWORD def)
{
    // The result of GetDWORD is ignored, so the default comes back when the call writes nothing.
    // Callers pass a default that differs from the value they expect, such as 9 where 0 or 1 is
    // due, so that a missing value fails the test.
    DWORD value = def;
    AUTOGCOM<IREGISTRY> registry;
    registry->GetDWORD(key.c_str(), name, &value);
    return value;
}

// ASSERT_TRUE needs a void function, as it leaves with a plain return. A failed write is recorded
// as a failure, but the calling test carries on after it.
void WriteDword(const std::u16string& key, const char16_t* name, DWORD value)
{
    AUTOGCOM<IREGISTRY> registry;
    ASSERT_TRUE(registry->SetDWORD(key.c_str(), name, value));
}

// Ends in a backslash, so a subkey name can be appended directly, as the migration test does with
// "services\\".
const std::u16string kEngineKey = u"Software\\Quorvex\\engine\\";

} // namespace

TEST_F(ControlFixture, UiReadyStartsTheBackEndThenListsTheConnectedDevice)
{
    CMainAppControl control;
    StartBackEnd(control);

    // One local copy serves both searches: the iterators can only be compared because they belong
    // to the same vector, and events that arrive later do not change it.
    const std::vector<ZEVEventType> ids = mEvents.Ids();
    auto started = std::find(ids.begin(), ids.end(), ZEV_EVENT_BACKEND_STARTED);
    auto ready = std::find(ids.begin(), ids.end(), ZEV_EVENT_SERVICE_READY);
    // Both must be found before the order is compared. With "ready" missing, its iterator would be
    // end() and "started" would still count as earlier.
    ASSERT_NE(started, ids.end());
    ASSERT_NE(ready, ids.end());
    EXPECT_LT(started, ready);
    // The demo service is not the live shop: the title and the banner name it.
    const std::u16string url(ZEVR_GetServiceUrl().c_str());
    // An empty address would let the next two checks pass with an empty title and an empty banner.
    ASSERT_FALSE(url.empty());
    EXPECT_EQ(mPort.Title(), url);
    EXPECT_EQ(mPort.Banner(), url);
    EXPECT_TRUE(mPort.Messages().empty());

    // The connect came from the back end's thread; its listing ends with the
    // pending count back at 0 and both lists filled.
    EXPECT_NE(mEvents.WaitFor(ZEV_EVENT_DEVICE_CONNECTED).id, 0u);
    // A pending count of 0 does not prove that a list has arrived, so the packages are polled
    // separately.
    EXPECT_TRUE(WaitUntil([&] { return !control.HasPendingOperations(); }));
    EXPECT_TRUE(WaitUntil([&] { return !control.GetDevicePackages().empty(); }));
    EXPECT_GE(mEvents.Count(ZEV_EVENT_REFRESH, 108), 1);
    EXPECT_NE(control.GetPackageStateManager(), nullptr);
    // The demo device has no brand: no skin switch was posted.
    EXPECT_EQ(mPort.PostedCount(), 0u);

    // Fired by hand while the demo device is still there. The checks follow without a wait, so
    // both lists have to be empty by the time ZEVR_FireEvent returns.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED, 0, nullptr);
    EXPECT_TRUE(control.GetDevicePackages().empty());
    EXPECT_TRUE(control.GetStorePackages().empty());
}

TEST(ServiceBanner, TheBuiltInServiceAndTheLiveAddressAreLive)
{
    const std::u16string live = u"https://shop.quorvex.example/";
    // The first, second and fourth rows share one address and differ only in the configured text,
    // so the answer cannot come from the address alone. In the third row the address lacks the
    // final "/" of the live one and must still match it.
    const struct
    {
        const char16_t* configured;
        const char16_t* url;
        bool live;
    } cases[] = {
        {u"embedded", u"http://127.0.0.1:40123", true}, // the built-in demo service
        {u"", u"http://127.0.0.1:40123", true},         // nothing configured: the built-in one
        {u"https://shop.quorvex.example/", u"https://shop.quorvex.example", true}, // the back end drops "/"
        {u"http://127.0.0.1:40123", u"http://127.0.0.1:40123", false}, // a service run apart for tests
        {u"https://test.example/", u"https://test.example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.live, CMainAppControl::IsLiveService(c.configured, c.url, live))
            << std::string(std::u16string(c.configured).begin(), std::u16string(c.configured).end());
}

TEST_F(ControlFixture, DeviceSkinIsPostedToTheUiThreadOnlyWhenItsFileExists)
{
    const fs::path descriptor = ControlEnvironment::DeviceDir() / "quorvex_device.txt";
    std::string original;
    {
        // The inner scope closes the input stream before the same file is written again below.
        std::ifstream in(descriptor);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string branded = original;
    // 8 is the length of "brand =\n", newline included. The descriptor must contain exactly that
    // line: otherwise find gives npos and replace throws std::out_of_range.
    branded.replace(branded.find("brand =\n"), 8, "brand = abc\n");
    WriteText(descriptor, branded);
    const fs::path skins = ControlEnvironment::Dir() / "skins";
    ControlEnvironment::WriteConfig("[design]\nskinfile = \"" + (skins / "zevskin.json").string() + "\"\n");

    // The missing case has to come first, because the skin file written in the second round stays
    // on disk.
    for (bool present : {false, true})
    {
        SCOPED_TRACE(present ? "skin file present" : "skin file missing");
        if (present)
            WriteText(skins / "zevskin_abc.json", "{}");
        CMainAppControl control;
        StartBackEnd(control);
        // The wait gives the connect and its listing time to finish. Without it, a count of 0
        // posted calls could be read before a switch had any chance to be posted.
        ASSERT_TRUE(WaitUntil([&] { return !control.HasPendingOperations(); }));
        // The descriptor was just written: the connector may see it change and
        // connect once more, and each connect posts its own switch.
        if (present)
            ASSERT_TRUE(WaitUntil([&] { return mPort.PostedCount() >= 1; }));
        else
            ASSERT_EQ(mPort.PostedCount(), 0u);
        mPort.RunPosted();
        // The brand goes in before the extension: "zevskin.json" with brand "abc" gives
        // "zevskin_abc.json". A loop is used because several switches may have been posted, all
        // with the same path; the check after it covers the case of none.
        for (const std::u16string& skin : mPort.Skins())
            EXPECT_EQ(skin, ToWideText((skins / "zevskin_abc.json").string()));
        EXPECT_EQ(mPort.Skins().empty(), !present);
        // GoogleTest runs these once per test, so the loop calls them itself to give the second
        // round a fresh fixture. The order keeps the calls paired: the last SetUp here is matched
        // by the TearDown that follows the test body.
        TearDown();
        SetUp();
    }
    // The device folder and the configuration belong to the shared environment, so both are put
    // back for the tests that follow.
    WriteText(descriptor, original);
    ControlEnvironment::WriteConfig("");
}

TEST_F(ControlFixture, ContentNamesFollowTheContentType)
{
    struct CASE
    {
        const char* what;
        std::vector<std::pair<int32_t, std::u16string>> properties;
        std::u16string name;
    };
    // The voice rows show that 531 is required: with it the parts join as "531 529 - 530", without
    // it the name is empty even though 529 is present. A tutorial takes 531 before 528, and the
    // skin takes 531 before 260. The map row has neither and falls back to 260.
    const CASE cases[] = {
        {"voice with its parts",
         {{1538, u"x-guidance-voice/guidance-voice"}, {531, u"English"}, {529, u"female"}, {530, u"UK"}},
         u"English female - UK"},
        {"voice without a short name", {{1538, u"x-guidance-voice/guidance-voice"}, {529, u"female"}}, u""},
        {"tutorial by its short name",
         {{1538, u"x-gui-language/tutorial"}, {531, u"Deutsch"}, {528, u"de"}},
         u"Tutorial - Deutsch"},
        {"tutorial by its language key",
         {{1538, u"x-gui-language/tutorial"}, {528, u"de"}},
         u"Tutorial - de"},
        {"simple type", {{1538, u"x-skin/skin"}, {531, u"Night"}, {260, u"Night skin"}}, u"Night"},
        {"other type without information", {{1538, u"x-map/map"}, {260, u"Iceland"}}, u"Iceland"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts with a wrong text so that a call which leaves the name untouched is noticed. This
        // matters most for the row that expects an empty name.
        std::u16string name = u"stale";
        CMainAppControl::GetContentDisplayName(MakeObject(c.properties), name);
        EXPECT_EQ(name, c.name);
    }

    // A device map: subregion, country, version, copyright, and the comment
    // only when it says "Development" with a capital.
    CMainAppControl control;
    StartBackEnd(control);
    // The listing may come in more than one pass: wait for both maps.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            int found = 0;
            for (const _ZEVROBJECT& object : control.GetDevicePackages())
            {
                const std::u16string name = object.GetPropertyString(260, u"");
                // The conditional binds more loosely than ||, so either name adds 1. The total
                // must be exactly 2, and a map listed twice would keep the wait from succeeding.
                found += name == u"Dev map" || name == u"Dev map lower" ? 1 : 0;
            }
            return found == 2;
        }));
    // Keyed by property 260, so the order of the listing does not matter. Other packages land here
    // too and are ignored; a map that is not listed would read as an empty string and fail its
    // check.
    std::map<std::u16string, std::u16string> names;
    for (const _ZEVROBJECT& object : control.GetDevicePackages())
    {
        std::u16string name;
        CMainAppControl::GetContentDisplayName(object, name);
        names[object.GetPropertyString(260, u"")] = name;
    }
    EXPECT_EQ(names[u"Dev map"], u"Bavaria DE 2026.Q2 (Test Maps) [Development build]");
    EXPECT_EQ(names[u"Dev map lower"], u"Bavaria DE 2026.Q2 (Test Maps)");
}

TEST_F(ControlFixture, ContentCountryComesFromInformationPropertiesOrTheName)
{
    // The rows go from the strongest source to the weakest. Property 525 gives the country as it
    // stands, with or without 1540. Failing that, the name itself is looked up, so "DEU" becomes
    // Germany. "voice" is no country, so the GB of "en_GB" decides, and with no match at all the
    // result is empty.
    EXPECT_EQ(CMainAppControl::GetContentCountry(MakeObject({{1540, u"Title"}, {525, u"Norway"}})),
              u"Norway");
    EXPECT_EQ(CMainAppControl::GetContentCountry(MakeObject({{525, u"Sweden"}})), u"Sweden");
    EXPECT_EQ(CMainAppControl::GetContentCountry(MakeObject({{260, u"DEU"}})), u"Germany");
    EXPECT_EQ(CMainAppControl::GetContentCountry(MakeObject({{260, u"voice"}, {528, u"en_GB"}})),
              u"United Kingdom");
    EXPECT_EQ(CMainAppControl::GetContentCountry(MakeObject({{260, u"Nowhere"}})), u"");
}

TEST_F(ControlFixture, DirectoryMoveCheckAnswersByEvent)
{
    std::u16string working;
    std::u16string backup;
    ZEVR_GetWorkingDir(working);
    ZEVR_GetBackupDir(backup);
    const fs::path target = ControlEnvironment::Dir() / "target";
    fs::create_directories(target);
    fs::create_directories(ToNarrowText(working));
    WriteText(fs::path(ToNarrowText(working)) / "some.bin", std::string(1000, 'x'));

    struct CASE
    {
        const char* what;
        int kind;
        std::u16string target;
        ZEVEventType event;
        uintptr_t reason;
    };
    // Read-only for everyone: a folder without write rights, or for root a read-only bind mount of it.
    const fs::path locked = ControlEnvironment::Dir() / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    bool bound = false;
    // Root passes the access check whatever the mode bits say, so only then is a mount tried. It
    // takes two calls because Linux ignores the read-only flag on the first bind and applies it on
    // the remount. Without the right to mount, bound stays false and the folder stays writable.
    if (::access(locked.c_str(), W_OK) == 0)
        bound = ::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                ::mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // Restores the folder on every way out of the test, including an early return from a failed
    // ASSERT. The unmount has to come first, since permissions cannot be changed through a
    // read-only mount.
    struct UNLOCK
    {
        fs::path folder;
        bool bound;
        ~UNLOCK()
        {
            if (bound)
                ::umount(folder.c_str());
            fs::permissions(folder, fs::perms::owner_all);
        }
    } unlock{locked, bound};
    const std::u16string parentOfWorking =
        ToWideText(fs::path(ToNarrowText(working)).parent_path().parent_path().string());
    // Kind 0 moves the working folder and kind 2 the backup folder. Reason 0 goes with targets
    // that clash with the folders already set, reason 2 with targets that cannot be used. For the
    // accepted target the reason is not compared; its event must carry the target path instead.
    std::vector<CASE> cases = {
        {"working folder into the backup folder", 0, backup, ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 0},
        {"working folder onto itself", 0, parentOfWorking, ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 0},
        {"backup folder into the working folder", 2, working, ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 0},
        {"a target that is not there", 0, ToWideText((target / "missing/deeper").string()),
         ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 2},
        {"a usable target", 0, ToWideText(target.string()), ZEV_EVENT_DIR_MOVE_TARGET_OK, 0},
    };
    // Wrong, not "a subfolder of the set folders" (where no folder can be made read-only, not tried).
    if (::access(locked.c_str(), W_OK) != 0)
        cases.push_back(
            {"a folder that cannot be written", 0, ToWideText(locked.string()), ZEV_EVENT_DIR_MOVE_CHECK_FAILED, 2});
    // One controller serves all the cases, so each check can run into the worker of the one
    // before.
    CMainAppControl control;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The last check's worker clears its record just after its answer:
        // a "busy" answer, given at once on this thread, asks again.
        SEEN_EVENT seen;
        for (int attempt = 0; attempt < 500; ++attempt)
        {
            // Cleared on every attempt, so that the first event seen belongs to this request and
            // not to an earlier "busy" answer.
            mEvents.Clear();
            control.CheckDirectoryMove(c.kind, c.target);
            const std::vector<SEEN_EVENT> now = mEvents.Events();
            // No event yet means that a worker has taken the request, and an event from another
            // thread is already its answer. Only an event from this thread means "busy". With 500
            // attempts 10 ms apart, the retries last about 5 s.
            if (now.empty() || now[0].thread != std::this_thread::get_id())
            {
                seen = mEvents.WaitFor(c.event);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(seen.id, c.event);
        EXPECT_EQ(seen.first, c.kind);
        if (c.event == ZEV_EVENT_DIR_MOVE_TARGET_OK)
            EXPECT_EQ(seen.text, c.target);
        else
            EXPECT_EQ(seen.second, c.reason);
    }
}

TEST_F(ControlFixture, SelfUpdateQuestionPaths)
{
    struct CASE
    {
        const char* what;
        bool mandatory;
        int answer;
        bool forceExit;
        int exits;
        int requests;
    };
    // Answer 4 is the yes and 8 the refusal. A yes asks for the update once, whether or not it is
    // mandatory. Refusing ends the program only for a mandatory update; refusing an optional one
    // has no further effect.
    const CASE cases[] = {
        {"mandatory, yes", true, 4, false, 0, 1},
        {"mandatory, declined", true, 8, true, 1, 0},
        {"optional, yes", false, 4, false, 0, 1},
        {"optional, declined", false, 8, false, 0, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        mEvents.Clear();
        CMainAppControl control;
        // The answer must be queued before the question is asked. The results are read straight
        // after the call, so the box, the answer and the events all have to be done when it
        // returns.
        mPort.QueueAnswer(c.answer);
        control.SelfUpdateQuestion(c.mandatory);
        EXPECT_EQ(control.IsForceExit(), c.forceExit);
        EXPECT_EQ(mEvents.Count(ZEV_EVENT_EXIT_PROGRAM, 0), c.exits);
        int requests = 0;
        // Only events with a nonzero first value count as a request to update; the same event with
        // 0 is left out.
        for (const SEEN_EVENT& event : mEvents.Events())
            requests += event.id == ZEV_EVENT_SELF_UPDATE_AVAILABLE && event.first != 0 ? 1 : 0;
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(mEvents.Count(ZEV_EVENT_STATUS_MESSAGE_UI, 202), 1);
        ASSERT_FALSE(mPort.Messages().empty());
        // The port is not reset between the cases, so the newest box is the one that belongs to
        // this case.
        EXPECT_EQ(mPort.Messages().back().severity, 2);
    }
}

TEST_F(ControlFixture, UpdateCheckRunsOncePerProcess)
{
    CMainAppControl control;
    // Two calls in a row must produce a single message 204. The wait ends at the first status
    // message of whatever number, and the count is taken right after it.
    control.StartUpdateCheck();
    control.StartUpdateCheck();
    EXPECT_NE(mEvents.WaitFor(ZEV_EVENT_STATUS_MESSAGE_UI).id, 0u);
    EXPECT_EQ(mEvents.Count(ZEV_EVENT_STATUS_MESSAGE_UI, 204), 1);
}

TEST_F(ControlFixture, UserSettingRules)
{
    const std::u16string key = CMainAppControl::GetSettingsKey();
    // Missing values give the defaults.
    EXPECT_TRUE(CMainAppControl::GetShowStatusline());
    EXPECT_FALSE(CMainAppControl::GetDragEnabled());
    EXPECT_TRUE(CMainAppControl::GetKeepCache());

    // Only 1 is true for the boolean getters.
    WriteDword(key, u"drag_enabled", 2);
    EXPECT_FALSE(CMainAppControl::GetDragEnabled());
    // 7 is a marker. ReadUserSetting must hand over the stored 2 unchanged, though the boolean
    // getter reads it as false, and must leave the 7 alone when the value does not exist.
    uint32_t value = 7;
    CMainAppControl::ReadUserSetting(u"drag_enabled", value);
    EXPECT_EQ(value, 2u);
    value = 7;
    CMainAppControl::ReadUserSetting(u"no_such_value", value);
    EXPECT_EQ(value, 7u);

    // A setting fires its change with its name; a flag fires nothing.
    CMainAppControl::SetShowStatusline(false);
    EXPECT_FALSE(CMainAppControl::GetShowStatusline());
    // Exactly one event so far also shows that the earlier reads and the direct registry write
    // fired none.
    ASSERT_EQ(mEvents.Events().size(), 1u);
    EXPECT_EQ(mEvents.Events()[0].text, u"show_statusline");
    EXPECT_EQ(mPort.Calls().back(), "ShowStatusBar(0)");
    CMainAppControl::SetUserFlag(u"dialog_seen", true);
    EXPECT_TRUE(CMainAppControl::GetUserFlag(u"dialog_seen"));
    EXPECT_EQ(mEvents.Events().size(), 1u);

    // No device: the per-device flags read false and are not written.
    CMainAppControl control;
    control.SetBackupDoNotBotherMeAgain(true);
    EXPECT_FALSE(control.GetBackupDoNotBotherMeAgain());
    EXPECT_FALSE(control.GetSdWarningDoNotBotherMeAgain());

    // A postponement in the future ignores the offer; one in the past does not.
    WriteDword(key, u"ignoreSelfupdate", DWORD(std::time(nullptr) + 3600));
    EXPECT_TRUE(CMainAppControl::IsSelfUpdateIgnored());
    WriteDword(key, u"ignoreSelfupdate", DWORD(std::time(nullptr) - 3600));
    EXPECT_FALSE(CMainAppControl::IsSelfUpdateIgnored());
}

TEST_F(ControlFixture, PerDeviceFlagsLiveUnderTheDevicesKey)
{
    CMainAppControl control;
    StartBackEnd(control);
    ASSERT_TRUE(ZEVR_IsDeviceConnected());
    EXPECT_FALSE(control.GetBackupDoNotBotherMeAgain());
    control.SetBackupDoNotBotherMeAgain(true);
    EXPECT_TRUE(control.GetBackupDoNotBotherMeAgain());
    EXPECT_FALSE(control.GetSdWarningDoNotBotherMeAgain());
    // Read past the controller to pin down the key itself: the settings key, then
    // "settings\\backup", then the id of the demo device. The default 0 would expose a flag stored
    // elsewhere.
    EXPECT_EQ(ReadDword(CMainAppControl::GetSettingsKey() + u"\\settings\\backup\\DEMO-NAV-0001",
                        u"Backup_DoNotBotherMeAgain", 0),
              1u);
    EXPECT_EQ(control.GetConnectedDeviceName(), u"Demo Navigator 5");
}

TEST_F(ControlFixture, EngineKeyIsCopiedOnlyWhenTheMachineVersionDiffers)
{
    ControlEnvironment::WriteMachineSeed("[Software\\Quorvex\\engine]\n\"version\"=sz:\"2.0\"\n"
                                         "\"service_url\"=sz:\"Quorvex\"\n"
                                         "[Software\\Quorvex\\engine\\services]\n\"quorvex\"=sz:\"a\"\n"
                                         "\"other\"=sz:\"b\"\n");
    AUTOGCOM<IREGISTRY> registry;
    // With the user's copy gone there is no version to match the machine's "2.0", so the copy has
    // to take place.
    registry->DeleteTree(u"Software\\Quorvex\\engine");
    EXPECT_TRUE(CMainAppControl::MigrateEngineKey());
    char16_t text[64] = {};
    EXPECT_TRUE(registry->GetString(kEngineKey.c_str(), u"version", text, 64));
    EXPECT_EQ(std::u16string(text), u"2.0");
    // Two values are left out of the copy: "service_url", and "quorvex" under "services". The
    // neighbour "other" does arrive, which shows that the subkey itself was copied.
    EXPECT_FALSE(registry->GetString(kEngineKey.c_str(), u"service_url", text, 64));
    EXPECT_FALSE(registry->GetString((kEngineKey + u"services\\").c_str(), u"quorvex", text, 64));
    EXPECT_TRUE(registry->GetString((kEngineKey + u"services\\").c_str(), u"other", text, 64));

    // Same version: nothing is copied, "service_url" stays.
    ASSERT_TRUE(registry->SetString(kEngineKey.c_str(), u"service_url", u"quorvex"));
    EXPECT_FALSE(CMainAppControl::MigrateEngineKey());
    EXPECT_TRUE(registry->GetString(kEngineKey.c_str(), u"service_url", text, 64));
    // Empties the machine seed so that later tests do not find these engine values.
    ControlEnvironment::WriteMachineSeed("");
}

TEST_F(ControlFixture, OfflinePagesOfTheGeneratedPatternAreRemoved)
{
    std::u16string working;
    ZEVR_GetWorkingDir(working);
    const fs::path html = fs::path(ToNarrowText(working)) / "html";
    // The two folders that stay differ from "en_GB01" by one character, a digit too many and a
    // letter too few. The pattern therefore has to match the whole name, not just a part of it.
    for (const char* folder : {"en_GB01", "en_GB012", "e_GB01"})
        WriteText(html / folder / "index.html", "<html></html>");
    CMainAppControl::RemoveOfflinePages();
    EXPECT_FALSE(fs::exists(html / "en_GB01"));
    EXPECT_TRUE(fs::exists(html / "en_GB012"));
    EXPECT_TRUE(fs::exists(html / "e_GB01"));
}

namespace
{
// The hook is a plain function with no object to count in, so the count is global and the test
// sets it to 0 before use. Being atomic, it would also stand a redraw from another thread.
std::atomic<int> g_redraws{0};
void CountRedraw()
{
    ++g_redraws;
}
} // namespace

TEST_F(ControlFixture, LanguageChangeRemovesOfflinePagesAndRedraws)
{
    std::u16string working;
    ZEVR_GetWorkingDir(working);
    const fs::path page = fs::path(ToNarrowText(working)) / "html" / "en_GB01";
    WriteText(page / "index.html", "<html></html>");
    g_redraws = 0;
    CMainAppControl::SetRedrawHook(&CountRedraw);
    CMainAppControl::OnLanguageChanged();
    // The hook is set through a static method and would outlive this test, so it is taken out
    // before the checks.
    CMainAppControl::SetRedrawHook(nullptr);
    EXPECT_FALSE(fs::exists(page)); // made in the old language
    EXPECT_EQ(g_redraws, 1);
}

TEST_F(ControlFixture, LicenceIsAskedOnlyWhenNotAccepted)
{
    AUTOGCOM<IREGISTRY> registry;
    // A missing value counts as accepted: CheckFirstStart succeeds without a single call to the
    // port. Only a stored 0 brings up the question.
    registry->DeleteValue(kEngineKey.c_str(), u"eula_ok");
    CMainAppControl control;
    EXPECT_TRUE(control.CheckFirstStart());
    EXPECT_TRUE(mPort.Calls().empty());

    WriteDword(kEngineKey, u"eula_ok", 0);
    mPort.SetEulaAnswer(2);
    EXPECT_FALSE(control.CheckFirstStart());
    // Refusing must leave the 0 in place, so that the next start asks again. The default 9 tells a
    // stored 0 from a value that was removed.
    EXPECT_EQ(ReadDword(kEngineKey, u"eula_ok", 9), 0u);
    mPort.SetEulaAnswer(1);
    EXPECT_TRUE(control.CheckFirstStart());
    EXPECT_EQ(ReadDword(kEngineKey, u"eula_ok", 9), 1u);
}

TEST_F(ControlFixture, PotentialSoftwareNoticeShowsOnceUntilABoxCloses)
{
    CMainAppControl control;
    // Subscribing is enough here: the events are fired by hand, so the back end is not started.
    control.Subscribe();
    ZEVR_FireEvent(nullptr, ZEV_EVENT_POTENTIAL_SOFTWARE_FOUND, 0, nullptr);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_POTENTIAL_SOFTWARE_FOUND, 0, nullptr);
    // The boxes wait for the UI thread.
    EXPECT_TRUE(mPort.Messages().empty());
    mPort.RunPosted();
    ASSERT_EQ(mPort.Messages().size(), 1u);
    EXPECT_EQ(mPort.Messages()[0].severity, 3);
    control.ClearPotentialSoftwareNotice();
    ZEVR_FireEvent(nullptr, ZEV_EVENT_POTENTIAL_SOFTWARE_FOUND, 0, nullptr);
    mPort.RunPosted();
    EXPECT_EQ(mPort.Messages().size(), 2u);

    // After a software update the next event tells of the update instead, once.
    control.SetSoftwareUpdated();
    ZEVR_FireEvent(nullptr, ZEV_EVENT_POTENTIAL_SOFTWARE_FOUND, 0, nullptr);
    mPort.RunPosted();
    ASSERT_EQ(mPort.Messages().size(), 3u);
    EXPECT_EQ(mPort.Messages()[2].severity, 0);
    EXPECT_FALSE(control.IsSoftwareUpdated());
}

TEST_F(ControlFixture, LoginCheckWantsAConnectedDevice)
{
    CMainAppControl control;
    // CheckLogin is static, so the controller is made reachable through this global pointer. It is
    // reset at the end of the test because the controller is a local object.
    g_pMainAppControl = &control;
    EXPECT_FALSE(CMainAppControl::CheckLogin());
    ASSERT_EQ(mPort.Messages().size(), 1u);
    EXPECT_EQ(mPort.Messages()[0].text, u"Please connect your device to this PC with USB cable!");

    // With the device and the demo service: the home page of the shop opens.
    StartBackEnd(control);
    ASSERT_TRUE(ZEVR_IsDeviceConnected());
    EXPECT_TRUE(WaitUntil([] { return CMainAppControl::IsServiceReachable(); }));
    // Drops what the start of the back end recorded, so the OPEN_URL found below can only come
    // from the login check.
    mEvents.Clear();
    EXPECT_TRUE(CMainAppControl::CheckLogin());
    const SEEN_EVENT open = mEvents.WaitFor(ZEV_EVENT_OPEN_URL);
    EXPECT_EQ(open.first, 2);
    EXPECT_EQ(open.second, 2u);
    g_pMainAppControl = nullptr;
}
