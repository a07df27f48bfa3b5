// The skinned grid's cells: button clicks, edited values, progress texts and bars, pictures and the
// delayed picture tooltip.
#include "grid_fixture.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

#include "shell/main_support.h"
#include "temp_dir.h"
#include "ui_render.h"

namespace
{
// Exercises the special cells of the skinned grid by sending mouse and timer messages straight to
// the grid, then reading the parent's recorded messages, the cells' texts or the rendered pixels.
// The grid tests add a row, swap their cells in with ReplaceItem and lay the grid out before using
// a cell's rectangle, since click points and pixel areas come from it. Press and release are
// separate steps so that a test can look at the state between them or release over another cell.
// The progress text tests need no grid and feed the cell numbers and a clock of their own.
void Press(CWnd& wnd, CPoint p)
{
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
}
void Release(CWnd& wnd, CPoint p)
{
    wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}
// The cell's rectangle is in grid coordinates, so the whole grid is rendered first and the cell's
// part is cut out.
QImage CellPixels(CWnd& grid, CBCGPGridItem* item)
{
    const CRect r = item->GetRect();
    return ui_test::RenderWindow(grid).copy(r.left, r.top, r.Width(), r.Height());
}

TEST_F(SkinnedGridTest, ButtonCellReportsOnceOnReleaseWithItsData)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 120});
    // A read-only grid stops editing, yet the button must still answer clicks.
    grid.SetReadOnly(TRUE);
    CBCGPGridRow* row = AddRow(grid, {u"Europe"});
    auto* button = new CButtonItem(u"Install", 42);
    // The test goes on asking this pointer for its rectangle and press state, so the row must hold
    // this very object and not a copy.
    row->ReplaceItem(1, button);
    grid.AdjustLayout();
    // The row selected first, as the press selects it.
    Press(grid, Centre(row->GetItem(0)));
    Release(grid, Centre(row->GetItem(0)));
    // With the row already selected, the selection's look is in both pictures, so a difference
    // during the press can come only from the button.
    const QImage released = CellPixels(grid, button);

    Press(grid, Centre(button));
    EXPECT_TRUE(button->IsPressed());
    EXPECT_TRUE(parent.messages.empty());
    EXPECT_NE(released, CellPixels(grid, button)); // the pressed look shows while the button is down
    Release(grid, Centre(button));
    EXPECT_FALSE(button->IsPressed());
    // Exactly one message, and none before the release: the press alone was checked to send
    // nothing. The button's number, 42, travels in wParam.
    ASSERT_EQ(1u, parent.messages.size());
    EXPECT_EQ(PLM_GRIDBUTTON_CLICKED, parent.messages[0].id);
    EXPECT_EQ(WPARAM(42), parent.messages[0].wParam);
    EXPECT_EQ(LPARAM(0), parent.messages[0].lParam);
    EXPECT_EQ(released, CellPixels(grid, button));

    // Released elsewhere, or disabled: nothing is reported.
    parent.messages.clear();
    Press(grid, Centre(button));
    // Releasing over the neighbour must still clear the pressed state, or the button would stay
    // drawn as down.
    Release(grid, Centre(row->GetItem(0)));
    EXPECT_FALSE(button->IsPressed());
    button->Enable(FALSE);
    Press(grid, Centre(button));
    EXPECT_FALSE(button->IsPressed());
    Release(grid, Centre(button));
    EXPECT_TRUE(parent.messages.empty());
}

TEST_F(SkinnedGridTest, EditedCellReportsTheAcceptedTextAndItsData)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {150, 150});
    CBCGPGridRow* row = AddRow(grid, {});
    auto* combo = new CComboItem(_variant_t(u"Keep"), 7);
    for (const char16_t* option : {u"Keep", u"Update", u"Remove"})
        combo->AddOption(option);
    row->ReplaceItem(0, combo);
    grid.AdjustLayout();

    ASSERT_TRUE(grid.EditItem(combo));
    grid.EndEditItem(FALSE); // cancelled: nothing to report
    EXPECT_TRUE(parent.messages.empty());

    ASSERT_TRUE(grid.EditItem(combo));
    auto* editor = dynamic_cast<CComboBox*>(grid.GetInPlaceWnd());
    ASSERT_NE(nullptr, editor);
    // The list keeps the order in which the options were added, so index 1 is "Update".
    editor->SetCurSel(1);
    EXPECT_TRUE(grid.EndEditItem(TRUE));
    // One message for two edits shows that the cancelled one stayed silent. The text is compared
    // with the copy the parent took during the call.
    ASSERT_EQ(1u, parent.messages.size());
    EXPECT_EQ(PLM_GRIDCOMBO_CHANGED, parent.messages[0].id);
    EXPECT_EQ(u"Update", parent.messages[0].text);
    EXPECT_EQ(LPARAM(7), parent.messages[0].lParam);
    EXPECT_EQ(u"Update", std::u16string(combo->GetLabel().c_str()));

    // A value the cell refuses (text in a number cell) is not reported.
    auto* number = new CComboItem(_variant_t(std::int64_t(3)), 8);
    number->AddOption(u"three");
    row->ReplaceItem(1, number);
    grid.AdjustLayout();
    ASSERT_TRUE(grid.EditItem(number));
    dynamic_cast<CComboBox*>(grid.GetInPlaceWnd())->SetCurSel(0);
    EXPECT_FALSE(grid.EndEditItem(TRUE));
    // The count is still the one left by the accepted edit above.
    EXPECT_EQ(1u, parent.messages.size());
}

