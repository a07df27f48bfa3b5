// A grid with groups and every cell kind, drawn from the default skin and saved under the build's
// screenshots folder for a look; the test checks that the skin's roles land where they belong.
#include "grid_fixture.h"

#include <cstdlib>
#include <filesystem>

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
        SkinnedGridTest::SetUp();
    }
    void TearDown() override
    {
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
    parent.MoveWindow(0, 0, 720, 330);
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
    };
    DWORD_PTR data = 1;
    for (const Line& l : lines)
    {
        CBCGPGridRow* row = AddRow(grid, {l.kind, l.name, l.size});
        auto* picture =
            new CImageItem(g_Skin->GetImageFrames("install_actions", 1), Image("install_actions"), l.action);
        picture->SetValue(_variant_t(u"What happens to it"), FALSE);
        row->ReplaceItem(3, picture);
        row->ReplaceItem(4, new CProgressItem(l.done, 10000, l.mode));
        row->ReplaceItem(5, new CButtonItem(l.button, data++));
        auto* combo = new CComboItem(_variant_t(u"Latest"), data++);
        combo->AddOption(u"Latest");
        combo->AddOption(u"As it is");
        row->ReplaceItem(6, combo);
    }
    grid.InsertGroupColumn(0, 0);
    grid.Place(8, 8, 704, 314);
    ASSERT_EQ(2, grid.GetGroupRowCount());
    grid.GetGroupRow(0)->SetGroupButton(u"Install all", 1);
    grid.GetGroupRow(1)->SetGroupButton(u"Install all", 2);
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
}
} // namespace
