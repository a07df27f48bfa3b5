// The clean restore on windows with its controller on a scripted machine: the
// drive grid, a choice that enables Next, and a restore to its end; saved as PNGs.
#include <QAbstractButton>
#include <QCoreApplication>

#include <functional>

#include "../pages_windows/program_fixture.h"
#include "backup_test_port.h"
#include "pages/backup/clean_restore.h"
#include "pages/backup/clean_restore_control.h"
#include "pages/framework/item_resizer.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// A machine with two drives that copies nothing: it records where a restore was sent and counts
// the resumes, and the test itself reports progress and end.
class TWO_DRIVES final : public CLEAN_RESTORE_PORT
{
public:
    std::vector<CLEAN_RESTORE_DRIVE> ListRemovableDrives() override
    {
        // The first drive has room for the 300 MB backup by either figure. The second gives -1 for
        // both and must still get its row.
        return {{u"/media/card", 2048 * 1048576LL, 1024 * 1048576LL}, {u"/media/stick", -1, -1}};
    }
    std::vector<std::u16string> ListEntries(const std::u16string&) override { return {u"maps"}; }
    int64_t GetDirectorySize(const std::u16string&) override { return 300 * 1048576LL; }
    void SuspendConnector() override {}
    void ResumeConnector() override { ++resumed; }
    // Returns at once with success, so the running page stays up until the test reports the end.
    bool RestoreDevice(const std::u16string&, int32_t, const std::u16string& root) override
    {
        target = root;
        return true;
    }
    void FireEvent(uint32_t, intptr_t) override {}
    // The callbacks are dropped, so no progress arrives except what the test passes to the
    // controller.
    void Watch(std::function<void(int64_t, int64_t)>, std::function<void()>) override {}
    void Unwatch() override {}
    std::u16string target;
    int resumed = 0;
};

// The program's own title resources, the rest scripted.
class PROGRAM_TITLES final : public TEST_BACKUP_PORT
{
public:
    // The qualified name goes past the scripted port to the base's own lookup.
    std::u16string TranslateResource(uint32_t id) override { return BACKUP_PAGE_PORT::TranslateResource(id); }
};

class STEPPED_RESTORE : public CleanRestoreControl
{
public:
    using CleanRestoreControl::CleanRestoreControl;
    std::vector<std::function<void()>> steps;
    void ProcessEvents() override
    {
        // Draining first lets the step work on a page that is up to date.
        CleanRestoreControl::ProcessEvents();
        // A step settles the event loop, where the page's timer may tick again: the next
        // step must wait for this one to end.
        if (!steps.empty() && !inStep)
        {
            // Taken off the list first, so the step cannot run twice.
            auto step = std::move(steps.front());
            steps.erase(steps.begin());
            inStep = true;
            step();
            inStep = false;
        }
    }
    bool inStep = false;
};

class CleanRestorePopup : public SkinnedSuite
{
protected:
    static void Click(CWnd& dialog, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->click();
    }
    // Gives follow-up events, such as repaints and layouts posted by earlier ones, a chance to run
    // before a picture or a measurement is taken.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Walks the popup from intro to drive list, running restore and finish, with the whole choice made
// in the first step.
TEST_F(CleanRestorePopup, AChosenDriveIsRestoredToTheEnd)
{
    // Both ports stand before the popup, so they are destroyed after it and the controller's
    // pointers to them stay valid.
    PROGRAM_TITLES texts;
    TWO_DRIVES machine;
    CCleanRestore popup;
    auto* control = new STEPPED_RESTORE(popup.GetView(), &texts, &machine);
    control->SetBackupData(
        std::make_shared<BACKUP_RECORD>(u"b", u"/backups/SW1/42", SYSTEMTIME{}, u"SW1", 1));
    int rows = 0;
    // Each starts at the opposite of what is expected, so a step that never ran fails the checks.
    bool nextBefore = true, nextAfter = false;
    CRect client, drives;
    control->steps = {
        [&]
        {
            Settle();
            ui_test::RenderWindowToPng(popup, "clean_restore_intro");
            // The same button serves each page: this press leaves the intro, and the later one
            // starts the restore.
            Click(popup, CCleanRestore::IDC_OK);
            Settle();
            rows = popup.GetDrives().GetRowCount();
            nextBefore = popup.GetDlgItem(CCleanRestore::IDC_OK)->IsWindowEnabled();
            // The row is selected and the controller is then told directly, with the row's data as
            // the drive's key, so Next can be read without waiting for a list event.
            popup.GetDrives().SetCurSel(popup.GetDrives().GetRow(0));
            control->OnListSelChanged(CCleanRestore::IDC_DRIVES,
                                      uint32_t(popup.GetDrives().GetRow(0)->GetData()));
            nextAfter = popup.GetDlgItem(CCleanRestore::IDC_OK)->IsWindowEnabled();
            Settle();
            ui_test::RenderWindowToPng(popup, "clean_restore_drives");
            popup.GetClientRect(&client);
            drives = RectInParent(&popup.GetDrives(), &popup);
            Click(popup, CCleanRestore::IDC_OK);
            // Called only after the press that starts the restore, as the machine reports nothing
            // itself.
            control->OnRestoreProgress(1000, 400);
        },
        [&]
        {
            Settle();
            ui_test::RenderWindowToPng(popup, "clean_restore_running");
            control->OnRestoreDone();
            Settle();
            ui_test::RenderWindowToPng(popup, "clean_restore_done");
            // The finished page is closed by its own button, which makes DoModal return 1.
            Click(popup, CCleanRestore::IDC_FINISH);
        },
    };
    EXPECT_EQ(1, popup.DoModal());
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(nextBefore);
    EXPECT_TRUE(nextAfter);
    // Row 0 is the first drive listed, so its root must be the one handed to the machine.
    EXPECT_EQ(machine.target, u"/media/card");
    // Counted over the whole run: the connector must be resumed once, not again when the popup
    // closes.
    EXPECT_EQ(machine.resumed, 1);
    // The drives on the popup's margin, as every popup's list.
    EXPECT_EQ(drives.left, 16);
    EXPECT_EQ(drives.right, client.right - 16);
}

} // namespace
