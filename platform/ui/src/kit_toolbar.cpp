/*
 * Implements a toolbar that owns its buttons, lays them out in a line and turns clicks into
 * commands. Inserting or removing buttons changes only the list; AdjustLayout has to follow to
 * give them rectangles, which painting and hit testing then rely on. A press marks a button and
 * captures the mouse, and a release on the same button sends its id to the owner as WM_COMMAND.
 * The highlighted and pressed buttons are remembered by index, so changes to the list reset both.
 * Buttons take part through their own size and draw methods.
 */
#include "ui/kit_toolbar.h"

#include "bridge.h"
#include "ui/gdi.h"
#include "ui/qt_interop.h"

#include <QWidget>

#include <algorithm>

// The number is assigned at run time from the name, so it can be compared but not used as a case
// label.
const UINT BCGM_ONSETCONTROLAERO = RegisterWindowMessage(u"BCGM_ONSETCONTROLAERO");

IMPLEMENT_DYNAMIC(CBCGPBaseControlBar, CWnd)
IMPLEMENT_DYNAMIC(CBCGPControlBar, CBCGPBaseControlBar)
IMPLEMENT_SERIAL(CBCGPToolbarButton, CObject, 1)
IMPLEMENT_SERIAL(CBCGPToolBar, CBCGPControlBar, 1)

CSize CBCGPToolBar::m_sizeButton(23, 22);
CSize CBCGPToolBar::m_sizeImage(16, 15);

// --- buttons

CBCGPToolbarButton::CBCGPToolbarButton() = default;

CBCGPToolbarButton::CBCGPToolbarButton(UINT id, int image, LPCTSTR text, BOOL userImage, BOOL locked)
    : m_nID(id), m_iImage(image), m_strText(text ? text : u""), m_bUserButton(userImage), m_bLocked(locked)
{
}

// A separator takes 8 pixels along the bar and the full size across it. With the default of 23 by
// 22 that is 8 by 22 on a horizontal bar and 23 by 8 on a vertical one.
SIZE CBCGPToolbarButton::OnCalculateSize(CDC*, const CSize& sizeDefault, BOOL horz)
{
    if (m_nStyle & TBBS_SEPARATOR)
        return horz ? CSize(8, sizeDefault.cy) : CSize(sizeDefault.cx, 8);
    return sizeDefault;
}

// The base class draws text only and ignores the images passed in. Pressed and checked buttons
// look the same: the two edge colours swap places, which makes the face look sunken.
void CBCGPToolbarButton::OnDraw(CDC* dc, const CRect& rect, CBCGPToolBarImages*, BOOL, BOOL, BOOL highlight,
                                BOOL drawBorder, BOOL)
{
    if (m_nStyle & TBBS_SEPARATOR)
    {
        CRect line(rect.CenterPoint().x, rect.top + 2, rect.CenterPoint().x + 1, rect.bottom - 2);
        dc->FillSolidRect(&line, globalData.clrBarShadow);
        return;
    }
    const bool down = (m_nStyle & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    if (drawBorder && (highlight || down))
    {
        CRect face(rect);
        dc->FillSolidRect(&face, down ? globalData.clrBarLight : globalData.clrBarHilite);
        dc->Draw3dRect(&face, down ? globalData.clrBarShadow : globalData.clrBarHilite,
                       down ? globalData.clrBarHilite : globalData.clrBarShadow);
    }
    CRect text(rect);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor((m_nStyle & TBBS_DISABLED) ? globalData.clrBarShadow : globalData.clrBarText);
    dc->DrawText(m_strText.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// InsertButton fills its stored copy through this call, so a field left out here keeps its
// constructor's value in the bar. The parent is left out on purpose of the copy: InsertButton sets
// it to the receiving bar.
void CBCGPToolbarButton::CopyFrom(const CBCGPToolbarButton& src)
{
    m_nID = src.m_nID;
    m_nStyle = src.m_nStyle;
    m_iImage = src.m_iImage;
    m_strText = src.m_strText;
    m_bUserButton = src.m_bUserButton;
    m_bLocked = src.m_bLocked;
    m_bText = src.m_bText;
    m_bImage = src.m_bImage;
    m_rect = src.m_rect;
}

// --- the bar

BEGIN_MESSAGE_MAP(CBCGPToolBar, CBCGPControlBar)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SIZE()
END_MESSAGE_MAP()

CBCGPToolBar::CBCGPToolBar() = default;
CBCGPToolBar::~CBCGPToolBar() = default;

BOOL CBCGPToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, CRect(1, 1, 1, 1), id);
}

// Splits the style in two: the CBRS bits stay in m_dwBarStyle and the rest goes to the window. The
// window starts with an empty rectangle, so its size must be set later, for instance from
// CalcFixedLayout.
BOOL CBCGPToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect borders, UINT id)
{
    if (!parent)
        return FALSE;
    m_rectBorders = borders;
    m_dwBarStyle = style & CBRS_ALL;
    // The bar bits are the kit's; the window keeps the plain window bits.
    const DWORD wndStyle = (style & ~DWORD(CBRS_ALL)) | WS_CHILD;
    return CWnd::CreateEx(0, u"BCGPToolBar", u"", wndStyle, CRect(0, 0, 0, 0), parent, id);
}

