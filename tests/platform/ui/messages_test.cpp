/*
 * Exercises message delivery between windows and threads: sends, posts, timers, keys, modal loops,
 * and windows that vanish while a handler is running. Test windows record what their handlers
 * receive, and the tests compare order, values and thread. A send returns the handler's result
 * directly, while a post waits until something pumps, which is RunUntil, a modal loop, the pump
 * hook or a wait on the UI thread. A worker that sends therefore needs the UI thread to keep
 * pumping before it can be joined. The lifetime tests use counters for the window objects and
 * QPointer for their widgets, as the two may end at different times.
 */
#include "ui_test_support.h"

#include "baselib/thread/message_pump.h"
#include "baselib/thread/native_event.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Zero until SetUp registers the name. The number is handed out at run time, so the message map
// names this variable and not a constant.
UINT g_pingMessage = 0;

struct Received
{
    UINT msg;
    WPARAM w;
    LPARAM l;
    // Taken inside the handler, so it tells which thread really ran it.
    bool onUiThread;
};

class RecordingWnd : public CWnd
{
public:
    std::vector<Received> got;
    std::vector<UINT> commands;
    std::vector<UINT_PTR> ticks;
    int closes = 0;
    bool swallowKeys = false;
    std::vector<UINT> preTranslated;

    // Only key presses are recorded, but swallowKeys stops whatever message comes through here.
    // TRUE means the message is finished and must not reach its target.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            preTranslated.push_back(UINT(msg->wParam));
        return swallowKeys;
    }

protected:
    LRESULT OnUser(WPARAM w, LPARAM l)
    {
        got.push_back(
            {WM_USER + 1, w, l, QThread::currentThread() == QCoreApplication::instance()->thread()});
        // Derived from the argument, so a caller that gets 6 for 5 or 42 for 41 knows the handler
        // ran with its value.
        return LRESULT(w + 1);
    }
    LRESULT OnPing(WPARAM w, LPARAM l)
    {
        got.push_back(
            {g_pingMessage, w, l, QThread::currentThread() == QCoreApplication::instance()->thread()});
        return 77;
    }
    void OnButton() { commands.push_back(10); }
    void OnTimer(UINT_PTR id) { ticks.push_back(id); }
    void OnClose()
    {
        ++closes; // kept open: no default processing
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
ON_MESSAGE(WM_USER + 1, OnUser)
ON_REGISTERED_MESSAGE(g_pingMessage, OnPing)
ON_BN_CLICKED(10, OnButton)
ON_WM_TIMER()
ON_WM_CLOSE()
END_MESSAGE_MAP()

class Messages : public UiTest
{
protected:
    void SetUp() override
    {
        // Registered before the window exists, so the number is in place before any message can
        // arrive.
        g_pingMessage = RegisterWindowMessage(u"QUORVEX_TEST_PING");
        wnd.CreateEx(0, u"QuorvexTest", u"rec", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0);
    }
    RecordingWnd wnd;
};
} // namespace

TEST_F(Messages, RegisteredNamesGiveOneIdEach)
{
    UINT a = RegisterWindowMessage(u"PLM_HIDETOOLTIP");
    UINT b = RegisterWindowMessage(u"PLM_GRIDBUTTON_CLICKED");
    // Registered messages start at 0xC000, above the ranges for WM_USER and WM_APP.
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, RegisterWindowMessage(u"PLM_HIDETOOLTIP"));
    EXPECT_EQ(0u, RegisterWindowMessage(u""));
}

TEST_F(Messages, SendRunsTheHandlerAtOnceAndReturnsItsResult)
{
    EXPECT_EQ(6, wnd.SendMessage(WM_USER + 1, 5, -3));
    ASSERT_EQ(1u, wnd.got.size());
    EXPECT_EQ(-3, wnd.got[0].l);
    EXPECT_EQ(77, ::SendMessage(wnd.GetSafeHwnd(), g_pingMessage, 1, 2));
    EXPECT_EQ(2u, wnd.got.size());
    // Messages without a handler get the default processing: zero.
    EXPECT_EQ(0, wnd.SendMessage(WM_USER + 99));
}

