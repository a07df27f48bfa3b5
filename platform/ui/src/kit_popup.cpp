/*
 * Draws small menu arrows, runs a button that opens a menu when clicked, and shows an alert window
 * that hosts a dialog made from a template. The button takes over its Qt widget's click signal,
 * opens the menu and stores the choice before it notifies the parent. The alert creates its own
 * window first, then the dialog inside it, and then starts the timers for fading in and closing.
 * The timer, the close box and WM_CLOSE all end in ClosePopup; destroying the window also deletes
 * the alert object, which in turn deletes the dialog.
 */
#include "ui/kit_popup.h"

#include "bridge.h"
#include "dc_state.h"
#include "ui/qt_interop.h"
#include "ui/shell.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPolygon>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CBCGPMenuButton, CBCGPButton)
IMPLEMENT_DYNCREATE(CBCGPPopupDlg, CBCGPDialog)
IMPLEMENT_DYNAMIC(CBCGPPopupWindow, CWnd)

// --- menu images

void CBCGPMenuImages::Draw(CDC* dc, IMAGES_IDS id, const CRect& rect, IMAGE_STATE state)
{
    if (!dc)
        return;
    COLORREF colour = RGB(0, 0, 0);
    switch (state)
    {
    case ImageGray:
        colour = RGB(128, 128, 128);
        break;
    case ImageLtGray:
        colour = RGB(192, 192, 192);
        break;
    case ImageWhite:
        colour = RGB(255, 255, 255);
        break;
    case ImageDkGray:
        colour = RGB(64, 64, 64);
        break;
    default:
        break;
    }
    // This relies on the order of the ids: every large arrow must come after the small ones in the
    // enum.
    const bool large = id >= IdArowDownLarge;
    const int half = large ? 4 : 2;
    const CPoint c = rect.CenterPoint();
    // A filled triangle pointing the arrow's way, drawn as rows (or columns) of shrinking length.
    for (int i = 0; i <= half; ++i)
    {
        // For a large arrow len runs from 4 to 0, giving lines of 9, 7, 5, 3 and 1 pixels.
        // Pointing down with c.y at 10, they fill rows 8 to 12; a small arrow has lines of 5, 3
        // and 1.
        const int len = half - i;
        switch (id)
        {
        case IdArowDown:
        case IdArowDownLarge:
            dc->FillSolidRect(c.x - len, c.y - half / 2 + i, 2 * len + 1, 1, colour);
            break;
        case IdArowUp:
        case IdArowUpLarge:
            dc->FillSolidRect(c.x - len, c.y + half / 2 - i, 2 * len + 1, 1, colour);
            break;
        case IdArowRight:
        case IdArowRightLarge:
            dc->FillSolidRect(c.x - half / 2 + i, c.y - len, 1, 2 * len + 1, colour);
            break;
        case IdArowLeft:
        case IdArowLeftLarge:
            dc->FillSolidRect(c.x + half / 2 - i, c.y - len, 1, 2 * len + 1, colour);
            break;
        }
    }
}

// --- menu button

void CBCGPMenuButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CBCGPButton::DrawItem(dis);
}

void CBCGPMenuButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    const int arrow = CBCGPMenuImages::Size().cx;
    CRect text(rect);
    // The base class draws in the narrowed rectangle so that the label stays clear of the arrow.
    text.right -= arrow + 4;
    CBCGPButton::OnDraw(dc, text, state);
    CRect arrowRect(rect.right - arrow - 6, rect.top, rect.right - 6, rect.bottom);
    CBCGPMenuImages::Draw(
        dc, m_bRightArrow ? CBCGPMenuImages::IdArowRightLarge : CBCGPMenuImages::IdArowDownLarge, arrowRect,
        (state & ODS_DISABLED) ? CBCGPMenuImages::ImageGray : CBCGPMenuImages::ImageBlack);
}

void CBCGPMenuButton::OnShowMenu()
{
    CMenu* menu = CMenu::FromHandle(m_hMenu);
    if (!menu)
    {
        // Without a menu the button is a plain button.
        m_nMenuResult = 0;
        NotifyParent(BN_CLICKED);
        return;
    }
    CRect r;
    GetWindowRect(&r);
    // The menu opens beside the button when the arrow points right, and below it otherwise.
    const CPoint at = m_bRightArrow ? CPoint(r.right, r.top) : CPoint(r.left, r.bottom);
    // The button may be destroyed while the menu is open. The token shows this afterwards, and
    // then no member may be touched.
    std::weak_ptr<int> alive = LifeToken();
    const int chosen = int(menu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, this));
    if (alive.expired())
        return;
    // Stored before the parent is notified, so that its handler can read the choice. TPM_RETURNCMD
    // makes the call return the chosen command, or 0 if the menu was dismissed, in which case the
    // parent is not told.
    m_nMenuResult = chosen;
    if (QAbstractButton* b = qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(this)))
        b->setDown(false);
    Invalidate();
    if (chosen != 0)
        NotifyParent(BN_CLICKED);
}

