/*
 * Finds the backup page's rows and cells by their text and drives the page by clicks. Each lookup
 * starts afresh from the main document and goes through the current view, the row and the cell; a
 * null on the way ends as null or empty text. The steps repeat these lookups on the UI thread
 * while they wait, so no row or cell pointer is held between polls.
 */
#include "backup_steps.h"

#include <utility>

#include "backup/backup_manager.h"
#include "controls/grid_items.h"
#include "pages/backup/backup_view.h"
#include "pages/backup/backup_wizard.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_doc.h"
#include "shell/view_manager.h"

namespace e2e_backup
{

CBackupView* ShownPage()
{
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    return views != nullptr ? dynamic_cast<CBackupView*>(views->GetCurrentView()) : nullptr;
}

CBCGPGridRow* RowOf(CBackupView& page, const std::u16string& name)
{
    CBackupList& list = page.GetList();
    for (int i = 0; i < list.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = list.GetRow(i);
        // Column 0 holds the name. The match is exact and the first one wins, so of two rows with
        // the same name only the upper is reached.
        if (row != nullptr && !row->IsGroup() && row->GetItem(0) != nullptr &&
            std::u16string(row->GetItem(0)->GetLabel().c_str()) == name)
            return row;
    }
    return nullptr;
}

std::u16string StatusOf(const std::u16string& name)
{
    CBackupView* page = ShownPage();
    CBCGPGridRow* row = page != nullptr ? RowOf(*page, name) : nullptr;
    CBCGPGridItem* status = row != nullptr ? row->GetItem(2) : nullptr;
    return status != nullptr ? std::u16string(status->GetLabel().c_str()) : std::u16string();
}

bool Idle()
{
    CBackupManager& manager = *CBackupManager::GetInstance();
    // Also true before a job has started, so a wait for a job's end needs a second sign, such as
    // the row's status.
    return !manager.IsBackupRunning() && !manager.IsRestoreRunning() && !manager.IsReconnectingDevice();
}

CButtonItem* RowButton(const std::u16string& name, const std::u16string& caption)
{
    CBackupView* page = ShownPage();
    CBCGPGridRow* row = page != nullptr ? RowOf(*page, name) : nullptr;
    // Starts past the name (0) and the status (2); a cell of another type fails the cast and is
    // skipped.
    for (int column = 3; row != nullptr && column < row->GetItemCount(); ++column)
    {
        auto* button = dynamic_cast<CButtonItem*>(row->GetItem(column));
        if (button != nullptr && std::u16string(button->GetLabel().c_str()) == caption)
            return button;
    }
    return nullptr;
}

void ClickRowButton(e2e::Journey& j, const std::u16string& name, const std::u16string& caption)
{
    j.WaitUntil("the row's button", [&] { return RowButton(name, caption) != nullptr; });
    // Looked up again, as the row may have changed since the wait; only a window handle and a
    // point leave the UI thread.
    const auto [grid, centre] = j.OnUi(
        [&]
        {
            // A list filled again meanwhile gives no window: the click then fails, saying so.
            CButtonItem* button = RowButton(name, caption);
            const CPoint point = button != nullptr ? button->GetRect().CenterPoint() : CPoint();
            return std::pair{button != nullptr ? ShownPage()->GetList().GetSafeHwnd() : HWND(nullptr),
                             POINT{point.x, point.y}};
        });
    j.ClickAt(grid, centre);
}

void OpenBackupPage(e2e::Journey& j)
{
    j.AcceptLicence();
    j.AnswerDeviceQuestions(60000);
    j.WaitForControl(CSideBar::IDC_DEVICE, true);
    j.Click(CSideBar::IDC_BACKUP);
    j.WaitForView(VIEW_BACKUP);
}

void MakeBackup(e2e::Journey& j, const std::u16string& name)
{
    j.Click(CBackupView::IDC_CREATE);
    j.WaitForPopup(CPopupBackupWizard::IDD);
    j.TypeInto(CPopupBackupWizard::IDC_NAME, u""); // the click, and the focus there
    // Selects the default name so that typing replaces it; otherwise the row would not carry the
    // name awaited below.
    j.Key(Qt::Key_A, Qt::ControlModifier);
    j.Type(name);
    j.Click(CPopupBackupWizard::IDC_OK);
    j.WaitForPopupGone(CPopupBackupWizard::IDD);
    j.WaitUntil("the backup listed as complete", [&] { return Idle() && StatusOf(name) == u"Completed"; });
}

} // namespace e2e_backup
