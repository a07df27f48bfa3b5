// The install progress page and the retry popup on real windows: result rows
// updated in place, a finished progress row turning into a check mark, the
// details fold, bar calls for other items refused; both saved as PNGs.
#include <QImage>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "../pages_install_progress/install_progress_fixture.h"
#include "../pages_windows/program_fixture.h"
#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "controls/skin_values.h"
#include "pages/framework/item_resizer.h"
#include "pages/install_progress/install_progress_view.h"
#include "pages/install_progress/popup_retry.h"
#include "pages/install_progress/space_info_bar.h"
#include "shell/main_frame.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// Runs the test's steps on the first drain of the page's queue.
class SCRIPTED_PAGE : public InstallProgressControl
{
public:
    using InstallProgressControl::InstallProgressControl;
    // The step is taken out of the member before it is called. A step that pumps messages itself,
    // as these do with Drain(), can come back into ProcessEvents and then finds nothing left to
    // run.
    std::function<void()> step;
    void ProcessEvents() override
    {
        // The base class handles its queue first, so the step meets a page whose waiting events
        // are already worked off.
        InstallProgressControl::ProcessEvents();
        if (auto s = std::exchange(step, nullptr))
            s();
    }
};

// The same one-shot hook for the retry popup: DoModal pumps, the first ProcessEvents runs the
// step, and the step's own command closes the popup.
class SCRIPTED_RETRY : public PopupRetryControl
{
public:
    using PopupRetryControl::PopupRetryControl;
    std::function<void()> step;
    void ProcessEvents() override
    {
        PopupRetryControl::ProcessEvents();
        if (auto s = std::exchange(step, nullptr))
            s();
    }
};

class InstallProgressWindow : public SkinnedSuite
{
protected:
    // The countdown is kept by the class and not by one popup, so it outlives each test. The reset
    // makes the 10 seconds expected below independent of the order the tests run in.
    void SetUp() override { PopupRetryControl::ResetCountdown(); }

    // Builds one report by value; the tests pass a heap copy to OnInstallError. Handle and step
    // code are what tie two reports to one row, while done and total decide between progress bar
    // and check mark.
    static INSTALL_STEP_REPORT Step(uint32_t handle, uint32_t code, const ZEVSTATUS& status, uint64_t done,
                                    uint64_t total, const char16_t* name)
    {
        INSTALL_STEP_REPORT r;
        r.handle = handle;
        r.stepCode = code;
        r.targetKind = 4;
        r.status = status;
        r.current = UINT64_PAIR::From(done);
        r.total = UINT64_PAIR::From(total);
        r.name = WSTRING(name);
        return r;
    }
    static int Height(CWnd& wnd)
    {
        CRect r;
        wnd.GetWindowRect(&r);
        return r.Height();
    }
    // Goes through screen coordinates, so the result is relative to the parent's client area and
    // does not change when the parent itself moves.
    static int Top(CWnd& parent, CWnd& child)
    {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r.top;
    }

    // Part of the fixture, so each test gets a fresh record of calls, and the port outlives the
    // page or popup whose control holds its address.
    TEST_PROGRESS_PORT port;
};

