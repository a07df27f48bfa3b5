// Text through a device context: measuring, metrics, TextOut and DrawText.
#include "bridge.h"
#include "dc_state.h"
#include "ui/text_layout.h"

#include <QFont>
#include <QFontMetrics>

using namespace ui_detail;

namespace
{
// Without a selected font, a default CFont stands in. It is static because the function returns a
// reference, which must not depend on a local object.
const QFont& FontOf(const CFont* f)
{
    static const CFont none;
    return f ? ui_qt::FontOf(*f) : ui_qt::FontOf(none);
}
} // namespace

// A negative count means the text ends at its terminator. Null text has no width but still reports
// the height of a line.
CSize CDC::GetTextExtent(LPCTSTR text, int count) const
{
    QFontMetrics fm(FontOf(m_font));
    QString q = text ? (count < 0 ? ToQ(text) : QString::fromUtf16(text, count)) : QString();
    return CSize(fm.horizontalAdvance(q), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm)
        return FALSE;
    QFontMetrics fm(FontOf(m_font));
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    // Internal leading is what the line height adds to the font's pixel size: height 15 and size
    // 12 give 3. It never goes below zero.
    tm->tmInternalLeading = std::max(0, fm.height() - FontOf(m_font).pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count)
{
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive() || !text)
        return FALSE;
    QString q = count < 0 ? ToQ(text) : QString::fromUtf16(text, count);
    QFontMetrics fm(FontOf(m_font));
    // The background goes down first, or it would cover the glyphs.
    if (m_bkMode == OPAQUE)
        FillSolidRect(x, y, fm.horizontalAdvance(q), fm.height(), m_bkColour);
    p.setFont(FontOf(m_font));
    p.setPen(ToQColor(m_textColour));
    // Here y is the top of the line, but Qt places text by its baseline: y 20 with an ascent of 11
    // draws at 31.
    p.drawText(QPoint(x, y + fm.ascent()), q);
    return TRUE;
}

int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format)
{
    if (!text || !rect)
        return 0;
    std::u16string s = count < 0 ? std::u16string(text) : std::u16string(text, std::size_t(count));
    const QFont& font = FontOf(m_font);
    QFontMetrics fm(font);
    ui_text::MEASURE measure = [&fm](std::u16string_view run)
    { return fm.horizontalAdvance(QString::fromUtf16(run.data(), qsizetype(run.size()))); };
    CRect r(*rect);
    ui_text::LAYOUT layout = ui_text::LayoutText(s, r.Width(), format, measure);
    const int lineHeight = fm.height();
    const int total = int(layout.lines.size()) * lineHeight;
    // Measuring ends before Begin(), so it paints nothing and needs no active painter. Three lines
    // of 15 pixels set the height to 45.
    if (format & DT_CALCRECT)
    {
        // Word-broken text keeps its rectangle's width unless a word is wider; the height fits the lines.
        const int width = layout.widest;
        rect->right = rect->left + width;
        rect->bottom = rect->top + total;
        return total;
    }
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return total;
    int y = r.top;
    // Vertical alignment applies to single-line text only. With top 10, height 40 and a 16 pixel
    // line, centring starts at 22.
    if (format & DT_SINGLELINE)
    {
        if (format & DT_VCENTER)
            y = r.top + (r.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = r.bottom - lineHeight;
    }
    // Save and restore undo the clip, font and pen set here. The clip is intersected so that one
    // already in force still holds.
    p.save();
    if (!(format & DT_NOCLIP))
        p.setClipRect(ToQRect(r), Qt::IntersectClip);
    p.setFont(font);
    p.setPen(ToQColor(m_textColour));
    for (const ui_text::LINE& line : layout.lines)
    {
        QString q = ToQ(line.text);
        if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && line.width > r.Width())
        {
            q = fm.elidedText(q, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, r.Width());
        }
        // The width is measured again because the text may have been shortened, and alignment has
        // to use what is drawn.
        int w = fm.horizontalAdvance(q);
        int x = r.left;
        if (format & DT_CENTER)
            x = r.left + (r.Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = r.right - w;
        if (m_bkMode == OPAQUE)
            p.fillRect(QRect(x, y, w, lineHeight), ToQColor(m_bkColour));
        p.drawText(QPoint(x, y + fm.ascent()), q);
        y += lineHeight;
    }
    p.restore();
    // The loop has moved y past the line, so an aligned single line returns the distance from the
    // rectangle's top to the text's bottom: 38 - 10 = 28 in the centring example above.
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? (y - r.top) : total;
}
