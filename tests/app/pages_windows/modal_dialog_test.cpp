// The modal dialog base: the start sequence, the modal counter around every
// loop (nested ones and an early end included), the deferred close of the main
// window, the timers, and the cached background.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QEvent>
#include <QWidget>

#include "baselib/debugtools/debug_logger.h"
#include "log_lines.h"
#include "pages/framework/modal_dialog.h"
#include "ui/qt_interop.h"
#include "ui_render.h"
#include "windows_fixture.h"

using namespace windows_test;

namespace
{
constexpr UINT kTemplate = 9402;
const DialogTemplateRegistrar
    s_template({kTemplate, 200, 100, WS_POPUP, 0, u"", u"Microsoft Sans Serif", 8, {}});
constexpr UINT kSmallTemplate = 9477;
const DialogTemplateRegistrar
    s_small({kSmallTemplate, 120, 60, WS_POPUP, 0, u"", u"Microsoft Sans Serif", 8, {}});

QRect ScreenRect(CWnd& wnd)
{
    CRect r;
    wnd.GetWindowRect(&r);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// What the screen shows: the main window with the popups above it, in their order.
QImage Screen(const std::vector<CWnd*>& popups)
{
    QImage screen = ui_test::RenderWindow(Main());
    QPainter painter(&screen);
    const QPoint origin = ScreenRect(Main()).topLeft();
    for (CWnd* popup : popups)
        painter.drawImage(ScreenRect(*popup).topLeft() - origin, ui_test::RenderWindow(*popup));
    return screen;
}

int Lightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

class LogLines : public LOG_LINES
{
public:
    LogLines() : LOG_LINES("pages_windows") {}
};

// A popup as the application's popups are built: controls set up, owner, start, controller told.
class Popup : public CMyModalDialog
{
public:
    explicit Popup(CWnd* owner = &Main(), UINT templateId = kTemplate) : CMyModalDialog(templateId, owner) {}
    ScriptedControl* control = nullptr;
    BOOL OnInitDialog() override
    {
        CMyModalDialog::OnInitDialog();
        GetViewPart().SetOwner(this);
        StartControl();
        if (IControls* c = GetViewPart().GetControl())
            c->OnViewCreated();
        return TRUE;
    }
    ScriptedControl& Attach()
    {
        control = new ScriptedControl(GetView());
        return *control;
    }
};

// A view part whose slide runs for a set number of steps.
class SlidePart : public CMyModalDialog::CViewPart
{
public:
    SlidePart(CMyModalDialog* dialog, int steps) : CViewPart(dialog, kTemplate), m_steps(steps) {}
    bool AnimationStep() override { return ++calls < m_steps; }
    int calls = 0;

private:
    int m_steps;
};

class SlidingPopup : public CMyModalDialog
{
public:
    explicit SlidingPopup(int steps)
        : CMyModalDialog(kTemplate, &Main(), std::make_unique<SlidePart>(this, steps))
    {
    }
    SlidePart& Part() { return static_cast<SlidePart&>(GetViewPart()); }
    BOOL OnInitDialog() override
    {
        CMyModalDialog::OnInitDialog();
        GetViewPart().SetOwner(this);
        StartControl();
        GetViewPart().GetControl()->OnViewCreated();
        return TRUE;
    }
};

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A popup whose region tick a test gives by hand.
class RegionPopup : public Popup
{
public:
    void RegionTick() { OnTimer(TIMER_WINDOW_REGION); }
};

class ModalDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Main();
        static bool sink = []
        {
            DEBUG_LOGGER::GetInstance()->AddSink(new LogLines);
            return true;
        }();
        (void)sink;
    }
};
} // namespace

