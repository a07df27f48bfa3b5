/*
 * Divides a window into a grid of panes separated by bars the user can drag. CreateStatic fixes
 * the grid and must come first, CreateView fills its cells, and RecalcLayout then turns the wanted
 * sizes into current ones and moves the panes. The ideal and minimum sizes are input and the
 * current size is the result; hit testing reads the results, while dragging changes an ideal size
 * and lays out again. Panes are not stored but found as child windows by an id computed from row
 * and column.
 */
#include "ui/kit_splitter.h"

#include "ui/kit.h"
#include "ui/qt_interop.h"

#include <QWidget>

#include <algorithm>

IMPLEMENT_DYNAMIC(CBCGPSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CBCGPSplitterWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CBCGPSplitterWnd::CBCGPSplitterWnd() = default;

CBCGPSplitterWnd::~CBCGPSplitterWnd()
{
    delete[] m_pRowInfo;
    delete[] m_pColInfo;
}

BOOL CBCGPSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id)
{
    // The pane ids leave room for 16 columns.
    if (!parent || rows < 1 || cols < 1 || rows > 16 || cols > 16 || IsWindow())
        return FALSE;
    // Frees the arrays left by an earlier call whose window could not be created. The new ones are
    // set up before CreateEx so that a size message during creation finds them ready.
    delete[] m_pRowInfo;
    delete[] m_pColInfo;
    m_nMaxRows = m_nRows = rows;
    m_nMaxCols = m_nCols = cols;
    m_pRowInfo = new CRowColInfo[size_t(rows)];
    m_pColInfo = new CRowColInfo[size_t(cols)];
    CRect rc;
    parent->GetClientRect(&rc);
    if (!CreateEx(0, u"BCGPSplitterWnd", u"", style | WS_CHILD, rc, parent, id))
        return FALSE;
    return TRUE;
}

// Creates the view for one cell with an empty rectangle; it gets its place only at the next
// RecalcLayout. The call makes no layout itself.
BOOL CBCGPSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize,
                                  CCreateContext* context)
{
    if (!IsWindow() || row < 0 || col < 0 || row >= m_nMaxRows || col >= m_nMaxCols || !viewClass)
        return FALSE;
    // Sizes belong to whole rows and columns, so the last view created in a row decides its height
    // and the last in a column its width.
    m_pRowInfo[row].nIdealSize = initialSize.cy;
    m_pColInfo[col].nIdealSize = initialSize.cx;

    // Works on a copy, so the caller's context does not have its view class overwritten.
    CCreateContext local;
    if (context)
        local = *context;
    local.m_pNewViewClass = viewClass;
    CObject* obj = viewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(obj);
    if (!wnd)
    {
        delete obj;
        return FALSE;
    }
    // Taken before Create because a window object may delete itself when creation fails. The token
    // then tells whether there is still an object to delete.
    std::weak_ptr<int> alive = wnd->LifeToken();
    if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this,
                     UINT(IdFromRowCol(row, col)), &local))
    {
        // A view whose window never came up has not ended itself.
        if (!alive.expired())
            delete wnd;
        return FALSE;
    }
    // The first view created becomes the active pane.
    if (m_activeRow < 0)
    {
        m_activeRow = row;
        m_activeCol = col;
    }
    return TRUE;
}

CWnd* CBCGPSplitterWnd::GetPane(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_nMaxRows || col >= m_nMaxCols)
        return nullptr;
    return GetDlgItem(IdFromRowCol(row, col));
}

// A given window takes precedence over the one found at row and column, though the position is
// recorded either way. Without a pane nothing changes.
void CBCGPSplitterWnd::SetActivePane(int row, int col, CWnd* wnd)
{
    CWnd* pane = wnd ? wnd : GetPane(row, col);
    if (!pane)
        return;
    m_activeRow = row;
    m_activeCol = col;
    // A view is activated through its frame, so the frame knows which view is active. Other
    // windows, and views without a frame, simply get the focus.
    if (auto* view = dynamic_cast<CView*>(pane))
    {
        if (CFrameWnd* frame = view->GetParentFrame())
        {
            frame->SetActiveView(view);
            return;
        }
    }
    pane->SetFocus();
}

