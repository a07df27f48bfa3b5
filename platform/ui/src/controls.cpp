/*
 * Builds the Qt widgets that stand in for Win32 controls and lets the control classes drive them.
 * The Create methods hand a Win32 class name to CWnd::Create, and MakeControlWidget turns such a
 * name and its style bits into a widget whose signals run through Notify to the parent as
 * notification codes. Methods that read or change a control look its widget up again and cast it,
 * so state lives in the widget and a missing or different one gives a default answer or CB_ERR.
 * Owner-drawn statics and buttons go another way: WM_PAINT ends in DrawItem, with a DC on the back
 * buffer.
 */
#include "ui/controls.h"
#include "bridge.h"
#include "richedit_widget.h"
#include "ui/kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using namespace ui_detail;

namespace
{
// Child notifications go to whichever window object holds the widget now (templates hand widgets over).
void Notify(QWidget* w, UINT code)
{
    // The two lookups must agree: a widget without a window sends nothing, and neither does one
    // whose window has since taken another widget.
    if (CWnd* wnd = ui_qt::WindowOf(w); wnd && ui_qt::WidgetOf(wnd) == w)
        wnd->NotifyParent(code);
}

// A Win32 check box or radio button takes a click anywhere in its window, not only on its mark and
// label (a skinned or push-like one paints its face over the whole window).
template <class Button> class WholeWindowButton final : public Button
{
public:
    using Button::Button;

protected:
    // Qt asks this while the mouse is pressed, moved and released, so widening it changes the
    // click area and leaves the painting alone.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// The common progress control, painted by the visual manager (its progress-bar hook), so that the
// skin gives every bar of the program the same colours.
class KitProgressBar final : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

protected:
    // Draws into a temporary image through a CDC, since the visual manager paints on a CDC and not
    // on a QPainter, then copies the image to the widget.
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        // The image has physical pixels but is drawn in logical ones: at ratio 1.5 a 100x20 bar
        // gets a 150x30 image, and the coordinates below still run to 100 and 20.
        QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The block ends the DC's life before the image is drawn, so no painter is still open
            // on it by then.
            CDC dc;
            ui_qt::AttachImage(dc, &image);
            const CRect bar(0, 0, width(), height());
            CRect chunk = bar;
            // 64-bit arithmetic keeps a range such as INT_MIN to INT_MAX, and the multiplication
            // by the width below, from overflowing.
            const qint64 range = qint64(maximum()) - minimum();
            // A QProgressBar that was reset holds a value below its minimum, which counts here as
            // nothing done.
            const qint64 done = std::max<qint64>(0, qint64(value()) - minimum());
            // With range 0 to 200, value 50 and width 120 the chunk is 120 * 50 / 200 = 30 pixels
            // wide. An empty range gives an empty chunk and avoids a division by zero.
            chunk.right = bar.left + int(range > 0 ? bar.Width() * done / range : 0);
            CBCGPVisualManager::GetInstance()->OnDrawRibbonProgressBar(&dc, nullptr, bar, chunk, FALSE);
            ui_qt::AttachImage(dc, nullptr);
        }
        QPainter(this).drawImage(0, 0, image);
    }
};

// Picks the button class from the type bits. Types not handled by a branch, BS_OWNERDRAW among
// them, end up as a plain push button.
QWidget* MakeButton(DWORD style, QWidget* parent)
{
    const DWORD type = style & BS_TYPEMASK;
    QAbstractButton* b = nullptr;
    if ((type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) && (style & BS_PUSHLIKE))
    {
        auto* p = new QPushButton(parent);
        p->setCheckable(type == BS_AUTOCHECKBOX);
        b = p;
    }
    else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
    {
        b = new WholeWindowButton<QCheckBox>(parent);
        // A plain check box only changes through BM_SETCHECK.
        if (type == BS_CHECKBOX)
            b->setCheckable(true);
    }
    else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
    {
        // Groups follow WS_GROUP, not Qt's one group per parent; a click never unchecks an automatic radio.
        b = new WholeWindowButton<QRadioButton>(parent);
        // With Qt's exclusivity on, checking one radio button would uncheck the others under the
        // same parent, even those in another WS_GROUP.
        b->setAutoExclusive(false);
        if (type == BS_AUTORADIOBUTTON)
            QObject::connect(b, &QAbstractButton::clicked, b,
                             [b](bool)
                             {
                                 // Without Qt's exclusivity a click on a checked radio button
                                 // toggles it off, so it is set again here. setChecked does not
                                 // emit clicked, so this handler does not call itself.
                                 b->setChecked(true);
                                 if (CWnd* wnd = ui_qt::WindowOf(b); wnd && ui_qt::WidgetOf(wnd) == b)
                                     UncheckRadioGroup(wnd);
                             });
    }
    else
    {
        auto* p = new QPushButton(parent);
        p->setDefault(type == BS_DEFPUSHBUTTON);
        // In a dialog Qt makes push buttons auto-default, and one with the focus would then take
        // over Enter from the BS_DEFPUSHBUTTON one.
        p->setAutoDefault(false);
        b = p;
    }
    // Connected after the radio handler on purpose: Qt runs slots in the order of connection, so
    // the parent gets BN_CLICKED when the group is already settled and can read the new checks.
    QObject::connect(b, &QAbstractButton::clicked, b, [b] { Notify(b, BN_CLICKED); });
    return b;
}
} // namespace

