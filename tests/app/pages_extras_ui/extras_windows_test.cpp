// The extras page and its two popups on windows, with their controllers on a
// scripted port: the page's picture buttons, the contacts popup from the
// folder choice to a failure, the partner popup from the form to the file
// written; saved as PNGs.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

#include <thread>

#include "../pages_extras/extras_fixture.h"
#include "../pages_windows/program_fixture.h"
#include "backend/zevr_extras.h"
#include "pages/extras/contacts_control.h"
#include "pages/extras/contacts_popup.h"
#include "pages/extras/extras_control.h"
#include "pages/extras/extras_view.h"
#include "pages/extras/partner_control.h"
#include "pages/extras/partner_popup.h"
#include "pages/framework/item_resizer.h"
#include "pages/framework/page_factory.h"
#include "ui/file_dialogs.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{
// The program's own translations, the rest scripted.
class PROGRAM_TEXTS final : public TEST_EXTRAS_PORT
{
public:
    // Naming EXTRAS_PORT skips the scripted texts of TEST_EXTRAS_PORT, so the windows show real
    // wording and the tests compare with "Ok" rather than a key in brackets.
    std::u16string TranslateText(const std::u16string& key) override
    {
        return EXTRAS_PORT::TranslateText(key);
    }
};

class ExtrasWindows : public SkinnedSuite
{
protected:
    // The id must belong to a Qt button: for another widget the cast gives null and the call
    // crashes. A disabled button ignores click(), so Next has to be enabled first. The handler has
    // run by the time Click returns.
    static void Click(CWnd& dialog, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->click();
    }
    // Several short passes instead of one, because handling an event can post further ones, such
    // as a repaint after a layout. Each pass may take up to 10 ms.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A popup a failed step left open ends with 99 instead of hanging the test.
    static void EndIfStillOpen(CDialog& popup)
    {
        // Tied to the popup's widget: once the popup is gone the timer is too.
        QTimer::singleShot(500, ui_qt::WidgetOf(&popup), [&popup] { popup.EndDialog(99); });
    }
    // A text entered as the user does: the field changes, then tells its dialog.
    static void Type(CWnd& dialog, int id, const char16_t* text)
    {
        CWnd* field = dialog.GetDlgItem(id);
        field->SetWindowText(text);
        // The message is packed as Windows does it: the control's id in the low word, EN_CHANGE in
        // the high word and the field's handle as the second parameter.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), LPARAM(field->GetSafeHwnd()));
    }
    // Reads the item's own style bit, so the answer does not depend on whether its parents are
    // visible.
    static bool Shown(CWnd& dialog, int id) { return (dialog.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    static bool Enabled(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static std::u16string Text(CWnd& dialog, int id)
    {
        CString text;
        dialog.GetDlgItem(id)->GetWindowText(text);
        return text.c_str();
    }
};

TEST_F(ExtrasWindows, ThePageShowsAPictureButtonPerExtra)
{
    RegisterExtrasPage();
    EXPECT_EQ(GetPageViewClass(PAGE_VIEW_EXTRAS), RUNTIME_CLASS(CExtrasView));

    PROGRAM_TEXTS port;
    port.config["modules/extraitem_contacts"] = true;
    port.config["modules/extraitem_carvio"] = true;
    auto* view = new CExtrasView; // a view ends with its window
    // The pointer can be dropped, since the controller attaches itself to the view and the view
    // deletes it.
    new ExtrasControl(view->GetView(), port);
    ASSERT_TRUE(
        view->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 750, 536), &Main(), 0xE906));
    // Sent by hand because the view is created directly here, without a frame that would send the
    // message after creating it.
    view->SendMessage(WM_INITIALUPDATE);
    Settle();

    CExtrasGrid& grid = view->GetList();
    ASSERT_EQ(grid.GetRowCount(), 3);
    std::vector<DWORD_PTR> kinds;
    for (int i = 0; i < grid.GetRowCount(); ++i)
    {
        auto* cell = dynamic_cast<CCallbackButtonItem*>(grid.GetRow(i)->GetItem(0));
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->GetPicture().IsValid()) << i;
        EXPECT_EQ(grid.GetRow(i)->GetData(), cell->GetClickValue());
        kinds.push_back(cell->GetClickValue());
    }
    // The numbers are the rows' actions in display order. Row 2 carries 0, which opens the partner
    // popup; row 1 carries 2, which fires the import request 0x900179. Both are proved by the
    // releases below.
    EXPECT_EQ(kinds, (std::vector<DWORD_PTR>{1, 2, 0}));
    EXPECT_FALSE(view->GetDlgItem(CExtrasView::IDC_CONTACTS)->GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*view, "extras_page").empty());

    // Releasing the mouse on a cell starts its row's action.
    auto* cell = grid.GetRow(2)->GetItem(0);
    cell->OnClickValue(WM_LBUTTONDOWN, CPoint(1, 1));
    cell->OnClickValue(WM_LBUTTONUP, CPoint(1, 1));
    grid.GetRow(1)->GetItem(0)->OnClickValue(WM_LBUTTONUP, CPoint(1, 1));
    // Three mouse messages give two calls: pressing the button starts nothing, each release starts
    // one action.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"ShowPartnerSync()", "FireEvent(900179)"}));
    view->DestroyWindow();
}

