/*
 * Implements a strip of tabs and a property sheet that shows one page at a time beneath it. Create
 * makes the sheet's window, then OnInitDialog creates the strip, adds one tab per page and
 * activates the initial page. Tab and page indices must stay equal, because a click on a tab is
 * passed to the sheet as a page index. SetActivePage does the switching: it asks the current page
 * for leave, creates the next page's window on first use, and moves the strip's selection last.
 * Pages can be added before or after the window exists.
 */
#include "ui/kit_sheet.h"

#include "ui/menu.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CBCGPBaseTabWnd, CWnd)
IMPLEMENT_DYNAMIC(CBCGPTabWnd, CBCGPBaseTabWnd)
IMPLEMENT_DYNAMIC(CBCGPPropertyPage, CBCGPDialog)
IMPLEMENT_DYNAMIC(CBCGPPropertySheet, CWnd)

// --- tabs

BEGIN_MESSAGE_MAP(CBCGPTabWnd, CBCGPBaseTabWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CBCGPTabWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, u"BCGPTabWnd", u"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// The first tab added becomes the active one, so a strip with tabs has a selection without a call
// to SetActiveTab. Returns the new tab's index.
int CBCGPTabWnd::AddTab(LPCTSTR label)
{
    m_tabs.push_back(Tab{label ? label : u""});
    if (m_active < 0)
        m_active = 0;
    if (IsWindow())
        Invalidate();
    return int(m_tabs.size()) - 1;
}

void CBCGPTabWnd::RemoveAllTabs()
{
    m_tabs.clear();
    m_active = -1;
    if (IsWindow())
        Invalidate();
}

BOOL CBCGPTabWnd::SetTabLabel(int tab, LPCTSTR label)
{
    if (tab < 0 || tab >= GetTabsNum())
        return FALSE;
    m_tabs[size_t(tab)].label = label ? label : u"";
    if (IsWindow())
        Invalidate();
    return TRUE;
}

BOOL CBCGPTabWnd::GetTabLabel(int tab, CString& label) const
{
    if (tab < 0 || tab >= GetTabsNum())
        return FALSE;
    label = m_tabs[size_t(tab)].label;
    return TRUE;
}

// Moves only the strip's own selection; pages are not switched here. The sheet calls this once a
// page change has succeeded.
BOOL CBCGPTabWnd::SetActiveTab(int tab)
{
    if (tab < 0 || tab >= GetTabsNum())
        return FALSE;
    m_active = tab;
    if (IsWindow())
        Invalidate();
    return TRUE;
}

BOOL CBCGPTabWnd::SetTabBkColor(int tab, COLORREF colour)
{
    if (tab < 0 || tab >= GetTabsNum())
        return FALSE;
    m_tabs[size_t(tab)].bk = colour;
    return TRUE;
}

BOOL CBCGPTabWnd::SetTabTextColor(int tab, COLORREF colour)
{
    if (tab < 0 || tab >= GetTabsNum())
        return FALSE;
    m_tabs[size_t(tab)].text = colour;
    return TRUE;
}

void CBCGPTabWnd::SetImageList(HIMAGELIST list)
{
    m_hImageList = list;
    if (IsWindow())
        Invalidate();
}

BOOL CBCGPTabWnd::SetTabIcon(int tab, int image)
{
    if (tab < 0 || tab >= GetTabsNum())
        return FALSE;
    m_tabs[size_t(tab)].icon = image;
    return TRUE;
}

// A stored icon of -2 means the image with the tab's own index, so tab 3 then shows image 3. A
// negative result makes the callers leave the icon out.
int CBCGPTabWnd::GetTabIcon(int tab) const
{
    if (tab < 0 || tab >= GetTabsNum())
        return -1;
    const int icon = m_tabs[size_t(tab)].icon;
    return icon == -2 ? tab : icon;
}

// The first colour that is set wins: the active tab's colour, the tab's own, the automatic
// palette, then the bar face. COLORREF(-1) marks a colour as not set. The palette repeats, so with
// 7 entries tab 9 takes entry 2. An index without a tab yields the bar face, which lets the sheet
// ask before it has tabs.
COLORREF CBCGPTabWnd::GetTabBkColor(int tab) const
{
    if (tab < 0 || tab >= GetTabsNum())
        return globalData.clrBarFace;
    if (tab == m_active && m_activeColor != COLORREF(-1))
        return m_activeColor;
    if (m_tabs[size_t(tab)].bk != COLORREF(-1))
        return m_tabs[size_t(tab)].bk;
    if (m_bAutoColor && !m_autoColors.empty())
        return m_autoColors[size_t(tab) % m_autoColors.size()];
    return globalData.clrBarFace;
}

// Positions are not stored: the widths of all tabs up to this one are measured and added up.
// Painting and hit testing both call this, so they agree on where a tab is. With text widths of 30
// and 70 and no icons, the tabs are 60 and 90 wide, and the second spans 60 to 150.
CRect CBCGPTabWnd::GetTabRect(int tab) const
{
    if (tab < 0 || tab >= GetTabsNum() || !IsWindow())
        return CRect();
    // Tabs share the width, each as wide as its label needs (at least 60 pixels).
    CClientDC dc(const_cast<CBCGPTabWnd*>(this));
    // The text has to be measured in the font OnPaint draws with, or labels would not fit their
    // tabs.
    CFont* old = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
    const CImageList* icons = CImageList::FromHandle(m_hImageList);
    int x = 0;
    CRect r;
    for (int i = 0; i <= tab; ++i)
    {
        int width = std::max(60, int(dc.GetTextExtent(m_tabs[size_t(i)].label).cx) + 20);
        // Room for the image is added only when the index exists in the list, the same test
        // OnPaint makes before drawing it.
        if (icons && GetTabIcon(i) >= 0 && GetTabIcon(i) < icons->GetImageCount())
            width += icons->GetImageSize().cx + 4;
        r = CRect(x, 0, x + width, m_nTabsHeight);
        x += width;
    }
    if (old)
        dc.SelectObject(old);
    return r;
}

int CBCGPTabWnd::GetTabFromPoint(CPoint p) const
{
    for (int i = 0; i < GetTabsNum(); ++i)
        if (GetTabRect(i).PtInRect(p))
            return i;
    return -1;
}

void CBCGPTabWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBCGPVisualManager::GetInstance()->OnEraseTabsArea(&dc, client, this);
    CFont* old = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < GetTabsNum(); ++i)
    {
        CRect r = GetTabRect(i);
        // Inactive tabs start two pixels lower, so the active one stands out. Hit testing still
        // uses the full height.
        if (i != m_active)
            r.top += 2;
        dc.FillSolidRect(&r, GetTabBkColor(i));
        dc.Draw3dRect(&r, globalData.clrBarHilite, globalData.clrBarShadow);
        // The visual manager's colour is only the default: the active text colour overrides it on
        // the active tab, and failing that the tab's own colour does.
        COLORREF text = CBCGPVisualManager::GetInstance()->GetTabTextColor(this, i, i == m_active);
        if (i == m_active && m_activeTextColor != COLORREF(-1))
            text = m_activeTextColor;
        else if (m_tabs[size_t(i)].text != COLORREF(-1))
            text = m_tabs[size_t(i)].text;
        dc.SetTextColor(text);
        CRect label(r);
        if (const CImageList* icons = CImageList::FromHandle(m_hImageList);
            icons && GetTabIcon(i) >= 0 && GetTabIcon(i) < icons->GetImageCount())
        {
            const CSize size = icons->GetImageSize();
            icons->Draw(&dc, GetTabIcon(i), CPoint(r.left + 6, r.top + (r.Height() - size.cy) / 2));
            label.left += size.cx + 4;
        }
        dc.DrawText(m_tabs[size_t(i)].label.c_str(), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (old)
        dc.SelectObject(old);
}

// Inside a sheet the click is only a request, because the current page may refuse to be left; the
// sheet moves the selection itself if the change goes through. Under any other parent the strip
// selects the tab directly.
void CBCGPTabWnd::OnLButtonDown(UINT, CPoint p)
{
    const int tab = GetTabFromPoint(p);
    if (tab < 0 || tab == m_active)
        return;
    if (auto* sheet = dynamic_cast<CBCGPPropertySheet*>(GetParent()))
        sheet->SetActivePage(tab);
    else
        SetActiveTab(tab);
}

// --- pages

CBCGPPropertyPage::CBCGPPropertyPage(UINT templateId, UINT captionId)
    : CBCGPDialog(templateId, nullptr), m_nCaptionId(captionId)
{
}

// A string resource takes precedence over the caption in the dialog template. With neither, the
// caption is empty.
CString CBCGPPropertyPage::GetCaption() const
{
    if (m_nCaptionId)
        return LoadStringResource(m_nCaptionId);
    const DIALOG_TEMPLATE* t = FindDialogTemplate(GetTemplateId());
    return t ? CString(t->caption) : CString();
}

// --- the sheet

BEGIN_MESSAGE_MAP(CBCGPPropertySheet, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CBCGPPropertySheet::CBCGPPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : m_initialPage(selectPage), m_strCaption(caption ? caption : u"")
{
    // Records the owner only; the window's parent is given later, to Create.
    m_pOwner = parent;
}

CBCGPPropertySheet::~CBCGPPropertySheet()
{
    // The pages' windows are children of the sheet; end them while their objects still exist.
    if (IsWindow())
        DestroyWindow();
}

void CBCGPPropertySheet::SetLook(PropSheetLook look, int navControlWidth)
{
    m_look = look;
    m_navWidth = navControlWidth;
}

// Null and already added pages are ignored. The sheet keeps the bare pointer and its destructor
// deletes no page, so ownership stays with the caller. The tab is added here only if the strip
// exists; otherwise OnInitDialog adds it from m_pages.
void CBCGPPropertySheet::AddPage(CBCGPPropertyPage* page)
{
    if (!page || GetPageIndex(page) >= 0)
        return;
    page->m_pSheet = this;
    m_pages.push_back(page);
    if (m_wndTab.IsWindow())
        m_wndTab.AddTab(page->GetCaption());
}

CBCGPPropertyPage* CBCGPPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[size_t(index)] : nullptr;
}

int CBCGPPropertySheet::GetPageIndex(const CBCGPPropertyPage* page) const
{
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

// A style of -1 selects the default child style. The sheet fills the parent's client area, and the
// call fails without a parent or when the window already exists.
BOOL CBCGPPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle)
{
    if (style == DWORD(-1))
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (!parent || IsWindow())
        return FALSE;
    CRect rc;
    parent->GetClientRect(&rc);
    if (!CreateEx(exStyle, u"BCGPPropertySheet", m_strCaption.c_str(), style, rc, parent, 0))
        return FALSE;
    return OnInitDialog();
}

BOOL CBCGPPropertySheet::OnInitDialog()
{
    if (!m_wndTab.IsWindow())
    {
        CRect rc;
        GetClientRect(&rc);
        if (!m_wndTab.Create(CRect(0, 0, rc.Width(), m_wndTab.GetTabsHeight()), this, 1))
            return FALSE;
        m_wndTab.SetFont(GetFont(), FALSE);
        for (CBCGPPropertyPage* page : m_pages)
            m_wndTab.AddTab(page->GetCaption());
    }
    // An initial page beyond the end falls back to the last one: with 3 pages, a request for 9
    // opens page 2. Checking the count first keeps the subtraction from wrapping when there are
    // none.
    if (GetPageCount() > 0)
        SetActivePage(int(std::min<UINT>(m_initialPage, UINT(GetPageCount() - 1))));
    return TRUE;
}

BOOL CBCGPPropertySheet::SetActivePage(int index)
{
    CBCGPPropertyPage* next = GetPage(index);
    if (!next || !IsWindow())
        return FALSE;
    CBCGPPropertyPage* current = GetActivePage();
    if (current && current != next)
    {
        // The current page can veto the change here, before anything has been altered. Activating
        // the page that is already current skips this question.
        if (current->IsWindow() && !current->OnKillActive())
            return FALSE;
    }
    if (!next->IsWindow())
    {
        if (!next->Create(next->GetTemplateId(), this))
            return FALSE;
        // A dialog template may describe a captioned popup; inside the sheet the page has to be a
        // plain child.
        next->ModifyStyle(WS_POPUP | WS_CAPTION, WS_CHILD);
    }
    // Set before AdjustLayout, which sizes whichever page is active at that moment.
    m_active = index;
    AdjustLayout();
    if (!next->OnSetActive())
        return FALSE;
    next->ShowWindow(SW_SHOW);
    if (current && current != next && current->IsWindow())
        current->ShowWindow(SW_HIDE);
    m_wndTab.SetActiveTab(index);
    return TRUE;
}

// Leaves a one-pixel margin around the page for the frame drawn in OnPaint. With a client area of
// 300 by 200 and tabs 24 high, the page is placed at (1, 25) with a size of 298 by 174. Very small
// windows give a size of zero instead of a negative one.
void CBCGPPropertySheet::AdjustLayout()
{
    if (!IsWindow())
        return;
    CRect rc;
    GetClientRect(&rc);
    const int tabs = m_wndTab.GetTabsHeight();
    if (m_wndTab.IsWindow())
        m_wndTab.MoveWindow(0, 0, rc.Width(), tabs);
    if (CBCGPPropertyPage* page = GetActivePage(); page && page->IsWindow())
        page->MoveWindow(1, tabs + 1, std::max(0, rc.Width() - 2), std::max(0, rc.Height() - tabs - 2));
}

void CBCGPPropertySheet::OnSize(UINT, int, int)
{
    AdjustLayout();
}

void CBCGPPropertySheet::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // The active tab's colour fills the background, so the tab and the area around the page look
    // like one surface.
    dc.FillSolidRect(&rc, m_wndTab.GetTabBkColor(m_active));
    rc.top += m_wndTab.GetTabsHeight();
    dc.Draw3dRect(&rc, globalData.clrBarShadow, globalData.clrBarShadow);
}
