// The tooltip bubble (size, layout, shape, clicks, timer), the legend box and the desktop alert.
#include <QRegion>
#include <QWidget>

#include "controls/pellora_info_box.h"
#include "controls/pellora_popup_window.h"
#include "controls/pellora_tooltip.h"
#include "controls/skin_values.h"
#include "controls_fixture.h"
#include "ui/dialog.h"
#include "ui/qt_interop.h"

namespace
{
using controls_test::RecordingParent;

// Drives the tooltip bubble, the legend box and the desktop alert as windows under a recording
// parent, and checks their geometry, pixels, messages and lifetime. The bubble tests share a
// fixture that makes a new parent for each test and builds tips hidden, with text and size set
// only after the window exists. The alert test depends on the dialog template registered here,
// which it asks for by number. Timed behaviour is awaited by running the event loop until a
// condition holds.
constexpr UINT kAlertTemplate = 64001;
// A namespace-scope object, so the template is registered during static initialisation, before a
// test can ask for it. Its number must stay different from 64999, which the alert test uses as an
// unregistered one.
const DialogTemplateRegistrar g_alert({kAlertTemplate,
                                       120,
                                       40,
                                       WS_POPUP,
                                       0,
                                       u"",
                                       u"Tahoma",
                                       8,
                                       {{1001, u"Static", u"Device connected", 8, 8, 104, 12}}});

// The tips are locals of the test bodies, so they are destroyed before the parent they were
// created under. The assertion in SetUp stops a test whose parent could not be made.
class Bubble : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { controls_test::Start(); }
    void SetUp() override { ASSERT_TRUE(parent.Make(500, 400)); }
    // Made as the pages make them: hidden, then given text and size.
    std::unique_ptr<CPelloraTooltip> Make(int corner, const char16_t* text, SIZE* size = nullptr)
    {
        auto tip = std::make_unique<CPelloraTooltip>(corner);
        // The 10 x 10 rectangle is only a placeholder; the SetText call that follows decides the
        // real size.
        tip->Create(u"", WS_CHILD | WS_TABSTOP | SS_NOTIFY | SS_OWNERDRAW, CRect(20, 20, 30, 30), &parent,
                    0xFFFF);
        tip->SetText(text, size);
        return tip;
    }
    RecordingParent parent;
};
} // namespace

TEST_F(Bubble, IsNeverMadeSmallerThanTheSkinSize)
{
    const CSize skin(SkinPosition("tooltip_width", 250), SkinPosition("tooltip_height", 150));
    struct Case
    {
        CSize asked;
        CSize expected;
    };
    // The asked size counts only when both sides reach the skin's; it is not a maximum per side.
    // With a skin of 250 x 150, asking for 300 x 149 gives 250 x 150, not 300 x 150.
    const Case cases[] = {
        {CSize(skin.cx - 50, skin.cy + 250), skin}, // only one side larger
        {CSize(skin.cx + 50, skin.cy - 1), skin},
        {CSize(skin.cx + 50, skin.cy + 50), CSize(skin.cx + 50, skin.cy + 50)},
        {skin, skin},
    };
    for (const Case& c : cases)
    {
        // SetText takes a pointer to a mutable SIZE, so each case hands over its own copy of the
        // constant table's entry.
        SIZE asked{c.asked.cx, c.asked.cy};
        auto tip = Make(CPelloraTooltip::BottomRight, u"Shows the maps on the device.", &asked);
        EXPECT_EQ(c.expected, tip->GetSize());
        // The window itself is measured too, since a stored size could be right while the window
        // was never resized.
        CRect r;
        tip->GetWindowRect(&r);
        EXPECT_EQ(c.expected, r.Size());
    }
}

