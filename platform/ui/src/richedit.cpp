/*
 * Puts the rich edit control on top of a QTextBrowser and translates between Win32 conventions and
 * Qt's text document. The control's methods look their widget up through EditOf on each call and
 * return a neutral value when there is none. Positions are UTF-16 offsets in the document, with a
 * paragraph end counting as one. Messages reach DefWindowProc, which unpacks them into the same
 * methods that direct callers use. Mouse input runs the other way, from the viewport's event
 * filter to the window's handlers or, for links, to its parent.
 */
#include "ui/richedit.h"
#include "bridge.h"
#include "richedit_widget.h"
#include "ui/rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace ui_detail;

namespace
{
// A read-only or editable rich text; its viewport's mouse input becomes the window's messages.
class RichEditWidget : public QTextBrowser
{
public:
    RichEditWidget(DWORD style, QWidget* parent) : QTextBrowser(parent), m_style(style)
    {
        // The browser must not follow a link by itself, because clicks on links are reported to
        // the parent window as EN_LINK.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        // A QTextBrowser starts out read-only, so an editable control needs this call as much as a
        // read-only one does.
        setReadOnly(style & ES_READONLY);
        setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A framed box keeps its text clear of the frame.
        document()->setDocumentMargin((style & WS_BORDER) ? 4 : 1);
        // Qt delivers mouse events to the viewport and not to the scroll area around it, so the
        // filter has to sit there.
        viewport()->installEventFilter(this);
        // Moves must arrive with no button held too, or the cursor would not change while the
        // pointer passes over a link.
        viewport()->setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    void SetText(const QString& text)
    {
        // The view borrows the string's own buffer, so it is valid only while text is alive and
        // unchanged.
        const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       std::size_t(text.size()));
        if (ui_rtf::LooksLikeRtf(view))
            setHtml(ToQ(ui_rtf::RtfToHtml(view)));
        else
        {
            QString plain = text;
            // The pairs must be replaced first. If single carriage returns went first, each "\r\n"
            // would become two line breaks.
            plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            setPlainText(plain);
            // Centring is applied to plain text only, since RTF brings its own paragraph
            // alignment.
            if (m_style & ES_CENTER)
            {
                QTextCursor c(document());
                c.select(QTextCursor::Document);
                QTextBlockFormat f;
                f.setAlignment(Qt::AlignHCenter);
                c.mergeBlockFormat(f);
            }
        }
        // New contents carry no marks from the earlier text, so the addresses have to be found
        // again after each change.
        if (m_autoUrls)
            MarkUrls();
    }

    // The range of the link (anchor) under a viewport point; false when the point is on no link.
    bool LinkAt(const QPoint& viewportPos, CHARRANGE& range) const
    {
        // Hit testing works in document coordinates, so the scroll offsets are added to the
        // viewport point. ExactHit gives -1 beside the text instead of the nearest character.
        const QPoint docPos =
            viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        const int pos = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
        if (pos < 0 || !IsLinkChar(pos))
            return false;
        // The range grows from the hit in both directions while the neighbours are link
        // characters. Links at positions 5 to 9 give cpMin 5 and cpMax 10, whichever of them was
        // hit. Only the anchor flag is compared, so two links that touch form one range.
        int start = pos, end = pos + 1;
        while (start > 0 && IsLinkChar(start - 1))
            --start;
        const int count = document()->characterCount();
        while (end < count && IsLinkChar(end))
            ++end;
        range.cpMin = start;
        range.cpMax = end;
        return true;
    }

    bool IsLinkChar(int pos) const
    {
        // A cursor reports the format of the character before it, so it is first moved across the
        // character at pos. At the end of the document there is nothing to cross and the answer is
        // false.
        QTextCursor c(document());
        c.setPosition(pos);
        if (!c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor))
            return false;
        return c.charFormat().isAnchor();
    }

