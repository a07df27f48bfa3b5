/*
 * Wraps caption text at marked break points and paints it, in up to two fonts, as one aligned
 * block. Draw is the main path: it refreshes the translation through SetText, splits the text at
 * "^", measures the whole text to size the block, then draws the two parts inside it.
 * WrapAtBreakMarks only turns chosen marks into plain spaces and leaves the breaking to DrawText.
 * All widths come from the font selected in the DC at that moment, so it must be selected before
 * any measuring.
 */
#include "skin/pellora_text_renderer.h"

#include "shell/main_app_control.h"
#include "ui/gdi.h"

namespace
{
constexpr char16_t kBreakMark = u'\u200B';
constexpr char16_t kNoBreakSpace = u'\u00A0';
constexpr UINT kMeasureFormat = DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK; // 0x0C10

// The widest run DrawText cannot break, at least 10: the width it gives for a 10 x 10 rectangle.
int Measure(CDC* dc, const std::u16string& text, size_t count)
{
    CRect r(0, 0, 10, 10);
    dc->DrawText(text.c_str(), static_cast<int>(count), &r, kMeasureFormat);
    return r.Width();
}

bool IsLineEnd(char16_t c)
{
    return c == u'\0' || c == u'\r' || c == u'\n';
}

// Where the next break goes in text[start..]: the last mark whose prefix still
// fits the width, else the first mark (or the line's end) past it. Relative to start.
size_t BreakSearch(CDC* dc, const std::u16string& text, size_t start, int width)
{
    if (start >= text.size())
        return 0;
    std::u16string s = text.substr(start);
    size_t lastMark = 0;
    // Starting at 1 skips the break the previous search stopped on and makes the result at least
    // 1, so the caller's loop moves forward.
    size_t i = 1;
    for (; i < s.size() && !IsLineEnd(s[i]); ++i)
    {
        if (s[i] != kBreakMark && s[i] != kNoBreakSpace)
            continue;
        // With marks at 5 and 9, where the first 5 characters fit and the first 9 do not, the
        // result is 5. If even the first mark lies too far, that mark is taken and the line runs
        // over.
        if (Measure(dc, s, i) > width)
            return lastMark != 0 ? lastMark : i;
        lastMark = i;
    }
    // The stretch after the last mark has no mark of its own to test it, so it is measured once
    // more at the line's end.
    if (lastMark != 0 && Measure(dc, s, i) >= width)
        return lastMark;
    return i;
}

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == kNoBreakSpace;
}
} // namespace

bool WrapAtBreakMarks(CDC* pDC, int width, CString& text, bool removeMarks)
{
    std::u16string s(text.c_str(), static_cast<size_t>(text.GetLength()));
    if (pDC == nullptr || s.find(kBreakMark) == std::u16string::npos)
        return false;
    // DrawText breaks at plain spaces by itself, so none may remain except those the loop below
    // puts back.
    for (char16_t& c : s)
        if (c == u' ')
            c = kNoBreakSpace;

    size_t pos = 0;
    while (Measure(pDC, s, s.size()) > width)
    {
        pos += BreakSearch(pDC, s, pos, width);
        if (pos >= s.size())
            break;
        // A mark or no-break space becomes a breaking space, while a CR or LF stays and the search
        // goes on in the next line; an embedded null ends the wrapping.
        char16_t c = s[pos];
        if (c == kBreakMark || c == kNoBreakSpace)
            s[pos] = u' ';
        else if (c != u'\r' && c != u'\n')
            break;
    }
    if (removeMarks)
        std::erase(s, kBreakMark);
    text = CString(s.c_str(), static_cast<int>(s.size()));
    return true;
}

CPelloraTextRenderer::CPelloraTextRenderer(CFont* font, CFont* secondFont, int placement, COLORREF colour)
    : m_font(font), m_secondFont(secondFont), m_placement(placement), m_colour(colour)
{
}

void CPelloraTextRenderer::SetStyle(CFont* font, CFont* secondFont, const COLORREF* colour, int placement,
                                    int drawFormat, int /*unused*/, int mask)
{
    if (mask & kSetFont)
        m_font = font;
    if ((mask & kSetColour) && colour != nullptr)
        m_colour = *colour;
    if (mask & kSetPlacement)
        m_placement = placement;
    if (mask & kSetFormat)
        m_drawFormat = drawFormat;
    if (mask & kSetSecondFont)
        m_secondFont = secondFont;
}

