// The hyperlink text: markup, bold markers, link hit boxes and clicks that
// reach the page's controller, and from there only http and https reach the browser.
#include <QAbstractScrollArea>
#include <QMouseEvent>

#include "controls/text_with_hyperlinks.h"
#include "controls_fixture.h"
#include "pages/framework/iview.h"
#include "ui/qt_interop.h"
#include "ui/shell.h"

namespace
{
using Links = std::vector<TEXT_RANGE>;

// A controller that opens what a link hands it, as the page controller finally does.
class OpeningControls : public IControls
{
public:
    struct CALL
    {
        int item;
        std::u16string url;
        bool endView;
        bool openExternal;
    };
    OpeningControls() : IControls(nullptr) {}
    std::vector<CALL> calls;
    // The call is recorded before the address is passed on, so an address that the browser step
    // refuses still appears in the calls. Comparing this list with g_opened shows where a link was
    // stopped.
    void OpenUrl(int item, std::u16string url, bool endView, bool openExternal) override
    {
        calls.push_back({item, url, endView, openExternal});
        OpenUrlInBrowser(url.c_str());
    }
};

// Stands at namespace level because RecordOpen is a free function and cannot reach the fixture's
// members.
std::vector<std::u16string> g_opened;
bool RecordOpen(const std::u16string& url)
{
    g_opened.push_back(url);
    return true;
}

// Runs each test with a text control on a fresh parent and with RecordOpen in place of the real
// browser, so no click opens anything outside the test. Tests that need a controller pass the
// fixture's own to Setup.
class Hyperlinks : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { controls_test::Start(); }
    void SetUp() override
    {
        // The list is global and would otherwise carry the addresses of the previous test over.
        g_opened.clear();
        SetUrlOpener(&RecordOpen);
        ASSERT_TRUE(parent.Make(400, 300));
        ASSERT_TRUE(
            text.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 390, 290), &parent, 1200));
    }
    void TearDown() override { SetUrlOpener(nullptr); }

    // A press of the left button at a client point of the text, as the mouse gives it.
    void Press(CPoint p)
    {
        // A scroll area gets its mouse input through its viewport, so the point is mapped from the
        // control to the viewport and the events are sent there. The cast relies on the text
        // control being built on such a widget.
        auto* area = static_cast<QAbstractScrollArea*>(ui_qt::WidgetOf(&text));
        QWidget* vp = area->viewport();
        const QPoint at = vp->mapFrom(area, QPoint(p.x, p.y));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(vp->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so tests can check the recorded calls right after
        // Press.
        QCoreApplication::sendEvent(vp, &press);
        // The buttons still held after a release are none, which is why this event carries
        // NoButton where the press has LeftButton.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(vp->mapToGlobal(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &release);
    }
    // A point inside character c.
    CPoint Inside(long c) { return text.PosFromChar(UINT(c)) + CPoint(2, 4); }

    controls_test::RecordingParent parent;
    CMytextWithHyperlinks text;
    OpeningControls controls;
};
} // namespace

TEST_F(Hyperlinks, MarkupGivesPlainTextRangesAndConfiguredTargets)
{
    struct Case
    {
        std::u16string text;
        std::u16string plain;
        Links ranges;
        std::vector<std::u16string> targets;
    };
    // Ranges count in the plain text, with the end exclusive. "Read the " is 9 characters long and
    // "user guide" is 10, which gives {9, 19}. In the second case "FAQ and " puts the second link
    // at 8.
    const Case cases[] = {
        {u"Read the <a href=help>user guide</a> now.",
         u"Read the user guide now.",
         {{9, 19}},
         {u"https://example.com/help"}},
        // A key the configuration does not know is its own target.
        {u"<a href=faq>FAQ</a> and <a href=help>help</a>",
         u"FAQ and help",
         {{0, 3}, {8, 12}},
         {u"faq", u"https://example.com/help"}},
        {u"No markup at all", u"No markup at all", {}, {}},
        // Broken markup: no end of the key leaves the text as it is; no end tag runs the link to the end.
        {u"See <a href=help", u"See <a href=help", {}, {}},
        {u"See <a href=help>the guide", u"See the guide", {{4, 13}}, {u"https://example.com/help"}},
    };
    for (const Case& c : cases)
    {
        const PARSED_LINKS parsed = CMytextWithHyperlinks::ParseLinks(c.text);
        EXPECT_EQ(c.plain, parsed.plain);
        EXPECT_EQ(c.ranges, parsed.ranges);
        EXPECT_EQ(c.targets, parsed.targets);
    }
}

