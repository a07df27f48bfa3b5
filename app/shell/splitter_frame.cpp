/*
 * Builds the frame's nested splitters, fills their panes with views and carries the pane sizes
 * between runs through the registry. CreateFrame makes the window and then calls OnCreateClient,
 * which needs that window and works from the outside in: outer splitter, side bar, inner splitter,
 * main views, sizes. Saving happens once, from OnDestroy or else from the destructor, and only for
 * a frame whose client was completely built.
 */
#include "shell/splitter_frame.h"

#include <algorithm>
#include <climits>

#include "baselib/debugtools/assert.h"
#include "baselib/lumcore/autogcom.h"
#include "pages/framework/page_factory.h"
#include "registry/iregistry.h"
#include "shell/config_keys.h"
#include "shell/main_app_control.h"

IMPLEMENT_DYNCREATE(C3WaySplitterFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(C3WaySplitterFrame, CFrameWnd)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace
{
// A pane size stored under the settings key; a value no window could have
// (above this) is taken as missing.
constexpr DWORD kLargestStoredSize = 32767;

// Leaves size untouched when it returns false. The value is compared unsigned, so 32767 is
// accepted, while 32768 or a stored 0xFFFFFFFF counts as missing.
bool ReadSize(const char16_t* name, int& size)
{
    AUTOGCOM<IREGISTRY> registry;
    DWORD value = 0;
    if (!registry || !registry->GetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, &value))
        return false;
    if (value > kLargestStoredSize)
        return false;
    size = int(value);
    return true;
}

void WriteSize(const char16_t* name, int size)
{
    AUTOGCOM<IREGISTRY> registry;
    // A negative size is stored as 0; cast directly, -1 would become 0xFFFFFFFF and be refused by
    // ReadSize.
    if (registry)
        registry->SetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, DWORD(std::max(size, 0)));
}

CFrameWnd* FrameOf(CWnd* wnd)
{
    // The search starts with wnd itself and climbs the parents; a null wnd gives null.
    for (; wnd != nullptr; wnd = wnd->GetParent())
    {
        if (auto* frame = dynamic_cast<CFrameWnd*>(wnd))
            return frame;
    }
    return nullptr;
}
} // namespace

CWnd* CViewExSplitWnd::GetActivePane(int* row, int* col)
{
    // The base call is made for row and col only; the pane it returns is not used.
    CExtSplitter::GetActivePane(row, col);
    if (CFrameWnd* frame = FrameOf(GetParent()))
    {
        if (CView* view = frame->GetActiveView())
            return view;
    }
    return CWnd::GetFocus();
}

C3WaySplitterFrame::C3WaySplitterFrame() = default;

C3WaySplitterFrame::~C3WaySplitterFrame()
{
    // Covers a frame that OnDestroy has not saved. It must come before DestroyWindow, because the
    // sizes are read from the splitters.
    if (!m_positionsSaved && m_bInitialized)
        SaveSplitterPositions();
    if (IsWindow())
        DestroyWindow();
}

BOOL C3WaySplitterFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // CreateFrame asks for WS_SYSMENU and passes cs.style on to Create after this call, so the bit
    // cleared here never reaches the window.
    cs.style &= ~DWORD(WS_SYSMENU);
    return TRUE;
}

