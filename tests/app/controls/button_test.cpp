// The skinned button's keyboard rules, enable lock, colours and strips.
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include "controls/pellora_button.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "controls_fixture.h"
#include "ui/qt_interop.h"

namespace
{
using controls_test::RecordingParent;

// Puts CPelloraButton windows on a recording parent and checks their state, the commands the
// parent receives and, in one test, the painted pixels. The toolkit and the visual manager are set
// up once for the suite, while each test makes its own parent, so command counts start from
// nothing. The buttons are locals of the tests and go before the parent, which belongs to the
// fixture.
class SkinnedButton : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        controls_test::Start();
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }
    void SetUp() override { ASSERT_TRUE(parent.Make()); }

    // A key pressed and released on the focused button, as the keyboard gives it.
    static void Key(CWnd& w, int qtKey)
    {
        // sendEvent delivers each event before it returns, so a test can check the result right
        // after Key. Both halves are sent because a button may act on either. Any key but space
        // carries "\r" as its text, so the helper suits only space and Enter.
        QWidget* widget = ui_qt::WidgetOf(&w);
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, qtKey == Qt::Key_Space ? " " : "\r");
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, qtKey == Qt::Key_Space ? " " : "\r");
        QCoreApplication::sendEvent(widget, &release);
    }
    RecordingParent parent;
};
} // namespace

TEST_F(SkinnedButton, SpaceTogglesACheckBoxAndTellsTheParentOnce)
{
    CPelloraButton check;
    ASSERT_TRUE(check.Create(u"Remember", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 10, 200, 30),
                             &parent, 1189));
    check.SetFocus();
    Key(check, Qt::Key_Space);
    EXPECT_TRUE(check.IsChecked());
    // The press and the release together must give one command, not one each.
    ASSERT_EQ(1u, parent.commands.size());
    EXPECT_EQ(1189u, parent.commands[0].id);
    EXPECT_EQ(UINT(BN_CLICKED), parent.commands[0].code);
    EXPECT_EQ(check.GetSafeHwnd(), parent.commands[0].from);

    Key(check, Qt::Key_Space);
    EXPECT_FALSE(check.IsChecked());
    EXPECT_EQ(2u, parent.commands.size());

    // Enter tells the parent without toggling.
    Key(check, Qt::Key_Return);
    EXPECT_FALSE(check.IsChecked());
    EXPECT_EQ(3u, parent.commands.size());
}

TEST_F(SkinnedButton, RadioButtonsTakeTheCheckFromTheirGroup)
{
    CPelloraButton first, second;
    // WS_GROUP on the first button opens the group; the second has no such style and so belongs to
    // it. Checking one has to clear the other.
    first.Create(u"Maps", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, CRect(10, 10, 200, 30),
                 &parent, 1);
    second.Create(u"Voices", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(10, 40, 200, 60), &parent, 2);
    // A check set by code does not tell the parent: the count of 2 further down comes from the two
    // keys alone.
    first.SetCheck(1);
    second.SetFocus();
    Key(second, Qt::Key_Space);
    EXPECT_TRUE(second.IsChecked());
    EXPECT_FALSE(first.IsChecked());
    first.SetFocus();
    // Enter checks a radio button, whereas on a check box it only tells the parent.
    Key(first, Qt::Key_Return);
    EXPECT_TRUE(first.IsChecked());
    EXPECT_FALSE(second.IsChecked());
    EXPECT_EQ(2u, parent.commands.size());
    // A checked radio button stays checked on space and still tells the parent.
    Key(first, Qt::Key_Space);
    EXPECT_TRUE(first.IsChecked());
    EXPECT_EQ(3u, parent.commands.size());
}

TEST_F(SkinnedButton, ItsPrivateMessageHidesTheParentsBubblesWithoutTurningThemOff)
{
    CPelloraButton button;
    button.Create(u"Next", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 38), &parent, 3);
    // The 5 and 7 are there to show that the arguments are not handed on: the parent gets a single
    // request, with 0.
    EXPECT_EQ(0, button.SendMessage(CPelloraButton::kHideTooltipsMessage, 5, 7));
    EXPECT_EQ(std::vector<WPARAM>{0}, parent.hideTooltips);
}

