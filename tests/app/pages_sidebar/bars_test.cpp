/*
 * Drives the status line and top toolbar controllers with codes, events and timers and compares
 * the calls they make on a recording view, without a window or a device. A controller asks the bar
 * host for names and translations, then writes to the view; the status line also sends its texts
 * to the host's history. The view owns the controller and the controller owns the host, so the raw
 * pointers in the tests hold as long as the view does. Item ids are registered before anything is
 * sent, and tests clear the recorded lines before the step they look at.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "event_script.h"
#include "pages/sidebar/status_line_control.h"
#include "pages/sidebar/top_toolbar_control.h"
#include "recording_view.h"

namespace
{
// Translates a key by putting it in brackets, so a test sees what was translated.
class RECORDING_BAR_HOST : public IBarHost
{
public:
    std::vector<std::u16string> history;
    std::u16string deviceName = u"Car";
    // Stays false in these tests: the connect event alone is enough for both bars to show the
    // device's name.
    bool connected = false;
    bool historyButton = false;

    std::u16string Translate(const std::u16string& key) override { return u"[" + key + u"]"; }
    // Answers two ids; another one gives "[?]", which then stands out in the compared text.
    std::u16string TranslateById(uint32_t id) override
    {
        return id == 105 ? u"[No device]" : id == 108 ? u"[is connected]" : u"[?]";
    }
    std::u16string GetConnectedDeviceName() override { return deviceName; }
    bool GetDeviceConnected() override { return connected; }
    std::u16string GetUserName() override { return userName; }
    std::u16string userName = u"ann";
    // The section is ignored. One key is answered from historyButton, and any other gets the
    // caller's default.
    bool GetConfigBool(const char*, const char* key, bool def) override
    {
        return std::string(key) == "show_historybtn_onstatus" ? historyButton : def;
    }
    // Empty texts are kept too, so a cleared line counts as an entry.
    void AppendStatusHistory(const std::u16string& text) override { history.push_back(text); }
};

struct STATUS_FIXTURE
{
    STATUS_FIXTURE()
    {
        // Set before the controller exists, since a status text that arrives while this answer is
        // 0 is dropped.
        view.Result("IsViewInitialized").number = 1;
        // The controller takes the host over in the next line; this pointer stays for reading the
        // history and changing the names.
        host = new RECORDING_BAR_HOST;
        control = new StatusLineControl(&view, std::unique_ptr<IBarHost>(host));
        control->RegisterItemIDs();
        view.ClearCalls();
    }
    // Sends one code and returns the view calls it caused. The payload is made with new and not
    // freed here, so it passes to the controller, also for a code that shows nothing. The
    // readiness queries are left out, so expected lists hold just the effects; a test that reads
    // view.Calls() directly sees them.
    std::vector<std::string> Status(int code, const char16_t* payload = nullptr)
    {
        view.ClearCalls();
        control->OnStatusMessage(code, payload != nullptr ? new std::u16string(payload) : nullptr);
        std::vector<std::string> out;
        for (const std::string& line : view.Calls())
            if (line != "IsViewInitialized()")
                out.push_back(line);
        return out;
    }
    RECORDING_VIEW view; // owns the controller
    RECORDING_BAR_HOST* host = nullptr;
    StatusLineControl* control = nullptr;
};
} // namespace

TEST(StatusLine, CodesGoToTheirLineWithBusyStateAndExpiry)
{
    // Upper line 1000, lower line 1001; 6537/6538 clear them after 6.5 s.
    struct CASE
    {
        int code;
        const char16_t* payload;
        std::vector<std::string> calls;
    };
    // A payload follows the translated text after a colon and two blanks; code 17 has none and
    // keeps the bare separator. A text that expires stops its line's timer and starts it again
    // with 6500, while one that stays just stops it.
    const std::vector<CASE> cases = {
        {14,
         u"a.map",
         {"KillTimer(6538)", "SetTimer(6538, 6500)", "SetItemText(1001, \"[Copying file]:  a.map\")"}},
        // Busy and yet expiring; the lower line never runs the animation.
        {17,
         nullptr,
         {"KillTimer(6538)", "SetTimer(6538, 6500)",
          "SetItemText(1001, \"[Parsing contents on device:]:  \")"}},
        // Busy: stays until the next upper text, and starts the animation.
        {20,
         nullptr,
         {"KillTimer(6537)", "SetItemText(1000, \"[Searching for new contents on the server.]\")",
          "ShowBusyIndicator()"}},
        {28,
         nullptr,
         {"KillTimer(6537)", "SetTimer(6537, 6500)",
          "SetItemText(1000, \"[Language files are up to date.]\")", "HideBusyIndicator()"}},
        {0, nullptr, {"KillTimer(6538)", "SetItemText(1001, \"[Searching for supported device.]\")"}},
        {200,
         nullptr,
         {"KillTimer(6537)", "SetTimer(6537, 6500)",
          "SetItemText(1000, \"[Pellora is connected to the internet.]\")"}},
        {205,
         nullptr,
         {"KillTimer(6538)",
          "SetItemText(1001, \"[Comparing data on the device with the server responses.]\")"}},
        {206, nullptr, {"KillTimer(6538)", "SetTimer(6538, 6500)", "SetItemText(1001, \"\")"}},
        {26, u"dropped", {}},
    };
    // One fixture runs through all the cases, so their order counts. Code 20 starts the animation,
    // which is why code 28 hides it, and code 200, coming after that, has nothing left to hide.
    STATUS_FIXTURE f;
    for (const CASE& c : cases)
        EXPECT_EQ(f.Status(c.code, c.payload), c.calls) << "code " << c.code;
    // Code 26 shows and records nothing; every other text went to the history.
    EXPECT_EQ(f.host->history.size(), cases.size() - 1);
    // The last entry is the empty text of code 206, as code 26 after it adds none.
    EXPECT_EQ(f.host->history.back(), u"");
}

TEST(StatusLine, UnknownCodeIsReportedAndClearsTheUpperLine)
{
    STATUS_FIXTURE f;
    // Must be in place before the code is sent, so that the report is counted here.
    ASSERTION_CAPTURE capture;
    // The payload "x" does not appear: the line gets an empty text, with the expiry timer started
    // as for a normal one.
    EXPECT_EQ(f.Status(207, u"x"), (std::vector<std::string>{"KillTimer(6537)", "SetTimer(6537, 6500)",
                                                             "SetItemText(1000, \"\")"}));
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(StatusLine, ClearingTimersAndTextsBeforeTheViewIsReady)
{
    STATUS_FIXTURE f;
    // Leaves the upper line busy, so that the clearing below has an animation to stop.
    f.Status(20);
    f.view.ClearCalls();
    f.control->OnTimer(STATUS_TIMER_CLEAR_LINE1);
    // Clearing takes the way of a normal expiring text, which starts timer 6537 again. The last
    // KillTimer ends that one; without it the line would be cleared again every 6.5 seconds.
    EXPECT_EQ(f.view.Calls(), (std::vector<std::string>{"IsViewInitialized()", "KillTimer(6537)",
                                                        "SetTimer(6537, 6500)", "SetItemText(1000, \"\")",
                                                        "HideBusyIndicator()", "KillTimer(6537)"}));
    EXPECT_EQ(f.host->history.back(), u""); // a clearing records an empty line

    const size_t recorded = f.host->history.size();
    // From here the view says it is not ready, and the history must keep the size it had.
    f.view.Result("IsViewInitialized").number = 0;
    f.Status(5);
    EXPECT_EQ(f.host->history.size(), recorded); // lost, also for the history
}

TEST(StatusLine, EventsPrecachingProgressAndHistoryButton)
{
    STATUS_FIXTURE f;
    EVENT_SCRIPT script;
    // Each event leaves its own trace: a backup finished with 0 reads as aborted, the connect
    // event shows the device's name, the progress goes out through SetData and the history command
    // shows item 1003.
    script.Add(ZEV_EVENT_BACKUP_FINISHED, 0)
        .Add(ZEV_EVENT_DEVICE_CONNECTED)
        .Add(ZEV_EVENT_WEB_PROGRESS, 30, 100)
        .Add(ZEV_EVENT_HISTORY_COMMAND);
    script.Run(*f.control);
    EXPECT_EQ(f.view.CallsOf("SetItemText"),
              (std::vector<std::string>{"SetItemText(1000, \"[Backup process aborted!]\")",
                                        "SetItemText(1000, \"Car [is connected]\")"}));
    EXPECT_EQ(f.view.CallsOf("SetData"), std::vector<std::string>{"SetData(1, ptr)"});
    EXPECT_EQ(f.view.CallsOf("ShowItem"), std::vector<std::string>{"ShowItem(1003, true)"});

    f.view.ClearCalls();
    // The progress is a fraction from 0 to 1, shown as a percentage with two decimals: 0.5 gives
    // 50.00. The lower line is emptied along with it.
    f.control->OnPrecachingProgress(0.5);
    EXPECT_EQ(
        f.view.CallsOf("SetItemText"),
        (std::vector<std::string>{"SetItemText(1000, \"[Getting content files from the server.] (50.00 %)\")",
                                  "SetItemText(1001, \"\")"}));

    f.view.ClearCalls();
    // The timer hides the history button and stops itself, so one showing ends in one hiding.
    f.control->OnTimer(STATUS_TIMER_HISTORY_BUTTON);
    EXPECT_EQ(f.view.Calls(), (std::vector<std::string>{"ShowItem(1003, false)", "KillTimer(6539)"}));
}

TEST(TopToolbar, LayoutAtTheDefaultPositions)
{
    struct CASE
    {
        int width;
        std::vector<int> widths;
    };
    for (const CASE& c : std::vector<CASE>{{1000, {165, 165, 152, 152}}, {1400, {258, 258, 258, 258}}})
    {
        const auto places = ComputeTopToolbarLayout(0, c.width, TOOLBAR_METRICS{});
        std::vector<int> widths;
        for (const TOOLBAR_SLOT& slot : places)
            widths.push_back(slot.width);
        EXPECT_EQ(widths, c.widths) << c.width;
        EXPECT_EQ(places[0].left, 140);
        // Each slot starts 5 after the end of the one before: at width 1000 the second is at 140 +
        // 165 + 5 = 310, at width 1400 at 140 + 258 + 5 = 403.
        EXPECT_EQ(places[1].left, 140 + c.widths[0] + 5);
        EXPECT_EQ(places[3].left, places[2].left + c.widths[2] + 5);
    }
}

TEST(TopToolbar, CaptionsFollowDeviceBusyStateLoginAndLanguage)
{
    RECORDING_VIEW view;
    // Gives the toolbar's items their control ids, which the recorded lines then show: 32864 is
    // the connect item and 32865 the login item.
    view.SetControlId(TOOLBAR_ITEM_LOGIN, ID_STATUS_LOGIN);
    view.SetControlId(TOOLBAR_ITEM_HELP, ID_STATUS_HELP);
    view.SetControlId(TOOLBAR_ITEM_ABOUT, ID_STATUS_ABOUT);
    view.SetControlId(TOOLBAR_ITEM_CONNECT, ID_STATUS_CONNECT);
    auto* host = new RECORDING_BAR_HOST;
    auto* control = new TopToolbarControl(&view, std::unique_ptr<IBarHost>(host));
    control->RegisterItemIDs();
    control->OnViewCreated();
    EXPECT_EQ(view.Calls(), (std::vector<std::string>{"SetItemText(32864, \"[{:No device is connected:}]\")",
                                                      "SetItemText(32865, \"[{:Not logged in:}]\")"}));

    // A transfer without a device still warns; its end shows the not-connected key again.
    view.ClearCalls();
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_TRANSFER_STARTED)
        .Add(ZEV_EVENT_TRANSFER_ENDED)
        .Add(ZEV_EVENT_DEVICE_CONNECTED)
        .Add(ZEV_EVENT_USER_LOGGED_IN)
        .Add(ZEV_EVENT_LANGUAGE_CHANGED)
        .Add(ZEV_EVENT_USER_LOGGED_OUT)
        .Run(*control);
    // State 1 goes with the warning and with a shown name, state 0 with the two "not" captions.
    // The end of the transfer returns to the caption without a device because none was connected
    // yet.
    EXPECT_EQ(view.Calls(),
              (std::vector<std::string>{
                  "SetItemText(32864, \"[Do not disconnect]\")", "SetItemState(32864, 1)",
                  "SetItemText(32864, \"[{:No device is connected:}]\")", "SetItemState(32864, 0)",
                  "SetItemText(32864, \"Car\")", "SetItemState(32864, 1)", "SetItemText(32865, \"ann\")",
                  "SetItemState(32865, 1)",
                  // The names stay as they are across the language change.
                  "EnableItem(32865, true)", "SetItemText(32865, \"[{:Not logged in:}]\")",
                  "SetItemState(32865, 0)"}));
}

// Names from outside keep their caption's markup inert: no second part, no key, no break mark.
TEST(TopToolbar, DeviceAndUserNamesAreShownAsTheyAreThereAndOnTheStatusLine)
{
    RECORDING_VIEW view;
    view.SetControlId(TOOLBAR_ITEM_LOGIN, ID_STATUS_LOGIN);
    view.SetControlId(TOOLBAR_ITEM_CONNECT, ID_STATUS_CONNECT);
    auto* host = new RECORDING_BAR_HOST;
    // The names hold the characters that captions treat as markup: '^', "{:" and the zero-width
    // space U+200B.
    host->deviceName = u"Nav^Pro {:Updates:}";
    host->userName = u"a\u200Bnn^{:x:}";
    auto* control = new TopToolbarControl(&view, std::unique_ptr<IBarHost>(host));
    control->RegisterItemIDs();
    control->OnViewCreated();
    view.ClearCalls();
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED).Add(ZEV_EVENT_USER_LOGGED_IN).Run(*control);
    EXPECT_EQ(view.CallsOf("SetItemText"),
              (std::vector<std::string>{"SetItemText(32864, \"Nav\\u02C6Pro {\\u2060:Updates:}\")",
                                        "SetItemText(32865, \"ann\\u02C6{\\u2060:x:}\")"}));

    // The status line says the same name.
    STATUS_FIXTURE f;
    // Both hosts hold the same name, so the two bars can be compared; here the translated "is
    // connected" text follows it, outside the changed part.
    f.host->deviceName = host->deviceName;
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED).Run(*f.control);
    EXPECT_EQ(f.view.CallsOf("SetItemText"),
              std::vector<std::string>{"SetItemText(1000, \"Nav\\u02C6Pro {\\u2060:Updates:} [is connected]\")"});
}
