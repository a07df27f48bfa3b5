// Column shares, row height and the size-aware sort of the skinned grid.
#include "grid_fixture.h"

#include <cstdlib>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "ui_render.h"

namespace
{
// Checks how the skinned grid divides its width among columns, how tall its rows are and how it
// orders texts that carry sizes. The width tests rest on one rule: the reserved pixels and the
// registered widths are taken off the available width, and the rest, positive or negative, is
// split evenly among the unlocked columns. They reach that rule by a direct call, by resizing the
// grid or by rendering it after its rows changed. The sort tests compare loose cells or sort a
// filled grid, with the kit's own grid as the reference where the texts are not numbers.
struct ShareCase
{
    const char* name;
    bool scrollBar;
    int width;
    int lockedWidth;
    int expected1;
    int expected2;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.name;
}

// The grid fixture already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ColumnShares : public SkinnedGridTest, public ::testing::WithParamInterface<ShareCase>
{
};

// Worked through with 100 locked and 300 registered: 600 - 4 - 400 = 196, so each free column
// gains 98. With the scroll bar 600 - 22 - 400 = 178 adds 89. At 104 the rest is -300, so each
// loses 150: 100 stops at 0 and 200 becomes 50. At 601 the rest of 197 is halved to 98 and the odd
// pixel is dropped.
TEST_P(ColumnShares, SplitTheFreeWidthByTheRegisteredWidths)
{
    const ShareCase& c = GetParam();
    CPelloraGridCtrl grid;
    MakeGrid(grid, {c.lockedWidth, 100, 200});
    // The locked column keeps its width but still takes part in the sum, so the others share only
    // what it leaves.
    grid.SetColumnLocked(0, TRUE);
    grid.SetColumnWidth(0, c.lockedWidth);
    // Enough rows to need the vertical scroll bar, or none.
    for (int i = 0; i < (c.scrollBar ? 40 : 1); ++i)
        AddRow(grid, {u"a", u"b", u"c"});
    grid.AdjustColumnWidths(c.width, 300);
    // Confirms that the number of rows had the intended effect, as the expected widths hold only
    // for that scroll bar state.
    EXPECT_EQ(c.scrollBar, grid.IsVertScrollBarVisible() != FALSE);
    EXPECT_EQ(c.lockedWidth, grid.GetColumnWidth(0));
    EXPECT_EQ(c.expected1, grid.GetColumnWidth(1));
    EXPECT_EQ(c.expected2, grid.GetColumnWidth(2));
}

// Margin 3, no grouping: reserved 4 (22 with the scroll bar). A negative share shrinks, never below 0.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnShares,
                         ::testing::Values(ShareCase{"NoScrollBar", false, 600, 100, 198, 298},
                                           ShareCase{"ScrollBar", true, 600, 100, 189, 289},
                                           ShareCase{"NarrowShrinks", false, 104, 100, 0, 50},
                                           ShareCase{"OddRemainderDropped", false, 601, 100, 198, 298}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinnedGridTest, DefaultCallUsesTheClientWidthAndGroupingReservesMore)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 200});
    AddRow(grid, {u"a", u"b"});
    grid.AdjustColumnWidths();
    // (600 - 4 - 300) / 2 = 148.
    EXPECT_EQ(248, grid.GetColumnWidth(0));
    EXPECT_EQ(348, grid.GetColumnWidth(1));

    // Grouping raises the reserve from 4 to 33, so each of the two columns loses half of the extra
    // 29, rounded to 15 here.
    grid.InsertGroupColumn(0, 0);
    grid.AdjustColumnWidths();
    // (600 - 33 - 300) / 2 = 133.
    EXPECT_EQ(233, grid.GetColumnWidth(0));
    EXPECT_EQ(333, grid.GetColumnWidth(1));
}

