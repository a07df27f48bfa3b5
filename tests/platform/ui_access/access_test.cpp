// What assistive technology reads from the layer's windows: names from the shown text (pack keys
// translated through the application's hook), roles and states, grid rows and cells, tabs; and the
// keyboard's walk through a dialog.
#include "../ui/ui_test_support.h"
#include "accessible_walk.h"
#include "ui/accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

namespace
{
// Ties the template registered during static initialisation to the Create call that looks it up.
constexpr UINT kTemplate = 9301;
constexpr int IDC_TITLE = 11, IDC_NAME_LABEL = 12, IDC_NAME = 13, IDC_KEEP = 14, IDC_PICTURE = 15,
              IDC_MODE = 16, IDC_BACK = 17;

// Controls listed out of reading order, as templates often list them: the keyboard still reads left to
// right, top to bottom.
const DialogTemplateRegistrar s_template(
    {kTemplate,
     200,
     120,
     WS_POPUP | WS_VISIBLE,
     0,
     u"{:Settings:}",
     u"Microsoft Sans Serif",
     8,
     {
         {IDOK, u"Button", u"{:OK:}", 40, 95, 60, 16, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {IDCANCEL, u"Button", u"{:Cancel:}", 110, 95, 60, 16, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
         {IDC_TITLE, u"Static", u"{:Your name:}", 10, 5, 180, 10, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
         {IDC_NAME_LABEL, u"Static", u"{:Name:}", 10, 22, 40, 10, WS_CHILD | WS_VISIBLE},
         {IDC_NAME, u"Edit", u"", 60, 20, 120, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER},
         {IDC_KEEP, u"Button", u"{:&Keep it:}", 10, 45, 120, 12,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
         {IDC_MODE, u"Button", u"{:^Updates^:}", 10, 62, 120, 12,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE},
         {IDC_BACK, u"Button", u"{:Back:}", 10, 95, 25, 16, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED},
         {IDC_PICTURE, u"Static", u"", 150, 40, 32, 32, WS_CHILD | WS_VISIBLE | SS_BITMAP},
     }});

// The application's translation: "{:key:}" and "{:^key^:}" shown as the key in capitals.
std::u16string Translate(const CWnd&, const std::u16string& text)
{
    // Copies plain text as it is and replaces each closed key. "{:&Keep it:}" becomes "&KEEP IT":
    // the marks & and ^ pass through here, while the tests expect names without them, so the
    // accessible layer has to drop them.
    std::u16string out;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t open = text.find(u"{:", at);
        // Without an opening mark, close becomes npos too, so the one test below covers both no
        // key and an unclosed key; the rest is then copied unchanged.
        const size_t close = open == std::u16string::npos ? open : text.find(u":}", open);
        if (close == std::u16string::npos)
        {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        // Only a to z shift by 32, as n (110) to N (78); spaces, marks and other letters stay.
        for (char16_t c : text.substr(open + 2, close - open - 2))
            out.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
        // Steps over both characters of the closing mark, so each round moves forward and the loop
        // ends.
        at = close + 2;
    }
    return out;
}

class TestDialog : public CDialog
{
public:
    TestDialog() : CDialog(kTemplate) {}
};

class AccessTest : public UiTest
{
protected:
    void SetUp() override
    {
        // The hook is set for the whole layer, not for this dialog, so TearDown has to clear it or
        // it would reach later tests. It goes in before Create so that the dialog never exists
        // without it.
        ui_access::SetTextHook(&Translate);
        ASSERT_TRUE(dialog.Create(kTemplate, nullptr));
        dialog.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        dialog.DestroyWindow();
        ui_access::SetTextHook(nullptr);
    }
    // Goes from control id to window to Qt widget to its accessible interface. It asks afresh on
    // each call, so a state read after an action is the current one.
    QAccessibleInterface* Of(int id) { return QAccessible::queryAccessibleInterface(ui_qt::WidgetOf(dialog.GetDlgItem(id))); }

    TestDialog dialog;
};

TEST_F(AccessTest, ControlsAreNamedByTheTextTheyShowWithTheirRoleAndState)
{
    struct CASE
    {
        int id;
        const char* name;
        QAccessible::Role role;
    };
    // The edit has no text of its own; its expected "NAME" is that of the static label to its
    // left. The picture has neither text nor a given name, so its name is empty.
    const CASE cases[] = {
        {IDOK, "OK", QAccessible::PushButton},
        {IDCANCEL, "CANCEL", QAccessible::PushButton},
        {IDC_TITLE, "YOUR NAME", QAccessible::StaticText},
        {IDC_NAME_LABEL, "NAME", QAccessible::StaticText},
        {IDC_NAME, "NAME", QAccessible::EditableText},
        {IDC_KEEP, "KEEP IT", QAccessible::CheckBox},
        {IDC_MODE, "UPDATES", QAccessible::RadioButton},
        {IDC_BACK, "BACK", QAccessible::PushButton},
        {IDC_PICTURE, "", QAccessible::Graphic},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* iface = Of(c.id);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(iface->role(), c.role);
    }
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(ui_qt::WidgetOf(&dialog));
    EXPECT_EQ(top->role(), QAccessible::Dialog);
    EXPECT_EQ(top->text(QAccessible::Name).toStdString(), "SETTINGS");

    EXPECT_TRUE(Of(IDOK)->state().defaultButton);
    EXPECT_FALSE(Of(IDCANCEL)->state().defaultButton);
    EXPECT_TRUE(Of(IDC_BACK)->state().disabled);
    EXPECT_TRUE(Of(IDC_KEEP)->state().checkable);
    EXPECT_FALSE(Of(IDC_KEEP)->state().checked);
    // Pressing through the bus is a click: the check box checks, the radio button is chosen.
    Of(IDC_KEEP)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    Of(IDC_MODE)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(Of(IDC_KEEP)->state().checked);
    EXPECT_TRUE(Of(IDC_MODE)->state().checked);
    // A disabled button must offer no action at all, so assistive technology cannot press what the
    // mouse cannot.
    EXPECT_TRUE(Of(IDC_BACK)->actionInterface()->actionNames().isEmpty());
}

TEST_F(AccessTest, ANameOfItsOwnWinsAndTheWalkFindsKeysAndNamelessControls)
{
    ui_access::SetName(*dialog.GetDlgItem(IDC_PICTURE), u"Device");
    EXPECT_EQ(Of(IDC_PICTURE)->text(QAccessible::Name).toStdString(), "Device");
    ui_test::ACCESS_WALK walk = ui_test::WalkAccessible(ui_qt::WidgetOf(&dialog));
    EXPECT_TRUE(walk.problems.isEmpty()) << walk.problems.join(u'\n').toStdString();
    // The five buttons and the edit make six. The disabled Back button is counted; the statics and
    // the picture are not.
    EXPECT_EQ(walk.interactive, 6);

    // Without the application's translation the keys show, and a button with no text has no name.
    ui_access::SetTextHook(nullptr);
    // Emptied, Cancel has no key left to show and becomes the one nameless control expected below.
    dialog.GetDlgItem(IDCANCEL)->SetWindowText(u"");
    walk = ui_test::WalkAccessible(ui_qt::WidgetOf(&dialog));
    EXPECT_EQ(walk.problems.filter(QStringLiteral("raw key")).size(), 7) << walk.problems.join(u'\n').toStdString();
    EXPECT_EQ(walk.problems.filter(QStringLiteral("no name")).size(), 1) << walk.problems.join(u'\n').toStdString();
}

TEST_F(AccessTest, TabWalksEveryControlInReadingOrder)
{
    // Qt gives keyboard focus only within the active window, so without this SetFocus would leave
    // no focus widget to send Tab to.
    QApplication::setActiveWindow(ui_qt::WidgetOf(&dialog));
    dialog.GetDlgItem(IDC_NAME)->SetFocus();
    std::vector<int> order;
    // Five controls take focus; seven rounds go two past the last one to show the wrap.
    for (int i = 0; i < 7; ++i)
    {
        CWnd* focus = CWnd::GetFocus();
        ASSERT_NE(focus, nullptr);
        // Recorded before Tab is sent, so the first entry is the starting control.
        order.push_back(focus->GetDlgCtrlID());
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // sendEvent delivers at once, so the focus has moved by the next round without running the
        // event loop.
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
    }
    // The disabled button and the picture take no focus; after the last control the first comes again.
    EXPECT_EQ(order, (std::vector<int>{IDC_NAME, IDC_KEEP, IDC_MODE, IDOK, IDCANCEL, IDC_NAME, IDC_KEEP}));
}
} // namespace
