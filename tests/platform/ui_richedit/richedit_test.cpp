// The rich edit as its users drive it: RTF text, link notifications, formats set by range, marker removal,
// paragraph alignment, position hit tests, line scrolling, mouse input through the message map.
#include "../ui/ui_test_support.h"
#include "ui_render.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTextCursor>

#include <vector>

namespace
{
// A parent that records the link notifications of child 1239 and answers them with 'answer'.
class LinkParent : public CWnd
{
public:
    // One notification as it arrived, with the text of its range read at that moment.
    struct Seen
    {
        UINT msg;
        CHARRANGE range;
        CString text;
    };
    std::vector<Seen> seen;
    // Handed back as the result of EN_LINK. Zero leaves the mouse message to the control, and no
    // test here changes it.
    LRESULT answer = 0;
    // OnLink reads the text through this pointer, so a test sets it before it turns on ENM_LINK.
    CRichEditCtrl* edit = nullptr;

protected:
    void OnLink(NMHDR* hdr, LRESULT* result)
    {
        // EN_LINK passes an ENLINK whose first member is the NMHDR, which makes the cast valid.
        auto* link = reinterpret_cast<ENLINK*>(hdr);
        CString text;
        edit->GetTextRange(int(link->chrg.cpMin), int(link->chrg.cpMax), text);
        seen.push_back({link->msg, link->chrg, text});
        *result = answer;
    }
    DECLARE_MESSAGE_MAP()
};
// The handler is bound to control ID 1239, so an edit created under another ID would go
// unrecorded.
BEGIN_MESSAGE_MAP(LinkParent, CWnd)
ON_NOTIFY(EN_LINK, 1239, OnLink)
END_MESSAGE_MAP()

// A rich edit that keeps left clicks for itself, as the hyperlink text does.
class ClickEdit : public CRichEditCtrl
{
public:
    std::vector<CPoint> clicks;

protected:
    // Does not call the base class, so the press ends here and the text never starts a selection.
    // The message map below is what routes the message to it.
    void OnLButtonDown(UINT, CPoint p) { clicks.push_back(p); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ClickEdit, CRichEditCtrl)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

QWidget* Viewport(CWnd& edit)
{
    // The text of a scroll area is drawn on its viewport, and mouse input arrives there too. The
    // cast relies on the edit's widget being such a scroll area.
    return static_cast<QAbstractScrollArea*>(ui_qt::WidgetOf(&edit))->viewport();
}

// A mouse event on the text's viewport at a client point of the edit.
void Mouse(CWnd& edit, QEvent::Type type, CPoint client)
{
    QWidget* vp = Viewport(edit);
    // The viewport may sit inside a border, so the point is translated from the edit's widget to
    // the viewport.
    const QPointF p = vp->mapFrom(ui_qt::WidgetOf(&edit), QPoint(client.x, client.y));
    // Qt names the button that caused the event separately from the buttons held. A move has no
    // causing button, and after a release the released one is no longer held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, p, vp->mapToGlobal(p), button, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the notifications are recorded by the next line of
    // the test.
    QCoreApplication::sendEvent(vp, &e);
}

// The middle of the character range's first character, in client coordinates.
CPoint Inside(CRichEditCtrl& edit, int ch)
{
    // PosFromChar gives the character's upper left corner; 2 right and 5 down lands inside the
    // character instead of on its edge.
    CPoint a = edit.PosFromChar(UINT(ch));
    return CPoint(a.x + 2, a.y + 5);
}

// A cursor reports the format of the character before its position. Selecting one character moves
// the position to pos + 1, so the answer is for the character at pos.
QTextCharFormat FormatAt(CRichEditCtrl& edit, int pos)
{
    QTextCursor c(static_cast<QTextBrowser*>(ui_qt::WidgetOf(&edit))->document());
    c.setPosition(pos);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat();
}

// A centred bold heading, then a paragraph with two addresses: one in capitals followed by a full
// stop, and one with no scheme. The closing \par adds no empty line to the text read back.
const char16_t* kRtf = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\b Terms\\b0\\par"
                       u"\\pard Read HTTPS://EXAMPLE.ORG/licence. or www.example.org now.\\par}";
} // namespace

class RichEdit : public UiTest
{
};

TEST_F(RichEdit, ShowsRtfFormattedAndReadsBackItsText)
{
    LinkParent parent;
    parent.CreateEx(0, u"QuorvexTest", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 160), nullptr, 0);
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER,
                            CRect(10, 10, 410, 150), &parent, 1239));
    edit.SetWindowText(kRtf);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"Terms\nRead HTTPS://EXAMPLE.ORG/licence. or www.example.org now."));
    // The length counts a paragraph break as one position, just as the returned text does.
    EXPECT_EQ(edit.GetTextLength(), text.GetLength());
    EXPECT_EQ(FormatAt(edit, 0).fontWeight(), QFont::Bold);
    // "Terms" and its break take positions 0 to 5, so 7 is in "Read", after \b0 has ended the
    // bold.
    EXPECT_EQ(FormatAt(edit, 7).fontWeight(), QFont::Normal);
    // Plain text stays plain, CR LF counting as one position.
    edit.SetWindowText(u"{not rtf}\r\nsecond");
    edit.GetWindowText(text);
    // An opening brace alone does not make RTF: the braces must come back as ordinary characters.
    EXPECT_EQ(text, CString(u"{not rtf}\nsecond"));
    EXPECT_FALSE(ui_test::RenderWindowToPng(parent, "richedit_plain").empty());
    // The format is decided anew for each text, so RTF is read again after plain text.
    edit.SetWindowText(kRtf);
    edit.SendMessage(EM_AUTOURLDETECT, TRUE, 0);
    EXPECT_FALSE(ui_test::RenderWindowToPng(parent, "richedit_rtf").empty());
}

