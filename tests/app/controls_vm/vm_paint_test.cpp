// Pixels of the skinned button paint, the dialog frame and the background texture.
#include "temp_dir.h"
#include "ui_render.h"
#include "vm_fixture.h"

#include "skin/pellora_text_renderer.h"

using vm_test::Canvas;
using vm_test::SolidPng;
using vm_test::VisualManagerTest;

namespace
{
constexpr COLORREF kBorder = RGB(0xD5, 0xDB, 0xE1);
constexpr COLORREF kWindow = RGB(0xF4, 0xF6, 0xF8);
constexpr COLORREF kWindowLow = RGB(0xE9, 0xED, 0xF1);
constexpr COLORREF kAccent = RGB(0x1F, 0x6F, 0xEB);
constexpr COLORREF kAccentHover = RGB(0x3B, 0x82, 0xF0);
constexpr COLORREF kAccentPressed = RGB(0x18, 0x58, 0xBC);
} // namespace

// Each state shows its own frame of the eight border strips (laid out with 10-pixel corners, so the
// right and bottom pieces end at the button's edge) around its own gradient, and only a focused button
// gets the one-pixel frame 4 pixels inside its edge.
TEST_F(VisualManagerTest, PushButtonDrawsTheFrameOfEachState)
{
    CFont font;
    font.CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
    CPelloraTextRenderer renderer(&font, nullptr, 0x44, 0);
    struct Case
    {
        const char* name;
        BOOL pressed, highlighted, disabled, focused;
        COLORREF line, fill;
    } cases[] = {
        {"normal", FALSE, FALSE, FALSE, FALSE, kBorder, RGB(255, 255, 255)},
        {"hot", FALSE, TRUE, FALSE, TRUE, kAccentHover, kWindow},
        {"pressed", TRUE, TRUE, FALSE, FALSE, kAccentPressed, kWindowLow},
        {"disabled", FALSE, FALSE, TRUE, FALSE, kWindowLow, kWindow},
    };
    // All four side by side for a look.
    Canvas sheet(4 * 120 + 20, 48, g_Skin->GetColor("dialog_background", 0));
    int column = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas canvas(140, 48, RGB(10, 20, 30));
        BUTTON_PAINT_INFO info;
        info.dc = &canvas.dc;
        info.rect = CRect(20, 10, 120, 38);
        info.text = u"OK";
        info.pressed = c.pressed;
        info.highlighted = c.highlighted;
        info.disabled = c.disabled;
        info.focused = c.focused;
        info.textRenderer = &renderer;
        info.skinnedBackground = TRUE;
        info.textColour = info.disabledTextColour = info.highlightTextColour = CVisualManager::kSkinColour;
        vm->PaintSkinnedButton(info);

        EXPECT_EQ(c.line, canvas.At(20, 24));  // left piece
        EXPECT_EQ(c.line, canvas.At(119, 24)); // right piece, at the right edge
        EXPECT_EQ(c.line, canvas.At(70, 10));  // top piece
        EXPECT_EQ(c.line, canvas.At(70, 37));  // bottom piece
        EXPECT_EQ(c.fill, canvas.At(34, 24));  // the gradient between them
        EXPECT_EQ(c.focused ? kAccent : c.fill, canvas.At(24, 24));
        // Nothing outside the button's rectangle is touched.
        EXPECT_EQ(RGB(10, 20, 30), canvas.At(19, 24));
        EXPECT_EQ(RGB(10, 20, 30), canvas.At(120, 24));

        info.dc = &sheet.dc;
        info.rect = CRect(20 + 120 * column, 10, 120 + 120 * column, 38);
        info.text = Utf8ToWide(c.name);
        vm->PaintSkinnedButton(info);
        ++column;
    }
    EXPECT_TRUE(sheet.Save(ui_test::RenderDir().toStdString() + "/skinned_buttons.png"));
}