TEST_F(ModalDialog, EndViewEndsWithItsReasonAndLogsIt)
{
    const int before = LogLines::Count("EndView - reason=4");
    Popup popup;
    ScriptedControl& control = popup.Attach();
    control.onProcessEvents = [](ScriptedControl& c) { c.View()->EndView(4); };
    EXPECT_EQ(4, popup.DoModal());
    EXPECT_EQ(1, control.registered);
    EXPECT_EQ(1, control.viewCreated);
    EXPECT_EQ(0, CModalCounter::GetCount());
    EXPECT_EQ(before + 1, LogLines::Count("EndView - reason=4"));
}

TEST_F(ModalDialog, EndingInOnViewCreatedStillBalancesTheCounter)
{
    Popup popup;
    int during = -1;
    popup.Attach().onViewCreated = [&](ScriptedControl& c)
    {
        during = CModalCounter::GetCount();
        c.View()->EndView(2);
    };
    EXPECT_EQ(2, popup.DoModal());
    EXPECT_EQ(1, during);
    EXPECT_EQ(0, CModalCounter::GetCount());
}

TEST_F(ModalDialog, NestedPopupsDeferTheMainWindowsCloseUntilTheOuterEnds)
{
    MainWindow& main = Main();
    const int closes = main.closes;
    int innerCount = -1, outerAfterInner = -1;
    bool closedWhileOpen = true;

    bool opened = false;
    Popup outer;
    outer.Attach().onProcessEvents = [&](ScriptedControl& c)
    {
        if (std::exchange(opened, true))
            return;
        Popup inner;
        inner.Attach().onViewCreated = [&](ScriptedControl& ic)
        {
            innerCount = CModalCounter::GetCount();
            main.SendMessage(WM_CLOSE);
            ic.View()->EndView(4);
        };
        EXPECT_EQ(4, inner.DoModal());
        outerAfterInner = CModalCounter::GetCount();
        Drain();
        closedWhileOpen = main.closes != closes;
        c.View()->EndView(0);
    };
    EXPECT_EQ(0, outer.DoModal());

    EXPECT_EQ(2, innerCount);
    EXPECT_EQ(1, outerAfterInner);
    EXPECT_FALSE(closedWhileOpen);
    EXPECT_EQ(0, CModalCounter::GetCount());
    // Under way until the main window has taken it: nothing opens a popup anew meanwhile.
    EXPECT_TRUE(CModalCounter::IsClosePending());
    ASSERT_TRUE(RunUntil([&] { return main.closes == closes + 1; }));
    Drain();
    EXPECT_EQ(closes + 1, main.closes); // once, not once per popup
    EXPECT_FALSE(CModalCounter::IsClosePending());
}

TEST_F(ModalDialog, ControllerTimersCloseWithZeroAndTooltipsShowOnce)
{
    Popup popup;
    ScriptedControl& control = popup.Attach();
    control.onViewCreated = [](ScriptedControl& c)
    {
        c.View()->SetTimer(7777, 10); // a derived window's timer: the base ignores it
        c.View()->SetTimer(TIMER_CLOSE_2, 650);
    };
    EXPECT_EQ(0, popup.DoModal());
    EXPECT_EQ(1, popup.GetViewPart().GetTooltipShowCount());
    EXPECT_GE(control.drained, 2); // 67432 every 200 ms until the close at 650 ms
}

TEST_F(ModalDialog, BackgroundIsRebuiltOnlyWhenForcedOrOutgrown)
{
    Popup popup;
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CDC* first = popup.GetBackgroundDC(FALSE, &screen, CRect(0, 0, 100, 80));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(RGB(240, 251, 255), first->GetPixel(50, 40)); // no skin: the default background
    EXPECT_EQ(first, popup.GetBackgroundDC(FALSE, &screen, CRect(0, 0, 60, 40)));
    first->SetPixel(1, 1, RGB(1, 2, 3));

    CDC* wider = popup.GetBackgroundDC(FALSE, &screen, CRect(0, 0, 120, 80));
    EXPECT_EQ(RGB(240, 251, 255), wider->GetPixel(1, 1));
    EXPECT_EQ(RGB(240, 251, 255), wider->GetPixel(110, 70));
    wider->SetPixel(1, 1, RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), popup.GetBackgroundDC(FALSE, &screen, CRect(0, 0, 120, 80))->GetPixel(1, 1));
    EXPECT_EQ(RGB(240, 251, 255), popup.GetBackgroundDC(TRUE, &screen, CRect(0, 0, 120, 80))->GetPixel(1, 1));
}