TEST_F(RichEdit, LinkNotificationsCarryTheDetectedAddress)
{
    LinkParent parent;
    parent.CreateEx(0, u"QuorvexTest", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 520, 120), nullptr, 0);
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(0, 0, 520, 120),
                            &parent, 1239));
    parent.edit = &edit;
    edit.SetWindowText(kRtf);
    // Notifications are off until the mask has ENM_LINK; the bits already set are kept.
    edit.SetEventMask(edit.GetEventMask() | ENM_LINK);
    // Detection is switched on after the text is in place, so it has to find addresses that are
    // already there.
    edit.SendMessage(EM_AUTOURLDETECT, TRUE, 0);

    // 6 positions for the heading with its break and 5 for "Read " put the address at 11.
    const int url = int(CString(u"Terms\nRead ").GetLength());
    Mouse(edit, QEvent::MouseButtonPress, Inside(edit, url + 3));
    Mouse(edit, QEvent::MouseButtonRelease, Inside(edit, url + 3));
    // The press and the release are told separately, in that order.
    ASSERT_EQ(parent.seen.size(), 2u);
    EXPECT_EQ(parent.seen[0].msg, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(parent.seen[1].msg, UINT(WM_LBUTTONUP));
    // The sentence's full stop is not part of the address.
    EXPECT_EQ(parent.seen[1].text, CString(u"HTTPS://EXAMPLE.ORG/licence"));
    EXPECT_EQ(parent.seen[1].range.cpMin, url);

    // 11 before the first address, 27 in it and 5 for ". or " make 43.
    const int www = int(CString(u"Terms\nRead HTTPS://EXAMPLE.ORG/licence. or ").GetLength());
    Mouse(edit, QEvent::MouseButtonRelease, Inside(edit, www + 1));
    ASSERT_EQ(parent.seen.size(), 3u);
    EXPECT_EQ(parent.seen[2].text, CString(u"www.example.org"));

    // Off a link nothing is told; without the event mask nothing either.
    Mouse(edit, QEvent::MouseButtonRelease, Inside(edit, 1));
    edit.SetEventMask(0);
    Mouse(edit, QEvent::MouseButtonRelease, Inside(edit, url + 3));
    // Still the three from before, so neither of the last two releases was told.
    EXPECT_EQ(parent.seen.size(), 3u);

    // The text range message copies the characters with a terminating zero.
    TCHAR buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    TEXTRANGE tr;
    tr.chrg = {0, 5};
    tr.lpstrText = buffer;
    // The result is the number of characters without the zero. The buffer was filled with x, so a
    // missing zero would show up as extra letters in the comparison below.
    EXPECT_EQ(edit.SendMessage(EM_GETTEXTRANGE, 0, LPARAM(&tr)), 5);
    EXPECT_EQ(CString(buffer), CString(u"Terms"));
}