// --- progress

std::u16string Size(std::int64_t bytes)
{
    std::u16string out;
    // Expected sizes come from the application's own formatter, so the cases check how the parts
    // are joined and not how a size is written.
    CMainSupport().FormatSize(out, bytes, 0);
    return out;
}

TEST(ProgressCellText, PercentageOrSizesAndRemainingTime)
{
    constexpr std::int64_t MB = 1024 * 1024;
    const std::u16string sizes = Size(MB) + u" / " + Size(4 * MB);
    // Percentages are cut, not rounded: 9999 of 10000 is 99.99 and shows 99%, so 100% waits for
    // the last byte. Times split into hours, minutes and seconds: 3725 = 3600 + 2 * 60 + 5 gives
    // 1:02:05. A negative time is shown as zero.
    struct Case
    {
        std::int64_t done, total;
        int mode, remaining;
        std::u16string expected;
    } cases[] = {
        {2500, 10000, CProgressItem::kPercentUnder, 0, u"25%"},
        {2500, 10000, CProgressItem::kPercentBeside, 0, u"25%"},
        {9999, 10000, CProgressItem::kPercentUnder, 0, u"99%"},
        {5000000000LL * 3, 5000000000LL * 4, CProgressItem::kPercentUnder, 0, u"75%"}, // 64-bit products
        {5, 0, CProgressItem::kPercentUnder, 0, u"0%"},                                // no total
        {MB, 4 * MB, CProgressItem::kSizesAndTime, 90, sizes + u" (0:01:30)"},
        {MB, 4 * MB, CProgressItem::kSizesAndTime, 3725, sizes + u" (1:02:05)"},
        {MB, 4 * MB, CProgressItem::kSizesAndTime, -1, sizes + u" (0:00:00)"}, // no estimate yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected,
                  std::u16string(CProgressItem::FormatText(c.done, c.total, c.mode, c.remaining).c_str()));
    // Guards the helper itself: if it returned an empty text, the expectations built from it would
    // be hollow.
    EXPECT_NE(std::u16string::npos, Size(MB).find(u"1.0"));
}

// A clock set by hand makes the estimate exact. The item takes a plain function pointer, which
// cannot carry state, so the time is a global.
std::uint32_t g_ticks = 0;
std::uint32_t Ticks()
{
    return g_ticks;
}

TEST(ProgressCellText, RemainingTimeComesFromTheProgressFed)
{
    constexpr std::int64_t MB = 1024 * 1024;
    g_ticks = 0;
    CProgressItem item(0, 10000, CProgressItem::kSizesAndTime, &Ticks);
    // Replaces the total of 10000 given to the constructor; the estimate and the text must use the
    // new one.
    item.SetTotal(4 * MB);
    // The first value is the starting point, not progress made. Only the later half megabyte
    // counts as 15 s of work; counting from zero would give 1 MB in 15 s and 45 s for the
    // remaining 3 MB instead of 90.
    item.SetProgress(MB / 2);
    g_ticks = 15000;
    item.SetProgress(MB);
    // An eighth took 15 s, so three quarters take 90 s.
    EXPECT_EQ(Size(MB) + u" / " + Size(4 * MB) + u" (0:01:30)", std::u16string(item.GetText().c_str()));
    EXPECT_EQ(MB, item.GetDone());
}

// Records the progress bars the cells ask the visual manager to draw.
class BarRecorder : public CBCGPVisualManager
{
    // The manager is created from its runtime class, so the test holds no instance and the records
    // are kept in static storage.
    DECLARE_DYNCREATE(BarRecorder)
public:
    struct Bar
    {
        CRect bar, chunk;
    };
    static std::vector<Bar>& Bars()
    {
        static std::vector<Bar> bars;
        return bars;
    }
    void OnDrawRibbonProgressBar(CDC* dc, CBCGPRibbonProgressBar* p, CRect bar, CRect chunk,
                                 BOOL infinity) override
    {
        EXPECT_FALSE(infinity);
        Bars().push_back({bar, chunk});
        // The base class still draws, because the test later searches the rendered picture for
        // text next to real bars.
        CBCGPVisualManager::OnDrawRibbonProgressBar(dc, p, bar, chunk, infinity);
    }
};
IMPLEMENT_DYNCREATE(BarRecorder, CBCGPVisualManager)