TEST_F(ModalDialog, ModelessPopupShowsDrainsAndEndsWithoutALoop)
{
    const int logged = LogLines::Count("EndView - reason=");
    CMyModelessDialog popup(kTemplate, nullptr);
    auto* control = new ScriptedControl(popup.GetView());
    EXPECT_EQ(0, popup.Show());
    ASSERT_TRUE(popup.GetSafeHwnd());
    EXPECT_TRUE(popup.IsWindowVisible());
    EXPECT_EQ(0, CModalCounter::GetCount()); // not a modal popup
    popup.GetViewPart().SetOwner(&popup);
    popup.StartControl();
    EXPECT_EQ(1, control->registered);
    EXPECT_TRUE(RunUntil([&] { return control->drained >= 1; }));
    control->View()->EndView(4);
    EXPECT_TRUE(RunUntil([&] { return !popup.GetSafeHwnd() || !popup.IsWindowVisible(); }));
    EXPECT_EQ(logged, LogLines::Count("EndView - reason="));
}

TEST_F(ModalDialog, SlideTimerStepsUntilTheViewPartSaysStop)
{
    for (int steps : {1, 3})
    {
        SCOPED_TRACE(steps);
        SlidingPopup popup(steps);
        auto* control = new ScriptedControl(popup.GetView());
        control->onViewCreated = [](ScriptedControl& c)
        {
            c.View()->SetTimer(TIMER_SLIDE, 5);
            c.View()->SetTimer(TIMER_CLOSE, 300);
        };
        EXPECT_EQ(0, popup.DoModal());
        EXPECT_EQ(steps, popup.Part().calls);
    }
}

// A popup reads as a window above the page: a border, the windows below veiled with its shadow on
// them, centred on the main window; a popup over a popup shares that centre (never half covering
// it) and veils it too; the veil goes with the popups.
TEST_F(ModalDialog, PopupsAreFramedCentredAndVeilTheWindowsBelow)
{
    const QImage before = ui_test::RenderWindow(Main());
    const QRect main = ScreenRect(Main());
    QImage outerAlone, outerUnderInner, screen;
    QRect outerRect, innerRect;
    bool opened = false;
    Popup outer;
    outer.Attach().onProcessEvents = [&](ScriptedControl& c)
    {
        if (std::exchange(opened, true))
            return;
        outerRect = ScreenRect(outer);
        outerAlone = ui_test::RenderWindow(outer);
        Popup inner(&outer, kSmallTemplate);
        inner.Attach().onViewCreated = [&](ScriptedControl& ic)
        {
            Drain();
            innerRect = ScreenRect(inner);
            outerUnderInner = ui_test::RenderWindow(outer);
            screen = Screen({&outer, &inner});
            screen.save(ui_test::RenderDir() + "/popup_stacked_veiled.png");
            ic.View()->EndView(1);
        };
        inner.DoModal();
        c.View()->EndView(0);
    };
    outer.DoModal();
    ASSERT_FALSE(outerAlone.isNull());
    ASSERT_FALSE(screen.isNull());

    // Centred on the main window, the inner one too although its owner is the outer popup.
    EXPECT_LE((outerRect.center() - main.center()).manhattanLength(), 2);
    EXPECT_LE((innerRect.center() - main.center()).manhattanLength(), 2);
    EXPECT_TRUE(outerRect.contains(innerRect));

    // The border, then the body.
    EXPECT_EQ(QColor(0xD5, 0xDB, 0xE1).rgb(), outerAlone.pixel(0, outerAlone.height() / 2) | 0xFF000000);
    EXPECT_NE(outerAlone.pixel(0, outerAlone.height() / 2), outerAlone.pixel(10, outerAlone.height() / 2));

    // The main window is veiled, darker still right under the popups' edge (the shadow).
    const QPoint far(5, 5);
    const QPoint underEdge = outerRect.bottomLeft() - main.topLeft() + QPoint(outerRect.width() / 2, 3);
    EXPECT_LT(Lightness(screen.pixel(far)), Lightness(before.pixel(far)));
    EXPECT_LT(Lightness(screen.pixel(underEdge)), Lightness(screen.pixel(far)));
    // The outer popup is veiled while the inner one is up.
    EXPECT_LT(Lightness(outerUnderInner.pixel(10, 10)), Lightness(outerAlone.pixel(10, 10)));

    // Once both are gone nothing of the veil is left.
    Drain();
    EXPECT_EQ(before.pixel(far), ui_test::RenderWindow(Main()).pixel(far));
}