TEST_F(Bubble, PartsFillTheFrameAndTheCheckBoxSitsOnTheBottomLine)
{
    SIZE size{300, 200};
    auto tip = Make(CPelloraTooltip::TopLeft, u"Text", &size);
    const CRect& tl = tip->GetPartRect(CPelloraTooltip::PartTopLeft);
    const CRect& tr = tip->GetPartRect(CPelloraTooltip::PartTopRight);
    const CRect& bl = tip->GetPartRect(CPelloraTooltip::PartBottomLeft);
    const CRect& br = tip->GetPartRect(CPelloraTooltip::PartBottomRight);
    const CRect& centre = tip->GetPartRect(CPelloraTooltip::PartCentre);
    // Without pictures the part rectangles would be empty and the sums below would prove nothing,
    // so the test stops here.
    ASSERT_FALSE(tl.IsRectEmpty()) << "the default skin has the bubble's pictures";
    EXPECT_EQ(300, tr.right);
    EXPECT_EQ(200, bl.bottom);
    EXPECT_EQ(CPoint(300, 200), br.BottomRight());
    // The centre has no size of its own: it is what the left, right and bottom middle parts and
    // the top left corner leave free.
    EXPECT_EQ(CRect(tip->GetPartRect(CPelloraTooltip::PartMiddleLeft).right, tl.bottom,
                    tip->GetPartRect(CPelloraTooltip::PartMiddleRight).left,
                    tip->GetPartRect(CPelloraTooltip::PartBottomMiddle).top),
              centre);
    // The box is 13 x 13 and starts 40 pixels into the bottom left part. It runs from 12 pixels
    // above that part's top to 1 below, so it straddles the line between the middle and bottom
    // parts.
    EXPECT_EQ(CRect(bl.left + 40, bl.top - 12, bl.left + 53, bl.top + 1), tip->GetCheckRect());
}

TEST_F(Bubble, TheWindowIsCutToTheFrame)
{
    auto tip = Make(CPelloraTooltip::BottomRight, u"Text");
    const QRegion mask = ui_qt::WidgetOf(tip.get())->mask();
    // In Qt an empty mask means that none is set, so this tells an uncut window from a cut one.
    ASSERT_FALSE(mask.isEmpty());
    const CSize s = tip->GetSize();
    EXPECT_TRUE(mask.contains(QPoint(s.cx / 2, s.cy / 2)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the rounded corner's outside is not part of the bubble";
}

TEST_F(Bubble, AReleaseTellsTheParentWhetherToTurnTooltipsOff)
{
    auto tip = Make(CPelloraTooltip::BottomRight, u"Text");
    tip->ShowWindow(SW_SHOW);
    const CRect check = tip->GetCheckRect();
    tip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 30));
    EXPECT_FALSE(tip->IsHot());
    tip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 30));
    tip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(check.left + 3, check.top + 3));
    EXPECT_TRUE(tip->IsHot());
    // The press decides, not the release: this one lands 20 pixels right of the check box and is
    // still reported as 1, because the press before it was inside.
    tip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(check.right + 20, check.top + 3));
    EXPECT_FALSE(tip->IsHot());
    EXPECT_EQ((std::vector<WPARAM>{0, 1}), parent.hideTooltips);
}

TEST_F(Bubble, HidesItselfAfterItsTime)
{
    auto stays = Make(CPelloraTooltip::BottomRight, u"Stays");
    auto goes = Make(CPelloraTooltip::BottomLeft, u"Goes");
    stays->ShowWindow(SW_SHOW);
    goes->ShowWindow(SW_SHOW);
    // A time of -1 starts no countdown, while the other tip gets 50 ms. Once that one has gone,
    // this one has been shown at least as long and must still be visible.
    stays->ShowFor(-1);
    goes->ShowFor(50);
    EXPECT_TRUE(controls_test::RunUntil([&] { return !goes->IsWindowVisible(); }));
    EXPECT_TRUE(stays->IsWindowVisible());
}