TEST_F(Hyperlinks, BoldMarkersGoAndLinksKeepTheirWords)
{
    struct Case
    {
        std::u16string text;
        Links links;
        std::u16string shown;
        Links bold;
        Links movedLinks;
    };
    // Removing a marker moves each later link back by one. In the second case "guide" starts at 12
    // with two markers before it, so its range becomes {10, 15}. A pair with nothing inside gives
    // no bold range, and a single marker is dropped without making anything bold.
    const Case cases[] = {
        {u"a ^bold^ word", {}, u"a bold word", {{2, 6}}, {}},
        {u"^Note:^ see guide", {{12, 17}}, u"Note: see guide", {{0, 5}}, {{10, 15}}},
        {u"^^empty", {}, u"empty", {}, {}},
        {u"50^ off", {}, u"50 off", {}, {}},
        {u"^one^ and ^two^", {}, u"one and two", {{0, 3}, {8, 11}}, {}},
    };
    for (const Case& c : cases)
    {
        // The call changes both the text and the links in place, so it works on copies and the
        // case keeps its input.
        std::u16string shown = c.text;
        Links links = c.links;
        const Links bold = CMytextWithHyperlinks::ApplyBoldMarkers(shown, links);
        EXPECT_EQ(c.shown, shown);
        EXPECT_EQ(c.bold, bold);
        EXPECT_EQ(c.movedLinks, links);
    }
}

TEST_F(Hyperlinks, AClickOnALinkReachesTheControllerAndTheBrowser)
{
    // The last two arguments come back with each click as endView and openExternal, which the
    // checks below confirm.
    text.Setup(&controls, COLORREF(-1), COLORREF(-1), true, false);
    text.SetText(u"^Note:^ the <a href=help>user guide</a> and the <a href=faq>FAQ</a>.");
    CString shown;
    text.GetWindowText(shown);
    EXPECT_EQ(u"Note: the user guide and the FAQ.", std::u16string(shown.c_str()));
    ASSERT_EQ(2u, text.GetLinkRanges().size());

    Press(Inside(2)); // "Note" is no link
    EXPECT_TRUE(controls.calls.empty());

    // The link ranges refer to the text as shown, after both the tags and the bold markers are
    // gone, so they can be used directly as character positions.
    Press(Inside(text.GetLinkRanges()[0].first + 3));
    ASSERT_EQ(1u, controls.calls.size());
    EXPECT_EQ(0, controls.calls[0].item);
    EXPECT_EQ(u"https://example.com/help", controls.calls[0].url);
    EXPECT_TRUE(controls.calls[0].endView);
    EXPECT_FALSE(controls.calls[0].openExternal);
    EXPECT_EQ(std::vector<std::u16string>{u"https://example.com/help"}, g_opened);

    // The second link on the same line answers with its own target.
    Press(Inside(text.GetLinkRanges()[1].first + 1));
    ASSERT_EQ(2u, controls.calls.size());
    EXPECT_EQ(u"faq", controls.calls[1].url);
    EXPECT_EQ(1u, g_opened.size()) << "a bare key is no address the browser may open";

    // Formats: the link underlined in the link colour, the marked word bold.
    CHARFORMAT2 cf;
    // The format is read from the selection, so one character of the link is selected first, and
    // then the first character of the bold word.
    text.SetSel(text.GetLinkRanges()[0].first, text.GetLinkRanges()[0].first + 1);
    text.GetSelectionCharFormat(cf);
    EXPECT_TRUE(cf.dwEffects & CFE_UNDERLINE);
    text.SetSel(0, 1);
    text.GetSelectionCharFormat(cf);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
}

