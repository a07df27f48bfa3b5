// The extras page and its popups inside the program's own windows: view 7 of
// the document's frame is the extras page, and the launcher's contacts and
// partner entries open the two popups (ended here with Cancel).
#include <QAbstractButton>
#include <QTimer>

#include "../shell_views/views_fixture.h"
#include "backend/zevr_update.h"
#include "baselib/lumcore/icarvio_dl.h"
#include "pages/extras/contacts_popup.h"
#include "pages/extras/extras_registration.h"
#include "pages/extras/extras_view.h"
#include "pages/extras/partner_popup.h"
#include "ui/qt_interop.h"

using namespace views_test;

namespace
{
// Presses Cancel of the popup that is up once the event loop runs; pressed tells it was there.
void CancelTheModalPopup(int cancelId, bool* pressed)
{
    *pressed = false;
    QTimer::singleShot(100,
                       [cancelId, pressed]
                       {
                           CWnd* popup = CWnd::GetActiveWindow();
                           CWnd* cancel = popup != nullptr ? popup->GetDlgItem(cancelId) : nullptr;
                           if (cancel == nullptr)
                               return;
                           *pressed = true;
                           qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(cancel))->click();
                       });
}

TEST_F(ShellViews, ViewSevenIsTheExtrasPageAndItsPopupsOpen)
{
    // The partner download component, as the back end's start registers it.
    ZEVR_RegisterUpdateComponents();
    ASSERT_TRUE(bool(AUTOGCOM<ICARVIO_DL>()));
    RegisterExtrasPage();
    RegisterExtrasPopups(GetPopupRegistry());
    ASSERT_TRUE(launcher.SwitchToView(PAGE_VIEW_EXTRAS, false, -1, false));
    auto* page = dynamic_cast<CExtrasView*>(Views().FindViewById(PAGE_VIEW_EXTRAS));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsWindowVisible());
    // By default only the import of points of interest is offered.
    ASSERT_EQ(page->GetList().GetRowCount(), 1);
    EXPECT_EQ(page->GetList().GetRow(0)->GetData(), DWORD_PTR(2));

    bool pressed = false;
    CancelTheModalPopup(CDwloadContacts::IDC_CANCEL, &pressed);
    EXPECT_EQ(launcher.ShowDownloadContacts(), 0);
    EXPECT_TRUE(pressed);
    CancelTheModalPopup(CCarvioPopup::IDC_CANCEL, &pressed);
    EXPECT_EQ(launcher.ShowPartnerSync(), 0);
    EXPECT_TRUE(pressed);
}
} // namespace
