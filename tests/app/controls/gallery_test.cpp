// Every skinned control of the basic set on one skinned page in the default
// skin, in the states that matter, saved under the build's screenshots folder
// for a look (controls_gallery.png, controls_alert.png).
#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include "controls/pellora_button.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_info_box.h"
#include "controls/pellora_label.h"
#include "controls/pellora_menu_button.h"
#include "controls/pellora_popup_window.h"
#include "controls/pellora_progress_bar.h"
#include "controls/pellora_tooltip.h"
#include "controls/skin_values.h"
#include "controls/text_with_hyperlinks.h"
#include "controls/visual_manager.h"
#include "controls_fixture.h"
#include "skin/pellora_text_renderer.h"
#include "ui/dialog.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

namespace
{
// Builds one page that shows the skinned controls side by side, renders it to a picture for people
// to look at, and probes a few pixels of a second render for colours that must hold. The page
// paints its background into a cached DC, which it blits in its own paint handler and hands to the
// controls through GetBackgroundDC. The fixture's helpers create a control on the page, give it
// its skin pictures or text style and keep it alive in a vector, so the page window must exist
// before the first helper is called. The test lays the controls out, sets focus last, renders, and
// then opens a small alert popup from a dialog template registered at start-up.
constexpr UINT kAlert = 64010;
// Registered during static initialisation under the id kAlert, so the template is in place before
// a test asks for the popup by that id.
const DialogTemplateRegistrar
    g_alert({kAlert,
             160,
             44,
             WS_POPUP,
             0,
             u"",
             u"Tahoma",
             8,
             {{1001, u"Static", u"Demo Navigator 5 is connected.", 8, 10, 144, 12}}});

// The page: its background painted once into a cache that the controls compose on.
class GalleryPage : public CWnd, public ISkinnedWindow
{
public:
    static constexpr int kWidth = 888;
    static constexpr int kHeight = 552;

    Kind GetSkinnedKind() const override { return kModalDialog; }
    // The three arguments are ignored: each caller gets the whole-page DC, whose origin is the
    // page's top left corner.
    CDC* GetBackgroundDC(BOOL, CDC*, CRect) override
    {
        // The DC has no handle until the first call, so the fill happens once. A skin colour that
        // changes afterwards does not reach the cache.
        if (!m_dc.GetSafeHdc())
        {
            m_dc.CreateCompatibleDC(nullptr);
            m_bitmap.CreateCompatibleBitmap(&m_dc, kWidth, kHeight);
            // The bitmap has to be selected before the fill, because a new memory DC has only a 1
            // x 1 monochrome bitmap to draw on.
            m_dc.SelectObject(&m_bitmap);
            m_dc.FillSolidRect(0, 0, kWidth, kHeight, SkinColor("dialog_background", RGB(244, 246, 248)));
        }
        return &m_dc;
    }
    void OnPaint()
    {
        // CPaintDC validates the update region. Without it Windows semantics would keep asking for
        // the same paint.
        CPaintDC dc(this);
        dc.BitBlt(0, 0, kWidth, kHeight, GetBackgroundDC(FALSE, nullptr, CRect()), 0, 0, SRCCOPY);
    }
    DECLARE_MESSAGE_MAP()

private:
    CDC m_dc;
    CBitmap m_bitmap;
};

// OnPaint is not virtual, so this map is what connects WM_PAINT to it. Without the entry the
// cached background would not be copied to the window.
BEGIN_MESSAGE_MAP(GalleryPage, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CString Path(const char* key)
{
    return CString(SkinImagePath(key).c_str());
}

class Gallery : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Start does its work once per process, so other suites may have called it already. It
        // also creates g_SkinResources, which the helpers below read.
        controls_test::Start();
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }

