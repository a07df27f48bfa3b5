/*
 * Maps view ids onto splitter panes and keeps the count of rows in use. ShowView either reuses a
 * live view or goes through ShowViewInPane, which empties the pane, creates the window and its
 * controller and records both; the two ways end in ShowExistingView, which gives the window the
 * pane's control id. HideRow and ShowRow close and reopen gaps in m_pRowInfo. CreateStatic has to
 * run first, since it sizes the row tables.
 */
#include "pages/framework/ext_splitter.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"

BEGIN_MESSAGE_MAP(CExtSplitter, CBCGPSplitterWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CExtSplitter::CExtSplitter() = default;
CExtSplitter::~CExtSplitter() = default;

BOOL CExtSplitter::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id)
{
    if (!CBCGPSplitterWnd::CreateStatic(parent, rows, cols, style, id))
        return FALSE;
    // A splitter nested in a pane of another one takes a column of it; its
    // own rows and columns come into use as views are created.
    if (id != AFX_IDW_PANE_FIRST)
    {
        if (auto* outer = dynamic_cast<CExtSplitter*>(parent))
            ++outer->m_nCols;
    }
    // The kit's CreateStatic has just set both counts to the full grid, so they are zeroed after
    // it; CreateView then counts up from nothing.
    m_nRows = 0;
    m_nCols = 0;
    m_shownRows.clear();
    m_hiddenRows.clear();
    m_shownColumns.clear();
    m_hiddenColumns.clear();
    for (int r = 0; r < m_nMaxRows; ++r)
        m_shownRows.push_back(r);
    for (int c = 0; c < m_nMaxCols; ++c)
        m_shownColumns.push_back(c);
    // Indexed by a row's fixed number, not by its place among the shown rows, hence the full size.
    m_savedRowInfo.assign(size_t(m_nMaxRows), CRowColInfo());
    m_savedColumnInfo.assign(size_t(m_nMaxCols), CRowColInfo());
    return TRUE;
}

BOOL CExtSplitter::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize,
                              CCreateContext* context)
{
    if (row < 0 || col < 0 || row >= m_nMaxRows || col >= m_nMaxCols)
        return FALSE;
    // The first row brings the first column with it: in an empty 2x1 grid, view (0, 0) makes 1 row
    // and 1 column, and view (1, 0) then makes 2 rows. The column test below mirrors this.
    if (row == m_nRows)
    {
        if (m_nRows++ == 0)
            ++m_nCols;
    }
    if (col == m_nCols)
    {
        if (m_nCols++ == 0)
            ++m_nRows;
    }
    return CBCGPSplitterWnd::CreateView(row, col, viewClass, initialSize, context);
}

int CExtSplitter::HidePaneView(int row, int col)
{
    auto it = m_paneViews.find(PANE(row, col));
    if (it == m_paneViews.end())
        return -1;
    const int viewId = it->second;
    if (CWnd* wnd = GetViewById(viewId))
    {
        // The kit finds a pane's window by its control id, so a hidden view has to give the id up
        // before another view can take the pane.
        wnd->SetDlgCtrlID(0);
        wnd->ShowWindow(SW_HIDE);
    }
    m_paneViews.erase(it);
    return viewId;
}

void CExtSplitter::ShowExistingView(int row, int col, int viewId)
{
    CWnd* wnd = GetViewById(viewId);
    if (wnd == nullptr)
        return;
    auto shown = m_paneViews.find(PANE(row, col));
    if (shown != m_paneViews.end() && shown->second != viewId)
        HidePaneView(row, col);
    // A view shown elsewhere leaves that pane.
    for (auto it = m_paneViews.begin(); it != m_paneViews.end();)
    {
        if (it->second == viewId && it->first != PANE(row, col))
            it = m_paneViews.erase(it);
        else
            ++it;
    }
    m_paneViews[PANE(row, col)] = viewId;
    wnd->SetDlgCtrlID(IdFromRowCol(row, col));
    wnd->ShowWindow(SW_SHOW);
}

CWnd* CExtSplitter::ShowViewInPane(int row, int col, int viewId, CRuntimeClass* viewClass,
                                   CCreateContext* context, bool sendInitialUpdate)
{
    // The pane is emptied first because the kit refuses to create a view where a window already
    // has the pane's id. previous is -1 when nothing was shown, and then a failure has nothing to
    // restore.
    const int previous = HidePaneView(row, col);
    if (!CreateView(row, col, viewClass, CSize(0, 0), context))
    {
        if (previous >= 0)
            ShowExistingView(row, col, previous);
        return nullptr;
    }
    CWnd* wnd = GetPane(row, col);
    if (wnd == nullptr)
        return nullptr;
    // The controller is built before WM_INITIALUPDATE is sent, so it exists when the view handles
    // that message. The window is recorded before ShowExistingView, which looks it up by id and
    // does nothing for an unknown one.
    CreatePageControl(viewId, wnd);
    m_viewPanes[viewId] = PANE(row, col);
    m_viewWindows[viewId] = VIEW_WINDOW{wnd, wnd->LifeToken()};
    ShowExistingView(row, col, viewId);
    if (sendInitialUpdate)
        wnd->SendMessage(WM_INITIALUPDATE);
    return wnd;
}

bool CExtSplitter::ShowView(int row, int col, int viewId, CRuntimeClass* viewClass, bool sendInitialUpdate)
{
    // Also taken when the view's window has been destroyed: the view is created again and its old
    // entries are overwritten.
    if (GetViewById(viewId) == nullptr)
    {
        CCreateContext context;
        context.m_pNewViewClass = viewClass;
        return ShowViewInPane(row, col, viewId, viewClass, &context, sendInitialUpdate) != nullptr;
    }
    if (m_viewPanes.find(viewId) == m_viewPanes.end())
    {
        ASSERT_AS(false, "0");
        return false;
    }
    ShowExistingView(row, col, viewId);
    return true;
}

