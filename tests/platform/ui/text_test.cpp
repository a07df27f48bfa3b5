/*
 * Tests text layout at two levels. The table of cases runs ui_text::LayoutText with a made-up
 * measuring function, so the expected lines and widths can be worked out by hand without a font or
 * device context. The other tests draw or measure through a CDC with real fonts; as glyph sizes
 * vary between machines, they compare with measured extents or search the bitmap for pixels in the
 * text colour.
 */
#include "ui_test_support.h"

namespace
{
// Ten pixels a character keeps the cases readable.
int TenEach(std::u16string_view s)
{
    // Counts UTF-16 units, spaces included, so "one two" is 70 wide.
    return int(s.size()) * 10;
}

std::vector<std::u16string> Lines(const ui_text::LAYOUT& l)
{
    std::vector<std::u16string> out;
    for (const auto& line : l.lines)
        out.push_back(line.text);
    return out;
}

class Text : public UiTest
{
};
} // namespace

// Needs no window or device context, so it does without the UiTest fixture.
TEST(TextLayout, WordBreakCases)
{
    // A line may fill the width exactly: at 70, "one two" still fits. At 10 no word fits, yet each
    // is kept whole on its own line. Spaces at a break are dropped while leading ones stay, and
    // "\r\n" counts as one break. Without DT_NOPREFIX a single & vanishes and a double one becomes
    // one. Empty text still gives one line.
    struct Case
    {
        const char16_t* text;
        int width;
        UINT format;
        std::vector<std::u16string> lines;
        // Width of the longest line after breaking and prefix removal, which can exceed the given
        // width: "File & more" has 11 characters, so 110.
        int widest;
    } cases[] = {
        {u"one two three", 70, DT_WORDBREAK, {u"one two", u"three"}, 70},
        {u"one two three", 10, DT_WORDBREAK, {u"one", u"two", u"three"}, 50},
        // U+00A0 never breaks: the joined run is one word, wider than the rectangle.
        {u"one\u00A0two three", 40, DT_WORDBREAK, {u"one\u00A0two", u"three"}, 70},
        {u"a   b", 20, DT_WORDBREAK, {u"a", u"b"}, 10},
        {u"  lead x", 200, DT_WORDBREAK, {u"  lead x"}, 80},
        {u"first\r\nsecond\nthird", 500, DT_WORDBREAK, {u"first", u"second", u"third"}, 60},
        {u"no wrap here", 10, 0, {u"no wrap here"}, 120},
        {u"one\r\ntwo", 10, DT_SINGLELINE, {u"onetwo"}, 60},
        {u"&File && more", 500, 0, {u"File & more"}, 110},
        {u"&File", 500, DT_NOPREFIX, {u"&File"}, 50},
        {u"", 50, DT_WORDBREAK, {u""}, 0},
    };
    for (const Case& c : cases)
    {
        ui_text::LAYOUT l = ui_text::LayoutText(c.text, c.width, c.format, TenEach);
        EXPECT_EQ(c.lines, Lines(l))
            << "text " << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).size();
        EXPECT_EQ(c.widest, l.widest);
    }
}

TEST_F(Text, CalcRectWidensForTheWidestUnbreakableRun)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    font.CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
    dc.SelectObject(&font);
    const int wordA = dc.GetTextExtent(CString(u"Installation")).cx;
    // Measured as one run, since the no-break space allows no break between the words.
    const int joined = dc.GetTextExtent(CString(u"Installation\u00A0complete")).cx;
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);

    // From a 10 x 10 rectangle the result is as wide as the widest run and one line per run.
    CRect r(0, 0, 10, 10);
    // DT_CALCRECT draws nothing. It rewrites the rectangle and returns the text height, here two
    // lines because neither word fits in 10 pixels.
    int h = dc.DrawText(CString(u"Installation complete"), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(wordA, r.Width());
    EXPECT_EQ(2 * tm.tmHeight, h);
    EXPECT_EQ(h, r.Height());

    CRect nb(0, 0, 10, 10);
    dc.DrawText(CString(u"Installation\u00A0complete"), &nb, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(joined, nb.Width());
    EXPECT_EQ(tm.tmHeight, nb.Height());

    // A wide rectangle holds it on one line, at the text's own width.
    CRect wide(5, 5, 1000, 10);
    dc.DrawText(CString(u"Installation complete"), &wide, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(5, wide.left);
    EXPECT_EQ(tm.tmHeight, wide.Height());
    // Here the right edge moves in from 1000 to the end of the text. The extra pixel allows for an
    // ordinary space measuring slightly differently from the no-break one in joined.
    EXPECT_LE(wide.Width(), joined + 1);
}

TEST_F(Text, DrawTextPaintsInTheTextColourInsideItsRectangle)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 100, 30);
    dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 100, 30, RGB(255, 255, 255));
    CFont font;
    font.CreateFont(20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 0, u"Arial");
    dc.SelectObject(&font);
    dc.SetTextColor(RGB(255, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    // Covers only the left half of the bitmap, while ten bold capitals need far more than 50
    // pixels, so unclipped text would leave red at x = 50 and beyond.
    CRect r(0, 0, 50, 30);
    dc.DrawText(CString(u"WWWWWWWWWW"), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    int red = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
        {
            // Only pure red counts; smoothed glyph edges blend with the white and are passed over.
            bool isRed = dc.GetPixel(x, y) == RGB(255, 0, 0);
            red += isRed;
            outside += isRed && x >= 50;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(0, outside); // clipped to the rectangle without DT_NOCLIP
}

TEST_F(Text, EllipsisAndRightBottomPlacement)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 120, 40);
    dc.SelectObject(&bmp);
    CFont font;
    font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 3, 0, u"Tahoma");
    dc.SelectObject(&font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    auto inkBox = [&]
    {
        // Starts inside out, so the first white pixel sets all four sides. Right and bottom lie
        // one past the last pixel, as usual for a CRect. If no pixel is white, the starting values
        // are returned.
        CRect box(1000, 1000, -1, -1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (dc.GetPixel(x, y) == RGB(255, 255, 255))
                    box.SetRect(std::min<int>(box.left, x), std::min<int>(box.top, y),
                                std::max<int>(box.right, x + 1), std::max<int>(box.bottom, y + 1));
        return box;
    };
    // 0x882A: right and bottom aligned on one line, cut with an ellipsis, no prefix.
    dc.FillSolidRect(0, 0, 120, 40, RGB(0, 0, 0));
    CRect r(10, 0, 110, 40);
    int h = dc.DrawText(CString(u"A caption far too long for this box"), &r, 0x882A);
    CRect ink = inkBox();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 110);
    EXPECT_GT(ink.top, 20); // at the bottom
    EXPECT_EQ(40, h);       // bottom-aligned: from the top to the end of the text
    // Right aligned short text ends near the right edge.
    dc.FillSolidRect(0, 0, 120, 40, RGB(0, 0, 0));
    // The bitmap was filled black again just before, so the box measures only the new text.
    CRect r2(0, 0, 110, 20);
    dc.DrawText(CString(u"ok"), &r2, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    // A left edge beyond 80 means that the two letters sit in the last 30 pixels before the right
    // edge at 110.
    EXPECT_GT(inkBox().left, 80);
    EXPECT_LE(inkBox().right, 110);
}