    // Shared by the labels and both progress panels, so that their text has the same secondary
    // font and no margins. Only the main font, the colour and the placement vary.
    void StyleText(CPelloraTextRenderer* r, CFont* font, COLORREF colour, int placement)
    {
        r->SetStyle(font, g_SkinResources->btnsubfont, &colour, placement, 0, 0, 0x1F);
        r->SetMargins(CRect(0, 0, 0, 0));
    }
    CPelloraLabel& Label(const char16_t* text, const CRect& r, CFont* font, int mode = 1)
    {
        // The control is created first, then styled, then given its text. The id comes from the
        // vector's size before the push, so the first label is 1100 and the second 1101.
        auto label = std::make_unique<CPelloraLabel>();
        label->Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, r, &page, 1100 + int(labels.size()));
        StyleText(label->GetTextRenderer(), font, SkinColor("text_info", 0),
                  CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kMiddle);
        label->SetText(CString(text), mode);
        labels.push_back(std::move(label));
        // The reference stays valid when the vector grows, because the vector moves the owning
        // pointers and not the labels themselves.
        return *labels.back();
    }
    CPelloraButton& Push(const char16_t* text, const CRect& r, const char* background = "button_background")
    {
        auto b = std::make_unique<CPelloraButton>(SkinImageFrames(background, 4), Path(background), 0, 0, u"",
                                                  0, 0, 0, 0, u"");
        // The primary look belongs to the window's default button.
        const DWORD type = std::string(background) == "button_primary" ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // Ids count on from 1200 by the size of the buttons vector, which Box and the icon button
        // share. The six plain buttons of this test get 1200 to 1205.
        b->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | type, r, &page, 1200 + int(buttons.size()));
        b->Setup(SkinImageFrames(background, 4), Path(background), 0, 0, u"", 0, 0, 0, 0, u"");
        buttons.push_back(std::move(b));
        return *buttons.back();
    }
    // One control class serves both kinds: the "off" frames go in as the background and the "on"
    // frames as the last picture. The radio flag picks the pictures as well as the button style,
    // and the two must agree.
    CPelloraButton& Box(const char16_t* text, const CRect& r, bool radio, bool checked, bool enabled)
    {
        const char* off = radio ? "radiobtn_no" : "checkbox_no";
        const char* on = radio ? "radiobtn_yes" : "checkbox_yes";
        auto b = std::make_unique<CPelloraButton>(SkinImageFrames(off, 4), Path(off), 0, 0, u"", 0, 0, 0,
                                                  SkinImageFrames(on, 4), Path(on));
        // The base is 1300, but the number added is the size of the shared vector. With six push
        // buttons and the icon button already stored, the first box gets 1307 and the sixth 1312,
        // below the menu buttons' 1400.
        b->Create(text, WS_CHILD | WS_VISIBLE | (radio ? BS_AUTORADIOBUTTON : BS_AUTOCHECKBOX), r, &page,
                  1300 + int(buttons.size()));
        b->Setup(SkinImageFrames(off, 4), Path(off), 0, 0, u"", 0, 0, 0, SkinImageFrames(on, 4), Path(on));
        b->SetCheck(checked ? 1 : 0);
        b->EnableWindow(enabled);
        buttons.push_back(std::move(b));
        return *buttons.back();
    }

    // Declared before the vectors on purpose of lifetime: members are destroyed in reverse order,
    // so the child controls go before the page that is their parent.
    GalleryPage page;
    std::vector<std::unique_ptr<CPelloraLabel>> labels;
    std::vector<std::unique_ptr<CPelloraButton>> buttons;
};
} // namespace

