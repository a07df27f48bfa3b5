// The message box: buttons by mask and their results, replaced captions,
// numbered paragraphs flush left, copy to the clipboard, the remembered check
// box, the severity pictures; each severity saved as a PNG for a look.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/lumcore/autogcom.h"
#include "pages/framework/message_dialog.h"
#include "program_fixture.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

namespace fs = std::filesystem;
using namespace windows_test;

namespace
{
// Drives the message box through its modal loop and checks what it shows, what it returns, and
// what it leaves in the clipboard and the registry. A test sets up a dialog on the stack and hands
// Run a function, which Run calls once from inside DoModal, while the child windows exist. That
// function reads captions, positions or a rendered picture, and has to end the box itself by a
// click, a key or EndDialog, since DoModal blocks until then. Results needed later are copied into
// locals of the test, because the controls can only be asked while the window is up.
class MessageDialog : public SkinnedSuite
{
protected:
    // Runs the dialog; act runs inside its loop once the window is up.
    static int Run(CMessageDialog& dialog, const std::function<void(CMessageDialog&)>& act)
    {
        // The hook has to be in place before DoModal, which does not return until the box is
        // closed.
        auto* control = new ScriptedControl(dialog.GetView());
        bool done = false;
        control->onProcessEvents = [&](ScriptedControl&)
        {
            // The flag is set before act is called, not after it, so if act pumps events itself
            // and the hook fires again, the second call finds true and does nothing.
            if (!std::exchange(done, true))
                act(dialog);
        };
        return int(dialog.DoModal());
    }
    // Reads the control's own style bit, so it tells whether the dialog showed or hid that
    // control, whatever the state of the windows above it.
    static bool Visible(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->GetStyle() & WS_VISIBLE; }
    static void Click(CWnd& dialog, int id)
    {
        // The click runs the button's handlers before it returns, so a test can check the effect
        // on the next line. The id must belong to a real button: for any other widget the cast
        // gives null.
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->click();
    }
    static void Key(CWnd& dialog, Qt::Key key)
    {
        // Only the press is sent, with no release. It goes to the title and not to a button, so
        // what happens depends on the dialog's handling of the key and not on which button has the
        // focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(ui_qt::WidgetOf(dialog.GetDlgItem(CMessageDialog::IDC_TITLE)), &press);
    }
    static CString Caption(CWnd& dialog, int id)
    {
        CString text;
        dialog.GetDlgItem(id)->GetWindowText(text);
        return text;
    }
};
} // namespace

