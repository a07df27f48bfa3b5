// The two popups' controllers on the real back end, the demo device and the
// demo service: the partner's address book written into the device, a refused
// login writing nothing, and the contacts of a folder of vCard files reaching
// the device, then failing once the device is gone.
#include "extras_fixture.h"
#include "pages/extras/contacts_control.h"
#include "pages/extras/partner_control.h"
#include "update_fixture.h"

namespace
{
// The real calls; only the texts are the keys, so the test reads them.
class KEYS_PORT final : public EXTRAS_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override { return u"[" + key + u"]"; }
    std::u16string GetContactsFolder() override { return u""; }
};

// Per-item texts and check marks, as a form has them.
class FORM_VIEW final : public RECORDING_VIEW
{
public:
    void GetItemText(int itemId, std::u16string* out) override
    {
        if (out != nullptr)
            *out = texts[itemId];
    }
    bool IsItemChecked(int itemId) override { return checks[itemId]; }
    void SetItemCheck(int itemId, bool check) override { checks[itemId] = check; }
    std::map<int, std::u16string> texts;
    std::map<int, bool> checks;
};

class ExtrasService : public UpdateFixture
{
protected:
    // Runs the controller's queue until done() holds (at most 20 s).
    bool PumpUntil(IControls& control, const std::function<bool()>& done)
    {
        return DrainUntil(
            [&]
            {
                control.ProcessEvents();
                return done();
            });
    }
    KEYS_PORT mPort;
};

// The recording view's ids: logical item + 1000.
constexpr int kInfo = 1000, kEmail = 1003, kPassword = 1004;

TEST_F(ExtrasService, PartnerAddressBookReachesTheDevice)
{
    ConnectDevice();
    const fs::path written = DeviceDir() / "userdata/poi/carviome.kml";
    struct CASE
    {
        const char16_t* password;
        bool written;
        const char* text;
    };
    const CASE cases[] = {
        {u"wrong", false, "\"[Download error. User name or password is invalid!]\""},
        {u"partner-demo-2026", true, "\"[Download successful!]\""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.text);
        POPUP_UNDER_TEST<CarvioPopupControl, FORM_VIEW> popup(mPort);
        popup.Start();
        ASSERT_EQ(popup.control->GetStep(), 0); // the component is there
        popup.control->OnNext();
        popup.view->texts[kEmail] = u"demo@partner.example";
        popup.view->texts[kPassword] = c.password;
        popup.control->OnNext();
        EXPECT_EQ(popup.control->GetStep(), 3);
        EXPECT_EQ(popup.Last("SetItemText", kInfo), c.text);
        EXPECT_EQ(fs::exists(written), c.written);
    }
    EXPECT_EQ(ReadText(written), ReadText(ServiceDir() / "partner/carviome.kml"));
}

TEST_F(ExtrasService, ContactsOfAVcardFolderReachTheDevice)
{
    const fs::path cards = mDir / "cards";
    WriteText(cards / "anna.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nEND:VCARD\r\n");
    WriteText(cards / "family/ben.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ben\r\nEND:VCARD\r\n");
    // First without a device, then with one.
    for (bool connected : {false, true})
    {
        SCOPED_TRACE(connected);
        if (connected)
            ConnectDevice();
        POPUP_UNDER_TEST<DownloadContactsControl> popup(mPort);
        popup.Start();
        popup.view->Result("BrowseForFolder").number = 1;
        popup.view->Result("BrowseForFolder").text = cards.u16string();
        popup.control->OnCommand(1000, 0);
        ASSERT_TRUE(
            PumpUntil(*popup.control, [&] { return popup.view->CallsOf("AddListItem").size() == 2; }));
        popup.control->OnListSelChanged(1007, 0);
        popup.control->OnCommand(1000, 0);
        ASSERT_TRUE(PumpUntil(*popup.control, [&] { return popup.control->GetStep() >= 3; }));
        if (connected)
        {
            EXPECT_EQ(popup.control->GetStep(), 3);
            EXPECT_NE(ReadText(DeviceDir() / "contacts/contacts.vcf").find("FN:Anna"), std::string::npos);
        }
        else
        {
            EXPECT_EQ(popup.control->GetStep(), 4);
            // The reason the back end gave goes to the panel as the status's text.
            const std::vector<std::string> asked = popup.view->CallsOf("GetProgressText");
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_NE(asked[0].find("\"[No navigation device is connected.]\""), std::string::npos)
                << asked[0];
        }
    }
}
} // namespace