TEST_F(InstallProgressWindow, RowsUpdateInPlaceAndDetailsFoldOutBelow)
{
    port.startResult = 1000;
    CInstallProgressView page(nullptr);
    auto* control = new SCRIPTED_PAGE(page.GetView(), &port);
    CPelloraGridCtrl& grid = page.GetGrid();
    // Runs inside DoModal below, so the locals it captures by reference are still alive. The IDOK
    // command at its end is what lets DoModal return.
    control->step = [&]
    {
        // 40 of 100 is unfinished, so column 2 must hold a progress item.
        control->OnInstallError(
            new INSTALL_STEP_REPORT(Step(7, 4, ZEVSTATUS_FromTransferResult(0), 40, 100, u"Europe")));
        ASSERT_EQ(grid.GetRowCount(), 1);
        EXPECT_NE(dynamic_cast<CProgressItem*>(grid.GetRow(0)->GetItem(2)), nullptr);
        // Same handle 7 and same step code, now 100 of 100: no row is added, and the cell's item
        // is exchanged for one of another class. That is why the cell is fetched from the grid
        // again for each check.
        control->OnInstallError(
            new INSTALL_STEP_REPORT(Step(7, 4, ZEVSTATUS_FromTransferResult(0), 100, 100, u"Europe")));
        ASSERT_EQ(grid.GetRowCount(), 1); // the same step: the same row
        EXPECT_EQ(dynamic_cast<CProgressItem*>(grid.GetRow(0)->GetItem(2)), nullptr); // now the check mark
        EXPECT_NE(dynamic_cast<CImageItem*>(grid.GetRow(0)->GetItem(2)), nullptr);
        // A new handle with the same step code gets a row of its own.
        control->OnInstallError(
            new INSTALL_STEP_REPORT(Step(8, 4, ZEVSTATUS_FromTransferResult(108), 0, 300, u"Alps")));
        EXPECT_EQ(grid.GetRowCount(), 2);

        DATA_PROGRESS p;
        p.SetOperationText(u"Downloading");
        p.SetFileName(u"alps.img");
        p.curr_completed = UINT64_PAIR::From(150);
        p.itemTotal = UINT64_PAIR::From(300);
        // A copy goes to the control, as with the step reports. The overall bar has no range until
        // data progress arrives, so a maximum above zero shows that the 150 of 300 reached it.
        control->OnDataProgress(new DATA_PROGRESS(p));
        EXPECT_GT(page.GetOverallBar().GetScaledMax(), 0);

        // A message that opens with a line break is centred, any other flush left.
        auto* message = dynamic_cast<CPelloraLabel*>(page.GetDlgItem(CInstallProgressView::IDC_MESSAGE));
        ASSERT_NE(message, nullptr);
        // The first text comes again at the end to prove that the format also goes back from 1 to
        // 0, and does not stay centred once a line break was seen.
        for (auto [text, format] : {std::pair{u"Copying", 0}, {u"\nAll done", 1}, {u"Copying", 0}})
        {
            page.GetView()->SetItemText(CInstallProgressView::IDC_MESSAGE, text);
            EXPECT_EQ(message->GetTextRenderer()->GetDrawFormat(), format);
        }

        {
            // The capture lives only in this block, so the single entry counted is the one
            // ShowProgress raises for the foreign id.
            ASSERTION_CAPTURE capture;
            page.GetView()->ShowProgress(4711); // not a bar of this page
            EXPECT_EQ(capture.Entries().size(), 1u);
        }

        // Both values are taken before the fold opens. The page must grow by exactly
        // kDetailsHeight while the grid's top stays put, which together mean that the new space
        // lies below.
        const int folded = Height(page);
        const int gridTop = Top(page, grid);
        page.ToggleDetails();
        EXPECT_TRUE(page.AreDetailsShown());
        EXPECT_EQ(Height(page), folded + CInstallProgressView::kDetailsHeight);
        EXPECT_EQ(Top(page, grid), gridTop);
        EXPECT_TRUE(page.GetDlgItem(CInstallProgressView::IDC_ONLY_ERRORS)->IsWindowVisible());
        // Lets the pending layout and paint messages through before the picture is taken.
        Drain();
        EXPECT_FALSE(ui_test::RenderWindowToPng(page, "install_progress_details").empty());
        page.ToggleDetails();
        EXPECT_EQ(Height(page), folded);
        EXPECT_FALSE(page.GetDlgItem(CInstallProgressView::IDC_ONLY_ERRORS)->IsWindowVisible());

        control->OnInstallDone(ZEVSTATUS_FromTransferResult(108));
        Drain();
        EXPECT_FALSE(ui_test::RenderWindowToPng(page, "install_progress_end").empty());
        control->OnCommand(IDOK, 0);
    };
    // The 1 is the result of the IDOK command sent once OnInstallDone had reported the end.
    EXPECT_EQ(page.DoModal(), 1);
    // The step never asks for the start, so this call came from the page itself.
    EXPECT_TRUE(port.Called("StartInstall()"));
}

