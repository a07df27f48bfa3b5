/*
 * Keeps a table of page view classes with the functions that start their controllers, and supplies
 * a placeholder view for a valid id that has no entry. RegisterPageView fills the table;
 * GetPageViewClass picks the class for a new view, and CreatePageControl then attaches a
 * controller to that view. View 3 has two variants, chosen by a configuration value that both
 * steps read. A placeholder gets its name, then its controller, then a drain timer that feeds the
 * controller until the window is destroyed.
 */
#include "pages/framework/page_factory.h"

#include <vector>

#include "pages/framework/ext_splitter.h"
#include "pages/framework/page_control.h"
#include "shell/main_app_control.h"

IMPLEMENT_DYNCREATE(CNotAvailableView, CView)

BEGIN_MESSAGE_MAP(CNotAvailableView, CView)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace
{
struct PAGE_ENTRY
{
    int viewId;
    bool showPackages;
    CRuntimeClass* viewClass;
    PAGE_CONTROL_MAKER maker;
};
// Built on the first call, so a registration made from another static initialiser still finds a
// live table. A pointer from FindPage holds only until the next new entry, since push_back may
// move the elements.
std::vector<PAGE_ENTRY>& Pages()
{
    static std::vector<PAGE_ENTRY> pages;
    return pages;
}
const PAGE_ENTRY* FindPage(int viewId, bool showPackages)
{
    for (const PAGE_ENTRY& entry : Pages())
    {
        // The flag counts for view 3 alone: id 4 matches whatever showPackages says, while id 3
        // with false passes over an entry registered with true.
        if (entry.viewId == viewId && (viewId != PAGE_VIEW_UPDATES || entry.showPackages == showPackages))
            return &entry;
    }
    return nullptr;
}
} // namespace

void RegisterPageView(int viewId, bool showPackages, CRuntimeClass* viewClass, PAGE_CONTROL_MAKER maker)
{
    for (PAGE_ENTRY& entry : Pages())
    {
        if (entry.viewId == viewId && entry.showPackages == showPackages)
        {
            entry = {viewId, showPackages, viewClass, maker};
            return;
        }
    }
    Pages().push_back({viewId, showPackages, viewClass, maker});
}

bool PageShowsPackages()
{
    return CMainAppControl::GetConfigBool("design", "installer1_showpackages", true);
}

CRuntimeClass* GetPageViewClass(int viewId)
{
    if (viewId < PAGE_VIEW_HOME || viewId > PAGE_VIEW_SIDEBAR)
        return nullptr;
    // A page not registered by its library is the stand-in.
    const PAGE_ENTRY* page = FindPage(viewId, viewId == PAGE_VIEW_UPDATES && PageShowsPackages());
    return page != nullptr ? page->viewClass : RUNTIME_CLASS(CNotAvailableView);
}

std::u16string GetPageName(int viewId, bool showPackages)
{
    switch (viewId)
    {
    case PAGE_VIEW_HOME:
        return u"Home";
    case PAGE_VIEW_CATALOGUE:
        return u"Catalogue";
    case PAGE_VIEW_UPDATES:
        return showPackages ? u"Updates" : u"Device contents";
    case PAGE_VIEW_BACKUP:
        return u"Backup";
    case PAGE_VIEW_TRANSFER:
        return u"Transfer";
    case PAGE_VIEW_SETTINGS:
        return u"Settings";
    case PAGE_VIEW_EXTRAS:
        return u"Extras";
    case PAGE_VIEW_SIDEBAR:
        return u"Side bar";
    default:
        return u"";
    }
}

void CExtSplitter::CreatePageControl(int viewId, CWnd* view)
{
    if (viewId < PAGE_VIEW_HOME || viewId > PAGE_VIEW_SIDEBAR || view == nullptr)
        return;
    // View 3 is decided once here, for the view and its controller alike.
    const bool showPackages = viewId == PAGE_VIEW_UPDATES && PageShowsPackages();
    if (auto* standIn = dynamic_cast<CNotAvailableView*>(view))
    {
        standIn->SetPage(viewId, GetPageName(viewId, showPackages));
        new CPageControl(standIn); // attaches itself; the view owns it
        // StartControl returns at once when no controller is attached, so the controller has to be
        // made before this call.
        standIn->StartControl();
        return;
    }
    // The configuration may have changed since the view was made, and the entry found is then the
    // other variant's. The IsKindOf test keeps its maker from getting a view of the wrong class.
    if (const PAGE_ENTRY* page = FindPage(viewId, showPackages);
        page != nullptr && page->maker != nullptr && view->IsKindOf(page->viewClass))
    {
        page->maker(view);
        return;
    }
    // A view of a page this build does not know: it gets no controller.
    ASSERT_AS(false, "0");
}

void CNotAvailableView::SetPage(int viewId, std::u16string name)
{
    m_pageId = viewId;
    m_name = std::move(name);
    if (IsWindow())
        Invalidate();
}

void CNotAvailableView::StartControl()
{
    IControls* control = GetControl();
    if (control == nullptr)
        return;
    SetTimer(int(kDrainTimer), 200);
    control->RegisterItemIDs();
    control->OnDrainStarted();
    control->OnViewCreated();
}

int CNotAvailableView::GetControlId(int index)
{
    ASSERT_AS(false, "0");
    return -1;
}

void CNotAvailableView::OnDraw(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(245, 245, 245));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(60, 60, 60));
    CRect title = client;
    title.bottom = client.top + client.Height() / 2;
    // DT_BOTTOM works only together with DT_SINGLELINE. In a client 300 high the name sits on the
    // line at 150 and the notice starts at 158.
    dc->DrawText(m_name.c_str(), int(m_name.size()), &title, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    CRect line = client;
    line.top = title.bottom + 8;
    const std::u16string notice = GetNotice();
    dc->DrawText(notice.c_str(), int(notice.size()), &line, DT_CENTER | DT_TOP | DT_WORDBREAK);
}

void CNotAvailableView::OnTimer(UINT_PTR id)
{
    if (id == kDrainTimer && GetControl() != nullptr)
    {
        GetControl()->ProcessEvents();
        return;
    }
    CView::OnTimer(id);
}

void CNotAvailableView::OnDestroy()
{
    // Qualified because the KillTimer(int) of this class hides the base one that takes a UINT_PTR.
    CWnd::KillTimer(kDrainTimer);
    CView::OnDestroy();
}