int CBCGPToolBar::OnCreate(LPCREATESTRUCT cs)
{
    return CWnd::OnCreate(cs);
}

// Stores a copy, so the caller keeps its own button and later changes to it do not reach the bar.
// An index outside the list appends: with 3 buttons, 7 becomes 3. The index actually used is
// returned.
int CBCGPToolBar::InsertButton(const CBCGPToolbarButton& button, int index)
{
    // A copy of the button's own class keeps the derived drawing and size.
    std::unique_ptr<CBCGPToolbarButton> copy(
        dynamic_cast<CBCGPToolbarButton*>(button.GetRuntimeClass()->CreateObject()));
    // A class that cannot be created dynamically falls back to a plain button, which keeps the
    // common fields but loses the derived behaviour.
    if (!copy)
        copy = std::make_unique<CBCGPToolbarButton>();
    copy->CopyFrom(button);
    copy->m_pWndParent = this;
    if (index < 0 || index > GetCount())
        index = GetCount();
    m_buttons.insert(m_buttons.begin() + index, std::move(copy));
    // Buttons behind the insertion point have moved by one, so the remembered indices could name
    // the wrong button.
    m_iHighlighted = m_iPressed = -1;
    return index;
}

int CBCGPToolBar::InsertSeparator(int index)
{
    CBCGPToolbarButton sep;
    sep.m_nStyle = TBBS_SEPARATOR;
    return InsertButton(sep, index);
}

// Erasing destroys the button, so a pointer obtained earlier from GetButton for it must no longer
// be used.
BOOL CBCGPToolBar::RemoveButton(int index)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_buttons.erase(m_buttons.begin() + index);
    m_iHighlighted = m_iPressed = -1;
    return TRUE;
}

void CBCGPToolBar::RemoveAllButtons()
{
    m_buttons.clear();
    m_iHighlighted = m_iPressed = -1;
}

// The bar keeps ownership; a bad index, including the -1 used for no button, gives null.
CBCGPToolbarButton* CBCGPToolBar::GetButton(int index) const
{
    return index >= 0 && index < GetCount() ? m_buttons[size_t(index)].get() : nullptr;
}

// If several buttons share an id, the first one is found.
int CBCGPToolBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[size_t(i)]->m_nID == id)
            return i;
    return -1;
}

// Gives the rectangle from the last layout. A bad index yields an empty rectangle, and a null
// pointer is ignored.
void CBCGPToolBar::GetItemRect(int index, LPRECT rect) const
{
    if (!rect)
        return;
    const CBCGPToolbarButton* b = GetButton(index);
    *rect = b ? b->Rect() : CRect();
}

