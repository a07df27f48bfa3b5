// A grid with groups and every cell kind, drawn from the default skin and saved under the build's
// screenshots folder for a look; the test checks that the skin's roles land where they belong.
#include "grid_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "controls/visual_manager.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui_render.h"

namespace fs = std::filesystem;

namespace
{
// Groups the rows by the kind in column 0, as the content pages do.
class KindGrid : public CPelloraGridCtrl
{
public:
    int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override
    {
        return CompareItems(row1->GetItem(column), row2->GetItem(column));
    }
    CString GetItemGroupCaption(int, CBCGPGridItem* item) override
    {
        return item ? item->GetLabel() : CString();
    }
};

class GridLook : public SkinnedGridTest
{
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        const fs::path data = fs::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data";
        fs::current_path(data);
        ::setenv("QUORVEX_RUNTIME_DIR", data.c_str(), 1);
        m_resources = std::make_unique<CSkinResources>(u"skin\\zevskin.json");
        g_SkinResources = m_resources.get();
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
        SkinnedGridTest::SetUp();
    }
    void TearDown() override
    {
        CBCGPVisualManager::DestroyInstance();
        g_SkinResources = nullptr;
        m_resources.reset();
        fs::current_path(m_previous);
    }
    static CString Image(const char* key) { return g_Skin->GetImagePath(key, u""); }

    std::unique_ptr<CSkinResources> m_resources;
    fs::path m_previous;
};

