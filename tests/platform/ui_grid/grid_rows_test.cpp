// Rows, sorting through the comparison hook, selection, check boxes and the press-and-release of cells.
#include "grid_fixture.h"

#include <cstdlib>

namespace
{
// Compares the leading number of the labels scaled by a unit, as size columns need ("900 KB" < "2 MB").
class SizeGrid : public CBCGPGridCtrl
{
public:
    // Mutable because the hook is const. A count above zero shows that Sort went through this
    // override.
    mutable int compares = 0;
    int CompareItems(const CBCGPGridItem* a, const CBCGPGridItem* b) const override
    {
        ++compares;
        // Brings both units to KB: "2 MB" gives 2 * 1024 = 2048 and "900 KB" gives 900, so 900 KB
        // sorts first. A label without leading digits counts as 0.
        auto value = [](const CBCGPGridItem* item)
        {
            CString label = const_cast<CBCGPGridItem*>(item)->GetLabel();
            std::u16string s(label.c_str());
            // Copying character by character narrows UTF-16 to char, which is enough for ASCII
            // digits; atoll stops at the blank before the unit.
            const long long n = std::atoll(std::string(s.begin(), s.end()).c_str());
            return s.find(u"MB") != std::u16string::npos ? n * 1024 : n;
        };
        const long long x = value(a), y = value(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
};

// Reads the rows in display order and returns the data value each was added with, so a test can
// state an expected order as plain numbers.
std::vector<DWORD_PTR> ShownData(CBCGPGridCtrl& grid)
{
    std::vector<DWORD_PTR> out;
    for (int i = 0; i < grid.GetVisibleRowCount(); ++i)
        out.push_back(grid.GetVisibleRow(i)->GetData());
    return out;
}

CPoint CentreOf(const CRect& r)
{
    return r.CenterPoint();
}

// A cell drawn as a button: pressed on mouse down, counted on release over it.
class ButtonCell : public CBCGPGridItem
{
public:
    // The counter is borrowed, not owned: it must outlive the cell.
    explicit ButtonCell(int* clicks) : CBCGPGridItem(_variant_t(u"Go")), m_clicks(clicks) {}
    BOOL OnClickValue(UINT message, CPoint point) override
    {
        if (message == WM_LBUTTONDOWN)
            m_bButtonIsDown = TRUE;
        // The press only sets the flag and then still runs the base handling; the release is
        // handled here alone.
        if (message != WM_LBUTTONUP)
            return CBCGPGridItem::OnClickValue(message, point);
        // Flag and counter are updated before the callback, because the callback may remove the
        // row that holds this cell. No member is used after it returns.
        m_bButtonIsDown = FALSE;
        ++*m_clicks;
        if (onRelease)
            onRelease();
        return TRUE;
    }
    BOOL IsDown() const { return m_bButtonIsDown; }
    std::function<void()> onRelease;

private:
    int* m_clicks;
};
} // namespace

TEST_F(GridTest, SortRunsThroughTheComparisonHookBothWays)
{
    SizeGrid grid;
    MakeGrid(grid, {u"Name", u"Kind", u"Size"});
    AddTextRow(grid, {u"a", u"map", u"2 MB"}, 1);
    AddTextRow(grid, {u"b", u"map", u"900 KB"}, 2);
    AddTextRow(grid, {u"c", u"voice", u"10 MB"}, 3);
    grid.Sort(2, TRUE);
    // In KB the rows hold 2048, 900 and 10240, hence 2, 1, 3. Compared as text, "10 MB" < "2 MB" <
    // "900 KB" would give 3, 1, 2 instead.
    EXPECT_EQ((std::vector<DWORD_PTR>{2, 1, 3}), ShownData(grid));
    EXPECT_GT(grid.compares, 0);
    grid.Sort(2, FALSE);
    EXPECT_EQ((std::vector<DWORD_PTR>{3, 1, 2}), ShownData(grid));
    // A click on the header of the sorted column turns the order round; on another column it sorts by
    // that one, ascending.
    const CPoint sizeHeader(250, grid.GetHeaderHeight() / 2);
    // The last sort was descending, so this first click must bring back the ascending order.
    Click(grid, sizeHeader);
    EXPECT_EQ((std::vector<DWORD_PTR>{2, 1, 3}), ShownData(grid));
    Click(grid, sizeHeader);
    EXPECT_EQ((std::vector<DWORD_PTR>{3, 1, 2}), ShownData(grid));
    Click(grid, CPoint(150, grid.GetHeaderHeight() / 2));
    EXPECT_EQ(1, grid.GetSortColumn());
    // The order was descending before the click, so this shows that a new column does not inherit
    // the direction.
    EXPECT_TRUE(grid.IsSortAscending());
}

TEST_F(GridTest, DefaultComparisonOrdersNumbersByValueAndTextOrdinally)
{
    CBCGPGridCtrl grid;
    MakeGrid(grid, {u"Value"});
    struct Case
    {
        // As text, "9" would come after "10" and "5000000000" before "7", so the two number cases
        // fail unless values are compared as numbers.
        _variant_t a, b;
        int expected;
    } cases[] = {
        {_variant_t(std::int64_t(9)), _variant_t(std::int64_t(10)), -1},
        {_variant_t(std::int64_t(5000000000LL)), _variant_t(std::int64_t(7)), 1},
        {_variant_t(u"abc"), _variant_t(u"abd"), -1},
        {_variant_t(u"same"), _variant_t(u"same"), 0},
        {_variant_t(u"B"), _variant_t(u"a"), -1}, // ordinal: capitals first
    };
    for (const Case& c : cases)
    {
        CBCGPGridItem a(c.a), b(c.b);
        EXPECT_EQ(c.expected, grid.CompareItems(&a, &b)) << int(&c - cases);
        // Swapping the arguments must negate the result exactly, and equal values must give 0 both
        // ways; a sort relies on this symmetry.
        EXPECT_EQ(-c.expected, grid.CompareItems(&b, &a));
    }
}

TEST_F(GridTest, ClickSelectsTheRowAndTellsTheParent)
{
    CBCGPGridCtrl grid;
    MakeGrid(grid, {u"Name"});
    AddTextRow(grid, {u"first"}, 10);
    CBCGPGridRow* second = AddTextRow(grid, {u"second"}, 20);
    // Cell and row rectangles come from the layout, so it has to run before any click position is
    // computed.
    grid.AdjustLayout();
    Click(grid, CentreOf(second->GetRect()));
    EXPECT_EQ(second, grid.GetCurSel());
    EXPECT_EQ(1, parent.selChanges);
    // The notification carries the address of the grid that sent it in its LPARAM.
    EXPECT_EQ(reinterpret_cast<LPARAM>(&grid), parent.lastSelParam);
    // The same row again changes nothing.
    Click(grid, CentreOf(second->GetRect()));
    EXPECT_EQ(1, parent.selChanges);
    // Control adds the other row to the selection.
    Click(grid, CentreOf(grid.GetRow(0)->GetRect()), MK_CONTROL);
    EXPECT_EQ(2, grid.GetSelectionCount());
    EXPECT_EQ(grid.FindRowByData(20), second);
    EXPECT_EQ(nullptr, grid.FindRowByData(99));
    grid.RemoveAll();
    EXPECT_EQ(nullptr, grid.GetCurSel());
    EXPECT_EQ(0, grid.GetSelectionCount());
}

TEST_F(GridTest, CheckBoxColumnTogglesAndReportsTheRow)
{
    CBCGPGridCtrl grid;
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 290), &parent, 77));
    grid.EnableCheckBoxes(TRUE);
    grid.InsertColumn(1, u"Name", 150);
    // The check boxes take column 0, which is why the Name column goes in at index 1 and the count
    // is 2.
    ASSERT_EQ(2, grid.GetColumnCount());
    AddTextRow(grid, {u"one"}, 1);
    CBCGPGridRow* row = AddTextRow(grid, {u"two"}, 2);
    grid.AdjustLayout();
    const CRect checkCell = row->GetItem(0)->GetRect();
    Click(grid, CentreOf(checkCell));
    EXPECT_EQ(1, row->GetCheck());
    ASSERT_EQ(1u, parent.itemChanges.size());
    EXPECT_EQ(77u, parent.itemChanges[0].id);
    // The report gives the row's zero-based index, not its data value: the second row is 1, though
    // its data is 2.
    EXPECT_EQ(1, parent.itemChanges[0].row);
    EXPECT_EQ(0, grid.GetRow(0)->GetCheck());
    const QImage shot = Render(grid, "grid_checkboxes");
    // The tick is drawn in the window text colour inside the box.
    bool inked = false;
    // Only the check cell is scanned, so the black text of the neighbouring cell cannot satisfy
    // the test.
    for (int y = checkCell.top; y < checkCell.bottom; ++y)
        for (int x = checkCell.left; x < checkCell.right; ++x)
            inked = inked || shot.pixelColor(x, y) == QColor(0, 0, 0);
    EXPECT_TRUE(inked);
    // Space toggles the current row back.
    grid.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_EQ(0, row->GetCheck());
    // The key reports to the parent just as the click did, making two changes in all.
    EXPECT_EQ(2u, parent.itemChanges.size());
    // A click on the text cell selects without toggling.
    Click(grid, CentreOf(row->GetItem(1)->GetRect()));
    EXPECT_EQ(0, row->GetCheck());
}

