// The import popup and its progress popup as real modal windows on a
// scripted back end: the files grouped by folder with their check boxes and
// the space text, Import pressable only with a file checked, the battery
// page, and the progress from the first step to OK; saved as PNGs.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "../pages_windows/program_fixture.h"
#include "pages/import/file_import_progress_control.h"
#include "pages/import/popup_import_control.h"
#include "pages/import/popup_import_view.h"
#include "shell/popup_launcher.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;
namespace fs = std::filesystem;

namespace
{
// Translations and sizes of the program; the placement and the import scripted.
class SCRIPTED_IMPORT_PORT : public IMPORT_PORT
{
public:
    // Each name counts as 2048 bytes whatever the file really holds, so two files give 4096, shown
    // as 4.0 kilobytes. Every list asked about is kept in order, which lets a test look at the
    // first check apart from those after a change of the check boxes.
    ZEVSTATUS CheckPlacement(const std::u16string&, const std::list<std::u16string>& names,
                             std::list<_DRIVESIZEDETAILS>& sizes) override
    {
        checked.push_back(names);
        _DRIVESIZEDETAILS device;
        device.name = u"main";
        device.m_addedSize = int64_t(names.size()) * 2048;
        // The 3 is widened before the shift, because 3 << 30 is 3221225472 and does not fit a
        // 32-bit int. Less the few kilobytes added, the rest still rounds to 3.0 gigabytes.
        device.m_remainingSpaceAfterInstall = (int64_t(3) << 30) - device.m_addedSize;
        sizes = {device};
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    // Starts nothing: it keeps the two callbacks and reports success, so the test decides when a
    // progress step or the end arrives. The files pointer must not be null.
    ZEVSTATUS ImportFile(const std::u16string*, const std::list<std::u16string>* files,
                         ZEV_COMPLETION_FUNCTOR* doneCallback,
                         ZEV_COMPLETION_FUNCTOR* progressCallback) override
    {
        imported = *files;
        done = doneCallback;
        progress = progressCallback;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    // Opens no second window. It notes which files the popup hands over, so the popup can be
    // tested without its progress popup.
    int ShowImportProgress(const std::list<std::u16string>& files, const std::u16string&) override
    {
        progressFiles = files;
        return 1;
    }

    std::vector<std::list<std::u16string>> checked;
    std::list<std::u16string> imported, progressFiles;
    // Both stay null until an import is started. The port only borrows them.
    ZEV_COMPLETION_FUNCTOR* done = nullptr;
    ZEV_COMPLETION_FUNCTOR* progress = nullptr;
};

// Runs one scripted step each time the popup drains its events (never one inside another: a step
// that waits lets the drain timer run).
template <class BASE> class STEPPED : public BASE
{
public:
    using BASE::BASE;
    // To be filled before DoModal, which blocks the test until the window closes; from then on the
    // steps are the only test code that runs.
    std::vector<std::function<void()>> steps;
    // The base drains its own events first, so a step sees the window with those already handled.
    // At most one step runs per drain, which gives the window a chance to react between two steps.
    void ProcessEvents() override
    {
        BASE::ProcessEvents();
        if (steps.empty() || m_inStep)
            return;
        // The step is moved out before its slot is erased, since erasing destroys the element it
        // would otherwise run from.
        auto step = std::move(steps.front());
        steps.erase(steps.begin());
        // A step that calls Settle runs the event loop, and the drain timer can then enter this
        // method again. The flag makes that inner call drain events without starting the next
        // step.
        m_inStep = true;
        step();
        // This is written after the step returns, even when the step has closed the window. The
        // control must therefore outlive the click, which it does because the view that owns it
        // lives until the end of the test.
        m_inStep = false;
    }

private:
    bool m_inStep = false;
};

class ImportWindows : public SkinnedSuite
{
protected:
    // Waits by time, always for the full ms, while timers and repaints go on. The 20 ms limit on a
    // single round keeps a steady stream of events from delaying the look at the clock.
    static void Settle(int ms = 300)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Goes through the real Qt button, whose click() does nothing while the button is disabled.
    // The id must name a button, as the cast gives null for other widgets.
    static void Click(CWnd& dialog, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->click();
    }
    static bool Enabled(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // Reads the control's own style bit, so the answer does not depend on whether the windows
    // around it are visible.
    static bool Visible(CWnd& dialog, int id)
    {
        return (dialog.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0;
    }
    static std::u16string Text(CWnd& dialog, int id)
    {
        CString text;
        dialog.GetDlgItem(id)->GetWindowText(text);
        return text.c_str();
    }
    // The grid's rows top to bottom: "[caption]" for a group, "+name size" or "-name size" for a file.
    static std::vector<std::u16string> Shown(CPopupImportGrid& grid)
    {
        std::vector<std::u16string> out;
        // Files inside a collapsed group are not counted as visible rows, so the groups have to be
        // expanded before this is called.
        for (int i = 0; i < grid.GetVisibleRowCount(); ++i)
        {
            // In a file row, item 0 is the check box cell that Toggle reports, item 1 the name and
            // item 2 the size.
            CBCGPGridRow* row = grid.GetVisibleRow(i);
            if (row->IsGroup())
                out.push_back(u"[" + std::u16string(row->GetName().c_str()) + u"]");
            else
                out.push_back((row->GetCheck() ? u"+" : u"-") +
                              std::u16string(row->GetItem(1)->GetLabel().c_str()) + u" " +
                              std::u16string(row->GetItem(2)->GetLabel().c_str()));
        }
        return out;
    }
    // Flips the check box of the file with this index, looked up by row data because the group
    // captions shift the visible positions. Setting the check only changes the row, so the grid's
    // change message is sent by hand to let the popup recalculate.
    static void Toggle(CPopupImportView& popup, int index)
    {
        CPopupImportGrid& grid = popup.GetGrid();
        CBCGPGridRow* row = grid.FindRowByData(DWORD_PTR(index), FALSE);
        // A failed assertion leaves only this helper; the calling step goes on.
        ASSERT_NE(row, nullptr);
        row->SetCheck(row->GetCheck() ? 0 : 1);
        BCGPGRID_ITEM_INFO info;
        info.pGridCtrl = &grid;
        info.pItem = row->GetItem(0);
        info.nRow = row->GetRowId();
        // SendMessage returns after the popup has handled the message, so the local info stays
        // valid for long enough and the caller can read the button's state at once.
        popup.SendMessage(BCGM_GRID_ITEM_CHANGED, CPopupImportView::IDC_GRID, LPARAM(&info));
    }

    // The battery page's parts in client pixels, and the lowest row of the notice's text.
    struct BATTERY_LAYOUT
    {
        CRect client, notice, waiting, battery, forward, cancel;
        bool waitingShown = false;
        // The value -1 means that no text was found, which fails the later test that the text
        // reaches the lower half.
        int lastInk = -1;
    };
    static BATTERY_LAYOUT Layout(CPopupImportView& popup)
    {
        BATTERY_LAYOUT out;
        // Window rectangles come in screen coordinates. Converting them to the popup's client area
        // makes them comparable with each other and with the client rectangle.
        auto rectOf = [&](int id)
        {
            CRect r;
            popup.GetDlgItem(id)->GetWindowRect(&r);
            popup.ScreenToClient(&r);
            return r;
        };
        popup.GetClientRect(&out.client);
        out.notice = rectOf(CPopupImportView::IDC_NOTICE);
        out.waiting = rectOf(CPopupImportView::IDC_WAITING);
        out.waitingShown = Visible(popup, CPopupImportView::IDC_WAITING);
        out.battery = rectOf(CPopupImportView::IDC_BATTERY);
        out.forward = rectOf(IDOK);
        out.cancel = rectOf(IDCANCEL);
        const QImage shot = ui_test::RenderWindow(popup);
        // The picture can have more pixels than the client area on a scaled display. With a client
        // width of 400 and a picture 800 wide the scale is 2, and picture row 60 is client row 30.
        const double scale = double(shot.width()) / out.client.Width();
        // The background colour is taken one pixel inside the notice's corner, which has to be
        // free of text.
        const QColor ground = shot.pixelColor(int(out.notice.left * scale) + 1, int(out.notice.top * scale) + 1);
        // Rows are scanned from top to bottom, and the break leaves only the inner loop, so each
        // row with text overwrites the one before and the lowest remains.
        for (int y = int(out.notice.top * scale); y < int(out.notice.bottom * scale); ++y)
            for (int x = int(out.notice.left * scale); x < int(out.notice.right * scale); ++x)
            {
                const QColor c = shot.pixelColor(x, y);
                // The differences of the three channels are added up, and only more than 120
                // counts as text: 40 + 40 + 40 does not, 41 + 40 + 40 does. This passes over faint
                // smoothing at the edges of letters.
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                        std::abs(c.blue() - ground.blue()) >
                    120)
                {
                    out.lastInk = int(y / scale);
                    break;
                }
            }
        return out;
    }

    TempDir dir{"quorvex-import-ui"};
    // The controls use the port by reference. As a fixture member it outlives the popups, which
    // are locals of the tests.
    SCRIPTED_IMPORT_PORT port;
};

TEST_F(ImportWindows, FilesByFolderThenTheBatteryPage)
{
    const fs::path first = dir / "Points", second = dir / "Trips";
    fs::create_directories(first);
    fs::create_directories(second);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the popup reads its size. 1536 bytes are 1.5 times 1024 and show as 1.5 KB.
    std::ofstream(first / "fuel.kml") << std::string(1536, 'f');
    std::ofstream(second / "summer.kml") << std::string(2048, 's');
    IMPORT_REQUEST request;
    request.files = {(first / "fuel.kml").u16string(), (second / "summer.kml").u16string()};

    CPopupImportView popup;
    auto* control = new STEPPED<PopupImportControl>(popup.GetView(), port); // the view owns it
    control->SetPage(0);
    control->AddFiles(request);
    std::vector<std::u16string> shown;
    std::u16string space, forward, notice;
    // The flags start as false and are set only inside the steps, so a step that never ran fails
    // the test as well.
    bool disabledWithNone = false, enabledAgain = false, batteryShown = false, gridHidden = false;
    BATTERY_LAYOUT layout;
    CRect client, list, buttons;
    const int kSpaceTexts[] = {CPopupImportView::IDC_SPACE, CPopupImportView::IDC_DETAIL_TITLE,
                               CPopupImportView::IDC_DEVICE_FULL, CPopupImportView::IDC_ADDITIONAL,
                               CPopupImportView::IDC_ADDITIONAL_SHOWN};
    std::map<int, CRect> spaceTexts;
    control->steps = {[&]
                      {
                          // Gives the popup time to list the files and show the result of the
                          // space check.
                          Settle();
                          // Two folders: the groups start collapsed; opened for the picture.
                          popup.GetGrid().ExpandAll(TRUE);
                          popup.GetGrid().AdjustLayout();
                          Settle(100);
                          // Taken before any toggling, so both files are expected with a plus
                          // sign.
                          shown = Shown(popup.GetGrid());
                          space = Text(popup, CPopupImportView::IDC_SPACE);
                          forward = Text(popup, IDOK);
                          popup.GetClientRect(&client);
                          popup.GetGrid().GetWindowRect(&list);
                          popup.ScreenToClient(&list);
                          for (int id : kSpaceTexts)
                          {
                              popup.GetDlgItem(id)->GetWindowRect(&spaceTexts[id]);
                              popup.ScreenToClient(&spaceTexts[id]);
                          }
                          popup.GetDlgItem(IDOK)->GetWindowRect(&buttons);
                          popup.ScreenToClient(&buttons);
                          ui_test::RenderWindowToPng(popup, "import_popup");
                          Toggle(popup, 0);
                          Toggle(popup, 1);
                          disabledWithNone = !Enabled(popup, IDOK);
                          // The command goes straight to the popup and bypasses the disabled
                          // button, so the popup itself has to refuse it.
                          popup.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); // not pressable
                          // Only file 1 is checked again. From here on summer.kml is the only file
                          // to import.
                          Toggle(popup, 1);
                          enabledAgain = Enabled(popup, IDOK);
                          // This only turns to the battery page; the second step looks at it on a
                          // later drain.
                          Click(popup, IDOK);
                      },
                      [&]
                      {
                          Settle(100);
                          batteryShown = Visible(popup, CPopupImportView::IDC_BATTERY);
                          gridHidden = !(popup.GetGrid().GetStyle() & WS_VISIBLE);
                          notice = Text(popup, CPopupImportView::IDC_NOTICE);
                          // The space check may still run when the page shows: its indicator stays
                          // clear of the warning, the battery and the buttons.
                          popup.GetView()->ShowBusyIndicator();
                          Settle(100);
                          layout = Layout(popup);
                          ui_test::RenderWindowToPng(popup, "import_popup_battery");
                          popup.GetView()->HideBusyIndicator();
                          // The second press hands over the files and ends the popup, which lets
                          // DoModal return.
                          Click(popup, IDOK);
                      }};
    EXPECT_EQ(popup.DoModal(), 0);
    const std::u16string firstGroup = first.u16string(), secondGroup = second.u16string();
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"[" + firstGroup + u"]", u"+fuel.kml 1.5 KB",
                                                  u"[" + secondGroup + u"]", u"+summer.kml 2.0 KB"}));
    // The 4.0 kilobytes come from the port's 2 times 2048, not from the 3584 bytes on disk, which
    // shows that the text follows the back end's answer.
    EXPECT_EQ(space,
              u"Size increment after installation: 4.0 kilobytes.\nRemaining free space on device: 3.0 "
              u"gigabytes.");
    EXPECT_EQ(forward, u"Import");
    // The list keeps the popup's 16 px margin on both sides.
    EXPECT_EQ(list.left, 16);
    // The client area starts at 0, so client.right is also its width.
    EXPECT_EQ(list.right, client.right - 16);
    // The space texts under it on the same edges, clear of it and of the buttons.
    for (int id : kSpaceTexts)
    {
        SCOPED_TRACE(id);
        const CRect& text = spaceTexts[id];
        EXPECT_EQ(text.left, list.left);
        EXPECT_EQ(text.right, list.right);
        EXPECT_GE(text.top, list.bottom + 8);
        EXPECT_LE(text.bottom, buttons.top - 8);
    }
    EXPECT_TRUE(disabledWithNone);
    EXPECT_TRUE(enabledAgain);
    EXPECT_TRUE(batteryShown);
    EXPECT_TRUE(gridHidden);
    EXPECT_NE(notice.find(u"Make sure your device is connected to the charger"), std::u16string::npos);
    EXPECT_TRUE(layout.waitingShown);
    for (const CRect& other : {layout.notice, layout.battery, layout.forward, layout.cancel})
    {
        CRect both;
        // IntersectRect returns FALSE when the two rectangles share no area.
        EXPECT_FALSE(both.IntersectRect(layout.waiting, other))
            << layout.waiting.left << "," << layout.waiting.top << " over " << other.left << "," << other.top;
    }
    CRect inside;
    inside.IntersectRect(layout.waiting, layout.client);
    // A rectangle that equals its intersection with the client area lies wholly inside it.
    EXPECT_EQ(inside, layout.waiting);
    // The notice is as high as its text: the text reaches its lower half and is not cut at its edge.
    EXPECT_GT(layout.lastInk, layout.notice.top + layout.notice.Height() / 2);
    // The bottom edge is exclusive, so the last row of the notice is bottom - 1. The text has to
    // end above it, leaving at least one empty row.
    EXPECT_LT(layout.lastInk, layout.notice.bottom - 1);
    // front() needs an entry, so the test stops here if no check was made.
    ASSERT_FALSE(port.checked.empty());
    // The first check was made before the toggling and so covers both files.
    EXPECT_EQ(port.checked.front(), request.files); // full paths, whatever their folder
    EXPECT_EQ(port.progressFiles, (std::list<std::u16string>{(second / "summer.kml").u16string()}));
}

