// The change-directory popup as a real modal window: the mode's message in
// its text, and "Exit Software" ending the popup after asking for the end.
#include <QTimer>

#include "../pages_settings/settings_fixture.h"
#include "../pages_windows/program_fixture.h"
#include "pages/framework/modal_counter.h"
#include "pages/settings/change_dir_controls.h"
#include "pages/settings/change_dir_popups.h"

using namespace windows_test;

namespace
{
class ChangeDirPopup : public SkinnedSuite
{
};

TEST_F(ChangeDirPopup, ShowsTheModeMessageAndExitEndsIt)
{
    TEST_SETTINGS_PORT port;
    CPopupChangeDir dialog(&Main());
    auto* control = new PopupChangeDirControl(dialog.GetView(), port); // the view owns it
    control->SetMode(2);
    std::u16string text;
    int during = -1;
    QTimer::singleShot(50,
                       [&]
                       {
                           during = CModalCounter::GetCount();
                           CString caption;
                           if (CWnd* item = dialog.GetDlgItem(CPopupChangeDir::IDC_TEXT))
                               item->GetWindowText(caption);
                           text = caption.c_str();
                           dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CPopupChangeDir::IDC_EXIT, BN_CLICKED),
                                              0);
                       });
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(text, u"[You don't have enough space in this folder.\nPlease select another.]");
    EXPECT_EQ(port.calls, (std::vector<std::string>{"ExitProgram()"}));
    EXPECT_EQ(CModalCounter::GetCount(), 0);
}
} // namespace