TEST_F(InstallProgressWindow, TheRetryPopupCountsDownAndAnswersYes)
{
    CPopupRetry popup(nullptr);
    auto* control = new SCRIPTED_RETRY(popup.GetView(), &port);
    control->step = [&]
    {
        CString text;
        popup.GetDlgItem(CPopupRetry::IDC_COUNTDOWN)->GetWindowText(text);
        // Looks for the number only, so the wording around it may change with the language. Find
        // gives -1 when the text is absent.
        EXPECT_NE(text.Find(u"10"), -1);
        EXPECT_FALSE(ui_test::RenderWindowToPng(popup, "retry_popup").empty());
        // Its title on the band, both texts centred on the popup's middle.
        EXPECT_GT(popup.GetTitleBand(), 0);
        const QImage drawn = ui_test::RenderWindow(popup);
        CRect client;
        popup.GetClientRect(&client);
        for (int id : {CPopupRetry::IDC_QUESTION, CPopupRetry::IDC_COUNTDOWN})
        {
            SCOPED_TRACE(id);
            const CRect box = RectInParent(popup.GetDlgItem(id), &popup);
            // The limits start crossed over, so the first dark pixel sets both. If none is found,
            // left stays at the box's right edge and the ASSERT_LT below stops the test before a
            // meaningless middle is compared.
            int left = box.right, right = box.left; // of the text's dark pixels
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    if (qGray(drawn.pixel(x, y)) < 128)
                    {
                        left = std::min(left, x);
                        // One past the pixel, which makes right exclusive like a CRect's. Dark
                        // pixels from 70 to 169 give 70 and 170, so the middle is 120.
                        right = std::max(right, x + 1);
                    }
            ASSERT_LT(left, right);
            // Two pixels of play, since glyphs seldom fill their advance evenly and the halves are
            // rounded down.
            EXPECT_NEAR((left + right) / 2, client.CenterPoint().x, 2);
        }
        control->OnCommand(CPopupRetry::IDC_YES, 0);
    };
    EXPECT_EQ(popup.DoModal(), 4);
    EXPECT_EQ(PopupRetryControl::GetCountdownStart(), 10);
}

} // namespace

namespace
{

// Keeps the texts the storage bar reports.
class SIZE_TEXT_PARENT : public CWnd
{
public:
    std::vector<std::u16string> texts;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message carries a pointer to the text in wParam. A null pointer is left to the base
        // class, so the dereference below is reached only with a text.
        if (message == PLM_UPDATESIZEINFO && wParam != 0)
        {
            // Stores a copy, so the list does not depend on how long the sender keeps its string.
            texts.push_back(*reinterpret_cast<const std::u16string*>(wParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(InstallProgressWindow, TheStorageBarReportsThePartUnderTheMouse)
{
    SIZE_TEXT_PARENT parent;
    ASSERT_TRUE(
        parent.CreateEx(0, u"StorageBarTest", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 60), nullptr, 0));
    CSpaceInfoBar bar;
    ASSERT_TRUE(bar.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, CRect(10, 10, 410, 40),
                           &parent, 1277));
    SPACE_BAR_TEXTS texts;
    // Keys come back unchanged and sizes as bare digits, so the expected texts can be written out
    // without a language pack or rounding: 200 bytes read as "200".
    texts.translate = [](const std::u16string& key) { return key; };
    texts.formatSize = [](int64_t bytes)
    {
        std::string digits = std::to_string(bytes);
        return std::u16string(digits.begin(), digits.end());
    };
    bar.SetTexts(texts);
    // The figures agree with each other: 100 reserved and 1100 after the install make 1200, which
    // is 200 more than the total of 1000.
    INSTALL_SIZE_INFO summary;
    summary.m_totalSpace = 1000;
    summary.m_reservedSpace = 100;
    summary.m_currentContentSize = 400;
    summary.m_contentSizeAfterInstall = 1100;
    summary.m_additionalSpaceNeeded = 200;
    summary.m_notFit = true;
    bar.SetSpaceSummary(summary);
    // The summary alone brings the first text, before any mouse message.
    ASSERT_EQ(parent.texts.size(), 1u);
    EXPECT_EQ(parent.texts.back(),
              u"Move your mouse over the storage bar to get more detailed size information.");

    // The first movement starts tracking; the next ones report.
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(parent.texts.size(), 1u);
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(parent.texts.back(), u"Reserved or indelible: 100");
    // The bar is 400 pixels wide and its last 50 are the overflow zone, so 380 lies in that zone.
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(380, 10));
    EXPECT_EQ(parent.texts.back(), u"Please free up 200 storage space on your device!");
    // Mouse positions are relative to the bar, so 500 is beyond its width of 400.
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 10)); // left the bar
    EXPECT_EQ(parent.texts.back(),
              u"To get more information, move the mouse over the storage space indicator bar.");
    Drain();
    EXPECT_FALSE(ui_test::RenderWindowToPng(parent, "storage_bar_no_fit").empty());
}

} // namespace