TEST_F(GridTest, ButtonCellShowsPressedAndCountsOneReleaseOverIt)
{
    CBCGPGridCtrl grid;
    MakeGrid(grid, {u"Name", u"Action"});
    grid.SetReadOnly(TRUE);
    int clicks = 0;
    CBCGPGridRow* row = AddTextRow(grid, {u"backup"}, 5);
    auto* cell = new ButtonCell(&clicks);
    // After a successful replacement the cell belongs to the row; the test keeps the pointer only
    // to look at it.
    ASSERT_TRUE(row->ReplaceItem(1, cell));
    grid.AdjustLayout();
    const CPoint on = CentreOf(cell->GetRect());
    // Press and release are sent separately so that the pressed state between them can be checked.
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(on.x, on.y));
    EXPECT_TRUE(cell->IsDown());
    EXPECT_EQ(0, clicks);
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(on.x, on.y));
    EXPECT_EQ(1, clicks);
    EXPECT_FALSE(cell->IsDown());
    // Released elsewhere: no click, and the cell is no longer pressed.
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(on.x, on.y));
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(on.x, on.y + 100));
    EXPECT_EQ(1, clicks);
    // The count stayed at 1, so the cell's own release code did not run; the flag was cleared
    // outside this override.
    EXPECT_FALSE(cell->IsDown());
}