// A grid that fits its columns gives a column too narrow for its header, a text or a button's caption
// the width it needs from the columns with room, and keeps the width they share; where the room is
// not enough, the column with room gives all it has and the short ones share it.
TEST_F(SkinnedGridTest, FittedColumnsTakeTheirContentWidthFromColumnsWithRoom)
{
    struct Case
    {
        const char* name;
        int width;
        bool fits;
    } cases[] = {{"Room", 600, true}, {"NotEnough", 150, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPelloraGridCtrl grid;
        // Sharing 600 evenly gives (600 - 4 - 430) / 4 = 41 to each column, so the narrow ones
        // reach only 51 while the first has 441, far more than its one letter needs.
        MakeGrid(grid, {400, 10, 10, 10});
        grid.SetColumnName(1, u"A header longer than its column");
        CBCGPGridRow* row = AddRow(grid, {u"a", u"b", u"A text longer than its column"});
        row->ReplaceItem(3, new CButtonItem(u"A long caption", 1));
        const auto widths = [&](bool fit)
        {
            grid.SetFitColumnsToContents(fit);
            grid.AdjustColumnWidths(c.width, 300);
            std::vector<int> out;
            for (int column = 0; column < 4; ++column)
                out.push_back(grid.GetColumnWidth(column));
            return out;
        };
        // The same grid is measured with fitting off and then on, so the content is identical and
        // only the fitting can change the widths.
        const std::vector<int> shared = widths(false), fitted = widths(true);
        int total = 0, totalShared = 0;
        for (int column = 0; column < 4; ++column)
        {
            total += fitted[std::size_t(column)];
            totalShared += shared[std::size_t(column)];
            if (column > 0)
            {
                // The narrow columns must be too small before fitting, or the next check would
                // hold without any fitting at all.
                EXPECT_LT(shared[std::size_t(column)], grid.GetContentWidth(column)) << column;
                // One comparison serves both cases: with room every narrow column reaches its
                // content width, without it none does.
                EXPECT_EQ(fitted[std::size_t(column)] >= grid.GetContentWidth(column), c.fits) << column;
            }
        }
        EXPECT_LE(std::abs(total - totalShared), 3); // what rounding leaves over
        // The column that gives room away never drops below its own content.
        EXPECT_GE(fitted[0], grid.GetContentWidth(0));
        if (!c.fits)
        {
            // When the room runs out, the first column must have given everything it could, to
            // within a pixel of rounding.
            EXPECT_LE(fitted[0] - grid.GetContentWidth(0), 1);
        }
    }
}

TEST_F(SkinnedGridTest, ResizingRecomputesFromTheRegisteredWidths)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 200});
    // Resizing alone triggers the sharing. 404 - 4 - 300 = 100 gives each column 50 more, and 604
    // below gives each 150 more than registered.
    grid.MoveWindow(0, 0, 404, 300);
    EXPECT_EQ(150, grid.GetColumnWidth(0));
    EXPECT_EQ(250, grid.GetColumnWidth(1));
    grid.MoveWindow(0, 0, 604, 300);
    EXPECT_EQ(250, grid.GetColumnWidth(0));
    EXPECT_EQ(350, grid.GetColumnWidth(1));
}

// Groups that open or close make the scroll bar come or go when the rows are laid out again, at the
// latest before the grid paints: the columns fill the width the bar leaves them either way.
TEST_F(SkinnedGridTest, ColumnsFillTheWidthWhenTheScrollBarComesOrGoes)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 200});
    for (int i = 0; i < 40; ++i)
        AddRow(grid, {u"a", u"b"});
    // All 40 rows have the same text in this column, so they form one group, and closing it leaves
    // too few lines for a scroll bar.
    grid.InsertGroupColumn(0, 0);
    grid.ExpandAll(TRUE);
    grid.AdjustColumnWidths();
    ASSERT_TRUE(grid.IsVertScrollBarVisible());
    // Grouping reserves 33, the bar 18 more: (600 - 51 - 300) / 2 = 124.
    EXPECT_EQ(224, grid.GetColumnWidth(0));
    EXPECT_EQ(324, grid.GetColumnWidth(1));

    grid.ExpandAll(FALSE);
    // The widths are not recomputed by an explicit call here; rendering has to lay the rows out
    // and notice that the bar has gone.
    ui_test::RenderWindow(grid);
    EXPECT_FALSE(grid.IsVertScrollBarVisible());
    // (600 - 33 - 300) / 2 = 133.
    EXPECT_EQ(233, grid.GetColumnWidth(0));
    EXPECT_EQ(333, grid.GetColumnWidth(1));

    grid.ExpandAll(TRUE);
    ui_test::RenderWindow(grid);
    EXPECT_TRUE(grid.IsVertScrollBarVisible());
    EXPECT_EQ(224, grid.GetColumnWidth(0));
    EXPECT_EQ(324, grid.GetColumnWidth(1));
}

