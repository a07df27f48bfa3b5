// The settings view's controller and the General, User and Advanced pages:
// what each control writes, what the configuration hides, and the busy rules.
#include "pages/settings/settings_controls.h"
#include "settings_fixture.h"

namespace
{
// Keeps what the view's controller hands over, as the settings view does.
class SHEET_VIEW final : public RECORDING_VIEW
{
public:
    // Takes over the page controller it is given and frees it with the view. It does not call the
    // base class, so these calls are kept in kinds and pages.
    int SetData(int kind, const void* data) override
    {
        kinds.push_back(kind);
        // The pointer travels as const void*, so the cast back is right only if the sender passed
        // the address of the CPageControl itself.
        pages.emplace_back(static_cast<CPageControl*>(const_cast<void*>(data)));
        return 0;
    }
    std::vector<int> kinds;
    std::vector<std::unique_ptr<CPageControl>> pages;
};

TEST(SettingsControl, HandsOnePageControllerOfEachKindInOrder)
{
    // The port is declared before the view and so outlives it and the controllers, which were
    // given a reference to it.
    TEST_SETTINGS_PORT port;
    SHEET_VIEW view;
    auto* control = new CSettingsControl(&view, port);
    control->OnViewCreated();
    // The kinds run from 1 while pages is indexed from 0: kind 1, the Advanced page, is pages[0],
    // and kind 4, the User page, is pages[3]. ASSERT stops the test here if a page is missing,
    // before the indexing below.
    ASSERT_EQ(view.kinds, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_NE(dynamic_cast<CSettingsControl_Advanced*>(view.pages[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<CSettingsControl_Folder*>(view.pages[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<CSettingsControl_General*>(view.pages[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<CSettingsControl_User*>(view.pages[3].get()), nullptr);
    EXPECT_TRUE(control->GetPageSetting(0));
    port.config["features/settings_showtracklog"] = 0;
    EXPECT_FALSE(control->GetPageSetting(7));
}

TEST(SettingsGeneral, TogglesWriteTheirSettingsAndTheLanguageChangesOnlyWhenDifferent)
{
    TEST_SETTINGS_PORT port;
    // Without this entry item 1011 is hidden and gets no check, as the next test shows.
    port.config["design/show_statusline"] = 1;
    port.tooltips = true;
    port.languages = {{u"English", 2057, true}, {u"Deutsch", 1031, false}};
    PAGE_UNDER_TEST<CSettingsControl_General> page(port);
    page.Start();
    EXPECT_TRUE(page.Has("SetItemCheck(1011, false)"));
    EXPECT_TRUE(page.Has("SetItemCheck(1012, true)"));
    // Each entry carries the language's name, its id and 1 for the active one, in the order the
    // port lists them.
    EXPECT_EQ(page.view->CallsOf("AddMenuItem"),
              (std::vector<std::string>{"AddMenuItem(1000, \"English\", 2057, 1, \"\")",
                                        "AddMenuItem(1000, \"Deutsch\", 1031, 0, \"\")"}));
    EXPECT_TRUE(page.Has("ResetMenuSelection(1000)"));
    EXPECT_EQ(page.LastEnable(1000), 1);

    page.control->OnCommand(1011, 1);
    page.control->OnCommand(1012, 0);
    page.control->OnCommand(1000, 2057); // the active one: nothing
    page.control->OnCommand(1000, 1031);
    // The list is compared whole and was not cleared after Start, so it also shows that starting
    // this page writes nothing and that choosing language 2057 again adds no line.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"SetShowStatusline(1)", "SetShowTooltips(0)",
                                                    "ChangeLanguage(1031)"}));

    // Each showing of the view reads the tooltip setting again.
    port.tooltips = false;
    // Drops the lines from Start, so that the check found below comes from OnViewActivated.
    page.view->ClearCalls();
    page.control->OnViewActivated();
    EXPECT_TRUE(page.Has("SetItemCheck(1012, false)"));
}

TEST(SettingsGeneral, StatusLineSwitchIsHiddenUnlessConfigured)
{
    TEST_SETTINGS_PORT port;
    PAGE_UNDER_TEST<CSettingsControl_General> page(port);
    page.Start();
    EXPECT_TRUE(page.Has("ShowItem(1011, false)"));
    // The name is left open after the id so that it matches a check set to true as well as one set
    // to false.
    EXPECT_TRUE(page.view->CallsOf("SetItemCheck(1011").empty());
}

// Any running work disables the language button; the failure events' payloads are freed (sanitizer build).
TEST(SettingsGeneral, LanguageButtonFollowsRunningWork)
{
    struct CASE
    {
        const char* name;
        // A pointer to member picks the port's flag for the case, so one loop body serves the four
        // kinds of work.
        bool TEST_SETTINGS_PORT::*flag;
    };
    const CASE cases[] = {{"operation", &TEST_SETTINGS_PORT::operation},
                          {"install", &TEST_SETTINGS_PORT::install},
                          {"restore", &TEST_SETTINGS_PORT::restore},
                          {"backup", &TEST_SETTINGS_PORT::backup}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        TEST_SETTINGS_PORT port;
        PAGE_UNDER_TEST<CSettingsControl_General> page(port);
        // Set after the controller is built and before Start, so the state must be read when the
        // page starts.
        port.*c.flag = true;
        page.Start();
        EXPECT_EQ(page.LastEnable(1000), 0); // also when the page is first made during the work
        port.*c.flag = false;
        // The expected state goes 0, 1, 0, 1, and each event has to turn the one before it.
        // LastEnable reads the last line, so an event that refreshed nothing would leave the
        // opposite value and fail the check.
        EVENT_SCRIPT script;
        // Keep makes the payload on the same script that sends it, which is why this script has a
        // name while the event without a payload uses a temporary.
        script.Add(ZEV_EVENT_BACKUP_FAILED, script.Keep(ZEVSTATUS(7)));
        script.Run(*page.control);
        EXPECT_EQ(page.LastEnable(1000), 1);
        port.*c.flag = true;
        EVENT_SCRIPT().Add(ZEV_EVENT_INSTALL_QUEUE_CHANGED).Run(*page.control);
        EXPECT_EQ(page.LastEnable(1000), 0);
        port.*c.flag = false;
        EVENT_SCRIPT failed;
        failed.Add(ZEV_EVENT_RESTORE_FAILED, failed.Keep(ZEVSTATUS(7)));
        failed.Run(*page.control);
        EXPECT_EQ(page.LastEnable(1000), 1);
    }
}

TEST(SettingsUser, TracklogChoiceSyncsTheCatalogueAndUploadsWhenOn)
{
    TEST_SETTINGS_PORT port;
    port.tracklog = true;
    port.config["branding/sync_catalog_with_tracklog"] = 1;
    PAGE_UNDER_TEST<CSettingsControl_User> page(port);
    page.Start();
    EXPECT_TRUE(page.Has("SetItemCheck(1013, true)"));

    // The order matters in the comparison: the consent is stored first, then the catalogue sync
    // and the upload follow.
    page.control->OnCommand(1013, 1);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"SetTracklogConsent(1)", "SyncCatalogWithTracklog()",
                                                    "UploadLogs()"}));
    // With the sync configured the box is locked after the click and comes back with
    // ZEV_EVENT_900050.
    EXPECT_EQ(page.LastEnable(1013), 0);
    EVENT_SCRIPT().Add(ZEV_EVENT_900050).Run(*page.control);
    EXPECT_EQ(page.LastEnable(1013), 1);

    // Off: no upload; without the catalogue sync the box stays usable.
    port.calls.clear();
    port.config.clear();
    // Without this the earlier EnableItem lines would still be found; -1 below means that the
    // click sent none at all.
    page.view->ClearCalls();
    page.control->OnCommand(1013, 0);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"SetTracklogConsent(0)"}));
    EXPECT_EQ(page.LastEnable(1013), -1);
}