TEST_F(SkinnedButton, EnableLockKeepsTheLastWantedStateUntilItEnds)
{
    // The two arguments of EnableButton. With lock set, enable false begins a lock and enable true
    // ends it; without lock, enable is the wanted state, applied at once or, during a lock, kept
    // for its end.
    struct STEP
    {
        bool enable, lock;
    };
    struct Case
    {
        const char* name;
        bool startEnabled;
        std::vector<STEP> steps;
        bool enabledAfter;
    };
    // In "lock, disable, unlock" the button starts enabled, the lock disables it, {false, false}
    // changes only the remembered state to disabled, and {true, true} restores that, so it ends
    // disabled. Without the middle step it would end enabled.
    const Case cases[] = {
        {"lock, enable, unlock", true, {{false, true}, {true, false}, {true, true}}, true},
        {"lock, disable, unlock", true, {{false, true}, {false, false}, {true, true}}, false},
        {"lock alone, unlock", true, {{false, true}, {true, true}}, true},
        {"a disabled button locked and unlocked stays disabled", false, {{false, true}, {true, true}}, false},
        {"calls while unlocked apply at once", true, {{false, false}}, false},
        // A second lock must not take the locked (disabled) state as the one to restore.
        {"locked twice, unlocked", true, {{false, true}, {false, true}, {true, true}}, true},
    };
    for (const Case& c : cases)
    {
        CPelloraButton button;
        button.Create(u"Next", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 38), &parent, 3);
        button.EnableWindow(c.startEnabled);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            button.EnableButton(c.steps[i].enable, c.steps[i].lock);
            if (button.IsEnableLocked())
            {
                EXPECT_FALSE(button.IsWindowEnabled()) << c.name << ": a locked button stays disabled";
            }
        }
        // Each case ends unlocked, so this is the restored state and not the lock's own.
        EXPECT_EQ(c.enabledAfter, bool(button.IsWindowEnabled())) << c.name;
    }
}

TEST_F(SkinnedButton, CaptionColoursComeFromTheSkinOrTheArguments)
{
    const CString box(SkinImagePath("checkbox_no").c_str());
    const CString checked(SkinImagePath("checkbox_yes").c_str());
    // Leaves out the three colour arguments, so the colours have to come from the skin's check box
    // entries; the highlight shares the push button's entry.
    CPelloraButton skinColours(4, box, 0, 0, u"", 0, 0, 0, 4, checked);
    EXPECT_EQ(SkinColor("checkbox_font", 0), skinColours.GetTextColour());
    EXPECT_EQ(SkinColor("checkbox_font_disabled", 0), skinColours.GetDisabledTextColour());
    EXPECT_EQ(SkinColor("button_text_high", 0), skinColours.GetHighlightTextColour());

    // Three different colours, in the order text, disabled, highlight, so that two swapped
    // arguments would show.
    CPelloraButton own(4, box, 0, 0, u"", 0, 0, 0, 4, checked, RGB(10, 20, 30), RGB(4, 5, 6), RGB(7, 8, 9));
    EXPECT_EQ(RGB(10, 20, 30), own.GetTextColour());
    EXPECT_EQ(RGB(4, 5, 6), own.GetDisabledTextColour());
    EXPECT_EQ(RGB(7, 8, 9), own.GetHighlightTextColour());

    CPelloraButton push;
    EXPECT_EQ(SkinColor("button_text", 0), push.GetTextColour());
    EXPECT_FALSE(push.HasSkinnedBackground());
    // A frame count of 0 reads as one frame rather than dividing by it.
    CPelloraButton zeroFrames(0, CString(SkinImagePath("button_background").c_str()), 0, 0, u"", 0, 0, 0, 0,
                              u"");
    EXPECT_TRUE(zeroFrames.HasSkinnedBackground());
}

TEST_F(SkinnedButton, WithoutABackgroundStripTheKitBorderStays)
{
    const CString background(SkinImagePath("button_background").c_str());
    // The two buttons have the same size and style, so only the background strip can make the
    // difference in the picture.
    CPelloraButton plain, skinned(4, background, 0, 0, u"", 0, 0, 0, 0, u"");
    plain.Create(u"Plain", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 38), &parent, 10);
    skinned.Create(u"Skinned", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 50, 110, 78), &parent, 11);
    const QImage shot = ui_qt::WidgetOf(&parent)->grab().toImage();
    const COLORREF shadow = globalData.clrBarDkShadow;
    const QColor kitShadow(GetRValue(shadow), GetGValue(shadow), GetBValue(shadow));
    // A CRect's right and bottom edges lie outside it: the button from (10, 10) to (110, 38) has
    // its last pixel at (109, 37), and the one below it, ending at 78, at (109, 77).
    EXPECT_EQ(kitShadow, shot.pixelColor(109, 37)) << "the kit's border at the bottom right";
    EXPECT_NE(kitShadow, shot.pixelColor(109, 77));
}
