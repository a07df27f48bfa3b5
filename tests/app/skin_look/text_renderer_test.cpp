// The caption renderer and the soft breaks at U+200B, measured with a real font
// on an offscreen bitmap.
#include <gtest/gtest.h>

#include <string>

#include "skin/pellora_text_renderer.h"
#include "ui/afx.h"

namespace
{
// Draws captions on a small white bitmap and judges them by the box around the changed pixels,
// with a few pixels of tolerance because glyph shapes depend on the font. Canvas holds the
// context, the bitmap and two fonts; its Draw clears, sets the text, renders and returns that box.
// The wrapping tests compare strings instead: Wrapped lets WrapAtBreakMarks rewrite a copy of the
// text in place. Widths that must suit the font come from Measure.
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);

struct Canvas
{
    CDC dc;
    CBitmap bitmap;
    CFont font;
    CFont second;
    int width;
    int height;

    Canvas(int w = 300, int h = 80) : width(w), height(h)
    {
        // Called before the context, bitmap and fonts are created, so a test that builds a Canvas
        // needs no call of its own.
        AfxEnsureUiApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
        font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
        second.CreateFont(15, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
        // Measure and WrapAtBreakMarks take no font, so they depend on the one selected here.
        dc.SelectObject(&font);
        Clear();
    }
    void Clear() { dc.FillSolidRect(0, 0, width, height, kPaper); }
    int Measure(const std::u16string& s)
    {
        // With word breaking and a rectangle only 10 wide, the result grows to the widest
        // unbreakable piece. A text with plain spaces would give the width of one word, so callers
        // join words with no-break spaces to get the whole width.
        CRect r(0, 0, 10, 10);
        dc.DrawText(s.c_str(), int(s.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
        return r.Width();
    }
    // The bounding box of everything not paper; empty when nothing was drawn.
    CRect Ink()
    {
        // The box starts inside out, so the first inked pixel sets all four sides. If none is
        // found, left stays greater than right and an empty rectangle is returned.
        CRect box(width, height, 0, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (dc.GetPixel(x, y) != kPaper)
                {
                    box.left = std::min<int>(box.left, x);
                    box.top = std::min<int>(box.top, y);
                    // Right and bottom are exclusive: a single pixel at (5, 7) gives the box (5,
                    // 7, 6, 8).
                    box.right = std::max<int>(box.right, x + 1);
                    box.bottom = std::max<int>(box.bottom, y + 1);
                }
        return box.left < box.right ? box : CRect();
    }
    CRect Draw(CPelloraTextRenderer& r, const char16_t* text, const CRect& rect)
    {
        // Ink cannot tell new pixels from old ones, so the previous caption has to go first.
        Clear();
        r.SetText(text, CPelloraTextRenderer::kTranslateKeys);
        r.Draw(&dc, rect, CPelloraTextRenderer::kTranslateKeys);
        return Ink();
    }
};

std::u16string Wrapped(Canvas& c, const std::u16string& text, int width, bool removeMarks, bool* changed)
{
    // The string is both input and output of the call below, so it has to be a copy of the
    // caller's text.
    CString s(text.c_str(), int(text.size()));
    *changed = WrapAtBreakMarks(&c.dc, width, s, removeMarks);
    return std::u16string(s.c_str(), size_t(s.GetLength()));
}
} // namespace

TEST(WrapAtBreakMarks, BreaksOnlyAtMarksAndFormerSpaces)
{
    Canvas c;
    const std::u16string Z = u"\u200B", NB = u"\u00A0";
    // Measured with the no-break space that the wrapping puts in place of the plain one. At
    // exactly this width "Maps and roads" fits and "voices" does not, so the second mark becomes
    // the break and the first stays a mark.
    const int firstTwo = c.Measure(u"Maps" + Z + u"and" + NB + u"roads");
    struct Case
    {
        const char* what;
        std::u16string text;
        int width;
        // When set, marks that did not become breaks are deleted, which joins "Maps" and "and"
        // into "Mapsand" at width 1000. Marks that did break are spaces by then and stay.
        bool removeMarks;
        // True for any rewriting, not only for a break: at width 1000 nothing breaks, yet the
        // plain space has become a no-break space.
        bool changed;
        std::u16string result;
    } cases[] = {
        {"no mark: untouched, spaces stay", u"Maps and roads", 5, false, false, u"Maps and roads"},
        {"fits: spaces become no-break spaces", u"Maps" + Z + u"and roads", 1000, false, true,
         u"Maps" + Z + u"and" + NB + u"roads"},
        {"the last mark whose prefix fits breaks", u"Maps" + Z + u"and roads" + Z + u"voices", firstTwo,
         false, true, u"Maps" + Z + u"and" + NB + u"roads voices"},
        {"too narrow for any word: every mark breaks, never inside a word",
         u"Maps" + Z + u"roads" + Z + u"voices", 1, false, true, u"Maps roads voices"},
        {"a former space may break too", u"Maps and" + Z + u"roads", 1, false, true, u"Maps and roads"},
        {"marks removed on request", u"Maps" + Z + u"and roads", 1000, true, true,
         u"Mapsand" + NB + u"roads"},
        {"a line end stays a line end", u"Maps" + Z + u"roads\nvoices" + Z + u"speed", 1, true, true,
         u"Maps roads\nvoices speed"},
    };
    for (const Case& k : cases)
    {
        bool changed = false;
        EXPECT_EQ(k.result, Wrapped(c, k.text, k.width, k.removeMarks, &changed)) << k.what;
        EXPECT_EQ(k.changed, changed) << k.what;
    }
}

TEST(WrapAtBreakMarks, EndsOnEveryText)
{
    Canvas c;
    // Marks alone, in a row, at both ends and between a carriage return and a line feed. The point
    // is that the call returns at all, even for zero and negative widths, so the resulting text is
    // not compared.
    const std::u16string odd[] = {u"\u200B", u"\u200B\u200B\u200B", u"\r\u200B\n", u"\u200Bx\u200B",
                                  u"a\u200B\r\n\r\n"};
    for (const std::u16string& t : odd)
        for (int width : {-5, 0, 1, 50})
        {
            bool changed = false;
            Wrapped(c, t, width, false, &changed);
            // Each of these texts contains a mark, so a change is reported even at width 50.
            EXPECT_TRUE(changed);
        }
}

TEST(TextRenderer, CaptionWithoutCaretIsCentredInBothDirections)
{
    Canvas c;
    CPelloraTextRenderer r(&c.font, &c.second, 0x44, kInk);
    const CRect rect(0, 0, 300, 80);
    CRect ink = c.Draw(r, u"Install", rect);
    ASSERT_FALSE(ink.IsRectEmpty());
    EXPECT_NEAR((ink.left + ink.right) / 2, 150, 3);
    // The tolerance is wider than for the horizontal centre because the ink leaves out the empty
    // parts of the line above and below the letters.
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 40, 4);
}

TEST(TextRenderer, PlacementFlagsPutTheBlockAtTheMargins)
{
    Canvas c;
    CPelloraTextRenderer r(&c.font, nullptr, 0x11, kInk);
    r.SetStyle(nullptr, nullptr, nullptr, 0x11, 0, 0,
               CPelloraTextRenderer::kSetPlacement | CPelloraTextRenderer::kSetFormat);
    r.SetMargins(CRect(10, 8, 12, 6));
    const CRect rect(0, 0, 300, 80);
    CRect topLeft = c.Draw(r, u"Maps", rect);
    EXPECT_NEAR(topLeft.left, 10, 2);
    EXPECT_NEAR(topLeft.top, 8, 5);

    // The margins are not set again and still hold from above: the ink should end near 300 - 12 =
    // 288 and 80 - 6 = 74.
    r.SetStyle(nullptr, nullptr, nullptr, 0x22, DT_RIGHT, 0,
               CPelloraTextRenderer::kSetPlacement | CPelloraTextRenderer::kSetFormat);
    CRect bottomRight = c.Draw(r, u"Maps", rect);
    EXPECT_NEAR(bottomRight.right, 300 - 12, 2);
    EXPECT_NEAR(bottomRight.bottom, 80 - 6, 5);
}

TEST(TextRenderer, SecondPartGoesBesideOrBelowTheMainPart)
{
    Canvas c;
    // A left-aligned label: placement 0x11 with the draw format 0.
    CPelloraTextRenderer r(&c.font, &c.second, 0x11, kInk);
    r.SetStyle(nullptr, nullptr, nullptr, 0x11, 0, 0,
               CPelloraTextRenderer::kSetPlacement | CPelloraTextRenderer::kSetFormat);
    const CRect rect(0, 0, 300, 80);
    // The main part alone is the measure for the other boxes, all drawn by the same renderer with
    // the same style.
    CRect main = c.Draw(r, u"Update", rect);
    CRect beside = c.Draw(r, u"Update^ 2 GB", rect);
    CRect below = c.Draw(r, u"Update^\n2 GB", rect);

    // On one line: wider, no taller.
    EXPECT_GT(beside.right, main.right + 10);
    EXPECT_LE(beside.bottom, main.bottom + 1);
    // A line feed in the second part moves it to the next line.
    EXPECT_GT(below.bottom, main.bottom + 8);
    EXPECT_LT(below.right, beside.right);

    // What follows a second "^" is dropped.
    CRect dropped = c.Draw(r, u"Update^ 2 GB^ and more text", rect);
    // The boxes can be compared exactly, since the same visible text in the same place gives the
    // same pixels.
    EXPECT_EQ(beside, dropped);

    // A whole caption that wraps puts the second part below.
    const CRect narrow(0, 0, c.Measure(u"Update") + 6, 80);
    CRect wrapped = c.Draw(r, u"Update now^ 2 GB", narrow);
    EXPECT_GT(wrapped.bottom, main.bottom + 8);
}

TEST(TextRenderer, CaptionEndingInCaretNeedsTheSecondFont)
{
    Canvas c;
    CPelloraTextRenderer r(&c.font, &c.second, 0x44, kInk);
    const CRect rect(0, 0, 300, 80);
    EXPECT_FALSE(c.Draw(r, u"Details^", rect).IsRectEmpty());
    // Only the second font is replaced, here by none. The zeros for placement and format are not
    // applied because their flags are missing.
    r.SetStyle(nullptr, nullptr, nullptr, 0, 0, 0, CPelloraTextRenderer::kSetSecondFont);
    EXPECT_TRUE(c.Draw(r, u"Details^", rect).IsRectEmpty());
    // And no font at all draws nothing.
    r.SetStyle(nullptr, &c.second, nullptr, 0, 0, 0,
               CPelloraTextRenderer::kSetFont | CPelloraTextRenderer::kSetSecondFont);
    // The second font is back and the caption has no caret, so the empty result comes from the
    // missing main font alone.
    EXPECT_TRUE(c.Draw(r, u"Details", rect).IsRectEmpty());
}

TEST(TextRenderer, MarkedCaptionBreaksAtTheMarkNotInsideAWord)
{
    Canvas c;
    CPelloraTextRenderer r(&c.font, nullptr, 0x11, kInk);
    r.SetStyle(nullptr, nullptr, nullptr, 0x11, 0, 0,
               CPelloraTextRenderer::kSetPlacement | CPelloraTextRenderer::kSetFormat);
    r.SetMargins(CRect(0, 0, 0, 0));
    // Joined by a no-break space because a marked caption gets one in place of its plain space.
    // The 4 extra pixels hold the first line but leave no room for "update".
    const int word = c.Measure(u"Navigation\u00A0maps");
    const CRect rect(0, 0, word + 4, 80);
    CRect plain = c.Draw(r, u"Navigation", rect);
    CRect marked = c.Draw(r, u"Navigation maps\u200Bupdate", rect);
    // Two lines: "Navigation maps" stays together on the first.
    EXPECT_GT(marked.bottom, plain.bottom + 8);
    // More ink to the right than "Navigation" alone means that "maps" stayed on the first line. A
    // break at the plain space would also give two lines and pass the check on the bottom edge.
    EXPECT_GT(marked.right, plain.right + 10);
}