    void MarkUrls()
    {
        static const QRegularExpression url(QStringLiteral(R"((?:https?://|ftp://|mailto:|www\.)[^\s<>"]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
        // toPlainText replaces each separator by exactly one character, so offsets in this string
        // are also valid cursor positions.
        const QString text = document()->toPlainText();
        QTextCharFormat f;
        f.setAnchor(true);
        f.setFontUnderline(true);
        f.setForeground(QColor(0, 0, 255));
        for (auto it = url.globalMatch(text); it.hasNext();)
        {
            const QRegularExpressionMatch m = it.next();
            int len = int(m.capturedLength());
            // Closing punctuation belongs to the sentence, not the address.
            while (len > 0 && QStringLiteral(".,;:!?)]'").contains(text[m.capturedStart() + len - 1]))
                --len;
            QTextCursor c(document());
            c.setPosition(int(m.capturedStart()));
            c.setPosition(int(m.capturedStart()) + len, QTextCursor::KeepAnchor);
            // The href is the trimmed text itself. Merging the format keeps the font and size that
            // the characters already had.
            f.setAnchorHref(c.selectedText());
            c.mergeCharFormat(f);
        }
    }

    // Set by SetAutoURLDetect, and read by SetText to decide whether new contents are marked.
    bool m_autoUrls = false;
    // The creation style, kept because SetText needs ES_CENTER each time the contents change.
    DWORD m_style;

protected:
    // Returning true ends the event here, while false lets the browser handle it as usual, for
    // selecting text for example. Events other than the four mouse types pass straight through.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != viewport())
            return QTextBrowser::eventFilter(watched, e);
        UINT msg = 0;
        switch (e->type())
        {
        case QEvent::MouseButtonPress:
            msg = static_cast<QMouseEvent*>(e)->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
            break;
        case QEvent::MouseButtonRelease:
            msg = static_cast<QMouseEvent*>(e)->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
            break;
        case QEvent::MouseButtonDblClick:
            msg = WM_LBUTTONDBLCLK;
            break;
        case QEvent::MouseMove:
            msg = WM_MOUSEMOVE;
            break;
        default:
            return false;
        }
        CWnd* wnd = ui_qt::WindowOf(this);
        if (!wnd)
            return false;
        // The switch has returned for everything but mouse events, so this cast holds.
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint vp = me->position().toPoint();
        // Messages carry coordinates relative to the whole widget, frame included, while the
        // event's are relative to the viewport inside the frame.
        const QPoint client = viewport()->mapTo(this, vp);
        UINT flags = 0;
        if (me->buttons() & Qt::LeftButton)
            flags |= MK_LBUTTON;
        if (me->buttons() & Qt::RightButton)
            flags |= MK_RBUTTON;
        if (me->modifiers() & Qt::ShiftModifier)
            flags |= MK_SHIFT;
        if (me->modifiers() & Qt::ControlModifier)
            flags |= MK_CONTROL;
        // Each coordinate is cut to 16 bits, so a drag that leaves the widget at x = -1 is carried
        // as 0xFFFF.
        const LPARAM point = MAKELPARAM(unsigned(client.x()) & 0xFFFF, unsigned(client.y()) & 0xFFFF);
        // This is set before any message is sent, so it is already in place when a handler runs.
        MouseWidget() = viewport();
        // A handler in the window's own map takes the input, and the text's own handling does not run.
        if (wnd->FindMessageEntry(msg))
        {
            wnd->SendMessage(msg, flags, point);
            return true;
        }
        auto* edit = dynamic_cast<CRichEditCtrl*>(wnd);
        CHARRANGE range;
        // LinkAt takes the viewport point and not the client one. The range is filled only when it
        // returns true, so it must not be read otherwise.
        const bool onLink = edit && LinkAt(vp, range);
        if (msg == WM_MOUSEMOVE)
            viewport()->setCursor(onLink ? Qt::PointingHandCursor
                                         : (isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor));
        // The parent hears about links only if ENM_LINK is in the event mask. Without it the
        // browser handles the event.
        if (onLink && (edit->GetEventMask() & ENM_LINK))
        {
            CWnd* parent = wnd->GetParent();
            if (!parent)
                return false;
            ENLINK link;
            link.nmhdr.hwndFrom = wnd->GetSafeHwnd();
            link.nmhdr.idFrom = UINT_PTR(wnd->GetDlgCtrlID());
            link.nmhdr.code = EN_LINK;
            link.msg = msg;
            link.wParam = flags;
            link.lParam = point;
            link.chrg = range;
            // The parent's handler may destroy this window, and the widget with it. Only the local
            // result and this token are read after the call, and a dead window also counts as
            // handled so that no further processing touches it.
            std::weak_ptr<int> alive = wnd->LifeToken();
            const LRESULT r = parent->SendMessage(WM_NOTIFY, WPARAM(link.nmhdr.idFrom), LPARAM(&link));
            return r != 0 || alive.expired();
        }
        return false;
    }
};

