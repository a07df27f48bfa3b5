// A sample dialog drawn from the default skin alone (pictures, colours, fonts,
// caption renderer), saved at 100 % and 200 % under the build's screenshots
// folder for a look; the test checks that the skin's roles land where they belong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "skin/pellora_skin.h"
#include "skin/pellora_text_renderer.h"
#include "ui/afx.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

namespace fs = std::filesystem;

namespace
{
// Paints one fixed dialog into a memory bitmap from pictures, colours and fonts looked up by key
// in a skin, then gives out pixels and a saved picture. The constructor prepares the bitmap, Paint
// draws from back to front, and Pixel and Save read what is there, so Paint has to run before
// them. The layout is written in 1x units and multiplied by the scale at the moment of drawing.
// The test repeats this at scales 1 and 2 with one loaded skin and compares three pixels with the
// expected colours.
class SampleDialog
{
public:
    SampleDialog(PelloraSkin& skin, int scale) : m_skin(skin), m_s(scale)
    {
        m_dc.CreateCompatibleDC(nullptr);
        m_bitmap.CreateCompatibleBitmap(&m_dc, kWidth * m_s, kHeight * m_s);
        // Until the bitmap is selected here, nothing drawn through m_dc reaches it, and Save would
        // write a bitmap without the dialog.
        m_dc.SelectObject(&m_bitmap);
    }

    static constexpr int kWidth = 456;
    static constexpr int kHeight = 232;

    // Turns layout units into bitmap pixels. At scale 2, R(0, 172, 456, 173) becomes (0, 344, 912,
    // 346), so a line one unit high is two pixels thick.
    CRect R(int l, int t, int r, int b) const { return CRect(l * m_s, t * m_s, r * m_s, b * m_s); }

    // The picture of the key at this scale.
    std::unique_ptr<CBCGPToolBarImages> Strip(const char* key)
    {
        std::u16string path = m_skin.GetImagePath(key, u"");
        if (m_s == 2)
            path.replace(path.size() - 4, 4, u"@2x.png");
        auto strip = std::make_unique<CBCGPToolBarImages>();
        strip->Load(path.c_str());
        // The lower bound of 1 keeps the division below valid when the skin gives no usable frame
        // count. Frames lie side by side: a strip 200 pixels wide with 2 frames gets an image
        // width of 100.
        const int frames = std::max(1, m_skin.GetImageFrames(key, 1));
        CSize size = strip->GetBitmapSize();
        strip->SetImageSize(CSize(size.cx / frames, size.cy));
        return strip;
    }
    // Only the position is multiplied by the scale. The size comes from the loaded strip, which is
    // already the picture for this scale, so the frame is drawn pixel for pixel.
    void Picture(const char* key, int frame, int x, int y)
    {
        auto strip = Strip(key);
        CSize f = strip->GetImageSize();
        strip->DrawEx(&m_dc, CRect(x * m_s, y * m_s, x * m_s + f.cx, y * m_s + f.cy), frame);
    }
    // A picture stretched over rect, its ends (cap pixels at 1x) kept as they are.
    void Stretched(const char* key, int frame, const CRect& rect, int cap)
    {
        auto strip = Strip(key);
        CSize f = strip->GetImageSize();
        // The cap is scaled once and used both in the target and in the source, so the two ends
        // are not stretched sideways; only the middle piece is. For the progress bar at scale 2
        // the cap is 8 pixels, and the middle runs from 136 to 680 in a bar from 128 to 688. The
        // target has to be at least two caps wide.
        const int c = cap * m_s;
        strip->DrawEx(&m_dc, CRect(rect.left, rect.top, rect.left + c, rect.bottom), frame, 3, 3,
                      CRect(0, 0, c, f.cy));
        strip->DrawEx(&m_dc, CRect(rect.left + c, rect.top, rect.right - c, rect.bottom), frame, 3, 3,
                      CRect(c, 0, f.cx - c, f.cy));
        strip->DrawEx(&m_dc, CRect(rect.right - c, rect.top, rect.right, rect.bottom), frame, 3, 3,
                      CRect(f.cx - c, 0, f.cx, f.cy));
    }
    // The height and weight passed in are fallbacks for a skin without the key. The height is
    // multiplied by the scale after the lookup, so a fallback is scaled as well.
    CFont* Font(const char* key, int height, int weight)
    {
        auto font = std::make_unique<CFont>();
        font->CreateFont(m_skin.GetFontHeight(key, height) * m_s, 0, 0, 0, m_skin.GetFontWeight(key, weight),
                         0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                         m_skin.GetFontName(key, u"Tahoma"));
        // The dialog owns the font, and the raw pointer returned stays valid as long as the dialog
        // lives. Growth of the vector moves the owning pointers, not the fonts themselves.
        m_fonts.push_back(std::move(font));
        return m_fonts.back().get();
    }
    void Text(const char16_t* text, const CRect& rect, CFont* font, CFont* second, COLORREF colour,
              int placement, int format)
    {
        CPelloraTextRenderer r(font, second, placement, colour);
        // The flags choose which arguments count. The null pointers and zeros for the others leave
        // the fonts and the colour given to the constructor as they are.
        r.SetStyle(nullptr, nullptr, nullptr, placement, format, 0,
                   CPelloraTextRenderer::kSetPlacement | CPelloraTextRenderer::kSetFormat);
        r.SetMargins(CRect(0, 0, 0, 0));
        r.SetText(text, CPelloraTextRenderer::kTranslateKeys);
        r.Draw(&m_dc, rect, CPelloraTextRenderer::kTranslateKeys);
    }