// Checks masks bit by bit: 14 is 2 + 4 + 8 and shows No and Yes, while 17 is 1 + 16 and shows OK
// and Copy. The expected results are the bits of the pressed buttons: 4 for Yes, 2 for No, 1 for
// OK.
TEST_F(MessageDialog, MaskShowsItsButtonsAndEachButtonGivesItsResult)
{
    // Being constexpr, these can be used inside the lambdas of the table without a capture. The
    // members of Case with the same names are separate flags for the expected visibility.
    constexpr int ok = CMessageDialog::IDC_OK, yes = CMessageDialog::IDC_YES, no = CMessageDialog::IDC_NO,
                  copy = CMessageDialog::IDC_COPY;
    struct Case
    {
        int mask;
        bool ok, yes, no, copy;
        // How the case closes the box. With mask 0 there is no button to click, so only the keys
        // are left: Enter gives 1, as OK would, and Escape gives 2, as No would.
        std::function<void(CMessageDialog&)> press;
        int result;
    } cases[] = {
        {14, false, true, true, false, [](CMessageDialog& d) { Click(d, yes); }, 4},
        {14, false, true, true, false, [](CMessageDialog& d) { Click(d, no); }, 2},
        {1, true, false, false, false, [](CMessageDialog& d) { Click(d, ok); }, 1},
        {0, false, false, false, false, [](CMessageDialog& d) { Key(d, Qt::Key_Return); }, 1},
        {0, false, false, false, false, [](CMessageDialog& d) { Key(d, Qt::Key_Escape); }, 2},
        {17, true, false, false, true, [](CMessageDialog& d) { Click(d, ok); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        CMessageDialog dialog(&Main());
        dialog.SetTitle(u"Title");
        dialog.SetText(u"Text");
        dialog.SetButtons(c.mask);
        // Filled while the box is open and compared after it has closed. The visibility has to be
        // read before press, which ends the dialog.
        bool shown[4] = {};
        const int result = Run(dialog,
                               [&](CMessageDialog& d)
                               {
                                   shown[0] = Visible(d, ok), shown[1] = Visible(d, yes),
                                   shown[2] = Visible(d, no);
                                   shown[3] = Visible(d, copy);
                                   EXPECT_FALSE(Visible(d, CMessageDialog::IDC_QUIT));
                                   EXPECT_FALSE(Visible(d, CMessageDialog::IDC_CHECKBOX)); // no setting name
                                   c.press(d);
                               });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.ok, shown[0]);
        EXPECT_EQ(c.yes, shown[1]);
        EXPECT_EQ(c.no, shown[2]);
        EXPECT_EQ(c.copy, shown[3]);
        // Every run must give back its modal count; one left over would also spoil the cases after
        // it.
        EXPECT_EQ(0, CModalCounter::GetCount());
    }
}

// OK and Copy are not in mask 14, yet their captions are checked too: hidden buttons get their
// translated text all the same.
TEST_F(MessageDialog, CaptionsReplaceTheTemplatesAndKeysAreTranslated)
{
    CMessageDialog dialog(&Main());
    dialog.SetButtons(14);
    dialog.SetButtonText(CMessageDialog::BUTTON_YES, u"Backup now!");
    dialog.SetButtonText(CMessageDialog::BUTTON_NO, u"Later");
    dialog.SetButtonText(CMessageDialog::BUTTON_QUIT, u"Leave"); // the Quit button shows nothing
    // 3 is the sum of two button bits and not one button. The checks on No and OK below show that
    // neither of them took this caption.
    dialog.SetButtonText(3, u"ignored");
    Run(dialog,
        [](CMessageDialog& d)
        {
            EXPECT_EQ(CString(u"Backup now!"), Caption(d, CMessageDialog::IDC_YES));
            EXPECT_EQ(CString(u"Later"), Caption(d, CMessageDialog::IDC_NO));
            EXPECT_EQ(CString(CMainAppControl::TranslateText(u"OK")), Caption(d, CMessageDialog::IDC_OK));
            // A caption still holding the opening marker of a text key would mean that the key was
            // shown untranslated.
            EXPECT_EQ(std::u16string::npos,
                      std::u16string(Caption(d, CMessageDialog::IDC_COPY).c_str()).find(u"{:"));
            EXPECT_FALSE(Visible(d, CMessageDialog::IDC_QUIT));
            d.EndDialog(2);
        });
}

// One alignment for the whole message: numbered paragraphs set it flush left, the paragraphs round them
// with it; a message without them stays centred.
TEST_F(MessageDialog, TheMessageHasOneAlignmentNumberedParagraphsMakeItFlushLeft)
{
    // Only 1. and 2. count as numbered paragraphs here. A paragraph starting with 0. or with a
    // number without a period does not, so the second text stays centred although two of its
    // paragraphs start with digits.
    struct Case
    {
        const char16_t* text;
        // The opening words of each paragraph, enough to find its first character in the shown
        // text.
        std::vector<const char16_t*> paragraphs;
        bool left;
    } cases[] = {
        {u"Please note:\n1. Connect the device.\n2. Start again.\n0. Not a step.\n12 steps, no period.",
         {u"Please", u"1. Connect", u"2. Start", u"0. Not", u"12 steps"},
         true},
        {u"Please note:\n0. Not a step.\n12 steps, no period.", {u"Please", u"0. Not", u"12 steps"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(QString::fromUtf16(c.text).toUtf8()));
        CMessageDialog dialog(&Main());
        dialog.SetButtons(1);
        dialog.SetText(c.text);
        Run(dialog,
            [&](CMessageDialog& d)
            {
                auto* text = static_cast<CRichEditCtrl*>(d.GetDlgItem(CMessageDialog::IDC_TEXT));
                // The positions are looked up in the text read back from the control, because
                // PosFromChar counts characters of what is shown, which can differ from what was
                // passed to SetText.
                CString shown;
                text->GetTextRange(0, int(text->GetTextLength()), shown);
                const std::u16string all = shown.c_str();
                for (const char16_t* paragraph : c.paragraphs)
                {
                    // Flush left starts near the edge; centred, further in.
                    const int x = text->PosFromChar(UINT(all.find(paragraph))).x;
                    // The gap between 10 and 20 pixels keeps the two outcomes apart. The
                    // paragraphs must be short enough for the box, since a centred line that
                    // filled the width would also start near the edge.
                    if (c.left)
                        EXPECT_LT(x, 10) << QString::fromUtf16(paragraph).toStdString();
                    else
                        EXPECT_GT(x, 20) << QString::fromUtf16(paragraph).toStdString();
                }
                d.EndDialog(1);
            });
    }
}

// U+200B is the zero-width space, which marks where a long word may break. It must not reach the
// control, where it would be part of the text a user selects or copies.
TEST_F(MessageDialog, BreakMarksAreRemovedFromTheShownText)
{
    CMessageDialog dialog(&Main());
    dialog.SetButtons(1);
    dialog.SetText(u"A\u200Blong\u200Bword\u200Bsequence");
    Run(dialog,
        [](CMessageDialog& d)
        {
            auto* text = static_cast<CRichEditCtrl*>(d.GetDlgItem(CMessageDialog::IDC_TEXT));
            CString shown;
            text->GetTextRange(0, int(text->GetTextLength()), shown);
            EXPECT_EQ(std::u16string::npos, std::u16string(shown.c_str()).find(u'\u200B'));
            // Without this check an empty control would pass the one above.
            EXPECT_NE(std::u16string::npos, std::u16string(shown.c_str()).find(u"sequence"));
            d.EndDialog(1);
        });
}

TEST_F(MessageDialog, CopyPutsTheShownTextOnTheClipboardAndStaysOpen)
{
    // Emptied first, so that text left by an earlier run cannot make the last check pass.
    SetClipboardText(u"");
    CMessageDialog dialog(&Main());
    dialog.SetButtons(1 | 16);
    dialog.SetText(u"Error 42 while copying");
    bool open = false;
    EXPECT_EQ(1, Run(dialog,
                     [&](CMessageDialog& d)
                     {
                         Click(d, CMessageDialog::IDC_COPY);
                         // Taken between the two clicks, the only moment that shows whether Copy
                         // left the box open. The result 1 then comes from OK.
                         open = d.GetSafeHwnd() && d.IsWindowVisible();
                         Click(d, CMessageDialog::IDC_OK);
                     }));
    EXPECT_TRUE(open);
    EXPECT_EQ(CString(u"Error 42 while copying"), GetClipboardText());
}

// The stored value is the reverse of the check mark: checked writes 0 and unchecked writes 1. The
// clicks count on the box starting unchecked.
TEST_F(MessageDialog, CheckBoxShowsOnlyWithASettingAndWritesItsState)
{
    AUTOGCOM<IREGISTRY> registry;
    ASSERT_TRUE(registry);
    CMessageDialog dialog(&Main());
    dialog.SetButtons(1);
    dialog.SetCheckboxSetting(u"hide_test_notice");
    // 7 is neither of the values the box writes, so a setting that was not written or not read
    // shows up as a failure and not as a chance match.
    DWORD afterCheck = 7, afterUncheck = 7;
    const std::u16string key = u"Software\\Quorvex\\Pellora";
    Run(dialog,
        [&](CMessageDialog& d)
        {
            EXPECT_TRUE(Visible(d, CMessageDialog::IDC_CHECKBOX));
            Click(d, CMessageDialog::IDC_CHECKBOX);
            // Read right after the click with the box still open, so the state has to be written
            // at each change and not only on closing.
            registry->GetDWORD(key.c_str(), u"hide_test_notice", &afterCheck);
            Click(d, CMessageDialog::IDC_CHECKBOX);
            registry->GetDWORD(key.c_str(), u"hide_test_notice", &afterUncheck);
            // The third click leaves the box checked, which is the state asked for once the window
            // is gone.
            Click(d, CMessageDialog::IDC_CHECKBOX);
            d.EndDialog(1);
        });
    EXPECT_EQ(0u, afterCheck);
    EXPECT_EQ(1u, afterUncheck);
    EXPECT_TRUE(dialog.IsCheckBoxChecked()); // read after the window is gone
}

// Severity 7 lies outside the four known values and must fall back to the warning picture. It has
// no file name, so only its image path is checked and no box is opened for it.
TEST_F(MessageDialog, EachSeverityShowsItsPictureAndIsSavedForALook)
{
    struct Case
    {
        int severity;
        const char* key;
        const char* name;
        int mask;
    } cases[] = {
        {0, "message_severity_error", "message_error", 1},
        {1, "message_severity_warning", "message_warning", 1},
        {2, "message_severity_question", "message_question", 14},
        {3, "message_severity_info", "message_info", 1 | 16},
        {7, "message_severity_warning", nullptr, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.severity);
        CMessageDialog dialog(&Main());
        dialog.SetTitle(u"Install updates");
        dialog.SetText(
            u"The update needs 1.8 GB on the device; 2.4 GB are free.\n1. Keep the device connected.\n"
            u"2. Do not remove the memory card until the update has finished.");
        dialog.SetButtons(c.mask);
        dialog.SetSeverity(c.severity);
        // An empty setting name leaves the check box hidden, so only the question is drawn with
        // one.
        dialog.SetCheckboxSetting(c.severity == 2 ? u"test_question_setting" : u"");
        // The picture is settled by SetSeverity alone, so it can be compared before any window
        // exists.
        EXPECT_EQ(CString(g_Skin->GetImagePath(c.key, u"")), dialog.GetSeverityImage());
        // Needed beside the comparison: a key unknown to the skin could give an empty path on both
        // sides and still compare equal.
        EXPECT_FALSE(dialog.GetSeverityImage().IsEmpty());
        if (!c.name)
            continue;
        std::string png;
        Run(dialog,
            [&](CMessageDialog& d)
            {
                Drain();
                png = ui_test::RenderWindowToPng(d, c.name);
                d.EndDialog(1);
            });
        EXPECT_FALSE(png.empty());
    }
}

namespace
{
// GetWindowRect gives screen coordinates; converting them to the dialog's client area makes the
// rectangles comparable with each other and with the client size.
CRect RectIn(CWnd& dialog, int id)
{
    CRect r;
    dialog.GetDlgItem(id)->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
}

// Joins the copies with line breaks and puts none at the end: 20 copies give 20 lines and 19
// breaks. A trailing break would add an empty last line and upset the check on where the text
// ends.
std::u16string Repeated(const char16_t* line, int times)
{
    std::u16string text;
    for (int i = 0; i < times; ++i)
        text += (i ? u"\n" : u"") + std::u16string(line);
    return text;
}
} // namespace

// A box reads as a window: a border round it, its title on a white band above the message's body, the
// title and the severity picture centred on the band, on one line.
TEST_F(MessageDialog, TheBoxHasABorderAndItsTitleOnABand)
{
    CMessageDialog dialog(&Main());
    dialog.SetTitle(u"Deleting");
    dialog.SetText(u"Some of the contents are selected for removal.");
    dialog.SetButtons(CMessageDialog::BUTTON_YES | CMessageDialog::BUTTON_NO);
    dialog.SetSeverity(CMessageDialog::SEVERITY_QUESTION);
    QImage picture;
    // The width starts at 1 so that the scale below never divides by zero if the function did not
    // run.
    int band = 0, width = 1;
    CRect severity;
    Run(dialog,
        [&](CMessageDialog& d)
        {
            Drain();
            picture = ui_test::RenderWindow(d);
            band = d.GetTitleBand();
            severity = RectIn(d, CMessageDialog::IDC_SEVERITY);
            CRect client;
            d.GetClientRect(&client);
            width = client.Width();
            d.EndDialog(1);
        });
    ASSERT_FALSE(picture.isNull());
    // The middle of what is drawn on the band between two columns, in window pixels.
    const qreal scale = qreal(picture.width()) / width;
    // Finds the first and last row with a dark pixel between the two columns and returns their
    // middle. At scale 1 with a band of 40, ink on rows 12 to 27 gives 19.5, within 2 of the
    // expected 20.
    auto inkMiddle = [&](int left, int right)
    {
        int top = -1, bottom = -1;
        // The scan stops two pixels short at both ends of the band, so the box's border and the
        // band's lower edge are not taken for ink.
        for (int y = int(2 * scale); y < int((band - 2) * scale); ++y)
            for (int x = int(left * scale); x < int(right * scale); ++x)
                if (QColor(picture.pixel(x, y)).lightness() < 200)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        // With nothing drawn the result is -100, far from any band's middle, so a missing title or
        // picture fails the check.
        return top < 0 ? -100.0 : (top + bottom) / 2.0 / scale;
    };
    // A band of zero height would leave no rows to scan and make the checks below meaningless.
    ASSERT_GT(band, 0);
    EXPECT_NEAR(inkMiddle(width / 2 - 60, width / 2 + 60), band / 2.0, 2.0) << "the title";
    EXPECT_NEAR(inkMiddle(severity.left, severity.right), band / 2.0, 2.0) << "the severity picture";
    // Six pixels in from the right edge: clear of the border, and beside the title and the text,
    // so that only background is sampled.
    const int right = picture.width() - 6;
    const QRgb border = QColor(0xD5, 0xDB, 0xE1).rgb();
    // QColor::rgb() is opaque, so full alpha is forced on the pixel too and the comparison is
    // about colour alone.
    EXPECT_EQ(border, picture.pixel(0, picture.height() / 2) | 0xFF000000);
    EXPECT_EQ(border, picture.pixel(picture.width() - 1, picture.height() / 2) | 0xFF000000);
    EXPECT_EQ(QColor(Qt::white).rgb(), picture.pixel(right, 10) | 0xFF000000); // the band
    const QRgb body = picture.pixel(right, picture.height() / 2) | 0xFF000000;
    EXPECT_EQ(QColor(0xF4, 0xF6, 0xF8).rgb(), body);
}


// The box takes the height of its message: no empty space under a short one, a long one shown whole
// (within the screen), the check box under the text and the buttons on the grid at the bottom, nothing
// overlapping; the box stays centred.
TEST_F(MessageDialog, TheBoxIsSizedToItsMessageWithTheButtonsOnTheGridBelow)
{
    const std::u16string one = u"Some of the contents are selected for removal.";
    const std::u16string three = u"The update needs 1.8 GB.\n1. Keep the device connected.\n2. Wait.";
    const std::u16string twenty = Repeated(u"A line of a long message about the device.", 20);
    const std::u16string huge = Repeated(u"A line of a message longer than any screen.", 200);
    struct Case
    {
        // A pointer to one of the four strings above. The checks below compare addresses to know
        // which text a case uses.
        const std::u16string* text;
        int mask;
        bool checkBox;
        int maxHeight; // of the client area; 0: no bound but the screen's
    } cases[] = {
        {&one, 1, false, 200},  {&one, 14, true, 240},     {&three, 17, false, 220},
        {&twenty, 1, false, 0}, {&twenty, 14, true, 0},     {&huge, 1, false, 0},
        {&one, 0, false, 160},
    };
    const int templateHeight = DluToPixelsY(236);
    // Set by the case with twenty lines and no check box and read by the one with two hundred, so
    // those two cases must stay in that order.
    int twentyHeight = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text->size() << " characters, mask " << c.mask);
        CMessageDialog dialog(&Main());
        dialog.SetTitle(u"Title");
        dialog.SetText(CString(c.text->c_str()));
        dialog.SetButtons(c.mask);
        dialog.SetCheckboxSetting(c.checkBox ? u"test_sized_setting" : u"");
        Run(dialog,
            [&](CMessageDialog& d)
            {
                Drain();
                if (c.text == &twenty && c.checkBox)
                {
                    EXPECT_FALSE(ui_test::RenderWindowToPng(d, "message_long").empty());
                }
                CRect client, window;
                d.GetClientRect(&client);
                d.GetWindowRect(&window);
                const CRect text = RectIn(d, CMessageDialog::IDC_TEXT);
                auto* edit = static_cast<CRichEditCtrl*>(d.GetDlgItem(CMessageDialog::IDC_TEXT));
                // The whole text shows, unless the screen is too small for it.
                const long last = edit->GetTextLength() - 1;
                // The distance from the first line to the second. The one-line text has no break:
                // find gives npos, adding 1 wraps to 0, and the height comes out as 0, so the
                // checks that use it as a line height skip that text.
                const int lineHeight = edit->PosFromChar(UINT(c.text->find(u'\n') + 1)).y -
                                       edit->PosFromChar(0).y;
                // A box as high as the screen allows scrolls its text; any other shows it whole.
                const int screen = GetSystemMetrics(SM_CYSCREEN);
                // On a screen 1080 high with lines of 20, a window of 1020 or more counts as
                // screen-high. The line height is taken off because a line that would show only in
                // part is left out.
                const bool screenHigh = window.Height() >= screen - 32 - 8 - lineHeight; // less the cut line
                if (c.text == &huge)
                {
                    EXPECT_TRUE(screenHigh);
                }
                EXPECT_EQ(edit->GetFirstVisibleLine(), 0); // a text that scrolls shows its start
                if (c.text != &one)
                {
                    EXPECT_GT(lineHeight, 8);
                    if (!screenHigh)
                    {
                        // The last character's top plus one line height is the bottom of the text;
                        // it must lie within the control or the end would be cut off.
                        EXPECT_LE(edit->PosFromChar(UINT(last)).y + lineHeight, text.Height());
                    }
                }
                if (c.maxHeight)
                {
                    EXPECT_LE(client.Height(), c.maxHeight);
                    // The bound in pixels depends on the case; this one makes sure that the box
                    // really shrank from its template's height.
                    EXPECT_LT(client.Height(), templateHeight);
                }
                if (c.text == &twenty && !c.checkBox)
                    twentyHeight = client.Height();
                if (c.text == &huge)
                {
                    EXPECT_GE(client.Height(), twentyHeight);
                }
                EXPECT_LE(window.bottom, screen);
                EXPECT_GE(window.top, 0);
                // The lowest edge of the content above the buttons: the text, or the check box
                // where there is one.
                int below = text.bottom;
                if (c.checkBox)
                {
                    const CRect check = RectIn(d, CMessageDialog::IDC_CHECKBOX);
                    EXPECT_GE(check.top, text.bottom);
                    below = check.bottom;
                }
                for (int id : {CMessageDialog::IDC_OK, CMessageDialog::IDC_YES, CMessageDialog::IDC_NO,
                               CMessageDialog::IDC_COPY})
                {
                    // Hidden buttons are passed over, as their position does not matter to the
                    // layout.
                    if (!Visible(d, id))
                        continue;
                    const CRect button = RectIn(d, id);
                    // At least 8 pixels of space, then up to the next multiple of 8: content
                    // ending at 101 allows a top of 109 or more, so the first place on the grid is
                    // 112.
                    EXPECT_GE(button.top, below + 8);
                    EXPECT_EQ(button.top % 8, 0);
                    EXPECT_EQ(client.bottom - button.bottom, 16);
                }
                if (c.mask == 0)
                {
                    // Without buttons the bottom margin of 16 is measured from the content itself.
                    EXPECT_EQ(client.bottom - below, 16);
                }
                // Centred on the main window, as the base placed it, where the screen leaves room.
                CRect main;
                Main().GetWindowRect(&main);
                // A box as high as the screen is held within its edges and may not be centred on
                // the main window, so it is left out. The 2 pixels allow for rounding when the
                // heights are halved.
                if (Main().IsWindowVisible() && !screenHigh)
                {
                    EXPECT_LE(std::abs(window.CenterPoint().y - main.CenterPoint().y), 2);
                }
                d.EndDialog(1);
            });
    }
}