TEST_F(GridTest, CellMayEmptyTheGridFromItsOwnRelease)
{
    CBCGPGridCtrl grid;
    MakeGrid(grid, {u"Name", u"Action"});
    int clicks = 0;
    CBCGPGridRow* row = AddTextRow(grid, {u"old"}, 1);
    auto* cell = new ButtonCell(&clicks);
    row->ReplaceItem(1, cell);
    // Removes the row, and the cell with it, while that cell's OnClickValue is still running.
    cell->onRelease = [&grid] { grid.RemoveAll(); };
    grid.AdjustLayout();
    Click(grid, CentreOf(cell->GetRect()));
    EXPECT_EQ(1, clicks);
    EXPECT_EQ(0, grid.GetRowCount());
    // Paints the emptied grid at once, so that drawing after the removal is exercised too.
    grid.UpdateWindow();
}

TEST_F(GridTest, RowAndCellAccessRefuseWhatIsNotThere)
{
    CBCGPGridCtrl grid;
    MakeGrid(grid, {u"A", u"B"});
    CBCGPGridRow* row = AddTextRow(grid, {u"x", u"y"}, 1);
    EXPECT_EQ(nullptr, row->GetItem(2));
    EXPECT_EQ(nullptr, row->GetItem(-1));
    CBCGPGridItem spare;
    // The spare cell lives on the stack, so a refused replacement must leave it with the caller
    // and not take ownership.
    EXPECT_FALSE(row->ReplaceItem(5, &spare));
    EXPECT_FALSE(grid.RemoveRow(3));
    EXPECT_EQ(nullptr, grid.GetRow(1));
    EXPECT_EQ(0, grid.GetColumnWidth(9));
    EXPECT_TRUE(grid.RemoveRow(0));
    EXPECT_EQ(0, grid.GetRowCount());
    EXPECT_EQ(nullptr, grid.HitTest(CPoint(50, 40)));
}

namespace
{
// Refills the grid whenever it tells of a new selection, as list pages may do.
class RefillingParent : public CWnd
{
public:
    // Must be set before the first selection change, since the handler uses it unchecked.
    CBCGPGridCtrl* grid = nullptr;

protected:
    LRESULT OnSelChanged(WPARAM, LPARAM)
    {
        // Every row pointer held by the code that sent the message is stale from here on. The
        // layout is run again so that the new row has rectangles to click.
        grid->RemoveAll();
        AddTextRow(*grid, {u"fresh", u"Go"}, 9);
        grid->AdjustLayout();
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RefillingParent, CWnd)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnSelChanged)
END_MESSAGE_MAP()
} // namespace

TEST_F(GridTest, ParentMayRefillTheGridWhenTheSelectionChanges)
{
    RefillingParent owner;
    owner.CreateEx(0, u"Owner", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 300), nullptr, 0);
    CBCGPGridCtrl grid;
    owner.grid = &grid;
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 280), &owner, 1));
    grid.EnableCheckBoxes(TRUE);
    grid.InsertColumn(1, u"Name", 100);
    grid.InsertColumn(2, u"Action", 100);
    grid.InsertGroupColumn(0, 1);
    int clicks = 0;
    CBCGPGridRow* row = AddTextRow(grid, {u"old"}, 1);
    row->ReplaceItem(2, new ButtonCell(&clicks));
    grid.AdjustLayout();
    // On the check box, the button cell and the group row's expand box: the rows clicked are gone
    // before the grid would act on them.
    Click(grid, row->GetItem(0)->GetRect().CenterPoint());
    EXPECT_EQ(1, grid.GetRowCount());
    // The new row must not inherit the toggle meant for the row that was clicked.
    EXPECT_EQ(0, grid.GetRow(0)->GetCheck());
    Click(grid, grid.GetRow(0)->GetItem(2)->GetRect().CenterPoint());
    // The button cell went with the first refill, so its counter must never have moved.
    EXPECT_EQ(0, clicks);
    // Clears the selection so that the next click can count as a change again.
    grid.SetCurSel(nullptr);
    // Fetched only now, since the earlier refills replaced the rows; after the next click it is
    // looked up again by index.
    CBCGPGridRow* group = grid.GetGroupRow(0);
    Click(grid, CPoint(group->GetRect().left + 8, group->GetRect().CenterPoint().y));
    EXPECT_FALSE(grid.GetGroupRow(0)->IsExpanded());
}