TEST_F(Messages, PostedMessagesArriveLaterInOrderOnTheUiThread)
{
    ASSERT_TRUE(wnd.PostMessage(WM_USER + 1, 1, 0));
    ASSERT_TRUE(wnd.PostMessage(g_pingMessage, 2, 0));
    // A post must not call the handler directly, even from the UI thread.
    EXPECT_TRUE(wnd.got.empty());
    ASSERT_TRUE(RunUntil([&] { return wnd.got.size() == 2; }));
    EXPECT_EQ(1u, wnd.got[0].w);
    EXPECT_EQ(g_pingMessage, wnd.got[1].msg);
}

TEST_F(Messages, PostFromWorkerThreadIsDeliveredOnUiThread)
{
    // The worker gets the handle by value and does not touch the window object.
    const HWND h = wnd.GetSafeHwnd();
    // The pointer-sized word survives the trip.
    const LPARAM big = LPARAM(0x123456789ABCLL);
    std::thread worker(
        [h]
        {
            for (int i = 0; i < 50; ++i)
                ::PostMessage(h, WM_USER + 1, WPARAM(i), big);
        });
    // Posting does not wait for delivery, so the worker can finish before the UI thread pumps. All
    // 50 messages are then queued and have to come out in the order they were sent.
    worker.join();
    ASSERT_TRUE(RunUntil([&] { return wnd.got.size() == 50; }));
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(WPARAM(i), wnd.got[i].w);
        EXPECT_EQ(big, wnd.got[i].l);
        EXPECT_TRUE(wnd.got[i].onUiThread);
    }
}

TEST_F(Messages, SendFromWorkerThreadWaitsForTheUiThread)
{
    const HWND h = wnd.GetSafeHwnd();
    LRESULT result = 0;
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            result = ::SendMessage(h, WM_USER + 1, 41, 0);
            done = true;
        });
    // Pumping has to come before the join. The worker is blocked in its send until the UI thread
    // runs the handler, so joining first would leave each waiting for the other.
    ASSERT_TRUE(RunUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(42, result);
    ASSERT_EQ(1u, wnd.got.size());
    EXPECT_TRUE(wnd.got[0].onUiThread);
}

TEST_F(Messages, PostToADestroyedWindowFails)
{
    // Kept aside because the object gives up its handle when the window is destroyed.
    HWND h = wnd.GetSafeHwnd();
    wnd.DestroyWindow();
    EXPECT_FALSE(::PostMessage(h, WM_USER + 1, 0, 0));
    EXPECT_FALSE(CWnd::IsWindowHandle(h));
    EXPECT_EQ(0, ::SendMessage(h, WM_USER + 1, 0, 0));
}

TEST_F(Messages, ChildButtonClickReachesParentAsCommand)
{
    CButton button;
    ASSERT_TRUE(button.Create(u"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 60, 30), &wnd, 10));
    EXPECT_EQ(&button, wnd.GetDlgItem(10));
    EXPECT_EQ(&wnd, button.GetParent());
    // The click is sent from the Qt side and must arrive as WM_COMMAND with id 10, which the map
    // leads to OnButton.
    static_cast<QAbstractButton*>(ui_qt::WidgetOf(&button))->click();
    ASSERT_EQ(1u, wnd.commands.size());
    // Commands for ids nobody handles are not an error.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), 0);
    EXPECT_EQ(1u, wnd.commands.size());
}

TEST_F(Messages, CloseGoesThroughTheHandler)
{
    // Closing the widget asks the window first. The handler does not destroy anything, so the
    // window has to stay.
    ui_qt::WidgetOf(&wnd)->close();
    EXPECT_EQ(1, wnd.closes);
    EXPECT_TRUE(wnd.IsWindow());
}

TEST_F(Messages, KeysPassThePreTranslationWalkFirst)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 100, 25), &wnd, 20));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    // The key goes to the edit, yet the parent records it: pre-translation walks up from the
    // target before the target itself gets the key.
    QCoreApplication::sendEvent(ui_qt::WidgetOf(&edit), &press);
    ASSERT_EQ(1u, wnd.preTranslated.size());
    // The virtual-key code of a letter is its capital, with or without shift.
    EXPECT_EQ(UINT('A'), wnd.preTranslated[0]);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(CString(u"A"), text);

    wnd.swallowKeys = true;
    QKeyEvent press2(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(ui_qt::WidgetOf(&edit), &press2);
    edit.GetWindowText(text);
    EXPECT_EQ(CString(u"A"), text); // swallowed before the edit saw it
}

