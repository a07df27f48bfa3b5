/*
 * Runs popup windows whose content belongs to a controller reached through the view part, and
 * paints them from a cached memory picture. DoModal raises the modal counter and enters the loop;
 * OnInitDialog then shapes, centres and veils the window, and StartControl starts the timers
 * through which OnTimer drains the controller's events. The loop ends through EndDialog, called
 * from EndView, a close timer or OnOK, after which DoModal drops the veil and lowers the counter.
 * Erasing copies the cached picture, so whatever changes the frame or band has to release that
 * picture first. The page and modeless classes reuse the view part and resizer without counter or
 * veil.
 */
#include "pages/framework/modal_dialog.h"

#include <algorithm>

#include "baselib/debugtools/debug_logger.h"
#include "pages/framework/modal_counter.h"
#include "controls/pellora_label.h"
#include "skin/pellora_skin.h"
#include "ui/afx.h"

namespace
{
// Windows gives every caller that registers the same text the same number for the session, so
// sender and receiver need to share only the text.
const UINT s_hideTooltipMessage = RegisterWindowMessage(u"PLM_HIDETOOLTIP");
constexpr COLORREF kDialogBackground = RGB(240, 251, 255);
constexpr COLORREF kPopupBorder = RGB(0xD5, 0xDB, 0xE1);
constexpr COLORREF kTitleBand = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kVeil = RGB(0x1F, 0x29, 0x33);

COLORREF SkinColour(const char* key, COLORREF def)
{
    return g_Skin ? g_Skin->GetColor(key, def) : def;
}
} // namespace

UINT GetHideTooltipMessage()
{
    return s_hideTooltipMessage;
}

// --- the view part

void CMyModalDialog::CViewPart::EndView(int reason)
{
    // The reason becomes the result of DoModal.
    m_dialog->EndDialog(reason);
    DebugLog({"main", 3, __FILE__}, "EndView - reason=%d", reason);
}

void CMyModalDialog::CViewPart::SetTimer(int id, int milliseconds)
{
    // Controller timers share one number space with the dialog's own and arrive in the same
    // OnTimer. A controller that sets id 143 for 1000 ms thus closes the popup with 0 a second
    // later.
    m_dialog->CWnd::SetTimer(UINT_PTR(id), UINT(milliseconds));
}

void CMyModalDialog::CViewPart::KillTimer(int id)
{
    m_dialog->CWnd::KillTimer(UINT_PTR(id));
}

// --- the dialog

IMPLEMENT_DYNAMIC(CMyModalDialog, CBCGPDialog)

BEGIN_MESSAGE_MAP(CMyModalDialog, CBCGPDialog)
ON_WM_TIMER()
ON_WM_NCPAINT()
ON_WM_NCACTIVATE()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_REGISTERED_MESSAGE(s_hideTooltipMessage, OnHideTooltip)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CMyModalDialog::CMyModalDialog(UINT templateId, CWnd* parent, std::unique_ptr<CViewPart> viewPart)
    : CBCGPDialog(templateId, parent), m_viewPart(std::move(viewPart))
{
    // From here until the destructor the view part is never null, which is why the handlers use it
    // unchecked.
    if (!m_viewPart)
        m_viewPart = std::make_unique<CViewPart>(this, int(templateId));
    EnableVisualManagerStyle(TRUE, FALSE);
}

CMyModalDialog::~CMyModalDialog()
{
    m_background.Release();
    // The view part deletes the controller.
    m_viewPart.reset();
}

INT_PTR CMyModalDialog::DoModal()
{
    // Raised before the window exists, so a close request arriving during set-up already waits.
    // With nested popups the count goes 1, 2, 1, 0, and only the last step releases a waiting
    // close.
    CModalCounter::SetModalRunning(true);
    const INT_PTR result = CBCGPDialog::DoModal();
    m_veil.reset();
    // A waiting close is posted, not sent, so the focus change and the return below still happen
    // before the main window handles it.
    CModalCounter::SetModalRunning(false);
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->SetFocus();
    return result;
}

BOOL CMyModalDialog::OnInitDialog()
{
    CBCGPDialog::OnInitDialog();
    ApplyWindowRegion(false);
    CWnd::SetTimer(TIMER_WINDOW_REGION, 100);
    // A page inside another window, or a dialog created modeless, is neither moved nor veiled.
    if (IsPopupWindow() && IsModal())
    {
        CentreOnMainWindow();
        const COLORREF veil = SkinColour("popup_veil", kVeil);
        m_veil = std::make_unique<CModalVeil>(this, VEIL_LOOK{veil, 64, veil, 51, 8});
    }
    return TRUE;
}

