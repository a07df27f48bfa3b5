/*
 * Checks the property sheet with its tabs and pages, and the image list that supplies tab icons. A
 * tab click or SetActivePage first asks the current page whether it may be left, then activates
 * the other page, whose window is made at that point if it has none yet. The sheet refers to pages
 * by pointer and to the icon list by handle, so both must be alive while it uses them. Results are
 * read from the window state, from rectangles and from rendered pixels.
 */
#include "../ui/ui_test_support.h"
#include "ui_render.h"

namespace
{
constexpr UINT kGeneralPage = 9520;
constexpr UINT kFolderPage = 9521;
// The template's caption also serves as the page's tab label, and it is available before the page
// has a window.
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

// Counts how often the page becomes active and lets a test decide, through allowLeave, whether it
// may be left.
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
    // Clicks the middle of the tab. SendMessage returns when the switch is done or refused, so the
    // outcome can be checked right away.
    void ClickTab(int tab)
    {
        const CPoint p = sheet.GetTab().GetTabRect(tab).CenterPoint();
        sheet.GetTab().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }
    // Members are destroyed in reverse order: the sheet goes first, then the pages it points to,
    // then the parent window. Keep the sheet last.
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
    // The second page has not been active yet, so it is known to the sheet and has a label but no
    // window.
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
    // The page starts one pixel below the tab strip and ends one pixel short of the sheet's right
    // edge.
    EXPECT_EQ(sr.top + sheet.GetTab().GetTabsHeight() + 1, pr.top);
    EXPECT_EQ(sr.right - 1, pr.right);

    folder.allowLeave = FALSE;
    // The page's OnKillActive returns FALSE, so the sheet stays on it.
    ClickTab(0);
    EXPECT_EQ(&folder, sheet.GetActivePage());
    EXPECT_FALSE(sheet.SetActivePage(7));
    folder.allowLeave = TRUE;
    EXPECT_TRUE(sheet.SetActivePage(&general));
    // One activation came from creating the sheet and one from this return; the refused click did
    // not add any.
    EXPECT_EQ(2, general.activations);
}

TEST_F(Sheet, TabColoursComeFromTheirTabOrTheAutomaticList)
{
    CBCGPTabWnd& tabs = sheet.GetTab();
    tabs.EnableAutoColor(TRUE);
    tabs.SetAutoColors({RGB(250, 200, 120), RGB(150, 200, 250)});
    // Automatic colours go by tab index, so tab 1 takes the second entry. A colour set for the tab
    // itself then wins over the list.
    EXPECT_EQ(RGB(150, 200, 250), tabs.GetTabBkColor(1));
    tabs.SetTabBkColor(1, RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), tabs.GetTabBkColor(1));
    tabs.SetActiveTabColor(RGB(9, 9, 9));
    // Tab 0 is the active one, and the active colour wins over its automatic colour.
    EXPECT_EQ(RGB(9, 9, 9), tabs.GetTabBkColor(0));
    // There is no tab 5; an index out of range gives the plain bar colour.
    EXPECT_EQ(globalData.clrBarFace, tabs.GetTabBkColor(5));
}

namespace
{
// A strip of three 32 x 16 icons (red, green, blue, half transparent) and 4 pixels left over.
void MakeStrip(CBitmap& bmp)
{
    bmp.CreateBitmap32(100, 16);
    QImage* img = ui_qt::ImageOf(bmp);
    const QColor colours[] = {QColor(200, 0, 0, 128), QColor(0, 200, 0, 128), QColor(0, 0, 200, 128)};
    // The three icons fill 96 of the 100 columns. Clearing first leaves the last 4 transparent
    // instead of undefined.
    img->fill(Qt::transparent);
    for (int i = 0; i < 3; ++i)
        for (int x = 0; x < 32; ++x)
            for (int y = 0; y < 16; ++y)
                img->setPixelColor(i * 32 + x, y, colours[i]);
}
} // namespace