// Before the main window shows, a popup with an owner and one without share the screen's centre.
TEST_F(ModalDialog, BeforeTheMainWindowShowsPopupsShareTheScreensCentre)
{
    // A main window off the screen's centre: its own centre is not the one taken.
    Main().ShowWindow(SW_HIDE);
    Main().MoveWindow(0, 0, 400, 300);
    const QPoint screen(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    QRect owned, ownerless;
    bool opened = false;
    Popup outer;
    outer.Attach().onProcessEvents = [&](ScriptedControl& c)
    {
        if (std::exchange(opened, true))
            return;
        owned = ScreenRect(outer);
        Popup inner(nullptr, kSmallTemplate);
        inner.Attach().onViewCreated = [&](ScriptedControl& ic)
        {
            ownerless = ScreenRect(inner);
            ic.View()->EndView(1);
        };
        inner.DoModal();
        c.View()->EndView(0);
    };
    outer.DoModal();
    Main().MoveWindow(0, 0, 800, 600);
    Main().ShowWindow(SW_SHOW);
    EXPECT_LE((owned.center() - screen).manhattanLength(), 2);
    EXPECT_LE((ownerless.center() - screen).manhattanLength(), 2);
}

// The region follows every size: a popup resized after its start has the region of its new size at
// once, before the region tick 100 ms after the start, which then finds nothing to change and
// repaints nothing (the same pixels), as for a popup of the size it started with.
TEST_F(ModalDialog, RegionFollowsTheSizeAndTheTickRepaintsNothingMore)
{
    struct Case
    {
        const char* name;
        int grow; // pixels added to the width and the height before the tick
    };
    for (const Case& c : {Case{"same size", 0}, Case{"resized", 40}})
    {
        SCOPED_TRACE(c.name);
        RegionPopup popup;
        int paints = -1;
        QRegion mask, maskBeforeTick;
        QSize size;
        // At the first drain the popup is up and its own region tick has passed.
        popup.Attach().onProcessEvents = [&](ScriptedControl& control)
        {
            if (paints >= 0)
                return;
            QWidget* widget = ui_qt::WidgetOf(&popup);
            if (c.grow != 0)
            {
                CRect window;
                popup.GetWindowRect(&window);
                popup.MoveWindow(window.left, window.top, window.Width() + c.grow, window.Height() + c.grow);
            }
            Drain();
            maskBeforeTick = widget->mask();
            PaintCounter counter(widget);
            popup.RegionTick();
            Drain();
            paints = counter.paints;
            mask = widget->mask();
            size = widget->size();
            control.View()->EndView(1);
        };
        EXPECT_EQ(1, popup.DoModal());
        EXPECT_EQ(paints, 0);
        EXPECT_EQ(QRegion(0, 0, size.width(), size.height()), maskBeforeTick);
        EXPECT_EQ(QRegion(0, 0, size.width(), size.height()), mask);
    }
}