// The box's primary action is filled with the accent and pressed by Enter: OK where there is one, else
// in a question No (a stray Enter neither quits nor deletes), else Yes; a caller may name another shown
// button. The rest are the white secondary ones.
TEST_F(MessageDialog, ThePrimaryButtonIsFilledWithTheAccentAndEnterPressesIt)
{
    using M = CMessageDialog;
    struct Case
    {
        int mask;
        // 0 leaves the choice to the box; anything else is the bit of the button the caller wants.
        int defaultButton;
        int primary;
        std::vector<int> secondary;
        // The result expected from Enter, which equals the bit of the primary button: the filled
        // button and the one Enter presses have to be the same.
        int enter;
    } cases[] = {
        {1, 0, M::IDC_OK, {}, 1},
        {17, 0, M::IDC_OK, {M::IDC_COPY}, 1},
        {14, 0, M::IDC_NO, {M::IDC_YES}, 2},
        {6, 0, M::IDC_NO, {M::IDC_YES}, 2},
        {4, 0, M::IDC_YES, {}, 4},
        {6, M::BUTTON_YES, M::IDC_YES, {M::IDC_NO}, 4},
        // A choice of a button the box does not show leaves the box's own.
        {6, M::BUTTON_OK, M::IDC_NO, {M::IDC_YES}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << ", default " << c.defaultButton);
        CMessageDialog dialog(&Main());
        dialog.SetTitle(u"Title");
        dialog.SetText(u"Text");
        // Set before the mask, so the box has to keep the choice until it knows which buttons are
        // shown. BUTTON_OK with mask 6 is then dropped and No stays primary.
        dialog.SetDefaultButton(c.defaultButton);
        dialog.SetButtons(c.mask);
        QImage picture;
        std::map<int, CRect> rects;
        int width = 1;
        const int result = Run(dialog,
                               [&](CMessageDialog& d)
                               {
                                   Drain();
                                   // The picture and the rectangles must be taken before the key
                                   // is sent, since Enter closes the box.
                                   picture = ui_test::RenderWindow(d);
                                   CRect client;
                                   d.GetClientRect(&client);
                                   width = client.Width();
                                   rects[c.primary] = RectIn(d, c.primary);
                                   for (int id : c.secondary)
                                       rects[id] = RectIn(d, id);
                                   Key(d, Qt::Key_Return);
                               });
        EXPECT_EQ(c.enter, result);
        ASSERT_FALSE(picture.isNull());
        // A point inside the button, off its caption and its focus frame.
        auto fill = [&](int id)
        {
            const CRect& r = rects[id];
            // The picture may have more pixels than the window, so positions are scaled: at 1.5, a
            // button starting at 100 is sampled at 165.
            const qreal scale = qreal(picture.width()) / width;
            // Building a QColor from a QRgb ignores the alpha, so the pixel can be compared with
            // an opaque colour as it is.
            return QColor(picture.pixel(int((r.left + 10) * scale), int((r.top + r.Height() / 2) * scale)));
        };
        EXPECT_EQ(fill(c.primary), QColor(0x1F, 0x6F, 0xEB));
        for (int id : c.secondary)
            EXPECT_EQ(fill(id), QColor(Qt::white));
    }
}