// Gives null when the window has no widget or one of another kind. Callers test for this before
// each use.
RichEditWidget* EditOf(const CWnd* wnd)
{
    return dynamic_cast<RichEditWidget*>(ui_qt::WidgetOf(wnd));
}

QTextCursor RangeCursor(QTextDocument* doc, long start, long end)
{
    // characterCount includes the closing paragraph separator. For "abc" it is 4, so the last
    // position a cursor can take is 3.
    const int last = std::max(0, doc->characterCount() - 1);
    QTextCursor c(doc);
    if (start < 0)
    {
        // -1 removes the selection and leaves the caret at the end of the old one.
        c.setPosition(last);
        return c;
    }
    // A negative end means the end of the text, so (0, -1) selects everything.
    if (end < 0 || end > last)
        end = last;
    // The anchor goes to start and the caret to end, so an end before start gives a selection that
    // runs backwards.
    c.setPosition(std::clamp(int(start), 0, last));
    c.setPosition(std::clamp(int(end), 0, last), QTextCursor::KeepAnchor);
    return c;
}

// Only attributes named in dwMask are set on the result. The callers merge it, so the others keep
// the value they have in the text.
QTextCharFormat ToQFormat(const CHARFORMAT2& cf, const QFont& base)
{
    QTextCharFormat f;
    if (cf.dwMask & CFM_BOLD)
        f.setFontWeight((cf.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    if (cf.dwMask & CFM_ITALIC)
        f.setFontItalic(cf.dwEffects & CFE_ITALIC);
    if (cf.dwMask & CFM_UNDERLINE)
        f.setFontUnderline(cf.dwEffects & CFE_UNDERLINE);
    if (cf.dwMask & CFM_COLOR)
    {
        if (cf.dwEffects & CFE_AUTOCOLOR)
            f.clearForeground();
        else
            f.setForeground(ToQColor(cf.crTextColor));
    }
    if (cf.dwMask & CFM_LINK)
        f.setAnchor(cf.dwEffects & CFE_LINK);
    // yHeight is in twentieths of a point, so 240 becomes 12 points. Zero or a negative height is
    // ignored.
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0)
        f.setFontPointSize(cf.yHeight / 20.0);
    if ((cf.dwMask & CFM_FACE) && cf.szFaceName[0])
        f.setFontFamilies({ToQ(cf.szFaceName)});
    (void)base;
    return f;
}

void FromQFormat(const QTextCharFormat& f, const QFont& font, const QColor& text, CHARFORMAT2& cf)
{
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_LINK | CFM_SIZE | CFM_FACE;
    cf.dwEffects = 0;
    // Attributes that the text format leaves open are taken from the control's font, so a value
    // can be reported for each one.
    const QFont effective = f.font().resolve(font);
    if (effective.bold())
        cf.dwEffects |= CFE_BOLD;
    if (effective.italic())
        cf.dwEffects |= CFE_ITALIC;
    if (effective.underline())
        cf.dwEffects |= CFE_UNDERLINE;
    if (f.isAnchor())
        cf.dwEffects |= CFE_LINK;
    // Text without a colour of its own reports the control's text colour, passed in as text.
    cf.crTextColor = FromQColor(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : text);
    // A font sized in pixels has no point size. At 96 pixels and 72 points to the inch, 16 pixels
    // become 12 points, and yHeight is 240.
    const double points =
        effective.pointSizeF() > 0 ? effective.pointSizeF() : effective.pixelSize() * 72.0 / 96.0;
    cf.yHeight = LONG(points * 20 + 0.5);
    // The name is cut to 31 characters because szFaceName holds 32, including the terminator
    // written below.
    const std::u16string face = FromQ(effective.family()).substr(0, 31);
    std::copy(face.begin(), face.end(), cf.szFaceName);
    cf.szFaceName[face.size()] = 0;
}

// Every laid-out line of the document, in order, with its top in document coordinates.
template <class F> void ForEachLine(const QTextDocument* doc, F f)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    {
        const QRectF br = doc->documentLayout()->blockBoundingRect(b);
        const QTextLayout* layout = b.layout();
        const int n = layout ? layout->lineCount() : 0;
        // A block with no laid-out lines is still passed on once, with its full height, so it
        // counts as one line.
        if (n == 0)
        {
            // The callback returns false to stop the whole walk, not just the current block.
            if (!f(br.top(), br.bottom()))
                return;
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            const QTextLine line = layout->lineAt(i);
            // A line's y is relative to its block. A line at 15 in a block that starts at 40 has
            // its top at 55.
            if (!f(br.top() + line.y(), br.top() + line.y() + line.height()))
                return;
        }
    }
}
} // namespace