TEST_F(RichEdit, FormatsRangesRemovesMarkersAndAlignsParagraphs)
{
    auto top = MakeTopWindow(400, 200);
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_CENTER, CRect(0, 0, 400, 200),
                            top.get(), 1144));
    edit.SetWindowText(u"Press ^OK^ to go on\n1. first step");

    // Link-like formatting by range: underline and colour, no link effect.
    CHARFORMAT2 cf;
    // CFM_LINK is in the mask but CFE_LINK is not in the effects, which means "not a link" and not
    // "leave as it is".
    cf.dwMask = CFM_COLOR | CFM_UNDERLINE | CFM_LINK;
    cf.dwEffects = CFE_UNDERLINE;
    cf.crTextColor = RGB(0, 0, 255);
    // The range 14 to 16 is the word "go", counted while both markers are still in the text.
    edit.SetSel(14, 16);
    edit.SetSelectionCharFormat(cf);
    EXPECT_TRUE(FormatAt(edit, 14).fontUnderline());
    EXPECT_EQ(FormatAt(edit, 14).foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(FormatAt(edit, 14).isAnchor());
    // Position 13 is the space before the word, so the format did not spread to the left.
    EXPECT_FALSE(FormatAt(edit, 13).fontUnderline());

    // The bold markers: find each "^" downwards, remove it, embolden what lay between.
    FINDTEXTEX ft;
    // A cpMax of -1 searches to the end of the text.
    ft.chrg = {0, -1};
    ft.lpstrText = u"^";
    const long first = edit.FindText(FR_DOWN, &ft);
    ASSERT_EQ(first, 6);
    edit.SetSel(first, first + 1);
    edit.ReplaceSel(u"", TRUE);
    const long second = edit.FindText(FR_DOWN, &ft);
    // With the first marker gone, "OK" sits at 6 and 7 and the second marker moves from 9 to 8.
    ASSERT_EQ(second, 8);
    edit.SetSel(second, second + 1);
    edit.ReplaceSel(u"", TRUE);
    // Once the second marker is removed, first to second covers exactly "OK".
    edit.SetSel(first, second);
    CHARFORMAT2 bold;
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    edit.SetSelectionCharFormat(bold);
    ft.chrg = {LONG(second), -1};
    EXPECT_EQ(edit.FindText(FR_DOWN, &ft), -1);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"Press OK to go on\n1. first step"));
    EXPECT_EQ(FormatAt(edit, 6).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(edit, 8).fontWeight(), QFont::Normal);

    // The centred template's text, with the numbered paragraph set flush left at the caret.
    EXPECT_GT(edit.PosFromChar(0).x, 20);
    // The second paragraph now starts at 18. An empty selection at 21 is enough, as alignment
    // applies to the whole paragraph the caret is in.
    edit.SetSel(21, 21);
    PARAFORMAT2 pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = PFA_LEFT;
    edit.SendMessage(EM_SETPARAFORMAT, 0, LPARAM(&pf));
    CRect fmt;
    edit.GetRect(&fmt);
    EXPECT_LE(edit.PosFromChar(18).x, fmt.left + 1);
    // The first paragraph was outside the selection and stays centred.
    EXPECT_GT(edit.PosFromChar(0).x, 20);
}