TEST(SettingsUser, DeviceValueEventSetsTheCheckForItsFirstKindOnly)
{
    TEST_SETTINGS_PORT port;
    PAGE_UNDER_TEST<CSettingsControl_User> page(port);
    page.Start();
    page.view->ClearCalls();
    // The events carry the bare address of the text as a number, so the strings must live until
    // Run has finished.
    static const std::u16string yes = u"true", no = u"false";
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_900093, 0, reinterpret_cast<uintptr_t>(yes.c_str()))
        .Add(ZEV_EVENT_900093, 1, reinterpret_cast<uintptr_t>(no.c_str()))
        .Add(ZEV_EVENT_900093, 0, 0)
        .Run(*page.control);
    // Three events give two lines: "true" for kind 0 checks the box, kind 1 is passed over, and
    // kind 0 with a null text clears it.
    EXPECT_EQ(page.view->CallsOf("SetItemCheck"),
              (std::vector<std::string>{"SetItemCheck(1013, true)", "SetItemCheck(1013, false)"}));
}

TEST(SettingsAdvanced, DeleteModeComesFromTheSettingAndEachRadioWritesItsValue)
{
    // -1 stands for no stored value and gives mode 2; a stored 0 or 1 gives the mode of the same
    // number.
    for (auto [stored, expected] : {std::pair<int, int>{-1, 2}, {0, 0}, {1, 1}})
    {
        TEST_SETTINGS_PORT port;
        if (stored >= 0)
            port.settings["delete_mode"] = uint32_t(stored);
        PAGE_UNDER_TEST<CSettingsControl_Advanced> page(port);
        // Read without calling Start: the mode reaches the view while controller and view are
        // being joined.
        EXPECT_EQ(page.view->CallsOf("SetMode"),
                  (std::vector<std::string>{"SetMode(0, " + std::to_string(expected) + ")"}));
    }
    TEST_SETTINGS_PORT port;
    PAGE_UNDER_TEST<CSettingsControl_Advanced> page(port);
    page.Start();
    // Start itself writes the cache settings to the port, which would otherwise head the list.
    port.calls.clear();
    // The ids do not follow the values: 1005 writes 2, 1006 writes 0 and 1007 writes 1. The second
    // argument is 0 each time and the value is still written.
    page.control->OnCommand(1005, 0);
    page.control->OnCommand(1006, 0);
    page.control->OnCommand(1007, 0);
    EXPECT_EQ(port.calls,
              (std::vector<std::string>{"SetUserSetting(delete_mode=2)", "SetUserSetting(delete_mode=0)",
                                        "SetUserSetting(delete_mode=1)"}));
}