namespace
{

// The bar's one-pixel frame as drawn: its left edge, the middle of its top edge and its right edge (the
// overflow zone's 50 pixels lie beyond it).
std::vector<QColor> FramePixels(CSpaceInfoBar& bar)
{
    // The summary was set just before; its repaint has to be done before the frame is read.
    Drain();
    const QImage shot = ui_test::RenderWindow(bar);
    CRect client;
    bar.GetClientRect(&client);
    // The picture may have more pixels than the client area on a scaled display, so positions are
    // given in client pixels and multiplied up.
    const qreal scale = qreal(shot.width()) / client.Width();
    // For the 400 pixel bar this is 400 - 50 - 1 = 349, the last column before the overflow zone.
    const int right = client.Width() - SPACE_BAR_LAYOUT::kOverflowWidth - 1;
    const auto at = [&](int x, int y) { return shot.pixelColor(int(x * scale), int(y * scale)); };
    return {at(0, client.Height() / 2), at(right / 2, 0), at(right, client.Height() / 2)};
}

TEST_F(InstallProgressWindow, TheStorageBarKeepsTheSkinsFrameWhileItsSpaceIsWorkedOutAndAfter)
{
    CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, u"StorageBarFrame", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 60), nullptr, 0));
    CSpaceInfoBar bar;
    ASSERT_TRUE(bar.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, CRect(10, 10, 410, 30),
                           &parent, 1277));
    // Black is only the fallback for a skin without this entry; the comparison below therefore
    // also proves that the entry was found.
    const COLORREF skin = SkinColor("spaceinfo_frame", RGB(0, 0, 0));
    const QColor frame(GetRValue(skin), GetGValue(skin), GetBValue(skin));
    // The default skin's panel border, as every framed panel of the look has it.
    EXPECT_EQ(frame, QColor(0xD5, 0xDB, 0xE1));

    bar.SetSpaceSummary(INSTALL_SIZE_INFO{}); // the total is not known yet
    for (const QColor& pixel : FramePixels(bar))
        EXPECT_EQ(pixel, frame) << pixel.name().toStdString();
    EXPECT_FALSE(ui_test::RenderWindowToPng(parent, "storage_bar_working_out").empty());

    // 300 reserved and 500 after the install stay within 1000, so this summary needs no overflow
    // zone.
    INSTALL_SIZE_INFO summary;
    summary.m_totalSpace = 1000;
    summary.m_reservedSpace = 300;
    summary.m_currentContentSize = 400;
    summary.m_contentSizeAfterInstall = 500;
    bar.SetSpaceSummary(summary);
    for (const QColor& pixel : FramePixels(bar))
        EXPECT_EQ(pixel, frame) << pixel.name().toStdString();
    EXPECT_FALSE(ui_test::RenderWindowToPng(parent, "storage_bar_known").empty());
}

} // namespace