// Clears the other radio buttons of self's group and leaves self as it is, so the caller must
// check self on its own. A null or parentless window is ignored.
void UncheckRadioGroup(CWnd* self)
{
    if (!self || !self->GetParent())
        return;
    // The group runs from the nearest WS_GROUP sibling at or before this one up to the next WS_GROUP.
    std::vector<CWnd*> siblings;
    for (CWnd* w = self->GetWindow(GW_HWNDFIRST); w; w = w->GetWindow(GW_HWNDNEXT))
        siblings.push_back(w);
    auto at = std::find(siblings.begin(), siblings.end(), self);
    if (at == siblings.end())
        return;
    // With siblings A (WS_GROUP), B, C and D (WS_GROUP), a call for C steps back to A, clears A
    // and B, and stops at D. If no sibling before self starts a group, it begins at the first
    // sibling.
    auto first = at;
    while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it)
    {
        // The first window may carry WS_GROUP itself, so the test for the next group skips it;
        // otherwise the loop would end at once.
        if (it != first && ((*it)->GetStyle() & WS_GROUP))
            break;
        const DWORD type = (*it)->GetStyle() & BS_TYPEMASK;
        if (*it == self || (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON))
            continue;
        // The type bits mean something else for other window classes, so a static or an edit can
        // pass the test above. The cast is what rules them out.
        if (auto* b = qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(*it)))
        {
            b->setChecked(false);
            (*it)->Invalidate();
        }
    }
}

QWidget* ui_detail::MakeControlWidget(const std::u16string& cls, DWORD style, QWidget* parent)
{
    if (cls == u"Button")
        return MakeButton(style, parent);
    if (cls == u"Static")
    {
        const DWORD type = style & SS_TYPEMASK;
        // Their picture is not a label's text, so a bare widget is enough; CStatic paints the
        // owner-drawn kind through DrawItem.
        if (type == SS_OWNERDRAW || type == SS_BITMAP)
            return new QWidget(parent);
        auto* l = new QLabel(parent);
        // QLabel guesses the format by default and would render text such as "<b>" as markup
        // instead of showing it.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        Qt::Alignment a = Qt::AlignTop;
        a |= type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        // Vertical centring has to replace the top flag, because the two are rival vertical
        // alignments; the horizontal flag stays.
        if (style & SS_CENTERIMAGE)
            a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
        l->setAlignment(a);
        return l;
    }
    if (cls == u"Edit")
    {
        QWidget* w;
        if (style & ES_MULTILINE)
        {
            auto* e = new QPlainTextEdit(parent);
            e->setReadOnly(style & ES_READONLY);
            QObject::connect(e, &QPlainTextEdit::textChanged, e, [e] { Notify(e, EN_CHANGE); });
            w = e;
        }
        else
        {
            auto* e = new QLineEdit(parent);
            e->setReadOnly(style & ES_READONLY);
            e->setFrame(style & WS_BORDER);
            // The text keeps clear of the frame, as the multi-line box's does.
            if (style & WS_BORDER)
                e->setTextMargins(2, 0, 2, 0);
            if (style & ES_PASSWORD)
                e->setEchoMode(QLineEdit::Password);
            if (style & ES_CENTER)
                e->setAlignment(Qt::AlignHCenter);
            // textEdited is not raised by setText, unlike the textChanged used for the multi-line
            // box, so setting a line's text from code sends no EN_CHANGE.
            QObject::connect(e, &QLineEdit::textEdited, e, [e] { Notify(e, EN_CHANGE); });
            w = e;
        }
        w->setFocusPolicy(Qt::StrongFocus);
        return w;
    }
    if (cls == u"ComboBox")
    {
        auto* c = new QComboBox(parent);
        // The two low bits hold one value and are not separate flags. CBS_DROPDOWNLIST is 3 and
        // contains the bit of CBS_DROPDOWN, which is 2, so a plain bit test would make lists
        // editable too.
        c->setEditable((style & 0x3) == CBS_DROPDOWN);
        // activated comes from a choice by the user, not from setCurrentIndex, so SetCurSel sends
        // no CBN_SELCHANGE. This matches Win32.
        QObject::connect(c, QOverload<int>::of(&QComboBox::activated), c,
                         [c](int) { Notify(c, CBN_SELCHANGE); });
        return c;
    }
    if (cls == u"msctls_progress32")
    {
        auto* p = new KitProgressBar(parent);
        // The common control starts with the range 0 to 100 at position 0, while a new
        // QProgressBar has no valid value until one is set.
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        return p;
    }
    if (cls == u"RichEdit20W" || cls == u"RichEdit20A")
        return MakeRichEditWidget(style, parent);
    if (cls == u"ScrollBar")
        return new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    // An unknown class name still gets a widget, so a custom window class has something to paint
    // on.
    return new QWidget(parent);
}