TEST(InfoBox, CellsShareTheItemAndMarkersSitInThem)
{
    controls_test::Start();
    RecordingParent parent;
    ASSERT_TRUE(parent.Make());
    CPelloraInfoBox box(0);
    box.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(10, 10, 310, 100), &parent, 1300);
    box.SetColors(RGB(250, 250, 250), RGB(0, 0, 0), RGB(31, 41, 51));
    QImage empty = ui_qt::WidgetOf(&box)->grab().toImage();
    EXPECT_EQ(QColor(250, 250, 250), empty.pixelColor(16, 16)) << "no lines: just the fill";

    box.AddText(RGB(200, 0, 0), u"Installed");
    box.AddText(RGB(0, 200, 0), u"Update available");
    box.AddText(RGB(0, 0, 200), u"Not installed");
    const CRect item(0, 0, 300, 90);
    // Three lines share the height of 90, so each cell is 30 high and the second spans 30 to 60.
    EXPECT_EQ(CRect(0, 30, 300, 60), box.GetCellRect(item, 1));
    QImage stacked = ui_qt::WidgetOf(&box)->grab().toImage();
    // A marker starts 8 pixels in from its cell's left and top. Another 7 pixels reach its
    // coloured inside, while the starting corner itself carries the frame colour.
    EXPECT_EQ(QColor(0, 200, 0), stacked.pixelColor(8 + 7, 30 + 8 + 7));
    EXPECT_EQ(QColor(0, 0, 0), stacked.pixelColor(8, 30 + 8)) << "markers are framed";

    box.SetOrientation(1);
    EXPECT_EQ(CRect(100, 0, 200, 90), box.GetCellRect(item, 1));
    box.Invalidate();
    QImage across = ui_qt::WidgetOf(&box)->grab().toImage();
    // Side by side the cells are 100 wide, so the third starts at x = 200 and its marker's inside
    // is at (215, 15).
    EXPECT_EQ(QColor(0, 0, 200), across.pixelColor(200 + 8 + 7, 8 + 7));
    box.ClearLines();
    EXPECT_TRUE(box.GetLines().empty());
}

TEST(DesktopAlert, AtTheCornerItClosesItselfAtAnExplicitPointItStays)
{
    controls_test::Start();
    RecordingParent owner;
    ASSERT_TRUE(owner.Make());
    CPelloraPopupWindow* stays = CPelloraPopupWindow::Show(&owner, kAlertTemplate, CPoint(40, 40), nullptr);
    ASSERT_NE(nullptr, stays);
    EXPECT_EQ(0, stays->GetAutoCloseTime());
    EXPECT_EQ(255, stays->GetTransparency());
    EXPECT_EQ(CBCGPPopupWindow::NO_ANIMATION, stays->GetAnimationType());
    EXPECT_FALSE(stays->HasSmallCaption());
    ASSERT_NE(nullptr, stays->GetDialog());
    CRect alertRect, messageRect;
    stays->GetWindowRect(&alertRect);
    stays->GetDialog()->GetWindowRect(&messageRect);
    // The caption rectangle is relative to the alert, so its bottom is added to the alert's screen
    // position; the 1 is the border at the left.
    EXPECT_EQ(alertRect.TopLeft() + CPoint(1, stays->GetCaptionRect().bottom), messageRect.TopLeft())
        << "the message sits inside the alert, below its caption";

    // The point (-1, -1) asks for the corner placement, which brings the timed close, the fade and
    // the lower opacity with it.
    CPelloraPopupWindow* goes = CPelloraPopupWindow::Show(&owner, kAlertTemplate, CPoint(-1, -1), nullptr);
    ASSERT_NE(nullptr, goes);
    EXPECT_EQ(CPelloraPopupWindow::kAutoCloseMs, goes->GetAutoCloseTime());
    EXPECT_EQ(200, goes->GetTransparency());
    EXPECT_EQ(CBCGPPopupWindow::FADE, goes->GetAnimationType());
    // The tokens are taken before the event loop runs, because the alert may be destroyed there
    // and its pointer must not be used afterwards.
    const std::weak_ptr<int> goesAlive = goes->LifeToken();
    const std::weak_ptr<int> staysAlive = stays->LifeToken();
    EXPECT_TRUE(controls_test::RunUntil([&] { return goesAlive.expired(); }));
    EXPECT_FALSE(staysAlive.expired());
    stays->ClosePopup();
    // The end is awaited and not checked at once, so the window may finish closing in a later turn
    // of the event loop.
    EXPECT_TRUE(controls_test::RunUntil([&] { return staysAlive.expired(); }));

    EXPECT_EQ(nullptr, CPelloraPopupWindow::Show(&owner, 64999, CPoint(-1, -1), nullptr))
        << "no such template";
}