// Both outputs become -1 when there is no pane at the active position, so callers need not test
// the result first.
CWnd* CBCGPSplitterWnd::GetActivePane(int* row, int* col)
{
    CWnd* pane = GetPane(m_activeRow, m_activeCol);
    if (row)
        *row = pane ? m_activeRow : -1;
    if (col)
        *col = pane ? m_activeCol : -1;
    return pane;
}

namespace
{
// Sizes of the rows (or columns) in use along a length: each takes its ideal size (at least its minimum)
// while room remains; the last takes what remains.
void Distribute(CRowColInfo* info, int count, int length, int bar)
{
    // The bars are taken off first. For a length of 300, bars of 4 and three columns with ideals
    // of 100, 250 and 80, 292 pixels remain: the first gets 100, the second is cut to 192 and the
    // last gets 0. The minimum therefore yields when room runs out, and the last entry's own ideal
    // is not used.
    int left = std::max(0, length - bar * std::max(0, count - 1));
    for (int i = 0; i < count; ++i)
    {
        int size =
            i + 1 == count ? left : std::clamp(std::max(info[i].nIdealSize, info[i].nMinSize), 0, left);
        info[i].nCurSize = size;
        left -= size;
    }
}
} // namespace

// Must be called after panes are created or sizes are set, as those calls only store values. An
// empty cell still takes up its space, so the other panes keep their positions.
void CBCGPSplitterWnd::RecalcLayout()
{
    if (!IsWindow() || !m_pRowInfo || !m_pColInfo)
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(m_cxBorder, m_cyBorder);
    const int rows = std::clamp(m_nRows, 0, m_nMaxRows);
    const int cols = std::clamp(m_nCols, 0, m_nMaxCols);
    Distribute(m_pRowInfo, rows, rc.Height(), m_cySplitter);
    Distribute(m_pColInfo, cols, rc.Width(), m_cxSplitter);
    int y = rc.top;
    for (int r = 0; r < rows; ++r)
    {
        int x = rc.left;
        for (int c = 0; c < cols; ++c)
        {
            if (CWnd* pane = GetPane(r, c))
                pane->MoveWindow(x, y, m_pColInfo[c].nCurSize, m_pRowInfo[r].nCurSize, TRUE);
            x += m_pColInfo[c].nCurSize + m_cxSplitter;
        }
        y += m_pRowInfo[r].nCurSize + m_cySplitter;
    }
    Invalidate();
}

// Stores the wishes only; the current size stays as it was until the next RecalcLayout.
void CBCGPSplitterWnd::SetRowInfo(int row, int ideal, int min)
{
    if (row < 0 || row >= m_nMaxRows)
        return;
    m_pRowInfo[row].nIdealSize = ideal;
    m_pRowInfo[row].nMinSize = min;
}

void CBCGPSplitterWnd::SetColumnInfo(int col, int ideal, int min)
{
    if (col < 0 || col >= m_nMaxCols)
        return;
    m_pColInfo[col].nIdealSize = ideal;
    m_pColInfo[col].nMinSize = min;
}

void CBCGPSplitterWnd::GetRowInfo(int row, int& cur, int& min) const
{
    cur = min = 0;
    if (row < 0 || row >= m_nMaxRows)
        return;
    cur = m_pRowInfo[row].nCurSize;
    min = m_pRowInfo[row].nMinSize;
}

void CBCGPSplitterWnd::GetColumnInfo(int col, int& cur, int& min) const
{
    cur = min = 0;
    if (col < 0 || col >= m_nMaxCols)
        return;
    cur = m_pColInfo[col].nCurSize;
    min = m_pColInfo[col].nMinSize;
}