namespace
{
// Owner-drawn controls paint through DrawItem with the window's back buffer.
template <class T> void OwnerDraw(T* self, CWnd* wnd)
{
    // dc must outlive the DrawItem call, since dis.hDC is just a handle to it. Its destructor then
    // ends the painter on the back buffer.
    CPaintDC dc(wnd);
    DRAWITEMSTRUCT dis;
    dis.CtlID = UINT(wnd->GetDlgCtrlID());
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = wnd->IsWindowEnabled() ? 0u : UINT(ODS_DISABLED);
    if (CWnd::GetFocus() == wnd)
        dis.itemState |= ODS_FOCUS;
    dis.hwndItem = wnd->GetSafeHwnd();
    dis.hDC = dc.GetSafeHdc();
    wnd->GetClientRect(&dis.rcItem);
    self->DrawItem(&dis);
}
} // namespace

// ---------------------------------------------------------------- CStatic

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"Static", text, style, rect, parent, id);
}

// Asks for message painting when the style is owner-drawn, the same test that DefWindowProc uses
// for WM_PAINT; the two must stay in step.
bool CStatic::PaintsThroughMessages() const
{
    return (GetStyle() & SS_TYPEMASK) == SS_OWNERDRAW || CWnd::PaintsThroughMessages();
}

// Returning 0 for WM_PAINT keeps the base class from painting over what DrawItem drew. A click is
// reported to the parent if SS_NOTIFY is set, and the base class still handles the message
// afterwards.
LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT && (GetStyle() & SS_TYPEMASK) == SS_OWNERDRAW)
    {
        OwnerDraw(this, this);
        return 0;
    }
    if (message == WM_ERASEBKGND && (GetStyle() & SS_TYPEMASK) == SS_OWNERDRAW)
        return 1; // DrawItem paints every pixel it wants
    if (message == WM_LBUTTONUP && (GetStyle() & SS_NOTIFY))
        NotifyParent(STN_CLICKED);
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- CButton

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"Button", text, style, rect, parent, id);
}

// Gives 0 both for an unchecked button and for a window whose widget is missing or is no button.
int CButton::GetCheck() const
{
    auto* b = qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(this));
    return b && b->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int check)
{
    if (auto* b = qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(this)))
    {
        // setChecked has no effect on a button that is not checkable, so this has to come first.
        // Then 1 checks the button and other values uncheck it.
        b->setCheckable(true);
        b->setChecked(check == 1);
    }
}

void CButton::SetButtonStyle(UINT style, BOOL redraw)
{
    // Button styles fill the low 16 bits, so the old ones are all cleared before the new ones go
    // in, and WS_ bits such as WS_VISIBLE stay.
    ModifyStyle(0xFFFF, style & 0xFFFF);
    if (auto* p = qobject_cast<QPushButton*>(ui_qt::WidgetOf(this)))
        p->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    if (redraw)
        Invalidate();
}

