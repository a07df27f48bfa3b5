#include "../ui/ui_test_support.h"
#include "ui_render.h"

namespace
{
constexpr UINT kGeneralPage = 9520;
constexpr UINT kFolderPage = 9521;
const DialogTemplateRegistrar s_general({kGeneralPage,
                                         200,
                                         120,
                                         WS_CHILD,
                                         0,
                                         u"General",
                                         u"Microsoft Sans Serif",
                                         8,
                                         {{1201, u"Button", u"Show tooltips", 10, 10, 120, 12,
                                           WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX}}});
const DialogTemplateRegistrar
    s_folder({kFolderPage,
              200,
              120,
              WS_CHILD,
              0,
              u"Folder",
              u"Microsoft Sans Serif",
              8,
              {{1202, u"Static", u"Working folder", 10, 10, 120, 12, WS_CHILD | WS_VISIBLE}}});

class Page : public CBCGPPropertyPage
{
public:
    explicit Page(UINT id) : CBCGPPropertyPage(id) {}
    int activations = 0;
    BOOL allowLeave = TRUE;
    BOOL OnSetActive() override
    {
        ++activations;
        return TRUE;
    }
    BOOL OnKillActive() override { return allowLeave; }
};

class Sheet : public UiTest
{
protected:
    void SetUp() override
    {
        top = MakeTopWindow(360, 260);
        sheet.SetLook(CBCGPPropertySheet::PropSheetLook_OneNoteTabs, 100);
        sheet.AddPage(&general);
        sheet.AddPage(&folder);
        sheet.AddPage(&general); // once only
        ASSERT_TRUE(sheet.Create(top.get()));
    }
    void ClickTab(int tab)
    {
        const CPoint p = sheet.GetTab().GetTabRect(tab).CenterPoint();
        sheet.GetTab().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }
    std::unique_ptr<CWnd> top;
    Page general{kGeneralPage};
    Page folder{kFolderPage};
    CBCGPPropertySheet sheet{u"property sheet"};
};
} // namespace

TEST_F(Sheet, OnlyThePagesThatWereActiveHaveWindows)
{
    EXPECT_EQ(2, sheet.GetPageCount());
    EXPECT_EQ(&general, sheet.GetActivePage());
    EXPECT_TRUE(general.IsWindow());
    EXPECT_FALSE(folder.IsWindow());
    EXPECT_EQ(2, sheet.GetTab().GetTabsNum());
    CString label;
    sheet.GetTab().GetTabLabel(1, label);
    EXPECT_EQ(CString(u"Folder"), label);
    EXPECT_EQ(&sheet, folder.GetParentSheet());
}

TEST_F(Sheet, ATabClickSwitchesPagesAndAPageCanRefuseToBeLeft)
{
    sheet.GetTab().EnableAutoColor(TRUE);
    sheet.GetTab().SetAutoColors({RGB(250, 200, 120), RGB(150, 200, 250)});
    ClickTab(1);
    EXPECT_EQ(&folder, sheet.GetActivePage());
    EXPECT_TRUE(folder.IsWindow() && folder.IsWindowVisible());
    EXPECT_FALSE(general.IsWindowVisible());
    EXPECT_EQ(1, sheet.GetTab().GetActiveTab());
    EXPECT_FALSE(ui_test::RenderWindowToPng(*top, "property_sheet_folder").empty());

    // The page sits below the tabs and fills the sheet.
    CRect pr, sr;
    folder.GetWindowRect(&pr);
    sheet.GetWindowRect(&sr);
    EXPECT_EQ(sr.top + sheet.GetTab().GetTabsHeight() + 1, pr.top);
    EXPECT_EQ(sr.right - 1, pr.right);

    folder.allowLeave = FALSE;
    ClickTab(0);
    EXPECT_EQ(&folder, sheet.GetActivePage());
    EXPECT_FALSE(sheet.SetActivePage(7));
    folder.allowLeave = TRUE;
    EXPECT_TRUE(sheet.SetActivePage(&general));
    EXPECT_EQ(2, general.activations);
}

TEST_F(Sheet, TabColoursComeFromTheirTabOrTheAutomaticList)
{
    CBCGPTabWnd& tabs = sheet.GetTab();
    tabs.EnableAutoColor(TRUE);
    tabs.SetAutoColors({RGB(250, 200, 120), RGB(150, 200, 250)});
    EXPECT_EQ(RGB(150, 200, 250), tabs.GetTabBkColor(1));
    tabs.SetTabBkColor(1, RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), tabs.GetTabBkColor(1));
    tabs.SetActiveTabColor(RGB(9, 9, 9));
    EXPECT_EQ(RGB(9, 9, 9), tabs.GetTabBkColor(0));
    EXPECT_EQ(globalData.clrBarFace, tabs.GetTabBkColor(5));
}
