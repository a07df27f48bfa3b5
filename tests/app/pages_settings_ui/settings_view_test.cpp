// The settings view as the program shows it: the sheet's tabs and pages, the
// first showing's General tab, the page controllers reached through the
// windows; each page saved as a PNG.
#include <QCoreApplication>

#include "../pages_windows/program_fixture.h"
#include "controls/pellora_label.h"
#include "pages/framework/page_factory.h"
#include "pages/settings/settings_controls.h"
#include "pages/settings/settings_port.h"
#include "pages/settings/settings_view.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{
class SettingsPage : public SkinnedSuite
{
protected:
    void SetUp() override
    {
        CSettingsView::ResetFirstActivation();
        RegisterSettingsPage();
    }
    void TearDown() override
    {
        if (mView != nullptr)
            mView->DestroyWindow();
    }
    void Open()
    {
        mView = new CSettingsView; // a view ends with its window
        new CSettingsControl(mView->GetView());
        ASSERT_TRUE(
            mView->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 750, 700), &Main(), 0xE906));
        mView->SendMessage(WM_INITIALUPDATE);
        QCoreApplication::processEvents();
    }
    CSettingsView* mView = nullptr;
};

TEST_F(SettingsPage, FirstShowingOpensTheGeneralTabAndLaterOnesKeepTheTab)
{
    EXPECT_EQ(GetPageViewClass(PAGE_VIEW_SETTINGS), RUNTIME_CLASS(CSettingsView));
    Open();
    CSettingsPropertySheet* sheet = mView->GetSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->GetSafeHwnd(), nullptr);
    const bool user = sheet->ShowsUserPage();
    ASSERT_EQ(sheet->GetTab().GetTabsNum(), user ? 4 : 3);
    CString label;
    sheet->GetTab().GetTabLabel(0, label);
    EXPECT_EQ(std::u16string(label.c_str()), u"General settings");
    // One 32-pixel icon per slice of the skin's picture.
    EXPECT_GE(sheet->GetTabIcons().GetImageCount(), sheet->GetTab().GetTabsNum());
    EXPECT_EQ(sheet->GetTabIcons().GetImageSize().cx, 32);
    // The Advanced page was made with the sheet; its controller runs.
    EXPECT_EQ(sheet->GetActivePage(), &sheet->Advanced());
    EXPECT_NE(sheet->Advanced().GetSafeHwnd(), nullptr);
    EXPECT_NE(sheet->Advanced().GetViewPart().GetControl(), nullptr);
    EXPECT_NE(sheet->User().GetViewPart().GetControl(), nullptr); // also when its tab is left out

    mView->RefreshPage();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->General());
    ASSERT_NE(sheet->General().GetSafeHwnd(), nullptr);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "settings_general").empty());
    {
        // The status line is configured off: its check box and its paragraph are gone, and the tooltips'
        // paragraph stands where the status line's stood, with no gap.
        CWnd* check = sheet->General().GetDlgItem(1221);
        CWnd* paragraph = sheet->General().GetDlgItem(1182);
        CWnd* tooltips = sheet->General().GetDlgItem(1318);
        ASSERT_TRUE(check && paragraph && tooltips);
        EXPECT_FALSE(check->GetStyle() & WS_VISIBLE);
        EXPECT_FALSE(paragraph->GetStyle() & WS_VISIBLE);
        CRect gone, moved;
        paragraph->GetWindowRect(&gone);
        tooltips->GetWindowRect(&moved);
        EXPECT_EQ(moved.top, gone.top);
    }

    sheet->SetActivePage(&sheet->Folder());
    mView->RefreshPage();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->Folder());
    // The working folder's line came from the back end through the page's controller.
    CString line;
    if (CWnd* item = sheet->Folder().GetDlgItem(1203))
        item->GetWindowText(line);
    EXPECT_EQ(std::u16string(line.c_str()).rfind(u"Working directory: ", 0), 0u);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "settings_folder").empty());

    sheet->SetActivePage(&sheet->Advanced());
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "settings_advanced").empty());
    if (user)
    {
        sheet->SetActivePage(&sheet->User());
        EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "settings_user").empty());
    }

    // A language change goes back to the General tab.
    mView->GetView()->RetranslateTexts();
    EXPECT_EQ(sheet->GetActivePage(), &sheet->General());
}

