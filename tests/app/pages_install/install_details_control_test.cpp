// The package details popup's controller on a recording view.
#include "pages/install/install_details_control.h"

#include <gtest/gtest.h>

#include "recording_view.h"
#include "shell/main_app_control.h"

namespace
{

// Supplies the package texts from the constructor in place of a real object lookup.
class TEST_DETAILS final : public InstallDetailsControl
{
public:
    TEST_DETAILS(IView* view, std::u16string title, std::u16string description)
        : InstallDetailsControl(view), mTitle(std::move(title)), mDescription(std::move(description))
    {
    }

protected:
    // The handle is ignored and the texts are handed out regardless, so the case with handle 0
    // shows that the page does not display them for it.
    void ReadObjectTexts(uint32_t, std::u16string& title, std::u16string& description) override
    {
        title = mTitle;
        description = mDescription;
    }

private:
    std::u16string mTitle, mDescription;
};

std::u16string T(const char16_t* key)
{
    return CMainAppControl::TranslateText(key);
}

TEST(InstallDetails, TheTextsOfThePackageOrWhyThereAreNone)
{
    struct CASE
    {
        uint32_t handle;
        std::u16string title, description;
        std::u16string shownTitle, shownDescription;
    };
    // The first line break stays and the later ones become spaces. An empty title stays empty if
    // there is a handle; the notice takes its place only for handle 0.
    const CASE cases[] = {
        {7, u"Pack", u"First\nsecond\nthird\nfourth", u"Pack", u"First\nsecond third fourth"},
        {7, u"Pack", u"", u"Pack", T(u"Description is not available.")},
        {7, u"", u"", u"", T(u"Description is not available.")},
        {0, u"ignored", u"ignored", T(u"There's no package information for this content."),
         T(u"Description is not available.")},
    };
    for (const CASE& c : cases)
    {
        RECORDING_VIEW view;
        auto* control = new TEST_DETAILS(&view, c.title, c.description);
        // The handle has to be set before OnViewCreated, which writes both texts.
        control->SetContentHandle(c.handle);
        control->RegisterItemIDs();
        control->OnViewCreated();
        // The order counts in this comparison: the description is written before the title.
        const std::vector<std::string> expected = {"SetItemText(1002, " + RecordText(c.shownDescription) +
                                                       ")",
                                                   "SetItemText(1003, " + RecordText(c.shownTitle) + ")"};
        EXPECT_EQ(view.CallsOf("SetItemText"), expected) << c.handle << " " << RecordText(c.description);
    }
}

TEST(InstallDetails, WithoutALauncherThePopupIsOnlyLogged)
{
    // The launcher is shared by the whole process, so the test clears it before it starts and
    // again at the end.
    SetPackageDetailsLauncher(nullptr);
    EXPECT_EQ(ShowPackageDetailsPopup(5, nullptr), 0);
    // Static, because a lambda without captures can write to it.
    static uint32_t seen = 0;
    SetPackageDetailsLauncher(
        [](uint32_t handle, IView*)
        {
            seen = handle;
            return 1;
        });
    EXPECT_EQ(ShowPackageDetailsPopup(5, nullptr), 1);
    EXPECT_EQ(seen, 5u);
    SetPackageDetailsLauncher(nullptr);
}

} // namespace