TEST_F(Hyperlinks, TargetsOfOtherSchemesNeverReachTheBrowser)
{
    text.Setup(&controls, COLORREF(-1), COLORREF(-1), false, true);
    text.SetText(u"<a href=local>local file</a> <a href=script>script</a> <a href=help>help</a>");
    // All three links are clicked, and all three reach the controller with their configured
    // targets. Only the https one gets as far as the opener.
    for (const TEXT_RANGE& r : text.GetLinkRanges())
        Press(Inside(r.first + 1));
    ASSERT_EQ(3u, controls.calls.size());
    EXPECT_EQ(u"file:///etc/passwd", controls.calls[0].url);
    EXPECT_EQ(u"javascript:alert(1)", controls.calls[1].url);
    EXPECT_EQ(std::vector<std::u16string>{u"https://example.com/help"}, g_opened);
}

TEST_F(Hyperlinks, ALinkOverThreeLinesAnswersOnEachLine)
{
    // The narrow width is set before the text so that the link has to wrap.
    text.MoveWindow(10, 10, 90, 200);
    text.Setup(&controls, COLORREF(-1), COLORREF(-1), false, false);
    text.SetText(u"Go <a href=help>over many more words here</a> end");
    const auto [start, end] = text.GetLinkRanges()[0];
    std::vector<int> lines;
    // Characters on one line share the same y, so a new value marks the start of a new line. The
    // list ends up with one entry for each line the link touches.
    for (long c = start; c < end; ++c)
        if (lines.empty() || text.PosFromChar(UINT(c)).y != lines.back())
            lines.push_back(text.PosFromChar(UINT(c)).y);
    ASSERT_GE(lines.size(), 3u) << "the link must wrap over three lines for this case";
    for (long c = start; c < end; ++c)
    {
        const CPoint p = text.PosFromChar(UINT(c));
        // The first character on the second line is enough. That line has neither the start nor
        // the end of the link, so a hit area made only from those two would miss it.
        if (p.y == lines[1])
        {
            EXPECT_EQ(0, text.LinkAt(p + CPoint(1, 2))) << "middle line, character " << c;
            break;
        }
    }
    // The first character is in "Go", outside the link, for which LinkAt gives -1.
    EXPECT_EQ(-1, text.LinkAt(Inside(0)));
}

TEST_F(Hyperlinks, TheCursorShowsWhereALinkIs)
{
    text.Setup(&controls, COLORREF(-1), COLORREF(-1), false, false);
    text.SetText(u"Plain text then <a href=help>a link</a>");
    // The move is sent as a message with the point packed into its parameter, so the real pointer
    // plays no part. The plain text comes first, so the hand seen afterwards must come from the
    // second move.
    text.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Inside(1).x, Inside(1).y));
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), GetCursor());
    const CPoint onLink = Inside(text.GetLinkRanges()[0].first + 2);
    text.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(onLink.x, onLink.y));
    EXPECT_EQ(LoadCursor(nullptr, IDC_HAND), GetCursor());
}

TEST_F(Hyperlinks, LineEndsBeforeALinkDoNotMoveItsRange)
{
    text.Setup(&controls, COLORREF(-1), COLORREF(-1), false, false);
    // In the source text the link word starts at 12 + 13 = 25, counting both characters of each
    // line end. In a control that keeps a line end as one character it starts at 23, and the range
    // must follow the control's own count.
    text.SetText(u"First line\r\nSecond line\r\n<a href=help>help</a>");
    const auto [start, end] = text.GetLinkRanges()[0];
    CString word;
    // Reading the range back from the control proves that it covers the word itself and not a
    // shifted piece of text.
    text.GetTextRange(int(start), int(end), word);
    EXPECT_EQ(u"help", std::u16string(word.c_str()));
    Press(Inside(start + 1));
    EXPECT_EQ(1u, controls.calls.size());
}

TEST_F(Hyperlinks, AClickBeforeSetupGoesNowhere)
{
    // Without Setup the text has no controller to call, yet the markup is still parsed, so the
    // click lands on the word "help".
    text.SetText(u"<a href=help>help</a>");
    Press(Inside(1));
    EXPECT_TRUE(g_opened.empty());
}