    void Paint()
    {
        const COLORREF background = m_skin.GetColor("dialog_background", RGB(255, 255, 255));
        // The fill comes first because everything after it is painted on top.
        m_dc.FillSolidRect(0, 0, kWidth * m_s, kHeight * m_s, background);

        // Caption band with the title and the close box.
        Stretched("frame_caption", 0, R(0, 0, kWidth, 40), 2);
        Stretched("frame_caption_b", 0, R(0, 40, kWidth, 41), 2);
        CFont* title = Font("popuptitlefont", 16, 700);
        Text(u"Install updates", R(16, 0, 360, 40), title, nullptr, m_skin.GetColor("titletext", 0), 0x41, 0);
        Picture("sysiconclose", 0, kWidth - 46, 4);

        // Body: severity picture, the message wrapping at its break mark, a check box.
        Picture("message_severity_question", 0, 16, 56);
        CFont* info = Font("infofont", 18, 400);
        Text(u"Demo Navigator 5 has 2.4 GB free; the update needs 1.8 GB.\nInstall the new maps and voices "
             u"now?",
             R(64, 56, kWidth - 16, 100), info, nullptr, m_skin.GetColor("text_info", 0), 0x11, 0);
        Picture("checkbox_yes", 0, 64, 108);
        Text(u"Remember my choice", R(88, 108, 300, 124), info, nullptr, m_skin.GetColor("checkbox_font", 0),
             0x41, 0);

        // Progress with its figure beside the bar, never on it.
        Stretched("progress_bar", 0, R(64, 140, 344, 148), 4);
        // The filled part lies over the empty bar: 210 of its 280 units, which is the 75 % written
        // beside it.
        Stretched("progress_bar", 1, R(64, 140, 274, 148), 4);
        CFont* small = Font("sideinfofont", 14, 400);
        // The caret splits the caption into two parts. A second font is passed for the part after
        // it, here the same font, so both parts look alike.
        Text(u"75 %^ (0:01:30)", R(352, 132, kWidth - 16, 156), small, small,
             m_skin.GetColor("text_info2", 0), 0x41, 0);

        // Buttons at the bottom right, on the 8 px grid.
        m_dc.FillSolidRect(R(0, 172, kWidth, kHeight),
                           m_skin.GetColor("grid_background", RGB(255, 255, 255)));
        // This line follows the fill of the button area, which starts at the same height and would
        // cover it.
        m_dc.FillSolidRect(R(0, 172, kWidth, 173), m_skin.GetColor("map_frame", 0));
        CFont* button = Font("buttonfont", 13, 700);
        // Counted back from the right edge: margin 16, width 100, gap 8, width 100. The left
        // button starts at 232 and the right one at 340, both at height 188, which is also the top
        // of the caption rectangles.
        Picture("button_primary", 0, kWidth - 16 - 100 - 8 - 100, kHeight - 16 - 28);
        Text(u"Install", R(kWidth - 16 - 100 - 8 - 100, kHeight - 44, kWidth - 16 - 100 - 8, kHeight - 16),
             button, nullptr, RGB(255, 255, 255), 0x44, DT_CENTER);
        Picture("button_background", 0, kWidth - 16 - 100, kHeight - 16 - 28);
        Text(u"Cancel", R(kWidth - 16 - 100, kHeight - 44, kWidth - 16, kHeight - 16), button, nullptr,
             m_skin.GetColor("button_text", 0), 0x44, DT_CENTER);
        // A one-pixel frame in the border colour.
        const COLORREF line = m_skin.GetColor("map_frame", 0);
        // The frame goes on last, over the edges of the caption band and the button area. Each
        // side is one unit thick, so two pixels at scale 2.
        m_dc.FillSolidRect(0, 0, kWidth * m_s, m_s, line);
        m_dc.FillSolidRect(0, kHeight * m_s - m_s, kWidth * m_s, m_s, line);
        m_dc.FillSolidRect(0, 0, m_s, kHeight * m_s, line);
        m_dc.FillSolidRect(kWidth * m_s - m_s, 0, m_s, kHeight * m_s, line);
    }

