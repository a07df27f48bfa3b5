/*
 * Drives menus, a menu button and an alert popup through their MFC-style interface and checks the
 * results on the Qt widgets below. The button tests answer for the menu through Choose, which
 * takes its reply from g_choice and leaves the handle it was given in g_shown. Tests of the real
 * menu clear that chooser and queue a timer first, because TrackPopupMenu does not return until
 * the menu ends. Alerts are watched through a weak life token, since the object can end while a
 * test still holds its pointer.
 */
#include "../ui/ui_test_support.h"
#include "ui_render.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace
{
constexpr UINT kAlertTemplate = 9510;
// The registrar is a namespace-scope object, so the template is declared during static
// initialization and Create can find it by id in a test.
const DialogTemplateRegistrar
    s_alert({kAlertTemplate,
             169,
             62,
             WS_CHILD,
             0,
             u"",
             u"Microsoft Sans Serif",
             8,
             {
                 {1103, u"Static", u"Device connected!", 23, 26, 124, 28, WS_CHILD | WS_VISIBLE | SS_LEFT},
             }});

// The alert creates this dialog itself from the RUNTIME_CLASS it is handed, which is why the class
// needs dynamic creation. The test has no object of its own to ask, so the count of OnInitDialog
// calls is static and must be zeroed before use.
class AlertContent : public CBCGPPopupDlg
{
    DECLARE_DYNCREATE(AlertContent)
public:
    static int inits;
    BOOL OnInitDialog() override
    {
        ++inits;
        return CBCGPPopupDlg::OnInitDialog();
    }
};
int AlertContent::inits = 0;
IMPLEMENT_DYNCREATE(AlertContent, CBCGPPopupDlg)

CBCGPPopupWindow* ShowAlert(CPoint pos, int autoClose)
{
    auto* alert = new CBCGPPopupWindow;
    alert->SetSmallCaption(FALSE);
    // The point (-1, -1) asks for the default place. Fading and the opacity of 200 out of 255 are
    // set for that case alone, so an alert at an explicit point stays fully opaque.
    if (pos == CPoint(-1, -1))
    {
        alert->SetAnimationType(CBCGPPopupWindow::FADE);
        alert->SetAnimationSpeed(5);
        alert->SetTransparency(200);
    }
    // A time of 0 means no automatic close; the explicit-place test relies on this.
    alert->SetAutoCloseTime(autoClose);
    // After a failed Create the object still belongs to the caller and has to be deleted here.
    // After a successful one the tests never delete it: it ends by its timer or its close box.
    if (!alert->Create(nullptr, kAlertTemplate, nullptr, pos, RUNTIME_CLASS(AlertContent)))
    {
        delete alert;
        return nullptr;
    }
    return alert;
}

class Parent : public CWnd
{
public:
    std::vector<UINT> clicks;

protected:
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        // BN_CLICKED is 0, and a menu command also carries 0 in its high word. A menu choice sent
        // to the owner therefore lands in clicks beside the button's own id.
        if (HIWORD(w) == BN_CLICKED)
            clicks.push_back(LOWORD(w));
        return TRUE;
    }
};

UINT g_choice = 0;
HMENU g_shown = nullptr;
// Answers at once in place of an open menu. A g_choice of 0 plays the part of a dismissed menu, so
// a test must set it before each click.
UINT Choose(HMENU menu, CPoint)
{
    g_shown = menu;
    return g_choice;
}
} // namespace

TEST(Menu, PopupItemsBelongToTheirMenuAndChecksReportThePreviousState)
{
    CMenu outer, inner;
    ASSERT_TRUE(outer.CreatePopupMenu());
    ASSERT_TRUE(inner.CreatePopupMenu());
    EXPECT_TRUE(inner.AppendMenu(MF_STRING, 1031, u"English"));
    EXPECT_TRUE(inner.AppendMenu(MF_STRING, 1036, u"Français"));
    EXPECT_TRUE(outer.AppendMenu(MF_POPUP, UINT_PTR(inner.GetSafeHmenu()), u"Dummy"));
    // A menu cannot be its own pop-up, so this append is refused and the item at position 0 stays
    // the inner menu.
    EXPECT_FALSE(outer.AppendMenu(MF_POPUP, UINT_PTR(outer.GetSafeHmenu()), u"Self"));

    EXPECT_EQ(inner.GetSafeHmenu(), outer.GetSubMenu(0)->GetSafeHmenu());
    // The lookup by command id goes down into pop-ups: 1036 is an item of inner, yet outer finds
    // it. The return value is the state before the call, so the next line sees MF_CHECKED and
    // thereby proves that both calls reached the same item.
    EXPECT_EQ(UINT(MF_UNCHECKED), outer.CheckMenuItem(1036, MF_BYCOMMAND | MF_CHECKED));
    EXPECT_EQ(UINT(MF_CHECKED), inner.CheckMenuItem(1036, MF_BYCOMMAND | MF_UNCHECKED));
    EXPECT_EQ(UINT(-1), inner.CheckMenuItem(4242, MF_CHECKED));
    CString text;
    inner.GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(CString(u"Français"), text);
    EXPECT_EQ(1031u, inner.GetMenuItemID(0));

    // Ending the outer menu ends its pop-up; the pop-up's own object then lets go quietly.
    const HMENU innerHandle = inner.GetSafeHmenu();
    outer.DestroyMenu();
    EXPECT_FALSE(IsMenu(innerHandle));
    EXPECT_EQ(nullptr, inner.GetSafeHmenu());
    EXPECT_EQ(nullptr, CMenu::FromHandle(innerHandle));
}

