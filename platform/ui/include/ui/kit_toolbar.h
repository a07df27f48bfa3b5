// The kit's control bars and toolbar: a row of buttons measured and drawn by the buttons themselves, with
// the background from the visual manager; a click on a button sends its command to the bar's owner.
#pragma once

#include "ui/kit.h"
#include "ui/wnd.h"

#include <memory>
#include <vector>

// Bar styles (the control-bar bits of the window style).
enum : DWORD
{
    CBRS_FLOATING = 0x0001,
    CBRS_SIZE_FIXED = 0x0002,
    CBRS_SIZE_DYNAMIC = 0x0004,
    CBRS_HIDE_INPLACE = 0x0008,
    CBRS_TOOLTIPS = 0x0010,
    CBRS_FLYBY = 0x0020,
    CBRS_BORDER_3D = 0x0080,
    CBRS_BORDER_LEFT = 0x0100,
    CBRS_BORDER_TOP = 0x0200,
    CBRS_BORDER_RIGHT = 0x0400,
    CBRS_BORDER_BOTTOM = 0x0800,
    CBRS_ALIGN_LEFT = 0x1000,
    CBRS_ALIGN_TOP = 0x2000,
    CBRS_ALIGN_RIGHT = 0x4000,
    CBRS_ALIGN_BOTTOM = 0x8000,
    CBRS_ALIGN_ANY = 0xF000,
    CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM,
    CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP,
    CBRS_GRIPPER = 0x00400000,
    CBRS_ALL = 0x0040FFFF,
};

// Toolbar button styles (m_nStyle).
enum : UINT
{
    TBBS_BUTTON = 0x0000,
    TBBS_SEPARATOR = 0x0001,
    TBBS_CHECKBOX = 0x0002,
    TBBS_CHECKED = 0x00010000,
    TBBS_PRESSED = 0x00020000,
    TBBS_DISABLED = 0x00040000,
    TBBS_HIDDEN = 0x00100000,
};

// Sent by a bar to itself when its glass flag changes (wParam: the new flag).
extern const UINT BCGM_ONSETCONTROLAERO;

class CBCGPBaseControlBar : public CWnd
{
    DECLARE_DYNAMIC(CBCGPBaseControlBar)
public:
    // The kit's bar style (CBRS_ bits) and extended bar style, apart from the window style.
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD style) { m_dwBarStyle = style; }
    DWORD GetBCGStyle() const { return m_dwBCGStyle; }
    void SetBCGStyle(DWORD style) { m_dwBCGStyle = style; }
    void SetBarAlignment(DWORD align)
    {
        m_dwBarStyle = (m_dwBarStyle & ~CBRS_ALIGN_ANY) | (align & CBRS_ALIGN_ANY);
    }
    BOOL IsHorizontal() const { return (m_dwBarStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) == 0; }

protected:
    DWORD m_dwBarStyle = 0;
    DWORD m_dwBCGStyle = 0;
};

class CBCGPControlBar : public CBCGPBaseControlBar
{
    DECLARE_DYNAMIC(CBCGPControlBar)
};

class CBCGPToolBar;

class CBCGPToolbarButton : public CObject
{
    DECLARE_DYNCREATE(CBCGPToolbarButton)
public:
    CBCGPToolbarButton();
    CBCGPToolbarButton(UINT id, int image, LPCTSTR text = nullptr, BOOL userImage = FALSE,
                       BOOL locked = FALSE);
    ~CBCGPToolbarButton() override = default;

    // The button's size on its bar: separators 8 pixels across the bar, other buttons the default size.
    virtual SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz);
    // The kit paints a flat face with the caption; skinned buttons replace it.
    virtual void OnDraw(CDC* dc, const CRect& rect, CBCGPToolBarImages* images, BOOL horz = TRUE,
                        BOOL customizeMode = FALSE, BOOL highlight = FALSE, BOOL drawBorder = TRUE,
                        BOOL grayDisabledButtons = TRUE);
    virtual void CopyFrom(const CBCGPToolbarButton& src);

    const CRect& Rect() const { return m_rect; }
    void SetRect(const CRect& rect) { m_rect = rect; }
    BOOL IsVisible() const { return (m_nStyle & TBBS_HIDDEN) == 0; }
    CBCGPToolBar* GetParentWnd() const { return m_pWndParent; }

    UINT m_nID = 0;
    UINT m_nStyle = TBBS_BUTTON;
    int m_iImage = -1;
    CString m_strText;
    BOOL m_bUserButton = FALSE;
    BOOL m_bLocked = FALSE;
    BOOL m_bText = TRUE;
    BOOL m_bImage = TRUE;

protected:
    CRect m_rect;
    CBCGPToolBar* m_pWndParent = nullptr;
    friend class CBCGPToolBar;
};

class CBCGPToolBar : public CBCGPControlBar
{
    DECLARE_DYNCREATE(CBCGPToolBar)
public:
    CBCGPToolBar();
    ~CBCGPToolBar() override;

    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = 0xE800);
    virtual BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                          CRect borders = CRect(1, 1, 1, 1), UINT id = 0xE800);
    using CWnd::Create;
    using CWnd::CreateEx;

    // A copy of the button (of the button's own class when it can be made by name) at index, -1 for the end;
    // returns the index, -1 on failure.
    int InsertButton(const CBCGPToolbarButton& button, int index = -1);
    int InsertSeparator(int index = -1);
    BOOL RemoveButton(int index);
    void RemoveAllButtons();
    int GetCount() const { return int(m_buttons.size()); }
    CBCGPToolbarButton* GetButton(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, LPRECT rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void SetButtonText(int index, LPCTSTR text);
    // The button under a client point, -1 when none.
    int HitTest(CPoint p) const;

    // Button and image sizes shared by all toolbars.
    static void SetSizes(SIZE sizeButton, SIZE sizeImage);
    static CSize GetButtonSize() { return m_sizeButton; }
    static CSize GetImageSize() { return m_sizeImage; }

    void SetBorders(int left = 1, int top = 1, int right = 1, int bottom = 1);
    void SetBorders(LPCRECT rect);
    CRect GetBorders() const { return m_rectBorders; }
    virtual int GetRowHeight() const;
    // The bar's size: the buttons side by side, one row high.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);

    // Places the buttons (AdjustLocations) and repaints.
    virtual void AdjustLayout();
    // Places the buttons left to right from the left border, each at its own size.
    virtual void AdjustLocations();
    // Background through the visual manager, then the buttons.
    virtual void DoPaint(CDC* dc);

    // Whether the bar is drawn on a glass frame.
    BOOL m_bOnGlass = FALSE;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint p);
    void OnLButtonDown(UINT flags, CPoint p);
    void OnLButtonUp(UINT flags, CPoint p);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id) { CWnd::OnTimer(id); }
    void OnShowWindow(BOOL show, UINT status) { CWnd::OnShowWindow(show, status); }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PaintsThroughMessages() const override { return true; }

    std::vector<std::unique_ptr<CBCGPToolbarButton>> m_buttons;
    CRect m_rectBorders{1, 1, 1, 1};
    int m_iHighlighted = -1;
    int m_iPressed = -1;
    static CSize m_sizeButton;
    static CSize m_sizeImage;

private:
    void SetHighlighted(int index);

    DECLARE_MESSAGE_MAP()
};
