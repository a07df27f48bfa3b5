// The side bar's vehicle-number flow: the check is queued once both the back
// end's request and the registration came, runs its popup until the user
// confirms, cancels or leaves, and answers the back end only for a confirmed
// change.
#include <gtest/gtest.h>

#include "backend/zevr_events.h"
#include "baselib/datetime/datetime.h"
#include "event_script.h"
#include "pages/sidebar/sidebar_control.h"
#include "recording_host.h"
#include "recording_view.h"

namespace
{
constexpr const char16_t* kVin = u"QVXA1AB12CD345678";

class VinDopFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<RECORDING_VIEW>();
        host = new RECORDING_HOST;
        control = new CSideBarControl(view.get(), std::unique_ptr<ISideBarHost>(host), &queue);
        control->RegisterItemIDs();
    }
    void Request(const char16_t* kind, const char16_t* text = u"Header from the service")
    {
        WSTRING kindText(kind);
        WSTRING headerText(text);
        EVENT_SCRIPT script;
        script.Add(ZEV_EVENT_VINDOP_REQUEST, reinterpret_cast<intptr_t>(&kindText),
                   reinterpret_cast<uintptr_t>(&headerText));
        script.Run(*control);
    }
    void Fire(ZEVEventType id)
    {
        EVENT_SCRIPT script;
        script.Add(id);
        script.Run(*control);
    }
    // The request taken off the queue and run; the host's lines of it.
    std::vector<std::string> RunCheck()
    {
        host->calls.clear();
        control->OnTimer(SIDEBAR_TIMER_POPUPS);
        return host->calls;
    }
    static std::string Popup(const char* vin, const char* date, bool editable, const char* header)
    {
        return std::string("RunVinDopPopup(\"") + vin + "\", \"" + date + "\", " +
               (editable ? "true" : "false") + ", \"" + header + "\")";
    }

    PopupQueHandler queue;
    std::unique_ptr<RECORDING_VIEW> view; // owns the controller
    RECORDING_HOST* host = nullptr;
    CSideBarControl* control = nullptr;
};

TEST_F(VinDopFlow, QueuedOnceWhenBothTheRequestAndTheRegistrationCame)
{
    Request(u"SomethingElse");
    Request(u"vINdOP"); // the kind in any letter case
    EXPECT_EQ(queue.GetCount(), 0u);
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    EXPECT_EQ(queue.GetCount(), 1u);
    Request(u"VinDop");
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    EXPECT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(control->GetVinDopConditions(), 7);

    // Cancelled (the device went): a new request and registration queue it again.
    host->vinRuns = {{2, u"", u"", u"", false}};
    RunCheck();
    EXPECT_EQ(control->GetVinDopConditions(), 0);
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    Request(u"VinDop");
    EXPECT_EQ(queue.GetCount(), 1u);

    // A disconnect forgets both conditions.
    Fire(ZEV_EVENT_DEVICE_DISCONNECTED);
    EXPECT_EQ(control->GetVinDopConditions(), 0);
}

TEST_F(VinDopFlow, IncorrectShowsThePopupAgainAndAConfirmedChangeIsAnswered)
{
    host->vinSource.hasServerRecord = true;
    host->vinSource.serverVin = kVin;
    host->vinSource.purchaseDate = int64_t(DATETYPE(2020, 3, 15).ToUnixTime());
    host->vinSource.hasDeviceRecord = true; // without a number of its own: the service's, editable
    host->vinRuns = {
        {7, u"", u"", u"", false},                                      // neither result: again
        {0, u"QVXB2AB12CD345678", u"1/2/2021", u"offer message", true}, // changed, then "Incorrect"
        {0, u"QVXB2AB12CD345678", u"1/2/2021", u"offer message", false},
    };
    host->boxAnswers = {2, 4};
    Request(u"VinDop");
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    const std::vector<std::string> lines = RunCheck();
    const std::string confirm =
        "ShowMessageWithCheckbox(3, \"Please confirm\", 6, \"\", 4:\"OK\" 2:\"Incorrect\" )";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "GetVinDopSource()",
                         Popup("QVXA1AB12CD345678", "15/03/2020", true, "Header from the service"),
                         "RedrawMainWindow()",
                         Popup("QVXA1AB12CD345678", "15/03/2020", true, "Header from the service"),
                         "RedrawMainWindow()",
                         confirm,
                         Popup("QVXB2AB12CD345678", "1/2/2021", true, "Header from the service"),
                         "RedrawMainWindow()",
                         confirm,
                         "ShowInfoMessage(\"\", \"offer message\", false, false)",
                         "GetVinDopSource()",
                         "FireVinDopAnswer(\"QVXB2AB12CD345678\", " +
                             std::to_string(DATETYPE(2021, 2, 1).ToUnixTime()) + ")",
                     }));
}

TEST_F(VinDopFlow, NoAnswerWithoutAChangeOrWithoutTheServicesRecord)
{
    // The device's own number is shown and cannot be edited; no service record: no date.
    host->vinSource.hasDeviceRecord = true;
    host->vinSource.deviceVin = kVin;
    host->numbers["ShowMessageWithCheckbox"] = 4;
    host->vinRuns = {{0, kVin, u"1/1/2020", u"offer", false}};
    Request(u"VinDop");
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    std::vector<std::string> lines = RunCheck();
    EXPECT_EQ(lines.at(1), Popup("QVXA1AB12CD345678", "", false, "Header from the service"));
    EXPECT_EQ(host->CallsOf("ShowInfoMessage").size(), 1u);
    EXPECT_TRUE(host->CallsOf("FireVinDopAnswer").empty());

    // A change, but the service does not know the device.
    Fire(ZEV_EVENT_DEVICE_DISCONNECTED);
    host->vinSource = {};
    host->vinRuns = {{0, kVin, u"1/1/2020", u"offer", true}};
    Request(u"VinDop");
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    RunCheck();
    EXPECT_EQ(host->CallsOf("ShowInfoMessage").size(), 1u);
    EXPECT_TRUE(host->CallsOf("FireVinDopAnswer").empty());
}

TEST_F(VinDopFlow, LeavingFromThePopupClosesTheProgramWithoutItsQuestion)
{
    host->vinRuns = {{1, u"", u"", u"", false}};
    Request(u"VinDop");
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    const std::vector<std::string> lines = RunCheck();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"RedrawMainWindow()", "SetForceExit()", "CloseUI(false)"}));
    EXPECT_EQ(control->GetVinDopConditions(), 7); // no second check this session
}

TEST_F(VinDopFlow, AClosingMainWindowEndsTheCheckWithoutOpeningItAgain)
{
    // The close request ended the popup (as it ends every popup) with its first result.
    host->numbers["IsClosePending"] = 1;
    host->vinRuns = {{0, kVin, u"1/1/2020", u"", false}, {0, kVin, u"1/1/2020", u"", false}};
    Request(u"VinDop");
    Fire(ZEV_EVENT_DEVICE_REGISTERED);
    RunCheck();
    EXPECT_EQ(host->CallsOf("RunVinDopPopup").size(), 1u);
    EXPECT_TRUE(host->CallsOf("ShowMessageWithCheckbox").empty());
}
} // namespace
