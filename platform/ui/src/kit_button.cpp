/*
 * Runs a push button, check box or radio button on a Qt widget while keeping the Win32 owner-draw
 * flow. WM_PAINT builds a DRAWITEMSTRUCT from the window's present state and hands it to DrawItem,
 * which runs background, content, border and focus rectangle in that order. Pressed and hover
 * state are read from the Qt widget each time, and so is the check mark, with m_bCheckedCache
 * answering when no QAbstractButton is attached.
 */
#include "ui/kit_button.h"
#include "bridge.h"
#include "ui/kit.h"

#include <QAbstractButton>
#include <QPushButton>

IMPLEMENT_DYNAMIC(CBCGPButton, CButton)

BOOL CBCGPButton::m_bDontSkin = FALSE;

namespace
{
// Gives null both for a missing widget and for one that is not a QAbstractButton, so callers need
// a single test.
QAbstractButton* Button(const CWnd* w)
{
    return qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(w));
}
} // namespace

BOOL CBCGPButton::IsPressed() const
{
    QAbstractButton* b = Button(this);
    return b && b->isDown();
}

BOOL CBCGPButton::IsHighlighted() const
{
    QWidget* w = ui_qt::WidgetOf(this);
    return w && w->isEnabled() && w->underMouse();
}

BOOL CBCGPButton::IsChecked() const
{
    QAbstractButton* b = Button(this);
    // Without a Qt button the last known value answers; SetCheck and WM_DESTROY keep it current.
    return b ? (b->isCheckable() && b->isChecked()) : m_bCheckedCache;
}

BOOL CBCGPButton::IsDefaultButton() const
{
    if ((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        return TRUE;
    auto* p = qobject_cast<QPushButton*>(ui_qt::WidgetOf(this));
    return p && p->isDefault();
}

BOOL CBCGPButton::IsCheckBox() const
{
    // The button type is a number within the mask, not a set of flags, so it is compared whole:
    // BS_AUTOCHECKBOX is 3 and would pass a bit test for BS_DEFPUSHBUTTON, which is 1.
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

BOOL CBCGPButton::IsRadioButton() const
{
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

BOOL CBCGPButton::IsAutoCheck() const
{
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON;
}

void CBCGPButton::SetCheck(int check)
{
    // Stored before the widget is looked up, so a call made without one still counts in IsChecked.
    // Any non-zero value becomes plain checked.
    m_bCheckedCache = check != 0;
    if (QAbstractButton* b = Button(this))
    {
        // Radio buttons are grouped by WS_GROUP here, not by Qt's per-parent exclusivity.
        b->setAutoExclusive(false);
        // Qt ignores setChecked(true) on a button that is not checkable, so this must come first.
        b->setCheckable(true);
        b->setChecked(check != 0);
    }
    Invalidate();
}

void CBCGPButton::UncheckRadioButtonsInGroup()
{
    UncheckRadioGroup(this);
}

void CBCGPButton::SetTooltip(LPCTSTR text)
{
    m_strTooltip = CString(text);
    if (QWidget* w = ui_qt::WidgetOf(this))
        w->setToolTip(ui_detail::ToQ(m_strTooltip));
}

LRESULT CBCGPButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
    {
        CPaintDC dc(this);
        DRAWITEMSTRUCT dis;
        dis.CtlID = UINT(GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (IsWindowEnabled() ? 0u : UINT(ODS_DISABLED)) |
                        (IsPressed() ? UINT(ODS_SELECTED) : 0u) |
                        (CWnd::GetFocus() == this ? UINT(ODS_FOCUS) : 0u);
        dis.hwndItem = GetSafeHwnd();
        dis.hDC = dc.GetSafeHdc();
        GetClientRect(&dis.rcItem);
        DrawItem(&dis);
        // The base class does not see WM_PAINT, which leaves DrawItem as the one painter.
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // DrawItem paints every pixel it wants
    case WM_DESTROY:
        // Takes the check state over from the widget while it can still be asked, so that
        // IsChecked can answer afterwards.
        m_bCheckedCache = IsChecked();
        break;
    default:
        break;
    }
    return CButton::DefWindowProc(message, wParam, lParam);
}

void CBCGPButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc)
        return;
    CRect rect(dis->rcItem);
    OnFillBackground(dc, rect);
    OnDraw(dc, rect, dis->itemState);
    if (m_nFlatStyle != BUTTONSTYLE_NOBORDERS)
        OnDrawBorder(dc, rect, dis->itemState);
    if (m_bDrawFocus && (dis->itemState & ODS_FOCUS))
        OnDrawFocusRect(dc, rect);
}

void CBCGPButton::OnFillBackground(CDC* dc, const CRect& rectClient)
{
    if (m_bTransparent)
        return;
    COLORREF face = globalData.clrBtnFace;
    // Hovering lights every kind of button; being checked lights push buttons alone, since the
    // other two kinds show it in their box.
    if (IsHighlighted() || (m_bHighlightChecked && IsChecked() && !IsCheckBox() && !IsRadioButton()))
        face = globalData.clrBarLight;
    dc->FillSolidRect(&rectClient, face);
}

void CBCGPButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    CString text;
    GetWindowText(text);
    CRect r(rect);
    dc->SetBkMode(TRANSPARENT);
    // A disabled button keeps the normal text colour unless m_bGrayDisabled is set.
    dc->SetTextColor((state & ODS_DISABLED) && m_bGrayDisabled ? GetSysColor(COLOR_GRAYTEXT)
                                                               : globalData.clrBtnText);
    CFont* old = GetFont() ? dc->SelectObject(GetFont()) : nullptr;
    if (IsCheckBox() || IsRadioButton())
    {
        // The box at the left, vertically centred, the caption after it.
        CRect box(r.left + 1, r.top + (r.Height() - 13) / 2, r.left + 14, r.top + (r.Height() - 13) / 2 + 13);
        // In a rectangle 21 high the 13-pixel box starts (21 - 13) / 2 = 4 below the top and ends
        // at 17; the caption then starts 14 + 4 = 18 from the left edge.
        CBCGPVisualManager::GetInstance()->OnDrawCheckBox(dc, box, IsHighlighted(), IsChecked(),
                                                          !(state & ODS_DISABLED));
        r.left = box.right + 4;
        dc->DrawText(text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    else
    {
        // The caption moves one pixel right and down while pressed, to go with the sunken border.
        if (state & ODS_SELECTED)
            r.OffsetRect(1, 1);
        dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (old)
        dc->SelectObject(old);
}

void CBCGPButton::OnDrawBorder(CDC* dc, CRect& rectClient, UINT state)
{
    if (IsCheckBox() || IsRadioButton())
        return;
    const bool down = (state & ODS_SELECTED) || (IsChecked() && m_bHighlightChecked);
    // A flat button has a border only while it is hovered, pressed, or checked with
    // m_bHighlightChecked set.
    if (m_nFlatStyle == BUTTONSTYLE_FLAT && !down && !IsHighlighted())
        return;
    // Dark at top and left with light at bottom and right looks sunken; the other branch swaps
    // them and looks raised.
    if (down)
        dc->Draw3dRect(&rectClient, globalData.clrBarDkShadow, globalData.clrBarHilite);
    else
        dc->Draw3dRect(&rectClient, globalData.clrBarHilite, globalData.clrBarDkShadow);
}

void CBCGPButton::OnDrawFocusRect(CDC* dc, const CRect& rectClient)
{
    CRect r(rectClient);
    r.DeflateRect(3, 3);
    CBCGPVisualManager::GetInstance()->OnDrawFocusRect(dc, r);
}
