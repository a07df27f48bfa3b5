// The system files update page on real windows: the lone OK between the two
// button places, the bar shown on OK with its caption, Escape declining, and
// each step saved as a PNG.
#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "../pages_windows/program_fixture.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "pages/install_progress/install_progress_registration.h"
#include "pages/install_progress/rootsw_progress_control.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"
#include "ui/qt_interop.h"
#include "ui_language.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// Leaves the two text methods to the base class, so these pages show the program's real texts
// instead of bracketed keys.
class TEST_ROOTSW_PORT final : public ROOTSW_PROGRESS_PORT
{
public:
    void EnableMainWindow(bool) override {}
    void StartJob(int job) override { jobs.push_back(job); }
    std::vector<int> jobs;
};

// Runs the test's steps on the first drain of the page's queue.
class SCRIPTED_PAGE : public RootSwUpdateProgressControl
{
public:
    using RootSwUpdateProgressControl::RootSwUpdateProgressControl;
    // Must be set before DoModal, which blocks; the step is the test's way to act while the page
    // is open, and it has to close the page for DoModal to return.
    std::function<void()> step;
    void ProcessEvents() override
    {
        // The base class runs first, so events already queued are handled before the step looks at
        // the page.
        RootSwUpdateProgressControl::ProcessEvents();
        // The step is taken out before it is called. A step may itself pump events and re-enter
        // this method, and it would otherwise start again inside itself.
        if (auto s = std::exchange(step, nullptr))
            s();
    }
};

class RootSwUpdateWindow : public SkinnedSuite
{
protected:
    // Converts from screen to the parent's client coordinates, so that places measured on one page
    // can be compared with those on another page opened elsewhere on the screen.
    static CRect RectOf(CWnd& parent, CWnd& child)
    {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    // The description is the same in every request, which lets the launcher test look for it in
    // the opened page.
    static ROOTSW_UPDATE_REQUEST Request(uint32_t mode, uint32_t cancelAllowed, uint32_t spaceKind)
    {
        ROOTSW_UPDATE_REQUEST request;
        request.mode = mode;
        request.cancelAllowed = cancelAllowed;
        request.spaceKind = spaceKind;
        request.description = WSTRING(u"The navigation software 9.12 brings faster routing.");
        return request;
    }

    TEST_ROOTSW_PORT port;
};

TEST_F(RootSwUpdateWindow, OkStartsTheUpdateAndTheBarShowsItsProgress)
{
    // Collects the program's own failed assertions while the page runs; the test ends by requiring
    // that there were none.
    ASSERTION_CAPTURE failedChecks;
    CRootSwUpdateProgressView page(nullptr);
    auto* control = new SCRIPTED_PAGE(page.GetView(), &port);
    control->SetRequest(Request(0, 1, 2));
    // Captures by reference are fine here because the step runs inside DoModal, while the page,
    // the control and the other locals are still alive.
    control->step = [&]
    {
        // The title names the page (its label stays hidden), and the bar's caption waits empty.
        EXPECT_EQ(page.GetViewPart().GetTitle(), u"Updating system files...");
        CString caption;
        page.GetDlgItem(CRootSwUpdateProgressView::IDC_BAR_CAPTION)->GetWindowText(caption);
        EXPECT_EQ(std::u16string(caption.c_str()), u"");
        CWnd* cancel = page.GetDlgItem(CRootSwUpdateProgressView::IDC_CANCEL_UPDATE);
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->IsWindowVisible());
        EXPECT_FALSE(page.GetBar().GetBar().IsWindowVisible());
        Drain();
        EXPECT_FALSE(ui_test::RenderWindowToPng(page, "rootsw_update_offer").empty());

        control->OnCommand(IDOK, 0);
        EXPECT_EQ(port.jobs, std::vector<int>{RootSwUpdateProgressControl::JobStart});
        EXPECT_FALSE(page.GetOkButton().IsWindowEnabled());
        EXPECT_FALSE(page.GetDlgItem(CRootSwUpdateProgressView::IDC_MESSAGE)->IsWindowVisible());
        auto* progress = new DATA_PROGRESS();
        progress->SetOperationText(u"Copying");
        progress->SetFileName(u"navigation.img");
        // 3 of 8 MiB, that is 3145728 of 8388608 bytes, so the picture shows a bar a little over a
        // third full.
        progress->curr_completed = UINT64_PAIR::From(3u << 20);
        progress->itemTotal = UINT64_PAIR::From(8u << 20);
        control->OnRootSwProgress(0, progress);
        EXPECT_TRUE(page.GetBar().GetBar().IsWindowVisible());
        Drain();
        EXPECT_FALSE(ui_test::RenderWindowToPng(page, "rootsw_update_progress").empty());

        control->OnRootSwDone();
        // OK was disabled while the update ran; the end of the job has to enable it again, or the
        // page could not be left with it.
        EXPECT_TRUE(page.GetOkButton().IsWindowEnabled());
        EXPECT_FALSE(cancel->IsWindowVisible());
        Drain();
        EXPECT_FALSE(ui_test::RenderWindowToPng(page, "rootsw_update_done").empty());
        control->OnCommand(IDOK, 0);
    };
    // The 1 is the result of closing through OK after the end, the last call of the step.
    EXPECT_EQ(page.DoModal(), 1);
    EXPECT_EQ(failedChecks.Count(), 0u);
}

