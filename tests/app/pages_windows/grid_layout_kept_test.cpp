// A grid's layout as the user leaves it: a column widened at its header's edge
// keeps the difference, and the widths and the sort come back in the next run
// of the same page's grid (the registry store is what the next run reads), and
// so does the order of columns dragged by their headers.
#include <QMouseEvent>
#include <QWidget>

#include "controls/pellora_grid_ctrl.h"
#include "program_fixture.h"
#include "ui/qt_interop.h"

using namespace windows_test;

namespace
{
class GridLayout : public SkinnedSuite
{
protected:
    void SetUp() override
    {
        parent.CreateEx(0, u"GridLayoutParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 400), nullptr, 0);
    }
    void TearDown() override { parent.DestroyWindow(); }

    void MakeGrid(CPelloraGridCtrl& grid, const std::vector<int>& widths, int id = 77)
    {
        ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 404, 300), &parent, UINT(id)));
        for (std::size_t c = 0; c < widths.size(); ++c)
            grid.InsertColumn(int(c), u"", widths[c]);
        grid.SetColumnWidths(widths);
        grid.AdjustColumnWidths();
    }
    // A press, a move and a release of the left button in the grid, as the user drags.
    static void Drag(CPelloraGridCtrl& grid, CPoint from, CPoint to)
    {
        QWidget* widget = ui_qt::WidgetOf(&grid);
        auto send = [widget](QEvent::Type type, CPoint at, Qt::MouseButtons buttons)
        {
            const QPointF local(at.x, at.y);
            QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    CWnd parent;
};

TEST_F(GridLayout, AWidenedColumnAndTheSortComeBack)
{
    std::vector<int> before;
    {
        CPelloraGridCtrl grid;
        MakeGrid(grid, {100, 200});
        // 404 wide, 4 reserved: 150 and 250.
        ASSERT_EQ(150, grid.GetColumnWidth(0));
        const int header = grid.GetHeaderHeight() / 2;
        Drag(grid, CPoint(150, header), CPoint(210, header)); // the first column's right edge
        // The first column keeps the 60 more it was given; both share what is left.
        EXPECT_EQ((std::vector<int>{160, 200}), grid.GetColumnWidths());
        EXPECT_EQ(180, grid.GetColumnWidth(0));
        EXPECT_EQ(220, grid.GetColumnWidth(1));
        grid.Sort(1, FALSE);
        grid.SaveLayout();
        before = {grid.GetColumnWidth(0), grid.GetColumnWidth(1)};
        grid.DestroyWindow();
    }
    CPelloraGridCtrl again;
    MakeGrid(again, {100, 200});
    EXPECT_EQ(before, (std::vector<int>{again.GetColumnWidth(0), again.GetColumnWidth(1)}));
    EXPECT_EQ(1, again.GetSortColumn());
    EXPECT_FALSE(again.IsSortAscending());

    // Another grid of the page, and a grid whose columns changed, start from their own widths.
    CPelloraGridCtrl other;
    MakeGrid(other, {100, 200}, 78);
    EXPECT_EQ(150, other.GetColumnWidth(0));
    EXPECT_EQ(-1, other.GetSortColumn());
    CPelloraGridCtrl changed;
    MakeGrid(changed, {100, 200, 100}, 77);
    EXPECT_EQ((std::vector<int>{100, 200, 100}), changed.GetColumnWidths());
}
TEST_F(GridLayout, AMovedColumnComesBackInItsPlace)
{
    {
        CPelloraGridCtrl grid;
        MakeGrid(grid, {100, 100, 100}, 79);
        const int plain[] = {0, 1, 2}; // whatever an earlier run left
        ASSERT_TRUE(grid.SetColumnOrderArray(3, plain));
        // 404 wide, 4 reserved: 133 each. The third header dragged to the far left leads.
        const int header = grid.GetHeaderHeight() / 2;
        Drag(grid, CPoint(330, header), CPoint(5, header));
        std::vector<int> order(3);
        grid.GetColumnOrderArray(order.data(), 3);
        EXPECT_EQ((std::vector<int>{2, 0, 1}), order);
        grid.DestroyWindow();
    }
    CPelloraGridCtrl again;
    MakeGrid(again, {100, 100, 100}, 79);
    std::vector<int> order(3);
    again.GetColumnOrderArray(order.data(), 3);
    EXPECT_EQ((std::vector<int>{2, 0, 1}), order);
    EXPECT_EQ(-1, again.GetSortColumn()); // the drag did not sort

    // A grid whose columns changed shows them in their own order.
    CPelloraGridCtrl changed;
    MakeGrid(changed, {100, 100}, 79);
    std::vector<int> two(2);
    changed.GetColumnOrderArray(two.data(), 2);
    EXPECT_EQ((std::vector<int>{0, 1}), two);
}
} // namespace
