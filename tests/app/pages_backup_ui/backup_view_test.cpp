// The backup page on windows, with the controller on a scripted backup side:
// rows grouped by device without a device, one flat list with one, the cells'
// buttons and the progress cell of a running backup; saved as PNGs.
#include <QCoreApplication>

#include "../pages_windows/program_fixture.h"
#include "backup_test_port.h"
#include "controls/grid_items.h"
#include "event_script.h"
#include "pages/backup/backup_control.h"
#include "pages/backup/backup_view.h"
#include "pages/framework/page_factory.h"
#include "shell/backup_hooks.h"
#include "ui_language.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// The page's titles as the program's resources give them.
class TITLED_PORT final : public TEST_BACKUP_PORT
{
public:
    // This replaces the base lookup, so the resources map has no effect here. Any id other than
    // the two named ones reads "Backup & Restore".
    std::u16string TranslateResource(uint32_t id) override
    {
        switch (id)
        {
        case BackupControl::IDS_RESTORE_FOR:
            return u"Restore a backup for ";
        case BackupControl::IDS_CREATE_BACKUP_OF:
            return u"Create a backup of ";
        default:
            return u"Backup & Restore";
        }
    }
};

// The controller works on a real window here, and the checks read the grid's rows and cells
// instead of recorded calls. The port must be prepared before Open for whatever the page should
// show at first; later changes reach it through events.
class BackupPage : public SkinnedSuite
{
protected:
    void TearDown() override
    {
        // The pointer is null when a test never opened the page or has already destroyed the
        // window itself.
        if (mView != nullptr)
            mView->DestroyWindow();
    }
    void Open()
    {
        mView = new CBackupView; // a view ends with its window
        mPage = new BackupControl(mView->GetView(), &mPort);
        ASSERT_TRUE(
            mView->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 750, 536), &Main(), 0xE905));
        // The view is created directly and not by a frame, so the initial update that an MFC frame
        // would send has to be sent by hand.
        mView->SendMessage(WM_INITIALUPDATE);
        // Events still queued after creation are handled here, before a test looks at the grid.
        QCoreApplication::processEvents();
    }
    // The texts of a data row's cells.
    std::vector<std::u16string> Texts(CBCGPGridRow* row)
    {
        std::vector<std::u16string> out;
        for (int column = 0; column < row->GetItemCount(); ++column)
            out.push_back(row->GetItem(column)->GetLabel().c_str());
        return out;
    }
    std::vector<CBCGPGridRow*> DataRows()
    {
        std::vector<CBCGPGridRow*> out;
        for (int i = 0; i < mView->GetList().GetRowCount(); ++i)
        {
            // Group captions are rows of the grid too and are left out. Tests fetch the rows again
            // after an event, since the page may have replaced them.
            if (CBCGPGridRow* row = mView->GetList().GetRow(i); row != nullptr && !row->IsGroup())
                out.push_back(row);
        }
        return out;
    }
    int GroupRows() { return mView->GetList().GetGroupRowCount(); }

    TITLED_PORT mPort;
    CBackupView* mView = nullptr;
    BackupControl* mPage = nullptr;
};

// Registering must supply the page's view class and all three popup hooks. The hooks live outside
// the fixture, so they are cleared again for the tests that follow.
TEST_F(BackupPage, IsTheFactorysBackupViewAndTheLaunchersWizard)
{
    RegisterBackupPage();
    EXPECT_EQ(GetPageViewClass(PAGE_VIEW_BACKUP), RUNTIME_CLASS(CBackupView));
    EXPECT_TRUE(bool(GetBackupWizardPopup()));
    EXPECT_TRUE(bool(GetMakeBackupPopup()));
    SetBackupWizardPopup(nullptr);
    EXPECT_TRUE(bool(GetCleanRestorePopup()));
    SetMakeBackupPopup(nullptr);
    SetCleanRestorePopup(nullptr);
}

TEST_F(BackupPage, WithoutADeviceRowsAreGroupedByDevice)
{
    // This is set before Open, because grouping depends on whether a device is connected when the
    // page fills its list.
    mPort.connected = false;
    mPort.Add(u"Before the update", BACKUP_RECORD::STATE_COMPLETE, u"SW1");
    mPort.Add(u"Holiday", BACKUP_RECORD::STATE_COMPLETE, u"SW1");
    mPort.Add(u"Old unit", BACKUP_RECORD::STATE_COMPLETE, u"SW7");
    Open();
    ASSERT_EQ(DataRows().size(), 3u);
    ASSERT_EQ(GroupRows(), 2);
    std::vector<std::u16string> captions;
    for (int i = 0; i < GroupRows(); ++i)
        captions.push_back(mView->GetList().GetGroupRow(i)->GetName().c_str());
    // Three records make two groups: both SW1 records fall under "Car unit", and SW7, for which
    // the port has no name, appears as "unknown device".
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"Car unit", u"unknown device"}));
    for (CBCGPGridRow* row : DataRows())
    {
        EXPECT_NE(dynamic_cast<CButtonItem*>(row->GetItem(3)), nullptr);
        EXPECT_NE(dynamic_cast<CButtonItem*>(row->GetItem(4)), nullptr);
        EXPECT_EQ(Texts(row)[2], u"Ready to restore");
    }
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "backup_page_grouped").empty());
}