void CBCGPMenuButton::HookClick()
{
    auto* b = qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(this));
    // This runs for each message, so it returns at once if this widget is already hooked. A new
    // widget under the same button is hooked again.
    if (!b || m_clickHook == b)
        return;
    // The click opens the menu; the parent hears of it only once a choice is made.
    QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
    // Using b as the context ends the connection with the widget. The token and the widget check
    // cover the other case, where the widget outlives this object or no longer belongs to it.
    std::weak_ptr<int> alive = LifeToken();
    QObject::connect(b, &QAbstractButton::clicked, b,
                     [this, alive, b]
                     {
                         if (!alive.expired() && ui_qt::WidgetOf(this) == b)
                             OnShowMenu();
                     });
    m_clickHook = b;
}

LRESULT CBCGPMenuButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The widget may have come from a template after creation; take over its click at the first message.
    HookClick();
    return CBCGPButton::DefWindowProc(message, wParam, lParam);
}

// --- the hosted dialog

BOOL CBCGPPopupDlg::OnInitDialog()
{
    return CBCGPDialog::OnInitDialog();
}

// --- the alert window

namespace
{
constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT_PTR kAutoCloseTimer = 2;
constexpr int kAnimationSteps = 10;
constexpr int kSmallCaption = 7;
constexpr int kCaption = 18;
// How far apart in brightness the close cross and the caption must be for the cross to read.
constexpr int kCrossContrast = 96;
} // namespace

BEGIN_MESSAGE_MAP(CBCGPPopupWindow, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CBCGPPopupWindow::CBCGPPopupWindow() = default;

CBCGPPopupWindow::~CBCGPPopupWindow()
{
    delete m_pWndDlg;
}

BOOL CBCGPPopupWindow::Create(CWnd* owner, UINT dialogTemplateId, HMENU, CPoint pos, CRuntimeClass* dlgClass)
{
    CDialogTemplate tmpl;
    SIZE dlgSize{};
    // Loading the template and measuring it come before anything is created, so a failure here
    // leaves nothing to undo.
    if (IsWindow() || !tmpl.Load(dialogTemplateId) || !tmpl.GetSizeInPixels(&dlgSize))
        return FALSE;
    const CRuntimeClass* rc = dlgClass ? dlgClass : RUNTIME_CLASS(CBCGPPopupDlg);
    CObject* obj = rc->CreateObject();
    // The runtime class may create any CObject, but only a CDialog can be hosted; anything else is
    // deleted again.
    auto* dlg = dynamic_cast<CDialog*>(obj);
    if (!dlg)
    {
        delete obj;
        return FALSE;
    }

    const int caption = m_bSmallCaption ? kSmallCaption : kCaption;
    // The extra 2 pixels are the frame, one on each side. A dialog of 200 by 100 with the normal
    // caption of 18 gives 202 by 120, and the dialog then sits at (1, 19).
    CSize size(dlgSize.cx + 2, dlgSize.cy + caption + 2);
    CRect rect(pos, size);
    // The position (-1, -1) asks for the bottom right corner of the available screen area.
    if (pos.x == -1 && pos.y == -1)
    {
        // The corner of the screen the owner is on, else the primary one.
        QScreen* screen = QGuiApplication::primaryScreen();
        if (QWidget* ow = owner ? ui_qt::WidgetOf(owner) : nullptr; ow && ow->screen())
            screen = ow->screen();
        const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // QRect's right() and bottom() name the last pixel inside, hence the + 1. On a screen 1024
        // wide starting at 0, an alert of 202 begins at x 822.
        rect = CRect(CPoint(work.right() + 1 - size.cx, work.bottom() + 1 - size.cy), size);
    }
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"BCGPPopupWindow", u"", WS_POPUP, rect, owner, 0))
    {
        delete dlg;
        return FALSE;
    }
    m_pWndDlg = dlg;
    // Set before the dialog is created, so that its initialisation can already reach the alert.
    if (auto* popupDlg = dynamic_cast<CBCGPPopupDlg*>(dlg))
        popupDlg->m_pParentPopup = this;
    if (!dlg->Create(dialogTemplateId, this))
    {
        // Cleared before DestroyWindow, which leads to PostNcDestroy and the destructor; otherwise
        // the dialog would be deleted twice.
        m_pWndDlg = nullptr;
        delete dlg;
        DestroyWindow();
        return FALSE;
    }
    dlg->ModifyStyle(WS_POPUP, WS_CHILD);
    // A template made as a popup is a window of its own until it moves into the alert.
    if (QWidget* dw = ui_qt::WidgetOf(dlg); dw && dw->isWindow())
        dlg->SetParent(this);
    dlg->MoveWindow(1, caption + 1, dlgSize.cx, dlgSize.cy);
    // Shown without activation, like the alert itself below, so that the user's current window
    // keeps the focus.
    dlg->ShowWindow(SW_SHOWNOACTIVATE);

    QWidget* w = ui_qt::WidgetOf(this);
    const double opacity = m_nTransparency / 255.0;
    if (m_nAnimationType != NO_ANIMATION && m_nAnimationSpeed > 0)
    {
        m_animationStep = 0;
        if (w)
            w->setWindowOpacity(0.0);
        SetTimer(kAnimationTimer, m_nAnimationSpeed);
    }
    else if (w)
        w->setWindowOpacity(opacity);
    ShowWindow(SW_SHOWNOACTIVATE);
    // With zero or less there is no timer, and the alert stays until something else closes it.
    if (m_nAutoCloseTime > 0)
        SetTimer(kAutoCloseTimer, UINT(m_nAutoCloseTime));
    return TRUE;
}

