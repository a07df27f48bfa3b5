// The partner-service popup's controller: the form's gate, the download
// written into the device, the failures with their Retry, the progress bar
// and a missing component.
#include "extras_fixture.h"
#include "pages/extras/partner_control.h"

namespace
{
// The recording view with per-item texts and check marks, as a form has them.
class FORM_VIEW final : public RECORDING_VIEW
{
public:
    // The base call comes first so that the request still lands in the record; its scripted answer
    // is then replaced by the stored text. An id without an entry reads as empty, because
    // operator[] creates one, so a form nobody filled counts as blank.
    void GetItemText(int itemId, std::u16string* out) override
    {
        RECORDING_VIEW::GetItemText(itemId, out);
        if (out != nullptr)
            *out = texts[itemId];
    }
    bool IsItemChecked(int itemId) override
    {
        RECORDING_VIEW::IsItemChecked(itemId);
        return checks[itemId];
    }
    // Marks set by the controller are stored, so a later IsItemChecked gives them back. The
    // address book tick made on entering the form reaches the gate of Next this way, without the
    // test setting it.
    void SetItemCheck(int itemId, bool check) override
    {
        RECORDING_VIEW::SetItemCheck(itemId, check);
        checks[itemId] = check;
    }
    std::map<int, std::u16string> texts;
    std::map<int, bool> checks;
};
using POPUP = POPUP_UNDER_TEST<CarvioPopupControl, FORM_VIEW>;
// The recording view's ids: logical item + 1000.
constexpr int kInfo = 1000, kEmail = 1003, kPassword = 1004, kAddressBook = 1005, kSpeedCams = 1006,
              kNext = 1008, kCancel = 1009, kProgress = 1010;

// Writing into the map raises no change notice, so the OnEditChanged call stands in for the
// field's own message and makes the controller judge the form again. One notice after both texts
// are in place is enough. Its text argument is empty: the controller takes the entries from the
// view.
void FillForm(POPUP& popup)
{
    popup.view->texts[kEmail] = u"demo@partner.example";
    popup.view->texts[kPassword] = u"p\u00e4ss";
    popup.control->OnEditChanged(kEmail, u"");
}

TEST(PartnerPopup, NextNeedsAnAddressAPasswordAndAKind)
{
    TEST_EXTRAS_PORT port;
    POPUP popup(port);
    popup.Start();
    EXPECT_EQ(popup.control->GetStep(), 0);
    EXPECT_EQ(popup.Last("ShowItem", kInfo), "true");
    popup.control->OnCommand(kNext, 0);
    EXPECT_EQ(popup.control->GetStep(), 1);
    EXPECT_EQ(popup.Last("SetItemCheck", kAddressBook), "true");
    EXPECT_EQ(popup.Last("ShowItem", kSpeedCams), "false"); // the other kinds are not offered
    EXPECT_EQ(popup.Last("EnableItem", kNext), "false");

    struct CASE
    {
        const char16_t* email;
        const char16_t* password;
        bool addressBook;
        const char* next;
    };
    // The first three rows each lack one of the three conditions, and the last has them all. A
    // gate that ignored the password, for example, would enable Next in the first row.
    const CASE cases[] = {
        {u"a@b", u"", true, "false"},
        {u"", u"pw", true, "false"},
        {u"a@b", u"pw", false, "false"},
        {u"a@b", u"pw", true, "true"},
    };
    for (const CASE& c : cases)
    {
        popup.view->texts[kEmail] = c.email;
        popup.view->texts[kPassword] = c.password;
        popup.view->checks[kAddressBook] = c.addressBook;
        // The mark was put into the map directly, so the command of the check box is sent by hand;
        // it makes the controller read both texts and the mark again.
        popup.control->OnCommand(kAddressBook, 0);
        EXPECT_EQ(popup.Last("EnableItem", kNext), c.next) << Narrow(c.email) << Narrow(c.password);
    }
    popup.control->OnCommand(kCancel, 0);
    EXPECT_TRUE(popup.Has("EndView(0)"));
}

TEST(PartnerPopup, TheAddressBookIsWrittenIntoTheDevice)
{
    TEST_EXTRAS_PORT port;
    port.partner.files[0] = "<kml>three points</kml>";
    // Kind 1 has content as well, so an unwanted fetch of it would show up both in the calls and
    // in the saved files.
    port.partner.files[1] = "not asked for";
    POPUP popup(port);
    popup.Start();
    popup.control->OnNext();
    FillForm(popup);
    // Download and save both run inside this call: when it returns, the controller is already at
    // step 3 and no event loop has to turn.
    popup.control->OnCommand(kNext, 0);

    EXPECT_EQ(popup.control->GetStep(), 3);
    EXPECT_FALSE(popup.control->HasFailed());
    // The password goes out as UTF-8; only the checked kind is fetched.
    EXPECT_EQ(port.partner.calls, (std::vector<std::string>{"demo@partner.example|p\xC3\xA4ss|0"}));
    EXPECT_EQ(port.saved,
              (std::map<std::string, std::string>{{"userdata/poi/carviome.kml", "<kml>three points</kml>"}}));
    // Has looks for a call at some point of the run and Last for the newest one. Together they
    // show the passing state, a waiting text with the bar visible, and the final one, the result
    // with the bar hidden.
    EXPECT_TRUE(popup.Has("SetItemText(1000, \"[Download in progress.\\u000AThis may take a while.]\")"));
    EXPECT_TRUE(popup.Has("ShowItem(1010, true)"));
    EXPECT_EQ(popup.Last("ShowItem", kProgress), "false");
    EXPECT_EQ(popup.Last("SetItemText", kInfo), "\"[Download successful!]\"");
    EXPECT_EQ(popup.Last("SetItemText", kNext), "\"[Ok]\"");
    popup.control->OnNext();
    EXPECT_TRUE(popup.Has("EndView(0)"));
}

TEST(PartnerPopup, FailuresSayWhatWentWrongAndRetryKeepsTheForm)
{
    struct CASE
    {
        bool hasFile;
        uint32_t downloadFailure;
        uint32_t saveCode;
        const char* text;
    };
    // The first two rows fail in the download, with no file to hand over; the other two deliver
    // the file and fail in the save. Within each pair the code picks the text: a refused login or
    // a missing device has its own, the other code gets the general one.
    const CASE cases[] = {
        {false, ZEVSTATUS_SERVER_EAUTH_FAILED.code, 0, "[Download error. User name or password is invalid!]"},
        {false, ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND.code, 0,
         "[Download error. Please check your connection and try again.]"},
        {true, 0, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code,
         "[Download error. Please connect your navigation device.]"},
        {true, 0, ZEVSTATUS_SYSTEM_EMISUSAGE.code,
         "[Download error. The data could not be written to the device.]"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.text);
        TEST_EXTRAS_PORT port;
        if (c.hasFile)
            port.partner.files[0] = "kml";
        port.partner.failure = c.downloadFailure;
        port.saveCode = c.saveCode;
        POPUP popup(port);
        popup.Start();
        popup.control->OnNext();
        FillForm(popup);
        popup.control->OnNext();
        EXPECT_EQ(popup.control->GetStep(), 3);
        EXPECT_TRUE(popup.control->HasFailed());
        // The iterator constructor widens char by char, which is right because these texts are
        // plain ASCII. RecordText then adds the quotes that recorded calls have.
        EXPECT_EQ(popup.Last("SetItemText", kInfo),
                  RecordText(std::u16string(c.text, c.text + strlen(c.text))));
        EXPECT_EQ(popup.Last("SetItemText", kNext), "\"[Retry]\"");

        // Retry: the form again with the entries as they were; the next run starts afresh.
        popup.view->ClearCalls();
        // Next at step 3 has two meanings: after a failure it leads back to the form at step 1,
        // after a success it ends the view with 0. The record was emptied before it, so a
        // rewritten address or password field would be seen below.
        popup.control->OnNext();
        EXPECT_EQ(popup.control->GetStep(), 1);
        EXPECT_TRUE(popup.view->CallsOf("SetItemText(1003").empty());
        EXPECT_TRUE(popup.view->CallsOf("SetItemText(1004").empty());
        EXPECT_EQ(popup.Last("EnableItem", kNext), "true");
        // The scripted download failure stays set; stocking the file is what lets the second run
        // through. Clearing saveCode does the same for the rows that failed in the save.
        port.partner.files[0] = "kml";
        port.saveCode = 0;
        popup.control->OnNext();
        EXPECT_FALSE(popup.control->HasFailed());
        EXPECT_EQ(popup.Last("SetItemText", kInfo), "\"[Download successful!]\"");
        EXPECT_EQ(port.saved["userdata/poi/carviome.kml"], "kml");
    }
}

TEST(PartnerPopup, ProgressCountsUpAndStartsAgain)
{
    TEST_EXTRAS_PORT port;
    POPUP popup(port);
    popup.Start();
    struct CASE
    {
        uintptr_t count;
        int position;
        const char* range;
        const char* next;
    };
    // The low 16 bits of count, read as signed, give the end of the range, and zero or less gives
    // 100: 0x10020 becomes 32, 0x8000 is negative. The position goes up by one and restarts at 1
    // on reaching the end, so 99 of 100 becomes 1 and not 100.
    const CASE cases[] = {
        {0, 5, "SetProgressRange(1010, 1, 100)", "SetProgressPos(1010, 6)"},
        {0, 99, "SetProgressRange(1010, 1, 100)", "SetProgressPos(1010, 1)"},
        {0x10020, 3, "SetProgressRange(1010, 1, 32)", "SetProgressPos(1010, 4)"},
        {0x8000, 3, "SetProgressRange(1010, 1, 100)", "SetProgressPos(1010, 4)"}, // negative: 100
    };
    for (const CASE& c : cases)
    {
        popup.view->ClearCalls();
        popup.view->Result("GetProgressPos").number = c.position;
        const std::string range = c.range;
        // The scripted upper bound is cut from the expected call: behind the last space of "1,
        // 32)" stands "32)", and stoi stops at the bracket. The view thus already reports the
        // range that the row expects to be set.
        popup.view->Result("GetProgressRange").real = std::stoi(range.substr(range.rfind(' ') + 1));
        EXPECT_TRUE(popup.control->OnDownloadProgress(ZEVSTATUS(), 0, c.count).Succeeded());
        EXPECT_TRUE(popup.Has(c.range)) << c.count;
        EXPECT_TRUE(popup.Has(c.next)) << c.count;
    }
}

TEST(PartnerPopup, WithoutTheComponentItClosesAndReportsWhy)
{
    TEST_EXTRAS_PORT port;
    port.partnerPresent = false;
    {
        POPUP popup(port);
        popup.Start();
        EXPECT_TRUE(popup.Has("EndView(0)"));
        EXPECT_TRUE(popup.view->CallsOf("ShowItem").empty());
    }
    EXPECT_TRUE(port.Called("LogError(cvodl.dll was not found!)"));
    // An assertion that stops the test, because the lines below index errors[0].
    ASSERT_EQ(port.errors.size(), 1u);
    EXPECT_EQ(port.errors[0]->code, ZEVSTATUS_SYSTEM_EINITIALIZE.code);
    EXPECT_EQ(
        std::u16string(port.errors[0]->message.c_str()),
        u"[The Pellora module 'cvodl.dll' cannot be found!\nCarvio synchronization cannot be performed!]");
    EXPECT_TRUE(port.Called("ReleasePartner(0)"));
}
} // namespace
