// CViewManager: which of the seven main views shows in the right-hand part of
// the child frame. It creates a view the first time it is shown, keeps the id
// and mode of the view shown now, keeps the controller's device-connected flag
// in step with each switch, and stores a little view state under the settings
// key when the document ends. All switches arrive through
// CPopupLauncher::SwitchToView. UI thread only.
#pragma once

#include <list>

#include "ui/afx.h"

class CMainDoc;
class CExtSplitter;

enum VIEW_ID
{
    VIEW_HOME = 1,
    VIEW_CATALOG = 2,
    VIEW_DEVICE_CONTENTS = 3,
    VIEW_BACKUP = 4,
    VIEW_TRANSFER = 5,
    VIEW_SETTINGS = 6,
    VIEW_EXTRAS = 7,
    VIEW_SIDEBAR = 8,
    VIEW_KEEP_CURRENT = 9, // stands for the view shown now
};

// As a mode argument: the mode stored now.
inline constexpr int VIEWMODE_KEEP = 0x40002;

class CViewManager
{
public:
    explicit CViewManager(CMainDoc* doc);
    // Saves the state.
    ~CViewManager();
    CViewManager(const CViewManager&) = delete;
    CViewManager& operator=(const CViewManager&) = delete;

    // 1 when the views were switched; 0 when nothing was to be done or no view shows now.
    int SwitchToView(int viewId, bool deviceConnected, int mode, bool force);
    // The window of the view shown now; null when it does not exist.
    CWnd* GetCurrentView() const;
    // The side bar marks the button of the page shown (views 1 to 7).
    void MarkPage(int viewId) const;
    // The first of the document's views of the class (or derived from it); null when none.
    CWnd* FindView(const CRuntimeClass* viewClass) const;
    // The document's view of a view id (1-8); null when it does not exist yet.
    CWnd* FindViewById(int viewId) const;
    // Appends every document view of the class to views.
    void CollectViews(const CRuntimeClass* viewClass, std::list<CWnd*>& views) const;

    BOOL LoadState();
    BOOL SaveState();

    int GetCurrentViewId() const { return m_currentViewId; }
    int GetCurrentMode() const { return m_currentMode; }
    const CRuntimeClass* GetView3Class() const { return m_pView3Class; }

    void ReshowForNoDevice();
    void ReshowForDevice();
    void SetContentViewType(unsigned char type);
    int GetContentViewType() const { return m_contentViewFlag; }
    void ToggleSplitContentView();
    void ApplySplitContentView();

private:
    // The splitter that holds a view: its parent window.
    static CExtSplitter* HoldingSplitter(CWnd* view);
    // Shows viewId in pane (row, 0) of the splitter, created with the document on first use.
    bool ShowInPane(CExtSplitter& splitter, int row, int viewId, bool activate);

    CMainDoc* m_pDoc;
    int m_requestedViewId = 0;
    int m_contentViewFlag = 0;
    const CRuntimeClass* m_pView3Class = nullptr;
    int m_currentViewId = VIEW_HOME;
    int m_currentMode = -1;
    int m_mapFilterSet = 1;
};
