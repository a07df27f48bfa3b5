// The kit's static splitter: a grid of panes (child windows with ids from IdFromRowCol) separated by bars
// that the mouse drags; row and column sizes live in size records {minimum, ideal, current}.
#pragma once

#include "ui/docview.h"

struct CRowColInfo
{
    int nMinSize = 0;
    int nIdealSize = 0;
    int nCurSize = 0;
};

class CBCGPSplitterWnd : public CWnd
{
    DECLARE_DYNAMIC(CBCGPSplitterWnd)
public:
    CBCGPSplitterWnd();
    ~CBCGPSplitterWnd() override;

    // A splitter of rows x columns panes; the panes come from CreateView.
    virtual BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                              UINT id = AFX_IDW_PANE_FIRST);
    // A view of viewClass in the pane, with the pane's id; false when the pane is out of range or the view
    // cannot be made.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize,
                            CCreateContext* context);
    // Scroll requests of the panes; the kit scrolls nothing itself.
    virtual BOOL DoScrollBy(CView* view, CSize scrollSize, BOOL doScroll = TRUE) { return FALSE; }

    int IdFromRowCol(int row, int col) const { return int(AFX_IDW_PANE_FIRST) + row * 16 + col; }
    CWnd* GetPane(int row, int col) const;
    virtual void SetActivePane(int row, int col, CWnd* wnd = nullptr);
    // The active pane's window, with its row and column written where asked; null when none is active.
    virtual CWnd* GetActivePane(int* row = nullptr, int* col = nullptr);
    // Places the panes of the rows and columns in use from their ideal sizes; the last row and column take
    // what remains.
    virtual void RecalcLayout();

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    void SetRowInfo(int row, int ideal, int min);
    void SetColumnInfo(int col, int ideal, int min);
    void GetRowInfo(int row, int& cur, int& min) const;
    void GetColumnInfo(int col, int& cur, int& min) const;

    // Width of the bars between panes and of the border around them.
    int m_cxSplitter = 4, m_cySplitter = 4;
    int m_cxBorder = 0, m_cyBorder = 0;

    int m_nRows = 0, m_nCols = 0;
    int m_nMaxRows = 0, m_nMaxCols = 0;
    CRowColInfo* m_pRowInfo = nullptr;
    CRowColInfo* m_pColInfo = nullptr;

protected:
    // The bar drag: a press on a bar starts it, moves resize the row or column, the release ends it.
    void OnLButtonDown(UINT flags, CPoint p);
    void OnMouseMove(UINT flags, CPoint p);
    void OnLButtonUp(UINT flags, CPoint p);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnTimer(UINT_PTR id) { CWnd::OnTimer(id); }
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    bool PaintsThroughMessages() const override { return true; }

    // Which bar lies under the point: {vertical bar index (column), horizontal bar index (row)}, -1 when
    // none.
    void HitBar(CPoint p, int& col, int& row) const;
    // The sizing cursor over a bar, the arrow elsewhere.
    void SetSplitCursor(CPoint p);

private:
    int m_activeRow = -1, m_activeCol = -1;
    int m_dragCol = -1, m_dragRow = -1;
    CPoint m_dragStart;
    int m_dragStartSize = 0;

    DECLARE_MESSAGE_MAP()
};