// The handle is tested first because the style can be read only from an existing window.
bool CMyModalDialog::IsPopupWindow() const
{
    return GetSafeHwnd() != nullptr && (GetStyle() & WS_CHILD) == 0;
}

void CMyModalDialog::CentreOnMainWindow()
{
    // Before the main window shows (or without one) every popup takes the screen's centre, so
    // two of them still share one centre whatever owns them.
    CWnd* main = AfxGetMainWnd();
    CRect frame(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // The popup may itself be the application's main window; centring it on its own rectangle
    // would leave it where it is.
    if (main != nullptr && main != this && main->GetSafeHwnd() && main->IsWindowVisible())
        main->GetWindowRect(&frame);
    CRect window;
    GetWindowRect(&window);
    // Half the difference in size is added to the frame's corner: a frame at 100, 1000 wide, puts
    // a 400 wide popup at 100 + 300 = 400. A popup wider than the frame gets a negative offset and
    // sticks out equally on both sides.
    SetWindowPos(nullptr, frame.left + (frame.Width() - window.Width()) / 2,
                 frame.top + (frame.Height() - window.Height()) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyModalDialog::SetTitleBand(int height)
{
    // Negative heights become 0, since -1 is the mark for "not set" and would bring back the band
    // derived from the title.
    m_titleBand = std::max(0, height);
    if (GetSafeHwnd())
    {
        // The band is part of the cached picture, so a repaint alone would show the old one.
        m_background.Release();
        Invalidate(TRUE);
    }
}

// A height that was set wins, even 0. Otherwise the title decides: its bottom edge at client row
// 37 gives a band of 40.
int CMyModalDialog::GetTitleBand()
{
    if (m_titleBand >= 0)
        return m_titleBand;
    CPelloraLabel* title = m_viewPart->GetTitleLabel();
    // The title's own flag: the band is known while the popup is set up, before it shows.
    if (title == nullptr || (title->GetStyle() & WS_VISIBLE) == 0)
        return 0;
    CRect rect;
    title->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect.bottom + 3;
}

void CMyModalDialog::DrawPopupFrame(CDC& dc)
{
    CRect client;
    GetClientRect(&client);
    const COLORREF border = SkinColour("popup_border", kPopupBorder);
    // The band is cut to the client height, and its last row carries the dividing line: a band of
    // 40 has the line at row 39.
    if (const int band = std::min(GetTitleBand(), int(client.Height())); band > 0)
    {
        dc.FillSolidRect(client.left, client.top, client.Width(), band, SkinColour("popup_titleband", kTitleBand));
        dc.FillSolidRect(client.left, client.top + band - 1, client.Width(), 1, border);
    }
    // The outer border comes last, otherwise the band would cover its top and sides.
    CBrush pen(border);
    dc.FrameRect(&client, &pen);
}

void CMyModalDialog::StartControl(IControls*)
{
    CWnd::SetTimer(TIMER_PROCESS_EVENTS, 200);
    CWnd::SetTimer(TIMER_SHOW_TOOLTIPS, 500);
    // The items are registered before the drain is announced. Timer messages come through the
    // message loop, so the timers started above do not drain anything ahead of these calls unless
    // the calls pump messages themselves.
    if (IControls* control = m_viewPart->GetControl())
    {
        control->RegisterItemIDs();
        control->OnDrainStarted();
    }
}

void CMyModalDialog::OnTimer(UINT_PTR id)
{
    switch (id)
    {
    case TIMER_PROCESS_EVENTS:
        if (IControls* control = m_viewPart->GetControl())
            control->ProcessEvents();
        break;
    case TIMER_SHOW_TOOLTIPS:
        m_viewPart->ShowTooltips(-1, false);
        // Windows timers repeat until killed; this makes it fire once.
        CWnd::KillTimer(TIMER_SHOW_TOOLTIPS);
        break;
    case TIMER_WINDOW_REGION:
        CWnd::KillTimer(TIMER_WINDOW_REGION);
        ApplyWindowRegion(true);
        break;
    case TIMER_CLOSE:
    case TIMER_CLOSE_2:
        EndDialog(0);
        break;
    case TIMER_SLIDE:
        // A false result means the slide is over. The controller has to set the timer again for
        // another one.
        if (!m_viewPart->AnimationStep())
            CWnd::KillTimer(TIMER_SLIDE);
        break;
    default:
        // A derived window's own timer: not the base's business.
        break;
    }
}

void CMyModalDialog::ApplyWindowRegion(bool redraw)
{
    if (!GetSafeHwnd())
        return;
    CRect window;
    GetWindowRect(&window);
    // The empty size is not recorded, so the first real size still gets its region.
    if (window.IsRectEmpty())
        return;
    // The region is the window's rectangle: while the size is the one last applied, setting it
    // again and repainting the whole window would change no pixel.
    const CSize size(window.Width(), window.Height());
    if (size == m_regionSize)
        return;
    // Recorded before the region is set, because setting it sends position messages to this
    // window; a nested call for the same size then returns at once.
    m_regionSize = size;
    CRgn region;
    region.CreateRectRgn(0, 0, size.cx, size.cy);
    SetWindowRgn(&region, TRUE);
    if (redraw)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CDialogBackground::Release()
{
    if (!m_dc)
        return;
    // GDI does not delete a bitmap while it is selected into a DC, so the previous one goes back
    // first, then the bitmap and the DC are freed. A second call finds no DC and does nothing.
    if (m_previous)
        m_dc->SelectObject(m_previous);
    m_previous = nullptr;
    m_bitmap.DeleteObject();
    m_dc.reset();
}

CDC* CDialogBackground::Get(BOOL force, CDC* target, const CRect& area)
{
    // Either dimension alone forces a rebuild, at exactly the requested size: after 400 x 300, a
    // request for 380 x 300 reuses the picture, while 401 x 100 replaces it with one only 100
    // high.
    const bool rebuild =
        force || !m_size || m_size->Width() < area.Width() || m_size->Height() < area.Height();
    if (rebuild)
        m_size = std::make_unique<CRect>(0, 0, area.Width(), area.Height());
    if (m_dc && !rebuild)
        return m_dc.get();

    Release();
    m_dc = std::make_unique<CDC>();
    m_dc->CreateCompatibleDC(target);
    // A new memory DC holds a monochrome bitmap, and one made compatible with it would be
    // monochrome too, so the target is preferred.
    m_bitmap.CreateCompatibleBitmap(target ? target : m_dc.get(), area.Width(), area.Height());
    m_previous = m_dc->SelectObject(&m_bitmap);
    const COLORREF colour =
        g_Skin ? g_Skin->GetColor("dialog_background", kDialogBackground) : kDialogBackground;
    // The bitmap starts at 0,0, so the area has to start there as well, as a client rectangle
    // does.
    m_dc->FillSolidRect(&area, colour);
    m_fresh = true;
    return m_dc.get();
}

CDC* CMyModalDialog::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    CDC* dc = m_background.Get(force, target, area);
    // The frame is drawn once per rebuild and into the cache, so children copying from it get the
    // band and border too. Asking for the fresh mark clears it, also in a child window, which gets
    // no frame.
    if (dc != nullptr && m_background.TakeFresh() && IsPopupWindow())
        DrawPopupFrame(*dc);
    return dc;
}

void CMyModalDialog::OnNcPaint()
{
    CRect window;
    GetWindowRect(&window);
    // Moves the screen rectangle to the window's own origin: 300,200 to 700,500 becomes 0,0 to
    // 400,300.
    window.OffsetRect(-window.left, -window.top);
    CObList noButtons;
    if (CBCGPVisualManager* manager = CBCGPVisualManager::GetInstance())
        manager->OnNcPaint(this, noButtons, window);
}

// The default handling is left out, so Windows does not redraw the caption when the activation
// changes.
BOOL CMyModalDialog::OnNcActivate(BOOL)
{
    return FALSE;
}

BOOL CMyModalDialog::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    CDC* background = GetBackgroundDC(FALSE, dc, client);
    if (!background)
        return BOOL(Default());
    dc->BitBlt(0, 0, client.Width(), client.Height(), background, 0, 0, SRCCOPY);
    // TRUE tells Windows that the background is done, so it does not erase again over the copied
    // picture.
    return TRUE;
}

// The release is needed above all when the window shrinks: the cache would keep its larger
// picture, with the border beyond the new edge. Children are moved before the repaint, so it shows
// them in their new places.
void CMyModalDialog::OnSize(UINT type, int cx, int cy)
{
    Default();
    // The border runs along the new edges.
    if (IsPopupWindow())
        m_background.Release();
    // A popup that grows later (a band shown, details opened) keeps all of itself shown and clickable
    // on a window system: the region follows every size.
    ApplyWindowRegion(false);
    m_viewPart->GetResizer().Relayout(this);
    Invalidate(TRUE);
    UpdateWindow();
}

LRESULT CMyModalDialog::OnHideTooltip(WPARAM wParam, LPARAM)
{
    m_viewPart->HideTooltips(wParam != 0);
    return 0;
}

void CMyModalDialog::OnLButtonDown(UINT, CPoint)
{
    m_viewPart->HideTooltips(false);
    Default();
}

void CMyModalDialog::OnLButtonUp(UINT, CPoint p)
{
    m_viewPart->HandleTooltipSwitchClick(p.x, p.y);
}

void CMyModalDialog::OnSetFocus(CWnd*)
{
    m_viewPart->HideTooltips(false);
    Default();
}

// --- the plain dialog page

IMPLEMENT_DYNAMIC(CPageBase, CBCGPDialog)

BEGIN_MESSAGE_MAP(CPageBase, CBCGPDialog)
ON_WM_SIZE()
ON_REGISTERED_MESSAGE(s_hideTooltipMessage, OnHideTooltip)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CPageBase::CPageBase(UINT templateId, CWnd* parent)
    : CBCGPDialog(templateId, parent), m_viewPart(int(templateId))
{
    EnableVisualManagerStyle(TRUE);
}

BOOL CPageBase::OnInitDialog()
{
    CBCGPDialog::OnInitDialog();
    m_viewPart.LayoutTitle(this);
    return TRUE;
}

void CPageBase::OnOK()
{
    // Emptied before the dialog ends, so a late size message finds no controls to move.
    m_viewPart.GetResizer().RemoveAll();
    EndDialog(IDOK);
}

void CPageBase::OnCancel()
{
    m_viewPart.GetResizer().RemoveAll();
    EndDialog(IDCANCEL);
}

void CPageBase::OnSize(UINT, int, int)
{
    Default();
    m_viewPart.GetResizer().Relayout(this);
}

LRESULT CPageBase::OnHideTooltip(WPARAM wParam, LPARAM)
{
    m_viewPart.HideTooltips(wParam != 0);
    return 0;
}

void CPageBase::OnLButtonDown(UINT, CPoint)
{
    m_viewPart.HideTooltips(false);
    Default();
}

void CPageBase::OnLButtonUp(UINT, CPoint p)
{
    m_viewPart.HandleTooltipSwitchClick(p.x, p.y);
}

void CPageBase::OnSetFocus(CWnd*)
{
    m_viewPart.HideTooltips(false);
    Default();
}

// --- the modeless popup

void CMyModelessDialog::CViewPart::SetTimer(int id, int milliseconds)
{
    m_dialog->CWnd::SetTimer(UINT_PTR(id), UINT(milliseconds));
}

void CMyModelessDialog::CViewPart::KillTimer(int id)
{
    m_dialog->CWnd::KillTimer(UINT_PTR(id));
}

IMPLEMENT_DYNAMIC(CMyModelessDialog, CBCGPDialog)

BEGIN_MESSAGE_MAP(CMyModelessDialog, CBCGPDialog)
ON_WM_TIMER()
ON_WM_NCPAINT()
ON_WM_NCACTIVATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

CMyModelessDialog::CMyModelessDialog(UINT templateId, CWnd* parent)
    : CBCGPDialog(templateId, parent), m_viewPart(this, int(templateId)), m_templateId(templateId)
{
    EnableVisualManagerStyle(TRUE, FALSE);
}

CMyModelessDialog::~CMyModelessDialog()
{
    m_background.Release();
}

// Returns while the window is still open and leaves the modal counter alone. The caller has to
// keep the object alive as long as the window, since nothing here deletes it.
int CMyModelessDialog::Show()
{
    Create(m_templateId, nullptr);
    ShowWindow(SW_SHOW);
    return 0;
}

void CMyModelessDialog::StartControl(IControls*)
{
    CWnd::SetTimer(TIMER_PROCESS_EVENTS, 200);
    if (IControls* control = m_viewPart.GetControl())
    {
        control->RegisterItemIDs();
        control->OnDrainStarted();
    }
}

CDC* CMyModelessDialog::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    // No frame is drawn into this picture, so the fresh mark stays unused.
    return m_background.Get(force, target, area);
}

void CMyModelessDialog::OnTimer(UINT_PTR id)
{
    // Region, tooltip and slide timers have no branch here, and their ids are ignored.
    if (id == TIMER_CLOSE || id == TIMER_CLOSE_2)
        EndDialog(0);
    else if (id == TIMER_PROCESS_EVENTS)
        if (IControls* control = m_viewPart.GetControl())
            control->ProcessEvents();
}

void CMyModelessDialog::OnNcPaint()
{
    CRect window;
    GetWindowRect(&window);
    window.OffsetRect(-window.left, -window.top);
    CObList noButtons;
    if (CBCGPVisualManager* manager = CBCGPVisualManager::GetInstance())
        manager->OnNcPaint(this, noButtons, window);
}

// With no border in the cached picture, a new size does not have to release it.
void CMyModelessDialog::OnSize(UINT, int, int)
{
    Default();
    m_viewPart.GetResizer().Relayout(this);
}