// Pieces of distinct sizes and colours: the bottom row takes its column widths from the top corners and
// its height from the bottom-left piece, and is drawn over the side pieces.
TEST_F(VisualManagerTest, DialogFrameLaysOutItsEightPieces)
{
    TempDir dir("vm-frame");
    struct Piece
    {
        int index, width, height;
        COLORREF colour;
    } pieces[] = {
        {CVisualManager::kDlgTopLeft, 6, 5, RGB(255, 0, 0)},
        {CVisualManager::kDlgTop, 4, 3, RGB(0, 255, 0)},
        {CVisualManager::kDlgTopRight, 7, 4, RGB(0, 0, 255)},
        {CVisualManager::kDlgLeft, 2, 4, RGB(255, 255, 0)},
        {CVisualManager::kDlgRight, 3, 4, RGB(255, 0, 255)},
        {CVisualManager::kDlgBottomLeft, 5, 6, RGB(0, 255, 255)},
        {CVisualManager::kDlgBottom, 4, 6, RGB(255, 128, 0)},
        {CVisualManager::kDlgBottomRight, 7, 6, RGB(128, 0, 128)},
    };
    for (const Piece& p : pieces)
        CVisualManager::LoadImageStrip(
            vm->m_imgDlgFrame[p.index],
            SolidPng(dir / (std::to_string(p.index) + ".png"), p.width, p.height, p.colour).c_str(), 1);
    Canvas canvas(100, 80);
    const CRect rect(0, 0, 100, 80);
    vm->DrawDialogFrame(&canvas.dc, &rect);

    struct Probe
    {
        int x, y;
        COLORREF colour;
    } probes[] = {
        {3, 2, RGB(255, 0, 0)},      // top-left
        {50, 1, RGB(0, 255, 0)},     // top, 3 high
        {50, 4, RGB(255, 255, 255)}, // below the top
        {96, 2, RGB(0, 0, 255)},     // top-right
        {1, 40, RGB(255, 255, 0)},   // left, 2 wide
        {3, 40, RGB(255, 255, 255)}, // inside
        {98, 40, RGB(255, 0, 255)},  // right
        {5, 77, RGB(0, 255, 255)},   // bottom-left stretched to the top-left's width
        {1, 75, RGB(0, 255, 255)},   // over the left piece
        {50, 77, RGB(255, 128, 0)},  // bottom
        {98, 75, RGB(128, 0, 128)},  // bottom-right over the right piece
        {92, 77, RGB(255, 128, 0)},  // the bottom ends where the top-right begins
    };
    for (const Probe& p : probes)
        EXPECT_EQ(p.colour, canvas.At(p.x, p.y)) << p.x << ", " << p.y;
}

// The default skin's dialog frame around a dialog background, saved for a look.
TEST_F(VisualManagerTest, DialogFrameOfTheDefaultSkin)
{
    const COLORREF background = g_Skin->GetColor("dialog_background", 0);
    Canvas canvas(320, 200, background);
    const CRect rect(0, 0, 320, 200);
    vm->DrawDialogFrame(&canvas.dc, &rect);
    EXPECT_TRUE(canvas.Save(ui_test::RenderDir().toStdString() + "/dialog_frame.png"));
    EXPECT_EQ(kBorder, canvas.At(0, 100));
    EXPECT_EQ(kBorder, canvas.At(319, 100));
    EXPECT_EQ(kBorder, canvas.At(160, 199));
    EXPECT_EQ(background, canvas.At(160, 100));
}

// A 64 x 64 texture behind a window whose corner lies at (100, 70) of the main window's client area:
// the first tile starts 36 pixels left of and 6 above the window's corner.
TEST_F(VisualManagerTest, TextureTilesLineUpWithTheMainWindow)
{
    TempDir dir("vm-texture");
    const COLORREF mark = RGB(255, 0, 0), plain = RGB(255, 255, 255);
    CVisualManager::LoadImageStrip(vm->m_imgBackgroundTexture,
                                   SolidPng(dir / "texture.png", 64, 64, plain, mark).c_str(), 1);
    ASSERT_TRUE(vm->HasBackgroundTexture());

    CWinApp app(u"vm");
    CWnd main, child;
    ASSERT_TRUE(main.CreateEx(0, u"Main", u"main", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0));
    ASSERT_TRUE(child.Create(u"Child", u"", WS_CHILD | WS_VISIBLE, CRect(100, 70, 300, 200), &main, 1));
    app.m_pMainWnd = &main;

    Canvas canvas(200, 130, RGB(0, 0, 0));
    EXPECT_TRUE(vm->DrawBackgroundTexture(&canvas.dc, &child, CRect(0, 0, 200, 130)));
    // Tile origins at (-36 + 64 n, -6 + 64 m) of the child.
    EXPECT_EQ(mark, canvas.At(28, 58));
    EXPECT_EQ(mark, canvas.At(92, 58));
    EXPECT_EQ(mark, canvas.At(28, 122));
    EXPECT_EQ(plain, canvas.At(0, 0));
    EXPECT_EQ(plain, canvas.At(27, 58));
    EXPECT_EQ(plain, canvas.At(199, 129));

    // Without a texture nothing is tiled.
    vm->m_imgBackgroundTexture.Clear();
    EXPECT_FALSE(vm->HasBackgroundTexture());
    EXPECT_FALSE(vm->DrawBackgroundTexture(&canvas.dc, &child, CRect(0, 0, 200, 130)));
    app.m_pMainWnd = nullptr;
    child.DestroyWindow();
    main.DestroyWindow();
}