// The buttons' captions are the pack's words for OK and Cancel.
TEST_F(RootSwUpdateWindow, ButtonsSpeakThePacksLanguage)
{
    // Stands before the page so that its captions are made in this language, and stays in scope to
    // the end so that the last comparison translates OK in the same one.
    ui_test::ScopedLanguage german(0x407);
    CRootSwUpdateProgressView page(nullptr);
    auto* control = new SCRIPTED_PAGE(page.GetView(), &port);
    control->SetRequest(Request(0, 1, 2));
    // Filled inside the step and compared after it, because the buttons are read while the page is
    // open.
    std::u16string ok, cancel;
    control->step = [&]
    {
        CString text;
        page.GetOkButton().GetWindowText(text);
        ok = text.c_str();
        page.GetDlgItem(CRootSwUpdateProgressView::IDC_CANCEL_UPDATE)->GetWindowText(text);
        cancel = text.c_str();
        control->OnCommand(CRootSwUpdateProgressView::IDC_CANCEL_UPDATE, 0);
    };
    page.DoModal();
    EXPECT_EQ(cancel, u"Abbrechen");
    // OK is compared with its translation rather than a fixed word, so the check holds whatever
    // the pack has for it. Cancel is checked against the German word itself, which proves the pack
    // is in use.
    EXPECT_EQ(ok, CMainAppControl::TranslateText(u"OK"));
}