TEST_F(RichEdit, PositionsFollowTheLayout)
{
    auto top = MakeTopWindow(200, 200);
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 120, 200), top.get(), 1));
    edit.SetWindowText(u"one two three four five six seven eight nine ten");
    // 4 starts "two", near the start of the line; 44 is the space before "ten", far enough on to
    // wrap at 120 pixels.
    const CPoint a = edit.PosFromChar(0), b = edit.PosFromChar(4), last = edit.PosFromChar(44);
    EXPECT_EQ(a.y, b.y);
    EXPECT_GT(b.x, a.x);
    EXPECT_GT(last.y, a.y) << "the text wraps at the window's width";
    EXPECT_GT(edit.GetLineCount(), 1);
    CRect fmt;
    edit.GetRect(&fmt);
    EXPECT_LE(fmt.right, 120);
    EXPECT_LE(fmt.left, a.x);

    // Width 1: no wrapping.
    edit.SetTargetDevice(nullptr, 1);
    // Position 44 was on a lower line before and is now level with the first character.
    EXPECT_EQ(edit.PosFromChar(44).y, a.y);
    EXPECT_EQ(edit.GetLineCount(), 1);

    CHARFORMAT2 cf;
    edit.GetDefaultCharFormat(cf);
    EXPECT_GT(cf.yHeight, 0);
}

TEST_F(RichEdit, ScrollsByLinesSoTheEndShows)
{
    auto top = MakeTopWindow(300, 200);
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, CRect(0, 0, 300, 200),
                            top.get(), 1260));
    CString history;
    for (int i = 0; i < 100; ++i)
        history += CString(u"status line\n");
    edit.SetWindowText(history);
    const int lines = int(edit.SendMessage(EM_GETLINECOUNT));
    // Each of the 100 texts ends in a break, and the empty line after the last one counts too.
    EXPECT_EQ(lines, 101);
    EXPECT_EQ(edit.SendMessage(EM_GETFIRSTVISIBLELINE), 0);
    // Asks for 91 lines down. The control may stop earlier once the last line is in view, so the
    // checks below accept 81 to 91.
    edit.SendMessage(EM_LINESCROLL, 0, LPARAM(lines - 0 - 10));
    const int first = int(edit.GetFirstVisibleLine());
    EXPECT_GT(first, 80);
    EXPECT_LE(first, 91);
    // The last character shows inside the window.
    const CPoint end = edit.PosFromChar(UINT(edit.GetTextLength()));
    EXPECT_GE(end.y, 0);
    EXPECT_LT(end.y, 200);
    // Scrolling up further than there are lines stops at the first one.
    edit.LineScroll(-1000);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0);
}

TEST_F(RichEdit, MouseHandlersOfTheMapTakeTheInput)
{
    auto top = MakeTopWindow(300, 100);
    ClickEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_BORDER,
                            CRect(0, 0, 300, 100), top.get(), 5));
    edit.SetWindowText(u"some text to click");
    Mouse(edit, QEvent::MouseButtonPress, CPoint(30, 8));
    ASSERT_EQ(edit.clicks.size(), 1u);
    // The point arrives as it was sent, although the event went through the viewport's own
    // coordinates.
    EXPECT_EQ(edit.clicks[0], CPoint(30, 8));
    // The text's own handling did not run: nothing is selected.
    long s = -1, e = -1;
    edit.GetSel(s, e);
    EXPECT_EQ(s, e);
}

TEST_F(RichEdit, TemplatesMakeRichEdits)
{
    DIALOG_TEMPLATE t;
    t.id = 0x7E57;
    t.cx = 100;
    t.cy = 60;
    t.items.push_back({1239, u"RichEdit20A", u"", 0, 0, 100, 60, WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0});
    // Create looks the template up by its ID, so it has to be registered first.
    RegisterDialogTemplate(t);
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(0x7E57, nullptr));
    CRichEditCtrl edit;
    CDataExchange dx(&dlg, FALSE);
    // Attaches edit to the window the template made for item 1239; without this it would have no
    // handle.
    DDX_Control(&dx, 1239, edit);
    ASSERT_TRUE(edit.GetSafeHwnd());
    // The text is set through the dialog and read through edit, which shows that both reach the
    // same window.
    dlg.SetDlgItemText(1239, kRtf);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text.Left(6), CString(u"Terms\n"));
    dlg.DestroyWindow();
}
