// CMyModalDialog: the base of every popup, wizard page and message box. It
// carries the view part its controller drives, runs the modal start sequence
// with the application's modal counter, drains the controller's events on
// timer 67432, keeps a rectangular window region and a cached background
// from which the skinned children paint, and ends when the controller asks.
// CPageBase and CMyModelessDialog are its plain and modeless sisters; no
// screen is built on them.
// UI thread only.
#pragma once

#include <memory>
#include <utility>

#include "pages/framework/dlg_control_handler.h"
#include "ui/kit_windows.h"
#include "ui/modal_veil.h"

// The timers of the window bases.
enum : UINT_PTR
{
    TIMER_PROCESS_EVENTS = 67432, // 200 ms: the controller's event queue is drained
    TIMER_SHOW_TOOLTIPS = 67433,  // once, 500 ms after the start
    TIMER_WINDOW_REGION = 67434,  // once, 100 ms after the start: the region again, with redraw if resized
    TIMER_CLOSE = 143,            // set by a controller: the popup closes with 0
    TIMER_CLOSE_2 = 144,
    TIMER_SLIDE = 145, // set by a controller: one step of a slide animation
};

// The registered message a tooltip bubble sends its window (wParam 1: turn tooltips off).
UINT GetHideTooltipMessage();

// The cached background of a dialog: the skin's dialog colour in a memory DC, kept while no wider or
// higher area is asked for.
class CDialogBackground
{
public:
    ~CDialogBackground() { Release(); }
    CDC* Get(BOOL force, CDC* target, const CRect& area);
    void Release();
    // True once after each rebuild: the owner draws its frame into the fresh picture.
    bool TakeFresh() { return std::exchange(m_fresh, false); }

private:
    std::unique_ptr<CRect> m_size;
    std::unique_ptr<CDC> m_dc;
    CBitmap m_bitmap;
    CBitmap* m_previous = nullptr;
    bool m_fresh = false;
};

class CMyModalDialog : public CBCGPDialog
{
    DECLARE_DYNAMIC(CMyModalDialog)
public:
    // The view part of the dialog family: ending the view ends the dialog, timers run on the dialog.
    class CViewPart : public CDlgControlHandler
    {
    public:
        CViewPart(CMyModalDialog* dialog, int templateId) : CDlgControlHandler(templateId), m_dialog(dialog)
        {
        }
        void EndView(int reason) override;
        void SetTimer(int id, int milliseconds) override;
        void KillTimer(int id) override;

    protected:
        CMyModalDialog* m_dialog;
    };

    // viewPart: a derived dialog's own view part (derived from CViewPart); null gives the plain one.
    CMyModalDialog(UINT templateId, CWnd* parent, std::unique_ptr<CViewPart> viewPart = nullptr);
    ~CMyModalDialog() override;

    CViewPart& GetViewPart() { return *m_viewPart; }
    IView* GetView() { return m_viewPart.get(); }

    // The modal counter is raised around the modal loop whatever the result; then the main window gets
    // the focus.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    // Drain and tooltip timers, then the controller registers its items. The argument is not used: the
    // controller is the view part's.
    void StartControl(IControls* unused = nullptr);
    // The memory DC holding the dialog's background for the area; rebuilt when forced, the first time,
    // or when the area is wider or higher than the cached one.
    virtual CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area);
    // The window's rectangle becomes its region; nothing when the size is the one last applied.
    void ApplyWindowRegion(bool redraw);
    void OnOK() override { EndDialog(IDOK); }
    // The band behind the title at the top of a popup, in pixels from the top; 0: none. Without a
    // call the band ends under the view part's title, when there is one.
    void SetTitleBand(int height);
    int GetTitleBand();
    // A popup window of its own (not a page inside another window).
    bool IsPopupWindow() const;

protected:
    void OnTimer(UINT_PTR id);
    void OnNcPaint();
    BOOL OnNcActivate(BOOL active);
    // The client area is painted from the cached background the skinned children paint from too.
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnHideTooltip(WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT flags, CPoint p);
    void OnLButtonUp(UINT flags, CPoint p);
    void OnSetFocus(CWnd* old);

    // 1: the visual manager's dialog frame goes into the cached background.
    int m_decorateBackground = 1;

private:
    // The popup's border and title band on its background.
    void DrawPopupFrame(CDC& dc);
    // A popup sits centred on the main window, so popups stacked on each other share one centre.
    void CentreOnMainWindow();

    std::unique_ptr<CViewPart> m_viewPart;
    CDialogBackground m_background;
    std::unique_ptr<CModalVeil> m_veil;
    int m_titleBand = -1;
    CSize m_regionSize{0, 0}; // the size of the region last applied

    DECLARE_MESSAGE_MAP()
};

// A modeless popup; no screen is built on it. Its view part ends it without a log line.
class CMyModelessDialog : public CBCGPDialog
{
    DECLARE_DYNAMIC(CMyModelessDialog)
public:
    class CViewPart : public CDlgControlHandler
    {
    public:
        CViewPart(CMyModelessDialog* dialog, int templateId)
            : CDlgControlHandler(templateId), m_dialog(dialog)
        {
        }
        void EndView(int reason) override { m_dialog->EndDialog(reason); }
        void SetTimer(int id, int milliseconds) override;
        void KillTimer(int id) override;

    protected:
        CMyModelessDialog* m_dialog;
    };

    CMyModelessDialog(UINT templateId, CWnd* parent);
    ~CMyModelessDialog() override;
    CViewPart& GetViewPart() { return m_viewPart; }
    IView* GetView() { return &m_viewPart; }

    // Creates the window from the template without a parent and shows it; 0.
    virtual int Show();
    // The drain timer, then the controller registers its items; no tooltip timer.
    void StartControl(IControls* unused = nullptr);
    virtual CDC* GetBackgroundDC(BOOL force, CDC* target, CRect area);

protected:
    void OnTimer(UINT_PTR id);
    void OnNcPaint();
    BOOL OnNcActivate(BOOL active) { return FALSE; }
    void OnSize(UINT type, int cx, int cy);

    int m_decorateBackground = 1;

private:
    CViewPart m_viewPart;
    CDialogBackground m_background;
    UINT m_templateId;

    DECLARE_MESSAGE_MAP()
};

// A plain dialog page; no screen is built on it, the skinned controls recognise it as a parent.
class CPageBase : public CBCGPDialog
{
    DECLARE_DYNAMIC(CPageBase)
public:
    CPageBase(UINT templateId, CWnd* parent);
    CDlgControlHandler& GetViewPart() { return m_viewPart; }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnHideTooltip(WPARAM wParam, LPARAM lParam);
    void OnLButtonDown(UINT flags, CPoint p);
    void OnLButtonUp(UINT flags, CPoint p);
    void OnSetFocus(CWnd* old);

private:
    CDlgControlHandler m_viewPart;

    DECLARE_MESSAGE_MAP()
};