BOOL C3WaySplitterFrame::CreateFrame(CWnd* parent, CCreateContext* context)
{
    CREATESTRUCT cs;
    cs.style = WS_CHILD | WS_VISIBLE | WS_SYSMENU;
    cs.parent = parent;
    CRect area(0, 0, 0, 0);
    if (parent != nullptr)
        parent->GetClientRect(&area);
    cs.cx = area.Width();
    cs.cy = area.Height();
    if (!PreCreateWindow(cs))
        return FALSE;
    if (!Create(nullptr, u"", cs.style, area, parent, 0))
        return FALSE;
    if (!OnCreateClient(&cs, context))
    {
        // m_bInitialized is still 0 here, so destroying a half-built frame does not overwrite the
        // stored sizes.
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

bool C3WaySplitterFrame::CreatePaneView(CExtSplitter& splitter, int row, int col, int viewId,
                                        CCreateContext* context)
{
    // A copy, so the caller's context keeps its own view class and frame while the other fields
    // are passed on to the view.
    CCreateContext viewContext;
    if (context != nullptr)
        viewContext = *context;
    CRuntimeClass* viewClass = GetPageViewClass(viewId);
    viewContext.m_pNewViewClass = viewClass;
    viewContext.m_pCurrentFrame = this;
    return splitter.ShowViewInPane(row, col, viewId, viewClass, &viewContext, false) != nullptr;
}

BOOL C3WaySplitterFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context)
{
    if (!m_wndOuterSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!CreatePaneView(m_wndOuterSplitter, 0, 0, PAGE_VIEW_SIDEBAR, context))
        return FALSE;
    if (ConfigBool("design", "fixed_sidebar"))
        m_wndOuterSplitter.SetLocked(true);
    // The inner splitter is a child of the outer one and takes the id of cell (0, 1); that id is
    // what makes it the right-hand pane.
    if (!m_wndInnerSplitter.CreateStatic(&m_wndOuterSplitter, 2, 1, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                         UINT(m_wndOuterSplitter.IdFromRowCol(0, 1))))
        return FALSE;
    // The settings and updates views share the lower pane and are told apart by their view ids.
    if (!CreatePaneView(m_wndInnerSplitter, 0, 0, PAGE_VIEW_HOME, context) ||
        !CreatePaneView(m_wndInnerSplitter, 1, 0, PAGE_VIEW_SETTINGS, context) ||
        !CreatePaneView(m_wndInnerSplitter, 1, 0, PAGE_VIEW_UPDATES, context))
        return FALSE;
    // The splitters fill the frame before their sizes are applied.
    CRect client;
    GetClientRect(&client);
    m_wndOuterSplitter.MoveWindow(&client);
    RestoreSplitterSizes();
    // The lower row is hidden only after the stored height has been applied to the upper one, so
    // the frame starts with the home view showing.
    m_wndInnerSplitter.HideRow(1);
    m_wndInnerSplitter.RecalcLayout();
    if (auto* home = dynamic_cast<CView*>(m_wndInnerSplitter.GetViewById(PAGE_VIEW_HOME)))
        SetActiveView(home, FALSE);
    // Set last: from here on the sizes are worth saving.
    m_bInitialized = 1;
    return TRUE;
}

BOOL C3WaySplitterFrame::RestoreSplitterSizes()
{
    const int width = ConfigInt("design", "default_sidebar_width");
    m_wndOuterSplitter.SetColumnInfo(0, width, kMinPaneSize);
    m_wndOuterSplitter.RecalcLayout();
    int height = 0;
    // Without a usable stored height the inner splitter keeps the layout it has.
    if (ReadSize(u"SplitterPos1", height))
    {
        m_wndInnerSplitter.SetRowInfo(0, height, kMinPaneSize);
        m_wndInnerSplitter.RecalcLayout();
    }
    return TRUE;
}

BOOL C3WaySplitterFrame::SaveSplitterPositions()
{
    int width = 0, height = 0, minimum = 0;
    m_wndOuterSplitter.GetColumnInfo(0, width, minimum);
    m_wndInnerSplitter.GetRowInfo(0, height, minimum);
    WriteSize(u"SplitterPos0", width);
    WriteSize(u"SplitterPos1", height);
    // Keeps OnDestroy and the destructor from storing again; pane changes made after this call are
    // therefore not saved by them.
    m_positionsSaved = true;
    return TRUE;
}

void C3WaySplitterFrame::ActivateFrame(int)
{
    // A child frame has no normal or minimised state here: it always fills its parent.
    m_showCommand = SW_SHOWMAXIMIZED;
    if (CWnd* parent = GetParent())
    {
        CRect area;
        parent->GetClientRect(&area);
        MoveWindow(&area);
    }
    ShowWindow(SW_SHOW);
}

void C3WaySplitterFrame::OnSize(UINT type, int cx, int cy)
{
    CFrameWnd::OnSize(type, cx, cy);
    // A size message can arrive while the frame is being created, before the outer splitter has a
    // window.
    if (m_wndOuterSplitter.IsWindow())
        m_wndOuterSplitter.MoveWindow(0, 0, cx, cy);
}

void C3WaySplitterFrame::OnDestroy()
{
    // The sizes are read before the base class handles the destruction.
    if (!m_positionsSaved && m_bInitialized)
        SaveSplitterPositions();
    CFrameWnd::OnDestroy();
}