    // Takes layout units and reads the top left pixel of that unit, so the test can use the same
    // coordinates at both scales.
    COLORREF Pixel(int x, int y) { return m_dc.GetPixel(x * m_s, y * m_s); }
    bool Save(const fs::path& path) { return CImageFile::Save(m_bitmap, path.u16string().c_str()); }

private:
    PelloraSkin& m_skin;
    int m_s;
    CDC m_dc;
    CBitmap m_bitmap;
    std::vector<std::unique_ptr<CFont>> m_fonts;
};
} // namespace

TEST(SampleDialog, DrawsFromTheDefaultSkinAtBothScales)
{
    AfxEnsureUiApplication();
    const fs::path data = fs::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data";
    const fs::path dir = ui_test::RenderDir().toStdString();
    const fs::path previous = fs::current_path();
    // The skin is named by a relative path, so the data folder has to be current before the skin
    // is loaded.
    fs::current_path(data);
    ::setenv("QUORVEX_RUNTIME_DIR", data.c_str(), 1);
    {
        PelloraSkin skin(u"skin\\zevskin.json");
        ASSERT_TRUE(skin.IsLoaded());
        for (int scale : {1, 2})
        {
            SampleDialog dialog(skin, scale);
            dialog.Paint();
            const fs::path png = dir / (scale == 1 ? "sample_dialog.png" : "sample_dialog@2x.png");
            EXPECT_TRUE(dialog.Save(png));
            EXPECT_TRUE(fs::is_regular_file(png));
            // The roles of the look: window background, the accent on the primary button, white secondary
            // button.
            EXPECT_EQ(skin.GetColor("dialog_background", 0), dialog.Pixel(8, 160));
            // Four units in from the button's left edge and twelve below its top, clear of the
            // border and of the centred caption, so an exact colour can be expected.
            EXPECT_EQ(RGB(0x1F, 0x6F, 0xEB),
                      dialog.Pixel(SampleDialog::kWidth - 16 - 100 - 8 - 100 + 4, 200));
            EXPECT_EQ(RGB(255, 255, 255), dialog.Pixel(SampleDialog::kWidth - 16 - 100 + 4, 200));
        }
    }
    fs::current_path(previous);
}
