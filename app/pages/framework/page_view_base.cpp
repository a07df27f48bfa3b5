/*
 * Runs the window side of a page: it forwards timer ticks, clicks, focus changes and resizes to
 * the view part, and keeps two off-screen background pictures. GetBackgroundDC sizes a picture,
 * builds it if none exists and paints it just then; releasing a picture is therefore what makes a
 * new skin colour or size show. A controller has to be attached to the view part before
 * StartControl, or it misses the registration calls. Files dropped on the page are collected here
 * and handed to an import function that all pages share.
 */
#include "pages/framework/page_view_base.h"

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "pages/framework/modal_dialog.h"
#include "shell/main_app_control.h"
#include "skin/pellora_skin.h"
#include "ui/afx.h"

namespace
{
// Shared by all pages. Both pointers are null until SetDropServices runs, so OnDropFiles tests
// each before calling it.
PAGE_DROP_SERVICES g_dropServices;
const UINT s_hideTooltipMessage = RegisterWindowMessage(u"PLM_HIDETOOLTIP");
constexpr COLORREF kPageBackground = RGB(240, 251, 255);
constexpr COLORREF kSidebarStart = RGB(89, 101, 113);
constexpr COLORREF kSidebarFinish = RGB(153, 167, 178);
// The folder handed to the import popup with the dropped files: the root of the file system.
constexpr const char16_t* kImportFolder = u"/";
} // namespace

IMPLEMENT_DYNAMIC(CPageViewBase, CBCGPFormView)

BEGIN_MESSAGE_MAP(CPageViewBase, CBCGPFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_DROPFILES()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETFOCUS()
ON_REGISTERED_MESSAGE(s_hideTooltipMessage, OnHideTooltip)
END_MESSAGE_MAP()

void CPageViewBase::SetDropServices(const PAGE_DROP_SERVICES& services)
{
    g_dropServices = services;
}

CPageViewBase::CPageViewBase(UINT templateId, std::unique_ptr<CDlgControlHandler> viewPart)
    : CBCGPFormView(templateId), m_viewPart(std::move(viewPart))
{
    // From here on m_viewPart is never null until the destructor, which is why the handlers and
    // GetViewPart use it without a test.
    if (!m_viewPart)
        m_viewPart = std::make_unique<CDlgControlHandler>(int(templateId));
    EnableVisualManagerStyle(TRUE);
}

CPageViewBase::~CPageViewBase()
{
    m_side.Release();
    m_main.Release();
    // The view part deletes the controller.
    m_viewPart.reset();
}

void CPageViewBase::Cache::Release()
{
    if (!dc)
        return;
    // A bitmap cannot be deleted while a DC holds it, so the earlier one is selected back before
    // DeleteObject. The rect is left alone, as Resize sets it just before calling this.
    if (previous)
        dc->SelectObject(previous);
    previous = nullptr;
    bitmap.DeleteObject();
    dc.reset();
}

int CPageViewBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CBCGPFormView::OnCreate(cs) == -1)
        return -1;
    if (CMainAppControl::GetConfigBool("modules", "show_extras_button", true))
        DragAcceptFiles(TRUE);
    m_vertical.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this, ID_VSCROLL);
    m_horizontal.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 0, 0, 0), this, ID_HSCROLL);
    return 0;
}

CScrollBar* CPageViewBase::GetScrollBarCtrl(int bar) const
{
    const CBCGPScrollBar& wanted = bar == SB_HORZ ? m_horizontal : m_vertical;
    // A bar value other than the two known ones has picked m_vertical above and is turned away
    // here. The handle test covers calls that come before OnCreate has made the bars.
    if ((bar != SB_HORZ && bar != SB_VERT) || !wanted.GetSafeHwnd())
        return nullptr;
    return const_cast<CBCGPScrollBar*>(&wanted);
}

void CPageViewBase::OnInitialUpdate()
{
    ModifyStyle(0, WS_CLIPCHILDREN);
    SetTimer(TIMER_SHOW_TOOLTIPS, 500);
    CBCGPFormView::OnInitialUpdate();
    m_viewPart->LayoutTitle(this);
}

void CPageViewBase::StartControl(IControls*)
{
    // The timer starts even without a controller; OnTimer looks the controller up on each tick, so
    // one attached later still gets its events drained.
    SetTimer(TIMER_PROCESS_EVENTS, 200);
    if (IControls* control = m_viewPart->GetControl())
    {
        control->RegisterItemIDs();
        control->OnDrainStarted();
    }
}

void CPageViewBase::OnTimer(UINT_PTR id)
{
    if (id == TIMER_PROCESS_EVENTS)
    {
        if (IControls* control = m_viewPart->GetControl())
            control->ProcessEvents();
    }
    else if (id == TIMER_SHOW_TOOLTIPS)
    {
        m_viewPart->ShowTooltips(-1, false);
        // Makes the tooltip timer fire once, about half a second after OnInitialUpdate.
        KillTimer(TIMER_SHOW_TOOLTIPS);
    }
    Default();
}

void CPageViewBase::OnSize(UINT, int, int)
{
    Default();
    m_viewPart->GetResizer().RelayoutScaled(this);
}

