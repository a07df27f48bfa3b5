// The kit's property sheet: a tab row over pages built from dialog templates; a page's window exists only
// once the page has been active.
#pragma once

#include "ui/image_list.h"
#include "ui/kit_windows.h"

#include <vector>

class CBCGPBaseTabWnd : public CWnd
{
    DECLARE_DYNAMIC(CBCGPBaseTabWnd)
};

// The row of tabs: labels, colours (automatic per tab, or set), the active tab; a click makes a tab active
// and tells the owner through OnTabActivated.
class CBCGPTabWnd : public CBCGPBaseTabWnd
{
    DECLARE_DYNAMIC(CBCGPTabWnd)
public:
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int AddTab(LPCTSTR label);
    void RemoveAllTabs();
    int GetTabsNum() const { return int(m_tabs.size()); }
    BOOL SetTabLabel(int tab, LPCTSTR label);
    BOOL GetTabLabel(int tab, CString& label) const;
    int GetActiveTab() const { return m_active; }
    BOOL SetActiveTab(int tab);
    // The tab under a client point, -1 when none.
    int GetTabFromPoint(CPoint p) const;
    CRect GetTabRect(int tab) const;

    void EnableAutoColor(BOOL enable = TRUE) { m_bAutoColor = enable; }
    BOOL IsAutoColor() const { return m_bAutoColor; }
    void SetAutoColors(const std::vector<COLORREF>& colours) { m_autoColors = colours; }
    BOOL SetTabBkColor(int tab, COLORREF colour);
    BOOL SetTabTextColor(int tab, COLORREF colour);
    void SetActiveTabColor(COLORREF colour) { m_activeColor = colour; }
    void SetActiveTabTextColor(COLORREF colour) { m_activeTextColor = colour; }
    // The tab's face colour: set, else automatic, else the bar face.
    COLORREF GetTabBkColor(int tab) const;
    void SetButtonsVisible(BOOL visible = TRUE) { m_bButtonsVisible = visible; }
    // Icons drawn before the labels: tab n shows image n of the list unless SetTabIcon says otherwise.
    void SetImageList(HIMAGELIST list);
    HIMAGELIST GetImageList() const { return m_hImageList; }
    BOOL SetTabIcon(int tab, int image);
    int GetTabIcon(int tab) const;
    int GetTabsHeight() const { return m_nTabsHeight; }
    void SetTabsHeight(int height) { m_nTabsHeight = height; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint p);
    bool PaintsThroughMessages() const override { return true; }

private:
    struct Tab
    {
        CString label;
        COLORREF bk = COLORREF(-1);
        COLORREF text = COLORREF(-1);
        int icon = -2; // -2: the tab's own index
    };
    std::vector<Tab> m_tabs;
    int m_active = -1;
    BOOL m_bAutoColor = FALSE;
    std::vector<COLORREF> m_autoColors;
    COLORREF m_activeColor = COLORREF(-1);
    COLORREF m_activeTextColor = COLORREF(-1);
    BOOL m_bButtonsVisible = TRUE;
    int m_nTabsHeight = 24;
    HIMAGELIST m_hImageList = nullptr;

    DECLARE_MESSAGE_MAP()
};

class CBCGPPropertySheet;

class CBCGPPropertyPage : public CBCGPDialog
{
    DECLARE_DYNAMIC(CBCGPPropertyPage)
public:
    explicit CBCGPPropertyPage(UINT templateId, UINT captionId = 0);
    // Called as the page becomes and stops being the active one; false refuses the change.
    virtual BOOL OnSetActive() { return TRUE; }
    virtual BOOL OnKillActive() { return TRUE; }
    CBCGPPropertySheet* GetParentSheet() const { return m_pSheet; }
    // The tab label: the caption string when one was given, else the template's caption.
    CString GetCaption() const;

protected:
    UINT m_nCaptionId;
    CBCGPPropertySheet* m_pSheet = nullptr;
    friend class CBCGPPropertySheet;
};

class CBCGPPropertySheet : public CWnd
{
    DECLARE_DYNAMIC(CBCGPPropertySheet)
public:
    enum PropSheetLook
    {
        PropSheetLook_Tabs = 0,
        PropSheetLook_OutlookBar = 1,
        PropSheetLook_Tree = 2,
        PropSheetLook_OneNoteTabs = 3,
        PropSheetLook_List = 4,
    };

    explicit CBCGPPropertySheet(LPCTSTR caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CBCGPPropertySheet() override;

    void SetLook(PropSheetLook look, int navControlWidth = 100);
    PropSheetLook GetLook() const { return m_look; }
    // The sheet keeps the pages' objects as given (the caller owns them); their windows end with the sheet.
    void AddPage(CBCGPPropertyPage* page);
    int GetPageCount() const { return int(m_pages.size()); }
    CBCGPPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CBCGPPropertyPage* page) const;
    CBCGPPropertyPage* GetActivePage() const { return GetPage(m_active); }
    int GetActiveIndex() const { return m_active; }
    // Makes the page active, creating its window the first time; false when the index is out of range or
    // a page refused the change.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CBCGPPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

    // A modeless sheet as a child of parent; runs OnInitDialog.
    virtual BOOL Create(CWnd* parent, DWORD style = DWORD(-1), DWORD exStyle = 0);
    using CWnd::Create;
    // Creates the tabs and shows the first page.
    virtual BOOL OnInitDialog();

    CBCGPTabWnd& GetTab() { return m_wndTab; }
    // The tabs' icons, n for page n.
    void SetIconsList(HIMAGELIST list) { m_wndTab.SetImageList(list); }
    void EnableVisualManagerStyle(BOOL enable = TRUE, BOOL nonClientArea = FALSE)
    {
        m_bVisualManagerStyle = enable;
        m_bVisualManagerNCArea = nonClientArea;
    }
    const CString& GetCaption() const { return m_strCaption; }
    // Lays out the tab row and the active page in the client area.
    void AdjustLayout();

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    bool PaintsThroughMessages() const override { return true; }

    CBCGPTabWnd m_wndTab;
    BOOL m_bVisualManagerStyle = FALSE;
    BOOL m_bVisualManagerNCArea = FALSE;

private:
    std::vector<CBCGPPropertyPage*> m_pages;
    int m_active = -1;
    UINT m_initialPage;
    PropSheetLook m_look = PropSheetLook_Tabs;
    int m_navWidth = 100;
    CString m_strCaption;
    friend class CBCGPTabWnd;

    DECLARE_MESSAGE_MAP()
};
