// CWnd: a window object owning one Qt widget; messages, timers, geometry, styles and painting requests.
#pragma once

#include "ui/cstring.h"
#include "ui/object.h"

#include <map>
#include <memory>

class CDC;
class CRgn;
class CDataExchange;
class CScrollBar;
struct CCreateContext;
namespace ui_detail
{
struct WndAccess;
}
struct CREATESTRUCT
{
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    CWnd* parent = nullptr;
    UINT id = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Z-order markers for SetWindowPos.
extern const CWnd wndTop;
extern const CWnd wndBottom;
extern const CWnd wndTopMost;
extern const CWnd wndNoTopMost;
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

class CWnd : public CCmdTarget
{
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // --- creation and destruction
    // Class names pick the widget: "Button", "Static", "Edit", "ComboBox", "msctls_progress32",
    // "RichEdit20W"; any other a plain window.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, struct CCreateContext* context = nullptr);
    virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id, struct CCreateContext* context = nullptr);
    virtual BOOL DestroyWindow();
    // Called after the widget is gone; windows that the layer creates on the heap delete themselves here.
    virtual void PostNcDestroy() {}
    // Binds a window object to a child made from a dialog template (DDX_Control).
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND h);
    static CWnd* FromHandlePermanent(HWND h) { return FromHandle(h); }
    static BOOL IsWindowHandle(HWND h);
    // Expires when this object is deleted (windows may delete themselves in PostNcDestroy).
    std::weak_ptr<int> LifeToken() const { return m_lifeToken; }
    BOOL IsWindow() const { return m_hWnd != nullptr; }

    // --- tree and ids
    CWnd* GetParent() const;
    CWnd* GetOwner() const
    {
        CWnd* owner = FromHandle(reinterpret_cast<HWND>(m_pOwner));
        return owner ? owner : GetParent();
    }
    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    CWnd* GetTopLevelParent() const;
    CWnd* SetParent(CWnd* parent);
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return int(m_nID); }
    int SetDlgCtrlID(int id);
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetNextWindow(UINT flag = 2) const;
    BOOL IsChild(const CWnd* wnd) const;

    // --- visibility, enabling, text
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCTSTR text);
    BOOL IsIconic() const;
    BOOL IsZoomed() const;

    // --- geometry (screen coordinates for window rectangles, as Win32 has them)
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT p) const;
    void ClientToScreen(LPRECT r) const;
    void ScreenToClient(LPPOINT p) const;
    void ScreenToClient(LPRECT r) const;
    void MapWindowPoints(CWnd* to, LPRECT r) const;
    void MapWindowPoints(CWnd* to, LPPOINT p, UINT count) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
    BOOL BringWindowToTop();
    int SetWindowRgn(CRgn* region, BOOL redraw);
    int SetWindowRgn(std::nullptr_t, BOOL redraw)
    {
        return SetWindowRgn(static_cast<CRgn*>(nullptr), redraw);
    }

    // --- styles
    // WS_VISIBLE, WS_DISABLED, WS_MAXIMIZE and WS_MINIMIZE follow the window's current state.
    DWORD GetStyle() const;
    DWORD GetExStyle() const { return m_dwExStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    // --- focus and activation
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // Mouse capture: every mouse message goes to this window until released.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static CWnd* GetActiveWindow();
    BOOL SetForegroundWindow();
    CWnd* SetActiveWindow();

    // --- painting
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL redraw = TRUE);
    // A device context on this window's client area, valid until ReleaseDC.
    CDC* GetDC();
    CDC* GetWindowDC() { return GetDC(); }
    int ReleaseDC(CDC* dc);
    void SetFont(class CFont* font, BOOL redraw = TRUE);
    class CFont* GetFont() const { return m_pFont; }

    // --- messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the UI thread; callable from any thread. False when the window is gone.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);
    virtual void DoDataExchange(CDataExchange* dx) {}
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Tells the parent with WM_COMMAND (own id, code, own handle), as child notifications do.
    void NotifyParent(UINT code);

    // --- timers by id: setting an id again restarts it with the new period
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unusedCallback = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // --- shell
    void DragAcceptFiles(BOOL accept = TRUE);
    // Scroll bar child of a view (ids 22 and 23 by convention); null when none.
    virtual CScrollBar* GetScrollBarCtrl(int bar) const { return nullptr; }

    // MFC flag word: WF_STAYACTIVE marks a window that keeps its caption active.
    UINT m_nFlags = 0;
    HWND m_hWnd = nullptr;