TEST_F(SkinnedGridTest, ProgressBarFillsItsShareAndLeavesRoomForTheText)
{
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(BarRecorder));
    CPelloraGridCtrl grid;
    MakeGrid(grid, {204, 14});
    struct Case
    {
        std::int64_t done, total;
        int mode;
    } cases[] = {{2500, 10000, CProgressItem::kPercentUnder},
                 {2500, 10000, CProgressItem::kPercentBeside},
                 {0, 0, CProgressItem::kPercentUnder},
                 {20000, 10000, CProgressItem::kPercentUnder}};
    std::vector<CProgressItem*> cells;
    for (const Case& c : cases)
    {
        CBCGPGridRow* row = AddRow(grid, {});
        cells.push_back(new CProgressItem(c.done, c.total, c.mode));
        row->ReplaceItem(0, cells.back());
        // A bar of 10 pixels or less is left out: only the text shows.
        row->ReplaceItem(1, new CProgressItem(c.done, c.total, c.mode));
    }
    grid.AdjustLayout();
    // The records outlive any one drawing, so they are emptied just before the one that counts.
    BarRecorder::Bars().clear();
    const QImage drawn = ui_test::RenderWindow(grid);
    // Put back before the first assertion that could end the test, so that later tests do not draw
    // through the recorder.
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CBCGPVisualManager));

    // Four rows of two cells give only four bars, so the narrow column drew none, and entry i
    // belongs to the wide cell of row i.
    ASSERT_EQ(4u, BarRecorder::Bars().size());
    for (std::size_t i = 0; i < 4; ++i)
    {
        const CRect cell = cells[i]->GetRect();
        const BarRecorder::Bar& b = BarRecorder::Bars()[i];
        EXPECT_TRUE(b.bar.left >= cell.left && b.bar.right <= cell.right && b.bar.top >= cell.top &&
                    b.bar.bottom <= cell.bottom);
        // The filled part starts at the bar's left edge and has its full height; only its width
        // depends on the progress.
        EXPECT_EQ(b.bar.left, b.chunk.left);
        EXPECT_EQ(b.bar.top, b.chunk.top);
        EXPECT_EQ(b.bar.bottom, b.chunk.bottom);
    }
    const auto& bars = BarRecorder::Bars();
    // Under the bar: the text takes the bottom; beside it: the text takes the left.
    EXPECT_EQ(cells[0]->GetRect().left + 2, bars[0].bar.left);
    EXPECT_LT(bars[0].bar.bottom, cells[0]->GetRect().bottom - 6);
    // 2500 of 10000 is a quarter, in whole pixels: a bar 200 wide would be filled for 50.
    EXPECT_EQ(bars[0].bar.Width() / 4, bars[0].chunk.Width());
    EXPECT_GT(bars[1].bar.left, cells[1]->GetRect().left + 10);
    EXPECT_EQ(bars[1].bar.Width() / 4, bars[1].chunk.Width());
    EXPECT_EQ(0, bars[2].chunk.Width());                   // no total: an empty bar
    EXPECT_EQ(bars[3].bar.Width(), bars[3].chunk.Width()); // beyond the total: full, never past the bar
    // A percentage under its bar never touches it, and keeps 4 pixels inside the cell's right edge.
    for (std::size_t i : {0u, 2u, 3u})
    {
        SCOPED_TRACE(i);
        const CRect cell = cells[i]->GetRect();
        // Both start at the value that means nothing was found, and the scan moves them outwards
        // to the text's edges.
        int top = cell.bottom, right = cell.left; // of the text's dark grey pixels
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
            {
                const QColor c = drawn.pixelColor(x, y);
                // Dark, with red and blue close together, means grey text; the limits leave out
                // light background and clearly coloured bar pixels.
                if (c.red() < 160 && std::abs(c.red() - c.blue()) < 40)
                {
                    top = std::min(top, y);
                    // One past the pixel, so that it compares directly with the cell's right edge,
                    // which is exclusive.
                    right = std::max(right, x + 1);
                }
            }
        // Had no text pixel been found, the two checks below would pass on the starting values
        // alone.
        ASSERT_LT(top, cell.bottom);
        EXPECT_GT(top, bars[i].bar.bottom);
        EXPECT_LE(right, cell.right - 4);
    }
}

// --- pictures and their tooltip