QWidget* ui_detail::MakeRichEditWidget(DWORD style, QWidget* parent)
{
    return new RichEditWidget(style, parent);
}

bool ui_detail::SetRichEditText(QWidget* widget, const QString& text)
{
    auto* e = dynamic_cast<RichEditWidget*>(widget);
    if (!e)
        return false;
    e->SetText(text);
    return true;
}

bool ui_detail::GetRichEditText(const QWidget* widget, QString& text)
{
    auto* e = dynamic_cast<const RichEditWidget*>(widget);
    if (!e)
        return false;
    text = e->document()->toPlainText();
    return true;
}

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"RichEdit20W", u"", style, rect, parent, id);
}

long CRichEditCtrl::GetTextLength() const
{
    RichEditWidget* e = EditOf(this);
    // The closing paragraph separator is not part of the text, so an empty document has length 0.
    return e ? long(e->document()->characterCount() - 1) : 0;
}

long CRichEditCtrl::GetTextRange(int first, int last, CString& text) const
{
    RichEditWidget* e = EditOf(this);
    if (!e || first < 0)
    {
        text = CString();
        return 0;
    }
    const QString all = e->document()->toPlainText();
    // A negative last means up to the end, and one past the end is cut back. In "hello", 1 to 3
    // gives "el" and returns 2.
    const int end = last < 0 ? int(all.size()) : std::min(last, int(all.size()));
    if (first >= end)
    {
        text = CString();
        return 0;
    }
    text = ToCString(all.mid(first, end - first));
    return long(end - first);
}

void CRichEditCtrl::SetSel(long start, long end)
{
    if (RichEditWidget* e = EditOf(this))
        e->setTextCursor(RangeCursor(e->document(), start, end));
}

void CRichEditCtrl::GetSel(long& start, long& end) const
{
    // Both outputs are cleared first, so they hold a defined value even when there is no widget.
    start = end = 0;
    if (RichEditWidget* e = EditOf(this))
    {
        const QTextCursor c = e->textCursor();
        // The smaller position always comes first, so the direction of the selection is lost to
        // the caller.
        start = c.selectionStart();
        end = c.selectionEnd();
    }
}

void CRichEditCtrl::ReplaceSel(LPCTSTR text, BOOL)
{
    if (RichEditWidget* e = EditOf(this))
    {
        QTextCursor c = e->textCursor();
        // Inserting replaces the selection, so a null or empty text simply deletes it.
        c.insertText(ToQ(text ? text : u""));
        // textCursor() hands out a copy. Setting it back places the visible caret behind the
        // inserted text.
        e->setTextCursor(c);
    }
}