TEST_F(Messages, QuitEndsTheLoopAndThePumpHookReportsIt)
{
    ASSERT_EQ(&PumpMessagesOnce, THREAD::GetMessagePumpHook());
    wnd.PostMessage(WM_USER + 1, 9, 0);
    EXPECT_TRUE(THREAD::GetMessagePumpHook()());
    // A single call of the hook is enough for a message that is already queued.
    EXPECT_EQ(1u, wnd.got.size()); // the hook delivered the posted message

    CWinApp app(u"test");
    PostQuitMessage(3);
    // A pending quit makes the pump return false but is not used up by it. Run then takes it,
    // returns its code 3, and leaves nothing behind that would end the loops of later tests.
    EXPECT_FALSE(PumpMessagesOnce());
    EXPECT_EQ(3, app.Run());
    EXPECT_FALSE(IsQuitPending());
}

TEST_F(Messages, HandleFormsRefuseDeadHandles)
{
    HWND h = wnd.GetSafeHwnd();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(1u, SetTimer(h, 1, 10, nullptr));
    EXPECT_TRUE(KillTimer(h, 1));
    // The result tells whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_FALSE(EnableWindow(h, FALSE)); // it was enabled
    EXPECT_FALSE(IsWindowEnabled(h));
    CRect r;
    EXPECT_TRUE(GetClientRect(h, &r));
    EXPECT_EQ(CRect(0, 0, 200, 100), r);
    wnd.DestroyWindow();
    // A destroyed window, no window, and the address of something that is no window. The last one
    // means a handle must be looked up among the live windows before it is used as a pointer.
    const HWND dead[] = {h, nullptr, reinterpret_cast<HWND>(&r)};
    for (HWND d : dead)
    {
        EXPECT_FALSE(IsWindow(d));
        EXPECT_FALSE(GetWindowRect(d, &r));
        EXPECT_EQ(0u, SetTimer(d, 1, 10, nullptr));
        EXPECT_EQ(nullptr, GetParent(d));
    }
}

