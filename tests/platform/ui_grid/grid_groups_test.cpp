// Groups with their buttons and collapse, and drop-down cells reporting the choice.
#include "grid_fixture.h"

#include <QComboBox>

namespace
{
// Groups by the first column with a caption of its own; "Others" last, the rest in text order.
class GroupGrid : public CBCGPGridCtrl
{
public:
    // Button id and caption of each group button click, in order of arrival.
    std::vector<std::pair<int, CString>> buttonClicks;
    // Row data and chosen text of each drop-down choice.
    std::vector<std::pair<DWORD_PTR, CString>> choices;

    int CompareGroup(const CBCGPGridRow* a, const CBCGPGridRow* b, int column) override
    {
        const CString x = a->GetItem(column)->GetValue().GetString();
        const CString y = b->GetItem(column)->GetValue().GetString();
        const bool xo = x.Compare(u"Others") == 0, yo = y.Compare(u"Others") == 0;
        // Exactly one side is "Others" and goes last: "Others" against "Europe" gives 1, the
        // reverse -1. Two "Others" fall through and compare equal, which keeps them in one group.
        if (xo != yo)
            return xo ? 1 : -1;
        const int c = x.Compare(y.c_str());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    CString GetGroupName(int column, CBCGPGridItem* item) override
    {
        return CString(u"Group ") + item->GetLabel();
    }
    void GroupButtonClicked(int id, const CString& caption) override
    {
        buttonClicks.emplace_back(id, caption);
    }
    void RowButtonClicked(DWORD_PTR data, const CString& value) override
    {
        choices.emplace_back(data, value);
    }
    void SetRowSizes() override { m_nLargeRowHeight = 2 * GetLargeRowHeight(); }
};

// Reads the captions by group index, so the result shows the order of the groups as well as their
// names.
std::vector<std::u16string> GroupCaptions(CBCGPGridCtrl& grid)
{
    std::vector<std::u16string> out;
    for (int i = 0; i < grid.GetGroupRowCount(); ++i)
        out.emplace_back(grid.GetGroupRow(i)->GetName().c_str());
    return out;
}

class GroupTest : public GridTest
{
protected:
    void SetUp() override
    {
        // The parent window must exist first, since MakeGrid creates the grid as its child.
        GridTest::SetUp();
        MakeGrid(grid, {u"Region", u"Name", u"After"});
        // Groups by Region, while the sort column below orders rows by Name. Rows go in
        // deliberately out of both orders, and "After" gets no text until a test needs it.
        grid.InsertGroupColumn(0, 0);
        grid.SetSortColumn(1);
        AddTextRow(grid, {u"Others", u"misc"}, 1);
        AddTextRow(grid, {u"Europe", u"France"}, 2);
        AddTextRow(grid, {u"Asia", u"Japan"}, 3);
        AddTextRow(grid, {u"Europe", u"Austria"}, 4);
        grid.AdjustLayout();
    }
    GroupGrid grid;
};
} // namespace

TEST_F(GroupTest, RowsFallIntoGroupsInTheOrderOfTheHook)
{
    EXPECT_EQ((std::vector<std::u16string>{u"Group Asia", u"Group Europe", u"Group Others"}),
              GroupCaptions(grid));
    CBCGPGridRow* europe = grid.GetGroupRow(1);
    ASSERT_TRUE(europe->IsGroup());
    ASSERT_EQ(2, europe->GetSubItemsCount());
    // Inside a group the sort column orders the rows.
    EXPECT_EQ(4u, europe->GetSubItem(0)->GetData());
    EXPECT_EQ(2u, europe->GetSubItem(1)->GetData());
    EXPECT_EQ(europe, grid.FindRowByData(2)->GetParent());
    // Three group rows and four data rows.
    EXPECT_EQ(7, grid.GetVisibleRowCount());
    // Group rows are twice as high, as the row-size hook asks.
    EXPECT_EQ(2 * grid.GetRowHeight(), europe->GetRect().Height());
}

TEST_F(GroupTest, GroupButtonRendersAndItsClickReachesTheOwner)
{
    CBCGPGridRow* europe = grid.GetGroupRow(1);
    europe->SetGroupButton(u"Install all", 42, RGB(75, 175, 110));
    grid.AdjustLayout();
    // The button keeps its place across a relayout that makes the group rows again.
    europe = grid.GetGroupRow(1);
    ASSERT_TRUE(europe->HasGroupButton());
    const QImage shot = Render(grid, "grid_groups");
    const CRect button = europe->GetGroupButtonRect();
    ASSERT_FALSE(button.IsRectEmpty());
    // Sampled near the corner, since the caption's pixels could be hit at the centre.
    EXPECT_EQ(QColor(75, 175, 110), shot.pixelColor(button.left + 6, button.top + 4));
    Click(grid, button.CenterPoint());
    ASSERT_EQ(1u, grid.buttonClicks.size());
    EXPECT_EQ(42, grid.buttonClicks[0].first);
    EXPECT_EQ(0, grid.buttonClicks[0].second.Compare(u"Install all"));
    // Pressed on the button and released off it: no click.
    const CPoint c = button.CenterPoint();
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, c.y));
    EXPECT_EQ(1u, grid.buttonClicks.size());
}