class MenuButton : public UiTest
{
protected:
    void SetUp() override
    {
        parent.CreateEx(0, u"P", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 120), nullptr, 0);
        ASSERT_TRUE(button.Create(u"Language", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 160, 40),
                                  &parent, 1300));
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 1031, u"English");
        menu.AppendMenu(MF_STRING, 1036, u"Français");
        button.m_hMenu = menu.GetSafeHmenu();
        // The chooser is shared by all menus, so the previous one is kept and put back in
        // TearDown, even after a test has set its own.
        old = SetMenuChooser(&Choose);
    }
    void TearDown() override { SetMenuChooser(old); }
    void Click()
    {
        ui_test::RenderWindow(parent); // the button has seen its first messages
        // The click runs synchronously: with Choose installed, the menu result and the parent's
        // command are both in place when Click returns.
        static_cast<QAbstractButton*>(ui_qt::WidgetOf(&button))->click();
    }
    Parent parent;
    CBCGPMenuButton button;
    CMenu menu;
    MenuChooser old = nullptr;
};

TEST_F(MenuButton, AClickOpensTheMenuAndOnlyAChoiceReachesTheParent)
{
    g_choice = 1036;
    Click();
    EXPECT_EQ(menu.GetSafeHmenu(), g_shown);
    EXPECT_EQ(1036, button.m_nMenuResult);
    // The parent is told the button's id, 1300, not the item's. The chosen item has to be read
    // from m_nMenuResult.
    EXPECT_EQ(std::vector<UINT>({1300}), parent.clicks);

    g_choice = 0; // dismissed
    Click();
    EXPECT_EQ(0, button.m_nMenuResult);
    EXPECT_EQ(1u, parent.clicks.size());

    // Without TPM_RETURNCMD the choice goes to the owner as its command.
    g_choice = 1031;
    EXPECT_TRUE(menu.TrackPopupMenu(0, 0, 0, &parent));
    EXPECT_EQ(std::vector<UINT>({1300, 1031}), parent.clicks);
}

TEST_F(MenuButton, ItDrawsItsArrowGreyWhenDisabled)
{
    QImage on = ui_test::RenderWindow(button);
    EXPECT_FALSE(ui_test::RenderWindowToPng(button, "menu_button").empty());
    button.EnableWindow(FALSE);
    QImage off = ui_test::RenderWindow(button);
    // The arrow sits near the right edge, vertically centred.
    auto darkest = [](const QImage& img)
    {
        int best = 255;
        // Takes the darkest pixel of a small box, so the exact shape of the arrow does not matter.
        // For the 150 x 30 button the box covers x 134 to 145 and y 12 to 18.
        for (int x = img.width() - 16; x < img.width() - 4; ++x)
            for (int y = img.height() / 2 - 3; y <= img.height() / 2 + 3; ++y)
                best = std::min(best, img.pixelColor(x, y).lightness());
        return best;
    };
    EXPECT_EQ(0, darkest(on));
    EXPECT_EQ(128, darkest(off));
}

TEST_F(MenuButton, TheRealMenuReturnsNothingWhenDismissed)
{
    // A null chooser brings back the real menu. Its call blocks, so whatever is to close it must
    // be queued beforehand.
    SetMenuChooser(nullptr);
    // Closes whatever menu is open as soon as the loop runs.
    QTimer::singleShot(50,
                       []
                       {
                           if (QWidget* popup = QApplication::activePopupWidget())
                               popup->close();
                       });
    EXPECT_EQ(0, menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &parent));
}

// A close or a quit that comes while a menu is open ends the menu's own loop, which nothing else reaches.
TEST_F(MenuButton, TheRealMenuEndsForEndMenuAndForAPostedQuit)
{
    SetMenuChooser(nullptr);
    EXPECT_FALSE(EndMenu());
    // This expectation runs inside the menu's own loop, while TrackPopupMenu on the next line is
    // still waiting. Outside that loop EndMenu has nothing to end and returns FALSE, as the calls
    // before and after show.
    QTimer::singleShot(50, [] { EXPECT_TRUE(EndMenu()); });
    EXPECT_EQ(0, menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &parent));
    EXPECT_FALSE(EndMenu());

    QTimer::singleShot(50, [] { PostQuitMessage(0); });
    EXPECT_EQ(0, menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &parent));
    // With the quit still pending a menu does not open at all.
    g_choice = 1031;
    // No timer is queued for this call, so a menu that did open would hold the test up here.
    EXPECT_EQ(0, menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &parent));
    // Run returns the exit code given to PostQuitMessage, 0, and using up the quit keeps it from
    // reaching later tests.
    CWinApp app(u"menu"); // its loop takes the quit
    EXPECT_EQ(0, app.Run());
}