// Without Cancel the lone OK stands midway between the two button places.
TEST_F(RootSwUpdateWindow, ALoneOkStandsBetweenTheButtonPlaces)
{
    // Measured on a page that shows both buttons, then used as the reference for the pages with a
    // lone OK.
    CRect okPlace, cancelPlace;
    {
        CRootSwUpdateProgressView page(nullptr);
        auto* control = new SCRIPTED_PAGE(page.GetView(), &port);
        control->SetRequest(Request(0, 1, 2));
        control->step = [&]
        {
            okPlace = RectOf(page, page.GetOkButton());
            cancelPlace = RectOf(page, *page.GetDlgItem(CRootSwUpdateProgressView::IDC_CANCEL_UPDATE));
            control->OnCommand(CRootSwUpdateProgressView::IDC_CANCEL_UPDATE, 0);
        };
        page.DoModal();
    }
    // Cancel must stand wholly to the left of OK; without two separate places the midpoints below
    // would mean nothing.
    ASSERT_LT(cancelPlace.right, okPlace.left);
    // Three different reasons for a page without Cancel: the request forbids it, mode 1, and no
    // room on the device. The layout must come out the same for each.
    for (const ROOTSW_UPDATE_REQUEST& request : {Request(0, 0, 2), Request(1, 1, 2), Request(0, 1, 1)})
    {
        CRootSwUpdateProgressView page(nullptr);
        auto* control = new SCRIPTED_PAGE(page.GetView(), &port);
        control->SetRequest(request);
        const bool noSpace = request.spaceKind == 1;
        control->step = [&]
        {
            CWnd& ok = page.GetOkButton();
            CWnd* cancel = page.GetDlgItem(CRootSwUpdateProgressView::IDC_CANCEL_UPDATE);
            EXPECT_FALSE(cancel->IsWindowVisible());
            const CRect okRect = RectOf(page, ok);
            // Left and right edges are averaged separately: lefts of 100 and 200 must give 150.
            // The height must not change, so the top is compared directly.
            EXPECT_EQ(okRect.left, (okPlace.left + cancelPlace.left) / 2);
            EXPECT_EQ(okRect.right, (okPlace.right + cancelPlace.right) / 2);
            EXPECT_EQ(okRect.top, okPlace.top);
            CRect client;
            page.GetClientRect(&client);
            // Compares the space right of the button with the space left of it. In a client 400
            // wide, a button from 163 to 240 leaves 160 and 163, a difference of 3, which passes.
            EXPECT_LE(std::abs((client.Width() - okRect.right) - okRect.left), 6); // about centred
            if (noSpace)
            {
                Drain();
                EXPECT_FALSE(ui_test::RenderWindowToPng(page, "rootsw_update_no_space").empty());
            }
            control->OnCommand(IDOK, 0); // no room: OK closes; else it starts
            // The started update has to end before OK can close the page, and an error is one way
            // to end it. All three pages therefore finish through OK with the result 1.
            if (!noSpace)
                control->OnRootSwError(new ZEVSTATUS());
            if (!noSpace)
                control->OnCommand(IDOK, 0);
        };
        EXPECT_EQ(page.DoModal(), 1);
    }
}

TEST_F(RootSwUpdateWindow, EscapeDeclinesAsCancelDoes)
{
    port.jobs.clear();
    CRootSwUpdateProgressView page(nullptr);
    auto* control = new SCRIPTED_PAGE(page.GetView(), &port);
    control->SetRequest(Request(0, 1, 2));
    // The command goes to the window, not to the control as in the other tests, so the page's own
    // routing of IDCANCEL to the cancel action is covered. No key is pressed.
    control->step = [&] { page.SendMessage(WM_COMMAND, IDCANCEL, 0); };
    page.DoModal();
    EXPECT_EQ(port.jobs, std::vector<int>{RootSwUpdateProgressControl::JobCancel});
    EXPECT_TRUE(control->IsClosed());
}

// The back end's request opens this page through the launcher, with the request's text.
TEST_F(RootSwUpdateWindow, TheLauncherOpensThePageForTheRequest)
{
    std::u16string shown;
    // Set up before the launcher is called, because ShowRootSwUpdate does not return until the
    // page is closed; the timer fires while the page's event loop is running.
    QTimer::singleShot(100,
                       [&]
                       {
                           for (QWidget* widget : QApplication::topLevelWidgets())
                           {
                               // Other top-level windows may exist, so the cast picks out this
                               // page's class and gives null for the rest.
                               auto* page = dynamic_cast<CRootSwUpdateProgressView*>(ui_qt::WindowOf(widget));
                               if (page == nullptr || !widget->isVisible())
                                   continue;
                               CString text;
                               page->GetDlgItem(CRootSwUpdateProgressView::IDC_MESSAGE)->GetWindowText(text);
                               shown = text.c_str();
                           }
                           // Sent whether or not the page was found. If it was not, shown stays
                           // empty and the last check fails.
                           ZEVR_FireEvent(nullptr, ZEV_EVENT_CLOSE_REQUESTED, 0, nullptr);
                       });
    RegisterInstallProgressPopups(GetPopupRegistry());
    CPopupLauncher launcher;
    launcher.ShowRootSwUpdate(Request(0, 1, 2));
    // A substring search, since the message puts other sentences around the request's description.
    EXPECT_NE(shown.find(u"The navigation software 9.12 brings faster routing."), std::u16string::npos);
}

} // namespace
