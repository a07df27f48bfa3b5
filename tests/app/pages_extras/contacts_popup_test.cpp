// The contacts download popup's controller: its steps from the introduction
// to the result, the folder list and the progress as the back end's threads
// deliver them, a failure with its Retry, and Cancel.
#include <thread>

#include "backend/zevr_extras.h"
#include "extras_fixture.h"
#include "pages/extras/contacts_control.h"

namespace
{
using POPUP = POPUP_UNDER_TEST<DownloadContactsControl>;
// The recording view's ids: logical item + 1000.
constexpr int kForward = 1000, kCancel = 1001, kInfo = 1002, kQuestion = 1003, kGrid = 1007;

// Calls a back-end callback on a thread of its own, as the back end does.
void OnBackendThread(ZEV_COMPLETION_FUNCTOR* done, const ZEVSTATUS& status, intptr_t value)
{
    std::thread([&] { done->Invoke(status, value, 0); }).join();
}

void FireProgress(uint64_t total, uint64_t done, uint32_t code = 0)
{
    CONTACTS_RESULT_DATA record;
    SetContactsProgress(record, total, done);
    record.status = ZEVSTATUS(code);
    // The back end's record: valid during the delivery only.
    std::thread([&] { ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_DONE, intptr_t(&record), nullptr); })
        .join();
}

// The folder dialog answers with a folder of vCard files.
void ChooseCards(POPUP& popup)
{
    popup.view->Result("BrowseForFolder").number = 1;
    popup.view->Result("BrowseForFolder").text = u"/home/user/cards";
}

// Through the introduction and the folder choice to the download of the second folder.
void RunToDownload(POPUP& popup, TEST_EXTRAS_PORT& port)
{
    popup.Start();
    ChooseCards(popup);
    popup.control->OnCommand(kForward, 0);
    ASSERT_NE(port.folderList, nullptr);
    *port.folderList = {u"Contacts", u"Family", u"Work"};
    OnBackendThread(port.foldersDone, ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS), intptr_t(port.folderList));
    popup.control->ProcessEvents();
    popup.control->OnListSelChanged(kGrid, 1);
    popup.control->OnCommand(kForward, 0);
}

TEST(ContactsPopup, RunsFromTheIntroductionToTheResult)
{
    TEST_EXTRAS_PORT port;
    POPUP popup(port);
    popup.Start();
    EXPECT_EQ(popup.control->GetStep(), 0);
    EXPECT_EQ(popup.Last("ShowItem", kInfo), "true");
    EXPECT_EQ(popup.Last("SetItemText", kForward), "\"[Next]\"");
    EXPECT_TRUE(popup.Has("BeginFillList(1007)"));

    // No folder chosen: the introduction stays and nothing is asked of the back end.
    popup.control->OnCommand(kForward, 0);
    EXPECT_TRUE(
        popup.Has("BrowseForFolder(\"/home/user/Contacts\", \"[Please select the folder that holds your "
                  "contacts (vCard files).]\")"));
    EXPECT_EQ(popup.control->GetStep(), 0);
    EXPECT_TRUE(port.calls.empty());

    ChooseCards(popup);
    popup.control->OnCommand(kForward, 0);
    EXPECT_EQ(port.calls,
              (std::vector<std::string>{"SetContactsFolder(/home/user/cards)", "GetContactFolders()"}));
    EXPECT_EQ(popup.control->GetStep(), 1);
    EXPECT_EQ(popup.Last("ShowItem", kQuestion), "true");
    EXPECT_EQ(popup.Last("ShowItem", kGrid), "true");
    EXPECT_EQ(popup.Last("EnableItem", kForward), "false"); // no folder chosen yet

    // The names arrive after the switch, in the list's order.
    *port.folderList = {u"Contacts", u"Family", u"Work"};
    popup.view->ClearCalls();
    OnBackendThread(port.foldersDone, ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS), intptr_t(port.folderList));
    popup.control->ProcessEvents();
    EXPECT_EQ(popup.view->CallsOf("AddListItem").size(), 3u);
    EXPECT_TRUE(popup.Has("EndFillList(1007)"));

    popup.control->OnListSelChanged(kGrid, 2);
    EXPECT_EQ(popup.Last("EnableItem", kForward), "true");
    popup.control->OnListSelCleared(kGrid);
    EXPECT_EQ(popup.Last("EnableItem", kForward), "false");
    popup.control->OnListSelChanged(kGrid, 1);
    popup.control->OnCommand(kForward, 0);
    EXPECT_TRUE(port.Called("DownloadContacts(1)"));
    EXPECT_EQ(popup.control->GetStep(), 2);
    EXPECT_EQ(popup.Last("EnableItem", kCancel), "false");
    EXPECT_EQ(popup.Last("EnableItem", kForward), "false");

    // Progress reaches the panel only while it counts.
    popup.view->ClearCalls();
    FireProgress(10, 3);
    FireProgress(10, 10);
    FireProgress(0, 0);
    FireProgress(10, 4, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
    popup.control->ProcessEvents();
    EXPECT_EQ(popup.view->CallsOf("SetProgress"),
              (std::vector<std::string>{"SetProgress(1006, 10, 3, 0, \"[contacts]\", 0, 0)"}));

    OnBackendThread(port.downloadDone, ZEVSTATUS(ZEVSTATUS_SYSTEM_INFO), 0);
    popup.control->ProcessEvents();
    EXPECT_EQ(popup.control->GetStep(), 3);
    EXPECT_EQ(popup.Last("SetItemText", kInfo),
              "\"[Your Outlook contacts were transfered\\u000Asuccessfully to the device.]\"");
    EXPECT_EQ(popup.Last("ShowItem", kCancel), "false");
    EXPECT_EQ(popup.Last("SetItemText", kForward), "\"[Done]\"");
    popup.control->OnCommand(kForward, 0);
    EXPECT_TRUE(popup.Has("EndView(1)"));
}

