/*
 * Exercises dialogs built from templates registered at start-up: size conversion, item placement,
 * control binding, keys, and the ways a modal loop can end. The dialog classes act on themselves
 * from timers or while being shown, because DoModal blocks the test that called it. Each test then
 * reads the return value and the counters left in the dialog object, which outlives its window.
 * Some dialogs carry a second, slower timer whose distinct result turns a hang into a failed
 * check.
 */
#include "ui_test_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

namespace
{
constexpr UINT kMessageTemplate = 9215;
constexpr UINT kPlainTemplate = 9216;

// The message box's layout: 364 x 236 dialog units with its OK button at 136,202 (90 x 22).
const DialogTemplateRegistrar s_message(
    {kMessageTemplate,
     364,
     236,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {1145, u"Button", u"OK", 136, 202, 90, 22, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {1146, u"Static", u"Static", 7, 9, 350, 37, WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX},
         {1189, u"Button", u"Do not show", 20, 164, 317, 23,
          WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_PUSHLIKE},
         {1117, u"msctls_progress32", u"", 44, 132, 244, 12, WS_CHILD | WS_VISIBLE | WS_BORDER},
         {1149, u"Button", u"Quit", 254, 202, 90, 22, WS_CHILD | BS_PUSHBUTTON},
     }});
// WS_VISIBLE is set here but not in the message template, so this dialog appears on Create without
// a ShowWindow call.
const DialogTemplateRegistrar
    s_plain({kPlainTemplate, 100, 50, WS_POPUP | WS_VISIBLE, 0, u"Banner", u"Microsoft Sans Serif", 8, {}});

// Ends with result 0 on the third tick of its 10 ms timer, and binds two template items to members
// so that tests can reach them.
class TimedDialog : public CDialog
{
public:
    explicit TimedDialog(CWnd* parent) : CDialog(kMessageTemplate, parent) {}
    int ticks = 0;
    bool initialised = false;
    CButton okButton;
    CStatic title;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        initialised = true;
        SetTimer(143, 10, nullptr);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        // Ties the member to the window of item 1145, so GetDlgItem(1145) then returns this very
        // member and not a separate control object.
        DDX_Control(dx, 1145, okButton);
        DDX_Control(dx, 1146, title);
    }
    void OnTimer(UINT_PTR id)
    {
        // The id is tested first, so ticks of other timers are not counted. Comparing with ==
        // makes EndDialog run once, even if another tick arrives while the dialog is closing.
        if (id == 143 && ++ticks == 3)
            EndDialog(0);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TimedDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class ParentWnd : public CWnd
{
public:
    // Grows while a child dialog is modal, which proves that the modal loop also serves the timers
    // of a disabled owner.
    int ticks = 0;

protected:
    void OnTimer(UINT_PTR) { ++ticks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ParentWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

// Ends itself from its first timer tick by sending itself a key, the way a user would.
class KeyDialog : public CDialog
{
public:
    KeyDialog(CWnd* parent, Qt::Key key) : CDialog(kMessageTemplate, parent), m_key(key) {}
    int oks = 0;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetTimer(1, 10, nullptr);
        SetTimer(2, 5000, nullptr); // a dialog that ignores the key must not hang the run
        return TRUE;
    }
    void OnOK() override
    {
        // Tells Enter from Escape by path as well as by result: Enter has to pass through OnOK,
        // Escape must not.
        ++oks;
        CDialog::OnOK();
    }
    void OnTimer(UINT_PTR id)
    {
        if (id == 2)
        {
            // -2 is neither IDOK nor IDCANCEL, so running into the time limit fails the check on
            // DoModal's result.
            EndDialog(-2);
            return;
        }
        // One key is enough. Timer 2 keeps running as the time limit in case the key has no
        // effect.
        KillTimer(1);
        QKeyEvent press(QEvent::KeyPress, m_key, Qt::NoModifier);
        // The key goes to the progress bar, not to the dialog, so it has to travel up from a child
        // that has no use for it. sendEvent returns after delivery and does not take ownership, so
        // an event on the stack is fine.
        QCoreApplication::sendEvent(ui_qt::WidgetOf(GetDlgItem(1117)), &press);
    }
    Qt::Key m_key;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class Dialogs : public UiTest
{
};
} // namespace

// Horizontal units are quarters of 6 pixels, vertical ones eighths of 13: 364 * 6 / 4 = 546, and
// 236 * 13 / 8 = 383.5, which rounds up to 384.
TEST_F(Dialogs, TemplateSizeConvertsWithBaseUnitsSixByThirteen)
{
    CDialogTemplate t;
    SIZE size{};
    // With no template loaded there is no size to give; an unregistered id such as 4242 fails in
    // Load.
    EXPECT_FALSE(t.GetSizeInPixels(&size));
    EXPECT_FALSE(t.Load(4242));
    ASSERT_TRUE(t.Load(kMessageTemplate));
    ASSERT_TRUE(t.GetSizeInPixels(&size));
    EXPECT_EQ(546, size.cx);
    EXPECT_EQ(384, size.cy);
}

TEST_F(Dialogs, ModalDialogEndedFromTimerReturnsItsValueWhileParentTimersRun)
{
    ParentWnd parent;
    parent.CreateEx(0, u"P", u"parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0);
    parent.SetTimer(67432, 10, nullptr);
    TimedDialog dlg(&parent);
    EXPECT_EQ(0, dlg.DoModal());
    EXPECT_TRUE(dlg.initialised);
    EXPECT_EQ(3, dlg.ticks);
    EXPECT_GT(parent.ticks, 0);
    // The owner is usable again and the dialog's window is gone.
    EXPECT_TRUE(parent.IsWindowEnabled());
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_FALSE(dlg.okButton.IsWindow());
}

TEST_F(Dialogs, ItemsArePlacedInPixelsAndBoundThroughDataExchange)
{
    ParentWnd parent;
    parent.CreateEx(0, u"P", u"parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0);
    TimedDialog dlg(&parent);
    // Create returns at once, unlike DoModal, so the items can be inspected without a modal loop.
    ASSERT_TRUE(dlg.Create(kMessageTemplate, &parent));
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(CRect(0, 0, 546, 384), client);
    ASSERT_TRUE(dlg.okButton.IsWindow());
    EXPECT_EQ(&dlg.okButton, dlg.GetDlgItem(1145));
    CRect ok;
    dlg.okButton.GetWindowRect(&ok);
    // GetWindowRect answers in screen coordinates; the expected rectangle is relative to the
    // dialog's client area.
    dlg.ScreenToClient(&ok);
    // From 136,202 and 90 x 22 units: left 136 * 6 / 4 = 204, top 202 * 13 / 8 = 328.25, cut to
    // 328, right 226 * 6 / 4 = 339, bottom 224 * 13 / 8 = 364.
    EXPECT_EQ(CRect(204, 328, 339, 364), ok);
    CString text;
    dlg.title.GetWindowText(text);
    EXPECT_EQ(CString(u"Static"), text);
    // A static without SS_NOPREFIX hides single "&" marks; the window text keeps them.
    CStatic plain, literal;
    plain.Create(u"&Save && close", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &dlg, 1);
    literal.Create(u"&Save", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, CRect(0, 20, 100, 40), &dlg, 2);
    EXPECT_EQ(QStringLiteral("Save & close"), static_cast<QLabel*>(ui_qt::WidgetOf(&plain))->text());
    EXPECT_EQ(QStringLiteral("&Save"), static_cast<QLabel*>(ui_qt::WidgetOf(&literal))->text());
    plain.GetWindowText(text);
    EXPECT_EQ(CString(u"&Save && close"), text);
    // A control not bound keeps its template object.
    auto* progress = dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(1117));
    ASSERT_NE(nullptr, progress);
    progress->SetRange32(0, 999);
    // A position past the range is clamped to its upper end, so 2000 reads back as 999.
    progress->SetPos(2000);
    EXPECT_EQ(999, progress->GetPos());
    // The default id is IDOK although the template's OK button has id 1145 and no default-button
    // style.
    EXPECT_EQ(IDOK, int(dlg.GetDefID()));
    // A control without WS_VISIBLE stays hidden when its dialog shows.
    dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg.okButton.IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(1149)->IsWindowVisible());
    dlg.DestroyWindow();
}

TEST_F(Dialogs, EnterIsOkAndEscapeIsCancel)
{
    KeyDialog enter(nullptr, Qt::Key_Return);
    EXPECT_EQ(IDOK, enter.DoModal());
    EXPECT_EQ(1, enter.oks);
    KeyDialog escape(nullptr, Qt::Key_Escape);
    EXPECT_EQ(IDCANCEL, escape.DoModal());
    EXPECT_EQ(0, escape.oks);
}

TEST_F(Dialogs, ModelessDialogShowsByTemplateStyleAndMissingTemplateFails)
{
    CDialog banner;
    ASSERT_TRUE(banner.Create(kPlainTemplate, nullptr));
    EXPECT_TRUE(banner.IsWindowVisible());
    CString caption;
    banner.GetWindowText(caption);
    EXPECT_EQ(CString(u"Banner"), caption);
    // WM_CLOSE on a dialog is Cancel: a modeless one hides.
    banner.SendMessage(WM_CLOSE);
    EXPECT_FALSE(banner.IsWindowVisible());
    EXPECT_TRUE(banner.IsWindow());

    CDialog missing(4243, nullptr);
    // -1 reports that no dialog could be made, which keeps it apart from the results a dialog ends
    // with, such as IDOK.
    EXPECT_EQ(-1, missing.DoModal());
}

// A quit posted beforehand stops DoModal before OnInitDialog runs. The quit must stay pending for
// the application's own loop: if the dialog swallowed it, Run would have nothing to end it.
TEST_F(Dialogs, PendingQuitEndsAModalLoopAtOnce)
{
    CWinApp app(u"quit");
    PostQuitMessage(0);
    TimedDialog dlg(nullptr);
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_FALSE(dlg.initialised);
    EXPECT_EQ(0, app.Run());
}

namespace
{
// Destroys its window without calling EndDialog, so no result is ever set and DoModal has to
// notice the missing window by itself and return -1.
class SelfDestroyingDialog : public CDialog
{
public:
    SelfDestroyingDialog() : CDialog(kPlainTemplate, nullptr) {}

protected:
    BOOL OnInitDialog() override
    {
        SetTimer(1, 10, nullptr);
        return TRUE;
    }
    void OnTimer(UINT_PTR) { DestroyWindow(); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfDestroyingDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()
} // namespace

TEST_F(Dialogs, DestroyingAModalDialogEndsItsLoop)
{
    SelfDestroyingDialog dlg;
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_FALSE(dlg.IsWindow());
}

// The space after \xD800 in the literal is needed: a hex escape takes every hex digit that
// follows, so the "e" of "end" would join it.
TEST_F(Dialogs, TextCrossesToQtUnchanged)
{
    // Surrogate pairs, U+00A0 and a lone surrogate come back unit for unit.
    const char16_t text[] = u"Kart\u00A0\U0001F5FA \xD800 end";
    CEdit edit;
    auto top = MakeTopWindow();
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), top.get(), 5));
    edit.SetWindowText(text);
    CString back;
    edit.GetWindowText(back);
    EXPECT_EQ(CString(text), back);
    // Length counts UTF-16 units, not characters: the map sign takes two, giving 13 in all. The -1
    // drops the literal's terminator.
    EXPECT_EQ(int(std::size(text) - 1), back.GetLength());
}

namespace
{
// Ends itself while it is being shown, before its loop has started.
class EndOnShowDialog : public CDialog
{
public:
    EndOnShowDialog() : CDialog(kPlainTemplate, nullptr) {}

protected:
    BOOL OnInitDialog() override
    {
        SetTimer(2, 3000, nullptr); // a loop that missed the end must not hang the run
        return TRUE;
    }
    void OnShowWindow(BOOL show, UINT)
    {
        // The message also arrives when a window is hidden; reacting to that too would end the
        // dialog a second time.
        if (show)
            EndDialog(7);
    }
    void OnTimer(UINT_PTR) { EndDialog(-2); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EndOnShowDialog, CDialog)
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
END_MESSAGE_MAP()
} // namespace

// The result set before the loop began must survive: 7 comes back, while -2 would mean the loop
// started anyway and ran until the timer.
TEST_F(Dialogs, EndDialogWhileTheModalDialogIsShownEndsItsLoop)
{
    EndOnShowDialog dlg;
    EXPECT_EQ(7, dlg.DoModal());
    EXPECT_EQ(nullptr, dlg.GetSafeHwnd());
}