TEST_F(GroupTest, GroupsCollapseByClickAndAllAtOnceAndStaySoAcrossRelayout)
{
    CBCGPGridRow* europe = grid.GetGroupRow(1);
    Click(grid, CPoint(europe->GetRect().left + 8, europe->GetRect().CenterPoint().y));
    EXPECT_FALSE(grid.GetGroupRow(1)->IsExpanded());
    // Collapsing Europe hides its two rows: 7 - 2 = 5.
    EXPECT_EQ(5, grid.GetVisibleRowCount());
    AddTextRow(grid, {u"Asia", u"Korea"}, 5);
    grid.AdjustLayout();
    EXPECT_FALSE(grid.GetGroupRow(1)->IsExpanded());
    // Korea joins Asia, which is still open, so one more row shows while Europe stays shut.
    EXPECT_EQ(6, grid.GetVisibleRowCount());
    grid.ExpandAll(FALSE);
    // Only the three group rows are left; expanding everything then shows 3 + 5 = 8.
    EXPECT_EQ(3, grid.GetVisibleRowCount());
    grid.ExpandAll(TRUE);
    EXPECT_EQ(8, grid.GetVisibleRowCount());
    // A selected group row stays selected when the groups are made again.
    grid.SetCurSel(grid.GetGroupRow(2));
    grid.AdjustLayout();
    // Compared by caption, because the row object from before the relayout may be gone.
    ASSERT_NE(nullptr, grid.GetCurSel());
    EXPECT_EQ(0, grid.GetCurSel()->GetName().Compare(u"Group Others"));
}

TEST_F(GroupTest, DropDownCellReportsTheChoice)
{
    CBCGPGridRow* row = grid.FindRowByData(3);
    auto* after = new CBCGPGridItem(_variant_t(u"Keep"), 3);
    EXPECT_TRUE(after->AddOption(u"Keep"));
    EXPECT_TRUE(after->AddOption(u"Update"));
    EXPECT_FALSE(after->AddOption(u"Keep")); // unique insertion
    // The test goes on using the pointer to read the value and match the notification, so the row
    // has to hold this very item, not a copy.
    row->ReplaceItem(2, after);
    row->GetItem(1)->AllowEdit(FALSE);
    grid.AdjustLayout();

    // A cell that may not be edited opens nothing.
    Click(grid, row->GetItem(1)->GetRect().CenterPoint());
    EXPECT_EQ(nullptr, grid.GetInPlaceWnd());

    Click(grid, after->GetRect().CenterPoint());
    auto* combo = qobject_cast<QComboBox*>(ui_qt::WidgetOf(grid.GetInPlaceWnd()));
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(2, combo->count());
    EXPECT_EQ(0, combo->currentIndex());
    // No events run between hiding the list and the choice. Hiding alone ends the editing once the
    // loop runs, as the second half of this test shows, so the choice must come first.
    combo->hidePopup();
    combo->setCurrentIndex(1);
    // Changing the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it itself.
    emit combo->activated(1);
    ASSERT_EQ(1u, grid.choices.size());
    EXPECT_EQ(3u, grid.choices[0].first);
    EXPECT_EQ(0, grid.choices[0].second.Compare(u"Update"));
    EXPECT_EQ(0, after->GetValue().GetString().Compare(u"Update"));
    // One choice is reported twice over: to the grid's own hook with the row's data, and to the
    // parent as an item change.
    ASSERT_EQ(1u, parent.itemChanges.size());
    EXPECT_EQ(after, parent.itemChanges[0].item);
    EXPECT_EQ(nullptr, grid.GetInPlaceWnd());
    // The grid lets go of the editor at once, but its window may outlast the combo's own signal
    // and goes only when the loop runs.
    EXPECT_TRUE(RunUntil([&] { return grid.GetWindow(GW_CHILD) == nullptr; }));

    // A list closed without a choice ends the editing and changes nothing.
    Click(grid, after->GetRect().CenterPoint());
    // The second click makes a new editor; the earlier combo pointer must not be used again.
    combo = qobject_cast<QComboBox*>(ui_qt::WidgetOf(grid.GetInPlaceWnd()));
    ASSERT_NE(nullptr, combo);
    combo->hidePopup();
    EXPECT_TRUE(RunUntil([&] { return grid.GetInPlaceWnd() == nullptr; }));
    EXPECT_EQ(1u, grid.choices.size());
    EXPECT_EQ(0, after->GetValue().GetString().Compare(u"Update"));

    // A read-only grid opens no editor.
    grid.SetReadOnly(TRUE);
    // The same cell opened an editor before, so only the read-only setting can account for the
    // refusal.
    Click(grid, after->GetRect().CenterPoint());
    EXPECT_EQ(nullptr, grid.GetInPlaceWnd());
}