long CRichEditCtrl::FindText(DWORD flags, FINDTEXTEX* ft) const
{
    RichEditWidget* e = EditOf(this);
    if (!e || !ft || !ft->lpstrText || !*ft->lpstrText)
        return -1;
    const QString all = e->document()->toPlainText();
    const QString what = ToQ(ft->lpstrText);
    const int lo = std::clamp(int(ft->chrg.cpMin), 0, int(all.size()));
    const int hi = ft->chrg.cpMax < 0 ? int(all.size()) : std::clamp(int(ft->chrg.cpMax), 0, int(all.size()));
    qsizetype at = -1;
    if (flags & FR_DOWN)
    {
        // In "abcabc", a search for "abc" from cpMin 1 with cpMax -1 finds 3 and sets chrgText to
        // 3 and 6.
        at = all.indexOf(what, lo);
        // The whole match has to lie within the range. With cpMax 5 the match from 3 to 6 is
        // rejected.
        if (at >= 0 && at + what.size() > std::max(lo, hi))
            at = -1;
    }
    else
    {
        // Upwards from cpMin back to cpMax.
        const int from = lo - int(what.size());
        // The match must end at or before cpMin, so the search starts one match length earlier. In
        // "abcabc", cpMin 6 and cpMax 0 give a start of 3 and find the second "abc". A negative
        // start is caught here because lastIndexOf would count it from the end of the string.
        at = from < 0 ? -1 : all.lastIndexOf(what, from);
        if (at >= 0 && at < std::min(lo, hi))
            at = -1;
    }
    if (at < 0)
        return -1;
    ft->chrgText.cpMin = LONG(at);
    ft->chrgText.cpMax = LONG(at + what.size());
    return long(at);
}

BOOL CRichEditCtrl::SetReadOnly(BOOL readOnly)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return FALSE;
    e->setReadOnly(readOnly);
    // The window's style bits follow the widget, so code that reads the style sees the current
    // state.
    if (readOnly)
        m_dwStyle |= ES_READONLY;
    else
        m_dwStyle &= ~DWORD(ES_READONLY);
    return TRUE;
}

void CRichEditCtrl::HideSelection(BOOL hide, BOOL)
{
    if (RichEditWidget* e = EditOf(this))
    {
        QPalette p = e->palette();
        if (hide)
        {
            // The selection itself stays in place and only its colours vanish. Selected text takes
            // the normal text colour, so it looks like the rest.
            p.setColor(QPalette::Highlight, Qt::transparent);
            p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
        }
        else
        {
            // The colours come from the style's standard palette and not from those in use before
            // hiding.
            const QPalette standard = e->style()->standardPalette();
            p.setColor(QPalette::Highlight, standard.color(QPalette::Highlight));
            p.setColor(QPalette::HighlightedText, standard.color(QPalette::HighlightedText));
        }
        e->setPalette(p);
    }
}

void CRichEditCtrl::HideCaret()
{
    if (RichEditWidget* e = EditOf(this))
        e->setCursorWidth(0);
}