CFrameWnd* CExtSplitter::GetFrame() const
{
    for (CWnd* wnd = GetParent(); wnd != nullptr; wnd = wnd->GetParent())
    {
        if (auto* frame = dynamic_cast<CFrameWnd*>(wnd))
            return frame;
    }
    return nullptr;
}

bool CExtSplitter::CreatePaneView(int row, int col, int viewId, CRuntimeClass* viewClass, int size,
                                  int sizeKind)
{
    if (row < 0 || col < 0 || row >= m_nMaxRows || col >= m_nMaxCols)
        return false;
    CFrameWnd* frame = GetFrame();
    // Read before ShowView replaces the pane's view. The new view is activated only if the frame
    // had no active view or the active one was in this pane, so focus in another pane stays there.
    CWnd* before = GetPaneView(row, col, nullptr);
    const bool keepActive =
        frame != nullptr && (frame->GetActiveView() == nullptr || frame->GetActiveView() == before);
    if (!ShowView(row, col, viewId, viewClass, true))
        return false;
    CRect client;
    GetClientRect(&client);
    SetRowInfo(row, client.Height(), 30);
    if (keepActive)
    {
        if (auto* view = dynamic_cast<CView*>(GetPaneView(row, col, nullptr)))
            frame->SetActiveView(view, TRUE);
    }
    return true;
}

CWnd* CExtSplitter::GetViewById(int viewId) const
{
    auto it = m_viewWindows.find(viewId);
    if (it == m_viewWindows.end() || it->second.alive.expired())
        return nullptr;
    return it->second.wnd;
}

// viewId is left untouched when the pane is empty or its view's window is gone.
CWnd* CExtSplitter::GetPaneView(int row, int col, int* viewId) const
{
    auto it = m_paneViews.find(PANE(row, col));
    if (it == m_paneViews.end())
        return nullptr;
    CWnd* wnd = GetViewById(it->second);
    if (wnd != nullptr && viewId != nullptr)
        *viewId = it->second;
    return wnd;
}

void CExtSplitter::HideRow(int row)
{
    if (!ASSERT_AS(row < m_nMaxRows, "rowHide < m_nMaxRows") || row < 0)
        return;
    auto shown = std::find(m_shownRows.begin(), m_shownRows.end(), row);
    if (shown == m_shownRows.end())
        return;
    // The last row in use stays: a splitter without rows has nothing to lay out.
    if (!ASSERT_AS(m_nRows > 1, "m_nRows > 1"))
        return;
    const int display = int(std::distance(m_shownRows.begin(), shown));

    int activeRow = -1, activeCol = -1;
    if (GetActivePane(&activeRow, &activeCol) != nullptr && activeRow == display)
    {
        const int next = display + 1 < m_nRows ? display + 1 : 0;
        SetActivePane(next, activeCol);
    }

    m_shownRows.erase(shown);
    m_hiddenRows.push_back(row);
    --m_nRows;
    // m_pRowInfo follows the shown order, m_savedRowInfo the fixed row number. Hiding row 1 of 0,
    // 1, 2 saves entry 1 and then moves entry 2 into it; saving after the shift would store row
    // 2's size.
    m_savedRowInfo[size_t(row)] = m_pRowInfo[display];
    for (int i = display; i < m_nRows; ++i)
        m_pRowInfo[i] = m_pRowInfo[i + 1];
    // The row's views leave the screen with it.
    for (int c = 0; c < m_nMaxCols; ++c)
    {
        if (CWnd* pane = GetPane(row, c))
            pane->ShowWindow(SW_HIDE);
    }
}

void CExtSplitter::ShowRow(int row)
{
    if (m_hiddenRows.empty())
        return;
    auto hidden = std::find(m_hiddenRows.begin(), m_hiddenRows.end(), row);
    if (hidden == m_hiddenRows.end())
        return;
    // The place is the number of shown rows with a lower number: with 0 and 2 shown, row 1 returns
    // at place 1. The shift below runs from the end, so entry 1 reaches 2 before the saved size
    // overwrites it.
    const int display =
        int(std::count_if(m_shownRows.begin(), m_shownRows.end(), [&](int r) { return r < row; }));
    ++m_nRows;
    m_shownRows.insert(std::upper_bound(m_shownRows.begin(), m_shownRows.end(), row), row);
    m_hiddenRows.erase(hidden);
    for (int i = m_nRows - 1; i > display; --i)
        m_pRowInfo[i] = m_pRowInfo[i - 1];
    m_pRowInfo[display] = m_savedRowInfo[size_t(row)];
    for (int c = 0; c < m_nMaxCols; ++c)
    {
        if (CWnd* pane = GetPane(row, c))
            pane->ShowWindow(SW_SHOW);
    }
}

void CExtSplitter::OnLButtonDown(UINT flags, CPoint p)
{
    // Locked: no drag starts.
    if (m_locked)
        return;
    CBCGPSplitterWnd::OnLButtonDown(flags, p);
}

void CExtSplitter::OnMouseMove(UINT flags, CPoint p)
{
    // Locked: the default processing, so no sizing cursor shows.
    if (m_locked)
    {
        CWnd::OnMouseMove(flags, p);
        return;
    }
    CBCGPSplitterWnd::OnMouseMove(flags, p);
}