TEST_F(GridLook, GroupsAndEveryCellKindInTheDefaultSkin)
{
    ASSERT_NE(nullptr, g_Skin);
    parent.MoveWindow(0, 0, 720, 250);
    KindGrid grid;
    MakeGrid(grid, {70, 170, 60, 30, 130, 110, 100});
    grid.SetColumnLocked(3, TRUE);
    grid.SetFont(g_SkinResources->listfont);
    const char16_t* titles[] = {u"Kind", u"Name", u"Size", u"", u"Progress", u"Action", u"Keep"};
    for (int c = 0; c < 7; ++c)
        grid.SetColumnName(c, titles[c]);
    struct Line
    {
        const char16_t *kind, *name, *size;
        int action;
        std::int64_t done;
        int mode;
        const char16_t* button;
    } lines[] = {
        {u"Maps", u"Western Europe", u"1.5 GB", 4, 2500, CProgressItem::kPercentUnder, u"Install"},
        {u"Maps", u"Scandinavia and the Baltic states with a long name", u"900 KB", 1, 10000,
         CProgressItem::kPercentBeside, u"Remove"},
        {u"Maps", u"Iberia", u"412 MB", 2, 0, CProgressItem::kPercentUnder, u"Update"},
        {u"Voices", u"English (UK)", u"9999 KB", 6, 6000, CProgressItem::kPercentUnder, u"Keep"},
        {u"Voices", u"Deutsch", u"10 MB", 7, 500, CProgressItem::kPercentBeside, u"Install"},
        {u"Points of interest", u"Fuel stations", u"2 MB", 3, 10000, CProgressItem::kPercentUnder, u"Keep"},
        {u"Points of interest", u"Parking", u"1 MB", 5, 1024 * 1024, CProgressItem::kSizesAndTime,
         u"Install"},
    };
    DWORD_PTR data = 1;
    for (const Line& l : lines)
    {
        CBCGPGridRow* row = AddRow(grid, {l.kind, l.name, l.size});
        auto* picture =
            new CImageItem(g_Skin->GetImageFrames("install_actions", 1), Image("install_actions"), l.action);
        picture->SetValue(_variant_t(u"What happens to it"), FALSE);
        row->ReplaceItem(3, picture);
        auto* progress = new CProgressItem(0, 10000, l.mode);
        if (l.mode == CProgressItem::kSizesAndTime)
            progress->SetTotal(4 * 1024 * 1024);
        progress->SetProgress(l.done);
        row->ReplaceItem(4, progress);
        row->ReplaceItem(5, new CButtonItem(l.button, data++));
        auto* combo = new CComboItem(_variant_t(u"Latest"), data++);
        combo->AddOption(u"Latest");
        combo->AddOption(u"As it is");
        row->ReplaceItem(6, combo);
    }
    grid.InsertGroupColumn(0, 0);
    grid.Place(8, 8, 704, 234); // one row too many: the scroll bar shows
    ASSERT_EQ(3, grid.GetGroupRowCount());
    EXPECT_TRUE(grid.IsVertScrollBarVisible());
    grid.GetGroupRow(0)->SetGroupButton(u"Install all", 1);
    grid.GetGroupRow(1)->SetGroupButton(u"Install all", 2);
    grid.GetGroupRow(2)->SetGroupButton(u"Install all", 3);
    grid.AdjustColumnWidths();

    const std::string png = ui_test::RenderWindowToPng(parent, "skinned_grid");
    ASSERT_FALSE(png.empty());
    const QImage shot = ui_test::RenderWindow(grid);
    // Every column fits the grid, the locked one kept its width.
    int sum = 0;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        sum += grid.GetColumnWidth(c);
    EXPECT_LE(sum + grid.GetListLeftMargin() + 30, 704);
    EXPECT_EQ(30, grid.GetColumnWidth(3));
    // The list colours: odd rows, and a group row.
    const BCGP_GRID_COLOR_DATA& colours = g_SkinResources->m_GridColors;
    CBCGPGridRow* second = grid.GetVisibleRow(1); // the first row under the group row: odd
    const CRect nameCell = second->GetItem(2)->GetRect();
    EXPECT_EQ(colours.m_OddColors.m_clrBackground,
              RGB(qRed(shot.pixel(nameCell.right - 3, nameCell.top + 3)),
                  qGreen(shot.pixel(nameCell.right - 3, nameCell.top + 3)),
                  qBlue(shot.pixel(nameCell.right - 3, nameCell.top + 3))));

    // The scroll bar is one piece: its outline runs unbroken from end to end, past the thumb and the
    // bare track alike, and the thumb stands out of the track.
    const CRect bar = grid.GetVertScrollBarRect();
    ASSERT_GT(bar.Height(), 100);
    auto at = [&shot](int x, int y)
    { return RGB(qRed(shot.pixel(x, y)), qGreen(shot.pixel(x, y)), qBlue(shot.pixel(x, y))); };
    for (int y = bar.top; y < bar.bottom; ++y)
    {
        ASSERT_EQ(colours.m_GroupColors.m_clrBorder, at(bar.left, y)) << "left edge, y " << y;
        ASSERT_EQ(colours.m_GroupColors.m_clrBorder, at(bar.right - 1, y)) << "right edge, y " << y;
    }
    // Scrolled to the top, the thumb starts under the first arrow; the bare track lies above the
    // second one.
    const int track = bar.bottom - 18 - 3, thumb = bar.top + 18 + 3;
    EXPECT_EQ(colours.m_GroupColors.m_clrBackground, at(bar.left + 3, track));
    EXPECT_NE(at(bar.left + 3, track), at(bar.left + 3, thumb));
}
TEST_F(GridLook, SkinnedButtonCellShowsItsPressedLook)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 120});
    grid.SetReadOnly(TRUE);
    CBCGPGridRow* row = AddRow(grid, {u"Europe"});
    auto* button = new CButtonItem(u"Install", 5);
    row->ReplaceItem(1, button);
    grid.Place(0, 0, 300, 200);
    grid.SetCurSel(row);
    const CRect r = button->GetRect();
    const QImage released = ui_test::RenderWindow(grid).copy(r.left, r.top, r.Width(), r.Height());
    const CPoint p = r.CenterPoint();
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    const QImage pressed = ui_test::RenderWindow(grid).copy(r.left, r.top, r.Width(), r.Height());
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_NE(released, pressed);
    EXPECT_EQ(released, ui_test::RenderWindow(grid).copy(r.left, r.top, r.Width(), r.Height()));
    ASSERT_EQ(1u, parent.messages.size());
    EXPECT_EQ(WPARAM(5), parent.messages[0].wParam);
    // The button stays 10 pixels in from the cell's sides: the row shows there.
    EXPECT_EQ(released.pixel(2, r.Height() / 2), released.pixel(8, r.Height() / 2));
    EXPECT_NE(released.pixel(2, r.Height() / 2), released.pixel(r.Width() / 2, r.Height() / 2 + 6));
}

