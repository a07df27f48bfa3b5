// CExtSplitter: the kit's static splitter with several views per pane. Each
// view is known by its view id, created the first time it is shown and kept
// (hidden) while another view of the pane is shown; right after creating a
// view the splitter builds its controller through the page factory. Whole rows
// can be hidden and shown again, and the bars can be locked against dragging.
// UI thread only.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ui/afx.h"

class CExtSplitter : public CBCGPSplitterWnd
{
public:
    CExtSplitter();
    ~CExtSplitter() override;

    // The page factory: the controller of viewId on the heap, attached to the
    // view part of view (which owns it from then on). Ids without a page build nothing.
    static void CreatePageControl(int viewId, CWnd* view);

    // Creates the view of viewId in the pane and shows it there; null (and the
    // pane's previous view shown again) when it cannot be created.
    CWnd* ShowViewInPane(int row, int col, int viewId, CRuntimeClass* viewClass, CCreateContext* context,
                         bool sendInitialUpdate);
    // Shows the view of viewId in the pane, creating it on first show; true when shown.
    bool ShowView(int row, int col, int viewId, CRuntimeClass* viewClass, bool sendInitialUpdate);
    // ShowView with the initial update, then the row takes the whole client height and
    // keeps the keyboard-active view; false when the pane does not exist. The size
    // arguments are accepted and not applied.
    bool CreatePaneView(int row, int col, int viewId, CRuntimeClass* viewClass, int size, int sizeKind);

    CWnd* GetViewById(int viewId) const;
    // The view shown in the pane, its id written when one is shown; null otherwise.
    CWnd* GetPaneView(int row, int col, int* viewId) const;

    // Rows leave and rejoin the layout; callers recalculate it afterwards.
    void HideRow(int row);
    void ShowRow(int row);
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }

    // Rows shown, in ascending order, and rows hidden.
    const std::list<int>& GetShownRows() const { return m_shownRows; }
    const std::list<int>& GetHiddenRows() const { return m_hiddenRows; }

    // The kit's splitter, with the bookkeeping of the rows and columns in use.
    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST) override;
    BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize,
                    CCreateContext* context) override;
    // Scroll requests of the panes are refused.
    BOOL DoScrollBy(CView* view, CSize scrollSize, BOOL doScroll = TRUE) override { return FALSE; }

protected:
    void OnLButtonDown(UINT flags, CPoint p);
    void OnMouseMove(UINT flags, CPoint p);

private:
    using PANE = std::pair<int, int>;
    // Shows an existing view in the pane, hiding the pane's current one.
    void ShowExistingView(int row, int col, int viewId);
    // Hides the view shown in the pane; its id, or -1 when none was shown.
    int HidePaneView(int row, int col);
    CFrameWnd* GetFrame() const;

    std::map<int, PANE> m_viewPanes;
    std::map<PANE, int> m_paneViews;
    // Views end with their windows; the token tells a gone one.
    struct VIEW_WINDOW
    {
        CWnd* wnd = nullptr;
        std::weak_ptr<int> alive;
    };
    std::map<int, VIEW_WINDOW> m_viewWindows;
    std::list<int> m_shownColumns, m_hiddenColumns;
    std::list<int> m_shownRows, m_hiddenRows;
    std::vector<CRowColInfo> m_savedColumnInfo, m_savedRowInfo;
    bool m_locked = false;

    DECLARE_MESSAGE_MAP()
};
