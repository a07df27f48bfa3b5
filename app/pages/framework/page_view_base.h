// CPageViewBase: the window half of every page that lives in a pane of the
// main window's splitter. A form view from a dialog template carrying the
// view part its controller drives; it drains the controller's events on timer
// 67432 (also while hidden), keeps the page and side-bar backgrounds cached for
// the skinned children, lays its controls out on resize with the scaled
// layout, and opens the import of files dropped on it. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pages/framework/dlg_control_handler.h"
#include "ui/kit_scrollbar.h"
#include "ui/kit_windows.h"

// What a drop on a page needs from outside the window; the shell sets both at start.
struct PAGE_DROP_SERVICES
{
    // True when the connected device holds signed contents: nothing may be imported then.
    bool (*deviceHasSignedContents)() = nullptr;
    // The import popup with its mode, space-check flag, folder and the dropped files; its result.
    int (*showPopupImport)(int mode, bool checkSpace, const std::u16string& path,
                           const std::vector<std::u16string>& files) = nullptr;
};

class CPageViewBase : public CBCGPFormView
{
    DECLARE_DYNAMIC(CPageViewBase)
public:
    // Background kinds.
    enum
    {
        BACKGROUND_PAGE = 0,
        BACKGROUND_NONE = 1,
        BACKGROUND_SIDEBAR = 2,
    };
    enum
    {
        ID_VSCROLL = 22,
        ID_HSCROLL = 23,
    };

    // viewPart: a derived page's own view part; null gives the plain one.
    explicit CPageViewBase(UINT templateId, std::unique_ptr<CDlgControlHandler> viewPart = nullptr);
    ~CPageViewBase() override;

    CDlgControlHandler& GetViewPart() { return *m_viewPart; }
    IView* GetView() { return m_viewPart.get(); }
    bool IsInitialized() const { return m_initialized; }
    int GetBackgroundKind() const { return m_backgroundKind; }
    const std::vector<std::u16string>& GetDroppedFiles() const { return m_droppedFiles; }

    // Drain timer, then the controller registers its items; the argument is not used.
    void StartControl(IControls* unused = nullptr);
    // The cached background of the page's kind for the area: null for kind 1 (and any unknown kind).
    virtual CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area);
    // Releases the page cache, the side-bar cache or both; the next paint builds them again.
    void ReleaseBackgrounds(bool main, bool side);
    // Repaints the page at once with a fresh page background (the side-bar background is kept).
    virtual void RefreshPage();
    virtual void Repaint();

    CScrollBar* GetScrollBarCtrl(int bar) const override;
    void OnInitialUpdate() override;
    // Document updates do not repaint the page.
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override {}

    static void SetDropServices(const PAGE_DROP_SERVICES& services);

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnDropFiles(HDROP drop);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint p) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint p);
    void OnLButtonUp(UINT flags, CPoint p);
    void OnSetFocus(CWnd* old);
    LRESULT OnHideTooltip(WPARAM wParam, LPARAM lParam);

    void SetInitialized() { m_initialized = true; }
    void SetBackgroundKind(int kind) { m_backgroundKind = kind; }

    int m_decorateBackground = 1;
    int m_repaintOnUpdate = 0;

private:
    struct Cache
    {
        std::unique_ptr<CDC> dc;
        CBitmap bitmap;
        CBitmap* previous = nullptr;
        CRect rect{0, 0, 0, 0};
        void Release();
    };
    // Makes the cache's DC and bitmap when it has none; false when the bitmap could not be selected.
    bool Build(Cache& cache, CDC* target, const char* what);
    void Resize(Cache& cache, BOOL force, const CRect& area);

    std::unique_ptr<CDlgControlHandler> m_viewPart;
    Cache m_side;
    Cache m_main;
    bool m_initialized = false;
    int m_backgroundKind = BACKGROUND_PAGE;
    CBCGPScrollBar m_vertical;
    CBCGPScrollBar m_horizontal;
    std::vector<std::u16string> m_droppedFiles;

    DECLARE_MESSAGE_MAP()
};