TEST_F(ImportWindows, ProgressFromTheFirstStepToOk)
{
    // These paths need not exist, because the scripted port never opens them.
    const std::list<std::u16string> files = {u"/media/one.kml", u"/media/two.kml"};
    CImportProgressDlg dialog;
    auto* control = new STEPPED<FileImportProgressControl>(dialog.GetView(), port); // the view owns it
    // The list is passed by pointer. It is declared before the dialog and so is destroyed after
    // it.
    control->SetFiles(&files, u"/media");
    bool okDisabled = false, cancelHidden = false, okAfter = false, pictureHidden = false;
    std::u16string title;
    // A local record that lives past DoModal. Its address is passed to the callback, and whoever
    // receives it must not free it.
    DATA_PROGRESS step;
    step.overallTotal = UINT64_PAIR::From(4000);
    step.overallDone = UINT64_PAIR::From(1500);
    step.SetOperationText(u"one.kml");
    control->steps = {
        [&]
        {
            okDisabled = !Enabled(dialog, IDOK);
            cancelHidden = !Visible(dialog, IDCANCEL);
            // The callback is there only if opening the dialog has started the import. A failure
            // leaves just this step, and the later ones still run.
            ASSERT_NE(port.progress, nullptr);
            port.progress->Invoke(ZEVSTATUS_SYSTEM_SUCCESS, reinterpret_cast<intptr_t>(&step), 0);
            // If this closed the dialog, the remaining steps would not run and okAfter would stay
            // false.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); // Escape: nothing
        },
        [&]
        {
            // Lets the progress step reach the window before the title and the picture are taken.
            Settle(200);
            title = dialog.GetViewPart().GetTitle();
            ui_test::RenderWindowToPng(dialog, "import_progress");
            // The end is reported only now, so the picture before it shows the import still
            // running.
            port.done->Invoke(ZEVSTATUS_SYSTEM_SUCCESS, 0, 0);
        },
        [&]
        {
            Settle(100);
            okAfter = Enabled(dialog, IDOK);
            pictureHidden = !Visible(dialog, CMyProgressDlg::IDC_PICTURE);
            ui_test::RenderWindowToPng(dialog, "import_progress_done");
            Click(dialog, IDOK);
        }};
    // OK ends the dialog with 1, unlike the import popup, which ends with 0.
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(okDisabled);
    EXPECT_TRUE(cancelHidden);
    EXPECT_TRUE(okAfter);
    EXPECT_TRUE(pictureHidden);
    EXPECT_EQ(title, u"Transfering");
    // The whole list reaches the back end unchanged and in the same order.
    EXPECT_EQ(port.imported, files);
}
} // namespace