void CRichEditCtrl::ShowCaret()
{
    if (RichEditWidget* e = EditOf(this))
        e->setCursorWidth(1);
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL useSysColor, COLORREF colour)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return 0;
    QPalette p = e->palette();
    // The old colour has to be read before the palette changes, because it is the return value.
    const COLORREF old = FromQColor(p.color(QPalette::Base));
    p.setColor(QPalette::Base,
               useSysColor ? e->style()->standardPalette().color(QPalette::Base) : ToQColor(colour));
    e->setPalette(p);
    e->viewport()->setAutoFillBackground(true);
    return old;
}

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2& cf)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return FALSE;
    // The default format is stored in the widget's palette and font, where GetDefaultCharFormat
    // reads it back. Text with its own colour or font therefore keeps it.
    if (cf.dwMask & CFM_COLOR)
    {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, (cf.dwEffects & CFE_AUTOCOLOR)
                                       ? e->style()->standardPalette().color(QPalette::Text)
                                       : ToQColor(cf.crTextColor));
        e->setPalette(p);
    }
    QFont f = e->font();
    if (cf.dwMask & CFM_BOLD)
        f.setBold(cf.dwEffects & CFE_BOLD);
    if (cf.dwMask & CFM_ITALIC)
        f.setItalic(cf.dwEffects & CFE_ITALIC);
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0)
        f.setPointSizeF(cf.yHeight / 20.0);
    if ((cf.dwMask & CFM_FACE) && cf.szFaceName[0])
        f.setFamilies({ToQ(cf.szFaceName)});
    // An equal font is not set again, which spares the document a new layout.
    if (f != e->font())
        e->setFont(f);
    return TRUE;
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2& cf) const
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return 0;
    // An empty text format sets nothing, so each reported attribute falls back to the widget's
    // font and text colour.
    FromQFormat(QTextCharFormat(), e->font(), e->palette().color(QPalette::Text), cf);
    return cf.dwMask;
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT2& cf)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return FALSE;
    QTextCursor c = e->textCursor();
    // With nothing selected, the format applies to what is typed next at the caret and leaves the
    // existing text alone.
    if (!c.hasSelection())
    {
        e->mergeCurrentCharFormat(ToQFormat(cf, e->font()));
        return TRUE;
    }
    // The cursor is a copy, but it edits the shared document, so it need not be set back.
    c.mergeCharFormat(ToQFormat(cf, e->font()));
    return TRUE;
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2& cf) const
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return 0;
    QTextCursor c = e->textCursor();
    if (c.hasSelection())
    {
        // The format of the selection's first character.
        const int start = c.selectionStart();
        // This drops the selection and puts the cursor before its first character. The next step
        // crosses that character, since charFormat looks backwards: a selection from 2 to 5
        // reports the character at 2.
        c.setPosition(start);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    }
    FromQFormat(c.charFormat(), e->font(), e->palette().color(QPalette::Text), cf);
    return cf.dwMask;
}

BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT2& pf)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return FALSE;
    if (pf.dwMask & PFM_ALIGNMENT)
    {
        QTextBlockFormat f;
        switch (pf.wAlignment)
        {
        case PFA_RIGHT:
            f.setAlignment(Qt::AlignRight);
            break;
        case PFA_CENTER:
            f.setAlignment(Qt::AlignHCenter);
            break;
        case PFA_JUSTIFY:
            f.setAlignment(Qt::AlignJustify);
            break;
        default:
            f.setAlignment(Qt::AlignLeft);
        }
        // The alignment reaches each paragraph the selection touches, or just the caret's
        // paragraph when nothing is selected.
        e->textCursor().mergeBlockFormat(f);
    }
    return TRUE;
}

BOOL CRichEditCtrl::SetTargetDevice(HDC, long lineWidth)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return FALSE;
    // A line width of 1 turns wrapping off. With other values the text wraps at the widget's
    // width, and the number itself is not used.
    e->setLineWrapMode(lineWidth == 1 ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    return TRUE;
}

DWORD CRichEditCtrl::SetEventMask(DWORD mask)
{
    // The mask decides whether the event filter sends EN_LINK and whether RequestResize sends
    // EN_REQUESTRESIZE. The old mask is returned so a caller can restore it.
    const DWORD old = m_eventMask;
    m_eventMask = mask;
    return old;
}

void CRichEditCtrl::SetAutoURLDetect(BOOL on)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return;
    // The flag covers text set later, and MarkUrls handles what is already shown. Turning
    // detection off leaves existing marks in the text.
    e->m_autoUrls = on;
    if (on)
        e->MarkUrls();
}

CPoint CRichEditCtrl::PosFromChar(UINT ch) const
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return CPoint(0, 0);
    QTextCursor c(e->document());
    c.setPosition(std::min(int(ch), std::max(0, e->document()->characterCount() - 1)));
    // cursorRect is relative to the viewport, so it is mapped to the widget to match the
    // coordinates of the mouse messages.
    const QPoint p = e->viewport()->mapTo(e, e->cursorRect(c).topLeft());
    return CPoint(p.x(), p.y());
}