TEST_F(Gallery, EveryControlInTheDefaultSkin)
{
    // The controls below are children of this window, so a failure here has to end the test at
    // once.
    ASSERT_TRUE(page.CreateEx(0, u"Gallery", u"", WS_POPUP | WS_VISIBLE,
                              CRect(0, 0, GalleryPage::kWidth, GalleryPage::kHeight), nullptr, 0));
    CFont* heading = g_SkinResources->infofontBold;
    CFont* body = g_SkinResources->infofont;

    // Push buttons: normal, hover, pressed, disabled, focused, primary, with an icon.
    Label(u"Buttons", CRect(16, 16, 400, 36), heading);
    Push(u"Install", CRect(16, 40, 120, 68));
    QWidget* hover = ui_qt::WidgetOf(&Push(u"Hover", CRect(128, 40, 232, 68)));
    // No real pointer is over the window during the test, so the attribute that Qt sets on hover
    // is set by hand.
    hover->setAttribute(Qt::WA_UnderMouse, true);
    qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(&Push(u"Pressed", CRect(240, 40, 344, 68))))
        ->setDown(true);
    Push(u"Disabled", CRect(352, 40, 456, 68)).EnableWindow(FALSE);
    // The reference is kept because focus is set only after the remaining controls exist.
    CPelloraButton& focused = Push(u"Focused", CRect(464, 40, 568, 68));
    Push(u"Continue", CRect(576, 40, 680, 68), "button_primary");
    // Made by hand because Push passes no icon. The third to fifth arguments carry it here, and
    // Setup repeats the same values after the window exists.
    auto icon =
        std::make_unique<CPelloraButton>(SkinImageFrames("button_background", 4), Path("button_background"),
                                         1, SkinImageFrames("home", 4), Path("home"), 0, 0, 0, 0, u"");
    icon->Create(u"Home", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(688, 40, 800, 68), &page, 1299);
    icon->Setup(SkinImageFrames("button_background", 4), Path("button_background"), 1,
                SkinImageFrames("home", 4), Path("home"), 0, 0, 0, 0, u"");
    icon->SetColors(2, 0, 8, 6, 0);
    // After the move the local pointer is empty, so the colours have to be set before this line.
    buttons.push_back(std::move(icon));

    // Check boxes and radio buttons.
    Label(u"Check boxes and radio buttons", CRect(16, 84, 400, 104), heading);
    Box(u"Remember my choice", CRect(16, 108, 208, 128), false, false, true);
    Box(u"Back up first", CRect(216, 108, 408, 128), false, true, true);
    Box(u"Not available", CRect(416, 108, 608, 128), false, true, false);
    Box(u"Maps", CRect(16, 136, 208, 156), true, true, true);
    Box(u"Voices", CRect(216, 136, 408, 156), true, false, true);
    Box(u"Not available", CRect(416, 136, 608, 156), true, false, false);

    // Menu buttons.
    Label(u"Menu buttons", CRect(16, 172, 400, 192), heading);
    // These and the later local controls are destroyed when the test body ends, which is before
    // the fixture's page goes.
    CPelloraMenuButton sort, sortOff;
    sort.Create(u"Sort by name", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(16, 196, 192, 224), &page,
                1400);
    sortOff.Create(u"Sort by size", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(200, 196, 376, 224), &page,
                   1401);
    sortOff.EnableWindow(FALSE);

    // Labels, one wrapping over two lines, one translated from its key.
    Label(u"Labels", CRect(16, 240, 400, 260), heading);
    Label(u"Demo Navigator 5, 2.4 GB free", CRect(16, 264, 400, 284), body);
    Label(u"The update brings new maps of Europe, safety cameras and the latest voices for every language.",
          CRect(16, 288, 400, 328), body);
    // Mode 1, the helper's default, translates only text in the {:key:} form and shows other text
    // as it stands.
    Label(u"{:ROOTSW_POSTINSTALL_INSTRUCTION:}", CRect(16, 336, 400, 376), body);

    // Legends.
    CPelloraInfoBox stacked(0), across(1);
    stacked.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(416, 240, 608, 336), &page, 1500);
    across.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(416, 344, 800, 376), &page, 1501);
    for (CPelloraInfoBox* box : {&stacked, &across})
    {
        box->SetColors(RGB(255, 255, 255), SkinColor("map_frame", RGB(213, 219, 225)),
                       SkinColor("text_info", 0));
        box->AddText(RGB(0x9C, 0xC3, 0xF5), u"On the device");
        box->AddText(RGB(0x1F, 0x6F, 0xEB), u"To install");
        box->AddText(RGB(0xD4, 0xA7, 0x2C), u"Update available");
    }

    // Progress: a busy picture, the panel's text above its bar.
    Label(u"Progress", CRect(16, 392, 400, 412), heading);
    CPelloraProgressBar progress(CPelloraProgressBar::kPercent);
    // The panel, its picture and its bar are three separate children of the page, so each is given
    // its own rectangle: picture at the left, text beside it, bar beneath the text.
    progress.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(56, 416, 400, 456), &page, 1183);
    progress.GetPicture().Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(16, 420, 48, 452), &page,
                                 1133);
    progress.GetBar().Create(WS_CHILD | WS_VISIBLE, CRect(56, 460, 400, 476), &page, 1117);
    progress.GetPicture().SetImage(SkinImageFrames("waiting", 8), SkinImagePath("waiting"), false);
    progress.SetHasImage(true);
    StyleText(progress.GetTextRenderer(), body, SkinColor("text_info", 0),
              CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kMiddle);
    progress.SetShowRemainingTime(true);
    // The total comes first, then the done part: 3,750,000 of 5,000,000 is 75%. On the 344 pixel
    // wide bar that fills 258 pixels, up to about x = 314.
    progress.SetProgress(5'000'000, 3'750'000, nullptr, u"Copying the maps of Europe");
    CPelloraProgressBar counts(CPelloraProgressBar::kCounts);
    counts.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(416, 416, 800, 436), &page, 1184);
    StyleText(counts.GetTextRenderer(), body, SkinColor("text_info", 0),
              CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kMiddle);
    // With a prefix the figure follows the caption on the same line, which is why a rectangle 20
    // pixels high is enough here.
    counts.SetProgress(40, 12, u"Contacts:", u"phone book", 0, u"contacts");

    // Text with a link and a bold word.
    CMytextWithHyperlinks links;
    links.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(16, 488, 400, 544), &page, 1600);
    links.SetFont(body);
    // No controller is given, since this text is only drawn and never clicked. The link's key
    // "help" is in the configuration that Start adds.
    links.Setup(nullptr, COLORREF(-1), COLORREF(-1), false, true);
    links.SetText(
        u"^Not enough space.^ Remove content from the device or read the <a href=help>user guide</a> "
        u"for other ways.");

    // Bubbles with their pointer at two corners.
    CPelloraTooltip up(CPelloraTooltip::TopLeft), down(CPelloraTooltip::BottomRight);
    up.Create(u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_OWNERDRAW, CRect(616, 432, 626, 442), &page,
              0xFFFF);
    SIZE big{256, 104};
    up.SetText(u"Shows what is on the device and what the update brings.", &big);
    down.Create(u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_OWNERDRAW, CRect(616, 200, 626, 210), &page,
                0xFFFF);
    down.SetText(u"Sorts the list by the name of each item.", &big);

    // Qt gives a widget the focus only inside the active window, so the window is activated first.
    // The event loop then runs once to deliver both changes before the check and the picture.
    ui_qt::WidgetOf(&page)->activateWindow();
    focused.SetFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(&focused, CWnd::GetFocus());
    const std::string png = ui_test::RenderWindowToPng(page, "controls_gallery");
    EXPECT_FALSE(png.empty());

    // The roles the look fixes: page background, checked box in the accent, pressed and normal buttons
    // differ.
    const QImage shot = ui_test::RenderWindow(page);
    const COLORREF bg = SkinColor("dialog_background", 0);
    // The point (8, 8) lies above and to the left of the first label, which starts at (16, 16), so
    // only the page's background is there.
    EXPECT_EQ(QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)), shot.pixelColor(8, 8));
    // These are the centres of the "Install" and "Pressed" buttons: 16 + 52 = 68 and 240 + 52 =
    // 292, both at half height.
    EXPECT_NE(shot.pixelColor(68, 54), shot.pixelColor(292, 54));
    // The default button is filled with the accent; a plain one stays white.
    EXPECT_EQ(QColor(0x1F, 0x6F, 0xEB), shot.pixelColor(590, 54));
    EXPECT_EQ(QColor(Qt::white), shot.pixelColor(30, 54));
    // The progress bar's done part is the accent, its track the light grey.
    EXPECT_EQ(QColor(0x1F, 0x6F, 0xEB), shot.pixelColor(60, 468));
    EXPECT_EQ(QColor(0xE9, 0xED, 0xF1), shot.pixelColor(390, 468));

    // The alert at the screen corner.
    CPelloraPopupWindow* alert = CPelloraPopupWindow::Show(&page, kAlert, CPoint(40, 40), nullptr);
    // The pointer is dereferenced next, so a missing popup must stop the test here.
    ASSERT_NE(nullptr, alert);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*alert, "controls_alert").empty());
    alert->ClosePopup();
}