UINT CBCGPToolBar::GetButtonStyle(int index) const
{
    const CBCGPToolbarButton* b = GetButton(index);
    return b ? b->m_nStyle : 0;
}

// Replaces all style bits, so a caller who wants to change one must start from GetButtonStyle.
// Only the button's own area is repainted; a change that affects its size needs AdjustLayout.
void CBCGPToolBar::SetButtonStyle(int index, UINT style)
{
    if (CBCGPToolbarButton* b = GetButton(index))
    {
        b->m_nStyle = style;
        if (IsWindow())
            InvalidateRect(&b->Rect());
    }
}

void CBCGPToolBar::SetButtonText(int index, LPCTSTR text)
{
    if (CBCGPToolbarButton* b = GetButton(index))
    {
        b->m_strText = text ? text : u"";
        if (IsWindow())
            InvalidateRect(&b->Rect());
    }
}

// Skips hidden buttons and separators but does return disabled ones, so the mouse handlers test
// for TBBS_DISABLED themselves.
int CBCGPToolBar::HitTest(CPoint p) const
{
    for (int i = 0; i < GetCount(); ++i)
    {
        const CBCGPToolbarButton& b = *m_buttons[size_t(i)];
        if (b.IsVisible() && !(b.m_nStyle & TBBS_SEPARATOR) && b.Rect().PtInRect(p))
            return i;
    }
    return -1;
}

// Both sizes are static and therefore apply to every toolbar. Bars already laid out keep their
// rectangles until their next AdjustLayout.
void CBCGPToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
}

void CBCGPToolBar::SetBorders(int left, int top, int right, int bottom)
{
    m_rectBorders = CRect(left, top, right, bottom);
}

void CBCGPToolBar::SetBorders(LPCRECT rect)
{
    m_rectBorders = rect ? CRect(*rect) : CRect(0, 0, 0, 0);
}

int CBCGPToolBar::GetRowHeight() const
{
    return m_sizeButton.cy;
}

// Computes the size the bar needs without moving a button. Three buttons of 23 by 22 and one
// separator with borders of 1 need 3 * 23 + 8 + 2 = 79 by 24 when horizontal. It must add up the
// same sizes as AdjustLocations, or the buttons would not fit the bar.
CSize CBCGPToolBar::CalcFixedLayout(BOOL, BOOL horz)
{
    CClientDC dc(this);
    int length = 0;
    for (auto& b : m_buttons)
        if (b->IsVisible())
        {
            CSize s = b->OnCalculateSize(&dc, m_sizeButton, horz);
            length += horz ? s.cx : s.cy;
        }
    const int across = GetRowHeight();
    return horz ? CSize(length + m_rectBorders.left + m_rectBorders.right,
                        across + m_rectBorders.top + m_rectBorders.bottom)
                : CSize(across + m_rectBorders.left + m_rectBorders.right,
                        length + m_rectBorders.top + m_rectBorders.bottom);
}

// Places the visible buttons one after another from the top left border, in list order and without
// wrapping. With a border of 1, two buttons of 23, a separator and a third button start at x = 1,
// 24, 47 and 55.
void CBCGPToolBar::AdjustLocations()
{
    if (!IsWindow())
        return;
    CClientDC dc(this);
    const BOOL horz = IsHorizontal();
    int x = m_rectBorders.left, y = m_rectBorders.top;
    for (auto& b : m_buttons)
    {
        if (!b->IsVisible())
        {
            // An empty rectangle keeps a hidden button from holding on to its old place.
            b->SetRect(CRect());
            continue;
        }
        CSize s = b->OnCalculateSize(&dc, m_sizeButton, horz);
        b->SetRect(CRect(CPoint(x, y), s));
        (horz ? x : y) += horz ? s.cx : s.cy;
    }
}

void CBCGPToolBar::AdjustLayout()
{
    AdjustLocations();
    if (IsWindow())
        Invalidate();
}

