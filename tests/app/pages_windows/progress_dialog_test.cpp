// The progress popup base: its five logical items reach the controller base,
// OK and Cancel (and Enter and Escape) go to the controller instead of closing
// the popup, the one panel takes every progress call; saved as a PNG for a look.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

#include <functional>
#include <utility>
#include <vector>

#include "pages/framework/progress_dialog.h"
#include "program_fixture.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{
// A job's controller: it records the commands and runs the test's steps on the first drain.
class JobControl : public CMyProgressDlgControl
{
public:
    using CMyProgressDlgControl::CMyProgressDlgControl;
    using CMyProgressDlgControl::GetUIItemID;
    std::function<void(JobControl&)> step;
    std::vector<int> commands;
    bool handleCommands = true;
    void OnCommand(int id, int code) override
    {
        commands.push_back(id);
        if (!handleCommands)
            CMyProgressDlgControl::OnCommand(id, code);
    }
    void ProcessEvents() override
    {
        CMyProgressDlgControl::ProcessEvents();
        if (auto s = std::exchange(step, nullptr))
            s(*this);
    }
    IView* View() const { return m_progressView; }
};

class ProgressPopup : public SkinnedSuite
{
protected:
    static void Click(CWnd& dialog, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->click();
    }
    static void Key(CWnd& dialog, Qt::Key key)
    {
        QWidget* target = ui_qt::WidgetOf(dialog.GetDlgItem(CMyProgressDlg::IDC_TEXT));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
};
} // namespace

TEST_F(ProgressPopup, ItemsZeroToFourReachTheControllerAndFiveIsRefused)
{
    CMyProgressDlg popup(3, u"Importing");
    auto* control = new JobControl(popup.GetView());
    int ids[5] = {};
    control->step = [&](JobControl& c)
    {
        for (int i = 0; i < 5; ++i)
            ids[i] = c.GetUIItemID(i);
        c.View()->EndView(4);
    };
    EXPECT_EQ(4, popup.DoModal());
    EXPECT_EQ(IDCANCEL, ids[0]);
    EXPECT_EQ(IDOK, ids[1]);
    EXPECT_EQ(CMyProgressDlg::IDC_PICTURE, ids[2]);
    EXPECT_EQ(CMyProgressDlg::IDC_PROGRESS, ids[3]);
    EXPECT_EQ(CMyProgressDlg::IDC_TEXT, ids[4]);
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(0, popup.GetView()->GetControlId(5));
    EXPECT_EQ(1u, capture.Count());
}

TEST_F(ProgressPopup, ButtonsAndKeysGoToTheControllerAndThePopupStays)
{
    CMyProgressDlg popup(3, u"Importing");
    auto* control = new JobControl(popup.GetView());
    bool stillOpen = false;
    control->step = [&](JobControl& c)
    {
        Click(popup, IDOK);
        Click(popup, IDCANCEL);
        Key(popup, Qt::Key_Return);
        Key(popup, Qt::Key_Escape);
        stillOpen = popup.GetSafeHwnd() && popup.IsWindowVisible();
        c.View()->EndView(0);
    };
    EXPECT_EQ(0, popup.DoModal());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL, IDOK, IDCANCEL}), control->commands);
}

TEST_F(ProgressPopup, CancelEndsAPopupWhoseControllerLeavesItToTheBase)
{
    CMyProgressDlg popup(3, nullptr);
    auto* control = new JobControl(popup.GetView());
    control->handleCommands = false;
    control->step = [&](JobControl&)
    {
        Click(popup, IDOK); // nothing
        Click(popup, IDCANCEL);
    };
    EXPECT_EQ(2, popup.DoModal());
    EXPECT_EQ(CString(CMainAppControl::TranslateText(u"Transfering")), popup.GetCaption());
}

TEST_F(ProgressPopup, EveryProgressCallReachesTheOnePanel)
{
    CMyProgressDlg popup(3, u"Copying maps");
    auto* control = new JobControl(popup.GetView());
    int pos = -1, empty = -1;
    std::u16string figures, statusText, shownForStatus;
    bool barShown = false, barHiddenForText = true, barHiddenForStatus = false;
    std::string png;
    const std::u16string prefix = u"Importing";
    control->step = [&](JobControl& c)
    {
        IView* view = c.View();
        CPelloraProgressBar& panel = popup.GetPanel();
        view->SetProgressText(3, u"Preparing...");
        barHiddenForText = !(popup.GetProgressBar().GetStyle() & WS_VISIBLE);
        view->SetProgress(0, 0, 0, 0, nullptr, 0, 0); // a total of 0 is an empty bar
        empty = popup.GetProgressBar().GetPos();
        // Any id: the one panel; a prefix word is the prefix text's address.
        view->SetProgress(99, 2000 * 1024, 1500 * 1024, reinterpret_cast<uintptr_t>(prefix.c_str()),
                          u"Europe West", 0, 0);
        pos = popup.GetProgressBar().GetPos();
        barShown = popup.GetProgressBar().GetStyle() & WS_VISIBLE;
        figures = panel.GetTextRenderer()->GetSourceText();
        view->ShowItem(c.GetUIItemID(1), false); // while the job runs only Cancel is offered
        Drain();
        png = ui_test::RenderWindowToPng(popup, "progress_popup");
        // A status, its message given: its text in place of the bar.
        statusText = view->GetProgressText(7, 0, u"Copying west.map");
        shownForStatus = panel.GetTextRenderer()->GetSourceText();
        barHiddenForStatus = !(popup.GetProgressBar().GetStyle() & WS_VISIBLE);
        view->EndView(4);
    };
    EXPECT_EQ(4, popup.DoModal());
    EXPECT_TRUE(barHiddenForText);
    EXPECT_EQ(0, empty);
    // 2,048,000 in a bar of at most 999: divided by 10,000.
    EXPECT_EQ(153, pos);
    EXPECT_TRUE(barShown);
    // Prefix and caption, both sizes, the remaining time.
    EXPECT_EQ(figures.rfind(u"Importing Europe West 1.5 MB/2.0 MB (", 0), 0u) << std::string(figures.begin(), figures.end());
    EXPECT_EQ(figures.back(), u')');
    EXPECT_EQ(statusText, u"Copying west.map");
    EXPECT_EQ(shownForStatus, statusText);
    EXPECT_TRUE(barHiddenForStatus);
    EXPECT_FALSE(png.empty());
}