bool CButton::PaintsThroughMessages() const
{
    return (GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW || CWnd::PaintsThroughMessages();
}

// Handles WM_PAINT for owner-drawn buttons, which PaintsThroughMessages asks for, and leaves the
// rest to CWnd.
LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT && (GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW)
    {
        OwnerDraw(this, this);
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- CEdit

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"Edit", u"", style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL)
{
    if (auto* e = qobject_cast<QLineEdit*>(ui_qt::WidgetOf(this)))
    {
        int len = int(e->text().size());
        if (start < 0)
        {
            e->deselect();
            return;
        }
        // A negative end means the end of the text: with 10 characters SetSel(0, -1) becomes
        // setSelection(0, 10). Qt wants a length, hence the subtraction below.
        if (end < 0 || end > len)
            end = len;
        e->setSelection(start, end - start);
    }
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(ui_qt::WidgetOf(this)))
    {
        QTextCursor c = pe->textCursor();
        int len = int(pe->toPlainText().size());
        // The first call sets anchor and caret together, and the second moves the caret away from
        // the anchor. QTextCursor refuses positions outside the text, so both are clamped.
        c.setPosition(std::clamp(start, 0, len));
        c.setPosition(end < 0 ? len : std::clamp(end, 0, len), QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection shows after it is set back.
        pe->setTextCursor(c);
    }
}

void CEdit::GetSel(int& start, int& end) const
{
    start = end = 0;
    if (auto* e = qobject_cast<QLineEdit*>(ui_qt::WidgetOf(this)))
    {
        // selectionStart() is -1 when nothing is selected. The caret position is used then, and
        // start equals end.
        start = e->hasSelectedText() ? int(e->selectionStart()) : int(e->cursorPosition());
        end = start + int(e->selectedText().size());
    }
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(ui_qt::WidgetOf(this)))
    {
        start = pe->textCursor().selectionStart();
        end = pe->textCursor().selectionEnd();
    }
}

// Replaces the selection, or inserts at the caret when there is none. A null text becomes an empty
// string, which just deletes the selection.
void CEdit::ReplaceSel(LPCTSTR text, BOOL)
{
    if (auto* e = qobject_cast<QLineEdit*>(ui_qt::WidgetOf(this)))
        e->insert(ToQ(text));
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(ui_qt::WidgetOf(this)))
        pe->insertPlainText(ToQ(text));
}

void CEdit::SetReadOnly(BOOL readOnly)
{
    if (auto* e = qobject_cast<QLineEdit*>(ui_qt::WidgetOf(this)))
        e->setReadOnly(readOnly);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(ui_qt::WidgetOf(this)))
        pe->setReadOnly(readOnly);
    // Keeps the style bit in line with the widget: TRUE removes nothing and adds ES_READONLY,
    // FALSE does the reverse.
    ModifyStyle(readOnly ? 0u : DWORD(ES_READONLY), readOnly ? DWORD(ES_READONLY) : 0u);
}

void CEdit::SetLimitText(UINT max)
{
    // Zero stands for the largest limit. Capping before the cast matters, as 0xFFFFFFFF would
    // otherwise turn into -1.
    if (auto* e = qobject_cast<QLineEdit*>(ui_qt::WidgetOf(this)))
        e->setMaxLength(max ? int(std::min<UINT>(max, 0x7FFFFFFE)) : 0x7FFFFFFE);
}

int CEdit::GetLineCount() const
{
    // Counts text blocks, so "a\nb" gives 2 and an empty box gives 1.
    if (auto* pe = qobject_cast<QPlainTextEdit*>(ui_qt::WidgetOf(this)))
        return std::max(1, pe->document()->blockCount());
    return 1;
}

// ---------------------------------------------------------------- CComboBox

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace
{
// Null when the window has no widget or it is not a combo box; the callers test for that.
QComboBox* Combo(const CWnd* w)
{
    return qobject_cast<QComboBox*>(ui_qt::WidgetOf(w));
}
} // namespace

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"ComboBox", u"", style, rect, parent, id);
}

int CComboBox::AddString(LPCTSTR text)
{
    QComboBox* c = Combo(this);
    if (!c)
        return CB_ERR;
    c->addItem(ToQ(text));
    return c->count() - 1;
}

int CComboBox::InsertString(int index, LPCTSTR text)
{
    QComboBox* c = Combo(this);
    if (!c)
        return CB_ERR;
    // An index of -1 or past the end appends: with three items the new one gets index 3, which is
    // returned.
    if (index < 0 || index > c->count())
        index = c->count();
    c->insertItem(index, ToQ(text));
    return index;
}