TEST_F(SkinnedGridTest, AllColumnsLockedIsReportedAndChangesNothing)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 200});
    grid.SetColumnLocked(0, TRUE);
    grid.SetColumnLocked(1, TRUE);
    // Collects the assertion reports raised from here on, so the test can read them.
    ASSERTION_CAPTURE capture;
    grid.AdjustColumnWidths(600, 300);
    // Stops the test if nothing was reported, since the next line reads the first entry.
    ASSERT_EQ(1u, capture.Count());
    EXPECT_NE(std::string::npos, capture.Entries()[0].find("variableColCount"));
    // With no unlocked column there is nothing to divide the rest by, so the widths must stay as
    // they were.
    EXPECT_EQ(100, grid.GetColumnWidth(0));
    EXPECT_EQ(200, grid.GetColumnWidth(1));
}

TEST_F(SkinnedGridTest, RowsAreTenPixelsTallerThanTheKits)
{
    // A plain kit grid under the same parent gives the base height, so the test does not depend on
    // the default font's size.
    CBCGPGridCtrl plain;
    ASSERT_TRUE(plain.Create(WS_CHILD, CRect(0, 0, 100, 100), &parent, 1));
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100});
    EXPECT_EQ(plain.GetRowHeight() + 10, grid.GetRowHeight());
    CFont font;
    font.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
    plain.SetFont(&font);
    grid.SetFont(&font);
    // The extra 10 pixels must survive a font change, when both grids work out their heights
    // again.
    EXPECT_EQ(plain.GetRowHeight() + 10, grid.GetRowHeight());
    EXPECT_EQ(grid.GetRowHeight() + 4, grid.GetLargeRowHeight());
}

// The handler is a lambda without captures and cannot reach the test's locals, so it leaves its
// findings in globals.
CWnd* g_hiddenFor = nullptr;
// Starts at -1 so that a handler that never ran cannot be mistaken for one that saw an empty
// selection.
int g_selectionAtHide = -1;

TEST_F(SkinnedGridTest, PressHidesTheParentsTooltipsFirst)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100});
    CBCGPGridRow* row = AddRow(grid, {u"a"});
    grid.AdjustLayout();
    static CPelloraGridCtrl* s_grid = &grid;
    CPelloraGridCtrl::SetHideTooltipsHandler(
        [](CWnd* parent)
        {
            g_hiddenFor = parent;
            g_selectionAtHide = s_grid->GetSelectionCount();
        });
    const CPoint p = row->GetItem(0)->GetRect().CenterPoint();
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    // The handler belongs to the class and not to one grid, so it would stay in force for later
    // tests.
    CPelloraGridCtrl::SetHideTooltipsHandler(nullptr);
    EXPECT_EQ(&parent, g_hiddenFor);
    EXPECT_EQ(0, g_selectionAtHide); // before the grid handled the press
    EXPECT_EQ(row, grid.GetCurSel());
}

// --- sorting

int Compare(const CPelloraGridCtrl& grid, _variant_t a, _variant_t b)
{
    // Comparing needs only the two cells' values, so they are loose items that never join a row.
    CBCGPGridItem first(a), second(b);
    return grid.CompareItems(&first, &second);
}

