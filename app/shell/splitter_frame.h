// C3WaySplitterFrame: the child frame inside the main frame. Two nested
// splitters divide it: the side bar on the left, and on the right a column of
// two rows that holds the main views (which one shows is the view manager's
// business). It applies the configured side-bar width and the stored height
// of the upper row, and stores both when it ends. UI thread only.
#pragma once

#include "pages/framework/ext_splitter.h"
#include "ui/afx.h"

class CMainDoc;

// The main views' splitter: its active pane is the frame's active view or,
// when the frame has none, the window with the keyboard focus.
class CViewExSplitWnd : public CExtSplitter
{
public:
    CWnd* GetActivePane(int* row = nullptr, int* col = nullptr) override;
};

class C3WaySplitterFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(C3WaySplitterFrame)
public:
    static constexpr int kDefaultSidebarWidth = 190;
    static constexpr int kMinPaneSize = 50;
    static constexpr UINT kInnerSplitterId = 0xE901;

    C3WaySplitterFrame();
    // Stores the splitter positions before the splitters go.
    ~C3WaySplitterFrame() override;

    // The frame the document's "new file" makes: a child of parent filling its
    // client area, its client built by OnCreateClient with context; false
    // (window destroyed) when that fails.
    BOOL CreateFrame(CWnd* parent, CCreateContext* context);

    // The style of the child frame: the system menu removed; false passes on a refusal.
    BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Whatever is asked, the frame is shown maximised: it fills the main frame's client area.
    void ActivateFrame(int showCommand = -1);
    // The splitters, the side bar and the first main views; false when a step fails.
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    BOOL RestoreSplitterSizes();
    BOOL SaveSplitterPositions();

    CViewExSplitWnd& GetOuterSplitter() { return m_wndOuterSplitter; }
    CViewExSplitWnd& GetInnerSplitter() { return m_wndInnerSplitter; }
    bool IsInitialized() const { return m_bInitialized != 0; }
    // The show command ActivateFrame last applied.
    int GetShowCommand() const { return m_showCommand; }

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();

private:
    // A view of viewId in the pane, created with the frame's document.
    bool CreatePaneView(CExtSplitter& splitter, int row, int col, int viewId, CCreateContext* context);

    CViewExSplitWnd m_wndOuterSplitter;
    CViewExSplitWnd m_wndInnerSplitter;
    int m_bInitialized = 0;
    int m_showCommand = 0;
    bool m_positionsSaved = false;

    DECLARE_MESSAGE_MAP()
};