TEST(ImageList, SlicesTheBitmapAndKeepsAlphaOnlyAtThirtyTwoBits)
{
    AfxEnsureUiApplication();
    CBitmap strip;
    MakeStrip(strip);
    for (UINT flags : {UINT(ILC_COLOR32 | ILC_MASK), UINT(ILC_COLOR4)})
    {
        CImageList list;
        ASSERT_TRUE(list.Create(32, 16, flags, 0, 0));
        // Add returns the index of the first new image, 0 in an empty list. The width of 100 holds
        // three whole slices of 32, and the remainder is dropped.
        EXPECT_EQ(0, list.Add(&strip));
        EXPECT_EQ(3, list.GetImageCount());

        CBitmap target;
        target.CreateBitmap32(40, 20);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&target);
        dc.FillSolidRect(0, 0, 40, 20, RGB(255, 255, 255));
        EXPECT_TRUE(list.Draw(&dc, 1, CPoint(4, 2)));
        // Valid indexes are 0 to 2, so 3 is refused.
        EXPECT_FALSE(list.Draw(&dc, 3, CPoint(4, 2)));
        dc.SelectObject(old);
        // The point (10, 10) is inside the green icon drawn at (4, 2). Its red is 0: half
        // transparent over white that gives about 127, drawn opaque it stays 0. The limits of 100
        // and 30 tell the two apart, while green is high in both cases.
        const QColor px = ui_qt::ImageOf(target)->pixelColor(10, 10);
        if (flags & ILC_COLOR32)
            EXPECT_GT(px.red(), 100) << "blended over white";
        else
            EXPECT_LT(px.red(), 30) << "drawn opaque";
        EXPECT_GT(px.green(), 90);
    }
}

TEST(ImageList, AHandleFindsTheListOnlyWhileItLives)
{
    HIMAGELIST handle;
    {
        CImageList list;
        EXPECT_EQ(nullptr, list.GetSafeHandle());
        list.Create(32, 16, ILC_COLOR32, 0, 0);
        handle = list.GetSafeHandle();
        EXPECT_EQ(&list, CImageList::FromHandle(handle));
        list.DeleteImageList();
        EXPECT_EQ(nullptr, CImageList::FromHandle(handle));
        list.Create(16, 16, ILC_COLOR24, 0, 0); // recreated for a new skin: the same handle again
        EXPECT_EQ(&list, CImageList::FromHandle(handle));
        CBitmap none;
        // A bitmap without an image and a null pointer both give -1 and leave the list usable.
        EXPECT_EQ(-1, list.Add(&none));
        EXPECT_EQ(-1, list.Add(nullptr));
    }
    // The list's destructor ended the handle, so a stale one finds nothing instead of a dead
    // object.
    EXPECT_EQ(nullptr, CImageList::FromHandle(handle));
}

TEST_F(Sheet, TabsShowTheirIconFromTheSheetsList)
{
    CBitmap strip;
    MakeStrip(strip);
    CImageList icons;
    icons.Create(32, 16, ILC_COLOR32, 0, 0);
    icons.Add(&strip);
    // The sheet receives a handle, not the list, so icons has to live until the tabs have been
    // drawn.
    sheet.SetIconsList(icons.GetSafeHandle());
    ui_test::RenderWindow(*top);
    const CRect tab1 = sheet.GetTab().GetTabRect(1);
    QImage shot = ui_test::RenderWindow(sheet.GetTab());
    const QColor px = shot.pixelColor(tab1.left + 10, tab1.CenterPoint().y);
    // The icon is half transparent and mixes with the tab's face, so the test compares green with
    // red instead of expecting an exact colour.
    EXPECT_GT(px.green(), px.red() + 40) << "tab 1 shows icon 1";
    // An index of -1 means that the tab has no icon.
    sheet.GetTab().SetTabIcon(1, -1);
    EXPECT_EQ(-1, sheet.GetTab().GetTabIcon(1));
    EXPECT_FALSE(ui_test::RenderWindowToPng(*top, "property_sheet_icons").empty());
}