// Finds the bars under a point by repeating the steps of RecalcLayout from the border onwards, so
// both must advance in the same way. A bar carries the index of the column before it, and the last
// column has none. With a border of 2, a first column of 100 and bars of 4, x from 102 to 105
// gives column 0. Where two bars cross, both outputs are set.
void CBCGPSplitterWnd::HitBar(CPoint p, int& col, int& row) const
{
    col = row = -1;
    int x = m_cxBorder;
    for (int c = 0; c + 1 < m_nCols && c < m_nMaxCols; ++c)
    {
        x += m_pColInfo[c].nCurSize;
        if (p.x >= x && p.x < x + m_cxSplitter)
            col = c;
        x += m_cxSplitter;
    }
    int y = m_cyBorder;
    for (int r = 0; r + 1 < m_nRows && r < m_nMaxRows; ++r)
    {
        y += m_pRowInfo[r].nCurSize;
        if (p.y >= y && p.y < y + m_cySplitter)
            row = r;
        y += m_cySplitter;
    }
}

void CBCGPSplitterWnd::OnLButtonDown(UINT flags, CPoint p)
{
    int col = -1, row = -1;
    HitBar(p, col, row);
    if (col < 0 && row < 0)
        return;
    m_dragCol = col;
    // At a crossing the column wins, so one drag changes a single direction. SetSplitCursor gives
    // columns the same preference.
    m_dragRow = col >= 0 ? -1 : row;
    m_dragStart = p;
    m_dragStartSize = m_dragCol >= 0 ? m_pColInfo[m_dragCol].nCurSize : m_pRowInfo[m_dragRow].nCurSize;
    // The capture keeps the moves and the release coming here when the mouse leaves the bar or the
    // window.
    SetCapture();
}

// The new size is the size at the press plus the whole distance since then, so rounding and limits
// do not add up over many moves. A column of 100 pressed at x = 102 and dragged to 130 becomes
// 128. Only the ideal before the bar changes; RecalcLayout shifts what follows, and the last
// column or row absorbs the difference.
void CBCGPSplitterWnd::OnMouseMove(UINT flags, CPoint p)
{
    if (m_dragCol >= 0)
        m_pColInfo[m_dragCol].nIdealSize =
            std::max(m_pColInfo[m_dragCol].nMinSize, m_dragStartSize + p.x - m_dragStart.x);
    else if (m_dragRow >= 0)
        m_pRowInfo[m_dragRow].nIdealSize =
            std::max(m_pRowInfo[m_dragRow].nMinSize, m_dragStartSize + p.y - m_dragStart.y);
    else
    {
        SetSplitCursor(p);
        return;
    }
    RecalcLayout();
}

void CBCGPSplitterWnd::OnLButtonUp(UINT flags, CPoint p)
{
    if (m_dragCol < 0 && m_dragRow < 0)
        return;
    m_dragCol = m_dragRow = -1;
    ReleaseCapture();
}

BOOL CBCGPSplitterWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // The sizing cursor is chosen by the mouse moves (so a splitter that takes no moves shows none).
    return TRUE;
}

void CBCGPSplitterWnd::SetSplitCursor(CPoint p)
{
    QWidget* w = ui_qt::WidgetOf(this);
    if (!w)
        return;
    int col = -1, row = -1;
    HitBar(p, col, row);
    if (m_dragCol >= 0 || (m_dragRow < 0 && col >= 0))
        w->setCursor(Qt::SizeHorCursor);
    else if (m_dragRow >= 0 || row >= 0)
        w->setCursor(Qt::SizeVerCursor);
    else
        w->unsetCursor();
}

void CBCGPSplitterWnd::OnSize(UINT type, int cx, int cy)
{
    RecalcLayout();
}

void CBCGPSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    for (int r = 0; r < m_nRows && r < m_nMaxRows; ++r)
        for (int c = 0; c < m_nCols && c < m_nMaxCols; ++c)
            if (CWnd* pane = GetPane(r, c); pane && pane->IsWindowVisible())
            {
                CRect pr;
                // The pane's rectangle arrives in screen coordinates. It is grown by one pixel so
                // that the border falls on the splitter's surface, just outside the child window.
                pane->GetWindowRect(&pr);
                ScreenToClient(&pr);
                pr.InflateRect(1, 1);
                CBCGPVisualManager::GetInstance()->OnDrawSplitterBorder(&dc, this, pr);
            }
}