protected:
    // Handlers the message maps name; the defaults run the window's default processing.
    int OnCreate(LPCREATESTRUCT cs) { return int(Default()); }
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    void OnPaint() { Default(); }
    void OnNcPaint() { Default(); }
    BOOL OnNcActivate(BOOL active) { return BOOL(Default()); }
    BOOL OnEraseBkgnd(CDC* dc) { return BOOL(Default()); }
    void OnTimer(UINT_PTR id) { Default(); }
    void OnSize(UINT type, int cx, int cy) { Default(); }
    void OnSetFocus(CWnd* old) { Default(); }
    void OnKillFocus(CWnd* next) { Default(); }
    void OnShowWindow(BOOL show, UINT status) { Default(); }
    void OnEnable(BOOL enable) { Default(); }
    void OnDropFiles(HDROP drop);
    void OnGetMinMaxInfo(MINMAXINFO* info) { Default(); }
    void OnMouseMove(UINT flags, CPoint p) { Default(); }
    void OnLButtonDown(UINT flags, CPoint p) { Default(); }
    void OnLButtonUp(UINT flags, CPoint p) { Default(); }
    void OnLButtonDblClk(UINT flags, CPoint p) { Default(); }
    void OnRButtonDown(UINT flags, CPoint p) { Default(); }
    void OnRButtonUp(UINT flags, CPoint p) { Default(); }
    BOOL OnMouseWheel(UINT flags, short delta, CPoint p) { return BOOL(Default()); }
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) { return BOOL(Default()); }
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) { Default(); }

    // Whether the layer paints this window through WM_PAINT rather than the widget's own painting.
    virtual bool PaintsThroughMessages() const;

    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    CWnd* m_pOwner = nullptr;
    class CFont* m_pFont = nullptr;

private:
    friend class CWndBridge;
    friend struct ui_detail::WndAccess;
    friend class CWinApp;
    friend class CDialog;
    struct Impl;
    void DetachWidget();
    std::unique_ptr<Impl> m_impl;
    const MSG* m_pCurrentMsg = nullptr;
    std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
};

// Window flag: keeps the caption drawn active.
constexpr UINT WF_STAYACTIVE = 0x0020;

// GetWindow commands.
enum : UINT
{
    GW_HWNDFIRST = 0,
    GW_HWNDLAST = 1,
    GW_HWNDNEXT = 2,
    GW_HWNDPREV = 3,
    GW_OWNER = 4,
    GW_CHILD = 5,
};

// One id per message name for the whole process, from 0xC000 upwards; the same name gives the same id.
UINT RegisterWindowMessage(LPCTSTR name);
// Ends the innermost and outer message loops with the exit code.
void PostQuitMessage(int exitCode);
// Whether a quit has been posted and not yet consumed by the application's loop.
bool IsQuitPending();
LRESULT SendMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
// Handle forms of the window operations; a dead or null handle does nothing and answers FALSE / null.
BOOL IsWindow(HWND wnd);
BOOL IsWindowVisible(HWND wnd);
BOOL IsWindowEnabled(HWND wnd);
BOOL EnableWindow(HWND wnd, BOOL enable);
BOOL ShowWindow(HWND wnd, int cmd);
HWND GetParent(HWND wnd);
HWND GetFocus();
HWND SetFocus(HWND wnd);
BOOL GetWindowRect(HWND wnd, LPRECT rect);
BOOL GetClientRect(HWND wnd, LPRECT rect);
BOOL InvalidateRect(HWND wnd, LPCRECT rect, BOOL erase);
BOOL UpdateWindow(HWND wnd);
// 'after' is a window or one of HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST.
BOOL SetWindowPos(HWND wnd, HWND after, int x, int y, int cx, int cy, UINT flags);
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, void* unusedCallback);
BOOL KillTimer(HWND wnd, UINT_PTR id);
BOOL ReleaseCapture();
// The mouse position in screen coordinates.
BOOL GetCursorPos(LPPOINT point);
// Whether a key is down (high bit) as the keyboard state says; shift, control and alt only.
short GetKeyState(int virtualKey);
// Processes pending UI events once; false when a quit was seen. The base library's waits call it.
bool PumpMessagesOnce();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