void CRichEditCtrl::GetRect(LPRECT rect) const
{
    RichEditWidget* e = EditOf(this);
    if (!rect)
        return;
    if (!e)
    {
        *rect = CRect(0, 0, 0, 0);
        return;
    }
    const int m = int(e->document()->documentMargin());
    // The text area is the viewport less the document margin on each side. With a margin of 4, a
    // viewport 200 wide leaves 192.
    const QRect vp = e->viewport()->geometry().adjusted(m, m, -m, -m);
    *rect = FromQRect(vp);
}

void CRichEditCtrl::RequestResize()
{
    RichEditWidget* e = EditOf(this);
    CWnd* parent = GetParent();
    if (!e || !parent || !(m_eventMask & ENM_REQUESTRESIZE))
        return;
    // Laid out on a copy at the text's width: the widget's own layout may not have its width before it
    // is first shown.
    const int frame = 2 * e->frameWidth();
    std::unique_ptr<QTextDocument> copy(e->document()->clone());
    // The frame takes room on both sides and is not available to the text. The lower bound keeps a
    // very narrow widget from giving a width of zero or less.
    copy->setTextWidth(std::max(1, e->width() - frame));
    REQRESIZE request;
    request.nmhdr.hwndFrom = GetSafeHwnd();
    request.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID());
    request.nmhdr.code = EN_REQUESTRESIZE;
    CRect rect;
    GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    // Only the height changes. It is rounded up so the last line is not cut, and the frame is
    // added back: a text height of 50.4 with a frame of 2 gives 53.
    rect.bottom = rect.top + int(std::ceil(copy->size().height())) + frame;
    request.rc = rect;
    // The widget is not resized here. The parent receives the wanted rectangle in its own client
    // coordinates and decides what to do.
    parent->SendMessage(WM_NOTIFY, WPARAM(request.nmhdr.idFrom), LPARAM(&request));
}

int CRichEditCtrl::GetLineCount() const
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return 1;
    int n = 0;
    ForEachLine(e->document(),
                [&n](qreal, qreal)
                {
                    ++n;
                    return true;
                });
    // There is always at least one line, even when the walk reports none.
    return std::max(1, n);
}

int CRichEditCtrl::GetFirstVisibleLine() const
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return 0;
    const qreal top = e->verticalScrollBar()->value();
    int index = 0, found = 0;
    ForEachLine(e->document(),
                [&](qreal, qreal bottom)
                {
                    if (bottom > top + 0.5)
                    {
                        found = index;
                        return false;
                    }
                    found = ++index;
                    return true;
                });
    return found;
}

BOOL CRichEditCtrl::LineScroll(int lines, int)
{
    RichEditWidget* e = EditOf(this);
    if (!e)
        return FALSE;
    const int target = std::max(0, GetFirstVisibleLine() + lines);
    int index = 0;
    qreal y = 0;
    ForEachLine(e->document(),
                [&](qreal lineTop, qreal)
                {
                    y = lineTop;
                    return index++ < target;
                });
    e->verticalScrollBar()->setValue(int(y));
    return TRUE;
}

