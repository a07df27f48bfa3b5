// The extras page and its popups inside the program's own windows: view 7 of
// the document's frame is the extras page, and the launcher's contacts and
// partner entries open the two popups (ended here with Cancel).
#include <QAbstractButton>
#include <QTimer>

#include "../shell_views/views_fixture.h"
#include "pages/extras/contacts_popup.h"
#include "pages/extras/extras_view.h"
#include "pages/extras/partner_popup.h"
#include "ui/qt_interop.h"

using namespace views_test;

namespace
{
// Presses Cancel of the popup that is up once the event loop runs.
void CancelTheModalPopup(int cancelId)
{
    QTimer::singleShot(100,
                       [cancelId]
                       {
                           CWnd* popup = CWnd::GetActiveWindow();
                           ASSERT_NE(popup, nullptr);
                           CWnd* cancel = popup->GetDlgItem(cancelId);
                           ASSERT_NE(cancel, nullptr);
                           qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(cancel))->click();
                       });
}

TEST_F(ShellViews, ViewSevenIsTheExtrasPageAndItsPopupsOpen)
{
    RegisterExtrasPage();
    ASSERT_TRUE(launcher.SwitchToView(PAGE_VIEW_EXTRAS, false, -1, false));
    auto* page = dynamic_cast<CExtrasView*>(Views().FindViewById(PAGE_VIEW_EXTRAS));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsWindowVisible());
    // By default only the import of points of interest is offered.
    ASSERT_EQ(page->GetList().GetRowCount(), 1);
    EXPECT_EQ(page->GetList().GetRow(0)->GetData(), DWORD_PTR(2));

    CancelTheModalPopup(CDwloadContacts::IDC_CANCEL);
    EXPECT_EQ(launcher.ShowDownloadContacts(), 0);
    CancelTheModalPopup(CCarvioPopup::IDC_CANCEL);
    EXPECT_EQ(launcher.ShowPartnerSync(), 0);
}
} // namespace