TEST(ContactsPopup, AFailureShowsItsReasonAndRetryCloses)
{
    struct CASE
    {
        const char* what;
        bool failureEvent; // else the end alone tells it
    };
    for (const CASE c : {CASE{"failure event", true}, CASE{"failed end only", false}})
    {
        SCOPED_TRACE(c.what);
        TEST_EXTRAS_PORT port;
        POPUP popup(port);
        RunToDownload(popup, port);
        ASSERT_EQ(popup.control->GetStep(), 2);
        popup.view->Result("GetProgressText").text = u"The device was disconnected.";
        const uint32_t code = ZEVSTATUS_DEVICE_ENOT_CONNECTED.code;
        if (c.failureEvent)
            std::thread([&]
                        { ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_FAILED, intptr_t(code), nullptr); })
                .join();
        OnBackendThread(port.downloadDone, ZEVSTATUS(code), 0);
        popup.control->ProcessEvents();

        EXPECT_EQ(popup.control->GetStep(), 4);
        EXPECT_EQ(popup.view->CallsOf("GetProgressText").size(), 1u);
        EXPECT_TRUE(popup.Has("GetProgressText(1006, " + std::to_string(code) +
                              ", \"[No navigation device is connected.]\")"));
        EXPECT_EQ(popup.control->GetMessage(),
                  u"[Contacts downloading failed:\nThe device was disconnected.\n\n"
                  u"Please check your setup and try again.]");
        EXPECT_EQ(popup.Last("ShowItem", kInfo), "true");
        EXPECT_EQ(popup.Last("SetItemText", kForward), "\"[Retry]\"");
        EXPECT_EQ(popup.Last("EnableItem", kCancel), "true");
        popup.control->OnCommand(kForward, 0);
        EXPECT_TRUE(popup.Has("EndView(1)"));
    }
}

TEST(ContactsPopup, CancelStopsTheBackEndAndAClosedPopupHearsNoMore)
{
    TEST_EXTRAS_PORT port;
    {
        POPUP popup(port);
        popup.Start();
        ChooseCards(popup);
        popup.control->OnCommand(kForward, 0);
        // A list address the popup did not ask for is never read.
        std::vector<std::u16string> foreign = {u"Other"};
        ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTACTS_PROGRESS, intptr_t(&foreign), nullptr);
        popup.control->ProcessEvents();
        EXPECT_TRUE(popup.view->CallsOf("AddListItem").empty());

        popup.control->OnCommand(kCancel, 0);
        EXPECT_TRUE(popup.Has("EndView(0)"));
        EXPECT_EQ(port.calls.back(), "CancelDownloadContacts()");
        port.calls.clear();
    }
    // Closing (after Done or Retry too) cancels what may still run: the list it asked for is its own.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"CancelDownloadContacts()"}));
    // Unsubscribed: the back end's events reach nobody.
    FireProgress(10, 1);
}
} // namespace