TEST_F(ExtrasWindows, ContactsPopupFromTheFolderChoiceToAFailure)
{
    PROGRAM_TEXTS port;
    std::u16string asked;
    // The runner is global and its lambda refers to locals of this test, so the previous one has
    // to be put back before the test ends.
    FileDialogRunner previous = SetFileDialogRunner(
        [&](const FILE_DIALOG_REQUEST& request, std::vector<CString>& chosen)
        {
            asked = request.initialDir.c_str();
            chosen.push_back(u"/home/user/cards");
            return request.kind == FILE_DIALOG_REQUEST::Folder;
        });
    CDwloadContacts popup;
    auto* control = new DownloadContactsControl(popup.GetView(), port);
    // Each flag starts as the opposite of what is expected. If the timer's steps do not get as far
    // as setting it, the check after DoModal fails instead of passing by accident.
    bool nextBefore = true, nextAfter = false, cancelDuring = true;
    std::u16string message;
    CRect client, folders;
    // DoModal blocks until the popup ends, so the whole conversation is queued beforehand and runs
    // inside the popup's own event loop.
    QTimer::singleShot(
        50,
        [&]
        {
            Settle();
            ui_test::RenderWindowToPng(popup, "contacts_popup_intro");
            Click(popup, CDwloadContacts::IDC_FORWARD);
            *port.folderList = {u"Contacts", u"Family", u"Work"};
            // Plays the back end: the folder list is announced from another thread and only queued
            // there. The join makes sure it has arrived, and ProcessEvents then delivers it on the
            // UI thread.
            std::thread([&] { port.foldersDone->Invoke(ZEVSTATUS(), intptr_t(port.folderList), 0); }).join();
            control->ProcessEvents();
            nextBefore = Enabled(popup, CDwloadContacts::IDC_FORWARD);
            CPelloraGridCtrl& grid = popup.GetFolders();
            // With the folders listed but none selected Next is still disabled; this selection
            // enables it.
            grid.SetCurSel(grid.GetRow(1));
            Settle();
            nextAfter = Enabled(popup, CDwloadContacts::IDC_FORWARD);
            ui_test::RenderWindowToPng(popup, "contacts_popup_folders");
            popup.GetClientRect(&client);
            folders = RectInParent(&grid, &popup);
            Click(popup, CDwloadContacts::IDC_FORWARD);
            CONTACTS_RESULT_DATA record;
            SetContactsProgress(record, 120, 45);
            ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_DONE, intptr_t(&record), nullptr);
            control->ProcessEvents();
            cancelDuring = Enabled(popup, CDwloadContacts::IDC_CANCEL);
            popup.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); // Escape: nothing while it runs
            Settle();
            ui_test::RenderWindowToPng(popup, "contacts_popup_progress");
            ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTACTS_SYNC_FAILED,
                           intptr_t(ZEVSTATUS_DEVICE_ENOT_CONNECTED.code), nullptr);
            control->ProcessEvents();
            message = control->GetMessage();
            Settle();
            ui_test::RenderWindowToPng(popup, "contacts_popup_failed");
            // Next on the failure panel closes the popup, and its end code is the 1 that DoModal
            // returns.
            Click(popup, CDwloadContacts::IDC_FORWARD);
        });
    EXPECT_EQ(popup.DoModal(), 1);
    EXPECT_FALSE(nextBefore);
    EXPECT_TRUE(nextAfter);
    EXPECT_FALSE(cancelDuring);
    SetFileDialogRunner(previous);
    EXPECT_EQ(asked, u"/home/user/Contacts");
    EXPECT_TRUE(port.Called("SetContactsFolder(/home/user/cards)"));
    EXPECT_TRUE(port.Called("DownloadContacts(1)"));
    // rfind with start 0 tries position 0 alone, which makes it a test for the beginning. The
    // reason between this heading and the closing hint is left unchecked.
    EXPECT_EQ(message.rfind(u"Contacts downloading failed:\n", 0), 0u) << Narrow(message);
    EXPECT_NE(message.find(u"\n\nPlease check your setup and try again."), std::u16string::npos);
    // The folders on the popup's margin, as every popup's list.
    EXPECT_EQ(folders.left, 16);
    EXPECT_EQ(folders.right, client.right - 16);
}