LRESULT CRichEditCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case EM_SETTEXTMODE:
        m_textMode = UINT(wParam);
        return 0;
    case EM_GETTEXTMODE:
        return LRESULT(m_textMode);
    case EM_SETBKGNDCOLOR:
        return LRESULT(SetBackgroundColor(BOOL(wParam), COLORREF(lParam)));
    case EM_HIDESELECTION:
        HideSelection(BOOL(wParam), FALSE);
        return 0;
    case EM_SETTARGETDEVICE:
        return SetTargetDevice(reinterpret_cast<HDC>(wParam), long(lParam));
    case EM_SETCHARFORMAT:
        if (auto* cf = reinterpret_cast<CHARFORMAT2*>(lParam))
            return (wParam & (SCF_SELECTION | SCF_ALL)) == 0 ? SetDefaultCharFormat(*cf)
                                                             : [&]
            {
                // The whole text is selected for the formatting, and then the user's selection is
                // put back. SetSelectionCharFormat works on the selection, so it has to be changed
                // for a moment.
                if (wParam & SCF_ALL)
                {
                    long s = 0, t = 0;
                    GetSel(s, t);
                    SetSel(0, -1);
                    const BOOL ok = SetSelectionCharFormat(*cf);
                    SetSel(s, t);
                    return ok;
                }
                return SetSelectionCharFormat(*cf);
            }();
        return FALSE;
    case EM_GETCHARFORMAT:
        if (auto* cf = reinterpret_cast<CHARFORMAT2*>(lParam))
            return LRESULT(wParam == SCF_DEFAULT ? GetDefaultCharFormat(*cf) : GetSelectionCharFormat(*cf));
        return 0;
    case EM_SETPARAFORMAT:
        if (auto* pf = reinterpret_cast<PARAFORMAT2*>(lParam))
            return SetParaFormat(*pf);
        return FALSE;
    case EM_SETREADONLY:
        return SetReadOnly(BOOL(wParam));
    case EM_SETEVENTMASK:
        return LRESULT(SetEventMask(DWORD(lParam)));
    case EM_GETEVENTMASK:
        return LRESULT(m_eventMask);
    case EM_AUTOURLDETECT:
        SetAutoURLDetect(BOOL(wParam != 0));
        return 0;
    case EM_SETSEL:
        SetSel(long(wParam), long(lParam));
        return 0;
    case EM_GETSEL:
    {
        long s = 0, t = 0;
        GetSel(s, t);
        // Either pointer may be null. The return value holds just 16 bits of each position, so
        // 70000 comes back as 4464 and long texts need the pointers.
        if (auto* ps = reinterpret_cast<DWORD*>(wParam))
            *ps = DWORD(s);
        if (auto* pt = reinterpret_cast<DWORD*>(lParam))
            *pt = DWORD(t);
        return MAKELPARAM(unsigned(s) & 0xFFFF, unsigned(t) & 0xFFFF);
    }
    case EM_REPLACESEL:
        ReplaceSel(reinterpret_cast<LPCTSTR>(lParam), BOOL(wParam));
        return 0;
    case EM_FINDTEXTEX:
    case EM_FINDTEXTEXW:
        return LRESULT(FindText(DWORD(wParam), reinterpret_cast<FINDTEXTEX*>(lParam)));
    case EM_GETTEXTRANGE:
        if (auto* tr = reinterpret_cast<TEXTRANGE*>(lParam); tr && tr->lpstrText)
        {
            CString text;
            const long n = GetTextRange(int(tr->chrg.cpMin), int(tr->chrg.cpMax), text);
            // The caller's buffer must have room for the text and the terminator, because no size
            // is passed with the message.
            std::copy(text.c_str(), text.c_str() + n, tr->lpstrText);
            tr->lpstrText[n] = 0;
            return LRESULT(n);
        }
        return 0;
    case EM_POSFROMCHAR:
    {
        // The rich edit's form: wParam points at the POINTL to fill, lParam is the character.
        const CPoint p = PosFromChar(UINT(lParam));
        if (auto* out = reinterpret_cast<POINT*>(wParam))
        {
            out->x = p.x;
            out->y = p.y;
        }
        return 0;
    }
    case EM_GETRECT:
        GetRect(reinterpret_cast<LPRECT>(lParam));
        return 0;
    case EM_GETLINECOUNT:
        return GetLineCount();
    case EM_REQUESTRESIZE:
        RequestResize();
        return 0;
    case EM_GETFIRSTVISIBLELINE:
        return GetFirstVisibleLine();
    case EM_LINESCROLL:
        // The message carries the line count in lParam and the horizontal amount in wParam, the
        // reverse of the method's order.
        return LineScroll(int(lParam), int(wParam));
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
