/*
 * Switches the main views inside the panes of a splitter and does the bookkeeping that goes with a
 * switch. SwitchToView finds the shown view through the document's view list, takes the splitter
 * that holds it, and shows or creates the wanted view there. The current id, the mode and the
 * controller's connected flag are updated together, so that a repeated request can be recognised
 * and skipped. A second path opens the device contents in row 1 next to the catalog in row 0,
 * driven by m_contentViewFlag. That flag is written to the registry when it is toggled and again
 * when the manager is destroyed.
 */
#include "shell/view_manager.h"

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/profiler.h"
#include "baselib/lumcore/autogcom.h"
#include "pages/framework/ext_splitter.h"
#include "pages/framework/page_factory.h"
#include "pages/framework/page_view_base.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "shell/main_doc.h"

namespace
{
// The size kind of CExtSplitter::CreatePaneView: percent of the pane.
constexpr int kSizePercent = 1;

// False when there is no registry object or the read fails; the caller then stays with its own
// default.
bool ReadValue(const char16_t* name, DWORD& value)
{
    AUTOGCOM<IREGISTRY> registry;
    return registry && registry->GetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, &value);
}

void WriteValue(const char16_t* name, DWORD value)
{
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->SetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, value);
}

// The search starts at wnd itself, so a frame passed in is returned as it is; otherwise the
// parents are climbed until one is a frame.
CFrameWnd* FrameOf(CWnd* wnd)
{
    for (; wnd != nullptr; wnd = wnd->GetParent())
    {
        if (auto* frame = dynamic_cast<CFrameWnd*>(wnd))
            return frame;
    }
    return nullptr;
}
} // namespace

CViewManager::CViewManager(CMainDoc* doc) : m_pDoc(doc), m_pView3Class(GetPageViewClass(VIEW_DEVICE_CONTENTS))
{
}

CViewManager::~CViewManager()
{
    SaveState();
}

// Only the direct parent counts: a view held by another kind of window gives null, and
// SwitchToView then refuses to switch.
CExtSplitter* CViewManager::HoldingSplitter(CWnd* view)
{
    return view != nullptr ? dynamic_cast<CExtSplitter*>(view->GetParent()) : nullptr;
}

CWnd* CViewManager::FindView(const CRuntimeClass* viewClass) const
{
    if (m_pDoc == nullptr || viewClass == nullptr)
        return nullptr;
    POSITION pos = m_pDoc->GetFirstViewPosition();
    while (pos != nullptr)
    {
        CView* view = m_pDoc->GetNextView(pos);
        if (view != nullptr && view->IsKindOf(viewClass))
            return view;
    }
    return nullptr;
}

CWnd* CViewManager::FindViewById(int viewId) const
{
    // Pages not built yet share one stand-in class, so the class alone does
    // not tell the views apart: the splitter that holds a view knows its id.
    if (m_pDoc == nullptr)
        return nullptr;
    POSITION pos = m_pDoc->GetFirstViewPosition();
    while (pos != nullptr)
    {
        CView* view = m_pDoc->GetNextView(pos);
        if (CExtSplitter* splitter = HoldingSplitter(view))
        {
            // The id must lead back to this very view. Siblings share the splitter, so without the
            // comparison the first of them met would be returned.
            if (splitter->GetViewById(viewId) == view)
                return view;
        }
    }
    return nullptr;
}

// The list is not cleared first, so calls for several classes can gather into one list.
void CViewManager::CollectViews(const CRuntimeClass* viewClass, std::list<CWnd*>& views) const
{
    if (m_pDoc == nullptr || viewClass == nullptr)
        return;
    POSITION pos = m_pDoc->GetFirstViewPosition();
    while (pos != nullptr)
    {
        CView* view = m_pDoc->GetNextView(pos);
        if (view != nullptr && view->IsKindOf(viewClass))
            views.push_back(view);
    }
}

// Follows m_currentViewId, so SwitchToView calls it once before and once after changing that id to
// get the old and the new view.
CWnd* CViewManager::GetCurrentView() const
{
    if (m_currentViewId < VIEW_HOME || m_currentViewId > VIEW_EXTRAS)
        return nullptr;
    return FindViewById(m_currentViewId);
}

void CViewManager::MarkPage(int viewId) const
{
    if (viewId < VIEW_HOME || viewId > VIEW_EXTRAS)
        return;
    if (auto* sideBar = dynamic_cast<CPageViewBase*>(FindViewById(VIEW_SIDEBAR)))
        sideBar->GetViewPart().SetMode(0, viewId);
}

bool CViewManager::ShowInPane(CExtSplitter& splitter, int row, int viewId, bool activate)
{
    // The device contents take the class chosen in the constructor. The cast only drops const,
    // because a create context holds a non-const class pointer.
    CRuntimeClass* viewClass =
        viewId == VIEW_DEVICE_CONTENTS ? const_cast<CRuntimeClass*>(m_pView3Class) : GetPageViewClass(viewId);
    bool shown = false;
    if (splitter.GetViewById(viewId) == nullptr)
    {
        // Created with the document, so that the document's view list finds it.
        CCreateContext context;
        context.m_pNewViewClass = viewClass;
        context.m_pCurrentDoc = m_pDoc;
        context.m_pCurrentFrame = FrameOf(&splitter);
        shown = splitter.ShowViewInPane(row, 0, viewId, viewClass, &context, true) != nullptr;
    }
    else
    {
        shown = splitter.ShowView(row, 0, viewId, viewClass, false);
    }
    // Activation comes after showing, because on first use the splitter has no view under this id
    // until then.
    if (shown && activate)
    {
        if (CFrameWnd* frame = FrameOf(&splitter))
            frame->SetActiveView(dynamic_cast<CView*>(splitter.GetViewById(viewId)), TRUE);
    }
    return shown;
}