int CComboBox::DeleteString(UINT index)
{
    QComboBox* c = Combo(this);
    if (!c || int(index) >= c->count())
        return CB_ERR;
    c->removeItem(int(index));
    return c->count();
}

void CComboBox::ResetContent()
{
    if (QComboBox* c = Combo(this))
        c->clear();
}

int CComboBox::GetCount() const
{
    QComboBox* c = Combo(this);
    return c ? c->count() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    QComboBox* c = Combo(this);
    return c && c->currentIndex() >= 0 ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    QComboBox* c = Combo(this);
    if (!c || index >= c->count())
        return CB_ERR;
    // A negative index clears the selection and still answers CB_ERR, as CB_SETCURSEL does, so
    // that result is not necessarily a failure.
    c->setCurrentIndex(index < 0 ? -1 : index);
    return index < 0 ? CB_ERR : index;
}

void CComboBox::GetLBText(int index, CString& text) const
{
    QComboBox* c = Combo(this);
    text = c && index >= 0 && index < c->count() ? ToCString(c->itemText(index)) : CString();
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count())
        return CB_ERR;
    // qulonglong is wide enough for a pointer-sized value, which GetItemData reads back unchanged.
    // An item without data reads as 0.
    c->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    QComboBox* c = Combo(this);
    if (!c || index < 0 || index >= c->count())
        return DWORD_PTR(CB_ERR);
    return DWORD_PTR(c->itemData(index).toULongLong());
}

int CComboBox::FindStringExact(int start, LPCTSTR text) const
{
    QComboBox* c = Combo(this);
    if (!c)
        return CB_ERR;
    QString q = ToQ(text);
    // Searches from the item after start and wraps round: with four items and start 2 the order is
    // 3, 0, 1, 2. On an empty list the loop does not run, so i % n cannot divide by zero.
    for (int i = std::max(0, start + 1), n = c->count(); i < n + std::max(0, start + 1); ++i)
        if (c->itemText(i % n).compare(q, Qt::CaseInsensitive) == 0)
            return i % n;
    return CB_ERR;
}

// ---------------------------------------------------------------- CProgressCtrl

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

namespace
{
QProgressBar* Bar(const CWnd* w)
{
    return qobject_cast<QProgressBar*>(ui_qt::WidgetOf(w));
}
} // namespace

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"msctls_progress32", u"", style, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    // An upper end below the lower one collapses to an empty range, which KitProgressBar draws as
    // an empty bar.
    if (QProgressBar* b = Bar(this))
        b->setRange(lower, std::max(lower, upper));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    QProgressBar* b = Bar(this);
    lower = b ? b->minimum() : 0;
    upper = b ? b->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos)
{
    QProgressBar* b = Bar(this);
    if (!b)
        return 0;
    // A reset bar holds a value below its minimum; callers get the minimum instead, as in GetPos.
    int old = b->value() < b->minimum() ? b->minimum() : b->value();
    // Positions outside the range stop at its ends, as the common control does.
    b->setValue(std::clamp(pos, b->minimum(), b->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const
{
    QProgressBar* b = Bar(this);
    return b ? std::max(b->value(), b->minimum()) : 0;
}

// ---------------------------------------------------------------- CScrollBar

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"ScrollBar", u"", style, rect, parent, id);
}

int CScrollBar::GetScrollPos() const
{
    auto* s = qobject_cast<QScrollBar*>(ui_qt::WidgetOf(this));
    return s ? s->value() : 0;
}

int CScrollBar::SetScrollPos(int pos, BOOL)
{
    auto* s = qobject_cast<QScrollBar*>(ui_qt::WidgetOf(this));
    if (!s)
        return 0;
    // Read before setValue, because the caller expects the previous position. Qt keeps the new one
    // within the range.
    int old = s->value();
    s->setValue(pos);
    return old;
}

void CScrollBar::SetScrollRange(int min, int max, BOOL)
{
    if (auto* s = qobject_cast<QScrollBar*>(ui_qt::WidgetOf(this)))
        s->setRange(min, max);
}

void CScrollBar::GetScrollRange(int* min, int* max) const
{
    auto* s = qobject_cast<QScrollBar*>(ui_qt::WidgetOf(this));
    // Either pointer may be null when the caller wants just one end.
    if (min)
        *min = s ? s->minimum() : 0;
    if (max)
        *max = s ? s->maximum() : 0;
}