void CPageViewBase::Resize(Cache& cache, BOOL force, const CRect& area)
{
    // A picture that already covers the area is kept, so a smaller area costs nothing. With a
    // cached 800 by 600, an area ending at 700, 600 returns here; one ending at 900, 600 in a
    // client of 850 by 700 gives a new rect of 900 by 700.
    if (!force && cache.rect.right >= area.right && cache.rect.bottom >= area.bottom)
        return;
    CRect client;
    GetClientRect(&client);
    client.right = std::max(client.right, area.right);
    client.bottom = std::max(client.bottom, area.bottom);
    cache.rect = client;
    cache.Release();
}

// True means a new, still unpainted bitmap was made and the caller has to fill it; false means the
// existing picture stands.
bool CPageViewBase::Build(Cache& cache, CDC* target, const char* what)
{
    if (cache.dc)
        return false;
    cache.dc = std::make_unique<CDC>();
    cache.dc->CreateCompatibleDC(target);
    cache.bitmap.CreateCompatibleBitmap(target ? target : cache.dc.get(), cache.rect.Width(),
                                        cache.rect.Height());
    // A fresh memory DC answers no previous bitmap, so the check is on what is selected now.
    cache.previous = cache.dc->SelectObject(&cache.bitmap);
    ASSERT_AS(cache.dc->GetCurrentBitmap() == &cache.bitmap, what);
    return true;
}

// The DC returned stays owned by the cache and is valid until that cache is released, which a
// later call with force or a larger area also does. Callers copy from it and neither delete nor
// keep it.
CDC* CPageViewBase::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    switch (m_backgroundKind)
    {
    case BACKGROUND_NONE:
        return nullptr;
    case BACKGROUND_PAGE:
        Resize(m_main, force, area);
        if (Build(m_main, target, "main_old_bitmap"))
        {
            const COLORREF colour =
                g_Skin ? g_Skin->GetColor("dialog_background", kPageBackground) : kPageBackground;
            m_main.dc->FillSolidRect(&m_main.rect, colour);
        }
        return m_main.dc.get();
    case BACKGROUND_SIDEBAR:
        Resize(m_side, force, area);
        if (Build(m_side, target, "side_old_bitmap") && CBCGPVisualManager::GetInstance())
        {
            const COLORREF start = g_Skin ? g_Skin->GetColor("sidebarback", kSidebarStart, 1) : kSidebarStart;
            const COLORREF finish =
                g_Skin ? g_Skin->GetColor("sidebarback", kSidebarFinish, 0) : kSidebarFinish;
            CBCGPDrawManager(*m_side.dc).FillGradient(m_side.rect, start, finish, TRUE, 0, 0);
        }
        return m_side.dc.get();
    default:
        ASSERT_AS(false, "0");
        return nullptr;
    }
}

void CPageViewBase::ReleaseBackgrounds(bool main, bool side)
{
    if (main)
        m_main.Release();
    if (side)
        m_side.Release();
}

void CPageViewBase::RefreshPage()
{
    Invalidate(TRUE);
    // Released before RedrawWindow, because RDW_UPDATENOW paints before that call returns and
    // would otherwise use the old picture. RDW_ALLCHILDREN takes in the child controls too.
    m_main.Release();
    RedrawWindow(nullptr, nullptr,
                 RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW |
                     RDW_FRAME);
}

void CPageViewBase::Repaint()
{
    Invalidate(TRUE);
    UpdateWindow();
}

void CPageViewBase::OnDropFiles(HDROP drop)
{
    // A drop refused here leaves m_droppedFiles as the last accepted drop set it.
    if (g_dropServices.deviceHasSignedContents && g_dropServices.deviceHasSignedContents())
    {
        CBCGPFormView::OnDropFiles(drop);
        return;
    }
    // Each drop hands the import its own files, never those of an earlier drop; long paths are taken whole.
    m_droppedFiles.clear();
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i)
    {
        // The length comes without the terminator. For "/a.txt" it is 6, so the buffer gets 7
        // places, and the resize to the 6 copied characters drops the null again.
        std::u16string path(DragQueryFile(drop, i, nullptr, 0) + 1, u'\0');
        path.resize(DragQueryFile(drop, i, path.data(), UINT(path.size())));
        m_droppedFiles.push_back(std::move(path));
    }
    CBCGPFormView::OnDropFiles(drop);
    if (g_dropServices.showPopupImport)
        g_dropServices.showPopupImport(0, true, kImportFolder, m_droppedFiles);
    else
        DebugLog({"main", 2, __FILE__}, "No import for %d dropped files", int(m_droppedFiles.size()));
}

void CPageViewBase::OnLButtonDown(UINT, CPoint)
{
    m_viewPart->HideTooltips(false);
    Default();
}

void CPageViewBase::OnLButtonUp(UINT, CPoint p)
{
    // Unlike the button-down handler, this one does not pass the message on to the default
    // handling.
    m_viewPart->HandleTooltipSwitchClick(p.x, p.y);
}

void CPageViewBase::OnSetFocus(CWnd*)
{
    m_viewPart->HideTooltips(false);
    Default();
}

LRESULT CPageViewBase::OnHideTooltip(WPARAM wParam, LPARAM)
{
    m_viewPart->HideTooltips(wParam != 0);
    return 0;
}
