// The service asks for the vehicle number of the demo device: the popup
// refuses an impossible date in red, takes a good number and date, the user
// confirms them, reads the offer, and the service keeps the number.
#include <gtest/gtest.h>

#include "backend/zevr_account.h"
#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "shell/main_frame.h"

namespace
{

constexpr UINT kLicencePopup = 236;
constexpr int kAccept = 1240;
constexpr UINT kVinPopup = 259;
constexpr int kVinEdit = 1335;
constexpr int kDateEdit = 1338;
constexpr int kWarning = 1340;
constexpr int kOk = 1;
constexpr const char16_t* kVin = u"QVXA1AB12CD345678";

std::u16string ServiceVin()
{
    const _DEVICECONNACTION_DATA connection = ZEVR_GetDeviceConnectionCopy();
    return connection.pDeviceTO ? std::u16string(connection.pDeviceTO->vin.c_str()) : std::u16string();
}

// A click into the field, and the keys once it has the focus.
void TypeInto(e2e::Journey& j, int id, const std::u16string& text)
{
    j.Click(id);
    j.WaitUntil("the focus in the field", [id] { return CWnd::GetFocus() == e2e::Journey::FindControl(id); });
    j.Type(text);
}

} // namespace

TEST(Journey, VehicleNumberIsCheckedConfirmedAndKeptByTheService)
{
    e2e::Journey journey("vehicle_number");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.WaitForPopup(kLicencePopup);
            j.Click(kAccept);
            j.WaitForPopupGone(kLicencePopup);
            j.WaitForMainFrame();
            // The device registers with the service, which asks for the number; the system-files update
            // the demo device is offered may come first, and is declined.
            UINT top = 0;
            j.WaitUntil("the vehicle-number or the system-files update popup on top",
                        [&]
                        {
                            CDialog* popup = e2e::Journey::TopPopup();
                            top = popup != nullptr ? popup->GetTemplateId() : 0;
                            return top == kVinPopup || top == CRootSwUpdateProgressView::IDD;
                        });
            if (top == CRootSwUpdateProgressView::IDD)
                j.DeclineSystemUpdate();
            j.WaitForPopup(kVinPopup);
            j.WaitForText(u"Please enter the vehicle number and the date of first registration.");
            TypeInto(j, kVinEdit, kVin);
            TypeInto(j, kDateEdit, u"31/02/2021");
            j.Click(kOk);
            j.WaitForText(u"Please enter a valid date.");
            j.WaitForControl(kWarning);
            j.Screenshot("refused");
            j.OnUi([] { e2e::Journey::FindControl(kDateEdit)->SetWindowText(u"1/2/2021"); });
            j.Click(kOk);
            // The confirmation shows both values; OK (the yes button) takes them.
            j.WaitForPopup(CMessageDialog::IDD);
            j.WaitForText(kVin);
            j.Screenshot("confirm");
            j.Click(CMessageDialog::IDC_YES);
            // The offer that applies to a date long ago.
            j.WaitForText(u"free annual");
            j.Screenshot("offer");
            j.Click(CMessageDialog::IDC_OK);
            j.WaitForPopupGone(CMessageDialog::IDD);
            j.WaitUntil("the service keeps the number", [] { return ServiceVin() == kVin; });
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
}