void CPelloraTextRenderer::SetText(const char16_t* text, int mode)
{
    // The copy is needed because Draw passes the buffer of m_sourceText, which is assigned below.
    std::u16string value = text != nullptr ? std::u16string(text) : std::u16string();
    uint32_t generation = CMainAppControl::GetTranslationGeneration();
    if (value == m_sourceText && m_generation >= generation)
        return;
    m_generation = generation;
    m_sourceText = value;
    if (value.empty() || (mode == kTranslateKeys && value.find(u"{:") == std::u16string::npos))
        m_displayText = value;
    else
    {
        const char16_t* translated = CMainAppControl::TranslateText(value.c_str(), 0);
        m_displayText = translated != nullptr ? translated : value;
    }
}

void CPelloraTextRenderer::Draw(CDC* pDC, const CRect& rect, int mode)
{
    // Handing in the stored source again picks up a language change at the next paint, with no
    // call from the owner.
    SetText(m_sourceText.c_str(), mode);
    if (pDC == nullptr || m_displayText.empty() || m_font == nullptr)
        return;

    // Main part before the first "^", second part up to the next one; a text
    // whose only "^" ends it is all second part.
    std::u16string mainPart = m_displayText;
    std::u16string secondPart;
    size_t caret = m_displayText.find(u'^');
    if (caret != std::u16string::npos)
    {
        if (caret + 1 == m_displayText.size())
        {
            mainPart.clear();
            secondPart = m_displayText.substr(0, caret);
        }
        else
        {
            mainPart = m_displayText.substr(0, caret);
            size_t next = m_displayText.find(u'^', caret + 1);
            secondPart =
                m_displayText.substr(caret + 1, next == std::u16string::npos ? next : next - caret - 1);
        }
    }

    // The layer's DC always holds a font (null stands for its default one), so
    // there is no missing previous font to report.
    CFont* oldFont = pDC->SelectObject(m_font);
    pDC->SetTextColor(m_colour);
    pDC->SetBkMode(TRANSPARENT);

    const UINT wrap = DT_WORDBREAK | DT_NOPREFIX;
    CRect inner(rect.left + m_margins.left, rect.top + m_margins.top, rect.right - m_margins.right,
                rect.bottom - m_margins.bottom);
    CString whole(m_displayText.c_str(), static_cast<int>(m_displayText.size()));
    WrapAtBreakMarks(pDC, inner.Width(), whole, false);
    CRect measured = inner;
    pDC->DrawText(whole, &measured, DT_CALCRECT | wrap);
    const int W = measured.Width();
    const int H = measured.Height();

    int x = rect.left;
    // Centre wins over left, and left over right. In a rect from 0 to 100 with W 40 and margins of
    // 2, centre gives 30, left 2 and right 58; centring ignores the margins.
    if (m_placement & kCentre)
        x = rect.left + (rect.Width() - W) / 2;
    else if (m_placement & kLeft)
        x = rect.left + m_margins.left;
    else if (m_placement & kRight)
        x = rect.right - m_margins.right - W;
    int y = rect.top;
    // Unlike the horizontal flags, these tests are independent: bottom overrides top, and top
    // overrides middle.
    if (m_placement & kMiddle)
        y = rect.top + (rect.Height() - H) / 2;
    if (m_placement & kTop)
        y = rect.top + m_margins.top;
    if (m_placement & kBottom)
        y = rect.bottom - m_margins.bottom - H;
    CRect block(x, y, x + W, y + H);

    CString mainText(mainPart.c_str(), static_cast<int>(mainPart.size()));
    WrapAtBreakMarks(pDC, block.Width(), mainText, false);
    CRect mainRect = block;
    pDC->DrawText(mainText, &mainRect, static_cast<UINT>(m_drawFormat) | wrap);

    if (m_secondFont != nullptr && !secondPart.empty())
    {
        CRect mainSize = block;
        // Both sizes must be taken before the second font is selected; an empty main part counts
        // as 0 by 0.
        int h = mainText.IsEmpty() ? 0 : pDC->DrawText(mainText, &mainSize, DT_CALCRECT | wrap);
        int w = mainText.IsEmpty() ? 0 : mainSize.Width();
        pDC->SelectObject(m_secondFont);
        CRect secondRect;
        // A main part as tall as the whole block lets the second part follow on the same line.
        // With H 32 and h 16 the second part instead starts 16 lower at the left edge, without its
        // leading spaces.
        if (secondPart.find(u'\n') == std::u16string::npos && h == H)
            secondRect = CRect(block.left + w, block.top, block.right, block.bottom);
        else
        {
            size_t first = 0;
            while (first < secondPart.size() && IsSpace(secondPart[first]))
                ++first;
            secondPart.erase(0, first);
            secondRect = CRect(block.left, block.top + h, block.right, block.bottom);
        }
        CString secondText(secondPart.c_str(), static_cast<int>(secondPart.size()));
        // The block was measured in the main font, so DT_NOCLIP lets a larger second font run past
        // it.
        pDC->DrawText(secondText, &secondRect, DT_NOPREFIX | DT_NOCLIP);
    }
    pDC->SelectObject(oldFont);
}