namespace
{
// The handler uses this without a null check, so it has to be set before the message is posted and
// stay valid until it is delivered.
NATIVE_EVENT* g_event = nullptr;

class SettingWnd : public CWnd
{
protected:
    LRESULT OnSet(WPARAM, LPARAM)
    {
        g_event->Set();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SettingWnd, CWnd)
ON_MESSAGE(WM_APP + 7, OnSet)
END_MESSAGE_MAP()
} // namespace

TEST_F(Messages, AWaitOnTheUiThreadKeepsDeliveringMessages)
{
    NATIVE_EVENT event(true);
    g_event = &event;
    SettingWnd setter;
    setter.CreateEx(0, u"S", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    // Only the UI thread can run the handler that sets the event it is waiting for.
    const HWND h = setter.GetSafeHwnd();
    std::thread worker([h] { ::PostMessage(h, WM_APP + 7, 0, 0); });
    // With the worker finished, the message is sure to be queued before the wait begins.
    worker.join();
    // Succeeds only if the wait itself delivers messages. The limit turns a wait that does not
    // into a failure and not a hang.
    EXPECT_TRUE(event.Wait(5000));
    g_event = nullptr;
}

namespace
{
// A modal loop that ends once the condition holds (or after three seconds, failing the test).
class WaitingDialog : public CDialog
{
public:
    explicit WaitingDialog(std::function<bool()> done) : m_done(std::move(done))
    {
        // Each dialog registers its own template before it is opened, so callers need no set-up of
        // their own.
        RegisterDialogTemplate({9501, 20, 10, WS_POPUP, 0, u"", u"Microsoft Sans Serif", 8, {}});
        m_nIDHelp = 9501;
    }
    BOOL OnInitDialog() override
    {
        SetTimer(1, 10, nullptr);
        return TRUE;
    }

protected:
    void OnTimer(UINT_PTR)
    {
        // 300 ticks of 10 ms make up the three seconds. The condition is asked again for the
        // result, so the dialog reports IDOK only if it holds at the end.
        if (m_done() || ++m_ticks > 300)
            EndDialog(m_done() ? IDOK : IDCANCEL);
    }
    std::function<bool()> m_done;
    int m_ticks = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(WaitingDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class NestingPostWnd : public CWnd
{
public:
    std::vector<WPARAM> got;
    // Stays 0 until the modal loop has returned. IDOK and IDCANCEL are both non-zero, so any other
    // value means the loop is over.
    INT_PTR nestedResult = 0;

protected:
    // The value is recorded before the dialog opens, because the dialog's condition counts it.
    // Message 1 then stays inside DoModal while message 2 enters this same handler a second time
    // and brings the count to 2, which ends the loop.
    LRESULT OnPosted(WPARAM w, LPARAM)
    {
        got.push_back(w);
        if (w == 1)
        {
            WaitingDialog dlg([this] { return got.size() >= 2; });
            nestedResult = dlg.DoModal();
        }
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(NestingPostWnd, CWnd)
ON_MESSAGE(WM_APP + 8, OnPosted)
END_MESSAGE_MAP()
} // namespace

TEST_F(Messages, MessagesPostedEarlierReachTheirWindowInsideAModalLoop)
{
    NestingPostWnd w;
    w.CreateEx(0, u"N", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    // Both are queued before either runs, so the second is still waiting in the outer queue when
    // the first opens its modal loop.
    w.PostMessage(WM_APP + 8, 1, 0);
    w.PostMessage(WM_APP + 8, 2, 0);
    ASSERT_TRUE(RunUntil([&] { return w.got.size() >= 2 && w.nestedResult != 0; }));
    EXPECT_EQ(IDOK, w.nestedResult);
}

TEST_F(Messages, TextMessagesCopyWithinTheBuffer)
{
    wnd.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Vellum title"));
    EXPECT_EQ(12, wnd.SendMessage(WM_GETTEXTLENGTH));
    // Filled with a visible letter so that a missing terminator would not go unnoticed.
    char16_t small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    // The size counts the terminator: a buffer of 6 takes 5 characters and the closing zero. The
    // result is the number copied, not the full length of 12.
    EXPECT_EQ(5, wnd.SendMessage(WM_GETTEXT, 6, reinterpret_cast<LPARAM>(small)));
    EXPECT_EQ(std::u16string(u"Vellu"), std::u16string(small));
    // With no room at all, or no buffer, nothing is copied and the result is 0.
    EXPECT_EQ(0, wnd.SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(small)));
    EXPECT_EQ(0, wnd.SendMessage(WM_GETTEXT, 6, 0));
}

namespace
{
// Ends (and deletes) itself from a click, as a popup that closes on a click does.
class ClickToClose : public CWnd
{
public:
    static int alive;
    ClickToClose() { ++alive; }
    ~ClickToClose() override { --alive; }

protected:
    // The object is already deleted when DestroyWindow returns, so nothing may follow that uses a
    // member.
    void OnLButtonDown(UINT, CPoint) { DestroyWindow(); }
    // Comes as the last notification of the window's life, which makes it the place to free the
    // object. Instances must therefore be created with new.
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};
int ClickToClose::alive = 0;
BEGIN_MESSAGE_MAP(ClickToClose, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()
} // namespace

TEST_F(Messages, AWindowMayDestroyItselfInsideItsOwnHandler)
{
    auto* popup = new ClickToClose;
    popup->CreateEx(0, u"P", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 30, 30), nullptr, 0);
    QWidget* widget = ui_qt::WidgetOf(popup);
    // Turns null by itself when the widget is destroyed, so it can be asked long after the raw
    // pointer has become invalid.
    QPointer<QWidget> guard(widget);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // The window object is gone at once, while the widget, whose event is still being handled, may
    // end later.
    EXPECT_EQ(0, ClickToClose::alive);
    ASSERT_TRUE(RunUntil([&] { return guard.isNull(); })); // the widget goes once the loop runs
}

TEST_F(Messages, AnOwnedWindowOutlivesItsDeletedOwner)
{
    auto owner = std::make_unique<CWnd>();
    owner->CreateEx(0, u"O", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0);
    CWnd owned;
    owned.CreateEx(0, u"P", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 30, 30), owner.get(), 0);
    // For a popup GetParent reports the owner, so both calls must agree, and both must forget it
    // later.
    EXPECT_EQ(owner.get(), owned.GetParent());
    EXPECT_EQ(owner.get(), owned.GetWindow(GW_OWNER));
    owner.reset();
    // The owner's object is gone: nothing may read it through the owned window.
    EXPECT_EQ(nullptr, owned.GetParent());
    EXPECT_EQ(nullptr, owned.GetWindow(GW_OWNER));
    EXPECT_EQ(nullptr, ::GetParent(owned.GetSafeHwnd()));
}

namespace
{
// Runs its task from a timer tick, the way UI code ends up waiting inside a handler.
class TickTaskWnd : public CWnd
{
public:
    std::function<void()> task;

protected:
    void OnTimer(UINT_PTR id)
    {
        // Stopped before the task runs. The task may wait and pump messages, and a timer still
        // running could then start it a second time.
        KillTimer(id);
        task();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TickTaskWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()
} // namespace

TEST_F(Messages, ASendFromAWorkerTheUiThreadWaitsOnIsAnswered)
{
    const HWND h = wnd.GetSafeHwnd();
    LRESULT result = 0;
    bool waited = false, ran = false;
    NATIVE_EVENT done(true);
    std::thread worker;
    TickTaskWnd waiter;
    waiter.CreateEx(0, u"W", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    // Set before the timer starts. The lambda and the worker inside it use the test's local
    // variables by reference, so these must live until the join.
    waiter.task = [&]
    {
        worker = std::thread(
            [&]
            {
                result = ::SendMessage(h, WM_USER + 1, 41, 0);
                done.Set();
            });
        // The UI thread waits for the worker, which waits for the UI thread to answer its send.
        waited = done.Wait(5000);
        ran = true;
    };
    waiter.SetTimer(1, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] { return ran; }));
    // Answered even if the wait failed, so the worker can be joined.
    ASSERT_TRUE(RunUntil([&] { return done.Wait(0); }));
    worker.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(42, result);
}

TEST_F(Messages, MessagesPostedToAWindowThatGoesBeforeDeliveryAreDropped)
{
    // One window destroyed and made again on the same object, one deleted outright.
    const HWND h = wnd.GetSafeHwnd();
    // Message 1 belongs to the first window. The object then gets a new window, and a queue that
    // remembered only the object would deliver the message there.
    ASSERT_TRUE(::PostMessage(h, WM_USER + 1, 1, 0));
    wnd.DestroyWindow();
    wnd.CreateEx(0, u"QuorvexTest", u"rec", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0);
    auto gone = std::make_unique<RecordingWnd>();
    gone->CreateEx(0, u"QuorvexTest", u"gone", WS_POPUP | WS_VISIBLE, CRect(0, 0, 20, 20), nullptr, 0);
    ASSERT_TRUE(gone->PostMessage(WM_USER + 1, 2, 0));
    gone.reset();
    // Messages arrive in order, so once 3 is there, 1 and 2 have had their turn. One entry in the
    // list then proves they were dropped and are not merely late.
    ASSERT_TRUE(wnd.PostMessage(WM_USER + 1, 3, 0));
    ASSERT_TRUE(RunUntil([&] { return !wnd.got.empty(); }));
    ASSERT_EQ(1u, wnd.got.size());
    EXPECT_EQ(3u, wnd.got[0].w);
}

TEST_F(Messages, HandleFormsAndTimersFromAWorkerRunOnTheUiThread)
{
    const HWND h = wnd.GetSafeHwnd();
    std::atomic<bool> done{false};
    // Ordinary variables are enough: the worker writes them, and they are read only after the
    // join.
    UINT_PTR byHandle = 0, byObject = 0;
    BOOL wasVisible = FALSE;
    CRect client;
    std::thread worker(
        [&]
        {
            byHandle = ::SetTimer(h, 5, 10, nullptr);
            byObject = wnd.SetTimer(6, 10, nullptr);
            // Returns whether the window was visible before, so TRUE is expected although the
            // window is hidden afterwards.
            wasVisible = ::ShowWindow(h, SW_HIDE);
            ::GetClientRect(h, &client);
            done = true;
        });
    ASSERT_TRUE(RunUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(5u, byHandle);
    EXPECT_EQ(6u, byObject);
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_EQ(CRect(0, 0, 200, 100), client);
    // Timers set from the worker tick on the UI thread.
    auto ticked = [&](UINT_PTR id) { return std::count(wnd.ticks.begin(), wnd.ticks.end(), id) > 0; };
    // The window is hidden by now, and its timers must tick all the same.
    ASSERT_TRUE(RunUntil([&] { return ticked(5) && ticked(6); }));
    wnd.KillTimer(5);
    wnd.KillTimer(6);
}

namespace
{
// Deletes itself when a key comes by on its way up, as a popup that closes on a key may.
class KeyClosingOwner : public CWnd
{
public:
    static int alive;
    KeyClosingOwner() { ++alive; }
    ~KeyClosingOwner() override { --alive; }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // No member may be used after this line, and the caller must not touch the object again
        // whatever is returned. Instances have to come from new.
        if (msg->message == WM_KEYDOWN)
            delete this;
        return FALSE;
    }
};
int KeyClosingOwner::alive = 0;
} // namespace

TEST_F(Messages, AWindowMayDeleteItselfWhileAKeyPassesUpThroughIt)
{
    auto* owner = new KeyClosingOwner;
    owner->CreateEx(0, u"O", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0);
    CWnd owned;
    // The key starts at this popup and walks up to its owner, which is deleted on the way. The
    // popup itself lives on the stack and has to survive that.
    owned.CreateEx(0, u"P", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 30, 30), owner, 0);
    ASSERT_EQ(owner, owned.GetParent());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(ui_qt::WidgetOf(&owned), &press);
    EXPECT_EQ(0, KeyClosingOwner::alive);
    EXPECT_TRUE(owned.IsWindow());
}

namespace
{
// A child whose click or timer deletes the window it belongs to, itself included (a member).
class ParentKillingChild : public CWnd
{
public:
    CWnd* parentToDelete = nullptr;

protected:
    // Deleting the parent also destroys this child, since it is a member of it. The handler ends
    // right here, and the code that called it must not go back to either object.
    void OnLButtonDown(UINT, CPoint) { delete parentToDelete; }
    void OnTimer(UINT_PTR) { delete parentToDelete; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ParentKillingChild, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
END_MESSAGE_MAP()

class ParentWithChild : public CWnd
{
public:
    static int alive;
    ParentWithChild() { ++alive; }
    ~ParentWithChild() override { --alive; }
    // As a member of the derived class it is destroyed before the CWnd part of its parent, so the
    // child's window goes while that base still exists.
    ParentKillingChild child;
};
int ParentWithChild::alive = 0;
} // namespace

TEST_F(Messages, AChildMayDeleteItsParentAndItselfInsideItsHandler)
{
    // The two routes into the child's handler are tried separately: a mouse event sent directly,
    // and a timer tick from the running loop.
    for (bool byTimer : {false, true})
    {
        auto* parent = new ParentWithChild;
        parent->CreateEx(0, u"P", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 60, 60), nullptr, 0);
        parent->child.CreateEx(0, u"C", u"", WS_CHILD | WS_VISIBLE, CRect(5, 5, 30, 30), parent, 3);
        parent->child.parentToDelete = parent;
        QPointer<QWidget> childWidget(ui_qt::WidgetOf(&parent->child));
        if (byTimer)
        {
            parent->child.SetTimer(1, 10, nullptr);
            // A tick comes only while messages are pumped, so this branch has to wait; the mouse
            // event is finished when sendEvent returns.
            ASSERT_TRUE(RunUntil([] { return ParentWithChild::alive == 0; }));
        }
        else
        {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(10, 10), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(childWidget, &press);
            EXPECT_EQ(0, ParentWithChild::alive);
        }
        // Waited for in both cases, because the widget may have to outlast the event it was
        // handling.
        ASSERT_TRUE(RunUntil([&] { return childWidget.isNull(); }));
    }
}