void CBCGPToolBar::DoPaint(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    CRect clip;
    dc->GetClipBox(&clip);
    CBCGPVisualManager::GetInstance()->OnFillBarBackground(dc, this, client, clip, FALSE);
    const BOOL horz = IsHorizontal();
    for (int i = 0; i < GetCount(); ++i)
    {
        CBCGPToolbarButton& b = *m_buttons[size_t(i)];
        if (!b.IsVisible() || b.Rect().IsRectEmpty())
            continue;
        b.OnDraw(dc, b.Rect(), nullptr, horz, FALSE, i == m_iHighlighted, TRUE, TRUE);
    }
}

void CBCGPToolBar::OnPaint()
{
    CPaintDC dc(this);
    DoPaint(&dc);
}

// Repaints only the button losing the highlight and the one gaining it. An index of -1 clears the
// highlight, and an unchanged index returns early, so mouse moves within one button cost nothing.
void CBCGPToolBar::SetHighlighted(int index)
{
    if (index == m_iHighlighted)
        return;
    if (CBCGPToolbarButton* old = GetButton(m_iHighlighted))
        InvalidateRect(&old->Rect());
    m_iHighlighted = index;
    CBCGPToolbarButton* now = GetButton(index);
    if (now)
        InvalidateRect(&now->Rect());
    // Qt shows one tooltip per widget, so its text has to follow the highlighted button and is
    // cleared when there is none.
    if (QWidget* w = ui_qt::WidgetOf(this); w && (m_dwBarStyle & CBRS_TOOLTIPS))
        w->setToolTip(now ? ui_detail::ToQ(now->m_strText) : QString());
}

void CBCGPToolBar::OnMouseMove(UINT, CPoint p)
{
    int hit = HitTest(p);
    if (hit >= 0 && (m_buttons[size_t(hit)]->m_nStyle & TBBS_DISABLED))
        hit = -1;
    SetHighlighted(hit);
}

void CBCGPToolBar::OnLButtonDown(UINT, CPoint p)
{
    int hit = HitTest(p);
    if (hit < 0 || (m_buttons[size_t(hit)]->m_nStyle & TBBS_DISABLED))
        return;
    // The index and the TBBS_PRESSED bit are set together, and OnLButtonUp undoes both. The
    // capture makes sure the release arrives here even outside the bar.
    m_iPressed = hit;
    m_buttons[size_t(hit)]->m_nStyle |= TBBS_PRESSED;
    InvalidateRect(&m_buttons[size_t(hit)]->Rect());
    SetCapture();
}

void CBCGPToolBar::OnLButtonUp(UINT, CPoint p)
{
    // The member is cleared before anything else happens, so a message that comes in while the
    // release is handled finds no press pending.
    const int pressed = m_iPressed;
    m_iPressed = -1;
    if (pressed < 0)
        return;
    ReleaseCapture();
    CBCGPToolbarButton* b = GetButton(pressed);
    if (!b)
        return;
    b->m_nStyle &= ~TBBS_PRESSED;
    InvalidateRect(&b->Rect());
    // The command goes to the owner (the frame) only when the press ends on the same button.
    if (HitTest(p) == pressed && b->m_nID != 0)
    {
        // The id is read before the message is sent, as the command's handler may rebuild the bar
        // and destroy the button. The button is not touched afterwards.
        const UINT id = b->m_nID;
        if (CWnd* owner = GetOwner())
            owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), LPARAM(m_hWnd));
    }
}

void CBCGPToolBar::OnSize(UINT, int, int)
{
    AdjustLayout();
}

LRESULT CBCGPToolBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // No mouse move arrives once the pointer has left, so the highlight must be cleared here. The
    // message still goes on to the base class.
    if (message == WM_MOUSELEAVE)
        SetHighlighted(-1);
    return CBCGPControlBar::DefWindowProc(message, wParam, lParam);
}