class Alert : public UiTest
{
};

TEST_F(Alert, AtTheDefaultPlaceItSitsInTheCornerFadesInAndClosesItself)
{
    AlertContent::inits = 0;
    CBCGPPopupWindow* alert = ShowAlert(CPoint(-1, -1), 300);
    ASSERT_NE(nullptr, alert);
    std::weak_ptr<int> alive = alert->LifeToken();
    EXPECT_EQ(1, AlertContent::inits);
    ASSERT_NE(nullptr, dynamic_cast<AlertContent*>(alert->GetDialog()));
    EXPECT_EQ(alert, static_cast<AlertContent*>(alert->GetDialog())->GetParentPopup());

    CRect r;
    alert->GetWindowRect(&r);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last pixel inside, while CRect's right edge is one past it. With a
    // work area 1920 wide from 0, right() is 1919 and the alert must end at 1920.
    EXPECT_EQ(work.right() + 1, r.right);
    EXPECT_EQ(work.bottom() + 1, r.bottom);

    QWidget* w = ui_qt::WidgetOf(alert);
    // The token is tested first so that the widget is not touched once the alert has ended. The
    // limit of 0.78 lies just under the final opacity, 200 / 255 = 0.784.
    EXPECT_TRUE(RunUntil([&] { return alive.expired() || w->windowOpacity() > 0.78; }));
    EXPECT_NEAR(200 / 255.0, w->windowOpacity(), 0.01);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*alert, "desktop_alert").empty());
    EXPECT_TRUE(RunUntil([&] { return alive.expired(); }));
}

TEST_F(Alert, AtAnExplicitPlaceItIsOpaqueAndStaysUntilClosed)
{
    CBCGPPopupWindow* alert = ShowAlert(CPoint(40, 50), 0);
    ASSERT_NE(nullptr, alert);
    std::weak_ptr<int> alive = alert->LifeToken();
    CRect r;
    alert->GetWindowRect(&r);
    EXPECT_EQ(CPoint(40, 50), r.TopLeft());
    EXPECT_DOUBLE_EQ(1.0, ui_qt::WidgetOf(alert)->windowOpacity());

    // The dialog's text shows inside the alert, below the caption.
    QImage shot = ui_test::RenderWindow(*alert);
    int dark = 0;
    // Rows above 30 are skipped to leave the caption out. Counting dark pixels with a low
    // threshold proves that text is there without depending on how the font is drawn.
    for (int y = 30; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += shot.pixelColor(x, y).lightness() < 80;
    EXPECT_GT(dark, 20);

    // The condition never holds, so the loop runs for its whole time limit and gives a wrongly
    // started close timer the chance to fire.
    RunUntil([] { return false; }, 400);
    EXPECT_FALSE(alive.expired());
    // The caption's close box ends it.
    const CRect cap = alert->GetCaptionRect();
    // The point lies 5 pixels in from the caption's top right corner, inside the close box.
    // SendMessage returns after the click is handled, so the token can be checked at once.
    alert->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cap.right - 5, cap.top + 5));
    EXPECT_TRUE(alive.expired());
}

TEST_F(Alert, AnUnknownTemplateOrDialogClassCreatesNothing)
{
    auto* alert = new CBCGPPopupWindow;
    // Both failures leave the same object without a window and still owned by the test: first the
    // template id is unknown, then the class is not one that can serve as the alert's dialog.
    EXPECT_FALSE(alert->Create(nullptr, 4711, nullptr, CPoint(-1, -1), RUNTIME_CLASS(AlertContent)));
    EXPECT_FALSE(alert->Create(nullptr, kAlertTemplate, nullptr, CPoint(-1, -1), RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(alert->IsWindow());
    delete alert;
}

TEST_F(MenuButton, TheRealMenuReturnsTheChosenItemsId)
{
    SetMenuChooser(nullptr);
    menu.CheckMenuItem(1031, MF_CHECKED);
    menu.EnableMenuItem(1036, MF_GRAYED);
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 1049, u"Deutsch");
    QTimer::singleShot(50,
                       []
                       {
                           auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                           if (!popup)
                               return;
                           // The grey item and the separator are not choices: the last item is.
                           const auto actions = popup->actions();
                           // The actions are 1031, the grey 1036, the separator and 1049, so the
                           // last one is 1049. The Return key is sent straight to the popup and
                           // needs no keyboard focus.
                           popup->setActiveAction(actions.last());
                           QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                           QCoreApplication::sendEvent(popup, &enter);
                       });
    EXPECT_EQ(1049, menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &parent));
}
