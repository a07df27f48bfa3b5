// Column order: dragged headers move their column (header, cells and hit tests follow), a click still
// sorts, a check-box column stays first, and orders that are not every column once are refused.
#include "grid_fixture.h"

namespace
{
class OrderGrid : public CBCGPGridCtrl
{
public:
    int orderChanges = 0;
    int sortChanges = 0;
    void OnColumnOrderChanged() override { ++orderChanges; }
    void OnSortChanged() override { ++sortChanges; }
};

std::vector<int> Order(const CBCGPGridCtrl& grid)
{
    std::vector<int> order(std::size_t(grid.GetColumnCount()), -1);
    grid.GetColumnOrderArray(order.data(), int(order.size()));
    return order;
}

void Drag(CWnd& grid, CPoint from, CPoint to)
{
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, to.y));
    grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

TEST_F(GridTest, DraggedHeadersMoveTheirColumnAndAClickStillSorts)
{
    OrderGrid grid;
    MakeGrid(grid, {u"Name", u"Size", u"Date"});
    grid.EnableHeader(TRUE, BCGP_GRID_HEADER_MOVE_ITEMS | BCGP_GRID_HEADER_SORT);
    AddTextRow(grid, {u"b", u"2", u"x"}, 1);
    AddTextRow(grid, {u"a", u"1", u"y"}, 2);
    grid.AdjustLayout();
    const int header = grid.GetHeaderHeight() / 2;
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Order(grid));

    // "Date" dragged onto the left half of "Name" goes first; the cells and the hit test follow it.
    Drag(grid, CPoint(250, header), CPoint(20, header));
    EXPECT_EQ((std::vector<int>{2, 0, 1}), Order(grid));
    EXPECT_EQ(1, grid.orderChanges);
    EXPECT_EQ(0, grid.sortChanges);
    CBCGPGridItem* item = nullptr;
    grid.HitTest(CPoint(50, grid.GetHeaderHeight() + grid.GetRowHeight() / 2), &item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(2, item->GetColumnId());
    Render(grid, "grid_columns_moved");

    // Dropped where it already is: no change is reported.
    Drag(grid, CPoint(20, header), CPoint(30, header));
    EXPECT_EQ((std::vector<int>{2, 0, 1}), Order(grid));
    EXPECT_EQ(1, grid.orderChanges);

    // A press and release on one header sorts by the column under it, now "Name" in the middle.
    Click(grid, CPoint(150, header));
    EXPECT_EQ(0, grid.GetSortColumn());
    EXPECT_EQ(1, grid.sortChanges);
    EXPECT_EQ((std::vector<int>{2, 0, 1}), Order(grid));
}

TEST_F(GridTest, ColumnOrderKeepsTheCheckBoxFirstAndRefusesWhatIsNotEveryColumnOnce)
{
    OrderGrid grid;
    MakeGrid(grid, {u"Name", u"Size"});
    grid.EnableCheckBoxes(TRUE, 20);
    grid.EnableHeader(TRUE, BCGP_GRID_HEADER_MOVE_ITEMS | BCGP_GRID_HEADER_SORT);
    AddTextRow(grid, {u"a", u"1"}, 1);
    grid.AdjustLayout();
    const std::vector<int> start{0, 1, 2};
    ASSERT_EQ(start, Order(grid));

    const struct
    {
        std::vector<int> order;
        bool taken;
    } cases[] = {
        {{0, 2, 1}, true},  {{2, 0, 1}, false}, // the check box must stay first
        {{0, 1}, false},                        // too few
        {{0, 1, 1}, false},                     // one twice
        {{0, 1, 3}, false},                     // no such column
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(grid.SetColumnOrderArray(int(start.size()), start.data()));
        EXPECT_EQ(c.taken, bool(grid.SetColumnOrderArray(int(c.order.size()), c.order.data())));
        EXPECT_EQ(c.taken ? c.order : start, Order(grid));
    }

    // Dragging "Size" to the far left stops after the check box.
    const int header = grid.GetHeaderHeight() / 2;
    Drag(grid, CPoint(170, header), CPoint(2, header));
    EXPECT_EQ((std::vector<int>{0, 2, 1}), Order(grid));

    // New columns show in index order again.
    grid.InsertColumn(3, u"Date", 80);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Order(grid));
}
} // namespace