COLORREF Pixel(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Each scroll-bar part asks the grid to draw it; the grid fills it from the skin's list colours.
TEST_F(GridLook, ScrollBarPartsInTheListColours)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100});
    grid.Place(0, 0, 300, 200);
    const BCGP_GRID_COLOR_DATA& colours = g_SkinResources->m_GridColors;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 140, 140);
    CBitmap* old = dc.SelectObject(&bitmap);
    auto draw = [&](int part, CRect rect, BOOL horizontal, BOOL pressed)
    {
        BCGPSCROLLBAR_DRAW_INFO info;
        info.pDC = &dc;
        info.nPart = part;
        info.rect = rect;
        info.bHorz = horizontal;
        info.bPressed = pressed;
        info.bFirst = TRUE;
        grid.SendMessage(BCGM_ON_DRAW_SCROLLBAR, 0, reinterpret_cast<LPARAM>(&info));
    };
    draw(BCGPSCROLLBAR_DRAW_INFO::Track, CRect(0, 0, 18, 120), FALSE, FALSE);
    draw(BCGPSCROLLBAR_DRAW_INFO::Thumb, CRect(20, 0, 38, 120), FALSE, FALSE);
    draw(BCGPSCROLLBAR_DRAW_INFO::Thumb, CRect(40, 0, 58, 120), FALSE, TRUE);
    draw(BCGPSCROLLBAR_DRAW_INFO::Thumb, CRect(0, 122, 120, 140), TRUE, FALSE);
    draw(BCGPSCROLLBAR_DRAW_INFO::Thumb, CRect(60, 0, 78, 30), FALSE, FALSE); // too short for a grip
    draw(BCGPSCROLLBAR_DRAW_INFO::Button, CRect(80, 0, 98, 18), FALSE, FALSE);
    dc.SelectObject(old);
    const QImage image = ui_qt::ImageOf(bitmap)->copy();

    // The track is framed like the other parts, so that the bar reads as one piece.
    EXPECT_EQ(colours.m_GroupColors.m_clrBorder, Pixel(image, 0, 60));
    EXPECT_EQ(colours.m_GroupColors.m_clrBackground, Pixel(image, 9, 60));
    EXPECT_EQ(colours.m_HeaderColors.m_clrBorder, Pixel(image, 20, 10));
    EXPECT_EQ(colours.m_HeaderColors.m_clrBackground, Pixel(image, 29, 10));
    // The grip: 18 square in the middle, 2 in from the sides and 5 from the ends of the bar.
    EXPECT_EQ(colours.m_SelColors.m_clrBackground, Pixel(image, 29, 60));
    EXPECT_EQ(colours.m_SelColors.m_clrBorder, Pixel(image, 22, 60));
    EXPECT_EQ(colours.m_HeaderColors.m_clrBackground, Pixel(image, 29, 55));
    EXPECT_EQ(colours.m_SelColors.m_clrBorder, Pixel(image, 29, 56));
    EXPECT_EQ(colours.m_SelColors.m_clrBorder, Pixel(image, 56, 131)); // across: 5 in from each end
    EXPECT_EQ(colours.m_HeaderColors.m_clrBackground, Pixel(image, 55, 131));
    EXPECT_EQ(colours.m_HeaderColors.m_clrBackground, Pixel(image, 69, 15)); // no grip
    // Pressed darkens the grip.
    const COLORREF normal = Pixel(image, 29, 60), pressed = Pixel(image, 49, 60);
    EXPECT_LT(GetRValue(pressed) + GetGValue(pressed) + GetBValue(pressed),
              GetRValue(normal) + GetGValue(normal) + GetBValue(normal));
    // The arrow sits in the middle of its button.
    const COLORREF arrow = Pixel(image, 89, 9);
    EXPECT_LT(GetRValue(arrow) + GetGValue(arrow) + GetBValue(arrow), 200);
}

// While the grid has the keyboard focus its current row carries the look's focus ring, two unbroken
// pixels of the skin's focus colour; without the focus the selection's own one-pixel border frames it.
TEST_F(GridLook, FocusedGridRingsItsCurrentRow)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 120});
    AddRow(grid, {u"Europe", u"Maps"});
    CBCGPGridRow* row = AddRow(grid, {u"Asia", u"Voices"});
    grid.Place(0, 0, 300, 200);
    grid.SetCurSel(row);
    ui_qt::WidgetOf(&parent)->activateWindow();
    grid.SetFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(&grid, CWnd::GetFocus());
    const COLORREF ring = g_Skin->GetColor("button_focus", 0);
    const CRect r = row->GetRect();
    const QImage focused = ui_test::RenderWindow(grid);
    EXPECT_FALSE(ui_test::RenderWindowToPng(parent, "skinned_grid_focus").empty());
    for (int x = r.left; x < r.right; ++x)
    {
        ASSERT_EQ(ring, Pixel(focused, x, r.top)) << x;
        ASSERT_EQ(ring, Pixel(focused, x, r.top + 1)) << x;
        ASSERT_EQ(ring, Pixel(focused, x, r.bottom - 2)) << x;
    }
    for (int y = r.top; y < r.bottom; ++y)
        ASSERT_EQ(ring, Pixel(focused, r.left + 1, y)) << y;

    parent.SetFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = ui_test::RenderWindow(grid);
    EXPECT_EQ(g_SkinResources->m_GridColors.m_SelColors.m_clrBorder, Pixel(unfocused, r.left + 40, r.top));
    EXPECT_NE(ring, Pixel(unfocused, r.left + 40, r.top + 1));
}

// A grid that was created but never placed (the page's resizer places it later) still paints its
// header band in the skin's header colours, not in the kit's system colours.
TEST_F(GridLook, UnplacedGridPaintsItsHeaderInTheSkinColours)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 100});
    const BCGP_GRID_COLOR_DATA::ColorData& header = g_SkinResources->m_GridColors.m_HeaderColors;
    ASSERT_NE(COLORREF(-1), header.m_clrBackground);
    EXPECT_EQ(header.m_clrBackground, grid.GetColorTheme().m_HeaderColors.m_clrBackground);
    EXPECT_EQ(header.m_clrText, grid.GetColorTheme().m_HeaderColors.m_clrText);
}
} // namespace