TEST(SkinnedGridSort, ComparesSizesByTheirBytes)
{
    AfxEnsureUiApplication();
    const CPelloraGridCtrl grid;
    // Units multiply by powers of 1024: 10 MB is 10240 KB and beats 9999 KB, and 1.5 GB equals
    // 1536 MB. They are case sensitive, so "5 mb" is just 5 and less than 6. 99999999999 GB is
    // about 1.07e20 bytes, more than a 64-bit integer holds, and must still compare as larger.
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } cases[] = {
        {u"10 MB", u"9999 KB", 1},   {u"900 KB", u"2 MB", -1},
        {u"1 GB", u"1024 MB", 0},    {u"2048", u"2 KB", 0},
        {u"5 TB", u"5", 0},                                           // other units count once
        {u"5 mb", u"6", -1},         {u"-", u"0", 0},                 // a lone minus is 0
        {u"-3 KB", u"1", -1},        {u"", u"1 KB", -1},              // empty counts as 0
        {u"  12  MB ", u"11 MB", 1}, {u"1.5 GB", u"1.2 GB", 1},       // decimals are kept
        {u"1.5 GB", u"1536 MB", 0},  {u"99999999999 GB", u"1 GB", 1}, // beyond 64 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Compare(grid, c.a, c.b))
            << std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)) << " vs "
            << std::string(c.b, c.b + std::char_traits<char16_t>::length(c.b));
}

TEST(SkinnedGridSort, TextsFallBackToTheKitsComparison)
{
    AfxEnsureUiApplication();
    const CPelloraGridCtrl grid;
    const CBCGPGridCtrl kit;
    // One text that is not a number is enough to send the whole pair to the kit's comparison,
    // whichever side it is on.
    for (auto [a, b] : {std::pair{u"abc", u"5 MB"},
                        {u"5 MB", u"abc"},
                        {u"1-2", u"3"},
                        {u"1.2.3", u"1"},
                        {u"Alpha", u"Beta"}})
    {
        // The braces matter: with round brackets these would be read as function declarations.
        CBCGPGridItem first{_variant_t(a)}, second{_variant_t(b)};
        EXPECT_EQ(kit.CompareItems(&first, &second), grid.CompareItems(&first, &second));
    }
    // Equal results alone could both be 0, so this shows that the fallback does tell the two texts
    // apart.
    EXPECT_NE(0, Compare(grid, u"abc", u"5 MB"));
}

TEST(SkinnedGridSort, NumericTextRules)
{
    // Blanks are allowed at the ends but not inside, with at most one leading minus and one point.
    // No digit is needed, so an empty text, "." and "-" all pass.
    for (const char16_t* yes : {u"", u"12", u"  12", u"12  ", u"-12", u"1.5", u".", u"-", u"007"})
        EXPECT_TRUE(CPelloraGridCtrl::IsNumericText(yes));
    // A plus sign, an exponent, a letter and a minus after a digit each make it plain text.
    for (const char16_t* no : {u"1-2", u"1..2", u"+1", u"1 2", u"12a", u"--1", u"1e3"})
        EXPECT_FALSE(CPelloraGridCtrl::IsNumericText(no));
}

TEST_F(SkinnedGridTest, HeaderSortOrdersSizesNumerically)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {200});
    for (const char16_t* size : {u"2 MB", u"900 KB", u"1.5 GB", u"10 MB", u"9999 KB"})
        AddRow(grid, {size});
    grid.Sort(0, TRUE);
    std::vector<std::u16string> shown;
    // Visible rows are read in shown order, while the rows were added unsorted.
    for (int i = 0; i < grid.GetVisibleRowCount(); ++i)
        shown.push_back(grid.GetVisibleRow(i)->GetItem(0)->GetLabel().c_str());
    // In kilobytes the first four are 900, 2048, 9999 and 10240. Ordered as text, "10 MB" would
    // come before "2 MB".
    EXPECT_EQ((std::vector<std::u16string>{u"900 KB", u"2 MB", u"9999 KB", u"10 MB", u"1.5 GB"}), shown);
}
} // namespace