CRect CBCGPPopupWindow::GetCaptionRect() const
{
    CRect r;
    GetClientRect(&r);
    // The extra pixel is the top frame line, so the caption ends exactly where Create places the
    // dialog.
    r.bottom = r.top + (m_bSmallCaption ? kSmallCaption : kCaption) + 1;
    return r;
}

CRect CBCGPPopupWindow::CloseButtonRect() const
{
    CRect cap = GetCaptionRect();
    // A small caption has no close box. The empty rectangle makes OnPaint skip the cross and
    // OnLButtonDown find no hit.
    if (m_bSmallCaption)
        return CRect();
    return CRect(cap.right - cap.Height(), cap.top, cap.right, cap.bottom);
}

// Destroying the window deletes this object through PostNcDestroy, so callers must return without
// using a member.
void CBCGPPopupWindow::ClosePopup()
{
    if (IsWindow())
        DestroyWindow();
}

void CBCGPPopupWindow::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBCGPVisualManager::GetInstance()->OnFillPopupWindowBackground(&dc, client);
    CRect cap = GetCaptionRect();
    const COLORREF text = CBCGPVisualManager::GetInstance()->OnDrawPopupWindowCaption(&dc, cap, this);
    CRect close = CloseButtonRect();
    if (!close.IsRectEmpty())
    {
        // A cross in the caption's close box, in the caption's text colour; only where that colour would
        // not stand out on the caption, white or black, whichever does.
        const CPoint c = close.CenterPoint();
        auto luma = [](COLORREF colour)
        { return (GetRValue(colour) * 299 + GetGValue(colour) * 587 + GetBValue(colour) * 114) / 1000; };
        COLORREF cross = text;
        // The pixel must be read after the caption is drawn and before the cross covers it. White
        // text on a caption of brightness 200 differs by only 55, below 96, so the cross turns
        // black. If the pixel cannot be read, the caption's text colour stays.
        if (const COLORREF under = dc.GetPixel(c.x, c.y);
            under != CLR_INVALID && std::abs(luma(under) - luma(text)) < kCrossContrast)
            cross = luma(under) < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
        for (int i = -4; i <= 4; ++i)
        {
            dc.FillSolidRect(c.x + i, c.y + i, 2, 1, cross);
            dc.FillSolidRect(c.x + i, c.y - i, 2, 1, cross);
        }
    }
    // The frame comes last, since the background and the caption also cover the edge pixels.
    dc.Draw3dRect(&client, globalData.clrBarShadow, globalData.clrBarDkShadow);
}

void CBCGPPopupWindow::OnTimer(UINT_PTR id)
{
    if (id == kAnimationTimer)
    {
        QWidget* w = ui_qt::WidgetOf(this);
        ++m_animationStep;
        const double target = m_nTransparency / 255.0;
        // The opacity grows evenly towards the target: with m_nTransparency at 255, step 3 gives
        // 0.3. The cap keeps a late timer message from going beyond it.
        if (w)
            w->setWindowOpacity(target * std::min(m_animationStep, kAnimationSteps) / kAnimationSteps);
        if (m_animationStep >= kAnimationSteps)
            KillTimer(kAnimationTimer);
        return;
    }
    if (id == kAutoCloseTimer)
    {
        // The timer is stopped first, because after ClosePopup the object is gone.
        KillTimer(kAutoCloseTimer);
        ClosePopup();
        return;
    }
    CWnd::OnTimer(id);
}

void CBCGPPopupWindow::OnLButtonDown(UINT, CPoint p)
{
    if (CloseButtonRect().PtInRect(p))
        ClosePopup();
}

LRESULT CBCGPPopupWindow::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
    {
        // The message is not passed on to the base class, as this object no longer exists once the
        // window has been destroyed.
        ClosePopup();
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CBCGPPopupWindow::PostNcDestroy()
{
    // The alert owns itself once its window exists, so it must be allocated with new and not
    // deleted by its creator after that.
    delete this;
}