TEST(SettingsAdvanced, KeepCacheIsAppliedAtStartAndOnEachClick)
{
    TEST_SETTINGS_PORT port;
    port.keepCache = false;
    PAGE_UNDER_TEST<CSettingsControl_Advanced> page(port);
    page.Start();
    // The two settings are opposites and are written as a pair: keepCache false gives
    // SetKeepCache(0) with SetDiscardCache(1), and the click below gives the reverse.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"SetKeepCache(0)", "SetDiscardCache(1)"}));
    EXPECT_TRUE(page.Has("SetItemCheck(1014, false)"));
    EXPECT_EQ(page.LastEnable(1004), 0);
    port.calls.clear();
    page.control->OnCommand(1014, 1);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"SetKeepCache(1)", "SetDiscardCache(0)"}));
}

TEST(SettingsAdvanced, ConfigurationHidesTheModesAndThePreliminaryDownload)
{
    TEST_SETTINGS_PORT port;
    port.config["modules/show_transfer_button"] = 0;
    PAGE_UNDER_TEST<CSettingsControl_Advanced> page(port);
    page.Start();
    for (int item : {1022, 1005, 1006, 1007, 1024, 1016})
        EXPECT_TRUE(page.Has("ShowItem(" + std::to_string(item) + ", false)")) << item;

    // Here modules/show_transfer_button is left out, so its default applies and the items are
    // shown.
    TEST_SETTINGS_PORT shown;
    shown.config["features/feature_autocaching"] = 3; // read as a number: any non-zero turns it on
    PAGE_UNDER_TEST<CSettingsControl_Advanced> other(shown);
    other.Start();
    for (int item : {1022, 1005, 1024, 1016})
        EXPECT_TRUE(other.Has("ShowItem(" + std::to_string(item) + ", true)")) << item;
}

TEST(SettingsAdvanced, ClearCacheReportsAndIsOfferedOnlyWhenIdle)
{
    TEST_SETTINGS_PORT port;
    PAGE_UNDER_TEST<CSettingsControl_Advanced> page(port);
    page.Start();
    // Offered when nothing downloads or installs; ZEV_EVENT_ITEMS_BUSY refreshes like a package change.
    EVENT_SCRIPT().Add(ZEV_EVENT_ITEMS_BUSY, 0).Run(*page.control);
    EXPECT_EQ(page.LastEnable(1004), 1);
    port.downloads = true;
    EVENT_SCRIPT().Add(ZEV_EVENT_PACKAGE_CHANGED, 5).Run(*page.control);
    EXPECT_EQ(page.LastEnable(1004), 0);
    // Cleared before install is set, so that the running install alone accounts for the disabled
    // button.
    port.downloads = false;
    port.install = true;
    EVENT_SCRIPT().Add(ZEV_EVENT_ITEMS_BUSY, 1).Run(*page.control);
    EXPECT_EQ(page.LastEnable(1004), 0);

    port.calls.clear();
    page.view->ClearCalls();
    // port.install is still true, yet the command clears the cache: the idle rule acts through the
    // enabled state of the button and not inside OnCommand.
    page.control->OnCommand(1004, 0);
    EXPECT_EQ(port.calls, (std::vector<std::string>{
                              "ClearDownloadCache()",
                              "Info([Download cache]|[Download cache has been deleted successfully.])"}));
    EXPECT_EQ(page.LastEnable(1004), -1); // stays disabled after a success

    port.calls.clear();
    // The view's lines are not cleared again, because the -1 above shows there is no EnableItem
    // line for 1004 yet; the 1 below must come from the failure.
    port.clearCode = 0x10003; // a failure
    page.control->OnCommand(1004, 0);
    EXPECT_TRUE(port.Called("Error([Error]|[Download cache has not been deleted!])"));
    EXPECT_EQ(page.LastEnable(1004), 1);
}
} // namespace