// The pages' texts follow a language change: the General page's heading, drawn before in English, is
// German once the language changed and the page was drawn again.
TEST_F(SettingsPage, PageTextsFollowALanguageChange)
{
    Open();
    mView->RefreshPage();
    auto* heading = dynamic_cast<CPelloraLabel*>(mView->GetSheet()->General().GetDlgItem(1180));
    ASSERT_NE(heading, nullptr);
    const auto drawn = [&]
    {
        ui_test::RenderWindow(*mView);
        return heading->GetTextRenderer()->GetDisplayText();
    };
    EXPECT_EQ(drawn(), u"Language of Quorvex Pellora software");
    SETTINGS_PORT::Default().ChangeLanguage(0x407);
    mView->GetView()->RetranslateTexts();
    EXPECT_EQ(drawn(), u"Sprache von Quorvex Pellora");
    SETTINGS_PORT::Default().ChangeLanguage(2057);
    mView->GetView()->RetranslateTexts();
    EXPECT_EQ(drawn(), u"Language of Quorvex Pellora software");
}
} // namespace

namespace
{
// The pages' buttons and check boxes, and the folder lines the controller builds, follow a language
// change: each shows its key's translation in the new language, and again in the first one after the way
// back. A button whose caption the page or the menu set (the language's name) keeps it.
TEST_F(SettingsPage, ButtonsCheckBoxesAndFolderLinesFollowALanguageChange)
{
    Open();
    mView->RefreshPage();
    CSettingsPropertySheet* sheet = mView->GetSheet();
    // Each page's window is made when its tab first shows.
    for (CMyPropertyPageBase* page : {&sheet->Folder(), &sheet->Advanced(), &sheet->General()})
        sheet->SetActivePage(page);
    struct ITEM
    {
        CMyPropertyPageBase& page;
        int id;
        const char16_t* key; // null: a folder line, starting with the translation of prefix
        const char16_t* prefix;
    } items[] = {
        {sheet->Advanced(), 1055, u"Clear cache now!", nullptr},
        {sheet->Advanced(), 1136, u"Keep download cache", nullptr},
        {sheet->Advanced(), 1294, u"Move content to PC instead of deleting", nullptr},
        {sheet->Folder(), 1053, u"Change...", nullptr},
        {sheet->General(), 1134, u"Show tooltips", nullptr},
        {sheet->Folder(), 1203, nullptr, u"Working directory"},
    };
    const auto text = [](CMyPropertyPageBase& page, int id)
    {
        CString shown;
        CWnd* item = page.GetDlgItem(id);
        EXPECT_NE(item, nullptr) << id;
        if (item != nullptr)
            item->GetWindowText(shown);
        return std::u16string(shown.c_str());
    };
    const auto check = [&](const char* language)
    {
        SCOPED_TRACE(language);
        for (const ITEM& item : items)
        {
            const std::u16string shown = text(item.page, item.id);
            if (item.key != nullptr)
                EXPECT_EQ(shown, CMainAppControl::TranslateText(item.key)) << item.id;
            else
            {
                const std::u16string prefix = std::u16string(CMainAppControl::TranslateText(item.prefix)) + u": ";
                EXPECT_EQ(shown.rfind(prefix, 0), 0u) << item.id;
            }
        }
    };
    const std::u16string languageName = text(sheet->General(), 1052);
    check("English");
    for (int language : {0x407, 2057})
    {
        SETTINGS_PORT::Default().ChangeLanguage(language);
        mView->GetView()->RetranslateTexts();
        RunUntil([] { return false; }, 500); // the pages' controllers take the change from their queues
        check(language == 0x407 ? "German" : "English again");
        EXPECT_EQ(text(sheet->General(), 1052), languageName);
    }
}
} // namespace
