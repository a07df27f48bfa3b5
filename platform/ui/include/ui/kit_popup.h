// The kit's menu images, drop-down menu button, and the desktop alert: a small window at the screen corner
// that hosts a dialog, fades in and closes itself.
#pragma once

#include "ui/kit_button.h"
#include "ui/kit_windows.h"
#include "ui/menu.h"

// Small glyphs the kit draws in buttons and menus.
class CBCGPMenuImages
{
public:
    enum IMAGES_IDS
    {
        IdArowDown = 0,
        IdArowRight = 1,
        IdArowLeft = 2,
        IdArowUp = 3,
        IdArowDownLarge = 13,
        IdArowRightLarge = 14,
        IdArowLeftLarge = 17,
        IdArowUpLarge = 24,
    };
    enum IMAGE_STATE
    {
        ImageBlack = 0,
        ImageGray = 1,
        ImageLtGray = 2,
        ImageWhite = 3,
        ImageDkGray = 4,
        ImageBlack2 = 5,
    };
    static void Draw(CDC* dc, IMAGES_IDS id, const CRect& rect, IMAGE_STATE state = ImageBlack);
    static CSize Size() { return CSize(9, 9); }
};

// A button that opens a menu; the chosen id is kept in m_nMenuResult and the parent gets BN_CLICKED.
class CBCGPMenuButton : public CBCGPButton
{
    DECLARE_DYNAMIC(CBCGPMenuButton)
public:
    HMENU m_hMenu = nullptr;
    int m_nMenuResult = 0;
    BOOL m_bRightArrow = FALSE;
    BOOL m_bStayPressed = FALSE;
    BOOL m_bOSMenu = TRUE;
    BOOL m_bDefaultClick = FALSE;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    // The button, then the arrow at its right edge.
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
    // Opens the menu under the button (right of it with m_bRightArrow) and tells the parent of a choice.
    virtual void OnShowMenu();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void HookClick();
    // The widget whose click this button took over (compared only, never used).
    const void* m_clickHook = nullptr;
};

class CBCGPPopupWindow;

// The dialog an alert hosts: a child dialog built from a template.
class CBCGPPopupDlg : public CBCGPDialog
{
    DECLARE_DYNCREATE(CBCGPPopupDlg)
public:
    CBCGPPopupDlg() = default;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override { return CBCGPDialog::PreTranslateMessage(msg); }
    CBCGPPopupWindow* GetParentPopup() const { return m_pParentPopup; }

protected:
    CBCGPPopupWindow* m_pParentPopup = nullptr;
    friend class CBCGPPopupWindow;
};

// The desktop alert. Made on the heap; it deletes itself when it closes.
class CBCGPPopupWindow : public CWnd
{
    DECLARE_DYNAMIC(CBCGPPopupWindow)
public:
    enum
    {
        NO_ANIMATION = 0,
        UNFOLD = 1,
        SLIDE = 2,
        FADE = 3,
    };

    CBCGPPopupWindow();
    ~CBCGPPopupWindow() override;

    // Hosts a dialog of dlgClass (a CBCGPPopupDlg or any dialog class) built from the template; at (-1, -1)
    // the alert goes to the bottom-right corner of the work area.
    virtual BOOL Create(CWnd* owner, UINT dialogTemplateId, HMENU menu = nullptr, CPoint pos = CPoint(-1, -1),
                        CRuntimeClass* dlgClass = nullptr);
    using CWnd::Create;

    void SetAnimationType(int type) { m_nAnimationType = type; }
    int GetAnimationType() const { return m_nAnimationType; }
    void SetAnimationSpeed(UINT ms) { m_nAnimationSpeed = ms; }
    UINT GetAnimationSpeed() const { return m_nAnimationSpeed; }
    // 0: stays until closed.
    void SetAutoCloseTime(int ms) { m_nAutoCloseTime = ms; }
    int GetAutoCloseTime() const { return m_nAutoCloseTime; }
    // 255 opaque.
    void SetTransparency(BYTE alpha) { m_nTransparency = alpha; }
    BYTE GetTransparency() const { return m_nTransparency; }
    void SetSmallCaption(BOOL small) { m_bSmallCaption = small; }
    BOOL HasSmallCaption() const { return m_bSmallCaption; }
    CWnd* GetDialog() const { return m_pWndDlg; }
    CRect GetCaptionRect() const;
    // Ends the alert (it deletes itself).
    void ClosePopup();

protected:
    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnLButtonDown(UINT flags, CPoint p);
    void PostNcDestroy() override;
    bool PaintsThroughMessages() const override { return true; }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_nAnimationType = NO_ANIMATION;
    UINT m_nAnimationSpeed = 30;
    int m_nAutoCloseTime = 0;
    BYTE m_nTransparency = 255;
    BOOL m_bSmallCaption = TRUE;
    CWnd* m_pWndDlg = nullptr;

private:
    CRect CloseButtonRect() const;
    int m_animationStep = 0;

    DECLARE_MESSAGE_MAP()
};