TEST_F(ExtrasWindows, PartnerPopupWritesTheAddressBook)
{
    PROGRAM_TEXTS port;
    port.partner.files[0] = "<kml/>";
    CCarvioPopup popup;
    port.partner.progressCalls = 3;
    int position = 0;
    // The hook runs in the middle of the download, inside the click on Next in the form. It is the
    // moment to read the bar, because the controller hides it once the result is there.
    port.partner.during = [&]
    {
        position = popup.GetProgress().GetPos();
        ui_test::RenderWindowToPng(popup, "partner_popup_download");
    };
    new CarvioPopupControl(popup.GetView(), port);
    bool nextEmpty = true, nextFilled = false, passwordHidden = false;
    std::u16string result;
    QTimer::singleShot(50,
                       [&]
                       {
                           Settle();
                           ui_test::RenderWindowToPng(popup, "partner_popup_intro");
                           Click(popup, CCarvioPopup::IDC_NEXT);
                           Settle();
                           nextEmpty = Enabled(popup, CCarvioPopup::IDC_NEXT);
                           Type(popup, CCarvioPopup::IDC_EMAIL, u"demo@partner.example");
                           Type(popup, CCarvioPopup::IDC_PASSWORD, u"partner-demo-2026");
                           Settle();
                           nextFilled = Enabled(popup, CCarvioPopup::IDC_NEXT);
                           passwordHidden = (popup.GetPasswordField().GetStyle() & ES_PASSWORD) != 0;
                           EXPECT_FALSE(Shown(popup, CCarvioPopup::IDC_SPEED_CAMERAS));
                           ui_test::RenderWindowToPng(popup, "partner_popup_form");
                           Click(popup, CCarvioPopup::IDC_NEXT);
                           Settle();
                           // Read before the last click, which ends the popup; afterwards the
                           // button can no longer be asked.
                           result = Text(popup, CCarvioPopup::IDC_NEXT);
                           ui_test::RenderWindowToPng(popup, "partner_popup_done");
                           Click(popup, CCarvioPopup::IDC_NEXT);
                       });
    EXPECT_EQ(popup.DoModal(), 0);
    EXPECT_FALSE(nextEmpty);
    EXPECT_TRUE(nextFilled);
    EXPECT_TRUE(passwordHidden);
    EXPECT_EQ(position, 4); // from the range's start, one step per progress call
    EXPECT_EQ(result, u"Ok");
    EXPECT_EQ(port.saved["userdata/poi/carviome.kml"], "<kml/>");
}

TEST_F(ExtrasWindows, PartnerPopupWithoutItsComponentClosesAtOnce)
{
    PROGRAM_TEXTS port;
    port.partnerPresent = false;
    CCarvioPopup popup;
    new CarvioPopupControl(popup.GetView(), port);
    // No timer is set here, so the return itself proves that the controller ended the popup on its
    // own during start-up.
    EXPECT_EQ(popup.DoModal(), 0);
    EXPECT_EQ(port.errors.size(), 1u);
}
} // namespace