// In either pack every column is as wide as its header and its cells need, the status and the
// buttons' longer German captions among them.
TEST_F(BackupPage, ColumnsShowTheirTextsWholeInEachPack)
{
    mPort.connected = false;
    mPort.Add(u"Before the update", BACKUP_RECORD::STATE_COMPLETE, u"SW1");
    mPort.Add(u"Old unit", BACKUP_RECORD::STATE_COMPLETE, u"SW7");
    for (int language : {2057, 0x407})
    {
        SCOPED_TRACE(language);
        // The language is switched before Open, so the page builds its texts and column widths
        // from this pack. It stays in force until the end of the round.
        ui_test::ScopedLanguage pack(language);
        Open();
        CPelloraGridCtrl& list = mView->GetList();
        for (int column = 0; column < list.GetColumnCount(); ++column)
            EXPECT_GE(list.GetColumnWidth(column), list.GetContentWidth(column)) << column;
        EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "backup_page_" + std::to_string(language)).empty());
        mView->DestroyWindow();
        // The window is already gone, so the pointer is cleared to keep TearDown from destroying
        // it twice.
        mView = nullptr;
    }
}

TEST_F(BackupPage, ARunningBackupShowsCancelAndProgressThenCompletes)
{
    mPort.Add(u"Before the update", BACKUP_RECORD::STATE_COMPLETE);
    Open();
    // The port reports a connected device by default, so the list is flat.
    EXPECT_EQ(GroupRows(), 0);
    // This record is added after the page was filled, so the page learns of it from the started
    // event below.
    BACKUP_RECORD_PTR running = mPort.Add(u"Today", BACKUP_RECORD::STATE_INCOMPLETE);
    mPort.current = running;
    mPort.total = 1000;
    mPort.done = 250;
    // The started event comes first because the progress needs the new record's row to show in.
    EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_STARTED).Add(ZEV_EVENT_BACKUP_PROGRESS).Run(*mPage);
    QCoreApplication::processEvents();

    const uint32_t key = mPage->KeyOf(running.get());
    CProgressItem* progress = mView->ProgressOf(key);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetTotal(), 1000);
    EXPECT_EQ(progress->GetDone(), 250);
    // A total of 0, or done at the total, leaves the cell as it is.
    mView->GetView()->SetListItemProgress(BackupControl::LIST_ID, key, 0, 0, 5);
    mView->GetView()->SetListItemProgress(BackupControl::LIST_ID, key, 0, 1000, 1000);
    EXPECT_EQ(progress->GetDone(), 250);
    EXPECT_FALSE(mView->GetCreateButton().IsWindowEnabled());
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "backup_page_running").empty());

    // The page shares this record with the port, so the state is changed before the finish event
    // makes the page read it.
    running->state = BACKUP_RECORD::STATE_COMPLETE;
    EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_FINISHED, intptr_t(running.get())).Run(*mPage);
    // The progress cell is gone from here on, so the earlier progress pointer must not be used
    // again.
    EXPECT_EQ(mView->ProgressOf(key), nullptr);
    for (CBCGPGridRow* row : DataRows())
    {
        // The row is found by its key, not its position, so the test does not depend on the sort
        // order.
        if (uint32_t(row->GetData()) == key)
        {
            // The backup that has just finished reads "Completed", unlike the stored ones in the
            // grouped test, which read "Ready to restore".
            EXPECT_EQ(Texts(row)[2], u"Completed");
            EXPECT_NE(dynamic_cast<CButtonItem*>(row->GetItem(4)), nullptr);
        }
    }
    EXPECT_TRUE(mView->GetCreateButton().IsWindowEnabled());
}

TEST_F(BackupPage, AButtonCellReachesTheControllerWithItsRow)
{
    mPort.Add(u"Holiday", BACKUP_RECORD::STATE_COMPLETE);
    Open();
    ASSERT_EQ(DataRows().size(), 1u);
    // The message below carries the button's id but no row, so the row has to be the selected one.
    mView->GetList().SetCurSel(DataRows()[0]);
    mPort.answer = 4;
    mView->SendMessage(PLM_GRIDBUTTON_CLICKED, BackupControl::BUTTON_DELETE, 0);
    // The delete must be the last logged call, so a record removal logged after it would fail this
    // check.
    EXPECT_EQ(mPort.calls.back(), "delete");
    EXPECT_TRUE(DataRows().empty());
}

} // namespace