class PictureTest : public SkinnedGridTest
{
protected:
    // A strip of three 16 x 16 frames: red, green, blue.
    CString MakeStrip()
    {
        QImage image(48, 16, QImage::Format_ARGB32);
        // Red fills the whole strip first; the loop then overwrites columns 16 to 31 with green
        // and 32 to 47 with blue.
        image.fill(Qt::red);
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 48; ++x)
                image.setPixel(x, y, x < 32 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
        const std::string path = (dir.Path() / "strip.png").string();
        image.save(QString::fromStdString(path), "PNG");
        return CString(std::u16string(path.begin(), path.end()).c_str());
    }
    // Lives as long as the test, so the picture file is there while cells load it.
    TempDir dir;
};

TEST_F(PictureTest, PictureCellShowsItsFrameCentred)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 100});
    CBCGPGridRow* row = AddRow(grid, {});
    // Three frames in a 48 pixel strip make each 16 wide, and index 2 picks the last one, blue.
    auto* picture = new CImageItem(3, MakeStrip(), 2);
    // A file that cannot be loaded leaves an invalid strip, and the grid must still render with
    // such a cell in it.
    auto* broken = new CImageItem(0, u"no-such-picture.png", 0);
    row->ReplaceItem(0, picture);
    row->ReplaceItem(1, broken);
    EXPECT_EQ(CSize(16, 16), picture->GetStrip().GetImageSize());
    EXPECT_FALSE(broken->GetStrip().IsValid());
    grid.AdjustLayout();
    const QImage shown = ui_test::RenderWindow(grid);
    const CPoint c = Centre(picture);
    // The alpha bits are forced on because qRgb sets them and the rendered picture may not.
    EXPECT_EQ(qRgb(0, 0, 255), shown.pixel(c.x, c.y) | 0xFF000000);
    // Ten pixels from the centre is past the frame's half width of 8, so the frame is neither
    // stretched nor repeated.
    EXPECT_NE(qRgb(0, 0, 255), shown.pixel(c.x + 10, c.y) | 0xFF000000);
}

TEST_F(PictureTest, TooltipShowsOnceAfterTheDelayOnTheSameCell)
{
    CPelloraGridCtrl grid;
    MakeGrid(grid, {100, 100, 100});
    CBCGPGridRow* row = AddRow(grid, {u"", u"plain"});
    auto* picture = new CImageItem(3, MakeStrip(), 0);
    picture->SetValue(_variant_t(u"Map of Europe"), FALSE);
    auto* numbered = new CImageItem(3, MakeStrip(), 1);
    numbered->SetValue(_variant_t(std::int64_t(5)), FALSE);
    row->ReplaceItem(0, picture);
    row->ReplaceItem(2, numbered);
    grid.AdjustLayout();
    ui_test::RenderWindow(grid); // the pictures ask for tooltips once painted
    auto hover = [&](CBCGPGridItem* item)
    {
        // The real cursor moves along with the message, so code that asks for the cursor's
        // position and code that reads the message agree on the cell.
        MoveCursorTo(grid, Centre(item));
        grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Centre(item).x, Centre(item).y));
    };

    hover(picture);
    EXPECT_EQ(picture, grid.GetHoverItem());
    EXPECT_TRUE(grid.GetLastToolTip().IsEmpty());
    // Leaving before the delay ends it; the expiry then arms nothing.
    hover(row->GetItem(1));
    EXPECT_EQ(nullptr, grid.GetHoverItem());
    // The expiry is sent by hand, which tests a late timer without waiting for one.
    grid.SendMessage(WM_TIMER, CPelloraGridCtrl::kTooltipTimer);
    EXPECT_FALSE(grid.IsTooltipArmed());
    EXPECT_TRUE(grid.GetLastToolTip().IsEmpty());

    // Back on the picture the delay starts again; other timers do nothing.
    hover(picture);
    EXPECT_EQ(picture, grid.GetHoverItem());
    grid.SendMessage(WM_TIMER, 4711);
    EXPECT_TRUE(grid.GetLastToolTip().IsEmpty());
    // Here the grid's own timer has to fire; no expiry is sent.
    ASSERT_TRUE(RunUntil([&] { return !grid.GetLastToolTip().IsEmpty(); }));
    EXPECT_EQ(u"Map of Europe", std::u16string(grid.GetLastToolTip().c_str()));
    EXPECT_FALSE(grid.IsTooltipArmed()); // shown once
    // Asking again on the same cell gives nothing, since showing the tooltip used up the arming.
    EXPECT_TRUE(grid.TrackToolTip(Centre(picture)).IsEmpty());

    // A value that is not text shows no tooltip, even after the delay.
    hover(numbered);
    grid.SendMessage(WM_TIMER, CPelloraGridCtrl::kTooltipTimer);
    // Also shows that the earlier "Map of Europe" is no longer kept as the last tooltip.
    EXPECT_TRUE(grid.GetLastToolTip().IsEmpty());
    EXPECT_FALSE(grid.IsTooltipArmed());
}
} // namespace