int CViewManager::SwitchToView(int viewId, bool deviceConnected, int mode, bool force)
{
    if (viewId == VIEW_KEEP_CURRENT)
        viewId = m_currentViewId;
    if (mode == VIEWMODE_KEEP)
        mode = m_currentMode;
    ProfilerScope scope("CViewManager::SwitchToView");

    // Without a controller the device counts as not connected.
    const bool controllerConnected = g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
    // View, mode and device state must all match for a skip: a request for the same view and mode
    // with deviceConnected true goes through while the controller still says false.
    if (!force && viewId == m_currentViewId && mode == m_currentMode &&
        deviceConnected == controllerConnected)
        return 0;

    // Must be read before m_currentViewId changes. The switch takes place in this view's splitter,
    // so without the view there is nowhere to switch.
    CWnd* before = GetCurrentView();
    CExtSplitter* splitter = HoldingSplitter(before);
    if (before == nullptr || splitter == nullptr)
    {
        ASSERT_AS(false, "0");
        return 0;
    }
    // Painting is held back while rows and panes change. Every path from here must reach
    // SetRedraw(TRUE) below, or the splitter would stay unpainted.
    splitter->SetRedraw(FALSE);
    m_requestedViewId = viewId;
    if (viewId >= VIEW_HOME && viewId <= VIEW_EXTRAS)
    {
        // Locked while the transfer view shows, unlocked by a switch to another of the views 1 to
        // 7.
        splitter->SetLocked(viewId == VIEW_TRANSFER);
        splitter->ShowRow(0);
        splitter->HideRow(1);
        if (viewId == VIEW_CATALOG)
        {
            // Created without activation, since the pane is first set to 100 percent and the
            // catalog is activated after that.
            if (splitter->GetViewById(VIEW_CATALOG) == nullptr)
                ShowInPane(*splitter, 0, VIEW_CATALOG, false);
            splitter->CreatePaneView(0, 0, VIEW_CATALOG, GetPageViewClass(VIEW_CATALOG), 100, kSizePercent);
            if (CFrameWnd* frame = FrameOf(splitter))
                frame->SetActiveView(dynamic_cast<CView*>(splitter->GetViewById(VIEW_CATALOG)), TRUE);
        }
        else
        {
            ShowInPane(*splitter, 0, viewId, true);
        }
    }
    m_currentViewId = viewId;
    m_currentMode = mode;
    MarkPage(viewId);
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetDeviceConnected(deviceConnected);

    splitter->SetRedraw(TRUE);
    splitter->RecalcLayout();
    splitter->Invalidate(TRUE);

    CWnd* now = GetCurrentView();
    if (now != nullptr && (m_currentViewId == VIEW_HOME || m_currentViewId == VIEW_CATALOG))
    {
        now->RedrawWindow(nullptr, nullptr,
                          RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW |
                              RDW_FRAME);
    }
    else if (now != nullptr)
    {
        if (auto* page = dynamic_cast<CPageViewBase*>(before))
            page->GetViewPart().HideTooltips(false);
        if (auto* page = dynamic_cast<CPageViewBase*>(now))
            page->RefreshPage();
    }
    return 1;
}

BOOL CViewManager::LoadState()
{
    m_mapFilterSet = 1;
    DWORD stored = 0;
    if (ReadValue(u"SplitContentView", stored))
        m_contentViewFlag = int(stored);
    // Every run starts without the split view, whatever was stored.
    m_contentViewFlag = 0;
    return TRUE;
}

BOOL CViewManager::SaveState()
{
    ProfilerScope scope("CViewManager::SaveState");
    WriteValue(u"MapFilterSet", DWORD(m_mapFilterSet));
    WriteValue(u"SplitContentView", DWORD(m_contentViewFlag));
    return TRUE;
}

// The extras view is not kept without a device; home takes its place. As force is false, the call
// does nothing when view, mode and device state already agree.
void CViewManager::ReshowForNoDevice()
{
    const int viewId = m_currentViewId == VIEW_EXTRAS ? VIEW_HOME : m_currentViewId;
    SwitchToView(viewId, false, m_currentMode, false);
}

void CViewManager::ReshowForDevice()
{
    SwitchToView(m_currentViewId, true, m_currentMode, false);
}

void CViewManager::SetContentViewType(unsigned char type)
{
    m_contentViewFlag = type;
    WriteValue(u"ContentViewType", type);
}

void CViewManager::ToggleSplitContentView()
{
    // Anything but 0 goes back to 0, so a 2 stored by SetContentViewType becomes 0, not 1.
    m_contentViewFlag = m_contentViewFlag == 0 ? 1 : 0;
    WriteValue(u"SplitContentView", DWORD(m_contentViewFlag));
    ApplySplitContentView();
}

// Needs an existing catalog view, whose splitter is the one rearranged. Flags 0 and 1 change the
// panes; another value only recalculates the layout.
void CViewManager::ApplySplitContentView()
{
    CExtSplitter* splitter = HoldingSplitter(FindViewById(VIEW_CATALOG));
    if (splitter == nullptr)
        return;
    if (m_contentViewFlag == 0)
    {
        // Both views go to row 0, the catalog last, so it is the active one when row 1 is hidden.
        splitter->ShowRow(0);
        ShowInPane(*splitter, 0, VIEW_DEVICE_CONTENTS, true);
        ShowInPane(*splitter, 0, VIEW_CATALOG, true);
        splitter->HideRow(1);
    }
    else if (m_contentViewFlag == 1)
    {
        splitter->ShowRow(0);
        splitter->ShowRow(1);
        ShowInPane(*splitter, 1, VIEW_DEVICE_CONTENTS, true);
    }
    splitter->RecalcLayout();
}
