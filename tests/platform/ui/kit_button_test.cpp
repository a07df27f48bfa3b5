/*
 * Drives kit buttons as a user would and checks their state, their painting and the commands they
 * send. The fixture opens a parent window that records the id from each BN_CLICKED command, and
 * the tests create their buttons inside it. Clicks come either from Qt's click() or from hand-made
 * mouse events, both handled before the call returns, so results can be checked at once. Painting
 * is only seen after grab() has rendered the parent.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QMouseEvent>

namespace
{
class Painted : public CBCGPButton
{
public:
    int draws = 0;
    // Holds the state from the latest draw only, so a change of state shows here after another
    // paint.
    UINT lastState = 0;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        ++draws;
        lastState = dis->itemState;
        // FromHandle finds the CDC that belongs to the raw handle. Filling all of rcItem makes
        // every part of the button show the test colour.
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(200, 10, 10));
    }
};

class Parent : public CWnd
{
public:
    std::vector<UINT> clicks;

protected:
    // The high word carries the notification code and the low word the control id. Everything is
    // still passed on, so recording a click does not stop the default routing.
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        if (HIWORD(w) == BN_CLICKED)
            clicks.push_back(LOWORD(w));
        return CWnd::OnCommand(w, l);
    }
};

// The cast is unchecked: w must be a window whose widget is a QAbstractButton. click() runs a
// whole press and release, but has no mouse position.
void Click(CWnd& w)
{
    static_cast<QAbstractButton*>(ui_qt::WidgetOf(&w))->click();
}

class KitButton : public UiTest
{
protected:
    void SetUp() override
    {
        parent.CreateEx(0, u"P", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0);
    }
    // Being a fixture member, it outlives the buttons that are local to a test, and each test
    // starts with an empty click list.
    Parent parent;
};
} // namespace

TEST_F(KitButton, OwnerPaintsThroughDrawItemAndClicksReachTheParent)
{
    Painted button;
    ASSERT_TRUE(
        button.Create(u"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &parent, 100));
    QImage shot = ui_qt::WidgetOf(&parent)->grab().toImage();
    EXPECT_GT(button.draws, 0);
    // The point is the middle of the button at (10,10)-(90,40), in the parent's coordinates.
    EXPECT_EQ(QColor(200, 10, 10), shot.pixelColor(50, 25));
    Click(button);
    ASSERT_EQ(1u, parent.clicks.size());
    EXPECT_EQ(100u, parent.clicks[0]);
    EXPECT_FALSE(button.IsCheckBox());
    EXPECT_FALSE(button.IsPressed());
    button.EnableWindow(FALSE);
    // Renders again so that DrawItem runs with the new state; otherwise lastState would still be
    // the one from before EnableWindow.
    ui_qt::WidgetOf(&parent)->grab();
    EXPECT_TRUE(button.lastState & ODS_DISABLED);
}

TEST_F(KitButton, CheckStateSurvivesTheWindow)
{
    CBCGPButton check;
    check.Create(u"Remember", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 50, 150, 70), &parent, 101);
    EXPECT_TRUE(check.IsCheckBox());
    EXPECT_FALSE(check.IsChecked());
    Click(check);
    EXPECT_TRUE(check.IsChecked());
    // The widget goes away here, so the checked state has to be kept by the object as well.
    check.DestroyWindow();
    EXPECT_TRUE(check.IsChecked());
}

TEST_F(KitButton, RadioGroupsFollowWsGroup)
{
    // WS_GROUP on a and c starts a group at each, which makes the pairs a, b and c, d. Checking b
    // must clear a and leave c alone.
    CBCGPButton a, b, c, d;
    a.Create(u"A", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, CRect(0, 0, 50, 20), &parent, 1);
    b.Create(u"B", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(0, 20, 50, 40), &parent, 2);
    c.Create(u"C", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, CRect(0, 40, 50, 60), &parent, 3);
    d.Create(u"D", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(0, 60, 50, 80), &parent, 4);
    Click(a);
    Click(c);
    EXPECT_TRUE(a.IsChecked());
    EXPECT_TRUE(c.IsChecked());
    Click(b);
    EXPECT_FALSE(a.IsChecked());
    EXPECT_TRUE(b.IsChecked());
    EXPECT_TRUE(c.IsChecked()); // another group
    Click(b);
    EXPECT_TRUE(b.IsChecked()); // a click never unchecks an automatic radio
    EXPECT_TRUE(b.IsRadioButton());
    EXPECT_EQ(4u, parent.clicks.size()); // every click reaches the parent
}

TEST_F(KitButton, HoverAndDefaultState)
{
    CBCGPButton def;
    def.Create(u"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, CRect(100, 100, 180, 130), &parent, IDOK);
    EXPECT_TRUE(def.IsDefaultButton());
    def.SetTooltip(u"Confirm");
    EXPECT_EQ(CString(u"Confirm"), def.GetTooltip());
    EXPECT_EQ(QStringLiteral("Confirm"), ui_qt::WidgetOf(&def)->toolTip());
    EXPECT_FALSE(def.IsHighlighted());
    // Set directly on the member, so it shows at the next paint. The probe at (100,100) is the
    // button's top-left pixel, where a border would be drawn.
    def.m_nFlatStyle = CBCGPButton::BUTTONSTYLE_NOBORDERS;
    QImage shot = ui_qt::WidgetOf(&parent)->grab().toImage();
    EXPECT_EQ(QColor(240, 240, 240), shot.pixelColor(100, 100)); // no border with the flat no-border style
}

TEST_F(KitButton, CheckBoxesAndRadiosTakeAClickAnywhereInTheirWindow)
{
    // Wide ones with short labels, as the skinned side bar has them: the far right is still the button.
    CBCGPButton radio, check;
    radio.Create(u"A", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE, CRect(0, 100, 280, 140),
                 &parent, 5);
    check.Create(u"B", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 150, 280, 170), &parent, 6);
    for (CBCGPButton* button : {&radio, &check})
    {
        QWidget* widget = ui_qt::WidgetOf(button);
        // Four pixels from the right edge, far from the short label. Qt's own check box accepts
        // clicks only around its indicator and text, so this point needs the wider hit area.
        const QPointF at(widget->width() - 4, widget->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The button list of a release no longer contains the released button, hence NoButton here
        // and LeftButton in the press.
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
        EXPECT_TRUE(button->IsChecked()) << button->GetDlgCtrlID();
    }
    EXPECT_EQ((std::vector<UINT>{5, 6}), parent.clicks);
}
